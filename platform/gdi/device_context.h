// The device context: GDI's drawing state and operations, independent of
// any window system.
//
// DeviceContext keeps the whole state (selected pen, brush and font, text
// settings, current position, mapping mode, world transform, clip region,
// path, the SaveDC stack) and turns every operation into device pixels with
// GDI's rules. A back end only paints filled and stroked device paths, glyph
// runs and bitmaps (the protected Do* operations): the QPainter back end in
// platform/gdi-qt and the recording back end of tests.
//
// Device coordinates follow the pixel convention of GDI: the integer point
// (x, y) names pixel (x, y). A filled polygon holds the pixels whose centres
// lie inside (left edges included, right edges excluded), so a Rectangle
// (left, top, right, bottom) drawn with a pen covers columns left to
// right - 1, and with the null pen one column and one row less. In the
// advanced graphics mode rectangles include their right and bottom edges.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/region.h"
#include "platform/gdi/types.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pgdi {

struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// A path in device pixels: figures of lines and cubic Bézier segments.
struct DevicePath {
    std::vector<PointD> points;
    std::vector<std::uint8_t> types; // PT_MOVETO, PT_LINETO, PT_BEZIERTO, | PT_CLOSEFIGURE
    // Set when the path is exactly one axis-aligned ellipse inscribed in
    // this box (left, top, right, bottom), so that a back end may draw it
    // as an ellipse.
    std::optional<std::array<double, 4>> ellipse;

    void MoveTo(PointD p);
    void LineTo(PointD p);
    void BezierTo(PointD c1, PointD c2, PointD end);
    void CloseFigure();
    // An elliptic arc of the ellipse inscribed in (x, y, w, h), from
    // startDeg over sweepDeg degrees, clockwise on a y-down surface, angles
    // measured as rays from the centre; joined to the open figure by a line.
    void AddArc(double x, double y, double w, double h, double startDeg, double sweepDeg);
    bool IsEmpty() const { return points.empty(); }
    void Append(const DevicePath& other);
    // Polygons of the figures, curves flattened to within a quarter pixel.
    std::vector<std::vector<Region::PointD>> Flatten() const;
};

// A pen resolved to device pixels.
struct DevicePen {
    COLORREF color = 0;
    double width = 1.0; // device pixels, at least 1
    std::uint32_t endCap = PS_ENDCAP_FLAT;
    std::uint32_t join = PS_JOIN_MITER;
    double miterLimit = 10.0; // GDI's measure: miter length / line width
    std::vector<double> dashes; // device pixels, dash and gap alternating; empty: solid
    std::optional<COLORREF> gapColor; // gaps of a styled pen in the OPAQUE background mode
};

// What a back end needs to find and size a font. Heights and widths are in
// device pixels; height keeps GDI's sign (negative: em height, positive:
// cell height, 0: the default size).
struct FontRequest {
    LOGFONT font;
    double height = 0;
    double width = 0;
};

// Metrics of a font in device pixels, y measured down from the baseline.
struct FontMetricsD {
    double ascent = 0;
    double descent = 0;
    double internalLeading = 0;
    double externalLeading = 0;
    double aveCharWidth = 0;
    double maxCharWidth = 0;
    double underlinePosition = 0; // below the baseline, positive down
    double underlineThickness = 1;
    double strikeOutPosition = 0; // above the baseline, negative
};

// Characters placed in device space: each character's baseline origin, the
// direction of the baseline as an angle (radians, counter-clockwise on the
// screen) and a horizontal stretch of the glyphs.
struct GlyphRun {
    std::u16string text;
    std::vector<PointD> origins;
    FontRequest font;
    double angle = 0;
    double stretch = 1.0;
    COLORREF color = 0;
};

struct DeviceCaps {
    int logPixelsX = 96;
    int logPixelsY = 96;
    int horzRes = 0; // printable or drawable width in pixels
    int vertRes = 0;
    int physicalWidth = 0; // the whole sheet (printers); the surface otherwise
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
    int bitsPixel = 32;
    bool printer = false;
};

inline constexpr int DMDUP_SIMPLEX = 1;
inline constexpr int DMDUP_VERTICAL = 2;
inline constexpr int DMDUP_HORIZONTAL = 3;

// What a print job changes between pages.
struct PageSetup {
    bool landscape = false;
    int duplex = 0; // 0 keeps the printer's setting, else DMDUP_*
};

