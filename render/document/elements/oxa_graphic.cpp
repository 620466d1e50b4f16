/*
 * Implements the parts shared by every drawable element: normalised bounds, drawing over a
 * repetition grid, and reading and writing the shared fields as layout XML attributes and as
 * numbered KvDF properties. Render calls RenderGrid, which takes walk steps and path points from
 * the driver for the whole grid before calling the kind's RenderCell once per cell at a translated
 * origin. Stroke settings are reached only through virtual getters and setters; the base discards
 * what it is given and answers fixed values, so kinds that stroke must override them. OxaGroup
 * adds an owned child list that it prepares, draws and serialises after the base fields, and the
 * factory maps tags to the drawable kinds.
 */
#include "render/document/elements/oxa_graphic.h"

#include "render/base/oxa_budget.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_barcode.h"
#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_line.h"
#include "render/document/elements/oxa_marks.h"
#include "render/document/elements/oxa_oval.h"
#include "render/document/elements/oxa_overlay_ref.h"
#include "render/document/elements/oxa_polygon.h"
#include "render/document/elements/oxa_text.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Persistent property numbers of every graphic.
enum : int32_t {
    kPropPosition = 1,
    kPropSize = 2,
    kPropXCount = 3,
    kPropYCount = 4,
    kPropXDistance = 5,
    kPropYDistance = 6,
    kPropAngle = 7,
    kPropSnap = 8,
    kPropGridId = 9,
    kPropSnapOption = 10,
    kPropCap = 13,
    kPropJoin = 14,
    kPropMiter = 15,
    kPropDash = 16,
    // Only OxaGroup::GetPropertyNumber answers this number; the base table does not list
    // "children".
    kPropChildren = 20, // of a group
};

// The value names of cap and join.
constexpr OxaNamedValue kStrokeCodes[] = {{"0", 0}, {"1", 1}, {"2", 2}};

// The snap positions, in the order in which they are looked for.
constexpr OxaNamedValue kSnapPositions[] = {
    {"12", OxaGraphic::kSnap12},
    {"13", OxaGraphic::kSnap13},
    {"21", OxaGraphic::kSnap21},
    {"22", OxaGraphic::kSnap22},
    {"23", OxaGraphic::kSnap23},
    {"31", OxaGraphic::kSnap31},
    {"32", OxaGraphic::kSnap32},
    {"33", OxaGraphic::kSnap33},
};
// Unlike the positions, where the first match wins, any number of modifiers can be combined in one
// word.
constexpr OxaNamedValue kSnapModifiers[] = {
    {"baseline", OxaGraphic::kSnapBaseline},
    {"background", OxaGraphic::kSnapBackground},
    {"locked", OxaGraphic::kSnapLocked},
};

// The default passed to WritePoint for position, size and snap.
const OxaPoint kZeroPoint;

// Judges the point by OxaWritesAs against (0, 0), the same test the XML writers use to decide
// whether a value is at its default.
bool IsZero(const OxaPoint& point)
{
    return OxaWritesAs(point, 0.0, 0.0);
}

} // namespace

const char* OxaStrokeCodeText(int32_t code)
{
    return OxaNameOfValue(kStrokeCodes, code);
}

bool OxaParseStrokeCode(const char* text, int32_t& code)
{
    return OxaValueOfExactName(kStrokeCodes, text, code);
}

OxaString OxaFormatSnapOption(int32_t option)
{
    // kSnap11 is not in kSnapPositions, so "11" is the text whenever no listed position bit is
    // set. For example, kSnap32 | kSnapLocked (0x802) matches "32" and then " | locked", giving
    // "32 | locked".
    std::string text = "11";
    for (const OxaNamedValue& position : kSnapPositions) {
        // When several position bits are set, only the first in table order is written and the
        // rest are dropped.
        if (option & position.value) {
            text = position.name;
            break;
        }
    }
    for (const OxaNamedValue& modifier : kSnapModifiers) {
        if (option & modifier.value) {
            text += " | ";
            text += modifier.name;
        }
    }
    return OxaString(std::string_view(text));
}

