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

// The resolution of page pixels on the screen. The form view draws in Qt's
// device-independent pixels, 96 to the inch whatever the desktop's logical
// resolution (Qt folds a larger one into the device pixel ratio), and the
// layouts under the controls are drawn at that resolution too: controls
// placed at any other would drift from them.
inline constexpr int kScreenDpi = 96;

class IModelHost {
public:
    virtual ~IModelHost() = default;

    // The sink of the model's message boxes.
    virtual IMessageSink& Messages() = 0;

    // The display's horizontal resolution in dots per inch: the resolution
    // of the view's pixels (kScreenDpi), also while printing.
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
