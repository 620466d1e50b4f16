// OxaLine: the straight line from the position (x, y) to (x + width,
// y + height), with a stroke: a width, a colour, a dash pattern (explicit,
// or a dash type with dash and gap lengths), a cap, the side of the line
// the stroke lies on, an optional clip to its own rectangle and optional
// arrow heads at either end.
//
// The drivers ask a line for its dash pattern and for its arrow heads,
// which it builds as two polygons.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_path_geometry.h"

#include <cstdint>
#include <memory>
#include <optional>

class OxaPolygon;

// An arrow head: its full opening angle in degrees and its size, a factor;
// the head is 3 * size * line width long.
struct OxaArrowSpec {
    OxaUnit angle {30.0};
    OxaUnit size {1.0};
};

class OxaLine : public OxaGraphic {
public:
    // Dash types.
    enum : int32_t { kSolid = 0, kDashFirst = 1, kGapFirst = 2, kAdjusted = 3 };
    // Sides of the stroke.
    enum : int32_t { kCentred = 0, kShiftPlus = 1, kShiftMinus = 2 };

    OxaLine() = default;
    OxaLine(const OxaLine& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaLine>(*this); }
    OxaLine* AsLine() override { return this; }

    const OxaUnit& GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(const OxaUnit& width) { m_lineWidth = width; }
    int32_t GetDashType() const { return m_dashType; }
    void SetDashType(int32_t type) { m_dashType = type; }
    const OxaUnit& GetDashLength() const { return m_dashLength; }
    const OxaUnit& GetGapLength() const { return m_gapLength; }
    void SetDashValues(const OxaUnit& dash, const OxaUnit& gap);
    int32_t GetAdjustment() const { return m_adjustment; }
    OxaColorref& GetStrokeColor() { return m_strokeColor; }
    const OxaColorref& GetStrokeColor() const { return m_strokeColor; }
    bool GetClip() const { return m_clip; }
    const OxaDashList& GetDashList() const { return m_dash; }
    const std::optional<OxaArrowSpec>& GetLeftArrow() const { return m_leftArrow; }
    const std::optional<OxaArrowSpec>& GetRightArrow() const { return m_rightArrow; }
    void SetLeftArrow(const std::optional<OxaArrowSpec>& arrow) { m_leftArrow = arrow; }
    void SetRightArrow(const std::optional<OxaArrowSpec>& arrow) { m_rightArrow = arrow; }

    // Direction in degrees and length of the line.
    double GetDirection() const;
    double GetLength() const;

    // A dash text makes the dash type adjusted with its first two values as
    // dash and gap; an empty one makes the line solid.
    bool SetDash(const char* text) override;
    OxaString GetDash() const override;
    bool SetCap(int32_t cap) override;
    int32_t GetCap() const override { return m_cap; }

    // The pattern to stroke with: the explicit dash list; else, for a dash
    // type other than solid, dash and gap (gap first for type 2) with the
    // dash offset as phase. A period (dash + gap) that is not positive and
    // finite gives the empty pattern: the line is drawn solid.
    OxaDashList GetDashPattern() const;
    // Where the pattern starts: the dash length for gap first; for adjusted,
    // so that the pattern lies symmetrically along the line; else 0 (also
    // for a period that is not positive and finite).
    double GetDashOffset() const;
    // Fills the polygons with the arrow heads the line has (three points
    // each, relative to the polygon's position, closed, stroked and filled
    // in the line's colour, width 0); false, changing nothing, when the
    // line has no arrow.
    bool BuildArrowHeads(OxaPolygon& left, OxaPolygon& right) const;

    void Prepare(OxaDriver& driver) override;
    void* FindColorUse(int32_t id) override;
    void BindReferences(const OxaXmlAgent& reader) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "line"; }
    int32_t GetClassNumber() const override { return kOxaClassLine; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    // The dash and gap lengths, when they make a usable period.
    bool HasPeriod() const;

    OxaUnit m_lineWidth {kDefaultLineWidth};
    int32_t m_dashType = kSolid;
    OxaUnit m_dashLength;
    OxaUnit m_gapLength;
    int32_t m_adjustment = kCentred;
    OxaColorref m_strokeColor {2};
    bool m_clip = false;
    OxaDashList m_dash;
    int32_t m_cap = 0;
    std::optional<OxaArrowSpec> m_leftArrow;
    std::optional<OxaArrowSpec> m_rightArrow;
};
