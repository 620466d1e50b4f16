// The one message sink of the tests of every layer: it records each message
// (id, arguments, text, icon, buttons) and answers from a queue of preset
// answers, then with the first button (Ok, or Yes for a question).
#pragma once

#include "filler/model/message_sink.h"

#include <QTranslator>

#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRecordingMessageSink final : public IMessageSink {
public:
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
    // Answers a message by what it asks, before the queue (none: the queue
    // answers).
    std::function<std::optional<MessageAnswer>(const UserMessage&)> m_answerBy;

protected:
    MessageAnswer ShowNow(const UserMessage& message) override
    {
        m_messages.push_back(message);
        if (m_answerBy) {
            if (const std::optional<MessageAnswer> answer = m_answerBy(message)) {
                return *answer;
            }
        }
        if (!m_answers.empty()) {
            const MessageAnswer answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return message.buttons == MessageButtons::YesNo || message.buttons == MessageButtons::YesNoCancel
            ? MessageAnswer::Yes
            : MessageAnswer::Ok;
    }
};

// Answers every text of the context "Strings" in brackets (or between the
// marks given) and records the contexts it was asked for.
class CBracketTranslator final : public QTranslator {
public:
    CBracketTranslator() = default;
    CBracketTranslator(const QString& open, const QString& close)
        : m_open(open)
        , m_close(close)
    {
    }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        m_contexts.insert(context);
        return std::string(context) == "Strings" ? m_open + QString::fromUtf8(sourceText) + m_close : QString();
    }
    bool isEmpty() const override { return false; }

    mutable std::set<std::string> m_contexts;

private:
    QString m_open = QStringLiteral("[");
    QString m_close = QStringLiteral("]");
};
