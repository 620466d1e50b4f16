// The tree's lists: the element ring checked against std::list, the owning
// child list, the value list and the integer array.
#include "render/document/elements/oxa_element.h"
#include "render/document/elements/oxa_list.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <random>
#include <vector>

namespace {

// An element that counts its deletions.
class Counted final : public OxaElement {
public:
    explicit Counted(int* deleted)
        : m_deleted(deleted)
    {
    }
    ~Counted() override { ++*m_deleted; }
    // Clones share the same counter, so deleting a copy is counted too.
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<Counted>(m_deleted); }

private:
    int* m_deleted;
};

// Walks the ring both ways and checks it against the expected values.
void ExpectRing(const OxaList& list, const std::list<OxaElement*>& expected)
{
    // The count is checked first so that the size bounds in the walks below stop a ring that never
    // returns to the sentinel.
    ASSERT_EQ(list.GetCount(), static_cast<int32_t>(expected.size()));
    std::vector<OxaElement*> forward;
    for (OxaListNode* node = list.First(); node != list.End(); node = node->next) {
        // Each forward link must be mirrored by the back link of the node it reaches.
        ASSERT_EQ(node->next->previous, node);
        forward.push_back(node->value);
        ASSERT_LE(forward.size(), expected.size());
    }
    std::vector<OxaElement*> backward;
    for (OxaListNode* node = list.Last(); node != list.End(); node = node->previous) {
        // Walking back from the last node and prepending rebuilds forward order for the
        // comparison.
        backward.insert(backward.begin(), node->value);
        ASSERT_LE(backward.size(), expected.size());
    }
    const std::vector<OxaElement*> want(expected.begin(), expected.end());
    EXPECT_EQ(forward, want);
    EXPECT_EQ(backward, want);
    EXPECT_EQ(std::vector<OxaElement*>(list.begin(), list.end()), want);
}

TEST(OxaList, RandomInsertsAndErasesMatchStdList)
{
    // Values are only compared, never used: fake pointers will do.
    auto fake = [](int i) { return reinterpret_cast<OxaElement*>(static_cast<uintptr_t>(0x1000 + 16 * i)); };
    std::mt19937 random(7);
    OxaList list;
    std::list<OxaElement*> oracle;
    for (int step = 0; step < 2000; ++step) {
        const int count = static_cast<int>(oracle.size());
        // at runs from 0 to count inclusive; at == count makes NodeAt answer the sentinel, so the
        // insert appends.
        const int at = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        auto where = std::next(oracle.begin(), at);
        // Two steps in three insert; the third erases when there is anything to erase.
        if (random() % 3 != 0) {
            OxaListNode* node = list.Insert(list.NodeAt(at), fake(step));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->value, fake(step));
            oracle.insert(where, fake(step));
        } else if (count > 0) {
            // The position past the end is not a node, so it maps to the last one: with count 5
            // and at 5 the victim is index 4.
            const int victim = at == count ? count - 1 : at;
            where = std::next(oracle.begin(), victim);
            OxaListNode* after = list.Erase(list.NodeAt(victim));
            where = oracle.erase(where);
            // Erase must answer the node that followed, which is the one now at the victim's
            // index, or the sentinel when the last node went.
            EXPECT_EQ(after, where == oracle.end() ? list.End() : list.NodeAt(victim));
        }
        // The full two-way check runs on every 97th step and once more after the loop.
        if (step % 97 == 0) {
            ExpectRing(list, oracle);
        }
    }
    ExpectRing(list, oracle);
    list.Clear();
    ExpectRing(list, {});
    EXPECT_EQ(list.First(), list.End());
    EXPECT_EQ(list.Last(), list.End());
}

