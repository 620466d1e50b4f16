// MethodCopy, MethodClip and MethodAnalyze.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace KelvGraphics {

// --- MethodCopy -------------------------------------------------------------

bool MethodCopy::Apply(const Raster& source, Raster& destination)
{
    // One object as both source and destination needs no copy and counts as success.
    if (&source == &destination) {
        return true;
    }
    // The alignment is the source's by default, the destination's when asked for and at least 1,
    // and never less than 1; it is kept in m_rowAlignment.
    int32_t alignment = source.GetRowAlignment();
    if (m_useDestinationAlignment && destination.GetRowAlignment() >= 1) {
        alignment = destination.GetRowAlignment();
    }
    alignment = std::max(alignment, 1);
    m_rowAlignment = alignment;
    CopyRasterAttributes(source, destination);

    const RasterKind from = KindOf(source);
    const RasterKind to = KindOf(destination);
    const bool sameKind = std::strcmp(source.GetKindName(), destination.GetKindName()) == 0;
    // Same kind but a different row alignment means the rows must be re-laid one by one instead of
    // copying the buffer whole.
    if (sameKind && source.GetRowAlignment() != alignment) {
        // The same pixels with other row padding: re-lay the rows.
        if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight()) {
            if (!destination.Create(source.GetWidth(), source.GetHeight(), alignment)) {
                return false;
            }
        }
        // Copying the smaller of the two strides keeps each memcpy inside both rows.
        const auto bytes = static_cast<size_t>(std::min(source.GetRowStride(), destination.GetRowStride()));
        for (int32_t y = 0; y < source.GetHeight(); ++y) {
            std::memcpy(destination.GetRow(y), source.GetRow(y), bytes);
        }
        // A palette goes with the indices.
        if (to == RasterKind::Indexed8) {
            PreparePalette(destination, source);
        }
        return true;
    }
    // Same kind and same alignment: CopyFrom takes the buffer as it is.
    if (sameKind) {
        return destination.CopyFrom(source);
    }
    // rgb into indexed8 or gray tries colour reduction first; if that fails, the generic steps
    // below still run.
    if (from == RasterKind::RGB && (to == RasterKind::Indexed8 || to == RasterKind::Gray)) {
        MethodColorReduce reduce;
        if (reduce.Apply(source, destination)) {
            return true;
        }
    }
    // A mono target tries halftoning first and falls through if it fails.
    if (to == RasterKind::Mono) {
        MethodHalftone halftone;
        if (halftone.Apply(source, destination)) {
            return true;
        }
    }
    if (to == RasterKind::Indexed8) {
        // gray into indexed8 sizes the destination, sets its standard palette and maps the pixels
        // with ConvertPixels, returning false if either step fails.
        if (from == RasterKind::Gray) {
            if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight()) {
                if (!destination.Create(source.GetWidth(), source.GetHeight(), alignment)) {
                    return false;
                }
            }
            if (!SetStandardPalette(destination, -1)) {
                return false;
            }
            ConvertPixels(destination, source);
            return true;
        }
        // Other sources into indexed8 get a 2-entry standard palette for mono and 256 otherwise;
        // this call's result is not checked.
        SetStandardPalette(destination, from == RasterKind::Mono ? 2 : 256);
    }
    if ((from == RasterKind::RGB && to == RasterKind::CMYK) || (from == RasterKind::CMYK && to == RasterKind::RGB)) {
        // rgb and cmyk in either direction try CopyPixels with the chosen alignment first, then
        // the two-argument form.
        if (CopyPixels(destination, source, alignment)) {
            return true;
        }
    }
    return CopyPixels(destination, source);
}

// --- MethodClip -------------------------------------------------------------

void MethodClip::SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The rectangle is stored as given, with right and bottom exclusive; clamping happens in
    // Apply.
    m_left = left;
    m_top = top;
    m_right = right;
    m_bottom = bottom;
}

