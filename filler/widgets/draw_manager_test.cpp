#include "filler/widgets/draw_manager.h"

#include "platform/gdi-qt/qt_dc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <vector>

using namespace pgdi;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

std::unique_ptr<DeviceContext> Surface(int width, int height)
{
    auto dc = CreateMemoryDC(96);
    dc->SelectBitmap(dc->CreateCompatibleBitmap(width, height));
    return dc;
}

COLORREF Pixel(const DeviceContext& dc, int x, int y)
{
    return dc.GetSelectedBitmap()->GetPixel(x, y);
}

std::shared_ptr<Bitmap> Filled(int width, int height, COLORREF colour)
{
    return Bitmap::Create(width, height, 0xFF000000 | CPPDrawManager::ToPixel(colour));
}

} // namespace

TEST(DrawManager, ColourFunctions)
{
    struct Case {
        std::uint32_t got;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {CPPDrawManager::ToGray(0xFF0000), 0x4C4C4C}, // pure red as a pixel
        {CPPDrawManager::ToGray(0x00FF00), 0x959595},
        {CPPDrawManager::Brighten(0x808080, 1.0), 0xFFFFFF},
        {CPPDrawManager::Brighten(0xAB808080, 0), 0xAB808080}, // unchanged, alpha kept
        {CPPDrawManager::Brighten(0x102030, 0.5), 0x183048},
        {CPPDrawManager::Dim(0xAB808080, 1.0), 0xAB808080},
        {CPPDrawManager::Dim(0xFF808080, 0.5), 0x404040},
        {CPPDrawManager::Dim(0x808080, -0.1), 0x808080},
        {CPPDrawManager::Negate(0xFF102030), 0xEFDFCF},
        {CPPDrawManager::Blend(0xFF0000, 0.25, 0x0000FF, 0.75), 0x3F00BF},
        {CPPDrawManager::ToPixel(RGB(1, 2, 3)), 0x010203},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << std::hex << c.got;
    }
}

// 64 bands: a black-to-white gradient starts black and ends with grey 251;
// over fewer than 64 pixels only the bands at least one pixel long are drawn,
// and together they still cover every pixel.
TEST(DrawManager, GradientsIn64Bands)
{
    CPPDrawManager manager;
    auto wide = Surface(640, 4);
    manager.PaintFill(*wide, CPPDrawManager::kHGradient, RECT {0, 0, 640, 4}, kBlack, kRed, kWhite, 0, 0);
    EXPECT_EQ(Pixel(*wide, 0, 0), kBlack);
    EXPECT_EQ(Pixel(*wide, 9, 3), kBlack);
    EXPECT_EQ(Pixel(*wide, 10, 0), RGB(3, 3, 3));
    EXPECT_EQ(Pixel(*wide, 639, 0), RGB(251, 251, 251));

    auto narrow = Surface(12, 3);
    narrow->FillSolidRect(RECT {0, 0, 12, 3}, kBlue);
    manager.PaintFill(*narrow, CPPDrawManager::kHGradient, RECT {0, 0, 10, 3}, kBlack, kRed, kWhite, 0, 0);
    EXPECT_EQ(Pixel(*narrow, 0, 1), RGB(23, 23, 23)); // band 6 is the last to start at 0
    EXPECT_EQ(Pixel(*narrow, 9, 1), RGB(251, 251, 251));
    for (int x = 1; x < 10; ++x) {
        EXPECT_GT(GetRValue(Pixel(*narrow, x, 1)), GetRValue(Pixel(*narrow, x - 1, 1))) << x;
    }
    EXPECT_EQ(Pixel(*narrow, 10, 1), kBlue);

    // Centred: the right half runs back from end to begin.
    auto centred = Surface(128, 2);
    manager.PaintFill(*centred, CPPDrawManager::kHCGradient, RECT {0, 0, 128, 2}, kBlack, kRed, kWhite, 0, 0);
    EXPECT_EQ(Pixel(*centred, 0, 0), kBlack);
    EXPECT_EQ(Pixel(*centred, 64, 0), kWhite);
    EXPECT_EQ(Pixel(*centred, 127, 0), RGB(3, 3, 3));
}

