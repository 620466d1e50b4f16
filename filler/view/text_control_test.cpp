// The text field in the form view, on the bundled vehicle registration
// package: clicks, typing, Tab, the data row, what is drawn.
#include "filler/view/text_control.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/script_host.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/control_site.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_test_support.h"
#include "filler/view/view_test_support.h"
#include "filler/view/window_controls.h"
#include "platform/gdi-qt/qt_dc.h"
#include "testing/sample_copy.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");

class CTestFrame : public IViewFrame {
public:
    pgdi::COLORREF GetWorkspaceColour() override { return pgdi::RGB(128, 128, 128); }
    int GetHighlightFields() override { return highlightFields; }
    int GetHighlightMandatory() override { return 0; }
    int GetBorderHover() override { return borderHover; }
    int GetShowErrorsInWindow() override { return errorsInWindow; }
    pgdi::COLORREF GetMandatoryFieldColour() override { return pgdi::RGB(255, 255, 200); }
    pgdi::COLORREF GetHighlightFieldColour() override { return pgdi::RGB(220, 230, 255); }
    pgdi::COLORREF GetErrorConditionColour() override { return pgdi::RGB(255, 200, 200); }
    pgdi::COLORREF GetBorderHoverColour() override { return pgdi::RGB(0, 0, 255); }
    void SpeakText(const QString& text, const QString&) override { spoken.append(text); }
    void ReportScriptProblem(const ScriptProblem& problem) override { problems.push_back(problem); }
    HelpTextBudget GetHelpTextBudget() override { return {}; }
    void ReportLeftOut(const QString& text) override { leftOut.append(text); }
    std::vector<ScriptProblem> problems;
    QStringList spoken;
    QStringList leftOut;
    int highlightFields = 0;
    int borderHover = 0;
    int errorsInWindow = 0;
};

