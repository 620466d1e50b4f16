/*
 * Implements the inline items of a text run: line breaks, hyphens, fixed spaces, baseline shifts,
 * width lists, and references to fonts, colours and background colours. Each item renders by
 * calling its own driver hook, reads and writes XML attributes by name, and reads and writes KvSdf
 * properties by number. Font and colour references share OxaResourceText. A nonzero id names a
 * table entry, which is bound when the document is read or resolved through the driver in Prepare.
 * With id 0, the resource's own attributes go into an inline resource, and that resource is
 * written in place of the reference.
 */
#include "render/document/elements/oxa_inline.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Persistent property numbers.
enum : int32_t {
    // Numbers are per class, so several names share 1; each class pairs them only with its own
    // property names in GetPropertyNumber and ReadProperty.
    kPropType = 1,
    kPropWidth = 1,
    kPropShift = 1,
    kPropAlignment = 2,
    kPropValues = 1,
    kPropId = 1,
    kPropFont = 2,
    kPropOverprint = 2,
    kPropAllSeparations = 3,
    kPropColor = 4,
};

// Maps alignment names to the OxaBaseline constants, both for XML text and for enum persistence.
constexpr OxaNamedValue kAlignments[] = {{"baseline", OxaBaseline::kBaseline}, {"topline", OxaBaseline::kTopline}};
constexpr OxaNamedValue kLinebreakTypes[] = {{"soft", OxaLinebreak::kSoft}, {"hard", OxaLinebreak::kHard}};

// The attributes of a "font" element and of a "color" element, which a
// reference passes to its inline font or colour.
// Every attribute an inline font writes reads back into it.
constexpr const char* kFontAttributes[]
    = {"name", "size", "ptsize", "horizontalscale", "letterspacing", "uniformwidth", "type", "cell2char", "weight",
        "charset", "style", "spacewidth", "panose", "namealias", "stylealias", "ptsizealias"};
// Attribute names a colour reference passes to its inline colour; "id" is handled before this list
// is consulted.
constexpr const char* kColorAttributes[] = {"values", "name", "pantonename", "hatch", "pantonetint", "type", "alias"};

// Matches through OxaIsName. An empty list, which the colour reference-attribute path passes,
// never matches.
bool IsOneOf(const char* name, std::span<const char* const> names)
{
    for (const char* candidate : names) {
        if (OxaIsName(name, candidate)) {
            return true;
        }
    }
    return false;
}

// Writes an empty element with the id attribute.
void WriteIdElement(const OxaElement& element, OxaXmlAgent& writer, const char* tag, int32_t id)
{
    // The id attribute is left out for id 0, which gives a bare tag.
    writer.BeginElement(tag);
    element.WriteAttributeUnless(writer, "id", id == 0);
    writer.CloseStartTag();
    writer.EndElement(tag);
}

} // namespace

// ---------------------------------------------------------------------------
// Line breaks, hyphens, fixed spaces, baselines

bool OxaLinebreak::Render(OxaDriver& driver)
{
    return driver.OnLinebreak(this);
}

bool OxaLinebreak::GetAttribute(const char* name, OxaString& value) const
{
    if (!OxaIsName(name, "type")) {
        return false;
    }
    value = OxaNameOfValue(kLinebreakTypes, m_type);
    return true;
}

bool OxaLinebreak::SetAttribute(const char* name, const char* value)
{
    if (!OxaIsName(name, "type")) {
        return false;
    }
    OxaValueOfName(kLinebreakTypes, value, m_type);
    return true;
}

bool OxaLinebreak::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("linebreak");
    // Soft is the default, so only a hard break writes its type.
    WriteAttributeUnless(writer, "type", m_type == kSoft);
    writer.CloseStartTag();
    writer.EndElement("linebreak");
    return true;
}

int32_t OxaLinebreak::GetPropertyNumber(const char* name, bool enumeration)
{
    // With enumeration set, the name is an enum value and its number comes from the type table.
    // Otherwise only the exact text "type" gets a number; a null name gives 0.
    if (enumeration) {
        return OxaEnumNumber(kLinebreakTypes, name);
    }
    return name && std::strcmp(name, "type") == 0 ? kPropType : 0;
}

