// The walk of drawable elements and text items.
//
// OxaGraphic is the base of every drawable element (group, line, box,
// oval, image, label, polygon, path, clip path, barcode, overlay
// reference). This base holds what the page walk needs of all of them (the
// position, size and angle, and the repetition grid) and renders an element
// over its grid: for each cell, column by column, it translates the driver's
// origin to the cell, lets the element do its cell (its driver operation,
// or for groups and labels their brackets around their children) and
// translates back, stopping when the driver asks for it. The element kinds
// add their own fields, attributes and persistence.
#pragma once

#include "render/document/base/oxa_unit.h"
#include "render/document/elements/oxa_element.h"

#include <cstdint>

class OxaDriver;
class OxaGroup;
class OxaLine;
class OxaBox;
class OxaOval;
class OxaImage;
class OxaLabel;
class OxaPolygon;
class OxaPath;
class OxaClipPath;
class OxaBarcode;
class OxaOverlayRef;

class OxaGraphic : public OxaElement {
public:
    // Grids with more cells than this are not drawn (and logged).
    static constexpr int64_t kMaxRepetitionCells = int64_t(1) << 20;

    OxaGraphic* AsGraphic() override { return this; }
    virtual OxaGroup* AsGroup() { return nullptr; }
    virtual OxaLine* AsLine() { return nullptr; }
    virtual OxaBox* AsBox() { return nullptr; }
    virtual OxaOval* AsOval() { return nullptr; }
    virtual OxaImage* AsImage() { return nullptr; }
    virtual OxaLabel* AsLabel() { return nullptr; }
    virtual OxaPolygon* AsPolygon() { return nullptr; }
    virtual OxaPath* AsPath() { return nullptr; }
    virtual OxaClipPath* AsClipPath() { return nullptr; }
    virtual OxaBarcode* AsBarcode() { return nullptr; }
    virtual OxaOverlayRef* AsOverlayRef() { return nullptr; }

    const OxaPoint& GetPosition() const { return m_position; }
    void SetPosition(const OxaPoint& position) { m_position = position; }
    const OxaUnit& GetWidth() const { return m_width; }
    const OxaUnit& GetHeight() const { return m_height; }
    void SetSize(const OxaUnit& width, const OxaUnit& height);
    // Degrees.
    const OxaUnit& GetAngle() const { return m_angle; }
    void SetAngle(const OxaUnit& angle) { m_angle = angle; }
    const OxaRepetition& GetRepetition() const { return m_repetition; }
    void SetRepetition(const OxaRepetition& repetition) { m_repetition = repetition; }

    // The rectangle (0, 0, width, height), moved to the position when
    // asked, with left <= right and top <= bottom.
    OxaRect GetBounds(bool positioned) const;
    // The bounds of the rectangle turned by the angle about its centre.
    OxaRect GetRotatedBounds(bool positioned) const;

    // Draws the element over its repetition grid (a count of 0 or less
    // draws nothing).
    virtual void Render(OxaDriver& driver);

protected:
    OxaGraphic() = default;
    OxaGraphic(const OxaGraphic& other) = default;

    // The element in one cell of its grid, at the driver's origin: its
    // driver operation.
    virtual void RenderCell(OxaDriver& driver) = 0;
    // The children of a group or label in a cell: graphics over their own
    // grids, text items through their hooks, links, bookmarks and languages
    // through the driver.
    void RenderChildren(OxaDriver& driver);

private:
    OxaPoint m_position;
    OxaUnit m_width;
    OxaUnit m_height;
    OxaUnit m_angle {0.0, kOxaUnitNone};
    OxaRepetition m_repetition;
};

// Renders a child of a container that is not a fragment: a graphic over
// its grid, a text item through its hook, a link, bookmark or language
// through the driver; false (nothing done) for any other child.
bool OxaRenderChild(OxaElement& child, OxaDriver& driver);
