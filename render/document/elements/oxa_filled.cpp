/*
 * Gives filled graphics their stroke and fill colour references, dash list and line cap, and
 * routes named attributes, layout XML colour ids, the cap and KvDF colour properties to those
 * members. Any attribute name it does not know goes on to OxaGraphic. Colour ids start at the
 * class defaults and are left out of the output while they still hold them.
 */
#include "render/document/elements/oxa_filled.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/xml/oxa_xml_agent.h"

bool OxaFilledGraphic::SetDash(const char* text)
{
    // The result is whatever the dash list's own parser reports, so text it rejects makes this
    // false.
    return m_dash.FromText(text);
}

OxaString OxaFilledGraphic::GetDash() const
{
    return m_dash.ToText();
}

bool OxaFilledGraphic::SetCap(int32_t cap)
{
    // Any code is accepted, so this always returns true.
    m_cap = cap;
    return true;
}

void OxaFilledGraphic::Prepare(OxaDriver& driver)
{
    m_strokeColor.Prepare(driver);
    m_fillColor.Prepare(driver);
}

void* OxaFilledGraphic::FindColorUse(int32_t id)
{
    // Stroke is checked first, so when both references carry the same id the stroke one is
    // returned.
    if (m_strokeColor.GetId() == id) {
        return &m_strokeColor;
    }
    return m_fillColor.GetId() == id ? &m_fillColor : nullptr;
}

bool OxaFilledGraphic::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "strokecolorid")) {
        value = OxaFormatInt(m_strokeColor.GetId());
    } else if (OxaIsName(name, "fillcolorid")) {
        value = OxaFormatInt(m_fillColor.GetId());
    } else if (OxaIsName(name, "dash")) {
        value = m_dash.ToText();
    } else if (OxaIsName(name, "cap")) {
        value = OxaStrokeCodeText(m_cap);
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaFilledGraphic::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "strokecolorid")) {
        // The id goes through the colour reference's own "id" attribute, so it is parsed there.
        m_strokeColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "fillcolorid")) {
        m_fillColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "dash")) {
        // The parse result is dropped, so this branch returns true even for a dash text the list
        // rejects.
        m_dash.FromText(value);
    } else if (OxaIsName(name, "cap")) {
        OxaParseStrokeCode(value, m_cap);
    } else {
        // Names not handled here, such as position or size, fall through to the graphic.
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

void OxaFilledGraphic::BindColors(const OxaXmlAgent& reader, bool fill)
{
    const OxaResourceTable* colors = OxaTableOfReader(reader, OxaReaderTable::Color);
    m_strokeColor.BindToTable(colors);
    // The stroke colour is always bound; kinds that pass false leave the fill reference unbound.
    if (fill) {
        m_fillColor.BindToTable(colors);
    }
}

void OxaFilledGraphic::WriteColorIds(OxaXmlAgent& writer) const
{
    WriteAttributeUnless(writer, "strokecolorid", m_strokeColor.GetId() == kDefaultStrokeColorId);
    WriteAttributeUnless(writer, "fillcolorid", m_fillColor.GetId() == kDefaultFillColorId);
}

void OxaFilledGraphic::WriteCapWhenSet(OxaXmlAgent& writer) const
{
    if (m_cap != 0) {
        // False means the helper writes the attribute unconditionally, so a non-zero cap appears
        // even while defaults are skipped.
        WriteAttributeUnless(writer, "cap", false);
    }
}

bool OxaFilledGraphic::ReadColorProperty(
    KelvSdf::KvSdf& sdf, int32_t key, int32_t strokeKey, int32_t fillKey, int type, KelvSdf::KvSdfProperty* converter)
{
    // False tells the caller the key belongs to some other property.
    if (key != strokeKey && key != fillKey) {
        return false;
    }
    (key == strokeKey ? m_strokeColor : m_fillColor).ReadValue(sdf, type, converter);
    return true;
}

void OxaFilledGraphic::WriteColorProperties(
    KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, int32_t strokeKey, int32_t fillKey) const
{
    // Each id is written with its class default, so an unchanged colour can be recognised as the
    // default.
    m_strokeColor.WriteValue(sdf, table, "strokecolorid", strokeKey, kDefaultStrokeColorId);
    m_fillColor.WriteValue(sdf, table, "fillcolorid", fillKey, kDefaultFillColorId);
}
