/*
 * Tests for Canvas::DrawText and the glyph cache. The text tests compare DrawText's pixels with
 * glyphs that DirectFace renders straight from FreeType: glyph positions, tabs, scripts, the
 * background box, underline and strike-out bands, an empty target that is fitted to the ink, and
 * rotation. They skip when DejaVu Sans cannot be found. The cache tests write small TrueType fonts
 * and collections built by FontWriter into a temporary folder for each test (FontFiles), and check
 * charmap choice, face keys and retries, UTF-8 paths, faces without metrics, and size keys. A last
 * test checks that absurd sizes, transforms and positions return quickly.
 */
#include "render/graphics/canvas.h"

#include "platform/io/atomic_file.h"
#include "platform/text/unicode.h"
#include "render/graphics/font_lookup_support.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/vector_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>

using namespace KelvGraphics;
using namespace vectortest;

namespace {

namespace fs = std::filesystem;

// The lookup runs once per process, because the path is a function-local static. An empty path
// means the font was not found, and TextTest then skips.
const std::string& DejaVuSans()
{
    static const std::string path = FindFontFile("DejaVu Sans");
    return path;
}

std::u16string Wide(const std::string& utf8)
{
    return ptext::Utf8ToUtf16(utf8);
}

// FreeType read directly, the oracle of the text tests.
class DirectFace {
public:
    // Opens face 0 and sets the size at 72 dpi, so the size in points equals pixels. The width 0
    // takes the height, and pixels * 64 is the 26.6 fixed-point value. Failures are only EXPECTed,
    // so construction goes on after one.
    DirectFace(const std::string& path, double pixels)
    {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, path.c_str(), 0, &m_face), 0);
        FT_Set_Char_Size(m_face, 0, static_cast<FT_F26Dot6>(pixels * 64), 72, 72);
        m_size = pixels;
    }
    DirectFace(const DirectFace&) = delete;
    DirectFace& operator=(const DirectFace&) = delete;
    // The face is released before the library it was created in.
    ~DirectFace()
    {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }

    FT_Face Face() const { return m_face; }
    double Units() const { return m_face->units_per_EM; }

    // Pen positions: the sum of the unscaled advances at the size.
    std::vector<double> Positions(const std::u16string& text) const
    {
        // Gives text.size() + 1 fractional, unhinted pen positions, starting at 0. For example, a
        // 700-unit advance in a 1000-unit em at 20 pixels adds 14.
        std::vector<double> positions {0.0};
        for (char16_t c : text) {
            // FT_LOAD_NO_SCALE leaves advance.x in font units, not in 26.6 pixels.
            EXPECT_EQ(FT_Load_Char(m_face, c, FT_LOAD_NO_SCALE), 0);
            positions.push_back(positions.back() + m_face->glyph->advance.x / Units() * m_size);
        }
        return positions;
    }

    // Ors the rendered glyphs into the raster with the baseline at (x, y),
    // tabs left out.
    void Draw(Raster& raster, const std::u16string& text, double x, double y) const
    {
        const std::vector<double> positions = Positions(text);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'\t') {
                continue;
            }
            // A monochrome render gives one bit per pixel, with the most significant bit first in
            // each byte and `pitch` bytes per row.
            ASSERT_EQ(FT_Load_Char(m_face, text[i], FT_LOAD_RENDER | FT_LOAD_MONOCHROME), 0);
            const FT_Bitmap& bitmap = m_face->glyph->bitmap;
            // The pen is rounded to the nearest pixel, as DrawText rounds its pen positions, so an
            // origin such as 10.3 exercises the same rounding on both sides.
            const auto penX = static_cast<int32_t>(std::nearbyint(x + positions[i]));
            const auto penY = static_cast<int32_t>(std::nearbyint(y));
            for (unsigned r = 0; r < bitmap.rows; ++r) {
                for (unsigned c = 0; c < bitmap.width; ++c) {
                    if (bitmap.buffer[r * bitmap.pitch + c / 8] & (0x80 >> (c % 8))) {
                        // Columns start at penX + bitmap_left and rows start bitmap_top rows above
                        // penY. Setting 1 makes overlapping glyphs form a union.
                        raster.SetPixel(penX + m_face->glyph->bitmap_left + static_cast<int32_t>(c),
                            penY - m_face->glyph->bitmap_top + static_cast<int32_t>(r), 1);
                    }
                }
            }
        }
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    double m_size = 0;
};

