// The layout document: its root element in layout XML (plain and with a
// compressed body checked against Python's zlib and base64), fragments and
// pages, page access by index also for a document read from KvDF, the load
// and save dispatch, and the link base that each document keeps.
#include "render/document/elements/oxa_document.h"

#include "render/base/oxa_settings.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_raster_import.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_test_elements.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"
#include "testing/run_program.h"
#include "testing/thread_cpu_time.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using oxatest::TestLinker;
using oxatest::TestShape;

namespace {

// Wraps the text in a memory stream and hands it to LoadFromStream, so the text goes through the
// same load dispatch as any other stream; the result is LoadFromStream's result unchanged.
bool Load(OxaDocument& document, const std::string& text)
{
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    return document.LoadFromStream(in);
}

// Writes the document as layout XML into memory; skipDefaults leaves out attributes at their
// default, which the round-trip tests rely on. A failed WriteXml is reported by EXPECT_TRUE, but
// the text written so far is still returned, so the caller's comparison shows what came out.
std::string Save(OxaDocument& document, bool skipDefaults = true)
{
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    writer.SetSkipDefaults(skipDefaults);
    EXPECT_TRUE(document.WriteXml(writer));
    return std::string(out.GetText());
}

// Saves the document in the KvDF container form and copies the stream's bytes into a vector, so
// tests can cut them, reload them or pass them on.
std::vector<uint8_t> SaveKvdf(OxaDocument& document)
{
    OxaMemoryStream out;
    EXPECT_TRUE(document.SaveKvdf(out));
    return {out.GetBytes().begin(), out.GetBytes().end()};
}

// Loads raw bytes the way Load loads text; it is used for KvDF data and cut-off containers, which
// are not text.
bool LoadBytes(OxaDocument& document, const std::vector<uint8_t>& bytes)
{
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    return document.LoadFromStream(in);
}

std::string ReadFile(const fs::path& path)
{
    // Binary mode keeps the CRLF line ends the writer produces byte for byte; a file that cannot
    // be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged and replaces any file already there.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The walk of a document with the set-up calls left out.
std::string Trace(OxaDocument& document, int32_t page)
{
    // Page -1 walks every page and an index walks that one page; tests compare these texts between
    // the XML and KvDF forms of one document, so two forms agree when they draw the same calls.
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Render(driver, page);
    return driver.Text();
}

// Three pages of different sizes, the second with an inner fragment.
const char* const kThreePages = "<?xml version=\"1.0\"?>\n<!DOCTYPE s-oxa SYSTEM \"s-oxa.dtd\">\n"
                                "<s-oxa version=\"1.06.002\" description=\"three\">\n"
                                "<page id=\"a\" size=\"210,100,mm\"></page>\n"
                                "<page id=\"b\" size=\"300,200\" paper=\"Custom\">"
                                "<fragment position=\"10,20\" size=\"50,60\" name=\"inner\"></fragment></page>\n"
                                "<page id=\"c\"/>\n"
                                "</s-oxa>\n";

// --- a new document and the root element --------------------------------------

TEST(OxaDocument, NewDocumentIsEmpty)
{
    OxaDocument document;
    EXPECT_EQ(document.GetPageCount(), 0);
    EXPECT_EQ(document.GetFragmentCount(), 0);
    EXPECT_EQ(document.GetPage(0), nullptr);
    // Width and height start at 5, so the test sees GetPageSize overwrite them with 0 for a
    // document without pages instead of leaving them alone.
    OxaUnit width(5.0), height(5.0);
    document.GetPageSize(width, height);
    EXPECT_EQ(width.value, 0.0);
    EXPECT_EQ(height.value, 0.0);
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetScale(), 1.0);
    EXPECT_EQ(document.GetCurrentPage(), 0);
    OxaString compressed;
    ASSERT_TRUE(document.GetAttribute("compressed", compressed));
    EXPECT_EQ(compressed.Str(), "no");
    // Both the attribute name and the value "YES" match in either case.
    EXPECT_TRUE(document.SetAttribute("COMPRESSED", "YES"));
    EXPECT_TRUE(document.IsCompressed());
    EXPECT_TRUE(document.SetAttribute("compressed", "true")); // only "yes" sets it
    EXPECT_FALSE(document.IsCompressed());
    // An unknown attribute name is refused with false.
    EXPECT_FALSE(document.SetAttribute("colour", "x"));
}

TEST(OxaDocument, RootWithoutContentGetsTheTablesButIsNotLoaded)
{
    OxaDocument document;
    // The load returns false because a root with no content is not loaded, yet the version is read
    // and all six tables are still made, each with the document as its parent.
    EXPECT_FALSE(Load(document, "<s-oxa version=\"1.2\"/>"));
    EXPECT_EQ(document.GetVersion().Str(), "1.2");
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetFragmentCount(), 0);
    for (OxaTableSlot slot : {OxaTableSlot::TypeResource, OxaTableSlot::Font, OxaTableSlot::Color,
             OxaTableSlot::Property, OxaTableSlot::ImageData, OxaTableSlot::Overlay}) {
        ASSERT_NE(document.GetTable(slot), nullptr);
        EXPECT_EQ(document.GetTable(slot)->GetParent(), &document);
    }

    // Text without the root: nothing is read, no tables are made.
    OxaDocument none;
    // Text with no s-oxa root reads nothing at all, so no table is created, unlike the empty root
    // above, which gets every table.
    EXPECT_FALSE(Load(none, "just text, <no root=\"here\"/>"));
    EXPECT_EQ(none.GetFontTable(), nullptr);
}

