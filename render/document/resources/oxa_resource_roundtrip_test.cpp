// Every resource kind and table through layout XML and KvDF: resources made
// in code are written, read and written again byte for byte; the
// hand-written fixture (testdata/resources.oxa) reads with the values it
// spells out, writes back the same after a read, and comes back from KvDF
// equal but for what KvDF does not hold (the table below). The round trips
// of the fixture are left in the build folder (testdata-out/).
#include "render/base/oxa_path.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/resources/oxa_color.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_grid.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_overlay.h"
#include "render/document/resources/oxa_resource_test_support.h"
#include "render/document/resources/oxa_type_resource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture is read from the source tree, and every round trip is written under the build tree.
const fs::path kTestData = fs::path(TESS_SOURCE_DIR) / "testdata";
const fs::path kOutput = fs::path(TESS_BINARY_DIR) / "testdata-out";

OxaWString Wide(const fs::path& path)
{
    // Converts through the native string form into the wide string that LoadFromFile and
    // SaveToFile take.
    return OxaFromNativePath(path.string());
}

// Every resource of a table of the kind, in list order.
template <typename Kind> std::vector<Kind*> All(OxaResourceTable* table, Kind* (OxaResource::*query)())
{
    std::vector<Kind*> kinds;
    if (table) {
        for (OxaElement* element : table->GetEntries()) {
            // The query returns null for entries of other kinds, so those are skipped; a null
            // table gives an empty list.
            if (Kind* kind = (element->AsResource()->*query)()) {
                kinds.push_back(kind);
            }
        }
    }
    return kinds;
}

// A document with every kind of resource, made in code.
std::unique_ptr<OxaDocument> MadeInCode()
{
    auto document = std::make_unique<OxaDocument>();
    // The tables are fetched below and used without null checks, so this call comes before them.
    document->EnsureDefaultResources();

    auto* widths = static_cast<OxaTypeResource*>(document->GetTypeResourceTable()->CreateChild("typeface"));
    widths->SetId(1);
    widths->SetName(u"Code Sans");
    widths->SetUnits(2048);
    for (int32_t c = 32; c < 300; ++c) {
        // Codes 32 to 299 are given widths: below 200 each width is 1000 + c (65 gives 1065), and
        // from 200 on each is 1139, so the output holds both a rising run and a repeated run.
        widths->SetWidth(c, c < 200 ? 1000 + c : 1139);
    }
    auto* embedded = static_cast<OxaTypeResource*>(document->GetTypeResourceTable()->CreateChild("typeface"));
    embedded->SetId(2);
    embedded->SetMode(OxaTypeResource::kEmbedded);
    embedded->SetStyle(OxaTypeResource::kBold);
    embedded->SetSource(u"code.ttf");
    // The length is passed explicitly because the literal holds zero bytes.
    embedded->GetContent().Write("\0\1\0\0 font", 9);

    OxaFont font;
    font.SetName(u"Code Sans");
    // Several style flags are combined so that more than one bit goes through the write and the
    // read.
    font.SetStyle(OxaFont::kItalic | OxaFont::kStrikeout | OxaFont::kOutline | OxaFont::kSubscript);
    font.SetCharset(204);
    font.SetType(OxaFont::kTrueDoc);
    font.SetSize(OxaUnit(11.5));
    // Only this measure carries an explicit unit; the KvDF table below drops such units before
    // comparing.
    font.SetHorizontalScale(OxaUnit(0.8, kOxaUnitPt));
    font.SetLetterSpacing(OxaUnit(0.25));
    font.SetUniformWidth(OxaUnit(6.0));
    font.SetSpaceWidth(OxaUnit(2.0));
    font.SetCell2Char(OxaUnit(0.75));
    font.SetWeight(300);
    font.ParsePanose("2,2,6,3,5,4,5,2,3,4");
    font.SetNameAlias("Code_Sans");
    font.SetStyleAlias("-italic");
    font.SetPtSizeAlias("$9");
    document->GetFontTable()->FindOrAdd(font);

    OxaColor pantone(OxaColor::kPantone, 0.1, 0.2, 0.3, 0.4);
    // The quotes in the name must survive being written as an XML attribute and read back.
    pantone.SetName("Spot \"Blue\"");
    pantone.SetTint(OxaUnit(0.75));
    document->GetColorTable()->FindOrAdd(pantone);
    OxaColor hatch(OxaColor::kHatch, 0.5, 0.5, 0.5, 0);
    hatch.SetHatchStyle(OxaColor::kHatchRightDiagonal);
    document->GetColorTable()->FindOrAdd(hatch);
    OxaColor alias;
    // A colour given only by its alias text; KvDF does not hold aliases, so the table below clears
    // them.
    alias.SetAlias("rgb [0:1] 1,0,0");
    document->GetColorTable()->FindOrAdd(alias);

    // The CRLF breaks and the empty line must come back unchanged.
    document->GetPropertyTable()->SetText(u"Multi", u"one\r\ntwo\r\n\r\nfour");
    document->GetPropertyTable()->SetFloat(u"Float", 0.125);
    document->GetPropertyTable()->SetInt(u"Int", -4);

    OxaImageDataTable* images = document->GetImageDataTable();
    // 300 embedded bytes under a bare name, next to a link entry.
    images->AddEmbedded(std::vector<uint8_t>(300, 0xAB), OxaWString(u"data.bin"));
    images->FindOrAddLink(OxaWString(u"picture.jpg"), true);

    OxaOverlay* overlay = static_cast<OxaOverlay*>(document->GetOverlayTable()->CreateChild("overlay"));
    overlay->SetId(3);
    overlay->SetResource(u"r");
    // The fragment child gives this overlay content; the linked overlay below has only a source.
    overlay->CreateChild("fragment");
    OxaOverlay* linked = static_cast<OxaOverlay*>(document->GetOverlayTable()->CreateChild("overlay"));
    linked->SetType(OxaOverlay::kLinked);
    linked->SetSource(u"elsewhere.oxa");

    OxaPage* page = document->AppendNew<OxaPage>();
    auto* grids = static_cast<OxaGridTable*>(page->CreateChild("gridtable"));
    // A grid table on the page with four grids whose ids are set as attribute text, as a read
    // would set them; the last one also gets a name.
    grids->SetState(2);
    for (const char* id : {"0", "3", "5", "44"}) {
        static_cast<OxaGrid*>(grids->CreateChild("grid"))->SetAttribute("id", id);
    }
    static_cast<OxaGrid*>(grids->GetEntries().Last()->value)->SetName(u"forty-four");
    static_cast<OxaPropertyTable*>(page->CreateChild("propertytable"))->SetText(u"Page", u"one");
    return document;
}

