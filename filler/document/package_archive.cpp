/*
 * Reads and writes form packages as zip archives. Free functions name and classify entries
 * (package documents, ".oxa" layouts with language variants, folders, others), reject entry names
 * that could leave the target folder, and read entry data. Reading checks the stated sizes before
 * anything is allocated, then reads whole or in pieces. CPXTZipArchive opens a package (a ".pxtp"
 * file is first loaded wholly into memory), walks its entries and sorts each into member memory
 * files, a layout map, an other map or a disk folder. It also writes a new archive from files
 * through WriteZipFile. When an entry fails with a zip exception or an allocation failure, the
 * reason is reported and the entry is closed, so the walk goes on with the next one.
 */
#include "filler/document/package_archive.h"

#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_writer.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_exception.h"
#include "platform/clock/work_clock.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>

namespace {

// Indexed by PackageMember value: PackageMemberName and FindPackageMember both rely on position i
// naming member i.
const char* const kMemberNames[kMemberCount] = {
    "form.pxt",
    "form-package.xml",
    "info.xml",
    "formset.xml",
    "defaultData.xml",
    "formset-data.xml",
    "default.pjd",
};

// The zip library takes and gives names as UTF-16 strings.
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
    // For example, "pages\\a.xml" becomes "pages/a.xml".
    QString name = entryName;
    name.replace(u'\\', u'/');
    return name;
}

QString FullPath(const QString& folder, const QString& entryName)
{
    // Without a folder, the path is the entry name relative to the current folder.
    if (folder.isEmpty()) {
        return NormalisedName(entryName);
    }
    QString path = folder;
    // Adds a separator only when missing: "work" and "a.xml" give "work/a.xml", and so do "work/"
    // and "a.xml".
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path + NormalisedName(entryName);
}

} // namespace

bool IsFolderEntry(CZipFileHeader& header)
{
    // An entry counts as a folder by its header flag, or by a name ending in either separator.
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
    // A value outside the member range gives an empty name.
    return member < kMemberCount ? kMemberNames[member] : "";
}

QString MemberNameKey(const QString& name)
{
    // Normalised and case-folded, so "FORM.PXT" and "Form.pxt" give the same key.
    return NormalisedName(name).toCaseFolded();
}

PackageMember FindPackageMember(const QString& entryName)
{
    // The documents' keys, folded once.
    static const auto kKeys = [] {
        std::array<QString, kMemberCount + 1> keys;
        for (int i = 0; i < kMemberCount; ++i) {
            keys[size_t(i)] = MemberNameKey(QLatin1String(kMemberNames[i]));
        }
        // The extra slot holds the new data member name, which is treated as the data member.
        keys[kMemberCount] = MemberNameKey(QLatin1String(kNewDataMemberName));
        return keys;
    }();
    const QString key = MemberNameKey(entryName);
    for (int i = 0; i < kMemberCount; ++i) {
        if (key == kKeys[size_t(i)]) {
            return PackageMember(i);
        }
    }
    // kMemberCount means the name is no package document.
    return key == kKeys[kMemberCount] ? kMemberData : kMemberCount;
}

bool IsLayoutMemberName(const QString& entryName)
{
    // Compared without regard to letter case, so "page.OXA" is a layout.
    return GetFileExtension(entryName).compare(QLatin1String(".oxa"), Qt::CaseInsensitive) == 0;
}

QString PrintableMemberName(const QString& name)
{
    return PrintableName(name);
}

QString OxaMemberName(const QString& reference)
{
    // A reference with another extension gets ".oxa" in its place, in the same folder.
    const QString name = NormalisedName(reference);
    if (IsLayoutMemberName(name)) {
        return name;
    }
    return GetFileFolder(name) + GetFileBaseName(name) + QStringLiteral(".oxa");
}

// For each variant: the name suffix, the form language it stands for, and the default locale that
// selects it.
const std::array<LayoutLanguageVariant, 4> kLayoutLanguageVariants = {{
    {u"_en", kFormLanguageEnglish, u"en_EN"},
    {u"_de", kFormLanguageGerman, u"de_DE"},
    {u"_nl", kFormLanguageDutch, u"nl_NL"},
    {u"_fr", kFormLanguageFrench, u"fr_FR"},
}};

