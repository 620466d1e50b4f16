/*
 * Tests MethodHalftone against the refmodel reference for each halftone type, comparing the mono
 * output bit by bit with the model's expected black pixels. Sources are gray rasters built by
 * NewKind, or an rgb raster whose gray levels feed the model. Helper functions read the published
 * variable-coefficient rows from testdata and mirror them to 256 levels. They also build a
 * gradient that varies by row and flatten a raster into row-major levels. Further tests cover
 * ordered-dither settings and a transfer table, mean-level keeping under diffusion, small worked
 * examples, other source and destination kinds, and ThresholdMatrix sizing.
 */
#include "render/graphics/method.h"

#include "render/graphics/graphics_test_support.h"

#include "platform/text/number.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace KelvGraphics;
using graphicstest::NewKind;

namespace {

// The published coefficient rows for levels 0 to 127, read from testdata.
std::vector<std::array<int, 4>> PublishedCoefficients()
{
    // If the file cannot be opened the loop reads nothing and an empty vector comes back, which
    // the size check in the table test then reports.
    std::ifstream in(std::string(TESS_SOURCE_DIR) + "/testdata/variable_coefficients.txt");
    std::vector<std::array<int, 4>> rows;
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The four numbers follow the first colon; with no colon, find returns npos and npos + 1
        // wraps to 0, so the whole line is parsed.
        std::istringstream words(line.substr(line.find(':') + 1));
        std::array<int, 4> row {};
        std::string word;
        for (int& value : row) {
            words >> word;
            // A failed parse is a non-fatal expectation naming the line; the row is still kept.
            EXPECT_TRUE(ptext::ParseInt(word, value)) << line;
        }
        rows.push_back(row);
    }
    return rows;
}

// Builds the 256-level table from the 128 published rows by mirroring, so level v and level 255 -
// v share a row (level 200 takes row 55). Levels past a short file stay all zeros.
std::vector<std::array<int, 4>> AllCoefficients()
{
    std::vector<std::array<int, 4>> half = PublishedCoefficients();
    std::vector<std::array<int, 4>> all(256);
    for (size_t v = 0; v < half.size() && v < 128; ++v) {
        all[v] = half[v];
        all[255 - v] = half[v];
    }
    return all;
}

TEST(HalftoneCoefficients, TheFullTableMatchesThePublishedRowsAndTheExamples)
{
    const auto published = PublishedCoefficients();
    ASSERT_EQ(published.size(), 128u);
    const auto& table = MethodHalftone::VariableCoefficients();
    for (int v = 0; v < 256; ++v) {
        // Mirrors the level the same way AllCoefficients does: level 192 is checked against
        // published row 63.
        const auto& row = published[static_cast<size_t>(v < 128 ? v : 255 - v)];
        const auto& c = table[static_cast<size_t>(v)];
        EXPECT_EQ((std::array<int, 4> {c.next, c.belowBehind, c.below, c.sum}), row) << "level " << v;
        // The sum field must equal the three weights added, e.g. 13 + 0 + 5 = 18 for level 0.
        EXPECT_EQ(c.next + c.belowBehind + c.below, c.sum) << "level " << v;
    }
    auto entry = [&](int v) {
        const auto& c = table[static_cast<size_t>(v)];
        return std::array<int, 4> {c.next, c.belowBehind, c.below, c.sum};
    };
    // Spot checks: levels 0 and 1 share a row, and 127 and 128 share one through the mirror. Level
    // 129 is row 126 and level 192 is row 63.
    EXPECT_EQ(entry(0), (std::array<int, 4> {13, 0, 5, 18}));
    EXPECT_EQ(entry(1), (std::array<int, 4> {13, 0, 5, 18}));
    EXPECT_EQ(entry(2), (std::array<int, 4> {21, 0, 10, 31}));
    EXPECT_EQ(entry(5), (std::array<int, 4> {47, 3, 28, 78}));
    EXPECT_EQ(entry(32), (std::array<int, 4> {108, 67, 56, 231}));
    EXPECT_EQ(entry(127), (std::array<int, 4> {4, 1, 1, 6}));
    EXPECT_EQ(entry(128), (std::array<int, 4> {4, 1, 1, 6}));
    EXPECT_EQ(entry(129), (std::array<int, 4> {395, 104, 101, 600}));
    EXPECT_EQ(entry(192), (std::array<int, 4> {307, 303, 6, 616}));
}

