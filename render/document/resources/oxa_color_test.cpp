// Colours: gray levels and COLORREFs of the six models, the alias grammar,
// hatch patterns, equality, layout XML and the colour table.
#include "render/document/resources/oxa_color.h"

#include "render/document/resources/oxa_resource_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using oxatest::FromXml;
using oxatest::WriteXml;

namespace {

// Each case starts from the gray sentinel -7, so a model that did not set it would fail. Rounding
// shows in gray 0.5, where 0.5 x 255 = 127.5 gives 0x80. For rgb -0.5, 0.5, 0, the gray is 0.3 x
// -0.5 + 0.59 x 0.5 = 0.145, while the red byte is limited to 0 and green is 0x80. For cmyk 0.5,
// 0, 0, 0.8, the sums 1.3, 0.8, 0.8 cap and invert to 0, 0.2, 0.2, which gives gray 0.14 and bytes
// 0, 0x33, 0x33.
TEST(OxaColor, GrayAndColorRefOfEveryModel)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        OxaColor color;
        double gray;
        uint32_t colorRef;
    } cases[] = {
        {OxaColor(), 0.0, 0x000000},
        {OxaColor(OxaColor::kTransparent, 0, 0, 0, 0), 1.0, 0xFFFFFF},
        {OxaColor(OxaColor::kHatch, 0, 0, 0, 0), 1.0, 0xFFFFFF},
        {OxaColor(OxaColor::kGray, 0.5, 0, 0, 0), 0.5, 0x808080},
        {OxaColor(OxaColor::kRgb, 1, 1, 1, 0), 1.0, 0xFFFFFF},
        {OxaColor(OxaColor::kRgb, 1, 0, 0, 0), 0.3, 0x0000FF},
        {OxaColor(OxaColor::kRgb, 0, 0, 1, 0), 0.11, 0xFF0000},
        // Components outside 0..1 are limited before they become bytes.
        {OxaColor(OxaColor::kRgb, 1.5, 1.5, 1.5, 0), 1.0, 0xFFFFFF},
        {OxaColor(OxaColor::kRgb, -0.5, 0.5, 0, 0), 0.295 - 0.15, 0x008000},
        {OxaColor(OxaColor::kGray, 2.0, 0, 0, 0), 2.0, 0xFFFFFF},
        {OxaColor(OxaColor::kGray, -1.0, 0, 0, 0), -1.0, 0x000000},
        // Every component plus K is capped at 1 before it is inverted.
        {OxaColor(OxaColor::kCmyk, 0.5, 0, 0, 0.8), 0.59 * 0.2 + 0.11 * 0.2, 0x333300},
        {OxaColor(OxaColor::kPantone, 0, 1, 1, 0), 0.3, 0x0000FF},
        {OxaColor(OxaColor::kCmyk, 0, 0, 0, 0), 1.0, 0xFFFFFF},
        {OxaColor(OxaColor::kRgb, nan, 1, 0, 0), nan, 0x00FF00},
    };
    for (const auto& test : cases) {
        double gray = -7.0;
        test.color.GetGray(gray);
        // A NaN component carries into the gray but becomes a 0 byte in the COLORREF.
        if (std::isnan(test.gray)) {
            EXPECT_TRUE(std::isnan(gray));
        } else {
            EXPECT_NEAR(gray, test.gray, 1e-12) << test.color.GetModel();
        }
        EXPECT_EQ(test.color.GetColorRef(), test.colorRef) << test.color.GetModel();
    }
}

