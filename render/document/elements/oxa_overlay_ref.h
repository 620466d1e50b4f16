// OxaOverlayRef: places an overlay of the document's overlay table (a
// complete layout kept as a resource) on a page, by id, and draws the
// overlay's content at its position, repeated over its grid. It owns
// nothing; the overlay belongs to the table.
//
// An overlay that reaches itself through its own references is drawn and
// searched once: the overlay marks itself while it is visited.
#pragma once

#include "render/document/elements/oxa_graphic.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <cstdint>
#include <memory>

class OxaOverlay;

class OxaOverlayRef : public OxaGraphic {
public:
    OxaOverlayRef() = default;
    // The graphic's fields and the id; the copy has no overlay yet.
    OxaOverlayRef(const OxaOverlayRef& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaOverlayRef>(*this); }
    OxaOverlayRef* AsOverlayRef() override { return this; }

    int32_t GetId() const { return m_reference.GetId(); }
    void SetId(int32_t id) { m_reference.SetId(id); }
    OxaResourceRef& GetReference() { return m_reference; }
    // The overlay found when the document was read or prepared, or null.
    OxaOverlay* GetOverlay() const { return m_overlay; }

    // The overlay: the one found before while the document's overlay table
    // still holds it, else the entry of the document's overlay table (the
    // document gets an empty table when it has none). Null without a
    // document ancestor or without such an entry.
    OxaOverlay* ResolveOverlay();

    // The driver's overlay table's entry becomes the overlay; then the
    // driver resolves the reference.
    void Prepare(OxaDriver& driver) override;
    // Forgets the overlay (the preparation without a driver).
    void ReleaseOverlay() { m_overlay = nullptr; }
    // Nothing when the driver skips the reference or there is no overlay;
    // otherwise the overlay's content in every cell of the grid.
    void Render(OxaDriver& driver) override;

    // The overlay's uses, searched in its content.
    void* FindImageUse(int32_t id) override;
    void* FindFontUse(int32_t id) override;
    void* FindColorUse(int32_t id) override;
    void* FindOverlayUse(int32_t id) override;

    // The generic reader; the overlay of the id from the document's table.
    void ReadXml(OxaXmlAgent& reader) override;
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "overlayref"; }
    int32_t GetClassNumber() const override { return kOxaClassOverlayRef; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    // The overlay's fragments at the cell's origin.
    void RenderCell(OxaDriver& driver) override;

private:
    using FindQuery = void* (OxaElement::*)(int32_t);
    void* FindInOverlay(FindQuery query, int32_t id);

    OxaResourceRef m_reference;
    OxaOverlay* m_overlay = nullptr;
};
