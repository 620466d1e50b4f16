/*
 * Checks the polygon fillers against two outside rasterisers (cairo for random and
 * self-intersecting polygons, FreeType for curved outlines drawn through the canvas), against each
 * other, and under clipping. It also checks FillSpans with one-bit patterns, Brush::PrepareFor,
 * and extreme or non-finite geometry. Every fill goes into a mono raster from NewMono, and
 * comparisons with outside rasterisers go through AgreeExceptAlongEdges, which allows disagreement
 * only near an edge. Each random test starts from a fixed seed, so a failing polygon comes back on
 * every run.
 */
#include "render/graphics/scan_convert.h"

#include "render/graphics/canvas.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/stroke.h"
#include "render/graphics/vector_test_support.h"

#include <cairo.h>
#include <ft2build.h>
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

using namespace KelvGraphics;
using namespace vectortest;

namespace {

// The fillers expect closed polygons, so the first point is repeated at the end; the caller must
// pass at least one point, since front() is read.
std::vector<Point> Closed(std::vector<Point> points)
{
    points.push_back(points.front());
    return points;
}

// A solid brush of grey 0; PrepareFor resolves it to a pixel of the target's kind, and the
// expectation fails if it reports that the brush would fill nothing.
Brush Black(const Raster& target)
{
    Brush brush;
    brush.colorA = OxaColorValue::Gray(0);
    EXPECT_TRUE(brush.PrepareFor(&target));
    return brush;
}

// Runs ScanConvert with the black brush under the given rule into a fresh w by h raster and hands
// the raster back.
std::unique_ptr<RasterMono> Scan(const std::vector<Point>& points, int32_t rule, int32_t w, int32_t h)
{
    auto raster = NewMono(w, h);
    ScanConvert(points, Black(*raster), rule, raster.get());
    return raster;
}

// Projects p onto the line through a and b, clamping t to [0, 1] so the nearest point stays on the
// segment; a zero-length segment measures from a. Example: p (0, 1), a (-1, 0), b (1, 0) gives dx
// 2, length 4, t 0.5, nearest point (0, 0), distance 1.
double SegmentDistance(const Point& p, const Point& a, const Point& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Pixels where the two rasters differ must have their sample point (the
// pixel's own integer coordinates) within `tolerance` of an edge of the
// polygon: the outside filler may round coordinates or sample ties
// otherwise, but never disagree inside a shape.
::testing::AssertionResult AgreeExceptAlongEdges(
    const Raster& ours, const Raster& theirs, const std::vector<Point>& polygon, double tolerance = 1.0)
{
    // Counted only for the success message, so a passing run still shows how many edge pixels
    // differ.
    int64_t differences = 0;
    for (int32_t y = 0; y < ours.GetHeight(); ++y) {
        for (int32_t x = 0; x < ours.GetWidth(); ++x) {
            if (ours.GetPixel(x, y) == theirs.GetPixel(x, y)) {
                continue;
            }
            ++differences;
            double nearest = std::numeric_limits<double>::infinity();
            // Consecutive pairs form the edges; because the polygon is closed, the last pair is
            // the closing edge.
            for (size_t i = 0; i + 1 < polygon.size(); ++i) {
                nearest = std::min(nearest, SegmentDistance({double(x), double(y)}, polygon[i], polygon[i + 1]));
            }
            // With the default tolerance of 1.0, a differing pixel must lie within one pixel of
            // some edge.
            if (nearest > tolerance) {
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") differs " << nearest << " pixels from any edge; ours:\n"
                    << Picture(ours) << "theirs:\n"
                    << Picture(theirs);
            }
        }
    }
    return ::testing::AssertionSuccess() << differences << " edge pixels differ";
}

// cairo on an A1 surface without antialiasing samples pixel centres, so the
// polygon goes to it half a pixel further on.
std::unique_ptr<RasterMono> CairoFill(const std::vector<Point>& points, int32_t rule, int32_t w, int32_t h)
{
    // A1 stores one bit per pixel; this is compared against the mono raster's ink bit by bit.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, rule == kFillNonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // Our sample point (x, y) matches cairo's pixel centre (x + 0.5, y + 0.5), so shifting every
    // vertex by half a pixel makes both test the same point.
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    // Flushing before reading the data makes cairo finish its drawing into the buffer.
    cairo_surface_flush(surface);
    auto raster = NewMono(w, h);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int32_t y = 0; y < h; ++y) {
        // The stride is in bytes and may pad each row, so each row's start is computed from it
        // before the row is read as 32-bit words.
        const auto* words = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < w; ++x) {
            // Little-endian A1: the first pixel in the lowest bit.
            if ((words[x / 32] >> (x % 32)) & 1) {
                raster->SetPixel(x, y, 1);
            }
        }
    }
    // Both cairo objects are released only after the bits have been copied out.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return raster;
}

// Between 3 and 30 vertices spread up to 20 pixels beyond each side, so edges cross the raster's
// borders and often cross each other.
std::vector<Point> RandomPolygon(std::mt19937& random, int32_t w, int32_t h)
{
    std::uniform_int_distribution<int> vertices(3, 30);
    std::uniform_real_distribution<double> xs(-20, w + 20);
    std::uniform_real_distribution<double> ys(-20, h + 20);
    std::vector<Point> points(static_cast<size_t>(vertices(random)));
    for (Point& p : points) {
        p = {xs(random), ys(random)};
    }
    return Closed(points);
}

TEST(ScanConvert, AgreesWithCairoOnRandomAndSelfIntersectingPolygons)
{
    std::mt19937 random(20);
    const int32_t w = 120;
    const int32_t h = 90;
    for (int i = 0; i < 60; ++i) {
        std::vector<Point> polygon = RandomPolygon(random, w, h);
        // Every tenth polygon (i = 0, 10, ..., 50) is replaced by a star centred on the raster.
        if (i % 10 == 0) {
            // A star of 9 points drawn in one stroke, the centre wound twice.
            polygon.clear();
            for (int k = 0; k < 9; ++k) {
                // Each vertex lies four ninths of a turn after the previous one, and 0.1 * i
                // rotates each star differently.
                const double a = k * 4 * 2 * 3.141592653589793 / 9 + 0.1 * i;
                polygon.push_back({60 + 40 * std::cos(a), 45 + 40 * std::sin(a)});
            }
            polygon = Closed(polygon);
        }
        // Both rules are checked, since self-intersecting polygons are filled differently under
        // them.
        for (int32_t rule : {kFillNonZero, kFillEvenOdd}) {
            const auto ours = Scan(polygon, rule, w, h);
            const auto theirs = CairoFill(polygon, rule, w, h);
            EXPECT_TRUE(AgreeExceptAlongEdges(*ours, *theirs, polygon)) << "polygon " << i << " rule " << rule;
            // Besides the per-pixel check, the number of differing pixels must stay under a tenth
            // of cairo's ink plus 20, so disagreement along edges cannot be wholesale.
            EXPECT_LT(CountDifferences(*ours, *theirs), CountInk(*theirs) / 10 + 20) << "polygon " << i;
        }
    }
}

// A glyph-like outline of several contours with cubic curves, and the same
// outline for FreeType (y upwards, 26.6, pixel centres at .5).
struct GlyphShape {
    NodeList outline;
    std::vector<Point> flattened;
};

// Move and line nodes go through MoveTo and LineTo; any other node is appended as it is, so three
// curve nodes in a row form one cubic.
void AddContour(NodeList& outline, const std::vector<Node>& nodes)
{
    for (const Node& node : nodes) {
        if (node.kind == kNodeMoveTo) {
            outline.MoveTo(node.x, node.y);
        } else if (node.kind == kNodeLineTo) {
            outline.LineTo(node.x, node.y);
        } else {
            outline.Append(node);
        }
    }
}

// Converts the outline into an FT_Outline and renders it with FT_Outline_Get_Bitmap straight into
// the pixel buffer of a new mono raster.
std::unique_ptr<RasterMono> FreeTypeFill(const NodeList& outline, int32_t w, int32_t h)
{
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    int curvePoint = 0;
    for (const Node& node : outline) {
        // A move after the first node ends the previous contour; contours records the index of
        // each contour's last point.
        if (node.kind == kNodeMoveTo && !points.empty()) {
            contours.push_back(static_cast<short>(points.size() - 1));
        }
        // FreeType's y runs upwards in 26.6 fixed point and samples pixel centres. Example with h
        // 96: node (10, 8) becomes (10.5 * 64, 87.5 * 64) = (672, 5600).
        points.push_back({std::lround((node.x + 0.5) * 64), std::lround((h - node.y - 0.5) * 64)});
        // A curve's two control points, then its end point on the outline.
        char tag = FT_CURVE_TAG_ON;
        if (node.kind == kNodeCurve) {
            // curvePoint counts the curve nodes in a run: the first two of each three are cubic
            // control points, and the third is the on-curve end point. Any other node resets the
            // count.
            tag = curvePoint % 3 == 2 ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CUBIC;
            ++curvePoint;
        } else {
            curvePoint = 0;
        }
        tags.push_back(tag);
    }
    // Closes the last contour; the outline must hold at least one node.
    contours.push_back(static_cast<short>(points.size() - 1));
    FT_Outline ft {};
    ft.n_points = static_cast<short>(points.size());
    ft.n_contours = static_cast<short>(contours.size());
    ft.points = points.data();
    ft.tags = tags.data();
    ft.contours = contours.data();
    ft.flags = FT_OUTLINE_NONE;

    auto raster = NewMono(w, h);
    FT_Library library = nullptr;
    // A library is created for each call and freed after rendering.
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    FT_Bitmap bitmap {};
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    // The pitch is the raster's row stride, so FreeType writes its rows straight into the raster's
    // memory.
    bitmap.pitch = raster->GetRowStride();
    bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
    bitmap.num_grays = 2;
    bitmap.buffer = raster->GetPixels();
    EXPECT_EQ(FT_Outline_Get_Bitmap(library, &ft, &bitmap), 0);
    FT_Done_FreeType(library);
    return raster;
}

TEST(ScanConvert, AgreesWithFreeTypesMonoRasteriserOnGlyphOutlines)
{
    // An "O" (outer contour one way, inner the other), a "D" of lines and
    // curves, and a bowl with a stem like a "d".
    std::vector<NodeList> shapes;
    {
        NodeList o;
        o.AddEllipse(10, 8, 30, 38);
        NodeList inner;
        inner.AddEllipse(22, 20, 18, 26);
        // The inner ellipse reversed: its curves run the other way round.
        o.MoveTo(22 + 36, 20 + 26);
        // 0.55228474983 is the usual constant for drawing a quarter ellipse as one cubic. These
        // four quarters go round centre (40, 46) with radii 18 and 26, starting at (58, 46).
        o.CurveTo({58, 20 + 26 + 0.55228474983 * 26}, {40 + 0.55228474983 * 18, 72}, {40, 72});
        o.CurveTo({40 - 0.55228474983 * 18, 72}, {22, 46 + 0.55228474983 * 26}, {22, 46});
        o.CurveTo({22, 46 - 0.55228474983 * 26}, {40 - 0.55228474983 * 18, 20}, {40, 20});
        o.CurveTo({40 + 0.55228474983 * 18, 20}, {58, 46 - 0.55228474983 * 26}, {58, 46});
        shapes.push_back(o);
    }
    {
        NodeList d;
        // The outer contour runs along the top first, and the inner one runs down its left side
        // first, so the two go opposite ways round and the inner one is a hole.
        AddContour(d,
            {{12.3, 6.7, kNodeMoveTo}, {40.1, 6.7, kNodeLineTo}, {70.6, 6.7, kNodeCurve}, {80.2, 30.4, kNodeCurve},
                {80.2, 44.2, kNodeCurve}, {80.2, 60.9, kNodeCurve}, {70.6, 84.5, kNodeCurve}, {40.1, 84.5, kNodeCurve},
                {12.3, 84.5, kNodeLineTo}, {12.3, 6.7, kNodeLineTo}});
        AddContour(d,
            {{25.4, 19.2, kNodeMoveTo}, {25.4, 72.1, kNodeLineTo}, {38.5, 72.1, kNodeLineTo}, {58.0, 72.1, kNodeCurve},
                {66.3, 60.2, kNodeCurve}, {66.3, 45.6, kNodeCurve}, {66.3, 31.0, kNodeCurve}, {58.0, 19.2, kNodeCurve},
                {38.5, 19.2, kNodeCurve}, {25.4, 19.2, kNodeLineTo}});
        shapes.push_back(d);
    }
    {
        NodeList stem;
        AddContour(stem,
            {{60.2, 3.1, kNodeMoveTo}, {60.2, 85.9, kNodeLineTo}, {70.7, 85.9, kNodeLineTo}, {70.7, 3.1, kNodeLineTo},
                {60.2, 3.1, kNodeLineTo}});
        stem.AddEllipse(14.6, 35.2, 24.1, 25.3);
        shapes.push_back(stem);
    }
    const int32_t w = 96;
    const int32_t h = 96;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const NodeList& shape = shapes[i];
        auto ours = NewMono(w, h);
        Canvas canvas;
        // The fill goes through the canvas's rasterizer, which handles the curves itself; FreeType
        // gets the same nodes.
        ASSERT_TRUE(canvas.Begin(0, ours.get(), 0, {}));
        canvas.GetRasterizer().FillOutline(shape, Black(*ours));
        const auto theirs = FreeTypeFill(shape, w, h);
        PointBuffer flat;
        // The flattened outline gives AgreeExceptAlongEdges straight edges to measure differing
        // pixels against.
        shape.Flatten(1.0, flat);
        std::vector<Point> polygon(flat.GetPoints().begin(), flat.GetPoints().end());
        polygon.push_back(polygon.front());
        // Requires real ink, so a fill that did nothing cannot pass just by matching an empty
        // result.
        EXPECT_GT(CountInk(*ours), 500) << i;
        EXPECT_TRUE(AgreeExceptAlongEdges(*ours, *theirs, polygon)) << "shape " << i;
    }
}

