/*
 * Builds a catalogue of installed faces from fontconfig's cache and reads each face's metrics and
 * advance widths from its file through FreeType, as ratios of the face's cell height (ascent plus
 * descent in font units). InstalledFaces lists and sorts every scalable outline face once per
 * process. FillCatalogue files those records into families, adopting any family that NamedFamily
 * built earlier from a listing by name, together with that family's face objects. FindTypeface
 * first tries the font's name, or fontconfig's substitute for it, through NamedFamily, and
 * otherwise searches the full catalogue. Metrics are read on first use by Measure, and widths one
 * 256-code block at a time by LoadWidths.
 */
#include "render/backend/oxa_type_manager_win32.h"

#include "platform/text/unicode.h"
#include "render/document/resources/oxa_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// One face as the installed fonts describe it.
struct FaceRecord {
    std::u16string family;
    std::u16string styleName;
    std::u16string fullName;
    std::string file;
    // Face number within a collection file, kept only when it fits 0 through 0xFFFF.
    int32_t index = 0;
    // kSymbolCharset when fontconfig marks the face as a symbol font, else kAnsiCharset.
    uint8_t charset = 0;
    // 0 for an sfnt file, 3 otherwise, as FamilyType decides.
    int32_t type = 0;
    OxaTypefaceInfo info;
};

// The lines a face's file places, as fractions of the cell height.
struct LineRatios {
    // Positions are negated from the file's y-up values, so a positive one lies below the
    // baseline; 0 means the file gave none, and the getters then fall back to the catalogue's
    // default.
    double underlinePosition = 0.0;
    double underlineThickness = 0.0;
    double strikeoutPosition = 0.0;
    double strikeoutThickness = 0.0;
};

constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kSymbolCharset = 2;

// Fonts with more faces than this are not believed (a broken fontconfig
// cache); the catalogue keeps the first ones.
constexpr int kMaxFaces = 20000;

// Guards catalogue filling and reads of the enumeration count; a function-local static, so it
// exists before its first use.
std::mutex& EnumerationMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Incremented only inside InstalledFaces' one-time initialisation, and read under
// EnumerationMutex.
int g_enumerations = 0;

