/*
 * Bridges the zip library to a POSIX system: helpers for UTF-16 path strings, a splitter that
 * breaks a path into prefix, drive, folder, title and extension and joins them back, and CZipOs
 * functions for attributes, times, folders, free space, descriptors, temporary files and code-page
 * text. Paths stay UTF-16 inside the library and are turned into UTF-8 by zippath::ToNative at
 * each system call. MS-DOS-style attribute bits (0x01 read-only, 0x10 folder, 0x20 file) are
 * mapped to and from stat modes, and the settings kCpAnsi and kCpOem are resolved to pages 1252
 * and 437 before any text is converted.
 */
#include "filler/zip/zip_platform.h"

#include "filler/zip/zip_autobuffer.h"
#include "filler/zip/zip_exception.h"
#include "platform/text/codepage.h"
#include "platform/text/unicode.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

namespace zippath {

void RemoveTrailingSeparators(std::u16string& path)
{
    while (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
}

void RemoveLeadingSeparators(std::u16string& path)
{
    size_t n = 0;
    while (n < path.size() && IsSeparator(path[n]))
        ++n;
    path.erase(0, n);
}

void AppendSeparator(std::u16string& path)
{
    // Collapses any run of trailing separators to a single "/": "a\\//" becomes "a/", and an empty
    // path becomes "/".
    RemoveTrailingSeparators(path);
    path += u'/';
}

bool EndsWithSeparator(std::u16string_view path)
{
    return !path.empty() && IsSeparator(path.back());
}

void NormaliseSeparators(std::u16string& path)
{
    for (char16_t& c : path)
        if (c == u'\\')
            c = u'/';
}

std::string ToNative(std::u16string_view path)
{
    return ptext::Utf16ToUtf8(path);
}

std::u16string FromNative(std::string_view path)
{
    return ptext::Utf8ToUtf16(path);
}

} // namespace zippath

// ---------------------------------------------------------------------------
// CZipPathComponent

void CZipPathComponent::SetPath(std::u16string_view path)
{
    m_prefix.clear();
    m_drive.clear();
    m_folder.clear();
    m_title.clear();
    m_extension.clear();
    m_fileName.clear();
    m_extensionReplaced = false;

    // Prefixes: "\\?\unc\", "\\?\", a network path ("\\" or "//"), or the
    // root of an absolute path.
    static constexpr std::u16string_view kLong = u"\\\\?\\unc\\";
    size_t agree = 0;
    while (agree < kLong.size() && agree < path.size()) {
        char16_t c = path[agree];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kLong[agree])
            break;
        ++agree;
    }
    size_t prefix = 0;
    if (agree == 8 || agree == 4 || agree == 2)
        prefix = agree;
    else if (path.size() >= 2 && path[0] == u'/' && path[1] == u'/')
        prefix = 2;
    else if (!path.empty() && zippath::IsSeparator(path[0]))
        prefix = 1;
    // A single leading separator of either kind is kept as "/", so an absolute root always reads
    // back as "/".
    if (prefix == 1)
        m_prefix.assign(1, u'/');
    else
        m_prefix.assign(path.data(), prefix);
    std::u16string_view rest = path.substr(prefix);

    if (zippath::StartsWithDriveLetter(rest)) {
        m_drive = rest.substr(0, 2);
        rest.remove_prefix(2);
    }
    // Only the last separator splits folder from name, so "a/b/c.txt" gives folder "a/b" and name
    // "c.txt".
    size_t lastSep = std::u16string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i)
        if (zippath::IsSeparator(rest[i]))
            lastSep = i;
    std::u16string_view name = rest;
    if (lastSep != std::u16string_view::npos) {
        m_folder = rest.substr(0, lastSep);
        name = rest.substr(lastSep + 1);
    }
    // Trims separators around the folder: "//a//b" keeps only "a" after the split, and doubled
    // separators before the name leave no trailing one.
    zippath::RemoveLeadingSeparators(m_folder);
    zippath::RemoveTrailingSeparators(m_folder);
    m_fileName = name;
    // The last dot splits title from extension: "file.tar.gz" gives "file.tar" and "gz"; for "..."
    // the title is ".." and the extension empty once its dot is stripped.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        m_title = name;
    } else {
        m_title = name.substr(0, dot);
        m_extension = name.substr(dot);
        size_t dots = 0;
        while (dots < m_extension.size() && m_extension[dots] == u'.')
            ++dots;
        m_extension.erase(0, dots);
    }
}

