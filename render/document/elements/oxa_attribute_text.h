// Small helpers shared by the element classes for their attribute texts
// and their enumerations: names compared with ASCII case ignored, wide
// texts as UTF-8, and tables of named values for the XML texts and the
// KvDF enumerations.
#pragma once

#include "render/document/base/oxa_string.h"

#include <cstdint>
#include <span>

class OxaXmlAgent;
class OxaResourceTable;

namespace KelvSdf {
class KvSdf;
class KvSdfPropTable;
} // namespace KelvSdf

// The tables of the document being read, as the document reader hands them
// to the element readers.
enum class OxaReaderTable : int { Font = 0, Color = 1, ImageData = 2, Overlay = 3, TypeResource = 4 };
// The table, or null when the document has none (yet) or no document is
// being read.
OxaResourceTable* OxaTableOfReader(const OxaXmlAgent& reader, OxaReaderTable table);

// True when `name` equals `expected` with ASCII case ignored; false for a
// null name.
bool OxaIsName(const char* name, const char* expected);

// A wide text as UTF-8, and back (a null or malformed text gives what
// could be decoded).
OxaString OxaUtf8Of(const OxaWString& text);
OxaWString OxaWideOfUtf8(const char* text);

// One item of an enumeration.
struct OxaNamedValue {
    const char* name;
    int32_t value;
};

// The name of the first item with the value, or null.
const char* OxaNameOfValue(std::span<const OxaNamedValue> items, int32_t value);
// The value of the item with the name (compared exactly, or with ASCII
// case ignored); false, leaving `value`, when no item has it.
bool OxaValueOfName(std::span<const OxaNamedValue> items, const char* name, bool ignoreCase, int32_t& value);
// The enumeration value of an item name for GetPropertyNumber (compared
// exactly); 0 for an unknown name.
int32_t OxaEnumNumber(std::span<const OxaNamedValue> items, const char* name);
// Writes an enumeration property with the table's names and values (a flag
// set when `flags`).
void OxaWriteEnum(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t value,
    int32_t defaultValue, std::span<const OxaNamedValue> items, bool flags = false);
