// A document host for tests: the recording message sink of every layer's
// tests, settings from a map, a schema folder and the server-form flag.
#pragma once

#include "filler/document/document_host.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"
#include "testing/scoped_file_size_limit.h"

#include <QHash>

#include <vector>

class CTestHost : public IDocumentHost {
public:
    IMessageSink& Messages() override { return sink; }

    QVariant ReadSetting(const QString& key, const QVariant& defaultValue) override
    {
        return settings.value(key, defaultValue);
    }

    QString SchemaFolder() override { return schemaFolder; }
    void SetServerForm(int flag) override { serverForm = flag; }

    bool Saw(int stringId) const { return sink.Saw(stringId); }

    CRecordingMessageSink sink;
    std::vector<UserMessage>& messages = sink.m_messages; // what the sink received
    QHash<QString, QVariant> settings;
    QString schemaFolder;
    int serverForm = -1;
};

using tesstest::ScopedFileSizeLimit;
