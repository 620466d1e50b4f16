#include "filler/shell/main_frame.h"
#include "filler/shell/pane_keys.h"

#include "filler/document/ui_language.h"

#include "filler/document/document_host.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_telling.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/document.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/shell/about_dialog.h"
#include "filler/shell/child_frame.h"
#include "filler/shell/doc_template.h"
#include "filler/shell/form_properties_dialog.h"
#include "filler/shell/frame_bars.h"
#include "filler/shell/frame_voice.h"
#include "filler/shell/jaws_engine.h"
#include "filler/shell/main_frame_upload.h"
#include "filler/shell/menu_keys.h"
#include "filler/shell/output_progress.h"
#include "filler/shell/ready_icons.h"
#include "filler/shell/search_dlg.h"
#include "filler/shell/settings_sheet.h"
#include "filler/shell/static_link.h"
#include "filler/shell/status_notice.h"
#include "filler/shell/toolbars.h"
#include "filler/shell/update_dlg.h"
#include "filler/view/form_navigator.h"
#include "filler/view/pxt_view.h"
#include "filler/widgets/file_dialog_x.h"
#include "filler/widgets/menu_xp.h"
#include "platform/text/number.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// A command the window shows: its menu text (translated in context "Menu";
// the keys that run it are the action's own shortcuts, which the menu shows
// beside the text), its theme icon with a fallback, and whether it is a
// check mark.
struct CommandSpec {
    int id;
    const char* text;
    const char* icon;
    QStyle::StandardPixmap fallback;
    bool checkable;
};

constexpr auto kNoIcon = QStyle::SP_CustomBase;

// clang-format off
const CommandSpec kCommands[] = {
    {ID_OPEN_PACKAGE, QT_TRANSLATE_NOOP("Menu", "&Open..."), "document-open", QStyle::SP_DialogOpenButton, false},
    {ID_FILE_OPEN, QT_TRANSLATE_NOOP("Menu", "&Open..."), "document-open", QStyle::SP_DialogOpenButton, false},
    {ID_FILE_CLOSE, QT_TRANSLATE_NOOP("Menu", "&Close"), nullptr, kNoIcon, false},
    {ID_FILE_CLOSE_ALL, QT_TRANSLATE_NOOP("Menu", "Close A&ll"), nullptr, kNoIcon, false},
    {ID_FILE_SAVE, QT_TRANSLATE_NOOP("Menu", "Sa&ve"), "document-save", QStyle::SP_DialogSaveButton, false},
    {ID_FILE_SAVE_AS, QT_TRANSLATE_NOOP("Menu", "Save &As..."), "document-save-as", kNoIcon, false},
    {ID_SAVE_AND_UPLOAD, QT_TRANSLATE_NOOP("Menu", "Save and Uploa&d"), nullptr, kNoIcon, false},
    {ID_SAVE_AS_IMAGE, QT_TRANSLATE_NOOP("Menu", "Save as Ima&ge..."), nullptr, kNoIcon, false},
    {ID_FILE_PRINT, QT_TRANSLATE_NOOP("Menu", "&Print..."), "document-print", kNoIcon, false},
    {ID_FILE_PRINT_SETUP, QT_TRANSLATE_NOOP("Menu", "Se&tup Printer..."), nullptr, kNoIcon, false},
    {ID_SEND_MAIL, QT_TRANSLATE_NOOP("Menu", "&Send via Email"), "mail-send", kNoIcon, false},
    {ID_FILE_MRU_FILE1, "", nullptr, kNoIcon, false},
    {ID_FILE_MRU_FILE1 + 1, "", nullptr, kNoIcon, false},
    {ID_FILE_MRU_FILE1 + 2, "", nullptr, kNoIcon, false},
    {ID_FILE_MRU_FILE4, "", nullptr, kNoIcon, false},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Menu", "E&xit"), "application-exit", kNoIcon, false},
    {ID_EDIT_UNDO, QT_TRANSLATE_NOOP("Menu", "&Undo"), "edit-undo", kNoIcon, false},
    {ID_EDIT_CUT, QT_TRANSLATE_NOOP("Menu", "Cu&t"), "edit-cut", kNoIcon, false},
    {ID_EDIT_COPY, QT_TRANSLATE_NOOP("Menu", "&Copy"), "edit-copy", kNoIcon, false},
    {ID_EDIT_PASTE, QT_TRANSLATE_NOOP("Menu", "&Paste"), "edit-paste", kNoIcon, false},
    {ID_EDIT_DELETE, QT_TRANSLATE_NOOP("Menu", "&Delete"), "edit-delete", kNoIcon, false},
    {ID_EDIT_SELECT_ALL, QT_TRANSLATE_NOOP("Menu", "Select &All"), "edit-select-all", kNoIcon, false},
    {ID_VIEW_FILE_BAR, QT_TRANSLATE_NOOP("Menu", "&File"), nullptr, kNoIcon, true},
    {ID_VIEW_FORM_BAR, QT_TRANSLATE_NOOP("Menu", "F&orm"), nullptr, kNoIcon, true},
    {ID_VIEW_RECORD_BAR, QT_TRANSLATE_NOOP("Menu", "&Record"), nullptr, kNoIcon, true},
    {ID_VIEW_ZOOM_BAR, QT_TRANSLATE_NOOP("Menu", "&Zoom"), nullptr, kNoIcon, true},
    {ID_VIEW_ACTIONS_BAR, QT_TRANSLATE_NOOP("Menu", "&Actions"), nullptr, kNoIcon, true},
    {ID_VIEW_TOOLS_BAR, QT_TRANSLATE_NOOP("Menu", "Tools and &Help"), nullptr, kNoIcon, true},
    {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("Menu", "&Status Bar"), nullptr, kNoIcon, true},
    {ID_VIEW_HIGHLIGHT_BAR, QT_TRANSLATE_NOOP("Menu", "&Highlight Color Bar"), nullptr, kNoIcon, true},
    {ID_HIGHLIGHT_MANDATORY, QT_TRANSLATE_NOOP("Menu", "Highlight &Mandatory Fields"), nullptr, kNoIcon, true},
    {ID_SHOW_BORDER_HOVER, QT_TRANSLATE_NOOP("Menu", "Show &Border Hover Color"), nullptr, kNoIcon, true},
    {ID_HIGHLIGHT_FIELDS, QT_TRANSLATE_NOOP("Menu", "Highlight &Fields"), nullptr, kNoIcon, true},
    {ID_SHOW_ERRORS_IN_WINDOW, QT_TRANSLATE_NOOP("Menu", "Show &Error Messages in Window"), nullptr, kNoIcon, true},
    {ID_ZOOM_100, QT_TRANSLATE_NOOP("Menu", "Zoom to 100%"), "zoom-original", kNoIcon, false},
    {ID_ZOOM_IN, QT_TRANSLATE_NOOP("Menu", "Zoom &In"), "zoom-in", kNoIcon, false},
    {ID_ZOOM_OUT, QT_TRANSLATE_NOOP("Menu", "Zoom &Out"), "zoom-out", kNoIcon, false},
    {ID_ZOOM_PAGE_WIDTH, QT_TRANSLATE_NOOP("Menu", "Adjust To Page Width"), nullptr, kNoIcon, false},
    {ID_ZOOM_PAGE_HEIGHT, QT_TRANSLATE_NOOP("Menu", "Adjust To Page Height"), nullptr, kNoIcon, false},
    {ID_FIRST_PAGE, QT_TRANSLATE_NOOP("Menu", "&First Page"), "go-first", QStyle::SP_MediaSkipBackward, false},
    {ID_PREVIOUS_PAGE, QT_TRANSLATE_NOOP("Menu", "&Previous Page"), "go-previous", QStyle::SP_ArrowLeft, false},
    {ID_NEXT_PAGE, QT_TRANSLATE_NOOP("Menu", "&Next Page"), "go-next", QStyle::SP_ArrowRight, false},
    {ID_LAST_PAGE, QT_TRANSLATE_NOOP("Menu", "&Last Page"), "go-last", QStyle::SP_MediaSkipForward, false},
    {ID_SHOW_ATTACHMENTS, QT_TRANSLATE_NOOP("Menu", "Show &Attachments..."), "mail-attachment", kNoIcon, false},
    {ID_UPLOAD_PACKAGE, QT_TRANSLATE_NOOP("Menu", "&Upload Form Package..."), "document-send", kNoIcon, false},
    {ID_FORM_LANGUAGE_GERMAN, QT_TRANSLATE_NOOP("Menu", "&German"), nullptr, kNoIcon, true},
    {ID_FORM_LANGUAGE_ENGLISH, QT_TRANSLATE_NOOP("Menu", "&English"), nullptr, kNoIcon, true},
    {ID_FORM_LANGUAGE_DUTCH, QT_TRANSLATE_NOOP("Menu", "&Dutch"), nullptr, kNoIcon, true},
    {ID_FORM_LANGUAGE_FRENCH, QT_TRANSLATE_NOOP("Menu", "&French"), nullptr, kNoIcon, true},
    {ID_FORM_PROPERTIES, QT_TRANSLATE_NOOP("Menu", "For&m Properties..."), "document-properties", kNoIcon, false},
    {ID_RECORD_NEW, QT_TRANSLATE_NOOP("Menu", "&New"), "document-new", QStyle::SP_FileIcon, false},
    {ID_RECORD_SAVE, QT_TRANSLATE_NOOP("Menu", "&Save"), "document-save", QStyle::SP_DialogSaveButton, false},
    {ID_RECORD_DELETE, QT_TRANSLATE_NOOP("Menu", "&Delete"), "edit-delete", QStyle::SP_TrashIcon, false},
    {ID_RECORD_DISCARD_CHANGES, QT_TRANSLATE_NOOP("Menu", "Discard &Changes"), "edit-undo", QStyle::SP_DialogDiscardButton, false},
    {ID_RECORD_COPY, QT_TRANSLATE_NOOP("Menu", "Cop&y"), "edit-copy", kNoIcon, false},
    {ID_RECORD_CLEAR, QT_TRANSLATE_NOOP("Menu", "Clea&r"), "edit-clear", QStyle::SP_DialogResetButton, false},
    {ID_RECORD_FIRST, QT_TRANSLATE_NOOP("Menu", "&First Record"), "go-top", QStyle::SP_ArrowUp, false},
    {ID_RECORD_PREVIOUS, QT_TRANSLATE_NOOP("Menu", "&Previous Record"), "go-up", QStyle::SP_ArrowBack, false},
    {ID_RECORD_NEXT, QT_TRANSLATE_NOOP("Menu", "Ne&xt Record"), "go-down", QStyle::SP_ArrowForward, false},
    {ID_RECORD_LAST, QT_TRANSLATE_NOOP("Menu", "L&ast Record"), "go-bottom", QStyle::SP_ArrowDown, false},
    {ID_TOGGLE_SEARCH, QT_TRANSLATE_NOOP("Menu", "Searc&h Instance"), "edit-find", kNoIcon, true},
    {ID_SEARCH_NEXT, QT_TRANSLATE_NOOP("Menu", "Search A&gain"), nullptr, kNoIcon, false},
    {ID_IMPORT_DATA, QT_TRANSLATE_NOOP("Menu", "&Import Data..."), nullptr, kNoIcon, false},
    {ID_EXPORT_DATA, QT_TRANSLATE_NOOP("Menu", "&Export Data..."), nullptr, kNoIcon, false},
    {ID_SEND_DATA, QT_TRANSLATE_NOOP("Menu", "Send Data via E&mail..."), nullptr, kNoIcon, false},
    {ID_ENCODE_PACKAGE, QT_TRANSLATE_NOOP("Menu", "&Encode Form Package..."), "dialog-password", kNoIcon, false},
    {ID_REMOVE_PASSWORD, QT_TRANSLATE_NOOP("Menu", "Remove Password"), nullptr, kNoIcon, false},
    {ID_SETTINGS, QT_TRANSLATE_NOOP("Menu", "&Settings..."), "preferences-system", QStyle::SP_ComputerIcon, false},
    {ID_LANGUAGE_ENGLISH, QT_TRANSLATE_NOOP("Menu", "&English"), nullptr, kNoIcon, true},
    {ID_LANGUAGE_GERMAN, QT_TRANSLATE_NOOP("Menu", "&German"), nullptr, kNoIcon, true},
    {ID_LANGUAGE_DUTCH, QT_TRANSLATE_NOOP("Menu", "&Dutch"), nullptr, kNoIcon, true},
    {ID_LANGUAGE_FRENCH, QT_TRANSLATE_NOOP("Menu", "&French"), nullptr, kNoIcon, true},
    {ID_WINDOW_CASCADE, QT_TRANSLATE_NOOP("Menu", "&Cascade"), nullptr, kNoIcon, false},
    {ID_WINDOW_TILE, QT_TRANSLATE_NOOP("Menu", "&Tile"), nullptr, kNoIcon, false},
    {ID_HELP_FINDER, QT_TRANSLATE_NOOP("Menu", "Paxtile Rerori &Help..."), "help-contents", QStyle::SP_DialogHelpButton, false},
    {ID_WEB_SITE, QT_TRANSLATE_NOOP("Menu", "Paxtile Rerori on the &Web"), nullptr, kNoIcon, false},
    {ID_SEARCH_UPDATES, QT_TRANSLATE_NOOP("Menu", "&Search for Updates..."), nullptr, kNoIcon, false},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Menu", "&About Paxtile Rerori..."), "help-about", kNoIcon, false},
};

