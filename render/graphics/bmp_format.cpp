/*
 * Reads and writes BMP images. ParseHeader checks the two-byte type, reads an OS/2 or Windows info
 * header with its optional bit-field masks and palette, copies the results into the shared options
 * and records progress in m_status. DoReadInfo stops after ParseHeader, while DoRead goes on to
 * ReadPixels, which picks the raster kind, seeks to the pixel data and decodes RLE or uncompressed
 * rows in either row order. WriteRaster writes a 40-byte info header with a positive height and
 * bottom-up rows; for RLE8 it patches the file and image sizes once the encoded length is known,
 * so it needs a seekable stream.
 */
#include "render/graphics/bmp_format.h"

#include "render/graphics/format_io.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include "platform/io/byte_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace KelvGraphics {

namespace {

// The file header: 2-byte type, 4-byte file size, two reserved 16-bit words and the 4-byte data
// offset.
constexpr int64_t kFileHeaderSize = 14;
// An OS/2 header: the size word, then 16-bit width, height, planes and bit count, 4+2+2+2+2 bytes.
constexpr uint32_t kOs2HeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
// From this size on (V2 and later) the header holds the red, green and blue
// masks at offsets 40, 44 and 48.
constexpr uint32_t kHeaderWithMasks = 52;

// The compression codes as stored in the info header; larger values are refused when parsing.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Compares the little-endian type word with each accepted two-letter signature, first letter in
// the low byte, so "BM" matches 'B' | 'M' << 8.
bool IsBmpType(uint16_t type)
{
    static constexpr std::array<const char*, 6> kTypes = {"BM", "BA", "IC", "PI", "CI", "CP"};
    for (const char* t : kTypes) {
        if (type == static_cast<uint16_t>(t[0] | (t[1] << 8))) {
            return true;
        }
    }
    return false;
}

// Bytes of a file row of `width` pixels: padded to a multiple of 4.
int64_t FileRowSize(int64_t width, int32_t bitCount)
{
    // Example: 3 pixels at 24 bits give (72+31)/32*4 = 12 bytes, so 9 bytes of data plus 3 of
    // padding; 10 pixels at 1 bit give 4 bytes.
    return (width * bitCount + 31) / 32 * 4;
}

// Dots per inch from pixels per metre, and back.
double DotsPerInch(uint32_t pixelsPerMetre)
{
    // Example: 2835 pixels per metre gives 72.009 + 0.5, truncated to 72.
    return std::trunc(pixelsPerMetre * 25.4 / 1000.0 + 0.5);
}

uint32_t PixelsPerMetre(double dotsPerInch)
{
    // Example: 72 dpi gives 2834.6 + 0.5, truncated to 2835. Values that are not positive or do
    // not fit in 32 bits give 0.
    const double value = std::trunc(dotsPerInch * 1000.0 / 25.4 + 0.5);
    return value > 0 && value < 4294967295.0 ? static_cast<uint32_t>(value) : 0;
}

// One channel of a bit-field value: the masked bits scaled to 0 .. 255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0; // the mask shifted down

    // A zero mask leaves shift and max at 0, so the channel always yields 0. Mask 0x7C00 gives
    // shift 10 and max 31.
    explicit Channel(uint32_t m)
        : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    uint8_t operator()(uint32_t value) const
    {
        // Widened to 64 bits because a 32-bit mask times 255 would overflow. Example with mask
        // 0x7C00: value 0x4000 gives 16*255/31 = 131, and 0x7C00 gives 255.
        return max == 0 ? 0 : static_cast<uint8_t>(uint64_t((value & mask) >> shift) * 255 / max);
    }
};

// The pixel bytes every palette index gives in the raster, and which
// indices have an entry (an index without one leaves its pixel alone).
struct IndexTable {
    std::array<std::array<uint8_t, 3>, 256> bytes {};
    std::array<bool, 256> valid {};
    int pixelBytes = 1;

