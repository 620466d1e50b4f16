// F6 and Shift+F6 move the keyboard between the main window's panes, as
// desktop programs do: the page being filled in, then the boxes of the bars
// (the page selector, the zoom), and round again. A pane that is hidden or
// disabled is passed over.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QWidget;

class CPaneKeys final : public QObject {
    Q_OBJECT

public:
    // The panes in their order, asked at each key (the page is the active
    // document's view, which changes).
    using Panes = std::function<std::vector<QWidget*>()>;
    // A child of the window, whose commands call Move.
    CPaneKeys(QWidget& window, Panes panes);

    // The next pane (the previous one backwards) after the one that has the
    // keyboard; the first one (the last) when none has it.
    void Move(bool backwards);

private:
    QWidget& m_window;
    Panes m_panes;
};
