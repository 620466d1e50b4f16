// The metafile player against outside oracles: EMFs written by libEMF and
// WMFs built from the record layout, played onto an image and compared tile
// by tile with what emf2svg-conv or wmf2svg and rsvg-convert draw of them;
// natural sizes; damaged headers and records; a fixed-seed mutation loop
// under the sanitizers.
#include "render/backend/metafile/oxa_metafile.h"

#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/recording_dc.h"
#include "render/backend/metafile/libemf_scenes.h"
#include "render/base/oxa_stream.h"
#include "render/graphics/detect.h"
#include "testing/run_program.h"
#include "testing/thread_cpu_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace {

class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "metafile_XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void Put16(std::vector<uint8_t>& b, int v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

// A placeable WMF of the box 0, 0 .. w, h at `unitsPerInch` holding the
// records (function, parameter words).
std::vector<uint8_t> MakeWmf(int w, int h, int unitsPerInch, const std::vector<std::vector<int>>& records)
{
    std::vector<uint8_t> body;
    uint32_t largest = 3;
    for (const auto& record : records) {
        largest = std::max(largest, static_cast<uint32_t>(3 + record.size() - 1));
        Put32(body, static_cast<uint32_t>(3 + record.size() - 1));
        Put16(body, record[0]);
        for (size_t i = 1; i < record.size(); ++i) {
            Put16(body, record[i]);
        }
    }
    Put32(body, 3);
    Put16(body, 0);
    std::vector<uint8_t> b;
    Put32(b, 0x9AC6CDD7u);
    Put16(b, 0);
    for (int v : {0, 0, w, h}) {
        Put16(b, v);
    }
    Put16(b, unitsPerInch);
    Put32(b, 0);
    uint16_t checksum = 0;
    for (size_t i = 0; i < 20; i += 2) {
        checksum ^= static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
    }
    Put16(b, checksum);
    for (int v : {1, 9, 0x300}) {
        Put16(b, v);
    }
    Put32(b, static_cast<uint32_t>((18 + body.size()) / 2));
    Put16(b, 8); // objects
    Put32(b, largest);
    Put16(b, 0);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Yellow background, a red rectangle in the left half, a blue ellipse at
// the right (WMF colours are 0x00BBGGRR in two words).
std::vector<uint8_t> WmfScene()
{
    return MakeWmf(2000, 1000, 1000,
        {
            {0x020B, 0, 0}, // window origin y, x
            {0x020C, 1000, 2000}, // window extent y, x
            {0x02FA, 5, 0, 0, 0, 0}, // pen 0: null
            {0x012D, 0}, {0x02FC, 0, 0xF0F0 & 0xFFFF, 0x0000, 0}, // brush 1: 0x0000F0F0 yellow
            {0x012D, 1}, {0x041B, 1000, 2000, 0, 0}, // rectangle b, r, t, l
            {0x02FC, 0, 0x00E0, 0x0000, 0}, // brush 2: red
            {0x012D, 2}, {0x041B, 900, 900, 100, 100}, {0x02FC, 0, 0x0000, 0x00E0, 0}, // brush 3: blue
            {0x012D, 3}, {0x0418, 900, 1900, 100, 1100}, // ellipse
        });
}

// The PNG's pixels as COLORREFs, row by row.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& pixels)
{
    OxaFileInStream in;
    OxaWString widePath;
    if (!widePath.FromUtf8(path) || !in.Open(widePath)) {
        return false;
    }
    auto format = KelvGraphics::CreateFormatForStream(in);
    if (!format) {
        return false;
    }
    in.Seek(0, 0);
    format->GetOptions().alpha = true;
    auto raster = format->Read(in, 0);
    if (!raster) {
        return false;
    }
    w = raster->GetWidth();
    h = raster->GetHeight();
    pixels.clear();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t r = 0, g = 0, b = 0, a = 255;
            raster->PixelToColor(raster->GetPixel(x, y)).ToRGBA(r, g, b, a);
            // Transparent parts of the oracle are white paper.
            r = static_cast<uint8_t>((r * a + 255 * (255 - a)) / 255);
            g = static_cast<uint8_t>((g * a + 255 * (255 - a)) / 255);
            b = static_cast<uint8_t>((b * a + 255 * (255 - a)) / 255);
            pixels.push_back(pgdi::RGB(r, g, b));
        }
    }
    return true;
}

