/*
 * Tests CFormattedText end to end with a fake owner. It covers markup round trips, style defaults,
 * line breaking and justification with fixed 10-pixel cells, measuring, typing and paste limits,
 * caret keys, hit testing, the clipboard and passwords, hostile markup, overlong texts and the
 * caret of an empty field. Most cases go through Show or Draw, which hand the owner's edit text
 * back to the engine as the view does, so an edit written through SetEditText is read again before
 * the next check. A last test draws one justified paragraph on a screen image and into a PDF and
 * compares line breaks and the ink of each line.
 */
#include "filler/view/formatted_text.h"

#include "filler/view/text_test_support.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "testing/run_program.h"
#include "testing/thread_cpu_time.h"

#include <QImage>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// An owner with a fixed-width metric (the recording context advances every
// character by half its em) and cell widths for exact layouts.
class FakeOwner : public ITextOwner {
public:
    ControlKind GetTextOwnerKind() const override { return m_kind; }
    bool HasStyleClass() const override { return m_styled; }
    // The lookup lowers the asked name, so keys in m_style must be written in lowercase or they
    // are never found.
    QString StyleAttribute(const QString& name) const override { return m_style.value(name.toLower()); }
    QRectF ControlRect() const override { return m_rect; }
    bool PageLengthToPixels(const QString& text, double& pixels) const override
    {
        // Page lengths are read at 96 pixels per inch and always reported as readable; whatever
        // LengthToPixels makes of the text is used.
        pixels = LengthToPixels(text, 96);
        return true;
    }
    // Every font is measured on the recording context, whose fixed metric makes widths exact.
    pgdi::DeviceContext& MeasuringDC() override { return m_dc; }
    bool TakesTextInput() const override { return true; }
    QString GetEditText() const override { return m_edit; }
    void SetEditText(const QString& text) override { m_edit = text; }
    int GetMaxLength() const override { return m_maxLength; }
    int GetMaxLines() const override { return m_maxLines; }
    // Records both texts and counts the writes, so a test can tell a write of empty texts from no
    // write at all.
    bool PutOnClipboard(const QString& plain, const QString& markup) override
    {
        m_clipPlain = plain;
        m_clipMarkup = markup;
        ++m_clipWrites;
        return true;
    }
    // A paste reads back the plain text last put on the clipboard.
    QString ClipboardText() const override { return m_clipPlain; }

    ControlKind m_kind = kControlText;
    bool m_styled = true;
    // The style class starts with Arial as its family; tests add or replace keys.
    QMap<QString, QString> m_style {{QStringLiteral("font-family"), QStringLiteral("Arial")}};
    // 200 by 40 page pixels unless a test sets another rectangle.
    QRectF m_rect {0, 0, 200, 40};
    pgdi::RecordingDC m_dc;
    QString m_edit;
    int m_maxLength = 0;
    int m_maxLines = 0;
    QString m_clipPlain;
    QString m_clipMarkup;
    int m_clipWrites = 0;
};

class FormattedTextTest : public ::testing::Test {
protected:
    // Sets the text as the control's edit text, lays it out and draws it
    // once (numbering the lines).
    void Show(const QString& text)
    {
        // The edit text is set first, because Draw reads it back into the engine.
        m_owner.m_edit = text;
        m_text.SetText(text);
        Draw();
    }
    void Draw()
    {
        // As the view does: the edit text is handed to the engine, which
        // draws it.
        m_text.SetText(m_owner.m_edit);
        pgdi::RecordingDC dc;
        // Drawing also lays the text out, so tests after Show read lines and records without a
        // separate Layout.
        m_text.Draw(dc, m_owner.m_rect.x(), m_owner.m_rect.y(), m_owner.m_rect.width(), m_owner.m_rect.height(), true);
    }
    // Every character 10 pixels wide.
    void FixedCells() { m_owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt"); }
    QString Lines()
    {
        QString out;
        // One entry per layout line, joined with "|". For example, "aaa |bbb" is two lines, and
        // the first keeps its trailing blank.
        for (const CTextLine& line : m_text.GetLayout().Lines()) {
            if (!out.isEmpty()) {
                out += u'|';
            }
            out += m_text.GetModel().PlainText(line.first, line.count);
        }
        return out;
    }
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k) {
            // The cast through unsigned char keeps bytes above 127 from turning negative. A
            // drawing after each key lets the next key see the edit laid out.
            m_text.OnChar(static_cast<unsigned char>(*k));
            Draw();
        }
    }

    FakeOwner m_owner;
    CFormattedText m_text {m_owner};
};