bool OxaLinebreak::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key != kPropType) {
        return false;
    }
    OxaReadEnum(sdf, m_type, kLinebreakTypes, type, converter);
    return true;
}

bool OxaLinebreak::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    // kSoft is passed as the default value, so a soft break stores nothing.
    OxaWriteEnum(sdf, table, "type", kPropType, m_type, kSoft, kLinebreakTypes, false);
    return true;
}

bool OxaHyphen::Render(OxaDriver& driver)
{
    return driver.OnHyphen(this);
}

bool OxaHyphen::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("hyphen");
    writer.CloseStartTag();
    writer.EndElement("hyphen");
    return true;
}

bool OxaFixedSpace::Render(OxaDriver& driver)
{
    return driver.OnFixedSpace(this);
}

bool OxaFixedSpace::GetAttribute(const char* name, OxaString& value) const
{
    if (!OxaIsName(name, "width")) {
        return false;
    }
    value = OxaFormatInt(m_width);
    return true;
}

bool OxaFixedSpace::SetAttribute(const char* name, const char* value)
{
    if (!OxaIsName(name, "width")) {
        return false;
    }
    OxaParseInt(value, m_width);
    return true;
}

bool OxaFixedSpace::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("fixedspace");
    // A width of 1 is the default here and also in WriteProperties, so only other widths are
    // written.
    WriteAttributeUnless(writer, "width", m_width == 1);
    writer.CloseStartTag();
    writer.EndElement("fixedspace");
    return true;
}

int32_t OxaFixedSpace::GetPropertyNumber(const char* name, bool enumeration)
{
    return !enumeration && name && std::strcmp(name, "width") == 0 ? kPropWidth : 0;
}

bool OxaFixedSpace::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key != kPropWidth) {
        return false;
    }
    sdf.ReadInt(m_width, type, converter);
    return true;
}

bool OxaFixedSpace::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    sdf.WriteInt(table, "width", kPropWidth, m_width, 1);
    return true;
}

bool OxaBaseline::Render(OxaDriver& driver)
{
    return driver.OnBaseline(this);
}

bool OxaBaseline::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "shift")) {
        value = OxaFormatUnit(m_shift);
        return true;
    }
    if (OxaIsName(name, "alignment")) {
        // The baseline bit is tested first and wins if both bits are set; with neither bit set,
        // the value is assigned from a null pointer.
        value = (m_alignment & kBaseline) ? "baseline" : (m_alignment & kTopline) ? "topline" : nullptr;
        return true;
    }
    return false;
}

bool OxaBaseline::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "shift")) {
        OxaParseUnit(value, m_shift);
        return true;
    }
    if (OxaIsName(name, "alignment")) {
        OxaValueOfName(kAlignments, value, m_alignment);
        return true;
    }
    return false;
}

bool OxaBaseline::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("baseline");
    // Shift is left out whenever OxaWritesAs says it would appear as 0.
    WriteAttributeUnless(writer, "shift", OxaWritesAs(m_shift, 0.0));
    // Alignment is left out when it is kBaseline, the same default WriteProperties uses.
    WriteAttributeUnless(writer, "alignment", m_alignment == kBaseline);
    writer.CloseStartTag();
    writer.EndElement("baseline");
    return true;
}

int32_t OxaBaseline::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {{"shift", kPropShift}, {"alignment", kPropAlignment}};
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaBaseline::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropShift:
        sdf.ReadUnit(m_shift, type, converter);
        return true;
    case kPropAlignment:
        OxaReadEnum(sdf, m_alignment, kAlignments, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaBaseline::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    // Only the numeric value of the shift is stored, with 0.0 as its default.
    sdf.WriteDouble(table, "shift", kPropShift, m_shift.value, 0.0);
    sdf.WriteInt(table, "alignment", kPropAlignment, m_alignment, kBaseline);
    return true;
}

// ---------------------------------------------------------------------------
// Widths

bool OxaTextWidths::Render(OxaDriver& driver)
{
    return driver.OnTextWidths(this);
}

