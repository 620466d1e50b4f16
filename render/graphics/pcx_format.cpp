/*
 * Reads and writes PCX images, either on their own or as pages of a DCX file. Parse takes the
 * first byte to tell a DCX offset table from a bare PCX header, seeks to the requested page's
 * 128-byte header, and fills Header and the options; Decode then run-length decodes each scan line
 * into a mono, indexed or RGB raster and attaches a palette. Writing needs DoBeginWrite, then
 * DoWritePage once per page, then DoEndWrite, with m_writer carrying the state between them. Begin
 * writes a zeroed table, each page records its offset in it, and end writes the table back over
 * the zeroed one, going through a memory stream when the target cannot seek.
 */
#include "render/graphics/pcx_format.h"

#include "render/graphics/format_io.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include "platform/io/byte_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace KelvGraphics {

namespace {

constexpr uint32_t kDcxMagic = 0x3ADE68B1;
// The four-byte magic is followed by 1024 four-byte page offsets, and the first zero offset ends
// the list.
constexpr int64_t kDcxHeaderSize = 4 + 4 * 1024;
constexpr int64_t kPcxHeaderSize = 128;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPaletteMarker = 12;
// Planes beyond red, green, blue and one more are refused.
constexpr int kMaxPlanes = 4;

// Mono means 1 bit in 1 plane, Indexed4 4 bits in 1 plane, Indexed8 8 bits in 1 plane, and RGB 8
// bits in 3 or 4 planes.
enum class PcxKind { Mono, Indexed4, Indexed8, RGB };

} // namespace

// The raw 128 header bytes are kept because Decode later reads the 16-entry palette at byte 16 and
// the 16-bit word at byte 68 from them.
struct FormatDCX::Header {
    std::array<uint8_t, kPcxHeaderSize> bytes {};
    PcxKind kind = PcxKind::Mono;
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 1;
    int32_t bytesPerLine = 0;
};

struct FormatDCX::Writer {
    OxaOutStream* target = nullptr;
    OxaOutStream* working = nullptr; // the target, or the memory stream
    std::unique_ptr<OxaMemoryStream> memory; // when the target cannot seek
    int64_t start = 0; // where the file starts in the working stream
    // Unused slots stay 0, and that zero is what ends the page list when the file is read.
    std::array<uint32_t, 1024> offsets {};
};

FormatDCX::FormatDCX()
    : MultiPageFormat(std::make_unique<OptionsDCX>())
{
}

FormatDCX::~FormatDCX() = default;

