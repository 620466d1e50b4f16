/*
 * Describes a document color resource, either transparent, gray, RGB, CMYK, Pantone or a hatch
 * pattern, with four unit values, a name, a tint and an alias string. It reads and writes layout
 * XML attributes and KvDF properties, and converts to gray or a packed color reference for
 * drawing. When an alias does not start with '$', ParseValues turns its text into a model and
 * values; Resolve and OxaColorTable::ParseAll both run it. OxaColorTable creates, looks up and
 * adds colors, using Equals to spot duplicates.
 */
#include "render/document/resources/oxa_color.h"

#include "render/base/oxa_number.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

enum : int32_t {
    kPropId = 1,
    kPropType = 2,
    kPropValues = 3,
    kPropPantoneName = 4,
    kPropPantoneTint = 5,
};

constexpr OxaNamedValue kModels[] = {
    {"transparent", OxaColor::kTransparent},
    {"gray", OxaColor::kGray},
    {"rgb", OxaColor::kRgb},
    {"cmyk", OxaColor::kCmyk},
    {"pantone", OxaColor::kPantone},
    {"hatch", OxaColor::kHatch},
};

// In the order in which a pattern name is looked up.
constexpr OxaNamedValue kHatches[] = {
    {"horizontal", OxaColor::kHatchHorizontal},
    {"vertical", OxaColor::kHatchVertical},
    {"leftdiagonal", OxaColor::kHatchLeftDiagonal},
    {"rightdiagonal", OxaColor::kHatchRightDiagonal},
    {"cross", OxaColor::kHatchCross},
    {"diagonalcross", OxaColor::kHatchDiagonalCross},
};

// A component as a byte: limited to 0..1 first (a value that is not a
// number counts as 0).
uint32_t ComponentByte(double component)
{
    // The test is false for NaN, so a value that is not a number becomes 0. For example, 0.5
    // becomes 0.5 * 255 + 0.5 = 128 after truncation.
    const double c = component > 0.0 ? std::min(component, 1.0) : 0.0;
    return static_cast<uint32_t>(c * 255.0 + 0.5);
}

uint32_t ColorRef(double red, double green, double blue)
{
    // Red goes in the low byte and blue in bits 16..23, so (1, 0, 0) gives 0x0000FF and (0, 0, 1)
    // gives 0xFF0000.
    return ComponentByte(red) | (ComponentByte(green) << 8) | (ComponentByte(blue) << 16);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameEnd(char c)
{
    // These are the characters that end a model name in an alias: a digit, a decimal point, a
    // range bracket or a separator.
    return IsDigit(c) || c == '.' || c == '[' || c == ',' || c == ' ' || c == '\t' || c == ':';
}

bool SameText(const OxaString& a, const OxaString& b)
{
    return a.Str() == b.Str();
}

} // namespace

OxaColor::OxaColor() = default;

OxaColor::OxaColor(int32_t id)
    : OxaResource(id)
{
}

OxaColor::OxaColor(int32_t model, double v0, double v1, double v2, double v3)
    : m_model(model)
    , m_values {OxaUnit(v0), OxaUnit(v1), OxaUnit(v2), OxaUnit(v3)}
{
}

OxaColor::OxaColor(const OxaColor& other)
    : OxaResource(other)
{
    CopyFields(other);
}

OxaColor& OxaColor::operator=(const OxaColor& other)
{
    if (this != &other) {
        SetId(other.GetId());
        CopyFields(other);
    }
    return *this;
}

void OxaColor::CopyFields(const OxaColor& other)
{
    m_model = other.m_model;
    std::copy(std::begin(other.m_values), std::end(other.m_values), std::begin(m_values));
    m_name = other.m_name;
    m_tint = other.m_tint;
    m_alias = other.m_alias;
}

bool OxaColor::IsSameResource(const OxaResource& other) const
{
    // AsColor is not const, so const is cast away only to ask for the kind; any other resource
    // kind compares unequal.
    const OxaColor* color = const_cast<OxaResource&>(other).AsColor();
    return color && Equals(*color);
}

void OxaColor::Resolve(OxaDriver&)
{
    ParseValues();
}

// ---------------------------------------------------------------------------
// Values

