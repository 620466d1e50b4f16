#include "platform/gdi/recording_dc.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pgdi;

namespace {

POINT ToDev(const DeviceContext& dc, int x, int y)
{
    POINT p {x, y};
    dc.LPtoDP(&p, 1);
    return p;
}

XFORM Translate(double dx, double dy)
{
    return XFORM {1, 0, 0, 1, dx, dy};
}

XFORM Rotate(double degrees)
{
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return XFORM {std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0};
}

} // namespace

TEST(Mapping, AnisotropicOriginsAndExtents)
{
    RecordingDC dc;
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    dc.SetWindowOrgEx(100, 50);
    dc.SetWindowExtEx(720, 720);
    dc.SetViewportExtEx(300, 600);
    dc.SetViewportOrgEx(20, 10);
    // (x - 100) * 300/720 + 20, (y - 50) * 600/720 + 10
    EXPECT_EQ(ToDev(dc, 100, 50), (POINT {20, 10}));
    EXPECT_EQ(ToDev(dc, 820, 770), (POINT {320, 610}));
    EXPECT_EQ(ToDev(dc, 112, 50), (POINT {25, 10}));
    POINT back {320, 610};
    dc.DPtoLP(&back, 1);
    EXPECT_EQ(back, (POINT {820, 770}));
    // Text mode ignores extents but keeps origins.
    dc.SetMapMode(MM_TEXT);
    EXPECT_TRUE(dc.SetWindowExtEx(5, 5));
    EXPECT_EQ(dc.GetWindowExt(), (SIZE {1, 1}));
    EXPECT_EQ(ToDev(dc, 100, 50), (POINT {20, 10}));
}

TEST(Mapping, WorldTransformOrder)
{
    RecordingDC dc;
    EXPECT_FALSE(dc.SetWorldTransform(Translate(1, 1))); // compatible mode refuses
    dc.SetGraphicsMode(GM_ADVANCED);

    // Left multiplication puts the new transform first: rotate, then translate.
    ASSERT_TRUE(dc.ModifyWorldTransform(Translate(10, 0), MWT_LEFTMULTIPLY));
    ASSERT_TRUE(dc.ModifyWorldTransform(Rotate(90), MWT_LEFTMULTIPLY));
    EXPECT_EQ(ToDev(dc, 5, 0), (POINT {10, 5}));

    // Right multiplication puts it last: translate, then rotate.
    ASSERT_TRUE(dc.ModifyWorldTransform(XFORM(), MWT_IDENTITY));
    ASSERT_TRUE(dc.ModifyWorldTransform(Translate(10, 0), MWT_RIGHTMULTIPLY));
    ASSERT_TRUE(dc.ModifyWorldTransform(Rotate(90), MWT_RIGHTMULTIPLY));
    EXPECT_EQ(ToDev(dc, 5, 0), (POINT {0, 15}));

    // The world transform comes before the page transform.
    dc.SetViewportOrgEx(100, 0);
    EXPECT_EQ(ToDev(dc, 5, 0), (POINT {100, 15}));

    // Back to the compatible mode only with the identity.
    EXPECT_EQ(dc.SetGraphicsMode(GM_COMPATIBLE), 0);
    EXPECT_FALSE(dc.SetWorldTransform(XFORM {0, 0, 0, 0, 0, 0})); // singular
    dc.ModifyWorldTransform(XFORM(), MWT_IDENTITY);
    EXPECT_EQ(dc.SetGraphicsMode(GM_COMPATIBLE), GM_ADVANCED);
}

TEST(State, SaveAndRestoreObjectsAndSettings)
{
    RecordingDC dc;
    const Pen red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    dc.SelectObject(red);
    dc.SetTextColor(RGB(1, 2, 3));
    EXPECT_EQ(dc.SaveDC(), 1);
    dc.SelectObject(StockPen(NULL_PEN));
    dc.SetTextColor(RGB(9, 9, 9));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrgEx(7, 7);
    dc.IntersectClipRect(0, 0, 10, 10);
    EXPECT_EQ(dc.SaveDC(), 2);
    dc.SetBkMode(TRANSPARENT);
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetViewportOrg(), (POINT {7, 7}));
    EXPECT_TRUE(dc.RestoreDC(1));
    EXPECT_EQ(dc.GetCurrentPen(), red);
    EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_FALSE(dc.GetClipRgn().has_value());
    EXPECT_EQ(dc.SaveDepth(), 0);
    EXPECT_FALSE(dc.RestoreDC(-1));
    EXPECT_FALSE(dc.RestoreDC(0));
    dc.SaveDC();
    EXPECT_FALSE(dc.RestoreDC(2)); // deeper than saved
    EXPECT_TRUE(dc.RestoreDC(1));
}

