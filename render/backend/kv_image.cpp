/*
 * Loads pictures into rasters, edits their pixels and draws them onto a device context, checking
 * the current document's pixel and memory budgets along the way. KvImage keeps the path, page,
 * pixel and point sizes and the request. KvRasterImage adds the decoded raster, which is a chain
 * of pages, plus two cached device bitmaps: one of the whole picture and one scaled to its place.
 * Loading runs Load or LoadStream, then ReadFrom, then DecodePage; what no format reads goes to a
 * converter and is read back as BMP, and large byte streams may be decoded on a background thread
 * and taken under a key on a later call. Successful edits go through Replace or Changed, which
 * drop both cached bitmaps so the next draw rebuilds them.
 */
#include "render/backend/kv_image.h"

#include "render/backend/oxa_background_conversion.h"
#include "render/backend/oxa_magick_delegate.h"
#include "render/base/oxa_budget.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"
#include "render/graphics/bmp_format.h"
#include "render/graphics/detect.h"
#include "render/graphics/method.h"
#include "render/graphics/raster_color.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <system_error>

namespace {

// A picture of more pixels than this, drawn in a window, is decoded in the
// background: even read at the size of its place, a 16-megapixel PNG takes
// the drawing thread a twentieth of a second, and a layout may hold many.
constexpr int64_t kBackgroundDecodePixels = int64_t(4) << 20;

// A page a format decoded, and what the decoding came to.
struct DecodedPage {
    // Null when the format failed; `error` then says why, and TooLarge stops any other attempt.
    std::unique_ptr<KelvGraphics::Raster> raster;
    KelvGraphics::FormatError error = KelvGraphics::FormatError::None;
    // The page's size in the file, and whether it was read reduced.
    int32_t width = 0;
    int32_t height = 0;
    bool reduced = false;
};

// Decodes the page with `format` (detected from the stream) for a raster
// image of these reading options, no smaller than the fit where the reader
// can reduce.
DecodedPage DecodePage(KelvGraphics::Format& format, OxaInStream& stream, int32_t page, uint32_t readingOptions,
    int32_t fitWidth, int32_t fitHeight)
{
    // The options live on the format itself, so the reader sees these settings; after the read,
    // the same options hold the page's size in the file.
    KelvGraphics::Options& options = format.GetOptions();
    // Alpha is kept for every format but BMP, where only kKeepAlpha keeps it.
    options.alpha
        = format.GetFormatNumber() != KelvGraphics::kFormatBMP || (readingOptions & KvRasterImage::kKeepAlpha);
    options.keepCMYK = (readingOptions & KvRasterImage::kKeepCMYK) != 0;
    options.fitWidth = fitWidth;
    options.fitHeight = fitHeight;
    // Detection has already read from the stream, so the read starts again from the first byte.
    stream.Seek(0, 0);
    DecodedPage decoded;
    decoded.raster = KelvGraphics::ReadImagePages(format, stream, page, decoded.error);
    decoded.width = options.width;
    decoded.height = options.height;
    // True when the raster came out smaller on either side than the file's page: a 4000 x 3000
    // page read as 1000 x 750 gives true.
    decoded.reduced = decoded.raster
        && (decoded.raster->GetWidth() < options.width || decoded.raster->GetHeight() < options.height);
    return decoded;
}

uint32_t RoundHalfUp(double value)
{
    // Negative, zero and NaN all give 0, since NaN fails the comparison too.
    if (!(value > 0.0)) {
        return 0;
    }
    const double rounded = std::floor(value + 0.5);
    // Clamps at the largest uint32; 2.5 becomes floor(3.0) = 3, and 2.49 becomes 2.
    return rounded >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rounded);
}

std::filesystem::path NativePath(const OxaWString& path)
{
    // Paths go through OxaToNativePath so the std::filesystem calls see the platform's form of
    // them.
    return std::filesystem::path(OxaToNativePath(path));
}

// A picture refused for the pixel budget: its place is drawn as a
// placeholder, the document's budget hears it (its draw tells the caller
// that something was left out) and the log says why.
void LeaveOutBeyondBudget(int64_t width, int64_t height)
{
    if (OxaDocumentBudget* budget = OxaCurrentBudget()) {
        budget->NoteLeftOut(OxaBudgetKind::Pixels);
    }
    OxaLogEntry entry;
    entry.Log().WriteText("Image");
    const KelvGraphics::RasterLimits& limits = KelvGraphics::GetRasterLimits();
    // A size within maxDecodedPixels means the held-memory limit refused it, so the message names
    // maxHeldBytes in MB: 268435456 >> 20 gives 256.
    if (width > 0 && height > 0 && width * height <= limits.maxDecodedPixels) {
        // Within the pixel budget: the memory the process holds refused it.
        entry.Log().WriteText(" of ");
        entry.Log().WriteText(std::to_string(width).c_str());
        entry.Log().WriteText(" x ");
        entry.Log().WriteText(std::to_string(height).c_str());
        entry.Log().WriteText(" pixels is beyond the budget of ");
        entry.Log().WriteText(std::to_string(limits.maxHeldBytes >> 20).c_str());
        entry.Log().WriteText(" MB for the pictures held at once: drawn as a placeholder");
        return;
    }
    // Past the pixel limit, the size is written too; with a zero side, the product is 0 and only
    // the limit is named.
    if (width * height > KelvGraphics::GetRasterLimits().maxDecodedPixels) {
        entry.Log().WriteText(" of ");
        entry.Log().WriteText(std::to_string(width).c_str());
        entry.Log().WriteText(" x ");
        entry.Log().WriteText(std::to_string(height).c_str());
        entry.Log().WriteText(" pixels");
    }
    entry.Log().WriteText(" is beyond the limit of ");
    entry.Log().WriteText(std::to_string(KelvGraphics::GetRasterLimits().maxDecodedPixels).c_str());
    entry.Log().WriteText(" pixels: drawn as a placeholder");
}

} // namespace