// Holds one FreeType library for the span of a scope; lib is checked before a face is opened and
// is released only when set.
struct FtLibrary {
    FT_Library lib = nullptr;
    FtLibrary() { FT_Init_FreeType(&lib); }
    ~FtLibrary()
    {
        if (lib) {
            FT_Done_FreeType(lib);
        }
    }
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

// Opens one face of a file; face stays null when there is no library or opening fails, and callers
// test it before use.
struct FtFace {
    FT_Face face = nullptr;
    FtFace(FT_Library lib, const std::string& file, int32_t index)
    {
        if (lib && FT_New_Face(lib, file.c_str(), index, &face) != 0) {
            face = nullptr;
        }
    }
    ~FtFace()
    {
        if (face) {
            FT_Done_Face(face);
        }
    }
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
};

// Builds a pitch-and-family byte: the low bits give the pitch (1 fixed, 2 variable) and the high
// nibble a family class taken from the PANOSE bytes. A fixed-pitch face is always modern; for
// example, a fixed face gives 0x30 | 1 = 0x31.
uint8_t PitchAndFamily(const uint8_t panose[10], bool fixed)
{
    constexpr uint8_t kFixed = 1, kVariable = 2;
    constexpr uint8_t kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40, kDecorative = 0x50;
    uint8_t family = 0;
    if (panose[0] == 2) {
        family = panose[3] == 9 ? kModern : (panose[1] >= 11 && panose[1] <= 13) ? kSwiss : kRoman;
    } else if (panose[0] == 3) {
        family = kScript;
    } else if (panose[0] == 4) {
        family = kDecorative;
    }
    if (fixed) {
        family = kModern;
    }
    return static_cast<uint8_t>(family | (fixed ? kFixed : kVariable));
}

// The metrics of a face from its file, as GDI derives its text metrics.
bool ReadFaceMetrics(FT_Face face, OxaTypefaceInfo& info, LineRatios& lines)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    // A face that reports no units per em is taken as 1000, so internal leading still has an em to
    // compare with.
    const double upem = face->units_per_EM > 0 ? face->units_per_EM : 1000.0;
    double ascent = face->ascender;
    double descent = -face->descender;
    // The OS/2 Windows ascent and descent replace FreeType's values when the table is present
    // (FreeType marks a missing one with version 0xFFFF) and they do not add up to 0.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    const double h = ascent + descent;
    // A cell of no height cannot be a divisor, so the face is left unmeasured.
    if (h <= 0) {
        return false;
    }
    // Example: ascent 1900, descent 500, 2048 units per em gives h 2400 and internal leading 352,
    // so emRatio is 2048/2400 ≈ 0.853 and baselineRatio is 1900/2400 ≈ 0.792.
    const double internalLeading = std::max(0.0, h - upem);
    double externalLeading = 0.0;
    if (hhea) {
        // The hhea line gap less what the Windows cell already adds over hhea's
        // ascender-to-descender height, never below 0. For example, a gap of 67 with hhea 1854 and
        // -434 in a 2400 cell gives 67 - 112, clamped to 0.
        externalLeading
            = std::max(0.0, double(hhea->Line_Gap) - (h - (double(hhea->Ascender) - double(hhea->Descender))));
    }
    info.emRatio = (h - internalLeading) / h;
    info.baselineRatio = (h - descent) / h;
    info.capRatio = (ascent - internalLeading) / h * 0.95;
    info.externalLeadingRatio = externalLeading / h;
    info.averageWidthRatio = os2 && os2->version != 0xFFFF ? os2->xAvgCharWidth / h : 0.0;
    info.maximumWidthRatio = hhea ? hhea->advance_Width_Max / h : face->max_advance_width / h;
    if (os2 && os2->version != 0xFFFF) {
        std::memcpy(info.panose, os2->panose, 10);
        char16_t first = static_cast<char16_t>(std::min<unsigned>(os2->usFirstCharIndex, 0xFFFF));
        char16_t last = static_cast<char16_t>(std::min<unsigned>(os2->usLastCharIndex, 0xFFFF));
        info.firstChar = first == 255 ? char16_t(32) : first;
        info.lastChar = last <= 32 ? char16_t(255) : last;
        info.breakChar = static_cast<char16_t>(os2->usBreakChar ? os2->usBreakChar : 32);
        info.defaultChar = static_cast<char16_t>(os2->usDefaultChar ? os2->usDefaultChar : 32);
        // Strikeout values are kept only when the size is positive; otherwise they stay 0 and the
        // default applies.
        if (os2->yStrikeoutSize > 0) {
            lines.strikeoutPosition = -double(os2->yStrikeoutPosition) / h;
            lines.strikeoutThickness = double(os2->yStrikeoutSize) / h;
        }
    }
    if (post && post->underlineThickness > 0) {
        lines.underlinePosition = -double(post->underlinePosition) / h;
        lines.underlineThickness = double(post->underlineThickness) / h;
    }
    info.pitchAndFamily = PitchAndFamily(info.panose, FT_IS_FIXED_WIDTH(face));
    return true;
}

// Returns the index-th string of the property as UTF-16, or empty when fontconfig has none;
// callers treat empty as the end of a list.
std::u16string FcText(FcPattern* pattern, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value) {
        return {};
    }
    return ptext::Utf8ToUtf16(reinterpret_cast<const char*>(value));
}

// The family name GDI would list: the last of fontconfig's names (the
// legacy family of faces that also carry a typographic one).
std::u16string FamilyName(FcPattern* pattern)
{
    std::u16string name;
    // At most 16 names are read. A face with no names yields an empty name, which ListFaces drops.
    for (int i = 0; i < 16; ++i) {
        std::u16string next = FcText(pattern, FC_FAMILY, i);
        if (next.empty()) {
            break;
        }
        name = std::move(next);
    }
    return name;
}

// Returns the family fontconfig would give for sans-serif after configuration and default
// substitution, or empty when nothing matches; SortFaces puts that family first.
std::u16string DefaultSansFamily()
{
    std::u16string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) {
        return family;
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        family = FamilyName(match);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    // Only the text's characters are folded to lower case, so end must be given in lower case:
    // "A.TTF" ends with ".ttf" but not with ".TTF".
    return text.size() >= end.size()
        && std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
            [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
}

// Family type 0 for an sfnt file (TrueType, or OpenType with CFF
// outlines), else 3, from what fontconfig recorded of the file.
int32_t FamilyType(FcPattern* font, std::string_view file)
{
    FcChar8* format = nullptr;
    // A face with no recorded format counts as non-sfnt.
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || !format) {
        return 3;
    }
    const std::string_view name(reinterpret_cast<const char*>(format));
    if (name == "TrueType") {
        return 0;
    }
    // CFF outlines count as sfnt only inside a file named as OpenType or TrueType; any other
    // format gives 3.
    const bool sfntFile = EndsWithNoCase(file, ".otf") || EndsWithNoCase(file, ".otc") || EndsWithNoCase(file, ".ttf")
        || EndsWithNoCase(file, ".ttc");
    return name == "CFF" && sfntFile ? 0 : 3;
}

