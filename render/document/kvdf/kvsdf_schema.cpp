/*
 * Implements the schema tables that a KvDF writer fills and a reader consults. Registration first
 * tries Cached, which matches by key and then by name, and only appends through AddProperty when
 * that finds nothing; numbers start at 1, so 0 can mean "not found". On the read side, MapToReader
 * turns each file property number into the element's key once, by name, and stores it. For
 * enumeration and flag-set properties it asks ComputeMapping for the element's values and hands
 * the property back as converter when they differ. The class table numbers classes from 1, maps
 * caller keys to positions and keeps one child factory key per class number.
 */
#include "render/document/kvdf/kvsdf_schema.h"

#include "render/document/kvdf/kv_persist.h"

#include <cmath>
#include <cstring>

namespace KelvSdf {

namespace {

// Truncation toward zero that never leaves the 32-bit range.
int32_t TruncateToInt(double value)
{
    // The negated test also rejects NaN, because every comparison with NaN is false. The bounds
    // lie one past the int32 extremes, so -2147483648.7 truncates to -2147483648 and 2147483647.9
    // to 2147483647, while infinities and larger values give 0.
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return 0;
    }
    return static_cast<int32_t>(value);
}

} // namespace

// --- KvSdfProperty -----------------------------------------------------------

int32_t KvSdfProperty::GetDefaultInt() const
{
    // Enumeration and flag-set kinds keep their default in m_defaultInt. A double default of -3.7
    // yields -3, and string, point and rect kinds yield 0.
    switch (m_kind) {
    case kKindInt:
    case kKindEnum:
    case kKindFlags:
        return m_defaultInt;
    case kKindDouble:
        return TruncateToInt(m_defaultDouble);
    default:
        return 0;
    }
}

double KvSdfProperty::GetDefaultDouble() const
{
    // A point or rect default answers its first coordinate, x or x0.
    switch (m_kind) {
    case kKindInt:
        return m_defaultInt;
    case kKindDouble:
        return m_defaultDouble;
    case kKindPoint:
        return m_defaultPoint[0]; // a registered default point has no unit
    case kKindRect:
        return m_defaultRect[0];
    default:
        return 0.0;
    }
}

OxaString KvSdfProperty::GetDefaultString() const
{
    // The narrow and wide string kinds convert into each other; every other kind gives an empty
    // string.
    if (m_kind == kKindString) {
        return m_defaultString;
    }
    if (m_kind == kKindWideString) {
        return OxaString(m_defaultWideString);
    }
    return OxaString();
}

OxaWString KvSdfProperty::GetDefaultWideString() const
{
    if (m_kind == kKindString) {
        return OxaWString::FromNarrow(m_defaultString.Get());
    }
    if (m_kind == kKindWideString) {
        return m_defaultWideString;
    }
    return OxaWString();
}

OxaPoint KvSdfProperty::GetDefaultPoint() const
{
    // A scalar default fills both coordinates, so an int default of 5 gives the point (5, 5). A
    // rect gives its first corner.
    switch (m_kind) {
    case kKindInt:
        return OxaPoint(m_defaultInt, m_defaultInt);
    case kKindDouble:
        return OxaPoint(m_defaultDouble, m_defaultDouble);
    case kKindPoint:
        return OxaPoint(m_defaultPoint[0], m_defaultPoint[1]);
    case kKindRect:
        return OxaPoint(m_defaultRect[0], m_defaultRect[1]);
    default:
        return OxaPoint();
    }
}

OxaRect KvSdfProperty::GetDefaultRect() const
{
    // A point default becomes a rect whose two corners are both that point.
    switch (m_kind) {
    case kKindInt:
        return OxaRect(m_defaultInt, m_defaultInt, m_defaultInt, m_defaultInt);
    case kKindDouble:
        return OxaRect(m_defaultDouble, m_defaultDouble, m_defaultDouble, m_defaultDouble);
    case kKindPoint:
        return OxaRect(m_defaultPoint[0], m_defaultPoint[1], m_defaultPoint[0], m_defaultPoint[1]);
    case kKindRect:
        return OxaRect(m_defaultRect[0], m_defaultRect[1], m_defaultRect[2], m_defaultRect[3]);
    default:
        return OxaRect();
    }
}

int32_t KvSdfProperty::GetItem(int32_t index, OxaString* name) const
{
    // An index outside 0..count-1 clears the name when one is given and answers 0.
    if (index < 0 || index >= GetItemCount()) {
        if (name) {
            name->Clear();
        }
        return 0;
    }
    if (name) {
        *name = m_items[index].name;
    }
    return m_items[index].storedValue;
}

