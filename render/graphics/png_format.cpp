#include "render/graphics/png_format.h"

#include "render/base/oxa_budget.h"
#include "render/graphics/format_io.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KelvGraphics {

namespace {

// Ancillary chunks kept at most, and the largest one libpng allocates for.
constexpr png_uint_32 kMaxCachedChunks = 32;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(1) << 20;
// Ancillary chunks the format has no use for: passed over unread (a
// compressed text or colour profile is never inflated), as is every chunk
// libpng does not know. pHYs (the resolution) and tRNS are read.
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sCAL\0sBIT\0"
                                      "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = int(sizeof(kSkippedChunks) / 5);
// Reading bytes (and checking each chunk's sum) takes well under a
// nanosecond a byte; inflating and unfiltering rows a few: a step of the
// work (OxaWorkStep, about a microsecond) is this many bytes.
constexpr int64_t kReadBytesPerStep = 4096;
constexpr int64_t kRowBytesPerStep = 256;
// The largest block libpng may allocate while reading: a row of the widest
// image (16-bit RGBA) with its filter byte, or a chunk. libpng itself
// allocates (and clears) the buffer of a text chunk by the length the file
// states, however short the file is.
constexpr png_alloc_size_t kMaxReadBlock = png_alloc_size_t(32) << 20;

png_voidp AllocateForReading(png_structp /*png*/, png_alloc_size_t size)
{
    return size <= kMaxReadBlock ? std::malloc(size) : nullptr;
}

void FreeForReading(png_structp /*png*/, png_voidp block)
{
    std::free(block);
}

// What went wrong inside libpng, handed over through its error pointer.
struct PngErrorState {
    FormatError error = FormatError::Corrupt;
    // The picture's rows, once they are being read, and whether the last
    // of them is in: what follows the rows (the rest of the zlib stream,
    // however long it inflates, and the chunks after it) is not read.
    png_uint_32 height = 0;
    bool rowsRead = false;
    // The chunks the reads have passed: the bytes passed, where the next
    // chunk starts, where the current one's data ends (its CRC follows) and
    // the CRC of its type and data passed so far. A read that ends within a
    // chunk checks the rest of it (FinishChunk).
    uint64_t passed = 0;
    uint64_t nextChunk = 8;
    uint64_t dataEnd = 0;
    uLong crc = 0;
};

// Follows the bytes a read passed: libpng reads each chunk's length and
// type in one read at its start.
void FollowChunks(PngErrorState& state, const png_byte* data, size_t length)
{
    if (state.passed == state.nextChunk && length == 8) {
        state.dataEnd = state.nextChunk + 8 + png_get_uint_32(data);
        state.nextChunk = state.dataEnd + 4;
        state.crc = crc32(0, data + 4, 4);
    } else if (state.passed < state.dataEnd) {
        const auto inData = static_cast<uInt>(std::min<uint64_t>(length, state.dataEnd - state.passed));
        state.crc = crc32(state.crc, data, inData);
    }
    state.passed += length;
}

// Reads the rest of the chunk the reads stopped in (its data unread, not
// inflated) and checks its CRC: false for a wrong one, a file that ends
// first or a work past its time.
bool FinishChunk(OxaInStream& stream, PngErrorState& state)
{
    png_byte buffer[1 << 14];
    while (state.passed < state.dataEnd) {
        const auto length = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, state.dataEnd - state.passed));
        if (!formatio::ReadExactly(stream, buffer, static_cast<int64_t>(length))) {
            return false;
        }
        if (!OxaWorkStep(static_cast<int64_t>(length) / kReadBytesPerStep + 1)) {
            state.error = FormatError::TooLarge;
            return false;
        }
        FollowChunks(state, buffer, length);
    }
    if (state.passed == state.nextChunk) {
        return true;
    }
    png_byte sum[4];
    return state.passed == state.dataEnd && formatio::ReadExactly(stream, sum, 4) && png_get_uint_32(sum) == state.crc;
}