// ---------------------------------------------------------------------------
// KvImageRequest

bool KvImageRequest::PreparesAlike(const KvImageRequest& other) const
{
    // Another request can reuse this one's result when every setting matches and its fit lies
    // within this fit. A request with no fit (both sides ≤ 0) covers any fit: an 800 x 600 fit
    // covers 640 x 480 but not 1024 x 480, nor a request without a fit.
    const bool largeEnough = (fitWidth <= 0 && fitHeight <= 0)
        || (other.fitWidth > 0 && other.fitHeight > 0 && other.fitWidth <= fitWidth && other.fitHeight <= fitHeight);
    return kind == other.kind && page == other.page && flags == other.flags && rotation == other.rotation
        && brightness == other.brightness && color == other.color && largeEnough;
}

// ---------------------------------------------------------------------------
// KvImage

bool KvImage::RasterizeInto(KvRasterImage*)
{
    // The base kind has no pixels to convert, so these three report failure.
    return false;
}

bool KvImage::ConvertToPcl(KvPclImage*)
{
    return false;
}

bool KvImage::ConvertToPs(KvPsImage*)
{
    return false;
}

int64_t KvImage::GetFileSize() const
{
    std::error_code error;
    // The error_code overload turns a missing or unreadable file into 0 instead of an exception.
    const auto size = std::filesystem::file_size(NativePath(m_path), error);
    return error ? 0 : static_cast<int64_t>(size);
}

bool KvImage::LoadFile(const OxaWString& path, int32_t page)
{
    if (path.IsEmpty()) {
        return false;
    }
    // A negative page keeps the page already set.
    if (page >= 0) {
        m_page = page;
    }
    // The path is set first because Load reads m_path.
    SetPath(path);
    return Load();
}

bool KvImage::GetPixelSize(uint32_t& width, uint32_t& height) const
{
    // The base answers with the stored values and true even when they are zero; HasPixelSize is
    // what checks for zero.
    width = m_pixelWidth;
    height = m_pixelHeight;
    return true;
}

bool KvImage::GetSize(double& width, double& height) const
{
    // Points are 72 to the inch, so 600 pixels at 300 dpi give 600 * 72 / 300 = 144 points; a
    // point size already set wins, side by side.
    const double resolution = GetResolution() > 0.0 ? GetResolution() : 72.0;
    width = m_width != 0.0 ? m_width : m_pixelWidth * 72.0 / resolution;
    height = m_height != 0.0 ? m_height : m_pixelHeight * 72.0 / resolution;
    return true;
}

bool KvImage::SetPixelSize(uint32_t width, uint32_t height)
{
    m_pixelWidth = width;
    m_pixelHeight = height;
    return true;
}

bool KvImage::SetSize(double width, double height)
{
    m_width = width;
    m_height = height;
    return true;
}

bool KvImage::HasPixelSize() const
{
    uint32_t width = 0;
    uint32_t height = 0;
    return GetPixelSize(width, height) && width != 0 && height != 0;
}

int64_t KvImage::GetRowBytes() const
{
    // An unloaded image has no rows.
    if (!IsLoaded()) {
        return 0;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    GetPixelSize(width, height);
    // Bits are rounded up to whole bytes with no further padding: 10 pixels at 1 bit give (10 + 7)
    // / 8 = 2 bytes.
    return (int64_t(GetBitsPerPixel()) * width + 7) / 8;
}

bool KvImage::GetTransparentColor(std::array<uint8_t, 3>& rgb) const
{
    // The base knows transparency only from the request's kTransparent flag and its colour.
    if (!(m_request.flags & KvImageRequest::kTransparent)) {
        return false;
    }
    rgb = m_request.color;
    return true;
}

void KvImage::CopyBaseInto(KvImage& target) const
{
    // Only the base state is copied here; each subclass copies its own fields after this, as Clone
    // does.
    target.m_path = m_path;
    target.m_sourcePath = m_sourcePath;
    target.m_page = m_page;
    target.m_pixelWidth = m_pixelWidth;
    target.m_pixelHeight = m_pixelHeight;
    target.m_width = m_width;
    target.m_height = m_height;
    target.m_modified = m_modified;
    target.m_fileTime = m_fileTime;
    target.m_request = m_request;
}

void KvImage::RecordFileTime()
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(NativePath(m_path), error);
    // The raw tick count of the filesystem clock; a file that cannot be read gives 0.
    m_fileTime = error ? 0 : static_cast<int64_t>(time.time_since_epoch().count());
}

// ---------------------------------------------------------------------------
// KvRasterImage

KvRasterImage::~KvRasterImage() = default;

