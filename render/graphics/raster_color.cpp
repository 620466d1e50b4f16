/*
 * Converts pixels between raster kinds and provides the row helpers that conversions and other
 * raster methods share. The pixel namespace holds each kind's mapping between pixel values and
 * colours. The RGB, RGBA and CMYK classes forward to it, and ColorWriter calls the same functions,
 * so the shortcuts cannot disagree with the virtual calls. ConvertPixels picks a path by kind: the
 * per-pixel definition for mismatched sizes or unknown kinds, a byte copy for same-kind rows, a
 * 256-entry table for sources with at most 256 values, and otherwise a row of colours written
 * through ColorWriter. CopyPixels wraps this with creating the destination and copying its
 * attributes.
 */
#include "render/graphics/raster_color.h"

#include "render/graphics/raster_kind.h"

#include <array>
#include <cstring>
#include <vector>

namespace KelvGraphics {

// --- Pixel values and colours of each kind ----------------------------------
//
// The kinds' PixelToColor and ColorToPixel, and the row conversions below,
// are all these functions, so a shortcut cannot drift from the definition.

namespace pixel {

// Only 0 is white and any nonzero value is black, so a stray high bit still reads as a set pixel;
// the fourth byte stays 0.
OxaColorValue MonoColor(uint32_t value)
{
    const uint8_t level = value == 0 ? 255 : 0;
    return {{level, level, level, 0}, kOxaColorGray};
}

// Only the low byte counts: 0x1234 gives level 0x34.
OxaColorValue GrayColor(uint32_t value)
{
    const auto level = static_cast<uint8_t>(value);
    return {{level, level, level, 0}, kOxaColorGray};
}

// Red is the lowest byte, green the next and blue the third; the top byte is ignored. A value
// therefore equals the pixel's row bytes read with the lowest byte first.
OxaColorValue RGBColor(uint32_t value)
{
    return OxaColorValue::RGB(
        static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16));
}

OxaColorValue RGBAColor(uint32_t value)
{
    return OxaColorValue::RGBA(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24));
}

// Cyan is in the lowest byte and black in the highest, the same order as the row bytes.
OxaColorValue CMYKColor(uint32_t value)
{
    return OxaColorValue::CMYK(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24));
}

// Dark is 1: a gray level up to 127 gives 1 and 128 or above gives 0.
uint32_t MonoValue(const OxaColorValue& color)
{
    return color.ToGray() <= 127 ? 1 : 0;
}

uint32_t GrayValue(const OxaColorValue& color)
{
    return color.ToGray();
}

uint32_t RGBValue(const OxaColorValue& color)
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    color.ToRGB(r, g, b);
    // Packs in the order RGBColor unpacks: (10, 20, 30) becomes 0x1E140A.
    return r | (g << 8) | (b << 16);
}

uint32_t RGBAValue(const OxaColorValue& color)
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    color.ToRGBA(r, g, b, a);
    // Alpha is widened before the shift by 24, so its top bit lands in an unsigned value rather
    // than a signed int.
    return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(a) << 24);
}

uint32_t CMYKValue(const OxaColorValue& color)
{
    uint8_t c = 0;
    uint8_t m = 0;
    uint8_t y = 0;
    uint8_t k = 0;
    color.ToCMYK(c, m, y, k);
    return c | (m << 8) | (y << 16) | (static_cast<uint32_t>(k) << 24);
}

} // namespace pixel

OxaColorValue RasterRGB::PixelToColor(uint32_t value) const
{
    return pixel::RGBColor(value);
}

uint32_t RasterRGB::ColorToPixel(const OxaColorValue& color) const
{
    return pixel::RGBValue(color);
}

OxaColorValue RasterRGBA::PixelToColor(uint32_t value) const
{
    return pixel::RGBAColor(value);
}

uint32_t RasterRGBA::ColorToPixel(const OxaColorValue& color) const
{
    return pixel::RGBAValue(color);
}

OxaColorValue RasterCMYK::PixelToColor(uint32_t value) const
{
    return pixel::CMYKColor(value);
}

uint32_t RasterCMYK::ColorToPixel(const OxaColorValue& color) const
{
    return pixel::CMYKValue(color);
}

// The index i doubles as the enumerator, so kNames must stay in the order of RasterKind's first
// six members; a raster that matches none of them is Other.
RasterKind KindOf(const Raster& raster)
{
    static const char* const kNames[] = {"mono", "gray", "indexed8", "rgb", "rgba", "cmyk"};
    for (int i = 0; i < 6; ++i) {
        if (raster.IsKind(kNames[i])) {
            return static_cast<RasterKind>(i);
        }
    }
    return RasterKind::Other;
}

