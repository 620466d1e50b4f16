/*
 * Geometry helpers for path elements. Node texts made of the letters m, l, b and c with
 * coordinates are parsed and written, and node lists are flattened to point lists, bounded, split
 * into subpaths, turned into polygons and tested for axis-parallel rectangles. A cubic is a run of
 * three b nodes after the current point: two controls and an end point, cut into straight pieces
 * by repeated subdivision of the control polygon. Polygon and rectangle output works on the
 * subpaths that SplitSubpaths makes, each flattened or tested on its own. Small dash-list,
 * integer-array and double-list helpers complete the file.
 */
#include "render/document/elements/oxa_path_geometry.h"

#include "render/base/oxa_log.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Both warnings are only logged; Flatten keeps going.
constexpr char kBezierAtStart[] = "Warning: path starts with Bezier node!";
constexpr char kBadBezierCount[] = "Warning: bad number of Bezier nodes!";

// Segments of one flattened cubic.
constexpr double kMinBezierSegments = 2.0;
constexpr double kMaxBezierSegments = 50.0;

// The characters skipped between a node's letter and its x.
bool IsNodeSeparator(char c)
{
    return c == ',' || c == '\n' || c == '\r' || c == ' ';
}

// The point of the cubic (p0, c1, c2, p3) at t, by repeated division of the
// control polygon.
OxaPoint PointOnCubic(const OxaPoint& p0, const OxaPoint& c1, const OxaPoint& c2, const OxaPoint& p3, double t)
{
    // Example with t = 0.5, p0 (0,0), c1 (0,1), c2 (1,1) and p3 (1,0). The first pass gives
    // (0,0.5), (0.5,1) and (1,0.5), the second gives (0.25,0.75) and (0.75,0.75), and the result
    // is (0.5,0.75).
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    const double ax = lerp(p0.x.value, c1.x.value);
    const double ay = lerp(p0.y.value, c1.y.value);
    const double bx = lerp(c1.x.value, c2.x.value);
    const double by = lerp(c1.y.value, c2.y.value);
    const double cx = lerp(c2.x.value, p3.x.value);
    const double cy = lerp(c2.y.value, p3.y.value);
    const double abx = lerp(ax, bx);
    const double aby = lerp(ay, by);
    const double bcx = lerp(bx, cx);
    const double bcy = lerp(by, cy);
    return OxaPoint(lerp(abx, bcx), lerp(aby, bcy));
}

// The number of straight pieces of a cubic whose control polygon is
// `length` long: one per step, at least 2 and at most 50 (also for a
// length that is not a number).
int BezierSegments(double length, double step)
{
    // Adding 0.5 before the cast rounds to the nearest count, and a step of 0 counts one piece per
    // unit of length. At step 0, length 30 gives 30.5, so 30 pieces; length 1 gives 1.5, which is
    // raised to the minimum 2; length 120 is capped at 50. The negated test also sends NaN to the
    // minimum, since every comparison with it is false.
    const double pieces = length / (step == 0.0 ? 1.0 : step) + 0.5;
    if (!(pieces >= kMinBezierSegments)) {
        return static_cast<int>(kMinBezierSegments);
    }
    return static_cast<int>(std::min(pieces, kMaxBezierSegments));
}

void Grow(OxaRect& rect, const OxaPoint& point)
{
    rect.x0 = std::min(rect.x0, point.x.value);
    rect.y0 = std::min(rect.y0, point.y.value);
    rect.x1 = std::max(rect.x1, point.x.value);
    rect.y1 = std::max(rect.y1, point.y.value);
}

OxaRect RectAt(const OxaPoint& point)
{
    return OxaRect(point.x.value, point.y.value, point.x.value, point.y.value);
}

} // namespace

// ---------------------------------------------------------------------------
// Nodes

