#include "platform/gdi-qt/qt_dc.h"

#include <QImage>

#include <fontconfig/fontconfig.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace pgdi;

namespace {

// Design metrics read straight from the font file with FreeType, as an
// oracle independent of Qt.
struct FileMetrics {
    double unitsPerEm = 0, ascender = 0, descender = 0;
    double advanceH = 0, lsbH = 0, capHeight = 0;
};

FileMetrics ReadMetrics(const std::string& file)
{
    FileMetrics m;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        return m;
    }
    if (FT_New_Face(lib, file.c_str(), 0, &face) == 0) {
        m.unitsPerEm = face->units_per_EM;
        m.ascender = face->ascender;
        m.descender = -face->descender;
        if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE) == 0) {
            m.advanceH = face->glyph->metrics.horiAdvance;
            m.lsbH = face->glyph->metrics.horiBearingX;
            m.capHeight = face->glyph->metrics.horiBearingY;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return m;
}

struct Page {
    std::unique_ptr<DeviceContext> dc = CreateMemoryDC();
    std::shared_ptr<Bitmap> bitmap;
    Page(int w, int h)
    {
        bitmap = dc->CreateCompatibleBitmap(w, h);
        dc->SelectBitmap(bitmap);
        LOGFONT f;
        f.lfHeight = -20;
        f.lfFaceName = u"DejaVu Sans";
        dc->SelectObject(f);
        dc->SetBkMode(TRANSPARENT);
    }
    bool Ink(int x, int y) const { return GetGValue(bitmap->GetPixel(x, y)) < 128; }
    bool InkInColumn(int x) const
    {
        for (int y = 0; y < bitmap->Height(); ++y) {
            if (Ink(x, y)) {
                return true;
            }
        }
        return false;
    }
    bool InkInRow(int y) const
    {
        for (int x = 0; x < bitmap->Width(); ++x) {
            if (Ink(x, y)) {
                return true;
            }
        }
        return false;
    }
    RECT InkBox() const
    {
        RECT r {9999, 9999, -1, -1};
        for (int y = 0; y < bitmap->Height(); ++y) {
            for (int x = 0; x < bitmap->Width(); ++x) {
                if (Ink(x, y)) {
                    r = {std::min<int>(r.left, x), std::min<int>(r.top, y), std::max<int>(r.right, x + 1),
                        std::max<int>(r.bottom, y + 1)};
                }
            }
        }
        return r;
    }
};

} // namespace

TEST(Fonts, FacesResolveThroughFontconfigSubstitution)
{
    struct Case {
        const char16_t* face;
        int weight;
        bool italic;
        const char* file;
    } cases[] = {
        {u"Arial", 400, false, "LiberationSans-Regular"},
        {u"Times New Roman", 400, false, "LiberationSerif-Regular"},
        {u"Courier New", 700, false, "LiberationMono-Bold"},
        {u"Arial", 400, true, "LiberationSans-Italic"},
        {u"DejaVu Sans", 700, false, "DejaVuSans-Bold"},
    };
    for (const auto& c : cases) {
        const std::string file = ResolveFontFile(c.face, c.weight, c.italic);
        EXPECT_NE(file.find(c.file), std::string::npos) << file;
    }
}

// The face a request resolves to is the one fontconfig's own match over
// every installed font gives, for names installed or not, aliases and
// generic names, in every weight and slant (run it with FONTCONFIG_FILE
// naming a configuration of many fonts to try a big font set).
TEST(Fonts, FacesAreTheOnesFontconfigMatches)
{
    auto fontconfigMatch = [](const char* family, int weight, bool italic) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string file;
        FcChar8* path = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            file = reinterpret_cast<const char*>(path);
        }
        if (match) {
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        return file;
    };
    const char* const families[] = {"Arial", "Times New Roman", "Courier New", "DejaVu Sans", "DejaVu Serif",
        "DejaVu Sans Mono", "Liberation Mono", "Helvetica", "Verdana", "Tahoma", "Symbol", "Wingdings", "MS Sans Serif",
        "Noto Sans", "Noto Serif", "Noto Sans Arabic", "Noto Sans CJK JP", "sans-serif", "serif", "monospace",
        "cursive", "No Such Family", "arial", "TimesNewRoman"};
    for (const char* family : families) {
        for (const int weight : {400, 700}) {
            for (const bool italic : {false, true}) {
                const std::u16string face(family, family + std::strlen(family));
                EXPECT_EQ(ResolveFontFile(face, weight, italic), fontconfigMatch(family, weight, italic))
                    << family << " " << weight << (italic ? " italic" : "");
            }
        }
    }
}

