// The package's data member kept in step with the data document.
//
// Every record saved into the data document must read back as the package
// would read it: the record alone is written and read back beside what the
// other records are known to take, and the data member itself follows at
// the next write of the package. A register near its budgets, or one whose
// size is not known, is written and checked whole. What the program would
// refuse to read back is never written; the person is told instead.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/document_host.h"
#include "filler/document/package_reader.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

class CFormData;
class CInstance;
class CPackageLayouts;
class CPXTDocument;

class CPackageDataMember {
public:
    // The document whose data document, edit instance and modified flag
    // writing the member passes through; the layouts whose account reading
    // back is measured against; the slot of the package's data member.
    CPackageDataMember(CPXTDocument& document, IPackageDocumentHost& host, CPackageLayouts& layouts,
        std::optional<PackageMemberData>& member);
    CPackageDataMember(const CPackageDataMember&) = delete;
    CPackageDataMember& operator=(const CPackageDataMember&) = delete;

    // Opening: the charges of the package documents on the account, the
    // data document's among them.
    void TakeCharges(
        std::vector<CAccountCharge> documentCharges, CAccountCharge dataCharge, CAccountCharge dataRootCharge);
    // Opening read the data member whole, or found none: what the data
    // document takes as the package holds it is known from here on.
    void KnowReadMember();
    // Opening found a data member whose records it did not read (past a
    // budget, damaged, or not valid): the data document holds none of
    // them, and nothing is written in the member's place.
    void KnowUnreadMember() { m_unread = true; }
    // Whether the package holds records the data document does not: no
    // save may write the data member then.
    bool IsMemberUnread() const { return m_unread; }
    // False, the person told, when the package holds records that were not
    // read (IsMemberUnread): the package is not written.
    bool MayWritePackage();

    // The data member holds these bytes from now on (made when the package
    // has none).
    void SetDataMember(const QByteArray& bytes);
    // Whether opening the package would read a data document of these bytes
    // back: within the budget of one document's bytes and within the nodes
    // the account leaves it beside the other package documents, its records
    // holding what they hold beside `heldElsewhere` (what the records not
    // in these bytes hold). When not, the person is told that nothing is
    // saved.
    bool IsDataReadableBack(const QByteArray& bytes, std::uint64_t heldElsewhere = 0);
    // The data document's current record has just been saved into it (it
    // held `heldBefore` before): the record alone is written and read back
    // as the package would read it, beside what the other records are known
    // to take, and the data member follows at the next write of the
    // package (WriteDataMember). A register near its budgets is written
    // and checked whole at once. False (the person told) when the record
    // would not read back.
    bool KeepSavedRecord(std::uint64_t heldBefore);
    // The data document holding that record alone, as the whole document
    // writes it.
    QByteArray RecordDocumentBytes(CFormData& data, const CInstance& record);
    // A record of the data document took values outside a save (those its
    // calculations gave it as it was shown: it held `heldBefore` before and
    // holds `heldAfter` now, its text grew by at most `addedBytes`): what
    // the records are known to take counts them, and the data member
    // follows at the next write of the package.
    void KeepCalculatedRecord(std::uint64_t heldBefore, std::uint64_t heldAfter, std::uint64_t addedBytes);
    // The data member written from the data document and read back whole
    // (the edit instance and the modified flag stay as they are); false,
    // the member as it was, when it would not read back.
    bool WriteDataMember();
    // Whether the data document holds saved records the data member does
    // not have yet.
    bool IsDataMemberBehind() const { return m_dataMemberBehind; }
    // The data document was replaced (an import): the next record saved
    // writes the member whole.
    void ForgetDataBounds() { m_dataBounds.reset(); }

    // What the data document takes as a package holds it, known since the
    // data member was last written (or read) whole: upper bounds of its
    // bytes and of what its records hold, each record saved since counted.
    struct DataBounds {
        std::uint64_t bytes = 0;
        std::uint64_t held = 0;
    };
    // What the member knows of the data document (its bounds, whether the
    // register holds records it lacks): work on the records that is undone
    // (CRecordsCheckpoint) puts it back as it was.
    struct Knowledge {
        std::optional<DataBounds> bounds;
        bool behind = false;
    };
    Knowledge Known() const { return {m_dataBounds, m_dataMemberBehind}; }
    void Restore(const Knowledge& known)
    {
        m_dataBounds = known.bounds;
        m_dataMemberBehind = known.behind;
    }

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    CPackageLayouts& m_layouts;
    std::optional<PackageMemberData>& m_member;

    // The charges of the package documents on the account.
    std::vector<CAccountCharge> m_documentCharges;
    CAccountCharge m_dataCharge;
    CAccountCharge m_dataRootCharge;

    std::optional<DataBounds> m_dataBounds;
    bool m_dataMemberBehind = false;
    bool m_unread = false;
};