// Points at evenly spaced angles on an ellipse, rotated by turn, form a convex polygon. The centre
// and radii often put it partly or wholly outside the 70 by 70 raster, and radii down to 0.2 give
// slivers that may cover no pixel.
std::vector<Point> RandomConvex(std::mt19937& random)
{
    std::uniform_real_distribution<double> centre(-30, 100);
    std::uniform_real_distribution<double> radius(0.2, 60);
    std::uniform_real_distribution<double> angle(0, 6.283185307179586);
    std::uniform_int_distribution<int> sides(3, 40);
    const double cx = centre(random);
    const double cy = centre(random);
    const double rx = radius(random);
    const double ry = radius(random);
    const double turn = angle(random);
    const int n = sides(random);
    std::vector<Point> points;
    for (int k = 0; k < n; ++k) {
        const double a = k * 6.283185307179586 / n;
        const double x = rx * std::cos(a);
        const double y = ry * std::sin(a);
        points.push_back({cx + x * std::cos(turn) - y * std::sin(turn), cy + x * std::sin(turn) + y * std::cos(turn)});
    }
    // Half the polygons are reversed, so both orientations are tested.
    if (random() % 2) {
        std::reverse(points.begin(), points.end());
    }
    return Closed(points);
}

TEST(FillConvexPolygon, GivesExactlyTheScanConvertersPixels)
{
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const std::vector<Point> polygon = RandomConvex(random);
        auto convex = NewMono(70, 70);
        FillConvexPolygon(polygon, 1, convex.get());
        for (int32_t rule : {kFillNonZero, kFillEvenOdd}) {
            const auto scanned = Scan(polygon, rule, 70, 70);
            // A simple convex polygon winds once around every inside point, so both rules must
            // give the same ink as the convex filler.
            ASSERT_TRUE(SameInk(*convex, *scanned)) << "polygon " << i << "\n"
                                                    << Picture(*convex) << "\n"
                                                    << Picture(*scanned);
        }
    }
}