TEST(OxaResourceRoundTrip, ResourcesMadeInCodeWriteBackByteForByte)
{
    oxatest::FixedOutput fixed;
    // Checked both skipping defaults and writing them out.
    for (bool skip : {true, false}) {
        auto document = MadeInCode();
        const std::string first = oxatest::SaveXml(*document, skip);
        OxaDocument read;
        ASSERT_TRUE(oxatest::LoadText(read, first));
        // The second save must match the first byte for byte, so reading and writing are symmetric
        // for every kind made above.
        EXPECT_EQ(oxatest::SaveXml(read, skip), first) << (skip ? "skipping defaults" : "with defaults");
    }
}

// What KvDF does not hold, made so in a document read from layout XML.
const struct {
    const char* what;
    // Applied to the document read from XML, so that it matches what comes back from KvDF.
    std::function<void(OxaDocument&)> drop;
} kNotInKvdf[] = {
    {"colour aliases",
        [](OxaDocument& d) {
            for (OxaColor* color : All(d.GetColorTable(), &OxaResource::AsColor)) {
                color->SetAlias(OxaString());
            }
        }},
    {"hatch pattern names",
        [](OxaDocument& d) {
            for (OxaColor* color : All(d.GetColorTable(), &OxaResource::AsColor)) {
                // Only hatch colours lose their name; other models keep theirs through KvDF.
                if (color->GetModel() == OxaColor::kHatch) {
                    color->SetName("");
                }
            }
        }},
    {"font aliases",
        [](OxaDocument& d) {
            for (OxaFont* font : All(d.GetFontTable(), &OxaResource::AsFont)) {
                font->SetNameAlias(OxaString());
                font->SetStyleAlias(OxaString());
                font->SetPtSizeAlias(OxaString());
            }
        }},
    {"the tmp flag of image data",
        [](OxaDocument& d) {
            for (OxaImageData* image : All(d.GetImageDataTable(), &OxaResource::AsImageData)) {
                image->SetTmp(false);
            }
        }},
    {"the units of measures (KvDF keeps points)",
        [](OxaDocument& d) {
            // Keeps the number and drops the unit by using the one-argument constructor, so 0.8 pt
            // becomes 0.8 in the default unit.
            const auto points = [](OxaUnit unit) { return OxaUnit(unit.value); };
            for (OxaColor* color : All(d.GetColorTable(), &OxaResource::AsColor)) {
                for (int i = 0; i < 4; ++i) {
                    color->SetValue(i, points(color->GetValue(i)));
                }
                color->SetTint(points(color->GetTint()));
            }
            for (OxaFont* font : All(d.GetFontTable(), &OxaResource::AsFont)) {
                font->SetHorizontalScale(points(font->GetHorizontalScale()));
                font->SetLetterSpacing(points(font->GetLetterSpacing()));
                font->SetUniformWidth(points(font->GetUniformWidth()));
                font->SetSpaceWidth(points(font->GetSpaceWidth()));
                font->SetCell2Char(points(font->GetCell2Char()));
            }
            // Runs until GetPage returns null for the first index past the last page.
            for (int32_t i = 0; OxaFragment* page = d.GetPage(i); ++i) {
                page->SetSize(points(page->GetWidth()), points(page->GetHeight()));
                // Grids exist only on real pages that have a grid table.
                if (OxaPage* real = page->AsPage(); real && real->GetGridTable()) {
                    for (OxaGrid* grid : All(real->GetGridTable(), &OxaResource::AsGrid)) {
                        grid->SetOffset(OxaPoint(points(grid->GetOffset().x), points(grid->GetOffset().y)));
                        grid->SetStep(OxaPoint(points(grid->GetStep().x), points(grid->GetStep().y)));
                    }
                }
            }
        }},
};

