/*
 * Checks the DIB code against hand-built byte arrays: row padding, bottom-up and top-down row
 * order with palette lookup, decoding at each supported depth, scaling of wide bit-field masks,
 * refusal of bad input with its reasons, a header round trip, and the bottom-up layout of
 * EncodeDib output. The Info helper builds BITMAPINFO values directly, so most cases skip
 * ParseBitmapInfo and exercise DecodeDib alone.
 */
#include "platform/gdi/bitmap.h"

#include <gtest/gtest.h>

using namespace pgdi;

namespace {

// Leaves BI_RGB compression and zero masks. biClrUsed is set to the colour count, so a serialised
// header makes the parser read exactly that table; with no colours it reads as a full table for
// indexed depths.
BITMAPINFO Info(int w, int h, int bits, std::vector<RGBQUAD> colors = {})
{
    BITMAPINFO info;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
    info.bmiColors = std::move(colors);
    info.bmiHeader.biClrUsed = static_cast<std::uint32_t>(info.bmiColors.size());
    return info;
}

} // namespace

TEST(Dib, RowBytes)
{
    struct Case {
        int bits, width;
        std::int64_t bytes;
    } cases[] = {{1, 10, 4}, {24, 3, 12}, {1, 32, 4}, {1, 33, 8}, {4, 9, 8}, {8, 5, 8}, {32, 3, 12}, {16, 3, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(DibRowBytes(c.bits, c.width), c.bytes) << c.bits << " bits, " << c.width << " wide";
    }
}

TEST(Dib, BottomUpAndTopDownRowsAndPalette)
{
    // 1 bit, 3 x 2, palette black / red; first stored row 100, second 011.
    const std::vector<RGBQUAD> pal {{0, 0, 0, 0}, {0, 0, 255, 0}};
    // Each row pads to 4 bytes. 0x80 sets only pixel 0, and 0x60 (binary 0110 0000) sets pixels 1
    // and 2.
    const std::uint8_t bits[] = {0x80, 0, 0, 0, 0x60, 0, 0, 0};
    auto up = DecodeDib(Info(3, 2, 1, pal), bits, sizeof bits);
    ASSERT_TRUE(up);
    // Bottom-up: the first stored row is the bottom one.
    EXPECT_EQ(up->GetPixel(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(up->GetPixel(1, 1), RGB(0, 0, 0));
    EXPECT_EQ(up->GetPixel(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(up->GetPixel(2, 0), RGB(255, 0, 0));
    // The same bytes read top-down put the first stored row (100) at y = 0 and the second (011) at
    // y = 1.
    auto down = DecodeDib(Info(3, -2, 1, pal), bits, sizeof bits);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(down->GetPixel(2, 1), RGB(255, 0, 0));
}

TEST(Dib, DepthsDecode)
{
    const std::vector<RGBQUAD> pal {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
    {
        // 0x21 packs index 2 in the high nibble and index 1 in the low one. Table entries are
        // blue, green, red, so entry 2 {70, 80, 90} reads as RGB(90, 80, 70).
        const std::uint8_t bits[] = {0x21, 0x00, 0, 0}; // 4 bits: indexes 2, 1, 0
        auto b = DecodeDib(Info(3, -1, 4, pal), bits, sizeof bits);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetPixel(0, 0), RGB(90, 80, 70));
        EXPECT_EQ(b->GetPixel(1, 0), RGB(60, 50, 40));
        EXPECT_EQ(b->GetPixel(2, 0), RGB(30, 20, 10));
    }
    {
        const std::uint8_t bits[] = {1, 2, 7, 0}; // 8 bits; index 7 lies beyond the table
        auto b = DecodeDib(Info(3, -1, 8, pal), bits, sizeof bits);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetPixel(1, 0), RGB(90, 80, 70));
        EXPECT_EQ(b->GetPixel(2, 0), RGB(0, 0, 0));
    }
    {
        const std::uint8_t bits[] = {1, 2, 3, 4, 5, 6, 0, 0}; // 24 bits: B G R
        auto b = DecodeDib(Info(2, -1, 24), bits, sizeof bits);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetPixel(0, 0), RGB(3, 2, 1));
        EXPECT_EQ(b->GetPixel(1, 0), RGB(6, 5, 4));
        EXPECT_FALSE(b->HasAlpha());
    }
    {
        // The little-endian words are 0x7C00 and 0x03E0, full red and full green in 5-5-5; 31
        // scales to 255.
        const std::uint8_t bits[] = {0x00, 0x7C, 0xE0, 0x03}; // 16 bits 5-5-5: pure red, pure green
        auto b = DecodeDib(Info(2, -1, 16), bits, sizeof bits);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->GetPixel(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(b->GetPixel(1, 0), RGB(0, 255, 0));
    }
    {
        // The word is 0x80800000, with alpha 0x80 and red 0x80; a BI_RGB 32-bit pixel is copied
        // unchanged and keeps it.
        const std::uint8_t bits[] = {0, 0, 0x80, 0x80}; // 32 bits keep their (premultiplied) alpha
        auto b = DecodeDib(Info(1, -1, 32), bits, sizeof bits);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->HasAlpha());
        EXPECT_EQ(b->Pixel(0, 0), 0x80800000u);
    }
}

TEST(Dib, WideBitFieldMasksScaleToEightBits)
{
    // 32-bit pixels with a 30-bit red mask and a 2-bit blue mask.
    BITMAPINFO info = Info(2, -1, 32);
    info.bmiHeader.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xFFFFFFFC;
    info.masks[1] = 0;
    info.masks[2] = 0x00000003;
    // The first pixel is 0xFFFFFFFF, which gives full red and blue and zero green from the zero
    // mask. The second, 0x80000002, has red field 0x20000000 of 0x3FFFFFFF, which rounds to 128,
    // and blue 2 of 3, which gives (510 + 1) / 3 = 170.
    const std::uint8_t bits[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x80};
    auto b = DecodeDib(info, bits, sizeof bits);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetPixel(0, 0), RGB(255, 0, 255));
    EXPECT_EQ(b->GetPixel(1, 0), RGB(128, 0, 170)); // half of red, two thirds of blue
}

TEST(Dib, RefusesBadInput)
{
    std::string error;
    const std::uint8_t bits[4] = {};
    EXPECT_FALSE(DecodeDib(Info(3, 2, 24), bits, sizeof bits, &error)); // two rows of 12 bytes needed
    EXPECT_EQ(error, "bitmap pixel data is truncated");
    // Info with no colours leaves bmiColors empty, which an 8-bit DIB refuses before reading
    // pixels.
    EXPECT_FALSE(DecodeDib(Info(3, 1, 8), bits, sizeof bits, &error)); // no colour table
    // A null bits pointer is refused as an empty bitmap even though the size check would also
    // fail.
    EXPECT_FALSE(DecodeDib(Info(3, 1, 24), nullptr, 0, &error));

    BITMAPINFO info;
    const std::uint8_t shortHeader[20] = {};
    EXPECT_FALSE(ParseBitmapInfo(shortHeader, sizeof shortHeader, info, &error));
    // 256 entries take 1024 bytes after the 40-byte header; cutting to 100 bytes leaves the table
    // short.
    auto bytes = SerializeBitmapInfo(Info(4, 4, 8, std::vector<RGBQUAD>(256)));
    bytes.resize(40 + 100); // the table is cut short
    EXPECT_FALSE(ParseBitmapInfo(bytes.data(), bytes.size(), info, &error));
    EXPECT_EQ(error, "bitmap colour table is truncated");
    auto odd = SerializeBitmapInfo(Info(4, 4, 7));
    EXPECT_FALSE(ParseBitmapInfo(odd.data(), odd.size(), info, &error));
    // 2^20 by 2^20 is 2^40 pixels, far above the limit of 2^28.
    auto huge = SerializeBitmapInfo(Info(1 << 20, 1 << 20, 24));
    EXPECT_FALSE(ParseBitmapInfo(huge.data(), huge.size(), info, &error));
    EXPECT_EQ(error, "bitmap is too large");
}

TEST(Dib, SerializeParseRoundTrip)
{
    // biClrUsed is 2, so the parser reads exactly two entries. The second entry's third byte, 6,
    // is its red.
    const auto info = Info(5, -3, 4, {{1, 2, 3, 0}, {4, 5, 6, 0}});
    const auto bytes = SerializeBitmapInfo(info);
    BITMAPINFO back;
    ASSERT_TRUE(ParseBitmapInfo(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.bmiHeader.biWidth, 5);
    EXPECT_EQ(back.bmiHeader.biHeight, -3);
    ASSERT_EQ(back.bmiColors.size(), 2u);
    EXPECT_EQ(back.bmiColors[1].rgbRed, 6);
}

TEST(Dib, EncodeIsBottomUp)
{
    // 24-bit rows of 2 pixels take 6 bytes, padded to 8, so the encoding is 16 bytes; top row y =
    // 0 is stored second, at offset 8.
    auto b = Bitmap::Create(2, 2, 0xFFFFFFFF);
    b->Row(0)[0] = 0xFFFF0000; // top-left red
    BITMAPINFO info;
    const auto bits = EncodeDib(*b, 24, info);
    ASSERT_EQ(bits.size(), 16u);
    // The first stored row is the bottom one; the top-left pixel starts the second.
    EXPECT_EQ(bits[8 + 2], 0xFF);
    EXPECT_EQ(bits[8 + 1], 0x00);
    // The info filled by EncodeDib has a positive height, so decoding restores top-down order.
    auto back = DecodeDib(info, bits.data(), bits.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(back->GetPixel(1, 1), RGB(255, 255, 255));
}