TEST_F(FormattedTextTest, MarkupRoundTrips)
{
    struct Case {
        const char* in;
        const char* out; // after the default paragraph markup
    };
    // A newline becomes "<br>", "<lf>" goes, and "$F{f=Arial}" vanishes because the style class
    // already gives Arial as the family.
    const Case cases[] = {
        {"abc", "abc"},
        {"a<br>b", "a<br>b"},
        {"a\nb", "a<br>b"},
        {"<br>x", "<br>x"},
        {"a<lf>b", "ab"},
        {"$F{w=bold}ab$F{}cd", "$F{w=bold}abcd"},
        {"$F{h=10pt}a$F{w=bold}b", "$F{h=10pt}a$F{w=bold}b"},
        {"$F{w=bold}x<br>y", "$F{w=bold}x<br>y"},
        {"$F{f=Arial}a", "a"},
        {"$F{u2=underline;c=red}a$F{u2=none}b", "$F{u2=underline;c=red}a$F{u2=none}b"},
        {"a\tb", "a\tb"},
    };
    m_text.SetMultiline(true);
    for (const Case& c : cases) {
        m_text.SetText(QString::fromUtf8(c.in));
        m_text.Layout();
        m_text.GetModel().RebuildText();
        EXPECT_EQ(m_text.GetText(), QString::fromUtf8(c.out)) << c.in;
    }
    // A paragraph markup of its own is written in canonical form.
    m_text.SetText(QStringLiteral("$P{a=right}x<br>y"));
    m_text.Layout();
    m_text.GetModel().RebuildText();
    // Every paragraph key is written: a, l, t and p.
    EXPECT_EQ(m_text.GetText(), QStringLiteral("$P{a=right;l=1.2;t=;p=22.86mm}x<br>y"));
    ASSERT_EQ(m_text.GetModel().Paragraphs().size(), 2u);
    // 1 is the place of kRight in the order left, right, center, justify.
    EXPECT_EQ(m_text.GetModel().Paragraphs()[1]->alignment, 1);
}

TEST_F(FormattedTextTest, ModelDefaultsAndStyle)
{
    // text-decoration from the style class turns on underline for a run whose markup names only
    // size and weight; strike stays off.
    m_owner.m_style[QStringLiteral("text-decoration")] = QStringLiteral("underline");
    m_owner.m_style[QStringLiteral("font-family")] = QStringLiteral("Times New Roman,Arial");
    m_text.SetText(QStringLiteral("$F{h=10pt}a$F{w=bold}b"));
    ASSERT_EQ(m_text.GetModel().Runs().size(), 2u);
    const CTextFont& second = *m_text.GetModel().Runs()[1].font;
    EXPECT_EQ(second.values[CTextFont::kSize], QStringLiteral("10pt"));
    EXPECT_TRUE(second.bold);
    EXPECT_EQ(second.underline, 1);
    EXPECT_EQ(second.strike, 0);
    EXPECT_EQ(second.face, u"Times New Roman");
    // The default markup of a text field: t empty, p "15 mm".
    ASSERT_EQ(m_text.GetModel().Paragraphs().size(), 1u);
    EXPECT_EQ(m_text.GetModel().Paragraphs()[0]->tabStopText, QString());
    EXPECT_EQ(m_text.GetModel().Paragraphs()[0]->tabIntervalText, QStringLiteral("15 mm"));

    // Without "font-size" the size is 8pt.
    FakeOwner plain;
    // Without a style class the default size is 8pt and the default paragraph markup has l=1.0 and
    // p=15 mm.
    plain.m_styled = false;
    CFormattedText other(plain);
    other.SetText(QStringLiteral("x"));
    EXPECT_EQ(other.GetModel().Runs()[0].font->values[CTextFont::kSize], QStringLiteral("8pt"));
    EXPECT_EQ(other.GetModel().GetDefaultParagraphMarkup(), QStringLiteral("$P{a=left;l=1.0;t=;p=15 mm}"));
}