// A gray gradient that also varies by row; its width leaves a partial byte.
std::unique_ptr<Raster> Gradient(int32_t w, int32_t h)
{
    auto gray = NewKind("gray");
    EXPECT_TRUE(gray->Create(w, h, 1));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // The level is x * 255 / (w - 1) plus 7 per row, modulo 256, so w must exceed 1. With
            // w = 67, x = 66 and y = 1, this gives (255 + 7) % 256 = 6.
            gray->SetPixel(x, y, static_cast<uint32_t>((x * 255 / (w - 1) + 7 * y) % 256));
        }
    }
    return gray;
}

refmodel::Levels LevelsOf(const Raster& gray)
{
    refmodel::Levels levels;
    for (int32_t y = 0; y < gray.GetHeight(); ++y) {
        for (int32_t x = 0; x < gray.GetWidth(); ++x) {
            // Row-major order, so the level of (x, y) sits at y * width + x, the same index
            // SameBits uses.
            levels.push_back(static_cast<int>(gray.GetPixel(x, y)));
        }
    }
    return levels;
}

::testing::AssertionResult SameBits(const Raster& mono, const refmodel::Bits& black)
{
    for (int32_t y = 0; y < mono.GetHeight(); ++y) {
        for (int32_t x = 0; x < mono.GetWidth(); ++x) {
            // A mono value of 1 counts as black; the first mismatch is reported with its
            // coordinates.
            if ((mono.GetPixel(x, y) == 1) != black[static_cast<size_t>(y) * mono.GetWidth() + x]) {
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Turns a braced list into a vector so it can stand in the Case initializers below.
std::vector<int> MatrixOf(std::initializer_list<int> values)
{
    return values;
}

TEST(Halftone, EveryTypeOnAGradientGivesTheModelsBits)
{
    const int32_t w = 67;
    const int32_t h = 23;
    auto source = Gradient(w, h);
    const refmodel::Levels levels = LevelsOf(*source);
    // The 4 × 4 Bayer matrix in row-major order, scaled by 16.
    const std::vector<int> bayer4 = MatrixOf({0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80});
    struct Case {
        const char* name;
        int32_t type;
        refmodel::Bits expected;
    };
    // Types 0 to 6 each have a model; type 9 is expected to fall back to ordered dither. The last
    // argument of each Diffuse call is the divisor for its taps: 16, 8, 42 and 48.
    const Case cases[] = {
        {"threshold", 0, refmodel::Threshold(levels, 127)},
        {"ordered", 1, refmodel::OrderedDither(levels, w, h, bayer4, 4, 1.0)},
        {"unknown type dithers", 9, refmodel::OrderedDither(levels, w, h, bayer4, 4, 1.0)},
        {"floyd-steinberg", 2, refmodel::Diffuse(levels, w, h, refmodel::FloydSteinbergTaps(), 16)},
        {"three neighbours", 3, refmodel::Diffuse(levels, w, h, refmodel::ThreeNeighbourTaps(), 8)},
        {"stucki", 4, refmodel::Diffuse(levels, w, h, refmodel::StuckiTaps(), 42)},
        {"jarvis", 5, refmodel::Diffuse(levels, w, h, refmodel::JarvisTaps(), 48)},
        {"variable", 6, refmodel::DiffuseVariable(levels, w, h, AllCoefficients())},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so no setting carries over.
        MethodHalftone halftone;
        halftone.SetType(c.type);
        RasterMono mono;
        ASSERT_TRUE(halftone.Apply(*source, mono)) << c.name;
        // The 67-pixel width fills 8 bytes plus 3 bits, so byte 8 of the last row holds 5 bits of
        // padding that the check masks with 0x1F.
        EXPECT_TRUE(SameBits(mono, c.expected)) << c.name;
        // The bits after the width stay clear.
        EXPECT_EQ(mono.GetRow(h - 1)[8] & 0x1F, 0) << c.name;
    }
}

TEST(Halftone, OrderedDitherSettings)
{
    const int32_t w = 45;
    const int32_t h = 17;
    auto source = Gradient(w, h);
    const refmodel::Levels levels = LevelsOf(*source);
    struct Case {
        int32_t size;
        int32_t variant;
        double factor;
        std::vector<int> matrix;
        int side;
    };
    const Case cases[] = {
        {4, 2, 1.0, MatrixOf({7, 23, 39, 55, 71, 87, 103, 119, 135, 151, 167, 183, 199, 215, 231, 247}), 4},
        {4, 3, 2.2, MatrixOf({7, 103, 151, 247, 183, 215, 39, 71, 119, 23, 231, 135, 199, 167, 87, 55}), 4},
        {4, 1, 0.5, MatrixOf({7, 135, 39, 167, 199, 71, 231, 103, 55, 183, 23, 151, 247, 119, 215, 87}), 4},
        {8, 5, 1.0,
            MatrixOf({0, 128, 32, 160, 8, 136, 40, 168, 192, 64, 224, 96, 200, 72, 232, 104, 48, 176, 16, 144, 56, 184,
                24, 152, 240, 112, 208, 80, 248, 120, 216, 88, 12, 140, 44, 172, 4, 132, 36, 164, 204, 76, 236, 108,
                196, 68, 228, 100, 60, 188, 28, 156, 52, 180, 20, 148, 252, 124, 220, 92, 244, 116, 212, 84}),
            8},
        {3, 0, 30.0,
            MatrixOf({103, 60, 117, 224, 152, 209, 46, 3, 17, 131, 245, 160, 88, 32, 74, 188, 181, 230, 216, 145, 202,
                110, 67, 124, 138, 252, 167, 53, 10, 24, 195, 174, 238, 96, 39, 81}),
            6},
    };
    for (const Case& c : cases) {
        MethodHalftone halftone;
        halftone.SetType(kHalftoneOrderedDither);
        halftone.SetMatrixSize(c.size);
        halftone.SetMatrixVariant(c.variant);
        halftone.SetFactor(c.factor);
        RasterMono mono;
        ASSERT_TRUE(halftone.Apply(*source, mono));
        // SetFactor keeps factors within 0.1 to 10, and GetFactor reports the kept value. The case
        // asking 30.0 is dithered at 10.0, while 0.5 and 2.2 pass unchanged.
        const double factor = std::clamp(c.factor, 0.1, 10.0);
        EXPECT_EQ(halftone.GetFactor(), factor);
        EXPECT_TRUE(SameBits(mono, refmodel::OrderedDither(levels, w, h, c.matrix, c.side, factor)))
            << c.size << "/" << c.variant;
    }

    // A transfer table of its own, through its entries' low bytes.
    std::array<int32_t, 256> table {};
    for (int v = 0; v < 256; ++v) {
        // The 0x100 above each low byte must be ignored; the low byte 255 - v inverts each level.
        table[static_cast<size_t>(v)] = 0x100 + (255 - v);
    }
    MethodHalftone halftone;
    halftone.SetTransferTable(&table);
    RasterMono mono;
    ASSERT_TRUE(halftone.Apply(*source, mono));
    // The expected bits are the default 4 × 4 Bayer dither at factor 1 of the inverted levels.
    refmodel::Levels inverted = levels;
    for (int& level : inverted) {
        level = 255 - level;
    }
    EXPECT_TRUE(SameBits(mono,
        refmodel::OrderedDither(inverted, w, h,
            MatrixOf({0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80}), 4, 1.0)));
}

TEST(Halftone, DiffusionKeepsTheMeanLevel)
{
    // With a width of 256, column x holds level x in every row.
    const int32_t w = 256;
    const int32_t h = 48;
    auto source = NewKind("gray");
    ASSERT_TRUE(source->Create(w, h, 1));
    double mean = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            source->SetPixel(x, y, static_cast<uint32_t>(x));
            mean += x;
        }
    }
    // The mean of 0 to 255 is 127.5.
    mean /= w * h;
    // Types 2 to 6 are the error-diffusion kinds tested above.
    for (int32_t type = 2; type <= 6; ++type) {
        MethodHalftone halftone;
        halftone.SetType(type);
        RasterMono mono;
        ASSERT_TRUE(halftone.Apply(*source, mono));
        double out = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Black counts as level 0 and white as 255; the tolerance is 1 % of 255, about
                // 2.55 levels.
                out += mono.GetPixel(x, y) == 1 ? 0 : 255;
            }
        }
        out /= w * h;
        EXPECT_NEAR(out, mean, 0.01 * 255) << "type " << type;
    }
}

