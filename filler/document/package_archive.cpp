#include "filler/document/package_archive.h"

#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/model/string_table.h"
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

namespace {

constexpr std::uint32_t kBufferSize = 65536;

const char* const kMemberNames[kMemberCount] = {
    "form.pxt",
    "form-package.xml",
    "info.xml",
    "formset.xml",
    "defaultData.xml",
    "formset-data.xml",
    "default.pjd",
};

std::u16string U16(const QString& text)
{
    return text.toStdU16String();
}

QString FromU16(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// Entry names may use either separator; paths on disk use "/".
QString NormalisedName(const QString& entryName)
{
    QString name = entryName;
    name.replace(u'\\', u'/');
    return name;
}

QString FullPath(const QString& folder, const QString& entryName)
{
    if (folder.isEmpty()) {
        return NormalisedName(entryName);
    }
    QString path = folder;
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path + NormalisedName(entryName);
}

} // namespace

bool IsFolderEntry(CZipFileHeader& header)
{
    if (header.IsFolderEntry()) {
        return true;
    }
    const std::u16string name = header.GetEntryName();
    return !name.empty() && (name.back() == u'/' || name.back() == u'\\');
}

namespace {

QString ZipErrorText(const CZipException& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

const char* PackageMemberName(PackageMember member)
{
    return member < kMemberCount ? kMemberNames[member] : "";
}

PackageMember FindPackageMember(const QString& entryName)
{
    for (int i = 0; i < kMemberCount; ++i) {
        if (entryName.compare(QLatin1String(kMemberNames[i]), Qt::CaseInsensitive) == 0) {
            return PackageMember(i);
        }
    }
    return kMemberCount;
}

bool IsLayoutMemberName(const QString& entryName)
{
    return GetFileExtension(entryName).compare(QLatin1String(".oxa"), Qt::CaseInsensitive) == 0;
}

bool IsSafeEntryName(const QString& entryName)
{
    const QString name = NormalisedName(entryName);
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u':')) {
        return false;
    }
    const QStringList pieces = name.split(u'/');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece == QLatin1String("..") || piece == QLatin1String(".")) {
            return false;
        }
        if (piece.isEmpty() && i + 1 != pieces.size()) {
            return false;
        }
    }
    return true;
}

CPXTZipArchive::CPXTZipArchive(IDocumentHost& host)
    : m_host(host)
    , m_archive(std::make_unique<CZipArchive>())
{
}

CPXTZipArchive::~CPXTZipArchive()
{
    CloseArchive();
}

void CPXTZipArchive::ReportZipError(const QString& archivePath, const QString& reason)
{
    m_host.Messages().Show(IDS_ZIP_ERROR, {archivePath, reason});
}

bool CPXTZipArchive::OpenArchive(const QString& path)
{
    try {
        if (GetFileExtension(path).compare(QLatin1String(".pxtp"), Qt::CaseInsensitive) == 0) {
            m_memoryCopy = LoadFileToMemFile(path);
            if (!m_memoryCopy) {
                m_host.Messages().Show(IDS_COULD_NOT_CREATE_MEMORY_FILE);
                return false;
            }
            m_memoryCopy->SeekToBegin();
            return m_archive->OpenMemory(*m_memoryCopy, CZipArchive::kOpen);
        }
        return m_archive->Open(U16(path), CZipArchive::kOpen, 1);
    } catch (const CZipException&) {
        m_archive->Close(CZipArchive::kCloseAfterException);
    } catch (...) {
        m_archive->Close(CZipArchive::kCloseAfterException);
    }
    m_memoryCopy.reset();
    return false;
}

bool CPXTZipArchive::CreateArchive(const QString& path)
{
    try {
        return m_archive->Open(U16(path), CZipArchive::kCreate, 1457500);
    } catch (const CZipException& error) {
        ReportZipError(path, ZipErrorText(error));
        m_archive->Close(CZipArchive::kCloseAfterException);
    } catch (...) {
        m_archive->Close(CZipArchive::kCloseAfterException);
    }
    return false;
}

