/*
 * Describes a font resource (face name, style flags, charset, type, sizes, spacing, weight, PANOSE
 * digits and three aliases) and measures text with it. A negative size holds a character (pt)
 * size; dividing it by the size ratio turns it into a cell size, and that ratio comes from
 * cell2char, the typeface or a fallback chosen by name. Resolve runs ResolveTypeface, which finds
 * the type resource, applies the name and style aliases, finds the typeface, rescales the size
 * when the aliases changed the face, and then applies the pt size alias. The width methods use the
 * typeface when it can measure, or fallback widths otherwise, and OxaFontTable holds the fonts.
 */
#include "render/document/resources/oxa_font.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/resources/oxa_type_resource.h"
#include "render/document/resources/oxa_typeface.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// KvDF property numbers. GetPropertyNumber maps names to them, ReadProperty switches on them, and
// WriteProperties writes them.
enum : int32_t {
    kPropId = 1,
    kPropName = 2,
    kPropStyle = 3,
    kPropCharset = 4,
    kPropType = 5,
    kPropSize = 6,
    kPropHorizontalScale = 7,
    kPropLetterSpacing = 8,
    kPropUniformWidth = 9,
    kPropCell2Char = 10,
    kPropWeight = 11,
    kPropPanose = 12,
    kPropSpaceWidth = 13,
};

// In the order in which the style is written and a style alias is applied.
constexpr OxaNamedValue kStyles[] = {
    {"normal", 0},
    {"bold", OxaFont::kBold},
    {"italic", OxaFont::kItalic},
    {"underline", OxaFont::kUnderline},
    {"strikeout", OxaFont::kStrikeout},
    {"outline", OxaFont::kOutline},
    {"superscript", OxaFont::kSuperscript},
    {"subscript", OxaFont::kSubscript},
    {"smallcaps", OxaFont::kSmallCaps},
};

// Stored in one byte. GetAttribute names any value missing here "default".
constexpr OxaNamedValue kCharsets[] = {
    {"ansi", 0},
    {"default", 1},
    {"symbol", 2},
    {"japanese", 128},
    {"korean", 129},
    {"korean_johab", 130},
    {"chinese_simplified", 134},
    {"chinese_traditional", 136},
    {"greek", 161},
    {"turkish", 162},
    {"vietnamese", 163},
    {"hebrew", 177},
    {"arabic", 178},
    {"baltic", 186},
    {"russian", 204},
    {"thai", 222},
    {"eastern_europe", 238},
    {"mac", 77},
    {"oem", 255},
};

// GetAttribute names an unlisted type "truetype", and ReadProperty turns one into kTrueType.
constexpr OxaNamedValue kTypes[] = {
    {"truetype", OxaFont::kTrueType},
    {"postscript", OxaFont::kPostScript},
    {"truedoc", OxaFont::kTrueDoc},
    {"device", OxaFont::kDevice},
};

// Sizes, scales and weights equal to these defaults are left out by WriteXml and WriteProperties.
constexpr double kDefaultSize = 10.0;
// ApplyStyleAlias moves the weight between these two when bold is turned on or off.
constexpr int32_t kDefaultWeightRegular = 400;
constexpr int32_t kDefaultWeightBold = 700;
// Fallback metrics of a font without typeface.
constexpr double kCourierSizeRatio = 0.88289;
constexpr double kArialSizeRatio = 0.894854;
constexpr double kOtherSizeRatio = 0.8;
constexpr double kCourierHeight = 0.735;
constexpr double kArialHeight = 0.810589;
constexpr double kOtherHeight = 0.66;
constexpr double kFallbackAscent = 0.75;
constexpr double kFallbackWidth = 0.6;
// Superscript and subscript characters are this much narrower.
constexpr double kScriptScale = 0.63;
// Letter spacings this close count as equal.
constexpr double kLetterSpacingTolerance = 0.0005;

// An empty alias, or one that starts with "$", is not applied.
bool IsSkippedAlias(const OxaString& alias)
{
    return alias.IsEmpty() || alias.c_str()[0] == '$';
}

