#include "filler/view/control.h"

#include "filler/model/control_kinds.h"
#include "filler/view/control_site_fake.h"
#include "filler/view/print_test_support.h"
#include "filler/view/text_control.h"
#include "filler/view/text_test_support.h"
#include "filler/view/view_test_support.h"
#include "filler/view/window_controls.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ControlBase : public ViewOnForm {
protected:
    ControlBase() { EXPECT_TRUE(view->SetPage(Page())); }
    CTestControl& Control(const char* name) { return *FindTestControl(*view, QString::fromLatin1(name)); }

    CTestKinds kinds {kControlText, kControlLabel, kControlCheckbox};
};

std::vector<std::string> Calls(const pgdi::RecordingDC& dc, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : dc.Log()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

} // namespace

// Without a screen reader listening, telling of an edit reads no text.
TEST_F(ControlBase, NobodyListeningReadsNoAccessibleText)
{
    ASSERT_FALSE(QAccessible::isActive());
    CTestControl& name = Control("name");
    name.NotifyTextChanged();
    name.NotifyTextChanged();
    EXPECT_EQ(name.accessibleTextReads, 0);
}

TEST_F(ControlBase, AClassWithoutBorderValuesDrawsNoBorder)
{
    pgdi::RecordingDC dc;
    CTestControl& name = Control("name");
    name.DrawBorders(&dc, QRectF(10, 10, 100, 20));
    EXPECT_TRUE(Calls(dc, "StrokePathD").empty());
    EXPECT_EQ(name.GetBorderTop() + name.GetBorderLeft() + name.GetBorderBottom() + name.GetBorderRight(), 0.0);
}

