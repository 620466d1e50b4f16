/*
 * Implements the polygon, path and clip path elements: reading and writing their attributes by
 * name as XML text, writing them as XML elements, and reading and writing them as numbered binary
 * properties through KvSdf. OxaFilledOutline holds the stroke and fill settings that polygon and
 * path share, while the clip path builds directly on OxaGraphic. Each method handles its own names
 * or keys first and passes everything else to its base class, so a name missing from one level is
 * still resolved higher up. Polygons keep a point list, and paths and clip paths keep a node list.
 * Bounds come from that geometry and are shifted to the element's position only when asked.
 */
#include "render/document/elements/oxa_polygon.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Persistent property numbers of polygon and path.
enum : int32_t {
    // These numbers are stored in documents, so changing one would misread files already saved.
    // Points and nodes share 21 because a polygon uses only points and a path uses only nodes.
    kPropLineWidth = 20,
    kPropPoints = 21, // polygon
    kPropNodes = 21, // path
    kPropStrokeColor = 22,
    kPropFillColor = 23,
    kPropFillMode = 24,
    kPropClosed = 25, // polygon
};

// Persistent property numbers of the clip path.
enum : int32_t {
    // The clip path numbers reuse 20..22 for other meanings. A clip path resolves keys against
    // OxaGraphic, not OxaFilledOutline, so the two sets never meet.
    kPropClipNodes = 20,
    kPropClipFillMode = 21,
    kPropClipType = 22,
};

// This table serves three purposes: mapping enum names to values when asked for enumeration
// numbers, reading the binary fill mode, and writing it.
constexpr OxaNamedValue kFillModes[] = {{"winding", kOxaFillWinding}, {"alternate", kOxaFillAlternate}};
constexpr OxaNamedValue kClipTypes[] = {
    {"clipcopy", OxaClipPath::kClipCopy},
    {"clipand", OxaClipPath::kClipAnd},
    {"clipdiff", OxaClipPath::kClipDiff},
    {"clipor", OxaClipPath::kClipOr},
    {"clipxor", OxaClipPath::kClipXor},
    {"clipzero", OxaClipPath::kClipZero},
};

const char* FillModeText(int32_t mode)
{
    // Any mode other than alternate is written as "winding".
    return mode == kOxaFillAlternate ? "alternate" : "winding";
}

int32_t ParseFillMode(const char* text)
{
    // A null or unknown text falls back to winding, the default mode.
    return text && std::string_view(text) == "alternate" ? kOxaFillAlternate : kOxaFillWinding;
}

// Bounds of an outline moved to the element's position when asked.
bool Place(bool found, OxaRect& rect, bool positioned, const OxaGraphic& graphic)
{
    // The offset is applied only when bounds were found, so a failed lookup returns false without
    // moving rect.
    if (found && positioned) {
        rect.Offset(graphic.GetPosition().x.value, graphic.GetPosition().y.value);
    }
    return found;
}

std::string PointsText(const OxaPointList& points)
{
    std::string text;
    for (auto* node = points.First(); node != points.End(); node = node->next) {
        // Points are joined by ",\r\n", and within a point x and y are joined by a single ','.
        if (!text.empty()) {
            text += ",\r\n";
        }
        text += node->value.x.ToText() + ',' + node->value.y.ToText();
    }
    return text;
}

// Appends the pairs of a "points" text up to the first that cannot be
// read.
void AppendPointsText(const char* text, OxaPointList& points, int32_t limit)
{
    if (!text) {
        return;
    }
    std::string_view rest(text);
    // The limit counts the points already in the list too, because the text is appended to them.
    while (!rest.empty() && points.GetCount() < limit) {
        size_t consumed = 0;
        const double x = ptext::Atof(rest, &consumed);
        // If x ends the text there is no y to read, so the unfinished pair is dropped.
        if (consumed == 0 || consumed == rest.size()) {
            return;
        }
        // Skips the x number and exactly one separator character. For "1,2,3,4" this leaves
        // "2,3,4" before y is read.
        rest.remove_prefix(consumed + 1);
        const double y = ptext::Atof(rest, &consumed);
        if (consumed == 0) {
            return;
        }
        points.Append(OxaPoint(x, y));
        rest.remove_prefix(consumed);
        // Text that ends right after y completes the last pair.
        if (rest.empty()) {
            return;
        }
        // Skips exactly one separator character after y before the next pair.
        rest.remove_prefix(1);
    }
}