// A null string and an empty one differ here.
bool SameBytes(const OxaString& a, const OxaString& b)
{
    return a.IsNull() == b.IsNull() && a.Str() == b.Str();
}

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// True only when the suffix, ignoring case, starts at `position` and runs exactly to the end; for
// example "Arial_Bold" at position 5 matches "_Bold".
bool EndsAt(const std::string& text, size_t position, const char* suffix)
{
    return position < text.size() && OxaCompareNoCase(text.c_str() + position, suffix) == 0
        && text.size() - position == std::strlen(suffix);
}

} // namespace

// Euclidean distance over the digits that are nonzero in both arrays, truncated; for example,
// differences of 3 and 4 give sqrt(25) = 5. The largest sum the digits can give is 10 x 255²,
// whose root is about 806, so the 2550 returned for an all-zero wanted array is larger than any
// measured distance.
int32_t OxaPanoseDistance(const uint8_t candidate[10], const uint8_t wanted[10])
{
    if (std::all_of(wanted, wanted + 10, [](uint8_t digit) { return digit == 0; })) {
        return 2550;
    }
    int64_t sum = 0;
    for (int i = 0; i < 10; ++i) {
        if (wanted[i] != 0 && candidate[i] != 0) {
            const int64_t difference = int64_t(wanted[i]) - int64_t(candidate[i]);
            sum += difference * difference;
        }
    }
    return static_cast<int32_t>(std::sqrt(static_cast<double>(sum)));
}

OxaFont::OxaFont() = default;

OxaFont::OxaFont(const OxaFont& other)
    : OxaResource(other)
{
    CopyFields(other);
}

// The id is copied as well; the parent stays.
OxaFont& OxaFont::operator=(const OxaFont& other)
{
    if (this != &other) {
        SetId(other.GetId());
        CopyFields(other);
    }
    return *this;
}

void OxaFont::CopyFields(const OxaFont& other)
{
    m_name = other.m_name;
    m_style = other.m_style;
    m_charset = other.m_charset;
    m_type = other.m_type;
    m_size = other.m_size;
    m_horizontalScale = other.m_horizontalScale;
    m_letterSpacing = other.m_letterSpacing;
    m_uniformWidth = other.m_uniformWidth;
    m_spaceWidth = other.m_spaceWidth;
    m_cell2char = other.m_cell2char;
    m_weight = other.m_weight;
    std::copy(other.m_panose, other.m_panose + 10, m_panose);
    m_nameAlias = other.m_nameAlias;
    m_styleAlias = other.m_styleAlias;
    m_ptSizeAlias = other.m_ptSizeAlias;
    m_typeface = other.m_typeface;
    m_typeResource = other.m_typeResource;
}

bool OxaFont::IsSameResource(const OxaResource& other) const
{
    // AsFont is not const, hence the cast.
    const OxaFont* font = const_cast<OxaResource&>(other).AsFont();
    return font && Equals(*font);
}

void OxaFont::Resolve(OxaDriver& driver)
{
    ResolveTypeface(&driver);
}

void OxaFont::SetPanose(const uint8_t panose[10])
{
    std::copy(panose, panose + 10, m_panose);
}

bool OxaFont::HasAnyPanose() const
{
    return std::any_of(m_panose, m_panose + 10, [](uint8_t digit) { return digit != 0; });
}

bool OxaFont::NameContains(const char* word) const
{
    return OxaFindNoCase(m_name.c_str(), word) != nullptr;
}

// ---------------------------------------------------------------------------
// Metrics

double OxaFont::GetSizeRatio() const
{
    // Order: a nonzero cell2char, then the typeface's ratio (0.8 when that is 0), then the face
    // name matched without case for Courier or Arial, then 0.8.
    if (m_cell2char.value != 0.0) {
        return m_cell2char.value;
    }
    if (m_typeface) {
        const double ratio = m_typeface->GetSizeRatio();
        return ratio != 0.0 ? ratio : kOtherSizeRatio;
    }
    if (NameContains("Courier")) {
        return kCourierSizeRatio;
    }
    if (NameContains("Arial")) {
        return kArialSizeRatio;
    }
    return kOtherSizeRatio;
}

