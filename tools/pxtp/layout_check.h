// Checks a package's layout member the way the program will show it: loaded
// from memory through the rendering library's exports.
#pragma once

#include "filler/document/package_reader.h"

#include <QByteArray>

// "crc; layout document, N pages" when the library loads the bytes as a
// layout document; else why not.
PackageMemberCheck CheckLayoutThroughRenderer(const QByteArray& bytes);
