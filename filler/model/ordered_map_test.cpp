/*
 * Tests both ordered maps through CNamed, a schema object whose name and id are fixed at
 * construction and which bumps a caller's counter when it is destroyed, so ownership hand-overs
 * can be checked by that count.
 */
#include "filler/model/model_test_support.h"
#include "filler/model/ordered_map.h"
#include "filler/model/schema_object.h"

#include <gtest/gtest.h>

namespace {

class CNamed : public CSchemaObject {
public:
    CNamed(QString name, QString id, int* deleted = nullptr)
        : m_name(std::move(name))
        , m_id(std::move(id))
        , m_deleted(deleted)
    {
    }
    ~CNamed() override
    {
        if (m_deleted) {
            ++*m_deleted;
        }
    }
    bool Load(uint32_t, const pxml::Node&, int) override { return true; }
    QString GetNameText() const override { return m_name; }
    QString GetIdText() const override { return m_id; }

private:
    QString m_name;
    QString m_id;
    int* m_deleted;
};

TEST(OrderedMap, InsertionOrderRepeatedKeyAndPositions)
{
    // Ends at 4: the rejected duplicate, then A and C deleted by the map at the end of the block,
    // and B deleted there by `taken`.
    int deleted = 0;
    {
        COrderedMap<CNamed> map;
        map.SetKeyMode(kKeyModeName);
        EXPECT_EQ(map.FindIndex(QStringLiteral("A")), 0); // empty map
        for (const char* key : {"A", "B", "C"}) {
            EXPECT_TRUE(map.Add(QString::fromLatin1(key), std::make_unique<CNamed>(key, QString(), &deleted)));
        }
        auto second = std::make_unique<CNamed>(QStringLiteral("A2"), QString(), &deleted);
        // Add only moves from the pointer when it stores the object, so `second` still owns A2
        // here.
        EXPECT_FALSE(map.Add(QStringLiteral("A"), std::move(second)));
        ASSERT_TRUE(second); // the rejected object stays with the caller
        EXPECT_EQ(map.Lookup(QStringLiteral("A"))->GetNameText(), QStringLiteral("A"));
        second.reset();
        EXPECT_EQ(deleted, 1);

        EXPECT_EQ(map.GetCount(), 3);
        // FindIndex is 1-based while GetAt and GetKeyAt are 0-based: B is index 2 and position 1.
        EXPECT_EQ(map.FindIndex(QStringLiteral("B")), 2);
        EXPECT_EQ(map.GetAt(1)->GetNameText(), QStringLiteral("B"));
        EXPECT_THROW(map.GetAt(3), std::out_of_range);
        EXPECT_THROW(map.GetAt(-1), std::out_of_range);
        // Keys compare case-sensitively, so "a" does not find "A".
        EXPECT_EQ(map.Lookup(QStringLiteral("a")), nullptr);

        QStringList order;
        for (const auto& item : map) {
            order << item->GetNameText();
        }
        EXPECT_EQ(order, QStringList({"A", "B", "C"}));

        auto taken = map.Take(QStringLiteral("B"));
        ASSERT_TRUE(taken);
        // Taking B closes the gap: C moves from position 2 to 1, and its 1-based index from 3 to
        // 2.
        EXPECT_EQ(map.GetKeyAt(1), QStringLiteral("C"));
        EXPECT_EQ(map.FindIndex(QStringLiteral("C")), 2);
    }
    EXPECT_EQ(deleted, 4); // the map deleted its own, `taken` the one it held
}

TEST(OrderedMap, KeyModes)
{
    COrderedMap<CNamed> map;
    map.Add(QStringLiteral("k1"), std::make_unique<CNamed>(QStringLiteral("name1"), QStringLiteral("Page1")));
    map.Add(QStringLiteral("k2"), std::make_unique<CNamed>(QStringLiteral("name2"), QStringLiteral("Page2")));
    struct Case {
        int mode;
        const char* text;
        int index;
    };
    // Name modes compare names and the id modes compare ids, case-sensitively; the dataset,
    // element and none modes find nothing, and the map key ("k1") is never compared.
    const Case cases[] = {
        {kKeyModeName, "name2", 2},
        {kKeyModeName64, "name2", 2},
        {kKeyModeName256, "name1", 1},
        {kKeyModeName, "Page2", 0},
        {kKeyModePageId, "Page2", 2},
        {kKeyModePageId, "PAGE1", 0},
        {kKeyModeSegmentId, "Page1", 1},
        {kKeyModeDataset, "name1", 0},
        {kKeyModeElement, "name1", 0},
        {kKeyModeNone, "name1", 0},
        {kKeyModeName, "k1", 0},
    };
    for (const Case& c : cases) {
        map.SetKeyMode(c.mode);
        EXPECT_EQ(map.FindIndex(QString::fromLatin1(c.text)), c.index) << c.mode << " " << c.text;
    }
}

TEST(OrderedMap, RemoveAllAndTakeAll)
{
    int deleted = 0;
    COrderedMap<CNamed> map;
    map.Add(QStringLiteral("a"), std::make_unique<CNamed>(QStringLiteral("a"), QString(), &deleted));
    map.Add(QStringLiteral("b"), std::make_unique<CNamed>(QStringLiteral("b"), QString(), &deleted));
    // TakeAll hands over both objects without deleting either.
    auto items = map.TakeAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.Lookup(QStringLiteral("a")), nullptr);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(deleted, 0);
    map.Add(QStringLiteral("a"), std::move(items[0]));
    // RemoveAll deletes only the object handed back; items[1] stays with `items`.
    map.RemoveAll();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(OrderedStringMap, SetAtMovesKeyToTheEnd)
{
    COrderedStringMap map;
    map.SetAt(QStringLiteral("x"), QStringLiteral("1"));
    map.SetAt(QStringLiteral("y"), QStringLiteral("2"));
    // Setting x again replaces its value and moves it behind y, so position 0 now holds y's 2.
    map.SetAt(QStringLiteral("x"), QStringLiteral("3"));
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_EQ(map.GetKeys(), QStringList({"y", "x"}));
    EXPECT_EQ(map.Lookup(QStringLiteral("x")), QStringLiteral("3"));
    EXPECT_EQ(map.GetValueAt(0), QStringLiteral("2"));
    // Positions outside 0..count-1 give the empty text rather than throwing.
    EXPECT_EQ(map.GetKeyAt(5), QString());
    EXPECT_EQ(map.GetKeyAt(-1), QString());
    EXPECT_EQ(map.Lookup(QStringLiteral("X")), QString());
    map.RemoveKey(QStringLiteral("y"));
    // Removing an absent key changes nothing.
    map.RemoveKey(QStringLiteral("absent"));
    EXPECT_EQ(map.GetKeys(), QStringList({"x"}));
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_TRUE(map.GetKeys().isEmpty());
}

} // namespace