void ExpectKvdfKeepsTheRest(const std::string& xml, const char* label)
{
    // Each pass starts from a fresh read, because the drops below change the original.
    for (bool skip : {true, false}) {
        OxaDocument original;
        ASSERT_TRUE(oxatest::LoadText(original, xml)) << label;
        OxaDocument kvdf;
        // The KvDF bytes are made before anything is dropped, so the comparison shows that KvDF
        // loses just the listed data and nothing else.
        ASSERT_TRUE(oxatest::LoadBytes(kvdf, oxatest::SaveKvdf(original))) << label;
        for (const auto& loss : kNotInKvdf) {
            loss.drop(original);
        }
        // Comparing the XML of both documents covers every resource without naming each field.
        EXPECT_EQ(oxatest::SaveXml(kvdf, skip), oxatest::SaveXml(original, skip))
            << label << (skip ? ", skipping defaults" : ", with defaults");
    }
}

TEST(OxaResourceRoundTrip, KvdfKeepsAllButWhatItCannotHold)
{
    oxatest::FixedOutput fixed;
    auto document = MadeInCode();
    // The helper takes XML, so the document made in code is first saved as XML.
    ExpectKvdfKeepsTheRest(oxatest::SaveXml(*document), "made in code");
}

// --- the fixture --------------------------------------------------------------------

class Fixture : public testing::Test {
protected:
    void SetUp() override
    {
        // Failing to load the fixture stops each test before it uses the document, and the output
        // folder is created for the tests that write files.
        ASSERT_TRUE(m_document.LoadFromFile(Wide(kTestData / "resources.oxa")));
        fs::create_directories(kOutput);
    }

    template <typename Kind> Kind* Find(OxaResourceTable* table, int32_t id, Kind* (OxaResource::*query)())
    {
        // A missing table or id and a resource of another kind all yield null.
        OxaResource* resource = table ? table->FindById(id) : nullptr;
        Kind* kind = resource ? (resource->*query)() : nullptr;
        // Records the failure without stopping the test, and returns null to the caller.
        EXPECT_NE(kind, nullptr) << "id " << id;
        return kind;
    }

    oxatest::FixedOutput m_fixed;
    CapturedLog m_log;
    OxaDocument m_document;
};

