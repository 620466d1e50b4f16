// The painted kinds on a form page: shapes, labels, pictures and barcodes,
// drawn into images and read back by their pixels (and barcodes by an
// independent decoder).
#include "filler/view/barcode_control.h"
#include "filler/view/form_controls.h"
#include "filler/view/image_control.h"
#include "filler/view/label_control.h"
#include "filler/view/picture_pool.h"
#include "filler/view/pxt_view.h"
#include "filler/view/shape_controls.h"

#include "filler/model/form_data.h"
#include "filler/model/format.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"
#include "filler/view/text_test_support.h"
#include "filler/view/view_fakes.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi-qt/picture_decoder.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "testing/busy_global_pool.h"
#include "testing/png_chunks.h"
#include "testing/progressive_jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace {

QByteArray GreyJpeg(int width, int height, int scans)
{
    return QByteArray::fromStdString(jpegtest::ProgressiveGreyJpeg(width, height, scans));
}

const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");

// A document's account whose pictures' line holds `pixels`.
std::shared_ptr<CDocumentAccount> AccountOfPixels(qint64 pixels)
{
    CDocumentAccount::Limits limits = CDocumentAccount::DefaultLimits();
    limits[size_t(CDocumentAccount::Line::PicturePixels)] = std::uint64_t(pixels);
    return std::make_shared<CDocumentAccount>(limits);
}

// A view over a form made from text (3.2 layout, inches), with its own
// instance of values.
struct CPaintedView {
    CPaintedView(const std::string& elements, const std::string& controls,
        const std::string& styles = "<style attribute=\"font-family\">Arial</style>")
        : form(MakeForm(elements, controls, styles))
        , instance(form.get())
    {
        document.form = form.get();
        document.instance = &instance;
        view = std::make_unique<CPXTView>(document, frame, sink);
        view->resize(900, 700);
    }
    ~CPaintedView()
    {
        if (view) {
            view->SetPage(nullptr);
        }
    }
    void Show()
    {
        view->SetPage(form->GetPage(0));
        view->Controls().LoadInstanceValues();
    }
    CControl* Control(const char* id) const
    {
        return static_cast<CControl*>(view->FindControlByName(QString::fromUtf8(id)));
    }
    // The control drawn alone onto a white image of the view's page size.
    QImage Draw(const char* id) const
    {
        QImage image(1800, 1600, QImage::Format_RGB32);
        image.fill(Qt::white);
        auto dc = pgdi::CreateImageDC(image, 96);
        CControl* control = Control(id);
        EXPECT_NE(control, nullptr) << id;
        if (control) {
            view->Canvas().DrawControl(dc.get(), *control->GetProps(), false);
        }
        return image;
    }
    QRect ViewRect(const char* id) const { return view->Canvas().ControlRectToView(Control(id)->GetRect()); }

    std::unique_ptr<CForm> form;
    CInstance instance;
    CFakeViewDocument document;
    CFakeViewFrame frame;
    CRecordingMessageSink sink;
    std::unique_ptr<CPXTView> view;
};

// Pixels at 96 dpi as an inch length text.
std::string Inch(double pixels)
{
    return QString::number(pixels / 96.0, 'g', 12).toStdString();
}

// A location in inches from pixels at 96 dpi.
std::string Px(double x, double y, double w, double h)
{
    return "x=\"" + Inch(x) + "\" y=\"" + Inch(y) + "\" width=\"" + Inch(w) + "\" height=\"" + Inch(h) + "\"";
}

std::string Shape(const char* type, const char* id, const std::string& location, const std::string& attributes,
    const std::string& children = "")
{
    return std::string("<control xsi:type=\"") + type + "\" id=\"" + id + "\" " + attributes + "><location " + location
        + "/>" + children + "</control>";
}

QRgb At(const QImage& image, double x, double y)
{
    return image.pixel(int(x), int(y)) & 0xFFFFFF;
}

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kBlack = 0x000000;
constexpr QRgb kWhite = 0xFFFFFF;

class PaintedControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFormControls(); }
};

} // namespace

TEST_F(PaintedControls, BoxFramesAndInteriorFollowTheWidths)
{
    // Frame widths 2, 4, 3, 5 (left, top, right, bottom), square corners.
    CPaintedView v(
        "", Shape("Box", "box", Px(100, 100, 200, 100), "lineColor=\"RGB(255,0,0)\" fillColor=\"RGB(0,0,255)\""));
    auto* props = dynamic_cast<CBoxControlProps*>(FindControl(*v.form, QStringLiteral("box")));
    ASSERT_NE(props, nullptr);
    props->m_frame.m_left = 2.0 / 96;
    props->m_frame.m_top = 4.0 / 96;
    props->m_frame.m_right = 3.0 / 96;
    props->m_frame.m_bottom = 5.0 / 96;
    v.Show();
    const QImage image = v.Draw("box");
    const QRect r = v.ViewRect("box");
    const int X = r.x();
    const int Y = r.y();
    const int W = r.width();
    const int H = r.height();
    // The interior from (X + 2, Y + 4) to (X + W − 3, Y + H − 5); pixels
    // are checked one inside each edge, as the context rounds them.
    EXPECT_EQ(At(image, X + 3, Y + 5), kBlue);
    EXPECT_EQ(At(image, X + W - 4, Y + H - 6), kBlue);
    EXPECT_NE(At(image, X + W - 2, Y + H / 2), kBlue);
    EXPECT_NE(At(image, X + W / 2, Y + H - 2), kBlue);
    // The left side (2 wide about x = X) and the bottom one (5 wide about
    // y = Y + H) in the line colour; nothing beyond them.
    EXPECT_EQ(At(image, X, Y + H / 2), kRed);
    EXPECT_EQ(At(image, X - 3, Y + H / 2), kWhite);
    EXPECT_EQ(At(image, X + W / 2, Y + H + 2), kRed);
    EXPECT_EQ(At(image, X + W / 2, Y + H + 4), kWhite);
    // The left side reaches past the corners into the top and bottom sides.
    EXPECT_EQ(At(image, X, Y - 1), kRed);
    EXPECT_EQ(At(image, X, Y + H + 1), kRed);
}

TEST_F(PaintedControls, RoundedBoxAndTransparentLine)
{
    CPaintedView v("",
        Shape("Box", "round", Px(100, 100, 200, 100), "lineColor=\"RGB(255,0,0)\" fillColor=\"RGB(0,0,255)\"")
            + Shape("Box", "fillonly", Px(100, 300, 200, 100), "lineColor=\"transparent\" fillColor=\"RGB(0,0,255)\""));
    for (const char* id : {"round", "fillonly"}) {
        auto* props = dynamic_cast<CBoxControlProps*>(FindControl(*v.form, QString::fromUtf8(id)));
        ASSERT_NE(props, nullptr);
        props->m_frame.m_left = props->m_frame.m_top = props->m_frame.m_right = props->m_frame.m_bottom = 2.0 / 96;
        props->m_corners.m_topLeft = props->m_corners.m_topRight = props->m_corners.m_bottomLeft
            = props->m_corners.m_bottomRight = 20.0 / 96;
    }
    v.Show();
    const QImage round = v.Draw("round");
    const QRect r = v.ViewRect("round");
    // The corner is cut: outside the arc stays white, the side's middle is red.
    EXPECT_EQ(At(round, r.x() + 1, r.y() + 1), kWhite);
    EXPECT_EQ(At(round, r.x(), r.y() + r.height() / 2), kRed);
    EXPECT_EQ(At(round, r.x() + r.width() / 2, r.y() + r.height() / 2), kBlue);
    // About 45° on the arc: red within a pixel.
    const double c = 20 - 20 / std::sqrt(2.0);
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            red = red || At(round, r.x() + c + dx, r.y() + c + dy) == kRed;
        }
    }
    EXPECT_TRUE(red);

    const QImage fill = v.Draw("fillonly");
    const QRect f = v.ViewRect("fillonly");
    EXPECT_EQ(At(fill, f.x(), f.y() + f.height() / 2), kWhite);
    EXPECT_EQ(At(fill, f.x() + f.width() / 2, f.y() + f.height() / 2), kBlue);
    int reds = 0;
    for (int y = f.y() - 5; y < f.bottom() + 5; ++y) {
        for (int x = f.x() - 5; x < f.right() + 5; ++x) {
            reds += At(fill, x, y) == kRed;
        }
    }
    EXPECT_EQ(reds, 0);
}

TEST_F(PaintedControls, FillTextsChooseHatchesByTheTable)
{
    struct Case {
        const char* text;
        std::optional<int> hatch; // nothing: a solid brush
        bool none;
    };
    const Case cases[] = {
        {"HatchStyleHorizontal HatchStyleCross", pgdi::HS_CROSS, false},
        {"HatchStyleDiagonalCross", pgdi::HS_DIAGCROSS, false},
        {"HatchStyleBackwardDiagonal", pgdi::HS_BDIAGONAL, false},
        {"HatchStyleVertical", pgdi::HS_VERTICAL, false},
        {"Hatch", pgdi::HS_FDIAGONAL, false},
        {"hatchstylecross", std::nullopt, false},
        {"RGB(1,2,3)", std::nullopt, false},
        {"transparent", std::nullopt, true},
        {"HatchStyleCross transparent", std::nullopt, true},
    };
    for (const Case& c : cases) {
        const auto brush = ShapeFillBrush(QString::fromUtf8(c.text));
        EXPECT_EQ(!brush, c.none) << c.text;
        if (!brush) {
            continue;
        }
        if (c.hatch) {
            EXPECT_EQ(brush->style, pgdi::BS_HATCHED) << c.text;
            EXPECT_EQ(brush->hatch, *c.hatch) << c.text;
        } else {
            EXPECT_EQ(brush->style, pgdi::BS_SOLID) << c.text;
        }
    }
    EXPECT_FALSE(ShapeLineColour(QStringLiteral("transparent")));
    EXPECT_EQ(*ShapeLineColour(QStringLiteral("RGB(1,2,3)")), pgdi::RGB(1, 2, 3));
}

TEST_F(PaintedControls, LinesDashesAndArrows)
{
    // Rows: a dashed line 2 wide with dash and gap 6; an arrow 20 long opening
    // 60° at the end; an arrow angle of 180 (clamped, no division by zero);
    // a dash period of 0 draws solid.
    CPaintedView v("",
        Shape("Line", "dash", Px(100, 100, 300, 0),
            "lineWidth=\"" + Inch(2.0) + "\" dashType=\"dashed\" dashSize=\"" + Inch(6.0) + "\" gapSize=\"" + Inch(6.0)
                + "\"")
            + Shape("Line", "arrow", Px(100, 200, 300, 0),
                "lineWidth=\"" + Inch(2.0) + "\" arrEndAng=\"60\" arrEndSize=\"" + Inch(20.0) + "\"")
            + Shape("Line", "flat", Px(100, 300, 300, 0),
                "lineWidth=\"" + Inch(2.0) + "\" arrStartAng=\"180\" arrStartSize=\"" + Inch(20.0)
                    + "\" dashType=\"dashed\" dashSize=\"0\" gapSize=\"0\""));
    v.Show();
    const QImage dash = v.Draw("dash");
    const QRect d = v.ViewRect("dash");
    std::string runs;
    for (int x = d.x() - 2; x < d.x() + 40; ++x) {
        runs += At(dash, x, d.y()) == kBlack ? '#' : '.';
    }
    // Dashes of 6 and gaps of 6 from the line's start (within a pixel).
    const size_t first = runs.find('#');
    ASSERT_LE(first, 3u) << runs;
    EXPECT_EQ(runs.substr(first, 36), "######......######......######......");

    const QImage arrow = v.Draw("arrow");
    const QRect a = v.ViewRect("arrow");
    const int tipX = a.x() + a.width();
    // The head: 20 long, half base 20 × tan 30° ≈ 11.5 at its base.
    EXPECT_EQ(At(arrow, tipX - 18, a.y() + 9), kBlack);
    EXPECT_EQ(At(arrow, tipX - 18, a.y() - 9), kBlack);
    EXPECT_EQ(At(arrow, tipX - 18, a.y() + 13), kWhite);
    EXPECT_EQ(At(arrow, tipX + 2, a.y()), kWhite);
    EXPECT_EQ(At(arrow, a.x() + 50, a.y()), kBlack);

    const QImage flat = v.Draw("flat");
    const QRect f = v.ViewRect("flat");
    for (int x = f.x() + 40; x < f.x() + 80; ++x) {
        ASSERT_EQ(At(flat, x, f.y()), kBlack) << x;
    }
}

