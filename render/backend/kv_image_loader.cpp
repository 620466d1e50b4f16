/*
 * Loads a document's images and chooses the image kind from the content's first bytes: EPS, then a
 * Windows metafile, then a raster read by a format or by the converter. Load takes either the
 * entry's embedded bytes or a linked file, which is first found through the link base and the
 * image folders. EPS and metafile content goes through FromEps and FromMetafile. Every raster
 * result passes through Finish, which applies the request's pixel steps and then turns the raster
 * into PCL or PostScript data when the request's kind asks for it. Size queries read only headers
 * where they can. A failed load marks the entry as failed unless a background conversion note was
 * added during the attempt. SizeLoader adapts all of this to the element model and always asks for
 * the GDI kind.
 */
#include "render/backend/kv_image_loader.h"

#include "render/backend/kv_emf_image.h"
#include "render/backend/kv_eps_image.h"
#include "render/backend/metafile/oxa_metafile.h"
#include "render/backend/oxa_background_conversion.h"
#include "render/backend/oxa_magick_delegate.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_path.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/graphics/detect.h"
#include "render/graphics/format.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {

// Reads four bytes as a little-endian word, so bytes 01 00 00 00 give 1. The caller must check
// that at + 4 bytes exist.
uint32_t U32At(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

// The first bytes of a file (as many as it has, up to `count`).
std::vector<uint8_t> FileHead(const OxaWString& path, size_t count)
{
    // The buffer starts at the full count and is then cut to what was read. A 40-byte file asked
    // for 128 bytes gives 40, and a file that cannot be opened gives an empty head, which every
    // recogniser rejects.
    std::vector<uint8_t> head(count);
    std::ifstream file(OxaToNativePath(path), std::ios::binary);
    if (!file) {
        return {};
    }
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count));
    // A read that hits the end of the file sets the fail state but keeps the bytes it got, so
    // gcount is the true length.
    head.resize(static_cast<size_t>(file.gcount()));
    return head;
}

bool WantsPostScript(const KvImageRequest& request)
{
    // These are the three PostScript level kinds, from 3 to 5.
    return request.kind == kKvTargetPs1 || request.kind == kKvTargetPs2 || request.kind == kKvTargetPs3;
}

bool KeepsVectors(const KvImageRequest& request)
{
    // Only the two GDI kinds keep a metafile as vectors; every other kind has it rasterized.
    return request.kind == kKvTargetGdi || request.kind == kKvTargetGdiToo;
}

} // namespace

// ---------------------------------------------------------------------------
// Recognition

bool KvIsEpsContent(std::span<const uint8_t> bytes)
{
    // The binary EPS form is recognised by its first little-endian word, and only when at least 28
    // bytes are present.
    if (bytes.size() >= 28 && U32At(bytes, 0) == 0xC6D3D0C5u) {
        return true;
    }
    // The text marker must begin within the first 20 bytes; a shorter input is searched only as
    // far as it goes.
    const size_t n = std::min<size_t>(bytes.size(), 20);
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), n);
    return head.find("%!PS-Adobe-") != std::string_view::npos;
}

bool KvIsEmfContent(std::span<const uint8_t> bytes)
{
    // An EMF needs 44 bytes: the first word must be 1 and the signature word must sit at offset
    // 40.
    return bytes.size() >= 44 && U32At(bytes, 0) == 1 && U32At(bytes, 40) == 0x464D4520u;
}

bool KvIsWmfContent(std::span<const uint8_t> bytes)
{
    return bytes.size() >= 22 && U32At(bytes, 0) == 0x9AC6CDD7u;
}

bool KvIsMetafileContent(std::span<const uint8_t> bytes)
{
    return KvIsEmfContent(bytes) || KvIsWmfContent(bytes);
}

std::vector<OxaWString> KvConfiguredImageFolders()
{
    // Holds at most one folder, the install path with data/images/ added. It is empty when the
    // install path is not known.
    std::vector<OxaWString> folders;
    OxaWString install;
    if (OxaGetApplication().GetInstallPath(install)) {
        OxaWString images = install;
        // A separator is added only when one is missing, so "/opt/app" becomes
        // "/opt/app/data/images/".
        if (!images.IsEmpty() && !OxaIsPathSeparator(images.Str().back())) {
            images.AppendChar(u'/');
        }
        images.Append(u"data/images/");
        folders.push_back(images);
    }
    return folders;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// The picture is decoded no smaller than the place it is drawn on; a
// quarter turn of the request turns the place too.
void FitToRequest(KvRasterImage& image, const KvImageRequest& request)
{
    // The double modulo folds negative angles into 0..179: -90 gives (-90 + 180) % 180 = 90, and
    // 270 gives 90, so both count as a quarter turn. 180 gives 0, and 45 is not a quarter turn, so
    // the fit sides are not swapped.
    const bool across = ((request.rotation % 180) + 180) % 180 == 90;
    image.SetFitSize(across ? request.fitHeight : request.fitWidth, across ? request.fitWidth : request.fitHeight);
}

} // namespace