// Textures against an independent model of their formulas (rows from the
// top, 8 x 6 pixels, granularity 20, the generator seeded with 1).
TEST(DrawManager, TexturesFollowTheirFormulas)
{
    const std::map<int, std::vector<int>> expected = {
        {7,
            {143, 137, 146, 145, 129, 113, 126, 117, 126, 122, 110, 132, 139, 140, 128, 120, 108, 123, 129, 130, 132,
                132, 114, 134, 111, 122, 113, 114, 147, 125, 112, 108, 140, 137, 114, 142, 136, 128, 120, 108, 108, 130,
                115, 140, 131, 127, 122, 143}},
        {8,
            {231, 211, 207, 192, 163, 134, 133, 111, 196, 178, 153, 161, 155, 143, 117, 96, 160, 161, 154, 141, 130,
                117, 85, 92, 145, 142, 120, 107, 127, 92, 65, 48, 156, 139, 103, 117, 98, 77, 55, 30, 107, 115, 87, 98,
                76, 59, 40, 48}},
        {9,
            {214, 208, 217, 216, 200, 184, 197, 188, 161, 157, 145, 167, 174, 175, 163, 155, 107, 122, 128, 129, 131,
                131, 113, 133, 74, 85, 76, 77, 110, 88, 75, 71, 67, 64, 41, 69, 63, 55, 47, 35, 0, 22, 7, 32, 23, 19,
                14, 35}},
        {10,
            {234, 222, 175, 134, 131, 104, 82, 35, 238, 194, 164, 138, 131, 82, 88, 44, 247, 217, 161, 151, 129, 94, 65,
                31, 222, 220, 173, 173, 128, 98, 73, 47, 237, 223, 181, 140, 122, 106, 85, 63, 215, 202, 189, 139, 107,
                86, 84, 64}},
        {11,
            {174, 168, 177, 176, 160, 144, 157, 148, 129, 125, 113, 135, 142, 143, 131, 123, 108, 123, 129, 130, 132,
                132, 114, 134, 108, 119, 110, 111, 144, 122, 109, 105, 109, 106, 83, 111, 105, 97, 89, 77, 3, 25, 10,
                35, 26, 22, 17, 38}},
        {12,
            {235, 187, 135, 109, 132, 131, 124, 72, 239, 159, 124, 113, 132, 109, 130, 81, 248, 182, 121, 126, 130, 121,
                107, 68, 223, 185, 133, 148, 129, 125, 115, 84, 238, 188, 141, 115, 123, 133, 127, 100, 216, 167, 149,
                114, 108, 113, 126, 101}},
        {13,
            {250, 213, 190, 177, 160, 142, 143, 103, 233, 170, 126, 137, 142, 141, 118, 78, 215, 168, 142, 131, 132,
                131, 101, 89, 215, 164, 123, 113, 144, 120, 96, 60, 216, 151, 97, 113, 105, 96, 76, 32, 110, 71, 24, 37,
                26, 20, 14, 35}},
        {14,
            {232, 174, 171, 189, 164, 131, 137, 148, 238, 119, 121, 138, 143, 136, 116, 111, 234, 111, 138, 128, 130,
                149, 123, 118, 215, 136, 102, 102, 148, 130, 123, 115, 225, 103, 102, 97, 106, 86, 102, 65, 37, 33, 41,
                68, 65, 61, 41, 53}},
        {15,
            {184, 204, 165, 194, 144, 148, 144, 128, 171, 175, 166, 133, 157, 143, 137, 95, 152, 156, 148, 160, 102,
                131, 102, 117, 144, 163, 155, 115, 126, 105, 107, 72, 114, 109, 125, 92, 103, 106, 63, 42, 92, 123, 107,
                106, 91, 44, 53, 79}},
    };
    for (const auto& [style, indices] : expected) {
        SCOPED_TRACE(style);
        CPPDrawManager manager;
        manager.SetSeed(1);
        ASSERT_TRUE(manager.BuildEffectDib(8, 6, style, 20, 0, kWhite, kRed, kBlack));
        std::vector<int> got;
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 8; ++x) {
                got.push_back(manager.EffectDib().IndexAt(x, y));
            }
        }
        EXPECT_EQ(got, indices);
    }
}