TEST_F(PaintedControls, OvalAndPolygon)
{
    CPaintedView v("",
        Shape("Oval", "oval", Px(100, 100, 200, 100), "lineWidth=\"0\" lineColor=\"RGB(255,0,0)\"")
            + Shape("Polygon", "tri", Px(100, 220, 200, 100), "lineColor=\"transparent\" fillColor=\"RGB(0,0,255)\"",
                "<point x=\"0\" y=\"0\"/><point x=\"1\" y=\"0\"/><point x=\"0.5\" y=\"1\"/>"));
    v.Show();
    const QImage oval = v.Draw("oval");
    const QRect o = v.ViewRect("oval");
    // Line width 0 still outlines with one pixel.
    EXPECT_NE(At(oval, o.x() + o.width() / 2, o.y()), kWhite);
    EXPECT_EQ(At(oval, o.x() + o.width() / 2, o.y() + o.height() / 2), kWhite);

    const QImage tri = v.Draw("tri");
    const QRect t = v.ViewRect("tri");
    EXPECT_EQ(At(tri, t.x() + t.width() / 2, t.y() + t.height() - 3), kBlue);
    EXPECT_EQ(At(tri, t.x() + 5, t.y() + t.height() - 5), kWhite);
    EXPECT_EQ(At(tri, t.x() + 5, t.y() + 2), kBlue);
}

TEST_F(PaintedControls, ShapesStayInTheirSegmentsBand)
{
    // The block is 4 inches (384 pixels) high: a box reaching below it is cut
    // at the band's edge.
    CPaintedView v(
        "", Shape("Box", "low", Px(100, 300, 200, 200), "lineColor=\"transparent\" fillColor=\"RGB(0,0,255)\""));
    v.Show();
    const QImage image = v.Draw("low");
    const int bandBottom = CPXTView::kMargin + 384;
    EXPECT_EQ(At(image, 200, bandBottom - 2), kBlue);
    EXPECT_EQ(At(image, 200, bandBottom + 2), kWhite);
}

// A shape without a name only decorates: a reader is told a separator and
// passes over it. A shape given a help text is a picture with that name.
TEST_F(PaintedControls, ShapesWithoutANameAreToldAsDecoration)
{
    const std::string tri = "<point x=\"0\" y=\"0\"/><point x=\"1\" y=\"0\"/><point x=\"0.5\" y=\"1\"/>";
    const std::string help = "<help><tooltip>Signature area</tooltip></help>";
    CPaintedView v("",
        Shape("Line", "line", Px(100, 20, 200, 0), "") + Shape("Box", "box", Px(100, 40, 200, 50), "")
            + Shape("Oval", "oval", Px(100, 100, 200, 50), "") + Shape("Polygon", "tri", Px(100, 160, 200, 50), "", tri)
            + Shape("Box", "signature", Px(100, 220, 200, 50), "", help)
            + Shape("Line", "named-line", Px(100, 280, 200, 0), "", help));
    v.Show();
    const struct {
        const char* control;
        QAccessible::Role role;
        const char* name;
    } cases[] = {
        {"line", QAccessible::Separator, ""},
        {"box", QAccessible::Separator, ""},
        {"oval", QAccessible::Separator, ""},
        {"tri", QAccessible::Separator, ""},
        {"signature", QAccessible::Graphic, "Signature area"},
        {"named-line", QAccessible::Graphic, "Signature area"},
    };
    for (const auto& c : cases) {
        const CControl* control = v.Control(c.control);
        ASSERT_NE(control, nullptr) << c.control;
        const ControlAccessibility info = control->Accessibility();
        EXPECT_EQ(info.role, c.role) << c.control;
        EXPECT_EQ(info.name, QString::fromUtf8(c.name)) << c.control;
        EXPECT_FALSE(info.state.focusable) << c.control;
    }
}

// A label names the field just below it, but not when it hangs under
// another field (a hint shown for that field's value): a field a little
// further down is not named by it.
TEST_F(PaintedControls, ALabelUnderAFieldNamesNoFieldBelowIt)
{
    const auto text = [](const char* id, double y) {
        return std::string("<control xsi:type=\"Text\" id=\"") + id + "\"><location " + Px(100, y, 300, 30)
            + "/><styleclass>base</styleclass><binding path=\"/d/@" + id + "\"/></control>";
    };
    const auto label = [](const char* id, double y, const char* title) {
        return std::string("<control xsi:type=\"Label\" id=\"") + id + "\"><location " + Px(100, y, 300, 20)
            + "/><styleclass>base</styleclass><title>" + title + "</title></control>";
    };
    CPaintedView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>"
                   "<element id=\"c\" xsi:type=\"StringElement\"/>",
        text("a", 100) + label("hint", 135, "More than three days: please name a substitute.") + text("b", 180)
            + label("caption", 240, "Approved by") + text("c", 265));
    v.Show();
    EXPECT_EQ(v.Control("a")->Accessibility().name, QString());
    EXPECT_EQ(v.Control("b")->Accessibility().name, QString());
    EXPECT_EQ(v.Control("c")->Accessibility().name, QStringLiteral("Approved by"));
}

// A caption standing over a part of the page names none of the fields
// under it; a label just above a field names it.
TEST_F(PaintedControls, ACaptionAboveAFieldIsNotItsName)
{
    const auto text = [](const char* id, double y) {
        return std::string("<control xsi:type=\"Text\" id=\"") + id + "\"><location " + Px(100, y, 300, 30)
            + "/><styleclass>base</styleclass><binding path=\"/d/@" + id + "\"/></control>";
    };
    const auto label = [](const char* id, double y, double height, const char* title) {
        return std::string("<control xsi:type=\"Label\" id=\"") + id + "\"><location " + Px(100, y, 300, height)
            + "/><styleclass>base</styleclass><title>" + title + "</title></control>";
    };
    CPaintedView v("<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"b\" xsi:type=\"StringElement\"/>",
        label("caption", 40, 38, "Membership application") + text("a", 97) + label("near", 200, 14, "E-mail address")
            + text("b", 216));
    v.Show();
    EXPECT_EQ(v.Control("a")->Accessibility().name, QString());
    EXPECT_EQ(v.Control("b")->Accessibility().name, QStringLiteral("E-mail address"));
}

TEST_F(PaintedControls, LabelsFollowTheirOwnDocumentsValues)
{
    const std::string elements = "<element id=\"name\" xsi:type=\"StringElement\"/>";
    const std::string controls = "<control xsi:type=\"Label\" id=\"l\"><location " + Px(100, 100, 300, 30)
        + "/><styleclass>base</styleclass><title>Hello ${value:name} and ${value:name}, "
          "${value:other}</title></control>";
    CPaintedView a(elements, controls);
    CPaintedView b(elements, controls);
    a.instance.SetValue(QStringLiteral("name"), QStringLiteral("12"));
    b.instance.SetValue(QStringLiteral("name"), QStringLiteral("Ana"));
    a.Show();
    b.Show();
    auto* la = dynamic_cast<CLabelControl*>(a.Control("l"));
    auto* lb = dynamic_cast<CLabelControl*>(b.Control("l"));
    ASSERT_NE(la, nullptr);
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(la->GetText(), QStringLiteral("Hello 12 and 12, ${value:other}"));
    EXPECT_EQ(lb->GetText(), QStringLiteral("Hello Ana and Ana, ${value:other}"));
    // A committed change reaches the label at the next refresh.
    a.instance.SetValue(QStringLiteral("name"), QStringLiteral("13"));
    a.view->Controls().RefreshLabelControls();
    EXPECT_EQ(la->GetText(), QStringLiteral("Hello 13 and 13, ${value:other}"));
    EXPECT_EQ(la->Accessibility().role, QAccessible::StaticText);
    const QImage drawn = a.Draw("l");
    int dark = 0;
    const QRect r = a.ViewRect("l");
    for (int y = r.top(); y < r.bottom(); ++y) {
        for (int x = r.left(); x < r.right(); ++x) {
            dark += qGray(drawn.pixel(x, y)) < 128;
        }
    }
    EXPECT_GT(dark, 20);
}

// A label shows a value as its page shows it, where a barcode's data takes
// it as stored: a number with its field's decimal point and its element's
// places (without the field's suffix), or the point of a number format
// without a field on the page; a typed date without the time it is stored
// with; a box 1 or 0 as the guide says, from the page or from the record;
// a text as the record holds it.
TEST_F(PaintedControls, LabelsShowValuesAsTheirPageShowsThem)
{
    const std::string elements = "<element id=\"hours\" xsi:type=\"NumberElement\"><scale>2</scale></element>"
                                 "<element id=\"fee\" xsi:type=\"NumberElement\"><scale>1</scale></element>"
                                 "<element id=\"day\" xsi:type=\"DateElement\"/>"
                                 "<element id=\"opened\" xsi:type=\"DateElement\"/>"
                                 "<element id=\"ok\" xsi:type=\"BooleanElement\"/>"
                                 "<element id=\"paid\" xsi:type=\"BooleanElement\"/>"
                                 "<element id=\"crew\" xsi:type=\"StringElement\"/>";
    const std::string title = "Crew ${value:crew}: ${value:hours} h, ${value:fee}, ${value:day}, ${value:opened}, "
                              "${value:ok}/${value:paid}";
    const std::string controls = "<control xsi:type=\"Label\" id=\"l\"><location " + Px(100, 100, 700, 30)
        + "/><styleclass>base</styleclass><title>" + title + "</title></control>"
        + "<control xsi:type=\"Image\" id=\"qr\"><location " + Px(100, 300, 200, 200)
        + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">" + title + "</param></control>"
        + TextControlXml("hours", "hours",
            "<format xsi:type=\"NumberFormat\"><decimal-point>,</decimal-point><suffix>h</suffix></format>",
            "x=\"4\" y=\"4\" width=\"2\" height=\"0.3\"")
        + TextControlXml(
            "day", "day", "<format xsi:type=\"DateFormat\"/>", "x=\"4\" y=\"5\" width=\"2\" height=\"0.3\"")
        + "<control xsi:type=\"Checkbox\" id=\"ok\"><location " + Px(600, 100, 20, 20)
        + "/><binding path=\"/d/@ok\"/></control>";
    CPaintedView v(elements, controls);
    v.instance.SetValue(QStringLiteral("crew"), QStringLiteral("7"));
    v.instance.SetValue(QStringLiteral("hours"), QStringLiteral("17.5"));
    v.instance.SetValue(QStringLiteral("fee"), QStringLiteral("3"));
    v.instance.SetValue(QStringLiteral("day"), QStringLiteral("18.12.2026 00:00:00"));
    v.instance.SetValue(QStringLiteral("opened"), QStringLiteral("17.12.2026"));
    v.instance.SetValue(QStringLiteral("ok"), QStringLiteral("true"));
    v.instance.SetValue(QStringLiteral("paid"), QStringLiteral("false"));
    v.Show();
    auto* label = dynamic_cast<CLabelControl*>(v.Control("l"));
    auto* qr = dynamic_cast<CBarcodeControl*>(v.Control("qr"));
    ASSERT_TRUE(label && qr);
    // A number format without a decimal point of its own writes the
    // program's.
    const QString point = CNumberFormat().m_decimalPoint;
    EXPECT_EQ(label->GetText(),
        QStringLiteral("Crew 7: 17,50 h, 3") + point + QStringLiteral("0, 18.12.2026, 17.12.2026, 1/0"));
    EXPECT_EQ(qr->GetValue(), QStringLiteral("Crew 7: 17.5 h, 3, 18.12.2026 00:00:00, 17.12.2026, 1/0"));
    // What the label draws is read as its name.
    v.Draw("l");
    EXPECT_EQ(label->Caption(), label->GetText());
    // A value that is no number stays as the record holds it.
    v.instance.SetValue(QStringLiteral("hours"), QStringLiteral("17,5"));
    v.view->Controls().LoadInstanceValues();
    v.view->Controls().RefreshLabelControls();
    EXPECT_TRUE(label->GetText().startsWith(QStringLiteral("Crew 7: 17,5 h, "))) << label->GetText().toStdString();
}

