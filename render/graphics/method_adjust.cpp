// MethodMirror, MethodFlattenTransparency, MethodInvert and MethodBrightness.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace KelvGraphics {

// --- MethodMirror -----------------------------------------------------------

bool MethodMirror::Apply(const Raster& source, Raster& destination)
{
    // With neither flag set a mirror changes nothing, so the work goes to MethodCopy, which also
    // converts between kinds when source and destination differ.
    if (!m_vertical && !m_horizontal) {
        MethodCopy copy;
        return copy.Apply(source, destination);
    }
    // Source and destination are one object, so the loops below would overwrite a row before its
    // mirrored partner is read; that case goes to ApplyInPlace instead.
    if (&source == &destination) {
        return ApplyInPlace(*this, destination);
    }
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // Attributes and palette are taken from the source before the destination buffer is created at
    // the source's size with row alignment 1.
    CopyRasterAttributes(source, destination);
    PreparePalette(destination, source);
    if (!destination.Create(width, height, 1)) {
        return false;
    }
    const RasterKind kind = KindOf(source);
    // The byte path needs identical kind names and a known kind, so rows can move as raw bytes;
    // any other pairing falls to the per-pixel conversion below.
    if (std::strcmp(source.GetKindName(), destination.GetKindName()) == 0 && kind != RasterKind::Other) {
        const int bytes = BytesPerPixel(kind);
        // Only the bytes holding pixels are counted, rounded up from bits, so row padding is never
        // copied: a mono row of width 13 gives (13 + 7) / 8 = 2 bytes.
        const auto rowBytes = static_cast<size_t>((static_cast<int64_t>(width) * source.GetBitsPerPixel() + 7) / 8);
        for (int32_t y = 0; y < height; ++y) {
            // A vertical flip fills row y from source row height - 1 - y: with height 5, output
            // row 0 reads source row 4.
            const uint8_t* in = source.GetRow(m_vertical ? height - 1 - y : y);
            uint8_t* out = destination.GetRow(y);
            if (!m_horizontal) {
                std::memcpy(out, in, rowBytes);
            } else if (kind == RasterKind::Mono) {
                ReverseMonoRow(in, out, width);
            } else {
                ReverseByteRow(in, out, width, bytes);
            }
        }
        return true;
    }
    // Each pixel goes source value → colour → destination value and is written at its mirrored
    // place, so this path works across any two kinds.
    for (int32_t y = 0; y < height; ++y) {
        const int32_t toY = m_vertical ? height - 1 - y : y;
        for (int32_t x = 0; x < width; ++x) {
            // With width 13, x = 0 lands at 12 and x = 12 at 0.
            const int32_t toX = m_horizontal ? width - 1 - x : x;
            destination.SetPixel(toX, toY, destination.ColorToPixel(source.PixelToColor(source.GetPixel(x, y))));
        }
    }
    return true;
}

// --- MethodFlattenTransparency ----------------------------------------------

bool MethodFlattenTransparency::Apply(const Raster& source, Raster& destination)
{
    // Without a transparent colour the method returns before copying, so a separate destination is
    // left untouched.
    if (!source.HasTransparentColor()) {
        return false;
    }
    // The copy comes first so that the key and the replacement below are computed in the
    // destination's own pixel encoding.
    if (&source != &destination) {
        MethodCopy copy;
        if (!copy.Apply(source, destination)) {
            return false;
        }
    }
    // Both values are destination pixel values, so they compare directly with what GetPixel
    // returns.
    const uint32_t key = destination.ColorToPixel(destination.GetTransparentColor());
    const uint32_t replacement = destination.ColorToPixel(m_background);
    const int32_t width = destination.GetWidth();
    const int32_t height = destination.GetHeight();
    const RasterKind kind = KindOf(destination);
    // For indexed8 with a key inside the palette only that entry is recoloured, alpha included,
    // and every pixel using the index changes at once; a key outside the palette falls through to
    // the pixel scan.
    if (RasterIndexed8* indexed = AsIndexed8(destination); indexed && key < indexed->Palette().size()) {
        PaletteEntry& entry = indexed->Palette()[key];
        m_background.ToRGBA(entry.red, entry.green, entry.blue, entry.alpha);
        return true;
    }
    // rgb compares its three bytes; every other kind its whole pixel value.
    const uint32_t mask = kind == RasterKind::RGB ? 0xFFFFFFu : 0xFFFFFFFFu;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Matching pixels take the replacement, but the transparent colour itself stays
            // recorded on the raster.
            if ((destination.GetPixel(x, y) & mask) == (key & mask)) {
                destination.SetPixel(x, y, replacement);
            }
        }
    }
    return true;
}

// --- MethodInvert -----------------------------------------------------------

