/*
 * Holds the two process-wide settings: an atomic flag read without a lock, and the temporary
 * folder, which is copied under a mutex.
 */
#include "render/base/oxa_settings.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_fixedOutput {false};

// A function-local static is built on first use, so it exists even when called during static
// initialization.
std::mutex& SettingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

OxaWString& TempFolder()
{
    static OxaWString folder;
    return folder;
}

} // namespace

void OxaSetFixedOutput(bool fixed)
{
    g_fixedOutput = fixed;
}

bool OxaIsFixedOutput()
{
    return g_fixedOutput;
}

void OxaSetTempFolder(const OxaWString& folder)
{
    std::lock_guard lock(SettingsMutex());
    TempFolder() = folder;
}

OxaWString OxaGetTempFolder()
{
    std::lock_guard lock(SettingsMutex());
    return TempFolder();
}
