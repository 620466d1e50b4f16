// The vector drawing against cairo (A1 surfaces, CAIRO_ANTIALIAS_NONE, the
// same shapes, fill rules, widths, caps and joins) and FreeType (its mono
// outline rasteriser, and glyphs rendered straight through FT_Load_Char).
// Each side draws into its own mono page of 1200 x 1200 pixels; shapes are
// made once, outside the timing.
#include "platform/text/unicode.h"
#include "render/graphics/canvas.h"
#include "render/graphics/font_lookup_support.h"
#include "render/graphics/raster.h"
#include "render/graphics/scan_convert.h"
#include "render/graphics/stroke.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace KelvGraphics;

namespace {

// Every page and cairo surface is kSide square. The polygon and glyph makers place shapes no
// further than kSide - 120 or kSide - 130, which leaves room for each shape's own extent.
constexpr int32_t kSide = 1200;
constexpr double kPi = 3.141592653589793;

// Points repeat the first point at the end, as Closed makes them. Rule is kFillNonZero or
// kFillEvenOdd, which CairoPolygons maps to cairo's winding and even-odd rules.
struct Polygon {
    std::vector<Point> points; // closed
    int32_t rule = kFillNonZero;
};

// X is the bar's centre. MakeBarcode stores the left edge plus half the width, our side draws a
// line of that width along x, and cairo's side subtracts half the width again for its rectangle.
struct Bar {
    double x;
    double width;
};

struct Ring {
    double cx;
    double cy;
    double radius;
};

// --- The shapes ---------------------------------------------------------------

std::vector<Point> Closed(std::vector<Point> points)
{
    points.push_back(points.front());
    return points;
}

// Barcode work: 100 bars of a linear code, and a two-dimensional code of
// 900 hexagons around a bull's eye of rings.
struct BarcodeShapes {
    std::vector<Bar> bars;
    std::vector<Polygon> hexagons;
    std::vector<Ring> rings;
};

BarcodeShapes MakeBarcode()
{
    // Bar widths cycle through 2, 6.5, 5 and 3.5 from (i * 7) % 4, and gaps through 2, 5 and 3.5
    // from (i * 5) % 3. The first bar is centred at 41; the second is 6.5 wide, starts at 44 and
    // is centred at 47.25.
    BarcodeShapes shapes;
    double x = 40;
    for (int i = 0; i < 100; ++i) {
        const double width = 2 + (i * 7) % 4 * 1.5;
        shapes.bars.push_back({x + width / 2, width});
        x += width + 2 + (i * 5) % 3 * 1.5;
    }
    // Hexagons of radius r with a corner at top and bottom. Columns are r x 0.866 x 2 apart, rows
    // 1.5 r apart, and odd rows are shifted half a column, giving honeycomb spacing. The 0.95
    // shrinks each hexagon to leave a gap, and the field spans about x 340 to 887 and y 480 to
    // 947.
    const double r = 10.5;
    for (int row = 0; row < 30; ++row) {
        for (int col = 0; col < 30; ++col) {
            const double cx = 340 + col * 2 * r * 0.866 + (row % 2) * r * 0.866;
            const double cy = 480 + row * 1.5 * r;
            std::vector<Point> hexagon;
            for (int k = 0; k < 6; ++k) {
                const double a = kPi / 6 + k * kPi / 3;
                hexagon.push_back({cx + r * 0.95 * std::cos(a), cy + r * 0.95 * std::sin(a)});
            }
            shapes.hexagons.push_back({Closed(hexagon)});
        }
    }
    // Three rings of radius 22, 44 and 66 around (620, 700). They lie inside the hexagon field and
    // are drawn after it, over the hexagons.
    for (int k = 1; k <= 3; ++k) {
        shapes.rings.push_back({620, 700, 22.0 * k});
    }
    return shapes;
}

// 10000 vertices alternate between radius 560 and 250 around the page centre. This gives 5000
// spikes reaching from 40 to 1160 on each axis, with the default non-zero rule.
Polygon MakeStar()
{
    Polygon star;
    for (int k = 0; k < 10000; ++k) {
        const double a = k * 2 * kPi / 10000;
        const double r = k % 2 ? 250 : 560;
        star.points.push_back({600 + r * std::cos(a), 600 + r * std::sin(a)});
    }
    star.points = Closed(star.points);
    return star;
}

std::vector<Polygon> MakeRandomPolygons()
{
    // Fixed seeds make the same shapes on every run. Each polygon scatters 5 to 50 vertices in a
    // 120-pixel square at a random place, so its edges cross at random and the fill rule matters;
    // odd-indexed polygons use even-odd.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> sides(5, 50);
    std::uniform_real_distribution<double> place(0, kSide - 120);
    std::uniform_real_distribution<double> spread(0, 120);
    std::vector<Polygon> polygons;
    for (int i = 0; i < 1000; ++i) {
        const double x = place(random);
        const double y = place(random);
        std::vector<Point> points(static_cast<size_t>(sides(random)));
        for (Point& p : points) {
            p = {x + spread(random), y + spread(random)};
        }
        polygons.push_back({Closed(points), i % 2 ? kFillEvenOdd : kFillNonZero});
    }
    return polygons;
}

std::vector<std::vector<Point>> MakePolylines()
{
    // 200 random walks of 41 points, with steps of up to 40 on each axis. Only the start is held
    // 50 pixels inside the page, so later points may leave it.
    std::mt19937 random(9);
    std::uniform_real_distribution<double> place(50, kSide - 50);
    std::uniform_real_distribution<double> step(-40, 40);
    std::vector<std::vector<Point>> lines;
    for (int i = 0; i < 200; ++i) {
        std::vector<Point> line {{place(random), place(random)}};
        for (int k = 0; k < 40; ++k) {
            line.push_back({line.back().x + step(random), line.back().y + step(random)});
        }
        lines.push_back(line);
    }
    return lines;
}

// Glyph-like outlines (an "O", a "D", a "d") at 60 to 120 pixels, 400 of
// them spread over the page.
std::vector<NodeList> MakeGlyphOutlines()
{
    std::mt19937 random(13);
    std::uniform_real_distribution<double> place(0, kSide - 130);
    std::uniform_real_distribution<double> size(0.6, 1.2);
    // K scales the control-point offsets of the four cubic segments in the first glyph's inner
    // contour. That contour runs round an ellipse of radii 18 and 26 centred at (40, 46).
    const double k = 0.55228474983;
    std::vector<NodeList> glyphs;
    for (int i = 0; i < 400; ++i) {
        const double x = place(random);
        const double y = place(random);
        const double s = size(random);
        Transform t {s, 0, 0, s, x, y};
        NodeList g;
        switch (i % 3) {
        case 0:
            g.AddEllipse(10, 8, 30, 38);
            g.MoveTo(58, 46);
            g.CurveTo({58, 46 + k * 26}, {40 + k * 18, 72}, {40, 72});
            g.CurveTo({40 - k * 18, 72}, {22, 46 + k * 26}, {22, 46});
            g.CurveTo({22, 46 - k * 26}, {40 - k * 18, 20}, {40, 20});
            g.CurveTo({40 + k * 18, 20}, {58, 46 - k * 26}, {58, 46});
            break;
        case 1:
            // The D: on the page, the outer contour runs one way round and the inner contour the
            // other, so the counter stays empty under either fill rule.
            g.MoveTo(12.3, 6.7);
            g.LineTo(40.1, 6.7);
            g.CurveTo({70.6, 6.7}, {80.2, 30.4}, {80.2, 44.2});
            g.CurveTo({80.2, 60.9}, {70.6, 84.5}, {40.1, 84.5});
            g.LineTo(12.3, 84.5);
            g.LineTo(12.3, 6.7);
            g.MoveTo(25.4, 19.2);
            g.LineTo(25.4, 72.1);
            g.LineTo(38.5, 72.1);
            g.CurveTo({58.0, 72.1}, {66.3, 60.2}, {66.3, 45.6});
            g.CurveTo({66.3, 31.0}, {58.0, 19.2}, {38.5, 19.2});
            g.LineTo(25.4, 19.2);
            break;
        default:
            // The d: a closed rectangle for the stem from x 60.2 to 70.7, and an ellipse for the
            // bowl.
            g.MoveTo(60.2, 3.1);
            g.LineTo(60.2, 85.9);
            g.LineTo(70.7, 85.9);
            g.LineTo(70.7, 3.1);
            g.LineTo(60.2, 3.1);
            g.AddEllipse(14.6, 35.2, 24.1, 25.3);
            break;
        }
        // Applied in place before the outline is stored, so drawing needs no further transform.
        g.ApplyTransform(t);
        glyphs.push_back(g);
    }
    return glyphs;
}

// The same outline for FreeType: y upwards, 26.6, centres at .5.
struct FreeTypeOutline {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Outline outline {};
};

// Each node becomes a point in 26.6 fixed point, with x shifted by half a pixel and y flipped
// against kSide. A node at (10, 20) becomes (672, 75488), since 10.5 x 64 = 672 and 1179.5 x 64 =
// 75488.
std::vector<FreeTypeOutline> ToFreeType(const std::vector<NodeList>& glyphs)
{
    std::vector<FreeTypeOutline> outlines(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        FreeTypeOutline& o = outlines[i];
        int curvePoint = 0;
        for (const Node& node : glyphs[i]) {
            // A moveto after the first point ends the previous contour at the last point added;
            // the final contour is ended after the loop.
            if (node.kind == kNodeMoveTo && !o.points.empty()) {
                o.contours.push_back(static_cast<short>(o.points.size() - 1));
            }
            o.points.push_back({std::lround((node.x + 0.5) * 64), std::lround((kSide - node.y - 0.5) * 64)});
            char tag = FT_CURVE_TAG_ON;
            // Curve nodes come in threes: two cubic control points, then an on-curve point.
            // CurvePoint counts through a run of curve nodes and any other node resets it, so two
            // curves in a row tag counts 0, 1, 3 and 4 as controls and 2 and 5 as on-curve.
            if (node.kind == kNodeCurve) {
                tag = curvePoint++ % 3 == 2 ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CUBIC;
            } else {
                curvePoint = 0;
            }
            o.tags.push_back(tag);
        }
        o.contours.push_back(static_cast<short>(o.points.size() - 1));
        o.outline.n_points = static_cast<short>(o.points.size());
        o.outline.n_contours = static_cast<short>(o.contours.size());
        o.outline.points = o.points.data();
        o.outline.tags = o.tags.data();
        o.outline.contours = o.contours.data();
        // Without FT_OUTLINE_EVEN_ODD_FILL, FreeType fills by the non-zero winding rule.
        o.outline.flags = FT_OUTLINE_NONE;
    }
    return outlines;
}

// Glyphs must stay declared before freeTypeGlyphs, which is made from it.
struct Shapes {
    BarcodeShapes barcode = MakeBarcode();
    Polygon star = MakeStar();
    std::vector<Polygon> polygons = MakeRandomPolygons();
    std::vector<std::vector<Point>> polylines = MakePolylines();
    std::vector<NodeList> glyphs = MakeGlyphOutlines();
    std::vector<FreeTypeOutline> freeTypeGlyphs = ToFreeType(glyphs);
};

const Shapes& TheShapes()
{
    // Built once, when RegisterVector first calls this, so making the shapes is never timed.
    static const Shapes shapes;
    return shapes;
}

// --- Our side ------------------------------------------------------------------

Brush BlackBrush(const Raster& target)
{
    // Prepared for the target once per draw call, outside the per-shape loops.
    Brush brush;
    brush.colorA = OxaColorValue::Gray(0);
    brush.PrepareFor(&target);
    return brush;
}

void OursBarcode(Canvas& canvas)
{
    const BarcodeShapes& shapes = TheShapes().barcode;
    GraphicsState& state = canvas.State();
    state.pen.color = OxaColorValue::Gray(0);
    state.pen.pixel = 1;
    // Each bar is a vertical line of the bar's width from y 60 to 420, covering the rectangle
    // cairo fills.
    for (const Bar& bar : shapes.bars) {
        state.pen.width = bar.width;
        canvas.DrawLine(bar.x, 60, bar.x, 420);
    }
    const Brush brush = BlackBrush(*canvas.GetTarget());
    for (const Polygon& hexagon : shapes.hexagons) {
        // Hexagons go straight to the scan converter with the non-zero rule, the same rule their
        // Polygon default gives cairo's side.
        ScanConvert(hexagon.points, brush, kFillNonZero, canvas.GetTarget());
    }
    state.pen.width = 6;
    for (const Ring& ring : shapes.rings) {
        // The box around each ring: for the innermost, left 598, top 678, width and height 44.
        canvas.FillEllipse(ring.cx - ring.radius, ring.cy - ring.radius, 2 * ring.radius, 2 * ring.radius);
    }
}

void OursPolygons(Canvas& canvas, const std::vector<Polygon>& polygons)
{
    const Brush brush = BlackBrush(*canvas.GetTarget());
    for (const Polygon& polygon : polygons) {
        ScanConvert(polygon.points, brush, polygon.rule, canvas.GetTarget());
    }
}

void OursPolylines(Canvas& canvas, int32_t join, int32_t cap)
{
    Pen pen;
    pen.width = 7;
    pen.join = join;
    pen.cap = cap;
    pen.pixel = 1;
    for (const std::vector<Point>& line : TheShapes().polylines) {
        // The line is rebuilt as a NodeList inside the timing, as cairo's side builds its path
        // inside the timing too.
        NodeList outline(line[0].x, line[0].y);
        for (size_t i = 1; i < line.size(); ++i) {
            outline.LineTo(line[i].x, line[i].y);
        }
        // Width 7 as on cairo's side; the join and cap come from the case.
        StrokePointList(canvas.GetTarget(), outline, pen);
    }
}

void OursGlyphOutlines(Canvas& canvas)
{
    const Brush brush = BlackBrush(*canvas.GetTarget());
    for (const NodeList& glyph : TheShapes().glyphs) {
        // Filled through the canvas's rasterizer; FreeType's outline renderer is the other side.
        canvas.GetRasterizer().FillOutline(glyph, brush);
    }
}

void RunOurs(benchmark::State& state, const std::function<void(Canvas&)>& draw)
{
    // A new page and canvas each iteration, begun on white, so making and clearing the page is
    // timed, as cairo's surface creation is.
    for (auto _ : state) {
        RasterMono page;
        Canvas canvas;
        canvas.Begin(kSide, &page, kSide, OxaColorValue::Gray(255));
        draw(canvas);
        benchmark::DoNotOptimize(page.GetPixels());
    }
}

// --- cairo -----------------------------------------------------------------------

cairo_t* NewCairo(cairo_surface_t*& surface)
{
    // A1 holds one bit per pixel, like our mono page. With antialiasing off, every pixel is either
    // fully set or clear.
    surface = cairo_image_surface_create(CAIRO_FORMAT_A1, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Our pixels sample their integer coordinates, cairo's their centres.
    cairo_translate(cr, 0.5, 0.5);
    return cr;
}

void CairoPath(cairo_t* cr, const std::vector<Point>& points)
{
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) {
        cairo_line_to(cr, points[i].x, points[i].y);
    }
}

void CairoPolygons(cairo_t* cr, const std::vector<Polygon>& polygons)
{
    for (const Polygon& polygon : polygons) {
        // Each polygon sets its own rule before filling. Cairo_fill clears the path, so polygons
        // never merge into one path.
        cairo_set_fill_rule(cr, polygon.rule == kFillNonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        CairoPath(cr, polygon.points);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

void CairoBarcode(cairo_t* cr)
{
    const BarcodeShapes& shapes = TheShapes().barcode;
    for (const Bar& bar : shapes.bars) {
        // A rectangle of the bar's width and 360 pixels high from y 60, centred on bar.x.
        cairo_rectangle(cr, bar.x - bar.width / 2, 60, bar.width, 360);
        cairo_fill(cr);
    }
    CairoPolygons(cr, shapes.hexagons);
    cairo_set_line_width(cr, 6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    for (const Ring& ring : shapes.rings) {
        // Each ring is a circle stroked 6 wide with a bevel join.
        cairo_new_sub_path(cr);
        cairo_arc(cr, ring.cx, ring.cy, ring.radius, 0, 2 * kPi);
        cairo_stroke(cr);
    }
}

void CairoPolylines(cairo_t* cr, cairo_line_join_t join, cairo_line_cap_t cap)
{
    cairo_set_line_width(cr, 7);
    cairo_set_line_join(cr, join);
    cairo_set_line_cap(cr, cap);
    cairo_set_miter_limit(cr, 10);
    for (const std::vector<Point>& line : TheShapes().polylines) {
        CairoPath(cr, line);
        cairo_stroke(cr);
    }
}

void RunCairo(benchmark::State& state, const std::function<void(cairo_t*)>& draw)
{
    for (auto _ : state) {
        cairo_surface_t* surface = nullptr;
        cairo_t* cr = NewCairo(surface);
        // Flush finishes cairo's drawing before the data is read. The context and surface are
        // destroyed inside the loop, so their cost is timed.
        draw(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

// --- FreeType ----------------------------------------------------------------------

void FreeTypeGlyphOutlines(benchmark::State& state)
{
    FT_Library library = nullptr;
    // The library is made and freed outside the timing.
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        RasterMono page;
        page.Create(kSide, kSide);
        // The bitmap describes the page's own memory, with pitch equal to its row stride, so
        // FreeType renders straight into the page. A positive pitch puts the top row first.
        FT_Bitmap bitmap {};
        bitmap.rows = kSide;
        bitmap.width = kSide;
        bitmap.pitch = page.GetRowStride();
        bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
        bitmap.num_grays = 2;
        bitmap.buffer = page.GetPixels();
        for (const FreeTypeOutline& glyph : TheShapes().freeTypeGlyphs) {
            // A local copy, because FT_Outline_Get_Bitmap takes a non-const outline and the shapes
            // are const.
            FT_Outline outline = glyph.outline;
            FT_Outline_Get_Bitmap(library, &outline, &bitmap);
        }
        benchmark::DoNotOptimize(page.GetPixels());
    }
    FT_Done_FreeType(library);
}

std::string SansPath()
{
    return vectortest::FindFontFile("DejaVu Sans");
}

// The human-readable line of an EAN-13 symbol at 300 dpi, 10 points.
const std::u16string kBarcodeText = u"4006381333931";
// 10 points at 300 dpi: 10 / 72 x 300 = 41.67 pixels.
constexpr double kTextSize = 41.7;
// Each timed iteration draws the line this many times onto one page.
constexpr int kTextDraws = 10000;

void OursText(benchmark::State& state, bool warm)
{
    const std::u16string font = ptext::Utf8ToUtf16(SansPath());
    for (auto _ : state) {
        RasterMono line;
        Canvas canvas;
        canvas.Begin(400, &line, 60, OxaColorValue::Gray(255));
        canvas.State().fontFile = font;
        canvas.State().textColor = OxaColorValue::Gray(0);
        for (int i = 0; i < kTextDraws; ++i) {
            // Cold: every draw has a size key of its own, so no glyph of it
            // is cached yet.
            canvas.State().fontSize = warm ? kTextSize : kTextSize + i * 1e-9;
            // The same start, 10, 45, as FreeTypeText's pen start and baseline.
            canvas.DrawText(kBarcodeText.data(), static_cast<int32_t>(kBarcodeText.size()), nullptr, 10, 45);
        }
        benchmark::DoNotOptimize(line.GetPixels());
    }
}

void FreeTypeText(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, SansPath().c_str(), 0, &face);
    // A 26.6 size at 72 dpi, so points equal pixels. 41.7 x 64 = 2668.8, which the cast truncates
    // to 2668, or 41.6875 pixels.
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kTextSize * 64), 72, 72);
    for (auto _ : state) {
        RasterMono line;
        line.Create(400, 60);
        for (int i = 0; i < kTextDraws; ++i) {
            FT_Pos pen = 10 * 64;
            for (char16_t c : kBarcodeText) {
                // FT_Load_Char loads and renders the glyph on every call, so this reference does
                // the same work for warm and cold. A character that fails to load ends that draw's
                // line.
                if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_MONOCHROME) != 0) {
                    break;
                }
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                // The pen is in 26.6 and is rounded to the nearest pixel by adding 32 before the
                // shift; 10 x 64 = 640 gives 10. Bitmap_top counts rows above the baseline, so the
                // glyph's top row is 45 minus it.
                const int32_t left = static_cast<int32_t>((pen + 32) >> 6) + slot->bitmap_left;
                const int32_t top = 45 - slot->bitmap_top;
                // Its bits, a byte at a time, shifted into the row.
                for (unsigned r = 0; r < bitmap.rows; ++r) {
                    uint8_t* row = line.GetRow(top + static_cast<int32_t>(r));
                    // Rows for which GetRow gives null, and glyphs that start left of the page,
                    // are skipped.
                    if (!row || left < 0) {
                        continue;
                    }
                    const uint8_t* bits = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
                    // A glyph byte straddles two page bytes unless left is a multiple of 8. At
                    // left = 13, the byte is shifted right by 5 into byte 1, putting its first
                    // three pixels at 13 to 15, and its other five bits are shifted left by 3 into
                    // byte 2. The stride checks clip at the right edge.
                    const int shift = left & 7;
                    const unsigned bytes = (bitmap.width + 7) / 8;
                    for (unsigned b = 0; b < bytes; ++b) {
                        const int32_t at = (left >> 3) + static_cast<int32_t>(b);
                        if (at < line.GetRowStride()) {
                            row[at] |= static_cast<uint8_t>(bits[b] >> shift);
                        }
                        if (shift && at + 1 < line.GetRowStride()) {
                            row[at + 1] |= static_cast<uint8_t>(bits[b] << (8 - shift));
                        }
                    }
                }
                // Advances add up unrounded in 26.6; only each glyph's position is rounded.
                pen += slot->advance.x;
            }
        }
        benchmark::DoNotOptimize(line.GetPixels());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    // The same unit and wall-clock timing as raster_bench.cpp's Register, so both groups report
    // alike.
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& state) { run(state); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

void RegisterVector()
{
    // Builds the shapes here, at registration, before any timing.
    const Shapes& shapes = TheShapes();
    Register("vector/barcode/ours", [](auto& s) { RunOurs(s, OursBarcode); });
    Register("vector/barcode/reference", [](auto& s) { RunCairo(s, CairoBarcode); });
    Register(
        "vector/star_10000/ours", [&](auto& s) { RunOurs(s, [&](Canvas& c) { OursPolygons(c, {shapes.star}); }); });
    Register("vector/star_10000/reference",
        [&](auto& s) { RunCairo(s, [&](cairo_t* cr) { CairoPolygons(cr, {shapes.star}); }); });
    Register("vector/random_polygons/ours",
        [&](auto& s) { RunOurs(s, [&](Canvas& c) { OursPolygons(c, shapes.polygons); }); });
    Register("vector/random_polygons/reference",
        [&](auto& s) { RunCairo(s, [&](cairo_t* cr) { CairoPolygons(cr, shapes.polygons); }); });
    Register("vector/polylines_round/ours",
        [](auto& s) { RunOurs(s, [](Canvas& c) { OursPolylines(c, kJoinRound, kCapRound); }); });
    Register("vector/polylines_round/reference", [](auto& s) {
        RunCairo(s, [](cairo_t* cr) { CairoPolylines(cr, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND); });
    });
    Register("vector/polylines_miter/ours",
        [](auto& s) { RunOurs(s, [](Canvas& c) { OursPolylines(c, kJoinMiter, kCapButt); }); });
    Register("vector/polylines_miter/reference", [](auto& s) {
        RunCairo(s, [](cairo_t* cr) { CairoPolylines(cr, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT); });
    });
    Register("vector/glyph_outlines/ours", [](auto& s) { RunOurs(s, OursGlyphOutlines); });
    Register("vector/glyph_outlines/reference", FreeTypeGlyphOutlines);
    Register("vector/text_warm/ours", [](auto& s) { OursText(s, true); });
    // FreeTypeText renders every glyph afresh either way, so one function is the reference for
    // both warm and cold.
    Register("vector/text_warm/reference", FreeTypeText);
    Register("vector/text_cold/ours", [](auto& s) { OursText(s, false); });
    Register("vector/text_cold/reference", FreeTypeText);
}
