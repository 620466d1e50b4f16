// The main window of Tessilo: a frame with a multi-document area in which
// every open package gets its own maximised child window, the menu, seven
// bars (File, Form, Record, Zoom, Actions, Tools and Help, and the highlight
// bar) and the status bar.
//
// It is the long-lived owner of the package input and output objects that
// documents and views reach through it, and it offers them its services:
// the zoom factor and combo, the page combo, the instance counter, the
// display resolution, the highlight flags and colours, and the server-form
// and close-cancelled flags.
//
// Commands from menus, accelerators, bar buttons and the highlight bar's
// check boxes go along the route active view, its document, the child
// frame, this frame, the application (CCommandRoute); their enabled and
// checked states are asked along the same route whenever the program is
// idle. The page and zoom bars observe the navigator of the active view
// and send the user's choice to it; the Record and Actions bars observe the
// record state of the active document, and a number typed into the
// instance box goes back to it.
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
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class CDataLoader;
class CDocument;
class CDocumentToolBar;
class CEncryptor;
class CExtraToolBar;
class CExtraXMLLoader;
class CFrameUpload;
class IMessageSink;
class CForm;
class CFormLoader;
class CInfoLoader;
class CInstanceBar;
class CMultiDocTemplate;
class CMyToolBar;
class CPage;
class CPXTChildFrame;
class CPXTZipArchive;
class CView;
class CXMLInterface;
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

// The folder of the program's data files (translations, the splash
// picture, the schemas): the program's own folder.
QString DataFolder();

// The translation file of a user-interface language ("Velqua.qm" German,
// "Tamsel.qm" French, "Orrinel.qm" Dutch); empty for English.
QString LanguageFileName(int language);
// The folder the translation files are loaded from: the data folder unless
// another one was set (an empty text restores the data folder). A folder
// without them leaves every language English.
QString LanguageFolder();
void SetLanguageFolder(const QString& folder);

// An open dialog filter written "text|pattern|text|pattern||" as Qt writes
// it: "text (pattern);;text (pattern)". A text that names its pattern
// already keeps it.
QString QtFileFilter(const QString& filter);

class CJAWSEngine;
class CSearchDlg;
class IMessageSink;

class CPXTMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    // The zoom presets in percent, in the order the zoom combo lists them.
    static constexpr int kZoomPresets[] = {25, 50, 75, 100, 150, 200, 300, 400, 500};
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 5.0;
    // The smallest preset as a factor: the zoom-out limit.
    static double GetSmallestZoomPreset() { return kZoomPresets[0] / 100.0; }

    // Builds the window with its bars, restores the saved bar layout and
    // applies the stored language. The settings, host and XML interface
    // outlive the frame.
    CPXTMainFrame(CShellSettings& settings, IDocumentHost& host, CXMLInterface& xml, QWidget* parent = nullptr);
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

    // The bars.
    CMyToolBar* GetFileBar() const { return m_fileBar; }
    CDocumentToolBar* GetFormBar() const { return m_formBar; }
    CInstanceBar* GetRecordBar() const { return m_recordBar; }
    CZoomToolBar* GetZoomBar() const { return m_zoomBar; }
    CExtraToolBar* GetActionsBar() const { return m_actionsBar; }
    CMyToolBar* GetToolsBar() const { return m_toolsBar; }
    QToolBar* GetHighlightBar() const { return m_highlightBar; }
    // The bar a toggle command shows and hides; null for other ids.
    QToolBar* BarOfToggle(int commandId) const;
    // The check box of a highlight command on the highlight bar.
    QCheckBox* GetHighlightCheckBox(int commandId) const;
    QLabel* GetStatusPane(int indicatorId) const;

    // Opens the maker's web site and the online documentation (the web site
    // and help commands); the program's opener is the desktop's.
    void SetLinkOpener(std::function<bool(const QUrl&)> opener) { m_linkOpener = std::move(opener); }

    // The user-interface language (1 English, 2 German, 3 French, 4 Dutch).
    int GetLanguage() const { return m_language; }
    // Chooses the language and applies it when it differs from the current
    // one.
    void SetLanguage(int language);
    // Loads the language's translation from the data folder (English when
    // it is missing) and retitles menus and bars.
    void ApplyLanguage();

    // --- Services to the documents and views ---

    // The package input and output objects.
    CPXTZipArchive& GetZipArchive() { return *m_zipArchive; }
    CEncryptor& GetEncryptor() { return *m_encryptor; }
    CFormLoader& GetFormLoader() { return *m_formLoader; }
    CInfoLoader& GetInfoLoader() { return *m_infoLoader; }
    CExtraXMLLoader& GetExtraXMLLoader() { return *m_extraXmlLoader; }
    CDataLoader& GetDataLoader() { return *m_dataLoader; }

    // Zoom: the factor (1.0 is 100 %).
    double GetZoom(int = 0) const { return m_zoom; }
    // Clamps the factor to 0.25 .. 5.0 (not a number gives 0.25), stores
    // it and shows it in the zoom combo as the truncated percentage and "%"
    // (selecting the entry of exactly that text, else writing it into the
    // combo's edit field); the focus stays where it is. The combo reports no
    // end of editing while this runs, so a navigator that set the zoom is
    // not sent it again.
    void SetZoom(double zoom);
    // The stored start zoom level in percent ("ZoomLevel").
    int GetStartZoomLevel() const { return m_startZoomLevel; }
    // Empties the zoom combo and lists the presets, "Adjust To Page Width"
    // and "Fit To Page".
    void FillZoomCombo();
    // The combo's text; the factor as a percentage when it is not visible.
    QString GetZoomText() const;
    // The chosen preset ("150%"), the chosen "Adjust To Page Width" or "Fit
    // To Page" (also written into the edit field), or the typed text; the
    // factor as a percentage when the combo is not visible.
    QString GetZoomChoice();
    void EnableZoomCombo(bool enable);
    // Takes the focus from the visible zoom combo (which ends its editing).
    void KillZoomComboFocus();

    // The page and zoom bars follow the navigator of the active view (null:
    // none), serve its form while it is active and send the user's choice
    // of a page or a zoom to it.
    void ObserveNavigator(CFormNavigator* navigator);

    // The page combo.
    void FillPageCombo(const CForm* form, const CPage* current);
    // The page of the selected entry; null when none is selected.
    CPage* GetSelectedPage() const;
    void SelectPageInCombo(const CPage* page);
    void ResetPageCombo();
    void EnablePageCombo(bool enable);

    // The Record and Actions bars follow the record state of the active
    // document (null: none, which shows no instance) and send the number
    // typed into the instance box to it.
    void ObserveRecords(CRecordStateSource* source);
    // Shows a record state: the instance counter, whether the box can be
    // typed into, the Actions bar's entries. The Record bar is hidden, and
    // its toggle disabled, for a form that is not multi-instance; a
    // multi-instance form, or no form, enables the toggle again and leaves
    // the bar as the user has it.
    void ShowRecordState(const RecordState& state);

    // The instance number and "/count" on the Record bar, both shown only
    // when count is above 1.
    void SetInstanceCounter(int number, int count);
    // The number box's text; "1" when it is not visible.
    QString GetInstanceNumberText() const;
    void SetInstanceNumberReadOnly(bool readOnly);
    // While set, the Record bar is hidden and its toggle disabled; clearing
    // it shows nothing.
    void SetInstanceBarHidden(bool hidden);
    bool IsInstanceBarHidden() const { return m_instanceBarHidden; }

    // The Actions bar for a document: Upload, Send and Encode; with
    // attachments allowed also Show Attachments, and the count "[n]" when
    // the current instance has attachments.
    void UpdateExtraToolBar(bool attachmentsAllowed, int attachmentCount);

    // The display's horizontal resolution in the view's pixels: kScreenDpi
    // on every screen (a desktop of another logical resolution scales them
    // through the device pixel ratio) and while the print command runs.
    int GetScreenDpiX();

    // Highlight flags and colours.
    int GetHighlightFields() const { return m_highlight.highlightFields ? 1 : 0; }
    void SetHighlightFields(int on) { m_highlight.highlightFields = on != 0; }
    // The form shown decides (its navigator holds 0 for a form with its own
    // mandatory style, else the setting); without one, the setting.
    int GetHighlightMandatory() const;
    void SetHighlightMandatory(int on) { m_highlight.highlightMandatory = on != 0; }
    int GetBorderHover() const { return m_highlight.borderHover ? 1 : 0; }
    void SetBorderHover(int on) { m_highlight.borderHover = on != 0; }
    int GetShowErrorsInWindow() const { return m_highlight.showErrorsInWindow ? 1 : 0; }
    COLORREF GetMandatoryFieldColour() const { return m_colours.mandatoryField; }
    COLORREF GetHighlightFieldColour() const { return m_colours.highlightField; }
    COLORREF GetErrorConditionColour() const { return m_colours.errorCondition; }
    COLORREF GetBorderHoverColour() const { return m_colours.borderHover; }

    // The upload of packages (the uploader, its progress window and
    // time-out); UploadPackage(path) starts one with the active package's
    // upload address.
    CFrameUpload& GetUpload() { return *m_upload; }
    void UploadPackage(const QString& path);
    // The upload address of the active document's package; empty when none.
    QString ActiveUploadLocation() const;
    // "Search for Updates" (32888).
    void OnSearchUpdates();

    // Speech output: the engine is loaded once unless the user switched
    // speech off; that no speech service answers is reported only when the
    // user switched speech on, else logged. The engine opens in the
    // background (at most two seconds); the frame never waits for it. The
    // program's constructor loads the speech-dispatcher engine; tests hand
    // in their own.
    void LoadSpeech(std::unique_ptr<CJAWSEngine> engine, IMessageSink& messages);
    // While the speech service has not answered yet.
    bool IsSpeechLoading() const;
    // Speaks a control's text when speech is loaded.
    void SpeakText(const QString& text);

    // The search window, made once with the frame, without parent.
    void ShowSearchDialog(bool show);
    bool IsSearchDialogShown() const;
    CSearchDlg* GetSearchDialog() const { return m_searchDlg.get(); }

    int IsServerForm() const { return m_serverForm; }
    void SetServerForm(int flag) { m_serverForm = flag; }

    // Set while the window closes its children and one of them refuses;
    // the close then stops and clears it.
    int IsCloseCancelled() const { return m_closeCancelled ? 1 : 0; }
    void SetCloseCancelled(int flag) { m_closeCancelled = flag != 0; }

    // The hint of UpdateAllViews when a highlight option changed.
    static constexpr int kHintHighlightChanged = 4;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateBars();
    void CreateStatusBar();
    void CreateHighlightBar();
    void AddCommands();
    void RestoreBarState();
    void SaveBarState();
    QStringList BarNames() const;
    void WriteSettings();
    void RetranslateMenus();
    void OnCloseAll();
    // Runs the settings sheet; applied colours reach the view at once.
    void OnSettings();
    void ToggleBar(QToolBar* bar);
    void ToggleHighlight(bool HighlightFlags::*flag);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void OnZoomEditingEnded();
    void OnInstanceEditingEnded();
    void ShowNavigatorBars(bool active);
    QAction* Action(int id);
    void AddButtons(QToolBar& bar, std::initializer_list<int> ids);

    CShellSettings& m_settings;
    IDocumentHost& m_host;

    // The package input and output objects.
    std::unique_ptr<CPXTZipArchive> m_zipArchive;
    std::unique_ptr<CEncryptor> m_encryptor;
    std::unique_ptr<CFormLoader> m_formLoader;
    std::unique_ptr<CInfoLoader> m_infoLoader;
    std::unique_ptr<CExtraXMLLoader> m_extraXmlLoader;
    std::unique_ptr<CDataLoader> m_dataLoader;
    IMessageSink& m_messages;
    std::unique_ptr<CFrameUpload> m_upload;
    std::unique_ptr<CJAWSEngine> m_speech;
    std::unique_ptr<CSearchDlg> m_searchDlg;

    QMdiArea* m_mdiArea = nullptr;
    CMultiDocTemplate* m_template = nullptr;
    CCmdTarget* m_application = nullptr;

    QHash<int, QAction*> m_actions;
    std::vector<std::pair<QMenu*, const char*>> m_menus; // with their untranslated titles
    CMyToolBar* m_fileBar = nullptr;
    CDocumentToolBar* m_formBar = nullptr;
    CInstanceBar* m_recordBar = nullptr;
    CZoomToolBar* m_zoomBar = nullptr;
    CExtraToolBar* m_actionsBar = nullptr;
    CMyToolBar* m_toolsBar = nullptr;
    QToolBar* m_highlightBar = nullptr;
    QHash<int, QCheckBox*> m_highlightBoxes;
    QLabel* m_instancePane = nullptr;
    QLabel* m_pagePane = nullptr;
    QTimer* m_idleUpdate = nullptr;
    QPointer<QMdiSubWindow> m_lastActive;
    std::unique_ptr<QTranslator> m_translator;
    std::unique_ptr<QTranslator> m_qtTranslator; // Qt's own texts (standard buttons, dialogs)
    std::function<bool(const QUrl&)> m_linkOpener;

    HighlightFlags m_highlight;
    HighlightColours m_colours;
    int m_language = kLanguageGerman;
    int m_startZoomLevel = 100;
    double m_zoom = 1.0;
    bool m_settingZoom = false;
    // The text the zoom combo was last given for the navigator's zoom (a
    // percentage or a fitting zoom's name). An editing that ends on it sends
    // nothing: taken again, a truncated percentage would shrink the zoom by
    // a step at every Tab, and a name read as a number would be 25 %.
    QString m_shownZoomText;
    bool m_childrenMaximized = true;
    bool m_instanceBarHidden = false;
    int m_serverForm = 0;
    bool m_closeCancelled = false;
    QPointer<CFormNavigator> m_navigator;
    std::vector<QMetaObject::Connection> m_navigatorConnections;
    QPointer<CRecordStateSource> m_records;
    QMetaObject::Connection m_recordsConnection;
};
