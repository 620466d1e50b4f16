/*
 * Reads and writes JPEG through libjpeg, with the error, source, destination and progress managers
 * held in one JpegClient that each callback reaches through client_data. Errors and the format's
 * own failures are thrown as Exception from the callbacks, caught in each entry point, and mapped
 * to a FormatError by ErrorOf. Reading starts a JpegReader, which installs the managers and reads
 * the header. ReadImage then picks the raster kind and output space, lets the decoder scale down
 * by 2, 4 or 8 and decodes rows straight into the raster. It inverts Adobe CMYK, attaches any ICC
 * profile and may convert CMYK to RGB. Writing goes through DoWrite, which can convert the raster
 * to the depth in the options, and WriteImage compresses it row by row.
 */
#include "render/graphics/jpeg_format.h"

#include "render/base/oxa_budget.h"
#include "render/graphics/format_io.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace KelvGraphics {

namespace {

// One buffer serves whichever direction the call takes: input for a read, output for a write.
constexpr size_t kIoBufferSize = 10000;
// Codes of the format's own errors (libjpeg's codes are small positive
// numbers).
constexpr int kTooManyScans = -1;
// Negative, so they cannot clash with libjpeg's codes.
constexpr int kWriteFailed = -2;
constexpr int kPastTime = -3;

// The error manager, the source and the destination of one call, with the
// stream and the buffer they share.
struct JpegClient {
    // The libjpeg managers live in the client so that a single object owns them for the whole
    // call.
    jpeg_error_mgr error {};
    jpeg_source_mgr source {};
    jpeg_destination_mgr destination {};
    jpeg_progress_mgr progress {};
    OxaInStream* input = nullptr; // of a read
    OxaOutStream* output = nullptr; // of a write
    std::vector<JOCTET> buffer = std::vector<JOCTET>(kIoBufferSize);
    // Set by FillInputBuffer; ErrorOf and ReadImage read it to report Truncated.
    bool endInserted = false; // the stream ended and an end marker stood in
};

JpegClient& ClientOf(j_common_ptr cinfo)
{
    // client_data is set by InstallClient, which must run before libjpeg calls any callback.
    return *static_cast<JpegClient*>(cinfo->client_data);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    // The message is formatted into a JMSG_LENGTH_MAX buffer and thrown with libjpeg's msg_code.
    // Control goes back to the caller's catch instead of libjpeg's default exit.
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    throw Exception(text, cinfo->err->msg_code);
}

void OutputMessage(j_common_ptr /*cinfo*/)
{
    // Warnings are silent.
}

void InitSource(j_decompress_ptr cinfo)
{
    // With an empty buffer, libjpeg calls FillInputBuffer at its first read.
    cinfo->src->next_input_byte = nullptr;
    cinfo->src->bytes_in_buffer = 0;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegClient& client = ClientOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Reads up to the buffer's size, 10000 bytes.
    int64_t n = client.input->Read(client.buffer.data(), static_cast<int64_t>(client.buffer.size()));
    if (n <= 0) {
        // The stream ended: an end-of-image marker lets libjpeg finish.
        client.buffer[0] = 0xFF;
        client.buffer[1] = JPEG_EOI;
        n = 2;
        client.endInserted = true;
        // The warning goes through libjpeg's message path, and OutputMessage prints nothing.
        WARNMS(cinfo, JWRN_JPEG_EOF);
    }
    cinfo->src->next_input_byte = client.buffer.data();
    // Always returns TRUE, so the decoder never suspends. After the end, each refill supplies
    // another 2-byte end marker.
    cinfo->src->bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    // Skips across refills. Past the end, each refill brings 2 inserted bytes, so the loop still
    // ends: a skip of 5 takes 2, 2 and 1.
    while (count > 0) {
        if (source->bytes_in_buffer == 0) {
            FillInputBuffer(cinfo);
        }
        const size_t n = std::min<size_t>(source->bytes_in_buffer, static_cast<size_t>(count));
        source->next_input_byte += n;
        source->bytes_in_buffer -= n;
        count -= static_cast<long>(n);
    }
}

// Nothing to release; the stream belongs to the caller.
void TermSource(j_decompress_ptr /*cinfo*/) { }

void InitDestination(j_compress_ptr cinfo)
{
    JpegClient& client = ClientOf(reinterpret_cast<j_common_ptr>(cinfo));
    // libjpeg writes its output straight into the client buffer.
    cinfo->dest->next_output_byte = client.buffer.data();
    cinfo->dest->free_in_buffer = client.buffer.size();
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegClient& client = ClientOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Called when the buffer is full, so all of it is written. A failed write throws kWriteFailed,
    // which ErrorOf reports as Io.
    if (!formatio::WriteAll(*client.output, client.buffer.data(), static_cast<int64_t>(client.buffer.size()))) {
        throw Exception("a write failed", kWriteFailed);
    }
    cinfo->dest->next_output_byte = client.buffer.data();
    cinfo->dest->free_in_buffer = client.buffer.size();
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    JpegClient& client = ClientOf(reinterpret_cast<j_common_ptr>(cinfo));
    // Only the used part is written: the buffer size less what is still free.
    const auto used = static_cast<int64_t>(client.buffer.size() - cinfo->dest->free_in_buffer);
    if (!formatio::WriteAll(*client.output, client.buffer.data(), used)) {
        throw Exception("a write failed", kWriteFailed);
    }
}

// Ends a progressive file whose scans pass the cap, and a decode whose
// piece of work has passed its limit: each row of blocks the decoder goes
// through (in every scan) is a step of the work, weighed by its blocks.
void CheckProgress(j_common_ptr cinfo)
{
    // Only readers install this monitor; a compressor returns early.
    if (!cinfo->is_decompressor) {
        return;
    }
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->progressive_mode && decompress->input_scan_number > kMaxJpegScans) {
        throw Exception("too many progressive scans", kTooManyScans);
    }
    int64_t blocks = 0;
    for (int i = 0; i < decompress->num_components; ++i) {
        // Sums each component's width in blocks times its vertical sampling. A 640-wide 4:2:0
        // image gives 80 × 2 + 40 + 40 = 240.
        blocks += int64_t(decompress->comp_info[i].width_in_blocks) * decompress->comp_info[i].v_samp_factor;
    }
    // A false return from OxaWorkStep means the work's limit has passed.
    if (!OxaWorkStep(blocks)) {
        throw Exception("the work's time is up", kPastTime);
    }
}