QString LayoutVariantName(const QString& memberName, const LayoutLanguageVariant& variant)
{
    // The suffix goes between base name and extension, as in "page_de.oxa" for "page.oxa".
    return GetFileFolder(memberName) + GetFileBaseName(memberName) + QString::fromUtf16(variant.suffix)
        + GetFileExtension(memberName);
}

bool FindsLayoutMember(const QString& reference, const std::function<bool(const QString&)>& holds)
{
    const QString name = OxaMemberName(reference);
    // The plain name is tried first, then each variant in table order.
    return holds(name)
        || std::any_of(kLayoutLanguageVariants.begin(), kLayoutLanguageVariants.end(),
            [&](const LayoutLanguageVariant& variant) { return holds(LayoutVariantName(name, variant)); });
}

int FormLanguageOfLocale(const QString& defaultLocale)
{
    // Only a whole locale matches, without regard to letter case: "DE_de" selects German, "de"
    // selects nothing.
    for (const LayoutLanguageVariant& variant : kLayoutLanguageVariants) {
        if (defaultLocale.compare(QString::fromUtf16(variant.locale), Qt::CaseInsensitive) == 0) {
            return variant.language;
        }
    }
    return kFormLanguageNone;
}

int ChooseLayoutLanguage(const QString& memberName, int language, const QString& defaultLocale,
    const std::function<bool(const QString&)>& holds, std::array<bool, 4>* variants)
{
    // Holds, for each variant in table order, whether the archive has it.
    std::array<bool, 4> has {};
    for (size_t i = 0; i < kLayoutLanguageVariants.size(); ++i) {
        has[i] = holds(LayoutVariantName(memberName, kLayoutLanguageVariants[i]));
    }
    if (variants) {
        *variants = has;
    }
    const int chosen = FormLanguageOfLocale(defaultLocale);
    for (size_t i = 0; i < kLayoutLanguageVariants.size(); ++i) {
        // The default locale's language wins when its variant exists.
        if (has[i] && kLayoutLanguageVariants[i].language == chosen) {
            return chosen;
        }
    }
    // With no language yet, the first existing variant in the order en, de, nl, fr is taken. For
    // example, with "it_IT" and only "_de" and "_fr" present, German is chosen.
    if (language == kFormLanguageNone) {
        for (size_t i = 0; i < kLayoutLanguageVariants.size(); ++i) {
            if (has[i]) {
                return kLayoutLanguageVariants[i].language;
            }
        }
    }
    // Otherwise the given language stays, even when its variant is absent.
    return language;
}

PackageRole PackageRoleOfName(const QString& entryName)
{
    // The document names are checked before the layout extension.
    return FindPackageMember(entryName) != kMemberCount ? PackageRole::Document
        : IsLayoutMemberName(entryName)                 ? PackageRole::Layout
                                                        : PackageRole::Other;
}

bool IsSafeEntryName(const QString& entryName)
{
    const QString name = NormalisedName(entryName);
    // Rejects empty names, absolute paths and names holding a NUL.
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(u'\0'))) {
        return false;
    }
    // A drive letter in front ("C:x", "C:/x"); a colon elsewhere is a
    // character of the name.
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter() && name[0].unicode() < 0x80) {
        return false;
    }
    // "a/../b", "./a" and "a//b" are rejected. An empty last piece, as in the folder name "a/b/",
    // is allowed.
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

CPackageEntry MakePackageEntry(CZipFileHeader& header, std::uint16_t index)
{
    // The role comes from the folder test first. A member index is set only for documents; every
    // other entry gets kMemberCount.
    CPackageEntry entry;
    entry.index = index;
    entry.name = FromU16(header.GetEntryName());
    entry.folder = IsFolderEntry(header);
    entry.safeName = IsSafeEntryName(entry.name);
    entry.role = entry.folder ? PackageRole::Folder : PackageRoleOfName(entry.name);
    entry.member = entry.role == PackageRole::Document ? FindPackageMember(entry.name) : kMemberCount;
    entry.size = header.GetUncompressedSize();
    entry.compressedSize = header.GetCompressedSize();
    entry.crc = header.GetCrc();
    entry.method = header.GetMethod();
    entry.modified = std::int64_t(header.GetModTime());
    return entry;
}

