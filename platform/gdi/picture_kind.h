// The kinds of picture a package may hold, told by their first bytes: what
// an image field, a button's picture and a layout's raster read, and nothing
// else. Plain C++, no Qt, so that the package tool's check tells the same.
#pragma once

#include <cstdint>
#include <span>

namespace pgdi {

// Told by the first kPictureKindBytes bytes (zeros in place of those a
// shorter picture lacks), in this order: JPEG (FF D8 FF), TIFF ("MM" 00 2A
// or "II" 2A 00), PNG (its signature), BMP ("BM", "BA", "IC", "PI", "CI" or
// "CP", then a sane header: a file size of 0 (none stated) or one that
// holds the pixel data's offset, an offset past both headers, an info header of 12, 16 or 40 to 124 bytes,
// one plane and 1, 4, 8, 16, 24 or 32 bits a pixel, no 16 or 32 in a 12-byte
// header), GIF ("GIF8"), DCX (B1 68 DE 3A, or a PCX header: 0A, any, 01).
// None for any other bytes: an SVG (compressed or not, also behind "BM"), an
// icon, a WebP.
enum class PictureKind { None, Jpeg, Tiff, Png, Bmp, Gif, Dcx };
PictureKind PictureKindOf(std::span<const std::uint8_t> bytes);

// The bytes PictureKindOf looks at: a BMP's file header and the start of
// its info header up to its bits a pixel.
inline constexpr std::size_t kPictureKindBytes = 30;

} // namespace pgdi
