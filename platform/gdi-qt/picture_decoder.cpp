#include "platform/gdi-qt/picture_decoder.h"

#include "platform/clock/work_clock.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace pgdi {

namespace {

// Decoding takes some tens of nanoseconds a pixel, a block of 64 pixels
// about as much as an ordinary step of work (pclock::WorkStep).
constexpr std::int64_t kPixelsPerWorkStep = 32;
constexpr std::int64_t kBlocksPerWorkStep = 1;
// Inflating and unfiltering a PNG's rows takes a few nanoseconds a byte;
// reading its bytes (and checking each chunk's sum) far less.
constexpr std::int64_t kInflatedBytesPerWorkStep = 256;
constexpr std::int64_t kReadBytesPerWorkStep = 4096;

// A step of a decode's work of the weight given: None while it may go on,
// else why it must stop (its cancel flag is set, or the thread's piece of
// work has passed its limit).
PictureFailure Step(const PictureCaps& caps, std::int64_t weight)
{
    if (caps.cancel && caps.cancel->load(std::memory_order_relaxed)) {
        return PictureFailure::Cancelled;
    }
    if (!pclock::WorkStep(std::uint32_t(std::clamp<std::int64_t>(weight, 1, 1 << 20)))) {
        return PictureFailure::PastTime;
    }
    return PictureFailure::None;
}

bool IsJpeg(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// The scans of a JPEG file: its start-of-scan markers, the entropy-coded
// data after each skipped (a 0xFF there is followed by 0 or a restart
// marker).
int CountJpegScans(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    size_t at = 2;
    int scans = 0;
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        const std::uint8_t marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == JPEG_EOI) {
            break;
        }
        if (marker == 0x01 || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7)) {
            at += 2;
            continue;
        }
        if (at + 3 >= size) {
            break;
        }
        const size_t length = (size_t(data[at + 2]) << 8) | data[at + 3];
        at += 2 + length;
        if (marker != 0xDA) {
            continue;
        }
        ++scans;
        while (at + 1 < size) {
            const void* found = std::memchr(data + at, 0xFF, size - at - 1);
            if (!found) {
                at = size;
                break;
            }
            at = size_t(static_cast<const std::uint8_t*>(found) - data);
            const std::uint8_t next = data[at + 1];
            if (next != 0 && (next < JPEG_RST0 || next > JPEG_RST0 + 7)) {
                break;
            }
            at += 2;
        }
    }
    return scans;
}

// A fatal error of libjpeg, or a stop of the decode's own.
struct JpegStop {
    PictureFailure failure;
};

PictureFailure FailureOf(int code)
{
    switch (code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return PictureFailure::TooLarge;
    default:
        return PictureFailure::NotAPicture;
    }
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    throw JpegStop {FailureOf(cinfo->err->msg_code)};
}

void OutputMessage(j_common_ptr /*cinfo*/)
{
    // Warnings are silent.
}

// A decompression object over bytes in memory, with the caps that its
// progress monitor holds it to.
struct JpegDecoder {
    jpeg_decompress_struct cinfo {};
    jpeg_error_mgr error {};
    jpeg_progress_mgr progress {};
    const PictureCaps* caps = nullptr;
    // The weight of one call of the monitor: the blocks of a row of them.
    std::uint32_t stepWeight = 1;
    bool created = false;

