/*
 * Converts measures between a written unit and the stored value, formats them as comma-separated
 * text with a unit suffix, parses that text back, and offers point geometry and tolerant
 * comparisons. An OxaUnit keeps a value and a unit code; SetInUnit and GetInUnit scale by Factor,
 * which is why every parse function sets the unit codes before it reads numbers. Formatting writes
 * the numbers through MeasureText and appends one suffix taken from the first measure, and parsing
 * finds that suffix anywhere in the text through OxaParseUnitCode. The fu unit has two factors, so
 * the vertical values of pairs, quadruples and repetitions get kOxaUnitFuY.
 */
#include "render/base/oxa_unit.h"

#include "platform/text/number.h"
#include "render/base/oxa_number.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// The multiplier from a number in the unit to the stored value: 10 mm gives 10 * 72 / 25.4, about
// 28.35; fu has 7.2 across and 12 down; pt, deg and every unlisted code give 1.
double Factor(int32_t unit)
{
    switch (unit) {
    case kOxaUnitMm:
        return 72.0 / 25.4;
    case kOxaUnitIn:
        return 72.0;
    case kOxaUnitFuX:
        return 72.0 / 10.0;
    case kOxaUnitFuY:
        return 72.0 / 6.0;
    case kOxaUnitRad:
        return kOxaDegreesPerRadian;
    default:
        return 1.0;
    }
}

// The number text of one measure: four decimals, or "%.15g" of the value
// rounded to four decimals above 100000.
std::string MeasureText(double number)
{
    return OxaFormatNumber(number, 4);
}

// Needs at least one value, because the suffix comes from the first measure's unit and every
// number is written under that one suffix. Two mm measures give both numbers, a comma between
// them, then ",mm".
OxaString Join(std::initializer_list<const OxaUnit*> values)
{
    std::string text;
    for (const OxaUnit* v : values) {
        if (!text.empty()) {
            text += ',';
        }
        text += v->ToText();
    }
    OxaAppendUnitSuffix((*values.begin())->unit, text);
    return OxaString(std::string_view(text));
}

// Reads up to n numbers separated by one character each into the measures.
void ParseMeasures(const char* text, OxaUnit* const* measures, size_t n)
{
    // For "10,20,mm" with n 2, Atof reads 10 and the comma is skipped, then 20 and the next comma,
    // so the unit letters are never read as numbers. When the text ends right after a number the
    // loop returns, leaving later measures unchanged.
    std::string_view rest(text);
    for (size_t i = 0; i < n; ++i) {
        size_t consumed = 0;
        const double number = ptext::Atof(rest, &consumed);
        // SetInUnit scales by the unit already stored, so the caller must set unit first.
        measures[i]->SetInUnit(number);
        rest.remove_prefix(consumed);
        if (rest.empty()) {
            return;
        }
        rest.remove_prefix(1);
    }
}

} // namespace

void OxaUnit::SetInUnit(double number)
{
    value = number * Factor(unit);
}

double OxaUnit::GetInUnit() const
{
    return value / Factor(unit);
}

double OxaUnit::ToPoints() const
{
    // For rad the value is divided back by kOxaDegreesPerRadian; every other unit returns the
    // value as stored.
    return unit == kOxaUnitRad ? value / kOxaDegreesPerRadian : value;
}

void OxaUnit::FromPoints(double points)
{
    value = unit == kOxaUnitRad ? points * kOxaDegreesPerRadian : points;
}

std::string OxaUnit::ToText() const
{
    return MeasureText(GetInUnit());
}

OxaString OxaUnit::ToString() const
{
    return OxaString(std::string_view(ToText()));
}

OxaPoint OxaPoint::Rotate(const OxaPoint& point, const OxaPoint& centre, double angle)
{
    // A zero angle returns the point untouched, without cos and sin rounding.
    if (angle == 0.0) {
        return point;
    }
    // The angle is in degrees: (1, 0) rotated about the origin by 90 gives about (0, 1).
    const double r = angle / kOxaDegreesPerRadian;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double dx = point.x.value - centre.x.value;
    const double dy = point.y.value - centre.y.value;
    return OxaPoint(centre.x.value + c * dx - s * dy, centre.y.value + s * dx + c * dy);
}

int OxaPoint::Compare(const OxaPoint& a, const OxaPoint& b)
{
    const int cx = OxaCompareDoubles(a.x.value, b.x.value);
    // Orders by x, then by y, each with the 1e-6 tolerance of OxaCompareDoubles.
    return cx != 0 ? cx : OxaCompareDoubles(a.y.value, b.y.value);
}

double OxaRect::GetWidth() const
{
    // fabs lets x1 lie below x0.
    return std::fabs(x1 - x0);
}

