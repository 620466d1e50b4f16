// The record state of a package document, as the main frame's Record bar
// (the instance number box and the count beside it) and its Actions bar
// show it: the current instance and the count of the data document, whether
// the box can be typed into, and the Actions bar's attachment entries.
//
// The document publishes its state after every change of it; the frame
// observes the state of the active document, as its page and zoom bars
// observe the navigator of the active view, and sends the number typed into
// the box back as a value. Neither the document nor its host drives or
// reads a widget of the frame.
#pragma once

#include <QObject>

struct RecordState {
    // A document with a form; without one there is no instance to show and
    // the Actions bar has no attachment entries.
    bool hasForm = false;
    int index = 0; // the current instance, 1-based (0: none)
    int count = 0; // the instances of the data document
    bool multiInstance = false; // a number can be typed into the box
    bool attachmentsAllowed = false; // the form allows attachments
    int attachmentCount = 0; // of the current instance

    bool operator==(const RecordState&) const = default;
};

class CRecordStateSource final : public QObject {
    Q_OBJECT
public:
    explicit CRecordStateSource(QObject* parent = nullptr);

    const RecordState& GetState() const { return m_state; }
    // Keeps the state and tells the observers, even when it stays the same:
    // the box then shows it again in place of what was typed.
    void Publish(const RecordState& state);
    // A number the user typed into the instance box, for the document.
    void EnterNumber(int number) { emit numberEntered(number); }

signals:
    void stateChanged(const RecordState& state);
    void numberEntered(int number);

private:
    RecordState m_state;
};
