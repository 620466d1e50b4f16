// The device bitmap, the raster image and the image loader: BMP bytes
// checked before anything is allocated, blits in place and turned about
// their corner, the request's transformations in their order (pixel-exact
// on a 3 x 2 image), a changed image drawn as it now is, and linked names
// that resolve only inside the allowed folders.
#include "render/backend/kv_image.h"
#include "render/backend/kv_image_loader.h"
#include "render/backend/oxa_dib.h"

#include "platform/gdi-qt/qt_dc.h"
#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/graphics/detect.h"
#include "render/graphics/raster.h"
#include "render/graphics/raster_color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>

namespace {

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// A 24-bit bottom-up BMP of w x h, pixel (x, y) coloured by `color`.
std::vector<uint8_t> MakeBmp(int w, int h, uint32_t (*color)(int, int))
{
    const int row = ((24 * w + 31) / 32) * 4;
    std::vector<uint8_t> b(54 + size_t(row) * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<uint32_t>(b.size()));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, static_cast<uint32_t>(w));
    PutU32(b, 22, static_cast<uint32_t>(h));
    b[26] = 1;
    b[28] = 24;
    PutU32(b, 34, static_cast<uint32_t>(row * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t c = color(x, y); // 0xRRGGBB
            uint8_t* p = &b[54 + size_t(h - 1 - y) * row + size_t(x) * 3];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
        }
    }
    return b;
}

uint32_t Quarters(int x, int y)
{
    return x < 5 ? (y < 5 ? 0xFF0000u : 0x0000FFu) : (y < 5 ? 0x00FF00u : 0xFFFF00u);
}