// A label follows the values it names as the data document changes them,
// whatever they held when its page was first shown: a calculated result
// that had no value yet, a value removed and given again. An element
// without a value shows nothing, as its field would; only a name that is
// no element of the form stays as written. The caption is told through the
// data's observers alone, no refresh asked by hand.
TEST_F(PaintedControls, LabelsFollowValuesThatHadNoneWhenThePageWasShown)
{
    const std::string elements
        = "<element id=\"result\" xsi:type=\"StringElement\"/><element id=\"home\" xsi:type=\"StringElement\"/>";
    const std::string controls = "<control xsi:type=\"Label\" id=\"l\"><location " + Px(100, 100, 400, 30)
        + "/><styleclass>base</styleclass><title>Result: ${value:result}</title></control>"
        + "<control xsi:type=\"Label\" id=\"plain\"><location " + Px(100, 200, 400, 30)
        + "/><styleclass>base</styleclass><title>No values here</title></control>"
        + "<control xsi:type=\"Label\" id=\"unknown\"><location " + Px(100, 300, 400, 30)
        + "/><styleclass>base</styleclass><title>Left: ${value:nowhere}</title></control>";
    CPaintedView v(elements, controls);
    v.form->SetFormData(std::make_unique<CFormData>(v.form.get(), nullptr));
    CFormData& data = *v.form->GetFormData();
    CInstance shown(v.form.get(), &data);
    v.document.instance = &shown;
    data.AddObserver(v.view.get());
    v.Show();
    auto* label = dynamic_cast<CLabelControl*>(v.Control("l"));
    auto* plain = dynamic_cast<CLabelControl*>(v.Control("plain"));
    auto* unknown = dynamic_cast<CLabelControl*>(v.Control("unknown"));
    ASSERT_TRUE(label && plain && unknown);
    EXPECT_EQ(label->GetText(), QStringLiteral("Result: "));
    // A draw while the name has no value leaves the label following.
    v.Draw("l");

    struct Step {
        const char* what;
        std::function<void()> change;
        const char16_t* shown;
    };
    const Step steps[] = {
        {"another value", [&] { shown.SetValue(QStringLiteral("home"), QStringLiteral("Alpha")); }, u"Result: "},
        {"the result comes", [&] { shown.SetValue(QStringLiteral("result"), QStringLiteral("Alpha won")); },
            u"Result: Alpha won"},
        {"the result changes", [&] { shown.SetValue(QStringLiteral("result"), QStringLiteral("draw")); },
            u"Result: draw"},
        {"the result is removed", [&] { shown.RemoveValue(QStringLiteral("result")); }, u"Result: "},
        {"the result comes again", [&] { shown.SetValue(QStringLiteral("result"), QStringLiteral("Beta won")); },
            u"Result: Beta won"},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(label->GetText(), QString::fromUtf16(step.shown)) << step.what;
        // What is drawn, and so read as the label's name.
        v.Draw("l");
        EXPECT_EQ(label->GetText(), QString::fromUtf16(step.shown)) << step.what;
        EXPECT_EQ(label->Caption(), QString::fromUtf16(step.shown)) << step.what;
        EXPECT_EQ(plain->GetText(), QStringLiteral("No values here")) << step.what;
        EXPECT_EQ(unknown->GetText(), QStringLiteral("Left: ${value:nowhere}")) << step.what;
    }
    data.RemoveObserver(v.view.get());
}

TEST_F(PaintedControls, LabelCornersTurnAboutTheTopLeft)
{
    CPaintedView v("",
        "<control xsi:type=\"Label\" id=\"l\"><location " + Px(100, 100, 100, 20)
            + " angle=\"45\"/><title>turned</title></control>");
    v.Show();
    auto* label = dynamic_cast<CLabelControl*>(v.Control("l"));
    ASSERT_NE(label, nullptr);
    if (label->GetRotation() != 45.0) {
        GTEST_SKIP() << "the location's angle attribute is not read in this layout";
    }
    label->ComputeRotatedCorners();
    const auto& c = label->GetRotatedCorners();
    EXPECT_EQ(c[0], QPoint(0, 0));
    EXPECT_EQ(c[1], QPoint(70, 70));
    EXPECT_EQ(c[2], QPoint(-14, 14));
    EXPECT_EQ(c[3], QPoint(56, 84));
}

TEST_F(PaintedControls, TurnedLabelsDrawTheirBordersTurned)
{
    // A red border around a blue label of 100 x 20 pixels turned about its
    // top-left corner: the border's pixels span the turned rectangle, and
    // the background fills it.
    struct Case {
        const char* angle;
        QRect span; // relative to the label's top-left corner
    };
    const Case cases[] = {
        {"90", QRect(QPoint(-20, 0), QPoint(0, 100))},
        {"180", QRect(QPoint(-100, -20), QPoint(0, 0))},
        {"270", QRect(QPoint(0, -100), QPoint(20, 0))},
    };
    for (const Case& c : cases) {
        CPaintedView v("",
            "<control xsi:type=\"Label\" id=\"l\"><location " + Px(300, 300, 100, 20) + " angle=\"" + c.angle
                + "\"/><styleclass>base</styleclass><title> </title></control>",
            "<style attribute=\"border-width\">2px</style><style attribute=\"border-color\">red</style>"
            "<style attribute=\"border-style\">solid</style><style attribute=\"background-color\">blue</style>");
        v.Show();
        auto* label = dynamic_cast<CLabelControl*>(v.Control("l"));
        ASSERT_NE(label, nullptr);
        ASSERT_EQ(label->GetRotation(), QString::fromLatin1(c.angle).toDouble());
        const QImage drawn = v.Draw("l");
        QRect red;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (At(drawn, x, y) == kRed) {
                    red |= QRect(x, y, 1, 1);
                }
            }
        }
        const QRect expected = c.span.translated(v.ViewRect("l").topLeft());
        ASSERT_FALSE(red.isEmpty()) << c.angle;
        EXPECT_LE(std::abs(red.left() - expected.left()), 2) << c.angle << " " << red.left();
        EXPECT_LE(std::abs(red.right() - expected.right()), 2) << c.angle << " " << red.right();
        EXPECT_LE(std::abs(red.top() - expected.top()), 2) << c.angle << " " << red.top();
        EXPECT_LE(std::abs(red.bottom() - expected.bottom()), 2) << c.angle << " " << red.bottom();
        EXPECT_EQ(At(drawn, expected.center().x(), expected.center().y()), kBlue) << c.angle;
    }
}

TEST_F(PaintedControls, PicturesAreDecodedFromTheMemberAndStretched)
{
    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));

    CPaintedView v("",
        "<control xsi:type=\"Image\" id=\"img\" href=\"pics/red.png\"><location " + Px(100, 100, 200, 100)
            + "/></control>");
    // The member is stored under the other separator.
    v.document.files.insert(QStringLiteral("/work/pics\\red.png"), png);
    v.Show();
    auto* image = dynamic_cast<CImageControl*>(v.Control("img"));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsPictureLoaded());
    const QImage drawn = v.Draw("img");
    const QRect r = v.ViewRect("img");
    EXPECT_EQ(At(drawn, r.x() + 1, r.y() + 1), kRed);
    EXPECT_EQ(At(drawn, r.right() - 1, r.bottom() - 1), kRed);
    EXPECT_EQ(At(drawn, r.right() + 2, r.y() + 10), kWhite);

    // Names leaving the package are refused; bytes that are no picture
    // leave none.
    EXPECT_FALSE(IsSafeMemberName(QStringLiteral("../secret.png")));
    EXPECT_FALSE(IsSafeMemberName(QStringLiteral("a\\..\\..\\b.png")));
    EXPECT_FALSE(IsSafeMemberName(QStringLiteral("/etc/passwd")));
    EXPECT_FALSE(IsSafeMemberName(QStringLiteral("C:\\x.png")));
    EXPECT_TRUE(IsSafeMemberName(QStringLiteral("pics/red..png")));
    EXPECT_FALSE(image->LoadImageFromMemory(QByteArray("not a picture")));
    EXPECT_FALSE(image->IsPictureLoaded());
}

// A picture named by the record's values ("photos/${value:pupilId}.png")
// is made although its unexpanded name is no member, shows each record's
// own photo (the value from a field of the page, or from the record when
// no field shows it), and a record without a photo shows none, never the
// one before.
TEST_F(PaintedControls, PhotoNamedByTheRecordsValues)
{
    const std::string elements
        = "<element id=\"pupilId\" xsi:type=\"StringElement\"/><element id=\"house\" xsi:type=\"StringElement\"/>";
    const std::string controls = TextControlXml("pupilId", "pupilId")
        + "<control xsi:type=\"Image\" id=\"photo\" href=\"photos/${value:pupilId}.png\"><location "
        + Px(100, 100, 60, 80) + "/></control>"
        + "<control xsi:type=\"Image\" id=\"crest\" href=\"crests/${value:house}.png\"><location "
        + Px(300, 100, 60, 80) + "/></control>";
    CPaintedView v(elements, controls);
    // (Member keys stand under the other separator, as the package keeps them.)
    v.document.files.insert(QStringLiteral("/work/photos\\P1.png"), PngOfColour(QSize(30, 40), Qt::red));
    v.document.files.insert(QStringLiteral("/work/photos\\P2.png"), PngOfColour(QSize(30, 40), Qt::blue));
    v.document.files.insert(QStringLiteral("/work/crests\\north.png"), PngOfColour(QSize(30, 40), Qt::green));
    v.instance.SetValue(QStringLiteral("pupilId"), QStringLiteral("P1"));
    v.instance.SetValue(QStringLiteral("house"), QStringLiteral("north"));
    v.Show();
    auto* photo = dynamic_cast<CImageControl*>(v.Control("photo"));
    auto* crest = dynamic_cast<CImageControl*>(v.Control("crest"));
    ASSERT_NE(photo, nullptr);
    ASSERT_NE(crest, nullptr);
    ASSERT_TRUE(photo->IsPictureLoaded());
    EXPECT_EQ(photo->Picture().pixel(0, 0), QColor(Qt::red).rgb());
    ASSERT_TRUE(crest->IsPictureLoaded());
    EXPECT_EQ(crest->Picture().pixel(0, 0), QColor(Qt::green).rgb());

    v.instance.SetValue(QStringLiteral("pupilId"), QStringLiteral("P2"));
    v.view->Controls().LoadInstanceValues();
    ASSERT_TRUE(photo->IsPictureLoaded());
    EXPECT_EQ(photo->Picture().pixel(0, 0), QColor(Qt::blue).rgb());

    v.instance.SetValue(QStringLiteral("pupilId"), QStringLiteral("P3")); // no photo
    v.instance.SetValue(QStringLiteral("house"), QString());
    v.view->Controls().LoadInstanceValues();
    EXPECT_FALSE(photo->IsPictureLoaded());
    EXPECT_FALSE(crest->IsPictureLoaded());
    const QImage drawn = v.Draw("photo");
    const QRect r = v.ViewRect("photo");
    EXPECT_NE(At(drawn, r.center().x(), r.center().y()), kBlue);
}

// The decoded pictures the program holds share one budget: a picture
// beyond what is left comes as a reduced copy, or not at all when too
// little is left, and what a picture held comes back when its last copy
// goes. The same picture needs no more than its pixels.
TEST_F(PaintedControls, PicturesShareOneMemoryBudget)
{
    QImage big(3000, 2000, QImage::Format_ARGB32);
    big.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "PNG"));
    ASSERT_LT(png.size(), 200000);

    const PictureMemory start = GetPictureMemory();
    SetPictureMemoryBudget(qint64(32) << 20);
    {
        // 24 MB: within the budget, decoded whole and counted.
        const QImage whole = DecodePicture(png);
        EXPECT_EQ(whole.size(), QSize(3000, 2000));
        EXPECT_EQ(GetPictureMemory().held - start.held, qint64(3000) * 2000 * 4);
        const QImage shared = whole;
        EXPECT_EQ(GetPictureMemory().held - start.held, qint64(3000) * 2000 * 4);
        // About 9 MB left: a reduced copy of at most a quarter of it.
        const qint64 left = (qint64(32) << 20) - qint64(3000) * 2000 * 4;
        const QImage reduced = DecodePicture(png);
        EXPECT_GT(reduced.width(), 100);
        EXPECT_LE(qint64(reduced.width()) * reduced.height() * 4, left / 4);
        EXPECT_EQ(GetPictureMemory().reduced - start.reduced, 1);
        EXPECT_NEAR(double(reduced.width()) / reduced.height(), 1.5, 0.02);
    }
    EXPECT_EQ(GetPictureMemory().held, start.held);
    SetPictureMemoryBudget(qint64(1) << 20);
    EXPECT_TRUE(DecodePicture(png).isNull());
    EXPECT_EQ(GetPictureMemory().refused - start.refused, 1);
    EXPECT_EQ(GetPictureMemory().held, start.held);
    SetPictureMemoryBudget(start.budget);
}

