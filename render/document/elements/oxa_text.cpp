/*
 * Implements the text elements: the base text kind, runs of characters, variables and paragraphs,
 * plus a reader for number lists. Each element answers Render by handing itself to the driver's
 * matching visitor call. Each element also keeps its state two ways: as named attributes for the
 * XML writer and as numbered properties for the KvSdf reader and writer, and both paths must agree
 * on names and defaults. A run's bounds, and its text and widths as laid out, come from the
 * metrics that a formatter attached; without metrics the run reports no bounds. A variable is a
 * run whose alias, when set, is copied into its content each time it is prepared.
 */
#include "render/document/elements/oxa_text.h"

#include "render/base/oxa_budget.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Persistent property numbers.
enum : int32_t {
    // Property numbers are per element kind: a run uses 1 for its content and a paragraph uses 1
    // for its alignment, and each class only ever asks about its own keys.
    kPropContent = 1,
    kPropTextAlignment = 1,
    kPropLeftIndent = 2,
    kPropRightIndent = 3,
    kPropFirstLineIndent = 4,
    kPropSpaceBefore = 5,
    kPropSpaceAfter = 6,
    kPropLineSpacingType = 7,
    kPropLineSpacingValue = 8,
    kPropTabInterval = 9,
    kPropTabStops = 10,
    kPropCollapseEmpty = 11,
    kPropExcludeScaling = 12,
};

// Names of the alignment flags, used both to turn enumeration names into numbers and to write the
// alignment as an enumeration.
constexpr OxaNamedValue kAlignmentItems[] = {
    {"left", OxaParagraph::kLeft},
    {"centered", OxaParagraph::kCentered},
    {"right", OxaParagraph::kRight},
    {"justified", OxaParagraph::kJustified},
    {"nowrap", OxaParagraph::kNoWrap},
    {"justifylast", OxaParagraph::kJustifyLast},
};

constexpr OxaNamedValue kSpacingItems[] = {
    {"auto", OxaParagraph::kSpacingAuto},
    {"fixed", OxaParagraph::kSpacingFixed},
    {"relative", OxaParagraph::kSpacingRelative},
};

// The measures of a paragraph: attribute name and property number.
struct MeasureName {
    const char* name;
    int32_t key;
};
// The order here must match the order of the fields array in MeasureOf, which returns the field at
// the index where the name matched.
constexpr MeasureName kMeasures[] = {
    {"leftindent", kPropLeftIndent},
    {"rightindent", kPropRightIndent},
    {"firstlineindent", kPropFirstLineIndent},
    {"spacebefore", kPropSpaceBefore},
    {"spaceafter", kPropSpaceAfter},
    {"linespacingvalue", kPropLineSpacingValue},
    {"tabinterval", kPropTabInterval},
};

// A null text gives an empty string, so the callers' substring searches simply find nothing.
std::string LowerAscii(const char* text)
{
    std::string lower(text ? text : "");
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

bool Contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

// Only the first of left, centered and right is named, then the extras follow in the order
// justified, justifylast, nowrap, joined by '|'. For example, kCentered|kJustified gives
// "centered|justified"; an alignment with no flags set gives "".
OxaString AlignmentText(int32_t alignment)
{
    std::string text;
    if (alignment & OxaParagraph::kLeft) {
        text = "left";
    } else if (alignment & OxaParagraph::kCentered) {
        text = "centered";
    } else if (alignment & OxaParagraph::kRight) {
        text = "right";
    }
    const OxaNamedValue extras[] = {{"justified", OxaParagraph::kJustified},
        {"justifylast", OxaParagraph::kJustifyLast}, {"nowrap", OxaParagraph::kNoWrap}};
    for (const OxaNamedValue& extra : extras) {
        if (alignment & extra.value) {
            if (!text.empty()) {
                text += '|';
            }
            text += extra.name;
        }
    }
    return OxaString(std::string_view(text));
}

// Matching is by case-blind substring, so "Right|NoWrap" gives kRight|kNoWrap. A position word
// replaces the whole incoming value. Without one, the incoming flags are kept and the extras found
// are only added: none is ever cleared.
int32_t ParseAlignment(const char* text, int32_t alignment)
{
    const std::string lower = LowerAscii(text);
    if (Contains(lower, "left")) {
        alignment = OxaParagraph::kLeft;
    } else if (Contains(lower, "centered")) {
        alignment = OxaParagraph::kCentered;
    } else if (Contains(lower, "right")) {
        alignment = OxaParagraph::kRight;
    }
    if (Contains(lower, "justified")) {
        alignment |= OxaParagraph::kJustified;
    }
    if (Contains(lower, "justifylast")) {
        alignment |= OxaParagraph::kJustifyLast;
    }
    if (Contains(lower, "nowrap")) {
        alignment |= OxaParagraph::kNoWrap;
    }
    return alignment;
}

// The unit named first in the rest of a text, for a reading position that
// only moves forward: each unit name's next place is searched again only
// when the position has passed it.
class UnitAhead {
public:
    explicit UnitAhead(std::string_view text)
        : m_text(text)
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            m_next[i] = m_text.find(kNames[i].letters);
        }
    }
    // Entries that have fallen behind the position are searched again from the position. The
    // method then returns the code of the first entry in kNames that still occurs ahead, or
    // kOxaUnitNone when none does.
    int32_t At(size_t position)
    {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            // An entry already at npos is never searched again, because a name missing from the
            // text after one point is missing after any later point too.
            if (m_next[i] != std::string_view::npos && m_next[i] < position) {
                m_next[i] = m_text.find(kNames[i].letters, position);
            }
        }
        for (size_t i = 0; i < std::size(kNames); ++i) {
            if (m_next[i] != std::string_view::npos) {
                return kNames[i].code;
            }
        }
        return kOxaUnitNone;
    }

