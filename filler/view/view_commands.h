// The form view's commands and input: the edit commands and the keys of
// the form (each an action carrying the program's command id,
// command_ids.h), the page, zoom and form-language commands the navigator
// carries out, the mouse, the wheel and the keys that reach them, the
// active control and the Tab move between focusable controls.
#pragma once

#include "filler/docview/command_ids.h"
#include "filler/docview/command_target.h"

#include <QVariant>

#include <optional>
#include <vector>

class CControl;
class CPage;
class CPXTView;
class CSegment;
class CTextControl;
class QAction;
class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

class CViewCommands {
public:
    using Command = CommandId;

    explicit CViewCommands(CPXTView& view);
    CViewCommands(const CViewCommands&) = delete;
    CViewCommands& operator=(const CViewCommands&) = delete;

    // The page, zoom and form-language commands, carried out by the
    // navigator: rows of the view's command table.
    std::vector<CCommandRow> NavigatorCommands();
    // The editing commands of the Edit menu, on the active control: rows of
    // the view's command table, enabled as their keys are.
    std::vector<CCommandRow> EditCommands();
    // The action of a command id (made on first use), or null.
    QAction* CommandAction(Command id);
    bool IsCommandEnabled(Command id) const;
    // Carries a command out when it is enabled.
    void RunCommand(Command id);

    // --- The active control ------------------------------------------------
    CControl* GetActiveControl() const { return m_activeControl; }
    // Makes the control active; the one before it is drawn again.
    void SetActiveControl(CControl* control);
    // Forgets the active control (the paint state is reset).
    void ForgetActiveControl();
    // Forgets the active control, the segment under the mouse and a drag:
    // the page's controls go.
    void ForgetInputState();
    // Commits the value being typed into the active control, which stays
    // active.
    void LeaveActiveControl();
    // Whether the active control holds typing LeaveActiveControl would
    // commit (nothing is committed).
    bool HasTypingToCommit() const;
    // Lets that typing go: a commit then finds nothing typed.
    void DropTyping();
    void DeactivateControl(CControl* control);
    // Enters the control as Tab does: activates it and selects a text
    // field's whole text.
    void EnterControl(CControl& control);
    // Commits the active control's value and leaves no control active (the
    // page goes): nothing is reported as focused on the way.
    void EndActiveControl();
    CSegment* GetCurrentSegment() const { return m_currentSegment; }

    // --- Hit tests -----------------------------------------------------------
    CSegment* FindSegmentOfType(const CPage* page, int x, int y, int kindCode) const;
    CSegment* FindSegmentAt(const CPage* page, int x, int y) const;
    CControl* FindControlAt(const CPage* page, int x, int y) const;

    // --- Input -----------------------------------------------------------------
    // A character for the active text field (8 Backspace, 13 Return, 127
    // Delete).
    void OnChar(char32_t code);
    // The Tab key's focus move (backwards with Shift).
    void MoveFocus(bool backwards);
    // A text field's scroll bar moved (the user or the wheel).
    void ConnectTextScrollBar(CTextControl& control);
    // Tells a screen reader that a text field took the focus, that its text
    // changed or that its caret moved.
    enum class TextEvent { Text, Caret };
    void NotifyAccessible(CControl& control, TextEvent event);
    // The view's events; false (or nothing) where the scroll area's own
    // handling applies.
    bool MousePress(QMouseEvent* event);
    bool MouseRelease(QMouseEvent* event);
    void MouseDoubleClick(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    bool Wheel(QWheelEvent* event);
    bool Event(QEvent* event);
    bool KeyPress(QKeyEvent* event);
    void InputMethod(QInputMethodEvent* event);
    std::optional<QVariant> InputMethodQuery(Qt::InputMethodQuery query) const;

private:
    void HideActiveCaret();
    CTextControl* ActiveText() const;
    void CreateCommands();

    CPXTView& m_view;
    CControl* m_activeControl = nullptr;
    CSegment* m_currentSegment = nullptr;
    int m_dragState = -1;
    int m_shiftFlag = 0;
    int m_doubleClick = 0;
    // Shift was held at a press of Tab not yet released.
    bool m_tabBackwards = false;
    // The view saw the press of the Tab being held.
    bool m_tabPressed = false;
    // While a key's command runs: the modifiers the key came with.
    std::optional<Qt::KeyboardModifiers> m_keyModifiers;
    std::vector<QAction*> m_commands;
};