bool OxaNode::FromText(const char* text, const char*& end, OxaNode& node)
{
    // A null text, or one without a node letter, gives false. Any other character before the
    // letter is skipped, so "x l,1,2" reads as a line.
    if (!text) {
        return false;
    }
    node.kind = kOxaNodeNone;
    const char* p = text;
    for (;; ++p) {
        if (*p == '\0') {
            return false;
        }
        if (*p == 'm') {
            node.kind = kOxaNodeMove;
        } else if (*p == 'l') {
            node.kind = kOxaNodeLine;
        } else if (*p == 'c') {
            node.kind = kOxaNodeClose;
        } else if (*p == 'b') {
            node.kind = kOxaNodeBezier;
        } else {
            continue;
        }
        break;
    }
    ++p;
    // A close node has no coordinates, and end points just past its letter.
    if (node.kind == kOxaNodeClose) {
        end = p;
        return true;
    }
    while (*p != '\0' && IsNodeSeparator(*p)) {
        ++p;
    }
    size_t consumed = 0;
    const double x = ptext::Atof(std::string_view(p), &consumed);
    // A letter with no number after it fails the node.
    if (consumed == 0) {
        return false;
    }
    p += consumed;
    if (*p == '\0') {
        return false;
    }
    // Exactly one character is skipped, whatever it is: "l,10,20" reads x as 10, steps over the
    // comma and reads y as 20.
    ++p; // the separator between x and y
    const double y = ptext::Atof(std::string_view(p), &consumed);
    if (consumed == 0) {
        return false;
    }
    node.x.SetInUnit(x);
    node.y.SetInUnit(y);
    // end points just past y, at the next separator or at the end of the text.
    end = p + consumed;
    return true;
}

// ---------------------------------------------------------------------------
// Node lists

void OxaNodeList::AppendText(const char* text)
{
    if (!text) {
        return;
    }
    const char* p = text;
    while (*p != '\0') {
        OxaNode node(0.0, 0.0, kOxaNodeNone);
        const char* end = p;
        // Parsing stops at the first node that cannot be read; nodes already appended stay.
        if (!OxaNode::FromText(p, end, node)) {
            return;
        }
        Append(node);
        if (*end == '\0') {
            return;
        }
        // Steps over one character after the node, then the next FromText searches for a letter.
        p = end + 1;
    }
}

std::string OxaNodeList::ToText() const
{
    std::string text;
    // Nodes are joined with ",\r\n", and each is its letter followed by ",x,y". A close node is
    // the letter alone, and a node of any other kind is left out along with its separator.
    for (const Node* node = First(); node != End(); node = node->next) {
        const OxaNode& value = node->value;
        const char* letter = nullptr;
        switch (value.kind) {
        case kOxaNodeLine:
            letter = "l";
            break;
        case kOxaNodeMove:
            letter = "m";
            break;
        case kOxaNodeBezier:
            letter = "b";
            break;
        case kOxaNodeClose:
            letter = "c";
            break;
        default:
            continue;
        }
        if (!text.empty()) {
            text += ",\r\n";
        }
        text += letter;
        if (value.kind != kOxaNodeClose) {
            text += ',' + value.x.ToText() + ',' + value.y.ToText();
        }
    }
    return text;
}

void OxaNodeList::Flatten(OxaPointList& points, double step) const
{
    // Without cubics the nodes are copied as points: close nodes are dropped, and the list is
    // marked closed only when the last node is a close. Only this path clears points first; the
    // cubic path appends to whatever points already holds.
    if (HasNoBezierNodes()) {
        points.Clear();
        for (const Node* node = First(); node != End(); node = node->next) {
            if (node->value.kind != kOxaNodeClose) {
                points.Append(OxaPoint(node->value.x.value, node->value.y.value));
            }
        }
        points.SetClosed(!IsEmpty() && Last()->value.kind == kOxaNodeClose);
        return;
    }
    // current is the last point appended, where the next cubic starts. It keeps OxaPoint's default
    // value until a move or line sets it.
    OxaPoint current;
    bool started = false;
    for (const Node* node = First(); node != End(); node = node->next) {
        const OxaNode& value = node->value;
        switch (value.kind) {
        case kOxaNodeClose:
            // A close node anywhere marks the whole point list closed.
            points.SetClosed(true);
            break;
        case kOxaNodeLine:
        case kOxaNodeMove:
            current = OxaPoint(value.x.value, value.y.value);
            points.Append(current);
            started = true;
            break;
        case kOxaNodeBezier: {
            // A cubic with no move or line before it still starts from current, after the warning.
            if (!started) {
                OxaLogMessage(kBezierAtStart);
            }
            const Node* c1 = node;
            const Node* c2 = c1->next;
            // A cubic short of three nodes ends flattening there; neither the partial curve nor
            // any later node is added.
            if (c2 == End()) {
                return;
            }
            // A node of another kind is still used as a control point, after the warning.
            if (c2->value.kind != kOxaNodeBezier) {
                OxaLogMessage(kBadBezierCount);
            }
            const Node* p3 = c2->next;
            if (p3 == End()) {
                return;
            }
            if (p3->value.kind != kOxaNodeBezier) {
                OxaLogMessage(kBadBezierCount);
            }
            const OxaPoint a(c1->value.x.value, c1->value.y.value);
            const OxaPoint b(c2->value.x.value, c2->value.y.value);
            const OxaPoint end(p3->value.x.value, p3->value.y.value);
            // The length of the control polygon sets the count n. The points at t = 1/n up to
            // (n-1)/n are appended, then the end point exactly; for n = 2 that is the midpoint and
            // the end.
            const double length = OxaDistance(current, a) + OxaDistance(a, b) + OxaDistance(b, end);
            const int n = BezierSegments(length, step);
            for (int k = 1; k < n; ++k) {
                points.Append(PointOnCubic(current, a, b, end, static_cast<double>(k) / n));
            }
            points.Append(end);
            current = end;
            // Jumps to the curve's end node, so the loop's step moves past all three nodes.
            node = p3;
            break;
        }
        default:
            break;
        }
    }
}

