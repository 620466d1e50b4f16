#include "filler/document/document_account.h"

#include "filler/document/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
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

// A picture is let go wherever its last copy goes, on any thread: the
// pictures' line takes and gives back as the pictures come and go.
TEST(DocumentAccount, PicturesGiveBackOnAnyThread)
{
    CDocumentAccount account({0, 0, 0, 1000});
    std::vector<CAccountCharge> pictures;
    for (int i = 0; i < 10; ++i) {
        pictures.push_back(account.Take(Line::PicturePixels, 100));
        ASSERT_TRUE(pictures.back()) << i;
    }
    EXPECT_FALSE(account.Take(Line::PicturePixels, 1));
    std::vector<std::thread> threads;
    for (CAccountCharge& picture : pictures) {
        threads.emplace_back([picture = std::move(picture)]() mutable { picture.Reset(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(account.Held(Line::PicturePixels), 0u);
    EXPECT_TRUE(account.Take(Line::PicturePixels, 1000));
}

// The pictures' line is the setting Pictures/MaxDocumentMegapixels in
// pixels; a setting that is no positive number keeps the default of 64
// million, and a huge one stays far inside the count's type.
TEST(DocumentAccount, ThePicturesLineFollowsItsSetting)
{
    struct Case {
        QVariant stored;
        std::uint64_t pixels;
    };
    const Case cases[] = {
        {QVariant(), 64000000},
        {QStringLiteral("3"), 3000000},
        {QStringLiteral("0"), 64000000},
        {QStringLiteral("-5"), 64000000},
        {QStringLiteral("many"), 64000000},
        {QStringLiteral("99999999999999"), (std::uint64_t(1) << 30) * 1000000},
    };
    for (const Case& c : cases) {
        CTestHost host;
        if (c.stored.isValid()) {
            host.settings.insert(QStringLiteral("Pictures/MaxDocumentMegapixels"), c.stored);
        }
        const CDocumentAccount account(CDocumentAccount::LimitsOf(host));
        EXPECT_EQ(account.Limit(Line::PicturePixels), c.pixels) << c.stored.toString().toStdString();
    }
}

// The records of a data document are charged one by one onto one charge:
// each addition fits or takes nothing, and the whole goes back at once. The
// line's limit is Package/MaxDataMiB in MiB (512 by default).
TEST(DocumentAccount, DataIsChargedRecordByRecordOntoOneCharge)
{
    CDocumentAccount account({100, 50, 5, 10, 1000});
    {
        CAccountCharge records = account.Take(Line::Data, 0);
        ASSERT_TRUE(records);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(records.Add(250));
        }
        EXPECT_FALSE(records.Add(1));
        EXPECT_EQ(records.Amount(), 1000u);
        EXPECT_EQ(account.Held(Line::Data), 1000u);
        EXPECT_EQ(account.Held(Line::Nodes), 0u);
        CAccountCharge empty;
        EXPECT_FALSE(empty.Add(1));
    }
    EXPECT_EQ(account.Held(Line::Data), 0u);

    const struct {
        QVariant stored;
        std::uint64_t bytes;
    } cases[] = {
        {QVariant(), std::uint64_t(512) << 20},
        {QStringLiteral("3"), std::uint64_t(3) << 20},
        {QStringLiteral("0"), std::uint64_t(512) << 20},
    };
    for (const auto& c : cases) {
        CTestHost host;
        if (c.stored.isValid()) {
            host.settings.insert(QStringLiteral("Package/MaxDataMiB"), c.stored);
        }
        EXPECT_EQ(CDocumentAccount(CDocumentAccount::LimitsOf(host)).Limit(Line::Data), c.bytes)
            << c.stored.toString().toStdString();
    }
    EXPECT_EQ(CDocumentAccount().Limit(Line::Data), std::uint64_t(512) << 20);
}

} // namespace
