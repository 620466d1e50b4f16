/*
 * Answers metric questions for one face and picks a face for a requested font. OxaTypeface keeps a
 * cache of character widths (m_widths) that FindWidth fills on demand through LoadWidths, and
 * derives PostScript, family, style and full names from its info's family, style and weight.
 * OxaTypeCatalog owns every family and every face; a family's faces list only points at faces the
 * catalog owns. FindTypeface tries the font's name and charset, then a PANOSE match, then looser
 * families, and falls back to the catalog's first face; PickFace then chooses a face within the
 * family by style and weight.
 */
#include "render/document/resources/oxa_typeface.h"

#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/resources/oxa_font.h"

#include <algorithm>

namespace {

bool IsFamily(const OxaFontFamily* family, std::initializer_list<const char16_t*> names)
{
    if (!family) {
        return false;
    }
    return std::any_of(names.begin(), names.end(), [&](const char16_t* name) { return family->name.Equals(name); });
}

bool IsCourier(const OxaFontFamily* family)
{
    return IsFamily(family, {u"Courier", u"Courier New"});
}

// All ten digits zero stands for no PANOSE classification, so such faces and fonts are left out of
// PANOSE matching.
bool HasPanose(const uint8_t panose[10])
{
    return std::any_of(panose, panose + 10, [](uint8_t digit) { return digit != 0; });
}

} // namespace

// ---------------------------------------------------------------------------
// OxaTypeface

bool OxaTypeface::LoadWidths(const OxaWString&)
{
    // The base loader adds nothing and reports failure, so FindWidth then finds only widths
    // already in the cache.
    return false;
}

const double* OxaTypeface::FindWidth(char16_t c)
{
    if (const double* width = m_widths.Find(c)) {
        return width;
    }
    // A one-character, zero-ended text asks the loader for just this character; the cache is then
    // searched again for what the loader may have added.
    const char16_t text[] = {c, 0};
    LoadWidths(OxaWString(text));
    return m_widths.Find(c);
}

double OxaTypeface::GetCharWidth(char16_t c)
{
    const double* width = FindWidth(c);
    return width ? *width : kDefaultCharWidth;
}

bool OxaTypeface::GetCharWidthsForFont(const OxaFont& font, const OxaWString& text, OxaDoubleArray& widths)
{
    // The font's size is the scale: cached widths are multiplied by it, so a cached 0.5 at size 12
    // gives 6.
    return GetCharWidths(font.GetSize().value, text, widths);
}

bool OxaTypeface::GetCharWidths(double size, const OxaWString& text, OxaDoubleArray& widths)
{
    // Cleared first, so on failure the array holds only the widths before the first character
    // without one. A text longer than kMaxCapacity is refused before its length is cast to int32_t
    // for Reserve.
    widths.Clear();
    const std::u16string_view characters = text.View();
    if (characters.size() > static_cast<size_t>(OxaDoubleArray::kMaxCapacity)
        || !widths.Reserve(static_cast<int32_t>(characters.size()))) {
        return false;
    }
    for (char16_t c : characters) {
        const double* width = FindWidth(c);
        if (!width) {
            return false;
        }
        widths.Add(*width * size);
    }
    return true;
}

