/*
 * Moves keyboard focus round the panes that a callback lists afresh at each call, passing over
 * null, hidden and disabled ones; the parent window says which widget has focus.
 */
#include "filler/shell/pane_keys.h"

#include <QWidget>

#include <algorithm>

CPaneKeys::CPaneKeys(QWidget& window, Panes panes)
    : QObject(&window)
    , m_window(window)
    , m_panes(std::move(panes))
{
}

void CPaneKeys::Move(bool backwards)
{
    std::vector<QWidget*> panes = m_panes();
    std::erase_if(panes, [](const QWidget* pane) { return !pane || !pane->isVisible() || !pane->isEnabled(); });
    if (panes.empty()) {
        return;
    }
    QWidget* focused = m_window.focusWidget();
    const auto holder = std::find_if(panes.begin(), panes.end(),
        [focused](const QWidget* pane) { return focused && (pane == focused || pane->isAncestorOf(focused)); });
    const auto count = std::ptrdiff_t(panes.size());
    std::ptrdiff_t next = 0;
    if (holder == panes.end()) {
        next = backwards ? count - 1 : 0;
    } else {
        // Adding count - 1 steps back without going negative: with 3 panes and the holder at 0,
        // backwards gives (0 + 2) % 3 = 2 and forwards (0 + 1) % 3 = 1.
        next = ((holder - panes.begin()) + (backwards ? count - 1 : 1)) % count;
    }
    panes[size_t(next)]->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}