void OxaColor::GetGray(double& gray) const
{
    const double v0 = m_values[0].value;
    const double v1 = m_values[1].value;
    const double v2 = m_values[2].value;
    const double k = m_values[3].value;
    switch (m_model) {
    case kGray:
        gray = v0;
        break;
    case kRgb:
        gray = std::min(0.3 * v0 + 0.59 * v1 + 0.11 * v2, 1.0);
        break;
    case kCmyk:
    case kPantone: {
        // Black is added to each of the first three inks before they are inverted. For example,
        // CMYK (0, 0, 0, 0.5) gives r = g = b = 0.5 and gray 0.5.
        const double r = std::min(v0 + k, 1.0);
        const double g = std::min(v1 + k, 1.0);
        const double b = std::min(v2 + k, 1.0);
        gray = 0.3 * (1.0 - r) + 0.59 * (1.0 - g) + 0.11 * (1.0 - b);
        break;
    }
    default:
        // Transparent and hatch colors count as white.
        gray = 1.0;
        break;
    }
}

uint32_t OxaColor::GetColorRef() const
{
    const double v0 = m_values[0].value;
    const double v1 = m_values[1].value;
    const double v2 = m_values[2].value;
    const double k = m_values[3].value;
    switch (m_model) {
    case kGray:
        return ColorRef(v0, v0, v0);
    case kRgb:
        return ColorRef(v0, v1, v2);
    case kCmyk:
    case kPantone:
        // This uses the same ink-plus-black inversion as GetGray, with each channel limited to 1
        // before it is subtracted.
        return ColorRef(1.0 - std::min(v0 + k, 1.0), 1.0 - std::min(v1 + k, 1.0), 1.0 - std::min(v2 + k, 1.0));
    default:
        // Transparent and hatch colors draw as white.
        return 0xFFFFFF;
    }
}

void OxaColor::Reset()
{
    // Only the model and values are cleared; the name, tint and alias stay as they were.
    m_model = kTransparent;
    std::fill(std::begin(m_values), std::end(m_values), OxaUnit());
}

void OxaColor::SetGray(double gray)
{
    m_model = kGray;
    std::fill(std::begin(m_values), std::end(m_values), OxaUnit());
    m_values[0] = OxaUnit(gray);
}

void OxaColor::SetRGB(double red, double green, double blue)
{
    m_model = kRgb;
    m_values[0] = OxaUnit(red);
    m_values[1] = OxaUnit(green);
    m_values[2] = OxaUnit(blue);
    m_values[3] = OxaUnit();
}

int32_t OxaColor::GetHatchStyle() const
{
    int32_t kind = kHatchHorizontal;
    if (m_model == kHatch) {
        // A color whose model is not hatch always reports the horizontal pattern.
        OxaValueOfName(kHatches, m_name.c_str(), kind);
    }
    return kind;
}

void OxaColor::SetHatchStyle(int32_t kind)
{
    // A kind with no entry in kHatches leaves both the name and the model unchanged.
    if (const char* name = OxaNameOfValue(kHatches, kind)) {
        m_name = name;
        m_model = kHatch;
    }
}

bool OxaColor::Equals(const OxaColor& other) const
{
    // The alias must match both in being null and in its text before anything else is compared.
    if (m_alias.IsNull() != other.m_alias.IsNull() || !SameText(m_alias, other.m_alias)) {
        return false;
    }
    if (m_model != other.m_model) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // Values are compared exactly, so a NaN value makes a color unequal even to a copy of
        // itself.
        if (m_values[i].value != other.m_values[i].value) {
            return false;
        }
    }
    // The name counts only for hatch and Pantone, and the tint only for Pantone.
    if (m_model == kHatch) {
        return SameText(m_name, other.m_name);
    }
    if (m_model == kPantone) {
        return SameText(m_name, other.m_name) && m_tint.value == other.m_tint.value;
    }
    return true;
}

