// The program's one message sink: every message box of every layer reaches
// the user through it, as a string-table id with its arguments.
//
// The sink is handed out by each layer's host (IModelHost::Messages,
// IDocumentHost::Messages); the shell implements it with message boxes,
// tools print to standard error, and tests record what they receive
// (message_sink_test_support.h).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// One message box: the string-table id with its arguments, and the text made
// from them (what the user reads).
struct UserMessage {
    int stringId = 0;
    QStringList arguments;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // The button that has the keyboard as the box opens (Return answers
    // it); none: the first.
    std::optional<MessageAnswer> defaultAnswer;
    // Where set, a question within work under way that a close of the main
    // window must be able to end (output asking about its file): the box
    // does not block the main window, and while it is up *end holds what
    // closes it as its close button does, for the work to call when it ends
    // meanwhile (empty otherwise).
    std::function<void()>* end = nullptr;
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;

    // Shows the message and returns the user's answer.
    virtual MessageAnswer ShowMessage(const UserMessage& message) = 0;

    // Shows the string-table text `stringId` (string_table.h, translated)
    // with its %1, %2 ... filled from `arguments`; `end` as in UserMessage.
    MessageAnswer Show(int stringId, const QStringList& arguments = {}, MessageIcon icon = MessageIcon::None,
        MessageButtons buttons = MessageButtons::Ok, std::function<void()>* end = nullptr);
    // A question whose Yes replaces or deletes what the person has (the
    // records, a record's values or attachments, a file): it opens with the
    // keyboard on No, so that a Return alone loses nothing.
    MessageAnswer AskBeforeLoss(int stringId, const QStringList& arguments = {},
        MessageButtons buttons = MessageButtons::YesNo, std::function<void()>* end = nullptr);
};