void WalkPackageEntries(CZipArchive& archive, const std::function<void(const CPackageEntry&)>& visit,
    const std::function<void(const CPackageEntry&, const QString&)>& failed)
{
    // Visits entries by index. Entries without a header are skipped, and exceptions other than the
    // two caught here reach the caller.
    const ZipIndex count = archive.GetCount();
    for (ZipIndex index = 0; index < count; ++index) {
        CZipFileHeader* header = archive.GetEntryHeader(index);
        if (header == nullptr) {
            continue;
        }
        const CPackageEntry entry = MakePackageEntry(*header, index);
        QString reason;
        try {
            visit(entry);
            // A visit that succeeds skips the close and the failure call.
            continue;
        } catch (const CZipException& error) {
            reason = ZipErrorText(error);
        } catch (const std::bad_alloc&) {
            reason = QStringLiteral("out of memory");
        }
        // Whatever the entry left open is closed, so that the next one reads.
        archive.CloseEntry({}, true);
        // The failure is reported after the close, so `failed` may touch the archive again.
        failed(entry, reason);
    }
}

namespace {

// An entry up to this size is inflated in one go (fastest); a larger one,
// read within a piece of work, in pieces of kInflatePiece bytes, each a
// step worth about what it costs (a microsecond an ordinary step).
constexpr std::uint32_t kInflateWholeBytes = 16u << 20;
// With kInflatePieceWeight, a 1 MiB piece weighs 4096 steps.
constexpr std::uint32_t kInflatePiece = 1u << 20;
constexpr std::uint32_t kInflatePieceWeight = kInflatePiece / 256;

// The stated sizes of an entry, checked before anything is allocated for
// them: under the archive's entry limit, and no more than the stored data
// can give (stored bytes as they are, deflated ones at most 1032-fold).
bool CheckStatedSize(CZipArchive& archive, const CPackageEntry& entry, QString& error)
{
    // The entry limit is checked before the ratio bound.
    if (entry.size > archive.GetEntrySizeLimit()) {
        error = QStringLiteral("larger than %1 bytes").arg(archive.GetEntrySizeLimit());
        return false;
    }
    // Computed in 64 bits so the product cannot overflow. For example, 1000 deflated bytes allow
    // at most 1,033,024 bytes, and 1000 stored bytes allow at most 1000.
    const std::uint64_t most
        = entry.method == 0 ? std::uint64_t(entry.compressedSize) : std::uint64_t(entry.compressedSize) * 1032 + 1024;
    if (entry.size > most) {
        error = QStringLiteral("the archive gives %1 bytes, more than its stored data can hold").arg(entry.size);
        return false;
    }
    return true;
}

// What reading an entry came to: 1 read whole, 0 its method is not
// supported, -1 its data end before its stated size (`got` of them).
bool EntryReadResult(int result, std::uint32_t got, const CPackageEntry& entry, QString& error)
{
    // Any other value fails, with a reason chosen from 0 or anything else.
    if (result == 1) {
        return true;
    }
    error = result == 0
        ? QStringLiteral("stored with the compression method %1, which is not supported").arg(entry.method)
        : QStringLiteral("the data end before the size the archive gives (%1 of %2 bytes)").arg(got).arg(entry.size);
    return false;
}

// Reads an entry through `read` (true when it came whole) after its stated
// sizes are checked; the zip library's errors and a failed allocation become
// the reason, and the entry is closed again, so that the archive stays
// usable for the next one.
template <typename Read> bool ReadGuarded(CZipArchive& archive, const CPackageEntry& entry, QString& error, Read&& read)
{
    // Runs before `read`, so an inflated stated size is rejected before any buffer is allocated.
    if (!CheckStatedSize(archive, entry, error)) {
        return false;
    }
    try {
        return read();
    } catch (const CZipException& zipError) {
        error = ZipErrorText(zipError);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("out of memory");
    }
    // Reached only after an exception. The entry is closed so the archive can read the next one.
    archive.CloseEntry({}, true);
    return false;
}

} // namespace