    JpegDecoder(std::span<const std::uint8_t> bytes, const PictureCaps& limits)
        : caps(&limits)
    {
        cinfo.err = jpeg_std_error(&error);
        error.error_exit = ErrorExit;
        error.output_message = OutputMessage;
        cinfo.client_data = this;
        jpeg_create_decompress(&cinfo);
        created = true;
        cinfo.mem->max_memory_to_use = long(std::min<std::int64_t>(limits.maxBytes, 1L << 30));
        progress.progress_monitor = Progress;
        cinfo.progress = &progress;
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    }
    ~JpegDecoder()
    {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header (libjpeg's errors are thrown as a JpegStop).
    void ReadHeader()
    {
        jpeg_read_header(&cinfo, TRUE);
        std::int64_t blocks = 0;
        for (int i = 0; i < cinfo.num_components; ++i) {
            blocks += std::int64_t(cinfo.comp_info[i].width_in_blocks) * cinfo.comp_info[i].v_samp_factor;
        }
        stepWeight = std::uint32_t(std::clamp<std::int64_t>(blocks / kBlocksPerWorkStep, 1, 1 << 20));
    }

    // The memory the coefficients of a progressive file take while its
    // scans come in (a file read in one pass keeps a few rows).
    std::int64_t WorkingBytes() const
    {
        std::int64_t bytes = 0;
        for (int i = 0; i < cinfo.num_components; ++i) {
            const jpeg_component_info& component = cinfo.comp_info[i];
            const std::int64_t rows = cinfo.progressive_mode ? std::int64_t(component.height_in_blocks)
                                                             : std::int64_t(component.v_samp_factor) * 2;
            bytes += std::int64_t(component.width_in_blocks) * rows * std::int64_t(sizeof(JBLOCK));
        }
        return bytes;
    }

    static void Progress(j_common_ptr common)
    {
        auto* self = static_cast<JpegDecoder*>(common->client_data);
        const auto* decompress = reinterpret_cast<j_decompress_ptr>(common);
        if (decompress->progressive_mode && decompress->input_scan_number > self->caps->maxScans) {
            throw JpegStop {PictureFailure::TooManyScans};
        }
        if (self->caps->cancel && self->caps->cancel->load(std::memory_order_relaxed)) {
            throw JpegStop {PictureFailure::Cancelled};
        }
        if (!pclock::WorkStep(self->stepWeight)) {
            throw JpegStop {PictureFailure::PastTime};
        }
    }
};

// The largest reduction libjpeg makes while decoding that keeps at least
// the size wanted.
unsigned int Denominator(const jpeg_decompress_struct& cinfo, QSize wanted)
{
    if (!wanted.isValid() || wanted.isEmpty()) {
        return 1;
    }
    for (unsigned int denominator : {8u, 4u, 2u}) {
        const std::int64_t width = (std::int64_t(cinfo.image_width) + denominator - 1) / denominator;
        const std::int64_t height = (std::int64_t(cinfo.image_height) + denominator - 1) / denominator;
        if (width >= wanted.width() && height >= wanted.height()) {
            return denominator;
        }
    }
    return 1;
}

DecodedPicture DecodeJpeg(std::span<const std::uint8_t> bytes, QSize wanted, const PictureCaps& caps)
{
    DecodedPicture out;
    try {
        JpegDecoder decoder(bytes, caps);
        decoder.ReadHeader();
        jpeg_decompress_struct& cinfo = decoder.cinfo;
        if (cinfo.progressive_mode && CountJpegScans(bytes) > caps.maxScans) {
            return {QImage(), PictureFailure::TooManyScans};
        }
        if (decoder.WorkingBytes() > caps.maxBytes) {
            return {QImage(), PictureFailure::TooLarge};
        }
        QImage::Format format = QImage::Format_RGB32;
        bool cmyk = false;
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            format = QImage::Format_Grayscale8;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default:
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            cinfo.out_color_space = JCS_EXT_BGRA;
#else
            cinfo.out_color_space = JCS_EXT_ARGB;
#endif
            break;
        }
        cinfo.scale_num = 1;
        cinfo.scale_denom = Denominator(cinfo, wanted);
        jpeg_calc_output_dimensions(&cinfo);
        const std::int64_t width = cinfo.output_width;
        const std::int64_t height = cinfo.output_height;
        if (width * height * 4 > caps.maxBytes || width > 65535 || height > 65535) {
            return {QImage(), PictureFailure::TooLarge};
        }
        QImage image(int(width), int(height), format);
        if (image.isNull()) {
            return {QImage(), PictureFailure::TooLarge};
        }
        std::vector<JSAMPLE> cmykRow(cmyk ? size_t(width) * 4 : 0);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            JSAMPROW row = cmyk ? cmykRow.data() : image.scanLine(y);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) {
                break;
            }
            if (cmyk) {
                // Adobe's CMYK is stored inverted; the others are not.
                const bool inverted = cinfo.saw_Adobe_marker;
                auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (std::int64_t x = 0; x < width; ++x) {
                    const JSAMPLE* p = cmykRow.data() + 4 * x;
                    const int c = inverted ? p[0] : 255 - p[0];
                    const int m = inverted ? p[1] : 255 - p[1];
                    const int ye = inverted ? p[2] : 255 - p[2];
                    const int k = inverted ? p[3] : 255 - p[3];
                    to[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
                }
            }
        }
        if (cinfo.density_unit == 1 || cinfo.density_unit == 2) {
            const double perMetre = cinfo.density_unit == 1 ? 1.0 / 0.0254 : 100.0;
            image.setDotsPerMeterX(int(cinfo.X_density * perMetre + 0.5));
            image.setDotsPerMeterY(int(cinfo.Y_density * perMetre + 0.5));
        }
        jpeg_finish_decompress(&cinfo);
        out.image = std::move(image);
    } catch (const JpegStop& stop) {
        return {QImage(), stop.failure};
    }
    if (out.image.format() == QImage::Format_Grayscale8) {
        out.image = std::move(out.image).convertToFormat(QImage::Format_RGB32);
    }
    return out;
}