TEST(Text, MetricsComeFromTheFontFile)
{
    const FileMetrics fm = ReadMetrics(ResolveFontFile(u"DejaVu Sans", 400, false));
    ASSERT_GT(fm.unitsPerEm, 0);
    Page page(10, 10);
    TEXTMETRIC tm;
    ASSERT_TRUE(page.dc->GetTextMetrics(&tm));
    const double scale = 20.0 / fm.unitsPerEm;
    EXPECT_NEAR(tm.tmAscent, fm.ascender * scale, 1.0);
    EXPECT_NEAR(tm.tmDescent, fm.descender * scale, 1.0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    int width = 0;
    ASSERT_TRUE(page.dc->GetCharWidth32(u'H', u'H', &width));
    EXPECT_EQ(width, static_cast<int>(std::floor(fm.advanceH * scale + 0.5)));
    SIZE size;
    ASSERT_TRUE(page.dc->GetTextExtentPoint32(u"HHH", &size));
    EXPECT_EQ(size.cx, 3 * width);
    EXPECT_EQ(size.cy, tm.tmHeight);

    // A positive height is the cell height: ascent plus descent.
    LOGFONT cell;
    cell.lfHeight = tm.tmHeight;
    cell.lfFaceName = u"DejaVu Sans";
    page.dc->SelectObject(cell);
    TEXTMETRIC tm2;
    ASSERT_TRUE(page.dc->GetTextMetrics(&tm2));
    EXPECT_NEAR(tm2.tmHeight, tm.tmHeight, 1);
    // The em of a cell height follows the font's design cell, not the rounded one.
    const double em = tm.tmHeight * fm.unitsPerEm / (fm.ascender + fm.descender);
    EXPECT_EQ(tm2.tmInternalLeading, tm2.tmHeight - static_cast<int>(std::floor(em + 0.5)));
}

TEST(Text, ExtTextOutPlacesGlyphsOnTheBaselineAtTheGivenAdvances)
{
    const FileMetrics fm = ReadMetrics(ResolveFontFile(u"DejaVu Sans", 400, false));
    const double scale = 20.0 / fm.unitsPerEm;
    Page page(120, 60);
    page.dc->SetTextAlign(TA_BASELINE | TA_LEFT);
    const int dx[] = {17, 26, 0};
    ASSERT_TRUE(page.dc->ExtTextOut(10, 40, 0, nullptr, u"HHH", dx));
    // Each H starts its stem at its origin plus the left side bearing.
    const int lsb = static_cast<int>(std::floor(fm.lsbH * scale));
    for (int origin : {10, 27, 53}) {
        EXPECT_FALSE(page.InkInColumn(origin + lsb - 1)) << "origin " << origin;
        EXPECT_TRUE(page.InkInColumn(origin + lsb + 1)) << "origin " << origin;
    }
    // H stands on the baseline: ink ends on the row above it; the cap height
    // sets its top.
    EXPECT_TRUE(page.InkInRow(39));
    EXPECT_FALSE(page.InkInRow(40));
    const int top = 40 - static_cast<int>(std::ceil(fm.capHeight * scale));
    EXPECT_FALSE(page.InkInRow(top - 1));
    EXPECT_TRUE(page.InkInRow(top + 1));
}

TEST(Text, WhatIsMeasuredIsWhatIsDrawn)
{
    // TextOut places the characters at the widths GetCharWidth32 reports.
    const std::u16string text = u"Wavy Text, measured.";
    Page a(300, 40), b(300, 40);
    a.dc->TextOut(5, 5, text);
    std::vector<int> widths;
    for (char16_t c : text) {
        int w = 0;
        ASSERT_TRUE(b.dc->GetCharWidth32(c, c, &w));
        widths.push_back(w);
    }
    b.dc->ExtTextOut(5, 5, 0, nullptr, text, widths.data());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(a.bitmap->Pixel(x, y), b.bitmap->Pixel(x, y)) << x << "," << y;
        }
    }
    SIZE size;
    a.dc->GetTextExtentPoint32(text, &size);
    const RECT ink = a.InkBox();
    EXPECT_LE(ink.right, 5 + size.cx + 1);
    EXPECT_GT(ink.right, 5 + size.cx - 4);
}

