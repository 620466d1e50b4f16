// The hosts of the package tool: messages go to standard error (or, while
// quiet, into a list), the password comes from the command line, settings
// from the program's settings file, and the model sees no display (96 dpi).
// One object serves as the document layer's and the model's host, as the
// program's shell does.
#pragma once

#include "filler/document/document_host.h"
#include "filler/document/settings_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>

#include <cstdio>

// Prints each message on standard error, or keeps it while quiet; a question
// is answered with its first button.
class CConsoleMessageSink final : public IMessageSink {
public:
    bool quiet = false;
    QStringList quietMessages;

protected:
    MessageAnswer ShowNow(const UserMessage& message) override
    {
        const QString text = message.text.trimmed();
        if (quiet) {
            quietMessages.append(text);
        } else {
            QTextStream err(stderr);
            err << "pxtp: " << text << Qt::endl;
        }
        return message.buttons == MessageButtons::YesNo || message.buttons == MessageButtons::YesNoCancel
            ? MessageAnswer::Yes
            : MessageAnswer::Ok;
    }
};

class CConsoleHost : public IDocumentHost, public IModelHost {
public:
    IMessageSink& Messages() override { return m_sink; }
    IModelHost& ModelHost() override { return *this; }

    std::optional<QString> AskPassword(const PasswordDialogOptions&) override
    {
        if (password.isEmpty()) {
            return std::nullopt;
        }
        return password;
    }

    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override
    {
        // The settings of the program, when it has any, read by the rules of
        // the one table (filler/document/settings_table.h) at the getters.
        return settings::OpenProgramSettings()->value(key, defaultValue);
    }

    QString SchemaFolder() override { return QDir(QCoreApplication::applicationDirPath()).filePath("schemas"); }

    void SetServerForm(int) override { }

    int GetScreenDpiX() const override { return 96; }
    QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime(); }
    void SetWaitCursor(bool) override { }

    // Keeps messages in quietMessages instead of printing them.
    void SetQuiet(bool quiet) { m_sink.quiet = quiet; }
    const QStringList& QuietMessages() const { return m_sink.quietMessages; }

    QString password;

private:
    CConsoleMessageSink m_sink;
};