int32_t OxaParseSnapOption(const char* text)
{
    // A null text is treated as empty, which yields kSnap11 with no modifiers; lowering the case
    // lets "Locked" match.
    OxaString lower(text ? text : "");
    lower.ToLower();
    const std::string_view view = lower.View();
    int32_t option = OxaGraphic::kSnap11;
    for (const OxaNamedValue& position : kSnapPositions) {
        // This is a substring search in table order, so the first name found anywhere wins: "32 |
        // locked" finds "32", and "123" finds "12" before "23".
        if (view.find(position.name) != std::string_view::npos) {
            option = position.value;
            break;
        }
    }
    // Each modifier name found anywhere in the text is ORed in, whatever the position turned out
    // to be.
    for (const OxaNamedValue& modifier : kSnapModifiers) {
        if (view.find(modifier.name) != std::string_view::npos) {
            option |= modifier.value;
        }
    }
    return option;
}

// ---------------------------------------------------------------------------
// Geometry

void OxaGraphic::SetSize(const OxaUnit& width, const OxaUnit& height)
{
    m_width = width;
    m_height = height;
}

bool OxaGraphic::GetBounds(OxaRect& rect, bool positioned) const
{
    // The size may be negative. A width of -10 at x 20 gives x0 20 and x1 10 after the offset,
    // which the swap below turns into 10 and 20.
    rect = OxaRect(0.0, 0.0, m_width.value, m_height.value);
    if (positioned) {
        rect.Offset(m_position.x.value, m_position.y.value);
    }
    if (rect.x0 > rect.x1) {
        std::swap(rect.x0, rect.x1);
    }
    if (rect.y0 > rect.y1) {
        std::swap(rect.y0, rect.y1);
    }
    // The base always has bounds; ContainsPoint relies on overrides answering false when a kind
    // has none.
    return true;
}

bool OxaGraphic::GetRotatedBounds(OxaPoint corners[4], bool positioned) const
{
    OxaRect rect;
    GetBounds(rect, positioned);
    const OxaPoint origin(m_position.x.value, m_position.y.value);
    // Unpositioned corners are never turned; only positioned bounds are rotated, by the angle
    // about the position.
    rect.GetCorners(positioned ? m_angle.value : 0.0, origin, corners);
    return true;
}

bool OxaGraphic::ContainsPoint(const OxaPoint& point) const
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
// Stroke settings of the base: none kept

bool OxaGraphic::SetDash(const char* text)
{
    (void)text;
    // These setters accept and discard their input. As a result, ReadProperty's get-read-set
    // sequence leaves the base unchanged, and WriteProperties writes only the fixed answers below.
    return true;
}

OxaString OxaGraphic::GetDash() const
{
    return OxaString("");
}

bool OxaGraphic::SetCap(int32_t cap)
{
    (void)cap;
    return true;
}

int32_t OxaGraphic::GetCap() const
{
    return 0;
}

bool OxaGraphic::SetJoin(int32_t join)
{
    (void)join;
    return true;
}

int32_t OxaGraphic::GetJoin() const
{
    return 0;
}

bool OxaGraphic::SetMiter(const OxaUnit& miter)
{
    (void)miter;
    return true;
}

OxaUnit OxaGraphic::GetMiter() const
{
    return OxaUnit(kDefaultMiter);
}

// ---------------------------------------------------------------------------
// Drawing

void OxaGraphic::Render(OxaDriver& driver)
{
    // Kinds that override Render still reach RenderGrid for the per-cell drawing.
    RenderGrid(driver);
}

void OxaGraphic::RenderGrid(OxaDriver& driver)
{
    const int32_t xCount = m_repetition.xCount;
    const int32_t yCount = m_repetition.yCount;
    // A count of 0 or less in either direction draws nothing and takes no budget.
    if (xCount <= 0 || yCount <= 0) {
        return;
    }
    // The product is formed in 64 bits so that large counts cannot overflow: 1000 × 101 = 101000
    // is refused, while 1000 × 100 is drawn.
    if (int64_t(xCount) * int64_t(yCount) > kMaxRepetitionCells) {
        OxaLogMessage("Repetition grid too large, element not drawn");
        return;
    }
    const int64_t cells = int64_t(xCount) * int64_t(yCount);
    // Both factors are bounded (a cell's steps by the area of a device).
    const int64_t cellSteps = driver.GetCellSteps(*this);
    // The whole grid's walk steps are taken before any cell is drawn; a 3 × 4 grid at 5 steps a
    // cell takes 60. If the driver refuses, nothing is drawn.
    if (!driver.TakeWalkSteps(cells * cellSteps)) {
        return;
    }
    // Cells times points stays far from overflow: both are bounded.
    if (const int64_t points = GetPathPointCount(); points > 0 && !driver.TakePathPoints(cells * points)) {
        return;
    }
    for (int32_t i = 0; i < xCount; ++i) {
        for (int32_t j = 0; j < yCount; ++j) {
            // Each cell is placed at position plus index times distance: x 10, distance 5, column
            // 2 gives 20.
            const double dx = m_position.x.value + i * m_repetition.xDistance.value;
            const double dy = m_position.y.value + j * m_repetition.yDistance.value;
            // RenderCell draws at the driver's origin. Translating back after each cell returns
            // the origin to where it was, so offsets do not accumulate.
            driver.Translate(dx, dy);
            RenderCell(driver);
            driver.Translate(-dx, -dy);
            // Each cell is a step of the piece of work the walk belongs to.
            if (driver.IsRepetitionStopped() || !OxaWorkStep(cellSteps)) {
                return;
            }
        }
    }
}

