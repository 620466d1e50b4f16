/*
 * Answers the application's folders and limits from three places in turn. First come values set on
 * the base OxaApplication, then the installation's settings read through OxaRegistryKey, then the
 * running system (/proc/self/exe, a fixed fonts folder, TMPDIR or /tmp). The setting readers open
 * a key afresh on each call and fall back to a default whenever the key or value is absent or is
 * not a positive whole number. OxaDesktopSwitch only orders callers through one process-wide
 * mutex; Enter and Leave pair on the same object, and its destructor calls Leave.
 */
#include "render/api/oxa_win32_application.h"

#include "render/base/oxa_path.h"
#include "render/base/oxa_registry.h"

#include "platform/text/number.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr char16_t kServerKey[] = u"SOFTWARE\\Kelvaro\\Server\\5.2.1";
constexpr char16_t kCommonKey[] = u"SOFTWARE\\Kelvaro\\Common\\5.2.1";
constexpr char kFontsFolder[] = "/usr/share/fonts/";

std::mutex& SwitchLock()
{
    // A function-local static is built once, on first use, even when several threads reach their
    // first Enter together.
    static std::mutex lock;
    return lock;
}

bool ReadInstallPath(const char16_t* key, OxaWString& out)
{
    // out is cleared first, so a missing key or value leaves it empty and the result false.
    out = OxaWString();
    OxaRegistryKey registry;
    if (registry.Open(OxaWString(key))) {
        registry.QueryString(u"path", out);
        registry.Close();
    }
    // The separator goes on before the emptiness test; e.g. "/opt/render" becomes "/opt/render/",
    // while an empty value stays empty.
    OxaEnsureTrailingSeparator(out);
    return !out.IsEmpty();
}

} // namespace

void OxaEnsureTrailingSeparator(OxaWString& path)
{
    if (!path.IsEmpty() && !OxaIsPathSeparator(path.View().back())) {
        path.AppendChar(u'/');
    }
}

bool OxaReadServerPath(OxaWString& out)
{
    return ReadInstallPath(kServerKey, out);
}

bool OxaReadCommonPath(OxaWString& out)
{
    return ReadInstallPath(kCommonKey, out);
}

namespace {

// A positive whole number of an open key, else fallback.
int64_t ReadNumber(const OxaRegistryKey& registry, const char16_t* name, int64_t fallback)
{
    OxaWString text;
    if (!registry.IsOpen() || !registry.QueryString(name, text)) {
        return fallback;
    }
    size_t consumed = 0;
    const int64_t value = ptext::Atoi64(text.View(), &consumed);
    // The whole text must parse. "12x" stops after two characters and falls back, as do "0", "-5"
    // and an empty value, whose zero is not positive.
    return consumed == text.View().size() && value > 0 ? value : fallback;
}

// A positive whole number of the common installation key, else fallback.
int64_t ReadCommonNumber(const char16_t* name, int64_t fallback)
{
    OxaRegistryKey registry;
    // The result of Open is not checked here, because ReadNumber's IsOpen test sends an unopened
    // key to the fallback.
    registry.Open(OxaWString(kCommonKey));
    return ReadNumber(registry, name, fallback);
}

} // namespace

int64_t OxaReadImagePixelLimit(int64_t fallback)
{
    return ReadCommonNumber(u"maxImagePixels", fallback);
}

int64_t OxaReadImageMemoryBudget(int64_t fallback)
{
    // The setting is read with a fallback of 0 so that a missing value is told apart from the
    // caller's fallback, which is returned unscaled. A set value is megabytes; e.g. 512 becomes
    // 512 << 20 = 536,870,912 bytes.
    const int64_t megabytes = ReadCommonNumber(u"maxImageMemory", 0);
    // Up to a terabyte: the bytes stay far from overflow.
    return megabytes > 0 ? std::min<int64_t>(megabytes, int64_t(1) << 20) << 20 : fallback;
}