TEST_F(FormattedTextTest, SingleLineWritesUpToFirstLineEnd)
{
    // A single-line field writes back only up to the first line end.
    m_text.SetText(QStringLiteral("ab<br>cd"));
    m_text.Layout();
    m_text.GetModel().RebuildText();
    EXPECT_EQ(m_text.GetText(), QStringLiteral("ab"));
}

TEST_F(FormattedTextTest, LineBreaking)
{
    struct Case {
        const char* text;
        double width;
        int multi;
        const char* lines;
    };
    // With u=10px every character is 10 pixels wide. At 55 pixels, "aaa " (40) fits and "bbb"
    // moves down. "abcdefg" has no blank, so five characters (50 pixels) fill the line and the
    // sixth, which would reach 60, starts the next.
    const Case cases[] = {
        {"aaa bbb", 55, 1, "aaa |bbb"},
        {"abcdefg", 55, 1, "abcde|fg"},
        {"ab<br>cd", 200, 1, "ab|cd"},
        {"aaa bbb", 200, 1, "aaa bbb"},
        // One line: up to and including the first character that does not
        // fit.
        {"abcdefg", 55, 0, "abcdef"},
    };
    // Cases share the fixture, so each resets the family, the mode and the rectangle.
    for (const Case& c : cases) {
        m_owner.m_style[QStringLiteral("font-family")] = QStringLiteral("Arial");
        // multi is an int, 0 or 1, passed as the flag.
        m_text.SetMultiline(c.multi);
        m_owner.m_rect = QRectF(0, 0, c.width, 100);
        m_text.SetText(QStringLiteral("$F{u=10px}") + QString::fromUtf8(c.text));
        m_text.Layout();
        EXPECT_EQ(Lines(), QString::fromUtf8(c.lines)) << c.text;
    }
}

TEST_F(FormattedTextTest, JustifyStretchesAllButTheLastLine)
{
    m_text.SetMultiline(true);
    // 75 pixels hold "aa bb " but not "cc" after it.
    m_owner.m_rect = QRectF(0, 0, 75, 100);
    m_text.SetText(QStringLiteral("$P{a=justify}$F{u=10px}aa bb cc dd"));
    m_text.Layout();
    ASSERT_EQ(Lines(), QStringLiteral("aa bb |cc dd"));
    // The records are a a blank b b blank c c blank d d, indices 0 to 10. 75 less the 50 pixels of
    // "aa bb" leaves 25, all of which goes to the one inner blank at index 2.
    const auto& chars = m_text.GetModel().Chars();
    // First line: "aa bb" ends at the right edge; its one inner blank grew.
    EXPECT_FLOAT_EQ(chars[4].x + chars[4].width, 75.f);
    EXPECT_FLOAT_EQ(chars[2].width, 10.f + 25.f);
    // The last line keeps its widths.
    EXPECT_FLOAT_EQ(chars[8].width, 10.f);
    EXPECT_FLOAT_EQ(chars[10].x, 40.f);
}

TEST_F(FormattedTextTest, MeasuresWithFixedWidthMetric)
{
    // 10pt: 13.33 px, em 12.96 px; at six times the size the fake metric
    // gives half the rounded em per character.
    m_owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt");
    m_text.SetText(QStringLiteral("ab"));
    m_text.Layout();
    // Traced: 10pt is 13.333 px; times 6 is 80; times 100 / 137.2 is 58.31; times 96 / 72 is
    // 77.75; rounded, 78. Half is 39, and over six that is 6.5 pixels per character.
    const double em6 = std::lround(6 * 10 * 96.0 / 72 * 100 / 137.2 * 96 / 72);
    ASSERT_EQ(m_text.GetModel().Chars().size(), 2u);
    EXPECT_NEAR(m_text.GetModel().Chars()[0].width, em6 / 2 / 6, 1e-4);
    // Right alignment moves the line to the right edge.
    m_text.SetText(QStringLiteral("$P{a=right}ab"));
    m_text.Layout();
    EXPECT_NEAR(m_text.GetModel().Chars()[1].x + m_text.GetModel().Chars()[1].width, 200, 1e-3);
}

