// Lengths of a form page: conversions between page units, device pixels and
// typed lengths with a unit suffix.
//
// Every length of a form is a double in the unit of its page. The page class
// forwards its conversions here with its unit and `dpi`, the horizontal
// resolution of the device (the page asks its form's host for the screen's).
// Only the horizontal resolution is used, also for vertical lengths.
#pragma once

#include <QString>

enum PageUnitCode : int {
    kUnitMillimetre = 0,
    kUnitCentimetre = 1,
    kUnitInch = 2,
    kUnitPoint = 3, // LengthToDevice only
    kUnitOfPage = 4, // ConvertPageUnit's target only: the page's own unit
};

// length × dpi, divided by 25.4 for millimetres, by 2.54 for centimetres;
// unchanged for inches and any other unit.
double PageLengthToPixels(int pageUnit, double length, double dpi);
// PageLengthToPixels × 10 truncated toward zero, then divided by 10 in
// integer arithmetic (truncating again): 2.96 → 2, -2.96 → -2.
int PageLengthToPixelsInt(int pageUnit, double length, double dpi);
double PageLengthFromPixels(int pageUnit, double pixels, double dpi);

// Converts between millimetres, centimetres and inches; `toUnit` 4 is the
// page's unit. A `fromUnit` outside 0 to 2 leaves the value unchanged; any
// other target gives 0.
double ConvertPageUnit(int pageUnit, int fromUnit, double value, int toUnit);

// A length in device units: millimetres and centimetres through HIMETRIC
// (rounded as the device's own conversion rounds, with the vertical
// resolution), points as centimetres, inches × the horizontal resolution
// truncated. Other units give 0.
int LengthToDevice(int unit, double length, int dpiX, int dpiY);

// Reads a length with an optional unit suffix ("mm", "cm", "in", "inch", "\"",
// "pt"; any case, blanks allowed) and a fraction "a/b", converts it to the
// page unit, stores it in `value` and rewrites `text` as "12.70 mm". False
// when the suffix is missing or unknown (the number is then taken as page
// units). For a page unit other than 0 to 2 nothing changes and the result
// is true.
bool ParsePageLength(int pageUnit, QString& text, double& value, bool makePositive);
