/*
 * Implements grids and named properties, each with a table that holds them, and moves both through
 * XML (GetAttribute, SetAttribute, WriteXml, CreateChild) and KvDF (GetPropertyNumber,
 * ReadProperty, WriteProperties). A grid's writers compare each value with Reference(), a new grid
 * given the same id's preset, and leave out what matches. The readers rely on this: setting the id
 * reloads the preset, and any value read afterwards overrides it. So the id must be read before
 * the other grid values, and both writers put it first. Property values are kept as text, and the
 * table finds them by name.
 */
#include "render/document/resources/oxa_grid.h"

#include "render/base/oxa_number.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>
#include <string>

namespace {

// Grid properties.
enum : int32_t {
    // KvDF keys of a grid, returned by GetPropertyNumber and switched on in ReadProperty, which
    // treats kGridName to kGridSub as one contiguous range, so these numbers must stay
    // consecutive.
    kGridId = 1,
    kGridName = 2,
    kGridOffset = 3,
    kGridStep = 4,
    kGridRight = 5,
    kGridMain = 6,
    kGridSub = 7,
};

// Grid table properties after "children" (1).
enum : int32_t {
    // OxaGridTable::GetPropertyNumber tries these first and falls back to OxaResourceTable only
    // when a name maps to 0.
    kTableActive = 2,
    kTableState = 3,
};

// Property properties.
enum : int32_t {
    kPropertyName = 1,
    kPropertyValue = 2,
    kPropertyType = 3,
};

// Offsets and steps use the unit of kMillimetre, which gives about 2.835 per millimetre. main and
// sub hold an x and y pair each.
struct Preset {
    double offsetX;
    double offsetY;
    double stepX;
    double stepY;
    int32_t main[2];
    int32_t sub[2];
};

// Points per millimetre: 72 points per inch over 25.4 millimetres per inch, about 2.8346, so
// preset 1 is a 1 mm raster.
constexpr double kMillimetre = 72.0 / 25.4;

// Presets 1 to 5.
constexpr Preset kPresets[OxaGrid::kPresetCount] = {
    {0.0, 0.0, kMillimetre, kMillimetre, {10, 10}, {2, 2}},
    {60.434646, 1.53, 7.2, 12.0, {9, 2}, {1, 1}},
    {60.434646, 11.45, 7.2, 12.0, {9, 2}, {1, 1}},
    {57.6, 4.365354, 7.2, 12.0, {9, 2}, {1, 1}},
    {60.434646, 0.0, 7.2, 12.0, {9, 2}, {1, 1}},
};

// In the order in which a type text is compared; "unknown" is no text.
constexpr OxaNamedValue kTypes[] = {
    {"bool", OxaProperty::kBool},
    {"char", OxaProperty::kChar},
    {"int", OxaProperty::kInt},
    {"float", OxaProperty::kFloat},
    {"text", OxaProperty::kText},
    {"base64", OxaProperty::kBase64},
};

// The KvDF enumeration of the types.
constexpr OxaNamedValue kKvdfTypes[] = {
    {"unknown", OxaProperty::kUnknown},
    {"bool", OxaProperty::kBool},
    {"char", OxaProperty::kChar},
    {"int", OxaProperty::kInt},
    {"float", OxaProperty::kFloat},
    {"text", OxaProperty::kText},
    {"base64", OxaProperty::kBase64},
};

// Exact comparison of two-element arrays; both pointers must reach two values.
bool SamePair(const int32_t* a, const int32_t* b)
{
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace

// ---------------------------------------------------------------------------
// OxaGrid

OxaGrid::OxaGrid()
{
    // Every new grid starts with preset 4's values. Reference() builds on this, so ids without a
    // preset of their own compare against grid 4's values.
    ApplyPreset(kDefaultPreset);
}

void OxaGrid::SetMain(int32_t x, int32_t y)
{
    m_main[0] = x;
    m_main[1] = y;
}

void OxaGrid::SetSub(int32_t x, int32_t y)
{
    m_sub[0] = x;
    m_sub[1] = y;
}

bool OxaGrid::ApplyPreset(int32_t id)
{
    // Id 0 keeps whatever values the grid holds, so a new grid given id 0 still carries preset 4's
    // offset and step.
    if (id == 0) {
        SetId(0);
        return true;
    }
    if (id < 1 || id > kPresetCount) {
        return false;
    }
    // Ids 1 to 5 index entries 0 to 4, so id 4 takes offset (57.6, 4.365354), step (7.2, 12), main
    // (9, 2) and sub (1, 1).
    const Preset& preset = kPresets[id - 1];
    SetId(id);
    m_offset = OxaPoint(preset.offsetX, preset.offsetY);
    m_step = OxaPoint(preset.stepX, preset.stepY);
    m_right = false;
    SetMain(preset.main[0], preset.main[1]);
    SetSub(preset.sub[0], preset.sub[1]);
    return true;
}

bool OxaGrid::Equals(const OxaGrid& other) const
{
    // Only the other grid's id picks the test. For other id 9, the names must match. For other id
    // 2, the ids must match and the names are not looked at.
    if (other.GetId() > kPresetCount ? !m_name.Equals(other.m_name) : GetId() != other.GetId()) {
        return false;
    }
    return OxaPoint::Compare(m_offset, other.m_offset) == 0 && OxaPoint::Compare(m_step, other.m_step) == 0
        && m_right == other.m_right && SamePair(m_main, other.m_main) && SamePair(m_sub, other.m_sub);
}

bool OxaGrid::IsSameResource(const OxaResource& other) const
{
    // AsGrid is non-const, so the const is cast away only to ask the kind. A resource that is not
    // a grid answers null and so is never the same.
    const OxaGrid* grid = const_cast<OxaResource&>(other).AsGrid();
    return grid && Equals(*grid);
}

OxaGrid OxaGrid::Reference() const
{
    // ApplyPreset refuses ids above 5 or below 0 without setting the id, so a grid with id 9 gets
    // a reference with id 4. Equals then compares ids 9 and 4, and such a grid is never a preset.
    OxaGrid reference;
    reference.ApplyPreset(GetId());
    return reference;
}

bool OxaGrid::IsPreset() const
{
    return Equals(Reference());
}

// The id is stored for every value, but the preset values are loaded only for 1 to 5. Id 0 and
// custom ids keep the current offset, step, right, main and sub.
void OxaGrid::SetIdWithPreset(int32_t id)
{
    SetId(id);
    if (id >= 1 && id <= kPresetCount) {
        ApplyPreset(id);
    }
}

// Names not listed leave value untouched and still answer true.
bool OxaGrid::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "name")) {
        value = OxaUtf8Of(m_name).c_str();
    } else if (OxaIsName(name, "offset")) {
        value = OxaFormatUnitPair(m_offset.x, m_offset.y);
    } else if (OxaIsName(name, "step")) {
        value = OxaFormatUnitPair(m_step.x, m_step.y);
    } else if (OxaIsName(name, "right")) {
        value = OxaFormatBool(m_right);
    } else if (OxaIsName(name, "main")) {
        value = OxaFormatIntPair(m_main[0], m_main[1]);
    } else if (OxaIsName(name, "sub")) {
        value = OxaFormatIntPair(m_sub[0], m_sub[1]);
    }
    return true;
}

