// The outline geometry: node text, flattening against the cubic in
// Bernstein form computed here, bounds, subpaths, rectangles, dash lists.
#include "render/document/elements/oxa_path_geometry.h"

#include "render/base/oxa_color_value.h"
#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A pair of plain doubles, so flattened points can be compared with the Bernstein reference.
// Points fills it from the .value of each coordinate.
struct Xy {
    double x;
    double y;
};

// Appends the nodes in the order given, so the tests can write an outline as a literal.
OxaNodeList Nodes(std::initializer_list<OxaNode> nodes)
{
    OxaNodeList list;
    for (const OxaNode& node : nodes) {
        list.Append(node);
    }
    return list;
}

// The kind of each node in list order. The tests compare these with raw numbers, where M, L, L, L,
// C reads as 1, 0, 0, 0, 3.
std::vector<int32_t> Kinds(const OxaNodeList& list)
{
    std::vector<int32_t> kinds;
    for (auto* node = list.First(); node != list.End(); node = node->next) {
        kinds.push_back(node->value.kind);
    }
    return kinds;
}

std::vector<Xy> Points(const OxaPointList& list)
{
    std::vector<Xy> points;
    for (auto* node = list.First(); node != list.End(); node = node->next) {
        points.push_back({node->value.x.value, node->value.y.value});
    }
    return points;
}

// The cubic through p0 with the control points c1, c2 and the end p3 at t,
// in Bernstein form.
Xy Bernstein(Xy p0, Xy c1, Xy c2, Xy p3, double t)
{
    // The four weights always sum to 1, so t 0 gives p0 and t 1 gives p3. At t 0.5 the weights are
    // 1/8, 3/8, 3/8 and 1/8.
    const double u = 1.0 - t;
    const double b0 = u * u * u;
    const double b1 = 3.0 * u * u * t;
    const double b2 = 3.0 * u * t * t;
    const double b3 = t * t * t;
    return {b0 * p0.x + b1 * c1.x + b2 * c2.x + b3 * p3.x, b0 * p0.y + b1 * c1.y + b2 * c2.y + b3 * p3.y};
}

// Shorthand builders for move, line, Bezier and close nodes. A close node carries the coordinates
// 0, 0.
OxaNode M(double x, double y)
{
    return OxaNode(x, y, kOxaNodeMove);
}
OxaNode L(double x, double y)
{
    return OxaNode(x, y, kOxaNodeLine);
}
OxaNode B(double x, double y)
{
    return OxaNode(x, y, kOxaNodeBezier);
}
OxaNode C()
{
    return OxaNode(0, 0, kOxaNodeClose);
}

// Each node is written as its letter and its two coordinates with one decimal, and nodes are
// joined by ",\r\n". A close node writes only "c", and reading the text back writes the same text
// again.
TEST(OxaNodeText, RectangleTextReadsBackAsFiveNodes)
{
    const OxaNodeList written = Nodes({M(0, 0), L(10, 0), L(10, 5), L(0, 5), C()});
    const std::string text = written.ToText();
    EXPECT_EQ(text, "m,0.0,0.0,\r\nl,10.0,0.0,\r\nl,10.0,5.0,\r\nl,0.0,5.0,\r\nc");

    OxaNodeList read;
    read.AppendText(text.c_str());
    EXPECT_EQ(Kinds(read), (std::vector<int32_t> {1, 0, 0, 0, 3}));
    EXPECT_EQ(read.ToText(), text);
    EXPECT_TRUE(read.IsRectangle());
    EXPECT_EQ(read.CountSubpaths(), 1);
    OxaRectList rectangles;
    ASSERT_TRUE(read.ToRectangles(rectangles));
    ASSERT_EQ(rectangles.GetCount(), 1);
    const OxaRect& r = rectangles.First()->value;
    // The single rectangle runs from its smallest corner (x0, y0) to its largest (x1, y1).
    EXPECT_EQ((std::vector<double> {r.x0, r.y0, r.x1, r.y1}), (std::vector<double> {0, 0, 10, 5}));
}

