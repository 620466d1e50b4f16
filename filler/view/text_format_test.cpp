/*
 * Checks the conversions between display and stored values with fixed inputs. It covers a table of
 * typed numbers with their format parts and expected results, trimming and letter case, and a
 * fixture form whose string, number and date controls drive padding, unformatting and the
 * stored-to-input step. Each expectation is a value traced through the functions, so a changed
 * rule shows up as a failed case.
 */
#include "filler/view/text_format.h"

#include "filler/model/string_table.h"
#include "filler/view/text_test_support.h"

#include <gtest/gtest.h>

namespace {

// One NormalizeNumberInput call: the fields from input to scale are its arguments in order, while
// ok and out are the expected return value and output text.
struct NumberCase {
    const char* input;
    const char* decimalPoint;
    const char* prefix;
    const char* suffix;
    int groupingSize;
    const char* separator;
    int scale;
    bool ok;
    const char* out;
};

TEST(NormalizeNumberInput, Cases)
{
    // Failing rows expect out to be the input unchanged; passing rows expect the rebuilt display
    // text.
    const NumberCase cases[] = {
        {"1234567,891", ",", "EUR", "", 3, ".", 2, true, "EUR 1.234.567,89"},
        {"12a", ",", "EUR", "", 3, ".", 2, false, "12a"},
        {"5", ",", "", "", 0, "", 2, true, "5,00"},
        {"5,678", ",", "", "", 0, "", 2, true, "5,68"},
        {"5,6", ",", "", "", 0, "", 0, true, "6"},
        {"-1234567", ",", "", "", 3, ".", 0, true, "-1.234.567"},
        {"-123456", ",", "", "", 3, ".", 0, true, "-123.456"},
        {"123456", ",", "", "", 3, ".", 0, true, "123.456"},
        {"1234567", ",", "", "", 3, "", 0, true, "1234567"},
        {"CHF 12", ",", "CHF", "", 0, "", 0, true, "CHF 12"},
        {"12 CHF", ",", "CHF", "", 0, "", 0, false, "12 CHF"},
        {"12 kg", ",", "", "kg", 0, "", 0, true, "12 kg"},
        // The digits of a prefix or a suffix are none of the number's: a
        // shown value reads back as it was shown.
        {"1,70 m2", ",", "", "m2", 0, "", 2, true, "1,70 m2"},
        {"1,7", ",", "", "m2", 0, "", 2, true, "1,70 m2"},
        {"1.234,5 x9", ",", "", "x9", 3, ".", 2, true, "1.234,50 x9"},
        {"N0 42", ",", "N0", "", 0, "", 0, true, "N0 42"},
        {"1,70 m3", ",", "", "m2", 0, "", 2, false, "1,70 m3"},
        {"1.2.3.4", ",", "", "", 3, ".", 0, true, "1.234"},
        {"", ",", "", "", 3, ".", 2, true, ""},
        // Halves round up on the digits as typed, not on the binary value
        // just below them; a negative half goes up too, as in a
        // calculation.
        {"1,005", ",", "", "", 0, "", 2, true, "1,01"},
        {"2,675", ",", "", "", 0, "", 2, true, "2,68"},
        {"0,125", ",", "", "", 0, "", 2, true, "0,13"},
        {"-1,005", ",", "", "", 0, "", 2, true, "-1,00"},
        {"-2,5", ",", "", "", 0, "", 0, true, "-2"},
        {"-2,51", ",", "", "", 0, "", 0, true, "-3"},
        {"9999,995", ",", "", "", 3, ".", 2, true, "10.000,00"},
        {"79,75", ",", "", "", 0, "", 1, true, "79,8"},
        // Scales beyond the bound are clamped, not allocated.
        {"1", ",", "", "", 0, "", 1 << 30, true, "1,00000000000000000000000000000000000000"},
    };
    for (const NumberCase& c : cases) {
        QString out;
        QString message;
        const bool ok = NormalizeNumberInput(QString::fromUtf8(c.input), QString::fromUtf8(c.decimalPoint),
            QString::fromUtf8(c.prefix), QString::fromUtf8(c.suffix), c.groupingSize, QString::fromUtf8(c.separator),
            c.scale, out, message);
        // The input is streamed into each failure so the broken row can be found.
        EXPECT_EQ(ok, c.ok) << c.input;
        EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.input;
        // Message stays empty on success because the function writes it only when failing; a
        // failure must give the IDS_INVALID_NUMBER text.
        EXPECT_EQ(message, ok ? QString() : QStringLiteral("Please enter a valid number.")) << c.input;
    }
    // While grouping is off a typed separator is no valid character.
    QString out;
    QString message;
    EXPECT_FALSE(NormalizeNumberInput(QStringLiteral("1.2.3.4"), QStringLiteral(","), {}, {}, 0, {}, 0, out, message));
}

TEST(TransformText, TrimAndCase)
{
    QString out;
    // Both sides are trimmed, the tab included, and the rest is upper-cased.
    EXPECT_TRUE(TransformText(QStringLiteral("  Ab \t"), 1, 3, out));
    EXPECT_EQ(out, QStringLiteral("AB"));
    // Left trim only, with lower case, keeps the trailing blank.
    TransformText(QStringLiteral("  Ab "), 2, 1, out);
    EXPECT_EQ(out, QStringLiteral("ab "));
    // Case code 0 keeps the case; a right trim leaves the leading blanks.
    TransformText(QStringLiteral("  Ab "), 0, 2, out);
    EXPECT_EQ(out, QStringLiteral("  Ab"));
}

// Each control is bound to the element of its id: s is a string of max length 5 padded left with
// "0"; n and eur are numbers of precision 12 and scale 2 with "," as point and "." groups of 3 (n
// padded left with "_", eur with prefix EUR); huge has a vast precision padded right with "x"; day
// has a default date format.
class TextFormatForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form = MakeForm("<element id=\"s\" xsi:type=\"StringElement\"><max-length>5</max-length></element>"
                          "<element id=\"n\" xsi:type=\"NumberElement\"><precision>12</precision><scale>2</scale>"
                          "</element>"
                          "<element id=\"eur\" xsi:type=\"NumberElement\"><precision>12</precision><scale>2</scale>"
                          "</element>"
                          "<element id=\"huge\" xsi:type=\"NumberElement\"><precision>2000000000</precision>"
                          "</element>"
                          "<element id=\"day\" xsi:type=\"DateElement\"/>",
            TextControlXml("s", "s", "<format xsi:type=\"StringFormat\"><padding mode=\"left\">0</padding></format>")
                + TextControlXml("n", "n",
                    "<format xsi:type=\"NumberFormat\"><decimal-point>,</decimal-point>"
                    "<grouping separator=\".\">3</grouping><padding mode=\"left\">_</padding></format>")
                + TextControlXml("eur", "eur",
                    "<format xsi:type=\"NumberFormat\"><decimal-point>,</decimal-point>"
                    "<grouping separator=\".\">3</grouping><prefix>EUR</prefix></format>")
                + TextControlXml(
                    "huge", "huge", "<format xsi:type=\"NumberFormat\"><padding mode=\"right\">x</padding></format>")
                + TextControlXml("day", "day", "<format xsi:type=\"DateFormat\"/>"));
    }
    // Looks up a control by id and expects it to be a data control.
    const CDataControl& Props(const char* id)
    {
        auto* props = dynamic_cast<CDataControl*>(FindControl(*m_form, QString::fromUtf8(id)));
        EXPECT_NE(props, nullptr) << id;
        return *props;
    }
    std::unique_ptr<CForm> m_form;
    // A fixed today passed to every date conversion, so completed years do not depend on the day
    // the test runs.
    QDate m_today {2024, 6, 1};
};