bool OxaTextWidths::GetAttribute(const char* name, OxaString& value) const
{
    if (!OxaIsName(name, "values")) {
        return false;
    }
    // Each width is formatted through OxaUnit, and the widths are joined with commas.
    std::string text;
    for (int32_t i = 0; i < m_widths.GetCount(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += OxaUnit(m_widths.GetAt(i)).ToText();
    }
    value = OxaString(std::string_view(text));
    return true;
}

bool OxaTextWidths::SetAttribute(const char* name, const char* value)
{
    if (!OxaIsName(name, "values")) {
        return false;
    }
    // Remaining free slots under kMaxWidths. For example, a limit of 8 with 5 widths held leaves
    // room for 3, so extra numbers in the text are not read. std::min keeps room at 0 rather than
    // negative when the count already exceeds the limit.
    const size_t room = static_cast<size_t>(kMaxWidths - std::min(kMaxWidths, m_widths.GetCount()));
    // Appends to the widths already held; it does not replace them, unlike ReadProperty.
    for (double width : OxaReadNumberText(value, false, room)) {
        m_widths.Add(width);
    }
    return true;
}

bool OxaTextWidths::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("widths");
    // The values attribute is left out only when the list has no capacity.
    WriteAttributeUnless(writer, "values", m_widths.GetCapacity() == 0);
    writer.CloseStartTag();
    writer.EndElement("widths");
    return true;
}

int32_t OxaTextWidths::GetPropertyNumber(const char* name, bool enumeration)
{
    return !enumeration && name && std::strcmp(name, "values") == 0 ? kPropValues : 0;
}

bool OxaTextWidths::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    // The stored list is cleared and refilled with at most kMaxWidths numbers. The method returns
    // true for every key, including keys it does not handle.
    if (key == kPropValues) {
        std::vector<double> values;
        sdf.ReadNumberList(values, type, converter);
        m_widths.Clear();
        for (size_t i = 0; i < values.size() && i < static_cast<size_t>(kMaxWidths); ++i) {
            m_widths.Add(values[i]);
        }
    }
    return true;
}

bool OxaTextWidths::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    const double* data = m_widths.GetData();
    sdf.WriteNumberList(table, "values", kPropValues, std::vector<double>(data, data + m_widths.GetCount()));
    return true;
}

// ---------------------------------------------------------------------------
// References as text items

void OxaReadReferenceId(KelvSdf::KvSdf& sdf, OxaResourceRef& reference, int type, KelvSdf::KvSdfProperty* converter)
{
    // Reads into a copy of the current id and stores the result back through SetId, because the
    // reference keeps its id behind accessors.
    int32_t id = reference.GetId();
    sdf.ReadInt(id, type, converter);
    reference.SetId(id);
}

OxaResourceText::OxaResourceText(const OxaResourceText& other)
    : OxaText(other)
    , OxaResourceRef(other)
{
    // The copy drops its pointer to a table entry so that it is bound afresh. With a nonzero id it
    // also drops any inline resource from the base copy, so only the id is left.
    PointTo(nullptr);
    if (GetId() != 0) {
        SetInline(nullptr);
    }
}

OxaResource* OxaResourceText::GetReferencedResource() const
{
    // Id 0 means the inline resource, if there is one, is the resource in use.
    if (GetId() == 0) {
        return GetInline();
    }
    OxaResource* resource = GetResource();
    // With a nonzero id, the bound entry counts only when it is not the inline resource itself.
    return resource != GetInline() ? resource : nullptr;
}

bool OxaResourceText::GetRefAttribute(const char* name, OxaString& value, std::span<const char* const> names) const
{
    // "id" is always answered, even for names lists that do not contain it.
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
        return true;
    }
    if (!IsOneOf(name, names)) {
        return false;
    }
    // A listed name is answered from the inline resource only when the id is 0. Otherwise the call
    // still returns true, and value is left as it was.
    if (GetId() == 0 && GetInline()) {
        GetInline()->GetAttribute(name, value);
    }
    return true;
}

