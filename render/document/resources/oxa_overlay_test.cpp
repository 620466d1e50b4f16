// Overlays: layout XML and KvDF, import into a table, linked files found in
// the document's folder and in data/overlays/ below the installation, their
// first page taken, and overlays that reach themselves (directly, through
// another overlay, or through a file that links itself), which end on a
// recording driver with the outer level drawn once.
#include "render/document/resources/oxa_overlay.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_test_elements.h"
#include "render/document/resources/oxa_color.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_resource_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using oxatest::FromXml;
using oxatest::TestShape;
using oxatest::WriteXml;

namespace {

// Draws the overlay of its id in each cell and searches it for resource
// uses, as an overlay reference does; draws a box when it has no overlay.
class TestOverlayRef : public OxaGraphic {
public:
    explicit TestOverlayRef(int32_t id)
        : m_id(id)
    {
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestOverlayRef>(m_id); }
    void Prepare(OxaDriver& driver) override
    {
        OxaOverlayTable* table = driver.GetOverlayTable();
        m_overlay = table ? table->FindById(m_id) : nullptr;
    }
    void* FindFontUse(int32_t id) override { return Overlay() ? Overlay()->FindFontUse(id) : nullptr; }
    void* FindOverlayUse(int32_t id) override { return id == m_id ? this : nullptr; }

protected:
    void RenderCell(OxaDriver& driver) override
    {
        if (m_overlay) {
            m_overlay->Render(driver);
        } else {
            driver.DrawBox(nullptr);
        }
    }

private:
    OxaOverlay* Overlay()
    {
        if (!m_overlay) {
            for (OxaElement* element = GetParent(); element; element = element->GetParent()) {
                if (OxaDocument* document = element->AsDocument()) {
                    m_overlay = document->GetOverlayTable() ? document->GetOverlayTable()->FindById(m_id) : nullptr;
                    break;
                }
            }
        }
        return m_overlay;
    }

