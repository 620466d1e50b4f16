// The form view's commands and input: mouse, wheel, keys, the view's
// editing commands, the page and zoom commands, the active control and the
// Tab move between focusable controls.
#include "filler/view/view_commands.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/control.h"
#include "filler/view/form_viewport.h"
#include "filler/view/pxt_view.h"

#include "filler/docview/command_ids.h"
#include "filler/view/text_control.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <utility>

namespace {

// How far a text field's scroll bar moves for a line (its arrows) and for a
// page (its trough, a wheel turn over the text), in pixels.
constexpr int kTextLineStep = 5;
constexpr int kTextPageStep = 30;

// Whether the clipboard holds text, read when the clipboard says it changed,
// never at a pass of the command states (four a second) nor at start-up: the
// first reading of the display's clipboard loads every image format Qt knows
// of (it lists the clipboard's formats through them), 13 million
// instructions, 7 % of start-up. Until the clipboard first changes the
// answer is yes: a paste of nothing changes nothing. Paste reads only the
// clipboard, never the selection or the find buffer, so only the
// clipboard's own change counts.
bool ClipboardHasText()
{
    struct State {
        QPointer<QClipboard> watched;
        bool hasText = true;
    };
    static State state;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return false;
    }
    if (state.watched != clipboard) {
        state.watched = clipboard;
        state.hasText = true;
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [clipboard] {
            const QMimeData* data = clipboard->mimeData();
            state.hasText = data && data->hasText();
        });
    }
    return state.hasText;
}

struct CommandKeys {
    CViewCommands::Command id;
    std::initializer_list<QKeyCombination> keys;
};

// The view's commands and their keys.
const CommandKeys kCommandKeys[] = {
    {ID_EDIT_COPY, {Qt::CTRL | Qt::Key_C, Qt::CTRL | Qt::Key_Insert}},
    {ID_EDIT_CUT, {Qt::CTRL | Qt::Key_X, Qt::SHIFT | Qt::Key_Delete}},
    {ID_EDIT_PASTE, {Qt::CTRL | Qt::Key_V, Qt::SHIFT | Qt::Key_Insert}},
    {ID_EDIT_UNDO, {Qt::CTRL | Qt::Key_Z, Qt::ALT | Qt::Key_Backspace}},
    {ID_KEY_ESCAPE, {QKeyCombination(Qt::Key_Escape)}},
    {ID_EDIT_DELETE, {QKeyCombination(Qt::Key_Delete)}},
    {ID_EDIT_SELECT_ALL, {Qt::CTRL | Qt::Key_A}},
    {ID_KEY_UP, {QKeyCombination(Qt::Key_Up), Qt::SHIFT | Qt::Key_Up}},
    {ID_KEY_DOWN, {QKeyCombination(Qt::Key_Down), Qt::SHIFT | Qt::Key_Down}},
    {ID_KEY_LEFT, {QKeyCombination(Qt::Key_Left), Qt::SHIFT | Qt::Key_Left}},
    {ID_KEY_RIGHT, {QKeyCombination(Qt::Key_Right), Qt::SHIFT | Qt::Key_Right}},
    {ID_KEY_END,
        {QKeyCombination(Qt::Key_End), Qt::SHIFT | Qt::Key_End, Qt::CTRL | Qt::Key_End,
            Qt::CTRL | Qt::SHIFT | Qt::Key_End}},
    {ID_KEY_HOME,
        {QKeyCombination(Qt::Key_Home), Qt::SHIFT | Qt::Key_Home, Qt::CTRL | Qt::Key_Home,
            Qt::CTRL | Qt::SHIFT | Qt::Key_Home}},
    {ID_KEY_PAGE_DOWN, {QKeyCombination(Qt::Key_PageDown), Qt::CTRL | Qt::Key_PageDown}},
    {ID_KEY_PAGE_UP, {QKeyCombination(Qt::Key_PageUp)}},
};

bool IsTextKind(const CControl* control)
{
    return control && (control->GetKind() == kControlText || control->GetKind() == kControlCombobox);
}

