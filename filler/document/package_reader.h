// Opening a form package: the one road from a package file to what it holds,
// for the program and the package tool alike.
//
// OpenPackage reads the file (bounded by kMaxPackageBytes), checks its
// header, decrypts it in place with the built-in key and, for a protected
// package, the user's password (asked through the host), opens the zip
// container on that same buffer and walks its entries once: every member is
// inflated straight into its own byte array, keeps the role the container
// gives it (a named package document, a layout document, any other file, a
// folder) and, when it cannot be read, stays in the list with its error and
// its stored bytes, so that a later save writes it back unchanged. Then the
// package documents are loaded into a new form in the program's order
// (LoadPackageDocuments). Nothing is shown or refused here beyond what the
// loaders report: the caller decides what a failure means.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/package_archive.h"

#include <QByteArray>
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

// What the container makes of a member.
enum class PackageRole {
    Document, // one of the named members (PackageMember)
    Layout, // a layout document (".oxa")
    Other, // any other file: attachments, signed files, a form-server layout
    Folder, // a folder entry; it has no bytes
};

struct PackageMemberData {
    QString name; // as stored, with "/" or "\\" between folders
    PackageRole role = PackageRole::Other;
    PackageMember document = kMemberCount; // for PackageRole::Document
    bool safeName = true; // IsSafeEntryName: it can be unpacked under a folder
    std::uint32_t size = 0; // as the archive gives them
    std::uint32_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    bool read = false; // the bytes were read whole and their CRC matched
    QByteArray bytes;
    // For a member that could not be read: the entry as it is stored, as a
    // zip archive of that one entry (CopyStoredEntry); empty when even that
    // could not be reached, and then no save may go on without it.
    QByteArray storedEntry;
};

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
};

enum class PackageOpenResult {
    Ok,
    CannotRead, // the file cannot be read
    TooLarge, // larger than kMaxPackageBytes
    NotAPackage, // no valid package header
    PasswordMissing, // protected, and the host gave no password
    BadSize, // the payload is no whole number of cipher blocks
    WrongPassword, // the decrypted bytes end in an invalid padding
    NotAnArchive, // the decrypted bytes are no zip archive
};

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

    // Whether the documents are in the form server's attribute layout.
    bool InServerFormLayout() const;

    // The named member (the last of its name, as the container keeps it).
    const PackageMemberData* Find(PackageMember member) const;
    // A member by its stored name, compared exactly.
    const PackageMemberData* Find(const QString& name) const;
    // Members that could not be read, with no stored bytes to write back.
    QStringList LostMembers() const;
};

// The text of a result, as the program and the tool show it ("" for Ok).
QString PackageOpenResultText(PackageOpenResult result);

struct PackageOpenOptions {
    // False: only the members (to unpack them, for instance).
    bool loadDocuments = true;
    // The package document that owns the data document (null: none).
    IFormDataOwner* dataOwner = nullptr;
};

// Opens the package at path into `contents` (which it first empties). The
// built-in key comes from the host's settings (CEncryptor::GetBuiltInKey);
// a protected package asks the host for the password once. On a result
// other than Ok, `detail` holds the system's reason where there is one.
PackageOpenResult OpenPackage(const QString& path, IDocumentHost& host, CXMLInterface& xml,
    const PackageOpenOptions& options, CPackageContents& contents, QString* detail = nullptr);

// The first half of OpenPackage: the package file read into `buffer` and
// decrypted where it lies, so that the buffer then holds the zip bytes from
// its start. `askUserKey` is called only for a protected package (state 2);
// no answer, or an empty one, gives PasswordMissing.
PackageOpenResult ReadAndDecryptPackage(const QString& path, const QString& builtInKey,
    const std::function<std::optional<QString>()>& askUserKey, CZipMemFile& buffer, int& state, qint64& fileSize,
    QString& detail);

// Loads the package documents of members already read, in the program's
// order: the form description (its namespace chooses schema and mode, and
// sets the host's server-form flag), the style classes resolved; for a
// form-server form of mode 1 the info document; the package description
// (hung into the form whether it loads or not); for a form-server form of
// mode 2 the layout member the description names ("<layout>.layout"); the
// data document, owned by dataOwner. Each failure adds an error; true when
// everything loaded.
bool LoadPackageDocuments(
    CPackageContents& contents, IDocumentHost& host, CXMLInterface& xml, IFormDataOwner* dataOwner = nullptr);

// What a layout document's bytes are: the binary container (the "KvDF"
// magic), layout XML (the root element "s-oxa"), or neither.
enum class LayoutDocumentKind { Binary, Xml, NotALayout };
LayoutDocumentKind IdentifyLayoutDocument(const QByteArray& bytes, CXMLInterface& xml);

// How a member of a package checks out, for the package tool's verify: the
// bytes of every member that was read; the named documents and the
// form-server layout are well-formed XML and, where their namespace names a
// schema, valid against it; a layout document is one. Other members (any
// attachment, whatever its extension) pass on their CRC alone.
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