// The keys that run commands anywhere in the window, each key owned by one
// command. Ctrl+O and F1 belong to the menu's Open and Help entries, so that
// the menu shows them; the program's open and help commands do the same.
const struct {
    int id;
    QKeyCombination keys;
} kAccelerators[] = {
    {ID_ZOOM_IN, Qt::CTRL | Qt::Key_Plus}, {ID_ZOOM_IN, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)},
    {ID_ZOOM_OUT, Qt::CTRL | Qt::Key_Minus}, {ID_ZOOM_OUT, QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)},
    {ID_EDIT_SELECT_ALL, Qt::CTRL | Qt::Key_A},
    {ID_EDIT_COPY, Qt::CTRL | Qt::Key_C}, {ID_EDIT_COPY, Qt::CTRL | Qt::Key_Insert},
    {ID_FORM_PROPERTIES, Qt::CTRL | Qt::Key_D},
    {ID_TOGGLE_SEARCH, Qt::CTRL | Qt::Key_F}, {ID_SEARCH_NEXT, QKeyCombination(Qt::Key_F3)},
    {ID_WINDOW_CASCADE, Qt::SHIFT | Qt::CTRL | Qt::Key_J}, {ID_WINDOW_TILE, Qt::SHIFT | Qt::CTRL | Qt::Key_L},
    {ID_ZOOM_100, Qt::CTRL | Qt::Key_N},
    {ID_OPEN_PACKAGE, Qt::CTRL | Qt::Key_O},
    {ID_FILE_PRINT, Qt::CTRL | Qt::Key_P}, {ID_FILE_PRINT_SETUP, Qt::SHIFT | Qt::CTRL | Qt::Key_P},
    {ID_APP_EXIT, Qt::CTRL | Qt::Key_Q},
    {ID_FILE_SAVE, Qt::CTRL | Qt::Key_S}, {ID_FILE_SAVE_AS, Qt::SHIFT | Qt::CTRL | Qt::Key_S},
    {ID_EDIT_PASTE, Qt::CTRL | Qt::Key_V}, {ID_EDIT_PASTE, Qt::SHIFT | Qt::Key_Insert},
    {ID_EDIT_CUT, Qt::CTRL | Qt::Key_X}, {ID_EDIT_CUT, Qt::SHIFT | Qt::Key_Delete},
    {ID_EDIT_UNDO, Qt::CTRL | Qt::Key_Z}, {ID_EDIT_UNDO, Qt::ALT | Qt::Key_Backspace},
    {ID_FILE_CLOSE, Qt::CTRL | Qt::Key_W}, {ID_FILE_CLOSE_ALL, Qt::SHIFT | Qt::CTRL | Qt::Key_W},
    {ID_EDIT_DELETE, QKeyCombination(Qt::Key_Delete)},
    {ID_RECORD_FIRST, Qt::CTRL | Qt::Key_Up}, {ID_RECORD_PREVIOUS, Qt::CTRL | Qt::Key_Left},
    {ID_RECORD_NEXT, Qt::CTRL | Qt::Key_Right}, {ID_RECORD_LAST, Qt::CTRL | Qt::Key_Down},
    {ID_KEY_PAGE_UP, QKeyCombination(Qt::Key_PageUp)},
    {ID_KEY_PAGE_DOWN, QKeyCombination(Qt::Key_PageDown)}, {ID_KEY_PAGE_DOWN, Qt::CTRL | Qt::Key_PageDown},
    {ID_KEY_UP, QKeyCombination(Qt::Key_Up)}, {ID_KEY_UP, Qt::SHIFT | Qt::Key_Up},
    {ID_KEY_DOWN, QKeyCombination(Qt::Key_Down)}, {ID_KEY_DOWN, Qt::SHIFT | Qt::Key_Down},
    {ID_KEY_LEFT, QKeyCombination(Qt::Key_Left)}, {ID_KEY_LEFT, Qt::SHIFT | Qt::Key_Left},
    {ID_KEY_RIGHT, QKeyCombination(Qt::Key_Right)}, {ID_KEY_RIGHT, Qt::SHIFT | Qt::Key_Right},
    {ID_KEY_ESCAPE, QKeyCombination(Qt::Key_Escape)},
    {ID_KEY_END, QKeyCombination(Qt::Key_End)}, {ID_KEY_END, Qt::SHIFT | Qt::Key_End},
    {ID_KEY_END, Qt::CTRL | Qt::Key_End}, {ID_KEY_END, Qt::SHIFT | Qt::CTRL | Qt::Key_End},
    {ID_KEY_HOME, QKeyCombination(Qt::Key_Home)}, {ID_KEY_HOME, Qt::SHIFT | Qt::Key_Home},
    {ID_KEY_HOME, Qt::CTRL | Qt::Key_Home}, {ID_KEY_HOME, Qt::SHIFT | Qt::CTRL | Qt::Key_Home},
    {ID_HELP_FINDER, QKeyCombination(Qt::Key_F1)}, {ID_CONTEXT_HELP, Qt::SHIFT | Qt::Key_F1},
    {ID_NEXT_PANE, QKeyCombination(Qt::Key_F6)}, {ID_PREV_PANE, Qt::SHIFT | Qt::Key_F6},
};
// clang-format on

