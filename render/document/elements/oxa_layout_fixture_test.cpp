// The hand-written fixture with every element kind and its telling
// variants (testdata/layout_elements.oxa): its walks through a recording
// driver against a golden trace, and its round trips through layout XML
// (byte for byte, defaults left out and written) and through KvDF (equal
// but for what KvDF does not keep, listed below). The same round trips run
// per element kind on small snippets. The traces and round trips of the
// fixture are left in the build folder (render/document/elements/fixture).
#include "render/base/oxa_number.h"
#include "render/base/oxa_settings.h"
#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_line.h"
#include "render/document/elements/oxa_oval.h"
#include "render/document/elements/oxa_recording_driver.h"
#include "render/document/elements/oxa_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using oxatest::LoadDocument;
using oxatest::SaveDocument;
using oxatest::ThroughKvdf;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::path OutputDir()
{
    return fs::path(TESS_BINARY_DIR) / "render/document/elements/fixture";
}

std::string Fixture()
{
    return ReadFile(fs::path(TESS_SOURCE_DIR) / "testdata/layout_elements.oxa");
}

// Written documents carry fixed version and time texts meanwhile.
class FixedOutput {
public:
    FixedOutput() { OxaSetFixedOutput(true); }
    ~FixedOutput() { OxaSetFixedOutput(false); }
};

// --- what KvDF does not keep ------------------------------------------------------

struct Loss {
    const char* tag;
    const char* attribute;
    const char* why;
};

const Loss kKvdfLosses[] = {
    {"line", "leftarrow", "arrow heads are not stored"},
    {"line", "rightarrow", "arrow heads are not stored"},
    {"image", "place", "an image's placement in a label is layout XML only"},
    {"image", "align", "an image's placement in a label is layout XML only"},
    {"image", "zorder", "an image's placement in a label is layout XML only"},
    {"image", "resize", "an image's placement in a label is layout XML only"},
    {"bookmark", "colorid", "a bookmark's colour is layout XML only"},
    {"bookmark", "style", "a bookmark's style is layout XML only"},
    {"bookmark", "namealias", "aliases are layout XML only"},
    {"bookmark", "valuealias", "aliases are layout XML only"},
    {"bookmark", "formatalias", "aliases are layout XML only"},
    {"bookmark", "levelalias", "aliases are layout XML only"},
    {"bookmark", "repeatalias", "aliases are layout XML only"},
    {"bookmark", "stylealias", "aliases are layout XML only"},
    {"language", "namealias", "aliases are layout XML only"},
    {"language", "hyphenatealias", "aliases are layout XML only"},
};
// Besides these attributes:
// - a variable is stored as a plain run of its text (its alias and widths
//   are layout XML only);
// - measures are stored in points: a unit suffix is lost;
// - the document's KvDF form keeps no bookmarks directly under the
//   document.

// The start tags of an element name in a text, each with the text before
// it: [before, tag, before, tag, ..., rest].
std::vector<std::string> SplitAtTags(const std::string& xml, const std::string& tag)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = xml.find("<" + tag, from);
        while (at != std::string::npos) {
            const char next = at + tag.size() + 1 < xml.size() ? xml[at + tag.size() + 1] : '\0';
            if (next == ' ' || next == '/' || next == '>') {
                break;
            }
            at = xml.find("<" + tag, at + 1);
        }
        if (at == std::string::npos) {
            parts.push_back(xml.substr(from));
            return parts;
        }
        const size_t end = xml.find('>', at);
        parts.push_back(xml.substr(from, at - from));
        parts.push_back(xml.substr(at, end + 1 - at));
        from = end + 1;
    }
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) {
        text += part;
    }
    return text;
}

// The value of an attribute in a start tag, and the tag without it.
bool AttributeOf(const std::string& tag, const std::string& name, std::string& value, std::string* without = nullptr)
{
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) {
        return false;
    }
    const size_t begin = at + name.size() + 3;
    const size_t end = tag.find('"', begin);
    value = tag.substr(begin, end - begin);
    if (without) {
        *without = tag.substr(0, at) + tag.substr(end + 1);
    }
    return true;
}