double OxaFont::GetPointSize() const
{
    // A negative size is a pt size: -12 with ratio 0.8 gives a point size of 15.
    return m_size.value >= 0.0 ? m_size.value : -m_size.value / GetSizeRatio();
}

double OxaFont::GetPtSize() const
{
    // Inverse of GetPointSize: a size of 10 with ratio 0.8 gives 8, and a negative size gives its
    // magnitude.
    return m_size.value < 0.0 ? -m_size.value : m_size.value * GetSizeRatio();
}

double OxaFont::GetHeightMetric() const
{
    double ratio = kOtherHeight;
    if (m_typeface) {
        ratio = m_typeface->GetHeightRatio();
    } else if (NameContains("Courier")) {
        ratio = kCourierHeight;
    } else if (NameContains("Arial")) {
        ratio = kArialHeight;
    }
    return GetPointSize() * ratio;
}

double OxaFont::GetAscent() const
{
    return GetPointSize() * (m_typeface ? m_typeface->GetAscentRatio() : kFallbackAscent);
}

bool OxaFont::GetCharWidth(char16_t c, double& width) const
{
    // Uniform width first, then the typeface's width scaled by the size, then 0.6 of the point
    // size. Spacing is added before the script scale: a size of 10 with no typeface gives 6,
    // spacing 0.5 makes 6.5, and subscript makes 6.5 x 0.63 = 4.095. It always returns true.
    if (m_uniformWidth.value != 0.0) {
        width = m_uniformWidth.value;
    } else if (m_typeface) {
        width = m_size.value * m_typeface->GetCharWidth(c);
    } else {
        width = GetPointSize() * kFallbackWidth;
    }
    if (m_letterSpacing.value != 0.0) {
        width += m_letterSpacing.value;
    }
    if ((m_style & (kSuperscript | kSubscript)) != 0) {
        width *= kScriptScale;
    }
    return true;
}