// A step of the piece of work on the thread; past its limit the read stops
// as too large (the budget has heard).
bool PngStep(png_structp png, int64_t bytes, int64_t bytesPerStep)
{
    if (OxaWorkStep(bytes / bytesPerStep + 1)) {
        return true;
    }
    static_cast<PngErrorState*>(png_get_error_ptr(png))->error = FormatError::TooLarge;
    return false;
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    if (state->error == FormatError::Corrupt && message
        && (std::strstr(message, "limit") || std::strstr(message, "too large"))) {
        state->error = FormatError::TooLarge;
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) { }

void ReadData(png_structp png, png_bytep data, size_t length)
{
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    // After the last row of the last pass libpng goes on to the end of the
    // image data: the rows are in, and the read ends here.
    // The chunk it stopped in is still checked by its CRC.
    auto* stream = static_cast<OxaInStream*>(png_get_io_ptr(png));
    if (state->height > 0
        && (png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= state->height)) {
        state->rowsRead = FinishChunk(*stream, *state);
        png_longjmp(png, 1);
    }
    if (!formatio::ReadExactly(*stream, data, static_cast<int64_t>(length))) {
        state->error = FormatError::Truncated;
        png_error(png, "the file ends early");
    }
    FollowChunks(*state, data, length);
    // However many chunks it passes over, no file is read past the work's
    // time.
    if (!PngStep(png, static_cast<int64_t>(length), kReadBytesPerStep)) {
        png_error(png, "the work's time is up");
    }
}

void WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* stream = static_cast<OxaOutStream*>(png_get_io_ptr(png));
    if (!formatio::WriteAll(*stream, data, static_cast<int64_t>(length))) {
        static_cast<PngErrorState*>(png_get_error_ptr(png))->error = FormatError::Io;
        png_error(png, "a write failed");
    }
}

void FlushData(png_structp /*png*/) { }

// Runs libpng calls; a libpng error jumps back here and answers false. The
// calls must leave no object with a destructor on the way (everything lives
// in the caller's frame).
template <class Calls> bool PngGuarded(png_structp png, Calls&& calls)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    calls();
    return true;
}

// A libpng read or write structure with its info structure, destroyed with
// this object.
class PngHandle {
public:
    explicit PngHandle(OxaInStream& stream)
        : PngHandle(&stream, true)
    {
    }
    explicit PngHandle(OxaOutStream& stream)
        : PngHandle(&stream, false)
    {
    }
    PngHandle(const PngHandle&) = delete;
    PngHandle& operator=(const PngHandle&) = delete;
    ~PngHandle()
    {
        if (m_reading) {
            png_destroy_read_struct(&m_png, &m_info, nullptr);
        } else {
            png_destroy_write_struct(&m_png, &m_info);
        }
    }

    bool Ok() const { return m_png && m_info; }
    // Reads the next row into `row`: false when the read failed.
    bool ReadRow(png_bytep row)
    {
        png_structp png = m_png;
        return PngGuarded(png, [png, row] { png_read_row(png, row, nullptr); }) || m_state.rowsRead;
    }
    // The rows about to be read.
    void ReadingRows(png_uint_32 height) { m_state.height = height; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }
    FormatError Error() const { return m_state.error; }
    void SetError(FormatError error) { m_state.error = error; }

private:
    // `stream` is the OxaInStream read or the OxaOutStream written.
    PngHandle(void* stream, bool reading)
        : m_reading(reading)
    {
        m_png = reading ? png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &m_state, OnPngError, OnPngWarning, nullptr,
                    AllocateForReading, FreeForReading)
                        : png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_state, OnPngError, OnPngWarning);
        if (!m_png) {
            return;
        }
        m_info = png_create_info_struct(m_png);
        if (reading) {
            png_set_read_fn(m_png, stream, ReadData);
            // Any side a PNG may state: one past the rasters' limit is told
            // as too large once the header is read (ReadPngHeader).
            png_set_user_limits(m_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
            png_set_chunk_cache_max(m_png, kMaxCachedChunks);
            png_set_chunk_malloc_max(m_png, kMaxChunkBytes);
            png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
            png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
            // Every chunk's CRC already guards the compressed bytes the
            // zlib stream's Adler-32 would check again after inflating;
            // that second sum costs a third of decoding a large image.
            // Damaged data still fails on its chunk's CRC.
            png_set_option(m_png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        } else {
            png_set_write_fn(m_png, stream, WriteData, FlushData);
        }
    }

    PngErrorState m_state;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_reading;
};

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
};

