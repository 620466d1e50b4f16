// Images: placement texts, the normalised rectangle, the natural size
// through the image loader, the linked entry made for a source.
#include "render/document/elements/oxa_image.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_image_data.h"

#include <gtest/gtest.h>

#include <memory>

using oxatest::Read;
using oxatest::Write;

namespace {

TEST(OxaImage, PlacementTexts)
{
    auto image = Read<OxaImage>("<image place=\"square\" place=\"absolute\"/>");
    EXPECT_EQ(image->GetFlags() & OxaImage::kPlaceGroup, OxaImage::kPlaceAbsolute);
    image->SetAttribute("place", "nowhere"); // other texts leave the placement
    EXPECT_EQ(image->GetPlacement(), OxaImage::kPlaceAbsolute);

    image = Read<OxaImage>("<image align=\"right\" zorder=\"front\" resize=\"original\"/>");
    EXPECT_EQ(image->GetAlignment(), OxaImage::kAlignmentRight);
    EXPECT_EQ(image->GetZOrder(), OxaImage::kZOrderFrontmost);
    EXPECT_EQ(image->GetResizeMode(), OxaImage::kOriginal);
    image->SetAttribute("align", "Right"); // any other text clears the alignment
    EXPECT_EQ(image->GetAlignment(), OxaImage::kAlignmentNone);
    image->SetAttribute("zorder", "free");
    EXPECT_EQ(image->GetZOrder(), OxaImage::kZOrderFree);
    image->SetAttribute("resize", "huge");
    EXPECT_EQ(image->GetResizeMode(), OxaImage::kOriginal);

    EXPECT_EQ(Write(*Read<OxaImage>("<image/>")), "<image/>");
    EXPECT_EQ(Write(*Read<OxaImage>("<image transparency=\"0,255,255,255\" place=\"inline\" resize=\"stretch\"/>")),
        "<image/>");
    EXPECT_EQ(Write(*Read<OxaImage>("<image transparency=\"1,255,255,255\" mirrorv=\"YES\"/>")),
        "<image mirrorv=\"yes\" transparency=\"1,255,255,255\"/>");
}

TEST(OxaImage, PrepareNormalisesTheRectangleAndFindsItsEntry)
{
    OxaImageDataTable images;
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    driver.SetImageDataTable(&images);
    auto image = Read<OxaImage>("<image position=\"50,5\" size=\"-10,4\" source=\"picture.png\"/>");
    image->Prepare(driver);
    EXPECT_EQ(image->GetPosition().x.value, 40.0);
    EXPECT_EQ(image->GetWidth().value, 10.0);
    EXPECT_EQ(driver.Text(), "ResolveImageRef 0->1 @0,0\n");

    // All four measures lose their unit; a rectangle in order keeps them.
    auto inMillimetres = Read<OxaImage>("<image position=\"50,5,mm\" size=\"-10,4,mm\"/>");
    inMillimetres->Prepare(driver);
    EXPECT_NEAR(inMillimetres->GetPosition().x.value, 40 * 72 / 25.4, 1e-9);
    for (const OxaUnit* measure : {&inMillimetres->GetPosition().x, &inMillimetres->GetPosition().y,
             &inMillimetres->GetWidth(), &inMillimetres->GetHeight()}) {
        EXPECT_EQ(measure->unit, kOxaUnitNone);
    }
    auto ordered = Read<OxaImage>("<image size=\"10,4,mm\"/>");
    ordered->Prepare(driver);
    EXPECT_EQ(ordered->GetWidth().unit, kOxaUnitMm);
    EXPECT_EQ(image->GetId(), 1);
    EXPECT_EQ(image->FindImageUse(1), image.get());
    EXPECT_EQ(image->FindImageUse(2), nullptr);
}

// A loader that answers a size without loading, or loads a picture, and
// counts what it was asked.
struct FakeLoader : OxaImageSizeLoader {
    struct Picture : OxaLoadedImage {
        void GetSize(double& width, double& height) const override
        {
            width = 30;
            height = 40;
        }
    };
    bool canQuery = false;
    bool canLoad = true;
    int* loads = nullptr;
    int* pages = nullptr;

