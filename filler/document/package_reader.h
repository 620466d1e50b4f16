// Opening a form package: the one road from a package file to what it holds,
// for the program and the package tool alike.
//
// OpenPackage checks the file's header (the file bounded by
// kMaxPackageBytes) and keeps the file open: the blocks of the container's
// end record and directory, and of each member that is read, are read and
// decrypted when they are first used (with the built-in key and, for a
// protected package, the user's password, asked through the host). A
// package file that changes on disk while it is open is not read further:
// what is read from it then fails with the reason. It walks the entries once: every member keeps the role the
// container gives it (a named package document, a layout document, any
// other file, a folder); the package documents are inflated straight into
// their own byte arrays, and every other member either at once or, when the
// caller asks for it, only when it is used (PackageMemberData::Load), still
// streamed from the package in memory. A member that cannot be read stays
// in the list with its error and its stored bytes, so that a later save
// writes it back unchanged. What the members take is bounded by the memory
// budget of the settings (a member's cap and the package's). Then the
// package documents are loaded into a new form in the program's order
// (LoadPackageDocuments). Nothing is shown or refused here beyond what the
// loaders report: the caller decides what a failure means.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/document_host.h"
#include "filler/document/form_check.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_source.h"
#include "filler/document/xml_interface.h"
#include "platform/xml/dom.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CForm;
class CXMLInterface;
class CZipMemFile;
class IFormDataOwner;

struct PackageMemberData {
    QString name; // as stored, with "/" or "\\" between folders
    PackageRole role = PackageRole::Other;
    PackageMember document = kMemberCount; // for PackageRole::Document
    bool safeName = true; // IsSafeEntryName: it can be unpacked under a folder
    std::uint32_t size = 0; // as the archive gives them
    std::uint32_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    // The bytes were read whole and their CRC matched or, for a member left
    // in its package (source), it is yet to be read; false once reading
    // failed.
    mutable bool read = false;
    // The member's bytes, at hand once read. A caller that puts new bytes
    // here sets `read` and clears `source` and `storedEntry`.
    mutable QByteArray bytes;
    // For a member that could not be read: the entry as it is stored, as a
    // zip archive of that one entry (CopyStoredEntry); empty when even that
    // could not be reached, and then no save may go on without it.
    QByteArray storedEntry;
    // For a member not read yet, or one whose reading failed: the package it
    // stays in (its entry `index`), from which it is read when used and
    // copied as it is stored when the package is saved.
    mutable std::shared_ptr<CPackageSource> source;
    std::uint16_t index = 0;
    mutable QString error; // why the last reading failed
    // For a member packed from a file on disk (DescribeMemberFile): the
    // file, read in pieces as the package is written; its bytes are never
    // held whole.
    QString file;
    // For bytes written anew: the entry's time (seconds since the epoch);
    // -1 gives the time of the save.
    std::int64_t modified = -1;
    // The time the package gives the entry (seconds since the epoch); -1
    // when it gives none.
    std::int64_t stored = -1;

    // Reads the bytes from the package when they are not at hand yet (once;
    // a failure stays). True when the bytes are at hand.
    bool Load() const;
    // The bytes, read first when needed; empty when they cannot be read.
    const QByteArray& Bytes() const;
    // New bytes for the member: at hand from now on, written as they are
    // (nothing of the stored entry or its package is kept).
    void SetBytes(const QByteArray& newBytes);
    // Whether the bytes can be had: at hand, or in the package unread.
    bool Available() const { return read && role != PackageRole::Folder; }
    // For bytes inflated from `package` as it opened (ReadPackageMembers)
    // and not needed at hand: they are let go of, and the member stays in
    // the package, read from it again when it is used and copied as it is
    // stored when the package is saved. Without a package to read them
    // from again (one read whole), or for a member whose bytes could not
    // be read or are not at hand, nothing changes.
    void LeaveInPackage(const std::shared_ptr<CPackageSource>& package) const;
};