pgdi::COLORREF Ref(uint32_t rgb)
{
    return pgdi::RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

TEST(OxaDIB, RowBytesFollowTheBitCount)
{
    struct Case {
        int bits, width;
        int64_t rowBytes;
    };
    for (const Case c : {Case {24, 3, 12}, Case {24, 10, 32}, Case {32, 1, 4}, Case {32, 3, 12}}) {
        std::vector<uint8_t> b = MakeBmp(c.width, 4, Quarters);
        b[28] = static_cast<uint8_t>(c.bits);
        PutU32(b, 34, 0);
        OxaDIB dib;
        OxaViewInStream in(b);
        ASSERT_NE(dib.ReadBmp(in), 0) << c.bits;
        EXPECT_EQ(dib.GetRowBytes(), c.rowBytes) << c.bits;
    }
    OxaDIB empty;
    EXPECT_EQ(empty.GetRowBytes(), 0);
}

TEST(OxaDIB, RefusesDamagedHeadersBeforeAllocating)
{
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
    };
    const Case cases[] = {
        {"signature BA", [](std::vector<uint8_t>& b) { b[1] = 'A'; }},
        {"offset inside the file header", [](std::vector<uint8_t>& b) { PutU32(b, 10, 20); }},
        {"offset below 14", [](std::vector<uint8_t>& b) { PutU32(b, 10, 3); }},
        {"vast header", [](std::vector<uint8_t>& b) { PutU32(b, 10, 0xFFFFFFF0u); }},
        {"biSizeImage beyond the data", [](std::vector<uint8_t>& b) { PutU32(b, 34, 0x7FFFFFFFu); }},
        {"biSizeImage short of the rows", [](std::vector<uint8_t>& b) { PutU32(b, 34, 4); }},
        {"height beyond the rows", [](std::vector<uint8_t>& b) { PutU32(b, 22, 100000); }},
        {"negative width", [](std::vector<uint8_t>& b) { PutU32(b, 18, 0xFFFFFFFFu); }},
        {"rows cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = MakeBmp(10, 10, Quarters);
        c.damage(b);
        OxaDIB dib;
        OxaViewInStream in(b);
        EXPECT_EQ(dib.ReadBmp(in), 0) << c.what;
        EXPECT_TRUE(dib.IsEmpty()) << c.what;
    }
}

TEST(OxaDIB, WritesBackTheBytesItRead)
{
    const std::vector<uint8_t> b = MakeBmp(7, 3, Quarters);
    OxaDIB dib;
    OxaViewInStream in(b);
    ASSERT_EQ(dib.ReadBmp(in), static_cast<int64_t>(b.size()));
    EXPECT_EQ(dib.GetColorCount(), 0);
    OxaMemoryStream out;
    ASSERT_EQ(dib.WriteBmp(out), static_cast<int64_t>(b.size()));
    const auto written = out.GetBytes();
    EXPECT_TRUE(std::equal(written.begin(), written.end(), b.begin()));
}

struct Surface {
    std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateMemoryDC(72);
    Surface(int w, int h) { dc->SelectBitmap(dc->CreateCompatibleBitmap(w, h)); }
    pgdi::COLORREF At(int x, int y) const { return dc->GetPixel(x, y); }
};

TEST(OxaDIB, DrawsInPlaceAndTurnsAboutTheTopLeftCorner)
{
    const std::vector<uint8_t> b = MakeBmp(10, 10, Quarters);
    OxaDIB dib;
    OxaViewInStream in(b);
    ASSERT_NE(dib.ReadBmp(in), 0);

    Surface straight(60, 60);
    EXPECT_NE(dib.Draw(0.0, pgdi::RECT {20, 20, 30, 30}, *straight.dc), 0);
    EXPECT_EQ(straight.At(22, 22), Ref(0xFF0000));
    EXPECT_EQ(straight.At(27, 22), Ref(0x00FF00));
    EXPECT_EQ(straight.At(22, 27), Ref(0x0000FF));
    EXPECT_EQ(straight.At(27, 27), Ref(0xFFFF00));
    EXPECT_EQ(straight.At(31, 31), pgdi::RGB(255, 255, 255));

    // 90 degrees (as 450): the image lies to the left of its corner (20, 20),
    // its top row running down from the corner.
    Surface turned(60, 60);
    EXPECT_NE(dib.Draw(450.0, pgdi::RECT {20, 20, 40, 40}, *turned.dc), 0);
    EXPECT_EQ(turned.At(15, 5 + 20), Ref(0xFF0000)); // top left quarter near the corner
    EXPECT_EQ(turned.At(15, 15 + 20), Ref(0x00FF00));
    EXPECT_EQ(turned.At(5, 5 + 20), Ref(0x0000FF));
    EXPECT_EQ(turned.At(5, 15 + 20), Ref(0xFFFF00));
    EXPECT_EQ(turned.At(30, 30), pgdi::RGB(255, 255, 255)); // nothing where it was
    EXPECT_EQ(turned.dc->GetGraphicsMode(), pgdi::GM_COMPATIBLE);
}

// A gray raster of w x h with the pixel values given row by row.
std::unique_ptr<KelvGraphics::Raster> GrayRaster(int w, int h, std::initializer_list<uint8_t> values)
{
    auto raster = KelvGraphics::NewRasterOfKind("gray");
    EXPECT_TRUE(raster->Create(w, h));
    auto v = values.begin();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            raster->SetPixel(x, y, *v++);
        }
    }
    return raster;
}

std::vector<std::vector<uint32_t>> Pixels(const KvRasterImage& image)
{
    const KelvGraphics::Raster* r = image.GetRaster();
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(r->GetHeight()));
    for (int y = 0; y < r->GetHeight(); ++y) {
        for (int x = 0; x < r->GetWidth(); ++x) {
            rows[static_cast<size_t>(y)].push_back(r->GetPixel(x, y));
        }
    }
    return rows;
}

TEST(KvImageLoader, AppliesTheRequestInItsOrder)
{
    // a b c / d e f as 10 20 30 / 40 50 60.
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t rotation;
        int32_t brightness;
        std::vector<std::vector<uint32_t>> expected;
    };
    const Case cases[] = {
        {"columns", KvImageRequest::kMirrorColumns, 0, 0, {{30, 20, 10}, {60, 50, 40}}},
        {"rows", KvImageRequest::kMirrorRows, 0, 0, {{40, 50, 60}, {10, 20, 30}}},
        {"invert", KvImageRequest::kInvert, 0, 0, {{245, 235, 225}, {215, 205, 195}}},
        // Both mirrors (f e d / c b a), then a turn by -90 degrees: clockwise.
        {"mirrors then rotation", KvImageRequest::kMirrorColumns | KvImageRequest::kMirrorRows, 90, 0,
            {{30, 60}, {20, 50}, {10, 40}}},
        // The turn alone: clockwise, a b c becoming the right column.
        {"rotation", 0, 90, 0, {{40, 10}, {50, 20}, {60, 30}}},
        // Invert before brightness: 255 - 10 + 5 = 250.
        {"invert then brightness", KvImageRequest::kInvert, 0, 5, {{250, 240, 230}, {220, 210, 200}}},
    };
    for (const Case& c : cases) {
        KvRasterImage image;
        image.SetRaster(GrayRaster(3, 2, {10, 20, 30, 40, 50, 60}));
        KvImageRequest request;
        request.flags = c.flags;
        request.rotation = c.rotation;
        request.brightness = c.brightness;
        KvImageLoader::ApplyRequest(request, image);
        EXPECT_EQ(Pixels(image), c.expected) << c.what;
        EXPECT_EQ(image.IsModified(), true) << c.what;
    }
}

