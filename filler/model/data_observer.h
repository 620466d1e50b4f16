// Watching the data document. Values, instances and attachments change only
// through the data document (CFormData) and its instances (CInstance); each
// change is told to every registered observer with flags that name what
// changed. Views, conditions and calculations react to this one path.
#pragma once

#include <QString>

#include <cstdint>

class CInstance;

// One change of the data document. The flags of one change may be combined
// (an instance that is added also becomes the current one).
struct DataChange {
    enum Flag : uint32_t {
        // One value of the instance was set or removed; elementId names it.
        Value = 0x01,
        // Any number of the instance's values were replaced at once: defaults
        // filled in, values copied from another instance, a row read in.
        Values = 0x02,
        // The instance joined the document's list.
        InstanceAdded = 0x04,
        // The instance left the list. It is still alive while observers are
        // told, but must not be kept. Without an instance every instance left.
        InstanceRemoved = 0x08,
        // Another instance (or none) became current: ask the data document
        // (CFormData::GetCurrentInstance). On its own, the instance is the new
        // current one.
        InstanceSelected = 0x10,
        // An attachment of the instance was set or removed; attachmentPath
        // names it.
        Attachment = 0x20,
        // The document was read in: every instance may be new. No instance.
        Loaded = 0x40,
        // The instance's calculated elements marked as not recalculated
        // (CDataRow::GetNotRecalculated) changed; no value did.
        Marks = 0x80,
    };

    uint32_t flags = 0;
    // The instance the change is about; null when it is about all of them.
    const CInstance* instance = nullptr;
    QString elementId {};
    QString attachmentPath {};
};

// Registered with CFormData::AddObserver. Changes are told after they are
// made; an observer may remove itself (or others) and may change data while
// it is told. A value set to the text it already holds tells nobody.
class IFormDataObserver {
public:
    virtual ~IFormDataObserver() = default;
    virtual void OnDataChanged(const DataChange& /*change*/) { }
};
