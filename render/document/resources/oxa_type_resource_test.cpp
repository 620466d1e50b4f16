// Type resources: the widths text written and read back (also the widths of
// a real font read with FreeType), its grammar's faults, the widths a font
// takes from a resource, and embedded font files kept through layout XML
// and KvDF.
#include "render/document/resources/oxa_type_resource.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_resource_test_support.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using oxatest::FromXml;
using oxatest::WriteXml;

namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The bytes of a tiny file that starts like a TrueType font.
const std::string kFakeFont = std::string("\x00\x01\x00\x00", 4) + "glyphs and tables";

// Points the application's fonts folder somewhere for a test.
class FontsFolder {
public:
    explicit FontsFolder(const OxaWString& folder)
    {
        OxaGetApplication().GetFontsPath(m_before);
        OxaGetApplication().SetFontsPath(folder);
    }
    ~FontsFolder() { OxaGetApplication().SetFontsPath(m_before); }
    FontsFolder(const FontsFolder&) = delete;
    FontsFolder& operator=(const FontsFolder&) = delete;

private:
    OxaWString m_before;
};

std::string DumpText(OxaTypeResource& resource)
{
    EXPECT_TRUE(resource.DumpWidths());
    const std::string text(resource.GetContent().GetText());
    resource.GetContent().Clear();
    return text;
}

// A resource whose widths are read from the text.
std::unique_ptr<OxaTypeResource> Parsed(const std::string& text)
{
    auto resource = std::make_unique<OxaTypeResource>();
    resource->GetContent().Write(text.data(), static_cast<int64_t>(text.size()));
    EXPECT_TRUE(resource->ParseWidths());
    EXPECT_EQ(resource->GetContent().GetLength(), 0);
    return resource;
}

bool SameWidths(const OxaTypeResource& a, const OxaTypeResource& b)
{
    for (int32_t c = 0; c <= 0xFFFF; ++c) {
        if (a.GetWidth(c) != b.GetWidth(c)) {
            ADD_FAILURE() << "character " << c << ": " << a.GetWidth(c) << " and " << b.GetWidth(c);
            return false;
        }
    }
    return a.GetUnits() == b.GetUnits();
}

TEST(OxaTypeResource, TrailingEqualWidthsAreWrittenOnce)
{
    OxaTypeResource resource;
    resource.SetUnits(1000);
    for (int32_t c = 32; c <= 126; ++c) {
        resource.SetWidth(c, c <= 86 ? 400 + c : 600);
    }
    const std::string text = DumpText(resource);
    // The block starts at 32 (0 to 31 have no width) and writes 600 once.
    EXPECT_EQ(text.rfind("\n[widths][1000][32:126] 432 433 ", 0), 0u) << text;
    EXPECT_NE(text.find(" 486 "), std::string::npos) << text;
    EXPECT_NE(text.find("600 "), std::string::npos) << text;
    EXPECT_EQ(text.find("600 "), text.rfind("600 ")) << text;
    // Lines are broken before a value once they pass 79 characters.
    size_t lines = 0;
    for (size_t start = 0; start <= text.size(); ++lines) {
        const size_t end = std::min(text.find('\n', start), text.size());
        EXPECT_LE(end - start, 79u + 4u) << text.substr(start, end - start);
        start = end + 1;
    }
    EXPECT_GT(lines, 2u);
    auto back = Parsed(text);
    EXPECT_TRUE(SameWidths(resource, *back));
    EXPECT_EQ(back->GetWidth(126), 600);
    EXPECT_EQ(back->GetWidth(31), OxaTypeResource::kNoWidth);
}

