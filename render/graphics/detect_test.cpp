/*
 * Checks format detection and the format factory: which format the first bytes of a stream choose
 * and in what order, that detection leaves the stream where it was, how format numbers map to
 * objects and file extensions, and what page counting and page reading give for a three-page chain
 * written by each multi-page format.
 */
#include "render/graphics/detect.h"

#include "render/graphics/format_test_support.h"
#include "render/graphics/gif_format.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

// Builds a byte vector from int literals, so table rows can mix character and hex values.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

TEST(DetectFormat, FirstBytesChooseTheFormatInOrder)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t format;
    };
    const std::vector<Case> cases = {
        {Bytes({0xFF, 0xD8, 0xFF, 0xE0}), kFormatJPEG},
        // JPEG wins even where later bytes would match another test.
        {Bytes({0xFF, 0xD8, 0xFF, 'G', 'I', 'F', '8'}), kFormatJPEG},
        {Bytes({'M', 'M', 0x00, 0x2A}), kFormatTIFF},
        {Bytes({'I', 'I', 0x2A, 0x00}), kFormatTIFF},
        {Bytes({'I', 'I', 0x00, 0x2A}), kFormatNone},
        {Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), kFormatPNG},
        {Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}), kFormatNone},
        {Text("BM"), kFormatBMP},
        {Text("BA"), kFormatBMP},
        {Text("IC"), kFormatBMP},
        {Text("PI"), kFormatBMP},
        {Text("CI"), kFormatBMP},
        {Text("CP"), kFormatBMP},
        {Text("GIF87a"), kFormatGIF},
        {Text("GIF89a"), kFormatGIF},
        {Text("GIF7"), kFormatNone},
        {Bytes({0x0A, 0x05, 0x01}), kFormatDCX},
        {Bytes({0xB1, 0x68, 0xDE, 0x3A}), kFormatDCX},
        {Bytes({0x0A, 0x05, 0x00}), kFormatNone},
        {{}, kFormatNone},
    };
    for (const Case& c : cases) {
        // Both DetectFormat and CreateFormatForStream run on the same stream, so position 0 at the
        // end shows that each moved back by what it read.
        OxaViewInStream stream(c.bytes);
        EXPECT_EQ(DetectFormat(stream), c.format) << testing::PrintToString(c.bytes);
        std::unique_ptr<Format> format = CreateFormatForStream(stream);
        EXPECT_EQ(format ? format->GetFormatNumber() : kFormatNone, c.format);
        EXPECT_EQ(stream.Tell(), 0);
    }
}

// Detection moves back by the bytes it read, not by 10: a short stream, or
// one whose image starts further in, is left where it was.
TEST(DetectFormat, MovesBackByTheBytesRead)
{
    const std::vector<uint8_t> bytes = Bytes({1, 2, 3, 4, 5, 'G', 'I', 'F'});
    OxaViewInStream buffer(bytes);
    // Only the 3 bytes "GIF" remain after position 5, so the read is short and no test matches.
    // Moving back 3 returns the stream to 5.
    buffer.Seek(5, kOxaSeekSet);
    EXPECT_EQ(DetectFormat(buffer), kFormatNone);
    EXPECT_EQ(buffer.Tell(), 5);

    // A 4-byte file: moving back a fixed 10 bytes could not land at 0. Reading 'G' next shows the
    // position is really the start.
    TempDir dir;
    const std::vector<uint8_t> gif = Text("GIF8");
    WriteFileBytes(dir.File("short.gif"), gif);
    OxaFileInStream file;
    ASSERT_TRUE(file.Open(WidePath(dir.File("short.gif"))));
    EXPECT_EQ(DetectFormat(file), kFormatGIF);
    EXPECT_EQ(file.Tell(), 0);
    uint8_t first = 0;
    EXPECT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, 'G');
}

TEST(DetectFormat, FormatsByNumberAndFileName)
{
    // Walks every number from kFormatPNG to kFormatDCX. The extension test is a round trip:
    // kFormatTIFF gives "tif", and "page.tif" maps back to kFormatTIFF.
    for (int32_t number = kFormatPNG; number <= kFormatDCX; ++number) {
        std::unique_ptr<Format> format = CreateFormat(number);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetFormatNumber(), number);
        EXPECT_EQ(format->GetOptions().GetFormatNumber(), number);
        EXPECT_EQ(FormatNumberOfFileName("page." + format->GetExtension()), number);
        EXPECT_EQ(format->IsMultiPage(), number == kFormatTIFF || number == kFormatGIF || number == kFormatDCX);
    }
    EXPECT_EQ(CreateFormat(kFormatNone), nullptr);
    EXPECT_EQ(CreateFormat(7), nullptr);
    EXPECT_EQ(FormatNumberOfFileName("a/b.JPEG"), kFormatJPEG);
    EXPECT_EQ(FormatNumberOfFileName("scan.Tiff"), kFormatTIFF);
    // PCX files map to the DCX format number, as the detection table above also shows.
    EXPECT_EQ(FormatNumberOfFileName("fax.pcx"), kFormatDCX);
    EXPECT_EQ(FormatNumberOfFileName("notes.txt"), kFormatNone);
    // A bare "png" has no extension after a dot, so it maps to no format.
    EXPECT_EQ(FormatNumberOfFileName("png"), kFormatNone);
}

// A chain of pages: what ReadImagePages and CountImagePages see of each
// multi-page format.
TEST(DetectFormat, PagesOfMultiPageFiles)
{
    // A gray 4x3 page, an RGB 5x2 page and a mono 9x1 page. Their distinct widths show which page
    // a read returned.
    auto chain = std::make_unique<RasterGray>();
    chain->Create(4, 3);
    auto second = std::make_unique<RasterRGB>();
    second->Create(5, 2);
    second->FillRect(0, 0, 5, 2, 0x336699);
    chain->AppendPage(std::move(second));
    auto third = std::make_unique<RasterMono>();
    third->Create(9, 1);
    chain->AppendPage(std::move(third));

    for (int32_t number : {kFormatTIFF, kFormatGIF, kFormatDCX}) {
        SCOPED_TRACE(ExtensionOfFormat(number));
        const std::vector<uint8_t> bytes = WriteAs(number, *chain);
        ASSERT_FALSE(bytes.empty());
        OxaViewInStream stream(bytes);
        std::unique_ptr<Format> format = CreateFormatForStream(stream);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(CountImagePages(*format, stream), 3);
        EXPECT_EQ(stream.Tell(), 0);
        // The error starts non-None, so an answer of None proves ReadImagePages wrote it.
        FormatError error = FormatError::Corrupt;
        std::unique_ptr<Raster> pages = ReadImagePages(*format, stream, -1, error);
        EXPECT_EQ(error, FormatError::None);
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->CountPages(), 3);
        EXPECT_EQ(pages->GetNext()->GetWidth(), 5);
        // Each read starts again from position 0 and does not rely on where the previous read left
        // the stream.
        stream.Seek(0, kOxaSeekSet);
        std::unique_ptr<Raster> one = ReadImagePages(*format, stream, 2, error);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->CountPages(), 1);
        EXPECT_EQ(one->GetWidth(), 9);
        stream.Seek(0, kOxaSeekSet);
        // Page 3 is past the last page and no page was read, so the answer is null with an error.
        EXPECT_EQ(ReadImagePages(*format, stream, 3, error), nullptr);
        EXPECT_NE(error, FormatError::None);
    }
}

} // namespace
