// The document host of the package tool: messages go to standard error (or,
// while quiet, into a list), the password comes from the command line,
// settings from the program's settings file.
#pragma once

#include "filler/document/document_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTextStream>

#include <cstdio>

class CConsoleHost : public CDocumentHost {
public:
    void ShowMessage(MessageId id, const QStringList& args = {}) override
    {
        const QString text = FormatMessage(id, args).trimmed();
        if (quiet) {
            quietMessages.append(text);
            return;
        }
        QTextStream err(stderr);
        err << "pxtp: " << text << Qt::endl;
    }

    std::optional<QString> AskPassword(const PasswordDialogOptions&) override
    {
        if (password.isEmpty()) {
            return std::nullopt;
        }
        return password;
    }

    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override
    {
        // The settings of the program, when it has any.
        QSettings settings(
            QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvane"), QStringLiteral("PXT Rerori"));
        return settings.value(key, defaultValue);
    }

    QString SchemaFolder() override { return QDir(QCoreApplication::applicationDirPath()).filePath("schemas"); }

    void SetServerForm(int) override { }

    QString password;
    bool quiet = false;
    QStringList quietMessages;
};
