/*
 * Implements the out-of-line parts of the element lists and the integer array: a linear search of
 * the ring, the owning list's deletion of its elements, and copying and resizing of the integer
 * array. Growth in Add and copying in operator= both go through SetCapacity, so its limits apply
 * on every path.
 */
#include "render/document/elements/oxa_list.h"

#include "render/document/elements/oxa_element.h"

#include <algorithm>
#include <new>

OxaListNode* OxaList::Find(const OxaElement* value) const
{
    // Compares pointers only, so the first node holding that exact element wins; a null value
    // finds the first node holding null.
    for (OxaListNode* node = First(); node != End(); node = node->next) {
        if (node->value == value) {
            return node;
        }
    }
    return nullptr;
}

void OxaChildList::DeleteAll()
{
    // Each element is taken out of its node before it goes, so that nothing
    // met during the deletion sees a dangling pointer in the list.
    for (OxaListNode* node = First(); node != End(); node = node->next) {
        OxaElement* element = std::exchange(node->value, nullptr);
        delete element;
    }
    Clear();
}

// ---------------------------------------------------------------------------
// OxaIntArray

OxaIntArray::OxaIntArray(const OxaIntArray& other)
{
    *this = other;
}

OxaIntArray& OxaIntArray::operator=(const OxaIntArray& other)
{
    if (this != &other) {
        RemoveAll();
        // When SetCapacity fails, the target stays empty rather than keeping its old contents.
        if (other.m_count > 0 && SetCapacity(other.m_count)) {
            std::copy(other.m_data, other.m_data + other.m_count, m_data);
            m_count = other.m_count;
        }
    }
    return *this;
}

void OxaIntArray::RemoveAll()
{
    delete[] m_data;
    m_data = nullptr;
    m_count = 0;
    m_capacity = 0;
}

bool OxaIntArray::SetCapacity(int32_t n)
{
    if (n == 0) {
        RemoveAll();
        return true;
    }
    if (n < 0 || n >= kMaxCapacity) {
        return false;
    }
    auto* data = new (std::nothrow) int32_t[static_cast<size_t>(n)];
    if (!data) {
        return false;
    }
    const int32_t kept = std::min(m_count, n);
    std::copy(m_data, m_data + kept, data);
    std::fill(data + kept, data + n, 0);
    delete[] m_data;
    m_data = data;
    m_count = kept;
    m_capacity = n;
    return true;
}

bool OxaIntArray::Add(int32_t value)
{
    if (m_count == m_capacity) {
        // Doubling from a floor of 16 gives capacities of 16, 32 and 64. The 64-bit product keeps
        // a capacity near the limit from overflowing, and the clamp keeps the result below
        // kMaxCapacity so SetCapacity accepts it.
        const int64_t wanted = std::max<int64_t>(16, int64_t(m_capacity) * 2);
        const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxCapacity - 1));
        // A full array already at kMaxCapacity - 1 clamps to a capacity no larger than its count,
        // so the add fails.
        if (capacity <= m_count || !SetCapacity(capacity)) {
            return false;
        }
    }
    m_data[m_count++] = value;
    return true;
}