// Coordinates on a 1/1024 grid move by whole pixels exactly.
std::vector<Point> Shifted(std::vector<Point> points, double dx, double dy)
{
    // Adds dx and dy to every point; with whole-pixel shifts on the 1/1024 grid, each pixel moves
    // by exactly that many columns and rows.
    for (Point& p : points) {
        p = {p.x + dx, p.y + dy};
    }
    return points;
}

// Rounds to multiples of 1/1024 so later scaling and shifting are exact in double precision.
// Otherwise a shift could move a coordinate across a sample boundary and make the window differ
// for reasons unrelated to clipping.
std::vector<Point> OnGrid(std::vector<Point> points)
{
    for (Point& p : points) {
        p = {std::round(p.x * 1024) / 1024, std::round(p.y * 1024) / 1024};
    }
    return points;
}

// A fill into a small raster holds exactly the pixels of that window of a
// larger raster: clipping changes nothing inside.
TEST(ScanConvert, ClippingKeepsThePixelsInside)
{
    std::mt19937 random(3);
    for (int i = 0; i < 80; ++i) {
        // Only the even iterations are convex, and only those are also checked with
        // FillConvexPolygon.
        const bool convex = i % 2 == 0;
        std::vector<Point> polygon = OnGrid(convex ? RandomConvex(random) : RandomPolygon(random, 90, 90));
        // Every fifth polygon is stretched to coordinates far outside the raster, testing the
        // clipping of long edges. Scaling by powers of two keeps the grid exact, and a convex
        // polygon stays convex.
        if (i % 5 == 0) {
            for (Point& p : polygon) {
                p = {p.x * 4096 - 100000, p.y * 1024};
            }
            polygon.back() = polygon.front();
        }
        const auto whole = Scan(polygon, kFillNonZero, 90, 90);
        auto wholeConvex = NewMono(90, 90);
        FillConvexPolygon(polygon, 1, wholeConvex.get());
        // A shift of (-30, -40) maps window pixel (x, y) to (x + 30, y + 40) in the whole raster;
        // the 35 by 25 window lies inside the 90 by 90 raster.
        const std::vector<Point> moved = Shifted(polygon, -30, -40);
        const auto window = Scan(moved, kFillNonZero, 35, 25);
        auto windowConvex = NewMono(35, 25);
        FillConvexPolygon(moved, 1, windowConvex.get());
        for (int32_t y = 0; y < 25; ++y) {
            for (int32_t x = 0; x < 35; ++x) {
                ASSERT_EQ(window->GetPixel(x, y), whole->GetPixel(x + 30, y + 40)) << i << ": " << x << ", " << y;
                if (convex) {
                    ASSERT_EQ(windowConvex->GetPixel(x, y), wholeConvex->GetPixel(x + 30, y + 40)) << i;
                }
            }
        }
    }
}

