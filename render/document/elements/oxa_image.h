// OxaImage: a picture on a page or inside a label.
//
// It holds no pixels: it names an image-data entry of the document's image
// table by id, or a file by name from which such an entry is made, and
// carries the settings with which the drivers load and draw the picture
// (page of a multi-page file, mirroring, inversion, brightness, rotation,
// transparent colour, margins, scale) and those with which a label's
// layout places it (placement, alignment, z-order, resize mode; these
// exist only in layout XML). It answers the natural size of its picture,
// loading it through the image loader when it must and keeping what it
// loaded.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <array>
#include <cstdint>
#include <memory>

class OxaImage : public OxaGraphic {
public:
    // Bits of the image's own flag word.
    enum : int32_t {
        kInverted = 0x1,
        kMirrorV = 0x2,
        kMirrorH = 0x4,
        kResizeStretch = 0x1000,
        kResizeProportional = 0x2000,
        kResizeOriginal = 0x4000,
        kResizeGroup = 0xF000,
        kPlaceInline = 0x10000,
        kPlaceSquare = 0x20000,
        kPlaceAbsolute = 0x40000,
        kPlaceGroup = 0xF0000,
        kAlignLeft = 0x100000,
        kAlignRight = 0x200000,
        kAlignCenter = 0x400000,
        kAlignGroup = 0xF00000,
        kZOrderFront = 0x1000000,
        kZOrderBack = 0x2000000,
        kZOrderGroup = kZOrderFront | kZOrderBack,
    };
    // Alignments, resize modes and z-orders as the layout reads them.
    enum : int32_t { kAlignmentNone = 0, kAlignmentLeft = 1, kAlignmentCenter = 2, kAlignmentRight = 4 };
    enum : int32_t { kStretch = 0, kProportional = 1, kOriginal = 2 };
    enum : int32_t { kZOrderFree = 0, kZOrderFrontmost = 1, kZOrderBackmost = 2 };

    OxaImage() = default;
    // Everything but the loaded picture.
    OxaImage(const OxaImage& other);
    ~OxaImage() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaImage>(*this); }
    OxaImage* AsImage() override { return this; }

    int32_t GetId() const { return m_reference.GetId(); }
    void SetId(int32_t id) { m_reference.SetId(id); }
    const OxaWString& GetSource() const { return m_reference.GetSource(); }
    OxaImageRef& GetReference() { return m_reference; }
    void SetSource(const OxaWString& source) { m_reference.SetSource(source); }
    int32_t GetPage() const { return m_page; }
    void SetPage(int32_t page) { m_page = page; }
    int32_t GetFlags() const { return m_flags; }
    void SetFlags(int32_t flags) { m_flags = flags; }
    int32_t GetBrightness() const { return m_brightness; }
    int32_t GetRotation() const { return m_rotation; }
    // Switch (not 0: the colour is transparent), red, green, blue.
    const std::array<int32_t, 4>& GetTransparency() const { return m_transparency; }
    const OxaPoint& GetMargins() const { return m_margins; }
    const OxaPoint& GetScale() const { return m_scale; }
    void SetScale(const OxaPoint& scale) { m_scale = scale; }

    // The placement bit in force (inline when none is set), the alignment,
    // the resize mode and the z-order.
    int32_t GetPlacement() const;
    int32_t GetAlignment() const;
    int32_t GetResizeMode() const;
    int32_t GetZOrder() const;

    // The natural size of the picture in points: false without an image
    // table in the driver, without the entry, without an image loader or
    // when the picture cannot be loaded. A picture loaded for this is kept.
    bool GetImageSize(OxaDriver& driver, double& width, double& height);
    // The picture the element keeps for later renders (owned), or null; the
    // drivers keep what they load here.
    OxaLoadedImage* GetLoadedImage() const { return m_cached.get(); }
    void SetLoadedImage(std::unique_ptr<OxaLoadedImage> image) { m_cached = std::move(image); }

    // Normalises a rectangle with negative extents, then hands the image to
    // the driver to find or add its image-data entry.
    void Prepare(OxaDriver& driver) override;
    void* FindImageUse(int32_t id) override;
    // An image without id but with a source gets the id of the linked
    // entry of the document's image table.
    void BindReferences(const OxaXmlAgent& reader) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "image"; }
    int32_t GetClassNumber() const override { return kOxaClassImage; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaImageRef m_reference;
    int32_t m_page = 0;
    int32_t m_flags = 0;
    int32_t m_brightness = 0;
    int32_t m_rotation = 0;
    std::array<int32_t, 4> m_transparency {};
    OxaPoint m_margins;
    OxaPoint m_scale;
    std::unique_ptr<OxaLoadedImage> m_cached;
};