// A part of a texture is the same part of the whole texture (but for the
// noise, at most 1 with granularity 0), for the styles whose formulas read
// the position, the bottom-up rows included.
TEST(DrawManager, TexturePartIsThePartOfTheWhole)
{
    const RECT window {13, 5, 41, 17};
    for (int style : {CPPDrawManager::kDiagShade, CPPDrawManager::kHShade, CPPDrawManager::kVShade,
             CPPDrawManager::kSoftBump, CPPDrawManager::kHardBump}) {
        SCOPED_TRACE(style);
        CPPDrawManager whole;
        ASSERT_TRUE(whole.BuildEffectDib(64, 32, style, 0, 0, kWhite, kRed, kBlack));
        CPPDrawManager part;
        ASSERT_TRUE(part.BuildEffectDib(64, 32, style, 0, 0, kWhite, kRed, kBlack, &window));
        ASSERT_EQ(part.EffectDib().Width(), 28);
        ASSERT_EQ(part.EffectDib().Height(), 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 28; ++x) {
                EXPECT_NEAR(part.EffectDib().IndexAt(x, y), whole.EffectDib().IndexAt(x + 13, y + 5), 1)
                    << x << "," << y;
            }
        }
    }
}

// A textured area far larger than the surface builds only the pixels that
// show, and a second paint of the same area builds nothing.
TEST(DrawManager, TexturesAreBuiltForWhatShowsOnce)
{
    auto dc = Surface(200, 100);
    CPPDrawManager manager;
    for (int i = 0; i < 20; ++i) {
        manager.PaintFill(*dc, CPPDrawManager::kNoise, RECT {-1000, -500 + 4000 * i, 3000, 3500 + 4000 * i}, kRed,
            kBlue, kBlack, 10, 0);
    }
    EXPECT_EQ(manager.EffectPixelsBuilt(), 200 * 100);
    manager.PaintFill(*dc, CPPDrawManager::kNoise, RECT {-1000, -500, 3000, 3500}, kRed, kBlue, kBlack, 10, 0);
    manager.PaintFill(*dc, CPPDrawManager::kNoise, RECT {-1000, -500, 3000, 3500}, kRed, kBlue, kBlack, 10, 0);
    EXPECT_EQ(manager.EffectPixelsBuilt(), 200 * 100);
    manager.PaintFill(*dc, CPPDrawManager::kNoise, RECT {-999, -500, 3001, 3500}, kRed, kBlue, kBlack, 10, 0);
    EXPECT_EQ(manager.EffectPixelsBuilt(), 2 * 200 * 100);
}

TEST(DrawManager, PaletteAndNoise)
{
    CPPDrawManager manager;
    ASSERT_TRUE(manager.BuildEffectDib(64, 32, CPPDrawManager::kNoise, 0, 0, kWhite, kRed, kBlack));
    const CCeXDib& dib = manager.EffectDib();
    // Entry 0 is the end colour, 128 the middle's blend with begin, 255 begin.
    EXPECT_EQ(dib.PaletteEntry(0).rgbRed, 0);
    EXPECT_EQ(dib.PaletteEntry(128).rgbRed, 255);
    EXPECT_EQ(dib.PaletteEntry(128).rgbGreen, 1);
    EXPECT_EQ(dib.PaletteEntry(255).rgbBlue, 255);
    // Granularity 0: index 128, or 129 where the generator gave 32767.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            EXPECT_GE(dib.IndexAt(x, y), 128);
            EXPECT_LE(dib.IndexAt(x, y), 129);
        }
    }
    // A tint above 100 acts as 100: every entry becomes the colour.
    CCeXDib tinted;
    ASSERT_NE(tinted.CreateDib(4, 4, 8), nullptr);
    tinted.SetPaletteEntry(7, 10, 20, 30);
    tinted.TintPalette(RGB(200, 100, 50), 150);
    EXPECT_EQ(tinted.PaletteEntry(7).rgbRed, 200);
    EXPECT_EQ(tinted.PaletteEntry(7).rgbGreen, 100);
    EXPECT_EQ(tinted.PaletteEntry(7).rgbBlue, 50);
    EXPECT_EQ(tinted.PaletteEntry(255).rgbRed, 200);
    EXPECT_EQ(tinted.RowBytes(), 4);
    EXPECT_EQ(tinted.TotalSize(), 40 + 1024 + 16);
}