// One open package with its document service and form view.
struct COpenPackage {
    explicit COpenPackage(CTestHost& host)
        : document(std::make_unique<CPXTDocument>(host))
        , service(*document)
        , view(std::make_unique<CPXTView>(service, frame, host.Messages()))
    {
        view->SetDocument(document.get());
        view->resize(900, 700);
    }
    ~COpenPackage()
    {
        view.reset();
        document.reset();
    }
    bool Open(const QString& path)
    {
        const bool ok = document->OnOpenDocument(path);
        view->show();
        view->viewport()->repaint();
        return ok;
    }
    CTextControl* Field(const QString& name) const
    {
        return dynamic_cast<CTextControl*>(static_cast<CControl*>(view->FindControlByName(name)));
    }
    QString Value(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValues().value(element);
    }
    // The centre of a field in viewport coordinates.
    QPoint Centre(const QString& name) const
    {
        const CTextControl* field = Field(name);
        return view->Canvas().ControlRectToView(field->GetRect()).center() - view->Canvas().ScrollPosition();
    }
    QImage Shot() const
    {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage FieldPixels(const QString& name) const
    {
        const QRect r
            = view->Canvas().ControlRectToView(Field(name)->GetRect()).translated(-view->Canvas().ScrollPosition());
        return Shot().copy(r);
    }

    std::unique_ptr<CPXTDocument> document;
    CPackageViewDocument service;
    CTestFrame frame;
    std::unique_ptr<CPXTView> view;
};

class TextControlView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextControl(); }
    TextControlView() { host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    std::unique_ptr<COpenPackage> Open(const QString& path)
    {
        auto open = std::make_unique<COpenPackage>(host);
        EXPECT_TRUE(open->Open(path));
        return open;
    }
    void Fill(COpenPackage& open, const QString& name, const QString& text)
    {
        QTest::mouseClick(open.view->viewport(), Qt::LeftButton, {}, open.Centre(name));
        QTest::keyClick(open.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(open.view.get(), text);
        QTest::keyClick(open.view.get(), Qt::Key_Tab);
    }

    CTestHost host;
};

// A Ctrl chord no command takes (a zoom step at the end of its range, an
// unbound letter) types nothing into the active field; AltGr (Ctrl+Alt)
// characters and plain keys still type.
TEST_F(TextControlView, CtrlChordsNeverTypeTheirCharacter)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("vehicle-registration.pxtp"), package));
    auto open = Open(package);
    ASSERT_NE(open->view->GetPage(), nullptr);
    Fill(*open, QStringLiteral("make"), QStringLiteral("Kestrel"));
    QTest::mouseClick(open->view->viewport(), Qt::LeftButton, {}, open->Centre(QStringLiteral("make")));
    QTest::keyClick(open->view.get(), Qt::Key_End);
    QTest::keyClick(open->view.get(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(open->view.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(open->view.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(open->view.get(), Qt::Key_X, Qt::MetaModifier);
    QTest::keyClick(open->view.get(), Qt::Key_At, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(open->view.get(), Qt::Key_Minus);
    QTest::keyClick(open->view.get(), Qt::Key_Tab);
    EXPECT_EQ(open->Value(QStringLiteral("make")), QStringLiteral("Kestrel@-"));
}

namespace {

// The bars of the focus frame shown on the viewport.
QSet<QRect> FocusFrameBars(const CPXTView& view)
{
    QSet<QRect> shown;
    for (QWidget* child : view.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->testAttribute(Qt::WA_TransparentForMouseEvents) && !child->isHidden()) {
            shown.insert(child->geometry());
        }
    }
    return shown;
}

QSet<QRect> FocusFrameAround(const COpenPackage& open, const QString& name)
{
    QSet<QRect> bars;
    const QRect rect = open.view->Canvas()
                           .ControlRectToView(open.Field(name)->GetRect())
                           .translated(-open.view->Canvas().ScrollPosition());
    for (const QRect& bar : CHighLight::BarRects(rect)) {
        bars.insert(bar);
    }
    return bars;
}

} // namespace

// The focus frame lies around the active field however it became active:
// by Tab or by a mouse click into another field.
TEST_F(TextControlView, TheFocusFrameFollowsTabAndMouseClicks)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("leave-request.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("leave-request.pxtp"), package));
    auto open = Open(package);
    ASSERT_NE(open->view->GetPage(), nullptr);
    open->frame.borderHover = 1;
    const QStringList fields = {QStringLiteral("employeeName"), QStringLiteral("substitute"), QStringLiteral("days"),
        QStringLiteral("department")};
    for (const QString& name : fields) {
        ASSERT_NE(open->Field(name), nullptr) << name.toStdString();
    }
    QTest::mouseClick(open->view->viewport(), Qt::LeftButton, {}, open->Centre(fields[0]));
    EXPECT_EQ(FocusFrameBars(*open->view), FocusFrameAround(*open, fields[0]));
    for (const QString& name : fields.mid(1)) {
        SCOPED_TRACE(name.toStdString());
        QTest::mouseClick(open->view->viewport(), Qt::LeftButton, {}, open->Centre(name));
        EXPECT_EQ(FocusFrameBars(*open->view), FocusFrameAround(*open, name));
    }
    // Tab moves it too.
    QTest::keyClick(open->view.get(), Qt::Key_Tab);
    auto* active = dynamic_cast<CTextControl*>(open->view->GetActiveControl());
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(FocusFrameBars(*open->view), FocusFrameAround(*open, active->GetName()));
}

// Ctrl with the wheel over the page zooms it: the page's controls are made
// anew. The field that had the focus keeps its caret and its selection, so
// that typing goes on where the person put it.
TEST_F(TextControlView, AZoomKeepsTheCaretAndSelectionOfTheFocusedField)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("leave-request.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("leave-request.pxtp"), package));
    auto open = Open(package);
    ASSERT_NE(open->view->GetPage(), nullptr);
    const QString department = QStringLiteral("department");
    ASSERT_EQ(open->Value(department), QStringLiteral("Sales"));
    const struct {
        const char* what;
        std::vector<QKeyCombination> keys;
        int wheel;
        const char* typed;
        const char* saved;
    } cases[] = {
        {"the caret at the end", {Qt::Key_End, Qt::Key_1}, 120, "2", "Sales12"},
        {"a selection made forwards",
            {Qt::Key_Home, Qt::ShiftModifier | Qt::Key_Right, Qt::ShiftModifier | Qt::Key_Right}, -120, "X", "Xles"},
        {"a selection made backwards", {Qt::Key_End, Qt::ShiftModifier | Qt::Key_Left}, 120, "ESS", "SaleESS"},
        {"the caret inside", {Qt::Key_Home, Qt::Key_Right}, -120, "-", "S-ales"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open->document->GetCurrentInstance()->SetValue(department, QStringLiteral("Sales"));
        QTest::mouseClick(open->view->viewport(), Qt::LeftButton, {}, open->Centre(department));
        // The field is drawn before the person types, as on a screen.
        open->Shot();
        for (QKeyCombination key : c.keys) {
            QTest::keyClick(open->view.get(), key.key(), key.keyboardModifiers());
        }
        const double zoom = open->view->GetZoom();
        const QPointF at(open->Centre(department));
        QWheelEvent wheel(at, open->view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, c.wheel), Qt::NoButton,
            Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(open->view->viewport(), &wheel);
        EXPECT_NE(open->view->GetZoom(), zoom);
        ASSERT_EQ(open->view->GetActiveControl(), open->Field(department));
        open->Shot();
        QTest::keyClicks(open->view.get(), QString::fromUtf8(c.typed));
        QTest::keyClick(open->view.get(), Qt::Key_Tab);
        EXPECT_EQ(open->Value(department), QString::fromUtf8(c.saved));
    }
}

// The highlight toggles take effect at once: the frame tells the view, which
// draws the page again (fields in the highlight colour) and the focus frame.
TEST_F(TextControlView, HighlightTogglesRedrawAtOnce)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("leave-request.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("leave-request.pxtp"), package));
    auto open = Open(package);
    ASSERT_NE(open->view->GetPage(), nullptr);
    CTextControl* field = open->Field(QStringLiteral("substitute"));
    ASSERT_NE(field, nullptr);
    const QRect rect
        = open->view->Canvas().ControlRectToView(field->GetRect()).translated(-open->view->Canvas().ScrollPosition());
    const QPoint inside = rect.bottomRight() - QPoint(3, 3);
    const auto pixel = [&] { return open->view->viewport()->grab().toImage().pixel(inside); };
    const QRgb before = pixel();
    open->frame.highlightFields = 1;
    open->view->OnUpdate(nullptr, 4);
    EXPECT_EQ(pixel(), qRgb(220, 230, 255));
    open->frame.highlightFields = 0;
    open->view->OnUpdate(nullptr, 4);
    EXPECT_EQ(pixel(), before);

    // The focus frame goes and comes back with its toggle.
    open->view->ActivateControl(*field);
    EXPECT_TRUE(FocusFrameBars(*open->view).isEmpty());
    open->frame.borderHover = 1;
    open->view->OnUpdate(nullptr, 4);
    EXPECT_EQ(FocusFrameBars(*open->view), FocusFrameAround(*open, QStringLiteral("substitute")));
    open->frame.borderHover = 0;
    open->view->OnUpdate(nullptr, 4);
    EXPECT_TRUE(FocusFrameBars(*open->view).isEmpty());
}

// The input rules of the samples hold for their texts in the sample's
// fields; "matches" is no mode. The view's rules report a pattern that does
// not compile once, to the frame's script problems, without a message box.
TEST_F(TextControlView, InputRulesOfTheSamplesAndTheirProblems)
{
    const struct {
        const char* package;
        const char* control;
        const char* text;
        bool valid;
    } cases[] = {
        {"leave-request.pxtp", "employeeId", "x1", false},
        {"leave-request.pxtp", "employeeId", "A12345", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW000001", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00001", false},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00000O", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString package = dir.filePath(QString::fromLatin1(c.package));
        if (!QFile::exists(package)) {
            ASSERT_TRUE(QFile::copy(kSamples + QString::fromLatin1(c.package), package));
        }
        auto open = Open(package);
        const QString name = QString::fromLatin1(c.control);
        CTextControl* field = open->Field(name);
        ASSERT_NE(field, nullptr);
        const auto* rule = dynamic_cast<const CDataControl*>(field->GetProps());
        ASSERT_NE(rule, nullptr);
        ASSERT_FALSE(rule->GetValidationExpression().isEmpty());
        field->SetValue(QString::fromLatin1(c.text));
        EXPECT_EQ(field->Validate(false), c.valid);
        IControlSite& site = open->view->Controls().Site();
        EXPECT_EQ(site.TestInputRule(
                      rule->GetValidationExpression(), QString::fromLatin1(c.text), rule->GetValidationMethod()),
            c.valid);
        EXPECT_FALSE(site.TestInputRule(
            rule->GetValidationExpression(), QString::fromLatin1(c.text), QStringLiteral("matches")));
        EXPECT_TRUE(open->frame.problems.empty());

        EXPECT_FALSE(site.TestInputRule(QStringLiteral("[0-9"), QStringLiteral("1"), {}));
        EXPECT_FALSE(site.TestInputRule(QStringLiteral("[0-9"), QStringLiteral("1"), {}));
        ASSERT_EQ(open->frame.problems.size(), 1u);
        EXPECT_EQ(open->frame.problems[0].source, ScriptProblem::Source::Pattern);
        EXPECT_EQ(open->frame.problems[0].kind, ScriptProblem::Kind::Compile);
        EXPECT_EQ(open->frame.problems[0].name, QStringLiteral("[0-9"));
        EXPECT_TRUE(host.messages.empty());
        EXPECT_TRUE(host.scriptHost.problems.empty());
    }
}

TEST_F(TextControlView, TypedValuesReachTheDataRow)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("vehicle-registration.pxtp"), package));
    auto open = Open(package);
    ASSERT_NE(open->view->GetPage(), nullptr);
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    // Fields without a "select" child are text fields, not comboboxes.
    ASSERT_NE(open->Field(QStringLiteral("make")), nullptr);
    EXPECT_EQ(open->Field(QStringLiteral("make"))->GetKind(), kControlText);
    const QImage before = open->FieldPixels(QStringLiteral("make"));

    Fill(*open, QStringLiteral("make"), QStringLiteral("Kestrel GT"));
    EXPECT_EQ(open->Value(QStringLiteral("make")), QStringLiteral("Kestrel GT"));
    Fill(*open, QStringLiteral("power"), QStringLiteral("1234"));
    EXPECT_EQ(open->Value(QStringLiteral("power")), QStringLiteral("1234"));
    Fill(*open, QStringLiteral("firstRegistration"), QStringLiteral("5.3.24"));
    EXPECT_EQ(open->Field(QStringLiteral("firstRegistration"))->GetEditText(), QStringLiteral("05.03.2024"));
    // A typed date is stored day first with its time.
    EXPECT_EQ(open->Value(QStringLiteral("firstRegistration")), QStringLiteral("05.03.2024 00:00:00"));
    EXPECT_TRUE(open->document->IsModified());

    // Every text field of the page answers a screen reader with its role,
    // name and value.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(open->view->viewport());
    ASSERT_NE(page, nullptr);
    int fields = 0;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* child = page->child(i);
        if (!child || child->role() != QAccessible::EditableText) {
            continue;
        }
        ++fields;
        const auto* field = dynamic_cast<const CTextControl*>(open->view->Controls().GetControls()[size_t(i)].get());
        ASSERT_NE(field, nullptr);
        const std::string id = field->GetName().toStdString();
        // The field's help text, never its id.
        const QString name = child->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << id;
        EXPECT_NE(name, field->GetName()) << id;
        EXPECT_EQ(name, field->GetProps()->GetTooltipText()) << id;
        EXPECT_EQ(child->text(QAccessible::Value), field->GetDisplayText()) << id;
    }
    EXPECT_EQ(fields, 6);

    const QImage filled = open->Shot();
    QDir().mkpath(kArtifacts);
    EXPECT_TRUE(filled.save(kArtifacts + QStringLiteral("vehicle-registration-filled.png")));

    // What the field shows equals what a fresh view of the same values
    // shows, and differs from the field before.
    const QImage typed = open->FieldPixels(QStringLiteral("make"));
    CPXTView fresh(open->service, open->frame, host.Messages());
    fresh.resize(900, 700);
    fresh.SetPage(open->view->GetPage());
    fresh.Controls().LoadInstanceValues();
    fresh.show();
    fresh.viewport()->repaint();
    const QImage freshShot = fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = fresh.Canvas().ControlRectToView(open->Field(QStringLiteral("make"))->GetRect());
    EXPECT_EQ(typed, freshShot.copy(r.translated(-fresh.Canvas().ScrollPosition())));
    EXPECT_NE(typed, before);
    fresh.SetPage(nullptr);
    open->view->SetPage(open->view->GetPage());

    // Saved and opened again, the values are there.
    ASSERT_TRUE(open->document->Actions().Saver().WritePackage());
    open.reset();
    auto again = Open(package);
    EXPECT_EQ(again->Value(QStringLiteral("make")), QStringLiteral("Kestrel GT"));
    EXPECT_EQ(again->Value(QStringLiteral("power")), QStringLiteral("1234"));
    EXPECT_EQ(again->Field(QStringLiteral("make"))->GetEditText(), QStringLiteral("Kestrel GT"));
}

