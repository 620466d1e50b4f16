/*
 * Converts field values between the display form a control's format prescribes and the plain
 * stored form, in both directions. The control's props supply a format of one kind (number, date
 * or other) and a binding to an element whose type code (string, number, date) picks the branch.
 * NumberSettingsOf gathers the number parts, ApplyPadding and TrimPadding pad and unpad, and
 * NormalizeNumberInput rebuilds a typed number. UnformatValue takes a display text back to stored
 * form, while StoredToInput and PlaceholderShownValue go the other way. Nothing is kept between
 * calls.
 */
#include "filler/view/text_format.h"

#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/date_pattern.h"
#include "filler/model/element.h"
#include "filler/model/format.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/text/number.h"

#include <algorithm>

namespace {

// Null unless the control's format has kind kNumber; the static_cast relies on that kind check.
const CNumberFormat* NumberFormatOf(const CDataControl& props)
{
    const CFormat* format = props.GetFormat();
    return format && format->GetKind() == CFormat::kNumber ? static_cast<const CNumberFormat*>(format) : nullptr;
}

CElement* ElementOf(const CDataControl& props)
{
    return props.GetBinding().GetElement();
}

// Keeps digit counts in 0..kMaxNumberDigits, so a negative or huge scale or precision from a form
// can neither make a negative count nor build a giant string (a scale of 1 << 30 yields 38 zeros).
int ClampDigits(int value)
{
    return std::clamp(value, 0, kMaxNumberDigits);
}

// C's isspace over the ASCII range.
bool IsCSpace(QChar c)
{
    const char16_t u = c.unicode();
    // Blank, or tab, line feed, vertical tab, form feed and carriage return (codes 9 to 13); no
    // other Unicode space counts.
    return u == u' ' || (u >= 9 && u <= 13);
}

} // namespace

