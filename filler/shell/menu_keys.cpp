#include "filler/shell/menu_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcutEvent>

CMenuChordKeys::CMenuChordKeys(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool CMenuChordKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Keys are looked at where a widget receives them, in the order in
    // which they reach the program's widgets (the window's own delivery
    // comes first and may be held back for a while).
    switch (event->type()) {
    case QEvent::Shortcut:
        // A shortcut with Alt (a menu's key among them) works before any
        // key event of its chord is delivered.
        if (const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
            !keys.isEmpty() && keys[0].keyboardModifiers().testFlag(Qt::AltModifier)) {
            m_chordAlt = true;
        }
        break;
    case QEvent::KeyRelease:
        if (watched->isWidgetType() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
            m_chordAlt = false;
        }
        break;
    case QEvent::KeyPress:
        if (m_chordAlt && watched->isWidgetType() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt
            && qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // The menu's own chord: it opened the menu, it does not close it.
            m_chordAlt = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
