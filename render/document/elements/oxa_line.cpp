/*
 * Implements a straight line element. Its length and direction come from the width and height of
 * its box, and its stroke pattern comes from either an explicit dash list or a dash type with dash
 * and gap lengths. Its arrow heads are built on demand as closed polygons for a driver to draw.
 * The explicit list and the type and lengths are separate state: SetDash writes all of them, while
 * the "dash" attribute sets only the list, and GetDashPattern prefers the list whenever it is not
 * empty. Layout XML attributes and KvDF properties read and write the same fields, each omitted
 * when it holds its default.
 */
#include "render/document/elements/oxa_line.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_polygon.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cmath>
#include <string>

namespace {

// Persistent property numbers.
enum : int32_t {
    // These are the keys ReadProperty switches on and WriteProperties stores; GetPropertyNumber
    // maps attribute names to them, and names not listed fall to OxaGraphic.
    kPropLineWidth = 20,
    kPropDashType = 21,
    kPropDashValues = 22,
    kPropAdjustment = 23,
    kPropStrokeColor = 24,
    kPropClip = 25,
    kPropLeftArrow = 26,
    kPropRightArrow = 27,
};

// Names for the dash types, shared by attribute text, enumeration lookups and KvDF enum reads and
// writes.
constexpr OxaNamedValue kDashTypes[] = {
    {"solid", OxaLine::kSolid},
    {"dashfirst", OxaLine::kDashFirst},
    {"gapfirst", OxaLine::kGapFirst},
    {"adjusted", OxaLine::kAdjusted},
};
// Stroke side names; SetAttribute and GetPropertyNumber match them exactly, so text other than
// "0", "+" or "-" leaves the adjustment as it was.
constexpr OxaNamedValue kAdjustments[]
    = {{"0", OxaLine::kCentred}, {"+", OxaLine::kShiftPlus}, {"-", OxaLine::kShiftMinus}};

OxaString ArrowText(const std::optional<OxaArrowSpec>& arrow)
{
    // No arrow gives the empty string; otherwise angle and size are joined by a comma.
    if (!arrow) {
        return OxaString();
    }
    const std::string text = arrow->angle.ToText() + ',' + arrow->size.ToText();
    return OxaString(std::string_view(text));
}

void ParseArrow(const char* text, std::optional<OxaArrowSpec>& arrow)
{
    // A missing arrow is created with its defaults (30 degrees, size 1) first, so an empty
    // attribute still leaves an arrow that writes as "30.0,1.0".
    if (!arrow) {
        arrow.emplace();
    }
    OxaParseUnitPair(text, arrow->angle, arrow->size);
}

// Gives the polygon the three points of a head (in the line's coordinates)
// relative to the bounds' corner, and the line's colour.
void FillHead(OxaPolygon& polygon, const OxaPoint (&points)[3], const OxaColorref& color)
{
    polygon.SetClosed(true);
    OxaPointList& list = polygon.GetPoints();
    list.Clear();
    for (const OxaPoint& point : points) {
        list.Append(point);
    }
    polygon.GetFillColor().CopyFrom(color);
    polygon.GetStrokeColor().CopyFrom(color);
    polygon.SetLineWidth(OxaUnit(0.0));
    // Zeroing the position first makes the bounds come from the points alone, so their corner can
    // become the polygon's position.
    polygon.SetPosition(OxaPoint());
    OxaRect bounds;
    polygon.GetBounds(bounds, false);
    polygon.SetPosition(OxaPoint(bounds.x0, bounds.y0));
    polygon.SetSize(OxaUnit(bounds.GetWidth()), OxaUnit(bounds.GetHeight()));
    // Each point is shifted by the bounds' corner, so position plus point gives back the head in
    // the line's coordinates. For example, a corner of (0, -0.804) moves the tip (0, 0) to (0,
    // 0.804).
    for (auto* node = list.First(); node != list.End(); node = node->next) {
        node->value = OxaPoint(node->value.x.value - bounds.x0, node->value.y.value - bounds.y0);
    }
}

} // namespace

void OxaLine::SetDashValues(const OxaUnit& dash, const OxaUnit& gap)
{
    m_dashLength = dash;
    m_gapLength = gap;
}

double OxaLine::GetDirection() const
{
    // atan2 keeps the quadrant: width 0 and height 50 give 90, and width -10 and height 0 give
    // 180.
    return OxaRadiansToDegrees(std::atan2(GetHeight().value, GetWidth().value));
}