bool OxaResourceText::SetRefAttribute(const char* name, const char* value, std::span<const char* const> names)
{
    if (OxaIsName(name, "id")) {
        int32_t id = GetId();
        OxaParseInt(value, id);
        SetId(id);
        return true;
    }
    if (!IsOneOf(name, names)) {
        return false;
    }
    // Listed attributes are accepted but dropped while the id is nonzero, so setting "id" before
    // them discards them. With id 0, the first listed attribute creates the inline resource.
    if (GetId() == 0) {
        if (!GetInline()) {
            SetInline(NewInline());
        }
        if (OxaResource* resource = GetInline()) {
            resource->SetAttribute(name, value);
        }
    }
    return true;
}

bool OxaResourceText::WriteInline(OxaXmlAgent& writer) const
{
    // Returns false when there is nothing inline to write, so the caller writes its own reference
    // element instead.
    if (GetId() != 0 || !GetInline()) {
        return false;
    }
    GetInline()->WriteXml(writer);
    return true;
}

int32_t OxaResourceText::GetChildClassNumber(const char* className)
{
    const int32_t number = GetInlineClassNumber();
    // Only the class of this reference's inline resource is accepted as a child. A class number of
    // 0 never matches.
    return number != 0 && OxaElementClassNumber(className) == number ? number : 0;
}

bool OxaResourceText::CreateChildByClassNumber(int32_t key, KelvSdf::KvPersistClass*& child)
{
    child = nullptr;
    // Makes a fresh inline resource, which replaces any earlier one. The reader then fills it
    // through child.
    if (key == 0 || key != GetInlineClassNumber()) {
        return false;
    }
    std::unique_ptr<OxaResource> resource = NewInline();
    child = resource.get();
    SetInline(std::move(resource));
    return child != nullptr;
}

void OxaResourceText::Reserved(KelvSdf::KvPersistClass* child)
{
    OxaResource* resource = GetInline();
    // Runs only for the inline child. Forcing its id to 0 keeps it from reading as a table entry,
    // and only then is OnPropertiesRead called.
    if (resource && static_cast<KelvSdf::KvPersistClass*>(resource) == child) {
        resource->SetId(0);
        resource->OnPropertiesRead();
    }
}

bool OxaResourceText::ReadRefProperty(
    KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter, int32_t inlineKey)
{
    if (key == kPropId) {
        OxaReadReferenceId(sdf, *this, type, converter);
        return true;
    }
    // The inline child is read through ReadChildren, which reaches CreateChildByClassNumber and
    // then Reserved.
    if (key == inlineKey) {
        sdf.ReadChildren(*this, type, converter);
        return true;
    }
    return false;
}

void OxaResourceText::WriteId(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, int32_t key) const
{
    // An id of 0 is the default and is not stored.
    sdf.WriteInt(table, "id", key, GetId(), 0);
}

void OxaResourceText::WriteInlineChild(
    KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t flag) const
{
    if (GetId() == 0 && GetInline()) {
        sdf.WriteChild(table, name, key, GetInline(), flag);
    }
}

// ---------------------------------------------------------------------------
// Font references

std::unique_ptr<OxaResource> OxaFontref::NewInline() const
{
    // The table is used only to make a new entry of the font type; it is built on first use and
    // shared.
    static const OxaFontTable factory;
    return factory.NewEntry();
}

OxaFont* OxaFontref::GetFont() const
{
    OxaResource* resource = GetReferencedResource();
    return resource ? resource->AsFont() : nullptr;
}

void OxaFontref::BindToTable(const OxaResourceTable* fonts)
{
    // A reference with id 0 is either inline or unset, so it is never bound to a table entry.
    if (GetId() == 0 || !fonts) {
        return;
    }
    if (OxaResource* font = fonts->FindById(GetId())) {
        PointTo(font);
        return;
    }
    // If the id is missing from the table, the reference falls back to the first entry when that
    // entry is a font, and takes its id. For example, with id 7 missing and a font with id 1 first
    // in the table, the reference points at that font and its id becomes 1.
    OxaElement* first = fonts->GetEntries().IsEmpty() ? nullptr : fonts->GetEntries().First()->value;
    OxaResource* resource = first ? first->AsResource() : nullptr;
    if (resource && resource->AsFont()) {
        PointTo(resource);
        SetId(resource->GetId());
    }
}