TEST(KvRasterImage, AChangedImageDrawsAsItNowIs)
{
    KvRasterImage image;
    image.SetRaster(GrayRaster(2, 1, {0, 0}));
    Surface before(4, 4);
    ASSERT_TRUE(image.DrawTo(*before.dc, 0, 0, 2, 1, 0.0));
    EXPECT_EQ(before.At(0, 0), pgdi::RGB(0, 0, 0));
    ASSERT_TRUE(image.Invert());
    Surface after(4, 4);
    ASSERT_TRUE(image.DrawTo(*after.dc, 0, 0, 2, 1, 0.0));
    EXPECT_EQ(after.At(0, 0), pgdi::RGB(255, 255, 255));
}

// The device bitmap a picture is drawn from counts among the pixels the
// process holds, as the picture's own pixels do: once two pictures were
// drawn, a third that the held budget has no room for is refused before it
// is decoded; the count goes when the pictures go.
TEST(KvRasterImage, TheBitmapItIsDrawnFromCountsAmongThePixelsHeld)
{
    const std::vector<uint8_t> bmp = MakeBmp(400, 300, Quarters);
    KvImageLoader loader;
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    const int64_t base = KelvGraphics::GetRasterMemory().inUse;
    int64_t picture = 0;
    {
        std::unique_ptr<KvImage> image = loader.LoadContent(bmp, request);
        ASSERT_TRUE(image && image->AsRasterImage());
        picture = KelvGraphics::GetRasterMemory().inUse - base;
        ASSERT_GT(picture, 0);
    }
    ASSERT_EQ(KelvGraphics::GetRasterMemory().inUse, base);
    KelvGraphics::RasterLimits limits = KelvGraphics::GetRasterLimits();
    limits.maxHeldBytes = base + 4 * picture + picture / 2;
    const KelvGraphics::ScopedRasterLimits scoped(limits);
    std::vector<std::unique_ptr<KvImage>> drawn;
    for (int i = 0; i < 2; ++i) {
        drawn.push_back(loader.LoadContent(bmp, request));
        ASSERT_TRUE(drawn.back() && drawn.back()->AsRasterImage());
        Surface surface(400, 300);
        ASSERT_TRUE(drawn.back()->AsRasterImage()->DrawTo(*surface.dc, 0, 0, 400, 300, 0.0));
        EXPECT_GE(KelvGraphics::GetRasterMemory().inUse - base, 2 * picture * (i + 1));
    }
    CapturedLog log;
    EXPECT_FALSE(loader.LoadContent(bmp, request));
    drawn.clear();
    EXPECT_EQ(KelvGraphics::GetRasterMemory().inUse, base);
    EXPECT_TRUE(loader.LoadContent(bmp, request));
}

uint32_t LargeQuarters(int x, int y)
{
    return Quarters(x / 40, y / 30);
}

// A picture loaded as a window's drawing loads it, with the request's flags
// and colour.
std::unique_ptr<KvImage> LoadForScreen(
    const std::vector<uint8_t>& bytes, uint32_t flags = 0, std::array<uint8_t, 3> colour = {255, 255, 255})
{
    KvImageLoader loader;
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    request.flags = flags;
    request.color = colour;
    return loader.LoadContent(bytes, request);
}