TEST_F(FormattedTextTest, TypingAndMaximumLength)
{
    m_owner.m_maxLength = 5;
    Show(QString());
    m_text.ShowCaret(true);
    // With the limit 5, the sixth key "f" is dropped.
    Type("abcdef");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcde"));
    // A selected character is replaced even when full.
    m_text.GetEditor().SetSelection(4, 5);
    Type("X");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    // Backspace at the start and Delete at the end change nothing.
    m_text.GetEditor().SetSelection(0, 0);
    // "\b" is Backspace; at caret 0 nothing precedes it.
    Type("\b");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    m_text.GetEditor().SetSelection(5, 5);
    // 127 is Delete; at caret 5 nothing follows it.
    m_text.OnChar(127);
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    // Backspace at 5 removes X and leaves the caret at 4.
    Type("\b");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcd"));
    EXPECT_EQ(m_text.GetEditor().Caret(), 4);
}

TEST_F(FormattedTextTest, EnterAndMaximumLines)
{
    m_text.SetMultiline(true);
    m_owner.m_maxLines = 2;
    Show(QString());
    // "\r" is Enter. The first makes a second line; the second would make a third past m_maxLines
    // 2 and is dropped, so "c" joins "b".
    Type("a\rb\rc");
    // The second Enter is dropped at two lines; the letters still enter.
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("a<br>bc"));

    // Enter then a letter into an empty engine before any drawing.
    FakeOwner owner;
    CFormattedText text(owner);
    text.SetMultiline(true);
    // No Draw or Layout before the keys: the break record gets no paragraph, the letter shares its
    // font, and the owner receives "<br>x".
    text.SetText(QString());
    text.OnChar(13);
    text.OnChar('x');
    ASSERT_EQ(text.GetModel().CharCount(), 2);
    EXPECT_EQ(text.GetModel().Chars()[0].paragraph, nullptr);
    EXPECT_EQ(text.GetModel().Chars()[0].font, text.GetModel().Chars()[1].font);
    EXPECT_EQ(owner.m_edit, QStringLiteral("<br>x"));
}

TEST_F(FormattedTextTest, SurrogatePairIsOneRecord)
{
    // U+1F600 is two UTF-16 units but one record, so there are three records, and Backspace at 2
    // removes both units.
    Show(QString::fromUtf16(u"a\U0001F600b"));
    ASSERT_EQ(m_text.GetModel().CharCount(), 3);
    m_text.GetEditor().SetSelection(2, 2);
    m_text.OnChar(8);
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("ab"));
}

