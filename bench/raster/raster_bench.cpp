// The raster library's image methods against gdk-pixbuf and cairo (and, in
// codecs_bench.cpp, its codecs against the libraries underneath) on A4
// pages made in memory: 300 dpi rgb (2480 x 3508) and 600 dpi mono
// (4960 x 7016). Each case runs ours and the reference on the same pixels,
// each making its own destination; bench/raster/run.sh prints the ratios.
// The vector drawing (vector_bench.cpp) runs against cairo and FreeType.
//
// Benchmarks are named GROUP/CASE/SIDE, SIDE being "ours" or "reference".
#include "bench/raster/raster_bench.h"

#include "render/graphics/method.h"
#include "render/graphics/raster_color.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>

using namespace KelvGraphics;

namespace {

// These sizes also fix the source size that CairoRotate passes to MethodRotate::RotatedSize, so
// they must stay equal to the pages MakeRgbPage and MakeMonoPage create.
constexpr int32_t kRgbWidth = 2480;
constexpr int32_t kRgbHeight = 3508;
constexpr int32_t kMonoWidth = 4960;
constexpr int32_t kMonoHeight = 7016;

// A page: white paper, lines of dark "text", a colour photograph.
std::unique_ptr<Raster> MakeRgbPage()
{
    auto page = std::make_unique<RasterRGB>();
    page->Create(kRgbWidth, kRgbHeight, 1);
    // A fixed seed and a linear congruential step make the same page on every run. The seed
    // advances once per pixel whichever branch is taken, so the noise at a pixel depends only on
    // its position.
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kRgbHeight; ++y) {
        uint8_t* row = page->GetRow(y);
        for (int32_t x = 0; x < kRgbWidth; ++x) {
            uint8_t* p = row + 3 * x;
            seed = seed * 1664525u + 1013904223u;
            // The photograph covers rows 401 to 1599 and columns 301 to 2179. Red follows x plus
            // noise from the seed's top four bits, green follows y and blue the diagonal, and
            // values above 255 wrap in the cast. At x = 800, y = 800 this gives red 100 to 115,
            // green 160 and blue 100.
            if (y > 400 && y < 1600 && x > 300 && x < 2180) {
                p[0] = static_cast<uint8_t>(x / 8 + (seed >> 28));
                p[1] = static_cast<uint8_t>(y / 5);
                p[2] = static_cast<uint8_t>((x + y) / 16);
            } else if ((y / 40) % 2 == 0 && (x / 23) % 5 != 4 && ((seed >> 20) & 3) != 0) {
                // Text falls in even 40-row bands. Every fifth 23-pixel column is a word gap, and
                // two seed bits leave a quarter of the other pixels white. For x = 92 to 114, x /
                // 23 is 4, so those columns are always paper.
                p[0] = p[1] = p[2] = 30;
            } else {
                p[0] = p[1] = p[2] = 250;
            }
        }
    }
    return page;
}

std::unique_ptr<Raster> MakeMonoPage()
{
    auto page = std::make_unique<RasterMono>();
    page->Create(kMonoWidth, kMonoHeight, 1);
    // Each byte of the row up to the row stride, padding included, gets the seed's top byte in
    // even-indexed 80-row bands (rows 0 to 79, 160 to 239 and so on) and zero in the others.
    uint32_t seed = 54321;
    for (int32_t y = 0; y < kMonoHeight; ++y) {
        uint8_t* row = page->GetRow(y);
        for (int32_t i = 0; i < page->GetRowStride(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = (y / 80) % 2 == 0 ? static_cast<uint8_t>(seed >> 24) : 0;
        }
    }
    return page;
}

// Copies a raster into a new 8-bit rgb pixbuf without alpha, which the caller owns. Rows are
// written one at a time at the pixbuf's own rowstride, which may be wider than width x 3.
GdkPixbuf* ToPixbuf(const Raster& raster)
{
    const bool mono = raster.IsKind("mono");
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, raster.GetWidth(), raster.GetHeight());
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int32_t y = 0; y < raster.GetHeight(); ++y) {
        guchar* out = pixels + static_cast<size_t>(y) * stride;
        if (!mono) {
            // Rgb rows are copied byte for byte. This relies on the raster keeping three bytes per
            // pixel in the red, green, blue order MakeRgbPage writes.
            std::memcpy(out, raster.GetRow(y), static_cast<size_t>(raster.GetWidth()) * 3);
            continue;
        }
        for (int32_t x = 0; x < raster.GetWidth(); ++x) {
            // A set mono pixel becomes black and a clear one white, repeated into all three
            // channels.
            const guchar level = raster.GetPixel(x, y) ? 0 : 255;
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = level;
        }
    }
    return pixbuf;
}

