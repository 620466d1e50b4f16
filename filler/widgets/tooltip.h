// The tooltip of the form: a top-most pop-up that shows a markup text (see
// html_drawer.h) in a balloon with a stem pointing at the mouse, a soft
// shadow and the information colours. Its owner registers tools (widgets
// with their texts) and relays its input events; the tooltip decides by
// itself when to show which text, where to put it on the screen and when to
// hide it.
//
// Tools are keyed by a guarded pointer to their widget and leave the map
// when the widget is destroyed, so a widget made anew at the same address
// never shows another widget's text. The tooltip stays shown while the
// pointer is over its body, so that its links can be clicked, and hides once
// the pointer has left both the body and the tool. The balloon's stem points
// at the pointer; a balloon that would cover its tool there is placed above
// or below the tool instead. Links open only through the link opener.
//
// The timing runs on the tooltip's own clock: in normal use a Qt timer
// drives it, tests drive it by hand (AdvanceClock).
#pragma once

#include "filler/widgets/html_drawer.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;

// Where a balloon goes: the placement after the screen fitting, the window
// size, the stem tip in window coordinates and the body inside the window.
struct TipPlacement {
    int placement = 0;
    pgdi::SIZE window;
    pgdi::POINT tip;
    pgdi::RECT body;
};

// Shape sizes: corner width and height, text margins x and y, stem width,
// stem height, stem distance from the body's corner.
using TipShape = std::array<int, 9>;
TipShape BalloonShape();
TipShape RectangleShape();

// Fits a balloon of the body size beside the point on the screen. A
// placement is a side (0 below the point, 16 above, 32 right, 48 left) plus
// an end (0 stem near the start of its edge, 1 near the end, 2 centred).
TipPlacement PlaceTip(
    const pgdi::RECT& screen, pgdi::POINT point, pgdi::SIZE body, int placement, const TipShape& shape);

// The stem triangle (tip and two base points) of a placed balloon; empty
// without a stem.
std::vector<pgdi::POINT> StemTriangle(const TipPlacement& placed, const TipShape& shape);

class CPPToolTip : public QObject {
    Q_OBJECT
public:
    enum Behaviour : unsigned {
        kForgetOnHide = 1, // the same tool can show again after a hide
        kKeepInsideTool = 4, // moving inside the shown tool changes nothing
    };
    enum State { kHidden = 0, kAppearing = 1, kShown = 2, kDisappearing = 3 };
    enum Timer { kShowTimer = 256, kHideTimer = 257, kFadeInTimer = 258, kFadeOutTimer = 259, kAnimationTimer = 260 };

    struct ToolInfo {
        int id = 0;
        QRect rect; // in the widget; empty: the whole widget
        std::u16string text;
    };

    CPPToolTip();
    ~CPPToolTip() override;

    // Makes the pop-up window owned by parent (null: refused) with the
    // balloon (true) or rectangle shape.
    bool Create(QWidget* parent, bool balloon);
    void SetBehaviour(unsigned behaviour) { m_behaviour = behaviour; }
    // kind 2 auto-hide, 3 initial delay, 6 animation period (ms).
    void SetTiming(int kind, int milliseconds);
    void SetPlacement(int placement) { m_placement = placement; }
    void SetShadow(int dx, int dy, int darkness);

    void AddTool(QWidget* widget, std::u16string_view text, const QRect* rect = nullptr, int id = 0);
    // Removes the widget's tool with that identifier; AddTool after it gives
    // the widget a new text.
    void UpdateTipText(QWidget* widget, int id = 0);
    // Removes every tool of the widget.
    void RemoveTools(QWidget* widget);
    // Tool rectangles of a scrolled widget are in its content's coordinates:
    // the source gives the scroll position added to the pointer.
    void SetScrollSource(QWidget* widget, std::function<QPoint()> scroll);
    // Relays the input events of every widget inside root (root included).
    void RelayFrom(QWidget* root);
    // The text of the widget's tool, or null.
    const ToolInfo* FindTool(QWidget* widget, int id = 0) const;
    int ToolWindowCount() const;

    // Passes an input event of the owner (mouse, keys, wheel).
    void RelayEvent(const QEvent& event);
    void RelayMouseMove(QPoint global);
    // The pointer left the tooltip or one of the relayed widgets: the
    // tooltip hides unless the pointer is over it or over the shown tool.
    void RelayPointerLeft();
    void HideNow();

    State DisplayState() const { return m_state; }
    bool IsVisible() const;
    QWidget* ShownWidget() const { return m_shown.widget; }
    const std::u16string& ShownText() const { return m_shown.tool.text; }
    QWidget* Window() const;
    CPPHtmlDrawer& Drawer() { return m_drawer; }

    // ---- hooks for tests and the owner -------------------------------------
    // Tests drive the timers by hand: no Qt timer runs.
    void SetManualClock(bool manual);
    void AdvanceClock(int milliseconds);
    void SetCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }
    void SetWidgetAt(std::function<QWidget*(QPoint)> finder) { m_widgetAt = std::move(finder); }
    void SetScreenSource(std::function<QRect(QPoint)> source) { m_screen = std::move(source); }
    // The rectangle the tooltip window takes on the screen when shown.
    QRect WindowGeometry() const;

private:
    struct Pending {
        QPointer<QWidget> widget;
        ToolInfo tool;
    };
    struct ToolWindow {
        QPointer<QWidget> widget;
        std::vector<ToolInfo> tools;
    };
    class Relay;
    class TipWindow;

    bool FindToolAt(QPoint global, Pending& out) const;
    // Whether the point is on the shown balloon or its shadow.
    bool IsOverTip(QPoint global) const;
    // The area of a tool on the screen: its rectangle, or its whole widget.
    QRect ToolRectOnScreen(const Pending& tool) const;
    void QueueTool(const Pending& tool);
    void StartHide();
    void ShowTip(QPoint global);
    void OnTimer(int id);
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    void ArmClock();
    void FireDue();
    void Forget(QObject* widget);

    CPPHtmlDrawer m_drawer;
    std::unique_ptr<TipWindow> m_window;
    QPointer<QWidget> m_parent;
    QPoint m_lastPos {INT32_MIN, INT32_MIN};
    Pending m_shown;
    Pending m_pending;
    bool m_hasPending = false;
    State m_state = kHidden;
    unsigned m_behaviour = 0;
    int m_placement = 16;
    int m_initialDelay = 500;
    int m_autoHide = 0;
    int m_animationPeriod = 100;
    int m_shadowDx = 6;
    int m_shadowDy = 6;
    int m_shadowDarkness = 50;
    TipShape m_shape = BalloonShape();
    std::vector<ToolWindow> m_tools;
    std::map<QWidget*, std::function<QPoint()>> m_scrolls;
    std::unique_ptr<Relay> m_relay;

    // The clock: due times of the running timers in ms.
    std::int64_t m_now = 0;
    std::map<int, std::int64_t> m_due;
    bool m_manual = false;
    QTimer* m_clockTimer = nullptr;
    std::function<QPoint()> m_cursor;
    std::function<QWidget*(QPoint)> m_widgetAt;
    std::function<QRect(QPoint)> m_screen;
};