// Builds one raster of each kind and moves out the first whose IsKind accepts the text; the others
// are destroyed on return. A text that matches none gives null.
std::unique_ptr<Raster> NewRasterOfKind(const char* kind)
{
    std::unique_ptr<Raster> candidates[]
        = {std::make_unique<RasterMono>(), std::make_unique<RasterGray>(), std::make_unique<RasterIndexed8>(),
            std::make_unique<RasterRGB>(), std::make_unique<RasterRGBA>(), std::make_unique<RasterCMYK>()};
    for (auto& candidate : candidates) {
        if (candidate->IsKind(kind)) {
            return std::move(candidate);
        }
    }
    return nullptr;
}

// Mono packs eight pixels into a byte, so it reports 0 like Other, and callers read 0 as "no
// whole-byte layout".
int BytesPerPixel(RasterKind kind)
{
    switch (kind) {
    case RasterKind::Gray:
    case RasterKind::Indexed8:
        return 1;
    case RasterKind::RGB:
        return 3;
    case RasterKind::RGBA:
    case RasterKind::CMYK:
        return 4;
    default:
        return 0;
    }
}

// --- Row conversion ---------------------------------------------------------

namespace {

// Reads row y of the source as colours, as PixelToColor gives them (the
// kinds of at most 256 pixel values go through a table instead).
void ReadColors(const Raster& source, RasterKind kind, int32_t y, OxaColorValue* out)
{
    const int32_t width = source.GetWidth();
    const uint8_t* row = source.GetRow(y);
    switch (kind) {
    // The three multi-byte kinds are read straight from the row bytes, in the order the pixel
    // functions pack them. Any other kind costs one virtual GetPixel and PixelToColor per pixel.
    // out must hold width colours.
    case RasterKind::RGB:
        for (int32_t x = 0; x < width; ++x, row += 3) {
            out[x] = OxaColorValue::RGB(row[0], row[1], row[2]);
        }
        break;
    case RasterKind::RGBA:
        for (int32_t x = 0; x < width; ++x, row += 4) {
            out[x] = OxaColorValue::RGBA(row[0], row[1], row[2], row[3]);
        }
        break;
    case RasterKind::CMYK:
        for (int32_t x = 0; x < width; ++x, row += 4) {
            out[x] = OxaColorValue::CMYK(row[0], row[1], row[2], row[3]);
        }
        break;
    default:
        for (int32_t x = 0; x < width; ++x) {
            out[x] = source.PixelToColor(source.GetPixel(x, y));
        }
        break;
    }
}

// Writes the lowest byte first: 0x332211 stored in 3 bytes gives 11 22 33.
void StoreBytes(uint8_t* p, int bytes, uint32_t value)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Pixel x sits in byte x/8, with the leftmost pixel in the top bit: x = 9 uses byte 1 and mask
// 0x40. Only the low byte of the value decides, so 0x100 clears the bit.
void StoreMonoBit(uint8_t* row, int32_t x, uint32_t value)
{
    const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
    if ((value & 0xFF) != 0) {
        row[x >> 3] |= bit;
    } else {
        row[x >> 3] &= static_cast<uint8_t>(~bit);
    }
}

// Stores pixel values into row y of the destination as SetPixel does.
template <typename ValueOf>
void StoreValues(Raster& destination, RasterKind kind, int32_t y, int32_t width, ValueOf valueOf)
{
    // Mono writes bits, and byte kinds write bytes at offset x·bytes, widened to 64 bits before
    // the multiply. Any other kind goes through SetPixel. valueOf is called once per pixel, in
    // increasing x.
    uint8_t* row = destination.GetRow(y);
    const int bytes = BytesPerPixel(kind);
    if (kind == RasterKind::Mono) {
        for (int32_t x = 0; x < width; ++x) {
            StoreMonoBit(row, x, valueOf(x));
        }
    } else if (bytes > 0) {
        for (int32_t x = 0; x < width; ++x) {
            StoreBytes(row + static_cast<int64_t>(x) * bytes, bytes, valueOf(x));
        }
    } else {
        for (int32_t x = 0; x < width; ++x) {
            destination.SetPixel(x, y, valueOf(x));
        }
    }
}

// The destination's ColorToPixel, without a virtual call for the six kinds;
// an indexed8 destination remembers its last answer, since its search is
// the slow part of a conversion.
class ColorWriter {
public:
    // Holds the destination by reference, so the writer must not outlive it.
    ColorWriter(const Raster& destination, RasterKind kind)
        : m_destination(destination)
        , m_kind(kind)
    {
    }