// The key as the command table names it: a key of the keypad (the caret
// keys, Delete, Insert while NumLock is off) acts as the main key of the
// same name. Keypad digits match no command and are typed as characters.
QKeySequence CommandKey(const QKeyEvent& event)
{
    return QKeySequence(QKeyCombination(event.modifiers() & ~Qt::KeypadModifier, Qt::Key(event.key())));
}

bool ShiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool CtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

CViewCommands::CViewCommands(CPXTView& view)
    : m_view(view)
{
}

std::vector<CCommandRow> CViewCommands::NavigatorCommands()
{
    CFormNavigator* navigator = &m_view.GetNavigator();
    std::vector<CCommandRow> rows = {
        {ID_FIRST_PAGE, [navigator] { navigator->GoToFirstPage(); },
            EnableWhen([navigator] { return navigator->CanGoToFirstPage(); })},
        {ID_PREVIOUS_PAGE, [navigator] { navigator->GoToPreviousPage(); },
            EnableWhen([navigator] { return navigator->CanGoToPreviousPage(); })},
        {ID_NEXT_PAGE, [navigator] { navigator->GoToNextPage(); },
            EnableWhen([navigator] { return navigator->CanGoToNextPage(); })},
        {ID_LAST_PAGE, [navigator] { navigator->GoToLastPage(); },
            EnableWhen([navigator] { return navigator->CanGoToLastPage(); })},
        {ID_ZOOM_IN, [navigator] { navigator->ZoomIn(); }, {}},
        {ID_ZOOM_OUT, [navigator] { navigator->ZoomOut(); },
            EnableWhen([navigator] { return navigator->CanZoomOut(); })},
        {ID_ZOOM_100, [navigator] { navigator->ZoomTo(1.0); },
            EnableWhen([navigator] { return std::abs(navigator->GetZoom() - 1.0) > 1e-9; })},
        {ID_ZOOM_PAGE_WIDTH, [navigator] { navigator->ZoomToWidth(); }, {}},
        {ID_ZOOM_PAGE_HEIGHT, [navigator] { navigator->ZoomToHeight(); }, {}},
    };
    const struct {
        int id;
        int language;
    } languages[] = {
        {ID_FORM_LANGUAGE_ENGLISH, kFormLanguageEnglish},
        {ID_FORM_LANGUAGE_GERMAN, kFormLanguageGerman},
        {ID_FORM_LANGUAGE_FRENCH, kFormLanguageFrench},
        {ID_FORM_LANGUAGE_DUTCH, kFormLanguageDutch},
    };
    for (const auto& entry : languages) {
        const int language = entry.language;
        rows.push_back({entry.id, [navigator, language] { navigator->ChooseFormLanguage(language); },
            [navigator, language](CCmdUI& ui) {
                ui.Enable(navigator->CanChooseFormLanguage(language));
                ui.SetCheck(navigator->GetFormLanguage() == language ? 1 : 0);
            }});
    }
    return rows;
}

void CViewCommands::SetActiveControl(CControl* control)
{
    if (control == m_activeControl) {
        return;
    }
    HideActiveCaret();
    m_view.Canvas().SetPreviousControl(m_activeControl);
    m_activeControl = control;
    m_view.Canvas().UpdateFieldHighlight();
}

void CViewCommands::HideActiveCaret()
{
    // A field that is no longer active shows no caret, however another took
    // its place (a search's field, a record shown): two carets would show.
    if (CTextControl* text = ActiveText()) {
        text->Text().ShowCaret(false);
    }
}

void CViewCommands::ForgetActiveControl()
{
    HideActiveCaret();
    m_activeControl = nullptr;
}

void CViewCommands::EnterControl(CControl& control)
{
    control.Activate();
    SetActiveControl(&control);
    if (CTextControl* text = ActiveText()) {
        // The whole text is selected, and a reader is told so before a key
        // replaces it.
        text->SelectAll();
    }
}

void CViewCommands::EndActiveControl()
{
    CControl* control = m_activeControl;
    if (!control) {
        return;
    }
    // Nothing is active while the value is committed: taking the focus
    // back from a control's window reports no control.
    SetActiveControl(nullptr);
    DeactivateControl(control);
}