bool MethodClip::Apply(const Raster& source, Raster& destination)
{
    // An empty or inverted rectangle is refused before clamping, and again after clamping to the
    // source.
    if (m_left >= m_right || m_top >= m_bottom) {
        return false;
    }
    // The clamped edges are stored back: (-5, 2, 100, 6) on a 40 × 10 source becomes (0, 2, 40,
    // 6), a 40 × 4 result.
    m_left = std::max(m_left, 0);
    m_top = std::max(m_top, 0);
    m_right = std::min(m_right, source.GetWidth());
    m_bottom = std::min(m_bottom, source.GetHeight());
    if (m_left >= m_right || m_top >= m_bottom) {
        return false;
    }
    const bool whole = m_left == 0 && m_top == 0 && m_right == source.GetWidth() && m_bottom == source.GetHeight();
    if (&source == &destination) {
        // In place, a rectangle covering the whole source changes nothing; any other rectangle
        // goes to ApplyInPlace.
        return whole || ApplyInPlace(*this, destination);
    }
    CopyRasterAttributes(source, destination);
    if (whole) {
        MethodCopy copy;
        return copy.Apply(source, destination);
    }
    const int32_t width = m_right - m_left;
    const int32_t height = m_bottom - m_top;
    if (!destination.Create(width, height, source.GetRowAlignment())) {
        return false;
    }
    // An indexed8 destination needs a palette before pixels land: the source's own, or the
    // 256-entry standard one.
    if (destination.IsKind("indexed8")) {
        if (source.IsKind("indexed8")) {
            PreparePalette(destination, source);
        } else {
            SetStandardPalette(destination, 256);
        }
    }
    const int32_t bits = source.GetBitsPerPixel();
    const bool mono = source.IsKind("mono");
    // Raw bytes can be copied when kinds match and pixels fill whole bytes, or for mono, which is
    // bit-shifted below.
    if (std::strcmp(source.GetKindName(), destination.GetKindName()) == 0 && (bits >= 8 || mono)) {
        const int64_t sourceBytes = (static_cast<int64_t>(source.GetWidth()) * bits + 7) / 8;
        const int64_t rowBytes = (static_cast<int64_t>(width) * bits + 7) / 8;
        // first is the byte holding the left pixel: a mono m_left of 11 gives byte 1 and shift 3.
        const int64_t first = static_cast<int64_t>(m_left) * bits / 8;
        const int shift = mono ? m_left % 8 : 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = source.GetRow(m_top + y) + first;
            uint8_t* out = destination.GetRow(y);
            if (shift == 0) {
                std::memcpy(out, in, static_cast<size_t>(rowBytes));
                continue;
            }
            // Each output byte joins in[k] shifted left with the top bits of the next byte: at
            // shift 3, (in[k] << 3) | (in[k + 1] >> 5). Past the end of the source row, zeros are
            // used.
            for (int64_t k = 0; k < rowBytes; ++k) {
                const int high = in[k] << shift;
                const int low = first + k + 1 < sourceBytes ? in[k + 1] >> (8 - shift) : 0;
                out[k] = static_cast<uint8_t>(high | low);
            }
        }
        if (mono && width % 8 != 0) {
            // Clear the bits after the last pixel, as every new row has them.
            const auto mask = static_cast<uint8_t>(0xFF << (8 - width % 8));
            for (int32_t y = 0; y < height; ++y) {
                destination.GetRow(y)[rowBytes - 1] &= mask;
            }
        }
        return true;
    }
    // Other pairings convert pixel by pixel, reading from the rectangle's offset in the source.
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t value = source.GetPixel(m_left + x, m_top + y);
            destination.SetPixel(x, y, destination.ColorToPixel(source.PixelToColor(value)));
        }
    }
    return true;
}

// --- MethodAnalyze ----------------------------------------------------------

bool MethodAnalyze::IsBlackAndWhite(const Raster& rgb)
{
    // Rows are read as three bytes per pixel, and only pure (0, 0, 0) and (255, 255, 255) count;
    // an empty raster gives false.
    if (rgb.GetWidth() <= 0 || rgb.GetHeight() <= 0) {
        return false;
    }
    for (int32_t y = 0; y < rgb.GetHeight(); ++y) {
        const uint8_t* p = rgb.GetRow(y);
        for (int32_t x = 0; x < rgb.GetWidth(); ++x, p += 3) {
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (!black && !white) {
                return false;
            }
        }
    }
    return true;
}

bool MethodAnalyze::Apply(const Raster& source, Raster& /*destination*/)
{
    const bool empty = source.GetWidth() <= 0 || source.GetHeight() <= 0;
    // Results go to m_colorCount, m_gray and m_blackAndWhite, and true means they describe the
    // source.
    switch (KindOf(source)) {
    // Mono is two colours by definition; no pixels are read, even for an empty raster.
    case RasterKind::Mono:
        m_colorCount = 2;
        m_gray = true;
        m_blackAndWhite = true;
        return true;
    case RasterKind::Gray: {
        m_colorCount = 0;
        m_gray = true;
        m_blackAndWhite = true;
        if (empty) {
            return false;
        }
        // A flag per level counts distinct levels: levels {0, 255} give count 2 and
        // black-and-white, while adding 128 makes count 3 and clears it.
        std::array<bool, 256> seen {};
        for (int32_t y = 0; y < source.GetHeight(); ++y) {
            const uint8_t* row = source.GetRow(y);
            for (int32_t x = 0; x < source.GetWidth(); ++x) {
                seen[row[x]] = true;
            }
        }
        for (int level = 0; level < 256; ++level) {
            if (seen[level]) {
                ++m_colorCount;
                if (level != 0 && level != 255) {
                    m_blackAndWhite = false;
                }
            }
        }
        return true;
    }
    case RasterKind::Indexed8: {
        m_colorCount = 0;
        m_gray = true;
        m_blackAndWhite = true;
        const std::vector<PaletteEntry>& palette = AsIndexed8(source)->Palette();
        if (empty) {
            return false;
        }
        // A palette that is empty or over 256 entries cannot be checked, so the count is -1.
        if (palette.empty() || palette.size() > 256) {
            m_colorCount = -1;
            return false;
        }
        std::array<bool, 256> seen {};
        for (int32_t y = 0; y < source.GetHeight(); ++y) {
            const uint8_t* row = source.GetRow(y);
            for (int32_t x = 0; x < source.GetWidth(); ++x) {
                // Indices beyond the palette are skipped; only entries actually used count towards
                // the totals and the gray and black-and-white tests.
                if (row[x] < palette.size()) {
                    seen[row[x]] = true;
                }
            }
        }
        for (size_t i = 0; i < palette.size(); ++i) {
            if (!seen[i]) {
                continue;
            }
            ++m_colorCount;
            const PaletteEntry& e = palette[i];
            if (e.red != e.green || e.green != e.blue) {
                m_gray = false;
            }
            const bool black = e.red == 0 && e.green == 0 && e.blue == 0;
            const bool white = e.red == 255 && e.green == 255 && e.blue == 255;
            if (!black && !white) {
                m_blackAndWhite = false;
            }
        }
        return true;
    }
    case RasterKind::RGB:
        // rgb is only tested for black and white: any other colour returns false and leaves
        // m_colorCount and m_gray as they were.
        m_blackAndWhite = IsBlackAndWhite(source);
        if (!m_blackAndWhite) {
            return false;
        }
        m_colorCount = 2;
        m_gray = true;
        return true;
    // Other kinds return false with no member changed.
    default:
        return false;
    }
}

} // namespace KelvGraphics
