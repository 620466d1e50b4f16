// The main frame, its bars, the document template and child frames, on Qt's
// offscreen platform.
#include "filler/shell/frame_bars.h"
#include "filler/shell/frame_voice.h"
#include "filler/shell/main_frame.h"

#include "filler/document/test_host.h"
#include "filler/document/xml_interface.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/document.h"
#include "filler/model/form.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/shell/about_dialog.h"
#include "filler/shell/att_display_dlg.h"
#include "filler/shell/child_frame.h"
#include "filler/shell/doc_template.h"
#include "filler/shell/form_properties_dialog.h"
#include "filler/shell/search_dlg.h"
#include "filler/shell/settings.h"
#include "filler/shell/settings_sheet.h"
#include "filler/shell/shell_host.h"
#include "filler/shell/status_notice.h"
#include "filler/shell/toolbars.h"
#include "filler/shell/update_dlg.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/print_dialog.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_fakes.h"
#include "filler/widgets/file_dialog_x.h"
#include "filler/widgets/input_hold.h"

#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

// Set for a run of this program under a desktop of another logical
// resolution: the resolution that run expects its screen to report.
constexpr char kExpectedLogicalDpi[] = "TESS_EXPECTED_LOGICAL_DPI";

// What the fake documents and views do and saw.
struct FakeLog {
    int documentsDestroyed = 0;
    int closes = 0;
    int saveQuestions = 0;
    bool failNextOpen = false;
    std::deque<bool> saveAnswers; // then yes
    bool printing = false;
    std::vector<std::string> ran;
    std::vector<std::pair<const CDocument*, const CDocument*>> activations; // (activated, previous)
};
FakeLog* g_log = nullptr;

// The commands of the Actions bar's entries, in order.
std::vector<int> ActionsBarIds(const CPXTMainFrame& frame)
{
    std::vector<int> ids;
    for (QAction* action : frame.Bars().GetActionsBar()->actions()) {
        ids.push_back(CommandIdOf(action));
    }
    return ids;
}

// A form view over a fake document: the frame's page and zoom bars observe
// its navigator and send the user's choices to it. What the navigator asks
// to show is written down (the pages by id, the zooms applied), and a zoom
// sets the view's scale.
struct CNavigatedView final : public IFormPresenter {
    CNavigatedView()
    {
        document.view = &view;
        view.GetNavigator().Attach(&view, this, &document);
        view.GetNavigator().SetActive(true);
    }
    void ShowFormPage(CPage* page, bool /*focusFirst*/) override
    {
        shownPages.append(page ? page->GetId() : QStringLiteral("-"));
    }
    void ApplyZoom() override
    {
        ++zoomsApplied;
        view.SetScaleFactors(view.GetNavigator().GetZoom());
    }
    bool ShowOpenedPage(CPage* page) override
    {
        shownPages.append(QStringLiteral("opened ") + page->GetId());
        return true;
    }

    CFakeViewDocument document;
    CFakeViewFrame viewFrame;
    CRecordingMessageSink sink;
    CPXTView view {document, viewFrame, sink};
    QStringList shownPages;
    int zoomsApplied = 0;
};

class CFakeDocument : public CDocument {
public:
    CFakeDocument()
    {
        AddCommand(ID_FILE_SAVE, [] { g_log->ran.push_back("document:save"); });
        AddCommand(
            ID_EDIT_COPY, [] { g_log->ran.push_back("document:copy"); }, [](CCmdUI& ui) { ui.Enable(false); });
        AddUpdate(ID_INDICATOR_PAGE, [](CCmdUI& ui) {
            ui.Enable();
            ui.SetText(QStringLiteral("Page 1 of 2     "));
        });
    }
    ~CFakeDocument() override { ++g_log->documentsDestroyed; }
    bool OnOpenDocument(const QString& path) override
    {
        if (g_log->failNextOpen) {
            g_log->failNextOpen = false;
            return false;
        }
        return CDocument::OnOpenDocument(path);
    }
    void OnCloseDocument() override
    {
        ++g_log->closes;
        CDocument::OnCloseDocument();
    }
    bool SaveModified() override
    {
        ++g_log->saveQuestions;
        if (g_log->saveAnswers.empty()) {
            return true;
        }
        const bool answer = g_log->saveAnswers.front();
        g_log->saveAnswers.pop_front();
        return answer;
    }
    void OnChildFrameActivated(CDocument& previous) override { g_log->activations.emplace_back(this, &previous); }
    bool IsPrinting() const override { return g_log->printing; }
};

class CFakeView : public QWidget, public CView {
public:
    explicit CFakeView(CDocument&)
    {
        AddCommand(ID_EDIT_COPY, [] { g_log->ran.push_back("view:copy"); });
        AddCommand(ID_EDIT_DELETE, [] { g_log->ran.push_back("view:delete"); });
        AddCommand(ID_KEY_HOME, [] { g_log->ran.push_back("view:home"); });
    }
    void OnInitialUpdate() override { ++initialUpdates; }
    int initialUpdates = 0;
};

// The application at the end of the route.
class CFakeApplication : public CCmdTarget {
public:
    CFakeApplication()
    {
        AddCommand(ID_APP_EXIT, [] { g_log->ran.push_back("app:exit"); });
    }
};

// The shortcut letters (mnemonics) that a window offers at one time and
// that two of its widgets share: buttons (Qt's own included), labels that
// lead to a field, group boxes and tabs. A widget on another page of a tab
// widget is hidden and does not count; every page is looked at in turn.
std::vector<std::string> SharedMnemonics(QWidget& window)
{
    std::vector<std::string> clashes;
    const auto checkShown = [&] {
        std::map<QKeySequence, QString> owners;
        const auto add = [&](const QString& text) {
            const QKeySequence key = QKeySequence::mnemonic(text);
            if (key.isEmpty()) {
                return;
            }
            const auto [owner, added] = owners.emplace(key, text);
            if (!added) {
                clashes.push_back(owner->second.toStdString() + " and " + text.toStdString());
            }
        };
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&window)) {
                continue;
            }
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                add(button->text());
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->buddy()) {
                    add(label->text());
                }
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                add(group->title());
            } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i) {
                    add(tabs->tabText(i));
                }
            }
        }
    };
    const QList<QTabWidget*> tabWidgets = window.findChildren<QTabWidget*>();
    if (tabWidgets.isEmpty()) {
        checkShown();
    }
    for (QTabWidget* tabs : tabWidgets) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            checkShown();
        }
        tabs->setCurrentIndex(current);
    }
    return clashes;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &m_log;
        ASSERT_TRUE(m_dir.isValid());
        m_settings = std::make_unique<CShellSettings>(m_dir.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override
    {
        Close();
        g_log = nullptr;
    }

    // A frame with the template and the fake document kind.
    CPXTMainFrame& Open()
    {
        Close();
        m_frame = std::make_unique<CPXTMainFrame>(*m_settings, m_host);
        m_template = std::make_unique<CMultiDocTemplate>(*m_frame->GetMdiArea());
        m_template->SetFactories(
            [] { return std::make_unique<CFakeDocument>(); }, CMultiDocTemplate::ViewFactoryOf<CFakeView>());
        m_template->onRecentFile = [this](const QString& path) { m_settings->AddRecentFile(path); };
        m_frame->SetTemplate(m_template.get());
        m_frame->SetApplicationTarget(&m_application);
        return *m_frame;
    }
    void Close()
    {
        if (m_frame) {
            m_frame->SetTemplate(nullptr);
        }
        m_template.reset();
        m_frame.reset();
    }
    QString Package(const char* name)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
    static void Settle() { QTest::qWait(20); }
    // Wider than the offscreen screen, so that every bar has room in its
    // row.
    static void Show(CPXTMainFrame& frame)
    {
        frame.setGeometry(0, 0, 1800, 900);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    FakeLog m_log;
    QTemporaryDir m_dir;
    std::unique_ptr<CShellSettings> m_settings;
    CTestHost m_host;
    CFakeApplication m_application;
    std::unique_ptr<CPXTMainFrame> m_frame;
    std::unique_ptr<CMultiDocTemplate> m_template;
};

// First start without settings: maximised, every bar but Record shown, the
// zoom combo filled at 100 %, German chosen, the product as the title.
TEST_F(FrameTest, FirstStart)
{
    CPXTMainFrame& frame = Open();
    frame.ShowWithPlacement();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_TRUE(frame.isMaximized());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane Paxtile Rerori 3.7.3"));
    ASSERT_NE(frame.GetMdiArea(), nullptr);
    EXPECT_TRUE(frame.GetMdiArea()->subWindowList().isEmpty());
    for (const int toggle : {ID_VIEW_FILE_BAR, ID_VIEW_FORM_BAR, ID_VIEW_ZOOM_BAR, ID_VIEW_ACTIONS_BAR,
             ID_VIEW_TOOLS_BAR, ID_VIEW_HIGHLIGHT_BAR}) {
        EXPECT_TRUE(frame.Bars().BarOfToggle(toggle)->isVisible()) << toggle;
    }
    EXPECT_FALSE(frame.Bars().GetRecordBar()->isVisible());
    EXPECT_EQ(frame.Voice().Language(), kLanguageGerman);
    const QComboBox* zoom = frame.Bars().GetZoomBar()->GetZoomCombo();
    ASSERT_EQ(zoom->count(), 11);
    EXPECT_EQ(zoom->itemText(0), QStringLiteral("25%"));
    EXPECT_EQ(zoom->itemText(8), QStringLiteral("500%"));
    EXPECT_EQ(zoom->itemText(9), QStringLiteral("Adjust To Page Width"));
    EXPECT_EQ(zoom->itemText(10), QStringLiteral("Fit To Page"));
    EXPECT_EQ(zoom->currentText(), QStringLiteral("100%"));
    EXPECT_FALSE(zoom->isEnabled());
    EXPECT_FALSE(frame.Bars().GetFormBar()->GetPageCombo()->isEnabled());
    EXPECT_EQ(frame.Bars().GetFormBar()->GetPageCombo()->view()->minimumWidth(), 400);
    EXPECT_EQ(frame.Bars().GetHighlightCheckBox(ID_HIGHLIGHT_FIELDS)->text(), QStringLiteral("Highlight Fields"));
    // The Record toggle shows the bar, a second time hides it again.
    EXPECT_FALSE(frame.GetCommandAction(ID_VIEW_RECORD_BAR)->isChecked());
    frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    EXPECT_TRUE(frame.Bars().GetRecordBar()->isVisible());
    EXPECT_TRUE(frame.GetCommandAction(ID_VIEW_RECORD_BAR)->isChecked());
    EXPECT_TRUE(frame.close());
}

// The stored placement decides how the window opens.
TEST_F(FrameTest, StoredPlacement)
{
    const struct {
        const char* stored;
        bool maximized;
        QRect normal;
    } cases[] = {
        {"0,1,-1,-1,-1,-1,100,120,700,520", false, QRect(100, 120, 600, 400)},
        {"0,1,0,0,0,0,-900,-800,-300,-200", false, QRect(20, 20, 760, 560)}, // off the screen
        {"2,3,-1,-1,-1,-1,100,120,700,520", true, QRect(100, 120, 600, 400)}, // closed maximised
        {"2,2,-1,-1,-1,-1,100,120,700,520", true, QRect(100, 120, 600, 400)}, // minimised from maximised
        {"0,1,-1,-1,-1,-1,100,120,700", true, QRect()}, // nine numbers: the default
    };
    for (const auto& c : cases) {
        QSettings raw(m_settings->FileName(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Setting/FillerStyle/Filler_PlaceMent"), QString::fromLatin1(c.stored));
        raw.sync();
        m_settings = std::make_unique<CShellSettings>(m_settings->FileName());
        CPXTMainFrame& frame = Open();
        frame.ShowWithPlacement();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_EQ(frame.isMaximized(), c.maximized) << c.stored;
        if (!c.normal.isNull()) {
            EXPECT_EQ(frame.isMaximized() ? frame.normalGeometry() : frame.geometry(), c.normal) << c.stored;
        }
    }
}

// Closing writes the placement: closed maximised, the next frame opens
// maximised; closed in its normal rectangle, the next opens there.
TEST_F(FrameTest, PlacementAndBarLayoutCarryOverToTheNextFrame)
{
    {
        CPXTMainFrame& frame = Open();
        frame.ShowWithPlacement();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger(); // shown
        frame.GetCommandAction(ID_VIEW_ZOOM_BAR)->trigger(); // hidden
        frame.Bars().GetZoomBar()->SetZoom(1.15);
        EXPECT_TRUE(frame.close());
    }
    EXPECT_EQ(m_settings->ReadZoomLevel(), 114);
    ASSERT_TRUE(m_settings->ReadPlacement().has_value());
    EXPECT_EQ(m_settings->ReadPlacement()->flags, WindowPlacement::kRestoreToMaximized);
    {
        CPXTMainFrame& frame = Open();
        frame.ShowWithPlacement();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_TRUE(frame.isMaximized());
        // Without a form the frame starts without the Record bar, whatever
        // the layout.
        EXPECT_FALSE(frame.Bars().GetRecordBar()->isVisible());
        EXPECT_FALSE(frame.Bars().GetZoomBar()->isVisible());
        EXPECT_EQ(frame.GetStartZoomLevel(), 114);
        frame.showNormal();
        frame.setGeometry(QRect(50, 60, 640, 480));
        Settle();
        EXPECT_TRUE(frame.close());
    }
    {
        CPXTMainFrame& frame = Open();
        frame.ShowWithPlacement();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_FALSE(frame.isMaximized());
        EXPECT_EQ(frame.geometry(), QRect(50, 60, 640, 480));
    }

    // A layout that names a bar the window does not have is not applied:
    // the Record bar is hidden as on a first start.
    QSettings raw(m_settings->FileName(), QSettings::IniFormat);
    raw.setValue(QStringLiteral("Setting/Toolbar/Bars"), QStringLiteral("FileBar,RecordBar,SpeechBar"));
    raw.sync();
    m_settings = std::make_unique<CShellSettings>(m_settings->FileName());
    EXPECT_FALSE(Open().Bars().GetRecordBar()->isVisibleTo(m_frame.get()));
    // So is a damaged one.
    raw.setValue(QStringLiteral("Setting/Toolbar/Bars"), QStringLiteral("FileBar,RecordBar"));
    raw.setValue(QStringLiteral("Setting/Toolbar/State"), QByteArray("\x00\x00\x00\xff damaged", 12));
    raw.sync();
    m_settings = std::make_unique<CShellSettings>(m_settings->FileName());
    EXPECT_FALSE(Open().Bars().GetRecordBar()->isVisibleTo(m_frame.get()));
    EXPECT_TRUE(m_frame->Bars().GetZoomBar()->isVisibleTo(m_frame.get()));
}

// A window whose title changes (a document saved under another name) tells
// screen readers its new name; a title that stays tells nothing.
TEST_F(FrameTest, ARenamedWindowIsToldToReaders)
{
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QWidget window;
    window.setWindowTitle(QStringLiteral("leave-request.pxtp"));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(node, nullptr);
    const auto renames = [&recorder, node] {
        int count = 0;
        for (const auto& event : recorder.Take(node)) {
            count += event.type == QAccessible::NameChanged ? 1 : 0;
        }
        return count;
    };
    recorder.Clear();
    SetWindowTitleTold(window, QStringLiteral("leave-request.pxtp"));
    EXPECT_EQ(renames(), 0);
    SetWindowTitleTold(window, QStringLiteral("leave-copy.pxtp"));
    EXPECT_EQ(renames(), 1);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("leave-copy.pxtp"));
}

TEST_F(FrameTest, SetZoomClampsAndShowsThePercentage)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    const QComboBox* combo = frame.Bars().GetZoomBar()->GetZoomCombo();
    const struct {
        double zoom;
        double stored;
        int index;
        const char* text;
    } cases[] = {
        {7.0, 5.0, 8, "500%"},
        {0.1, 0.25, 0, "25%"},
        {1.15, 1.15, -1, "114%"}, // truncated, and no preset has it
        {std::numeric_limits<double>::quiet_NaN(), 0.25, 0, "25%"},
        {1.0, 1.0, 3, "100%"},
        {2.5, 2.5, -1, "250%"},
        {-3.0, 0.25, 0, "25%"},
        {std::numeric_limits<double>::infinity(), 5.0, 8, "500%"},
    };
    for (const auto& c : cases) {
        frame.Bars().GetZoomBar()->SetZoom(c.zoom);
        EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoom(), c.stored) << c.zoom;
        EXPECT_EQ(combo->currentIndex(), c.index) << c.zoom;
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.text)) << c.zoom;
        EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomText(), QString::fromLatin1(c.text)) << c.zoom;
    }
}