// Sets the font file (as UTF-16), the size, the flags and black text. The background and the
// transform keep whatever the test set.
void SetText(Canvas& canvas, const std::string& font, double size, int32_t flags = 0)
{
    GraphicsState& state = canvas.State();
    state.fontFile = Wide(font);
    state.fontSize = size;
    state.textFlags = flags;
    state.textColor = OxaColorValue::Gray(0);
}

// A null `positions` lets DrawText compute the advances itself.
void DrawText(Canvas& canvas, const std::u16string& text, const double* positions, double x, double y)
{
    canvas.DrawText(text.data(), static_cast<int32_t>(text.size()), positions, x, y);
}

class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (DejaVuSans().empty()) {
            // Only the tests that need the system font are skipped. The FontFiles tests use fonts
            // they write themselves.
            GTEST_SKIP() << "fontconfig finds no DejaVu Sans (fonts-dejavu-core)";
        }
    }
};

// Glyph by glyph the same bits FreeType renders, each at its advance; tabs
// keep their advance and leave no ink; sub- and superscript glyphs are 0.63
// of the size on the same baseline.
TEST_F(TextTest, GlyphsAreFreeTypesBitsAtTheirAdvances)
{
    // `scale` gives the size of the oracle's face, so that script glyphs are compared at 0.63 of
    // the size on the same baseline (y 40 on both sides).
    struct Case {
        const char* name;
        std::u16string text;
        int32_t flags;
        double scale; // of the size, for the oracle
    };
    const Case cases[] = {
        {"plain", u"H1x0ag", 0, 1.0},
        {"tabs", u"1\t2\t\t3", 0, 1.0},
        {"subscript", u"x2y", kTextSubscript, 0.63},
        {"superscript", u"x2y", kTextSuperscript, 0.63},
    };
    for (const Case& c : cases) {
        auto ours = NewMono(220, 60);
        Canvas canvas;
        ASSERT_TRUE(canvas.Begin(0, ours.get(), 0, {}));
        SetText(canvas, DejaVuSans(), 30, c.flags);
        DrawText(canvas, c.text, nullptr, 10.3, 40.0);
        auto expected = NewMono(220, 60);
        const DirectFace face(DejaVuSans(), 30 * c.scale);
        face.Draw(*expected, c.text, 10.3, 40.0);
        // Requiring some ink keeps two empty rasters from passing SameInk.
        EXPECT_GT(CountInk(*ours), 30) << c.name;
        EXPECT_TRUE(SameInk(*ours, *expected)) << c.name << "\n" << Picture(*ours) << "\n" << Picture(*expected);
    }
}

TEST_F(TextTest, TabsAdvanceWithoutInk)
{
    const DirectFace face(DejaVuSans(), 30);
    const std::vector<double> positions = face.Positions(u"1\t2");
    // positions[2] - positions[1] is the tab's own advance.
    EXPECT_GT(positions[2] - positions[1], 1.0) << "the tab has an advance";
    auto ours = NewMono(220, 60);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, ours.get(), 0, {}));
    SetText(canvas, DejaVuSans(), 30);
    // The text is only tabs, so nothing may be drawn.
    DrawText(canvas, u"\t\t\t", nullptr, 5, 40);
    EXPECT_EQ(CountInk(*ours), 0);
    // The "2" after the tab starts where the tab's advance ends.
    DrawText(canvas, u"1\t2", nullptr, 5, 40);
    auto two = NewMono(220, 60);
    // "2" is the rightmost glyph, so the right edges of the two ink boxes agree only if the "2"
    // starts after the tab's advance.
    face.Draw(*two, u"2", 5 + positions[2], 40);
    EXPECT_EQ(InkBox(*ours).right, InkBox(*two).right);
}

