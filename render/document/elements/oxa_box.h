// OxaBox: the rectangle from the position over width and height, with a
// border of its own width on each edge, a radius at each corner, a rule per
// edge for the side of the edge its border lies on, a stroke colour for the
// border and a fill colour for the inside.
//
// Edges and borders are counted from the edge at minimum y clockwise
// (minimum y, maximum x, maximum y, minimum x); corners from (minimum x,
// minimum y) clockwise. The drivers ask a box for its clamped corner radii,
// its uniformity and its outer and border-centre rectangles; none of these
// queries changes the box, so drawing never changes what a later save
// writes.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_filled.h"

#include <array>
#include <cstdint>
#include <memory>

class OxaBox : public OxaFilledGraphic {
public:
    // Sides of a border: centred on its edge, on the +x or +y side, on the
    // -x or -y side.
    enum : int32_t { kCentred = 0, kPlus = 1, kMinus = 2 };

    OxaBox();
    OxaBox(const OxaBox& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaBox>(*this); }
    OxaBox* AsBox() override { return this; }

    const std::array<OxaUnit, 4>& GetBorders() const { return m_borders; }
    void SetBorders(const std::array<OxaUnit, 4>& borders) { m_borders = borders; }
    const std::array<OxaUnit, 4>& GetCorners() const { return m_corners; }
    void SetCorners(const std::array<OxaUnit, 4>& corners) { m_corners = corners; }
    const std::array<int32_t, 4>& GetAdjustments() const { return m_adjustments; }
    void SetAdjustments(const std::array<int32_t, 4>& adjustments) { m_adjustments = adjustments; }
    // The corner radii limited so that they fit the box (a negative radius
    // keeps its sign; a negative border removes the corners of its edge),
    // without unit. The box keeps its own values.
    std::array<OxaUnit, 4> ClampCorners() const;
    bool HasUniformCorners() const;
    bool HasUniformBorders() const;
    bool BordersNotNegative() const;
    // Relative to the position: the rectangle through the outer edges of
    // the borders, and the one through their centre lines.
    OxaRect GetOuterRect() const;
    OxaRect GetBorderCenterRect() const;

    // The generic reader; an unturned box with a negative height is turned
    // into the same rectangle with a positive one, also when read from
    // KvDF, so that both forms give one box.
    void ReadXml(OxaXmlAgent& reader) override;
    void OnPropertiesRead() override;
    // Both colours.
    void BindReferences(const OxaXmlAgent& reader) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "box"; }
    int32_t GetClassNumber() const override { return kOxaClassBox; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    void TurnNegativeHeightUp();

    // The rectangle (0, 0, width, height) with left <= right and top <=
    // bottom.
    OxaRect BaseRect() const;

    std::array<OxaUnit, 4> m_borders;
    std::array<OxaUnit, 4> m_corners;
    std::array<int32_t, 4> m_adjustments {kPlus, kPlus, kPlus, kPlus};
};
