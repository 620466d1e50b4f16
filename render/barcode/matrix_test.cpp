/*
 * Tests for Matrix: its bounds, the 512-character text limit, rotation reduction,
 * millimetre-to-pixel conversion, and drawing into a mono raster both upright and rotated. Drawn
 * rasters are checked one row at a time through Row, which prints each row as '#' and '.' so that
 * the expected bar patterns can be read directly in the assertions.
 */
#include "render/barcode/matrix.h"

#include "render/barcode/barcode.h"
#include "render/graphics/raster.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace KelvBarcode {
namespace {

// One row of a mono raster as '#' (black) and '.' (white).
std::string Row(const KelvGraphics::Raster& raster, int32_t y)
{
    // Any pixel value other than the one for black counts as white ('.').
    const uint32_t black = raster.ColorToPixel(OxaColorValue::Gray(0));
    std::string row;
    for (int32_t x = 0; x < raster.GetWidth(); ++x) {
        row.push_back(raster.GetPixel(x, y) == black ? '#' : '.');
    }
    return row;
}

TEST(Matrix, BoundsRunFromZeroOverRightAndBottomEdges)
{
    Matrix matrix;
    EXPECT_EQ(matrix.GetBounds().width, 0.0);
    matrix.AddBar({2.0, 0.0, 0.5, 10.0, 1});
    Matrix::Bounds bounds = matrix.GetBounds();
    // One bar at x 2 with width 0.5 gives a width of 2.5 (its right edge) and a height of 10 (its
    // bottom edge), with both minima at 0.
    EXPECT_DOUBLE_EQ(bounds.width, 2.5);
    EXPECT_DOUBLE_EQ(bounds.height, 10.0);
    EXPECT_EQ(bounds.minX, 0.0);
    EXPECT_EQ(bounds.minY, 0.0);
    // A bar growing above the cursor line and a hidden one count too.
    matrix.AddBar({-3.0, -5.0, 1.0, 2.0, 0});
    // The second bar's right edge is -2 and its bottom edge is -3, so these become the minima. The
    // width is 2.5 - (-2) = 4.5 and the height is 10 - (-3) = 13.
    bounds = matrix.GetBounds();
    EXPECT_DOUBLE_EQ(bounds.width, 4.5);
    EXPECT_DOUBLE_EQ(bounds.minX, -2.0);
    EXPECT_DOUBLE_EQ(bounds.minY, -3.0);
    EXPECT_DOUBLE_EQ(bounds.height, 13.0);
}

TEST(Matrix, TextNeedsEnablingAndStopsAt512Characters)
{
    Matrix matrix;
    matrix.AddText(u'X', 0, 0);
    // The text is not enabled yet, so this character is dropped.
    EXPECT_EQ(matrix.GetCharacterCount(), 0u);
    matrix.EnableText(true);
    for (int i = 0; i < 513; ++i) {
        matrix.AddText(static_cast<char16_t>(u'A' + i % 26), i, 1.0);
    }
    // Of the 513 characters added, the last is dropped. Index 511 holds the 512th, whose x is 511.
    EXPECT_EQ(matrix.GetCharacterCount(), 512u);
    EXPECT_EQ(matrix.GetCharacter(511).x, 511.0);
    EXPECT_EQ(matrix.CopyText().Length(), 512);
    EXPECT_EQ(matrix.CopyText().View().substr(0, 3), u"ABC");
}

TEST(Matrix, RotationsReduceToQuarterTurns)
{
    // Each pair is an input and its expected result. -90 wraps to 270, 450 to 90 and 720 to 0; 45
    // is not a quarter turn and gives 0.
    const int32_t cases[][2] = {{0, 0}, {90, 90}, {-90, 270}, {450, 90}, {45, 0}, {-180, 180}, {720, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizeRotation(c[0]), c[1]) << c[0];
    }
}

TEST(Matrix, PixelsAreEvaluatedInTheOrderThatMakesWholePens)
{
    // 0.254 mm at 300 dpi is exactly 3 pixels; 0.25 mm is just below.
    EXPECT_GE(MillimetresToPixels(0.254, 300.0), 3.0);
    // Truncation gives 3 only because the product lands at or above 3.0. The 0.25 mm case lands
    // just under 3, so it truncates to 2.
    EXPECT_EQ(static_cast<int>(MillimetresToPixels(0.254, 300.0)), 3);
    EXPECT_EQ(static_cast<int>(MillimetresToPixels(0.254 * 2, 300.0)), 6);
    EXPECT_EQ(static_cast<int>(MillimetresToPixels(0.25, 300.0)), 2);
    EXPECT_EQ(static_cast<int>(MillimetresToPixels(0.508, 300.0)), 6);
}

TEST(Matrix, EachBarCoversExactlyItsPixels)
{
    // Bars of one, two and one module of 0.254 mm with one-module gaps.
    Matrix matrix;
    // The shown bars cover pixel columns 0-2, 6-11 and 15-17. The hidden bar would cover columns
    // 3-5, and they stay white.
    matrix.AddBar({0.0, 0.0, 0.254, 1.0, 1});
    matrix.AddBar({0.508, 0.0, 0.508, 1.0, 1});
    matrix.AddBar({1.27, 0.0, 0.254, 1.0, 1});
    matrix.AddBar({0.254, 0.0, 0.254, 1.0, 0}); // hidden
    KelvGraphics::RasterMono raster;
    ASSERT_TRUE(DrawMatrix(raster, matrix, kTextNone, kStylePlain, 300.0));
    // The last right edge, 1.524 mm, is 18 pixels at 300 dpi. A height of 1 mm gives 12 rows.
    EXPECT_EQ(raster.GetWidth(), 18);
    EXPECT_EQ(raster.GetHeight(), 12);
    EXPECT_EQ(raster.GetRowAlignment(), 4);
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        EXPECT_EQ(Row(raster, y), "###...######...###") << y;
    }
    // A bar of 0.25 mm is a pen of 2 pixels.
    Matrix thin;
    thin.AddBar({0.0, 0.0, 0.25, 1.0, 1});
    // The raster is reused. Drawing again recreates it at the new matrix's size, which here is 3
    // columns wide.
    ASSERT_TRUE(DrawMatrix(raster, thin, kTextNone, kStylePlain, 300.0));
    EXPECT_EQ(Row(raster, 0), "##.");
}

