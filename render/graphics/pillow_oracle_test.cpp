// The raster library against Pillow (Debian's python3-pil), an image
// library of its own: quarter turns, mirrors, flattening and palette
// conversions of rgb rasters compared exactly, and scaling within one level
// where the two filters compute the same thing.
#include "render/graphics/method.h"

#include "render/graphics/graphics_test_support.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace KelvGraphics;
using graphicstest::RandomRaster;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory from mkdtemp for the files passed to and from Pillow;
// TearDown removes it.
class PillowOracle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array, not a
        // string literal.
        char name[] = "/tmp/pillow-oracle-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(m_dir, ec);
    }

    // Gives Pillow's mode name for the raster's kind. Every kind not named here, indexed8 among
    // them, is sent as "P" with a palette file.
    static std::string Mode(const Raster& raster)
    {
        if (raster.IsKind("rgb")) {
            return "RGB";
        }
        if (raster.IsKind("gray")) {
            return "L";
        }
        if (raster.IsKind("mono")) {
            return "1";
        }
        return "P";
    }

    // Pillow's answer for a raster as raw bytes; the rows of the raster are
    // handed over without their padding.
    std::string Ask(const Raster& raster, const std::string& operation, std::vector<std::string> args = {})
    {
        const std::string input = (m_dir / "in.raw").string();
        const std::string output = (m_dir / "out.raw").string();
        {
            std::ofstream out(input, std::ios::binary);
            // Bytes a row holds without padding, rounded up to whole bytes: a mono row of 37
            // pixels is (37 + 7) / 8 = 5 bytes, an rgb row of 53 pixels is 159.
            const auto rowBytes = static_cast<std::streamsize>(
                (static_cast<int64_t>(raster.GetWidth()) * raster.GetBitsPerPixel() + 7) / 8);
            for (int32_t y = 0; y < raster.GetHeight(); ++y) {
                out.write(reinterpret_cast<const char*>(raster.GetRow(y)), rowBytes);
            }
        }
        if (const RasterIndexed8* indexed = AsIndexed8(raster)) {
            const std::string palette = (m_dir / "palette.raw").string();
            std::ofstream out(palette, std::ios::binary);
            // Always 256 entries (768 bytes); indices past the raster's palette are sent as zero
            // entries.
            for (size_t i = 0; i < 256; ++i) {
                const PaletteEntry e = i < indexed->Palette().size() ? indexed->Palette()[i] : PaletteEntry {};
                out.put(static_cast<char>(e.red)).put(static_cast<char>(e.green)).put(static_cast<char>(e.blue));
            }
            // The palette file goes in front of the caller's arguments.
            args.insert(args.begin(), palette);
        }
        // The script takes the operation, mode, width, height, input and output paths, then the
        // operation's own arguments.
        std::vector<std::string> command
            = {"/usr/bin/python3", std::string(TESS_SOURCE_DIR) + "/testdata/pillow_oracle.py", operation, Mode(raster),
                std::to_string(raster.GetWidth()), std::to_string(raster.GetHeight()), input, output};
        command.insert(command.end(), args.begin(), args.end());
        tesstest::RunOptions options;
        options.timeout = std::chrono::seconds(20);
        const tesstest::RunResult run = tesstest::RunProgram(command, options);
        // A failed run only marks the test failed; the output file is still read.
        EXPECT_EQ(run.exitCode, 0) << "Pillow (python3-pil, scripts/install-deps) failed: " << run.out << run.err;
        std::ifstream in(output, std::ios::binary);
        // A missing output file gives an empty string, which then fails the comparison.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The rgb pixels of a raster as Pillow writes them.
    static std::string RgbBytes(const Raster& rgb)
    {
        std::string bytes;
        for (int32_t y = 0; y < rgb.GetHeight(); ++y) {
            // Copies width × 3 bytes of each row, leaving out the row padding, to match Pillow's
            // unpadded output.
            bytes.append(reinterpret_cast<const char*>(rgb.GetRow(y)), static_cast<size_t>(rgb.GetWidth()) * 3);
        }
        return bytes;
    }

    fs::path m_dir;
};

TEST_F(PillowOracle, QuarterTurnsAndMirrorsOfRgb)
{
    const struct {
        const char* name;
        std::function<std::unique_ptr<Method>()> make;
    } cases[] = {
        {"ROTATE_90", [] { return std::make_unique<MethodRotate>(90); }},
        {"ROTATE_180", [] { return std::make_unique<MethodRotate>(180); }},
        {"ROTATE_270", [] { return std::make_unique<MethodRotate>(270); }},
        {"FLIP_LEFT_RIGHT", [] { return std::make_unique<MethodMirror>(false, true); }},
        {"FLIP_TOP_BOTTOM", [] { return std::make_unique<MethodMirror>(true, false); }},
    };
    // The sides are unequal, so a wrong quarter turn cannot go unnoticed.
    auto rgb = RandomRaster("rgb", 53, 37, 12, 4);
    for (const auto& c : cases) {
        RasterRGB ours;
        ASSERT_TRUE(c.make()->Apply(*rgb, ours)) << c.name;
        EXPECT_EQ(RgbBytes(ours), Ask(*rgb, "transpose", {c.name})) << c.name;
    }
}

