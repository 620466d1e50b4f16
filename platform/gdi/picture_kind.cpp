#include "platform/gdi/picture_kind.h"

#include <algorithm>
#include <initializer_list>

namespace pgdi {

namespace {

std::uint32_t Little16(const std::uint8_t* b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t Little32(const std::uint8_t* b, std::size_t at)
{
    return Little16(b, at) | Little16(b, at + 2) << 16;
}

// Whether the file header and the start of the info header after a BMP's
// two type bytes are those of a bitmap: a member that merely begins with
// "BM" (a text, an SVG) states sizes no bitmap has.
bool SaneBmpHeader(const std::uint8_t* b)
{
    constexpr std::uint32_t kFileHeader = 14;
    const std::uint32_t fileSize = Little32(b, 2);
    const std::uint32_t dataOffset = Little32(b, 10);
    const std::uint32_t infoHeader = Little32(b, 14);
    const bool core = infoHeader == 12;
    if (!core && infoHeader != 16 && (infoHeader < 40 || infoHeader > 124)) {
        return false;
    }
    // A file size of 0 states none (writers leave it so, and readers pass
    // over it); one that is stated must hold the pixel data's offset.
    if (dataOffset < kFileHeader + infoHeader || (fileSize != 0 && fileSize < dataOffset)) {
        return false;
    }
    const std::uint32_t planes = core ? Little16(b, 22) : Little16(b, 26);
    const std::uint32_t bits = core ? Little16(b, 24) : Little16(b, 28);
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 24 || (!core && (bits == 16 || bits == 32));
    return planes == 1 && knownBits;
}

} // namespace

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
            return SaneBmpHeader(b) ? PictureKind::Bmp : PictureKind::None;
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