// The menus: a title and its entries; 0 is a rule, a negative number opens
// the sub-menu of that index in kSubMenus. A sub-menu whose entries may all
// be unavailable names why (with a document open, and without).
struct MenuSpec {
    const char* title;
    std::vector<int> entries;
    const char* whyNone = nullptr;
    const char* whyNoneWithoutDocument = nullptr;
};

const MenuSpec kSubMenus[] = {
    {QT_TRANSLATE_NOOP("Menu", "&Toolbars"),
        {ID_VIEW_FILE_BAR, ID_VIEW_FORM_BAR, ID_VIEW_RECORD_BAR, ID_VIEW_ZOOM_BAR, ID_VIEW_ACTIONS_BAR,
            ID_VIEW_TOOLS_BAR}},
    {QT_TRANSLATE_NOOP("Menu", "&Switch Form Language"),
        {ID_FORM_LANGUAGE_GERMAN, ID_FORM_LANGUAGE_ENGLISH, ID_FORM_LANGUAGE_DUTCH, ID_FORM_LANGUAGE_FRENCH},
        QT_TRANSLATE_NOOP("Menu", "The form has no other language"), QT_TRANSLATE_NOOP("Menu", "No form is open")},
    {QT_TRANSLATE_NOOP("Menu", "Switch Paxtile Rerori &Language"),
        {ID_LANGUAGE_ENGLISH, ID_LANGUAGE_GERMAN, ID_LANGUAGE_DUTCH, ID_LANGUAGE_FRENCH}},
};

const MenuSpec kMenus[] = {
    {QT_TRANSLATE_NOOP("Menu", "&File"),
        {ID_OPEN_PACKAGE, ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, 0, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_SAVE_AND_UPLOAD, 0,
            ID_SAVE_AS_IMAGE, 0, ID_FILE_PRINT, ID_FILE_PRINT_SETUP, 0, ID_SEND_MAIL, 0, ID_FILE_MRU_FILE1,
            ID_FILE_MRU_FILE1 + 1, ID_FILE_MRU_FILE1 + 2, ID_FILE_MRU_FILE4, 0, ID_APP_EXIT}},
    {QT_TRANSLATE_NOOP("Menu", "&Edit"),
        {ID_EDIT_UNDO, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, 0, ID_EDIT_SELECT_ALL}},
    {QT_TRANSLATE_NOOP("Menu", "&View"),
        {-1, ID_VIEW_STATUS_BAR, ID_VIEW_HIGHLIGHT_BAR, 0, ID_HIGHLIGHT_MANDATORY, ID_SHOW_BORDER_HOVER,
            ID_HIGHLIGHT_FIELDS, ID_SHOW_ERRORS_IN_WINDOW, 0, ID_ZOOM_100, ID_ZOOM_IN, ID_ZOOM_OUT, ID_ZOOM_PAGE_WIDTH,
            ID_ZOOM_PAGE_HEIGHT}},
    {QT_TRANSLATE_NOOP("Menu", "F&orm"),
        {ID_FIRST_PAGE, ID_PREVIOUS_PAGE, ID_NEXT_PAGE, ID_LAST_PAGE, 0, ID_SHOW_ATTACHMENTS, 0, ID_UPLOAD_PACKAGE, 0,
            -2, 0, ID_FORM_PROPERTIES}},
    {QT_TRANSLATE_NOOP("Menu", "&Record"),
        {ID_RECORD_NEW, ID_RECORD_SAVE, ID_RECORD_DELETE, ID_RECORD_DISCARD_CHANGES, ID_RECORD_COPY, ID_RECORD_CLEAR, 0,
            ID_RECORD_FIRST, ID_RECORD_PREVIOUS, ID_RECORD_NEXT, ID_RECORD_LAST, ID_TOGGLE_SEARCH, ID_SEARCH_NEXT, 0,
            ID_IMPORT_DATA, ID_EXPORT_DATA, 0, ID_SEND_DATA}},
    {QT_TRANSLATE_NOOP("Menu", "&Security"), {ID_ENCODE_PACKAGE, ID_REMOVE_PASSWORD}},
    {QT_TRANSLATE_NOOP("Menu", "&Tools"), {ID_SETTINGS, -3}},
    {QT_TRANSLATE_NOOP("Menu", "&Window"), {ID_WINDOW_CASCADE, ID_WINDOW_TILE}},
    {QT_TRANSLATE_NOOP("Menu", "&Help"), {ID_HELP_FINDER, 0, ID_WEB_SITE, 0, ID_SEARCH_UPDATES, 0, ID_APP_ABOUT}},
};

// Commands no menu or button shows whose update handlers still run when
// the program is idle (the document sets the instance number box's
// read-only state there).
constexpr int kUpdatedOnIdle[] = {ID_INSTANCE_NUMBER};

const CommandSpec* FindSpec(int id)
{
    for (const CommandSpec& spec : kCommands) {
        if (spec.id == id) {
            return &spec;
        }
    }
    return nullptr;
}

QIcon CommandIcon(const CommandSpec& spec, const QStyle* style)
{
    if (spec.icon) {
        const QString name = QString::fromLatin1(spec.icon);
        QIcon icon = QIcon::fromTheme(name);
        if (icon.isNull()) {
            icon = QIcon::fromTheme(name + QLatin1String("-symbolic"));
        }
        if (!icon.isNull()) {
            return icon;
        }
    }
    return spec.fallback != kNoIcon ? style->standardIcon(spec.fallback) : QIcon();
}