bool CPXTZipArchive::CloseArchive()
{
    bool result = true;
    try {
        m_archive->Close(CZipArchive::kCloseNormal);
    } catch (const CZipException&) {
        m_archive->Close(CZipArchive::kCloseAfterException);
        result = false;
    } catch (...) {
        result = false;
    }
    m_memoryCopy.reset();
    return result;
}

std::unique_ptr<CZipMemFile> CPXTZipArchive::ReadEntryToMemFile(std::uint32_t size, int index)
{
    if (size > kMaxMemberBytes) {
        return nullptr;
    }
    auto file = NewMemFile();
    if (!ExtractToMemory(*m_archive, index, *file)) {
        return nullptr;
    }
    file->SeekToEnd();
    return file;
}

bool CPXTZipArchive::ExtractToMemory(CZipArchive& archive, int index, CZipMemFile& file)
{
    const CZipFileHeader* header = archive.GetEntryHeader(index);
    if (header == nullptr || header->GetUncompressedSize() > kMaxMemberBytes) {
        return false;
    }
    return archive.ExtractEntryToMemory(index, file, true, kBufferSize);
}

bool CPXTZipArchive::ReadPackageEntries(QStringList& names, CZipArchive& archive, const QString& workFolder,
    CPackageMembers& members, CMemFileMap& layouts, CMemFileMap* others, QString& layoutName, CZipMemFile* layoutFile,
    bool layoutPass)
{
    const QString wantedLayout = layoutName;
    const int count = archive.GetCount();
    for (int index = 0; index < count; ++index) {
        try {
            CZipFileHeader* header = archive.GetEntryHeader(index);
            if (header == nullptr || IsFolderEntry(*header)) {
                continue;
            }
            const QString entryName = FromU16(header->GetEntryName());
            if (!IsSafeEntryName(entryName)) {
                continue; // a name that would leave the working folder is no member
            }
            const QString fullPath = FullPath(workFolder, entryName);
            if (layoutPass) {
                if (entryName == wantedLayout && layoutFile != nullptr) {
                    layoutName = fullPath;
                    ExtractToMemory(archive, index, *layoutFile);
                }
                continue;
            }
            names.append(fullPath);
            const PackageMember member = FindPackageMember(entryName);
            if (member != kMemberCount) {
                members.paths[member] = fullPath;
                if (members.files[member] != nullptr) {
                    ExtractToMemory(archive, index, *members.files[member]);
                }
            } else if (IsLayoutMemberName(entryName)) {
                auto file = NewMemFile();
                ExtractToMemory(archive, index, *file);
                layouts[fullPath] = std::move(file);
            } else if (others != nullptr) {
                auto file = NewMemFile();
                ExtractToMemory(archive, index, *file);
                (*others)[fullPath] = std::move(file);
            } else {
                archive.ExtractEntry(index, U16(workFolder), true, {}, kBufferSize);
            }
        } catch (const CZipException&) {
            // One damaged entry leaves its file empty; the walk goes on.
        } catch (const std::bad_alloc&) {
        }
    }
    CloseArchive();
    return true;
}

bool CPXTZipArchive::ReadPackageFile(QStringList& names, const QString& path, const QString& targetFolder,
    std::array<std::unique_ptr<CZipMemFile>, kMemberCount>& files, std::array<QString, kMemberCount>& paths,
    CMemFileMap& layouts, CMemFileMap* others, bool deleteFirst)
{
    CloseArchive();
    if (!OpenArchive(path)) {
        return false;
    }
    if (deleteFirst && !targetFolder.isEmpty()) {
        DeleteFolderTree(targetFolder);
    }
    const int count = m_archive->GetCount();
    for (int index = 0; index < count; ++index) {
        try {
            CZipFileHeader* header = m_archive->GetEntryHeader(index);
            if (header == nullptr || IsFolderEntry(*header)) {
                continue;
            }
            const QString entryName = FromU16(header->GetEntryName());
            if (!IsSafeEntryName(entryName)) {
                continue;
            }
            const QString fullPath = FullPath(targetFolder, entryName);
            names.append(fullPath);
            const std::uint32_t size = header->GetUncompressedSize();
            const PackageMember member = FindPackageMember(entryName);
            if (member != kMemberCount) {
                paths[member] = fullPath;
                files[member] = ReadEntryToMemFile(size, index);
            } else if (IsLayoutMemberName(entryName)) {
                if (auto file = ReadEntryToMemFile(size, index)) {
                    layouts[fullPath] = std::move(file);
                }
            } else if (others != nullptr) {
                if (auto file = ReadEntryToMemFile(size, index)) {
                    (*others)[fullPath] = std::move(file);
                }
            } else {
                m_archive->ExtractEntry(index, U16(targetFolder), true, {}, kBufferSize);
            }
        } catch (const CZipException&) {
        } catch (const std::bad_alloc&) {
        }
    }
    CloseArchive();
    return true;
}