TEST(State, RestoreDCBringsBackThePath)
{
    // Filling consumes the path; the saved state still holds it, so the
    // outline can be stroked after the fill (fill, then frame a shape).
    RecordingDC dc;
    dc.BeginPath();
    dc.MoveToEx(0, 0);
    dc.LineTo(10, 0);
    dc.LineTo(10, 10);
    dc.CloseFigure();
    dc.EndPath();
    dc.SaveDC();
    EXPECT_TRUE(dc.FillPath());
    EXPECT_FALSE(dc.HasPath());
    EXPECT_FALSE(dc.StrokePath());
    dc.RestoreDC(-1);
    EXPECT_TRUE(dc.HasPath());
    std::vector<POINT> pts;
    std::vector<std::uint8_t> types;
    ASSERT_EQ(dc.GetPath(pts, types), 3);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
    EXPECT_TRUE(dc.StrokePath());
    EXPECT_FALSE(dc.HasPath());
}

TEST(State, PathBracketCollectsInsteadOfDrawing)
{
    RecordingDC dc;
    dc.BeginPath();
    dc.Rectangle(0, 0, 10, 10);
    POINT curve[3] = {{3, 3}, {6, 6}, {9, 0}};
    dc.PolyBezierTo(curve, 3);
    EXPECT_FALSE(dc.FillPath()); // the bracket is still open
    dc.EndPath();
    std::vector<POINT> pts;
    std::vector<std::uint8_t> types;
    ASSERT_EQ(dc.GetPath(pts, types), 8);
    // The rectangle excludes its right and bottom edge in the compatible mode.
    EXPECT_EQ(pts[2], (POINT {9, 9}));
    EXPECT_EQ(types[4], PT_MOVETO); // the curve starts a figure at the current position
    EXPECT_EQ(types[5], PT_BEZIERTO);
    EXPECT_TRUE(dc.AbortPath());
    EXPECT_FALSE(dc.HasPath());
    for (const auto& line : dc.Log()) {
        EXPECT_EQ(line.find("Rectangle"), std::string::npos) << "nothing is drawn inside a path bracket";
    }
}

TEST(Clip, CombinationsInDevicePixels)
{
    RecordingDC dc(100, 100);
    dc.SetViewportOrgEx(10, 10);
    // Without a clip region the surface is the starting set.
    const Region band = Region::FromRect(0, 40, 100, 60);
    EXPECT_EQ(dc.ExtSelectClipRgn(&band, RGN_DIFF), COMPLEXREGION);
    EXPECT_TRUE(dc.GetClipRgn()->Contains(5, 5));
    EXPECT_FALSE(dc.GetClipRgn()->Contains(5, 45));
    // Rectangles are logical, regions device pixels.
    dc.IntersectClipRect(0, 0, 20, 20); // device 10,10 .. 30,30
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT {0, 0, 20, 20}));
    EXPECT_TRUE(dc.RectVisible({19, 19, 25, 25}));
    EXPECT_FALSE(dc.RectVisible({20, 20, 25, 25}));
    const Region extra = Region::FromRect(50, 50, 60, 60);
    dc.ExtSelectClipRgn(&extra, RGN_OR);
    EXPECT_TRUE(dc.RectVisible({40, 40, 45, 45}));
    dc.ExtSelectClipRgn(&extra, RGN_XOR);
    EXPECT_FALSE(dc.RectVisible({40, 40, 45, 45}));
    EXPECT_EQ(dc.ExtSelectClipRgn(nullptr, RGN_AND), RGN_ERROR);
    dc.ExtSelectClipRgn(nullptr, RGN_COPY);
    EXPECT_FALSE(dc.GetClipRgn().has_value());
    EXPECT_TRUE(dc.RectVisible({80, 80, 85, 85}));
    EXPECT_FALSE(dc.RectVisible({95, 95, 120, 120})); // beyond the surface
}

TEST(Clip, SelectClipPathUsesTheClosedPath)
{
    RecordingDC dc(100, 100);
    EXPECT_FALSE(dc.SelectClipPath(RGN_AND)); // no path
    dc.BeginPath();
    dc.Rectangle(10, 10, 21, 21);
    dc.EndPath();
    ASSERT_TRUE(dc.SelectClipPath(RGN_AND));
    EXPECT_FALSE(dc.HasPath());
    EXPECT_EQ(dc.GetClipRgn()->Bounds(), (RECT {10, 10, 20, 20}));
}

