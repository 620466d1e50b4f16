// Paths of the rendering library. Paths are wide text in the shape the
// layout documents use: backslash and slash both separate folders, and a
// leading drive letter with a colon is recognised.
#pragma once

#include "base/oxa_string.h"

#include <string>

// Backslash or slash.
bool OxaIsPathSeparator(char16_t c);
// The path as the file system takes it: UTF-8, every backslash a slash.
std::string OxaToNativePath(const OxaWString& path);