TEST_F(FrameTest, ZoomChoice)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    QComboBox* combo = frame.Bars().GetZoomBar()->GetZoomCombo();
    combo->setCurrentIndex(5);
    EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomChoice(), QStringLiteral("200%"));
    combo->setCurrentIndex(10);
    EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomChoice(), QStringLiteral("Fit To Page"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Fit To Page"));
    combo->setEditText(QStringLiteral("130%")); // typed
    EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomChoice(), QStringLiteral("130%"));
    // Without the Zoom bar: the factor.
    frame.Bars().GetZoomBar()->SetZoom(1.5);
    frame.GetCommandAction(ID_VIEW_ZOOM_BAR)->trigger();
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomChoice(), QStringLiteral("150%"));
    EXPECT_EQ(frame.Bars().GetZoomBar()->GetZoomText(), QStringLiteral("150%"));
}

// Tab and Enter in the zoom combo and in the instance number box end the
// editing (the view's navigator or the document's record state takes the
// value) and leave the focus where it is. What the combo shows for the navigator's zoom is
// not sent back to it: "114%" for 1.15 taken again would shrink the zoom at
// every Tab, a fitting zoom's name would become 25 %.
TEST_F(FrameTest, TabAndEnterEndEditingWithoutMovingTheFocus)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    CRecordStateSource records;
    std::vector<int> entered;
    QObject::connect(
        &records, &CRecordStateSource::numberEntered, [&entered](int number) { entered.push_back(number); });
    frame.Bars().ObserveRecords(&records);
    records.Publish({.hasForm = true, .index = 2, .count = 3, .multiInstance = true});
    frame.Bars().GetZoomBar()->EnableZoomCombo(true);
    Settle();

    CNavigatedView navigated;
    frame.ObserveNavigator(&navigated.view.GetNavigator());
    QComboBox* combo = frame.Bars().GetZoomBar()->GetZoomCombo();
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    CFormNavigator& navigator = navigated.view.GetNavigator();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Backtab}) {
        combo->setEditText(QStringLiteral("115"));
        const int typed = navigated.zoomsApplied;
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(navigated.zoomsApplied, typed + 1) << key;
        EXPECT_TRUE(combo->hasFocus()) << key;
        EXPECT_DOUBLE_EQ(navigator.GetZoom(), 1.15) << key;
        EXPECT_EQ(navigated.view.GetScale(), 1.15) << key;
        EXPECT_EQ(combo->currentText(), QStringLiteral("114%")) << key;
        QTest::keyClick(QApplication::focusWidget(), key); // nothing typed
        EXPECT_EQ(navigated.zoomsApplied, typed + 1) << key;
        EXPECT_DOUBLE_EQ(navigator.GetZoom(), 1.15) << key;
    }
    navigator.SetZoomName(QStringLiteral("Fit To Page"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Fit To Page"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(navigator.GetZoom(), 1.15);
    // The bar's own SetZoom while the combo edits reports nothing.
    const int before = navigated.zoomsApplied;
    frame.Bars().GetZoomBar()->SetZoom(2.0);
    EXPECT_EQ(navigated.zoomsApplied, before);
    // Keys without Ctrl stay with the combo: Home and Delete edit the text
    // and do not run the view's commands of those keys.
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.GetCommandAction(ID_EDIT_DELETE)->isEnabled());
    m_log.ran.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(combo->currentText(), QStringLiteral("00%"));
    EXPECT_TRUE(m_log.ran.empty());

    QLineEdit* edit = frame.Bars().GetRecordBar()->GetInstanceEdit();
    ASSERT_TRUE(edit->isVisible());
    edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        entered.clear();
        QTest::keyClick(edit, key);
        EXPECT_EQ(entered, std::vector<int>({2})) << key;
        EXPECT_TRUE(edit->hasFocus()) << key;
    }
    // A real loss of the focus ends the editing as well.
    entered.clear();
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    EXPECT_EQ(entered, std::vector<int>({2}));
}

// A number typed into the zoom combo is taken as typed: the combo does not
// complete "40" into the preset "400%" while it is typed. Below the
// smallest zoom the smallest is taken.
TEST_F(FrameTest, TypedZoomIsTakenAsTyped)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.Bars().GetZoomBar()->EnableZoomCombo(true);
    CNavigatedView navigated;
    frame.ObserveNavigator(&navigated.view.GetNavigator());
    QComboBox* combo = frame.Bars().GetZoomBar()->GetZoomCombo();
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }));
    const struct {
        const char* typed;
        Qt::Key key;
        double zoom;
    } cases[] = {
        {"40", Qt::Key_Return, 0.4},
        {"30", Qt::Key_Enter, 0.3},
        {"15", Qt::Key_Tab, 0.25},
        {"10", Qt::Key_Backtab, 0.25},
        {"50", Qt::Key_Return, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        combo->lineEdit()->selectAll();
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.typed));
        EXPECT_FALSE(combo->lineEdit()->hasSelectedText());
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_DOUBLE_EQ(navigated.view.GetNavigator().GetZoom(), c.zoom);
    }
}

// The page combo: the visible pages in the form's order, titled by their
// title or else their id, the current page selected or else the first.
TEST_F(FrameTest, FillPages)
{
    CPXTMainFrame& frame = Open();
    CForm form;
    const pxml::Document xml = pxml::Document::LoadXml(
        R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.5.xsd" id="f">
             <page id="p1" title="Antrag" width="210" height="297"/>
             <page id="p2" width="210" height="297"/>
             <page id="p3" title="Intern" width="210" height="297"/>
             <page id="p4" title="Anhang" width="210" height="297"/>
           </form>)");
    ASSERT_TRUE(form.LoadPages(0xFFFF, xml.DocumentElement(), 1));
    ASSERT_EQ(form.GetPageCount(), 4);
    CPage* p2 = form.GetPage(1);
    CPage* p3 = form.GetPage(2);
    CPage* p4 = form.GetPage(3);
    p3->SetVisibleState(0);
    const QComboBox* combo = frame.Bars().GetFormBar()->GetPageCombo();

    frame.Bars().GetFormBar()->FillPages(&form, p4);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Antrag"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("p2")); // no title: the id
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Anhang"));
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), p4);

    frame.Bars().GetFormBar()->FillPages(&form, p3); // hidden: the first entry
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), form.GetPage(0));
    frame.Bars().GetFormBar()->SelectPage(p2);
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), p2);
    frame.Bars().GetFormBar()->SelectPage(p3); // not listed: nothing changes
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), p2);

    // Long titles widen the combo up to its most; each entry and the combo
    // carry the full text as tooltip.
    CForm longTitles;
    const pxml::Document titled = pxml::Document::LoadXml(
        R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.5.xsd" id="f">
             <page id="p1" title="Antrag auf eine Genehmigung" width="210" height="297"/>
             <page id="p2" title="Antrag auf eine Genehmigung der Arbeitszeit im Ausland und Nachweise aller Art"
                   width="210" height="297"/>
           </form>)");
    ASSERT_TRUE(longTitles.LoadPages(0xFFFF, titled.DocumentElement(), 1));
    frame.Bars().GetFormBar()->FillPages(&longTitles, longTitles.GetPage(0));
    EXPECT_GT(combo->width(), combo->fontMetrics().horizontalAdvance(combo->itemText(0)));
    EXPECT_LE(combo->width(), CDocumentToolBar::kPageComboMaxWidth);
    EXPECT_EQ(combo->toolTip(), combo->itemText(0));
    EXPECT_EQ(combo->itemData(1, Qt::ToolTipRole).toString(), combo->itemText(1));
    frame.Bars().GetFormBar()->SelectPage(longTitles.GetPage(1));
    EXPECT_EQ(combo->toolTip(), combo->itemText(1));
    const QComboBox* zoom = frame.Bars().GetZoomBar()->GetZoomCombo();
    for (int i = 0; i < zoom->count(); ++i) {
        EXPECT_GT(zoom->width(), zoom->fontMetrics().horizontalAdvance(zoom->itemText(i))) << i;
    }
    frame.Bars().GetFormBar()->FillPages(&form, p4);

    frame.Bars().GetFormBar()->EnablePages(true);
    EXPECT_TRUE(combo->isEnabled());
    frame.Bars().GetFormBar()->ResetPages();
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), nullptr);
    frame.Bars().GetFormBar()->FillPages(nullptr, nullptr);
    EXPECT_EQ(combo->count(), 0);
}

// A form's texts of half a million letters or of 100,000 lines reach the
// shell's widgets as a message carries them (the box laid out with every
// whole title at each page change, the list's width measured over it): the
// page box's entries, its tooltips and its reader's value, the form's
// properties and the attachments' names and the cells a reader hears.
TEST_F(FrameTest, AFormsLongTextsReachTheShellsWidgetsCut)
{
    CPXTMainFrame& frame = Open();
    CDocumentToolBar& pageBar = *frame.Bars().GetFormBar();
    const QComboBox& pageBox = *pageBar.GetPageCombo();
    // Each road takes the text and answers what its widgets show of it.
    using Road = std::function<QStringList(const QString&)>;
    const std::pair<const char*, Road> roads[] = {
        {"page box",
            [&](const QString& text) {
                QString title = text.toHtmlEscaped();
                title.replace(u'\n', QStringLiteral("&#10;"));
                const std::string xml
                    = R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.5.xsd" id="f">)"
                      R"(<page id="p1" title="Antrag" width="210" height="297"/><page id="p2" title=")"
                    + title.toStdString() + R"(" width="210" height="297"/></form>)";
                CForm form;
                EXPECT_TRUE(form.LoadPages(0xFFFF, pxml::Document::LoadXml(xml).DocumentElement(), 1));
                pageBar.FillPages(&form, form.GetPage(0));
                pageBar.SelectPage(form.GetPage(1));
                QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(pageBar.GetPageCombo());
                const QStringList shown = {pageBox.itemText(1), pageBox.itemData(1, Qt::ToolTipRole).toString(),
                    pageBox.toolTip(), reader ? reader->text(QAccessible::Value) : QString()};
                pageBar.ResetPages();
                return shown;
            }},
        {"form properties",
            [](const QString& text) {
                CForm form;
                CForm::CInfo& info = form.GetInfo();
                info.m_title = info.m_author = info.m_version = info.m_description = text;
                info.m_keywords = {text};
                CFormPropertiesDlg dialog;
                dialog.SetForm(&form);
                QStringList shown;
                for (const auto field :
                    {CFormPropertiesDlg::kTitle, CFormPropertiesDlg::kAuthor, CFormPropertiesDlg::kVersion,
                        CFormPropertiesDlg::kDescription, CFormPropertiesDlg::kKeywords}) {
                    shown.append(dialog.GetFieldText(field));
                }
                return shown;
            }},
        {"attachments",
            [](const QString& text) {
                CRecordingMessageSink sink;
                const QString folder = QStringLiteral("/work/form/Attachments_001");
                QMap<QString, QByteArray> attachments {{folder + u'/' + text, QByteArray("%PDF")}};
                CForm form;
                CAttDisplayDlg dialog(sink);
                dialog.SetAttachments(&attachments, &form, folder);
                const auto* list = dialog.findChild<QTreeWidget*>();
                EXPECT_EQ(dialog.RowCount(), 1);
                return QStringList {dialog.RowText(0, 2),
                    list && list->topLevelItem(0) ? list->topLevelItem(0)->data(0, Qt::AccessibleTextRole).toString()
                                                  : QString()};
            }},
    };
    const struct {
        const char* what;
        QString text;
        QString shown; // as a message shows it
    } texts[] = {
        {"500,000 letters", QString(500000, u'x'), QString(kMostArgumentCharacters, u'x') + QStringLiteral("...")},
        {"an accent at the cut",
            QString(kMostArgumentCharacters - 1, u'x') + QStringLiteral("e\u0301") + QString(10, u'x'),
            QString(kMostArgumentCharacters - 1, u'x') + QStringLiteral("...")},
    };
    for (const auto& [road, show] : roads) {
        SCOPED_TRACE(road);
        for (const auto& c : texts) {
            SCOPED_TRACE(c.what);
            for (const QString& shown : show(c.text)) {
                EXPECT_TRUE(shown == c.shown) << shown.left(100).toStdString() << " of " << shown.size();
            }
        }
        // A line break is a line of a message, and an escape in a file's
        // name: 100,000 lines leave 20, or a thousand characters.
        for (const QString& shown : show(QStringLiteral("line\n").repeated(100000))) {
            EXPECT_LE(shown.size(), kMostArgumentCharacters + 3);
            EXPECT_LT(shown.count(u'\n'), kMostArgumentLines);
            EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.right(100).toStdString();
        }
    }
}