enum class BlitKind {
    Copy, // raster operation applied
    Alpha, // AlphaBlend
    Transparent, // TransparentBlt
};

struct BlitOptions {
    BlitKind kind = BlitKind::Copy;
    std::uint32_t rop = SRCCOPY;
    BLENDFUNCTION blend;
    COLORREF transparent = 0;
    int stretchMode = BLACKONWHITE;
};

inline constexpr int SMOOTHING_NONE = 0;
inline constexpr int SMOOTHING_ANTIALIAS = 1;
inline constexpr int PIXELOFFSET_NONE = 0; // fractional (x, y) is the centre of pixel (x, y)
inline constexpr int PIXELOFFSET_HALF = 1; // pixel (x, y) spans x .. x + 1

// A pen of the smooth drawing: fractional width in logical units, dashes in
// multiples of the width.
struct PenD {
    COLORREF color = 0;
    double width = 1.0;
    std::uint32_t endCap = PS_ENDCAP_FLAT;
    std::uint32_t join = PS_JOIN_MITER;
    double miterLimit = 10.0;
    std::vector<double> dashes;
};

class DeviceContext {
public:
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // ---- capabilities ----------------------------------------------------
    int GetDeviceCaps(int index) const;
    const DeviceCaps& Caps() const { return m_caps; }
    bool IsPrinting() const { return m_caps.printer; }

    // ---- selected objects (selecting returns the previous object) --------
    Pen SelectObject(const Pen& pen);
    Brush SelectObject(const Brush& brush);
    LOGFONT SelectObject(const LOGFONT& font);
    const Pen& GetCurrentPen() const { return m_s.pen; }
    const Brush& GetCurrentBrush() const { return m_s.brush; }
    const LOGFONT& GetCurrentFont() const { return m_s.font; }

    // Memory contexts: the bitmap drawn into (a compatible bitmap or a DIB
    // section); returns the previous one. A new memory context holds a
    // 1 x 1 bitmap. Contexts of windows, images and printers refuse (null).
    std::shared_ptr<Bitmap> SelectBitmap(std::shared_ptr<Bitmap> bitmap);
    const std::shared_ptr<Bitmap>& GetSelectedBitmap() const { return m_bitmap; }
    bool IsMemoryDC() const { return m_isMemory; }
    // A memory context compatible with this one (same resolution).
    std::unique_ptr<DeviceContext> CreateCompatibleDC();
    // A bitmap for a memory context, opaque white.
    std::shared_ptr<Bitmap> CreateCompatibleBitmap(int width, int height);

    // Palettes: kept as selected, realising maps no colours (true colour).
    std::shared_ptr<const LOGPALETTE> SelectPalette(std::shared_ptr<const LOGPALETTE> palette, bool forceBackground);
    unsigned RealizePalette() { return 0; }

