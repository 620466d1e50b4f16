/*
 * Converts dates between typed text, a display pattern and a stored text. ParseDateText splits the
 * pattern into tokens with SplitDatePattern, lets CDateReader consume the input token by token,
 * fills in missing parts, and writes the canonical "dd.MM.yyyy HH:mm:ss" form. ReadStoredDate
 * reads stored text in ISO or day-first form. FormatDateText renders a stored date through the
 * pattern and, unless auto-completion is on, accepts the result only if parsing it back gives the
 * stored text unchanged. CurrentDate supplies today's date from a per-thread cache.
 */
#include "filler/model/date_pattern.h"

#include "filler/model/format.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

#include <chrono>

namespace {

bool IsPatternLetter(QChar c)
{
    return c == u'y' || c == u'M' || c == u'd' || c == u'H' || c == u'm' || c == u's';
}

bool IsSeparator(QChar c)
{
    return c == u' ' || c == u'.' || c == u',' || c == u'/' || c == u'-' || c == u':';
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsValidDate(int year, int month, int day)
{
    // Years below 100 fail here, so a three-digit year typed in gives no date. DaysInMonth is only
    // reached once the month is within 1..12.
    return year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(month, year);
}

// Reads one input left to right. Each number and literal read also skips the separators after it,
// so "5.3.24" and "5 3 24" read alike. m_input is a reference, so the string must outlive the
// reader.
class CDateReader {
public:
    // `shownYear`: the year of the value the field holds, -1 for none.
    CDateReader(const QString& input, bool autoComplete, bool hasBorder, int border, int shownYear)
        : m_input(input)
        , m_autoComplete(autoComplete)
        , m_hasBorder(hasBorder)
        , m_border(border)
        , m_shownYear(shownYear)
    {
    }

    void SkipSeparators()
    {
        while (m_pos < m_input.size() && IsSeparator(m_input.at(m_pos))) {
            ++m_pos;
        }
    }

    void Literal(const QString& text)
    {
        // A literal that does not match is passed over without consuming anything or failing. The
        // separators at the position are skipped either way.
        if (QStringView(m_input).mid(m_pos).startsWith(text, Qt::CaseInsensitive)) {
            m_pos += text.size();
        }
        SkipSeparators();
    }

    // Up to `maxDigits` digits; -1 when there is none. Separators after the
    // digits are skipped.
    int Number(int maxDigits, int* digitCount = nullptr)
    {
        // At most maxDigits digits are read: "20240101" with 2 gives 20 and leaves "240101".
        int value = 0;
        int count = 0;
        while (count < maxDigits && m_pos < m_input.size() && IsDigit(m_input.at(m_pos))) {
            value = value * 10 + m_input.at(m_pos).digitValue();
            ++m_pos;
            ++count;
        }
        SkipSeparators();
        if (digitCount) {
            *digitCount = count;
        }
        return count == 0 ? -1 : value;
    }

    int Ranged(int maxDigits, int low, int high)
    {
        const int value = Number(maxDigits);
        // A value out of range and a missing value both give 0, and any digits stay consumed; a
        // month of "13" gives 0. For hours, 0 is also a legal value, so a missing hour reads as
        // midnight.
        return (value < low || value > high) ? 0 : value;
    }

    int Month()
    {
        const QStringView rest = QStringView(m_input).mid(m_pos);
        // No month's name begins with a digit: a month given by its number
        // is read without the names.
        if (!rest.isEmpty() && IsDigit(rest.front())) {
            return Ranged(2, 1, 12);
        }
        // Each month's full name is tried before its short name, so "March" is not cut to "Mar"
        // with "ch" left over. Empty names are skipped because every text starts with one. If no
        // name matches, no digit follows either, so the result is 0.
        for (int month = 1; month <= 12; ++month) {
            for (const QString& name : {MonthFullName(month), MonthShortName(month)}) {
                if (!name.isEmpty() && rest.startsWith(name, Qt::CaseInsensitive)) {
                    m_pos += name.size();
                    SkipSeparators();
                    return month;
                }
            }
        }
        return Ranged(2, 1, 12);
    }

    int Day(int month, int year)
    {
        const qsizetype start = m_pos;
        // The limit uses the month and year read so far. With "dd.MM.yyyy" neither is known yet,
        // so 31 is allowed and IsValidDate rejects 31.02 later. With "yyyy-MM-dd", February 2024
        // allows up to 29.
        const int limit = (month >= 1 && month <= 12 && year > 0) ? DaysInMonth(month, year) : 31;
        const int day = Ranged(2, 1, limit);
        // With auto-completion, a rejected day gives its characters back for the next token.
        if (day == 0 && m_autoComplete) {
            m_pos = start;
        }
        return day;
    }

    // The year, or -1 when none is given (digits that read as 0 give 0).
    int Year()
    {
        // A value of at most two digits takes the shown year when its last two digits match: shown
        // 1987 and typed "87" give 1987. Otherwise the century border decides: with border 50,
        // "49" gives 2049 and "50" gives 1950. Without a border the year is 2000 plus the value.
        // Three or four digits are taken as written, and leading zeros count, so "0005" is year 5.
        const qsizetype start = m_pos;
        int digits = 0;
        const int value = Number(4, &digits);
        if (value < 0) {
            if (m_autoComplete) {
                m_pos = start;
            }
            return -1;
        }
        if (digits <= 2) {
            if (m_shownYear >= 0 && m_shownYear % 100 == value) {
                return m_shownYear;
            }
            return (m_hasBorder && value >= m_border) ? 1900 + value : 2000 + value;
        }
        return value;
    }

private:
    const QString& m_input;
    qsizetype m_pos = 0;
    bool m_autoComplete;
    bool m_hasBorder;
    int m_border;
    int m_shownYear;
};

QString FormatToken(const DatePatternToken& token, const StoredDate& date)
{
    if (!token.letter) {
        return token.text;
    }
    const qsizetype length = token.text.size();
    // The token length picks the form: one letter unpadded, two padded to 2 digits. "MMM" gives
    // the short month name and four or more the full name. For 2024, "yy" gives "24", "y" gives
    // "2024", and three or more "y" give four digits, "2024".
    switch (token.text.at(0).unicode()) {
    case u'd':
        return length == 1 ? QString::number(date.day) : ZeroPadded(date.day, 2);
    case u'M':
        if (length >= 4) {
            return MonthFullName(date.month);
        }
        if (length == 3) {
            return MonthShortName(date.month);
        }
        return length == 1 ? QString::number(date.month) : ZeroPadded(date.month, 2);
    case u'y':
        if (length == 2) {
            return ZeroPadded(date.year % 100, 2);
        }
        return length == 1 ? QString::number(date.year) : ZeroPadded(date.year, 4);
    case u'H':
        return length == 1 ? QString::number(date.hour) : ZeroPadded(date.hour, 2);
    case u'm':
        return length == 1 ? QString::number(date.minute) : ZeroPadded(date.minute, 2);
    case u's':
        return length == 1 ? QString::number(date.second) : ZeroPadded(date.second, 2);
    default:
        return token.text;
    }
}

// The plain replacement of the pattern's tokens in a fixed order, for a
// pattern that does not split into tokens (an unclosed apostrophe).
QString ReplaceTokensInOrder(QString text, const StoredDate& date)
{
    // Longer runs go first, so "dd" is not read as two "d". The day is placed before the month
    // names are inserted, so a "d" inside a name is left alone. Single "M", "y", "H", "m" and "s"
    // are not replaced.
    text.replace(QStringLiteral("dd"), ZeroPadded(date.day, 2));
    text.replace(QStringLiteral("d"), QString::number(date.day));
    text.replace(QStringLiteral("MMMM"), MonthFullName(date.month));
    text.replace(QStringLiteral("MMM"), MonthShortName(date.month));
    text.replace(QStringLiteral("MM"), ZeroPadded(date.month, 2));
    text.replace(QStringLiteral("yyyy"), ZeroPadded(date.year, 4));
    text.replace(QStringLiteral("yy"), ZeroPadded(date.year % 100, 2));
    text.replace(QStringLiteral("HH"), ZeroPadded(date.hour, 2));
    text.replace(QStringLiteral("mm"), ZeroPadded(date.minute, 2));
    text.replace(QStringLiteral("ss"), ZeroPadded(date.second, 2));
    return text;
}

// Reads "digits" of 1..maxDigits at pos; -1 when there is none.
int ReadDigits(const QString& text, qsizetype& pos, int maxDigits, int* count = nullptr)
{
    // Unlike CDateReader::Number, this skips no separators, so the stored forms need exact
    // punctuation.
    int value = 0;
    int digits = 0;
    while (digits < maxDigits && pos < text.size() && IsDigit(text.at(pos))) {
        value = value * 10 + text.at(pos).digitValue();
        ++pos;
        ++digits;
    }
    if (count) {
        *count = digits;
    }
    return digits == 0 ? -1 : value;
}

bool Expect(const QString& text, qsizetype& pos, QChar c)
{
    if (pos < text.size() && text.at(pos) == c) {
        ++pos;
        return true;
    }
    return false;
}

// "H:mm" or "H:mm:ss" at pos, up to the end of the text.
bool ReadTime(const QString& text, qsizetype& pos, StoredDate& date)
{
    // Hour and minute are required; seconds are optional and 0 when absent, so "7:5" gives
    // 07:05:00. The ranges are checked only at the end, so "24:00" fails there.
    date.hour = ReadDigits(text, pos, 2);
    if (date.hour < 0 || !Expect(text, pos, u':')) {
        return false;
    }
    date.minute = ReadDigits(text, pos, 2);
    if (date.minute < 0) {
        return false;
    }
    date.second = 0;
    if (Expect(text, pos, u':')) {
        date.second = ReadDigits(text, pos, 2);
        if (date.second < 0) {
            return false;
        }
    }
    return date.hour <= 23 && date.minute <= 59 && date.second <= 59;
}

} // namespace

std::vector<DatePatternToken> SplitDatePattern(const QString& pattern)
{
    std::vector<DatePatternToken> tokens;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == u'\'') {
            // An unclosed apostrophe drops every token read so far and returns an empty list, the
            // same as an empty pattern; callers tell the two apart by the pattern text. "''"
            // yields an empty literal token.
            const qsizetype close = pattern.indexOf(u'\'', i + 1);
            if (close < 0) {
                return {};
            }
            tokens.push_back({false, pattern.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (IsPatternLetter(c)) {
            // A run of one letter forms one token: "yyyyMMdd" gives "yyyy", "MM", "dd".
            qsizetype end = i + 1;
            while (end < pattern.size() && pattern.at(end) == c) {
                ++end;
            }
            tokens.push_back({true, pattern.mid(i, end - i)});
            i = end;
        } else {
            tokens.push_back({false, QString(c)});
            ++i;
        }
    }
    return tokens;
}

QDate CurrentDate()
{
    thread_local std::chrono::steady_clock::time_point readAt;
    thread_local QDate today;
    const auto now = std::chrono::steady_clock::now();
    // A default QDate is invalid, so the first call on each thread reads the date. Later calls
    // reread it at most once a second, timed on the steady clock.
    if (!today.isValid() || now - readAt >= std::chrono::seconds(1)) {
        today = QDate::currentDate();
        readAt = now;
    }
    return today;
}

int DaysInMonth(int month, int year)
{
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // This is the Gregorian rule: 2024 and 2000 give 29, 1900 gives 28. Any month not listed,
        // including values outside 1..12, gives 31.
        return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default:
        return 31;
    }
}

QString CanonicalDateText(const StoredDate& date)
{
    // {2024, 3, 5, 7, 0, 0} gives "05.03.2024 07:00:00", which ReadStoredDate's day-first branch
    // reads back.
    return ZeroPadded(date.day, 2) + u'.' + ZeroPadded(date.month, 2) + u'.' + ZeroPadded(date.year, 4) + u' '
        + ZeroPadded(date.hour, 2) + u':' + ZeroPadded(date.minute, 2) + u':' + ZeroPadded(date.second, 2);
}

bool ParseDateText(const CDateFormat* format, const QString& input, const QString& pattern, const QDate& today,
    QString& canonical, const QString& shown)
{
    const CDateFormat defaults;
    const CDateFormat& settings = format ? *format : defaults;
    const QString text = input.trimmed();
    // Blank input clears the stored text and counts as success. The function returns true in every
    // case and reports a bad date through the invalid-date text in `canonical`.
    if (text.isEmpty()) {
        canonical.clear();
        return true;
    }
    const auto tokens = SplitDatePattern(pattern);
    const bool autoComplete = settings.m_autoComplete != 0;
    StoredDate shownDate;
    // The year of the value the field already holds lets a two-digit year keep its century.
    const int shownYear = ReadStoredDate(shown, shownDate) ? shownDate.year : -1;
    CDateReader reader(text, autoComplete, settings.m_hasCenturyBorder != 0, settings.m_centuryBorder, shownYear);

    int year = -1; // -1: not given
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Which parts the pattern asks for. A pattern that does not split into
    // tokens (an unclosed apostrophe) reads nothing; its letters still count,
    // so that such input gives no valid date rather than 1 January.
    const auto patternHas = [&](char16_t letter) { return tokens.empty() && pattern.contains(QChar(letter)); };
    // With an empty pattern all three flags stay false, so any non-empty input becomes 1 January
    // of the current year at midnight.
    bool hasYear = patternHas(u'y');
    bool hasMonth = patternHas(u'M');
    bool hasDay = patternHas(u'd');
    // Take "dd.MM.yyyy" with input "5.3.24", auto-completion on, no border and no shown value. The
    // day reads 5, and the dots pass because separators are already skipped. The month reads 3 and
    // the year 2024, giving "05.03.2024 00:00:00".
    for (const DatePatternToken& token : tokens) {
        if (!token.letter) {
            reader.Literal(token.text);
            continue;
        }
        switch (token.text.at(0).unicode()) {
        case u'H':
            hour = reader.Ranged(2, 0, 23);
            break;
        case u'm':
            minute = reader.Ranged(2, 0, 59);
            break;
        case u's':
            second = reader.Ranged(2, 0, 59);
            break;
        case u'M':
            hasMonth = true;
            month = reader.Month();
            break;
        case u'd':
            hasDay = true;
            day = reader.Day(month, year);
            break;
        case u'y':
            hasYear = true;
            year = reader.Year();
            break;
        }
    }
    const int currentYear = today.year();
    // With auto-completion, a pattern that asks for month and year accepts a missing year as the
    // current one. Without it the year stays -1 and the date is invalid.
    if (autoComplete && hasYear && hasMonth && year < 0) {
        year = currentYear;
    }
    // Parts the pattern never asks for are filled with the current year, January and day 1.
    if (!hasYear) {
        year = currentYear;
    }
    if (!hasMonth) {
        month = 1;
    }
    if (!hasDay) {
        day = 1;
    }
    if (year < 0 || !IsValidDate(year, month, day)) {
        canonical = QString::fromUtf16(kInvalidDateTime);
        return true;
    }
    canonical = CanonicalDateText({year, month, day, hour, minute, second});
    return true;
}

bool ReadStoredDate(const QString& input, StoredDate& date)
{
    const QString text = input.trimmed();
    qsizetype pos = 0;
    StoredDate result;
    int digits = 0;
    // The length of the first number picks the form: four digits followed by "-" is ISO, and at
    // most two followed by "." is day-first. Anything else, such as "123.", fails. `date` is
    // written only on success.
    const int first = ReadDigits(text, pos, 4, &digits);
    if (first < 0) {
        return false;
    }
    if (digits == 4 && Expect(text, pos, u'-')) {
        // ISO: yyyy-mm-dd[(T| )hh:mm[:ss]]
        result.year = first;
        result.month = ReadDigits(text, pos, 2);
        if (result.month < 0 || !Expect(text, pos, u'-')) {
            return false;
        }
        result.day = ReadDigits(text, pos, 2);
        if (result.day < 0) {
            return false;
        }
        if (pos < text.size() && (text.at(pos) == u'T' || text.at(pos) == u' ')) {
            ++pos;
            if (!ReadTime(text, pos, result)) {
                return false;
            }
        }
    } else if (digits <= 2 && Expect(text, pos, u'.')) {
        // Day first: d.m.yy or d.m.yyyy, then an optional time.
        result.day = first;
        result.month = ReadDigits(text, pos, 2);
        if (result.month < 0 || !Expect(text, pos, u'.')) {
            return false;
        }
        int yearDigits = 0;
        result.year = ReadDigits(text, pos, 4, &yearDigits);
        if (result.year < 0 || yearDigits == 3) {
            return false;
        }
        if (yearDigits <= 2) {
            // Two-digit years pivot at 30: "1.2.29" gives 2029 and "1.2.30" gives 1930.
            // Three-digit years are refused above.
            result.year += result.year < 30 ? 2000 : 1900;
        }
        if (pos < text.size() && text.at(pos) == u' ') {
            while (pos < text.size() && text.at(pos) == u' ') {
                ++pos;
            }
            if (!ReadTime(text, pos, result)) {
                return false;
            }
        }
    } else {
        return false;
    }
    // Any text left after the date and time fails the read.
    if (pos != text.size() || !IsValidDate(result.year, result.month, result.day)) {
        return false;
    }
    date = result;
    return true;
}

bool FormatDateText(
    const QString& stored, const QString& pattern, const CDateFormat* format, const QDate& today, QString& display)
{
    StoredDate date;
    if (!ReadStoredDate(stored, date)) {
        return false;
    }
    const auto tokens = SplitDatePattern(pattern);
    QString text;
    // A non-empty pattern that fails to split falls back to plain replacement. An empty pattern
    // gives an empty display.
    if (tokens.empty() && !pattern.isEmpty()) {
        text = ReplaceTokensInOrder(pattern, date);
    } else {
        for (const DatePatternToken& token : tokens) {
            text += FormatToken(token, date);
        }
    }
    // The display is set before the check, so it is filled even when false is returned.
    display = text;
    const CDateFormat defaults;
    const CDateFormat& settings = format ? *format : defaults;
    if (settings.m_autoComplete) {
        return true;
    }
    QString readBack;
    // Passing the stored text as `shown` keeps the century of a two-digit year. The compare is
    // exact, so "05.03.2024 07:00:00" through "dd.MM.yyyy" reads back with 00:00:00 and gives
    // false, and so does stored text in ISO form.
    ParseDateText(format, display, pattern, today, readBack, stored);
    return readBack == stored;
}