// At 1,024 pixels of width the page, zoom and instance controls stay on
// their bars, not in an overflow menu, with the page combo at its widest
// and the Actions bar at its widest (attachments and their count).
TEST_F(FrameTest, NarrowFrameKeepsPageZoomAndInstanceControlsInView)
{
    CPXTMainFrame& frame = Open();
    frame.setGeometry(0, 0, 1024, 768);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    frame.Bars().GetRecordBar()->SetInstanceCounter(2, 3);
    frame.Bars().GetActionsBar()->ShowAttachments(true, 12);
    CForm form;
    const pxml::Document xml = pxml::Document::LoadXml(
        R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.5.xsd" id="f">
             <page id="p1" title="Antrag auf eine Genehmigung der Arbeitszeit im Ausland" width="210" height="297"/>
           </form>)");
    ASSERT_TRUE(form.LoadPages(0xFFFF, xml.DocumentElement(), 1));
    frame.Bars().GetFormBar()->FillPages(&form, form.GetPage(0));
    frame.Bars().GetFormBar()->EnablePages(true);
    QTest::qWait(50);
    const QWidget* controls[] = {frame.Bars().GetFormBar()->GetPageCombo(), frame.Bars().GetZoomBar()->GetZoomCombo(),
        frame.Bars().GetRecordBar()->GetInstanceEdit(), frame.Bars().GetRecordBar()->GetCountLabel()};
    for (const QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_TRUE(control->isVisible());
        const QRect onFrame(control->mapTo(&frame, QPoint(0, 0)), control->size());
        EXPECT_TRUE(frame.rect().contains(onFrame));
    }
    EXPECT_TRUE(frame.close());
}

// A form view over fakes, so that the frame observes a real navigator.
class CNavigatorView : public CPXTView {
public:
    explicit CNavigatorView(CDocument&)
        : CPXTView(Document(), Frame(), Sink())
    {
    }
    static CFakeViewDocument& Document()
    {
        static CFakeViewDocument document;
        return document;
    }
    static CFakeViewFrame& Frame()
    {
        static CFakeViewFrame frame;
        return frame;
    }
    static CRecordingMessageSink& Sink()
    {
        static CRecordingMessageSink sink;
        return sink;
    }
};

// Whether mandatory fields are highlighted is the shown form's: none for a
// form with its own mandatory style (its navigator holds 0), the setting
// for others; the toggle changes the shown form's and the setting.
TEST_F(FrameTest, MandatoryHighlightFollowsTheShownForm)
{
    CPXTMainFrame& frame = Open();
    m_template->SetFactories(
        [] { return std::make_unique<CFakeDocument>(); }, CMultiDocTemplate::ViewFactoryOf<CNavigatorView>());
    Show(frame);
    EXPECT_EQ(frame.GetHighlightMandatory(), 1);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    Settle();
    auto* view = dynamic_cast<CNavigatorView*>(frame.GetActiveView());
    ASSERT_NE(view, nullptr);
    view->GetNavigator().SetHighlightMandatory(0);
    EXPECT_EQ(frame.GetHighlightMandatory(), 0);
    frame.GetCommandAction(ID_HIGHLIGHT_MANDATORY)->trigger();
    EXPECT_EQ(frame.GetHighlightMandatory(), 1);
    EXPECT_EQ(view->GetNavigator().GetHighlightMandatory(), 1);
    frame.GetCommandAction(ID_HIGHLIGHT_MANDATORY)->trigger();
    EXPECT_EQ(view->GetNavigator().GetHighlightMandatory(), 0);
    EXPECT_TRUE(frame.close());
}

TEST_F(FrameTest, InstanceCounter)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    QLineEdit* edit = frame.Bars().GetRecordBar()->GetInstanceEdit();
    QLabel* count = frame.Bars().GetRecordBar()->GetCountLabel();
    EXPECT_TRUE(edit->isReadOnly());
    frame.Bars().GetRecordBar()->SetInstanceCounter(2, 3);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
    EXPECT_EQ(count->text(), QStringLiteral("/3"));
    EXPECT_EQ(frame.Bars().GetRecordBar()->GetInstanceNumberText(), QStringLiteral("2"));
    {
        // The same record shown again (every save shows it) tells a screen
        // reader of no text deleted and typed in the box.
        CAccessibilityRecorder recorder;
        ASSERT_TRUE(recorder.Listening());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(edit);
        ASSERT_NE(box, nullptr);
        recorder.Clear();
        frame.Bars().GetRecordBar()->SetInstanceCounter(2, 3);
        for (const auto& event : recorder.Take(box)) {
            EXPECT_NE(event.type, QAccessible::TextRemoved);
            EXPECT_NE(event.type, QAccessible::TextInserted);
            EXPECT_NE(event.type, QAccessible::TextUpdated);
        }
        frame.Bars().GetRecordBar()->SetInstanceCounter(3, 3);
        EXPECT_FALSE(recorder.Take(box).empty());
    }
    frame.Bars().GetRecordBar()->SetInstanceCounter(1, 1);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(frame.Bars().GetRecordBar()->GetInstanceNumberText(), QStringLiteral("1"));
    frame.Bars().GetRecordBar()->SetInstanceNumberReadOnly(false);
    EXPECT_FALSE(edit->isReadOnly());

    // While the instance bar is hidden by the document, its toggle is off.
    frame.Bars().GetRecordBar()->SetInstanceBarHidden(true);
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.Bars().GetRecordBar()->isVisible());
    EXPECT_FALSE(frame.GetCommandAction(ID_VIEW_RECORD_BAR)->isEnabled());
    frame.Bars().GetRecordBar()->SetInstanceBarHidden(false);
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.GetCommandAction(ID_VIEW_RECORD_BAR)->isEnabled());
}

// A form that is not multi-instance hides the Record bar and disables its
// toggle; a multi-instance form, or none, enables the toggle again, and a
// multi-instance form shows the bar unless the user switched it off. With
// the last form closed the bar is hidden, as the frame starts.
TEST_F(FrameTest, TheRecordBarHidesForAFormThatIsNotMultiInstance)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    QAction* toggle = frame.GetCommandAction(ID_VIEW_RECORD_BAR);
    toggle->trigger();
    CRecordStateSource records;
    frame.Bars().ObserveRecords(&records);
    const struct {
        const char* what;
        RecordState state;
        bool trigger; // the user clicks the toggle before the check
        bool barShown;
        bool toggleEnabled;
    } steps[] = {
        {"multi-instance", {.hasForm = true, .index = 1, .count = 2, .multiInstance = true}, false, true, true},
        {"single", {.hasForm = true, .index = 1, .count = 2}, false, false, false},
        {"toggle refused", {.hasForm = true, .index = 1, .count = 1}, true, false, false},
        {"multi-instance again", {.hasForm = true, .index = 1, .count = 2, .multiInstance = true}, false, true, true},
        {"hidden by the user", {.hasForm = true, .index = 1, .count = 2, .multiInstance = true}, true, false, true},
        {"single again", {.hasForm = true, .index = 1, .count = 1}, false, false, false},
        {"multi-instance, still off", {.hasForm = true, .index = 1, .count = 0, .multiInstance = true}, false, false,
            true},
        {"shown by the user", {.hasForm = true, .index = 1, .count = 2, .multiInstance = true}, true, true, true},
        {"single once more", {.hasForm = true, .index = 1, .count = 1}, false, false, false},
        {"closed", {}, false, false, true},
        {"multi-instance before a close", {.hasForm = true, .index = 2, .count = 2, .multiInstance = true}, false, true,
            true},
        {"closed on a form with records", {}, false, false, true},
        {"multi-instance after the close", {.hasForm = true, .index = 1, .count = 2, .multiInstance = true}, false,
            true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        records.Publish(step.state);
        frame.UpdateCommandUI();
        if (step.trigger) {
            toggle->trigger();
            frame.UpdateCommandUI();
        }
        EXPECT_EQ(frame.Bars().GetRecordBar()->isVisible(), step.barShown);
        EXPECT_EQ(toggle->isEnabled(), step.toggleEnabled);
        EXPECT_EQ(frame.Bars().GetRecordBar()->IsInstanceBarHidden(), !step.toggleEnabled);
    }
    frame.Bars().ObserveRecords(nullptr);
}

// The Record bar shows on a form with records: on a first start, and after
// a session that ended on a form without records (whose saved layout has
// the bar hidden). Where the user switched it off, by its toggle or by the
// window's menu of bars, it stays off in the next session. Before a form
// is shown the frame starts without it, also after a session that ended on
// a form with records (whose saved layout has the bar shown).
TEST_F(FrameTest, TheRecordBarShowsOnAFormWithRecords)
{
    const RecordState withRecords {.hasForm = true, .index = 1, .count = 2, .multiInstance = true};
    const RecordState single {.hasForm = true, .index = 1, .count = 1};
    const struct {
        const char* what;
        std::function<void(CPXTMainFrame&, CRecordStateSource&)> session; // null: none before
        bool shown;
    } cases[] = {
        {"first start", nullptr, true},
        {"the last session ended on a form without records",
            [&](CPXTMainFrame&, CRecordStateSource& records) { records.Publish(single); }, true},
        {"the last session ended on a form with records",
            [&](CPXTMainFrame&, CRecordStateSource& records) { records.Publish(withRecords); }, true},
        {"switched off by its toggle",
            [&](CPXTMainFrame& frame, CRecordStateSource& records) {
                records.Publish(withRecords);
                frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
                records.Publish(single);
            },
            false},
        {"switched off in the menu of bars",
            [&](CPXTMainFrame& frame, CRecordStateSource& records) {
                records.Publish(withRecords);
                frame.Bars().GetRecordBar()->toggleViewAction()->trigger();
            },
            false},
        {"switched off and on again",
            [&](CPXTMainFrame& frame, CRecordStateSource& records) {
                records.Publish(withRecords);
                frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
                frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
            },
            true},
    };
    int session = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Close();
        m_settings = std::make_unique<CShellSettings>(m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++session)));
        CRecordStateSource records;
        if (c.session) {
            CPXTMainFrame& frame = Open();
            Show(frame);
            frame.Bars().ObserveRecords(&records);
            c.session(frame, records);
            // The program keeps its settings while the form is still shown,
            // before its documents close.
            EXPECT_TRUE(frame.close());
            frame.Bars().ObserveRecords(nullptr);
        }
        CPXTMainFrame& frame = Open();
        Show(frame);
        EXPECT_FALSE(frame.Bars().GetRecordBar()->isVisible());
        frame.Bars().ObserveRecords(&records);
        records.Publish(withRecords);
        EXPECT_EQ(frame.Bars().GetRecordBar()->isVisible(), c.shown);
        frame.Bars().ObserveRecords(nullptr);
    }
}

// The Record and Actions bars show the record state of the document they
// observe, as it is published; a number typed into the box goes to it as a
// value (an emptied box sends nothing and shows the instance again); without
// a document they show no instance.
TEST_F(FrameTest, RecordBarsObserveTheRecordState)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    CInstanceEdit* edit = frame.Bars().GetRecordBar()->GetInstanceEdit();
    QLabel* count = frame.Bars().GetRecordBar()->GetCountLabel();
    const QLabel* attachments = nullptr;
    const std::vector<int> plain {ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE};
    const std::vector<int> withShow {ID_SHOW_ATTACHMENTS, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE};
    const std::vector<int> withCount {
        ID_SHOW_ATTACHMENTS, ID_ATTACHMENT_COUNT, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE};

    CRecordStateSource records;
    std::vector<int> entered;
    QObject::connect(
        &records, &CRecordStateSource::numberEntered, [&entered](int number) { entered.push_back(number); });
    records.Publish({.hasForm = true, .index = 2, .count = 3, .multiInstance = true});
    frame.Bars().ObserveRecords(&records); // takes the state published before
    const struct {
        const char* what;
        RecordState state;
        bool shown;
        const char* number;
        const char* count;
        bool readOnly;
        std::vector<int> actions;
        const char* attachmentText; // null: no count label
    } cases[] = {
        {"observed", {.hasForm = true, .index = 2, .count = 3, .multiInstance = true}, true, "2", "/3", false, plain,
            nullptr},
        {"last", {.hasForm = true, .index = 3, .count = 3, .multiInstance = true}, true, "3", "/3", false, plain,
            nullptr},
        {"one instance", {.hasForm = true, .index = 1, .count = 1}, false, "1", "/1", true, plain, nullptr},
        {"attachments allowed",
            {.hasForm = true, .index = 1, .count = 4, .multiInstance = true, .attachmentsAllowed = true}, true, "1",
            "/4", false, withShow, nullptr},
        {"two attachments",
            {.hasForm = true,
                .index = 4,
                .count = 4,
                .multiInstance = true,
                .attachmentsAllowed = true,
                .attachmentCount = 2},
            true, "4", "/4", false, withCount, "[2]"},
        {"attachments forbidden", {.hasForm = true, .index = 1, .count = 2, .attachmentCount = 2}, true, "1", "/2",
            true, plain, nullptr},
        {"closed", {}, false, "0", "/0", true, plain, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) {
            records.Publish(c.state);
        }
        // Shown on the bar (the bar itself hides for a form that is not
        // multi-instance).
        EXPECT_EQ(edit->isVisibleTo(frame.Bars().GetRecordBar()), c.shown);
        EXPECT_EQ(count->isVisibleTo(frame.Bars().GetRecordBar()), c.shown);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.number));
        EXPECT_EQ(count->text(), QString::fromLatin1(c.count));
        EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        EXPECT_EQ(ActionsBarIds(frame), c.actions);
        attachments = frame.Bars().GetActionsBar()->GetNumberLabel();
        EXPECT_EQ(attachments ? attachments->text().toStdString() : std::string(),
            c.attachmentText ? std::string(c.attachmentText) : std::string());
    }

    // Typed numbers go to the document as values; "4abc" reads as 4. The
    // bar, hidden by the forms above that are not multi-instance, shows
    // again for a multi-instance form.
    records.Publish({.hasForm = true, .index = 1, .count = 5, .multiInstance = true});
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.Bars().GetRecordBar()->isVisible());
    for (const char* typed : {"3", "4abc", "-2"}) {
        edit->setText(QString::fromLatin1(typed));
        emit edit->editingEnded();
    }
    EXPECT_EQ(entered, std::vector<int>({3, 4, -2}));
    edit->clear();
    emit edit->editingEnded();
    EXPECT_EQ(entered.size(), 3u);
    EXPECT_EQ(edit->text(), QStringLiteral("1"));

    // No document: no instance, and typing sends nothing.
    frame.Bars().ObserveRecords(nullptr);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(edit->isReadOnly());
    records.Publish({.hasForm = true, .index = 2, .count = 5, .multiInstance = true});
    EXPECT_FALSE(edit->isVisible());
    emit edit->editingEnded();
    EXPECT_EQ(entered.size(), 3u);
}