TEST(OxaNodeText, OneNodeFromText)
{
    struct Case {
        const char* text;
        bool read;
        int32_t kind;
        double x, y;
        size_t end; // characters consumed
    };
    // A read skips characters until it finds a node letter, takes any single character as a
    // separator, and skips whitespace before a number. For "x y\tz l,10,20" the 'l' sits at index
    // 6, and end stops after "20" at 13. A close node consumes only its letter, which is 1
    // character. In "b,3,4,\r\nc" end stops at 5, just after the "4", so the trailing comma is
    // left for the next node.
    const Case cases[] = {
        {"l,10", false, 0, 0, 0, 0}, // no y
        {"l,10,", false, 0, 0, 0, 0}, // y without digits
        {"l,", false, 0, 0, 0, 0},
        {"xyz", false, 0, 0, 0, 0}, // no node letter before the end
        {"", false, 0, 0, 0, 0},
        {"x y\tz l,10,20", true, kOxaNodeLine, 10, 20, 13},
        {"m, \r\n 1.5;-2", true, kOxaNodeMove, 1.5, -2, 12},
        {"c,l,1,2", true, kOxaNodeClose, 0, 0, 1},
        {"b,3,4,\r\nc", true, kOxaNodeBezier, 3, 4, 5},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy: a read past the end shows under ASan.
        const std::string text(c.text);
        // The node starts as kOxaNodeNone. Only the successful cases inspect it afterwards.
        OxaNode node(0, 0, kOxaNodeNone);
        const char* end = nullptr;
        EXPECT_EQ(OxaNode::FromText(text.c_str(), end, node), c.read) << c.text;
        if (!c.read) {
            // A failed read leaves end null, so callers cannot advance through a text that was not
            // read.
            EXPECT_EQ(end, nullptr) << c.text;
            continue;
        }
        EXPECT_EQ(node.kind, c.kind) << c.text;
        EXPECT_EQ(node.x.value, c.x) << c.text;
        EXPECT_EQ(node.y.value, c.y) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - text.c_str()), c.end) << c.text;
    }
    // A null text is rejected rather than read.
    OxaNode node;
    const char* end = nullptr;
    EXPECT_FALSE(OxaNode::FromText(nullptr, end, node));
}

TEST(OxaNodeText, ReadingStopsAtTheFirstBadNodeAndKeepsTheOthers)
{
    OxaNodeList list;
    // The third node "l,5,c" has no digits for y, so reading stops there and the two nodes read
    // before it stay in the list.
    list.AppendText("m,1,2,l,3,4,l,5,c");
    EXPECT_EQ(Kinds(list), (std::vector<int32_t> {1, 0})); // "l,5,c": no digits for y
    // AppendText adds to the nodes already present rather than replacing them.
    list.AppendText("l,7,8");
    EXPECT_EQ(list.GetCount(), 3); // appended
}

// The flattened points of one cubic segment against the curve itself.
TEST(OxaFlatten, CubicPointsLieOnTheBernsteinCurve)
{
    // With step 0 a segment gets one piece per unit of control polygon length, rounded and clamped
    // to 2..50. In the last case 40.71 + 0.5 truncates to 41.
    struct Case {
        Xy p0, c1, c2, p3;
        int segments; // from the length of the control polygon
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, 30}, // length 30
        {{0, 0}, {200, 0}, {200, 100}, {0, 200}, 50}, // length 523.6: at most 50
        {{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.2}, 2}, // length 0.4: at least 2
        {{5, 5}, {5, 5}, {5, 5}, {5, 5}, 2}, // length 0
        {{-3, 7}, {4, 1}, {12, 12}, {20, -4}, 41}, // 9.22 + 13.60 + 17.89 = 40.71
    };
    for (const Case& c : cases) {
        const OxaNodeList nodes = Nodes({M(c.p0.x, c.p0.y), B(c.c1.x, c.c1.y), B(c.c2.x, c.c2.y), B(c.p3.x, c.p3.y)});
        OxaPointList flat;
        // A step of 0 selects the per-unit piece count that the test recomputes below.
        nodes.Flatten(flat, 0.0);
        const std::vector<Xy> points = Points(flat);
        const double length = std::hypot(c.c1.x - c.p0.x, c.c1.y - c.p0.y)
            + std::hypot(c.c2.x - c.c1.x, c.c2.y - c.c1.y) + std::hypot(c.p3.x - c.c2.x, c.p3.y - c.c2.y);
        const int n = std::clamp(static_cast<int>(length + 0.5), 2, 50);
        EXPECT_EQ(n, c.segments);
        // n pieces give n + 1 points, because the start point is included.
        ASSERT_EQ(points.size(), static_cast<size_t>(n + 1)) << length;
        EXPECT_FALSE(flat.IsClosed());
        for (int k = 0; k <= n; ++k) {
            const Xy expected = Bernstein(c.p0, c.c1, c.c2, c.p3, static_cast<double>(k) / n);
            EXPECT_NEAR(points[k].x, expected.x, 1e-9) << "k " << k << " of " << n;
            EXPECT_NEAR(points[k].y, expected.y, 1e-9) << "k " << k << " of " << n;
        }
        // The end point is checked for exact equality, not only to within 1e-9.
        EXPECT_EQ(points.back().x, c.p3.x); // the end point exactly
        EXPECT_EQ(points.back().y, c.p3.y);
    }
}