void InstallClient(j_common_ptr cinfo, JpegClient& client)
{
    // jpeg_std_error fills the standard manager, and two of its hooks are replaced. Both readers
    // and writers call this before jpeg_create_*, so errors raised while the object is created
    // already throw.
    cinfo->err = jpeg_std_error(&client.error);
    client.error.error_exit = ErrorExit;
    client.error.output_message = OutputMessage;
    cinfo->client_data = &client;
}

// A decompression object with its client; destroyed with this object.
struct JpegReader {
    JpegClient client;
    jpeg_decompress_struct cinfo {};
    bool created = false;

    // The object is destroyed only if jpeg_create_decompress ran, on every exit path including a
    // throw.
    ~JpegReader()
    {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }

    // Creates the object over the stream and reads the header.
    void Start(OxaInStream& stream)
    {
        client.input = &stream;
        InstallClient(reinterpret_cast<j_common_ptr>(&cinfo), client);
        jpeg_create_decompress(&cinfo);
        created = true;
        // Caps libjpeg's memory; ErrorOf reports its out-of-memory and backing-store errors as
        // TooLarge.
        cinfo.mem->max_memory_to_use = kMaxJpegMemory;
        client.progress.progress_monitor = CheckProgress;
        cinfo.progress = &client.progress;
        client.source.init_source = InitSource;
        client.source.fill_input_buffer = FillInputBuffer;
        client.source.skip_input_data = SkipInputData;
        client.source.resync_to_restart = jpeg_resync_to_restart;
        client.source.term_source = TermSource;
        cinfo.src = &client.source;
        // Keeps APP2 markers up to their full length so CollectProfile can read ICC data after
        // decoding.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
        // With TRUE, a stream without an image raises an error. A missing start marker throws
        // JERR_NO_SOI, reported as NotThisFormat.
        jpeg_read_header(&cinfo, TRUE);
    }
};