TEST_F(TextTest, ScriptsMoveOnlyTheBackgroundBox)
{
    std::map<int32_t, Rect> boxes;
    std::map<int32_t, int32_t> baselines;
    for (int32_t flags : {0, kTextSubscript, kTextSuperscript}) {
        RasterGray raster;
        Canvas canvas;
        ASSERT_TRUE(canvas.Begin(60, &raster, 80, OxaColorValue::Gray(255)));
        SetText(canvas, DejaVuSans(), 30, flags);
        canvas.State().textBackground = OxaColorValue::Gray(128);
        DrawText(canvas, u"xx", nullptr, 5, 45);
        // The box starts out inverted, so the first grey pixel sets every edge.
        Rect box {60, 80, -1, -1};
        int32_t inkBottom = -1;
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 60; ++x) {
                // Grey 128 is the background box and 0 is the glyph ink painted over it. The
                // lowest ink row is the bottom of the "x"s, which stand on the baseline.
                if (raster.GetPixel(x, y) == 128) {
                    box = {
                        std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
                }
                if (raster.GetPixel(x, y) == 0) {
                    inkBottom = std::max(inkBottom, y);
                }
            }
        }
        boxes[flags] = box;
        baselines[flags] = inkBottom;
    }
    EXPECT_EQ(baselines[kTextSubscript], baselines[0]) << "x sits on the baseline";
    EXPECT_EQ(baselines[kTextSuperscript], baselines[0]);
    // The box of the scripts is the line of the unreduced size, moved up
    // for a subscript and down for a superscript.
    const int32_t height = boxes[0].bottom - boxes[0].top;
    EXPECT_NEAR(boxes[kTextSubscript].bottom - boxes[kTextSubscript].top, height, 1);
    EXPECT_LT(boxes[kTextSubscript].top, boxes[0].top);
    EXPECT_GT(boxes[kTextSuperscript].top, boxes[0].top);
}

TEST_F(TextTest, UnderlineAndStrikeOutExtents)
{
    const double size = 30;
    const double x = 10.25;
    const double y = 40.0;
    auto raster = NewMono(220, 60);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    SetText(canvas, DejaVuSans(), size, kTextUnderline | kTextStrikeOut);
    DrawText(canvas, u"HHHH", nullptr, x, y);

    const DirectFace face(DejaVuSans(), size);
    const double units = face.Units();
    // The thickness is a fraction of the em. `below` is the underline's distance under the
    // baseline, positive downwards.
    const double thickness = face.Face()->underline_thickness / units;
    const double below = -face.Face()->underline_position / units;
    // The device x where the pen stands after the last "H".
    const double end = x + face.Positions(u"HHHH").back();
    // The band applies the convex filler's rule that AddLineBox uses: rows floor(centre - w/2) + 1
    // through floor(centre + w/2). For example, centre 43.2 and width 1.5 give floor(42.45) + 1 =
    // 43 through floor(43.95) = 43, one row.
    auto band = [&](double centre, double width) {
        return std::make_pair(static_cast<int32_t>(std::floor(centre - width / 2)) + 1,
            static_cast<int32_t>(std::floor(centre + width / 2)));
    };
    const auto underline = band(y + size * (below + thickness / 2), thickness * size);
    // The strike-out is half the underline's thickness, at least a pixel.
    const auto strike
        = band(y + size * (thickness / 2 - face.Face()->ascender / units / 3), std::max(thickness / 2 * size, 1.0));
    ASSERT_LE(underline.first, underline.second);
    ASSERT_LE(strike.first, strike.second);
    // Butt caps end exactly at the pen positions, so the columns are the same floor + 1 through
    // floor. For example, x = 10.25 gives a first column of 11.
    const int32_t left = static_cast<int32_t>(std::floor(x)) + 1;
    const int32_t right = static_cast<int32_t>(std::floor(end));
    for (const auto& [top, bottom] : {underline, strike}) {
        for (int32_t row = top; row <= bottom; ++row) {
            for (int32_t col = left; col <= right; ++col) {
                ASSERT_NE(raster->GetPixel(col, row), 0u) << col << ", " << row << "\n" << Picture(*raster);
            }
            // The columns just outside the band must stay empty, which shows that no cap extends
            // the line.
            EXPECT_EQ(raster->GetPixel(left - 1, row), 0u) << row;
            EXPECT_EQ(raster->GetPixel(right + 1, row), 0u) << row;
        }
    }
    // Below the baseline the underline is all the ink.
    for (int32_t row = static_cast<int32_t>(y) + 1; row < 60; ++row) {
        const bool inBand = row >= underline.first && row <= underline.second;
        for (int32_t col = 0; col < 220; ++col) {
            ASSERT_EQ(raster->GetPixel(col, row) != 0, inBand && col >= left && col <= right) << col << ", " << row;
        }
    }
}