// A texture outside the sizes its formulas divide by (metal wider than
// 32,767 pixels, hardbump one pixel high) and a huge texture are solid fills;
// tiling with a tile of no size ends at once.
TEST(DrawManager, HostileSizesFillSolidOrDrawNothing)
{
    CPPDrawManager manager;
    auto dc = Surface(20, 20);
    const auto start = std::chrono::steady_clock::now();
    struct Case {
        int style;
        RECT rect;
    };
    const Case cases[] = {
        {CPPDrawManager::kMetal, RECT {0, 0, 40000, 5}},
        {CPPDrawManager::kHardBump, RECT {0, 0, 10, 1}},
        {CPPDrawManager::kSoftBump, RECT {0, 0, 30000, 30000}},
        {CPPDrawManager::kNoise, RECT {5, 5, 5, 9}},
    };
    for (const Case& c : cases) {
        dc->FillSolidRect(RECT {0, 0, 20, 20}, kWhite);
        manager.PaintFill(*dc, c.style, c.rect, kRed, kBlue, kBlack, 10, 0);
        if (c.rect.right > c.rect.left && c.rect.bottom > c.rect.top) {
            EXPECT_EQ(Pixel(*dc, c.rect.left, c.rect.top), kRed) << c.style;
        }
        EXPECT_FALSE(manager.BuildEffectDib(
            c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, c.style, 10, 0, kRed, kBlue, kBlack));
    }
    auto source = Surface(4, 4);
    manager.Tile(*dc, 0, 0, 20, 20, *source, 0, 0, 0, 4);
    manager.Tile(*dc, 0, 0, 20, 20, *source, 0, 0, 4, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(DrawManager, TilesCoverTheAreaAndStopAtItsEdge)
{
    CPPDrawManager manager;
    auto source = Surface(4, 4);
    source->FillSolidRect(RECT {0, 0, 2, 4}, kRed);
    source->FillSolidRect(RECT {2, 0, 4, 4}, kBlue);
    auto dc = Surface(20, 10);
    manager.Tile(*dc, 1, 1, 10, 6, *source, 0, 0, 4, 4);
    EXPECT_EQ(Pixel(*dc, 1, 1), kRed);
    EXPECT_EQ(Pixel(*dc, 3, 6), kBlue);
    EXPECT_EQ(Pixel(*dc, 9, 2), kRed); // third tile, cut to two columns
    EXPECT_EQ(Pixel(*dc, 11, 2), kWhite);
    EXPECT_EQ(Pixel(*dc, 5, 7), kWhite);
}

TEST(DrawManager, FramesAndLines)
{
    CPPDrawManager manager;
    auto dc = Surface(40, 40);
    manager.PaintFrame(*dc, 5, 5, 30, 30, kRed, kBlue, 0, 1);
    manager.PaintFrame(*dc, 5, 5, 30, 30, kRed, kBlue, 1, 0);
    manager.PaintLine(*dc, 0, 2, 30, 2, kRed, 0, 1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(Pixel(*dc, x, y), kWhite) << x << "," << y;
        }
    }
    // Solid: the first colour left and top, the second right and bottom.
    manager.PaintFrame(*dc, 5, 5, 30, 30, kRed, kBlue, 1, 1);
    EXPECT_EQ(Pixel(*dc, 5, 15), kRed);
    EXPECT_EQ(Pixel(*dc, 15, 5), kRed);
    EXPECT_EQ(Pixel(*dc, 30, 15), kBlue);
    EXPECT_EQ(Pixel(*dc, 15, 30), kBlue);
    // Double: a second frame two pen widths inside.
    EXPECT_EQ(Pixel(*dc, 7, 15), kWhite);
    manager.PaintFrame(*dc, 5, 5, 30, 30, kRed, kBlue, 6, 1);
    EXPECT_EQ(Pixel(*dc, 7, 15), kRed);
    EXPECT_EQ(Pixel(*dc, 28, 15), kBlue);
    // A double horizontal line: the second two pen widths lower.
    manager.PaintLine(*dc, 2, 35, 20, 35, kBlack, 6, 1);
    EXPECT_EQ(Pixel(*dc, 10, 35), kBlack);
    EXPECT_EQ(Pixel(*dc, 10, 37), kBlack);
}

TEST(DrawManager, TranslucentAndAlphaBlits)
{
    CPPDrawManager manager;
    auto source = Surface(4, 4);
    source->FillSolidRect(RECT {0, 0, 4, 4}, RGB(200, 100, 0));
    auto dc = Surface(10, 10);
    dc->FillSolidRect(RECT {0, 0, 10, 10}, RGB(0, 100, 200));
    manager.BlitTranslucent(*dc, 0, 0, 4, 4, *source, 0, 0, 50);
    EXPECT_EQ(Pixel(*dc, 1, 1), RGB(100, 100, 100));
    EXPECT_EQ(Pixel(*dc, 5, 5), RGB(0, 100, 200));
    manager.BlitTranslucent(*dc, 4, 4, 4, 4, *source, 0, 0, 120);
    EXPECT_EQ(Pixel(*dc, 5, 5), RGB(200, 100, 0));

    // A half-transparent source (premultiplied) over white.
    auto white = Surface(4, 4);
    std::shared_ptr<Bitmap> half = Bitmap::Create(2, 2, 0x80800000); // red at alpha 128
    half->SetHasAlpha(true);
    auto memory = CreateMemoryDC(96);
    memory->SelectBitmap(half);
    manager.BlitWithAlpha(*white, 1, 1, 2, 2, *memory, 0, 0);
    const COLORREF mixed = Pixel(*white, 1, 1);
    EXPECT_NEAR(GetRValue(mixed), 255, 1);
    EXPECT_NEAR(GetGValue(mixed), 127, 1);
    EXPECT_EQ(Pixel(*white, 0, 0), kWhite);
}

// Images: the mask colour lets the destination show through, effects change
// what is drawn, and a strip draws only frames it has.
TEST(DrawManager, BitmapsWithMasksEffectsAndStrips)
{
    CPPDrawManager manager;
    std::shared_ptr<Bitmap> image = Filled(4, 4, kRed);
    for (int y = 0; y < 4; ++y) {
        image->Row(y)[0] = 0xFF000000 | CPPDrawManager::ToPixel(kWhite); // left column masked
    }
    auto dc = Surface(10, 10);
    dc->FillSolidRect(RECT {0, 0, 10, 10}, kBlue);
    manager.PaintBitmap(*dc, 2, 2, 4, 4, image, true, kWhite, 0, false, 0, 0, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*dc, 2, 3), kBlue);
    EXPECT_EQ(Pixel(*dc, 3, 3), kRed);
    EXPECT_EQ(Pixel(*dc, 6, 3), kBlue);
    EXPECT_FALSE(manager.AlphaFlag());

    manager.PaintBitmap(*dc, 2, 2, 4, 4, image, true, kWhite, CPPDrawManager::kGray, false, 0, 0, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*dc, 3, 3), RGB(76, 76, 76));
    EXPECT_EQ(Pixel(*dc, 2, 3), kBlue);

    // A sharp shadow darkens the destination where the image shows.
    auto shaded = Surface(12, 12);
    manager.PaintBitmap(*shaded, 2, 2, 4, 4, image, true, kWhite, CPPDrawManager::kShadow, true, 3, 3, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*shaded, 8, 8), kBlack);
    EXPECT_EQ(Pixel(*shaded, 5, 8), kWhite); // the masked column casts none
    EXPECT_EQ(Pixel(*shaded, 3, 3), kRed);

    // A strip of two frames: red and blue.
    std::shared_ptr<Bitmap> strip = Filled(8, 4, kRed);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) {
            strip->Row(y)[x] = 0xFF000000 | CPPDrawManager::ToPixel(kBlue);
        }
    }
    auto frames = Surface(10, 10);
    manager.PaintStripFrame(*frames, 0, 0, 4, 4, strip, 1, 4, 4, false, kWhite, 0, false, 0, 0, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*frames, 1, 1), kBlue);
    manager.PaintStripFrame(*frames, 5, 5, 4, 4, strip, 2, 4, 4, false, kWhite, 0, false, 0, 0, 0, 0, kBlack);
    manager.PaintStripFrame(*frames, 5, 5, 4, 4, strip, -1, 4, 4, false, kWhite, 0, false, 0, 0, 0, 0, kBlack);
    manager.PaintStripFrame(*frames, 5, 5, 4, 4, strip, 0, 0, 4, false, kWhite, 0, false, 0, 0, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*frames, 6, 6), kWhite);
}

