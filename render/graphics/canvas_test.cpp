/*
 * Checks Canvas drawing, the scan converter and the stroker by rendering each case into a fresh 40
 * by 40 mono raster. The ink is then compared with a union of boxes or with the ink of a reference
 * drawing. The Fill and Stroke helpers call ScanConvert and StrokePointList on the canvas's target
 * directly, in pixel coordinates, so the canvas's transform and state take no part in them. Only
 * the DrawLine, FillEllipse and path-mode cases go through Canvas itself. Further tests cover
 * Begin's creating, clearing and keeping of the target, rotated lines and RemoveCollinearPoints.
 */
#include "render/graphics/canvas.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/scan_convert.h"
#include "render/graphics/stroke.h"
#include "render/graphics/vector_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace KelvGraphics;
using namespace vectortest;

namespace {

constexpr double kPi = 3.141592653589793;

// A black pen of the given width. Its pixel is set to 1 by hand, the value Gray(0) becomes on a
// mono target in the Begin test.
Pen InkPen(double width)
{
    Pen pen;
    pen.width = width;
    pen.color = OxaColorValue::Gray(0);
    pen.pixel = 1;
    return pen;
}

NodeList Polyline(const std::vector<Point>& points)
{
    // Needs at least one point, because points[0] is read unconditionally.
    NodeList outline(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        outline.LineTo(points[i].x, points[i].y);
    }
    return outline;
}

void Fill(Canvas& canvas, const std::vector<Point>& points, int32_t rule)
{
    Brush brush;
    brush.colorA = OxaColorValue::Gray(0);
    // The brush is prepared for the target before scan conversion. The rule is passed on
    // unchanged, so an unlisted rule such as 2 reaches ScanConvert, and the cases expect it to
    // fill nothing.
    brush.PrepareFor(canvas.GetTarget());
    ScanConvert(points, brush, rule, canvas.GetTarget());
}

void Stroke(Canvas& canvas, const std::vector<Point>& points, const Pen& pen)
{
    // An outline whose last point repeats its first counts as closed, as the closed-outline case
    // expects; otherwise the pen's caps apply at both ends.
    StrokePointList(canvas.GetTarget(), Polyline(points), pen);
}

// The hairpin: two arms meeting at (30, 20) at an interior angle of 10°.
std::vector<Point> Hairpin()
{
    // Each arm runs 25 units left from the tip at 5° to the horizontal, so spread ≈ 2.19. The
    // miter ratio 1/sin(5°) ≈ 11.5 lies between the limits 10 and 12 that the two hairpin cases
    // use.
    const double spread = 25 * std::tan(5 * kPi / 180);
    return {{5, 20 - spread}, {30, 20}, {5, 20 + spread}};
}

using Draw = std::function<void(Canvas&)>;

struct PixelCase {
    const char* name;
    Draw draw;
    // The ink is exactly the union of these boxes...
    std::vector<Rect> ink;
    // ...or, when given, exactly (or, with `differs`, not) the ink of this
    // drawing.
    Draw reference = nullptr;
    // True: the drawing must differ from the reference in at least one pixel.
    bool differs = false;
};

std::unique_ptr<RasterMono> Render(const Draw& draw)
{
    // Begin with zero width and height keeps the 40 by 40 size, and a background without colour
    // leaves the new raster's pixels as they are. Each case gets its own canvas and raster, so no
    // state carries over between cases.
    auto raster = NewMono(40, 40);
    Canvas canvas;
    EXPECT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    draw(canvas);
    return raster;
}

TEST(VectorPixels, ExamplesOfTheDrawingRules)
{
    // The outer square 5..25 and the inner square 10..20 are traced in the same turning direction
    // and joined back at (5, 5). The inner area has winding number 2, so non-zero fills it and
    // even-odd leaves it open.
    const std::vector<Point> nested
        = {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {5, 5}};
    const std::vector<Point> diagonal = {{5, 5}, {30, 17}};
    const std::vector<Point> rightAngle = {{10, 30}, {10, 10}, {30, 10}};
    const PixelCase cases[] = {
        {"rectangle 0.5-3.5 x 0.5-2.5 covers columns 1-3, rows 1-2",
            [](Canvas& c) {
                // The expected boxes are inclusive column and row ranges. In the fills and polygon
                // strokes, an edge at integer x inks from column x + 1; for example, the square
                // 5..25 gives columns 6..25.
                Fill(c, {{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}, {0.5, 2.5}, {0.5, 0.5}}, kFillNonZero);
            },
            {{1, 1, 3, 2}}},
        {"nested squares of one orientation, non-zero: solid", [&](Canvas& c) { Fill(c, nested, kFillNonZero); },
            {{6, 6, 25, 25}}},
        {"nested squares, even-odd: a hole", [&](Canvas& c) { Fill(c, nested, kFillEvenOdd); },
            {{6, 6, 25, 10}, {6, 21, 25, 25}, {6, 11, 10, 20}, {21, 11, 25, 20}}},
        {"another fill rule fills nothing", [&](Canvas& c) { Fill(c, nested, 2); }, {}},
        {"fewer than three distinct vertices",
            [](Canvas& c) {
                Fill(c, {{2, 2}, {30, 30}, {2, 2}}, kFillNonZero);
            },
            {}},
        {"thin line (3, 7) to (8, 7)",
            [](Canvas& c) {
                // The last point is left out, and the reversed case below draws the same pixels,
                // so a thin line does not depend on its direction.
                Stroke(c, {{3, 7}, {8, 7}}, InkPen(1));
            },
            {{3, 7, 7, 7}}},
        {"thin line (8, 7) to (3, 7)",
            [](Canvas& c) {
                Stroke(c, {{8, 7}, {3, 7}}, InkPen(1));
            },
            {{3, 7, 7, 7}}},
        {"DrawLine shortcut: (10, 5)-(10, 25), width 4",
            [](Canvas& c) {
                // The shortcut rectangle covers columns 8..11 and rows 5..24. That is one pixel
                // left and up of the polygon stroke of the same line further down, which covers
                // columns 9..12 and rows 6..25.
                c.State().pen = InkPen(4);
                c.DrawLine(10, 5, 10, 25);
            },
            {{8, 5, 11, 24}}},
        {"DrawLine with a pen without colour draws nothing",
            [](Canvas& c) {
                c.State().pen = InkPen(4);
                c.State().pen.color = {};
                // Once the colour's model is 0, neither the shortcut line nor the diagonal draws
                // anything.
                c.DrawLine(10, 5, 10, 25);
                c.DrawLine(3, 4, 30, 35);
            },
            {}},
        {"the same line stroked as a polygon",
            [](Canvas& c) {
                Stroke(c, {{10, 5}, {10, 25}}, InkPen(4));
            },
            {{9, 6, 12, 25}}},
        {"width 1.4: a Bresenham line", [&](Canvas& c) { Stroke(c, diagonal, InkPen(1.4)); }, {},
            [](Canvas& c) { DrawThinLine(c.GetTarget(), 5, 5, 30, 17, 1); }},
        {"width 1.5: a polygon", [&](Canvas& c) { Stroke(c, diagonal, InkPen(1.5)); }, {},
            [](Canvas& c) {
                // Widths 1.4 and 1.5 fall on either side of the switch from the one-pixel line to
                // the polygon, and each must match its reference pixel for pixel.
                FillSegment(c.GetTarget(), {5, 5}, {30, 17}, InkPen(1.5));
            }},
        {"width 1.0 with aspect 2 counts as 2.0: a polygon",
            [&](Canvas& c) {
                Pen pen = InkPen(1.0);
                // Aspect 2 makes width 1.0 count as 2.0, which is past the polygon threshold, so
                // the result must match FillSegment with the same pen.
                pen.aspect = 2.0;
                Stroke(c, diagonal, pen);
            },
            {},
            [](Canvas& c) {
                Pen pen = InkPen(1.0);
                pen.aspect = 2.0;
                FillSegment(c.GetTarget(), {5, 5}, {30, 17}, pen);
            }},
        {"butt caps end at the end points",
            [](Canvas& c) {
                // Width 4 about y = 10 gives rows 9..12. Butt caps stop the ink at x = 10 and x =
                // 30, hence columns 11..30.
                Stroke(c, {{10, 10}, {30, 10}}, InkPen(4));
            },
            {{11, 9, 30, 12}}},
        {"square caps reach half the width beyond both ends",
            [](Canvas& c) {
                Pen pen = InkPen(4);
                pen.cap = kCapSquare;
                // Square caps add half the width, 2, at both ends, so x 8..32 gives columns 9..32.
                Stroke(c, {{10, 10}, {30, 10}}, pen);
            },
            {{9, 9, 32, 12}}},
        {"a closed outline: no caps, a join at the closing vertex",
            [](Canvas& c) {
                Pen pen = InkPen(4);
                pen.cap = kCapSquare;
                pen.join = kJoinMiter;
                // The last point repeats the first, so the stroke is closed and the square caps
                // are unused. The four sides form a ring whose corners, the closing one included,
                // are filled by miter joins.
                Stroke(c, {{10, 10}, {30, 10}, {30, 30}, {10, 30}, {10, 10}}, pen);
            },
            {{9, 9, 32, 12}, {9, 29, 32, 32}, {9, 13, 12, 28}, {29, 13, 32, 28}}},
        {"a right angle gets its miter",
            [&](Canvas& c) {
                Pen pen = InkPen(4);
                pen.join = kJoinMiter;
                // The miter fills the outer corner at (8, 8), so both arms' boxes start at column
                // and row 9.
                Stroke(c, rightAngle, pen);
            },
            {{9, 9, 12, 30}, {9, 9, 30, 12}}},
        {"a 10 degree hairpin with miter limit 10 is bevelled",
            [](Canvas& c) {
                Pen pen = InkPen(3);
                pen.join = kJoinMiter;
                // The default limit, given as 10 by the case name, is below the ratio of about
                // 11.5, so the result must equal the bevel-joined reference.
                Stroke(c, Hairpin(), pen);
            },
            {},
            [](Canvas& c) {
                Pen pen = InkPen(3);
                pen.join = kJoinBevel;
                Stroke(c, Hairpin(), pen);
            }},
        {"the hairpin with miter limit 12 is mitred",
            [](Canvas& c) {
                Pen pen = InkPen(3);
                pen.join = kJoinMiter;
                // Limit 12 exceeds the ratio of about 11.5, so the miter tip is drawn and the
                // result must differ from the bevel.
                pen.miterLimit = 12;
                Stroke(c, Hairpin(), pen);
            },
            {},
            [](Canvas& c) {
                Pen pen = InkPen(3);
                pen.join = kJoinBevel;
                Stroke(c, Hairpin(), pen);
            },
            true},
        {"FillEllipse with neither brush nor pen colour draws nothing",
            [](Canvas& c) {
                // A pen width alone paints nothing, because neither the pen nor the brush has a
                // colour here.
                c.State().pen.width = 3;
                c.FillEllipse(5, 5, 20, 10);
            },
            {}},
    };
    for (const PixelCase& c : cases) {
        const auto raster = Render(c.draw);
        if (c.reference) {
            const auto expected = Render(c.reference);
            // A reference without ink would let an empty drawing pass, so the reference itself
            // must ink something.
            EXPECT_NE(CountInk(*expected), 0) << c.name;
            // differs says whether at least one differing pixel is expected; both pictures are
            // printed on failure.
            EXPECT_EQ(CountDifferences(*raster, *expected) != 0, c.differs) << c.name << "\n"
                                                                            << Picture(*raster) << "\n"
                                                                            << Picture(*expected);
        } else {
            EXPECT_TRUE(InkIsUnionOf(*raster, c.ink)) << c.name << "\n" << Picture(*raster);
        }
    }
}

TEST(Canvas, BeginCreatesClearsOrKeepsTheTarget)
{
    Canvas canvas;
    // A null target fails even when a size is given.
    EXPECT_FALSE(canvas.Begin(10, nullptr, 10, OxaColorValue::Gray(255)));

    RasterGray gray;
    // With width and height both nonzero, the target is created at 5 by 4 and filled with the
    // background.
    ASSERT_TRUE(canvas.Begin(5, &gray, 4, OxaColorValue::Gray(200)));
    EXPECT_EQ(gray.GetWidth(), 5);
    EXPECT_EQ(gray.GetHeight(), 4);
    EXPECT_EQ(gray.GetPixel(4, 3), 200u);

    gray.SetPixel(1, 1, 7);
    canvas.State().fontSize = 12;
    // Height 9 with width 0 does not recreate the target, since both must be nonzero. The fill
    // then has no area, yet the state still returns to its defaults.
    ASSERT_TRUE(canvas.Begin(0, &gray, 9, OxaColorValue::Gray(0)));
    EXPECT_EQ(gray.GetWidth(), 5) << "width 0 keeps the size";
    EXPECT_EQ(gray.GetPixel(1, 1), 7u) << "and the pixels";
    EXPECT_EQ(canvas.State().fontSize, 0.0) << "the state is reset";

    RasterMono mono;
    ASSERT_TRUE(canvas.Begin(5, &mono, 4, OxaColorValue::Gray(0)));
    // Gray(0) becomes pixel value 1 on a mono target.
    EXPECT_EQ(mono.GetPixel(1, 1), 1u);
    // This background has model 0, so the pixel set by the previous Begin survives.
    ASSERT_TRUE(canvas.Begin(5, &mono, 4, {}));
    EXPECT_EQ(mono.GetPixel(1, 1), 1u) << "a background without colour paints nothing";

    // Under the limits set here, a width of 100 is refused and Begin fails.
    ScopedRasterLimits limits({64, 4096, 4096});
    EXPECT_FALSE(canvas.Begin(100, &gray, 4, OxaColorValue::Gray(0)));
}

TEST(Canvas, FillEllipseFillsWithTheBrushAndStrokesWithThePen)
{
    auto filled = NewMono(40, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, filled.get(), 0, {}));
    canvas.State().brush.colorA = OxaColorValue::Gray(0);
    canvas.FillEllipse(5, 8, 30, 20);
    // The inscribed ellipse: its box 5..35 x 8..28, its area about pi 15 10.
    EXPECT_TRUE(InkBox(*filled).left == 6 && InkBox(*filled).right == 35) << Picture(*filled);
    // The expected area is about 471 pixels, and the count may be off by up to 25.
    EXPECT_NEAR(static_cast<double>(CountInk(*filled)), kPi * 15 * 10, 25);

