// The device context's shared helpers: rounding and clamping to device
// coordinates, transforms, and the number text of traces. Used by the
// device context's own source files only.
#pragma once

#include "platform/gdi/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pgdi::dc_detail {

inline constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a quarter ellipse made of one cubic curve.
inline constexpr double kArc = 0.5522847498307936;

// Device coordinates stay within this range, so that absurd coordinates from
// a document never overflow an int.
inline constexpr double kMaxDevice = 1 << 28;

// The direction of an escapement in radians, (cos, sin): upright text, nearly
// every run, without the library calls (their answers at zero are exact).
inline PointD Direction(double angle)
{
    if (angle == 0.0) {
        return {1.0, angle};
    }
    return {std::cos(angle), std::sin(angle)};
}

// atan2(y, x), without the library call along the positive x axis.
inline double AngleOf(double y, double x)
{
    if (y == 0.0 && x > 0.0) {
        return y;
    }
    return std::atan2(y, x);
}

inline double Round(double v)
{
    if (!(v == v)) {
        return 0.0; // not a number
    }
    return std::clamp(std::floor(v + 0.5), -kMaxDevice, kMaxDevice);
}
inline int RoundInt(double v)
{
    return static_cast<int>(Round(v));
}

inline PointD Map(const XFORM& m, double x, double y)
{
    return {x * m.eM11 + y * m.eM21 + m.eDx, x * m.eM12 + y * m.eM22 + m.eDy};
}

inline PointD MapVector(const XFORM& m, double x, double y)
{
    return {x * m.eM11 + y * m.eM21, x * m.eM12 + y * m.eM22};
}

inline double Length(PointD v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

inline std::string Num(double v)
{
    // Coordinates in traces: whole numbers without a fraction, others with
    // two decimals; written without the C locale.
    const double r = std::round(v * 100.0) / 100.0;
    const long long whole = static_cast<long long>(std::llround(r * 100.0));
    std::string s = std::to_string(whole / 100);
    const long long frac = std::llabs(whole % 100);
    if (whole < 0 && whole / 100 == 0) {
        s = "-0";
    }
    if (frac != 0) {
        s += '.';
        s += static_cast<char>('0' + frac / 10);
        if (frac % 10) {
            s += static_cast<char>('0' + frac % 10);
        }
    }
    return s;
}

inline std::string Points(const std::vector<PointD>& pts)
{
    std::string s;
    for (size_t i = 0; i < pts.size(); ++i) {
        if (i) {
            s += ' ';
        }
        s += Num(pts[i].x) + "," + Num(pts[i].y);
    }
    return s;
}

inline const char* HatchName(int h)
{
    static const char* const names[] = {"horizontal", "vertical", "fdiagonal", "bdiagonal", "cross", "diagcross"};
    return h >= 0 && h < 6 ? names[h] : "unknown";
}

} // namespace pgdi::dc_detail
