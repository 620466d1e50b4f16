// Times drawing a layout page through Quarvel into a QImage against the
// same device primitives drawn with plain QPainter: the page is drawn once
// through the image back end into a QPicture (which records what reaches
// QPainter), and the picture is then played back into an image. Both start
// from a white image of the page's size at the resolution asked for.
//
//   render_bench DOCUMENT [--dpi D] [--runs N] [--picture-png FILE]
//
// Prints "draw MS replay MS ratio R" with the best of N runs of each, in
// milliseconds; --picture-png writes the played-back picture for a look.
#include "platform/gdi/hdc.h"
#include "quarvel/oxa.h"

#include "platform/gdi-qt/qt_dc.h"
#include "platform/text/number.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

double BestMillis(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

int Fail(const char* message)
{
    std::fprintf(stderr, "render_bench: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString document;
    int dpi = 150;
    int runs = 5;
    QString picturePng;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dpi") && i + 1 < args.size()) {
            ptext::ParseInt(args[++i].toStdString(), dpi);
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            ptext::ParseInt(args[++i].toStdString(), runs);
        } else if (args[i] == QLatin1String("--picture-png") && i + 1 < args.size()) {
            picturePng = args[++i];
        } else {
            document = args[i];
        }
    }
    if (document.isEmpty() || dpi < 1 || dpi > 2400 || runs < 1) {
        return Fail("usage: render_bench DOCUMENT [--dpi D] [--runs N] [--picture-png FILE]");
    }
    OXA_DOCUMENT doc = OXA_Create();
    const std::u16string path = document.toStdU16String();
    double width = 0;
    double height = 0;
    if (!doc || !OXA_LoadFromFile(doc, path.c_str()) || !OXA_GetDimensions(doc, &width, &height)) {
        return Fail("cannot read the document");
    }
    const int columns = static_cast<int>(std::lround(width * dpi / 72.0));
    const int rows = static_cast<int>(std::lround(height * dpi / 72.0));
    QImage image(columns, rows, QImage::Format_RGB32);

    // The warm-up draw also loads the fonts and lays out the labels.
    const auto draw = [&] {
        image.fill(Qt::white);
        std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateImageDC(image, dpi);
        OXA_Draw(doc, pgdi::ToHdc(dc.get()), 0, 0);
    };
    draw();
    const double drawMs = BestMillis(runs, draw);

    // The primitives, captured once.
    QPicture picture;
    {
        QPainter painter(&picture);
        pgdi::DeviceCaps caps = pgdi::CapsOf(image);
        caps.logPixelsX = caps.logPixelsY = dpi;
        std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreatePainterDC(painter, caps);
        OXA_Draw(doc, pgdi::ToHdc(dc.get()), 0, 0);
    }
    const auto replay = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawPicture(0, 0, picture);
    };
    replay();
    const double replayMs = BestMillis(runs, replay);
    if (!picturePng.isEmpty()) {
        image.save(picturePng, "PNG");
    }
    OXA_Release(doc);
    std::printf("draw %s replay %s ratio %s\n", ptext::FormatFixed(drawMs, 2).c_str(),
        ptext::FormatFixed(replayMs, 2).c_str(), ptext::FormatFixed(drawMs / replayMs, 2).c_str());
    return 0;
}