// Plays the metafile onto a white image of w x h.
std::vector<uint32_t> PlayToPixels(const std::vector<uint8_t>& bytes, int w, int h, bool& played)
{
    auto dc = pgdi::CreateMemoryDC(96);
    dc->SelectBitmap(dc->CreateCompatibleBitmap(w, h));
    played = OxaMetafile::Play(bytes, *dc, pgdi::RECT {0, 0, w, h});
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            pixels.push_back(dc->GetPixel(x, y));
        }
    }
    return pixels;
}

// Tiles whose mean colour differs by more than `tolerance` in a channel.
int DifferentTiles(
    const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h, int tile, int tolerance)
{
    int different = 0;
    for (int ty = 0; ty + tile <= h; ty += tile) {
        for (int tx = 0; tx + tile <= w; tx += tile) {
            double sum[2][3] = {};
            for (int y = ty; y < ty + tile; ++y) {
                for (int x = tx; x < tx + tile; ++x) {
                    for (int k = 0; k < 2; ++k) {
                        const uint32_t c = (k ? b : a)[size_t(y) * w + x];
                        sum[k][0] += pgdi::GetRValue(c);
                        sum[k][1] += pgdi::GetGValue(c);
                        sum[k][2] += pgdi::GetBValue(c);
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                if (std::abs(sum[0][c] - sum[1][c]) / (tile * tile) > tolerance) {
                    ++different;
                    break;
                }
            }
        }
    }
    return different;
}

bool IsRedStroke(uint32_t c)
{
    return pgdi::GetRValue(c) > 120 && pgdi::GetGValue(c) < 110 && pgdi::GetBValue(c) < 110;
}

// The share of red pixels of `a` that have a red pixel of `b` within two
// pixels (1 when `a` has none).
double StrokeOverlap(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h)
{
    int total = 0;
    int near = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!IsRedStroke(a[size_t(y) * w + x])) {
                continue;
            }
            ++total;
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy) {
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    found = xx >= 0 && yy >= 0 && xx < w && yy < h && IsRedStroke(b[size_t(yy) * w + xx]);
                }
            }
            near += found ? 1 : 0;
        }
    }
    return total == 0 ? 1.0 : double(near) / total;
}

// The oracle's drawing of the metafile at w x h, through its SVG.
bool OracleDrawing(
    const std::vector<uint8_t>& bytes, bool emf, const Folder& folder, int w, int h, std::vector<uint32_t>& pixels)
{
    const std::string converter = tesstest::FindProgram(emf ? "emf2svg-conv" : "wmf2svg");
    const std::string rsvg = tesstest::FindProgram("rsvg-convert");
    if (converter.empty() || rsvg.empty()) {
        return false;
    }
    const std::string in = folder / (emf ? "in.emf" : "in.wmf");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string svg = folder / "out.svg";
    const auto converted = emf ? tesstest::RunProgram({converter, "-i", in, "-o", svg})
                               : tesstest::RunProgram({converter, "-o", svg, in});
    EXPECT_TRUE(converted.Ok()) << converted.err;
    const std::string png = folder / "out.png";
    const auto drawn = tesstest::RunProgram(
        {rsvg, "-w", std::to_string(w), "-h", std::to_string(h), "--keep-aspect-ratio=false", "-o", png, svg});
    EXPECT_TRUE(drawn.Ok()) << drawn.err;
    int pw = 0, ph = 0;
    if (!ReadPng(png, pw, ph, pixels) || pw != w || ph != h) {
        ADD_FAILURE() << "oracle image " << pw << "x" << ph;
        return false;
    }
    return true;
}