// An empty font or colour table is written as nothing: it gets the
// defaults a missing one gets, and the document reads back as written.
// (Found by the document fuzzer.)
TEST(OxaDocument, EmptyFontAndColourTablesGetTheDefaults)
{
    // Fixed output pins the clock and version so saves can be compared byte for byte; it is
    // switched off at the end so later tests write normally.
    OxaSetFixedOutput(true);
    OxaDocument document;
    ASSERT_TRUE(Load(document, "<s-oxa><fonttable></fonttable><colortable/><page/></s-oxa>"));
    // An empty font table yields one default font and an empty colour table three default colours.
    EXPECT_EQ(document.GetFontTable()->GetCount(), 1);
    EXPECT_EQ(document.GetColorTable()->GetCount(), 3);
    const std::string first = Save(document);
    OxaDocument again;
    ASSERT_TRUE(Load(again, first));
    // The reloaded copy must save to exactly the first save, so the defaults that were written
    // read back as themselves.
    EXPECT_EQ(Save(again), first);
    OxaSetFixedOutput(false);
}

TEST(OxaDocument, TwoTablesOfOneKindReadIntoOne)
{
    OxaDocument document;
    // The load result is not checked: the test is only about the second table, spelled in another
    // case, ending up in the one font table.
    Load(document, "<s-oxa><fonttable></fonttable><page/><FontTable/></s-oxa>");
    OxaFontTable* fonts = document.GetFontTable();
    ASSERT_NE(fonts, nullptr);
    // The count stays 1 with two table tags because tables are held in their own slots, not in the
    // child list.
    EXPECT_EQ(document.GetChildren()->GetCount(), 1); // the page; tables are not children
}

TEST(OxaDocument, NewDocumentWritesVersionAndCreatedOnly)
{
    CapturedLog fixed; // fixed output: no clock, fixed version
    OxaDocument document;
    std::string text = Save(document);
    // A document with nothing in it writes only the declaration, the doctype and a root with
    // version and created; each line ends in CRLF.
    EXPECT_EQ(text,
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE s-oxa SYSTEM \"s-oxa.dtd\">\r\n"
        "\r\n<s-oxa version=\"1.06.001\" created=\"2000-01-01 00:00:00\">\r\n</s-oxa>")
        << text;
}

TEST(OxaDocument, CompressedBodyRoundTripsAndPythonReadsIt)
{
    CapturedLog fixed;
    OxaDocument plain;
    ASSERT_TRUE(Load(plain, kThreePages));
    // This plain save is the reference for both the decoded compressed body and the uncompressed
    // reload.
    const std::string uncompressed = Save(plain);

    plain.SetCompressed(true);
    const std::string compressed = Save(plain);
    ASSERT_NE(compressed.find("compressed=\"yes\""), std::string::npos);
    // No page tag may appear in clear, so the pages exist only inside the encoded body.
    ASSERT_EQ(compressed.find("<page"), std::string::npos) << compressed;

    // The body between the start tag and the end tag is base64 of zlib data.
    const size_t bodyStart = compressed.find('>', compressed.find("<s-oxa")) + 1;
    // The body runs from just after the '>' of the root start tag to the start of the end tag, so
    // it includes any line breaks written around the encoded text.
    const size_t bodyEnd = compressed.rfind("</s-oxa>");
    TempDir dir;
    WriteFile(dir / "body.b64", compressed.substr(bodyStart, bodyEnd - bodyStart));
    // Python strips all whitespace before decoding, since the base64 text may be broken into
    // lines, and then inflates with zlib; a failure means the body is not standard base64 of zlib
    // data.
    const tesstest::RunResult python = tesstest::RunProgram({tesstest::FindProgram("python3"), "-c",
        "import base64,zlib,sys; d=open(sys.argv[1],'rb').read(); "
        "open(sys.argv[2],'wb').write(zlib.decompress(base64.b64decode(b''.join(d.split()))))",
        (dir / "body.b64").string(), (dir / "body").string()});
    ASSERT_TRUE(python.Ok()) << python.err;
    const std::string body = ReadFile(dir / "body");
    // It holds exactly what the plain document holds between its root tags
    // (the line break before the end tag belongs to the end tag).
    const size_t plainStart = uncompressed.find('>', uncompressed.find("<s-oxa")) + 1;
    const size_t plainEnd = uncompressed.rfind("\r\n</s-oxa>");
    // The decoded body must equal this span byte for byte, so the compressed form adds nothing of
    // its own inside the body.
    EXPECT_EQ(body, uncompressed.substr(plainStart, plainEnd - plainStart));

    OxaDocument copy;
    ASSERT_TRUE(Load(copy, compressed));
    EXPECT_TRUE(copy.IsCompressed());
    // The flag is cleared on the copy so its save can be compared with the original plain save;
    // equality shows the pages came through the compressed round trip intact.
    copy.SetCompressed(false);
    EXPECT_EQ(Save(copy), uncompressed);
}

TEST(OxaDocument, CompressedBodyMadeByPythonLoads)
{
    TempDir dir;
    WriteFile(dir / "body", "<page id=\"p\" size=\"100,50\"></page><page id=\"q\"/>");
    // Python compresses at level 9 and breaks the base64 text into 76-character lines joined by
    // CRLF, so the reader must take line-broken input from a stream it did not write itself.
    const tesstest::RunResult python = tesstest::RunProgram({tesstest::FindProgram("python3"), "-c",
        "import base64,zlib,sys; d=open(sys.argv[1],'rb').read(); "
        "e=base64.b64encode(zlib.compress(d,9)); "
        "open(sys.argv[2],'wb').write(b'\\r\\n'.join(e[i:i+76] for i in range(0,len(e),76)))",
        (dir / "body").string(), (dir / "body.b64").string()});
    ASSERT_TRUE(python.Ok()) << python.err;
    OxaDocument document;
    ASSERT_TRUE(Load(document, "<s-oxa compressed=\"yes\">\r\n" + ReadFile(dir / "body.b64") + "\r\n</s-oxa>"));
    ASSERT_EQ(document.GetFragmentCount(), 2);
    // The width 100 comes from size="100,50", which has no unit.
    EXPECT_EQ(document.GetPage(0)->GetWidth().value, 100.0);
    EXPECT_EQ(document.GetPage(1)->AsPage()->GetId().Str(), "q");

    OxaDocument broken; // a body that is not zlib data loads nothing
    // A body whose base64 does not inflate as zlib data makes the whole load fail.
    EXPECT_FALSE(Load(broken, "<s-oxa compressed=\"yes\">\r\nbm90IHpsaWI=\r\n</s-oxa>"));
}

