// The resource map: merging one document's resources into another's tables
// renumbers the source's resources and every reference in its pages, once
// per merge; unused resources are removed.
#include "render/document/resources/oxa_resource_map.h"

#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_text.h"
#include "render/document/resources/oxa_test_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using oxatest::NamedColorTable;
using oxatest::NamedFontTable;
using oxatest::NamedImageTable;
using oxatest::ResourceUser;

namespace {

NamedFontTable* Fonts(OxaDocument& document)
{
    return dynamic_cast<NamedFontTable*>(document.GetTable(OxaTableSlot::Font));
}

std::unique_ptr<OxaDocument> WithFonts(std::vector<std::pair<int32_t, std::string>> fonts)
{
    auto document = std::make_unique<OxaDocument>();
    document->SetTable(std::make_unique<NamedFontTable>(std::move(fonts)));
    document->SetTable(std::make_unique<NamedColorTable>());
    document->AppendNew<OxaPage>();
    return document;
}

TEST(OxaResourceMap, AddMappingRefusesASecondPairForAnId)
{
    CapturedLog log;
    OxaResourceMap map;
    EXPECT_TRUE(map.AddMapping(OxaResourceMap::Map::Font, 5, 7));
    EXPECT_FALSE(map.AddMapping(OxaResourceMap::Map::Font, 5, 7));
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(map.AddMapping(OxaResourceMap::Map::Font, 5, 8));
    EXPECT_NE(log.Text().find("Error in resource map"), std::string::npos);
    int32_t id = 0;
    ASSERT_TRUE(map.Lookup(OxaResourceMap::Map::Font, 5, id));
    EXPECT_EQ(id, 7); // the first pair stays in force
    EXPECT_TRUE(map.AddMapping(OxaResourceMap::Map::Color, 5, 8)); // maps are separate
    EXPECT_EQ(map.GetMappingCount(OxaResourceMap::Map::Font), 1);
}

TEST(OxaResourceMap, MergeRenumbersTheSourceToTheTargetsIds)
{
    auto target = WithFonts({{1, "Arial"}, {2, "Times"}, {3, "Courier"}});
    auto source = WithFonts({{1, "Courier"}, {2, "Symbol"}});
    auto* user = source->GetPage(0)->AppendNew<ResourceUser>(std::vector<int32_t> {1, 2, 1});
    ASSERT_TRUE(OxaResourceMap::MergeDocumentResources(*target, *source));
    EXPECT_EQ(user->FontIds(), "3 4 3");
    EXPECT_EQ(Fonts(*source)->Describe(), "3:Courier 4:Symbol");
    EXPECT_EQ(Fonts(*target)->Describe(), "1:Arial 2:Times 3:Courier 4:Symbol");
}

TEST(OxaResourceMap, EqualIdsChangeNothing)
{
    auto target = WithFonts({{1, "Arial"}, {2, "Times"}});
    auto source = WithFonts({{1, "Arial"}, {2, "Times"}});
    auto* user = source->GetPage(0)->AppendNew<ResourceUser>(std::vector<int32_t> {2, 1});
    ASSERT_TRUE(OxaResourceMap::MergeDocumentResources(*target, *source));
    EXPECT_EQ(user->FontIds(), "2 1");
    EXPECT_EQ(Fonts(*target)->Describe(), "1:Arial 2:Times");
}

// A label prepares its text references again when it lays itself out: each
// reference is still renumbered once.
TEST(OxaResourceMap, SwapsAndChainsRenumberEachReferenceOnce)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, std::string>> target;
        std::vector<std::pair<int32_t, std::string>> source;
        std::vector<int32_t> references;
        const char* renumbered;
    };
    const Case cases[] = {
        {"swap", {{1, "A"}, {3, "C"}}, {{1, "C"}, {3, "A"}}, {1, 3, 3, 1}, "3 1 1 3"},
        {"chain", {{1, "X"}, {2, "Y"}, {3, "B"}, {4, "Z"}, {5, "C"}}, {{1, "B"}, {3, "C"}}, {1, 3}, "3 5"},
    };
    for (const Case& c : cases) {
        for (int preparations : {1, 2, 3}) {
            auto target = WithFonts(c.target);
            auto source = WithFonts(c.source);
            auto* user = source->GetPage(0)->AppendNew<ResourceUser>(c.references, 0, 0, 0, preparations);
            ASSERT_TRUE(OxaResourceMap::MergeDocumentResources(*target, *source));
            EXPECT_EQ(user->FontIds(), c.renumbered) << c.what << ", prepared " << preparations << " times";
        }
    }
}

