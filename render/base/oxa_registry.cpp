/*
 * Reads configuration values through a key interface backed by INI files and environment
 * variables. Open stores the sub-key, and OpenKey loads the matching section from the first config
 * file that has it into m_values. Without such a section, the key still opens when any environment
 * variable carries its override prefix. Lookup serves both query methods and checks an environment
 * override before the loaded values. QueryString returns UTF-16 text. QueryBinary copies
 * hex-decoded bytes, or the text as little-endian UTF-16 with a terminating zero, into a caller's
 * buffer.
 */
#include "render/base/oxa_registry.h"

#include "platform/text/number.h"
#include "platform/text/unicode.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

// Declared so OpenKey can scan every variable name for a key's prefix.
extern char** environ;

namespace {

// Lowers ASCII letters only; other bytes, including UTF-8 sequences, are left unchanged.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Strips spaces, tabs and carriage returns, so CRLF lines read like LF lines.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Key paths compare without case, and with either separator.
std::string NormalKey(std::string_view key)
{
    std::string out = Lower(Trim(key));
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

std::vector<std::string> ConfigFiles()
{
    // A set, non-empty QUARVEL_CONFIG replaces the whole list. Otherwise the user's file, from
    // XDG_CONFIG_HOME or else HOME, comes before the system-wide one.
    if (const char* explicitFile = std::getenv("QUARVEL_CONFIG"); explicitFile && *explicitFile) {
        return {explicitFile};
    }
    std::vector<std::string> files;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        files.push_back(std::string(xdg) + "/quarvel/quarvel.ini");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        files.push_back(std::string(home) + "/.config/quarvel/quarvel.ini");
    }
    files.push_back("/etc/quarvel/quarvel.ini");
    return files;
}

// Reads the section `key` of an INI file; false when the file or the
// section is missing.
bool ReadSection(const std::string& file, const std::string& key, std::map<std::string, std::string>& values)
{
    std::ifstream in(file);
    if (!in) {
        return false;
    }
    bool found = false;
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            const size_t close = text.find(']');
            // A header without ']' closes the current section. found stays true once any header
            // matches, so a repeated section merges into the same map and a repeated name keeps
            // its last value.
            inSection = close != std::string_view::npos && NormalKey(text.substr(1, close - 1)) == key;
            found = found || inSection;
            continue;
        }
        const size_t equals = text.find('=');
        if (!inSection || equals == std::string_view::npos) {
            continue;
        }
        std::string_view value = Trim(text.substr(equals + 1));
        // Quotes are removed only as a pair at both ends; a lone quote stays in the value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Names are lowered so Lookup can match them regardless of case. The map is not cleared
        // here; OpenKey clears it.
        values[Lower(Trim(text.substr(0, equals)))] = std::string(value);
    }
    return found;
}

std::string EnvironmentPrefix(const OxaWString& subKey)
{
    std::string name = "QUARVEL_";
    bool pendingGap = false;
    for (const char16_t c : subKey.View()) {
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!alnum) {
            // A run of characters that are not ASCII letters or digits becomes a single '_', added
            // only when a letter or digit follows. At the start the name already ends in '_', so
            // no gap is added.
            pendingGap = name.back() != '_';
            continue;
        }
        if (pendingGap) {
            name += '_';
            pendingGap = false;
        }
        // Lowercase letters are raised by 32 to uppercase, so Software\Render gives
        // QUARVEL_SOFTWARE_RENDER_.
        name += static_cast<char>(c >= u'a' && c <= u'z' ? c - 32 : c);
    }
    if (name.back() != '_') {
        name += '_';
    }
    return name;
}

} // namespace

std::string OxaRegistryKey::OverrideName(const OxaWString& subKey, const char16_t* valueName)
{
    std::string name = EnvironmentPrefix(subKey);
    const OxaWString value(valueName ? valueName : u"");
    // The 8 characters removed are the QUARVEL_ prefix, and the trailing '_' is dropped. Sub-key
    // Software\Render with value Depth Limit gives QUARVEL_SOFTWARE_RENDER_DEPTH_LIMIT. A null or
    // empty value name gives just the sub-key prefix.
    std::string rest = EnvironmentPrefix(value).substr(8); // without the second "QUARVEL_"
    if (!rest.empty() && rest.back() == '_') {
        rest.pop_back();
    }
    return name + rest;
}