// Owns a compression object and its client; the object is destroyed only if it was created.
struct JpegWriter {
    JpegClient client;
    jpeg_compress_struct cinfo {};
    bool created = false;

    ~JpegWriter()
    {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }
};

// The error code of a caught exception.
FormatError ErrorOf(const Exception& e, bool endInserted)
{
    // A failed write is reported as Io before anything else.
    if (e.GetCode() == kWriteFailed) {
        return FormatError::Io;
    }
    // Once an end marker has stood in for missing data, any other error is reported as Truncated,
    // even a corrupt-data error it caused.
    if (endInserted) {
        return FormatError::Truncated;
    }
    switch (e.GetCode()) {
    case kTooManyScans:
    case kPastTime:
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return FormatError::TooLarge;
    case JERR_NO_SOI:
        return FormatError::NotThisFormat;
    default:
        return FormatError::Corrupt;
    }
}

void ReportError(const char* text)
{
    // A null or empty text prints "Unknown exception".
    std::fprintf(stderr, "LibraryJPEG: %s\n", text && *text ? text : "Unknown exception");
}

// The ICC profile in the saved APP2 markers, parts joined in the order they
// occur; null when there is none.
std::unique_ptr<ColorProfile> CollectProfile(const jpeg_decompress_struct& cinfo)
{
    // The 12 bytes include the terminating NUL, so memcmp checks "ICC_PROFILE" and its NUL. The
    // profile data starts after a 14-byte header.
    static constexpr char kSignature[12] = "ICC_PROFILE";
    std::unique_ptr<ColorProfile> profile;
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        // Requires more than 14 bytes, so each part carries at least one profile byte.
        if (marker->marker != JPEG_APP0 + 2 || marker->data_length <= 14
            || std::memcmp(marker->data, kSignature, sizeof kSignature) != 0) {
            continue;
        }
        if (!profile) {
            profile = std::make_unique<ColorProfile>();
        }
        profile->bytes.insert(profile->bytes.end(), marker->data + 14, marker->data + marker->data_length);
    }
    return profile;
}

} // namespace

// The format owns its OptionsJPEG, which GetJPEGOptions returns for the read and write paths.
FormatJPEG::FormatJPEG()
    : Format(std::make_unique<OptionsJPEG>())
{
}

namespace {

void TakeHeader(const jpeg_decompress_struct& cinfo, OptionsJPEG& options)
{
    options.width = static_cast<int32_t>(cinfo.image_width);
    options.height = static_cast<int32_t>(cinfo.image_height);
    // Unit 1 is dots per inch and unit 2 is dots per centimetre: 118 per cm becomes 299.72 dpi.
    // Any other unit gives 72.
    switch (cinfo.density_unit) {
    case 1:
        options.xResolution = cinfo.X_density;
        options.yResolution = cinfo.Y_density;
        break;
    case 2:
        options.xResolution = cinfo.X_density * 2.54;
        options.yResolution = cinfo.Y_density * 2.54;
        break;
    default:
        options.xResolution = 72.0;
        options.yResolution = 72.0;
        break;
    }
    options.bitsPerSample = 8;
    // Reports 24 only when libjpeg's output space is RGB; any other space reports 8.
    options.bitsPerPixel = cinfo.out_color_space == JCS_RGB ? 24 : 8;
    // The raw libjpeg value of the space the file was coded in.
    options.colorSpace = static_cast<int32_t>(cinfo.jpeg_color_space);
    options.progressive = cinfo.progressive_mode ? 1 : 0;
}

} // namespace