double OxaRect::GetHeight() const
{
    return std::fabs(y1 - y0);
}

void OxaRect::Offset(double dx, double dy)
{
    x0 += dx;
    x1 += dx;
    y0 += dy;
    y1 += dy;
}

void OxaRect::GetCorners(double angle, const OxaPoint& centre, OxaPoint corners[4]) const
{
    corners[0] = OxaPoint(x0, y0);
    corners[1] = OxaPoint(x1, y0);
    corners[2] = OxaPoint(x1, y1);
    corners[3] = OxaPoint(x0, y1);
    // The corners are listed in order round the rectangle, so SetFromCorners can rebuild the
    // bounding box of the rotated shape.
    OxaRotatePoints(corners, 4, angle, centre);
}

void OxaRect::SetFromCorners(const OxaPoint corners[4])
{
    // Starting from the first corner means min and max need no sentinel values; the result is the
    // axis-aligned bounding box with x0 <= x1 and y0 <= y1.
    x0 = x1 = corners[0].x.value;
    y0 = y1 = corners[0].y.value;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, corners[i].x.value);
        x1 = std::max(x1, corners[i].x.value);
        y0 = std::min(y0, corners[i].y.value);
        y1 = std::max(y1, corners[i].y.value);
    }
}

void OxaRotatePoints(OxaPoint* points, size_t n, double angle, const OxaPoint& centre)
{
    // A null array or a zero angle leaves the points unchanged.
    if (!points || angle == 0.0) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        points[i] = OxaPoint::Rotate(points[i], centre, angle);
    }
}

double OxaDistance(const OxaPoint& a, const OxaPoint& b)
{
    const double dx = a.x.value - b.x.value;
    const double dy = a.y.value - b.y.value;
    return std::sqrt(dx * dx + dy * dy);
}

int OxaCompareDoubles(double a, double b)
{
    // The a == b test also covers equal infinities, whose difference would be NaN and fail the
    // tolerance test.
    if (a == b || std::fabs(a - b) <= 1e-6) {
        return 0;
    }
    return a < b ? -1 : 1;
}

int OxaCompareTolerant(double a, double b, double tolerance)
{
    if (a == b || std::fabs(a - b) <= tolerance) {
        return 0;
    }
    // Outside the tolerance the result is -1 when a is the greater value and 1 when b is.
    return a > b ? -1 : 1;
}

bool OxaFitProportional(double w, double h, double& boxW, double& boxH)
{
    // With both box sides set, a 200 by 100 image in a 100 by 100 box has box ratio 1 below 2, so
    // the width stays 100 and the height becomes 50; a 100 by 200 image takes the else branch and
    // gets 50 by 100. An exact match returns true at once, and a zero w or h returns false without
    // touching the box.
    if (boxW != 0.0 && boxH != 0.0) {
        if (boxW == w && boxH == h) {
            return true;
        }
        if (w != 0.0 && h != 0.0) {
            double rw = 0.0;
            double rh = 0.0;
            if (boxW / boxH < w / h) {
                rw = boxW;
                rh = w == boxW ? h : boxW / (w / h);
            } else {
                rh = boxH;
                rw = h == boxH ? w : boxH * w / h;
            }
            if (rw != 0.0 && rh != 0.0) {
                boxW = rw;
                boxH = rh;
                return true;
            }
        }
        return false;
    }
    // With only a width, the height follows the aspect ratio: 200 by 100 with boxW 50 gives boxH
    // 25. Every other case returns false and leaves the box.
    if (boxW > 0.0 && boxH == 0.0 && w != 0.0 && h != 0.0) {
        boxH = h * boxW / w;
        return true;
    }
    return false;
}

double OxaRadiansToDegrees(double radians)
{
    return radians * 180.0 / 3.141592653589793;
}

double OxaPointsToMillimeters(double points)
{
    return points * 25.4 / 72.0;
}

double OxaMillimetersToPoints(double millimetres)
{
    return millimetres * 72.0 / 25.4;
}

int32_t OxaParseUnitCode(const char* text)
{
    if (!text) {
        return kOxaUnitNone;
    }
    // The first table entry found anywhere in the text wins, by table order rather than position,
    // so "1,2,mm" gives mm; fu maps to kOxaUnitFuX and callers switch vertical values to
    // kOxaUnitFuY.
    static const struct {
        const char* letters;
        int32_t code;
    } kSearches[] = {{"mm", kOxaUnitMm}, {"in", kOxaUnitIn}, {"pt", kOxaUnitPt}, {"fu", kOxaUnitFuX},
        {"deg", kOxaUnitDeg}, {"rad", kOxaUnitRad}};
    for (const auto& search : kSearches) {
        if (std::strstr(text, search.letters)) {
            return search.code;
        }
    }
    return kOxaUnitNone;
}