bool IsPng(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

// Ancillary chunks a PNG may hold that nothing here uses: they are passed
// over unread (a compressed text or colour profile is never inflated), and
// so is every chunk libpng does not know. pHYs (the resolution) and tRNS
// (the transparency) are read.
constexpr png_byte kSkippedPngChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sCAL\0sBIT\0"
                                         "sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
constexpr int kSkippedPngChunkCount = int(sizeof(kSkippedPngChunks) / 5);
// What libpng may keep of the chunks it does read, and the largest block it
// may allocate: a row of the widest picture (16-bit RGBA) or a chunk.
constexpr png_uint_32 kMaxPngCachedChunks = 32;
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t(1) << 20;
constexpr png_alloc_size_t kMaxPngBlock = png_alloc_size_t(32) << 20;
// libpng itself takes any side a PNG may state: a side past
// PictureCaps::kMaxSide is told as such once the header is read.
constexpr png_uint_32 kMaxPngSide = PNG_UINT_31_MAX;

png_voidp AllocatePng(png_structp /*png*/, png_alloc_size_t size)
{
    return size <= kMaxPngBlock ? std::malloc(size) : nullptr;
}

void FreePng(png_structp /*png*/, png_voidp block)
{
    std::free(block);
}

// The bytes a PNG is read from, and why its read stopped.
struct PngSource {
    std::span<const std::uint8_t> bytes;
    size_t at = 0;
    const PictureCaps* caps = nullptr;
    PictureFailure failure = PictureFailure::NotAPicture;
    // Set once every row has been read: what follows them (the rest of
    // the zlib stream, however long it inflates, and the chunks after it)
    // is not read.
    bool rowsRead = false;
    // The picture's rows, once its rows are being read.
    png_uint_32 height = 0;

    // A step of the decode's work (cancel and time): false, with the
    // reason kept, once it must stop.
    bool Step(std::int64_t weight)
    {
        if (const PictureFailure stop = pgdi::Step(*caps, weight); stop != PictureFailure::None) {
            failure = stop;
            return false;
        }
        return true;
    }
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    if (source->failure == PictureFailure::NotAPicture && message
        && (std::strstr(message, "limit") || std::strstr(message, "too large") || std::strstr(message, "memory"))) {
        source->failure = PictureFailure::TooLarge;
    }
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp /*png*/, png_const_charp /*message*/) { }

// Every read is a step of the work, so that no file (however many chunks
// it passes over) is read past its time.
void ReadPngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // After the last row of the last pass libpng goes on to the end of the
    // image data: the rows are in, and the read ends here.
    if (source->height > 0
        && (png_get_current_pass_number(png) >= 7 || png_get_current_row_number(png) >= source->height)) {
        source->rowsRead = true;
        png_longjmp(png, 1);
    }
    if (length > source->bytes.size() - source->at) {
        png_error(png, "the file ends early");
    }
    std::memcpy(data, source->bytes.data() + source->at, length);
    source->at += length;
    if (!source->Step(std::int64_t(length / kReadBytesPerWorkStep) + 1)) {
        png_longjmp(png, 1);
    }
}

// Runs libpng calls; an error of libpng (or a stop of the read) jumps back
// here and answers false. The calls leave no object with a destructor on
// the way.
template <class Calls> bool PngGuarded(png_structp png, Calls&& calls)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    calls();
    return true;
}