    // Gray rasters take one byte per pixel and all others three. Each of the first 256 palette
    // entries is converted to the raster's pixel value, and its low three bytes are kept.
    IndexTable(const Raster& raster, const std::vector<PaletteEntry>& palette)
    {
        pixelBytes = raster.IsKind("gray") ? 1 : 3;
        const size_t count = std::min<size_t>(palette.size(), 256);
        for (size_t i = 0; i < count; ++i) {
            const PaletteEntry& e = palette[i];
            const uint32_t value = raster.ColorToPixel(OxaColorValue::RGB(e.red, e.green, e.blue));
            bytes[i]
                = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16)};
            valid[i] = true;
        }
    }
    // Indices beyond the palette keep whatever the row already held.
    void Store(uint8_t* row, int64_t x, uint8_t index) const
    {
        if (valid[index]) {
            std::memcpy(row + x * pixelBytes, bytes[index].data(), static_cast<size_t>(pixelBytes));
        }
    }
};

} // namespace

struct FormatBMP::Header {
    int64_t start = 0; // the stream position of the file's first byte
    int64_t headersEnd = 0; // bytes from the start to the end of the palette
    // Counted from the file's first byte, as stored. ReadPixels checks it against headersEnd and
    // the stream length before seeking.
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0; // rows, positive
    // Set when the stored height was negative, meaning the first file row is the top one.
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = kRgb;
    std::array<uint32_t, 3> masks {};
    std::vector<PaletteEntry> palette;
    // Stays true unless some entry has unequal channels, so an empty palette also counts as gray;
    // an 8-bit image is read into a gray raster only while this holds.
    bool grayPalette = true;
    // Set for a 1-bit image whose palette holds anything other than pure black or white; that
    // image is read as an indexed raster carrying the file's palette.
    bool colorMono = false;
    // Kept unless the header gives non-zero pixels-per-metre values on both axes.
    double xResolution = 72.0;
    double yResolution = 72.0;
};

FormatBMP::FormatBMP()
    : Format(std::make_unique<OptionsBMP>())
{
}