TEST(DrawThinLine, ClippingKeepsThePixelsInside)
{
    std::mt19937 random(11);
    // In the 300 by 300 raster, with 100 added, the endpoints land between 40 and 260, so the
    // whole line is drawn unclipped there, while the 100 by 100 window clips it.
    std::uniform_int_distribution<int32_t> coordinate(-60, 160);
    for (int i = 0; i < 400; ++i) {
        const int32_t x0 = coordinate(random);
        const int32_t y0 = coordinate(random);
        const int32_t x1 = coordinate(random);
        const int32_t y1 = coordinate(random);
        auto whole = NewMono(300, 300);
        DrawThinLine(whole.get(), x0 + 100, y0 + 100, x1 + 100, y1 + 100, 1);
        auto window = NewMono(100, 100);
        DrawThinLine(window.get(), x0, y0, x1, y1, 1);
        for (int32_t y = 0; y < 100; ++y) {
            for (int32_t x = 0; x < 100; ++x) {
                ASSERT_EQ(window->GetPixel(x, y), whole->GetPixel(x + 100, y + 100))
                    << "line " << x0 << "," << y0 << " - " << x1 << "," << y1 << " at " << x << ", " << y;
            }
        }
    }
}

// The rule the fillers follow: floor, not truncation toward zero, so a
// shape starting at a small negative coordinate keeps row 0 and column 0.
TEST(ScanConvert, ShapesFromNegativeCoordinatesKeepRowAndColumnZero)
{
    // By the floor rule, columns satisfy floor(-0.5) = -1 < x <= floor(2.5) = 2, giving 0 to 2,
    // and rows give 0 to 1. Truncation would give 0 < x and drop column 0 and row 0.
    const std::vector<Point> rectangle = Closed({{-0.5, -0.5}, {2.5, -0.5}, {2.5, 1.5}, {-0.5, 1.5}});
    const auto scanned = Scan(rectangle, kFillNonZero, 6, 6);
    EXPECT_TRUE(InkIsUnionOf(*scanned, {{0, 0, 2, 1}})) << Picture(*scanned);
    auto convex = NewMono(6, 6);
    FillConvexPolygon(rectangle, 1, convex.get());
    EXPECT_TRUE(InkIsUnionOf(*convex, {{0, 0, 2, 1}})) << Picture(*convex);
}