// A picture drawn into a place with fewer device pixels than it has (a
// small rectangle, or a large one on a zoomed-out device) is drawn from a
// copy of the place's size: every quarter lands in place, and no bitmap of
// all its pixels is held beside them, on the first draw or the next.
TEST(KvRasterImage, APictureDrawnSmallerThanItsPixelsIsDrawnFromACopyOfItsPlace)
{
    const std::vector<uint8_t> bmp = MakeBmp(400, 300, LargeQuarters);
    struct Case {
        const char* what;
        int width;
        int height;
        double zoom;
    };
    for (const Case& c : {Case {"small place", 40, 30, 1.0}, Case {"zoomed out", 400, 300, 0.1}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<KvImage> image = LoadForScreen(bmp);
        ASSERT_TRUE(image && image->AsRasterImage());
        const int64_t loaded = KelvGraphics::GetRasterMemory().inUse;
        Surface surface(60, 50);
        surface.dc->SetGraphicsMode(pgdi::GM_ADVANCED);
        pgdi::XFORM zoom;
        zoom.eM11 = zoom.eM22 = c.zoom;
        ASSERT_TRUE(surface.dc->SetWorldTransform(zoom));
        for (int draw = 0; draw < 2; ++draw) {
            ASSERT_TRUE(image->AsRasterImage()->DrawTo(*surface.dc, 0, 0, c.width, c.height, 0.0));
            EXPECT_LT(KelvGraphics::GetRasterMemory().inUse - loaded, 400 * 300);
        }
        ASSERT_TRUE(surface.dc->SetWorldTransform(pgdi::XFORM()));
        EXPECT_EQ(surface.At(5, 5), Ref(0xFF0000));
        EXPECT_EQ(surface.At(35, 5), Ref(0x00FF00));
        EXPECT_EQ(surface.At(5, 25), Ref(0x0000FF));
        EXPECT_EQ(surface.At(35, 25), Ref(0xFFFF00));
        EXPECT_EQ(surface.At(45, 35), pgdi::RGB(255, 255, 255));
    }
}

// A transparent colour stays exactly itself in the copy: the red quarter
// leaves the surface white, and no colour blended from red appears along
// its edges.
TEST(KvRasterImage, ATransparentColourIsLeftOutOfASmallerCopyWhole)
{
    std::unique_ptr<KvImage> image
        = LoadForScreen(MakeBmp(400, 300, LargeQuarters), KvImageRequest::kTransparent, {255, 0, 0});
    ASSERT_TRUE(image && image->AsRasterImage());
    Surface surface(40, 30);
    ASSERT_TRUE(image->AsRasterImage()->DrawTo(*surface.dc, 0, 0, 37, 29, 0.0));
    const std::set<pgdi::COLORREF> allowed {pgdi::RGB(255, 255, 255), Ref(0x00FF00), Ref(0x0000FF), Ref(0xFFFF00)};
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_TRUE(allowed.contains(surface.At(x, y))) << x << "," << y;
        }
    }
    EXPECT_EQ(surface.At(5, 5), pgdi::RGB(255, 255, 255));
}

// A bitmap of all a picture's pixels, which drawing it at full size takes
// beside them, is made only when it fits what the pictures held leave of
// their budget (other pictures may have taken the room since this one was
// decoded), else the picture is not drawn; drawn smaller, it still is, and
// turned as well: a turned picture turns only a copy of its place's size.
TEST(KvRasterImage, AFullSizeBitmapIsMadeOnlyWhenItFitsThePicturesHeld)
{
    const int64_t base = KelvGraphics::GetRasterMemory().inUse;
    std::unique_ptr<KvImage> image = LoadForScreen(MakeBmp(400, 300, LargeQuarters));
    ASSERT_TRUE(image && image->AsRasterImage());
    const int64_t picture = KelvGraphics::GetRasterMemory().inUse - base;
    KelvGraphics::RasterLimits limits = KelvGraphics::GetRasterLimits();
    limits.maxHeldBytes = base + picture + picture / 2;
    const KelvGraphics::ScopedRasterLimits scoped(limits);
    Surface small(40, 30);
    EXPECT_TRUE(image->AsRasterImage()->DrawTo(*small.dc, 0, 0, 40, 30, 0.0));
    EXPECT_EQ(small.At(35, 25), Ref(0xFFFF00));
    Surface full(400, 300);
    EXPECT_FALSE(image->AsRasterImage()->DrawTo(*full.dc, 0, 0, 400, 300, 0.0));
    Surface turned(80, 80);
    turned.dc->FillSolidRect(pgdi::RECT {0, 0, 80, 80}, pgdi::RGB(255, 255, 255));
    EXPECT_TRUE(image->AsRasterImage()->DrawTo(*turned.dc, 20, 20, 40, 30, 30.0));
    int covered = 0;
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            covered += turned.At(x, y) != pgdi::RGB(255, 255, 255) ? 1 : 0;
        }
    }
    // About the place's 1,200 pixels, turned.
    EXPECT_GT(covered, 900);
    EXPECT_LT(covered, 1500);
    EXPECT_LE(KelvGraphics::GetRasterMemory().inUse, limits.maxHeldBytes);
}