void WriteNodes(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table, int32_t key, const OxaNodeList& nodes)
{
    std::vector<KelvSdf::KvSdfNode> list;
    list.reserve(static_cast<size_t>(nodes.GetCount()));
    for (auto* node = nodes.First(); node != nodes.End(); node = node->next) {
        // Each node is written as a kind, x, y triple.
        list.push_back({node->value.kind, node->value.x, node->value.y});
    }
    sdf.WriteNodeList(table, "nodes", key, list);
}

void ReadNodes(KelvSdf::KvSdf& sdf, int type, KelvSdf::KvSdfProperty* converter, OxaNodeList& nodes)
{
    std::vector<KelvSdf::KvSdfNode> list;
    sdf.ReadNodeList(list, type, converter);
    // The list is cleared first, so a binary read replaces the nodes, whereas AppendText adds to
    // them.
    nodes.Clear();
    for (const KelvSdf::KvSdfNode& node : list) {
        OxaNode read(node.x.value, node.y.value, node.kind);
        nodes.Append(read);
    }
}

// The end of a leaf element.
void EndLeaf(OxaXmlAgent& writer, const char* tag)
{
    // A polygon, path or clip path has no children, so its start tag is closed and the element is
    // ended at once.
    writer.CloseStartTag();
    writer.EndElement(tag);
}

} // namespace

// ---------------------------------------------------------------------------
// Stroke and fill of polygons and paths

bool OxaFilledOutline::SetJoin(int32_t join)
{
    // The join is stored as given, and the method always reports success.
    m_join = join;
    return true;
}

bool OxaFilledOutline::SetMiter(const OxaUnit& miter)
{
    m_miter = miter;
    return true;
}

void OxaFilledOutline::BindReferences(const OxaXmlAgent& reader)
{
    BindColors(reader, false);
}

bool OxaFilledOutline::GetAttribute(const char* name, OxaString& value) const
{
    // Names not handled here go on to OxaFilledGraphic. The same split is used in SetAttribute.
    if (OxaIsName(name, "linewidth")) {
        value = OxaFormatUnit(m_lineWidth);
    } else if (OxaIsName(name, "fillmode")) {
        value = FillModeText(m_fillMode);
    } else if (OxaIsName(name, "join")) {
        value = OxaStrokeCodeText(m_join);
    } else if (OxaIsName(name, "miter")) {
        value = OxaFormatUnit(m_miter);
    } else {
        return OxaFilledGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaFilledOutline::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "linewidth")) {
        OxaParseUnit(value, m_lineWidth);
    } else if (OxaIsName(name, "fillmode")) {
        m_fillMode = ParseFillMode(value);
    } else if (OxaIsName(name, "join")) {
        OxaParseStrokeCode(value, m_join);
    } else if (OxaIsName(name, "miter")) {
        OxaParseUnit(value, m_miter);
    } else {
        return OxaFilledGraphic::SetAttribute(name, value);
    }
    return true;
}

