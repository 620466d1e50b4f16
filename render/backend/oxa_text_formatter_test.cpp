// The paragraph formatter through the recording driver: labels of a face
// whose widths and ratios are set by hand (HandCatalog), laid out, and each
// run's place, advances and line compared with values worked out from the
// layout rules. A 10-point line is 7.35 up and 2.65 down; auto spacing puts
// the next line 1.2 x 10 = 12 lower.
#include "render/backend/oxa_text_formatter.h"

#include "render/backend/oxa_backend_test_support.h"

#include "platform/text/unicode.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using oxabackendtest::HandCatalog;
using oxabackendtest::InstalledFormatter;

struct Options {
    bool wrap = false;
    int32_t vertical = 0;
    bool fit = false;
};

std::string DocumentText(const std::string& labelSize, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<s-oxa version=\"1.06.002\">\n<fonttable>\n"
           "<font id=\"1\" name=\"Test\" size=\"10\"/>\n"
           "<font id=\"2\" name=\"Test\" size=\"10\" style=\"smallcaps\"/>\n"
           "<font id=\"3\" name=\"Test\" size=\"10\" style=\"superscript\"/>\n"
           "<font id=\"4\" name=\"Test\" size=\"20\"/>\n"
           "</fonttable>\n<page size=\"500,500\">\n<label position=\"0,0\" size=\""
        + labelSize + "\" fontid=\"1\">" + body + "</label>\n</page>\n</s-oxa>\n";
}