double OxaLine::GetLength() const
{
    return std::hypot(GetWidth().value, GetHeight().value);
}

// ---------------------------------------------------------------------------
// Dashes

bool OxaLine::SetDash(const char* text)
{
    // The text's first number is the phase and the rest the pattern: "0,6,3" gives dash 6 and gap
    // 3, while "1,4" gives dash 4 and gap 0.
    OxaDashList dash;
    dash.FromText(text);
    m_dash = dash;
    if (!m_dash.IsEmpty()) {
        m_dashType = kAdjusted;
        m_dashLength = OxaUnit(m_dash.GetValue(0));
        m_gapLength = OxaUnit(m_dash.GetCount() > 1 ? m_dash.GetValue(1) : 0.0);
    } else {
        m_dashType = kSolid;
        m_dashLength = OxaUnit(0.0);
        m_gapLength = OxaUnit(0.0);
    }
    return true;
}

OxaString OxaLine::GetDash() const
{
    // An empty list gives an empty string rather than the list's own text.
    return m_dash.IsEmpty() ? OxaString("") : m_dash.ToText();
}

bool OxaLine::SetCap(int32_t cap)
{
    m_cap = cap;
    return true;
}

bool OxaLine::HasPeriod() const
{
    // NaN or infinite lengths, or a sum of 0 or less (3 and -5 give -2), fail; this keeps
    // GetDashOffset from dividing by zero or returning a non-finite phase.
    const double period = m_dashLength.value + m_gapLength.value;
    return std::isfinite(period) && period > 0.0;
}

OxaDashList OxaLine::GetDashPattern() const
{
    if (!m_dash.IsEmpty() || m_dashType == kSolid || !HasPeriod()) {
        // A pattern of no length has no dashes to place: drawn solid.
        return m_dash;
    }
    // Gap first puts the gap ahead of the dash and takes the dash length as phase: dash 4 and gap
    // 2 give {2, 4} with phase 4.
    const double dash = m_dashLength.value;
    const double gap = m_gapLength.value;
    if (m_dashType == kGapFirst) {
        return OxaDashList(GetDashOffset(), {gap, dash});
    }
    return OxaDashList(GetDashOffset(), {dash, gap});
}

double OxaLine::GetDashOffset() const
{
    switch (m_dashType) {
    case kGapFirst:
        return m_dashLength.value;
    case kAdjusted: {
        if (!HasPeriod()) {
            return 0.0;
        }
        // Whole periods are centred on the line. Length 100, dash 10 and gap 5 give period 15 and
        // 6 cells (90), leaving 10, so the offset is 15 - (10 + 5) / 2 = 7.5. A length of 0 gives
        // 15 - 5 / 2 = 12.5.
        const double period = m_dashLength.value + m_gapLength.value;
        const double length = GetLength();
        const double cells = std::floor(length / period);
        return period - (length - cells * period + m_gapLength.value) / 2.0;
    }
    default:
        return 0.0;
    }
}

// ---------------------------------------------------------------------------
// Arrows

