// The window kinds on a form page (checkbox, button, link) driven with
// QTest clicks and keys, the command runner over a recording document, the
// desktop caught with QDesktopServices::setUrlHandler, and the focus frame.
#include "filler/view/form_controls.h"
#include "filler/view/link_target.h"
#include "filler/view/pxt_view.h"
#include "filler/view/window_controls.h"

#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/text_control.h"
#include "filler/view/text_test_support.h"
#include "filler/view/view_fakes.h"
#include "filler/widgets/tooltip.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Catches what would go to the desktop.
class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Each of the four schemes is routed to this object's Open slot, so QDesktopServices::openUrl
    // hands such addresses to the list instead of the desktop. The slot is found by its name as a
    // string, so renaming Open silently ends the catch.
    CUrlCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
        }
    }
    // The handlers are removed again, so a later test without a catcher never calls into a
    // destroyed object.
    ~CUrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Every address that reached the handler, in the order it was opened. Tests clear it between
    // cases and compare counts against it.
    QList<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

// A document that writes down the commands it receives.
class CRecordingDocument final : public IViewDocument, public ICommandDocument {
public:
    // The view side answers from the fields the test sets. Apart from PrivateFolder's temporary
    // directory, nothing here touches the disk.
    CForm* GetForm() override { return form; }
    CInstance* GetCurrentInstance() override { return instance; }
    // Package keys in the tests are written as this folder plus the member's name, e.g.
    // "/work/a.pdf" for the link "a.pdf".
    QString GetWorkFolder() override { return QStringLiteral("/work/"); }
    QString GetLayoutFileName(const QString& path) override { return path; }
    const QByteArray* FindLayoutMember(const QString&) override { return nullptr; }
    // Exact lookup by the whole key. An absent key gives nullopt; a present one gives a copy of
    // its bytes.
    std::optional<QByteArray> FindPackageFile(const QString& key) override
    {
        auto it = files.constFind(key);
        return it == files.cend() ? std::nullopt : std::optional<QByteArray>(it.value());
    }
    bool IsPrinting() override { return false; }
    // The flag changes only through this call. Tests read `modified` directly to see whether a
    // user action marked the document changed.
    void SetModifiedFlag(bool modified) override { this->modified = modified; }
    bool IsModified() override { return modified; }

    // Each command method appends one line in a fixed spelling, and the tests compare these lines
    // verbatim. The close cases expect true to print as 1 here, giving "SetPackageModified(1)".
    void SetPackageModified(bool m) override { calls << QStringLiteral("SetPackageModified(%1)").arg(m); }
    void CloseForm() override { calls << QStringLiteral("CloseForm"); }
    void ExportDataXml() override { calls << QStringLiteral("ExportDataXml"); }
    void SendByMail() override { calls << QStringLiteral("SendByMail"); }
    void PrintForm() override { calls << QStringLiteral("Print"); }
    void ShowPage(const QString& id) override { calls << QStringLiteral("ShowPage(%1)").arg(id); }
    void FocusControlByPath(const QString& path) override { calls << QStringLiteral("Focus(%1)").arg(path); }
    void SaveChangesToPackage() override { calls << QStringLiteral("Save"); }
    void ZoomIn() override { calls << QStringLiteral("ZoomIn"); }
    void ZoomOut() override { calls << QStringLiteral("ZoomOut"); }
    void ZoomToWidth() override { calls << QStringLiteral("ZoomToWidth"); }
    void ZoomToHeight() override { calls << QStringLiteral("ZoomToHeight"); }
    // The factor prints in QString's default number form, so 1.5 gives "SetZoom(1.5)" and 2.0
    // gives "SetZoom(2)".
    void SetZoom(double factor) override { calls << QStringLiteral("SetZoom(%1)").arg(factor); }
    // The call is recorded first, so a name with no script still shows as "Run(name,event)". The
    // stored text is then returned for the caller to run, which is how "run:calc" ends in
    // "ShowPage(p2)".
    std::optional<QString> RunButtonScript(const QString& name, const QString& event) override
    {
        calls << QStringLiteral("Run(%1,%2)").arg(name, event);
        const auto it = scripts.constFind(name);
        return it == scripts.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    // Every stored key, in the hash's own order.
    QStringList PackageFileKeys() override { return files.keys(); }
    // A fresh temporary directory per document, removed with it. Opened package members are
    // written below it.
    QString PrivateFolder() override { return privateFolder.path(); }
    // Null unless a test created an account, as CWindowView does when it is given limits.
    CDocumentAccount* Account() override { return account.get(); }

    std::unique_ptr<CDocumentAccount> account;
    CForm* form = nullptr;
    CInstance* instance = nullptr;
    // Package members by full key. Tests insert into it after construction, and also in the middle
    // of a test.
    QHash<QString, QByteArray> files;
    // Script texts by name, returned by RunButtonScript.
    QHash<QString, QString> scripts;
    // The commands received, one string each, in arrival order. Tests clear it to keep cases
    // apart.
    QStringList calls;
    bool modified = false;
    QTemporaryDir privateFolder;
};

// Builds a form from element and control XML and shows its first page in a 900 by 700 view over a
// recording document. It owns every object the view refers to.
struct CWindowView {
    // The members are declared so that form exists before instance is built from it, and document,
    // frame and sink exist before the view takes them. The body fills the document's pointers
    // before the view is made.
    CWindowView(const std::string& elements, const std::string& controls,
        std::optional<CDocumentAccount::Limits> limits = std::nullopt)
        : form(MakeForm(elements, controls))
        , instance(form.get())
    {
        if (limits) {
            // The document gets an account only when limits are given; otherwise Account() stays
            // null.
            document.account = std::make_unique<CDocumentAccount>(*limits);
        }
        document.form = form.get();
        document.instance = &instance;
        view = std::make_unique<CPXTView>(document, frame, sink);
        view->resize(900, 700);
        view->SetPage(form->GetPage(0));
        // Values are loaded after the page is set, so the page's controls exist to receive them.
        // show and grab then put the windows on screen and paint the viewport once before a test
        // looks at it.
        view->Controls().LoadInstanceValues();
        view->show();
        view->viewport()->grab();
    }
    // The page is cleared while the document and its account still exist, so the view can give
    // back what the page held (the help-text test sees the held count drop to zero this way). The
    // view is declared last and so is destroyed first.
    ~CWindowView() { view->SetPage(nullptr); }
    // Gives null when the name is unknown or the control is of another kind. That is why tests
    // ASSERT_NE the result before using it.
    template <typename T> T* Get(const char* id) const
    {
        return dynamic_cast<T*>(static_cast<CControl*>(view->FindControlByName(QString::fromUtf8(id))));
    }
    // Presses and releases the left button at the centre of the control's own window, so the
    // control sees a real click rather than a call. The control must exist and have a window,
    // because Get's result is used unchecked here.
    void Click(const char* id)
    {
        QWidget* window = Get<CControl>(id)->GetWindow();
        QTest::mouseClick(window, Qt::LeftButton, {}, window->rect().center());
    }
    // Reads the bound element from the instance's row, not from the control. An element with no
    // value reads as an empty string.
    QString Value(const char* element) const { return instance.GetDataRow().GetValue(QString::fromUtf8(element)); }

    std::unique_ptr<CForm> form;
    CInstance instance;
    CRecordingDocument document;
    CFakeViewFrame frame;
    CRecordingMessageSink sink;
    std::unique_ptr<CPXTView> view;
};

// Builds a Checkbox control bound to /d/@element, 0.3 square at x 0.5 and the given y. params goes
// just before the closing tag. Example: Checkbox("m", "sex", "0.5", "") binds /d/@sex.
std::string Checkbox(const char* id, const char* element, const char* y, const std::string& params)
{
    return std::string("<control xsi:type=\"Checkbox\" id=\"") + id + "\"><location x=\"0.5\" y=\"" + y
        + "\" width=\"0.3\" height=\"0.3\"/><styleclass>base</styleclass><binding path=\"/d/@" + element + "\"/>"
        + params + "</control>";
}

class WindowControls : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the control kinds named in the XML can be built.
    static void SetUpTestSuite() { RegisterFormControls(); }
};

} // namespace

TEST_F(WindowControls, CheckboxGroupWithCheckValues)
{
    const std::string group = "<param name=\"checkGroup\">g</param>";
    // m at y 0.5 and f at y 1.0 both write to sex, and each carries its own checkValue.
    CWindowView v("<element id=\"sex\" xsi:type=\"StringElement\"/>",
        Checkbox("m", "sex", "0.5", group + "<param name=\"checkValue\">m</param>")
            + Checkbox("f", "sex", "1.0", group + "<param name=\"checkValue\">f</param>"));
    auto* m = v.Get<CCheckBoxControl>("m");
    auto* f = v.Get<CCheckBoxControl>("f");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(f, nullptr);
    // Clicking f writes "f" into sex. m's checkValue no longer matches, so m shows unchecked, and
    // the document is marked modified.
    v.Click("f");
    EXPECT_EQ(v.Value("sex"), QStringLiteral("f"));
    EXPECT_EQ(f->GetCheck(), 1);
    EXPECT_EQ(m->GetCheck(), 0);
    EXPECT_TRUE(v.document.modified);
    // f needs no click to clear: it reads the new value "m" and no longer matches it.
    v.Click("m");
    EXPECT_EQ(v.Value("sex"), QStringLiteral("m"));
    EXPECT_EQ(f->GetCheck(), 0);
    // Clicking the checked box clears it.
    v.Click("m");
    EXPECT_EQ(v.Value("sex"), QString());
    EXPECT_EQ(m->GetCheck(), 0);
    EXPECT_EQ(f->GetCheck(), 0);
    // A group's boxes behave as radio buttons and say so.
    EXPECT_EQ(m->Accessibility().role, QAccessible::RadioButton);
}

