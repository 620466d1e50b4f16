// Colour texts of form descriptions: CSS colour names, "#rrggbb" and
// "rgb(r,g,b)". Results are COLORREF values: red in the low byte, blue in the
// third.
#pragma once

#include <QString>

#include "platform/gdi/types.h"

// The one colour word of the system, 0x00BBGGRR.
using COLORREF = pgdi::COLORREF;

// "transparent" in the colour-name table; not an RGB value.
inline constexpr COLORREF kColourTransparent = 0xFF000000u;
// What the colour-name table answers for a name it does not know.
inline constexpr COLORREF kColourUnknown = 0xFF000001u;

inline constexpr COLORREF MakeColorRef(int red, int green, int blue)
{
    return pgdi::RGB(red, green, blue);
}

// The colour of a CSS colour name ("transparent" and the 140 HTML colour
// names, in lower case), compared exactly: "Red" is not a name of the table
// (ParseColorValue lowers the text first). kColourUnknown for any other
// text.
COLORREF LookupColour(const QString& name);

// "rgb(...)" anywhere in the text (without case) → ParseRgbColor; else a "#"
// → ParseHexColor; else the colour-name table.
COLORREF ParseColorValue(const QString& text);

// "rgb(r,g,b)": each component read like the C runtime's atoi (leading blanks,
// a sign, digits) and taken modulo 256; a missing component reads as 0.
COLORREF ParseRgbColor(const QString& text);

// "#rrggbb": 0 for texts shorter than 7 characters; characters after the
// sixth digit are ignored; hex digits are read up to the first other one.
COLORREF ParseHexColor(const QString& text);
