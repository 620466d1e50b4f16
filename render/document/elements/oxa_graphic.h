// OxaGraphic: the base of every drawable element (group, line, box, oval,
// image, label, polygon, path, clip path, barcode, overlay reference).
//
// It holds what all of them share: position and size (the size may be
// negative; bounds are normalised), a repetition grid over which the
// element is drawn several times, a rotation angle about the position,
// snapping data (offsets, a grid id and the snap option word) that are
// only stored and written, and the stroke settings that some kinds keep
// (dash, cap, join, miter: the base keeps none).
//
// Render draws the element over its grid: for each cell, column by column,
// it translates the driver's origin to the cell, lets the element do its
// cell (its driver operation, or for groups and labels their brackets
// around their children), translates back and stops when the driver asks
// for it. Grids of more than kMaxRepetitionCells cells are not drawn.
//
// OxaGroup is the graphic that holds other elements and draws them
// together, repeated over its own grid.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_element.h"

#include <cstdint>
#include <memory>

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
    // Grids with more cells than this are not drawn (one line is logged).
    static constexpr int64_t kMaxRepetitionCells = 100000;
    // 0.2 mm in points: the stroke width of a new line, box, oval, polygon
    // and path.
    static constexpr double kDefaultLineWidth = 0.5669291338582677;
    static constexpr int32_t kDefaultGridId = 4;
    static constexpr double kDefaultMiter = 10.0;

    // Bits of the snap option word: one snap position and three modifiers.
    enum : int32_t {
        kSnap11 = 0x1000,
        kSnap12 = 0x2000,
        kSnap13 = 0x4000,
        kSnap21 = 0x8000,
        kSnap22 = 0x100,
        kSnap23 = 0x200,
        kSnap31 = 0x400,
        kSnap32 = 0x800,
        kSnap33 = 0x10,
        kSnapBaseline = 0x20,
        kSnapBackground = 0x1,
        kSnapLocked = 0x2,
    };
    static constexpr int32_t kDefaultSnapOption = kSnap11;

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
    // Degrees, about the position.
    const OxaUnit& GetAngle() const { return m_angle; }
    void SetAngle(const OxaUnit& angle) { m_angle = angle; }
    const OxaRepetition& GetRepetition() const { return m_repetition; }
    void SetRepetition(const OxaRepetition& repetition) { m_repetition = repetition; }
    const OxaPoint& GetSnap() const { return m_snap; }
    int32_t GetGridId() const { return m_gridId; }
    int32_t GetSnapOption() const { return m_snapOption; }
    void SetSnapOption(int32_t option) { m_snapOption = option; }

    // --- bounds ----------------------------------------------------------------
    // The rectangle (0, 0, width, height), moved to the position when asked,
    // with left <= right and top <= bottom; false when the element has no
    // bounds (kinds with their own geometry).
    virtual bool GetBounds(OxaRect& rect, bool positioned) const;
    // The corners of GetBounds's rectangle (OxaRect::GetCorners order),
    // turned by the angle about the position when positioned. Always true.
    bool GetRotatedBounds(OxaPoint corners[4], bool positioned) const;
    // Whether the point lies in the positioned bounds, edges included; the
    // angle and the repetition are not taken into account.
    bool ContainsPoint(const OxaPoint& point) const;

    // --- stroke settings (kept by the kinds that stroke) -----------------------
    // The dash pattern as text; the base keeps none and answers "".
    virtual bool SetDash(const char* text);
    virtual OxaString GetDash() const;
    // Line cap and join codes 0, 1 or 2; the base keeps none and answers 0.
    virtual bool SetCap(int32_t cap);
    virtual int32_t GetCap() const;
    virtual bool SetJoin(int32_t join);
    virtual int32_t GetJoin() const;
    // The miter limit; the base keeps none and answers 10.
    virtual bool SetMiter(const OxaUnit& miter);
    virtual OxaUnit GetMiter() const;

    // --- drawing -------------------------------------------------------------------
    // Draws the element over its repetition grid (a count of 0 or less
    // draws nothing).
    virtual void Render(OxaDriver& driver);
    // The points one cell draws (paths, polygons, clip paths); every cell
    // takes them from the walk's path points.
    virtual int64_t GetPathPointCount() const { return 0; }

    // --- element protocol ----------------------------------------------------------
    // "position", "size", "repetition", "angle", "snap", "gridid",
    // "snapoption": read by every graphic; which ones a kind writes is its
    // own.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    OxaGraphic() = default;
    OxaGraphic(const OxaGraphic& other) = default;

    // The element in one cell of its grid, at the driver's origin: its
    // driver operation.
    virtual void RenderCell(OxaDriver& driver) = 0;
    // Calls RenderCell in every cell of the grid, or nothing for a grid
    // that is empty or too large.
    void RenderGrid(OxaDriver& driver);
    // The children of a group or label in a cell: graphics over their own
    // grids, text items through their hooks, links, bookmarks and languages
    // through the driver.
    void RenderChildren(OxaDriver& driver);

    // Writers of the attributes every kind writes: "position" and "size";
    // "repetition", "snap", "gridid" and "snapoption"; each left out at its
    // default while the writer skips defaults.
    void WritePositionAndSize(OxaXmlAgent& writer) const;
    void WriteRepetitionAndSnap(OxaXmlAgent& writer) const;
    void WriteRepetition(OxaXmlAgent& writer) const;
    // "snap", "gridid" and "snapoption", each left out at its default while
    // the writer skips defaults, or always with `leaveOutDefaults`.
    void WriteSnapping(OxaXmlAgent& writer, bool leaveOutDefaults) const;
    // "angle", written whenever it is not 0 (a save keeps rotations also
    // where the kind's attribute list leaves it out).
    void WriteAngle(OxaXmlAgent& writer) const;
    // "position", "size", "angle" (left out at 0 while skipping defaults).
    void WritePositionSizeAndAngle(OxaXmlAgent& writer) const;

