// Fonts: fallback metrics, the aliases and point sizes that resolving
// applies, widths with a typeface, a type resource or neither, equality,
// PANOSE, layout XML, and the catalogue's choice of a typeface.
#include "render/document/resources/oxa_font.h"

#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_fragment.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/resources/oxa_resource_test_support.h"
#include "render/document/resources/oxa_type_resource.h"
#include "render/document/resources/oxa_typeface.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using oxatest::FromXml;
using oxatest::TestCatalog;
using oxatest::TestTypeface;
using oxatest::WriteXml;

namespace {

// Gathers the widths GetCharWidths fills into a vector so a whole line can be compared at once. It
// also checks the call's result, which the font returns as true even for empty text.
std::vector<double> Widths(const OxaFont& font, const char16_t* text, double* firstOffset = nullptr)
{
    OxaDoubleArray widths;
    EXPECT_TRUE(font.GetCharWidths(widths, OxaWString(text), firstOffset));
    return std::vector<double>(widths.GetData(), widths.GetData() + widths.GetCount());
}

// Builds a face description for the test catalogue. The resolving test below shows the two ratios
// at work: with 0.85 and 0.9, a size-10 font gets a size ratio of 0.85, and its ascent and height
// metric both come out as 10 x 0.9 = 9.
OxaTypefaceInfo Face(uint32_t style, int32_t weight, double emRatio = 0.9, double baselineRatio = 0.8)
{
    OxaTypefaceInfo info;
    info.style = style;
    info.weight = weight;
    info.emRatio = emRatio;
    info.baselineRatio = baselineRatio;
    return info;
}

// A driver that measures with the given catalogue and type resources.
class MeasuringDriver : public OxaDriver {
public:
    // Either pointer may be null. The type-resource test passes a null manager, so resolving
    // attaches a type resource but no typeface.
    explicit MeasuringDriver(OxaTypeManager* manager, OxaTypeResourceTable* types = nullptr)
    {
        SetTypeManager(manager);
        SetTypeResourceTable(types);
    }
};

// With no typeface every metric comes from the fixed ratios. At the default size of 10, the Arial
// height is 10 x 0.810589 = 8.10589, Courier gives 7.35, any other face gives 6.6, and a character
// is 10 x 0.6 = 6 wide.
TEST(OxaFont, FallbackMetricsWithoutTypeface)
{
    const struct {
        const char16_t* name;
        double ratio;
        double height;
    } cases[] = {
        {u"Arial", 0.894854, 8.10589},
        {u"Arial Narrow", 0.894854, 8.10589},
        {u"Courier New", 0.88289, 7.35},
        {u"courier", 0.88289, 7.35},
        {u"Times New Roman", 0.8, 6.6},
    };
    // "Arial Narrow" and the lowercase "courier" still get their family's ratios. So the face test
    // ignores case and finds the word inside a longer name.
    for (const auto& test : cases) {
        OxaFont font;
        font.SetName(OxaWString(test.name));
        EXPECT_DOUBLE_EQ(font.GetSizeRatio(), test.ratio);
        EXPECT_DOUBLE_EQ(font.GetPointSize(), 10.0);
        EXPECT_NEAR(font.GetHeightMetric(), test.height, 1e-9);
        EXPECT_DOUBLE_EQ(font.GetAscent(), 7.5);
        EXPECT_DOUBLE_EQ(font.GetPtSize(), 10.0 * test.ratio);
        double width = 0;
        EXPECT_TRUE(font.GetCharWidth(u'x', width));
        EXPECT_DOUBLE_EQ(width, 6.0);
    }
    // A set cell2char wins over the name-based ratio.
    OxaFont font;
    font.SetCell2Char(OxaUnit(0.5));
    EXPECT_DOUBLE_EQ(font.GetSizeRatio(), 0.5);
    font.SetSize(OxaUnit(-12.0)); // a point size still to be divided
    // GetPointSize divides: -(-12) / 0.5 = 24. GetPtSize returns -size directly: 12.
    EXPECT_DOUBLE_EQ(font.GetPointSize(), 24.0);
    EXPECT_DOUBLE_EQ(font.GetPtSize(), 12.0);
}

TEST(OxaFont, PtSizeWaitsForTheRatio)
{
    // A size of 0 with a ptsize attribute stores the point size negated, waiting for a ratio.
    auto font = FromXml<OxaFont>("<font name=\"Garamond\" size=\"0\" ptsize=\"12\"/>");
    EXPECT_DOUBLE_EQ(font->GetSize().value, -12.0);
    font->ResolveTypeface(nullptr);
    // With a null driver there is no typeface, so Garamond uses the fallback ratio of 0.8.
    EXPECT_DOUBLE_EQ(font->GetSize().value, 15.0); // 12 / 0.8
    // Ignored when size and cell2char are both set already.
    auto fixed = FromXml<OxaFont>("<font size=\"11\" cell2char=\"0.9\" ptsize=\"12\"/>");
    EXPECT_DOUBLE_EQ(fixed->GetSize().value, 11.0);
    // "size" keeps points only.
    auto millimetres = FromXml<OxaFont>("<font size=\"10,mm\"/>");
    // 10 mm becomes 10 x 72 / 25.4 ≈ 28.35 points, and the unit is dropped.
    EXPECT_NEAR(millimetres->GetSize().value, 10 * 72 / 25.4, 1e-9);
    EXPECT_EQ(millimetres->GetSize().unit, kOxaUnitNone);
}

// Traced cases: suffixes are cut from the end, Italic before Bold, each at most once and in any
// case. That is why "Arial_bold_BOLD" loses only "_BOLD" and keeps "bold" in the face. An alias
// starting with "$" changes nothing. Signed style words add or remove one flag, while unsigned
// words replace the whole style. The weight moves to 400 or 700 only where bold is removed or
// added.
TEST(OxaFont, AliasesAppliedWhenResolved)
{
    const struct {
        const char* nameAlias;
        const char* styleAlias;
        const char* ptSizeAlias;
        uint32_t styleBefore;
        int32_t weightBefore;
        const char16_t* face;
        uint32_t style;
        int32_t weight;
        double size;
    } cases[] = {
        // The weight follows the style only where a style alias is applied.
        {"Times_New_Roman_Bold_Italic", nullptr, nullptr, 0, 0, u"Times New Roman", OxaFont::kBold | OxaFont::kItalic,
            0, 10},
        {"Arial_Underline", nullptr, nullptr, 0, 0, u"Arial", OxaFont::kUnderline, 0, 10},
        {"Arial_Bold", nullptr, nullptr, OxaFont::kBold, 700, u"Arial", OxaFont::kBold, 700, 10},
        {"Arial_bold_BOLD", nullptr, nullptr, 0, 0, u"Arial bold", OxaFont::kBold, 0, 10},
        {"$Helvetica", nullptr, nullptr, 0, 0, u"Arial", 0, 0, 10},
        {nullptr, "+italic-bold", nullptr, OxaFont::kBold, 700, u"Arial", OxaFont::kItalic, 400, 10},
        {nullptr, " -ITALIC +underline", nullptr, OxaFont::kItalic, 0, u"Arial", OxaFont::kUnderline, 0, 10},
        {nullptr, "bold italic", nullptr, OxaFont::kUnderline, 0, u"Arial", OxaFont::kBold | OxaFont::kItalic, 700, 10},
        {nullptr, "$bold", nullptr, 0, 0, u"Arial", 0, 0, 10},
        // A point size of n is a character height: divided by the ratio.
        {nullptr, nullptr, "12", 0, 0, u"Arial", 0, 0, 12 / 0.894854},
        {nullptr, nullptr, "-9", 0, 0, u"Arial", 0, 0, 9 / 0.894854},
        {nullptr, nullptr, "0", 0, 0, u"Arial", 0, 0, 10},
        {nullptr, nullptr, "$12", 0, 0, u"Arial", 0, 0, 10},
    };
    // Each case starts from a default Arial font and resolves with no driver. Only the aliases
    // act, and the Arial fallback ratio of 0.894854 divides the point-size alias. A sign on that
    // alias is ignored, and 0 leaves the size alone.
    for (const auto& test : cases) {
        OxaFont font;
        font.SetStyle(test.styleBefore);
        font.SetWeight(test.weightBefore);
        if (test.nameAlias) {
            font.SetNameAlias(test.nameAlias);
        }
        if (test.styleAlias) {
            font.SetStyleAlias(test.styleAlias);
        }
        if (test.ptSizeAlias) {
            font.SetPtSizeAlias(test.ptSizeAlias);
        }
        font.ResolveTypeface(nullptr);
        // The aliases are joined into one label, so a failing case names itself.
        const std::string label = std::string(test.nameAlias ? test.nameAlias : "")
            + (test.styleAlias ? test.styleAlias : "") + (test.ptSizeAlias ? test.ptSizeAlias : "");
        EXPECT_EQ(font.GetName().Str(), test.face) << label;
        EXPECT_EQ(font.GetStyle(), test.style) << label;
        EXPECT_EQ(font.GetWeight(), test.weight) << label;
        EXPECT_NEAR(font.GetSize().value, test.size, 1e-9) << label;
    }
}

// Every drawing resolves the fonts again: the second time gives the font of
// the first.
TEST(OxaFont, ResolvingAgainChangesNothing)
{
    // The first resolve cuts "_Bold" from the alias, adds italic and divides the point size. A
    // later resolve that re-applied any of these would change the name, the style or the size, and
    // Equals would catch it.
    TestCatalog catalog;
    catalog.AddFace(u"Times New Roman", 0, Face(OxaFont::kBold, 700, 0.85, 0.9));
    OxaDriver driver;
    driver.SetTypeManager(&catalog);
    OxaFont font;
    font.SetNameAlias("Times_New_Roman_Bold");
    font.SetStyleAlias("+italic");
    font.SetPtSizeAlias("12");
    font.ResolveTypeface(&driver);
    const OxaFont first(font);
    for (int pass = 0; pass < 3; ++pass) {
        font.ResolveTypeface(&driver);
        // Equals leaves the typeface pointer out, so it is compared separately below.
        EXPECT_TRUE(font.Equals(first)) << "pass " << pass << ": " << oxatest::WriteXml(font);
        EXPECT_EQ(font.GetTypeface(), first.GetTypeface());
    }
    EXPECT_EQ(font.GetName().Str(), u"Times New Roman");
    EXPECT_NE(font.GetTypeface(), nullptr);
}

TEST(OxaFont, ResolvingAttachesTypefaceAndTypeResource)
{
    TestCatalog catalog;
    // The regular face alone knows a width for 'a'. The bold face measures nothing, which matters
    // once the aliased font lands on the regular face.
    TestTypeface* regular = catalog.AddFace(u"Times New Roman", 0, Face(0, 400, 0.85, 0.9), {{u'a', 0.5}});
    TestTypeface* bold = catalog.AddFace(u"Times New Roman", 0, Face(OxaFont::kBold, 700, 0.85, 0.9));
    OxaTypeResourceTable types;
    auto* widths = static_cast<OxaTypeResource*>(types.CreateChild("typeface"));
    // The lowercase name still matches "Times New Roman", and only the bold style does. So the
    // plain font below finds no type resource.
    widths->SetName(u"times new roman");
    widths->SetStyle(OxaTypeResource::kBold);
    MeasuringDriver driver(&catalog, &types);

    OxaFont font;
    font.SetName(u"Times New Roman");
    font.SetStyle(OxaFont::kBold | OxaFont::kUnderline); // underline is above the low byte
    font.ResolveTypeface(&driver);
    EXPECT_EQ(font.GetTypeface(), bold);
    EXPECT_EQ(font.GetTypeResource(), widths);
    // The attached typeface's ratio of 0.85 replaces the fallback of 0.8 for a face that is
    // neither Arial nor Courier.
    EXPECT_DOUBLE_EQ(font.GetSizeRatio(), 0.85);
    EXPECT_DOUBLE_EQ(font.GetAscent(), 9.0);
    EXPECT_DOUBLE_EQ(font.GetHeightMetric(), 9.0);

    // A name alias that changes the face keeps the point size: cell2char
    // becomes the typeface's ratio.
    OxaFont aliased;
    aliased.SetNameAlias("Times_New_Roman");
    // A negative size is a point size of 17 still to be divided.
    aliased.SetSize(OxaUnit(-17.0));
    aliased.ResolveTypeface(&driver);
    EXPECT_EQ(aliased.GetTypeface(), regular);
    EXPECT_EQ(aliased.GetTypeResource(), nullptr); // looked up by the name before the alias
    EXPECT_DOUBLE_EQ(aliased.GetCell2Char().value, 0.85);
    // 17 / 0.85 = 20 for the cell height. GetPtSize multiplies back: 20 x 0.85 = 17.
    EXPECT_DOUBLE_EQ(aliased.GetSize().value, 20.0);
    EXPECT_DOUBLE_EQ(aliased.GetPtSize(), 17.0);
    double width = 0;
    aliased.GetCharWidth(u'a', width);
    // 20 x 0.5 from the regular face's width for 'a'.
    EXPECT_DOUBLE_EQ(width, 10.0);
    aliased.GetCharWidth(u'\u4e00', width); // a character the face cannot measure
    // The typeface's default width of 0.8 times the size of 20.
    EXPECT_DOUBLE_EQ(width, 16.0);
}

TEST(OxaFont, WidthsFromTheTypeface)
{
    TestCatalog catalog;
    // At size 20 these fractions give a = 10, b = 12, space = 5 and i = 4.
    catalog.AddFace(u"Arial", 0, Face(0, 400), {{u'a', 0.5}, {u'b', 0.6}, {u' ', 0.25}, {u'i', 0.2}});
    MeasuringDriver driver(&catalog);
    OxaFont font;
    font.SetSize(OxaUnit(20.0));
    font.ResolveTypeface(&driver);
    ASSERT_NE(font.GetTypeface(), nullptr);
    EXPECT_EQ(Widths(font, u"ab a"), (std::vector<double> {10, 12, 5, 10}));
    // Empty text yields no widths but still succeeds.
    EXPECT_TRUE(Widths(font, u"").empty());

    font.SetSpaceWidth(OxaUnit(3.0));
    font.SetLetterSpacing(OxaUnit(1.0));
    font.SetHorizontalScale(OxaUnit(0.5));
    // The scale halves both glyph widths and the space width, and then the letter spacing is added
    // unscaled. For example, a = 10 x 0.5 + 1 = 6 and space = 3 x 0.5 + 1 = 2.5.
    EXPECT_EQ(Widths(font, u"ab a"), (std::vector<double> {6, 7, 2.5, 6}));

    // A uniform width centres each glyph in its cell: the cells add up to
    // n x U from the first offset.
    OxaFont uniform;
    uniform.SetSize(OxaUnit(20.0));
    // Each character gets a 12-point cell. The glyphs 'a' (10) and 'i' (4) sit centred in it at
    // offsets 1 and 4.
    uniform.SetUniformWidth(OxaUnit(12.0));
    uniform.ResolveTypeface(&driver);
    double offset = -1;
    const std::vector<double> cells = Widths(uniform, u"ai", &offset);
    EXPECT_DOUBLE_EQ(offset, 1.0); // (12 - 10) / 2
    // With firstOffset, the first width runs from glyph 'a' to glyph 'i': 12 - 1 + 4 = 15. The
    // last width ends at the cell edge: 12 - 4 = 8. Together with the offset, 1 + 15 + 8 = 24 = 2
    // x 12.
    EXPECT_EQ(cells, (std::vector<double> {12 - 1 + 4, 12 - 4}));
    // Without firstOffset, the first width is 16 and the widths still add up to 24.
    EXPECT_EQ(Widths(uniform, u"ai"), (std::vector<double> {12 + 4, 12 - 4}));

    // Superscript and subscript are 0.63 of the width.
    font.SetStyle(OxaFont::kSuperscript);
    font.SetLetterSpacing(OxaUnit());
    font.SetHorizontalScale(OxaUnit(1.0));
    // Letter spacing and scale are reset so only the 0.63 factor shows: 10 x 0.63 = 6.3.
    EXPECT_EQ(Widths(font, u"a"), (std::vector<double> {10 * 0.63}));
    double width = 0;
    font.GetCharWidth(u'a', width);
    EXPECT_DOUBLE_EQ(width, 10 * 0.63);

    // A character the face cannot measure: the fallback for the whole text.
    EXPECT_EQ(Widths(font, u"a\u4e00"), (std::vector<double> {20 * 0.6 * 0.63, 20 * 0.6 * 0.63}));
}

TEST(OxaFont, WidthsFromATypeResource)
{
    OxaTypeResourceTable types;
    auto* resource = static_cast<OxaTypeResource*>(types.CreateChild("typeface"));
    resource->SetName(u"Garamond");
    // Widths are in thousandths of the size: 500 at size 10 gives 5 points.
    resource->SetUnits(1000);
    resource->SetWidth(u'a', 500);
    resource->SetWidth(u'b', 400);

    // Without a typeface the text starts at point size x 0.6 and the type
    // resource replaces the widths it has.
    MeasuringDriver noManager(nullptr, &types);
    OxaFont font;
    font.SetName(u"Garamond");
    font.ResolveTypeface(&noManager);
    ASSERT_EQ(font.GetTypeResource(), resource);
    EXPECT_EQ(font.GetTypeface(), nullptr);
    // 'c' is not in the resource, so it keeps the fallback of 10 x 0.6 = 6.
    EXPECT_EQ(Widths(font, u"abc"), (std::vector<double> {5, 4, 6}));

    // With a typeface its widths are replaced the same way.
    TestCatalog catalog;
    catalog.AddFace(u"Garamond", 0, Face(0, 400), {{u'a', 0.3}, {u'b', 0.3}, {u'c', 0.3}});
    MeasuringDriver driver(&catalog, &types);
    font.ResolveTypeface(&driver);
    ASSERT_NE(font.GetTypeface(), nullptr);
    // The typeface gives 0.3 x 10 = 3 for each character. The resource overrides 'a' and 'b' only.
    EXPECT_EQ(Widths(font, u"abc"), (std::vector<double> {5, 4, 3}));

    // Units 0: the resource has no widths to give.
    resource->SetUnits(0);
    EXPECT_EQ(Widths(font, u"abc"), (std::vector<double> {3, 3, 3}));
}

TEST(OxaFont, EqualityCountsEveryAttribute)
{
    // A base letter spacing of 0.1 lets the next cases test the tolerance both inside and outside
    // it.
    OxaFont base;
    base.SetLetterSpacing(OxaUnit(0.1));
    const struct {
        const char* what;
        void (*change)(OxaFont&);
        bool equal;
    } cases[] = {
        {"id", [](OxaFont& f) { f.SetId(5); }, true},
        {"letter spacing within 0.0005", [](OxaFont& f) { f.SetLetterSpacing(OxaUnit(0.1004)); }, true},
        {"letter spacing", [](OxaFont& f) { f.SetLetterSpacing(OxaUnit(0.2)); }, false},
        {"name", [](OxaFont& f) { f.SetName(u"arial"); }, false},
        {"style", [](OxaFont& f) { f.SetStyle(OxaFont::kItalic); }, false},
        {"charset", [](OxaFont& f) { f.SetCharset(2); }, false},
        {"type", [](OxaFont& f) { f.SetType(OxaFont::kDevice); }, false},
        {"size", [](OxaFont& f) { f.SetSize(OxaUnit(11)); }, false},
        {"horizontal scale", [](OxaFont& f) { f.SetHorizontalScale(OxaUnit(0.9)); }, false},
        {"uniform width", [](OxaFont& f) { f.SetUniformWidth(OxaUnit(3)); }, false},
        {"space width", [](OxaFont& f) { f.SetSpaceWidth(OxaUnit(3)); }, false},
        {"weight", [](OxaFont& f) { f.SetWeight(700); }, false},
        {"cell2char", [](OxaFont& f) { f.SetCell2Char(OxaUnit(0.7)); }, false},
        {"panose", [](OxaFont& f) { f.ParsePanose("2,11"); }, false},
        {"name alias", [](OxaFont& f) { f.SetNameAlias("Arial"); }, false},
        {"style alias", [](OxaFont& f) { f.SetStyleAlias("bold"); }, false},
        {"point-size alias", [](OxaFont& f) { f.SetPtSizeAlias("12"); }, false},
    };
    // Each case checks Equals in both directions, so a one-sided comparison would show.
    for (const auto& test : cases) {
        OxaFont changed(base);
        test.change(changed);
        EXPECT_EQ(base.Equals(changed), test.equal) << test.what;
        EXPECT_EQ(changed.Equals(base), test.equal) << test.what;
    }

    // Fonts that size or match differently stay apart in the table.
    OxaFontTable table;
    OxaFont first, second;
    second.SetCell2Char(OxaUnit(0.7));
    // The two fonts differ only in cell2char, which is enough for the table to keep two entries.
    EXPECT_NE(table.FindOrAdd(first), table.FindOrAdd(second));
    EXPECT_EQ(table.GetCount(), 2);
}

TEST(OxaFont, Panose)
{
    OxaFont font;
    // Blanks after commas are accepted, and numbers beyond the tenth are dropped.
    font.ParsePanose("2, 11,6,4,2,2,2,2,2,4,9,9");
    EXPECT_EQ(font.FormatPanose().Str(), "2,11,6,4,2,2,2,2,2,4");
    font.ParsePanose("3,x,300");
    // Parsing clears all ten bytes first. A non-number reads as 0, and 300 keeps only its low
    // byte: 300 - 256 = 44.
    EXPECT_EQ(font.FormatPanose().Str(), "3,0,44,0,0,0,0,0,0,0");

    const uint8_t zero[10] = {};
    const uint8_t wanted[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 4};
    const uint8_t near[10] = {2, 11, 6, 4, 2, 2, 2, 2, 2, 5};
    const uint8_t partial[10] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
    // An all-zero wanted record gives the fixed distance of 2550, however close the candidate is.
    EXPECT_EQ(OxaPanoseDistance(near, zero), 2550);
    EXPECT_EQ(OxaPanoseDistance(wanted, wanted), 0);
    // Only the last digit differs, by 1, and sqrt(1) = 1.
    EXPECT_EQ(OxaPanoseDistance(near, wanted), 1);
    // Only the third digit is set in both records: 6 - 3 = 3.
    EXPECT_EQ(OxaPanoseDistance(partial, wanted), 3); // only digits set in both count
}

// A type KvDF holds that no name stands for reads as TrueType, which is
// what its text says; named types are kept.
TEST(OxaFont, KvdfTypesWithoutNameReadAsTrueType)
{
    // The stored value 9 has no type name, while 3 is kDevice. Font 1 comes from the document's
    // default resources.
    for (const auto& [stored, read] : {std::pair {9, OxaFont::kTrueType}, std::pair {3, OxaFont::kDevice}}) {
        OxaDocument document;
        document.EnsureDefaultResources();
        document.AppendNew<OxaPage>();
        document.GetFontTable()->FindById(1)->SetType(stored);
        OxaDocument back;
        ASSERT_TRUE(oxatest::LoadBytes(back, oxatest::SaveKvdf(document)));
        ASSERT_NE(back.GetFontTable()->FindById(1), nullptr);
        EXPECT_EQ(back.GetFontTable()->FindById(1)->GetType(), read) << stored;
    }
}

TEST(OxaFont, LayoutXml)
{
    OxaFont font;
    // By default only attributes that differ from a default font are written, so a default font
    // writes a bare tag. Passing false writes every attribute.
    EXPECT_EQ(WriteXml(font), "\r\n<font/>");
    EXPECT_EQ(WriteXml(font, false),
        "\r\n<font id=\"0\" name=\"Arial\" style=\"normal\" charset=\"ansi\" type=\"truetype\" size=\"10.0\" "
        "horizontalscale=\"1.0\" letterspacing=\"0.0\" uniformwidth=\"0.0\" spacewidth=\"0.0\" cell2char=\"0.0\" "
        "weight=\"0\" panose=\"0,0,0,0,0,0,0,0,0,0\" namealias=\"\" stylealias=\"\" ptsizealias=\"\"/>");

    // Bold at 700 and regular at 400 never write their weight; ptsize only
    // with cell2char.
    OxaFont bold;
    bold.SetStyle(OxaFont::kBold | OxaFont::kSmallCaps);
    bold.SetWeight(700);
    bold.SetCell2Char(OxaUnit(0.8));
    bold.SetCharset(99);
    EXPECT_EQ(
        WriteXml(bold), "\r\n<font style=\"bold|smallcaps\" charset=\"default\" cell2char=\"0.8\" ptsize=\"8.0\"/>");
    OxaFont regular;
    regular.SetWeight(400);
    EXPECT_EQ(WriteXml(regular, false).find("weight"), std::string::npos);

    // Tag and attribute names are read in any case, and an unknown style word is skipped.
    // "Eastern_Europe" maps to charset 238, and spacewidth keeps its millimetre unit, unlike size.
    auto read = FromXml<OxaFont>(
        "<FONT Name=\"Caf\xC3\xA9 Sans\" style=\"Italic|UNDERLINE|whatever\" charset=\"Eastern_Europe\" "
        "type=\"PostScript\" weight=\"600\" namealias=\"Cafe_Sans\" spacewidth=\"2,mm\"/>");
    EXPECT_EQ(read->GetName().Str(), u"Café Sans");
    EXPECT_EQ(read->GetStyle(), OxaFont::kItalic | OxaFont::kUnderline);
    EXPECT_EQ(read->GetCharset(), 238);
    EXPECT_EQ(read->GetType(), OxaFont::kPostScript);
    EXPECT_EQ(read->GetWeight(), 600);
    EXPECT_EQ(read->GetNameAlias().Str(), "Cafe_Sans");
    EXPECT_EQ(read->GetSpaceWidth().unit, kOxaUnitMm);
    // An unknown attribute is refused with false.
    EXPECT_FALSE(read->SetAttribute("colour", "red"));
    OxaString ptsize;
    EXPECT_TRUE(read->GetAttribute("ptsize", ptsize));
    EXPECT_EQ(ptsize.Str(), "8.0"); // 10 x 0.8 for a face that is neither Arial nor Courier
}

TEST(OxaTypeCatalog, ChoosesTheFaceForAFont)
{
    TestCatalog catalog;
    OxaFont font;
    // The catalogue has no faces yet, so there is nothing to return.
    EXPECT_EQ(catalog.FindTypeface(font), nullptr); // an empty catalogue

    OxaTypefaceInfo panoseFace = Face(0, 400);
    const uint8_t panose[10] = {2, 2, 6, 3, 5, 4, 5, 2, 3, 4};
    std::copy(panose, panose + 10, panoseFace.panose);
    TestTypeface* arial = catalog.AddFace(u"Arial", 0, Face(0, 400));
    TestTypeface* arialBold = catalog.AddFace(u"Arial", 0, Face(OxaFont::kBold, 700));
    TestTypeface* arialSemibold = catalog.AddFace(u"Arial", 0, Face(OxaFont::kBold, 600));
    TestTypeface* serif = catalog.AddFace(u"Serif", 0, panoseFace);

    const struct {
        const char16_t* name;
        uint32_t style;
        int32_t weight;
        uint8_t charset;
        bool withPanose;
        OxaTypeface* expected;
    } cases[] = {
        {u"Arial", 0, 0, 0, false, arial},
        {u"Arial", OxaFont::kBold, 0, 0, false, arialBold}, // weight 0 bold reads as 700
        {u"Arial", OxaFont::kBold, 600, 1, false, arialSemibold},
        {u"Arial", OxaFont::kBold, 900, 0, false, arialBold}, // same style, no such weight
        {u"Arial", OxaFont::kItalic, 0, 0, false, arial}, // no italic face
        {u"Unknown", 0, 0, 0, true, serif}, // by PANOSE
        {u"Unknown", 0, 0, 0, false, arial}, // the first family of the set
    };
    for (const auto& test : cases) {
        OxaFont wanted;
        wanted.SetName(OxaWString(test.name));
        wanted.SetStyle(test.style);
        wanted.SetWeight(test.weight);
        wanted.SetCharset(test.charset);
        if (test.withPanose) {
            wanted.SetPanose(panose);
        }
        EXPECT_EQ(catalog.FindTypeface(wanted), test.expected);
    }

    // Symbol faces serve symbol requests only: "Arial" in the symbol set
    // gets the symbol family while there is one.
    OxaFont symbolArial;
    symbolArial.SetCharset(2);
    // The only family is ANSI, so the symbol request falls back to Arial.
    EXPECT_EQ(catalog.FindTypeface(symbolArial), arial); // no symbol family yet
    TestTypeface* symbol = catalog.AddFace(u"Symbol", 2, Face(0, 400));
    EXPECT_EQ(catalog.FindTypeface(symbolArial), symbol);
    OxaFont plain;
    plain.SetName(u"Symbol");
    // A plain request for "Symbol" skips the symbol family and falls back to the first family.
    EXPECT_EQ(catalog.FindTypeface(plain), arial); // an ANSI request never gets it
    plain.SetCharset(1); // the default set matches every family
    EXPECT_EQ(catalog.FindTypeface(plain), symbol);

    // The families are Arial, Serif and Symbol. The faces are the three Arial faces, Serif and
    // Symbol.
    EXPECT_EQ(catalog.GetFamilyCount(), 3);
    EXPECT_EQ(catalog.GetTypefaceCount(), 5);
    // A family's faces are numbered in the order they were added. Index 3 of Arial is past its
    // three faces and gives null.
    EXPECT_EQ(catalog.GetFamilyTypeface(catalog.GetFamily(0), 2), arialSemibold);
    EXPECT_EQ(catalog.GetFamilyTypeface(catalog.GetFamily(0), 3), nullptr);
    EXPECT_TRUE(catalog.Clear());
    EXPECT_EQ(catalog.GetTypefaceCount(), 0);
}

TEST(OxaTypeface, NamesAndWidths)
{
    TestCatalog catalog;
    TestTypeface* times = catalog.AddFace(u"Times New Roman", 0, Face(OxaFont::kBold, 700), {{u'x', 0.5}});
    // The PostScript name joins a base family with the style: "Bold", "BoldOblique" or "Oblique".
    // An unknown family uses Helvetica.
    EXPECT_EQ(times->GetPostScriptName().Str(), "Times-Bold");
    EXPECT_EQ(times->GetStyleName().Str(), u"Bold");
    EXPECT_EQ(times->GetFullName().Str(), u"Times New Roman Bold");
    EXPECT_DOUBLE_EQ(times->GetUnderlinePosition(), 0.10595703125);
    TestTypeface* courier = catalog.AddFace(u"Courier New", 0, Face(OxaFont::kBold | OxaFont::kItalic, 0));
    EXPECT_EQ(courier->GetPostScriptName().Str(), "Courier-BoldOblique");
    EXPECT_EQ(courier->GetStyleName().Str(), u"Bold Italic");
    EXPECT_DOUBLE_EQ(courier->GetUnderlineThickness(), 0.041015625);
    TestTypeface* light = catalog.AddFace(u"Other", 0, Face(OxaFont::kItalic, 300));
    // Weight 300 names the style "Light".
    EXPECT_EQ(light->GetStyleName().Str(), u"Light Italic");
    EXPECT_EQ(light->GetPostScriptName().Str(), "Helvetica-Oblique");
    // A face outside any catalogue has an empty family name. Its PostScript name is "Helvetica"
    // even though the face is bold.
    TestTypeface loose(Face(OxaFont::kBold, 700));
    EXPECT_EQ(loose.GetPostScriptName().Str(), "Helvetica");
    EXPECT_EQ(loose.GetFamilyName().Str(), u"");

    // Widths are measured once per block and are fractions of the size;
    // a character that cannot be measured is 0.8.
    EXPECT_DOUBLE_EQ(times->GetCharWidth(u'x'), 0.5);
    EXPECT_DOUBLE_EQ(times->GetCharWidth(u'x'), 0.5);
    // Two lookups of the same character load its block only once.
    EXPECT_EQ(times->loads, 1);
    EXPECT_DOUBLE_EQ(times->GetCharWidth(u'\u0400'), OxaTypeface::kDefaultCharWidth);
    OxaDoubleArray widths;
    EXPECT_TRUE(times->GetCharWidths(10, OxaWString(u"xx"), widths));
    EXPECT_EQ(widths.GetCount(), 2);
    // Measuring stops at U+0400 and returns false.
    EXPECT_FALSE(times->GetCharWidths(10, OxaWString(u"x\u0400x"), widths));
    EXPECT_EQ(widths.GetCount(), 1); // the widths before the one it could not measure
    OxaTypeface base;
    // A plain OxaTypeface gives 0.8 for any character.
    EXPECT_DOUBLE_EQ(base.GetCharWidth(u'a'), 0.8);
}

} // namespace
