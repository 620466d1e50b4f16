#include "render/base/oxa_budget.h"

#include "platform/clock/work_clock.h"
#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
    limits.maxTextCharacters = 10;
    limits.maxConversionMs = 50;
    limits.maxOutputConversionMs = 5000;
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

    EXPECT_TRUE(budget.TakeTextCharacters(7));
    EXPECT_FALSE(budget.TakeTextCharacters(4));
    EXPECT_TRUE(budget.TakeTextCharacters(3));

    // Each conversion has the whole of its own time; a failed one is
    // remembered by its name.
    EXPECT_EQ(budget.ConversionLimitMs(false), 50);
    EXPECT_EQ(budget.ConversionLimitMs(true), 5000);
    budget.NoteConversionFailed("a");
    EXPECT_TRUE(budget.ConversionFailed("a"));
    EXPECT_FALSE(budget.ConversionFailed("b"));

    EXPECT_EQ(Count(log.Text(), "maxLayoutElements"), 1u);
    EXPECT_EQ(Count(log.Text(), "maxDocumentPixels"), 1u);
    EXPECT_EQ(Count(log.Text(), "maxTextCharacters"), 1u);

    budget.Reset();
    EXPECT_FALSE(budget.HasLeftOut());
    EXPECT_TRUE(budget.TakeLoadedElement());
    EXPECT_TRUE(budget.TakePixels(100));
    EXPECT_TRUE(budget.TakeTextCharacters(10));
    EXPECT_FALSE(budget.ConversionFailed("a"));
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

// Every budget step is a step of the thread's piece of work: once the work
// has passed its limit, steps are refused and the current budget hears that
// something was left out; with no work timed nothing is refused. A clock
// the caller hands over takes the place of the library's own.
TEST(OxaDocumentBudget, StepsAreStepsOfTheThreadsWork)
{
    EXPECT_TRUE(OxaWorkStep(int64_t(1) << 40));
    OxaDocumentBudget budget;
    const OxaBudgetScope scope(budget);
    {
        const pclock::WorkScope work(std::chrono::milliseconds(0));
        bool refused = false;
        const auto end = pclock::ThreadCpuTime() + std::chrono::seconds(5);
        while (!refused && pclock::ThreadCpuTime() < end) {
            refused = !OxaTakeLoadedElement();
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(OxaWorkStep(1));
        EXPECT_FALSE(OxaTakeDecodedPixels(1));
    }
    EXPECT_TRUE(budget.HasLeftOut());
    EXPECT_TRUE(OxaWorkStep(1));

    static std::atomic<int64_t> weighed {0};
    static std::atomic<bool> past {false};
    OxaSetWorkClock([](unsigned int weight) {
        weighed += weight;
        return past ? 0 : 1;
    });
    EXPECT_TRUE(OxaTakeDecodedPixels(3200));
    EXPECT_EQ(weighed, 100);
    past = true;
    EXPECT_FALSE(OxaWorkStep(1));
    OxaSetWorkClock(nullptr);
    EXPECT_TRUE(OxaWorkStep(1));
}

// The elements and characters the documents hold count against one
// account of the process as well, given back when a document is cleared or
// goes: each document within its own budget, together they are bounded.
TEST(OxaDocumentBudget, DocumentsTogetherAreBoundedByTheProcessesAccount)
{
    OxaBudgetLimits limits;
    limits.maxProcessElements = OxaDocumentBudget::ProcessElements() + 3;
    limits.maxProcessTextCharacters = OxaDocumentBudget::ProcessTextCharacters() + 10;
    auto first = std::make_unique<OxaDocumentBudget>();
    OxaDocumentBudget second;
    first->SetLimits(limits);
    second.SetLimits(limits);
    EXPECT_TRUE(first->TakeTextCharacters(6));
    EXPECT_TRUE(first->TakeLoadedElement());
    EXPECT_TRUE(first->TakeLoadedElement());
    EXPECT_FALSE(second.TakeTextCharacters(6));
    EXPECT_TRUE(second.TakeLoadedElement());
    EXPECT_FALSE(second.TakeLoadedElement());
    EXPECT_TRUE(second.HasLeftOut());
    first->Reset();
    EXPECT_TRUE(second.TakeTextCharacters(6));
    EXPECT_TRUE(second.TakeLoadedElement());
    EXPECT_TRUE(first->TakeLoadedElement());
    EXPECT_FALSE(first->TakeLoadedElement());
    first.reset();
    EXPECT_TRUE(second.TakeLoadedElement());
}
