/*
 * An element that places an overlay from the document's overlay table by id and draws it in each
 * cell of its grid. The id lives in an OxaResourceRef. The overlay pointer beside it is only a
 * lookup result: BindReferences fills it when XML is read, Prepare fills it from the driver's
 * table, and ResolveOverlay refreshes it from the nearest document ancestor. Render checks the
 * driver and the pointer before RenderGrid draws the cells through RenderCell. Searches for image,
 * font and colour uses go into the overlay through one member-pointer helper, and the id is kept
 * both as an XML attribute and as property 20.
 */
#include "render/document/elements/oxa_overlay_ref.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_overlay.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>

namespace {

// Persistent property number.
constexpr int32_t kPropId = 20;

OxaOverlay* EntryOf(const OxaResourceTable* table, int32_t id)
{
    // AsOverlayTable is called on a non-const table, hence the cast. A null table, or one that is
    // not an overlay table, gives no entry.
    const OxaOverlayTable* overlays = table ? const_cast<OxaResourceTable*>(table)->AsOverlayTable() : nullptr;
    return overlays ? overlays->FindById(id) : nullptr;
}

} // namespace

OxaOverlayRef::OxaOverlayRef(const OxaOverlayRef& other)
    : OxaGraphic(other)
    , m_reference(other.m_reference.GetId())
{
}

OxaOverlay* OxaOverlayRef::ResolveOverlay()
{
    OxaDocument* document = nullptr;
    // The nearest ancestor that is a document wins.
    for (OxaElement* element = GetParent(); element && !document; element = element->GetParent()) {
        document = element->AsDocument();
    }
    if (!document) {
        // Without a document, whatever was found before is returned unchanged, possibly null.
        return m_overlay;
    }
    if (!document->GetOverlayTable()) {
        // The document gains an empty overlay table as a side effect, so the lookup below always
        // has a table to search.
        document->CreateChild("overlaytable");
    }
    // Looked up again each time: tables change (merges, removals) without
    // telling their references, so a cached overlay may be gone.
    m_overlay = EntryOf(document->GetOverlayTable(), GetId());
    return m_overlay;
}

void OxaOverlayRef::Prepare(OxaDriver& driver)
{
    // Without a driver table the pointer found before stays.
    if (OxaOverlayTable* overlays = driver.GetOverlayTable()) {
        m_overlay = overlays->FindById(GetId());
    }
    driver.ResolveOverlayRef(&m_reference);
}

void OxaOverlayRef::Render(OxaDriver& driver)
{
    // A driver that answers true takes the reference over itself; with no overlay there is nothing
    // to draw.
    if (driver.OnOverlayRef(this) || !m_overlay) {
        return;
    }
    RenderGrid(driver);
}

void OxaOverlayRef::RenderCell(OxaDriver& driver)
{
    // m_overlay is not checked here: Render calls RenderGrid only after ruling out a null overlay.
    m_overlay->Render(driver);
}

void* OxaOverlayRef::FindInOverlay(FindQuery query, int32_t id)
{
    // The overlay searches its content once even when it reaches itself.
    OxaOverlay* overlay = ResolveOverlay();
    // The member pointer dispatches on the overlay, so the overlay's own override does the search.
    return overlay ? (overlay->*query)(id) : nullptr;
}

void* OxaOverlayRef::FindImageUse(int32_t id)
{
    return FindInOverlay(&OxaElement::FindImageUse, id);
}

void* OxaOverlayRef::FindFontUse(int32_t id)
{
    return FindInOverlay(&OxaElement::FindFontUse, id);
}

void* OxaOverlayRef::FindColorUse(int32_t id)
{
    return FindInOverlay(&OxaElement::FindColorUse, id);
}

void* OxaOverlayRef::FindOverlayUse(int32_t id)
{
    // An overlay use matches this reference's id only; the overlay's content is not searched.
    return GetId() == id ? this : nullptr;
}

void OxaOverlayRef::BindReferences(const OxaXmlAgent& reader)
{
    // Id 0 means no reference and is never looked up.
    if (GetId() != 0) {
        if (const OxaResourceTable* overlays = OxaTableOfReader(reader, OxaReaderTable::Overlay)) {
            m_overlay = EntryOf(overlays, GetId());
        }
    }
}

bool OxaOverlayRef::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
        return true;
    }
    return OxaGraphic::GetAttribute(name, value);
}

bool OxaOverlayRef::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "id")) {
        // The current id is passed in, so it remains whenever OxaParseInt leaves the value
        // untouched.
        int32_t id = GetId();
        OxaParseInt(value, id);
        SetId(id);
        return true;
    }
    return OxaGraphic::SetAttribute(name, value);
}

bool OxaOverlayRef::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("overlayref");
    // The id comes first in the element and is left out when it is 0.
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WritePositionSizeAndAngle(writer);
    WriteRepetitionAndSnap(writer);
    writer.CloseStartTag();
    writer.EndElement("overlayref");
    return true;
}

int32_t OxaOverlayRef::GetPropertyNumber(const char* name, bool enumeration)
{
    // A null name is tolerated and handed to the base.
    if (!enumeration && name && std::strcmp(name, "id") == 0) {
        return kPropId;
    }
    return OxaGraphic::GetPropertyNumber(name, enumeration);
}

bool OxaOverlayRef::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key == kPropId) {
        OxaReadReferenceId(sdf, m_reference, type, converter);
        return true;
    }
    return OxaGraphic::ReadProperty(sdf, key, type, converter);
}

bool OxaOverlayRef::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    return true;
}