std::unique_ptr<KvImage> KvRasterImage::Clone() const
{
    // The clone gets the base state, reading options, fit and every page, but no cached bitmap; it
    // builds its own on its first draw.
    auto clone = std::make_unique<KvRasterImage>();
    CopyBaseInto(*clone);
    clone->m_readingOptions = m_readingOptions;
    clone->m_fitWidth = m_fitWidth;
    clone->m_fitHeight = m_fitHeight;
    clone->m_reduced = m_reduced;
    if (m_raster) {
        // The whole page chain.
        std::unique_ptr<KelvGraphics::Raster> first = m_raster->Clone();
        if (!first) {
            // A page that fails to copy makes the whole clone null rather than a shorter chain.
            return nullptr;
        }
        for (const KelvGraphics::Raster* page = m_raster->GetNext(); page; page = page->GetNext()) {
            std::unique_ptr<KelvGraphics::Raster> copy = page->Clone();
            if (!copy) {
                return nullptr;
            }
            first->AppendPage(std::move(copy));
        }
        clone->m_raster = std::move(first);
    }
    return clone;
}

int64_t KvRasterImage::GetDataSize() const
{
    // Counts the raster's buffer only, not the cached bitmaps.
    return m_raster ? m_raster->GetBufferSize() : 0;
}

bool KvRasterImage::Unload()
{
    if (m_raster) {
        // Sizes are kept through ReleasePixels; the bitmaps go whether or not pixels were held,
        // and the answer is always true.
        ReleasePixels();
    }
    DropDib();
    return true;
}

bool KvRasterImage::ReleasePixels()
{
    if (!m_raster) {
        return false;
    }
    // The sizes must be read before the reset, since both getters read the raster. Afterwards
    // GetSize answers from m_width and m_height, while this class's GetPixelSize answers false.
    uint32_t width = 0;
    uint32_t height = 0;
    GetPixelSize(width, height);
    double w = 0.0;
    double h = 0.0;
    GetSize(w, h);
    m_pixelWidth = width;
    m_pixelHeight = height;
    m_width = w;
    m_height = h;
    m_raster.reset();
    return true;
}

void KvRasterImage::SetRaster(std::unique_ptr<KelvGraphics::Raster> raster)
{
    // Replaces the pixels without marking the image modified, but the old bitmaps must go.
    m_raster = std::move(raster);
    DropDib();
}

bool KvRasterImage::ReadFrom(OxaInStream& stream, int32_t page, const OxaWString* file)
{
    // Cleared first so that a failed read leaves no earlier value.
    m_reduced = false;
    stream.Seek(0, 0);
    // The format is chosen from the stream's content; when none fits, the converter below gets the
    // picture.
    if (std::unique_ptr<KelvGraphics::Format> format = KelvGraphics::CreateFormatForStream(stream)) {
        DecodedPage decoded = DecodePage(*format, stream, page, m_readingOptions, m_fitWidth, m_fitHeight);
        m_raster = std::move(decoded.raster);
        m_reduced = decoded.reduced;
        // Too large is final: the picture never reaches the converter.
        if (!m_raster && decoded.error == KelvGraphics::FormatError::TooLarge) {
            // Beyond the pixel budget (the readers refuse it from the
            // header, before allocating), or stopped at the work's time
            // (which the budget has heard): never handed to the converter.
            if (OxaWorkStep(1)) {
                LeaveOutBeyondBudget(decoded.width, decoded.height);
            }
            return false;
        }
    }
    if (!m_raster) {
        // What no format reads goes to the converter as BMP.
        OxaMemoryStream converted;
        OxaMagickDelegate delegate;
        // The converter gets the file's path when there is one, and otherwise the stream; its BMP
        // output is read at the same page.
        const bool done = file ? delegate.ConvertFile(*file, converted) : delegate.ConvertStream(stream, converted);
        if (done) {
            converted.Seek(0, 0);
            KelvGraphics::FormatBMP bmp;
            m_raster = bmp.Read(converted, page);
            // A converted picture beyond the budget is logged the same way.
            if (!m_raster && bmp.GetLastError() == KelvGraphics::FormatError::TooLarge) {
                LeaveOutBeyondBudget(bmp.GetOptions().width, bmp.GetOptions().height);
                return false;
            }
        }
    }
    if (!m_raster) {
        return false;
    }
    // Freshly read pixels count as unmodified.
    m_modified = false;
    return true;
}

bool KvRasterImage::Load()
{
    // Unloading first means a failed load leaves no old pixels behind; the file time is recorded
    // only after a successful read.
    Unload();
    if (m_path.IsEmpty()) {
        return false;
    }
    OxaFileInStream stream;
    if (!stream.OpenQuietly(m_path)) {
        return false;
    }
    if (!ReadFrom(stream, m_page, &m_path)) {
        return false;
    }
    RecordFileTime();
    return true;
}

bool KvRasterImage::LoadStream(std::span<const uint8_t> bytes, int32_t page)
{
    Unload();
    // Here only a positive page replaces m_page, so page 0 keeps the page already set.
    if (page > 0) {
        m_page = page;
    }
    // No answer means the bytes are read here now; an answer is final for this call, and it is
    // false while a decode is pending.
    if (OxaConversionsRunInBackground()) {
        if (const std::optional<bool> taken = DecodeInBackground(bytes)) {
            return *taken;
        }
    }
    OxaViewInStream stream(bytes);
    return ReadFrom(stream, m_page, nullptr);
}

