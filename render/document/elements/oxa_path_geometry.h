// The smaller containers of the outline geometry: the subpaths and
// rectangles a node list is split into, the dash pattern of every stroked
// element, and the fixed integer array and the list of doubles (the tab
// stops of a paragraph).
//
// The operations of OxaNodeList and OxaPointList declared in oxa_geometry.h
// are defined with these in oxa_path_geometry.cpp.
#pragma once

#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_geometry.h"

#include <cstdint>
#include <string>
#include <vector>

// One node list per subpath of an outline.
class OxaSubpathList : public OxaValueList<OxaNodeList> {
public:
    Node* Append(const OxaNodeList& nodes) { return OxaValueList<OxaNodeList>::Append(nodes); }
};

class OxaRectList : public OxaValueList<OxaRect> {
public:
    Node* Append(const OxaRect& rect) { return OxaValueList<OxaRect>::Append(rect); }
};

// A dash pattern: a phase (where along the pattern the stroke starts) and
// the lengths of dash, gap, dash... in points. The empty pattern (no
// values, phase 0) is the default and means a solid stroke.
class OxaDashList {
public:
    // A text with more numbers than this keeps the first ones.
    static constexpr int32_t kMaxValues = 4096;

    OxaDashList() = default;
    OxaDashList(double phase, std::vector<double> values)
        : m_phase(phase)
        , m_values(std::move(values))
    {
    }

    int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
    bool IsEmpty() const { return m_values.empty(); }
    double GetPhase() const { return m_phase; }
    void SetPhase(double phase) { m_phase = phase; }
    const std::vector<double>& GetValues() const { return m_values; }
    double GetValue(int32_t index) const;
    void SetValues(std::vector<double> values) { m_values = std::move(values); }
    void Clear();

    // The phase, then every value, joined by "," (four decimals at most);
    // empty for a pattern without values.
    OxaString ToText() const;
    // Reads numbers separated by one character each (a stretch without
    // digits reads as 0): the first is the phase, the others the values.
    // An empty text gives the empty pattern. Always true.
    bool FromText(const char* text);
    // No values and phase 0.
    bool IsDefault() const;

    bool operator==(const OxaDashList&) const = default;

private:
    double m_phase = 0.0;
    std::vector<double> m_values;
};

// An array of integers of fixed length.
class OxaFixedIntArray {
public:
    OxaFixedIntArray() = default;
    explicit OxaFixedIntArray(std::vector<int32_t> values)
        : m_values(std::move(values))
    {
    }

    int32_t GetCount() const { return static_cast<int32_t>(m_values.size()); }
    const int32_t* GetData() const { return m_values.empty() ? nullptr : m_values.data(); }
    // The value at an index; 0 outside the array.
    int32_t GetAt(int32_t index) const;

private:
    std::vector<int32_t> m_values;
};

// A counted list of doubles in insertion order.
class OxaDoubleList : public OxaValueList<double> {
public:
    OxaDoubleList() = default;
    OxaDoubleList(const OxaDoubleList& other);
    OxaDoubleList& operator=(const OxaDoubleList& other);

    Node* Append(double value) { return OxaValueList<double>::Append(value); }
    std::vector<double> ToVector() const;
};