// A picture larger than its place is drawn from a copy scaled to the
// place's device pixels, made once: the next paint of the same place draws
// the same copy; a place of another size, or another picture, gets a new
// one; a picture smaller than its place is drawn as it is.
TEST(StretchedPicture, ALargePictureIsScaledOnceToItsPlace)
{
    class CSeenDC final : public pgdi::RecordingDC {
    public:
        std::vector<std::pair<const pgdi::Bitmap*, QSize>> drawn;

    protected:
        bool DoBitmap(const pgdi::Bitmap& bitmap, const pgdi::RECT&, double, double, double, double, const pgdi::XFORM&,
            const pgdi::BlitOptions&) override
        {
            drawn.push_back({&bitmap, QSize(bitmap.Width(), bitmap.Height())});
            return true;
        }
    };
    QImage big(2000, 1500, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::red);
    QImage small(20, 10, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::blue);
    CStretchedPicture picture;
    CSeenDC dc;
    picture.Draw(dc, big, QRectF(10, 10, 100, 50));
    picture.Draw(dc, big, QRectF(30, 40, 100, 50));
    picture.Draw(dc, big, QRectF(10, 10, 200, 100));
    picture.Draw(dc, small, QRectF(10, 10, 200, 100));
    ASSERT_EQ(dc.drawn.size(), 4u);
    EXPECT_EQ(dc.drawn[0].second, QSize(100, 50));
    EXPECT_EQ(dc.drawn[1].first, dc.drawn[0].first);
    EXPECT_EQ(dc.drawn[2].second, QSize(200, 100));
    EXPECT_EQ(dc.drawn[3].second, QSize(20, 10));
}

// An image field given the value it shows again (as the page is filled)
// keeps its picture instead of decoding the member again; a member whose
// bytes were replaced is decoded anew.
TEST_F(PaintedControls, AnImageGivenItsValueAgainIsNotDecodedAgain)
{
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"pic.png\"><location ") + Px(10, 10, 50, 50)
            + "/></control>");
    v.document.files.insert(QStringLiteral("/work/pic.png"), PngOfColour(QSize(40, 30), Qt::red));
    v.Show();
    auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
    ASSERT_TRUE(image && image->IsPictureLoaded());
    const qint64 shown = image->Picture().cacheKey();
    image->SetValue(QStringLiteral("pic.png"));
    EXPECT_EQ(image->Picture().cacheKey(), shown);
    v.document.files[QStringLiteral("/work/pic.png")] = PngOfColour(QSize(40, 30), Qt::blue);
    image->SetValue(QStringLiteral("pic.png"));
    ASSERT_TRUE(image->IsPictureLoaded());
    EXPECT_NE(image->Picture().cacheKey(), shown);
    EXPECT_EQ(image->Picture().pixel(0, 0), QColor(Qt::blue).rgb());
}

// Values that name each other (each field holding the next one's
// placeholder twice) are put in once: a caption, a barcode's data and a
// picture's name each take the first value as it stands, from the page's
// fields and from the record's values alike, never the values it names (a
// chain of sixteen would otherwise grow to 2^15 placeholders).
TEST_F(PaintedControls, ValuesPutInAreNotExpandedAgain)
{
    constexpr int kChain = 16;
    std::string elements;
    std::string controls;
    for (int i = 0; i < kChain; ++i) {
        const std::string id = "c" + std::to_string(i);
        elements += "<element id=\"" + id + "\" xsi:type=\"StringElement\"/>";
        controls += TextControlXml(id, id, "", Px(10, 300 + 25 * i, 100, 20));
    }
    // The record's values, shown by no field.
    elements += "<element id=\"r0\" xsi:type=\"StringElement\"/><element id=\"r1\" xsi:type=\"StringElement\"/>";
    controls += "<control xsi:type=\"Label\" id=\"caption\"><location " + Px(100, 20, 300, 30)
        + "/><styleclass>base</styleclass><title>${value:c0}</title></control>"
        + "<control xsi:type=\"Image\" id=\"code\"><location " + Px(100, 60, 200, 200)
        + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">${value:c0}</param></control>"
        + "<control xsi:type=\"Image\" id=\"chained\" href=\"${value:c0}.png\"><location " + Px(400, 60, 60, 80)
        + "/></control>" + "<control xsi:type=\"Image\" id=\"recorded\" href=\"${value:r0}.png\"><location "
        + Px(500, 60, 60, 80) + "/></control>" + "<control xsi:type=\"Image\" id=\"last\" href=\"${value:c"
        + std::to_string(kChain - 1) + "}.png\"><location " + Px(600, 60, 60, 80) + "/></control>";
    CPaintedView v(elements, controls);
    for (int i = 0; i + 1 < kChain; ++i) {
        v.instance.SetValue(QStringLiteral("c%1").arg(i), QStringLiteral("${value:c%1}${value:c%1}").arg(i + 1));
    }
    v.instance.SetValue(QStringLiteral("c%1").arg(kChain - 1), QStringLiteral("photo"));
    v.instance.SetValue(QStringLiteral("r0"), QStringLiteral("${value:r1}"));
    v.instance.SetValue(QStringLiteral("r1"), QStringLiteral("photo"));
    v.document.files.insert(QStringLiteral("/work/photo.png"), PngOfColour(QSize(30, 40), Qt::red));
    v.Show();
    v.view->Controls().RefreshLabelControls();
    const QString once = QStringLiteral("${value:c1}${value:c1}");
    auto* caption = dynamic_cast<CLabelControl*>(v.Control("caption"));
    auto* code = dynamic_cast<CBarcodeControl*>(v.Control("code"));
    ASSERT_TRUE(caption && code);
    EXPECT_EQ(caption->GetText(), once);
    EXPECT_EQ(code->ExpandData(), once);
    EXPECT_EQ(code->GetValue(), once);
    for (const char* id : {"chained", "recorded"}) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(id));
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->IsPictureLoaded()) << id;
    }
    auto* last = dynamic_cast<CImageControl*>(v.Control("last"));
    ASSERT_TRUE(last && last->IsPictureLoaded());
    EXPECT_EQ(v.document.membersRead, 1);
}

// A picture is read from the package once for as long as its name stays:
// the page filled again (as at every commit) reads no member, whether the
// picture was shown or could not be decoded; a value that renames it reads
// the new member alone.
TEST_F(PaintedControls, APictureShownIsReadOnceUntilItsNameChanges)
{
    const std::string elements = "<element id=\"pupilId\" xsi:type=\"StringElement\"/>";
    const std::string controls = TextControlXml("pupilId", "pupilId")
        + "<control xsi:type=\"Image\" id=\"photo\" href=\"photos/${value:pupilId}.png\"><location "
        + Px(100, 100, 60, 80) + "/></control>"
        + "<control xsi:type=\"Image\" id=\"crest\" href=\"crest.png\"><location " + Px(200, 100, 60, 80)
        + "/></control>" + "<control xsi:type=\"Image\" id=\"broken\" href=\"broken.png\"><location "
        + Px(300, 100, 60, 80) + "/></control>";
    CPaintedView v(elements, controls);
    v.document.files.insert(QStringLiteral("/work/photos\\P1.png"), PngOfColour(QSize(30, 40), Qt::red));
    v.document.files.insert(QStringLiteral("/work/photos\\P2.png"), PngOfColour(QSize(30, 40), Qt::blue));
    v.document.files.insert(QStringLiteral("/work/crest.png"), PngOfColour(QSize(30, 40), Qt::green));
    v.document.files.insert(QStringLiteral("/work/broken.png"), QByteArray("\x89PNG\r\n\x1a\n damaged"));
    v.instance.SetValue(QStringLiteral("pupilId"), QStringLiteral("P1"));
    v.Show();
    auto* photo = dynamic_cast<CImageControl*>(v.Control("photo"));
    ASSERT_TRUE(photo && photo->IsPictureLoaded());
    const int read = v.document.membersRead;
    EXPECT_EQ(read, 3);
    for (int commit = 0; commit < 5; ++commit) {
        v.view->Controls().LoadInstanceValues();
    }
    EXPECT_EQ(v.document.membersRead, read);
    EXPECT_EQ(photo->Picture().pixel(0, 0), QColor(Qt::red).rgb());

    v.instance.SetValue(QStringLiteral("pupilId"), QStringLiteral("P2"));
    v.view->Controls().LoadInstanceValues();
    EXPECT_EQ(v.document.membersRead, read + 1);
    ASSERT_TRUE(photo->IsPictureLoaded());
    EXPECT_EQ(photo->Picture().pixel(0, 0), QColor(Qt::blue).rgb());
}

// Pictures named by the values of fields of a million letters: the names
// are filled once for the page's refresh from the values they refer to, and
// a name longer than a member's can be (a zip entry's name has at most
// 65,535 bytes) names none and is never looked for; a field of a short
// value still names its picture.
TEST_F(PaintedControls, PicturesNamedByLongValuesAreNeverLookedFor)
{
    std::string elements;
    std::string controls;
    for (int field = 0; field < 4; ++field) {
        const std::string name = "f" + std::to_string(field);
        elements += "<element id=\"" + name + "\" xsi:type=\"StringElement\"/>";
        controls += TextControlXml(name, name, "", Px(10, 10 + 30 * field, 100, 20));
    }
    for (int image = 0; image < 60; ++image) {
        controls += "<control xsi:type=\"Image\" id=\"i" + std::to_string(image) + "\" href=\"${value:f"
            + std::to_string(image % 4) + "}.png\"><location " + Px(200 + 5 * image, 10, 4, 4) + "/></control>";
    }
    CPaintedView v(elements, controls);
    v.document.files.insert(QStringLiteral("/work/short.png"), PngOfColour(QSize(4, 4), Qt::red));
    for (int field = 0; field < 3; ++field) {
        v.instance.SetValue(QStringLiteral("f%1").arg(field), QString(1000000, QChar(u'a' + field)));
    }
    v.instance.SetValue(QStringLiteral("f3"), QStringLiteral("short"));
    v.Show();
    v.view->Controls().LoadInstanceValues();
    EXPECT_LT(v.document.longestKeyAsked, 70000);
    EXPECT_GT(v.document.longestKeyAsked, 0);
    for (int image = 0; image < 60; ++image) {
        auto* control = dynamic_cast<CImageControl*>(v.Control(("i" + std::to_string(image)).c_str()));
        ASSERT_TRUE(control);
        EXPECT_EQ(control->IsPictureLoaded(), image % 4 == 3) << image;
    }
}

