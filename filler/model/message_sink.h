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

    // Shows the message and returns the user's answer. Within work that
    // holds its messages back (CMessageHold), a message that asks nothing
    // waits for the work's end and is answered Ok at once.
    MessageAnswer ShowMessage(const UserMessage& message);

    // Shows the string-table text `stringId` (string_table.h, translated)
    // with its %1, %2 ... filled from `arguments`; `end` as in UserMessage.
    MessageAnswer Show(int stringId, const QStringList& arguments = {}, MessageIcon icon = MessageIcon::None,
        MessageButtons buttons = MessageButtons::Ok, std::function<void()>* end = nullptr);
    // A question whose Yes replaces or deletes what the person has (the
    // records, a record's values or attachments, a file): it opens with the
    // keyboard on No, so that a Return alone loses nothing.
    MessageAnswer AskBeforeLoss(int stringId, const QStringList& arguments = {},
        MessageButtons buttons = MessageButtons::YesNo, std::function<void()>* end = nullptr);

protected:
    // Shows the message now (a box, a line, a record) and returns the
    // answer.
    virtual MessageAnswer ShowNow(const UserMessage& message) = 0;
};

// Work that a box must not interrupt holds back what it tells while this
// lives: a save and the commit of a record within it, whose box would run
// the window's events (a paint, a turn of the save) in the middle of the
// work. A message that asks nothing (Ok its only button) waits, and the
// messages that waited are shown in their order once the outermost hold has
// ended, after the work and whatever held the input back during it (declare
// the hold before those). A question cannot wait for an answer: work asks
// its questions before it begins. Holds nest; each thread has its own.
class CMessageHold {
public:
    CMessageHold();
    ~CMessageHold();
    CMessageHold(const CMessageHold&) = delete;
    CMessageHold& operator=(const CMessageHold&) = delete;

    // Whether a hold lives on this thread.
    static bool Active();
};
