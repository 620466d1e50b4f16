/*
 * Implements the box element: a rectangle with four border widths, four corner radii and four
 * border adjustments, read and written through layout XML and KvDF, plus the geometry that drivers
 * ask for. Judging by the rectangle edits, edge 0 is the top (y0), 1 the right (x1), 2 the bottom
 * (y1) and 3 the left (x0). Corner i sits at the start of edge i, so corners 0 and 1 share the top
 * edge. After either kind of read, a box without an angle whose height is negative is flipped to a
 * positive height and moved up by it.
 */
#include "render/document/elements/oxa_box.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Persistent property numbers.
enum : int32_t {
    // Keys stored in KvDF files, so changing one stops older files from reading back.
    kPropBorders = 20,
    kPropCorners = 21,
    kPropAdjustment = 22,
    kPropFillColor = 23,
    kPropStrokeColor = 24,
};

// The texts of the adjustment attribute; "+" is the default and is left out when all four sides
// have it.
constexpr OxaNamedValue kAdjustments[] = {{"0", OxaBox::kCentred}, {"+", OxaBox::kPlus}, {"-", OxaBox::kMinus}};

// Compares only the numeric values, exactly, against the first entry.
bool AllEqual(const std::array<OxaUnit, 4>& values)
{
    return std::all_of(values.begin(), values.end(), [&](const OxaUnit& v) { return v.value == values[0].value; });
}

bool AllAre(const std::array<OxaUnit, 4>& values, double value)
{
    return std::all_of(values.begin(), values.end(), [&](const OxaUnit& v) { return v.value == value; });
}

// Compares as the text would read back, so values too small to show count as the default.
bool AllWriteAs(const std::array<OxaUnit, 4>& values, double value)
{
    return std::all_of(values.begin(), values.end(), [&](const OxaUnit& v) { return OxaWritesAs(v, value); });
}

// Both radii become `limit` when both exceed it.
void HalveBoth(double& a, double& b, double limit)
{
    // Only when both exceed the limit. For example, width 10 with radii 8 and 3 gives limit 5, and
    // the pair is left alone here.
    if (a > limit && b > limit) {
        a = limit;
        b = limit;
    }
}

} // namespace

OxaBox::OxaBox()
{
    // Every border starts at the default line width; corners start at 0 and adjustments as
    // declared.
    m_borders.fill(OxaUnit(kDefaultLineWidth));
}

// ---------------------------------------------------------------------------
// Geometry for the drivers

std::array<OxaUnit, 4> OxaBox::ClampCorners() const
{
    // Square corners need no clamping.
    if (AllAre(m_corners, 0.0)) {
        return m_corners;
    }
    double r[4];
    double sign[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = std::fabs(m_corners[i].value);
        // The magnitude is clamped and the sign restored afterwards, so a negative radius stays
        // negative.
        sign[i] = m_corners[i].value > 0.0 ? 1.0 : -1.0;
    }
    // A negative width or height counts by its size.
    const double w = std::fabs(GetWidth().value);
    const double h = std::fabs(GetHeight().value);
    for (double& radius : r) {
        // No radius may exceed either side of the box.
        radius = std::min(std::min(radius, w), h);
    }
    // Two radii that share an edge are each capped at half of it when both are too big: top and
    // bottom against the width, right and left against the height.
    HalveBoth(r[0], r[1], w / 2.0);
    HalveBoth(r[2], r[3], w / 2.0);
    HalveBoth(r[1], r[2], h / 2.0);
    HalveBoth(r[3], r[0], h / 2.0);
    // Each radius is then cut so the two on an edge fit its length, along the width first.
    // Continuing the example, r0 becomes min(8, 10 − 3) = 7 and r1 stays 3.
    r[0] = std::min(r[0], w - r[1]);
    r[1] = std::min(r[1], w - r[0]);
    r[2] = std::min(r[2], w - r[3]);
    r[3] = std::min(r[3], w - r[2]);
    r[1] = std::min(r[1], h - r[2]);
    r[2] = std::min(r[2], h - r[1]);
    r[3] = std::min(r[3], h - r[0]);
    r[0] = std::min(r[0], h - r[3]);
    // A negative border width squares both corners of that edge; edge 0 clears corners 0 and 1.
    for (int edge = 0; edge < 4; ++edge) {
        if (m_borders[edge].value < 0.0) {
            r[edge] = 0.0;
            r[(edge + 1) % 4] = 0.0;
        }
    }
    std::array<OxaUnit, 4> clamped;
    for (int i = 0; i < 4; ++i) {
        clamped[i] = OxaUnit(r[i] * sign[i]);
    }
    return clamped;
}

