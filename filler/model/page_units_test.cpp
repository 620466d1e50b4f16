/*
 * Checks the page length conversions against worked values. These cover pixel round trips in each
 * unit, truncation to whole pixels, the unit factor table with its out-of-range cases, HIMETRIC
 * device lengths, and the parsing and rewriting of typed lengths. One test builds a form around a
 * fake host with a set resolution. It shows that a page takes its screen resolution from that
 * host. Most tests loop over a table of cases and stream the unit codes or text into each failure
 * message.
 */
#include "filler/model/model_test_support.h"
#include "filler/model/page_units.h"

#include "filler/model/form.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"

#include <gtest/gtest.h>

namespace {

TEST(PageUnits, PixelsInEveryUnit)
{
    struct Case {
        int unit;
        double length;
        double dpi;
        double pixels;
    };
    // Each row gives one length and the pixels it must map to. For example, 10 mm at 300 dpi is
    // 3000 / 25.4 ≈ 118.1.
    const Case cases[] = {
        {kUnitMillimetre, 25.4, 96, 96.0},
        {kUnitCentimetre, 2.54, 96, 96.0},
        {kUnitInch, 1.5, 96, 144.0},
        {kUnitPoint, 2.0, 96, 192.0}, // any other unit is taken as inches
        {kUnitMillimetre, 10.0, 300, 10.0 * 300 / 25.4},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PageLengthToPixels(c.unit, c.length, c.dpi), c.pixels) << c.unit;
        // The reverse conversion must give back the length within 1e-12, so each row also checks
        // PageLengthFromPixels.
        EXPECT_NEAR(PageLengthFromPixels(c.unit, c.pixels, c.dpi), c.length, 1e-12) << c.unit;
    }
    EXPECT_DOUBLE_EQ(PageLengthFromPixels(kUnitInch, 48, 96), 0.5);
}

// A page converts at the screen resolution of its form's host unless a
// device's resolution is given.
TEST(PageUnits, ScreenResolutionComesFromTheFormsHost)
{
    CFakeModelHost host;
    // At 120 dpi an inch page maps 2 inches to 240 pixels and 60 pixels back to half an inch.
    host.m_dpi = 120;
    CForm form(&host);
    CPage page;
    page.SetForm(&form);
    page.SetUnit(kUnitInch);
    EXPECT_DOUBLE_EQ(page.ToPixels(2.0), 240.0);
    EXPECT_DOUBLE_EQ(page.FromPixels(60.0), 0.5);
    EXPECT_EQ(page.ToPixelsInt(1.0), 120);
    // An explicit resolution takes over from the host's: 2 inches at 300 dpi is 600.
    EXPECT_DOUBLE_EQ(page.ToPixels(2.0, 300), 600.0);
    EXPECT_EQ(LengthToDevice(kUnitInch, 1.0, 120, 120), 120);

    CPage alone; // no form: the quiet host's 96 dpi
    alone.SetUnit(kUnitInch);
    EXPECT_DOUBLE_EQ(alone.ToPixels(1.0), 96.0);
}

TEST(PageUnits, ToPixelsIntTruncatesTowardZero)
{
    // 2.96 and -2.96 pixels at 96 dpi on an inch page.
    EXPECT_EQ(PageLengthToPixelsInt(kUnitInch, 2.96 / 96.0, 96), 2);
    EXPECT_EQ(PageLengthToPixelsInt(kUnitInch, -2.96 / 96.0, 96), -2);
    EXPECT_EQ(PageLengthToPixelsInt(kUnitInch, 1.0, 96), 96);
    EXPECT_EQ(PageLengthToPixelsInt(kUnitMillimetre, 25.4, 96), 96); // 95.99999... is one inch
    // A huge length is expected to stop at 214748364, the largest int divided by ten, instead of
    // overflowing.
    EXPECT_EQ(PageLengthToPixelsInt(kUnitInch, 1e300, 96), 214748364); // saturates, no overflow
}

