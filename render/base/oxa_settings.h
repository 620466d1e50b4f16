// Process-wide switches of the rendering library that its base services
// read: the fixed-output mode (no time stamps in logs or documents, for
// reproducible output) and the application's temporary folder. The
// application object sets them; everything else only reads them.
#pragma once

#include "render/base/oxa_string.h"

void OxaSetFixedOutput(bool fixed);
bool OxaIsFixedOutput();

void OxaSetTempFolder(const OxaWString& folder);
OxaWString OxaGetTempFolder();
