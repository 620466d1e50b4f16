// The geometry containers that the layout elements and the drivers exchange.
//
// OxaNode is a point with a drawing command, OxaNodeList the outline of a
// path or clip path, OxaPointList the outline of one polygon (a polygon's
// points, an arrow head, a subpath, a decomposed border) and OxaDoubleArray
// a growable array of doubles (character widths, measured text widths);
// OxaRangeArray keeps values for sparse ranges of 16-bit codes (the widths
// of a font's characters).
// All of them are plain values owned by whoever embeds them. The lists are the
// ring of oxa_list.h: appending is a constant-time link at the end and
// iteration runs in insertion order, which is drawing order.
//
// The outline geometry (the node text, flattening of Bezier segments,
// bounds, subpaths, polygons and rectangles of a node list) is defined in
// oxa_path_geometry.cpp beside the dash list and the smaller containers.
#pragma once

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_list.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class OxaPointList;
class OxaSubpathList;
class OxaRectList;

// Drawing commands of a node; the layout text writes them "l", "m", "b"
// and "c".
enum OxaNodeKind : int32_t {
    kOxaNodeLine = 0,
    kOxaNodeMove = 1, // starts a new subpath
    kOxaNodeBezier = 2, // control point: two of them and an end point form a cubic segment
    kOxaNodeClose = 3, // closes the subpath; the point is not used
    kOxaNodeNone = 4, // a node before a command was given
};

struct OxaNode : OxaPoint {
    int32_t kind = kOxaNodeNone;

    OxaNode() = default;
    OxaNode(double px, double py, int32_t nodeKind)
        : OxaPoint(px, py)
        , kind(nodeKind)
    {
    }
    OxaNode(const OxaNode&) = default;
    OxaNode& operator=(const OxaNode&) = default;
    virtual ~OxaNode() = default;

    // Reads one node of the layout text ("m,x,y", "l,x,y", "b,x,y" or "c";
    // characters before the letter are passed over) into `node`, whose
    // point the caller has set to (0, 0). `end` receives the position after
    // the node. False, with `end` untouched, when no letter is found, when x
    // or y has no digits or when the text ends right after x.
    static bool FromText(const char* text, const char*& end, OxaNode& node);
};

// The nodes of one outline. The sentinel's node has kind 4 and is never
// counted.
class OxaNodeList : public OxaValueList<OxaNode> {
public:
    OxaNodeList() = default;
    OxaNodeList(const OxaNodeList& other);
    OxaNodeList& operator=(const OxaNodeList& other);

    // Copies the node's point (with its unit codes) and kind into a new
    // entry at the end; null, with the list unchanged, when no entry can be
    // had.
    Node* Append(const OxaNode& node) { return OxaValueList<OxaNode>::Append(node); }

    // True when no node is a Bezier control point.
    bool HasNoBezierNodes() const;
    // The nodes of kind 3, plus one when the last node is not of kind 3; 0
    // for an empty list.
    int32_t CountSubpaths() const;

    // Appends the nodes of a node text (OxaNode::FromText, one separator
    // character between nodes) up to the first that cannot be read.
    void AppendText(const char* text);
    // The nodes as text: "m,x,y", "l,x,y", "b,x,y" or "c" joined by ",\r\n"
    // (numbers in their own unit, no suffix); nodes without a kind are left
    // out.
    std::string ToText() const;

    // The outline's points with each cubic segment replaced by 2 to 50
    // straight pieces: about one piece per `step` points of control-polygon
    // length (step 0 counts as 1). Without Bezier nodes the point list is
    // replaced by the nodes' points and closed when the last node closes;
    // otherwise the points are appended and every close node closes it.
    // Bezier nodes out of their threes are logged and used as far as they
    // go.
    void Flatten(OxaPointList& points, double step) const;
    // The bounding rectangle of the outline, curves flattened; false for an
    // empty list.
    bool GetBounds(OxaRect& rect) const;
    // One node list per subpath: a move starts one, a close ends one (the
    // next then starts with a move to the last point before the close when
    // it does not move itself). False for an empty list.
    bool SplitSubpaths(OxaSubpathList& subpaths) const;
    // Each subpath flattened into a point list of its own.
    bool ToPolygons(OxaPolygonList& polygons) const;
    // True when the nodes trace an axis-parallel rectangle (a close or a
    // repeated first point at the end allowed).
    bool IsRectangle() const;
    // The bounds of each subpath when every subpath is a rectangle; false
    // at the first that is not (the rectangles before it stay) or when there
    // is none.
    bool ToRectangles(OxaRectList& rectangles) const;
};

// The points of one polygon, and whether its outline is closed. A copy
// (one appended to a polygon list) is whole; assigning copies the points
// only, and the owner decides whether the closed flag goes along.
class OxaPointList : public OxaValueList<OxaPoint> {
public:
    OxaPointList() = default;
    OxaPointList(const OxaPointList& other);
    OxaPointList(OxaPointList&& other) noexcept;
    OxaPointList& operator=(const OxaPointList& other);
    OxaPointList& operator=(OxaPointList&& other) noexcept;

    // Copies the point (with its unit codes) into a new entry at the end;
    // null, with the list unchanged, when no entry can be had.
    Node* Append(const OxaPoint& point) { return OxaValueList<OxaPoint>::Append(point); }

    bool IsClosed() const { return m_closed; }
    void SetClosed(bool closed) { m_closed = closed; }

