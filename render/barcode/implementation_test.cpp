/*
 * Exercises the linear-barcode base through a minimal symbology and a few real ones: how
 * attributes are taken, checked and kept, how defaults and the wide-to-narrow ratio come out after
 * encoding, how bars are laid into a matrix, and how a matrix becomes a raster of the right pixel
 * size. TestLinear opens the base's protected helpers and state to the tests. With and Real build
 * the attribute lists that TakeAttributes reads.
 */
#include "render/barcode/implementation.h"

#include "render/barcode/barcode_test_support.h"
#include "render/graphics/raster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelvBarcode {
namespace {

// A linear symbology that accepts any text and lays one module-wide bar
// per character, a module apart.
class TestLinear : public LinearSymbology {
public:
    // Accepts every text as it is; no character is refused or replaced.
    bool Prepare(const WideString& text, WideString& encoded, Error*) override
    {
        encoded = text;
        return true;
    }
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override
    {
        // The base encode runs first and binds the matrix the bars go into; a refusal there is
        // passed on before any bar is laid.
        if (!Barcode1D::Encode(text, matrix, error)) {
            return false;
        }
        // Each character adds its plain text and a one-module bar of full height (0.0), then moves
        // the cursor two modules, so "12" puts bars at 0 and 2 modules and spans 3 modules.
        for (char16_t c : EncodedText().View()) {
            AddPlainText(c);
            AddBar(m_moduleSize, 0.0);
            m_cursorX += 2 * m_moduleSize;
        }
        return true;
    }
    // Matches the layout of Encode at two modules per character, counting the gap after the last
    // bar: two characters at 0.5 mm give 2 mm.
    double WidthForLength(int32_t count) const override { return count * 2 * m_moduleSize; }
    double GetHeight() const { return m_size; }
    int32_t RawTextLocation() const { return m_textLocation; }
    // A height of 0 gives the full bar height and a negative one a bar standing above 0, as
    // BarsAndFontSize checks.
    void Bar(double height) { AddBar(1.0, height); }
    // Runs the base encode on an empty text only to bind the matrix, so Bar can add to it without
    // any character bars.
    void Start(Matrix& matrix) { Barcode1D::Encode(u"", matrix, nullptr); }
};

// Hands each raw attribute to the barcode, which owns it from then on; callers must not delete
// what they pass.
Barcode With(std::initializer_list<Attribute*> attributes)
{
    Barcode barcode;
    for (Attribute* attribute : attributes) {
        barcode.AddAttribute(std::unique_ptr<Attribute>(attribute));
    }
    return barcode;
}

Attribute* Real(const char16_t* name, const char16_t* text)
{
    return new Attribute(name, kValueReal, text);
}

// With no attribute at all, the module size, quiet zone (ten modules here), height and
// inter-character spacing take their default values once Encode has run; a ratio set directly
// stays as set.
TEST(Barcode1D, DefaultsAreRaisedByTheRulesOnEncoding)
{
    TestLinear symbology;
    ASSERT_TRUE(symbology.TakeAttributes(Barcode()));
    symbology.SetRatio(3.0);
    Matrix matrix;
    ASSERT_TRUE(symbology.Encode(u"123", matrix, nullptr));
    EXPECT_DOUBLE_EQ(symbology.GetModuleSize(), 0.191);
    EXPECT_DOUBLE_EQ(symbology.GetQuietZone(), 1.91);
    EXPECT_DOUBLE_EQ(symbology.GetRatio(), 3.0);
    EXPECT_DOUBLE_EQ(symbology.GetHeight(), 10.0);
    EXPECT_DOUBLE_EQ(symbology.GetInterCharSpacing(), 0.191);
}

TEST(Barcode1D, RatioRules)
{
    struct Case {
        const char16_t* module;
        const char16_t* ratio;
        double result;
    };
    const Case cases[] = {
        {u"0.6", u"2.1", 2.1},
        {u"0.5", u"2.1", 2.2},
        {u"0.6", u"3.5", 2.0},
        {u"0.5", u"3.5", 2.2},
        {u"0.6", u"1.5", 2.0},
        {u"0.2", u"3", 3.0},
    };
    for (const Case& c : cases) {
        TestLinear symbology;
        ASSERT_TRUE(symbology.TakeAttributes(With({Real(u"modulesize", c.module), Real(u"widetonarrow", c.ratio)})));
        Matrix matrix;
        ASSERT_TRUE(symbology.Encode(u"1", matrix, nullptr));
        EXPECT_DOUBLE_EQ(symbology.GetRatio(), c.result) << int(c.result * 10);
    }
}

// Location names match without regard to case and map to 1 through 4; an unknown name or an empty
// text gives 0. Setting printtext alone gives the below position.
TEST(Barcode1D, TextLocationAndItsDefault)
{
    struct Case {
        const char16_t* text;
        int32_t location;
    };
    const Case cases[]
        = {{u"Above", 1}, {u"below", 2}, {u"ABOVE EMBEDDED", 3}, {u"Below embedded", 4}, {u"left", 0}, {u"", 0}};
    for (const Case& c : cases) {
        TestLinear symbology;
        // Any type code: the text is read.
        ASSERT_TRUE(symbology.TakeAttributes(With({new Attribute(u"textlocation", kValueInt, u"0")})));
        ASSERT_TRUE(symbology.TakeAttributes(With({new Attribute(u"textlocation", kValueText, c.text)})));
        EXPECT_EQ(symbology.GetTextLocation(), c.location);
    }
    TestLinear printing;
    ASSERT_TRUE(printing.TakeAttributes(With({new Attribute(u"printtext", kValueBool, u"true")})));
    EXPECT_EQ(printing.GetTextLocation(), kTextBelow);
}

// A value of the wrong type or outside the limits makes TakeAttributes fail. Module size runs from
// 0.01 to 50, and height up to 1000 but not below zero. Non-finite or huge reals are refused, and
// an unknown name is accepted. Each case's attribute goes to exactly one barcode, which owns it.
TEST(Barcode1D, WrongTypesAndValuesOutsideTheLimitsRefuseTheAttributes)
{
    struct Case {
        Attribute* attribute;
        bool accepted;
    };
    const Case cases[] = {
        {new Attribute(u"modulesize", kValueText, u"0.5"), false},
        {new Attribute(u"printtext", kValueText, u"true"), false},
        {new Attribute(u"checkchar", kValueInt, u"1"), false},
        {Real(u"modulesize", u"0.001"), false},
        {Real(u"modulesize", u"50.5"), false},
        {Real(u"modulesize", u"nan"), false},
        {Real(u"modulesize", u"50"), true},
        {Real(u"modulesize", u"0.01"), true},
        {Real(u"height", u"1000"), true},
        {Real(u"height", u"1001"), false},
        {Real(u"height", u"-1"), false},
        {Real(u"quietzone", u"1000.5"), false},
        {Real(u"quietzone", u"inf"), false},
        {Real(u"insetx", u"1e300"), false},
        {new Attribute(u"unknown", kValueText, u"anything"), true},
    };
    for (const Case& c : cases) {
        TestLinear symbology;
        EXPECT_EQ(symbology.TakeAttributes(With({c.attribute})), c.accepted)
            << std::string(c.attribute->GetName().View().begin(), c.attribute->GetName().View().end());
    }
}

// A second TakeAttributes changes only the attributes it carries: the height follows the new list
// while the module size from the first call remains.
TEST(Barcode1D, TakingAttributesAgainKeepsWhatIsAbsent)
{
    TestLinear symbology;
    ASSERT_TRUE(symbology.TakeAttributes(With({Real(u"height", u"12"), Real(u"modulesize", u"0.3")})));
    ASSERT_TRUE(symbology.TakeAttributes(With({Real(u"height", u"20")})));
    EXPECT_DOUBLE_EQ(symbology.GetHeight(), 20.0);
    EXPECT_DOUBLE_EQ(symbology.GetModuleSize(), 0.3);
}

TEST(Barcode1D, BarsAndFontSize)
{
    TestLinear symbology;
    Matrix matrix;
    symbology.Start(matrix);
    symbology.Bar(-3.0);
    symbology.Bar(0.0);
    ASSERT_EQ(matrix.Bars().size(), 2u);
    EXPECT_EQ(matrix.Bars()[0].y, -3.0);
    EXPECT_EQ(matrix.Bars()[0].height, 3.0);
    EXPECT_EQ(matrix.Bars()[1].y, 0.0);
    EXPECT_EQ(matrix.Bars()[1].height, 10.0);
    // SetFontSize takes points and GetFontSize gives millimetres: 12 × 25.4 / 72 ≈ 4.2333.
    symbology.SetFontSize(12.0);
    EXPECT_NEAR(symbology.GetFontSize(), 4.2333, 1e-4);
}

TEST(Barcode1D, LongTextsAreRefusedBeforeEncodingWithTheirOwnCode)
{
    // Every linear family, not only EAN, refuses a text over the bound with
    // a code and a text of its own, not EAN's "too long".
    for (const char16_t* type : {u"Code 128", u"Code 39", u"Interleaved 2 of 5", u"Codabar", u"Postnet"}) {
        auto barcode = testing::MakeBarcode(type);
        Error made;
        Implementation* implementation = barcode->GetImplementation(made);
        ASSERT_NE(implementation, nullptr) << testing::Narrow(WideString(type));
        // Texts just over the bound and far over it are refused the same way, and the matrix is
        // left without bars.
        for (const int32_t length : {Barcode1D::kMaxTextLength + 1, 100000}) {
            Matrix matrix;
            Error error;
            EXPECT_FALSE(implementation->Encode(WideString(std::u16string(length, u'1')), matrix, &error));
            EXPECT_EQ(error.code, kErrorLinearTextTooLong) << testing::Narrow(WideString(type));
            EXPECT_EQ(error.text, u"Barcode text longer than 256 characters") << testing::Narrow(WideString(type));
            EXPECT_TRUE(matrix.Bars().empty());
        }
    }
}

TEST(Barcode1D, RenderToRasterGivesTheSizeInMillimetres)
{
    TestLinear symbology;
    // At 300 dpi a 0.254 mm module is 3 pixels and a 2.54 mm height is 30 rows.
    ASSERT_TRUE(symbology.TakeAttributes(With({Real(u"modulesize", u"0.254"), Real(u"height", u"2.54")})));
    KelvGraphics::RasterMono raster;
    double width = -1.0;
    double height = -1.0;
    ASSERT_TRUE(symbology.RenderToRaster(u"12", raster, nullptr, width, height, 300.0, 45));
    // A rotation of 45 is not a multiple of 90, so it becomes 0.
    EXPECT_EQ(symbology.GetRotation(), 0);
    // Bars at 0 and 0.508 mm, one module wide: 0.762 mm, 9 pixels.
    EXPECT_EQ(raster.GetWidth(), 9);
    EXPECT_EQ(raster.GetHeight(), 30);
    EXPECT_NEAR(width, 0.762, 1e-9);
    EXPECT_NEAR(height, 2.54, 1e-9);
    // -90 normalizes to 270, a quarter turn, so the raster's width becomes the bars' 30-pixel
    // height.
    EXPECT_TRUE(symbology.RenderRotatedToRaster(u"12", raster, nullptr, 300.0, 300.0, -90, 0));
    EXPECT_EQ(symbology.GetRotation(), 270);
    EXPECT_EQ(raster.GetWidth(), 30);
}

TEST(Barcode1D, ModuleSizeToFitScalesTheModule)
{
    TestLinear symbology;
    ASSERT_TRUE(symbology.TakeAttributes(With({Real(u"modulesize", u"0.5")})));
    double module = -1.0;
    double height = -1.0;
    // "12" spans 3 modules = 1.5 mm; to fill 3 mm the module doubles.
    symbology.ModuleSizeToFit(u"12", 3.0, 7.0, module, height);
    EXPECT_DOUBLE_EQ(module, 1.0);
    EXPECT_EQ(height, 7.0);
}

} // namespace
} // namespace KelvBarcode
