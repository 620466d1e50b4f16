/*
 * Path-piece, folder, copy, whole-file read/write and UTF-16 text helpers built on Qt,
 * std::filesystem and the platform/io layer. Whole-file reads and copies open their source through
 * OpenFileToRead, so only regular files are opened, and ReadWholeFile limits how much is loaded.
 * Writes go through WriteBytesAtomically or pio::AtomicFile, so a failed write leaves an existing
 * target as it was. Failures come back as errno-style codes or as text from GetSystemErrorText and
 * OpenFailureText, and the memory-file and text helpers sit on top of the read and write paths.
 */
#include "filler/document/file_helpers.h"

#include "filler/document/document_host.h"
#include "filler/document/memfile_bytes.h"
#include "filler/model/string_table.h"
#include "platform/io/atomic_file.h"
#include "platform/io/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

// Takes the later of the two separators, so names from either platform split. It is -1 when there
// is none, and the callers' +1 then makes the whole path the name and the folder empty.
qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// The file name with its extension.
QString NamePart(const QString& path)
{
    return path.mid(LastSeparator(path) + 1);
}

// A failed std::filesystem call with no usable code still gives EIO rather than 0, which callers
// would take for success.
int ErrnoOf(const std::error_code& ec)
{
    return ec ? ec.value() : EIO;
}

} // namespace

