// MethodColorReduce: octree quantisation of rgb into indexed8.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <array>
#include <new>
#include <vector>

namespace KelvGraphics {

namespace {

constexpr int kMaxColors = 256;

// The octree: level 0 is the root; a node at level l splits colours by bit
// 7 - l of red, green and blue. Leaves are colours (or, after reduction,
// averages of colours); the nodes of a level with more than one child that
// were passed more than once wait in that level's reducible list.
class Octree {
public:
    // The body runs after the members are initialised, so NewNode sees depth 8 and the root, at
    // level 0, is not a leaf.
    Octree() { m_root = NewNode(0); }

    // Adds one pixel's colour to the count and sums of every node on its path from the root,
    // creating missing children on the way. The walk stops at a leaf or at the current depth
    // limit. A node is listed as reducible only when a pass goes through an existing child while
    // the node already has two or more children, so a node whose second child was just created
    // waits for a later colour.
    void Add(uint8_t red, uint8_t green, uint8_t blue)
    {
        Node* node = m_root.get();
        for (;;) {
            node->count += 1;
            node->red += red;
            node->green += green;
            node->blue += blue;
            if (node->leaf || node->level >= m_maxDepth) {
                return;
            }
            std::unique_ptr<Node>& child = node->children[ChildIndex(node->level, red, green, blue)];
            if (!child) {
                child = NewNode(node->level + 1);
                node->childCount += 1;
            } else if (node->childCount > 1 && !node->listed) {
                List(node);
            }
            node = child.get();
        }
    }

    // Reduces until at most 256 colours remain.
    void Reduce()
    {
        while (m_leafCount > kMaxColors) {
            Node* node = TakeReducible();
            if (!node) {
                // With nothing left to merge, the loop stops and the leaf count stays above 256.
                return;
            }
            // Freeing the children removes every leaf below this node from the count, and the node
            // itself then counts as one leaf. A node with three leaf children thus lowers the
            // count by 2.
            for (std::unique_ptr<Node>& child : node->children) {
                Free(std::move(child));
            }
            node->childCount = 0;
            node->leaf = true;
            m_leafCount += 1;
            // The depth limit only falls. A node reduced at level 3 under limit 8 sets it to 4, so
            // later colours stop at level 4 and add to those nodes instead of growing new
            // branches.
            if (node->level < m_maxDepth - 1) {
                m_maxDepth = node->level + 1;
            }
        }
    }

    // Gives each colour node its palette entry, depth first.
    void AssignPalette() { Assign(m_root.get()); }

    uint32_t IndexOf(uint8_t red, uint8_t green, uint8_t blue) const
    {
        // Follows the colour's bits down to the node that holds its palette entry: a leaf or a
        // node at the depth limit. If a child is missing, the walk stops at an inner node, whose
        // paletteIndex stays 0 because Assign sets it only on colour nodes.
        const Node* node = m_root.get();
        while (!node->leaf && node->level != m_maxDepth) {
            const Node* child = node->children[ChildIndex(node->level, red, green, blue)].get();
            if (!child) {
                break;
            }
            node = child;
        }
        return static_cast<uint32_t>(node->paletteIndex);
    }

    // Only the entries Assign filled.
    std::span<const PaletteEntry> Palette() const { return {m_palette.data(), static_cast<size_t>(m_paletteCount)}; }

private:
    struct Node {
        int32_t level = 0;
        bool leaf = false;
        bool listed = false;
        // Sums of 64 bits: a page of a billion pixels cannot wrap them.
        uint64_t count = 0;
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
        // Set by Assign on colour nodes only; 0 elsewhere.
        int32_t paletteIndex = 0;
        int32_t childCount = 0;
        std::array<std::unique_ptr<Node>, 8> children;
        // Links in the reducible list of this node's level, valid while listed is true.
        Node* next = nullptr;
        Node* previous = nullptr;
    };

    static size_t ChildIndex(int32_t level, uint8_t red, uint8_t green, uint8_t blue)
    {
        // Level 0 reads bit 7 and level 7 reads bit 0. Example at level 0: red 200, green 100 and
        // blue 130 have top bits 1, 0, 1, giving child 5.
        const int bit = 7 - level;
        return static_cast<size_t>((((red >> bit) & 1) << 2) | (((green >> bit) & 1) << 1) | ((blue >> bit) & 1));
    }

    std::unique_ptr<Node> NewNode(int32_t level)
    {
        auto node = std::make_unique<Node>();
        node->level = level;
        // A node created at or below the depth limit is a colour at once and counts as a leaf.
        if (level >= m_maxDepth) {
            node->leaf = true;
            m_leafCount += 1;
        }
        return node;
    }

    void List(Node* node)
    {
        Node*& head = m_reducible[static_cast<size_t>(node->level)];
        // Pushes the node at the head of its level's doubly linked list, so the most recently
        // listed node is met first.
        node->next = head;
        node->previous = nullptr;
        if (head) {
            head->previous = node;
        }
        head = node;
        node->listed = true;
    }

    void Unlist(Node* node)
    {
        Node*& head = m_reducible[static_cast<size_t>(node->level)];
        // Removes the node in constant time through its back link; when it was the head, the head
        // moves on.
        if (node->previous) {
            node->previous->next = node->next;
        } else {
            head = node->next;
        }
        if (node->next) {
            node->next->previous = node->previous;
        }
        node->next = node->previous = nullptr;
        node->listed = false;
    }