// --- fragments and pages ----------------------------------------------------------

TEST(OxaDocument, FragmentsCountForGetPageButNotForPageCount)
{
    OxaDocument document;
    // The bookmark is neither a fragment nor a page: the fragment count takes f and both pages
    // (3), the page count only the two pages.
    ASSERT_TRUE(Load(document, "<s-oxa><fragment name=\"f\"/><page id=\"1\"/><bookmark/><page id=\"2\"/></s-oxa>"));
    EXPECT_EQ(document.GetPageCount(), 2);
    EXPECT_EQ(document.GetFragmentCount(), 3);
    // GetPage indexes the fragment list, not the pages: index 0 is fragment f, 1 is page "1" and 2
    // is page "2", so index 3 is past the end.
    ASSERT_NE(document.GetPage(2), nullptr);
    EXPECT_EQ(document.GetPage(2)->AsPage()->GetId().Str(), "2");
    // Index 0 is a plain fragment, so AsPage gives null although GetPage found it.
    EXPECT_EQ(document.GetPage(0)->AsPage(), nullptr);
    EXPECT_EQ(document.GetPage(-1), nullptr);
    EXPECT_EQ(document.GetPage(3), nullptr);
}

// Records the page number and last-page flag each page is drawn with.
class PageNumberDriver : public OxaDriver {
public:
    // The number and flag are read at BeginPage, so the test sees the values the walk set before
    // that page is drawn.
    void BeginPage() override { pages.emplace_back(GetPageNumber(), IsLastPage()); }
    bool RendersAllPages() override { return true; }
    std::vector<std::pair<int32_t, bool>> pages;
};

TEST(OxaDocument, TheRenderWalkNumbersThePages)
{
    OxaDocument document;
    ASSERT_TRUE(Load(
        document, "<s-oxa><fragment name=\"f\"/><page id=\"1\"/><bookmark/><page id=\"2\"/><page id=\"3\"/></s-oxa>"));
    PageNumberDriver all;
    // Page -1 walks the whole document; fragment f and the bookmark take no number, so the three
    // pages get 1 to 3 and only the last carries the last-page flag.
    document.Render(all, -1);
    using Pages = std::vector<std::pair<int32_t, bool>>;
    EXPECT_EQ(all.pages, (Pages {{1, false}, {2, false}, {3, true}}));
    // Each entry pairs a fragment index with the expected number and flag: index 1 is page "1"
    // numbered 1, index 3 is page "3" numbered 3 and last, index 2 is page "2"; the order is mixed
    // so a number cannot come from how many renders ran.
    for (const auto& [index, expected] : {std::pair {1, std::pair {1, false}}, {3, {3, true}}, {2, {2, false}}}) {
        PageNumberDriver one;
        document.Render(one, index);
        EXPECT_EQ(one.pages, Pages {expected}) << index;
    }
}

TEST(OxaFragment, NewPageWritesNoAttributesAndDefaultsReadBack)
{
    OxaPage page;
    OxaMemoryStream out;
    OxaXmlAgent writer;
    writer.SetOutputStream(&out);
    page.WriteXml(writer);
    // A new page writes a bare element with no attributes, each tag led by CRLF.
    EXPECT_EQ(out.GetText(), "\r\n<page>\r\n</page>");

    OxaDocument document;
    ASSERT_TRUE(Load(document, "<s-oxa><page/><fragment/></s-oxa>"));
    // A page without a size is A4 in points: 210 mm × 72 / 25.4 = 595.2756 across and 297 mm gives
    // 841.8898 down, while a fragment without a size stays 0 × 0.
    EXPECT_NEAR(document.GetPage(0)->GetWidth().value, 595.2755905511812, 1e-9); // a page is A4
    EXPECT_NEAR(document.GetPage(0)->GetHeight().value, 841.8897637795276, 1e-9);
    EXPECT_EQ(document.GetPage(1)->GetWidth().value, 0.0); // a fragment 0 x 0
}

TEST(OxaFragment, EverySizeReadsBackAsWrittenWhenDefaultsAreLeftOut)
{
    struct Case {
        double width;
        double height;
        const char* attribute; // what the fragment writes, or null
    };
    // A4 is written for a fragment because the fragment's own default is 0 × 0; 0 × 0 is that
    // default and is left out; 100 × 0 differs in one dimension, and both values are written.
    const Case cases[] = {
        {kOxaA4Width, kOxaA4Height, "size=\"595.2756,841.8898\""}, // was left out and read back 0 x 0
        {0.0, 0.0, nullptr},
        {100.0, 0.0, "size=\"100.0,0.0\""},
    };
    for (const Case& c : cases) {
        OxaDocument document;
        auto* page = document.AppendNew<OxaPage>();
        // The fragment is put inside a page, and its size is set directly in points.
        page->AppendNew<OxaFragment>()->SetSize(OxaUnit(c.width), OxaUnit(c.height));
        const std::string text = Save(document);
        const size_t tag = text.find("<fragment");
        ASSERT_NE(tag, std::string::npos);
        // Only the fragment's start tag is cut out, so a size attribute on the page cannot match.
        const std::string start = text.substr(tag, text.find('>', tag) - tag);
        if (c.attribute) {
            EXPECT_NE(start.find(c.attribute), std::string::npos) << start;
        } else {
            EXPECT_EQ(start.find("size"), std::string::npos) << start;
        }
        OxaDocument copy;
        ASSERT_TRUE(Load(copy, text));
        const OxaFragment* fragment = copy.GetPage(0)->GetFirstChild()->AsFragment();
        ASSERT_NE(fragment, nullptr);
        // The 1e-4 tolerance covers the four decimals the writer keeps, as 595.2756 for A4 width.
        EXPECT_NEAR(fragment->GetWidth().value, c.width, 1e-4);
        EXPECT_NEAR(fragment->GetHeight().value, c.height, 1e-4);
    }
}

