// The kinds of picture a package may hold, told by their first bytes: what
// an image field, a button's picture and a layout's raster read, and nothing
// else. Plain C++, no Qt, so that the package tool's check tells the same.
#pragma once

#include <cstdint>
#include <span>

namespace pgdi {

// Told by the first ten bytes (zeros in place of those a shorter picture
// lacks), in this order: JPEG (FF D8 FF), TIFF ("MM" 00 2A or "II" 2A 00),
// PNG (its signature), BMP ("BM", "BA", "IC", "PI", "CI" or "CP"), GIF
// ("GIF8"), DCX (B1 68 DE 3A, or a PCX header: 0A, any, 01). None for any
// other bytes: an SVG (compressed or not), an icon, a WebP.
enum class PictureKind { None, Jpeg, Tiff, Png, Bmp, Gif, Dcx };
PictureKind PictureKindOf(std::span<const std::uint8_t> bytes);

// The bytes PictureKindOf looks at.
inline constexpr std::size_t kPictureKindBytes = 10;

} // namespace pgdi