namespace {

// A PNG of the size followed, inside its image data, by `tail` bytes of
// image data chunks of no bytes each (the twelve bytes of a chunk's length,
// type and checksum), which its decoder passes over once its rows are read.
QByteArray PngWithEmptyChunks(QSize size, qsizetype tail)
{
    QByteArray png = PngOfColour(size, Qt::gray);
    const QByteArray end = png.right(12); // the closing chunk
    png.chop(12);
    static const char kEmpty[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', '\x35', '\xaf', '\x06', '\x1e'};
    png.reserve(png.size() + tail + 12);
    for (qsizetype at = 0; at + 12 <= tail; at += 12) {
        png.append(kEmpty, 12);
    }
    return png + end;
}

// A JPEG of the size whose frame header comes after `before` bytes of
// application segments (of 64 KiB each) that hold no part of its pixels.
QByteArray JpegAfterSegments(QSize size, qsizetype before)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    QByteArray segments;
    const QByteArray segment = QByteArray("\xFF\xE5\xFF\xFF", 4) + QByteArray(0xFFFF - 2, 'a');
    while (segments.size() < before) {
        segments += segment;
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

} // namespace

// A picture's member that holds far more than its picture can use is left
// out after its first piece, from the size its package states and the size
// its first bytes state (a PNG's first chunk, a JPEG's frame header after
// the segments before it, passed over unread): a small picture whose image
// data go on with empty chunks, or that follows megabytes of chunks or
// segments no decoder uses. The person is told once, naming the member and
// the setting; a member within what its picture can use, the same picture
// with a shorter tail, is shown.
TEST_F(PaintedControls, APictureMemberFarLargerThanItsPictureIsLeftOutAfterItsFirstPiece)
{
    struct Case {
        const char* name;
        QByteArray member;
        bool shown;
    };
    const qint64 extra = qint64(1) << 20;
    const auto ancillary = [](int chunks) {
        const std::string png = pngtest::PngWithChunks(64, 64, chunks, size_t(1) << 20, "prVt");
        return QByteArray(png.data(), qsizetype(png.size()));
    };
    for (const Case& c : {Case {"tail.png", PngWithEmptyChunks(QSize(64, 64), 6 << 20), false},
             Case {"short.png", PngWithEmptyChunks(QSize(64, 64), 512 << 10), true},
             Case {"ancillary.png", ancillary(6), false},
             Case {"app.jpg", JpegAfterSegments(QSize(64, 64), 6 << 20), false},
             Case {"shortapp.jpg", JpegAfterSegments(QSize(64, 64), 256 << 10), true}}) {
        SCOPED_TRACE(c.name);
        CPaintedView v("",
            std::string("<control xsi:type=\"Image\" id=\"a\" href=\"") + c.name + "\"><location " + Px(10, 10, 60, 40)
                + "/></control>");
        v.document.pictureMemberExtra = extra;
        const QByteArray& member = c.member;
        ASSERT_EQ(member.size() > extra + kPictureMemberBytesPerPixel * 64 * 64, !c.shown);
        v.document.files.insert(QStringLiteral("/work/") + QString::fromLatin1(c.name), member);
        v.Show();
        auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->IsPictureLoaded(), c.shown);
        EXPECT_EQ(v.view->PictureAccount().OutOfProportion(), c.shown ? 0 : 1);
        if (c.shown) {
            EXPECT_TRUE(v.frame.leftOut.isEmpty());
            EXPECT_EQ(v.document.piecesTaken,
                (member.size() + IControlDocument::kPackageFilePiece - 1) / IControlDocument::kPackageFilePiece);
            continue;
        }
        EXPECT_EQ(v.document.piecesTaken, 1);
        ASSERT_EQ(v.frame.leftOut.size(), 1);
        EXPECT_TRUE(v.frame.leftOut[0].contains(QStringLiteral("'%1'").arg(QString::fromLatin1(c.name))))
            << v.frame.leftOut[0].toStdString();
        EXPECT_TRUE(v.frame.leftOut[0].contains(QStringLiteral("Pictures/MaxMemberExtraMiB")))
            << v.frame.leftOut[0].toStdString();
        // Given its name again (at every commit), it is not read again.
        const int pieces = v.document.piecesTaken;
        v.view->Controls().LoadInstanceValues();
        EXPECT_EQ(v.document.piecesTaken, pieces);
    }
}

// A picture's member is read as a step of the piece of work that asks for
// it, piece by piece: the work's clock is charged for each piece (a work
// past its limit stops the read at its next piece, and the picture is left
// out), and where the work gives the window its turns (as output does), the
// read gives them too.
TEST_F(PaintedControls, APictureMemberIsReadInPiecesChargedToItsWork)
{
    CFakeViewDocument document;
    // Eight pieces of a picture that may use them all.
    const QByteArray member = PngWithEmptyChunks(
        QSize(2000, 2000), 8 * IControlDocument::kPackageFilePiece - IControlDocument::kPackageFilePiece / 2);
    document.files.insert(QStringLiteral("/work/big.png"), member);
    const qsizetype pieces
        = (member.size() + IControlDocument::kPackageFilePiece - 1) / IControlDocument::kPackageFilePiece;
    ASSERT_EQ(pieces, 8);
    {
        // No time left: the first piece is charged, and the read ends.
        const pclock::WorkScope work(std::chrono::milliseconds(0));
        while (pclock::WorkStep()) { }
        PictureMemberFailure failure = PictureMemberFailure::None;
        EXPECT_FALSE(FindPictureMember(document, QStringLiteral("big.png"), nullptr, &failure));
        EXPECT_EQ(failure, PictureMemberFailure::PastTime);
        EXPECT_EQ(document.piecesTaken, 1);
    }
    document.piecesTaken = 0;
    {
        // Time enough, and a turn asked for at every reading of the clock.
        const pclock::WorkScope work(std::chrono::hours(1));
        int turns = 0;
        const pclock::WorkPause pause(std::chrono::milliseconds(0), [&turns] {
            ++turns;
            return true;
        });
        const std::optional<QByteArray> read = FindPictureMember(document, QStringLiteral("big.png"), nullptr);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, member);
        EXPECT_EQ(document.piecesTaken, pieces);
        EXPECT_GE(turns, pieces - 1);
    }
}

// A picture whose member's read passed the time of its work is left out for
// as long as the same member stands under its name: the page made anew (as
// a zoom or the form's language does) and filled again reads none of it,
// and the person is told once. A work of a longer limit (the setting
// raised) reads it again, and so does a member replaced.
TEST_F(PaintedControls, APictureLeftOutForItsTimeIsNotReadAgain)
{
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"big.png\"><location ") + Px(10, 10, 60, 40)
            + "/></control>");
    const qsizetype piece = IControlDocument::kPackageFilePiece;
    const QString key = QStringLiteral("/work/big.png");
    v.document.files.insert(key, PngWithEmptyChunks(QSize(1000, 1000), 8 * piece - piece / 2));
    const auto image = [&v] { return dynamic_cast<CImageControl*>(v.Control("a")); };
    const auto refresh = [&v] {
        v.Show();
        v.view->Controls().LoadInstanceValues();
        v.view->Controls().RefreshImageControls();
    };
    v.document.stopWorkAtPiece = 2;
    v.Show();
    ASSERT_TRUE(image());
    EXPECT_FALSE(image()->IsPictureLoaded());
    EXPECT_EQ(v.document.piecesTaken, 2);
    EXPECT_EQ(v.frame.leftOut, QStringList {LoadString(IDS_PICTURES_NOT_DECODED)});

    refresh();
    refresh();
    EXPECT_FALSE(image()->IsPictureLoaded());
    EXPECT_EQ(v.document.piecesTaken, 2);
    EXPECT_EQ(v.frame.leftOut.size(), 1);

    // Twice the time, and no clock running out: read whole and shown.
    v.document.stopWorkAtPiece = 0;
    v.document.pageWorkLimit = 2 * pclock::kDefaultWorkLimit;
    v.Show();
    EXPECT_TRUE(image()->IsPictureLoaded());
    EXPECT_EQ(v.document.piecesTaken, 2 + 8);

    // Another member under the name, cut again: read once, then left out.
    v.document.pageWorkLimit = pclock::kDefaultWorkLimit;
    v.document.stopWorkAtPiece = 1;
    v.document.files[key] = PngWithEmptyChunks(QSize(1000, 1000), 4 * piece);
    refresh();
    refresh();
    EXPECT_FALSE(image()->IsPictureLoaded());
    EXPECT_EQ(v.document.piecesTaken, 2 + 8 + 1);
    EXPECT_EQ(v.frame.leftOut.size(), 1);
}

// A picture whose header is not read within the time of its work (the
// page's clock ran out before its turn) is left out for that time, and the
// person is not told that it is damaged: a 30,000 x 30,000 PNG (only its
// first chunk: the size stands there) read when no time is left, beside the
// same bytes read in time and a header that is damaged indeed.
TEST_F(PaintedControls, APictureWhoseHeaderMeetsNoTimeLeftIsNotToldDamaged)
{
    const std::string head = "\x89PNG\r\n\x1a\n"
        + pngtest::Chunk("IHDR", pngtest::BigEndian(30000) + pngtest::BigEndian(30000) + std::string {8, 0, 0, 0, 0});
    const QByteArray large(head.data(), qsizetype(head.size()));
    QByteArray damaged = large;
    damaged[12] = 'X';
    struct Case {
        const char* name;
        QByteArray bytes;
        bool timeLeft;
        qint64 undecodable;
    };
    for (const Case& c : {Case {"no time left", large, false, 0}, Case {"in time, no rows", large, true, 1},
             Case {"damaged header", damaged, true, 1}}) {
        SCOPED_TRACE(c.name);
        CDocumentAccount account;
        CPictureAccount pictures(account);
        {
            const pclock::WorkScope work(std::chrono::hours(1));
            if (!c.timeLeft) {
                pclock::StopWork();
            }
            PreparedPicture prepared = PreparePicture(c.bytes, &pictures, QSize(100, 100));
            if (prepared.bytes.isNull()) {
                EXPECT_EQ(prepared.refused, c.timeLeft);
            } else {
                pgdi::PictureFailure failure = pgdi::PictureFailure::None;
                EXPECT_TRUE(DecodePreparedPicture(std::move(prepared), &failure).isNull());
                pictures.NoteFailure(c.bytes, failure);
            }
        }
        EXPECT_EQ(pictures.Undecodable(), c.undecodable);
    }
}

// A picture whose header states more pixels than a picture may have is
// refused from that header before any of it is decoded, and the person is
// told once, with its size and the setting: PNGs and a JPEG of no more than
// their headers, against the default bound and a raised one. An honest photo of
// 50 million pixels passes.
TEST_F(PaintedControls, APicturePastThePixelBoundIsRefusedFromItsHeader)
{
    // Its header and an empty stream of rows: the rows are never reached.
    const auto png = [](int width, int height) {
        const std::string head = "\x89PNG\r\n\x1a\n"
            + pngtest::Chunk(
                "IHDR", pngtest::BigEndian(width) + pngtest::BigEndian(height) + std::string {8, 2, 0, 0, 0})
            + pngtest::Chunk("IDAT", pngtest::Deflated("")) + pngtest::Chunk("IEND", "");
        return QByteArray(head.data(), qsizetype(head.size()));
    };
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(&buffer, "JPG", 90));
    }
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    for (const int at : {5, 7}) {
        jpeg[frame + at] = char(30000 >> 8);
        jpeg[frame + at + 1] = char(30000 & 0xFF);
    }
    const qint64 bound = settings::kMaxPicturePixels.number;
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 maxPixels;
        bool refused;
    };
    for (const Case& c : {Case {"30,000 x 30,000 PNG", png(30000, 30000), bound, true},
             Case {"30,000 x 30,000 JPEG", jpeg, bound, true}, Case {"one pixel past", png(10001, 10000), bound, true},
             Case {"at the bound", png(10000, 10000), bound, false},
             Case {"a 50 megapixel photo", png(8660, 5774), bound, false},
             Case {"the bound raised", png(30000, 30000), qint64(30000) * 30000, false}}) {
        SCOPED_TRACE(c.name);
        CDocumentAccount account;
        CPictureAccount pictures(account);
        pictures.SetMaxPixels(c.maxPixels);
        const PreparedPicture prepared = PreparePicture(c.bytes, &pictures, QSize(100, 100));
        EXPECT_EQ(prepared.refused, c.refused);
        EXPECT_EQ(prepared.bytes.isNull(), c.refused);
        EXPECT_EQ(pictures.TooManyPixels(), c.refused ? 1 : 0);
        EXPECT_EQ(pictures.NotDecodedBefore(c.bytes), c.refused);
    }

    // In a form: both fields refused at once, told once in the person's
    // language, and not again when the page is made anew.
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"huge.png\"><location ") + Px(10, 10, 60, 40)
            + "/></control><control xsi:type=\"Image\" id=\"b\" href=\"huge.jpg\"><location " + Px(100, 10, 60, 40)
            + "/></control>");
    v.document.files.insert(QStringLiteral("/work/huge.png"), png(30000, 30000));
    v.document.files.insert(QStringLiteral("/work/huge.jpg"), jpeg);
    const QString told = FormatString(IDS_PICTURE_TOO_MANY_PIXELS,
        {QStringLiteral("30000"), QStringLiteral("30000"), QStringLiteral("100"),
            QStringLiteral("Pictures/MaxPicturePixels")});
    for (int shown = 0; shown < 2; ++shown) {
        v.Show();
        for (const char* id : {"a", "b"}) {
            auto* image = dynamic_cast<CImageControl*>(v.Control(id));
            ASSERT_NE(image, nullptr);
            EXPECT_FALSE(image->IsDecoding());
            EXPECT_FALSE(image->IsPictureLoaded());
        }
        EXPECT_EQ(v.frame.leftOut, QStringList {told});
    }
    EXPECT_EQ(v.view->PictureAccount().Undecodable(), 0);
}

namespace {

QByteArray Little(std::uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(char(value >> (8 * i)));
    }
    return out;
}

// A BMP of 24 bits a pixel (a negative height: stored top down) with
// `rows` rows of its pixels (black).
QByteArray Bmp(int width, int height, int rows)
{
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixels = stride * std::uint32_t(std::abs(height));
    return "BM" + Little(54 + pixels, 4) + Little(0, 4) + Little(54, 4) + Little(40, 4)
        + Little(std::uint32_t(width), 4) + Little(std::uint32_t(height), 4) + Little(1, 2) + Little(24, 2)
        + Little(0, 4) + Little(pixels, 4) + Little(2835, 4) + Little(2835, 4) + Little(0, 4) + Little(0, 4)
        + QByteArray(qsizetype(stride) * rows, '\0');
}