bool OxaFont::GetCharWidths(OxaDoubleArray& widths, const OxaWString& text, double* firstOffset) const
{
    widths.Clear();
    const std::u16string_view characters = text.View();
    if (characters.empty()) {
        return true;
    }
    // At most kMaxCapacity characters are measured.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(characters.size(), OxaDoubleArray::kMaxCapacity));
    const double uniform = m_uniformWidth.value;
    const bool widthsResource = m_typeResource && m_typeResource->GetMode() == OxaTypeResource::kWidths;

    // The typeface path is taken only when it returns exactly one width per measured character;
    // otherwise the fallback below runs.
    if (m_typeface && m_typeface->GetCharWidths(m_size.value, text, widths) && widths.GetCount() == count) {
        if (widthsResource) {
            // The type resource overwrites typeface widths for the characters it knows.
            m_typeResource->GetWidths(text, widths, m_size.value);
        }
        if (m_spaceWidth.value != 0.0) {
            for (int32_t i = 0; i < count; ++i) {
                if (characters[static_cast<size_t>(i)] == u' ') {
                    widths.SetAt(i, m_spaceWidth.value);
                }
            }
        }
        // For example, with U = 10 and glyph widths 6 and 8, half is 2, 1, 0. With firstOffset the
        // offset is 2 and the widths are 9 and 11. Without it, half[0] is 0 and the widths are 11
        // and 9. Both pairs sum to 20.
        if (uniform != 0.0) {
            // Each glyph centred in a cell of the uniform width: half the
            // room left of glyph i moves to its left side, so that the cells
            // still add up to count x U from the first offset.
            std::vector<double> half(static_cast<size_t>(count) + 1, 0.0);
            for (int32_t i = 0; i < count; ++i) {
                half[static_cast<size_t>(i)] = (uniform - widths.GetAt(i)) / 2.0;
            }
            if (firstOffset) {
                *firstOffset = half[0];
            } else {
                half[0] = 0.0;
            }
            for (int32_t i = 0; i < count; ++i) {
                widths.SetAt(i, uniform - half[static_cast<size_t>(i)] + half[static_cast<size_t>(i) + 1]);
            }
        } else if (m_horizontalScale.value != 1.0 && m_horizontalScale.value != 0.0) {
            for (int32_t i = 0; i < count; ++i) {
                widths.SetAt(i, widths.GetAt(i) * m_horizontalScale.value);
            }
        }
        if (m_letterSpacing.value != 0.0) {
            for (int32_t i = 0; i < count; ++i) {
                widths.SetAt(i, widths.GetAt(i) + m_letterSpacing.value);
            }
        }
    } else {
        // No typeface, or one that cannot measure the text: the widths it
        // gave are dropped. A type resource replaces the fallback widths it
        // has widths for.
        widths.Clear();
        const double each = uniform != 0.0 ? uniform : GetPointSize() * kFallbackWidth;
        // If room cannot be reserved, the widths stay empty and the result is still true.
        if (!widths.Reserve(count)) {
            return true;
        }
        for (int32_t i = 0; i < count; ++i) {
            widths.Add(each);
        }
        if (uniform == 0.0 && widthsResource) {
            m_typeResource->GetWidths(text, widths, m_size.value);
        }
    }
    // The script scale applies to the widths from either path.
    if ((m_style & (kSuperscript | kSubscript)) != 0) {
        for (int32_t i = 0; i < widths.GetCount(); ++i) {
            widths.SetAt(i, widths.GetAt(i) * kScriptScale);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Resolving

bool OxaFont::ApplyNameAlias()
{
    // Returns whether the face name changed (ignoring case) or a style suffix was found.
    if (IsSkippedAlias(m_nameAlias)) {
        return false;
    }
    std::string face(m_nameAlias.Str());
    uint32_t noted = 0;
    // From the last character back to the second: a style suffix at the end
    // is noted and cut off, each once. (Bold too is tested against what was
    // noted, not against the font's own flag: the fonts are resolved again
    // for every drawing, and the face must come out the same each time.)
    for (size_t position = face.size() - 1; position >= 1; --position) {
        if ((noted & kUnderline) == 0 && EndsAt(face, position, "_Underline")) {
            noted |= kUnderline;
            face.resize(position);
        }
        if ((noted & kItalic) == 0 && EndsAt(face, position, "_Italic")) {
            noted |= kItalic;
            face.resize(position);
        }
        if ((noted & kBold) == 0 && EndsAt(face, position, "_Bold")) {
            noted |= kBold;
            face.resize(position);
        }
    }
    m_style |= noted;
    // For example, "Times_New_Roman_Bold_Italic" loses "_Italic" and then "_Bold", gains bold and
    // italic, and becomes "Times New Roman".
    std::replace(face.begin(), face.end(), '_', ' ');
    const OxaWString before = m_name;
    // The name attribute turns the UTF-8 text into the wide name.
    SetAttribute("name", face.c_str());
    return !m_name.EqualsNoCase(before) || noted != 0;
}

void OxaFont::ApplyStyleAlias()
{
    if (IsSkippedAlias(m_styleAlias)) {
        return;
    }
    const std::string& alias = m_styleAlias.Str();
    // An alias with "-" or "+" edits the flags. Each style name found, other than "normal", is
    // cleared when a "-" comes right before its first occurrence and set otherwise, so "+bold
    // -italic" sets bold and clears italic. Without these signs, the alias replaces the whole
    // style.
    if (alias.find_first_of("-+") != std::string::npos) {
        std::string text = Lower(alias);
        const size_t first = text.find_first_not_of(" \t\r\n");
        const size_t last = text.find_last_not_of(" \t\r\n");
        text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        for (const OxaNamedValue& style : kStyles) {
            const size_t at = style.value != 0 ? text.find(style.name) : std::string::npos;
            if (at == std::string::npos) {
                continue;
            }
            if (at > 0 && text[at - 1] == '-') {
                m_style &= ~static_cast<uint32_t>(style.value);
            } else {
                m_style |= static_cast<uint32_t>(style.value);
            }
        }
    } else {
        SetAttribute("style", alias.c_str());
    }
    // Only the ends move: bold with weight 600 keeps 600, while bold with 400 becomes 700.
    if ((m_style & kBold) != 0) {
        if (m_weight <= kDefaultWeightRegular) {
            m_weight = kDefaultWeightBold;
        }
    } else if (m_weight >= kDefaultWeightBold) {
        m_weight = kDefaultWeightRegular;
    }
}

void OxaFont::ApplyPtSizeAlias()
{
    if (IsSkippedAlias(m_ptSizeAlias)) {
        return;
    }
    // A positive or negative result is stored negative, as a pt size that ResolveTypeface converts
    // at the end; a result of 0 leaves the size.
    const int32_t n = ptext::Strtol(m_ptSizeAlias.View(), 10);
    if (n > 0) {
        m_size = OxaUnit(-static_cast<double>(n));
    } else if (n < 0) {
        m_size = OxaUnit(static_cast<double>(n));
    }
}

void OxaFont::ResolveTypeface(OxaDriver* driver)
{
    // Both are cleared first, so a font resolved against another driver does not keep an earlier
    // typeface.
    m_typeface = nullptr;
    m_typeResource = nullptr;
    if (driver) {
        if (OxaTypeResourceTable* types = driver->GetTypeResourceTable()) {
            // The type resource is looked up before the aliases change the name and style; the
            // typeface is looked up after.
            m_typeResource = types->FindForFont(*this);
        }
    }
    const bool changed = ApplyNameAlias();
    ApplyStyleAlias();
    if (driver) {
        if (OxaTypeManager* manager = driver->GetTypeManager()) {
            m_typeface = manager->FindTypeface(*this);
        }
    }
    // The pt size is kept across the change of face. For example, size 10 with fallback ratio 0.8
    // is pt 8; with a typeface ratio of 0.9, cell2char becomes 0.9 and the size becomes 8 / 0.9 ≈
    // 8.89.
    if (changed && m_typeface) {
        const double pointSize = GetPtSize();
        m_cell2char = OxaUnit(m_typeface->GetSizeRatio());
        m_size = OxaUnit(pointSize / GetSizeRatio());
    }
    ApplyPtSizeAlias();
    // A pending pt size becomes a cell size: -12 with ratio 0.9 gives about 13.33.
    if (m_size.value < 0.0) {
        m_size = OxaUnit(-m_size.value / GetSizeRatio());
    }
}

bool OxaFont::Equals(const OxaFont& other) const
{
    // The id, the typeface and the type resource are not compared, and letter spacings within
    // 0.0005 count as equal.
    return m_name.IsNull() == other.m_name.IsNull() && m_name.Str() == other.m_name.Str() && m_style == other.m_style
        && m_charset == other.m_charset && m_type == other.m_type && m_size.value == other.m_size.value
        && m_horizontalScale.value == other.m_horizontalScale.value
        && m_uniformWidth.value == other.m_uniformWidth.value && m_spaceWidth.value == other.m_spaceWidth.value
        && std::fabs(m_letterSpacing.value - other.m_letterSpacing.value) <= kLetterSpacingTolerance
        && m_cell2char.value == other.m_cell2char.value && m_weight == other.m_weight
        && std::equal(m_panose, m_panose + 10, other.m_panose) && SameBytes(m_nameAlias, other.m_nameAlias)
        && SameBytes(m_styleAlias, other.m_styleAlias) && SameBytes(m_ptSizeAlias, other.m_ptSizeAlias);
}

// Digits left out stay 0, digits past the tenth are ignored, and each value is cut to a byte, so
// 300 becomes 44.
void OxaFont::ParsePanose(const char* text)
{
    std::fill(m_panose, m_panose + 10, uint8_t(0));
    if (!text) {
        return;
    }
    std::string_view rest(text);
    for (int i = 0; i < 10; ++i) {
        const size_t comma = rest.find(',');
        m_panose[i] = static_cast<uint8_t>(ptext::Atoi(rest.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return;
        }
        rest.remove_prefix(comma + 1);
    }
}

// Always ten comma-separated digits, zeros included.
OxaString OxaFont::FormatPanose() const
{
    std::string text;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) {
            text += ',';
        }
        text += ptext::FormatInt(m_panose[i]);
    }
    return OxaString(std::string_view(text));
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaFont::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "name")) {
        value = OxaUtf8Of(m_name).c_str();
    } else if (OxaIsName(name, "style")) {
        value = OxaFormatFlags(kStyles, m_style).c_str();
    } else if (OxaIsName(name, "charset")) {
        const char* charset = OxaNameOfValue(kCharsets, m_charset);
        value = charset ? charset : "default";
    } else if (OxaIsName(name, "type")) {
        const char* type = OxaNameOfValue(kTypes, m_type);
        value = type ? type : "truetype";
    } else if (OxaIsName(name, "size")) {
        value = OxaFormatUnit(m_size);
    } else if (OxaIsName(name, "horizontalscale")) {
        value = OxaFormatUnit(m_horizontalScale);
    } else if (OxaIsName(name, "letterspacing")) {
        value = OxaFormatUnit(m_letterSpacing);
    } else if (OxaIsName(name, "uniformwidth")) {
        value = OxaFormatUnit(m_uniformWidth);
    } else if (OxaIsName(name, "spacewidth")) {
        value = OxaFormatUnit(m_spaceWidth);
    } else if (OxaIsName(name, "cell2char")) {
        value = OxaFormatUnit(m_cell2char);
    } else if (OxaIsName(name, "ptsize")) {
        // Computed from size and ratio, not stored.
        value = OxaFormatUnit(OxaUnit(GetPtSize()));
    } else if (OxaIsName(name, "weight")) {
        value = OxaFormatInt(m_weight);
    } else if (OxaIsName(name, "panose")) {
        value = FormatPanose();
    } else if (OxaIsName(name, "namealias")) {
        value = m_nameAlias.c_str();
    } else if (OxaIsName(name, "stylealias")) {
        value = m_styleAlias.c_str();
    } else if (OxaIsName(name, "ptsizealias")) {
        value = m_ptSizeAlias.c_str();
    } else {
        return false;
    }
    return true;
}

