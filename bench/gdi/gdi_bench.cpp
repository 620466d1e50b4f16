// 10,000 mixed primitives and text runs drawn into a 1000 x 1000 image,
// once through the device-context layer and once straight with QPainter.
#include "platform/gdi-qt/qt_dc.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace pgdi;

namespace {

constexpr int kPrimitives = 10000;

struct Lcg {
    std::uint32_t state = 12345;
    int Next(int range)
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    }
};

void ThroughLayer(benchmark::State& state)
{
    auto dc = CreateMemoryDC();
    dc->SelectBitmap(dc->CreateCompatibleBitmap(1000, 1000));
    LOGFONT font;
    font.lfHeight = -13;
    font.lfFaceName = u"Arial";
    dc->SelectObject(font);
    dc->SetBkMode(TRANSPARENT);
    const std::u16string text = u"Field value 1234";
    for (auto _ : state) {
        Lcg rng;
        for (int i = 0; i < kPrimitives; ++i) {
            const int x = rng.Next(900), y = rng.Next(900), w = 10 + rng.Next(90), h = 10 + rng.Next(90);
            const COLORREF color = RGB(rng.Next(256), rng.Next(256), rng.Next(256));
            switch (i % 5) {
            case 0:
                dc->SelectObject(CreateSolidBrush(color));
                dc->Rectangle(x, y, x + w, y + h);
                break;
            case 1:
                dc->SelectObject(CreatePen(PS_SOLID, 1, color));
                dc->MoveToEx(x, y);
                dc->LineTo(x + w, y + h);
                break;
            case 2:
                dc->SelectObject(CreateSolidBrush(color));
                dc->Ellipse(x, y, x + w, y + h);
                break;
            case 3: {
                const POINT pts[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h / 2}, {x, y + h}};
                dc->SelectObject(CreateSolidBrush(color));
                dc->Polygon(pts, 5);
                break;
            }
            default:
                dc->SetTextColor(color);
                dc->TextOut(x, y, text);
                break;
            }
        }
        benchmark::DoNotOptimize(dc->GetPixel(500, 500));
    }
    state.SetItemsProcessed(state.iterations() * kPrimitives);
}

void StraightQPainter(benchmark::State& state)
{
    QImage image(1000, 1000, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font("Arial");
    font.setPixelSize(13);
    p.setFont(font);
    const QString text = QStringLiteral("Field value 1234");
    for (auto _ : state) {
        Lcg rng;
        for (int i = 0; i < kPrimitives; ++i) {
            const int x = rng.Next(900), y = rng.Next(900), w = 10 + rng.Next(90), h = 10 + rng.Next(90);
            const QColor color(rng.Next(256), rng.Next(256), rng.Next(256));
            switch (i % 5) {
            case 0:
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(color);
                p.drawRect(x, y, w - 1, h - 1);
                break;
            case 1:
                p.setPen(QPen(color, 1));
                p.drawLine(x, y, x + w, y + h);
                break;
            case 2:
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(color);
                p.drawEllipse(x, y, w - 1, h - 1);
                break;
            case 3: {
                const QPoint pts[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h / 2}, {x, y + h}};
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(color);
                p.drawPolygon(pts, 5);
                break;
            }
            default:
                p.setPen(color);
                p.drawText(x, y + 12, text);
                break;
            }
        }
        benchmark::DoNotOptimize(image.pixel(500, 500));
    }
    state.SetItemsProcessed(state.iterations() * kPrimitives);
}

} // namespace

BENCHMARK(ThroughLayer)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(StraightQPainter)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