TEST_F(FormattedTextTest, CaretKeys)
{
    m_text.SetMultiline(true);
    // 55 pixels break "aaa bbb" after the blank, as in LineBreaking.
    m_owner.m_rect = QRectF(0, 0, 55, 100);
    Show(QStringLiteral("$F{u=10px}aaa bbb"));
    ASSERT_EQ(Lines(), QStringLiteral("aaa |bbb"));
    const int count = m_text.GetModel().CharCount();
    // Up on the first line and Down on the last stay.
    m_text.GetEditor().SetSelection(1, 1);
    // Up on the first line keeps caret 1. Down moves to the same column of "bbb", index 4 + 1 = 5,
    // and Down on the last line stays there.
    m_text.MoveUp(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 1);
    m_text.MoveDown(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 5);
    m_text.MoveDown(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 5);
    // A true first argument extends: the caret moves to 4 and the anchor stays at 5.
    m_text.MoveLeft(true);
    EXPECT_EQ(m_text.GetEditor().Caret(), 4);
    EXPECT_EQ(m_text.GetEditor().Anchor(), 5);
    // With the second argument true, Home from the second line reaches 0, the start of the whole
    // text rather than the line's start at 4.
    m_text.MoveHome(false, true);
    EXPECT_EQ(m_text.GetEditor().Caret(), 0);
    m_text.MoveLeft(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 0);
    m_text.MoveEnd(false, true);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
    m_text.MoveRight(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
    m_text.GetEditor().SetSelection(1, 1);
    // The end of the first line from caret 1 is 3, before the blank that ends the line.
    m_text.MoveEnd(false, false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 3);
    // The anchor is kept and the caret set to 2; SelectAll then replaces this with 0..count.
    m_text.GetEditor().SetSelection(m_text.GetEditor().Anchor(), 2);
    m_text.SelectAll();
    EXPECT_EQ(m_text.GetEditor().Anchor(), 0);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
}

TEST_F(FormattedTextTest, HitTest)
{
    Show(QStringLiteral("$F{u=10px}abcd"));
    struct Case {
        double x;
        int index;
    };
    // Before a character while the whole pixels left of the point are not
    // beyond its middle less 2 pixels.
    const Case cases[] = {{0, 0}, {3.9, 0}, {4, 1}, {13, 1}, {14, 2}, {34, 4}, {100, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_text.GetLayout().CharIndexAt(c.x, 5), c.index) << c.x;
    }
}

TEST_F(FormattedTextTest, PasteFilterAndLength)
{
    m_text.SetMultiline(true);
    Show(QString());
    // Control characters 1 and 8 are dropped and the tab stays; "\r\n" and "\n" each become one
    // carriage return in the edit text.
    m_text.Paste(QString::fromUtf16(u"a\u0001b\u0008c\td\r\ne\nf"));
    EXPECT_EQ(m_owner.m_edit, QString::fromUtf16(u"abc\td\re\rf"));
    // Drawing turns the carriage returns into "<br>"; the caret stays after the last pasted
    // record.
    Draw();
    // The pasted line ends became breaks.
    EXPECT_EQ(m_text.GetText(), QStringLiteral("abc\td<br>e<br>f"));
    EXPECT_EQ(m_text.GetEditor().Caret(), m_text.GetModel().CharCount());

    FakeOwner owner;
    owner.m_maxLength = 4;
    CFormattedText text(owner);
    owner.m_edit = QStringLiteral("ab");
    text.SetText(owner.m_edit);
    text.Layout();
    text.GetEditor().SetSelection(2, 2);
    // Limit 4 with "ab" already there: only "xy" of the paste fits.
    text.Paste(QStringLiteral("xyz"));
    EXPECT_EQ(owner.m_edit, QStringLiteral("abxy"));
}

TEST_F(FormattedTextTest, CopyCutAndPasswords)
{
    Show(QStringLiteral("$F{w=bold}abc"));
    // Selection 1..3 is "bc"; its markup carries the bold font ahead of the characters.
    m_text.GetEditor().SetSelection(1, 3);
    EXPECT_TRUE(m_text.Copy());
    EXPECT_EQ(m_owner.m_clipPlain, QStringLiteral("bc"));
    EXPECT_TRUE(m_owner.m_clipMarkup.contains(QStringLiteral("w=bold")));
    EXPECT_TRUE(m_owner.m_clipMarkup.endsWith(QStringLiteral("bc")));
    m_text.Cut();
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("$F{w=bold}a"));

    // Copy without a selection puts two empty texts; cut deletes nothing.
    Draw();
    m_text.GetEditor().SetSelection(1, 1);
    // An empty selection still writes: the earlier "bc" is replaced by two empty texts, and the
    // text is unchanged.
    m_text.Cut();
    EXPECT_EQ(m_owner.m_clipPlain, QString());
    EXPECT_EQ(m_owner.m_clipMarkup, QString());
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("$F{w=bold}a"));

    // A password field copies and cuts nothing at all.
    const int writes = m_owner.m_clipWrites;
    m_text.SetPassword(true);
    m_text.SelectAll();
    EXPECT_FALSE(m_text.Copy());
    m_text.Cut();
    EXPECT_EQ(m_owner.m_clipWrites, writes);
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("$F{w=bold}a"));
}