TEST(FillSpans, OneBitPatternsWithColoursAbsent)
{
    // A default colour, which the cases below expect to act as an absent colour.
    const OxaColorValue none;
    const OxaColorValue a = OxaColorValue::Gray(100);
    const OxaColorValue b = OxaColorValue::Gray(200);
    struct Case {
        const char* name;
        OxaColorValue colorA;
        OxaColorValue colorB;
        uint32_t setBit; // the target where the pattern bit is 1
        uint32_t clearBit; // and where it is 0
    };
    // Expected pixels on a grey raster pre-filled with 50, where Gray(100) and Gray(200) land as
    // 100 and 200.
    const Case cases[] = {
        {"both colours", a, b, 200, 100},
        {"colour A absent: clear bits untouched", none, b, 200, 50},
        {"colour B absent: set bits get colour A", a, none, 100, 100},
        {"both absent", none, none, 50, 50},
    };
    for (const Case& c : cases) {
        RasterGray target;
        ASSERT_TRUE(target.Create(10, 3));
        target.FillRect(0, 0, 10, 3, 50);
        Brush brush;
        brush.colorA = c.colorA;
        brush.colorB = c.colorB;
        brush.pattern = std::make_unique<RasterMono>();
        ASSERT_TRUE(brush.pattern->Create(2, 2));
        brush.pattern->SetPixel(0, 1, 1); // row 1: set, clear
        EXPECT_TRUE(brush.PrepareFor(&target)) << c.name;
        // From a negative column: the pattern is tiled from column 0.
        FillSpans(-3, 1, 11, brush, target);
        for (int32_t x = 0; x < 10; ++x) {
            const uint32_t expected = x < 8 ? (x % 2 == 0 ? c.setBit : c.clearBit) : 50;
            EXPECT_EQ(target.GetPixel(x, 1), expected) << c.name << " column " << x;
            EXPECT_EQ(target.GetPixel(x, 0), 50u) << c.name;
        }
    }
}