bool OxaBox::HasUniformCorners() const
{
    return AllEqual(m_corners);
}

bool OxaBox::HasUniformBorders() const
{
    return AllEqual(m_borders);
}

bool OxaBox::BordersNotNegative() const
{
    return std::none_of(m_borders.begin(), m_borders.end(), [](const OxaUnit& b) { return b.value < 0.0; });
}

OxaRect OxaBox::BaseRect() const
{
    // A negative width or height is turned into a rectangle whose low coordinate is the negative
    // end, so x0 <= x1 and y0 <= y1.
    OxaRect rect(0.0, 0.0, GetWidth().value, GetHeight().value);
    if (rect.x1 < 0.0) {
        rect.x0 = rect.x1;
        rect.x1 = 0.0;
    }
    if (rect.y1 < 0.0) {
        rect.y0 = rect.y1;
        rect.y1 = 0.0;
    }
    return rect;
}

OxaRect OxaBox::GetOuterRect() const
{
    OxaRect rect = BaseRect();
    const auto border = [this](int edge) { return std::fabs(m_borders[edge].value); };
    // Each edge moves outwards by the part of its border that lies outside.
    const auto outside = [this, &border](int edge, int32_t outward) {
        const int32_t adjustment = m_adjustments[edge];
        return adjustment == kCentred ? border(edge) / 2.0 : adjustment == outward ? border(edge) : 0.0;
    };
    rect.y0 -= outside(0, kMinus);
    rect.x1 += outside(1, kPlus);
    rect.y1 += outside(2, kPlus);
    rect.x0 -= outside(3, kMinus);
    return rect;
}

OxaRect OxaBox::GetBorderCenterRect() const
{
    OxaRect rect = BaseRect();
    // Each edge moves to the centre line of its border. "+" moves towards higher coordinates, so
    // it goes inwards for top and left and outwards for bottom and right. A top border of 2 with
    // "+" moves y0 down by 1.
    const auto shift = [this](int edge) {
        const double half = std::fabs(m_borders[edge].value) / 2.0;
        const int32_t adjustment = m_adjustments[edge];
        return adjustment == kPlus ? half : adjustment == kMinus ? -half : 0.0;
    };
    rect.y0 += shift(0);
    rect.x1 += shift(1);
    rect.y1 += shift(2);
    rect.x0 += shift(3);
    return rect;
}

// ---------------------------------------------------------------------------
// Stroke settings, drawing, references

void OxaBox::RenderCell(OxaDriver& driver)
{
    driver.DrawBox(this);
}

void OxaBox::BindReferences(const OxaXmlAgent& reader)
{
    BindColors(reader, true);
}

void OxaBox::ReadXml(OxaXmlAgent& reader)
{
    OxaElement::ReadXml(reader);
    // The flip is done after the whole element, size and position included, has been read.
    TurnNegativeHeightUp();
}

void OxaBox::OnPropertiesRead()
{
    // The same flip after a KvDF read, so both formats give the same box.
    TurnNegativeHeightUp();
}