// Reads the chunks up to the image data and takes the header into the
// options.
bool ReadPngHeader(PngHandle& handle, OptionsPNG& options, PngHeader& header)
{
    png_structp png = handle.Png();
    png_infop info = handle.Info();
    if (!PngGuarded(png, [&] { png_read_info(png, info); })) {
        return false;
    }
    png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colorType, &header.interlace,
        nullptr, nullptr);
    if (int64_t(header.width) > GetRasterLimits().maxSide || int64_t(header.height) > GetRasterLimits().maxSide) {
        handle.SetError(FormatError::TooLarge);
        return false;
    }
    options.width = static_cast<int32_t>(header.width);
    options.height = static_cast<int32_t>(header.height);
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (!png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) || unit != PNG_RESOLUTION_METER) {
        xPerMetre = yPerMetre = 0;
    }
    options.xResolution = xPerMetre * 0.0254;
    options.yResolution = yPerMetre * 0.0254;
    options.interlaced = header.interlace != PNG_INTERLACE_NONE ? 1 : 0;
    return true;
}

// Reads the rows of a picture that is not interlaced (libpng's transforms
// set, bytes a pixel whole) into `raster`, made here reduced by `factor`:
// each of its pixels is the average of the factor x factor block it
// covers (fewer at the right and bottom edges). One row of the file and
// one row of column sums are held at a time, never the whole picture.
bool ReadReduced(PngHandle& handle, const PngHeader& header, size_t rowBytes, int32_t factor, Raster& raster)
{
    png_structp png = handle.Png();
    const int64_t width = header.width;
    const int64_t height = header.height;
    const int64_t pixelBytes = raster.GetBitsPerPixel() / 8;
    if (pixelBytes <= 0 || static_cast<int64_t>(rowBytes) != width * pixelBytes) {
        return false;
    }
    const int64_t reducedWidth = (width + factor - 1) / factor;
    const int64_t reducedHeight = (height + factor - 1) / factor;
    if (!raster.Create(static_cast<int32_t>(reducedWidth), static_cast<int32_t>(reducedHeight), 1)) {
        return false;
    }
    std::vector<uint8_t> row(rowBytes);
    // The sums of each byte of a row down the rows of one block (at most
    // 65,536 rows of 255).
    std::vector<uint32_t> columns(rowBytes);
    png_bytep rowData = row.data();
    uint32_t* sums = columns.data();
    const size_t count = rowBytes;
    for (int64_t y = 0; y < height; y += factor) {
        const int64_t rows = std::min<int64_t>(factor, height - y);
        std::fill(columns.begin(), columns.end(), 0u);
        for (int64_t r = 0; r < rows; ++r) {
            if (!handle.ReadRow(rowData)) {
                return false;
            }
            for (size_t i = 0; i < count; ++i) {
                sums[i] += rowData[i];
            }
            if (!PngStep(png, static_cast<int64_t>(count), kRowBytesPerStep)) {
                return false;
            }
        }
        uint8_t* out = raster.GetRow(static_cast<int32_t>(y / factor));
        for (int64_t x = 0; x < reducedWidth; ++x) {
            const int64_t first = x * factor;
            const int64_t across = std::min<int64_t>(factor, width - first);
            const uint64_t pixels = static_cast<uint64_t>(across * rows);
            for (int64_t b = 0; b < pixelBytes; ++b) {
                uint64_t sum = 0;
                for (int64_t u = 0; u < across; ++u) {
                    sum += columns[static_cast<size_t>((first + u) * pixelBytes + b)];
                }
                out[x * pixelBytes + b] = static_cast<uint8_t>((sum + pixels / 2) / pixels);
            }
        }
    }
    return true;
}

} // namespace

FormatPNG::FormatPNG()
    : Format(std::make_unique<OptionsPNG>())
{
}

bool FormatPNG::DoReadInfo(OxaInStream& stream, int32_t page)
{
    if (page > 0) {
        return Fail(FormatError::NotThisFormat);
    }
    PngHandle handle(stream);
    if (!handle.Ok()) {
        return Fail(FormatError::TooLarge);
    }
    PngHeader header;
    return ReadPngHeader(handle, GetPNGOptions(), header) || Fail(handle.Error());
}