// A box on a BooleanElement with no checkValue stores "true" or "false". SetValue reads "TRUE" as
// checked and any other text, here "yes", as unchecked.
TEST_F(WindowControls, CheckboxSpaceAndTrueFalse)
{
    CWindowView v("<element id=\"ok\" xsi:type=\"BooleanElement\"/><element id=\"v\" xsi:type=\"StringElement\"/>",
        Checkbox("ok", "ok", "0.5", "") + Checkbox("val", "v", "1.0", "<param name=\"checkValue\">yes</param>"));
    auto* ok = v.Get<CCheckBoxControl>("ok");
    ASSERT_NE(ok, nullptr);
    ok->SetValue(QStringLiteral("TRUE"));
    EXPECT_EQ(ok->GetValue(), QStringLiteral("true"));
    ok->SetValue(QStringLiteral("yes"));
    EXPECT_EQ(ok->GetValue(), QStringLiteral("false"));
    // Key clicks go to the box's window, so the window takes the focus first. Space then toggles
    // the box as a click does.
    ok->GetWindow()->setFocus();
    QTest::keyClick(ok->GetWindow(), Qt::Key_Space);
    EXPECT_EQ(v.Value("ok"), QStringLiteral("true"));
    // The accessible state follows the check.
    EXPECT_TRUE(ok->Accessibility().state.checked);
    QTest::keyClick(ok->GetWindow(), Qt::Key_Space);
    EXPECT_EQ(v.Value("ok"), QStringLiteral("false"));
    // Enter does nothing on a checkbox.
    QTest::keyClick(ok->GetWindow(), Qt::Key_Return);
    EXPECT_EQ(v.Value("ok"), QStringLiteral("false"));

    // A check value without group: checked it holds the value, cleared by
    // the user it holds "".
    v.Click("val");
    EXPECT_EQ(v.Value("v"), QStringLiteral("yes"));
    v.Click("val");
    EXPECT_EQ(v.Value("v"), QString());
}

// Showing a record writes nothing to it: a box with no value stays without
// one (no "false" appears), a calculated value stays calculated; only a
// click changes the record.
TEST_F(WindowControls, ABoxShowsTheRecordAndWritesNothingBack)
{
    CWindowView v("<element id=\"ok\" xsi:type=\"BooleanElement\"/><element id=\"v\" xsi:type=\"StringElement\"/>",
        Checkbox("ok", "ok", "0.5", "") + Checkbox("val", "v", "1.0", "<param name=\"checkValue\">yes</param>"));
    const CDataRow& row = v.instance.GetDataRow();
    // The value is put in the record as calculated and then loaded, as the view does after a
    // calculation. The checks below confirm that loading left "ok" absent and kept the source of
    // "v".
    v.instance.SetValue(QStringLiteral("v"), QStringLiteral("yes"), ValueSource::Calculated);
    v.view->Controls().LoadInstanceValues();
    EXPECT_EQ(v.Get<CCheckBoxControl>("ok")->GetCheck(), 0);
    EXPECT_EQ(v.Get<CCheckBoxControl>("val")->GetCheck(), 1);
    EXPECT_FALSE(row.GetValues().contains(QStringLiteral("ok")));
    EXPECT_EQ(row.GetSource(QStringLiteral("v")), ValueSource::Calculated);
    EXPECT_FALSE(v.document.modified);
    // Only now, after a click, is "ok" written.
    v.Click("ok");
    EXPECT_EQ(v.Value("ok"), QStringLiteral("true"));
}

TEST_F(WindowControls, MandatoryGroupColourEndsWithAnyChoice)
{
    const std::string group = "<param name=\"checkGroup\">g</param><mandatory/>";
    CWindowView v("<element id=\"sex\" xsi:type=\"StringElement\"/>",
        Checkbox("m", "sex", "0.5", group + "<param name=\"checkValue\">m</param>")
            + Checkbox("f", "sex", "1.0", group + "<param name=\"checkValue\">f</param>"));
    // The group is mandatory and the fake frame is told to highlight mandatory controls. m's fill
    // then shows whether the group has a choice.
    v.frame.highlightMandatory = 1;
    auto* m = v.Get<CCheckBoxControl>("m");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(dynamic_cast<CDataControl*>(m->GetProps())->IsMandatory());
    // Draws the box into a black 100 by 20 image and reads its centre pixel. The value is masked
    // to the colour bits so the alpha byte cannot spoil the comparison.
    auto fillOf = [](CCheckBoxControl* box) {
        QImage image(100, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        auto dc = pgdi::CreateImageDC(image, 96);
        box->DrawBox(*dc, 100, 20, true);
        return image.pixel(50, 10) & 0xFFFFFF;
    };
    const QRgb mandatory = qRgb(255, 0, 255) & 0xFFFFFF;
    // Neither box is checked yet, so m is filled with the colour expected for an unmet mandatory
    // control.
    EXPECT_EQ(fillOf(m), mandatory);
    EXPECT_FALSE(m->IsMandatoryMet());
    // After the click on f, m is still unchecked, yet it is no longer drawn in the mandatory
    // colour: its fill turns white.
    v.Click("f");
    // The choice "f" is no "true", yet it satisfies the group.
    EXPECT_TRUE(m->IsMandatoryMet());
    EXPECT_EQ(fillOf(m), 0xFFFFFFu);

    // The box's geometry: w 100, h 20 gives the margin 2; the frame bands.
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    auto dc = pgdi::CreateImageDC(image, 96);
    m->DrawBox(*dc, 100, 20, true);
    // Pixel (1,1) lies within the 2-pixel margin, (3,10) just past it, and (50,10) in the white
    // fill.
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFF, qRgb(0x84, 0x82, 0x84) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(3, 10) & 0xFFFFFF, qRgb(0x42, 0x41, 0x42) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(50, 10) & 0xFFFFFF, 0xFFFFFFu);
}

// Each text is opened through CLinkTarget over one shared document with no sink. params plays the
// part of a control's parameters.
TEST_F(WindowControls, CommandTextsDispatchByName)
{
    CRecordingDocument document;
    document.scripts.insert(QStringLiteral("calc"), QStringLiteral("showPage.do?id=p2"));
    struct Case {
        const char* text;
        QMap<QString, QString> params;
        QStringList calls;
    };
    // The table shows the rules. params override the query: "id=a" with params id b shows b. "%25"
    // is an encoded percent sign, so "150%25" still zooms to 1.5. A factor of 0, a word other than
    // in or normal, or no factor does nothing. A text naming both print and close only closes.
    const QList<Case> cases = {
        {"action:close.do", {}, {"SetPackageModified(1)", "CloseForm"}},
        {"action:print.do close.do", {}, {"SetPackageModified(1)", "CloseForm"}},
        {"action:downloadXML.do", {}, {"ExportDataXml"}},
        {"action:mailTo.do", {}, {"SendByMail"}},
        {"action:print.do", {}, {"Print"}},
        {"action:showPage.do?id=p-2_x&y", {}, {"ShowPage(p-2_x)"}},
        {"action:showPage.do", {}, {"ShowPage()"}},
        {"action:showPage.do?id=a", {{"id", "b"}}, {"ShowPage(b)"}},
        {"action:focusControl.do?icPath=//x@Name", {}, {"Focus(//x@Name)"}},
        {"action:updateChanges.do", {}, {"Save"}},
        {"action:zoom.do?factor=150", {}, {"SetZoom(1.5)"}},
        {"action:zoom.do?factor=150%25", {}, {"SetZoom(1.5)"}},
        {"action:zoom.do?factor=0", {}, {}},
        {"action:zoom.do?factor=abc", {}, {}},
        {"action:zoom.do", {}, {}},
        {"action:zoom.do?factor=in", {}, {"ZoomIn"}},
        {"action:zoom.do?factor=normal", {}, {"SetZoom(1)"}},
        {"run:calc", {}, {"Run(calc,)", "ShowPage(p2)"}},
        {"action:runScript.do?script=calc&event=click", {}, {"Run(calc,click)", "ShowPage(p2)"}},
        {"action:runScript.do?script=calc", {{"script", "other"}}, {"Run(other,)"}},
        {"action:nothing.do", {}, {}},
    };
    // calls is cleared first, so each case sees only its own commands. Every command text returns
    // 0, even one that does nothing.
    for (const Case& c : cases) {
        document.calls.clear();
        CLinkTarget target(QString::fromUtf8(c.text), &document, &c.params, nullptr);
        EXPECT_EQ(target.Open(), 0) << c.text;
        EXPECT_EQ(document.calls, c.calls) << c.text;
    }
}