bool ReadEntryBytes(CZipArchive& archive, const CPackageEntry& entry, QByteArray& bytes, QString& error)
{
    // Cleared first, so every failure leaves `bytes` empty.
    bytes.clear();
    const bool read = ReadGuarded(archive, entry, error, [&] {
        // The declared size is only a promise: the data decide, and a size
        // they do not fill or overrun is an error of the entry. The buffer is
        // allocated once at that size and not zeroed: the entry fills it.
        bytes = QByteArray(qsizetype(entry.size), Qt::Uninitialized);
        CZipOs::PrefaultForWrite(bytes.data(), entry.size);
        std::uint32_t got = 0;
        // Small entries, and every entry read outside timed work, are inflated in one call.
        if (entry.size <= kInflateWholeBytes || !pclock::WorkTimed()) {
            return EntryReadResult(
                archive.ReadEntryWhole(entry.index, bytes.data(), entry.size, got), got, entry, error);
        }
        // Within a piece of work (a package read on the window's thread) a
        // large entry is inflated in pieces, each a step: a reading that is
        // cancelled or past its time stops within a piece, where one inflate
        // of the whole entry would keep the window (and a close) waiting for
        // seconds.
        if (!archive.OpenEntry(entry.index)) {
            // An entry that cannot be opened is reported as an unsupported method.
            return EntryReadResult(0, 0, entry, error);
        }
        while (got < entry.size) {
            // When the work is cancelled or out of time, the entry is closed and the read fails.
            if (!pclock::WorkStep(kInflatePieceWeight)) {
                archive.CloseEntry({}, true);
                error = QStringLiteral("the reading was stopped");
                return false;
            }
            // Reads at most 1 MiB, and never past the stated size.
            const std::uint32_t n = archive.ReadEntry(bytes.data() + got, std::min(entry.size - got, kInflatePiece));
            // No more data before the stated size: the loop ends, and the check below reports the
            // short count.
            if (n == 0) {
                break;
            }
            got += n;
        }
        // The read is complete only when the close reports success and every stated byte came.
        const bool whole = archive.CloseEntry() == 1 && got == entry.size;
        return EntryReadResult(whole ? 1 : -1, got, entry, error);
    });
    // A failure after a partial read must not leave partial data.
    if (!read) {
        bytes.clear();
    }
    return read;
}

bool CheckEntryBytes(CZipArchive& archive, const CPackageEntry& entry, std::uint32_t piece, QString& error)
{
    // Without `take`, the data is read and CRC-checked, then dropped.
    return ReadEntryPieces(archive, entry, piece, {}, error);
}

bool ReadEntryPieces(CZipArchive& archive, const CPackageEntry& entry, std::uint32_t piece,
    const std::function<bool(const char*, std::uint32_t, QString&)>& take, QString& error)
{
    return ReadGuarded(archive, entry, error, [&] {
        if (!archive.OpenEntry(entry.index)) {
            return EntryReadResult(0, 0, entry, error);
        }
        // The CRC is computed as the pieces go by; CloseEntry compares it.
        QByteArray buffer(qsizetype(std::max<std::uint32_t>(1, std::min(piece, entry.size))), Qt::Uninitialized);
        std::uint32_t got = 0;
        while (got < entry.size) {
            const std::uint32_t n
                = archive.ReadEntry(buffer.data(), std::min(entry.size - got, std::uint32_t(buffer.size())));
            if (n == 0) {
                break;
            }
            got += n;
            // When `take` refuses a piece, it sets `error`, and the entry is closed before
            // returning.
            if (take && !take(buffer.constData(), n, error)) {
                archive.CloseEntry({}, true);
                return false;
            }
        }
        const bool whole = archive.CloseEntry() == 1 && got == entry.size;
        return EntryReadResult(whole ? 1 : -1, got, entry, error);
    });
}