TEST(OxaList, EdgesAnswerTheSentinelAndChangeNothing)
{
    OxaList list;
    EXPECT_EQ(list.Erase(list.End()), list.End()); // empty list
    EXPECT_EQ(list.Erase(nullptr), list.End());
    EXPECT_EQ(list.Insert(nullptr, nullptr), nullptr); // no position
    EXPECT_EQ(list.NodeAt(0), list.End());

    OxaListNode* a = list.Append(nullptr);
    OxaListNode* b = list.Append(nullptr);
    EXPECT_EQ(list.NodeAt(0), a);
    EXPECT_EQ(list.NodeAt(1), b);
    EXPECT_EQ(list.NodeAt(2), list.End()); // index equal to the count
    EXPECT_EQ(list.NodeAt(-1), list.End());
    EXPECT_EQ(list.Erase(list.End()), list.End());
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Erase(a), b);
    EXPECT_EQ(list.Erase(b), list.End());
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(OxaList, PlainListLeavesElementsChildListDeletesThem)
{
    int deleted = 0;
    // Kept on the stack and appended twice, so the plain list must leave it alone on destruction.
    Counted kept(&deleted);
    {
        OxaList plain;
        plain.Append(&kept);
        plain.Append(&kept);
    }
    EXPECT_EQ(deleted, 0);
    {
        OxaChildList owning;
        owning.Append(new Counted(&deleted));
        owning.Append(new Counted(&deleted));
        // Deleting a null entry does nothing, so only the two real elements add to the count.
        owning.Append(nullptr);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(OxaValueList, ClearDestroysValuesAndSentinelHoldsAnEmptyValue)
{
    // The use count shows how many copies of probe the stored vectors hold, plus the one here.
    auto probe = std::make_shared<int>(1);
    {
        OxaValueList<std::vector<std::shared_ptr<int>>> list;
        EXPECT_TRUE(list.End()->value.empty());
        list.Append({probe, probe});
        list.Append({probe});
        // That is 1 for probe, 2 in the first node's vector and 1 in the second's.
        EXPECT_EQ(probe.use_count(), 4);
        EXPECT_EQ(list.NodeAt(1)->value.size(), 1u);
        EXPECT_EQ(list.NodeAt(2), list.End());
        list.Erase(list.First());
        // Erasing the first node destroys its vector and the two copies in it: 4 - 2 = 2.
        EXPECT_EQ(probe.use_count(), 2);
        list.Append({probe});
        list.Clear();
        EXPECT_EQ(probe.use_count(), 1);
        EXPECT_EQ(list.GetCount(), 0);
        list.Append({probe, probe, probe});
    }
    // The three copies from the last append are released by the list's destructor, which runs
    // Clear.
    EXPECT_EQ(probe.use_count(), 1); // destruction clears as well
}

TEST(OxaIntArray, CapacityCutsKeepsAndRefuses)
{
    OxaIntArray array;
    for (int32_t i = 1; i <= 40; ++i) {
        // Forty adds grow the capacity to 16, then 32, then 64.
        ASSERT_TRUE(array.Add(i));
    }
    EXPECT_EQ(array.GetCount(), 40);

    ASSERT_TRUE(array.SetCapacity(5)); // below the count: the first values stay
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_EQ(std::vector<int32_t>(array.GetData(), array.GetData() + 5), (std::vector<int32_t> {1, 2, 3, 4, 5}));

    ASSERT_TRUE(array.SetCapacity(8)); // above: count unchanged
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 8);

    // The three values are a negative one, exactly the limit and the largest int32; each must be
    // refused without touching the count, the capacity or the values.
    for (int32_t refused : {-1, OxaIntArray::kMaxCapacity, INT32_MAX}) {
        EXPECT_FALSE(array.SetCapacity(refused)) << refused;
        EXPECT_EQ(array.GetCount(), 5);
        EXPECT_EQ(array.GetCapacity(), 8);
        EXPECT_EQ(array.GetAt(4), 5);
    }

    // The copy is made before the original is freed, so its values must survive the SetCapacity(0)
    // below.
    OxaIntArray copy(array);
    EXPECT_EQ(copy.GetCount(), 5);
    EXPECT_EQ(copy.GetAt(0), 1);

    ASSERT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetAt(0), 0);
    EXPECT_EQ(copy.GetAt(4), 5);
}

} // namespace