// Each text opens through a CLinkTarget with a sink and no params. The catcher stands in for the
// desktop, so "opened" means the URL reached it.
TEST_F(WindowControls, AddressesLeaveOnlyAsWebOrMail)
{
    CUrlCatcher catcher;
    CRecordingDocument document;
    CRecordingMessageSink sink;
    struct Case {
        const char* text;
        const char* opened; // nullptr: refused
    };
    // Backslashes in a web address become slashes. A scheme in capitals, a mailto carrying an
    // attach field, a file URL and bare paths are all refused.
    const Case cases[] = {
        {"https://example.org/a?b=1", "https://example.org/a?b=1"},
        {"http:\\\\example.org\\x", "http://example.org/x"},
        {"mailto:a@example.org?subject=Hi&body=Text", "mailto:a@example.org?subject=Hi&body=Text"},
        {"mailto:a@example.org?attach=/etc/passwd", nullptr},
        {"file:///etc/passwd", nullptr},
        {"HTTP://example.org", nullptr},
        {"../outside.pdf", nullptr},
        {"/etc/passwd", nullptr},
    };
    for (const Case& c : cases) {
        catcher.urls.clear();
        sink.m_messages.clear();
        CLinkTarget target(QString::fromUtf8(c.text), &document, nullptr, &sink);
        const int result = target.Open();
        // Opened means a result above 32 and exactly one URL caught. Refused means 0, nothing
        // caught, and one IDS_TARGET_REFUSED message that quotes the text.
        if (c.opened) {
            EXPECT_GT(result, 32) << c.text;
            ASSERT_EQ(catcher.urls.size(), 1) << c.text;
            EXPECT_EQ(catcher.urls[0].toString(), QString::fromUtf8(c.opened));
        } else {
            EXPECT_EQ(result, 0) << c.text;
            EXPECT_TRUE(catcher.urls.isEmpty()) << c.text;
            ASSERT_EQ(sink.m_messages.size(), 1) << c.text;
            EXPECT_EQ(sink.m_messages[0].stringId, IDS_TARGET_REFUSED);
            EXPECT_TRUE(sink.m_messages[0].text.contains(QString::fromUtf8(c.text))) << c.text;
        }
    }
}

// Pictures of help texts come from the package, found by their whole name
// as links find members, and draw in the tooltip; names that are no member,
// leave the package or hold no picture draw nothing.
TEST_F(WindowControls, HelpTextPicturesComeFromThePackage)
{
    CWindowView v("<element id=\"ok\" xsi:type=\"BooleanElement\"/>", Checkbox("ok", "ok", "0.5", ""));
    // The keys keep odd case and a backslash, so finding "pictures/dot.png" shows that case and
    // separator do not matter. big.png lies under "xpictures", huge.png is 5000 pixels wide, and
    // notes.txt holds no picture.
    v.document.files.insert(QStringLiteral("/work/pictures\\Dot.PNG"), PngOfColour(QSize(12, 8), Qt::red));
    v.document.files.insert(QStringLiteral("/work/xpictures/big.png"), PngOfColour(QSize(30, 30), Qt::blue));
    v.document.files.insert(QStringLiteral("/work/notes.txt"), QByteArray("no picture"));
    v.document.files.insert(QStringLiteral("/work/huge.png"), PngOfColour(QSize(5000, 1), Qt::green));

    struct Case {
        const char* name;
        int width; // 0: nothing found
    } const cases[] = {
        {"pictures/dot.png", 12},
        {"PICTURES\\DOT.png", 12},
        {"big.png", 0}, // only a part of a member's name
        {"pictures/../pictures/dot.png", 0},
        {"/work/pictures/dot.png", 0},
        {"notes.txt", 0},
        {"huge.png", 0}, // wider than a tooltip draws
        {"missing.png", 0},
    };
    // Each name is tried twice: through HelpPictures directly, and as a <bmp> tag in the tooltip's
    // own drawer. The prepared width is the picture's plus one, or 1 when nothing is found, so
    // dot.png at 12 prepares as 13.
    auto dc = pgdi::CreateMemoryDC(96);
    CPPHtmlDrawer& drawer = v.view->Controls().ToolTip()->Drawer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HBITMAPIMAGE picture = v.view->Controls().HelpPictures()->Bitmap(QString::fromUtf8(c.name));
        EXPECT_EQ(picture ? picture->Width() : 0, c.width);
        pgdi::SIZE size {};
        drawer.Prepare(*dc, u"<bmp file=\"" + QString::fromUtf8(c.name).toStdU16String() + u"\">", size);
        EXPECT_EQ(size.cx, c.width ? c.width + 1 : 1);
    }
    // Drawn, the picture's pixels show; as an icon, at the size asked.
    pgdi::SIZE size {};
    // An icon takes the size it asks for: 24 by 16 prepares as 25 by 17, one more each way as with
    // <bmp>.
    drawer.Prepare(*dc, u"<icon file=\"pictures/dot.png\" width=24 height=16>", size);
    EXPECT_EQ(size.cx, 25);
    EXPECT_EQ(size.cy, 17);
    // Prepared again as a plain bitmap, so the drawing below uses the 12 by 8 picture's own size.
    drawer.Prepare(*dc, u"<bmp file=\"pictures/dot.png\">", size);
    // Drawn as the tooltip draws its body: into a memory bitmap.
    auto body = pgdi::CreateMemoryDC(96);
    body->SelectBitmap(body->CreateCompatibleBitmap(size.cx, size.cy));
    body->FillSolidRect(pgdi::RECT {0, 0, size.cx, size.cy}, pgdi::RGB(255, 255, 255));
    drawer.Draw(*body, pgdi::RECT {0, 0, size.cx, size.cy});
    const QImage drawn = pgdi::ToQImage(*body->GetSelectedBitmap());
    // Pixel (6,4) lies inside the 12 by 8 red picture. A red pixel there shows the picture itself
    // was drawn, not just space kept for it.
    EXPECT_EQ(drawn.pixel(6, 4), qRgb(255, 0, 0));
}

// The help texts of a document share its account of characters and tags:
// the controls' texts are taken in the order of the page while they fit, a
// text beyond it shows no help, and the frame is told once. A page left
// gives its texts back: made again, the page's controls have the texts
// they had.
TEST_F(WindowControls, HelpTextsShareTheDocumentsBudget)
{
    // The results fit 200 as the character limit. a's 60 fit; b's 150 would make 210 and are
    // refused; c's 30 bring the total to 90. d's escaped markup reaches the control as tags, and d
    // shows no help and adds nothing to the 90.
    const CDocumentAccount::Limits limits {1000000, 200, 5};
    auto help = [](const std::string& text) { return "<help><tooltip>" + text + "</tooltip></help>"; };
    CWindowView v("<element id=\"a\" xsi:type=\"BooleanElement\"/><element id=\"b\" xsi:type=\"BooleanElement\"/>"
                  "<element id=\"c\" xsi:type=\"BooleanElement\"/><element id=\"d\" xsi:type=\"BooleanElement\"/>",
        Checkbox("a", "a", "0.5", help(std::string(60, 'a'))) + Checkbox("b", "b", "1.0", help(std::string(150, 'b')))
            + Checkbox("c", "c", "1.5", help(std::string(30, 'c')))
            + Checkbox("d", "d", "2.0", help("&lt;b&gt;x&lt;/b&gt;&lt;i&gt;y&lt;/i&gt;&lt;u&gt;z&lt;/u&gt;")),
        limits);
    const CDocumentAccount& account = *v.document.account;
    // Two rounds. The second shows the page again after it was left and must give the same texts
    // and the same 90 held, while the frame's single left-out notice stays single.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(v.Get<CControl>("a")->GetTooltipText(), QString(60, u'a'));
        EXPECT_EQ(v.Get<CControl>("b")->GetTooltipText(), QString());
        EXPECT_EQ(v.Get<CControl>("c")->GetTooltipText(), QString(30, u'c'));
        EXPECT_EQ(v.Get<CControl>("d")->GetTooltipText(), QString());
        ASSERT_EQ(v.frame.leftOut.size(), 1);
        EXPECT_TRUE(v.frame.leftOut[0].contains(QStringLiteral("HelpTexts/MaxKiB")));
        EXPECT_EQ(account.Held(CDocumentAccount::Line::HelpCharacters), 90u);
        // Leaving the page returns every character and tag it held.
        v.view->SetPage(nullptr);
        EXPECT_EQ(account.Held(CDocumentAccount::Line::HelpCharacters), 0u);
        EXPECT_EQ(account.Held(CDocumentAccount::Line::HelpTags), 0u);
        v.view->SetPage(v.form->GetPage(0));
    }
}

