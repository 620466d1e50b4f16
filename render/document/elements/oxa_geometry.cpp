/*
 * Gives the geometry containers their copying, moving and bookkeeping: node and point lists are
 * copied by clearing and re-appending each entry in ring order, and the point list moves by
 * swapping rings and its closed flag. OxaDoubleArray keeps its count, capacity and storage in
 * step, building any new storage before it frees the old. A failed allocation leaves the array as
 * it was.
 */
#include "render/document/elements/oxa_geometry.h"

#include <algorithm>
#include <new>

// ---------------------------------------------------------------------------
// OxaNodeList

OxaNodeList::OxaNodeList(const OxaNodeList& other)
{
    *this = other;
}

OxaNodeList& OxaNodeList::operator=(const OxaNodeList& other)
{
    // Without the self-check, Clear would empty the source before it was read.
    if (this != &other) {
        Clear();
        for (const Node* node = other.First(); node != other.End(); node = node->next) {
            Append(node->value);
        }
    }
    return *this;
}

bool OxaNodeList::HasNoBezierNodes() const
{
    for (const Node* node = First(); node != End(); node = node->next) {
        if (node->value.kind == kOxaNodeBezier) {
            return false;
        }
    }
    return true;
}

int32_t OxaNodeList::CountSubpaths() const
{
    if (IsEmpty()) {
        return 0;
    }
    int32_t count = 0;
    for (const Node* node = First(); node != End(); node = node->next) {
        if (node->value.kind == kOxaNodeClose) {
            ++count;
        }
    }
    // A trailing subpath with no close still counts: m, l, l, c, m, l holds one close node and
    // ends on a line, so the answer is 2.
    return Last()->value.kind == kOxaNodeClose ? count : count + 1;
}

// ---------------------------------------------------------------------------
// OxaPointList

OxaPointList::OxaPointList(const OxaPointList& other)
    : m_closed(other.m_closed)
{
    *this = other;
}

OxaPointList::OxaPointList(OxaPointList&& other) noexcept
{
    // Swap exchanges only the rings, so the closed flag is swapped on its own.
    Swap(other);
    std::swap(m_closed, other.m_closed);
}

OxaPointList& OxaPointList::operator=(const OxaPointList& other)
{
    if (this != &other) {
        Clear();
        for (const Node* node = other.First(); node != other.End(); node = node->next) {
            Append(node->value);
        }
    }
    return *this;
}

OxaPointList& OxaPointList::operator=(OxaPointList&& other) noexcept
{
    if (this != &other) {
        Swap(other);
        std::swap(m_closed, other.m_closed);
    }
    return *this;
}

// ---------------------------------------------------------------------------
// OxaDoubleArray

OxaDoubleArray::OxaDoubleArray(const OxaDoubleArray& other)
{
    *this = other;
}

OxaDoubleArray& OxaDoubleArray::operator=(const OxaDoubleArray& other)
{
    if (this == &other) {
        return *this;
    }
    // An empty source with no storage frees ours too, which keeps the data null exactly when the
    // capacity is 0.
    if (other.m_capacity == 0) {
        Clear();
        return *this;
    }
    auto* data = new (std::nothrow) double[static_cast<size_t>(other.m_capacity)];
    if (!data) {
        return *this;
    }
    // The whole capacity is copied, not just the count, so unused entries come across as they are.
    std::copy(other.m_data, other.m_data + other.m_capacity, data);
    delete[] m_data;
    m_data = data;
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    return *this;
}

bool OxaDoubleArray::SetAt(int32_t index, double value)
{
    if (index < 0 || index >= m_count) {
        return false;
    }
    m_data[index] = value;
    return true;
}

bool OxaDoubleArray::Reserve(int32_t n)
{
    // A zero n is handled before the range check, so Reserve(0) always succeeds.
    if (n == 0) {
        Clear();
        return true;
    }
    if (n < 0 || n > kMaxCapacity) {
        return false;
    }
    auto* data = new (std::nothrow) double[static_cast<size_t>(n)]();
    if (!data) {
        return false;
    }
    // Shrinking drops the tail: with 5 entries, Reserve(3) keeps the first 3 and the count becomes
    // 3.
    const int32_t kept = std::min(m_count, n);
    std::copy(m_data, m_data + kept, data);
    delete[] m_data;
    m_data = data;
    m_count = kept;
    m_capacity = n;
    return true;
}

int32_t OxaDoubleArray::Insert(int32_t position, double value)
{
    if (position < 0 || position > m_count) {
        return m_count;
    }
    if (m_count < m_capacity) {
        // The ranges overlap and the entries move right, so they are copied from the back.
        std::copy_backward(m_data + position, m_data + m_count, m_data + m_count + 1);
        m_data[position] = value;
        ++m_count;
        return position;
    }
    // This keeps the grown capacity from passing kMaxCapacity.
    if (m_capacity > kMaxCapacity - kGrowStep) {
        return m_count;
    }
    // With 8 of 8 entries used, inserting at 3 makes 16 slots; old entries 3..7 move to 4..8.
    const int32_t capacity = m_capacity + kGrowStep;
    auto* data = new (std::nothrow) double[static_cast<size_t>(capacity)]();
    if (!data) {
        return m_count;
    }
    std::copy(m_data, m_data + position, data);
    data[position] = value;
    std::copy(m_data + position, m_data + m_count, data + position + 1);
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
    ++m_count;
    return position;
}

bool OxaDoubleArray::Add(double value)
{
    const int32_t before = m_count;
    // Insert answers the count both on failure and on success at the end, so success is told by
    // the count growing.
    Insert(m_count, value);
    return m_count > before;
}

void OxaDoubleArray::Clear()
{
    delete[] m_data;
    m_data = nullptr;
    m_count = 0;
    m_capacity = 0;
}

double OxaDegreesToRadians(double degrees)
{
    return degrees / kOxaDegreesPerRadian;
}