std::unique_ptr<KvImage> KvImageLoader::Load(OxaImageData& entry, const KvImageRequest& request)
{
    // An image that failed once is not tried again until the document is
    // loaded again.
    if (entry.HasLoadFailed()) {
        return nullptr;
    }
    // The note count is compared after the load so that a picture waiting for its background
    // conversion is not mistaken for a failure.
    const int64_t pendingBefore = OxaPendingConversionNotes();
    std::unique_ptr<KvImage> image = entry.GetMode() == OxaImageData::kEmbedded
        ? LoadContent(entry.GetBytes(), request)
        : LoadFromFile(entry.GetSource(), request);
    // A picture that waits for its background conversion is no failure:
    // the next draw asks again.
    if (!image && OxaPendingConversionNotes() == pendingBefore) {
        entry.SetLoadFailed(true);
    }
    return image;
}

std::unique_ptr<KvImage> KvImageLoader::LoadContent(std::span<const uint8_t> bytes, const KvImageRequest& request)
{
    // Recognition runs in a fixed order: EPS, then metafile, then raster. An EPS that is not
    // decided falls through to the later checks.
    if (bytes.empty()) {
        return nullptr;
    }
    if (KvIsEpsContent(bytes)) {
        auto eps = std::make_unique<KvEpsImage>();
        // The load result is passed on even when it is false, because a PostScript request still
        // decides the outcome from it.
        const bool loaded = eps->LoadStream(bytes, 0);
        if (auto routed = FromEps(std::move(eps), loaded, request, nullptr); routed.decided) {
            return std::move(routed.image);
        }
        // Without a preview the converter renders the PostScript.
    }
    if (KvIsMetafileContent(bytes)) {
        auto metafile = std::make_unique<KvEmfImage>();
        const bool loaded = metafile->LoadStream(bytes, 0);
        return FromMetafile(std::move(metafile), loaded, request, true, nullptr);
    }
    // Content no format knows (an EPS without preview too) goes to the
    // converter through the raster load, once: no query before it, which
    // would run the converter twice.
    auto image = std::make_unique<KvRasterImage>();
    // Only the low two bits are kept, which are the kKeepCMYK and kKeepAlpha reading options.
    image->SetReadingOptions(m_options & 3);
    FitToRequest(*image, request);
    const int64_t pendingBefore = OxaPendingConversionNotes();
    // Only the raster load uses the request's page; EPS and metafiles are always loaded as page 0.
    if (!image->LoadStream(bytes, request.page)) {
        // Content that neither a format nor the converter reads is no error;
        // nor is a picture that waits for its conversion.
        if (KelvGraphics::DetectFormatOfBytes(bytes) != KelvGraphics::kFormatNone
            && OxaPendingConversionNotes() == pendingBefore) {
            OxaLogMessage("Failed to load raster image");
        }
        return nullptr;
    }
    return Finish(std::move(image), request);
}

std::unique_ptr<KvImage> KvImageLoader::LoadFromFile(const OxaWString& name, const KvImageRequest& request)
{
    if (name.IsEmpty()) {
        return nullptr;
    }
    OxaWString path = name;
    // On success the path is replaced by the file actually found.
    if (!ResolveImagePath(path)) {
        return nullptr;
    }
    // 128 bytes cover every recogniser, the largest of which needs 44 bytes.
    const std::vector<uint8_t> head = FileHead(path, 128);
    const bool isEps = KvIsEpsContent(head);
    if (isEps) {
        auto eps = std::make_unique<KvEpsImage>();
        const bool loaded = eps->LoadFile(path, 0);
        if (auto routed = FromEps(std::move(eps), loaded, request, &path); routed.decided) {
            return std::move(routed.image);
        }
        // Without a preview the converter renders the PostScript, as for
        // the same EPS embedded.
    }
    if (KvIsMetafileContent(head)) {
        auto metafile = std::make_unique<KvEmfImage>();
        const bool loaded = metafile->LoadFile(path, 0);
        // For a linked file, keepAspect follows the request's flag; embedded metafiles always pass
        // true.
        return FromMetafile(
            std::move(metafile), loaded, request, (request.flags & KvImageRequest::kKeepAspect) != 0, &path);
    }
    // What no format reads goes to the converter through the raster load,
    // once (see LoadContent).
    const bool detected = isEps || KelvGraphics::DetectFormatOfBytes(head) != KelvGraphics::kFormatNone;
    auto image = std::make_unique<KvRasterImage>();
    image->SetReadingOptions(m_options & 3);
    FitToRequest(*image, request);
    const int64_t pendingBefore = OxaPendingConversionNotes();
    if (!image->LoadFile(path, request.page)) {
        if (OxaPendingConversionNotes() == pendingBefore) {
            OxaLogMessage(detected ? "Failed to load raster image  " : "Could not handle link to ", path);
        }
        return nullptr;
    }
    return Finish(std::move(image), request);
}