bool MethodInvert::Apply(const Raster& source, Raster& destination)
{
    // The copy is made first and then inverted in place, so source and destination may be the same
    // object.
    if (&source != &destination) {
        MethodCopy copy;
        if (!copy.Apply(source, destination)) {
            return false;
        }
    }
    // Indexed8 inverts the palette's red, green and blue and leaves the indices and each entry's
    // alpha alone; an empty palette is refused, though a copy may already have been made.
    if (RasterIndexed8* indexed = AsIndexed8(destination)) {
        if (indexed->Palette().empty()) {
            return false;
        }
        for (PaletteEntry& entry : indexed->Palette()) {
            entry.red = static_cast<uint8_t>(~entry.red);
            entry.green = static_cast<uint8_t>(~entry.green);
            entry.blue = static_cast<uint8_t>(~entry.blue);
        }
        return true;
    }
    // Every byte up to GetBufferSize is complemented, so for rgba the alpha bytes flip too and
    // mono bits flip one by one.
    uint8_t* bytes = destination.GetPixels();
    for (int64_t i = 0; i < destination.GetBufferSize(); ++i) {
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
    }
    return true;
}

// --- MethodBrightness -------------------------------------------------------

uint8_t MethodBrightness::Adjust(uint8_t value) const
{
    // A nonzero offset wins and the factor is ignored: value 100 with offset 10 gives 110 whatever
    // the factor is.
    if (m_offset != 0) {
        return static_cast<uint8_t>(std::clamp(value + m_offset, 0, 255));
    }
    // A positive factor moves the value that share of the way to 255: 100 with 0.5 gives 100 +
    // int(77.5) = 177.
    if (m_factor > 0) {
        return static_cast<uint8_t>(value + static_cast<int>(m_factor * (255 - value)));
    }
    // A zero or negative factor moves toward 0: 100 with -0.5 gives 100 + int(-50) = 50; the clamp
    // in Apply keeps the result within 0..255.
    return static_cast<uint8_t>(value + static_cast<int>(m_factor * value));
}

bool MethodBrightness::Apply(const Raster& source, Raster& destination)
{
    // The clamped values are stored back, so GetFactor and GetOffset report them afterwards, for
    // example 2.0 becomes 1.0 and 300 becomes 255.
    m_factor = std::clamp(m_factor, -1.0, 1.0);
    m_offset = std::clamp(m_offset, -255, 255);
    // A mono raster has no levels to move; refuse before anything changes.
    if (destination.IsKind("mono") || (&source == &destination && source.IsKind("mono"))) {
        return false;
    }
    if (&source != &destination) {
        MethodCopy copy;
        if (!copy.Apply(source, destination)) {
            return false;
        }
    }
    const int32_t width = destination.GetWidth();
    const int32_t height = destination.GetHeight();
    // The size check comes after the copy, because only then does the destination hold the
    // source's dimensions.
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Adjust runs once for each of the 256 levels; every channel after that is a single table
    // lookup.
    std::array<uint8_t, 256> adjusted {};
    for (int v = 0; v < 256; ++v) {
        adjusted[static_cast<size_t>(v)] = Adjust(static_cast<uint8_t>(v));
    }
    const RasterKind kind = KindOf(destination);
    if (RasterIndexed8* indexed = AsIndexed8(destination)) {
        if (indexed->Palette().empty()) {
            return false;
        }
        // The colour moves; each entry keeps its alpha.
        for (PaletteEntry& entry : indexed->Palette()) {
            entry.red = adjusted[entry.red];
            entry.green = adjusted[entry.green];
            entry.blue = adjusted[entry.blue];
        }
        return true;
    }
    if (kind == RasterKind::RGB || kind == RasterKind::RGBA) {
        // Red, green and blue move; alpha stays.
        const int bytes = BytesPerPixel(kind);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* p = destination.GetRow(y);
            for (int32_t x = 0; x < width; ++x, p += bytes) {
                p[0] = adjusted[p[0]];
                p[1] = adjusted[p[1]];
                p[2] = adjusted[p[2]];
            }
        }
        return true;
    }
    // The remaining kinds go through RGB: each pixel is decoded, has each channel looked up and is
    // encoded back, so a gray level of 100 with factor 0.5 becomes 177.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t r = 0;
            uint8_t g = 0;
            uint8_t b = 0;
            destination.PixelToColor(destination.GetPixel(x, y)).ToRGB(r, g, b);
            const OxaColorValue moved = OxaColorValue::RGB(adjusted[r], adjusted[g], adjusted[b]);
            destination.SetPixel(x, y, destination.ColorToPixel(moved));
        }
    }
    return true;
}

} // namespace KelvGraphics