// A libpng read structure over bytes in memory, within the caps.
class PngReader {
public:
    PngReader(std::span<const std::uint8_t> bytes, const PictureCaps& caps)
    {
        m_source.bytes = bytes;
        m_source.caps = &caps;
        m_png = png_create_read_struct_2(
            PNG_LIBPNG_VER_STRING, &m_source, OnPngError, OnPngWarning, nullptr, AllocatePng, FreePng);
        if (!m_png) {
            return;
        }
        m_info = png_create_info_struct(m_png);
        png_set_read_fn(m_png, &m_source, ReadPngBytes);
        png_set_user_limits(m_png, kMaxPngSide, kMaxPngSide);
        png_set_chunk_cache_max(m_png, kMaxPngCachedChunks);
        png_set_chunk_malloc_max(m_png, kMaxPngChunkBytes);
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
        png_set_keep_unknown_chunks(m_png, PNG_HANDLE_CHUNK_NEVER, kSkippedPngChunks, kSkippedPngChunkCount);
    }
    ~PngReader() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }
    PngSource& Source() { return m_source; }
    // Why the read failed (the memory for libpng's structures counts as
    // too large).
    PictureFailure Failure() const { return m_png && m_info ? m_source.failure : PictureFailure::TooLarge; }

    // Reads the chunks up to the pixels.
    bool ReadInfo()
    {
        if (!m_png || !m_info) {
            return false;
        }
        png_structp png = m_png;
        png_infop info = m_info;
        if (!PngGuarded(png, [png, info] { png_read_info(png, info); })) {
            return false;
        }
        if (png_get_image_width(png, info) > png_uint_32(PictureCaps::kMaxSide)
            || png_get_image_height(png, info) > png_uint_32(PictureCaps::kMaxSide)) {
            m_source.failure = PictureFailure::TooLarge;
            return false;
        }
        return true;
    }
    QSize Size() const
    {
        return QSize(int(png_get_image_width(m_png, m_info)), int(png_get_image_height(m_png, m_info)));
    }

private:
    PngSource m_source;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The largest whole factor a picture can be reduced by while its rows are
// read that keeps at least the size wanted.
int PngReduction(QSize size, QSize wanted)
{
    if (!wanted.isValid() || wanted.isEmpty()) {
        return 1;
    }
    return std::max(1, std::min(size.width() / wanted.width(), size.height() / wanted.height()));
}

// Sums one row of 8-bit BGRA (or RGBA) pixels into the block's sums, the
// colours weighed by their alpha (so that the colour of a transparent pixel
// does not bleed into its neighbours).
void AddPremultiplied(const std::uint8_t* row, size_t pixels, std::uint32_t* sums)
{
    for (size_t x = 0; x < pixels; ++x) {
        const std::uint32_t alpha = row[4 * x + 3];
        for (size_t c = 0; c < 3; ++c) {
            sums[4 * x + c] += (row[4 * x + c] * alpha + 127) / 255;
        }
        sums[4 * x + 3] += alpha;
    }
}

DecodedPicture DecodePng(std::span<const std::uint8_t> bytes, QSize wanted, const PictureCaps& caps)
{
    PngReader reader(bytes, caps);
    if (!reader.ReadInfo()) {
        return {QImage(), reader.Failure()};
    }
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    const QSize size = reader.Size();
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // An interlaced picture comes whole before it can be reduced.
    const int factor = interlaced ? 1 : PngReduction(size, wanted);
    const std::int64_t width = (std::int64_t(size.width()) + factor - 1) / factor;
    const std::int64_t height = (std::int64_t(size.height()) + factor - 1) / factor;
    if (width * height * 4 > caps.maxBytes) {
        return {QImage(), PictureFailure::TooLarge};
    }
    const bool alpha
        = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    size_t rowBytes = 0;
    int passes = 1;
    // Every kind becomes 8-bit pixels of four bytes in the order of
    // QImage's 32-bit formats.
    if (!PngGuarded(png, [png, info, &rowBytes, &passes] {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            png_set_bgr(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
#else
            png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
#endif
            passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            rowBytes = png_get_rowbytes(png, info);
        })) {
        return {QImage(), reader.Failure()};
    }
    if (rowBytes != size_t(size.width()) * 4) {
        return {QImage(), PictureFailure::NotAPicture};
    }
    const QImage::Format format = factor > 1 ? QImage::Format_ARGB32_Premultiplied
        : alpha                              ? QImage::Format_ARGB32
                                             : QImage::Format_RGB32;
    QImage image(int(width), int(height), format);
    if (image.isNull()) {
        return {QImage(), PictureFailure::TooLarge};
    }
    PngSource& source = reader.Source();
    source.height = png_uint_32(size.height());
    // Each row inflated is a step of the work, weighed by its bytes. The
    // last row's read ends where libpng would go on past the rows.
    const std::int64_t rowWeight = std::int64_t(rowBytes) / kInflatedBytesPerWorkStep + 1;
    const auto readRow = [png, &source, rowWeight](png_bytep row) {
        return (PngGuarded(png, [png, row] { png_read_row(png, row, nullptr); }) || source.rowsRead)
            && source.Step(rowWeight);
    };
    if (factor == 1) {
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < size.height(); ++y) {
                if (!readRow(image.scanLine(y))) {
                    return {QImage(), reader.Failure()};
                }
            }
        }
    } else {
        // Each pixel is the average of the factor x factor block it covers
        // (fewer at the right and bottom edges): one row of the file and
        // one row of sums are held at a time.
        std::vector<std::uint8_t> row(rowBytes);
        std::vector<std::uint32_t> columns(rowBytes);
        png_bytep rowData = row.data();
        for (std::int64_t y = 0; y < size.height(); y += factor) {
            const std::int64_t rows = std::min<std::int64_t>(factor, size.height() - y);
            std::fill(columns.begin(), columns.end(), 0u);
            for (std::int64_t r = 0; r < rows; ++r) {
                if (!readRow(rowData)) {
                    return {QImage(), reader.Failure()};
                }
                AddPremultiplied(rowData, size_t(size.width()), columns.data());
            }
            auto* out = image.scanLine(int(y / factor));
            for (std::int64_t x = 0; x < width; ++x) {
                const std::int64_t first = x * factor;
                const std::int64_t across = std::min<std::int64_t>(factor, size.width() - first);
                const std::uint64_t pixels = std::uint64_t(across * rows);
                for (std::int64_t c = 0; c < 4; ++c) {
                    std::uint64_t sum = 0;
                    for (std::int64_t u = 0; u < across; ++u) {
                        sum += columns[size_t((first + u) * 4 + c)];
                    }
                    out[x * 4 + c] = std::uint8_t((sum + pixels / 2) / pixels);
                }
            }
        }
    }
    png_uint_32 xPerMetre = 0;
    png_uint_32 yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER && xPerMetre > 0
        && yPerMetre > 0 && xPerMetre < 1000000 && yPerMetre < 1000000) {
        image.setDotsPerMeterX(int(xPerMetre / factor));
        image.setDotsPerMeterY(int(yPerMetre / factor));
    }
    return {std::move(image), PictureFailure::None};
}