// Only the last dot of the last piece counts: "/a.b/c" has no extension, "x.tar.gz" gives ".gz",
// and ".cfg" gives ".cfg" with an empty base name.
QString GetFileExtension(const QString& path)
{
    const QString name = NamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString GetFileNameWithExtension(const QString& path)
{
    return NamePart(path);
}

QString GetFileBaseName(const QString& path)
{
    const QString name = NamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// Worked budget with 200 bytes and 16 extension characters: the start keeps at most (200 - 3) / 3
// - 16 = 49 characters, and 49 three-byte characters, the ASCII "..." and 16 three-byte ones come
// to 147 + 3 + 48 = 198 bytes. An extension longer than 16 characters is dropped, not cut.
QString FileNameThatFits(const QString& name)
{
    if (name.toUtf8().size() <= kMostFittingNameBytes) {
        return name;
    }
    // A character is at most three bytes: the start kept, the cut's "..."
    // and the extension stay within the bytes.
    constexpr qsizetype kMostStartCharacters = (kMostFittingNameBytes - 3) / 3 - kMostFittingExtensionCharacters;
    QString extension = GetFileExtension(name);
    if (extension.size() > kMostFittingExtensionCharacters) {
        extension.clear();
    }
    // The extension is chopped off before the start is cut and added back after it, so the cut
    // never eats into it.
    return CutForMessage(name.chopped(extension.size()), kMostStartCharacters) + extension;
}

QString NumberedPath(const QString& path, int n)
{
    // "/a/x" with 3 gives "/a/x (3)", and a name that is only an extension, "/a/.cfg", gives "/a/
    // (3).cfg".
    return GetFileFolder(path) + GetFileBaseName(path) + QStringLiteral(" (%1)").arg(n) + GetFileExtension(path);
}

namespace {
const char kPrivateFolderPrefix[] = "tessilo";
} // namespace

// QTemporaryDir replaces the trailing XXXXXX with random characters to make each folder unique.
QString PrivateFolderTemplate()
{
    return QDir::tempPath() + u'/' + QString::fromStdString(pio::PrivateFolderPrefix(kPrivateFolderPrefix))
        + QStringLiteral("XXXXXX");
}

// Uses the same kPrivateFolderPrefix as PrivateFolderTemplate, which is how the stale folders are
// recognised.
int RemoveStalePrivateFolders()
{
    return pio::RemoveStalePrivateFolders(QFile::encodeName(QDir::tempPath()).toStdString(), kPrivateFolderPrefix);
}

// Keeps the separator: "/a/b" gives "/a/", and a bare name gives an empty string, which callers
// here treat as the current folder.
QString GetFileFolder(const QString& path)
{
    return path.left(LastSeparator(path) + 1);
}

// Wildcards count only in the last piece; a folder piece is taken literally. The match includes
// hidden and system entries, and an empty folder means the current one.
bool FileExists(const QString& path)
{
    const QString name = NamePart(path);
    if (!name.contains(u'*') && !name.contains(u'?')) {
        return QFileInfo::exists(path);
    }
    QString folder = GetFileFolder(path);
    if (folder.isEmpty()) {
        folder = QStringLiteral(".");
    }
    const QDir dir(folder);
    return !dir.entryList({name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// Only existence is checked, so a plain file also gives true; with changeDirectory the result is
// that of QDir::setCurrent instead.
bool FolderExists(const QString& path, bool changeDirectory)
{
    if (!QFileInfo::exists(path)) {
        return false;
    }
    return !changeDirectory || QDir::setCurrent(path);
}

// The owner read and write bits are added to the current permissions, never taken away; if they
// cannot be set, nothing is deleted.
bool DeleteLocalFile(const QString& path, bool clearReadOnly)
{
    if (clearReadOnly) {
        QFile file(path);
        if (!file.setPermissions(file.permissions() | QFile::WriteOwner | QFile::ReadOwner)) {
            return false;
        }
    }
    return QFile::remove(path);
}

// Errors come back through ec instead of being thrown; a folder that does not exist removes
// nothing and is no error.
bool DeleteFolderTree(const QString& folder)
{
    std::error_code ec;
    const std::filesystem::path root(folder.toStdString());
    // remove_all removes symbolic links themselves and never follows them.
    std::filesystem::remove_all(root, ec);
    return !ec;
}

// The final isDir check makes any path that does not end up as a folder report ENOTDIR, even when
// create_directories gave no error.
int CreateFolderPath(const QString& folder)
{
    if (folder.isEmpty()) {
        return ENOENT;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
    if (ec) {
        return ErrnoOf(ec);
    }
    return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
}

// Both paths are trimmed first. Equal text, or an existing target with the same canonical path as
// the source, returns 0 without touching anything, so a file is never copied onto itself.
int CopyFileWithFolders(const QString& source, const QString& target)
{
    const QString from = source.trimmed();
    const QString to = target.trimmed();
    if (from == to) {
        return 0;
    }
    const QFileInfo toInfo(to);
    if (toInfo.exists() && QFileInfo(from).canonicalFilePath() == toInfo.canonicalFilePath()) {
        return 0;
    }
    // The target's folders are made before the source is opened, so a source that then fails to
    // open can leave new empty folders behind.
    const QString folder = GetFileFolder(to);
    if (!folder.isEmpty()) {
        if (const int error = CreateFolderPath(folder)) {
            return error;
        }
    }
    QString unread;
    const int fd = OpenFileToRead(from, unread);
    QFile in;
    if (fd < 0 || !in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // When errno is 0 at this point the failure is still reported, as ENOENT, never as
        // success.
        const int code = errno ? errno : ENOENT;
        if (fd >= 0) {
            ::close(fd);
        }
        return code;
    }
    // Data goes through pio::AtomicFile, and every return before Commit leaves the target as it
    // was.
    pio::AtomicFile out;
    std::string reason;
    if (!out.Open(QFile::encodeName(to).toStdString(), reason)) {
        return errno ? errno : EACCES;
    }
    QByteArray buffer(65536, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            return EIO; // the temporary file goes with `out`
        }
        if (n == 0) {
            break;
        }
        if (!out.Write(buffer.constData(), size_t(n))) {
            return errno ? errno : ENOSPC; // the temporary file goes with `out`
        }
    }
    // errno is cleared so that a Commit failure that sets none reports EIO instead of a stale
    // value from earlier calls.
    errno = 0;
    if (!out.Commit(reason)) {
        return errno ? errno : EIO;
    }
    return 0;
}

// errno is saved before OpenFailureText, which may change it, and restored afterwards so callers
// such as CopyFileWithFolders still read the open's code.
int OpenFileToRead(const QString& path, QString& reason, struct stat* status)
{
    std::string text;
    const int fd = pio::OpenRegularFile(QFile::encodeName(path).toStdString(), text, status);
    if (fd < 0) {
        // The person reads why in the program's language, not the platform's.
        const int code = errno;
        reason = OpenFailureText(text, code);
        errno = code;
    }
    return fd;
}

bool ReadWholeFile(const QString& path, QByteArray& bytes, qint64 maxBytes, QString* error)
{
    bytes.clear();
    // Only a regular file: a named pipe nobody writes would hold the program.
    QString reason;
    const int fd = OpenFileToRead(path, reason);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
            reason = file.errorString();
        }
        if (error) {
            *error = reason;
        }
        return false;
    }
    // This size check only rejects files that are already too big; the loop below enforces the
    // limit on what is actually read.
    if (file.size() > maxBytes) {
        if (error) {
            *error = GetSystemErrorText(EFBIG);
        }
        return false;
    }
    bytes.reserve(qsizetype(file.size()));
    // Read in pieces up to one byte past the limit: a file that grows while
    // it is read must not fill the memory either.
    constexpr qint64 kPiece = qint64(1) << 20;
    for (;;) {
        // Each read asks for at most 1 MiB and never for more than one byte past maxBytes in
        // total: with maxBytes 10 and 10 bytes read, it asks for 1, and getting that byte proves
        // the file is over the limit.
        const QByteArray piece = file.read(std::min(kPiece, maxBytes + 1 - qint64(bytes.size())));
        if (piece.isEmpty()) {
            break;
        }
        bytes.append(piece);
        if (bytes.size() > maxBytes) {
            bytes.clear();
            if (error) {
                *error = GetSystemErrorText(EFBIG);
            }
            return false;
        }
    }
    // An empty read ends the loop both at end of file and on an error, so the error state has to
    // be checked here.
    if (file.error() != QFileDevice::NoError) {
        bytes.clear();
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

bool WriteBytesAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString folder = GetFileFolder(path);
    if (!folder.isEmpty()) {
        if (const int code = CreateFolderPath(folder)) {
            if (error) {
                *error = GetSystemErrorText(code);
            }
            return false;
        }
    }
    std::string reason;
    if (!pio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())), reason)) {
        // The platform writer's reason is a narrow string and is taken as local 8-bit text.
        if (error) {
            *error = QString::fromLocal8Bit(reason.c_str());
        }
        return false;
    }
    return true;
}

// An empty file is refused like an unreadable one, so a non-null result always holds at least one
// byte.
std::unique_ptr<CZipMemFile> LoadFileToMemFile(const QString& path, qint64 maxBytes)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, maxBytes) || bytes.isEmpty()) {
        return nullptr;
    }
    auto file = NewMemFile();
    AppendToMemFile(*file, bytes);
    return file;
}

