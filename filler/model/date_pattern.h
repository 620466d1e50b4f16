// Date values and their display patterns.
//
// A date value is stored as canonical text, day first:
// "dd.MM.yyyy HH:mm:ss" (05.03.2024 14:30:00). A pattern such as "dd.MM.yyyy"
// says how it is shown and typed: the letters y, M, d, H, m, s (a run of one
// letter is one token), text between apostrophes taken literally, every other
// character a literal of its own.
#pragma once

#include <QDate>
#include <QString>

#include <vector>

class CDateFormat;

struct DatePatternToken {
    bool letter = false; // a run of one pattern letter
    QString text; // the run ("dd", "MMMM") or the literal text
};

// Splits a pattern into tokens; an apostrophe without its closing one gives
// no tokens at all.
std::vector<DatePatternToken> SplitDatePattern(const QString& pattern);

int DaysInMonth(int month, int year);

// Today's date by the system's clock. Each reading of the local time looks
// at the time zone's file again; work that asks for every date field of
// every record (an export) reads it at most once a second.
QDate CurrentDate();

inline constexpr const char16_t* kInvalidDateTime = u"Invalid DateTime";

// Reads typed input by the pattern into the canonical text ("" for an empty
// input, "Invalid DateTime" when the parts form no valid date). The date
// format gives the auto-complete flag and the century border; null reads as
// a new date format. A missing year is today's (callers pass the date of
// their host's clock).
//
// A year of one or two digits takes its century this way: when `shown`, the
// stored value the field holds, is a date whose year ends in those digits,
// the year is that one (a 31.12.1999 shown as "99" stays 1999, a 2085 shown
// as "85" stays 2085); otherwise the format's century border decides: digits
// at or above it are 19xx, below it 20xx, and a format without a border
// reads them as 20xx.
bool ParseDateText(const CDateFormat* format, const QString& input, const QString& pattern, const QDate& today,
    QString& canonical, const QString& shown = {});

// Formats a stored date value by the pattern. False when the stored text is
// no date; otherwise true when the format auto-completes or when the display
// text reads back to exactly the stored text (read with `today` as
// ParseDateText reads).
bool FormatDateText(
    const QString& stored, const QString& pattern, const CDateFormat* format, const QDate& today, QString& display);

// A stored date in one of the forms the data holds: day first
// ("5.3.2024", "05.03.2024 14:30:00", "05.03.24 14:30") or ISO
// ("2024-03-05", "2024-03-05T14:30:00"); two-digit years below 30 are 20xx,
// the others 19xx. Locale-free. False when the text is no valid date.
struct StoredDate {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
bool ReadStoredDate(const QString& text, StoredDate& date);

// The canonical text of a date and time.
QString CanonicalDateText(const StoredDate& date);
