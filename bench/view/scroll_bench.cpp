// Scrolls the form view over a generated busy page, a line step at a time
// with a synchronous repaint, and a plain widget that draws an image of the
// viewport's device size the same number of times; prints the time per
// frame of both, their ratio (goal: at most 1.2) and the time of a full
// rebuild of the back buffer, at 100 % and 200 %. Each time is the median of
// seven paired rounds, so that a busy moment of the machine falls on one
// round of one side, not on the figure.
#include "bench/bench_stats.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host.h"
#include "filler/view/control.h"
#include "filler/view/control_factory.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_fakes.h"
#include "platform/text/number.h"
#include "platform/xml/dom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kElements = 2000;
constexpr int kFields = 200;
constexpr int kSteps = 200;
constexpr int kRounds = 7;

std::string Num(double v)
{
    return ptext::FormatDouble(v);
}

// A layout document of lines and boxes over an A4 page, in millimetres.
QByteArray BusyLayout()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s-oxa version=\"1.06.002\">\n"
                      "<page id=\"busy\" size=\"210,297,mm\">\n";
    for (int i = 0; i < kElements; ++i) {
        const double x = 5 + (i * 37) % 190;
        const double y = 5 + (i * 53) % 280;
        if (i % 2) {
            xml += "<line position=\"" + Num(x) + "," + Num(y) + ",mm\" size=\"15,0,mm\" linewidth=\"0.2,mm\"/>\n";
        } else {
            xml += "<box position=\"" + Num(x) + "," + Num(y) + ",mm\" size=\"12,6,mm\" linewidth=\"0.3,mm\"/>\n";
        }
    }
    xml += "</page>\n</s-oxa>\n";
    return QByteArray::fromStdString(xml);
}

// A form of one A4 page, one segment with the layout and 200 text fields.
std::string BusyForm()
{
    std::string xml = "<form xmlns=\"http://schemas.orvane.example/pxt/form-2.5.xsd\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" id=\"busy\">"
                      "<styleclass id=\"field\"><style attribute=\"background-color\">#f4f8ff</style>"
                      "<style attribute=\"border-width\">1px</style><style attribute=\"border-style\">solid</style>"
                      "<style attribute=\"border-color\">#7f9db9</style></styleclass>"
                      "<model><dataset id=\"d\" xsi:type=\"memory-dataset\" usage=\"primary\">";
    for (int i = 0; i < kFields; ++i) {
        xml += "<element id=\"f" + std::to_string(i) + "\" xsi:type=\"string-element\"/>";
    }
    xml += "</dataset></model><page id=\"p1\" width=\"210\" height=\"297\" default-unit=\"mm\">"
           "<segment id=\"s\" height=\"297\" type=\"body\"><overlay>busy.oxa</overlay>";
    for (int i = 0; i < kFields; ++i) {
        const int x = 10 + (i % 4) * 48;
        const int y = 5 + (i / 4) * 5;
        xml += "<control xsi:type=\"text-control\" id=\"f" + std::to_string(i) + "\"><location x=\"" + std::to_string(x)
            + "\" y=\"" + std::to_string(y) + "\" width=\"44\" height=\"4\" z-order=\"" + std::to_string(i + 1)
            + "\"/><styleclass>field</styleclass><binding dataset=\"d\" element=\"f" + std::to_string(i)
            + "\"/></control>";
    }
    xml += "</segment></page></form>";
    return xml;
}

// A windowless field drawing its frame (background and borders).
class CFrameField final : public CControl {
public:
    CFrameField()
        : CControl(kControlText)
    {
    }
    void SetValue(const QString& v) override { m_value = v; }
    void SetFormattedValue(const QString& v) override { m_value = v; }
    QString GetValue() const override { return m_value; }
    void UpdateVisibility() override { }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override { DrawFrame(&dc, rect, false); }

private:
    QString m_value;
};

// The plain widget: an image of the viewport's device size drawn at every
// paint.
class CImageWidget final : public QWidget {
public:
    void paintEvent(QPaintEvent*) override
    {
        const double ratio = devicePixelRatioF();
        if (m_image.size() != size() * ratio) {
            m_image = QImage(size() * ratio, QImage::Format_RGB32);
            m_image.fill(Qt::white);
            m_image.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_image);
    }

private:
    QImage m_image;
};

double MillisecondsPerFrame(QWidget& widget, const std::function<void(int)>& step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSteps; ++i) {
        step(i);
        widget.repaint();
    }
    return double(timer.nsecsElapsed()) / 1e6 / kSteps;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    IModelHost& host = QuietModelHost();
    CForm form(&host);
    form.Load(
        CSchemaObject::kLoadAll, pxml::Document::LoadXml(BusyForm()).DocumentElement(), CSchemaObject::kLoadModeForm);
    form.GetStyleClassMgr().ResolveAll();
    CInstance instance(&form, form.GetFormData());

    CFakeViewDocument document;
    document.form = &form;
    document.instance = &instance;
    document.layouts.insert(QStringLiteral("/work/busy.oxa"), BusyLayout());
    CFakeViewFrame frame;
    CScopedControlCreator fields(kControlText,
        [](IControlSite&, CControlProps&, const ControlCreation&) { return std::make_unique<CFrameField>(); });

    CPXTView view(document, frame, host.Messages());
    view.resize(1000, 800);
    view.show();
    CImageWidget plain;
    plain.resize(view.viewport()->size());
    plain.show();
    // Both windows exposed, so that a repaint paints.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }

    std::printf("%-6s %12s %12s %8s %12s\n", "zoom", "view ms", "plain ms", "ratio", "rebuild ms");
    auto fixed = [](double v, int digits) { return ptext::FormatFixed(v, digits); };
    for (double zoom : {1.0, 2.0}) {
        view.GetNavigator().SetZoom(zoom);
        view.SetScaleFactors(zoom);
        view.ResetPaintState();
        view.SetPage(form.GetPage(0));
        view.Controls().LoadInstanceValues();
        // A first rebuild pays for what is made once (fonts, the image's
        // paint engine); the second is timed.
        view.viewport()->repaint();
        view.ResetPaintState();
        QElapsedTimer rebuild;
        rebuild.start();
        view.viewport()->repaint();
        const double rebuildMs = double(rebuild.nsecsElapsed()) / 1e6;

        QScrollBar* bar = view.verticalScrollBar();
        const int step = bar->singleStep();
        std::vector<double> viewRounds, plainRounds;
        for (int round = 0; round < kRounds; ++round) {
            viewRounds.push_back(MillisecondsPerFrame(*view.viewport(), [&](int) {
                const int next = bar->value() + step;
                bar->setValue(next > bar->maximum() ? 0 : next);
            }));
            plainRounds.push_back(MillisecondsPerFrame(plain, [](int) {}));
        }
        const double viewMs = Median(viewRounds);
        const double plainMs = Median(plainRounds);
        std::printf("%-6s %12s %12s %8s %12s\n", zoom == 1.0 ? "100%" : "200%", fixed(viewMs, 3).c_str(),
            fixed(plainMs, 3).c_str(), fixed(viewMs / plainMs, 2).c_str(), fixed(rebuildMs, 1).c_str());
    }
    return 0;
}
