/*
 * Checks the DCX writer and reader from the outside. It checks the run-length bytes and header
 * fields written for small mono, rgb and indexed8 pages, and pages read from a one-page PCX
 * fixture and a three-page DCX fixture, with the header status each failure leaves. It also checks
 * that page offsets count from where the file starts in its stream, that every raster kind
 * survives a write and a read, that at most kMaxDcxPages pages are written, and that a full output
 * stream fails the write as FormatError::Io.
 */
#include "render/graphics/pcx_format.h"

#include "render/graphics/format_test_support.h"

#include "platform/io/byte_reader.h"

#include <gtest/gtest.h>

using namespace KelvGraphics;
using namespace formattest;

namespace {

// The run-length data of a one-page DCX written of the raster: the bytes
// after the 128-byte header.
std::vector<uint8_t> PageData(const Raster& raster)
{
    // 4100 is 4 leading bytes plus 1024 four-byte offset entries (1023 pages and a closing zero),
    // so the first page's 128-byte header starts there.
    const std::vector<uint8_t> file = WriteAs(kFormatDCX, raster);
    EXPECT_GE(file.size(), 4100u + 128u);
    EXPECT_EQ(pio::LoadU32LE(&file[4]), 4100u);
    return {file.begin() + 4100 + 128, file.end()};
}

TEST(FormatDCX, WrittenRuns)
{
    // An 8-pixel mono line is one byte, so the page data is a single byte after the 128-byte
    // header.
    RasterMono mono;
    mono.Create(8, 1);
    mono.GetRow(0)[0] = 0x80; // the first pixel black
    const std::vector<uint8_t> file = WriteAs(kFormatDCX, mono);
    ASSERT_EQ(file.size(), 4100u + 128u + 1u);
    // Header byte 3 is the bits per pixel, byte 65 the plane count and bytes 66 to 67 the line
    // size in bytes: 1, 1 and 1 here.
    EXPECT_EQ(file[4100 + 3], 1);
    EXPECT_EQ(file[4100 + 65], 1);
    EXPECT_EQ(pio::LoadU16LE(&file[4100 + 66]), 1);
    // The raster's 0x80 is stored inverted as 0x7F; being below 0xC0, it is written as a bare byte
    // with no count.
    EXPECT_EQ(file.back(), 0x7F);

    RasterRGB rgb;
    rgb.Create(100, 1);
    rgb.FillRect(0, 0, 100, 1, 0xC8C8C8);
    // Each plane is 100 bytes of 0xC8: a run of 63 (0xC0 | 63 = 0xFF) and a run of 37 (0xC0 | 37 =
    // 0xE5). The value 0xC8 is itself at least 0xC0, so even a short run would need a count byte.
    const std::vector<uint8_t> plane = {0xFF, 0xC8, 0xE5, 0xC8};
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i) {
        three.insert(three.end(), plane.begin(), plane.end());
    }
    EXPECT_EQ(PageData(rgb), three);

    RasterIndexed8 indexed;
    indexed.Create(1, 1);
    SetStandardPalette(indexed, 256);
    indexed.SetPixel(0, 0, 0xC5);
    std::vector<uint8_t> data = PageData(indexed);
    // One line byte's run, then the byte 12 that marks the palette, then 256 entries of 3 bytes
    // (768).
    ASSERT_EQ(data.size(), 2u + 1u + 768u);
    // 0xC5 is at least 0xC0, so even one pixel is written as a run of one (0xC1, 0xC5).
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 3), (std::vector<uint8_t> {0xC1, 0xC5, 12}));
    // 0x10 is below 0xC0, so it is written bare and the palette marker follows at once.
    indexed.SetPixel(0, 0, 0x10);
    data = PageData(indexed);
    EXPECT_EQ(data[0], 0x10);
    EXPECT_EQ(data[1], 12);
}

TEST(FormatDCX, PagesOfPcxAndDcx)
{
    const Fixtures& fixtures = GetFixtures();
    ASSERT_EQ(fixtures.error, "");
    FormatDCX format;
    const std::vector<uint8_t> pcxBytes = fixtures.Bytes("pcx_rgb.pcx");
    OxaViewInStream pcx(pcxBytes);
    EXPECT_NE(format.Read(pcx, 0), nullptr);
    // A plain PCX is taken as a one-page file, so page 5 of it is reported as kHeaderNoPage.
    EXPECT_EQ(format.GetDCXOptions().pageCount, 1);
    pcx.Seek(0, kOxaSeekSet);
    EXPECT_EQ(format.Read(pcx, 5), nullptr);
    EXPECT_EQ(format.GetHeaderStatus(), FormatDCX::kHeaderNoPage);

    const std::vector<uint8_t> dcxBytes = fixtures.Bytes("dcx_pages.dcx");
    OxaViewInStream dcx(dcxBytes);
    EXPECT_TRUE(format.ReadInfo(dcx, 0));
    EXPECT_EQ(format.GetDCXOptions().pageCount, 3);
    EXPECT_EQ(format.GetOptions().xResolution, 0.0);
    dcx.Seek(0, kOxaSeekSet);
    std::unique_ptr<Raster> second = format.Read(dcx, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetKindName(), "rgb");
    dcx.Seek(0, kOxaSeekSet);
    // Page 3 is one past the last of the three pages, and kMaxDcxPages is past the table's own
    // size: both report kHeaderNoPage.
    EXPECT_EQ(format.Read(dcx, 3), nullptr);
    EXPECT_EQ(format.GetHeaderStatus(), FormatDCX::kHeaderNoPage);
    EXPECT_EQ(format.Read(dcx, kMaxDcxPages), nullptr);
    EXPECT_EQ(format.GetHeaderStatus(), FormatDCX::kHeaderNoPage);

    const std::vector<uint8_t> forwardBytes = fixtures.Bytes("pcx_rgb.pcx");
    ForwardStream forward(forwardBytes);
    // A stream that cannot seek gives no page.
    EXPECT_EQ(format.Read(forward, 0), nullptr);
    const std::vector<uint8_t> notPcxBytes
        = Text("\x0B\x05\x01 and then anything at all, more than 128 bytes of it................."
               "................................................................");
    OxaViewInStream notPcx(notPcxBytes);
    // The leading bytes are not a PCX header, so ReadInfo fails with kHeaderNotPCX rather than
    // kHeaderNoPage.
    EXPECT_FALSE(format.ReadInfo(notPcx, 0));
    EXPECT_EQ(format.GetHeaderStatus(), FormatDCX::kHeaderNotPCX);
}