// The same through a real label read from layout XML: its own font, the
// font and colour references among its text, all prepared again by the
// label's layout (as the text formatter prepares each font and colour
// reference it meets) and still renumbered once.
TEST(OxaResourceMap, SwapsAndChainsRenumberALabelsTextReferencesOnce)
{
    // A layout that prepares every font and colour reference of the label
    // again, `passes` times.
    struct Reprepare : OxaLabelFormatter {
        OxaDriver* driver = nullptr;
        OxaLabel* label = nullptr;
        int passes = 0;
        bool Reset() override { return true; }
        bool FormatLines() override
        {
            for (int pass = 0; pass < passes; ++pass) {
                for (OxaElement* child : *label->GetChildren()) {
                    OxaText* text = child->AsText();
                    if (text && (text->AsFontref() || text->AsColorref())) {
                        text->Prepare(*driver);
                    }
                }
            }
            return true;
        }
        bool MetTextWidths() const override { return false; }
        bool ApplyWidths() override { return false; }
    };
    struct Case {
        const char* what;
        const char* targetFonts;
        const char* sourceFonts;
        const char* renumbered; // the label's font, then its text's fonts and colour
    };
    const Case cases[] = {
        {"swap", "<font id=\"1\" name=\"A\"/><font id=\"3\" name=\"C\"/>",
            "<font id=\"1\" name=\"C\"/><font id=\"3\" name=\"A\"/>", "3 3 1 3 c9"},
        {"chain",
            "<font id=\"1\" name=\"X\"/><font id=\"2\" name=\"Y\"/><font id=\"3\" name=\"B\"/>"
            "<font id=\"4\" name=\"Z\"/><font id=\"5\" name=\"C\"/>",
            "<font id=\"1\" name=\"B\"/><font id=\"3\" name=\"C\"/>", "3 3 5 3 c9"},
    };
    // Colours: the source's 3 is the target's 9 (after the defaults 0 to 2).
    const std::string targetColors = "<colortable><color id=\"0\" type=\"transparent\"/>"
                                     "<color id=\"1\" type=\"gray\" values=\"1\"/>"
                                     "<color id=\"2\" type=\"gray\" values=\"0\"/>"
                                     "<color id=\"9\" type=\"rgb\" values=\"1,0,0\"/></colortable>";
    const std::string sourceColors = "<colortable><color id=\"0\" type=\"transparent\"/>"
                                     "<color id=\"1\" type=\"gray\" values=\"1\"/>"
                                     "<color id=\"2\" type=\"gray\" values=\"0\"/>"
                                     "<color id=\"3\" type=\"rgb\" values=\"1,0,0\"/></colortable>";
    const std::string label = "<label size=\"100,20\" fontid=\"1\"><font id=\"1\"/>one<font id=\"3\"/>three"
                              "<font id=\"1\"/>one again<color id=\"3\"/>red</label>";
    for (const Case& c : cases) {
        for (int passes : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", prepared again " + std::to_string(passes) + " times");
            oxatest::InstalledFormatter layout([passes](OxaDriver& driver, OxaLabel& owner) {
                auto formatter = std::make_unique<Reprepare>();
                formatter->driver = &driver;
                formatter->label = &owner;
                formatter->passes = passes;
                return formatter;
            });
            OxaDocument target;
            ASSERT_TRUE(oxatest::LoadDocument(target,
                std::string("<s-oxa><fonttable>") + c.targetFonts + "</fonttable>" + targetColors + "<page/></s-oxa>"));
            OxaDocument source;
            ASSERT_TRUE(oxatest::LoadDocument(source,
                std::string("<s-oxa><fonttable>") + c.sourceFonts + "</fonttable>" + sourceColors + "<page>" + label
                    + "</page></s-oxa>"));
            auto* read = oxatest::FirstOnPage<OxaLabel>(source);
            ASSERT_NE(read, nullptr);
            ASSERT_TRUE(OxaResourceMap::MergeDocumentResources(target, source));
            std::string ids = std::to_string(read->GetFontref().GetId());
            for (OxaElement* child : *read->GetChildren()) {
                OxaText* text = child->AsText();
                if (OxaFontref* font = text ? text->AsFontref() : nullptr) {
                    ids += " " + std::to_string(font->GetId());
                } else if (OxaColorref* colour = text ? text->AsColorref() : nullptr) {
                    ids += " c" + std::to_string(colour->GetId());
                }
            }
            EXPECT_EQ(ids, c.renumbered);
        }
    }
}

