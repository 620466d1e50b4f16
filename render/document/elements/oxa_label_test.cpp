// Labels: what a new label and one without font write, z-order of images
// placed absolutely, the layout through a fake formatter and the baseline
// request, drawing over the grid.
#include "render/document/elements/oxa_label.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using oxatest::Read;
using oxatest::Write;

namespace {

// Measures every run of the label with the baseline `baseline` and notes
// what it was asked.
struct FakeFormatter : OxaLabelFormatter {
    OxaLabel* label = nullptr;
    bool font = true;
    double baseline = 15;
    int* applied = nullptr;

    bool Reset() override { return font; }
    bool FormatLines() override
    {
        for (OxaElement* child : *label->GetChildren()) {
            OxaText* text = child->AsText();
            if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
                auto metrics = std::make_unique<OxaRunMetrics>();
                metrics->baseline = baseline;
                run->SetMetrics(std::move(metrics));
            }
        }
        return true;
    }
    bool MetTextWidths() const override
    {
        for (OxaElement* child : *label->GetChildren()) {
            if (child->AsText() && child->AsText()->AsTextWidths()) {
                return true;
            }
        }
        return false;
    }
    bool ApplyWidths() override
    {
        ++*applied;
        return true;
    }
};

struct Layout {
    bool font = true;
    int applied = 0;
    oxatest::InstalledFormatter installed {[this](OxaDriver&, OxaLabel& label) {
        auto formatter = std::make_unique<FakeFormatter>();
        formatter->label = &label;
        formatter->font = font;
        formatter->applied = &applied;
        return formatter;
    }};
};

std::vector<std::string> Kinds(OxaLabel& label)
{
    std::vector<std::string> kinds;
    for (OxaElement* child : *label.GetChildren()) {
        OxaGraphic* graphic = child->AsGraphic();
        OxaImage* image = graphic ? graphic->AsImage() : nullptr;
        kinds.push_back(
            image ? "image@" + std::to_string(static_cast<int>(image->GetPosition().x.value)) : child->GetClassName());
    }
    return kinds;
}

TEST(OxaLabel, NewLabelsAndLabelsWithoutFontReadBackAsWritten)
{
    EXPECT_EQ(Write(*Read<OxaLabel>("<label/>")), "<label>\r\n</label>");
    EXPECT_EQ(Read<OxaLabel>("<label/>")->GetFontref().GetId(), 1);
    // A label without font stays without; a snap option of 1056 stays.
    const std::string noFont = "<label fontid=\"0\" snapoption=\"31 | baseline\">\r\n</label>";
    auto label = Read<OxaLabel>(noFont);
    EXPECT_EQ(label->GetFontref().GetId(), 0);
    EXPECT_EQ(label->GetSnapOption(), 1056);
    EXPECT_EQ(Write(*label), noFont);
    EXPECT_EQ(Read<OxaLabel>(Write(*label))->GetFontref().GetId(), 0);
}

TEST(OxaLabel, AbsolutelyPlacedImagesMoveByTheirZOrder)
{
    const std::string images = "<image place=\"absolute\" zorder=\"back\" position=\"1,0\"/>"
                               "text"
                               "\r\n<image place=\"absolute\" zorder=\"back\" position=\"2,0\"/>"
                               "<image place=\"absolute\" zorder=\"front\" position=\"3,0\"/>"
                               "<image place=\"square\" zorder=\"back\" position=\"4,0\"/>";
    auto label = Read<OxaLabel>("<label>" + images + "</label>");
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    label->Prepare(driver);
    // 2 goes behind the text and 3 in front of everything; 1 stands before
    // the text already and stays, with its z-order; 4 is not placed
    // absolutely.
    EXPECT_EQ(Kinds(*label), (std::vector<std::string> {"image@2", "image@1", "characters", "image@4", "image@3"}));
    const auto zOrder = [](OxaLabel& owner, int index) {
        return owner.GetChildren()->NodeAt(index)->value->AsGraphic()->AsImage()->GetZOrder();
    };
    EXPECT_EQ(zOrder(*label, 0), OxaImage::kZOrderFree); // consumed by the move
    EXPECT_EQ(zOrder(*label, 1), OxaImage::kZOrderBackmost);
    EXPECT_EQ(zOrder(*label, 4), OxaImage::kZOrderFree);
    // Every image was prepared once: the one moved to the end when the walk
    // reached it there.
    EXPECT_EQ(driver.Text(),
        std::string("ResolveFontRef 1->1 @0,0\nResolveColorRef 2->2 @0,0\n"
                    "ResolveColorRef 1->1 @0,0\nResolveColorRef 1->1 @0,0\n")
            + "ResolveImageRef 0->0 @0,0\nResolveImageRef 0->0 @0,0\nResolveImageRef 0->0 @0,0\n"
            + "ResolveImageRef 0->0 @0,0\n");

    // An image in front that is the last child already stays, with its
    // z-order.
    auto last = Read<OxaLabel>("<label>text<image place=\"absolute\" zorder=\"front\"/></label>");
    last->Prepare(driver);
    EXPECT_EQ(zOrder(*last, 1), OxaImage::kZOrderFrontmost);

    // Without a driver the images move too, and runs lose their metrics.
    auto released = Read<OxaLabel>("<label>text<image place=\"absolute\" zorder=\"back\"/></label>");
    OxaCharacters* run = released->GetFirstChild()->AsText()->AsCharacters();
    run->SetMetrics(std::make_unique<OxaRunMetrics>());
    released->ReleaseLayout();
    EXPECT_EQ(run->GetMetrics(), nullptr);
    EXPECT_NE(released->GetFirstChild()->AsGraphic(), nullptr);
}