// A measure's text with a unit suffix ("10,20,mm") in points; false for
// any other text.
bool InPoints(const std::string& text, std::string& points)
{
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos || text.find_first_not_of("-0123456789.,") < comma) {
        return false;
    }
    const std::string unit = text.substr(comma + 1);
    if (unit != "mm" && unit != "in" && unit != "pt" && unit != "deg" && unit != "rad") {
        return false;
    }
    points.clear();
    size_t start = 0;
    while (start < comma) {
        const size_t next = std::min(text.find(',', start), comma);
        OxaUnit value(0.0, OxaParseUnitCode(unit.c_str()));
        value.SetInUnit(OxaParseDouble(text.substr(start, next - start).c_str()));
        points += (points.empty() ? "" : ",") + OxaFormatNumber(value.value, 4);
        start = next + 1;
    }
    return true;
}

// Layout XML as KvDF gives it back: the document's XML with the losses
// applied.
std::string WithKvdfLosses(std::string xml)
{
    for (const Loss& loss : kKvdfLosses) {
        std::vector<std::string> parts = SplitAtTags(xml, loss.tag);
        for (size_t i = 1; i < parts.size(); i += 2) {
            std::string value;
            AttributeOf(parts[i], loss.attribute, value, &parts[i]);
        }
        xml = Join(parts);
    }
    // A variable becomes its text, on the line of the text before it.
    std::vector<std::string> parts = SplitAtTags(xml, "variable");
    for (size_t i = 1; i < parts.size(); i += 2) {
        if (parts[i - 1].size() >= 2 && parts[i - 1].compare(parts[i - 1].size() - 2, 2, "\r\n") == 0) {
            parts[i - 1].resize(parts[i - 1].size() - 2);
        }
        std::string value;
        parts[i] = AttributeOf(parts[i], "value", value) ? value : std::string();
    }
    xml = Join(parts);
    // Measures in points.
    std::string converted;
    size_t from = 0;
    for (size_t at = xml.find("=\"", from); at != std::string::npos; at = xml.find("=\"", from)) {
        const size_t end = xml.find('"', at + 2);
        std::string points;
        const std::string value = xml.substr(at + 2, end - at - 2);
        converted += xml.substr(from, at + 2 - from) + (InPoints(value, points) ? points : value) + "\"";
        from = end + 1;
    }
    xml = converted + xml.substr(from);
    // Bookmarks directly under the document stand before the first page.
    const size_t firstPage = xml.find("<page");
    std::vector<std::string> head = SplitAtTags(xml.substr(0, firstPage), "bookmark");
    for (size_t i = 1; i < head.size(); i += 2) {
        head[i].clear();
        head[i - 1].resize(head[i - 1].size() - 2);
    }
    return Join(head) + xml.substr(firstPage);
}

// --- the walk -------------------------------------------------------------------------

// The walks of the golden trace: the whole document; the first page with
// the driver stopping every element after one cell; the second page with
// labels that want their children only when BeginLabel answers true (it
// answers false).
std::string Walks()
{
    std::string trace;
    {
        OxaDocument document;
        EXPECT_TRUE(LoadDocument(document, Fixture()));
        OxaRecordingDriver driver;
        document.Render(driver, -1);
        trace += "== the whole document\n" + driver.Text();
    }
    {
        OxaDocument document;
        EXPECT_TRUE(LoadDocument(document, Fixture()));
        OxaRecordingDriver driver;
        driver.SetRecordSetup(false);
        driver.StopRepetitionAfter(1);
        document.Render(driver, 0);
        trace += "== page 0, every element stopped after one cell\n" + driver.Text();
    }
    {
        OxaDocument document;
        EXPECT_TRUE(LoadDocument(document, Fixture()));
        OxaRecordingDriver driver;
        driver.SetRecordSetup(false);
        driver.Options().labelChildrenOnDemand = true;
        driver.SetBeginLabelAnswer(false);
        document.Render(driver, 1);
        trace += "== page 1, label children on demand, declined\n" + driver.Text();
    }
    return trace;
}

