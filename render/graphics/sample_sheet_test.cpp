// A sheet of everything the vector drawing does, drawn into a mono raster
// and written to the build folder as sheet.pbm to be looked at.
#include "render/graphics/canvas.h"

#include "platform/text/unicode.h"
#include "render/graphics/font_lookup_support.h"
#include "render/graphics/stroke.h"
#include "render/graphics/vector_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelvGraphics;
using namespace vectortest;

namespace {

// The DejaVu Sans font file as the UTF-16 path the graphics state takes.
std::u16string SansFile()
{
    return ptext::Utf8ToUtf16(FindFontFile("DejaVu Sans"));
}

// Draws black text at (x, y) with the given font, size and flags; the transform is restored
// afterwards, so a rotation set by the caller applies to this label only, while font, size, flags
// and colour stay changed in the state.
void Label(Canvas& canvas, const std::u16string& font, const std::u16string& text, double x, double y,
    int32_t flags = 0, double size = 14)
{
    GraphicsState& state = canvas.State();
    const Transform saved = state.transform;
    state.fontFile = font;
    state.fontSize = size;
    state.textFlags = flags;
    state.textColor = OxaColorValue::Gray(0);
    canvas.DrawText(text.data(), static_cast<int32_t>(text.size()), nullptr, x, y);
    state.transform = saved;
}

// Strokes the points as one open outline, shifted by (dx, dy), straight onto the canvas target
// with the state's pen.
void Polyline(Canvas& canvas, const std::vector<Point>& points, double dx, double dy)
{
    NodeList outline(points[0].x + dx, points[0].y + dy);
    for (size_t i = 1; i < points.size(); ++i) {
        outline.LineTo(points[i].x + dx, points[i].y + dy);
    }
    StrokePointList(canvas.GetTarget(), outline, canvas.State().pen);
}

TEST(SampleSheet, DrawsEveryFeatureIntoSheetPbm)
{
    const std::u16string font = SansFile();
    RasterMono sheet;
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(900, &sheet, 620, OxaColorValue::Gray(255)));
    GraphicsState& state = canvas.State();
    const OxaColorValue black = OxaColorValue::Gray(0);

    // Row 1: caps and joins on a zigzag of width 14.
    const char16_t* capNames[] = {u"butt", u"round", u"square"};
    // Index 0 is empty so join values 1 to 3 index the names directly.
    const char16_t* joinNames[] = {u"", u"miter", u"round", u"bevel"};
    for (int cap = 0; cap < 3; ++cap) {
        for (int join = 1; join <= 3; ++join) {
            // Nine samples 97 apart: cap 2 with join 3 is sample 8, at x = 796.
            const double x = 20 + ((cap * 3) + (join - 1)) * 97;
            // The pen is reset for each sample so no setting carries over.
            state.pen = {};
            state.pen.width = 14;
            state.pen.cap = cap;
            state.pen.join = join;
            state.pen.color = black;
            state.pen.pixel = 1;
            Polyline(canvas, {{0, 90}, {20, 30}, {45, 80}, {75, 40}}, x, 0);
            Label(canvas, font, std::u16string(capNames[cap]) + u"/" + joinNames[join], x - 5, 130, 0, 13);
        }
    }
    // Thin lines in every direction.
    state.pen = {};
    state.pen.width = 1;
    state.pen.color = black;
    state.pen.pixel = 1;
    for (int k = 0; k < 24; ++k) {
        // 24 rays 15 degrees apart around (60, 220), from radius 12 out to 50.
        const double a = k * 3.141592653589793 / 12;
        NodeList ray(60 + 12 * std::cos(a), 220 + 12 * std::sin(a));
        ray.LineTo(60 + 50 * std::cos(a), 220 + 50 * std::sin(a));
        StrokePointList(&sheet, ray, state.pen);
    }
    Label(canvas, font, u"thin lines", 25, 295, 0, 13);

    // Ellipses: filled, outlined, both, with an aspect pen.
    state.brush.colorA = black;
    // An empty pen colour leaves the first ellipse filled only; the brush is then cleared, so the
    // second is outlined only and the third is outlined with a pen of aspect 3.
    state.pen.color = {};
    canvas.FillEllipse(140, 175, 90, 60);
    state.brush.colorA = {};
    state.pen.color = black;
    state.pen.width = 5;
    canvas.FillEllipse(250, 170, 70, 90);
    state.pen.width = 2;
    state.pen.aspect = 3;
    canvas.FillEllipse(340, 180, 100, 60);
    state.pen.aspect = 1;
    Label(canvas, font, u"ellipses", 240, 295, 0, 13);

