#include "filler/model/message_sink.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host.h"
#include "filler/model/model_test_support.h"
#include "filler/model/string_table.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageSink, MessagesCarryIdArgumentsAndTheFilledText)
{
    CRecordingMessageSink sink;
    sink.m_answers.push_back(MessageAnswer::No);
    EXPECT_EQ(sink.Show(IDS_PAGE_INVALID_DATA, {QStringLiteral("Page %2")}, MessageIcon::Error, MessageButtons::YesNo),
        MessageAnswer::No);
    ASSERT_EQ(sink.m_messages.size(), 1u);
    const UserMessage& message = sink.m_messages.front();
    EXPECT_EQ(message.stringId, IDS_PAGE_INVALID_DATA);
    EXPECT_EQ(message.arguments, QStringList({"Page %2"}));
    EXPECT_EQ(message.text, QStringLiteral("Page %2 (invalid data)\n"));
    EXPECT_EQ(message.icon, MessageIcon::Error);
    EXPECT_EQ(message.buttons, MessageButtons::YesNo);
    EXPECT_TRUE(sink.Saw(IDS_PAGE_INVALID_DATA));
    EXPECT_FALSE(sink.Saw(IDS_LINKED_DATASETS));

    // Without a preset answer the first button answers.
    EXPECT_EQ(sink.Show(IDS_SAVE_ERRORS, {}, MessageIcon::Question, MessageButtons::YesNoCancel), MessageAnswer::Yes);
    EXPECT_EQ(sink.Show(IDS_UNKNOWN_CONTROL), MessageAnswer::Ok);
}

TEST(MessageSink, QuietHostAnswersWithTheFirstButton)
{
    IModelHost& quiet = QuietModelHost();
    EXPECT_EQ(quiet.GetScreenDpiX(), 96);
    EXPECT_EQ(quiet.Messages().Show(IDS_LINKED_DATASETS), MessageAnswer::Ok);
    EXPECT_EQ(quiet.Messages().Show(IDS_LINKED_DATASETS, {}, MessageIcon::Question, MessageButtons::YesNo),
        MessageAnswer::Yes);
}

} // namespace