bool NormalizeNumberInput(const QString& text, const QString& decimalPoint, const QString& prefix,
    const QString& suffix, int groupingSize, const QString& groupingSeparator, int scale, QString& out,
    QString& message)
{
    // Empty input is a valid empty number: out is cleared and message is left untouched.
    if (text.isEmpty()) {
        out.clear();
        return true;
    }
    scale = ClampDigits(scale);
    // A prefix at the start and a suffix at the end (each with the blank
    // that sets it off) go before the characters are sorted: their digits
    // ("m2", "x9") are no digits of the number.
    QStringView number(text);
    if (!prefix.isEmpty() && number.startsWith(prefix)) {
        number = number.mid(prefix.size());
        // Only one blank after the prefix is dropped; a second one stays and is rejected below.
        if (number.startsWith(u' ')) {
            number = number.mid(1);
        }
    }
    if (!suffix.isEmpty() && number.endsWith(suffix)) {
        number.chop(suffix.size());
        if (number.endsWith(u' ')) {
            number.chop(1);
        }
    }
    QString accepted;
    QString rejected;
    // Each character of decimalPoint is accepted on its own, and '-' is accepted at any position;
    // each group keeps the order the characters were typed in.
    for (QChar c : number) {
        if (QStringView(u"-0123456789").contains(c) || decimalPoint.contains(c)) {
            accepted += c;
        } else {
            rejected += c;
        }
    }
    // Separator characters are forgiven wherever they stand; a prefix at the start or a suffix at
    // the end of the rejected characters is dropped together with one more character for its
    // blank, so "12 CHF" with prefix CHF still fails.
    if (!rejected.isEmpty()) {
        if (!groupingSeparator.isEmpty()) {
            rejected.remove(groupingSeparator);
        }
        // Prefix and suffix stand one blank apart from the number.
        if (!prefix.isEmpty() && rejected.startsWith(prefix)) {
            rejected.remove(0, prefix.size() + 1);
        }
        if (!suffix.isEmpty()) {
            const qsizetype at = rejected.indexOf(suffix);
            if (at >= 0 && at + suffix.size() == rejected.size()) {
                rejected.chop(std::min(rejected.size(), suffix.size() + 1));
            }
        }
    }
    // Any other character fails, and out keeps the whole input so the field can show it unchanged.
    if (!rejected.isEmpty()) {
        out = text;
        message = LoadString(IDS_INVALID_NUMBER);
        return false;
    }

    QString x = accepted;
    const qsizetype point = decimalPoint.isEmpty() ? -1 : x.indexOf(decimalPoint);
    if (point >= 0) {
        // Digits after the point: for "5,678" with "," the point is at 1 and fraction is 3; at
        // scale 2 this rounds to "5,68", and at scale 4 one zero is appended.
        const qsizetype fraction = x.size() - point - decimalPoint.size();
        if (scale - fraction >= 1) {
            x += QString(scale - fraction, u'0');
        } else if (scale < fraction) {
            // Rounded on the digits as typed: 1,005 at two places is 1,01
            // (the double nearest it lies below the half). Halves go up,
            // as a calculation's do: -2,5 at no places is -2.
            QString plain = x;
            plain.replace(decimalPoint, QStringLiteral("."));
            x = QString::fromStdString(
                ptext::RoundDecimalText(ToUtf8(plain).toStdString(), scale, ptext::HalfRounding::Up));
            x.replace(u'.', decimalPoint);
        }
    } else if (scale >= 1 && !x.isEmpty()) {
        // A whole number gets scale zeros with the point placed before them: "5" at scale 2
        // becomes "500", then "5,00".
        x += QString(scale, u'0');
        x.insert(x.size() - scale, decimalPoint);
    }

    // From here the point is '.' and group marks are '#', so a separator cannot be taken for the
    // point while grouping; both are swapped back at the end.
    if (!decimalPoint.isEmpty()) {
        x.replace(decimalPoint, QStringLiteral("."));
    }
    if (groupingSize >= 1) {
        const qsizetype dot = x.indexOf(u'.');
        const QString integral = dot >= 0 ? x.left(dot) : x;
        QString grouped;
        const qsizetype length = integral.size();
        // Walks the integral digits from the right: for "-123456" with groups of 3, marks go in at
        // i = 3 and 6, giving "#123#456", and the sign then replaces the leading mark, giving
        // "-123#456".
        for (qsizetype i = 1; i <= length; ++i) {
            const QChar c = integral.at(length - i);
            if (c == u'-') {
                if (grouped.startsWith(u'#')) {
                    grouped[0] = c;
                } else {
                    grouped.prepend(c);
                }
                break;
            }
            // The mark stands before every G-th digit from the right, never
            // before the first one.
            grouped.prepend(c);
            if (i != 1 && i != length && i % groupingSize == 0) {
                grouped.prepend(u'#');
            }
        }
        // A point with no digits after it is dropped here.
        x = dot >= 0 && dot + 1 < x.size() ? grouped + u'.' + x.mid(dot + 1) : grouped;
    }
    // Point first, then marks: with "," as point and "." as separator, swapping the marks first
    // would turn them into points as well.
    x.replace(u'.', decimalPoint);
    x.replace(u'#', groupingSeparator);
    // Prefix and suffix are put back with one blank each, the form the strip at the start reads
    // back.
    if (!prefix.isEmpty()) {
        x = prefix + u' ' + x;
    }
    if (!suffix.isEmpty()) {
        x = x + u' ' + suffix;
    }
    out = x;
    return true;
}

bool TransformText(const QString& text, int caseCode, int trimCode, QString& out)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trim code 1 or 3 trims the left and 2 or 3 the right; any other code trims nothing, and case
    // codes other than 1 and 2 keep the case.
    if (trimCode == 1 || trimCode == 3) {
        while (begin < end && IsCSpace(text.at(begin))) {
            ++begin;
        }
    }
    if (trimCode == 2 || trimCode == 3) {
        // The end > begin bound means an all-blank text is not walked twice; it ends empty.
        while (end > begin && IsCSpace(text.at(end - 1))) {
            --end;
        }
    }
    out = text.mid(begin, end - begin);
    if (caseCode == 1) {
        out = out.toUpper();
    } else if (caseCode == 2) {
        out = out.toLower();
    }
    return true;
}

NumberSettings NumberSettingsOf(const CDataControl& props)
{
    NumberSettings s;
    if (const CNumberFormat* format = NumberFormatOf(props)) {
        s.decimalPoint = format->m_decimalPoint;
        s.prefix = format->m_prefix;
        s.suffix = format->m_suffix;
        s.groupingText = format->GetGroupingText();
        s.groupingSize = format->GetGroupingSize();
    } else {
        // A number without a number format is taken as stored: "." is its
        // point, nothing groups it.
        s.decimalPoint = QStringLiteral(".");
    }
    const CElement* element = ElementOf(props);
    // Precision and scale come only from a number element and are clamped; for any other element
    // both stay 0.
    if (element && element->GetTypeCode() == CElement::kNumber) {
        const auto* number = static_cast<const CNumberElement*>(element);
        s.precision = ClampDigits(number->GetPrecision());
        s.scale = ClampDigits(number->GetScale());
    }
    return s;
}