std::optional<bool> KvRasterImage::DecodeInBackground(std::span<const uint8_t> bytes)
{
    OxaViewInStream stream(bytes);
    std::unique_ptr<KelvGraphics::Format> format = KelvGraphics::CreateFormatForStream(stream);
    stream.Seek(0, 0);
    // ReadInfo reads only the header, which gives the size without decoding.
    if (!format || !format->ReadInfo(stream, m_page)) {
        return std::nullopt;
    }
    // A progressive JPEG passes its pixels once for each scan: one of a
    // sixteenth of the pixels may take as long.
    const bool progressive = format->GetFormatNumber() == KelvGraphics::kFormatJPEG
        && static_cast<KelvGraphics::OptionsJPEG&>(format->GetOptions()).progressive != 0;
    // Computed in 64 bits so that two large sides cannot overflow.
    const int64_t pixels = int64_t(format->GetOptions().width) * format->GetOptions().height;
    // One past the pixel limit is refused from its header where it is read,
    // at once; a small one is read there too.
    if (pixels > KelvGraphics::GetRasterLimits().maxDecodedPixels
        || pixels * (progressive ? 16 : 1) <= kBackgroundDecodePixels) {
        // The threshold is 4 << 20 = 4194304 pixels. A 2048 x 2048 PNG is exactly that and is read
        // here; 2049 x 2048 goes to the background; a progressive 600 x 500 JPEG weighs 300000 *
        // 16 = 4.8 million and goes too.
        return std::nullopt;
    }
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The key joins the byte count, a content hash, the page, the reading options and the fit, so
    // the same bytes read with other settings are decoded separately.
    const std::string key = "decode\n" + std::to_string(bytes.size()) + '\n'
        + std::to_string(std::hash<std::string_view> {}(content)) + '\n' + std::to_string(m_page) + '\n'
        + std::to_string(m_readingOptions) + '\n' + std::to_string(m_fitWidth) + 'x' + std::to_string(m_fitHeight);
    OxaDocumentBudget* budget = OxaCurrentBudget();
    // A decode that ran out of time is not tried again for this document.
    if (budget && budget->ConversionFailed(key)) {
        // Stopped at its time before: its placeholder shows.
        return false;
    }
    // A finished decode for this key is taken here, on a later call than the one that started it.
    if (std::optional<OxaConversionOutcome> outcome = OxaBackgroundConversions::Take(key)) {
        if (!outcome->raster && outcome->timedOut) {
            // Not decoded again, here or there, for the document.
            if (budget) {
                budget->NoteConversionFailed(key);
                budget->NoteLeftOut(OxaBudgetKind::Time);
            }
            return false;
        }
        if (!outcome->raster) {
            // Not decoded there: read as usual, which says why (or hands
            // it to the converter).
            return std::nullopt;
        }
        // The document's budget is charged here, on the drawing thread, with
        // what it will hold.
        if (!OxaTakeDecodedPixels(int64_t(outcome->raster->GetWidth()) * outcome->raster->GetHeight())) {
            return false;
        }
        m_raster = std::move(outcome->raster);
        m_reduced = outcome->reduced;
        m_modified = false;
        return true;
    }
    // While the same decode runs, or no new one can start, the pending note tells the caller to
    // draw again later.
    if (OxaBackgroundConversions::IsUnderWay(key) || !OxaBackgroundConversions::CanStart()) {
        OxaNoteConversionPending();
        return false;
    }
    // The decode is timed there by a clock of its own, with the time a
    // conversion for a window may take.
    const int64_t limitMs = budget ? budget->ConversionLimitMs(false) : OxaBudgetLimits::kDefaultMaxConversionMs;
    // The work copies the bytes and settings by value, so it reads nothing of this object or of
    // the caller's span.
    auto work = [content = std::vector<uint8_t>(bytes.begin(), bytes.end()), page = m_page,
                    readingOptions = m_readingOptions, fitWidth = m_fitWidth, fitHeight = m_fitHeight, limitMs] {
        OxaConversionOutcome outcome;
        const OxaOwnWorkClock clock {std::chrono::milliseconds(limitMs)};
        OxaViewInStream in(content);
        if (std::unique_ptr<KelvGraphics::Format> reader = KelvGraphics::CreateFormatForStream(in)) {
            DecodedPage decoded = DecodePage(*reader, in, page, readingOptions, fitWidth, fitHeight);
            outcome.raster = std::move(decoded.raster);
            outcome.reduced = decoded.reduced;
        }
        outcome.converted = outcome.raster != nullptr;
        // Timed out only when nothing was decoded and the clock passed its limit; any other
        // failure leads the next call to read the bytes here.
        outcome.timedOut = !outcome.raster && clock.PastLimit();
        return outcome;
    };
    // Started now and taken by a later call with the same key.
    OxaBackgroundConversions::Start(key, std::move(work));
    OxaNoteConversionPending();
    return false;
}

bool KvRasterImage::GetPixelSize(uint32_t& width, uint32_t& height) const
{
    // Unlike the base, this reports failure without pixels rather than returning stored sizes.
    if (!m_raster) {
        return false;
    }
    width = static_cast<uint32_t>(m_raster->GetWidth());
    height = static_cast<uint32_t>(m_raster->GetHeight());
    return true;
}

bool KvRasterImage::GetSize(double& width, double& height) const
{
    if (m_raster) {
        const double resolution = GetResolution() > 0.0 ? GetResolution() : 72.0;
        // Both sides use the x resolution that GetResolution returns.
        width = m_raster->GetWidth() * 72.0 / resolution;
        height = m_raster->GetHeight() * 72.0 / resolution;
        return true;
    }
    // After ReleasePixels, the point size kept there answers, as long as both sides are non-zero.
    if (m_width != 0.0 && m_height != 0.0) {
        width = m_width;
        height = m_height;
        return true;
    }
    return false;
}