bool OxaFont::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "id")) {
        SetIdText(value);
    } else if (OxaIsName(name, "name")) {
        m_name = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "size")) {
        // Only the number is kept; the unit that is read is dropped.
        OxaUnit size = m_size;
        OxaParseUnit(value, size);
        m_size = OxaUnit(size.value);
    } else if (OxaIsName(name, "horizontalscale")) {
        OxaParseUnit(value, m_horizontalScale);
    } else if (OxaIsName(name, "letterspacing")) {
        OxaParseUnit(value, m_letterSpacing);
    } else if (OxaIsName(name, "uniformwidth")) {
        OxaParseUnit(value, m_uniformWidth);
    } else if (OxaIsName(name, "spacewidth")) {
        OxaParseUnit(value, m_spaceWidth);
    } else if (OxaIsName(name, "cell2char")) {
        OxaParseUnit(value, m_cell2char);
    } else if (OxaIsName(name, "ptsize")) {
        // Taken only while size or cell2char is zero, stored negative as a pt size: "ptsize=12"
        // without cell2char gives a size of -12.
        if (m_size.value == 0.0 || m_cell2char.value == 0.0) {
            OxaParseUnit(value, m_size);
            if (m_size.value > 0.0) {
                m_size.value = -m_size.value;
            }
        }
    } else if (OxaIsName(name, "style")) {
        m_style = OxaParseFlags(kStyles, value);
    } else if (OxaIsName(name, "charset")) {
        int32_t charset = 0;
        // The charset name must match exactly after lowering; the value starts at 0 before the
        // lookup.
        OxaValueOfExactName(kCharsets, value ? Lower(value).c_str() : nullptr, charset);
        m_charset = static_cast<uint8_t>(charset);
    } else if (OxaIsName(name, "type")) {
        int32_t type = kTrueType;
        OxaValueOfName(kTypes, value, type);
        m_type = type;
    } else if (OxaIsName(name, "weight")) {
        OxaParseInt(value, m_weight);
    } else if (OxaIsName(name, "panose")) {
        ParsePanose(value);
    } else if (OxaIsName(name, "namealias")) {
        // A null value is stored as an empty string, which WriteXml then writes, since it checks
        // only for null.
        m_nameAlias = value ? value : "";
    } else if (OxaIsName(name, "stylealias")) {
        m_styleAlias = value ? value : "";
    } else if (OxaIsName(name, "ptsizealias")) {
        m_ptSizeAlias = value ? value : "";
    } else {
        return false;
    }
    return true;
}