TEST_F(FrameTest, ActionsBarFollowsTheDocument)
{
    CPXTMainFrame& frame = Open();
    EXPECT_EQ(ActionsBarIds(frame), std::vector<int>({ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE}));
    frame.Bars().GetActionsBar()->ShowAttachments(true, 0);
    EXPECT_EQ(ActionsBarIds(frame),
        std::vector<int>({ID_SHOW_ATTACHMENTS, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE}));
    EXPECT_EQ(frame.Bars().GetActionsBar()->GetNumberLabel(), nullptr);
    frame.Bars().GetActionsBar()->ShowAttachments(true, 3);
    EXPECT_EQ(ActionsBarIds(frame),
        std::vector<int>(
            {ID_SHOW_ATTACHMENTS, ID_ATTACHMENT_COUNT, ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE}));
    ASSERT_NE(frame.Bars().GetActionsBar()->GetNumberLabel(), nullptr);
    EXPECT_EQ(frame.Bars().GetActionsBar()->GetNumberLabel()->text(), QStringLiteral("[3]"));
    frame.Bars().GetActionsBar()->ShowAttachments(false, 3); // attachments not allowed
    EXPECT_EQ(ActionsBarIds(frame), std::vector<int>({ID_UPLOAD_PACKAGE, ID_SEND_MAIL, ID_ENCODE_PACKAGE}));
    EXPECT_EQ(frame.Bars().GetActionsBar()->GetNumberLabel(), nullptr);
}

// Commands go view, document, child frame, main frame, application; a
// command nobody handles is disabled; the bar controls' notifications go the
// same way.
TEST_F(FrameTest, CommandRouting)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.GetCommandAction(ID_EDIT_COPY)->isEnabled()); // no document
    EXPECT_FALSE(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(frame.GetCommandAction(ID_OPEN_PACKAGE)->isEnabled()); // the frame's
    EXPECT_TRUE(frame.GetCommandAction(ID_APP_EXIT)->isEnabled()); // the application's
    EXPECT_FALSE(frame.GetCommandAction(ID_FILE_CLOSE_ALL)->isEnabled());
    EXPECT_FALSE(frame.GetCommandAction(ID_HIGHLIGHT_FIELDS)->isEnabled()); // needs a view
    EXPECT_FALSE(frame.GetStatusPane(ID_INDICATOR_PAGE)->isEnabled());

    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.GetCommandAction(ID_EDIT_COPY)->isEnabled()); // the view's, over the document's
    EXPECT_TRUE(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled());
    EXPECT_TRUE(frame.GetCommandAction(ID_FILE_CLOSE)->isEnabled()); // the document base's
    EXPECT_TRUE(frame.GetCommandAction(ID_FILE_CLOSE_ALL)->isEnabled());
    EXPECT_FALSE(frame.GetCommandAction(ID_RECORD_NEW)->isEnabled()); // nobody's
    EXPECT_TRUE(frame.GetCommandAction(ID_HIGHLIGHT_FIELDS)->isEnabled());
    EXPECT_TRUE(frame.GetCommandAction(ID_HIGHLIGHT_FIELDS)->isChecked());
    EXPECT_TRUE(frame.Bars().GetHighlightCheckBox(ID_HIGHLIGHT_FIELDS)->isChecked());
    EXPECT_EQ(frame.GetStatusPane(ID_INDICATOR_PAGE)->text(), QStringLiteral("Page 1 of 2     "));
    EXPECT_TRUE(frame.GetStatusPane(ID_INDICATOR_PAGE)->isEnabled());
    EXPECT_TRUE(frame.GetStatusPane(ID_INDICATOR_INSTANCE)->text().isEmpty());

    frame.GetCommandAction(ID_EDIT_COPY)->trigger();
    frame.GetCommandAction(ID_FILE_SAVE)->trigger();
    frame.GetCommandAction(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame.RouteCommand(ID_RECORD_NEW));
    EXPECT_EQ(m_log.ran, std::vector<std::string>({"view:copy", "document:save", "app:exit"}));

    // A highlight check box runs its command.
    frame.Bars().GetHighlightCheckBox(ID_HIGHLIGHT_FIELDS)->click();
    EXPECT_FALSE(frame.GetHighlightFlags().highlightFields);
    EXPECT_FALSE(frame.Bars().GetHighlightCheckBox(ID_HIGHLIGHT_FIELDS)->isChecked());
    EXPECT_FALSE(frame.GetCommandAction(ID_HIGHLIGHT_FIELDS)->isChecked());

    // The page combo's choice reaches the active view's navigator, which has
    // its document show the page without moving the focus.
    CForm form;
    const pxml::Document xml = pxml::Document::LoadXml(
        R"(<form xmlns="http://schemas.orvane.example/pxt/form-2.5.xsd" id="f">
             <page id="p1" width="210" height="297"/>
             <page id="p2" width="210" height="297"/>
           </form>)");
    ASSERT_TRUE(form.LoadPages(0xFFFF, xml.DocumentElement(), 1));
    CNavigatedView navigated;
    navigated.document.form = &form;
    navigated.document.view = nullptr;
    frame.ObserveNavigator(&navigated.view.GetNavigator());
    navigated.view.GetNavigator().ShowPages(&form, form.GetPage(0));
    QComboBox* pages = frame.Bars().GetFormBar()->GetPageCombo();
    ASSERT_EQ(pages->count(), 2);
    pages->setEnabled(true);
    emit pages->activated(1);
    // Shown once the list has closed.
    QCoreApplication::processEvents();
    EXPECT_EQ(navigated.shownPages, QStringList({QStringLiteral("p2")}));

    // In the closed list an arrow key only moves the choice; Return enters
    // the chosen page. A choice left without Return is dropped.
    navigated.shownPages.clear();
    navigated.view.GetNavigator().ShowPages(&form, form.GetPage(0));
    ASSERT_EQ(pages->currentIndex(), 0);
    QTest::keyClick(pages, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_TRUE(navigated.shownPages.isEmpty());
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(pages, &ret);
    EXPECT_TRUE(ret.isAccepted());
    QCoreApplication::processEvents();
    EXPECT_EQ(navigated.shownPages, QStringList({QStringLiteral("p2")}));
    navigated.shownPages.clear();
    QTest::keyClick(pages, Qt::Key_Up);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(pages, &left);
    QCoreApplication::processEvents();
    EXPECT_TRUE(navigated.shownPages.isEmpty());
    EXPECT_EQ(frame.Bars().GetFormBar()->GetSelectedPage(), navigated.view.GetNavigator().GetShownPage());

    // The bar's boxes are named by what they choose, not by the entry shown.
    QAccessibleInterface* pageBox = QAccessible::queryAccessibleInterface(pages);
    ASSERT_NE(pageBox, nullptr);
    EXPECT_EQ(pageBox->role(), QAccessible::ComboBox);
    EXPECT_EQ(pageBox->text(QAccessible::Name), QStringLiteral("Page"));
    EXPECT_EQ(pageBox->text(QAccessible::Value), pages->currentText());
    QComboBox* zoom = frame.Bars().GetZoomBar()->GetZoomCombo();
    QAccessibleInterface* zoomBox = QAccessible::queryAccessibleInterface(zoom);
    ASSERT_NE(zoomBox, nullptr);
    EXPECT_EQ(zoomBox->text(QAccessible::Name), QStringLiteral("Zoom"));
    ASSERT_EQ(zoomBox->childCount(), 2);
    EXPECT_EQ(zoomBox->child(1)->text(QAccessible::Name), QStringLiteral("Zoom"));
    EXPECT_EQ(zoomBox->indexOfChild(zoomBox->child(1)), 1);
}

// Records the shortcut events that reach the window's actions and keeps
// them from running their commands.
class CShortcutRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Shortcut) {
            return false;
        }
        receivers.push_back(watched);
        ambiguous = ambiguous || static_cast<QShortcutEvent*>(event)->isAmbiguous();
        return true;
    }
    std::vector<QObject*> receivers;
    bool ambiguous = false;
};

// Every key of the window, the child window's own menu included, has one
// owner, and pressing it reaches that command alone; the menus show the
// keys as the actions' shortcuts, never in their texts. Ctrl+W closes the
// active package.
TEST_F(FrameTest, EveryKeyReachesItsOneCommand)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    ASSERT_NE(frame.OpenDocumentFile(Package("b.pxtp")), nullptr);
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.GetMdiArea()->setFocus();

    QHash<QKeySequence, int> owners;
    QList<QAction*> withKeys;
    for (QAction* action : frame.findChildren<QAction*>()) {
        EXPECT_FALSE(action->text().contains(u'\t')) << action->text().toStdString();
        for (const QKeySequence& key : action->shortcuts()) {
            ++owners[key];
        }
        if (!action->shortcuts().isEmpty()) {
            withKeys.append(action);
        }
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().toString().toStdString();
    }
    for (const int id : {ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, ID_OPEN_PACKAGE, ID_FORM_PROPERTIES, ID_HELP_FINDER}) {
        EXPECT_FALSE(frame.GetCommandAction(id)->shortcuts().isEmpty()) << id;
    }
    EXPECT_EQ(frame.GetCommandAction(ID_FILE_CLOSE)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));

    CShortcutRecorder recorder;
    for (QAction* action : withKeys) {
        action->installEventFilter(&recorder);
    }
    for (QAction* action : withKeys) {
        for (const QKeySequence& key : action->shortcuts()) {
            recorder.receivers.clear();
            recorder.ambiguous = false;
            action->setEnabled(true);
            const QKeyCombination combination = key[0];
            QTest::keyClick(&frame, combination.key(), combination.keyboardModifiers());
            EXPECT_EQ(recorder.receivers, std::vector<QObject*>({action})) << key.toString().toStdString();
            EXPECT_FALSE(recorder.ambiguous) << key.toString().toStdString();
        }
    }
    for (QAction* action : withKeys) {
        action->removeEventFilter(&recorder);
    }

    // Ctrl+W closes the active package, the other one stays.
    frame.UpdateCommandUI();
    QTest::keyClick(&frame, Qt::Key_W, Qt::ControlModifier);
    Settle();
    ASSERT_EQ(m_template->GetDocuments().size(), 1u);
    EXPECT_EQ(m_template->GetDocuments()[0]->GetTitle(), QStringLiteral("a.pxtp"));
}

// The template: a path opens once (the same file again activates its
// document), failed opens leave nothing behind, and the title follows the
// active document.
TEST_F(FrameTest, TemplateOpensEachFileOnce)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    const QString a = Package("a.pxtp");
    const QString b = Package("b.pxtp");
    CDocument* first = frame.OpenDocumentFile(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPathName(), a);
    // The maximised child's title joins the caption.
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane Paxtile Rerori 3.7.3 - [a.pxtp]"));
    CPXTChildFrame* child = frame.GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isMaximized());
    EXPECT_EQ(static_cast<CFakeView*>(child->GetActiveView())->initialUpdates, 1);

    CDocument* second = frame.OpenDocumentFile(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane Paxtile Rerori 3.7.3 - [b.pxtp]"));
    ASSERT_EQ(m_log.activations.size(), 1u);
    EXPECT_EQ(m_log.activations[0].first, second);
    EXPECT_EQ(m_log.activations[0].second, first);

    // The same file by another name: its document comes to the front.
    const QString otherName = m_dir.path() + QStringLiteral("/./sub/../a.pxtp");
    EXPECT_EQ(frame.OpenDocumentFile(otherName), first);
    EXPECT_EQ(frame.GetActiveDocument(), first);
    EXPECT_EQ(frame.GetMdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(m_settings->ReadRecentFiles(), QStringList({b, a}));

    // A document that cannot open leaves no window and no document.
    m_log.failNextOpen = true;
    const int destroyedBefore = m_log.documentsDestroyed;
    EXPECT_EQ(frame.OpenDocumentFile(Package("broken.pxtp")), nullptr);
    EXPECT_EQ(m_log.documentsDestroyed, destroyedBefore + 1);
    EXPECT_EQ(m_log.closes, 1);
    EXPECT_EQ(frame.GetMdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(m_template->GetDocuments().size(), 2u);
    EXPECT_EQ(m_settings->ReadRecentFiles().size(), 2);

    // Dropped packages open; other files are left alone.
    EXPECT_EQ(frame.OpenDroppedFiles({QUrl::fromLocalFile(Package("c.PXTP")), QUrl::fromLocalFile(Package("notes.txt")),
                  QUrl(QStringLiteral("https://example.org/d.pxtp"))}),
        1);
    EXPECT_EQ(m_template->GetDocuments().size(), 3u);
    EXPECT_EQ(frame.GetActiveDocument()->GetTitle(), QStringLiteral("c.PXTP"));
}

// A file's name shows in the titles with its invisible characters escaped
// (a direction override would turn "invoice" U+202E "fdp.exe" into
// "invoiceexe.pdf"), maximised or not, and a "[*]" in it stands as it is
// rather than becoming the window's modified mark.
TEST_F(FrameTest, TitlesShowTheFileNameEscaped)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    const QString path = Package("invoice\u202Efdp[*].exe.pxtp");
    ASSERT_NE(frame.OpenDocumentFile(path), nullptr);
    CPXTChildFrame* child = frame.GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    const QString shown = QStringLiteral("invoice\\u202efdp[*].exe.pxtp");
    // What the window system is given, the modified mark resolved.
    const auto title = [&frame] {
        Settle();
        return frame.windowHandle()->title().toStdString();
    };
    ASSERT_TRUE(child->isMaximized());
    EXPECT_EQ(title(), QStringLiteral("Orvane Paxtile Rerori 3.7.3 - [%1]").arg(shown).toStdString());
    child->showNormal();
    frame.UpdateTitle(); // as the next activation does
    EXPECT_EQ(title(), QStringLiteral("Orvane Paxtile Rerori 3.7.3 - %1").arg(shown).toStdString());
    for (const QString& raw : {child->windowTitle(), frame.windowTitle()}) {
        EXPECT_FALSE(raw.contains(QChar(0x202E))) << raw.toStdString();
    }
}

// The document's modified flag set and put back (a record's calculations
// while Print All or an export runs) leaves the title the window system
// shows as it was: no flicker to the product's name and back, maximised or
// not.
TEST_F(FrameTest, TheTitleStaysWhileTheModifiedFlagChanges)
{
    CPXTMainFrame& frame = Open();
    m_template->onDocumentChanged = [&frame](CDocument&) { frame.UpdateTitle(); };
    Show(frame);
    CDocument* document = frame.OpenDocumentFile(Package("a.pxtp"));
    ASSERT_NE(document, nullptr);
    CPXTChildFrame* child = frame.GetActiveChildFrame();
    ASSERT_NE(child, nullptr);
    Settle();
    const struct {
        const char* what;
        bool maximised;
        QString title;
    } cases[] = {
        {"maximised", true, QStringLiteral("Orvane Paxtile Rerori 3.7.3 - [a.pxtp]")},
        {"in a window of its own", false, QStringLiteral("Orvane Paxtile Rerori 3.7.3 - a.pxtp")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.maximised) {
            child->showMaximized();
        } else {
            child->showNormal();
        }
        frame.UpdateTitle();
        Settle();
        ASSERT_EQ(frame.windowHandle()->title(), c.title);
        QStringList shown;
        const QMetaObject::Connection watch = QObject::connect(frame.windowHandle(), &QWindow::windowTitleChanged,
            [&shown](const QString& title) { shown.append(title); });
        for (int record = 0; record < 100; ++record) {
            document->SetModifiedFlag(true);
            document->SetModifiedFlag(false);
        }
        Settle();
        QObject::disconnect(watch);
        EXPECT_TRUE(shown.isEmpty()) << shown.size() << " " << shown.value(0).toStdString();
        EXPECT_EQ(frame.windowHandle()->title(), c.title);
    }
}

// Closing a child asks its document; a refusal keeps it. Only the frame's
// own close loop turns a refusal into a cancelled close: a child closed
// alone and kept does not stop the next Exit.
TEST_F(FrameTest, CancelledChildCloseDoesNotStopTheNextExit)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    CPXTChildFrame* child = frame.GetActiveChildFrame();

    m_log.saveAnswers = {false};
    EXPECT_FALSE(child->close());
    EXPECT_EQ(m_log.saveQuestions, 1);
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(frame.IsCloseCancelled(), 0);

    // Exit: the document agrees now, and the program ends.
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(m_log.saveQuestions, 2);
    EXPECT_EQ(m_log.closes, 1);
    Settle();
    EXPECT_EQ(m_log.documentsDestroyed, 1);
    EXPECT_TRUE(m_template->GetDocuments().empty());
}

