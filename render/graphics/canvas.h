// The drawing context of the vector and text drawing over a target raster:
// a graphics state (transform, pen, brush, fill rule, text settings), the
// target (borrowed) and a rasteriser that fills, strokes and keeps the
// glyph cache. A Canvas lives for one rendering call on one thread.
//
// A colour of model 0 paints nothing: a pen without colour draws no line or
// ellipse border, a brush without colour fills nothing, a text background
// without colour paints no box.
#pragma once

#include "render/graphics/glyph_cache.h"
#include "render/graphics/outline.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KelvGraphics {

class Canvas;
class Raster;

// The text flags.
inline constexpr int32_t kTextUnderline = 1;
inline constexpr int32_t kTextStrikeOut = 2;
inline constexpr int32_t kTextSubscript = 4;
inline constexpr int32_t kTextSuperscript = 8;

// The state the user sets field by field.
struct GraphicsState {
    // User coordinates to target pixels.
    Transform transform;
    Pen pen;
    Brush brush;
    // Figures collected in path mode.
    NodeListList outlines;
    int32_t fillRule = 0;
    // The current outline of path mode.
    NodeList currentOutline;
    OxaColorValue textColor;
    // A model other than 0 paints a box behind the text.
    OxaColorValue textBackground;
    // In user units: glyphs are the size times the transform's x scale
    // pixels high.
    double fontSize = 0.0;
    double textScale = 1.0;
    // The font file's path.
    std::u16string fontFile;
    int32_t faceIndex = 0;
    // kText... flags.
    int32_t textFlags = 0;
    // 1: figures are collected as outlines instead of drawn.
    uint8_t pathMode = 0;
};

// The Canvas's filling and stroking into its target, and its glyph cache.
class Rasterizer {
public:
    explicit Rasterizer(Canvas& canvas)
        : m_canvas(canvas)
    {
    }
    Rasterizer(const Rasterizer&) = delete;
    Rasterizer& operator=(const Rasterizer&) = delete;

    // Flattens the outline (in target pixels), closes it and fills it under
    // the state's fill rule with the brush.
    void FillOutline(const NodeList& outline, const Brush& brush);
    GlyphCache& Glyphs() { return m_glyphs; }

private:
    Canvas& m_canvas;
    PointBuffer m_points;
    GlyphCache m_glyphs;
};

class Canvas {
public:
    Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas();

    // Attaches the target and resets the state; when width and height are
    // both nonzero, first (re)creates the target at that size. Fills
    // 0, 0 .. width, height with the background's pixel value. False for a
    // null target or a size the target cannot take.
    bool Begin(int32_t width, Raster* target, int32_t height, const OxaColorValue& background);

    // Strokes the segment with the pen; nothing when the pen has no colour.
    // An axis-parallel line under a transform without rotation is one
    // rectangle of the pen's width.
    void DrawLine(double x0, double y0, double x1, double y1);
    // Fills the ellipse inscribed in the box with the brush, then strokes its
    // border with the pen (bevel joins).
    void FillEllipse(double x, double y, double width, double height);
    // Draws `count` UTF-16 units of text with the state's text settings, the
    // baseline starting at user point (x, y). positions, when given, holds
    // count + 1 pen positions along the baseline in user units; otherwise
    // they come from the font's advances. A target of zero width or height
    // is first made the size of the text's ink and lines, cleared to white,
    // and the text drawn into it (the transform's translation moved so).
    // Sizes, scales and coordinates that are not finite, glyphs above
    // kMaxGlyphPixels and faces without usable metrics draw nothing.
    void DrawText(const char16_t* text, int32_t count, const double* positions, double x, double y);

    GraphicsState& State() { return m_state; }
    const GraphicsState& State() const { return m_state; }
    Raster* GetTarget() const { return m_target; }
    Rasterizer& GetRasterizer() { return *m_rasterizer; }

private:
    // Path mode: the current outline goes to the set, then the figure, and
    // the current outline restarts at its last point.
    void CollectFigure(const NodeList& figure);

    GraphicsState m_state;
    Raster* m_target = nullptr;
    std::unique_ptr<Rasterizer> m_rasterizer;
};

} // namespace KelvGraphics
