// An element that reads whatever a file holds: every property number maps
// to one of the value reads, every child class is accepted, and item names
// get values of their own, so that a fuzzed file reaches every read and
// the enumeration translation.
#pragma once

#include "render/document/kvdf/kvsdf.h"

#include <memory>
#include <string_view>
#include <vector>

namespace kvfuzz {

using namespace KelvSdf;

// Mixes each byte of the name into a 32-bit value and keeps the low 15 bits, so the result is 0 to
// 32767. A null name gives the starting value masked. The same name always maps to the same
// number, so a given file gets the same answers on every run.
inline int32_t Hash(const char* text)
{
    uint32_t h = 2166136261u;
    for (const char* p = text; p && *p; ++p) {
        h = (h ^ static_cast<uint8_t>(*p)) * 16777619u;
    }
    return static_cast<int32_t>(h & 0x7FFF);
}

// Each element owns its children. All elements of one run share one budget counter through a
// pointer. Each child created, and each blob object read through a property, takes one unit of it.
class FuzzElement : public KvPersistClass {
public:
    explicit FuzzElement(int* budget)
        : m_budget(budget)
    {
    }

    // For enumeration items, a hash divisible by 5 gives -1 and any other gives the hash itself.
    // For property names, a hash divisible by 7 gives -1, which tells the container to use the
    // file's own number; the rest get keys 1 to 30. Since ReadProperty works on key % 24, keys 25
    // to 30 repeat cases 1 to 6.
    int32_t GetPropertyNumber(const char* name, bool enumeration) override
    {
        const int32_t h = Hash(name);
        if (enumeration) {
            return h % 5 == 0 ? -1 : h;
        }
        return h % 7 == 0 ? -1 : 1 + h % 30;
    }
    // A name whose hash is divisible by 3 answers 0, that is, no such child.
    int32_t GetChildClassNumber(const char* name) override { return Hash(name) % 3 == 0 ? 0 : 1; }
    // Once the budget is spent the child is refused, which bounds how many elements a deeply
    // nested or repetitive file can create.
    bool CreateChildByClassNumber(int32_t, KvPersistClass*& child) override
    {
        if (--*m_budget < 0) {
            return false;
        }
        m_children.push_back(std::make_unique<FuzzElement>(m_budget));
        child = m_children.back().get();
        return true;
    }
    // Picks one of the container's reads by key % 24 and fills a member of the matching type; the
    // values are never used afterwards.
    bool ReadProperty(KvSdf& sdf, int32_t key, int type, KvSdfProperty* conv) override
    {
        switch (key % 24) {
        case 0:
            sdf.ReadInt(m_int, type, conv);
            break;
        case 1:
            sdf.ReadShort(m_short, type, conv);
            break;
        case 2:
            sdf.ReadByte(m_byte, type, conv);
            break;
        case 3:
            sdf.ReadBool(m_bool, type, conv);
            break;
        case 4:
            sdf.ReadDouble(m_double, type, conv);
            break;
        case 5:
            sdf.ReadUnit(m_unit, type, conv);
            break;
        case 6:
            sdf.ReadString(m_string, type, conv);
            break;
        case 7:
            sdf.ReadWideString(m_wide, type, conv);
            break;
        case 8:
            sdf.ReadPoint(m_point, type, conv);
            break;
        case 9:
            sdf.ReadNode(m_node, type, conv);
            break;
        case 10:
            sdf.ReadRect(m_rect, type, conv);
            break;
        case 11:
            sdf.ReadMatrix(m_matrix, type, conv);
            break;
        case 12:
            sdf.ReadColorRef(m_color, type, conv);
            break;
        case 13:
            sdf.ReadIntArray(m_ints, 5, type, conv);
            break;
        case 14:
            sdf.ReadUnitArray(m_units, 5, type, conv);
            break;
        case 15:
            sdf.ReadNumberList(m_numbers, type, conv);
            break;
        case 16:
            sdf.ReadPointList(m_points, type, conv);
            break;
        case 17:
            sdf.ReadNodeList(m_nodes, type, conv);
            break;
        case 18: {
            int32_t length = 0;
            sdf.ReadBlob(m_blob, length, type, conv);
            break;
        }
        case 19: {
            int32_t length = 0;
            sdf.ReadBlob(m_buffer, sizeof m_buffer, length, type, conv);
            break;
        }
        // Reads a number and, when the file holds one, reads the blob object of that number while
        // this property is still being read. Object loads thus nest inside property reads; each
        // such load spends one unit of budget.
        case 20: {
            int32_t number = 0;
            sdf.ReadInt(number, type, conv);
            if (type != kTypeDefault && number > 0 && --*m_budget >= 0) {
                std::vector<uint8_t> data;
                int32_t length = 0;
                sdf.ReadBlobObject(number, data, length);
            }
            break;
        }
        // Reads the children as elements of this one, through GetChildClassNumber and
        // CreateChildByClassNumber.
        case 21:
        case 22:
            sdf.ReadChildren(*this, type, conv);
            break;
        // Key 23, and any remainder outside 0 to 22, answers false, so the container skips the
        // value.
        default:
            return false;
        }
        return true;
    }

private:
    // Not owned: it points at the counter of the caller, shared by every element of the run.
    int* m_budget;
    int32_t m_int = 0;
    int16_t m_short = 0;
    uint8_t m_byte = 0;
    bool m_bool = false;
    double m_double = 0;
    OxaUnit m_unit;
    OxaString m_string;
    OxaWString m_wide;
    OxaPoint m_point;
    KvSdfNode m_node;
    OxaRect m_rect;
    KvSdfMatrix m_matrix;
    KvSdfColorRef m_color;
    int32_t m_ints[5] = {};
    OxaUnit m_units[5];
    std::vector<double> m_numbers;
    std::vector<OxaPoint> m_points;
    std::vector<KvSdfNode> m_nodes;
    std::vector<uint8_t> m_blob;
    uint8_t m_buffer[16] = {};
    std::vector<std::unique_ptr<FuzzElement>> m_children;
};

} // namespace kvfuzz