TEST_F(FrameTest, RefusedExitKeepsTheProgramAndTheLaterDocuments)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    ASSERT_NE(frame.OpenDocumentFile(Package("b.pxtp")), nullptr); // active
    m_log.saveAnswers = {true, false}; // b closes, a refuses
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(frame.IsCloseCancelled(), 0); // cleared by the close that stopped
    Settle();
    ASSERT_EQ(m_template->GetDocuments().size(), 1u);
    EXPECT_EQ(m_template->GetDocuments()[0]->GetTitle(), QStringLiteral("a.pxtp"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Orvane Paxtile Rerori 3.7.3 - [a.pxtp]"));
    // The settings were written even so.
    EXPECT_TRUE(m_settings->ReadPlacement().has_value());
    // The next Exit ends the program.
    EXPECT_TRUE(frame.close());
}

TEST_F(FrameTest, CloseAllStopsAtTheFirstRefusal)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    for (const char* name : {"a.pxtp", "b.pxtp", "c.pxtp"}) {
        ASSERT_NE(frame.OpenDocumentFile(Package(name)), nullptr);
    }
    m_log.saveAnswers = {true, false};
    frame.GetCommandAction(ID_FILE_CLOSE_ALL)->trigger();
    Settle();
    EXPECT_EQ(m_template->GetDocuments().size(), 2u);
    EXPECT_EQ(m_log.saveQuestions, 2);
    // The document base's Close closes the active document after asking.
    const CDocument* active = frame.GetActiveDocument();
    ASSERT_NE(active, nullptr);
    frame.GetCommandAction(ID_FILE_CLOSE)->trigger();
    Settle();
    EXPECT_EQ(m_template->GetDocuments().size(), 1u);
    EXPECT_NE(m_template->GetDocuments()[0], active);
}

// Closing a document hands the keyboard on: to the window of the document
// shown next, or to the main window when none is left; a title that loses
// the document's name is told.
TEST_F(FrameTest, ClosingADocumentHandsTheKeyboardOnAndTellsTheTitle)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    for (const char* name : {"first.pxtp", "second.pxtp"}) {
        ASSERT_NE(frame.OpenDocumentFile(Package(name)), nullptr);
    }
    Settle();
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&frame);
    ASSERT_NE(top, nullptr);
    const struct {
        const char* what;
        const char* left; // the document whose window has the keyboard; none: the main window
    } steps[] = {{"the second closed", "first.pxtp"}, {"the last closed", nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QString before = frame.windowTitle();
        recorder.Clear();
        frame.GetCommandAction(ID_FILE_CLOSE)->trigger();
        Settle();
        QWidget* focused = frame.focusWidget();
        ASSERT_NE(focused, nullptr);
        if (step.left) {
            const CDocument* active = frame.GetActiveDocument();
            ASSERT_NE(active, nullptr);
            EXPECT_EQ(active->GetTitle(), QString::fromLatin1(step.left));
            auto* child = qobject_cast<QMdiSubWindow*>(frame.GetMdiArea()->activeSubWindow());
            ASSERT_NE(child, nullptr);
            EXPECT_TRUE(child->isAncestorOf(focused)) << focused->metaObject()->className();
        } else {
            EXPECT_EQ(frame.GetActiveDocument(), nullptr);
            EXPECT_EQ(focused, &frame);
        }
        int renames = 0;
        // The main window's focus reports, with its name as each went out.
        QStringList topFocus;
        for (const auto& event : recorder.Take(top)) {
            renames += event.type == QAccessible::NameChanged ? 1 : 0;
            if (event.type == QAccessible::Focus) {
                topFocus.append(event.name);
            }
        }
        // The keyboard passes the main window without a word on its way to
        // the next document (its title still named the closed one); with
        // none left it stays there, told once under its new title.
        if (step.left) {
            EXPECT_TRUE(topFocus.isEmpty()) << topFocus.join(u'|').toStdString();
        } else {
            EXPECT_EQ(topFocus, QStringList {frame.windowTitle()});
        }
        if (frame.windowTitle() != before) {
            EXPECT_GE(renames, 1) << before.toStdString() << " -> " << frame.windowTitle().toStdString();
        }
        EXPECT_EQ(top->text(QAccessible::Name), frame.windowTitle());
    }
    EXPECT_FALSE(frame.windowTitle().contains(QStringLiteral(".pxtp")));
}

// A package opened (again, from the recent files too) has the keyboard on
// its page, whatever windows of controls the page holds.
TEST_F(FrameTest, AnOpenedPackageHasTheKeyboardOnItsPage)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    for (const char* name : {"first.pxtp", "first.pxtp"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(frame.OpenDocumentFile(Package(name)), nullptr);
        frame.GetCommandAction(ID_FILE_CLOSE)->trigger();
        Settle();
        ASSERT_EQ(frame.GetActiveDocument(), nullptr);
    }
    ASSERT_NE(frame.OpenDocumentFile(Package("first.pxtp")), nullptr);
    Settle();
    auto* page = dynamic_cast<QWidget*>(frame.GetActiveChildFrame()->GetActiveView());
    ASSERT_NE(page, nullptr);
    QWidget* focused = frame.focusWidget();
    EXPECT_TRUE(focused == page || (focused && page->isAncestorOf(focused)))
        << (focused ? focused->metaObject()->className() : "none");
}

// A page opened while another window had the keyboard (the password
// dialog of the opening, the menu that chose the file) has it once its
// window is active again, whatever widget the window last gave it to.
TEST_F(FrameTest, APageOpenedWhileAnotherWindowIsActiveGetsTheKeyboard)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    auto* page = dynamic_cast<QWidget*>(frame.GetActiveChildFrame()->GetActiveView());
    ASSERT_NE(page, nullptr);
    // A widget of the window takes the keyboard while it is not active: the
    // activation would give it the keyboard back.
    QComboBox* pages = frame.Bars().GetFormBar()->GetPageCombo();
    pages->setEnabled(true);
    pages->setFocus(Qt::OtherFocusReason);
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    EXPECT_TRUE(QTest::qWaitFor([page] { return QApplication::focusWidget() == page; }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

// F6 and Shift+F6 move the keyboard between the page and the boxes of the
// bars, round, in both directions; the boxes let F6 go.
TEST_F(FrameTest, F6MovesBetweenThePageAndTheBarsBoxes)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    auto* page = dynamic_cast<QWidget*>(frame.GetActiveChildFrame()->GetActiveView());
    QComboBox* pages = frame.Bars().GetFormBar()->GetPageCombo();
    QComboBox* zoom = frame.Bars().GetZoomBar()->GetZoomCombo();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(zoom, nullptr);
    // A view shown enables the boxes.
    pages->setEnabled(true);
    zoom->setEnabled(true);
    page->setFocusPolicy(Qt::StrongFocus);
    page->setFocus();
    Settle();
    const struct {
        Qt::KeyboardModifiers modifiers;
        QWidget* focused;
    } steps[] = {{{}, pages}, {{}, zoom}, {{}, page}, {Qt::ShiftModifier, zoom}, {Qt::ShiftModifier, pages},
        {Qt::ShiftModifier, page}};
    int step = 0;
    const auto press = [&step](const auto& steps) {
        for (const auto& s : steps) {
            SCOPED_TRACE(step++);
            QWidget* from = QApplication::focusWidget();
            ASSERT_NE(from, nullptr);
            QTest::keyClick(from, Qt::Key_F6, s.modifiers);
            Settle();
            QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(now == s.focused || (now && s.focused->isAncestorOf(now)))
                << (now ? now->metaObject()->className() : "none");
        }
    };
    press(steps);

    // A form with records to go to adds the record box, named, after the
    // zoom box.
    CRecordStateSource records;
    records.Publish({.hasForm = true, .index = 2, .count = 3, .multiInstance = true});
    frame.Bars().ObserveRecords(&records);
    frame.UpdateCommandUI();
    if (!frame.Bars().GetRecordBar()->isVisible()) {
        frame.GetCommandAction(ID_VIEW_RECORD_BAR)->trigger();
    }
    Settle();
    CInstanceEdit* box = frame.Bars().GetRecordBar()->GetInstanceEdit();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->accessibleName(), QStringLiteral("Record number"));
    EXPECT_EQ(box->accessibleDescription(), QStringLiteral("of 3"));
    const struct {
        Qt::KeyboardModifiers modifiers;
        QWidget* focused;
    } withRecords[] = {{{}, pages}, {{}, zoom}, {{}, box}, {{}, page}, {Qt::ShiftModifier, box}};
    press(withRecords);
    frame.Bars().ObserveRecords(nullptr);
}

// The Window menu ends with the open documents, numbered in the order they
// opened, the active one checked; choosing one makes its window the active
// one. Opened again, the menu lists them anew.
TEST_F(FrameTest, TheWindowMenuListsTheOpenDocuments)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    ASSERT_NE(frame.OpenDocumentFile(Package("b.pxtp")), nullptr);
    QMenu* windowMenu = nullptr;
    for (QAction* title : frame.menuBar()->actions()) {
        if (title->menu() && title->text() == QStringLiteral("&Window")) {
            windowMenu = title->menu();
        }
    }
    ASSERT_NE(windowMenu, nullptr);
    const auto entries = [windowMenu] {
        emit windowMenu->aboutToShow();
        QStringList listed;
        for (QAction* action : windowMenu->actions()) {
            if (action->isCheckable() && !action->data().isValid()) {
                listed.append((action->isChecked() ? QStringLiteral("* ") : QString()) + action->text());
            }
        }
        return listed;
    };
    const QList<QMdiSubWindow*> windows = frame.GetMdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 2);
    const QString a = windows[0]->windowTitle();
    const QString b = windows[1]->windowTitle();
    EXPECT_EQ(entries(), QStringList({QStringLiteral("&1 ") + a, QStringLiteral("* &2 ") + b}));
    const QList<QAction*> actions = windowMenu->actions();
    const auto first = std::find_if(actions.begin(), actions.end(),
        [](QAction* action) { return action->text().startsWith(QStringLiteral("&1 ")); });
    ASSERT_NE(first, actions.end());
    (*first)->trigger();
    EXPECT_EQ(frame.GetMdiArea()->activeSubWindow(), windows[0]);
    EXPECT_EQ(entries(), QStringList({QStringLiteral("* &1 ") + a, QStringLiteral("&2 ") + b}));
}

// The web site and the help commands open their pages, with or without a
// package.
TEST_F(FrameTest, WebSiteAndHelpOpenTheirPages)
{
    CPXTMainFrame& frame = Open();
    QList<QUrl> opened;
    frame.SetLinkOpener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    frame.UpdateCommandUI();
    for (const int id : {ID_WEB_SITE, ID_HELP_FINDER}) {
        ASSERT_TRUE(frame.GetCommandAction(id)->isEnabled()) << id;
        frame.GetCommandAction(id)->trigger();
    }
    EXPECT_TRUE(frame.RouteCommand(ID_HELP));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://www.orvane.example/")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://www.orvane.example/paxtile-rerori/help/")));
    EXPECT_EQ(opened[2], opened[1]);
    EXPECT_EQ(frame.GetCommandAction(ID_HELP_FINDER)->shortcut(), QKeySequence(Qt::Key_F1));
}

// A Close All stopped at a cancelled save question leaves no cancelled close
// behind: the next Exit asks again and ends the program.
TEST_F(FrameTest, ExitAfterAStoppedCloseAllEnds)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    m_log.saveAnswers = {false};
    frame.GetCommandAction(ID_FILE_CLOSE_ALL)->trigger();
    Settle();
    ASSERT_EQ(m_template->GetDocuments().size(), 1u);
    EXPECT_EQ(frame.IsCloseCancelled(), 0);
    EXPECT_TRUE(frame.close());
    EXPECT_EQ(m_log.saveQuestions, 2);
    Settle();
    EXPECT_TRUE(m_template->GetDocuments().empty());
}