// Parses everything up to the pixel data and leaves the stream just after the palette. m_status
// starts as not-BMP and becomes valid only on success; each error returns the result of Fail.
bool FormatBMP::ParseHeader(OxaInStream& stream, Header& header)
{
    m_status = kHeaderNotBMP;
    header = Header();
    // The data offset counts from the file's first byte, so this position is kept for streams that
    // do not start at the file.
    header.start = stream.IsSeekable() ? stream.Tell() : 0;

    // The 14-byte file header plus the info header's size word. A short read gives the ByteReader
    // fewer bytes, so Ok() turns false.
    uint8_t fixed[kFileHeaderSize + 4] = {};
    const int64_t got = formatio::ReadFully(stream, fixed, sizeof fixed);
    pio::ByteReader file(fixed, static_cast<size_t>(got));
    const uint16_t type = file.U16LE();
    if (!file.Ok() || !IsBmpType(type)) {
        return Fail(FormatError::NotThisFormat);
    }
    file.U32LE(); // file size: not trusted
    file.U32LE(); // reserved words
    header.dataOffset = file.U32LE();
    header.headerSize = file.U32LE();
    if (!file.Ok()) {
        return Fail(FormatError::Truncated);
    }

    uint32_t pixelsPerMetreX = 0;
    uint32_t pixelsPerMetreY = 0;
    int64_t entrySize = 4;
    int64_t maskBytesAfterHeader = 0;
    int64_t height = 0;
    if (header.headerSize == kOs2HeaderSize) {
        uint8_t bytes[8];
        if (!formatio::ReadExactly(stream, bytes, sizeof bytes)) {
            return Fail(FormatError::Truncated);
        }
        pio::ByteReader info(bytes, sizeof bytes);
        header.width = info.U16LE();
        height = info.U16LE();
        info.U16LE(); // planes
        header.bitCount = info.U16LE();
        // OS/2 palette entries have three bytes with no fourth.
        entrySize = 3;
    } else if (header.headerSize >= kInfoHeaderSize) {
        // The fields after the size, with the masks of V2 and later headers.
        const uint32_t wanted = header.headerSize >= kHeaderWithMasks ? kHeaderWithMasks - 4 : kInfoHeaderSize - 4;
        uint8_t bytes[kHeaderWithMasks - 4];
        if (!formatio::ReadExactly(stream, bytes, wanted)) {
            return Fail(FormatError::Truncated);
        }
        pio::ByteReader info(bytes, wanted);
        header.width = info.I32LE();
        height = info.I32LE();
        info.U16LE(); // planes
        header.bitCount = info.U16LE();
        header.compression = info.U32LE();
        info.U32LE(); // image size: not trusted
        pixelsPerMetreX = info.U32LE();
        pixelsPerMetreY = info.U32LE();
        info.U32LE(); // colours used: the palette runs up to the data offset
        info.U32LE(); // important colours
        if (header.headerSize >= kHeaderWithMasks) {
            for (uint32_t& mask : header.masks) {
                mask = info.U32LE();
            }
        }
        // Skips the rest of a larger header: for headerSize 64 that is 64-48-4 = 12 bytes, and for
        // 40 it is none.
        if (!formatio::SkipForward(stream, header.headerSize - wanted - 4)) {
            return Fail(FormatError::Truncated);
        }
        // A 40-byte header with bit fields keeps its three masks right after it, ahead of the
        // palette.
        if (header.compression == kBitFields && header.headerSize < kHeaderWithMasks) {
            maskBytesAfterHeader = 12;
        }
    } else {
        // Neither OS/2 nor Windows style.
        return Fail(FormatError::Unsupported);
    }

    if (pixelsPerMetreX != 0 && pixelsPerMetreY != 0) {
        header.xResolution = DotsPerInch(pixelsPerMetreX);
        header.yResolution = DotsPerInch(pixelsPerMetreY);
    }
    // INT32_MIN is refused because its negation does not fit in int32_t.
    if (header.width <= 0 || height == 0 || height == INT32_MIN) {
        return Fail(FormatError::Corrupt);
    }
    header.topDown = height < 0;
    header.height = static_cast<int32_t>(height < 0 ? -height : height);

    // The end of the file header and info header; the masks and palette follow from here.
    const int64_t headersEnd = kFileHeaderSize + header.headerSize;
    if (maskBytesAfterHeader > 0) {
        // The separate masks must lie before the pixel data.
        if (int64_t(header.dataOffset) < headersEnd + maskBytesAfterHeader) {
            m_status = kHeaderMasksMissing;
            return Fail(FormatError::Corrupt);
        }
        uint8_t bytes[12];
        if (!formatio::ReadExactly(stream, bytes, sizeof bytes)) {
            return Fail(FormatError::Truncated);
        }
        for (int i = 0; i < 3; ++i) {
            header.masks[i] = pio::LoadU32LE(bytes + 4 * i);
        }
    }

    // Bit fields are allowed only at 16 and 32 bits; those depths otherwise use the fixed layouts
    // in ReadPixels.
    switch (header.bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (header.compression == kBitFields) {
            return Fail(FormatError::Unsupported);
        }
        break;
    case 16:
    case 32:
        break;
    default:
        return Fail(FormatError::Unsupported);
    }
    // RLE8 is accepted only with 8 bits and RLE4 only with 4.
    if (header.compression > kBitFields || (header.compression == kRle8 && header.bitCount != 8)
        || (header.compression == kRle4 && header.bitCount != 4)) {
        return Fail(FormatError::Unsupported);
    }

    // The palette fills the space up to the pixel data; no more entries than
    // the indices of the depth can reach are read.
    const int64_t paletteStart = headersEnd + maskBytesAfterHeader;
    // Example: data offset 1078 with palette start 54 and 4-byte entries gives 256 entries; a
    // 4-bit image keeps 16 of them, and depths above 8 keep none.
    int64_t count = header.dataOffset > paletteStart ? (header.dataOffset - paletteStart) / entrySize : 0;
    count = header.bitCount <= 8 ? std::min<int64_t>(count, int64_t(1) << header.bitCount) : 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(count * entrySize));
    if (!formatio::ReadExactly(stream, bytes.data(), static_cast<int64_t>(bytes.size()))) {
        return Fail(FormatError::Truncated);
    }
    header.palette.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * entrySize;
        PaletteEntry& e = header.palette[static_cast<size_t>(i)];
        // Entries are stored blue, green, red; the fourth byte of a 4-byte entry fills the last
        // field, while OS/2 entries get 255 there.
        e = {p[2], p[1], p[0], entrySize == 4 ? p[3] : uint8_t(255)};
        if (e.red != e.green || e.green != e.blue) {
            header.grayPalette = false;
        }
    }
    // Counts only the entries actually read; ReadPixels requires the data offset to be at least
    // this.
    header.headersEnd = paletteStart + count * entrySize;

    // The shared options receive the parsed values, so DoReadInfo callers see them without any
    // pixels being read.
    OptionsBMP& options = GetBMPOptions();
    options.width = header.width;
    options.height = header.height;
    options.xResolution = header.xResolution;
    options.yResolution = header.yResolution;
    options.compression = static_cast<int32_t>(header.compression);
    options.bitCount = header.bitCount;

    if (header.bitCount == 1) {
        for (const PaletteEntry& e : header.palette) {
            const bool black = e.red == 0 && e.green == 0 && e.blue == 0;
            const bool white = e.red == 255 && e.green == 255 && e.blue == 255;
            if (!black && !white) {
                header.colorMono = true;
            }
        }
    }
    m_status = kHeaderValid;
    return true;
}