std::uint32_t Little16(std::span<const std::uint8_t> bytes, size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8;
}

std::uint32_t Little32(std::span<const std::uint8_t> bytes, size_t at)
{
    return Little16(bytes, at) | Little16(bytes, at + 2) << 16;
}

// A BMP's size from its info header (the core header of 12 bytes has sides
// of 16 bits, the others of 32); a negative height is a picture stored top
// down, of as many rows.
bool ReadBmpSize(std::span<const std::uint8_t> bytes, QSize& size)
{
    // Only a sane header states a size (a text behind "BM" states any).
    if (bytes.size() < kPictureKindBytes || PictureKindOf(bytes) != PictureKind::Bmp) {
        return false;
    }
    const std::uint32_t header = Little32(bytes, 14);
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (header == 12) {
        width = Little16(bytes, 18);
        height = Little16(bytes, 20);
    } else if (header >= 16) {
        width = std::int32_t(Little32(bytes, 18));
        height = std::int32_t(Little32(bytes, 22));
    }
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0) {
        return false;
    }
    size = QSize(int(std::min<std::int64_t>(width, 1 << 30)), int(std::min<std::int64_t>(height, 1 << 30)));
    return true;
}

// Passes over a GIF's data sub-blocks from `at`; false when the bytes end
// first.
bool SkipGifSubBlocks(std::span<const std::uint8_t> bytes, size_t& at)
{
    while (at < bytes.size()) {
        const size_t length = bytes[at];
        at += 1 + length;
        if (length == 0) {
            return true;
        }
    }
    return false;
}

// A GIF's size as a decode of it makes it: its logical screen, or the
// widest and highest of its frames where one is larger (each frame's
// descriptor gives its own sides, whatever the screen states). Every
// block is passed over by its lengths; the frames of bytes that end early
// count as far as they come.
bool ReadGifSize(std::span<const std::uint8_t> bytes, QSize& size)
{
    if (bytes.size() < 13) {
        return false;
    }
    std::uint32_t width = Little16(bytes, 6);
    std::uint32_t height = Little16(bytes, 8);
    const auto table = [](std::uint8_t flags) { return (flags & 0x80) != 0 ? size_t(3) << ((flags & 7) + 1) : 0; };
    size_t at = 13 + table(bytes[10]);
    bool frame = false;
    while (at < bytes.size()) {
        const std::uint8_t block = bytes[at];
        if (block == 0x21) {
            at += 2;
            if (!SkipGifSubBlocks(bytes, at)) {
                break;
            }
        } else if (block == 0x2C) {
            if (at + 10 > bytes.size()) {
                break;
            }
            frame = true;
            width = std::max(width, Little16(bytes, at + 5));
            height = std::max(height, Little16(bytes, at + 7));
            // The descriptor, its colour table, the LZW code size.
            at += 10 + table(bytes[at + 9]) + 1;
            if (!SkipGifSubBlocks(bytes, at)) {
                break;
            }
        } else {
            // The trailer, or damage: no frame follows.
            break;
        }
    }
    // A GIF without a frame holds no picture.
    if (!frame || width == 0 || height == 0) {
        return false;
    }
    size = QSize(int(width), int(height));
    return true;
}

