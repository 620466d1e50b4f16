/*
 * Implements the barcode element: its type, value, font and colour references and its property
 * children, read and written through layout XML and KvDF, and the barcode library's object built
 * on request. While layout XML is read, CreateChild answers the barcode itself for the element's
 * text, so that text reaches SetAttribute's "content" branch and is appended to the value.
 * BindReferences then ties the font and colours to the reader's tables. GetBarcode answers null
 * until CreateBarcode has run, and each run replaces the object, so a driver sees the settings as
 * they stood at the last call.
 */
#include "render/document/elements/oxa_barcode.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_grid.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>

namespace {

// Persistent property numbers.
enum : int32_t {
    // Keys stored in KvDF files, so changing one stops older files from reading back; names not in
    // this set fall through to OxaGraphic's numbers.
    kPropChildren = 20,
    kPropType = 21,
    kPropValue = 22,
    kPropFontId = 23,
    kPropStrokeColor = 24,
    kPropFillColor = 25,
};

} // namespace

// The barcode object is deep-copied, so a clone and its source never share one.
OxaBarcode::OxaBarcode(const OxaBarcode& other)
    : OxaGraphic(other)
    , m_value(other.m_value)
    , m_type(other.m_type)
    , m_font(other.m_font)
    , m_strokeColor(other.m_strokeColor)
    , m_fillColor(other.m_fillColor)
    , m_object(other.m_object ? std::make_unique<KelvBarcode::Barcode>(*other.m_object) : nullptr)
{
    // m_children is absent from the initialiser list and starts empty; CopyChildrenFrom fills it
    // with copies of the source's property children.
    CopyChildrenFrom(other);
}

OxaBarcode::~OxaBarcode() = default;

bool OxaBarcode::CreateBarcode()
{
    // A fresh object each time means repeated calls do not pile up attributes, and settings
    // changed since the last call are taken in.
    m_object = std::make_unique<KelvBarcode::Barcode>();
    m_object->TypeName().Assign(m_type.c_str());
    // Only children that are properties become attributes, kept in child order. A name given twice
    // is added twice.
    for (OxaElement* child : m_children) {
        OxaResource* resource = child ? child->AsResource() : nullptr;
        OxaProperty* property = resource ? resource->AsProperty() : nullptr;
        if (property) {
            // The text as written; the symbology reads it by its type.
            auto attribute = std::make_unique<KelvBarcode::Attribute>();
            attribute->SetName(property->GetName().c_str());
            attribute->GetValue().SetType(property->GetType());
            attribute->GetValue().SetRawText(property->GetValue().c_str());
            m_object->AddAttribute(std::move(attribute));
        }
    }
    // A height of exactly 0 leaves the settings as written. Otherwise the element's height in
    // points becomes millimetres with at most three decimals, for example 36 pt gives "12.7", and
    // this replaces the value of the setting FindAttribute finds by that name; later duplicates
    // keep their own text.
    if (GetHeight().value != 0.0) {
        const OxaString millimetres = OxaFormatDecimals3(OxaPointsToMillimeters(GetHeight().value));
        const OxaWString text = OxaWString::FromNarrow(millimetres.c_str());
        KelvBarcode::Attribute* height = m_object->FindAttribute(KelvBarcode::attr::kHeight);
        if (height) {
            // The type becomes real whatever type the setting declared.
            height->GetValue().SetType(KelvBarcode::kValueReal);
            height->GetValue().SetText(text.c_str());
        } else {
            // With no height setting at all, a real-valued height attribute is appended after the
            // others.
            m_object->AddAttribute(std::make_unique<KelvBarcode::Attribute>(
                KelvBarcode::attr::kHeight, KelvBarcode::kValueReal, text.c_str()));
        }
    }
    return true;
}

void OxaBarcode::RenderCell(OxaDriver& driver)
{
    driver.DrawBarcode(this);
}

void OxaBarcode::Prepare(OxaDriver& driver)
{
    m_font.Prepare(driver);
    m_strokeColor.Prepare(driver);
    m_fillColor.Prepare(driver);
}

void* OxaBarcode::FindFontUse(int32_t id)
{
    // When neither id matches, the search goes on through the base class.
    return m_font.GetId() == id ? &m_font : OxaElement::FindFontUse(id);
}

void* OxaBarcode::FindColorUse(int32_t id)
{
    if (m_strokeColor.GetId() == id) {
        return &m_strokeColor;
    }
    if (m_fillColor.GetId() == id) {
        return &m_fillColor;
    }
    return OxaElement::FindColorUse(id);
}

// ---------------------------------------------------------------------------
// Layout XML

OxaElement* OxaBarcode::CreateChild(const char* name)
{
    // Answering itself for text lets the element's text be read as an attribute of the barcode
    // rather than as a child.
    if (OxaXmlAgent::IsTextName(name)) {
        return this;
    }
    if (OxaIsName(name, "property")) {
        return AppendNew<OxaProperty>();
    }
    return nullptr;
}