TEST(Text, ExtTextOutAlignmentAndCurrentPosition)
{
    // The recording back end's font model: em = 20, ascent 16, descent 4,
    // advance 10 per character.
    RecordingDC dc;
    LOGFONT f;
    f.lfHeight = -20;
    f.lfFaceName = u"DejaVu Sans";
    dc.SelectObject(f);
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmAscent, 16);
    EXPECT_EQ(tm.tmHeight, 20);
    SIZE size;
    ASSERT_TRUE(dc.GetTextExtentPoint32(u"abc", &size));
    EXPECT_EQ(size, (SIZE {30, 20}));
    dc.SetTextCharacterExtra(2);
    ASSERT_TRUE(dc.GetTextExtentPoint32(u"abc", &size));
    EXPECT_EQ(size.cx, 36);
    dc.SetTextCharacterExtra(0);

    dc.SetTextAlign(TA_RIGHT | TA_BASELINE);
    dc.ExtTextOut(100, 50, 0, nullptr, u"abc", nullptr);
    EXPECT_NE(dc.Log().back().find("ExtTextOut 70,50 "), std::string::npos) << dc.Log().back();
    dc.SetTextAlign(TA_UPDATECP | TA_LEFT | TA_TOP);
    dc.MoveToEx(5, 5);
    const int dx[] = {3, 4, 5};
    dc.ExtTextOut(0, 0, 0, nullptr, u"abc", dx);
    EXPECT_EQ(dc.GetCurrentPositionEx(), (POINT {17, 5}));
    // The top of the cell at y 5 puts the baseline 16 lower.
    EXPECT_NE(dc.Log().back().find("ExtTextOut 5,21 "), std::string::npos) << dc.Log().back();
}

TEST(Text, DrawTextBreaksWordsAndCalculates)
{
    RecordingDC dc;
    LOGFONT f;
    f.lfHeight = -20;
    dc.SelectObject(f);
    RECT r {0, 0, 100, 200};
    // 10 pixels a character: "aaaa bbbb" (90) fits, "cccc" goes to the next line.
    EXPECT_EQ(dc.DrawText(u"aaaa bbbb cccc", r, DT_WORDBREAK | DT_CALCRECT), 40);
    EXPECT_EQ(r, (RECT {0, 0, 90, 40}));
    dc.ClearLog();
    RECT box {0, 0, 100, 200};
    EXPECT_EQ(dc.DrawText(u"aaaa bbbb cccc", box, DT_WORDBREAK | DT_CENTER), 40);
    ASSERT_EQ(dc.Log().size(), 1u) << "inner text calls are not logged twice";
    // A word wider than the line stands alone; single-line text centres vertically.
    RECT calc {0, 0, 30, 100};
    EXPECT_EQ(dc.DrawText(u"abcdefgh ij", calc, DT_WORDBREAK | DT_CALCRECT), 40);
    EXPECT_EQ(calc.right, 80);
    RECT prefix {0, 0, 300, 100};
    dc.DrawText(u"&File && more", prefix, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(prefix.right, 110); // "File & more"
}

TEST(Pens, DashesAreLogicalUnitsOfGeometricPens)
{
    RecordingDC dc;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExtEx(1, 1);
    dc.SetViewportExtEx(2, 2);
    dc.SelectObject(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, 0, {4, 2}));
    dc.MoveToEx(0, 0);
    dc.LineTo(50, 0);
    EXPECT_EQ(dc.Log().back(), "LineTo 0,0 100,0 pen=user,6,#000000,flat,round,[8 4]");
    // Cosmetic pens stay one pixel wide whatever the scale.
    dc.SelectObject(CreatePen(PS_DOT, 0, RGB(255, 0, 0)));
    dc.LineTo(50, 10);
    EXPECT_EQ(dc.Log().back(), "LineTo 100,0 100,20 pen=dot,1,#FF0000,[3 3]");
}

TEST(Mapping, HugeCoordinatesAreClampedNotOverflowed)
{
    RecordingDC dc;
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExtEx(1, 1);
    dc.SetViewportExtEx(1000, 1000);
    POINT p {2000000000, -2000000000};
    ASSERT_TRUE(dc.LPtoDP(&p, 1));
    EXPECT_EQ(p.x, 1 << 28);
    EXPECT_EQ(p.y, -(1 << 28));
    dc.Rectangle(0, 0, 2000000000, 2000000000);
    EXPECT_EQ(dc.Log().back().rfind("Rectangle 0,0 268435456,268435456", 0), 0u) << dc.Log().back();
}