TEST_F(WindowControls, PackageMembersOpenOnlyAsDocumentsOrPictures)
{
    CUrlCatcher catcher;
    CRecordingDocument document;
    CRecordingMessageSink sink;
    ASSERT_TRUE(document.privateFolder.isValid());
    // The keys use backslashes and capitals. Links in forward slashes and lower case, or in the
    // stored spelling, reach the same member.
    document.files.insert(
        QStringLiteral("/work/docs\\Manual.pdf"), QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"));
    document.files.insert(QStringLiteral("/work/tools\\run.sh"), QByteArray("#!/bin/sh\nrm -rf ~\n"));
    document.files.insert(
        QStringLiteral("/work/start.desktop"), QByteArray("[Desktop Entry]\nType=Application\nExec=sh -c 'id'\n"));

    CLinkTarget pdf(QStringLiteral("docs/manual.pdf"), &document, nullptr, &sink);
    // An opened member yields a result above 32 and one caught URL.
    EXPECT_GT(pdf.Open(), 32);
    // Written with a backslash, as links of 3.x forms store it.
    CLinkTarget stored(QStringLiteral("docs\\Manual.PDF"), &document, nullptr, &sink);
    EXPECT_GT(stored.Open(), 32);
    EXPECT_TRUE(sink.m_messages.empty());
    ASSERT_EQ(catcher.urls.size(), 2);
    // Both links lead to the same local file, under the private folder, with no execute permission
    // for owner, group or others.
    EXPECT_EQ(catcher.urls[1], catcher.urls[0]);
    const QString path = catcher.urls[0].toLocalFile();
    EXPECT_TRUE(path.startsWith(document.privateFolder.path()));
    EXPECT_TRUE(QFile::exists(path));
    const QFileDevice::Permissions permissions = QFileInfo(path).permissions();
    EXPECT_FALSE(permissions & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));

    // Added after the PDF checks. HTML and SVG holding scripts, a shell script and a desktop entry
    // are each refused by type: IDS_TARGET_TYPE_REFUSED, and nothing opened.
    document.files.insert(QStringLiteral("/work/page.html"),
        QByteArray("<!DOCTYPE html><html><body><script>alert(1)</script></body></html>"));
    document.files.insert(QStringLiteral("/work/pic.svg"),
        QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>"));
    for (const char* name : {"tools/run.sh", "start.desktop", "page.html", "pic.svg"}) {
        catcher.urls.clear();
        sink.m_messages.clear();
        CLinkTarget target(QString::fromUtf8(name), &document, nullptr, &sink);
        EXPECT_EQ(target.Open(), 0) << name;
        EXPECT_TRUE(catcher.urls.isEmpty()) << name;
        ASSERT_EQ(sink.m_messages.size(), 1) << name;
        EXPECT_EQ(sink.m_messages[0].stringId, IDS_TARGET_TYPE_REFUSED);
    }
}

// A target that is no command, address or member (a command written
// without "action:") does nothing, and says so in the form's log, once.
TEST_F(WindowControls, ATargetNamingNothingIsLoggedOnce)
{
    // A message handler is a plain function pointer and cannot capture, so lines go to a static
    // list. The list is cleared first because it outlives each run.
    static QStringList s_lines;
    s_lines.clear();
    const QtMessageHandler before
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
              if (QLatin1String(context.category) == QLatin1String("tessilo.form")) {
                  s_lines.append(text);
              }
          });
    // The guard puts the previous handler back however the test ends, including an early return
    // from a failed ASSERT.
    const auto restore = qScopeGuard([before] { qInstallMessageHandler(before); });
    CUrlCatcher catcher;
    CRecordingDocument document;
    CRecordingMessageSink sink;
    document.files.insert(QStringLiteral("/work/a.pdf"), QByteArray("%PDF-1.4\n% a\n"));
    // The same unknown target is opened twice, each time in a fresh CLinkTarget. The log must
    // still hold one line, so the once-only rule reaches across objects.
    for (int click = 0; click < 2; ++click) {
        CLinkTarget target(QStringLiteral("zoom.do?factor=150"), &document, nullptr, &sink);
        EXPECT_EQ(target.Open(), 0);
    }
    EXPECT_TRUE(document.calls.empty());
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_TRUE(sink.m_messages.empty());
    ASSERT_EQ(s_lines.size(), 1) << s_lines.join(u'\n').toStdString();
    // The logged line is the formatted IDS_TARGET_NOT_FOUND text with the target filled in.
    // Nothing reached the document, the desktop or the message sink.
    EXPECT_EQ(s_lines[0], FormatString(IDS_TARGET_NOT_FOUND, {QStringLiteral("zoom.do?factor=150")}));
    // A member that is there is no news.
    CLinkTarget member(QStringLiteral("a.pdf"), &document, nullptr, &sink);
    // Opening a member that exists adds no line.
    member.Open();
    EXPECT_EQ(s_lines.size(), 1);
}

// A link names a member by its whole name: never a member whose name only
// contains it.
TEST_F(WindowControls, PackageMembersAreFoundByTheirWholeName)
{
    CUrlCatcher catcher;
    CRecordingDocument document;
    CRecordingMessageSink sink;
    ASSERT_TRUE(document.privateFolder.isValid());
    // Names nest here: "a.pdf" is also the ending of data.pdf and of docs\a.pdf, and "ata.pdf" and
    // "s/a.pdf" are endings of the other two keys.
    document.files.insert(QStringLiteral("/work/a.pdf"), QByteArray("%PDF-1.4\n% a\n"));
    document.files.insert(QStringLiteral("/work/data.pdf"), QByteArray("%PDF-1.4\n% data\n"));
    document.files.insert(QStringLiteral("/work/docs\\a.pdf"), QByteArray("%PDF-1.4\n% docs a\n"));
    struct Case {
        const char* link;
        const char* opened; // the file opened, nullptr: none
    };
    // Each opened file is recognised by a marker in its content. So "a.pdf" must open /work/a.pdf,
    // not data.pdf or docs\a.pdf, whose names also end in a.pdf.
    const Case cases[] = {
        {"a.pdf", "% a"},
        {"A.PDF", "% a"},
        {"data.pdf", "% data"},
        {"docs/a.pdf", "% docs a"},
        {"ata.pdf", nullptr},
        {"s/a.pdf", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        catcher.urls.clear();
        CLinkTarget target(QString::fromUtf8(c.link), &document, nullptr, &sink);
        const int result = target.Open();
        if (!c.opened) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(catcher.urls.isEmpty());
            continue;
        }
        EXPECT_GT(result, 32);
        ASSERT_EQ(catcher.urls.size(), 1);
        // The caught URL is a local file; reading it back shows which member was written out.
        QFile file(catcher.urls[0].toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains(c.opened));
    }
}

TEST_F(WindowControls, ButtonsAndLinksRunTheirTargets)
{
    CUrlCatcher catcher;
    // Button b has an action. Button "empty" has none, so its title, an address, serves as its
    // target. The link has no href and uses its title the same way.
    CWindowView v("",
        "<control xsi:type=\"Button\" id=\"b\" action=\"action:zoom.do?factor=200\"><location x=\"0.5\" y=\"0.5\" "
        "width=\"1\" height=\"0.3\"/><styleclass>base</styleclass><title>Zoom</title></control>"
        "<control xsi:type=\"Button\" id=\"empty\"><location x=\"0.5\" y=\"1.0\" width=\"1\" height=\"0.3\"/>"
        "<title>https://example.org/caption</title></control>"
        "<control xsi:type=\"Link\" id=\"l\"><location x=\"0.5\" y=\"1.5\" width=\"2\" height=\"0.3\"/>"
        "<styleclass>base</styleclass><title>https://example.org/title</title></control>");
    auto* button = v.Get<CButtonControl>("b");
    auto* link = v.Get<CLinkControl>("l");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(link, nullptr);
    // A click runs the action once and also makes b the focused and active control.
    v.Click("b");
    EXPECT_EQ(v.document.calls, QStringList {"SetZoom(2)"});
    EXPECT_EQ(v.view->GetNavigator().GetFocusedControlName(), QStringLiteral("b"));
    EXPECT_EQ(v.view->GetActiveControl(), button);
    // Return and Space each run the action again and A does not, making three calls in all.
    button->GetWindow()->setFocus();
    QTest::keyClick(button->GetWindow(), Qt::Key_Return);
    QTest::keyClick(button->GetWindow(), Qt::Key_Space);
    QTest::keyClick(button->GetWindow(), Qt::Key_A);
    EXPECT_EQ(v.document.calls.size(), 3);

    v.Click("empty");
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("https://example.org/caption"));
    // Click, Space and Enter on the link each open its title and B does not. With the button's one
    // address, that makes four URLs.
    v.Click("l");
    link->GetWindow()->setFocus();
    QTest::keyClick(link->GetWindow(), Qt::Key_Space);
    QTest::keyClick(link->GetWindow(), Qt::Key_Enter);
    QTest::keyClick(link->GetWindow(), Qt::Key_B);
    ASSERT_EQ(catcher.urls.size(), 4);
    EXPECT_EQ(catcher.urls[3].toString(), QStringLiteral("https://example.org/title"));
    EXPECT_EQ(button->Accessibility().role, QAccessible::Button);
    EXPECT_EQ(link->Accessibility().role, QAccessible::Link);
    EXPECT_EQ(link->Accessibility().name, QStringLiteral("https://example.org/title"));
}

// A button is drawn sunken while the mouse button or Space holds it, and
// raised again when it is let go.
TEST_F(WindowControls, AButtonIsDrawnSunkenWhileHeld)
{
    CWindowView v("",
        "<control xsi:type=\"Button\" id=\"b\" action=\"action:zoom.do?factor=200\"><location x=\"0.5\" y=\"0.5\" "
        "width=\"1\" height=\"0.3\"/><title>Zoom</title></control>");
    auto* button = v.Get<CButtonControl>("b");
    ASSERT_NE(button, nullptr);
    QWidget* window = button->GetWindow();
    ASSERT_NE(window, nullptr);
    window->setFocus();
    // The picture of the focused, raised button. Later grabs must equal it once the button is let
    // go.
    const QImage raised = window->grab().toImage();
    // The raised edge is light at the top left, the sunken one dark.
    const auto topLeft = [&] { return qGray(window->grab().toImage().pixel(0, 0)); };
    const int light = topLeft();

    // The press alone already runs the action once, while the button is drawn sunken.
    QTest::mousePress(window, Qt::LeftButton, {}, window->rect().center());
    EXPECT_LT(topLeft(), light);
    EXPECT_EQ(v.document.calls.size(), 1);
    QTest::mouseRelease(window, Qt::LeftButton, {}, window->rect().center());
    // The focus is set again before comparing, so the grab is taken in the same focused state as
    // `raised`.
    window->setFocus();
    EXPECT_EQ(window->grab().toImage(), raised);

    // Holding Space sinks the button as the mouse did. By the key's release the action has run a
    // second time.
    QTest::keyPress(window, Qt::Key_Space);
    EXPECT_LT(topLeft(), light);
    QTest::keyRelease(window, Qt::Key_Space);
    EXPECT_EQ(window->grab().toImage(), raised);
    EXPECT_EQ(v.document.calls.size(), 2);
}