// Orders faces as the catalogue keeps them: the first family (fontconfig's
// default sans-serif) first, then by family name; in a family by style
// flags, the weight nearest 400, then the file.
void SortFaces(std::vector<FaceRecord>& records, const std::u16string& first)
{
    // stable_sort keeps fontconfig's listing order for faces that compare equal. Weights 300 and
    // 500 are equally near 400, so neither sorts first and the file is not compared, because the
    // file decides only when the weights are equal.
    std::stable_sort(records.begin(), records.end(), [&first](const FaceRecord& a, const FaceRecord& b) {
        const bool af = a.family == first, bf = b.family == first;
        if (af != bf) {
            return af;
        }
        if (a.family != b.family) {
            return a.family < b.family;
        }
        if (a.info.style != b.info.style) {
            return a.info.style < b.info.style;
        }
        if (a.info.weight != b.info.weight) {
            return std::abs(a.info.weight - 400) < std::abs(b.info.weight - 400);
        }
        return a.file < b.file;
    });
}

// Lists the installed scalable outline faces, all of them or those that
// carry one family name (fontconfig answers every face with the name among
// its names; only those the catalogue files under it are kept), unsorted.
// Only fontconfig's cache is read: no font file is opened.
std::vector<FaceRecord> ListFaces(const std::u16string* familyOnly)
{
    std::vector<FaceRecord> records;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT,
        FC_SYMBOL, FC_OUTLINE, FC_SCALABLE, FC_FONTFORMAT, nullptr);
    FcFontSet* set = nullptr;
    if (pattern && objects) {
        // Only scalable outline faces are requested.
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
        if (familyOnly) {
            const std::string name = ptext::Utf16ToUtf8(*familyOnly);
            // fontconfig matches this name against any of a face's names; the check in the loop
            // then keeps only faces whose last name, the one FamilyName picks, equals it.
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
        }
        set = FcFontList(nullptr, pattern, objects);
    }
    // At most kMaxFaces entries of the set are read.
    for (int i = 0; set && i < set->nfont && i < kMaxFaces; ++i) {
        FcPattern* font = set->fonts[i];
        FaceRecord record;
        record.family = FamilyName(font);
        FcChar8* file = nullptr;
        if (record.family.empty() || (familyOnly && record.family != *familyOnly)
            || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) {
            continue;
        }
        record.file = reinterpret_cast<const char*>(file);
        int index = 0;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // Only indices that fit 16 bits pass, so entries whose index carries more than a face
        // number are skipped.
        if (index < 0 || index > 0xFFFF) {
            continue;
        }
        record.index = index;
        FcBool symbol = FcFalse;
        FcPatternGetBool(font, FC_SYMBOL, 0, &symbol);
        record.charset = symbol ? kSymbolCharset : kAnsiCharset;
        record.styleName = FcText(font, FC_STYLE);
        record.fullName = FcText(font, FC_FULLNAME);
        // Regular weight and roman slant stand in when fontconfig has no value.
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(font, FC_WEIGHT, 0, &weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        // fontconfig's weight is mapped to OpenType's 100–900, clamped, and then rounded to the
        // nearest hundred: 450 becomes 500 and 449 becomes 400. A weight of 600 or more sets the
        // bold flag.
        const int openType = std::clamp(static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5), 100, 900);
        record.info.weight = (openType + 50) / 100 * 100;
        record.info.style = (record.info.weight >= 600 ? OxaTypeface::kBold : 0u)
            | (slant != FC_SLANT_ROMAN ? OxaTypeface::kItalic : 0u);
        record.type = FamilyType(font, record.file);
        records.push_back(std::move(record));
    }
    if (set) {
        FcFontSetDestroy(set);
    }
    if (objects) {
        FcObjectSetDestroy(objects);
    }
    if (pattern) {
        FcPatternDestroy(pattern);
    }
    return records;
}