void CViewCommands::ForgetInputState()
{
    m_activeControl = nullptr;
    m_currentSegment = nullptr;
    m_dragState = -1;
}

CTextControl* CViewCommands::ActiveText() const
{
    return IsTextKind(m_activeControl) ? dynamic_cast<CTextControl*>(m_activeControl) : nullptr;
}

void CViewCommands::CreateCommands()
{
    if (!m_commands.empty()) {
        return;
    }
    for (const CommandKeys& command : kCommandKeys) {
        auto* action = new QAction(&m_view);
        action->setData(command.id);
        QList<QKeySequence> keys;
        for (QKeyCombination key : command.keys) {
            keys.append(QKeySequence(key));
        }
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        const Command id = command.id;
        QObject::connect(action, &QAction::triggered, &m_view, [this, id] { RunCommand(id); });
        m_view.addAction(action);
        m_commands.push_back(action);
    }
}

std::vector<CCommandRow> CViewCommands::EditCommands()
{
    std::vector<CCommandRow> rows;
    for (const Command id :
        {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_EDIT_SELECT_ALL}) {
        rows.push_back({id, [this, id] { RunCommand(id); }, EnableWhen([this, id] { return IsCommandEnabled(id); })});
    }
    return rows;
}

QAction* CViewCommands::CommandAction(Command id)
{
    CreateCommands();
    for (QAction* action : m_commands) {
        if (action->data().toInt() == id) {
            action->setEnabled(IsCommandEnabled(id));
            return action;
        }
    }
    return nullptr;
}

bool CViewCommands::IsCommandEnabled(Command id) const
{
    switch (id) {
    case ID_EDIT_COPY:
    case ID_EDIT_CUT: {
        const CTextControl* text = ActiveText();
        return text && text->HasSelection();
    }
    case ID_EDIT_PASTE:
        return m_activeControl && ClipboardHasText();
    case ID_EDIT_UNDO:
        return ActiveText() && (m_view.hasFocus() || QGuiApplication::focusObject());
    case ID_KEY_ESCAPE:
    case ID_EDIT_DELETE:
        return m_activeControl != nullptr;
    case ID_EDIT_SELECT_ALL:
        return ActiveText() != nullptr;
    default:
        return true;
    }
}

