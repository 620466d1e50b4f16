// Bookmarks, language marks and links: style texts, aliases, texts as
// UTF-8, and what each writes.
#include "render/document/elements/oxa_marks.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_recording_driver.h"

#include <gtest/gtest.h>

#include <string>

using oxatest::Read;
using oxatest::Write;

namespace {

// Styles read as bits. bold|italic gives 3 and italic alone gives 2 (from the alias cases), so
// bold is 1, and ITALIC|UNDERLINE gives 0x102, so underline is 0x100. Names are read in any case
// and written in lower case, joined by '|'.
TEST(OxaBookmark, StyleTexts)
{
    auto bookmark = Read<OxaBookmark>("<bookmark style=\"bold italic\"/>");
    EXPECT_EQ(bookmark->GetStyle(), 3);
    EXPECT_EQ(Write(*bookmark), "<bookmark style=\"bold|italic\"/>");
    EXPECT_EQ(Read<OxaBookmark>("<bookmark style=\"ITALIC|UNDERLINE\"/>")->GetStyle(), 0x102);
    EXPECT_EQ(Read<OxaBookmark>("<bookmark style=\"normal\"/>")->GetStyle(), 0);
    EXPECT_EQ(Write(*Read<OxaBookmark>("<bookmark/>")), "<bookmark/>");
    // Passing false writes every attribute with its default, such as colour id 2 and style normal.
    EXPECT_EQ(Write(*Read<OxaBookmark>("<bookmark/>"), false),
        "<bookmark name=\"\" value=\"\" format=\"\" level=\"0\" repeat=\"no\" colorid=\"2\" style=\"normal\"/>");
    EXPECT_EQ(OxaBookmark().GetPropertyNumber("format", false), 3);
}

TEST(OxaBookmark, AliasesApplyWhenPrepared)
{
    struct Case {
        const char* attributes;
        int32_t style;
        const char* name;
    };
    // A signed alias edits the style that was read: "-bold +underline" turns 1 into 0x100. An
    // unsigned alias replaces the style, and spaces and case in the alias are ignored. A name
    // alias that is empty or starts with '$' leaves the name as read, and a character reference in
    // the alias comes back as UTF-8 bytes.
    const Case cases[] = {
        {"style=\"bold\" stylealias=\"-bold +underline\"", 0x100, ""},
        {"style=\"bold\" stylealias=\"italic\"", 2, ""}, // no sign: a new style
        {"style=\"bold\" stylealias=\"  +ITALIC  \"", 3, ""},
        {"namealias=\"$chapter\" name=\"kept\"", 0, "kept"}, // a placeholder left in
        {"namealias=\"\" name=\"kept\"", 0, "kept"},
        {"namealias=\"Chapter &#8470;\" level=\"1\" levelalias=\"4\"", 0, "Chapter \xE2\x84\x96"},
    };
    for (const Case& c : cases) {
        auto bookmark = Read<OxaBookmark>(std::string("<bookmark ") + c.attributes + "/>");
        OxaRecordingDriver driver;
        driver.SetRecordSetup(false);
        bookmark->Prepare(driver);
        EXPECT_EQ(bookmark->GetStyle(), c.style) << c.attributes;
        OxaString name;
        bookmark->GetAttribute("name", name);
        EXPECT_STREQ(name.c_str(), c.name) << c.attributes;
        EXPECT_EQ(driver.Text(), "ResolveColorRef 2->2 @0,0\n"); // its colour first
    }
    auto level = Read<OxaBookmark>("<bookmark level=\"1\" levelalias=\"4\" repeatalias=\"yes\"/>");
    // A plain OxaDriver is enough here, since only the bookmark's fields are checked after
    // Prepare.
    OxaDriver driver;
    level->Prepare(driver);
    EXPECT_EQ(level->GetLevel(), 4);
    EXPECT_TRUE(level->GetRepeat());
}

TEST(OxaLanguage, AliasesAndTexts)
{
    auto language = Read<OxaLanguage>("<language name=\"en\" namealias=\"fr\" hyphenatealias=\"yes\"/>");
    OxaDriver driver;
    language->Prepare(driver);
    EXPECT_TRUE(language->GetName().Equals(u"fr"));
    EXPECT_TRUE(language->GetHyphenate());
    // Each alias is written back after the value it set.
    EXPECT_EQ(Write(*language), "<language name=\"fr\" hyphenate=\"yes\" namealias=\"fr\" hyphenatealias=\"yes\"/>");
}

TEST(OxaLink, TextsAreUtf8)
{
    EXPECT_EQ(Write(*Read<OxaLink>("<link/>")), "<link/>");
    OxaLink link;
    // SetAttribute takes UTF-8: GetTitle gives the same text as UTF-16, and Write gives the UTF-8
    // bytes back.
    link.SetAttribute("title", "caf\xC3\xA9");
    EXPECT_TRUE(link.GetTitle().Equals(u"caf\u00E9"));
    EXPECT_EQ(Write(link), "<link title=\"caf\xC3\xA9\"/>");
    OxaRecordingDriver driver;
    // Render returns false for a link, and the driver sees only OnLink, at the origin.
    EXPECT_FALSE(link.Render(driver));
    EXPECT_EQ(driver.Text(), "OnLink @0,0\n");
}

} // namespace