// Blur windows are odd: 6 x 6 blurs as 7 x 7; a white mask leaves the
// destination as it was, a black one (far from its edge) makes it black.
TEST(DrawManager, BlurredShadows)
{
    CPPDrawManager manager;
    std::shared_ptr<Bitmap> mask = Filled(20, 20, kBlack);
    auto six = Surface(30, 30);
    auto seven = Surface(30, 30);
    manager.CastShadow(*six, 2, 2, 24, 24, mask, true, 6, 6);
    manager.CastShadow(*seven, 2, 2, 24, 24, mask, true, 7, 7);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(Pixel(*six, x, y), Pixel(*seven, x, y)) << x << "," << y;
        }
    }
    EXPECT_EQ(Pixel(*seven, 14, 14), kBlack);
    EXPECT_EQ(Pixel(*seven, 1, 1), kWhite);
    const int edge = GetRValue(Pixel(*seven, 3, 14));
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, 255);

    // Box sums: a 3 x 3 window over ones.
    std::vector<double> grid(5 * 4, 1.0);
    std::vector<double> work;
    std::vector<double> sums;
    CPPDrawManager::BoxSums(grid, 5, 4, 3, 3, work, sums);
    EXPECT_EQ(sums[0], 9.0);
    EXPECT_EQ(sums[2 * 4 + 1], 9.0);
}

