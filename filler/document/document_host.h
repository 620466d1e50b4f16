// What the package document layer asks of the program around it.
//
// Each layer's services live in one `<layer>_host.h` as one I-prefixed
// interface; they are injected from above and the shell implements them all.
// The document layer's are the program's one message sink (its texts are
// the string table's, filler/model/string_table.h), settings, the schema
// folder and the main frame's server-form flag. Tests implement it with
// CTestHost (test_host.h), the package tool with the console.
#pragma once

#include "filler/model/message_sink.h"

#include <QString>
#include <QVariant>

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;

    // The sink of this layer's message boxes (a message box with an OK
    // button in the program).
    virtual IMessageSink& Messages() = 0;

    // The program's setting under key ("Section/Name"), or the default.
    virtual QVariant ReadSetting(const QString& key, const QVariant& defaultValue) = 0;

    // The folder that holds the XML schema files.
    virtual QString SchemaFolder() = 0;

    // The main frame's server-form flag, set by the form loaders.
    virtual void SetServerForm(int flag) = 0;
};