// Offsets count from the file's first byte, wherever it starts in its
// stream; a target that cannot seek gets the same bytes.
TEST(FormatDCX, OffsetsFromTheFileStart)
{
    std::unique_ptr<Raster> chain = graphicstest::RandomRaster("mono", 20, 5, 1);
    chain->AppendPage(graphicstest::RandomRaster("indexed8", 7, 3, 2));
    chain->AppendPage(graphicstest::RandomRaster("rgb", 9, 4, 3));
    const std::vector<uint8_t> alone = WriteAs(kFormatDCX, *chain);
    ASSERT_FALSE(alone.empty());
    const uint32_t first = pio::LoadU32LE(&alone[4]);
    const uint32_t second = pio::LoadU32LE(&alone[8]);
    const uint32_t third = pio::LoadU32LE(&alone[12]);
    EXPECT_EQ(first, 4100u);
    // Each page starts past the one before it plus that page's 128-byte header.
    EXPECT_GT(second, first + 128);
    EXPECT_GT(third, second + 128);
    // The fourth entry is zero: it closes the table after three pages.
    EXPECT_EQ(pio::LoadU32LE(&alone[16]), 0u);

    ExpectTheSameFileAfterOtherBytes(kFormatDCX, *chain, alone, true);

    ForwardStream forward({});
    FormatDCX spilling;
    // Written to a stream that cannot seek, the file must still come out byte for byte as written
    // to memory.
    ASSERT_TRUE(WritePageByPage(spilling, *chain, forward));
    EXPECT_EQ(std::vector<uint8_t>(forward.Written().begin(), forward.Written().end()), alone);
}

TEST(FormatDCX, RoundTripsEveryKind)
{
    for (const std::string& kind : graphicstest::AllKinds()) {
        SCOPED_TRACE(kind);
        std::unique_ptr<Raster> raster = graphicstest::RandomRaster(kind, 23, 7, 4);
        const Decoded back = DecodeAll(WriteAs(kFormatDCX, *raster));
        ASSERT_EQ(back.pages.size(), 1u);
        EXPECT_EQ(back.error, FormatError::None);
        // Only mono, indexed8 and rgb are written as they are; every other kind comes back as rgb,
        // so pixels are compared as RGBA.
        const bool direct = kind == "mono" || kind == "indexed8" || kind == "rgb";
        EXPECT_STREQ(back.pages[0]->GetKindName(), direct ? kind.c_str() : "rgb");
        RasterRGB wanted;
        ASSERT_TRUE(CopyPixels(wanted, *raster));
        EXPECT_TRUE(SameRgba(ToRgba(wanted).pixels, ToRgba(*back.pages[0])));
    }
}

TEST(FormatDCX, PageLimitAndFailedWrites)
{
    RasterMono tiny;
    tiny.Create(1, 1);
    FormatDCX format;
    OxaMemoryStream out;
    ASSERT_TRUE(format.BeginWrite(out));
    for (int i = 0; i < kMaxDcxPages; ++i) {
        ASSERT_TRUE(format.WritePage(tiny, i, kMaxDcxPages));
    }
    // Page 1024 is refused, yet EndWrite still closes a readable file of 1023 pages.
    EXPECT_FALSE(format.WritePage(tiny, kMaxDcxPages, kMaxDcxPages));
    EXPECT_TRUE(format.EndWrite());
    OxaViewInStream in(out.GetBytes());
    EXPECT_TRUE(format.ReadInfo(in, 0));
    EXPECT_EQ(format.GetDCXOptions().pageCount, kMaxDcxPages);

    std::unique_ptr<Raster> rgb = graphicstest::RandomRaster("rgb", 80, 80, 5);
    // The capacities run out at different steps of the write: at once, inside the offset table,
    // right after it, and further in. Each one must fail the call with FormatError::Io.
    for (int64_t capacity : {0, 100, 4100, 5000, 9000}) {
        FormatDCX dcx;
        FullStream full(capacity);
        EXPECT_FALSE(dcx.Write(full, rgb.get(), -1)) << capacity;
        EXPECT_EQ(dcx.GetLastError(), FormatError::Io);
    }
}

} // namespace