// Only for rgb rasters. Cairo's RGB24 holds each pixel as a native 32-bit word: red in bits 16 to
// 23, green in 8 to 15, blue in 0 to 7, and the top byte ignored. So the three bytes are packed
// into one word.
cairo_surface_t* ToSurface(const Raster& rgb)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rgb.GetWidth(), rgb.GetHeight());
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    for (int32_t y = 0; y < rgb.GetHeight(); ++y) {
        const uint8_t* in = rgb.GetRow(y);
        auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        for (int32_t x = 0; x < rgb.GetWidth(); ++x, in += 3) {
            out[x] = (uint32_t(in[0]) << 16) | (uint32_t(in[1]) << 8) | in[2];
        }
    }
    // Tells cairo that its pixels were written directly, before the surface is used as a source.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Members are initialised in declaration order, so rgb and mono exist before the conversions
// dereference them. Declaring a pixbuf or the surface above the pages would break this.
struct Inputs {
    std::unique_ptr<Raster> rgb = MakeRgbPage();
    std::unique_ptr<Raster> mono = MakeMonoPage();
    GdkPixbuf* rgbPixbuf = ToPixbuf(*rgb);
    GdkPixbuf* monoPixbuf = ToPixbuf(*mono);
    cairo_surface_t* rgbSurface = ToSurface(*rgb);
};

// A function-local static, built once on first use. CheckAgreement calls it from main before any
// timing, so later calls inside timed loops, as in PixbufScale, only read it.
const Inputs& TheInputs()
{
    static const Inputs inputs;
    return inputs;
}

// --- Our side ---------------------------------------------------------------

void OursScale(benchmark::State& state, int32_t mode, int32_t width, int32_t height)
{
    const Raster& source = *TheInputs().rgb;
    for (auto _ : state) {
        // A new destination and method each iteration, so allocating the result is timed, just as
        // gdk_pixbuf_scale_simple's new pixbuf is.
        RasterRGB destination;
        MethodScale scale;
        scale.SetMode(mode);
        scale.SetTarget(width, height);
        if (!scale.Apply(source, destination)) {
            state.SkipWithError("scale failed");
        }
        // Keeps the compiler from discarding work whose result is otherwise unused.
        benchmark::DoNotOptimize(destination.GetPixels());
    }
}

// Times any Method on either page. Make runs inside the loop, so building the method is timed too,
// and NewEmpty supplies the destination so one function serves both rgb and mono.
void OursMethod(benchmark::State& state, const Raster& source, const std::function<std::unique_ptr<Method>()>& make)
{
    for (auto _ : state) {
        std::unique_ptr<Raster> destination = source.NewEmpty();
        if (!make()->Apply(source, *destination)) {
            state.SkipWithError("method failed");
        }
        benchmark::DoNotOptimize(destination->GetPixels());
    }
}

// --- The references ---------------------------------------------------------

void PixbufScale(benchmark::State& state, GdkInterpType interpolation, int32_t width, int32_t height)
{
    for (auto _ : state) {
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(TheInputs().rgbPixbuf, width, height, interpolation);
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(scaled));
        // Each call returns a new pixbuf. Dropping it inside the loop keeps memory flat and times
        // the release, as our destination's destructor is timed.
        g_object_unref(scaled);
    }
}