    uint32_t operator()(const OxaColorValue& color)
    {
        switch (m_kind) {
        case RasterKind::Mono:
            return pixel::MonoValue(color);
        case RasterKind::Gray:
            return pixel::GrayValue(color);
        case RasterKind::RGB:
            return pixel::RGBValue(color);
        case RasterKind::RGBA:
            return pixel::RGBAValue(color);
        case RasterKind::CMYK:
            return pixel::CMYKValue(color);
        default:
            // The cache key is the whole colour, so a run of equal colours costs one palette
            // search; any other colour replaces the single cached pair.
            if (!m_cached || !(color == m_lastColor)) {
                m_lastColor = color;
                m_lastValue = m_destination.ColorToPixel(color);
                m_cached = true;
            }
            return m_lastValue;
        }
    }

private:
    const Raster& m_destination;
    RasterKind m_kind;
    // m_lastColor and m_lastValue mean something only once m_cached is true.
    OxaColorValue m_lastColor;
    uint32_t m_lastValue = 0;
    bool m_cached = false;
};

// Copies the pixel bytes of a row of the same kind; for mono the bits after
// the width in the last byte stay the destination's.
void CopySameKindRow(Raster& destination, const Raster& source, RasterKind kind, int32_t y)
{
    const int32_t width = source.GetWidth();
    uint8_t* out = destination.GetRow(y);
    const uint8_t* in = source.GetRow(y);
    if (kind == RasterKind::Mono) {
        const int32_t whole = width / 8;
        std::memcpy(out, in, static_cast<size_t>(whole));
        if (width % 8 != 0) {
            // For width 10, whole is 1 and the two remaining pixels give mask 0xC0: the top two
            // bits come from the source and the low six stay the destination's.
            const auto mask = static_cast<uint8_t>(0xFF << (8 - width % 8));
            out[whole] = static_cast<uint8_t>((in[whole] & mask) | (out[whole] & ~mask));
        }
        return;
    }
    // Only width·bytes bytes are copied, so the row padding after the pixels keeps its old
    // contents.
    std::memcpy(out, in, static_cast<size_t>(width) * BytesPerPixel(kind));
}

} // namespace

// Loops over the source's size. Where the destination is smaller, SetPixel outside it writes
// nothing; where it is larger, the remaining pixels keep their values.
void ConvertPixelsPerPixel(Raster& destination, const Raster& source)
{
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        for (int32_t x = 0; x < source.GetWidth(); ++x) {
            destination.SetPixel(x, y, destination.ColorToPixel(source.PixelToColor(source.GetPixel(x, y))));
        }
    }
}

void ConvertPixels(Raster& destination, const Raster& source)
{
    if (&destination == &source) {
        // Converting a raster into its own kind changes nothing but indices
        // of a palette with repeated entries; the definition still holds.
        if (!source.IsKind("indexed8")) {
            return;
        }
    }
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // Empty rasters and size mismatches take the per-pixel definition, which the source's size
    // drives; the shortcuts below assume both rasters have width × height pixels.
    if (width <= 0 || height <= 0 || destination.GetWidth() != width || destination.GetHeight() != height) {
        ConvertPixelsPerPixel(destination, source);
        return;
    }
    const RasterKind from = KindOf(source);
    const RasterKind to = KindOf(destination);
    // Kinds outside the six can only be reached through the virtual calls.
    if (from == RasterKind::Other || to == RasterKind::Other) {
        ConvertPixelsPerPixel(destination, source);
        return;
    }
    // Same-kind conversions other than indexed8 copy the row bytes, taking each such kind's value
    // as mapping back to itself. Indexed8 is excluded because repeated palette entries can remap
    // an index.
    if (from == to && from != RasterKind::Indexed8) {
        for (int32_t y = 0; y < height; ++y) {
            CopySameKindRow(destination, source, from, y);
        }
        return;
    }
    if (from == RasterKind::Mono || from == RasterKind::Gray || from == RasterKind::Indexed8) {
        // At most 256 pixel values: convert each once.
        std::array<uint32_t, 256> table {};
        for (uint32_t v = 0; v < 256; ++v) {
            table[v] = destination.ColorToPixel(source.PixelToColor(v));
        }
        // The table is complete before any row is written, so an indexed8 raster converted into
        // itself reads each byte just before overwriting it in place. Mono reads only entries 0
        // and 1.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* in = source.GetRow(y);
            if (from == RasterKind::Mono) {
                StoreValues(
                    destination, to, y, width, [&](int32_t x) { return table[(in[x >> 3] >> (7 - (x & 7))) & 1u]; });
            } else {
                StoreValues(destination, to, y, width, [&](int32_t x) { return table[in[x]]; });
            }
        }
        return;
    }
    // One row of colours is reused for every row. The writer is shared across rows, so its
    // indexed8 cache carries over from row to row.
    std::vector<OxaColorValue> colors(static_cast<size_t>(width));
    ColorWriter writer(destination, to);
    for (int32_t y = 0; y < height; ++y) {
        ReadColors(source, from, y, colors.data());
        StoreValues(destination, to, y, width, [&](int32_t x) { return writer(colors[x]); });
    }
}