    // ---- text and background settings ----------------------------------
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const { return m_s.textColor; }
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const { return m_s.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_s.bkMode; }
    unsigned SetTextAlign(unsigned align);
    unsigned GetTextAlign() const { return m_s.textAlign; }
    int SetTextCharacterExtra(int extra);
    int GetTextCharacterExtra() const { return m_s.charExtra; }
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return m_s.polyFillMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_s.stretchMode; }
    bool SetMiterLimit(double limit, double* old = nullptr);
    double GetMiterLimit() const { return m_s.miterLimit; }
    // Brush origin in device pixels (hatch cells align to it).
    bool SetBrushOrgEx(int x, int y, POINT* old = nullptr);
    POINT GetBrushOrg() const { return m_s.brushOrg; }

    // ---- coordinates -----------------------------------------------------
    int SetMapMode(int mode);
    int GetMapMode() const { return m_s.mapMode; }
    bool SetWindowOrgEx(int x, int y, POINT* old = nullptr);
    bool SetWindowExtEx(int cx, int cy, SIZE* old = nullptr);
    bool SetViewportOrgEx(int x, int y, POINT* old = nullptr);
    bool SetViewportExtEx(int cx, int cy, SIZE* old = nullptr);
    bool OffsetViewportOrgEx(int dx, int dy, POINT* old = nullptr);
    bool OffsetWindowOrgEx(int dx, int dy, POINT* old = nullptr);
    POINT GetWindowOrg() const { return m_s.windowOrg; }
    SIZE GetWindowExt() const { return m_s.windowExt; }
    POINT GetViewportOrg() const { return m_s.viewportOrg; }
    SIZE GetViewportExt() const { return m_s.viewportExt; }

    int SetGraphicsMode(int mode);
    int GetGraphicsMode() const { return m_s.graphicsMode; }
    // Only in GM_ADVANCED; false otherwise or for a singular transform.
    bool SetWorldTransform(const XFORM& xf);
    bool ModifyWorldTransform(const XFORM& xf, int mode);
    XFORM GetWorldTransform() const { return m_s.world; }

    // Logical to device, rounded to whole pixels, and back.
    bool LPtoDP(POINT* points, int count) const;
    bool DPtoLP(POINT* points, int count) const;
    // The whole logical-to-device transform (world, then page).
    XFORM LogicalToDevice() const;
    PointD ToDevice(double x, double y) const;

    // ---- current position ------------------------------------------------
    bool MoveToEx(int x, int y, POINT* old = nullptr);
    POINT GetCurrentPositionEx() const { return m_s.current; }

    // ---- state stack -----------------------------------------------------
    // Returns the new depth (1 for the first save), 0 on failure.
    int SaveDC();
    // level > 0: back to that saved depth; level < 0: relative (-1 the last).
    bool RestoreDC(int level);
    int SaveDepth() const { return static_cast<int>(m_stack.size()); }

    // ---- clipping (regions are in device pixels) ------------------------
    // null removes the clip region.
    int SelectClipRgn(const Region* rgn);
    // null with RGN_COPY removes the clip region.
    int ExtSelectClipRgn(const Region* rgn, int mode);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int OffsetClipRgn(int dx, int dy);
    // The clip region, or nothing when none is selected.
    const std::optional<Region>& GetClipRgn() const { return m_s.clip; }
    // Bounds of what can be drawn, in logical units; returns the region kind.
    int GetClipBox(RECT* rect) const;
    bool RectVisible(const RECT& logical) const;
    bool PtVisible(int x, int y) const;

    // ---- paths -----------------------------------------------------------
    bool BeginPath();
    bool EndPath();
    bool AbortPath();
    bool CloseFigure();
    bool FillPath();
    bool StrokePath();
    bool StrokeAndFillPath();
    bool SelectClipPath(int mode);
    // The closed path as a region (the path is discarded).
    std::optional<Region> PathToRegion();
    // The path in logical units, as the platform reports it.
    int GetPath(std::vector<POINT>& points, std::vector<std::uint8_t>& types) const;
    bool InPathBracket() const { return m_s.pathOpen; }
    bool HasPath() const { return m_s.pathClosed || m_s.pathOpen; }

    // ---- lines and shapes (logical coordinates) ------------------------
    bool LineTo(int x, int y);
    bool Polyline(const POINT* points, int count);
    bool PolylineTo(const POINT* points, int count);
    bool PolyBezier(const POINT* points, int count);
    bool PolyBezierTo(const POINT* points, int count);
    bool Polygon(const POINT* points, int count);
    bool PolyPolygon(const POINT* points, const int* counts, int polygons);
    bool Rectangle(int left, int top, int right, int bottom);
    bool RoundRect(int left, int top, int right, int bottom, int width, int height);
    bool Ellipse(int left, int top, int right, int bottom);
    bool FillRect(const RECT& rect, const Brush& brush);
    bool FrameRect(const RECT& rect, const Brush& brush);
    bool FillRgn(const Region& rgn, const Brush& brush);
    bool PaintRgn(const Region& rgn);
    void DrawFocusRect(const RECT& rect);
    bool DrawEdge(RECT& rect, unsigned edge, unsigned flags);
    // Fills a rectangle (logical) with one colour, as the drawing code's
    // solid fills do.
    void FillSolidRect(const RECT& rect, COLORREF color);
    bool SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // ---- text ------------------------------------------------------------
    bool TextOut(int x, int y, std::u16string_view text);
    // dx: one advance per character in logical units, or null.
    bool ExtTextOut(int x, int y, unsigned options, const RECT* rect, std::u16string_view text, const int* dx);
    // Returns the height of the text in logical units, 0 on failure.
    int DrawText(std::u16string_view text, RECT& rect, unsigned format);
    bool GetTextExtentPoint32(std::u16string_view text, SIZE* size) const;
    bool GetTextMetrics(TEXTMETRIC* tm) const;
    bool GetCharWidth32(char16_t first, char16_t last, int* widths) const;
    std::u16string GetTextFace() const { return m_s.font.lfFaceName; }
    // Advances of the characters in logical units (with fractions).
    std::vector<double> CharAdvances(std::u16string_view text) const;

    // ---- smooth drawing in fractional logical coordinates ---------------
    // The form controls draw shapes with fractional coordinates, optionally
    // anti-aliased; these settings belong to the saved state.
    int SetSmoothingMode(int mode);
    int GetSmoothingMode() const { return m_s.smoothing; }
    int SetPixelOffsetMode(int mode);
    int GetPixelOffsetMode() const { return m_s.pixelOffset; }
    // path holds logical coordinates with fractions.
    bool FillPathD(const DevicePath& path, const Brush& brush, int fillMode = ALTERNATE);
    bool StrokePathD(const DevicePath& path, const PenD& pen);

    // Text at a fractional logical position with fractional advances (or
    // the measured ones for null); the glyph origins are not snapped to
    // whole pixels. Alignment, colours and font as for ExtTextOut.
    bool ExtTextOutD(double x, double y, std::u16string_view text, const double* dx);

    // ---- bitmaps ---------------------------------------------------------
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
        const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned usage, std::uint32_t rop);
    int SetDIBitsToDevice(int xDest, int yDest, int w, int h, int xSrc, int ySrc, unsigned startScan,
        unsigned scanLines, const void* bits, size_t bitsSize, const BITMAPINFO& info, unsigned usage);
    bool BitBlt(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, std::uint32_t rop);
    bool StretchBlt(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc,
        std::uint32_t rop);
    bool PatBlt(int x, int y, int w, int h, std::uint32_t rop);
    // Source: a memory context with a premultiplied 32-bit bitmap.
    bool AlphaBlend(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc,
        BLENDFUNCTION blend);
    bool TransparentBlt(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc,
        COLORREF transparent);
    // Draws a bitmap straight into a logical rectangle (a DIB already decoded).
    bool DrawBitmap(const Bitmap& bitmap, const RECT& srcRect, int x, int y, int w, int h, const BlitOptions& options);

    // ---- printing (a no-op answering true on other devices) -------------
    // Orientation and duplex of the following pages (printers only; false
    // elsewhere). The capabilities follow the new page.
    virtual bool ResetPage(const PageSetup& setup);
    virtual bool StartDoc(const std::u16string& title);
    virtual bool StartPage();
    virtual bool EndPage();
    virtual bool EndDoc();
    virtual bool AbortDoc();

