// Overlay references: drawing the overlay over the reference's grid, a
// missing overlay, a driver that skips it, an overlay that reaches itself,
// the overlay looked up for searches.
#include "render/document/elements/oxa_overlay_ref.h"

#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_test_elements.h"
#include "render/document/resources/oxa_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using oxatest::LoadDocument;
using oxatest::Read;
using oxatest::Write;

namespace {

// Colour 5 and overlay 7, whose fragment holds a line in colour 5 and a reference back to overlay
// 7. Each test appends a page and the closing tag.
const char* const kOverlays = "<s-oxa><colortable><color id=\"5\" type=\"rgb\" values=\"1,0,0\"/></colortable>"
                              "<overlaytable><overlay id=\"7\"><fragment><line strokecolorid=\"5\"/>"
                              "<overlayref id=\"7\"/></fragment></overlay></overlaytable>";

// Renders page 0 without setup records or page brackets. It returns the recorded calls one per
// line, leaving out those that start with Resolve, so only drawing calls remain.
std::string Walk(OxaDocument& document, OxaRecordingDriver& driver)
{
    driver.SetRecordSetup(false);
    driver.Options().noPageBrackets = true;
    document.Render(driver, 0);
    std::string calls;
    for (const std::string& line : driver.Lines()) {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        if (line.rfind("Resolve", 0) != 0) {
            calls += line + "\n";
        }
    }
    return calls;
}

TEST(OxaOverlayRef, DrawsTheOverlayInEveryCellOnce)
{
    OxaDocument document;
    // With position 10,0 and repetition 2,1,100,0 the expected calls show two cells. Each is
    // translated to 10 and then to 110, and translated back by the same amount afterwards.
    ASSERT_TRUE(LoadDocument(document,
        std::string(kOverlays)
            + "<page><overlayref id=\"7\" position=\"10,0\" repetition=\"2,1,100,0\"/></page></s-oxa>"));
    CapturedLog log;
    OxaRecordingDriver driver;
    // The overlay refers to itself: its reference inside is asked, but the
    // overlay is not drawn again.
    const std::string cell = "OnOverlayRef @0,0\n"
                             "Translate 10,0 @10,0\nTranslate 0,0 @10,0\nBeginFragment @10,0\n"
                             "Translate 0,0 @10,0\nDrawLine @10,0\nTranslate 0,0 @10,0\n"
                             "OnOverlayRef @10,0\nTranslate 0,0 @10,0\nTranslate 0,0 @10,0\n"
                             "EndFragment @10,0\nTranslate 0,0 @10,0\nTranslate -10,0 @0,0\n"
                             "Translate 110,0 @110,0\nTranslate 0,0 @110,0\nBeginFragment @110,0\n"
                             "Translate 0,0 @110,0\nDrawLine @110,0\nTranslate 0,0 @110,0\n"
                             "OnOverlayRef @110,0\nTranslate 0,0 @110,0\nTranslate 0,0 @110,0\n"
                             "EndFragment @110,0\nTranslate 0,0 @110,0\nTranslate -110,0 @0,0\n";
    // The page's fragment wraps one outer OnOverlayRef and both cells. Inside each cell the
    // reference to overlay 7 records OnOverlayRef, but no second line is drawn.
    EXPECT_EQ(Walk(document, driver),
        "Translate 0,0 @0,0\nBeginFragment @0,0\n" + cell + "EndFragment @0,0\nTranslate 0,0 @0,0\n");
    // The self-reference is reported in the log.
    EXPECT_NE(log.Text().find("contains itself"), std::string::npos);

    OxaRecordingDriver skipping;
    // A driver that skips overlays records the reference and draws neither cell.
    skipping.SetSkipOverlays(true);
    EXPECT_EQ(Walk(document, skipping),
        "Translate 0,0 @0,0\nBeginFragment @0,0\nOnOverlayRef @0,0\n"
        "EndFragment @0,0\nTranslate 0,0 @0,0\n");
}

TEST(OxaOverlayRef, AMissingOverlayDrawsNothing)
{
    OxaDocument document;
    // Id 8 is not in the table, so Render stops right after OnOverlayRef.
    ASSERT_TRUE(LoadDocument(document, std::string(kOverlays) + "<page><overlayref id=\"8\"/></page></s-oxa>"));
    OxaRecordingDriver driver;
    EXPECT_EQ(Walk(document, driver),
        "Translate 0,0 @0,0\nBeginFragment @0,0\nOnOverlayRef @0,0\n"
        "EndFragment @0,0\nTranslate 0,0 @0,0\n");
}

TEST(OxaOverlayRef, UsesAreSearchedInTheOverlay)
{
    OxaDocument document;
    ASSERT_TRUE(LoadDocument(document, std::string(kOverlays) + "<page><overlayref id=\"7\"/></page></s-oxa>"));
    OxaOverlayRef* reference = oxatest::FirstOnPage<OxaOverlayRef>(document);
    ASSERT_NE(reference, nullptr);
    CapturedLog log;
    EXPECT_NE(reference->FindColorUse(5), nullptr); // found in the overlay, which refers to itself
    EXPECT_EQ(reference->FindColorUse(6), nullptr);
    // FindOverlayUse compares the id only and returns the reference itself.
    EXPECT_EQ(reference->FindOverlayUse(7), reference);
    EXPECT_EQ(reference->FindOverlayUse(8), nullptr);
    // The document's own search finds colour 5 too.
    EXPECT_NE(document.FindColorUse(5), nullptr);

    // The overlay is looked up again: a table that lost it gives none.
    OxaOverlayTable* overlays = document.GetOverlayTable();
    // The reference is not told of the removal; its next lookup finds nothing.
    overlays->Remove(overlays->FindById(7));
    EXPECT_EQ(reference->ResolveOverlay(), nullptr);
    EXPECT_EQ(reference->FindColorUse(5), nullptr);

    // A document without overlay table gets one when asked.
    OxaDocument plain;
    // A page in a document that has no overlay table, holding a reference to id 3.
    OxaOverlayRef* loose = plain.AppendNew<OxaPage>()->AppendNew<OxaOverlayRef>();
    loose->SetId(3);
    ASSERT_EQ(plain.GetOverlayTable(), nullptr);
    // The search resolves the overlay, which creates the missing table and then finds no entry 3.
    EXPECT_EQ(loose->FindImageUse(1), nullptr);
    EXPECT_NE(plain.GetOverlayTable(), nullptr);
    EXPECT_EQ(OxaOverlayRef().ResolveOverlay(), nullptr); // no document
}

// Overlays reached by many references, each holding many references to the
// next: a search looks into each overlay once, not once per path to it.
TEST(OxaOverlayRef, ASearchLooksIntoEachOverlayOnce)
{
    // A shape that counts its colour searches instead of matching anything.
    struct Probe : oxatest::TestShape {
        int* searched = nullptr;
        std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<Probe>(*this); }
        void* FindColorUse(int32_t) override
        {
            ++*searched;
            return nullptr;
        }
    };
    // Eight levels, each overlay but the last holding ten references to the next. From overlay 1
    // that makes 10 to the 7th paths to the last overlay.
    constexpr int kLevels = 8;
    std::string overlays = "<s-oxa><overlaytable>";
    for (int level = 1; level <= kLevels; ++level) {
        overlays += "<overlay id=\"" + std::to_string(level) + "\"><fragment>";
        // The last level gets no references.
        for (int i = 0; level < kLevels && i < 10; ++i) {
            overlays += "<overlayref id=\"" + std::to_string(level + 1) + "\"/>";
        }
        overlays += "</fragment></overlay>";
    }
    OxaDocument document;
    ASSERT_TRUE(LoadDocument(document, overlays + "</overlaytable><page><overlayref id=\"1\"/></page></s-oxa>"));
    int searched = 0;
    OxaOverlay* last = document.GetOverlayTable()->FindById(kLevels);
    ASSERT_NE(last, nullptr);
    auto probe = std::make_unique<Probe>();
    probe->searched = &searched;
    // The probe goes into the last overlay's first child, its fragment.
    last->GetFirstChild()->AppendChild(std::move(probe));

