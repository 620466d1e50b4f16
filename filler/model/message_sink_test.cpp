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

// Within work that holds its messages back, a message that asks nothing
// waits and is answered Ok at once; a question is asked at once. The
// messages that waited come, in their order and each to its own sink, when
// the outermost hold ends, not when a nested one does.
TEST(MessageSink, HeldWorkTellsItsMessagesAfterItsEnd)
{
    CRecordingMessageSink first;
    CRecordingMessageSink second;
    second.m_answers = {MessageAnswer::No};
    {
        const CMessageHold work;
        EXPECT_TRUE(CMessageHold::Active());
        EXPECT_EQ(first.Show(IDS_SAVE_ERRORS, {QString(), QStringLiteral("a")}, MessageIcon::Error), MessageAnswer::Ok);
        {
            const CMessageHold commit;
            EXPECT_EQ(second.Show(IDS_SAVE_NOT_READABLE), MessageAnswer::Ok);
        }
        EXPECT_TRUE(first.m_messages.empty());
        EXPECT_TRUE(second.m_messages.empty());
        EXPECT_EQ(second.Show(IDS_SAVE_FORM_CHANGES, {}, MessageIcon::Question, MessageButtons::YesNoCancel),
            MessageAnswer::No);
        ASSERT_EQ(second.m_messages.size(), 1u);
        EXPECT_EQ(first.Show(IDS_SAVE_NOT_READABLE), MessageAnswer::Ok);
        EXPECT_TRUE(first.m_messages.empty());
    }
    EXPECT_FALSE(CMessageHold::Active());
    ASSERT_EQ(first.m_messages.size(), 2u);
    EXPECT_EQ(first.m_messages[0].stringId, IDS_SAVE_ERRORS);
    EXPECT_EQ(first.m_messages[0].arguments, (QStringList {QString(), QStringLiteral("a")}));
    EXPECT_EQ(first.m_messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(first.m_messages[1].stringId, IDS_SAVE_NOT_READABLE);
    ASSERT_EQ(second.m_messages.size(), 2u);
    EXPECT_EQ(second.m_messages[1].stringId, IDS_SAVE_NOT_READABLE);
    // Without a hold, each message is shown as it comes.
    EXPECT_EQ(first.Show(IDS_SAVE_ERRORS), MessageAnswer::Ok);
    EXPECT_EQ(first.m_messages.size(), 3u);
}

} // namespace