private:
    // In the order in which a measure's text is searched for its unit.
    static constexpr struct {
        const char* letters;
        int32_t code;
    } kNames[] = {{"mm", kOxaUnitMm}, {"in", kOxaUnitIn}, {"pt", kOxaUnitPt}, {"fu", kOxaUnitFuX}, {"deg", kOxaUnitDeg},
        {"rad", kOxaUnitRad}};

    std::string_view m_text;
    size_t m_next[std::size(kNames)];
};

} // namespace

// Reads at most limit numbers, each followed by one separator character. When units is set, the
// letters after a number are skipped and the number is converted from the unit UnitAhead reports.
// For example, "10,20" without units reads 10 (two characters consumed), skips the comma, then
// reads 20 and stops at the end, giving {10, 20}. A null text or a limit of 0 gives an empty list.
std::vector<double> OxaReadNumberText(const char* text, bool units, size_t limit)
{
    std::vector<double> values;
    if (!text) {
        return values;
    }
    const std::string_view all(text);
    UnitAhead unitAhead(all);
    size_t position = 0;
    while (position < all.size() && values.size() < limit) {
        const std::string_view rest = all.substr(position);
        OxaUnit value(0.0, units ? unitAhead.At(position) : kOxaUnitNone);
        size_t consumed = 0;
        value.SetInUnit(ptext::Atof(rest, &consumed));
        // The value is stored before the consumed count is checked, so a read that consumed
        // nothing still adds one entry before the loop stops.
        values.push_back(value.value);
        if (consumed == 0) {
            break;
        }
        position += consumed;
        if (units) {
            while (position < all.size() && std::isalpha(static_cast<unsigned char>(all[position]))) {
                ++position;
            }
        }
        if (position >= all.size()) {
            break;
        }
        // Exactly one character is skipped as the separator, whatever it is.
        ++position;
    }
    return values;
}

// ---------------------------------------------------------------------------
// OxaText

bool OxaText::GetBounds(OxaRect& rect, bool absolute) const
{
    (void)rect, (void)absolute;
    // The base text kind has no geometry of its own, so its ContainsPoint is always false.
    return false;
}

bool OxaText::GetRotatedBounds(OxaPoint corners[4], bool absolute) const
{
    (void)corners, (void)absolute;
    return false;
}

// Uses absolute bounds with the edges included: a point exactly on the right or bottom edge counts
// as inside.
bool OxaText::ContainsPoint(const OxaPoint& point) const
{
    OxaRect rect;
    if (!GetBounds(rect, true)) {
        return false;
    }
    const double x = point.x.value;
    const double y = point.y.value;
    return rect.x0 <= x && x <= rect.x1 && rect.y0 <= y && y <= rect.y1;
}

// ---------------------------------------------------------------------------
// Runs

void OxaRunMetrics::Reset()
{
    widths.Clear();
    buffer.Clear();
}