// A command's icon with a fallback, looked up (the theme's, else the
// style's own picture) when it is first drawn or measured: the window starts
// without reading the pictures of every command, and a menu's icons are read
// when the menu is first shown. The icon is never null, as the fallback
// always gives one.
class CCommandIconEngine final : public QIconEngine {
public:
    explicit CCommandIconEngine(const CommandSpec& spec)
        : m_spec(spec)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    QIconEngine* clone() const override { return new CCommandIconEngine(*this); }

private:
    const QIcon& Icon()
    {
        if (!m_icon) {
            m_icon = CommandIcon(m_spec, QApplication::style());
        }
        return *m_icon;
    }

    const CommandSpec& m_spec;
    std::optional<QIcon> m_icon;
};

// The icon an action of the command shows: looked up when first used where
// the command has a fallback, else now (a command without an icon keeps a
// null one).
QIcon ActionIcon(const CommandSpec& spec, const QStyle* style)
{
    // The program's ready picture where its set holds one; the lookup
    // otherwise, and for sides the set does not hold.
    if (const readyicons::CIconSet* ready = readyicons::ProgramIcons()) {
        if (const QString key = readyicons::CommandKey(spec.icon, spec.fallback); ready->Holds(key)) {
            return readyicons::MakeIcon(*ready, key, [&spec] { return CommandIcon(spec, QApplication::style()); });
        }
    }
    if (spec.fallback != kNoIcon) {
        return QIcon(new CCommandIconEngine(spec));
    }
    return CommandIcon(spec, style);
}

QString FormatCount(int count)
{
    return QString::fromStdString(ptext::FormatInt(count));
}

} // namespace

std::vector<std::pair<QString, QIcon>> LookUpCommandIcons()
{
    std::vector<std::pair<QString, QIcon>> icons;
    QSet<QString> seen;
    for (const CommandSpec& spec : kCommands) {
        if (!spec.icon && spec.fallback == kNoIcon) {
            continue;
        }
        const QString key = readyicons::CommandKey(spec.icon, spec.fallback);
        if (!seen.contains(key)) {
            seen.insert(key);
            icons.emplace_back(key, CommandIcon(spec, QApplication::style()));
        }
    }
    return icons;
}

QString ProductTitle()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kProductName), QLatin1String(kProductVersion));
}

QString DataFolder()
{
    return QCoreApplication::applicationDirPath();
}

namespace {

// The user-interface languages and their language codes (the translation
// file of each goes by its code).
struct UiLanguageEntry {
    int language;
    const char* code;
};
constexpr UiLanguageEntry kUiLanguages[] = {
    {kLanguageEnglish, "en"},
    {kLanguageGerman, "de"},
    {kLanguageFrench, "fr"},
    {kLanguageDutch, "nl"},
};

const UiLanguageEntry* FindUiLanguage(int language)
{
    for (const UiLanguageEntry& entry : kUiLanguages) {
        if (entry.language == language) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

QString LanguageFileName(int language)
{
    return TranslationFileOfCode(LanguageCode(language));
}

QString LanguageCode(int language)
{
    const UiLanguageEntry* entry = FindUiLanguage(language);
    return entry ? QString::fromLatin1(entry->code) : QString();
}

namespace {

// Takes the shortcut of an action before it triggers the action: when the
// detour answers true the shortcut was handled there.
class CShortcutDetour final : public QObject {
public:
    CShortcutDetour(QObject* parent, std::function<bool()> detour)
        : QObject(parent)
        , m_detour(std::move(detour))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Shortcut && m_detour()) {
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> m_detour;
};

QString& LanguageFolderSetting()
{
    static QString folder;
    return folder;
}
} // namespace

QString LanguageFolder()
{
    const QString& folder = LanguageFolderSetting();
    return folder.isEmpty() ? DataFolder() : folder;
}

void SetLanguageFolder(const QString& folder)
{
    LanguageFolderSetting() = folder;
}

CPXTMainFrame::CPXTMainFrame(CShellSettings& settings, IDocumentHost& host, QWidget* parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_host(host)
    , m_messages(host.Messages())
    , m_voice(std::make_unique<CFrameVoice>(settings))
    , m_mdiArea(new QMdiArea(this))
    , m_linkOpener(CStaticLink::DesktopOpener())
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowTitle(ProductTitle());
    MenuXPSetFrame(this, true);
    setAcceptDrops(true);
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &CPXTMainFrame::OnSubWindowActivated);

    CFrameUpload::RemoveStaleUploadFolders();
    m_upload = std::make_unique<CFrameUpload>(
        this, m_messages, [this] { return ReadTransferSettings(m_settings); },
        [this] { return ActiveUploadLocation(); });

    CreateActions();
    CreateMenus();
    new CMenuChordKeys(this);
    CreateStatusBar();
    m_bars = std::make_unique<CFrameBars>(*this, m_settings, [this](int id) { return Action(id); });
    m_bars->CreateBars();
    m_bars->CreateHighlightBar();
    AddCommands();
    m_bars->RestoreBarState();

    m_highlight = m_settings.ReadHighlightFlags();
    m_colours = m_settings.ReadColours();
    m_startZoomLevel = m_settings.ReadZoomLevel();
    ApplyLanguage();
    // The speech service is started only for a user who switched speech on;
    // otherwise a running one is used.
    m_voice->LoadSpeech(std::make_unique<CJAWSEngine>(
                            MakeSpeechDispatcherBackend(m_settings.ReadSpeech() == CShellSettings::Speech::On)),
        m_messages);
    // A window of its own that stays above the frame while the user searches
    // and works in the field it found.
    m_searchDlg = std::make_unique<CSearchDlg>(this);
    m_searchDlg->activeDocument = [this] { return dynamic_cast<CPXTDocument*>(GetActiveDocument()); };
    m_searchDlg->onFound = [this] { activateWindow(); };
    m_searchDlg->FollowDocuments(*m_mdiArea);

    // The states of commands follow the program whenever it is idle.
    m_idleUpdate = new QTimer(this);
    m_idleUpdate->setInterval(250);
    connect(m_idleUpdate, &QTimer::timeout, this, &CPXTMainFrame::UpdateCommandUI);
    m_idleUpdate->start();
    UpdateCommandUI();
}

CPXTMainFrame::~CPXTMainFrame()
{
    // The windows and controls that go with the frame report nothing to it
    // any more (a control losing the focus as it goes, a child window
    // deactivated).
    m_idleUpdate->stop();
    for (QObject* child : findChildren<QObject*>()) {
        child->disconnect(this);
    }
}

QAction* CPXTMainFrame::Action(int id)
{
    if (QAction* existing = m_actions.value(id)) {
        return existing;
    }
    auto* action = new QAction(this);
    action->setData(id);
    if (const CommandSpec* spec = FindSpec(id)) {
        action->setIcon(ActionIcon(*spec, style()));
        action->setCheckable(spec->checkable);
    }
    connect(action, &QAction::triggered, this, [this, id] {
        RouteCommand(id);
        UpdateCommandUI();
    });
    m_actions.insert(id, action);
    return action;
}

QAction* CPXTMainFrame::GetCommandAction(int id) const
{
    return m_actions.value(id);
}

void CPXTMainFrame::CreateActions()
{
    for (const CommandSpec& spec : kCommands) {
        Action(spec.id);
    }
    // The keys: shortcuts of the window, also for commands no menu shows.
    QHash<int, QList<QKeySequence>> keys;
    for (const auto& accelerator : kAccelerators) {
        keys[accelerator.id].append(QKeySequence(accelerator.keys));
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        QAction* action = Action(it.key());
        action->setShortcuts(it.value());
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // Ctrl+F with the search window open brings it to the front, its text
    // selected, rather than closing it under the keyboard (the next keys
    // would go into the record); the menu entry, checked while the window
    // is open, still closes it.
    Action(ID_TOGGLE_SEARCH)->installEventFilter(new CShortcutDetour(this, [this] {
        if (!m_searchDlg || !IsSearchDialogShown()) {
            return false;
        }
        m_searchDlg->Present();
        return true;
    }));
}

void CPXTMainFrame::CreateMenus()
{
    auto fill = [this](QMenu* menu, const std::vector<int>& entries, auto& self) -> void {
        for (const int entry : entries) {
            if (entry == 0) {
                menu->addSeparator();
            } else if (entry < 0) {
                const MenuSpec& sub = kSubMenus[-entry - 1];
                QMenu* subMenu = menu->addMenu(QString());
                m_menus.emplace_back(subMenu, sub.title);
                if (sub.whyNone) {
                    AddWhyNone(*subMenu, sub.whyNone, sub.whyNoneWithoutDocument);
                }
                self(subMenu, sub.entries, self);
            } else {
                menu->addAction(Action(entry));
            }
        }
    };
    for (const MenuSpec& spec : kMenus) {
        QMenu* menu = menuBar()->addMenu(QString());
        m_menus.emplace_back(menu, spec.title);
        fill(menu, spec.entries, fill);
        connect(menu, &QMenu::aboutToShow, this, &CPXTMainFrame::UpdateCommandUI);
        if (spec.entries == std::vector<int> {ID_WINDOW_CASCADE, ID_WINDOW_TILE}) {
            m_windowMenu = menu;
            connect(menu, &QMenu::aboutToShow, this, &CPXTMainFrame::ListOpenWindows);
        }
    }
}

void CPXTMainFrame::AddWhyNone(QMenu& menu, const char* why, const char* withoutDocument)
{
    // An unavailable entry of its own, first, shown while every other entry
    // is unavailable: a reader meets it as the menu opens (an unavailable
    // entry is heard as such), where the menu would sound empty.
    auto* whyNone = new QAction(&menu);
    whyNone->setEnabled(false);
    whyNone->setVisible(false);
    menu.addAction(whyNone);
    connect(&menu, &QMenu::aboutToShow, this, [this, menu = &menu, whyNone, why, withoutDocument] {
        UpdateCommandUI();
        bool any = false;
        for (const QAction* action : menu->actions()) {
            any = any || (action != whyNone && !action->isSeparator() && action->isVisible() && action->isEnabled());
        }
        whyNone->setText(QCoreApplication::translate("Menu", GetActiveDocument() ? why : withoutDocument));
        whyNone->setVisible(!any);
    });
}

void CPXTMainFrame::ListOpenWindows()
{
    // The Window menu ends with the open documents, numbered, the active
    // one checked; choosing one brings its window to the front.
    for (QAction* action : std::exchange(m_windowEntries, {})) {
        m_windowMenu->removeAction(action);
        action->deleteLater();
    }
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty()) {
        return;
    }
    m_windowEntries.push_back(m_windowMenu->addSeparator());
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        // The first nine answer to their digit.
        const QString digit = QString::fromStdString(ptext::FormatInt(number));
        const QString title = QString(window->windowTitle()).replace(u'&', QStringLiteral("&&"));
        QAction* entry = m_windowMenu->addAction(
            number < 10 ? QStringLiteral("&%1 %2").arg(digit, title) : QStringLiteral("%1 %2").arg(digit, title));
        entry->setCheckable(true);
        entry->setChecked(window == m_mdiArea->activeSubWindow());
        connect(entry, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(window)] {
            if (target) {
                m_mdiArea->setActiveSubWindow(target);
            }
        });
        m_windowEntries.push_back(entry);
    }
}

