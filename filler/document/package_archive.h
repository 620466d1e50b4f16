// The package container: a zip archive whose members have fixed names.
// CPXTZipArchive sorts the members of an open package into the document's
// memory files and maps, extracts archives into folders or memory, and writes
// a list of files into a new archive. Zip errors never leave it: operations
// report failure by their result.
#pragma once

#include "filler/document/document_host.h"

#include <QString>
#include <QStringList>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CZipArchive;
class CZipFileHeader;
class CZipMemFile;

// Memory files by full path (working folder + member name); owned.
using CMemFileMap = std::map<QString, std::unique_ptr<CZipMemFile>>;

// The named members of a package, in the order of their fields.
enum PackageMember {
    kMemberForm, // "form.pxt"
    kMemberPackageDescription, // "form-package.xml"
    kMemberInfo, // "info.xml"
    kMemberFormSet, // "formset.xml"
    kMemberData, // "defaultData.xml", or the form's name with ".xml" ("form.xml")
    kMemberFormSetData, // "formset-data.xml"
    kMemberPrintJob, // "default.pjd"
    kMemberCount
};

// The stored name of a named member.
const char* PackageMemberName(PackageMember member);
// The name a new data document is stored under: the form description's name
// with ".xml" in place of its extension. Opening reads it as well as
// "defaultData.xml".
inline constexpr char kNewDataMemberName[] = "form.xml";
// The one rule members are named by, for the program and the package tool
// alike: two names stand for the same member when they are equal without
// regard to case, with "\\" and "/" alike between folders. This is the key
// a member is looked up by, and a package that holds two members of one key
// is ambiguous and is not opened (FindSameNamedMembers).
QString MemberNameKey(const QString& name);
// The named member an entry name stands for (by MemberNameKey; names in
// sub-folders never match), or kMemberCount.
PackageMember FindPackageMember(const QString& entryName);
// True for a layout document (extension ".oxa", any case).
bool IsLayoutMemberName(const QString& entryName);
// A member's name (or any text naming members) as a person may read it:
// direction controls and other invisible characters escaped, as the
// program shows names too.
QString PrintableMemberName(const QString& name);
// A layout reference (a segment's overlay) as its layout member is named:
// "/" between folders and ".oxa" as its extension, whatever it was written
// with.
QString OxaMemberName(const QString& reference);
// The language variants of a layout member, in the order they are looked
// for: "layouts/p1.oxa" may stand in the package as "layouts/p1_en.oxa",
// "_de", "_nl" or "_fr", one for each form language (FormLanguage).
struct LayoutLanguageVariant {
    const char16_t* suffix;
    int language; // the form language it is shown in
    const char16_t* locale; // the package's default locale that chooses it
};
extern const std::array<LayoutLanguageVariant, 4> kLayoutLanguageVariants;
// The name of a variant of a layout member ("layouts/p1.oxa" with "_fr":
// "layouts/p1_fr.oxa").
QString LayoutVariantName(const QString& memberName, const LayoutLanguageVariant& variant);
// Whether a layout reference finds its document among the members `holds`
// knows: the member it names, or one of that member's language variants.
// The form check and the document's look-up of a form language share it.
bool FindsLayoutMember(const QString& reference, const std::function<bool(const QString&)>& holds);
// The form language a package's default locale chooses: "en_EN", "de_DE",
// "nl_NL" or "fr_FR", in any case; kFormLanguageNone for every other text
// (a language alone, "de", chooses nothing).
int FormLanguageOfLocale(const QString& defaultLocale);
// The language a layout member is looked up in, the member named as
// OxaMemberName gives it: the default locale's language where the member
// has that variant, else `language`, else the first variant it has
// (kFormLanguageNone where it has none). `variants`, when given, learns
// which variants it has, in the order of kLayoutLanguageVariants. The
// document's look-up and the form check choose by it alike.
int ChooseLayoutLanguage(const QString& memberName, int language, const QString& defaultLocale,
    const std::function<bool(const QString&)>& holds, std::array<bool, 4>* variants = nullptr);