// The face of a record, filed under its family.
std::unique_ptr<OxaTypefaceWin32> MakeFace(const FaceRecord& record, OxaFontFamily* family)
{
    auto face = std::make_unique<OxaTypefaceWin32>(record.info, record.file, record.index);
    face->GetInfo().family = family;
    face->m_fullName = OxaWString(std::u16string_view(record.fullName));
    face->m_styleName = OxaWString(std::u16string_view(record.styleName));
    // Only type-3 faces take their full name as PostScript name; other faces leave it empty, and
    // GetPostScriptName falls back to the base class.
    if (record.type == 3 && !record.fullName.empty()) {
        face->m_postScriptName = OxaString(ptext::Utf16ToUtf8(record.fullName).c_str());
    }
    return face;
}

// The installed faces, listed once per process.
const std::vector<FaceRecord>& InstalledFaces()
{
    // The listing and sort run once, on the first call, and every later caller shares the result.
    static std::vector<FaceRecord> faces = [] {
        ++g_enumerations;
        std::vector<FaceRecord> records = ListFaces(nullptr);
        SortFaces(records, DefaultSansFamily());
        return records;
    }();
    return faces;
}

} // namespace

// Nothing is read here; the metrics come on first use through Measure.
bool OxaTypefaceWin32::Prepare()
{
    return true;
}

void OxaTypefaceWin32::Measure() const
{
    // Runs once per face even across threads. If the file cannot be opened, is not scalable or has
    // no cell height, the face keeps its catalogue info and zero line ratios, and the reading is
    // not tried again.
    std::call_once(m_measured, [this] {
        // The face lives in the catalogue, never as a const object: only
        // its first reading fills the record here.
        auto* self = const_cast<OxaTypefaceWin32*>(this);
        FtLibrary ft;
        FtFace face(ft.lib, m_file, m_faceIndex);
        // The face is read into a copy, so a failed reading leaves the stored record as it was.
        OxaTypefaceInfo info = GetInfo();
        LineRatios lines;
        if (!face.face || !FT_IS_SCALABLE(face.face) || !ReadFaceMetrics(face.face, info, lines)) {
            return;
        }
        self->GetInfo() = info;
        self->m_underlinePosition = lines.underlinePosition;
        self->m_underlineThickness = lines.underlineThickness;
        self->m_strikeoutPosition = lines.strikeoutPosition;
        self->m_strikeoutThickness = lines.strikeoutThickness;
    });
}

double OxaTypefaceWin32::GetSizeRatio() const
{
    // Each ratio getter measures first, so the base class reads filled info.
    Measure();
    return OxaTypeface::GetSizeRatio();
}

double OxaTypefaceWin32::GetHeightRatio() const
{
    Measure();
    return OxaTypeface::GetHeightRatio();
}

double OxaTypefaceWin32::GetAscentRatio() const
{
    Measure();
    return OxaTypeface::GetAscentRatio();
}

bool OxaTypefaceWin32::LoadWidths(const OxaWString& text)
{
    // Width loading is serialised. Each call opens the file afresh with its own FreeType library.
    std::lock_guard lock(m_widthMutex);
    FtLibrary ft;
    FtFace face(ft.lib, m_file, m_faceIndex);
    if (!face.face) {
        return false;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face.face, FT_SFNT_OS2));
    // The same cell height as ReadFaceMetrics, so widths are fractions of the same cell.
    double h = face.face->ascender - face.face->descender;
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        h = os2->usWinAscent + os2->usWinDescent;
    }
    if (h <= 0) {
        return false;
    }
    // Symbol fonts map their characters into the private area at 0xF000.
    bool symbolMap = false;
    // With no charmap selected (FreeType selects a Unicode one on opening when the face has it), a
    // Microsoft symbol charmap is selected if the face has one.
    if (!face.face->charmap) {
        for (int i = 0; i < face.face->num_charmaps; ++i) {
            if (face.face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
                FT_Set_Charmap(face.face, face.face->charmaps[i]);
                symbolMap = true;
                break;
            }
        }
    } else {
        symbolMap = face.face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    }
    const std::u16string_view chars(text.c_str(), text.GetLength());
    for (const char16_t c : chars) {
        // Characters that already have a width are skipped.
        if (HasWidths(c)) {
            continue;
        }
        // The whole block, so that every code of it has its own width (a
        // code the face lacks gets the advance of its missing glyph).
        const int32_t last = c | 0x00FF;
        for (int32_t code = c & 0xFF00; code <= last; ++code) {
            FT_UInt glyph = FT_Get_Char_Index(face.face, static_cast<FT_ULong>(code));
            // In a symbol charmap, codes below 0x100 are looked up again at 0xF000 plus the code.
            if (!glyph && symbolMap && code < 0x100) {
                glyph = FT_Get_Char_Index(face.face, static_cast<FT_ULong>(0xF000 | code));
            }
            // The advance as loading the unscaled, unhinted glyph gives it,
            // read from the metrics tables without the outline.
            FT_Fixed advance = 0;
            // A failed read leaves the width at 0.
            if (FT_Get_Advance(face.face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) {
                advance = 0;
            }
            // Advance in font units over the cell height: 1024 units in a cell of 2048 gives 0.5.
            SetWidth(static_cast<char16_t>(code), static_cast<double>(advance) / h);
        }
    }
    return true;
}