bool ApplyPadding(const CDataControl& props, QString& text)
{
    const CFormat* format = props.GetFormat();
    // No format, or a format without padding, leaves text as it is; every path reports success.
    if (!format || !format->GetPadding().m_present) {
        return true;
    }
    qint64 n = 0;
    const CElement* element = ElementOf(props);
    if (element && element->GetTypeCode() == CElement::kString) {
        // A string element pads to its maximum length as converted by TextToInt.
        n = TextToInt(static_cast<const CStringElement*>(element)->GetMaxLength());
    } else if (element && element->GetTypeCode() == CElement::kNumber) {
        const NumberSettings s = NumberSettingsOf(props);
        // Group marks for the integral digits, none before the first: precision 12, scale 2 and
        // groups of 3 give 10 digits and 3 marks; with 9 digits, 9 / 3 = 3 drops to 2.
        const qint64 digits = s.precision - s.scale;
        qint64 groups = 0;
        if (s.groupingSize > 0) {
            groups = digits / s.groupingSize;
            if (digits % s.groupingSize == 0 && groups > 0) {
                --groups;
            }
        }
        // Six characters of room on top of the digits and marks; for any other element type n
        // stays 0 and nothing is padded.
        n = s.precision + 6 + groups;
    }
    // n becomes the missing width after capping at kMaxPaddedWidth; a text already that wide or
    // wider is left alone.
    n = std::min<qint64>(n, kMaxPaddedWidth) - text.size();
    const QString pad = format->GetPaddingText();
    if (n <= 0 || pad.isEmpty()) {
        return true;
    }
    // The padding text repeats whole n times, so a pad of more than one character overshoots the
    // width.
    const QString fill = pad.repeated(n);
    // Mode 1 pads on the right and mode 0 on the left; other modes add nothing.
    if (format->GetPaddingMode() == 1) {
        text += fill;
    } else if (format->GetPaddingMode() == 0) {
        text.prepend(fill);
    }
    return true;
}

void TrimPadding(const CFormat* format, QString& text)
{
    if (!format) {
        return;
    }
    const QString pad = format->GetPaddingText();
    // Strips every leading (mode 0) or trailing (mode 1) character that occurs in the padding
    // text, so a text made only of such characters, like "000", ends empty.
    if (format->GetPaddingMode() == 0) {
        qsizetype begin = 0;
        while (begin < text.size() && pad.contains(text.at(begin))) {
            ++begin;
        }
        text.remove(0, begin);
    } else if (format->GetPaddingMode() == 1) {
        qsizetype end = text.size();
        while (end > 0 && pad.contains(text.at(end - 1))) {
            --end;
        }
        text.truncate(end);
    }
}

QString UnformatValue(const CDataControl& props, const QString& display, const QDate& today, const QString& shown)
{
    const CElement* element = ElementOf(props);
    const CFormat* format = props.GetFormat();
    QString text = display;
    // With no bound element the code -1 falls to default and the display text is returned
    // unchanged.
    switch (element ? element->GetTypeCode() : -1) {
    case CElement::kString:
        TrimPadding(format, text);
        return text;
    case CElement::kNumber: {
        const NumberSettings s = NumberSettingsOf(props);
        // Neither step tests that the text carries them.
        if (!s.suffix.isEmpty()) {
            // The suffix and its blank come off the end first, then prefix and blank from the
            // front; min keeps chop within a text shorter than the suffix.
            text.chop(std::min(text.size(), s.suffix.size() + 1));
        }
        if (!s.prefix.isEmpty()) {
            text.remove(0, s.prefix.size() + 1);
        }
        if (format && !format->GetPaddingText().isEmpty()) {
            TrimPadding(format, text);
        }
        // Separators go before the point is replaced: with "." grouping and "," point,
        // "1.234.567,80" becomes "1234567,80", then "1234567.80"; the other order would remove the
        // point too.
        if (!s.groupingText.isEmpty()) {
            text.remove(s.groupingText);
        }
        if (!s.decimalPoint.isEmpty()) {
            text.replace(s.decimalPoint, QStringLiteral("."));
        }
        // Trailing zeros, then a bare point, are removed only when a point exists: "12.50" gives
        // "12.5" and "12.00" gives "12", while "1200" keeps its zeros.
        if (text.contains(u'.')) {
            while (!text.isEmpty()) {
                const QChar last = text.back();
                if (last == u'0') {
                    text.chop(1);
                } else {
                    if (last == u'.') {
                        text.chop(1);
                    }
                    break;
                }
            }
        }
        return text;
    }
    case CElement::kDate: {
        // A format of another kind counts as none, and the mask is then that of a default
        // CDateFormat.
        const CDateFormat* dateFormat
            = format && format->GetKind() == CFormat::kDate ? static_cast<const CDateFormat*>(format) : nullptr;
        const QString mask = dateFormat ? dateFormat->m_mask : CDateFormat().m_mask;
        QString canonical;
        // The return value of ParseDateText is not consulted; the canonical text it leaves is the
        // result.
        ParseDateText(dateFormat, text, mask, today, canonical, shown);
        return canonical;
    }
    default:
        return text;
    }
}