std::unique_ptr<KvImage> KvImageLoader::Finish(std::unique_ptr<KvRasterImage> image, const KvImageRequest& request)
{
    // The pixel steps run on the raster before any printer conversion, so the converted data shows
    // them.
    ApplyRequest(request, *image);
    return ConvertForRequest(std::move(image), request);
}

namespace {

void LogWithPath(const char* text, const OxaWString* path)
{
    if (path) {
        OxaLogMessage(text, *path);
    } else {
        OxaLogMessage(text);
    }
}

} // namespace

KvImageLoader::Routed KvImageLoader::FromEps(
    std::unique_ptr<KvEpsImage> eps, bool loaded, const KvImageRequest& request, const OxaWString* path)
{
    // A PostScript request always decides here. It gets the EPS itself, or null when the EPS
    // failed to load, and the converter is never tried.
    if (WantsPostScript(request)) {
        return {true, loaded ? std::move(eps) : nullptr};
    }
    // Undecided only when the EPS failed to load or has no TIFF preview; the caller then tries the
    // metafile check and the converter.
    if (!loaded || !eps->HasTiffPreview()) {
        return {false, nullptr};
    }
    auto preview = std::make_unique<KvRasterImage>();
    // A preview that cannot be rasterized is still decided, so it returns null without trying the
    // converter.
    if (!eps->RasterizeInto(preview.get())) {
        LogWithPath(
            path ? "Failed to load EPS raster preview image  " : "Failed to load EPS raster preview image", path);
        return {true, nullptr};
    }
    return {true, Finish(std::move(preview), request)};
}

std::unique_ptr<KvImage> KvImageLoader::FromMetafile(std::unique_ptr<KvEmfImage> metafile, bool loaded,
    const KvImageRequest& request, bool keepAspect, const OxaWString* path)
{
    // A failed load is logged only for the vector kinds; for other kinds it gives null without a
    // log.
    if (!loaded) {
        if (KeepsVectors(request)) {
            LogWithPath(
                path ? "Failed to load Windows metafile image  " : "Failed to load Windows metafile image", path);
        }
        return nullptr;
    }
    if (KeepsVectors(request)) {
        return metafile;
    }
    return Rasterized(*metafile, request, keepAspect, path);
}

std::unique_ptr<KvImage> KvImageLoader::Rasterized(
    KvEmfImage& metafile, const KvImageRequest& request, bool keepAspect, const OxaWString* path)
{
    auto raster = std::make_unique<KvRasterImage>();
    // Negative target sides clamp to 0 before they are passed to Rasterize.
    uint32_t width = static_cast<uint32_t>(std::max(request.targetWidth, 0));
    uint32_t height = static_cast<uint32_t>(std::max(request.targetHeight, 0));
    if (!metafile.Rasterize(width, height, *raster, keepAspect, request.resolution)) {
        LogWithPath(path ? "Failed to rasterize EMF " : "Failed to rasterize EMF", path);
        return nullptr;
    }
    return Finish(std::move(raster), request);
}

bool KvImageLoader::ResolveImagePath(OxaWString& path)
{
    // The base folder is fetched from the application only when it is empty, and is kept for later
    // calls. With no base folder, no path can be resolved.
    if (m_baseFolder.IsEmpty()) {
        OxaGetApplication().GetLinkBase(m_baseFolder);
    }
    if (m_baseFolder.IsEmpty()) {
        return false;
    }
    // Folders set on the loader take priority; otherwise the configured image folders are used.
    std::vector<OxaWString> folders = m_folders;
    if (folders.empty()) {
        folders = KvConfiguredImageFolders();
    }
    // The search works on a copy, so the caller's path is unchanged when nothing is found.
    OxaWString found = path;
    if (!OxaFindDocumentFile(found, m_baseFolder, folders)) {
        return false;
    }
    path = found;
    return true;
}