// The examples: a general width of 2px, "dashed" and red with the left
// side "none" draws three dashed sides and stores 0 for the left; a
// "double" bottom of 3px is two lines of one pixel and stores 3.
TEST_F(ControlBase, BorderExamples)
{
    const struct {
        const char* control;
        size_t strokes;
        const char* pen;
        double top, left, bottom, right;
    } cases[] = {
        {"title", 3, "width 2 #FF0000", 2, 0, 2, 2},
        {"amount", 2, "width 1 #000000", 0, 0, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        pgdi::RecordingDC dc;
        CTestControl& control = Control(c.control);
        control.DrawBorders(&dc, QRectF(10, 10, 100, 20));
        const auto strokes = Calls(dc, "StrokePathD");
        ASSERT_EQ(strokes.size(), c.strokes);
        for (const auto& stroke : strokes) {
            EXPECT_NE(stroke.find(c.pen), std::string::npos) << stroke;
        }
        // Each side inside its own mitred clip.
        EXPECT_EQ(Calls(dc, "ExtSelectClipRgn").size(), c.strokes == 3 ? 3u : 1u);
        EXPECT_EQ(control.GetBorderTop(), c.top);
        EXPECT_EQ(control.GetBorderLeft(), c.left);
        EXPECT_EQ(control.GetBorderBottom(), c.bottom);
        EXPECT_EQ(control.GetBorderRight(), c.right);
    }
    // The top line of the dashed border runs at y + t/2 - t/2 = 10 from
    // X = x - l/2 = 10 to X + W = x + width + r/2 = 111.
    pgdi::RecordingDC dc;
    Control("title").DrawBorders(&dc, QRectF(10, 10, 100, 20));
    EXPECT_EQ(Calls(dc, "StrokePathD")[0].rfind("StrokePathD 10,10 111,10 ", 0), 0u);
}

TEST_F(ControlBase, BackgroundColourByState)
{
    const struct {
        const char* what;
        bool value;
        bool valid;
        int highlightMandatory;
        int highlightFields;
        bool printer;
        bool erase;
        const char* colour; // nullptr: nothing painted
    } cases[] = {
        {"empty mandatory, highlighted", false, true, 1, 1, false, false, "#FF00FF"},
        {"empty mandatory, not highlighted", false, true, 0, 1, false, false, "#FFFFD2"},
        {"filled, fields highlighted", true, true, 1, 1, false, false, "#FFFFD2"},
        {"filled, no highlighting", true, true, 1, 0, false, false, "#F4F8FF"},
        {"invalid", true, false, 1, 1, false, false, "#FF0000"},
        {"on a printer the style colour", false, true, 1, 1, true, false, "#F4F8FF"},
        {"erased: the segment's colour", false, true, 1, 1, false, true, "#FFFFFF"},
    };
    CTestControl& name = Control("name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        name.value = c.value ? QStringLiteral("Ada") : QStringLiteral("  ");
        name.SetValid(c.valid);
        frame.highlightMandatory = c.highlightMandatory;
        frame.highlightFields = c.highlightFields;
        pgdi::DeviceCaps caps;
        caps.printer = true;
        std::unique_ptr<pgdi::RecordingDC> dc
            = c.printer ? pgdi::RecordingDC::Printer(caps) : std::make_unique<pgdi::RecordingDC>();
        name.DrawBackground(dc.get(), QRectF(10, 10, 100, 20), false, c.erase);
        const auto fills = Calls(*dc, "FillPathD");
        if (!c.colour) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_NE(fills[0].find(c.colour), std::string::npos) << fills[0];
    }
}

TEST_F(ControlBase, AClassWithoutColourPaintsNothingOnAPrinter)
{
    pgdi::DeviceCaps caps;
    caps.printer = true;
    auto printer = pgdi::RecordingDC::Printer(caps);
    Control("flag").DrawBackground(printer.get(), QRectF(0, 0, 10, 10), false, false);
    EXPECT_TRUE(Calls(*printer, "FillPathD").empty());
}

TEST_F(ControlBase, HitTestTakesTheRightAndBottomEdges)
{
    CTestControl& name = Control("name");
    const QRect r = name.GetRect();
    EXPECT_TRUE(name.HitTest(r.x() + r.width(), r.y() + r.height()));
    EXPECT_TRUE(name.HitTest(r.x(), r.y()));
    EXPECT_FALSE(name.HitTest(r.x() + r.width() + 1, r.y()));
    // A label takes no input.
    const QRect t = Control("title").GetRect();
    EXPECT_FALSE(Control("title").HitTest(t.center().x(), t.center().y()));
}

namespace {

// The field's content drawn on white at the site's zoom, in the field's
// rectangle as the site places it.
QImage PaintField(CTextControl& field, CFakeControlSite& site)
{
    QImage image(600, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        auto dc = pgdi::CreateImageDC(image, 96);
        field.DrawContent(*dc, site.ControlRectToViewF(field.GetProps()->GetRectF(), dc.get()));
    }
    return image;
}

} // namespace

// A text field needs nothing of the view but its site: it is created over
// a page the site hosts, laid out and painted at the site's zoom, and what
// is typed into it reaches the document's data row at the commit, with its
// redraws asked of the site.
TEST(ControlSite, ATextFieldWorksHostedByAFakeSiteAlone)
{
    auto form = MakeForm("<element id=\"name\" xsi:type=\"StringElement\"/>",
        TextControlXml("name", "name", "", "x=\"0.5\" y=\"0.5\" width=\"2.5\" height=\"0.4\""),
        "<style attribute=\"font-family\">Arial</style><style attribute=\"font-size\">12pt</style>");
    CFormDocument document(*form);
    CRecordingMessageSink sink;
    CFakeControlSite site(document, sink);
    CControlProps* props = FindControl(*form, QStringLiteral("name"));
    ASSERT_NE(props, nullptr);

    // A page no site shows takes no control.
    auto field = std::make_unique<CTextControl>();
    EXPECT_FALSE(field->Init(props));
    site.Host(*form->GetPage(0));
    ASSERT_TRUE(field->Init(props));
    CTextControl& text = *field;
    site.controls.push_back(std::move(field));
    EXPECT_EQ(text.GetSite(), &site);

    // Activated, it takes the focus through the site and becomes active.
    text.Activate();
    EXPECT_EQ(site.active, &text);
    EXPECT_EQ(site.focused, QStringLiteral("name"));
    EXPECT_TRUE(site.calls.contains(QStringLiteral("focus")));

    // Typed text asks for the field's own area to be drawn again.
    site.redrawnControls.clear();
    for (char16_t c : u"Ada") {
        if (c) {
            text.Text().OnChar(c);
        }
    }
    EXPECT_EQ(text.GetEditText(), QStringLiteral("Ada"));
    ASSERT_FALSE(site.redrawnControls.empty());
    EXPECT_EQ(site.redrawnControls.back(), &text);
    EXPECT_EQ(document.instance.GetDataRow().GetValue(QStringLiteral("name")), QString());

    // The commit writes the row and tells the document and the site.
    document.modified = true;
    site.calls.clear();
    text.Commit();
    EXPECT_EQ(document.instance.GetDataRow().GetValue(QStringLiteral("name")), QStringLiteral("Ada"));
    EXPECT_EQ(document.dataChanges, 1);
    EXPECT_TRUE(site.calls.contains(QStringLiteral("dependents")));
    EXPECT_TRUE(site.calls.contains(QStringLiteral("page visibility")));

    // Painted at 100 % and at 200 %: the text lies inside the field's
    // rectangle as the site places it, twice as tall at twice the zoom.
    QRect ink[2];
    for (int i = 0; i < 2; ++i) {
        site.zoom = i + 1.0;
        const QImage image = PaintField(text, site);
        ink[i] = Ink(image).first;
        SCOPED_TRACE(i);
        ASSERT_FALSE(ink[i].isEmpty());
        const QRect placed = site.ControlRectToView(props->GetRect());
        EXPECT_TRUE(placed.adjusted(-1, -1, 1, 1).contains(ink[i]))
            << ink[i].x() << "," << ink[i].y() << " " << ink[i].width() << "x" << ink[i].height();
    }
    EXPECT_NEAR(double(ink[1].height()) / ink[0].height(), 2.0, 0.35);
    EXPECT_NEAR(double(ink[1].width()) / ink[0].width(), 2.0, 0.35);
}

// A single line longer than its field is cut at the field's box: its last
// letter, which stands partly past the text area, leaves no ink beyond the
// box and none on the frame's right side, with thin and thick borders, with
// padding and at a zoom; the start of the text stays inside the left side.
TEST(ControlSite, ALongSingleLineStaysInsideItsField)
{
    const struct {
        const char* what;
        const char* style;
        double zoom;
    } cases[] = {
        {"thin border", "<style attribute=\"border-width\">1px</style>", 1.0},
        {"thin border at 200 %", "<style attribute=\"border-width\">1px</style>", 2.0},
        {"thick border", "<style attribute=\"border-width\">3px</style>", 1.0},
        {"padded", "<style attribute=\"border-width\">1px</style><style attribute=\"padding-right\">2px</style>", 1.5},
    };
    // Letters of several widths, so that the last one placed stands well
    // past the text area in each field.
    const char* values[]
        = {"WWWWWWWWWWWWWWWWWWWW", "MMMMMMMMMMMMMMMMMMMM", "mwmwmwmwmwmwmwmwmwmw", "0000000000000000000000"};
    const QRgb frame = qRgb(0x7f, 0x9d, 0xb9);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string styles = std::string("<style attribute=\"font-family\">Arial</style>"
                                               "<style attribute=\"font-size\">12pt</style>"
                                               "<style attribute=\"background-color\">#ffffff</style>"
                                               "<style attribute=\"border-style\">solid</style>"
                                               "<style attribute=\"border-color\">#7f9db9</style>")
            + c.style;
        auto form = MakeForm("<element id=\"name\" xsi:type=\"StringElement\"/>",
            TextControlXml("name", "name", "", "x=\"0.5\" y=\"0.5\" width=\"1.3\" height=\"0.3\""), styles);
        CFormDocument document(*form);
        CRecordingMessageSink sink;
        CFakeControlSite site(document, sink);
        site.zoom = c.zoom;
        site.Host(*form->GetPage(0));
        CControlProps* props = FindControl(*form, QStringLiteral("name"));
        ASSERT_NE(props, nullptr);
        auto owned = std::make_unique<CTextControl>();
        ASSERT_TRUE(owned->Init(props));
        CTextControl& field = *owned;
        site.controls.push_back(std::move(owned));

        const QRectF box = site.ControlRectToViewF(props->GetRectF(), nullptr);
        for (const char* value : values) {
            SCOPED_TRACE(value);
            field.SetValue(QString::fromLatin1(value));
            const QImage image = PaintField(field, site);
            ASSERT_GT(field.GetBorderRight(), 0.0);
            // The columns right of the box.
            const int beyond = int(std::ceil(box.x() + box.width()));
            int inkBeyond = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = beyond; x < image.width(); ++x) {
                    inkBeyond += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                }
            }
            EXPECT_EQ(inkBeyond, 0);
            // The frame's right side, between the top and bottom sides, as
            // the frame drew it.
            const int side = int(std::floor(box.x() + box.width() - field.GetBorderRight() + 0.5));
            int overFrame = 0;
            for (int y = int(std::ceil(box.y() + field.GetBorderTop()));
                 y < int(box.y() + box.height() - field.GetBorderBottom()) - 1; ++y) {
                for (int x = side; x < beyond; ++x) {
                    overFrame += image.pixel(x, y) != frame ? 1 : 0;
                }
            }
            EXPECT_EQ(overFrame, 0);
            // The text was drawn across the field, from inside its left side.
            QRect text;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qGray(image.pixel(x, y)) < 100) {
                        text |= QRect(x, y, 1, 1);
                    }
                }
            }
            EXPECT_GT(text.width(), box.width() / 2);
            EXPECT_GE(text.left(), int(box.x() + field.GetBorderLeft() / 2));
        }
    }
}

