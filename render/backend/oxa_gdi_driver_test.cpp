// The GDI driver's calls on a recording device context, compared with
// call logs worked out by hand from the drawing rules: device coordinates
// trunc((v + origin) x factor + 0.5), pen widths trunc(w x factor + 0.5)
// (at least 1), rectangles drawn to right + 1 and bottom + 1.
#include "render/backend/oxa_gdi_driver.h"

#include "render/backend/oxa_backend_test_support.h"

#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "render/backend/oxa_type_manager_win32.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(OXA_BACKEND_TESTDATA) + "/" + name + ".oxa", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Load(OxaDocument& document, const std::string& name)
{
    const std::string text = ReadFixture(name);
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

std::string Draw(const std::string& name, double factor, pgdi::RecordingDC& dc)
{
    OxaDocument document;
    EXPECT_TRUE(Load(document, name)) << name;
    {
        OxaGDIWindowDriver driver(&dc);
        driver.SetFactors(factor, factor);
        document.Render(driver, 0);
    }
    return dc.Text();
}

struct LogCase {
    const char* fixture;
    double factor;
    const char* log;
};

class GdiDriverLog : public testing::TestWithParam<LogCase> { };

TEST_P(GdiDriverLog, DrawsTheCallsTheRulesGive)
{
    pgdi::RecordingDC dc(1000, 1000, 72);
    EXPECT_EQ(Draw(GetParam().fixture, GetParam().factor, dc), GetParam().log) << GetParam().fixture;
}

const LogCase kLogCases[] = {
    // Gap first, gap 1, dash 2, length 8: dashes at 1-3 and 4-6; the third
    // would end at 9, past the line's end, and is left out.
    {"gapfirst_line", 1.0,
        "LineTo 11,20 13,20 pen=solid,1,#000000,flat,miter\n"
        "LineTo 14,20 16,20 pen=solid,1,#000000,flat,miter\n"},
    // Dash first at factor 2: 0-2, 3-5, 6-8 from x = 10, y = 20.
    {"dashfirst_line", 2.0,
        "LineTo 20,40 24,40 pen=solid,2,#000000,flat,miter\n"
        "LineTo 26,40 30,40 pen=solid,2,#000000,flat,miter\n"
        "LineTo 32,40 36,40 pen=solid,2,#000000,flat,miter\n"},
    // Dash list 3, 1.2 at factor 2: entries trunc(6.5) = 6 and
    // trunc(2.9) = 2.
    {"dashed_pen_line", 2.0, "LineTo 20,40 120,40 pen=user,2,#000000,flat,miter,[6 2]\n"},
    // Right head of length 3 x 1 x 1 = 3 and half width 3 tan 15 deg =
    // 0.80 at the line's end, inside the group at (100, 100); the line
    // stops at the head's base.
    {"arrow_in_group", 1.0,
        "Polygon 130,100 127,99 127,101 mode=2 pen=solid,1,#000000,flat,miter brush=solid,#000000\n"
        "LineTo 100,100 127,100 pen=solid,1,#000000,flat,miter\n"},
    // Uniform box at factor 2: (20, 20) to (100, 60), corners
    // 2 x trunc(8 x 2 + 0.5) = 32, pen trunc(2.5) = 2.
    {"rounded_box", 2.0, "RoundRect 20,20 101,61 corner 32,32 pen=solid,2,#000000,flat,miter brush=solid,#FFFFFF\n"},
    // Borders 1, 0, 1, 0 centred: the outer rectangle (0, -0.5, 40, 20.5)
    // at (10, 10) maps to (10, 10, 50, 31); the fill, then the top and
    // bottom strips of width 1.
    {"uneven_box", 1.0,
        "Rectangle 10,10 51,32 pen=null brush=solid,#FFFFFF\n"
        "Rectangle 10,10 51,12 pen=null brush=solid,#000000\n"
        "Rectangle 10,30 51,32 pen=null brush=solid,#000000\n"},
    // Oval of border 2: (1, 1, 21, 11) from (10, 10).
    {"oval", 1.0, "Ellipse 11,11 32,22 pen=solid,2,#000000,flat,miter brush=solid,#FFFFFF\n"},
    // A closed triangle, then an open filled outline: the fill without
    // outline, then the polyline; fill mode 0 is WINDING (2).
    {"polygons", 1.0,
        "Polygon 10,10 20,10 15,18 mode=2 pen=solid,1,#000000,flat,miter brush=solid,#FFFFFF\n"
        "Polygon 50,10 60,10 60,20 mode=2 pen=null brush=solid,#FF0000\n"
        "Polyline 50,10 60,10 60,20 pen=solid,2,#000000,flat,miter\n"},
    // Path: move, line, one cubic segment, close; the second figure's
    // trailing control point has no two successors and is skipped. No fill:
    // the path is stroked.
    // (StrokePath consumes the path, which the recording shows as
    // AbortPath.)
    {"bezier_path", 1.0,
        "BeginPath\n"
        "EndPath 10,10 20,10 30,10 30,20 20,20 40,10 50,10\n"
        "AbortPath\n"
        "StrokePath pen=solid,1,#000000,flat,miter\n"},
    // A clipped horizontal line 4 wide: the clip box (0, -2, 50, 2) from
    // (10, 10), intersected with the clip for the line only.
    // A path rectangle holds the pixels up to right - 1 and bottom - 1.
    {"clipped_flat_line", 1.0,
        "SaveDC 1\n"
        "BeginPath\n"
        "EndPath 10,8 59,8 59,11 10,11\n"
        "SelectClipPath mode 1 10,8 59,8 59,11 10,11\n"
        "LineTo 10,10 60,10 pen=solid,4,#000000,flat,miter\n"
        "RestoreDC -1\n"},
    // Copy (5), and (1), diff (4) of rectangles; or (2) of two triangles as
    // one polygon region; xor (3) of a curve through a clip path; zero
    // removes the clip.
    {"clip_types", 1.0,
        "ExtSelectClipRgn mode 5 bounds 0,0 100,50\n"
        "ExtSelectClipRgn mode 1 bounds 10,10 60,60\n"
        "ExtSelectClipRgn mode 4 bounds 0,0 10,10\n"
        "ExtSelectClipRgn mode 2 bounds 0,0 30,30\n"
        "BeginPath\n"
        "EndPath 0,0 10,0 10,10 0,10\n"
        "SelectClipPath mode 3 0,0 10,0 10,10 0,10\n"
        "SelectClipRgn none\n"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, GdiDriverLog, testing::ValuesIn(kLogCases),
    [](const testing::TestParamInfo<LogCase>& info) { return std::string(info.param.fixture); });

// Labels laid out with the hand-filled face and drawn: each run at its
// mapped baseline origin, advances from the summed widths, the font's
// height -trunc(size x factor + 0.5) (the log shows one advance per
// character, without the final 0).
// The text calls of a document's first page drawn with the font manager,
// its labels laid out.
std::string TextLog(OxaDocument& document, OxaTypeManager& manager, double factor)
{
    oxabackendtest::InstalledFormatter installed;
    pgdi::RecordingDC dc(4000, 4000, 72);
    {
        OxaGDIWindowDriver driver(&dc);
        driver.SetTypeManager(&manager);
        driver.SetFactors(factor, factor);
        document.Render(driver, 0);
    }
    std::string text;
    for (const std::string& line : dc.Log()) {
        if (line.rfind("ExtTextOut", 0) == 0) {
            text += line + "\n";
        }
    }
    return text;
}

std::string DrawLabels(const std::string& name, double factor)
{
    oxabackendtest::HandCatalog catalog;
    OxaDocument document;
    EXPECT_TRUE(Load(document, name)) << name;
    return TextLog(document, catalog, factor);
}

TEST(GdiDriver, LabelsDrawTheirRunsWhereTheLayoutPutsThem)
{
    // Two runs, 10 and 20 points: the line's ascent is 14.7, so both
    // baselines at 20 + 14.7 -> 35; "cd" starts at 10 + 2 x 5 = 20.
    EXPECT_EQ(DrawLabels("two_run_label", 1.0),
        "ExtTextOut 10,35 \"ab\" font=\"Test\",-10 color=#000000 align=24 bk=transparent dx 5,5\n"
        "ExtTextOut 20,35 \"cd\" font=\"Test\",-20,bold color=#000000 align=24 bk=transparent dx 10,10\n");
    // Turned by 90 degrees at factor 2: the baseline point (0, 7.35) turns
    // to (-7.35, 0), so x = trunc((50 - 7.35) x 2 + 0.5) = 85, y = 100;
    // escapement trunc(0.5 - 900) = -899.
    EXPECT_EQ(DrawLabels("label_at_90", 2.0),
        "ExtTextOut 85,100 \"ab\" font=\"Test\",-20,esc-899 color=#000000 align=24 bk=transparent dx 10,10\n");
    // Small capitals: "B" 6 wide; "b" drawn as "B" at 0.8 of the size and
    // measured so, 4.8: positions 6 and trunc(4.8 + 0.5) + trunc(6 + 0.5)
    // = 11, so the advances 6 and 5.
    EXPECT_EQ(DrawLabels("small_caps_label", 1.0),
        "ExtTextOut 10,27 \"B\" font=\"Test\",-10 color=#000000 align=24 bk=transparent dx 6\n"
        "ExtTextOut 16,27 \"B\" font=\"Test\",-8 color=#000000 align=24 bk=transparent dx 5\n");
}

// A run's background covers its advance and its whole line, from (x, line
// top) to (x + advance, line bottom), so that the lines' backgrounds meet:
// (0, 0) to (10, 12) and (0, 12) to (10, 22) in the label at (10, 20), each
// a box with the colour as pen and brush, drawn to right + 1.
TEST(GdiDriver, RunBackgroundsCoverTheirLines)
{
    oxabackendtest::InstalledFormatter installed;
    oxabackendtest::HandCatalog catalog;
    pgdi::RecordingDC dc(1000, 1000, 72);
    OxaDocument document;
    ASSERT_TRUE(Load(document, "back_colour_label"));
    {
        OxaGDIWindowDriver driver(&dc);
        driver.SetTypeManager(&catalog);
        document.Render(driver, 0);
    }
    ASSERT_EQ(dc.Log().size(), 4u) << dc.Text();
    EXPECT_EQ(dc.Log()[0], "Rectangle 10,20 21,33 pen=solid,1,#FF0000,flat,miter brush=solid,#FF0000");
    EXPECT_EQ(dc.Log()[1].rfind("ExtTextOut 10,27 \"ab\"", 0), 0u) << dc.Log()[1];
    EXPECT_EQ(dc.Log()[2], "Rectangle 10,32 21,43 pen=solid,1,#FF0000,flat,miter brush=solid,#FF0000");
    EXPECT_EQ(dc.Log()[3].rfind("ExtTextOut 10,39 \"cd\"", 0), 0u) << dc.Log()[3];
}

// What a face file says, read here with FreeType: cell height H =
// usWinAscent + usWinDescent, the ascent, the units per em and unhinted
// advances in font units.
struct FaceFile {
    double cellHeight = 0.0;
    double winAscent = 0.0;
    double unitsPerEm = 0.0;
    std::vector<double> advances;
};

FaceFile ReadFace(const std::string& file, std::u16string_view text)
{
    FaceFile result;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        return result;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            result.cellHeight = double(os2->usWinAscent) + os2->usWinDescent;
            result.winAscent = os2->usWinAscent;
            result.unitsPerEm = face->units_per_EM;
        }
        for (const char16_t c : text) {
            const bool loaded = FT_Load_Char(face, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
            result.advances.push_back(loaded ? double(face->glyph->advance.x) : 0.0);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return result;
}

// The ExtTextOut line of a run predicted from the face: the origin is the
// mapped (x, baseline) of the run, the advances the differences of
// trunc(width(i) f + 0.5) + trunc(S(i) f + 0.5), the font's height
// -trunc(f x size x units per em / H + 0.5).
std::string PredictedRun(const FaceFile& face, std::u16string_view text, double size, double x, double baseline,
    double originX, double originY, double f)
{
    const auto device = [f](double v) { return static_cast<int>(v * f + 0.5); };
    std::string advances;
    double sum = 0.0;
    int previous = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const double width = size * face.advances[i] / face.cellHeight;
        const int position = device(width) + device(sum);
        advances += (i > 0 ? "," : "") + std::to_string(position - previous);
        previous = position;
        sum += width;
    }
    const int height = device(size * face.unitsPerEm / face.cellHeight);
    return "ExtTextOut " + std::to_string(device(x + originX)) + "," + std::to_string(device(baseline + originY))
        + " \"" + std::string(text.begin(), text.end()) + "\" font=\"Liberation Sans\",-" + std::to_string(height)
        + " color=#000000 align=24 bk=transparent dx " + advances + "\n";
}

// Every font file FreeType opens in this process while counting is on:
// the manager's calls land here first, then in FreeType's own function.
std::mutex g_openedMutex;
bool g_countOpens = false;
std::vector<std::string> g_opened;

} // namespace

extern "C" FT_Error FT_New_Face(FT_Library library, const char* path, FT_Long index, FT_Face* face)
{
    using NewFace = FT_Error (*)(FT_Library, const char*, FT_Long, FT_Face*);
    static const auto real = reinterpret_cast<NewFace>(dlsym(RTLD_NEXT, "FT_New_Face"));
    {
        std::lock_guard lock(g_openedMutex);
        if (g_countOpens && path) {
            g_opened.emplace_back(path);
        }
    }
    return real ? real(library, path, index, face) : FT_Err_Cannot_Open_Resource;
}

namespace {

// Listing the installed fonts opens none of them, and drawing a label in
// one face opens that face's file alone, however many are installed.
TEST(GdiDriver, DrawingOpensOnlyTheFontFilesItUses)
{
    {
        std::lock_guard lock(g_openedMutex);
        g_opened.clear();
        g_countOpens = true;
    }
    auto opened = [] {
        std::lock_guard lock(g_openedMutex);
        return std::set<std::string>(g_opened.begin(), g_opened.end());
    };
    OxaTypeManagerWin32 manager;
    ASSERT_TRUE(manager.FillCatalogue());
    EXPECT_EQ(opened(), std::set<std::string>());
    std::set<std::u16string> files;
    for (int32_t i = 0; i < manager.GetTypefaceCount(); ++i) {
        OxaWString path;
        if (manager.GetTypeface(i)->GetFileName(path)) {
            files.insert(std::u16string(path.c_str(), path.GetLength()));
        }
    }
    ASSERT_GT(files.size(), 2u) << "the test needs several installed font files";

    const std::string text = "<?xml version=\"1.0\"?>\n<s-oxa version=\"1.06.002\">\n<fonttable>\n"
                             "<font id=\"1\" name=\"Arial\" size=\"12\"/>\n</fonttable>\n<page size=\"400,300\">\n"
                             "<label position=\"30,40\" size=\"300,100\" fontid=\"1\">Hamburg 21</label>\n"
                             "</page>\n</s-oxa>\n";
    OxaDocument document;
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    ASSERT_TRUE(document.LoadFromStream(in));
    const std::string log = TextLog(document, manager, 1.0);
    EXPECT_NE(log.find("\"Hamburg 21\""), std::string::npos) << log;
    {
        std::lock_guard lock(g_openedMutex);
        g_countOpens = false;
    }
    const std::string arial = pgdi::ResolveFontFile(u"Arial", 400, false);
    EXPECT_EQ(opened(), std::set<std::string> {arial});
}

// A label in "Arial" of two runs, the second twice the size: the test reads
// the file the image back end draws Arial with and predicts the line's
// baseline (the larger run's ascent, 2 S x usWinAscent / H), each run's
// origin and its advances, at two sizes and two resolutions.
TEST(GdiDriver, LabelTextLandsWhereTheFaceFilePredicts)
{
    static OxaTypeManagerWin32 manager;
    ASSERT_TRUE(manager.EnumerateFonts());
    const std::string file = pgdi::ResolveFontFile(u"Arial", 400, false);
    ASSERT_FALSE(file.empty());
    const std::u16string first = u"Hamburg ";
    const std::u16string second = u"21";
    const FaceFile face = ReadFace(file, first + second);
    ASSERT_GT(face.cellHeight, 0.0);
    struct Sizes {
        double size;
        const char* text;
        const char* doubled;
    };
    for (const Sizes& sizes : {Sizes {10.0, "10", "20"}, Sizes {17.5, "17.5", "35"}}) {
        const double size = sizes.size;
        for (const double f : {1.0, 300.0 / 72.0}) {
            const std::string text = "<?xml version=\"1.0\"?>\n<s-oxa version=\"1.06.002\">\n<fonttable>\n"
                                     "<font id=\"1\" name=\"Arial\" size=\""
                + std::string(sizes.text) + "\"/>\n<font id=\"2\" name=\"Arial\" size=\"" + sizes.doubled
                + "\"/>\n</fonttable>\n<page size=\"400,300\">\n"
                  "<label position=\"30.3,40.7\" size=\"300,100\" fontid=\"1\">Hamburg <font id=\"2\"/>21</label>\n"
                  "</page>\n</s-oxa>\n";
            OxaDocument document;
            OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
            ASSERT_TRUE(document.LoadFromStream(in));
            const std::string got = TextLog(document, manager, f);
            double firstWidth = 0.0;
            for (size_t i = 0; i < first.size(); ++i) {
                firstWidth += size * face.advances[i] / face.cellHeight;
            }
            const FaceFile secondFace {face.cellHeight, face.winAscent, face.unitsPerEm,
                std::vector<double>(
                    face.advances.begin() + static_cast<std::ptrdiff_t>(first.size()), face.advances.end())};
            const double baseline = 2 * size * face.winAscent / face.cellHeight;
            EXPECT_EQ(got,
                PredictedRun(face, first, size, 0.0, baseline, 30.3, 40.7, f)
                    + PredictedRun(secondFace, second, 2 * size, firstWidth, baseline, 30.3, 40.7, f))
                << "size " << size << " factor " << f;
        }
    }
}

// The caller's device context is left as it was: a clip path combines
// within the caller's clip, the page's end returns to that clip, and the
// miter limit the boxes set is put back.
TEST(GdiDriver, TheCallersClipAndMiterLimitSurviveTheDraw)
{
    pgdi::RecordingDC dc(1000, 1000, 72);
    dc.IntersectClipRect(0, 0, 200, 200);
    dc.SetMiterLimit(3.0);
    const std::optional<pgdi::Region> before = dc.GetClipRgn();
    dc.ClearLog();
    const std::string log = Draw("clipcopy_only", 1.0, dc);
    EXPECT_NE(log.find("ExtSelectClipRgn mode 5 bounds 0,0 400,400\nExtSelectClipRgn mode 1 bounds 0,0 200,200\n"),
        std::string::npos)
        << log;
    ASSERT_TRUE(dc.GetClipRgn().has_value());
    EXPECT_EQ(*dc.GetClipRgn(), *before);
    EXPECT_EQ(dc.GetMiterLimit(), 3.0);
}

// OMR marks know the page they are printed on: "firstpage" marks the first
// of three pages, "lastpage" the last, "1" every page.
TEST(GdiDriver, MarkGeneratorsGetThePageNumberAndTheLastPage)
{
    OxaDocument document;
    ASSERT_TRUE(Load(document, "omr_pages"));
    for (const auto& [index, marks] : {std::pair {0, 2}, {1, 1}, {2, 2}}) {
        pgdi::RecordingDC dc(1000, 1000, 72);
        {
            OxaGDIWindowDriver driver(&dc);
            driver.SetFactors(1.0, 1.0);
            document.Render(driver, index);
        }
        const std::string log = dc.Text();
        size_t lines = 0;
        for (size_t at = log.find("LineTo"); at != std::string::npos; at = log.find("LineTo", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, static_cast<size_t>(marks)) << "page " << index + 1 << "\n" << log;
    }
}

TEST(GdiDriver, ClipZeroReturnsToTheCallersClip)
{
    pgdi::RecordingDC dc(1000, 1000, 72);
    dc.IntersectClipRect(5, 5, 50, 50);
    const std::optional<pgdi::Region> before = dc.GetClipRgn();
    Draw("clip_types", 1.0, dc);
    ASSERT_TRUE(dc.GetClipRgn().has_value());
    EXPECT_EQ(*dc.GetClipRgn(), *before);
}

// The elements drawn into a group of a large page, with their drawing log.
std::string DrawGroup(const std::string& elements)
{
    const std::string text = "<s-oxa version=\"1.06.002\"><page id=\"p\" size=\"9000,9000\"><group position=\"0,0\">"
        + elements + "</group></page></s-oxa>";
    OxaDocument document;
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(document.LoadFromStream(in));
    pgdi::RecordingDC dc(9000, 9000, 72);
    {
        OxaGDIWindowDriver driver(&dc);
        driver.SetFactors(1.0, 1.0);
        document.Render(driver, 0);
    }
    return dc.Text();
}

size_t CountOf(const std::string& log, const std::string& what)
{
    size_t count = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A pixel square at (i, 2i) as clip path nodes, or as a subpath of them.
std::string Square(int i, bool subpath)
{
    const std::string x = std::to_string(i), x1 = std::to_string(i + 1), y = std::to_string(2 * i),
                      y1 = std::to_string(2 * i + 1);
    const std::string nodes
        = "m," + x + "," + y + ",l," + x1 + "," + y + ",l," + x1 + "," + y1 + ",l," + x + "," + y1 + ",c";
    return subpath ? nodes : "<clippath type=\"clipor\" nodes=\"" + nodes + "\"/>";
}

TEST(GdiDriver, ClipWorkPastTheWalkEmptiesTheClip)
{
    // Each clip change or saved state costs the clip so far. Past the walk's
    // steps the clip becomes empty and what follows is not drawn, instead
    // of the page taking quadratic work (each case took seconds).
    constexpr int kCount = 4000;
    const std::string start
        = "<clippath type=\"clipcopy\" nodes=\"m,8000,8000,l,8001,8000,l,8001,8001,l,8000,8001,c\"/>";
    struct Case {
        const char* what;
        std::string elements;
        const char* repeated;
    };
    std::vector<Case> cases;
    {
        // Clip paths ORed into the clip in a staircase, each in rows of its own.
        std::string elements = start;
        for (int i = 0; i < kCount; ++i) {
            elements += Square(i, false);
        }
        cases.push_back({"staircase of clip paths", elements + "<line size=\"80,80\"/>", "ExtSelectClipRgn mode 2 "});
    }
    {
        // One clip of 2000 squares, then clipped lines, each saving the state.
        std::string nodes = Square(0, true);
        for (int i = 1; i < 2000; ++i) {
            nodes += "," + Square(i, true);
        }
        std::string elements = "<clippath type=\"clipand\" nodes=\"" + nodes + "\"/>";
        for (int i = 0; i < kCount; ++i) {
            elements += "<line position=\"1,1\" size=\"80,80\" clip=\"yes\"/>";
        }
        cases.push_back({"clipped lines under a large clip", elements, "SelectClipPath mode 1 "});
    }
    for (const Case& c : cases) {
        const std::string log = DrawGroup(c.elements);
        const size_t repeated = CountOf(log, c.repeated);
        EXPECT_GT(repeated, 100u) << c.what;
        EXPECT_LT(repeated, size_t(kCount)) << c.what;
        EXPECT_NE(log.find("ExtSelectClipRgn mode 5 bounds 0,0 0,0"), std::string::npos) << c.what;
    }
}

// Drawing takes from the document's budget what it costs the device: a
// cell one step more for every block of device pixels it covers, an
// outline one path point more for every few rows its edges cross. Large
// boxes repeated over the page, or a polygon zigzagging over it, stop at
// the budget (each took tens of seconds); the same boxes small, or a round
// outline of as many points, draw whole.
TEST(GdiDriver, DeviceWorkTakesFromTheDocumentsBudget)
{
    auto points = [](bool zigzag) {
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            const double angle = i * 6.283185307179586 / 2000;
            const std::string x = zigzag ? std::to_string(i) : std::to_string(300 + int(100 * std::cos(angle)));
            const std::string y
                = zigzag ? std::to_string(i % 2 ? 500 : 0) : std::to_string(300 + int(100 * std::sin(angle)));
            text += (i ? "," : "") + x + "," + y;
        }
        return "<polygon points=\"" + text + "\" closed=\"yes\" fillcolorid=\"2\"/>";
    };
    struct Case {
        const char* what;
        std::string elements;
        const char* call;
        size_t drawn;
    };
    const Case cases[] = {
        {"small boxes", "<box size=\"5,5\" repetition=\"100,10,6,6\"/>", "Rectangle ", 1000},
        {"large boxes", "<box size=\"500,500\" repetition=\"100,10,6,6\"/>", "Rectangle ", 0},
        {"a round outline", points(false), "Polygon ", 1},
        {"a zigzag", points(true), "Polygon ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = "<s-oxa><page size=\"9000,9000\">" + c.elements + "</page></s-oxa>";
        OxaDocument document;
        OxaBudgetLimits limits;
        limits.maxElements = 10000;
        limits.maxPathPoints = 10000;
        document.Budget().SetLimits(limits);
        OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
        ASSERT_TRUE(document.LoadFromStream(in));
        pgdi::RecordingDC dc(9000, 9000, 72);
        {
            OxaGDIWindowDriver driver(&dc);
            driver.SetFactors(1.0, 1.0);
            document.Render(driver, 0);
        }
        EXPECT_EQ(CountOf(dc.Text(), c.call), c.drawn);
        EXPECT_EQ(document.Budget().HasLeftOut(), c.drawn == 0);
    }
}

// Dashes along a line of 8 with gap 1 and dash 2 (points at factor 1).
TEST(GdiDriver, DashesFollowTheirType)
{
    struct Case {
        int32_t type;
        double gap;
        double dash;
        double length;
        const char* log;
    };
    const Case cases[] = {
        {1, 1, 2, 8, "0,0 2,0|3,0 5,0|6,0 8,0|"},
        {3, 1, 2, 8, "0,0 2,0|3,0 5,0|6,0 8,0|"},
        // The third dash would run from 7 to 9.
        {2, 1, 2, 8, "1,0 3,0|4,0 6,0|"},
        // Adjusted with a leftover of 2: the pattern moves by 1.
        {3, 1, 2, 10, "1,0 3,0|4,0 6,0|7,0 9,0|"},
        {0, 1, 2, 8, ""},
        // A period of 0 or less, or too many dashes: one solid stroke.
        {1, 0, 0, 8, "0,0 8,0|"},
        {1, -3, 1, 8, "0,0 8,0|"},
        {1, 1e-9, 1e-9, 8, "0,0 8,0|"},
    };
    for (const Case& c : cases) {
        pgdi::RecordingDC dc(100, 100, 72);
        OxaGDIDriver driver(&dc);
        driver.MoveTo(0.0, 0.0);
        driver.DrawDashes(c.type, c.gap, c.dash, c.length);
        std::string got;
        for (const std::string& line : dc.Log()) {
            const size_t pen = line.find(" pen=");
            got += line.substr(7, pen - 7) + "|";
        }
        EXPECT_EQ(got, c.log) << c.type << " " << c.gap << " " << c.dash << " " << c.length;
    }
}

// Three characters of width 1.4 at factor 1: positions 1, 2, 4, advances
// 1, 1, 2; at 90 degrees the font turns by trunc(0.5 - 900) = -899 tenths.
TEST(GdiDriver, TextRunAdvancesAndEscapement)
{
    const double widths[] = {1.4, 1.4, 1.4};
    {
        pgdi::RecordingDC dc(100, 100, 72);
        OxaGDIDriver driver(&dc);
        driver.MoveTo(10.0, 20.0);
        driver.DrawTextRun(u"abc", widths, 3);
        ASSERT_EQ(dc.Log().size(), 1u);
        EXPECT_EQ(dc.Log()[0].rfind("ExtTextOut 10,20 \"abc\" font=\"", 0), 0u) << dc.Log()[0];
        EXPECT_NE(dc.Log()[0].find(" dx 1,1,2"), std::string::npos) << dc.Log()[0];
        EXPECT_NE(dc.Log()[0].find("align=24 bk=transparent"), std::string::npos) << dc.Log()[0];
    }
    for (const auto& [angle, escapement] : {std::pair {90.0, "esc-899"}, std::pair {-90.0, "esc900"}}) {
        pgdi::RecordingDC dc(100, 100, 72);
        OxaGDIDriver driver(&dc);
        driver.SetRotation(angle);
        EXPECT_EQ(driver.BuildFont(10.0).lfEscapement, angle > 0 ? -899 : 900);
        driver.DrawTextRun(u"abc", widths, 3);
        ASSERT_EQ(dc.Log().size(), 1u);
        EXPECT_NE(dc.Log()[0].find(escapement), std::string::npos) << dc.Log()[0];
    }
    // The device context's font, colour and alignment are put back.
    pgdi::RecordingDC dc(100, 100, 72);
    const pgdi::LOGFONT font = dc.GetCurrentFont();
    OxaGDIDriver driver(&dc);
    driver.DrawTextRun(u"abc", widths, 3);
    EXPECT_EQ(dc.GetCurrentFont().lfFaceName, font.lfFaceName);
    EXPECT_EQ(dc.GetTextAlign(), pgdi::TA_LEFT | pgdi::TA_TOP);
}

// Device coordinates saturate: huge or not-a-number positions give bounded
// device values, never an overflow.
TEST(GdiDriver, CoordinatesSaturate)
{
    pgdi::RecordingDC dc(100, 100, 72);
    OxaGDIDriver driver(&dc);
    driver.SetFactors(1e300, 1e300);
    const pgdi::POINT huge = driver.Map(1e300, -1e300);
    EXPECT_EQ(huge.x, 1 << 28);
    EXPECT_EQ(huge.y, -(1 << 28));
    driver.SetFactors(1.0, 1.0);
    const pgdi::POINT nan = driver.Map(std::nan(""), 5.0);
    EXPECT_EQ(nan.x, 0);
    EXPECT_EQ(nan.y, 5);
}

} // namespace