TEST_F(WindowControls, HighlightBarsLieOutsideTheControl)
{
    QWidget parent;
    parent.resize(500, 500);
    CHighLight highlight;
    highlight.SetColour(pgdi::RGB(255, 0, 0)); // before Create: nothing
    EXPECT_EQ(highlight.Bar(0), nullptr);
    // The rectangle spans x 100..299 and y 50..79. The offset (0,10) is subtracted, giving y
    // 40..69. Each bar is 2 pixels thick just outside: left x 98..99, right 300..301, top y
    // 38..39, bottom 70..71, with top and bottom spanning x 98..301.
    highlight.Create(QRect(QPoint(100, 50), QPoint(299, 79)), &parent, QPoint(0, 10));
    const QRect expected[] = {QRect(QPoint(98, 40), QPoint(99, 69)), QRect(QPoint(300, 40), QPoint(301, 69)),
        QRect(QPoint(98, 38), QPoint(301, 39)), QRect(QPoint(98, 70), QPoint(301, 71))};
    for (int side = 0; side < 4; ++side) {
        ASSERT_NE(highlight.Bar(side), nullptr);
        EXPECT_EQ(highlight.Bar(side)->geometry(), expected[side]) << side;
    }
    QWidget* first = highlight.Bar(0);
    // A second Create keeps the bars already made and leaves their geometry as it was, whatever
    // the new rectangle.
    highlight.Create(QRect(0, 0, 10, 10), &parent, QPoint());
    EXPECT_EQ(highlight.Bar(0), first);
    EXPECT_EQ(highlight.Bar(0)->geometry(), expected[0]);
}

TEST_F(WindowControls, PrintedCheckboxesGetACrossInTheirColour)
{
    // Two passes: one with no colour style, one with colour transparent. Only the first may draw a
    // dark mark.
    for (const char* colour : {"", "transparent"}) {
        const std::string styles = std::string("<style attribute=\"font-family\">Arial</style>")
            + (*colour ? std::string("<style attribute=\"color\">") + colour + "</style>" : std::string());
        // Each pass builds a view of its own, as CWindowView does, but never shows it, since only
        // DrawContent is used.
        auto form
            = MakeForm("<element id=\"ok\" xsi:type=\"BooleanElement\"/>", Checkbox("ok", "ok", "0.5", ""), styles);
        CInstance instance(form.get());
        CRecordingDocument document;
        document.form = form.get();
        document.instance = &instance;
        CFakeViewFrame frame;
        CRecordingMessageSink sink;
        CPXTView view(document, frame, sink);
        view.SetPage(form->GetPage(0));
        auto* box
            = dynamic_cast<CCheckBoxControl*>(static_cast<CControl*>(view.FindControlByName(QStringLiteral("ok"))));
        ASSERT_NE(box, nullptr);
        box->SetValue(QStringLiteral("true"));
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The DC lives only in this block, so it is gone before the image is read.
            auto dc = pgdi::CreateImageDC(image, 96);
            box->DrawContent(*dc, QRectF(10, 10, 80, 80));
        }
        // The cross runs through the middle of the box.
        const bool marked = qGray(image.pixel(49, 49)) < 128 || qGray(image.pixel(50, 50)) < 128;
        // Two pixels are read because the centre of the square from 10 to 90 lies at 50, between
        // pixels 49 and 50.
        EXPECT_EQ(marked, *colour == 0) << colour;
        // The page is cleared before the view and form go out of scope at the end of the pass.
        view.SetPage(nullptr);
    }
}

TEST_F(WindowControls, ActiveFieldsGetTheFocusFrame)
{
    // The text field and the box are both bound to t; only focus handling is checked here.
    CWindowView v("<element id=\"t\" xsi:type=\"StringElement\"/>",
        TextControlXml("t", "t", "", "x=\"1\" y=\"1\" width=\"2\" height=\"0.3\"") + Checkbox("ok", "t", "2.0", ""));
    CControl* field = v.Get<CControl>("t");
    ASSERT_NE(field, nullptr);
    field->Activate();
    // The field's rectangle in viewport coordinates: page to view, minus the scroll. BarRects
    // gives the four bars that would surround it.
    const QRect rect
        = v.view->Canvas().ControlRectToView(field->GetRect()).translated(-v.view->Canvas().ScrollPosition());
    const auto bars = CHighLight::BarRects(rect);
    int found = 0;
    // Counts the viewport's visible direct children that lie exactly on a bar; all four bars of
    // the active field must be there.
    for (QWidget* child : v.view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (const QRect& bar : bars) {
            found += child->isVisible() && child->geometry() == bar;
        }
    }
    EXPECT_EQ(found, 4);
    // The checkbox's own frame replaces the field's, and moves with the
    // page.
    auto* box = v.Get<CCheckBoxControl>("ok");
    box->Activate();
    ASSERT_NE(box->GetHighLight(), nullptr);
    // Scrolling by 30 after the box becomes active: the box's first bar must follow to the
    // scrolled position.
    v.view->verticalScrollBar()->setValue(30);
    const QRect boxRect
        = v.view->Canvas().ControlRectToView(box->GetRect()).translated(-v.view->Canvas().ScrollPosition());
    ASSERT_NE(box->GetHighLight()->Bar(0), nullptr);
    EXPECT_EQ(box->GetHighLight()->Bar(0)->geometry(), CHighLight::BarRects(boxRect)[0]);
    found = 0;
    // This time hidden children count too, so no child, visible or not, may lie on the field's bar
    // positions any more.
    for (QWidget* child : v.view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (const QRect& bar : bars) {
            found += child->geometry() == bar;
        }
    }
    EXPECT_EQ(found, 0);
}

// Every focused field and box hands its spoken text to the speech output,
// in the order the user visits them, an empty text too.
TEST_F(WindowControls, FocusedFieldsAndBoxesSpeakTheirTexts)
{
    CWindowView v("<element id=\"agree\" xsi:type=\"BooleanElement\"/>"
                  "<element id=\"city\" xsi:type=\"StringElement\"/>"
                  "<element id=\"code\" xsi:type=\"StringElement\"/>",
        TextControlXml("city", "city", "<param name=\"textToSpeech\">Town of residence</param>",
            "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"3.0\" width=\"2.0\" height=\"0.3\"")
            + Checkbox("agree", "agree", "0.5", "<param name=\"textToSpeech\">I agree to the terms</param>"));
    auto* box = v.Get<CCheckBoxControl>("agree");
    auto* city = v.Get<CTextControl>("city");
    auto* code = v.Get<CTextControl>("code");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(city, nullptr);
    ASSERT_NE(code, nullptr);
    // The box is activated twice and speaks each time. code has no spoken text and adds an empty
    // entry.
    city->Activate();
    box->Activate();
    code->Activate();
    box->Activate();
    EXPECT_EQ(v.frame.spoken,
        (QStringList {QStringLiteral("Town of residence"), QStringLiteral("I agree to the terms"), QString(),
            QStringLiteral("I agree to the terms")}));
}

// What a screen reader hears: a label's caption or a help text names a
// control (never its id), and toggling, committing and failing validation
// reach the accessibility events.
TEST_F(WindowControls, ScreenReadersHearNamesTogglesCommitsAndFailures)
{
    // The recorder is created first; the ASSERT ends the test if it is not receiving events.
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    CWindowView v("<element id=\"agree\" xsi:type=\"BooleanElement\"/>"
                  "<element id=\"city\" xsi:type=\"StringElement\"><min-length>3</min-length></element>"
                  "<element id=\"code\" xsi:type=\"StringElement\"/>",
        "<control xsi:type=\"Label\" id=\"cityLabel\"><location x=\"0.2\" y=\"1.5\" width=\"1.0\" height=\"0.3\"/>"
        "<styleclass>base</styleclass><title>Town</title></control>"
            + TextControlXml("city", "city", "", "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"3.0\" width=\"2.0\" height=\"0.3\"")
            + Checkbox("agree", "agree", "0.5", "<help><tooltip>I agree to the terms</tooltip></help>"));
    auto* box = v.Get<CCheckBoxControl>("agree");
    auto* city = v.Get<CTextControl>("city");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(city, nullptr);
    // The box has a window of its own and is queried from it. The text fields are found as
    // children of the viewport's interface, whose order follows the view's control list.
    QAccessibleInterface* boxTarget = QAccessible::queryAccessibleInterface(box->GetWindow());
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view->viewport());
    ASSERT_NE(boxTarget, nullptr);
    ASSERT_NE(page, nullptr);
    QAccessibleInterface* cityTarget = nullptr;
    QAccessibleInterface* codeTarget = nullptr;
    for (int i = 0; i < page->childCount(); ++i) {
        const CControl* control = v.view->Controls().GetControls()[size_t(i)].get();
        if (control == city) {
            cityTarget = page->child(i);
        } else if (control->GetName() == u"code") {
            codeTarget = page->child(i);
        }
    }
    ASSERT_NE(cityTarget, nullptr);
    ASSERT_NE(codeTarget, nullptr);
    // The box is named by its help text, city by the label beside it, and code by nothing at all.
    EXPECT_EQ(boxTarget->text(QAccessible::Name), QStringLiteral("I agree to the terms"));
    EXPECT_EQ(cityTarget->text(QAccessible::Name), QStringLiteral("Town"));
    // Neither spoken text, help text nor label: no name rather than "code".
    EXPECT_EQ(codeTarget->text(QAccessible::Name), QString());

    using Kinds = std::vector<QAccessible::Event>;
    // Reduces an event list to its types, for comparing order.
    auto kinds = [](const std::vector<CAccessibilityRecorder::Event>& events) {
        Kinds out;
        for (const auto& e : events) {
            out.push_back(e.type);
        }
        return out;
    };
    // Cleared right before the click, so only the click's events count: first the checked state,
    // then the value "true" under the box's name.
    recorder.Clear();
    v.Click("agree");
    auto events = recorder.Take(boxTarget);
    ASSERT_EQ(kinds(events), (Kinds {QAccessible::StateChanged, QAccessible::ValueChanged}));
    EXPECT_TRUE(events[0].changed.checked);
    EXPECT_EQ(events[1].value, QStringLiteral("true"));
    EXPECT_EQ(events[1].name, QStringLiteral("I agree to the terms"));

    // A value too short: one focus event, the typed text, and on leaving
    // with Tab the committed value and the failure.
    const QPoint centre
        = v.view->Canvas().ControlRectToView(city->GetRect()).center() - v.view->Canvas().ScrollPosition();
    // A real click in the viewport at the field's centre gives city the keyboard; the keys are
    // then sent to the view.
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
    QTest::keyClicks(v.view.get(), QStringLiteral("ab"));
    // Tab commits "ab", and with min-length 3 the check fails.
    QTest::keyClick(v.view.get(), Qt::Key_Tab);
    ASSERT_FALSE(city->IsValid());
    events = recorder.Take(cityTarget);
    const Kinds seen = kinds(events);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), QAccessible::Focus);
    // Exactly one focus event, although the field was clicked and then typed into.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), QAccessible::Focus), 1);
    EXPECT_NE(std::find(seen.begin(), seen.end(), QAccessible::TextInserted), seen.end());
    const auto value = std::find(seen.begin(), seen.end(), QAccessible::ValueChanged);
    ASSERT_NE(value, seen.end());
    // The event's index in `events` equals its index in `seen`, since kinds keeps one type per
    // event.
    EXPECT_EQ(events[size_t(value - seen.begin())].value, QStringLiteral("ab"));
    EXPECT_EQ(events[size_t(value - seen.begin())].name, QStringLiteral("Town"));
    // The failure, then its message and its announcement.
    ASSERT_GE(seen.size(), 3u);
    // The last three events are the invalid state, the description carrying the message, and the
    // alert.
    EXPECT_EQ(Kinds(seen.end() - 3, seen.end()),
        (Kinds {QAccessible::StateChanged, QAccessible::DescriptionChanged, QAccessible::Alert}));
    EXPECT_TRUE(events[events.size() - 3].changed.invalid);
    EXPECT_TRUE(cityTarget->state().invalid);

    // Mended, the field tells that its validity changed again.
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
    // A second click and "c" make the text long enough. On Tab the field again reports an
    // invalid-state change, now cleared, followed by the emptied description.
    QTest::keyClicks(v.view.get(), QStringLiteral("c"));
    QTest::keyClick(v.view.get(), Qt::Key_Tab);
    ASSERT_TRUE(city->IsValid());
    events = recorder.Take(cityTarget);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(kinds(events).back(), QAccessible::DescriptionChanged);
    EXPECT_EQ(events[events.size() - 2].type, QAccessible::StateChanged);
    EXPECT_TRUE(events[events.size() - 2].changed.invalid);
    EXPECT_FALSE(cityTarget->state().invalid);
    EXPECT_EQ(cityTarget->text(QAccessible::Description), QString());
}

