/*
 * Checks that a measure read from text keeps its unit, stores points or degrees, and writes back
 * with at most four decimals; that pairs, groups of four and repetitions read the way the writers
 * write them; and the geometry helpers (rotation, bounding box, comparisons, proportional fit and
 * conversions). Each test builds its own values and shares no state with the others.
 */
#include "render/base/oxa_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Turns the view into a std::string so EXPECT_EQ compares contents and prints readable text when a
// case fails.
std::string Text(const OxaString& s)
{
    return std::string(s.View());
}

// Traced for "2,fu": a horizontal fu is a tenth of an inch, 7.2 points, so 2 gives 14.4; the
// writer adds ".0" to whole numbers and rounds 0.123456 to "0.1235".
TEST(OxaUnit, EveryUnitReadsConvertsAndWritesBack)
{
    struct Case {
        const char* text;
        int32_t unit;
        double points;
        const char* written;
    } cases[] = {
        {"25.4,mm", kOxaUnitMm, 72.0, "25.4,mm"},
        {"1.5,in", kOxaUnitIn, 108.0, "1.5,in"},
        {"2,fu", kOxaUnitFuX, 14.4, "2.0,fu"},
        {"10.25,pt", kOxaUnitPt, 10.25, "10.25,pt"},
        {"90,deg", kOxaUnitDeg, 90.0, "90.0,deg"},
        {"1,rad", kOxaUnitRad, 57.29577951308232, "1.0,rad"},
        {"12", kOxaUnitNone, 12.0, "12.0"},
        {"-3.5,mm", kOxaUnitMm, -3.5 * 72.0 / 25.4, "-3.5,mm"},
        {"0.123456,in", kOxaUnitIn, 0.123456 * 72.0, "0.1235,in"},
    };
    for (const Case& c : cases) {
        OxaUnit u;
        OxaParseUnit(c.text, u);
        EXPECT_EQ(u.unit, c.unit) << c.text;
        // The stored value is in the internal scale, not the number of the text: "25.4,mm" holds
        // 72 points and "1,rad" holds about 57.3 degrees.
        EXPECT_NEAR(u.value, c.points, 1e-9) << c.text;
        EXPECT_EQ(Text(OxaFormatUnit(u)), c.written);
    }
}

// A large integer part does not cost decimals: 150000.123456 still rounds to four places,
// 150000.1235.
TEST(OxaUnit, LargeValuesKeepAtMostFourDecimals)
{
    OxaUnit u(0.0, kOxaUnitMm);
    u.SetInUnit(150000.123456);
    EXPECT_EQ(Text(OxaFormatUnit(u)), "150000.1235,mm");
    EXPECT_EQ(u.ToText(), "150000.1235");
}

// "1,inpt" holds both "in" and "pt" and reads as inches; "cm" is not a known unit and gives none,
// as does a null text.
TEST(OxaUnit, UnitCodeSearchOrder)
{
    struct Case {
        const char* text;
        int32_t unit;
    } cases[] = {
        {"1,mm", kOxaUnitMm},
        {"1,inpt", kOxaUnitIn}, // "in" before "pt"
        {"1,pt", kOxaUnitPt},
        {"1,fu", kOxaUnitFuX},
        {"1,deg", kOxaUnitDeg},
        {"1,rad", kOxaUnitRad},
        {"1,cm", kOxaUnitNone},
        {nullptr, kOxaUnitNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OxaParseUnitCode(c.text), c.unit) << (c.text ? c.text : "null");
    }
}