int32_t KvSdfProperty::MapValue(int32_t stored) const
{
    // The mapping stays the identity until ComputeMapping finds a differing item, so until then
    // stored values pass through unchanged.
    if (m_mappingIdentity || m_items.empty()) {
        return stored;
    }
    // Each item whose stored bits overlap the value adds its mapped bits. With items stored 1→4
    // and 2→8, a stored 3 becomes 12. Stored bits that belong to no item are dropped.
    if (m_kind == kKindFlags) {
        uint32_t result = 0;
        for (const KvSdfEnumItem& item : m_items) {
            if ((static_cast<uint32_t>(item.storedValue) & static_cast<uint32_t>(stored)) != 0) {
                result |= static_cast<uint32_t>(item.mappedValue);
            }
        }
        return static_cast<int32_t>(result);
    }
    // The first item with an equal stored value gives the result. A value that matches no item is
    // returned as stored.
    for (const KvSdfEnumItem& item : m_items) {
        if (item.storedValue == stored) {
            return item.mappedValue;
        }
    }
    return stored;
}

bool KvSdfProperty::ComputeMapping(KvPersistClass& element)
{
    // This runs once per property. Later calls return the cached answer, even when they pass a
    // different element.
    if (!m_mappingComputed) {
        m_mappingComputed = true;
        for (KvSdfEnumItem& item : m_items) {
            // An item with an empty name, or one the element answers negatively for, maps to 0.
            int32_t mapped = item.name.IsEmpty() ? 0 : element.GetPropertyNumber(item.name.c_str(), true);
            item.mappedValue = mapped < 0 ? 0 : mapped;
            // A single differing item is enough to make MapValue translate.
            if (item.mappedValue != item.storedValue) {
                m_mappingIdentity = false;
            }
        }
    }
    return m_mappingIdentity;
}

// --- KvSdfPropTable ----------------------------------------------------------

int32_t KvSdfPropTable::Cached(int32_t key, const char* name) const
{
    // A key stands for one name; a key that comes with another name (a
    // programming error) gets a property of its own rather than sharing.
    auto sameName = [name](const KvSdfProperty& p) { return name ? p.GetName().Equals(name) : p.GetName().IsNull(); };
    // With a key, a key that is not yet cached answers 0 at once, so a new property is appended. A
    // cached key that carries another name falls through to the name scan below.
    if (key > 0) {
        auto it = m_keyCache.find(key);
        if (it == m_keyCache.end()) {
            return 0;
        }
        if (sameName(*m_properties[it->second])) {
            return it->second + 1;
        }
    }
    // Without a key, or for a key taken by another name, the name is looked
    // up, so that repeated writes do not add the property again.
    for (size_t i = 0; i < m_properties.size(); ++i) {
        // This answers position + 1. When the name is null, it matches a property whose name is
        // null.
        if (sameName(*m_properties[i])) {
            return static_cast<int32_t>(i) + 1;
        }
    }
    return 0;
}

int32_t KvSdfPropTable::AddProperty(std::unique_ptr<KvSdfProperty> property, int32_t key)
{
    m_properties.push_back(std::move(property));
    int32_t position = static_cast<int32_t>(m_properties.size()) - 1;
    // Only the first property for a key is cached. A later property under the same key stays
    // reachable by its name alone.
    if (key > 0 && !m_keyCache.contains(key)) {
        m_keyCache[key] = position;
    }
    return position + 1;
}

int32_t KvSdfPropTable::RegisterInt(const char* name, int32_t defaultValue, int32_t key)
{
    // A match is returned as it stands; its kind and default are neither compared nor updated. The
    // other Register methods behave the same way.
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindInt);
    property->m_defaultInt = defaultValue;
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterDouble(const char* name, double defaultValue, int32_t key)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindDouble);
    property->m_defaultDouble = defaultValue;
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterString(const char* name, const char* defaultValue, int32_t key)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindString);
    property->m_defaultString = defaultValue;
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterWideString(const char* name, const char16_t* defaultValue, int32_t key)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindWideString);
    property->m_defaultWideString = defaultValue;
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterPoint(const char* name, const OxaPoint* defaultValue, int32_t key)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindPoint);
    // Without a default, the point stays (0, 0).
    if (defaultValue) {
        property->m_defaultPoint[0] = defaultValue->x.value;
        property->m_defaultPoint[1] = defaultValue->y.value;
    }
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterRect(const char* name, const OxaRect* defaultValue, int32_t key)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, kKindRect);
    if (defaultValue) {
        property->m_defaultRect[0] = defaultValue->x0;
        property->m_defaultRect[1] = defaultValue->y0;
        property->m_defaultRect[2] = defaultValue->x1;
        property->m_defaultRect[3] = defaultValue->y1;
    }
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::RegisterEnum(const char* name, int32_t defaultValue, int32_t key, const char* const* itemNames,
    const int32_t* itemValues, bool flags)
{
    if (int32_t number = Cached(key, name)) {
        return number;
    }
    auto property = std::make_unique<KvSdfProperty>(name, flags ? kKindFlags : kKindEnum);
    property->m_defaultInt = defaultValue;
    if (itemNames) {
        // Items are read up to the null name. Without itemValues, every stored value is 0.
        for (size_t i = 0; itemNames[i] != nullptr; ++i) {
            KvSdfEnumItem item;
            item.name = itemNames[i];
            item.storedValue = itemValues ? itemValues[i] : 0;
            property->m_items.push_back(std::move(item));
        }
    }
    return AddProperty(std::move(property), key);
}