std::u16string CZipPathComponent::FileName() const
{
    // Title and extension do not always give the name back ("..." has the
    // title ".." and no extension), so the name is kept as given.
    if (!m_extensionReplaced)
        return m_fileName;
    std::u16string name = m_title;
    if (!m_extension.empty()) {
        name += u'.';
        name += m_extension;
    }
    return name;
}

std::u16string CZipPathComponent::FolderPath() const
{
    std::u16string path;
    path.reserve(m_prefix.size() + m_drive.size() + 1 + m_folder.size());
    path.append(m_prefix).append(m_drive);
    // A separator goes between drive and folder only when both exist, so "C:" + "data" gives
    // "C:/data" and a bare drive stays "C:".
    if (!m_drive.empty() && !m_folder.empty())
        path.push_back(u'/');
    path.append(m_folder);
    return path;
}

std::u16string CZipPathComponent::FullPath() const
{
    std::u16string path = FolderPath();
    const std::u16string name = FileName();
    if (!name.empty()) {
        // A name without a folder gets "./" in front; a prefix of "/" already ends in a separator,
        // so no second one is added.
        if (path.empty())
            path = u".";
        if (!zippath::EndsWithSeparator(path))
            path += u'/';
        path += name;
    }
    return path;
}

// Folder and name only: prefix and drive are left out.
std::u16string CZipPathComponent::PathWithoutDrive() const
{
    std::u16string path = m_folder;
    const std::u16string name = FileName();
    if (!path.empty() && !name.empty())
        path += u'/';
    path += name;
    return path;
}

void CZipPathComponent::ReplaceExtension(std::u16string_view extension)
{
    size_t dots = 0;
    while (dots < extension.size() && extension[dots] == u'.')
        ++dots;
    m_extension = extension.substr(dots);
    m_extensionReplaced = true;
}

// ---------------------------------------------------------------------------
// CZipOs

namespace {

bool StatPath(std::u16string_view path, struct stat& st)
{
    // An empty path fails here without calling stat.
    if (path.empty())
        return false;
    return ::stat(zippath::ToNative(path).c_str(), &st) == 0;
}

std::u16string TempFolder()
{
    // TMPDIR is used only when set and non-empty; otherwise /tmp.
    const char* dir = std::getenv("TMPDIR");
    if (dir && *dir)
        return zippath::FromNative(dir);
    return u"/tmp";
}

} // namespace

bool CZipOs::ReadAttributes(std::u16string_view path, std::uint32_t& attributes)
{
    struct stat st;
    if (!StatPath(path, st))
        return false;
    // Every path gets either the folder bit or the file bit; read-only means the owner has no
    // write permission, whatever group and others have.
    if (S_ISDIR(st.st_mode))
        attributes = 0x10;
    else
        attributes = 0x20;
    if (!(st.st_mode & S_IWUSR))
        attributes |= 0x01;
    return true;
}

bool CZipOs::WriteAttributes(std::u16string_view path, std::uint32_t attributes)
{
    struct stat st;
    if (!StatPath(path, st))
        return false;
    // Folders are reported as done without changing their mode.
    if (S_ISDIR(st.st_mode))
        return true;
    mode_t mode = st.st_mode & 07777;
    // Read-only removes write permission for owner, group and others; clearing it adds only owner
    // write. chmod is skipped when the mode would not change.
    if (attributes & 0x01)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    if (mode == (st.st_mode & 07777))
        return true;
    return ::chmod(zippath::ToNative(path).c_str(), mode) == 0;
}

bool CZipOs::ReadModTime(std::u16string_view path, std::time_t& time)
{
    struct stat st;
    if (!StatPath(path, st))
        return false;
    time = st.st_mtime;
    // A modification time of -1 is replaced by the current time, but the call still reports
    // failure.
    if (time == static_cast<std::time_t>(-1)) {
        time = std::time(nullptr);
        return false;
    }
    return true;
}

bool CZipOs::WriteModTime(std::u16string_view path, std::time_t time)
{
    struct timespec times[2];
    // The access time is always set to now; a modification time of -1 means now as well.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    if (time == static_cast<std::time_t>(-1)) {
        times[1].tv_sec = 0;
        times[1].tv_nsec = UTIME_NOW;
    } else {
        times[1].tv_sec = time;
        times[1].tv_nsec = 0;
    }
    return ::utimensat(AT_FDCWD, zippath::ToNative(path).c_str(), times, 0) == 0;
}