TEST(OxaFragment, PageAttributesRoundTripAndOnlyPagesHoldFragments)
{
    OxaDocument document;
    // The page also holds a second grid table spelled in capitals and a fragment nested in a
    // fragment, to check what the reader keeps of each.
    ASSERT_TRUE(Load(document,
        "<s-oxa><page id=\"x\" size=\"100,200,mm\" paper=\"Caf\xc3\xa9\" printermargins=\"1,2,mm\" "
        "printerscale=\"90\" description=\"d\" position=\"3,4\">"
        "<gridtable/><GRIDTABLE/><propertytable/>"
        "<fragment name=\"Caf\xc3\xa9\" position=\"5,6\" description=\"e\"><fragment name=\"nested\"/></fragment>"
        "</page></s-oxa>"));
    OxaPage* page = document.GetPage(0)->AsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetId().Str(), "x");
    EXPECT_EQ(page->GetPaper().Str(), u"Caf\u00c3\u00a9"); // the paper name is code page 1252 text
    EXPECT_EQ(page->GetPrinterScale(), 90);
    EXPECT_NE(page->GetGridTable(), nullptr);
    EXPECT_NE(page->GetPropertyTable(), nullptr);
    // Tables are not children, so the one child is the fragment.
    ASSERT_EQ(page->GetChildren()->GetCount(), 1);
    OxaFragment* fragment = page->GetFirstChild()->AsFragment();
    EXPECT_EQ(fragment->GetName().Str(), u"Caf\u00e9"); // the name is UTF-8
    EXPECT_EQ(fragment->GetChildren()->GetCount(), 0); // fragments do not make fragments

    OxaDocument copy;
    ASSERT_TRUE(Load(copy, Save(document)));
    // A reload saving to the same text shows every attribute above, the paper text included,
    // round-trips.
    EXPECT_EQ(Save(copy), Save(document));

    // An empty paper name reads back empty, not as the default "A4", from
    // layout XML and from KvDF.
    OxaDocument noPaper;
    ASSERT_TRUE(Load(noPaper, "<s-oxa><page paper=\"\"/></s-oxa>"));
    EXPECT_EQ(noPaper.GetPage(0)->AsPage()->GetPaper().Str(), u"");
    // The empty value is written back explicitly, so a reader sees it instead of a missing
    // attribute.
    EXPECT_NE(Save(noPaper).find("<page paper=\"\">"), std::string::npos) << Save(noPaper);
    OxaDocument noPaperAgain;
    ASSERT_TRUE(Load(noPaperAgain, Save(noPaper)));
    EXPECT_EQ(Save(noPaperAgain), Save(noPaper));
    OxaDocument noPaperKvdf;
    // The KvDF container keeps the empty paper name as well.
    ASSERT_TRUE(LoadBytes(noPaperKvdf, SaveKvdf(noPaper)));
    ASSERT_NE(noPaperKvdf.GetPage(0), nullptr);
    EXPECT_EQ(noPaperKvdf.GetPage(0)->AsPage()->GetPaper().Str(), u"");

    std::unique_ptr<OxaElement> clone = page->Clone();
    // The clone has its own grid table, parented to the clone, instead of sharing the original's.
    EXPECT_NE(clone->AsFragment()->AsPage()->GetGridTable(), page->GetGridTable());
    EXPECT_EQ(clone->AsFragment()->AsPage()->GetGridTable()->GetParent(), clone.get());
}

TEST(OxaFragment, FitToContentTakesTheFarthestEdges)
{
    OxaFragment fragment;
    fragment.AppendNew<TestShape>(false, 10, 10, 100, 0);
    fragment.AppendNew<TestShape>(true, 50, 20, 30, 40);
    // The far edges are 10 + 100 = 110 across and 20 + 40 = 60 down, the width and height
    // expected.
    fragment.FitToContent();
    EXPECT_EQ(fragment.GetWidth().value, 110.0);
    EXPECT_EQ(fragment.GetHeight().value, 60.0);

    OxaFragment negative;
    negative.AppendNew<TestShape>(true, -50, -50, 10, 10);
    // The shape ends at -40 on both axes, so it adds no positive extent and the width stays 0.
    negative.FitToContent();
    EXPECT_EQ(negative.GetWidth().value, 0.0);

    OxaFragment turned;
    auto* box = turned.AppendNew<TestShape>(true, 0, 0, 20, 10);
    box->SetAngle(OxaUnit(90.0));
    // Turned as it is drawn, about its position (0, 0): -10..0 across,
    // 0..20 down.
    turned.FitToContent();
    EXPECT_NEAR(turned.GetWidth().value, 0.0, 1e-9);
    EXPECT_NEAR(turned.GetHeight().value, 20.0, 1e-9);
}

// --- KvDF ------------------------------------------------------------------------------

