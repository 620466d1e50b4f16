/*
 * Tests the Qt-backed device context pixel by pixel, covering shapes, pens, brushes, clipping,
 * transforms, bitmap transfers, DIB decoding, widget painting and smoothed paths. Most tests draw
 * on a small white Canvas through DeviceContext calls and read the pixels back as a string of
 * characters to compare with an expected picture. Other tests compare against an independent
 * oracle: Qt's own BMP reader, a QImage target or a grabbed widget. Each test makes its own
 * contexts, so no state is shared between tests.
 */
#include "platform/gdi-qt/qt_dc.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pgdi;

namespace {

// A white memory context; pixels are read back as characters:
// '.' white, '#' black, 'r' red, '?' anything else.
struct Canvas {
    // The context is created by its member initializer before the constructor body runs, so the
    // constructor can make a compatible bitmap from it.
    std::unique_ptr<DeviceContext> dc = CreateMemoryDC();
    std::shared_ptr<Bitmap> bitmap;
    Canvas(int w, int h)
    {
        // Selecting the bitmap makes every later drawing call on dc land in it, where At and Dump
        // read it back.
        bitmap = dc->CreateCompatibleBitmap(w, h);
        dc->SelectBitmap(bitmap);
    }
    char At(int x, int y) const
    {
        const COLORREF c = bitmap->GetPixel(x, y);
        // Only exact colours map to letters: black is COLORREF 0, and any blended or antialiased
        // shade reads as '?'.
        return c == RGB(255, 255, 255) ? '.' : c == 0 ? '#' : c == RGB(255, 0, 0) ? 'r' : '?';
    }
    std::string Dump() const
    {
        // Rows run top to bottom and each ends with a newline, so a whole picture compares as one
        // string and prints readably on failure.
        std::string s;
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x) {
                s += At(x, y);
            }
            s += '\n';
        }
        return s;
    }
    std::string Row(int y) const
    {
        // Gives one row with no trailing newline, for tests that check a single scan line.
        std::string s;
        for (int x = 0; x < bitmap->Width(); ++x) {
            s += At(x, y);
        }
        return s;
    }
};

} // namespace

TEST(QtPixels, RectangleWithPenAndWithNullPen)
{
    // The bounds exclude the right and bottom edges. The outline of (1,1,7,5) covers columns 1..6
    // and rows 1..4. With the null pen the fill of (1,6,7,10) shrinks by one more pixel at the
    // right and bottom, to columns 1..5 and rows 6..8.
    Canvas c(9, 11);
    c.dc->SelectObject(CreateSolidBrush(RGB(255, 0, 0)));
    c.dc->Rectangle(1, 1, 7, 5);
    c.dc->SelectObject(StockPen(NULL_PEN));
    c.dc->Rectangle(1, 6, 7, 10);
    EXPECT_EQ(c.Dump(),
        ".........\n"
        ".######..\n"
        ".#rrrr#..\n"
        ".#rrrr#..\n"
        ".######..\n"
        ".........\n"
        ".rrrrr...\n"
        ".rrrrr...\n"
        ".rrrrr...\n"
        ".........\n"
        ".........\n");
}

TEST(QtPixels, LinesLeaveOutTheirLastPixel)
{
    // Each LineTo leaves out its end point. The first segment covers columns 1..7, and column 8 of
    // row 1 comes from the start of the second segment. The segment from (3,5) to (3,3) marks only
    // rows 5 and 4.
    Canvas c(10, 7);
    c.dc->MoveToEx(1, 1);
    c.dc->LineTo(8, 1);
    c.dc->LineTo(8, 6);
    c.dc->MoveToEx(3, 5);
    c.dc->LineTo(3, 3);
    EXPECT_EQ(c.Dump(),
        "..........\n"
        ".########.\n"
        "........#.\n"
        "........#.\n"
        "...#....#.\n"
        "...#....#.\n"
        "..........\n");
}

TEST(QtPixels, FillRectAndFrameRectExcludeRightAndBottom)
{
    // FillRect {1,1,4,3} fills columns 1..3 and rows 1..2. FrameRect draws a one-pixel border on
    // columns 4..7 and rows 3..6.
    Canvas c(8, 8);
    c.dc->FillRect({1, 1, 4, 3}, CreateSolidBrush(0));
    c.dc->FrameRect({4, 3, 8, 7}, CreateSolidBrush(RGB(255, 0, 0)));
    EXPECT_EQ(c.Dump(),
        "........\n"
        ".###....\n"
        ".###....\n"
        "....rrrr\n"
        "....r..r\n"
        "....r..r\n"
        "....rrrr\n"
        "........\n");
}

