/*
 * Helpers for reading and writing element attributes: table lookup through the XML reader, enum
 * names and numbers, UTF-8 attribute text, and checks on how a measure writes.
 */
#include "render/document/elements/oxa_attribute_text.h"

#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <memory>

// Null when the reader has no slot for that table.
OxaResourceTable* OxaTableOfReader(const OxaXmlAgent& reader, OxaReaderTable table)
{
    // Each slot is the document's holder of one table.
    auto* slot = static_cast<std::unique_ptr<OxaResourceTable>*>(reader.GetResourceTable(static_cast<int>(table)));
    return slot ? slot->get() : nullptr;
}

// The answer starts as 0 and changes only if the lookup sets it.
int32_t OxaEnumNumber(std::span<const OxaNamedValue> items, const char* name)
{
    int32_t value = 0;
    OxaValueOfExactName(items, name, value);
    return value;
}

OxaString OxaUtf8Attribute(const OxaWString& text)
{
    OxaString utf8 = OxaUtf8Of(text);
    return utf8.IsNull() ? OxaString("") : utf8;
}

// Compares written text, four decimals in the measure's own unit, so values equal to that
// precision count as the same.
bool OxaWritesAs(const OxaUnit& measure, double value)
{
    return measure.ToText() == OxaUnit(value).ToText();
}

bool OxaWritesAs(const OxaPoint& point, double x, double y)
{
    return OxaWritesAs(point.x, x) && OxaWritesAs(point.y, y);
}

// The target changes only when the read number names one of the items.
void OxaReadEnum(KelvSdf::KvSdf& sdf, int32_t& target, std::span<const OxaNamedValue> items, int type,
    KelvSdf::KvSdfProperty* converter)
{
    int32_t value = target;
    sdf.ReadInt(value, type, converter);
    if (OxaNameOfValue(items, value)) {
        target = value;
    }
}