bool KvRasterImage::HasPixelSize() const
{
    uint32_t width = 0;
    uint32_t height = 0;
    return GetPixelSize(width, height) && width != 0 && height != 0;
}

int32_t KvRasterImage::GetBitsPerPixel() const
{
    return m_raster ? m_raster->GetBitsPerPixel() : 0;
}

double KvRasterImage::GetResolution() const
{
    if (!m_raster) {
        return 72.0;
    }
    double x = 0.0;
    double y = 0.0;
    m_raster->GetResolution(x, y);
    // Resolutions of 1 or less count as unset: 300 x 300 gives 300, and 0 x 0 gives 72; only x is
    // returned.
    return (x > 1.0 && y > 1.0) ? x : 72.0;
}

bool KvRasterImage::GetTransparentColor(std::array<uint8_t, 3>& rgb) const
{
    // The raster's own transparent colour wins over the request's.
    if (m_raster && m_raster->HasTransparentColor()) {
        const OxaColorValue color = m_raster->GetTransparentColor();
        uint8_t r = 255;
        uint8_t g = 255;
        uint8_t b = 255;
        color.ToRGB(r, g, b);
        rgb = {r, g, b};
        return true;
    }
    return KvImage::GetTransparentColor(rgb);
}

bool KvRasterImage::FlattenOnWhite()
{
    if (!m_raster) {
        return false;
    }
    // Transparent pixels are flattened onto white in place, without a new raster.
    KelvGraphics::MethodFlattenTransparency method(OxaColorValue::RGB(255, 255, 255));
    if (!method.Apply(*m_raster, *m_raster)) {
        return false;
    }
    Changed();
    return true;
}

void KvRasterImage::Changed()
{
    // The cached device bitmap shows the pixels as they were.
    DropDib();
    m_modified = true;
}

bool KvRasterImage::Replace(std::unique_ptr<KelvGraphics::Raster> raster)
{
    if (!raster) {
        return false;
    }
    // The new raster takes over the rest of the page chain, so edits change only the first page. A
    // null replacement returns false and changes nothing, which is how a failed ApplyInto is
    // reported.
    raster->SetNext(m_raster->TakeNext());
    m_raster = std::move(raster);
    Changed();
    return true;
}

namespace {

// Applies the method from the raster into a new raster of `kind` (the
// source's own kind when null); null when it fails.
std::unique_ptr<KelvGraphics::Raster> ApplyInto(
    KelvGraphics::Method& method, const KelvGraphics::Raster& source, const char* kind = nullptr)
{
    // With no kind given, NewEmpty makes the target the same kind as the source.
    std::unique_ptr<KelvGraphics::Raster> target = kind ? KelvGraphics::NewRasterOfKind(kind) : source.NewEmpty();
    if (!target || !method.Apply(source, *target)) {
        return nullptr;
    }
    return target;
}

} // namespace

bool KvRasterImage::MirrorRows()
{
    if (!m_raster) {
        return false;
    }
    KelvGraphics::MethodMirror method(true, false);
    return Replace(ApplyInto(method, *m_raster));
}

bool KvRasterImage::MirrorColumns()
{
    if (!m_raster) {
        return false;
    }
    KelvGraphics::MethodMirror method(false, true);
    return Replace(ApplyInto(method, *m_raster));
}

bool KvRasterImage::Invert()
{
    if (!m_raster) {
        return false;
    }
    KelvGraphics::MethodInvert method;
    if (!method.Apply(*m_raster, *m_raster)) {
        return false;
    }
    Changed();
    return true;
}

bool KvRasterImage::Rotate(int32_t degrees)
{
    if (!m_raster) {
        return false;
    }
    const auto& c = m_request.color;
    // The angle is negated before it goes to the method, and the request's colour is handed over
    // with it.
    KelvGraphics::MethodRotate method(-static_cast<double>(degrees), OxaColorValue::RGB(c[0], c[1], c[2]));
    return Replace(ApplyInto(method, *m_raster));
}

bool KvRasterImage::AdjustBrightness(int32_t offset)
{
    if (!m_raster) {
        return false;
    }
    KelvGraphics::MethodBrightness method(0.0, offset);
    if (!method.Apply(*m_raster, *m_raster)) {
        return false;
    }
    Changed();
    return true;
}

bool KvRasterImage::IsGreyOrMono() const
{
    // Counts as grey or mono when it has 1 bit per pixel or is of the gray or mono kind.
    return m_raster && (m_raster->GetBitsPerPixel() == 1 || m_raster->IsKind("gray") || m_raster->IsKind("mono"));
}

bool KvRasterImage::ToGrey()
{
    if (!m_raster) {
        return false;
    }
    // Nothing is done and m_modified stays as it was.
    if (IsGreyOrMono()) {
        return true;
    }
    KelvGraphics::MethodCopy method;
    return Replace(ApplyInto(method, *m_raster, "gray"));
}

bool KvRasterImage::ToRGB()
{
    if (!m_raster) {
        return false;
    }
    // Anything at 24 bits per pixel is taken as RGB already.
    if (m_raster->GetBitsPerPixel() == 24) {
        return true;
    }
    KelvGraphics::MethodCopy method;
    return Replace(ApplyInto(method, *m_raster, "rgb"));
}

