#include "platform/gdi/region.h"

#include "testing/thread_cpu_time.h"

#include <gtest/gtest.h>

#include <random>

using namespace pgdi;

namespace {

int CountPixels(const Region& r)
{
    int n = 0;
    for (const auto& rc : r.Rects()) {
        n += rc.Width() * rc.Height();
    }
    return n;
}

} // namespace

TEST(Region, CombineMatchesPixelAlgebra)
{
    // Every mode, against the per-pixel truth of random rectangle sets.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(0, 30);
    for (int round = 0; round < 40; ++round) {
        std::vector<RECT> ra, rb;
        for (int i = 0; i < 4; ++i) {
            ra.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
            rb.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
        }
        for (auto* list : {&ra, &rb}) {
            for (auto& r : *list) {
                r = {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                    std::max(r.top, r.bottom)};
            }
        }
        const Region a = Region::FromRects(ra);
        const Region b = Region::FromRects(rb);
        for (int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY}) {
            const Region c = Region::Combined(a, b, mode);
            for (int y = -1; y < 32; ++y) {
                for (int x = -1; x < 32; ++x) {
                    const bool ia = a.Contains(x, y), ib = b.Contains(x, y);
                    bool want = false;
                    switch (mode) {
                    case RGN_AND:
                        want = ia && ib;
                        break;
                    case RGN_OR:
                        want = ia || ib;
                        break;
                    case RGN_XOR:
                        want = ia != ib;
                        break;
                    case RGN_DIFF:
                        want = ia && !ib;
                        break;
                    default:
                        want = ib;
                        break;
                    }
                    ASSERT_EQ(c.Contains(x, y), want) << "mode " << mode << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Region, ManyRectanglesGiveTheUnionOfEach)
{
    // A list of rectangles is the union of each one joined in its order,
    // empty and reversed ones included.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-20, 60);
    for (int count : {0, 1, 2, 3, 7, 64, 301}) {
        std::vector<RECT> rects;
        Region joined;
        for (int i = 0; i < count; ++i) {
            const RECT r {coord(rng), coord(rng), coord(rng), coord(rng)};
            rects.push_back(r);
            joined.Combine(Region(r), RGN_OR);
        }
        const Region made = Region::FromRects(rects);
        EXPECT_EQ(made, joined) << count << " rectangles";
        EXPECT_EQ(made.SpanCount(), made.Rects().size());
    }
}

TEST(Region, StaircaseOfRectanglesTakesLittleWork)
{
    // Every rectangle of a staircase makes bands of its own: joined one by
    // one to the region so far, 8000 of them (128 KB of a metafile's clip
    // record) took about a minute; joined in pairs they take a moment.
    constexpr int kSteps = 8000;
    std::vector<RECT> stairs;
    for (int i = 0; i < kSteps; ++i) {
        stairs.push_back({i, 2 * i, i + 3, 2 * i + 1});
    }
    const auto cpuBefore = tesstest::ThreadCpuTime();
    const Region r = Region::FromRects(stairs);
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, std::chrono::milliseconds(5000));
    EXPECT_EQ(r.Bands().size(), size_t(kSteps));
    EXPECT_TRUE(r.Contains(kSteps - 1, 2 * kSteps - 2));
    EXPECT_FALSE(r.Contains(0, 1));
}

TEST(Region, RectangleExcludesRightAndBottom)
{
    const Region r(RECT {2, 3, 5, 7});
    EXPECT_TRUE(r.Contains(2, 3));
    EXPECT_TRUE(r.Contains(4, 6));
    EXPECT_FALSE(r.Contains(5, 6));
    EXPECT_FALSE(r.Contains(4, 7));
    EXPECT_EQ(r.Kind(), SIMPLEREGION);
    EXPECT_EQ(CountPixels(r), 12);
}

TEST(Region, KindsAndBounds)
{
    Region r = Region::FromRect(0, 0, 10, 10);
    EXPECT_EQ(r.Combine(Region::FromRect(20, 0, 30, 5), RGN_OR), COMPLEXREGION);
    EXPECT_EQ(r.Bounds(), (RECT {0, 0, 30, 10}));
    EXPECT_EQ(r.Combine(Region::FromRect(50, 50, 60, 60), RGN_AND), NULLREGION);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(r.Combine(Region(), 99), RGN_ERROR);
    // A rectangle given the wrong way round is normalised.
    EXPECT_EQ(Region::FromRect(10, 10, 0, 0), Region::FromRect(0, 0, 10, 10));
}

TEST(Region, PolygonFollowsPixelCentres)
{
    // A square polygon holds the same pixels as the rectangle.
    const std::vector<POINT> square {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(Region::FromPolygon(square, ALTERNATE), Region::FromRect(0, 0, 10, 10));

    // A right triangle: row y holds the pixels whose centres lie left of the
    // diagonal; centres on it belong to the right edge and stay out.
    const std::vector<POINT> tri {{0, 0}, {8, 8}, {0, 8}};
    const Region t = Region::FromPolygon(tri, ALTERNATE);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(t.Contains(x, y), x < y) << x << "," << y;
        }
    }
}

TEST(Region, PolygonsHoldThePixelsWhoseCentresTheyEnclose)
{
    // Random polygons against the crossings counted at every pixel centre:
    // odd for ALTERNATE, a winding number other than zero for WINDING.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> coord(-3.3, 40.7);
    for (int round = 0; round < 30; ++round) {
        std::vector<std::vector<Region::PointD>> polys(1 + round % 3);
        for (auto& poly : polys) {
            const int n = 3 + static_cast<int>(rng() % 9);
            for (int i = 0; i < n; ++i) {
                poly.push_back({coord(rng), coord(rng)});
            }
        }
        for (int mode : {ALTERNATE, WINDING}) {
            const Region r = Region::FromPolygonsD(polys, mode);
            for (int y = -5; y < 43; ++y) {
                for (int x = -5; x < 43; ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    int crossings = 0, winding = 0;
                    for (const auto& poly : polys) {
                        for (size_t i = 0; i < poly.size(); ++i) {
                            const Region::PointD p = poly[i], q = poly[(i + 1) % poly.size()];
                            if ((p.y <= cy) != (q.y <= cy) && p.x + (cy - p.y) * (q.x - p.x) / (q.y - p.y) <= cx) {
                                ++crossings;
                                winding += q.y > p.y ? 1 : -1;
                            }
                        }
                    }
                    const bool want = mode == ALTERNATE ? crossings % 2 == 1 : winding != 0;
                    ASSERT_EQ(r.Contains(x, y), want)
                        << "round " << round << " mode " << mode << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Region, PolygonOfManyShortEdgesTakesLittleWork)
{
    // A zigzag down 120000 rows, one row per edge: each row looked at every
    // edge of the polygon (14 thousand million tests, half a minute); now it
    // looks at the edges that cross it.
    constexpr int kRows = 120000;
    std::vector<POINT> zigzag;
    for (int y = 0; y <= kRows; ++y) {
        zigzag.push_back({y % 2 == 0 ? 0 : 10, y});
    }
    zigzag.push_back({-5, kRows});
    zigzag.push_back({-5, 0});
    const auto cpuBefore = tesstest::ThreadCpuTime();
    const Region r = Region::FromPolygon(zigzag, ALTERNATE);
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, std::chrono::milliseconds(5000));
    EXPECT_EQ(r.Bounds(), (RECT {-5, 0, 5, kRows}));
    EXPECT_TRUE(r.Contains(-5, kRows - 1));
    EXPECT_FALSE(r.Contains(9, 0));
}

TEST(Region, FillModesDifferForSelfOverlap)
{
    // Two overlapping squares drawn in the same direction: the overlap is
    // inside with WINDING and outside with ALTERNATE.
    const std::vector<POINT> pts {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    const Region alt = Region::FromPolyPolygon(pts, {4, 4}, ALTERNATE);
    const Region wind = Region::FromPolyPolygon(pts, {4, 4}, WINDING);
    EXPECT_FALSE(alt.Contains(7, 7));
    EXPECT_TRUE(wind.Contains(7, 7));
    EXPECT_TRUE(alt.Contains(2, 2));
    EXPECT_TRUE(alt.Contains(12, 12));
}

TEST(Region, OffsetAndIntersects)
{
    Region r = Region::FromRect(0, 0, 4, 4);
    r.Offset(10, 20);
    EXPECT_TRUE(r.Contains(10, 20));
    EXPECT_FALSE(r.Contains(0, 0));
    EXPECT_TRUE(r.IntersectsRect({13, 23, 20, 30}));
    EXPECT_FALSE(r.IntersectsRect({14, 23, 20, 30}));
    EXPECT_FALSE(r.IntersectsRect({12, 22, 12, 30})); // empty rectangle
}

TEST(Region, AbsurdCoordinatesStayBounded)
{
    // A polygon far beyond any device is cut to the rasterised range
    // instead of scanning two thousand million rows.
    const std::vector<POINT> huge {{-1000000000, -1000000000}, {1000000000, -1000000000}, {0, 1000000000}};
    const Region r = Region::FromPolygon(huge, WINDING);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_LE(r.Bounds().bottom, Region::kMaxCoordinate + 1);
}