    // The least and greatest x and y of the points; false for an empty
    // list.
    bool GetBounds(OxaRect& rect) const;

private:
    bool m_closed = false;
};

// A growable array of doubles; every entry of new storage is 0.0.
// Invariant: 0 <= count <= capacity, and the data is null exactly when the
// capacity is 0.
class OxaDoubleArray {
public:
    // Capacities above this are refused.
    static constexpr int32_t kMaxCapacity = int32_t(1) << 24;
    // Insert grows a full array by this many entries.
    static constexpr int32_t kGrowStep = 8;

    OxaDoubleArray() = default;
    OxaDoubleArray(const OxaDoubleArray& other);
    OxaDoubleArray& operator=(const OxaDoubleArray& other);
    ~OxaDoubleArray() { Clear(); }

    const double* GetData() const { return m_data; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    // The entry at an index; 0.0 outside the array.
    double GetAt(int32_t index) const { return index >= 0 && index < m_count ? m_data[index] : 0.0; }
    bool SetAt(int32_t index, double value);

    // Sets the capacity to exactly n entries: 0 frees the storage; fewer
    // entries than the count drop the tail. False, with the array unchanged,
    // for a negative n, n above kMaxCapacity or when the memory cannot be
    // had.
    bool Reserve(int32_t n);
    // Inserts the value before the entry at `position` and answers the
    // position; a position outside 0..count inserts nothing and answers the
    // count, as does a failed growth. A full array grows by kGrowStep.
    int32_t Insert(int32_t position, double value);
    // Appends the value; false when it cannot.
    bool Add(double value);
    // Frees the storage; data null, count and capacity 0.
    void Clear();

private:
    double* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// A sparse array over 16-bit codes (the characters of a font): blocks of
// 256 consecutive codes, each starting at a multiple of 256, in ascending
// order. A block is made when a value is first stored in it, with T{} in
// every entry: that value stands for "none" (a character width's is
// INT32_MAX, a measure's 0.0). Codes outside 0..0xFFFF are never stored, so
// an array holds at most 256 blocks.
template <typename T> class OxaRangeArray {
public:
    static constexpr int32_t kBlockSize = 256;
    static constexpr int32_t kMaxCode = 0xFFFF;

    struct Block {
        int32_t first = 0; // a multiple of kBlockSize
        T values[kBlockSize] {};
    };

    OxaRangeArray() = default;
    OxaRangeArray(const OxaRangeArray& other) { other.CopyTo(*this); }
    OxaRangeArray& operator=(const OxaRangeArray& other)
    {
        if (this != &other) {
            other.CopyTo(*this);
        }
        return *this;
    }
    OxaRangeArray(OxaRangeArray&&) noexcept = default;
    OxaRangeArray& operator=(OxaRangeArray&&) noexcept = default;
    virtual ~OxaRangeArray() = default;

    // The entry of the code, or null when its block does not exist.
    T* Find(int32_t code) { return const_cast<T*>(std::as_const(*this).Find(code)); }
    const T* Find(int32_t code) const
    {
        const auto it = BlockAt(code);
        if (it == m_blocks.end() || (*it)->first != First(code)) {
            return nullptr;
        }
        return &(*it)->values[code - (*it)->first];
    }
    // Stores the value, making the code's block when it is missing; false
    // for a code outside 0..0xFFFF or when no block can be had.
    bool Set(int32_t code, const T& value)
    {
        if (code < 0 || code > kMaxCode) {
            return false;
        }
        auto it = BlockAt(code);
        if (it == m_blocks.end() || (*it)->first != First(code)) {
            auto block = std::make_unique<Block>();
            block->first = First(code);
            it = m_blocks.insert(it, std::move(block));
        }
        (*it)->values[code - (*it)->first] = value;
        return true;
    }
    // Replaces the other array's blocks by copies of these.
    void CopyTo(OxaRangeArray& other) const
    {
        if (&other == this) {
            return;
        }
        std::vector<std::unique_ptr<Block>> copies;
        copies.reserve(m_blocks.size());
        for (const auto& block : m_blocks) {
            copies.push_back(std::make_unique<Block>(*block));
        }
        other.m_blocks = std::move(copies);
    }
    void Clear() { m_blocks.clear(); }
    bool IsEmpty() const { return m_blocks.empty(); }

    // The blocks in ascending order.
    int32_t GetBlockCount() const { return static_cast<int32_t>(m_blocks.size()); }
    const Block& GetBlock(int32_t index) const { return *m_blocks[static_cast<size_t>(index)]; }

private:
    static int32_t First(int32_t code) { return code & ~(kBlockSize - 1); }
    // The first block that does not end before the code's block.
    typename std::vector<std::unique_ptr<Block>>::const_iterator BlockAt(int32_t code) const
    {
        if (code < 0 || code > kMaxCode) {
            return m_blocks.end();
        }
        return std::lower_bound(m_blocks.begin(), m_blocks.end(), First(code),
            [](const std::unique_ptr<Block>& block, int32_t first) { return block->first < first; });
    }
    typename std::vector<std::unique_ptr<Block>>::iterator BlockAt(int32_t code)
    {
        const auto found = std::as_const(*this).BlockAt(code);
        return m_blocks.begin() + (found - m_blocks.cbegin());
    }

    std::vector<std::unique_ptr<Block>> m_blocks;
};

// Degrees to radians; the inverse multiplies by the same constant.
double OxaDegreesToRadians(double degrees);