int CZipOs::PathExists(std::u16string_view path)
{
    struct stat st;
    if (!StatPath(path, st))
        return 0;
    return S_ISDIR(st.st_mode) ? -1 : 1;
}

bool CZipOs::IsFolder(std::u16string_view path)
{
    return PathExists(path) == -1;
}

bool CZipOs::MakeFolder(std::u16string_view path)
{
    if (::mkdir(zippath::ToNative(path).c_str(), 0777) == 0)
        return true;
    // An existing path counts as success only if it is a folder.
    return errno == EEXIST && IsFolder(path);
}

bool CZipOs::MakeFolderTree(std::u16string_view path)
{
    std::u16string folder(path);
    zippath::RemoveTrailingSeparators(folder);
    // An empty path, such as "/" after trimming, or an existing folder needs no work.
    if (folder.empty() || IsFolder(folder))
        return true;
    CZipPathComponent parts(folder);
    const std::u16string parent = parts.FolderPath();
    // Parents are created first by recursion; the parent != folder check ends it where the folder
    // part comes back unchanged, such as a bare drive.
    if (!parent.empty() && parent != folder && !MakeFolderTree(parent))
        return false;
    return MakeFolder(folder);
}

bool CZipOs::SetCurrentFolder(std::u16string_view path)
{
    return ::chdir(zippath::ToNative(path).c_str()) == 0;
}

std::u16string CZipOs::GetCurrentFolder()
{
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return {};
    return zippath::FromNative(buffer);
}

bool CZipOs::IsRemovableDrive(std::u16string_view path)
{
    struct stat st;
    // A path that does not exist yet is judged by its folder, or by the current folder when it has
    // none.
    if (!StatPath(path, st)) {
        CZipPathComponent parts(path);
        if (!StatPath(parts.FolderPath().empty() ? u"." : parts.FolderPath(), st))
            return false;
    }
    // The block device of the file system: a partition has its disk's
    // "removable" flag one folder up.
    char device[64];
    std::snprintf(device, sizeof device, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
    char resolved[PATH_MAX];
    if (!::realpath(device, resolved))
        return false;
    std::string folder(resolved);
    // Looks for the flag in the device's own sysfs folder and then one level up, where a
    // partition's disk keeps it; a first character other than '1' means not removable.
    for (int level = 0; level < 2; ++level) {
        std::ifstream flag(folder + "/removable");
        char c = 0;
        if (flag && flag.get(c))
            return c == '1';
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos)
            break;
        folder.resize(slash);
    }
    return false;
}

std::uint64_t CZipOs::DriveFreeBytes(std::u16string_view path)
{
    struct statvfs sv;
    // An empty path means the current folder; if statvfs fails on the path, its folder is tried,
    // and 0 is returned when neither works.
    std::string native = path.empty() ? std::string(1, '.') : zippath::ToNative(path);
    if (::statvfs(native.c_str(), &sv) != 0) {
        CZipPathComponent parts(path);
        native = zippath::ToNative(parts.FolderPath());
        if (native.empty() || ::statvfs(native.c_str(), &sv) != 0)
            return 0;
    }
    // Blocks free to unprivileged users times the fragment size.
    return static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
}