TEST(Halftone, WorkedExamples)
{
    auto gray = NewKind("gray");
    ASSERT_TRUE(gray->Create(2, 1, 1));
    // The threshold at 127 turns 127 black and 128 white.
    gray->SetPixel(0, 0, 127);
    gray->SetPixel(1, 0, 128);
    MethodHalftone threshold;
    threshold.SetType(kHalftoneThreshold);
    RasterMono mono;
    ASSERT_TRUE(threshold.Apply(*gray, mono));
    EXPECT_EQ(mono.GetPixel(0, 0), 1u);
    EXPECT_EQ(mono.GetPixel(1, 0), 0u);

    // Uniform 128 by the 4 × 4 Bayer matrix: the elements 128 and above.
    auto mid = NewKind("gray");
    ASSERT_TRUE(mid->Create(8, 8, 1));
    mid->FillRect(0, 0, 8, 8, 128);
    MethodHalftone ordered;
    // No type is set, so the default is ordered. The 8 × 8 raster holds four copies of the matrix,
    // each with 8 of its 16 elements at 128 or above, so 32 pixels are black.
    ASSERT_TRUE(ordered.Apply(*mid, mono));
    int black = 0;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            black += static_cast<int>(mono.GetPixel(x, y));
        }
    }
    EXPECT_EQ(black, 32);

    // Black stays black under type 6 whatever error reaches it.
    auto dots = NewKind("gray");
    ASSERT_TRUE(dots->Create(40, 10, 1));
    dots->FillRect(0, 0, 40, 10, 250);
    // Black dots at (i, i % 10) for i = 0, 3, ..., 39, 14 of them, among level 250.
    for (int32_t i = 0; i < 40; i += 3) {
        dots->SetPixel(i, i % 10, 0);
    }
    MethodHalftone variable;
    variable.SetType(kHalftoneVariableCoefficient);
    ASSERT_TRUE(variable.Apply(*dots, mono));
    for (int32_t i = 0; i < 40; i += 3) {
        EXPECT_EQ(mono.GetPixel(i, i % 10), 1u) << i;
    }
}

