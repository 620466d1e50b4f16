// What the resource kinds share: attribute names, name tables of
// enumerations and flag sets in layout XML and KvDF, UTF-8 attribute texts,
// and the safe handling of files that documents name (linked overlays and
// images, type-resource files).
//
// Files named by a document are found only through OxaSearchFile in the
// document's folder and the configured folders, never as given, and are read
// only when they are regular files (not folders, FIFOs, devices or
// sockets) no larger than the caller's limit.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/base/oxa_string.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace KelvSdf {
class KvSdf;
class KvSdfPropTable;
} // namespace KelvSdf

// The KvDF classes of the byte blocks of embedded images and type
// resources (no elements of their own).
inline constexpr int32_t kOxaClassImageBits = 14;
inline constexpr int32_t kOxaClassTypeResourceBits = 53;

// A size hint ("size" of image data and type resources) never reserves
// more than this.
inline constexpr int64_t kOxaMaxContentHint = int64_t(16) << 20;

// True when the attribute name equals the expected one, ASCII case ignored.
bool OxaIsName(const char* name, const char* expected);

// --- names of enumerations and flag sets -----------------------------------------

struct OxaNamedValue {
    const char* name;
    int32_t value;
};

// The value of the name (ASCII case ignored); false when the table has none.
bool OxaValueOfName(std::span<const OxaNamedValue> table, const char* name, int32_t& value);
// The same with the name compared exactly (the KvDF schema's item names).
bool OxaValueOfExactName(std::span<const OxaNamedValue> table, const char* name, int32_t& value);
// The value of an enumeration item name (compared exactly) in the first of
// the tables that has it, or 0: what an element answers the KvDF schema
// for the items of its enumerations and flag sets.
int32_t OxaItemValue(std::initializer_list<std::span<const OxaNamedValue>> tables, const char* name);
// The name of the value, or null.
const char* OxaNameOfValue(std::span<const OxaNamedValue> table, int32_t value);
// "normal" for no flag, else the names of the set flags joined by "|" in
// table order (entries of value 0 are passed over).
std::string OxaFormatFlags(std::span<const OxaNamedValue> table, uint32_t flags);
// The text lower-cased; every flag whose name occurs in it anywhere is set,
// from nothing.
uint32_t OxaParseFlags(std::span<const OxaNamedValue> table, const char* text);
// Writes an enumeration or flag-set property with the table's names and
// values as its items.
void OxaWriteEnum(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t value,
    int32_t defaultValue, std::span<const OxaNamedValue> items, bool flags);

// --- texts ---------------------------------------------------------------------

// Wide text as UTF-8 (null for a null or empty text).
OxaString OxaUtf8Of(const OxaWString& text);
// UTF-8 as wide text (a null or empty text gives an allocated empty text).
OxaWString OxaWideOfUtf8(const char* utf8);

// --- files named by documents --------------------------------------------------

// True when the path names a regular file.
bool OxaIsRegularFile(const OxaWString& path);
// Looks for a name taken from a document with OxaSearchFile: in the folder
// of `base` (a document path, or a folder ending in a separator), then in
// each folder. True, with `path` replaced by the file found, only when that
// is a regular file.
bool OxaFindDocumentFile(OxaWString& path, const OxaWString& base, std::span<const OxaWString> folders = {});
// Reads a whole regular file into `out` (emptied first), refusing anything
// else without blocking on it (a FIFO is never waited on) and files larger
// than `maxSize`. False, logged with the reason, when it cannot.
bool OxaReadRegularFile(const OxaWString& path, int64_t maxSize, OxaMemoryStream& out);
// Cuts a path down to its file name and extension when it holds a
// separator, then replaces each of " * / : < > ? \ | by '_'.
void OxaReduceToFileName(OxaWString& source);
// The room the base64 text of n bytes takes with its line ends, for a
// "size" attribute's text: q + 2 * (q / 76) + 512 with q = n * 134 / 100,
// in 64 bits and at most `cap`; 0 for a text that is not a positive number.
int64_t OxaContentSizeHint(const char* text, int64_t cap);
