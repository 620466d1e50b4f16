// PNG files with many ancillary chunks, for the tests of whatever decodes
// pictures: a small grey picture after `chunks` chunks of one kind, each
// the same. A compressed text chunk (zTXt) holds a keyword and a zlib stream
// that inflates to `inflated` bytes (8 MB pack into about 8 KB); a chunk of
// another kind holds `inflated` bytes as they are.
//
// Plain C++ and zlib, no Qt: the bytes come as a std::string.
#pragma once

#include <zlib.h>

#include <algorithm>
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

// An 8-bit grey picture whose image data goes on past its rows: the rows'
// zlib stream is followed by `tailMiB` MiB of zeros (each MiB a piece of
// about a kilobyte, the same every time, in IDAT chunks of up to 1 MiB),
// then by `emptyChunks` IDAT chunks of no bytes, then by the end of the
// stream and IEND; unless `ends`, where the file ends after the empty
// chunks.
inline std::string PngWithTail(
    int width, int height, int tailMiB, int emptyChunks, bool ends = false, std::uint8_t grey = 0x80)
{
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0';
        rows.append(size_t(width), char(grey));
    }
    z_stream z {};
    deflateInit(&z, 9);
    const auto deflated = [&z](const std::string& in, int flush) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        std::vector<Bytef> buffer(1 << 16);
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    const std::string head = deflated(rows, Z_FULL_FLUSH);
    const std::string zeros(size_t(1) << 20, '\0');
    // After a full flush the same input deflates to the same bytes.
    const std::string piece = deflated(zeros, Z_FULL_FLUSH);
    std::string end = deflated("", Z_FINISH);
    deflateEnd(&z);
    // The stream's sum covers every piece.
    uLong sum = adler32(1, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uInt>(rows.size()));
    const uLong pieceSum = adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    for (int i = 0; i < tailMiB; ++i) {
        sum = adler32_combine(sum, pieceSum, static_cast<z_off_t>(zeros.size()));
    }
    end.replace(end.size() - 4, 4, BigEndian(std::uint32_t(sum)));

    std::string header = BigEndian(std::uint32_t(width)) + BigEndian(std::uint32_t(height));
    header += std::string {8, 0, 0, 0, 0};
    std::string png = "\x89PNG\r\n\x1a\n" + Chunk("IHDR", header) + Chunk("IDAT", head);
    const int perChunk = std::max(1, int((size_t(1) << 20) / piece.size()));
    for (int left = tailMiB; left > 0; left -= perChunk) {
        std::string data;
        for (int i = 0; i < std::min(left, perChunk); ++i) {
            data += piece;
        }
        png += Chunk("IDAT", data);
    }
    const std::string empty = Chunk("IDAT", "");
    png.reserve(png.size() + empty.size() * size_t(emptyChunks) + 64);
    for (int i = 0; i < emptyChunks; ++i) {
        png += empty;
    }
    return ends ? png : png + Chunk("IDAT", end) + Chunk("IEND", "");
}

// 64 x 64 grey pictures (0x80) whose image data goes on past their rows:
// 4 GiB of zeros, 100,000 empty chunks and then the end of the file, the
// end of the file right after the rows.
struct TailCase {
    const char* what;
    std::string png;
};
inline std::vector<TailCase> PngsWithTails()
{
    std::vector<TailCase> cases;
    cases.push_back({"GiBs of zeros after the rows", PngWithTail(64, 64, 4096, 0)});
    cases.push_back({"empty chunks, then the end of the file", PngWithTail(64, 64, 0, 100'000, true)});
    cases.push_back({"the end of the file after the rows", PngWithTail(64, 64, 0, 0, true)});
    return cases;
}

} // namespace pngtest