QString StoredToInput(const CDataControl& props, const QString& stored, const QDate& today)
{
    QString v = stored;
    const CElement* element = ElementOf(props);
    const CNumberFormat* numberFormat = NumberFormatOf(props);
    // A number the record holds is shown in its field's form whatever its
    // check says of it (a number past a bound stays that number), without
    // the "+" a field is not typed with; a text that is no number as the
    // data writes one is shown as it stands.
    if (element && element->GetTypeCode() == CElement::kNumber && numberFormat
        && !numberFormat->m_decimalPoint.isEmpty() && CNumberElement::IsNumber(v)) {
        // Only a leading plus sign is removed; each '.' becomes the format's point, so "1234.5"
        // shows as "1234,5".
        if (v.startsWith(u'+')) {
            v.remove(0, 1);
        }
        v.replace(u'.', numberFormat->m_decimalPoint);
    }
    const CFormat* format = props.GetFormat();
    // A format has a single kind, so at most one of the number and date steps changes v.
    if (format && format->GetKind() == CFormat::kDate) {
        v = StoredDateToInput(*static_cast<const CDateFormat*>(format), v, today);
    }
    return v;
}

QString StoredDateToInput(const CDateFormat& format, const QString& stored, const QDate& today)
{
    StoredDate date;
    // A text that ReadStoredDate does not accept is returned as it is.
    if (!ReadStoredDate(stored, date)) {
        return stored;
    }
    QString display;
    FormatDateText(stored, format.m_mask, &format, today, display);
    return display;
}

QString PlaceholderShownValue(const CElement& element, const CDataControl* field, const QString& stored)
{
    switch (element.GetTypeCode()) {
    case CElement::kNumber: {
        NumberSettings settings;
        // Without a field the point is that of a default-constructed CNumberFormat; an empty point
        // falls back to ".".
        if (field) {
            settings = NumberSettingsOf(*field);
        } else {
            settings.decimalPoint = CNumberFormat().m_decimalPoint;
        }
        if (settings.decimalPoint.isEmpty()) {
            settings.decimalPoint = QStringLiteral(".");
        }
        const int scale = ClampDigits(static_cast<const CNumberElement&>(element).GetScale());
        QString typed = stored.trimmed();
        // A blank value, or one that already holds the display point when that point is not ".",
        // is no stored number and stays as stored.
        if (typed.isEmpty() || (settings.decimalPoint != u"." && typed.contains(settings.decimalPoint))) {
            return stored;
        }
        typed.replace(u'.', settings.decimalPoint);
        QString shown;
        QString message;
        // Normalized with the element's places but no prefix, suffix or grouping: "17.5" with ","
        // at scale 2 becomes "17,5", then "17,50"; any rejected character keeps the stored text.
        if (!NormalizeNumberInput(typed, settings.decimalPoint, {}, {}, 0, {}, scale, shown, message)) {
            return stored;
        }
        return shown;
    }
    case CElement::kDate: {
        StoredDate date;
        // Only a stored date that has a time part (it contains ':') whose fields are all zero
        // drops the time; any other date text stays.
        if (!ReadStoredDate(stored, date) || date.hour != 0 || date.minute != 0 || date.second != 0
            || !stored.contains(u':')) {
            return stored;
        }
        // Day and month are padded to two digits and the year to four, joined by dots.
        return QStringLiteral("%1.%2.%3")
            .arg(date.day, 2, 10, QLatin1Char('0'))
            .arg(date.month, 2, 10, QLatin1Char('0'))
            .arg(date.year, 4, 10, QLatin1Char('0'));
    }
    default:
        return stored;
    }
}