TEST(OxaLabel, TheFirstLayoutHonoursTheBaselineRequest)
{
    Layout layout;
    auto label = Read<OxaLabel>("<label position=\"0,100\" baseline=\"20\"><linebreak/>run</label>");
    OxaDriver driver;
    label->Prepare(driver);
    EXPECT_EQ(label->GetPosition().y.value, 100.0); // a line break before any run: no run is the first
    EXPECT_EQ(label->GetStoredBaseline().value, 20.0);

    label = Read<OxaLabel>("<label position=\"0,100\" baseline=\"20\">run</label>");
    label->Prepare(driver);
    EXPECT_EQ(label->GetPosition().y.value, 105.0);
    EXPECT_EQ(label->GetStoredBaseline().value, 0.0); // once
    EXPECT_EQ(Write(*label), "<label position=\"0.0,105.0\" baseline=\"15.0\">run\r\n</label>");
    label->Prepare(driver);
    EXPECT_EQ(label->GetPosition().y.value, 105.0);

    // Not laid out (no formatter, or a font missing): the request waits, and
    // a save keeps it.
    for (bool installed : {false, true}) {
        layout.font = false;
        std::unique_ptr<oxatest::InstalledFormatter> none;
        if (!installed) {
            none = std::make_unique<oxatest::InstalledFormatter>(nullptr);
        }
        auto waiting = Read<OxaLabel>("<label position=\"0,100\" baseline=\"20\">run</label>");
        waiting->Prepare(driver);
        EXPECT_EQ(waiting->GetPosition().y.value, 100.0);
        EXPECT_EQ(Write(*waiting), "<label position=\"0.0,100.0\" baseline=\"20.0\">run\r\n</label>");
    }
}

TEST(OxaLabel, WidthsAreAppliedWhenTheDriverAsksAndTheLayoutMetThem)
{
    Layout layout;
    OxaDriver driver;
    auto label = Read<OxaLabel>("<label><widths values=\"1,2\"/>ab</label>");
    label->Prepare(driver);
    EXPECT_EQ(layout.applied, 0);
    driver.Options().applyTextWidths = true;
    label->Prepare(driver);
    EXPECT_EQ(layout.applied, 1);
    Read<OxaLabel>("<label>ab</label>")->Prepare(driver);
    EXPECT_EQ(layout.applied, 1);
}

TEST(OxaLabel, DrawnOverItsGrid)
{
    auto label = Read<OxaLabel>("<label repetition=\"2,3,10,20\">text<box/></label>");
    const auto count = [](const OxaRecordingDriver& driver, const char* operation) {
        size_t n = 0;
        for (const std::string& line : driver.Lines()) {
            n += line.rfind(operation, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    OxaRecordingDriver all;
    label->Render(all);
    EXPECT_EQ(count(all, "BeginLabel"), 6u);
    OxaRecordingDriver stopped;
    stopped.StopRepetitionAfter(1);
    label->Render(stopped);
    EXPECT_EQ(count(stopped, "BeginLabel"), 1u);
    OxaRecordingDriver declined;
    declined.SetBeginLabelAnswer(false);
    label->Render(declined);
    EXPECT_EQ(count(declined, "OnCharacters"), 6u); // children wanted whatever BeginLabel answers
    OxaRecordingDriver onDemand;
    onDemand.SetBeginLabelAnswer(false);
    onDemand.Options().labelChildrenOnDemand = true;
    label->Render(onDemand);
    EXPECT_EQ(count(onDemand, "OnCharacters"), 0u);
    EXPECT_EQ(count(onDemand, "DrawBox"), 0u);
    EXPECT_EQ(count(onDemand, "EndLabel"), 6u);
}

} // namespace
