// A model host for tests: 96 dpi, a fixed clock, no display, and a message
// sink that records every message and answers from a queue.
#pragma once

#include "filler/model/model_host.h"

#include <deque>
#include <vector>

class CRecordingMessageSink final : public IMessageSink {
public:
    MessageAnswer ShowMessage(const ModelMessage& message) override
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

    std::vector<ModelMessage> m_messages;
    std::deque<MessageAnswer> m_answers; // the next answers; Ok or Yes when empty
};

class CFakeModelHost final : public IModelHost {
public:
    int GetScreenDpiX() const override { return m_dpi; }
    IMessageSink& GetMessageSink() override { return m_sink; }
    QDateTime CurrentDateTime() const override { return m_now; }
    CForm* GetActiveForm() const override { return m_activeForm; }
    bool HasActiveDocument() const override { return m_hasDocument; }
    void SelectInstance(int number) override { m_selectedInstances.push_back(number); }
    void EvaluateConditions() override { ++m_conditionEvaluations; }
    bool EvaluateCondition(const CCondition&) override { return m_conditionResult; }
    QString GetScriptErrorText() const override { return m_scriptErrors; }
    void SetWaitCursor(bool wait) override { m_waitCursor = wait; }

    const std::vector<ModelMessage>& Messages() const { return m_sink.m_messages; }

    int m_dpi = 96;
    QDateTime m_now = QDateTime(QDate(2026, 6, 15), QTime(10, 30, 0));
    CRecordingMessageSink m_sink;
    CForm* m_activeForm = nullptr;
    bool m_hasDocument = false;
    std::vector<int> m_selectedInstances;
    int m_conditionEvaluations = 0;
    bool m_conditionResult = true;
    QString m_scriptErrors;
    bool m_waitCursor = false;
};
