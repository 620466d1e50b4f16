#include "filler/model/text_helpers.h"

#include "filler/model/data_row.h"
#include "filler/model/ordered_map.h"

#include "platform/text/codepage.h"
#include "platform/text/number.h"
#include "platform/text/unicode.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

std::u16string_view Utf16View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

int TextToInt(const QString& text)
{
    return ptext::Atoi(Utf16View(text));
}

double TextToDouble(const QString& text)
{
    return ptext::Atof(Utf16View(text));
}

QString ZeroPadded(int value, int width)
{
    QString digits = QString::number(value < 0 ? -static_cast<long long>(value) : value);
    const int signWidth = value < 0 ? 1 : 0;
    while (digits.size() + signWidth < width) {
        digits.prepend(u'0');
    }
    return value < 0 ? u'-' + digits : digits;
}

QString TrimBlanks(const QString& text)
{
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

int TruncateToInt(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

double RoundHalfUp(double x)
{
    return ptext::RoundDecimal(x, 0, ptext::HalfRounding::Up);
}

bool ListContainsToken(const QString& list, const QString& word, const QString& delimiters)
{
    qsizetype start = 0;
    const qsizetype size = list.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && !delimiters.contains(list.at(end))) {
            ++end;
        }
        const QString token = TrimBlanks(list.mid(start, end - start));
        if (!token.isEmpty() && token.compare(word, Qt::CaseInsensitive) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool StringEndsWith(const QString& text, const QString& suffix)
{
    return text.endsWith(suffix, Qt::CaseSensitive);
}

void SplitBindingPath(const QString& path, QString& first, QString& second)
{
    const qsizetype at = path.lastIndexOf(u'@');
    if (at < 0) {
        first = path.mid(1);
        second.clear();
        return;
    }
    first = at >= 2 ? path.mid(1, at - 2) : QString();
    second = path.mid(at + 1);
}

void JoinListValues(const COrderedStringMap& map, QString& text)
{
    if (map.IsEmpty()) {
        return;
    }
    QString joined;
    for (qsizetype i = 0; i < map.GetCount(); ++i) {
        if (i > 0) {
            joined += u',';
        }
        joined += map.GetValueAt(i);
    }
    text = joined;
}

QString ResolveSystemVariable(const QString& placeholder)
{
    struct Entry {
        const char16_t* name;
        const char16_t* value;
    };
    static const Entry kEntries[] = {
        {u"${system:engine}", u"filler"},
        {u"${system:isFiller}", u"true"},
        {u"${system:isServer}", u"false"},
        {u"${system:isPortlet}", u"false"},
        {u"${system:product}", u"PXT Rerori"},
    };
    for (const Entry& entry : kEntries) {
        if (placeholder.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0) {
            return QString::fromUtf16(entry.value);
        }
    }
    if (placeholder.compare(u"${system:release}", Qt::CaseInsensitive) == 0) {
        // The release is stored as the version resource writes it.
        return QStringLiteral("3,7,3").replace(u',', u'.');
    }
    return {};
}

QString ToCrLf(const QString& text)
{
    if (!text.contains(u'\n')) {
        return text;
    }
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r')) {
            result += u'\r';
        }
        result += c;
    }
    return result;
}

QByteArray ToUtf8(const QString& text)
{
    const std::string bytes = ptext::Utf16ToUtf8(Utf16View(text));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString FromUtf8(const char* utf8)
{
    if (!utf8) {
        return {};
    }
    return QString::fromStdU16String(ptext::Utf8ToUtf16(std::string_view(utf8, std::strlen(utf8))));
}

QString FromUtf8(const QByteArray& utf8)
{
    return QString::fromStdU16String(
        ptext::Utf8ToUtf16(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

QByteArray ToAnsiText(const QString& text)
{
    const std::string bytes = ptext::ToCp1252(Utf16View(text));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString FromAnsiText(const QByteArray& bytes)
{
    return QString::fromStdU16String(
        ptext::FromCp1252(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

namespace {

// Characters that are letters or symbols to Unicode but show nothing (the
// Hangul fillers, the Braille blank, the Khmer inherent vowels, the
// variation selectors, the combining grapheme joiner), and punctuation that
// looks like the dot, slash, backslash, colon or question mark of a name
// while it is none of them: each range, first and last.
constexpr std::pair<char32_t, char32_t> kMisleadingCharacters[] = {
    {0x034F, 0x034F}, // combining grapheme joiner
    {0x0589, 0x0589}, // Armenian full stop (a colon)
    {0x05C3, 0x05C3}, // Hebrew sof pasuq (a colon)
    {0x06D4, 0x06D4}, // Arabic full stop
    {0x0701, 0x0702}, // Syriac supralinear and sublinear full stops
    {0x115F, 0x1160}, // Hangul choseong and jungseong fillers
    {0x17B4, 0x17B5}, // Khmer inherent vowels
    {0x180B, 0x180D}, // Mongolian free variation selectors
    {0x2024, 0x2026}, // one and two dot leaders, ellipsis
    {0x2027, 0x2027}, // hyphenation point
    {0x2044, 0x2044}, // fraction slash
    {0x2215, 0x2216}, // division slash, set minus
    {0x2236, 0x2236}, // ratio
    {0x2800, 0x2800}, // Braille blank
    {0x29F5, 0x29F5}, // reverse solidus operator
    {0x29F8, 0x29F9}, // big solidus, big reverse solidus
    {0x2E2E, 0x2E2E}, // reversed question mark
    {0x2E3C, 0x2E3C}, // stenographic full stop
    {0x3002, 0x3002}, // ideographic full stop
    {0x3164, 0x3164}, // Hangul filler
    {0xA4F8, 0xA4F8}, // Lisu letter tone mya ti (a dot)
    {0xA789, 0xA789}, // modifier letter colon
    {0xFE00, 0xFE0F}, // variation selectors
    {0xFE13, 0xFE13}, // presentation form for vertical colon
    {0xFE52, 0xFE52}, // small full stop
    {0xFE55, 0xFE55}, // small colon
    {0xFE68, 0xFE68}, // small reverse solidus
    {0xFF0E, 0xFF0F}, // fullwidth full stop and solidus
    {0xFF1A, 0xFF1A}, // fullwidth colon
    {0xFF1F, 0xFF1F}, // fullwidth question mark
    {0xFF3C, 0xFF3C}, // fullwidth reverse solidus
    {0xFF61, 0xFF61}, // halfwidth ideographic full stop
    {0xFFA0, 0xFFA0}, // halfwidth Hangul filler
    {0x1D159, 0x1D159}, // musical symbol null notehead
    {0xE0100, 0xE01EF}, // variation selectors supplement
};

// Combining marks one letter may carry before the next ones are written as
// escapes: enough for any script's honest stack, too few to cover a line.
constexpr int kMaxStackedMarks = 4;

bool IsMisleading(char32_t c)
{
    for (const auto& [first, last] : kMisleadingCharacters) {
        if (c >= first && c <= last) {
            return true;
        }
    }
    return false;
}

} // namespace

QString PrintableName(const QString& name)
{
    QString text;
    text.reserve(name.size());
    const qsizetype length = name.size();
    int marks = 0; // on the letter before
    bool blank = false; // the character before is a blank
    for (qsizetype i = 0; i < length; ++i) {
        char32_t c = name[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < length && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            units = 2;
        }
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
        marks = mark ? marks + 1 : 0;
        // A blank of its own shows as a gap; a run of them hides what comes
        // after, and any other blank shows nothing one could tell apart.
        const bool space = c == u' ';
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
            || category == QChar::Other_Surrogate || category == QChar::Other_PrivateUse
            || category == QChar::Other_NotAssigned || (category == QChar::Separator_Space && !space)
            || (space && blank) || marks > kMaxStackedMarks || IsMisleading(c);
        blank = space;
        if (!hidden) {
            text += QStringView(name).mid(i, units);
        } else if (c == u'\n') {
            text += QStringLiteral("\\n");
        } else if (c == u'\t') {
            text += QStringLiteral("\\t");
        } else if (c == u'\r') {
            text += QStringLiteral("\\r");
        } else if (c < 0x100) {
            text += QStringLiteral("\\x") + QString::number(c, 16).rightJustified(2, u'0');
        } else if (c < 0x10000) {
            text += QStringLiteral("\\u") + QString::number(c, 16).rightJustified(4, u'0');
        } else {
            text += QStringLiteral("\\U") + QString::number(c, 16).rightJustified(8, u'0');
        }
        i += units - 1;
    }
    return text;
}

QString PrintableTitle(const QString& name)
{
    return PrintableName(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString WithoutBreakMarkup(const QString& text)
{
    QString result = text;
    result.remove(QStringLiteral("<lf>"));
    result.remove(QStringLiteral("<br>"));
    // A "<br>" or "<lf>" that is text counts as its four characters.
    return CDataRow::TypedValue(result);
}

bool HasTooManyDigits(const QString& number, int precision, int scale)
{
    const bool point = number.contains(u'.');
    const int allowed = precision + (point ? 1 : 0) + (number.contains(u'-') || number.contains(u'+') ? 1 : 0);
    return (!point && number.size() > allowed - scale) || number.size() > allowed;
}