TEST(OxaLayoutFixture, WalksMatchTheGoldenTrace)
{
    const std::string trace = Walks();
    WriteFile(OutputDir() / "layout_elements.trace", trace);
    const std::string golden = ReadFile(fs::path(TESS_SOURCE_DIR) / "testdata/layout_elements.trace");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(trace, golden) << "the walk is in " << (OutputDir() / "layout_elements.trace");
}

// --- round trips ------------------------------------------------------------------------

TEST(OxaLayoutFixture, LayoutXmlRoundTripsByteForByte)
{
    FixedOutput fixed;
    for (bool skipDefaults : {true, false}) {
        OxaDocument document;
        ASSERT_TRUE(LoadDocument(document, Fixture()));
        const std::string first = SaveDocument(document, skipDefaults);
        OxaDocument again;
        ASSERT_TRUE(LoadDocument(again, first));
        const std::string second = SaveDocument(again, skipDefaults);
        EXPECT_EQ(second, first) << "skip defaults " << skipDefaults;
        WriteFile(OutputDir() / (skipDefaults ? "round_trip.oxa" : "round_trip_all_attributes.oxa"), second);
    }
}

TEST(OxaLayoutFixture, KvdfKeepsAllButItsLosses)
{
    FixedOutput fixed;
    OxaDocument document;
    ASSERT_TRUE(LoadDocument(document, Fixture()));
    OxaDocument fromKvdf;
    ASSERT_TRUE(ThroughKvdf(document, fromKvdf));
    const std::string xml = SaveDocument(document);
    const std::string kvdf = SaveDocument(fromKvdf);
    WriteFile(OutputDir() / "through_kvdf.oxa", kvdf);
    EXPECT_EQ(kvdf, WithKvdfLosses(xml));
}

// Every kind alone: new and with its attributes set.
TEST(OxaLayoutFixture, EveryKindRoundTrips)
{
    FixedOutput fixed;
    const char* const kinds[] = {
        "<group/>",
        "<group position=\"1,2\" angle=\"30\" gridid=\"3\"><group><line/></group><polygon points=\"0,0,1,1\"/>"
        "<path nodes=\"m,0,0,l,1,1\"/><clippath type=\"clipor\"/><overlayref id=\"2\"/><bookmark name=\"b\"/>"
        "<language name=\"fr\"/><link uri=\"u\"/></group>",
        "<line/>",
        "<line size=\"10,10,mm\" leftarrow=\"20,2\" dashtype=\"gapfirst\" dashvalues=\"2,1\" clip=\"yes\" "
        "adjustment=\"-\" angle=\"3\" cap=\"2\"/>",
        "<box/>",
        "<box size=\"10,-5\" corners=\"1,2,3,-4\" borders=\"1,1,1,1\" adjustment=\"0,,+,-\" dash=\"1,2\" cap=\"2\" "
        "angle=\"12\" snapoption=\"33 | background\"/>",
        "<oval/>",
        "<oval border=\"2,in\" dash=\"0,1\" cap=\"1\" angle=\"1\" fillcolorid=\"0\"/>",
        "<polygon/>",
        "<polygon points=\"1,2,3,4\" closed=\"yes\" join=\"1\" miter=\"3\" linewidth=\"2\" fillmode=\"alternate\"/>",
        "<path/>",
        "<path nodes=\"m,1,1,b,2,2,b,3,3,b,4,4,c\" dash=\"1,1\" strokecolorid=\"0\"/>",
        "<clippath/>",
        "<clippath type=\"clipzero\" fillmode=\"alternate\" nodes=\"m,1,1,l,2,2\" angle=\"7\"/>",
        "<image/>",
        "<image id=\"3\" mirrorv=\"yes\" transparency=\"1,1,2,3\" place=\"square\" zorder=\"back\" align=\"center\" "
        "resize=\"original\"/>",
        "<label/>",
        "<label fontid=\"0\" baseline=\"12\"><paragraph/>text<variable/><linebreak/><hyphen/><fixedspace/>"
        "<baseline/><widths/><font/><color/><backcolor/><link/><language/><bookmark/><image/><box/></label>",
        "<barcode/>",
        "<barcode type=\"QR\"><property name=\"a\" type=\"int\">1</property>text</barcode>",
        "<overlayref/>",
        "<overlayref id=\"9\" repetition=\"2,2,5,5\"/>",
        "<link type=\"2\" uri=\"x\" title=\"y\"/>",
        // Values too small for the text, and a dash of a phase alone: left
        // out as their defaults are, by the first write as by the second.
        "<line size=\"0.00001,0\" angle=\"0.00004\" dash=\"5\" dashvalues=\"0.00001,0\" linewidth=\"0.56693\"/>",
        "<box corners=\"0.00001,0,0,0\" snap=\"0,0.00001\" repetition=\"1,1,0.00001,0\"/>",
        "<box size=\"1,-2\" angle=\"0.00001\"/>",
        "<label baseline=\"0.00001\"><paragraph leftindent=\"0.00001\" tabinterval=\"64.80001\"/>"
        "<baseline shift=\"0.00001\"/></label>",
        "<image scale=\"0.00001,0\"/>",
        "<label><color type=\"rgb\" values=\"0,0.00001,0\"/><color values=\"0,0,1\"/></label>",
        "<bookmark name=\"n\" value=\"v\" format=\"f\" level=\"2\" repeat=\"yes\"/>",
        "<language name=\"nl\" hyphenate=\"yes\"/>",
    };
    for (const char* kind : kinds) {
        for (bool skipDefaults : {true, false}) {
            OxaDocument document;
            ASSERT_TRUE(LoadDocument(document, oxatest::OnPage(kind))) << kind;
            const std::string first = SaveDocument(document, skipDefaults);
            OxaDocument again;
            ASSERT_TRUE(LoadDocument(again, first));
            EXPECT_EQ(SaveDocument(again, skipDefaults), first) << kind;
        }
        OxaDocument document;
        ASSERT_TRUE(LoadDocument(document, oxatest::OnPage(kind)));
        OxaDocument fromKvdf;
        ASSERT_TRUE(ThroughKvdf(document, fromKvdf)) << kind;
        EXPECT_EQ(SaveDocument(fromKvdf), WithKvdfLosses(SaveDocument(document))) << kind;
    }
}