void CPXTMainFrame::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    auto* notice = new CStatusNotice(bar);
    bar->addWidget(notice, 1);
    // A message the bar shows itself (a script's problem) may be wider than
    // the bar: the whole of it is the bar's tool tip while it shows.
    connect(bar, &QStatusBar::messageChanged, bar,
        [bar](const QString& message) { bar->setToolTip(CStatusNotice::WholeTextTip(message)); });
    m_voice->SetNotice(bar, notice);
    m_instancePane = new QLabel(bar);
    m_instancePane->setObjectName(QStringLiteral("InstancePane"));
    m_pagePane = new QLabel(bar);
    m_pagePane->setObjectName(QStringLiteral("PagePane"));
    for (QLabel* pane : {m_instancePane, m_pagePane}) {
        pane->setMinimumWidth(120);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setFrameShadow(QFrame::Sunken);
        bar->addPermanentWidget(pane);
    }
}

void CPXTMainFrame::AddCommands()
{
    const UpdateHandler whenChildActive = [this](CCmdUI& ui) { ui.Enable(GetActiveChildFrame() != nullptr); };
    // The maker's site and the online documentation (F1 and the Help menu)
    // are always available.
    const UpdateHandler enabled = [](CCmdUI& ui) { ui.Enable(); };
    const Handler openHelp = [this] { m_linkOpener(QUrl(QLatin1String(kHelpAddress))); };
    // The form's properties: the value being typed is committed first.
    const auto activeForm = [this]() -> std::pair<CPXTDocument*, const CForm*> {
        auto* document = dynamic_cast<CPXTDocument*>(GetActiveDocument());
        return {document, document ? document->GetForm() : nullptr};
    };
    // Arranging the children ends their maximised state.
    const auto arrange = [this](bool tile) {
        return [this, tile] {
            m_childrenMaximized = false;
            if (tile) {
                m_mdiArea->tileSubWindows();
            } else {
                m_mdiArea->cascadeSubWindows();
            }
        };
    };
    // F6 and Shift+F6: the page and the boxes of the bars, round.
    const auto movePane = [this](bool backwards) {
        return [this, backwards] {
            if (auto* panes = findChild<CPaneKeys*>()) {
                panes->Move(backwards);
            }
        };
    };
    std::vector<CCommandRow> rows = {
        {ID_OPEN_PACKAGE, [this] { OnOpenPackage(); }, {}},
        {ID_NEXT_PANE, movePane(false), enabled},
        {ID_PREV_PANE, movePane(true), enabled},
        {ID_SEARCH_UPDATES, [this] { OnSearchUpdates(); }, {}},
        {ID_FILE_CLOSE_ALL, [this] { OnCloseAll(); }, whenChildActive},
        {ID_SETTINGS, [this] { OnSettings(); }, {}},
        {ID_WEB_SITE, [this] { m_linkOpener(QUrl(QLatin1String(kMakerWebAddress))); }, enabled},
        {ID_HELP_FINDER, openHelp, enabled},
        {ID_CONTEXT_HELP, openHelp, enabled},
        {ID_HELP, openHelp, enabled},
        {ID_DEFAULT_HELP, openHelp, enabled},
        {ID_FORM_PROPERTIES,
            [this, activeForm] {
                const auto [document, form] = activeForm();
                if (!form) {
                    return;
                }
                document->LeaveActiveControl();
                CFormPropertiesDlg dialog(this);
                dialog.SetForm(form);
                dialog.exec();
            },
            [activeForm](CCmdUI& ui) { ui.Enable(activeForm().second != nullptr); }},
        {ID_VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisibleTo(this)); },
            [this](CCmdUI& ui) {
                ui.Enable();
                ui.SetCheck(statusBar()->isVisibleTo(this) ? 1 : 0);
            }},
        {ID_WINDOW_CASCADE, arrange(false), whenChildActive},
        {ID_WINDOW_TILE, arrange(true), whenChildActive},
        // F3: the search window's text again, on from the record shown,
        // wherever the keyboard is; without a text the window comes up.
        {ID_SEARCH_NEXT,
            [this] {
                if (m_searchDlg->Edit()->text().isEmpty()) {
                    ShowSearchDialog(true);
                } else {
                    m_searchDlg->OnSearch();
                }
            },
            [activeForm](CCmdUI& ui) { ui.Enable(activeForm().second != nullptr); }},
    };

    // A toggle per bar; the Record bar's is disabled while the form is not
    // multi-instance.
    for (const int id : {ID_VIEW_FILE_BAR, ID_VIEW_FORM_BAR, ID_VIEW_RECORD_BAR, ID_VIEW_ZOOM_BAR, ID_VIEW_ACTIONS_BAR,
             ID_VIEW_TOOLS_BAR, ID_VIEW_HIGHLIGHT_BAR}) {
        QToolBar* bar = m_bars->BarOfToggle(id);
        rows.push_back({id, [this, bar] { m_bars->ToggleBar(bar); },
            [this, bar, id](CCmdUI& ui) {
                ui.Enable(id != ID_VIEW_RECORD_BAR || !m_bars->GetRecordBar()->IsInstanceBarHidden());
                ui.SetCheck(bar->isVisibleTo(this) ? 1 : 0);
            }});
    }

    const std::pair<int, bool HighlightFlags::*> flags[] = {
        {ID_HIGHLIGHT_MANDATORY, &HighlightFlags::highlightMandatory},
        {ID_SHOW_BORDER_HOVER, &HighlightFlags::borderHover}, {ID_HIGHLIGHT_FIELDS, &HighlightFlags::highlightFields},
        {ID_SHOW_ERRORS_IN_WINDOW, &HighlightFlags::showErrorsInWindow}};
    for (const auto& [id, flag] : flags) {
        rows.push_back({id, [this, flag = flag] { ToggleHighlight(flag); },
            [this, flag = flag](CCmdUI& ui) {
                ui.Enable(GetActiveView() != nullptr);
                ui.SetCheck(flag == &HighlightFlags::highlightMandatory ? GetHighlightMandatory()
                        : m_highlight.*flag                             ? 1
                                                                        : 0);
            }});
    }
    AddCommandRows(std::move(rows));

    AddCommandRange(
        ID_LANGUAGE_ENGLISH, ID_LANGUAGE_DUTCH,
        [this](int id) { SetLanguage(id - ID_LANGUAGE_ENGLISH + kLanguageEnglish); },
        [this](CCmdUI& ui) {
            const int language = ui.GetID() - ID_LANGUAGE_ENGLISH + kLanguageEnglish;
            ui.SetRadio(language == m_voice->Language());
            if (language == kLanguageFrench) {
                ui.Enable(false);
            } else if (language == kLanguageDutch) {
                ui.Enable(QFile::exists(LanguageFolder() + u'/' + LanguageFileName(kLanguageDutch)));
            } else {
                ui.Enable(true);
            }
        });

    // The status panes: the position of the current instance among the
    // form data's instances, and the visible page number of the view's page
    // among the visible pages; empty and disabled without form data.
    AddUpdate(ID_INDICATOR_INSTANCE, [this](CCmdUI& ui) {
        const auto* document = dynamic_cast<CPXTDocument*>(GetActiveDocument());
        const CFormData* data = document ? document->GetFormData() : nullptr;
        ui.Enable(data != nullptr);
        if (!data) {
            ui.SetText(QString());
            return;
        }
        const auto [number, count]
            = CStatusNotice::ShownRecord(data->GetCurrentInstanceIndex(), data->GetInstanceCount());
        ui.SetText(LoadString(IDS_INDICATOR_INSTANCE).arg(FormatCount(number), FormatCount(count)));
    });
    AddUpdate(ID_INDICATOR_PAGE, [this](CCmdUI& ui) {
        const auto* document = dynamic_cast<CPXTDocument*>(GetActiveDocument());
        const CForm* form = document && document->GetFormData() ? document->GetForm() : nullptr;
        ui.Enable(form != nullptr);
        if (!form) {
            ui.SetText(QString());
            return;
        }
        const IPXTView* view = document->GetView();
        const CPage* page = view ? view->GetPage() : nullptr;
        ui.SetText(
            LoadString(IDS_INDICATOR_PAGE)
                .arg(FormatCount(form->GetVisiblePageNumber(page)), FormatCount(form->GetVisiblePages().Count())));
    });
}