// Records the regions the viewport is asked to paint.
class CPaintRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
    std::vector<QRegion> regions;
};

// The bounding rectangle of the pixels that differ between two images of
// one size.
QRect ChangedPixels(const QImage& a, const QImage& b)
{
    QRect changed;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    return changed;
}

TEST_F(TextControlView, TypingRepaintsTheFieldOnly)
{
    auto open = Open(kSamples + QStringLiteral("vehicle-registration.pxtp"));
    CPXTView& view = *open->view;
    const CTextControl* make = open->Field(QStringLiteral("make"));
    ASSERT_NE(make, nullptr);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, open->Centre(QStringLiteral("make")));
    QCoreApplication::processEvents();
    const auto buffer = [&view] { return pgdi::ToQImage(*view.Canvas().GetBackBuffer()->GetBitmap()); };
    // Buffer pixels to viewport coordinates.
    const QPoint toViewport = view.Canvas().BufferRect()->topLeft() - view.Canvas().ScrollPosition();
    const QRect fieldArea = view.Canvas().ControlRedrawArea(*make).translated(-view.Canvas().ScrollPosition());

    CPaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    const auto typeKey = [&](Qt::Key key, char ascii) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        const QImage before = buffer();
        recorder.regions.clear();
        QTest::keyClick(&view, key, Qt::NoModifier);
        QCoreApplication::processEvents();
        ASSERT_EQ(recorder.regions.size(), 1u) << ascii;
        const QRegion painted = recorder.regions.front();
        // Only the field's area is repainted, and it holds every pixel the
        // key changed in the buffer.
        EXPECT_TRUE(fieldArea.contains(painted.boundingRect())) << ascii;
        const QRect changed = ChangedPixels(before, buffer()).translated(toViewport);
        EXPECT_FALSE(changed.isEmpty()) << ascii;
        EXPECT_TRUE(painted.contains(changed)) << ascii;
    };
    for (char c : std::string("Kestrel")) {
        typeKey(Qt::Key(QChar::fromLatin1(c).toUpper().unicode()), c);
    }
    typeKey(Qt::Key_Backspace, '\b');
    typeKey(Qt::Key_Left, '<');
    view.viewport()->removeEventFilter(&recorder);
}

} // namespace

namespace {

// A view over a form made from text, with one instance of values.
struct CFormView {
    CFormView(const std::string& elements, const std::string& controls)
        : form(MakeForm(elements, controls))
        , document(*form)
        , view(document, frame, sink)
    {
        view.resize(800, 600);
        view.SetPage(form->GetPage(0));
        view.show();
        Paint();
    }
    // Paints the viewport now (an offscreen window may not be exposed).
    void Paint() { view.viewport()->grab(); }
    ~CFormView() { view.SetPage(nullptr); }
    CTextControl* Field(const char* name) const
    {
        return dynamic_cast<CTextControl*>(static_cast<CControl*>(view.FindControlByName(QString::fromUtf8(name))));
    }
    QPoint Centre(const char* name) const
    {
        return view.Canvas().ControlRectToView(Field(name)->GetRect()).center() - view.Canvas().ScrollPosition();
    }
    void Click(const char* name) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, Centre(name)); }
    // Types the text into the field as the user does and commits it.
    void Enter(const char* name, const QString& text)
    {
        Click(name);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&view, text);
        view.LeaveActiveControl();
        Paint();
    }
    QString Value(const char* element) const
    {
        return document.instance.GetDataRow().GetValue(QString::fromUtf8(element));
    }

    std::unique_ptr<CForm> form;
    CFormDocument document;
    CTestFrame frame;
    CRecordingMessageSink sink;
    CPXTView view;
};

class TextControlForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextControl(); }
};

std::string At(int row)
{
    static const char* const kRows[] = {"0.2", "0.6", "1.0", "1.4", "1.8"};
    return std::string("x=\"0.5\" y=\"") + kRows[row] + "\" width=\"2.0\" height=\"0.3\"";
}

TEST_F(TextControlForm, ValidationMessages)
{
    CFormView v("<element id=\"s\" xsi:type=\"StringElement\"><min-length>3</min-length><max-length>5</max-length>"
                "</element>"
                "<element id=\"n\" xsi:type=\"NumberElement\"><precision>12</precision><scale>2</scale>"
                "<min-value>10</min-value><max-value>100</max-value></element>"
                "<element id=\"m\" xsi:type=\"NumberElement\"><precision>5</precision><scale>2</scale></element>"
                "<element id=\"g\" xsi:type=\"NumberElement\"><scale>2</scale></element>"
                "<element id=\"d\" xsi:type=\"DateElement\"/>",
        TextControlXml("s", "s", "", At(0))
            + TextControlXml("n", "n",
                "<format xsi:type=\"NumberFormat\"><decimal-point>,</decimal-point>"
                "<grouping separator=\".\">3</grouping></format>",
                At(1))
            + TextControlXml("m", "m", "<format xsi:type=\"NumberFormat\"/>", At(2))
            + TextControlXml("g", "g",
                "<format xsi:type=\"NumberFormat\"><decimal-point>,</decimal-point>"
                "<grouping separator=\".\">3</grouping></format>",
                At(3))
            + TextControlXml("d", "d", "<format xsi:type=\"DateFormat\"/>", At(4)));
    struct Case {
        const char* field;
        const char* input;
        bool valid;
        const char* tooltip;
        const char* stored;
    };
    const Case cases[] = {
        {"s", "ab", false, "The string should have at least 3 characters.", "ab"},
        {"s", "abcd", true, "", "abcd"},
        // The maximum holds for the stored value, not the display form.
        {"n", "150", false, "The number should not be more than 100", "150"},
        {"n", "1.500,00", false, "The number should not be more than 100", "1500"},
        {"n", "5", false, "The number should not be less than 10", "5"},
        // A text that is no number is kept as typed, as a number past a
        // bound is: the calculations read it as empty.
        {"n", "12a", false, "Please enter a valid number.", "12a"},
        {"n", "50", true, "", "50"},
        {"m", "1234", false, "Too many digits. The number of digits should not be greater than 5.", "1234"},
        {"m", "123", true, "", "123"},
        {"g", "1.5E3", true, "", "1500"},
        {"d", "5.3.24", true, "", "05.03.2024 00:00:00"},
        // A date that is no date keeps what was typed.
        {"d", "32.13.2024", false, "The date should be in dd.MM.yyyy format (e.g. 12.03.2022)", "32.13.2024"},
    };
    for (const Case& c : cases) {
        v.Enter(c.field, QString::fromUtf8(c.input));
        CTextControl* field = v.Field(c.field);
        EXPECT_EQ(field->IsValid(), c.valid) << c.field << " " << c.input;
        EXPECT_EQ(field->GetTooltipText(), QString::fromUtf8(c.tooltip)) << c.field << " " << c.input;
        EXPECT_EQ(v.Value(c.field), QString::fromUtf8(c.stored)) << c.field << " " << c.input;
    }
    EXPECT_EQ(v.Field("g")->GetEditText(), QStringLiteral("1.500,00"));
    EXPECT_EQ(v.Field("d")->GetEditText(), QStringLiteral("32.13.2024"));

    // Typing stops at the maximum length; a longer value set by other means
    // fails validation. Markup breaks are not counted.
    v.Enter("s", QStringLiteral("abcdef"));
    EXPECT_EQ(v.Value("s"), QStringLiteral("abcde"));
    CTextControl* s = v.Field("s");
    s->SetValue(QStringLiteral("abcdef"));
    EXPECT_FALSE(s->Validate(false));
    EXPECT_EQ(s->GetTooltipText(), QStringLiteral("The string should not have more than 5 characters."));
    s->SetValue(QStringLiteral("abc<lf>de"));
    EXPECT_TRUE(s->Validate(false));
}

