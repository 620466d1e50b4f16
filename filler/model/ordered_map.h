// Insertion-ordered maps of the form model.
//
// COrderedMap owns named model objects (pages, segments, scripts, datasets,
// elements, style attributes) and finds them by key and by position;
// COrderedStringMap maps text to text. Both iterate in insertion order and
// compare keys case-sensitively.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// Which text of a stored object COrderedMap::FindIndex compares.
enum OrderedMapKeyMode : int {
    kKeyModeNone = 0,
    kKeyModeName = 2, // the object's name text
    kKeyModePageId = 8, // the page id
    kKeyModeSegmentId = 16, // the segment id
    kKeyModeName64 = 64, // as kKeyModeName
    kKeyModeName256 = 256, // as kKeyModeName
    kKeyModeDataset = 1024, // set on dataset maps; FindIndex finds nothing
    kKeyModeElement = 2048, // set on element maps; FindIndex finds nothing
};

// T is the stored type; FindIndex needs T to answer GetNameText() and
// GetIdText() (as CSchemaObject does).
template <typename T> class COrderedMap {
public:
    using Items = std::vector<std::unique_ptr<T>>;

    COrderedMap() = default;
    virtual ~COrderedMap() = default;
    COrderedMap(const COrderedMap&) = delete;
    COrderedMap& operator=(const COrderedMap&) = delete;
    COrderedMap(COrderedMap&&) noexcept = default;
    COrderedMap& operator=(COrderedMap&&) noexcept = default;

    void SetKeyMode(int mode) { m_keyMode = mode; }
    int GetKeyMode() const { return m_keyMode; }

    // Stores the object under the key and appends it to the order. When the
    // key is already present nothing changes and the object stays with the
    // caller (`object` is left as it was). Returns whether it was stored.
    bool Add(const QString& key, std::unique_ptr<T>&& object)
    {
        if (!object || Contains(key)) {
            return false;
        }
        m_keys.push_back(key);
        m_items.push_back(std::move(object));
        if (m_items.size() > kHashFrom) {
            if (m_byKey.isEmpty()) {
                for (size_t i = 0; i < m_items.size(); ++i) {
                    m_byKey.insert(m_keys[i], m_items[i].get());
                }
            } else {
                m_byKey.insert(key, m_items.back().get());
            }
        }
        return true;
    }

    T* Lookup(const QString& key) const
    {
        if (m_items.size() > kHashFrom) {
            return m_byKey.value(key, nullptr);
        }
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == key) {
                return m_items[i].get();
            }
        }
        return nullptr;
    }
    bool Contains(const QString& key) const { return Lookup(key) != nullptr; }

    // The object at a 0-based position; throws std::out_of_range outside
    // 0 .. count-1.
    T* GetAt(qsizetype position) const
    {
        CheckPosition(position);
        return m_items[static_cast<size_t>(position)].get();
    }
    const QString& GetKeyAt(qsizetype position) const
    {
        CheckPosition(position);
        return m_keys[static_cast<size_t>(position)];
    }

    // The 1-based position of the first object whose key text (by the key
    // mode) equals `text`, case-sensitively; 0 when none does, when the map is
    // empty or when the mode has no comparison.
    int FindIndex(const QString& text) const
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            const T& item = *m_items[i];
            bool match = false;
            switch (m_keyMode) {
            case kKeyModeName:
            case kKeyModeName64:
            case kKeyModeName256:
                match = item.GetNameText() == text;
                break;
            case kKeyModePageId:
            case kKeyModeSegmentId:
                match = item.GetIdText() == text;
                break;
            default:
                return 0;
            }
            if (match) {
                return static_cast<int>(i + 1);
            }
        }
        return 0;
    }

    qsizetype GetCount() const { return static_cast<qsizetype>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    // Deletes every object and empties the map.
    void RemoveAll()
    {
        m_byKey.clear();
        m_keys.clear();
        m_items.clear();
    }
    // Empties the map and hands its objects, in order, to the caller.
    Items TakeAll()
    {
        m_byKey.clear();
        m_keys.clear();
        return std::exchange(m_items, Items());
    }
    // Removes one entry and hands its object to the caller (null when absent).
    std::unique_ptr<T> Take(const QString& key)
    {
        T* found = Lookup(key);
        if (!found) {
            return nullptr;
        }
        m_byKey.remove(key);
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == found) {
                std::unique_ptr<T> taken = std::move(m_items[i]);
                m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
                m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
                if (m_items.size() <= kHashFrom) {
                    m_byKey.clear();
                }
                return taken;
            }
        }
        return nullptr;
    }

    // Insertion order.
    typename Items::const_iterator begin() const { return m_items.begin(); }
    typename Items::const_iterator end() const { return m_items.end(); }

private:
    void CheckPosition(qsizetype position) const
    {
        if (position < 0 || static_cast<size_t>(position) >= m_items.size()) {
            throw std::out_of_range("COrderedMap: position " + std::to_string(position) + " is out of range");
        }
    }

    // A few entries are found by walking the keys; a hash (a kilobyte or two
    // of its own) serves larger maps. A form holds two maps per style class
    // and per control, most of them small.
    static constexpr size_t kHashFrom = 8;

    int m_keyMode = kKeyModeNone;
    Items m_items;
    std::vector<QString> m_keys;
    QHash<QString, T*> m_byKey; // every entry while there are more than kHashFrom, else empty
};

// Text to text, in insertion order; setting a key again moves it to the end.
class COrderedStringMap {
public:
    COrderedStringMap() = default;
    virtual ~COrderedStringMap() = default;
    COrderedStringMap(const COrderedStringMap&) = default;
    COrderedStringMap& operator=(const COrderedStringMap&) = default;

    void SetAt(const QString& key, const QString& value);
    void RemoveKey(const QString& key);
    // The text under the key, or the empty text.
    QString Lookup(const QString& key) const;
    bool Lookup(const QString& key, QString& value) const;
    bool Contains(const QString& key) const { return m_map.contains(key); }
    // The key at a 0-based position, or the empty text out of range.
    QString GetKeyAt(qsizetype position) const;
    // The value at a 0-based position, or the empty text out of range.
    QString GetValueAt(qsizetype position) const;
    const QStringList& GetKeys() const { return m_keys; }
    qsizetype GetCount() const { return m_map.size(); }
    bool IsEmpty() const { return m_map.isEmpty(); }
    void RemoveAll();

private:
    QStringList m_keys;
    QHash<QString, QString> m_map;
};
