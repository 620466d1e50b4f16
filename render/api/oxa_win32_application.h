// The rendering library's application object and its process-wide
// services: the folders it works with, the shared font manager, and the
// switch to the interactive desktop.
//
// OxaWin32Application answers every folder from three sources in this
// order: a value set on it, the installation's settings (the keys
// "SOFTWARE\Kelvaro\Server\5.2.1" and "SOFTWARE\Kelvaro\Common\5.2.1",
// value "path", read through OxaRegistryKey), and the system (the
// executable's folder, the fonts folder, the temporary folder). One object
// exists per process, made when the library loads and installed as the
// model's application. Folders answered end in a separator.
#pragma once

#include "render/base/oxa_application.h"
#include "render/base/oxa_budget.h"

#include <cstdint>

class OxaWin32Application final : public OxaGlobal::OxaApplication {
public:
    OxaWin32Application() = default;

    // The set value, else the server installation's path, else the folder
    // of the running program.
    bool GetInstallPath(OxaWString& out) const override;
    // The set value, else the common installation's path.
    bool GetCommonPath(OxaWString& out) const override;
    // The set value, else the system's fonts folder.
    bool GetFontsPath(OxaWString& out) const override;
    // The set value, else the common installation's path with "Bin/"; the
    // caller's text stays as it was when there is neither.
    bool GetBinPath(OxaWString& out) const override;
    // The set value, else the system's temporary folder; a separator is
    // added when missing.
    bool GetTempPath(OxaWString& out) const override;
};

// The "path" value of the server or common installation key, with a
// separator added when it has none; false (and an empty text) when there is
// none.
bool OxaReadServerPath(OxaWString& out);
bool OxaReadCommonPath(OxaWString& out);
// The most pixels a decoded picture may have: the value "maxImagePixels"
// of the common installation key when it is a positive whole number, else
// `fallback`. A picture beyond it is drawn as its placeholder.
int64_t OxaReadImagePixelLimit(int64_t fallback);
// The most bytes of pixels the process may hold when it decodes a picture:
// the value "maxImageMemory" (in MB) of the common installation key when it
// is a positive whole number, else `fallback`. A picture that would pass it
// is drawn as its placeholder.
int64_t OxaReadImageMemoryBudget(int64_t fallback);
// The limits of a layout document's budget (oxa_budget.h): the values
// "maxLayoutElements", "maxPathPoints", "maxDocumentPixels",
// "maxTextCharacters", "maxConversionMs" and "maxOutputConversionMs" of the
// common installation key, each where it is a
// positive whole number, else the default.
OxaBudgetLimits OxaReadBudgetLimits();
// The system's fonts folder; false when there is none.
bool OxaGetFontsFolder(OxaWString& out);
// The folder of the running program, ending in its separator; false when
// it cannot be told.
bool OxaGetProgramFolder(OxaWString& out);
// Adds a separator to a text that does not end in one; nothing to an empty
// text.
void OxaEnsureTrailingSeparator(OxaWString& path);

// One switch to the interactive window station and desktop, held on the
// caller's stack. This system has no window stations: a switch only takes
// the process-wide switch lock, so that switches never overlap, and answers
// that nothing was switched. The lock stays held until Leave.
class OxaDesktopSwitch {
public:
    OxaDesktopSwitch() = default;
    OxaDesktopSwitch(const OxaDesktopSwitch&) = delete;
    OxaDesktopSwitch& operator=(const OxaDesktopSwitch&) = delete;
    // Leaves when the caller did not.
    ~OxaDesktopSwitch() { Leave(); }

    // Takes the switch lock (waiting for another switch to end) and answers
    // 0: no switch was made. A record that holds the lock answers 0 at once.
    int32_t Enter();
    // Releases the lock when the record holds it; always 1.
    int32_t Leave();
    bool HoldsLock() const { return m_lockHeld; }

private:
    bool m_switched = false;
    bool m_lockHeld = false;
};
