/*
 * Checks the text model through the shared formatted-text fixture. Markup read by SetText and laid
 * out comes back from RebuildText in canonical form, and the style class fills the defaults of
 * fonts and paragraphs. A single-line field writes back only its first line, and hostile or
 * overlong markup stays within the bounds of formatted_text_owner.h. Each case sets a text, lays
 * it out where character records are needed, and reads the model's paragraphs, runs, fonts or text
 * back.
 */
#include "filler/view/formatted_text_test_support.h"

#include "testing/thread_cpu_time.h"

#include <chrono>

namespace {

using texttest::FakeOwner;

class TextModelTest : public texttest::FormattedTextFixture { };

TEST_F(TextModelTest, MarkupRoundTrips)
{
    struct Case {
        const char* in;
        const char* out; // after the default paragraph markup
    };
    // A newline is written back as "<br>", a soft break "<lf>" is dropped, and a tab stays an
    // ordinary character.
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
    // Multi-line, so text after a hard break is written back too; a single-line field stops at its
    // first line end, as a later test shows.
    m_text.SetMultiline(true);
    for (const Case& c : cases) {
        m_text.SetText(QString::fromUtf8(c.in));
        m_text.Layout();
        m_text.GetModel().RebuildText();
        EXPECT_EQ(m_text.GetText(), QString::fromUtf8(c.out)) << c.in;
    }
    // A paragraph markup of its own is written in canonical form.
    m_text.SetText(QStringLiteral("$P{a=right}x<br>y"));
    // Layout builds the records that RebuildText writes back. The explicit "$P{a=right}" comes out
    // with every paragraph key written, and its paragraph is the second of two.
    m_text.Layout();
    m_text.GetModel().RebuildText();
    EXPECT_EQ(m_text.GetText(), QStringLiteral("$P{a=right;l=1.2;t=;p=22.86mm}x<br>y"));
    ASSERT_EQ(m_text.GetModel().Paragraphs().size(), 2u);
    EXPECT_EQ(m_text.GetModel().Paragraphs()[1]->alignment, CTextParagraph::kRight);
}

TEST_F(TextModelTest, ModelDefaultsAndStyle)
{
    // Underline from the style class reaches a run whose own markup names only the weight, and
    // only the first name of the family list becomes the platform face.
    m_owner.m_style[QStringLiteral("text-decoration")] = QStringLiteral("underline");
    m_owner.m_style[QStringLiteral("font-family")] = QStringLiteral("Times New Roman,Arial");
    m_text.SetText(QStringLiteral("$F{h=10pt}a$F{w=bold}b"));
    ASSERT_EQ(m_text.GetModel().Runs().size(), 2u);
    const CTextFont& second = *m_text.GetModel().Runs()[1].font;
    EXPECT_EQ(second.values[CTextFont::kSize], QStringLiteral("10pt"));
    EXPECT_TRUE(second.bold);
    EXPECT_TRUE(second.underline);
    EXPECT_FALSE(second.strike);
    EXPECT_EQ(second.face, u"Times New Roman");
    // The default markup of a text field: t empty, p "15 mm".
    ASSERT_EQ(m_text.GetModel().Paragraphs().size(), 1u);
    EXPECT_EQ(m_text.GetModel().Paragraphs()[0]->tabStopText, QString());
    EXPECT_EQ(m_text.GetModel().Paragraphs()[0]->tabIntervalText, QStringLiteral("15 mm"));

    // Without "font-size" the size is 8pt.
    FakeOwner plain;
    // An owner without a style class gives the 8pt size and the paragraph defaults l=1.0 and p=15
    // mm.
    plain.m_styled = false;
    CFormattedText other(plain);
    other.SetText(QStringLiteral("x"));
    EXPECT_EQ(other.GetModel().Runs()[0].font->values[CTextFont::kSize], QStringLiteral("8pt"));
    EXPECT_EQ(other.GetModel().GetDefaultParagraphMarkup(), QStringLiteral("$P{a=left;l=1.0;t=;p=15 mm}"));
}

TEST_F(TextModelTest, SingleLineWritesUpToFirstLineEnd)
{
    // Without SetMultiline the rebuilt text keeps "ab" and drops the hard break and everything
    // after it.
    m_text.SetText(QStringLiteral("ab<br>cd"));
    m_text.Layout();
    m_text.GetModel().RebuildText();
    EXPECT_EQ(m_text.GetText(), QStringLiteral("ab"));
}

TEST_F(TextModelTest, HostileMarkupEndsWithinBounds)
{
    m_text.SetMultiline(true);
    // Thread CPU time before all hostile cases, checked against 20 seconds at the end.
    const auto cpuBefore = tesstest::ThreadCpuTime();

    // A tab interval of zero or no length takes the default interval.
    for (const char* interval : {"p=0mm", "p=-3mm", "p=abc"}) {
        // The records are a, tab, b, tab, c, five in all; the tab at index 1 must still get a
        // positive width from the default interval.
        Show(QStringLiteral("$P{") + QString::fromUtf8(interval) + QStringLiteral("}a\tb\tc"));
        ASSERT_EQ(m_text.GetModel().CharCount(), 5);
        EXPECT_GT(m_text.GetModel().Chars()[1].width, 0.f) << interval;
    }

    // Many distinct fonts: at most the bound are made.
    QString fonts;
    // 100000 markups, each with a distinct d value, so without the bound each would make a new
    // font.
    for (int i = 0; i < 100000; ++i) {
        fonts += QStringLiteral("$F{d=%1px}x").arg(i);
    }
    m_text.SetText(fonts);
    EXPECT_LE(m_text.GetModel().FontCount(), size_t(kMaxTextFonts) + 2);
    m_text.Layout();

    // Many empty paragraph markups behind a long markup.
    QString paragraphs = QStringLiteral("$P{t=") + QString(1000, u'1') + QStringLiteral("}");
    // A 1000-character tab stop text followed by 200000 empty markups: each "$P{}" still makes its
    // own paragraph (200001 in all), and the first keeps its text uncut.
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

TEST_F(TextModelTest, OverlongTextIsLaidOutUpToTheBound)
{
    // Counts how often the engine reports a text it will not lay out in full.
    struct Owner : FakeOwner {
        void OnTextTooLong() override { ++told; }
        int told = 0;
    } owner;
    CFormattedText text(owner);
    // kMaxLaidOutText is 1 << 20 = 1048576 units. Ten more must be reported once and marked
    // truncated, kept whole in GetText (1048586 units), and laid out as 1048576 records.
    const QString big(kMaxLaidOutText + 10, u'a');
    text.SetText(big);
    text.Layout();
    EXPECT_EQ(owner.told, 1);
    EXPECT_TRUE(text.GetModel().IsTruncated());
    EXPECT_EQ(text.GetText().size(), big.size());
    EXPECT_EQ(text.GetModel().CharCount(), kMaxLaidOutText);
}

} // namespace