void CPXTMainFrame::RetranslateMenus()
{
    for (const auto& [menu, title] : m_menus) {
        menu->setTitle(QCoreApplication::translate("Menu", title));
    }
    for (const CommandSpec& spec : kCommands) {
        if (QAction* action = m_actions.value(spec.id); action && spec.text[0] != '\0') {
            action->setText(QCoreApplication::translate("Menu", spec.text));
            // The tool tip of a bar button: the text without its keys and
            // accelerator marks.
            QString tip = action->text().section(u'\t', 0, 0);
            static const QRegularExpression kAcceleratorMark(QStringLiteral("&(?!&)"));
            tip.remove(kAcceleratorMark);
            action->setToolTip(tip);
        }
    }
}

void CPXTMainFrame::SetLanguage(int language)
{
    if (m_voice->SetLanguage(language)) {
        ApplyLanguage();
        // The switch is heard, in the language chosen: nothing else a
        // reader meets says that the program speaks another language now.
        const int name = language == kLanguageGerman ? IDS_FORM_LANGUAGE_GERMAN
            : language == kLanguageFrench            ? IDS_FORM_LANGUAGE_FRENCH
            : language == kLanguageDutch             ? IDS_FORM_LANGUAGE_DUTCH
                                                     : IDS_FORM_LANGUAGE_ENGLISH;
        m_voice->TellNotice(tr("Language: %1").arg(LoadString(name)));
        // Once the command that chose the language (from a menu) has ended.
        QMetaObject::invokeMethod(this, &CPXTMainFrame::RebuildMenus, Qt::QueuedConnection);
    }
}

void CPXTMainFrame::RebuildMenus()
{
    // A reader keeps the name of a menu entry it has met, and Qt tells it
    // of no new one: the menus are made anew, and their entries' accessible
    // objects with them, so that a reader meets them in the new language.
    // The commands' actions stay, with their keys, checks, enabled states
    // and texts (the recent files); the Window menu lists the documents
    // again.
    std::vector<QMenu*> old;
    for (const auto& [menu, title] : std::exchange(m_menus, {})) {
        for (QAction* action : menu->actions()) {
            if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(action)) {
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
            }
        }
        old.push_back(menu);
    }
    m_windowEntries.clear(); // they go with the old Window menu
    m_windowMenu = nullptr;
    menuBar()->clear();
    for (QMenu* menu : old) {
        menu->deleteLater();
    }
    CreateMenus();
    RetranslateMenus();
    ListOpenWindows();
}

void CPXTMainFrame::ApplyLanguage()
{
    m_voice->InstallTranslations();
    RetranslateMenus();
    CFrameBars& bars = *m_bars;
    for (CMyToolBar* bar : {bars.GetFileBar(), static_cast<CMyToolBar*>(bars.GetFormBar()),
             static_cast<CMyToolBar*>(bars.GetRecordBar()), static_cast<CMyToolBar*>(bars.GetZoomBar()),
             static_cast<CMyToolBar*>(bars.GetActionsBar()), bars.GetToolsBar()}) {
        bar->UpdateTitle();
    }
    bars.GetHighlightBar()->setWindowTitle(QCoreApplication::translate("Menu", "Highlight Color Bar"));
    const std::pair<int, int> texts[] = {{ID_HIGHLIGHT_MANDATORY, IDS_HIGHLIGHT_MANDATORY_TEXT},
        {ID_SHOW_BORDER_HOVER, IDS_SHOW_BORDER_HOVER_TEXT}, {ID_HIGHLIGHT_FIELDS, IDS_HIGHLIGHT_FIELDS_TEXT},
        {ID_SHOW_ERRORS_IN_WINDOW, IDS_SHOW_ERRORS_IN_WINDOW_TEXT}};
    for (const auto& [id, text] : texts) {
        bars.GetHighlightCheckBox(id)->setText(LoadString(text));
    }
    bars.GetZoomBar()->FillZoomCombo();
    bars.GetZoomBar()->SetZoom(bars.GetZoomBar()->GetZoom());
    UpdateCommandUI();
}

void CPXTMainFrame::WriteSettings()
{
    m_settings.WriteHighlightFlags(m_highlight);
    m_settings.WriteZoomLevel(m_bars->GetZoomBar()->GetZoom());
    m_bars->SaveBarState();
    m_settings.WritePlacement(CurrentPlacement());
    m_settings.WriteLanguage(m_voice->Language());
    m_settings.Sync();
}

WindowPlacement CPXTMainFrame::CurrentPlacement() const
{
    WindowPlacement placement;
    const bool maximized = isMaximized();
    placement.flags = maximized ? WindowPlacement::kRestoreToMaximized : 0;
    placement.showCmd = maximized ? WindowPlacement::kShowMaximized
        : isMinimized()           ? WindowPlacement::kShowMinimized
                                  : WindowPlacement::kShowNormal;
    placement.minX = placement.minY = placement.maxX = placement.maxY = -1;
    const QRect normal = (maximized || isMinimized()) ? normalGeometry() : geometry();
    placement.left = normal.x();
    placement.top = normal.y();
    placement.right = normal.x() + normal.width();
    placement.bottom = normal.y() + normal.height();
    return placement;
}