int32_t KvSdfPropTable::MapToReader(KvPersistClass& element, int32_t number, KvSdfProperty** converter)
{
    if (converter) {
        *converter = nullptr;
    }
    KvSdfProperty* property = GetProperty(number);
    auto it = m_readerMap.find(number);
    // The element is asked once per file number, and the answer is kept in m_readerMap whatever it
    // is. With no property, or a property with an empty name, the key stays 0.
    if (it == m_readerMap.end()) {
        int32_t key = 0;
        bool fromElement = true;
        if (property && !property->GetName().IsEmpty()) {
            key = element.GetPropertyNumber(property->GetName().c_str(), false);
        }
        // A name the element does not know falls back to the file number itself. It is marked as
        // not coming from the element, so no enumeration mapping is attempted for it.
        if (key < 0) {
            key = number;
            fromElement = false;
        }
        it = m_readerMap.emplace(number, ReaderKey {key, fromElement}).first;
    }
    // A converter is handed out only when the key came from the element and the mapping is not the
    // identity. Kinds without items always leave the identity in place, so they never get a
    // converter.
    if (it->second.fromElement && property && converter) {
        if (!property->ComputeMapping(element)) {
            *converter = property;
        }
    }
    return it->second.key;
}

KvSdfProperty* KvSdfPropTable::GetProperty(int32_t number)
{
    // Valid numbers run from 1 to GetCount.
    if (number < 1 || number > GetCount()) {
        return nullptr;
    }
    return m_properties[number - 1].get();
}

const KvSdfProperty* KvSdfPropTable::GetProperty(int32_t number) const
{
    if (number < 1 || number > GetCount()) {
        return nullptr;
    }
    return m_properties[number - 1].get();
}

// --- KvSdfClassTable ---------------------------------------------------------

int32_t KvSdfClassTable::LookupKey(const char* /*name*/, int32_t key) const
{
    // The name is not used. A key below 1 answers -1, which keeps "no key" apart from a cache
    // miss, which answers 0.
    if (key < 1) {
        return -1;
    }
    auto it = m_keyCache.find(key);
    return it == m_keyCache.end() ? 0 : it->second + 1;
}

KvSdfClass* KvSdfClassTable::GetClass(int32_t number)
{
    if (number < 1 || number > GetCount()) {
        return nullptr;
    }
    return m_classes[number - 1].get();
}

int32_t KvSdfClassTable::AddClass(const char* name, int32_t number, int32_t key)
{
    // A number outside 1..count+1 becomes count+1 and appends a class. A number within 1..count
    // replaces that class together with its properties and list pages.
    if (number <= 0 || number > GetCount() + 1) {
        number = GetCount() + 1;
    }
    if (number == GetCount() + 1) {
        m_classes.push_back(std::make_unique<KvSdfClass>(name));
    } else {
        m_classes[number - 1] = std::make_unique<KvSdfClass>(name);
    }
    // The key is mapped to the 0-based position and overwrites any earlier mapping for that key.
    if (key > 0) {
        m_keyCache[key] = number - 1;
    }
    return number;
}

int32_t KvSdfClassTable::FindClass(const char* name, int32_t key)
{
    if (!name) {
        return -1;
    }
    // The scan skips classes with a null name. On a match it caches the key, so a later LookupKey
    // finds the class without scanning.
    for (size_t i = 0; i < m_classes.size(); ++i) {
        const OxaString& own = m_classes[i]->GetName();
        if (!own.IsNull() && std::strcmp(own.c_str(), name) == 0) {
            if (key > 0) {
                m_keyCache[key] = static_cast<int32_t>(i);
            }
            return static_cast<int32_t>(i) + 1;
        }
    }
    return -1;
}

int32_t KvSdfClassTable::GetChildKey(int32_t number) const
{
    auto it = m_childCache.find(number);
    // A class number whose parent never set a key answers -1.
    return it == m_childCache.end() ? -1 : it->second;
}

void KvSdfClassTable::SetChildKey(int32_t number, int32_t childKey)
{
    m_childCache[number] = childKey;
}

void KvSdfClassTable::Clear()
{
    // The classes and both caches are emptied together, so no cached position is left pointing
    // past the empty list.
    m_classes.clear();
    m_keyCache.clear();
    m_childCache.clear();
}

} // namespace KelvSdf