TEST(Halftone, OtherSourcesAndDestinations)
{
    // An rgb source halftones its gray levels; a gray destination takes 0
    // and 255.
    auto rgb = graphicstest::RandomRaster("rgb", 23, 9, 4);
    refmodel::Levels levels;
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 23; ++x) {
            // Red is taken from the low byte, green from the next and blue from bits 16 to 23.
            const uint32_t v = rgb->GetPixel(x, y);
            levels.push_back(refmodel::GrayOf(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
        }
    }
    MethodHalftone floyd;
    floyd.SetType(kHalftoneFloydSteinberg);
    RasterGray gray;
    // The gray destination receives 0 for black and 255 for white.
    ASSERT_TRUE(floyd.Apply(*rgb, gray));
    const refmodel::Bits expected = refmodel::Diffuse(levels, 23, 9, refmodel::FloydSteinbergTaps(), 16);
    for (int32_t y = 0; y < 9; ++y) {
        for (int32_t x = 0; x < 23; ++x) {
            EXPECT_EQ(gray.GetPixel(x, y), expected[static_cast<size_t>(y) * 23 + x] ? 0u : 255u);
        }
    }

    // The same raster is refused; a mono source is copied.
    EXPECT_FALSE(floyd.Apply(gray, gray));
    auto mono = graphicstest::RandomRaster("mono", 13, 3);
    RasterMono copy;
    // A mono source is copied as it is, whatever the type.
    ASSERT_TRUE(floyd.Apply(*mono, copy));
    EXPECT_TRUE(graphicstest::SamePixels(copy, *mono));
    RasterGray empty;
    // A raster never created is refused.
    EXPECT_FALSE(floyd.Apply(empty, copy));
}

TEST(ThresholdMatrix, ResizeTakesTheFloorOfTheRoot)
{
    struct Case {
        int32_t n;
        bool ok;
        int32_t side;
        int32_t length;
    };
    // Resize accepts only n of 4 or more, with side = floor(sqrt(n)) and length n itself: 5 gives
    // side 2, and 17 gives side 4. Values below 4, 1 included, fail and leave side and length 0.
    const Case cases[] = {{0, false, 0, 0}, {-4, false, 0, 0}, {1, false, 0, 0}, {3, false, 0, 0}, {4, true, 2, 4},
        {5, true, 2, 5}, {16, true, 4, 16}, {17, true, 4, 17}, {36, true, 6, 36}};
    for (const Case& c : cases) {
        ThresholdMatrix matrix;
        EXPECT_EQ(matrix.Resize(c.n), c.ok) << c.n;
        EXPECT_EQ(matrix.GetSide(), c.side) << c.n;
        EXPECT_EQ(matrix.GetLength(), c.length) << c.n;
    }
    ThresholdMatrix matrix;
    const int32_t values[] = {0x101, 0x202, 0x303, 0x404};
    // Four values set a 2 × 2 matrix from their low bytes 1 to 4. At's first argument picks the
    // row, so At(1, 0) reads element 2, which is 3.
    ASSERT_TRUE(matrix.AssignLowBytes(values));
    EXPECT_EQ(matrix.At(1, 0), 3);
    ThresholdMatrix copy;
    ASSERT_TRUE(copy.Assign(matrix));
    EXPECT_EQ(copy.At(1, 1), 4);
    // An empty list is refused.
    EXPECT_FALSE(copy.AssignLowBytes({}));
}

} // namespace