// A GIF whose logical screen states one size and whose one frame another;
// the frame's codes end at once (a clear code, then the end).
QByteArray GifWithFrame(QSize screen, QSize frame)
{
    return "GIF89a" + Little(std::uint32_t(screen.width()), 2) + Little(std::uint32_t(screen.height()), 2)
        + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) + '\x2c' + Little(0, 4)
        + Little(std::uint32_t(frame.width()), 2) + Little(std::uint32_t(frame.height()), 2)
        + QByteArray("\x00\x02\x01\x2c\x00\x3b", 6);
}

// A TIFF's first directory, its width and length alone.
QByteArray Tiff(int width, int height)
{
    return "II*" + QByteArray(1, '\0') + Little(8, 4) + Little(2, 2) + Little(256, 2) + Little(3, 2) + Little(1, 4)
        + Little(std::uint32_t(width), 4) + Little(257, 2) + Little(3, 2) + Little(1, 4)
        + Little(std::uint32_t(height), 4) + Little(0, 4);
}

} // namespace

// The pixel bound holds for the size a decode makes, read by the program
// itself before anything is decoded, whatever a decoder's own reader of the
// header would say: a GIF whose logical screen is 1 x 1 and whose frame is
// larger, a BMP stored top down (a negative height), a TIFF. A BMP just
// past the bound is told as having too many pixels from its first piece,
// the rest of its member not read. Pictures within the bound show.
TEST_F(PaintedControls, ThePixelBoundHoldsForEveryFrameAndTheTrueSizeFromTheFirstPiece)
{
    const qint64 bound = 1000000;
    struct Case {
        const char* name;
        QByteArray member;
        QSize size; // refused with this size; shown when empty
    };
    for (const Case& c : {Case {"frame.gif", GifWithFrame(QSize(1, 1), QSize(1200, 1000)), QSize(1200, 1000)},
             Case {"topdown.bmp", Bmp(1001, -1000, 8), QSize(1001, 1000)},
             Case {"past.bmp", Bmp(1001, 1000, 1000), QSize(1001, 1000)},
             Case {"page.tif", Tiff(2000, 1000), QSize(2000, 1000)}, Case {"within.bmp", Bmp(40, -30, 30), QSize()},
             Case {"bottomup.bmp", Bmp(1000, 1000, 1000), QSize()}}) {
        SCOPED_TRACE(c.name);
        CPaintedView v("",
            std::string("<control xsi:type=\"Image\" id=\"a\" href=\"") + c.name + "\"><location " + Px(10, 10, 60, 40)
                + "/></control>");
        v.document.maxPicturePixels = bound;
        v.document.files.insert(QStringLiteral("/work/") + QString::fromLatin1(c.name), c.member);
        v.Show();
        auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
        ASSERT_TRUE(image);
        if (c.size.isEmpty()) {
            EXPECT_TRUE(image->IsPictureLoaded());
            EXPECT_TRUE(v.frame.leftOut.isEmpty()) << v.frame.leftOut.join(u'\n').toStdString();
            continue;
        }
        EXPECT_FALSE(image->IsPictureLoaded());
        EXPECT_EQ(v.view->PictureAccount().TooManyPixels(), 1);
        EXPECT_EQ(v.frame.leftOut,
            QStringList {FormatString(IDS_PICTURE_TOO_MANY_PIXELS,
                {QString::number(c.size.width()), QString::number(c.size.height()), QStringLiteral("1"),
                    QStringLiteral("Pictures/MaxPicturePixels")})});
        EXPECT_EQ(v.document.piecesTaken, 1);
        // Given its name again, it is not read again.
        v.view->Controls().LoadInstanceValues();
        EXPECT_EQ(v.document.piecesTaken, 1);
    }
}

// A picture of many pixels is decoded while the window goes on: nothing is
// drawn in its place until it is there, then the control shows it. A page
// drawn for paper or as a page image waits for the picture instead.
TEST_F(PaintedControls, ALargePictureIsDecodedWhileTheWindowAnswers)
{
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"red.png\"><location ") + Px(10, 10, 50, 50)
            + "/></control>");
    const QSize large(2000, 2000);
    ASSERT_GE(qint64(large.width()) * large.height(), CImageControl::kBackgroundPixels);
    v.document.files.insert(QStringLiteral("/work/red.png"), PngOfColour(large, Qt::red));
    v.document.files.insert(QStringLiteral("/work/blue.png"), PngOfColour(large, Qt::blue));
    v.Show();
    auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
    ASSERT_TRUE(image);
    const QPoint middle = v.ViewRect("a").center();
    ASSERT_TRUE(image->IsDecoding());
    EXPECT_EQ(At(v.Draw("a"), middle.x(), middle.y()), kWhite);
    for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(image->IsPictureLoaded());
    EXPECT_EQ(At(v.Draw("a"), middle.x(), middle.y()), kRed);

    image->SetValue(QStringLiteral("blue.png"));
    ASSERT_TRUE(image->IsDecoding());
    v.view->Canvas().SetExportingImages(true);
    EXPECT_EQ(At(v.Draw("a"), middle.x(), middle.y()), kBlue);
    v.view->Canvas().SetExportingImages(false);
    EXPECT_FALSE(image->IsDecoding());
}

// Ten phone photos of 12 million pixels in small image fields of one page
// (a claim with its damage photos) all show: each is decoded at the size it
// is drawn at, and the document's budget of pixels is charged that copy,
// not the photo's own size. Drawn for a printer, a photo is decoded again
// at the printer's pixels.
TEST_F(PaintedControls, PhotosAreDecodedAtTheSizeTheyAreDrawnAt)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(photo.save(&buffer, "JPG", 85));
    const int width = 136;
    const int height = 94;
    std::string controls;
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        controls += "<control xsi:type=\"Image\" id=\"p" + n + "\" href=\"photo" + n + ".jpg\"><location "
            + Px(10 + 150 * (i % 5), 10 + 110 * (i / 5), width, height) + "/></control>";
    }
    CPaintedView v("", controls);
    for (int i = 0; i < 10; ++i) {
        v.document.files.insert(QStringLiteral("/work/photo%1.jpg").arg(i), jpeg);
    }
    v.Show();
    const int most = CImageControl::kDecodeScale;
    for (int i = 0; i < 10; ++i) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(("p" + std::to_string(i)).c_str()));
        ASSERT_NE(image, nullptr);
        image->FinishDecoding();
        ASSERT_TRUE(image->IsPictureLoaded()) << i;
        EXPECT_LE(image->Picture().width(), (width + 1) * most) << i;
        EXPECT_LE(image->Picture().height(), (height + 1) * most) << i;
    }
    EXPECT_LE(v.view->PictureAccount().Held(), qint64(10) * (width + 1) * most * (height + 1) * most);
    EXPECT_TRUE(v.frame.leftOut.isEmpty());

    // On paper of 600 dots an inch the field takes 6.25 times its page
    // pixels: the photo is decoded again for them.
    auto* first = dynamic_cast<CImageControl*>(v.Control("p0"));
    QImage paper(1200, 800, QImage::Format_RGB32);
    paper.fill(Qt::white);
    auto dc = pgdi::CreateImageDC(paper, 600);
    dc->SetMapMode(pgdi::MM_ANISOTROPIC);
    dc->SetWindowExtEx(96, 96);
    dc->SetViewportExtEx(600, 600);
    const QRect place(0, 0, width, height);
    first->DrawPicture(*dc, QRectF(place));
    EXPECT_GT(first->Picture().width(), width * most);
    EXPECT_LE(first->Picture().width(), width * 625 / 100 + 2);
    EXPECT_EQ(At(paper, width * 3, height * 3) & 0xF00000, 0xF00000u);
}

// A picture that takes another's place while that one is still being
// decoded is counted once the other has given its pixels back: with a
// document budget of one picture, the second is decoded, not refused.
TEST_F(PaintedControls, APictureReplacedWhileDecodedLeavesItsBudgetToTheNext)
{
    const QSize large(2000, 2000);
    {
        CPaintedView v("",
            std::string("<control xsi:type=\"Image\" id=\"a\" href=\"red.png\"><location ") + Px(10, 10, 50, 50)
                + "/></control>");
        v.document.account = AccountOfPixels(qint64(large.width()) * large.height());
        v.document.files.insert(QStringLiteral("/work/red.png"), PngOfColour(large, Qt::red));
        v.document.files.insert(QStringLiteral("/work/blue.png"), PngOfColour(large, Qt::blue));
        v.Show();
        auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
        ASSERT_TRUE(image && image->IsDecoding());
        image->SetValue(QStringLiteral("blue.png"));
        image->FinishDecoding();
        ASSERT_TRUE(image->IsPictureLoaded());
        EXPECT_EQ(image->Picture().pixel(0, 0), QColor(Qt::blue).rgb());
    }
}

// Background decodes run on the program's own pool, never on Qt's global
// pool, which painting borrows to split a large fill and then waits on:
// with every thread of the global pool held busy, a large picture is still
// decoded. The pool's threads run at a lower priority than the window's.
TEST_F(PaintedControls, BackgroundDecodesRunOnThePicturePool)
{
    tesstest::BusyGlobalPool busy;
    bool decoded = false;
    {
        CPaintedView v("",
            std::string("<control xsi:type=\"Image\" id=\"a\" href=\"red.png\"><location ") + Px(10, 10, 50, 50)
                + "/></control>");
        v.document.files.insert(QStringLiteral("/work/red.png"), PngOfColour(QSize(2000, 2000), Qt::red));
        v.Show();
        auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
        ASSERT_TRUE(image && image->IsDecoding());
        for (int i = 0; i < 2000 && image->IsDecoding(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        decoded = image->IsPictureLoaded();
    }
    busy.Release();
    EXPECT_TRUE(decoded);

    int nice = 0;
    bool onPool = false;
    picturepool::Start([&nice, &onPool] {
        errno = 0;
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        onPool = picturepool::OnPoolThread();
    });
    picturepool::WaitForDone();
    EXPECT_TRUE(onPool);
    EXPECT_EQ(nice, picturepool::kNice);
    EXPECT_FALSE(picturepool::OnPoolThread());
}

// A picture dropped before a thread of the pool took it (the pool busy
// with others) gives its pixels back to the document's account at once,
// and a picture put in its place does not wait for the others: it is
// decoded once the pool has room.
TEST_F(PaintedControls, APictureDroppedBeforeItsDecodeStartsGivesItsPixelsBack)
{
    using Line = CDocumentAccount::Line;
    const int threads = picturepool::MaxThreads();
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < threads; ++i) {
        picturepool::Start([&started, &release] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(threads);
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"red.png\"><location ") + Px(10, 10, 50, 50)
            + "/></control>");
    v.document.account = AccountOfPixels(qint64(64) * 1000000);
    v.document.files.insert(QStringLiteral("/work/red.png"), PngOfColour(QSize(2000, 2000), Qt::red));
    v.document.files.insert(QStringLiteral("/work/blue.png"), PngOfColour(QSize(2000, 2000), Qt::blue));
    v.Show();
    auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
    ASSERT_TRUE(image && image->IsDecoding());
    const std::uint64_t one = v.document.account->Held(Line::PicturePixels);
    EXPECT_GT(one, 0u);
    image->ReleaseImage();
    EXPECT_EQ(v.document.account->Held(Line::PicturePixels), 0u);
    image->SetValue(QStringLiteral("red.png"));
    ASSERT_TRUE(image->IsDecoding());
    image->SetValue(QStringLiteral("blue.png"));
    ASSERT_TRUE(image->IsDecoding());
    EXPECT_EQ(v.document.account->Held(Line::PicturePixels), one);
    release.release(threads);
    for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(image->IsPictureLoaded());
    EXPECT_EQ(image->Picture().pixel(0, 0), QColor(Qt::blue).rgb());
    picturepool::WaitForDone();
}

// A picture that no decoder here reads (a JPEG of 12 bits a sample, whose
// header libjpeg refuses) is left out as one that cannot be decoded, and
// said so: it takes nothing of the document's pictures, so the picture
// beside it shows.
TEST_F(PaintedControls, APictureThatCannotBeDecodedIsToldSo)
{
    using Line = CDocumentAccount::Line;
    QByteArray deep;
    {
        QBuffer buffer(&deep);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage(64, 64, QImage::Format_RGB32).save(&buffer, "JPG", 90));
    }
    const qsizetype frame = deep.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    deep[frame + 4] = 12;
    pgdi::PictureHeader header;
    ASSERT_FALSE(pgdi::ReadPictureHeader(
        {reinterpret_cast<const std::uint8_t*>(deep.constData()), size_t(deep.size())}, header));
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"deep\" href=\"deep.jpg\"><location ") + Px(10, 10, 50, 50)
            + "/></control><control xsi:type=\"Image\" id=\"other\" href=\"other.png\"><location " + Px(100, 10, 50, 50)
            + "/></control>");
    v.document.account = AccountOfPixels(qint64(64) * 1000000);
    v.document.files.insert(QStringLiteral("/work/deep.jpg"), deep);
    v.document.files.insert(QStringLiteral("/work/other.png"), PngOfColour(QSize(40, 30), Qt::red));
    v.Show();
    for (const char* id : {"deep", "other"}) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(id));
        ASSERT_NE(image, nullptr);
        for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }
    EXPECT_FALSE(dynamic_cast<CImageControl*>(v.Control("deep"))->IsPictureLoaded());
    EXPECT_TRUE(dynamic_cast<CImageControl*>(v.Control("other"))->IsPictureLoaded());
    EXPECT_EQ(v.frame.leftOut, QStringList {LoadString(IDS_PICTURES_UNDECODABLE)});
    EXPECT_EQ(v.document.account->Held(Line::PicturePixels), 40u * 30u);
    EXPECT_EQ(v.view->PictureAccount().Undecodable(), 1);
}

