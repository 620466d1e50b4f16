// A model host for tests: 96 dpi, a fixed clock, a recorded wait cursor and
// the recording message sink (its own, or one shared with another layer's
// test host, as the program shares one sink between all layers).
#pragma once

#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host.h"

#include <vector>

class CFakeModelHost final : public IModelHost {
public:
    CFakeModelHost()
        : m_sink(m_ownSink)
    {
    }
    explicit CFakeModelHost(CRecordingMessageSink& sink)
        : m_sink(sink)
    {
    }
    CFakeModelHost(const CFakeModelHost&) = delete;
    CFakeModelHost& operator=(const CFakeModelHost&) = delete;

    IMessageSink& Messages() override { return m_sink; }
    int GetScreenDpiX() const override { return m_dpi; }
    QDateTime CurrentDateTime() const override { return m_now; }
    void SetWaitCursor(bool wait) override { m_waitCursor.push_back(wait); }

    // What the sink received.
    const std::vector<UserMessage>& Shown() const { return m_sink.m_messages; }

    int m_dpi = 96;
    QDateTime m_now = QDateTime(QDate(2026, 6, 15), QTime(10, 30, 0));
    std::vector<bool> m_waitCursor; // every call, in order
    CRecordingMessageSink m_ownSink; // unused when the sink is shared
    CRecordingMessageSink& m_sink;
};