TEST_F(FormattedTextTest, HostileMarkupEndsWithinBounds)
{
    m_text.SetMultiline(true);
    const auto cpuBefore = tesstest::ThreadCpuTime();

    // A tab interval of zero or no length takes the default interval.
    for (const char* interval : {"p=0mm", "p=-3mm", "p=abc"}) {
        // Five records, with the tab at index 1; a zero, negative or unreadable interval must
        // still give it a positive width.
        Show(QStringLiteral("$P{") + QString::fromUtf8(interval) + QStringLiteral("}a\tb\tc"));
        ASSERT_EQ(m_text.GetModel().CharCount(), 5);
        EXPECT_GT(m_text.GetModel().Chars()[1].width, 0.f) << interval;
    }

    // Many distinct fonts: at most the bound are made.
    QString fonts;
    // 100000 distinct d values, each of which would be a new font without the bound.
    for (int i = 0; i < 100000; ++i) {
        fonts += QStringLiteral("$F{d=%1px}x").arg(i);
    }
    m_text.SetText(fonts);
    EXPECT_LE(m_text.GetModel().FontCount(), size_t(kMaxTextFonts) + 2);
    m_text.Layout();

    // Many empty paragraph markups behind a long markup.
    QString paragraphs = QStringLiteral("$P{t=") + QString(1000, u'1') + QStringLiteral("}");
    // One long tab stop markup, then 200000 empty ones, each still its own paragraph.
    paragraphs += QStringLiteral("$P{}").repeated(200000);
    m_text.SetText(paragraphs);
    m_text.Layout();
    EXPECT_EQ(m_text.GetModel().Paragraphs().size(), 200001u);
    EXPECT_EQ(m_text.GetModel().Paragraphs()[0]->tabStopText.size(), 1000);

    // Absurd sizes are clamped.
    Show(QStringLiteral("$F{h=1e308pt;d=1e308pt}ab$P{l=1e308pt}c"));
    for (const CTextFont* font : {m_text.GetModel().Runs()[0].font}) {
        EXPECT_LE(font->pixelSize, kMaxFontPixels);
        EXPECT_LE(font->letterSpacing, kMaxSpacingPixels);
    }
    EXPECT_LE(m_text.GetModel().Paragraphs()[1]->lineHeightValue, kMaxLineHeightPixels);

    // Attribute values are cut.
    m_text.SetText(QStringLiteral("$F{f=") + QString(5000, u'A') + QStringLiteral("}x"));
    EXPECT_EQ(m_text.GetModel().Runs()[0].font->values[CTextFont::kFamily].size(), kMaxMarkupValueLength);

    // The whole stays linear: this thread's CPU time, not the wall clock,
    // which a loaded machine stretches at will.
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, std::chrono::milliseconds(20000));
}

TEST_F(FormattedTextTest, OverlongTextIsLaidOutUpToTheBound)
{
    struct Owner : FakeOwner {
        void OnTextTooLong() override { ++told; }
        int told = 0;
    } owner;
    CFormattedText text(owner);
    // 1048586 units: reported once, kept whole, and laid out as 1 << 20 records.
    const QString big(kMaxLaidOutText + 10, u'a');
    text.SetText(big);
    text.Layout();
    EXPECT_EQ(owner.told, 1);
    EXPECT_TRUE(text.GetModel().IsTruncated());
    EXPECT_EQ(text.GetText().size(), big.size());
    EXPECT_EQ(text.GetModel().CharCount(), kMaxLaidOutText);
}

TEST_F(FormattedTextTest, EmptyFieldCaret)
{
    m_text.ShowCaret(true);
    pgdi::RecordingDC dc;
    // The log is cleared before the draw, so only this drawing is searched.
    dc.ClearLog();
    m_text.SetText(QString());
    m_text.Draw(dc, 0, 0, 100, 30, true);
    // One caret line from 3 to 21.6 pixels below the top.
    const std::string log = dc.Text();
    // Even with no characters, the shown caret is drawn as a filled path.
    EXPECT_NE(log.find("FillPathD"), std::string::npos) << log;
}

} // namespace

