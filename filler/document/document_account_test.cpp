#include "filler/document/document_account.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Line = CDocumentAccount::Line;

// A charge holds what it took until it goes, is reset or is moved into
// another that goes; a taking past what is left holds nothing and leaves the
// account as it was; each line counts on its own; a charge that outlives its
// account gives back to nobody.
TEST(DocumentAccount, ChargesGiveBackWhatTheyHoldWhenTheyGo)
{
    CDocumentAccount account({100, 50, 5});
    {
        CAccountCharge a = account.Take(Line::Nodes, 60);
        ASSERT_TRUE(a);
        EXPECT_FALSE(account.Take(Line::Nodes, 41));
        EXPECT_EQ(account.Held(Line::Nodes), 60u);
        std::vector<CAccountCharge> kept;
        kept.push_back(account.Take(Line::Nodes, 40));
        EXPECT_TRUE(kept.back());
        EXPECT_EQ(account.Held(Line::Nodes), 100u);
        CAccountCharge moved = std::move(a);
        EXPECT_EQ(account.Held(Line::Nodes), 100u);
        moved.Reset();
        EXPECT_EQ(account.Held(Line::Nodes), 40u);
        EXPECT_TRUE(account.Take(Line::HelpCharacters, 50));
        EXPECT_EQ(account.Held(Line::HelpCharacters), 0u);
        CAccountCharge tags = account.Take(Line::HelpTags, 5);
        EXPECT_FALSE(account.Take(Line::HelpTags, 1));
        EXPECT_EQ(account.Held(Line::Nodes), 40u);
    }
    for (const Line line : {Line::Nodes, Line::HelpCharacters, Line::HelpTags}) {
        EXPECT_EQ(account.Held(line), 0u);
    }

    // What a parse took from the node budget passes to a charge.
    ASSERT_TRUE(account.Nodes().Take(30));
    {
        const CAccountCharge parsed = account.AdoptNodes(30);
        EXPECT_EQ(account.Held(Line::Nodes), 30u);
    }
    EXPECT_EQ(account.Held(Line::Nodes), 0u);

    CAccountCharge outliving;
    {
        CDocumentAccount gone({10, 10, 10});
        outliving = gone.Take(Line::Nodes, 10);
    }
    EXPECT_EQ(outliving.Amount(), 10u);
    outliving.Reset();
}

} // namespace
