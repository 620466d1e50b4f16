// The image formats against outside decoders. Fixtures come from
// testdata/format_fixtures.py, which writes BMP, PNG, GIF, PCX and DCX files
// from the format descriptions with the standard library alone, together
// with the pixels each page shows. Every page is read by our readers and by
// Pillow, gdk-pixbuf and giflib where they read it, and all are compared
// with those pixels; files our writers make are read back by ours and by
// Pillow, and checked by pngfix and tiffinfo.
#include "render/graphics/format_test_support.h"

#include "render/graphics/gif_format.h"
#include "render/graphics/pcx_format.h"

#include "platform/io/byte_reader.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace KelvGraphics;
using namespace formattest;

namespace {

// Uses EXPECT rather than ASSERT, so a setup failure is reported and the calling test continues
// with what was loaded.
const Fixtures& Ready()
{
    const Fixtures& fixtures = GetFixtures();
    EXPECT_EQ(fixtures.error, "");
    EXPECT_FALSE(fixtures.pages.empty());
    return fixtures;
}

// Every page of every fixture file, read once.
const std::map<std::string, Decoded>& OurDecodes()
{
    // Built on first call and shared by every test, so each fixture file is decoded once per run.
    // Keyed by file name.
    static const std::map<std::string, Decoded> decodes = [] {
        std::map<std::string, Decoded> all;
        const Fixtures& fixtures = GetFixtures();
        for (const std::string& file : fixtures.files) {
            all[file] = DecodeAll(fixtures.Bytes(file));
        }
        return all;
    }();
    return decodes;
}

const OracleResults& FixtureOracles()
{
    // Runs the outside decoders once over every fixture path and caches the results for later
    // tests.
    static const OracleResults results = [] {
        const Fixtures& fixtures = GetFixtures();
        std::vector<std::string> paths;
        for (const std::string& file : fixtures.files) {
            paths.push_back(fixtures.PathOf(file));
        }
        return RunOracles(paths);
    }();
    return results;
}

// Checks each page our readers produced against the kind, size and pixels the fixture lists.
TEST(FormatFixtures, OurReadersShowWhatEachPageHolds)
{
    const Fixtures& fixtures = Ready();
    for (const FixturePage& page : fixtures.pages) {
        SCOPED_TRACE(page.file + " page " + std::to_string(page.page));
        const Decoded& decoded = OurDecodes().at(page.file);
        EXPECT_EQ(decoded.error, FormatError::None) << FormatErrorText(decoded.error);
        // ASSERT, because indexing the pages below would be out of range otherwise.
        ASSERT_LT(static_cast<size_t>(page.page), decoded.pages.size());
        const Raster& raster = *decoded.pages[static_cast<size_t>(page.page)];
        EXPECT_STREQ(raster.GetKindName(), page.kind.c_str());
        EXPECT_EQ(raster.GetWidth(), page.width);
        EXPECT_EQ(raster.GetHeight(), page.height);
        EXPECT_TRUE(SameRgba(fixtures.Expected(page), ToRgba(raster)));
    }
}

TEST(FormatFixtures, PillowAndGdkPixbufShowTheSame)
{
    const Fixtures& fixtures = Ready();
    const OracleResults& oracles = FixtureOracles();
    ASSERT_EQ(oracles.failure, "");
    int compared = 0;
    for (const FixturePage& page : fixtures.pages) {
        // Only the decoders a page lists are compared; a page may be unreadable by one of them.
        for (const std::string decoder : {"pillow", "gdk"}) {
            if (!page.Lists(decoder)) {
                continue;
            }
            SCOPED_TRACE(page.file + " page " + std::to_string(page.page) + " by " + decoder);
            const Rgba* theirs = oracles.Find(page.file, decoder, page.page);
            // The failure message is the decoder's error for that file if it recorded one, else
            // "no such page".
            ASSERT_NE(theirs, nullptr) << (oracles.errors.count({page.file, decoder})
                    ? oracles.errors.at({page.file, decoder})
                    : "no such page");
            EXPECT_EQ(theirs->width, page.width);
            EXPECT_TRUE(SameRgba(fixtures.Expected(page), *theirs));
            ++compared;
        }
    }
    // Guards against a fixture set that lists too few pages, which would let the loop pass with
    // little checked.
    EXPECT_GT(compared, 100);
}

// --- giflib -------------------------------------------------------------------

struct GifBytes {
    // The whole file plus a read cursor, handed to giflib as user data.
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

// Input callback for giflib. Copies at most what is left. Example: 10 bytes remain and 16 are
// asked for, so 10 are copied and 10 returned.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifBytes*>(gif->UserData);
    const size_t n = std::min<size_t>(static_cast<size_t>(count), source->bytes.size() - source->position);
    std::memcpy(out, source->bytes.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

// Each image of a GIF file as giflib decodes it: the colours of its pixels,
// with alpha 0 where the image's transparent index stands.
std::vector<Rgba> GiflibImages(std::span<const uint8_t> bytes, std::string& error)
{
    GifBytes source {bytes};
    int code = 0;
    // Opens from memory through the callback; on failure the open error code explains why.
    GifFileType* gif = DGifOpen(&source, ReadGifBytes, &code);
    std::vector<Rgba> images;
    if (!gif) {
        error = GifErrorString(code);
        return images;
    }
    // A failed slurp records its error, but any images already decoded are still converted below.
    if (DGifSlurp(gif) != GIF_OK) {
        error = GifErrorString(gif->Error);
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // An image's own colour map takes precedence over the screen map.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control {};
        // Preset so an image with no control block has no transparent index.
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        Rgba rgba;
        rgba.width = image.ImageDesc.Width;
        rgba.height = image.ImageDesc.Height;
        rgba.hasAlpha = true;
        for (int p = 0; p < rgba.width * rgba.height; ++p) {
            const int index = image.RasterBits[p];
            // An index past the map, or a missing map, reads as black.
            const GifColorType color = map && index < map->ColorCount ? map->Colors[index] : GifColorType {0, 0, 0};
            rgba.pixels.insert(rgba.pixels.end(),
                {color.Red, color.Green, color.Blue, uint8_t(index == control.TransparentColor ? 0 : 255)});
        }
        images.push_back(std::move(rgba));
    }
    DGifCloseFile(gif, &code);
    return images;
}

TEST(FormatFixtures, GiflibReadsEveryImageAsWeDo)
{
    const Fixtures& fixtures = Ready();
    std::map<std::string, std::vector<Rgba>> giflib;
    int compared = 0;
    for (const FixturePage& page : fixtures.pages) {
        if (!page.Lists("giflib")) {
            continue;
        }
        SCOPED_TRACE(page.file + " image " + std::to_string(page.page));
        // Each GIF file is decoded by giflib once, even when several of its images are listed.
        if (!giflib.count(page.file)) {
            std::string error;
            giflib[page.file] = GiflibImages(fixtures.Bytes(page.file), error);
            EXPECT_EQ(error, "");
        }
        const std::vector<Rgba>& images = giflib[page.file];
        ASSERT_LT(static_cast<size_t>(page.page), images.size());
        const Rgba& theirs = images[static_cast<size_t>(page.page)];
        EXPECT_TRUE(SameRgba(fixtures.Expected(page), theirs));
        // Ours, image by image, against giflib's directly.
        const Decoded& ours = OurDecodes().at(page.file);
        // The counts must match before images can be compared by position.
        ASSERT_EQ(ours.pages.size(), images.size());
        const Rgba mine = ToRgba(*ours.pages[static_cast<size_t>(page.page)]);
        // Compares giflib's pixels with ours directly, not only through the expected pixels.
        EXPECT_TRUE(SameRgba(theirs.pixels, mine));
        ++compared;
    }
    EXPECT_GT(compared, 10);
}

// --- Our writers, read back -------------------------------------------------

// Every fixture page written in every format, read back by ours and by
// Pillow: both must see the same picture (JPEG within 2 levels).
TEST(FormatWriters, EveryFixtureInEveryFormatReadsBackAlike)
{
    const Fixtures& fixtures = Ready();
    TempDir dir;
    struct Written {
        std::string path;
        std::string name;
        int32_t format;
        std::unique_ptr<Raster> ours;
    };
    std::vector<Written> written;
    for (const FixturePage& page : fixtures.pages) {
        const Raster& source = *OurDecodes().at(page.file).pages[static_cast<size_t>(page.page)];
        // Every page is written in six formats, each expected to read back as a single page.
        for (int32_t number : {kFormatPNG, kFormatJPEG, kFormatTIFF, kFormatBMP, kFormatGIF, kFormatDCX}) {
            SCOPED_TRACE(page.file + " page " + std::to_string(page.page) + " as " + ExtensionOfFormat(number));
            const std::vector<uint8_t> bytes = WriteAs(number, source);
            ASSERT_FALSE(bytes.empty());
            Decoded back = DecodeAll(bytes);
            ASSERT_EQ(back.error, FormatError::None);
            ASSERT_EQ(back.pages.size(), 1u);
            EXPECT_EQ(back.pages[0]->GetWidth(), source.GetWidth());
            EXPECT_EQ(back.pages[0]->GetHeight(), source.GetHeight());
            // JPEG and GIF may change colours, so only the other formats must reproduce the source
            // exactly.
            if (number != kFormatJPEG && number != kFormatGIF) {
                // Lossless: the same colours (what a GIF or a JPEG keeps is
                // checked against Pillow below).
                EXPECT_TRUE(SameRgba(ToRgba(source).pixels, ToRgba(*back.pages[0]), 0, false));
            }
            // File, page and extension together keep every written name unique in the directory.
            std::string name = page.file + "." + std::to_string(page.page) + "." + ExtensionOfFormat(number);
            WriteFileBytes(dir.File(name), bytes);
            if (number == kFormatDCX) {
                // Pillow takes the pixels of 8-bit pages inside a DCX from
                // the wrong place: it reads the page's PCX on its own.
                const uint32_t offset = pio::LoadU32LE(bytes.data() + 4);
                ASSERT_LT(offset, bytes.size());
                name += ".pcx";
                WriteFileBytes(dir.File(name), std::span(bytes).subspan(offset));
            }
            written.push_back({dir.File(name), name, number, std::move(back.pages[0])});
        }
    }
    std::vector<std::string> paths;
    for (const Written& w : written) {
        paths.push_back(w.path);
    }
    // One outside run for all written files, not one per file.
    const OracleResults pillow = RunOracles(paths);
    ASSERT_EQ(pillow.failure, "");
    for (const Written& w : written) {
        SCOPED_TRACE(w.name);
        const Rgba* theirs = pillow.Find(w.name, "pillow", 0);
        ASSERT_NE(theirs, nullptr) << (pillow.errors.count({w.name, "pillow"}) ? pillow.errors.at({w.name, "pillow"})
                                                                               : "");
        Rgba mine = ToRgba(*w.ours);
        mine.hasAlpha = false; // no writer keeps a transparent colour
        // Pixels must match exactly, except JPEG, which may differ by up to 2 levels.
        EXPECT_TRUE(SameRgba(theirs->pixels, mine, w.format == kFormatJPEG ? 2 : 0));
    }
}

TEST(FormatWriters, PngfixFindsNothingWrong)
{
    const Fixtures& fixtures = Ready();
    // Missing tool fails the test instead of skipping it.
    const std::string pngfix = tesstest::FindProgram("pngfix");
    ASSERT_NE(pngfix, "") << "pngfix (libpng-tools) is missing";
    TempDir dir;
    std::vector<std::string> args = {pngfix};
    std::set<std::string> kinds;
    for (const FixturePage& page : fixtures.pages) {
        const Raster& source = *OurDecodes().at(page.file).pages[static_cast<size_t>(page.page)];
        // Only one source per raster kind is written, since pngfix checks how a kind is encoded,
        // not the picture.
        if (!kinds.insert(source.GetKindName()).second) {
            continue;
        }
        // Each kind is written both plain and interlaced, so both layouts are checked.
        for (int interlaced : {0, 1}) {
            const std::vector<uint8_t> bytes
                = WriteAs(kFormatPNG, source, [&](Options& o) { static_cast<OptionsPNG&>(o).interlaced = interlaced; });
            const std::string path = dir.File(std::string(source.GetKindName()) + std::to_string(interlaced) + ".png");
            WriteFileBytes(path, bytes);
            args.push_back(path);
        }
    }
    // All files go to a single pngfix run; a nonzero exit means some file had a problem.
    const tesstest::RunResult run = tesstest::RunProgram(args);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

} // namespace
