// The geometry containers: node and point lists keep what is appended in
// order with its units and kinds; the double array grows by its fixed step
// and refuses positions outside it.
#include "render/document/elements/oxa_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Walks from First up to, but not including, the End sentinel, collecting each node's kind so that
// a whole sequence can be compared at once.
std::vector<int32_t> Kinds(const OxaNodeList& list)
{
    std::vector<int32_t> kinds;
    for (auto* node = list.First(); node != list.End(); node = node->next) {
        kinds.push_back(node->value.kind);
    }
    return kinds;
}

TEST(OxaNodeList, AppendKeepsOrderKindsAndUnits)
{
    OxaNodeList list;
    // The sentinel returned by End holds a node of kind kOxaNodeNone and is never reached by the
    // walks in these tests, which stop before it.
    EXPECT_EQ(list.End()->value.kind, kOxaNodeNone); // the sentinel is never counted
    OxaNode first(1.0, 2.0, kOxaNodeMove);
    first.x.unit = kOxaUnitMm;
    auto* node = list.Append(first);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(list.First(), node);
    EXPECT_EQ(list.Last(), node);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(node->value.x.unit, kOxaUnitMm);

    list.Append(OxaNode(3.0, 4.0, kOxaNodeLine));
    list.Append(OxaNode(0.0, 0.0, kOxaNodeClose));
    // Appended as move, line and close, the kinds read back as 1, 0, 3 in that order, so the list
    // neither sorts nor merges its nodes.
    EXPECT_EQ(Kinds(list), (std::vector<int32_t> {1, 0, 3}));

    OxaNodeList copy(list);
    EXPECT_EQ(Kinds(copy), Kinds(list));
    // The copy carries each coordinate's unit as well as its value: the millimetre unit set on the
    // first node survives.
    EXPECT_EQ(copy.First()->value.x.unit, kOxaUnitMm);
    copy = copy; // self-assignment keeps the nodes
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(OxaNode().kind, kOxaNodeNone);
}

TEST(OxaNodeList, SubpathsAndBezierNodes)
{
    struct Case {
        std::vector<int32_t> kinds;
        int32_t subpaths;
        bool noBezier;
    };
    // Each move node (kind 1) starts a subpath: {1, 0, 0} counts one subpath without any close,
    // and {1, 0, 3, 1, 2, 2, 0} counts two. Only the case holding kind 2 reports Bezier nodes, and
    // an empty list has zero subpaths and no Bezier nodes.
    const Case cases[] = {
        {{}, 0, true},
        {{1, 0, 0}, 1, true},
        {{1, 0, 3}, 1, true},
        {{1, 0, 3, 1, 2, 2, 0}, 2, false},
        {{1, 0, 3, 1, 0, 3}, 2, true},
    };
    for (const Case& c : cases) {
        OxaNodeList list;
        for (int32_t kind : c.kinds) {
            list.Append(OxaNode(0, 0, kind));
        }
        EXPECT_EQ(list.CountSubpaths(), c.subpaths);
        EXPECT_EQ(list.HasNoBezierNodes(), c.noBezier);
    }
}

TEST(OxaPointList, CopiesPointsAndMovesWhole)
{
    OxaPointList list;
    list.Append(OxaPoint(1, 2));
    list.Append(OxaPoint(3, 4));
    list.SetClosed(true);
    OxaPointList copy(list);
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.Last()->value.x.value, 3);
    OxaPointList moved(std::move(copy));
    EXPECT_EQ(moved.GetCount(), 2);
    EXPECT_EQ(copy.GetCount(), 0); // NOLINT: the moved-from list is empty and usable
    // The moved-from list accepts appends again and counts from zero.
    copy.Append(OxaPoint(5, 6));
    EXPECT_EQ(copy.GetCount(), 1);

    // A list of point lists holds each by value.
    OxaPolygonList polygons;
    polygons.Append(std::move(moved));
    polygons.Append(list);
    EXPECT_EQ(polygons.GetCount(), 2);
    EXPECT_EQ(polygons.First()->value.GetCount(), 2);
    // The second polygon is a copy of `list`, so the closed flag set before the copy comes along
    // with its points.
    EXPECT_TRUE(polygons.Last()->value.IsClosed());
}

TEST(OxaDoubleArray, InsertGrowsByEightAndRefusesOutside)
{
    OxaDoubleArray array;
    for (int i = 0; i < 8; ++i) {
        // Inserting at GetCount appends, and the returned index is where the value landed: 0
        // through 7 here.
        EXPECT_EQ(array.Insert(array.GetCount(), i), i);
    }
    EXPECT_EQ(array.GetCapacity(), 8);
    EXPECT_EQ(array.Insert(8, 8.5), 8); // a full array grows by 8
    EXPECT_EQ(array.GetCapacity(), 16);
    EXPECT_EQ(array.GetCount(), 9);
    EXPECT_EQ(array.GetAt(8), 8.5);

    // With 9 values, position 9 would append but 10 is refused; the answer is the unchanged count,
    // 9.
    EXPECT_EQ(array.Insert(10, 1.0), 9); // past the end: nothing
    EXPECT_EQ(array.Insert(-1, 1.0), 9);
    EXPECT_EQ(array.GetCount(), 9);

    EXPECT_EQ(array.Insert(0, -1.0), 0); // in front, moving the rest up
    EXPECT_EQ(array.GetAt(0), -1.0);
    EXPECT_EQ(array.GetAt(1), 0.0);
    EXPECT_EQ(array.GetAt(9), 8.5);
}

TEST(OxaDoubleArray, ReserveKeepsTheHeadAndZeroFrees)
{
    OxaDoubleArray array;
    for (int i = 0; i < 5; ++i) {
        array.Add(i + 1);
    }
    // Reserving less than the count truncates: of the values 1 to 5, only the first three remain,
    // and the capacity becomes exactly 3.
    ASSERT_TRUE(array.Reserve(3));
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetCapacity(), 3);
    EXPECT_EQ(array.GetAt(2), 3.0);
    ASSERT_TRUE(array.Reserve(6));
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(array.GetData()[5], 0.0); // new storage is zero
    // Both refused requests leave the capacity at 6 and the values untouched.
    EXPECT_FALSE(array.Reserve(-1));
    EXPECT_FALSE(array.Reserve(OxaDoubleArray::kMaxCapacity + 1));
    EXPECT_EQ(array.GetCapacity(), 6);

    OxaDoubleArray copy;
    copy = array;
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetAt(1), 2.0);

    // Reserve(0) frees the storage entirely, so the data pointer becomes null rather than pointing
    // at an empty block.
    ASSERT_TRUE(array.Reserve(0));
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
}

TEST(OxaGeometry, DegreesToRadians)
{
    EXPECT_DOUBLE_EQ(OxaDegreesToRadians(180.0), M_PI);
    // Converting 90 degrees to radians and multiplying by kOxaDegreesPerRadian must give back 90.
    EXPECT_DOUBLE_EQ(OxaDegreesToRadians(90.0) * kOxaDegreesPerRadian, 90.0);
}

} // namespace
