// The schema of a KvDF file: the classes it stores, the properties of each
// class with their kinds and defaults, and the items of enumeration and flag
// set properties. A writer numbers classes and properties in the order of
// first use; a reader maps the file's numbers to the element's own keys by
// name, so that files stay readable when classes gain, lose or reorder
// properties.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/kvdf/kvsdf_types.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace KelvSdf {

class KvPersistClass;

// Property kinds as stored in the schema.
enum KvKind : int32_t {
    kKindInt = 1,
    kKindDouble = 2,
    kKindString = 3,
    kKindWideString = 4,
    kKindPoint = 5,
    kKindRect = 6,
    kKindEnum = 7,
    kKindFlags = 8,
};

struct KvSdfEnumItem {
    OxaString name;
    int32_t storedValue = 0; // the value in the file
    int32_t mappedValue = 0; // the reader's value for the same name
};

// One property of a class. Besides describing the schema it is the
// converter of the value reads: it gives the writer's default for a property
// that an object left out, and translates enumeration values between the
// file's and the reader's numbering.
class KvSdfProperty {
public:
    KvSdfProperty() = default;
    KvSdfProperty(const char* name, int32_t kind)
        : m_name(name)
        , m_kind(kind)
    {
    }

    int32_t GetKind() const { return m_kind; }
    const OxaString& GetName() const { return m_name; }

    int32_t GetDefaultInt() const;
    double GetDefaultDouble() const;
    OxaString GetDefaultString() const;
    OxaWString GetDefaultWideString() const;
    OxaPoint GetDefaultPoint() const;
    OxaRect GetDefaultRect() const;

    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    // The item's stored value (0 outside the items); its name into `name`.
    int32_t GetItem(int32_t index, OxaString* name = nullptr) const;

    // The reader's value for a stored enumeration or flag-set value.
    int32_t MapValue(int32_t stored) const;
    // Asks the element for its value of every item name, once; answers
    // whether the mapping is the identity.
    bool ComputeMapping(KvPersistClass& element);
    bool IsIdentityMapping() const { return m_mappingIdentity; }

private:
    friend class KvSdfPropTable;
    friend class KvSdf;

    OxaString m_name;
    int32_t m_kind = kKindInt;
    int32_t m_defaultInt = 0;
    double m_defaultDouble = 0.0;
    OxaString m_defaultString;
    OxaWString m_defaultWideString;
    double m_defaultPoint[2] = {0, 0};
    double m_defaultRect[4] = {0, 0, 0, 0};
    std::vector<KvSdfEnumItem> m_items;
    bool m_mappingComputed = false;
    bool m_mappingIdentity = true;
};

// The properties of one class, numbered from 1 in the order of first use.
class KvSdfPropTable {
public:
    // Each registration answers the property's number. A key above 0 that
    // was registered before with the same name (without a key: the same
    // name) answers the same number and changes nothing.
    int32_t RegisterInt(const char* name, int32_t defaultValue, int32_t key);
    int32_t RegisterDouble(const char* name, double defaultValue, int32_t key);
    int32_t RegisterString(const char* name, const char* defaultValue, int32_t key);
    int32_t RegisterWideString(const char* name, const char16_t* defaultValue, int32_t key);
    int32_t RegisterPoint(const char* name, const OxaPoint* defaultValue, int32_t key);
    int32_t RegisterRect(const char* name, const OxaRect* defaultValue, int32_t key);
    // `itemNames` ends with a null entry; `itemValues` holds one value for
    // each name.
    int32_t RegisterEnum(const char* name, int32_t defaultValue, int32_t key, const char* const* itemNames,
        const int32_t* itemValues, bool flags);

    // The element's key for file property `number`, and the property as
    // converter when its enumeration values need translating.
    int32_t MapToReader(KvPersistClass& element, int32_t number, KvSdfProperty** converter);

    KvSdfProperty* GetProperty(int32_t number);
    const KvSdfProperty* GetProperty(int32_t number) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_properties.size()); }

    // Appends a property and answers its number.
    int32_t AddProperty(std::unique_ptr<KvSdfProperty> property, int32_t key);

private:
    int32_t Cached(int32_t key, const char* name) const;

    std::vector<std::unique_ptr<KvSdfProperty>> m_properties;
    std::unordered_map<int32_t, int32_t> m_keyCache; // element key -> position
    struct ReaderKey {
        int32_t key;
        bool fromElement;
    };
    std::unordered_map<int32_t, ReaderKey> m_readerMap; // file number -> element key
};

// A list page in memory: a counted node of the tree that stores a class's
// list of object numbers.
struct KvListPage {
    int32_t number = 0; // object number of the page
    int64_t first = 0; // item number of the page's first item
    int32_t total = 0; // items under the page
    int32_t parent = 0; // object number of the parent page
    bool dirty = false;
    bool created = false; // made by this writer, may be written
    struct Entry {
        int32_t value;
        int32_t weight;
    };
    std::vector<Entry> entries;

    bool IsLeaf() const { return total == static_cast<int32_t>(entries.size()); }
};

class KvSdfClass {
public:
    explicit KvSdfClass(const char* name)
        : m_name(name)
    {
    }

    const OxaString& GetName() const { return m_name; }
    KvSdfPropTable& GetPropTable() { return m_props; }
    int32_t GetListRoot() const { return m_listRoot; }
    int32_t GetLastObject() const { return m_lastObject; }

private:
    friend class KvSdf;
    friend class KvSdfClassTable;

    OxaString m_name;
    int32_t m_listRoot = 0; // "LR"
    int32_t m_lastObject = 0; // "LO"
    KvSdfPropTable m_props;
    // A writer's pages from the last leaf up to the root; a reader's last
    // loaded page in front.
    std::vector<KvListPage> m_pagePath;
    bool m_readPageValid = false;
};

class KvSdfClassTable {
public:
    // -1 for a key below 1, else the cached number (0 when not cached).
    int32_t LookupKey(const char* name, int32_t key) const;
    KvSdfClass* GetClass(int32_t number);
    int32_t GetCount() const { return static_cast<int32_t>(m_classes.size()); }

    // Appends a class (number 0 or less) and answers its number.
    int32_t AddClass(const char* name, int32_t number, int32_t key);
    // The first class of that exact name, or -1.
    int32_t FindClass(const char* name, int32_t key);

    // The child factory key a parent gave for a class number, or -1.
    int32_t GetChildKey(int32_t number) const;
    void SetChildKey(int32_t number, int32_t childKey);

    void Clear();

private:
    std::vector<std::unique_ptr<KvSdfClass>> m_classes;
    std::unordered_map<int32_t, int32_t> m_keyCache; // caller key -> position
    std::unordered_map<int32_t, int32_t> m_childCache; // class number -> factory key
};

} // namespace KelvSdf