    auto ring = NewMono(40, 40);
    ASSERT_TRUE(canvas.Begin(0, ring.get(), 0, {}));
    // Begin reset the state, so this second drawing has the pen but no brush colour.
    canvas.State().pen = InkPen(3);
    canvas.FillEllipse(5, 8, 30, 20);
    EXPECT_EQ(ring->GetPixel(20, 18), 0u) << "no brush colour: the inside stays";
    // (20, 8) lies on the top of the box and (35, 18) on its right edge, both under the 3-pixel
    // border.
    EXPECT_NE(ring->GetPixel(20, 8), 0u) << Picture(*ring);
    EXPECT_NE(ring->GetPixel(35, 18), 0u);
}

TEST(Canvas, PathModeCollectsFiguresWithoutDrawing)
{
    auto raster = NewMono(20, 20);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    canvas.State().pen = InkPen(2);
    canvas.State().brush.colorA = OxaColorValue::Gray(0);
    // With pathMode 1, DrawLine and FillEllipse add outlines to the set and draw nothing, even
    // with pen and brush coloured.
    canvas.State().pathMode = 1;
    canvas.State().currentOutline.MoveTo(1, 1);
    canvas.State().currentOutline.LineTo(4, 6);
    canvas.DrawLine(2, 2, 9, 9);
    canvas.FillEllipse(2, 2, 6, 6);
    EXPECT_EQ(CountInk(*raster), 0);
    const NodeListList& set = canvas.State().outlines;
    // DrawLine puts the current outline (1,1)-(4,6) and then the line into the set, and restarts
    // the current outline at one point. FillEllipse then adds that one-point outline and the
    // ellipse, four entries in all.
    ASSERT_EQ(set.GetCount(), 4);
    EXPECT_EQ(set[0].GetCount(), 2) << "the current outline first";
    EXPECT_EQ(set[1].GetCount(), 2) << "then the line";
    EXPECT_EQ(set[2].GetCount(), 1) << "the current outline restarted at its last point";
    EXPECT_EQ(set[3].GetCount(), 13) << "the ellipse";
}