void CViewCommands::RunCommand(Command id)
{
    if (!IsCommandEnabled(id)) {
        return;
    }
    CTextControl* text = ActiveText();
    // A key's command takes the modifiers the key came with; a menu's asks
    // the keyboard.
    const bool shift = m_keyModifiers ? m_keyModifiers->testFlag(Qt::ShiftModifier) : ShiftHeld();
    const bool ctrl = m_keyModifiers ? m_keyModifiers->testFlag(Qt::ControlModifier) : CtrlHeld();
    switch (id) {
    case ID_EDIT_COPY:
        text->Copy();
        break;
    case ID_EDIT_CUT:
        text->Cut();
        m_view.Canvas().RedrawActiveText();
        break;
    case ID_EDIT_PASTE:
        if (text) {
            text->Paste();
            m_view.Canvas().RedrawActiveText();
        }
        break;
    case ID_EDIT_UNDO:
    case ID_KEY_ESCAPE:
        if (text) {
            if (id == ID_KEY_ESCAPE) {
                text->Revert();
            } else {
                text->Undo();
            }
            m_view.Canvas().RedrawActiveText();
        }
        break;
    case ID_EDIT_DELETE:
        OnChar(127);
        break;
    case ID_EDIT_SELECT_ALL:
        text->SelectAll();
        m_view.Canvas().RedrawActiveText();
        break;
    case ID_KEY_UP:
    case ID_KEY_DOWN:
    case ID_KEY_LEFT:
    case ID_KEY_RIGHT: {
        if (text) {
            CFormattedText& engine = text->Text();
            if (id == ID_KEY_UP) {
                engine.MoveUp(shift);
            } else if (id == ID_KEY_DOWN) {
                engine.MoveDown(shift);
            } else if (id == ID_KEY_LEFT) {
                engine.MoveLeft(shift);
            } else {
                engine.MoveRight(shift);
            }
            m_view.Canvas().RedrawActiveText();
            NotifyAccessible(*text, TextEvent::Caret);
        } else if (!m_activeControl && shift) {
            if (id == ID_KEY_UP && m_view.GetNavigator().CanGoToFirstPage()) {
                m_view.GetNavigator().GoToFirstPage();
            } else if (id == ID_KEY_DOWN && m_view.GetNavigator().CanGoToLastPage()) {
                m_view.GetNavigator().GoToLastPage();
            } else if (id == ID_KEY_LEFT && m_view.GetNavigator().CanGoToPreviousPage()) {
                m_view.GetNavigator().GoToPreviousPage();
            } else if (id == ID_KEY_RIGHT && m_view.GetNavigator().CanGoToNextPage()) {
                m_view.GetNavigator().GoToNextPage();
            }
        }
        break;
    }
    case ID_KEY_END:
    case ID_KEY_HOME:
        if (text) {
            if (id == ID_KEY_END) {
                text->Text().MoveEnd(shift, ctrl);
            } else {
                text->Text().MoveHome(shift, ctrl);
            }
            m_view.Canvas().RedrawActiveText();
        }
        break;
    case ID_KEY_PAGE_DOWN:
    case ID_KEY_PAGE_UP:
        if (m_view.GetPage()) {
            m_view.verticalScrollBar()->triggerAction(
                id == ID_KEY_PAGE_DOWN ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
        }
        break;
    default:
        break;
    }
}

void CViewCommands::NotifyAccessible(CControl& control, TextEvent event)
{
    // The control tells what changed since a reader last heard of it; a
    // caret move alone is a caret event.
    (void)event;
    control.NotifyTextChanged();
}

// ---- the active control ------------------------------------------------------------

void CViewCommands::LeaveActiveControl()
{
    if (m_activeControl && m_activeControl->GetTooltipAnchor()) {
        CControl* control = m_activeControl;
        DeactivateControl(control);
        if (auto* text = IsTextKind(control) ? dynamic_cast<CTextControl*>(control) : nullptr) {
            text->Resume();
        } else {
            control->Activate();
        }
    }
}

bool CViewCommands::HasTypingToCommit() const
{
    const CTextControl* text = ActiveText();
    return text && text->HasTyping();
}

void CViewCommands::DropTyping()
{
    if (CTextControl* text = ActiveText(); text && text->HasTyping()) {
        text->DropTyping();
    }
}

void CViewCommands::DeactivateControl(CControl* control)
{
    if (!control) {
        return;
    }
    if (auto* text = IsTextKind(control) ? dynamic_cast<CTextControl*>(control) : nullptr) {
        text->Text().ShowCaret(false);
        text->Commit();
    } else if (QWidget* window = control->GetWindow()) {
        // The view takes the focus from the window: clearing it would
        // report the window to screen readers once more.
        if (window->hasFocus()) {
            m_view.TakeFocus();
        } else {
            window->clearFocus();
        }
    }
}

// ---- hit tests ---------------------------------------------------------------------

CSegment* CViewCommands::FindSegmentOfType(const CPage* page, int x, int y, int kindCode) const
{
    if (!page) {
        return nullptr;
    }
    for (int i = page->CountSegments(5) - 1; i >= 0; --i) {
        CSegment* segment = page->GetSegment(i);
        if (segment && segment->HitTest(x, y) && segment->GetKindCode() == kindCode) {
            return segment;
        }
    }
    return nullptr;
}

CSegment* CViewCommands::FindSegmentAt(const CPage* page, int x, int y) const
{
    const int code = m_currentSegment ? m_currentSegment->GetKindCode() : 1;
    if (code > 4) {
        return nullptr;
    }
    if (code == 3 || code == 4) {
        return FindSegmentOfType(page, x, y, code);
    }
    for (int kind : {0, 1, 2}) {
        if (CSegment* segment = FindSegmentOfType(page, x, y, kind)) {
            return segment;
        }
    }
    return nullptr;
}

CControl* CViewCommands::FindControlAt(const CPage* page, int x, int y) const
{
    const CSegment* segment = FindSegmentAt(page, x, y);
    if (!segment) {
        return nullptr;
    }
    for (int i = segment->GetControlCount() - 1; i >= 0; --i) {
        const CControlProps* props = segment->GetControlByOrder(i);
        auto* control = props ? dynamic_cast<CControl*>(props->GetControl()) : nullptr;
        if (control && control->HitTest(x, y)) {
            return control;
        }
    }
    return nullptr;
}

// ---- mouse -------------------------------------------------------------------------

bool CViewCommands::MousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    if (m_activeControl) {
        DeactivateControl(m_activeControl);
        m_view.Canvas().RequestValuesRedraw();
    }
    if (!m_view.GetPage()) {
        return true;
    }
    const QPoint p = m_view.Canvas().ViewportToPage(event->position().toPoint());
    m_shiftFlag = event->modifiers().testFlag(Qt::ShiftModifier) ? 1 : 0;
    CSegment* segment = FindSegmentAt(m_view.GetPage(), p.x(), p.y());
    CControl* control = FindControlAt(m_view.GetPage(), p.x(), p.y());
    m_activeControl = control;
    if (!control) {
        m_view.setFocus(Qt::MouseFocusReason);
    } else if (IsTextKind(control)) {
        auto* text = dynamic_cast<CTextControl*>(control);
        const auto* data = dynamic_cast<const CDataControl*>(control->GetProps());
        if (text && data && data->IsEditable() && text->IsEditable()) {
            text->Activate();
            text->Text().ShowCaret(true);
            text->Text().OnMouseDown(p.x(), p.y(), m_shiftFlag != 0);
            text->NotifyTextChanged();
            m_dragState = 17;
        } else {
            m_activeControl = nullptr;
        }
        m_view.Canvas().RequestValuesRedraw();
    }
    // The focus frame moves with the active control, whether Tab or a click
    // made it active.
    m_view.Canvas().UpdateFieldHighlight();
    if (segment) {
        m_currentSegment = segment;
    }
    event->accept();
    return true;
}

