// Boxes: clamped corner radii, the uniformity tests, the outer and
// border-centre rectangles, reading and writing.
#include "render/document/elements/oxa_box.h"

#include "render/document/elements/oxa_element_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

std::array<OxaUnit, 4> Four(double a, double b, double c, double d)
{
    return {OxaUnit(a), OxaUnit(b), OxaUnit(c), OxaUnit(d)};
}

// Plain numbers in a vector, so that EXPECT_EQ compares all four at once and prints every value
// when they differ.
std::vector<double> Values(const std::array<OxaUnit, 4>& units)
{
    return {units[0].value, units[1].value, units[2].value, units[3].value};
}

// The rectangle as x0, y0, x1, y1, compared the same way as Values.
std::vector<double> Edges(const OxaRect& rect)
{
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

TEST(OxaBox, ClampedCornersFitTheBoxAndLeaveItAsItIs)
{
    // One row per box: its size, the radii and borders set on it, and the radii ClampCorners must
    // give.
    struct Case {
        double width, height;
        std::array<double, 4> corners;
        std::array<double, 4> borders;
        std::vector<double> clamped;
    };
    // Worked rows: on 100 by 20, radii of 15 become 10, half the shorter side. A lone radius of 80
    // becomes 20, the height. On 30 by 30, two radii of 25 on one edge share it as 15 and 15,
    // while 25 and 5 already fit. A negative border on edge 1 zeroes corners 1 and 2, the corners
    // of that edge. A negative size clamps like the positive one.
    const Case cases[] = {
        {100, 20, {15, 15, 15, 15}, {1, 1, 1, 1}, {10, 10, 10, 10}},
        {100, 20, {80, 0, 0, 0}, {1, 1, 1, 1}, {20, 0, 0, 0}},
        {4, 10, {-5, 0, 0, 0}, {1, 1, 1, 1}, {-4, 0, 0, 0}},
        {100, 50, {3, 3, 3, 3}, {1, -1, 1, 1}, {3, 0, 0, 3}},
        {100, 50, {3, 3, 3, 3}, {-1, 1, 1, -1}, {0, 0, 3, 0}},
        {-100, -20, {15, 15, 15, 15}, {1, 1, 1, 1}, {10, 10, 10, 10}},
        {100, 20, {0, 0, 0, 0}, {-1, -1, -1, -1}, {0, 0, 0, 0}},
        {30, 30, {25, 5, 25, 5}, {1, 1, 1, 1}, {25, 5, 25, 5}},
        {30, 30, {25, 25, 0, 0}, {1, 1, 1, 1}, {15, 15, 0, 0}},
    };
    for (const Case& c : cases) {
        OxaBox box;
        box.SetSize(OxaUnit(c.width), OxaUnit(c.height));
        const auto corners = Four(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        box.SetCorners(corners);
        box.SetBorders(Four(c.borders[0], c.borders[1], c.borders[2], c.borders[3]));
        // Width and first radius identify the failing row.
        EXPECT_EQ(Values(box.ClampCorners()), c.clamped) << c.width << " " << c.corners[0];
        // The stored radii stay as set, so clamping for drawing does not change a later save.
        EXPECT_EQ(Values(box.GetCorners()), Values(corners)); // a later save writes them as read
    }
}

TEST(OxaBox, UniformityAndNegativeBorders)
{
    // A new box has equal corners and borders, none negative; one negative border breaks both
    // border tests.
    OxaBox box;
    EXPECT_TRUE(box.HasUniformCorners());
    EXPECT_TRUE(box.HasUniformBorders());
    EXPECT_TRUE(box.BordersNotNegative());
    box.SetBorders(Four(-1, 1, 1, 1));
    EXPECT_FALSE(box.BordersNotNegative());
    EXPECT_FALSE(box.HasUniformBorders());
    box.SetCorners(Four(1, 1, 1, 2));
    EXPECT_FALSE(box.HasUniformCorners());
}

TEST(OxaBox, OuterAndCentreRectangles)
{
    struct Case {
        std::array<int32_t, 4> adjustments;
        std::vector<double> outer;
        std::vector<double> centre;
    };
    // Borders of 2 on a 100 by 50 box. Centred (0) puts half a border, 1, on each side of the
    // edge. Plus (1) moves the whole border to the +x or +y side, so the outer edges become 0 and
    // 102. Minus (2) moves it to the other side, giving -2 and 100.
    const Case cases[] = {
        {{0, 0, 0, 0}, {-1, -1, 101, 51}, {0, 0, 100, 50}}, {{1, 1, 1, 1}, {0, 0, 102, 52}, {1, 1, 101, 51}},
        {{2, 2, 2, 2}, {-2, -2, 100, 50}, {-1, -1, 99, 49}},
        {{7, 7, 7, 7}, {0, 0, 100, 50}, {0, 0, 100, 50}}, // unknown sides leave the edges
    };
    for (const Case& c : cases) {
        OxaBox box;
        box.SetSize(OxaUnit(100), OxaUnit(50));
        box.SetBorders(Four(2, 2, 2, 2));
        box.SetAdjustments(c.adjustments);
        EXPECT_EQ(Edges(box.GetOuterRect()), c.outer) << c.adjustments[0];
        EXPECT_EQ(Edges(box.GetBorderCenterRect()), c.centre) << c.adjustments[0];
    }
    // With size -10 by -20 the outer rectangle is still given with x0 <= x1 and y0 <= y1, from
    // BaseRect.
    OxaBox negative;
    negative.SetSize(OxaUnit(-10), OxaUnit(-20));
    negative.SetBorders(Four(0, 0, 0, 0));
    EXPECT_EQ(Edges(negative.GetOuterRect()), (std::vector<double> {-10, -20, 0, 0}));
}

TEST(OxaBox, ReadingAndWriting)
{
    // An unturned box with a negative height is turned into the same
    // rectangle upwards; a turned one is kept.
    auto box = Read<OxaBox>("<box position=\"0,100\" size=\"5,-30\"/>");
    EXPECT_EQ(box->GetPosition().y.value, 70.0);
    EXPECT_EQ(box->GetHeight().value, 30.0);
    // With an angle the box is turned, so position and height stay as read.
    box = Read<OxaBox>("<box position=\"0,100\" size=\"5,-30\" angle=\"45\"/>");
    EXPECT_EQ(box->GetPosition().y.value, 100.0);
    EXPECT_EQ(box->GetHeight().value, -30.0);
    // KvDF gives the same boxes.
    for (const auto& [angle, y, height] : {std::tuple {0.0, 70.0, 30.0}, std::tuple {45.0, 100.0, -30.0}}) {
        OxaDocument document;
        auto* kept = document.AppendNew<OxaPage>()->AppendNew<OxaBox>();
        kept->SetPosition(OxaPoint(0.0, 100.0));
        kept->SetSize(OxaUnit(5.0), OxaUnit(-30.0));
        kept->SetAngle(OxaUnit(angle));
        OxaDocument copy;
        ASSERT_TRUE(oxatest::ThroughKvdf(document, copy));
        OxaBox* read = oxatest::FirstOnPage<OxaBox>(copy);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetPosition().y.value, y) << angle;
        EXPECT_EQ(read->GetHeight().value, height) << angle;
    }

    // Items map '-' to kMinus (2), '+' to kPlus (1) and '0' to kCentred (0), and are written back
    // with the same signs.
    box = Read<OxaBox>("<box adjustment=\"-,+,0,-\"/>");
    EXPECT_EQ(box->GetAdjustments(), (std::array<int32_t, 4> {2, 1, 0, 2}));
    EXPECT_EQ(Write(*box), "<box adjustment=\"-,+,0,-\"/>");
    // 'x' is not a side and items three and four are absent, so these three keep the default
    // kPlus.
    box = Read<OxaBox>("<box adjustment=\"-,x\"/>"); // an unknown or missing item keeps its value
    EXPECT_EQ(box->GetAdjustments(), (std::array<int32_t, 4> {2, 1, 1, 1}));

    // With defaults skipped, a default box writes no attributes.
    EXPECT_EQ(Write(*Read<OxaBox>("<box/>")), "<box/>");
    // Without skipping, every attribute is written, in the order shown.
    EXPECT_EQ(Write(*Read<OxaBox>("<box/>"), false),
        "<box position=\"0.0,0.0\" size=\"0.0,0.0\" dash=\"\" borders=\"0.5669,0.5669,0.5669,0.5669\" "
        "corners=\"0.0,0.0,0.0,0.0\" adjustment=\"+,+,+,+\" strokecolorid=\"2\" fillcolorid=\"1\" "
        "repetition=\"1,1,0.0,0.0\" snap=\"0.0,0.0\" gridid=\"4\" snapoption=\"11\"/>");
    // Angle and cap are kept by a save.
    const std::string turned = "<box angle=\"15.0\" cap=\"2\"/>";
    // Angle and cap differ from their defaults, so both are written even when defaults are
    // skipped.
    EXPECT_EQ(Write(*Read<OxaBox>(turned)), turned);
}

} // namespace
