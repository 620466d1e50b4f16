#include "render/document/elements/oxa_attribute_text.h"

#include "render/document/base/oxa_number.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>
#include <memory>
#include <vector>

OxaResourceTable* OxaTableOfReader(const OxaXmlAgent& reader, OxaReaderTable table)
{
    // Each slot is the document's holder of one table.
    auto* slot = static_cast<std::unique_ptr<OxaResourceTable>*>(reader.GetResourceTable(static_cast<int>(table)));
    return slot ? slot->get() : nullptr;
}

bool OxaIsName(const char* name, const char* expected)
{
    return name && expected && OxaCompareNoCase(name, expected) == 0;
}

OxaString OxaUtf8Of(const OxaWString& text)
{
    OxaString utf8;
    text.ToUtf8(utf8);
    return utf8;
}

OxaWString OxaWideOfUtf8(const char* text)
{
    OxaWString wide;
    wide.FromUtf8(text);
    return wide;
}

const char* OxaNameOfValue(std::span<const OxaNamedValue> items, int32_t value)
{
    for (const OxaNamedValue& item : items) {
        if (item.value == value) {
            return item.name;
        }
    }
    return nullptr;
}

bool OxaValueOfName(std::span<const OxaNamedValue> items, const char* name, bool ignoreCase, int32_t& value)
{
    if (!name) {
        return false;
    }
    for (const OxaNamedValue& item : items) {
        if (ignoreCase ? OxaIsName(name, item.name) : std::strcmp(name, item.name) == 0) {
            value = item.value;
            return true;
        }
    }
    return false;
}

int32_t OxaEnumNumber(std::span<const OxaNamedValue> items, const char* name)
{
    int32_t value = 0;
    OxaValueOfName(items, name, false, value);
    return value;
}

void OxaWriteEnum(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t value,
    int32_t defaultValue, std::span<const OxaNamedValue> items, bool flags)
{
    std::vector<const char*> names;
    std::vector<int32_t> values;
    names.reserve(items.size() + 1);
    values.reserve(items.size());
    for (const OxaNamedValue& item : items) {
        names.push_back(item.name);
        values.push_back(item.value);
    }
    names.push_back(nullptr);
    sdf.WriteEnum(table, name, key, value, defaultValue, names.data(), values.data(), flags);
}