bool CViewCommands::MouseRelease(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    int level = 1;
    if (m_view.GetPage()) {
        const QPoint p = m_view.Canvas().ViewportToPage(event->position().toPoint());
        m_shiftFlag = event->modifiers().testFlag(Qt::ShiftModifier) ? 1 : 0;
        if (m_activeControl) {
            if (CTextControl* text = ActiveText()) {
                if (m_doubleClick) {
                    text->SelectAll();
                } else if (m_dragState == 17) {
                    text->Text().OnMouseMove(p.x(), p.y());
                    // A selection dragged is told when the button goes up.
                    text->NotifyTextChanged();
                }
            }
            m_dragState = 10;
            level = 2;
        }
    }
    m_view.Canvas().RequestRedraw(level);
    m_doubleClick = 0;
    event->accept();
    return true;
}

void CViewCommands::MouseDoubleClick(QMouseEvent* event)
{
    m_doubleClick = 1;
    MousePress(event);
    m_doubleClick = 1;
}

void CViewCommands::MouseMove(QMouseEvent* event)
{
    if (m_view.GetPage()) {
        const QPoint p = m_view.Canvas().ViewportToPage(event->position().toPoint());
        m_currentSegment = FindSegmentAt(m_view.GetPage(), p.x(), p.y());
        if (m_dragState == 17 && (event->buttons() & Qt::LeftButton)) {
            if (CTextControl* text = ActiveText()) {
                text->Text().OnMouseMove(p.x(), p.y());
                m_view.Canvas().RequestRedraw(2);
            }
        }
    }
}