// A value of a million letters costs a draw what the field's box shows:
// while the field is not edited, however often the page is drawn, its text
// engine holds the start of the value, as much as the box can show. Clicked,
// the field is edited over its whole value: typing at its end keeps every
// letter.
TEST_F(TextControlForm, ALongValueIsLaidOutAsFarAsItsBoxShows)
{
    const QString value(1000000, u'a');
    {
        CFormView v("<element id=\"s\" xsi:type=\"StringElement\"/>", TextControlXml("s", "s", "", At(0)));
        v.document.instance.SetValue(QStringLiteral("s"), value);
        v.view.Controls().LoadInstanceValues();
        for (int draw = 0; draw < 3; ++draw) {
            v.view.Canvas().RequestRedraw(4);
            v.Paint();
            EXPECT_LE(v.Field("s")->Text().GetModel().CharCount(), 100000);
        }
        EXPECT_EQ(v.Field("s")->GetEditText(), value);
        v.Click("s");
        QTest::keyClick(&v.view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&v.view, QStringLiteral("bc"));
        v.view.LeaveActiveControl();
        EXPECT_EQ(v.Value("s"), value + QStringLiteral("bc"));
    }
}

// A multi-line field not being edited lays out its long value as far down
// as it shows it, wherever its lines stand (a box lower than its lines
// scrolls to its caret); its scroll bar spans the whole value all the same,
// as the field edited shows it.
TEST_F(TextControlForm, AMultiLineLongValueIsLaidOutAsFarAsItShows)
{
    const char* const heights[] = {"0.1", "0.3", "1.2"};
    const QString value(1000000, u'a');
    for (const char* height : heights) {
        CFormView v("<element id=\"s\" xsi:type=\"StringElement\"/>",
            std::string("<control xsi:type=\"Text\" id=\"s\" multiline=\"true\"><location x=\"0.5\" y=\"0.2\" "
                        "width=\"2.0\" height=\"")
                + height + "\"/><styleclass>base</styleclass><binding path=\"/d/@s\"/></control>");
        v.document.instance.SetValue(QStringLiteral("s"), value);
        v.view.Controls().LoadInstanceValues();
        CTextControl* field = v.Field("s");
        for (int draw = 0; draw < 3; ++draw) {
            v.view.Canvas().RequestRedraw(4);
            v.Paint();
            EXPECT_LE(field->Text().GetModel().CharCount(), 100000) << height << " " << draw;
        }
        ASSERT_NE(field->ScrollBar(), nullptr) << height;
        const int estimated = field->ScrollBar()->maximum();
        // Edited, the field lays out the whole value.
        v.Click("s");
        v.Paint();
        EXPECT_EQ(field->Text().GetModel().CharCount(), value.size()) << height;
        const int whole = field->ScrollBar()->maximum();
        EXPECT_GT(whole, 0) << height;
        EXPECT_NEAR(estimated, whole, whole / 20) << height;
        v.view.LeaveActiveControl();
        EXPECT_EQ(v.Value("s"), value) << height;
    }
}

TEST_F(TextControlForm, NoMaximumLengthIsNoLimit)
{
    CFormView v("<element id=\"s\" xsi:type=\"StringElement\"/>", TextControlXml("s", "s", "", At(0)));
    v.Enter("s", QStringLiteral("several words"));
    EXPECT_EQ(v.Value("s"), QStringLiteral("several words"));
    EXPECT_TRUE(v.Field("s")->IsValid());
}

TEST_F(TextControlForm, CommitWritesTheFieldsOwnDocument)
{
    CFormView first("<element id=\"s\" xsi:type=\"StringElement\"/>", TextControlXml("s", "s", "", At(0)));
    CFormView second("<element id=\"s\" xsi:type=\"StringElement\"/>", TextControlXml("s", "s", "", At(0)));
    // The second view is the one shown last; the first field commits.
    second.view.activateWindow();
    first.Enter("s", QStringLiteral("mine"));
    EXPECT_EQ(first.Value("s"), QStringLiteral("mine"));
    EXPECT_EQ(second.Value("s"), QString());
}

TEST_F(TextControlForm, EnterTabAndDoubleClick)
{
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>",
        TextControlXml("a", "a", "", At(0)) + "<control xsi:type=\"Text\" id=\"b\" multiline=\"true\"><location "
            + At(1) + "/><styleclass>base</styleclass><binding path=\"/d/@b\"/></control>");
    // Typing without an active field changes nothing.
    QTest::keyClicks(&v.view, QStringLiteral("zz"));
    EXPECT_FALSE(v.document.modified);

    // Enter in a single-line field commits and keeps it in editing; in a
    // field left as it was it changes nothing of the record.
    v.Click("a");
    QTest::keyClick(&v.view, Qt::Key_Return);
    EXPECT_FALSE(v.document.modified);
    QTest::keyClicks(&v.view, QStringLiteral("one"));
    QTest::keyClick(&v.view, Qt::Key_Return);
    EXPECT_EQ(v.Value("a"), QStringLiteral("one"));
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("a"));

    // Tab moves to the next field and selects its text; on the last field
    // it wraps.
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("b"));
    QTest::keyClicks(&v.view, QStringLiteral("x"));
    QTest::keyClick(&v.view, Qt::Key_Return);
    QTest::keyClicks(&v.view, QStringLiteral("y"));
    // Enter in a multi-line field is a line break.
    EXPECT_EQ(v.Field("b")->GetEditText(), QStringLiteral("x<br>y"));
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.Value("b"), QStringLiteral("x<br>y"));
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("a"));
    QTest::keyClick(&v.view, Qt::Key_Backtab);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("b"));

    // A double click selects the whole text at the release.
    QTest::mouseDClick(v.view.viewport(), Qt::LeftButton, {}, v.Centre("a"));
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, {}, v.Centre("a"));
    EXPECT_TRUE(v.Field("a")->HasSelection());
    EXPECT_EQ(v.Field("a")->Text().GetEditor().SelectionLength(), 3);
}

// Tab moves at its release, backwards when Shift was held at the press or is
// held at the release. A quick Shift+Tab chord lets Shift go before Tab:
// the X server then reports the press as Backtab with Shift and the release
// as a plain Tab, and the move still goes backwards.
TEST_F(TextControlForm, ShiftTabMovesBackwardsHoweverTheChordEnds)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char* what;
        Key press;
        Key release;
        const char* focused;
    } cases[] = {
        {"Tab", {Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, "c"},
        {"Shift+Tab, Shift held to the end", {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Backtab, Qt::ShiftModifier},
            "a"},
        {"Shift+Tab, Shift let go first", {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Tab, {}}, "a"},
        {"Tab, Shift pressed before Tab's release", {Qt::Key_Tab, {}}, {Qt::Key_Backtab, Qt::ShiftModifier}, "a"},
    };
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>"
                "<element id=\"c\" xsi:type=\"StringElement\"/>",
        TextControlXml("a", "a", "", At(0)) + TextControlXml("b", "b", "", At(1))
            + TextControlXml("c", "c", "", At(2)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        v.Click("b");
        ASSERT_EQ(v.view.GetActiveControl(), v.Field("b"));
        QTest::keyPress(&v.view, c.press.key, c.press.modifiers);
        EXPECT_EQ(v.view.GetActiveControl(), v.Field("b")); // the press only is taken
        QTest::keyRelease(&v.view, c.release.key, c.release.modifiers);
        EXPECT_EQ(v.view.GetActiveControl(), v.Field(c.focused));
    }
    // The chord is over: a plain Tab after it goes forwards again.
    v.Click("b");
    QTest::keyPress(&v.view, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyRelease(&v.view, Qt::Key_Tab, {});
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("b"));
}

// With nothing chosen on the page (a page just shown, a click beside it)
// Tab enters the page at its first field and Shift+Tab at its last; a Tab
// released in the view whose press went elsewhere (it ended editing in a
// box of the bars, which handed the focus back) does not move.
TEST_F(TextControlForm, TabEntersAPageWithNothingChosen)
{
    const std::string elements = "<element id=\"a\" xsi:type=\"StringElement\"/>"
                                 "<element id=\"b\" xsi:type=\"StringElement\"/>"
                                 "<element id=\"c\" xsi:type=\"StringElement\"/>";
    const std::string controls = TextControlXml("a", "a", "", At(0)) + TextControlXml("b", "b", "", At(1))
        + TextControlXml("c", "c", "", At(2));
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* focused;
    } cases[] = {{Qt::Key_Tab, {}, "a"}, {Qt::Key_Backtab, Qt::ShiftModifier, "c"}};
    for (const auto& c : cases) {
        CFormView v(elements, controls);
        ASSERT_EQ(v.view.GetActiveControl(), nullptr);
        QTest::keyClick(&v.view, c.key, c.modifiers);
        EXPECT_EQ(v.view.GetActiveControl(), v.Field(c.focused)) << c.focused;
    }
    CFormView v(elements, controls);
    v.Click("b");
    QTest::keyRelease(&v.view, Qt::Key_Tab, {});
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("b"));
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("c"));
}

