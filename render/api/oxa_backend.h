// What the exports take from the rendering back end: the window driver
// through which OXA_Draw and OXA_Print draw a document into a device
// context, the font manager that the application object shares, and what
// the element model asks of the parts above it: the text formatter of
// labels and the image loader that sizes images.
//
// The back end's factories are handed over when the library loads
// (OxaBackendFactories names them; OxaInstallModelFactories hands the
// model's two to the element model). Without a window-driver factory a
// document is walked with a driver that draws nothing; without a font
// manager factory no font manager can be had; without the model's
// factories labels are not laid out and images have no natural size.
// Tests install their own.
#pragma once

#include "render/base/oxa_application.h"
#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/elements/oxa_driver.h"

#include <functional>
#include <memory>

namespace pgdi {
class DeviceContext;
}

// A driver drawing into the device context with the given device pixels per
// point across and down, its output moved by the device offsets (x, y).
using OxaWindowDriverFactory = std::function<std::unique_ptr<OxaDriver>(
    pgdi::DeviceContext& dc, double factorX, double factorY, int offsetX, int offsetY)>;

struct OxaBackend {
    OxaWindowDriverFactory windowDriver;
    OxaTypeManagerFactory typeManager;
    OxaLabelFormatterFactory labelFormatter;
    OxaImageSizeLoaderFactory imageSizeLoader;
};

// The back end's own factories, as the library loads with them.
OxaBackend OxaBackendFactories();
// Hands the text formatter and image loader factories of the back end to
// the element model.
void OxaInstallModelFactories(const OxaBackend& backend);

// Replaces the window-driver factory (null: the driver that draws
// nothing); answers the one before.
OxaWindowDriverFactory OxaSetWindowDriverFactory(OxaWindowDriverFactory factory);
// A window driver from the installed factory, or one that draws nothing.
std::unique_ptr<OxaDriver> OxaCreateWindowDriver(
    pgdi::DeviceContext& dc, double factorX, double factorY, int offsetX, int offsetY);