// "hatch [0:1] 2" maps 2 to the kind 2 itself, which gives the name "vertical". "RGB:255,255,0"
// shows the model name matched without case, followed by a colon. "[5:1] 255" falls back to
// 0..255, giving 1.
TEST(OxaColor, AliasesParseIntoModelAndValues)
{
    const struct {
        const char* alias;
        int32_t model;
        double values[4];
        const char* name;
    } cases[] = {
        {"rgb 255,0,0", OxaColor::kRgb, {1, 0, 0, 0}, ""},
        {"128", OxaColor::kGray, {128.0 / 255, 0, 0, 0}, ""},
        {"cmyk [0:100] 0,100,100,0", OxaColor::kCmyk, {0, 1, 1, 0}, ""},
        {"0,0,255", OxaColor::kRgb, {0, 0, 1, 0}, ""},
        {"0,0,0,255", OxaColor::kCmyk, {0, 0, 0, 1}, ""},
        {"hatch [0:1] 2", OxaColor::kHatch, {0, 0, 0, 0}, "vertical"},
        {"RGB:255,255,0", OxaColor::kRgb, {1, 1, 0, 0}, ""},
        {"transparent", OxaColor::kTransparent, {0, 0, 0, 0}, ""},
        // A range maps lo to 0 and hi to 1.
        {"gray [100:200] 150", OxaColor::kGray, {0.5, 0, 0, 0}, ""},
        {"rgb [10:20] 10,15,20", OxaColor::kRgb, {0, 0.5, 1, 0}, ""},
        // A range whose bounds are not ascending is ignored.
        {"[5:1] 255", OxaColor::kGray, {1, 0, 0, 0}, ""},
        // Left as they were: no range makes 2 the fraction 2/255; kinds
        // above 6; numbers no kind can be; a "$" alias; unknown names.
        {"hatch 2", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"hatch [0:1] 9", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"hatch [0:1] 1e300", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"hatch [0:1] nan", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"$rgb 255,0,0", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"purple 1,2,3", OxaColor::kGray, {0, 0, 0, 0}, ""},
        {"", OxaColor::kGray, {0, 0, 0, 0}, ""},
    };
    // Each case starts from the default gray 0, so the unparsed aliases expect zeros and an empty
    // name.
    for (const auto& test : cases) {
        OxaColor color;
        color.SetAlias(test.alias);
        color.ParseValues();
        EXPECT_EQ(color.GetModel(), test.model) << test.alias;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(color.GetValue(i).value, test.values[i], 1e-12) << test.alias << " value " << i;
        }
        EXPECT_EQ(color.GetName().Str(), test.name) << test.alias;
    }
}

TEST(OxaColor, HatchPatterns)
{
    OxaColor color;
    EXPECT_EQ(color.GetHatchStyle(), OxaColor::kHatchHorizontal); // not a hatch
    for (int32_t kind = OxaColor::kHatchHorizontal; kind <= OxaColor::kHatchDiagonalCross; ++kind) {
        color.SetHatchStyle(kind);
        EXPECT_EQ(color.GetModel(), OxaColor::kHatch);
        EXPECT_EQ(color.GetHatchStyle(), kind);
    }
    // The pattern lookup ignores case: "LeftDiagonal" gives kind 4, while parsed hatches get
    // lowercase names such as "vertical".
    color.SetName("LeftDiagonal");
    EXPECT_EQ(color.GetHatchStyle(), OxaColor::kHatchLeftDiagonal);
    color.SetName("zigzag");
    EXPECT_EQ(color.GetHatchStyle(), OxaColor::kHatchHorizontal);
    // Kind 7 is outside 1 to 6, so the name and model stay.
    color.SetHatchStyle(7);
    EXPECT_EQ(color.GetName().Str(), "zigzag");
}

TEST(OxaColor, Equality)
{
    OxaColor a(OxaColor::kRgb, 1, 0.5, 0, 0);
    OxaColor b(OxaColor::kRgb, 1, 0.5, 0, 0);
    b.SetValue(0, OxaUnit(1.0, kOxaUnitMm)); // units do not count
    b.SetId(9); // nor does the id
    EXPECT_TRUE(a.Equals(b));
    // With only b's alias set, one alias is null and the other is not, so the two differ.
    b.SetAlias("rgb 255,128,0");
    EXPECT_FALSE(a.Equals(b));
    a.SetAlias("rgb 255,128,0");
    EXPECT_TRUE(a.Equals(b));

    OxaColor hatch1, hatch2;
    hatch1.SetHatchStyle(OxaColor::kHatchCross);
    hatch2.SetHatchStyle(OxaColor::kHatchVertical);
    EXPECT_FALSE(hatch1.Equals(hatch2));

    OxaColor pantone1(OxaColor::kPantone, 0, 1, 1, 0), pantone2(OxaColor::kPantone, 0, 1, 1, 0);
    pantone1.SetName("185 C");
    pantone2.SetName("185 C");
    EXPECT_TRUE(pantone1.Equals(pantone2));
    // For pantone colours the tint counts, so a tint of 0.5 on only one side makes them differ.
    pantone2.SetTint(OxaUnit(0.5));
    EXPECT_FALSE(pantone1.Equals(pantone2));
    // The name of a colour that is neither hatch nor pantone does not count.
    OxaColor named(OxaColor::kRgb, 1, 0.5, 0, 0);
    named.SetName("orange");
    named.SetAlias("rgb 255,128,0");
    EXPECT_TRUE(named.Equals(a));
}