bool FormatJPEG::DoReadInfo(OxaInStream& stream, int32_t page)
{
    // Only page 0 exists.
    if (page > 0) {
        return Fail(FormatError::NotThisFormat);
    }
    // The reader's destructor frees the libjpeg object on every exit, the throwing ones included.
    auto reader = std::make_unique<JpegReader>();
    try {
        reader->Start(stream);
        TakeHeader(reader->cinfo, GetJPEGOptions());
        return true;
    } catch (const Exception& e) {
        ReportError(e.what());
        return Fail(ErrorOf(e, reader->client.endInserted));
    } catch (...) {
        ReportError(nullptr);
        return Fail(FormatError::Corrupt);
    }
}

std::unique_ptr<Raster> FormatJPEG::DoRead(OxaInStream& stream, int32_t page)
{
    if (page > 0) {
        Fail(FormatError::NotThisFormat);
        return nullptr;
    }
    return ReadImage(stream);
}

std::unique_ptr<Raster> FormatJPEG::ReadImage(OxaInStream& stream)
{
    auto reader = std::make_unique<JpegReader>();
    jpeg_decompress_struct& cinfo = reader->cinfo;
    OptionsJPEG& options = GetJPEGOptions();
    std::unique_ptr<Raster> raster;
    try {
        reader->Start(stream);
        TakeHeader(cinfo, options);
        // The output space must be set before jpeg_start_decompress; YCCK is decoded to CMYK.
        switch (cinfo.jpeg_color_space) {
        case JCS_GRAYSCALE:
            cinfo.out_color_space = JCS_GRAYSCALE;
            raster = std::make_unique<RasterGray>();
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo.out_color_space = JCS_CMYK;
            raster = std::make_unique<RasterCMYK>();
            break;
        default:
            cinfo.out_color_space = JCS_RGB;
            raster = std::make_unique<RasterRGB>();
            break;
        }
        // The decoder reduces by 2, 4 or 8 while it decodes, at a fraction
        // of the cost of the whole picture.
        const int32_t factor = options.ReductionFor(cinfo.image_width, cinfo.image_height);
        // Rounds the reduction down to 8, 4, 2 or 1: a factor of 5 gives 4, 12 gives 8, and 1 or
        // less gives 1.
        const int denominator = factor >= 8 ? 8 : factor >= 4 ? 4 : factor >= 2 ? 2 : 1;
        cinfo.scale_num = 1;
        cinfo.scale_denom = static_cast<unsigned int>(denominator);
        // Fills output_width and output_height for the scale, rounding up: 1001 pixels at 1/4
        // gives 251.
        jpeg_calc_output_dimensions(&cinfo);
        const int64_t width = cinfo.output_width;
        const int64_t height = cinfo.output_height;
        // DecodedRasterFits sees the full image size and the scale before any memory is taken.
        if (!DecodedRasterFits(cinfo.image_width, cinfo.image_height, raster->GetBitsPerPixel(), denominator)
            || !raster->Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 1)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
        // Each decoded row holds width × components bytes and must fit in the raster's row stride.
        if (width * cinfo.output_components > raster->GetRowStride()) {
            // libjpeg would write past the rows.
            Fail(FormatError::Unsupported);
            return nullptr;
        }
        // With no resolution and a reduction of 4, the raster gets 18 dpi; 300 dpi halved gives
        // 150.
        if (denominator > 1) {
            // A file without a resolution is taken at 72 dots per inch: the
            // reduced picture keeps the size that gives it.
            raster->SetResolution((options.xResolution > 0.0 ? options.xResolution : 72.0) / denominator,
                (options.yResolution > 0.0 ? options.yResolution : 72.0) / denominator);
        } else {
            // At full size the resolution passes through unchanged, even when it is 0.
            raster->SetResolution(options.xResolution, options.yResolution);
        }
        // The rows point into the raster's own memory, so libjpeg decodes straight into it.
        std::vector<JSAMPROW> rows(static_cast<size_t>(height));
        for (int64_t y = 0; y < height; ++y) {
            rows[static_cast<size_t>(y)] = raster->GetRow(static_cast<int32_t>(y));
        }
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION done = cinfo.output_scanline;
            // Reads from the first row not yet done. A zero count stops the loop so it cannot
            // spin.
            if (jpeg_read_scanlines(&cinfo, rows.data() + done, cinfo.output_height - done) == 0) {
                break;
            }
        }
        if (cinfo.saw_Adobe_marker && raster->IsKind("cmyk")) {
            // Adobe's CMYK is stored inverted.
            uint8_t* pixels = raster->GetPixels();
            // Every byte of the buffer is inverted, row padding included.
            for (int64_t i = 0; i < raster->GetBufferSize(); ++i) {
                pixels[i] = static_cast<uint8_t>(~pixels[i]);
            }
        }
        // (The saved markers go with the image's memory when it finishes.)
        std::unique_ptr<ColorProfile> profile = CollectProfile(cinfo);
        jpeg_finish_decompress(&cinfo);
        if (profile) {
            raster->SetColorProfile(std::move(profile));
        }
    } catch (const Exception& e) {
        ReportError(e.what());
        Fail(ErrorOf(e, reader->client.endInserted));
        return nullptr;
    } catch (...) {
        ReportError(nullptr);
        Fail(FormatError::Corrupt);
        return nullptr;
    }
    // The conversion runs after the try, and a failed copy is reported as TooLarge.
    if (!options.keepCMYK && raster->IsKind("cmyk")) {
        raster = formatio::ConvertedCopy(*raster, "rgb");
        if (!raster) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
    }
    // Fail records the error, yet the raster is still returned.
    if (reader->client.endInserted) {
        // The rows the data did not reach are blank.
        Fail(FormatError::Truncated);
    }
    return raster;
}