TEST_F(PillowOracle, FlattenOfRgb)
{
    auto rgb = RandomRaster("rgb", 41, 23, 13);
    // RandomRaster repeats a few exact colours; take one of them as the key.
    rgb->SetTransparentColor(OxaColorValue::RGB(0x99, 0x66, 0x33));
    MethodFlattenTransparency flatten(OxaColorValue::RGB(10, 200, 30));
    RasterRGB ours;
    ASSERT_TRUE(flatten.Apply(*rgb, ours));
    // At least one pixel must carry the key colour, or the test would compare two copies of the
    // input.
    EXPECT_NE(RgbBytes(ours), RgbBytes(*rgb)); // there was something to flatten
    // The key 0x99, 0x66, 0x33 in decimal, then the background colour.
    EXPECT_EQ(RgbBytes(ours), Ask(*rgb, "flatten", {"153", "102", "51", "10", "200", "30"}));
}

TEST_F(PillowOracle, PaletteConversions)
{
    // rgb reduced to a palette and read back by Pillow gives the rgb raster.
    auto rgb = RandomRaster("rgb", 16, 15, 14);
    RasterIndexed8 indexed;
    MethodColorReduce reduce;
    ASSERT_TRUE(reduce.Apply(*rgb, indexed));
    EXPECT_EQ(RgbBytes(*rgb), Ask(indexed, "to_rgb"));

    // Palette, gray and mono rasters into rgb.
    for (const char* kind : {"indexed8", "gray", "mono"}) {
        auto source = RandomRaster(kind, 37, 11, 15);
        if (std::string(kind) == "indexed8") {
            SetStandardPalette(*source, 125); // an entry for every index used
        }
        RasterRGB ours;
        MethodCopy copy;
        ASSERT_TRUE(copy.Apply(*source, ours)) << kind;
        EXPECT_EQ(RgbBytes(ours), Ask(*source, "to_rgb")) << kind;
    }
}

TEST_F(PillowOracle, ScalingWhereTheFiltersMatch)
{
    auto rgb = RandomRaster("rgb", 60, 36, 16);
    struct Case {
        int32_t width;
        int32_t height;
        int32_t mode;
        const char* filter;
    };
    // From 60 × 36: factors 2, 3 and 4 both ways, then 3 across and 2 down; enlargements by 2 and
    // 3; nearest by 3, and by 2 across only.
    const Case cases[] = {
        {30, 18, kScaleAreaAverage, "BOX"}, // reductions by whole factors
        {20, 12, kScaleAreaAverage, "BOX"},
        {15, 9, kScaleAreaAverage, "BOX"},
        {20, 18, kScaleAreaAverage, "BOX"},
        {120, 72, kScaleAreaAverage, "BOX"}, // enlargements by whole factors
        {180, 108, kScaleAreaAverage, "BOX"},
        {180, 108, kScaleNearest, "NEAREST"},
        {120, 36, kScaleNearest, "NEAREST"},
    };
    for (const Case& c : cases) {
        RasterRGB ours;
        MethodScale scale;
        scale.SetMode(c.mode);
        scale.SetTarget(c.width, c.height);
        ASSERT_TRUE(scale.Apply(*rgb, ours));
        const std::string theirs = Ask(*rgb, "resize", {std::to_string(c.width), std::to_string(c.height), c.filter});
        const std::string mine = RgbBytes(ours);
        // Equal sizes first, so the loop below compares byte for byte.
        ASSERT_EQ(mine.size(), theirs.size());
        int worst = 0;
        for (size_t i = 0; i < mine.size(); ++i) {
            // Each byte is read as uint8_t before subtracting, so bytes above 127 are not taken as
            // negative.
            worst = std::max(worst, std::abs(static_cast<uint8_t>(mine[i]) - static_cast<uint8_t>(theirs[i])));
        }
        // Rounding may differ by one level; more than that fails.
        EXPECT_LE(worst, 1) << c.width << "x" << c.height << " " << c.filter;
    }
}

// Black and white averaged into grey: Pillow's box filter over the picture
// as grey levels.
TEST_F(PillowOracle, MonoAveragedIntoGrey)
{
    auto mono = RandomRaster("mono", 60, 36, 17);
    for (const auto& [width, height] :
        {std::pair {30, 18}, std::pair {20, 12}, std::pair {15, 9}, std::pair {12, 18}}) {
        RasterGray ours;
        MethodScale scale;
        scale.SetMode(kScaleAreaAverage);
        scale.SetTarget(width, height);
        ASSERT_TRUE(scale.Apply(*mono, ours));
        const std::string theirs = Ask(*mono, "resize_grey", {std::to_string(width), std::to_string(height)});
        // Pillow's grey output is one unpadded byte a pixel, so pixel (x, y) is at y × width + x.
        ASSERT_EQ(theirs.size(), size_t(width) * height);
        int worst = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                worst = std::max(worst, std::abs(int(ours.GetRow(y)[x]) - int(uint8_t(theirs[size_t(y * width + x)]))));
            }
        }
        EXPECT_LE(worst, 1) << width << "x" << height;
    }
}

} // namespace
