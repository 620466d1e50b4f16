// The package document's pages, zoom and form languages: which page the
// view shows, page navigation over the visible pages, the zoom commands and
// the bars' zoom entries, the layout variants of a language.
#include "filler/document/pxt_document.h"

#include "filler/document/pxt_view_interface.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "platform/text/number.h"

// --- Pages ------------------------------------------------------------------

int CPXTDocument::GetVisiblePageCount() const
{
    return m_form ? CountVisiblePages(m_form->GetPageCount()) : 0;
}

int CPXTDocument::CountVisiblePages(int count) const
{
    int visible = 0;
    for (int i = 0; m_form && i < count && i < m_form->GetPageCount(); ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            ++visible;
        }
    }
    return visible;
}

int CPXTDocument::GetFirstVisiblePage() const
{
    const int count = m_form ? m_form->GetPageCount() : 0;
    for (int i = 0; i < count; ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return count;
}

int CPXTDocument::GetLastVisiblePage() const
{
    for (int i = (m_form ? m_form->GetPageCount() : 0) - 1; i >= 0; --i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return 0;
}

int CPXTDocument::GetNextVisiblePage(int index) const
{
    for (int i = std::max(index + 1, 0); m_form && i < m_form->GetPageCount(); ++i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

int CPXTDocument::GetPreviousVisiblePage(int index) const
{
    for (int i = m_form ? std::min(index, m_form->GetPageCount() - 1) : -1; i >= 0; --i) {
        if (m_form->GetPage(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

int CPXTDocument::ViewPageIndex() const
{
    const IPXTView* view = GetView();
    return m_form && view ? m_form->GetPageIndex(view->GetPage()) - 1 : -1;
}

bool CPXTDocument::CanGoToFirstPage() const
{
    return GetVisiblePageCount() > 0 && ViewPageIndex() != GetFirstVisiblePage();
}

bool CPXTDocument::CanGoToLastPage() const
{
    return GetVisiblePageCount() > 0 && ViewPageIndex() != GetLastVisiblePage();
}

bool CPXTDocument::CanGoToNextPage() const
{
    return m_form && m_form->GetPageCount() > 0 && ViewPageIndex() != GetLastVisiblePage();
}

bool CPXTDocument::CanGoToPreviousPage() const
{
    return m_form && m_form->GetPageCount() > 0 && ViewPageIndex() != GetFirstVisiblePage();
}

void CPXTDocument::ShowPageKeepingModified(IPXTView& view, CPage* page, bool clearErrors)
{
    const bool modified = IsModified();
    view.SetPage(page);
    if (clearErrors) {
        view.ClearValidationErrors();
    }
    SetModifiedFlag(modified);
}

void CPXTDocument::ShowTargetPage(const std::function<int()>& target)
{
    IPXTView* view = GetView();
    if (!view || !m_form) {
        return;
    }
    view->LockWindowUpdate(true);
    LeaveActiveControl();
    view->ResetPaintState();
    const int index = target();
    if (CPage* page = index >= 0 && index < m_form->GetPageCount() ? m_form->GetPage(index) : nullptr) {
        ShowPageKeepingModified(*view, page, true);
        if (IFormNavigator* navigator = Navigator()) {
            navigator->SetShownPage(page);
        }
    }
    view->TakeFocus();
    FocusFirstControl();
    view->LockWindowUpdate(false);
}

void CPXTDocument::GoToFirstPage()
{
    ShowTargetPage([this] { return GetFirstVisiblePage(); });
}

void CPXTDocument::GoToLastPage()
{
    ShowTargetPage([this] { return GetLastVisiblePage(); });
}

void CPXTDocument::GoToNextPage()
{
    ShowTargetPage([this] {
        const int next = GetNextVisiblePage(ViewPageIndex());
        return next >= 0 ? next : m_form->GetPageCount() - 1;
    });
}

void CPXTDocument::GoToPreviousPage()
{
    ShowTargetPage([this] { return GetPreviousVisiblePage(ViewPageIndex() - 1); });
}

void CPXTDocument::ShowPage(const QString& pageId, bool focusFirst)
{
    IPXTView* view = GetView();
    CPage* page = m_form && view ? m_form->FindPage(pageId) : nullptr;
    if (!page || page == view->GetPage() || !page->IsVisible()) {
        return;
    }
    LeaveActiveControl();
    view->ResetPaintState();
    ShowPageKeepingModified(*view, page, true);
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetShownPage(page);
    }
    if (focusFirst) {
        FocusFirstControl();
    }
}

void CPXTDocument::OnPageComboSelChange()
{
    IPXTView* view = GetView();
    if (!view) {
        return;
    }
    LeaveActiveControl();
    view->ResetPaintState();
    CPage* page = m_host.GetSelectedPage();
    if (page && (!view->GetPage() || page->GetId() != view->GetPage()->GetId())) {
        ShowPageKeepingModified(*view, page, true);
        if (IFormNavigator* navigator = Navigator()) {
            navigator->SetShownPage(page);
        }
    }
}

void CPXTDocument::FocusFirstControl()
{
    IPXTView* view = GetView();
    const CPage* page = view ? view->GetPage() : nullptr;
    if (!page) {
        return;
    }
    for (const auto& segment : page->GetSegments()) {
        if (CControlLink* control = segment->NextControlInTabOrder(nullptr)) {
            view->ActivateControl(*control);
            return;
        }
    }
}

void CPXTDocument::RestoreFocusedControl(const QString& name)
{
    IPXTView* view = GetView();
    if (CControlLink* control = view ? view->FindControlByName(name) : nullptr) {
        view->ActivateControl(*control);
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
    return navigator ? navigator->GetZoom() : 1.0;
}

void CPXTDocument::ChangeZoom(double factor)
{
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetZoom(factor);
    }
}

void CPXTDocument::SetFocusedControlName(const QString& name)
{
    if (IFormNavigator* navigator = Navigator()) {
        navigator->SetFocusedControlName(name);
    }
}

QString CPXTDocument::GetFocusedControlName() const
{
    const IFormNavigator* navigator = Navigator();
    return navigator ? navigator->GetFocusedControlName() : QString();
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

void CPXTDocument::Zoom(const std::function<void()>& change)
{
    LeaveActiveControl();
    if (IPXTView* view = GetView()) {
        view->ResetPaintState();
    }
    const QString focused = GetFocusedControlName();
    change();
    RestoreFocusedControl(focused);
}

void CPXTDocument::ZoomIn()
{
    Zoom([this] {
        ChangeZoom(GetZoom() + 0.25);
        ApplyZoom();
    });
}

void CPXTDocument::ZoomOut()
{
    Zoom([this] {
        ChangeZoom(GetZoom() - 0.25);
        ApplyZoom();
    });
}

void CPXTDocument::OnZoom100()
{
    SetZoom(1.0);
}

void CPXTDocument::SetZoom(double factor)
{
    Zoom([this, factor] {
        ChangeZoom(factor);
        ApplyZoom();
    });
}

void CPXTDocument::ZoomToFit(bool width)
{
    Zoom([this, width] {
        const IPXTView* view = GetView();
        const CPage* page = view ? view->GetPage() : nullptr;
        if (!page) {
            return;
        }
        const int pixels = page->ToPixelsInt(width ? page->GetWidth() : page->GetHeight());
        if (pixels <= 0) {
            return;
        }
        const QSize client = view->GetClientSize();
        ChangeZoom(double((width ? client.width() : client.height()) - 40) / pixels);
        if (IFormNavigator* navigator = Navigator()) {
            navigator->SetZoomName(LoadString(width ? IDS_ZOOM_PAGE_WIDTH : IDS_ZOOM_FIT_TO_PAGE));
        }
        ApplyZoom();
    });
}

void CPXTDocument::ZoomToWidth()
{
    ZoomToFit(true);
}

void CPXTDocument::ZoomToHeight()
{
    ZoomToFit(false);
}

void CPXTDocument::ApplyZoomText(QString text)
{
    Zoom([this, &text] {
        if (!text.contains(u'%')) {
            text.append(u'%');
        }
        while (text.endsWith(u'%')) {
            text.chop(1);
        }
        ChangeZoom(ptext::Atof(text.toStdU16String()) / 100.0);
        ApplyZoom();
    });
}

void CPXTDocument::OnZoomComboKillFocus()
{
    const QString text = m_host.GetZoomText();
    if (!text.isEmpty()) {
        ApplyZoomText(text);
    }
}

void CPXTDocument::OnZoomComboSelChange()
{
    const QString choice = m_host.GetZoomChoice();
    if (choice.isEmpty()) {
        return;
    }
    if (choice.compare(LoadString(IDS_ZOOM_PAGE_WIDTH), Qt::CaseInsensitive) == 0) {
        ZoomToWidth();
    } else if (choice.compare(LoadString(IDS_ZOOM_FIT_TO_PAGE), Qt::CaseInsensitive) == 0) {
        ZoomToHeight();
    } else {
        ApplyZoomText(choice);
        m_host.KillZoomComboFocus();
    }
}

void CPXTDocument::ApplyZoom()
{
    IPXTView* view = GetView();
    if (!view || !view->GetPage()) {
        return;
    }
    view->LockWindowUpdate(true);
    view->SetScaleFactors(GetZoom());
    ShowPageKeepingModified(*view, view->GetPage(), false);
    view->Navigator().SetShownPage(view->GetPage());
    view->LockWindowUpdate(false);
}

void CPXTDocument::OnLanguage(int language)
{
    LeaveActiveControl();
    if (m_language == language) {
        return;
    }
    m_language = language;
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
    if (!modified) {
        SetModifiedFlag(false);
    }
}

void CPXTDocument::OnToggleSearchDialog()
{
    m_host.ShowSearchDialog(!m_host.IsSearchDialogShown());
}