// The Edit menu's commands are enabled as their keys are: copy and cut with
// a selection in the active field, paste with an active field and text on
// the clipboard, undo and select all with an active field.
TEST_F(TextControlForm, EditMenuCommandsFollowTheActiveField)
{
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/>", TextControlXml("a", "a", "", At(0)));
    const auto enabled = [&v](int id) {
        CCmdUI ui(id);
        EXPECT_TRUE(v.view.OnUpdateCommandUI(ui)) << id;
        return ui.IsEnabled();
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    for (int id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO, ID_EDIT_SELECT_ALL}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    v.Click("a");
    QTest::keyClicks(&v.view, QStringLiteral("word"));
    EXPECT_FALSE(enabled(ID_EDIT_COPY));
    EXPECT_FALSE(enabled(ID_EDIT_CUT));
    EXPECT_TRUE(enabled(ID_EDIT_PASTE));
    EXPECT_TRUE(enabled(ID_EDIT_SELECT_ALL));
    // The menu's command runs on the field as its key does.
    EXPECT_TRUE(v.view.OnCommand(ID_EDIT_SELECT_ALL));
    EXPECT_TRUE(enabled(ID_EDIT_COPY));
    EXPECT_TRUE(enabled(ID_EDIT_CUT));
    EXPECT_TRUE(v.view.OnCommand(ID_EDIT_CUT));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("word"));
    EXPECT_EQ(v.Field("a")->GetEditText(), QString());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
}

// Paste's state asks the clipboard what it holds only after the clipboard
// said it changed, not at every pass of the command states; what it holds
// then is read again.
TEST_F(TextControlForm, PasteAsksTheClipboardOnlyAfterItChanged)
{
    struct CountingData : QMimeData {
        mutable int asked = 0;
        bool hasFormat(const QString& format) const override
        {
            ++asked;
            return QMimeData::hasFormat(format);
        }
    };
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/>", TextControlXml("a", "a", "", At(0)));
    const auto pasteEnabled = [&v] {
        CCmdUI ui(ID_EDIT_PASTE);
        EXPECT_TRUE(v.view.OnUpdateCommandUI(ui));
        return ui.IsEnabled();
    };
    v.Click("a");
    auto* data = new CountingData;
    data->setText(QStringLiteral("held"));
    QGuiApplication::clipboard()->setMimeData(data);
    for (int pass = 0; pass < 20; ++pass) {
        EXPECT_TRUE(pasteEnabled());
    }
    EXPECT_LE(data->asked, 1);
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    EXPECT_FALSE(pasteEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("again"));
    EXPECT_TRUE(pasteEnabled());
    QGuiApplication::clipboard()->clear();
}

// A failed check shown in a window names the field, and the keyboard is back
// at that field when the window is closed.
TEST_F(TextControlForm, AFailedCheckInAWindowKeepsTheFocusOnItsField)
{
    CFormView v("<element id=\"s\" xsi:type=\"StringElement\"><min-length>3</min-length></element>"
                "<element id=\"t\" xsi:type=\"StringElement\"/>",
        TextControlXml("s", "s", "<param name=\"textToSpeech\">Short name</param>", At(0))
            + TextControlXml("t", "t", "", At(1)));
    v.frame.errorsInWindow = 1;
    v.Click("s");
    QTest::keyClicks(&v.view, QStringLiteral("ab"));
    QTest::keyClick(&v.view, Qt::Key_Tab);
    ASSERT_EQ(v.sink.m_messages.size(), 1u);
    EXPECT_EQ(v.sink.m_messages[0].text,
        QStringLiteral("Short name is not valid: The string should have at least 3 characters."));
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("s"));
    // Mended, Tab goes on.
    QTest::keyClick(&v.view, Qt::Key_End);
    QTest::keyClicks(&v.view, QStringLiteral("c"));
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.sink.m_messages.size(), 1u);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("t"));
    // Without the window the failed check is spoken and the focus moves on.
    v.frame.errorsInWindow = 0;
    v.Click("s");
    QTest::keyClick(&v.view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&v.view, QStringLiteral("x"));
    QTest::keyClick(&v.view, Qt::Key_Tab);
    EXPECT_EQ(v.sink.m_messages.size(), 1u);
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("t"));
}

// A failed check is told once, in the window or spoken: the sentence that
// names the field is not heard a second time.
TEST_F(TextControlForm, AFailedCheckNamesItsFieldOnce)
{
    const QString sentence = QStringLiteral("Short name is not valid: The string should have at least 3 characters.");
    const struct {
        int errorsInWindow;
        size_t windows;
        qsizetype spoken;
    } cases[] = {
        {1, 1, 0},
        {0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorsInWindow);
        CFormView v("<element id=\"s\" xsi:type=\"StringElement\"><min-length>3</min-length></element>"
                    "<element id=\"t\" xsi:type=\"StringElement\"/>",
            TextControlXml("s", "s", "<param name=\"textToSpeech\">Short name</param>", At(0))
                + TextControlXml("t", "t", "", At(1)));
        v.frame.errorsInWindow = c.errorsInWindow;
        v.Click("s");
        v.frame.spoken.clear();
        QTest::keyClicks(&v.view, QStringLiteral("ab"));
        QTest::keyClick(&v.view, Qt::Key_Tab);
        ASSERT_EQ(v.sink.m_messages.size(), c.windows);
        for (const UserMessage& m : v.sink.m_messages) {
            EXPECT_EQ(m.text, sentence);
        }
        // Back at the field after the window a reader hears the field
        // itself, not the check again.
        EXPECT_EQ(v.frame.spoken.count(sentence), c.spoken) << v.frame.spoken.join(u'|').toStdString();
        for (const QString& said : v.frame.spoken) {
            EXPECT_TRUE(said == sentence || !said.contains(QStringLiteral("not valid"))) << said.toStdString();
        }
    }
}

TEST_F(TextControlForm, KeypadKeysActAsTheMainKeys)
{
    // Without NumLock the keypad gives the caret keys, Delete and Enter with
    // the keypad modifier; with it, digits that are typed as characters.
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        std::vector<Press> keys;
        const char* edit;
    };
    const Case cases[] = {
        {{{Qt::Key_Home, {}}}, "Xabc"},
        {{{Qt::Key_Home, {}}, {Qt::Key_End, {}}}, "abcX"},
        {{{Qt::Key_Left, {}}}, "abXc"},
        {{{Qt::Key_Home, {}}, {Qt::Key_Right, {}}}, "aXbc"},
        {{{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}}, "aX"},
        {{{Qt::Key_Home, Qt::ShiftModifier}}, "X"},
        {{{Qt::Key_Home, {}}, {Qt::Key_Delete, {}}}, "Xbc"},
        {{{Qt::Key_5, {}}}, "abc5X"},
    };
    for (const Qt::KeyboardModifiers pad : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        for (const Case& c : cases) {
            CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/>", TextControlXml("a", "a", "", At(0)));
            v.Click("a");
            QTest::keyClicks(&v.view, QStringLiteral("abc"));
            for (const Press& press : c.keys) {
                // The caret keys work on the laid-out lines.
                v.Paint();
                QTest::keyClick(&v.view, press.key, press.modifiers | pad);
            }
            QTest::keyClicks(&v.view, QStringLiteral("X"));
            EXPECT_EQ(v.Field("a")->GetEditText(), QString::fromUtf8(c.edit)) << c.edit << " keypad " << bool(pad);
            // Enter commits the single-line field.
            QTest::keyClick(&v.view, Qt::Key_Enter, pad);
            EXPECT_EQ(v.Value("a"), QString::fromUtf8(c.edit)) << c.edit << " keypad " << bool(pad);
            EXPECT_EQ(v.view.GetActiveControl(), v.Field("a"));
        }
        // Page Down and Page Up scroll the view by a page.
        CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/>", TextControlXml("a", "a", "", At(0)));
        v.view.resize(400, 200);
        QScrollBar* bar = v.view.verticalScrollBar();
        ASSERT_GT(bar->maximum(), bar->pageStep());
        QTest::keyClick(&v.view, Qt::Key_PageDown, pad);
        EXPECT_EQ(bar->value(), bar->pageStep()) << "keypad " << bool(pad);
        QTest::keyClick(&v.view, Qt::Key_PageUp, pad);
        EXPECT_EQ(bar->value(), 0) << "keypad " << bool(pad);
    }
}

