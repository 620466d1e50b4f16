// Bitmaps of memory device contexts and device-independent bitmaps (DIBs).
//
// A Bitmap holds 32-bit pixels, top-down, each a word 0xAARRGGBB (in memory
// B, G, R, A) with the colour premultiplied by alpha. Opaque bitmaps (the
// compatible bitmaps of back buffers) keep alpha at 255. A DIB is the BMP
// file layout: a BITMAPINFOHEADER, a colour table or three bit-field masks,
// and rows padded to four bytes, bottom-up unless the height is negative.
#pragma once

#include "platform/gdi/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pgdi {

class Bitmap {
public:
    // A new bitmap, every pixel the given value (opaque white by default).
    // Sizes are limited (see kMaxPixels); a refused size gives null.
    static std::shared_ptr<Bitmap> Create(int width, int height, std::uint32_t fill = 0xFFFFFFFF);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Bytes per row (width x 4).
    int Stride() const { return m_width * 4; }
    std::uint32_t* Row(int y) { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    const std::uint32_t* Row(int y) const { return m_pixels.data() + static_cast<size_t>(y) * m_width; }
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(m_pixels.data()); }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(m_pixels.data()); }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    // COLORREF of a pixel (alpha dropped), CLR_INVALID outside.
    COLORREF GetPixel(int x, int y) const;

    // Whether the pixels carry meaningful alpha (a 32-bit DIB section).
    bool HasAlpha() const { return m_hasAlpha; }
    void SetHasAlpha(bool on) { m_hasAlpha = on; }

    static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

private:
    Bitmap() = default;
    int m_width = 0;
    int m_height = 0;
    bool m_hasAlpha = false;
    std::vector<std::uint32_t> m_pixels;
};

inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

inline constexpr unsigned DIB_RGB_COLORS = 0;

struct RGBQUAD {
    std::uint8_t rgbBlue = 0;
    std::uint8_t rgbGreen = 0;
    std::uint8_t rgbRed = 0;
    std::uint8_t rgbReserved = 0;
};

// A logical palette (the metafile and image code hand them around); on the
// true-colour devices here a palette maps nothing.
struct LOGPALETTE {
    std::uint16_t palVersion = 0x300;
    std::vector<RGBQUAD> palPalEntry;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0; // positive: bottom-up rows; negative: top-down
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = BI_RGB;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// A parsed BITMAPINFO: header, colour table and masks.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    std::vector<RGBQUAD> bmiColors;
    std::uint32_t masks[3] = {0, 0, 0}; // red, green, blue for BI_BITFIELDS
};

// Bytes of one padded row.
std::int64_t DibRowBytes(int bitCount, int width);

// Reads a BITMAPINFO block (as it follows the file header of a BMP file).
// Refuses (false, with a reason) unknown header sizes, bit counts other than
// 1, 4, 8, 16, 24 and 32, compressions other than BI_RGB and BI_BITFIELDS,
// a colour table that does not fit the block, and sizes above the limits.
bool ParseBitmapInfo(const std::uint8_t* data, size_t size, BITMAPINFO& out, std::string* error = nullptr);

// Serialises a BITMAPINFO (header of 40 bytes, then colours or masks).
std::vector<std::uint8_t> SerializeBitmapInfo(const BITMAPINFO& info);

// Decodes DIB pixels into a bitmap; the bits must hold every row.
// 32-bit pixels keep their alpha byte (a 32-bit BI_RGB DIB is taken as
// premultiplied, as the alpha blit expects); other depths are opaque.
std::shared_ptr<Bitmap> DecodeDib(
    const BITMAPINFO& info, const void* bits, size_t bitsSize, std::string* error = nullptr);

// Encodes a bitmap as a bottom-up DIB of 24 or 32 bits (the pixels of a
// GetDIBits call); info receives the header.
std::vector<std::uint8_t> EncodeDib(const Bitmap& bitmap, int bitCount, BITMAPINFO& info);

} // namespace pgdi
