// Lines: dash texts, the dash pattern and offset the drivers stroke with,
// arrow heads, and what a line writes.
#include "render/document/elements/oxa_line.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

std::vector<double> Points(const OxaPolygon& polygon)
{
    std::vector<double> values;
    for (auto* node = polygon.GetPoints().First(); node != polygon.GetPoints().End(); node = node->next) {
        values.push_back(node->value.x.value);
        values.push_back(node->value.y.value);
    }
    return values;
}

TEST(OxaLine, DashTextSetsTypeAndLengths)
{
    OxaLine line;
    line.SetDash("0,6,3");
    EXPECT_EQ(line.GetDashType(), OxaLine::kAdjusted);
    EXPECT_EQ(line.GetDashLength().value, 6.0);
    EXPECT_EQ(line.GetGapLength().value, 3.0);
    EXPECT_STREQ(line.GetDash().c_str(), "0.0,6.0,3.0");
    line.SetDash("1,4");
    EXPECT_EQ(line.GetGapLength().value, 0.0); // one value: no gap
    line.SetDash("");
    EXPECT_EQ(line.GetDashType(), OxaLine::kSolid);
    EXPECT_EQ(line.GetDashLength().value, 0.0);
    EXPECT_STREQ(line.GetDash().c_str(), "");

    // The attribute sets the pattern only.
    auto read = Read<OxaLine>("<line dash=\"0,6,3\"/>");
    EXPECT_EQ(read->GetDashType(), OxaLine::kSolid);
    EXPECT_EQ(read->GetDashList().GetCount(), 2);
}

TEST(OxaLine, DashPatternAndOffset)
{
    struct Case {
        int32_t type;
        double dash, gap, length;
        double phase;
        std::vector<double> values;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {OxaLine::kSolid, 4, 2, 100, 0, {}},
        {OxaLine::kDashFirst, 4, 2, 100, 0, {4, 2}},
        {OxaLine::kGapFirst, 4, 2, 100, 4, {2, 4}},
        {OxaLine::kAdjusted, 10, 5, 100, 7.5, {10, 5}},
        {OxaLine::kAdjusted, 10, 5, 0, 12.5, {10, 5}}, // 15 - (0 - 0 + 5) / 2
        // A period that is not positive and finite: drawn solid, no offset.
        {OxaLine::kAdjusted, 0, 0, 100, 0, {}},
        {OxaLine::kGapFirst, 0, 0, 100, 0, {}},
        {OxaLine::kDashFirst, 3, -5, 100, 0, {}},
        {OxaLine::kAdjusted, inf, 1, 100, 0, {}},
        {OxaLine::kAdjusted, std::nan(""), 1, 100, 0, {}},
    };
    for (const Case& c : cases) {
        OxaLine line;
        line.SetSize(OxaUnit(c.length), OxaUnit(0.0));
        line.SetDashType(c.type);
        line.SetDashValues(OxaUnit(c.dash), OxaUnit(c.gap));
        const OxaDashList pattern = line.GetDashPattern();
        EXPECT_EQ(pattern.GetValues(), c.values) << c.type << " " << c.dash << " " << c.gap;
        if (!c.values.empty()) {
            EXPECT_DOUBLE_EQ(pattern.GetPhase(), c.phase) << c.type;
        }
        if (c.type == OxaLine::kAdjusted) {
            EXPECT_TRUE(std::isfinite(line.GetDashOffset()));
        }
    }
    // An explicit pattern wins over type and lengths.
    OxaLine line;
    line.SetDash("1,2,3");
    line.SetDashType(OxaLine::kGapFirst);
    EXPECT_EQ(line.GetDashPattern(), OxaDashList(1, {2, 3}));
}

TEST(OxaLine, ArrowHeads)
{
    auto line = Read<OxaLine>("<line size=\"100,0\" linewidth=\"1\" leftarrow=\"30,1\" rightarrow=\"30,1\" "
                              "strokecolorid=\"5\"/>");
    OxaPolygon left;
    OxaPolygon right;
    ASSERT_TRUE(line->BuildArrowHeads(left, right));
    const double w = 0.8038475772933681; // 3 * tan(15 degrees)
    EXPECT_NEAR(left.GetPosition().x.value, 0.0, 1e-12);
    EXPECT_NEAR(left.GetPosition().y.value, -w, 1e-12);
    EXPECT_NEAR(left.GetWidth().value, 3.0, 1e-12);
    EXPECT_NEAR(left.GetHeight().value, 2 * w, 1e-12);
    const std::vector<double> expected = {0, w, 3, 0, 3, 2 * w};
    const std::vector<double> got = Points(left);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], 1e-12) << i;
    }
    EXPECT_TRUE(left.IsClosed());
    EXPECT_FALSE(left.GetPoints().IsClosed());
    EXPECT_EQ(left.GetLineWidth().value, 0.0);
    EXPECT_EQ(left.GetStrokeColor().GetId(), 5);
    EXPECT_EQ(left.GetFillColor().GetId(), 5);
    // The right head's tip is the end point: position plus its first point.
    EXPECT_NEAR(right.GetPosition().x.value + right.GetPoints().First()->value.x.value, 100.0, 1e-12);
    EXPECT_NEAR(right.GetPosition().y.value + right.GetPoints().First()->value.y.value, 0.0, 1e-12);

    // A turned line turns its heads about its start.
    auto down = Read<OxaLine>("<line position=\"10,10\" size=\"0,50\" linewidth=\"2\" leftarrow=\"60,1\"/>");
    OxaPolygon head;
    OxaPolygon untouched;
    untouched.GetPoints().Append(OxaPoint(7, 7));
    ASSERT_TRUE(down->BuildArrowHeads(head, untouched));
    EXPECT_EQ(untouched.GetPoints().GetCount(), 1); // no right arrow: left alone
    EXPECT_NEAR(head.GetPosition().y.value, 10.0, 1e-12); // the tip (10,10) is the top
    EXPECT_NEAR(head.GetHeight().value, 6.0, 1e-12); // 3 * size * width, downwards

    OxaLine plain;
    EXPECT_FALSE(plain.BuildArrowHeads(head, untouched));
}

TEST(OxaLine, WritesWhatIsSetAndItsAngle)
{
    EXPECT_EQ(Write(*Read<OxaLine>("<line/>")), "<line/>");
    const std::string turned = "<line size=\"10.0,0.0\" angle=\"30.0\"/>";
    EXPECT_EQ(Write(*Read<OxaLine>(turned)), turned);
    // Arrows are written whenever they exist; an attribute makes a 30 degree,
    // size 1 arrow first.
    EXPECT_EQ(Write(*Read<OxaLine>("<line leftarrow=\"\"/>")), "<line leftarrow=\"30.0,1.0\"/>");
    // Texts outside a list leave the value.
    auto line = Read<OxaLine>("<line dashtype=\"GapFirst\" adjustment=\"x\" cap=\"3\"/>");
    EXPECT_EQ(line->GetDashType(), OxaLine::kGapFirst);
    EXPECT_EQ(line->GetAdjustment(), OxaLine::kCentred);
    EXPECT_EQ(line->GetCap(), 0);
}

} // namespace