std::unique_ptr<Raster> FormatPNG::DoRead(OxaInStream& stream, int32_t page)
{
    if (page > 0) {
        Fail(FormatError::NotThisFormat);
        return nullptr;
    }
    PngHandle handle(stream);
    if (!handle.Ok()) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    OptionsPNG& options = GetPNGOptions();
    PngHeader header;
    if (!ReadPngHeader(handle, options, header)) {
        Fail(handle.Error());
        return nullptr;
    }
    png_structp png = handle.Png();
    png_infop info = handle.Info();

    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColor = nullptr;
    if (!png_get_tRNS(png, info, &transAlpha, &transCount, &transColor)) {
        transCount = 0;
    }
    const bool wide = header.bitDepth == 16;
    const bool wantAlpha = options.alpha && (transCount > 1 || (transCount == 1 && wide));

    std::unique_ptr<Raster> raster;
    if (wantAlpha) {
        png_set_expand(png);
        if (wide) {
            png_set_strip_16(png);
        }
        if (header.colorType == PNG_COLOR_TYPE_GRAY) {
            png_set_gray_to_rgb(png);
        }
        raster = std::make_unique<RasterRGBA>();
    } else {
        switch (header.colorType) {
        case PNG_COLOR_TYPE_GRAY:
            if (header.bitDepth == 1) {
                png_set_invert_mono(png);
                raster = std::make_unique<RasterMono>();
            } else {
                if (wide) {
                    png_set_strip_16(png);
                } else if (header.bitDepth < 8) {
                    png_set_expand(png);
                }
                raster = std::make_unique<RasterGray>();
            }
            break;
        case PNG_COLOR_TYPE_RGB:
            if (wide) {
                png_set_strip_16(png);
            }
            raster = std::make_unique<RasterRGB>();
            break;
        case PNG_COLOR_TYPE_PALETTE:
            png_set_expand(png);
            raster = std::make_unique<RasterRGB>();
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            if (wide) {
                png_set_strip_16(png);
            }
            if (options.alpha) {
                png_set_gray_to_rgb(png);
                raster = std::make_unique<RasterRGBA>();
            } else {
                raster = std::make_unique<RasterGray>();
            }
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            if (wide) {
                png_set_strip_16(png);
            }
            raster = options.alpha ? std::unique_ptr<Raster>(std::make_unique<RasterRGBA>())
                                   : std::make_unique<RasterRGB>();
            break;
        default:
            Fail(FormatError::Unsupported);
            return nullptr;
        }
    }
    if (!raster->IsKind("rgba")) {
        png_set_strip_alpha(png);
    }
    // A picture of whole bytes a pixel, read row after row, may be reduced
    // while it is read; not one with a colour key, which averages would
    // blend into its neighbours.
    const bool colorKey = transCount == 1 && !wide;
    const int32_t factor = header.interlace == PNG_INTERLACE_NONE && !raster->IsKind("mono") && !colorKey
        ? options.ReductionFor(header.width, header.height)
        : 1;
    if (!DecodedRasterFits(header.width, header.height, raster->GetBitsPerPixel(), factor)) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    size_t rowBytes = 0;
    int passes = 1;
    if (!PngGuarded(png, [&] {
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            rowBytes = png_get_rowbytes(png, info);
        })) {
        Fail(handle.Error());
        return nullptr;
    }
    handle.ReadingRows(header.height);
    if (factor > 1) {
        if (!ReadReduced(handle, header, rowBytes, factor, *raster)) {
            Fail(handle.Error() != FormatError::None ? handle.Error() : FormatError::TooLarge);
            return nullptr;
        }
        // A file without a resolution is taken at 72 dots per inch: the
        // reduced picture keeps the size that gives it.
        const double x = options.xResolution > 0.0 ? options.xResolution : 72.0;
        const double y = options.yResolution > 0.0 ? options.yResolution : 72.0;
        raster->SetResolution(x / factor, y / factor);
        return raster;
    }
    if (!raster->Create(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height), 1)) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    if (rowBytes > static_cast<size_t>(raster->GetRowStride())) {
        // libpng would write past the rows.
        Fail(FormatError::Unsupported);
        return nullptr;
    }

    // One transparency entry of an 8-bit or smaller file is a colour key.
    if (transCount == 1 && !wide) {
        OxaColorValue key;
        if (header.colorType == PNG_COLOR_TYPE_GRAY) {
            // The key is in the file's depth; the pixels reach 8 bits.
            const int maxLevel = (1 << header.bitDepth) - 1;
            const int level = std::min<int>(transColor->gray, maxLevel) * 255 / maxLevel;
            key = OxaColorValue::Gray(static_cast<uint8_t>(level));
        } else if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
            png_colorp palette = nullptr;
            int count = 0;
            if (transAlpha && transAlpha[0] == 0 && png_get_PLTE(png, info, &palette, &count) && count > 0) {
                key = OxaColorValue::RGB(palette[0].red, palette[0].green, palette[0].blue);
            }
        } else if (transColor) {
            key = OxaColorValue::RGB(static_cast<uint8_t>(transColor->red), static_cast<uint8_t>(transColor->green),
                static_cast<uint8_t>(transColor->blue));
        }
        raster->SetTransparentColor(key);
    }

    // Row after row (each pass of an interlaced file), each a step of the
    // work weighed by its bytes.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) {
            if (!handle.ReadRow(raster->GetRow(static_cast<int32_t>(y)))
                || !PngStep(png, static_cast<int64_t>(rowBytes), kRowBytesPerStep)) {
                Fail(handle.Error());
                return nullptr;
            }
        }
    }
    raster->SetResolution(options.xResolution, options.yResolution);
    return raster;
}

