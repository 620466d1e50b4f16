// KvImageLoader: turns an image-data entry of a layout document into the
// KvImage a driver asked for. It recognises the content (EPS, EMF or WMF,
// a raster format, or what the converter can read), keeps vector content
// when the target kind can use it and rasterises it otherwise, applies the
// request's pixel transformations and converts the result to the target
// kind. It also answers size queries without decoding pixels.
//
// Linked names resolve only through OxaFindDocumentFile against the
// document's own folder (the link base) and the configured image folders;
// the name as given, absolute paths, ".." and the working folder are never
// used, and only regular files are opened. An entry whose image failed to
// load is marked and not tried again until the document is loaded again.
#pragma once

#include "render/backend/kv_emf_image.h"
#include "render/backend/kv_eps_image.h"
#include "render/backend/kv_image.h"
#include "render/document/elements/oxa_backend_seams.h"

#include <memory>
#include <span>
#include <vector>

class OxaImageData;
class OxaInStream;

class KvImageLoader {
public:
    KvImageLoader() = default;

    // The folder against which linked names are resolved (the document's
    // own folder); empty: the application's link base.
    void SetBaseFolder(const OxaWString& folder) { m_baseFolder = folder; }
    // Further folders to look in, after the base folder.
    void SetImageFolders(std::vector<OxaWString> folders) { m_folders = std::move(folders); }
    // Bits 0 and 1 become each raster image's reading options.
    void SetOptions(uint32_t options) { m_options = options; }

    std::unique_ptr<KvImage> Load(OxaImageData& entry, const KvImageRequest& request);
    std::unique_ptr<KvImage> LoadContent(std::span<const uint8_t> bytes, const KvImageRequest& request);
    std::unique_ptr<KvImage> LoadFromFile(const OxaWString& path, const KvImageRequest& request);
    // The pixel size and the size in points without loading pixels, when it
    // can be had that way; filled into the request.
    bool QueryInfo(OxaImageData& entry, KvImageRequest& request);

    // The request's transformations, in order: mirror rows, mirror columns,
    // invert, rotate, brightness, grey. A failing step leaves the image as it
    // was and the next one runs.
    static void ApplyRequest(const KvImageRequest& request, KvRasterImage& image);
    // The image converted to the target kind: a new image, or the image
    // itself (returned) when the kind needs no conversion; null on failure.
    std::unique_ptr<KvImage> ConvertForRequest(std::unique_ptr<KvImage> image, const KvImageRequest& request);
    // Resolves a linked name; false when no allowed place has it.
    bool ResolveImagePath(OxaWString& path);

private:
    // What an EPS becomes for the request; not decided: the converter is to
    // render it (no preview).
    struct Routed {
        bool decided = false;
        std::unique_ptr<KvImage> image;
    };
    Routed FromEps(std::unique_ptr<KvEpsImage> eps, bool loaded, const KvImageRequest& request, const OxaWString* path);
    std::unique_ptr<KvImage> FromMetafile(std::unique_ptr<KvEmfImage> metafile, bool loaded,
        const KvImageRequest& request, bool keepAspect, const OxaWString* path);
    std::unique_ptr<KvImage> Rasterized(
        KvEmfImage& metafile, const KvImageRequest& request, bool keepAspect, const OxaWString* path);
    std::unique_ptr<KvImage> Finish(std::unique_ptr<KvRasterImage> image, const KvImageRequest& request);
    // The size from the format's header, else from the converter's query;
    // `converterRefused` tells that the converter was asked and failed.
    bool QueryRaster(OxaInStream& stream, const OxaWString* file, KvImageRequest& request, bool& converterRefused);
    // QueryRaster for an entry, which a refusal of the converter marks as
    // failed.
    bool QueriedRaster(OxaImageData& entry, OxaInStream& stream, const OxaWString* file, KvImageRequest& request);

    OxaWString m_baseFolder;
    std::vector<OxaWString> m_folders;
    uint32_t m_options = 0;
};

// The folder of configured images: "data/images/" beside the install
// folder, as the layout documents of an installation expect.
std::vector<OxaWString> KvConfiguredImageFolders();

// The image loader as the element model asks for it (installed through the
// application object's loader factory).
std::unique_ptr<OxaImageSizeLoader> KvCreateImageSizeLoader();

// The loaded image an image element keeps.
class KvLoadedImage final : public OxaLoadedImage {
public:
    explicit KvLoadedImage(std::unique_ptr<KvImage> image)
        : m_image(std::move(image))
    {
    }
    void GetSize(double& width, double& height) const override;
    KvImage* GetImage() const { return m_image.get(); }

private:
    std::unique_ptr<KvImage> m_image;
};

// --- content recognition --------------------------------------------------------
bool KvIsEpsContent(std::span<const uint8_t> bytes);
bool KvIsMetafileContent(std::span<const uint8_t> bytes);
bool KvIsEmfContent(std::span<const uint8_t> bytes);
bool KvIsWmfContent(std::span<const uint8_t> bytes);