TEST_F(TextFormatForm, PaddingOfStringAndNumber)
{
    QString text = QStringLiteral("42");
    ApplyPadding(Props("s"), text);
    // Max length 5 leaves room for three pad characters.
    EXPECT_EQ(text, QStringLiteral("00042"));
    EXPECT_EQ(UnformatValue(Props("s"), text, m_today), QStringLiteral("42"));
    // Every character is padding, so nothing is left.
    EXPECT_EQ(UnformatValue(Props("s"), QStringLiteral("000"), m_today), QString());

    // Precision 12, scale 2, groups of 3: 12 + 6 + 3 characters.
    QString number;
    // An empty text gets the whole width in underscores.
    ApplyPadding(Props("n"), number);
    EXPECT_EQ(number.size(), 21);

    // A precision far beyond any number is clamped before padding.
    QString wide = QStringLiteral("1");
    ApplyPadding(Props("huge"), wide);
    // The precision clamps to 38 and the format has no grouping, so the width is 38 + 6: the digit
    // followed by 43 "x".
    EXPECT_EQ(wide.size(), kMaxNumberDigits + 6);
}

TEST_F(TextFormatForm, UnformatAndStoredToInput)
{
    // The point becomes "." and the trailing zero goes.
    EXPECT_EQ(UnformatValue(Props("n"), QStringLiteral("12,50"), m_today), QStringLiteral("12.5"));
    EXPECT_EQ(UnformatValue(Props("n"), QStringLiteral("12,00"), m_today), QStringLiteral("12"));
    // With no point, trailing zeros are kept.
    EXPECT_EQ(UnformatValue(Props("n"), QStringLiteral("1200"), m_today), QStringLiteral("1200"));
    // Prefix and blank come off, then the separators are removed before the point is replaced.
    EXPECT_EQ(UnformatValue(Props("eur"), QStringLiteral("EUR 1.234.567,80"), m_today), QStringLiteral("1234567.8"));
    // Short day, month and year come back as the canonical text, zero-padded with a four-digit
    // year and a zero time.
    EXPECT_EQ(UnformatValue(Props("day"), QStringLiteral("5.3.24"), m_today), QStringLiteral("05.03.2024 00:00:00"));
    // A day and month out of range give the no-date text.
    EXPECT_EQ(UnformatValue(Props("day"), QStringLiteral("32.13.2024"), m_today), QStringLiteral("Invalid DateTime"));

    // The stored point becomes the field's ",".
    EXPECT_EQ(StoredToInput(Props("n"), QStringLiteral("1234.5"), m_today), QStringLiteral("1234,5"));
    // The default date mask shows the stored date without its time.
    EXPECT_EQ(
        StoredToInput(Props("day"), QStringLiteral("05.03.2024 00:00:00"), m_today), QStringLiteral("05.03.2024"));
    // A string control has no number format, so the dot stays.
    EXPECT_EQ(StoredToInput(Props("s"), QStringLiteral("a.b"), m_today), QStringLiteral("a.b"));
}

} // namespace