TEST_F(TextControlForm, WheelAndOperationsByName)
{
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>",
        TextControlXml("a", "a", "", At(0)) + TextControlXml("b", "b", "", At(1)));
    // Ctrl with the wheel zooms and does not scroll.
    const int scroll = v.view.verticalScrollBar()->value();
    QWheelEvent up(QPointF(10, 10), v.view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.view.viewport(), &up);
    EXPECT_DOUBLE_EQ(v.view.GetNavigator().GetZoom(), 1.25);
    QWheelEvent down(QPointF(10, 10), v.view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.view.viewport(), &down);
    EXPECT_DOUBLE_EQ(v.view.GetNavigator().GetZoom(), 1.0);
    EXPECT_EQ(v.view.verticalScrollBar()->value(), scroll);

    // Operations by name, without regard to case.
    v.view.Controls().SetValueByName(QStringLiteral("A"), QStringLiteral("set"));
    EXPECT_EQ(v.view.Controls().GetControlValueByName(QStringLiteral("a")), QStringLiteral("set"));
    v.view.Controls().EnableControls(QStringLiteral("x, b"), false);
    EXPECT_FALSE(v.Field("b")->IsEditable());
    EXPECT_TRUE(v.Field("a")->IsEditable());
    v.view.Controls().SetControlsMandatory(QStringLiteral("a"), true);
    v.view.Controls().SetValueByName(QStringLiteral("a"), QString());
    EXPECT_FALSE(v.Field("a")->IsMandatorySatisfied());
    EXPECT_TRUE(v.Field("b")->IsMandatorySatisfied());
    v.view.Controls().ShowControls(QStringLiteral("a"), false);
    EXPECT_EQ(v.Field("a")->GetProps()->GetVisibleState(), 0);
    // A press on a read-only field leaves no active control.
    v.Click("b");
    EXPECT_EQ(v.view.GetActiveControl(), nullptr);
}

TEST_F(TextControlForm, AccessibleFields)
{
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"p\" xsi:type=\"StringElement\"/>",
        TextControlXml("a", "a", "", At(0)) + "<control xsi:type=\"Text\" id=\"p\" password=\"true\"><location " + At(1)
            + "/><styleclass>base</styleclass><binding path=\"/d/@p\"/></control>");
    v.Enter("a", QStringLiteral("open"));
    v.Enter("p", QStringLiteral("secret"));
    const ControlAccessibility a = v.Field("a")->Accessibility();
    EXPECT_EQ(a.role, QAccessible::EditableText);
    EXPECT_EQ(a.name, QString()); // without help text or label, never the id
    EXPECT_EQ(a.value, QStringLiteral("open"));
    const ControlAccessibility p = v.Field("p")->Accessibility();
    EXPECT_EQ(p.value, QStringLiteral("******"));
    EXPECT_TRUE(p.state.passwordEdit);

    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(v.view.viewport());
    ASSERT_NE(viewport, nullptr);
    int found = 0;
    for (int i = 0; i < viewport->childCount(); ++i) {
        QAccessibleInterface* child = viewport->child(i);
        if (child && child->role() == QAccessible::EditableText) {
            ++found;
            EXPECT_FALSE(child->text(QAccessible::Value).contains(QStringLiteral("secret")));
        }
    }
    EXPECT_EQ(found, 2);

    // The text interface reads the field's text and caret; a password's is
    // masked.
    for (int i = 0; i < viewport->childCount(); ++i) {
        QAccessibleInterface* child = viewport->child(i);
        QAccessibleTextInterface* text = child ? child->textInterface() : nullptr;
        ASSERT_NE(text, nullptr);
        const QString all = text->text(0, text->characterCount());
        if (!child->state().passwordEdit) {
            EXPECT_EQ(all, QStringLiteral("open"));
            EXPECT_EQ(text->cursorPosition(), 4);
            text->setSelection(0, 1, 3);
            EXPECT_EQ(v.Field("a")->Text().GetEditor().SelectionLength(), 2);
        } else {
            EXPECT_EQ(all, QStringLiteral("******"));
        }
    }
}

} // namespace

namespace {

// A multi-line field reaches a reader as it shows: its breaks are newline
// characters, a line is a line the field shows (a long paragraph wraps),
// each character has its own box, and Return is told as a new line.
TEST_F(TextControlForm, MultiLineFieldsAreReadLineByLine)
{
    CFormView v("<element id=\"b\" xsi:type=\"StringElement\"/>",
        "<control xsi:type=\"Text\" id=\"b\" multiline=\"true\"><location x=\"0.5\" y=\"0.2\" width=\"2.0\" "
        "height=\"1.2\"/><styleclass>base</styleclass><binding path=\"/d/@b\"/></control>");
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    CTextControl* field = v.Field("b");
    field->SetValue(QStringLiteral("Notes<br>a second paragraph long enough to wrap over the width of the field at "
                                   "least once<br>end"));
    v.view.Canvas().RequestRedraw(4);
    v.Paint();
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(v.view.viewport());
    QAccessibleInterface* node = nullptr;
    for (int i = 0; i < viewport->childCount() && !node; ++i) {
        QAccessibleInterface* child = viewport->child(i);
        node = child && child->role() == QAccessible::EditableText ? child : nullptr;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->state().multiLine);
    QAccessibleTextInterface* text = node->textInterface();
    ASSERT_NE(text, nullptr);
    const QString all = text->text(0, text->characterCount());
    EXPECT_TRUE(all.startsWith(QStringLiteral("Notes\na second paragraph"))) << all.toStdString();
    EXPECT_TRUE(all.endsWith(QStringLiteral("least once\nend"))) << all.toStdString();

    // Line by line, the lines make the whole text; the long paragraph takes
    // more than one.
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end), QStringLiteral("Notes\n"));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 6);
    QStringList lines;
    for (int offset = 0; offset < text->characterCount(); offset = end) {
        lines.append(text->textAtOffset(offset, QAccessible::LineBoundary, &start, &end));
        ASSERT_EQ(start, offset);
        ASSERT_GT(end, start);
    }
    EXPECT_GE(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_EQ(lines.join(QString()), all);
    EXPECT_EQ(lines.last(), QStringLiteral("end"));
    EXPECT_EQ(text->textAfterOffset(0, QAccessible::LineBoundary, &start, &end), lines[1]);
    EXPECT_EQ(text->textBeforeOffset(6, QAccessible::LineBoundary, &start, &end), lines[0]);
    // Words do not join across a break.
    EXPECT_EQ(text->textAtOffset(1, QAccessible::WordBoundary, &start, &end), QStringLiteral("Notes"));

    // Each character has a box inside the field, further down on a later
    // line, and the point in a box is that character's.
    const QRect box = node->rect();
    const QRect first = text->characterRect(0);
    const QRect second = text->characterRect(1);
    const QRect later = text->characterRect(6);
    EXPECT_TRUE(box.contains(first.center())) << first.x() << "," << first.y();
    EXPECT_GT(second.left(), first.left());
    EXPECT_GT(later.top(), first.top());
    EXPECT_LT(first.height(), box.height() / 2);
    for (int offset : {0, 1, 6, 12}) {
        EXPECT_EQ(text->offsetAtPoint(text->characterRect(offset).center()), offset) << offset;
    }

    // Return in the field is a new line for the reader too.
    v.Click("b");
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ControlModifier);
    recorder.Clear();
    QTest::keyClick(&v.view, Qt::Key_Return);
    const auto events = recorder.Take(node);
    const auto inserted = std::find_if(events.begin(), events.end(), [](const CAccessibilityRecorder::Event& e) {
        return e.type == QAccessible::TextInserted && e.inserted == QStringLiteral("\n");
    });
    EXPECT_NE(inserted, events.end());
    EXPECT_EQ(text->characterCount(), all.size() + 1);
    EXPECT_EQ(text->cursorPosition(), all.size() + 1);
}