bool OxaNodeList::GetBounds(OxaRect& rect) const
{
    // With cubics, the bounds come from the points flattened at step 0, so they follow the curve
    // rather than its control points.
    if (!HasNoBezierNodes()) {
        OxaPointList points;
        Flatten(points, 0.0);
        return points.GetBounds(rect);
    }
    if (IsEmpty()) {
        return false;
    }
    // The first node seeds the rectangle whatever its kind; later close nodes carry no point and
    // are skipped.
    OxaRect bounds = RectAt(First()->value);
    for (const Node* node = First()->next; node != End(); node = node->next) {
        if (node->value.kind != kOxaNodeClose) {
            Grow(bounds, node->value);
        }
    }
    rect = bounds;
    return true;
}

// Splits at each move and after each close. Subpaths are appended to the list, which is not
// cleared first.
bool OxaNodeList::SplitSubpaths(OxaSubpathList& subpaths) const
{
    if (IsEmpty()) {
        return false;
    }
    // saved is the last node that is not a close, the point where the next subpath starts after a
    // close.
    OxaNodeList working;
    working.Append(First()->value);
    OxaNode saved = First()->value;
    for (const Node* node = First()->next; node != End(); node = node->next) {
        if (node->value.kind == kOxaNodeClose) {
            working.Append(node->value);
            subpaths.Append(working);
            working.Clear();
            // After a close, a next node that is not a move gets a move at saved put before it. So
            // m0,0 l1,0 c l2,2 splits into m0,0 l1,0 c and m1,0 l2,2.
            if (node->next != End() && node->next->value.kind != kOxaNodeMove) {
                saved.kind = kOxaNodeMove;
                working.Append(saved);
            }
            continue;
        }
        saved = node->value;
        // A move ends the subpath gathered so far, unless nothing has been gathered yet.
        if (node->value.kind == kOxaNodeMove && !working.IsEmpty()) {
            subpaths.Append(working);
            working.Clear();
        }
        working.Append(node->value);
    }
    // The last subpath, which has no close after it, is kept too.
    if (!working.IsEmpty()) {
        subpaths.Append(working);
    }
    return true;
}

bool OxaNodeList::ToPolygons(OxaPolygonList& polygons) const
{
    OxaSubpathList subpaths;
    if (!SplitSubpaths(subpaths)) {
        return false;
    }
    for (const auto* subpath = subpaths.First(); subpath != subpaths.End(); subpath = subpath->next) {
        OxaPointList points;
        // Each subpath is flattened into a fresh point list, so no polygon takes points from
        // another.
        subpath->value.Flatten(points, 0.0);
        polygons.Append(std::move(points));
    }
    return true;
}

bool OxaNodeList::IsRectangle() const
{
    // Paths with cubics and paths under two nodes are never rectangles.
    if (IsEmpty() || !HasNoBezierNodes() || GetCount() < 2) {
        return false;
    }
    int32_t count = GetCount();
    int32_t lines = 0;
    for (const Node* node = First(); node != End(); node = node->next) {
        if (node->value.kind == kOxaNodeLine) {
            ++lines;
        }
    }
    // A trailing close is the fourth edge, not a corner: it counts as a line and drops out of the
    // corner count.
    if (Last()->value.kind == kOxaNodeClose) {
        --count;
        ++lines;
    }
    // Beyond four corners, a last corner that compares equal to the first is a repeat and is
    // dropped.
    if (count > 4 && OxaPoint::Compare(First()->value, NodeAt(count - 1)->value) == 0) {
        --count;
    }
    // Exactly four corners and at least four edges are needed. For m0,0 l10,0 l10,5 l0,5 c, the 5
    // nodes become 4 corners, and 3 lines plus the close make 4 edges.
    if (count != 4 || lines < 4) {
        return false;
    }
    const OxaPoint& p0 = NodeAt(0)->value;
    const OxaPoint& p1 = NodeAt(1)->value;
    const OxaPoint& p2 = NodeAt(2)->value;
    const OxaPoint& p3 = NodeAt(3)->value;
    const auto x = [](const OxaPoint& p) { return p.x.value; };
    const auto y = [](const OxaPoint& p) { return p.y.value; };
    // Either the first side runs along x or along y, and coordinates are compared exactly, with no
    // tolerance. In the example, y(p0) = y(p1) = 0, x(p1) = x(p2) = 10, y(p2) = y(p3) = 5 and
    // x(p3) = x(p0) = 0, so the first form holds.
    return (x(p3) == x(p0) && x(p1) == x(p2) && y(p0) == y(p1) && y(p3) == y(p2))
        || (x(p0) == x(p1) && x(p3) == x(p2) && y(p0) == y(p3) && y(p1) == y(p2));
}