// References read before their tables, or without any, bind once the
// document is read, as they will when it is read again: the first save
// already writes what every later save writes. (Found by the document
// fuzzer: a font table that came after the pages.)
TEST(OxaLayoutFixture, ReferencesBeforeTheirTablesReadAsOnTheSecondRead)
{
    FixedOutput fixed;
    const char* const documents[] = {
        "<s-oxa><page><label fontid=\"3\"><font id=\"3\"/>x</label><image source=\"a.png\"/>"
        "<barcode fontid=\"3\"/></page><fonttable><font id=\"1\"/></fonttable></s-oxa>",
        "<s-oxa><page><label fontid=\"3\"/><image source=\"a.png\"/></page></s-oxa>",
    };
    for (const char* text : documents) {
        OxaDocument document;
        ASSERT_TRUE(LoadDocument(document, text));
        const std::string first = SaveDocument(document);
        EXPECT_NE(first.find("<label>"), std::string::npos) << first; // the first font, id 1
        EXPECT_NE(first.find("<image id=\"1\" source=\"a.png\"/>"), std::string::npos) << first;
        OxaDocument again;
        ASSERT_TRUE(LoadDocument(again, first));
        EXPECT_EQ(SaveDocument(again), first);
    }
}

// What KvDF reads binds as the XML reader binds: a font id that the font
// table lacks falls back to the first font in both, so that the document
// read from KvDF is written as it reads back. (Found by the document
// fuzzer.)
TEST(OxaLayoutFixture, KvdfReferencesBindAsXmlReferencesDo)
{
    FixedOutput fixed;
    OxaDocument document;
    ASSERT_TRUE(LoadDocument(document,
        "<s-oxa><fonttable><font id=\"1\"/></fonttable><page><label/><image source=\"a.png\"/></page></s-oxa>"));
    OxaFragment* page = document.GetPage(0);
    page->GetFirstChild()->AsGraphic()->AsLabel()->GetFontref().SetId(3);
    page->GetChildren()->Last()->value->AsGraphic()->AsImage()->SetId(0);
    OxaDocument fromKvdf;
    ASSERT_TRUE(ThroughKvdf(document, fromKvdf));
    const std::string first = SaveDocument(fromKvdf);
    EXPECT_NE(first.find("<label>"), std::string::npos) << first; // font 1, a new label's
    EXPECT_NE(first.find("<image id=\"1\" source=\"a.png\"/>"), std::string::npos) << first;
    OxaDocument again;
    ASSERT_TRUE(LoadDocument(again, first));
    EXPECT_EQ(SaveDocument(again), first);

    // Without font table the document gets the default one, as from XML.
    OxaDocument withoutFonts;
    withoutFonts.AppendNew<OxaPage>()->AppendNew<OxaLabel>()->GetFontref().SetId(3);
    OxaDocument fromKvdfWithoutFonts;
    ASSERT_TRUE(ThroughKvdf(withoutFonts, fromKvdfWithoutFonts));
    ASSERT_NE(fromKvdfWithoutFonts.GetFontTable(), nullptr);
    const std::string written = SaveDocument(fromKvdfWithoutFonts);
    OxaDocument readAgain;
    ASSERT_TRUE(LoadDocument(readAgain, written));
    EXPECT_EQ(SaveDocument(readAgain), written);
}