bool OxaFontref::Render(OxaDriver& driver)
{
    return driver.OnFontref(this);
}

void OxaFontref::Prepare(OxaDriver& driver)
{
    // The driver does the binding at prepare time, for fonts that were not bound when the document
    // was read.
    driver.ResolveFontRef(this);
}

void* OxaFontref::FindFontUse(int32_t id)
{
    // Returns this element as the use of the font id, or null when the ids differ.
    return GetId() == id ? static_cast<OxaElement*>(this) : nullptr;
}

bool OxaFontref::GetAttribute(const char* name, OxaString& value) const
{
    return GetRefAttribute(name, value, kFontAttributes);
}

bool OxaFontref::SetAttribute(const char* name, const char* value)
{
    return SetRefAttribute(name, value, kFontAttributes);
}

bool OxaFontref::WriteXml(OxaXmlAgent& writer)
{
    if (!WriteInline(writer)) {
        // Without an inline font, the reference is written as an empty "font" element carrying
        // only its id.
        WriteIdElement(*this, writer, "font", GetId());
    }
    return true;
}

void OxaFontref::BindReferences(const OxaXmlAgent& reader)
{
    BindToTable(OxaTableOfReader(reader, OxaReaderTable::Font));
}

int32_t OxaFontref::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {{"id", kPropId}, {"font", kPropFont}};
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaFontref::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    return ReadRefProperty(sdf, key, type, converter, kPropFont);
}

bool OxaFontref::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    WriteId(sdf, table, kPropId);
    WriteInlineChild(sdf, table, "font", kPropFont, flag);
    return true;
}

// ---------------------------------------------------------------------------
// Colour references

std::unique_ptr<OxaResource> OxaColorref::NewInline() const
{
    static const OxaColorTable factory;
    return factory.NewEntry();
}

OxaColor* OxaColorref::GetColor() const
{
    OxaResource* resource = GetReferencedResource();
    return resource ? resource->AsColor() : nullptr;
}

void OxaColorref::BindToTable(const OxaResourceTable* colors)
{
    if (GetId() != 0 && colors) {
        // Points at whatever FindById returns. Unlike font references, there is no fallback to
        // another entry.
        PointTo(colors->FindById(GetId()));
    }
}

void OxaColorref::CopyFrom(const OxaColorref& other)
{
    // Copies the reference itself, then the two flags, which OxaResourceRef does not hold.
    OxaResourceRef::operator=(other);
    m_overprint = other.m_overprint;
    m_allSeparations = other.m_allSeparations;
}

KelvSdf::KvSdfColorRef OxaColorref::ToKvdf() const
{
    KelvSdf::KvSdfColorRef value;
    value.id = GetId();
    value.overprint = m_overprint;
    value.allSeparations = m_allSeparations;
    return value;
}

void OxaColorref::FromKvdf(const KelvSdf::KvSdfColorRef& value)
{
    SetId(value.id);
    m_overprint = value.overprint;
    m_allSeparations = value.allSeparations;
}

void OxaColorref::WriteValue(
    KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, const char* name, int32_t key, int32_t defaultId) const
{
    // Only the id is set in the default; the other fields keep their default-constructed values.
    KelvSdf::KvSdfColorRef defaultValue;
    defaultValue.id = defaultId;
    sdf.WriteColorRef(table, name, key, ToKvdf(), &defaultValue);
}

void OxaColorref::ReadValue(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter)
{
    // The current id and flags are used as the starting value, and FromKvdf stores the result
    // back.
    KelvSdf::KvSdfColorRef value = ToKvdf();
    sdf.ReadColorRef(value, type, converter);
    FromKvdf(value);
}

bool OxaColorref::Render(OxaDriver& driver)
{
    return driver.OnColorref(this);
}

void OxaColorref::Prepare(OxaDriver& driver)
{
    driver.ResolveColorRef(this);
}