// Only the content is copied; the formatter's metrics are not, so the copy has no bounds until it
// is laid out again.
OxaCharacters::OxaCharacters(const OxaCharacters& other)
    : OxaText(other)
    , m_content(other.m_content)
{
}

OxaCharacters::~OxaCharacters()
{
    DeleteMetrics();
}

// The metrics' widths and buffer are cleared before the metrics object itself is freed.
void OxaCharacters::DeleteMetrics()
{
    if (m_metrics) {
        m_metrics->Reset();
        m_metrics.reset();
    }
}

// Without metrics only the text is set and widths is left as it was. When the mode is not 1, the
// stored widths are assigned as well. In mode 1 the text is reversed by character and the widths
// are appended to widths in the same order.
void OxaCharacters::GetTextAndWidths(OxaWString& text, OxaDoubleArray& widths) const
{
    if (!m_metrics) {
        text = m_content;
        return;
    }
    if (m_metrics->mode != 1) {
        text = m_content;
        widths = m_metrics->widths;
        return;
    }
    // Characters in reverse order: a surrogate pair stays one character,
    // its two halves (and their widths) in their order.
    const std::u16string_view content = m_content.View();
    std::vector<int32_t> order;
    order.reserve(content.size());
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    // Example: the units a, H, L, b, where H and L form a surrogate pair, give the order 3, 1, 2,
    // 0, and so the text b, H, L, a.
    for (int32_t i = static_cast<int32_t>(content.size()) - 1; i >= 0; --i) {
        if (i > 0 && isLow(content[size_t(i)]) && isHigh(content[size_t(i) - 1])) {
            order.push_back(i - 1);
            order.push_back(i);
            --i;
        } else {
            order.push_back(i);
        }
    }
    std::u16string reversed;
    reversed.reserve(content.size());
    for (const int32_t i : order) {
        reversed.push_back(content[size_t(i)]);
    }
    text = OxaWString(reversed);
    const OxaDoubleArray& source = m_metrics->widths;
    if (source.GetCount() == 0) {
        return; // no widths to hand: the formatter measured none
    }
    for (const int32_t i : order) {
        // When there are fewer widths than code units, the index is clamped to the last width.
        // With two widths and the order 3, 1, 2, 0, the widths taken are those at 1, 1, 1, 0.
        widths.Add(source.GetAt(std::min(i, source.GetCount() - 1)));
    }
}

bool OxaCharacters::Render(OxaDriver& driver)
{
    return driver.OnCharacters(this);
}

// The box runs from x to x+width and from baseline−ascent to baseline+descent. For example, x 10,
// width 30, baseline 20, ascent 8 and descent 2 give (10,12)-(40,22). Absolute bounds are shifted
// by the parent's position only when the parent is a graphic.
bool OxaCharacters::GetBounds(OxaRect& rect, bool absolute) const
{
    if (!m_metrics) {
        return false;
    }
    rect = OxaRect(m_metrics->x, m_metrics->baseline - m_metrics->ascent, m_metrics->x + m_metrics->width,
        m_metrics->baseline + m_metrics->descent);
    if (absolute && GetParent()) {
        if (const OxaGraphic* parent = GetParent()->AsGraphic()) {
            rect.Offset(parent->GetPosition().x.value, parent->GetPosition().y.value);
        }
    }
    return true;
}

// A graphic parent is required even for relative corners. The corners are rotated about the
// parent's position by the parent's angle only when absolute is set; otherwise the angle used is
// 0.
bool OxaCharacters::GetRotatedBounds(OxaPoint corners[4], bool absolute) const
{
    const OxaGraphic* parent = GetParent() ? GetParent()->AsGraphic() : nullptr;
    OxaRect rect;
    if (!parent || !GetBounds(rect, absolute)) {
        return false;
    }
    const OxaPoint origin(parent->GetPosition().x.value, parent->GetPosition().y.value);
    rect.GetCorners(absolute ? parent->GetAngle().value : 0.0, origin, corners);
    return true;
}

bool OxaCharacters::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "content")) {
        value = OxaUtf8Attribute(m_content);
        return true;
    }
    return false;
}

bool OxaCharacters::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "content")) {
        SetReadContent(OxaWideOfUtf8(value));
        return true;
    }
    return false;
}