// A TIFF's size from its first directory (the picture a decode reads).
bool ReadTiffSize(std::span<const std::uint8_t> bytes, QSize& size)
{
    if (bytes.size() < 8) {
        return false;
    }
    const bool big = bytes[0] == 'M';
    const auto read16 = [&bytes, big](size_t at) {
        return big ? std::uint32_t(bytes[at]) << 8 | bytes[at + 1] : Little16(bytes, at);
    };
    const auto read32 = [&read16, big](size_t at) {
        return big ? read16(at) << 16 | read16(at + 2) : read16(at) | read16(at + 2) << 16;
    };
    const size_t directory = read32(4);
    if (directory < 8 || directory + 2 > bytes.size()) {
        return false;
    }
    const size_t entries = read16(directory);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (size_t i = 0; i < entries && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = read16(entry);
        const std::uint32_t type = read16(entry + 2);
        // SHORT or LONG, one value, in the entry itself.
        const std::uint32_t value = type == 3 ? read16(entry + 8) : type == 4 ? read32(entry + 8) : 0;
        if (tag == 256) {
            width = value;
        } else if (tag == 257) {
            height = value;
        }
    }
    if (width == 0 || height == 0) {
        return false;
    }
    size = QSize(int(std::min<std::uint32_t>(width, 1u << 30)), int(std::min<std::uint32_t>(height, 1u << 30)));
    return true;
}

// The picture's bytes as a device whose every read is a step of the work
// (and a look at the cancel flag): a decoder that reads through it stops
// at its next read once the work has passed its limit, the read failing.
// Unbuffered, so that each read the decoder makes comes here.
class SteppedBytes final : public QIODevice {
public:
    SteppedBytes(std::span<const std::uint8_t> bytes, const PictureCaps& caps)
        : m_bytes(bytes)
        , m_caps(caps)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return qint64(m_bytes.size()); }
    PictureFailure Failure() const { return m_failure; }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        if (m_failure != PictureFailure::None) {
            return -1;
        }
        const qint64 at = pos();
        const qint64 count = std::clamp<qint64>(qint64(m_bytes.size()) - at, 0, most);
        // A byte of a GIF's codes may stand for thousands of pixels: the
        // clock is read at about every read of a few KiB.
        if (const PictureFailure stop = Step(m_caps, count / kCompressedBytesPerWorkStep + 1);
            stop != PictureFailure::None) {
            m_failure = stop;
            return -1;
        }
        if (count > 0) {
            std::memcpy(data, m_bytes.data() + at, size_t(count));
        }
        return count;
    }
    qint64 writeData(const char* /*data*/, qint64 /*count*/) override { return -1; }

private:
    static constexpr qint64 kCompressedBytesPerWorkStep = 16;
    std::span<const std::uint8_t> m_bytes;
    const PictureCaps& m_caps;
    PictureFailure m_failure = PictureFailure::None;
};

// The one Qt reader of each kind it decodes here.
const char* QtFormatOf(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Gif:
        return "gif";
    case PictureKind::Bmp:
        return "bmp";
    case PictureKind::Tiff:
        return "tiff";
    default:
        return nullptr;
    }
}

// Decodes a GIF, BMP or TIFF through Qt's reader of that format alone, the
// size its header states (its own reading, ReadPictureHeader) checked and
// charged before any pixel is decoded.
DecodedPicture DecodeWithQt(std::span<const std::uint8_t> bytes, const PictureCaps& caps)
{
    const char* format = QtFormatOf(PictureKindOf(bytes));
    PictureHeader header;
    if (!format || !ReadPictureHeader(bytes, header)) {
        return {QImage(), header.failure == PictureFailure::None ? PictureFailure::NotAPicture : header.failure};
    }
    const QSize size = header.size;
    if (std::int64_t(size.width()) * size.height() * 4 > caps.maxBytes) {
        return {QImage(), PictureFailure::TooLarge};
    }
    // The pixels are charged before they are decoded (the clock read at
    // once for a large picture), and every read of the bytes is a step.
    if (!pclock::WorkStep(std::uint32_t(
            std::min<std::int64_t>(std::int64_t(size.width()) * size.height() / kPixelsPerWorkStep, 1 << 30)))) {
        return {QImage(), PictureFailure::PastTime};
    }
    // No scaled size is given to the reader: none of these readers reduces
    // while it decodes, and the reader's own reduction of the whole picture
    // afterwards is one long call that no cancel reaches (ReducePicture
    // does it in steps).
    SteppedBytes device(bytes, caps);
    QImageReader reader(&device, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setAllocationLimit(int(std::clamp<std::int64_t>(caps.maxBytes >> 20, 1, 1 << 20)));
    QImage image;
    const bool read = reader.read(&image) && !image.isNull();
    // A reader whose read failed may still answer the rows it had (a BMP's
    // runs end at the first byte not read): a decode that was stopped is
    // no picture.
    if (device.Failure() != PictureFailure::None) {
        return {QImage(), device.Failure()};
    }
    if (!read) {
        return {QImage(), PictureFailure::NotAPicture};
    }
    return {std::move(image), PictureFailure::None};
}

} // namespace