// The member's bytes handed to `take` in pieces: for a member still in its
// package, as they are inflated, nothing kept (CPackageSource::StreamMember);
// for one at hand, its bytes in one piece. False, with the reason, when the
// bytes cannot be read or `take` refuses them; a taker drops what it was
// given then, since the data are checked only at their end.
bool StreamPackageMember(const PackageMemberData& member,
    const std::function<bool(const char*, std::uint32_t, QString&)>& take, QString& error);

// The member's bytes as a value of the caller's, for as long as it keeps
// them: for a member still in its package, read anew each time and kept
// neither in the member nor in what the package counts as inflated
// (CPackageSource::ReadMemberForCheck); for one at hand, its bytes, shared.
// Nothing when they cannot be read: the member is then no longer readable,
// with the reason, as after a failed Load.
std::optional<QByteArray> ReadPackageMember(const PackageMemberData& member);

// The package documents, as a load failure names them.
enum class PackageDocumentKind { None, Form, Info, Description, Layout, Data };

// One thing that failed: the member it concerns, the stage ("read" for the
// member's bytes, "load" for a package document that the model does not
// take), and the message; for a load failure, which document it was.
struct PackageMemberError {
    QString member;
    QString what;
    QString message;
    PackageDocumentKind document = PackageDocumentKind::None;
    // The parser's report named the member and where it fails: nothing
    // more needs to be said of it.
    bool told = false;
};

enum class PackageOpenResult {
    Ok,
    CannotRead, // the file cannot be read
    TooLarge, // larger than kMaxPackageBytes
    // Its members would take more memory once unpacked than a package may
    // (settings::kMaxPackageMiB), as its directory states their sizes.
    PastBudget,
    NotAPackage, // no valid package header
    PasswordMissing, // protected, and the host gave no password
    WrongPassword, // the decrypted bytes end in an invalid padding
    NotAnArchive, // the decrypted bytes are no zip archive
    // Truncated or damaged: the payload is no whole number of cipher blocks,
    // or its key is right (built in, or the first block decrypts to the
    // start of an archive) and still its padding or archive is broken.
    Damaged,
    // Two members have one name by MemberNameKey: which of them is meant
    // cannot be told (CPackageContents::sameNamed names them).
    Ambiguous,
};

// The first two members (folders aside) whose names are one by
// MemberNameKey, in the order of the archive's directory.
struct SameNamedMembers {
    QString first;
    QString second;
};
std::optional<SameNamedMembers> FindSameNamedMembers(const std::vector<PackageMemberData>& members);
// The arguments of the messages that refuse such a package
// (IDS_PACKAGE_SAME_NAMED_MEMBERS when it opens,
// IDS_PACKAGE_SAME_NAMED_NOT_SAVED when it would be written): the package's
// path and the two names as a person may read them.
QStringList SameNamedArguments(const QString& path, const SameNamedMembers& names);
// The message that refuses to open such a package, as the program shows it.
QString SameNamedMembersText(const QString& path, const SameNamedMembers& names);

class CPackageContents {
public:
    CPackageContents();
    ~CPackageContents();
    CPackageContents(CPackageContents&&) noexcept;
    CPackageContents& operator=(CPackageContents&&) noexcept;

    int state = 0; // 1 built-in key, 2 user key as well
    qint64 fileSize = 0;
    // The user key the package was opened with (state 2), for its next save.
    QString userKey;
    // Every entry, in the order of the archive's directory.
    std::vector<PackageMemberData> members;
    std::vector<PackageMemberError> errors;