TEST(OxaDocumentKvdf, PagesAreReadWhenAskedAndStandInPageOrder)
{
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    // The source is read from XML and saved as KvDF bytes, which the document under test reads.
    const std::vector<uint8_t> bytes = SaveKvdf(source);

    OxaDocument document;
    ASSERT_TRUE(LoadBytes(document, bytes));
    EXPECT_TRUE(document.IsKvdf());
    EXPECT_TRUE(document.IsLoaded());
    // The page tree gives the counts and the description at load, but the child list stays empty
    // until a page is asked for.
    EXPECT_EQ(document.GetFragmentCount(), 3); // the page tree, no page read yet
    EXPECT_EQ(document.GetPageCount(), 3);
    EXPECT_EQ(document.GetChildren()->GetCount(), 0);
    EXPECT_EQ(document.GetDescription().Str(), "three");

    // Pages are asked for last first, to see where each lands in the child list.
    OxaFragment* last = document.GetPage(2);
    OxaFragment* first = document.GetPage(0);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(first, nullptr);
    // Asking again gives the same object, so a page is read once.
    EXPECT_EQ(document.GetPage(2), last); // read once
    EXPECT_EQ(document.GetChildren()->GetCount(), 2);
    // Page 0 is the first child although it was read second.
    EXPECT_EQ(document.GetChildren()->First()->value, first); // in page order
    EXPECT_EQ(document.GetPage(3), nullptr);
    EXPECT_EQ(document.GetPage(-1), nullptr);

    // The whole document, in page order, is the source (the container keeps
    // measures in points, without their units).
    OxaDocument written;
    // The save writes all three pages although only two were read, and the reloaded document draws
    // what the source draws.
    ASSERT_TRUE(Load(written, Save(document)));
    EXPECT_EQ(Trace(written, -1), Trace(source, -1));
    EXPECT_EQ(written.GetPage(0)->AsPage()->GetId().Str(), "a");
    EXPECT_EQ(written.GetPage(2)->AsPage()->GetId().Str(), "c");
}

TEST(OxaDocumentKvdf, XmlAndKvdfFormsGiveOneTrace)
{
    OxaDocument fromXml;
    ASSERT_TRUE(Load(fromXml, kThreePages));
    OxaDocument fromKvdf;
    ASSERT_TRUE(LoadBytes(fromKvdf, SaveKvdf(fromXml)));
    // -1 walks all pages, 0 to 2 each page alone.
    for (int32_t page : {-1, 0, 1, 2}) {
        EXPECT_EQ(Trace(fromKvdf, page), Trace(fromXml, page)) << page;
    }
    // The inner fragment of the second page survives the container.
    EXPECT_NE(Trace(fromKvdf, 1).find("Translate 10,20 @10,20\nBeginFragment"), std::string::npos);
}

TEST(OxaDocumentKvdf, WholeWalkReadsThePagesInIndexOrder)
{
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    OxaDocument document;
    ASSERT_TRUE(LoadBytes(document, SaveKvdf(source)));
    // Page 1 is read before the walk, so the walk must read pages 0 and 2 around it and still draw
    // in index order.
    document.GetPage(1); // one page read ahead
    const std::string trace = Trace(document, -1);
    // Page "a" is 210 × 100 mm, that is 595.2756 × 283.4646 points; "b" has no unit and stays 300
    // × 200; "c" has no size and is A4.
    const size_t a = trace.find("SetPageSize 595.2756,283.4646");
    const size_t b = trace.find("SetPageSize 300,200");
    const size_t c = trace.find("SetPageSize 595.2756,841.8898");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST(OxaDocumentKvdf, UnloadForgetsThePagesAndTheLoadedFlag)
{
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    OxaDocument document;
    ASSERT_TRUE(LoadBytes(document, SaveKvdf(source)));
    // A page is read first, so Clear has a read page to drop.
    ASSERT_NE(document.GetPage(0), nullptr);
    document.Clear();
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetFragmentCount(), 0);
    EXPECT_EQ(document.GetPage(0), nullptr); // no page that was deleted with the children

    ASSERT_TRUE(LoadBytes(document, SaveKvdf(source)));
    ASSERT_NE(document.GetPage(1), nullptr);
    // ReleasePage takes the read page out of the children; the next GetPage reads it again from
    // the container.
    EXPECT_TRUE(document.ReleasePage(1)); // dropped, and read again when asked
    EXPECT_EQ(document.GetChildren()->GetCount(), 0);
    ASSERT_NE(document.GetPage(1), nullptr);
    // Child 0 is the re-read page 1; removing it does not stop GetPage(1) from reading the page
    // once more.
    EXPECT_TRUE(document.RemoveAt(0));
    EXPECT_NE(document.GetPage(1), nullptr);
}

// A long KvDF document keeps its read pages in page order however they are
// asked for (a few read ahead, then the whole document as a save reads it,
// and a page dropped and read again), in time that grows with the pages,
// not with their square.
TEST(OxaDocumentKvdf, ALongDocumentReadsEveryPageInPageOrderQuickly)
{
    // With 50,000 pages, a walk of the page list for each page would take far longer than the
    // bound below.
    constexpr int32_t kPages = 50000;
    std::string xml = "<?xml version=\"1.0\"?>\n<s-oxa version=\"1.06.002\">\n";
    for (int32_t i = 0; i < kPages; ++i) {
        xml += "<page id=\"p" + std::to_string(i) + "\"/>\n";
    }
    xml += "</s-oxa>\n";
    OxaDocument source;
    ASSERT_TRUE(Load(source, xml));
    OxaDocument document;
    ASSERT_TRUE(LoadBytes(document, SaveKvdf(source)));
    ASSERT_EQ(document.GetPageCount(), kPages);

    const auto start = tesstest::ThreadCpuTime();
    // Three pages far apart are read out of order before the full load, so the full load has to
    // place the rest around them.
    for (int32_t ahead : {kPages - 1, kPages / 2, 7}) {
        ASSERT_NE(document.GetPage(ahead), nullptr) << ahead;
    }
    ASSERT_TRUE(document.LoadAllPages());
    // Page 16666 is dropped and read again, so it must return between pages 16665 and 16667.
    EXPECT_TRUE(document.ReleasePage(kPages / 3));
    ASSERT_NE(document.GetPage(kPages / 3), nullptr);
    // About 2 s of this thread's CPU time (the wall clock, which a loaded
    // machine stretches, says nothing of the work); a walk of the page list
    // for each page takes minutes.
    const auto took = tesstest::ThreadCpuTime() - start;
    EXPECT_LT(took, std::chrono::seconds(20));

    // Every page is a child exactly once and in page order: the i-th child is what GetPage(i)
    // gives and has id "p" followed by i.
    ASSERT_EQ(document.GetChildren()->GetCount(), kPages);
    int32_t index = 0;
    for (OxaElement* child : *document.GetChildren()) {
        ASSERT_EQ(child, document.GetPage(index));
        ASSERT_EQ(child->AsFragment()->AsPage()->GetId().Str(), "p" + std::to_string(index));
        ++index;
    }
}