StatedPictureSize ReadStatedPictureSize(std::span<const std::uint8_t> bytes)
{
    StatedPictureSize stated;
    const auto read32 = [&bytes](size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 | std::uint32_t(bytes[at + 2]) << 8
            | bytes[at + 3];
    };
    constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const size_t signature = std::min(bytes.size(), sizeof(kPngSignature));
    if (signature > 0 && std::equal(bytes.begin(), bytes.begin() + signature, kPngSignature)) {
        // The signature, then IHDR's length (13), its type, width and height.
        if (bytes.size() < 24) {
            stated.answer = StatedPictureSize::NeedMore;
            return stated;
        }
        const std::uint32_t width = read32(16);
        const std::uint32_t height = read32(20);
        if (read32(8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 || width == 0 || height == 0
            || width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) {
            return stated;
        }
        stated.answer = StatedPictureSize::Stated;
        stated.size
            = QSize(int(std::min<std::uint32_t>(width, 1u << 30)), int(std::min<std::uint32_t>(height, 1u << 30)));
        return stated;
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        // The file header, then the info header's length, width and height.
        if (bytes.size() < kPictureKindBytes) {
            stated.answer = StatedPictureSize::NeedMore;
        } else if (ReadBmpSize(bytes, stated.size)) {
            stated.answer = StatedPictureSize::Stated;
        }
        return stated;
    }
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        if (bytes.size() == 1 && bytes[0] == 0xFF) {
            stated.answer = StatedPictureSize::NeedMore;
        }
        return stated;
    }
    // Marker by marker from SOI: each segment's length takes the walk to the
    // next one. Fill bytes (0xFF) may stand before a marker.
    size_t at = 2;
    for (;;) {
        while (at < bytes.size() && bytes[at] == 0xFF && at + 1 < bytes.size() && bytes[at + 1] == 0xFF) {
            ++at;
        }
        if (at + 4 > bytes.size()) {
            break;
        }
        if (bytes[at] != 0xFF) {
            return stated;
        }
        const std::uint8_t marker = bytes[at + 1];
        // Markers without a segment: TEM, RSTn; SOI or EOI or a scan before
        // the frame header is damage.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) {
            return stated;
        }
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2) {
            return stated;
        }
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length, precision, height, width.
            if (at + 9 > bytes.size()) {
                break;
            }
            const int height = int(bytes[at + 5]) << 8 | bytes[at + 6];
            const int width = int(bytes[at + 7]) << 8 | bytes[at + 8];
            if (width == 0) {
                return stated;
            }
            // A height of 0 is told later (DNL): the frame states no size.
            if (height == 0) {
                return stated;
            }
            stated.answer = StatedPictureSize::Stated;
            stated.size = QSize(width, height);
            return stated;
        }
        at += 2 + length;
    }
    stated.answer = StatedPictureSize::NeedMore;
    stated.before = std::int64_t(at);
    return stated;
}

