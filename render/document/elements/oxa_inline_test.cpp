// The inline marks of label text, and the font and colour references with
// the two roles of their resource: an inline one they own while the id is
// 0, a table's one they borrow otherwise. The ownership cases run clean
// under the address sanitizer only when no inline resource leaks and no
// table resource is deleted by a reference.
#include "render/document/elements/oxa_inline.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_color.h"
#include "render/document/resources/oxa_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

TEST(OxaInlineMarks, AttributeTexts)
{
    EXPECT_EQ(Read<OxaLinebreak>("<linebreak type=\"HARD\"/>")->GetType(), OxaLinebreak::kHard);
    EXPECT_EQ(Write(*Read<OxaLinebreak>("<linebreak type=\"HARD\"/>")), "<linebreak type=\"hard\"/>");
    EXPECT_EQ(Read<OxaLinebreak>("<linebreak type=\"other\"/>")->GetType(), OxaLinebreak::kSoft);
    EXPECT_EQ(Write(*Read<OxaFixedSpace>("<fixedspace/>")), "<fixedspace/>");
    EXPECT_EQ(Read<OxaFixedSpace>("<fixedspace/>")->GetWidth(), 1);
    EXPECT_EQ(Write(*Read<OxaBaseline>("<baseline alignment=\"TOPLINE\" shift=\"-2,mm\"/>")),
        "<baseline shift=\"-2.0,mm\" alignment=\"topline\"/>");
    EXPECT_EQ(Write(*Read<OxaHyphen>("<hyphen/>")), "<hyphen/>");

    auto widths = Read<OxaTextWidths>("<widths values=\"1.5,2,,3\"/>");
    EXPECT_EQ(widths->GetWidths().GetCount(), 3); // 1.5, 2, then 0 for the empty item, and stop
    EXPECT_EQ(widths->GetWidths().GetAt(2), 0.0);
    widths->SetAttribute("values", "4");
    EXPECT_EQ(widths->GetWidths().GetCount(), 4); // appended
    EXPECT_EQ(Write(*Read<OxaTextWidths>("<widths/>")), "<widths/>");
    EXPECT_EQ(Write(*Read<OxaTextWidths>("<widths/>"), false), "<widths values=\"\"/>");
}

TEST(OxaColorref, ColourAttributes)
{
    EXPECT_EQ(Write(*Read<OxaColorref>("<color id=\"3\" overprint=\"yes\"/>", "color")), "<color id=\"3\"/>");
    EXPECT_EQ(
        Write(*Read<OxaColorref>("<color id=\"3\" overprint=\"no\"/>", "color")), "<color id=\"3\" overprint=\"no\"/>");
    // A back colour takes its three attributes only and is never inline.
    auto back = std::make_unique<OxaBackColorref>();
    EXPECT_FALSE(back->SetAttribute("values", "1,0,0"));
    EXPECT_EQ(back->GetInline(), nullptr);
    EXPECT_EQ(Write(*back), "<backcolor/>");
    EXPECT_EQ(back->AsColorref(), nullptr);
    EXPECT_EQ(back->AsBackColorref(), back.get());
    // An inline colour writes itself.
    auto inlineColor = Read<OxaColorref>("<color type=\"rgb\" values=\"0,0,1\"/>", "color");
    ASSERT_NE(inlineColor->GetColor(), nullptr);
    EXPECT_EQ(Write(*inlineColor), "<color type=\"rgb\" values=\"0.0,0.0,1.0\"/>");
}

TEST(OxaFontref, FallsBackToTheFirstFontOfTheTable)
{
    const std::string tables = "<fonttable><font id=\"1\" name=\"Arial\"/><font id=\"4\" name=\"Courier New\"/>"
                               "</fonttable>";
    OxaDocument document;
    ASSERT_TRUE(oxatest::LoadDocument(
        document, "<s-oxa>" + tables + "<page><label><font id=\"3\"/><font id=\"4\"/></label></page></s-oxa>"));
    OxaLabel* label = oxatest::FirstOnPage<OxaLabel>(document);
    ASSERT_NE(label, nullptr);
    std::vector<OxaFontref*> fonts;
    for (OxaElement* child : *label->GetChildren()) {
        fonts.push_back(child->AsText()->AsFontref());
    }
    EXPECT_EQ(fonts[0]->GetId(), 1); // no font 3: the first font, and its id
    EXPECT_EQ(fonts[0]->GetFont(), document.GetFontTable()->FindById(1));
    EXPECT_EQ(fonts[1]->GetFont(), document.GetFontTable()->FindById(4));
    EXPECT_EQ(Write(*fonts[0]), "<font id=\"1\"/>");
}

// An inline font reads back every attribute it writes, also those a font
// table's font has beyond the common ones.
TEST(OxaFontref, InlineFontsReadBackEveryAttributeTheyWrite)
{
    const std::string written = "<font name=\"Times\" namealias=\"$face\" stylealias=\"+italic\" ptsizealias=\"14\" "
                                "size=\"11.0\" spacewidth=\"-3.0\" panose=\"2,11,6,4,2,2,2,2,2,4\"/>";
    auto font = Read<OxaFontref>(written, "font");
    ASSERT_NE(font->GetInline(), nullptr);
    EXPECT_EQ(Write(*font), Write(*font->GetInline()));
    auto again = Read<OxaFontref>(Write(*font), "font");
    EXPECT_EQ(Write(*again), Write(*font));
    EXPECT_NE(Write(*again).find("spacewidth=\"-3.0\""), std::string::npos) << Write(*again);
    EXPECT_NE(Write(*again).find("panose="), std::string::npos) << Write(*again);
    EXPECT_NE(Write(*again).find("namealias="), std::string::npos) << Write(*again);
}