namespace {

// The interface of a control as a reader finds it among the viewport's
// children.
QAccessibleInterface* ReaderNode(const CWindowView& v, const char* id)
{
    // The index pairs the page's i-th child with the view's i-th control. The loop stops at
    // whichever list ends first and gives null for an unknown id or a missing page.
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(v.view->viewport());
    const auto& controls = v.view->Controls().GetControls();
    // The controls come first among the page's children (an open list or
    // calendar follows them).
    for (int i = 0; page && i < page->childCount() && size_t(i) < controls.size(); ++i) {
        if (controls[size_t(i)]->GetName() == QString::fromUtf8(id)) {
            return page->child(i);
        }
    }
    return nullptr;
}

// The nodes below `node` (itself included) that say they have the focus.
int FocusedNodes(QAccessibleInterface* node)
{
    // Null counts as none, so a missing child does not stop the count.
    if (!node) {
        return 0;
    }
    // The recursion visits every descendant; the tests expect a total of exactly 1.
    int count = node->state().focused ? 1 : 0;
    for (int i = 0; i < node->childCount(); ++i) {
        count += FocusedNodes(node->child(i));
    }
    return count;
}

// Wraps markup as a control's tooltip help. Entities in the markup are XML-escaped and reach the
// control as tags.
std::string Help(const std::string& markup)
{
    return "<help><tooltip>" + markup + "</tooltip></help>";
}

// A label captioned Town at y 0.5, the row of the city field in the tests that use it; that field
// then carries Town as its name.
const char* const kReaderForm
    = "<control xsi:type=\"Label\" id=\"cityLabel\"><location x=\"0.2\" y=\"0.5\" width=\"1.0\" height=\"0.3\"/>"
      "<styleclass>base</styleclass><title>Town</title></control>";

} // namespace

// What a reader must get of every kind: the name (the spoken text, else the
// help text's first line, else the label beside a field, else the control's
// own caption; never an id), the rest of the help text as the description
// (once), the role, the states and the actions a click would give.
TEST_F(WindowControls, ReadersGetNameRoleStatesAndActionsOfEveryKind)
{
    CUrlCatcher catcher;
    CAccessibilityRecorder recorder;
    const std::string group = "<param name=\"checkGroup\">g</param>";
    // code's help is escaped markup: its bold first line becomes the name, and the rest, with the
    // table flattened to lines, the description. news has both a spoken text and help. f and m
    // form a group, and fixed is disabled below.
    CWindowView v(
        "<element id=\"city\" xsi:type=\"StringElement\"/><element id=\"code\" xsi:type=\"StringElement\"/>"
        "<element id=\"fixed\" xsi:type=\"StringElement\"/><element id=\"urgent\" xsi:type=\"BooleanElement\"/>"
        "<element id=\"news\" xsi:type=\"BooleanElement\"/><element id=\"sex\" xsi:type=\"StringElement\"/>",
        kReaderForm + TextControlXml("city", "city", "", "x=\"1.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("code", "code",
                Help("&lt;b&gt;Code&lt;/b&gt;&lt;br&gt;two letters&lt;table&gt;&lt;tr&gt;&lt;td&gt;AB&lt;/td&gt;"
                     "&lt;td&gt;Aberdeen&lt;/td&gt;&lt;/tr&gt;&lt;tr&gt;&lt;td&gt;ZH&lt;/td&gt;&lt;td&gt;Zurich&lt;/"
                     "td&gt;"
                     "&lt;/tr&gt;&lt;/table&gt;"),
                "x=\"1.5\" y=\"1.0\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("fixed", "fixed", "", "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\"")
            + "<control xsi:type=\"Checkbox\" id=\"urgent\"><location x=\"4.0\" y=\"2.0\" width=\"0.3\" "
              "height=\"0.3\"/><binding path=\"/d/@urgent\"/><title>Urgent</title></control>"
            + "<control xsi:type=\"Checkbox\" id=\"news\"><location x=\"4.0\" y=\"3.0\" width=\"0.3\" "
              "height=\"0.3\"/><binding path=\"/d/@news\"/>"
              "<param name=\"textToSpeech\">Newsletter</param>"
            + Help("Send me the &lt;i&gt;newsletter&lt;/i&gt;") + "<title>News</title></control>"
            + "<control xsi:type=\"Checkbox\" id=\"f\"><location x=\"4.0\" y=\"3.5\" width=\"0.3\" height=\"0.3\"/>"
              "<binding path=\"/d/@sex\"/>"
            + group + "<param name=\"checkValue\">f</param>" + Help("Female") + "</control>"
            + "<control xsi:type=\"Checkbox\" id=\"m\"><location x=\"4.5\" y=\"3.5\" width=\"0.3\" height=\"0.3\"/>"
              "<binding path=\"/d/@sex\"/>"
            + group + "<param name=\"checkValue\">m</param>" + Help("Male") + "</control>"
            + "<control xsi:type=\"Button\" id=\"zoom\" action=\"action:zoom.do?factor=200\"><location x=\"0.5\" "
              "y=\"2.5\" width=\"1\" height=\"0.3\"/><styleclass>base</styleclass><title>Zoom</title>"
            + Help("Shows the page larger") + "</control>"
            + "<control xsi:type=\"Link\" id=\"site\" href=\"https://example.org/form\"><location x=\"2.0\" y=\"2.5\" "
              "width=\"2\" height=\"0.3\"/><styleclass>base</styleclass><title>Our site</title></control>");
    // Disabling fixed makes it read-only and not editable for a reader. It has no label, help or
    // spoken text, so it has no name.
    v.view->Controls().EnableControls(QStringLiteral("fixed"), false);
    ASSERT_TRUE(recorder.Listening());

    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    struct Expected {
        const char* id;
        QAccessible::Role role;
        const char* name;
        const char* description;
        bool editable;
        bool readOnly;
        bool checkable;
        QString action;
    };
    // Expected per id: role, name, description, states, and the action name a reader is offered.
    // An empty action means none is checked.
    const Expected table[] = {
        {"city", QAccessible::EditableText, "Town", "", true, false, false, {}},
        {"code", QAccessible::EditableText, "Code", "two letters\nAB Aberdeen\nZH Zurich", true, false, false, {}},
        {"fixed", QAccessible::EditableText, "", "", false, true, false, {}},
        {"urgent", QAccessible::CheckBox, "Urgent", "", false, false, true, toggle},
        {"news", QAccessible::CheckBox, "Newsletter", "Send me the newsletter", false, false, true, toggle},
        {"f", QAccessible::RadioButton, "Female", "", false, false, true, toggle},
        {"m", QAccessible::RadioButton, "Male", "", false, false, true, toggle},
        {"zoom", QAccessible::Button, "Zoom", "Shows the page larger", false, false, false, press},
        {"site", QAccessible::Link, "Our site", "", false, false, false, press},
    };
    for (const Expected& e : table) {
        QAccessibleInterface* node = ReaderNode(v, e.id);
        ASSERT_NE(node, nullptr) << e.id;
        EXPECT_EQ(node->role(), e.role) << e.id;
        EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(e.name)) << e.id;
        EXPECT_EQ(node->text(QAccessible::Description), QString::fromUtf8(e.description)) << e.id;
        EXPECT_EQ(node->state().editable, e.editable) << e.id;
        EXPECT_EQ(node->state().readOnly, e.readOnly) << e.id;
        EXPECT_EQ(node->state().checkable, e.checkable) << e.id;
        if (!e.action.isEmpty()) {
            QAccessibleActionInterface* actions = node->actionInterface();
            ASSERT_NE(actions, nullptr) << e.id;
            EXPECT_TRUE(actions->actionNames().contains(e.action)) << e.id;
        }
    }

    // The actions do what a click does: a box toggles, its group partner
    // tells that it was unchecked, a button runs its target, a link opens.
    auto* urgent = v.Get<CCheckBoxControl>("urgent");
    // Actions take the control's click path: toggling urgent checks it and stores "true".
    ReaderNode(v, "urgent")->actionInterface()->doAction(toggle);
    EXPECT_EQ(urgent->GetCheck(), 1);
    EXPECT_EQ(v.Value("urgent"), QStringLiteral("true"));
    // f is checked first. The recorder is cleared afterwards, so only m's toggle is seen next.
    ReaderNode(v, "f")->actionInterface()->doAction(toggle);
    recorder.Clear();
    QAccessibleInterface* female = ReaderNode(v, "f");
    QAccessibleInterface* male = ReaderNode(v, "m");
    // Toggling m writes "m", which must announce exactly one checked-state change for f and one
    // for m.
    male->actionInterface()->doAction(toggle);
    EXPECT_EQ(v.Value("sex"), QStringLiteral("m"));
    EXPECT_FALSE(female->state().checked);
    EXPECT_TRUE(male->state().checked);
    const auto events = recorder.TakeAll();
    auto changed = [&](QAccessibleInterface* target) {
        return std::count_if(events.begin(), events.end(), [&](const auto& e) {
            return e.target == target && e.type == QAccessible::StateChanged && e.changed.checked;
        });
    };
    EXPECT_EQ(changed(female), 1);
    EXPECT_EQ(changed(male), 1);
    // Pressing the button runs its action; pressing the link opens its href.
    ReaderNode(v, "zoom")->actionInterface()->doAction(press);
    EXPECT_EQ(v.document.calls, QStringList {"SetZoom(2)"});
    ReaderNode(v, "site")->actionInterface()->doAction(press);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toString(), QStringLiteral("https://example.org/form"));
}