void OxaAppendUnitSuffix(int32_t unit, std::string& text)
{
    // FuX and FuY share the ",fu" suffix; codes not listed add nothing.
    switch (unit) {
    case kOxaUnitMm:
        text += ",mm";
        break;
    case kOxaUnitIn:
        text += ",in";
        break;
    case kOxaUnitFuX:
    case kOxaUnitFuY:
        text += ",fu";
        break;
    case kOxaUnitPt:
        text += ",pt";
        break;
    case kOxaUnitDeg:
        text += ",deg";
        break;
    case kOxaUnitRad:
        text += ",rad";
        break;
    default:
        break;
    }
}

OxaString OxaFormatUnit(const OxaUnit& a)
{
    return Join({&a});
}

OxaString OxaFormatUnitPair(const OxaUnit& a, const OxaUnit& b)
{
    return Join({&a, &b});
}

OxaString OxaFormatUnit3(const OxaUnit& a, const OxaUnit& b, const OxaUnit& c)
{
    return Join({&a, &b, &c});
}

OxaString OxaFormatUnit4(const OxaUnit& a, const OxaUnit& b, const OxaUnit& c, const OxaUnit& d)
{
    return Join({&a, &b, &c, &d});
}

OxaString OxaFormatRepetition(const OxaRepetition& r)
{
    // The counts are integers and the distances are written in their unit, followed by one suffix
    // from xDistance that OxaParseRepetition reads back.
    std::string text = ptext::FormatInt(r.xCount) + "," + ptext::FormatInt(r.yCount) + "," + r.xDistance.ToText() + ","
        + r.yDistance.ToText();
    OxaAppendUnitSuffix(r.xDistance.unit, text);
    return OxaString(std::string_view(text));
}

void OxaParseUnit(const char* text, OxaUnit& a)
{
    // The unit is set even for null or empty text, which then leaves the value unchanged.
    a.unit = OxaParseUnitCode(text);
    if (!text || !*text) {
        return;
    }
    OxaUnit* measures[] = {&a};
    ParseMeasures(text, measures, 1);
}

void OxaParseUnitPair(const char* text, OxaUnit& a, OxaUnit& b)
{
    a.unit = b.unit = OxaParseUnitCode(text);
    // The second value of an fu pair is vertical and uses the factor 12.
    if (a.unit == kOxaUnitFuX) {
        b.unit = kOxaUnitFuY;
    }
    if (!text || !*text) {
        return;
    }
    OxaUnit* measures[] = {&a, &b};
    ParseMeasures(text, measures, 2);
}

void OxaParseUnit3(const char* text, OxaUnit& a, OxaUnit& b, OxaUnit& c)
{
    a.unit = b.unit = c.unit = OxaParseUnitCode(text);
    if (!text || !*text) {
        return;
    }
    OxaUnit* measures[] = {&a, &b, &c};
    ParseMeasures(text, measures, 3);
}

void OxaParseUnit4(const char* text, OxaUnit& a, OxaUnit& b, OxaUnit& c, OxaUnit& d)
{
    a.unit = b.unit = c.unit = d.unit = OxaParseUnitCode(text);
    if (a.unit == kOxaUnitFuX) {
        // The second and fourth values are vertical: y and height, or y0 and y1.
        b.unit = d.unit = kOxaUnitFuY;
    }
    if (!text || !*text) {
        return;
    }
    OxaUnit* measures[] = {&a, &b, &c, &d};
    ParseMeasures(text, measures, 4);
}

void OxaParseRepetition(const char* text, OxaRepetition& r)
{
    r.xDistance.unit = r.yDistance.unit = OxaParseUnitCode(text);
    if (r.xDistance.unit == kOxaUnitFuX) {
        r.yDistance.unit = kOxaUnitFuY;
    }
    if (!text || !*text) {
        return;
    }
    // The two counts are read with Strtol in base 10, each followed by one separator; text ending
    // after a count leaves the distances unchanged.
    std::string_view rest(text);
    int32_t* counts[] = {&r.xCount, &r.yCount};
    for (int32_t* count : counts) {
        size_t consumed = 0;
        *count = ptext::Strtol(rest, 10, &consumed);
        rest.remove_prefix(consumed);
        if (rest.empty()) {
            return;
        }
        rest.remove_prefix(1);
    }
    // The rest is copied into a std::string because ParseMeasures takes a terminated C string.
    const std::string tail(rest);
    OxaUnit* measures[] = {&r.xDistance, &r.yDistance};
    ParseMeasures(tail.c_str(), measures, 2);
}