    // Fill rules on a five-pointed star.
    std::vector<Point> star;
    for (int k = 0; k <= 5; ++k) {
        // Points every 144 degrees from the top, with k = 5 closing on the first, so the outline
        // crosses itself and the inner pentagon has winding number 2: filled under non-zero, left
        // empty under even-odd.
        const double a = -3.141592653589793 / 2 + k * 4 * 3.141592653589793 / 5;
        star.push_back({55 * std::cos(a), 55 * std::sin(a)});
    }
    // Rule 0 draws its star at x = 520, rule 1 at 650.
    for (int rule = 0; rule < 2; ++rule) {
        NodeList outline(star[0].x + 520 + rule * 130, star[0].y + 220);
        for (size_t k = 1; k < star.size(); ++k) {
            outline.LineTo(star[k].x + 520 + rule * 130, star[k].y + 220);
        }
        state.fillRule = rule;
        state.brush.colorA = black;
        // The brush is prepared for the sheet because the rasterizer fills the outline directly,
        // not through the canvas.
        state.brush.PrepareFor(&sheet);
        canvas.GetRasterizer().FillOutline(outline, state.brush);
    }
    // Reset so later fills use rule 0.
    state.fillRule = 0;
    Label(canvas, font, u"non-zero", 485, 295, 0, 13);
    Label(canvas, font, u"even-odd", 615, 295, 0, 13);

    // A bar code of lines through the rectangle shortcut.
    state.pen.width = 3;
    for (int k = 0; k < 30; ++k) {
        // Widths cycle 1, 4, 3, 2, since (7k) % 4 for k = 0 to 3 gives 0, 3, 2, 1.
        state.pen.width = 1 + (k * 7) % 4;
        canvas.DrawLine(740 + k * 5, 170, 740 + k * 5, 260);
    }

    // Text: plain, underlined, struck out, sub- and superscript, with a
    // background box, rotated.
    Label(canvas, font, u"Quarvel draws text: 0123456789", 20, 350, 0, 22);
    Label(canvas, font, u"underlined", 20, 390, kTextUnderline, 22);
    Label(canvas, font, u"struck out", 200, 390, kTextStrikeOut, 22);
    Label(canvas, font, u"both", 360, 390, kTextUnderline | kTextStrikeOut, 22);
    Label(canvas, font, u"x", 20, 440, 0, 26);
    Label(canvas, font, u"2", 36, 440, kTextSuperscript, 26);
    Label(canvas, font, u"H", 70, 440, 0, 26);
    Label(canvas, font, u"2", 90, 440, kTextSubscript, 26);
    Label(canvas, font, u"O", 106, 440, 0, 26);
    // White text on a black background box, set in the state directly because Label always draws
    // black.
    state.textBackground = black;
    state.textColor = OxaColorValue::Gray(255);
    const std::u16string inverted = u"white on a black box";
    state.fontSize = 20;
    state.textFlags = 0;
    canvas.DrawText(inverted.data(), static_cast<int32_t>(inverted.size()), nullptr, 160, 440);
    // Cleared so later labels have no box.
    state.textBackground = {};
    for (int k = 0; k < 6; ++k) {
        // Each label is rotated about (650, 470) by -90 to 60 degrees in steps of 30; k = 3 is the
        // unrotated one, and it is underlined.
        state.transform = {};
        state.transform.dx = 650;
        state.transform.dy = 470;
        state.transform.Rotate(-90 + k * 30);
        Label(canvas, font, u"  rotated " + std::u16string(1, u'0' + k), 0, 0, k == 3 ? kTextUnderline : 0, 16);
    }
    // Identity transform for anything drawn after.
    state.transform = {};

    const std::string path = std::string(TESS_BINARY_DIR) + "/sheet.pbm";
    ASSERT_TRUE(WritePbm(sheet, path)) << path;
    // Ink in each band of the sheet: joins, lines and ellipses, text.
    for (const Rect& band : {Rect {20, 20, 880, 100}, Rect {20, 160, 880, 280}, Rect {20, 320, 600, 450}}) {
        int64_t ink = 0;
        for (int32_t y = band.top; y <= band.bottom; ++y) {
            for (int32_t x = band.left; x <= band.right; ++x) {
                ink += sheet.GetPixel(x, y) != 0;
            }
        }
        EXPECT_GT(ink, 2000) << band.top;
    }
}

} // namespace