    OxaOverlayRef* reference = oxatest::FirstOnPage<OxaOverlayRef>(document);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->FindColorUse(5), nullptr);
    // One search reaches the probe once, despite the many paths.
    EXPECT_EQ(searched, 1);
    EXPECT_EQ(reference->FindColorUse(5), nullptr); // and again in the next search
    // Nothing carries over between searches: the second search counts again.
    EXPECT_EQ(searched, 2);
    // The document searches its page and each overlay of its table.
    EXPECT_EQ(document.FindColorUse(5), nullptr);
    // One more for the page's reference chain and one for each of the eight overlays searched from
    // the table, on top of the two before.
    EXPECT_EQ(searched, 2 + 1 + kLevels);
}

TEST(OxaOverlayRef, WritesItsIdFirstAndA1056SnapOption)
{
    EXPECT_EQ(Write(*Read<OxaOverlayRef>("<overlayref/>")), "<overlayref/>");
    // The id is written before position and snap option, and the text must come back unchanged.
    const std::string written = "<overlayref id=\"7\" position=\"1.0,2.0\" snapoption=\"31 | baseline\"/>";
    EXPECT_EQ(Write(*Read<OxaOverlayRef>(written)), written);
    const std::unique_ptr<OxaElement> copy = Read<OxaOverlayRef>(written)->Clone();
    // A clone has no overlay pointer but writes the same text.
    EXPECT_EQ(static_cast<OxaOverlayRef&>(*copy).GetOverlay(), nullptr);
    EXPECT_EQ(Write(*copy), written);
}

} // namespace