TEST(Text, AlignmentEscapementAndDecorations)
{
    {
        // Right alignment ends the text at x.
        Page page(200, 40);
        page.dc->SetTextAlign(TA_RIGHT | TA_TOP);
        page.dc->TextOut(150, 5, u"HH");
        const RECT ink = page.InkBox();
        EXPECT_LE(ink.right, 150);
        EXPECT_GT(ink.right, 145);
    }
    {
        // 90 degrees: the text runs upward from the origin, its tops to the left.
        Page page(80, 120);
        LOGFONT f = page.dc->GetCurrentFont();
        f.lfEscapement = f.lfOrientation = 900;
        page.dc->SelectObject(f);
        page.dc->SetTextAlign(TA_BASELINE | TA_LEFT);
        page.dc->TextOut(50, 100, u"HHH");
        const RECT ink = page.InkBox();
        EXPECT_LE(ink.right, 51);
        EXPECT_GT(ink.left, 30);
        EXPECT_LE(ink.bottom, 101);
        EXPECT_LT(ink.top, 60);
    }
    {
        // Underline: a line from the baseline down (where the font file puts
        // it) across the run, also under the gaps between the stems.
        Page page(100, 40);
        LOGFONT f = page.dc->GetCurrentFont();
        f.lfUnderline = true;
        page.dc->SelectObject(f);
        page.dc->SetTextAlign(TA_BASELINE);
        page.dc->TextOut(10, 25, u"HH");
        bool below = false;
        for (int y = 25; y < 29; ++y) {
            below = below || (page.Ink(17, y) && page.Ink(25, y));
        }
        EXPECT_TRUE(below);
        EXPECT_FALSE(page.Ink(17, 21));
    }
    {
        // The opaque mode fills the cell with the background colour.
        Page page(60, 40);
        page.dc->SetBkMode(OPAQUE);
        page.dc->SetBkColor(RGB(255, 0, 0));
        page.dc->SetTextAlign(TA_TOP);
        page.dc->TextOut(5, 5, u"H");
        EXPECT_EQ(page.bitmap->GetPixel(6, 6), RGB(255, 0, 0));
        EXPECT_EQ(page.bitmap->GetPixel(4, 6), RGB(255, 255, 255));
    }
}

TEST(Text, DrawTextWrapsWithRealMetrics)
{
    Page page(200, 200);
    RECT r {10, 10, 110, 190};
    const int height = page.dc->DrawText(u"one two three four five six", r, DT_WORDBREAK | DT_CALCRECT);
    TEXTMETRIC tm;
    page.dc->GetTextMetrics(&tm);
    EXPECT_GT(height, tm.tmHeight);
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_LE(r.right, 110);
    RECT box {10, 10, 110, 190};
    page.dc->DrawText(u"one two three four five six", box, DT_WORDBREAK);
    const RECT ink = page.InkBox();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);
    EXPECT_LE(ink.bottom, 10 + height);
}

TEST(Text, DrawTextCentresASingleLineBothWays)
{
    // The cell of a single line is centred in the rectangle: for "H" the ink
    // runs from the cell's top plus ascent minus cap height to the baseline.
    const FileMetrics fm = ReadMetrics(ResolveFontFile(u"DejaVu Sans", 400, false));
    const double scale = 20.0 / fm.unitsPerEm;
    Page page(200, 100);
    TEXTMETRIC tm;
    ASSERT_TRUE(page.dc->GetTextMetrics(&tm));
    SIZE size;
    ASSERT_TRUE(page.dc->GetTextExtentPoint32(u"H", &size));
    RECT r {20, 10, 180, 90};
    page.dc->DrawText(u"H", r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    const int cellTop = 10 + (80 - tm.tmHeight) / 2;
    const int baseline = cellTop + tm.tmAscent;
    const int left = 20 + (160 - size.cx) / 2;
    const RECT ink = page.InkBox();
    EXPECT_EQ(ink.bottom, baseline);
    EXPECT_NEAR(ink.top, baseline - fm.capHeight * scale, 1.0);
    EXPECT_NEAR(ink.left, left + fm.lsbH * scale, 1.0);

    // Right and bottom alignment end the cell at the rectangle's edges.
    Page right(200, 100);
    RECT r2 {20, 10, 180, 90};
    right.dc->DrawText(u"H", r2, DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
    const RECT ink2 = right.InkBox();
    EXPECT_EQ(ink2.bottom, 90 - tm.tmDescent);
    EXPECT_LE(ink2.right, 180);
    EXPECT_GT(ink2.right, 180 - size.cx / 2);
}