TEST(QtPixels, EllipseAndRoundRectBounds)
{
    struct Case {
        const char* name;
        bool nullPen;
        // With the pen the shape reaches pixel 10, one past the null-pen fill, which ends at 9, as
        // with Rectangle.
        int extent; // columns and rows covered from 0
    } cases[] = {{"ellipse pen", false, 11}, {"ellipse null pen", true, 10}, {"roundrect pen", false, 11},
        {"roundrect null pen", true, 10}};
    for (const auto& k : cases) {
        Canvas c(14, 14);
        c.dc->SelectObject(CreateSolidBrush(0));
        if (k.nullPen) {
            c.dc->SelectObject(StockPen(NULL_PEN));
        }
        // Checks the prefix: rfind from position 0 matches only when the name starts with
        // "ellipse".
        if (std::string(k.name).rfind("ellipse", 0) == 0) {
            c.dc->Ellipse(0, 0, 11, 11);
        } else {
            c.dc->RoundRect(0, 0, 11, 11, 4, 4);
        }
        // The sentinels sit outside the 14-pixel canvas, so a canvas with no ink fails the bounds
        // checks below.
        int minX = 99, minY = 99, maxX = -1, maxY = -1;
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 14; ++x) {
                if (c.At(x, y) == '#') {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
        EXPECT_EQ(minX, 0) << k.name << "\n" << c.Dump();
        EXPECT_EQ(minY, 0) << k.name;
        EXPECT_EQ(maxX, k.extent - 1) << k.name << "\n" << c.Dump();
        EXPECT_EQ(maxY, k.extent - 1) << k.name;
        // Solid inside: no pixel falls between the outline and the fill.
        for (int y = 2; y < k.extent - 2; ++y) {
            const std::string row = c.Row(y);
            const auto first = row.find('#');
            const auto last = row.rfind('#');
            // Everything between the first and the last black pixel of a row must be black.
            EXPECT_EQ(row.substr(first, last - first + 1), std::string(last - first + 1, '#')) << k.name << "\n"
                                                                                               << c.Dump();
        }
    }
}

TEST(QtPixels, PolygonFillExcludesRightAndBottomEdges)
{
    // With the null pen the corners (1,1) and (6,4) fill columns 1..5 and rows 1..3. The right and
    // bottom edges stay empty.
    Canvas c(8, 6);
    c.dc->SelectObject(StockPen(NULL_PEN));
    c.dc->SelectObject(CreateSolidBrush(0));
    const POINT pts[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
    c.dc->Polygon(pts, 4);
    EXPECT_EQ(c.Dump(),
        "........\n"
        ".#####..\n"
        ".#####..\n"
        ".#####..\n"
        "........\n"
        "........\n");
}

TEST(QtPixels, UserDashesAreLogicalUnitsNotPenWidths)
{
    // A pen 3 pixels wide with dashes of 6 and 3 units: Qt alone would make
    // them 18 and 9 pixels long.
    Canvas c(30, 7);
    c.dc->SelectObject(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, 0, {6, 3}));
    c.dc->MoveToEx(0, 3);
    // Width 3 covers rows 2..4. The pattern is 6 on and 3 off: 9 + 9 + 9 columns, and the last
    // dash is cut to 3 at column 30.
    c.dc->LineTo(30, 3);
    EXPECT_EQ(c.Row(3), "######...######...######...###");
    EXPECT_EQ(c.Row(2), c.Row(3));
    EXPECT_EQ(c.Row(4), c.Row(3));
    EXPECT_EQ(c.Row(1), std::string(30, '.'));

    // At twice the scale the entries double, as the width does.
    Canvas d(40, 9);
    // A window extent of 1 against a viewport extent of 2 doubles each logical unit. Width 1
    // becomes 2 pixels, logical y 2 becomes device row 4, and the dashes become 12 on and 6 off.
    // Over the 40 device columns that is 18 + 18, then 4 on.
    d.dc->SetMapMode(MM_ANISOTROPIC);
    d.dc->SetWindowExtEx(1, 1);
    d.dc->SetViewportExtEx(2, 2);
    d.dc->SelectObject(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 1, 0, {6, 3}));
    d.dc->MoveToEx(0, 2);
    d.dc->LineTo(20, 2);
    EXPECT_EQ(d.Row(4), "############......############......####");
}

