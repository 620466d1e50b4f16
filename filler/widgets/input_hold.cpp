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
    if (!widget || (m_open && (widget == m_open || m_open->isAncestorOf(widget)))) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken here, so that no shortcut of another window fires.
        event->accept();
    }
    return true;
}
