// The elements that take their outline from a list of points: the polygon
// (straight edges through a point list), the path (moves, lines, cubic
// Bezier segments and closes in a node list) and the clip path (a node
// list that is not drawn but restricts what follows it on the page,
// combined with the current clip in one of six ways).
//
// Points and nodes are relative to the element's position. Polygon and
// path are stroked and filled and keep their own dash, cap, join and miter
// limit; the clip path has neither colours nor stroke. The drivers draw
// them and build clip regions from them with the node list's conversions.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_filled.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/elements/oxa_path_geometry.h"

#include <cstdint>
#include <memory>

// Inside rules of a filled outline or a clip region.
enum OxaFillMode : int32_t { kOxaFillWinding = 0, kOxaFillAlternate = 1 };

// What polygon and path share besides stroke and fill colours, dash and
// cap: a stroke width, a line join and miter limit, and the inside rule of
// the fill.
class OxaFilledOutline : public OxaFilledGraphic {
public:
    const OxaUnit& GetLineWidth() const { return m_lineWidth; }
    void SetLineWidth(const OxaUnit& width) { m_lineWidth = width; }
    int32_t GetFillMode() const { return m_fillMode; }

    bool SetJoin(int32_t join) override;
    int32_t GetJoin() const override { return m_join; }
    bool SetMiter(const OxaUnit& miter) override;
    OxaUnit GetMiter() const override { return m_miter; }

    // The stroke colour (the fill colour is bound when prepared).
    void BindReferences(const OxaXmlAgent& reader) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;

protected:
    OxaFilledOutline() = default;
    OxaFilledOutline(const OxaFilledOutline& other) = default;

    // The start tag with the graphic's attributes, then "dash", "cap",
    // "join", "miter", "linewidth", "strokecolorid", "fillcolorid".
    void WriteStartAndStroke(OxaXmlAgent& writer, const char* tag) const;
    // Properties 20 ("linewidth") and 22 to 24 (colour ids, fill mode).
    void WriteLineWidth(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table) const;
    void WriteColorsAndFillMode(KelvSdf::KvSdf& sdf, KelvSdf::KvSdfPropTable& table) const;

private:
    OxaUnit m_lineWidth {kDefaultLineWidth};
    int32_t m_fillMode = kOxaFillWinding;
    int32_t m_join = 0;
    OxaUnit m_miter {kDefaultMiter};
};

class OxaPolygon : public OxaFilledOutline {
public:
    // A "points" text with more points than this keeps the first ones.
    static constexpr int32_t kMaxPoints = int32_t(1) << 20;

    OxaPolygon() = default;
    OxaPolygon(const OxaPolygon& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaPolygon>(*this); }
    OxaPolygon* AsPolygon() override { return this; }
    int64_t GetPathPointCount() const override { return m_points.GetCount(); }

    // The corners, relative to the position.
    OxaPointList& GetPoints() { return m_points; }
    const OxaPointList& GetPoints() const { return m_points; }
    bool IsClosed() const { return m_closed; }
    void SetClosed(bool closed) { m_closed = closed; }

    // The bounds of the points; false without points.
    bool GetBounds(OxaRect& rect, bool positioned) const override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "polygon"; }
    int32_t GetClassNumber() const override { return kOxaClassPolygon; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaPointList m_points;
    bool m_closed = false;
};

class OxaPath : public OxaFilledOutline {
public:
    OxaPath() = default;
    OxaPath(const OxaPath& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaPath>(*this); }
    OxaPath* AsPath() override { return this; }
    int64_t GetPathPointCount() const override { return m_nodes.GetCount(); }

    // The outline, relative to the position.
    OxaNodeList& GetNodes() { return m_nodes; }
    const OxaNodeList& GetNodes() const { return m_nodes; }

    // The bounds of the outline, curves flattened; false without nodes.
    bool GetBounds(OxaRect& rect, bool positioned) const override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "path"; }
    int32_t GetClassNumber() const override { return kOxaClassPath; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaNodeList m_nodes;
};

class OxaClipPath : public OxaGraphic {
public:
    // How the region combines with the current clip.
    enum : int32_t {
        kClipCopy = 0, // replaces it
        kClipAnd = 1, // intersection
        kClipDiff = 2, // the current clip less the region
        kClipOr = 3, // union
        kClipXor = 4, // symmetric difference
        kClipZero = 5, // the clip is removed; the nodes are not used
    };

    OxaClipPath() = default;
    OxaClipPath(const OxaClipPath& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaClipPath>(*this); }
    OxaClipPath* AsClipPath() override { return this; }
    int64_t GetPathPointCount() const override { return m_nodes.GetCount(); }

    OxaNodeList& GetNodes() { return m_nodes; }
    const OxaNodeList& GetNodes() const { return m_nodes; }
    int32_t GetFillMode() const { return m_fillMode; }
    int32_t GetType() const { return m_type; }

    bool GetBounds(OxaRect& rect, bool positioned) const override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "clippath"; }
    int32_t GetClassNumber() const override { return kOxaClassClipPath; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

protected:
    void RenderCell(OxaDriver& driver) override;

private:
    OxaNodeList m_nodes;
    int32_t m_fillMode = kOxaFillWinding;
    int32_t m_type = kClipCopy;
};