TEST(OxaMetafile, LibEmfScenesDrawAsTheOutsideConverterDrawsThem)
{
    Folder folder;
    constexpr int w = 288;
    constexpr int h = 144;
    for (const char* scene : {"shapes", "mapping", "path", "arcs", "world"}) {
        const std::vector<uint8_t> bytes = MakeLibEmfScene(scene, folder.Path());
        ASSERT_FALSE(bytes.empty()) << scene;
        double pw = 0, ph = 0;
        ASSERT_TRUE(OxaMetafile::GetSizeInPoints(bytes, pw, ph));
        EXPECT_NEAR(pw, 144.0, 0.01) << scene;
        EXPECT_NEAR(ph, 72.0, 0.01) << scene;
        bool played = false;
        const std::vector<uint32_t> ours = PlayToPixels(bytes, w, h, played);
        EXPECT_TRUE(played) << scene;
        std::vector<uint32_t> oracle;
        if (!OracleDrawing(bytes, true, folder, w, h, oracle)) {
            GTEST_SKIP() << "emf2svg-conv or rsvg-convert missing";
        }
        EXPECT_LE(DifferentTiles(ours, oracle, w, h, 12, 40), 2) << scene;
        // Strokes: every red pixel of the oracle has one of ours near it.
        EXPECT_GE(StrokeOverlap(oracle, ours, w, h), 0.95) << scene;
        EXPECT_GE(StrokeOverlap(ours, oracle, w, h), 0.95) << scene;
    }
}

// A saved state restored and a moved window origin, as GDI plays them (the
// outside converter keeps the transform past the restore and ignores the
// origin, so the expectation is worked out by hand): the red rectangle at
// half size in the right half, the blue one in the bottom left quarter's
// left half, the green one a quarter of the width further right.
TEST(OxaMetafile, RestoredStatesAndWindowOriginsFollowTheRules)
{
    Folder folder;
    const std::vector<uint8_t> bytes = MakeLibEmfScene("restore", folder.Path());
    ASSERT_FALSE(bytes.empty());
    bool played = false;
    const std::vector<uint32_t> ours = PlayToPixels(bytes, 288, 144, played);
    ASSERT_TRUE(played);
    auto at = [&ours](int x, int y) { return ours[size_t(y) * 288 + x]; };
    EXPECT_EQ(at(216, 36), pgdi::RGB(220, 30, 30));
    EXPECT_EQ(at(216, 108), pgdi::RGB(255, 255, 255));
    EXPECT_EQ(at(36, 108), pgdi::RGB(30, 60, 220));
    EXPECT_EQ(at(108, 108), pgdi::RGB(30, 170, 60));
    EXPECT_EQ(at(36, 36), pgdi::RGB(255, 255, 255));
}

TEST(OxaMetafile, WmfDrawsAsTheOutsideConverterDrawsIt)
{
    Folder folder;
    const std::vector<uint8_t> bytes = WmfScene();
    double pw = 0, ph = 0;
    ASSERT_TRUE(OxaMetafile::GetSizeInPoints(bytes, pw, ph));
    EXPECT_DOUBLE_EQ(pw, 144.0);
    EXPECT_DOUBLE_EQ(ph, 72.0);
    bool played = false;
    const std::vector<uint32_t> ours = PlayToPixels(bytes, 200, 100, played);
    EXPECT_TRUE(played);
    EXPECT_EQ(ours[size_t(50) * 200 + 50], pgdi::RGB(0xE0, 0, 0));
    EXPECT_EQ(ours[size_t(50) * 200 + 150], pgdi::RGB(0, 0, 0xE0));
    EXPECT_EQ(ours[size_t(2) * 200 + 100], pgdi::RGB(0xF0, 0xF0, 0));
    std::vector<uint32_t> oracle;
    if (!OracleDrawing(bytes, false, folder, 200, 100, oracle)) {
        GTEST_SKIP() << "wmf2svg or rsvg-convert missing";
    }
    EXPECT_LE(DifferentTiles(ours, oracle, 200, 100, 10, 40), 2);
}