void OxaBarcode::BindReferences(const OxaXmlAgent& reader)
{
    // A font id is bound to the reader's font table. With no id and no inline font, the barcode
    // gets an inline Arial at size -10, so that its human-readable text still has a font.
    if (m_font.GetId() != 0) {
        m_font.BindToTable(OxaTableOfReader(reader, OxaReaderTable::Font));
    } else if (!m_font.GetInline()) {
        m_font.SetAttribute("name", "Arial");
        m_font.SetAttribute("size", "-10");
    }
    const OxaResourceTable* colors = OxaTableOfReader(reader, OxaReaderTable::Color);
    // Both colours bind even at their default ids; the table is null when the document has none.
    m_strokeColor.BindToTable(colors);
    m_fillColor.BindToTable(colors);
}

bool OxaBarcode::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "fontid")) {
        value = OxaFormatInt(m_font.GetId());
    } else if (OxaIsName(name, "strokecolorid")) {
        value = OxaFormatInt(m_strokeColor.GetId());
    } else if (OxaIsName(name, "fillcolorid")) {
        value = OxaFormatInt(m_fillColor.GetId());
    } else if (OxaIsName(name, "type")) {
        // An empty type gives empty text rather than null, so it can still be written.
        value = OxaUtf8Attribute(m_type);
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaBarcode::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "fontid")) {
        // Each reference parses its own id text.
        m_font.SetAttribute("id", value);
    } else if (OxaIsName(name, "strokecolorid")) {
        m_strokeColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "fillcolorid")) {
        m_fillColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "type")) {
        m_type = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "content")) {
        // Each "content" call appends to the value. Only trailing CR and LF are stripped, so
        // "\r\n1234\r\n" adds "1234" and successive lines join without breaks.
        OxaWString line = OxaWideOfUtf8(value);
        std::u16string text(line.View());
        while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) {
            text.pop_back();
        }
        m_value.Append(std::u16string_view(text));
    } else {
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaBarcode::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("barcode");
    WritePositionSizeAndAngle(writer);
    // Each attribute is left out when it holds its default: font 0, stroke 2, fill 1, empty type.
    WriteAttributeUnless(writer, "fontid", m_font.GetId() == 0);
    WriteAttributeUnless(writer, "strokecolorid", m_strokeColor.GetId() == kDefaultStrokeColorId);
    WriteAttributeUnless(writer, "fillcolorid", m_fillColor.GetId() == kDefaultFillColorId);
    WriteAttributeUnless(writer, "type", m_type.IsEmpty());
    WriteRepetitionAndSnap(writer);
    writer.BeginContent();
    // The base class writes the property children.
    OxaElement::WriteXml(writer);
    if (!m_value.IsEmpty()) {
        // An element with an empty name carries the value as text after the children.
        writer.BeginElement("");
        writer.WriteText(OxaUtf8Of(m_value).c_str());
        writer.EndElement("");
    }
    // Marked non-empty so an end tag is written even without children or value; a new barcode
    // writes "<barcode>\r\n</barcode>".
    writer.SetElementEmpty(false);
    writer.EndElement("barcode");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaBarcode::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"children", kPropChildren},
        {"type", kPropType},
        {"value", kPropValue},
        {"fontid", kPropFontId},
        {"strokecolorid", kPropStrokeColor},
        {"fillcolorid", kPropFillColor},
    };
    // The barcode has no enumerated properties of its own, so an enumeration lookup goes straight
    // to the base class.
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, enumeration);
}

int32_t OxaBarcode::GetChildClassNumber(const char* className)
{
    // Only "property" children are known to KvDF; any other class answers 0.
    return className && std::strcmp(className, "property") == 0 ? kOxaClassProperty : 0;
}

bool OxaBarcode::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropChildren:
        sdf.ReadChildren(*this, type, converter);
        return true;
    case kPropType:
        sdf.ReadWideString(m_type, type, converter);
        return true;
    case kPropValue:
        sdf.ReadWideString(m_value, type, converter);
        return true;
    case kPropFontId:
        // The font id is read through a shared helper, whereas each colour reference reads its own
        // value.
        OxaReadReferenceId(sdf, m_font, type, converter);
        return true;
    case kPropStrokeColor:
        m_strokeColor.ReadValue(sdf, type, converter);
        return true;
    case kPropFillColor:
        m_fillColor.ReadValue(sdf, type, converter);
        return true;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaBarcode::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    // Each write passes the same default the constructor uses (empty texts, font 0, stroke 2, fill
    // 1).
    sdf.WriteWideString(table, "type", kPropType, m_type.Get(), u"");
    sdf.WriteWideString(table, "value", kPropValue, m_value.Get(), u"");
    sdf.WriteInt(table, "fontid", kPropFontId, m_font.GetId(), 0);
    m_strokeColor.WriteValue(sdf, table, "strokecolorid", kPropStrokeColor, kDefaultStrokeColorId);
    m_fillColor.WriteValue(sdf, table, "fillcolorid", kPropFillColor, kDefaultFillColorId);
    // Children are written last, after all the scalar properties.
    WriteChildElements(table, sdf, "children", kPropChildren, true, flag);
    return true;
}