OxaString OxaTypefaceWin32::GetPostScriptName() const
{
    if (!m_postScriptName.IsEmpty()) {
        return m_postScriptName;
    }
    return OxaTypeface::GetPostScriptName();
}

bool OxaTypefaceWin32::GetFileName(OxaWString& path) const
{
    if (m_file.empty()) {
        return false;
    }
    path = OxaWString(std::u16string_view(ptext::Utf8ToUtf16(m_file)));
    return true;
}

double OxaTypefaceWin32::GetUnderlinePosition() const
{
    Measure();
    // A stored 0 means the file gave nothing, and the base class value is returned instead; the
    // same holds for the three getters below.
    return m_underlinePosition != 0.0 ? m_underlinePosition : OxaTypeface::GetUnderlinePosition();
}

double OxaTypefaceWin32::GetUnderlineThickness() const
{
    Measure();
    return m_underlineThickness != 0.0 ? m_underlineThickness : OxaTypeface::GetUnderlineThickness();
}

double OxaTypefaceWin32::GetStrikeoutPosition() const
{
    Measure();
    return m_strikeoutPosition != 0.0 ? m_strikeoutPosition : OxaTypeface::GetStrikeoutPosition();
}

double OxaTypefaceWin32::GetStrikeoutThickness() const
{
    Measure();
    return m_strikeoutThickness != 0.0 ? m_strikeoutThickness : OxaTypeface::GetStrikeoutThickness();
}

int OxaTypeManagerWin32::EnumerationCount()
{
    // Read under the same mutex that FillCatalogue holds.
    std::lock_guard lock(EnumerationMutex());
    return g_enumerations;
}

bool OxaTypeManagerWin32::EnumerateFonts()
{
    // Nothing is listed here; FillCatalogue lists the faces on demand.
    return true;
}

bool OxaTypeManagerWin32::FillCatalogue()
{
    // Takes the enumeration lock and then the named lock, so NamedFamily cannot list or record a
    // family while the catalogue is being filled.
    std::lock_guard lock(EnumerationMutex());
    std::lock_guard named(m_namedMutex);
    // The catalogue is filled once; later calls only report whether it holds any face.
    if (m_enumerated) {
        return GetTypefaceCount() > 0;
    }
    m_enumerated = true;
    const std::vector<FaceRecord>& records = InstalledFaces();
    // The sort keeps each family's records next to each other, so the scan takes one family per
    // step.
    for (size_t i = 0; i < records.size();) {
        // One family: its records lie together.
        size_t end = i + 1;
        while (end < records.size() && records[end].family == records[i].family) {
            ++end;
        }
        const auto listed = m_listed.find(records[i].family);
        // A family that NamedFamily built earlier is handed over with its faces, instead of being
        // made again from the records.
        if (listed != m_listed.end()) {
            AdoptFamily(std::move(listed->second.family), std::move(listed->second.faces));
            m_listed.erase(listed);
        } else {
            const OxaWString name {std::u16string_view(records[i].family)};
            OxaFontFamily* family = AddFamily(name, records[i].charset, records[i].type);
            // AddFamily may return null, and the family's faces are then skipped.
            for (size_t k = i; family && k < end; ++k) {
                AddTypeface(family, MakeFace(records[k], family));
            }
        }
        i = end;
    }
    return GetTypefaceCount() > 0;
}

