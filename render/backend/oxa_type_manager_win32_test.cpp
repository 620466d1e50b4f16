#include "render/backend/oxa_type_manager_win32.h"

#include "platform/text/unicode.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/resources/oxa_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace pgdi {
// The file the QImage back end draws a face with (platform/gdi-qt).
std::string ResolveFontFile(const std::u16string& face, int weight, bool italic);
} // namespace pgdi

namespace {

OxaTypeManagerWin32& Manager()
{
    static OxaTypeManagerWin32 manager;
    manager.FillCatalogue();
    return manager;
}

OxaFont MakeFont(const char16_t* name, uint32_t style, uint8_t charset = 0)
{
    OxaFont font;
    font.SetName(name);
    font.SetStyle(style);
    if (charset != 0) {
        font.SetCharset(charset);
    }
    return font;
}

std::string FileOf(const OxaTypeface* face)
{
    OxaWString path;
    if (!face || !face->GetFileName(path)) {
        return {};
    }
    return ptext::Utf16ToUtf8(std::u16string_view(path.c_str(), path.GetLength()));
}

TEST(TypeManagerWin32, OfficeNamesFindTheLiberationFacesGdiQtDraws)
{
    struct Case {
        const char16_t* name;
        const char16_t* family;
    };
    const Case cases[] = {
        {u"Arial", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
    };
    for (const Case& c : cases) {
        for (uint32_t style : {0u, 1u, 2u, 3u}) {
            const OxaFont font = MakeFont(c.name, style);
            OxaTypeface* face = Manager().FindTypeface(font);
            ASSERT_NE(face, nullptr);
            EXPECT_TRUE(face->GetFamilyName().Equals(c.family)) << ptext::Utf16ToUtf8(c.name) << " " << style;
            EXPECT_EQ(face->GetInfo().style, style);
            EXPECT_EQ(face->GetInfo().weight, (style & 1) ? 700 : 400);
            const std::string expected = pgdi::ResolveFontFile(c.name, (style & 1) ? 700 : 400, (style & 2) != 0);
            EXPECT_EQ(FileOf(face), expected) << ptext::Utf16ToUtf8(c.name) << " " << style;
        }
    }
}

TEST(TypeManagerWin32, WeightZeroWithBoldBitIsBoldAndUnknownNamesFallBackToTheFirstFamily)
{
    OxaFont font = MakeFont(u"Liberation Sans", OxaFont::kBold);
    OxaTypeface* face = Manager().FindTypeface(font);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetInfo().weight, 700);
    // A name fontconfig has no installed family for: the catalogue's first
    // family, which is fontconfig's default sans-serif.
    const OxaFont unknown = MakeFont(u"No Such Family Anywhere", 0);
    OxaTypeface* fallback = Manager().FindTypeface(unknown);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetInfo().family, Manager().GetFamily(0));
}

TEST(TypeManagerWin32, SymbolRequestsGetSymbolFamiliesOnly)
{
    const OxaFontFamily* symbol = nullptr;
    for (int32_t i = 0; i < Manager().GetFamilyCount(); ++i) {
        if (Manager().GetFamily(i)->charset == OxaTypeCatalog::kSymbolCharset) {
            symbol = Manager().GetFamily(i);
            break;
        }
    }
    if (!symbol) {
        GTEST_SKIP() << "no symbol-encoded font installed";
    }
    const OxaFont font = MakeFont(u"Arial", 0, OxaTypeCatalog::kSymbolCharset);
    OxaTypeface* face = Manager().FindTypeface(font);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetInfo().family, symbol);
    // An ANSI request never lands on a symbol family.
    EXPECT_NE(Manager().FindTypeface(MakeFont(symbol->name.c_str(), 0, 0))->GetInfo().family, symbol);
}

TEST(TypeManagerWin32, FamiliesAreUniqueAndTyped)
{
    std::set<std::u16string> names;
    for (int32_t i = 0; i < Manager().GetFamilyCount(); ++i) {
        const OxaFontFamily* family = Manager().GetFamily(i);
        EXPECT_TRUE(names.insert(std::u16string(family->name.c_str())).second);
        EXPECT_TRUE(family->type == 0 || family->type == 3);
        EXPECT_FALSE(family->faces.empty());
    }
    const OxaFontFamily* sans = Manager().FindFamily(u"Liberation Sans", 0);
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->type, 0);
    EXPECT_EQ(sans->charset, 0);
}