    // The node of the deepest non-empty list with the fewest pixels (the
    // most recently listed on a tie), unlinked. When no node was listed,
    // the deepest node with two or more children, so that every reduction
    // removes a colour.
    Node* TakeReducible()
    {
        // Only levels above the depth limit are searched, deepest first. The strict < keeps the
        // first node met among equal counts.
        for (int level = m_maxDepth - 1; level >= 0; --level) {
            Node* best = nullptr;
            for (Node* node = m_reducible[static_cast<size_t>(level)]; node; node = node->next) {
                if (!best || node->count < best->count) {
                    best = node;
                }
            }
            if (best) {
                Unlist(best);
                return best;
            }
        }
        Node* deepest = nullptr;
        FindBranching(m_root.get(), deepest);
        return deepest;
    }

    static void FindBranching(Node* node, Node*& deepest)
    {
        if (node->leaf) {
            return;
        }
        // The strict > keeps the first node found at the deepest level, in child order.
        if (node->childCount >= 2 && (!deepest || node->level > deepest->level)) {
            deepest = node;
        }
        for (const std::unique_ptr<Node>& child : node->children) {
            if (child) {
                FindBranching(child.get(), deepest);
            }
        }
    }

    void Free(std::unique_ptr<Node> node)
    {
        if (!node) {
            return;
        }
        // Each freed leaf leaves the count. A listed node is unlinked before its unique_ptr is
        // destroyed on return, so no list head or neighbour still points to it.
        if (node->leaf) {
            m_leafCount -= 1;
        }
        if (node->listed) {
            Unlist(node.get());
        }
        for (std::unique_ptr<Node>& child : node->children) {
            Free(std::move(child));
        }
    }

    void Assign(Node* node)
    {
        if (node->leaf || node->level == m_maxDepth) {
            // Nodes without pixels, and colour nodes past the 256th, get no entry. An entry is the
            // integer mean of the sums with alpha 255: pixels with red 10 and 13 give 23 / 2 = 11.
            if (m_paletteCount < kMaxColors && node->count > 0) {
                node->paletteIndex = m_paletteCount;
                m_palette[static_cast<size_t>(m_paletteCount)]
                    = {static_cast<uint8_t>(node->red / node->count), static_cast<uint8_t>(node->green / node->count),
                        static_cast<uint8_t>(node->blue / node->count), 255};
                m_paletteCount += 1;
            }
            return;
        }
        for (const std::unique_ptr<Node>& child : node->children) {
            if (child) {
                Assign(child.get());
            }
        }
    }

    // The level at which colour nodes sit; it starts at 8 and only decreases, in Reduce.
    int32_t m_maxDepth = 8;
    int32_t m_leafCount = 0;
    int32_t m_paletteCount = 0;
    // One list head for each level 0..7.
    std::array<Node*, 8> m_reducible {};
    std::array<PaletteEntry, kMaxColors> m_palette {};
    std::unique_ptr<Node> m_root;
};

bool ReduceOctree(const Raster& source, Raster& destination)
{
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // The destination is created at the source's size before any pixel is read; an empty source
    // fails.
    if (width <= 0 || height <= 0 || !destination.Create(width, height, 1)) {
        return false;
    }
    CopyRasterAttributes(source, destination);
    try {
        Octree tree;
        for (int32_t y = 0; y < height; ++y) {
            // Source rows hold three bytes per pixel, passed as red, green and blue in that order.
            const uint8_t* p = source.GetRow(y);
            for (int32_t x = 0; x < width; ++x, p += 3) {
                // A run of one colour within a row counts once.
                if (x > 0 && p[0] == p[-3] && p[1] == p[-2] && p[2] == p[-1]) {
                    continue;
                }
                tree.Add(p[0], p[1], p[2]);
                // Reducing after every added colour keeps the leaf count at 256 or below while the
                // tree grows.
                tree.Reduce();
            }
        }
        tree.AssignPalette();
        // No packed 24-bit colour equals 0xFFFFFFFF, so the first pixel always looks up its index.
        // Later pixels reuse that index while the colour repeats.
        uint32_t last = 0xFFFFFFFFu;
        uint32_t lastIndex = 0;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* p = source.GetRow(y);
            uint8_t* out = destination.GetRow(y);
            for (int32_t x = 0; x < width; ++x, p += 3) {
                // Packs the three bytes into the low 24 bits for the comparison with the previous
                // pixel.
                const uint32_t color = p[0] | (p[1] << 8) | (p[2] << 16);
                if (color != last) {
                    last = color;
                    lastIndex = tree.IndexOf(p[0], p[1], p[2]);
                }
                out[x] = static_cast<uint8_t>(lastIndex);
            }
        }
        return SetPalette(destination, tree.Palette());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool MethodColorReduce::Apply(const Raster& source, Raster& destination)
{
    // When source and destination are the same object, the work is handed to ApplyInPlace.
    if (&source == &destination) {
        return ApplyInPlace(*this, destination);
    }
    CopyRasterAttributes(source, destination);
    const RasterKind from = KindOf(source);
    const RasterKind to = KindOf(destination);
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // RGB to Indexed8 builds its palette by octree quantisation. RGB to Gray writes gray levels
    // row by row. Every other pair prepares the destination's palette from the source, then
    // creates the destination and converts the pixels.
    if (from == RasterKind::RGB && to == RasterKind::Indexed8) {
        return ReduceOctree(source, destination);
    }
    if (from == RasterKind::RGB && to == RasterKind::Gray) {
        if (width <= 0 || height <= 0 || !destination.Create(width, height, 1)) {
            return false;
        }
        for (int32_t y = 0; y < height; ++y) {
            LoadGrayLevels(source, y, destination.GetRow(y));
        }
        return true;
    }
    PreparePalette(destination, source);
    if (width <= 0 || height <= 0 || !destination.Create(width, height, 1)) {
        return false;
    }
    ConvertPixels(destination, source);
    return true;
}

} // namespace KelvGraphics