bool CopyStoredEntry(CZipArchive& archive, std::uint16_t index, QByteArray& entryArchive, QString& error)
{
    // Cleared first, so a failure leaves it empty.
    entryArchive.clear();
    CZipMemFile memory(1024);
    // The entry is copied into a new archive created in memory, and the bytes of that archive are
    // the result.
    CZipArchive copy;
    try {
        if (!copy.OpenMemory(memory, CZipArchive::kCreate)
            || !copy.CopyEntryFrom(archive, index, {}, CZipArchive::kNoIndex, true)) {
            // Every failure path closes the copy before returning.
            copy.Close(CZipArchive::kCloseAfterException);
            error = QStringLiteral("the stored entry cannot be copied");
            return false;
        }
        copy.Close();
    } catch (const CZipException& zipError) {
        copy.Close(CZipArchive::kCloseAfterException);
        error = ZipErrorText(zipError);
        return false;
    } catch (const std::bad_alloc&) {
        copy.Close(CZipArchive::kCloseAfterException);
        error = QStringLiteral("out of memory");
        return false;
    }
    // Taken after Close, which finishes writing the in-memory archive.
    entryArchive = MemFileBytes(memory);
    return true;
}

CPXTZipArchive::CPXTZipArchive(IDocumentHost& host)
    : m_host(host)
    , m_archive(std::make_unique<CZipArchive>())
{
}

CPXTZipArchive::~CPXTZipArchive()
{
    // Closes the archive and frees any memory copy of the package.
    CloseArchive();
}

void CPXTZipArchive::ReportZipError(const QString& archivePath, const QString& reason)
{
    m_host.Messages().Show(IDS_ZIP_ERROR, {archivePath, reason});
}