TEST(Canvas, RotatedLinesAreStrokedAsPolygons)
{
    auto raster = NewMono(40, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    canvas.State().pen = InkPen(4);
    // Translation (20, 20) with a 90° rotation turns (0,0)-(15,0) into a segment running down from
    // (20, 20) to (20, 35). The rotation rules out the rectangle shortcut.
    canvas.State().transform.dx = 20;
    canvas.State().transform.dy = 20;
    canvas.State().transform.Rotate(90);
    canvas.DrawLine(0, 0, 15, 0);
    // Turned to point down from (20, 20): the polygon of columns 19..22.
    EXPECT_TRUE(InkIsUnionOf(*raster, {{19, 21, 22, 35}})) << Picture(*raster);
}

TEST(Stroke, RemoveCollinearPoints)
{
    struct Case {
        std::vector<Point> in;
        std::vector<Point> out;
    };
    // Only repeated points and points inside a straight run in one direction are dropped. A point
    // where the path turns back stays, and so do the corners of a closed triangle.
    const Case cases[] = {
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {3, 3}}},
        {{{0, 0}, {0, 0}, {5, 0}, {5, 0}}, {{0, 0}, {5, 0}}},
        {{{0, 0}, {5, 0}, {2, 0}}, {{0, 0}, {5, 0}, {2, 0}}}, // turning back: kept
        {{{0, 0}, {5, 0}, {5, 5}, {0, 0}}, {{0, 0}, {5, 0}, {5, 5}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Point> points = c.in;
        // RemoveCollinearPoints works in place and returns the number of points kept, so the
        // vector is cut to that length.
        points.resize(RemoveCollinearPoints(points));
        EXPECT_EQ(points, c.out);
    }
}

} // namespace