void OxaBox::TurnNegativeHeightUp()
{
    // An angle too small for the text counts as none, as it will when the
    // box is read again.
    if (OxaWritesAs(GetAngle(), 0.0) && GetHeight().value < 0.0) {
        const double height = std::fabs(GetHeight().value);
        SetSize(GetWidth(), OxaUnit(height));
        OxaPoint position = GetPosition();
        position.y.value -= height;
        SetPosition(position);
    }
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaBox::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "borders")) {
        value = OxaFormatUnit4(m_borders[0], m_borders[1], m_borders[2], m_borders[3]);
    } else if (OxaIsName(name, "corners")) {
        value = OxaFormatUnit4(m_corners[0], m_corners[1], m_corners[2], m_corners[3]);
    } else if (OxaIsName(name, "adjustment")) {
        // Four comma-separated items; a value with no name gives an empty item between the commas.
        std::string text;
        for (size_t i = 0; i < m_adjustments.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            if (const char* item = OxaNameOfValue(kAdjustments, m_adjustments[i])) {
                text += item;
            }
        }
        value = OxaString(std::string_view(text));
    } else {
        return OxaFilledGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaBox::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "borders")) {
        OxaParseUnit4(value, m_borders[0], m_borders[1], m_borders[2], m_borders[3]);
    } else if (OxaIsName(name, "corners")) {
        OxaParseUnit4(value, m_corners[0], m_corners[1], m_corners[2], m_corners[3]);
    } else if (OxaIsName(name, "adjustment")) {
        // Items are matched exactly and one side at a time. An unknown item keeps that side's
        // value, text with fewer than four items leaves the later sides as they are, and items
        // after the fourth are ignored. A null value is read as empty text.
        std::string_view rest(value ? value : "");
        for (int32_t& adjustment : m_adjustments) {
            const size_t comma = rest.find(',');
            const std::string item(rest.substr(0, comma));
            OxaValueOfExactName(kAdjustments, item.c_str(), adjustment);
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    } else {
        return OxaFilledGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaBox::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("box");
    WritePositionAndSize(writer);
    WriteAngle(writer);
    WriteAttributeUnless(writer, "dash", GetDashList().ToText().IsEmpty());
    WriteCapWhenSet(writer);
    // Each array is left out when all four entries read back as the default.
    WriteAttributeUnless(writer, "borders", AllWriteAs(m_borders, kDefaultLineWidth));
    WriteAttributeUnless(writer, "corners", AllWriteAs(m_corners, 0.0));
    WriteAttributeUnless(writer, "adjustment",
        std::all_of(m_adjustments.begin(), m_adjustments.end(), [](int32_t a) { return a == kPlus; }));
    WriteColorIds(writer);
    WriteRepetitionAndSnap(writer);
    // A box has no children, so the start tag is closed and the element ended at once.
    writer.CloseStartTag();
    writer.EndElement("box");
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaBox::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"borders", kPropBorders},
        {"corners", kPropCorners},
        {"adjustment", kPropAdjustment},
        {"strokecolorid", kPropStrokeColor},
        {"fillcolorid", kPropFillColor},
    };
    // Names not in this set, and every enumeration lookup, go to the base class.
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, enumeration);
}

bool OxaBox::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropBorders:
        sdf.ReadUnitArray(m_borders.data(), 4, type, converter);
        return true;
    case kPropCorners:
        sdf.ReadUnitArray(m_corners.data(), 4, type, converter);
        return true;
    case kPropAdjustment: {
        // A side that none of the texts names keeps its value, as in XML.
        std::array<int32_t, 4> read = m_adjustments;
        sdf.ReadIntArray(read.data(), 4, type, converter);
        for (size_t i = 0; i < read.size(); ++i) {
            if (OxaNameOfValue(kAdjustments, read[i])) {
                m_adjustments[i] = read[i];
            }
        }
        return true;
    }
    default:
        // The colour keys are tried before the base class's keys.
        return ReadColorProperty(sdf, key, kPropStrokeColor, kPropFillColor, type, converter)
            || OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaBox::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    // The defaults passed match the constructor's: the default line width for borders and 0 for
    // corners.
    sdf.WriteUnitArray(table, "borders", kPropBorders, m_borders.data(), 4, OxaUnit(kDefaultLineWidth));
    sdf.WriteUnitArray(table, "corners", kPropCorners, m_corners.data(), 4, OxaUnit(0.0));
    sdf.WriteIntArray(table, "adjustment", kPropAdjustment, m_adjustments.data(), 4, kPlus);
    WriteColorProperties(sdf, table, kPropStrokeColor, kPropFillColor);
    return true;
}
