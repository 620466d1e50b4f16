#include "filler/model/string_table.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace {

struct Entry {
    int id;
    const char* text;
};

// clang-format off
const Entry kEntries[] = {
    {IDS_LINKED_DATASETS, QT_TRANSLATE_NOOP("ModelStrings",
        "This form contains linked datasets and is therefore \nnot suitable for usage with the Paxtile Rerori.")},
    {IDS_DATE_TYPE_DESCRIPTION, QT_TRANSLATE_NOOP("ModelStrings", "Date, Min-Range = %1, Max-Range = %2")},
    {IDS_NUMBER_TYPE_DESCRIPTION, QT_TRANSLATE_NOOP("ModelStrings",
        "Number, Precision = %1, Scale = %2, Min-Range = %3, Max-Range = %4")},
    {IDS_DEFAULT_DECIMAL_POINT, QT_TRANSLATE_NOOP("ModelStrings", ",")},
    {IDS_DEFAULT_GROUPING_SEPARATOR, QT_TRANSLATE_NOOP("ModelStrings", ".")},
    {IDS_MONTH_SHORT_JANUARY + 0, QT_TRANSLATE_NOOP("ModelStrings", "Jan")},
    {IDS_MONTH_SHORT_JANUARY + 1, QT_TRANSLATE_NOOP("ModelStrings", "Feb")},
    {IDS_MONTH_SHORT_JANUARY + 2, QT_TRANSLATE_NOOP("ModelStrings", "Mar")},
    {IDS_MONTH_SHORT_JANUARY + 3, QT_TRANSLATE_NOOP("ModelStrings", "Apr")},
    {IDS_MONTH_SHORT_JANUARY + 4, QT_TRANSLATE_NOOP("ModelStrings", "May")},
    {IDS_MONTH_SHORT_JANUARY + 5, QT_TRANSLATE_NOOP("ModelStrings", "Jun")},
    {IDS_MONTH_SHORT_JANUARY + 6, QT_TRANSLATE_NOOP("ModelStrings", "Jul")},
    {IDS_MONTH_SHORT_JANUARY + 7, QT_TRANSLATE_NOOP("ModelStrings", "Aug")},
    {IDS_MONTH_SHORT_JANUARY + 8, QT_TRANSLATE_NOOP("ModelStrings", "Sep")},
    {IDS_MONTH_SHORT_JANUARY + 9, QT_TRANSLATE_NOOP("ModelStrings", "Oct")},
    {IDS_MONTH_SHORT_JANUARY + 10, QT_TRANSLATE_NOOP("ModelStrings", "Nov")},
    {IDS_MONTH_SHORT_JANUARY + 11, QT_TRANSLATE_NOOP("ModelStrings", "Dec")},
    {IDS_MONTH_FULL_JANUARY + 0, QT_TRANSLATE_NOOP("ModelStrings", "January")},
    {IDS_MONTH_FULL_JANUARY + 1, QT_TRANSLATE_NOOP("ModelStrings", "February")},
    {IDS_MONTH_FULL_JANUARY + 2, QT_TRANSLATE_NOOP("ModelStrings", "March")},
    {IDS_MONTH_FULL_JANUARY + 3, QT_TRANSLATE_NOOP("ModelStrings", "April")},
    {IDS_MONTH_FULL_JANUARY + 4, QT_TRANSLATE_NOOP("ModelStrings", "May")},
    {IDS_MONTH_FULL_JANUARY + 5, QT_TRANSLATE_NOOP("ModelStrings", "June")},
    {IDS_MONTH_FULL_JANUARY + 6, QT_TRANSLATE_NOOP("ModelStrings", "July")},
    {IDS_MONTH_FULL_JANUARY + 7, QT_TRANSLATE_NOOP("ModelStrings", "August")},
    {IDS_MONTH_FULL_JANUARY + 8, QT_TRANSLATE_NOOP("ModelStrings", "September")},
    {IDS_MONTH_FULL_JANUARY + 9, QT_TRANSLATE_NOOP("ModelStrings", "October")},
    {IDS_MONTH_FULL_JANUARY + 10, QT_TRANSLATE_NOOP("ModelStrings", "November")},
    {IDS_MONTH_FULL_JANUARY + 11, QT_TRANSLATE_NOOP("ModelStrings", "December")},
    {IDS_UNKNOWN_CONTROL, QT_TRANSLATE_NOOP("ModelStrings", "Unknown control being loaded")},
    {IDS_SAVE_ERRORS, QT_TRANSLATE_NOOP("ModelStrings", "The following errors occured:\n%1\n%2")},
    {IDS_CORRECT_PAGE_ERRORS, QT_TRANSLATE_NOOP("ModelStrings", "Please correct all errors of the pages:\n%1%2")},
    {IDS_PAGE_INVALID_DATA, QT_TRANSLATE_NOOP("ModelStrings", "%1 (invalid data)\n")},
};
// clang-format on

const char* FindSource(int id)
{
    for (const Entry& entry : kEntries) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

} // namespace

QString ModelStringSource(int id)
{
    const char* text = FindSource(id);
    return text ? QString::fromUtf8(text) : QString();
}

QString LoadModelString(int id)
{
    const char* text = FindSource(id);
    return text ? QCoreApplication::translate("ModelStrings", text) : QString();
}

QString FormatModelText(const QString& text, const QStringList& arguments)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit() && text.at(i + 1) != u'0') {
            qsizetype end = i + 1;
            int number = 0;
            while (end < text.size() && end < i + 3 && text.at(end).isDigit()) {
                number = number * 10 + text.at(end).digitValue();
                ++end;
            }
            if (number >= 1 && number <= arguments.size()) {
                result += arguments.at(number - 1);
                i = end - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString FormatModelString(int id, const QStringList& arguments)
{
    return FormatModelText(LoadModelString(id), arguments);
}

QString MonthFullName(int month)
{
    return (month >= 1 && month <= 12) ? LoadModelString(IDS_MONTH_FULL_JANUARY + month - 1) : QString();
}

QString MonthShortName(int month)
{
    return (month >= 1 && month <= 12) ? LoadModelString(IDS_MONTH_SHORT_JANUARY + month - 1) : QString();
}