    // The documents, loaded by LoadPackageDocuments: the form, with the
    // info document, the package description, the form-server layout and
    // the data document hung into it. Null when the form did not load.
    std::unique_ptr<CForm> form;
    int mode = 1; // CSchemaObject's load mode: 2 for the form server's namespaces
    bool serverForm = false;
    QString formNamespace;
    QString layoutMember; // the form-server layout member, when there is one
    bool documentsLoaded = false; // every document that should load did
    // The form did not load because its data model holds linked datasets,
    // which the model has reported itself.
    bool linkedDatasets = false;
    // The account of the document (LoadPackageDocuments), and the charges
    // of the package documents it loaded, held while what they made is;
    // its layouts take from what is left, each while it is held.
    std::shared_ptr<CDocumentAccount> account;
    std::vector<CAccountCharge> documentCharges; // all but the data document's
    CAccountCharge dataCharge; // what the data document's records hold
    CAccountCharge dataRootCharge; // the nodes of its root, held once it is read
    // The data member whose records were read into the form (its checks
    // passed on the way); null when none was.
    const PackageMemberData* dataRead = nullptr;
    // What the loaded form names that the package or its data model does
    // not hold (CheckFormDocument on the form description and, for a
    // form-server form, its layout member), in document order.
    std::vector<FormCheckFinding> formFindings;
    // The members the loaded form names as pictures (of image fields and
    // buttons), by their keys (MemberNameKey): gathered by the first member
    // check that asks (CheckPackageMember).
    mutable std::optional<QSet<QString>> pictureMembers;

    // Whether the documents are in the form server's attribute layout.
    bool InServerFormLayout() const;

    // The named member (the last of its name, as the container keeps it).
    const PackageMemberData* Find(PackageMember member) const;
    // A member by its name, compared by MemberNameKey.
    const PackageMemberData* Find(const QString& name) const;
    // For a package refused as Ambiguous: the two members of one name.
    std::optional<SameNamedMembers> sameNamed;
    // Members that could not be read, with no stored bytes to write back.
    QStringList LostMembers() const;

    // The package the members that were not read yet stay in (null when
    // every member was read as the package opened).
    std::shared_ptr<CPackageSource> source;
    // What opening took, as the code allocated it: the payload as read, and
    // the members inflated so far.
    std::uint64_t AllocatedBytes() const;
    std::uint64_t openAllocated = 0; // the same, for a package read whole
};

// The text of a result, as the program and the tool show it ("" for Ok).
QString PackageOpenResultText(PackageOpenResult result);

struct PackageOpenOptions {
    // False: only the members (to unpack them, for instance).
    bool loadDocuments = true;
    // True: every member is inflated while the package opens. False: only
    // the package documents; the others stay in the package (in memory,
    // encrypted) until PackageMemberData::Load asks for them.
    bool inflateAll = true;
    // The package document that owns the data document (null: none).
    IFormDataOwner* dataOwner = nullptr;
};

// The memory budget of packages, from the host's settings
// (settings::MaxMemberBytes, settings::MaxPackageBytes).
PackageMemoryBudget ReadPackageBudget(IDocumentHost& host);

// Opens the package at path into `contents` (which it first empties). The
// built-in key comes from the host's settings (CEncryptor::GetBuiltInKey);
// a protected package asks the host for the password once. On a result
// other than Ok, `detail` holds the system's reason where there is one; a
// package whose members would take more than the budget allows gives
// TooLarge with the reason.
PackageOpenResult OpenPackage(const QString& path, IDocumentHost& host, CXMLInterface& xml,
    const PackageOpenOptions& options, CPackageContents& contents, QString* detail = nullptr);

// The first half of OpenPackage: the package file read into `payload`,
// which then holds the payload from its start, its keys set, and its
// padding checked (the last block is the only one decrypted here); its
// length is then that of the zip bytes. `askUserKey` is called only for a
// protected package (state 2); no answer, or an empty one, gives
// PasswordMissing. With `onDemand`, a regular file is read only where it is
// used (CPackagePayloadFile::ReadOnDemand), from the file as it stays open.
PackageOpenResult LoadPackagePayload(const QString& path, const QString& builtInKey,
    const std::function<std::optional<QString>()>& askUserKey, CPackagePayloadFile& payload, int& state,
    qint64& fileSize, QString& detail, bool onDemand = false);

