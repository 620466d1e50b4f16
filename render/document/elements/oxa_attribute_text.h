// Helpers of the element classes beside the resource kit's (attribute
// names, name tables of enumerations, UTF-8 texts): the tables of the
// document being read, and enumeration values for the KvDF reader.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/resources/oxa_resource_kit.h"

#include <cstdint>
#include <span>

class OxaXmlAgent;

namespace KelvSdf {
class KvSdf;
class KvSdfProperty;
} // namespace KelvSdf
class OxaResourceTable;

// The tables of the document being read, as the document reader hands them
// to the element readers.
enum class OxaReaderTable : int { Font = 0, Color = 1, ImageData = 2, Overlay = 3, TypeResource = 4 };
// The table, or null when the document has none (yet) or no document is
// being read.
OxaResourceTable* OxaTableOfReader(const OxaXmlAgent& reader, OxaReaderTable table);

// A wide text as the UTF-8 text of an attribute: empty, not null, for an
// empty text, so that a writer that writes every attribute writes it.
OxaString OxaUtf8Attribute(const OxaWString& text);

// Reads an enumeration's value from KvDF; a value that the enumeration
// does not have leaves the target as it is, as an unknown name does in
// layout XML.
void OxaReadEnum(KelvSdf::KvSdf& sdf, int32_t& target, std::span<const OxaNamedValue> items, int type,
    KelvSdf::KvSdfProperty* converter);

// Whether a measure is written as the number of a default value (in
// points, no unit): the writers leave out what reads back as the default,
// so that a value too small to show in the text is left out as 0 is.
bool OxaWritesAs(const OxaUnit& measure, double value);
bool OxaWritesAs(const OxaPoint& point, double x, double y);

// The enumeration value of an item name for GetPropertyNumber (compared
// exactly); 0 for an unknown name.
int32_t OxaEnumNumber(std::span<const OxaNamedValue> items, const char* name);
