/*
 * Tests of the markup drawer. The Markup fixture prepares and then draws a text on a 1,000 by
 * 1,000 recording device context at 96 dpi, and collects every run the drawing pass reports
 * through the run observer, so tests can check the shown text, run positions and run styles. The
 * MarkupLanguage tests call the static language functions directly, with no device context. The
 * later tests use loaders, observers and the recorded call log to check images, the picture
 * budget, links and tables. The last tests check that large or hostile markup costs work in
 * proportion to its length and stays within the drawer's bounds.
 */
#include "filler/widgets/html_drawer.h"

#include "platform/gdi/recording_dc.h"

#include <QColor>
#include <chrono>
#include <climits>
#include <gtest/gtest.h>

using namespace pgdi;

namespace {

// One drawn run: its text, where it was placed, and the style it was drawn in.
struct Run {
    std::u16string text;
    POINT at;
    CPPHtmlDrawer::RunStyle style;
};

// A laid-out text: the size Prepare measured and the runs the drawing pass reported, in drawing
// order.
struct Laid {
    SIZE size;
    std::vector<Run> runs;
    // Joins the runs in order. The drawer never wraps, so this is the shown text with no line
    // breaks.
    std::u16string Text() const
    {
        std::u16string s;
        for (const auto& r : runs)
            s += r.text;
        return s;
    }
    // Returns the first run whose text equals the argument exactly, or null. A word that tags
    // split into several runs is not found.
    const Run* Find(std::u16string_view text) const
    {
        for (const auto& r : runs) {
            if (r.text == text)
                return &r;
        }
        return nullptr;
    }
};

class Markup : public ::testing::Test {
protected:
    // The observer captures the local result by reference, so it is installed only for this one
    // Prepare and Draw.
    Laid Lay(std::u16string_view text, int width = 0)
    {
        Laid out;
        drawer.SetRunObserver([&](const std::u16string& t, POINT at, const CPPHtmlDrawer::RunStyle& s) {
            out.runs.push_back({t, at, s});
        });
        drawer.Prepare(dc, text, out.size);
        // A width of 0 draws at the measured width. Alignment tests pass a wider rectangle so that
        // centring and right alignment have room to move runs.
        drawer.Draw(dc, RECT {0, 0, width ? width : out.size.cx, out.size.cy});
        // Cleared so that a later Draw in the same test does not write into the returned, now
        // out-of-scope, result.
        drawer.SetRunObserver(nullptr);
        return out;
    }
    // Size of a text in the body font (what a plain run measures).
    SIZE Body(std::u16string_view text)
    {
        // Selects the drawer's default body font so expected widths match what a plain run
        // measures.
        LOGFONT f;
        f.lfHeight = 13; // 10pt at 96 dpi
        f.lfFaceName = u"Verdana";
        dc.SelectObject(f);
        SIZE s {};
        dc.GetTextExtentPoint32(text, &s);
        return s;
    }
    int BodyLine()
    {
        LOGFONT f;
        f.lfHeight = 13;
        f.lfFaceName = u"Verdana";
        dc.SelectObject(f);
        TEXTMETRIC tm;
        dc.GetTextMetrics(&tm);
        SIZE s {};
        dc.GetTextExtentPoint32(u"x", &s);
        // Ascent plus the part of the extent below it: together the extent height of "x", which is
        // the height of one body line.
        return tm.tmAscent + (s.cy - tm.tmAscent);
    }
    CPPHtmlDrawer drawer;
    // 96 dpi is the resolution the point, inch and centimetre conversions below are worked at.
    RecordingDC dc {1000, 1000, 96};
};

TEST(MarkupLanguage, EntitiesAndControlCharacters)
{
    struct Case {
        std::u16string_view in;
        std::u16string_view out;
    } cases[] = {
        {u"&amp;lt;b&amp;gt;", u"<<b>"},
        {u"a&lt;b", u"a<<b"},
        {u"&copy;&euro;&trade;&bull;&nbsp;&quot;", u"\u00A9\u20AC\u2122\u2022 \""},
        {u"a\r\nb\tc", u"a<br>b<t>c"},
        {u"&unknown;", u"&unknown;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPPHtmlDrawer::ExpandEntities(c.in), c.out);
}

// The words of a help text as a screen reader says them.
TEST(MarkupLanguage, PlainTextDropsTheMarkup)
{
    struct Case {
        std::u16string_view in;
        std::u16string_view out;
    } cases[] = {
        {u"", u""},
        {u"<b>Your name</b><br>as it stands", u"Your name as it stands"},
        {u"<font color=red>red</font>text", u"redtext"},
        {u"a &lt; b &amp; c", u"a < b & c"},
        {u"x << y", u"x < y"},
        {u"a<t>b<hr>c\r\nd", u"a b c d"},
        {u"<table border=1><tr><td>Graz</td><td>8010</td></tr><TR><TD>Wien</TD></TR></table>", u"Graz 8010 Wien"},
        {u"  lots   of\tspace  ", u"lots of space"},
        {u"<bmp file=\"logo.png\"> <b></b>", u""},
        {u"unclosed <b", u"unclosed b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPPHtmlDrawer::PlainText(c.in), c.out);
}

TEST_F(Markup, TokenisingText)
{
    struct Case {
        std::u16string_view in;
        std::u16string_view shown;
        int weight;
        int lines;
    } cases[] = {
        {u"a<<b", u"a<b", 400, 1},
        {u"ab<", u"ab<", 400, 1},
        {u"a<b", u"ab", 400, 1}, // an unclosed "<" is dropped
        {u"&amp;lt;b&amp;gt;", u"<b>", 400, 1},
        {u"<B>x</B>", u"x", 400, 1},
        {u"<blink rate=3>x</blink>", u"x", 400, 1},
        {u"<b>x</b>", u"x", 800, 1},
        {u"<b><b>x", u"x", 900, 1},
        {u"a<br/>b", u"ab", 400, 1},
        {u"a</br>b", u"ab", 400, 2},
        {u"a\nb", u"ab", 400, 2},
        {u"a\r\n", u"a", 400, 1},
    };
    for (const auto& c : cases) {
        Laid l = Lay(c.in);
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        EXPECT_EQ(l.Text(), c.shown);
        ASSERT_FALSE(l.runs.empty());
        EXPECT_EQ(l.runs.back().style.weight, c.weight);
        EXPECT_EQ(static_cast<int>(drawer.Lines().size()), c.lines);
    }
}

TEST_F(Markup, StyleStackClosesOnlyTheTopTag)
{
    // The runs are "a" to "e". The leading "</i>" has nothing to close, so "a" is upright. "</i>"
    // while "b" is on top is ignored, so "c" stays italic and bold. "</b>" then closes the bold
    // and leaves "d" italic at 400. The last "</i>" makes "e" upright.
    Laid l = Lay(u"</i>a<i><b>b</i>c</b>d</i>e");
    ASSERT_EQ(l.runs.size(), 5u);
    EXPECT_FALSE(l.runs[0].style.italic);
    EXPECT_TRUE(l.runs[1].style.italic);
    // "</i>" does not match the saving of "b": nothing changes.
    EXPECT_TRUE(l.runs[2].style.italic);
    EXPECT_EQ(l.runs[2].style.weight, 800);
    EXPECT_TRUE(l.runs[3].style.italic);
    EXPECT_EQ(l.runs[3].style.weight, 400);
    EXPECT_FALSE(l.runs[4].style.italic);
}

TEST_F(Markup, FontAttributes)
{
    struct Case {
        std::u16string_view in;
        int size;
        COLORREF colour;
        int bkMode;
        COLORREF bk;
    } cases[] = {
        {u"<font size=3>x", 12, 0, TRANSPARENT, 0xFFFFFF},
        {u"<font size=+1>x", 8, 0, TRANSPARENT, 0xFFFFFF},
        {u"<font size=20>x", 20, 0, TRANSPARENT, 0xFFFFFF},
        {u"<font size=10pt>x", 13, 0, TRANSPARENT, 0xFFFFFF},
        {u"<font color=Red>x", 13, 0, TRANSPARENT, 0xFFFFFF},
        {u"<font color=red>x", 13, RGB(255, 0, 0), TRANSPARENT, 0xFFFFFF},
        {u"<font color=#ff0000>x", 13, RGB(255, 0, 0), TRANSPARENT, 0xFFFFFF},
        {u"<font color=255>x", 13, RGB(255, 0, 0), TRANSPARENT, 0xFFFFFF},
        {u"<font bkgnd=yellow>x", 13, 0, OPAQUE, RGB(255, 255, 0)},
        {u"<font bkgnd=yellow><font bkgnd=transparent>x", 13, 0, TRANSPARENT, RGB(255, 255, 0)},
        {u"<font size=99999>x", CPPHtmlDrawer::kMaxObjectSize, 0, TRANSPARENT, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        Laid l = Lay(c.in);
        ASSERT_EQ(l.runs.size(), 1u);
        EXPECT_EQ(l.runs[0].style.size, c.size);
        EXPECT_EQ(l.runs[0].style.textColor, c.colour);
        EXPECT_EQ(l.runs[0].style.bkMode, c.bkMode);
        EXPECT_EQ(l.runs[0].style.bkColor, c.bk);
    }
}

TEST_F(Markup, SizesAndColours)
{
    struct SizeCase {
        std::u16string_view text;
        int current;
        bool font;
        int px;
    } sizes[] = {
        {u"", 16, true, 16},
        {u"3", 16, true, 12},
        {u"+1", 16, true, 8},
        {u"-7", 16, true, 36},
        {u"20", 16, true, 20},
        {u"3", 16, false, 3},
        {u"10pt", 16, true, 13},
        {u"1in", 0, false, 96},
        {u"1cm", 0, false, 37},
        {u"6pc", 0, false, 96},
        {u"12px", 0, false, 12},
        {u"50%", 16, false, 8},
        {u"0x10", 0, false, 16},
        {u"010", 0, false, 8},
        {u"99999999", 0, false, CPPHtmlDrawer::kMaxObjectSize},
        {u"5000%", 4000, false, CPPHtmlDrawer::kMaxObjectSize},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(drawer.ParseSize(c.text, c.current, c.font), c.px) << std::string(c.text.begin(), c.text.end());

    const COLORREF keep = RGB(1, 2, 3);
    struct ColourCase {
        std::u16string_view text;
        COLORREF colour;
    } colours[] = {
        {u"", keep},
        {u"Red", keep},
        {u"red", RGB(255, 0, 0)},
        {u"#ff0000", RGB(255, 0, 0)},
        {u"#00FF80", RGB(0, 255, 128)},
        {u"#fff", keep},
        {u"#gg0000", keep},
        {u"255", RGB(255, 0, 0)},
        {u"0xff00", RGB(0, 255, 0)},
        {u"nosuchcolour", keep},
        {u"lightgrey", RGB(211, 211, 211)},
        {u"lightgray", keep},
        {u"infotext", GetSysColor(COLOR_INFOTEXT)},
        {u"infobackground", GetSysColor(COLOR_INFOBK)},
        {u"threedface", GetSysColor(COLOR_BTNFACE)},
    };
    for (const auto& c : colours)
        EXPECT_EQ(drawer.ParseColor(c.text, keep), c.colour) << std::string(c.text.begin(), c.text.end());
}

TEST_F(Markup, NamedColoursAgreeWithAnotherColourTable)
{
    // Names that the other table rejects are taken to be system colours and skipped. Darkseagreen
    // is held to 8F BC 8B rather than to what the other table returns for it.
    int named = 0;
    for (const auto& [name, colour] : drawer.Colours()) {
        QColor other = QColor::fromString(QString::fromStdU16String(name));
        if (!other.isValid())
            continue; // a system colour
        ++named;
        COLORREF expected
            = name == u"darkseagreen" ? RGB(0x8F, 0xBC, 0x8B) : RGB(other.red(), other.green(), other.blue());
        EXPECT_EQ(colour, expected) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(named, 140);
    // 140 named colours plus 28 system colours make up the whole table.
    EXPECT_EQ(drawer.Colours().size(), 140u + 28u - 0u);
}

TEST_F(Markup, StyleSheetAndDeclarations)
{
    const auto& rules = drawer.StyleRules();
    EXPECT_EQ(rules.size(), 17u);
    // The built-in sheet's 17 rules are kept as written, including the "8PT" casing. Parsing
    // happens only when a rule is applied.
    EXPECT_EQ(rules.at(u"h6"), u"font-size: 8PT; color:black; font-family:Verdana; font-weight:normal");
    // The selector key is taken as written up to the first space and lowercased. That gives "h1,"
    // for the group and ".x" for ".X".
    drawer.LoadStyleSheet(u"h1, h2 {color:red} .X {font-weight:bold} broken");
    EXPECT_TRUE(rules.count(u"h1,"));
    EXPECT_TRUE(rules.count(u".x"));

    CPPHtmlDrawer::RunStyle s;
    // Declaration keys match in any case. Values are lowercased and unquoted, which is why "Red"
    // works here but not in a font attribute. "text-decoration" takes a list, and "oblique" counts
    // as italic. A dotted border (style 3) with no width gets width 1, "margin" sets the cell
    // padding, and unknown keys are ignored.
    drawer.ApplyDeclarations(s,
        u"Font-Family:\"Courier New\"; text-decoration: underline, overline; COLOR:Red; border-style:dotted; "
        u"font-style: oblique; unknown: 3; margin: 7");
    EXPECT_EQ(s.face, u"courier new");
    EXPECT_TRUE(s.underline);
    EXPECT_TRUE(s.overline);
    EXPECT_FALSE(s.strikeout);
    EXPECT_EQ(s.textColor, RGB(255, 0, 0));
    EXPECT_EQ(s.borderStyle, 3);
    EXPECT_EQ(s.borderWidth, 1);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.cellPadding, 7);
    // An empty decoration clears both lines, and a zero border width also resets the border style
    // to none.
    drawer.ApplyDeclarations(s, u"text-decoration:; border-width: 0");
    EXPECT_FALSE(s.underline || s.overline);
    EXPECT_EQ(s.borderStyle, 0);

    Laid l = Lay(u"<h1>a</h1><span class=cpp-comment>b</span><sub>c</sub><pre>d</pre>");
    ASSERT_EQ(l.runs.size(), 4u);
    EXPECT_EQ(l.runs[0].style.size, 24);
    EXPECT_EQ(l.runs[0].style.weight, 700);
    EXPECT_EQ(l.runs[1].style.textColor, RGB(0, 128, 0));
    EXPECT_TRUE(l.runs[1].style.italic);
    // Subscript is 65% of the 13-pixel body size, so 8, aligned to the bottom.
    EXPECT_EQ(l.runs[2].style.size, 13 * 65 / 100 + 0);
    EXPECT_EQ(l.runs[2].style.vAlign, 2);
    EXPECT_EQ(l.runs[3].style.face, u"courier");
    EXPECT_EQ(l.runs[3].style.bkMode, OPAQUE);
    EXPECT_EQ(l.runs[3].style.bkColor, RGB(0xfb, 0xed, 0xbb));
}

TEST_F(Markup, LayoutSizes)
{
    SIZE size {5, 5};
    // Starts from 5 × 5 to show that Prepare overwrites the size: an empty text gives (0, 0), and
    // tags that show nothing give (1, 1) and draw no text.
    drawer.Prepare(dc, u"", size);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    drawer.Prepare(dc, u"<b><i></i></b>", size);
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 1);
    dc.ClearLog();
    drawer.Draw(dc, RECT {0, 0, 100, 100});
    EXPECT_EQ(dc.Text().find("TextOut"), std::string::npos);

    const int line = BodyLine();
    const SIZE a = Body(u"a");
    const SIZE bbb = Body(u"bbb");
    Laid two = Lay(u"a<br>bbb");
    // Widths and heights are the widest line and the sum of line heights, each plus one pixel.
    EXPECT_EQ(two.size.cx, std::max(a.cx, bbb.cx) + 1);
    EXPECT_EQ(two.size.cy, 2 * line + 1);
    EXPECT_EQ(two.Find(u"bbb")->at.y, two.Find(u"a")->at.y + line);

    // A break ends a line but a final break opens none. "<br=3>" is three breaks, so "a", two
    // empty lines, then "b": 4 lines.
    EXPECT_EQ(Lay(u"a<br>").size.cy, line + 1);
    EXPECT_EQ(Lay(u"a<br><br>").size.cy, 2 * line + 1);
    EXPECT_EQ(Lay(u"a<br=3>b").size.cy, 4 * line + 1);

    struct TabCase {
        std::u16string_view in;
        int x;
    } tabs[] = {
        {u"<t>x", 32},
        {u"\tx", 32},
        {u"ab<t>x", 32},
        {u"ab<t=2>x", 64},
        {u"<t=2>x", 64},
        {u"<t><t>x", 64},
    };
    for (const auto& t : tabs)
        EXPECT_EQ(Lay(t.in).Find(u"x")->at.x, t.x) << std::string(t.in.begin(), t.in.end());
}

TEST_F(Markup, AlignmentWithinTheDrawingWidth)
{
    const int w = Body(u"ab").cx;
    // With 200 pixels and a run of width w, centring puts the run at (200 - w) / 2 and right
    // alignment at 200 - w. Justify has only one run per line without wrapping, so it stays at the
    // left.
    EXPECT_EQ(Lay(u"<center>ab</center>", 200).Find(u"ab")->at.x, (200 - w) / 2);
    EXPECT_EQ(Lay(u"<right>ab</right>", 200).Find(u"ab")->at.x, 200 - w);
    EXPECT_EQ(Lay(u"<justify>ab</justify>", 200).Find(u"ab")->at.x, 0);
    // Trailing spaces of a line's last run are not drawn.
    EXPECT_EQ(Lay(u"<right>ab  </right>", 200).Find(u"ab")->at.x, 200 - Body(u"ab  ").cx);
}

TEST_F(Markup, RuleTakesAShareOfTheDrawingWidth)
{
    SIZE size;
    // The rule's percentage is taken of the width passed to Draw, not of the measured text width.
    drawer.Prepare(dc, u"<hr width=50%>\nabc", size);
    dc.ClearLog();
    drawer.Draw(dc, RECT {0, 0, 200, size.cy});
    const std::string log = dc.Text();
    // One line of 100 pixels from x = 0.
    EXPECT_NE(log.find(" 0,"), std::string::npos) << log;
    EXPECT_NE(log.find(" 100,"), std::string::npos) << log;
    EXPECT_EQ(log.find(" 200,"), std::string::npos) << log;
}

TEST_F(Markup, LinksAreRecordedOncePerDrawingPass)
{
    std::vector<int> hovered;
    std::vector<std::u16string> opened;
    drawer.SetHoverReceiver([&](int link) { hovered.push_back(link); });
    drawer.SetLinkOpener([&](const std::u16string& target) { opened.push_back(target); });
    // Each Draw rebuilds the link areas instead of adding to them, so five more draws still leave
    // two.
    Laid l = Lay(u"<a href=\"https://example.org/x\">go</a> <a msg=\"m\">msg</a>");
    ASSERT_EQ(drawer.LinkAreas().size(), 2u);
    for (int i = 0; i < 5; ++i)
        drawer.Draw(dc, RECT {0, 0, l.size.cx, l.size.cy});
    EXPECT_EQ(drawer.LinkAreas().size(), 2u);

    const auto first = drawer.LinkAreas()[0].box;
    const auto second = drawer.LinkAreas()[1].box;
    POINT onFirst {first.left + 1, first.top + 1};
    POINT onSecond {second.left + 1, second.top + 1};
    // The receiver hears only changes. The first hover reports link 0, hovering it again reports
    // nothing, and the first miss reports -2 while the second is silent.
    EXPECT_TRUE(drawer.TrackHover(onFirst));
    EXPECT_TRUE(drawer.TrackHover(onFirst));
    EXPECT_FALSE(drawer.TrackHover(POINT {-50, -50}));
    EXPECT_FALSE(drawer.TrackHover(POINT {-60, -50}));
    EXPECT_EQ(hovered, (std::vector<int> {0, -2}));

    // The hovered link is drawn with the hover rule.
    drawer.TrackHover(onFirst);
    // The hovered link number outlives a new Prepare of the same markup. Only the hovered "href"
    // link takes the hover rule's underline.
    Laid hot = Lay(u"<a href=\"https://example.org/x\">go</a> <a msg=\"m\">msg</a>");
    EXPECT_TRUE(hot.Find(u"go")->style.underline);
    EXPECT_FALSE(hot.Find(u"msg")->style.underline);

    // A message link has no receiver, so clicking it opens nothing. Only the "href" target reaches
    // the opener.
    drawer.OnClick(onSecond);
    EXPECT_TRUE(opened.empty());
    drawer.OnClick(onFirst);
    EXPECT_EQ(opened, (std::vector<std::u16string> {u"https://example.org/x"}));
}

TEST_F(Markup, ImagesComeFromTheLoaderAndAnimate)
{
    std::vector<std::u16string> asked;
    drawer.SetBitmapLoader([&](const std::u16string& file, int id) -> HBITMAPIMAGE {
        asked.push_back(file);
        if (file == u"strip.bmp" || id == 7)
            return Bitmap::Create(40, 10, 0xFFFF0000);
        return nullptr;
    });
    SIZE size;
    // A loader that returns null and a bitmap handle in the markup both leave nothing placed, so
    // the size is (1, 1).
    drawer.Prepare(dc, u"<bmp file=missing.bmp><bmp handle=12345>", size);
    EXPECT_EQ(size.cx, 1); // nothing loaded, nothing placed

    // A 40 × 10 bitmap at width 50% is placed 20 wide and 10 high, plus the one-pixel margin.
    drawer.Prepare(dc, u"<bmp idres=7 width=50%>", size);
    EXPECT_EQ(size.cx, 21);
    EXPECT_EQ(size.cy, 11);
    // The strip's frames are as wide as the bitmap is tall, so one frame is 10 wide. With speed 2
    // the first step reports false and the second true.
    drawer.Prepare(dc, u"<ilst file=strip.bmp speed=2 index=1>", size);
    EXPECT_EQ(size.cx, 11);
    EXPECT_FALSE(drawer.StepAnimations());
    EXPECT_TRUE(drawer.StepAnimations());
}

// The pictures of one text take at most the drawer's budget of pixels:
// images are taken in order while they fit, and from the first that does
// not, the rest are left out in
// both passes, as pictures that cannot be loaded; an icon that would not fit
// is never made (its size is known before the loader runs); the owner is
// told once per text. The drawing pass draws what the measuring pass took.
TEST_F(Markup, PicturesOfOneTextStayWithinTheBudget)
{
    std::vector<std::pair<int, int>> icons;
    int bitmaps = 0;
    drawer.SetBitmapLoader([&](const std::u16string&, int) -> HBITMAPIMAGE {
        ++bitmaps;
        return Bitmap::Create(100, 100, 0xFF00FF00);
    });
    drawer.SetIconLoader([&](const std::u16string&, int, int width, int height) -> HICONIMAGE {
        icons.emplace_back(width, height);
        auto icon = std::make_shared<CIconImage>();
        icon->colour = Bitmap::Create(width, height, 0xFF0000FF);
        icon->mask = Bitmap::Create(width, height, 0xFF000000);
        return icon;
    });
    int told = 0;
    drawer.SetLeftOutObserver([&] { ++told; });
    // Each test bitmap is 100 × 100 = 10,000 pixels against a budget of 25,000.
    drawer.SetPictureBudget(25000);
    struct Case {
        const char16_t* markup;
        int width; // of the text as prepared
        int leftOut;
        size_t iconsMade; // by the measuring pass
    } const cases[] = {
        // Two of 10,000 pixels fit, the third does not.
        {u"<bmp file=a><bmp file=a><bmp file=a>", 201, 1, 0},
        // Half the size: all three fit.
        {u"<bmp file=a width=50%><bmp file=a width=50%><bmp file=a width=50%>", 151, 0, 0},
        // A shadow costs its size twice: the second does not fit.
        {u"<bmp file=a style=s><bmp file=a style=s>", 105, 1, 0},
        // The huge icon is never made, and nothing after it is taken.
        {u"<icon file=p width=64 height=64><icon file=p width=4096 height=4096><icon file=p width=8 height=8>", 65, 2,
            1},
        {u"<icon file=p width=200 height=200>", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.markup).toStdString());
        icons.clear();
        told = 0;
        SIZE size {};
        drawer.Prepare(dc, c.markup, size);
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(drawer.ImagesLeftOut(), c.leftOut);
        EXPECT_EQ(told, c.leftOut > 0 ? 1 : 0);
        EXPECT_EQ(icons.size(), c.iconsMade);
        for (const auto& [w, h] : icons) {
            // Every icon the loader was asked for lies within the budget.
            EXPECT_LE(std::int64_t(w) * h, 25000);
        }
        // The drawing pass loads only what the measuring pass took.
        const size_t madeBefore = icons.size();
        const int bitmapsBefore = bitmaps;
        drawer.Draw(dc, RECT {0, 0, size.cx, size.cy});
        EXPECT_EQ(icons.size() - madeBefore, c.iconsMade);
        // The drawing pass loads no more bitmaps than the measuring pass took.
        EXPECT_LE(bitmaps - bitmapsBefore, 3 - c.leftOut);
    }
}

// ---- tables ---------------------------------------------------------------

TEST_F(Markup, TwoRowTableIsAsWideAsItsWidestCell)
{
    const int line = BodyLine();
    // Cell padding is 2 on each side, so a cell is 4 wider and taller than its text. Rows sit one
    // pixel apart, and the table adds the usual one pixel to its size.
    Laid l = Lay(u"<table><tr><td>a</td></tr><tr><td>bb</td></tr></table>");
    EXPECT_EQ(l.size.cx, Body(u"bb").cx + 4 + 1);
    EXPECT_EQ(l.size.cy, 2 * (line + 4) + 1 + 1);
    ASSERT_EQ(drawer.Grids().size(), 1u);
    EXPECT_EQ(drawer.Grids()[0].columns, 1);
    EXPECT_EQ(drawer.Grids()[0].rows, 2);
    // Cell text starts inside padding; the second row one row and a pixel down.
    EXPECT_EQ(l.Find(u"a")->at.x, 2);
    EXPECT_EQ(l.Find(u"bb")->at.y - l.Find(u"a")->at.y, line + 4 + 1);
}

TEST_F(Markup, FixedColumnsAndStretching)
{
    // A cell width of 100 plus 4 padding gives a fixed column of 104. At 500 wide the free column
    // takes the rest, and its text starts after 104, a one-pixel gap and 2 of padding.
    Laid l = Lay(u"<table><tr><td width=100>a</td><td>b</td></tr></table>", 500);
    const auto& g = drawer.Grids()[0];
    EXPECT_EQ(g.columnWidths[0], 104);
    EXPECT_TRUE(g.fixedColumns[0]);
    // Drawn 500 wide: the fixed column keeps its width, the other takes the rest.
    EXPECT_EQ(l.Find(u"b")->at.x, 104 + 1 + 2);
    Laid bordered = Lay(u"<table border=2><tr><td width=100>a</td></tr></table>");
    // With a table border, each cell gets a one-pixel border on both sides: 104 + 2.
    EXPECT_EQ(drawer.Grids()[0].columnWidths[0], 104 + 2); // cell border width is 1
    (void)bordered;
}

TEST_F(Markup, ColumnSpanWidensItsColumnsEqually)
{
    // Columns of 1 and 2 pixels of text; a spanning cell far wider.
    Lay(u"<table><tr><td>a</td><td>b</td></tr><tr><td colspan=2>wwwwwwwwwww</td></tr></table>");
    const auto& g = drawer.Grids()[0];
    const int a = Body(u"a").cx + 4;
    const int need = Body(u"wwwwwwwwwww").cx + 4;
    // The spanning cell's shortfall is shared equally, with an odd pixel going to the first
    // column. For example, a shortfall of 7 gives the columns a + 4 and a + 3.
    const int missing = need - 2 * a;
    EXPECT_EQ(g.columnWidths[0], a + missing / 2 + missing % 2);
    EXPECT_EQ(g.columnWidths[1], a + missing / 2);
}

TEST_F(Markup, RowSpansReserveColumnsOfLaterRows)
{
    int columns = 0;
    int rows = 0;
    // The row-spanning cell keeps column 0 of the second row, so "c" and "d" move to columns 1 and
    // 2: three columns in all.
    drawer.CountTable(
        u"<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", columns, rows);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    Laid l = Lay(u"<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>");
    ASSERT_NE(l.Find(u"d"), nullptr);
    ASSERT_NE(l.Find(u"c"), nullptr);
    EXPECT_EQ(l.Find(u"c")->at.x, l.Find(u"b")->at.x);
    EXPECT_GT(l.Find(u"d")->at.x, l.Find(u"c")->at.x);

    // A 2 x 2 block keeps the next row's cell out of both columns.
    Laid block = Lay(u"<table><tr><td colspan=2 rowspan=2>big</td><td>x</td></tr><tr><td>y</td></tr></table>");
    EXPECT_EQ(block.Find(u"y")->at.x, block.Find(u"x")->at.x);
    EXPECT_GT(block.Find(u"y")->at.y, block.Find(u"x")->at.y);
}

TEST_F(Markup, NestedTablesAndCellFonts)
{
    // Cells start from the default style: the red font outside the table colours "x" but not the
    // cell text "y".
    Laid l = Lay(u"<font color=red>x<table border=1><tr><td>y<table><tr><td>z</td></tr></table></td></tr></table>");
    ASSERT_EQ(drawer.Grids().size(), 2u);
    EXPECT_EQ(drawer.Grids()[0].rows, 1);
    EXPECT_EQ(drawer.Grids()[1].rows, 1);
    EXPECT_EQ(l.Find(u"x")->style.textColor, RGB(255, 0, 0));
    EXPECT_EQ(l.Find(u"y")->style.textColor, RGB(0, 0, 0));
    // The inner table sits below "y" inside the outer cell.
    EXPECT_GT(l.Find(u"z")->at.y, l.Find(u"y")->at.y);
    EXPECT_GT(l.Find(u"z")->at.x, l.Find(u"y")->at.x);
    // The outer and inner cells each add 4 of padding around "z".
    EXPECT_GE(l.size.cx, Body(u"z").cx + 4 + 4);
}

TEST_F(Markup, TableFillAndBorderCalls)
{
    drawer.SetBitmapLoader([](const std::u16string&, int) { return Bitmap::Create(8, 8); });
    SIZE size;
    // With both a fill colour and a background image, the log shows the red fill and no tiled copy
    // over it.
    drawer.Prepare(dc, u"<table bgcolor=red background=\"file:tile.bmp\" border=1><tr><td>a</td></tr></table>", size);
    dc.ClearLog();
    drawer.Draw(dc, RECT {0, 0, size.cx, size.cy});
    const std::string log = dc.Text();
    EXPECT_NE(log.find("#FF0000"), std::string::npos) << log; // the colour fill
    EXPECT_EQ(log.find("BitBlt"), std::string::npos) << log; // no tiles over it
}

// Large tables, deep nesting and stray "<" cost work in proportion to the
// markup: every level of a table is searched once per pass, a nested table
// is skipped whole by its end found once.
TEST_F(Markup, TableSearchesAreLinearInTheMarkup)
{
    auto grid = [](int rows, int columns) {
        std::u16string t = u"<table>";
        for (int r = 0; r < rows; ++r) {
            t += u"<tr>";
            for (int c = 0; c < columns; ++c)
                t += u"<td>x</td>";
            t += u"</tr>";
        }
        return t + u"</table>";
    };
    auto nested = [](int depth) {
        std::u16string t;
        for (int i = 0; i < depth; ++i)
            t += u"<table><tr><td>a";
        for (int i = 0; i < depth; ++i)
            t += u"</td></tr></table>";
        return t;
    };
    auto siblings = [](int count) {
        std::u16string t = u"<table><tr><td>";
        for (int i = 0; i < count; ++i)
            t += u"<table><tr><td>b</td></tr></table>";
        return t + u"</td></tr></table>";
    };
    struct Case {
        const char* name;
        std::u16string text;
    };
    // The cases are 14,400 cells in one table, nesting far past kMaxTableDepth, 4,000 sibling
    // tables in one cell, and 20,000 rows and cells that never close.
    const Case cases[] = {
        {"grid 120 x 120", grid(120, 120)},
        {"4,000 nested tables", nested(4000)},
        {"4,000 tables in one cell", siblings(4000)},
        {"unclosed rows and cells",
            u"<table>" +
                [] {
                    std::u16string t;
                    for (int i = 0; i < 20000; ++i)
                        t += u"<tr><td>";
                    return t;
                }()},
    };
    for (const Case& c : cases) {
        SIZE size;
        drawer.Prepare(dc, c.text, size);
        // The drawing rectangle is held to 2,000 pixels so the recording context does not log huge
        // areas.
        drawer.Draw(dc, RECT {0, 0, std::min<int>(size.cx, 2000), std::min<int>(size.cy, 2000)});
        // Measuring and drawing count each table level a few times over.
        EXPECT_LE(drawer.ScanSteps(), 20 * c.text.size()) << c.name;
        EXPECT_GT(size.cx, 0) << c.name;
    }
}

// A text part with many "<" and no ">" is read in one pass.
TEST_F(Markup, StrayOpeningBracketsAreReadOnce)
{
    // The text alternates "<" and "a": each "<" is an unclosed tag that is dropped, leaving
    // 100,000 "a"s.
    std::u16string text(200000, u'<');
    for (size_t i = 1; i < text.size(); i += 2)
        text[i] = u'a';
    Laid out = Lay(text);
    EXPECT_EQ(out.Text(), std::u16string(100000, u'a'));
    EXPECT_LE(drawer.ScanSteps(), 5 * text.size());
}

// Tabs past the largest position stop at it instead of wrapping round.
TEST_F(Markup, ManyTabsStopAtTheLargestPosition)
{
    std::u16string text;
    // Each "<t=100>" is 100 stops of 32 pixels, and 700,000 of them would reach 2,240,000,000
    // pixels, past INT_MAX. The position instead stops at INT_MAX / 4, plus the size's one pixel.
    for (int i = 0; i < 700000; ++i)
        text += u"<t=100>";
    text += u"x";
    SIZE size;
    drawer.Prepare(dc, text, size);
    EXPECT_GT(size.cx, 1 << 28);
    EXPECT_LE(size.cx, INT_MAX / 4 + 1);
}

TEST_F(Markup, HostileMarkupEndsWithinBounds)
{
    std::u16string deep;
    for (int i = 0; i < 2000; ++i)
        deep += u"<table><tr><td>";
    std::u16string big(1 << 19, u'w'); // 1 MiB of UTF-16
    std::u16string bold;
    for (int i = 0; i < 20000; ++i)
        bold += u"<b><font size=99999>";
    // Each case stresses one bound: a huge size and repeat counts, huge spans and widths, text
    // between table tags, 2,000 open nested tables, a megabyte of text, 20,000 open style tags
    // past kMaxStyleDepth, huge spacing and borders, and a full-size cell with an unknown fill
    // effect.
    const std::u16string cases[] = {
        u"<font size=4000000000>x<br=1000000>y<t=1000000>z",
        u"<table><tr><td colspan=100000 rowspan=100000 width=99999999>a</td></tr></table>",
        u"<table>" + std::u16string(20000, u'x') + u"<tr><td>" + u"<tr><td>" + u"</table>",
        deep,
        big,
        bold,
        u"<table cellspacing=99999 cellpadding=99999 border=99999><tr><td>a</td></tr></table>",
        u"<table><tr><td bgeffect=noise bgcolor=red width=4096 height=4096></td></tr></table>",
    };
    for (const auto& text : cases) {
        const auto start = std::chrono::steady_clock::now();
        SIZE size;
        drawer.Prepare(dc, text, size);
        drawer.Draw(dc, RECT {0, 0, std::min<int>(size.cx, 5000), std::min<int>(size.cy, 5000)});
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 10.0);
        EXPECT_GE(size.cx, 0);
        EXPECT_GE(size.cy, 0);
    }
    SIZE size;
    // "<br=1000000>" is capped at kMaxRepeat breaks, so at most 101 lines plus one pixel.
    drawer.Prepare(dc, u"<br=1000000>x", size);
    EXPECT_LE(size.cy, (CPPHtmlDrawer::kMaxRepeat + 1) * BodyLine() + 1);
    // A colspan of 100,000 is clamped to kMaxSpan columns.
    drawer.Prepare(dc, u"<table><tr><td colspan=100000>a</td></tr></table>", size);
    EXPECT_LE(drawer.Grids()[0].columns, CPPHtmlDrawer::kMaxSpan);
}

} // namespace
