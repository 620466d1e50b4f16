/*
 * Keeps the application's texts and image source behind one mutex and hands out copies of them,
 * and makes the shared font manager on first demand under a second lock. Every getter copies its
 * field under the lock and answers whether the copy is non-empty. The font manager is made from a
 * factory that is copied out under the text lock and then called with no lock of this object's
 * held beyond the font-manager lock. OxaGetApplication answers an installed object when there is
 * one, else a plain object made on first use.
 */
#include "render/base/oxa_application.h"

#include "render/base/oxa_settings.h"

#include <atomic>

namespace OxaGlobal {

OxaApplication::~OxaApplication() = default;

bool OxaApplication::Read(const OxaWString& field, OxaWString& out) const
{
    std::lock_guard lock(m_mutex);
    // Assigned even when empty, so a caller's previous contents of out are always replaced.
    out = field;
    return !out.IsEmpty();
}

void OxaApplication::Write(OxaWString& field, const OxaWString& value)
{
    std::lock_guard lock(m_mutex);
    field = value;
}

bool OxaApplication::GetName(OxaWString& out) const
{
    return Read(m_name, out);
}

void OxaApplication::SetName(const OxaWString& name)
{
    Write(m_name, name);
}

bool OxaApplication::GetInstallPath(OxaWString& out) const
{
    return Read(m_installPath, out);
}

void OxaApplication::SetInstallPath(const OxaWString& path)
{
    Write(m_installPath, path);
}

bool OxaApplication::GetCommonPath(OxaWString& out) const
{
    return Read(m_commonPath, out);
}

void OxaApplication::SetCommonPath(const OxaWString& path)
{
    Write(m_commonPath, path);
}

bool OxaApplication::GetLinkBase(OxaWString& out) const
{
    // Read has already emptied out when the link base is unset; the virtual GetInstallPath then
    // refills it, so a derived class's fallback for the install path also serves here.
    return Read(m_linkBase, out) || GetInstallPath(out);
}

void OxaApplication::SetLinkBase(const OxaWString& folder)
{
    Write(m_linkBase, folder);
}

bool OxaApplication::GetFontsPath(OxaWString& out) const
{
    return Read(m_fontsPath, out);
}

void OxaApplication::SetFontsPath(const OxaWString& path)
{
    Write(m_fontsPath, path);
}

bool OxaApplication::GetBinPath(OxaWString& out) const
{
    return Read(m_binPath, out);
}

void OxaApplication::SetBinPath(const char16_t* path)
{
    if (!path) {
        return;
    }
    Write(m_binPath, path);
}

bool OxaApplication::GetTempPath(OxaWString& out) const
{
    return Read(m_tempPath, out);
}

void OxaApplication::SetTempPath(const OxaWString& path)
{
    Write(m_tempPath, path);
    // The path is also handed on to OxaSetTempFolder.
    OxaSetTempFolder(path);
}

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

bool OxaApplication::IsFixedOutput() const
{
    // The mode lives in the OxaIsFixedOutput/OxaSetFixedOutput state, not in this object, so it is
    // the same through any application object.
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

OxaTypeManagerFactory OxaApplication::FactoryCopy() const
{
    std::lock_guard lock(m_mutex);
    return m_typeManagerFactory;
}

OxaTypeManager* OxaApplication::GetTypeManager()
{
    // Lock order is the font-manager lock first, then m_mutex inside FactoryCopy; a null result is
    // not stored, so the next call tries the factory again.
    std::lock_guard lock(m_typeManagerMutex);
    if (!m_typeManager) {
        m_typeManager = CreateTypeManager();
    }
    return m_typeManager.get();
}

std::unique_ptr<OxaTypeManager> OxaApplication::CreateTypeManager()
{
    // Copying the factory under m_mutex and calling it afterwards means the factory runs without
    // m_mutex held, so it may use the getters of this object without deadlocking.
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

// Null selects the plain object; exchange and load keep installing and reading race-free across
// threads.
std::atomic<OxaGlobal::OxaApplication*> g_installed {nullptr};

OxaGlobal::OxaApplication& PlainApplication()
{
    // Function-local static: made on first call, with initialisation that C++ makes thread-safe.
    static OxaGlobal::OxaApplication application;
    return application;
}

} // namespace

OxaGlobal::OxaApplication& OxaGetApplication()
{
    OxaGlobal::OxaApplication* installed = g_installed.load();
    return installed ? *installed : PlainApplication();
}

OxaGlobal::OxaApplication* OxaInstallApplication(OxaGlobal::OxaApplication* application)
{
    return g_installed.exchange(application);
}