bool OxaFont::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("font");
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "name", m_name.Equals(u"Arial"));
    WriteAttributeUnless(writer, "style", m_style == 0);
    WriteAttributeUnless(writer, "charset", m_charset == 0);
    WriteAttributeUnless(writer, "type", m_type == kTrueType);
    WriteAttributeUnless(writer, "size", m_size.value == kDefaultSize);
    WriteAttributeUnless(writer, "horizontalscale", m_horizontalScale.value == 1.0);
    WriteAttributeUnless(writer, "letterspacing", m_letterSpacing.value == 0.0);
    WriteAttributeUnless(writer, "uniformwidth", m_uniformWidth.value == 0.0);
    WriteAttributeUnless(writer, "spacewidth", m_spaceWidth.value == 0.0);
    WriteAttributeUnless(writer, "cell2char", m_cell2char.value == 0.0);
    // The pt size is written only alongside cell2char.
    if (m_cell2char.value != 0.0) {
        WriteAttributeUnless(writer, "ptsize", GetPtSize() == kDefaultSize);
    }
    const bool bold = (m_style & kBold) != 0;
    // The weight is left out when it is the default for the bold state, or when it is 0.
    if (!(bold && m_weight == kDefaultWeightBold) && !(!bold && m_weight == kDefaultWeightRegular)) {
        WriteAttributeUnless(writer, "weight", m_weight == 0);
    }
    WriteAttributeUnless(writer, "panose", !HasAnyPanose());
    WriteAttributeUnless(writer, "namealias", m_nameAlias.IsNull());
    WriteAttributeUnless(writer, "stylealias", m_styleAlias.IsNull());
    WriteAttributeUnless(writer, "ptsizealias", m_ptSizeAlias.IsNull());
    writer.CloseStartTag();
    writer.EndElement("font");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaFont::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"name", kPropName},
        {"style", kPropStyle},
        {"charset", kPropCharset},
        {"type", kPropType},
        {"size", kPropSize},
        {"horizontalscale", kPropHorizontalScale},
        {"letterspacing", kPropLetterSpacing},
        {"uniformwidth", kPropUniformWidth},
        {"cell2char", kPropCell2Char},
        {"weight", kPropWeight},
        {"panose", kPropPanose},
        {"spacewidth", kPropSpaceWidth},
    };
    // Enumeration names come from the style, charset and type tables.
    return enumeration ? OxaItemValue({kStyles, kCharsets, kTypes}, name) : PropertyNumberOf(name, kProperties);
}

