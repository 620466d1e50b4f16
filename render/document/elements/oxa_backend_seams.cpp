/*
 * Keeps the two installed back-end factories in one process-wide record guarded by a mutex.
 * Installing swaps the new factory in and answers the one it replaced. Creating copies the current
 * factory out under the lock and calls the copy only after the lock is released, so a factory that
 * itself installs or creates does not block on the same non-recursive mutex. An empty factory
 * makes the create functions answer null.
 */
#include "render/document/elements/oxa_backend_seams.h"

#include <mutex>
#include <utility>

namespace {

// The installed factories; each is copied out under the lock and called
// outside it.
struct Factories {
    std::mutex mutex;
    OxaLabelFormatterFactory labelFormatter;
    OxaImageSizeLoaderFactory imageSizeLoader;
};

Factories& Installed()
{
    // A function-local static is built on first use, and thread-safely, so an install made from
    // another translation unit's static initialiser does not depend on initialisation order.
    static Factories factories;
    return factories;
}

// The slot is a pointer to a member of Factories, so one template serves both factories.
template <typename Factory> Factory Exchange(Factory Factories::*slot, Factory factory)
{
    Factories& installed = Installed();
    std::lock_guard lock(installed.mutex);
    // std::exchange answers the previous factory, which the caller may keep to reinstall later.
    return std::exchange(installed.*slot, std::move(factory));
}

template <typename Factory> Factory Current(Factory Factories::*slot)
{
    Factories& installed = Installed();
    std::lock_guard lock(installed.mutex);
    // A copy is returned, so the caller keeps a usable factory even if another thread installs a
    // new one meanwhile.
    return installed.*slot;
}

} // namespace

OxaLabelFormatterFactory OxaSetLabelFormatterFactory(OxaLabelFormatterFactory factory)
{
    return Exchange(&Factories::labelFormatter, std::move(factory));
}

OxaImageSizeLoaderFactory OxaSetImageSizeLoaderFactory(OxaImageSizeLoaderFactory factory)
{
    return Exchange(&Factories::imageSizeLoader, std::move(factory));
}

std::unique_ptr<OxaLabelFormatter> OxaCreateLabelFormatter(OxaDriver& driver, OxaLabel& label)
{
    const OxaLabelFormatterFactory factory = Current(&Factories::labelFormatter);
    return factory ? factory(driver, label) : nullptr;
}

std::unique_ptr<OxaImageSizeLoader> OxaCreateImageSizeLoader()
{
    const OxaImageSizeLoaderFactory factory = Current(&Factories::imageSizeLoader);
    return factory ? factory() : nullptr;
}