TEST(Brush, PrepareForSolidAndConvertedPatterns)
{
    RasterGray target;
    ASSERT_TRUE(target.Create(4, 4));
    Brush solid;
    // A default brush has no colour, so PrepareFor refuses it, as it does a null target.
    EXPECT_FALSE(solid.PrepareFor(&target)) << "colour A of model 0 fills nothing";
    EXPECT_FALSE(solid.PrepareFor(nullptr));
    solid.colorA = OxaColorValue::RGB(255, 0, 0);
    EXPECT_TRUE(solid.PrepareFor(&target));
    EXPECT_EQ(solid.pixel, target.ColorToPixel(solid.colorA));

    Brush pattern;
    // An RGB pattern whose pixel 0 is left as created and whose pixel 1 is white; PrepareFor must
    // convert it to the grey target's kind.
    pattern.pattern = std::make_unique<RasterRGB>();
    ASSERT_TRUE(pattern.pattern->Create(2, 1));
    pattern.pattern->SetPixel(1, 0, 0xFFFFFF);
    EXPECT_TRUE(pattern.PrepareFor(&target));
    ASSERT_TRUE(pattern.pattern->IsKind("gray"));
    FillSpans(0, 2, 4, pattern, target);
    // The pattern is not one-bit, so its converted pixel values are used as they are; being two
    // wide, it tiles so that column 3 repeats column 1.
    EXPECT_EQ(target.GetPixel(0, 2), 0u);
    EXPECT_EQ(target.GetPixel(1, 2), 255u);
    EXPECT_EQ(target.GetPixel(3, 2), 255u);
}