OxaBudgetLimits OxaReadBudgetLimits()
{
    OxaBudgetLimits limits;
    OxaRegistryKey registry;
    // Without the common key every limit keeps its OxaBudgetLimits default, and each value read
    // below passes its current default as its own fallback.
    if (!registry.Open(OxaWString(kCommonKey))) {
        return limits;
    }
    limits.maxElements = ReadNumber(registry, u"maxLayoutElements", limits.maxElements);
    limits.maxPathPoints = ReadNumber(registry, u"maxPathPoints", limits.maxPathPoints);
    limits.maxPixels = ReadNumber(registry, u"maxDocumentPixels", limits.maxPixels);
    limits.maxTextCharacters = ReadNumber(registry, u"maxTextCharacters", limits.maxTextCharacters);
    // Up to a day: the time-out of a run stays a 32-bit count.
    limits.maxConversionMs
        = std::min<int64_t>(ReadNumber(registry, u"maxConversionMs", limits.maxConversionMs), 86400000);
    limits.maxOutputConversionMs
        = std::min<int64_t>(ReadNumber(registry, u"maxOutputConversionMs", limits.maxOutputConversionMs), 86400000);
    return limits;
}

bool OxaGetFontsFolder(OxaWString& out)
{
    out = OxaFromNativePath(kFontsFolder);
    // A missing folder clears out, so the caller gets either an existing folder or an empty text.
    if (!OxaFolderExists(out)) {
        out = OxaWString();
        return false;
    }
    return true;
}

bool OxaGetProgramFolder(OxaWString& out)
{
    std::vector<char> buffer(4096);
    // readlink writes no terminating zero, so the returned length builds the string. One byte of
    // the buffer is kept spare, which limits the path to 4095 characters.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        out = OxaWString();
        return false;
    }
    std::string path(buffer.data(), static_cast<size_t>(length));
    // Keeps everything through the last '/'; e.g. "/opt/app/bin/oxa" gives "/opt/app/bin/". With
    // no '/' at all, npos + 1 wraps to 0, the text empties and the result is false.
    path.erase(path.find_last_of('/') + 1);
    out = OxaFromNativePath(path);
    return !out.IsEmpty();
}

bool OxaWin32Application::GetInstallPath(OxaWString& out) const
{
    // The order of the || operands sets the precedence: a set value wins, then the server key,
    // then the program's folder.
    if (OxaApplication::GetInstallPath(out) || OxaReadServerPath(out)) {
        return true;
    }
    return OxaGetProgramFolder(out);
}

bool OxaWin32Application::GetCommonPath(OxaWString& out) const
{
    return OxaApplication::GetCommonPath(out) || OxaReadCommonPath(out);
}

bool OxaWin32Application::GetFontsPath(OxaWString& out) const
{
    return OxaApplication::GetFontsPath(out) || OxaGetFontsFolder(out);
}

bool OxaWin32Application::GetBinPath(OxaWString& out) const
{
    OxaWString path;
    // A separate local means out is overwritten only on success. A failed common lookup leaves the
    // caller's text and reports whether that text was already non-empty.
    if (OxaApplication::GetBinPath(path)) {
        out = path;
        return true;
    }
    if (!OxaReadCommonPath(path)) {
        return !out.IsEmpty();
    }
    path.Append(u"Bin/");
    out = path;
    return true;
}

bool OxaWin32Application::GetTempPath(OxaWString& out) const
{
    // A set value keeps priority. TMPDIR is read only when there is none, and an empty TMPDIR
    // counts as unset.
    if (!OxaApplication::GetTempPath(out)) {
        const char* system = std::getenv("TMPDIR");
        out = OxaFromNativePath(system && *system ? system : "/tmp");
    }
    OxaEnsureTrailingSeparator(out);
    return !out.IsEmpty();
}

int32_t OxaDesktopSwitch::Enter()
{
    // A record that already holds the lock returns before locking again, because relocking a
    // std::mutex the thread already owns is undefined behaviour.
    if (m_switched || m_lockHeld) {
        return 0;
    }
    SwitchLock().lock();
    m_lockHeld = true;
    return 0;
}

int32_t OxaDesktopSwitch::Leave()
{
    // Leave may run any number of times; the flag check lets the destructor call it after an
    // explicit Leave without unlocking twice.
    m_switched = false;
    if (m_lockHeld) {
        m_lockHeld = false;
        SwitchLock().unlock();
    }
    return 1;
}
