#include "filler/model/model_host.h"

#include "filler/model/string_table.h"

namespace {

class CQuietMessageSink final : public IMessageSink {
public:
    MessageAnswer ShowMessage(const ModelMessage& message) override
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

class CDefaultModelHost final : public IModelHost {
public:
    int GetScreenDpiX() const override { return 96; }
    IMessageSink& GetMessageSink() override { return m_sink; }
    QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime(); }
    CForm* GetActiveForm() const override { return nullptr; }
    bool HasActiveDocument() const override { return false; }
    void SelectInstance(int) override { }
    void EvaluateConditions() override { }
    bool EvaluateCondition(const CCondition&) override { return true; }
    QString GetScriptErrorText() const override { return {}; }
    void SetWaitCursor(bool) override { }

private:
    CQuietMessageSink m_sink;
};

CDefaultModelHost& DefaultHost()
{
    static CDefaultModelHost host;
    return host;
}

IModelHost* g_host = nullptr;

} // namespace

QString IModelHost::LoadString(int id) const
{
    return LoadModelString(id);
}

IModelHost& GetModelHost()
{
    return g_host ? *g_host : DefaultHost();
}

IModelHost* SetModelHost(IModelHost* host)
{
    IModelHost* previous = g_host;
    g_host = host;
    return previous;
}

MessageAnswer ShowModelMessage(int stringId, const QStringList& arguments, MessageIcon icon, MessageButtons buttons)
{
    IModelHost& host = GetModelHost();
    ModelMessage message;
    message.stringId = stringId;
    message.arguments = arguments;
    message.text = FormatModelText(host.LoadString(stringId), arguments);
    message.icon = icon;
    message.buttons = buttons;
    return host.GetMessageSink().ShowMessage(message);
}
