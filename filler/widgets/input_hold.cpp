#include "filler/widgets/input_hold.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

CInputHold::CInputHold(QWidget* open)
    : m_open(open)
{
    qApp->installEventFilter(this);
}

CInputHold::~CInputHold()
{
    qApp->removeEventFilter(this);
}

bool CInputHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
        break;
    default:
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    // A pop-up (a completer's list, a drop-down) is open over the window
    // that opened it, which has the input.
    if (!widget || widget->window()->windowType() == Qt::Popup) {
        return false;
    }
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == m_open) {
            return false;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken here, so that no shortcut of another window fires.
        event->accept();
    }
    return true;
}
