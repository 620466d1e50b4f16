// The string-table texts of the form model, by id.
//
// The English texts are the source texts of Qt's translation system
// (context "ModelStrings"); arguments are written %1, %2, ...
#pragma once

#include <QString>
#include <QStringList>

enum ModelStringId : int {
    IDS_LINKED_DATASETS = 5161,
    IDS_DATE_TYPE_DESCRIPTION = 51627, // %1 min-range, %2 max-range
    IDS_NUMBER_TYPE_DESCRIPTION = 51628, // %1 precision, %2 scale, %3 min-range, %4 max-range
    IDS_DEFAULT_DECIMAL_POINT = 51629,
    IDS_DEFAULT_GROUPING_SEPARATOR = 51630,
    IDS_MONTH_SHORT_JANUARY = 51706, // ... 51717 for December
    IDS_MONTH_FULL_JANUARY = 51718, // ... 51729 for December
    // Texts that have no id of the string table's own range; these ids are
    // ours, above it.
    IDS_UNKNOWN_CONTROL = 60002,
    IDS_SAVE_ERRORS = 60003, // %1 script errors, %2 page errors
    IDS_CORRECT_PAGE_ERRORS = 60004, // %1 format lines, %2 mandatory lines
    IDS_PAGE_INVALID_DATA = 60005, // %1 page title
};

// The text of an id in the user-interface language; empty for an unknown id.
QString LoadModelString(int id);
// The English text of an id, untranslated.
QString ModelStringSource(int id);

// Replaces %1 .. %99 by the arguments in one pass (an argument that itself
// holds "%1" is not replaced again); a placeholder without argument stays.
QString FormatModelText(const QString& text, const QStringList& arguments);
// LoadModelString and FormatModelText together.
QString FormatModelString(int id, const QStringList& arguments);

// Month names of the user-interface language; month 1 to 12, else empty.
QString MonthFullName(int month);
QString MonthShortName(int month);