bool OxaGrid::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "id")) {
        // A null or empty id attribute is ignored, so the grid keeps its id and values.
        if (value && *value) {
            int32_t id = GetId();
            OxaParseInt(value, id);
            // For ids 1 to 5 this overwrites offset, step, right, main and sub. An "id" attribute
            // read after those would discard them, which is why WriteXml emits it first.
            SetIdWithPreset(id);
        }
    } else if (OxaIsName(name, "name")) {
        m_name = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "offset")) {
        OxaParseUnitPair(value, m_offset.x, m_offset.y);
    } else if (OxaIsName(name, "step")) {
        OxaParseUnitPair(value, m_step.x, m_step.y);
    } else if (OxaIsName(name, "right")) {
        // "right" is the only value that resets when left out of the text, because OxaParseBool's
        // result is always stored.
        m_right = OxaParseBool(value);
    } else if (OxaIsName(name, "main")) {
        OxaParseIntPair(value, m_main[0], m_main[1]);
    } else if (OxaIsName(name, "sub")) {
        OxaParseIntPair(value, m_sub[0], m_sub[1]);
    }
    return true;
}

bool OxaGrid::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("grid");
    // Left out, the id reads back as a new grid's.
    WriteAttributeUnless(writer, "id", GetId() == kDefaultPreset);
    // With defaults skipped, a grid equal to its reference reaches no attribute beyond the id.
    if (!writer.GetSkipDefaults() || !IsPreset()) {
        // Each value is compared with the grid's own preset, not with grid 4. For id 2, offset
        // (60.434646, 1.53) counts as default, while preset 3's offset (60.434646, 11.45) is
        // written.
        const OxaGrid reference = Reference();
        WriteAttributeUnless(writer, "name", m_name.IsEmpty());
        WriteAttributeUnless(writer, "offset", OxaPoint::Compare(m_offset, reference.m_offset) == 0);
        WriteAttributeUnless(writer, "step", OxaPoint::Compare(m_step, reference.m_step) == 0);
        WriteAttributeUnless(writer, "right", !m_right);
        WriteAttributeUnless(writer, "main", SamePair(m_main, reference.m_main));
        WriteAttributeUnless(writer, "sub", SamePair(m_sub, reference.m_sub));
    }
    writer.CloseStartTag();
    writer.EndElement("grid");
    return true;
}

