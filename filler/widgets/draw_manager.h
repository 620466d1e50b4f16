// The drawing routines of the tooltip and its markup drawer: sixteen fill
// styles (solid, gradients in 64 bands, nine textures built as an 8-bit
// palette image), borders and lines in border styles, tiling, translucent and
// per-pixel-alpha blits, image effects with a transparent mask colour, drop
// shadows (sharp or blurred), and bitmaps, icons and frames of a bitmap strip
// drawn with these effects. Everything goes through the device-context layer,
// so the routines draw on screens, back buffers and images alike.
//
// Colours at the interface are COLORREF values (0x00BBGGRR). The pixels the
// routines make and read are 32-bit words 0xAARRGGBB; the colour functions
// work byte by byte and do not care which byte is which colour, and a
// COLORREF compared with or stored into a pixel is first converted by swapping
// its low and third bytes.
//
// The textures take their noise from a generator of the draw manager's own
// (values 0 to 32767, seeded with SetSeed), so a texture can be drawn again
// alike. Sizes are bounded: a texture outside 2 to 32,767 pixels a side, or
// larger than CCeXDib::kMaxPixels, is drawn as a solid fill of the begin
// colour, and tiling with a tile of no size draws nothing.
#pragma once

#include "filler/widgets/ce_xdib.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// An icon: its colour bitmap and its mask (white where the icon is
// transparent, black where it shows). Its hotspot is its centre.
struct CIconImage {
    std::shared_ptr<pgdi::Bitmap> colour;
    std::shared_ptr<pgdi::Bitmap> mask;
};
using HICONIMAGE = std::shared_ptr<CIconImage>;
using HBITMAPIMAGE = std::shared_ptr<pgdi::Bitmap>;

class CPPDrawManager {
public:
    // Fill styles (the markup's keywords).
    enum FillStyle {
        kSolid = 0,
        kHGradient = 1,
        kVGradient = 2,
        kHCGradient = 3,
        kVCGradient = 4,
        k3HGradient = 5,
        k3VGradient = 6,
        kNoise = 7,
        kDiagShade = 8,
        kHShade = 9,
        kVShade = 10,
        kHBump = 11,
        kVBump = 12,
        kSoftBump = 13,
        kHardBump = 14,
        kMetal = 15,
    };
    // Effect bits of images.
    enum Effect : unsigned {
        kGray = 0x1,
        kDarker = 0x2,
        kLighter = 0x4,
        kOneColour = 0x8,
        kShadow = 0x100,
        kBlurredShadow = 0x200,
        kInverted = 0x8000,
    };
    // Border styles: 0 none, 1 solid, 2 dash, 3 dot, 4 dash-dot,
    // 5 dash-dot-dot, 6 double.

    CPPDrawManager() = default;
    virtual ~CPPDrawManager();

    void SetSeed(std::uint32_t seed) { m_seed = seed; }

    void PaintFill(pgdi::DeviceContext& dc, int style, const pgdi::RECT& rect, pgdi::COLORREF begin,
        pgdi::COLORREF middle, pgdi::COLORREF end, unsigned granularity, unsigned colouring);
    void PaintBands(
        pgdi::DeviceContext& dc, const pgdi::RECT& rect, pgdi::COLORREF start, pgdi::COLORREF end, bool horizontal);
    // Builds the texture of a style 7-15 for an area of width x height into
    // the effect image, or only the part window of it (the image is then the
    // window's size); false (and no image) outside the texture bounds.
    bool BuildEffectDib(int width, int height, int style, unsigned granularity, unsigned colouring,
        pgdi::COLORREF begin, pgdi::COLORREF middle, pgdi::COLORREF end, const pgdi::RECT* window = nullptr);
    const CCeXDib& EffectDib() const { return m_dib; }
    // Texture pixels built so far (PaintFill builds what is visible, and
    // draws the last texture again without building it).
    std::int64_t EffectPixelsBuilt() const { return m_effectPixels; }

    void Tile(pgdi::DeviceContext& dc, int x, int y, int width, int height, const pgdi::DeviceContext& source,
        int sourceX, int sourceY, int tileWidth, int tileHeight);
    void PaintFrame(pgdi::DeviceContext& dc, int left, int top, int right, int bottom, pgdi::COLORREF first,
        pgdi::COLORREF second, int style, int penWidth);
    void PaintFrame(pgdi::DeviceContext& dc, const pgdi::RECT& rect, pgdi::COLORREF first, pgdi::COLORREF second,
        int style, int penWidth)
    {
        PaintFrame(dc, rect.left, rect.top, rect.right, rect.bottom, first, second, style, penWidth);
    }
    void PaintLine(
        pgdi::DeviceContext& dc, int x1, int y1, int x2, int y2, pgdi::COLORREF colour, int style, int penWidth);