bool CViewCommands::Wheel(QWheelEvent* event)
{
    if (!m_view.GetPage()) {
        return false;
    }
    const int delta = event->angleDelta().y();
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ctrl with the wheel zooms and never scrolls.
        if (delta < 0) {
            m_view.GetNavigator().ZoomOut();
        } else if (delta > 0) {
            m_view.GetNavigator().ZoomIn();
        }
        event->accept();
        return true;
    }
    const QPoint p = m_view.Canvas().ViewportToPage(event->position().toPoint());
    CControl* control = FindControlAt(m_view.GetPage(), p.x(), p.y());
    auto* text = IsTextKind(control) ? dynamic_cast<CTextControl*>(control) : nullptr;
    if (text && text->Text().IsMultiline() && text->ScrollBar() && text->ScrollBar()->isVisible()) {
        QScrollBar* bar = text->ScrollBar();
        const int position = bar->value();
        text->Text().StopFollowingCaret();
        bar->setValue(delta < 0 ? position + kTextPageStep : position - kTextPageStep);
        m_view.Canvas().SetRememberedControl(control);
        m_view.Canvas().RequestRedraw(3);
        event->accept();
        return true;
    }
    return false;
}

void CViewCommands::ConnectTextScrollBar(CTextControl& control)
{
    QScrollBar* bar = control.ScrollBar();
    if (!bar) {
        return;
    }
    CTextControl* owner = &control;
    // The bar's page is the text's visible height (the size of its thumb);
    // its arrows and its trough move by fixed steps.
    bar->setSingleStep(kTextLineStep);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, &m_view, [this, owner, bar](int action) {
        // The bar's owner becomes the active field and stops following its
        // caret; the bar keeps its own position within its range.
        SetActiveControl(owner);
        owner->Text().StopFollowingCaret();
        if (action == QAbstractSlider::SliderPageStepAdd) {
            bar->setSliderPosition(bar->value() + kTextPageStep);
        } else if (action == QAbstractSlider::SliderPageStepSub) {
            bar->setSliderPosition(bar->value() - kTextPageStep);
        }
    });
    QObject::connect(bar, &QAbstractSlider::valueChanged, &m_view, [this, owner](int) {
        m_view.Canvas().SetRememberedControl(owner);
        m_view.Canvas().RequestRedraw(2);
    });
}

// ---- keys --------------------------------------------------------------------------

void CViewCommands::OnChar(char32_t code)
{
    CTextControl* text = ActiveText();
    if (!text) {
        return;
    }
    const auto* props = dynamic_cast<const CTextControlProps*>(text->GetProps());
    if (code == 13 && !(props && props->IsMultiline())) {
        // The field commits and stays the one being edited: a reader hears
        // of the value, not of the field once more. Typing marked the record
        // changed already; a value left as it was changes nothing.
        text->Commit();
        text->Resume();
        m_view.Canvas().RequestValuesRedraw();
        return;
    }
    // Only a key that changes the text is typing: it marks the record
    // changed.
    if (text->TypeChar(code)) {
        m_view.Document().SetModifiedFlag(true);
    }
    m_view.Canvas().RedrawActiveText();
    NotifyAccessible(*text, TextEvent::Text);
}