TEST(Matrix, WithoutAFontFileTextTakesNoRoom)
{
    Matrix matrix;
    matrix.EnableText(true);
    matrix.AddBar({0.0, 0.0, 0.254, 2.54, 1});
    matrix.AddText(u'1', 0.0, 3.0);
    KelvGraphics::RasterMono raster;
    ASSERT_TRUE(DrawMatrix(raster, matrix, kTextBelow, kStylePlain, 300.0));
    // The bar is 2.54 mm tall, which is 30 pixels. Because no font file is set, text below adds no
    // rows.
    EXPECT_EQ(raster.GetHeight(), 30);
    EXPECT_EQ(Row(raster, 29), "###"); // the bar is not shortened
}

TEST(Matrix, RastersAboveTheCapOrAtUnusableResolutionsAreRefused)
{
    Matrix matrix;
    matrix.AddBar({0.0, 0.0, 900.0, 900.0, 1});
    KelvGraphics::RasterMono raster;
    // 900 mm square is over 10000 pixels on each side. It fails and leaves the raster empty.
    EXPECT_FALSE(DrawMatrix(raster, matrix, kTextNone, kStylePlain, 300.0));
    EXPECT_EQ(raster.GetWidth(), 0);
    Matrix small;
    small.AddBar({0.0, 0.0, 1.0, 1.0, 1});
    // A zero or infinite resolution is refused, and so is an empty matrix with no size.
    EXPECT_FALSE(DrawMatrix(raster, small, kTextNone, kStylePlain, 0.0));
    EXPECT_FALSE(DrawMatrix(raster, small, kTextNone, kStylePlain, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(DrawMatrix(raster, Matrix(), kTextNone, kStylePlain, 300.0));
}

TEST(Matrix, RotatedDrawingTurnsTheBars)
{
    Matrix matrix;
    matrix.AddBar({0.0, 0.0, 0.254, 0.762, 1});
    matrix.AddBar({0.508, 0.0, 0.254, 0.762, 1});
    KelvGraphics::RasterMono raster;
    ASSERT_TRUE(DrawMatrixRotated(raster, matrix, 0, 300.0, 300.0));
    // Each bar is 3 pixels wide and 9 rows tall (0.762 mm), with a 3-pixel gap between them.
    EXPECT_EQ(Row(raster, 0), "###...###");
    ASSERT_TRUE(DrawMatrixRotated(raster, matrix, 90, 300.0, 300.0));
    // After a quarter turn the 9x9 raster has the bars as rows. Row 4 falls in the turned gap.
    EXPECT_EQ(raster.GetWidth(), 9);
    EXPECT_EQ(raster.GetHeight(), 9);
    EXPECT_EQ(Row(raster, 0), "#########");
    EXPECT_EQ(Row(raster, 4), ".........");
    ASSERT_TRUE(DrawMatrixRotated(raster, matrix, 180, 300.0, 300.0));
    // After a half turn the pattern is mirrored, and it reads the same because the bars are
    // symmetric.
    EXPECT_EQ(Row(raster, 8), "###...###");
}

} // namespace
} // namespace KelvBarcode