TEST(OxaFlatten, StepSetsThePieceLength)
{
    const OxaNodeList nodes = Nodes({M(0, 0), B(10, 0), B(10, 10), B(0, 10)});
    OxaPointList flat;
    // With step 3 the 30-point polygon gives 30 / 3 + 0.5, which truncates to 10 pieces and so 11
    // points.
    nodes.Flatten(flat, 3.0); // 30 / 3 + 0.5: 10 pieces
    EXPECT_EQ(flat.GetCount(), 11);
}

TEST(OxaFlatten, LinesKeepTheirPointsAndTheCloseFlag)
{
    OxaPointList flat;
    flat.Append(OxaPoint(99, 99)); // replaced: no Bezier node
    // The close node adds no point and becomes the IsClosed flag. Move plus two lines gives 3
    // points, and the point appended beforehand is gone.
    Nodes({M(0, 0), L(10, 0), L(5, 8), C()}).Flatten(flat, 0.0);
    EXPECT_EQ(flat.GetCount(), 3);
    EXPECT_TRUE(flat.IsClosed());

    OxaPointList curve;
    Nodes({M(0, 0), B(0, 10), B(10, 10), B(10, 0), C(), L(20, 0)}).Flatten(curve, 0.0);
    // A line after the close still adds its point at the end.
    EXPECT_TRUE(curve.IsClosed()); // a close anywhere closes a curved outline
    EXPECT_EQ(Points(curve).back().x, 20);
}

TEST(OxaFlatten, BezierNodesOutOfPatternAreLoggedAndUsed)
{
    {
        CapturedLog log;
        OxaPointList flat;
        // With no move first, the curve is flattened from (0, 0). The start point itself is not
        // emitted, so the first point is the one at t 1/30.
        Nodes({B(10, 0), B(10, 10), B(0, 10)}).Flatten(flat, 0.0);
        EXPECT_NE(log.Text().find("Warning: path starts with Bezier node!"), std::string::npos);
        const std::vector<Xy> points = Points(flat);
        ASSERT_FALSE(points.empty());
        // Started from (0, 0): the first inner point lies near it.
        const Xy first = Bernstein({0, 0}, {10, 0}, {10, 10}, {0, 10}, 1.0 / 30);
        EXPECT_NEAR(points.front().x, first.x, 1e-9);
        EXPECT_NEAR(points.front().y, first.y, 1e-9);
    }
    {
        CapturedLog log;
        OxaPointList flat;
        // Two Bezier nodes followed by a line: the line node serves as the segment's end, giving a
        // polygon of length 10 + 10 + 10 = 30, so 30 pieces and 31 points.
        Nodes({M(0, 0), B(10, 0), B(10, 10), L(0, 10)}).Flatten(flat, 0.0);
        EXPECT_NE(log.Text().find("Warning: bad number of Bezier nodes!"), std::string::npos);
        EXPECT_EQ(log.Text().find("starts with"), std::string::npos);
        const std::vector<Xy> points = Points(flat);
        EXPECT_EQ(points.size(), 31u); // the segment ends on the line node
        EXPECT_EQ(points.back().y, 10);
    }
    {
        CapturedLog log;
        OxaPointList flat;
        // The segment lacks its end node, so only the move's point remains.
        Nodes({M(0, 0), B(10, 0), B(10, 10)}).Flatten(flat, 0.0); // ends inside the segment
        EXPECT_EQ(flat.GetCount(), 1);
    }
}

TEST(OxaNodeBounds, CurvesAreFlattenedAndEmptyListsHaveNone)
{
    OxaRect rect;
    // Empty lists report no bounds and return false.
    EXPECT_FALSE(OxaNodeList().GetBounds(rect));
    EXPECT_FALSE(OxaPointList().GetBounds(rect));

    // The control points reach y 10; the curve only 7.5.
    ASSERT_TRUE(Nodes({M(0, 0), B(0, 10), B(10, 10), B(10, 0)}).GetBounds(rect));
    EXPECT_NEAR(rect.y1, 7.5, 1e-12);
    EXPECT_EQ(rect.x1, 10.0);

    // Without curves the first node counts even when it closes; later
    // closes do not.
    ASSERT_TRUE(Nodes({L(5, -3), L(-2, 4), OxaNode(100, 100, kOxaNodeClose)}).GetBounds(rect));
    EXPECT_EQ((std::vector<double> {rect.x0, rect.y0, rect.x1, rect.y1}), (std::vector<double> {-2, -3, 5, 4}));
}