    int32_t m_id;
    OxaOverlay* m_overlay = nullptr;
};

// A font user, for the searches.
class FontUser : public TestShape {
public:
    explicit FontUser(int32_t font)
        : m_font(font)
    {
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<FontUser>(*this); }
    void* FindFontUse(int32_t id) override { return id == m_font ? this : nullptr; }

private:
    int32_t m_font;
};

// An embedded overlay with one fragment holding the elements.
OxaOverlay* AddOverlay(OxaDocument& document, int32_t id)
{
    auto* overlay = static_cast<OxaOverlay*>(document.GetOverlayTable()->CreateChild("overlay"));
    overlay->SetId(id);
    overlay->CreateChild("fragment");
    return overlay;
}

OxaFragment* Content(OxaOverlay& overlay)
{
    return overlay.GetFirstChild()->AsFragment();
}

std::string Trace(OxaDocument& document)
{
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Render(driver, 0);
    return driver.Text();
}

// Points the installation folder somewhere for a test.
class InstallFolder {
public:
    explicit InstallFolder(const OxaWString& folder)
    {
        OxaGetApplication().GetInstallPath(m_before);
        OxaGetApplication().SetInstallPath(folder);
    }
    ~InstallFolder() { OxaGetApplication().SetInstallPath(m_before); }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

private:
    OxaWString m_before;
};

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(OxaOverlay, LayoutXml)
{
    auto embedded = FromXml<OxaOverlay>("<overlay id=\"3\" source=\"a.oxa\"><fragment name=\"f\"/><line/></overlay>");
    EXPECT_EQ(embedded->GetType(), OxaOverlay::kEmbedded);
    EXPECT_EQ(embedded->GetId(), 3);
    ASSERT_EQ(embedded->GetChildren()->GetCount(), 1);
    const std::string text = WriteXml(*embedded);
    EXPECT_EQ(text, "\r\n<overlay id=\"3\" source=\"a.oxa\">\r\n<fragment name=\"f\">\r\n</fragment>\r\n</overlay>");
    embedded->SetType(OxaOverlay::kLinked);
    EXPECT_EQ(WriteXml(*embedded), "\r\n<overlay id=\"3\" type=\"link\" source=\"a.oxa\"/>");
    embedded->SetType(5);
    EXPECT_NE(WriteXml(*embedded).find("type=\"\""), std::string::npos);

    const struct {
        const char* type;
        int32_t expected;
    } types[] = {{"LINK", OxaOverlay::kLinked}, {"link", OxaOverlay::kLinked}, {"embedded", OxaOverlay::kEmbedded},
        {"x", OxaOverlay::kEmbedded}, {"", OxaOverlay::kEmbedded}};
    for (const auto& test : types) {
        OxaOverlay overlay;
        overlay.SetType(OxaOverlay::kLinked);
        overlay.SetAttribute("Type", test.type);
        EXPECT_EQ(overlay.GetType(), test.expected) << test.type;
    }
    OxaOverlay fresh;
    EXPECT_EQ(WriteXml(fresh), "\r\n<overlay/>");
    EXPECT_EQ(WriteXml(fresh, false), "\r\n<overlay id=\"0\" type=\"embedded\" source=\"\" resource=\"\"/>");
    EXPECT_EQ(WriteXml(*FromXml<OxaOverlay>(WriteXml(fresh, false)), false), WriteXml(fresh, false));
}

TEST(OxaOverlayTable, ImportReusesLinksAndCopiesContent)
{
    OxaDocument source;
    source.EnsureDefaultResources();
    OxaOverlay* linked = static_cast<OxaOverlay*>(source.GetOverlayTable()->CreateChild("overlay"));
    linked->SetType(OxaOverlay::kLinked);
    linked->SetSource(u"frame.oxa");
    linked->SetId(7);
    OxaOverlay* embedded = AddOverlay(source, 1);
    Content(*embedded)->AppendNew<TestShape>();

    OxaOverlayTable table;
    bool found = true;
    OxaOverlay* first = table.Import(*linked, found);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(first->GetId(), 1); // the lowest free id
    EXPECT_EQ(table.Import(*linked, found), first);
    EXPECT_TRUE(found);
    OxaOverlay* copy = table.Import(*embedded, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(copy->GetId(), 2);
    EXPECT_EQ(Content(*copy)->GetChildren()->GetCount(), 1);
    EXPECT_EQ(copy->GetParent(), &table);
    EXPECT_EQ(Content(*copy)->GetParent(), copy);
    EXPECT_NE(table.Import(*embedded, found), copy); // content is copied each time
    EXPECT_EQ(table.GetCount(), 3);
    // An embedded overlay still without content is its source's.
    OxaOverlay empty;
    empty.SetSource(u"frame.oxa");
    OxaOverlay* fromFile = table.Import(empty, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(table.Import(empty, found), fromFile);
    EXPECT_TRUE(found);
}

TEST(OxaOverlay, LinkedFileFromTheOverlayFolderTakesItsFirstPage)
{
    CapturedLog log;
    TempDir install;
    TempDir documents;
    WriteText(install / "data/overlays/frame.oxa",
        "<s-oxa><fonttable><font id=\"1\" name=\"Frame Font\"/><font id=\"2\" name=\"Unused\"/></fonttable>"
        "<page size=\"100,50\"><fragment name=\"first\"/></page><page><fragment name=\"second\"/></page>"
        "<page/></s-oxa>");
    InstallFolder folder(install.Wide(""));

    OxaDocument document;
    document.EnsureDefaultResources();
    document.SetLinkBase(documents.Wide(""));
    auto* overlay = static_cast<OxaOverlay*>(document.GetOverlayTable()->CreateChild("overlay"));
    overlay->SetType(OxaOverlay::kLinked);
    overlay->SetSource(u"C:\\Program Files\\forms\\Frame.oxa"); // other case: not on this file system
    EXPECT_FALSE(overlay->LoadContent());
    EXPECT_NE(log.Text().find("Linked overlay file not found: C:\\Program Files\\forms\\Frame.oxa"), std::string::npos);
    overlay->SetSource(u"C:\\Program Files\\forms\\frame.oxa");
    ASSERT_TRUE(overlay->LoadContent());
    ASSERT_EQ(overlay->GetChildren()->GetCount(), 1);
    OxaFragment* content = Content(*overlay);
    EXPECT_EQ(content->GetWidth().value, 100.0);
    ASSERT_EQ(content->GetChildren()->GetCount(), 1);
    EXPECT_EQ(content->GetFirstChild()->AsFragment()->GetName().Str(), u"first");
    // Only the first page is kept, and the resources nothing uses any more
    // (no element of these pages uses a font) stay behind.
    auto hasFont = [&](const char16_t* wanted) {
        for (OxaElement* element : document.GetFontTable()->GetEntries()) {
            if (element->AsResource()->AsFont()->GetName().Equals(wanted)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_FALSE(hasFont(u"Frame Font"));
    EXPECT_FALSE(hasFont(u"Unused"));

    // A file in the document's folder comes before the overlay folder.
    WriteText(documents / "frame.oxa",
        "<s-oxa><fonttable><font id=\"1\" name=\"Local Font\"/></fonttable>"
        "<page><fragment name=\"local\"/></page></s-oxa>");
    OxaOverlay* local = static_cast<OxaOverlay*>(document.GetOverlayTable()->CreateChild("overlay"));
    local->SetSource(u"frame.oxa");
    local->SetType(OxaOverlay::kLinked);
    ASSERT_TRUE(local->LoadContent());
    EXPECT_EQ(Content(*local)->GetFirstChild()->AsFragment()->GetName().Str(), u"local");
    EXPECT_TRUE(hasFont(u"Local Font")); // a one-page file brings all its resources

    // A file without pages: logged, no content.
    WriteText(documents / "empty.oxa", "<s-oxa/>");
    local->SetSource(u"empty.oxa");
    local->DeleteChildren();
    EXPECT_FALSE(local->LoadContent());
    EXPECT_NE(log.Text().find("Linked overlay did not have any content: empty.oxa"), std::string::npos);
    // An overlay outside any document has nowhere to merge.
    OxaOverlay loose;
    OxaMemoryStream stream("<s-oxa><page/></s-oxa>", 22);
    EXPECT_FALSE(loose.MergeContent(stream));
}

TEST(OxaOverlay, PreparationLoadsAsTheDriverAllows)
{
    TempDir documents;
    WriteText(documents / "page.oxa", "<s-oxa><page/></s-oxa>");
    OxaDocument document;
    document.EnsureDefaultResources();
    document.SetLinkBase(documents.Wide(""));
    OxaOverlayTable* table = document.GetOverlayTable();
    auto* linked = static_cast<OxaOverlay*>(table->CreateChild("overlay"));
    linked->SetType(OxaOverlay::kLinked);
    linked->SetSource(u"page.oxa");
    auto* embedded = static_cast<OxaOverlay*>(table->CreateChild("overlay"));
    embedded->SetSource(u"page.oxa");

    OxaDriver noLoading;
    noLoading.Options().noOverlayLoading = true;
    table->Prepare(noLoading);
    EXPECT_FALSE(linked->HasContent());
    EXPECT_TRUE(embedded->HasContent()); // embedded ones always load
    linked->Prepare(nullptr);
    EXPECT_FALSE(linked->HasContent()); // without a driver a link stays unloaded
    OxaDriver skipping;
    skipping.Options().skipOverlays = true;
    table->Prepare(skipping);
    EXPECT_FALSE(linked->HasContent());
    OxaDriver driver;
    table->Prepare(driver);
    EXPECT_TRUE(linked->HasContent());
    embedded->DeleteChildren();
    embedded->Prepare(nullptr);
    EXPECT_TRUE(embedded->HasContent());
}

TEST(OxaOverlay, KvdfCarriesLoadedContent)
{
    oxatest::FixedOutput fixed;
    OxaDocument document;
    document.EnsureDefaultResources();
    document.AppendNew<OxaPage>();
    OxaOverlay* overlay = AddOverlay(document, 4);
    overlay->SetType(OxaOverlay::kLinked);
    overlay->SetSource(u"frame.oxa");
    overlay->SetResource(u"res");
    Content(*overlay)->SetName(u"loaded");
    OxaDocument read;
    ASSERT_TRUE(oxatest::LoadBytes(read, oxatest::SaveKvdf(document)));
    OxaOverlay* back = read.GetOverlayTable()->FindById(4);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->IsLinked());
    EXPECT_EQ(back->GetResource().Str(), u"res");
    ASSERT_TRUE(back->HasContent());
    EXPECT_EQ(Content(*back)->GetName().Str(), u"loaded");
    EXPECT_EQ(oxatest::SaveXml(read), oxatest::SaveXml(document)); // XML writes no content of a link

    // A type that is neither linked nor embedded reads as embedded.
    overlay->SetType(5);
    OxaDocument other;
    ASSERT_TRUE(oxatest::LoadBytes(other, oxatest::SaveKvdf(document)));
    EXPECT_FALSE(other.GetOverlayTable()->FindById(4)->IsLinked());
    EXPECT_NE(
        oxatest::SaveXml(other).find("<overlay id=\"4\" source=\"frame.oxa\" resource=\"res\">"), std::string::npos)
        << oxatest::SaveXml(other);
}

// --- overlays that reach themselves ---------------------------------------------------

TEST(OxaOverlay, SelfReferenceDrawsTheOuterLevelOnce)
{
    CapturedLog log;
    OxaDocument document;
    document.EnsureDefaultResources();
    OxaPage* page = document.AppendNew<OxaPage>();
    page->AppendNew<TestOverlayRef>(1);
    OxaOverlay* overlay = AddOverlay(document, 1);
    Content(*overlay)->AppendNew<TestShape>();
    Content(*overlay)->AppendNew<TestOverlayRef>(1);
    Content(*overlay)->AppendNew<FontUser>(9);

    const std::string trace = Trace(document);
    EXPECT_EQ(trace,
        "BeginDocument @0,0\n"
        "SetPageSize 595.2756,841.8898 @0,0\n"
        "BeginPage @0,0\n"
        "Translate 0,0 @0,0\n"
        "BeginFragment @0,0\n"
        "Translate 0,0 @0,0\n"
        "Translate 0,0 @0,0\n"
        "BeginFragment @0,0\n"
        "Translate 0,0 @0,0\n"
        "DrawLine @0,0\n"
        "Translate 0,0 @0,0\n"
        "Translate 0,0 @0,0\n"
        "Translate 0,0 @0,0\n"
        "Translate 0,0 @0,0\n"
        "DrawLine @0,0\n"
        "Translate 0,0 @0,0\n"
        "EndFragment @0,0\n"
        "Translate 0,0 @0,0\n"
        "Translate 0,0 @0,0\n"
        "EndFragment @0,0\n"
        "Translate 0,0 @0,0\n"
        "EndPage @0,0\n"
        "EndDocument @0,0\n")
        << trace;
    EXPECT_NE(log.Text().find("An overlay that contains itself is not visited again"), std::string::npos);
    // Searches end as well, and find what the content uses.
    EXPECT_NE(document.FindFontUse(9), nullptr);
    EXPECT_EQ(document.FindFontUse(8), nullptr);
    EXPECT_NE(overlay->FindFontUse(9), nullptr);
    // Logged once however often it is drawn.
    const size_t lines = log.Text().size();
    Trace(document);
    EXPECT_EQ(log.Text().size(), lines);
}

TEST(OxaOverlay, TwoOverlaysThatReferToEachOther)
{
    CapturedLog log;
    OxaDocument document;
    document.EnsureDefaultResources();
    document.AppendNew<OxaPage>()->AppendNew<TestOverlayRef>(1);
    OxaOverlay* first = AddOverlay(document, 1);
    OxaOverlay* second = AddOverlay(document, 2);
    Content(*first)->AppendNew<TestShape>(true); // a box
    Content(*first)->AppendNew<TestOverlayRef>(2);
    Content(*second)->AppendNew<TestShape>(); // a line
    Content(*second)->AppendNew<TestOverlayRef>(1);
    Content(*second)->AppendNew<FontUser>(3);

    const std::string trace = Trace(document);
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = trace.find(what); at != std::string::npos; at = trace.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("DrawBox"), 1u) << trace;
    EXPECT_EQ(count("DrawLine"), 2u) << trace; // the line and the font user of the second
    EXPECT_EQ(count("BeginFragment"), 3u) << trace; // the page and each overlay once
    EXPECT_NE(document.FindFontUse(3), nullptr);
    EXPECT_EQ(document.FindFontUse(4), nullptr);
}

// A file that links itself: the overlay it brings reuses the overlay being
// loaded, so the content refers to its own overlay; an embedded overlay
// without content that names the file is reused the same way, and loading
// ends.
TEST(OxaOverlay, FileThatLinksItself)
{
    CapturedLog log;
    TempDir folder;
    const std::string self = "<s-oxa><overlaytable><overlay id=\"1\" type=\"link\" source=\"self.oxa\"/>"
                             "<overlay id=\"2\" source=\"self.oxa\"/></overlaytable>"
                             "<page><fragment name=\"body\"/></page></s-oxa>";
    WriteText(folder / "self.oxa", self);
    OxaDocument document;
    ASSERT_TRUE(document.LoadFromFile(folder.Wide("self.oxa")));
    OxaOverlayTable* table = document.GetOverlayTable();
    ASSERT_EQ(table->GetCount(), 2);

    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Prepare(driver, 0);
    EXPECT_EQ(table->GetCount(), 2); // every overlay the file brings is one already there
    OxaOverlay* linked = table->FindById(1);
    OxaOverlay* embedded = table->FindById(2);
    ASSERT_TRUE(linked->HasContent());
    ASSERT_TRUE(embedded->HasContent());
    EXPECT_EQ(linked->GetChildren()->GetCount(), 1);

    // Its page refers to the overlay it is the content of.
    Content(*linked)->AppendNew<TestOverlayRef>(1);
    document.GetPage(0)->AppendNew<TestOverlayRef>(1);
    const std::string trace = Trace(document);
    size_t fragments = 0;
    for (size_t at = trace.find("BeginFragment"); at != std::string::npos; at = trace.find("BeginFragment", at + 1)) {
        ++fragments;
    }
    // The page with its "body", the overlay's copy of the page with its
    // "body", and no deeper.
    EXPECT_EQ(fragments, 4u) << trace;
}

// Loads nested within loads stop at a fixed depth, whatever the files do.
TEST(OxaOverlay, NestedLoadsStop)
{
    CapturedLog log;
    TempDir folder;
    // Each file embeds, without content, an overlay of the next file.
    for (int i = 0; i < 20; ++i) {
        WriteText(folder / ("n" + std::to_string(i) + ".oxa"),
            "<s-oxa><overlaytable><overlay id=\"1\" source=\"n" + std::to_string(i + 1)
                + ".oxa\"/></overlaytable><page/></s-oxa>");
    }
    OxaDocument document;
    ASSERT_TRUE(document.LoadFromFile(folder.Wide("n0.oxa")));
    OxaOverlay* first = document.GetOverlayTable()->FindById(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->LoadContent());
    EXPECT_LE(document.GetOverlayTable()->GetCount(), 1 + OxaOverlay::kMaxLoadNesting + 1);
    EXPECT_NE(log.Text().find("Linked overlays nested too deeply"), std::string::npos);
}

} // namespace