// The ratios and widths of Liberation Sans predicted from the font file
// read here with FreeType: H = usWinAscent + usWinDescent, internal leading
// H - units per em, advances in font units over H.
TEST(TypeManagerWin32, LiberationSansRatiosAndWidthsFollowTheFile)
{
    const OxaFont font = MakeFont(u"Liberation Sans", 0);
    OxaTypeface* face = Manager().FindTypeface(font);
    ASSERT_NE(face, nullptr);
    const std::string file = FileOf(face);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &ft), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    ASSERT_NE(os2, nullptr);
    const double h = os2->usWinAscent + os2->usWinDescent;
    const double il = h - ft->units_per_EM;
    face->Measure();
    const OxaTypefaceInfo& info = face->GetInfo();
    EXPECT_DOUBLE_EQ(info.emRatio, (h - il) / h);
    EXPECT_DOUBLE_EQ(info.baselineRatio, (h - os2->usWinDescent) / h);
    EXPECT_DOUBLE_EQ(info.capRatio, (os2->usWinAscent - il) / h * 0.95);
    EXPECT_DOUBLE_EQ(info.averageWidthRatio, os2->xAvgCharWidth / h);
    EXPECT_EQ(0, std::memcmp(info.panose, os2->panose, 10));
    EXPECT_DOUBLE_EQ(face->GetUnderlineThickness(), post->underlineThickness / h);
    EXPECT_DOUBLE_EQ(face->GetStrikeoutPosition(), -os2->yStrikeoutPosition / h);
    // Liberation Sans: 2048 units per em, winAscent 1854, winDescent 434.
    EXPECT_NEAR(info.emRatio, 2048.0 / 2288.0, 1e-12);
    for (const char16_t c : {u'A', u'i', u'W', u'\u00e9', u'\u20ac'}) {
        ASSERT_EQ(FT_Load_Char(ft, c, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        EXPECT_DOUBLE_EQ(face->GetCharWidth(c), ft->glyph->advance.x / h) << int(c);
    }
    OxaDoubleArray widths;
    EXPECT_TRUE(face->GetCharWidths(10.0, OxaWString(u"AW"), widths));
    ASSERT_EQ(widths.GetCount(), 2);
    EXPECT_DOUBLE_EQ(widths.GetAt(0), 10.0 * face->GetCharWidth(u'A'));
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
}

TEST(TypeManagerWin32, RacingFirstCallsEnumerateOnce)
{
    OxaTypeManagerWin32 manager;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&manager] { manager.FillCatalogue(); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    OxaTypeManagerWin32 second;
    EXPECT_TRUE(second.FillCatalogue());
    EXPECT_EQ(OxaTypeManagerWin32::EnumerationCount(), 1);
    EXPECT_EQ(manager.GetTypefaceCount(), second.GetTypefaceCount());
    std::set<std::u16string> names;
    for (int32_t i = 0; i < manager.GetFamilyCount(); ++i) {
        EXPECT_TRUE(names.insert(std::u16string(manager.GetFamily(i)->name.c_str())).second);
    }
    // A second call on the same manager adds nothing.
    const int32_t count = manager.GetTypefaceCount();
    EXPECT_TRUE(manager.FillCatalogue());
    EXPECT_EQ(manager.GetTypefaceCount(), count);
}

// What identifies a face across managers.
std::tuple<std::string, int32_t, uint32_t, int32_t, std::u16string> Identity(const OxaTypeface* face)
{
    if (!face) {
        return {};
    }
    const auto* win32 = dynamic_cast<const OxaTypefaceWin32*>(face);
    const OxaFontFamily* family = face->GetInfo().family;
    return {win32 ? win32->GetFile() : std::string(), win32 ? win32->GetFaceIndex() : -1, face->GetInfo().style,
        face->GetInfo().weight, family ? std::u16string(family->name.c_str()) : std::u16string()};
}

// A font named by an installed family, or by a name fontconfig substitutes
// one for, is answered from that family alone, without listing every
// installed face; and the answer is the face the filled catalogue gives,
// for every installed family, style and character set.
TEST(TypeManagerWin32, NamedFontsFindTheCatalogueFacesWithoutListingAll)
{
    OxaTypeManagerWin32 lazy;
    EXPECT_TRUE(lazy.EnumerateFonts());
    EXPECT_EQ(lazy.GetTypefaceCount(), 0);
    for (const char16_t* name : {u"Liberation Sans", u"Arial", u"Times New Roman", u"Courier New", u"DejaVu Sans"}) {
        for (uint32_t style : {0u, 1u, 2u, 3u}) {
            const OxaFont font = MakeFont(name, style);
            OxaTypeface* face = lazy.FindTypeface(font);
            ASSERT_NE(face, nullptr) << ptext::Utf16ToUtf8(name);
            EXPECT_EQ(Identity(face), Identity(Manager().FindInCatalogue(font))) << ptext::Utf16ToUtf8(name) << style;
        }
    }
    EXPECT_EQ(lazy.GetTypefaceCount(), 0) << "the catalogue was listed for named fonts";

    // Once the catalogue is filled, a face found by name before is the very
    // face the catalogue answers.
    const OxaFont sans = MakeFont(u"Liberation Sans", OxaFont::kBold);
    OxaTypeface* named = lazy.FindTypeface(sans);
    ASSERT_TRUE(lazy.FillCatalogue());
    EXPECT_EQ(lazy.FindInCatalogue(sans), named);
    EXPECT_EQ(lazy.FindTypeface(sans), named);
    EXPECT_EQ(lazy.FindFamily(u"Liberation Sans", 0), named->GetInfo().family);
}

// For every installed family and a few names none carries, every style,
// weight and character set: the face found by name is the one the filled
// catalogue answers. Each name starts on a new manager, so that its lookups
// by name come before anything fills the catalogue (a symbol request for a
// family that is not one does).
TEST(TypeManagerWin32, EveryInstalledFamilyFindsTheCatalogueFace)
{
    std::vector<std::u16string> names {u"", u"No Such Family Anywhere", u"Helvetica", u"Symbol", u"Wingdings"};
    for (int32_t i = 0; i < Manager().GetFamilyCount(); ++i) {
        names.emplace_back(Manager().GetFamily(i)->name.c_str());
    }
    for (const std::u16string& name : names) {
        OxaTypeManagerWin32 fresh;
        for (uint8_t charset : {uint8_t(0), OxaTypeCatalog::kDefaultCharset, OxaTypeCatalog::kSymbolCharset}) {
            for (uint32_t style : {0u, 1u, 2u, 3u}) {
                for (int32_t weight : {0, 300, 700}) {
                    OxaFont font = MakeFont(name.c_str(), style);
                    font.SetCharset(charset);
                    font.SetWeight(weight);
                    EXPECT_EQ(Identity(fresh.FindTypeface(font)), Identity(Manager().FindInCatalogue(font)))
                        << ptext::Utf16ToUtf8(name) << " set " << int(charset) << " style " << style << " weight "
                        << weight;
                }
            }
        }
    }
}

// Widths come from the metrics tables: the same advances as loading each
// unscaled glyph, over whole blocks (missing codes included), for a
// TrueType and, where one is installed, a CFF-outline face.
TEST(TypeManagerWin32, WidthsOfWholeBlocksAreTheGlyphAdvances)
{
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    int checked = 0;
    for (const char16_t* name : {u"Liberation Sans", u"Liberation Serif", u"Nimbus Roman", u"C059"}) {
        const OxaFont font = MakeFont(name, 0);
        OxaTypeface* face = Manager().FindTypeface(font);
        if (!face || !face->GetInfo().family || !face->GetInfo().family->name.Equals(name)) {
            continue;
        }
        const auto* win32 = dynamic_cast<const OxaTypefaceWin32*>(face);
        ASSERT_NE(win32, nullptr);
        FT_Face ft = nullptr;
        ASSERT_EQ(FT_New_Face(lib, win32->GetFile().c_str(), win32->GetFaceIndex(), &ft), 0);
        // The cell height: usWinAscent + usWinDescent, or the face's own
        // ascender and descender without an OS/2 table.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
        const double h = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0
            ? double(os2->usWinAscent + os2->usWinDescent)
            : double(ft->ascender - ft->descender);
        ASSERT_GT(h, 0.0);
        for (char32_t code = 1; code < 0x300; ++code) {
            const FT_UInt glyph = FT_Get_Char_Index(ft, code);
            ASSERT_EQ(FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
            EXPECT_DOUBLE_EQ(face->GetCharWidth(static_cast<char16_t>(code)), ft->glyph->advance.x / h)
                << ptext::Utf16ToUtf8(name) << " " << int(code);
        }
        FT_Done_Face(ft);
        ++checked;
    }
    FT_Done_FreeType(lib);
    EXPECT_GE(checked, 1);
}

} // namespace