bool CPXTZipArchive::ExtractFiles(
    QStringList& names, const QString& archivePath, const QString& targetFolder, CMemFileMap* map, bool deleteFirst)
{
    CloseArchive();
    if (!OpenArchive(archivePath)) {
        return false;
    }
    if (deleteFirst && !targetFolder.isEmpty()) {
        DeleteFolderTree(targetFolder);
    }
    const int count = m_archive->GetCount();
    for (int index = 0; index < count; ++index) {
        try {
            CZipFileHeader* header = m_archive->GetEntryHeader(index);
            if (header == nullptr || IsFolderEntry(*header)) {
                continue;
            }
            const QString entryName = FromU16(header->GetEntryName());
            if (!IsSafeEntryName(entryName)) {
                continue;
            }
            const QString fullPath = FullPath(targetFolder, entryName);
            names.append(fullPath);
            if (map != nullptr) {
                if (auto file = ReadEntryToMemFile(header->GetUncompressedSize(), index)) {
                    (*map)[fullPath] = std::move(file);
                }
            } else {
                m_archive->ExtractEntry(index, U16(targetFolder), true, {}, kBufferSize);
            }
        } catch (const CZipException&) {
        } catch (const std::bad_alloc&) {
        }
    }
    CloseArchive();
    return true;
}

bool CPXTZipArchive::CompressFiles(const QStringList& files, const QString& archivePath, const QString& baseFolder)
{
    if (files.isEmpty()) {
        return false;
    }
    CloseArchive();
    // The archive is written beside its path and takes its place only when
    // every file is in it: a failed run leaves the archive that was there.
    QTemporaryFile scratch(archivePath + QStringLiteral(".XXXXXX"));
    scratch.setAutoRemove(false);
    if (!scratch.open()) {
        ReportZipError(archivePath, scratch.errorString());
        return false;
    }
    const QString scratchPath = scratch.fileName();
    scratch.close();
    if (!CreateArchive(scratchPath)) {
        QFile::remove(scratchPath);
        return false;
    }
    bool complete = true;
    for (const QString& file : files) {
        QString name = file;
        if (!baseFolder.isEmpty() && name.startsWith(baseFolder)) {
            name = name.mid(baseFolder.size());
        }
        while (name.startsWith(u'/')) {
            name.remove(0, 1);
        }
        QString reason;
        try {
            if (!m_archive->AddEntryFromFile(U16(file), U16(name), -1, 7, kBufferSize)) {
                reason = QStringLiteral("the file cannot be added");
            }
        } catch (const CZipException& error) {
            reason = ZipErrorText(error);
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("out of memory");
        }
        if (!reason.isEmpty()) {
            // The next file follows, so that every failure is reported.
            ReportZipError(file, reason);
            complete = false;
        }
    }
    complete = CloseArchive() && complete;
    std::error_code error;
    if (complete) {
        // The permissions of the archive it replaces, or those of a new file.
        const QFileInfo old(archivePath);
        QFile::setPermissions(scratchPath,
            old.exists() ? old.permissions()
                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        std::filesystem::rename(scratchPath.toStdString(), archivePath.toStdString(), error);
        if (error) {
            ReportZipError(archivePath, QString::fromStdString(error.message()));
        }
    }
    if (!complete || error) {
        QFile::remove(scratchPath);
        return false;
    }
    return true;
}