TEST_F(TextControlForm, ActivationKeepsTheScaleUnlessItReadsAZoom)
{
    auto form = MakeForm("<element id=\"a\" xsi:type=\"StringElement\"/>", TextControlXml("a", "a", "", At(0)));
    CFormDocument document(*form);
    CTestFrame frame;
    CRecordingMessageSink sink;
    CPXTView view(document, frame, sink);
    CPXTView other(document, frame, sink);
    ASSERT_TRUE(view.SetPage(form->GetPage(0)));
    CFormNavigator& navigator = view.GetNavigator();
    // The page shown again at a zoom tells the navigator.
    QSignalSpy applied(&navigator, &CFormNavigator::pageShown);
    view.SetScaleFactors(2.0);
    navigator.SetZoom(1.5);
    // Activated after another view: no zoom was read, the scale stays.
    view.ActivateView(true, &view, &other);
    EXPECT_EQ(view.GetScale(), 2.0);
    EXPECT_EQ(applied.count(), 0);
    // The zoom bar observes the view's zoom.
    EXPECT_EQ(navigator.GetZoom(), 2.0);
    // Activated by itself: the navigator's zoom applies, exactly (the zoom
    // box shows 1.15 as "114%").
    for (const double zoom : {1.5, 1.15}) {
        navigator.SetZoom(zoom);
        view.ActivateView(true, &view, &view);
        EXPECT_EQ(view.GetScale(), zoom);
        EXPECT_EQ(navigator.GetZoom(), zoom);
    }
    EXPECT_EQ(applied.count(), 2);
    navigator.SetZoom(0.75);
    view.OnActivateView(true);
    EXPECT_EQ(view.GetScale(), 1.15);
}

} // namespace

namespace {

TEST_F(TextControlForm, TextScrollBar)
{
    CFormView v("<element id=\"b\" xsi:type=\"StringElement\"/>",
        "<control xsi:type=\"Text\" id=\"b\" multiline=\"true\"><location " + At(0)
            + "/><styleclass>base</styleclass><binding path=\"/d/@b\"/></control>");
    CTextControl* field = v.Field("b");
    QString lines = QStringLiteral("1");
    for (int i = 2; i <= 40; ++i) {
        lines += QStringLiteral("<br>") + QString::number(i);
    }
    field->SetValue(lines);
    v.view.Canvas().RequestRedraw(4);
    v.Paint();
    QScrollBar* bar = field->ScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(v.view.viewport()));
    ASSERT_GT(bar->maximum(), 100);
    // An arrow moves the text by 5 pixels, a click into the trough by 30;
    // the position stays within the bar's range.
    const struct {
        QAbstractSlider::SliderAction action;
        int from;
        int to;
    } steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 0, 5},
        {QAbstractSlider::SliderSingleStepAdd, 5, 10},
        {QAbstractSlider::SliderPageStepAdd, 10, 40},
        {QAbstractSlider::SliderSingleStepSub, 40, 35},
        {QAbstractSlider::SliderPageStepSub, 35, 5},
        {QAbstractSlider::SliderSingleStepSub, 3, 0},
        {QAbstractSlider::SliderPageStepSub, 3, 0},
        {QAbstractSlider::SliderSingleStepAdd, bar->maximum() - 2, bar->maximum()},
        {QAbstractSlider::SliderPageStepAdd, bar->maximum() - 20, bar->maximum()},
    };
    for (const auto& step : steps) {
        bar->setValue(step.from);
        bar->triggerAction(step.action);
        EXPECT_EQ(bar->value(), step.to) << step.action << " from " << step.from;
    }
    bar->setValue(0);
    v.Paint();
    const float top = field->Text().GetLayout().Lines().front().y;
    // Moving the bar makes its field active and stops following the caret;
    // the text moves with the first step.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(v.view.GetActiveControl(), field);
    EXPECT_FALSE(field->Text().GetLayout().Scroller().followCaret);
    v.Paint();
    EXPECT_EQ(field->Text().GetLayout().Lines().front().y, top - 5);
    // A wheel turn over the field moves its bar and not the page.
    const int page = v.view.verticalScrollBar()->value();
    const int before = bar->value();
    QWheelEvent wheel(QPointF(v.Centre("b")), v.view.viewport()->mapToGlobal(QPointF(v.Centre("b"))), QPoint(),
        QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.view.viewport(), &wheel);
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), before + 30));
    EXPECT_EQ(v.view.verticalScrollBar()->value(), page);
    // A short text needs no bar.
    field->SetValue(QStringLiteral("1"));
    v.view.Canvas().RequestRedraw(4);
    v.Paint();
    EXPECT_FALSE(bar->isVisibleTo(v.view.viewport()));
}

} // namespace

namespace {

// A date field shows the stored date (day first, or ISO) written by its
// mask. Showing it, and leaving its field without typing (the focus passing
// through), leave the row exactly as it was and the document unchanged: a
// date stored without its time gets none, a time or day the mask does not
// show stays.
TEST_F(TextControlForm, StoredDatesAreShownByTheMaskAndStoredUnchanged)
{
    const struct {
        const char* mask;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"dd.MM.yyyy", "05.03.2024", "05.03.2024"},
        {"dd.MM.yyyy", "05.03.2024 00:00:00", "05.03.2024"},
        {"dd.MM.yyyy", "05.03.2024 14:30:00", "05.03.2024"},
        {"dd.MM.yyyy", "5.3.2024", "05.03.2024"},
        {"yyyy-MM-dd", "05.03.2024", "2024-03-05"},
        {"MM/dd/yyyy", "05.03.2024", "03/05/2024"},
        {"MM/dd/yyyy", "12.01.2025", "01/12/2025"},
        {"yyyy-MM-dd", "2024-03-05", "2024-03-05"},
        {"yyyy-MM-dd", "", ""},
        {"MM/yy", "05.03.2024", "03/24"},
        // Two-digit years keep the century of the stored date.
        {"dd/MM/yy", "31.12.1999", "31/12/99"},
        {"dd/MM/yy", "01.01.2085", "01/01/85"},
        {"d.M.yy", "05.03.1930", "5.3.30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.stored);
        const QString stored = QString::fromLatin1(c.stored);
        CRecordingMessageSink sink;
        auto form = MakeForm("<element id=\"day\" xsi:type=\"DateElement\"/>",
            TextControlXml(
                "day", "day", std::string("<format xsi:type=\"DateFormat\"><mask>") + c.mask + "</mask></format>"));
        CFormDocument document(*form);
        CInstance& instance = document.instance;
        instance.SetValue(QStringLiteral("day"), stored);
        CTestFrame frame;
        CPXTView view(document, frame, sink);
        ASSERT_TRUE(view.SetPage(form->GetPage(0)));
        ASSERT_FALSE(view.Controls().GetControls().empty());
        CControl* control = view.Controls().GetControls().front().get();
        const auto* field = dynamic_cast<const CTextControl*>(control);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->GetDisplayText(), QString::fromLatin1(c.shown));
        EXPECT_EQ(instance.GetDataRow().GetValue(QStringLiteral("day")), stored);
        view.Commands().SetActiveControl(control);
        view.LeaveActiveControl();
        EXPECT_TRUE(field->IsValid());
        EXPECT_TRUE(sink.m_messages.empty());
        EXPECT_EQ(instance.GetDataRow().GetValue(QStringLiteral("day")), stored);
        EXPECT_EQ(field->GetValue(), stored);
        EXPECT_FALSE(document.modified);
    }
}