TEST_F(TextTest, AnEmptyTargetTakesTheBoxOfTheInkAndLines)
{
    for (int32_t flags : {0, kTextUnderline, kTextStrikeOut | kTextSuperscript}) {
        // A RasterMono with no size sends DrawText into its branch that sizes the target to the
        // painted box.
        RasterMono fitted;
        Canvas canvas;
        ASSERT_TRUE(canvas.Begin(0, &fitted, 0, {}));
        SetText(canvas, DejaVuSans(), 25, flags);
        DrawText(canvas, u"Hgy 17", nullptr, 0, 0);
        ASSERT_GT(fitted.GetWidth(), 0) << flags;
        const Rect ink = InkBox(fitted);
        // Ink on every edge shows that the box is tight.
        EXPECT_EQ(ink.left, 0) << flags;
        EXPECT_EQ(ink.top, 0) << flags;
        EXPECT_EQ(ink.right, fitted.GetWidth() - 1) << flags;
        EXPECT_EQ(ink.bottom, fitted.GetHeight() - 1) << flags;
        // The same pixels as the text drawn into a larger raster.
        const double dx = canvas.State().transform.dx;
        const double dy = canvas.State().transform.dy;
        auto large = NewMono(300, 120);
        Canvas other;
        ASSERT_TRUE(other.Begin(0, large.get(), 0, {}));
        SetText(other, DejaVuSans(), 25, flags);
        // dx and dy are whole numbers. They are added to the rest before rounding, so every pen
        // position and line moves by exactly 40 and 30 pixels.
        other.State().transform.dx = dx + 40;
        other.State().transform.dy = dy + 30;
        DrawText(other, u"Hgy 17", nullptr, 0, 0);
        // Equal counts rule out ink in the large raster outside the compared window.
        EXPECT_EQ(CountInk(*large), CountInk(fitted)) << flags;
        for (int32_t y = 0; y < fitted.GetHeight(); ++y) {
            for (int32_t x = 0; x < fitted.GetWidth(); ++x) {
                ASSERT_EQ(fitted.GetPixel(x, y), large->GetPixel(x + 40, y + 30)) << flags;
            }
        }
    }
}

TEST_F(TextTest, RotatedTextRunsAlongTheTransformedBaseline)
{
    auto raster = NewMono(60, 200);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    SetText(canvas, DejaVuSans(), 20, kTextUnderline);
    canvas.State().transform.dx = 30;
    canvas.State().transform.dy = 10;
    // The rotation is applied after the translation is set, so the origin stays at (30, 10) and
    // the baseline runs down the raster.
    canvas.State().transform.Rotate(90);
    DrawText(canvas, u"HELLO", nullptr, 0, 0);
    const Rect box = InkBox(*raster);
    // The ink is at least three times taller than it is wide, so the text runs along the turned
    // baseline.
    EXPECT_GT(box.bottom - box.top, 3 * (box.right - box.left)) << Picture(*raster);
    EXPECT_GE(box.left, 29) << "turned clockwise, the tops of the glyphs face +x";
}

// --- The glyph cache -------------------------------------------------------

// A minimal TrueType font written from the format description: one square
// glyph for "A", a symbol cmap (3, 0) mapping U+F041 and, when asked, an
// Apple Roman cmap (1, 0) mapping "A"; or a collection of two such fonts.
class FontWriter {
public:
    // The tables are laid out after a directory of 12 bytes plus 16 per table. They are written in
    // the map's sorted tag order, each padded to 4 bytes.
    static std::vector<uint8_t> Font(bool appleRoman, int16_t ascender = 800, int16_t descender = -200)
    {
        const Tables tables = MakeTables(appleRoman, ascender, descender);
        std::vector<uint8_t> out;
        const std::vector<uint32_t> offsets = Layout(tables, 12 + 16 * tables.size());
        WriteDirectory(out, tables, offsets);
        WriteTables(out, tables);
        return out;
    }

    // Writes a 20-byte collection header, then two identical directories that point at one shared
    // set of tables, so faces 0 and 1 of the file are alike.
    static std::vector<uint8_t> Collection()
    {
        const Tables tables = MakeTables(true, 800, -200);
        const size_t directory = 12 + 16 * tables.size();
        const std::vector<uint32_t> offsets = Layout(tables, 20 + 2 * directory);
        std::vector<uint8_t> out;
        Put32(out, 0x74746366); // 'ttcf'
        Put32(out, 0x00010000);
        Put32(out, 2);
        Put32(out, 20);
        // The second directory starts right after the first.
        Put32(out, static_cast<uint32_t>(20 + directory));
        WriteDirectory(out, tables, offsets);
        WriteDirectory(out, tables, offsets);
        WriteTables(out, tables);
        return out;
    }

private:
    using Tables = std::map<std::string, std::vector<uint8_t>>; // by tag, sorted