// A screen reader learns of a read's or an export's progress window in a
// few dozen questions, each answered at a turn of the window: while one
// listens, the turns come often enough for it to find the window as it
// shows; without one, they come as the settings say.
TEST_F(FrameTest, TheDataFileTurnsComeOftenWhileAReaderListens)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    const struct {
        const char* what;
        bool reader;
        std::chrono::milliseconds set;
        std::chrono::milliseconds turn;
    } cases[] = {
        {"no reader", false, std::chrono::milliseconds(100), std::chrono::milliseconds(100)},
        {"a reader", true, std::chrono::milliseconds(100), CShellHost::kReaderDataFileTurn},
        {"a reader, a shorter turn set", true, std::chrono::milliseconds::zero(), std::chrono::milliseconds::zero()},
    };
    ASSERT_LT(CShellHost::kReaderDataFileTurn, std::chrono::milliseconds(100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.SetDataFileTurn(c.set);
        std::optional<CAccessibilityRecorder> reader;
        if (c.reader) {
            reader.emplace();
            ASSERT_TRUE(reader->Listening());
        } else {
            ASSERT_FALSE(QAccessible::isActive());
        }
        EXPECT_EQ(host.DataFileTurn(), c.turn);
    }
}

// A close of the window while a package is read (its events run between
// its steps) stops the reading and closes once it has ended: the window
// closed in the middle of a read left the program running with no window.
TEST_F(FrameTest, ACloseWhileAPackageIsReadStopsTheReadingAndCloses)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    host.SetFrame(&frame);
    const QString path = Package("big.pxtp");
    EXPECT_TRUE(host.GoOnReading(path));
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(host.GoOnReading(path)); // the reading is told to stop
    host.ReadingEnded();
    for (int i = 0; i < 250 && frame.isVisible(); ++i) {
        Settle();
    }
    EXPECT_FALSE(frame.isVisible());
    host.SetFrame(nullptr);
}

// A long export shows the output's progress window at its first turn, with
// the file's name and a Cancel; Cancel stops the export at its next turn,
// and so does a close of the main window, which closes once the export has
// ended.
TEST_F(FrameTest, ALongExportShowsItsProgressWithACancel)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "cancelled");
        CPXTMainFrame& frame = Open();
        Show(frame);
        CRecordingMessageSink sink;
        CShellHost host(*m_settings, sink);
        host.SetFrame(&frame);
        const QString path = m_dir.filePath(QStringLiteral("loans.xml"));
        EXPECT_TRUE(host.GoOnExporting(path));
        QProgressDialog* progress = frame.findChild<QProgressDialog*>();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_EQ(progress->labelText(), QStringLiteral("Exporting the data to '%1'...").arg(path));
        EXPECT_TRUE(frame.IsMakingOutput());
        EXPECT_TRUE(host.GoOnExporting(path));
        if (close) {
            EXPECT_FALSE(frame.close());
        } else {
            QPushButton* cancel = progress->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
        EXPECT_FALSE(host.GoOnExporting(path));
        host.ExportingEnded();
        EXPECT_FALSE(frame.IsMakingOutput());
        EXPECT_EQ(frame.findChild<QProgressDialog*>(), nullptr);
        for (int i = 0; close && i < 250 && frame.isVisible(); ++i) {
            Settle();
        }
        EXPECT_EQ(frame.isVisible(), !close);
        host.SetFrame(nullptr);
    }
}

// A save gives the window its turns (a paint, the window manager's ping):
// within a turn the person's input is held back, so that nothing typed
// changes the document under the save, and a close of the window waits for
// the save's end, then closes.
TEST_F(FrameTest, AWindowTurnOfASaveHoldsInputAndACloseWaitsForTheSave)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    host.SetFrame(&frame);
    auto* field = new QLineEdit(&frame);
    field->show();
    field->setFocus();
    Settle();
    QApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
    host.GiveSavingTurn();
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(frame.IsMakingOutput());
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    host.GiveSavingTurn();
    EXPECT_TRUE(frame.isVisible());
    host.SavingEnded();
    // Typing reaches the field again.
    QApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
    Settle();
    EXPECT_EQ(field->text(), QStringLiteral("b"));
    for (int i = 0; i < 250 && frame.isVisible(); ++i) {
        Settle();
    }
    EXPECT_FALSE(frame.isVisible());
    host.SetFrame(nullptr);
}

// A close is never lost to work that began as it came (a reading that
// ended and another that began, as Save as Image's export begins when its
// file dialog answers): the stop is asked again until the work has ended,
// and the window closes.
TEST_F(FrameTest, ACloseStopsWorkThatBeganAsItCame)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    host.SetFrame(&frame);
    const QString path = Package("big.pxtp");
    EXPECT_TRUE(host.GoOnReading(path));
    EXPECT_FALSE(frame.close());
    host.ReadingEnded();
    bool stopped = false;
    for (int i = 0; i < 250 && !stopped; ++i) {
        stopped = !host.GoOnReading(path);
        if (!stopped) {
            Settle();
        }
    }
    EXPECT_TRUE(stopped);
    host.ReadingEnded();
    for (int i = 0; i < 250 && frame.isVisible(); ++i) {
        Settle();
    }
    EXPECT_FALSE(frame.isVisible());
    host.SetFrame(nullptr);
}

// A refusal that comes while a package is read (a budget the package
// passed) takes the place of the reading's progress window: the window goes
// and holds no input back, so that Return, Escape and a click on OK answer
// the box, and a close of the main window ends the box and the reading.
TEST_F(FrameTest, ABoxWhileAPackageIsReadTakesTheKeysAndTheProgressWindowGoes)
{
    enum class Answer { Return, Escape, ClickOk, CloseMainWindow };
    for (const Answer how : {Answer::Return, Answer::Escape, Answer::ClickOk, Answer::CloseMainWindow}) {
        SCOPED_TRACE(int(how));
        CPXTMainFrame& frame = Open();
        Show(frame);
        CMessageBoxSink sink;
        sink.SetParent(&frame);
        CShellHost host(*m_settings, sink);
        host.SetFrame(&frame);
        const QString path = Package("big.pxtp");
        ASSERT_TRUE(host.GoOnReading(path));
        const auto progressShown = [] {
            int shown = 0;
            for (const QWidget* window : QApplication::topLevelWidgets()) {
                shown += qobject_cast<const QProgressDialog*>(window) && window->isVisible() ? 1 : 0;
            }
            return shown;
        };
        EXPECT_EQ(progressShown(), 1);
        bool answered = false;
        int progressUnderBox = -1;
        int tries = 0;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible()) {
                    box = found;
                }
            }
            if (!box) {
                return;
            }
            if (++tries > 10) {
                box->done(QMessageBox::Cancel); // the keys did not reach it
                return;
            }
            if (answered) {
                return;
            }
            answered = true;
            progressUnderBox = progressShown();
            switch (how) {
            case Answer::Return:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Answer::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Answer::ClickOk:
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                break;
            case Answer::CloseMainWindow:
                frame.close();
                break;
            }
        });
        answer.start();
        const MessageAnswer got = host.Messages().Show(IDS_OPEN_PAST_WORK_LIMIT, {path}, MessageIcon::Error);
        answer.stop();
        EXPECT_TRUE(answered);
        EXPECT_EQ(progressUnderBox, 0);
        EXPECT_LE(tries, 10);
        EXPECT_EQ(got, MessageAnswer::Ok);
        // The reading goes on after an answer and stops after a close.
        EXPECT_EQ(host.GoOnReading(path), how != Answer::CloseMainWindow);
        host.ReadingEnded();
        if (how == Answer::CloseMainWindow) {
            for (int i = 0; i < 250 && frame.isVisible(); ++i) {
                Settle();
            }
            EXPECT_FALSE(frame.isVisible());
        }
        host.SetFrame(nullptr);
    }
}

// A box that follows another at once (a close's question answered Ja, and
// the box of the save that Ja began) has the keyboard, and a reader is told
// of it last: the window the person worked in, which the question gives the
// keyboard back to as it goes, does not take the activation from it as that
// hand-back arrives. Once the box is answered, the field has the keyboard
// again.
TEST_F(FrameTest, ABoxRightAfterAnotherHasTheKeyboardAndIsHeardLast)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    auto* field = new QLineEdit(&frame);
    field->setAccessibleName(QStringLiteral("Substitute"));
    field->show();
    frame.activateWindow();
    if (!QTest::qWaitForWindowActive(&frame)) {
        GTEST_SKIP() << "the platform activates no window";
    }
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    CMessageBoxSink sink;
    sink.SetParent(&frame);
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    struct Seen {
        bool shown = false;
        bool active = false;
        QString lastFocus;
    };
    Seen question;
    Seen kept;
    Seen* now = &question;
    QTimer answer;
    answer.setInterval(20);
    int turnsUp = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        for (const auto& event : recorder.TakeAll()) {
            if (event.type == QAccessible::Focus) {
                now->lastFocus = event.name;
            }
        }
        if (!std::exchange(now->shown, true) && now == &kept) {
            // The desktop's answer to the question's hand-back of the
            // keyboard comes once the next box is up: the main window is
            // made active.
            QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
                frame.windowHandle(), Qt::ActiveWindowFocusReason);
            return;
        }
        // Answered once the box has the keyboard and a reader was told of
        // it, or after a long while without.
        now->active = QApplication::activeWindow() == box;
        const QWidget* focused = QApplication::focusWidget();
        const bool heard = now->active && !now->lastFocus.isEmpty() && focused && box->isAncestorOf(focused);
        if (heard || ++turnsUp > 250) {
            turnsUp = 0;
            box->done(box->button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok);
        }
    });
    answer.start();
    ASSERT_EQ(
        sink.Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNoCancel), MessageAnswer::Yes);
    now = &kept;
    sink.Show(IDS_KEPT_DESPITE_CHECKS, {QString(), QStringLiteral("Remaining days")}, MessageIcon::Information);
    answer.stop();
    EXPECT_TRUE(question.shown);
    EXPECT_TRUE(question.active);
    EXPECT_EQ(question.lastFocus, QStringLiteral("Yes"));
    EXPECT_TRUE(kept.shown);
    EXPECT_TRUE(kept.active);
    EXPECT_EQ(kept.lastFocus, QStringLiteral("OK"));
    EXPECT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
}

// A dialog the person opens right after a box went (Save as Image's file
// dialog at once after a print's end; a dialog shown held, or a modal one)
// keeps the keyboard: the hand-back of the keyboard that the box began,
// which comes at the window's next turn, does not make the window behind
// active over the dialog, so that a reader hears nothing of that window's
// field and what the person types reaches the dialog.
TEST_F(FrameTest, TheKeyboardsHandBackNeverTakesItFromADialogThatCameAfter)
{
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "a dialog shown held" : "a modal dialog");
        CPXTMainFrame& frame = Open();
        Show(frame);
        auto* field = new QLineEdit(&frame);
        field->setAccessibleName(QStringLiteral("Substitute"));
        field->show();
        frame.activateWindow();
        if (!QTest::qWaitForWindowActive(&frame)) {
            GTEST_SKIP() << "the platform activates no window";
        }
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
        CMessageBoxSink sink;
        sink.SetParent(&frame);
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->done(QMessageBox::Ok);
            }
        });
        answer.start();
        sink.Show(IDS_KEPT_DESPITE_CHECKS, {QString(), QStringLiteral("Remaining days")}, MessageIcon::Information);
        answer.stop();
        // At once, before the window's next turn.
        CAccessibilityRecorder recorder;
        ASSERT_TRUE(recorder.Listening());
        struct CActivations final : public QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::WindowActivate ? 1 : 0;
                return false;
            }
        } frameActivations;
        frame.installEventFilter(&frameActivations);
        QDialog dialog(&frame);
        auto* name = new QLineEdit(&dialog);
        name->setFocus();
        if (held) {
            OpenHeld(dialog);
        } else {
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.show();
            dialog.activateWindow();
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The turns that the hand-back of the keyboard comes in.
        for (int i = 0; i < 5; ++i) {
            Settle();
        }
        EXPECT_EQ(frameActivations.count, 0);
        EXPECT_EQ(QApplication::activeWindow(), &dialog);
        EXPECT_EQ(QApplication::focusWidget(), name);
        for (const auto& event : recorder.TakeAll()) {
            EXPECT_FALSE(event.type == QAccessible::Focus && event.name == QStringLiteral("Substitute"));
        }
        frame.removeEventFilter(&frameActivations);
        dialog.done(QDialog::Rejected);
    }
}

// The screen resolution the model places controls by is the view's: 96
// device-independent pixels to the inch, the resolution the layouts under
// them are drawn at, on a desktop of any logical resolution and while
// printing. The model reads it through the shell's host.
TEST_F(FrameTest, ScreenDpiIsTheViewResolution)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    const QByteArray expected = qgetenv(kExpectedLogicalDpi);
    if (!expected.isEmpty()) {
        // Run by the test below: the desktop's resolution took.
        ASSERT_EQ(qRound(frame.screen()->logicalDotsPerInchX()), expected.toInt());
    }
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    EXPECT_EQ(host.GetScreenDpiX(), 96); // no frame yet
    host.SetFrame(&frame);
    EXPECT_EQ(frame.GetScreenDpiX(), 96);
    EXPECT_EQ(host.GetScreenDpiX(), 96);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    m_log.printing = true;
    EXPECT_EQ(frame.GetScreenDpiX(), 96);
    m_log.printing = false;
    EXPECT_EQ(frame.GetScreenDpiX(), 96);
    host.SetFrame(nullptr);
}