// Typed into a dd/MM/yy field (a format without a century border), a
// two-digit year keeps the century of the date the field holds when its
// digits agree with it; other digits are 20xx.
TEST_F(TextControlForm, TypedTwoDigitYearsKeepTheCenturyOfTheHeldDate)
{
    const struct {
        const char* held;
        const char* typed;
        const char* stored;
    } cases[] = {
        // The date the field holds, typed again: the row keeps it as it is.
        {"31.12.1999", "31/12/99", "31.12.1999"},
        {"31.12.1999", "30/11/99", "30.11.1999 00:00:00"},
        {"31.12.1999", "01/01/85", "01.01.2085 00:00:00"},
        {"01.01.1985", "02/01/85", "02.01.1985 00:00:00"},
        {"", "31/12/99", "31.12.2099 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.held) + " " + c.typed);
        CFormView v("<element id=\"d\" xsi:type=\"DateElement\"/>",
            TextControlXml("d", "d", "<format xsi:type=\"DateFormat\"><mask>dd/MM/yy</mask></format>", At(0)));
        CTextControl* field = v.Field("d");
        field->SetFormattedValue(QString::fromLatin1(c.held));
        field->SetValue(QString::fromLatin1(c.typed));
        EXPECT_EQ(field->GetValue(), QString::fromLatin1(c.stored));
        // Committed again as it is shown, the date stays.
        field->SetValue(field->GetDisplayText());
        EXPECT_EQ(field->GetValue(), QString::fromLatin1(c.stored));
    }
}

TEST_F(TextControlForm, ReadOnlyFieldShowsItsRowWithoutChangingIt)
{
    CFormView v("<element id=\"d\" xsi:type=\"DateElement\"/>",
        TextControlXml("d", "d", "<format xsi:type=\"DateFormat\"/>", At(0)));
    // The view observes the data document of the instance it shows.
    CFormData data(v.form.get(), nullptr);
    CInstance shown(v.form.get(), &data);
    v.document.shown = &shown;
    data.AddObserver(&v.view);
    v.view.Controls().EnableControls(QStringLiteral("d"), false);
    shown.SetValue(QStringLiteral("d"), QStringLiteral("12.05.2021"));
    v.document.modified = false;
    v.view.Canvas().RequestRedraw(4);
    v.Paint();
    EXPECT_EQ(v.Field("d")->GetEditText(), QStringLiteral("12.05.2021"));
    EXPECT_EQ(shown.GetDataRow().GetValue(QStringLiteral("d")), QStringLiteral("12.05.2021"));
    EXPECT_FALSE(v.document.modified);
    // A script changes the row: the field takes the value, and draws it.
    shown.SetValue(QStringLiteral("d"), QStringLiteral("01.02.2022"));
    EXPECT_EQ(v.Field("d")->GetEditText(), QStringLiteral("01.02.2022"));
    v.Paint();
    EXPECT_EQ(v.Field("d")->GetEditText(), QStringLiteral("01.02.2022"));
    EXPECT_FALSE(v.document.modified);
    // Drawing reads nothing of the row: a row changed behind the data
    // document's back is not what the field draws.
    data.RemoveObserver(&v.view);
    v.document.shown = nullptr;
    v.Paint();
    EXPECT_EQ(v.Field("d")->GetEditText(), QStringLiteral("01.02.2022"));
}

} // namespace

namespace {

// A "<br>" typed into a field is stored and shown as typed; Enter is a line
// break; undo and Escape bring back each as it was.
TEST_F(TextControlForm, TypedBreakMarkersAreStoredAsTyped)
{
    CFormView v("<element id=\"b\" xsi:type=\"StringElement\"/>",
        "<control xsi:type=\"Text\" id=\"b\" multiline=\"true\"><location x=\"0.5\" y=\"0.2\" width=\"4.0\" "
        "height=\"1.2\"/><styleclass>base</styleclass><binding path=\"/d/@b\"/></control>");
    v.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.view));
    v.Click("b");
    QTest::keyClicks(&v.view, QStringLiteral("A <br> B"));
    QTest::keyClick(&v.view, Qt::Key_Return);
    QTest::keyClicks(&v.view, QStringLiteral("<lf> C"));
    v.view.LeaveActiveControl();
    v.Paint();
    const QString stored = v.Value("b");
    EXPECT_EQ(CDataRow::ValueText(stored, u"\n"), QStringLiteral("A <br> B\n<lf> C"));
    const auto shown = [&v] { return v.Field("b")->AccessibleText().value_or(ControlAccessibleText {}).text; };
    EXPECT_EQ(shown(), QStringLiteral("A <br> B\n<lf> C"));

    // Shown again from the stored value, the same.
    v.Field("b")->SetValue(QString());
    v.Field("b")->SetFormattedValue(stored);
    v.Paint();
    EXPECT_EQ(shown(), QStringLiteral("A <br> B\n<lf> C"));

    // Undo of a typed letter and Escape give back the text with its break
    // and its typed markers.
    v.Click("b");
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&v.view, QStringLiteral("x"));
    v.Paint();
    QTest::keyClick(&v.view, Qt::Key_Z, Qt::ControlModifier);
    v.Paint();
    EXPECT_EQ(shown(), QStringLiteral("A <br> B\n<lf> C"));
    QTest::keyClicks(&v.view, QStringLiteral("y"));
    QTest::keyClick(&v.view, Qt::Key_Escape);
    v.view.LeaveActiveControl();
    v.Paint();
    EXPECT_EQ(v.Value("b"), stored);
    EXPECT_EQ(shown(), QStringLiteral("A <br> B\n<lf> C"));
}

TEST_F(TextControlForm, UndoTwiceAndHitOrder)
{
    CFormView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>",
        TextControlXml("a", "a", "", At(0))
            + TextControlXml("b", "b", "", "x=\"2.2\" y=\"0.2\" width=\"2.0\" height=\"0.3\""));
    // Overlapping fields: the later one in document order is hit.
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {},
        v.view.Canvas().ControlRectToView(QRect(222, 20, 8, 10)).center() - v.view.Canvas().ScrollPosition());
    EXPECT_EQ(v.view.GetActiveControl(), v.Field("b"));

    // Undo needs a window with the keyboard focus.
    v.view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v.view));
    v.Enter("a", QStringLiteral("first"));
    ASSERT_TRUE(v.view.hasFocus());
    // Editing starts again on the committed value: undo brings back the
    // text from the start of editing, a second undo the edited one.
    QTest::keyClicks(&v.view, QStringLiteral("X"));
    v.Paint();
    const QString edited = v.Field("a")->GetEditText();
    EXPECT_EQ(edited, QStringLiteral("firstX"));
    QTest::keyClick(&v.view, Qt::Key_Z, Qt::ControlModifier);
    v.Paint();
    EXPECT_EQ(v.Field("a")->GetEditText(), QStringLiteral("first"));
    QTest::keyClick(&v.view, Qt::Key_Z, Qt::ControlModifier);
    v.Paint();
    EXPECT_EQ(v.Field("a")->GetEditText(), edited);
    // Escape brings back the stored value, whatever undo did before it:
    // after typing and Ctrl+Z, Escape does not bring back the typing.
    QTest::keyClick(&v.view, Qt::Key_Escape);
    EXPECT_EQ(v.Field("a")->GetEditText(), QStringLiteral("first"));
    v.Enter("a", QStringLiteral("Sales"));
    QTest::keyClicks(&v.view, QStringLiteral("x"));
    QTest::keyClick(&v.view, Qt::Key_Z, Qt::ControlModifier);
    v.Paint();
    EXPECT_EQ(v.Field("a")->GetEditText(), QStringLiteral("Sales"));
    QTest::keyClick(&v.view, Qt::Key_Escape);
    v.Paint();
    EXPECT_EQ(v.Field("a")->GetEditText(), QStringLiteral("Sales"));
}

} // namespace

namespace {

// Escape that brings the text back leaves no change behind: moving to the
// next record asks nothing. A value committed before the typing stays a
// change, Escape or not.
TEST_F(TextControlView, EscapeAfterTypingLeavesNoChange)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("vehicle-registration.pxtp"));
    ASSERT_TRUE(QFile::copy(kSamples + QStringLiteral("vehicle-registration.pxtp"), package));
    struct Case {
        const char* name;
        bool commitFirst;
        bool asked;
    };
    const Case cases[] = {{"typing then Escape", false, false}, {"committed, typing then Escape", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.messages.clear();
        auto open = Open(package);
        CCommandRoute route {open->view.get(), open->document.get()};
        const QString make = open->Value(QStringLiteral("make"));
        QTest::mouseClick(open->view->viewport(), Qt::LeftButton, {}, open->Centre(QStringLiteral("make")));
        if (c.commitFirst) {
            QTest::keyClicks(open->view.get(), QStringLiteral("Z"));
            QTest::keyClick(open->view.get(), Qt::Key_Return);
        }
        QTest::keyClick(open->view.get(), Qt::Key_End);
        QTest::keyClicks(open->view.get(), QStringLiteral("q"));
        EXPECT_TRUE(open->document->IsModified());
        QTest::keyClick(open->view.get(), Qt::Key_Escape);
        EXPECT_EQ(open->document->IsModified(), c.asked);
        EXPECT_EQ(open->Field(QStringLiteral("make"))->GetEditText().endsWith(u'q'), false);
        route.Execute(ID_RECORD_NEXT);
        EXPECT_EQ(host.Saw(IDS_SAVE_CURRENT_INSTANCE), c.asked);
        // The record was left in every case (the question's answer is Yes).
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 2);
        if (!c.asked) {
            route.Execute(ID_RECORD_PREVIOUS);
            EXPECT_EQ(open->Value(QStringLiteral("make")), make);
        }
    }
}

} // namespace