// Typing, deleting and replacing reach a reader as the change at its
// offset, not as the whole text again; the reformatting of a commit and a
// recalculated value are text events too; a failed check is announced with
// the field's name before the focus moves on, also without the error window.
TEST_F(WindowControls, ReadersHearEditsCommitsAndFailedChecksInOrder)
{
    CAccessibilityRecorder recorder;
    CWindowView v("<element id=\"city\" xsi:type=\"StringElement\"><min-length>3</min-length></element>"
                  "<element id=\"amount\" xsi:type=\"DateElement\"/><element id=\"code\" xsi:type=\"StringElement\"/>",
        kReaderForm + TextControlXml("city", "city", "", "x=\"1.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("amount", "amount",
                "<format xsi:type=\"DateFormat\"/>"
                "<param name=\"textToSpeech\">Date</param>",
                "x=\"1.5\" y=\"1.0\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\""));
    QAccessibleInterface* city = ReaderNode(v, "city");
    QAccessibleInterface* amount = ReaderNode(v, "amount");
    QAccessibleInterface* code = ReaderNode(v, "code");
    ASSERT_NE(city, nullptr);
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(code, nullptr);
    using E = CAccessibilityRecorder::Event;
    // The text events of a list as "kind position removed>inserted".
    auto texts = [](const std::vector<E>& events, const QAccessibleInterface* target) {
        QStringList out;
        for (const E& e : events) {
            if (e.target != target) {
                continue;
            }
            if (e.type == QAccessible::TextInserted) {
                out << QStringLiteral("+%1 %2").arg(e.position).arg(e.inserted);
            } else if (e.type == QAccessible::TextRemoved) {
                out << QStringLiteral("-%1 %2").arg(e.position).arg(e.removed);
            } else if (e.type == QAccessible::TextUpdated) {
                out << QStringLiteral("=%1 %2>%3").arg(e.position).arg(e.removed, e.inserted);
            }
        }
        return out;
    };

    auto* cityField = v.Get<CTextControl>("city");
    const QPoint centre
        = v.view->Canvas().ControlRectToView(cityField->GetRect()).center() - v.view->Canvas().ScrollPosition();
    // A click gives city the keyboard before the recorder is cleared, so its focus events are left
    // out.
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
    recorder.Clear();
    // Typing a, b and x inserts at 0, 1 and 2. Backspace removes x at 2. Ctrl+A then Z replaces
    // "ab" at 0 in one update event.
    QTest::keyClicks(v.view.get(), QStringLiteral("abx"));
    QTest::keyClick(v.view.get(), Qt::Key_Backspace);
    QTest::keyClick(v.view.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(v.view.get(), QStringLiteral("Z"));
    auto events = recorder.TakeAll();
    EXPECT_EQ(texts(events, city),
        (QStringList {QStringLiteral("+0 a"), QStringLiteral("+1 b"), QStringLiteral("+2 x"), QStringLiteral("-2 x"),
            QStringLiteral("=0 ab>Z")}));
    // Each edit moves the caret after its text event.
    ASSERT_FALSE(events.empty());
    // The caret lands after "Z", at 1.
    EXPECT_EQ(events.back().type, QAccessible::TextCaretMoved);
    EXPECT_EQ(events.back().position, 1);

    // "Z" is too short: on Tab the value, the failure and its announcement
    // come before the next field's focus.
    QTest::keyClick(v.view.get(), Qt::Key_Tab);
    ASSERT_FALSE(cityField->IsValid());
    events = recorder.TakeAll();
    // Only value, state, description, alert and focus events are kept, with their targets, to
    // check their order across fields.
    std::vector<std::pair<QAccessible::Event, const QAccessibleInterface*>> order;
    for (const E& e : events) {
        if (e.type == QAccessible::ValueChanged || e.type == QAccessible::StateChanged
            || e.type == QAccessible::DescriptionChanged || e.type == QAccessible::Alert
            || e.type == QAccessible::Focus) {
            order.emplace_back(e.type, e.target);
        }
    }
    const decltype(order) expected {{QAccessible::ValueChanged, city}, {QAccessible::StateChanged, city},
        {QAccessible::DescriptionChanged, city}, {QAccessible::Alert, city}, {QAccessible::Focus, amount}};
    EXPECT_EQ(order, expected);
    // Spoken: the announcement, then the next field's spoken text.
    ASSERT_GE(v.frame.spoken.size(), 2);
    // The announcement joins the field's name, "Town", with its description.
    const QString message = city->text(QAccessible::Description);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(v.frame.spoken[v.frame.spoken.size() - 2], QStringLiteral("Town is not valid: ") + message);
    EXPECT_EQ(v.frame.spoken.last(), QStringLiteral("Date"));
    EXPECT_EQ(city->text(QAccessible::Name), QStringLiteral("Town"));

    // A commit that reformats: the text events turn what was typed into
    // what is shown, and a value set elsewhere (a calculation, a script)
    // reaches the reader the same way.
    auto replay = [](QString text, const std::vector<E>& events, const QAccessibleInterface* target) {
        for (const E& e : events) {
            if (e.target != target) {
                continue;
            }
            if (e.type == QAccessible::TextInserted) {
                text.insert(e.position, e.inserted);
            } else if (e.type == QAccessible::TextRemoved || e.type == QAccessible::TextUpdated) {
                EXPECT_EQ(text.mid(e.position, e.removed.size()), e.removed);
                text.replace(e.position, e.removed.size(), e.inserted);
            }
        }
        return text;
    };
    QAccessibleTextInterface* dateText = amount->textInterface();
    ASSERT_NE(dateText, nullptr);
    // After Tab the focus is in amount, which gets "5.3.24". Pending events are handled before the
    // recorder is cleared, so only the commit's events are kept.
    QTest::keyClicks(v.view.get(), QStringLiteral("5.3.24"));
    QCoreApplication::processEvents();
    recorder.Clear();
    QTest::keyClick(v.view.get(), Qt::Key_Tab);
    events = recorder.TakeAll();
    const QString shown = dateText->text(0, dateText->characterCount());
    // The commit rewrites the date with a two-digit day and month and a four-digit year.
    EXPECT_EQ(shown, QStringLiteral("05.03.2024"));
    EXPECT_FALSE(texts(events, amount).isEmpty());
    EXPECT_EQ(replay(QStringLiteral("5.3.24"), events, amount), shown);

    recorder.Clear();
    // A value set from outside the field also arrives as text events that turn the shown text into
    // the new one.
    v.view->Controls().SetValueByName(QStringLiteral("amount"), QStringLiteral("06.04.2025"));
    events = recorder.TakeAll();
    EXPECT_EQ(dateText->text(0, dateText->characterCount()), QStringLiteral("06.04.2025"));
    EXPECT_FALSE(texts(events, amount).isEmpty());
    EXPECT_EQ(replay(shown, events, amount), QStringLiteral("06.04.2025"));
    (void)code;
}

// Focus reaches a reader once, on the control that has it: after a dialog
// or a popup closes the field that holds the focus is reported again (not
// the view around it); leaving a box, button or link reports the next field
// only; and only one node says it has the focus.
TEST_F(WindowControls, ReadersHearTheFocusOnceOnTheControlThatHasIt)
{
    CAccessibilityRecorder recorder;
    CWindowView v("<element id=\"city\" xsi:type=\"StringElement\"/><element id=\"agree\" xsi:type=\"BooleanElement\"/>"
                  "<element id=\"code\" xsi:type=\"StringElement\"/>",
        kReaderForm + TextControlXml("city", "city", "", "x=\"1.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\"")
            + Checkbox("agree", "agree", "1.0", "<title>Agree</title>")
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\"")
            + "<control xsi:type=\"Button\" id=\"zoom\"><location x=\"0.5\" y=\"2.5\" width=\"1\" height=\"0.3\"/>"
              "<styleclass>base</styleclass><title>Zoom</title></control>");
    // The view's window must be active before focus events can be compared.
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    QAccessibleInterface* city = ReaderNode(v, "city");
    QAccessibleInterface* agree = ReaderNode(v, "agree");
    QAccessibleInterface* code = ReaderNode(v, "code");
    ASSERT_NE(city, nullptr);
    ASSERT_NE(agree, nullptr);
    ASSERT_NE(code, nullptr);
    // The top-level window's interface. focusTargets drops events aimed at it, and FocusedNodes
    // counts from it.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(v.view->window());
    // The controls that focus events name, in order (the view itself
    // passes the focus on from a window to a field).
    auto focusTargets = [&](const std::vector<CAccessibilityRecorder::Event>& events) {
        std::vector<const QAccessibleInterface*> out;
        for (const auto& e : events) {
            if (e.type == QAccessible::Focus && e.target != top) {
                out.push_back(e.target);
            }
        }
        return out;
    };

    auto* cityField = v.Get<CTextControl>("city");
    const QPoint centre
        = v.view->Canvas().ControlRectToView(cityField->GetRect()).center() - v.view->Canvas().ScrollPosition();
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    // After the click exactly one node in the window says it has the focus, and that node is city.
    EXPECT_EQ(FocusedNodes(top), 1);
    EXPECT_TRUE(city->state().focused);

    // A dialog opens and closes: the field is reported last.
    {
        // The dialog takes activation and is destroyed at the closing brace. The recorder is
        // cleared while it is active, so what follows shows what the view reports on getting
        // activation back.
        QWidget dialog;
        dialog.resize(200, 100);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        recorder.Clear();
    }
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    QCoreApplication::processEvents();
    auto events = recorder.TakeAll();
    ASSERT_FALSE(events.empty());
    // The last event is a focus event on city, not on the view around it.
    EXPECT_EQ(events.back().type, QAccessible::Focus);
    EXPECT_EQ(events.back().target, city);
    EXPECT_EQ(FocusedNodes(top), 1);

    // Tab to the box, Tab on to the next field: each once, in order.
    recorder.Clear();
    // The first Tab is sent to the view. Once the box's window has the keyboard, the next Tab goes
    // to whatever QApplication reports as focused.
    QTest::keyClick(v.view.get(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(focusTargets(recorder.TakeAll()), std::vector<const QAccessibleInterface*> {agree});
    EXPECT_EQ(FocusedNodes(top), 1);
    EXPECT_TRUE(agree->state().focused);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
    events = recorder.TakeAll();
    EXPECT_EQ(focusTargets(events), std::vector<const QAccessibleInterface*> {code});
    ASSERT_FALSE(events.empty());
    // The step's last event is the focus on code.
    EXPECT_EQ(events.back().target, code);
    EXPECT_EQ(FocusedNodes(top), 1);
    EXPECT_TRUE(code->state().focused);
}

TEST_F(WindowControls, ReadersMeetNoStopOnTheViewBetweenTwoWindows)
{
    CAccessibilityRecorder recorder;
    CWindowView v(
        "<element id=\"agree\" xsi:type=\"BooleanElement\"/><element id=\"news\" xsi:type=\"BooleanElement\"/>"
        "<element id=\"code\" xsi:type=\"StringElement\"/>",
        Checkbox("agree", "agree", "0.5", "<title>Agree</title>")
            + Checkbox("news", "news", "1.0", "<title>News</title>")
            + "<control xsi:type=\"Button\" id=\"zoom\"><location x=\"0.5\" y=\"1.5\" width=\"1\" height=\"0.3\"/>"
              "<styleclass>base</styleclass><title>Zoom</title></control>"
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"2.5\" width=\"2.0\" height=\"0.3\""));
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    // The view's own interface, which must appear in no step's focus events.
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(v.view.get());
    const QAccessibleInterface* agree = ReaderNode(v, "agree");
    const QAccessibleInterface* news = ReaderNode(v, "news");
    const QAccessibleInterface* zoom = ReaderNode(v, "zoom");
    ASSERT_TRUE(agree && news && zoom);
    // The box is activated and made the active control, so its window holds the keyboard before
    // the first Tab.
    v.Get<CControl>("agree")->Activate();
    v.view->Commands().SetActiveControl(v.Get<CControl>("agree"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(v.Get<CControl>("agree")->GetWindow()->hasFocus());

    // Box to box, box to button, and back: each Tab is one focus event, on
    // the control that takes the focus; the view in between is none.
    const struct {
        bool back;
        const QAccessibleInterface* to;
    } steps[] = {{false, news}, {false, zoom}, {true, news}, {true, agree}};
    for (const auto& step : steps) {
        recorder.Clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, step.back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        std::vector<const QAccessibleInterface*> focused;
        for (const auto& e : recorder.TakeAll()) {
            if (e.type == QAccessible::Focus) {
                focused.push_back(e.target);
            }
        }
        EXPECT_EQ(focused, std::vector<const QAccessibleInterface*> {step.to})
            << step.to->text(QAccessible::Name).toStdString();
        EXPECT_EQ(std::count(focused.begin(), focused.end(), view), 0);
    }
}

TEST_F(WindowControls, ReadersHearTheFieldAgainWhenTheMenuBarGivesTheKeyboardBack)
{
    CAccessibilityRecorder recorder;
    CWindowView v("<element id=\"city\" xsi:type=\"StringElement\"/>",
        kReaderForm + TextControlXml("city", "city", "", "x=\"1.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\""));
    // A menu bar on the view, given a menu so it can take the keyboard.
    QMenuBar bar(v.view.get());
    bar.addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Nothing"));
    bar.show();
    v.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.view.get()));
    QAccessibleInterface* city = ReaderNode(v, "city");
    ASSERT_NE(city, nullptr);
    auto* field = v.Get<CTextControl>("city");
    const QPoint centre
        = v.view->Canvas().ControlRectToView(field->GetRect()).center() - v.view->Canvas().ScrollPosition();
    QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    ASSERT_TRUE(city->state().focused);

    // A menu closed with Esc leaves the keyboard with the menu bar; Esc
    // again gives it back to the widget that had it, as the menu bar does
    // (the menus themselves are popups the offscreen platform cannot show).
    bar.setFocus(Qt::MenuBarFocusReason);
    recorder.Clear();
    // The view gets the keyboard back with the menu-bar reason. Its last focus event must name
    // city, and only one node may say it is focused.
    v.view->setFocus(Qt::MenuBarFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(v.view->hasFocus());
    const auto events = recorder.TakeAll();
    const auto focus
        = std::find_if(events.rbegin(), events.rend(), [](const auto& e) { return e.type == QAccessible::Focus; });
    ASSERT_NE(focus, events.rend());
    EXPECT_EQ(focus->target, city);
    EXPECT_EQ(FocusedNodes(QAccessible::queryAccessibleInterface(v.view.get())), 1);
}

#include "window_controls_test.moc"

namespace {

// A field whose failed check is mended says so: the reader hears that the
// value is valid now, besides the description that changed.
TEST_F(WindowControls, AMendedFieldIsToldValid)
{
    CWindowView v("<element id=\"city\" xsi:type=\"StringElement\"><min-length>3</min-length></element>"
                  "<element id=\"code\" xsi:type=\"StringElement\"/>",
        kReaderForm + TextControlXml("city", "city", "", "x=\"1.5\" y=\"0.5\" width=\"2.0\" height=\"0.3\"")
            + TextControlXml("code", "code", "", "x=\"1.5\" y=\"1.5\" width=\"2.0\" height=\"0.3\""));
    auto* city = v.Get<CTextControl>("city");
    const QPoint centre
        = v.view->Canvas().ControlRectToView(city->GetRect()).center() - v.view->Canvas().ScrollPosition();
    // Each step retypes the whole text (Ctrl+A, then the letters) and commits with Tab. "Z" fails
    // min-length 3; "Zug" mends it and is told valid now; "Zurich" was valid already and is told
    // nothing.
    const struct {
        const char* typed;
        bool valid;
        const char* told; // spoken last of the field; empty: no valid-now sentence
    } steps[] = {{"Z", false, ""}, {"Zug", true, "Town is valid now"}, {"Zurich", true, ""}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        QTest::mouseClick(v.view->viewport(), Qt::LeftButton, {}, centre);
        QTest::keyClick(v.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(v.view.get(), QString::fromLatin1(step.typed));
        // Cleared after typing, so only what the commit speaks is checked.
        v.frame.spoken.clear();
        QTest::keyClick(v.view.get(), Qt::Key_Tab);
        EXPECT_EQ(city->IsValid(), step.valid);
        EXPECT_EQ(v.frame.spoken.contains(QStringLiteral("Town is valid now")), *step.told != 0)
            << v.frame.spoken.join(u'|').toStdString();
    }
}

} // namespace