void OxaGraphic::RenderChildren(OxaDriver& driver)
{
    // GetChildren is virtual and answers null for kinds without children, which then draw nothing
    // here.
    OxaList* children = GetChildren();
    if (!children) {
        return;
    }
    for (OxaElement* child : *children) {
        if (child) {
            OxaRenderChild(*child, driver);
        }
    }
}

bool OxaRenderChild(OxaElement& child, OxaDriver& driver)
{
    if (OxaGraphic* graphic = child.AsGraphic()) {
        graphic->Render(driver); // its grid takes its steps
        return true;
    }
    OxaText* text = child.AsText();
    OxaLink* link = child.AsLink();
    OxaBookmark* bookmark = child.AsBookmark();
    OxaLanguage* language = child.AsLanguage();
    // Any other child is left to the caller, and false reports that nothing was done.
    if (!text && !link && !bookmark && !language) {
        return false;
    }
    // Each text, link, bookmark or language costs one walk step. A refusal still answers true,
    // because the child was recognised.
    if (!driver.TakeWalkSteps(1)) {
        return true;
    }
    if (text) {
        text->Render(driver);
    } else if (link) {
        link->Render(driver);
    } else if (bookmark) {
        bookmark->Render(driver);
    } else {
        language->Render(driver);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaGraphic::GetAttribute(const char* name, OxaString& value) const
{
    // An unknown name answers false and leaves `value` as it was.
    if (OxaIsName(name, "position")) {
        value = OxaFormatUnitPair(m_position.x, m_position.y);
    } else if (OxaIsName(name, "size")) {
        value = OxaFormatUnitPair(m_width, m_height);
    } else if (OxaIsName(name, "repetition")) {
        value = OxaFormatRepetition(m_repetition);
    } else if (OxaIsName(name, "angle")) {
        value = OxaFormatUnit(m_angle);
    } else if (OxaIsName(name, "snap")) {
        value = OxaFormatUnitPair(m_snap.x, m_snap.y);
    } else if (OxaIsName(name, "gridid")) {
        value = OxaFormatInt(m_gridId);
    } else if (OxaIsName(name, "snapoption")) {
        value = OxaFormatSnapOption(m_snapOption);
    } else {
        return false;
    }
    return true;
}

bool OxaGraphic::SetAttribute(const char* name, const char* value)
{
    // A known name answers true whatever its value's parse gives; only an unknown name answers
    // false.
    if (OxaIsName(name, "position")) {
        OxaParseUnitPair(value, m_position.x, m_position.y);
    } else if (OxaIsName(name, "size")) {
        OxaParseUnitPair(value, m_width, m_height);
    } else if (OxaIsName(name, "repetition")) {
        OxaParseRepetition(value, m_repetition);
    } else if (OxaIsName(name, "angle")) {
        OxaParseUnit(value, m_angle);
    } else if (OxaIsName(name, "snap")) {
        OxaParseUnitPair(value, m_snap.x, m_snap.y);
    } else if (OxaIsName(name, "gridid")) {
        OxaParseInt(value, m_gridId);
    } else if (OxaIsName(name, "snapoption")) {
        m_snapOption = OxaParseSnapOption(value);
    } else {
        return false;
    }
    return true;
}

void OxaGraphic::WritePositionAndSize(OxaXmlAgent& writer) const
{
    // Position and size are each judged against zero as written, the size through a point built
    // from width and height.
    WriteAttributeUnless(writer, "position", IsZero(m_position));
    WriteAttributeUnless(writer, "size", IsZero(OxaPoint(m_width, m_height)));
}

void OxaGraphic::WritePositionSizeAndAngle(OxaXmlAgent& writer) const
{
    WritePositionAndSize(writer);
    WriteAttributeUnless(writer, "angle", OxaWritesAs(m_angle, 0.0));
}

void OxaGraphic::WriteRepetitionAndSnap(OxaXmlAgent& writer) const
{
    WriteRepetition(writer);
    WriteSnapping(writer, false);
}

void OxaGraphic::WriteRepetition(OxaXmlAgent& writer) const
{
    // The default grid is a single cell, 1 × 1, with zero distances.
    const bool isDefault = m_repetition.xCount == 1 && m_repetition.yCount == 1
        && OxaWritesAs(OxaPoint(m_repetition.xDistance, m_repetition.yDistance), 0.0, 0.0);
    WriteAttributeUnless(writer, "repetition", isDefault);
}

void OxaGraphic::WriteSnapping(OxaXmlAgent& writer, bool leaveOutDefaults) const
{
    // `leaveOutDefaults` forces defaults to be left out even when the writer itself writes them.
    const bool skip = leaveOutDefaults || writer.GetSkipDefaults();
    const struct {
        const char* name;
        bool isDefault;
    } attributes[] = {
        {"snap", IsZero(m_snap)},
        {"gridid", m_gridId == kDefaultGridId},
        {"snapoption", m_snapOption == kDefaultSnapOption},
    };
    for (const auto& attribute : attributes) {
        if (!(skip && attribute.isDefault)) {
            OxaString text;
            // The text comes from GetAttribute, so what is written uses the same formats that
            // SetAttribute reads back.
            GetAttribute(attribute.name, text);
            writer.WriteAttribute(attribute.name, text);
        }
    }
}

void OxaGraphic::WriteAngle(OxaXmlAgent& writer) const
{
    // Unlike the attributes above, the angle ignores the writer's skip setting: it is left out
    // only when it writes as 0.
    if (!OxaWritesAs(m_angle, 0.0)) {
        OxaString text;
        GetAttribute("angle", text);
        writer.WriteAttribute("angle", text);
    }
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaGraphic::GetPropertyNumber(const char* name, bool enumeration)
{
    // In enumeration mode, the only names answered are the stroke code names.
    if (enumeration) {
        return OxaEnumNumber(kStrokeCodes, name);
    }
    // KvDF stores the repetition as four separate properties, where layout XML uses a single
    // "repetition" attribute.
    static constexpr PropertyName kProperties[] = {
        {"position", kPropPosition},
        {"size", kPropSize},
        {"xCount", kPropXCount},
        {"yCount", kPropYCount},
        {"xDistance", kPropXDistance},
        {"yDistance", kPropYDistance},
        {"angle", kPropAngle},
        {"snap", kPropSnap},
        {"gridid", kPropGridId},
        {"snapoption", kPropSnapOption},
        {"dash", kPropDash},
        {"cap", kPropCap},
        {"join", kPropJoin},
        {"miter", kPropMiter},
    };
    return PropertyNumberOf(name, kProperties);
}

bool OxaGraphic::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropPosition:
        sdf.ReadPoint(m_position, type, converter);
        return true;
    case kPropSize: {
        OxaPoint size(m_width, m_height);
        sdf.ReadPoint(size, type, converter);
        m_width = size.x;
        m_height = size.y;
        return true;
    }
    case kPropXCount:
        sdf.ReadInt(m_repetition.xCount, type, converter);
        return true;
    case kPropYCount:
        sdf.ReadInt(m_repetition.yCount, type, converter);
        return true;
    case kPropXDistance:
        sdf.ReadUnit(m_repetition.xDistance, type, converter);
        return true;
    case kPropYDistance:
        sdf.ReadUnit(m_repetition.yDistance, type, converter);
        return true;
    case kPropAngle:
        sdf.ReadUnit(m_angle, type, converter);
        return true;
    case kPropSnap:
        sdf.ReadPoint(m_snap, type, converter);
        return true;
    case kPropGridId:
        sdf.ReadInt(m_gridId, type, converter);
        return true;
    case kPropSnapOption:
        sdf.ReadInt(m_snapOption, type, converter);
        // Only what its text shows, as layout XML gives it back.
        m_snapOption = OxaParseSnapOption(OxaFormatSnapOption(m_snapOption).Get());
        return true;
    case kPropCap:
    case kPropJoin: {
        // The current code is read through the virtual getter as the starting value, and the
        // result goes back through the setter, so a kind that keeps caps and joins receives it.
        int32_t code = key == kPropCap ? GetCap() : GetJoin();
        sdf.ReadInt(code, type, converter);
        key == kPropCap ? SetCap(code) : SetJoin(code);
        return true;
    }
    case kPropMiter: {
        // The same sequence applies to the miter: virtual get, read, virtual set.
        OxaUnit miter = GetMiter();
        sdf.ReadUnit(miter, type, converter);
        SetMiter(miter);
        return true;
    }
    case kPropDash: {
        // Applied as the XML reader applies "dash", when the file holds one:
        // the default (no pattern) must not undo a line's dash type and
        // lengths read before it.
        if (type != KelvSdf::kTypeDefault) {
            OxaString dash = GetDash();
            sdf.ReadString(dash, type, converter);
            SetDash(dash.c_str());
        }
        return true;
    }
    default:
        // An unknown key answers false, leaving it to the caller.
        return false;
    }
}

bool OxaGraphic::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    // Each property is written with its default: position, size and snap at zero, counts at 1,
    // distances and angle at 0, the grid id at kDefaultGridId and the snap option at
    // kDefaultSnapOption.
    sdf.WritePoint(table, "position", kPropPosition, m_position, &kZeroPoint);
    sdf.WritePoint(table, "size", kPropSize, OxaPoint(m_width, m_height), &kZeroPoint);
    sdf.WriteInt(table, "xCount", kPropXCount, m_repetition.xCount, 1);
    sdf.WriteInt(table, "yCount", kPropYCount, m_repetition.yCount, 1);
    sdf.WriteDouble(table, "xDistance", kPropXDistance, m_repetition.xDistance.value, 0.0);
    sdf.WriteDouble(table, "yDistance", kPropYDistance, m_repetition.yDistance.value, 0.0);
    sdf.WriteDouble(table, "angle", kPropAngle, m_angle.value, 0.0);
    sdf.WritePoint(table, "snap", kPropSnap, m_snap, &kZeroPoint);
    sdf.WriteInt(table, "gridid", kPropGridId, m_gridId, kDefaultGridId);
    sdf.WriteInt(table, "snapoption", kPropSnapOption, m_snapOption, kDefaultSnapOption);
    // The stroke settings go through the virtual getters, so a kind that keeps them writes its own
    // values, and the base writes its fixed answers.
    sdf.WriteString(table, "dash", kPropDash, GetDash().c_str(), "");
    OxaWriteEnum(sdf, table, "cap", kPropCap, GetCap(), 0, kStrokeCodes, false);
    OxaWriteEnum(sdf, table, "join", kPropJoin, GetJoin(), 0, kStrokeCodes, false);
    sdf.WriteDouble(table, "miter", kPropMiter, GetMiter().value, kDefaultMiter);
    return true;
}