const OxaFontFamily* OxaTypeManagerWin32::NamedFamily(const std::u16string& name)
{
    std::lock_guard lock(m_namedMutex);
    // Every answer, a miss (null) included, is cached by name.
    const auto it = m_named.find(name);
    if (it != m_named.end()) {
        return it->second;
    }
    // Once the catalogue is filled, the lookup goes there with the default charset.
    if (m_enumerated) {
        // The catalogue has every family, the ones listed by name among them.
        const OxaWString key {std::u16string_view(name)};
        const OxaFontFamily* family = FindFamily(key.c_str(), kDefaultCharset);
        return m_named.emplace(name, family).first->second;
    }
    // Before that, only this family's faces are listed. They are held in m_listed until
    // FillCatalogue adopts them.
    std::vector<FaceRecord> records = ListFaces(&name);
    // One family: only the order inside it matters.
    SortFaces(records, name);
    if (records.empty()) {
        return m_named.emplace(name, nullptr).first->second;
    }
    Listed listed;
    listed.family = std::make_unique<OxaFontFamily>();
    listed.family->name = OxaWString(std::u16string_view(name));
    // Charset and type come from the first record after sorting.
    listed.family->charset = records.front().charset;
    listed.family->type = records.front().type;
    for (const FaceRecord& record : records) {
        std::unique_ptr<OxaTypefaceWin32> face = MakeFace(record, listed.family.get());
        listed.family->faces.push_back(face.get());
        listed.faces.push_back(std::move(face));
    }
    const OxaFontFamily* family = listed.family.get();
    m_listed.emplace(name, std::move(listed));
    return m_named.emplace(name, family).first->second;
}

OxaWString OxaTypeManagerWin32::Substitute(const OxaWString& name)
{
    const std::u16string key(name.c_str(), name.GetLength());
    {
        // Substitutes, an empty one included, are cached by name.
        std::lock_guard lock(m_substituteMutex);
        const auto it = m_substitutes.find(key);
        if (it != m_substitutes.end()) {
            return it->second;
        }
    }
    // Computed outside the lock; if two threads compute the same name, emplace keeps the first
    // stored value.
    OxaWString found;
    if (FcPattern* pattern = FcPatternCreate()) {
        const std::string family = ptext::Utf16ToUtf8(key);
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // After configuration substitution, the pattern lists alternatives after index 0. The
        // first one that differs from the asked name and that NamedFamily finds installed is
        // taken; the search stops at a generic alias or at the end of the list.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        static const char16_t* const generic[] = {u"sans-serif", u"serif", u"monospace", u"sans", u"mono", u"cursive",
            u"fantasy", u"system-ui", u"emoji", u"math"};
        for (int i = 1; i < 256; ++i) {
            const std::u16string next = FcText(pattern, FC_FAMILY, i);
            if (next.empty() || std::any_of(std::begin(generic), std::end(generic), [&next](const char16_t* g) {
                    return next == g;
                })) {
                break;
            }
            const OxaWString candidate {std::u16string_view(next)};
            if (next != key && NamedFamily(next)) {
                found = candidate;
                break;
            }
        }
        FcPatternDestroy(pattern);
    }
    std::lock_guard lock(m_substituteMutex);
    // A miss is stored as an empty name, so later calls skip fontconfig.
    m_substitutes.emplace(key, found);
    return found;
}

OxaTypeface* OxaTypeManagerWin32::FindTypeface(const OxaFont& font)
{
    // A face name that an installed family carries, directly or through
    // fontconfig's substitution, is answered from that family alone.
    if (!font.GetName().IsEmpty()) {
        const std::u16string name(font.GetName().c_str(), font.GetName().GetLength());
        const OxaFontFamily* family = NamedFamily(name);
        if (!family) {
            const OxaWString substitute = Substitute(font.GetName());
            if (!substitute.IsEmpty()) {
                family = NamedFamily(std::u16string(substitute.c_str(), substitute.GetLength()));
            }
        }
        // A family whose charset does not match falls through to the catalogue search.
        if (family && CharsetMatches(font.GetCharset(), family->charset, true)) {
            return PickFace(*family, font);
        }
    }
    return FindInCatalogue(font);
}

OxaTypeface* OxaTypeManagerWin32::FindInCatalogue(const OxaFont& font)
{
    // Fills the catalogue on first use.
    FillCatalogue();
    // When the name is missing from the catalogue but its substitute is there, the search runs on
    // a copy renamed to the substitute; otherwise it runs on the font as given.
    if (!font.GetName().IsEmpty() && !FindFamily(font.GetName().c_str(), font.GetCharset())) {
        const OxaWString substitute = Substitute(font.GetName());
        if (!substitute.IsEmpty() && FindFamily(substitute.c_str(), font.GetCharset())) {
            OxaFont renamed(font);
            renamed.SetName(substitute);
            return OxaTypeCatalog::FindTypeface(renamed);
        }
    }
    return OxaTypeCatalog::FindTypeface(font);
}