bool FormatJPEG::DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page)
{
    // Only page 0 can be written.
    if (page > 0) {
        return Fail(FormatError::Unsupported);
    }
    OptionsJPEG& options = GetJPEGOptions();
    // Without convert, the raster goes as it is, and WriteImage refuses kinds it cannot write.
    if (!options.convert) {
        return WriteImage(stream, raster);
    }
    // The depth asked for stays in the options for later writes.
    if (options.bitsPerPixel != 8 && options.bitsPerPixel != 24) {
        if (raster.IsKind("mono") || raster.IsKind("gray")) {
            // Mono or gray becomes 8. CMYK becomes 32 with keepCMYK, which later leaves the kind
            // unchanged, or 24 otherwise; anything else becomes 24.
            options.bitsPerPixel = 8;
        } else if (raster.IsKind("cmyk")) {
            options.bitsPerPixel = options.keepCMYK ? 32 : 24;
        } else {
            options.bitsPerPixel = 24;
        }
    }
    const char* kind = nullptr;
    // Only depths 24 and 8 ask for a conversion, and only when the raster is not already of that
    // kind.
    if (options.bitsPerPixel == 24 && !raster.IsKind("rgb")) {
        kind = "rgb";
    } else if (options.bitsPerPixel == 8 && !raster.IsKind("gray")) {
        kind = "gray";
    }
    if (!kind) {
        return WriteImage(stream, raster);
    }
    const std::unique_ptr<Raster> converted = formatio::ConvertedCopy(raster, kind);
    // A failed conversion is reported as TooLarge.
    return converted ? WriteImage(stream, *converted) : Fail(FormatError::TooLarge);
}