bool KvRasterImage::ToMono()
{
    if (!m_raster) {
        return false;
    }
    if (m_raster->GetBitsPerPixel() == 1) {
        return true;
    }
    KelvGraphics::MethodHalftone method;
    // Type 2 only when the request asks for 2, and 1 otherwise. A factor of 0 or 1 gives 1, and
    // others are clamped: 25 becomes 10 and 0.05 becomes 0.1. The matrix size defaults to 4.
    method.SetType(m_request.halftoneMethod == 2 ? 2 : 1);
    method.SetThreshold(127);
    const double factor = m_request.halftoneFactor;
    method.SetFactor((factor != 0.0 && factor != 1.0) ? std::clamp(factor, 0.1, 10.0) : 1.0);
    method.SetMatrixSize(m_request.halftoneMatrixSize != 0 ? m_request.halftoneMatrixSize : 4);
    if (!m_request.halftoneValues.empty()) {
        // Values from the request replace the method's own matrix.
        method.Matrix().AssignLowBytes(m_request.halftoneValues);
    }
    method.SetTransferTable(m_request.transferTable);
    return Replace(ApplyInto(method, *m_raster, "mono"));
}

bool KvRasterImage::Clip(int32_t& left, int32_t& top, int32_t& width, int32_t& height)
{
    if (!m_raster) {
        return false;
    }
    // Right and bottom are summed in 64 bits, then narrowed. The parameters get back the rectangle
    // the method kept, as left, top, width and height.
    KelvGraphics::MethodClip method(left, top, int32_t(int64_t(left) + width), int32_t(int64_t(top) + height));
    if (!method.Apply(*m_raster, *m_raster)) {
        return false;
    }
    left = method.GetLeft();
    top = method.GetTop();
    width = method.GetRight() - method.GetLeft();
    height = method.GetBottom() - method.GetTop();
    Changed();
    return true;
}

bool KvRasterImage::ScaleTo(uint32_t width, uint32_t height)
{
    if (!m_raster) {
        return false;
    }
    // A zero side or an unchanged size asks for no work and succeeds.
    if (width == 0 || height == 0
        || (width == static_cast<uint32_t>(m_raster->GetWidth())
            && height == static_cast<uint32_t>(m_raster->GetHeight()))) {
        return true;
    }
    // Targets are int32 in the method, so larger sizes fail.
    if (width > INT32_MAX || height > INT32_MAX) {
        return false;
    }
    KelvGraphics::MethodScale method;
    method.SetMode(KelvGraphics::kScaleAutomatic);
    method.SetFactor(1);
    method.SetTarget(static_cast<int32_t>(width), static_cast<int32_t>(height));
    return Replace(ApplyInto(method, *m_raster));
}

bool KvRasterImage::ResizeForResolution(uint32_t& width, uint32_t& height, bool keepAspect, double resolution)
{
    if (!m_raster) {
        return false;
    }
    // Either side zero derives the target from resolutions: 1000 x 500 pixels at 300 dpi asked at
    // 150 give 500 x 250. GetResolution never returns 0 while pixels are held.
    if (width == 0 || height == 0) {
        uint32_t pw = 0;
        uint32_t ph = 0;
        GetPixelSize(pw, ph);
        const double own = GetResolution();
        if (own != 0.0 && resolution != 0.0) {
            width = RoundHalfUp(pw * resolution / own);
            height = RoundHalfUp(ph * resolution / own);
        } else {
            width = pw;
            height = ph;
        }
    }
    if (!keepAspect) {
        return ScaleTo(width, height);
    }
    uint32_t fittedWidth = width;
    uint32_t fittedHeight = height;
    // KvFitPixelSize shrinks one side to keep the aspect; the parameters get the fitted size only
    // after the scale succeeds.
    if (!KvFitPixelSize(fittedWidth, *this, fittedHeight) || fittedWidth == 0 || fittedHeight == 0) {
        return false;
    }
    if (!ScaleTo(fittedWidth, fittedHeight)) {
        return false;
    }
    width = fittedWidth;
    height = fittedHeight;
    return true;
}

int64_t KvRasterImage::CopyRowBytes(int64_t count, uint8_t* destination, int32_t row) const
{
    if (!m_raster) {
        return 0;
    }
    // With an alignment of 1, this is the unpadded length of one row; a null destination just asks
    // for that length.
    const int64_t length = KelvGraphics::RasterStride(m_raster->GetWidth(), m_raster->GetBitsPerPixel(), 1);
    if (!destination) {
        return length;
    }
    const uint8_t* source = m_raster->GetRow(row);
    if (!source || count <= 0) {
        return 0;
    }
    // Copies at most one row, however large the count.
    const int64_t n = std::min(count, length);
    std::copy_n(source, n, destination);
    return n;
}

void KvRasterImage::DropDib()
{
    // The byte tallies and the scaled size are reset too, so no stale scaled bitmap can match a
    // later place.
    m_dib.reset();
    m_dibBytes.Set(0);
    m_scaledDib.reset();
    m_scaledDibBytes.Set(0);
    m_scaledWidth = 0;
    m_scaledHeight = 0;
}