bool Load(OxaDocument& document, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

void Configure(OxaRecordingDriver& driver, HandCatalog& catalog, const Options& options)
{
    driver.SetTypeManager(&catalog);
    driver.Options().wrapText = options.wrap;
    driver.Options().verticalAlignment = options.vertical;
    driver.Options().fitToFrame = options.fit;
}

// The runs as the recording driver writes them, without the origin.
std::vector<std::string> Runs(const std::string& labelSize, const std::string& body, const Options& options = {})
{
    InstalledFormatter installed;
    HandCatalog catalog;
    OxaDocument document;
    EXPECT_TRUE(Load(document, DocumentText(labelSize, body))) << body;
    OxaRecordingDriver driver;
    Configure(driver, catalog, options);
    document.Render(driver, 0);
    std::vector<std::string> runs;
    for (const std::string& line : driver.Lines()) {
        if (line.rfind("OnCharacters", 0) == 0) {
            runs.push_back(line.substr(0, line.rfind(" @")));
        }
    }
    return runs;
}

OxaLabel* FirstLabel(OxaDocument& document)
{
    OxaFragment* page = document.GetPage(0);
    if (!page) {
        return nullptr;
    }
    for (OxaElement* child : *page->GetChildren()) {
        if (OxaGraphic* graphic = child->AsGraphic(); graphic && graphic->AsLabel()) {
            return graphic->AsLabel();
        }
    }
    return nullptr;
}

struct LayoutCase {
    const char* name;
    const char* size;
    const char* body;
    Options options;
    std::vector<std::string> runs;
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextFormatterLayout : public testing::TestWithParam<LayoutCase> { };

TEST_P(TextFormatterLayout, PlacesRunsAsTheRulesGive)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(Runs(c.size, c.body, c.options), c.runs);
}

const LayoutCase kLayoutCases[] = {
    {"AutoSpacing", "100,50", "ab<linebreak/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,12", "OnCharacters \"cd\" 0,19.35 [5 5] line 12,22"}},
    // Relative 2: the next line 2 x 10 lower.
    {"RelativeSpacing", "100,50", "<paragraph linespacingtype=\"relative\" linespacingvalue=\"2\"/>ab<linebreak/>cd",
        {}, {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,20", "OnCharacters \"cd\" 0,27.35 [5 5] line 20,30"}},
    // Fixed 14: the first baseline at the ascent, the next 14 lower.
    {"FixedSpacing", "100,50", "<paragraph linespacingtype=\"fixed\" linespacingvalue=\"14\"/>ab<linebreak/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,10", "OnCharacters \"cd\" 0,21.35 [5 5] line 10,24"}},
    {"Centered", "100,50", "<paragraph textalignment=\"centered\"/>ab", {},
        {"OnCharacters \"ab\" 45,7.35 [5 5] line 0,10"}},
    {"Right", "100,50", "<paragraph textalignment=\"right\" rightindent=\"4\"/>ab", {},
        {"OnCharacters \"ab\" 86,7.35 [5 5] line 0,10"}},
    // Justified with a left indent of 20: the blank of the first line takes
    // (100 - 20 - 12.5) / 1 more; the last line keeps its indent.
    {"JustifiedKeepsTheIndentOnItsLastLine", "100,50",
        "<paragraph textalignment=\"justified\" leftindent=\"20\"/>a b<linebreak/>c d", {},
        {"OnCharacters \"a b\" 20,7.35 [5 70 5] line 0,12", "OnCharacters \"c d\" 20,19.35 [5 2.5 5] line 12,22"}},
    // The last line of a justified paragraph is aligned by its base bits.
    {"JustifiedLastLineCentred", "100,50", "<paragraph textalignment=\"centered|justified\"/>ab", {},
        {"OnCharacters \"ab\" 45,7.35 [5 5] line 0,10"}},
    // A trailing blank counts neither for the line nor for the extra room,
    // and gives back what it was given.
    {"JustifiedTrailingBlank", "100,50", "<paragraph textalignment=\"justified\"/>a b <linebreak/>cd", {},
        {"OnCharacters \"a b \" 0,7.35 [5 90 5 2.5] line 0,12", "OnCharacters \"cd\" 0,19.35 [5 5] line 12,22"}},
    // Tab stops 100 and 200 with the text at 150: to 200.
    {"TabToStop", "400,50", "<paragraph tabstops=\"100,200\"/>MMM&#9;b", {},
        {"OnCharacters \"MMM\tb\" 0,7.35 [50 50 50 50 5] line 0,10"}},
    // At 250 without stops: to the next multiple of 64.8, 259.2.
    {"TabToInterval", "400,50", "MMMMM&#9;b", {},
        {"OnCharacters \"MMMMM\tb\" 0,7.35 [50 50 50 50 50 9.2 5] line 0,10"}},
    // Not exactly left: the tab keeps its measured width.
    {"TabInCentredParagraph", "400,50", "<paragraph textalignment=\"centered\"/>a&#9;b", {},
        {"OnCharacters \"a\tb\" 192.5,7.35 [5 5 5] line 0,10"}},
    {"EmptyLineKeepsItsHeight", "100,50", "ab<linebreak/><linebreak/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,12", "OnCharacters \"cd\" 0,31.35 [5 5] line 24,34"}},
    {"CollapseEmpty", "100,50", "<paragraph collapseempty=\"yes\"/>ab<linebreak/><linebreak/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,12", "OnCharacters \"cd\" 0,19.35 [5 5] line 12,22"}},
    // A font change on a collapsed line holds for the next: "cd" in 20
    // points, ascent 14.7 below the first line's next top of 12.
    {"CollapsedLineKeepsItsFont", "100,50",
        "<paragraph collapseempty=\"yes\"/>ab<linebreak/><font id=\"4\"/><linebreak/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,12", "OnCharacters \"cd\" 0,26.7 [10 10] line 12,32"}},
    {"SpaceBeforeAndAfter", "100,50", "<paragraph spaceafter=\"4\"/>ab<paragraph spacebefore=\"6\"/>cd", {},
        {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,16", "OnCharacters \"cd\" 0,29.35 [5 5] line 16,32"}},
    // A 20-point run raises the line: ascent 14.7, descent 5.3.
    {"TwoFontsOnALine", "100,50", "ab<font id=\"4\"/>cd", {},
        {"OnCharacters \"ab\" 0,14.7 [5 5] line 0,20", "OnCharacters \"cd\" 10,14.7 [10 10] line 0,20"}},
    // A raise of 3 makes the line 3 taller above; the run sits 3 up.
    {"BaselineShift", "100,50", "<baseline shift=\"-3\"/>ab", {}, {"OnCharacters \"ab\" 0,7.35 [5 5] line 0,13"}},
    // Small capitals: "b" is drawn as "B" at 0.8 of the size and measured
    // so, 0.8 x 6.
    {"SmallCapitalsMeasuredAsDrawn", "100,50", "<font id=\"2\"/>Bb", {},
        {"OnCharacters \"Bb\" 0,7.35 [6 4.8] line 0,10"}},
    // Superscript: 0.63 of the width, raised by 0.37 of the ascent.
    {"Superscript", "100,50", "<font id=\"3\"/>a", {}, {"OnCharacters \"a\" 0,4.6305 [3.15] line 0,10"}},
    // Wrapping: the blank stays at the end of the first line.
    {"WrapAtBlank", "30,50", "abc def", {true},
        {"OnCharacters \"abc \" 0,7.35 [5 5 5 2.5] line 0,12", "OnCharacters \"def\" 0,19.35 [5 5 5] line 12,22"}},
    // The hyphen stays on the first line.
    {"WrapAfterHyphen", "17,50", "ab-cd", {true},
        {"OnCharacters \"ab-\" 0,7.35 [5 5 5] line 0,12", "OnCharacters \"cd\" 0,19.35 [5 5] line 12,22"}},
    // A word wider than the label breaks at the last character that fits.
    {"ForcedBreak", "17,50", "abcdefgh", {true},
        {"OnCharacters \"abc\" 0,7.35 [5 5 5] line 0,12", "OnCharacters \"def\" 0,19.35 [5 5 5] line 12,24",
            "OnCharacters \"gh\" 0,31.35 [5 5] line 24,34"}},
    // Not even one character fits: it stays on its line.
    {"ForcedBreakKeepsOneCharacter", "3,50", "ab", {true},
        {"OnCharacters \"a\" 0,7.35 [5] line 0,12", "OnCharacters \"b\" 0,19.35 [5] line 12,22"}},
    {"VerticalBottom", "100,50", "ab", {false, 8}, {"OnCharacters \"ab\" 0,47.35 [5 5] line 40,50"}},
    {"VerticalMiddle", "100,50", "ab", {false, 16}, {"OnCharacters \"ab\" 0,27.35 [5 5] line 20,30"}},
    // 100 wide in a label of 50: half the scale.
    {"FitToFrame", "50,100", "MM", {false, 0, true}, {"OnCharacters \"MM\" 0,3.675 [25 25] line 0,5"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextFormatterLayout, testing::ValuesIn(kLayoutCases),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(TextFormatter, BreakRules)
{
    struct Case {
        char16_t previous;
        char16_t candidate;
        char16_t next;
        bool allowed;
    };
    const Case cases[] = {
        {u'a', u' ', u'b', true},
        // A blank after an opening parenthesis, before a letter.
        {u'(', u' ', u'b', false},
        {u'(', u' ', u' ', true},
        {u'(', u' ', 0, true},
        // An opening bracket before a blank.
        {0, u'(', u' ', true},
        {u' ', u'(', u' ', true},
        {u'a', u'(', u' ', false},
        // A blank between a letter and an exclamation mark.
        {u'a', u' ', u'!', false},
        {u'-', u' ', u'!', true},
        {u'a', u'-', u'b', true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OxaIsBreakAllowed(c.previous, c.candidate, c.next), c.allowed)
            << int(c.previous) << " " << int(c.candidate) << " " << int(c.next);
    }
}

// A label of size 0 without wrapping takes its widest line end and its text
// bottom.
TEST(TextFormatter, SizesAnEmptyLabelFromItsText)
{
    InstalledFormatter installed;
    HandCatalog catalog;
    OxaDocument document;
    ASSERT_TRUE(Load(document, DocumentText("0,0", "ab<linebreak/>abcd")));
    OxaRecordingDriver driver;
    Configure(driver, catalog, {});
    document.Render(driver, 0);
    OxaLabel* label = FirstLabel(document);
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->GetWidth().value, 20.0);
    EXPECT_DOUBLE_EQ(label->GetHeight().value, 22.0);
}

// Every line excludes scaling: the height leaves nothing to scale by, and
// the text keeps the scale 1 rather than a quotient by zero.
TEST(TextFormatter, FitToFrameWithEveryLineExcludedKeepsScaleOne)
{
    HandCatalog catalog;
    OxaDocument document;
    ASSERT_TRUE(Load(document, DocumentText("100,5", "<paragraph excludescaling=\"yes\"/>ab")));
    OxaRecordingDriver driver;
    Configure(driver, catalog, {false, 0, true});
    document.Prepare(driver, 0);
    OxaLabel* label = FirstLabel(document);
    ASSERT_NE(label, nullptr);
    OxaTextFormatter formatter(*label, driver);
    ASSERT_TRUE(formatter.Reset());
    EXPECT_TRUE(formatter.FormatLines());
    EXPECT_EQ(formatter.GetScale(), 1.0);
}

// Soft breaks the formatter inserted go again on the next layout with
// wrapping; runs it split stay split.
TEST(TextFormatter, ReLayoutRemovesSoftBreaks)
{
    InstalledFormatter installed;
    HandCatalog catalog;
    OxaDocument document;
    ASSERT_TRUE(Load(document, DocumentText("30,50", "abc def")));
    OxaRecordingDriver driver;
    Configure(driver, catalog, {true});
    document.Render(driver, 0);
    document.Render(driver, 0);
    OxaLabel* label = FirstLabel(document);
    ASSERT_NE(label, nullptr);
    std::vector<std::string> kinds;
    for (OxaElement* child : *label->GetChildren()) {
        kinds.push_back(child->GetClassName());
    }
    EXPECT_EQ(kinds, (std::vector<std::string> {"characters", "linebreak", "characters"}));
}

// Explicit widths with the driver's option on: widths that add up to more
// than the measured ones become letter spacing of a copy of the label's
// font; a width more than twice the measured one becomes a tab and a tab
// stop.
// A document laid out with the driver's option to apply explicit widths.
struct WidthsLayout {
    OxaDocument document;
    OxaLabel* label = nullptr;
};

std::unique_ptr<WidthsLayout> LayOutWithWidths(HandCatalog& catalog, const std::string& body)
{
    auto layout = std::make_unique<WidthsLayout>();
    EXPECT_TRUE(Load(layout->document, DocumentText("100,50", body)));
    OxaRecordingDriver driver;
    Configure(driver, catalog, {});
    driver.Options().applyTextWidths = true;
    layout->document.Render(driver, 0);
    layout->label = FirstLabel(layout->document);
    return layout;
}

TEST(TextFormatter, AppliesExplicitWidths)
{
    InstalledFormatter installed;
    HandCatalog catalog;
    {
        const auto layout = LayOutWithWidths(catalog, "<paragraph/><widths values=\"7,7,7\"/>abc");
        ASSERT_NE(layout->label, nullptr);
        const OxaFont* font = layout->label->GetFontref().GetFont();
        ASSERT_NE(font, nullptr);
        // (14 - 10) / 2 more per character.
        EXPECT_DOUBLE_EQ(font->GetLetterSpacing().value, 2.0);
        EXPECT_NE(layout->label->GetFontref().GetId(), 1);
    }
    const auto layout = LayOutWithWidths(catalog, "<paragraph/><widths values=\"5,20,5\"/>abc");
    ASSERT_NE(layout->label, nullptr);
    std::vector<std::string> items;
    for (OxaElement* child : *layout->label->GetChildren()) {
        OxaText* text = child->AsText();
        if (OxaParagraph* paragraph = text ? text->AsParagraph() : nullptr) {
            for (double stop : paragraph->GetTabStops().ToVector()) {
                items.push_back("stop " + OxaRecordingDriver::Number(stop));
            }
        } else if (OxaTextWidths* widths = text ? text->AsTextWidths() : nullptr) {
            std::string values = "widths";
            for (int32_t i = 0; i < widths->GetWidths().GetCount(); ++i) {
                values += " " + OxaRecordingDriver::Number(widths->GetWidths().GetAt(i));
            }
            items.push_back(values);
        } else if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
            items.push_back(ptext::Utf16ToUtf8(run->GetContent().View()));
        }
    }
    // "b" was given 20 for its measured 5: a tab after it takes the 15
    // more, to a stop at 5 + 20.
    EXPECT_EQ(items, (std::vector<std::string> {"stop 25", "widths 5 5 15 5", "ab\tc"}));
}

// Labels whose numbers steer the layout badly still finish, with every run
// laid out: no room at all while wrapping, a size that is not a number, a
// font of size 0, tab settings of 0 or below, fitting into no height.
TEST(TextFormatter, HostileLabelsFinish)
{
    const std::string longWord(2000, 'x');
    const struct {
        const char* size;
        std::string body;
        Options options;
    } cases[] = {
        {"0,50", longWord + " " + longWord, {true}},
        {"nan,nan", "<paragraph textalignment=\"centered|justified\"/>a b<linebreak/>c", {true, 16, true}},
        {"100,50", "<font name=\"Test\" size=\"0\"/>ab c", {true}},
        {"100,50", "<paragraph tabinterval=\"0\" tabstops=\"-5,0\"/>a&#9;b&#9;&#9;c", {}},
        {"100,50", "<paragraph tabinterval=\"-64.8\"/>a&#9;b", {}},
        {"100,0", "ab<linebreak/>cd", {false, 8, true}},
        {"1e300,1e300", "MMMM", {true, 16, true}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> runs = Runs(c.size, c.body, c.options);
        EXPECT_FALSE(runs.empty()) << c.size << " " << c.body.substr(0, 60);
    }
}

} // namespace