    // Font data is big-endian, with the high byte first.
    static void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        Put16(out, v >> 16);
        Put16(out, v & 0xFFFF);
    }

    static Tables MakeTables(bool appleRoman, int16_t ascender, int16_t descender)
    {
        Tables t;
        // The bounding box 100..600 x 0..700 is that of glyph 1. Units per em are 1000.
        auto& head = t["head"];
        Put32(head, 0x00010000); // version
        Put32(head, 0x00010000); // font revision
        Put32(head, 0); // checksum adjustment
        Put32(head, 0x5F0F3CF5); // magic
        Put16(head, 0x000B); // flags
        Put16(head, 1000); // units per em
        for (int i = 0; i < 4; ++i) {
            Put32(head, 0); // created, modified
        }
        Put16(head, 100); // xMin
        Put16(head, 0); // yMin
        Put16(head, 600); // xMax
        Put16(head, 700); // yMax
        Put16(head, 0); // mac style
        Put16(head, 8); // lowest readable size
        Put16(head, 2); // direction hint
        // Short loca offsets are stored halved. That is why loca holds glyf.size() / 2 and why
        // glyf is padded to an even length.
        Put16(head, 0); // short loca
        Put16(head, 0); // glyph data format

        auto& hhea = t["hhea"];
        Put32(hhea, 0x00010000);
        // The ascender and descender are parameters, so that Font(true, 0, 0) gives the face whose
        // equal values make DrawText return.
        Put16(hhea, static_cast<uint16_t>(ascender));
        Put16(hhea, static_cast<uint16_t>(descender));
        Put16(hhea, 0); // line gap
        Put16(hhea, 700); // advance width max
        Put16(hhea, 0); // min left side bearing
        Put16(hhea, 100); // min right side bearing
        Put16(hhea, 600); // x max extent
        Put16(hhea, 1); // caret slope rise
        Put16(hhea, 0); // run
        Put16(hhea, 0); // offset
        for (int i = 0; i < 4; ++i) {
            Put16(hhea, 0);
        }
        Put16(hhea, 0); // metric data format
        // Two metrics entries, one pair in hmtx for each of the two glyphs.
        Put16(hhea, 2); // horizontal metrics

        auto& maxp = t["maxp"];
        Put32(maxp, 0x00010000);
        Put16(maxp, 2); // glyphs
        Put16(maxp, 4); // points
        Put16(maxp, 1); // contours
        Put16(maxp, 0);
        Put16(maxp, 0);
        Put16(maxp, 2); // zones
        for (int i = 0; i < 8; ++i) {
            Put16(maxp, 0);
        }

        auto& hmtx = t["hmtx"];
        // Glyph 0 has advance 500 and left bearing 0. Glyph 1 has advance 700 and left bearing
        // 100.
        Put16(hmtx, 500);
        Put16(hmtx, 0);
        Put16(hmtx, 700);
        Put16(hmtx, 100);

        // Glyph 0 empty; glyph 1 the square 100..600 x 0..700.
        auto& glyf = t["glyf"];
        Put16(glyf, 1); // contours
        Put16(glyf, 100);
        Put16(glyf, 0);
        Put16(glyf, 600);
        Put16(glyf, 700);
        Put16(glyf, 3); // end point of the contour
        Put16(glyf, 0); // instructions
        // Each flag marks a point on the curve with no short-vector bits, so each coordinate is a
        // 16-bit delta. The deltas give x 100, 600, 600, 100 and y 0, 0, 700, 700.
        for (int i = 0; i < 4; ++i) {
            glyf.push_back(0x01); // on the curve, 16-bit coordinates
        }
        for (int16_t dx : {100, 500, 0, -500}) {
            Put16(glyf, static_cast<uint16_t>(dx));
        }
        for (int16_t dy : {0, 0, 700, 0}) {
            Put16(glyf, static_cast<uint16_t>(dy));
        }
        auto& loca = t["loca"];
        // The equal offsets 0 and 0 leave glyph 0 empty. Glyph 1 spans all of glyf.
        Put16(loca, 0);
        Put16(loca, 0);
        Put16(loca, static_cast<uint32_t>(glyf.size() / 2));
        if (glyf.size() % 2) {
            glyf.push_back(0);
        }

        auto& cmap = t["cmap"];
        const uint16_t count = appleRoman ? 2 : 1;
        Put16(cmap, 0);
        Put16(cmap, count);
        // The header takes 4 bytes and each encoding record 8, so the symbol subtable starts after
        // them. The Apple Roman subtable follows the 32-byte format-4 subtable.
        const uint32_t symbolOffset = 4 + 8u * count;
        if (appleRoman) {
            Put16(cmap, 1);
            Put16(cmap, 0);
            Put32(cmap, symbolOffset + 32);
        }
        Put16(cmap, 3);
        Put16(cmap, 0);
        Put32(cmap, symbolOffset);
        // Format 4: segments U+F041 and the closing U+FFFF.
        Put16(cmap, 4);
        // 32 = 14 header bytes + 2 reserved + four arrays of 2 segments × 2 bytes.
        Put16(cmap, 32);
        Put16(cmap, 0);
        Put16(cmap, 4); // 2 x segments
        // Search range 4, entry selector 1, range shift 0, for two segments.
        Put16(cmap, 4);
        Put16(cmap, 1);
        Put16(cmap, 0);
        Put16(cmap, 0xF041); // end codes
        Put16(cmap, 0xFFFF);
        Put16(cmap, 0); // reserved
        Put16(cmap, 0xF041); // start codes
        Put16(cmap, 0xFFFF);
        // The 16-bit delta 1 - 0xF041 maps U+F041 to glyph 1. The delta 1 wraps 0xFFFF to glyph 0.
        Put16(cmap, static_cast<uint16_t>(1 - 0xF041)); // deltas
        Put16(cmap, 1);
        Put16(cmap, 0); // range offsets
        Put16(cmap, 0);
        if (appleRoman) {
            // Format 0: "A" is glyph 1.
            Put16(cmap, 0);
            // The length 262 is a 6-byte header plus 256 one-byte glyph ids.
            Put16(cmap, 262);
            Put16(cmap, 0);
            for (int c = 0; c < 256; ++c) {
                cmap.push_back(c == 'A' ? 1 : 0);
            }
        }

        auto& name = t["name"];
        // A name table with no records.
        Put16(name, 0);
        Put16(name, 0);
        Put16(name, 6);

        auto& post = t["post"];
        Put32(post, 0x00030000);
        Put32(post, 0); // italic angle
        // In 1000 units per em, these place the underline 0.1 em below the baseline with a
        // thickness of 0.05 em.
        Put16(post, static_cast<uint16_t>(-100)); // underline position
        Put16(post, 50); // underline thickness
        for (int i = 0; i < 5; ++i) {
            Put32(post, 0);
        }
        return t;
    }

    static std::vector<uint32_t> Layout(const Tables& tables, size_t start)
    {
        std::vector<uint32_t> offsets;
        size_t at = start;
        for (const auto& [tag, data] : tables) {
            offsets.push_back(static_cast<uint32_t>(at));
            // Each offset is rounded up to 4 bytes, matching WriteTables' padding, so the
            // directory points at the data actually written.
            at += (data.size() + 3) & ~size_t(3);
        }
        return offsets;
    }

    static void WriteDirectory(std::vector<uint8_t>& out, const Tables& tables, const std::vector<uint32_t>& offsets)
    {
        const auto n = static_cast<uint16_t>(tables.size());
        Put32(out, 0x00010000);
        Put16(out, n);
        Put16(out, 128); // search range for 9 tables
        Put16(out, 3);
        Put16(out, static_cast<uint16_t>(n * 16 - 128));
        size_t i = 0;
        for (const auto& [tag, data] : tables) {
            out.insert(out.end(), tag.begin(), tag.end());
            Put32(out, 0); // checksum, not checked
            Put32(out, offsets[i++]);
            Put32(out, static_cast<uint32_t>(data.size()));
        }
    }

    static void WriteTables(std::vector<uint8_t>& out, const Tables& tables)
    {
        for (const auto& [tag, data] : tables) {
            out.insert(out.end(), data.begin(), data.end());
            out.resize((out.size() + 3) & ~size_t(3), 0);
        }
    }
};

class FontFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name includes the random seed and the test name, so tests and runs do not share a
        // folder. TearDown removes it and ignores errors.
        m_folder = fs::temp_directory_path()
            / ("vector-fonts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (m_folder / name).string();
        std::string error;
        EXPECT_TRUE(pio::WriteFileAtomically(path, bytes, error)) << error;
        return path;
    }

    fs::path m_folder;
};

TEST_F(FontFiles, CharmapChoice)
{
    GlyphCache cache;
    FaceEntry* both = cache.FindFace(0, Wide(Write("both.ttf", FontWriter::Font(true))));
    FaceEntry* symbol = cache.FindFace(0, Wide(Write("symbol.ttf", FontWriter::Font(false))));
    ASSERT_TRUE(both && symbol);
    const std::u16string latin = u"AB";
    const std::u16string privateUse = u"A\xF041";

    // All of "AB" lies below U+F000, so the Apple Roman map is chosen.
    EXPECT_TRUE(GlyphCache::SelectCharmap(2, latin.data(), both));
    EXPECT_EQ(both->face->charmap->encoding, FT_ENCODING_APPLE_ROMAN) << "below U+F000: the Apple Roman map";
    EXPECT_TRUE(GlyphCache::SelectCharmap(2, privateUse.data(), both));
    EXPECT_EQ(both->face->charmap->encoding, FT_ENCODING_MS_SYMBOL);

    // The symbol-only font has no such map, so the call fails and the current charmap is kept.
    EXPECT_FALSE(GlyphCache::SelectCharmap(2, latin.data(), symbol));
    EXPECT_EQ(symbol->face->charmap->encoding, FT_ENCODING_MS_SYMBOL) << "no Apple Roman map: the symbol map stays";

    // Through DrawText: "A" reaches the square by the Apple Roman map.
    auto raster = NewMono(40, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    SetText(canvas, m_folder.string() + "/both.ttf", 20);
    DrawText(canvas, u"A", nullptr, 5, 30);
    // 0.5 .. 6.0 x 0 .. 7.0 of 20 pixels per em.
    EXPECT_EQ(CountInk(*raster), 10 * 14) << Picture(*raster);
}

TEST_F(FontFiles, FaceKeysAndRetries)
{
    const std::string collection = Write("pair.ttc", FontWriter::Collection());
    GlyphCache cache;
    // Faces are keyed by index and path together, so one collection yields two entries.
    FaceEntry* first = cache.FindFace(0, Wide(collection));
    FaceEntry* second = cache.FindFace(1, Wide(collection));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "index 0 and index 1 are two keys";
    EXPECT_NE(first->face, second->face);
    EXPECT_EQ(second->face->face_index, 1);
    EXPECT_EQ(cache.FindFace(1, Wide(collection)), second);
    EXPECT_EQ(cache.GetFaceCount(), 2u);
    // A negative index and an empty path find no face.
    EXPECT_FALSE(cache.FindFace(-1, Wide(collection)));
    EXPECT_FALSE(cache.FindFace(0, u""));

    const std::string later = (m_folder / "later.ttf").string();
    // The file does not exist yet. The failure must not be kept, so the next lookup opens the
    // newly written file.
    EXPECT_FALSE(cache.FindFace(0, Wide(later)));
    Write("later.ttf", FontWriter::Font(true));
    EXPECT_TRUE(cache.FindFace(0, Wide(later))) << "a face that failed to open is tried again";
}

TEST_F(FontFiles, PathsReachFreeTypeAsUtf8)
{
    if (DejaVuSans().empty()) {
        GTEST_SKIP() << "no DejaVu Sans";
    }
    std::ifstream in(DejaVuSans(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A folder whose name holds non-ASCII UTF-8 bytes. SetText passes the path as UTF-16, and
    // drawing succeeds only if FreeType can open it.
    fs::create_directories(m_folder / "Schrift \xC3\xA4\xC3\xB6\xC3\x9F \xE2\x82\xAC");
    const std::string path = Write("Schrift \xC3\xA4\xC3\xB6\xC3\x9F \xE2\x82\xAC/Sans.ttf", bytes);
    auto raster = NewMono(60, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    SetText(canvas, path, 20);
    DrawText(canvas, u"Ab", nullptr, 5, 30);
    EXPECT_GT(CountInk(*raster), 20);
}

TEST_F(FontFiles, FacesWithoutUsableMetricsDrawNothing)
{
    // An ascender equal to the descender (both 0) makes DrawText return before it paints anything.
    const std::string flat = Write("flat.ttf", FontWriter::Font(true, 0, 0));
    auto raster = NewMono(40, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    // The underline, strike-out and background are all requested, and none may appear.
    SetText(canvas, flat, 20, kTextUnderline | kTextStrikeOut);
    canvas.State().textBackground = OxaColorValue::Gray(0);
    DrawText(canvas, u"AAA", nullptr, 5, 30);
    EXPECT_EQ(CountInk(*raster), 0);
    // With an empty target, the return also comes before Create, so the raster keeps no size.
    RasterMono empty;
    ASSERT_TRUE(canvas.Begin(0, &empty, 0, {}));
    SetText(canvas, flat, 20);
    DrawText(canvas, u"A", nullptr, 0, 0);
    EXPECT_EQ(empty.GetWidth(), 0);
}

TEST_F(TextTest, SizeKeysShareWithin1e12)
{
    auto raster = NewMono(100, 40);
    Canvas canvas;
    ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
    SetText(canvas, DejaVuSans(), 12);
    DrawText(canvas, u"123", nullptr, 0, 20);
    // A change of 1e-13 must reuse the cached size, leaving a single entry in `sizes`.
    canvas.State().fontSize = 12 + 1e-13;
    DrawText(canvas, u"123", nullptr, 0, 20);
    FaceEntry* entry = canvas.GetRasterizer().Glyphs().FindFace(0, Wide(DejaVuSans()));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->sizes.size(), 1u);
    const int64_t bytes = canvas.GetRasterizer().Glyphs().GetCachedBytes();
    EXPECT_GT(bytes, 3 * 24);
    // A change of 1e-11 must make a second size entry, which renders and caches more glyph bytes.
    canvas.State().fontSize = 12 + 1e-11;
    DrawText(canvas, u"123", nullptr, 0, 20);
    EXPECT_EQ(entry->sizes.size(), 2u);
    EXPECT_GT(canvas.GetRasterizer().Glyphs().GetCachedBytes(), bytes);
}

TEST_F(TextTest, AbsurdSizesAndCoordinatesReturnAtOnce)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto raster = NewMono(80, 40);
    const auto start = std::chrono::steady_clock::now();
    // Member pointers let one loop set each of the six transform fields in turn.
    double Transform::*const fields[]
        = {&Transform::m11, &Transform::m12, &Transform::m21, &Transform::m22, &Transform::dx, &Transform::dy};
    for (double v : {nan, inf, -inf, 1e300, -1e300, 1e9, 5000.0, -12.0, 0.0}) {
        raster->FillRect(0, 0, 80, 40, 0);
        Canvas canvas;
        ASSERT_TRUE(canvas.Begin(0, raster.get(), 0, {}));
        // Every size in the list is expected to draw nothing, whether it is not a number, not
        // positive, or too large for kMaxGlyphPixels.
        SetText(canvas, DejaVuSans(), v, kTextUnderline | kTextStrikeOut);
        DrawText(canvas, u"Hg", nullptr, 5, 30);
        EXPECT_EQ(CountInk(*raster), 0) << v;
        // These calls only need to return. Their ink is not checked, and the elapsed time below
        // covers them all.
        for (int i = 0; i < 6; ++i) {
            SetText(canvas, DejaVuSans(), 12, kTextUnderline | kTextStrikeOut);
            canvas.State().textBackground = OxaColorValue::Gray(0);
            canvas.State().transform = {};
            canvas.State().transform.*fields[i] = v;
            DrawText(canvas, u"Hg", nullptr, 5, 30);
            canvas.State().transform = {};
            // Field 0 also feeds `v` in as the text scale, and fields 1 and 2 as the origin's x
            // and y.
            canvas.State().textScale = i == 0 ? v : 1.0;
            DrawText(canvas, u"Hg", nullptr, i == 1 ? v : 5, i == 2 ? v : 30);
            // Explicit positions with absurd advances, drawn into a sized raster and then into an
            // empty one that DrawText would fit to them.
            const double positions[] = {0, v, 3 * v};
            DrawText(canvas, u"Hg", positions, 5, 30);
            RasterMono empty;
            Canvas fitting;
            ASSERT_TRUE(fitting.Begin(0, &empty, 0, {}));
            SetText(fitting, DejaVuSans(), 12, kTextUnderline);
            fitting.State().textBackground = OxaColorValue::Gray(0);
            DrawText(fitting, u"Hg", positions, 0, 0);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Loose, so that a loaded machine running the sanitizers stays inside it:
    // what it guards against (rendering absurd sizes) takes far longer.
    EXPECT_LT(seconds, 30.0);
}

} // namespace