bool CZipOs::QueryFileSize(std::u16string_view path, std::uint64_t& size)
{
    struct stat st;
    // Only regular files below 4 GiB are sized, and the file must also open for reading; the
    // descriptor is closed straight away.
    if (!StatPath(path, st) || !S_ISREG(st.st_mode))
        return false;
    if (static_cast<std::uint64_t>(st.st_size) >= 0x100000000ull)
        return false;
    const int fd = OpenDescriptor(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    ::close(fd);
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool CZipOs::DeletePath(std::u16string_view path, bool raise)
{
    if (::unlink(zippath::ToNative(path).c_str()) == 0)
        return true;
    if (raise)
        CZipException::Throw(CZipException::kNotDeleted, path);
    return false;
}

bool CZipOs::MovePath(std::u16string_view oldPath, std::u16string_view newPath, bool raise)
{
    if (::rename(zippath::ToNative(oldPath).c_str(), zippath::ToNative(newPath).c_str()) == 0)
        return true;
    if (raise)
        CZipException::Throw(CZipException::kNotRenamed, oldPath);
    return false;
}

bool CZipOs::CutFile(int descriptor, std::uint64_t size)
{
    return ::ftruncate(descriptor, static_cast<off_t>(size)) == 0;
}

bool CZipOs::CommitFile(int descriptor)
{
    return ::fsync(descriptor) == 0;
}

int CZipOs::OpenDescriptor(std::u16string_view path, int openFlags)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd;
    // open is retried while a signal interrupts it; O_CLOEXEC is always added, and 0666 is the
    // mode for a created file before the umask.
    do {
        fd = ::open(zippath::ToNative(path).c_str(), openFlags | O_CLOEXEC, 0666);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

std::u16string CZipOs::MakeTempFileName(std::u16string_view preferredFolder, std::uint64_t neededBytes)
{
    std::u16string folder;
    // Candidates in order: the preferred folder, the temp folder, the current folder; each must
    // report at least neededBytes free, else the name is empty.
    if (!preferredFolder.empty() && DriveFreeBytes(preferredFolder) >= neededBytes)
        folder = preferredFolder;
    else if (DriveFreeBytes(TempFolder()) >= neededBytes)
        folder = TempFolder();
    else if (DriveFreeBytes(u".") >= neededBytes)
        folder = GetCurrentFolder();
    else
        return {};
    zippath::AppendSeparator(folder);
    std::string name = zippath::ToNative(folder) + "ZARXXXXXX";
    // mkstemp replaces the six X characters and creates the file; it is closed but left on disk,
    // so the name stays reserved.
    const int fd = ::mkstemp(name.data());
    if (fd == -1)
        return {};
    ::close(fd);
    return zippath::FromNative(name);
}

namespace {

// The page a code page setting stands for: this system's own text is read as
// UTF-8 where it is valid and otherwise, like everything written as it, as
// 1252; the OEM page is 437.
std::uint32_t PageNumber(std::uint32_t codePage)
{
    switch (codePage) {
    case CZipOs::kCpAnsi:
        return 1252;
    case CZipOs::kCpOem:
        return 437;
    default:
        return codePage;
    }
}

} // namespace

int CZipOs::EncodeText(std::u16string_view text, CZipAutoBuffer& buffer, std::uint32_t codePage, bool* lossless)
{
    // lossless starts true, and the encoder may clear it when a character needs the '?'
    // replacement.
    if (lossless)
        *lossless = true;
    if (text.empty()) {
        buffer.Release();
        return 0;
    }
    std::optional<std::string> bytes = ptext::EncodeCodePage(PageNumber(codePage), text, '?', lossless);
    if (!bytes) // a page this system does not know: written as 1252
        bytes = ptext::EncodeCodePage(text, ptext::CodePage::Cp1252, '?', lossless);
    // Non-empty text that yields no bytes returns -1 with the buffer released.
    if (bytes->empty()) {
        buffer.Release();
        return -1;
    }
    buffer.Assign(*bytes);
    return static_cast<int>(bytes->size());
}

int CZipOs::DecodeText(std::string_view bytes, std::u16string& text, std::uint32_t codePage)
{
    // For kCpAnsi, bytes that form valid UTF-8 are read as UTF-8 and not as 1252. The return value
    // counts UTF-16 units, not characters.
    if (codePage == kCpAnsi && ptext::IsValidUtf8(bytes)) {
        text = ptext::Utf8ToUtf16(bytes);
        return static_cast<int>(text.size());
    }
    std::optional<std::u16string> decoded = ptext::DecodeCodePage(PageNumber(codePage), bytes);
    // A page this system does not know is read as 1252.
    text = decoded ? std::move(*decoded) : ptext::DecodeCodePage(bytes, ptext::CodePage::Cp1252);
    return static_cast<int>(text.size());
}

void CZipOs::PrefaultForWrite(void* data, std::uint64_t size)
{
#ifdef MADV_POPULATE_WRITE
    // Small buffers are not worth the call.
    constexpr std::uint64_t kWorthIt = 64 * 1024;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (size < kWorthIt || page <= 0) {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to whole pages inside the buffer: with 4096-byte pages,
    // 0x1010 and size 0x20000 give 0x2000 to 0x21000, so 0x1F000 bytes are advised.
    const std::uintptr_t first = (start + std::uintptr_t(page) - 1) / std::uintptr_t(page) * std::uintptr_t(page);
    const std::uintptr_t last = (start + size) / std::uintptr_t(page) * std::uintptr_t(page);
    // A buffer that spans no whole page skips the call, and the result of madvise is ignored.
    if (last > first) {
        // Refused by older kernels (EINVAL): then the pages come one by one.
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)size;
#endif
}
