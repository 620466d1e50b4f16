/*
 * Keeps process-wide settings (name, folders, link base, image source, type manager factory)
 * behind one mutex; each getter copies the value out and answers whether it is non-empty. The type
 * manager is built lazily on the first GetTypeManager call, from a copy of the factory, under its
 * own mutex. Fixed output and the temp folder are also passed to global settings functions.
 * OxaGetApplication answers an installed application or, when none is installed, a function-local
 * default.
 */
#include "render/document/base/oxa_application.h"

#include "render/document/base/oxa_settings.h"

#include <atomic>

namespace OxaGlobal {

OxaApplication::~OxaApplication() = default;

// The copy happens even for an empty value, so out is cleared, and the answer is then false.
bool OxaApplication::Answer(const OxaWString& value, OxaWString& out)
{
    out = value;
    return !out.IsEmpty();
}

bool OxaApplication::GetName(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_name, out);
}

void OxaApplication::SetName(const OxaWString& name)
{
    std::lock_guard lock(m_mutex);
    m_name = name;
}

bool OxaApplication::GetInstallPath(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_installPath, out);
}

void OxaApplication::SetInstallPath(const OxaWString& path)
{
    std::lock_guard lock(m_mutex);
    m_installPath = path;
}

bool OxaApplication::GetCommonPath(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_commonPath, out);
}

void OxaApplication::SetCommonPath(const OxaWString& path)
{
    std::lock_guard lock(m_mutex);
    m_commonPath = path;
}

// An empty link base falls back to the install path. The inner scope releases m_mutex before
// GetInstallPath locks the same mutex again.
bool OxaApplication::GetLinkBase(OxaWString& out) const
{
    {
        std::lock_guard lock(m_mutex);
        if (Answer(m_linkBase, out)) {
            return true;
        }
    }
    return GetInstallPath(out);
}

void OxaApplication::SetLinkBase(const OxaWString& folder)
{
    std::lock_guard lock(m_mutex);
    m_linkBase = folder;
}

bool OxaApplication::GetFontsPath(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_fontsPath, out);
}

void OxaApplication::SetFontsPath(const OxaWString& path)
{
    std::lock_guard lock(m_mutex);
    m_fontsPath = path;
}

bool OxaApplication::GetBinPath(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_binPath, out);
}

// A null path is ignored and the previous folder stays.
void OxaApplication::SetBinPath(const char16_t* path)
{
    if (!path) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_binPath = path;
}

bool OxaApplication::GetTempPath(OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    return Answer(m_tempPath, out);
}

// The member is set under the lock, and the global temp folder afterwards, outside it.
void OxaApplication::SetTempPath(const OxaWString& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_tempPath = path;
    }
    OxaSetTempFolder(path);
}

// Only the pointer is kept; this class does not delete it.
bool OxaApplication::GetImageSource(void*& source) const
{
    std::lock_guard lock(m_mutex);
    source = m_imageSource;
    return source != nullptr;
}

void OxaApplication::SetImageSource(void* source)
{
    std::lock_guard lock(m_mutex);
    m_imageSource = source;
}

// No member is read: the answer is the global setting, the same for every application object.
bool OxaApplication::IsFixedOutput() const
{
    return OxaIsFixedOutput();
}

void OxaApplication::SetFixedOutput(bool fixed)
{
    OxaSetFixedOutput(fixed);
}

void OxaApplication::SetTypeManagerFactory(OxaTypeManagerFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_typeManagerFactory = std::move(factory);
}

// Copied under m_mutex so the factory can be called later without that lock held.
OxaTypeManagerFactory OxaApplication::FactoryCopy() const
{
    std::lock_guard lock(m_mutex);
    return m_typeManagerFactory;
}

// Creation runs under m_typeManagerMutex, so concurrent first calls build one manager. When no
// manager is made, m_typeManager stays null and the next call tries again. The application owns
// the returned object.
OxaTypeManager* OxaApplication::GetTypeManager()
{
    std::lock_guard lock(m_typeManagerMutex);
    if (!m_typeManager) {
        m_typeManager = CreateTypeManager();
    }
    return m_typeManager.get();
}

// Fonts are enumerated before the manager is stored and handed out.
std::unique_ptr<OxaTypeManager> OxaApplication::CreateTypeManager()
{
    const OxaTypeManagerFactory factory = FactoryCopy();
    if (!factory) {
        return nullptr;
    }
    std::unique_ptr<OxaTypeManager> manager = factory();
    if (manager) {
        manager->EnumerateFonts();
    }
    return manager;
}

} // namespace OxaGlobal

namespace {

std::atomic<OxaGlobal::OxaApplication*> g_installed {nullptr};

OxaGlobal::OxaApplication& PlainApplication()
{
    static OxaGlobal::OxaApplication application;
    return application;
}

} // namespace

OxaGlobal::OxaApplication& OxaGetApplication()
{
    OxaGlobal::OxaApplication* installed = g_installed.load();
    return installed ? *installed : PlainApplication();
}

// Answers the previous installation so a caller can restore it; installing null brings back the
// default.
OxaGlobal::OxaApplication* OxaInstallApplication(OxaGlobal::OxaApplication* application)
{
    return g_installed.exchange(application);
}
