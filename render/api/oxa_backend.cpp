/*
 * Supplies the back end's default factories and keeps the process-wide window-driver factory
 * behind one mutex. OxaBackendFactories builds the default factories, and OxaInstallModelFactories
 * passes the label formatter and image loader to the element model. The window-driver factory
 * starts as a copy of the default, can be swapped at any time, and is read under the lock but
 * called outside it.
 */
#include "render/api/oxa_backend.h"

#include "render/backend/kv_image_loader.h"
#include "render/backend/oxa_gdi_driver.h"
#include "render/backend/oxa_text_formatter.h"
#include "render/backend/oxa_type_manager_win32.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& FactoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

OxaWindowDriverFactory& WindowDriverFactory()
{
    // A function-local static is set up once, on first call, from the back end's default factory.
    static OxaWindowDriverFactory factory = OxaBackendFactories().windowDriver;
    return factory;
}

} // namespace

OxaBackend OxaBackendFactories()
{
    // The rendering back end's GDI window driver, its font manager and the
    // text formatter of labels; the image loader is named here when it
    // exists.
    OxaBackend backend;
    backend.windowDriver = [](pgdi::DeviceContext& dc, double factorX, double factorY, int offsetX, int offsetY) {
        auto driver = std::make_unique<OxaGDIWindowDriver>(&dc);
        driver->SetFactors(factorX, factorY);
        driver->SetOffsets(offsetX, offsetY);
        return std::unique_ptr<OxaDriver>(std::move(driver));
    };
    backend.imageSizeLoader = [] { return KvCreateImageSizeLoader(); };
    backend.typeManager = [] { return std::unique_ptr<OxaTypeManager>(std::make_unique<OxaTypeManagerWin32>()); };
    backend.labelFormatter = OxaTextFormatterFactory();
    return backend;
}

void OxaInstallModelFactories(const OxaBackend& backend)
{
    OxaSetLabelFormatterFactory(backend.labelFormatter);
    OxaSetImageSizeLoaderFactory(backend.imageSizeLoader);
}

OxaWindowDriverFactory OxaSetWindowDriverFactory(OxaWindowDriverFactory factory)
{
    std::lock_guard lock(FactoryMutex());
    // std::exchange returns the old factory, so a caller can put it back later.
    return std::exchange(WindowDriverFactory(), std::move(factory));
}

std::unique_ptr<OxaDriver> OxaCreateWindowDriver(
    pgdi::DeviceContext& dc, double factorX, double factorY, int offsetX, int offsetY)
{
    OxaWindowDriverFactory factory;
    {
        std::lock_guard lock(FactoryMutex());
        // Calling a copy outside the lock keeps a concurrent swap from blocking or destroying it
        // mid-call.
        factory = WindowDriverFactory();
    }
    std::unique_ptr<OxaDriver> driver;
    if (factory) {
        driver = factory(dc, factorX, factorY, offsetX, offsetY);
    }
    // A null factory, or a factory that returns null, falls back to the base OxaDriver.
    return driver ? std::move(driver) : std::make_unique<OxaDriver>();
}