void KvImageLoader::ApplyRequest(const KvImageRequest& request, KvRasterImage& image)
{
    // The request is stored first so that the image can later answer its transparent colour. The
    // steps then run in this order: rows mirrored, columns mirrored, invert, rotation, brightness,
    // grey. Their results are ignored.
    image.SetRequest(request);
    if (request.flags & KvImageRequest::kMirrorRows) {
        image.MirrorRows();
    }
    if (request.flags & KvImageRequest::kMirrorColumns) {
        image.MirrorColumns();
    }
    if (request.flags & KvImageRequest::kInvert) {
        image.Invert();
    }
    if (request.rotation != 0) {
        image.Rotate(request.rotation);
    }
    if (request.brightness != 0) {
        image.AdjustBrightness(request.brightness);
    }
    if (request.flags & KvImageRequest::kGrey) {
        image.ToGrey();
    }
}

std::unique_ptr<KvImage> KvImageLoader::ConvertForRequest(std::unique_ptr<KvImage> image, const KvImageRequest& request)
{
    // Non-raster images, such as an EPS for PostScript or a metafile, pass through unchanged.
    KvRasterImage* raster = image ? image->AsRasterImage() : nullptr;
    if (!raster) {
        return image;
    }
    const bool keepAspect = (request.flags & KvImageRequest::kKeepAspect) != 0;
    uint32_t width = static_cast<uint32_t>(std::max(request.targetWidth, 0));
    uint32_t height = static_cast<uint32_t>(std::max(request.targetHeight, 0));
    if (request.kind == kKvTargetPcl || request.kind == kKvTargetPclCompressed) {
        auto pcl = std::make_unique<KvPclImage>(request.kind == kKvTargetPclCompressed);
        // A resolution of 0 falls back to 300. On any failure below, the raster itself is returned
        // rather than null.
        pcl->SetResolution(request.resolution != 0.0 ? request.resolution : 300.0);
        if (!raster->ResizeForResolution(width, height, keepAspect, pcl->GetResolution())) {
            OxaLogMessage("Failed to resize image");
            return image;
        }
        if (!raster->ConvertToPcl(pcl.get())) {
            OxaLogMessage("Failed to convert image to PCL raw data");
            return image;
        }
        return pcl;
    }
    if (request.kind == kKvTargetPs1 || request.kind == kKvTargetPs2 || request.kind == kKvTargetPs3) {
        // A target with a 0 side takes the raster's own pixel size, so ScaleTo keeps the size.
        // Otherwise keepAspect fits the target to the raster's aspect ratio.
        if (width == 0 || height == 0) {
            raster->GetPixelSize(width, height);
        } else if (keepAspect) {
            KvFitPixelSize(width, *raster, height);
        }
        raster->ScaleTo(width, height);
        // The level comes from the kind: Ps1, Ps2 and Ps3 give levels 1, 2 and 3.
        auto ps = std::make_unique<KvPsImage>(request.kind - kKvTargetPs1 + 1);
        if (!raster->ConvertToPs(ps.get())) {
            OxaLogMessage("Failed to convert image to PS raw data");
            return image;
        }
        return ps;
    }
    // GDI and raster kinds get the raster as it is.
    return image;
}

// ---------------------------------------------------------------------------
// Size queries

bool KvImageLoader::QueryRaster(
    OxaInStream& stream, const OxaWString* file, KvImageRequest& request, bool& converterRefused)
{
    converterRefused = false;
    // Seeks to the start because creating the format reads from the stream, and seeks again before
    // ReadInfo.
    stream.Seek(0, 0);
    if (std::unique_ptr<KelvGraphics::Format> format = KelvGraphics::CreateFormatForStream(stream)) {
        stream.Seek(0, 0);
        if (format->ReadInfo(stream, request.page)) {
            const KelvGraphics::Options& options = format->GetOptions();
            // A missing resolution counts as 72 dpi. Points are pixels × 72 / resolution, so 600
            // pixels at 300 dpi give 144 points.
            const double xr = options.xResolution > 0.0 ? options.xResolution : 72.0;
            const double yr = options.yResolution > 0.0 ? options.yResolution : 72.0;
            request.targetWidth = options.width;
            request.targetHeight = options.height;
            request.width = options.width * 72.0 / xr;
            request.height = options.height * 72.0 / yr;
            return true;
        }
    }
    OxaMagickDelegate delegate;
    // Reached when no format exists for the stream or its ReadInfo fails; converterRefused is set
    // only when this query fails too.
    const bool queried = file ? delegate.QueryFile(*file) : delegate.QueryStream(stream);
    if (!queried) {
        converterRefused = true;
        return false;
    }
    const OxaConverterAnswer& answer = delegate.GetAnswer();
    const double resolution = answer.GetResolution() != 0 ? answer.GetResolution() : 72.0;
    // An answer with a 0 side or one beyond INT32_MAX leaves the request unchanged but still
    // answers true.
    if (answer.GetWidth() != 0 && answer.GetHeight() != 0 && answer.GetWidth() <= INT32_MAX
        && answer.GetHeight() <= INT32_MAX) {
        request.targetWidth = static_cast<int32_t>(answer.GetWidth());
        request.targetHeight = static_cast<int32_t>(answer.GetHeight());
        request.width = answer.GetWidth() * 72.0 / resolution;
        request.height = answer.GetHeight() * 72.0 / resolution;
    }
    return true;
}