bool FormatDCX::Parse(OxaInStream& stream, int32_t page, Header& header)
{
    // A negative page is treated as page 0.
    page = std::max(page, 0);
    OptionsDCX& options = GetDCXOptions();
    if (page >= kMaxDcxPages) {
        m_status = kHeaderNoPage;
        return Fail(FormatError::NotThisFormat);
    }
    // Table offsets are relative to this position; a stream that cannot seek is taken to start at
    // 0.
    const int64_t start = stream.IsSeekable() ? stream.Tell() : 0;
    const int first = formatio::InputBuffer(stream, 1).Next();
    if (first < 0) {
        m_status = kHeaderNotPCX;
        return Fail(FormatError::Truncated);
    }
    // 0xB1 is the first byte of kDcxMagic stored little-endian, while a bare PCX file starts with
    // the manufacturer byte 10.
    if (first == 0xB1) {
        std::vector<uint8_t> table(kDcxHeaderSize);
        table[0] = 0xB1;
        if (!formatio::ReadExactly(stream, table.data() + 1, kDcxHeaderSize - 1)) {
            m_status = kHeaderBadDepth;
            return Fail(FormatError::Truncated);
        }
        if (pio::LoadU32LE(table.data()) != kDcxMagic) {
            m_status = kHeaderBadDepth;
            return Fail(FormatError::NotThisFormat);
        }
        int32_t count = 0;
        // Counts entries up to the first zero; for example, the entries 4100, 9000, 0 give 2
        // pages.
        while (count < kMaxDcxPages && pio::LoadU32LE(table.data() + 4 + 4 * count) != 0) {
            ++count;
        }
        options.pageCount = count;
        if (page >= count) {
            m_status = kHeaderNoPage;
            return Fail(FormatError::NotThisFormat);
        }
        // Offsets count from the file's first byte.
        const int64_t offset = start + pio::LoadU32LE(table.data() + 4 + 4 * page);
        // The page must start after the table; with start 0 the first possible offset is 4100.
        if (offset < start + kDcxHeaderSize || stream.Seek(offset, kOxaSeekSet) != offset
            || !formatio::ReadExactly(stream, header.bytes.data(), kPcxHeaderSize)) {
            m_status = kHeaderNotPCX;
            return Fail(FormatError::Truncated);
        }
    } else {
        header.bytes[0] = static_cast<uint8_t>(first);
        if (!formatio::ReadExactly(stream, header.bytes.data() + 1, kPcxHeaderSize - 1)) {
            m_status = kHeaderNotPCX;
            return Fail(FormatError::Truncated);
        }
        options.pageCount = 1;
        if (page != 0) {
            m_status = kHeaderNoPage;
            return Fail(FormatError::NotThisFormat);
        }
    }
    if (header.bytes[0] != kPcxManufacturer) {
        m_status = kHeaderNotPCX;
        return Fail(FormatError::NotThisFormat);
    }
    // The first 4 bytes are skipped (bits per pixel is read straight from byte 3), and then xMin,
    // yMin, xMax and yMax are read from bytes 4 to 11.
    pio::ByteReader fields(header.bytes.data(), header.bytes.size());
    fields.Skip(4);
    const uint8_t bitsPerPixel = header.bytes[3];
    const int32_t xMin = fields.U16LE();
    const int32_t yMin = fields.U16LE();
    const int32_t xMax = fields.U16LE();
    const int32_t yMax = fields.U16LE();
    header.planes = header.bytes[65];
    header.bytesPerLine = pio::LoadU16LE(header.bytes.data() + 66);
    if (bitsPerPixel == 1 && header.planes == 1) {
        header.kind = PcxKind::Mono;
    } else if (bitsPerPixel == 4 && header.planes == 1) {
        header.kind = PcxKind::Indexed4;
    } else if (bitsPerPixel == 8 && header.planes == 1) {
        header.kind = PcxKind::Indexed8;
    } else if (bitsPerPixel == 8 && header.planes >= 3 && header.planes <= kMaxPlanes) {
        header.kind = PcxKind::RGB;
    } else {
        m_status = kHeaderBadDepth;
        return Fail(FormatError::Unsupported);
    }
    // The bounds are inclusive, so xMin 0 and xMax 639 give a width of 640.
    header.width = xMax - xMin + 1;
    header.height = yMax - yMin + 1;
    if (header.width <= 0 || header.height <= 0 || header.bytesPerLine == 0) {
        m_status = kHeaderBadDepth;
        return Fail(FormatError::Corrupt);
    }
    options.width = header.width;
    options.height = header.height;
    // The resolution fields in header bytes 12 to 15 are not read; the options always report 0.
    options.xResolution = 0.0;
    options.yResolution = 0.0;
    m_status = kHeaderValid;
    return true;
}

bool FormatDCX::DoReadInfo(OxaInStream& stream, int32_t page)
{
    Header header;
    return Parse(stream, page, header);
}

std::unique_ptr<Raster> FormatDCX::DoRead(OxaInStream& stream, int32_t page)
{
    // Streams that cannot seek are refused before any header is parsed.
    if (!stream.IsSeekable()) {
        Fail(FormatError::Unsupported);
        return nullptr;
    }
    Header header;
    if (!Parse(stream, page, header)) {
        return nullptr;
    }
    return Decode(stream, header);
}