TEST_F(Fixture, ReadsEveryKindWithItsVariants)
{
    OxaDocument& d = m_document;
    // Type resources: widths (an interior character without width), and an
    // embedded font file whose name lost its folder.
    auto* widths = Find(d.GetTypeResourceTable(), 1, &OxaResource::AsTypeResource);
    EXPECT_EQ(widths->GetUnits(), 1000);
    EXPECT_EQ(widths->GetWidth(u'$'), 556);
    EXPECT_EQ(widths->GetWidth(u'B'), 667);
    EXPECT_EQ(widths->GetWidth(915), OxaTypeResource::kNoWidth);
    EXPECT_EQ(widths->GetWidth(937), 611); // repeated
    auto* font = Find(d.GetTypeResourceTable(), 2, &OxaResource::AsTypeResource);
    EXPECT_EQ(font->GetSource().Str(), u"fixture-bi.ttf");
    EXPECT_EQ(font->GetStyle(), OxaTypeResource::kBold | OxaTypeResource::kItalic);
    EXPECT_EQ(font->GetContent().GetLength(), 21);

    // Fonts: PANOSE, charset, a point size waiting for its ratio, aliases.
    auto* greek = Find(d.GetFontTable(), 2, &OxaResource::AsFont);
    EXPECT_EQ(greek->GetCharset(), 161);
    EXPECT_EQ(greek->FormatPanose().Str(), "2,11,6,4,2,2,2,2,2,4");
    EXPECT_DOUBLE_EQ(greek->GetPtSize(), 12 * 0.85);
    auto* courier = Find(d.GetFontTable(), 3, &OxaResource::AsFont);
    // The negative size is kept as read here; preparing turns it into the value checked in the
    // last test.
    EXPECT_DOUBLE_EQ(courier->GetSize().value, -9.0);
    EXPECT_EQ(courier->GetType(), OxaFont::kDevice);
    auto* aliased = Find(d.GetFontTable(), 4, &OxaResource::AsFont);
    EXPECT_EQ(aliased->GetNameAlias().Str(), "Times_New_Roman_Bold");
    // The unit written in the fixture survives the read.
    EXPECT_EQ(aliased->GetSpaceWidth().unit, kOxaUnitMm);

    // Colours: six models, a range alias, a "$" alias, values with a unit.
    auto* hatch = Find(d.GetColorTable(), 7, &OxaResource::AsColor);
    EXPECT_EQ(hatch->GetHatchStyle(), OxaColor::kHatchDiagonalCross);
    EXPECT_EQ(Find(d.GetColorTable(), 6, &OxaResource::AsColor)->GetName().Str(), "Warm Red C");
    EXPECT_EQ(Find(d.GetColorTable(), 11, &OxaResource::AsColor)->GetValue(2).unit, kOxaUnitMm);

    // Properties with a line break and an entity.
    OxaProperty* address = d.GetPropertyTable()->FindByName(u"Address");
    ASSERT_NE(address, nullptr);
    // The line break and the entity in the fixture are decoded into CRLF and a bare ampersand.
    EXPECT_EQ(address->GetValue().Str(), u"Main Street 1\r\n12345 Town & Country");
    EXPECT_EQ(d.GetPropertyTable()->FindByName(u"Pages")->GetType(), OxaProperty::kInt);

    // Image data: embedded bytes under a bare name, links, tmp.
    OxaImageData* logo = d.GetImageDataTable()->FindById(1);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetSource().Str(), u"logo.png");
    EXPECT_EQ(std::string(logo->GetContent().GetText()), "\x89PNG\r\n\x1a\n");
    // Entry 3 carries the tmp flag that KvDF does not hold.
    EXPECT_TRUE(d.GetImageDataTable()->FindById(3)->IsTmp());

    // Grids of the first page: presets, a changed preset, a custom grid.
    OxaPage* page = d.GetPage(0)->AsPage();
    ASSERT_NE(page->GetGridTable(), nullptr);
    // The active grid is an id, not a position in the list.
    EXPECT_EQ(page->GetGridTable()->GetActive(), 5);
    const std::vector<OxaGrid*> grids = All(page->GetGridTable(), &OxaResource::AsGrid);
    // Exactly three grids, in file order, so the index checks below refer to fixed entries.
    ASSERT_EQ(grids.size(), 3u);
    EXPECT_TRUE(grids[0]->IsPreset());
    EXPECT_FALSE(grids[1]->IsPreset());
    EXPECT_EQ(grids[2]->GetName().Str(), u"custom");
    EXPECT_TRUE(grids[2]->IsRight());

    // Overlays: the link has no content until the document is prepared.
    OxaOverlay* frame = d.GetOverlayTable()->FindById(1);
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->HasContent());
    EXPECT_TRUE(d.GetOverlayTable()->FindById(2)->HasContent());
    // Reading every variant must log nothing.
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(Fixture, XmlWritesBackTheSameAfterARead)
{
    const fs::path first = kOutput / "resources.xml.oxa";
    // Both saves are left in the output folder for inspection.
    ASSERT_TRUE(m_document.SaveToFile(Wide(first)));
    OxaDocument again;
    ASSERT_TRUE(again.LoadFromFile(Wide(first)));
    const fs::path second = kOutput / "resources.xml.xml.oxa";
    ASSERT_TRUE(again.SaveToFile(Wide(second)));
    // The in-memory XML is compared first, then the bytes of the two files.
    EXPECT_EQ(oxatest::SaveXml(again), oxatest::SaveXml(m_document));
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    const std::string firstText((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string secondText((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(firstText, secondText);
}

TEST_F(Fixture, KvdfKeepsAllButWhatItCannotHold)
{
    // The fixture is written as KvDF, read back and written as XML into the output folder, so the
    // loss can be inspected by hand.
    m_document.SetSaveAsKvdf(true);
    ASSERT_TRUE(m_document.SaveToFile(Wide(kOutput / "resources.kvdf")));
    OxaDocument kvdf;
    ASSERT_TRUE(kvdf.LoadFromFile(Wide(kOutput / "resources.kvdf")));
    ASSERT_TRUE(kvdf.SaveToFile(Wide(kOutput / "resources.kvdf.xml.oxa")));
    // The comparison itself starts again from the XML of the fixture, through the shared helper.
    ExpectKvdfKeepsTheRest(oxatest::SaveXml(m_document), "the fixture");
}

TEST_F(Fixture, PreparingResolvesFontsColoursAndOverlays)
{
    OxaRecordingDriver driver;
    // Rendering the first page prepares the document, and that resolves links, aliases and type
    // resources.
    m_document.Render(driver, 0);
    // The linked overlay beside the document was loaded, its font and
    // colour merged.
    OxaOverlay* frame = m_document.GetOverlayTable()->FindById(1);
    ASSERT_TRUE(frame->HasContent());
    bool frameFont = false;
    for (OxaFont* font : All(m_document.GetFontTable(), &OxaResource::AsFont)) {
        // The merged font keeps no fixed id, so it is looked for by name among all fonts.
        frameFont = frameFont || font->GetName().Equals(u"Frame Font");
    }
    EXPECT_TRUE(frameFont);
    // Aliases applied.
    auto* aliased = Find(m_document.GetFontTable(), 4, &OxaResource::AsFont);
    EXPECT_EQ(aliased->GetName().Str(), u"Times New Roman");
    EXPECT_EQ(aliased->GetStyle(), OxaFont::kBold | OxaFont::kItalic);
    EXPECT_EQ(aliased->GetWeight(), 700);
    // The alias sets the size from the fixture's 14 divided by 0.8, that is 17.5.
    EXPECT_DOUBLE_EQ(aliased->GetSize().value, 14 / 0.8);
    EXPECT_DOUBLE_EQ(Find(m_document.GetFontTable(), 3, &OxaResource::AsFont)->GetSize().value, 9 / 0.88289);
    // The bold italic "Fixture Sans" found its type resource (underline is
    // no style of a face).
    EXPECT_EQ(Find(m_document.GetFontTable(), 2, &OxaResource::AsFont)->GetTypeResource(),
        m_document.GetTypeResourceTable()->FindById(2));
    // Colour aliases parsed: a range maps its low end to 0.
    auto* cmyk = Find(m_document.GetColorTable(), 8, &OxaResource::AsColor);
    EXPECT_EQ(cmyk->GetModel(), OxaColor::kCmyk);
    EXPECT_EQ(cmyk->GetColorRef(), 0x0000FFu);
    auto* gray = Find(m_document.GetColorTable(), 9, &OxaResource::AsColor);
    EXPECT_EQ(gray->GetModel(), OxaColor::kGray);
    EXPECT_DOUBLE_EQ(gray->GetValue(0).value, 0.5);
    // Colour 10 also parses to grey.
    EXPECT_EQ(Find(m_document.GetColorTable(), 10, &OxaResource::AsColor)->GetModel(), OxaColor::kGray);
}

} // namespace