void OxaColor::ParseValues()
{
    const char* text = m_alias.Get();
    // An alias that is null, empty or starts with '$' leaves the color as it is.
    if (!text || !*text || *text == '$') {
        return;
    }
    const std::string_view all(text);
    size_t pos = 0;
    auto at = [&](size_t i) { return i < all.size() ? all[i] : '\0'; };

    // The model name, up to a number, a range or a separator (which is
    // consumed).
    std::string name;
    while (pos < all.size() && !IsNameEnd(all[pos])) {
        name += all[pos++];
    }
    // Only a real separator is skipped here. A '[' is left in place so that the range step below
    // can see it.
    if (at(pos) == ',' || at(pos) == ' ' || at(pos) == '\t' || at(pos) == ':') {
        ++pos;
    }

    double lo = 0.0;
    double hi = 255.0;
    double numbers[4] = {0.0, 0.0, 0.0, 0.0};
    int count = 0;
    if (pos < all.size()) {
        // An optional range "[a:b]"; it counts only when a < b.
        while (pos < all.size() && !IsDigit(all[pos]) && all[pos] != '.' && all[pos] != '[') {
            ++pos;
        }
        if (at(pos) == '[') {
            ++pos;
            size_t consumed = 0;
            // As an example, "rgb[0:100] 50,100,0" reads a = 0, skips ':', reads b = 100, skips
            // ']', and then maps 50, 100 and 0 to 0.5, 1 and 0.
            const double a = ptext::Atof(all.substr(pos), &consumed);
            pos += consumed;
            double b = 0.0;
            if (pos < all.size()) {
                ++pos;
                b = ptext::Atof(all.substr(std::min(pos, all.size())), &consumed);
                pos += consumed;
                if (pos < all.size()) {
                    ++pos;
                }
            }
            // When a >= b, for example "[5:5]", the default 0..255 range stays, which also avoids
            // a zero divisor below.
            if (a < b) {
                lo = a;
                hi = b;
            }
            while (pos < all.size() && !IsDigit(all[pos]) && all[pos] != '.') {
                ++pos;
            }
        }
        // Up to four numbers, one character between each two; each maps
        // the range onto 0..1.
        while (pos < all.size() && count < 4) {
            size_t consumed = 0;
            const double number = ptext::Atof(all.substr(pos), &consumed);
            // With the default range, "128" gives 128 / 255, about 0.502.
            numbers[count++] = (number - lo) / (hi - lo);
            pos += consumed;
            if (pos >= all.size()) {
                break;
            }
            // The character after each number is skipped. Even when Atof consumes nothing, pos
            // still moves forward one character, so the loop ends.
            ++pos;
        }
    }

    const OxaString model(std::string_view {name});
    if (model.EqualsNoCase("transparent")) {
        Reset();
    } else if (model.EqualsNoCase("gray") || (name.empty() && count == 1)) {
        SetGray(numbers[0]);
    } else if (model.EqualsNoCase("rgb") || (name.empty() && count == 3)) {
        SetRGB(numbers[0], numbers[1], numbers[2]);
    } else if (model.EqualsNoCase("cmyk") || (name.empty() && count == 4)) {
        m_model = kCmyk;
        for (int i = 0; i < 4; ++i) {
            m_values[i] = OxaUnit(numbers[i]);
        }
    } else if (model.EqualsNoCase("hatch")) {
        // Only a finite number is turned into a pattern kind.
        if (std::isfinite(numbers[0]) && std::fabs(numbers[0]) < 1e9) {
            // The kind comes from the mapped value, so "hatch 3" under the default range gives 3 /
            // 255 and kind 0, while "hatch[0:1] 3" gives kind 3.
            const int32_t kind = static_cast<int32_t>(numbers[0]);
            // Negative kinds get through this test, but SetHatchStyle ignores any kind that has no
            // name.
            if (kind <= kHatchDiagonalCross) {
                SetHatchStyle(kind);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Layout XML

OxaString OxaColor::ValuesText() const
{
    switch (m_model) {
    case kTransparent:
        // Transparent writes no values. Hatch writes three values, and CMYK, Pantone and any other
        // model write four.
        return OxaString("");
    case kGray:
        return OxaFormatUnit(m_values[0]);
    case kRgb:
    case kHatch:
        return OxaFormatUnit3(m_values[0], m_values[1], m_values[2]);
    default:
        return OxaFormatUnit4(m_values[0], m_values[1], m_values[2], m_values[3]);
    }
}

bool OxaColor::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "type")) {
        const char* model = OxaNameOfValue(kModels, m_model);
        value = model ? model : "";
    } else if (OxaIsName(name, "values")) {
        value = ValuesText();
    } else if (OxaIsName(name, "name") || OxaIsName(name, "pantonename") || OxaIsName(name, "hatch")) {
        value = m_name.c_str();
    } else if (OxaIsName(name, "pantonetint")) {
        value = OxaFormatUnit(m_tint);
    } else if (OxaIsName(name, "alias")) {
        value = m_alias.c_str();
    } else {
        return false;
    }
    return true;
}

bool OxaColor::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "id")) {
        SetIdText(value);
    } else if (OxaIsName(name, "values")) {
        OxaParseUnit4(value, m_values[0], m_values[1], m_values[2], m_values[3]);
    } else if (OxaIsName(name, "name") || OxaIsName(name, "pantonename") || OxaIsName(name, "hatch")) {
        m_name = value ? value : "";
    } else if (OxaIsName(name, "pantonetint")) {
        OxaParseUnit(value, m_tint);
    } else if (OxaIsName(name, "type")) {
        // The type is looked up by name in kModels.
        OxaValueOfName(kModels, value, m_model);
    } else if (OxaIsName(name, "alias")) {
        m_alias = value ? value : "";
    } else {
        return false;
    }
    return true;
}