bool KvImageLoader::QueryInfo(OxaImageData& entry, KvImageRequest& request)
{
    if (entry.HasLoadFailed()) {
        return false;
    }
    if (entry.GetMode() == OxaImageData::kEmbedded) {
        const auto bytes = entry.GetBytes();
        // An embedded EPS reports no size, and a metafile's size comes from its header alone.
        if (bytes.empty() || KvIsEpsContent(bytes)) {
            return false;
        }
        if (KvIsMetafileContent(bytes)) {
            return OxaMetafile::GetSizeInPoints(bytes, request.width, request.height);
        }
        OxaViewInStream stream(bytes);
        return QueriedRaster(entry, stream, nullptr, request);
    }
    OxaWString path = entry.GetSource();
    if (path.IsEmpty() || !ResolveImagePath(path)) {
        return false;
    }
    const std::vector<uint8_t> head = FileHead(path, 128);
    if (KvIsEpsContent(head)) {
        return false;
    }
    if (KvIsMetafileContent(head)) {
        // Only the header is needed for the size.
        return OxaMetafile::GetSizeInPoints(head, request.width, request.height);
    }
    OxaFileInStream stream;
    if (!stream.OpenQuietly(path)) {
        return false;
    }
    return QueriedRaster(entry, stream, &path, request);
}

bool KvImageLoader::QueriedRaster(
    OxaImageData& entry, OxaInStream& stream, const OxaWString* file, KvImageRequest& request)
{
    // What the converter cannot read now it cannot draw either: the load
    // that follows a failed query does not ask it again. A query that waits
    // for its background run is no failure: the next draw asks again.
    bool converterRefused = false;
    // A refusal marks the entry as failed only when no note of a pending conversion was added
    // during the query.
    const int64_t pendingBefore = OxaPendingConversionNotes();
    const bool queried = QueryRaster(stream, file, request, converterRefused);
    if (converterRefused && OxaPendingConversionNotes() == pendingBefore) {
        entry.SetLoadFailed(true);
    }
    return queried;
}

// ---------------------------------------------------------------------------
// The element model's loader

void KvLoadedImage::GetSize(double& width, double& height) const
{
    // Both sides are 0 when no image is held.
    width = 0.0;
    height = 0.0;
    if (m_image) {
        m_image->GetSize(width, height);
    }
}

namespace {

class SizeLoader final : public OxaImageSizeLoader {
public:
    bool QueryInfo(OxaImageData& entry, const OxaImageSizeRequest& asked, double& width, double& height) override
    {
        KvImageLoader loader;
        loader.SetBaseFolder(asked.linkBase);
        KvImageRequest request = Translate(asked);
        // A size that is not positive is refused, for example when the converter answered but gave
        // a 0 side.
        if (!loader.QueryInfo(entry, request) || request.width <= 0.0 || request.height <= 0.0) {
            return false;
        }
        width = request.width;
        height = request.height;
        return true;
    }

    std::unique_ptr<OxaLoadedImage> Load(OxaImageData& entry, const OxaImageSizeRequest& asked) override
    {
        KvImageLoader loader;
        loader.SetBaseFolder(asked.linkBase);
        std::unique_ptr<KvImage> image = loader.Load(entry, Translate(asked));
        if (!image) {
            return nullptr;
        }
        return std::make_unique<KvLoadedImage>(std::move(image));
    }

private:
    static KvImageRequest Translate(const OxaImageSizeRequest& asked)
    {
        // Only kind, resolution, flags and page are set, so target and fit sizes stay 0. The kind
        // is always GDI, so metafiles stay vectors.
        KvImageRequest request;
        request.kind = kKvTargetGdi;
        request.resolution = asked.resolution;
        request.flags = static_cast<uint32_t>(asked.flags);
        request.page = asked.page;
        return request;
    }
};

} // namespace

std::unique_ptr<OxaImageSizeLoader> KvCreateImageSizeLoader()
{
    return std::make_unique<SizeLoader>();
}