bool OxaFont::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        ReadIdProperty(sdf, type, converter);
        return true;
    case kPropName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropStyle: {
        int32_t style = static_cast<int32_t>(m_style);
        sdf.ReadInt(style, type, converter);
        m_style = static_cast<uint32_t>(style);
        return true;
    }
    case kPropCharset: {
        int32_t charset = m_charset;
        sdf.ReadInt(charset, type, converter);
        m_charset = static_cast<uint8_t>(charset);
        return true;
    }
    case kPropType:
        sdf.ReadInt(m_type, type, converter);
        // Only the named types, as layout XML reads them: any other is
        // TrueType, the type its text names.
        if (!OxaNameOfValue(kTypes, m_type)) {
            m_type = kTrueType;
        }
        return true;
    case kPropSize:
        sdf.ReadUnit(m_size, type, converter);
        return true;
    case kPropHorizontalScale:
        sdf.ReadUnit(m_horizontalScale, type, converter);
        return true;
    case kPropLetterSpacing:
        sdf.ReadUnit(m_letterSpacing, type, converter);
        return true;
    case kPropUniformWidth:
        sdf.ReadUnit(m_uniformWidth, type, converter);
        return true;
    case kPropSpaceWidth:
        sdf.ReadUnit(m_spaceWidth, type, converter);
        return true;
    case kPropCell2Char:
        sdf.ReadUnit(m_cell2char, type, converter);
        return true;
    case kPropWeight:
        sdf.ReadInt(m_weight, type, converter);
        return true;
    case kPropPanose: {
        OxaString text;
        sdf.ReadString(text, type, converter);
        // Empty text leaves the current digits.
        if (!text.IsEmpty()) {
            ParsePanose(text.c_str());
        }
        return true;
    }
    default:
        return false;
    }
}