// The same on a desktop whose logical resolution is 120 dpi with no device
// pixel ratio to absorb it: this test program runs the test above once more
// under that desktop.
TEST_F(FrameTest, ScreenDpiIsTheViewResolutionAt120Dpi)
{
    if (qEnvironmentVariableIsSet(kExpectedLogicalDpi)) {
        GTEST_SKIP() << "the run under a 120-dpi desktop";
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("120"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR_ROUNDING_POLICY"), QStringLiteral("Round"));
    environment.insert(QString::fromLatin1(kExpectedLogicalDpi), QStringLiteral("120"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=FrameTest.ScreenDpiIsTheViewResolution")});
    ASSERT_TRUE(program.waitForFinished(120000));
    const QString output = QString::fromUtf8(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The language: English has no translation file; German without
// "Velqua.qm" keeps the English texts and is stored at close; French is
// never offered, Dutch only with its file.
TEST_F(FrameTest, LanguageCommands)
{
    CPXTMainFrame& frame = Open();
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.GetCommandAction(ID_LANGUAGE_GERMAN)->isChecked());
    EXPECT_FALSE(frame.GetCommandAction(ID_LANGUAGE_FRENCH)->isEnabled());
    EXPECT_EQ(frame.GetCommandAction(ID_LANGUAGE_DUTCH)->isEnabled(),
        QFile::exists(LanguageFolder() + QStringLiteral("/Orrinel.qm")));
    frame.GetCommandAction(ID_LANGUAGE_ENGLISH)->trigger();
    EXPECT_EQ(frame.Voice().Language(), kLanguageEnglish);
    EXPECT_TRUE(frame.GetCommandAction(ID_LANGUAGE_ENGLISH)->isChecked());
    EXPECT_FALSE(frame.GetCommandAction(ID_LANGUAGE_GERMAN)->isChecked());
    EXPECT_EQ(frame.Bars().GetFileBar()->windowTitle(), QStringLiteral("File"));
    frame.close();
    EXPECT_EQ(CShellSettings(m_settings->FileName()).ReadLanguage(), kLanguageEnglish);
    EXPECT_EQ(LanguageFileName(kLanguageGerman), QStringLiteral("Velqua.qm"));
    EXPECT_EQ(LanguageFileName(kLanguageFrench), QStringLiteral("Tamsel.qm"));
    EXPECT_EQ(LanguageFileName(kLanguageDutch), QStringLiteral("Orrinel.qm"));
    EXPECT_TRUE(LanguageFileName(kLanguageEnglish).isEmpty());
}

// An unavailable entry of a menu is met with the arrow keys as any other
// (a reader hears it, and that it is unavailable, where it was passed
// without a word), and a sub-menu whose entries are all unavailable opens
// on an unavailable first entry that says why, where it would sound empty.
TEST_F(FrameTest, TheArrowsStopOnUnavailableEntriesAndAnEmptyMenuSaysWhy)
{
    CPXTMainFrame& frame = Open();
    Show(frame);
    // The sub-menu holding a command.
    const auto subMenuOf = [&frame](int id) -> QMenu* {
        for (QMenu* menu : frame.findChildren<QMenu*>()) {
            if (menu->actions().contains(frame.GetCommandAction(id)) && menu->menuAction()->text() != QString()
                && !frame.menuBar()->actions().contains(menu->menuAction())) {
                return menu;
            }
        }
        return nullptr;
    };
    // The entries the Down key reaches from the opening of the menu, once
    // round.
    const auto walk = [](QMenu& menu) {
        QStringList met;
        menu.popup(QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(&menu, Qt::Key_Down);
            const QAction* active = menu.activeAction();
            const QString name = active ? QString(active->text()).remove(u'&') : QStringLiteral("(none)");
            if (!met.isEmpty() && name == met.front()) {
                break;
            }
            met.append(name + (active && !active->isEnabled() ? QStringLiteral(" (unavailable)") : QString()));
        }
        menu.hide();
        return met;
    };

    QMenu* language = subMenuOf(ID_LANGUAGE_FRENCH);
    ASSERT_NE(language, nullptr);
    emit frame.menuBar()->actions().value(0)->menu()->aboutToShow();
    ASSERT_FALSE(frame.GetCommandAction(ID_LANGUAGE_FRENCH)->isEnabled());
    const QStringList languages = walk(*language);
    EXPECT_TRUE(languages.contains(QStringLiteral("French (unavailable)"))) << languages.join(u'|').toStdString();
    EXPECT_EQ(languages.size(), 4) << languages.join(u'|').toStdString();

    // The form's languages: without a document, and with one whose form
    // has no other language (the fake view offers none).
    QMenu* formLanguage = subMenuOf(ID_FORM_LANGUAGE_FRENCH);
    ASSERT_NE(formLanguage, nullptr);
    const QString noForm = QCoreApplication::translate("Menu", "No form is open");
    const QString oneLanguage = QCoreApplication::translate("Menu", "The form has no other language");
    EXPECT_EQ(walk(*formLanguage).value(0), noForm + QStringLiteral(" (unavailable)"));
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    EXPECT_EQ(walk(*formLanguage).value(0), oneLanguage + QStringLiteral(" (unavailable)"));
    // A menu with an entry to choose says nothing of the kind.
    for (const QAction* action : language->actions()) {
        EXPECT_FALSE(action->isVisible() && (action->text() == noForm || action->text() == oneLanguage));
    }
}

// With the translations beside the program: the first start is German,
// and each switch retitles at once the menu bar, a toolbar, a highlight
// check box, an open settings sheet and the search window (the status panes:
// ApplicationRoundTrip.StatusPanesShowInstanceAndPage). French is never
// offered in the menu, yet a stored French loads its file. The language is
// stored at close and the next frame starts in it.
TEST_F(FrameTest, LanguageSwitchRetitlesAtOnceAndIsRemembered)
{
    const QString pinned = LanguageFolder();
    const auto restore = qScopeGuard([&pinned] { SetLanguageFolder(pinned); });
    SetLanguageFolder(DataFolder());
    for (const int language : {kLanguageGerman, kLanguageFrench, kLanguageDutch}) {
        ASSERT_TRUE(QFile::exists(DataFolder() + u'/' + LanguageFileName(language))) << language;
    }
    const struct {
        int language;
        const char* fileMenu;
        const char* fileBar;
        const char* mandatoryBox;
        const char* sheetTitle;
        const char* searchTitle;
        // What failed, in the person's terms: the speech service of this
        // system could not be reached.
        const char* speechFailed;
        // The notice of the switch, in the language chosen (none for the
        // language the frame starts in).
        const char* switchTold;
    } cases[] = {
        {kLanguageGerman, "&Datei", "Datei", "Pflichtfelder hervorheben", "Einstellungen von Paxtile Rerori",
            "Instanz suchen", "Die Sprachausgabe ist aus: Der Sprachdienst (speech-dispatcher) war nicht erreichbar.",
            ""},
        {kLanguageEnglish, "&File", "File", "Highlight Mandatory Fields", "Paxtile Rerori Settings", "Search Instance",
            "Speech output is off: the speech service (speech-dispatcher) could not be reached.", "Language: English"},
        {kLanguageDutch, "&Bestand", "Bestand", "Verplichte velden markeren", "Instellingen van Paxtile Rerori",
            "Instantie zoeken", "Spraakuitvoer staat uit: de spraakdienst (speech-dispatcher) kon niet worden bereikt.",
            "Taal: Nederlands"},
        {kLanguageFrench, "&Fichier", "Fichier", "Champs obligatoires en \u00e9vidence",
            "Param\u00e8tres de Paxtile Rerori", "Rechercher une instance",
            "La sortie vocale est d\u00e9sactiv\u00e9e : le service vocal (speech-dispatcher) n'a pas pu \u00eatre "
            "joint.",
            "Langue : fran\u00e7ais"},
    };
    CPXTMainFrame& frame = Open();
    CConfigurationDlg sheet(*m_settings, m_host.Messages());
    sheet.show();
    for (const auto& c : cases) {
        if (c.language == kLanguageFrench) {
            EXPECT_FALSE(frame.GetCommandAction(ID_LANGUAGE_FRENCH)->isEnabled());
            frame.SetLanguage(c.language);
        } else if (c.language != frame.Voice().Language()) {
            ASSERT_TRUE(frame.GetCommandAction(ID_LANGUAGE_ENGLISH + c.language - kLanguageEnglish)->isEnabled());
            frame.GetCommandAction(ID_LANGUAGE_ENGLISH + c.language - kLanguageEnglish)->trigger();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_EQ(frame.Voice().Language(), c.language);
        // A reader hears the switch.
        EXPECT_EQ(frame.Voice().Notice()->text(), QString::fromUtf8(c.switchTold)) << c.language;
        EXPECT_EQ(frame.Voice().Notice()->isVisibleTo(&frame), *c.switchTold != '\0') << c.language;
        EXPECT_EQ(frame.menuBar()->actions().value(0)->text(), QString::fromUtf8(c.fileMenu)) << c.language;
        EXPECT_EQ(frame.Bars().GetFileBar()->windowTitle(), QString::fromUtf8(c.fileBar)) << c.language;
        EXPECT_EQ(frame.Bars().GetHighlightCheckBox(ID_HIGHLIGHT_MANDATORY)->text(), QString::fromUtf8(c.mandatoryBox))
            << c.language;
        EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8(c.sheetTitle)) << c.language;
        EXPECT_EQ(frame.GetSearchDialog()->windowTitle(), QString::fromUtf8(c.searchTitle)) << c.language;
        EXPECT_EQ(LoadString(IDS_SPEECH_INIT_FAILED), QString::fromUtf8(c.speechFailed)) << c.language;
        // No two entries of the menu bar or of one menu share a mnemonic, in
        // any of the languages.
        std::vector<const QWidget*> menus = {frame.menuBar()};
        for (const QMenu* menu : frame.findChildren<QMenu*>()) {
            menus.push_back(menu);
        }
        for (const QWidget* menu : menus) {
            std::map<QKeySequence, QString> owners;
            for (const QAction* action : menu->actions()) {
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                if (action->isSeparator() || key.isEmpty()) {
                    continue;
                }
                const auto [owner, added] = owners.emplace(key, action->text());
                EXPECT_TRUE(added) << c.language << ": " << action->text().toStdString() << " and "
                                   << owner->second.toStdString();
            }
        }
        // Nor do two controls of one dialog, Qt's own buttons and fields
        // in Qt's translation of the language included: a shared letter
        // can press the wrong one (Alt+P saved without the password).
        CFileDialogX save(true, QStringLiteral("pxtp"), QString(), {QStringLiteral("Packages (*.pxtp)")});
        CFileDialogX open(false, QStringLiteral("pxtp"), QString(), {QStringLiteral("Packages (*.pxtp)")});
        CFormPropertiesDlg properties;
        CAboutDlg about;
        CRecordingMessageSink sink;
        CAttDisplayDlg attachments(sink);
        CUpdateDlg update(QString(), QString(), {}, sink);
        QPrinter printer;
        CPrintDialogX print(&printer, sink);
        const std::pair<const char*, QWidget*> dialogs[] = {{"save", &save}, {"open", &open}, {"settings", &sheet},
            {"search", frame.GetSearchDialog()}, {"properties", &properties}, {"about", &about},
            {"attachments", &attachments}, {"update", &update}, {"print", &print}};
        // Two pairs of Qt's own German print dialog share letters between
        // themselves (Qt's translation, not ours): none of ours may join them.
        const std::set<std::string> qtOwn = {"Ausgabe&datei: and &Drucken", "&Eigenschaften and &Einstellungen >>"};
        for (const auto& [name, dialog] : dialogs) {
            for (const std::string& clash : SharedMnemonics(*dialog)) {
                if (!qtOwn.contains(clash)) {
                    ADD_FAILURE() << c.language << " " << name << ": " << clash;
                }
            }
        }
    }
    ASSERT_EQ(frame.Voice().Language(), kLanguageFrench);
    frame.close();
    EXPECT_EQ(CShellSettings(m_settings->FileName()).ReadLanguage(), kLanguageFrench);

    // The stored French loads its file at the next start, checked though
    // never offered.
    m_settings = std::make_unique<CShellSettings>(m_settings->FileName());
    CPXTMainFrame& next = Open();
    next.UpdateCommandUI();
    EXPECT_EQ(next.Voice().Language(), kLanguageFrench);
    EXPECT_TRUE(next.GetCommandAction(ID_LANGUAGE_FRENCH)->isChecked());
    EXPECT_FALSE(next.GetCommandAction(ID_LANGUAGE_FRENCH)->isEnabled());
    EXPECT_EQ(next.menuBar()->actions().value(0)->text(), QStringLiteral("&Fichier"));
}

// A reader keeps the names of the menu entries it has met (Qt tells it of
// no new name of an entry): a language switch makes the menus anew, so
// that each entry a reader meets is a new accessible object named in the
// new language, and the objects it met are gone. The commands' keys,
// checks, enabled states and texts (a recent file) stay, and the Window
// menu lists the open documents at once.
TEST_F(FrameTest, ALanguageSwitchMakesTheMenusAnewForReaders)
{
    const QString pinned = LanguageFolder();
    const auto restore = qScopeGuard([&pinned] { SetLanguageFolder(pinned); });
    SetLanguageFolder(DataFolder());
    CPXTMainFrame& frame = Open();
    Show(frame);
    ASSERT_EQ(frame.Voice().Language(), kLanguageGerman);
    ASSERT_NE(frame.OpenDocumentFile(Package("a.pxtp")), nullptr);
    ASSERT_NE(frame.OpenDocumentFile(Package("b.pxtp")), nullptr);
    QAction* recent = frame.GetCommandAction(ID_FILE_MRU_FILE1);
    recent->setText(QStringLiteral("&1 a.pxtp"));
    frame.UpdateCommandUI();
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());

    // What a reader meets: the menu bar's entries and every menu's entries,
    // by object and name.
    struct Met {
        QAccessible::Id id;
        QString name;
    };
    const auto meet = [&frame] {
        std::vector<Met> met;
        const auto add = [&met](QAccessibleInterface* node) {
            for (int i = 0; node && i < node->childCount(); ++i) {
                QAccessibleInterface* entry = node->child(i);
                met.push_back({QAccessible::uniqueId(entry), entry->text(QAccessible::Name)});
            }
        };
        add(QAccessible::queryAccessibleInterface(frame.menuBar()));
        for (QAction* title : frame.menuBar()->actions()) {
            add(QAccessible::queryAccessibleInterface(title->menu()));
        }
        return met;
    };
    // The commands of each menu (no separators, no documents listed).
    const auto menus = [&frame] {
        std::vector<QList<QAction*>> entries;
        for (QAction* title : frame.menuBar()->actions()) {
            QList<QAction*> commands;
            for (QAction* action : title->menu()->actions()) {
                if (action->data().isValid()) {
                    commands.append(action);
                }
            }
            entries.push_back(commands);
        }
        return entries;
    };
    // Each menu opened once (the Window menu lists the documents).
    for (QAction* title : frame.menuBar()->actions()) {
        emit title->menu()->aboutToShow();
    }
    const std::vector<Met> before = meet();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before[0].name, QStringLiteral("Datei"));
    const std::vector<QList<QAction*>> commandsBefore = menus();
    const bool saveEnabled = frame.GetCommandAction(ID_FILE_SAVE)->isEnabled();

    frame.GetCommandAction(ID_LANGUAGE_ENGLISH)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::vector<Met> after = meet();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].name, QStringLiteral("File"));
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].name.toStdString());
        EXPECT_EQ(QAccessible::accessibleInterface(before[i].id), nullptr) << before[i].name.toStdString();
        for (const Met& old : before) {
            EXPECT_NE(after[i].id, old.id);
        }
    }
    // The commands stay as they were, in the same places.
    const std::vector<QList<QAction*>> commandsAfter = menus();
    ASSERT_EQ(commandsAfter.size(), commandsBefore.size());
    for (size_t i = 0; i < commandsAfter.size(); ++i) {
        EXPECT_EQ(commandsAfter[i], commandsBefore[i]) << i;
    }
    EXPECT_EQ(frame.GetCommandAction(ID_OPEN_PACKAGE)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(frame.GetCommandAction(ID_LANGUAGE_ENGLISH)->isChecked());
    EXPECT_FALSE(frame.GetCommandAction(ID_LANGUAGE_GERMAN)->isChecked());
    EXPECT_EQ(frame.GetCommandAction(ID_FILE_SAVE)->isEnabled(), saveEnabled);
    EXPECT_EQ(recent->text(), QStringLiteral("&1 a.pxtp"));
    EXPECT_TRUE(commandsAfter[0].contains(recent));
    // The Window menu lists the documents, the active one checked.
    QStringList listed;
    QList<QAction*> windowEntries;
    for (QAction* title : frame.menuBar()->actions()) {
        if (title->text() == QStringLiteral("&Window")) {
            windowEntries = title->menu()->actions();
        }
    }
    for (QAction* action : windowEntries) {
        if (action->isCheckable() && !action->data().isValid()) {
            listed.append((action->isChecked() ? QStringLiteral("* ") : QString()) + action->text().left(3));
        }
    }
    EXPECT_EQ(listed, QStringList({QStringLiteral("&1 "), QStringLiteral("* &2 ")}));
}

