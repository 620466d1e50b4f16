// What the form model asks of the program around it.
//
// The model builds with Qt Core and libxml2 only; its few calls into the
// program (the screen resolution, message boxes, string-table texts, the
// clock, the active form, document and view) go through this interface. The
// program installs its implementation once at start-up; tests install a
// double with a fixed clock, 96 dpi and a recording message sink.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class CForm;
class CCondition;

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// One message box: the string-table id with its arguments, and the text made
// from them (what the user reads).
struct ModelMessage {
    int stringId = 0;
    QStringList arguments;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows the message and returns the user's answer.
    virtual MessageAnswer ShowMessage(const ModelMessage& message) = 0;
};

class IModelHost {
public:
    virtual ~IModelHost() = default;

    // The display's horizontal resolution in dots per inch (96 while the
    // active document is being printed).
    virtual int GetScreenDpiX() const = 0;

    virtual IMessageSink& GetMessageSink() = 0;

    // The string-table text of an id in the user-interface language; by
    // default the model's own table (string_table.h), translated.
    virtual QString LoadString(int id) const;

    // Now, in local time.
    virtual QDateTime CurrentDateTime() const = 0;

    // The form of the active package document, or null.
    virtual CForm* GetActiveForm() const = 0;
    // Whether a package document is active.
    virtual bool HasActiveDocument() const = 0;
    // Makes the 1-based instance current in the active document.
    virtual void SelectInstance(int number) = 0;
    // The active view re-evaluates the conditions of its controls.
    virtual void EvaluateConditions() = 0;
    // The active view's evaluation of a condition against the current data;
    // true when it is met.
    virtual bool EvaluateCondition(const CCondition& condition) = 0;
    // The error messages the form's scripts set ("errorMsg"), as collected by
    // the active document; empty when there are none.
    virtual QString GetScriptErrorText() const = 0;
    // Shows or ends the wait cursor.
    virtual void SetWaitCursor(bool wait) = 0;
};

// The installed host. Without one, a quiet default answers: 96 dpi, the
// system clock, no active document, and messages that nobody sees (answered
// with the first button).
IModelHost& GetModelHost();
// Installs a host (null restores the default) and returns the one before.
IModelHost* SetModelHost(IModelHost* host);

// Installs a host for the life of a scope.
class ScopedModelHost {
public:
    explicit ScopedModelHost(IModelHost& host)
        : m_previous(SetModelHost(&host))
    {
    }
    ~ScopedModelHost() { SetModelHost(m_previous); }
    ScopedModelHost(const ScopedModelHost&) = delete;
    ScopedModelHost& operator=(const ScopedModelHost&) = delete;

private:
    IModelHost* m_previous;
};

// Shows the string-table message `stringId` with its arguments through the
// installed host's message sink.
MessageAnswer ShowModelMessage(int stringId, const QStringList& arguments = {}, MessageIcon icon = MessageIcon::None,
    MessageButtons buttons = MessageButtons::Ok);