// The content goes out as the text of an element with an empty name, not as an attribute.
bool OxaCharacters::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("");
    writer.WriteText(OxaUtf8Of(m_content).c_str());
    writer.EndElement("");
    return true;
}

// Only the non-enumeration name "content" has a number; every other name gives 0.
int32_t OxaCharacters::GetPropertyNumber(const char* name, bool enumeration)
{
    return !enumeration && name && std::string_view(name) == "content" ? kPropContent : 0;
}

// Read content goes through SetReadContent, so it is charged to the same character budget as
// content set by attribute.
bool OxaCharacters::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key != kPropContent) {
        return false;
    }
    OxaWString content;
    sdf.ReadWideString(content, type, converter);
    SetReadContent(std::move(content));
    return true;
}

void OxaCharacters::SetReadContent(OxaWString content)
{
    // The text is held, and laid out on every draw: past the document's
    // budget of characters the run stays empty.
    if (!OxaTakeTextCharacters(static_cast<int64_t>(content.GetLength()))) {
        // A run over the budget keeps nothing, not a shortened part of its text.
        content = OxaWString();
    }
    m_content = std::move(content);
}

bool OxaCharacters::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    sdf.WriteWideString(table, "content", kPropContent, m_content.Get(), u"");
    return true;
}

// ---------------------------------------------------------------------------
// Variables

void OxaVariable::Prepare(OxaDriver& driver)
{
    (void)driver;
    // SetAttribute("content") falls through this class to OxaCharacters::SetAttribute, so every
    // Prepare replaces the content and charges the alias's length to the character budget again.
    if (!m_alias.IsEmpty()) {
        SetAttribute("content", m_alias.c_str());
    }
}

bool OxaVariable::GetAttribute(const char* name, OxaString& value) const
{
    // "value" is another name for the run's content.
    if (OxaIsName(name, "value")) {
        return OxaCharacters::GetAttribute("content", value);
    }
    const OxaUnit* measure = OxaIsName(name, "fixwidth") ? &m_fixWidth
        : OxaIsName(name, "minwidth")                    ? &m_minWidth
        : OxaIsName(name, "maxwidth")                    ? &m_maxWidth
        : OxaIsName(name, "emptywidth")                  ? &m_emptyWidth
                                                         : nullptr;
    if (measure) {
        value = OxaFormatUnit(*measure);
        return true;
    }
    if (OxaIsName(name, "alias")) {
        value = m_alias;
        return true;
    }
    return OxaCharacters::GetAttribute(name, value);
}

bool OxaVariable::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "value")) {
        return OxaCharacters::SetAttribute("content", value);
    }
    OxaUnit* measure = OxaIsName(name, "fixwidth") ? &m_fixWidth
        : OxaIsName(name, "minwidth")              ? &m_minWidth
        : OxaIsName(name, "maxwidth")              ? &m_maxWidth
        : OxaIsName(name, "emptywidth")            ? &m_emptyWidth
                                                   : nullptr;
    if (measure) {
        OxaParseUnit(value, *measure);
        return true;
    }
    if (OxaIsName(name, "alias")) {
        m_alias = value;
        return true;
    }
    return OxaCharacters::SetAttribute(name, value);
}

// The content is written as the "value" attribute and the element has no text. Each attribute is
// left out when it holds its default.
bool OxaVariable::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("variable");
    WriteAttributeUnless(writer, "value", GetContent().IsEmpty());
    WriteAttributeUnless(writer, "fixwidth", OxaWritesAs(m_fixWidth, 0.0));
    WriteAttributeUnless(writer, "minwidth", OxaWritesAs(m_minWidth, 0.0));
    WriteAttributeUnless(writer, "maxwidth", OxaWritesAs(m_maxWidth, 0.0));
    WriteAttributeUnless(writer, "emptywidth", OxaWritesAs(m_emptyWidth, 0.0));
    WriteAttributeUnless(writer, "alias", m_alias.IsEmpty());
    writer.CloseStartTag();
    writer.EndElement("variable");
    return true;
}

// ---------------------------------------------------------------------------
// Paragraphs

OxaUnit* OxaParagraph::MeasureOf(const char* name)
{
    // The non-const form delegates to the const lookup so that both share one table.
    return const_cast<OxaUnit*>(static_cast<const OxaParagraph*>(this)->MeasureOf(name));
}