void* OxaColorref::FindColorUse(int32_t id)
{
    return GetId() == id ? static_cast<OxaElement*>(this) : nullptr;
}

bool OxaColorref::GetReferenceAttribute(const char* name, OxaString& value) const
{
    // The two flags are checked first. Any other name goes to GetRefAttribute with an empty list,
    // where only "id" is recognised.
    if (OxaIsName(name, "overprint")) {
        value = OxaFormatBool(m_overprint);
    } else if (OxaIsName(name, "allseparations")) {
        value = OxaFormatBool(m_allSeparations);
    } else {
        return GetRefAttribute(name, value, {});
    }
    return true;
}

bool OxaColorref::SetReferenceAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "overprint")) {
        m_overprint = OxaParseBool(value);
    } else if (OxaIsName(name, "allseparations")) {
        m_allSeparations = OxaParseBool(value);
    } else {
        return SetRefAttribute(name, value, {});
    }
    return true;
}

void OxaColorref::WriteReferenceElement(OxaXmlAgent& writer, const char* tag) const
{
    writer.BeginElement(tag);
    WriteAttributeUnless(writer, "id", GetId() == 0);
    // Overprint is written only when it is false, and allseparations only when it is true. These
    // match the defaults of 1 and 0 in WriteProperties.
    WriteAttributeUnless(writer, "overprint", m_overprint);
    WriteAttributeUnless(writer, "allseparations", !m_allSeparations);
    writer.CloseStartTag();
    writer.EndElement(tag);
}

bool OxaColorref::GetAttribute(const char* name, OxaString& value) const
{
    // Id and the two flags are answered by the first call; colour attribute names then fall
    // through to the inline colour.
    return GetReferenceAttribute(name, value) || GetRefAttribute(name, value, kColorAttributes);
}

bool OxaColorref::SetAttribute(const char* name, const char* value)
{
    return SetReferenceAttribute(name, value) || SetRefAttribute(name, value, kColorAttributes);
}

bool OxaColorref::WriteXml(OxaXmlAgent& writer)
{
    if (!WriteInline(writer)) {
        // Without an inline colour, the reference is written as a "color" element with its id and
        // flags.
        WriteReferenceElement(writer, "color");
    }
    return true;
}

void OxaColorref::BindReferences(const OxaXmlAgent& reader)
{
    BindToTable(OxaTableOfReader(reader, OxaReaderTable::Color));
}

int32_t OxaColorref::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId}, {"overprint", kPropOverprint}, {"allseparations", kPropAllSeparations}, {"color", kPropColor}};
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaColorref::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropOverprint:
        sdf.ReadBool(m_overprint, type, converter);
        return true;
    case kPropAllSeparations:
        sdf.ReadBool(m_allSeparations, type, converter);
        return true;
    default:
        return ReadRefProperty(sdf, key, type, converter, kPropColor);
    }
}

bool OxaColorref::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    WriteId(sdf, table, kPropId);
    // The flags are stored as bytes, with defaults of 1 for overprint and 0 for allseparations.
    sdf.WriteByte(table, "overprint", kPropOverprint, m_overprint ? 1 : 0, 1);
    sdf.WriteByte(table, "allseparations", kPropAllSeparations, m_allSeparations ? 1 : 0, 0);
    WriteInlineChild(sdf, table, "color", kPropColor, flag);
    return true;
}

bool OxaBackColorref::Render(OxaDriver& driver)
{
    return driver.OnBackColorref(this);
}

bool OxaBackColorref::GetAttribute(const char* name, OxaString& value) const
{
    // A background colour accepts only id and the two flags; it never creates an inline colour.
    return GetReferenceAttribute(name, value);
}

bool OxaBackColorref::SetAttribute(const char* name, const char* value)
{
    return SetReferenceAttribute(name, value);
}

bool OxaBackColorref::WriteXml(OxaXmlAgent& writer)
{
    // The reference element is always written, even if an inline colour exists, under the tag
    // "backcolor".
    WriteReferenceElement(writer, "backcolor");
    return true;
}