TEST(OxaColor, LayoutXml)
{
    OxaColor black;
    // A default colour writes no attributes; with false, id, type, values and alias appear too.
    EXPECT_EQ(WriteXml(black), "\r\n<color/>");
    EXPECT_EQ(WriteXml(black, false), "\r\n<color id=\"0\" type=\"gray\" values=\"0.0\" alias=\"\"/>");

    OxaColor pantone(OxaColor::kPantone, 0, 0.5, 1, 0.25);
    pantone.SetId(3);
    pantone.SetName("Warm Red");
    pantone.SetTint(OxaUnit(0.4));
    EXPECT_EQ(WriteXml(pantone),
        "\r\n<color id=\"3\" type=\"pantone\" values=\"0.0,0.5,1.0,0.25\" pantonename=\"Warm Red\" "
        "pantonetint=\"0.4\"/>");

    OxaColor hatch(OxaColor::kHatch, 1, 0, 0, 0);
    // A hatch writes three values, and an empty name is written as hatch=""; the horizontal
    // pattern is the default and is left out.
    EXPECT_EQ(WriteXml(hatch), "\r\n<color type=\"hatch\" values=\"1.0,0.0,0.0\" hatch=\"\"/>");
    hatch.SetHatchStyle(OxaColor::kHatchHorizontal);
    EXPECT_EQ(WriteXml(hatch), "\r\n<color type=\"hatch\" values=\"1.0,0.0,0.0\"/>");

    OxaColor transparent(OxaColor::kTransparent, 0, 0, 0, 0);
    // A transparent colour writes no values.
    EXPECT_EQ(WriteXml(transparent, false), "\r\n<color id=\"0\" type=\"transparent\" alias=\"\"/>");

    // Reading: names ignore ASCII case, an unknown model keeps the model,
    // the alias is kept as text and not parsed.
    auto read = FromXml<OxaColor>(
        "<COLOR ID=\"12\" Type=\"CMYK\" values=\"10,20,30,40,mm\" alias=\"rgb 1,2,3\" name=\"n\"/>");
    EXPECT_EQ(read->GetId(), 12);
    EXPECT_EQ(read->GetModel(), OxaColor::kCmyk);
    EXPECT_EQ(read->GetValue(3).unit, kOxaUnitMm);
    // 40 mm is stored as 40 x 72 / 25.4 ≈ 113.39 points, and the unit is kept.
    EXPECT_NEAR(read->GetValue(3).value, 40 * 72 / 25.4, 1e-9);
    EXPECT_EQ(read->GetAlias().Str(), "rgb 1,2,3");
    EXPECT_EQ(read->GetName().Str(), "n");
    // An unknown type keeps the default gray, and an empty id reads as 0.
    auto unknown = FromXml<OxaColor>("<color type=\"violet\" id=\"\"/>");
    EXPECT_EQ(unknown->GetModel(), OxaColor::kGray);
    EXPECT_EQ(unknown->GetId(), 0);
    // An unknown attribute name is refused.
    EXPECT_FALSE(unknown->SetAttribute("colour", "red"));
}

TEST(OxaColorTable, DefaultsFindOrAddAndParseAll)
{
    OxaColorTable table;
    table.AddDefaultEntries();
    // The defaults are transparent, black and white, with ids 1 to 3.
    ASSERT_EQ(table.GetCount(), 3);
    EXPECT_EQ(table.FindById(1)->GetModel(), OxaColor::kTransparent);
    EXPECT_EQ(table.FindById(2)->GetColorRef(), 0x000000u);
    EXPECT_EQ(table.FindById(3)->GetColorRef(), 0xFFFFFFu);

    OxaColor white(OxaColor::kGray, 1, 0, 0, 0);
    // An equal colour finds the existing white entry instead of being added.
    EXPECT_EQ(table.FindOrAdd(white), table.FindById(3));
    EXPECT_EQ(table.FindEqual(white), table.FindById(3));
    OxaColor red(OxaColor::kRgb, 1, 0, 0, 0);
    // A new colour is copied into the table under the next id, 4, with the table as parent.
    OxaColor* added = table.FindOrAdd(red);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, &red);
    EXPECT_EQ(added->GetId(), 4);
    EXPECT_EQ(added->GetParent(), &table);
    EXPECT_EQ(table.FindEqual(OxaColor(OxaColor::kRgb, 0, 1, 0, 0)), nullptr);

    added->SetAlias("0,255,0");
    // ParseAll parses the alias "0,255,0": three numbers make rgb green, 0x00FF00.
    table.ParseAll();
    EXPECT_EQ(table.FindById(4)->GetColorRef(), 0x00FF00u);
}

} // namespace