bool OxaColor::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("color");
    // Each attribute is left out when it holds the default that the test names.
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "type", m_model == kGray);
    // Values are written when the text of those the model writes is not
    // all zeros: a value too small for the text, or one the model does not
    // write, reads back as 0.
    const bool anyValue = ValuesText().View().find_first_of("123456789") != std::string_view::npos;
    if (m_model != kTransparent) {
        // For example, a gray of 0.0001 that formats as all zeros is left out.
        WriteAttributeUnless(writer, "values", !anyValue);
    }
    if (m_model == kPantone) {
        WriteAttributeUnless(writer, "pantonename", m_name.IsEmpty());
        WriteAttributeUnless(writer, "pantonetint", m_tint.value == 0.0);
    }
    if (m_model == kHatch) {
        // The horizontal pattern is the default, so it writes no hatch attribute.
        WriteAttributeUnless(writer, "hatch", m_name.Equals("horizontal"));
    }
    WriteAttributeUnless(writer, "alias", m_alias.IsNull());
    writer.CloseStartTag();
    writer.EndElement("color");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaColor::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"type", kPropType},
        {"values", kPropValues},
        {"pantonename", kPropPantoneName},
        {"pantonetint", kPropPantoneTint},
    };
    // When enumeration is set, the name is looked up as a model name from kModels instead of as a
    // property name.
    return enumeration ? OxaItemValue({kModels}, name) : PropertyNumberOf(name, kProperties);
}

bool OxaColor::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        ReadIdProperty(sdf, type, converter);
        return true;
    case kPropType:
        sdf.ReadInt(m_model, type, converter);
        return true;
    case kPropValues:
        // All four values are read into m_values at once.
        sdf.ReadUnitArray(m_values, 4, type, converter);
        return true;
    case kPropPantoneName:
        sdf.ReadString(m_name, type, converter);
        return true;
    case kPropPantoneTint:
        sdf.ReadUnit(m_tint, type, converter);
        return true;
    default:
        // Returning false passes an unknown key back to the caller.
        return false;
    }
}

// Unlike WriteXml, this writes no alias and no hatch name, so a hatch pattern kept only in m_name
// is not written to KvDF.
bool OxaColor::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    // The gray model is the default value for the type.
    OxaWriteEnum(sdf, table, "type", kPropType, m_model, kGray, kModels, false);
    if (m_model != kTransparent) {
        sdf.WriteUnitArray(table, "values", kPropValues, m_values, 4, OxaUnit());
    }
    if (m_model == kPantone) {
        sdf.WriteString(table, "pantonename", kPropPantoneName, m_name.Get(), "");
        sdf.WriteDouble(table, "pantonetint", kPropPantoneTint, m_tint.value, 0.0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// OxaColorTable

std::unique_ptr<OxaResource> OxaColorTable::NewEntry() const
{
    return std::make_unique<OxaColor>();
}

void OxaColorTable::AddDefaultEntries()
{
    // The three defaults are transparent, black (gray 0) and white (gray 1).
    FindOrAdd(OxaColor(OxaColor::kTransparent, 0.0, 0.0, 0.0, 0.0));
    FindOrAdd(OxaColor(OxaColor::kGray, 0.0, 0.0, 0.0, 0.0));
    FindOrAdd(OxaColor(OxaColor::kGray, 1.0, 0.0, 0.0, 0.0));
}

OxaColor* OxaColorTable::FindById(int32_t id) const
{
    return FindKind(&OxaResource::AsColor, &id);
}

OxaColor* OxaColorTable::FindEqual(const OxaColor& color) const
{
    // This is a linear search that returns the first equal entry; null elements and resources that
    // are not colors are skipped.
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaColor* entry = resource ? resource->AsColor() : nullptr;
        if (entry && entry->Equals(color)) {
            return entry;
        }
    }
    return nullptr;
}

OxaColor* OxaColorTable::FindOrAdd(const OxaColor& color)
{
    // The cast chooses the base table's FindOrAdd rather than this overload, so the call does not
    // recurse; the result is then narrowed back to a color.
    OxaResource* entry = OxaResourceTable::FindOrAdd(static_cast<const OxaResource&>(color));
    return entry ? entry->AsColor() : nullptr;
}

void OxaColorTable::ParseAll()
{
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        if (OxaColor* color = resource ? resource->AsColor() : nullptr) {
            // Each color's alias is parsed again, replacing the model and values of every color
            // whose alias holds a color description.
            color->ParseValues();
        }
    }
}
