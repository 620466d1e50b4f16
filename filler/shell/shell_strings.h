// The shell's texts by id: bar titles, status panes, the open dialog's
// filter, the zoom combo's last entries and the highlight bar's check boxes.
//
// They are texts of the program's one string table (context "Strings" of
// Qt's translation system, filler/model/string_table.h) and translate with
// it; they stand here only until that table takes them in.
#pragma once

#include <QString>
#include <QStringList>

enum ShellStringId : int {
    IDS_HIGHLIGHT_MANDATORY_TEXT = 110,
    IDS_SHOW_BORDER_HOVER_TEXT = 111,
    IDS_HIGHLIGHT_FIELDS_TEXT = 112,
    IDS_SHOW_ERRORS_IN_WINDOW_TEXT = 113,
    IDS_ZOOM_PAGE_WIDTH = 32906,
    IDS_ZOOM_FIT_TO_PAGE = 32907,
    IDS_TITLE_EXTRA_AND_HELP = 51514,
    IDS_TITLE_ZOOM = 51515,
    IDS_TITLE_FORM = 51516,
    IDS_OPEN_FILTER = 51636, // in the "text|pattern|...||" form
    IDS_INDICATOR_INSTANCE = 51655, // %1 instance, %2 count
    IDS_INDICATOR_PAGE = 51669, // %1 page, %2 count
    IDS_TITLE_FILE = 51672,
    IDS_TITLE_ACTIONS = 51674,
    IDS_TITLE_RECORD = 51675,
};

// The text in the user-interface language; empty for an unknown id.
QString ShellString(int id);
// ShellString with %1, %2 ... filled (FormatText).
QString FormatShellString(int id, const QStringList& arguments);
// The English text, untranslated.
QString ShellStringSource(int id);