namespace {

// The raster's first page as a device bitmap (alpha kept), null when it
// cannot be made.
std::unique_ptr<OxaDIB> DibOfRaster(const KelvGraphics::Raster& raster)
{
    KelvGraphics::FormatBMP bmp;
    // The raster is written as a BMP with alpha into memory and read back as a DIB; every step
    // must succeed.
    bmp.GetOptions().alpha = true;
    OxaMemoryStream stream;
    auto dib = std::make_unique<OxaDIB>();
    if (bmp.WriteRaster(stream, raster) && stream.Seek(0, 0) == 0 && dib->ReadBmp(stream) != 0) {
        return dib;
    }
    return nullptr;
}

// A grey copy of a black-and-white picture whose white (or black) is
// transparent, as the other colour over nothing: how much of it each pixel
// covers becomes its alpha, so that thin lines stay whole and smooth. Null
// when the transparent colour is neither.
std::unique_ptr<KelvGraphics::Raster> CoverageOfGrey(
    const KelvGraphics::Raster& grey, const std::array<uint8_t, 3>& transparent)
{
    // Only pure white or pure black can become coverage.
    const bool white = transparent == std::array<uint8_t, 3> {255, 255, 255};
    if (!white && transparent != std::array<uint8_t, 3> {0, 0, 0}) {
        return nullptr;
    }
    std::unique_ptr<KelvGraphics::Raster> coverage = KelvGraphics::NewRasterOfKind("rgba");
    if (!coverage || !coverage->Create(grey.GetWidth(), grey.GetHeight(), 1)) {
        return nullptr;
    }
    // The ink is the other colour. With white transparent, the ink is black and alpha is 255 -
    // level: level 0 is fully covered, level 255 is invisible, and level 64 gives 191.
    const uint8_t ink = white ? 0 : 255;
    for (int32_t y = 0; y < grey.GetHeight(); ++y) {
        const uint8_t* levels = grey.GetRow(y);
        for (int32_t x = 0; x < grey.GetWidth(); ++x) {
            const uint8_t level = levels[x];
            const auto alpha = static_cast<uint8_t>(white ? 255 - level : level);
            coverage->SetPixel(x, y, coverage->ColorToPixel(OxaColorValue::RGBA(ink, ink, ink, alpha)));
        }
    }
    return coverage;
}

// A device coordinate as the device layer rounds a blit's corner.
int64_t DeviceCoordinate(double logical, double scale, double offset)
{
    // Rounds half up after the transform: 10.5 at scale 1 becomes 11, and -0.5 becomes 0.
    return static_cast<int64_t>(std::floor(logical * scale + offset + 0.5));
}

} // namespace

const OxaDIB* KvRasterImage::ToDib()
{
    if (!m_raster) {
        return nullptr;
    }
    // The bitmap stays cached until DropDib.
    if (m_dib) {
        return m_dib.get();
    }
    // A bitmap of all the pixels is held beside them: it must fit what the
    // pictures held leave of their budget.
    const int64_t dibBytes = KelvGraphics::RasterStride(m_raster->GetWidth(), m_raster->GetBitsPerPixel(), 4)
        * int64_t(m_raster->GetHeight());
    // A size of zero or less also counts as left out, as does one that would push the memory in
    // use past maxHeldBytes.
    if (dibBytes <= 0
        || KelvGraphics::GetRasterMemory().inUse + dibBytes > KelvGraphics::GetRasterLimits().maxHeldBytes) {
        // Drawn as its placeholder; the document tells it once.
        if (OxaDocumentBudget* budget = OxaCurrentBudget()) {
            budget->NoteLeftOut(OxaBudgetKind::Pixels);
        }
        return nullptr;
    }
    m_dib = DibOfRaster(*m_raster);
    if (m_dib) {
        // The bitmap's bytes are recorded so they count with the raster memory.
        m_dibBytes.Set(static_cast<int64_t>(m_dib->GetBits().size()));
        return m_dib.get();
    }
    OxaLogMessage("Failed to convert KelvGraphics::Raster to DIB ", m_path);
    return nullptr;
}

bool KvRasterImage::DevicePlace(const pgdi::DeviceContext& dc, const pgdi::RECT& rect, int64_t& width, int64_t& height)
{
    // Each corner is rounded the way the device layer rounds it, and abs keeps flipped axes
    // positive. The place is usable only when the transform has no cross terms.
    const pgdi::XFORM toDevice = dc.LogicalToDevice();
    width = std::abs(DeviceCoordinate(rect.right, toDevice.eM11, toDevice.eDx)
        - DeviceCoordinate(rect.left, toDevice.eM11, toDevice.eDx));
    height = std::abs(DeviceCoordinate(rect.bottom, toDevice.eM22, toDevice.eDy)
        - DeviceCoordinate(rect.top, toDevice.eM22, toDevice.eDy));
    return toDevice.eM12 == 0.0 && toDevice.eM21 == 0.0;
}