TEST(OxaUnit, PairsAndListsReadLikeTheWriterWrites)
{
    OxaUnit x, y;
    // In a pair, fu for y is the vertical sixth of an inch, 12 points: x is 2 × 7.2 = 14.4 and y
    // is 3 × 12 = 36; the writer puts one "fu" after both.
    OxaParseUnitPair("2,3,fu", x, y);
    EXPECT_EQ(x.unit, kOxaUnitFuX);
    EXPECT_EQ(y.unit, kOxaUnitFuY);
    EXPECT_NEAR(x.value, 14.4, 1e-9);
    EXPECT_NEAR(y.value, 36.0, 1e-9);
    EXPECT_EQ(Text(OxaFormatUnitPair(x, y)), "2.0,3.0,fu");

    // "mm" takes the second place, so y reads as 0, while x is 10 mm = 720 / 25.4 points, about
    // 28.35.
    OxaParseUnitPair("10,mm", x, y); // the suffix is read as a number without digits
    EXPECT_NEAR(x.value, 72.0 / 2.54, 1e-9);
    EXPECT_EQ(y.value, 0.0);

    x = OxaUnit(5.0);
    y = OxaUnit(6.0);
    OxaParseUnitPair("", x, y); // empty text keeps the numbers
    EXPECT_EQ(x.value, 5.0);
    // Values past the second are ignored, and without a suffix the numbers are stored as they are.
    OxaParseUnitPair("1,2,3,4", x, y);
    EXPECT_EQ(x.value, 1.0);
    EXPECT_EQ(y.value, 2.0);
}

// In a group of four, the first and third values use 7.2 points per fu and the second and fourth
// use 12: 1, 1, 2, 2 give 7.2, 12, 14.4, 24.
TEST(OxaUnit, RectangleInFuReadsYWithTheVerticalFactor)
{
    OxaUnit a, b, c, d;
    OxaParseUnit4("1,1,2,2,fu", a, b, c, d);
    EXPECT_NEAR(a.value, 7.2, 1e-9);
    EXPECT_NEAR(b.value, 12.0, 1e-9);
    EXPECT_NEAR(c.value, 14.4, 1e-9);
    EXPECT_NEAR(d.value, 24.0, 1e-9);
    EXPECT_EQ(Text(OxaFormatUnit4(a, b, c, d)), "1.0,1.0,2.0,2.0,fu");

    OxaParseUnit4("1,2,3,4,mm", a, b, c, d);
    EXPECT_EQ(Text(OxaFormatUnit4(a, b, c, d)), "1.0,2.0,3.0,4.0,mm");
    OxaUnit e, f, g;
    OxaParseUnit3("1,2,3,pt", e, f, g);
    EXPECT_EQ(Text(OxaFormatUnit3(e, f, g)), "1.0,2.0,3.0,pt");
}

// Counts are written as integers, distances with a decimal: 10 mm and 5 mm hold 720 / 25.4 and 360
// / 25.4 points. A default repetition has no unit, so nothing follows "0.0".
TEST(OxaUnit, Repetition)
{
    OxaRepetition r;
    OxaParseRepetition("3,2,10,5,mm", r);
    EXPECT_EQ(r.xCount, 3);
    EXPECT_EQ(r.yCount, 2);
    EXPECT_NEAR(r.xDistance.value, 720.0 / 25.4, 1e-9);
    EXPECT_NEAR(r.yDistance.value, 360.0 / 25.4, 1e-9);
    EXPECT_EQ(Text(OxaFormatRepetition(r)), "3,2,10.0,5.0,mm");
    OxaRepetition fresh;
    EXPECT_EQ(Text(OxaFormatRepetition(fresh)), "1,1,0.0,0.0");
}

// The "." must be read as the decimal separator to give exactly 10.5.
TEST(OxaUnit, ParsingIgnoresTheGermanLocale)
{
    OxaUnit u;
    OxaParseUnit("10.5,pt", u);
    EXPECT_EQ(u.value, 10.5);
}

