// The raster library's image formats as the layout document's raster
// import sees them: detection by the first bytes and the frames of an image
// with their sizes and resolutions. The library installs them when it loads.
#pragma once

#include "render/document/elements/oxa_raster_import.h"

// The formats of the raster library (BMP, PNG, JPEG, TIFF, GIF, PCX, DCX).
OxaRasterFormats& OxaImageFormats();
