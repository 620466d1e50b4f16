// The records of a package document as they are at one moment: every
// record of the register (its values, where they came from, its key), the
// register's records and its current one, the edit instance with what the
// person typed and did not keep, and the flags that say what is changed
// (the record shown, the package, a new record, the data member behind the
// register). Work that changes them on its way and may not end (an export
// commits the record shown and keeps what each record's calculations give,
// then is cancelled, refused or cannot write its file) puts them back:
// afterwards nothing tells that it ran.
#pragma once

#include "filler/document/package_data_member.h"

#include <cstdint>
#include <memory>
#include <vector>

class CInstance;
class CPXTDocument;

class CRecordsCheckpoint {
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

private:
    struct Record {
        std::uint64_t id = 0;
        std::unique_ptr<CInstance> row;
    };

    CPXTDocument& m_document;
    std::vector<Record> m_records;
    std::uint64_t m_current = 0;
    std::unique_ptr<CInstance> m_edit;
    std::uint64_t m_editShows = 0;
    bool m_modified = false;
    bool m_packageModified = false;
    bool m_packageChangesDropped = false;
    bool m_newInstance = false;
    CPackageDataMember::Knowledge m_dataMember;
};