// levels must hold the source's width. A null row, for y outside the raster, leaves levels
// untouched.
void LoadGrayLevels(const Raster& source, int32_t y, uint8_t* levels)
{
    const int32_t width = source.GetWidth();
    const RasterKind kind = KindOf(source);
    const uint8_t* row = source.GetRow(y);
    if (!row) {
        return;
    }
    switch (kind) {
    case RasterKind::Gray:
        std::memcpy(levels, row, static_cast<size_t>(width));
        return;
    case RasterKind::RGB:
    case RasterKind::RGBA: {
        // Alpha is ignored: RGBA is read as its first three bytes, only with a stride of 4.
        const int step = kind == RasterKind::RGB ? 3 : 4;
        for (int32_t x = 0; x < width; ++x, row += step) {
            levels[x] = OxaColorValue::GrayOfRGB(row[0], row[1], row[2]);
        }
        return;
    }
    case RasterKind::Mono:
    case RasterKind::Indexed8: {
        // Builds 256 gray levels through PixelToColor; mono reads only entries 0 and 1.
        std::array<uint8_t, 256> table {};
        for (uint32_t v = 0; v < 256; ++v) {
            table[v] = source.PixelToColor(v).ToGray();
        }
        for (int32_t x = 0; x < width; ++x) {
            levels[x] = kind == RasterKind::Mono ? table[(row[x >> 3] >> (7 - (x & 7))) & 1u] : table[row[x]];
        }
        return;
    }
    default:
        // CMYK and unknown kinds go pixel by pixel through the virtual calls.
        for (int32_t x = 0; x < width; ++x) {
            levels[x] = source.PixelToColor(source.GetPixel(x, y)).ToGray();
        }
        return;
    }
}

// --- Rows in reverse ---------------------------------------------------------

namespace {

// Every byte with its bits in reverse order.
const std::array<uint8_t, 256>& ReversedBits()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe. 0x01
    // maps to 0x80 and 0xC0 to 0x03.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t {};
        for (int v = 0; v < 256; ++v) {
            int r = 0;
            for (int b = 0; b < 8; ++b) {
                r |= ((v >> b) & 1) << (7 - b);
            }
            t[static_cast<size_t>(v)] = static_cast<uint8_t>(r);
        }
        return t;
    }();
    return table;
}

} // namespace

// Writes the pixels of a mono row in reverse order into `out`, clearing the
// bits after the last pixel.
void ReverseMonoRow(const uint8_t* in, uint8_t* out, int32_t width)
{
    // in and out must be different buffers of (width + 7) / 8 bytes each.
    const auto& reversed = ReversedBits();
    const int32_t bytes = (width + 7) / 8;
    // pad is the number of unused bits in the last byte, and 0 when width is a multiple of 8;
    // reversing is then just byte order plus bit order.
    const int pad = (8 - width % 8) % 8;
    if (pad == 0) {
        for (int32_t k = 0; k < bytes; ++k) {
            out[k] = reversed[in[bytes - 1 - k]];
        }
        return;
    }
    // Reversed whole bytes start with the padding bits of the last byte; the
    // row is shifted left by their number.
    for (int32_t k = 0; k < bytes; ++k) {
        // Width 10, pad 6: out[0] takes the reversed in[1] shifted left 6 (pixels 9 and 8 in its
        // top bits) plus the reversed in[0] shifted right 2 (pixels 7 to 2). out[1] gets pixels 1
        // and 0 over six zero bits, because its low part is 0. The cast to 8 bits drops the
        // shifted-out padding.
        const int high = reversed[in[bytes - 1 - k]] << pad;
        const int low = k + 1 < bytes ? reversed[in[bytes - 2 - k]] >> (8 - pad) : 0;
        out[k] = static_cast<uint8_t>(high | low);
    }
}

namespace {

template <int kBytes> void ReverseRow(const uint8_t* in, uint8_t* out, int32_t width)
{
    // p starts at the last pixel and steps back one pixel as out steps forward; the offset is
    // widened to 64 bits before the multiply.
    const uint8_t* p = in + static_cast<int64_t>(width - 1) * kBytes;
    for (int32_t x = 0; x < width; ++x, p -= kBytes, out += kBytes) {
        std::memcpy(out, p, kBytes);
    }
}

} // namespace

