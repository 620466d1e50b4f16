#include "platform/gdi-qt/picture_decoder.h"

#include "platform/clock/work_clock.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace pgdi {

namespace {

// Decoding takes some tens of nanoseconds a pixel, a block of 64 pixels
// about as much as an ordinary step of work (pclock::WorkStep).
constexpr std::int64_t kPixelsPerWorkStep = 32;
constexpr std::int64_t kBlocksPerWorkStep = 1;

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

QByteArray View(std::span<const std::uint8_t> bytes)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

DecodedPicture DecodeWithQt(std::span<const std::uint8_t> bytes, QSize wanted, const PictureCaps& caps)
{
    QByteArray data = View(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(int(std::clamp<std::int64_t>(caps.maxBytes >> 20, 1, 1 << 20)));
    const QSize size = reader.size();
    if (size.isValid()) {
        if (std::int64_t(size.width()) * size.height() * 4 > caps.maxBytes) {
            return {QImage(), PictureFailure::TooLarge};
        }
        // The pixels are decoded in one call: the work is charged before.
        if (!pclock::WorkStep(std::uint32_t(std::min<std::int64_t>(
                std::int64_t(size.width()) * size.height() / kPixelsPerWorkStep, std::int64_t(1) << 30)))) {
            return {QImage(), PictureFailure::PastTime};
        }
        if (wanted.isValid() && !wanted.isEmpty()
            && (size.width() > wanted.width() || size.height() > wanted.height())) {
            reader.setScaledSize(size.boundedTo(wanted));
        }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return {QImage(), PictureFailure::NotAPicture};
    }
    return {std::move(image), PictureFailure::None};
}

} // namespace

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
            return false;
        }
    } else {
        QByteArray data = View(bytes);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        header.size = reader.size();
    }
    if (!header.size.isValid() || header.size.isEmpty()) {
        return false;
    }
    header.workPixels = std::int64_t(header.size.width()) * header.size.height()
        * (header.progressive ? std::max(header.scans, 1) : 1);
    return true;
}

DecodedPicture DecodePicture(std::span<const std::uint8_t> bytes, QSize size, const PictureCaps& caps)
{
    DecodedPicture decoded = IsJpeg(bytes) ? DecodeJpeg(bytes, size, caps) : DecodeWithQt(bytes, size, caps);
    if (!decoded.image.isNull() && size.isValid() && !size.isEmpty()
        && (decoded.image.width() > size.width() || decoded.image.height() > size.height())) {
        decoded.image = decoded.image.scaled(
            decoded.image.size().boundedTo(size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return decoded;
}

} // namespace pgdi