TEST(PageUnits, ConvertUnit)
{
    struct Case {
        int pageUnit;
        int from;
        double value;
        int to;
        double result;
    };
    // The rows include a kUnitOfPage target and a target out of range, which gives 0. Source codes
    // 5 and kUnitPoint are left unchanged. Page unit 9 turns kUnitOfPage into an out-of-range
    // target.
    const Case cases[] = {
        {kUnitCentimetre, kUnitInch, 1.0, kUnitOfPage, 2.54},
        {kUnitCentimetre, kUnitInch, 1.0, 7, 0.0},
        {kUnitMillimetre, kUnitMillimetre, 3.0, kUnitCentimetre, 0.3},
        {kUnitMillimetre, kUnitMillimetre, 10.0, kUnitInch, 0.39370078740157},
        {kUnitMillimetre, kUnitCentimetre, 1.5, kUnitOfPage, 15.0},
        {kUnitMillimetre, kUnitCentimetre, 1.0, kUnitInch, 0.3937007874016},
        {kUnitInch, kUnitInch, 2.0, kUnitMillimetre, 50.8},
        {kUnitInch, 5, 2.0, kUnitMillimetre, 2.0}, // unknown source: unchanged
        {kUnitInch, kUnitPoint, 2.0, kUnitMillimetre, 2.0},
        {9, kUnitInch, 1.0, kUnitOfPage, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ConvertPageUnit(c.pageUnit, c.from, c.value, c.to), c.result, 1e-12)
            << c.pageUnit << " " << c.from << " " << c.to;
    }
}

TEST(PageUnits, LengthToDevice)
{
    struct Case {
        int unit;
        double length;
        int device;
    };
    const Case cases[] = {
        {kUnitMillimetre, 25.4, 96}, // 2540 HIMETRIC
        {kUnitMillimetre, 10.0, 38}, // 1000 × 96 / 2540 = 37.8 → 38
        {kUnitMillimetre, -10.0, -38},
        {kUnitCentimetre, 2.54, 96},
        {kUnitPoint, 72.0, 96},
        {kUnitInch, 1.99, 191}, // 191.04 truncated
        {kUnitOfPage, 1.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LengthToDevice(c.unit, c.length, 96, 96), c.device) << c.unit << " " << c.length;
    }
    // Millimetres follow the vertical resolution: 2540 HIMETRIC × 600 / 2540 = 600. Inches on the
    // next line follow the horizontal one.
    EXPECT_EQ(LengthToDevice(kUnitMillimetre, 25.4, 96, 600), 600); // the vertical resolution
    EXPECT_EQ(LengthToDevice(kUnitInch, 1.0, 300, 600), 300);
}

TEST(PageUnits, ParseLength)
{
    struct Case {
        int pageUnit;
        const char* text;
        bool makePositive;
        double value;
        const char* rewritten;
        bool result;
    };
    // A missing or unknown suffix returns false but still rewrites the text in the page unit, as
    // "4 px" becomes "4.00 cm".
    const Case cases[] = {
        {kUnitMillimetre, "12pt", false, 12.0 / 72.0 * 25.4, "4.23 mm", true},
        {kUnitMillimetre, "1/2 in", false, 12.7, "12.70 mm", true},
        {kUnitMillimetre, "1/0 cm", false, 0.0, "0.00 mm", true},
        {kUnitMillimetre, "3 MM", false, 3.0, "3.00 mm", true},
        {kUnitMillimetre, "-3 mm", false, -3.0, "-3.00 mm", true},
        {kUnitMillimetre, "-3 mm", true, 3.0, "3.00 mm", true}, {kUnitMillimetre, "2\"", false, 50.8, "50.80 mm", true},
        {kUnitMillimetre, "1.5 inch", false, 38.1, "38.10 mm", true},
        {kUnitCentimetre, "12.5", false, 12.5, "12.50 cm", false},
        {kUnitCentimetre, "4 px", false, 4.0, "4.00 cm", false}, {kUnitCentimetre, "15mm", false, 1.5, "1.50 cm", true},
        {kUnitCentimetre, "36pt", false, 1.27, "1.27 cm", true}, {kUnitInch, "25.4mm", false, 1.0, "1.00 inch", true},
        {kUnitInch, "2.54 cm", false, 1.0, "1.00 inch", true}, {kUnitInch, "36 pt", false, 0.5, "0.50 inch", true},
        {kUnitInch, "abc", false, 0.0, "0.00 inch", false}, {kUnitInch, "", false, 0.0, "0.00 inch", false},
        {kUnitMillimetre, "1,5 mm", false, 1.0, "1.00 mm", true}, // "." is the only decimal point
    };
    for (const Case& c : cases) {
        QString text = QString::fromUtf8(c.text);
        // The sentinel makes a row fail if the call stored no value.
        double value = -99.0;
        EXPECT_EQ(ParsePageLength(c.pageUnit, text, value, c.makePositive), c.result) << c.text;
        EXPECT_NEAR(value, c.value, 1e-9) << c.text;
        EXPECT_EQ(text, QString::fromUtf8(c.rewritten)) << c.text;
    }
    // A page unit outside the three leaves everything as it was.
    QString text = QStringLiteral("12pt");
    double value = 7.0;
    EXPECT_TRUE(ParsePageLength(5, text, value, false));
    EXPECT_EQ(text, QStringLiteral("12pt"));
    EXPECT_EQ(value, 7.0);
}

} // namespace
