#include "render/base/oxa_budget.h"

#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

// Each kind counts against its own limit; the first refusal of each kind
// is logged, later ones only mark the budget.
TEST(OxaDocumentBudget, EachKindCountsAgainstItsLimitAndIsLoggedOnce)
{
    OxaDocumentBudget budget;
    OxaBudgetLimits limits;
    limits.maxElements = 2;
    limits.maxPixels = 100;
    limits.maxConversionMs = 50;
    budget.SetLimits(limits);
    CapturedLog log;

    EXPECT_TRUE(budget.TakeLoadedElement());
    EXPECT_TRUE(budget.TakeLoadedElement());
    EXPECT_FALSE(budget.HasLeftOut());
    EXPECT_FALSE(budget.TakeLoadedElement());
    EXPECT_FALSE(budget.TakeLoadedElement());
    EXPECT_TRUE(budget.HasLeftOut());

    EXPECT_TRUE(budget.TakePixels(60));
    EXPECT_FALSE(budget.TakePixels(41)); // refused whole, nothing taken
    EXPECT_TRUE(budget.TakePixels(40));
    EXPECT_FALSE(budget.TakePixels(-1));

    EXPECT_EQ(budget.ConversionTimeLeftMs(), 50);
    budget.SpendConversionTime(80);
    EXPECT_EQ(budget.ConversionTimeLeftMs(), 0);

    EXPECT_EQ(Count(log.Text(), "maxLayoutElements"), 1u);
    EXPECT_EQ(Count(log.Text(), "maxDocumentPixels"), 1u);

    budget.Reset();
    EXPECT_FALSE(budget.HasLeftOut());
    EXPECT_TRUE(budget.TakeLoadedElement());
    EXPECT_TRUE(budget.TakePixels(100));
    EXPECT_EQ(budget.ConversionTimeLeftMs(), 50);
    EXPECT_EQ(budget.Limits().maxElements, 2);
}

// The outermost scope decides: what a document draws inside another
// (an overlay) spends from the outer one's budget.
TEST(OxaDocumentBudget, TheOutermostScopeIsCurrent)
{
    EXPECT_EQ(OxaCurrentBudget(), nullptr);
    EXPECT_TRUE(OxaTakeLoadedElement()); // no budget, no limit
    EXPECT_TRUE(OxaTakeDecodedPixels(int64_t(1) << 40));
    OxaDocumentBudget outer;
    OxaDocumentBudget inner;
    OxaBudgetLimits limits;
    limits.maxPixels = 10;
    outer.SetLimits(limits);
    {
        const OxaBudgetScope first(outer);
        {
            const OxaBudgetScope second(inner);
            EXPECT_EQ(OxaCurrentBudget(), &outer);
            EXPECT_TRUE(OxaTakeDecodedPixels(10));
            EXPECT_FALSE(OxaTakeDecodedPixels(1));
        }
        EXPECT_EQ(OxaCurrentBudget(), &outer);
    }
    EXPECT_EQ(OxaCurrentBudget(), nullptr);
    EXPECT_TRUE(outer.HasLeftOut());
    EXPECT_FALSE(inner.HasLeftOut());
}
