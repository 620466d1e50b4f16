// Text runs, variables and paragraphs: content in layout XML, aliases,
// alignment and tab texts, runs in visual order, run bounds.
#include "render/document/elements/oxa_text.h"

#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_label.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

// Copies the array into a vector so that EXPECT_EQ can compare it with a literal list and print
// both on failure.
std::vector<double> Widths(const OxaDoubleArray& widths)
{
    return std::vector<double>(widths.GetData(), widths.GetData() + widths.GetCount());
}

// Builds metrics with only the mode and the widths set. Every other field keeps its default, so
// bounds built from it start at x 0 and baseline 0 until a test sets them.
std::unique_ptr<OxaRunMetrics> Metrics(int32_t mode, std::vector<double> widths)
{
    auto metrics = std::make_unique<OxaRunMetrics>();
    metrics->mode = mode;
    for (double width : widths) {
        metrics->widths.Add(width);
    }
    return metrics;
}

// The CR LF pairs around the text are not part of the run. The entity is unescaped on reading and
// escaped again on writing. The label writes one CR LF before its closing tag, so its written form
// differs from what was read.
TEST(OxaCharacters, ContentIsTheLabelsTextWithoutTag)
{
    auto label = Read<OxaLabel>("<label>\r\none line of text &amp; more\r\n</label>");
    ASSERT_EQ(label->GetChildren()->GetCount(), 1);
    OxaCharacters* run = label->GetFirstChild()->AsText()->AsCharacters();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->GetContent().Equals(u"one line of text & more"));
    EXPECT_EQ(Write(*run), "one line of text &amp; more");
    EXPECT_EQ(Write(*label), "<label>one line of text &amp; more\r\n</label>");
}

// Runs through the cases of GetTextAndWidths: no metrics (content only, no widths), mode 0 (as
// stored), mode 1 (reversed), and mode 1 with fewer widths than characters.
TEST(OxaCharacters, TextAndWidthsInVisualOrder)
{
    OxaCharacters run(u"abc");
    OxaWString text;
    OxaDoubleArray widths;
    run.GetTextAndWidths(text, widths);
    EXPECT_TRUE(text.Equals(u"abc"));
    EXPECT_EQ(widths.GetCount(), 0);

    run.SetMetrics(Metrics(0, {1, 2, 3}));
    run.GetTextAndWidths(text, widths);
    EXPECT_EQ(Widths(widths), (std::vector<double> {1, 2, 3}));

    run.SetMetrics(Metrics(1, {1, 2, 3}));
    OxaDoubleArray reversed;
    run.GetTextAndWidths(text, reversed);
    EXPECT_TRUE(text.Equals(u"cba"));
    EXPECT_EQ(Widths(reversed), (std::vector<double> {3, 2, 1}));

    run.SetMetrics(Metrics(1, {1, 2})); // shorter: the last width repeats
    OxaDoubleArray shorter;
    run.GetTextAndWidths(text, shorter);
    // "abc" with widths {1, 2} in mode 1: c is past the array and takes the last width 2, b takes
    // 2 and a takes 1, giving {2, 2, 1}.
    EXPECT_EQ(Widths(shorter), (std::vector<double> {2, 2, 1}));

    // A character outside the basic plane stays one character: its two
    // halves keep their order, and so do their widths.
    OxaCharacters pair(u"a\U0001F600b");
    // Four UTF-16 units with widths 1 to 4. The run reverses to b, the pair, a, so the widths come
    // out as 4, then 2 and 3 in their stored order, then 1.
    pair.SetMetrics(Metrics(1, {1, 2, 3, 4}));
    OxaDoubleArray pairWidths;
    pair.GetTextAndWidths(text, pairWidths);
    EXPECT_EQ(text.Str(), u"b\U0001F600a");
    EXPECT_EQ(Widths(pairWidths), (std::vector<double> {4, 2, 3, 1}));
    OxaCharacters lone(u"\xD83Dx\xDE00"); // lone halves are characters of their own
    lone.SetMetrics(Metrics(1, {1, 2, 3}));
    OxaDoubleArray loneWidths;
    lone.GetTextAndWidths(text, loneWidths);
    // Each lone half, and the x between them, counts as one character, so the plain reversal
    // applies.
    EXPECT_EQ(text.Str(), u"\xDE00x\xD83D");
    EXPECT_EQ(Widths(loneWidths), (std::vector<double> {3, 2, 1}));

    // No widths measured: none handed out (reading "the last" would be
    // the one before the first).
    run.SetMetrics(Metrics(1, {}));
    OxaDoubleArray none;
    run.GetTextAndWidths(text, none);
    EXPECT_TRUE(text.Equals(u"cba"));
    EXPECT_EQ(none.GetCount(), 0);
}

