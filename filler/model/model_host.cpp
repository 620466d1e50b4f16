/*
 * Provides the quiet host as one function-local static, so every model object without a host
 * shares a single instance and its sink; that sink shows nothing and answers YesNo and YesNoCancel
 * boxes with Yes and all others with Ok.
 */
#include "filler/model/model_host.h"

namespace {

class CQuietMessageSink final : public IMessageSink {
protected:
    MessageAnswer ShowNow(const UserMessage& message) override
    {
        switch (message.buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::Yes;
        default:
            return MessageAnswer::Ok;
        }
    }
};

class CQuietModelHost final : public IModelHost {
public:
    IMessageSink& Messages() override { return m_sink; }
    int GetScreenDpiX() const override { return kScreenDpi; }
    QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime(); }
    void SetWaitCursor(bool) override { }

private:
    CQuietMessageSink m_sink;
};

} // namespace

IModelHost& QuietModelHost()
{
    static CQuietModelHost host;
    return host;
}
