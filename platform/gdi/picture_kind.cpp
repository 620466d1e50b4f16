#include "platform/gdi/picture_kind.h"

#include <algorithm>
#include <initializer_list>

namespace pgdi {

PictureKind PictureKindOf(std::span<const std::uint8_t> bytes)
{
    std::uint8_t b[kPictureKindBytes] = {};
    std::copy_n(bytes.begin(), std::min(bytes.size(), kPictureKindBytes), b);
    const auto starts
        = [&b](std::initializer_list<std::uint8_t> start) { return std::equal(start.begin(), start.end(), b); };
    if (starts({0xFF, 0xD8, 0xFF})) {
        return PictureKind::Jpeg;
    }
    if (starts({'M', 'M', 0x00, 0x2A}) || starts({'I', 'I', 0x2A, 0x00})) {
        return PictureKind::Tiff;
    }
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        return PictureKind::Png;
    }
    for (const char* bmp : {"BM", "BA", "IC", "PI", "CI", "CP"}) {
        if (b[0] == std::uint8_t(bmp[0]) && b[1] == std::uint8_t(bmp[1])) {
            return PictureKind::Bmp;
        }
    }
    if (starts({'G', 'I', 'F', '8'})) {
        return PictureKind::Gif;
    }
    if (starts({0xB1, 0x68, 0xDE, 0x3A}) || (b[0] == 0x0A && b[2] == 0x01)) {
        return PictureKind::Dcx;
    }
    return PictureKind::None;
}

} // namespace pgdi
