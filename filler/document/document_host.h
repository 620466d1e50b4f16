// What the package document layer asks of the program around it.
//
// Each layer's services live in one `<layer>_host.h` as one I-prefixed
// interface; they are injected from above and the shell implements them all.
// The document layer's are the program's one message sink (its texts are
// the string table's, filler/model/string_table.h), settings, the schema
// folder, the password question and the main frame's server-form flag. Tests implement it with
// CTestHost (test_host.h), the package tool with the console.
#pragma once

#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"

#include <QString>
#include <QVariant>

#include <optional>

// How the password dialog behaves.
struct PasswordDialogOptions {
    bool reentry = false; // "Please reenter the password." as its prompt
    bool sameCharacterCheck = false; // refuse texts of one repeated character
    bool minimumLength = false; // refuse texts of at most one character
};

class IDocumentHost {
public:
    virtual ~IDocumentHost() = default;

    // The sink of this layer's message boxes (a message box with an OK
    // button in the program).
    virtual IMessageSink& Messages() = 0;

    // The host of the model objects this layer makes (the form and its data
    // when a package is opened).
    virtual IModelHost& ModelHost() = 0;

    // Asks for a password; nothing when the user cancels. The dialog applies
    // the rules of CEncryptionPassword before it closes with OK.
    virtual std::optional<QString> AskPassword(const PasswordDialogOptions& options) = 0;

    // The program's setting under key ("Section/Name"), or the default.
    virtual QVariant ReadSetting(const QString& key, const QVariant& defaultValue) = 0;

    // The folder that holds the XML schema files.
    virtual QString SchemaFolder() = 0;

    // The main frame's server-form flag, set by the form loaders.
    virtual void SetServerForm(int flag) = 0;
};