bool FormatJPEG::WriteImage(OxaOutStream& stream, const Raster& raster)
{
    const OptionsJPEG& options = GetJPEGOptions();
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    // Mono, and CMYK without keepCMYK, are refused as Unsupported.
    if (raster.IsKind("rgb")) {
        components = 3;
        space = JCS_RGB;
    } else if (raster.IsKind("gray")) {
        components = 1;
        space = JCS_GRAYSCALE;
    } else if (raster.IsKind("cmyk") && options.keepCMYK) {
        components = 4;
        space = JCS_CMYK;
    } else {
        return Fail(FormatError::Unsupported);
    }
    const int32_t width = raster.GetWidth();
    const int32_t height = raster.GetHeight();
    // Sizes above libjpeg's largest dimension are refused before any object is created.
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        return Fail(FormatError::TooLarge);
    }
    double xResolution = 72.0;
    double yResolution = 72.0;
    raster.GetResolution(xResolution, yResolution);
    auto density = [](double dpi) {
        // Rounds half up, then keeps the value between 1 and 65535: 299.72 gives 300, and 0 gives
        // 1.
        const double value = std::trunc(dpi + 0.5);
        return static_cast<UINT16>(value < 1 ? 1 : (value > 65535 ? 65535 : value));
    };

    auto writer = std::make_unique<JpegWriter>();
    jpeg_compress_struct& cinfo = writer->cinfo;
    JpegClient& client = writer->client;
    client.output = &stream;
    // A one-row scratch buffer of 4 bytes per pixel, used only for CMYK.
    std::vector<JSAMPLE> inverted(space == JCS_CMYK ? static_cast<size_t>(width) * 4 : 0);
    try {
        InstallClient(reinterpret_cast<j_common_ptr>(&cinfo), client);
        jpeg_create_compress(&cinfo);
        writer->created = true;
        client.destination.init_destination = InitDestination;
        client.destination.empty_output_buffer = EmptyOutputBuffer;
        client.destination.term_destination = TermDestination;
        cinfo.dest = &client.destination;
        cinfo.image_width = static_cast<JDIMENSION>(width);
        cinfo.image_height = static_cast<JDIMENSION>(height);
        cinfo.input_components = components;
        cinfo.in_color_space = space;
        // jpeg_set_defaults depends on in_color_space, so the space is set first.
        jpeg_set_defaults(&cinfo);
        if (space == JCS_CMYK) {
            // YCCK carries an Adobe marker, whose readers invert CMYK.
            jpeg_set_colorspace(&cinfo, JCS_YCCK);
        }
        // With forceBaseline, the quantization tables are kept to baseline values.
        jpeg_set_quality(&cinfo, options.quality, options.forceBaseline ? TRUE : FALSE);
        // Unit 1: the densities are dots per inch.
        cinfo.density_unit = 1;
        cinfo.X_density = density(xResolution);
        cinfo.Y_density = density(yResolution);
        // TRUE writes the full set of tables.
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            const uint8_t* row = raster.GetRow(static_cast<int32_t>(cinfo.next_scanline));
            // libjpeg's row type is not const; it only reads the samples.
            JSAMPROW sample = const_cast<JSAMPROW>(row);
            if (!inverted.empty()) {
                for (size_t i = 0; i < inverted.size(); ++i) {
                    inverted[i] = static_cast<JSAMPLE>(~row[i]);
                }
                sample = inverted.data();
            }
            // One row per call; next_scanline advances with each.
            jpeg_write_scanlines(&cinfo, &sample, 1);
        }
        // Finishing flushes the rest through TermDestination, which throws if the write fails.
        jpeg_finish_compress(&cinfo);
    } catch (const Exception& e) {
        ReportError(e.what());
        // A write has no input stream, so nothing can be reported as truncated.
        return Fail(ErrorOf(e, false));
    } catch (...) {
        ReportError(nullptr);
        // Any exception other than Exception is reported as Io.
        return Fail(FormatError::Io);
    }
    return true;
}

} // namespace KelvGraphics