void OxaFilledOutline::WriteStartAndStroke(OxaXmlAgent& writer, const char* tag) const
{
    // Each conditional attribute is skipped when it holds its default. The dash is skipped when
    // its text is empty, which includes a pattern with only a phase. Fill mode is written by the
    // callers.
    writer.BeginElement(tag);
    WritePositionAndSize(writer);
    WriteAngle(writer);
    WriteRepetitionAndSnap(writer);
    WriteAttributeUnless(writer, "dash", GetDashList().ToText().IsEmpty());
    WriteAttributeUnless(writer, "cap", GetCap() == 0);
    WriteAttributeUnless(writer, "join", m_join == 0);
    WriteAttributeUnless(writer, "miter", OxaWritesAs(m_miter, kDefaultMiter));
    WriteAttributeUnless(writer, "linewidth", OxaWritesAs(m_lineWidth, kDefaultLineWidth));
    WriteColorIds(writer);
}

int32_t OxaFilledOutline::GetPropertyNumber(const char* name, bool enumeration)
{
    // When enumeration is true, name is a value name such as "alternate" and its value is
    // returned. Otherwise name is a property name. A result of 0 means no match, and the lookup
    // continues in OxaGraphic.
    if (enumeration) {
        int32_t value = 0;
        return OxaValueOfExactName(kFillModes, name, value) ? value : OxaGraphic::GetPropertyNumber(name, true);
    }
    // Join and miter have no property number here, and ReadProperty does not handle them either.
    static constexpr PropertyName kProperties[] = {{"linewidth", kPropLineWidth}, {"strokecolorid", kPropStrokeColor},
        {"fillcolorid", kPropFillColor}, {"fillmode", kPropFillMode}};
    const int32_t number = PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, false);
}

bool OxaFilledOutline::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropLineWidth:
        sdf.ReadUnit(m_lineWidth, type, converter);
        return true;
    case kPropStrokeColor:
        OxaReadReferenceId(sdf, GetStrokeColor(), type, converter);
        return true;
    case kPropFillColor:
        OxaReadReferenceId(sdf, GetFillColor(), type, converter);
        return true;
    case kPropFillMode:
        OxaReadEnum(sdf, m_fillMode, kFillModes, type, converter);
        return true;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

void OxaFilledOutline::WriteLineWidth(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table) const
{
    sdf.WriteDouble(table, "linewidth", kPropLineWidth, m_lineWidth.value, kDefaultLineWidth);
}

void OxaFilledOutline::WriteColorsAndFillMode(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table) const
{
    sdf.WriteInt(table, "strokecolorid", kPropStrokeColor, GetStrokeColor().GetId(), kDefaultStrokeColorId);
    sdf.WriteInt(table, "fillcolorid", kPropFillColor, GetFillColor().GetId(), kDefaultFillColorId);
    OxaWriteEnum(sdf, table, "fillmode", kPropFillMode, m_fillMode, kOxaFillWinding, kFillModes, false);
}

// ---------------------------------------------------------------------------
// Polygons

bool OxaPolygon::GetBounds(OxaRect& rect, bool positioned) const
{
    // Polygon bounds come from its points and are shifted to the element's position when
    // positioned is set.
    return Place(m_points.GetBounds(rect), rect, positioned, *this);
}

void OxaPolygon::RenderCell(OxaDriver& driver)
{
    driver.DrawPolygon(this);
}

bool OxaPolygon::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "closed")) {
        value = OxaFormatBool(m_closed);
    } else if (OxaIsName(name, "points")) {
        // The points are written as text in the ",\r\n"-joined form that AppendPointsText reads
        // back.
        value = OxaString(std::string_view(PointsText(m_points)));
    } else {
        return OxaFilledOutline::GetAttribute(name, value);
    }
    return true;
}

bool OxaPolygon::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "closed")) {
        m_closed = OxaParseBool(value);
    } else if (OxaIsName(name, "points")) {
        // The pairs are appended to the existing points, so setting "points" twice accumulates
        // both, up to kMaxPoints in total.
        AppendPointsText(value, m_points, kMaxPoints);
    } else {
        return OxaFilledOutline::SetAttribute(name, value);
    }
    return true;
}