const OxaUnit* OxaParagraph::MeasureOf(const char* name) const
{
    // The fields must stay in the same order as kMeasures, because the index of the matched name
    // selects the field.
    const OxaUnit* fields[] = {&m_leftIndent, &m_rightIndent, &m_firstLineIndent, &m_spaceBefore, &m_spaceAfter,
        &m_lineSpacingValue, &m_tabInterval};
    for (size_t i = 0; i < std::size(kMeasures); ++i) {
        if (OxaIsName(name, kMeasures[i].name)) {
            return fields[i];
        }
    }
    return nullptr;
}

bool OxaParagraph::Render(OxaDriver& driver)
{
    return driver.OnParagraph(this);
}

bool OxaParagraph::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "textalignment")) {
        value = AlignmentText(m_textAlignment);
    } else if (const OxaUnit* measure = MeasureOf(name)) {
        value = OxaFormatUnit(*measure);
    } else if (OxaIsName(name, "linespacingtype")) {
        value = OxaNameOfValue(kSpacingItems, m_lineSpacingType);
    } else if (OxaIsName(name, "collapseempty")) {
        value = OxaFormatBool(m_collapseEmpty);
    } else if (OxaIsName(name, "excludescaling")) {
        value = OxaFormatBool(m_excludeScaling);
    } else if (OxaIsName(name, "tabstops")) {
        // Tab stops are written as units joined by commas, in the form that OxaReadNumberText
        // reads back.
        std::string text;
        for (double stop : m_tabStops.ToVector()) {
            if (!text.empty()) {
                text += ',';
            }
            text += OxaUnit(stop).ToText();
        }
        value = OxaString(std::string_view(text));
    } else {
        return false;
    }
    return true;
}

bool OxaParagraph::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "textalignment")) {
        // Starting from the current alignment means that a text such as "nowrap" keeps the
        // existing position flag and adds kNoWrap to it.
        m_textAlignment = ParseAlignment(value, m_textAlignment);
    } else if (OxaUnit* measure = MeasureOf(name)) {
        OxaParseUnit(value, *measure);
    } else if (OxaIsName(name, "linespacingtype")) {
        OxaValueOfName(kSpacingItems, value, m_lineSpacingType);
    } else if (OxaIsName(name, "collapseempty")) {
        m_collapseEmpty = OxaParseBool(value);
    } else if (OxaIsName(name, "excludescaling")) {
        m_excludeScaling = OxaParseBool(value);
    } else if (OxaIsName(name, "tabstops")) {
        // The room left is kMaxTabStops minus the stops already held, never below zero. New stops
        // are appended to the existing ones, and a longer list is cut off after that many numbers.
        const size_t room = static_cast<size_t>(kMaxTabStops - std::min(kMaxTabStops, m_tabStops.GetCount()));
        for (double stop : OxaReadNumberText(value, true, room)) {
            m_tabStops.Append(stop);
        }
    } else {
        return false;
    }
    return true;
}

bool OxaParagraph::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("paragraph");
    WriteAttributeUnless(writer, "textalignment", m_textAlignment == kLeft);
    WriteAttributeUnless(writer, "leftindent", OxaWritesAs(m_leftIndent, 0.0));
    WriteAttributeUnless(writer, "rightindent", OxaWritesAs(m_rightIndent, 0.0));
    WriteAttributeUnless(writer, "firstlineindent", OxaWritesAs(m_firstLineIndent, 0.0));
    WriteAttributeUnless(writer, "spacebefore", OxaWritesAs(m_spaceBefore, 0.0));
    WriteAttributeUnless(writer, "spaceafter", OxaWritesAs(m_spaceAfter, 0.0));
    WriteAttributeUnless(writer, "linespacingtype", m_lineSpacingType == kSpacingAuto);
    // The line spacing value is written only when the type is not auto, since with auto it has no
    // effect on the written form.
    if (m_lineSpacingType != kSpacingAuto) {
        WriteAttributeUnless(writer, "linespacingvalue", OxaWritesAs(m_lineSpacingValue, 0.0));
    }
    WriteAttributeUnless(writer, "tabinterval", OxaWritesAs(m_tabInterval, kDefaultTabInterval));
    WriteAttributeUnless(writer, "collapseempty", !m_collapseEmpty);
    WriteAttributeUnless(writer, "excludescaling", !m_excludeScaling);
    WriteAttributeUnless(writer, "tabstops", m_tabStops.IsEmpty());
    writer.CloseStartTag();
    writer.EndElement("paragraph");
    return true;
}

