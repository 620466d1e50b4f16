// Measures and the small geometry kit of the layout model.
//
// An OxaUnit keeps its value in one internal scale (points, 1/72 inch, for
// lengths; degrees for angles) and remembers the unit it was given in, which
// decides only how it is written back.
#pragma once

#include "render/base/oxa_string.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum OxaUnitCode : int32_t {
    kOxaUnitNone = 0,
    kOxaUnitMm = 1,
    kOxaUnitIn = 2,
    kOxaUnitFuX = 3, // a tenth of an inch, across
    kOxaUnitFuY = 4, // a sixth of an inch, down
    kOxaUnitPt = 5,
    kOxaUnitDeg = 6,
    kOxaUnitRad = 7,
};

inline constexpr double kOxaDegreesPerRadian = 57.29577951308232;

struct OxaUnit {
    double value = 0.0;
    int32_t unit = kOxaUnitNone;

    OxaUnit() = default;
    OxaUnit(double v, int32_t u = kOxaUnitNone)
        : value(v)
        , unit(u)
    {
    }

    // Stores a number given in the measure's own unit.
    void SetInUnit(double number);
    // The value in the measure's own unit.
    double GetInUnit() const;
    // The value as drawing code uses it: points for lengths, degrees for
    // angles, radians for a measure given in radians.
    double ToPoints() const;
    // Stores a value given as ToPoints answers it.
    void FromPoints(double points);

    // The number in its own unit with at most four decimals, no suffix.
    std::string ToText() const;
    OxaString ToString() const;
};

struct OxaPoint {
    OxaUnit x;
    OxaUnit y;

    OxaPoint() = default;
    OxaPoint(double px, double py)
        : x(px)
        , y(py)
    {
    }
    OxaPoint(const OxaUnit& px, const OxaUnit& py)
        : x(px)
        , y(py)
    {
    }

    // Rotates `point` about `centre` by `angle` degrees (mathematical
    // orientation in a y-down system: positive turns clockwise on screen).
    // The result has no unit; its values stay in points.
    static OxaPoint Rotate(const OxaPoint& point, const OxaPoint& centre, double angle);
    // x, then y, with OxaCompareDoubles.
    static int Compare(const OxaPoint& a, const OxaPoint& b);
};

struct OxaRect {
    double x0 = 0.0; // left
    double y0 = 0.0; // top
    double x1 = 0.0; // right
    double y1 = 0.0; // bottom

    OxaRect() = default;
    OxaRect(double left, double top, double right, double bottom)
        : x0(left)
        , y0(top)
        , x1(right)
        , y1(bottom)
    {
    }

    double GetWidth() const;
    double GetHeight() const;
    void Offset(double dx, double dy);
    // (x0, y0), (x1, y0), (x1, y1), (x0, y1), rotated about the centre.
    void GetCorners(double angle, const OxaPoint& centre, OxaPoint corners[4]) const;
    // The smallest rectangle that holds the four points.
    void SetFromCorners(const OxaPoint corners[4]);
};

struct OxaRepetition {
    int32_t xCount = 1;
    int32_t yCount = 1;
    OxaUnit xDistance;
    OxaUnit yDistance;
};

void OxaRotatePoints(OxaPoint* points, size_t n, double angle, const OxaPoint& centre);
double OxaDistance(const OxaPoint& a, const OxaPoint& b);

// 0 when equal within 1e-6; otherwise -1 when a is smaller, 1 when larger.
int OxaCompareDoubles(double a, double b);
// 0 when equal within `tolerance`; otherwise -1 when a is LARGER and 1 when
// it is smaller (the opposite sign of OxaCompareDoubles).
int OxaCompareTolerant(double a, double b, double tolerance);

// Fits (w, h) into the box (W, H) keeping the aspect ratio; with only W
// given, derives H. False (box unchanged) when nothing can be computed.
bool OxaFitProportional(double w, double h, double& boxW, double& boxH);
inline bool OxaFitAspect(double w, double h, double& boxW, double& boxH)
{
    return OxaFitProportional(w, h, boxW, boxH);
}

double OxaRadiansToDegrees(double radians);
double OxaPointsToMillimeters(double points);
double OxaMillimetersToPoints(double millimetres);

// The unit named in a text: the first of "mm", "in", "pt", "fu", "deg",
// "rad" found anywhere in it; 0 for none or a null text.
int32_t OxaParseUnitCode(const char* text);
// Appends ",mm", ",in", ",fu", ",pt", ",deg" or ",rad"; nothing for 0.
void OxaAppendUnitSuffix(int32_t unit, std::string& text);

// Writers: values joined by ",", the suffix of the first measure's unit
// after the last value.
OxaString OxaFormatUnit(const OxaUnit& a);
OxaString OxaFormatUnitPair(const OxaUnit& a, const OxaUnit& b);
OxaString OxaFormatUnit3(const OxaUnit& a, const OxaUnit& b, const OxaUnit& c);
OxaString OxaFormatUnit4(const OxaUnit& a, const OxaUnit& b, const OxaUnit& c, const OxaUnit& d);
OxaString OxaFormatRepetition(const OxaRepetition& repetition);

// Readers: the unit code of the whole text goes to every measure before any
// number is read; an empty or null text keeps the previous numbers. In a
// pair, and in the y values (second and fourth) of a group of four, fu
// means the vertical fu.
void OxaParseUnit(const char* text, OxaUnit& a);
void OxaParseUnitPair(const char* text, OxaUnit& a, OxaUnit& b);
void OxaParseUnit3(const char* text, OxaUnit& a, OxaUnit& b, OxaUnit& c);
void OxaParseUnit4(const char* text, OxaUnit& a, OxaUnit& b, OxaUnit& c, OxaUnit& d);
void OxaParseRepetition(const char* text, OxaRepetition& repetition);