bool OxaPolygon::WriteXml(OxaXmlAgent& writer)
{
    WriteStartAndStroke(writer, "polygon");
    // Closed is written only when true, and fill mode only when it is alternate. The points are
    // always written.
    WriteAttributeUnless(writer, "closed", !m_closed);
    WriteAttributeUnless(writer, "fillmode", GetFillMode() == kOxaFillWinding);
    WriteAttributeUnless(writer, "points", false);
    EndLeaf(writer, "polygon");
    return true;
}

int32_t OxaPolygon::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {{"points", kPropPoints}, {"closed", kPropClosed}};
    // A polygon has no enumeration names of its own, so its table is skipped for enumeration
    // lookups.
    const int32_t number = enumeration ? 0 : PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaFilledOutline::GetPropertyNumber(name, enumeration);
}

bool OxaPolygon::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropPoints: {
        // The points are read into a vector and then replace m_points entirely.
        std::vector<OxaPoint> points;
        sdf.ReadPointList(points, type, converter);
        m_points.Clear();
        for (const OxaPoint& point : points) {
            m_points.Append(point);
        }
        return true;
    }
    case kPropClosed:
        sdf.ReadBool(m_closed, type, converter);
        return true;
    default:
        return OxaFilledOutline::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaPolygon::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // The order of writing is: graphic properties, line width, points, colors and fill mode, then
    // closed.
    OxaGraphic::WriteProperties(table, sdf, flag);
    WriteLineWidth(sdf, table);
    std::vector<OxaPoint> points;
    points.reserve(static_cast<size_t>(m_points.GetCount()));
    for (auto* node = m_points.First(); node != m_points.End(); node = node->next) {
        points.push_back(node->value);
    }
    sdf.WritePointList(table, "points", kPropPoints, points);
    WriteColorsAndFillMode(sdf, table);
    sdf.WriteByte(table, "closed", kPropClosed, m_closed ? 1 : 0, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Paths

bool OxaPath::GetBounds(OxaRect& rect, bool positioned) const
{
    // Path bounds come from the nodes, where curves are flattened, and are shifted to the
    // element's position when positioned is set.
    return Place(m_nodes.GetBounds(rect), rect, positioned, *this);
}

void OxaPath::RenderCell(OxaDriver& driver)
{
    driver.DrawPath(this);
}

bool OxaPath::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "nodes")) {
        value = OxaString(std::string_view(m_nodes.ToText()));
        return true;
    }
    return OxaFilledOutline::GetAttribute(name, value);
}

bool OxaPath::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "nodes")) {
        // The nodes are appended to the existing ones and reading stops at the first node that
        // cannot be read. Earlier nodes are kept.
        m_nodes.AppendText(value);
        return true;
    }
    return OxaFilledOutline::SetAttribute(name, value);
}

bool OxaPath::WriteXml(OxaXmlAgent& writer)
{
    WriteStartAndStroke(writer, "path");
    // Fill mode is written only when it is alternate. The nodes are always written.
    WriteAttributeUnless(writer, "fillmode", GetFillMode() == kOxaFillWinding);
    WriteAttributeUnless(writer, "nodes", false);
    EndLeaf(writer, "path");
    return true;
}

int32_t OxaPath::GetPropertyNumber(const char* name, bool enumeration)
{
    // Only "nodes" is handled here, and only outside enumeration lookups. Everything else goes to
    // the shared outline table.
    if (!enumeration && name && std::string_view(name) == "nodes") {
        return kPropNodes;
    }
    return OxaFilledOutline::GetPropertyNumber(name, enumeration);
}

bool OxaPath::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key == kPropNodes) {
        ReadNodes(sdf, type, converter, m_nodes);
        return true;
    }
    return OxaFilledOutline::ReadProperty(sdf, key, type, converter);
}