// The label sits at (100, 200), turned by 90 degrees. Metrics x 10, baseline 20, width 30, ascent
// 8 and descent 2 give the relative rectangle (10, 12) to (40, 22); the absolute one adds the
// position.
TEST(OxaCharacters, BoundsFromTheMetrics)
{
    auto label = Read<OxaLabel>("<label position=\"100,200\" angle=\"90\">abc</label>");
    OxaCharacters* run = label->GetFirstChild()->AsText()->AsCharacters();
    OxaRect rect;
    // Before metrics are set, neither the bounds nor the hit test answer true.
    EXPECT_FALSE(run->GetBounds(rect, true));
    EXPECT_FALSE(run->ContainsPoint(OxaPoint()));
    auto metrics = Metrics(0, {});
    metrics->x = 10;
    metrics->baseline = 20;
    metrics->width = 30;
    metrics->ascent = 8;
    metrics->descent = 2;
    run->SetMetrics(std::move(metrics));
    ASSERT_TRUE(run->GetBounds(rect, false));
    EXPECT_EQ((std::vector<double> {rect.x0, rect.y0, rect.x1, rect.y1}), (std::vector<double> {10, 12, 40, 22}));
    ASSERT_TRUE(run->GetBounds(rect, true));
    // 40 plus the label's x of 100.
    EXPECT_EQ(rect.x1, 140.0);
    EXPECT_TRUE(run->ContainsPoint(OxaPoint(140, 222))); // the right and bottom edges count
    EXPECT_FALSE(run->ContainsPoint(OxaPoint(140.001, 222)));
    OxaPoint corners[4];
    ASSERT_TRUE(run->GetRotatedBounds(corners, true)); // turned about the label's position
    // Turning the relative corner (10, 12) by 90 degrees gives (-12, 10); adding the position
    // (100, 200) gives (88, 210).
    EXPECT_NEAR(corners[0].x.value, 100 - 12, 1e-9);
    EXPECT_NEAR(corners[0].y.value, 200 + 10, 1e-9);
    EXPECT_FALSE(OxaCharacters(u"free").GetRotatedBounds(corners, false)); // no label
    // A copy never has metrics.
    const std::unique_ptr<OxaElement> copy = run->Clone();
    EXPECT_EQ(copy->AsText()->AsCharacters()->GetMetrics(), nullptr);
}

// The alias arrives as an XML character reference and is written back as UTF-8 bytes. The
// attributes are written in the order value, minwidth, alias, with the width as "2.0,mm".
TEST(OxaVariable, AliasReplacesTheContentWhenPrepared)
{
    auto variable = Read<OxaVariable>("<variable value=\"x\" alias=\"Gr&#252;n\" minwidth=\"2,mm\"/>", "variable");
    EXPECT_TRUE(variable->AsCharacters() == variable.get());
    EXPECT_EQ(Write(*variable), "<variable value=\"x\" minwidth=\"2.0,mm\" alias=\"Gr\xC3\xBCn\"/>");
    OxaDriver driver;
    variable->Prepare(driver);
    EXPECT_TRUE(variable->GetContent().Equals(u"Gr\u00FCn")); // the alias is UTF-8
    OxaString value;
    variable->GetAttribute("value", value);
    // After Prepare, "value" reports the alias, since it has become the content.
    EXPECT_STREQ(value.c_str(), "Gr\xC3\xBCn");
    // Text inside a variable makes no run.
    auto label = Read<OxaLabel>("<label><variable>inside</variable></label>");
    EXPECT_EQ(label->GetChildren()->GetCount(), 1);
    EXPECT_TRUE(label->GetFirstChild()->AsText()->AsVariable()->GetContent().IsEmpty());
}

