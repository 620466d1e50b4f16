// Conversions between what a text field shows and what it stores.
//
// A field shows its value in the form its format prescribes (decimal point,
// grouping, prefix, suffix, padding, date mask, letter case) and stores it
// plainly: a number with "." as decimal point and nothing else, a date as
// the canonical day-first text. These functions read only the control's
// props (its format and the element its binding names); they know no
// widgets, so the text control and the combobox share them and tests call
// them directly.
#pragma once

#include "filler/model/text_helpers.h"

#include <QDate>
#include <QString>

class CDataControl;
class CDateFormat;
class CElement;
class CFormat;

// Scales and precisions beyond this are clamped before anything is built
// from them (the stored numbers of a form never carry more digits).
inline constexpr int kMaxNumberDigits = 38;
// The widest text that padding makes.
inline constexpr int kMaxPaddedWidth = 4096;

// A typed number in display form: accepts the digits, "-" and the decimal
// point `decimalPoint`; grouping separators, a leading prefix and a trailing
// suffix (each set off by one blank) are dropped; any other character fails
// with the text of "Please enter a valid number." in `message`, and `out` is
// the input. Otherwise `out` is the number with `scale` decimals (rounded
// when more were typed), grouped by `groupingSize` with
// `groupingSeparator`, with prefix and suffix put back.
bool NormalizeNumberInput(const QString& text, const QString& decimalPoint, const QString& prefix,
    const QString& suffix, int groupingSize, const QString& groupingSeparator, int scale, QString& out,
    QString& message);

// Trim code 1 left, 2 right, 3 both (C white space); case code 1 upper,
// 2 lower. Always true.
bool TransformText(const QString& text, int caseCode, int trimCode, QString& out);

// Pads `text` to the width the bound element allows when the format has a
// padding: a string element's maximum length, a number element's
// precision + 6 + its group marks; the padding text is repeated whole.
bool ApplyPadding(const CDataControl& props, QString& text);
// Removes from the padded end (left or right by the padding mode) every
// character that occurs in the padding text.
void TrimPadding(const CFormat* format, QString& text);

// The stored value of a display text, by the bound element's type: strings
// lose their padding, numbers their prefix, suffix, padding and grouping
// (the decimal point becomes "." and trailing zeros go), dates become the
// canonical text ("Invalid DateTime" for no date; `today` completes a
// missing year, and a two-digit year keeps the century of `shown`, the
// stored value the field holds, when its digits agree). Other texts are
// kept.
QString UnformatValue(const CDataControl& props, const QString& display, const QDate& today, const QString& shown = {});

// A stored value in the form the field's set-value takes: a number's "."
// becomes the format's decimal point (a text that is no number, kept as it
// was typed, stays as it is), a date is written by the format's mask. Every
// value a field is given from its record passes here.
QString StoredToInput(const CDataControl& props, const QString& stored, const QDate& today);
// A stored date (day first, or ISO) written by the date format's mask; a
// text that is no date stays as it is.
QString StoredDateToInput(const CDateFormat& format, const QString& stored, const QDate& today);

// The number settings a control's number steps read: those of a number
// format, else none (no decimal point, grouping, prefix or suffix: the
// number is then taken as typed with "." as its point).
struct NumberSettings {
    QString decimalPoint;
    QString prefix;
    QString suffix;
    QString groupingText;
    int groupingSize = 0;
    int precision = 0;
    int scale = 0;
};
NumberSettings NumberSettingsOf(const CDataControl& props);

// A stored value of `element` as a label's placeholder shows it: a number
// with the decimal point of `field`, the page's field that shows it (its
// number format's; a field without one shows "."), or without a field the
// point a number format has when it names none, and with the element's
// places, but without grouping, prefix or suffix ("17.5" at two places
// "17,50"); a date without the time a typed date is stored with
// ("18.12.2026 00:00:00" is "18.12.2026"). Other values, and a value that
// is no number or no date, stay as stored.
QString PlaceholderShownValue(const CElement& element, const CDataControl* field, const QString& stored);
