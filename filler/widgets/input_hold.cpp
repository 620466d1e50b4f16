#include "filler/widgets/input_hold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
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

} // namespace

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