protected:
    DeviceContext(const DeviceCaps& caps, bool memory);

    // What the back ends paint. Paths are device paths in the pixel
    // convention; the clip region (device pixels, or none) is ClipRegion().
    virtual void DoFillPath(const DevicePath& path, int fillMode, const Brush& brush) = 0;
    virtual void DoStrokePath(const DevicePath& path, const DevicePen& pen) = 0;
    // A closed figure filled and outlined with a solid pen. The default
    // fills the interior (curved interiors follow the outline through the
    // pixel centres) and strokes; a back end may do both in one call.
    virtual void DoShape(const DevicePath& path, int fillMode, const Brush& brush, const DevicePen& pen);
    // A device rectangle (left and top included) in one colour.
    virtual void DoFillRect(const RECT& rect, COLORREF color);
    virtual void DoGlyphRun(const GlyphRun& run) = 0;
    virtual bool DoFontMetrics(const FontRequest& font, FontMetricsD& out) const = 0;
    // Advances in device pixels along the baseline, one per UTF-16 unit.
    virtual void DoAdvances(const FontRequest& font, std::u16string_view text, std::vector<double>& out) const = 0;
    // Draws the source rectangle of a bitmap into the logical rectangle
    // (x, y, w, h) under the transform toDevice; a raster operation other
    // than SRCCOPY only on raster devices.
    virtual bool DoBitmap(const Bitmap& src, const RECT& srcRect, double x, double y, double w, double h,
        const XFORM& toDevice, const BlitOptions& options)
        = 0;
    // Raster operations without a source (WHITENESS, BLACKNESS, DSTINVERT,
    // PATCOPY) over a device region.
    virtual void DoPatBlt(const Region& area, std::uint32_t rop);
    virtual void DoClipChanged() { }
    virtual void DoBitmapSelected() { }
    virtual std::unique_ptr<DeviceContext> DoCreateCompatibleDC() = 0;
    // Pixels of the surface when it is a bitmap (memory contexts, images).
    virtual const Bitmap* SurfaceBitmap() const { return m_bitmap.get(); }
    virtual bool DoSetPixel(int x, int y, COLORREF color);

    const std::optional<Region>& ClipRegion() const { return m_s.clip; }
    // True while a smooth drawing call paints: anti-aliased, no pixel rules.
    bool SmoothCall() const { return m_smoothCall && m_s.smoothing == SMOOTHING_ANTIALIAS; }
    bool FractionalCall() const { return m_smoothCall; }
    RECT SurfaceRect() const;
    DeviceCaps& MutableCaps() { return m_caps; }

    // Calls are described to Trace when tracing is on (the recording back end).
    void SetTracing(bool on) { m_trace = on; }
    virtual void Trace(std::string&& line);

