/*
 * Checks the date-pattern helpers against tables of cases: how a pattern splits into tokens, month
 * lengths, how typed input reads into canonical text under a date format's auto-complete flag and
 * century border, how stored values format back and whether they read back exactly, and which
 * stored forms ReadStoredDate accepts. Each parse and format case builds its own CDateFormat
 * through MakeFormat and uses the fixture's fixed today, so results that fill in a missing year
 * never depend on the machine's clock.
 */
#include "filler/model/date_pattern.h"
#include "filler/model/model_test_support.h"

#include "filler/model/format.h"

#include <gtest/gtest.h>

namespace {

class DatePatternTest : public testing::Test {
protected:
    // A fixed today: every case that takes a missing year expects 2026, and a display without a
    // year reads back as 2026.
    const QDate m_today {2026, 6, 15};
};

// Builds a format with the given flags; the defaults switch the century border on at 30, so
// two-digit years 00 to 29 read as 20xx and 30 to 99 as 19xx unless a case passes other values.
std::unique_ptr<CDateFormat> MakeFormat(int autoComplete, int hasBorder = 1, int border = 30)
{
    auto format = std::make_unique<CDateFormat>();
    format->m_autoComplete = autoComplete;
    format->m_hasCenturyBorder = hasBorder;
    format->m_centuryBorder = border;
    return format;
}

TEST(DatePattern, SplitPattern)
{
    // The quoted de becomes one literal token without its apostrophes, each space and punctuation
    // mark is a literal of its own, and a lone m is still a letter token.
    const auto tokens = SplitDatePattern(QStringLiteral("dd.MMMM 'de' yyyy HH:m"));
    std::vector<std::pair<bool, QString>> got;
    for (const auto& token : tokens) {
        got.emplace_back(token.letter, token.text);
    }
    const std::vector<std::pair<bool, QString>> expected = {{true, "dd"}, {false, "."}, {true, "MMMM"}, {false, " "},
        {false, "de"}, {false, " "}, {true, "yyyy"}, {false, " "}, {true, "HH"}, {false, ":"}, {true, "m"}};
    EXPECT_EQ(got, expected);
    // The apostrophe opened before yyyy never closes, so the whole pattern yields no tokens.
    EXPECT_TRUE(SplitDatePattern(QStringLiteral("dd.MM.'yyyy")).empty());
    EXPECT_EQ(DaysInMonth(2, 2024), 29);
    // 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000 is divisible by
    // 400 and keeps 29.
    EXPECT_EQ(DaysInMonth(2, 1900), 28);
    EXPECT_EQ(DaysInMonth(2, 2000), 29);
    EXPECT_EQ(DaysInMonth(4, 2023), 30);
}

TEST_F(DatePatternTest, ParseDateText)
{
    struct Case {
        const char* pattern;
        const char* input;
        int autoComplete;
        int hasBorder;
        int border;
        const char* canonical;
    };
    // With border 30, 29 gives 2029 and 30 gives 1930; with border 50, 49 and 50 split the same
    // way; with the border switched off, 50 gives 2050. Month names match in either letter case,
    // in long and short form. A year typed as 0000 is invalid, while 00 is a two-digit year and
    // gives 2000. A date missing its year is completed only when auto-complete is on.
    const Case cases[] = {
        {"dd.MM.yyyy", "5.3.2024", 1, 1, 30, "05.03.2024 00:00:00"},
        {"dd.MM.yyyy", "  05.03.2024 ", 0, 1, 30, "05.03.2024 00:00:00"},
        {"dd.MM.yy", "05.03.29", 1, 1, 30, "05.03.2029 00:00:00"},
        {"dd.MM.yy", "05.03.30", 1, 1, 30, "05.03.1930 00:00:00"},
        {"dd.MM.yy", "05.03.49", 1, 1, 50, "05.03.2049 00:00:00"},
        {"dd.MM.yy", "05.03.50", 1, 1, 50, "05.03.1950 00:00:00"},
        {"dd.MM.yy", "05.03.50", 1, 0, 50, "05.03.2050 00:00:00"}, // no border: always 20xx
        {"dd. MMMM yyyy", "5. march 2024", 1, 1, 30, "05.03.2024 00:00:00"},
        {"dd MMM yyyy", "5 SEP 2024", 1, 1, 30, "05.09.2024 00:00:00"},
        {"dd 'de' MMMM yyyy", "5 de May 2024", 1, 1, 30, "05.05.2024 00:00:00"},
        {"dd.MM.yyyy HH:mm", "05.03.24 10:15", 1, 1, 30, "05.03.2024 10:15:00"},
        {"dd.MM.yyyy HH:mm:ss", "05.03.2024 23:59:59", 0, 1, 30, "05.03.2024 23:59:59"},
        {"dd.MM.yyyy HH:mm", "05.03.2024 24:61", 0, 1, 30, "05.03.2024 00:00:00"}, // out of range: 0
        {"yyyy-MM-dd", "2024-02-30", 1, 1, 30, "Invalid DateTime"},
        {"yyyy-MM-dd", "2024-02-29", 1, 1, 30, "29.02.2024 00:00:00"},
        {"yyyy-MM-dd", "2023-02-29", 1, 1, 30, "Invalid DateTime"},
        {"dd.MM.yyyy", "31.04.2024", 1, 1, 30, "Invalid DateTime"}, // the month comes after the day
        {"dd.MM.yyyy", "5.3", 1, 1, 30, "05.03.2026 00:00:00"}, // the current year
        {"dd.MM.yyyy", "5.3", 0, 1, 30, "Invalid DateTime"},
        {"dd.MM.yyyy", "5.3.0000", 1, 1, 30, "Invalid DateTime"}, // a year 0 is given, not missing
        {"dd.MM.yyyy", "5.3.00", 1, 1, 30, "05.03.2000 00:00:00"},
        {"dd.MM", "05.03", 0, 1, 30, "05.03.2026 00:00:00"}, // no year in the pattern
        {"HH:mm", "10:15", 0, 1, 30, "01.01.2026 10:15:00"},
        {"dd.MM.yyyy", "0.3.2024", 1, 1, 30, "Invalid DateTime"},
        {"dd.MM.yyyy", "5.13.2024", 1, 1, 30, "Invalid DateTime"},
        // A pattern without tokens reads nothing: the date is invalid, not 1 January.
        {"dd.MM.'yyyy", "05.03.2024", 1, 1, 30, "Invalid DateTime"},
        {"HH:mm'", "10:15", 0, 1, 30, "01.01.2026 00:00:00"}, // no date letters: completed
        {"dd.MM.yyyy", "", 1, 1, 30, ""},
        {"dd.MM.yyyy", "   ", 1, 1, 30, ""},
        {"d.M.y", "5.3.2024", 0, 1, 30, "05.03.2024 00:00:00"},
    };
    // Every case expects ParseDateText to return true, empty and invalid input included; the
    // outcome shows only in the canonical text, which starts as old so each case proves it was
    // overwritten.
    for (const Case& c : cases) {
        const auto format = MakeFormat(c.autoComplete, c.hasBorder, c.border);
        QString canonical = QStringLiteral("old");
        EXPECT_TRUE(
            ParseDateText(format.get(), QString::fromUtf8(c.input), QString::fromUtf8(c.pattern), m_today, canonical));
        EXPECT_EQ(canonical, QString::fromUtf8(c.canonical)) << c.pattern << " / " << c.input;
    }
}

// A year of two digits (or one) keeps the century of the value the field
// holds when its digits agree with it; otherwise the century border decides
// (no border: 20xx). Four digits are read as they stand.
TEST_F(DatePatternTest, TwoDigitYearsKeepTheCenturyOfTheHeldValue)
{
    struct Case {
        const char* pattern;
        const char* input;
        int hasBorder;
        const char* held;
        const char* canonical;
    };
    // The held value may be in any stored form, ISO included: 1929-05-05 lends its century to 29,
    // while 1930-05-05 does not end in 29, so the border of 30 decides on 2029. A held 2085 does
    // not lend its century to 86, which falls to the border and gives 1986. A held value that is
    // empty or no date leaves the rule to the border setting, so 99 without a border gives 2099.
    const Case cases[] = {
        {"dd/MM/yy", "31/12/99", 0, "31.12.1999", "31.12.1999 00:00:00"},
        {"dd/MM/yy", "31/12/99", 0, "", "31.12.2099 00:00:00"},
        {"dd/MM/yy", "31/12/99", 0, "no date", "31.12.2099 00:00:00"},
        {"dd/MM/yy", "01/01/85", 1, "01.01.2085 00:00:00", "01.01.2085 00:00:00"},
        {"dd/MM/yy", "01/01/85", 1, "", "01.01.1985 00:00:00"},
        {"dd/MM/yy", "01/01/86", 1, "01.01.2085 00:00:00", "01.01.1986 00:00:00"},
        {"dd/MM/yy", "01/01/29", 1, "1929-05-05", "01.01.1929 00:00:00"},
        {"dd/MM/yy", "01/01/29", 1, "1930-05-05", "01.01.2029 00:00:00"},
        {"d.M.y", "5.3.7", 0, "05.03.1907", "05.03.1907 00:00:00"},
        {"dd.MM.yyyy", "05.03.2099", 0, "05.03.1999", "05.03.2099 00:00:00"},
        {"dd.MM.yyyy", "05.03.99", 0, "05.03.1999", "05.03.1999 00:00:00"},
    };
    for (const Case& c : cases) {
        // Auto-complete is on and the border, when switched on, is 30, so the cases differ only in
        // the border switch and the held value.
        const auto format = MakeFormat(1, c.hasBorder, 30);
        QString canonical;
        EXPECT_TRUE(ParseDateText(format.get(), QString::fromUtf8(c.input), QString::fromUtf8(c.pattern), m_today,
            canonical, QString::fromUtf8(c.held)));
        EXPECT_EQ(canonical, QString::fromUtf8(c.canonical)) << c.pattern << " / " << c.input << " / " << c.held;
    }
    // Shown by a two-digit mask, a stored date reads back as itself.
    const auto noBorder = MakeFormat(0, 0, 30);
    // Auto-complete and the border are both off, so each call can return true only if the display
    // reads back exactly, which for 99 without a border needs the stored 1999 to keep its century
    // instead of becoming 2099.
    for (const char* stored : {"31.12.1999 00:00:00", "01.01.2085 00:00:00", "05.03.1907 00:00:00"}) {
        QString display;
        EXPECT_TRUE(
            FormatDateText(QString::fromUtf8(stored), QStringLiteral("dd/MM/yy"), noBorder.get(), m_today, display))
            << stored;
    }
}

TEST_F(DatePatternTest, FormatDateText)
{
    struct Case {
        const char* stored;
        const char* pattern;
        int autoComplete;
        const char* display;
        bool result;
    };
    // With auto-complete off the result says whether the display reads back to exactly the stored
    // text: a display that drops the time or the full year gives false, and a stored 05.03.2024
    // without a time differs from the 05.03.2024 00:00:00 its display reads back to. With
    // auto-complete on the same lossy displays give true. ISO and short day-first stored forms are
    // formatted too.
    const Case cases[] = {
        {"05.03.2024 14:30:00", "d. MMMM yyyy", 1, "5. March 2024", true},
        {"05.03.2024 14:30:00", "d. MMMM yyyy", 0, "5. March 2024", false}, // the time is lost
        {"05.03.2024 14:30:00", "MM/yy", 0, "03/24", false},
        {"05.03.2024 14:30:00", "MM/yy", 1, "03/24", true},
        {"05.03.2024 14:30:00", "dd.MM.yyyy HH:mm:ss", 0, "05.03.2024 14:30:00", true},
        {"05.03.2024 00:00:00", "dd.MM.yyyy", 0, "05.03.2024", true},
        {"05.03.2024 00:00:00", "dd MMM yyyy", 0, "05 Mar 2024", true},
        // Single letters are formatted as the parser reads them.
        {"05.03.2024 00:00:00", "d.M.yyyy", 0, "5.3.2024", true},
        {"05.03.2024 00:00:00", "d.M.y", 0, "5.3.2024", true},
        {"05.03.2024 04:05:06", "d.M.yyyy H:m:s", 0, "5.3.2024 4:5:6", true},
        {"05.11.2024 00:00:00", "d. MMMM yyyy 'um' HH:mm", 1, "5. November 2024 um 00:00", true},
        {"2024-03-05", "dd.MM.yyyy", 1, "05.03.2024", true},
        {"5.3.29", "dd.MM.yyyy", 1, "05.03.2029", true},
        {"05.03.2024", "dd.MM.yyyy", 0, "05.03.2024", false}, // stored without time: no exact match
        // Without a year the display reads back in today's year.
        {"05.03.2026 00:00:00", "dd.MM", 0, "05.03", true},
        {"05.03.2024 00:00:00", "dd.MM", 0, "05.03", false},
    };
    for (const Case& c : cases) {
        const auto format = MakeFormat(c.autoComplete);
        QString display;
        EXPECT_EQ(
            FormatDateText(QString::fromUtf8(c.stored), QString::fromUtf8(c.pattern), format.get(), m_today, display),
            c.result)
            << c.stored << " / " << c.pattern;
        // The display is filled even when the result is false; only a stored text that is no date
        // leaves it alone, as the check below shows.
        EXPECT_EQ(display, QString::fromUtf8(c.display)) << c.stored << " / " << c.pattern;
    }
    const auto format = MakeFormat(1);
    // Preset so the check can prove that a stored text that is no date leaves the display
    // unchanged.
    QString display = QStringLiteral("untouched");
    EXPECT_FALSE(
        FormatDateText(QStringLiteral("not a date"), QStringLiteral("dd.MM.yyyy"), format.get(), m_today, display));
    EXPECT_EQ(display, QStringLiteral("untouched"));
}

TEST(DatePattern, ReadStoredDate)
{
    struct Case {
        const char* text;
        bool valid;
        int year, month, day, hour, minute, second;
    };
    // ReadStoredDate uses its own fixed rule for two-digit years, independent of any format: 24
    // gives 2024 and 30 gives 1930. A three-digit year, a trailing word, hour 25, month 13, 29
    // February of a non-leap year, the invalid marker text and empty text are all refused.
    const Case cases[] = {
        {"05.03.2024 14:30:00", true, 2024, 3, 5, 14, 30, 0},
        {"5.3.2024", true, 2024, 3, 5, 0, 0, 0},
        {"05.03.24 14:30", true, 2024, 3, 5, 14, 30, 0},
        {"05.03.30", true, 1930, 3, 5, 0, 0, 0},
        {"2024-03-05", true, 2024, 3, 5, 0, 0, 0},
        {"2024-03-05T08:09:10", true, 2024, 3, 5, 8, 9, 10},
        {"29.02.2024", true, 2024, 2, 29, 0, 0, 0},
        {"29.02.2023", false, 0, 0, 0, 0, 0, 0},
        {"2024-13-01", false, 0, 0, 0, 0, 0, 0},
        {"05.03.2024 25:00", false, 0, 0, 0, 0, 0, 0},
        {"05.03.2024 x", false, 0, 0, 0, 0, 0, 0},
        {"05.03.202", false, 0, 0, 0, 0, 0, 0},
        {"Invalid DateTime", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StoredDate date;
        // ASSERT stops at the first mismatch in validity; the fields are compared only for valid
        // dates, since nothing is expected of them after a refusal.
        ASSERT_EQ(ReadStoredDate(QString::fromUtf8(c.text), date), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(date.year, c.year) << c.text;
            EXPECT_EQ(date.month, c.month) << c.text;
            EXPECT_EQ(date.day, c.day) << c.text;
            EXPECT_EQ(date.hour, c.hour) << c.text;
            EXPECT_EQ(date.minute, c.minute) << c.text;
            EXPECT_EQ(date.second, c.second) << c.text;
        }
    }
}

} // namespace
