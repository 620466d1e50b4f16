// The form view shows what its navigator chose: the first page of a form
// just opened, a page, the page again at the navigator's zoom, or in the
// document's new form language. Each keeps
// the document's modified flag: showing values is no change of the user's.
#include "filler/view/pxt_view.h"

#include "filler/view/form_viewport.h"
#include "filler/view/text_control.h"
#include "filler/view/view_commands.h"

#include "filler/model/form.h"
#include "filler/model/page.h"

#include <QApplication>

#include <utility>

void CPXTView::ShowPageKeepingModified(CPage* page)
{
    const bool modified = m_document.IsModified();
    SetPage(page);
    m_document.SetModifiedFlag(modified);
}

void CPXTView::ShowFormPage(CPage* page, bool focusFirst)
{
    if (!m_document.GetForm()) {
        return;
    }
    LockWindowUpdate(true);
    if (page && page != GetPage()) {
        // The field of the page that goes is committed, never reported
        // focused again on the way to the next page.
        m_commands->EndActiveControl();
    } else {
        LeaveActiveControl();
    }
    ResetPaintState();
    if (page && page != GetPage()) {
        ShowPageKeepingModified(page);
        m_navigator.SetShownPage(page);
    }
    if (focusFirst) {
        TakeFocus();
        m_navigator.FocusFirstControl();
    }
    LockWindowUpdate(false);
}

void CPXTView::ApplyZoom()
{
    if (!GetPage()) {
        return;
    }
    LockWindowUpdate(true);
    SetScaleFactors(m_navigator.GetZoom());
    ShowPageKeepingModified(GetPage());
    m_navigator.SetShownPage(GetPage());
    LockWindowUpdate(false);
}

bool CPXTView::OnFormOpened()
{
    return m_navigator.ShowOpenedForm();
}

bool CPXTView::ShowOpenedPage(CPage* page)
{
    SetScaleFactors(m_navigator.GetZoom());
    return SetPage(page);
}

void CPXTView::OnFormLanguageChanged()
{
    LeaveActiveControl();
    // Every layout document is read again in the new language: the pages
    // not shown when their turn comes.
    if (const CForm* form = m_document.GetForm()) {
        for (const auto& page : form->GetPages()) {
            page->ReleaseOverlays();
        }
    }
    if (!GetPage()) {
        return;
    }
    SetScaleFactors(m_navigator.GetZoom());
    ShowPageKeepingModified(GetPage());
}

void CPXTView::OnRecordShown()
{
    // The record's results as its calculations left them are what a reader
    // finds on the page: only a change the person makes after this is told.
    m_controls->TakeResultsAsHeard();
    const CForm* form = m_document.GetForm();
    if (form && GetPage() && GetPage()->GetVisibleState() == 0) {
        ShowFormPage(form->GetPage(form->GetVisiblePages().First()), true);
    }
    // The field that had the keyboard keeps it on the record shown, entered
    // as Tab enters it: the record's own value, wholly selected, not the
    // caret and selection it had over the record before (which the move
    // left behind with no field active and the keys going nowhere). A
    // question the move asked first (keep the record's changes?) may still
    // hold the keyboard: the view gets it back with its window, unless
    // another window of the program has it (the search window, whose
    // search enters the field it found).
    QString field = std::exchange(m_fieldAtReset, QString());
    // A record shown under a field that kept the keyboard (a discard, a new
    // record dropped): what was typed in it goes with the changes, and the
    // field is entered again over the record's value, as above, so that
    // nothing of the text it held before (its caret and selection) stays.
    if (const CControl* active = field.isEmpty() ? GetActiveControl() : nullptr) {
        field = active->GetName();
        m_commands->ForgetActiveControl();
        m_controls->LoadInstanceValues();
    }
    const QWidget* activeWindow = QApplication::activeWindow();
    const bool keyboard = hasFocus()
        || (window()->focusWidget() == this
            && (!activeWindow || activeWindow == window() || !activeWindow->isVisible()));
    if (!field.isEmpty() && !GetActiveControl() && keyboard) {
        if (CControlLink* control = FindControlByName(field)) {
            // Heard once the command is done, unless it goes on to
            // another field (a search's hit, a new record's first field).
            static_cast<CFormViewport*>(viewport())->EnterWithFocusHeld([this, control] { EnterControl(*control); });
            // Its caret and selection shown, as after Tab.
            if (auto* text = dynamic_cast<CTextControl*>(GetActiveControl())) {
                text->Text().ShowCaret(true);
            }
            m_canvas->RequestRedraw(4);
        }
    }
}