bool CPXTZipArchive::OpenArchive(const QString& path)
{
    try {
        // A ".pxtp" package is loaded into memory and opened from there. m_memoryCopy must outlive
        // that open archive, which is why CloseArchive frees it only after the close. Any other
        // path is opened on disk.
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
    // Any failure also drops the memory copy.
    m_memoryCopy.reset();
    return false;
}

bool CPXTZipArchive::CreateArchive(const QString& path)
{
    try {
        return m_archive->Open(U16(path), CZipArchive::kCreate, 1457500);
    } catch (const CZipException& error) {
        // Unlike opening, a failed create is reported to the user.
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
        // A failed normal close is retried as a close after an exception, and reported as false.
        m_archive->Close(CZipArchive::kCloseNormal);
    } catch (const CZipException&) {
        m_archive->Close(CZipArchive::kCloseAfterException);
        result = false;
    } catch (...) {
        result = false;
    }
    // Freed after the close, never before it.
    m_memoryCopy.reset();
    return result;
}

std::unique_ptr<CZipMemFile> CPXTZipArchive::ReadEntryToMemFile(std::uint32_t size, int index)
{
    CZipFileHeader* header = m_archive->GetEntryHeader(ZipIndex(index));
    // The caller's size must match the stated uncompressed size, or nothing is read.
    if (header == nullptr || size != header->GetUncompressedSize()) {
        return nullptr;
    }
    auto file = NewMemFile();
    if (!ExtractToMemory(*m_archive, index, *file)) {
        return nullptr;
    }
    // The file is left positioned at its end.
    file->SeekToEnd();
    return file;
}

void CPXTZipArchive::ReportUnreadEntry(const CPackageEntry& entry)
{
    ReportZipError(entry.name, QStringLiteral("the entry cannot be read"));
}

std::unique_ptr<CZipMemFile> CPXTZipArchive::ReadEntryOrReport(const CPackageEntry& entry)
{
    // Reports the entry when it cannot be read, but returns the same result either way.
    auto file = ReadEntryToMemFile(entry.size, entry.index);
    if (!file) {
        ReportUnreadEntry(entry);
    }
    return file;
}

bool CPXTZipArchive::ExtractToMemory(CZipArchive& archive, int index, CZipMemFile& file)
{
    CZipFileHeader* header = archive.GetEntryHeader(ZipIndex(index));
    if (header == nullptr) {
        return false;
    }
    QByteArray bytes;
    QString error;
    // The reason is discarded: callers report the entry themselves.
    if (!ReadEntryBytes(archive, MakePackageEntry(*header, std::uint16_t(index)), bytes, error)) {
        return false;
    }
    ReplaceMemFileBytes(file, bytes);
    return true;
}

void CPXTZipArchive::ExtractToFolder(CZipArchive& archive, const CPackageEntry& entry, const QString& fullPath)
{
    QByteArray bytes;
    QString error;
    // Either a failed read or a failed atomic write is reported, with its reason.
    if (!ReadEntryBytes(archive, entry, bytes, error) || !WriteBytesAtomically(fullPath, bytes, &error)) {
        ReportZipError(entry.name, error);
    }
}

// Sends an entry to its place. Folders are skipped. A document records its path and is read into
// the file that `namedFile` gives. A layout goes into a new memory file keyed by its full path,
// replacing any earlier one. Other entries go into `others`, or to disk when `others` is null. A
// null target reads nothing.
void CPXTZipArchive::SortEntry(CZipArchive& archive, const CPackageEntry& entry, const QString& fullPath,
    std::array<QString, kMemberCount>& paths, const std::function<CZipMemFile*(PackageMember)>& namedFile,
    CMemFileMap& layouts, CMemFileMap* others)
{
    CZipMemFile* target = nullptr;
    switch (entry.role) {
    case PackageRole::Folder:
        return;
    case PackageRole::Document:
        paths[entry.member] = fullPath;
        target = namedFile(entry.member);
        break;
    case PackageRole::Layout:
        target = (layouts[fullPath] = NewMemFile()).get();
        break;
    case PackageRole::Other:
        if (others == nullptr) {
            ExtractToFolder(archive, entry, fullPath);
            return;
        }
        target = ((*others)[fullPath] = NewMemFile()).get();
        break;
    }
    if (target != nullptr && !ExtractToMemory(archive, entry.index, *target)) {
        ReportUnreadEntry(entry);
    }
}

// Walks `archive` in one of two modes. The layout pass only extracts the entry whose key equals
// the wanted layout's, and sets `layoutName` to its full path. The other pass lists every safe
// entry and sorts it. Entry failures are reported, not returned.
bool CPXTZipArchive::ReadPackageEntries(QStringList& names, CZipArchive& archive, const QString& workFolder,
    CPackageMembers& members, CMemFileMap& layouts, CMemFileMap* others, QString& layoutName, CZipMemFile* layoutFile,
    bool layoutPass)
{
    // Computed once, so matching ignores letter case and separator kind.
    const QString wantedLayout = MemberNameKey(layoutName);
    WalkPackageEntries(
        archive,
        [&](const CPackageEntry& entry) {
            if (entry.folder || !entry.safeName) {
                // Folders and unsafe names are neither listed nor read.
                return; // a name that would leave the working folder is no member
            }
            const QString fullPath = FullPath(workFolder, entry.name);
            if (layoutPass) {
                if (layoutFile != nullptr && MemberNameKey(entry.name) == wantedLayout) {
                    // When several entries match, each is read, and the last one's path stays.
                    layoutName = fullPath;
                    if (!ExtractToMemory(archive, entry.index, *layoutFile)) {
                        ReportUnreadEntry(entry);
                    }
                }
                return;
            }
            names.append(fullPath);
            // A document whose member file is null still records its path, but no data is read.
            SortEntry(
                archive, entry, fullPath, members.paths, [&](PackageMember member) { return members.files[member]; },
                layouts, others);
        },
        [&](const CPackageEntry& entry, const QString& reason) { ReportZipError(entry.name, reason); });
    // CloseArchive always runs, and the result is always true.
    CloseArchive();
    return true;
}

bool CPXTZipArchive::ReadPackageFile(QStringList& names, const QString& path, const QString& targetFolder,
    std::array<std::unique_ptr<CZipMemFile>, kMemberCount>& files, std::array<QString, kMemberCount>& paths,
    CMemFileMap& layouts, CMemFileMap* others, bool deleteFirst)
{
    // Each document member gets a new memory file, replacing whatever the array held.
    return ExtractArchive(
        names, path, targetFolder, deleteFirst, [&](const CPackageEntry& entry, const QString& fullPath) {
            SortEntry(
                *m_archive, entry, fullPath, paths,
                [&](PackageMember member) { return (files[member] = NewMemFile()).get(); }, layouts, others);
        });
}

bool CPXTZipArchive::ExtractFiles(
    QStringList& names, const QString& archivePath, const QString& targetFolder, CMemFileMap* map, bool deleteFirst)
{
    return ExtractArchive(
        names, archivePath, targetFolder, deleteFirst, [&](const CPackageEntry& entry, const QString& fullPath) {
            // With a map, each entry becomes a memory file in it; without one, each is written to
            // the target folder.
            if (map != nullptr) {
                if (auto file = ReadEntryOrReport(entry)) {
                    (*map)[fullPath] = std::move(file);
                }
            } else {
                ExtractToFolder(*m_archive, entry, fullPath);
            }
        });
}

bool CPXTZipArchive::ExtractArchive(QStringList& names, const QString& archivePath, const QString& targetFolder,
    bool deleteFirst, const std::function<void(const CPackageEntry&, const QString&)>& take)
{
    // Any archive still open is closed first.
    CloseArchive();
    if (!OpenArchive(archivePath)) {
        return false;
    }
    // The target folder is deleted only after the archive opens, so a failed open leaves it in
    // place.
    if (deleteFirst && !targetFolder.isEmpty()) {
        DeleteFolderTree(targetFolder);
    }
    WalkPackageEntries(
        *m_archive,
        [&](const CPackageEntry& entry) {
            // Folders and unsafe names are skipped, and left out of `names`.
            if (entry.folder || !entry.safeName) {
                return;
            }
            const QString fullPath = FullPath(targetFolder, entry.name);
            names.append(fullPath);
            take(entry, fullPath);
        },
        [&](const CPackageEntry& entry, const QString& reason) { ReportZipError(entry.name, reason); });
    CloseArchive();
    // Returns false only when the archive cannot be opened. Failures of single entries are
    // reported instead.
    return true;
}

bool CPXTZipArchive::CompressFiles(const QStringList& files, const QString& archivePath, const QString& baseFolder)
{
    // Nothing is written for an empty list.
    if (files.isEmpty()) {
        return false;
    }
    CloseArchive();
    // The files become members, written by the package writer's zip step
    // as each is read, into the atomic writer's temporary file: a failed run
    // leaves the archive that was there, and no file beside it.
    std::vector<PackageMemberData> members;
    bool complete = true;
    for (const QString& file : files) {
        QString name = file;
        // The base folder is removed as a plain, case-sensitive prefix, followed by any leading
        // slashes. For example, "/w" and "/w/a/b.xml" give "a/b.xml".
        if (!baseFolder.isEmpty() && name.startsWith(baseFolder)) {
            name = name.mid(baseFolder.size());
        }
        while (name.startsWith(u'/')) {
            name.remove(0, 1);
        }
        PackageMemberData member;
        QString reason;
        if (!DescribeMemberFile(file, name, member, reason)) {
            // The next file follows, so that every failure is reported.
            ReportZipError(file, reason);
            complete = false;
            continue;
        }
        members.push_back(std::move(member));
    }
    // When any member failed, no archive is written.
    if (!complete) {
        return false;
    }
    QString failedMember = archivePath;
    QString error;
    if (const QString folder = GetFileFolder(archivePath); !folder.isEmpty()) {
        // A non-zero code from CreateFolderPath is a system error.
        if (const int code = CreateFolderPath(folder)) {
            ReportZipError(archivePath, GetSystemErrorText(code));
            return false;
        }
    }
    // failedMember starts as the archive path, so a failure that belongs to no member names the
    // archive.
    if (!WriteZipFile(archivePath, members, failedMember, error)) {
        ReportZipError(failedMember, error);
        return false;
    }
    return true;
}