int32_t OxaParagraph::GetPropertyNumber(const char* name, bool enumeration)
{
    if (enumeration) {
        const int32_t alignment = OxaEnumNumber(kAlignmentItems, name);
        // Alignment names are tried first. When that table gives 0, the spacing table is asked
        // instead.
        return alignment != 0 ? alignment : OxaEnumNumber(kSpacingItems, name);
    }
    static constexpr PropertyName kProperties[] = {
        {"textalignment", kPropTextAlignment},
        {"leftindent", kPropLeftIndent},
        {"rightindent", kPropRightIndent},
        {"firstlineindent", kPropFirstLineIndent},
        {"spacebefore", kPropSpaceBefore},
        {"spaceafter", kPropSpaceAfter},
        {"linespacingtype", kPropLineSpacingType},
        {"linespacingvalue", kPropLineSpacingValue},
        {"tabinterval", kPropTabInterval},
        {"tabstops", kPropTabStops},
        {"collapseempty", kPropCollapseEmpty},
        {"excludescaling", kPropExcludeScaling},
    };
    return PropertyNumberOf(name, kProperties);
}

bool OxaParagraph::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    // A key that belongs to a measure is turned into its name through kMeasures and then into its
    // field through MeasureOf, so both tables must stay in step.
    for (const MeasureName& measure : kMeasures) {
        if (measure.key == key) {
            sdf.ReadUnit(*MeasureOf(measure.name), type, converter);
            return true;
        }
    }
    switch (key) {
    case kPropTextAlignment:
        // Flags that no text gives back are dropped as a write and read of
        // the text would drop them.
        sdf.ReadInt(m_textAlignment, type, converter);
        m_textAlignment = ParseAlignment(AlignmentText(m_textAlignment).c_str(), kLeft);
        return true;
    case kPropLineSpacingType:
        OxaReadEnum(sdf, m_lineSpacingType, kSpacingItems, type, converter);
        return true;
    case kPropTabStops: {
        std::vector<double> stops;
        sdf.ReadNumberList(stops, type, converter);
        // Read stops replace the whole list, unlike the attribute path which appends, and no
        // kMaxTabStops limit is applied here.
        m_tabStops.Clear();
        for (double stop : stops) {
            m_tabStops.Append(stop);
        }
        return true;
    }
    case kPropCollapseEmpty:
        sdf.ReadBool(m_collapseEmpty, type, converter);
        return true;
    case kPropExcludeScaling:
        sdf.ReadBool(m_excludeScaling, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaParagraph::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    // Unlike WriteXml, the line spacing value is written whatever the line spacing type is. The
    // two booleans are stored as bytes with 0 as the default.
    OxaWriteEnum(sdf, table, "textalignment", kPropTextAlignment, m_textAlignment, kLeft, kAlignmentItems, true);
    sdf.WriteDouble(table, "leftindent", kPropLeftIndent, m_leftIndent.value, 0.0);
    sdf.WriteDouble(table, "rightindent", kPropRightIndent, m_rightIndent.value, 0.0);
    sdf.WriteDouble(table, "firstlineindent", kPropFirstLineIndent, m_firstLineIndent.value, 0.0);
    sdf.WriteDouble(table, "spacebefore", kPropSpaceBefore, m_spaceBefore.value, 0.0);
    sdf.WriteDouble(table, "spaceafter", kPropSpaceAfter, m_spaceAfter.value, 0.0);
    OxaWriteEnum(
        sdf, table, "linespacingtype", kPropLineSpacingType, m_lineSpacingType, kSpacingAuto, kSpacingItems, false);
    sdf.WriteDouble(table, "linespacingvalue", kPropLineSpacingValue, m_lineSpacingValue.value, 0.0);
    sdf.WriteDouble(table, "tabinterval", kPropTabInterval, m_tabInterval.value, kDefaultTabInterval);
    sdf.WriteNumberList(table, "tabstops", kPropTabStops, m_tabStops.ToVector());
    sdf.WriteByte(table, "collapseempty", kPropCollapseEmpty, m_collapseEmpty ? 1 : 0, 0);
    sdf.WriteByte(table, "excludescaling", kPropExcludeScaling, m_excludeScaling ? 1 : 0, 0);
    return true;
}