TEST(QtPixels, CosmeticDotsFillGapsWithTheBackgroundWhenOpaque)
{
    Canvas c(12, 3);
    // A cosmetic dot pen gives 3 pixels on and 3 off here. In the default opaque mode the gaps
    // take the background colour, red.
    c.dc->SelectObject(CreatePen(PS_DOT, 0, 0));
    c.dc->SetBkColor(RGB(255, 0, 0));
    c.dc->MoveToEx(0, 1);
    c.dc->LineTo(12, 1);
    EXPECT_EQ(c.Row(1), "###rrr###rrr");
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->MoveToEx(0, 2);
    c.dc->LineTo(12, 2);
    EXPECT_EQ(c.Row(2), "###...###...");
}

TEST(QtPixels, MiterLimitIsMeasuredAsOnThePlatform)
{
    // Two arms meeting at about 18 degrees: the miter is 6.3 times the line
    // width. The default limit of 10 keeps the miter; a limit of 5 bevels it
    // (Qt's own measure, from the joint, would keep it at 5).
    auto draw = [](double limit) {
        // The pixel (68,30) lies 8 pixels past the joint at (60,30), inside the miter tip only, so
        // it is black only when the miter is kept.
        Canvas c(90, 60);
        c.dc->SelectObject(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, 0));
        // draw(0) leaves the context's default limit in place.
        if (limit > 0) {
            c.dc->SetMiterLimit(limit);
        }
        const POINT pts[] = {{10, 22}, {60, 30}, {10, 38}};
        c.dc->Polyline(pts, 3);
        return c.At(68, 30);
    };
    EXPECT_EQ(draw(0), '#');
    EXPECT_EQ(draw(5), '.');
    EXPECT_EQ(draw(7), '#');
}

TEST(QtPixels, HatchCellsAlignToTheBrushOrigin)
{
    // Walks every hatch style from HS_HORIZONTAL to HS_DIAGCROSS, which relies on their values
    // being consecutive.
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        for (const POINT org : {POINT {0, 0}, POINT {3, 5}}) {
            Canvas c(16, 16);
            c.dc->SelectObject(StockPen(NULL_PEN));
            c.dc->SelectObject(CreateHatchBrush(hatch, 0));
            c.dc->SetBkMode(TRANSPARENT);
            c.dc->SetBrushOrgEx(org.x, org.y);
            // With the null pen the rectangle (0,0,17,17) fills columns and rows 0..16, so it
            // covers the whole 16 x 16 canvas.
            c.dc->Rectangle(0, 0, 17, 17);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    // Shifting by the origin means a brush origin of (3,5) moves the whole hatch
                    // pattern 3 right and 5 down.
                    const char want = HatchBit(hatch, x - org.x, y - org.y) ? '#' : '.';
                    // ASSERT stops at the first wrong pixel rather than reporting up to 256
                    // failures per case.
                    ASSERT_EQ(c.At(x, y), want)
                        << "hatch " << hatch << " origin " << org.x << "," << org.y << " at " << x << "," << y << "\n"
                        << c.Dump();
                }
            }
        }
    }
    // In the opaque mode the gaps take the background colour.
    Canvas c(8, 8);
    c.dc->SelectObject(StockPen(NULL_PEN));
    c.dc->SelectObject(CreateHatchBrush(HS_HORIZONTAL, 0));
    c.dc->SetBkColor(RGB(255, 0, 0));
    // FillRect draws with the brush passed to it. Row 3 of the horizontal hatch is ink, and row 4
    // is a gap filled with the red background.
    c.dc->FillRect({0, 0, 8, 8}, CreateHatchBrush(HS_HORIZONTAL, 0));
    EXPECT_EQ(c.Row(3), "########");
    EXPECT_EQ(c.Row(4), "rrrrrrrr");
}

TEST(QtPixels, ClipRegionLimitsDrawing)
{
    Canvas c(10, 4);
    // Viewport origin 1 shifts logical x by +1 on the device.
    c.dc->SetViewportOrgEx(1, 0);
    c.dc->IntersectClipRect(1, 0, 4, 4); // device columns 2..4
    // The region is given in device units: column 7 is inked even though the viewport is shifted,
    // unlike the logical clip rectangle above.
    const Region extra = Region::FromRect(7, 0, 8, 4);
    c.dc->ExtSelectClipRgn(&extra, RGN_OR);
    c.dc->FillRect({-1, 0, 20, 4}, CreateSolidBrush(0));
    EXPECT_EQ(c.Row(0), "..###..#..");
    // A null region removes the clip, so the wide fill of logical -1..19 covers every device
    // column of row 1.
    c.dc->SelectClipRgn(nullptr);
    c.dc->FillRect({-1, 1, 20, 2}, CreateSolidBrush(0));
    EXPECT_EQ(c.Row(1), "##########");
}

