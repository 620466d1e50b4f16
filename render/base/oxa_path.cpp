/*
 * Implements the wide-path helpers. OxaSplitPath parses a path and OxaMakePath joins parts, and
 * most of the other functions split a path, keep or replace some parts and join them again, so
 * they share the split's rules: a drive is two characters ending in a colon, and each part is cut
 * at kOxaMaxPathPart. Existence checks convert the path to native UTF-8 with slashes and call
 * stat. OxaSearchFile builds candidates only from names that OxaIsContainedName accepts, joined to
 * given folders. OxaGetTempFileName builds a name prefix and lets mkstemp create the file.
 */
#include "render/base/oxa_path.h"

#include "platform/text/codepage.h"
#include "platform/text/number.h"
#include "platform/text/unicode.h"
#include "render/base/oxa_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// Inserted whenever parts are joined. Input may use either separator, so a joined result can mix
// them, as in C:\img/x.png.
constexpr char16_t kSeparator = u'/';

bool IsDrive(std::u16string_view path)
{
    // Only the second character is checked, so C:file.txt has the drive C: and no folder.
    return path.size() >= 2 && path[1] == u':';
}

std::u16string Cut(std::u16string_view part)
{
    // Truncates to kOxaMaxPathPart characters, so a 300-character name becomes 255.
    return std::u16string(part.substr(0, kOxaMaxPathPart));
}

bool EndsWithSeparator(std::u16string_view text)
{
    return !text.empty() && OxaIsPathSeparator(text.back());
}

int StatMode(const OxaWString& path, bool& exists)
{
    struct stat info { };
    // An empty path gives exists false without calling stat. When stat fails the mode returned is
    // 0.
    exists = !path.IsEmpty() && ::stat(OxaToNativePath(path).c_str(), &info) == 0;
    return exists ? static_cast<int>(info.st_mode) : 0;
}

} // namespace

bool OxaIsPathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