void PixbufRotate(benchmark::State& state, GdkPixbuf* source)
{
    for (auto _ : state) {
        // Counterclockwise is the direction CheckAgreement compares against MethodRotate(90).
        GdkPixbuf* turned = gdk_pixbuf_rotate_simple(source, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE);
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(turned));
        g_object_unref(turned);
    }
}

void PixbufFlip(benchmark::State& state)
{
    for (auto _ : state) {
        // TRUE flips left to right; CheckAgreement compares the result with MethodMirror(false,
        // true).
        GdkPixbuf* flipped = gdk_pixbuf_flip(TheInputs().rgbPixbuf, TRUE);
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(flipped));
        g_object_unref(flipped);
    }
}

void CairoRotate(benchmark::State& state, double degrees)
{
    int64_t width = 0;
    int64_t height = 0;
    // The target takes our own rotated size, computed once outside the timing, so both sides fill
    // canvases of equal size.
    MethodRotate::RotatedSize(kRgbWidth, kRgbHeight, degrees, width, height);
    for (auto _ : state) {
        cairo_surface_t* target
            = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
        cairo_t* cr = cairo_create(target);
        // Moving the target centre to the origin, rotating, then moving the source centre to the
        // origin lands the source centre on the target centre. Cairo's positive angles turn
        // clockwise on a y-down image, so the minus sign makes positive degrees turn
        // counterclockwise.
        cairo_translate(cr, width / 2.0, height / 2.0);
        cairo_rotate(cr, -degrees * std::numbers::pi / 180.0);
        cairo_translate(cr, -kRgbWidth / 2.0, -kRgbHeight / 2.0);
        cairo_set_source_surface(cr, TheInputs().rgbSurface, 0, 0);
        // Bilinear sampling as the case name says. The SOURCE operator replaces the target's
        // pixels instead of blending over them.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        // Finishes cairo's drawing before its data pointer is read.
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
}

// Our turns and mirror give exactly the references' pixels.
bool SamePixelsAsPixbuf(const Raster& ours, GdkPixbuf* theirs)
{
    // Dimensions are compared first, because the row comparison assumes equal sizes. Each row then
    // compares width x 3 bytes, leaving out any padding at the end of the pixbuf's rows, so only
    // rgb rasters fit.
    if (ours.GetWidth() != gdk_pixbuf_get_width(theirs) || ours.GetHeight() != gdk_pixbuf_get_height(theirs)) {
        return false;
    }
    const int stride = gdk_pixbuf_get_rowstride(theirs);
    const guchar* pixels = gdk_pixbuf_get_pixels(theirs);
    for (int32_t y = 0; y < ours.GetHeight(); ++y) {
        if (std::memcmp(
                ours.GetRow(y), pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(ours.GetWidth()) * 3)
            != 0) {
            return false;
        }
    }
    return true;
}

// Prints to stderr whether the quarter turn and the mirror match gdk-pixbuf byte for byte. A
// difference is only reported and never stops the run.
void CheckAgreement()
{
    const Inputs& in = TheInputs();
    RasterRGB turned;
    MethodRotate(90).Apply(*in.rgb, turned);
    GdkPixbuf* theirs = gdk_pixbuf_rotate_simple(in.rgbPixbuf, GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE);
    std::fprintf(
        stderr, "check: quarter turn %s gdk-pixbuf\n", SamePixelsAsPixbuf(turned, theirs) ? "equals" : "DIFFERS FROM");
    g_object_unref(theirs);
    RasterRGB mirrored;
    MethodMirror(false, true).Apply(*in.rgb, mirrored);
    theirs = gdk_pixbuf_flip(in.rgbPixbuf, TRUE);
    std::fprintf(
        stderr, "check: mirror %s gdk-pixbuf\n", SamePixelsAsPixbuf(mirrored, theirs) ? "equals" : "DIFFERS FROM");
    g_object_unref(theirs);
}

// The std::function is captured by value, so it outlives the caller's argument. Times are reported
// in milliseconds of wall-clock time.
void Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void RegisterMethods()
{
    // The page at 96 dpi: 2480 x 96 / 300 = 793.6 and 3508 x 96 / 300 = 1122.56, rounded to 794 x
    // 1123.
    const int32_t w96 = 794; // 2480 x 96 / 300
    const int32_t h96 = 1123;
    // Half as large again in integers: 3720 x 5262. Each scaling mode is timed once shrinking and
    // once enlarging: area averaging against GDK_INTERP_TILES, nearest against GDK_INTERP_NEAREST.
    const int32_t w150 = kRgbWidth * 3 / 2;
    const int32_t h150 = kRgbHeight * 3 / 2;
    Register("methods/area_to_96dpi/ours", [=](auto& s) { OursScale(s, kScaleAreaAverage, w96, h96); });
    Register("methods/area_to_96dpi/reference", [=](auto& s) { PixbufScale(s, GDK_INTERP_TILES, w96, h96); });
    Register("methods/area_to_150pct/ours", [=](auto& s) { OursScale(s, kScaleAreaAverage, w150, h150); });
    Register("methods/area_to_150pct/reference", [=](auto& s) { PixbufScale(s, GDK_INTERP_TILES, w150, h150); });
    Register("methods/nearest_to_96dpi/ours", [=](auto& s) { OursScale(s, kScaleNearest, w96, h96); });
    Register("methods/nearest_to_96dpi/reference", [=](auto& s) { PixbufScale(s, GDK_INTERP_NEAREST, w96, h96); });
    Register("methods/nearest_to_150pct/ours", [=](auto& s) { OursScale(s, kScaleNearest, w150, h150); });
    Register("methods/nearest_to_150pct/reference", [=](auto& s) { PixbufScale(s, GDK_INTERP_NEAREST, w150, h150); });
    Register("methods/quarter_turn_rgb/ours",
        [](auto& s) { OursMethod(s, *TheInputs().rgb, [] { return std::make_unique<MethodRotate>(90); }); });
    Register("methods/quarter_turn_rgb/reference", [](auto& s) { PixbufRotate(s, TheInputs().rgbPixbuf); });
    Register("methods/mirror_rgb/ours",
        [](auto& s) { OursMethod(s, *TheInputs().rgb, [] { return std::make_unique<MethodMirror>(false, true); }); });
    Register("methods/mirror_rgb/reference", [](auto& s) { PixbufFlip(s); });
    Register("methods/quarter_turn_mono/ours",
        [](auto& s) { OursMethod(s, *TheInputs().mono, [] { return std::make_unique<MethodRotate>(90); }); });
    Register("methods/quarter_turn_mono/reference", [](auto& s) { PixbufRotate(s, TheInputs().monoPixbuf); });
    Register("methods/rotate_30_bilinear/ours",
        [](auto& s) { OursMethod(s, *TheInputs().rgb, [] { return std::make_unique<MethodRotate>(30); }); });
    Register("methods/rotate_30_bilinear/reference", [](auto& s) { CairoRotate(s, 30); });
}

} // namespace

void RegisterVector();
// The codecs group gets these same pages, so every group works on identical pixels.
const Raster& BenchRgbPage()
{
    return *TheInputs().rgb;
}

const Raster& BenchMonoPage()
{
    return *TheInputs().mono;
}

// Lets the other files register through this file's Register, with the same unit and timing.
void RegisterBench(const std::string& name, std::function<void(benchmark::State&)> run)
{
    Register(name, std::move(run));
}

int main(int argc, char** argv)
{
    RegisterMethods();
    RegisterVector();
    RegisterCodecs();
    // Initialize removes the flags it knows. Any arguments left over end the program with status 1
    // before any check runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // The checks run before RunSpecifiedBenchmarks, so their lines come first and the shared
    // inputs exist before any timing starts.
    CheckAgreement();
    CheckCodecs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