// A window kind needs nothing of the view either: the check box's window
// lies on the site's window parent where the site places it at its zoom and
// scroll position, and a click takes the focus from the field being edited,
// stores the value, switches the buddies and asks for the page to be drawn
// again.
TEST(ControlSite, ACheckBoxWorksHostedByAFakeSiteAlone)
{
    auto form = MakeForm("<element id=\"name\" xsi:type=\"StringElement\"/>"
                         "<element id=\"flag\" xsi:type=\"StringElement\"/>",
        TextControlXml("name", "name")
            + "<control xsi:type=\"Checkbox\" id=\"flag\"><location x=\"0.5\" y=\"1.0\" width=\"0.3\" "
              "height=\"0.3\"/><styleclass>base</styleclass><binding path=\"/d/@flag\"/>"
              "<param name=\"BuddyControlEnable\">name</param></control>");
    CFormDocument document(*form);
    CRecordingMessageSink sink;
    CFakeControlSite site(document, sink);
    site.zoom = 1.5;
    site.scroll = QPoint(10, 5);
    site.Host(*form->GetPage(0));
    auto owned = std::make_unique<CCheckBoxControl>();
    ASSERT_TRUE(owned->Init(FindControl(*form, QStringLiteral("flag"))));
    CCheckBoxControl& box = *owned;
    site.controls.push_back(std::move(owned));

    // 0.5 and 1.0 inch at 96 dpi, times 1.5, with the margin of 20, less
    // the scroll position.
    QWidget* window = box.GetWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), site.WindowParent());
    EXPECT_EQ(window->geometry().topLeft(), QPoint(72 + 20 - 10, 144 + 20 - 5));
    EXPECT_EQ(window->geometry().width(), qRound(box.GetRect().width() * 1.5));

    CTextControl field;
    site.active = &field;
    site.calls.clear();
    QTest::mouseClick(window, Qt::LeftButton);
    EXPECT_EQ(document.instance.GetDataRow().GetValue(QStringLiteral("flag")), QStringLiteral("true"));
    EXPECT_TRUE(document.modified);
    EXPECT_EQ(document.dataChanges, 1);
    EXPECT_EQ(site.focused, QStringLiteral("flag"));
    EXPECT_EQ(site.active, &box);
    for (const char* call : {"leave ", "buddies name   on", "dependents", "conditions", "page visibility"}) {
        EXPECT_TRUE(site.calls.contains(QString::fromLatin1(call)))
            << call << " in " << site.calls.join(u", ").toStdString();
    }
    EXPECT_NE(std::find(site.redraws.begin(), site.redraws.end(), 4), site.redraws.end());
}