// --- ownership -----------------------------------------------------------------------

TEST(OxaResourceReferences, NameThenIdKeepsTheIdAndLeaksNothing)
{
    auto font = Read<OxaFontref>("<font name=\"Times New Roman\" size=\"11\" id=\"5\"/>", "font");
    EXPECT_EQ(font->GetId(), 5);
    EXPECT_EQ(font->GetFont(), nullptr); // no table yet: not the inline one
    EXPECT_EQ(Write(*font), "<font id=\"5\"/>");
    auto color = Read<OxaColorref>("<color values=\"1,0,0\" type=\"rgb\" id=\"5\"/>", "color");
    EXPECT_EQ(color->GetColor(), nullptr);
    EXPECT_EQ(Write(*color), "<color id=\"5\"/>");
}

TEST(OxaResourceReferences, IdThenNameIgnoresTheName)
{
    auto font = Read<OxaFontref>("<font id=\"5\" name=\"Times New Roman\"/>", "font");
    EXPECT_EQ(font->GetInline(), nullptr);
    EXPECT_EQ(font->GetId(), 5);
    auto inlineFont = Read<OxaFontref>("<font name=\"Times New Roman\" size=\"11\"/>", "font");
    ASSERT_NE(inlineFont->GetFont(), nullptr);
    EXPECT_EQ(Write(*inlineFont), "<font name=\"Times New Roman\" size=\"11.0\"/>");
}

TEST(OxaResourceReferences, AnIdChangedAfterBindingNeverDeletesTheTablesResource)
{
    OxaFontTable fonts;
    fonts.AddDefaultEntries();
    OxaColorTable colors;
    colors.AddDefaultEntries();
    {
        OxaFontref font(fonts.GetFirst()->GetId());
        font.BindToTable(&fonts);
        ASSERT_EQ(font.GetFont(), fonts.GetFirst());
        font.SetId(0); // now it would own an inline font: it has none
        EXPECT_EQ(font.GetFont(), nullptr);
        OxaColorref color(2);
        color.BindToTable(&colors);
        ASSERT_NE(color.GetColor(), nullptr);
        color.SetId(0);
        EXPECT_EQ(color.GetColor(), nullptr);
    }
    // The table's entries outlived the references.
    EXPECT_EQ(fonts.GetCount(), 1);
    EXPECT_NE(colors.FindById(2), nullptr);
    EXPECT_NE(fonts.GetFirst()->Clone(), nullptr);
}

TEST(OxaResourceReferences, CopiesCloneInlineResourcesAndBorrowNothing)
{
    OxaColorTable colors;
    colors.AddDefaultEntries();
    auto color = Read<OxaColorref>("<color type=\"rgb\" values=\"1,0,0\"/>", "color");
    const std::unique_ptr<OxaElement> copy = color->Clone();
    OxaColorref& copied = *copy->AsText()->AsColorref();
    ASSERT_NE(copied.GetColor(), nullptr);
    EXPECT_NE(copied.GetColor(), color->GetColor()); // its own
    color.reset(); // the copy's colour lives on
    EXPECT_EQ(Write(copied), "<color type=\"rgb\" values=\"1.0,0.0,0.0\"/>");

    OxaColorref bound(2);
    bound.BindToTable(&colors);
    OxaColorref boundCopy(bound);
    EXPECT_EQ(boundCopy.GetColor(), nullptr); // binds again where it is read or prepared
    OxaColorref assigned;
    assigned.CopyFrom(bound); // the arrow heads' rule: the same table colour
    EXPECT_EQ(assigned.GetColor(), bound.GetColor());

    // Named, then numbered: a copy takes the id and no inline font.
    auto font = Read<OxaFontref>("<font name=\"Arial\" id=\"3\"/>", "font");
    OxaFontref fontCopy(*font);
    EXPECT_EQ(fontCopy.GetInline(), nullptr);
    EXPECT_EQ(fontCopy.GetId(), 3);
}

TEST(OxaResourceReferences, PreparingMovesInlineResourcesIntoTheTables)
{
    OxaDocument document;
    ASSERT_TRUE(oxatest::LoadDocument(
        document, oxatest::OnPage("<label><font name=\"Verdana\"/><color type=\"rgb\" values=\"0,1,0\"/></label>")));
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Prepare(driver, 0);
    OxaLabel* label = oxatest::FirstOnPage<OxaLabel>(document);
    OxaFontref* font = label->GetFirstChild()->AsText()->AsFontref();
    EXPECT_NE(font->GetId(), 0);
    EXPECT_EQ(font->GetInline(), nullptr);
    EXPECT_EQ(font->GetFont(), document.GetFontTable()->FindById(font->GetId()));
    EXPECT_NE(driver.Text().find("ResolveFontRef 0->" + std::to_string(font->GetId())), std::string::npos);
    // Written as a reference now, and kept in KvDF either way.
    EXPECT_EQ(Write(*font).rfind("<font id=", 0), 0u);

    OxaDocument withInline;
    ASSERT_TRUE(oxatest::LoadDocument(withInline, oxatest::OnPage("<label><font name=\"Verdana\"/></label>")));
    OxaDocument fromKvdf;
    ASSERT_TRUE(oxatest::ThroughKvdf(withInline, fromKvdf));
    EXPECT_EQ(Write(*oxatest::FirstOnPage<OxaLabel>(fromKvdf)), Write(*oxatest::FirstOnPage<OxaLabel>(withInline)));
}

} // namespace