// A KvDF value outside an enumeration is not taken, as an unknown name is
// not in layout XML: what KvDF gives is written as it reads back. (Found
// by the document fuzzer.)
TEST(OxaLayoutFixture, KvdfValuesOutsideTheirEnumerationsAreNotTaken)
{
    FixedOutput fixed;
    OxaDocument document;
    OxaPage* page = document.AppendNew<OxaPage>();
    page->AppendNew<OxaLine>()->SetDashType(7);
    page->AppendNew<OxaBox>()->SetAdjustments({7, 2, 1, 1});
    page->AppendNew<OxaOval>()->SetSnapOption(OxaGraphic::kSnap11 | 0x80000); // a bit no text names
    OxaLabel* label = page->AppendNew<OxaLabel>();
    label->AppendNew<OxaParagraph>()->SetTextAlignment(0);
    label->AppendNew<OxaParagraph>()->SetTextAlignment(3 | 8);
    label->AppendNew<OxaLinebreak>(5);
    // An inline colour that carries an id of its own.
    OxaColorref* inlineColor = label->AppendNew<OxaColorref>();
    inlineColor->SetAttribute("type", "rgb");
    inlineColor->SetAttribute("values", "0,0,1");
    inlineColor->GetInline()->SetId(12);
    OxaDocument fromKvdf;
    ASSERT_TRUE(ThroughKvdf(document, fromKvdf));
    const std::string first = SaveDocument(fromKvdf);
    EXPECT_NE(first.find("<line/>"), std::string::npos) << first;
    EXPECT_NE(first.find("<box adjustment=\"+,-,+,+\"/>"), std::string::npos) << first;
    EXPECT_NE(first.find("<oval/>"), std::string::npos) << first;
    EXPECT_NE(
        first.find("<paragraph/>\r\n<paragraph textalignment=\"left|justified\"/>\r\n<linebreak/>"), std::string::npos)
        << first;
    EXPECT_NE(first.find("<color type=\"rgb\" values=\"0.0,0.0,1.0\"/>"), std::string::npos) << first;
    OxaDocument again;
    ASSERT_TRUE(LoadDocument(again, first));
    EXPECT_EQ(SaveDocument(again), first);
}

// The losses are what the format cannot hold, and nothing of what it can:
// the normaliser leaves a document without lost parts as it is.
TEST(OxaLayoutFixture, TheLossTableTouchesOnlyItsOwnAttributes)
{
    const std::string kept = "<page>\r\n<line size=\"1.0,2.0\" cap=\"1\"/>\r\n<imagedata place=\"x\"/>";
    EXPECT_EQ(WithKvdfLosses(kept), kept);
    EXPECT_EQ(WithKvdfLosses("<page>\r\n<line leftarrow=\"1,2\" size=\"1.0,2.0\" rightarrow=\"3,4\"/>"),
        "<page>\r\n<line size=\"1.0,2.0\"/>");
    EXPECT_EQ(WithKvdfLosses("<page>\r\n<oval border=\"1,in\"/>"), "<page>\r\n<oval border=\"72.0\"/>");
}

} // namespace