// ---------------------------------------------------------------------------
// Groups

OxaGroup::OxaGroup(const OxaGroup& other)
    : OxaGraphic(other)
{
    // The base fields are copied by OxaGraphic's copy constructor first; the children are then
    // copied by CopyChildrenFrom.
    CopyChildrenFrom(other);
}

void OxaGroup::Prepare(OxaDriver& driver)
{
    // Only graphic children are prepared, in list order; null and non-graphic children are passed
    // over.
    for (OxaElement* child : m_children) {
        if (OxaGraphic* graphic = child ? child->AsGraphic() : nullptr) {
            graphic->Prepare(driver);
        }
    }
}

void OxaGroup::RenderCell(OxaDriver& driver)
{
    // Each graphic child renders over its own grid inside this cell's translation, so child
    // positions are relative to the group's cell. Null and non-graphic children are passed over.
    driver.BeginGroup(this);
    for (OxaElement* child : m_children) {
        if (OxaGraphic* graphic = child ? child->AsGraphic() : nullptr) {
            graphic->Render(driver);
        }
    }
    driver.EndGroup(this);
}

OxaElement* OxaGroup::CreateChild(const char* name)
{
    // The raw pointer is taken before ownership moves into the list. Null is answered when
    // AppendChild refuses the child.
    std::unique_ptr<OxaElement> child = OxaNewDrawableElement(name);
    OxaElement* raw = child.get();
    return AppendChild(std::move(child)) ? raw : nullptr;
}