// A black-and-white picture drawn smaller is averaged into grey: thin
// lines (one black column in four) neither vanish nor fill their place,
// whichever columns the reduction meets. With white transparent, the lines
// cover a red ground by as much as they cover each pixel.
TEST(KvRasterImage, ABlackAndWhitePictureDrawnSmallerKeepsItsThinLines)
{
    struct Case {
        const char* what;
        bool whiteTransparent;
        pgdi::COLORREF ground;
        // One black column in four over the ground; each pixel covers seven
        // columns, one or two of them black (182 to 219 of 255).
        pgdi::COLORREF expected;
    };
    const Case cases[] = {
        {"opaque", false, pgdi::RGB(255, 255, 255), pgdi::RGB(191, 191, 191)},
        {"white transparent", true, pgdi::RGB(255, 0, 0), pgdi::RGB(191, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto lines = KelvGraphics::NewRasterOfKind("mono");
        ASSERT_TRUE(lines->Create(400, 300));
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                lines->SetPixel(x, y, x % 4 == 0 ? 1 : 0);
            }
        }
        KvRasterImage image;
        image.SetRaster(std::move(lines));
        KvImageRequest request;
        request.flags = c.whiteTransparent ? uint32_t(KvImageRequest::kTransparent) : 0u;
        request.color = {255, 255, 255};
        image.SetRequest(request);
        Surface surface(70, 50);
        surface.dc->FillSolidRect(pgdi::RECT {0, 0, 70, 50}, c.ground);
        ASSERT_TRUE(image.DrawTo(*surface.dc, 0, 0, 57, 43, 0.0));
        for (int y = 0; y < 43; ++y) {
            for (int x = 0; x < 57; ++x) {
                const pgdi::COLORREF at = surface.At(x, y);
                for (int channel = 0; channel < 24; channel += 8) {
                    ASSERT_NEAR(int((at >> channel) & 0xFF), int((c.expected >> channel) & 0xFF), 30) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(surface.At(60, 45), c.ground);
    }
}

TEST(KvRasterImage, SizeInPointsFollowsTheResolution)
{
    KvRasterImage image;
    auto raster = GrayRaster(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    raster->Create(300, 150);
    raster->SetResolution(300.0, 300.0);
    image.SetRaster(std::move(raster));
    double w = 0, h = 0;
    ASSERT_TRUE(image.GetSize(w, h));
    EXPECT_DOUBLE_EQ(w, 72.0);
    EXPECT_DOUBLE_EQ(h, 36.0);
    uint32_t tw = 0, th = 0;
    ASSERT_TRUE(image.ResizeForResolution(tw, th, false, 150.0));
    EXPECT_EQ(tw, 150u);
    EXPECT_EQ(th, 75u);

    KvRasterImage unset;
    unset.SetRaster(GrayRaster(1, 1, {0}));
    EXPECT_DOUBLE_EQ(unset.GetResolution(), 72.0);
}

TEST(KvFitPixelSize, KeepsTheImagesAspect)
{
    struct Case {
        int iw, ih;
        uint32_t tw, th, ew, eh;
        bool ok;
    };
    for (const Case c : {Case {400, 200, 100, 100, 100, 50, true}, Case {200, 400, 100, 100, 50, 100, true},
             Case {100, 100, 100, 100, 100, 100, true}, Case {400, 200, 0, 100, 0, 100, false},
             Case {1000, 1, 1, 1, 1, 0, false}}) {
        KvRasterImage image;
        auto raster = KelvGraphics::NewRasterOfKind("mono");
        raster->Create(c.iw, c.ih);
        image.SetRaster(std::move(raster));
        uint32_t w = c.tw, h = c.th;
        EXPECT_EQ(KvFitPixelSize(w, image, h), c.ok) << c.iw << "x" << c.ih;
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

class LoaderFolders : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "docs");
        std::filesystem::create_directories(m_dir / "images");
        Write("docs/in-doc.bmp");
        Write("images/configured.bmp");
        Write("outside.bmp");
    }
    void Write(const std::string& name)
    {
        const auto b = MakeBmp(4, 2, Quarters);
        std::ofstream(m_dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    std::unique_ptr<KvImage> Load(const char16_t* name)
    {
        KvImageLoader loader;
        loader.SetBaseFolder(m_dir.Wide("docs/"));
        loader.SetImageFolders({m_dir.Wide("images/")});
        OxaImageData entry;
        entry.SetSource(OxaWString(name));
        KvImageRequest request;
        request.kind = kKvTargetGdi;
        return loader.Load(entry, request);
    }
    TempDir m_dir;
};

TEST_F(LoaderFolders, ResolvesOnlyInTheDocumentsAndTheConfiguredFolders)
{
    CapturedLog log;
    std::unique_ptr<KvImage> image = Load(u"in-doc.bmp");
    ASSERT_TRUE(image && image->AsRasterImage());
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(image->GetPixelSize(w, h));
    EXPECT_EQ(w, 4u);
    EXPECT_TRUE(Load(u"configured.bmp"));
    EXPECT_TRUE(Load(u"sub\\in-doc.bmp")); // the name alone is tried in the folder
    const std::string outside = (m_dir / "outside.bmp").string();
    const std::vector<std::u16string> refused {
        u"../outside.bmp", u"..\\outside.bmp", std::u16string(outside.begin(), outside.end()), u"missing.bmp"};
    for (const std::u16string& name : refused) {
        EXPECT_FALSE(Load(name.c_str())) << std::string(name.begin(), name.end());
    }
    EXPECT_EQ(log.Text(), ""); // unresolved names are no error
}

TEST(KvImageLoader, EmbeddedRasterComesBackAsARasterImage)
{
    const auto b = MakeBmp(6, 4, Quarters);
    KvImageLoader loader;
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    request.flags = KvImageRequest::kMirrorColumns;
    std::unique_ptr<KvImage> image = loader.LoadContent(b, request);
    ASSERT_TRUE(image && image->AsRasterImage());
    const KelvGraphics::Raster* r = image->AsRasterImage()->GetRaster();
    ASSERT_EQ(r->GetWidth(), 6);
    // Mirrored: the top left pixel is the top right quarter's green.
    uint8_t red = 0, green = 0, blue = 0;
    r->PixelToColor(r->GetPixel(0, 0)).ToRGB(red, green, blue);
    EXPECT_EQ(green, 255);
    EXPECT_EQ(red, 0);

    CapturedLog log;
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(loader.LoadContent(junk, request));
    EXPECT_EQ(log.Text(), ""); // content nobody reads is no error
}

// A picture beyond the pixel budget (a 1 KB BMP whose header claims 12000 x
// 12000 pixels) is refused from its header: no pixels are allocated, the
// converter is not asked, and the log says why its place shows the
// placeholder.
TEST(KvImageLoader, PictureBeyondThePixelBudgetBecomesAPlaceholder)
{
    std::vector<uint8_t> b = MakeBmp(16, 16, Quarters);
    PutU32(b, 18, 12000);
    PutU32(b, 22, 12000);
    KvImageLoader loader;
    KvImageRequest request;
    request.kind = kKvTargetGdi;
    CapturedLog log;
    KelvGraphics::ResetRasterMemoryPeak();
    const int64_t before = KelvGraphics::GetRasterMemory().inUse;
    EXPECT_FALSE(loader.LoadContent(b, request));
    EXPECT_LT(KelvGraphics::GetRasterMemory().peak - before, int64_t(1) << 20);
    EXPECT_NE(log.Text().find("Image of 12000 x 12000 pixels is beyond the limit of 100000000 pixels: drawn as a "
                              "placeholder"),
        std::string::npos)
        << log.Text();
}

} // namespace