// LoadPackagePayload with every block decrypted, handed over in `buffer`,
// which then holds the zip bytes from its start.
PackageOpenResult ReadAndDecryptPackage(const QString& path, const QString& builtInKey,
    const std::function<std::optional<QString>()>& askUserKey, CZipMemFile& buffer, int& state, qint64& fileSize,
    QString& detail);

// Loads the package documents of members already read, in the program's
// order, all their parses charged to one new account
// (kept in contents.account, the charges in contents.documentCharges; a
// document that does not load holds nothing): the form description (its namespace chooses schema and
// mode, and sets the host's server-form flag), the style classes resolved; for a form-server form of mode 1 the info
// document; the package description (hung into the form whether it loads or not); for a form-server form of mode 2 the
// layout member the description names ("<layout>.layout"); the data document, owned by dataOwner. Each failure adds an
// error; true when everything loaded.
bool LoadPackageDocuments(
    CPackageContents& contents, IDocumentHost& host, CXMLInterface& xml, IFormDataOwner* dataOwner = nullptr);

// What a layout document's bytes are: the binary container (the "KvDF"
// magic), layout XML (the root element "s-oxa"), or neither.
enum class LayoutDocumentKind { Binary, Xml, NotALayout };
// Whether the bytes start as the binary container does.
bool IsBinaryLayout(const QByteArray& bytes);
// A layout document charged to the account, held while the charge is: any
// layout the bytes of one document; layout XML its nodes as well
// (CXMLInterface::ChargeDocument). A charge that did not fit when it is past
// them. Layout XML that is not well-formed fits as far as it is read; `fault`
// says where it is not.
CAccountCharge ChargeLayout(const QByteArray& bytes, CXMLInterface& xml, CDocumentAccount& account,
    std::optional<XmlParseFault>* fault = nullptr);
// "not well-formed XML: line L, column C: reason", for any document.
QString XmlFaultText(const XmlParseFault& fault);
LayoutDocumentKind IdentifyLayoutDocument(const QByteArray& bytes, CXMLInterface& xml);

// How a member of a package checks out, for the package tool's verify: the
// bytes of every member that was read; the named documents and the
// form-server layout are well-formed XML and, where their namespace names a
// schema, valid against it; a layout document is one. Other members (any
// attachment, whatever its extension) pass on their CRC alone. A member still
// in its package is checked where it lies and keeps nothing: its bytes are
// read for the look and dropped, or only read through for their CRC
// (CPackageSource::CheckMember), so that checking a whole package takes no
// more than its largest document or a check's buffer.
// A layout document past the budgets of the form's documents, as the
// program counts them (what the package documents left in contents.account,
// for the layout alone, as a page holds it), fails unread by the check.
struct PackageMemberCheck {
    bool ok = false;
    QString detail; // "crc; valid against form-2.1.xsd", or why it fails
};
// A check of a layout document's bytes by the rendering library (the package
// tool loads them through its exports); without one, a layout member only has
// to be recognised by IdentifyLayoutDocument.
using LayoutCheck = std::function<PackageMemberCheck(const QByteArray& bytes)>;
PackageMemberCheck CheckPackageMember(const CPackageContents& contents, const PackageMemberData& member,
    CXMLInterface& xml, const LayoutCheck& checkLayout = {});

// The form as the package tool shows it.
struct PackageFormSummary {
    struct Page {
        QString id;
        QString title;
    };
    struct Dataset {
        QString id;
        QString kind;
        QString usage;
        QStringList elements;
    };
    struct Instance {
        QString key;
        // Element name and value, the value as it reads (a line break as LF).
        std::vector<std::pair<QString, QString>> values;
    };
    QString schema; // the schema file of the form's namespace; "" when none
    QString id;
    QString title;
    QString version;
    std::vector<Page> pages;
    std::vector<Dataset> datasets;
    std::vector<Instance> instances;
};
// Empty when the form did not load.
PackageFormSummary DescribePackageForm(const CPackageContents& contents);
