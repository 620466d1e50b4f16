#include "filler/model/model_host.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/model_test_support.h"
#include "filler/model/string_table.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelHost, MessagesReachTheInstalledSinkWithIdAndArguments)
{
    CFakeModelHost host;
    {
        ScopedModelHost scope(host);
        host.m_sink.m_answers.push_back(MessageAnswer::No);
        EXPECT_EQ(ShowModelMessage(
                      IDS_PAGE_INVALID_DATA, {QStringLiteral("Page %2")}, MessageIcon::Error, MessageButtons::YesNo),
            MessageAnswer::No);
        EXPECT_EQ(&GetModelHost(), &host);
    }
    EXPECT_NE(&GetModelHost(), &host);
    ASSERT_EQ(host.Messages().size(), 1u);
    const ModelMessage& message = host.Messages().front();
    EXPECT_EQ(message.stringId, IDS_PAGE_INVALID_DATA);
    EXPECT_EQ(message.arguments, QStringList({"Page %2"}));
    EXPECT_EQ(message.text, QStringLiteral("Page %2 (invalid data)\n"));
    EXPECT_EQ(message.icon, MessageIcon::Error);
}

TEST(ModelHost, DefaultHostIsQuiet)
{
    EXPECT_EQ(GetModelHost().GetScreenDpiX(), 96);
    EXPECT_EQ(GetModelHost().GetActiveForm(), nullptr);
    EXPECT_EQ(ShowModelMessage(IDS_LINKED_DATASETS), MessageAnswer::Ok);
}

TEST(StringTable, TextsAndFormatting)
{
    EXPECT_EQ(MonthFullName(3), QStringLiteral("March"));
    EXPECT_EQ(MonthShortName(12), QStringLiteral("Dec"));
    EXPECT_EQ(MonthFullName(0), QString());
    EXPECT_EQ(MonthFullName(13), QString());
    EXPECT_EQ(LoadModelString(1), QString());
    EXPECT_EQ(LoadModelString(IDS_DEFAULT_DECIMAL_POINT), QStringLiteral(","));
    EXPECT_EQ(FormatModelString(IDS_NUMBER_TYPE_DESCRIPTION, {"12", "0", "", ""}),
        QStringLiteral("Number, Precision = 12, Scale = 0, Min-Range = , Max-Range = "));
    EXPECT_EQ(FormatModelText(QStringLiteral("%1-%2-%3%"), {"a%2", "b"}), QStringLiteral("a%2-b-%3%"));
}

} // namespace
