// The package document's pages, zoom and form languages: the page the
// view's navigator chose shown with the modified flag kept, the page shown
// again at the navigator's zoom or in its form language.
#include "filler/document/pxt_document.h"

#include "filler/document/pxt_view_interface.h"
#include "filler/model/form.h"
#include "filler/model/page.h"

// --- Pages ------------------------------------------------------------------

void CPXTDocument::ShowPageKeepingModified(IPXTView& view, CPage* page, bool clearErrors)
{
    // The flag is read before the view gets the page and written back after it, so showing a page
    // leaves the document's modified state as it was.
    const bool modified = IsModified();
    view.SetPage(page);
    if (clearErrors) {
        view.ClearValidationErrors();
    }
    SetModifiedFlag(modified);
}

void CPXTDocument::ShowFormPage(CPage* page, bool focusFirst)
{
    IPXTView* view = GetView();
    // Without a view or a form nothing is locked or changed, and no focus is taken.
    if (!view || !m_form) {
        return;
    }
    // Window updates stay locked from here until the last line, so the intermediate states are not
    // drawn.
    view->LockWindowUpdate(true);
    LeaveActiveControl();
    view->ResetPaintState();
    // A null page or the page already shown changes nothing here, but focusFirst still moves the
    // focus.
    if (page && page != view->GetPage()) {
        ShowPageKeepingModified(*view, page, true);
        view->Navigator().SetShownPage(page);
    }
    if (focusFirst) {
        view->TakeFocus();
        view->Navigator().FocusFirstControl();
    }
    view->LockWindowUpdate(false);
}

void CPXTDocument::ShowPage(const QString& pageId, bool focusFirst)
{
    const IPXTView* view = GetView();
    // The page is null when there is no form or no view, or when no page has this id.
    CPage* page = m_form && view ? m_form->FindPage(pageId) : nullptr;
    // A hidden page or the page already shown is skipped, and then focusFirst is ignored too.
    if (page && page != view->GetPage() && page->IsVisible()) {
        ShowFormPage(page, focusFirst);
    }
}

// --- Zoom and languages -----------------------------------------------------

IFormNavigator* CPXTDocument::Navigator() const
{
    IPXTView* view = GetView();
    return view ? &view->Navigator() : nullptr;
}

double CPXTDocument::GetZoom() const
{
    const IFormNavigator* navigator = Navigator();
    // Without a view the zoom is 1.0; the getters below give 0 instead.
    return navigator ? navigator->GetZoom() : 1.0;
}

void CPXTDocument::SetShowBorderHover(int show)
{
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetShowBorderHover(show);
    }
}

int CPXTDocument::GetShowBorderHover() const
{
    const IFormNavigator* navigator = Navigator();
    return navigator ? navigator->GetShowBorderHover() : 0;
}

void CPXTDocument::SetHighlightMandatory(int highlight)
{
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetHighlightMandatory(highlight);
    }
}

int CPXTDocument::GetHighlightMandatory() const
{
    const IFormNavigator* navigator = Navigator();
    return navigator ? navigator->GetHighlightMandatory() : 0;
}

void CPXTDocument::ApplyZoom()
{
    IPXTView* view = GetView();
    if (!view || !view->GetPage()) {
        return;
    }
    view->LockWindowUpdate(true);
    // The scale factors are set before the same page is given to the view again, so that page is
    // laid out at the new zoom.
    view->SetScaleFactors(GetZoom());
    ShowPageKeepingModified(*view, view->GetPage(), false);
    view->Navigator().SetShownPage(view->GetPage());
    view->LockWindowUpdate(false);
}

void CPXTDocument::ShowFormLanguage()
{
    LeaveActiveControl();
    // The flag is true only while RelayoutPage runs.
    m_languageSwitch = true;
    RelayoutPage();
    m_languageSwitch = false;
}

void CPXTDocument::RelayoutPage()
{
    IPXTView* view = GetView();
    if (!view || !view->GetPage()) {
        return;
    }
    view->SetScaleFactors(GetZoom());
    const bool modified = IsModified();
    view->SetPage(view->GetPage());
    // Only a document that was unmodified is reset; a modified one keeps whatever flag SetPage
    // leaves.
    if (!modified) {
        SetModifiedFlag(false);
    }
}