TEST(OxaTypeResource, WidthsTextRoundTripsBlockByBlock)
{
    OxaTypeResource resource;
    resource.SetUnits(2048);
    resource.SetWidth(0x41, 1300);
    resource.SetWidth(0x43, 1400); // 0x42 stays without width inside the block
    resource.SetWidth(0x3A9, 1600);
    resource.SetWidth(0xFFFF, 7);
    resource.SetWidth(0x2000, 5); // three entries: no repetition
    resource.SetWidth(0x2001, 5);
    resource.SetWidth(0x2002, 5);
    EXPECT_FALSE(resource.SetWidth(0x10000, 1));
    const std::string text = DumpText(resource);
    EXPECT_NE(text.find("[65:67] 1300 2147483647 1400 "), std::string::npos) << text;
    EXPECT_NE(text.find("[8192:8194] 5 5 5 "), std::string::npos) << text;
    EXPECT_TRUE(SameWidths(resource, *Parsed(text)));

    // Layout XML carries the widths as the element's text.
    resource.SetName(u"Face");
    resource.SetStyle(OxaTypeResource::kBold | OxaTypeResource::kItalic);
    const std::string xml = WriteXml(resource);
    EXPECT_EQ(xml.rfind("\r\n<typeface name=\"Face\" style=\"bold|italic\">\n[widths][2048][65:67]", 0), 0u) << xml;
    auto read = FromXml<OxaTypeResource>(xml);
    EXPECT_TRUE(SameWidths(resource, *read));
    EXPECT_EQ(read->GetContent().GetLength(), 0);
    EXPECT_EQ(WriteXml(*read), xml);
}

TEST(OxaTypeResource, FaultsInTheWidthsTextKeepWhatWasRead)
{
    const struct {
        const char* what;
        std::string text;
        int32_t lastWithWidth; // 0x41 is always read first
    } cases[] = {
        {"a word other than widths", "[widths][10][65:65] 1 [sizes][10][66:66] 2", 0x41},
        {"b below a", "[widths][10][65:65] 1 [widths][10][67:66] 2", 0x41},
        {"a negative first character", "[widths][10][65:65] 1 [widths][10][-1:66] 2", 0x41},
        {"a range past 0xFFFF", "[widths][10][65:65] 1 [widths][10][0:2147483647] 2", 0x41},
        {"a range just past 0xFFFF", "[widths][10][65:65] 1 [widths][10][65535:65536] 2", 0x41},
        {"a space before the colon", "[widths][10][65:65] 1 [widths][10][66 :66] 2", 0x41},
        {"no units", "[widths][10][65:65] 1 [widths][][66:66] 2", 0x41},
        {"no closing bracket", "[widths][10][65:65] 1 [widths][10][66:66", 0x41},
        {"a good second block", "[widths][10][65:65] 1 [widths][10][66:66] 2", 0x42},
        {"separators and case", "\t[ WIDTHS ]\r\n[ 10 ] [65:66],1,2", 0x42},
    };
    for (const auto& test : cases) {
        auto resource = Parsed(test.text);
        EXPECT_EQ(resource->GetWidth(0x41), 1) << test.what;
        EXPECT_NE(resource->GetWidth(test.lastWithWidth), OxaTypeResource::kNoWidth) << test.what;
        EXPECT_EQ(resource->GetWidth(test.lastWithWidth + 1), OxaTypeResource::kNoWidth) << test.what;
        EXPECT_EQ(resource->GetUnits(), 10) << test.what;
    }
    // A value that is no number is 0 and stays 0 for the rest of the range.
    auto zeros = Parsed("[widths][10][65:68] 7 x 9");
    EXPECT_EQ(zeros->GetWidth(65), 7);
    EXPECT_EQ(zeros->GetWidth(66), 0);
    EXPECT_EQ(zeros->GetWidth(68), 0);
    // A zero byte ends the text.
    std::string withZero = "[widths][10][65:66] 3 4";
    withZero += '\0';
    withZero += "[widths][10][67:67] 5";
    auto cut = Parsed(withZero);
    EXPECT_EQ(cut->GetWidth(66), 4);
    EXPECT_EQ(cut->GetWidth(67), OxaTypeResource::kNoWidth);
}