void CViewCommands::MoveFocus(bool backwards)
{
    m_view.Canvas().SetPreviousControl(m_activeControl);
    if (m_activeControl) {
        CControl* active = m_activeControl;
        // A field commits before the next control is looked for. A window
        // gives up its focus only when the next control has no window to
        // take it directly: the view between two windows would be a stop
        // of its own for screen readers.
        if (!active->GetWindow()) {
            DeactivateControl(active);
            const auto* text = IsTextKind(active) ? dynamic_cast<const CTextControl*>(active) : nullptr;
            if (text && text->ShowedFailedCheck()) {
                // Its failed check was shown in a window: once it is closed
                // the keyboard is back at the field to mend the value. A
                // reader hears of it as this window is active again.
                if (m_view.isActiveWindow()) {
                    active->Activate();
                } else {
                    RunWithoutFocusReports([active] { active->Activate(); });
                }
                SetActiveControl(active);
                ActiveText()->Text().ShowCaret(true);
                m_view.Canvas().RequestValuesRedraw();
                return;
            }
        }
        CControlProps* props = active->GetProps();
        CSegment* segment = props ? props->GetSegment() : nullptr;
        CControlLink* next = nullptr;
        if (segment) {
            next = backwards ? segment->PreviousControlInTabOrder(props) : segment->NextControlInTabOrder(props);
        }
        auto* control = dynamic_cast<CControl*>(next);
        if (active->GetWindow() && !(control && control->GetWindow() && control->GetWindow()->isVisible())) {
            DeactivateControl(active);
        }
        if (control) {
            if (m_activeControl == active && !active->GetWindow() && control->GetWindow()) {
                // The field committed above: the window taking the keyboard
                // does not make it commit (and tell a failed check) again.
                SetActiveControl(nullptr);
            }
            EnterControl(*control);
        }
    } else if (auto* control = m_currentSegment && !backwards
            ? dynamic_cast<CControl*>(m_currentSegment->FirstControlInTabOrder())
            : nullptr) {
        // A click beside the fields of a part of the page: the keyboard
        // enters that part at its first control.
        EnterControl(*control);
    } else if (auto* control
        = m_view.GetPage() ? dynamic_cast<CControl*>(m_view.GetPage()->EndControlInTabOrder(backwards)) : nullptr) {
        // Nothing chosen on the page yet (a click beside it, a page just
        // shown): the keyboard enters the page at its first control, or at
        // its last going backwards.
        EnterControl(*control);
    }
    if (m_activeControl) {
        // Activating told screen readers of the focus.
        if (CTextControl* text = ActiveText()) {
            text->Text().ShowCaret(true);
        }
        m_view.Canvas().ScrollControlIntoView(m_activeControl);
    }
    m_view.Canvas().RequestValuesRedraw();
}

bool CViewCommands::Event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab moves between the form's controls, never along Qt's focus
            // chain: the press is taken, the release moves. A quick Shift+Tab
            // often lets Shift go before Tab, so the release goes backwards
            // when Shift was held at the press or is held at the release.
            const bool backwards = key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier);
            if (event->type() == QEvent::KeyPress) {
                m_tabBackwards = backwards || (key->isAutoRepeat() && m_tabBackwards);
                m_tabPressed = true;
            } else if (!key->isAutoRepeat() && std::exchange(m_tabPressed, false)) {
                // Only a Tab pressed here moves: the release of one that
                // ended editing in a box of the bars, which handed the
                // focus back, is not a second move.
                const bool pressedBackwards = std::exchange(m_tabBackwards, false);
                MoveFocus(pressedBackwards || backwards);
            }
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own keys come before the application's shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed = CommandKey(*key);
        CreateCommands();
        for (QAction* action : m_commands) {
            if (action->shortcuts().contains(pressed)) {
                event->accept();
                return true;
            }
        }
    }
    return false;
}

bool CViewCommands::KeyPress(QKeyEvent* event)
{
    if (m_activeControl && m_activeControl->HandleKey(event)) {
        event->accept();
        return true;
    }
    CreateCommands();
    const QKeySequence pressed = CommandKey(*event);
    for (QAction* action : m_commands) {
        if (action->shortcuts().contains(pressed)) {
            m_keyModifiers = event->modifiers();
            RunCommand(static_cast<Command>(action->data().toInt()));
            m_keyModifiers.reset();
            event->accept();
            return true;
        }
    }
    const QString text = event->text();
    // A Ctrl chord is a command even where none takes it (a disabled zoom
    // step at the end of its range): it never types its character. Ctrl+Alt
    // is AltGr on some keyboards and types.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool chord = (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier))
        || modifiers.testFlag(Qt::MetaModifier);
    if (text.isEmpty() || chord) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (code == u'\n') {
            code = 13;
        }
        OnChar(code);
    }
    event->accept();
    return true;
}

void CViewCommands::InputMethod(QInputMethodEvent* event)
{
    const QString text = event->commitString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        OnChar(code);
    }
    event->accept();
}

std::optional<QVariant> CViewCommands::InputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled) {
        return ActiveText() != nullptr;
    }
    if (query == Qt::ImCursorRectangle) {
        if (const CTextControl* text = ActiveText()) {
            return QRect(
                m_view.Canvas().ControlRectToView(text->GetRect()).translated(-m_view.Canvas().ScrollPosition()));
        }
    }
    return std::nullopt;
}
