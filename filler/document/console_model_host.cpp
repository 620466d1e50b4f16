/*
 * Installs a console model host for as long as a CConsoleModelHost lives. Construction passes a
 * new CHost to SetModelHost and keeps the host that call returns; destruction puts that host back.
 */
#include "filler/document/console_model_host.h"

#include "filler/model/model_host.h"

#include <QTextStream>

#include <cstdio>

class CConsoleModelHost::CHost final : public IModelHost, public IMessageSink {
public:
    explicit CHost(const QString& prefix)
        : m_prefix(prefix)
    {
    }
    int GetScreenDpiX() const override { return 96; }
    IMessageSink& GetMessageSink() override { return *this; }
    QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime(); }
    CForm* GetActiveForm() const override { return nullptr; }
    bool HasActiveDocument() const override { return false; }
    void SelectInstance(int) override { }
    void EvaluateConditions() override { }
    bool EvaluateCondition(const CCondition&) override { return true; }
    QString GetScriptErrorText() const override { return {}; }
    void SetWaitCursor(bool) override { }
    MessageAnswer ShowMessage(const ModelMessage& message) override
    {
        // Every message answers Ok, so a question from the model never receives Cancel.
        QTextStream(stderr) << m_prefix << message.text << Qt::endl;
        return MessageAnswer::Ok;
    }

private:
    QString m_prefix;
};

CConsoleModelHost::CConsoleModelHost(const QString& prefix)
    : m_host(std::make_unique<CHost>(prefix))
    , m_previous(SetModelHost(m_host.get()))
{
}

CConsoleModelHost::~CConsoleModelHost()
{
    // Restoring the previous host means nested objects must be destroyed in reverse order of
    // construction.
    SetModelHost(m_previous);
}