TEST(OxaDocumentKvdf, DamagedContainersLoadNothing)
{
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    std::vector<uint8_t> bytes = SaveKvdf(source);
    // The cuts fall at byte 70, half way and 13 bytes before the end, so the container is damaged
    // at different depths.
    for (size_t cut : {size_t(70), bytes.size() / 2, bytes.size() - 13}) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        OxaDocument document;
        EXPECT_FALSE(LoadBytes(document, damaged)) << cut;
        EXPECT_FALSE(document.IsLoaded());
        // Page access after a failed load is exercised; its result is not checked.
        document.GetPage(0);
    }
}

// --- emptying ----------------------------------------------------------------------------

TEST(OxaDocument, ClearEmptiesAndClearsTheLoadedFlag)
{
    OxaDocument document;
    ASSERT_TRUE(Load(document, kThreePages));
    // Current page and scale are set so the test can show that Clear leaves them.
    document.SetCurrentPage(2);
    document.SetScale(3.0);
    document.Clear();
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetFragmentCount(), 0);
    EXPECT_EQ(document.GetFontTable(), nullptr);
    EXPECT_EQ(document.GetDescription().Str(), "three"); // texts and viewing values stay
    EXPECT_EQ(document.GetCurrentPage(), 2);
    EXPECT_EQ(document.GetScale(), 3.0);

    // A reload that finds nothing leaves the document not loaded.
    ASSERT_TRUE(Load(document, kThreePages));
    // A failed reload drops what the earlier load had read, so the fragment count falls from 3 to
    // 0.
    EXPECT_FALSE(Load(document, "garbage"));
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_EQ(document.GetFragmentCount(), 0);
}

TEST(OxaDocument, CopyHoldsTheSameTreeAndTables)
{
    OxaDocument document;
    ASSERT_TRUE(Load(document, kThreePages));
    // The link base is set before cloning so the test can see it reach the copy's tables.
    document.SetLinkBase(u"/somewhere/");
    std::unique_ptr<OxaElement> copy = document.Clone();
    OxaDocument* other = copy->AsDocument();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Save(*other), Save(document));
    // The copy has its own font table, parented to the copy.
    EXPECT_NE(other->GetFontTable(), document.GetFontTable());
    EXPECT_EQ(other->GetFontTable()->GetParent(), other);
    EXPECT_EQ(other->GetFontTable()->GetLinkBase().Str(), u"/somewhere/");
    EXPECT_TRUE(other->IsLoaded());
}

// --- load and save dispatch --------------------------------------------------------------

// Raster formats that know one made-up format: "FAKEIMG" and a frame count.
class FakeRasterFormats : public OxaRasterFormats {
public:
    // Each call is recorded in order, so tests can check which probes ran and how many bytes
    // reached the reader.
    std::vector<std::string> calls;

    bool Detect(OxaInStream& stream) override
    {
        calls.push_back("detect");
        // The position is remembered and restored, so the stream is where it was for whatever
        // reads next.
        const int64_t position = stream.Tell();
        char magic[7] = {};
        const bool found = stream.Read(magic, 7) == 7 && std::string(magic, 7) == "FAKEIMG";
        stream.Seek(position, kOxaSeekSet);
        return found;
    }
    std::unique_ptr<OxaRasterReader> CreateReader(std::span<const uint8_t> bytes) override
    {
        calls.push_back("reader " + std::to_string(bytes.size()));
        // Fewer than 8 bytes cannot hold the frame digit, so no reader is made.
        if (bytes.size() < 8) {
            return nullptr;
        }
        class Reader : public OxaRasterReader {
        public:
            explicit Reader(int frames)
                : m_frames(frames)
            {
            }
            bool ReadFrame(int32_t index, OxaRasterFrame& frame) override
            {
                // Every frame is 100 × 50 pixels, and frames exist while index is below the frame
                // count.
                frame.width = 100;
                frame.height = 50;
                return index < m_frames;
            }

        private:
            int m_frames;
        };
        // The byte after "FAKEIMG" is a digit giving the frame count: "FAKEIMG3..." gives 3 frames
        // and "FAKEIMG0" none.
        return std::make_unique<Reader>(bytes[7] - '0');
    }
};

class RasterFormatsInstalled : public ::testing::Test {
protected:
    // The fake formats are installed for each test and the previous ones kept; TearDown puts them
    // back so tests outside this fixture run without the fake.
    void SetUp() override { m_previous = OxaSetRasterFormats(&formats); }
    void TearDown() override { OxaSetRasterFormats(m_previous); }
    FakeRasterFormats formats;

private:
    OxaRasterFormats* m_previous = nullptr;
};

TEST_F(RasterFormatsInstalled, StreamsTryTheImageFirstAndEveryFrameIsAPage)
{
    OxaDocument document;
    const std::string image = "FAKEIMG3 and the rest of the image";
    OxaMemoryStream in(image.data(), static_cast<int64_t>(image.size()));
    ASSERT_TRUE(document.LoadFromStream(in));
    // Detect runs once and the reader gets every byte of the stream, not only what detection
    // looked at.
    EXPECT_EQ(formats.calls, (std::vector<std::string> {"detect", "reader " + std::to_string(image.size())}));
    EXPECT_EQ(in.Tell(), 0); // put back
    ASSERT_EQ(document.GetFragmentCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // Pages are named "1" to "3" by frame, each with a property table.
        EXPECT_EQ(document.GetPage(i)->AsPage()->GetId().Str(), std::to_string(i + 1));
        EXPECT_NE(document.GetPage(i)->AsPage()->GetPropertyTable(), nullptr);
    }
    EXPECT_TRUE(document.IsLoaded());

    // An image without frames is no document: the load goes on as XML.
    formats.calls.clear();
    // A frame count of 0 gives no pages, so the load falls back to XML, which also fails on this
    // text and leaves no fragments.
    const std::string empty = "FAKEIMG0";
    OxaMemoryStream none(empty.data(), static_cast<int64_t>(empty.size()));
    EXPECT_FALSE(document.LoadFromStream(none));
    EXPECT_EQ(document.GetFragmentCount(), 0);

    // A KvDF stream is probed only after the image detection failed.
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    formats.calls.clear();
    ASSERT_TRUE(LoadBytes(document, SaveKvdf(source)));
    // Only detect runs: the KvDF bytes do not start with the fake's magic, so no reader is made.
    EXPECT_EQ(formats.calls, std::vector<std::string> {"detect"});
    EXPECT_TRUE(document.IsKvdf());
}

