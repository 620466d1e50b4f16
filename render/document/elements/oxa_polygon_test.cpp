// Polygons, paths and clip paths: point and node texts, bounds of their
// outlines, enumeration texts, what new elements write.
#include "render/document/elements/oxa_polygon.h"

#include "render/document/elements/oxa_element_test_support.h"

#include <gtest/gtest.h>

#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

// Lists the points in order as x, y pairs, taking each coordinate's number and not its unit; an
// empty list gives an empty vector.
std::vector<double> Coordinates(const OxaPointList& points)
{
    std::vector<double> values;
    for (auto* node = points.First(); node != points.End(); node = node->next) {
        values.push_back(node->value.x.value);
        values.push_back(node->value.y.value);
    }
    return values;
}

TEST(OxaPolygon, PointsTextAndBounds)
{
    auto polygon = Read<OxaPolygon>("<polygon position=\"100,50\" points=\"0,0,10,0,5,8\"/>");
    EXPECT_EQ(Coordinates(polygon->GetPoints()), (std::vector<double> {0, 0, 10, 0, 5, 8}));
    OxaString text;
    polygon->GetAttribute("points", text);
    // Each point is written with one decimal and points are joined by ",\r\n", with nothing after
    // the last one.
    EXPECT_STREQ(text.c_str(), "0.0,0.0,\r\n10.0,0.0,\r\n5.0,8.0");
    OxaRect rect;
    ASSERT_TRUE(polygon->GetBounds(rect, true));
    // The points span 0 to 10 across and 0 to 8 down, and the position 100,50 shifts them to
    // 100..110 and 50..58.
    EXPECT_EQ((std::vector<double> {rect.x0, rect.y0, rect.x1, rect.y1}), (std::vector<double> {100, 50, 110, 58}));
    // The far corner of the bounds still counts as contained.
    EXPECT_TRUE(polygon->ContainsPoint(OxaPoint(110, 58)));

    polygon->SetAttribute("points", text.c_str()); // appended to the points there
    // The three points read earlier plus the three appended make six.
    EXPECT_EQ(polygon->GetPoints().GetCount(), 6);

    const struct {
        const char* text;
        std::vector<double> coordinates;
    } cases[] = {
        {"1,2,3", {1, 2}}, // a lone x is dropped
        {"1,2,", {1, 2}},
        {"1;2 3|4", {1, 2, 3, 4}}, // any one character separates
        {"x,2", {}},
        {"", {}},
    };
    // Each case starts from a new polygon, so nothing is appended to earlier points.
    for (const auto& c : cases) {
        OxaPolygon read;
        read.SetAttribute("points", c.text);
        EXPECT_EQ(Coordinates(read.GetPoints()), c.coordinates) << c.text;
    }
}

TEST(OxaPolygon, OutlinesWithoutPointsHaveNoBounds)
{
    OxaRect rect;
    // Elements without points or nodes report no bounds, and ContainsPoint is false even at the
    // origin.
    EXPECT_FALSE(OxaPolygon().GetBounds(rect, true));
    EXPECT_FALSE(OxaPath().GetBounds(rect, true));
    EXPECT_FALSE(OxaClipPath().GetBounds(rect, true));
    EXPECT_FALSE(OxaPolygon().ContainsPoint(OxaPoint()));
    EXPECT_FALSE(OxaClipPath().ContainsPoint(OxaPoint()));

    // A path's bounds hold the flattened curve, not its control points.
    auto path = Read<OxaPath>("<path position=\"5,5\" nodes=\"m,0,0,b,0,10,b,10,10,b,10,0\"/>");
    // The curve runs from 0,0 through controls 0,10 and 10,10 to 10,0, so y(t) = 30t(1-t), which
    // peaks at 7.5 when t = 0.5; with the position that gives 12.5, where the control points would
    // reach 15.
    ASSERT_TRUE(path->GetBounds(rect, true));
    EXPECT_NEAR(rect.y1, 12.5, 1e-12);
    // 14 lies inside the control points' reach but below the flattened curve's bottom of 12.5, so
    // it is outside.
    EXPECT_FALSE(path->ContainsPoint(OxaPoint(10, 14)));
}

