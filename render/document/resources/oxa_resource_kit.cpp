#include "render/document/resources/oxa_resource_kit.h"

#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/base/oxa_path.h"
#include "render/document/kvdf/kvsdf.h"

#include "platform/text/number.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

bool OxaIsName(const char* name, const char* expected)
{
    return name && expected && OxaCompareNoCase(name, expected) == 0;
}

// ---------------------------------------------------------------------------
// Names

bool OxaValueOfName(std::span<const OxaNamedValue> table, const char* name, int32_t& value)
{
    for (const OxaNamedValue& entry : table) {
        if (OxaIsName(name, entry.name)) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

bool OxaValueOfExactName(std::span<const OxaNamedValue> table, const char* name, int32_t& value)
{
    if (!name) {
        return false;
    }
    for (const OxaNamedValue& entry : table) {
        if (std::strcmp(name, entry.name) == 0) {
            value = entry.value;
            return true;
        }
    }
    return false;
}

int32_t OxaItemValue(std::initializer_list<std::span<const OxaNamedValue>> tables, const char* name)
{
    int32_t value = 0;
    for (std::span<const OxaNamedValue> table : tables) {
        if (OxaValueOfExactName(table, name, value)) {
            return value;
        }
    }
    return 0;
}

const char* OxaNameOfValue(std::span<const OxaNamedValue> table, int32_t value)
{
    for (const OxaNamedValue& entry : table) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return nullptr;
}

std::string OxaFormatFlags(std::span<const OxaNamedValue> table, uint32_t flags)
{
    std::string text;
    for (const OxaNamedValue& entry : table) {
        if (entry.value != 0 && (flags & static_cast<uint32_t>(entry.value)) != 0) {
            if (!text.empty()) {
                text += '|';
            }
            text += entry.name;
        }
    }
    return text.empty() ? std::string("normal") : text;
}

uint32_t OxaParseFlags(std::span<const OxaNamedValue> table, const char* text)
{
    if (!text) {
        return 0;
    }
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    uint32_t flags = 0;
    for (const OxaNamedValue& entry : table) {
        if (entry.value != 0 && lower.find(entry.name) != std::string::npos) {
            flags |= static_cast<uint32_t>(entry.value);
        }
    }
    return flags;
}

void OxaWriteEnum(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t value,
    int32_t defaultValue, std::span<const OxaNamedValue> items, bool flags)
{
    std::vector<const char*> names;
    std::vector<int32_t> values;
    names.reserve(items.size() + 1);
    values.reserve(items.size());
    for (const OxaNamedValue& item : items) {
        names.push_back(item.name);
        values.push_back(item.value);
    }
    names.push_back(nullptr);
    sdf.WriteEnum(table, name, key, value, defaultValue, names.data(), values.data(), flags);
}

// ---------------------------------------------------------------------------
// Texts

OxaString OxaUtf8Of(const OxaWString& text)
{
    OxaString utf8;
    text.ToUtf8(utf8);
    return utf8;
}

OxaWString OxaWideOfUtf8(const char* utf8)
{
    OxaWString text(u"");
    text.FromUtf8(utf8 ? utf8 : "");
    if (text.IsNull()) {
        text = u"";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Files

bool OxaIsRegularFile(const OxaWString& path)
{
    struct stat info { };
    return !path.IsEmpty() && ::stat(OxaToNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool OxaFindDocumentFile(OxaWString& path, const OxaWString& base, std::span<const OxaWString> folders)
{
    OxaWString found(path);
    if (!OxaSearchFile(found, base, folders) || !OxaIsRegularFile(found)) {
        return false;
    }
    path = found;
    return true;
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

bool Refuse(const char* reason, const OxaWString& path, OxaMemoryStream& out)
{
    out.Clear();
    OxaLogEntry entry;
    entry.Log().WriteText(reason);
    entry.Log().WriteWideText(path);
    return false;
}

} // namespace

bool OxaReadRegularFile(const OxaWString& path, int64_t maxSize, OxaMemoryStream& out)
{
    out.Clear();
    if (path.IsEmpty()) {
        return false;
    }
    // Non-blocking, so that opening a FIFO returns at once; the descriptor
    // is then checked to be a regular file before anything is read.
    FileDescriptor file(::open(OxaToNativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        return Refuse("Cannot open the file ", path, out);
    }
    struct stat info { };
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Refuse("Not a regular file: ", path, out);
    }
    if (info.st_size < 0 || info.st_size > maxSize) {
        return Refuse("The file is larger than allowed: ", path, out);
    }
    const int64_t size = info.st_size;
    out.SetMaxSize(std::max<int64_t>(out.GetMaxSize(), size));
    if (!out.Reserve(size)) {
        return Refuse("Cannot hold the file ", path, out);
    }
    std::vector<char> chunk(64 * 1024);
    int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(file.Get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Refuse("Cannot read the file ", path, out);
        }
        if (n == 0) {
            break;
        }
        total += n;
        // A file that grows while it is read is held to the same limit.
        if (total > maxSize) {
            return Refuse("The file is larger than allowed: ", path, out);
        }
        if (out.Write(chunk.data(), n) != n) {
            return Refuse("Cannot hold the file ", path, out);
        }
    }
    out.Rewind();
    return true;
}

void OxaReduceToFileName(OxaWString& source)
{
    for (char16_t c : source.View()) {
        if (OxaIsPathSeparator(c)) {
            OxaStripFolder(source);
            break;
        }
    }
    for (char16_t bad : {u'"', u'*', u'/', u':', u'<', u'>', u'?', u'\\', u'|'}) {
        source.ReplaceChar(bad, u'_');
    }
}

int64_t OxaContentSizeHint(const char* text, int64_t cap)
{
    if (!text) {
        return 0;
    }
    const int64_t n = ptext::Atoi64(std::string_view(text));
    if (n <= 0) {
        return 0;
    }
    // n * 134 must not overflow: anything that large is far above the cap.
    if (n > INT64_MAX / 134) {
        return cap;
    }
    const int64_t q = n * 134 / 100;
    const int64_t room = q + 2 * (q / 76) + 512;
    return room < cap ? room : cap;
}
