/*
 * Maps the shell's numeric text ids to English source texts through a fixed table. ShellString
 * translates the found text in the "Strings" context, ShellStringSource returns it untranslated,
 * and FormatShellString fills its placeholders through FormatText. An unknown id gives an empty
 * string from ShellString and ShellStringSource.
 */
#include "filler/shell/shell_strings.h"

#include "filler/model/string_table.h"

#include <QCoreApplication>

namespace {

// One row of the table: an id from ShellStringId and its English source text, which is also the
// lookup key for translation.
struct Entry {
    int id;
    const char* text;
};

// clang-format off
constexpr Entry kEntries[] = {
    {IDS_HIGHLIGHT_MANDATORY_TEXT, QT_TRANSLATE_NOOP("Strings", "Highlight Mandatory Fields")},
    {IDS_SHOW_BORDER_HOVER_TEXT, QT_TRANSLATE_NOOP("Strings", "Show Border Hover Color")},
    {IDS_HIGHLIGHT_FIELDS_TEXT, QT_TRANSLATE_NOOP("Strings", "Highlight Fields")},
    {IDS_SHOW_ERRORS_IN_WINDOW_TEXT, QT_TRANSLATE_NOOP("Strings", "Show Error Messages in Window")},
    {IDS_ZOOM_PAGE_WIDTH, QT_TRANSLATE_NOOP("Strings", "Adjust To Page Width")},
    {IDS_ZOOM_FIT_TO_PAGE, QT_TRANSLATE_NOOP("Strings", "Fit To Page")},
    {IDS_TITLE_EXTRA_AND_HELP, QT_TRANSLATE_NOOP("Strings", "Extra and Help")},
    {IDS_TITLE_ZOOM, QT_TRANSLATE_NOOP("Strings", "Zoom")},
    {IDS_TITLE_FORM, QT_TRANSLATE_NOOP("Strings", "Form")},
    {IDS_OPEN_FILTER, QT_TRANSLATE_NOOP("Strings", "PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||")},
    {IDS_INDICATOR_INSTANCE, QT_TRANSLATE_NOOP("Strings", "Instance %1 of %2    ")},
    {IDS_INDICATOR_PAGE, QT_TRANSLATE_NOOP("Strings", "Page %1 of %2     ")},
    {IDS_TITLE_FILE, QT_TRANSLATE_NOOP("Strings", "File")},
    {IDS_TITLE_ACTIONS, QT_TRANSLATE_NOOP("Strings", "Actions")},
    {IDS_TITLE_RECORD, QT_TRANSLATE_NOOP("Strings", "Record")},
};
// clang-format on

const char* FindSource(int id)
{
    // A linear search over the table; if an id appeared twice, the first row would win.
    for (const Entry& entry : kEntries) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    // An unknown id reaches here, and both callers turn the null into an empty QString.
    return nullptr;
}

} // namespace

QString ShellString(int id)
{
    const char* text = FindSource(id);
    // QT_TRANSLATE_NOOP only marks the texts for extraction, so the context given here must stay
    // "Strings" for the translations to be found.
    return text ? QCoreApplication::translate("Strings", text) : QString();
}

QString FormatShellString(int id, const QStringList& arguments)
{
    return FormatText(ShellString(id), arguments);
}

QString ShellStringSource(int id)
{
    const char* text = FindSource(id);
    // The table's own text, never looked up in the translation system.
    return text ? QString::fromUtf8(text) : QString();
}