bool ReadPictureHeader(std::span<const std::uint8_t> bytes, PictureHeader& header)
{
    header = PictureHeader();
    if (IsJpeg(bytes)) {
        const PictureCaps caps;
        try {
            JpegDecoder decoder(bytes, caps);
            decoder.ReadHeader();
            header.jpeg = true;
            header.size = QSize(int(std::min<JDIMENSION>(decoder.cinfo.image_width, 65535)),
                int(std::min<JDIMENSION>(decoder.cinfo.image_height, 65535)));
            header.progressive = decoder.cinfo.progressive_mode;
            header.scans = CountJpegScans(bytes);
            header.workingBytes = decoder.WorkingBytes();
        } catch (const JpegStop&) {
            header.failure = PictureFailure::NotAPicture;
            return false;
        }
    } else if (IsPng(bytes)) {
        const PictureCaps caps;
        PngReader reader(bytes, caps);
        if (!reader.ReadInfo()) {
            header.failure = reader.Failure();
            if (header.failure == PictureFailure::TooLarge) {
                header.size = QSize(int(png_get_image_width(reader.Png(), reader.Info())),
                    int(png_get_image_height(reader.Png(), reader.Info())));
            }
            return false;
        }
        header.size = reader.Size();
    } else {
        // Read here, not by the decoder's own header reader: a BMP stored
        // top down or a GIF whose frame is larger than its screen states
        // another size there than the decode makes.
        QSize size;
        const PictureKind kind = PictureKindOf(bytes);
        const bool read = (kind == PictureKind::Bmp && ReadBmpSize(bytes, size))
            || (kind == PictureKind::Gif && ReadGifSize(bytes, size))
            || (kind == PictureKind::Tiff && ReadTiffSize(bytes, size));
        header.size = read ? size : QSize();
    }
    if (!header.size.isValid() || header.size.isEmpty()) {
        header.failure = PictureFailure::NotAPicture;
        return false;
    }
    if (header.size.width() > PictureCaps::kMaxSide || header.size.height() > PictureCaps::kMaxSide) {
        header.failure = PictureFailure::TooLarge;
        return false;
    }
    header.workPixels = std::int64_t(header.size.width()) * header.size.height()
        * (header.progressive ? std::max(header.scans, 1) : 1);
    return true;
}

DecodedPicture ReducePicture(const QImage& image, QSize size, const PictureCaps& caps)
{
    if (image.isNull() || !size.isValid() || size.isEmpty() || size == image.size() || size.width() > image.width()
        || size.height() > image.height()) {
        return {image, PictureFailure::None};
    }
    // About this many of the picture's pixels a band.
    constexpr std::int64_t kBandPixels = std::int64_t(1) << 20;
    const std::int64_t width = image.width();
    const std::int64_t sourceHeight = image.height();
    const std::int64_t height = size.height();
    const std::int64_t sourceRows = std::max<std::int64_t>(1, kBandPixels / width);
    const std::int64_t bandRows = std::clamp<std::int64_t>(sourceRows * height / sourceHeight, 1, height);
    QImage reduced;
    for (std::int64_t top = 0; top < height; top += bandRows) {
        const std::int64_t rows = std::min(bandRows, height - top);
        const std::int64_t from = top * sourceHeight / height;
        const std::int64_t to = top + rows == height ? sourceHeight : (top + rows) * sourceHeight / height;
        if (const PictureFailure stop = Step(caps, (to - from) * width / kPixelsPerWorkStep);
            stop != PictureFailure::None) {
            return {QImage(), stop};
        }
        // The band's rows where they are, not copied; pixels of a palette
        // in colours (Qt reduces those by sampling, not smoothly).
        QImage band(image.constScanLine(int(from)), int(width), int(to - from), image.bytesPerLine(), image.format());
        band.setColorTable(image.colorTable());
        if (band.format() < QImage::Format_RGB32) {
            band = std::move(band).convertToFormat(
                band.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        }
        QImage part = band.scaled(QSize(size.width(), int(rows)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (part.isNull()) {
            return {QImage(), PictureFailure::TooLarge};
        }
        if (reduced.isNull()) {
            reduced = QImage(size, part.format());
            if (reduced.isNull()) {
                return {QImage(), PictureFailure::TooLarge};
            }
            reduced.setColorTable(part.colorTable());
        } else if (part.format() != reduced.format()) {
            part = std::move(part).convertToFormat(reduced.format());
        }
        const size_t rowBytes = size_t(std::min(part.bytesPerLine(), reduced.bytesPerLine()));
        for (std::int64_t row = 0; row < rows; ++row) {
            std::memcpy(reduced.scanLine(int(top + row)), part.constScanLine(int(row)), rowBytes);
        }
    }
    reduced.setDotsPerMeterX(image.dotsPerMeterX());
    reduced.setDotsPerMeterY(image.dotsPerMeterY());
    return {std::move(reduced), PictureFailure::None};
}

DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, QSize size, const PictureCaps& caps)
{
    DecodedPicture decoded = IsJpeg(bytes) ? DecodeJpeg(bytes, size, caps)
        : IsPng(bytes)                     ? DecodePng(bytes, size, caps)
                                           : DecodeWithQt(bytes, caps);
    if (!decoded.image.isNull() && size.isValid() && !size.isEmpty()
        && (decoded.image.width() > size.width() || decoded.image.height() > size.height())) {
        return ReducePicture(decoded.image, decoded.image.size().boundedTo(size), caps);
    }
    return decoded;
}

} // namespace pgdi