// Absurd geometry from a layout document costs nothing: every call returns
// at once and writes nothing outside the raster (the sanitizers watch).
TEST(VectorDrawing, HugeInfiniteAndNotANumberReturnAtOnce)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinities, NaN, values past the int32 range (2147483648) and near the int64 range, each
    // also used as the pen width.
    const double values[] = {1e300, -1e300, inf, -inf, nan, 1e9, -1e9, 2147483648.0, 5e18};
    auto raster = NewMono(64, 64);
    const auto start = std::chrono::steady_clock::now();
    for (double v : values) {
        for (double width : {0.0, 1.0, 4.0, 30.0, v}) {
            Canvas canvas;
            ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
            GraphicsState& state = canvas.State();
            state.pen.color = OxaColorValue::Gray(0);
            state.pen.pixel = 1;
            state.pen.width = width;
            state.pen.cap = kCapRound;
            state.brush.colorA = OxaColorValue::Gray(0);
            canvas.DrawLine(v, 3, 20, 40);
            canvas.DrawLine(10, v, 10, 40);
            canvas.DrawLine(-v, 20, v, 20);
            canvas.DrawLine(-v, -v, v, v);
            canvas.FillEllipse(-v, -v, v, v);
            canvas.FillEllipse(10, 10, v, 5);
            state.pen.join = kJoinMiter;
            NodeList zigzag(0, 0);
            zigzag.LineTo(v, 30);
            zigzag.LineTo(30, -v);
            zigzag.LineTo(40, 40);
            StrokePointList(raster.get(), zigzag, state.pen);
            state.transform = {v, 0, 0, 1, 0, 0};
            canvas.DrawLine(1, 1, 20, 20);
            canvas.FillEllipse(1, 1, 20, 20);
            const std::vector<Point> polygon = Closed({{-v, 0}, {v, 10}, {30, v}, {5, 60}});
            ScanConvert(polygon, Black(*raster), kFillNonZero, raster.get());
            FillConvexPolygon(polygon, 1, raster.get());
        }
    }
    // Integer extremes where the differences between the endpoints overflow int32.
    DrawThinLine(raster.get(), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 1);
    DrawThinLine(raster.get(), std::numeric_limits<int32_t>::max(), 3, std::numeric_limits<int32_t>::min(), 4, 1);
    DrawThinLine(raster.get(), 5, std::numeric_limits<int32_t>::max(), 6, std::numeric_limits<int32_t>::min(), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Unclipped, these shapes would scan for hours; the bound is loose so
    // that a loaded machine running the sanitizers stays well inside it.
    EXPECT_LT(seconds, 30.0);
}

} // namespace