// Any byte count other than 1 or 3 is handled as 4.
void ReverseByteRow(const uint8_t* in, uint8_t* out, int32_t width, int bytes)
{
    switch (bytes) {
    case 1:
        ReverseRow<1>(in, out, width);
        break;
    case 3:
        ReverseRow<3>(in, out, width);
        break;
    default:
        ReverseRow<4>(in, out, width);
        break;
    }
}

// --- Shared functions -------------------------------------------------------

bool CopyPixels(Raster& destination, const Raster& source)
{
    // When the destination must be recreated, it gets the source's own row alignment.
    return CopyPixels(destination, source, source.GetRowAlignment());
}

bool CopyPixels(Raster& destination, const Raster& source, int32_t alignment)
{
    // A raster copied into itself is left as it is and counts as success.
    if (&destination == &source) {
        return true;
    }
    // Only a size mismatch recreates the destination, so one of the right size keeps its alignment
    // and is overwritten in place. A failed Create returns before any pixel is converted.
    if (destination.GetWidth() != source.GetWidth() || destination.GetHeight() != source.GetHeight()) {
        if (!destination.Create(source.GetWidth(), source.GetHeight(), alignment)) {
            return false;
        }
    }
    ConvertPixels(destination, source);
    // The attributes follow the pixels. CopyRasterAttributes returns false only for the same
    // raster, which is ruled out above.
    CopyRasterAttributes(source, destination);
    return true;
}

bool CopyRasterAttributes(const Raster& source, Raster& destination)
{
    if (&source == &destination) {
        return false;
    }
    double x = 0;
    double y = 0;
    source.GetResolution(x, y);
    destination.SetResolution(x, y);
    OxaColorValue transparent = source.GetTransparentColor();
    ConvertColorForRaster(destination, transparent);
    destination.SetTransparentColor(transparent);
    // The profile is copied only between equal bit depths: cmyk into rgba (32 bits each), but not
    // into rgb (24). Otherwise the destination keeps any profile it had. The copy is a new
    // ColorProfile built from the source's.
    if (source.GetBitsPerPixel() == destination.GetBitsPerPixel() && source.GetColorProfile()) {
        destination.SetColorProfile(std::make_unique<ColorProfile>(*source.GetColorProfile()));
    }
    return true;
}

bool ConvertColorForRaster(const Raster& raster, OxaColorValue& color)
{
    // A colour of model kOxaColorNone is left unchanged and reported as false.
    if (color.model == kOxaColorNone) {
        return false;
    }
    OxaColorValue converted;
    switch (KindOf(raster)) {
    case RasterKind::CMYK:
        color.ToCMYK(converted.bytes[0], converted.bytes[1], converted.bytes[2], converted.bytes[3]);
        converted.model = kOxaColorCMYK;
        color = converted;
        break;
    // Indexed8 keeps its colours as RGB, so a colour converted for it takes the RGB model.
    case RasterKind::Indexed8:
    case RasterKind::RGB:
        color.ToRGB(converted.bytes[0], converted.bytes[1], converted.bytes[2]);
        converted.model = kOxaColorRGB;
        color = converted;
        break;
    case RasterKind::RGBA:
        color.ToRGBA(converted.bytes[0], converted.bytes[1], converted.bytes[2], converted.bytes[3]);
        converted.model = kOxaColorRGBA;
        color = converted;
        break;
    // The gray case changes the colour in place and leaves its fourth byte as it was. Mono and
    // unknown kinds fall to default, keep the colour unchanged and still return true.
    case RasterKind::Gray: {
        const uint8_t level = color.ToGray();
        color.bytes[0] = color.bytes[1] = color.bytes[2] = level;
        color.model = kOxaColorGray;
        break;
    }
    default:
        break;
    }
    return true;
}

bool PreparePalette(Raster& destination, const Raster& source)
{
    // The same raster already has its palette.
    if (&destination == &source) {
        return true;
    }
    RasterIndexed8* indexed = AsIndexed8(destination);
    if (!indexed) {
        return false;
    }
    // An indexed8 source's palette replaces any palette the destination had, and the result is
    // SetPalette's.
    if (const RasterIndexed8* from = AsIndexed8(source)) {
        return SetPalette(destination, from->Palette());
    }
    // Otherwise an existing palette is kept, and only an empty one gets the 256-entry standard
    // palette.
    if (!indexed->Palette().empty()) {
        return true;
    }
    return SetStandardPalette(destination, 256);
}

} // namespace KelvGraphics