TEST(Paths, ArcsFollowTheEllipse)
{
    // A quarter of a circle of radius 10 about (10, 10), from the bottom
    // clockwise to the left, and a half ellipse swept backwards.
    DevicePath p;
    p.AddArc(0, 0, 20, 20, 90, 90);
    ASSERT_EQ(p.types.size(), 4u);
    EXPECT_NEAR(p.points[0].x, 10, 1e-9);
    EXPECT_NEAR(p.points[0].y, 20, 1e-9);
    EXPECT_NEAR(p.points[3].x, 0, 1e-9);
    EXPECT_NEAR(p.points[3].y, 10, 1e-9);
    for (const auto& poly : p.Flatten()) {
        for (const auto& q : poly) {
            EXPECT_NEAR(std::hypot(q.x - 10, q.y - 10), 10, 0.02);
        }
    }
    DevicePath e;
    e.AddArc(0, 0, 40, 20, 0, -180); // right end over the top to the left end
    const auto flat = e.Flatten();
    EXPECT_NEAR(flat[0].front().x, 40, 1e-9);
    EXPECT_NEAR(flat[0].back().x, 0, 1e-9);
    double minY = 99;
    for (const auto& q : flat[0]) {
        minY = std::min(minY, q.y);
    }
    EXPECT_NEAR(minY, 0, 0.05);
    // A second arc joins the first with a line.
    e.AddArc(0, 0, 40, 20, 180, 90);
    ASSERT_EQ(e.types.size(), 7u + 1u + 3u);
    EXPECT_EQ(e.types[7], PT_LINETO);
}

TEST(Text, FractionalPositionsAreKept)
{
    RecordingDC dc;
    LOGFONT f;
    f.lfHeight = -20;
    dc.SelectObject(f);
    dc.SetTextAlign(TA_BASELINE);
    const double dx[] = {10.25, 10.5};
    EXPECT_TRUE(dc.ExtTextOutD(3.5, 7.25, u"ab", dx));
    EXPECT_EQ(dc.Log().back().rfind("ExtTextOutD 3.5,7.25 \"ab\"", 0), 0u) << dc.Log().back();
    EXPECT_NE(dc.Log().back().find("dx 10.25,10.5"), std::string::npos);
}

TEST(Text, AlignmentHoldsWhereTheYAxisPointsUp)
{
    // Glyphs stay upright on a page whose y axis points up: the top of the
    // cell is still above the baseline on the device, by the ascent of 16.
    RecordingDC dc;
    LOGFONT f;
    f.lfHeight = -20;
    dc.SelectObject(f);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExtEx(1, 1);
    dc.SetViewportExtEx(1, -1);
    struct Case {
        unsigned align;
        int y; // logical; device y is -y
    } cases[] = {{TA_TOP, -10}, {TA_BOTTOM, -30}, {TA_BASELINE, -26}};
    for (const auto& k : cases) {
        dc.SetTextAlign(k.align);
        dc.TextOut(10, k.y, u"ab");
        EXPECT_NE(dc.Log().back().find("TextOut 10,26 "), std::string::npos) << dc.Log().back();
    }
}

namespace {

// Blits whose corner (x + width) lies beyond the int range are clipped to the
// surface instead of overflowing on the way (found by the metafile fuzzer).
TEST(DeviceContextBlits, ExtremeRectanglesDoNotOverflow)
{
    pgdi::RecordingDC dc(20, 20, 96);
    dc.SelectObject(pgdi::CreateSolidBrush(pgdi::RGB(0, 0, 0)));
    EXPECT_TRUE(dc.PatBlt(1667457891, 0, 1761627136, 10, pgdi::PATCOPY));
    EXPECT_TRUE(dc.PatBlt(-2000000000, -2000000000, -2000000000, -2000000000, pgdi::PATCOPY));
    pgdi::RecordingDC source(4, 4, 96);
    dc.StretchBlt(0, 0, 10, 10, &source, 2000000000, 2000000000, 2000000000, 2000000000, pgdi::SRCCOPY);
    dc.BitBlt(2000000000, 0, 2000000000, 5, &source, 0, 0, pgdi::SRCCOPY);
}

} // namespace