// An image larger than the import takes is refused before anything is
// copied: the stream says its size, and nothing of it is read.
TEST_F(RasterFormatsInstalled, AnImageLargerThanTheLimitIsRefusedUncopied)
{
    // Claims kSize bytes without holding them: the first eight are the fake magic with frame count
    // 1, the rest zeros, and every byte handed out is added to read.
    class HugeImage final : public OxaInStream {
    public:
        int64_t Read(void* buffer, int64_t n) override
        {
            const std::string head = "FAKEIMG1";
            const int64_t from = m_position;
            const int64_t count = std::min(n, kSize - m_position);
            for (int64_t i = 0; i < count; ++i) {
                const int64_t at = from + i;
                static_cast<char*>(buffer)[i] = at < int64_t(head.size()) ? head[size_t(at)] : '\0';
            }
            m_position += count;
            read += count;
            return count;
        }
        bool IsSeekable() const override { return true; }
        int64_t Seek(int64_t offset, int origin) override
        {
            // Seeking from the end lets the importer learn the size, kOxaMaxRasterImportSize + 1,
            // without reading it.
            m_position = origin == kOxaSeekEnd ? kSize + offset
                : origin == kOxaSeekCurrent    ? m_position + offset
                                               : offset;
            return m_position;
        }
        void Rewind() override { m_position = 0; }
        int64_t Tell() override { return m_position; }
        // Get and Peek report no data, so only Read supplies bytes.
        int Get() override { return -1; }
        int Peek() override { return -1; }
        void Unget() override { }
        bool IsEnd() override { return m_position >= kSize; }
        bool IsGood() override { return true; }

        const int64_t kSize = kOxaMaxRasterImportSize + 1;
        int64_t read = 0;

    private:
        int64_t m_position = 0;
    };
    CapturedLog log;
    HugeImage image;
    OxaDocument document;
    EXPECT_FALSE(document.ImportRaster(image));
    // Fewer than 64 bytes read means only the detection's seven-byte look happened before the
    // refusal.
    EXPECT_LT(image.read, 64); // the detection's look, no copy
    EXPECT_EQ(image.Tell(), 0);
    EXPECT_EQ(document.GetFragmentCount(), 0);
    EXPECT_FALSE(document.IsLoaded());
    // One detect and no reader call, so the refusal comes before any reader is made.
    EXPECT_EQ(std::count(formats.calls.begin(), formats.calls.end(), "detect"), 1);
    EXPECT_NE(log.Text().find("larger than the import takes"), std::string::npos) << log.Text();
}

// Every frame's page holds one image of the frame at its natural size from
// the one embedded entry.
TEST_F(RasterFormatsInstalled, EveryPageShowsItsFrameFromTheEmbeddedEntry)
{
    OxaDocument document;
    const std::string bytes = "FAKEIMG2 pixels";
    OxaMemoryStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(document.ImportRaster(in));
    ASSERT_EQ(document.GetFragmentCount(), 2);
    OxaImageDataTable* images = document.GetImageDataTable();
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->GetCount(), 1);
    for (int32_t i = 0; i < 2; ++i) {
        OxaList* children = document.GetPage(i)->GetChildren();
        ASSERT_EQ(children->GetCount(), 1);
        // Each page's one child is an image showing frame i from image-data entry 1, the only
        // entry in the table.
        OxaImage* image = (*children->begin())->AsGraphic()->AsImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetPage(), i);
        EXPECT_EQ(image->GetId(), 1);
        EXPECT_DOUBLE_EQ(image->GetWidth().value, 100.0); // no resolution: 72 dpi
        EXPECT_DOUBLE_EQ(image->GetHeight().value, 50.0);
    }
}

TEST_F(RasterFormatsInstalled, FilesTryKvdfBeforeTheImage)
{
    TempDir dir;
    OxaDocument source;
    ASSERT_TRUE(Load(source, kThreePages));
    // The KvDF file is written by SaveKvdf with a path.
    ASSERT_TRUE(source.SaveKvdf(dir.Wide("a.kvdf")));
    formats.calls.clear();
    OxaDocument document;
    ASSERT_TRUE(document.LoadFromFile(dir.Wide("a.kvdf")));
    // No detect call: for a file, the KvDF probe runs first and succeeds, whereas a stream tries
    // the image first.
    EXPECT_TRUE(formats.calls.empty());
    EXPECT_EQ(document.GetFragmentCount(), 3);

    // A file that is not KvDF goes to the image: the digit 2 gives two pages, and the document no
    // longer counts as KvDF.
    WriteFile(dir / "b.img", "FAKEIMG2");
    ASSERT_TRUE(document.LoadFromFile(dir.Wide("b.img")));
    EXPECT_EQ(formats.calls.front(), "detect");
    EXPECT_EQ(document.GetFragmentCount(), 2);
    EXPECT_FALSE(document.IsKvdf());
}