TEST(OxaPolygon, EnumerationTexts)
{
    // The polygon's fillmode text leaves the winding rule, while the path's lowercase text sets
    // alternate.
    EXPECT_EQ(Read<OxaPolygon>("<polygon fillmode=\"Alternate\"/>")->GetFillMode(), kOxaFillWinding);
    EXPECT_EQ(Read<OxaPath>("<path fillmode=\"alternate\"/>")->GetFillMode(), kOxaFillAlternate);
    // The clip type text is recognised in upper case.
    EXPECT_EQ(Read<OxaClipPath>("<clippath type=\"CLIPAND\"/>")->GetType(), OxaClipPath::kClipAnd);
    // The second type text does not replace the recognised clipxor.
    EXPECT_EQ(Read<OxaClipPath>("<clippath type=\"clipxor\" type=\"nonsense\"/>")->GetType(), OxaClipPath::kClipXor);
    auto polygon = Read<OxaPolygon>("<polygon cap=\"2\" join=\"1\" cap=\"9\" miter=\"4,mm\"/>");
    EXPECT_EQ(polygon->GetCap(), 2);
    EXPECT_EQ(polygon->GetJoin(), 1);
    // The miter text carries its unit after a comma.
    EXPECT_EQ(polygon->GetMiter().unit, kOxaUnitMm);
}

TEST(OxaPolygon, NewElementsWriteOnlyTheirOutline)
{
    // A new element writes only its point or node list, and the list is empty.
    EXPECT_EQ(Write(*Read<OxaPolygon>("<polygon/>")), "<polygon points=\"\"/>");
    EXPECT_EQ(Write(*Read<OxaPath>("<path/>")), "<path nodes=\"\"/>");
    EXPECT_EQ(Write(*Read<OxaClipPath>("<clippath/>")), "<clippath nodes=\"\"/>");
    // A turned outline keeps its angle.
    for (const char* tag : {"polygon", "path", "clippath"}) {
        // The element is loaded on a page, saved and loaded again, so the angle must survive that
        // round trip for each of the three tags.
        OxaDocument document;
        ASSERT_TRUE(oxatest::LoadDocument(document, oxatest::OnPage(std::string("<") + tag + " angle=\"20\"/>")));
        OxaDocument again;
        ASSERT_TRUE(oxatest::LoadDocument(again, oxatest::SaveDocument(document)));
        OxaGraphic* graphic = oxatest::FirstOnPage<OxaGraphic>(again);
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->GetAngle().value, 20.0) << tag;
    }
}

TEST(OxaPolygon, ColoursAreFoundAndBound)
{
    OxaDocument document;
    ASSERT_TRUE(oxatest::LoadDocument(document,
        "<s-oxa><colortable><color id=\"5\" type=\"rgb\" values=\"1,0,0\"/></colortable>"
        "<page><polygon strokecolorid=\"5\" fillcolorid=\"5\"/></page></s-oxa>"));
    OxaPolygon* polygon = oxatest::FirstOnPage<OxaPolygon>(document);
    ASSERT_NE(polygon, nullptr);
    // The stroke colour is found at load, while the fill colour is not (see the next line).
    EXPECT_NE(polygon->GetStrokeColor().GetColor(), nullptr);
    EXPECT_EQ(polygon->GetFillColor().GetColor(), nullptr); // bound when prepared
    // Both uses name colour 5, and the stroke's use is the one answered.
    EXPECT_EQ(polygon->FindColorUse(5), &polygon->GetStrokeColor());
    EXPECT_EQ(polygon->FindColorUse(7), nullptr);
    // A clip path has no colours, so no id is found.
    EXPECT_EQ(OxaClipPath().FindColorUse(2), nullptr);
}

} // namespace