namespace {

// An owner that measures with the real fonts of a screen context.
class ScreenOwner : public FakeOwner {
public:
    // A 96-dpi memory context: widths come from real fonts rather than the fixed metric.
    pgdi::DeviceContext& MeasuringDC() override { return *m_screen; }
    std::unique_ptr<pgdi::DeviceContext> m_screen = pgdi::CreateMemoryDC(96);
};

// The dark pixels' columns of each band of rows that holds ink, left and
// right: one entry per text line.
std::vector<std::pair<int, int>> InkLines(const QImage& image, const QRect& area)
{
    // A row with any pixel whose gray is below 128 holds ink. Consecutive ink rows form one band,
    // spanning the extreme columns of all its rows, and a row without ink closes the band.
    std::vector<std::pair<int, int>> lines;
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) {
                    left = x;
                }
                right = x;
            }
        }
        if (left >= 0) {
            if (!inLine) {
                lines.emplace_back(left, right);
                inLine = true;
            } else {
                // The band widens to this row's extremes.
                lines.back().first = std::min(lines.back().first, left);
                lines.back().second = std::max(lines.back().second, right);
            }
        } else {
            inLine = false;
        }
    }
    return lines;
}

TEST(FormattedTextPrint, ScreenAndPrintAgree)
{
    ScreenOwner owner;
    // A label at 10pt in 300 by 200 pixels, with a justified paragraph long enough for at least
    // three lines.
    owner.m_kind = kControlLabel;
    owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt");
    owner.m_rect = QRectF(0, 0, 300, 200);
    CFormattedText text(owner);
    text.SetMultiline(true);
    const QString paragraph = QStringLiteral("$P{a=justify}Every form is read from its package, shown page by page "
                                             "over its layout and filled in with the keyboard and the mouse; the "
                                             "values reach the data row when a field is left.");
    text.SetText(paragraph);

    // A white 400 by 300 image, with the text drawn at (20, 20) at 96 dpi.
    QImage screen(400, 300, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        auto dc = pgdi::CreateImageDC(screen, 96);
        text.Draw(*dc, 20, 20, 300, 200, true);
    }
    std::vector<qsizetype> screenBreaks;
    for (const CTextLine& line : text.GetLayout().Lines()) {
        // The first record of each line marks where the layout broke.
        screenBreaks.push_back(line.first);
    }
    ASSERT_GE(screenBreaks.size(), 3u);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("text.pdf"));
    {
        // A 600-dpi PDF on A4 with zero margins, so page pixel (0, 0) is the corner of the page
        // rasterized later.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(600);
        printer.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        auto dc = pgdi::CreatePrinterDC(printer);
        ASSERT_TRUE(dc->StartDoc(u"text"));
        ASSERT_TRUE(dc->StartPage());
        // Page pixels at 96 dpi onto the printer's 600.
        dc->SetMapMode(pgdi::MM_ANISOTROPIC);
        dc->SetWindowExtEx(96, 96);
        dc->SetViewportExtEx(600, 600);
        text.SetText(paragraph);
        text.Draw(*dc, 20, 20, 300, 200, true);
        ASSERT_TRUE(dc->EndPage());
        ASSERT_TRUE(dc->EndDoc());
    }
    std::vector<qsizetype> printBreaks;
    for (const CTextLine& line : text.GetLayout().Lines()) {
        printBreaks.push_back(line.first);
    }
    // The printer layout must break at the same records as the screen layout.
    EXPECT_EQ(printBreaks, screenBreaks);

    tesstest::RunOptions options;
    options.timeout = std::chrono::seconds(30);
    // pdftoppm renders the page at 96 dpi as page-1.png, matching the screen image's scale, with a
    // 30-second limit.
    const tesstest::RunResult poppler = tesstest::RunProgram(
        {"pdftoppm", "-r", "96", "-png", pdf.toStdString(), dir.filePath(QStringLiteral("page")).toStdString()},
        options);
    ASSERT_TRUE(poppler.Ok()) << poppler.err;
    const QImage printed = QImage(dir.filePath(QStringLiteral("page-1.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(printed.isNull());

    const QRect area(0, 0, 400, 300);
    const auto screenInk = InkLines(screen, area);
    const auto printInk = InkLines(printed, area);
    // Both images need one ink band per line, and each band's left and right must agree within one
    // pixel.
    ASSERT_EQ(screenInk.size(), screenBreaks.size());
    ASSERT_EQ(printInk.size(), screenInk.size());
    for (size_t i = 0; i < screenInk.size(); ++i) {
        EXPECT_NEAR(printInk[i].first, screenInk[i].first, 1) << "line " << i;
        EXPECT_NEAR(printInk[i].second, screenInk[i].second, 1) << "line " << i;
    }
}

} // namespace
