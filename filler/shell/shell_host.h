// The program's services to the layers below it: the model's host, the
// document layer's host and the script layer's host, over the main frame and
// the settings, with the program's one message sink (message boxes); script
// problems go to the status bar and the log instead.
#pragma once

#include "filler/document/document_host.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/script/script_host.h"

class CPXTMainFrame;
class CShellSettings;
class QWidget;

// Shows each message in a message box over the main window.
class CMessageBoxSink final : public IMessageSink {
public:
    void SetParent(QWidget* parent) { m_parent = parent; }
    MessageAnswer ShowMessage(const UserMessage& message) override;

private:
    QWidget* m_parent = nullptr;
};

class CShellHost final : public IModelHost, public IDocumentHost, public IScriptHost {
public:
    CShellHost(CShellSettings& settings, IMessageSink& sink);

    // The main frame, once it exists (null again before it goes).
    void SetFrame(CPXTMainFrame* frame) { m_frame = frame; }

    // Both layers share the one sink.
    IMessageSink& Messages() override { return m_sink; }

    // IModelHost
    int GetScreenDpiX() const override;
    QDateTime CurrentDateTime() const override;
    void SetWaitCursor(bool wait) override;

    // IDocumentHost
    IModelHost& ModelHost() override { return *this; }
    std::optional<QString> AskPassword(const PasswordDialogOptions& options) override;
    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override;
    QString SchemaFolder() override;
    void SetServerForm(int flag) override;
    // The script layer's host, as the package document asks for it.
    IScriptHost& ScriptHost() { return *this; }

    // IScriptHost: the problem's text in the main frame's status bar (while
    // there is a frame) and in the log ("tessilo.script").
    void ReportScriptProblem(const ScriptProblem& problem) override;

private:
    CShellSettings& m_settings;
    IMessageSink& m_sink;
    CPXTMainFrame* m_frame = nullptr;
    int m_waitCursors = 0;
};
