// The graphic base and the group: snap option texts, bounds and hit tests,
// the repetition walk and its limit, what a group holds, writes and draws.
#include "render/document/elements/oxa_graphic.h"

#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_line.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_test_elements.h"
#include "render/document/elements/oxa_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using oxatest::Read;
using oxatest::TestShape;
using oxatest::Write;

namespace {

std::vector<double> Edges(const OxaRect& rect)
{
    return {rect.x0, rect.y0, rect.x1, rect.y1};
}

TEST(OxaGraphic, SnapOptionTexts)
{
    struct Case {
        const char* text;
        int32_t option;
        const char* written;
    };
    const Case cases[] = {
        {"32 | LOCKED", 0x800 | 0x2, "32 | locked"},
        {"nothing", 0x1000, "11"},
        {"", 0x1000, "11"},
        {"13 baseline background", 0x4000 | 0x20 | 0x1, "13 | baseline | background"},
        {"33|locked|baseline", 0x10 | 0x20 | 0x2, "33 | baseline | locked"},
        {"21 12", 0x2000, "12"}, // the first position of the list that occurs
        {"31 | baseline", 1056, "31 | baseline"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OxaParseSnapOption(c.text), c.option) << c.text;
        EXPECT_STREQ(OxaFormatSnapOption(c.option).c_str(), c.written) << c.text;
    }
    // Reading replaces every bit that was set before.
    TestShape shape;
    shape.SetSnapOption(0x2000 | 0x1 | 0x2);
    shape.SetAttribute("snapoption", "22");
    EXPECT_EQ(shape.GetSnapOption(), 0x100);
}

TEST(OxaGraphic, BoundsAreNormalisedAndIgnoreTheAngle)
{
    TestShape shape(false, 10, 20, -5, 8);
    OxaRect rect;
    ASSERT_TRUE(shape.GetBounds(rect, true));
    EXPECT_EQ(Edges(rect), (std::vector<double> {5, 20, 10, 28}));
    ASSERT_TRUE(shape.GetBounds(rect, false));
    EXPECT_EQ(Edges(rect), (std::vector<double> {-5, 0, 0, 8}));

    shape.SetAngle(OxaUnit(45.0));
    shape.Repeat(3, 3, 100, 100);
    EXPECT_TRUE(shape.ContainsPoint(OxaPoint(10, 24))); // the right edge counts
    EXPECT_FALSE(shape.ContainsPoint(OxaPoint(10.001, 24)));
    EXPECT_FALSE(shape.ContainsPoint(OxaPoint(105, 124))); // another cell does not
}

TEST(OxaGraphic, RotatedBoundsTurnAboutThePosition)
{
    TestShape shape(false, 10, 20, 30, 10);
    shape.SetAngle(OxaUnit(90.0));
    OxaPoint corners[4];
    ASSERT_TRUE(shape.GetRotatedBounds(corners, true));
    // (10,20) stays; (40,20) turns to (10,50); (40,30) to (0,50); (10,30)
    // to (0,20).
    const double expected[4][2] = {{10, 20}, {10, 50}, {0, 50}, {0, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x.value, expected[i][0], 1e-9) << i;
        EXPECT_NEAR(corners[i].y.value, expected[i][1], 1e-9) << i;
    }
    ASSERT_TRUE(shape.GetRotatedBounds(corners, false)); // unturned, unplaced
    EXPECT_EQ(corners[2].x.value, 30.0);
    EXPECT_EQ(corners[2].y.value, 10.0);
}

// Grids up to the limit are drawn cell by cell; a larger one not at all,
// logged once.
TEST(OxaGraphic, RepetitionLimit)
{
    const auto cells = [](int32_t xCount, int32_t yCount) {
        TestShape shape;
        shape.Repeat(xCount, yCount, 1, 1);
        OxaRecordingDriver driver;
        shape.Render(driver);
        size_t drawn = 0;
        for (const std::string& line : driver.Lines()) {
            drawn += line.rfind("DrawLine", 0) == 0 ? 1 : 0;
        }
        return drawn;
    };
    EXPECT_EQ(cells(1000, 100), 100000u);
    CapturedLog log;
    EXPECT_EQ(cells(1000, 101), 0u);
    EXPECT_EQ(cells(1 << 16, 1 << 16), 0u); // the product does not wrap
    EXPECT_NE(log.Text().find("Repetition grid too large"), std::string::npos);
    EXPECT_EQ(cells(-2, 5), 0u);
}

// Grids inside grids, overlays drawn in every cell of a grid and labels
// with many text items in many cells multiply: the walk as a whole stops
// at the bound of the document's budget, each grid staying within its own.
TEST(OxaGraphic, NestedGridsAndOverlaysStopAtTheWalksBound)
{
    struct Counting : OxaDriver {
        int64_t lines = 0;
        int64_t characters = 0;
        bool DrawLine(OxaLine*) override
        {
            ++lines;
            return true;
        }
        bool OnCharacters(OxaCharacters*) override
        {
            ++characters;
            return true;
        }
    };
    const std::string grid = "repetition=\"1000,100,1,1\"";
    std::string items;
    for (int i = 0; i < 100; ++i) {
        items += "<hyphen/>x";
    }
    struct Case {
        const char* what;
        std::string document;
    };
    const Case cases[] = {
        {"group", oxatest::OnPage("<group " + grid + "><line " + grid + "/></group>")},
        {"overlay",
            "<s-oxa><overlaytable><overlay id=\"1\"><fragment><line " + grid
                + "/></fragment></overlay></overlaytable><page><overlayref id=\"1\" " + grid + "/></page></s-oxa>"},
        {"label", oxatest::OnPage("<label fontid=\"0\" " + grid + ">" + items + "</label>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OxaDocument document;
        ASSERT_TRUE(oxatest::LoadDocument(document, c.document));
        CapturedLog log;
        Counting driver;
        document.Render(driver, 0);
        EXPECT_GT(driver.lines + driver.characters, 0);
        EXPECT_LE(driver.lines + driver.characters, document.Budget().Limits().maxElements);
        EXPECT_TRUE(document.Budget().HasLeftOut());
        EXPECT_NE(log.Text().find("maxLayoutElements"), std::string::npos);
    }
}

// A driver that walks without a document's budget keeps the walk's own
// bound.
TEST(OxaGraphic, AWalkWithoutADocumentStopsAtItsOwnBound)
{
    OxaDriver driver;
    CapturedLog log;
    EXPECT_TRUE(driver.TakeWalkSteps(kOxaMaxWalkSteps));
    EXPECT_FALSE(driver.TakeWalkSteps(1));
    EXPECT_TRUE(driver.TakePathPoints(kOxaMaxWalkSteps));
    EXPECT_FALSE(driver.TakePathPoints(1));
    EXPECT_NE(log.Text().find("more to draw than a walk takes"), std::string::npos);
}

// The document's budget bounds what a walk draws: elements after
// repetition (a grid's cells, grids inside grids) and the points of paths
// and polygons in every cell. What does not fit is not drawn, whole grids
// at a time, and the document knows that it left something out.
TEST(OxaGraphic, TheDocumentsBudgetBoundsElementsAndPathPoints)
{
    struct Counting : OxaDriver {
        int64_t boxes = 0;
        int64_t outlines = 0;
        bool DrawBox(OxaBox*) override
        {
            ++boxes;
            return true;
        }
        bool DrawPolygon(OxaPolygon*) override
        {
            ++outlines;
            return true;
        }
        bool DrawPath(OxaPath*) override
        {
            ++outlines;
            return true;
        }
    };
    const std::string square = "<polygon points=\"0,0,10,0,10,10,0,10\" repetition=\"10,1,20,0\"/>";
    const std::string path = "<path nodes=\"m,0,0,l,10,0,l,10,10,l,0,10\" repetition=\"5,1,20,0\"/>";
    struct Case {
        const char* what;
        std::string content;
        int64_t maxElements;
        int64_t maxPathPoints;
        int64_t boxes;
        int64_t outlines;
        bool leftOut;
    };
    const Case cases[] = {
        {"a grid that fits", "<box repetition=\"10,10,1,1\"/>", 1000, 1000, 100, 0, false},
        // The group's 50 cells, then four of its 50 grids of 1000 boxes.
        {"grids in a grid", "<group repetition=\"50,1,1,0\"><box repetition=\"100,10,1,1\"/></group>", 5000, 1000, 4000,
            0, true},
        {"a grid past the elements", "<box repetition=\"100,100,1,1\"/>", 9999, 1000, 0, 0, true},
        {"polygons that fit", square, 1000, 40, 0, 10, false},
        {"polygons past the points", square, 1000, 39, 0, 0, true},
        {"paths that fit", path, 1000, 1000, 0, 5, false},
        {"paths past the points", path, 1000, 5, 0, 0, true},
        // A grid refused for its points leaves room for the next one.
        {"one past, one within", square + path, 1000, 25, 0, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OxaDocument document;
        OxaBudgetLimits limits;
        limits.maxElements = c.maxElements;
        limits.maxPathPoints = c.maxPathPoints;
        document.Budget().SetLimits(limits);
        ASSERT_TRUE(oxatest::LoadDocument(document, oxatest::OnPage(c.content)));
        Counting driver;
        document.Render(driver, 0);
        EXPECT_EQ(driver.boxes, c.boxes);
        EXPECT_EQ(driver.outlines, c.outlines);
        EXPECT_EQ(document.Budget().HasLeftOut(), c.leftOut);
    }
}

// A document of more elements than its budget keeps the first ones it
// reads, in either form it comes in; a later load counts again.
TEST(OxaGraphic, TheDocumentsBudgetBoundsTheElementsRead)
{
    std::string boxes;
    for (int i = 0; i < 200; ++i) {
        boxes += "<box position=\"" + std::to_string(i) + ",0\"/>";
    }
    const std::string text = oxatest::OnPage(boxes);
    OxaBudgetLimits limits;
    limits.maxElements = 50;
    auto pageChildren = [](OxaDocument& document) {
        OxaFragment* page = document.GetPage(0);
        OxaList* children = page ? page->GetChildren() : nullptr;
        return children ? children->GetCount() : -1;
    };

    OxaDocument full;
    ASSERT_TRUE(oxatest::LoadDocument(full, text));
    EXPECT_EQ(pageChildren(full), 200);
    EXPECT_FALSE(full.Budget().HasLeftOut());

    OxaDocument xml;
    xml.Budget().SetLimits(limits);
    ASSERT_TRUE(oxatest::LoadDocument(xml, text));
    EXPECT_GT(pageChildren(xml), 0);
    EXPECT_LT(pageChildren(xml), 50); // the page is an element too
    EXPECT_TRUE(xml.Budget().HasLeftOut());

    OxaDocument kvdf;
    kvdf.Budget().SetLimits(limits);
    ASSERT_TRUE(oxatest::ThroughKvdf(full, kvdf));
    EXPECT_GT(pageChildren(kvdf), 0);
    EXPECT_LT(pageChildren(kvdf), 50);
    EXPECT_TRUE(kvdf.Budget().HasLeftOut());

    // The next load of a small document starts afresh.
    ASSERT_TRUE(oxatest::LoadDocument(xml, oxatest::OnPage("<box/><box/>")));
    EXPECT_EQ(pageChildren(xml), 2);
    EXPECT_FALSE(xml.Budget().HasLeftOut());
}

TEST(OxaGraphic, KvdfCarriesTheSharedProperties)
{
    auto line = Read<OxaLine>("<line angle=\"30\" snap=\"1,2\" gridid=\"7\" snapoption=\"23 | background\" "
                              "repetition=\"2,3,4,5\" cap=\"2\"/>");
    OxaDocument document;
    document.AppendNew<OxaPage>()->AppendChild(line->Clone());
    OxaDocument copy;
    ASSERT_TRUE(oxatest::ThroughKvdf(document, copy));
    OxaLine* read = oxatest::FirstOnPage<OxaLine>(copy);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Write(*read), Write(*line));
    EXPECT_EQ(read->GetCap(), 2); // the value names "0" to "2" map to their codes
}

// --- groups ------------------------------------------------------------------------

TEST(OxaGroup, HoldsEveryDrawableKindAndTheMarks)
{
    auto group = Read<OxaGroup>("<group><group/><line/><box/><oval/><image/><label/><polygon/><path/><clippath/>"
                                "<barcode/><overlayref/><link/><bookmark/><language/><unknown/></group>");
    std::vector<std::string> kinds;
    for (OxaElement* child : *group->GetChildren()) {
        kinds.push_back(child->GetClassName());
        EXPECT_EQ(child->GetParent(), group.get());
    }
    EXPECT_EQ(kinds,
        (std::vector<std::string> {"group", "line", "box", "oval", "image", "label", "polygon", "path", "clippath",
            "barcode", "overlayref", "link", "bookmark", "language"}));

    // KvDF keeps all of them, nested groups too.
    OxaDocument document;
    document.AppendNew<OxaPage>()->AppendChild(group->Clone());
    OxaDocument copy;
    ASSERT_TRUE(oxatest::ThroughKvdf(document, copy));
    OxaGroup* read = oxatest::FirstOnPage<OxaGroup>(copy);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetChildren()->GetCount(), 14);
    EXPECT_EQ(Write(*read), Write(*group));
}

TEST(OxaGroup, WritesItsAngleAndSnappingWhenTheyAreSet)
{
    EXPECT_EQ(Write(*Read<OxaGroup>("<group/>")), "<group>\r\n</group>");
    EXPECT_EQ(Write(*Read<OxaGroup>("<group/>"), false),
        "<group position=\"0.0,0.0\" size=\"0.0,0.0\" repetition=\"1,1,0.0,0.0\">\r\n</group>");
    const std::string turned
        = "<group position=\"1.0,2.0\" angle=\"30.0\" snap=\"1.0,1.0\" gridid=\"2\" snapoption=\"12\">\r\n</group>";
    EXPECT_EQ(Write(*Read<OxaGroup>(turned)), turned);
    EXPECT_EQ(Write(*Read<OxaGroup>(turned), false),
        "<group position=\"1.0,2.0\" size=\"0.0,0.0\" repetition=\"1,1,0.0,0.0\" angle=\"30.0\" snap=\"1.0,1.0\" "
        "gridid=\"2\" snapoption=\"12\">\r\n</group>");
}

TEST(OxaGroup, DrawsGraphicsInEveryCellButNotItsMarks)
{
    auto group = Read<OxaGroup>("<group position=\"10,0\" repetition=\"0,2,5,5\"><line/></group>");
    OxaRecordingDriver none;
    group->Render(none);
    EXPECT_TRUE(none.Lines().empty()); // no cell, no children either

    group = Read<OxaGroup>("<group position=\"10,0\" repetition=\"2,1,100,0\"><line position=\"1,1\"/>"
                           "<link/><bookmark/><language/></group>");
    OxaRecordingDriver driver;
    group->Render(driver);
    EXPECT_EQ(driver.Text(),
        "Translate 10,0 @10,0\nBeginGroup @10,0\nTranslate 1,1 @11,1\nDrawLine @11,1\nTranslate -1,-1 @10,0\n"
        "EndGroup @10,0\nTranslate -10,0 @0,0\n"
        "Translate 110,0 @110,0\nBeginGroup @110,0\nTranslate 1,1 @111,1\nDrawLine @111,1\nTranslate -1,-1 @110,0\n"
        "EndGroup @110,0\nTranslate -110,0 @0,0\n");
    const std::unique_ptr<OxaElement> copy = group->Clone();
    EXPECT_EQ(copy->GetChildList()->GetCount(), 4); // kept and copied
}

} // namespace
