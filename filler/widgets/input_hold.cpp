#include "filler/widgets/input_hold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The holds that live, oldest first (the window's thread only).
std::vector<const CInputHold*>& Holds()
{
    static std::vector<const CInputHold*> holds;
    return holds;
}

std::function<void()>& TurnWatch()
{
    static std::function<void()> watch;
    return watch;
}

// Whether `widget` is `open` or lies in it or in a window it owns.
bool Within(const QWidget* widget, const QWidget* open)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == open) {
            return true;
        }
    }
    return false;
}

// Whether a key presses the button that has the keyboard, or a dialog's
// default or Cancel button, rather than typing or moving.
bool PressesAButton(const QKeyEvent& key)
{
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return false;
    }
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Select:
        return true;
    default:
        return false;
    }
}

// Whether a key only changes what the next key means.
bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

QWidget* HeldWindow()
{
    if (Holds().empty()) {
        return nullptr;
    }
    QWidget* open = Holds().back()->Open();
    return open && open->isVisible() ? open : nullptr;
}

CInputHold::CInputHold(QWidget* open)
    : m_open(open)
{
    Holds().push_back(this);
    qApp->installEventFilter(this);
}

CInputHold::~CInputHold()
{
    qApp->removeEventFilter(this);
    std::erase(Holds(), this);
}

bool CInputHold::IsNewest() const
{
    return !Holds().empty() && Holds().back() == this;
}

bool CInputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && m_keepKeyboard && IsNewest() && m_open && m_open->isVisible()) {
        const auto* window = qobject_cast<QWidget*>(watched);
        if (window && window->isWindow() && window->windowType() != Qt::Popup && !Within(window, m_open)) {
            if (m_unheard) {
                // Taken back before the window's field has the focus; the
                // desktop is asked to follow.
                QWidget* open = m_open->window();
                if (QApplication::activeWindow() == window) {
                    QApplication::setActiveWindow(open);
                    open->activateWindow();
                }
                return QApplication::activeWindow() == open;
            }
            // After the activation at hand is through.
            QMetaObject::invokeMethod(
                m_open,
                [open = m_open] {
                    if (open && open->isVisible() && !open->isActiveWindow()) {
                        open->activateWindow();
                    }
                },
                Qt::QueuedConnection);
        }
        return false;
    }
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
    if (!IsNewest()) {
        return false; // a newer hold decides
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    // A pop-up (a completer's list, a drop-down) is open over the window
    // that opened it, which has the input.
    if (!widget || widget->window()->windowType() == Qt::Popup) {
        return false;
    }
    if (Within(widget, m_open)) {
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken here, so that no shortcut of another window fires.
        event->accept();
    }
    return true;
}

namespace {

int& HoldsHolding()
{
    static int holding = 0;
    return holding;
}

} // namespace

void CAfterWindowHold::Begin(const QWidget& gone)
{
    // It ends itself (Stop, EndWhenReleased); the application owns it
    // meanwhile.
    new CAfterWindowHold(gone);
}

bool CAfterWindowHold::Holding()
{
    return HoldsHolding() > 0;
}

CAfterWindowHold::CAfterWindowHold(const QWidget& gone)
    : QObject(qApp)
{
    for (const QAbstractButton* button : gone.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) {
            m_stood += QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        }
    }
    ++HoldsHolding();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !Within(window, &gone)) {
            m_behind.append(window);
        }
    }
    m_since.start();
    qApp->installEventFilter(this);
    QTimer::singleShot(kHeldFor, this, [this] { Stop(); });
    // A release that never comes (the keyboard taken elsewhere meanwhile)
    // keeps it no longer.
    QTimer::singleShot(kHeldFor * 4, this, [this] { deleteLater(); });
}

bool CAfterWindowHold::Behind(const QWidget* widget) const
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && window->windowType() != Qt::Popup
        && std::any_of(m_behind.begin(), m_behind.end(),
            [window](const QPointer<QWidget>& behind) { return behind.data() == window; });
}

void CAfterWindowHold::Stop()
{
    if (m_holding) {
        m_holding = false;
        --HoldsHolding();
    }
    EndWhenReleased();
}

void CAfterWindowHold::EndWhenReleased()
{
    if (!m_holding && m_keysHeld.empty() && m_buttonsHeld == 0) {
        qApp->removeEventFilter(this);
        deleteLater();
    }
}

bool CAfterWindowHold::eventFilter(QObject* watched, QEvent* event)
{
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) {
        return false; // the window system's window: its widget is asked next
    }
    if (m_holding && m_since.elapsed() >= std::chrono::milliseconds(kHeldFor).count()) {
        Stop();
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held down goes on being held back.
        const bool repeat = key->isAutoRepeat() && m_keysHeld.contains(key->key());
        if (!repeat && (!m_holding || !Behind(widget) || IsModifierKey(key->key()))) {
            return false;
        }
        if (!repeat && !PressesAButton(*key)) {
            if (event->type() == QEvent::KeyPress) {
                Stop(); // typing: the person knows where the keyboard is
            }
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken here, so that no shortcut of the window behind fires.
            event->accept();
            return true;
        }
        m_keysHeld.insert(key->key());
        return true;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!m_keysHeld.contains(key->key())) {
            return false;
        }
        if (!key->isAutoRepeat()) {
            m_keysHeld.erase(key->key());
            EndWhenReleased();
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (!m_holding || !Behind(widget)) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_stood.contains(mouse->globalPosition().toPoint())) {
            Stop(); // a click elsewhere: the person acts on the window behind
            return false;
        }
        m_buttonsHeld |= int(mouse->button());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(m_buttonsHeld & int(mouse->button()))) {
            return false;
        }
        m_buttonsHeld &= ~int(mouse->button());
        EndWhenReleased();
        return true;
    }
    default:
        return false;
    }
}

void OpenHeld(QDialog& dialog)
{
    dialog.setWindowModality(Qt::NonModal);
    // The dialog's own: it goes with the dialog at the latest.
    const QPointer<CInputHold> hold = new CInputHold(&dialog);
    hold->setParent(&dialog);
    hold->KeepTheKeyboard();
    QObject::connect(&dialog, &QDialog::finished, &dialog, [hold] { delete hold.data(); });
    dialog.show();
}

int ExecHeld(QDialog& dialog)
{
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    QObject::connect(&dialog, &QObject::destroyed, &loop, [&loop] { loop.exit(QDialog::Rejected); });
    OpenHeld(dialog);
    return loop.exec(QEventLoop::DialogExec);
}

void GiveWindowTurn()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    if (const std::function<void()> watch = TurnWatch()) {
        watch();
    }
}

void SetTurnWatch(std::function<void()> watch)
{
    TurnWatch() = std::move(watch);
}