TEST(OxaTypeResource, GetWidthsReplacesOnlyEntriesItHas)
{
    OxaTypeResource resource;
    resource.SetWidth(u'a', 500);
    OxaDoubleArray widths;
    widths.Add(1.0);
    widths.Add(2.0);
    EXPECT_FALSE(resource.GetWidths(OxaWString(u"ab"), widths, 10)); // units 0
    EXPECT_EQ(widths.GetAt(0), 1.0);
    resource.SetUnits(1000);
    EXPECT_FALSE(resource.GetWidths(OxaWString(u"bb"), widths, 10)); // no width for b
    EXPECT_TRUE(resource.GetWidths(OxaWString(u"ba"), widths, 10));
    EXPECT_EQ(widths.GetAt(0), 1.0);
    EXPECT_EQ(widths.GetAt(1), 5.0);
    // A text longer than the array, and an empty array: nothing outside.
    EXPECT_TRUE(resource.GetWidths(OxaWString(u"aaaa"), widths, 20));
    EXPECT_EQ(widths.GetCount(), 2);
    OxaDoubleArray empty;
    EXPECT_FALSE(resource.GetWidths(OxaWString(u"a"), empty, 10));
    EXPECT_EQ(empty.GetCount(), 0);
}

// The advances of DejaVu Sans read with FreeType, in the font's units,
// written as widths text and read back equal; a font measures with them.
TEST(OxaTypeResource, WidthsOfARealFontRoundTrip)
{
    if (!std::filesystem::exists(kDejaVuSans)) {
        GTEST_SKIP() << kDejaVuSans << " is not installed";
    }
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, kDejaVuSans, 0, &face), 0);
    OxaTypeResource resource;
    resource.SetUnits(face->units_per_EM);
    int32_t count = 0;
    FT_Fixed space = 0;
    for (FT_ULong c = 0; c <= 0x2FFF; ++c) {
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        FT_Fixed advance = 0;
        if (glyph != 0 && FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) {
            resource.SetWidth(static_cast<int32_t>(c), static_cast<int32_t>(advance));
            ++count;
            if (c == u' ') {
                space = advance;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_GT(count, 1000);
    EXPECT_EQ(resource.GetUnits(), 2048);

    const std::string text = DumpText(resource);
    auto back = Parsed(text);
    EXPECT_TRUE(SameWidths(resource, *back));
    auto viaXml = FromXml<OxaTypeResource>(WriteXml(resource));
    EXPECT_TRUE(SameWidths(resource, *viaXml));

    OxaTypeResourceTable types;
    back->SetName(u"DejaVu Sans");
    types.Add(std::move(back));
    OxaFont font;
    font.SetName(u"DejaVu Sans");
    font.SetSize(OxaUnit(20.48));
    font.SetTypeResource(types.FindForFont(font));
    OxaDoubleArray widths;
    font.GetCharWidths(widths, OxaWString(u" "));
    EXPECT_NEAR(widths.GetAt(0), 20.48 * static_cast<double>(space) / 2048, 1e-9);
}

TEST(OxaTypeResource, EmbeddedFontFromTheFontsFolder)
{
    CapturedLog log;
    TempDir folder;
    std::filesystem::create_directories(folder / "truetype/family");
    std::ofstream(folder / "truetype/family/Face.ttf", std::ios::binary) << kFakeFont;
    std::ofstream(folder / "secret.txt", std::ios::binary) << "not a font at all";
    FontsFolder fonts(folder.Wide(""));

    OxaTypeResource embedded;
    embedded.SetMode(OxaTypeResource::kEmbedded);
    embedded.SetSource(u"C:\\Windows\\Fonts\\face.TTF"); // found by name, below the folder
    embedded.SetName(u"Face");
    const std::string xml = WriteXml(embedded);
    EXPECT_EQ(embedded.GetSource().Str(), u"Face.ttf");
    EXPECT_NE(xml.find("source=\"Face.ttf\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(OxaBase64Encode({reinterpret_cast<const uint8_t*>(kFakeFont.data()), kFakeFont.size()})),
        std::string::npos)
        << xml;
    auto read = FromXml<OxaTypeResource>(xml);
    EXPECT_EQ(read->GetContent().GetText(), kFakeFont);

    // A file that is no font is not embedded.
    OxaTypeResource secret;
    secret.SetMode(OxaTypeResource::kEmbedded);
    secret.SetSource(u"secret.txt");
    OxaMemoryStream text;
    EXPECT_FALSE(secret.PrepareEmbedded(text));
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(WriteXml(secret).find("bm90"), std::string::npos);
    EXPECT_NE(log.Text().find("Not a font file"), std::string::npos);
    // Nor one of a name that leaves the folder.
    for (const char16_t* name : {u"../secret.txt", u"/etc/passwd", u"missing.ttf"}) {
        OxaTypeResource outside;
        outside.SetMode(OxaTypeResource::kEmbedded);
        outside.SetSource(OxaWString(name));
        EXPECT_FALSE(outside.PrepareEmbedded(text));
    }
}

// The font bytes of an embedded resource survive every save, through
// layout XML and through KvDF, when its file is nowhere to be found.
TEST(OxaTypeResource, EmbeddedFontBytesAreKeptThroughEverySave)
{
    oxatest::FixedOutput fixed;
    TempDir empty;
    FontsFolder fonts(empty.Wide(""));
    const std::string base64 = OxaBase64Encode({reinterpret_cast<const uint8_t*>(kFakeFont.data()), kFakeFont.size()});
    const std::string xml = "<s-oxa><typefacetable><typeface id=\"1\" type=\"embedded\" source=\"x/y\\Gone.ttf\" "
                            "name=\"Gone\">"
        + base64 + "</typeface></typefacetable><page/></s-oxa>";
    OxaDocument document;
    ASSERT_TRUE(oxatest::LoadText(document, xml));
    auto* type = static_cast<OxaTypeResource*>(document.GetTypeResourceTable()->FindById(1));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetSource().Str(), u"Gone.ttf");
    const std::string first = oxatest::SaveXml(document);
    EXPECT_NE(first.find(base64), std::string::npos);
    EXPECT_EQ(oxatest::SaveXml(document), first); // a second save still has it

    OxaDocument kvdf;
    ASSERT_TRUE(oxatest::LoadBytes(kvdf, oxatest::SaveKvdf(document)));
    auto* kept = static_cast<OxaTypeResource*>(kvdf.GetTypeResourceTable()->FindById(1));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetContent().GetText(), kFakeFont);
    EXPECT_EQ(oxatest::SaveXml(kvdf), first);
}

TEST(OxaTypeResource, MalformedInputFailsCleanly)
{
    CapturedLog log;
    // A size far beyond any int reserves only a capped room.
    auto huge = FromXml<OxaTypeResource>(
        "<typeface type=\"embedded\" size=\"9223372036854775807\" source=\"a\">AAEAAA==</typeface>");
    EXPECT_EQ(huge->GetContent().GetLength(), 4);
    auto negative = FromXml<OxaTypeResource>("<typeface size=\"-5\"/>");
    EXPECT_EQ(negative->GetContent().GetLength(), 0);
    // Text that is no base64 leaves no font bytes.
    auto bad = FromXml<OxaTypeResource>("<typeface type=\"embedded\">***!!!</typeface>");
    EXPECT_EQ(bad->GetContent().GetLength(), 0);
    // A range of every int: nothing is stored.
    auto wide = FromXml<OxaTypeResource>("<typeface>[widths][1][0:2147483647] 5</typeface>");
    EXPECT_EQ(wide->GetWidthTable().GetBlockCount(), 0);
    EXPECT_EQ(wide->GetUnits(), 1);
    // The source is a bare name on every read.
    auto path = FromXml<OxaTypeResource>("<typeface source=\"../../etc/a:b.ttf\"/>");
    EXPECT_EQ(path->GetSource().Str(), u"a_b.ttf");
}

} // namespace