TEST(QtPixels, EveryClipShapeClipsAlikeBeforeAndAfterAClipWasRemoved)
{
    // A clip removed from the context must not switch later clips off: each
    // shape clips the same whether or not an earlier clip was set and removed.
    const std::vector<POINT> triangle {{1, 1}, {14, 1}, {1, 8}};
    const struct {
        const char* name;
        Region region;
    } cases[] = {
        {"rectangle", Region::FromRect(2, 1, 9, 6)},
        {"two rectangles", Region::FromRects({{1, 1, 4, 4}, {8, 4, 14, 8}})},
        {"triangle", Region::FromPolygon(triangle, ALTERNATE)},
        {"empty", Region()},
    };
    // The first pass records the picture without any earlier clip. The second pass must match it
    // after a clip was set and removed.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::string expected;
        for (const bool removedFirst : {false, true}) {
            Canvas c(16, 10);
            if (removedFirst) {
                c.dc->IntersectClipRect(0, 0, 3, 3);
                c.dc->SelectClipRgn(nullptr);
            }
            c.dc->SelectClipRgn(&k.region);
            c.dc->FillRect({0, 0, 16, 10}, CreateSolidBrush(0));
            if (!removedFirst) {
                expected = c.Dump();
                // At least one pixel must stay white, so each region clips, including the empty
                // one, which must not act as "no clip".
                EXPECT_NE(expected.find('.'), std::string::npos);
            } else {
                EXPECT_EQ(c.Dump(), expected);
            }
        }
    }
}

TEST(QtPixels, SaveDCRestoresTheClip)
{
    Canvas c(6, 2);
    c.dc->SaveDC();
    c.dc->IntersectClipRect(0, 0, 2, 2);
    // -1 restores the most recently saved state and drops the 2-column clip, so the fill covers
    // all six columns.
    c.dc->RestoreDC(-1);
    c.dc->FillRect({0, 0, 6, 1}, CreateSolidBrush(0));
    EXPECT_EQ(c.Row(0), "######");
}

TEST(QtPixels, WorldTransformRotatesShapes)
{
    // A 10 x 4 bar rotated by 90 degrees about the origin, moved right.
    Canvas c(12, 12);
    // The advanced graphics mode is selected before the world transform is set.
    c.dc->SetGraphicsMode(GM_ADVANCED);
    // With eM11=0, eM12=1, eM21=-1, eM22=0, dx=6 and dy=1, device x = 6 - y and device y = x + 1.
    // Logical y 0..4 gives device columns 6 down to 2, and x 0..10 gives rows 1..11, with the
    // right and bottom edges left out.
    c.dc->SetWorldTransform(XFORM {0, 1, -1, 0, 6, 1});
    c.dc->SelectObject(StockPen(NULL_PEN));
    c.dc->SelectObject(CreateSolidBrush(0));
    c.dc->Rectangle(0, 0, 10, 4);
    // Logical x runs down, logical y runs left: device columns 2..5, rows 1..10.
    EXPECT_EQ(c.Row(0), "............");
    EXPECT_EQ(c.Row(1), "..####......");
    EXPECT_EQ(c.Row(10), "..####......");
    EXPECT_EQ(c.Row(11), "............");
}

