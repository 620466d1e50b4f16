// The process-wide services that the layout model asks of the library it
// lives in: the application's name, its folders, the fixed-output mode and
// the shared font manager.
//
// OxaGlobal::OxaApplication answers the values that were set on it and
// keeps the shared font manager; the library's own application object
// (render/api) derives from it, adds the installation's settings and the
// system's folders as fallbacks, and is installed when the library loads.
// Until then, and in the model's tests, a plain OxaApplication serves.
#pragma once

#include "render/base/oxa_string.h"

#include <functional>
#include <memory>
#include <mutex>

class OxaFont;
class OxaTypeface;

// The font manager of the rendering back end, as far as the model needs it:
// it is made by a factory, enumerates the installed fonts once, answers the
// typeface for a font of a document and is deleted by its owner. The
// catalogue of families and faces is OxaTypeCatalog (oxa_typeface.h).
class OxaTypeManager {
public:
    OxaTypeManager() = default;
    OxaTypeManager(const OxaTypeManager&) = delete;
    OxaTypeManager& operator=(const OxaTypeManager&) = delete;
    virtual ~OxaTypeManager() = default;

    // Enumerates the installed font families; the first operation after
    // construction. False when nothing could be enumerated.
    virtual bool EnumerateFonts() = 0;
    // The installed face that best matches the font (face name, style,
    // character set, PANOSE), owned by the manager; null when it has none.
    virtual OxaTypeface* FindTypeface(const OxaFont& font)
    {
        (void)font;
        return nullptr;
    }
};

// Makes a new, not yet enumerated font manager, or null.
using OxaTypeManagerFactory = std::function<std::unique_ptr<OxaTypeManager>()>;

namespace OxaGlobal {

class OxaApplication {
public:
    OxaApplication() = default;
    OxaApplication(const OxaApplication&) = delete;
    OxaApplication& operator=(const OxaApplication&) = delete;
    virtual ~OxaApplication();

    // Getters fill `out` and answer whether it is not empty.
    virtual bool GetName(OxaWString& out) const;
    virtual void SetName(const OxaWString& name);
    virtual bool GetInstallPath(OxaWString& out) const;
    virtual void SetInstallPath(const OxaWString& path);
    virtual bool GetCommonPath(OxaWString& out) const;
    virtual void SetCommonPath(const OxaWString& path);
    // The folder against which the files of documents read from streams
    // are resolved: the set value, else the install path.
    virtual bool GetLinkBase(OxaWString& out) const;
    virtual void SetLinkBase(const OxaWString& folder);
    virtual bool GetFontsPath(OxaWString& out) const;
    virtual void SetFontsPath(const OxaWString& path);
    virtual bool GetBinPath(OxaWString& out) const;
    // A null text is ignored.
    virtual void SetBinPath(const char16_t* path);
    virtual bool GetTempPath(OxaWString& out) const;
    virtual void SetTempPath(const OxaWString& path);
    // The host's supplier of image data by name (not owned; may be null).
    bool GetImageSource(void*& source) const;
    void SetImageSource(void* source);
    // Written documents and log lines carry fixed version and time texts.
    bool IsFixedOutput() const;
    void SetFixedOutput(bool fixed);

    // The factory of font managers (the rendering back end's); without one
    // no font manager can be had.
    void SetTypeManagerFactory(OxaTypeManagerFactory factory);
    // The shared font manager, made and enumerated on first demand under
    // the font-manager lock; it lives as long as the application object.
    // Null when none can be made (the next call tries again).
    OxaTypeManager* GetTypeManager();
    // A new, enumerated font manager for the caller to own; null when none
    // can be made.
    std::unique_ptr<OxaTypeManager> CreateTypeManager();

protected:
    // Copies a set value into `out` under the lock; true when it is not
    // empty.
    bool Read(const OxaWString& field, OxaWString& out) const;
    void Write(OxaWString& field, const OxaWString& value);

    mutable std::mutex m_mutex; // the texts, the factory and the font manager
    OxaWString m_name;
    OxaWString m_installPath;
    OxaWString m_commonPath;
    OxaWString m_linkBase;
    OxaWString m_fontsPath;
    OxaWString m_binPath;
    OxaWString m_tempPath;
    void* m_imageSource = nullptr;

private:
    OxaTypeManagerFactory FactoryCopy() const;

    OxaTypeManagerFactory m_typeManagerFactory;
    std::mutex m_typeManagerMutex; // the font-manager lock
    std::unique_ptr<OxaTypeManager> m_typeManager;
};

} // namespace OxaGlobal

// The installed application object, else a plain one.
OxaGlobal::OxaApplication& OxaGetApplication();
// Installs an application object (not owned) or, with null, goes back to
// the plain one; answers the one installed before.
OxaGlobal::OxaApplication* OxaInstallApplication(OxaGlobal::OxaApplication* application);
