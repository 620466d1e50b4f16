// The lists of the element tree.
//
// OxaList is the circular, doubly linked list of element pointers behind the
// child list of every container and the entry list of every resource table.
// A heap sentinel closes the ring: an empty list's sentinel points to itself
// both ways, the first node is the sentinel's next and the last its previous.
// The list does not own the elements; OxaChildList is the variant that
// deletes them with itself.
//
// Both are OxaValueList, the ring with a value of any type in its nodes;
// OxaIntArray is a plain growable array of 32-bit integers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>

// The ring with a value of type T held in every node (the sentinel holds a
// default T). The clip-path polygon list of the rendering back end is
// OxaPolygonList: one point list per subpath.
template <typename T> class OxaValueList {
public:
    struct Node {
        Node* next = nullptr;
        Node* previous = nullptr;
        T value {};
    };

    OxaValueList()
        : m_end(new Node)
    {
        m_end->next = m_end;
        m_end->previous = m_end;
    }
    OxaValueList(const OxaValueList&) = delete;
    OxaValueList& operator=(const OxaValueList&) = delete;
    ~OxaValueList()
    {
        Clear();
        delete m_end;
    }

    int32_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // A number that changes whenever nodes are added, removed or swapped in:
    // an index built over the list is current while it stays the same.
    uint64_t GetChangeCount() const { return m_changes; }
    // Exchanges the contents (sentinels and counts) of two lists.
    void Swap(OxaValueList& other) noexcept
    {
        std::swap(m_end, other.m_end);
        std::swap(m_count, other.m_count);
        const uint64_t changes = std::max(m_changes, other.m_changes) + 1;
        m_changes = changes;
        other.m_changes = changes;
    }
    // The sentinel; walks end when they come back to it.
    Node* End() const { return m_end; }
    Node* First() const { return m_end->next; }
    Node* Last() const { return m_end->previous; }

    // Puts a new node holding the value before the position and answers it;
    // null for a null position or when no node can be had.
    Node* Insert(Node* position, T value)
    {
        if (!position || m_count == INT32_MAX) {
            return nullptr;
        }
        Node* node = new (std::nothrow) Node {position, position->previous, std::move(value)};
        if (!node) {
            return nullptr;
        }
        position->previous->next = node;
        position->previous = node;
        ++m_count;
        ++m_changes;
        return node;
    }
    Node* Append(T value) { return Insert(m_end, std::move(value)); }
    // Unlinks and frees the node and answers the node after it. The
    // sentinel, a null node or an empty list: nothing changes and the answer
    // is the sentinel.
    Node* Erase(Node* node)
    {
        if (!node || node == m_end || m_count == 0) {
            return m_end;
        }
        Node* after = node->next;
        node->previous->next = after;
        after->previous = node->previous;
        delete node;
        --m_count;
        ++m_changes;
        return after;
    }
    // Frees every node with its value; the count becomes 0.
    void Clear()
    {
        Node* node = m_end->next;
        while (node != m_end) {
            Node* after = node->next;
            delete node;
            node = after;
        }
        m_end->next = m_end;
        m_end->previous = m_end;
        m_count = 0;
        ++m_changes;
    }
    // The index-th node from the first; the sentinel when the index is
    // negative or not below the count.
    Node* NodeAt(int32_t index) const
    {
        if (index < 0 || index >= m_count) {
            return m_end;
        }
        Node* node = m_end->next;
        while (index-- > 0) {
            node = node->next;
        }
        return node;
    }

private:
    int32_t m_count = 0;
    uint64_t m_changes = 0;
    Node* m_end = nullptr;
};

class OxaElement;

using OxaListNode = OxaValueList<OxaElement*>::Node;

// The ring of element pointers; freeing a node leaves its element alone.
class OxaList : public OxaValueList<OxaElement*> {
public:
    OxaList() = default;
    virtual ~OxaList() = default;

    // The first node holding the element, or null.
    OxaListNode* Find(const OxaElement* value) const;

    // Iteration over the elements in list order.
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = OxaElement*;
        using difference_type = std::ptrdiff_t;
        using pointer = OxaElement* const*;
        using reference = OxaElement* const&;

        Iterator() = default;
        explicit Iterator(OxaListNode* node)
            : m_node(node)
        {
        }
        reference operator*() const { return m_node->value; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            m_node = m_node->next;
            return before;
        }
        Iterator& operator--()
        {
            m_node = m_node->previous;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            m_node = m_node->previous;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        OxaListNode* GetNode() const { return m_node; }

    private:
        OxaListNode* m_node = nullptr;
    };
    Iterator begin() const { return Iterator(First()); }
    Iterator end() const { return Iterator(End()); }
};

// A list that owns its elements: they are deleted with the list. The child
// list of every container is one.
class OxaChildList final : public OxaList {
public:
    OxaChildList() = default;
    ~OxaChildList() override { DeleteAll(); }
    // Deletes every element, in list order, then clears the list.
    void DeleteAll();
};

class OxaPointList;
using OxaPolygonList = OxaValueList<OxaPointList>;

// A growable array of 32-bit integers.
class OxaIntArray {
public:
    // Capacities from this on cannot be had.
    static constexpr int32_t kMaxCapacity = int32_t(1) << 30;

    OxaIntArray() = default;
    OxaIntArray(const OxaIntArray& other);
    OxaIntArray& operator=(const OxaIntArray& other);
    ~OxaIntArray() { RemoveAll(); }

    const int32_t* GetData() const { return m_data; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    // The value at an index; 0 outside the array.
    int32_t GetAt(int32_t index) const { return index >= 0 && index < m_count ? m_data[index] : 0; }

    // Frees the data; data, count and capacity become null and 0.
    void RemoveAll();
    // A new array of n integers holding the first min(count, n) values; the
    // count is cut to n. n = 0 frees everything. False, with the array
    // unchanged, for a negative n, for n of kMaxCapacity or more and when
    // the memory cannot be had.
    bool SetCapacity(int32_t n);
    // Appends a value, growing the capacity as needed; false when it cannot.
    bool Add(int32_t value);

private:
    int32_t* m_data = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};
