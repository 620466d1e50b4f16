// The GDI drivers' image operation: an image element asks the image loader
// for a KvImage, keeps it for later renders and draws it into its rectangle
// through the raster image's device bitmap or the metafile's playback. The
// window driver skips images outside the visible area and paints a grey
// placeholder for one that cannot be drawn.
#include "render/backend/kv_emf_image.h"
#include "render/backend/kv_image.h"
#include "render/backend/kv_image_loader.h"
#include "render/backend/oxa_gdi_driver.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/resources/oxa_image_data.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr double kImageResolution = 600.0;

KvImageRequest RequestFor(const OxaImage& image)
{
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    request.resolution = kImageResolution;
    request.flags = KvImageRequest::kKeepAspect;
    const int32_t flags = image.GetFlags();
    if (flags & OxaImage::kInverted) {
        request.flags |= KvImageRequest::kInvert;
    }
    if (flags & OxaImage::kMirrorV) {
        request.flags |= KvImageRequest::kMirrorColumns;
    }
    if (flags & OxaImage::kMirrorH) {
        request.flags |= KvImageRequest::kMirrorRows;
    }
    const std::array<int32_t, 4>& transparency = image.GetTransparency();
    if (transparency[0] != 0) {
        request.flags |= KvImageRequest::kTransparent;
        request.color = {static_cast<uint8_t>(transparency[1]), static_cast<uint8_t>(transparency[2]),
            static_cast<uint8_t>(transparency[3])};
    }
    request.page = image.GetPage();
    request.rotation = image.GetRotation();
    request.brightness = image.GetBrightness();
    return request;
}

// The image the element keeps when it was prepared for this request; else
// a new load, which the element then keeps.
KvImage* ImageFor(OxaImage& element, OxaImageData& entry, const KvImageRequest& request, const OxaWString& linkBase)
{
    if (auto* kept = dynamic_cast<KvLoadedImage*>(element.GetLoadedImage())) {
        KvImage* image = kept->GetImage();
        if (image && image->GetRequest().PreparesAlike(request)) {
            return image;
        }
    }
    KvImageLoader loader;
    loader.SetBaseFolder(linkBase);
    std::unique_ptr<KvImage> loaded = loader.Load(entry, request);
    if (!loaded) {
        return nullptr;
    }
    // A picture decoded whole serves every size.
    KvImageRequest kept = request;
    if (KvRasterImage* raster = loaded->AsRasterImage(); !raster || !raster->WasReduced()) {
        kept.fitWidth = 0;
        kept.fitHeight = 0;
    }
    loaded->SetRequest(kept);
    auto holder = std::make_unique<KvLoadedImage>(std::move(loaded));
    KvImage* image = holder->GetImage();
    element.SetLoadedImage(std::move(holder));
    return image;
}

} // namespace

bool OxaGDIDriver::DrawImage(OxaImage* element)
{
    if (!element || !IsElementVisible(element)) {
        return true;
    }
    double width = element->GetWidth().value;
    double height = element->GetHeight().value;
    OxaImageDataTable* table = GetImageDataTable();
    OxaImageData* entry = table ? table->FindById(element->GetId()) : nullptr;
    if (!entry || !m_dc) {
        return false;
    }
    KvImageRequest request = RequestFor(*element);
    if (width != 0.0 && height != 0.0) {
        // A picture drawn into a place of its own is decoded at the size of
        // that place, where its reader can.
        const pgdi::POINT a = Map(0.0, 0.0, false);
        const pgdi::POINT b = Map(width, height, false);
        int64_t placeWidth = 0;
        int64_t placeHeight = 0;
        if (KvRasterImage::DevicePlace(*m_dc, pgdi::RECT {a.x, a.y, b.x, b.y}, placeWidth, placeHeight)
            && placeWidth > 0 && placeHeight > 0) {
            request.fitWidth = static_cast<int32_t>(std::min<int64_t>(placeWidth, INT32_MAX));
            request.fitHeight = static_cast<int32_t>(std::min<int64_t>(placeHeight, INT32_MAX));
        }
    }
    KvImage* image = ImageFor(*element, *entry, request, GetLinkBase());
    if (!image) {
        return false;
    }
    if (width == 0.0 || height == 0.0) {
        if (!image->GetSize(width, height)) {
            return false;
        }
    }
    const pgdi::POINT a = Map(0.0, 0.0, false);
    const pgdi::POINT b = Map(width, height, false);
    const double angle = element->GetAngle().value;
    if (KvRasterImage* raster = image->AsRasterImage()) {
        return raster->DrawTo(*m_dc, a.x, a.y, b.x - a.x, b.y - a.y, angle);
    }
    if (KvEmfImage* metafile = image->AsEmfImage()) {
        return metafile->PlayInto(*m_dc, a.x, a.y, b.x - a.x, b.y - a.y, angle);
    }
    return false;
}

bool OxaGDIWindowDriver::IsElementVisible(OxaGraphic* graphic)
{
    pgdi::DeviceContext* dc = GetDeviceContext();
    if (!graphic || !dc || graphic->GetAngle().value != 0.0) {
        return true;
    }
    const OxaRepetition& grid = graphic->GetRepetition();
    const double width = grid.xCount * grid.xDistance.value + graphic->GetWidth().value;
    const double height = grid.yCount * grid.yDistance.value + graphic->GetHeight().value;
    const pgdi::POINT a = Map(0.0, 0.0, false);
    const pgdi::POINT b = Map(width, height, false);
    // An image drawn at its own size (width or height 0) may reach beyond
    // its rectangle; it is always taken as visible.
    if (graphic->GetWidth().value == 0.0 || graphic->GetHeight().value == 0.0) {
        return true;
    }
    return dc->RectVisible(
        pgdi::RECT {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
}

bool OxaGDIWindowDriver::DrawImage(OxaImage* element)
{
    if (!element || !IsElementVisible(element)) {
        return true;
    }
    if (OxaGDIDriver::DrawImage(element)) {
        return true;
    }
    pgdi::DeviceContext* dc = GetDeviceContext();
    if (!dc) {
        return false;
    }
    const pgdi::Pen oldPen = dc->SelectObject(pgdi::StockPen(pgdi::NULL_PEN));
    const pgdi::Brush oldBrush = dc->SelectObject(pgdi::StockBrush(pgdi::LTGRAY_BRUSH));
    const double width = element->GetWidth().value;
    const double height = element->GetHeight().value;
    const double angle = element->GetAngle().value;
    const double saved = GetRotation();
    SetRotation(saved + angle);
    const std::array<pgdi::POINT, 4> corners {
        Map(0.0, 0.0, true), Map(width, 0.0, true), Map(width, height, true), Map(0.0, height, true)};
    SetRotation(saved);
    dc->Polygon(corners.data(), static_cast<int>(corners.size()));
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    return false;
}