int32_t OxaGrid::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kGridId},
        {"name", kGridName},
        {"offset", kGridOffset},
        {"step", kGridStep},
        {"right", kGridRight},
        {"main", kGridMain},
        {"sub", kGridSub},
    };
    // A grid has no enumerated values, so an enumeration lookup always answers 0.
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaGrid::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key == kGridId) {
        int32_t id = GetId();
        // Seeded with the current id, which SetIdWithPreset then stores, reloading presets 1 to 5
        // just as the XML reader does.
        sdf.ReadInt(id, type, converter);
        SetIdWithPreset(id);
        return true;
    }
    // Keys outside 2 to 7 are not the grid's. Answering false leaves them to the caller.
    if (key < kGridName || key > kGridSub) {
        return false;
    }
    // A value left out equals the reference grid's, which the id's preset
    // has already given; the file's default is another grid's.
    if (type == KelvSdf::kTypeDefault) {
        return true;
    }
    // After the range check only kGridSub can reach the default branch.
    switch (key) {
    case kGridName:
        sdf.ReadWideString(m_name, type, converter);
        break;
    case kGridOffset:
        sdf.ReadPoint(m_offset, type, converter);
        break;
    case kGridStep:
        sdf.ReadPoint(m_step, type, converter);
        break;
    case kGridRight:
        sdf.ReadBool(m_right, type, converter);
        break;
    case kGridMain:
        sdf.ReadIntArray(m_main, 2, type, converter);
        break;
    default:
        sdf.ReadIntArray(m_sub, 2, type, converter);
        break;
    }
    return true;
}

bool OxaGrid::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    // The id is always offered first, so a reader has set the preset before any later value
    // arrives.
    sdf.WriteInt(table, "id", kGridId, GetId(), 0);
    // A grid equal to its reference stops after the id, and the reader's preset restores
    // everything else.
    if (IsPreset()) {
        return true;
    }
    const OxaGrid reference = Reference();
    sdf.WriteWideString(table, "name", kGridName, m_name.Get(), u"");
    sdf.WritePoint(table, "offset", kGridOffset, m_offset, &reference.m_offset);
    sdf.WritePoint(table, "step", kGridStep, m_step, &reference.m_step);
    // right is stored as the integers 0 and 1, with 0 as its default.
    sdf.WriteInt(table, "right", kGridRight, m_right ? 1 : 0, 0);
    // An int pair has no pair default in the container: it is written
    // whenever it differs from the reference grid's.
    if (!SamePair(m_main, reference.m_main)) {
        sdf.WriteIntArray(table, "main", kGridMain, m_main, 2, INT32_MIN);
    }
    if (!SamePair(m_sub, reference.m_sub)) {
        sdf.WriteIntArray(table, "sub", kGridSub, m_sub, 2, INT32_MIN);
    }
    return true;
}

// ---------------------------------------------------------------------------
// OxaGridTable

std::unique_ptr<OxaResource> OxaGridTable::NewEntry() const
{
    // New table entries start as grid 4.
    return std::make_unique<OxaGrid>();
}

// Unlike a grid, the table answers false for names it does not know.
bool OxaGridTable::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "active")) {
        value = OxaFormatInt(m_active);
        return true;
    }
    if (OxaIsName(name, "state")) {
        value = OxaFormatInt(m_state);
        return true;
    }
    return false;
}

bool OxaGridTable::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "active")) {
        OxaParseInt(value, m_active);
        return true;
    }
    if (OxaIsName(name, "state")) {
        OxaParseInt(value, m_state);
        return true;
    }
    return false;
}

