// The one message sink of the tests of every layer: it records each message
// (id, arguments, text, icon, buttons) and answers from a queue of preset
// answers, then with the first button (Ok, or Yes for a question).
#pragma once

#include "filler/model/message_sink.h"

#include <deque>
#include <vector>

class CRecordingMessageSink final : public IMessageSink {
public:
    MessageAnswer ShowMessage(const UserMessage& message) override
    {
        m_messages.push_back(message);
        if (!m_answers.empty()) {
            const MessageAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return message.buttons == MessageButtons::YesNo || message.buttons == MessageButtons::YesNoCancel
            ? MessageAnswer::Yes
            : MessageAnswer::Ok;
    }

    // Whether a message of that id was shown.
    bool Saw(int stringId) const
    {
        for (const UserMessage& message : m_messages) {
            if (message.stringId == stringId) {
                return true;
            }
        }
        return false;
    }

    std::vector<UserMessage> m_messages;
    std::deque<MessageAnswer> m_answers; // the next answers
};