const OxaDIB* KvRasterImage::DibFor(
    const pgdi::DeviceContext& dc, const pgdi::RECT& rect, const std::array<uint8_t, 3>* transparent)
{
    if (!m_raster) {
        return nullptr;
    }
    // Drawing a large picture into a small place stretches (or turns) all
    // its pixels on every draw; a copy of the place's size is made once
    // instead, and a turned picture turns only the copy.
    const int64_t pixelWidth = m_raster->GetWidth();
    const int64_t pixelHeight = m_raster->GetHeight();
    int64_t width = 0;
    int64_t height = 0;
    const bool placed = DevicePlace(dc, rect, width, height);
    // A place is smaller when both sides are positive, within the raster and smaller in at least
    // one: 2000 x 1000 into 500 x 250 is scaled, while into 2000 x 1000 or 3000 x 500 the full
    // bitmap is drawn.
    const bool smaller = width > 0 && height > 0 && width <= pixelWidth && height <= pixelHeight
        && (width < pixelWidth || height < pixelHeight);
    if (!placed || !smaller) {
        return ToDib();
    }
    // The scaled copy is reused while the place's device size stays the same.
    if (m_scaledDib && m_scaledWidth == width && m_scaledHeight == height) {
        return m_scaledDib.get();
    }
    // The old copy is released before a new one is built, so the two are never held at once.
    m_scaledDib.reset();
    m_scaledDibBytes.Set(0);
    KelvGraphics::MethodScale method;
    method.SetTarget(static_cast<int32_t>(width), static_cast<int32_t>(height));
    std::unique_ptr<KelvGraphics::Raster> scaled;
    if (m_raster->IsKind("mono")) {
        // Black and white is averaged into grey (sampling would drop thin
        // lines); a transparent one of the two becomes coverage.
        method.SetMode(KelvGraphics::kScaleAreaAverage);
        scaled = ApplyInto(method, *m_raster, "gray");
        if (scaled && transparent) {
            scaled = CoverageOfGrey(*scaled, *transparent);
        }
    } else {
        // Averages would blend the transparent colour into its neighbours.
        method.SetMode(transparent ? KelvGraphics::kScaleNearest : KelvGraphics::kScaleAutomatic);
        scaled = ApplyInto(method, *m_raster);
    }
    m_scaledDib = scaled ? DibOfRaster(*scaled) : nullptr;
    if (!m_scaledDib) {
        // When the scaled copy fails, the full bitmap is drawn instead.
        return ToDib();
    }
    m_scaledWidth = static_cast<uint32_t>(width);
    m_scaledHeight = static_cast<uint32_t>(height);
    m_scaledDibBytes.Set(static_cast<int64_t>(m_scaledDib->GetBits().size()));
    return m_scaledDib.get();
}

bool KvRasterImage::DrawTo(
    pgdi::DeviceContext& dc, int32_t left, int32_t top, int32_t width, int32_t height, double angle)
{
    std::array<uint8_t, 3> rgb {};
    bool transparent = false;
    // The request's flag wins over the raster's own transparent colour.
    if (m_request.flags & KvImageRequest::kTransparent) {
        rgb = m_request.color;
        transparent = true;
    } else {
        transparent = GetTransparentColor(rgb);
    }
    // Right and bottom are summed in 64 bits, then narrowed to int.
    const pgdi::RECT rect {left, top, static_cast<int>(int64_t(left) + width), static_cast<int>(int64_t(top) + height)};
    const OxaDIB* dib = DibFor(dc, rect, transparent ? &rgb : nullptr);
    if (!dib) {
        return false;
    }
    const auto& header = dib->GetInfo().bmiHeader;
    // A 32-bit uncompressed bitmap is drawn as it is, without the colour key.
    if (header.biBitCount == 32 && header.biCompression == pgdi::BI_RGB) {
        dib->Draw(angle, rect, dc);
        return true;
    }
    if (transparent) {
        dib->DrawTransparent(pgdi::RGB(rgb[0], rgb[1], rgb[2]), angle, rect, dc);
    } else {
        dib->Draw(angle, rect, dc);
    }
    return true;
}

// ---------------------------------------------------------------------------

bool KvReadWholeFile(const std::string& nativePath, int64_t maxBytes, std::vector<uint8_t>& bytes)
{
    std::error_code error;
    // Only a regular file is read; on error, the answer is false.
    if (!std::filesystem::is_regular_file(nativePath, error)) {
        return false;
    }
    std::ifstream file(nativePath, std::ios::binary | std::ios::ate);
    // Opening at the end lets tellg give the size. An empty, unreadable or too-large file is
    // refused before `bytes` is touched.
    const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
    if (size <= 0 || size > maxBytes) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    file.seekg(0);
    // A short read answers false.
    return static_cast<bool>(file.read(reinterpret_cast<char*>(bytes.data()), size));
}

bool KvFitPixelSize(uint32_t& targetWidth, const KvImage& image, uint32_t& targetHeight)
{
    // A zero target side cannot be fitted.
    if (targetWidth == 0 || targetHeight == 0) {
        return false;
    }
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    image.GetPixelSize(imageWidth, imageHeight);
    // An exact match succeeds before the image's sizes are checked for zero.
    if (targetWidth == imageWidth && targetHeight == imageHeight) {
        return true;
    }
    if (imageWidth == 0 || imageHeight == 0) {
        return false;
    }
    const double ratio = double(imageWidth) / double(imageHeight);
    // A wider image keeps the target width and derives the height: 1600 x 900 into 800 x 800 gives
    // 800 x round(800 / 1.78) = 800 x 450. A taller 900 x 1600 gives 450 x 800.
    if (ratio > double(targetWidth) / double(targetHeight)) {
        if (imageWidth != targetWidth) {
            targetHeight = RoundHalfUp(targetWidth / ratio);
        } else {
            // When the kept side equals the image's, the image's own size is taken whole, with no
            // rounding of the other side.
            targetWidth = imageWidth;
            targetHeight = imageHeight;
        }
    } else if (imageHeight != targetHeight) {
        targetWidth = RoundHalfUp(ratio * targetHeight);
    } else {
        targetWidth = imageWidth;
        targetHeight = imageHeight;
    }
    return targetWidth != 0 && targetHeight != 0;
}
