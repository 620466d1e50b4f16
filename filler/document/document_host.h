// What the package document layer needs of the application around it: a
// message sink, the password dialog, settings and the program's folders. The
// shell implements it with message boxes, a dialog and QSettings; tests and
// the package tool implement it with fakes or the console.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Every message this layer shows. The English text of each id is
// MessageText(id); arguments fill its %1, %2 ...
enum class MessageId {
    KeyCannotBeEmpty,
    UnsupportedInputFileSize,
    EncryptionFailed,
    PackageHeaderDamaged,
    PackagePaddingDamaged,
    PackageTooLarge,
    CouldNotCreateMemoryFile,
    FileCouldNotBeSaved,
    FailedToSaveAsUtf8,
    PasswordTooShort,
    PasswordSameCharacter,
    PasswordTooLong,
    XmlParseError,
    ZipError,
    PackageMemberLost,
};

// The system's own text of a message, untranslated, with %1 ... for its
// arguments.
const char* MessageText(MessageId id);
// The text with its arguments filled in (translated through Qt when a
// translation is loaded).
QString FormatMessage(MessageId id, const QStringList& args = {});

// How the password dialog behaves.
struct PasswordDialogOptions {
    bool reentry = false; // "Please reenter the password." as its prompt
    bool sameCharacterCheck = false; // refuse texts of one repeated character
    bool minimumLength = false; // refuse texts of at most one character
};

class CDocumentHost {
public:
    virtual ~CDocumentHost() = default;

    // Shows a message with an OK button (a message box in the program).
    virtual void ShowMessage(MessageId id, const QStringList& args = {}) = 0;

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
