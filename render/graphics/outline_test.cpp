/*
 * Tests the outline geometry: how many points FlattenBezier writes and how closely they follow the
 * cubic, NodeList's duplicate filter, closure test, flattening and ellipse, Transform's rotate,
 * scale, concat and decomposition, and the deep copy of a Brush pattern. Each test builds its own
 * inputs and shares no state with the others.
 */
#include "render/graphics/outline.h"

#include "render/graphics/raster_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace KelvGraphics;

namespace {

// The cubic at t, evaluated directly.
Point Bezier(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t)
{
    // Evaluates the Bernstein form directly, so it checks the forward differences against a
    // separate computation.
    const double s = 1 - t;
    return {s * s * s * p0.x + 3 * s * s * t * p1.x + 3 * s * t * t * p2.x + t * t * t * p3.x,
        s * s * s * p0.y + 3 * s * s * t * p1.y + 3 * s * t * t * p2.y + t * t * t * p3.y};
}

TEST(FlattenBezier, StepCountFollowsTheControlPolygonWithinItsBounds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Point p0, p1, p2, p3;
        size_t points; // written into the buffer
    };
    // Worked counts with factor 1: "under one pixel" has a polygon of 0.2 + 0.224 + 0.141 ≈ 0.565,
    // truncated to 0, so only p3 is written; 15000 pixels and an infinite length are both capped
    // at 2560 interior points; a NaN length counts as 0.
    const Case cases[] = {
        // Shorter than a pixel: a straight edge to the end point only.
        {"under one pixel", {0, 0}, {0.2, 0}, {0.4, 0.1}, {0.5, 0.2}, 1},
        // 3 + 4 + 3 = 10 pixels: 10 interior points, the start again and
        // the end.
        {"ten pixels", {0, 0}, {3, 0}, {3, 4}, {6, 4}, 12},
        {"ten thousand pixels", {0, 0}, {5000, 0}, {5000, 5000}, {0, 5000}, 2560 + 2},
        {"infinite", {0, 0}, {inf, 0}, {0, 1}, {1, 1}, 2560 + 2},
        {"not a number", {0, 0}, {nan, 0}, {0, 1}, {1, 1}, 1},
    };
    for (const Case& c : cases) {
        PointBuffer buffer;
        FlattenBezier(c.p0, c.p1, c.p2, c.p3, 1.0, 0, kMaxCurveSteps, buffer);
        ASSERT_EQ(buffer.GetCount(), static_cast<int32_t>(c.points)) << c.name;
        // The last point is p3 itself, not the end of the difference recurrence, so exact equality
        // holds.
        EXPECT_EQ(buffer.Last(), c.p3) << c.name << ": the end point is exact";
        // With a single point the buffer holds only p3, and p0 is not repeated.
        if (c.points > 1) {
            EXPECT_EQ(buffer.GetPoints().front(), c.p0) << c.name;
        }
    }
}

TEST(FlattenBezier, ForwardDifferencesFollowTheCurve)
{
    const Point p0 {1, 2};
    const Point p1 {40, -10};
    const Point p2 {-5, 60};
    const Point p3 {30, 30};
    PointBuffer buffer;
    FlattenBezier(p0, p1, p2, p3, 1.0, 0, kMaxCurveSteps, buffer);
    const auto points = buffer.GetPoints();
    const size_t n = points.size() - 2;
    for (size_t i = 1; i <= n; ++i) {
        // Interior point i lies at t = i/(n+1), and 1e-9 bounds the error the differences build
        // up.
        const Point expected = Bezier(p0, p1, p2, p3, static_cast<double>(i) / static_cast<double>(n + 1));
        EXPECT_NEAR(points[i].x, expected.x, 1e-9) << i;
        EXPECT_NEAR(points[i].y, expected.y, 1e-9) << i;
    }
}

TEST(NodeList, DuplicatePointsAndCurves)
{
    NodeList outline(5, 5);
    // Both calls report success but add nothing, because the only node is already at (5, 5).
    EXPECT_TRUE(outline.MoveTo(5, 5));
    EXPECT_TRUE(outline.LineTo(5, 5));
    EXPECT_EQ(outline.GetCount(), 1);
    outline.LineTo(6, 5);
    // Nodes: the move, the line to (6, 5) and three curve nodes, 5 in all; the curve is not
    // filtered.
    outline.CurveTo({6, 5}, {6, 5}, {6, 5});
    EXPECT_EQ(outline.GetCount(), 5) << "a curve always adds its three nodes";
    EXPECT_FALSE(outline.IsClosed());
    // 1e-13 is below the 1e-12 tolerance, so the last point counts as the first one.
    outline.LineTo(5, 5 + 1e-13);
    EXPECT_TRUE(outline.IsClosed());

    NodeListList set;
    set.Append(outline);
    outline.Clear();
    EXPECT_EQ(set[0].GetCount(), 6) << "the set holds a copy";
    ListClear(set);
    EXPECT_EQ(set.GetCount(), 0);
}