// An EMF of the frame 0, 0 .. 2540, 1270 whose reference device has 100
// pixels per 25.4 mm, holding one STRETCHDIBITS of a 2 x 2 DIB (red, green
// / blue, yellow) over the whole picture.
std::vector<uint8_t> DibEmf()
{
    std::vector<uint8_t> bmi;
    Put32(bmi, 40);
    Put32(bmi, 2);
    Put32(bmi, 2); // bottom-up
    Put16(bmi, 1);
    Put16(bmi, 24);
    for (int i = 0; i < 6; ++i) {
        Put32(bmi, 0);
    }
    const std::vector<uint8_t> bits {
        0xFF, 0, 0, 0, 0xFF, 0xFF, 0, 0, // bottom row: blue, yellow (B, G, R)
        0, 0, 0xFF, 0, 0xFF, 0, 0, 0, // top row: red, green
    };
    std::vector<uint8_t> record;
    Put32(record, 81);
    const uint32_t offBmi = 80;
    const uint32_t offBits = offBmi + static_cast<uint32_t>(bmi.size());
    Put32(record, offBits + static_cast<uint32_t>(bits.size()));
    for (uint32_t v : {0u, 0u, 100u, 50u}) {
        Put32(record, v); // bounds
    }
    for (uint32_t v : {0u, 0u, 0u, 0u, 2u, 2u}) {
        Put32(record, v); // destination x, y; source x, y, width, height
    }
    Put32(record, offBmi);
    Put32(record, static_cast<uint32_t>(bmi.size()));
    Put32(record, offBits);
    Put32(record, static_cast<uint32_t>(bits.size()));
    Put32(record, 0); // usage
    Put32(record, 0x00CC0020); // SRCCOPY
    Put32(record, 100);
    Put32(record, 50);
    record.insert(record.end(), bmi.begin(), bmi.end());
    record.insert(record.end(), bits.begin(), bits.end());
    std::vector<uint8_t> end;
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) {
        Put32(end, v);
    }
    std::vector<uint8_t> b;
    Put32(b, 1);
    Put32(b, 88);
    for (uint32_t v : {0u, 0u, 100u, 50u, 0u, 0u, 2540u, 1270u}) {
        Put32(b, v);
    }
    Put32(b, 0x464D4520);
    Put32(b, 0x10000);
    Put32(b, static_cast<uint32_t>(88 + record.size() + end.size()));
    Put32(b, 3);
    Put32(b, 1);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    for (uint32_t v : {100u, 100u, 25u, 25u}) {
        Put32(b, v);
    }
    b.insert(b.end(), record.begin(), record.end());
    b.insert(b.end(), end.begin(), end.end());
    return b;
}