// A script problem goes to the status bar and the log, never to a message
// box: scripts run after every committed value.
TEST_F(FrameTest, ScriptProblemsGoToTheStatusBar)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    ScriptProblem problem;
    problem.kind = ScriptProblem::Kind::Run;
    problem.source = ScriptProblem::Source::Calculation;
    problem.name = QStringLiteral("remaining");
    problem.message = QStringLiteral("notDefined is not defined");
    problem.line = 3;
    host.ScriptHost().ReportScriptProblem(problem); // no frame yet: the log only

    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    host.ScriptHost().ReportScriptProblem(problem);
    EXPECT_EQ(frame.statusBar()->currentMessage(), DescribeScriptProblem(problem));
    EXPECT_TRUE(frame.statusBar()->currentMessage().contains(QStringLiteral("remaining")));
    EXPECT_TRUE(sink.m_messages.empty());
    host.SetFrame(nullptr);
}

// Fields a change left not recalculated are a notice, seen and heard, that
// covers the bar's message: the script problem the bar shows just then (the
// engine started again, which is why) is told with it, first; a bar showing
// something else adds nothing to it.
TEST_F(FrameTest, ANoticeOfFieldsNotRecalculatedKeepsTheProblemThatLeftThem)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    ScriptProblem gone;
    gone.kind = ScriptProblem::Kind::EngineGone;
    gone.source = ScriptProblem::Source::Calculation;
    const QStringList names {QStringLiteral("remaining")};
    const QString notice = DescribeNotRecalculated(names);

    host.ScriptHost().ReportScriptProblem(gone);
    host.ScriptHost().ReportNotRecalculated(names);
    EXPECT_EQ(frame.Voice().Notice()->text(), DescribeScriptProblem(gone) + u' ' + notice);

    host.ScriptHost().ReportScriptProblem(gone);
    frame.statusBar()->showMessage(QStringLiteral("Gespeichert"));
    host.ScriptHost().ReportNotRecalculated(names);
    EXPECT_EQ(frame.Voice().Notice()->text(), notice);
    host.SetFrame(nullptr);
}

// A notice or a script's problem wider than the bar is cut there: the whole
// of it is the tool tip while it shows (marked up, so that the tip wraps
// it, a stranger's "<" kept as a letter), and no tip stays once it went.
TEST_F(FrameTest, ALongStatusTextIsWholeInItsToolTip)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    ScriptProblem problem;
    problem.kind = ScriptProblem::Kind::Run;
    problem.source = ScriptProblem::Source::Calculation;
    problem.name = QStringLiteral("remaining");
    problem.message = QStringLiteral("<b>not bold</b> ") + QStringLiteral("a long reason ").repeated(40);
    const QString described = DescribeScriptProblem(problem);
    const auto wholeIn = [](const QString& tip, const QString& text) {
        QTextDocument shown;
        shown.setHtml(tip);
        return shown.toPlainText() == text;
    };

    host.ScriptHost().ReportScriptProblem(problem);
    ASSERT_EQ(frame.statusBar()->currentMessage(), described);
    EXPECT_GT(frame.statusBar()->fontMetrics().horizontalAdvance(described), frame.statusBar()->width());
    EXPECT_TRUE(wholeIn(frame.statusBar()->toolTip(), described)) << frame.statusBar()->toolTip().toStdString();
    frame.statusBar()->clearMessage();
    EXPECT_TRUE(frame.statusBar()->toolTip().isEmpty());

    const QStringList names {QStringLiteral("remaining")};
    host.ScriptHost().ReportNotRecalculated(names);
    CStatusNotice* notice = frame.Voice().Notice();
    EXPECT_TRUE(wholeIn(notice->toolTip(), notice->text()));
    notice->Withdraw(notice->text());
    EXPECT_TRUE(notice->toolTip().isEmpty());
    host.SetFrame(nullptr);
}

// A script's error and the names of a form are a stranger's texts: the
// status bar shows what a message carries of them, however long the error
// the script threw or the name the form gave.
TEST_F(FrameTest, AScriptProblemIsCutInTheStatusBar)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    const struct {
        const char* what;
        ScriptProblem::Kind kind;
        QString name;
        QString message;
    } cases[] = {
        {"an error of 500,000 lines", ScriptProblem::Kind::Run, QStringLiteral("remaining"),
            QStringLiteral("Error: line\n").repeated(500000)},
        {"an error of 100,000 letters", ScriptProblem::Kind::Run, QStringLiteral("remaining"), QString(100000, u'e')},
        {"a name of 1,000,000 letters", ScriptProblem::Kind::Run, QString(1000000, u'n'), QStringLiteral("oops")},
        {"a value too large for a long name", ScriptProblem::Kind::ValueTooLarge, QString(1000000, u'n'), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptProblem problem;
        problem.kind = c.kind;
        problem.source = ScriptProblem::Source::Calculation;
        problem.name = c.name;
        problem.message = c.message;
        problem.line = 3;
        problem.sizeLimitKiB = 64;
        host.ScriptHost().ReportScriptProblem(problem);
        const QString shown = frame.statusBar()->currentMessage();
        EXPECT_EQ(shown, DescribeScriptProblem(problem));
        EXPECT_LE(shown.size(), 2 * kMostArgumentCharacters + 200);
        EXPECT_LE(shown.count(u'\n'), kMostArgumentLines);
        EXPECT_TRUE(shown.contains(CutForMessage(c.name))) << shown.left(200).toStdString();
        EXPECT_TRUE(shown.contains(CutForMessage(c.message))) << shown.left(200).toStdString();
    }
    EXPECT_TRUE(sink.m_messages.empty());
    host.SetFrame(nullptr);
}

// What a form does not do as written is logged and told once per package
// in the status bar's notice, never in a box: a clerk cannot mend it, and an
// unattended start must not wait on it.
TEST_F(FrameTest, FormFindingsAreANoticeOncePerPackage)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    const QStringList findings {QStringLiteral("form-package.xml, line 4: the default locale 'en' is not understood")};
    const QString notice = FormatString(IDS_FORM_FINDINGS_NOTICE, {QStringLiteral("old.pxtp")});
    host.ReportFormFindings(QStringLiteral("/forms/old.pxtp"), findings);
    EXPECT_EQ(frame.Voice().Notice()->text(), notice);
    frame.Voice().Notice()->clear();
    // Opened again, and beside it another package.
    host.ReportFormFindings(QStringLiteral("/forms/old.pxtp"), findings);
    EXPECT_EQ(frame.Voice().Notice()->text(), QString());
    host.ReportFormFindings(QStringLiteral("/forms/other/old.pxtp"), findings);
    EXPECT_EQ(frame.Voice().Notice()->text(), notice);
    EXPECT_TRUE(sink.m_messages.empty());
    host.SetFrame(nullptr);
}

// The view's reports of pages shown or hidden and of a print's progress
// reach the status bar's notice: the pages one commit changed in one
// notice, the progress at its pace (its first step tells nothing).
TEST_F(FrameTest, PagesShownAndAPrintsProgressAreNotices)
{
    CRecordingMessageSink sink;
    CShellHost host(*m_settings, sink);
    CPXTMainFrame& frame = Open();
    host.SetFrame(&frame);
    frame.Voice().SetProgressGap(std::chrono::milliseconds(0));
    IViewFrame& view = host;
    view.ReportPagesShown({{QStringLiteral("Remedial plan"), true, 2, 3}, {QStringLiteral("Notes"), false, 0, 3}});
    EXPECT_EQ(frame.Voice().Notice()->text(), QStringLiteral("Page 2 of 3: Remedial plan; Page hidden: Notes"));
    view.ReportPrintProgress(1, 20, true);
    EXPECT_EQ(frame.Voice().Notice()->text(), QStringLiteral("Page 2 of 3: Remedial plan; Page hidden: Notes"));
    view.ReportPrintProgress(2, 20, true);
    EXPECT_EQ(frame.Voice().Notice()->text(), QStringLiteral("Printing: Instance 2 of 20"));
    EXPECT_TRUE(sink.m_messages.empty());
    host.SetFrame(nullptr);
}

// What the status bar says of a script is in the person's language: under
// each translation file every kind of problem reads otherwise than in
// English, and no place a problem names (a calculation, a button's script,
// an input rule ...) stays English inside it. The engine's own message is
// the engine's.
TEST(ScriptProblemText, IsToldInThePersonsLanguage)
{
    using Kind = ScriptProblem::Kind;
    using Source = ScriptProblem::Source;
    const Kind kinds[] = {Kind::Compile, Kind::Run, Kind::TimeLimit, Kind::MemoryLimit, Kind::BusyLimit,
        Kind::DocumentMemoryLimit, Kind::ValueTooLarge, Kind::ValuesTooLarge, Kind::Rejection};
    const Source sources[] = {Source::Calculation, Source::Validation, Source::Default, Source::Init, Source::Button,
        Source::Hook, Source::Value, Source::Job, Source::Internal, Source::Pattern};
    const auto problemOf = [](Kind kind, Source source, int line) {
        ScriptProblem problem;
        problem.kind = kind;
        problem.source = source;
        problem.name = QStringLiteral("Ω1");
        problem.message = QStringLiteral("boom");
        problem.line = line;
        problem.timeLimitMs = 250;
        problem.memoryLimitMiB = 64;
        problem.sizeLimitKiB = 512;
        return problem;
    };
    // The place as English names it: what stands between "Script error in "
    // and the message.
    const auto englishPlace = [&](Source source) {
        QString text = DescribeScriptProblem(problemOf(Kind::Run, source, 0));
        if (source == Source::Pattern) {
            return text.mid(text.indexOf(QStringLiteral(" in ")) + 4).chopped(6);
        }
        return text.mid(16).chopped(6);
    };
    for (const int language : {kLanguageGerman, kLanguageFrench, kLanguageDutch}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(DataFolder() + u'/' + LanguageFileName(language))) << language;
        std::vector<std::pair<ScriptProblem, QString>> english;
        for (const Kind kind : kinds) {
            for (const Source source : sources) {
                for (const int line : {0, 3}) {
                    // A time limit reads one way for a script that runs again
                    // and another for one that is stopped.
                    for (const bool blocked : {false, true}) {
                        english.emplace_back(problemOf(kind, source, line), QString());
                        english.back().first.blocked = blocked;
                        english.back().second = DescribeScriptProblem(english.back().first);
                    }
                }
            }
        }
        QStringList places;
        for (const Source source : sources) {
            places.append(englishPlace(source));
        }
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        for (const auto& [problem, text] : english) {
            const QString told = DescribeScriptProblem(problem);
            EXPECT_NE(told, text) << language;
            for (const QString& place : places) {
                EXPECT_FALSE(told.contains(place)) << language << ": " << told.toStdString();
            }
        }
    }
}

// A question with Cancel decides whether a window closes: Escape and the
// box's close button answer Cancel, never No (one key press would drop a
// filled form). A question without Cancel keeps Escape as No.
TEST(MessageBoxSink, EscapeAndTheCloseButtonCancelAQuestionThatOffersCancel)
{
    struct Case {
        MessageButtons buttons;
        bool escape; // else the box's close button
        MessageAnswer expected;
    } const cases[] = {
        {MessageButtons::YesNoCancel, true, MessageAnswer::Cancel},
        {MessageButtons::YesNoCancel, false, MessageAnswer::Cancel},
        {MessageButtons::OkCancel, true, MessageAnswer::Cancel},
        {MessageButtons::YesNo, true, MessageAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.buttons)) + (c.escape ? " Escape" : " close button"));
        CMessageBoxSink sink;
        UserMessage message;
        message.text = QStringLiteral("Do you want to save the changes done to the form?");
        message.icon = MessageIcon::Question;
        message.buttons = c.buttons;
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            answered = true;
            if (c.escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->close();
            }
        });
        EXPECT_EQ(sink.ShowMessage(message), c.expected);
        EXPECT_TRUE(answered);
    }
}

// A question whose Yes replaces or deletes the person's records opens with
// the keyboard on No: a Return alone answers No. Another question opens on
// its first button.
TEST(MessageBoxSink, AQuestionBeforeALossOpensOnNo)
{
    const struct {
        bool beforeLoss;
        MessageAnswer onReturn;
    } cases[] = {{true, MessageAnswer::No}, {false, MessageAnswer::Yes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beforeLoss ? "before a loss" : "any other");
        CMessageBoxSink sink;
        QString focused;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            // The widget of the box that has the keyboard when the box is
            // the active window.
            auto* button = qobject_cast<QAbstractButton*>(box->focusWidget());
            focused = button ? button->text() : QStringLiteral("none");
            QTest::keyClick(button ? static_cast<QWidget*>(button) : box, Qt::Key_Return);
        });
        const MessageAnswer answer = c.beforeLoss
            ? sink.AskBeforeLoss(IDS_IMPORT_REPLACES_RECORDS, {QStringLiteral("2")})
            : sink.Show(IDS_SAVE_CURRENT_INSTANCE, {}, MessageIcon::Question, MessageButtons::YesNo);
        EXPECT_EQ(answer, c.onReturn);
        if (c.beforeLoss) {
            EXPECT_EQ(focused.remove(u'&'), QStringLiteral("No"));
        }
    }
}

} // namespace