TEST(NodeList, FlattenJoinsMovesIntoOneSequence)
{
    NodeList outline(0, 0);
    outline.LineTo(10, 0);
    outline.MoveTo(20, 20);
    outline.LineTo(30, 20);
    PointBuffer buffer;
    EXPECT_TRUE(outline.Flatten(1.0, buffer));
    // Four nodes give four points, and the second move is written straight after (10, 0) with no
    // break between the runs.
    EXPECT_EQ(buffer.GetCount(), 4);
    EXPECT_EQ(buffer.GetPoints()[2], (Point {20, 20}));
}

TEST(NodeList, EllipseRunsThroughItsAxisPoints)
{
    NodeList ellipse;
    // The corner is (10, 20) and the radii 5 and 3, so the centre is (15, 23); the end points at
    // nodes 0, 3, 6, 9 and 12 are right, top, left, bottom and right again.
    ellipse.AddEllipse(10, 20, 5, 3);
    ASSERT_EQ(ellipse.GetCount(), 13);
    const Point axes[] = {{20, 23}, {15, 20}, {10, 23}, {15, 26}, {20, 23}};
    for (int i = 0; i < 5; ++i) {
        const Node& node = ellipse[i == 0 ? 0 : 3 * i];
        EXPECT_EQ((Point {node.x, node.y}), axes[i]) << i;
    }
    // The first control point lies 0.5523 of the y radius above the start.
    EXPECT_NEAR(ellipse[1].y, 23 - 0.55228474983 * 3, 1e-9);
    EXPECT_TRUE(ellipse.IsClosed());
}

TEST(Transform, RotateScaleAndConcat)
{
    Transform t;
    t.Rotate(90);
    Point p {1, 0};
    t.Apply(p);
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_NEAR(p.y, 1, 1e-15) << "a positive angle turns x towards +y";

    Transform s {1, 2, 3, 4, 5, 6};
    const Transform before = s;
    s.Scale(0, 2);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "a factor of 0 changes nothing";
    // The factor 2 goes to m11, m12 and dx (1, 2, 5 → 2, 4, 10), and the factor 3 goes to m21, m22
    // and dy (3, 4, 6 → 9, 12, 18).
    s.Scale(2, 3);
    EXPECT_EQ(s.m11, 2);
    EXPECT_EQ(s.m12, 4);
    EXPECT_EQ(s.dx, 10);
    EXPECT_EQ(s.m21, 9);
    EXPECT_EQ(s.m22, 12);
    EXPECT_EQ(s.dy, 18);

    // Concat(other) applies other first.
    Transform a {2, 0, 0, 2, 10, 0};
    const Transform b {1, 0, 0, 1, 0, 5};
    // b runs first: (1, 1) becomes (1, 6), then a doubles it and shifts x by 10, giving (12, 12).
    a.Concat(b);
    Point q {1, 1};
    a.Apply(q);
    EXPECT_EQ(q, (Point {12, 12}));

    double xs = 0;
    double ys = 0;
    Transform r;
    // Scaling after the rotation stretches the turned unit vectors to lengths 3 and 4 without
    // changing the angle of the x axis.
    r.Rotate(30);
    r.Scale(3, 4);
    r.GetScales(xs, ys);
    EXPECT_NEAR(xs, 3, 1e-12);
    EXPECT_NEAR(ys, 4, 1e-12);
    EXPECT_NEAR(r.GetAngle(), 30, 1e-12);
}

TEST(Brush, CopyClonesThePattern)
{
    Brush brush;
    brush.colorA = OxaColorValue::Gray(0);
    brush.pattern = std::make_unique<RasterGray>();
    ASSERT_TRUE(brush.pattern->Create(2, 2));
    brush.pattern->SetPixel(1, 1, 77);
    Brush copy = brush;
    ASSERT_TRUE(copy.pattern);
    // The copy owns a separate raster that holds the same pixel.
    EXPECT_NE(copy.pattern.get(), brush.pattern.get());
    EXPECT_EQ(copy.pattern->GetPixel(1, 1), 77u);
    EXPECT_EQ(copy.colorA, brush.colorA);
}

} // namespace