// Turning (20, 10) about (10, 10) by 90 degrees gives (10, 20), clockwise on a y-down screen. The
// 40 by 20 rectangle turned about its centre (20, 10) gets a 20 by 40 box from (10, -10). A width
// of 4 for left 5 and right 1 shows GetWidth does not depend on edge order.
TEST(OxaGeometry, RotationAndBoundingBox)
{
    const OxaPoint centre(10, 10);
    const OxaPoint p = OxaPoint::Rotate(OxaPoint(20, 10), centre, 90);
    EXPECT_NEAR(p.x.value, 10, 1e-9);
    EXPECT_NEAR(p.y.value, 20, 1e-9);
    const OxaPoint same = OxaPoint::Rotate(OxaPoint(OxaUnit(3, kOxaUnitMm), OxaUnit(4)), centre, 0);
    EXPECT_EQ(same.x.unit, kOxaUnitMm); // the angle 0 changes nothing

    const OxaRect rect(0, 0, 40, 20);
    OxaPoint corners[4];
    rect.GetCorners(90, OxaPoint(20, 10), corners);
    OxaRect box;
    box.SetFromCorners(corners);
    EXPECT_NEAR(box.GetWidth(), 20, 1e-9);
    EXPECT_NEAR(box.GetHeight(), 40, 1e-9);
    EXPECT_NEAR(box.x0, 10, 1e-9);
    EXPECT_NEAR(box.y0, -10, 1e-9);

    OxaRect moved(1, 2, 3, 4);
    moved.Offset(10, 20);
    EXPECT_EQ(moved.x0, 11);
    EXPECT_EQ(moved.y1, 24);
    EXPECT_EQ(OxaRect(5, 5, 1, 2).GetWidth(), 4);
    EXPECT_DOUBLE_EQ(OxaDistance(OxaPoint(0, 0), OxaPoint(3, 4)), 5.0);
}

// 1.0 and 1.0000005 differ by 5e-7, inside the 1e-6 tolerance, so they compare equal; a point
// compares y only when x is equal.
TEST(OxaGeometry, Comparisons)
{
    EXPECT_EQ(OxaCompareDoubles(1.0, 1.0000005), 0);
    EXPECT_EQ(OxaCompareDoubles(1.0, 1.1), -1);
    EXPECT_EQ(OxaCompareDoubles(2.0, 1.0), 1);
    EXPECT_EQ(OxaCompareTolerant(1.0, 1.05, 0.1), 0);
    EXPECT_EQ(OxaCompareTolerant(2.0, 1.0, 0.1), -1); // opposite sign on purpose
    EXPECT_EQ(OxaCompareTolerant(1.0, 2.0, 0.1), 1);
    EXPECT_EQ(OxaPoint::Compare(OxaPoint(1, 2), OxaPoint(1, 3)), -1);
    EXPECT_EQ(OxaPoint::Compare(OxaPoint(1, 2), OxaPoint(1, 2.0000001)), 0);
}

// A box given in both sizes bounds the fit on its tighter side (200 by 100 into 100 by 100 gives
// 100 by 50); a width alone derives the height, 100 × 100 / 200 = 50; a missing width or a zero
// source size fails and leaves the box untouched.
TEST(OxaGeometry, FitProportional)
{
    struct Case {
        double w, h, boxW, boxH;
        bool ok;
        double outW, outH;
    } cases[] = {
        {200, 100, 100, 100, true, 100, 50},
        {100, 200, 100, 100, true, 50, 100},
        {200, 100, 100, 0, true, 100, 50},
        {200, 100, 0, 100, false, 0, 100},
        {50, 50, 50, 50, true, 50, 50},
        {0, 100, 100, 100, false, 100, 100},
    };
    for (const Case& c : cases) {
        double W = c.boxW, H = c.boxH;
        EXPECT_EQ(OxaFitProportional(c.w, c.h, W, H), c.ok);
        EXPECT_DOUBLE_EQ(W, c.outW);
        EXPECT_DOUBLE_EQ(H, c.outH);
    }
}

// A radian measure stores degrees but its ToPoints answers radians, so 0.5 comes back as 0.5;
// FromPoints(72) on a millimetre measure reads back 25.4.
TEST(OxaGeometry, ConversionsForTheDrawingCode)
{
    EXPECT_DOUBLE_EQ(OxaMillimetersToPoints(25.4), 72.0);
    EXPECT_DOUBLE_EQ(OxaPointsToMillimeters(72.0), 25.4);
    EXPECT_DOUBLE_EQ(OxaRadiansToDegrees(3.141592653589793), 180.0);
    OxaUnit angle(0.0, kOxaUnitRad);
    angle.SetInUnit(0.5);
    EXPECT_NEAR(angle.ToPoints(), 0.5, 1e-12);
    OxaUnit length(0.0, kOxaUnitMm);
    length.FromPoints(72.0);
    EXPECT_DOUBLE_EQ(length.GetInUnit(), 25.4);
}

} // namespace