void OxaGridTable::WriteTableAttributes(OxaXmlAgent& writer)
{
    const bool skip = writer.GetSkipDefaults();
    // Each value is written when defaults are kept or when it differs from its class default.
    if (!skip || m_active != kDefaultActive) {
        writer.WriteAttribute("active", OxaFormatInt(m_active));
    }
    if (!skip || m_state != kDefaultState) {
        writer.WriteAttribute("state", OxaFormatInt(m_state));
    }
}

int32_t OxaGridTable::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"active", kTableActive},
        {"state", kTableState},
    };
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    // With enumeration true, or for names not listed here, the base table's answer is used.
    return number != 0 ? number : OxaResourceTable::GetPropertyNumber(name, enumeration);
}

bool OxaGridTable::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kTableActive:
        sdf.ReadInt(m_active, type, converter);
        return true;
    case kTableState:
        sdf.ReadInt(m_state, type, converter);
        return true;
    default:
        // All other keys, "children" among them, go to the base table.
        return OxaResourceTable::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaGridTable::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // The base table's properties come first, then active and state with their defaults.
    OxaResourceTable::WriteProperties(table, sdf, flag);
    sdf.WriteInt(table, "active", kTableActive, m_active, kDefaultActive);
    sdf.WriteInt(table, "state", kTableState, m_state, kDefaultState);
    return true;
}

// ---------------------------------------------------------------------------
// OxaProperty

OxaProperty::OxaProperty(const OxaWString& name, const OxaWString& value, int32_t type)
    : m_name(name)
    , m_value(value)
    , m_type(type)
{
}

bool OxaProperty::WriteXml(OxaXmlAgent& writer)
{
    if (m_name.IsEmpty() && m_value.IsEmpty()) {
        return true;
    }
    const bool skip = writer.GetSkipDefaults();
    writer.BeginElement("property");
    // With defaults kept, an empty name is still written as an empty attribute.
    if (!skip || !m_name.IsEmpty()) {
        writer.WriteAttribute("name", OxaUtf8Of(m_name).c_str());
    }
    // A type without name (unknown) has no text to write.
    const char* type = OxaNameOfValue(kTypes, m_type);
    // Text is left out when skipping defaults, because a property read back without a type keeps
    // m_type's initial kText.
    if (type && (!skip || m_type != kText)) {
        writer.WriteAttribute("type", type);
    }
    writer.BeginContent();
    // The value in runs: a CR ends a run and becomes a "linebreak" element,
    // an LF is dropped.
    auto writeRun = [&](std::u16string_view run) {
        if (!run.empty()) {
            writer.BeginElement("");
            writer.WriteText(OxaUtf8Of(OxaWString(run)).c_str());
            writer.EndElement("");
        }
    };
    std::u16string run;
    // Value "a\r\nb" writes run "a", one linebreak element, then run "b"; the LF is dropped. A
    // lone "\n" is lost entirely.
    for (char16_t c : m_value.View()) {
        if (c == u'\r') {
            writeRun(run);
            run.clear();
            writer.BeginElement("linebreak");
            writer.CloseStartTag();
            writer.EndElement("linebreak");
        } else if (c != u'\n') {
            run += c;
        }
    }
    writeRun(run);
    writer.SetElementEmpty(false);
    writer.EndElement("property");
    return true;
}

OxaElement* OxaProperty::CreateChild(const char* name)
{
    if (OxaXmlAgent::IsTextName(name)) {
        return this;
    }
    if (OxaIsName(name, "linebreak")) {
        // Each linebreak reads back as CR LF. So a stored "\r\n" survives a round trip, and a lone
        // "\r" comes back as "\r\n".
        m_value.Append(u"\r\n");
        return this;
    }
    return nullptr;
}

bool OxaProperty::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "name")) {
        value = OxaUtf8Of(m_name).c_str();
    } else if (OxaIsName(name, "type")) {
        const char* type = OxaNameOfValue(kTypes, m_type);
        // An unknown type reports an empty string instead of no value.
        value = type ? type : "";
    }
    return true;
}

bool OxaProperty::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "content")) {
        // Text arrives as "content" and is appended. Text pieces and linebreaks therefore join in
        // document order.
        m_value.Append(OxaWideOfUtf8(value));
    } else if (OxaIsName(name, "name")) {
        m_name = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "type") && value) {
        for (const OxaNamedValue& type : kTypes) {
            if (std::strcmp(value, type.name) == 0) {
                m_type = type.value;
            }
        }
    }
    return true;
}