    bool QueryInfo(OxaImageData&, const OxaImageSizeRequest& request, double& width, double& height) override
    {
        *pages = request.page;
        EXPECT_EQ(request.resolution, 300.0);
        EXPECT_EQ(request.flags & 0x1000, 0x1000);
        width = 10;
        height = 20;
        return canQuery;
    }
    std::unique_ptr<OxaLoadedImage> Load(OxaImageData&, const OxaImageSizeRequest&) override
    {
        ++*loads;
        return canLoad ? std::make_unique<Picture>() : nullptr;
    }
};

TEST(OxaImage, NaturalSizeThroughTheLoader)
{
    OxaImageDataTable images;
    OxaDriver driver;
    auto image = Read<OxaImage>("<image page=\"3\" source=\"a.png\"/>");
    double width = 0;
    double height = 0;
    EXPECT_FALSE(image->GetImageSize(driver, width, height)); // no table

    driver.SetImageDataTable(&images);
    image->Prepare(driver); // the linked entry
    EXPECT_FALSE(image->GetImageSize(driver, width, height)); // no loader

    int loads = 0;
    int page = -1;
    bool canQuery = true;
    bool canLoad = true;
    oxatest::InstalledImageLoader installed([&] {
        auto loader = std::make_unique<FakeLoader>();
        loader->canQuery = canQuery;
        loader->canLoad = canLoad;
        loader->loads = &loads;
        loader->pages = &page;
        return loader;
    });
    ASSERT_TRUE(image->GetImageSize(driver, width, height));
    EXPECT_EQ(width, 10.0);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(loads, 0); // answered without loading

    canQuery = false;
    canLoad = false;
    EXPECT_FALSE(image->GetImageSize(driver, width, height));
    canLoad = true;
    ASSERT_TRUE(image->GetImageSize(driver, width, height));
    EXPECT_EQ(height, 40.0);
    ASSERT_TRUE(image->GetImageSize(driver, width, height)); // the loaded picture is kept
    EXPECT_EQ(loads, 2);

    const std::unique_ptr<OxaElement> copy = image->Clone(); // without the picture
    ASSERT_TRUE(static_cast<OxaImage&>(*copy).GetImageSize(driver, width, height));
    EXPECT_EQ(loads, 3);

    image->SetId(99); // no such entry
    EXPECT_FALSE(image->GetImageSize(driver, width, height));
}

TEST(OxaImage, ReadingASourceMakesALinkedEntry)
{
    OxaDocument document;
    ASSERT_TRUE(oxatest::LoadDocument(document,
        "<s-oxa><imagetable/><page><image source=\"logo.png\"/><image source=\"LOGO.PNG\"/>"
        "<image id=\"8\" source=\"b.png\"/></page></s-oxa>"));
    OxaFragment* page = document.GetPage(0);
    std::vector<int32_t> ids;
    for (OxaElement* child : *page->GetChildren()) {
        ids.push_back(child->AsGraphic()->AsImage()->GetId());
    }
    // Names are Windows names: one entry for both spellings; an image with
    // an id keeps it even without such an entry.
    EXPECT_EQ(ids, (std::vector<int32_t> {1, 1, 8}));
    EXPECT_EQ(document.GetImageDataTable()->GetCount(), 1);

    // Without an image table while it is read, the image keeps id 0 (it
    // finds its entry when it is prepared).
    OxaDocument withoutTable;
    ASSERT_TRUE(oxatest::LoadDocument(withoutTable, oxatest::OnPage("<image source=\"logo.png\"/>")));
    EXPECT_EQ(oxatest::FirstOnPage<OxaImage>(withoutTable)->GetId(), 0);
}

} // namespace
