// Barcodes: the barcode library's object built from the element, the value
// as the element's text, the default font, what a barcode writes.
#include "render/document/elements/oxa_barcode.h"

#include "render/barcode/implementation.h"

#include "render/document/elements/oxa_element_test_support.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using oxatest::Read;
using oxatest::Write;

namespace {

std::u16string TextOf(const KelvBarcode::Attribute& attribute)
{
    return attribute.GetValue().GetText().Str();
}

TEST(OxaBarcode, CreateBarcodeHandsTypeSettingsAndHeight)
{
    const std::string xml = "<barcode size=\"100,36\" type=\"Code128\"><property name=\"height\" type=\"float\">5"
                            "</property><property name=\"printtext\" type=\"bool\">yes</property>"
                            "<property name=\"height\" type=\"float\">6</property></barcode>";
    auto barcode = Read<OxaBarcode>(xml);
    EXPECT_EQ(barcode->GetBarcode(), nullptr); // built only when asked
    ASSERT_TRUE(barcode->CreateBarcode());
    const KelvBarcode::Barcode& built = *barcode->GetBarcode();
    EXPECT_EQ(built.TypeName(), u"Code128");
    const KelvBarcode::AttributeList& attributes = built.GetAttributes();
    ASSERT_EQ(attributes.size(), 3u); // a name given twice is added twice
    // The height, 36 points, is 12.7 mm, a real number, over the setting.
    EXPECT_EQ(attributes[0]->GetName(), u"height");
    EXPECT_EQ(TextOf(*attributes[0]), u"12.7");
    EXPECT_EQ(attributes[0]->GetValue().GetType(), 4);
    EXPECT_EQ(TextOf(*attributes[1]), u"yes"); // taken as it is
    EXPECT_EQ(attributes[1]->GetValue().GetType(), 1);
    EXPECT_EQ(TextOf(*attributes[2]), u"6");

    // The symbology reads them: Code 128 with a 12.7 mm bar height.
    KelvBarcode::Error error;
    KelvBarcode::Implementation* implementation = barcode->GetBarcode()->GetImplementation(error);
    ASSERT_NE(implementation, nullptr);
    EXPECT_DOUBLE_EQ(implementation->GetSize(), 12.7);

    // A copy has an object of its own.
    const std::unique_ptr<OxaElement> copy = barcode->Clone();
    const OxaBarcode& copied = static_cast<const OxaBarcode&>(*copy);
    ASSERT_NE(copied.GetBarcode(), nullptr);
    EXPECT_NE(copied.GetBarcode(), barcode->GetBarcode());
    EXPECT_EQ(copied.GetBarcode()->GetAttributes().size(), 3u);

    auto flat = Read<OxaBarcode>("<barcode type=\"QR\"/>");
    ASSERT_TRUE(flat->CreateBarcode());
    EXPECT_TRUE(flat->GetBarcode()->GetAttributes().empty()); // height 0: no height attribute
    EXPECT_EQ(flat->GetBarcode()->GetImplementation(error), nullptr);
    EXPECT_EQ(error.code, KelvBarcode::kErrorUnknownType);
}

// A setting of the unknown type has no type text: it is written without
// one, as it reads back. (Found by the document fuzzer.)
TEST(OxaBarcode, SettingsOfUnknownTypeWriteNoType)
{
    auto barcode = Read<OxaBarcode>("<barcode><property name=\"a\">1</property></barcode>");
    barcode->GetFirstChild()->AsResource()->AsProperty()->SetType(OxaProperty::kUnknown);
    for (bool skipDefaults : {true, false}) {
        const std::string written = Write(*barcode, skipDefaults);
        EXPECT_NE(written.find("<property name=\"a\">1"), std::string::npos) << written;
    }
    const std::string written = Write(*barcode);
    EXPECT_EQ(Write(*Read<OxaBarcode>(written)), written);
}

TEST(OxaBarcode, ValueIsTheElementsText)
{
    auto barcode = Read<OxaBarcode>("<barcode>\r\n1234\r\n5678\r\n</barcode>");
    EXPECT_TRUE(barcode->GetValue().Equals(u"12345678"));
    EXPECT_EQ(Write(*barcode), "<barcode>12345678\r\n</barcode>");
    EXPECT_TRUE(Read<OxaBarcode>(Write(*barcode))->GetValue().Equals(u"12345678"));
}

TEST(OxaBarcode, DefaultsAndWhatIsWritten)
{
    // Without font, an inline Arial at size -10.
    auto barcode = Read<OxaBarcode>("<barcode/>");
    OxaFont* font = barcode->GetFontref().GetFont();
    ASSERT_NE(font, nullptr);
    OxaString name;
    font->GetAttribute("name", name);
    EXPECT_STREQ(name.c_str(), "Arial");
    OxaString size;
    font->GetAttribute("size", size);
    EXPECT_STREQ(size.c_str(), "-10.0");
    // A new barcode writes no attributes; a snap option of 1056 is written.
    EXPECT_EQ(Write(*barcode), "<barcode>\r\n</barcode>");
    const std::string snapped = "<barcode snapoption=\"31 | baseline\">\r\n</barcode>";
    EXPECT_EQ(Write(*Read<OxaBarcode>(snapped)), snapped);
}

} // namespace