void CPXTMainFrame::ShowWithPlacement()
{
    const std::optional<WindowPlacement> stored = m_settings.ReadPlacement();
    WindowPlacement placement;
    if (stored) {
        placement = *stored;
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : QSize(1024, 768);
        placement.flags = 0;
        placement.showCmd = WindowPlacement::kShowMaximized;
        placement.left = size.width() / 20;
        placement.top = size.height() / 4;
        placement.right = size.width() * 18 / 20;
        placement.bottom = size.height() * 3 / 4;
    }
    const bool maximized = placement.showCmd == WindowPlacement::kShowMaximized
        || (placement.showCmd == WindowPlacement::kShowMinimized
            && (placement.flags & WindowPlacement::kRestoreToMaximized));
    if (!maximized && placement.left < 0 && placement.top < 0 && placement.right < 0 && placement.bottom < 0) {
        // A window entirely off the screen is brought back.
        placement.left = 20;
        placement.top = 20;
        placement.right = 780;
        placement.bottom = 580;
    }
    const QRect normal(
        placement.left, placement.top, placement.right - placement.left, placement.bottom - placement.top);
    if (normal.width() > 0 && normal.height() > 0) {
        setGeometry(normal);
    }
    if (maximized) {
        showMaximized();
    } else {
        showNormal();
    }
}

void CPXTMainFrame::RaiseWindow()
{
    if (isMinimized()) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    }
    show();
    raise();
    activateWindow();
}

void CPXTMainFrame::UpdateTitle()
{
    // A maximised child adds " - [its title]" to the caption itself; a child
    // in a window of its own is named after the product.
    const CPXTChildFrame* child = GetActiveChildFrame();
    const CDocument* document = child ? child->GetActiveDocument() : nullptr;
    const bool named = document && !child->isMaximized() && !document->GetTitle().isEmpty();
    const QString title
        = named ? QStringLiteral("%1 - %2").arg(ProductTitle(), PrintableTitle(document->GetTitle())) : ProductTitle();
    // A title that stays is not set again: set, the caption would show the
    // product alone until the maximised child put its title back.
    if (windowTitle() == title
        || (child && child->isMaximized() && !child->windowTitle().isEmpty()
            && windowTitle() == QMdiSubWindow::tr("%1 - [%2]").arg(title, child->windowTitle()))) {
        return;
    }
    SetWindowTitleTold(*this, title);
}

CDocument* CPXTMainFrame::OpenDocumentFile(const QString& path)
{
    ++m_openings;
    CDocument* document = m_template ? m_template->OpenDocumentFile(path) : nullptr;
    --m_openings;
    if (document) {
        TurnBeforeFirstDraw(*document);
    }
    UpdateTitle();
    UpdateCommandUI();
    return document;
}

void CPXTMainFrame::TurnBeforeFirstDraw(CDocument& document)
{
    // The opening (its scripts) and the first draw of its page are two
    // pieces of work, each bounded by its clock: the window gets its turn
    // between them (the window manager's ping answered, a close or a
    // termination signal heard). The page's draw waits for one pass of the
    // event loop: what came meanwhile is handled first, in the order it
    // came, on the document as it opened, and the page is drawn after it.
    for (CView* view : document.GetViews()) {
        if (auto* shown = dynamic_cast<CPXTView*>(view)) {
            shown->Canvas().SuppressPaint(true);
            QTimer::singleShot(0, shown, [shown] {
                shown->Canvas().SuppressPaint(false);
                shown->viewport()->update();
            });
        }
    }
}

CCommandRoute CPXTMainFrame::GetCommandRoute() const
{
    CPXTChildFrame* child = GetActiveChildFrame();
    CView* view = child ? child->GetActiveView() : nullptr;
    CDocument* document = view ? view->GetDocument() : nullptr;
    return CCommandRoute {view, document, child, const_cast<CPXTMainFrame*>(this), m_application};
}

bool CPXTMainFrame::RouteCommand(int id)
{
    return GetCommandRoute().Execute(id);
}

bool CPXTMainFrame::RouteNotification(int controlId, int notification)
{
    return GetCommandRoute().Notify(controlId, notification);
}

void CPXTMainFrame::UpdateCommandUI()
{
    const QHash<int, QCheckBox*>& highlightBoxes = m_bars->GetHighlightCheckBoxes();
    if (CCommandHold::Active()) {
        // Work that holds the commands back runs (its turns run this
        // timer too): every command is shown disabled, which a reader's
        // action on a button respects as well, and no target is asked.
        for (QAction* action : std::as_const(m_actions)) {
            action->setEnabled(false);
        }
        for (QCheckBox* box : highlightBoxes) {
            box->setEnabled(false);
        }
        return;
    }
    const CCommandRoute route = GetCommandRoute();
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        const int id = it.key();
        QAction* action = it.value();
        const CCmdUI state = route.State(id);
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4) {
            action->setVisible(state.IsTextSet() && !state.GetText().isEmpty());
        }
        action->setEnabled(state.IsEnabled());
        if (state.IsCheckSet()) {
            action->setCheckable(true);
            action->setChecked(state.GetCheck() == 1);
        }
        if (state.IsTextSet() && action->text() != state.GetText()) {
            action->setText(state.GetText());
        }
    }
    for (auto it = highlightBoxes.cbegin(); it != highlightBoxes.cend(); ++it) {
        const CCmdUI state = route.State(it.key());
        it.value()->setEnabled(state.IsEnabled());
        it.value()->setChecked(state.GetCheck() == 1);
    }
    for (const int id : kUpdatedOnIdle) {
        route.State(id);
    }
    const std::pair<int, QLabel*> panes[] = {{ID_INDICATOR_INSTANCE, m_instancePane}, {ID_INDICATOR_PAGE, m_pagePane}};
    for (const auto& [id, pane] : panes) {
        const CCmdUI state = route.State(id);
        pane->setEnabled(state.IsEnabled());
        pane->setText(state.GetText());
    }
}

CPXTChildFrame* CPXTMainFrame::GetActiveChildFrame() const
{
    auto* child = qobject_cast<CPXTChildFrame*>(m_mdiArea->activeSubWindow());
    return child && child->isVisible() ? child : nullptr;
}

CView* CPXTMainFrame::GetActiveView() const
{
    CPXTChildFrame* child = GetActiveChildFrame();
    return child ? child->GetActiveView() : nullptr;
}

CDocument* CPXTMainFrame::GetActiveDocument() const
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

QLabel* CPXTMainFrame::GetStatusPane(int indicatorId) const
{
    return indicatorId == ID_INDICATOR_INSTANCE ? m_instancePane
        : indicatorId == ID_INDICATOR_PAGE      ? m_pagePane
                                                : nullptr;
}

int CPXTMainFrame::GetHighlightMandatory() const
{
    if (m_navigator) {
        return m_navigator->GetHighlightMandatory() != 0 ? 1 : 0;
    }
    return m_highlight.highlightMandatory ? 1 : 0;
}

void CPXTMainFrame::ToggleHighlight(bool HighlightFlags::*flag)
{
    if (flag == &HighlightFlags::highlightMandatory) {
        m_highlight.highlightMandatory = GetHighlightMandatory() == 0;
        if (m_navigator) {
            m_navigator->SetHighlightMandatory(m_highlight.highlightMandatory ? 1 : 0);
        }
    } else {
        m_highlight.*flag = !(m_highlight.*flag);
    }
    if (CDocument* document = GetActiveDocument()) {
        document->UpdateAllViews(nullptr, kHintHighlightChanged);
    }
}

void CPXTMainFrame::OnOpenPackage()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString(), QtFileFilter(LoadString(IDS_OPEN_FILTER)), nullptr, QFileDialog::ReadOnly);
    if (!path.isEmpty()) {
        OpenDocumentFile(path);
    }
}

void CPXTMainFrame::OnCloseAll()
{
    while (CPXTChildFrame* child = GetActiveChildFrame()) {
        if (!child->close()) {
            break;
        }
        m_mdiArea->activateNextSubWindow();
    }
    UpdateTitle();
}

