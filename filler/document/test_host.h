// A document host for tests: the recording message sink of every layer's
// tests, passwords from a queue, settings from a map, a schema folder and
// the server-form flag.
#pragma once

#include "filler/document/document_host.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/string_table.h"
#include "testing/scoped_file_size_limit.h"

#include <QHash>

#include <deque>
#include <optional>
#include <vector>

class CTestHost : public IDocumentHost {
public:
    IMessageSink& Messages() override { return sink; }
    IModelHost& ModelHost() override { return modelHost; }

    // Answers with the next of `passwords`, or cancels when none is left.
    std::optional<QString> AskPassword(const PasswordDialogOptions& options) override
    {
        passwordRequests.push_back(options);
        if (passwords.empty()) {
            return std::nullopt;
        }
        QString answer = passwords.front();
        passwords.pop_front();
        return answer;
    }

    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override
    {
        return settings.value(key, defaultValue);
    }

    QString SchemaFolder() override { return schemaFolder; }
    void SetServerForm(int flag) override { serverForm = flag; }

    bool Saw(int stringId) const { return sink.Saw(stringId); }

    CRecordingMessageSink sink;
    CFakeModelHost modelHost {sink}; // shares the sink
    std::vector<UserMessage>& messages = sink.m_messages; // what the sink received
    QHash<QString, QVariant> settings;
    QString schemaFolder;
    int serverForm = -1;
    std::deque<QString> passwords;
    std::vector<PasswordDialogOptions> passwordRequests;
};

using tesstest::ScopedFileSizeLimit;
