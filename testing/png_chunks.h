// PNG files with many ancillary chunks, for the tests of whatever decodes
// pictures: a small grey picture after `chunks` chunks of one kind, each
// the same. A compressed text chunk (zTXt) holds a keyword and a zlib stream
// that inflates to `inflated` bytes (8 MB pack into about 8 KB); a chunk of
// another kind holds `inflated` bytes as they are.
//
// Plain C++ and zlib, no Qt: the bytes come as a std::string.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace pngtest {

inline std::string BigEndian(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

inline std::string Chunk(const char* kind, const std::string& data)
{
    std::string body = std::string(kind, 4) + data;
    const auto sum
        = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return BigEndian(std::uint32_t(data.size())) + body + BigEndian(sum);
}

inline std::string Deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<Bytef> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// An 8-bit grey picture of one value with the chunks before its pixels.
inline std::string PngWithChunks(
    int width, int height, int chunks, size_t inflated, const char* kind = "zTXt", std::uint8_t grey = 0x80)
{
    std::string header = BigEndian(std::uint32_t(width)) + BigEndian(std::uint32_t(height));
    header += std::string {8, 0, 0, 0, 0};
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(size_t(width), char(grey));
    }
    const std::string payload = std::strcmp(kind, "zTXt") == 0
        ? std::string("Comment") + '\0' + '\0' + Deflated(std::string(inflated, 'a'))
        : std::string(inflated, 'a');
    const std::string one = Chunk(kind, payload);
    std::string png = "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header);
    png.reserve(png.size() + one.size() * size_t(chunks) + rows.size() + 64);
    for (int i = 0; i < chunks; ++i) {
        png += one;
    }
    return png + Chunk("IDAT", Deflated(rows)) + Chunk("IEND", "");
}

} // namespace pngtest