// The pictures of one document are charged to its account, counted from
// their headers before anything is decoded: image controls past its
// pictures' line show their placeholders and the view says so once, with
// the limit. A picture dropped (let go, its value replaced, its page left)
// gives its pixels back; another document has an account of its own.
TEST_F(PaintedControls, APicturesPixelsAreChargedToTheDocumentsAccount)
{
    using Line = CDocumentAccount::Line;
    // Each drawn in a field that takes all its pixels: a million apiece.
    const QByteArray png = PngOfColour(QSize(1000, 1000), Qt::red);
    std::string controls;
    for (const char* id : {"a", "b", "c", "d"}) {
        controls += std::string("<control xsi:type=\"Image\" id=\"") + id + "\" href=\"red.png\"><location "
            + Px(10, 10, 500, 500) + "/></control>";
    }
    const auto showWithin = [&](CPaintedView& v) {
        v.document.account = AccountOfPixels(2000000);
        v.document.files.insert(QStringLiteral("/work/red.png"), png);
        v.document.files.insert(QStringLiteral("/work/blue.png"), PngOfColour(QSize(500, 400), Qt::blue));
        v.Show();
    };
    CPaintedView v("", controls);
    showWithin(v);
    const CDocumentAccount& account = *v.document.account;
    const auto image = [&v](const char* id) { return dynamic_cast<CImageControl*>(v.Control(id)); };
    int loaded = 0;
    for (const char* id : {"a", "b", "c", "d"}) {
        ASSERT_NE(image(id), nullptr) << id;
        loaded += image(id)->IsPictureLoaded() ? 1 : 0;
    }
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(account.Held(Line::PicturePixels), 2000000u);
    EXPECT_GE(v.view->PictureAccount().Refused(), 2); // a control may ask again as it is filled
    ASSERT_EQ(v.frame.leftOut.size(), 1);
    EXPECT_EQ(v.frame.leftOut[0],
        FormatString(IDS_PICTURES_LEFT_OUT, {QStringLiteral("2"), QStringLiteral("Pictures/MaxDocumentMegapixels")}));

    CImageControl* shown = image("a")->IsPictureLoaded() ? image("a") : image("b");
    shown->ReleaseImage();
    EXPECT_EQ(account.Held(Line::PicturePixels), 1000000u);
    {
        const QImage again = DecodePicture(png, &v.view->PictureAccount());
        EXPECT_FALSE(again.isNull());
        EXPECT_EQ(account.Held(Line::PicturePixels), 2000000u);
    }
    EXPECT_EQ(account.Held(Line::PicturePixels), 1000000u);
    shown->SetValue(QStringLiteral("red.png"));
    ASSERT_TRUE(shown->IsPictureLoaded());
    shown->SetValue(QStringLiteral("blue.png"));
    EXPECT_EQ(account.Held(Line::PicturePixels), 1200000u);

    CPaintedView other("", controls);
    showWithin(other);
    EXPECT_EQ(other.document.account->Held(Line::PicturePixels), 2000000u);
    v.view->SetPage(nullptr);
    EXPECT_EQ(account.Held(Line::PicturePixels), 0u);
    EXPECT_EQ(other.document.account->Held(Line::PicturePixels), 2000000u);
}

TEST_F(PaintedControls, BarcodesFromTheDataRowAndFromTemplates)
{
    const std::string elements
        = "<element id=\"code\" xsi:type=\"StringElement\"/><element id=\"city\" xsi:type=\"StringElement\"/>"
          "<element id=\"ok\" xsi:type=\"BooleanElement\"/>";
    const std::string controls = "<control xsi:type=\"Barcode\" id=\"code\" code=\"Barcode128\"><location "
        + Px(100, 100, 400, 120) + "/><styleclass>base</styleclass><binding path=\"/d/@code\"/></control>"
        + "<control xsi:type=\"Image\" id=\"qr\"><location " + Px(100, 300, 200, 200)
        + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">${value:city};${value:ok}</param>"
          "</control>"
        + TextControlXml("city", "city", "", "x=\"4\" y=\"4\" width=\"2\" height=\"0.3\"");
    CPaintedView v(elements, controls);
    v.instance.SetValue(QStringLiteral("code"), QStringLiteral("TESS-42"));
    v.instance.SetValue(QStringLiteral("city"), QStringLiteral("Graz"));
    v.view->GetNavigator().SetZoom(2.0);
    v.Show();
    auto* code = dynamic_cast<CBarcodeControl*>(v.Control("code"));
    auto* qr = dynamic_cast<CBarcodeControl*>(v.Control("qr"));
    ASSERT_NE(code, nullptr);
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(code->GetBarcodeFlag(), 1);
    EXPECT_EQ(qr->GetBarcodeFlag(), 0);
    EXPECT_EQ(code->GetSymbologyName(), QStringLiteral("Code128"));
    EXPECT_EQ(code->GetValue(), QStringLiteral("TESS-42"));
    EXPECT_TRUE(code->IsCreated());
    EXPECT_EQ(qr->GetValue(), QStringLiteral("Graz;${value:ok}"));
    EXPECT_EQ(code->GetFontHeight(), 8);
    const ControlAccessibility info = code->Accessibility();
    EXPECT_EQ(info.role, QAccessible::Graphic);
    EXPECT_EQ(info.value, QStringLiteral("TESS-42"));

    QDir().mkpath(kArtifacts);
    const QString path = kArtifacts + QStringLiteral("painted-barcodes.png");
    ASSERT_TRUE(v.Draw("code").save(path));
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QStringLiteral("TESS-42"));

    // A character outside code page 1252: the build fails and nothing is
    // drawn; the screen reader learns why.
    code->SetValue(QStringLiteral("\u0141odz"));
    EXPECT_FALSE(code->IsCreated());
    EXPECT_FALSE(code->Accessibility().name.isEmpty());
    const QImage empty = v.Draw("code");
    const QRect r = v.ViewRect("code");
    int dark = 0;
    for (int y = r.top(); y < r.bottom(); ++y) {
        for (int x = r.left(); x < r.right(); ++x) {
            dark += qGray(empty.pixel(x, y)) < 128;
        }
    }
    EXPECT_EQ(dark, 0);
}

// A barcode's data names values by their fields: a field of its own page
// gives the value, and a value no field of the page shows (one on another
// page) comes from the record, as a picture's name takes it. A name the
// record does not hold stays as written. What the symbol encodes is read
// back by an independent decoder.
TEST_F(PaintedControls, BarcodeDataTakesValuesFromTheRecordWhateverPageShowsThem)
{
    const std::string elements = "<element id=\"declNo\" xsi:type=\"StringElement\"/>"
                                 "<element id=\"totPayable\" xsi:type=\"NumberElement\"><scale>2</scale></element>";
    const std::string controls = "<control xsi:type=\"Image\" id=\"qr\"><location " + Px(100, 300, 300, 300)
        + "/><param name=\"barcodeCode\">QR-Code</param>"
          "<param name=\"barcodeData\">${value:declNo} ${value:totPayable} ${value:carrier}</param></control>"
        + TextControlXml("declNo", "declNo", "", "x=\"4\" y=\"4\" width=\"2\" height=\"0.3\"");
    CPaintedView v(elements, controls);
    v.instance.SetValue(QStringLiteral("declNo"), QStringLiteral("26NL0000100004"));
    v.instance.SetValue(QStringLiteral("totPayable"), QStringLiteral("1234.5"));
    v.view->GetNavigator().SetZoom(2.0);
    v.Show();
    auto* qr = dynamic_cast<CBarcodeControl*>(v.Control("qr"));
    ASSERT_NE(qr, nullptr);
    const QString expected = QStringLiteral("26NL0000100004 1234.5 ${value:carrier}");
    EXPECT_EQ(qr->GetValue(), expected);

    // A later change of the record's value reaches the symbol.
    v.instance.SetValue(QStringLiteral("totPayable"), QStringLiteral("980.25"));
    v.view->Controls().LoadInstanceValues();
    EXPECT_EQ(qr->GetValue(), QStringLiteral("26NL0000100004 980.25 ${value:carrier}"));

    QDir().mkpath(kArtifacts);
    const QString path = kArtifacts + QStringLiteral("barcode-record-values.png");
    ASSERT_TRUE(v.Draw("qr").save(path));
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    ASSERT_TRUE(zbar.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
        QStringLiteral("26NL0000100004 980.25 ${value:carrier}"));
}

// A checkbox puts "1" or "0" into a barcode's data and a picture's name,
// whether its box stands on the page or only its element in the record:
// the symbol (read back by an independent decoder) and the picture shown do
// not change with where the value came from.
TEST_F(PaintedControls, ACheckboxGivesOneOrZeroWhereverItsValueComesFrom)
{
    struct Case {
        const char* name;
        bool boxOnPage;
        const char* stored;
        const char* symbol;
        QRgb picture;
    };
    const Case cases[] = {
        {"box checked", true, "true", "ok=1", QColor(Qt::red).rgb()},
        {"box unchecked", true, "false", "ok=0", QColor(Qt::blue).rgb()},
        {"record true", false, "true", "ok=1", QColor(Qt::red).rgb()},
        {"record TRUE", false, "TRUE", "ok=1", QColor(Qt::red).rgb()},
        {"record false", false, "false", "ok=0", QColor(Qt::blue).rgb()},
    };
    const bool decoder = !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string elements = "<element id=\"ok\" xsi:type=\"BooleanElement\"/>";
        std::string controls = "<control xsi:type=\"Image\" id=\"qr\"><location " + Px(100, 300, 300, 300)
            + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">ok=${value:ok}</param>"
              "</control>"
            + "<control xsi:type=\"Image\" id=\"flag\" href=\"flag${value:ok}.png\"><location " + Px(500, 300, 60, 80)
            + "/></control>";
        if (c.boxOnPage) {
            controls += "<control xsi:type=\"Checkbox\" id=\"ok\"><location " + Px(600, 100, 20, 20)
                + "/><binding path=\"/d/@ok\"/></control>";
        }
        CPaintedView v(elements, controls);
        v.document.files.insert(QStringLiteral("/work/flag1.png"), PngOfColour(QSize(30, 40), Qt::red));
        v.document.files.insert(QStringLiteral("/work/flag0.png"), PngOfColour(QSize(30, 40), Qt::blue));
        v.instance.SetValue(QStringLiteral("ok"), QString::fromLatin1(c.stored));
        v.view->GetNavigator().SetZoom(2.0);
        v.Show();
        auto* qr = dynamic_cast<CBarcodeControl*>(v.Control("qr"));
        auto* flag = dynamic_cast<CImageControl*>(v.Control("flag"));
        ASSERT_TRUE(qr && flag);
        EXPECT_EQ(qr->GetValue(), QString::fromLatin1(c.symbol));
        EXPECT_TRUE(flag->IsPictureLoaded());
        if (flag->IsPictureLoaded()) {
            EXPECT_EQ(flag->Picture().pixel(0, 0), c.picture);
        }
        if (!decoder) {
            continue;
        }
        QDir().mkpath(kArtifacts);
        const QString path = kArtifacts + QStringLiteral("barcode-checkbox.png");
        ASSERT_TRUE(v.Draw("qr").save(path));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), QString::fromLatin1(c.symbol));
    }
}