TEST(OxaResourceMap, ColoursAndImagesAreMergedTooAndADocumentNotIntoItself)
{
    auto target = WithFonts({});
    target->SetTable(std::make_unique<NamedColorTable>(std::vector<std::pair<int32_t, std::string>> {{1, "red"}}));
    target->SetTable(std::make_unique<NamedImageTable>(std::vector<std::pair<int32_t, std::string>> {{1, "a.png"}}));
    auto source = WithFonts({});
    source->SetTable(
        std::make_unique<NamedColorTable>(std::vector<std::pair<int32_t, std::string>> {{1, "green"}, {2, "red"}}));
    source->SetTable(std::make_unique<NamedImageTable>(std::vector<std::pair<int32_t, std::string>> {{1, "b.png"}}));
    auto* user = source->GetPage(0)->AppendNew<ResourceUser>(std::vector<int32_t> {}, 2, 1);
    ASSERT_TRUE(OxaResourceMap::MergeDocumentResources(*target, *source));
    EXPECT_EQ(user->colour.GetId(), 1);
    EXPECT_EQ(user->image.GetId(), 2);
    EXPECT_EQ(dynamic_cast<NamedColorTable*>(target->GetTable(OxaTableSlot::Color))->Describe(), "1:red 2:green");

    EXPECT_FALSE(OxaResourceMap::MergeDocumentResources(*target, *target));
}

TEST(OxaResourceMap, RemoveUnusedKeepsUsedResourcesAndTheDefaultColours)
{
    auto document = WithFonts({{1, "Arial"}, {2, "Times"}, {3, "Courier"}});
    auto colours = std::make_unique<NamedColorTable>();
    colours->AddDefaultEntries();
    colours->Add(std::make_unique<oxatest::NamedResource>("red", 4));
    colours->Add(std::make_unique<oxatest::NamedResource>("green", 5));
    document->SetTable(std::move(colours));
    document->GetPage(0)->AppendNew<ResourceUser>(std::vector<int32_t> {3}, 5);
    OxaResourceMap::RemoveUnusedResources(*document);
    EXPECT_EQ(Fonts(*document)->Describe(), "3:Courier");
    EXPECT_EQ(dynamic_cast<NamedColorTable*>(document->GetTable(OxaTableSlot::Color))->Describe(),
        "1:transparent 2:black 3:white 5:green");

    auto unused = WithFonts({{1, "Arial"}});
    auto defaults = std::make_unique<NamedColorTable>();
    defaults->AddDefaultEntries();
    unused->SetTable(std::move(defaults));
    OxaResourceMap::RemoveUnusedResources(*unused);
    EXPECT_EQ(Fonts(*unused)->Describe(), "");
    EXPECT_EQ(dynamic_cast<NamedColorTable*>(unused->GetTable(OxaTableSlot::Color))->Describe(),
        "1:transparent 2:black 3:white");
}

} // namespace

namespace {

// The preparation walk follows the driver's options: fonts and colours of
// the tables are resolved unless the driver keeps its resources, and
// elements are prepared unless it prepares fragments only.
TEST(OxaDocumentPrepare, FollowsTheDriversOptions)
{
    struct Case {
        const char* what;
        bool keepResources;
        bool fragmentsOnly;
        int resolvedFonts;
        bool elementPrepared;
    };
    const Case cases[] = {
        {"plain", false, false, 1, true},
        {"keeping resources", true, false, 0, true},
        {"fragments only", false, true, 1, false},
    };
    for (const Case& c : cases) {
        auto document = WithFonts({{1, "Arial"}});
        auto* fragment = document->GetPage(0)->AppendNew<OxaFragment>();
        fragment->AppendNew<ResourceUser>(std::vector<int32_t> {1});
        OxaRecordingDriver driver;
        driver.SetRecordSetup(false);
        driver.Options().keepResources = c.keepResources;
        driver.Options().prepareFragmentsOnly = c.fragmentsOnly;
        document->Prepare(driver, -1);
        auto* arial = dynamic_cast<oxatest::NamedResource*>(Fonts(*document)->FindById(1));
        EXPECT_EQ(arial->resolved, c.resolvedFonts) << c.what;
        EXPECT_EQ(driver.Text().find("ResolveFontRef 1->1") != std::string::npos, c.elementPrepared)
            << c.what << ": " << driver.Text();
    }
}

} // namespace