namespace {

// Produces the run-length decoded bytes of PCX lines.
class RunDecoder {
public:
    RunDecoder(formatio::InputBuffer& in, int firstMarker, uint8_t blank)
        : m_in(in)
        , m_firstMarker(firstMarker)
        , m_blank(blank)
    {
    }
    // Fills `count` bytes of a line; a run that passes the end is cut.
    // False when the input ended: the rest of the line is blank.
    bool Line(uint8_t* out, int64_t count)
    {
        int64_t done = 0;
        while (done < count) {
            // Bytes below the marker threshold are literal pixels; a marker's low six bits give
            // the repeat count for the byte after it.
            int value = m_in.Next();
            if (value < 0) {
                std::memset(out + done, m_blank, static_cast<size_t>(count - done));
                return false;
            }
            int64_t repeat = 1;
            if (value >= m_firstMarker) {
                // A repeat of 0 (a marker byte of 0xC0) uses up its data byte and writes nothing.
                repeat = value & 0x3F;
                value = m_in.Next();
                if (value < 0) {
                    // A marker without its byte repeats 0xFF.
                    const int64_t n = std::min(repeat, count - done);
                    std::memset(out + done, 0xFF, static_cast<size_t>(n));
                    std::memset(out + done + n, m_blank, static_cast<size_t>(count - done - n));
                    return false;
                }
            }
            // The part of a run beyond the end of the line is dropped, not carried into the next
            // line.
            const int64_t n = std::min(repeat, count - done);
            std::memset(out + done, value, static_cast<size_t>(n));
            done += n;
        }
        return true;
    }

private:
    formatio::InputBuffer& m_in;
    int m_firstMarker;
    uint8_t m_blank;
};

// The 256-entry palette after the marker 12 that may follow the image
// data. False when the marker is there but its palette is cut short.
bool ReadTrailingPalette(formatio::InputBuffer& in, std::vector<PaletteEntry>& palette)
{
    // If the next byte is not the marker, or the input has ended, there is no palette and the
    // result is still true.
    if (in.Next() != kPaletteMarker) {
        return true;
    }
    uint8_t table[3 * 256];
    if (in.Read(table, sizeof table) != static_cast<int64_t>(sizeof table)) {
        return false;
    }
    palette.resize(256);
    for (size_t i = 0; i < 256; ++i) {
        palette[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2], 255};
    }
    return true;
}

} // namespace