    void BlitTranslucent(pgdi::DeviceContext& dc, int x, int y, int width, int height,
        const pgdi::DeviceContext& source, int sourceX, int sourceY, int percent);
    void BlitWithAlpha(pgdi::DeviceContext& dc, int x, int y, int width, int height, const pgdi::DeviceContext& source,
        int sourceX, int sourceY);

    // A new 32-bit image of width x height with the effects applied; null
    // when it cannot be made. Sets the alpha flag when a pixel carries alpha.
    HBITMAPIMAGE ApplyEffects(const HBITMAPIMAGE& bitmap, int width, int height, unsigned effects, bool useMask,
        pgdi::COLORREF maskColour, pgdi::COLORREF colour);
    void CastShadow(pgdi::DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& mask,
        bool blurred, int blurWidth, int blurHeight);

    void PaintBitmap(pgdi::DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& bitmap,
        bool useMask, pgdi::COLORREF maskColour, unsigned effects, bool shadow, int shadowDx, int shadowDy,
        int blurWidth, int blurHeight, pgdi::COLORREF colour);
    void PaintIcon(pgdi::DeviceContext& dc, int x, int y, int width, int height, const HICONIMAGE& icon,
        unsigned effects, bool shadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight,
        pgdi::COLORREF colour);
    void PaintStripFrame(pgdi::DeviceContext& dc, int x, int y, int width, int height, const HBITMAPIMAGE& strip,
        int frame, int frameWidth, int frameHeight, bool useMask, pgdi::COLORREF maskColour, unsigned effects,
        bool shadow, int shadowDx, int shadowDy, int blurWidth, int blurHeight, pgdi::COLORREF colour);

    static HICONIMAGE ResizeIcon(const HICONIMAGE& icon, int width, int height);
    static pgdi::SIZE MeasureIcon(const HICONIMAGE& icon);
    static pgdi::SIZE MeasureBitmap(const HBITMAPIMAGE& bitmap);

    static std::uint32_t ToGray(std::uint32_t value);
    static std::uint32_t Negate(std::uint32_t value);
    static std::uint32_t Dim(std::uint32_t value, double ratio);
    static std::uint32_t Brighten(std::uint32_t value, double ratio);
    static std::uint32_t Blend(std::uint32_t a, double weightA, std::uint32_t b, double weightB);
    // A COLORREF as a pixel's three bytes (low and third byte swapped).
    static std::uint32_t ToPixel(pgdi::COLORREF colour);

    // Running sums of a rows x columns grid over a window of windowRows x
    // windowColumns: rows - windowRows + 1 by columns - windowColumns + 1
    // sums, with the grid's row stride.
    static void BoxSums(const std::vector<double>& grid, int rows, int columns, int windowRows, int windowColumns,
        std::vector<double>& work, std::vector<double>& output);
    // The shadow factor (0 to 1) of every mask pixel, blurred over an odd
    // window of blurWidth x blurHeight.
    static std::vector<double> BlurMask(
        int width, int height, const std::uint32_t* mask, int blurWidth, int blurHeight);

    bool AlphaFlag() const { return m_alpha; }

private:
    int Random();

    CCeXDib m_dib;
    // What the effect image holds, when PaintFill built it.
    struct EffectKey {
        int width;
        int height;
        int style;
        unsigned granularity;
        unsigned colouring;
        pgdi::COLORREF begin;
        pgdi::COLORREF middle;
        pgdi::COLORREF end;
        pgdi::RECT window;
        bool operator==(const EffectKey& o) const
        {
            return width == o.width && height == o.height && style == o.style && granularity == o.granularity
                && colouring == o.colouring && begin == o.begin && middle == o.middle && end == o.end
                && window.left == o.window.left && window.top == o.window.top && window.right == o.window.right
                && window.bottom == o.window.bottom;
        }
    };
    std::optional<EffectKey> m_effect;
    std::int64_t m_effectPixels = 0;
    bool m_alpha = false;
    std::uint32_t m_seed = 1;
};