bool OxaGroup::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("group");
    WritePositionAndSize(writer);
    WriteRepetition(writer);
    // Angle and snapping are written only when they are not a new group's,
    // so that what was read is kept.
    WriteAngle(writer);
    // Passing true leaves snapping defaults out even when the writer writes defaults; the
    // attributes must all be written before BeginContent.
    WriteSnapping(writer, true);
    writer.BeginContent();
    OxaElement::WriteXml(writer);
    writer.SetElementEmpty(false);
    writer.EndElement("group");
    return true;
}

int32_t OxaGroup::GetPropertyNumber(const char* name, bool enumeration)
{
    // "children" is matched exactly and case-sensitively, and only outside enumeration; a null
    // name goes to the base.
    if (!enumeration && name && std::strcmp(name, "children") == 0) {
        return kPropChildren;
    }
    return OxaGraphic::GetPropertyNumber(name, enumeration);
}

int32_t OxaGroup::GetChildClassNumber(const char* className)
{
    const int32_t number = OxaElementClassNumber(className);
    // Classes that are not drawable answer 0.
    return OxaIsDrawableClass(number) ? number : 0;
}

bool OxaGroup::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    if (key == kPropChildren) {
        sdf.ReadChildren(*this, type, converter);
        return true;
    }
    return OxaGraphic::ReadProperty(sdf, key, type, converter);
}