TEST(OxaMetafile, DibBlitsFillTheirRectangle)
{
    bool played = false;
    const std::vector<uint32_t> ours = PlayToPixels(DibEmf(), 100, 50, played);
    ASSERT_TRUE(played);
    // The reference box is 101.6 x 50.8 pixels; the DIB covers 100 x 50 of them.
    EXPECT_EQ(ours[size_t(10) * 100 + 10], pgdi::RGB(255, 0, 0));
    EXPECT_EQ(ours[size_t(10) * 100 + 80], pgdi::RGB(0, 255, 0));
    EXPECT_EQ(ours[size_t(40) * 100 + 10], pgdi::RGB(0, 0, 255));
    EXPECT_EQ(ours[size_t(40) * 100 + 80], pgdi::RGB(255, 255, 0));
    // emf2svg-conv carries the bitmap over as a PNG placed over the whole
    // picture: its pixels, decoded by Python, are the quadrants we drew.
    const std::string converter = tesstest::FindProgram("emf2svg-conv");
    const std::string python = tesstest::FindProgram("python3");
    if (converter.empty() || python.empty()) {
        GTEST_SKIP() << "emf2svg-conv or python3 missing";
    }
    Folder folder;
    const auto bytes = DibEmf();
    std::ofstream(folder / "dib.emf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(tesstest::RunProgram({converter, "-i", folder / "dib.emf", "-o", folder / "dib.svg"}).Ok());
    const auto decoded = tesstest::RunProgram({python, "-c",
        "import base64, io, re, sys\n"
        "from PIL import Image\n"
        "svg = open(sys.argv[1]).read()\n"
        "m = re.search(r'<image width=\"([0-9.]+)\" height=\"([0-9.]+)\" x=\"([0-9.]+)\" "
        "y=\"([0-9.]+)\"[^>]*base64,([^\"]+)', svg)\n"
        "im = Image.open(io.BytesIO(base64.b64decode(m.group(5)))).convert('RGB')\n"
        "print(*[float(v) for v in m.groups()[:4]], *[c for p in im.getdata() for c in p])\n",
        folder / "dib.svg"});
    ASSERT_TRUE(decoded.Ok()) << decoded.err;
    std::istringstream numbers(decoded.out);
    double width = 0, height = 0, x = 0, y = 0;
    numbers >> width >> height >> x >> y;
    EXPECT_NEAR(width, 100.0, 0.5);
    EXPECT_NEAR(height, 50.0, 0.5);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    const size_t probes[4]
        = {size_t(10) * 100 + 10, size_t(10) * 100 + 80, size_t(40) * 100 + 10, size_t(40) * 100 + 80};
    for (size_t probe : probes) {
        int r = 0, g = 0, b = 0;
        numbers >> r >> g >> b;
        EXPECT_EQ(ours[probe], pgdi::RGB(r, g, b)) << probe;
    }
}

TEST(OxaMetafile, NaturalSizesInPoints)
{
    // A WMF box of 1440 x 720 at 1440 units per inch: 2540 x 1270 hundredths
    // of a millimetre, 72 x 36 points.
    double w = 0, h = 0;
    ASSERT_TRUE(OxaMetafile::GetSizeInPoints(MakeWmf(1440, 720, 1440, {}), w, h));
    EXPECT_DOUBLE_EQ(w, 72.0);
    EXPECT_DOUBLE_EQ(h, 36.0);
    // Damaged boxes are refused rather than divided by or wrapped.
    EXPECT_FALSE(OxaMetafile::GetSizeInPoints(MakeWmf(1440, 720, 0, {}), w, h));
    EXPECT_FALSE(OxaMetafile::GetSizeInPoints(MakeWmf(-10, 720, 1440, {}), w, h));
    EXPECT_FALSE(OxaMetafile::GetSizeInPoints(MakeWmf(0, 0, 1440, {}), w, h));
}

TEST(OxaMetafile, DamagedRecordsEndPlaybackWithoutHarm)
{
    const std::vector<uint8_t> good = WmfScene();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = good;
        b[40] = 0xFF; // first record's size beyond the file
        b[41] = 0xFF;
        cases.push_back({"record size beyond the file", b});
    }
    cases.push_back({"polygon count beyond its record", MakeWmf(100, 100, 100, {{0x0324, 30000, 0, 0, 10, 10}})});
    cases.push_back({"object index beyond the table", MakeWmf(100, 100, 100, {{0x012D, 500}})});
    cases.push_back({"negative text length", MakeWmf(100, 100, 100, {{0x0521, -5, 0, 0}})});
    cases.push_back({"window of no extent", MakeWmf(100, 100, 100, {{0x020C, 0, 0}, {0x041B, 10, 10, 0, 0}})});
    for (const Case& c : cases) {
        bool played = true;
        PlayToPixels(c.bytes, 20, 20, played);
        (void)played;
    }
    bool played = true;
    PlayToPixels(cases[0].bytes, 20, 20, played);
    EXPECT_FALSE(played);
    PlayToPixels(cases[1].bytes, 20, 20, played);
    EXPECT_FALSE(played);
    PlayToPixels(cases[2].bytes, 20, 20, played);
    EXPECT_FALSE(played);

    // Deep SaveDC nesting is bounded and the caller's context comes back.
    std::vector<std::vector<int>> saves(200, {0x001E});
    saves.push_back({0x0127, -1});
    auto dc = pgdi::CreateMemoryDC(96);
    dc->SelectBitmap(dc->CreateCompatibleBitmap(10, 10));
    const int depth = dc->SaveDepth();
    EXPECT_TRUE(OxaMetafile::Play(MakeWmf(10, 10, 10, saves), *dc, pgdi::RECT {0, 0, 10, 10}));
    EXPECT_EQ(dc->SaveDepth(), depth);
    EXPECT_EQ(dc->GetGraphicsMode(), pgdi::GM_COMPATIBLE);
}

