// libFuzzer target of the number, date and format patterns: the bytes
// (UTF-8) are split at line ends into a pattern, an input and the number
// settings; the input is read and written by the date pattern, read as a
// stored date, and normalised as a typed number. Built by
// tools/fuzz/run-all.sh only.
#include "filler/model/date_pattern.h"
#include "filler/view/text_format.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList parts = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    auto part = [&](qsizetype i) { return i < parts.size() ? parts[i] : QString(); };
    const QString pattern = part(0);
    const QString input = part(1);
    const QDate today(2024, 3, 5);

    SplitDatePattern(pattern);
    QString canonical;
    ParseDateText(nullptr, input, pattern, today, canonical);
    QString display;
    FormatDateText(input, pattern, nullptr, today, display);
    FormatDateText(canonical, pattern, nullptr, today, display);
    StoredDate date;
    if (ReadStoredDate(input, date)) {
        CanonicalDateText(date);
    }

    // Number settings: decimal point, prefix, suffix, grouping text, then
    // the grouping size and the scale as the first characters of a line.
    const QString settings = part(2);
    const int groupingSize = settings.isEmpty() ? 3 : settings.at(0).unicode() % 64;
    const int scale = settings.size() < 2 ? 2 : settings.at(1).unicode() % (kMaxNumberDigits + 8);
    QString out;
    QString message;
    NormalizeNumberInput(input, part(3), part(4), part(5), groupingSize, part(6), scale, out, message);
    QString transformed;
    TransformText(input, groupingSize % 3, scale % 4, transformed);
    WithoutBreakMarkup(input);
    return 0;
}