bool OxaGroup::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    OxaGraphic::WriteProperties(table, sdf, flag);
    // Base properties are written first, then the children under kPropChildren.
    WriteChildElements(table, sdf, "children", kPropChildren, true, flag);
    return true;
}

// ---------------------------------------------------------------------------
// The drawable kinds by tag

std::unique_ptr<OxaElement> OxaNewDrawableElement(const char* tag)
{
    // Tags are tried in order; any other tag gives null, which CreateChild passes on.
    if (OxaIsName(tag, "group")) {
        return std::make_unique<OxaGroup>();
    }
    if (OxaIsName(tag, "line")) {
        return std::make_unique<OxaLine>();
    }
    if (OxaIsName(tag, "box")) {
        return std::make_unique<OxaBox>();
    }
    if (OxaIsName(tag, "oval")) {
        return std::make_unique<OxaOval>();
    }
    if (OxaIsName(tag, "image")) {
        return std::make_unique<OxaImage>();
    }
    if (OxaIsName(tag, "label")) {
        return std::make_unique<OxaLabel>();
    }
    if (OxaIsName(tag, "polygon")) {
        return std::make_unique<OxaPolygon>();
    }
    if (OxaIsName(tag, "path")) {
        return std::make_unique<OxaPath>();
    }
    if (OxaIsName(tag, "clippath")) {
        return std::make_unique<OxaClipPath>();
    }
    if (OxaIsName(tag, "barcode")) {
        return std::make_unique<OxaBarcode>();
    }
    if (OxaIsName(tag, "overlayref")) {
        return std::make_unique<OxaOverlayRef>();
    }
    if (OxaIsName(tag, "link")) {
        return std::make_unique<OxaLink>();
    }
    if (OxaIsName(tag, "bookmark")) {
        return std::make_unique<OxaBookmark>();
    }
    if (OxaIsName(tag, "language")) {
        return std::make_unique<OxaLanguage>();
    }
    return nullptr;
}

bool OxaIsDrawableClass(int32_t classNumber)
{
    // These are the same fourteen kinds that OxaNewDrawableElement builds. GetChildClassNumber
    // uses this check to refuse other classes, so a kind added to one list must be added to the
    // other.
    switch (classNumber) {
    case kOxaClassGroup:
    case kOxaClassLine:
    case kOxaClassBox:
    case kOxaClassOval:
    case kOxaClassImage:
    case kOxaClassLabel:
    case kOxaClassPolygon:
    case kOxaClassPath:
    case kOxaClassClipPath:
    case kOxaClassBarcode:
    case kOxaClassLink:
    case kOxaClassLanguage:
    case kOxaClassBookmark:
    case kOxaClassOverlayRef:
        return true;
    default:
        return false;
    }
}