bool OxaPath::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    // A path writes the same order as a polygon, with nodes in place of points and no closed flag.
    OxaGraphic::WriteProperties(table, sdf, flag);
    WriteLineWidth(sdf, table);
    WriteNodes(sdf, table, kPropNodes, m_nodes);
    WriteColorsAndFillMode(sdf, table);
    return true;
}

// ---------------------------------------------------------------------------
// Clip paths

bool OxaClipPath::GetBounds(OxaRect& rect, bool positioned) const
{
    return Place(m_nodes.GetBounds(rect), rect, positioned, *this);
}

void OxaClipPath::RenderCell(OxaDriver& driver)
{
    driver.DrawClipPath(this);
}

bool OxaClipPath::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "nodes")) {
        value = OxaString(std::string_view(m_nodes.ToText()));
    } else if (OxaIsName(name, "fillmode")) {
        value = FillModeText(m_fillMode);
    } else if (OxaIsName(name, "type")) {
        // The type's name comes from kClipTypes.
        value = OxaNameOfValue(kClipTypes, m_type);
    } else {
        return OxaGraphic::GetAttribute(name, value);
    }
    return true;
}

bool OxaClipPath::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "nodes")) {
        m_nodes.AppendText(value);
    } else if (OxaIsName(name, "fillmode")) {
        m_fillMode = ParseFillMode(value);
    } else if (OxaIsName(name, "type")) {
        // The type is resolved through kClipTypes.
        OxaValueOfName(kClipTypes, value, m_type);
    } else {
        return OxaGraphic::SetAttribute(name, value);
    }
    return true;
}

bool OxaClipPath::WriteXml(OxaXmlAgent& writer)
{
    // A clip path writes only position, angle, repetition and its clip attributes, with no stroke
    // or colors.
    writer.BeginElement("clippath");
    WritePositionAndSize(writer);
    WriteAngle(writer);
    WriteRepetitionAndSnap(writer);
    WriteAttributeUnless(writer, "fillmode", m_fillMode == kOxaFillWinding);
    WriteAttributeUnless(writer, "type", m_type == kClipCopy);
    WriteAttributeUnless(writer, "nodes", false);
    EndLeaf(writer, "clippath");
    return true;
}

int32_t OxaClipPath::GetPropertyNumber(const char* name, bool enumeration)
{
    if (enumeration) {
        int32_t value = 0;
        // Fill mode names are checked before clip type names. A name found in neither goes to
        // OxaGraphic.
        if (OxaValueOfExactName(kFillModes, name, value) || OxaValueOfExactName(kClipTypes, name, value)) {
            return value;
        }
        return OxaGraphic::GetPropertyNumber(name, true);
    }
    static constexpr PropertyName kProperties[]
        = {{"nodes", kPropClipNodes}, {"fillmode", kPropClipFillMode}, {"type", kPropClipType}};
    const int32_t number = PropertyNumberOf(name, kProperties);
    return number != 0 ? number : OxaGraphic::GetPropertyNumber(name, false);
}

bool OxaClipPath::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropClipNodes:
        // Reading nodes replaces the current nodes, as it does for a path.
        ReadNodes(sdf, type, converter, m_nodes);
        return true;
    case kPropClipFillMode:
        OxaReadEnum(sdf, m_fillMode, kFillModes, type, converter);
        return true;
    case kPropClipType:
        OxaReadEnum(sdf, m_type, kClipTypes, type, converter);
        return true;
    default:
        return OxaGraphic::ReadProperty(sdf, key, type, converter);
    }
}

bool OxaClipPath::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    // Fill mode and type are written with their defaults, winding and copy, passed as the values
    // to compare against.
    WriteNodes(sdf, table, kPropClipNodes, m_nodes);
    OxaWriteEnum(sdf, table, "fillmode", kPropClipFillMode, m_fillMode, kOxaFillWinding, kFillModes, false);
    OxaWriteEnum(sdf, table, "type", kPropClipType, m_type, kClipCopy, kClipTypes, false);
    return true;
}