// Words may appear in either case, separated by a blank or "|". Without left, centered or right,
// the parser adds left (1), so "justified" gives 8 + 1 = 9 and "CENTERED|NOWRAP" gives 2 + 32 =
// 34. An unknown word adds nothing, so "nothing" ends as left alone.
TEST(OxaParagraph, AlignmentTexts)
{
    struct Case {
        const char* text;
        int32_t alignment;
        const char* written;
    };
    const Case cases[] = {
        {"justified", 9, "left|justified"},
        {"right justified", 12, "right|justified"},
        {"CENTERED|NOWRAP", 34, "centered|nowrap"},
        {"justifylast", 17, "left|justifylast"},
        {"nothing", 1, "left"},
    };
    for (const Case& c : cases) {
        OxaParagraph paragraph;
        paragraph.SetAttribute("textalignment", c.text);
        EXPECT_EQ(paragraph.GetTextAlignment(), c.alignment) << c.text;
        OxaString text;
        paragraph.GetAttribute("textalignment", text);
        EXPECT_STREQ(text.c_str(), c.written) << c.text;
    }
    // The writer names only the bits that are set. Left is added on parsing, not on writing, so 8
    // alone is written as "justified".
    OxaParagraph justified;
    justified.SetTextAlignment(8);
    OxaString text;
    justified.GetAttribute("textalignment", text);
    EXPECT_STREQ(text.c_str(), "justified");
}

// One millimetre is 72 / 25.4 points. In "10,20mm" both numbers are in millimetres, because each
// takes the first unit named later in the text. In "10mm,20" no unit follows 20, so it stays in
// points. In "10,,20" the empty stretch reads as 0 and ends the reading, so 20 is lost. ";"
// separates like ",", and "in" is 72 points.
TEST(OxaParagraph, TabStopsAndSpacingTexts)
{
    struct Case {
        const char* text;
        std::vector<double> stops;
    };
    const double mm = 72 / 25.4;
    const Case cases[] = {
        {"10,20mm", {10 * mm, 20 * mm}},
        {"10mm,20", {10 * mm, 20}},
        {"10,,20", {10, 0}},
        {"1.5;2.5;3in", {1.5 * 72, 2.5 * 72, 3 * 72}},
        {"", {}},
    };
    for (const Case& c : cases) {
        OxaParagraph paragraph;
        paragraph.SetAttribute("tabstops", c.text);
        const std::vector<double> stops = paragraph.GetTabStops().ToVector();
        ASSERT_EQ(stops.size(), c.stops.size()) << c.text;
        for (size_t i = 0; i < stops.size(); ++i) {
            EXPECT_NEAR(stops[i], c.stops[i], 1e-9) << c.text;
        }
    }
    // A second "tabstops" text appends to the stops already there instead of replacing them.
    OxaParagraph twice;
    twice.SetAttribute("tabstops", "1,2");
    twice.SetAttribute("tabstops", "3");
    EXPECT_EQ(twice.GetTabStops().ToVector(), (std::vector<double> {1, 2, 3}));
    EXPECT_EQ(Write(twice), "<paragraph tabstops=\"1.0,2.0,3.0\"/>");

    // Automatic line spacing never writes its value.
    auto automatic = Read<OxaParagraph>("<paragraph linespacingvalue=\"12\" linespacingtype=\"Auto\"/>");
    EXPECT_EQ(Write(*automatic, false).find("linespacingvalue"), std::string::npos);
    // An unknown spacing type leaves the automatic default, and a paragraph holding only defaults
    // writes no attributes.
    EXPECT_EQ(Write(*Read<OxaParagraph>("<paragraph linespacingtype=\"x\"/>")), "<paragraph/>");
}

} // namespace