bool FormatBMP::DoReadInfo(OxaInStream& stream, int32_t page)
{
    // A BMP holds a single image, so only page 0 is accepted.
    if (page > 0) {
        m_status = kHeaderNotBMP;
        return Fail(FormatError::NotThisFormat);
    }
    Header header;
    return ParseHeader(stream, header);
}

std::unique_ptr<Raster> FormatBMP::DoRead(OxaInStream& stream, int32_t page)
{
    // ReadPixels has to seek to the data offset, so a stream that cannot seek is refused before
    // anything is read.
    if (!stream.IsSeekable()) {
        Fail(FormatError::Unsupported);
        return nullptr;
    }
    if (page > 0) {
        m_status = kHeaderNotBMP;
        Fail(FormatError::NotThisFormat);
        return nullptr;
    }
    Header header;
    if (!ParseHeader(stream, header)) {
        return nullptr;
    }
    return ReadPixels(stream, header);
}

std::unique_ptr<Raster> FormatBMP::ReadPixels(OxaInStream& stream, const Header& header)
{
    const int32_t width = header.width;
    const int32_t height = header.height;
    std::unique_ptr<Raster> raster;
    if (header.bitCount == 1) {
        raster = header.colorMono ? std::unique_ptr<Raster>(std::make_unique<RasterIndexed8>())
                                  : std::make_unique<RasterMono>();
    } else if (header.bitCount == 8 && header.grayPalette) {
        raster = std::make_unique<RasterGray>();
    } else {
        raster = std::make_unique<RasterRGB>();
    }
    // Checks the header's dimensions before any pixel memory is allocated.
    if (!DecodedRasterFits(width, height, raster->GetBitsPerPixel())) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    // The pixel data must start after the headers and the palette and lie
    // inside the stream.
    const int64_t remaining = formatio::RemainingBytes(stream);
    const int64_t dataOffset = header.dataOffset;
    // remaining is counted from here, just after the palette; the data must start in the stream
    // and no earlier than headersEnd.
    const int64_t position = stream.Tell();
    if (dataOffset < header.headersEnd) {
        Fail(FormatError::Corrupt);
        return nullptr;
    }
    if (remaining < 0 || header.start + dataOffset > position + remaining
        || stream.Seek(header.start + dataOffset, kOxaSeekSet) != header.start + dataOffset) {
        Fail(FormatError::Truncated);
        return nullptr;
    }
    // Only the 1-bit colour case is given the file's palette.
    if (header.colorMono) {
        SetPalette(*raster, header.palette);
    }
    // Used by the 4-bit, 8-bit and RLE paths.
    const IndexTable table(*raster, header.palette);
    bool complete = true;

    if (header.compression == kRle8 || header.compression == kRle4) {
        // Codes can skip rows and end the image early, so the rows are
        // allocated as the codes reach them, and the raster is made from
        // what they reached: a small file never allocates its header's size
        // before its data paints it.
        formatio::RowStore store(RasterStride(width, raster->GetBitsPerPixel(), 1), height);
        formatio::InputBuffer in(stream);
        const bool nibbles = header.compression == kRle4;
        int64_t fileRow = 0;
        // fileRow counts rows in file order; MoveInto is told whether these rows run bottom-up.
        int64_t x = 0;
        complete = false;
        bool allocated = true;
        while (fileRow < height && allocated) {
            // Each code is a count byte and a value byte; a negative value means the input ended.
            const int count = in.Next();
            const int value = in.Next();
            if (value < 0) {
                break;
            }
            // Pixels past the width are read and dropped.
            auto put = [&](int index) {
                if (x < width) {
                    uint8_t* row = store.Row(fileRow);
                    if (!row) {
                        allocated = false;
                    } else {
                        table.Store(row, x, static_cast<uint8_t>(index));
                    }
                }
                ++x;
            };
            // Example for RLE4: count 5 with value 0x3A paints indices 3, 10, 3, 10, 3.
            if (count > 0) {
                // An encoded run: one index, or two nibbles taking turns.
                for (int i = 0; i < count && x < width; ++i) {
                    put(nibbles ? ((i & 1) ? value & 15 : value >> 4) : value);
                }
                continue;
            }
            // Escape codes: 0 ends the line, 1 ends the bitmap, and 2 is a delta followed by two
            // bytes that move x and the row.
            if (value == 0) {
                ++fileRow;
                x = 0;
            } else if (value == 1) {
                complete = true;
                break;
            } else if (value == 2) {
                const int dx = in.Next();
                const int dy = in.Next();
                if (dy < 0) {
                    break;
                }
                x += dx;
                fileRow += dy;
            } else {
                // An absolute run of `value` indices, padded to whole 16-bit
                // words.
                const int bytes = nibbles ? (value + 1) / 2 : value;
                bool ended = false;
                for (int i = 0; i < bytes && !ended; ++i) {
                    const int b = in.Next();
                    if (b < 0) {
                        ended = true;
                    } else if (!nibbles) {
                        put(b);
                    } else {
                        put(b >> 4);
                        // For 5 indices the third byte gives only its high nibble, since 2*2+1 is
                        // not below 5.
                        if (2 * i + 1 < value) {
                            put(b & 15);
                        }
                    }
                }
                if (ended || ((bytes & 1) && in.Next() < 0)) {
                    break;
                }
            }
        }
        // Reaching the last row counts as a complete image even without an end-of-bitmap code.
        if (fileRow >= height) {
            complete = true;
        }
        // A bitmap that ends early keeps the rows its codes reached.
        const int64_t rows = complete && allocated ? height : std::max<int64_t>(store.RowsReached(), 1);
        complete = complete && allocated;
        if (!store.MoveInto(*raster, width, rows, !header.topDown)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
    } else {
        // Only the rows the stream holds are allocated: a short file keeps
        // what it has, never its header's promise.
        const int64_t rowSize = FileRowSize(width, header.bitCount);
        const int64_t available = formatio::RemainingBytes(stream);
        // Example: rowSize 12 with 30 bytes left and height 10 gives 2 rows; with nothing left the
        // raster still gets 1 row.
        const int64_t rows = std::clamp<int64_t>(available < 0 ? 0 : available / rowSize, 1, height);
        if (!raster->Create(width, static_cast<int32_t>(rows), 1)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
        // For bottom-up files, file row 0 goes to the last raster row, so a short file keeps the
        // bottom of the image.
        auto rowOf = [&](int64_t fileRow) {
            return raster->GetRow(static_cast<int32_t>(header.topDown ? fileRow : rows - 1 - fileRow));
        };
        std::vector<uint8_t> line(static_cast<size_t>(rowSize));
        // Without bit fields, 16-bit pixels use 5-5-5 masks; the channels are not used for 32 bits
        // without bit fields.
        const Channel red(header.compression == kBitFields ? header.masks[0] : 0x7C00);
        const Channel green(header.compression == kBitFields ? header.masks[1] : 0x03E0);
        const Channel blue(header.compression == kBitFields ? header.masks[2] : 0x001F);
        // The bits are inverted when palette entry 0 has red below 127; with no palette they are
        // copied unchanged.
        const bool invertMono
            = header.bitCount == 1 && !header.colorMono && !header.palette.empty() && header.palette[0].red < 127;
        complete = rows == height;
        for (int64_t fileRow = 0; fileRow < rows; ++fileRow) {
            if (!formatio::ReadExactly(stream, line.data(), rowSize)) {
                complete = false;
                break;
            }
            uint8_t* row = rowOf(fileRow);
            const uint8_t* in = line.data();
            switch (header.bitCount) {
            case 1:
                if (header.colorMono) {
                    for (int64_t x = 0; x < width; ++x) {
                        // One index byte per pixel, most significant bit first: x = 10 reads bit 5
                        // of byte 1.
                        row[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
                    }
                } else {
                    const int64_t bytes = (width + 7) / 8;
                    for (int64_t i = 0; i < bytes; ++i) {
                        row[i] = invertMono ? static_cast<uint8_t>(~in[i]) : in[i];
                    }
                    if (width % 8 != 0) {
                        // Clears the bits past the width in the last byte: width 10 keeps the top
                        // 2 bits with mask 0xC0.
                        row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
                    }
                }
                break;
            case 4:
                for (int64_t x = 0; x < width; ++x) {
                    const uint8_t b = in[x >> 1];
                    // The high nibble holds the even pixel.
                    table.Store(row, x, (x & 1) ? b & 15 : b >> 4);
                }
                break;
            case 8:
                for (int64_t x = 0; x < width; ++x) {
                    table.Store(row, x, in[x]);
                }
                break;
            case 16:
                for (int64_t x = 0; x < width; ++x, in += 2) {
                    const uint32_t v = pio::LoadU16LE(in);
                    row[3 * x] = red(v);
                    row[3 * x + 1] = green(v);
                    row[3 * x + 2] = blue(v);
                }
                break;
            case 24:
                for (int64_t x = 0; x < width; ++x, in += 3) {
                    // File pixels are blue, green, red, while the raster stores red, green, blue.
                    row[3 * x] = in[2];
                    row[3 * x + 1] = in[1];
                    row[3 * x + 2] = in[0];
                }
                break;
            case 32:
                if (header.compression == kBitFields) {
                    for (int64_t x = 0; x < width; ++x, in += 4) {
                        const uint32_t v = pio::LoadU32LE(in);
                        row[3 * x] = red(v);
                        row[3 * x + 1] = green(v);
                        row[3 * x + 2] = blue(v);
                    }
                } else {
                    // The fourth byte of each pixel is ignored.
                    for (int64_t x = 0; x < width; ++x, in += 4) {
                        row[3 * x] = in[2];
                        row[3 * x + 1] = in[1];
                        row[3 * x + 2] = in[0];
                    }
                }
                break;
            default:
                break;
            }
        }
    }
    raster->SetResolution(header.xResolution, header.yResolution);
    if (!complete) {
        // The image is answered as far as the data reached, with the damage
        // noted.
        Fail(FormatError::Truncated);
    }
    return raster;
}

// --- Writing ----------------------------------------------------------------

namespace {

// RLE8 of one row (without its end-of-line code): runs of four or more equal
// bytes are encoded runs; shorter ones gather into absolute runs.
void EncodeRle8Row(const uint8_t* row, int32_t width, std::vector<uint8_t>& out)
{
    size_t absoluteStart = 0; // where the escape 0, n of the open run stands
    int absoluteLength = 0; // 0: no absolute run open
    // RLE8 counts 1 and 2 after a zero are escapes, so absolute runs of one or two bytes are
    // rewritten as encoded runs of length one. Longer runs get their count patched in, plus a
    // padding byte when odd, so they fill whole 16-bit words.
    auto close = [&] {
        if (absoluteLength == 1) {
            // 0, 1, b becomes the encoded pair 1, b.
            const uint8_t b = out[absoluteStart + 2];
            out.resize(absoluteStart);
            out.insert(out.end(), {1, b});
        } else if (absoluteLength == 2) {
            const uint8_t b1 = out[absoluteStart + 2];
            const uint8_t b2 = out[absoluteStart + 3];
            out.resize(absoluteStart);
            out.insert(out.end(), {1, b1, 1, b2});
        } else if (absoluteLength > 2) {
            out[absoluteStart + 1] = static_cast<uint8_t>(absoluteLength);
            if (absoluteLength & 1) {
                out.push_back(0);
            }
        }
        absoluteLength = 0;
    };
    int32_t i = 0;
    while (i < width) {
        const uint8_t value = row[i];
        int n = 1;
        // One run holds at most 255 bytes, because its count must fit in one byte.
        while (n < 255 && i + n < width && row[i + n] == value) {
            ++n;
        }
        // Example: 5,5,5,5,5,7,8 gives the encoded run 5,5; the 7 and 8 then open an absolute run
        // of two, which close turns into 1,7,1,8.
        if (n >= 4) {
            close();
            out.insert(out.end(), {static_cast<uint8_t>(n), value});
        } else if (absoluteLength == 0 && n >= 2) {
            out.insert(out.end(), {static_cast<uint8_t>(n), value});
        } else if (absoluteLength > 0 && absoluteLength + n < 256) {
            out.insert(out.end(), static_cast<size_t>(n), value);
            absoluteLength += n;
        } else {
            close();
            absoluteStart = out.size();
            out.insert(out.end(), {0, static_cast<uint8_t>(n)});
            out.insert(out.end(), static_cast<size_t>(n), value);
            absoluteLength = n;
        }
        i += n;
    }
    close();
}

} // namespace

bool FormatBMP::DoWrite(OxaOutStream& stream, const Raster& raster, int32_t /*page*/)
{
    m_status = kHeaderValid;
    return WriteRaster(stream, raster);
}

bool FormatBMP::WriteRaster(OxaOutStream& stream, const Raster& raster)
{
    const OptionsBMP& options = GetBMPOptions();
    // RLE output patches its sizes afterwards, so a non-seekable stream is refused before any byte
    // is written.
    const bool wantRle = options.compression == kRle8;
    if (wantRle && !stream.IsSeekable()) {
        return Fail(FormatError::Unsupported);
    }
    const int32_t width = raster.GetWidth();
    const int32_t height = raster.GetHeight();
    if (width <= 0 || height <= 0) {
        return Fail(FormatError::Unsupported);
    }

    const RasterKind kind = KindOf(raster);
    std::vector<PaletteEntry> palette;
    int32_t bitCount = 24;
    switch (kind) {
    case RasterKind::Mono:
        bitCount = 1;
        // Index 0 is white and index 1 black.
        palette = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        break;
    case RasterKind::Indexed8: {
        bitCount = 8;
        if (AsIndexed8(raster)->Palette().empty()) {
            // Without colours the indices mean nothing.
            return Fail(FormatError::Unsupported);
        }
        palette = formatio::PaletteCoveringIndices(*AsIndexed8(raster));
        break;
    }
    case RasterKind::Gray:
        bitCount = 8;
        palette.resize(256);
        for (int i = 0; i < 256; ++i) {
            palette[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
        }
        break;
    case RasterKind::RGBA:
        bitCount = options.alpha ? 32 : 24;
        break;
    // RGB and every other kind are written at 24 bits.
    default:
        break;
    }
    // Only 8-bit output is RLE-encoded; other depths ignore the request and are written
    // uncompressed.
    const bool rle = bitCount == 8 && wantRle;
    const int64_t rowSize = FileRowSize(width, bitCount);
    // The uncompressed size; for RLE output the size fields are rewritten once the encoded length
    // is known.
    const int64_t imageSize = rowSize * height;
    // Example: a gray raster gives 14 + 40 + 256*4 = 1078.
    const int64_t dataOffset = kFileHeaderSize + kInfoHeaderSize + 4 * static_cast<int64_t>(palette.size());
    if (dataOffset + imageSize > UINT32_MAX) {
        return Fail(FormatError::TooLarge);
    }
    double xResolution = 72.0;
    double yResolution = 72.0;
    raster.GetResolution(xResolution, yResolution);
    // Kept so the size fields can be found again when patching.
    const int64_t start = stream.IsSeekable() ? stream.Tell() : 0;

    formatio::OutputBuffer out(stream);
    out.Put("BM", 2);
    // Writes the low half first, giving a little-endian 32-bit value.
    auto put32 = [&](uint32_t v) {
        out.PutU16LE(static_cast<uint16_t>(v));
        out.PutU16LE(static_cast<uint16_t>(v >> 16));
    };
    put32(static_cast<uint32_t>(dataOffset + imageSize));
    put32(0);
    put32(static_cast<uint32_t>(dataOffset));
    put32(kInfoHeaderSize);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    out.PutU16LE(1);
    out.PutU16LE(static_cast<uint16_t>(bitCount));
    put32(rle ? kRle8 : kRgb);
    put32(static_cast<uint32_t>(imageSize));
    put32(PixelsPerMetre(xResolution));
    put32(PixelsPerMetre(yResolution));
    put32(static_cast<uint32_t>(palette.size()));
    put32(0);
    for (const PaletteEntry& e : palette) {
        out.Put(e.blue);
        out.Put(e.green);
        out.Put(e.red);
        out.Put(0);
    }

    std::vector<uint8_t> line(static_cast<size_t>(rowSize), 0);
    std::vector<uint8_t> encoded;
    int64_t encodedSize = 0;
    uint8_t keyRed = 0;
    uint8_t keyGreen = 0;
    uint8_t keyBlue = 0;
    const bool hasKey = raster.HasTransparentColor();
    if (hasKey) {
        raster.GetTransparentColor().ToRGB(keyRed, keyGreen, keyBlue);
    }
    // Rows are written from the raster's last row upward, to match the positive height in the
    // header.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* row = raster.GetRow(y);
        if (rle) {
            encoded.clear();
            EncodeRle8Row(row, width, encoded);
            // Every row ends with its end of line, the last one too; the end
            // of the bitmap follows it.
            encoded.insert(encoded.end(), {0, 0});
            if (y == 0) {
                encoded.insert(encoded.end(), {0, 1});
            }
            out.Put(encoded.data(), encoded.size());
            encodedSize += static_cast<int64_t>(encoded.size());
            continue;
        }
        switch (bitCount) {
        case 1:
            std::memcpy(line.data(), row, static_cast<size_t>((width + 7) / 8));
            break;
        case 8:
            std::memcpy(line.data(), row, static_cast<size_t>(width));
            break;
        // Pixels matching the transparent colour become all zeros, and the rest are premultiplied
        // as c*a>>8, so red 200 at alpha 128 gives 100. Alpha 255 is copied exactly because
        // 255*255>>8 would give 254.
        case 32:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = row + 4 * x;
                uint8_t* q = line.data() + 4 * x;
                const uint8_t a = p[3];
                if (hasKey && p[0] == keyRed && p[1] == keyGreen && p[2] == keyBlue) {
                    q[0] = q[1] = q[2] = q[3] = 0;
                } else if (a == 255) {
                    q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 255;
                } else {
                    q[0] = static_cast<uint8_t>(p[2] * a >> 8);
                    q[1] = static_cast<uint8_t>(p[1] * a >> 8);
                    q[2] = static_cast<uint8_t>(p[0] * a >> 8);
                    q[3] = a;
                }
            }
            break;
        default:
            if (kind == RasterKind::RGB || kind == RasterKind::RGBA) {
                const int step = kind == RasterKind::RGB ? 3 : 4;
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t* p = row + step * x;
                    line[3 * x] = p[2];
                    line[3 * x + 1] = p[1];
                    line[3 * x + 2] = p[0];
                }
            } else {
                for (int32_t x = 0; x < width; ++x) {
                    // Other kinds go through their colour value; the arguments to ToRGB are passed
                    // reversed so the bytes land in blue, green, red order.
                    raster.PixelToColor(raster.GetPixel(x, y)).ToRGB(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
                }
            }
            break;
        }
        // The padding bytes past the pixels were zeroed when the line was created.
        out.Put(line.data(), line.size());
    }
    // The buffered bytes must reach the stream before Tell and Seek are used for patching.
    if (!out.Flush()) {
        return Fail(FormatError::Io);
    }
    if (rle) {
        // The sizes of the encoded data go back into the headers; the stream
        // is left at the end of the file.
        uint8_t field[4];
        const int64_t end = stream.Tell();
        // The file size sits at offset 2 and the image size at offset 34, which is 14 + 4 + 4 + 4
        // + 2 + 2 + 4; both offsets count from start.
        pio::StoreU32LE(field, static_cast<uint32_t>(dataOffset + encodedSize));
        if (stream.Seek(start + 2, kOxaSeekSet) != start + 2 || !formatio::WriteAll(stream, field, 4)) {
            return Fail(FormatError::Io);
        }
        pio::StoreU32LE(field, static_cast<uint32_t>(encodedSize));
        if (stream.Seek(start + 34, kOxaSeekSet) != start + 34 || !formatio::WriteAll(stream, field, 4)
            || stream.Seek(end, kOxaSeekSet) != end) {
            return Fail(FormatError::Io);
        }
    }
    return true;
}

} // namespace KelvGraphics