bool OxaNodeList::ToRectangles(OxaRectList& rectangles) const
{
    OxaSubpathList subpaths;
    if (!SplitSubpaths(subpaths)) {
        return false;
    }
    bool any = false;
    for (const auto* subpath = subpaths.First(); subpath != subpaths.End(); subpath = subpath->next) {
        OxaRect rect;
        // One subpath that is not a rectangle makes the whole answer false; rectangles appended
        // before it stay in the list.
        if (!subpath->value.IsRectangle() || !subpath->value.GetBounds(rect)) {
            return false;
        }
        rectangles.Append(rect);
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------------------
// Point lists

bool OxaPointList::GetBounds(OxaRect& rect) const
{
    if (IsEmpty()) {
        return false;
    }
    OxaRect bounds = RectAt(First()->value);
    for (const Node* node = First()->next; node != End(); node = node->next) {
        Grow(bounds, node->value);
    }
    rect = bounds;
    return true;
}

// ---------------------------------------------------------------------------
// Dash lists

double OxaDashList::GetValue(int32_t index) const
{
    // An index out of range gives 0 instead of failing.
    return index >= 0 && index < GetCount() ? m_values[static_cast<size_t>(index)] : 0.0;
}

void OxaDashList::Clear()
{
    m_phase = 0.0;
    m_values.clear();
}

OxaString OxaDashList::ToText() const
{
    // With no values the text is empty, even when the phase is not 0.
    if (m_values.empty()) {
        return OxaString("");
    }
    // Phase first, then each value, all separated by commas.
    std::string text = OxaUnit(m_phase).ToText();
    for (double value : m_values) {
        text += ',';
        text += OxaUnit(value).ToText();
    }
    return OxaString(std::string_view(text));
}

bool OxaDashList::FromText(const char* text)
{
    // Cleared first, so a null or empty text leaves phase 0 and no values and still succeeds.
    Clear();
    if (!text || !*text) {
        return true;
    }
    std::string_view rest(text);
    bool first = true;
    // The first number is the phase and the rest are values, at most kMaxValues of them; any
    // further numbers are not read.
    while (GetCount() < kMaxValues) {
        size_t consumed = 0;
        const double number = ptext::Atof(rest, &consumed);
        if (first) {
            m_phase = number;
            first = false;
        } else {
            m_values.push_back(number);
        }
        rest.remove_prefix(consumed);
        if (rest.empty()) {
            break;
        }
        // Steps over one separator character, so "0,3,2" gives phase 0 and the values 3 and 2.
        rest.remove_prefix(1);
    }
    return true;
}

bool OxaDashList::IsDefault() const
{
    return m_values.empty() && m_phase == 0.0;
}

// ---------------------------------------------------------------------------
// Integer array and list of doubles

int32_t OxaFixedIntArray::GetAt(int32_t index) const
{
    // An index out of range gives 0.
    return index >= 0 && index < GetCount() ? m_values[static_cast<size_t>(index)] : 0;
}

// Copying goes through assignment, which appends each of the other list's values in order.
OxaDoubleList::OxaDoubleList(const OxaDoubleList& other)
{
    *this = other;
}

OxaDoubleList& OxaDoubleList::operator=(const OxaDoubleList& other)
{
    // The self-check is needed: Clear would otherwise empty the source before it is copied.
    if (this != &other) {
        Clear();
        for (const Node* node = other.First(); node != other.End(); node = node->next) {
            Append(node->value);
        }
    }
    return *this;
}

std::vector<double> OxaDoubleList::ToVector() const
{
    std::vector<double> values;
    // Reserving the count up front avoids reallocation while the values are pushed in list order.
    values.reserve(static_cast<size_t>(GetCount()));
    for (const Node* node = First(); node != End(); node = node->next) {
        values.push_back(node->value);
    }
    return values;
}