// What the container makes of a member.
enum class PackageRole {
    Document, // one of the named members (PackageMember)
    Layout, // a layout document (".oxa")
    Other, // any other file: attachments, signed files, a form-server layout
    Folder, // a folder entry; it has no bytes
};
// The one sort of package members: the role of a file entry (not a folder)
// by its stored name.
PackageRole PackageRoleOfName(const QString& entryName);

// True when the name stays inside the folder it is extracted to: relative
// (no leading separator, so no network prefix either), no drive letter in
// front, no "." or ".." piece, no empty piece but a trailing one, no NUL.
// A colon elsewhere is an ordinary character ("Besprechung 10:30.txt").
bool IsSafeEntryName(const QString& entryName);

// A folder entry: by its attributes, or by the trailing separator that zip
// tools write.
bool IsFolderEntry(CZipFileHeader& header);

// The document's memory files and paths of the named members. The files are
// the caller's; null slots are skipped.
struct CPackageMembers {
    std::array<CZipMemFile*, kMemberCount> files {};
    std::array<QString, kMemberCount> paths;
};

// The largest member that is read into memory by default (the member cap of
// the memory budget, PackageMemoryBudget).
inline constexpr std::uint32_t kMaxMemberBytes = 256u << 20;

// One entry of a package as the walk meets it: its stored name and what the
// container makes of it.
struct CPackageEntry {
    std::uint16_t index = 0;
    QString name;
    bool folder = false;
    bool safeName = true; // IsSafeEntryName
    PackageRole role = PackageRole::Other; // Folder, or PackageRoleOfName
    PackageMember member = kMemberCount; // the named member it is, if any
    std::uint32_t size = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::int64_t modified = -1; // the entry's time, seconds since the epoch
};

// What the container makes of the entry at index.
CPackageEntry MakePackageEntry(CZipFileHeader& header, std::uint16_t index);

// Walks the entries of an open archive once, in central-directory order, and
// hands each to `visit`. A zip error or a failed allocation while one entry
// is visited ends that entry only: it goes to `failed` with its reason, and
// the walk goes on with the next entry.
void WalkPackageEntries(CZipArchive& archive, const std::function<void(const CPackageEntry&)>& visit,
    const std::function<void(const CPackageEntry&, const QString&)>& failed);

// The entry's bytes, inflated straight into `bytes` (sized to the entry
// first). False, with the reason, when the entry is larger than the
// archive's entry size limit, uses a method or an encryption that is not supported, or
// its data are damaged: a bad deflate stream, a CRC or size that does not
// match. The archive stays usable for the next entry.
bool ReadEntryBytes(CZipArchive& archive, const CPackageEntry& entry, QByteArray& bytes, QString& error);

// Reads the entry through and checks its data (their CRC, their size)
// without keeping them: at most `piece` bytes are held at a time. False, with
// the reason as ReadEntryBytes gives it, when the data do not check out.
bool CheckEntryBytes(CZipArchive& archive, const CPackageEntry& entry, std::uint32_t piece, QString& error);

// Reads the entry through as CheckEntryBytes does and hands each piece to
// `take` as it is inflated (a piece is valid during the call only). A false
// answer from `take`, with its reason in `error`, ends the reading. The data
// are checked (CRC, size) only once they are all read: a taker writes what
// may still turn out damaged, and must drop it on a false result.
bool ReadEntryPieces(CZipArchive& archive, const CPackageEntry& entry, std::uint32_t piece,
    const std::function<bool(const char*, std::uint32_t, QString&)>& take, QString& error);

// The entry exactly as it is stored (still compressed, with its CRC, times
// and attributes), as a zip archive holding this one entry, so that a member
// that cannot be read can still be written into a new archive unchanged
// (CZipArchive::CopyEntryFrom). False, with the reason, when even the stored
// bytes cannot be reached.
bool CopyStoredEntry(CZipArchive& archive, std::uint16_t index, QByteArray& entryArchive, QString& error);