TEST(OxaSubpaths, MovesStartAndClosesEndSubpaths)
{
    // A move starts a subpath and a close ends one. The line after the close starts a second
    // subpath, and M(7, 7) starts a third.
    const OxaNodeList nodes = Nodes({M(0, 0), L(1, 0), L(1, 1), C(), L(2, 2), L(3, 3), M(7, 7), L(8, 8)});
    OxaSubpathList subpaths;
    ASSERT_TRUE(nodes.SplitSubpaths(subpaths));
    ASSERT_EQ(subpaths.GetCount(), 3);
    const OxaNodeList& first = subpaths.NodeAt(0)->value;
    const OxaNodeList& second = subpaths.NodeAt(1)->value;
    const OxaNodeList& third = subpaths.NodeAt(2)->value;
    EXPECT_EQ(Kinds(first), (std::vector<int32_t> {1, 0, 0, 3}));
    // After the close, a move to the last point before it.
    EXPECT_EQ(Kinds(second), (std::vector<int32_t> {1, 0, 0}));
    EXPECT_EQ(second.First()->value.x.value, 1.0);
    EXPECT_EQ(second.First()->value.y.value, 1.0);
    EXPECT_EQ(Kinds(third), (std::vector<int32_t> {1, 0}));

    OxaPolygonList polygons;
    // Each subpath is flattened into its own polygon. The first is closed and holds 3 points,
    // because its close adds none.
    ASSERT_TRUE(nodes.ToPolygons(polygons));
    ASSERT_EQ(polygons.GetCount(), 3);
    EXPECT_TRUE(polygons.NodeAt(0)->value.IsClosed());
    EXPECT_FALSE(polygons.NodeAt(1)->value.IsClosed());
    EXPECT_EQ(polygons.NodeAt(0)->value.GetCount(), 3);

    OxaSubpathList none;
    // An empty list yields no subpaths and no polygons, and both calls return false.
    EXPECT_FALSE(OxaNodeList().SplitSubpaths(none));
    EXPECT_FALSE(OxaNodeList().ToPolygons(polygons));
    // A close followed by a move starts the next subpath with that move.
    OxaSubpathList two;
    Nodes({M(0, 0), L(1, 0), C(), M(5, 5), L(6, 6)}).SplitSubpaths(two);
    EXPECT_EQ(Kinds(two.NodeAt(1)->value), (std::vector<int32_t> {1, 0}));
    EXPECT_EQ(two.NodeAt(1)->value.First()->value.x.value, 5.0);
}