OxaString OxaTypeface::GetPostScriptName() const
{
    const OxaFontFamily* family = m_info.family;
    const bool bold = (m_info.style & kBold) != 0;
    const bool italic = (m_info.style & kItalic) != 0;
    // Bold adds 1 and italic adds 2, matching the order of each name table: bold italic Times
    // gives index 3, "Times-BoldItalic".
    const int index = (bold ? 1 : 0) + (italic ? 2 : 0);
    // Without a family every style is plain "Helvetica", while the last table below gives styled
    // Helvetica names.
    if (!family) {
        return OxaString("Helvetica");
    }
    if (IsCourier(family)) {
        static const char* const kNames[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
        return OxaString(kNames[index]);
    }
    if (IsFamily(family, {u"Times", u"Times New Roman"})) {
        static const char* const kNames[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
        return OxaString(kNames[index]);
    }
    if (IsFamily(family, {u"Palatino"})) {
        static const char* const kNames[]
            = {"Palatino-Roman", "Palatino-Bold", "Palatino-Italic", "Palatino-BoldItalic"};
        return OxaString(kNames[index]);
    }
    // Symbol has one name for every style.
    if (IsFamily(family, {u"Symbol"})) {
        return OxaString("Symbol");
    }
    static const char* const kNames[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"};
    return OxaString(kNames[index]);
}

OxaWString OxaTypeface::GetFamilyName() const
{
    return m_info.family ? m_info.family->name : OxaWString();
}

OxaWString OxaTypeface::GetFullName() const
{
    OxaWString name = GetFamilyName();
    const OxaWString style = GetStyleName();
    if (!style.IsEmpty()) {
        name.Append(u" ");
        name.Append(style);
    }
    return name;
}

OxaWString OxaTypeface::GetStyleName() const
{
    const bool italic = (m_info.style & kItalic) != 0;
    // Weight 0 lets the style bits choose the name. Any other weight must be a multiple of 100
    // from 100 to 900 and picks entry weight/100 - 1, so 600 gives "Semibold"; other weights give
    // an empty name, and GetFullName is then the family name alone.
    if (m_info.weight == 0) {
        const bool bold = (m_info.style & kBold) != 0;
        return OxaWString(bold ? (italic ? u"Bold Italic" : u"Bold") : (italic ? u"Italic" : u"Normal"));
    }
    static const char16_t* const kWeights[]
        = {u"Thin", u"Extralight", u"Light", u"Normal", u"Medium", u"Semibold", u"Bold", u"Extrabold", u"Heavy"};
    if (m_info.weight % 100 != 0 || m_info.weight < 100 || m_info.weight > 900) {
        return OxaWString();
    }
    OxaWString name(kWeights[m_info.weight / 100 - 1]);
    if (italic) {
        name.Append(u" Italic");
    }
    return name;
}

bool OxaTypeface::GetFileName(OxaWString&) const
{
    return false;
}

bool OxaTypeface::GetPfmFileName(OxaWString& path) const
{
    const OxaFontFamily* family = m_info.family;
    // Only family types 1 and 3 get a PFM path: the face's file name with its extension set to
    // pfm, which must exist. The base GetFileName fails, so the base class never yields one.
    if (!family || (family->type != 1 && family->type != 3)) {
        return false;
    }
    OxaWString file;
    if (!GetFileName(file) || !OxaSetFileExtension(file, OxaWString(u"pfm")) || !OxaFileExists(file)) {
        return false;
    }
    path = file;
    return true;
}

double OxaTypeface::GetUnderlinePosition() const
{
    // Courier families use their own underline values; every other family shares one pair.
    return IsCourier(m_info.family) ? 0.23291015625 : 0.10595703125;
}

double OxaTypeface::GetUnderlineThickness() const
{
    return IsCourier(m_info.family) ? 0.041015625 : 0.0732421875;
}

double OxaTypeface::GetStrikeoutPosition() const
{
    return -0.2587890625;
}

double OxaTypeface::GetStrikeoutThickness() const
{
    return 0.0498046875;
}

// ---------------------------------------------------------------------------
// OxaTypeCatalog

OxaTypeCatalog::~OxaTypeCatalog()
{
    // Clearing destroys every family and face, since the catalog owns both and family faces lists
    // only borrow them.
    OxaTypeCatalog::Clear();
}

bool OxaTypeCatalog::Clear()
{
    m_families.clear();
    m_faces.clear();
    return true;
}

OxaTypeface* OxaTypeCatalog::GetFamilyTypeface(const OxaFontFamily* family, int32_t index) const
{
    if (!family || index < 0 || static_cast<size_t>(index) >= family->faces.size()) {
        return nullptr;
    }
    return family->faces[static_cast<size_t>(index)];
}

OxaTypeface* OxaTypeCatalog::GetTypeface(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_faces.size()) {
        return nullptr;
    }
    return m_faces[static_cast<size_t>(index)].get();
}

OxaFontFamily* OxaTypeCatalog::GetFamily(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_families.size()) {
        return nullptr;
    }
    return m_families[static_cast<size_t>(index)].get();
}

bool OxaTypeCatalog::CharsetMatches(uint8_t requested, uint8_t family, bool defaultMatchesAll)
{
    // A family matches when its charset equals the request or when neither side is the symbol
    // charset, so a symbol family only matches a symbol request and the reverse. With
    // defaultMatchesAll, a request for the default charset matches any family.
    return (defaultMatchesAll && requested == kDefaultCharset) || requested == family
        || (requested != kSymbolCharset && family != kSymbolCharset);
}

OxaFontFamily* OxaTypeCatalog::FindFamily(const char16_t* name, uint8_t charset) const
{
    for (const auto& family : m_families) {
        // A null name takes the first family whose charset matches.
        if (CharsetMatches(charset, family->charset, true) && (!name || family->name.Equals(name))) {
            return family.get();
        }
    }
    return nullptr;
}

OxaTypeface* OxaTypeCatalog::FindByPanose(const char16_t* name, uint8_t charset, const uint8_t panose[10]) const
{
    OxaTypeface* best = nullptr;
    // 2550 is the bound a distance must beat; the comparison is strict, so on equal distances the
    // face met first stays.
    int32_t bestDistance = 2550;
    for (const auto& family : m_families) {
        if (!CharsetMatches(charset, family->charset, false) || (name && !family->name.Equals(name))) {
            continue;
        }
        for (OxaTypeface* face : family->faces) {
            // Measure runs before the info is read, so the PANOSE digits compared are those
            // present after it.
            face->Measure();
            if (!HasPanose(face->GetInfo().panose)) {
                continue;
            }
            const int32_t distance = OxaPanoseDistance(face->GetInfo().panose, panose);
            if (distance < bestDistance) {
                best = face;
                bestDistance = distance;
            }
        }
    }
    if (best) {
        return best;
    }
    // Without a PANOSE match: the first family of exactly this charset that has faces, otherwise
    // the catalog's first face (null when there is none).
    for (const auto& family : m_families) {
        if (family->charset == charset && !family->faces.empty()) {
            return family->faces.front();
        }
    }
    return GetTypeface(0);
}

OxaTypeface* OxaTypeCatalog::FindTypeface(const OxaFont& font)
{
    if (m_faces.empty()) {
        return nullptr;
    }
    // Fallback order: name with charset, PANOSE across all families, any family of the charset,
    // the name with the default charset, then the first face.
    const char16_t* name = font.GetName().c_str();
    const uint8_t charset = font.GetCharset();
    const OxaFontFamily* family = FindFamily(name, charset);
    if (!family) {
        if (HasPanose(font.GetPanose())) {
            if (OxaTypeface* face = FindByPanose(nullptr, charset, font.GetPanose())) {
                return face;
            }
        }
        family = FindFamily(nullptr, charset);
        if (!family) {
            family = FindFamily(name, kDefaultCharset);
        }
        if (!family) {
            return GetTypeface(0);
        }
    }
    OxaTypeface* face = PickFace(*family, font);
    return face ? face : GetTypeface(0);
}

OxaTypeface* OxaTypeCatalog::PickFace(const OxaFontFamily& family, const OxaFont& font)
{
    // Only the low 8 style bits are compared. A weight of 0 becomes 700 for bold and 400
    // otherwise; an exact style and weight match wins, then a style match, then the family's first
    // face.
    const uint32_t style = font.GetStyle() & 0xFF;
    int32_t weight = font.GetWeight();
    if (weight == 0) {
        weight = (style & OxaFont::kBold) != 0 ? 700 : 400;
    }
    for (OxaTypeface* face : family.faces) {
        if (face->GetInfo().style == style && face->GetInfo().weight == weight) {
            return face;
        }
    }
    for (OxaTypeface* face : family.faces) {
        if (face->GetInfo().style == style) {
            return face;
        }
    }
    return family.faces.empty() ? nullptr : family.faces.front();
}

OxaFontFamily* OxaTypeCatalog::AddFamily(const OxaWString& name, uint8_t charset, int32_t type)
{
    auto family = std::make_unique<OxaFontFamily>();
    family->name = name;
    family->charset = charset;
    family->type = type;
    m_families.push_back(std::move(family));
    return m_families.back().get();
}

OxaFontFamily* OxaTypeCatalog::AdoptFamily(
    std::unique_ptr<OxaFontFamily> family, std::vector<std::unique_ptr<OxaTypeface>> faces)
{
    // Null faces are skipped; each adopted face's info is pointed at the adopted family, and the
    // catalog takes ownership of both.
    if (!family) {
        return nullptr;
    }
    for (std::unique_ptr<OxaTypeface>& face : faces) {
        if (face) {
            face->GetInfo().family = family.get();
            m_faces.push_back(std::move(face));
        }
    }
    m_families.push_back(std::move(family));
    return m_families.back().get();
}

OxaTypeface* OxaTypeCatalog::AddTypeface(OxaFontFamily* family, std::unique_ptr<OxaTypeface> face)
{
    if (!face) {
        return nullptr;
    }
    // The raw pointer is taken before the move so the family's list can borrow it; with a null
    // family the face sits only in the catalog.
    OxaTypeface* raw = face.get();
    raw->GetInfo().family = family;
    m_faces.push_back(std::move(face));
    if (family) {
        family->faces.push_back(raw);
    }
    return raw;
}