std::unique_ptr<Raster> FormatDCX::Decode(OxaInStream& stream, const Header& header)
{
    // The switch covers every PcxKind, so raster is non-null after it.
    std::unique_ptr<Raster> raster;
    switch (header.kind) {
    case PcxKind::Mono:
        raster = std::make_unique<RasterMono>();
        break;
    case PcxKind::Indexed4:
    case PcxKind::Indexed8:
        raster = std::make_unique<RasterIndexed8>();
        break;
    case PcxKind::RGB:
        raster = std::make_unique<RasterRGB>();
        break;
    }
    const int32_t width = header.width;
    const int32_t height = header.height;
    // This is the decoded size of one scan line across all planes; for example, 3 planes of 100
    // bytes give 300.
    const int64_t lineSize = int64_t(header.bytesPerLine) * header.planes;
    if (!DecodedRasterFits(width, height, raster->GetBitsPerPixel()) || lineSize > GetRasterLimits().maxBytes
        || !raster->Create(width, height, 1)) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    formatio::InputBuffer in(stream);
    // A line the data does not reach stays white (PCX's 1) or index 0.
    RunDecoder runs(in, header.kind == PcxKind::RGB ? 0xC0 : 0xC1, header.kind == PcxKind::Mono ? 0xFF : 0);
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    const int64_t stride = raster->GetRowStride();
    bool complete = true;
    // Decoding stops after the first cut-short line, and the rows below it are not written.
    for (int32_t y = 0; y < height && complete; ++y) {
        complete = runs.Line(line.data(), lineSize);
        uint8_t* row = raster->GetRow(y);
        const uint8_t* in0 = line.data();
        switch (header.kind) {
        case PcxKind::Mono: {
            // A set PCX bit is white, a set raster bit black.
            const int64_t n = std::min<int64_t>(stride, header.bytesPerLine);
            for (int64_t i = 0; i < n; ++i) {
                row[i] = static_cast<uint8_t>(~in0[i]);
            }
            // The padding bits of the last byte are cleared; for width 10, 10 % 8 = 2 and the mask
            // 0xC0 keeps the two leftmost bits.
            if (width % 8 != 0 && n == stride) {
                row[stride - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
            }
            break;
        }
        case PcxKind::Indexed4:
            // Two pixels share a byte with the high nibble first: pixel 0 is byte 0 >> 4, pixel 1
            // is byte 0 & 15.
            for (int64_t x = 0; x < width && x / 2 < header.bytesPerLine; ++x) {
                row[x] = (x & 1) ? in0[x / 2] & 15 : in0[x / 2] >> 4;
            }
            break;
        case PcxKind::Indexed8:
            std::memcpy(row, in0, static_cast<size_t>(std::min<int64_t>(width, header.bytesPerLine)));
            break;
        // The planes lie one after another in the decoded line (red, then green, then blue, each
        // bytesPerLine long), and any fourth plane is skipped; the loop interleaves them into
        // three bytes per pixel.
        case PcxKind::RGB: {
            const int64_t n = std::min<int64_t>(width, header.bytesPerLine);
            const uint8_t* red = in0;
            const uint8_t* green = in0 + header.bytesPerLine;
            const uint8_t* blue = green + header.bytesPerLine;
            for (int64_t x = 0; x < n; ++x) {
                row[3 * x] = red[x];
                row[3 * x + 1] = green[x];
                row[3 * x + 2] = blue[x];
            }
            break;
        }
        }
    }
    // A trailing 256-entry palette is looked for only when all lines were complete. Without one,
    // 4-bit images use the 16 header entries at byte 16, and 8-bit images get the standard
    // palette, with -1 when the word at byte 68 is 2 and 256 otherwise.
    if (header.kind == PcxKind::Indexed4 || header.kind == PcxKind::Indexed8) {
        std::vector<PaletteEntry> palette;
        if (complete) {
            complete = ReadTrailingPalette(in, palette);
        }
        if (!palette.empty()) {
            SetPalette(*raster, palette);
        } else if (header.kind == PcxKind::Indexed4) {
            palette.resize(16);
            for (size_t i = 0; i < 16; ++i) {
                const uint8_t* p = header.bytes.data() + 16 + 3 * i;
                palette[i] = {p[0], p[1], p[2], 255};
            }
            SetPalette(*raster, palette);
        } else {
            SetStandardPalette(*raster, pio::LoadU16LE(header.bytes.data() + 68) == 2 ? -1 : 256);
        }
    }
    // A truncated image is still returned, with the failure recorded.
    if (!complete) {
        Fail(FormatError::Truncated);
    }
    return raster;
}

// --- Writing ----------------------------------------------------------------

bool FormatDCX::DoBeginWrite(OxaOutStream& stream)
{
    m_writer = std::make_unique<Writer>();
    m_writer->target = &stream;
    // A stream that can seek and has a known position is written in place; otherwise the whole
    // file is built in memory so that the table can be patched before it is copied out.
    if (stream.IsSeekable() && stream.Tell() >= 0) {
        m_writer->working = &stream;
        m_writer->start = stream.Tell();
    } else {
        m_writer->memory = std::make_unique<OxaMemoryStream>();
        m_writer->working = m_writer->memory.get();
    }
    // pageCount also serves as the next free slot in offsets.
    GetDCXOptions().pageCount = 0;
    // Writing a zeroed table with the magic reserves its space, so the first page starts at offset
    // 4100.
    std::vector<uint8_t> placeholder(kDcxHeaderSize, 0);
    pio::StoreU32LE(placeholder.data(), kDcxMagic);
    if (!formatio::WriteAll(*m_writer->working, placeholder)) {
        m_writer.reset();
        return Fail(FormatError::Io);
    }
    return true;
}

namespace {

// One plane of a row, run-length coded: runs of up to 63 equal bytes, and
// every byte of 192 or more, go out as a marker and the byte.
void EncodePlane(formatio::OutputBuffer& out, const uint8_t* bytes, int64_t count, int64_t step)
{
    int64_t i = 0;
    while (i < count) {
        // step lets one interleaved RGB row supply a single plane by reading every third byte.
        const uint8_t value = bytes[i * step];
        int64_t n = 1;
        while (n < 63 && i + n < count && bytes[(i + n) * step] == value) {
            ++n;
        }
        // A lone byte below 0xC0 goes out bare; a run, or any byte of 0xC0 or more, gets the
        // marker 0xC0 | n. For example, 7, 7, 7 becomes 0xC3 7, and a lone 0xD0 becomes 0xC1 0xD0.
        if (n > 1 || value >= 0xC0) {
            out.Put(static_cast<uint8_t>(0xC0 | n));
        }
        out.Put(value);
        i += n;
    }
}

uint16_t ResolutionField(double dpi)
{
    // The value is truncated and clamped to the 16-bit range: 300.7 gives 300, -5 gives 0 and 1e6
    // gives 65535.
    const double value = std::trunc(dpi);
    return static_cast<uint16_t>(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}

} // namespace

bool FormatDCX::DoWritePage(const Raster& raster, int32_t /*index*/, int32_t /*count*/)
{
    OptionsDCX& options = GetDCXOptions();
    // DoBeginWrite must come first, and no more pages than the table holds are accepted.
    if (!m_writer || options.pageCount >= kMaxDcxPages) {
        return Fail(FormatError::Unsupported);
    }
    const Raster* page = &raster;
    std::unique_ptr<Raster> converted;
    const RasterKind kind = KindOf(raster);
    // Any raster kind other than Indexed8, Mono or RGB is written as an RGB copy.
    if (kind != RasterKind::Indexed8 && kind != RasterKind::Mono && kind != RasterKind::RGB) {
        converted = formatio::ConvertedCopy(raster, "rgb");
        if (!converted) {
            return Fail(FormatError::TooLarge);
        }
        page = converted.get();
    }
    const RasterKind pageKind = KindOf(*page);
    const int32_t width = page->GetWidth();
    const int32_t height = page->GetHeight();
    // A mono line packs 8 pixels per byte, rounded up (width 10 needs 2 bytes); the other kinds
    // use one byte per pixel per plane.
    const int64_t bytesPerLine = pageKind == RasterKind::Mono ? (int64_t(width) + 7) / 8 : width;
    // These limits keep width - 1, height - 1 and bytesPerLine within the header's 16-bit fields.
    if (width <= 0 || height <= 0 || width > 65536 || height > 65536 || bytesPerLine > 65535) {
        return Fail(FormatError::TooLarge);
    }
    OxaOutStream& working = *m_writer->working;
    // The offset is measured from the file's start and must fit a 32-bit table entry.
    const int64_t offset = working.Tell() - m_writer->start;
    if (offset < kDcxHeaderSize || offset > UINT32_MAX) {
        return Fail(FormatError::TooLarge);
    }
    m_writer->offsets[static_cast<size_t>(options.pageCount)] = static_cast<uint32_t>(offset);
    ++options.pageCount;

    std::array<uint8_t, kPcxHeaderSize> header {};
    header[0] = kPcxManufacturer;
    // Bytes 1 and 2 hold version 5 and encoding 1; xMin and yMin stay 0, so xMax and yMax are
    // width - 1 and height - 1.
    header[1] = 5;
    header[2] = 1;
    header[3] = pageKind == RasterKind::Mono ? 1 : 8;
    pio::StoreU16LE(header.data() + 8, static_cast<uint16_t>(width - 1));
    pio::StoreU16LE(header.data() + 10, static_cast<uint16_t>(height - 1));
    pio::StoreU16LE(header.data() + 12, ResolutionField(options.xResolution));
    pio::StoreU16LE(header.data() + 14, ResolutionField(options.yResolution));
    const int planes = pageKind == RasterKind::RGB ? 3 : 1;
    header[65] = static_cast<uint8_t>(planes);
    pio::StoreU16LE(header.data() + 66, static_cast<uint16_t>(bytesPerLine));

    formatio::OutputBuffer out(working);
    out.Put(header.data(), header.size());
    // A set raster bit is black and a set PCX bit is white, so mono rows are written inverted, as
    // Decode expects.
    std::vector<uint8_t> complement(pageKind == RasterKind::Mono ? static_cast<size_t>(bytesPerLine) : 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = page->GetRow(y);
        if (pageKind == RasterKind::Mono) {
            for (size_t i = 0; i < complement.size(); ++i) {
                complement[i] = static_cast<uint8_t>(~row[i]);
            }
            EncodePlane(out, complement.data(), bytesPerLine, 1);
        } else if (pageKind == RasterKind::RGB) {
            for (int plane = 0; plane < 3; ++plane) {
                // row + plane with a step of 3 picks out the red, green or blue byte of each
                // pixel, giving the separate planes the format stores.
                EncodePlane(out, row + plane, width, 3);
            }
        } else {
            EncodePlane(out, row, width, 1);
        }
    }
    // Only indexed pages get the marker and 256 RGB triples; entries beyond the covering palette
    // are written as 0, 0, 0.
    if (const RasterIndexed8* indexed = AsIndexed8(*page)) {
        out.Put(kPaletteMarker);
        const std::vector<PaletteEntry> palette = formatio::PaletteCoveringIndices(*indexed);
        for (size_t i = 0; i < 256; ++i) {
            const PaletteEntry e = i < palette.size() ? palette[i] : PaletteEntry {0, 0, 0, 0};
            out.Put(e.red);
            out.Put(e.green);
            out.Put(e.blue);
        }
    }
    // A failed flush is reported as an Io failure.
    return out.Flush() || Fail(FormatError::Io);
}

bool FormatDCX::DoEndWrite()
{
    if (!m_writer) {
        return Fail(FormatError::Unsupported);
    }
    // Moving the state out clears m_writer whatever happens next, so later pages or a second end
    // fail with Unsupported.
    std::unique_ptr<Writer> writer = std::move(m_writer);
    OxaOutStream& working = *writer->working;
    // The whole table is rewritten: used slots hold page offsets and the rest are 0.
    std::vector<uint8_t> table(kDcxHeaderSize, 0);
    pio::StoreU32LE(table.data(), kDcxMagic);
    for (size_t i = 0; i < writer->offsets.size(); ++i) {
        pio::StoreU32LE(table.data() + 4 + 4 * i, writer->offsets[i]);
    }
    // The code returns to the start to overwrite the zeroed table, then seeks back to the end so
    // the stream is left after the last page.
    const int64_t end = working.Tell();
    if (working.Seek(writer->start, kOxaSeekSet) != writer->start || !formatio::WriteAll(working, table)
        || working.Seek(end, kOxaSeekSet) != end) {
        return Fail(FormatError::Io);
    }
    // In the buffered case the finished file goes to the target in a single write.
    if (writer->memory) {
        if (!formatio::WriteAll(*writer->target, writer->memory->GetBytes())) {
            return Fail(FormatError::Io);
        }
    }
    return true;
}

} // namespace KelvGraphics
