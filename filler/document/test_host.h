// A document host for tests: records messages, answers password requests
// from a queue and settings from a map.
#pragma once

#include "filler/document/document_host.h"
#include "testing/scoped_file_size_limit.h"

#include <QHash>


#include <deque>
#include <vector>

struct RecordedMessage {
    MessageId id;
    QStringList args;
};

class CTestHost : public CDocumentHost {
public:
    void ShowMessage(MessageId id, const QStringList& args = {}) override { messages.push_back({id, args}); }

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

    bool Saw(MessageId id) const
    {
        for (const auto& m : messages) {
            if (m.id == id) {
                return true;
            }
        }
        return false;
    }

    std::vector<RecordedMessage> messages;
    std::deque<QString> passwords;
    std::vector<PasswordDialogOptions> passwordRequests;
    QHash<QString, QVariant> settings;
    QString schemaFolder;
    int serverForm = -1;
};

using tesstest::ScopedFileSizeLimit;