private:
    OxaPoint m_position;
    OxaUnit m_width;
    OxaUnit m_height;
    OxaRepetition m_repetition;
    OxaUnit m_angle {0.0, kOxaUnitNone};
    OxaPoint m_snap;
    int32_t m_gridId = kDefaultGridId;
    int32_t m_snapOption = kDefaultSnapOption;
};

// Renders a child of a container that is not a fragment: a graphic over
// its grid, a text item through its hook, a link, bookmark or language
// through the driver; false (nothing done) for any other child.
bool OxaRenderChild(OxaElement& child, OxaDriver& driver);

// The text of a line cap or join code ("0", "1" or "2"; null for another
// code), and the code of such a text (compared exactly; false, leaving the
// code, for another text).
const char* OxaStrokeCodeText(int32_t code);
bool OxaParseStrokeCode(const char* text, int32_t& code);

// The snap option word as text ("32 | locked") and back.
OxaString OxaFormatSnapOption(int32_t option);
int32_t OxaParseSnapOption(const char* text);

// A new element of the drawable kinds and the marks that fragments and
// groups hold, for its tag (ASCII case ignored), or null.
std::unique_ptr<OxaElement> OxaNewDrawableElement(const char* tag);
// Whether fragments and groups hold elements of the class.
bool OxaIsDrawableClass(int32_t classNumber);

class OxaGroup : public OxaGraphic {
public:
    OxaGroup() = default;
    OxaGroup(const OxaGroup& other);

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaGroup>(*this); }
    OxaGroup* AsGroup() override { return this; }

    // Prepares the graphic children in list order.
    void Prepare(OxaDriver& driver) override;

    OxaList* GetChildren() override { return &m_children; }
    OxaElement* CreateChild(const char* name) override;
    // "position", "size", "repetition" (and angle and snapping when they
    // are not a new group's), then the children.
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "group"; }
    int32_t GetClassNumber() const override { return kOxaClassGroup; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    int32_t GetChildClassNumber(const char* className) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    // BeginGroup, the graphic children over their own grids, EndGroup.
    void RenderCell(OxaDriver& driver) override;

private:
    OxaChildList m_children;
};