// An EMF of the frame 0, 0 .. side, side pixels (96 per inch) holding the
// records (type, parameter words).
std::vector<uint8_t> MakeEmf(int side, const std::vector<std::vector<uint32_t>>& records)
{
    std::vector<uint8_t> body;
    for (const auto& record : records) {
        Put32(body, record[0]);
        Put32(body, static_cast<uint32_t>(4 * (record.size() + 1)));
        for (size_t i = 1; i < record.size(); ++i) {
            Put32(body, record[i]);
        }
    }
    for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) { // EOF
        Put32(body, v);
    }
    const uint32_t frame = static_cast<uint32_t>(side * 2540 / 96);
    std::vector<uint8_t> b;
    for (uint32_t v : {1u, 88u, 0u, 0u, uint32_t(side), uint32_t(side), 0u, 0u, frame, frame, 0x464D4520u, 0x10000u,
             uint32_t(88 + body.size()), uint32_t(records.size() + 2), 1u, 0u, 0u, 96u, 96u, 254u, 254u}) {
        Put32(b, v);
    }
    b.resize(88);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(OxaMetafile, ClipWorkEndsPlaybackPastItsBudget)
{
    // A clip of 8000 rectangles in a staircase (one record of 128 KB),
    // saved and restored over and over: each copy costs the whole region.
    // Without a budget 6000 pairs played on for many seconds; past it the
    // playback ends. A few pairs play whole.
    constexpr int kSteps = 8000;
    std::vector<uint32_t> clip {75, 32 + 16 * kSteps, 5, 32, 1, kSteps, 16 * kSteps, 0, 0, kSteps, 2 * kSteps};
    for (uint32_t i = 0; i < kSteps; ++i) {
        for (uint32_t v : {i, 2 * i, i + 3, 2 * i + 1}) {
            clip.push_back(v);
        }
    }
    auto saves = [&](int pairs) {
        std::vector<std::vector<uint32_t>> records {clip};
        for (int i = 0; i < pairs; ++i) {
            records.push_back({33}); // SaveDC
            records.push_back({34, uint32_t(-1)}); // RestoreDC
        }
        return MakeEmf(2 * kSteps, records);
    };
    pgdi::RecordingDC few(2 * kSteps, 2 * kSteps, 96);
    EXPECT_TRUE(OxaMetafile::Play(saves(10), few, pgdi::RECT {0, 0, 2 * kSteps, 2 * kSteps}));

    pgdi::RecordingDC many(2 * kSteps, 2 * kSteps, 96);
    const auto cpuBefore = tesstest::ThreadCpuTime();
    EXPECT_FALSE(OxaMetafile::Play(saves(6000), many, pgdi::RECT {0, 0, 2 * kSteps, 2 * kSteps}));
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, std::chrono::milliseconds(30000));
    EXPECT_EQ(many.SaveDepth(), 0);
}

TEST(OxaMetafile, EmfWithoutReferenceSizeStillPlays)
{
    Folder folder;
    std::vector<uint8_t> bytes = MakeLibEmfScene("shapes", folder.Path());
    ASSERT_GE(bytes.size(), 88u);
    for (size_t at : {72, 76, 80, 84}) { // device pixels and millimetres
        bytes[at] = bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
    }
    bool played = false;
    PlayToPixels(bytes, 40, 20, played);
    EXPECT_TRUE(played);
}

// Fixed-seed mutations of both kinds of metafile: every one plays or is
// refused without a fault under the sanitizers.
TEST(OxaMetafile, MutatedMetafilesNeverFault)
{
    Folder folder;
    const std::vector<std::vector<uint8_t>> seeds {
        MakeLibEmfScene("shapes", folder.Path()), MakeLibEmfScene("path", folder.Path()), WmfScene()};
    std::mt19937 random(20261212);
    auto dc = pgdi::CreateMemoryDC(96);
    dc->SelectBitmap(dc->CreateCompatibleBitmap(32, 16));
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = seeds[round % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes[at] = 0xFF;
                break;
            case 2:
                bytes.resize(at + 1);
                break;
            default:
                bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            }
        }
        OxaMetafile::Play(bytes, *dc, pgdi::RECT {0, 0, 32, 16});
        double w = 0, h = 0;
        OxaMetafile::GetSizeInPoints(bytes, w, h);
    }
    EXPECT_EQ(dc->SaveDepth(), 0);
}

} // namespace
