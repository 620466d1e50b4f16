// What the form model asks of the program around it.
//
// Each layer's services live in one `<layer>_host.h` as one I-prefixed
// interface; they are injected from above and the shell implements them all.
// The model's are the message sink, the screen resolution, the clock and the
// wait cursor. A form receives its host at construction or through
// CForm::SetHost and passes it down to its pages, its data model and its
// data document; a model object without one uses QuietModelHost().
#pragma once

#include "filler/model/message_sink.h"

#include <QDateTime>

class IModelHost {
public:
    virtual ~IModelHost() = default;

    // The sink of the model's message boxes.
    virtual IMessageSink& Messages() = 0;

    // The display's horizontal resolution in dots per inch (96 while the
    // active document is being printed).
    virtual int GetScreenDpiX() const = 0;

    // Now, in local time.
    virtual QDateTime CurrentDateTime() const = 0;

    // Shows or ends the wait cursor.
    virtual void SetWaitCursor(bool wait) = 0;
};

// The host of model objects that were given none: 96 dpi, the system clock,
// no wait cursor, and messages that nobody sees (answered with the first
// button: Ok or Yes).
IModelHost& QuietModelHost();
