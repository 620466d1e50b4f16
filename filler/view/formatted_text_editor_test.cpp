#include "filler/view/formatted_text_test_support.h"

namespace {

using texttest::FakeOwner;

class TextEditorTest : public texttest::FormattedTextFixture { };

TEST_F(TextEditorTest, TypingAndMaximumLength)
{
    m_owner.m_maxLength = 5;
    Show(QString());
    m_text.ShowCaret(true);
    Type("abcdef");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcde"));
    // A selected character is replaced even when full.
    m_text.GetEditor().SetSelection(4, 5);
    Type("X");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    // Backspace at the start and Delete at the end change nothing.
    m_text.GetEditor().SetSelection(0, 0);
    Type("\b");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    m_text.GetEditor().SetSelection(5, 5);
    m_text.OnChar(127);
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcdX"));
    Type("\b");
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("abcd"));
    EXPECT_EQ(m_text.GetEditor().Caret(), 4);
}

TEST_F(TextEditorTest, EnterAndMaximumLines)
{
    m_text.SetMultiline(true);
    m_owner.m_maxLines = 2;
    Show(QString());
    Type("a\rb\rc");
    // The second Enter is dropped at two lines; the letters still enter.
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("a<br>bc"));

    // Enter then a letter into an empty engine before any drawing.
    FakeOwner owner;
    CFormattedText text(owner);
    text.SetMultiline(true);
    text.SetText(QString());
    text.OnChar(13);
    text.OnChar('x');
    ASSERT_EQ(text.GetModel().CharCount(), 2);
    EXPECT_EQ(text.GetModel().Chars()[0].paragraph, nullptr);
    EXPECT_EQ(text.GetModel().Chars()[0].font, text.GetModel().Chars()[1].font);
    EXPECT_EQ(owner.m_edit, QStringLiteral("<br>x"));
}

// A "<br>" or "<lf>" typed is text, on the page and in the edit text; Enter
// is a break. Also where the field wraps inside what was typed.
TEST_F(TextEditorTest, TypedBreakMarkersStayText)
{
    const struct {
        const char* typed;
        qreal width;
        const char16_t* edit;
        const char* lines;
    } cases[] = {
        {"A <br> B <lf> C", 400,
            u"A <\x01"
            "br> B <\x01lf> C",
            "A <br> B <lf> C"},
        {"a\rb", 400, u"a<br>b", "a|b"},
        {"<<br>\r<lf>>", 400,
            u"<<\x01"
            "br><br><\x01lf>>",
            "<<br>|<lf>>"},
        {"<br>", 25, nullptr, "<br|>"},
        {"<lf>", 25, nullptr, "<lf|>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_owner.m_rect = QRectF(0, 0, c.width, 100);
        FixedCells();
        m_text.SetMultiline(true);
        Show(QString());
        Type(c.typed);
        if (c.edit) {
            EXPECT_EQ(m_owner.m_edit, QString::fromUtf16(c.edit));
        }
        EXPECT_EQ(Lines(), QString::fromUtf8(c.lines));
        // Read again from the edit text, as the field is when shown again.
        Show(m_owner.m_edit);
        EXPECT_EQ(Lines(), QString::fromUtf8(c.lines));
    }
}

TEST_F(TextEditorTest, SurrogatePairIsOneRecord)
{
    Show(QString::fromUtf16(u"a\U0001F600b"));
    ASSERT_EQ(m_text.GetModel().CharCount(), 3);
    m_text.GetEditor().SetSelection(2, 2);
    m_text.OnChar(8);
    EXPECT_EQ(m_owner.m_edit, QStringLiteral("ab"));
}

TEST_F(TextEditorTest, CaretKeys)
{
    m_text.SetMultiline(true);
    m_owner.m_rect = QRectF(0, 0, 55, 100);
    Show(QStringLiteral("$F{u=10px}aaa bbb"));
    ASSERT_EQ(Lines(), QStringLiteral("aaa |bbb"));
    const int count = m_text.GetModel().CharCount();
    // Up on the first line and Down on the last stay.
    m_text.GetEditor().SetSelection(1, 1);
    m_text.MoveUp(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 1);
    m_text.MoveDown(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 5);
    m_text.MoveDown(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 5);
    m_text.MoveLeft(true);
    EXPECT_EQ(m_text.GetEditor().Caret(), 4);
    EXPECT_EQ(m_text.GetEditor().Anchor(), 5);
    m_text.MoveHome(false, true);
    EXPECT_EQ(m_text.GetEditor().Caret(), 0);
    m_text.MoveLeft(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 0);
    m_text.MoveEnd(false, true);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
    m_text.MoveRight(false);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
    m_text.GetEditor().SetSelection(1, 1);
    m_text.MoveEnd(false, false);
    EXPECT_EQ(m_text.GetEditor().Caret(), 3);
    m_text.GetEditor().SetSelection(m_text.GetEditor().Anchor(), 2);
    m_text.SelectAll();
    EXPECT_EQ(m_text.GetEditor().Anchor(), 0);
    EXPECT_EQ(m_text.GetEditor().Caret(), count);
}

TEST_F(TextEditorTest, PasteFilterAndLength)
{
    m_text.SetMultiline(true);
    Show(QString());
    m_text.Paste(QString::fromUtf16(u"a\u0001b\u0008c\td\r\ne\nf"));
    // The pasted line ends are breaks at once: the field's value holds no
    // CR, which the data document's writer would drop.
    EXPECT_EQ(m_owner.m_edit, QString::fromUtf16(u"abc\td<br>e<br>f"));
    Draw();
    EXPECT_EQ(m_text.GetText(), QStringLiteral("abc\td<br>e<br>f"));
    EXPECT_EQ(m_text.GetEditor().Caret(), m_text.GetModel().CharCount());

    FakeOwner owner;
    owner.m_maxLength = 4;
    CFormattedText text(owner);
    owner.m_edit = QStringLiteral("ab");
    text.SetText(owner.m_edit);
    text.Layout();
    text.GetEditor().SetSelection(2, 2);
    text.Paste(QStringLiteral("xyz"));
    EXPECT_EQ(owner.m_edit, QStringLiteral("abxy"));
}

TEST_F(TextEditorTest, CopyCutAndPasswords)
{
    Show(QStringLiteral("$F{w=bold}abc"));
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

} // namespace
