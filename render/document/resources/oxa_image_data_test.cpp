// Image data: equal bytes stored once, links found once whatever the case
// of their names, embedded bytes through layout XML and KvDF, names cut to
// a file name, and malformed text.
#include "render/document/resources/oxa_image_data.h"

#include "render/base/oxa_test_support.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/resources/oxa_resource_ref.h"
#include "render/document/resources/oxa_resource_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using oxatest::FromXml;
using oxatest::WriteXml;

namespace {

// Copies each char as a byte, so "\x89" becomes the byte 0x89.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Empty bytes give id 0 and add nothing. The first entry gets id 1 and, having no name,
// "inline1.img". The same bytes under another name return 1 and add nothing.
TEST(OxaImageDataTable, EqualBytesAreStoredOnce)
{
    OxaImageDataTable table;
    const std::vector<uint8_t> png = Bytes("\x89PNG fake image");
    EXPECT_EQ(table.AddEmbedded({}, OxaWString(u"none.png")), 0);
    const int32_t id = table.AddEmbedded(png, OxaWString());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(table.FindById(1)->GetSource().Str(), u"inline1.img");
    EXPECT_EQ(table.FindById(1)->GetMode(), OxaImageData::kEmbedded);
    EXPECT_EQ(table.AddEmbedded(png, OxaWString(u"other.png")), 1);
    EXPECT_EQ(table.GetCount(), 1);

    // The buffer variant finds the existing entry by its bytes. Different bytes get id 2 and
    // "inline2.img".
    OxaImageData* same = table.AddEmbeddedBuffer(Bytes("\x89PNG fake image"));
    EXPECT_EQ(same, table.FindById(1));
    OxaImageData* second = table.AddEmbeddedBuffer(Bytes("GIF89a"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetId(), 2);
    EXPECT_EQ(second->GetSource().Str(), u"inline2.img");
    EXPECT_EQ(table.AddEmbeddedBuffer({}), nullptr);
    EXPECT_EQ(table.FindByContent(Bytes("GIF89a")), second);
    // A prefix of the bytes does not match.
    EXPECT_EQ(table.FindByContent(Bytes("GIF89")), nullptr);
    EXPECT_EQ(table.FindByContent({}), nullptr);
}

// The folder holds Logo.PNG and is the link base, so the spellings below resolve to that file.
TEST(OxaImageDataTable, LinksAreFoundOnceIgnoringCase)
{
    TempDir folder;
    folder.Touch("Logo.PNG");
    OxaImageDataTable table;
    table.SetLinkBase(folder.Wide(""));
    OxaResource* first = table.FindOrAddLink(OxaWString(u"C:\\Forms\\Logo.PNG"));
    ASSERT_NE(first, nullptr);
    // Kept as written; the other spellings that find the same file in the
    // document's folder are the same link.
    EXPECT_EQ(first->AsImageData()->GetSource().Str(), u"C:\\Forms\\Logo.PNG");
    EXPECT_EQ(table.FindOrAddLink(OxaWString(u"Logo.PNG")), first);
    EXPECT_EQ(table.FindOrAddLink(OxaWString(u"images\\Logo.PNG")), first);
    // Not found: the name stays as it was given; the tmp flag is kept.
    OxaResource* missing = table.FindOrAddLink(OxaWString(u"missing.jpg"), true);
    EXPECT_EQ(missing->AsImageData()->GetSource().Str(), u"missing.jpg");
    EXPECT_TRUE(missing->AsImageData()->IsTmp());
    // MISSING.JPG resolves to no file but still matches the name ignoring case.
    EXPECT_EQ(table.FindOrAddLink(OxaWString(u"MISSING.JPG")), missing);
    EXPECT_EQ(table.FindOrAddLink(OxaWString()), nullptr);

    // The driver gives an image without known image data its link.
    OxaDriver driver;
    driver.SetImageDataTable(&table);
    // Id 0 with a name: the driver finds the link by name, ignoring case, and gives the reference
    // that link's id.
    OxaImageRef image(0, u"Missing.Jpg");
    EXPECT_TRUE(driver.ResolveImageRef(&image));
    EXPECT_EQ(image.GetId(), missing->GetId());
}

// By default a link writes only its source; passing false writes every attribute.
TEST(OxaImageData, LayoutXml)
{
    OxaImageData link;
    link.SetSource(u"images/a.png");
    EXPECT_EQ(WriteXml(link), "\r\n<imagedata source=\"images/a.png\"/>");
    EXPECT_EQ(WriteXml(link, false),
        "\r\n<imagedata id=\"0\" type=\"link\" inline=\"no\" usage=\"0\" source=\"images/a.png\" resource=\"\" "
        "tmp=\"no\" size=\"0\"/>");
    // A link keeps its path as it is.
    EXPECT_EQ(FromXml<OxaImageData>(WriteXml(link))->GetSource().Str(), u"images/a.png");

    OxaImageData embedded;
    embedded.SetId(4);
    embedded.SetContent(Bytes("abc"));
    embedded.SetSource(u"pic.png");
    embedded.SetInline(true);
    embedded.SetUsage(2);
    embedded.SetTmp(true);
    // "abc" is written as base64 "YWJj" with size 3.
    const std::string text = WriteXml(embedded);
    EXPECT_EQ(text,
        "\r\n<imagedata id=\"4\" type=\"embedded\" inline=\"yes\" usage=\"2\" source=\"pic.png\" tmp=\"yes\" "
        "size=\"3\">\r\nYWJj\r\n</imagedata>");
    auto read = FromXml<OxaImageData>(text);
    EXPECT_EQ(std::string(read->GetContent().GetText()), "abc");
    EXPECT_EQ(read->GetUsage(), 2);
    EXPECT_TRUE(read->IsInline());
    EXPECT_TRUE(read->IsTmp());
    EXPECT_EQ(WriteXml(*read), text);

    // Base64 with line breaks and blanks; an embedded name cut to a file
    // name with the characters of no file name replaced.
    auto spaced = FromXml<OxaImageData>(
        "<imagedata type=\"EMBEDDED\" source=\"D:\\scans\\page:1?.tif\">\n  YW\r\n Jj \t\n</imagedata>");
    EXPECT_EQ(std::string(spaced->GetContent().GetText()), "abc");
    EXPECT_EQ(spaced->GetSource().Str(), u"page_1_.tif");
}

TEST(OxaImageData, MalformedTextFailsCleanly)
{
    CapturedLog log;
    // The huge size does not reserve that much: the capacity stays within kOxaMaxContentHint.
    auto huge = FromXml<OxaImageData>("<imagedata type=\"embedded\" size=\"9223372036854775807\">YWJj</imagedata>");
    EXPECT_EQ(std::string(huge->GetContent().GetText()), "abc");
    EXPECT_LE(huge->GetContent().GetCapacity(), kOxaMaxContentHint);
    auto overflow = FromXml<OxaImageData>("<imagedata size=\"99999999999999999999999\"/>");
    EXPECT_EQ(overflow->GetContent().GetLength(), 0);
    // Text that is not base64 leaves no bytes, so no size or content is written.
    auto bad = FromXml<OxaImageData>("<imagedata type=\"embedded\">!!!***</imagedata>");
    EXPECT_EQ(bad->GetContent().GetLength(), 0);
    EXPECT_EQ(WriteXml(*bad), "\r\n<imagedata type=\"embedded\"/>");
    auto text = FromXml<OxaImageData>("<imagedata type=\"embedded\"><b>YWJj</b></imagedata>");
    EXPECT_EQ(text->GetContent().GetLength(), 0); // other child elements are skipped
}

TEST(OxaImageData, KvdfCarriesTheBytes)
{
    oxatest::FixedOutput fixed;
    OxaDocument document;
    document.EnsureDefaultResources();
    document.AppendNew<OxaPage>();
    OxaImageDataTable* images = document.GetImageDataTable();
    // The values change along the buffer; for example, i = 251 gives 1757 + 1 = 1758, which is 222
    // as a byte. A shifted or cut copy would therefore not compare equal.
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    images->AddEmbedded(big, OxaWString(u"big.bin"));
    images->FindOrAddLink(OxaWString(u"linked.png"));
    OxaDocument read;
    ASSERT_TRUE(oxatest::LoadBytes(read, oxatest::SaveKvdf(document)));
    OxaImageData* entry = read.GetImageDataTable()->FindById(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(std::ranges::equal(entry->GetBytes(), big));
    // The link added after the bytes gets id 2.
    EXPECT_EQ(read.GetImageDataTable()->FindById(2)->GetSource().Str(), u"linked.png");
    EXPECT_EQ(oxatest::SaveXml(read), oxatest::SaveXml(document));
}

// "two" is already in the target as id 1, so importing it reuses that entry and copied is false.
// "one" is added as id 2 and keeps its name. The tmp link is added through AddToTable as id 3.
TEST(OxaImageData, AddToTableAndImport)
{
    OxaImageDataTable source, target;
    source.AddEmbedded(Bytes("one"), OxaWString(u"one.png"));
    source.AddEmbedded(Bytes("two"), OxaWString(u"two.png"));
    source.FindOrAddLink(OxaWString(u"three.png"), true);
    target.AddEmbedded(Bytes("two"), OxaWString(u"zwei.png"));
    bool copied = true;
    OxaResource* two = target.ImportEntry(*source.FindById(2), copied);
    EXPECT_FALSE(copied);
    EXPECT_EQ(two, target.FindById(1));
    OxaResource* one = target.ImportEntry(*source.FindById(1), copied);
    EXPECT_TRUE(copied);
    EXPECT_EQ(one->GetId(), 2);
    EXPECT_EQ(one->AsImageData()->GetSource().Str(), u"one.png");
    OxaImageData* three = source.FindById(3)->AddToTable(target);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->GetMode(), OxaImageData::kLink);
    EXPECT_TRUE(three->IsTmp());
    EXPECT_EQ(three->GetId(), 3);
}

} // namespace