// A null or empty memory file writes nothing, and a failed write is not reported; WriteFileToDisk
// is the variant that reports it.
void WriteMemFileToDisk(CZipMemFile* file, const QString& path)
{
    if (file == nullptr) {
        return;
    }
    const QByteArray bytes = MemFileBytes(*file);
    if (bytes.isEmpty()) {
        return;
    }
    WriteBytesAtomically(path, bytes);
}

// The message gets two arguments, the path and the system's reason from WriteBytesAtomically.
bool WriteFileToDisk(CZipMemFile* file, const QString& path, IDocumentHost* host)
{
    if (file == nullptr) {
        return false;
    }
    const QByteArray bytes = MemFileBytes(*file);
    if (bytes.isEmpty()) {
        return false;
    }
    QString error;
    if (!WriteBytesAtomically(path, bytes, &error)) {
        if (host) {
            host->Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {path, error});
        }
        return false;
    }
    return true;
}

namespace {

// 1 GiB limit for text files read for decoding.
constexpr qint64 kMaxTextFileBytes = qint64(1) << 30;

// Decodes little-endian UTF-16 and skips a leading FF FE mark; a lone last byte is dropped by the
// i + 1 bound. Only "\n" ends a line, so "\r" stays in it, and a last line without "\n" gets one:
// the bytes "a\0" give "a\n".
QString DecodeUtf16Lines(const QByteArray& bytes)
{
    qsizetype start = 0;
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) {
        start = 2;
    }
    QString text;
    text.reserve((bytes.size() - start) / 2 + 1);
    QString line;
    bool pending = false;
    for (qsizetype i = start; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8));
        if (unit == u'\n') {
            text += line;
            text += u'\n';
            line.clear();
            pending = false;
        } else {
            line += QChar(unit);
            pending = true;
        }
    }
    if (pending) {
        text += line;
        text += u'\n';
    }
    return text;
}

} // namespace

// Any read failure, a file over 1 GiB included, gives an empty string, the same as an empty file.
QString ReadTextFile(const QString& path)
{
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, kMaxTextFileBytes)) {
        return {};
    }
    return DecodeUtf16Lines(bytes);
}

bool RewriteFileAsUtf8(const QString& path, IDocumentHost* host)
{
    // A file that cannot be read is left as it is, never replaced by an
    // empty one.
    QByteArray original;
    const bool read = ReadWholeFile(path, original, kMaxTextFileBytes);
    QByteArray bytes("\xEF\xBB\xBF");
    bytes.append(DecodeUtf16Lines(original).toUtf8());
    // Decoding runs even after a failed read, but this check stops the write then; the written
    // bytes always start with the UTF-8 mark EF BB BF.
    if (!read || !WriteBytesAtomically(path, bytes)) {
        if (host) {
            host->Messages().Show(IDS_FAILED_TO_SAVE_AS_UTF8);
        }
        return false;
    }
    return true;
}

// When the reason text equals pio::kNotARegularFile, a refused pipe, device or socket gets the
// program's own message instead of a text for the errno.
QString OpenFailureText(const std::string& reason, int code)
{
    return reason == pio::kNotARegularFile ? LoadString(IDS_SYSTEM_NOT_A_REGULAR_FILE) : GetSystemErrorText(code);
}

QString GetSystemErrorText(int code)
{
    // The program's own words, in its language, for the errors a person
    // meets with files; for the rest the system's English description,
    // whatever the process locale.
    if (QString text = SystemErrorText(code); !text.isEmpty()) {
        return text;
    }
    // strerrordesc_np, a GNU extension, gives the English description whatever the locale, or null
    // for a number it does not know.
    const char* text = strerrordesc_np(code);
    if (text == nullptr) {
        // An unknown number shows as eight hex digits and its low 16 bits in decimal: 70000 gives
        // "0x00011170" and "4464", and -1 gives "0xffffffff" and "65535".
        return QStringLiteral("Unknown error 0x%1 (%2).")
            .arg(QString::number(uint32_t(code), 16).rightJustified(8, u'0'))
            .arg(QString::number(code & 0xFFFF));
    }
    return QString::fromUtf8(text);
}