TEST(QtBitmaps, StretchDIBitsOrientationAndScaling)
{
    // 1-bit 2 x 2 palette image, bottom-up: stored rows "10" then "01".
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 1;
    // Palette entries are ordered blue, green, red, reserved, so {0,0,255,0} is red.
    info.bmiColors = {{255, 255, 255, 0}, {0, 0, 255, 0}}; // white, red
    // Each 1-bit row is padded to 4 bytes. In a bottom-up DIB the first stored row (0x80, pixel 0
    // set) is the bottom row of the image.
    const std::uint8_t bits[] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    Canvas c(6, 4);
    // The return value is the number of scan lines copied, here 2.
    EXPECT_EQ(c.dc->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    // Scaling 2 to 4 makes each source pixel a 2 x 2 block in columns 2..5.
    EXPECT_EQ(c.dc->StretchDIBits(2, 0, 4, 4, 0, 0, 2, 2, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.Dump(),
        ".r..rr\n"
        "r...rr\n"
        "..rr..\n"
        "..rr..\n");
    // Top-down rows are not flipped.
    info.bmiHeader.biHeight = -2;
    Canvas d(2, 2);
    // A negative height means top-down, so the first stored row goes on top.
    d.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, sizeof bits, info, DIB_RGB_COLORS);
    EXPECT_EQ(d.Dump(), "r.\n.r\n");
    // A band of the lower row alone (bottom-up) lands on the lower row.
    info.bmiHeader.biHeight = 2;
    Canvas e(2, 2);
    // Start scan 0 with one line and 4 bytes supplies only the bottom row, which lands on device
    // row 1.
    EXPECT_EQ(e.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 1, bits, 4, info, DIB_RGB_COLORS), 1);
    EXPECT_EQ(e.Dump(), "..\nr.\n");
    // Start scan 1 plus 2 lines runs past the 2-row image, and the call draws nothing and returns
    // 0.
    EXPECT_EQ(e.dc->SetDIBitsToDevice(0, 0, 2, 2, 0, 0, 1, 2, bits, sizeof bits, info, DIB_RGB_COLORS), 0);
    info.bmiHeader.biHeight = -2;
    // Truncated bits draw nothing and report 0.
    EXPECT_EQ(d.dc->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, 4, info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(QtBitmaps, AlphaBlendOfPremultipliedPixels)
{
    Canvas c(3, 1);
    auto src = CreateMemoryDC();
    auto pixels = Bitmap::Create(3, 1);
    // Pixels are 0xAARRGGBB. Alpha 0x80 with red 0x80 is already premultiplied, so over white red
    // stays 255 and green and blue become about 255*(1-128/255) = 127.
    pixels->Row(0)[0] = 0x80800000; // red at half coverage, premultiplied
    pixels->Row(0)[1] = 0x00000000; // fully transparent
    pixels->Row(0)[2] = 0xFF0000FF; // opaque blue
    pixels->SetHasAlpha(true);
    src->SelectBitmap(pixels);
    BLENDFUNCTION blend {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(c.dc->AlphaBlend(0, 0, 3, 1, src.get(), 0, 0, 3, 1, blend));
    const COLORREF half = c.bitmap->GetPixel(0, 0);
    EXPECT_EQ(GetRValue(half), 255);
    EXPECT_NEAR(GetGValue(half), 127, 1);
    EXPECT_NEAR(GetBValue(half), 127, 1);
    EXPECT_EQ(c.bitmap->GetPixel(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(c.bitmap->GetPixel(2, 0), RGB(0, 0, 255));
    // A constant alpha of half over black gives half of each channel.
    Canvas d(1, 1);
    d.dc->FillRect({0, 0, 1, 1}, CreateSolidBrush(0));
    // With AC_SRC_ALPHA the constant 128 scales the opaque blue source. Over black that gives
    // about 128 in blue.
    BLENDFUNCTION constant {AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    d.dc->AlphaBlend(0, 0, 1, 1, src.get(), 2, 0, 1, 1, constant);
    EXPECT_NEAR(GetBValue(d.bitmap->GetPixel(0, 0)), 128, 1);
}

TEST(QtBitmaps, TransparentBltKeepsTheKeyColourOut)
{
    auto src = CreateMemoryDC();
    src->SelectBitmap(src->CreateCompatibleBitmap(2, 1));
    src->SetPixel(0, 0, RGB(255, 0, 255));
    src->SetPixel(1, 0, RGB(255, 0, 0));
    Canvas c(4, 1);
    c.dc->FillRect({0, 0, 4, 1}, CreateSolidBrush(0));
    // Stretching 2 source pixels to 4 gives each one 2 columns. The magenta key pixel leaves
    // columns 0..1 black, and the red pixel covers columns 2..3.
    ASSERT_TRUE(c.dc->TransparentBlt(0, 0, 4, 1, src.get(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(c.Row(0), "##rr");
}

TEST(QtBitmaps, BackBufferCopyThroughWindowOrigin)
{
    // The view's back buffer: a memory context whose window origin is the
    // buffer rectangle's corner, copied to the target at the same coordinates.
    QImage screen(20, 10, QImage::Format_RGB32);
    screen.fill(Qt::white);
    auto target = CreateImageDC(screen);
    auto mem = target->CreateCompatibleDC();
    mem->SelectBitmap(mem->CreateCompatibleBitmap(6, 4));
    // Window origin (5,3) maps logical (5,3) to pixel (0,0) of the 6 x 4 bitmap, so the first fill
    // covers it all and the black square lands at bitmap pixel (1,1).
    mem->SetWindowOrgEx(5, 3);
    mem->FillRect({5, 3, 11, 7}, CreateSolidBrush(RGB(255, 0, 0)));
    mem->FillRect({6, 4, 7, 5}, CreateSolidBrush(0));
    // GetPixel takes logical coordinates, so (6,4) reads that black pixel.
    EXPECT_EQ(mem->GetPixel(6, 4), RGB(0, 0, 0));
    ASSERT_TRUE(target->BitBlt(5, 3, 6, 4, mem.get(), 5, 3, SRCCOPY));
    // The context is released before the QImage is inspected.
    target.reset();
    // Columns 4 and 11 and row 7 lie just outside the copied block of columns 5..10 and rows 3..6.
    EXPECT_EQ(screen.pixel(4, 3), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(5, 3), qRgb(255, 0, 0));
    EXPECT_EQ(screen.pixel(6, 4), qRgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(10, 6), qRgb(255, 0, 0));
    EXPECT_EQ(screen.pixel(11, 6), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(10, 7), qRgb(255, 255, 255));
}

TEST(QtBitmaps, RasterOperations)
{
    Canvas c(4, 1);
    c.dc->FillRect({0, 0, 2, 1}, CreateSolidBrush(0));
    // DSTINVERT flips every pixel, turning "##.." into "..##".
    c.dc->PatBlt(0, 0, 4, 1, DSTINVERT);
    EXPECT_EQ(c.Row(0), "..##");
    // BLACKNESS takes no source, so a null source context is passed.
    c.dc->BitBlt(0, 0, 1, 1, nullptr, 0, 0, BLACKNESS);
    EXPECT_EQ(c.Row(0), "#.##");
    // Pixels 0 and 2 are inverted and 1 and 3 are kept: "#.##" becomes "...#".
    c.dc->DrawFocusRect({0, 0, 4, 1});
    // The focus frame inverts every other pixel.
    EXPECT_EQ(c.Row(0), "...#");
}

TEST(QtBitmaps, DibDecodingAgreesWithQtsBmpReader)
{
    // Build BMP files of each depth and orientation and compare our decoded
    // pixels with an independent reader.
    for (int bits : {1, 4, 8, 24, 32}) {
        for (int sign : {1, -1}) {
            const int w = 7, h = 5;
            BITMAPINFO info;
            info.bmiHeader.biWidth = w;
            info.bmiHeader.biHeight = sign * h;
            info.bmiHeader.biBitCount = static_cast<std::uint16_t>(bits);
            if (bits <= 8) {
                // The casts wrap each palette component to 8 bits, so the entries differ across
                // the whole table.
                for (int i = 0; i < (1 << bits); ++i) {
                    info.bmiColors.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                        static_cast<std::uint8_t>(255 - i), 0});
                }
                info.bmiHeader.biClrUsed = static_cast<std::uint32_t>(info.bmiColors.size());
            }
            // Rows are padded as DibRowBytes computes, and the data buffer holds exactly h such
            // rows.
            const auto rowBytes = DibRowBytes(bits, w);
            std::vector<std::uint8_t> data(static_cast<size_t>(rowBytes * h));
            for (size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<std::uint8_t>(i * 73 + 5);
            }
            if (bits == 32) {
                for (size_t i = 3; i < data.size(); i += 4) {
                    data[i] = 0xFF; // opaque, so that both readers agree on the colour
                }
            }
            info.bmiHeader.biSizeImage = static_cast<std::uint32_t>(data.size());
            const auto header = SerializeBitmapInfo(info);
            // A 14-byte file header: "BM", total size, a reserved zero, then the offset of the
            // pixel data after the header and palette.
            QByteArray file("BM");
            // Appends a 32-bit value least significant byte first, as the BMP format stores it.
            auto put32 = [&](std::uint32_t v) {
                for (int i = 0; i < 4; ++i) {
                    file.append(static_cast<char>(v >> (8 * i)));
                }
            };
            put32(static_cast<std::uint32_t>(14 + header.size() + data.size()));
            put32(0);
            put32(static_cast<std::uint32_t>(14 + header.size()));
            file.append(reinterpret_cast<const char*>(header.data()), static_cast<qsizetype>(header.size()));
            file.append(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
            QImage oracle;
            ASSERT_TRUE(oracle.loadFromData(file, "BMP")) << bits << " bits";
            auto ours = DecodeDib(info, data.data(), data.size());
            ASSERT_TRUE(ours);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const QRgb o = oracle.pixel(x, y);
                    // The oracle reports QRgb, which is turned into a COLORREF so that both
                    // decoders are compared channel by channel.
                    ASSERT_EQ(ours->GetPixel(x, y), RGB(qRed(o), qGreen(o), qBlue(o)))
                        << bits << " bits, height sign " << sign << ", at " << x << "," << y;
                }
            }
        }
    }
}

TEST(QtWidgets, PaintEventDrawsThroughAPainterContext)
{
    // A widget paints through a context over the painter of its paint event.
    class Canvas : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            auto dc = CreatePainterDC(painter, CapsOf(*this));
            dc->FillRect({0, 0, width(), height()}, CreateSolidBrush(RGB(255, 255, 255)));
            dc->SelectObject(CreateSolidBrush(RGB(255, 0, 0)));
            dc->Rectangle(2, 2, 8, 8);
        }
    };
    Canvas w;
    w.resize(10, 10);
    // grab() renders the widget, running its paintEvent without showing it on screen.
    const QImage shot = w.grab().toImage();
    // The outline covers (2,2) and (7,7). The fill is at (4,4), and (8,8) lies past the excluded
    // right and bottom edges.
    EXPECT_EQ(shot.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(4, 4), qRgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(7, 7), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(8, 8), qRgb(255, 255, 255));
}

TEST(QtSmooth, PixelOffsetAndAntialiasing)
{
    DevicePath square;
    square.MoveTo({0, 0});
    square.LineTo({4, 0});
    square.LineTo({4, 4});
    square.LineTo({0, 4});
    square.CloseFigure();
    {
        // Half offset: pixel x spans x .. x + 1, so the square is pixels 0 to 3.
        Canvas c(6, 6);
        c.dc->SetSmoothingMode(SMOOTHING_ANTIALIAS);
        c.dc->SetPixelOffsetMode(PIXELOFFSET_HALF);
        // With the half offset the square from 0 to 4 covers pixels 0..3 fully, with no partial
        // coverage.
        c.dc->FillPathD(square, CreateSolidBrush(0));
        EXPECT_EQ(c.Row(2), "####..");
    }
    {
        // No offset: the edges run through the centres of pixels 0 and 4,
        // which come out half covered.
        Canvas c(6, 6);
        c.dc->SetSmoothingMode(SMOOTHING_ANTIALIAS);
        c.dc->FillPathD(square, CreateSolidBrush(0));
        EXPECT_EQ(c.Row(2), "?###?.");
        // Black over white at half coverage leaves green near 128.
        EXPECT_NEAR(GetGValue(c.bitmap->GetPixel(0, 2)), 128, 8);
    }
    {
        // Without smoothing the same fill has hard edges.
        Canvas c(6, 6);
        c.dc->SetPixelOffsetMode(PIXELOFFSET_HALF);
        c.dc->FillPathD(square, CreateSolidBrush(0));
        EXPECT_EQ(c.Row(2), "####..");
    }
}

TEST(QtSmooth, DashesCountInPenWidths)
{
    Canvas c(20, 4);
    c.dc->SetPixelOffsetMode(PIXELOFFSET_HALF);
    DevicePath line;
    line.MoveTo({0, 2});
    line.LineTo({20, 2});
    // The dashes are in units of the pen width: {3,1} at width 2 gives 6 on and 2 off. That is 8 +
    // 8, then a 4-pixel dash.
    PenD pen;
    pen.width = 2;
    pen.dashes = {3, 1};
    c.dc->StrokePathD(line, pen);
    // A width of 2 centred on y 2 with the half offset covers rows 1 and 2 only.
    EXPECT_EQ(c.Row(1), "######..######..####");
    EXPECT_EQ(c.Row(2), c.Row(1));
    EXPECT_EQ(c.Row(0), std::string(20, '.'));
}

TEST(QtBitmaps, DibCopiesIgnoreTheFourthByteOf32BitPixels)
{
    // A 32-bit DIB whose fourth bytes are 0, as most writers leave them,
    // copied onto a surface with alpha: the pixels arrive opaque.
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 32;
    // Bytes are blue, green, red and a fourth byte left 0, so both pixels are red.
    const std::uint8_t bits[] = {0, 0, 255, 0, 0, 0, 255, 0};
    for (const bool stretch : {true, false}) {
        QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        auto dc = CreateImageDC(image);
        const int rows = stretch
            ? dc->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY)
            : dc->SetDIBitsToDevice(0, 0, 2, 1, 0, 0, 0, 1, bits, sizeof bits, info, DIB_RGB_COLORS);
        dc.reset();
        EXPECT_EQ(rows, 1) << stretch;
        // The premultiplied target must read back opaque red, 0xFFFF0000, through both copy paths.
        EXPECT_EQ(image.pixel(0, 0), 0xFFFF0000u) << stretch;
        EXPECT_EQ(image.pixel(1, 0), 0xFFFF0000u) << stretch;
    }
}

TEST(QtBitmaps, SourceBeyondTheBitmapIsCroppedNotStretched)
{
    // A source rectangle reaching past the bitmap copies the part inside to
    // its own place and leaves the rest of the destination alone.
    auto src = CreateMemoryDC();
    src->SelectBitmap(src->CreateCompatibleBitmap(2, 1));
    src->SetPixel(0, 0, RGB(255, 0, 0));
    src->SetPixel(1, 0, RGB(0, 0, 0));
    Canvas c(5, 1);
    // Source x -1 over 5 columns: destination column 0 maps outside the bitmap and stays white.
    // Columns 1 and 2 get red and black, and columns 3..4 are untouched.
    ASSERT_TRUE(c.dc->BitBlt(0, 0, 5, 1, src.get(), -1, 0, SRCCOPY));
    EXPECT_EQ(c.Row(0), ".r#..");

    // Stretched: the one column inside keeps the scale of two.
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 24;
    // Each 24-bit row is 6 bytes of pixel data padded to 8.
    const std::uint8_t bits[] = {0, 0, 255, 0, 0, 0, 0, 0}; // red, black
    Canvas d(5, 1);
    // The source rectangle x 1..2 over a destination of 4 is a scale of 2. Only source column 1
    // (black) is inside, so it fills destination columns 0..1 and the rest stays white.
    d.dc->StretchDIBits(0, 0, 4, 1, 1, 0, 2, 1, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(d.Row(0), "##...");
}

TEST(QtPixels, DrawEdgeColoursOfRaisedAndSunkenRings)
{
    // Pixels along the diagonal of a 4 x 4 edge: outer top left, inner top
    // left, inner bottom right, outer bottom right; the rectangle shrinks by
    // both rings.
    struct Case {
        unsigned edge;
        int colors[4];
    } cases[] = {
        {EDGE_RAISED, {COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW}},
        {EDGE_SUNKEN, {COLOR_BTNSHADOW, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT}},
        {EDGE_ETCHED, {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}},
        {EDGE_BUMP, {COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_3DDKSHADOW}},
    };
    for (const auto& k : cases) {
        Canvas c(4, 4);
        RECT r {0, 0, 4, 4};
        // DrawEdge adjusts r in place: with BF_RECT the two rings shrink every side by 2, so left
        // becomes 2 and bottom becomes 4 - 2.
        ASSERT_TRUE(c.dc->DrawEdge(r, k.edge, BF_RECT));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(ColorText(c.bitmap->GetPixel(i, i)), ColorText(GetSysColor(k.colors[i])))
                << "edge " << k.edge << " pixel " << i;
        }
        EXPECT_EQ(r.left, 2);
        EXPECT_EQ(r.bottom, 2);
    }
}

TEST(QtBitmaps, SourceAndDestinationExtentsOfOtherSignsMirror)
{
    // Red, then black; each case copies the two pixels into a 4 x 1 row.
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 24;
    const std::uint8_t bits[] = {0, 0, 255, 0, 0, 0, 0, 0};
    auto src = CreateMemoryDC();
    src->SelectBitmap(src->CreateCompatibleBitmap(2, 1));
    src->SetPixel(0, 0, RGB(255, 0, 0));
    src->SetPixel(1, 0, RGB(0, 0, 0));
    struct Case {
        int xDest, wDest, xSrc, wSrc;
        const char* row;
    } cases[] = {
        {0, 4, 0, 2, "rr##"},
        {0, 4, 2, -2, "##rr"},
        {4, -4, 0, 2, "##rr"},
        {4, -4, 2, -2, "rr##"},
    };
    for (const auto& k : cases) {
        Canvas c(4, 1);
        EXPECT_EQ(c.dc->StretchDIBits(
                      k.xDest, 0, k.wDest, 1, k.xSrc, 0, k.wSrc, 1, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY),
            1);
        EXPECT_EQ(c.Row(0), k.row) << "StretchDIBits " << k.xDest << " " << k.wDest << " " << k.xSrc << " " << k.wSrc;
        Canvas d(4, 1);
        // StretchBlt from a memory context must mirror exactly as StretchDIBits does for the same
        // extents.
        EXPECT_TRUE(d.dc->StretchBlt(k.xDest, 0, k.wDest, 1, src.get(), k.xSrc, 0, k.wSrc, 1, SRCCOPY));
        EXPECT_EQ(d.Row(0), k.row) << "StretchBlt " << k.xDest << " " << k.wDest << " " << k.xSrc << " " << k.wSrc;
    }
}