bool OxaRegistryKey::Open(const OxaWString& subKey)
{
    // Close runs first so values from a previous key never remain.
    Close();
    m_mode = 1;
    m_subKey = subKey;
    return OpenKey();
}

bool OxaRegistryKey::OpenKey()
{
    // State is reset before the search, so a failed reopen leaves the key closed and empty.
    m_values.clear();
    m_open = false;
    if (m_subKey.IsEmpty()) {
        return false;
    }
    const std::string key = NormalKey(ptext::Utf16ToUtf8(m_subKey.View()));
    for (const std::string& file : ConfigFiles()) {
        // Only the first file that holds the section is read; the same section in later files is
        // ignored.
        if (ReadSection(file, key, m_values)) {
            m_open = true;
            break;
        }
    }
    if (!m_open) {
        // A key that exists only through its overrides.
        const std::string prefix = EnvironmentPrefix(m_subKey);
        // Any variable name starting with the prefix opens the key with an empty map, so its
        // values come only from overrides.
        for (char** env = environ; env && *env; ++env) {
            if (std::strncmp(*env, prefix.c_str(), prefix.size()) == 0) {
                m_open = true;
                break;
            }
        }
    }
    return m_open;
}

bool OxaRegistryKey::Close()
{
    m_open = false;
    m_values.clear();
    return true;
}

bool OxaRegistryKey::Lookup(const char16_t* valueName, std::string& utf8) const
{
    if (!m_open || !valueName) {
        return false;
    }
    // The override is consulted on every call, before the file values, even when the file has the
    // name.
    if (const char* env = std::getenv(OverrideName(m_subKey, valueName).c_str())) {
        utf8 = env;
        return true;
    }
    // The name is lowered to match the keys that ReadSection stored.
    const auto it = m_values.find(Lower(ptext::Utf16ToUtf8(valueName)));
    if (it == m_values.end()) {
        return false;
    }
    utf8 = it->second;
    return true;
}

bool OxaRegistryKey::QueryString(const char16_t* valueName, OxaWString& out) const
{
    std::string utf8;
    if (!Lookup(valueName, utf8)) {
        return false;
    }
    out = std::u16string_view(ptext::Utf8ToUtf16(utf8));
    return true;
}

bool OxaRegistryKey::QueryBinary(const char16_t* valueName, void* buffer, uint32_t& size) const
{
    std::string utf8;
    // size is the buffer's capacity on entry and the byte count on success; every failure sets it
    // to 0.
    if (!buffer || !Lookup(valueName, utf8)) {
        size = 0;
        return false;
    }
    std::vector<uint8_t> bytes;
    // hex: followed by pairs of digits gives one byte per pair. An odd count, or a digit for which
    // HexValue is negative, fails. hex: alone gives zero bytes and succeeds.
    if (utf8.rfind("hex:", 0) == 0) {
        const std::string_view hex = std::string_view(utf8).substr(4);
        if (hex.size() % 2 != 0) {
            size = 0;
            return false;
        }
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = ptext::HexValue(hex[i]);
            const int lo = ptext::HexValue(hex[i + 1]);
            if (hi < 0 || lo < 0) {
                size = 0;
                return false;
            }
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
        }
    } else {
        // Other text is stored as UTF-16 with the low byte first and a terminating zero unit: ab
        // gives 61 00 62 00 00 00, six bytes.
        for (const char16_t c : ptext::Utf8ToUtf16(utf8) + u'\0') {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    // Data larger than the buffer fails with size 0 rather than being partly copied.
    if (bytes.size() > size) {
        size = 0;
        return false;
    }
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    size = static_cast<uint32_t>(bytes.size());
    return true;
}