private:
    struct State {
        Pen pen = StockPen(BLACK_PEN);
        Brush brush = StockBrush(WHITE_BRUSH);
        LOGFONT font;
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF bkColor = RGB(255, 255, 255);
        int bkMode = OPAQUE;
        unsigned textAlign = TA_LEFT | TA_TOP;
        int charExtra = 0;
        int polyFillMode = ALTERNATE;
        int stretchMode = BLACKONWHITE;
        double miterLimit = 10.0;
        POINT brushOrg;
        POINT current;
        int mapMode = MM_TEXT;
        POINT windowOrg;
        SIZE windowExt {1, 1};
        POINT viewportOrg;
        SIZE viewportExt {1, 1};
        int graphicsMode = GM_COMPATIBLE;
        XFORM world;
        std::optional<Region> clip;
        DevicePath path;
        bool pathOpen = false;
        bool pathClosed = false;
        std::shared_ptr<const LOGPALETTE> palette;
        int smoothing = SMOOTHING_NONE;
        int pixelOffset = PIXELOFFSET_NONE;
    };
    DevicePath ToDevicePath(const DevicePath& logical, double shift) const;
    bool m_smoothCall = false;

    XFORM PageTransform() const;
    void Touch(); // the transform changed
    PointD Dev(int x, int y) const;
    // Takes doubles so that a corner (x + w) of extreme values never
    // overflows an int on its way.
    PointD DevRounded(double x, double y) const;
    bool AxisAligned() const;
    DevicePen ResolvePen() const;
    FontRequest ResolveFont() const;
    double ScaleAlong(double dx, double dy) const;
    // Adds to the open path or paints the path with the current objects.
    void Emit(const DevicePath& figure, bool fill, bool stroke);
    void FillShape(const DevicePath& path, const Brush& brush, int fillMode);
    void FillInterior(const DevicePath& figure, const Brush& brush, int fillMode, bool outlined);
    void StrokeShape(const DevicePath& path);
    DevicePath RectFigure(int left, int top, int right, int bottom, bool forFill) const;
    DevicePath EllipseFigure(double l, double t, double r, double b) const;
    bool DrawShapeRect(int left, int top, int right, int bottom, int kind, int cw, int ch);
    int SetClip(std::optional<Region> clip);
    int CombineClip(const Region& rgn, int mode);
    bool TextRun(double x, double y, unsigned options, const RECT* rect, std::u16string_view text, const double* dx,
        const char* name, bool snap);
    bool BlitFrom(int x, int y, int w, int h, const DeviceContext* src, int xSrc, int ySrc, int wSrc, int hSrc,
        const BlitOptions& options, const char* name);

    // Trace formatting.
    std::string PenText() const;
    std::string BrushText(const Brush& b) const;
    std::string FontText() const;

    DeviceCaps m_caps;
    bool m_isMemory = false;
    bool m_trace = false;
    std::shared_ptr<Bitmap> m_bitmap;
    State m_s;
    std::vector<State> m_stack;
    mutable bool m_xformValid = false;
    mutable XFORM m_toDevice;
};

// Fills a rectangle of a device context with a system colour.
void FillSysColor(DeviceContext& dc, const RECT& rect, int sysColor);

// Text of a colour as #RRGGBB (for traces and test messages).
std::string ColorText(COLORREF c);

} // namespace pgdi