TEST(DrawManager, IconsAndTheirMeasures)
{
    auto icon = std::make_shared<CIconImage>();
    icon->colour = Filled(5, 7, kRed);
    icon->mask = Filled(5, 7, kBlack);
    // Transparent in its top-left corner: white in the mask, black in colour.
    icon->mask->Row(0)[0] = 0xFFFFFFFF;
    icon->colour->Row(0)[0] = 0xFF000000;
    const SIZE measured = CPPDrawManager::MeasureIcon(icon);
    EXPECT_EQ(measured.cx, 4);
    EXPECT_EQ(measured.cy, 6);
    EXPECT_EQ(CPPDrawManager::MeasureIcon(nullptr).cx, 0);
    const HICONIMAGE resized = CPPDrawManager::ResizeIcon(icon, 10, 14);
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->colour->Width(), 10);
    EXPECT_EQ(resized->mask->Height(), 14);

    CPPDrawManager manager;
    auto dc = Surface(12, 12);
    dc->FillSolidRect(RECT {0, 0, 12, 12}, kBlue);
    manager.PaintIcon(*dc, 1, 1, 4, 6, icon, 0, false, 0, 0, 0, 0, kBlack);
    EXPECT_EQ(Pixel(*dc, 1, 1), kBlue); // the mask's white corner
    EXPECT_EQ(Pixel(*dc, 3, 3), kRed);
}
