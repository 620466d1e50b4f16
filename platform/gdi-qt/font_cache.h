// Fonts of the Qt back end: fontconfig finds the file for a face, QRawFont
// loads it at the device size. Faces, files and sized fonts are cached for
// the process (GUI thread).
//
// A raw font loaded from a file has no file name inside Qt, so a PDF writer
// or a printer would get its glyphs as outlines. For those devices a sized
// font also offers the same file as Qt's font database knows it: glyph runs
// drawn with it stay text, with the used glyphs embedded as a subset font
// and a map back to the characters (searchable, copyable, small).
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

    std::string file;
    // The same face and size from Qt's font database (which knows the file
    // it came from), checked to be the very same font; else `raw`. Made on
    // first use, on the GUI thread.
    const QRawFont& Embeddable() const;
    mutable QRawFont embeddable;
    mutable bool embeddableMade = false;
};

// The font for a request; an invalid raw font when no file could be loaded.
// Valid until ReleaseFonts.
const SizedFont& FontFor(const FontRequest& request);

// Lets go of every sized font and face the cache holds (Qt's font engines
// with them); later requests load them again. Runs by itself when the
// application object goes; the caches are never destroyed later, on the way
// out of the process, when Qt's font machinery may be gone.
void ReleaseFonts();

} // namespace pgdi
