// The main window of Tessilo: a frame with a multi-document area in which
// every open package gets its own maximised child window, the menu, seven
// bars (File, Form, Record, Zoom, Actions, Tools and Help, and the highlight
// bar) and the status bar.
//
// It offers the documents and views its services: the upload, speech, the
// search window, the display resolution, the highlight flags and colours,
// and the server-form and close-cancelled flags.
//
// Commands from menus, accelerators, bar buttons and the highlight bar's
// check boxes go along the route active view, its document, the child
// frame, this frame, the application (CCommandRoute); their enabled and
// checked states are asked along the same route whenever the program is
// idle. The frame places the bars and hands each the source it observes:
// the page and zoom bars the navigator of the active view, the Record and
// Actions bars the record state of the active document (toolbars.h).
//
// Closing writes the settings (highlight flags, zoom level, bar layout,
// placement, language), then closes the child windows one after the other;
// a document that refuses keeps the program open.
#pragma once

#include "filler/document/colour.h"
#include "filler/document/record_state.h"
#include "filler/docview/command_target.h"
#include "filler/shell/settings.h"
#include "filler/view/form_navigator.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CDocument;
class CDocumentToolBar;
class CExtraToolBar;
class CFrameUpload;
class IMessageSink;
class CForm;
class CInstanceBar;
class CMultiDocTemplate;
class CMyToolBar;
class COutputProgressDialog;
class CPage;
class CPXTChildFrame;
class CView;
class CZoomToolBar;
class IDocumentHost;
class QCheckBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QTranslator;

// The program's name and version, and the caption they make.
inline constexpr char kProductName[] = "Orvane Paxtile Rerori";
inline constexpr char kProductVersion[] = "3.7.3";
QString ProductTitle();

// The commands' icons as the program looks them up in the icon theme and the
// style it runs with, each under its ready-set key (ready_icons.h); commands
// that share an icon give it once.
std::vector<std::pair<QString, QIcon>> LookUpCommandIcons();

// The folder of the program's data files (translations, the splash
// picture, the schemas): the program's own folder.
QString DataFolder();

// The translation file of a user-interface language ("Velqua.qm" German,
// "Tamsel.qm" French, "Orrinel.qm" Dutch); empty for English.
QString LanguageFileName(int language);
// The language code of a user-interface language ("de"); empty for none.
QString LanguageCode(int language);
// The folder the translation files are loaded from: the data folder unless
// another one was set (an empty text restores the data folder). A folder
// without them leaves every language English.
QString LanguageFolder();
void SetLanguageFolder(const QString& folder);

class CFrameBars;
class CFrameVoice;
class CJAWSEngine;
class CSearchDlg;
class CStatusNotice;
class IMessageSink;

class CPXTMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    // Builds the window with its bars, restores the saved bar layout and
    // applies the stored language. The settings and the host outlive the
    // frame.
    CPXTMainFrame(CShellSettings& settings, IDocumentHost& host, QWidget* parent = nullptr);
    ~CPXTMainFrame() override;

    QMdiArea* GetMdiArea() const { return m_mdiArea; }

    // The template that opens documents (null: opening does nothing).
    void SetTemplate(CMultiDocTemplate* docTemplate) { m_template = docTemplate; }
    // The last target of the command route.
    void SetApplicationTarget(CCmdTarget* application) { m_application = application; }
    // Opens the file through the template; null when it did not open.
    CDocument* OpenDocumentFile(const QString& path);
    // Opens every local package file (".pxtp", any case) of a drop; other
    // files are left alone. Returns how many opened.
    int OpenDroppedFiles(const QList<QUrl>& urls);

    // Shows the window as the stored placement says: maximised when it was
    // closed maximised, else in its normal rectangle (a rectangle entirely
    // at negative coordinates becomes (20, 20, 780, 580)). Without a valid
    // stored placement: maximised, with the normal rectangle from a
    // twentieth to eighteen twentieths of the screen's width and from a
    // quarter to three quarters of its height.
    void ShowWithPlacement();
    // The placement of the window as it is now.
    WindowPlacement CurrentPlacement() const;

    // Brings the window to the front (un-minimising it, keeping it
    // maximised), as a second start asks.
    void RaiseWindow();

    // Sets the caption: the product title, and the active document's title.
    void UpdateTitle();

    // The open dialog (command 32810, and the application's Ctrl+O): one
    // existing package, opened through the template.
    void OnOpenPackage();

    // Command routing.
    CCommandRoute GetCommandRoute() const;
    bool RouteCommand(int id);
    bool RouteNotification(int controlId, int notification);
    // Asks the route for the state of every command the window shows.
    void UpdateCommandUI();
    // The action of a command (one per command id, shared by menu and
    // bars); null for a command the window does not show.
    QAction* GetCommandAction(int id) const;

    CPXTChildFrame* GetActiveChildFrame() const;
    CView* GetActiveView() const;
    CDocument* GetActiveDocument() const;

    // The bars (CFrameBars) and the status bar's panes.
    CFrameBars& Bars() { return *m_bars; }
    const CFrameBars& Bars() const { return *m_bars; }
    QLabel* GetStatusPane(int indicatorId) const;

    // Opens the maker's web site and the online documentation (the web site
    // and help commands); the program's opener is the desktop's.
    void SetLinkOpener(std::function<bool(const QUrl&)> opener) { m_linkOpener = std::move(opener); }

    // The language and voice of the frame: the user-interface language with
    // its translations, and the speech output with the notices it tells.
    CFrameVoice& Voice() { return *m_voice; }
    const CFrameVoice& Voice() const { return *m_voice; }
    // Chooses the language and applies it when it differs from the current
    // one.
    void SetLanguage(int language);
    // Loads the language's translation from the data folder (English when
    // it is missing) and retitles menus and bars.
    void ApplyLanguage();

    // --- Services to the documents and views ---

    // The stored start zoom level in percent ("ZoomLevel").
    int GetStartZoomLevel() const { return m_startZoomLevel; }

    // The bars follow the active child window: the page and zoom bars the
    // navigator of its view (null: none), which they serve while it is
    // active; the Record and Actions bars the record state of its document
    // (CFrameBars::ObserveRecords). Each bar sends the user's choice back to
    // what it observes.
    void ObserveNavigator(CFormNavigator* navigator);

    // The display's horizontal resolution in the view's pixels: kScreenDpi
    // on every screen (a desktop of another logical resolution scales them
    // through the device pixel ratio) and while the print command runs.
    int GetScreenDpiX();

    // Highlight flags and colours, as the settings and the highlight bar
    // have them.
    const HighlightFlags& GetHighlightFlags() const { return m_highlight; }
    const HighlightColours& GetHighlightColours() const { return m_colours; }
    // Whether mandatory fields are highlighted: the form shown decides (its
    // navigator holds 0 for a form with its own mandatory style, else the
    // setting); without one, the setting.
    int GetHighlightMandatory() const;

    // The upload of packages (the uploader, its progress window and
    // time-out); UploadPackage(path) starts one with the active package's
    // upload address.
    CFrameUpload& GetUpload() { return *m_upload; }
    void UploadPackage(const QString& path);
    // The upload address of the active document's package; empty when none.
    QString ActiveUploadLocation() const;
    // "Search for Updates" (32888).
    void OnSearchUpdates();

    // The search window, made once with the frame, without parent.
    void ShowSearchDialog(bool show);
    bool IsSearchDialogShown() const;
    CSearchDlg* GetSearchDialog() const { return m_searchDlg.get(); }

    // Set while the window closes its children and one of them refuses;
    // the close then stops and clears it.
    int IsCloseCancelled() const { return m_closeCancelled ? 1 : 0; }

    // Asks the output under way in every form window (a print or Save as
    // Image from the menu), and a package being read, to stop at once; true
    // when some was under way (it ends within a fraction of a second).
    bool StopOutput();
    // Whether some form window is making output or a package is read.
    bool IsMakingOutput() const;
    // A form window's output has ended: a close that waited for it goes on
    // before the window draws anything again.
    void OutputEnded();
    // The progress of a package being read (its events run while it is
    // read), null when none is: a close of the window stops the reading
    // and closes once it has ended.
    // While work holds the commands back (CCommandHold), each command is
    // shown disabled from its first turn on.
    void SetReadingProgress(COutputProgressDialog* reading);
    // A save runs and gives the window its turns: a close of the window
    // waits for its end (a close never cuts a save short).
    void SetSaving(bool saving);
    // The program ends on a signal: a save under way is abandoned at its
    // next turn, the file left as it was (IsSaveAbandoned).
    void AbandonSave() { m_abandonSave = m_saving; }
    bool IsSaveAbandoned() const { return m_abandonSave; }
    // Whether a package is being opened (OpenDocumentFile has not returned).
    bool IsOpening() const { return m_openings > 0; }

    // The hint of UpdateAllViews when a highlight option changed.
    static constexpr int kHintHighlightChanged = 4;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The window's turn after a document opened, before its page is drawn.
    void TurnBeforeFirstDraw(CDocument& document);
    void CreateActions();
    void CreateMenus();
    // A first entry of the sub-menu that names why none of its entries is
    // available, shown only while none is (`why` with a document open,
    // `withoutDocument` else; texts of the "Menu" context).
    void AddWhyNone(QMenu& menu, const char* why, const char* withoutDocument);
    // Lists the open documents at the end of the Window menu.
    void ListOpenWindows();
    void CreateStatusBar();
    void AddCommands();
    void WriteSettings();
    void RetranslateMenus();
    // The menus made anew in the language chosen (what readers meet).
    void RebuildMenus();
    void OnCloseAll();
    // Runs the settings sheet; applied colours reach the view at once.
    void OnSettings();
    void ToggleHighlight(bool HighlightFlags::*flag);
    void OnSubWindowActivated(QMdiSubWindow* window);
    QAction* Action(int id);

    CShellSettings& m_settings;
    IDocumentHost& m_host;

    IMessageSink& m_messages;
    std::unique_ptr<CFrameUpload> m_upload;
    std::unique_ptr<CFrameVoice> m_voice;
    std::unique_ptr<CSearchDlg> m_searchDlg;

    QMdiArea* m_mdiArea = nullptr;
    CMultiDocTemplate* m_template = nullptr;
    CCmdTarget* m_application = nullptr;

    QHash<int, QAction*> m_actions;
    std::vector<std::pair<QMenu*, const char*>> m_menus; // with their untranslated titles
    QMenu* m_windowMenu = nullptr;
    std::vector<QAction*> m_windowEntries; // the open documents listed in the Window menu
    std::unique_ptr<CFrameBars> m_bars;
    QLabel* m_instancePane = nullptr;
    QLabel* m_pagePane = nullptr;
    QTimer* m_idleUpdate = nullptr;
    QPointer<QMdiSubWindow> m_lastActive;
    std::function<bool(const QUrl&)> m_linkOpener;

    HighlightFlags m_highlight;
    HighlightColours m_colours;
    int m_startZoomLevel = 100;
    bool m_childrenMaximized = true;
    bool m_closeCancelled = false;
    // A close asked while output was under way: the window closes when the
    // output has stopped.
    QTimer* m_closeAfterOutput = nullptr;
    // The close that waits: once nothing is under way it goes on, else the
    // stop is asked again.
    void CloseAfterOutput();
    COutputProgressDialog* m_reading = nullptr;
    bool m_saving = false;
    bool m_abandonSave = false;
    int m_openings = 0;
    QPointer<CFormNavigator> m_navigator;
    QMetaObject::Connection m_highlightConnection;
};
