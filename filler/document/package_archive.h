// The package container: a zip archive whose members have fixed names.
// CPXTZipArchive sorts the members of an open package into the document's
// memory files and maps, extracts archives into folders or memory, and writes
// a list of files into a new archive. Zip errors never leave it: operations
// report failure by their result.
#pragma once

#include "filler/document/document_host.h"

#include <QString>
#include <QStringList>

#include <array>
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
    kMemberData, // "defaultData.xml"
    kMemberFormSetData, // "formset-data.xml"
    kMemberPrintJob, // "default.pjd"
    kMemberCount
};

// The stored name of a named member.
const char* PackageMemberName(PackageMember member);
// The named member an entry name stands for (compared without case; names in
// sub-folders never match), or kMemberCount.
PackageMember FindPackageMember(const QString& entryName);
// True for a layout document (extension ".oxa", any case).
bool IsLayoutMemberName(const QString& entryName);
// True when the name stays inside the folder it is extracted to: relative,
// no drive letter, no "." or ".." piece, no empty piece but a trailing one.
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

// The largest member that is read into memory.
inline constexpr std::uint32_t kMaxMemberBytes = 256u << 20;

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
    // folder. The archive replaces the one at archivePath only when every
    // file went in; a file that fails is reported, the others still follow,
    // and the result is then false with the old archive left whole.
    bool CompressFiles(const QStringList& files, const QString& archivePath, const QString& baseFolder) override;
    bool ExtractFiles(QStringList& names, const QString& archivePath, const QString& targetFolder, CMemFileMap* map,
        bool deleteFirst) override;

    // The road of an opened package: sorts the entries of `archive` (open on
    // the decrypted package) into the members, the layout map and the map of
    // other files (or, without that map, files under the working folder).
    // With layoutPass only the entry named `layoutName` is read, into the
    // data-document slot's neighbour `layoutFile`, and layoutName becomes its
    // full path. The archive stays open.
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
    // Reads one entry into a memory file; false when it fails.
    bool ExtractToMemory(CZipArchive& archive, int index, CZipMemFile& file);
    void ReportZipError(const QString& archivePath, const QString& reason);

    IDocumentHost& m_host;
    std::unique_ptr<CZipArchive> m_archive;
    std::unique_ptr<CZipMemFile> m_memoryCopy;
};