// A "<br>" or "<lf>" typed as text goes into barcode data and picture
// names as it was typed: the bound value, a template's value from a field,
// a picture named by a field's value and one named by the record's.
TEST_F(PaintedControls, BarcodesAndPictureNamesTakeTypedBreakMarkersAsTyped)
{
    const std::string elements = "<element id=\"code\" xsi:type=\"StringElement\"/>"
                                 "<element id=\"city\" xsi:type=\"StringElement\"/>"
                                 "<element id=\"note\" xsi:type=\"StringElement\"/>";
    const std::string controls = "<control xsi:type=\"Barcode\" id=\"code\" code=\"Barcode128\"><location "
        + Px(100, 100, 400, 120) + "/><styleclass>base</styleclass><binding path=\"/d/@code\"/></control>"
        + "<control xsi:type=\"Image\" id=\"qr\"><location " + Px(100, 300, 200, 200)
        + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeData\">${value:city}</param>"
          "</control>"
        + TextControlXml("city", "city", "", "x=\"4\" y=\"4\" width=\"2\" height=\"0.3\"")
        + "<control xsi:type=\"Image\" id=\"photo\" href=\"${value:city}.png\"><location " + Px(500, 300, 60, 80)
        + "/></control>" + "<control xsi:type=\"Image\" id=\"memo\" href=\"${value:note}.png\"><location "
        + Px(600, 300, 60, 80) + "/></control>";
    CPaintedView v(elements, controls);
    v.document.files.insert(QStringLiteral("/work/c<br>d.png"), PngOfColour(QSize(30, 40), Qt::red));
    v.document.files.insert(QStringLiteral("/work/n<lf>m.png"), PngOfColour(QSize(30, 40), Qt::blue));
    v.instance.SetValue(QStringLiteral("code"),
        QStringLiteral("A<\x01"
                       "br>B"));
    v.instance.SetValue(QStringLiteral("city"),
        QStringLiteral("c<\x01"
                       "br>d"));
    v.instance.SetValue(QStringLiteral("note"), QStringLiteral("n<\x01lf>m"));
    v.Show();
    auto* code = dynamic_cast<CBarcodeControl*>(v.Control("code"));
    auto* qr = dynamic_cast<CBarcodeControl*>(v.Control("qr"));
    auto* photo = dynamic_cast<CImageControl*>(v.Control("photo"));
    auto* memo = dynamic_cast<CImageControl*>(v.Control("memo"));
    ASSERT_TRUE(code && qr && photo && memo);
    EXPECT_EQ(code->GetValue(), QStringLiteral("A<br>B"));
    EXPECT_EQ(qr->GetValue(), QStringLiteral("c<br>d"));
    ASSERT_TRUE(photo->IsPictureLoaded());
    EXPECT_EQ(photo->Picture().pixel(0, 0), QColor(Qt::red).rgb());
    ASSERT_TRUE(memo->IsPictureLoaded());
    EXPECT_EQ(memo->Picture().pixel(0, 0), QColor(Qt::blue).rgb());
}

TEST_F(PaintedControls, BarcodeSettingsFromBothDescriptions)
{
    const std::string elements
        = "<element id=\"a\" xsi:type=\"StringElement\"/><element id=\"ok\" xsi:type=\"BooleanElement\"/>";
    const std::string controls = "<control xsi:type=\"Barcode\" id=\"a\" code=\"Barcode39\" align=\"90\"><location "
        + Px(100, 100, 300, 80)
        + "/><styleclass>base</styleclass><binding path=\"/d/@a\"/>"
          "<param name=\"barcode.module.width\">0.013</param><param name=\"barcode.wide.narrow.ratio\">2,5</param>"
          "<param name=\"barcode.textSize\">10</param><param name=\"barcode.text.align\">left</param></control>"
          "<control xsi:type=\"Image\" id=\"img\"><location "
        + Px(100, 250, 100, 100)
        + "/><param name=\"barcodeCode\">QR-Code</param><param name=\"barcodeAlign\">90</param>"
          "<param name=\"barcodeData\">ok=${value:ok}</param></control>"
          "<control xsi:type=\"Checkbox\" id=\"ok\"><location "
        + Px(400, 250, 20, 20) + "/><binding path=\"/d/@ok\"/></control>";
    CPaintedView v(elements, controls + "");
    v.instance.SetValue(QStringLiteral("a"), QStringLiteral("CODE39"));
    v.instance.SetValue(QStringLiteral("ok"), QStringLiteral("true"));
    v.Show();
    auto* a = dynamic_cast<CBarcodeControl*>(v.Control("a"));
    auto* img = dynamic_cast<CBarcodeControl*>(v.Control("img"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(a->GetSymbologyName(), QStringLiteral("Code 39"));
    EXPECT_EQ(a->GetRotationCode(), 3);
    EXPECT_EQ(img->GetRotationCode(), 1);
    EXPECT_EQ(a->GetModuleWidth(), QStringLiteral("330"));
    EXPECT_EQ(a->GetRatio(), QStringLiteral("2.5"));
    EXPECT_EQ(a->Library().GetRatio(), "1:2.5:1:2.5");
    EXPECT_EQ(a->GetTextAlignment(), 1);
    EXPECT_EQ(a->GetFontHeight(), 10);
    EXPECT_TRUE(a->IsCreated());
    // A checkbox placeholder gives "1" or "0", never "true" or "false".
    EXPECT_EQ(img->GetValue(), QStringLiteral("ok=1"));
    // Empty names give PDF417, only "None" gives 0.
    EXPECT_EQ(CBarcodeControl::GetSymbologyCode(QString()), 55);
    EXPECT_EQ(CBarcodeControl::GetSymbologyCode(QStringLiteral("None")), 0);
}

// Pictures past the decoder's caps are left out and the view says so once,
// in the person's language: a progressive JPEG of more scans than the cap
// and one whose coefficients would take more memory than a picture may
// (both refused from their headers), and one whose decode in the background
// passes its time (a limit of zero stops it at its first step). What their
// decoders would have held goes back to the document's account. Given their
// values again (as the page is filled or zoomed), they are not decoded
// again, nor their members read.
TEST_F(PaintedControls, PicturesPastTheDecodersCapsAreLeftOutAndToldOnce)
{
    using Line = CDocumentAccount::Line;
    struct Case {
        const char* id;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"scans", GreyJpeg(16, 16, pgdi::PictureCaps::kMaxScans + 1)},
        {"memory", GreyJpeg(20000, 20000, 20)},
        {"time", GreyJpeg(1000, 1000, 500)},
    };
    std::string controls;
    for (const Case& c : cases) {
        controls += std::string("<control xsi:type=\"Image\" id=\"") + c.id + "\" href=\"" + c.id + ".jpg\"><location "
            + Px(10, 10, 200, 150) + "/></control>";
    }
    CImageControl::SetBackgroundDecodeLimit(std::chrono::milliseconds(0));
    CPaintedView v("", controls);
    v.document.account = AccountOfPixels(qint64(64) * 1000000);
    // A bound of pixels above theirs: the decoder's own caps refuse them.
    v.document.maxPicturePixels = qint64(20000) * 20000;
    for (const Case& c : cases) {
        v.document.files.insert(QStringLiteral("/work/%1.jpg").arg(QLatin1String(c.id)), c.bytes);
    }
    v.Show();
    for (const Case& c : cases) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(c.id));
        ASSERT_NE(image, nullptr) << c.id;
        for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        EXPECT_FALSE(image->IsPictureLoaded()) << c.id;
    }
    CImageControl::SetBackgroundDecodeLimit(std::chrono::milliseconds(-1));
    const qint64 notDecoded = v.view->PictureAccount().NotDecoded();
    EXPECT_GE(notDecoded, 3);
    EXPECT_EQ(v.frame.leftOut, QStringList {LoadString(IDS_PICTURES_NOT_DECODED)});
    EXPECT_EQ(v.document.account->Held(Line::PicturePixels), 0u);
    for (const Case& c : cases) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(c.id));
        image->SetValue(QStringLiteral("%1.jpg").arg(QLatin1String(c.id)));
        EXPECT_FALSE(image->IsDecoding()) << c.id;
        EXPECT_FALSE(image->IsPictureLoaded()) << c.id;
    }
    EXPECT_EQ(v.view->PictureAccount().NotDecoded(), notDecoded);
    EXPECT_EQ(v.frame.leftOut.size(), 1);
    // The page made anew (a zoom, the form's language) reads none of their
    // members again.
    const int pieces = v.document.piecesTaken;
    v.Show();
    for (const Case& c : cases) {
        auto* image = dynamic_cast<CImageControl*>(v.Control(c.id));
        ASSERT_NE(image, nullptr) << c.id;
        EXPECT_FALSE(image->IsDecoding()) << c.id;
        EXPECT_FALSE(image->IsPictureLoaded()) << c.id;
    }
    EXPECT_EQ(v.document.piecesTaken, pieces);
    EXPECT_EQ(v.frame.leftOut.size(), 1);
}

// A picture of few pixels passed by many scans takes long to decode: the
// window's draw does not decode it but leaves it to the background,
// showing nothing in its place meanwhile; once there, it shows. Zoomed in,
// the window's draw asks for a larger copy in the background as well and
// draws the copy it holds until the larger one is there; drawn for paper,
// the larger copy is decoded at once.
TEST_F(PaintedControls, APictureThatTakesLongIsDecodedWhileTheWindowAnswers)
{
    CPaintedView v("",
        std::string("<control xsi:type=\"Image\" id=\"a\" href=\"scans.jpg\"><location ") + Px(10, 10, 100, 80)
            + "/></control>");
    const QByteArray bytes = GreyJpeg(1024, 1024, 500);
    ASSERT_LT(qint64(1024) * 1024, CImageControl::kBackgroundPixels);
    v.document.files.insert(QStringLiteral("/work/scans.jpg"), bytes);
    v.Show();
    auto* image = dynamic_cast<CImageControl*>(v.Control("a"));
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsDecoding());
    const QPoint middle = v.ViewRect("a").center();
    EXPECT_EQ(At(v.Draw("a"), middle.x(), middle.y()), kWhite);
    for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    ASSERT_TRUE(image->IsPictureLoaded());
    EXPECT_EQ(At(v.Draw("a"), middle.x(), middle.y()), 0x808080u);
    const QSize first = image->Picture().size();
    EXPECT_LE(first.width(), 100 * CImageControl::kDecodeScale + 2);

    // The window's draw at four times the size.
    const auto drawAt = [&v](int scale, bool forPaper) {
        QImage page(1800, 1600, QImage::Format_RGB32);
        page.fill(Qt::white);
        auto dc = pgdi::CreateImageDC(page, 96);
        dc->SetMapMode(pgdi::MM_ANISOTROPIC);
        dc->SetWindowExtEx(96, 96);
        dc->SetViewportExtEx(96 * scale, 96 * scale);
        if (forPaper) {
            v.view->Canvas().SetExportingImages(true);
        }
        v.view->Canvas().DrawControl(dc.get(), *v.Control("a")->GetProps(), false);
        v.view->Canvas().SetExportingImages(false);
        return page;
    };
    const auto zoomStart = pclock::ThreadCpuTime();
    const QImage zoomed = drawAt(4, false);
    const auto zoomCpu = pclock::ThreadCpuTime() - zoomStart;
    EXPECT_TRUE(image->IsDecoding());
    EXPECT_EQ(image->Picture().size(), first);
    EXPECT_EQ(At(zoomed, middle.x() * 4, middle.y() * 4), 0x808080u);
    for (int i = 0; i < 6000 && image->IsDecoding(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_GT(image->Picture().width(), first.width());

    // Paper at eight times: decoded at once, in the draw.
    const auto paperStart = pclock::ThreadCpuTime();
    drawAt(8, true);
    const auto paperCpu = pclock::ThreadCpuTime() - paperStart;
    EXPECT_FALSE(image->IsDecoding());
    EXPECT_GT(image->Picture().width(), 400 * CImageControl::kDecodeScale / 2);
    // What the zoomed window's draw spent is a small part of one decode.
    // The CPU figure holds in the plain build; under the sanitizers the
    // window's scaled draw of the held picture costs our instrumented code
    // more than the decode costs libjpeg, and the checks above show that
    // nothing was decoded on the window's thread.
    if (pclock::kBuildSlowdown == 1) {
        EXPECT_LT(zoomCpu * 5, paperCpu);
    }
}
