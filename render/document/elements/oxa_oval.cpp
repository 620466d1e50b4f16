/*
 * Reads, writes and draws an oval element. The border width is handled here, the two colour ids go
 * through shared colour helpers, and every other attribute and property falls through to
 * OxaFilledGraphic or OxaGraphic. The same three numbers tie GetPropertyNumber, ReadProperty and
 * WriteProperties together, so a border written under 20 is read back as the border. Drawing is
 * left to the driver, which is handed the whole element.
 */
#include "render/document/elements/oxa_oval.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

namespace {

// Persistent property numbers.
enum : int32_t {
    kPropBorder = 20,
    kPropStrokeColor = 21,
    kPropFillColor = 22,
};

} // namespace

void OxaOval::RenderCell(OxaDriver& driver)
{
    driver.DrawOval(this);
}

void OxaOval::BindReferences(const OxaXmlAgent& reader)
{
    BindColors(reader, true);
}

bool OxaOval::GetAttribute(const char* name, OxaString& value) const
{
    // The border is turned into text with its unit by OxaFormatUnit; any other name goes to the
    // filled graphic.
    if (OxaIsName(name, "border")) {
        value = OxaFormatUnit(m_border);
        return true;
    }
    return OxaFilledGraphic::GetAttribute(name, value);
}

bool OxaOval::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "border")) {
        OxaParseUnit(value, m_border);
        return true;
    }
    return OxaFilledGraphic::SetAttribute(name, value);
}

bool OxaOval::WriteXml(OxaXmlAgent& writer)
{
    // The order of these calls fixes the attribute order in the output, which round-trip texts
    // such as angle, cap, border rely on. The dash list is written only when it has text, and the
    // border only when it would not write as the default line width.
    writer.BeginElement("oval");
    WritePositionAndSize(writer);
    WriteAngle(writer);
    WriteAttributeUnless(writer, "dash", GetDashList().ToText().IsEmpty());
    WriteCapWhenSet(writer);
    WriteAttributeUnless(writer, "border", OxaWritesAs(m_border, kDefaultLineWidth));
    WriteColorIds(writer);
    WriteRepetitionAndSnap(writer);
    writer.CloseStartTag();
    writer.EndElement("oval");
    return true;
}

int32_t OxaOval::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[]
        = {{"border", kPropBorder}, {"strokecolorid", kPropStrokeColor}, {"fillcolorid", kPropFillColor}};
    // When enumerating, this class adds nothing and the base answers. A name not in the table
    // gives 0, which also sends it to the base.
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, enumeration);
}

bool OxaOval::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropBorder:
        sdf.ReadUnit(m_border, type, converter);
        return true;
    default:
        // Stroke and fill colour keys are tried before the base's keys.
        return ReadColorProperty(sdf, key, kPropStrokeColor, kPropFillColor, type, converter)
            || OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaOval::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // The base's properties go first, then the border with the default line width as its default,
    // then both colours.
    OxaGraphic::WriteProperties(table, sdf, flag);
    sdf.WriteDouble(table, "border", kPropBorder, m_border.value, kDefaultLineWidth);
    WriteColorProperties(sdf, table, kPropStrokeColor, kPropFillColor);
    return true;
}