bool OxaFont::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    sdf.WriteWideString(table, "name", kPropName, m_name.Get(), u"Arial");
    OxaWriteEnum(sdf, table, "style", kPropStyle, static_cast<int32_t>(m_style), 0, kStyles, true);
    OxaWriteEnum(sdf, table, "charset", kPropCharset, m_charset, 0, kCharsets, false);
    OxaWriteEnum(sdf, table, "type", kPropType, m_type, kTrueType, kTypes, false);
    sdf.WriteDouble(table, "size", kPropSize, m_size.value, kDefaultSize);
    sdf.WriteDouble(table, "horizontalscale", kPropHorizontalScale, m_horizontalScale.value, 1.0);
    sdf.WriteDouble(table, "letterspacing", kPropLetterSpacing, m_letterSpacing.value, 0.0);
    sdf.WriteDouble(table, "uniformwidth", kPropUniformWidth, m_uniformWidth.value, 0.0);
    sdf.WriteDouble(table, "spacewidth", kPropSpaceWidth, m_spaceWidth.value, 0.0);
    sdf.WriteDouble(table, "cell2char", kPropCell2Char, m_cell2char.value, 0.0);
    sdf.WriteInt(table, "weight", kPropWeight, m_weight, 0);
    // All-zero PANOSE digits are not written.
    if (HasAnyPanose()) {
        sdf.WriteString(table, "panose", kPropPanose, FormatPanose().c_str(), "");
    }
    return true;
}

// ---------------------------------------------------------------------------
// OxaFontTable

std::unique_ptr<OxaResource> OxaFontTable::NewEntry() const
{
    return std::make_unique<OxaFont>();
}

void OxaFontTable::AddDefaultEntries()
{
    // One default font, through FindOrAdd, so it is not added twice.
    FindOrAdd(OxaFont());
}

OxaFont* OxaFontTable::FindById(int32_t id) const
{
    return FindKind(&OxaResource::AsFont, &id);
}

OxaFont* OxaFontTable::FindOrAdd(const OxaFont& font)
{
    OxaResource* entry = OxaResourceTable::FindOrAdd(static_cast<const OxaResource&>(font));
    return entry ? entry->AsFont() : nullptr;
}

OxaFont* OxaFontTable::GetFirst() const
{
    // Null when the first child is not a font.
    OxaElement* first = GetFirstChild();
    OxaResource* resource = first ? first->AsResource() : nullptr;
    return resource ? resource->AsFont() : nullptr;
}
