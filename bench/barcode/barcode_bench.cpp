// 10,000 symbols each of EAN-13, Code 39, Code 128, Interleaved 2 of 5,
// Codabar, PDF417, DataMatrix and Maxicode, encoded and rastered: ours
// through RenderToRaster at 300 dpi (module 0.254 mm, 3 pixels; DataMatrix
// one pixel a module, Maxicode 12 pixels a millimetre), libzint's
// ZBarcode_Encode_and_Buffer with the same data at the same module pixels;
// human-readable text off on both sides.
#include "render/barcode/barcode.h"
#include "render/barcode/implementation.h"
#include "render/graphics/raster.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSymbols = 10000;

struct Symbology {
    const char* name;
    const char16_t* type;
    int zint;
    // The data of symbol i, for us and for libzint (Codabar: with start and
    // stop characters).
    std::string (*ours)(int);
    std::string (*theirs)(int);
    // libzint's pixels a module (its scale is half of them); ours draws the
    // two-dimensional symbols at their own fixed pixels (DataMatrix one a
    // module, Maxicode 12 a millimetre).
    float scale = 1.5f;
};

std::string Digits(long long value, int width)
{
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

const Symbology kSymbologies[] = {
    {"ean13", u"EAN-13", BARCODE_EANX, [](int i) { return "4006" + Digits(i, 8); },
        [](int i) { return "4006" + Digits(i, 8); }},
    {"code39", u"Code 39", BARCODE_CODE39, [](int i) { return "CODE39-" + Digits(i, 5); },
        [](int i) { return "CODE39-" + Digits(i, 5); }},
    {"code128", u"Code 128", BARCODE_CODE128, [](int i) { return "Quarvel " + Digits(i, 5); },
        [](int i) { return "Quarvel " + Digits(i, 5); }},
    {"itf", u"Interleaved 2 of 5", BARCODE_C25INTER, [](int i) { return Digits(i * 7919LL, 10); },
        [](int i) { return Digits(i * 7919LL, 10); }},
    {"codabar", u"Codabar", BARCODE_CODABAR, [](int i) { return Digits(i, 8); },
        [](int i) { return "A" + Digits(i, 8) + "B"; }},
    {"pdf417", u"PDF417", BARCODE_PDF417, [](int i) { return "Quarvel PDF417 " + Digits(i, 6); },
        [](int i) { return "Quarvel PDF417 " + Digits(i, 6); }},
    {"datamatrix", u"Datamatrix", BARCODE_DATAMATRIX, [](int i) { return "Quarvel DataMatrix " + Digits(i, 6); },
        [](int i) { return "Quarvel DataMatrix " + Digits(i, 6); }, 0.5f},
    {"maxicode", u"Maxicode", BARCODE_MAXICODE, [](int i) { return "Quarvel Maxicode " + Digits(i, 6); },
        [](int i) { return "Quarvel Maxicode " + Digits(i, 6); }, 1.0f},
};

void Ours(benchmark::State& state, const Symbology& symbology)
{
    std::vector<KelvBarcode::WideString> texts;
    for (int i = 0; i < kSymbols; ++i) {
        const std::string text = symbology.ours(i);
        texts.emplace_back(std::u16string(text.begin(), text.end()));
    }
    KelvBarcode::Barcode barcode;
    barcode.TypeName().Assign(symbology.type);
    barcode.AddAttribute(std::make_unique<KelvBarcode::Attribute>(u"modulesize", KelvBarcode::kValueReal, u"0.254"));
    barcode.AddAttribute(std::make_unique<KelvBarcode::Attribute>(u"height", KelvBarcode::kValueReal, u"10"));
    KelvBarcode::Error error;
    KelvBarcode::Implementation* implementation = barcode.GetImplementation(error);
    for (auto _ : state) {
        for (const KelvBarcode::WideString& text : texts) {
            KelvGraphics::RasterMono raster;
            double width = 0.0;
            double height = 0.0;
            KelvBarcode::Error status;
            if (!implementation->RenderToRaster(text, raster, &status, width, height, 300.0, 0)) {
                state.SkipWithError("a symbol was refused");
                return;
            }
            benchmark::DoNotOptimize(raster.GetPixels());
        }
    }
}

void Reference(benchmark::State& state, const Symbology& symbology)
{
    std::vector<std::string> texts;
    for (int i = 0; i < kSymbols; ++i) {
        texts.push_back(symbology.theirs(i));
    }
    for (auto _ : state) {
        for (const std::string& text : texts) {
            zint_symbol* symbol = ZBarcode_Create();
            symbol->symbology = symbology.zint;
            symbol->show_hrt = 0;
            symbol->scale = symbology.scale;
            symbol->height = 10.0f / 0.254f;
            if (ZBarcode_Encode_and_Buffer(
                    symbol, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), 0)
                >= ZINT_ERROR) {
                ZBarcode_Delete(symbol);
                state.SkipWithError("libzint refused a symbol");
                return;
            }
            benchmark::DoNotOptimize(symbol->bitmap);
            ZBarcode_Delete(symbol);
        }
    }
}

int Register()
{
    for (const Symbology& symbology : kSymbologies) {
        benchmark::RegisterBenchmark((std::string("barcode/") + symbology.name + "/ours").c_str(), Ours, symbology)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string("barcode/") + symbology.name + "/reference").c_str(), Reference, symbology)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
const int kRegistered = Register();

} // namespace

BENCHMARK_MAIN();