bool FormatPNG::DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page)
{
    if (page > 0) {
        return Fail(FormatError::Unsupported);
    }
    if (raster.IsKind("cmyk")) {
        const std::unique_ptr<Raster> rgb = formatio::ConvertedCopy(raster, "rgb");
        return rgb ? WriteImage(stream, *rgb) : Fail(FormatError::TooLarge);
    }
    return WriteImage(stream, raster);
}

bool FormatPNG::WriteImage(OxaOutStream& stream, const Raster& raster)
{
    int colorType = 0;
    switch (KindOf(raster)) {
    case RasterKind::RGB:
        colorType = PNG_COLOR_TYPE_RGB;
        break;
    case RasterKind::RGBA:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    case RasterKind::Gray:
    case RasterKind::Mono:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case RasterKind::Indexed8:
        colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    default:
        return Fail(FormatError::Unsupported);
    }
    const int32_t width = raster.GetWidth();
    const int32_t height = raster.GetHeight();
    if (width <= 0 || height <= 0) {
        return Fail(FormatError::Unsupported);
    }
    std::vector<png_color> palette;
    if (const RasterIndexed8* indexed = AsIndexed8(raster)) {
        if (indexed->Palette().empty()) {
            return Fail(FormatError::Unsupported);
        }
        for (const PaletteEntry& e : formatio::PaletteCoveringIndices(*indexed)) {
            palette.push_back({e.red, e.green, e.blue});
        }
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(raster.GetRow(y));
    }
    double xResolution = 72.0;
    double yResolution = 72.0;
    raster.GetResolution(xResolution, yResolution);
    auto perMetre = [](double dpi) {
        const double value = std::trunc(dpi / 0.0254 + 0.5);
        return value > 0 && value < 2147483647.0 ? static_cast<png_uint_32>(value) : png_uint_32(0);
    };

    PngHandle handle(stream);
    if (!handle.Ok()) {
        return Fail(FormatError::TooLarge);
    }
    png_structp png = handle.Png();
    png_infop info = handle.Info();
    const bool interlaced = GetPNGOptions().interlaced != 0;
    const bool mono = raster.IsKind("mono");
    const bool written = PngGuarded(png, [&] {
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
            raster.GetBitsPerSample(), colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) {
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        }
        png_set_pHYs(png, info, perMetre(xResolution), perMetre(yResolution), PNG_RESOLUTION_METER);
        if (mono) {
            // The raster's 1 is black, PNG's 1 is white.
            png_set_invert_mono(png);
        }
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
    });
    return written || Fail(handle.Error());
}

} // namespace KelvGraphics
