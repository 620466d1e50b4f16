/*
 * Keeps the English source text for each message id and builds the message that is shown from it.
 * MessageText only marks the texts for extraction in the "Message" context. FormatMessage
 * translates them in that same context at run time and then fills the markers %1 to %9 with its
 * arguments.
 */
#include "filler/document/document_host.h"

#include <QCoreApplication>

// QT_TRANSLATE_NOOP returns its text unchanged, so each pointer refers to a string literal that
// lives for the whole program. The context named here must match the one FormatMessage passes to
// translate, or no translation is found.
const char* MessageText(MessageId id)
{
    switch (id) {
    case MessageId::KeyCannotBeEmpty:
        return QT_TRANSLATE_NOOP("Message", "Key cannot be empty");
    case MessageId::UnsupportedInputFileSize:
        return QT_TRANSLATE_NOOP("Message", "Unsupported input File size");
    case MessageId::EncryptionFailed:
        return QT_TRANSLATE_NOOP("Message", "Encryption failed!");
    case MessageId::PackageHeaderDamaged:
        return QT_TRANSLATE_NOOP("Message", "The package header is damaged: it is not a form package.");
    case MessageId::PackagePaddingDamaged:
        return QT_TRANSLATE_NOOP(
            "Message", "The decrypted data end in an invalid padding: the key is wrong or the file is damaged.");
    case MessageId::PackageTooLarge:
        return QT_TRANSLATE_NOOP("Message", "The file '%1' is too large to be read into memory.");
    case MessageId::CouldNotCreateMemoryFile:
        return QT_TRANSLATE_NOOP("Message", "Could not create the memory file.");
    case MessageId::FileCouldNotBeSaved:
        return QT_TRANSLATE_NOOP("Message", "The dokument\n'%1'\ncould not be saved:\n\n%2");
    case MessageId::FailedToSaveAsUtf8:
        return QT_TRANSLATE_NOOP("Message", "Failed to save as UTF-8 encoded file.");
    case MessageId::PasswordTooShort:
        return QT_TRANSLATE_NOOP("Message", "Password should contain more than one character.");
    case MessageId::PasswordSameCharacter:
        return QT_TRANSLATE_NOOP("Message", "Password should not contain same character.");
    case MessageId::PasswordTooLong:
        return QT_TRANSLATE_NOOP("Message", "Please enter no more than %1 characters.");
    case MessageId::XmlParseError:
        return QT_TRANSLATE_NOOP(
            "Message", "Error:\nCode = 0x%1\nSource = Line : %2; Char : %3\nError Description = %4\n");
    case MessageId::ZipError:
        return QT_TRANSLATE_NOOP("Message", "The archive '%1' could not be read or written: %2");
    case MessageId::PackageMemberLost:
        return QT_TRANSLATE_NOOP("Message",
            "The member '%1' could not be read when the package was opened, and its stored bytes are not at hand: "
            "the package '%2' is not saved, so that nothing of it is lost.");
    }
    // Reached only for a value that no case above names.
    return "";
}

QString FormatMessage(MessageId id, const QStringList& args)
{
    // One pass, so that a "%1" inside an argument stays as it is.
    const QString pattern = QCoreApplication::translate("Message", MessageText(id));
    QString text;
    text.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9') {
            // The index is zero-based, so "%3" picks args[2]. Only one digit is read: "%12"
            // becomes argument 1 followed by a literal "2".
            const qsizetype index = pattern[i + 1].unicode() - u'1';
            // A marker without an argument stays in the text as written: "%2" given a single
            // argument is copied as "%2".
            if (index < args.size()) {
                text += args[index];
                // Steps over the digit whose argument was just inserted.
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}
