// The records of a package document as they are at one moment: every
// record of the register (its values, where they came from, its key), the
// register's records and its current one, the edit instance with what the
// person typed and did not keep, and the flags that say what is changed
// (the record shown, the package, a new record, the data member behind the
// register). Work that changes them on its way and may not end (an export
// commits the record shown and keeps what each record's calculations give,
// then is cancelled, refused or cannot write its file) puts them back:
// afterwards nothing tells that it ran.
//
// A record's values are kept only as the work is about to change them (the
// checkpoint watches the data document's values): a register of many
// records costs its list of records and what the work changes, never a
// second copy of every record's values.
#pragma once

#include "filler/document/package_data_member.h"
#include "filler/model/form_data.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CPXTDocument;

class CRecordsCheckpoint final : private IValuesWatch {
public:
    explicit CRecordsCheckpoint(CPXTDocument& document);
    ~CRecordsCheckpoint();
    CRecordsCheckpoint(const CRecordsCheckpoint&) = delete;
    CRecordsCheckpoint& operator=(const CRecordsCheckpoint&) = delete;

    // Everything back as it was when the checkpoint was taken: a record
    // made since goes, each record takes its values again, the edit
    // instance shows what it showed (calculated and judged as a record
    // shown is), and the flags are as they were.
    void Restore();

    // What the checkpoint holds of the records' values that the work
    // changed since it was taken, in values (each value once, however often
    // it changed): the values it keeps apart, and the records whose values
    // it keeps whole.
    size_t KeptValues() const { return m_keptValues; }
    size_t KeptRecords() const { return m_keptRecords; }

private:
    // A value as it was before the work first changed it.
    struct Value {
        QString element;
        std::optional<QString> text; // none: the record held no value
        ValueSource source = ValueSource::Stored;
    };
    struct Record {
        QString key;
        QHash<QString, QString> saved;
        // Before the work first changed every value at once (a record kept
        // from the values shown), and each value it changed before that.
        std::optional<QHash<QString, QString>> values;
        QHash<QString, ValueSource> sources;
        std::vector<Value> changed;
    };

    void ValuesAboutToChange(const CInstance& instance, const QString* elementId) override;

    CPXTDocument& m_document;
    CFormData* m_data = nullptr;
    IValuesWatch* m_watchBefore = nullptr;
    // By the records' identities.
    std::unordered_map<std::uint64_t, Record> m_records;
    size_t m_keptValues = 0;
    size_t m_keptRecords = 0;
    std::uint64_t m_current = 0;
    std::unique_ptr<CInstance> m_edit;
    std::uint64_t m_editShows = 0;
    bool m_modified = false;
    bool m_packageModified = false;
    bool m_packageChangesDropped = false;
    bool m_newInstance = false;
    CPackageDataMember::Knowledge m_dataMember;
};