TEST(OxaRasterImport, WithoutFormatsNoStreamIsAnImage)
{
    OxaDocument document;
    const std::string text = "FAKEIMG3";
    OxaMemoryStream in(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_FALSE(document.ImportRaster(in));
    EXPECT_EQ(document.GetFontTable(), nullptr);
}

TEST(OxaRasterImport, FrameExtentTakes72DotsPerInchWhenNoneIsStated)
{
    // 1200 pixels at 300 dpi are 1200 / 300 × 72 = 288 points; a resolution of zero, below zero or
    // NaN counts as 72 dpi, so pixels equal points.
    EXPECT_DOUBLE_EQ(OxaRasterExtent(1200, 300.0), 288.0);
    EXPECT_DOUBLE_EQ(OxaRasterExtent(1200, 0.0), 1200.0);
    EXPECT_DOUBLE_EQ(OxaRasterExtent(600, -5.0), 600.0);
    EXPECT_DOUBLE_EQ(OxaRasterExtent(600, std::nan("")), 600.0);
}

TEST(OxaDocumentFiles, AFileThatHoldsNoDocumentStillLoadsAndAMissingOneDoesNot)
{
    TempDir dir;
    WriteFile(dir / "note.txt", "no layout here");
    OxaDocument document;
    // A readable file without a document returns true while nothing is loaded; a missing file
    // returns false and keeps the content already loaded.
    EXPECT_TRUE(document.LoadFromFile(dir.Wide("note.txt")));
    EXPECT_FALSE(document.IsLoaded());
    ASSERT_TRUE(Load(document, kThreePages));
    EXPECT_FALSE(document.LoadFromFile(dir.Wide("missing.oxa")));
    EXPECT_EQ(document.GetFragmentCount(), 3); // nothing lost
}

TEST(OxaDocumentFiles, SaveWritesWholeFilesAndAFailedSaveKeepsTheOldOne)
{
    CapturedLog log;
    TempDir dir;
    OxaDocument document;
    ASSERT_TRUE(Load(document, kThreePages));
    ASSERT_TRUE(document.SaveToFile(dir.Wide("out.oxa")));
    const std::string written = ReadFile(dir / "out.oxa");
    // The file holds exactly what Save writes, so SaveToFile writes the XML form in full.
    EXPECT_EQ(written, Save(document));
    OxaDocument copy;
    ASSERT_TRUE(copy.LoadFromFile(dir.Wide("out.oxa")));
    EXPECT_EQ(copy.GetFragmentCount(), 3);

    // A folder that cannot be written: false, and the file there stays.
    fs::create_directory(dir / "locked");
    WriteFile(dir / "locked" / "old.oxa", "old");
    ::chmod((dir / "locked").c_str(), 0500);
    // Mode 0500 takes write permission away; access is checked because root can still write, and
    // then the failure cannot be shown.
    if (::access((dir / "locked").c_str(), W_OK) != 0) { // root may write anyway
        EXPECT_FALSE(document.SaveToFile(dir.Wide("locked/old.oxa")));
        // The old file keeps its content "old", and the log names the failed save.
        EXPECT_EQ(ReadFile(dir / "locked" / "old.oxa"), "old");
        EXPECT_NE(log.Text().find("Cannot save"), std::string::npos);
    }
    ::chmod((dir / "locked").c_str(), 0700);
    // A path through folders that do not exist fails as well.
    EXPECT_FALSE(document.SaveToFile(dir.Wide("no/such/folder/x.oxa")));

    // KvDF files go through the same writer.
    document.SetSaveAsKvdf(true);
    // With SaveAsKvdf set, the same SaveToFile writes the container, which LoadFromFile
    // recognises.
    ASSERT_TRUE(document.SaveToFile(dir.Wide("out.kvdf")));
    OxaDocument fromKvdf;
    ASSERT_TRUE(fromKvdf.LoadFromFile(dir.Wide("out.kvdf")));
    EXPECT_TRUE(fromKvdf.IsKvdf());
    EXPECT_EQ(fromKvdf.GetFragmentCount(), 3);
}

// --- the link base -------------------------------------------------------------------------

TEST(OxaDocumentLinks, EachDocumentResolvesInItsOwnFolderInEitherOrder)
{
    TempDir dir;
    // Each folder holds its own doc.oxa and a logo.png whose content is the folder name.
    for (const char* folder : {"one", "two"}) {
        fs::create_directory(dir / folder);
        WriteFile(dir / folder / "doc.oxa", "<s-oxa><page/></s-oxa>");
        WriteFile(dir / folder / "logo.png", folder);
    }
    // Loading in both orders shows that the second load does not change the first document's link
    // base.
    for (bool oneFirst : {true, false}) {
        OxaDocument one;
        OxaDocument two;
        if (oneFirst) {
            ASSERT_TRUE(one.LoadFromFile(dir.Wide("one/doc.oxa")));
            ASSERT_TRUE(two.LoadFromFile(dir.Wide("two/doc.oxa")));
        } else {
            ASSERT_TRUE(two.LoadFromFile(dir.Wide("two/doc.oxa")));
            ASSERT_TRUE(one.LoadFromFile(dir.Wide("one/doc.oxa")));
        }
        for (auto [document, folder] : {std::pair {&one, "one"}, std::pair {&two, "two"}}) {
            // The linker is added after loading and resolves "logo.png" during the render; the
            // result must lie in that document's own folder.
            auto* linker = document->GetPage(0)->AppendNew<TestLinker>(u"logo.png");
            OxaRecordingDriver driver;
            document->Render(driver, 0);
            const std::string expected = (dir / folder / "logo.png").string();
            EXPECT_EQ(linker->resolved.Str(), std::u16string(expected.begin(), expected.end()));
            // The image-data table resolves against the same base as its document.
            EXPECT_EQ(document->GetImageDataTable()->GetLinkBase().Str(), OxaWString(document->GetLinkBase()).Str());
            // The driver is handed the folder with a trailing "/" as its link base.
            EXPECT_NE(driver.Text().find("SetLinkBase \"" + (dir / folder).string() + "/\""), std::string::npos);
        }
    }
}

} // namespace