class CCompressor {
public:
    virtual ~CCompressor() = default;
    virtual bool CompressFiles(const QStringList& files, const QString& archivePath, const QString& baseFolder) = 0;
    virtual bool ExtractFiles(
        QStringList& names, const QString& archivePath, const QString& targetFolder, CMemFileMap* map, bool deleteFirst)
        = 0;
};

class CPXTZipArchive : public CCompressor {
public:
    explicit CPXTZipArchive(IDocumentHost& host);
    ~CPXTZipArchive() override;

    // Writes the files into a new archive under their paths less the base
    // folder, each read in pieces as it goes in (WriteZipFile): the archive
    // replaces the old one only when every file went in; a file that fails
    // is reported, the others still follow, and the result is then false
    // with the old archive left whole.
    bool CompressFiles(const QStringList& files, const QString& archivePath, const QString& baseFolder) override;
    bool ExtractFiles(QStringList& names, const QString& archivePath, const QString& targetFolder, CMemFileMap* map,
        bool deleteFirst) override;

    // The road of an opened package: sorts the entries of `archive` (open on
    // the decrypted package) into the members, the layout map and the map of
    // other files (or, without that map, files under the working folder).
    // With layoutPass only the entry named `layoutName` is read, into the
    // data-document slot's neighbour `layoutFile`, and layoutName becomes its
    // full path. The archive stays open. An entry that cannot be read is
    // reported through the host (its file stays empty) and the walk goes on.
    bool ReadPackageEntries(QStringList& names, CZipArchive& archive, const QString& workFolder,
        CPackageMembers& members, CMemFileMap& layouts, CMemFileMap* others, QString& layoutName,
        CZipMemFile* layoutFile, bool layoutPass);

    // The same sorting for an unencrypted archive given by its path; the
    // named members get new memory files, handed over in `files`.
    bool ReadPackageFile(QStringList& names, const QString& path, const QString& targetFolder,
        std::array<std::unique_ptr<CZipMemFile>, kMemberCount>& files, std::array<QString, kMemberCount>& paths,
        CMemFileMap& layouts, CMemFileMap* others, bool deleteFirst);

    bool OpenArchive(const QString& path);
    bool CreateArchive(const QString& path);
    bool CloseArchive();
    // The decompressed entry in a new memory file (its position at the end);
    // null when it cannot be read.
    std::unique_ptr<CZipMemFile> ReadEntryToMemFile(std::uint32_t size, int index);

private:
    // Opens the archive at the path and hands every file entry whose name
    // stays inside the target folder to `take`, with its full path.
    bool ExtractArchive(QStringList& names, const QString& archivePath, const QString& targetFolder, bool deleteFirst,
        const std::function<void(const CPackageEntry&, const QString&)>& take);
    // ReadEntryToMemFile, reporting an entry that cannot be read.
    std::unique_ptr<CZipMemFile> ReadEntryOrReport(const CPackageEntry& entry);
    void ReportUnreadEntry(const CPackageEntry& entry);
    // Reads one entry into a memory file (ReadEntryBytes); false when it
    // fails.
    bool ExtractToMemory(CZipArchive& archive, int index, CZipMemFile& file);
    // Puts one file entry where its role says: a named member's path into
    // `paths` and its bytes into the file `namedFile` gives (none: the path
    // only), a layout document into `layouts`, any other file into `others`
    // or, without that map, under the folder on disk. An entry that cannot
    // be read keeps its place with an empty file, as a member that cannot be
    // read stays in an opened package, and is reported.
    void SortEntry(CZipArchive& archive, const CPackageEntry& entry, const QString& fullPath,
        std::array<QString, kMemberCount>& paths, const std::function<CZipMemFile*(PackageMember)>& namedFile,
        CMemFileMap& layouts, CMemFileMap* others);
    // Reads one entry and writes it to the path (WriteBytesAtomically); a
    // failure is reported.
    void ExtractToFolder(CZipArchive& archive, const CPackageEntry& entry, const QString& fullPath);
    void ReportZipError(const QString& archivePath, const QString& reason);

    IDocumentHost& m_host;
    std::unique_ptr<CZipArchive> m_archive;
    std::unique_ptr<CZipMemFile> m_memoryCopy;
};