TEST(OxaRectangles, WhichOutlinesAreRectangles)
{
    struct Case {
        const char* name;
        OxaNodeList nodes;
        bool rectangle;
    };
    // The rectangle cases cover a close, a repeated first point, both turning directions and four
    // open lines. Moves alone, a triangle, a rotated square, curves, one node and no nodes fail,
    // and so does a corner that is off by only 0.001.
    const Case cases[] = {
        {"closed", Nodes({M(0, 0), L(10, 0), L(10, 5), L(0, 5), C()}), true},
        {"first point repeated", Nodes({L(0, 0), L(0, 5), L(10, 5), L(10, 0), L(0, 0)}), true},
        {"counter-clockwise", Nodes({M(0, 0), L(0, 5), L(10, 5), L(10, 0), C()}), true},
        {"open, four lines", Nodes({L(0, 0), L(10, 0), L(10, 5), L(0, 5)}), true},
        {"moves only", Nodes({M(0, 0), M(10, 0), M(10, 5), M(0, 5)}), false},
        {"triangle", Nodes({M(0, 0), L(10, 0), L(5, 5), C()}), false},
        {"diamond", Nodes({M(5, 0), L(10, 5), L(5, 10), L(0, 5), C()}), false},
        {"curve", Nodes({M(0, 0), B(10, 0), B(10, 5), B(0, 5), C()}), false},
        {"one node", Nodes({L(0, 0)}), false},
        {"empty", Nodes({}), false},
        {"almost", Nodes({M(0, 0), L(10, 0), L(10, 5), L(0.001, 5), C()}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nodes.IsRectangle(), c.rectangle) << c.name;
    }

    OxaRectList two;
    // Several closed rectangles each become one entry, in order. The second one ends at y 40.
    EXPECT_TRUE(Nodes({M(0, 0), L(10, 0), L(10, 5), L(0, 5), C(), M(20, 20), L(30, 20), L(30, 40), L(20, 40), C()})
                    .ToRectangles(two));
    ASSERT_EQ(two.GetCount(), 2);
    EXPECT_EQ(two.Last()->value.y1, 40.0);

    OxaRectList partial;
    // The triangle makes the call return false, but the rectangle found before it is still
    // appended.
    EXPECT_FALSE(
        Nodes({M(0, 0), L(10, 0), L(10, 5), L(0, 5), C(), M(20, 20), L(30, 20), L(25, 40), C()}).ToRectangles(partial));
    EXPECT_EQ(partial.GetCount(), 1); // the rectangle before the triangle stays
}

TEST(OxaDashList, TextFormsAndDefault)
{
    struct Case {
        const char* text;
        double phase;
        std::vector<double> values;
        const char* written;
    };
    // The first number is the phase and the rest are the values. "1,,3" reads the empty stretch as
    // 0. "5" gives phase 5 and no values, so ToText writes nothing, yet IsDefault is false because
    // the phase is not 0.
    const Case cases[] = {
        {"2,4,1", 2, {4, 1}, "2.0,4.0,1.0"},
        {"", 0, {}, ""},
        {"0,6,3", 0, {6, 3}, "0.0,6.0,3.0"},
        {"1,,3", 1, {0, 3}, "1.0,0.0,3.0"}, // a stretch without digits reads 0
        {"5", 5, {}, ""}, // a phase alone: no values, nothing written
        {"0.5;1.25", 0.5, {1.25}, "0.5,1.25"},
    };
    for (const Case& c : cases) {
        OxaDashList dash;
        // These preset values vanish in every case, including the empty text, so FromText replaces
        // the values instead of appending to them.
        dash.SetValues({9, 9, 9});
        EXPECT_TRUE(dash.FromText(c.text));
        EXPECT_EQ(dash.GetPhase(), c.phase) << c.text;
        EXPECT_EQ(dash.GetValues(), c.values) << c.text;
        EXPECT_EQ(dash.GetCount(), static_cast<int32_t>(c.values.size()));
        EXPECT_STREQ(dash.ToText().c_str(), c.written) << c.text;
        EXPECT_EQ(dash.IsDefault(), c.phase == 0 && c.values.empty()) << c.text;
    }
    EXPECT_TRUE(OxaDashList().IsDefault());
    // A null text is accepted and gives the default pattern.
    EXPECT_TRUE(OxaDashList().FromText(nullptr));

    std::string many;
    // kMaxValues + 10 numbers are written, so more than the cap remain after the first number is
    // taken as the phase.
    for (int i = 0; i < OxaDashList::kMaxValues + 10; ++i) {
        many += "1,";
    }
    OxaDashList capped;
    capped.FromText(many.c_str());
    // The surplus values are dropped and exactly kMaxValues are kept.
    EXPECT_EQ(capped.GetCount(), OxaDashList::kMaxValues);
}

TEST(OxaSmallContainers, DoubleListAndFixedArrayCopy)
{
    OxaDoubleList list;
    list.Append(1.5);
    list.Append(-2);
    OxaDoubleList copy(list);
    // Self-assignment must keep both values.
    copy = copy;
    EXPECT_EQ(copy.ToVector(), (std::vector<double> {1.5, -2}));
    copy.Append(3);
    // Assignment replaces the target's contents with the 3 values of the copy.
    list = copy;
    EXPECT_EQ(list.GetCount(), 3);

    const OxaFixedIntArray array({4, 5});
    const OxaFixedIntArray other = array;
    EXPECT_EQ(other.GetCount(), 2);
    EXPECT_EQ(other.GetAt(1), 5);
    // An index past the end gives 0 rather than failing.
    EXPECT_EQ(other.GetAt(2), 0);
    // An empty array hands out null instead of a pointer into an empty vector.
    EXPECT_EQ(OxaFixedIntArray().GetData(), nullptr);
}

TEST(OxaColorValue, CmykTurnsIntoRgbWithBlack)
{
    uint8_t r = 1, g = 1, b = 1;
    // The expected values match each channel computed as 255 minus its ink minus black and clamped
    // at 0: 255-0-100 = 155, 255-100-100 = 55, and 255-200-100, which falls below 0, gives 0.
    OxaColorValue::CMYK(0, 100, 200, 100).ToRGB(r, g, b);
    EXPECT_EQ((std::vector<int> {r, g, b}), (std::vector<int> {155, 55, 0}));
    OxaColorValue none;
    none.ToRGB(r, g, b);
    // A default-constructed color converts to white.
    EXPECT_EQ((std::vector<int> {r, g, b}), (std::vector<int> {255, 255, 255}));
}

} // namespace
