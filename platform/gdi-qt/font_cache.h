// Fonts of the Qt back end: fontconfig finds the file for a face, QRawFont
// loads it at the device size. Faces, files and sized fonts are cached for
// the process (GUI thread).
#pragma once

#include "platform/gdi/device_context.h"

#include <QRawFont>

#include <string>
#include <unordered_map>

namespace pgdi {

struct SizedFont {
    QRawFont raw;
    double em = 0; // pixel size the font was loaded at
    double stretch = 1.0; // horizontal scale for a requested width
    FontMetricsD metrics; // in device pixels, read once
    // Glyph and advance (stretched) of each character met so far.
    struct Glyph {
        quint32 index;
        double advance;
    };
    mutable std::unordered_map<char32_t, Glyph> glyphs;
    const Glyph& GlyphOf(char32_t c) const;
};

// The font for a request; an invalid raw font when no file could be loaded.
const SizedFont& FontFor(const FontRequest& request);

} // namespace pgdi