bool OxaLine::BuildArrowHeads(OxaPolygon& left, OxaPolygon& right) const
{
    // With neither arrow, both polygons are left untouched.
    if (!m_leftArrow && !m_rightArrow) {
        return false;
    }
    const double direction = GetDirection();
    const double x = GetPosition().x.value;
    const double y = GetPosition().y.value;
    const OxaPoint start(x, y);
    // A head is three line widths times the size factor long and opens by half the angle on each
    // side. Width 1, size 1 and 30 degrees give length 3 and half width 3 * tan 15 ≈ 0.804; a line
    // width of 0 gives a head of no size.
    const auto headOf = [&](const OxaArrowSpec& arrow, double& length, double& halfWidth) {
        length = m_lineWidth.value * arrow.size.value * 3.0;
        halfWidth = length * std::tan(OxaDegreesToRadians(arrow.angle.value / 2.0));
    };
    double length = 0.0;
    double halfWidth = 0.0;
    if (m_leftArrow) {
        headOf(*m_leftArrow, length, halfWidth);
        // The tip is the start itself, so only the two base points need turning about it.
        OxaPoint points[3] = {start, OxaPoint(x + length, y - halfWidth), OxaPoint(x + length, y + halfWidth)};
        OxaRotatePoints(points + 1, 2, direction, start);
        FillHead(left, points, m_strokeColor);
    }
    if (m_rightArrow) {
        headOf(*m_rightArrow, length, halfWidth);
        // The right head is built along the unturned line, with its tip at start plus length, and
        // then all three points turn about the start. A line at (10, 10) with size (0, 50) gets
        // its tip at (10, 60).
        const double end = x + GetLength();
        OxaPoint points[3]
            = {OxaPoint(end, y), OxaPoint(end - length, y - halfWidth), OxaPoint(end - length, y + halfWidth)};
        OxaRotatePoints(points, 3, direction, start);
        FillHead(right, points, m_strokeColor);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Drawing and references

void OxaLine::RenderCell(OxaDriver& driver)
{
    driver.DrawLine(this);
}

void OxaLine::Prepare(OxaDriver& driver)
{
    m_strokeColor.Prepare(driver);
}

void* OxaLine::FindColorUse(int32_t id)
{
    // Only the stroke colour counts as a colour use; any other id finds nothing.
    return m_strokeColor.GetId() == id ? &m_strokeColor : nullptr;
}

void OxaLine::BindReferences(const OxaXmlAgent& reader)
{
    m_strokeColor.BindToTable(OxaTableOfReader(reader, OxaReaderTable::Color));
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaLine::GetAttribute(const char* name, OxaString& value) const
{
    // Names not handled here fall through to OxaGraphic; each handled name returns true.
    if (OxaIsName(name, "linewidth")) {
        value = OxaFormatUnit(m_lineWidth);
    } else if (OxaIsName(name, "strokecolorid")) {
        value = OxaFormatInt(m_strokeColor.GetId());
    } else if (OxaIsName(name, "dashvalues")) {
        value = OxaFormatUnitPair(m_dashLength, m_gapLength);
    } else if (OxaIsName(name, "dashtype")) {
        value = OxaNameOfValue(kDashTypes, m_dashType);
    } else if (OxaIsName(name, "adjustment")) {
        value = OxaNameOfValue(kAdjustments, m_adjustment);
    } else if (OxaIsName(name, "leftarrow")) {
        value = ArrowText(m_leftArrow);
    } else if (OxaIsName(name, "rightarrow")) {
        value = ArrowText(m_rightArrow);
    } else if (OxaIsName(name, "clip")) {
        value = OxaFormatBool(m_clip);
    } else if (OxaIsName(name, "dash")) {
        value = m_dash.ToText();
    } else if (OxaIsName(name, "cap")) {
        value = OxaStrokeCodeText(m_cap);
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaLine::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "linewidth")) {
        OxaParseUnit(value, m_lineWidth);
    } else if (OxaIsName(name, "strokecolorid")) {
        m_strokeColor.SetAttribute("id", value);
    } else if (OxaIsName(name, "dashvalues")) {
        OxaParseUnitPair(value, m_dashLength, m_gapLength);
    } else if (OxaIsName(name, "dashtype")) {
        // Dash type names go through OxaValueOfName, which accepts "GapFirst" for gapfirst, while
        // adjustment needs an exact name; texts outside either list leave the value unchanged.
        OxaValueOfName(kDashTypes, value, m_dashType);
    } else if (OxaIsName(name, "adjustment")) {
        OxaValueOfExactName(kAdjustments, value, m_adjustment);
    } else if (OxaIsName(name, "leftarrow")) {
        // An arrow attribute creates the arrow if it is absent and then overwrites its angle and
        // size.
        ParseArrow(value, m_leftArrow);
    } else if (OxaIsName(name, "rightarrow")) {
        ParseArrow(value, m_rightArrow);
    } else if (OxaIsName(name, "clip")) {
        m_clip = OxaParseBool(value);
    } else if (OxaIsName(name, "dash")) {
        // The explicit pattern only; type and lengths stay as they are.
        m_dash.FromText(value);
    } else if (OxaIsName(name, "cap")) {
        // A code the parse does not accept, such as "3", leaves the cap unchanged.
        OxaParseStrokeCode(value, m_cap);
    } else {
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaLine::WriteXml(OxaXmlAgent& writer)
{
    // Each attribute is skipped while it holds its default: no dash text, cap 0, default line
    // width, solid, no clip, zero dash values, centred, colour id 2. A plain line therefore writes
    // as <line/>.
    writer.BeginElement("line");
    WritePositionAndSize(writer);
    WriteAngle(writer);
    WriteAttributeUnless(writer, "dash", m_dash.ToText().IsEmpty());
    WriteAttributeUnless(writer, "cap", m_cap == 0);
    WriteAttributeUnless(writer, "linewidth", OxaWritesAs(m_lineWidth, kDefaultLineWidth));
    WriteAttributeUnless(writer, "dashtype", m_dashType == kSolid);
    WriteAttributeUnless(writer, "clip", !m_clip);
    WriteAttributeUnless(writer, "dashvalues", OxaWritesAs(OxaPoint(m_dashLength, m_gapLength), 0.0, 0.0));
    WriteAttributeUnless(writer, "adjustment", m_adjustment == kCentred);
    WriteAttributeUnless(writer, "strokecolorid", m_strokeColor.GetId() == 2);
    WriteRepetitionAndSnap(writer);
    // Arrows have no default to test: a line without arrows writes none, and one with an arrow
    // writes its angle and size.
    WriteAttributeUnless(writer, "leftarrow", false);
    WriteAttributeUnless(writer, "rightarrow", false);
    writer.CloseStartTag();
    writer.EndElement("line");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaLine::GetPropertyNumber(const char* name, bool enumeration)
{
    // In enumeration mode the name is tried as a dash type and then as an adjustment: "gapfirst"
    // gives 2, and "+" gives 1, the same number as dashfirst.
    if (enumeration) {
        int32_t value = 0;
        if (OxaValueOfExactName(kDashTypes, name, value) || OxaValueOfExactName(kAdjustments, name, value)) {
            return value;
        }
        return OxaGraphic::GetPropertyNumber(name, true);
    }
    static constexpr PropertyName kProperties[] = {
        {"linewidth", kPropLineWidth},
        {"dashtype", kPropDashType},
        {"dashvalues", kPropDashValues},
        {"adjustment", kPropAdjustment},
        {"strokecolorid", kPropStrokeColor},
        {"clip", kPropClip},
        {"leftarrow", kPropLeftArrow},
        {"rightarrow", kPropRightArrow},
    };
    // A result of 0 means the name is not in this table, so it is handed to OxaGraphic.
    const int32_t number = PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, false);
}

bool OxaLine::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropLineWidth:
        sdf.ReadUnit(m_lineWidth, type, converter);
        return true;
    case kPropDashType:
        OxaReadEnum(sdf, m_dashType, kDashTypes, type, converter);
        return true;
    case kPropDashValues: {
        // The array starts from the current lengths, and both entries are copied back into dash
        // and gap as a pair.
        OxaUnit values[2] = {m_dashLength, m_gapLength};
        sdf.ReadUnitArray(values, 2, type, converter);
        m_dashLength = values[0];
        m_gapLength = values[1];
        return true;
    }
    case kPropAdjustment:
        OxaReadEnum(sdf, m_adjustment, kAdjustments, type, converter);
        return true;
    case kPropStrokeColor:
        m_strokeColor.ReadValue(sdf, type, converter);
        return true;
    case kPropClip:
        sdf.ReadBool(m_clip, type, converter);
        return true;
    case kPropLeftArrow:
    // Arrow keys report false, so no arrow is read from a property.
    case kPropRightArrow:
        return false;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaLine::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // Base properties go first. Each value below is passed with the same default WriteXml skips,
    // and the arrows, cap and explicit dash list are not written here.
    OxaGraphic::WriteProperties(table, sdf, flag);
    sdf.WriteDouble(table, "linewidth", kPropLineWidth, m_lineWidth.value, kDefaultLineWidth);
    OxaWriteEnum(sdf, table, "dashtype", kPropDashType, m_dashType, kSolid, kDashTypes, false);
    OxaWriteEnum(sdf, table, "adjustment", kPropAdjustment, m_adjustment, kCentred, kAdjustments, false);
    m_strokeColor.WriteValue(sdf, table, "strokecolorid", kPropStrokeColor, 2);
    sdf.WriteByte(table, "clip", kPropClip, m_clip ? 1 : 0, 0);
    const OxaUnit values[2] = {m_dashLength, m_gapLength};
    sdf.WriteUnitArray(table, "dashvalues", kPropDashValues, values, 2, OxaUnit(0.0));
    return true;
}
