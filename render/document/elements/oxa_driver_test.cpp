// The driver visitor and the walk of a document: the call protocol seen by
// the recording driver, against traces written by hand.
#include "render/document/elements/oxa_driver.h"

#include "render/base/oxa_application.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_test_elements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using oxatest::TestContainer;
using oxatest::TestShape;
using oxatest::TestText;

namespace {

// A document of one A4 page holding a fragment at (10, 20) with a line at
// (5, 5), and a box on the page at (100, 200).
std::unique_ptr<OxaDocument> OnePage()
{
    auto document = std::make_unique<OxaDocument>();
    auto* page = document->AppendNew<OxaPage>();
    auto* fragment = page->AppendNew<OxaFragment>();
    fragment->SetPosition(OxaPoint(10, 20));
    fragment->AppendNew<TestShape>(false, 5, 5);
    page->AppendNew<TestShape>(true, 100, 200);
    return document;
}

std::string Walk(OxaDocument& document, int32_t page, OxaRecordingDriver& driver)
{
    // Setup calls are not recorded, so the trace starts at the first bracket; the setup test
    // leaves them on to see SetDocumentName and the table calls.
    driver.SetRecordSetup(false);
    document.Render(driver, page);
    return driver.Text();
}

TEST(OxaDriverWalk, PageFragmentAndElementsInOrder)
{
    auto document = OnePage();
    OxaRecordingDriver driver;
    // Each line ends with the origin after the call. The fragment at (10, 20) plus its line at (5,
    // 5) draws at @15,25, and every Translate is undone by its negative, so the walk ends at @0,0.
    // The page itself is walked as a fragment at (0, 0).
    EXPECT_EQ(Walk(*document, 0, driver),
        "BeginDocument @0,0\n"
        "SetPageSize 595.2756,841.8898 @0,0\n"
        "BeginPage @0,0\n"
        "Translate 0,0 @0,0\n"
        "BeginFragment @0,0\n"
        "Translate 10,20 @10,20\n"
        "BeginFragment @10,20\n"
        "Translate 5,5 @15,25\n"
        "DrawLine @15,25\n"
        "Translate -5,-5 @10,20\n"
        "EndFragment @10,20\n"
        "Translate -10,-20 @0,0\n"
        "Translate 100,200 @100,200\n"
        "DrawBox @100,200\n"
        "Translate -100,-200 @0,0\n"
        "EndFragment @0,0\n"
        "Translate 0,0 @0,0\n"
        "EndPage @0,0\n"
        "EndDocument @0,0\n");
}

TEST(OxaDriverWalk, SetUpCallsComeFirstAndTwiceForThePreparation)
{
    auto document = OnePage();
    document->SetSourcePath(u"/forms/a.oxa");
    document->SetLinkBase(u"/forms/");
    document->EnsureDefaultResources();
    OxaRecordingDriver driver;
    document->Render(driver, 0);
    const std::string expected = "SetDocumentName \"/forms/a.oxa\" @0,0\n"
                                 "SetLinkBase \"/forms/\" @0,0\n"
                                 "SetTypeResourceTable set @0,0\n"
                                 "SetFontTable set @0,0\n"
                                 "SetColorTable set @0,0\n"
                                 "SetImageDataTable set @0,0\n"
                                 "SetOverlayTable set @0,0\n"
                                 "SetTypeResourceTable set @0,0\n"
                                 "SetFontTable set @0,0\n"
                                 "SetColorTable set @0,0\n"
                                 "SetImageDataTable set @0,0\n"
                                 "SetOverlayTable set @0,0\n"
                                 "BeginDocument @0,0\n";
    // Render sets the name, link base and tables, then the preparation sets the tables a second
    // time, all before BeginDocument; only that prefix is compared.
    EXPECT_EQ(driver.Text().substr(0, expected.size()), expected);
}

TEST(OxaDriverWalk, NoPageBracketsLeavesOnlyFragmentsAndElements)
{
    auto document = OnePage();
    OxaRecordingDriver driver;
    driver.Options().noPageBrackets = true;
    const std::string trace = Walk(*document, 0, driver);
    // noPageBrackets removes the document and page calls but leaves the fragment walk and its
    // origins as they were.
    for (const char* absent : {"BeginDocument", "EndDocument", "SetPageSize", "BeginPage", "EndPage"}) {
        EXPECT_EQ(trace.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(trace.find("BeginFragment @10,20"), std::string::npos);
    EXPECT_NE(trace.find("DrawLine @15,25"), std::string::npos);
    EXPECT_NE(trace.find("DrawBox @100,200"), std::string::npos);
}

TEST(OxaDriverWalk, AllPagesOrTheFirstWhenTheDriverDoesNotRenderAll)
{
    OxaDocument document;
    for (double height : {100.0, 200.0, 300.0}) {
        auto* page = document.AppendNew<OxaPage>();
        page->SetSize(OxaUnit(50.0), OxaUnit(height));
    }
    // Offset 12 skips "SetPageSize ", so "SetPageSize 50,100 @0,0" yields "50,100;".
    const auto pageSizes = [&](int32_t index, bool all) {
        OxaRecordingDriver driver;
        driver.SetRendersAllPages(all);
        std::string sizes;
        Walk(document, index, driver);
        for (const std::string& line : driver.Lines()) {
            if (line.rfind("SetPageSize", 0) == 0) {
                sizes += line.substr(12, line.find(' ', 12) - 12) + ";";
            }
        }
        return sizes;
    };
    // Index -1 draws all three pages only when the driver renders all pages, and otherwise falls
    // back to page 0. Index 2 is the third page, and an index past the end draws nothing.
    EXPECT_EQ(pageSizes(-1, true), "50,100;50,200;50,300;");
    EXPECT_EQ(pageSizes(-1, false), "50,100;");
    EXPECT_EQ(pageSizes(2, true), "50,300;");
    EXPECT_EQ(pageSizes(-2, true), ""); // other negative indices draw nothing
    EXPECT_EQ(pageSizes(3, true), "");
}

TEST(OxaDriverWalk, RepetitionVisitsCellsColumnByColumnAndStops)
{
    OxaDocument document;
    auto* page = document.AppendNew<OxaPage>();
    auto* shape = page->AppendNew<TestShape>(false, 1, 2);
    // Two columns of three cells, 10 apart across and 100 down. The trace shows x = 1 with y = 2,
    // 102 and 202, then x = 11, so a whole column is drawn before the next one.
    shape->Repeat(2, 3, 10, 100);
    page->AppendNew<TestShape>(true, 7, 7);

    OxaRecordingDriver driver;
    driver.Options().noPageBrackets = true;
    Walk(document, 0, driver);
    std::string cells;
    for (const std::string& line : driver.Lines()) {
        if (line.rfind("Draw", 0) == 0) {
            cells += line + ";";
        }
    }
    EXPECT_EQ(cells,
        "DrawLine @1,2;DrawLine @1,102;DrawLine @1,202;DrawLine @11,2;DrawLine @11,102;DrawLine @11,202;"
        "DrawBox @7,7;");

    // Stopped after the first cell, the element draws no more cells; the next
    // element is drawn.
    OxaRecordingDriver stopping;
    stopping.Options().noPageBrackets = true;
    // IsRepetitionStopped answers true after one cell, so only the cell at (1, 2) is drawn, while
    // the box, a separate element, still draws.
    stopping.StopRepetitionAfter(1);
    const std::string trace = Walk(document, 0, stopping);
    EXPECT_EQ(trace,
        "Translate 0,0 @0,0\nBeginFragment @0,0\n"
        "Translate 1,2 @1,2\nDrawLine @1,2\nTranslate -1,-2 @0,0\n"
        "Translate 7,7 @7,7\nDrawBox @7,7\nTranslate -7,-7 @0,0\n"
        "EndFragment @0,0\nTranslate 0,0 @0,0\n");

    // The same document is reused; a zero count yields no cells, so no DrawLine appears at all.
    shape->Repeat(0, 3, 10, 10); // a count of 0 draws nothing
    OxaRecordingDriver none;
    none.Options().noPageBrackets = true;
    EXPECT_EQ(Walk(document, 0, none).find("DrawLine"), std::string::npos);
}

TEST(OxaDriverWalk, HugeRepetitionGridsAreNotWalked)
{
    OxaDocument document;
    auto* page = document.AppendNew<OxaPage>();
    // 65536 by 65536 cells is 4294967296 steps, far beyond the walk's limit, so the grid is
    // refused whole and none of its cells is drawn.
    page->AppendNew<TestShape>()->Repeat(1 << 16, 1 << 16, 1, 1);
    OxaRecordingDriver driver;
    driver.Options().noPageBrackets = true;
    EXPECT_EQ(Walk(document, 0, driver).find("DrawLine"), std::string::npos);
}

TEST(OxaDriverWalk, GroupsAndLabelsBracketTheirChildrenInEachCell)
{
    OxaDocument document;
    auto* page = document.AppendNew<OxaPage>();
    // The group at (10, 0) repeats twice 100 apart, so its brackets appear at @10,0 and @110,0 and
    // its child at one point further in each direction.
    auto* group = page->AppendNew<TestContainer>(false, 10, 0);
    group->Repeat(2, 1, 100, 0);
    group->AppendNew<TestShape>(false, 1, 1);
    // The label at (0, 50) holds a text item and a box at (2, 2), which lands at @2,52.
    auto* label = page->AppendNew<TestContainer>(true, 0, 50);
    label->AppendNew<TestText>();
    label->AppendNew<TestShape>(true, 2, 2);

    const auto visits = [&](bool onDemand, bool answer) {
        OxaRecordingDriver driver;
        driver.Options().noPageBrackets = true;
        driver.Options().labelChildrenOnDemand = onDemand;
        driver.SetBeginLabelAnswer(answer);
        Walk(document, 0, driver);
        std::string calls;
        for (const std::string& line : driver.Lines()) {
            // Translate and fragment lines are dropped so that only brackets and visits are
            // compared.
            if (line.rfind("Translate", 0) != 0 && line.find("Fragment") == std::string::npos) {
                calls += line + ";";
            }
        }
        return calls;
    };
    const std::string groups = "BeginGroup @10,0;DrawLine @11,1;EndGroup @10,0;"
                               "BeginGroup @110,0;DrawLine @111,1;EndGroup @110,0;";
    // With labelChildrenOnDemand clear, the BeginLabel answer is ignored and the children are
    // visited. With it set, the children appear only when BeginLabel answers true. Groups are the
    // same in all three cases.
    EXPECT_EQ(visits(false, false), groups + "BeginLabel @0,50;OnCharacters @0,50;DrawBox @2,52;EndLabel @0,50;");
    EXPECT_EQ(visits(true, true), groups + "BeginLabel @0,50;OnCharacters @0,50;DrawBox @2,52;EndLabel @0,50;");
    EXPECT_EQ(visits(true, false), groups + "BeginLabel @0,50;EndLabel @0,50;");
}

TEST(OxaDriverWalk, EmptyFragmentStillTranslatesThereAndBack)
{
    OxaDocument document;
    auto* page = document.AppendNew<OxaPage>();
    page->AppendNew<OxaFragment>()->SetPosition(OxaPoint(10, 20));
    OxaRecordingDriver driver;
    driver.Options().noPageBrackets = true;
    // A fragment with no children still translates to its position, brackets itself and translates
    // back.
    EXPECT_NE(Walk(document, 0, driver)
                  .find("Translate 10,20 @10,20\nBeginFragment @10,20\nEndFragment @10,20\nTranslate -10,-20 @0,0\n"),
        std::string::npos);
}

TEST(OxaDriverOrigin, MoveOriginToAndTranslateCancel)
{
    OxaDriver driver;
    driver.MoveOriginTo(12.5, -3);
    EXPECT_EQ(driver.GetOriginX(), 12.5);
    EXPECT_EQ(driver.GetOriginY(), -3);
    // MoveOriginTo is absolute: from (12.5, -3) it translates by (-10.5, 5) to reach (2, 2), which
    // Translate(-2, -2) then returns to the origin.
    driver.MoveOriginTo(2, 2); // relative to where it stands
    EXPECT_EQ(driver.GetOriginX(), 2);
    driver.Translate(-2, -2);
    EXPECT_EQ(driver.GetOriginX(), 0);
    EXPECT_EQ(driver.GetOriginY(), 0);
    // The base driver's fixed answers: 72 units per inch, every page for index -1, and repetition
    // never stopped.
    EXPECT_EQ(driver.GetResolution(), 72.0);
    EXPECT_TRUE(driver.RendersAllPages());
    EXPECT_FALSE(driver.IsRepetitionStopped());
}

// Counts live CountedManager objects so the tests can see which managers got deleted and which
// survived.
int g_managersAlive = 0;

class CountedManager : public OxaTypeManager {
public:
    CountedManager() { ++g_managersAlive; }
    ~CountedManager() override { --g_managersAlive; }
    // Lets the tests check that a manager handed to the driver has been enumerated.
    bool EnumerateFonts() override
    {
        enumerated = true;
        return true;
    }
    bool enumerated = false;
};

// An application whose factory fails the first `failures` times.
class FactoryApplication : public OxaGlobal::OxaApplication {
public:
    explicit FactoryApplication(int failures = 0)
    {
        // m_calls counts every factory call; with failures set to 1, the first call returns null
        // and every later one makes a CountedManager.
        SetTypeManagerFactory([this, failures]() -> std::unique_ptr<OxaTypeManager> {
            if (m_calls++ < failures) {
                return nullptr;
            }
            return std::make_unique<CountedManager>();
        });
    }

private:
    int m_calls = 0;
};

TEST(OxaDriverTypeManager, TheSharedOneFirst)
{
    {
        FactoryApplication application;
        // The previous application is restored before the scope ends, so the stack object does not
        // stay installed.
        OxaGlobal::OxaApplication* previous = OxaInstallApplication(&application);
        OxaDriver driver;
        OxaTypeManager* shared = driver.GetTypeManager();
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(static_cast<CountedManager*>(shared)->enumerated);
        EXPECT_FALSE(driver.OwnsTypeManager());
        // The driver borrows the application's manager instead of making one, so OwnsTypeManager
        // is false and both hand out the same object.
        EXPECT_EQ(shared, application.GetTypeManager()); // one per process
        OxaInstallApplication(previous);
    }
    // Leaving the scope destroys the application, which deletes its shared manager; the driver,
    // which borrowed it, deleted nothing.
    EXPECT_EQ(g_managersAlive, 0); // the application deleted its manager

    // Without a factory there is none, and the driver makes none either.
    OxaDriver plain;
    // With the previous application restored, the test expects no manager at all, neither shared
    // nor created.
    EXPECT_EQ(plain.GetTypeManager(), nullptr);
}

TEST(OxaDriverTypeManager, AnOwnOneWhenNoSharedOneCanBeHadIsDeletedWhenReplaced)
{
    CountedManager given;
    {
        // One failure makes the shared request come back null, so the next factory call builds a
        // manager that the driver owns.
        FactoryApplication application(1); // the shared one fails
        OxaGlobal::OxaApplication* previous = OxaInstallApplication(&application);
        OxaDriver driver;
        OxaTypeManager* own = driver.GetTypeManager();
        OxaInstallApplication(previous);
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(driver.OwnsTypeManager());
        EXPECT_TRUE(static_cast<CountedManager*>(own)->enumerated);
        // Two are alive: the given stack manager and the driver's own one.
        EXPECT_EQ(g_managersAlive, 2);
        // Replacing an owned manager deletes it; the driver then borrows the given one.
        driver.SetTypeManager(&given); // the own one goes
        EXPECT_EQ(g_managersAlive, 1);
        EXPECT_FALSE(driver.OwnsTypeManager());
        EXPECT_EQ(driver.GetTypeManager(), &given);
    }
    // The given manager survives the driver's destruction and goes only when the test's stack
    // frame ends.
    EXPECT_EQ(g_managersAlive, 1); // the given one is never deleted by the driver
}

} // namespace