int32_t OxaProperty::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"name", kPropertyName},
        {"value", kPropertyValue},
        {"type", kPropertyType},
    };
    // Enumeration lookups map a type name through kKvdfTypes, which, unlike kTypes, includes
    // "unknown" with value 0.
    return enumeration ? OxaItemValue({kKvdfTypes}, name) : PropertyNumberOf(name, kProperties);
}

bool OxaProperty::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropertyName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropertyValue:
        sdf.ReadWideString(m_value, type, converter);
        return true;
    case kPropertyType:
        // The type is read as a plain integer and is not checked against the Type values.
        sdf.ReadInt(m_type, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaProperty::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    sdf.WriteWideString(table, "name", kPropertyName, m_name.Get(), nullptr);
    sdf.WriteWideString(table, "value", kPropertyValue, m_value.Get(), nullptr);
    // The type is written as an enumeration over kKvdfTypes, with kText as its default.
    OxaWriteEnum(sdf, table, "type", kPropertyType, m_type, kText, kKvdfTypes, false);
    return true;
}

// ---------------------------------------------------------------------------
// OxaPropertyTable

std::unique_ptr<OxaResource> OxaPropertyTable::NewEntry() const
{
    return std::make_unique<OxaProperty>();
}

OxaProperty* OxaPropertyTable::FindByName(const char16_t* name) const
{
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaProperty* property = resource ? resource->AsProperty() : nullptr;
        if (!property) {
            continue;
        }
        const OxaWString& own = property->GetName();
        // A property with a null name matches only a null name. Otherwise, name must be non-null
        // and equal. The first match wins, so later duplicates are never found.
        const bool match = own.IsNull() ? name == nullptr : name && own.Equals(name);
        if (match) {
            return property;
        }
    }
    return nullptr;
}

bool OxaPropertyTable::WriteXml(OxaXmlAgent& writer)
{
    for (OxaElement* element : GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaProperty* property = resource ? resource->AsProperty() : nullptr;
        // The base table writes everything as soon as one entry is not a property or has a name or
        // value. A table of only empty properties, or no entries, writes nothing.
        if (!property || !property->GetName().IsEmpty() || !property->GetValue().IsEmpty()) {
            return OxaResourceTable::WriteXml(writer);
        }
    }
    return true;
}

bool OxaPropertyTable::SetText(const char16_t* name, const char16_t* value)
{
    OxaProperty* property = FindByName(name);
    if (!property) {
        // Add receives a fresh OxaProperty, so its result is cast back to that type. A null result
        // means nothing was added.
        property = static_cast<OxaProperty*>(Add(std::make_unique<OxaProperty>()));
        if (!property) {
            return false;
        }
        // Only a new property takes the name; an existing one keeps its stored name.
        property->SetName(OxaWString(name));
    }
    property->SetValue(OxaWString(value));
    // The type is reset to text even when the property held, say, an int.
    property->SetType(OxaProperty::kText);
    return true;
}

bool OxaPropertyTable::SetFloat(const char16_t* name, double value)
{
    const OxaWString text = OxaWString::FromNarrow(OxaUnit(value).ToText().c_str());
    SetText(name, text.Get());
    // SetText does not hand back the property, so it is looked up again to set the type. If
    // nothing was added, no type is set.
    if (OxaProperty* property = FindByName(name)) {
        property->SetType(OxaProperty::kFloat);
    }
    return true;
}

bool OxaPropertyTable::SetInt(const char16_t* name, int32_t value)
{
    const OxaWString text = OxaWString::FromNarrow(OxaFormatInt(value).c_str());
    SetText(name, text.Get());
    // E.g. SetInt(u"n", 3) stores the text "3" through SetText, then marks it kInt.
    if (OxaProperty* property = FindByName(name)) {
        property->SetType(OxaProperty::kInt);
    }
    return true;
}

void OxaPropertyTable::MergeFrom(const OxaResourceTable& source)
{
    // Merging a table into itself returns at once.
    if (&source == this) {
        return;
    }
    for (OxaElement* element : source.GetEntries()) {
        OxaResource* resource = element ? element->AsResource() : nullptr;
        if (OxaProperty* property = resource ? resource->AsProperty() : nullptr) {
            // Names already present take the source's value. Every merged property ends as text,
            // so an int "3" arrives as text "3".
            SetText(property->GetName().Get(), property->GetValue().Get());
        }
    }
}