std::string OxaToNativePath(const OxaWString& path)
{
    // Only backslashes change after the UTF-8 conversion, so D:\docs\a becomes D:/docs/a and the
    // drive text is kept.
    std::string native = ptext::Utf16ToUtf8(path.View());
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

OxaWString OxaFromNativePath(const std::string& native)
{
    return OxaWString(ptext::Utf8ToUtf16(native));
}

void OxaSplitPath(
    const OxaWString& path, OxaWString* drive, OxaWString* folder, OxaWString* name, OxaWString* extension)
{
    // Each supplied output is cleared first, so a part the path lacks comes back empty rather than
    // keeping old contents.
    for (OxaWString* out : {drive, folder, name, extension}) {
        if (out) {
            out->Clear();
        }
    }
    if (path.IsEmpty()) {
        return;
    }
    std::u16string_view rest = path.View();
    if (IsDrive(rest)) {
        if (drive) {
            *drive = rest.substr(0, 2);
        }
        // The drive is removed before the scan, so its colon never counts toward the folder or the
        // name.
        rest.remove_prefix(2);
    }
    size_t lastSeparator = std::u16string_view::npos;
    size_t lastDot = std::u16string_view::npos;
    // One pass records the last separator and the last dot. For img/x.tar.gz these are 3 and 9,
    // giving nameStart 4, folder img/, name x.tar and extension .gz.
    for (size_t i = 0; i < rest.size(); ++i) {
        if (OxaIsPathSeparator(rest[i])) {
            lastSeparator = i;
        } else if (rest[i] == u'.') {
            lastDot = i;
        }
    }
    const size_t nameStart = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
    if (folder && nameStart > 0) {
        *folder = Cut(rest.substr(0, nameStart));
    }
    std::u16string_view fileName = rest.substr(nameStart);
    std::u16string_view ext;
    // A dot before nameStart lies in a folder, as in C:\a.b\c, so there is no extension. A dot at
    // nameStart makes the whole name the extension: .hidden gives an empty name and the extension
    // .hidden.
    if (lastDot != std::u16string_view::npos && lastDot >= nameStart) {
        ext = rest.substr(lastDot);
        fileName = rest.substr(nameStart, lastDot - nameStart);
    }
    if (name && !fileName.empty()) {
        *name = Cut(fileName);
    }
    if (extension && !ext.empty()) {
        *extension = Cut(ext);
    }
}

void OxaMakePath(const OxaWString& drive, const OxaWString& extension, const OxaWString& folder, const OxaWString& name,
    OxaWString& output)
{
    std::u16string path;
    if (!drive.IsEmpty()) {
        // Only the first character of drive is used, followed by ':', so both C and C: give C:.
        path += drive.View()[0];
        path += u':';
    }
    if (!folder.IsEmpty()) {
        path += folder.View();
        if (!EndsWithSeparator(folder.View())) {
            path += kSeparator;
        }
    }
    path += name.View();
    if (!extension.IsEmpty()) {
        if (extension.View()[0] != u'.') {
            path += u'.';
        }
        path += extension.View();
    }
    // When every part is empty, output is cleared rather than assigned.
    if (path.empty()) {
        output.Clear();
    } else {
        output = std::u16string_view(path);
    }
}

// The folder keeps its trailing separator. A path with neither drive nor folder, such as
// plain.txt, gives an empty result and false.
bool OxaGetFileFolder(const OxaWString& path, OxaWString& folder)
{
    OxaWString drive, dir;
    OxaSplitPath(path, &drive, &dir, nullptr, nullptr);
    OxaMakePath(drive, OxaWString(), dir, OxaWString(), folder);
    return !folder.IsEmpty();
}

bool OxaGetFileName(const OxaWString& path, OxaWString& name)
{
    OxaWString base, ext;
    OxaSplitPath(path, nullptr, nullptr, &base, &ext);
    OxaMakePath(OxaWString(), ext, OxaWString(), base, name);
    return !name.IsEmpty();
}

bool OxaStripFolder(OxaWString& path)
{
    // Any non-empty path returns true, even one with no name: a/ becomes empty.
    if (path.IsEmpty()) {
        return false;
    }
    OxaWString name;
    OxaGetFileName(path, name);
    path = std::move(name);
    return true;
}

bool OxaSetFileExtension(OxaWString& path, const OxaWString& extension)
{
    OxaWString drive, folder, name;
    OxaSplitPath(path, &drive, &folder, &name, nullptr);
    // The limit is one more than a part so that a leading '.' plus 255 characters fits. The old
    // extension is never fetched, so it is replaced.
    const OxaWString ext(extension.View().substr(0, kOxaMaxPathPart + 1));
    OxaMakePath(drive, ext, folder, name, path);
    return !path.IsEmpty();
}

bool OxaSetFileFolder(OxaWString& path, const OxaWString& folder)
{
    if (folder.IsEmpty()) {
        return false;
    }
    OxaWString name;
    // The path's drive and folder are dropped. When the path has no name, the result is the folder
    // plus a separator.
    OxaGetFileName(path, name);
    std::u16string joined(folder.View());
    if (!EndsWithSeparator(joined)) {
        joined += kSeparator;
    }
    joined += name.View();
    path = std::u16string_view(joined);
    return true;
}

bool OxaGetMagickExePath(OxaWString& path)
{
    OxaWString drive, folder;
    OxaSplitPath(path, &drive, &folder, nullptr, nullptr);
    // Name and extension are replaced by kOxaConverterFileName: /opt/bin/quarvel.so becomes
    // /opt/bin/quarvel-convert.
    OxaMakePath(drive, OxaWString(), folder, OxaWString(kOxaConverterFileName), path);
    return !path.IsEmpty();
}

bool OxaPathHasFolder(const OxaWString& path)
{
    OxaWString folder;
    // A drive alone does not count, so C:b has no folder.
    OxaSplitPath(path, nullptr, &folder, nullptr, nullptr);
    return !folder.IsEmpty();
}

bool OxaFolderExists(const OxaWString& path)
{
    OxaWString folder;
    // Only the folder part is checked, so dir/anything.txt is true when dir exists, whether or not
    // the file does. A path without a folder is false.
    if (!OxaGetFileFolder(path, folder)) {
        return false;
    }
    bool exists = false;
    const int mode = StatMode(folder, exists);
    return exists && S_ISDIR(mode);
}

bool OxaFileExists(const OxaWString& path)
{
    bool exists = false;
    const int mode = StatMode(path, exists);
    return exists && !S_ISDIR(mode);
}

bool OxaIsRelativePath(const OxaWString& path)
{
    const std::u16string_view p = path.View();
    if (p.empty()) {
        return false;
    }
    // Only two leading separators or a drive make a path non-relative, so /etc/passwd counts as
    // relative here. Containment is decided by OxaIsContainedName.
    if (p.size() >= 2 && OxaIsPathSeparator(p[0]) && OxaIsPathSeparator(p[1])) {
        return false;
    }
    return !IsDrive(p);
}

bool OxaIsContainedName(const OxaWString& path)
{
    const std::u16string_view p = path.View();
    if (p.empty() || OxaIsPathSeparator(p[0]) || IsDrive(p)) {
        return false;
    }
    size_t start = 0;
    // The loop runs while start is at most the size, so the last component is checked. start = end
    // + 1 past the end stops it. Empty components from doubled or trailing separators pass. a/../x
    // fails at its second component, while x..y passes because only whole components are compared.
    while (start <= p.size()) {
        size_t end = start;
        while (end < p.size() && !OxaIsPathSeparator(p[end])) {
            ++end;
        }
        const std::u16string_view component = p.substr(start, end - start);
        if (component == u"." || component == u"..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool OxaSearchFile(OxaWString& path, const OxaWString& base, std::span<const OxaWString> folders)
{
    if (path.IsEmpty()) {
        return false;
    }
    OxaWString name;
    // The name drops drive and folder, so an absolute link such as C:\Forms\x.png can still be
    // found by its name. Both checks run once, before the lambda can replace path.
    OxaGetFileName(path, name);
    const bool nameUsable = OxaIsContainedName(name);
    const bool pathContained = OxaIsContainedName(path);

    // Tries the name alone, then the contained relative path, in one folder. The first candidate
    // that exists and is not a directory replaces path.
    auto tryFolder = [&](const OxaWString& folder) -> bool {
        if (folder.IsEmpty()) {
            return false;
        }
        if (nameUsable) {
            OxaWString candidate(name);
            OxaSetFileFolder(candidate, folder);
            if (OxaFileExists(candidate)) {
                path = std::move(candidate);
                return true;
            }
        }
        if (pathContained) {
            std::u16string joined(folder.View());
            if (!EndsWithSeparator(joined)) {
                joined += kSeparator;
            }
            // path keeps its own separators; OxaFileExists converts backslashes before stat.
            joined += path.View();
            OxaWString candidate(joined);
            if (OxaFileExists(candidate)) {
                path = std::move(candidate);
                return true;
            }
        }
        return false;
    };

    // The folder of base is tried before every configured folder. A base with no folder gives an
    // empty folder, which tryFolder rejects, so nothing is looked up in the current directory.
    if (!base.IsEmpty()) {
        OxaWString baseFolder;
        OxaGetFileFolder(base, baseFolder);
        if (tryFolder(baseFolder)) {
            return true;
        }
    }
    for (const OxaWString& folder : folders) {
        if (tryFolder(folder)) {
            return true;
        }
    }
    return false;
}

bool OxaGetTempFileName(OxaWString& path, const OxaWString& stem)
{
    // The prefix: the stem (separators made harmless, cut to keep the name
    // short), the thread and the time.
    std::string prefix = stem.IsEmpty() ? std::string("tmp") : ptext::Utf16ToUtf8(stem.View().substr(0, 64));
    // Replacing separators keeps the stem from naming another folder: ../escape becomes .._escape.
    for (char& c : prefix) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000;
    // The modulo reductions keep the prefix short. Stem conv, thread value 4242, 12345 seconds and
    // 7 ms give conv4242-12345-7. Uniqueness comes from mkstemp.
    const auto thread = std::hash<std::thread::id>()(std::this_thread::get_id()) % 100000;
    prefix += ptext::FormatInt(static_cast<int64_t>(thread)) + "-" + ptext::FormatInt(seconds) + "-"
        + ptext::FormatInt(millis);

    OxaWString folder;
    OxaGetFileFolder(path, folder);
    if (folder.IsEmpty()) {
        folder = OxaGetTempFolder();
    }
    std::string directory;
    // A slash is appended so that OxaFolderExists tests the folder itself. Without it, a temp
    // folder setting with no trailing separator would split into a parent folder plus a name.
    if (!folder.IsEmpty() && OxaFolderExists(OxaWString(std::u16string(folder.View()) + u"/"))) {
        directory = OxaToNativePath(folder);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR is used only when it is set and non-empty.
        directory = tmp && *tmp ? tmp : "/tmp";
    }
    if (directory.back() != '/') {
        directory += '/';
    }
    std::string name = directory + prefix + "XXXXXX";
    // mkstemp replaces the six X characters in the buffer with a unique suffix and creates the
    // file with owner-only read and write. The descriptor is closed at once and only the name is
    // returned.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    path = OxaFromNativePath(name);
    return true;
}
