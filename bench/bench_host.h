// The document and model services a benchmark gives the document layer:
// messages go to standard error with the benchmark's name, questions get
// their defaults, schemas come from beside the program.
#pragma once

#include "filler/document/document_host.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

class CBenchHost final : public IDocumentHost, public IModelHost, public IMessageSink {
public:
    explicit CBenchHost(const char* name)
        : m_name(name)
    {
    }
    IMessageSink& Messages() override { return *this; }
    IModelHost& ModelHost() override { return *this; }
    int GetScreenDpiX() const override { return 96; }
    QDateTime CurrentDateTime() const override { return QDateTime::currentDateTime(); }
    void SetWaitCursor(bool) override { }
    std::optional<QString> AskPassword(const PasswordDialogOptions&) override { return std::nullopt; }
    QVariant ReadSetting(const QString&, const QVariant& defaultValue) override { return defaultValue; }
    QString SchemaFolder() override { return QDir(QCoreApplication::applicationDirPath()).filePath("schemas"); }
    void SetServerForm(int) override { }

protected:
    MessageAnswer ShowNow(const UserMessage& message) override
    {
        std::fprintf(stderr, "%s: %s\n", m_name, message.text.toLocal8Bit().constData());
        return MessageAnswer::Ok;
    }

private:
    const char* m_name;
};