void CPXTMainFrame::OnSettings()
{
    CConfigurationDlg sheet(m_settings, m_host.Messages(), this);
    sheet.GetColourPage().onApplied = [this] {
        m_colours = m_settings.ReadColours();
        if (CDocument* document = GetActiveDocument()) {
            document->UpdateAllViews(nullptr, kHintHighlightChanged);
        }
    };
    sheet.exec();
}

void CPXTMainFrame::OnSubWindowActivated(QMdiSubWindow* window)
{
    auto* previous = qobject_cast<CPXTChildFrame*>(m_lastActive.data());
    auto* current = qobject_cast<CPXTChildFrame*>(window);
    if (current && current != previous) {
        // Child windows are maximised until the user arranges them
        // (Cascade, Tile); a child maximised again brings the rule back.
        if (!current->property("tessilo.watched").toBool()) {
            current->setProperty("tessilo.watched", true);
            connect(current, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
                if (now & Qt::WindowMaximized) {
                    m_childrenMaximized = true;
                }
            });
        }
        if (m_childrenMaximized && !current->isMaximized()) {
            current->showMaximized();
        }
        if (previous && previous->GetActiveView()) {
            previous->GetActiveView()->OnActivateView(false);
        }
        auto* view = dynamic_cast<CPXTView*>(current->GetActiveView());
        ObserveNavigator(view ? &view->GetNavigator() : nullptr);
        auto* document = dynamic_cast<CPXTDocument*>(current->GetActiveDocument());
        m_bars->ObserveRecords(document ? &document->RecordTelling().GetRecordStateSource() : nullptr);
        if (current->GetActiveView()) {
            current->GetActiveView()->OnActivateView(true);
        }
        CDocument* now = current->GetActiveDocument();
        CDocument* before = previous ? previous->GetActiveDocument() : nullptr;
        if (now && before) {
            now->OnChildFrameActivated(*before);
        }
    }
    if (window) {
        m_lastActive = window;
    }
    UpdateTitle();
    UpdateCommandUI();
}

void CPXTMainFrame::ObserveNavigator(CFormNavigator* navigator)
{
    m_bars->GetZoomBar()->Observe(navigator);
    m_bars->GetFormBar()->Observe(navigator);
    if (navigator == m_navigator) {
        return;
    }
    disconnect(m_highlightConnection);
    m_navigator = navigator;
    if (navigator) {
        m_highlightConnection = connect(navigator, &CFormNavigator::highlightChanged, this, [this] {
            if (CDocument* document = GetActiveDocument()) {
                document->UpdateAllViews(nullptr, kHintHighlightChanged);
            }
        });
    }
}

bool CPXTMainFrame::StopOutput()
{
    // A save is not stopped: the close waits for it.
    bool stopping = m_saving;
    if (m_reading) {
        m_reading->Cancel();
        stopping = true;
    }
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        const auto* child = dynamic_cast<CPXTChildFrame*>(window);
        if (auto* view = child ? dynamic_cast<CPXTView*>(child->GetActiveView()) : nullptr) {
            stopping = view->Output().Cancel() || stopping;
        }
    }
    return stopping;
}

void CPXTMainFrame::SetReadingProgress(COutputProgressDialog* reading)
{
    m_reading = reading;
    UpdateCommandUI();
}

void CPXTMainFrame::SetSaving(bool saving)
{
    if (!saving) {
        m_abandonSave = false;
    }
    if (std::exchange(m_saving, saving) != saving) {
        // A notice says that a save runs, over what the bar said of the
        // last one (a "Not saved" would stand through a save that goes
        // well), and a reader hears it as it comes; it goes with the save,
        // and the save's own notice follows its end.
        const QString text = CStatusNotice::SavingText();
        if (saving) {
            m_voice->TellNotice(text);
        } else if (CStatusNotice* notice = m_voice->Notice()) {
            notice->Withdraw(text);
        }
        UpdateCommandUI();
    }
}

bool CPXTMainFrame::IsMakingOutput() const
{
    if (m_reading || m_saving) {
        return true;
    }
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) {
        const auto* child = dynamic_cast<CPXTChildFrame*>(window);
        if (auto* view = child ? dynamic_cast<CPXTView*>(child->GetActiveView()) : nullptr) {
            if (view->Output().IsMakingOutput()) {
                return true;
            }
        }
    }
    return false;
}

void CPXTMainFrame::OutputEnded()
{
    // The output that ended asked the view to show its page again: a slow
    // page would hold the close for a whole draw. The close goes on as
    // soon as the output's turn has returned, before that draw.
    if (m_closeAfterOutput && m_closeAfterOutput->isActive()) {
        QMetaObject::invokeMethod(this, &CPXTMainFrame::CloseAfterOutput, Qt::QueuedConnection);
    }
}

void CPXTMainFrame::CloseAfterOutput()
{
    if (!m_closeAfterOutput || !m_closeAfterOutput->isActive()) {
        return;
    }
    if (IsMakingOutput()) {
        StopOutput();
        return;
    }
    m_closeAfterOutput->stop();
    close();
}

void CPXTMainFrame::closeEvent(QCloseEvent* event)
{
    // Output under way stops first (its page may be half drawn, the view
    // in the middle of it); the window closes as asked once it has ended.
    // The stop is asked again until then: output that began as the close
    // came (a file dialog's answer on its way) is stopped too.
    if (StopOutput()) {
        event->ignore();
        if (!m_closeAfterOutput) {
            m_closeAfterOutput = new QTimer(this);
            m_closeAfterOutput->setInterval(20);
            connect(m_closeAfterOutput, &QTimer::timeout, this, &CPXTMainFrame::CloseAfterOutput);
        }
        m_closeAfterOutput->start();
        return;
    }
    WriteSettings();
    // Each child is asked in turn, the active one first; the first refusal
    // stops the program from closing. Only here does a refusal set the
    // close-cancelled flag.
    QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    std::reverse(windows.begin(), windows.end());
    for (QMdiSubWindow* window : windows) {
        if (m_closeCancelled) {
            break;
        }
        if (window->isVisible() && !window->close()) {
            m_closeCancelled = true;
        }
    }
    if (m_closeCancelled) {
        m_closeCancelled = false;
        event->ignore();
        UpdateTitle();
        return;
    }
    event->accept();
}

void CPXTMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".pxtp"), Qt::CaseInsensitive)) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CPXTMainFrame::dropEvent(QDropEvent* event)
{
    OpenDroppedFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}

int CPXTMainFrame::OpenDroppedFiles(const QList<QUrl>& urls)
{
    int opened = 0;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && url.toLocalFile().endsWith(QLatin1String(".pxtp"), Qt::CaseInsensitive)) {
            opened += OpenDocumentFile(url.toLocalFile()) ? 1 : 0;
        }
    }
    return opened;
}

// --- Services ---

int CPXTMainFrame::GetScreenDpiX()
{
    // Not the screen's logical resolution: the view and Quarvel draw in
    // device-independent pixels at 96 to the inch, on the screen and (as the
    // print command wants) while printing.
    return kScreenDpi;
}

void CPXTMainFrame::UploadPackage(const QString& path)
{
    m_upload->UploadPackage(path);
}

QString CPXTMainFrame::ActiveUploadLocation() const
{
    const auto* document = dynamic_cast<const CPXTDocument*>(GetActiveDocument());
    const CForm* form = document ? document->GetForm() : nullptr;
    const CExtraXML* extra = form ? form->GetExtraXML() : nullptr;
    return extra ? extra->GetUploadLocation() : QString();
}

void CPXTMainFrame::OnSearchUpdates()
{
    CUpdateDlg dialog(ReadUpdateServer(m_settings), ReadProductPage(m_settings), ReadTransferSettings(m_settings),
        m_messages, this, m_settings.FileName());
    dialog.exec();
}

void CPXTMainFrame::ShowSearchDialog(bool show)
{
    if (show) {
        m_searchDlg->Present();
    } else {
        m_searchDlg->hide();
    }
}

bool CPXTMainFrame::IsSearchDialogShown() const
{
    return m_searchDlg->isVisible();
}
