/*
 * Carries out the form view's page, zoom, focus and language commands by asking the attached view,
 * presenter and document, and keeps the zoom, its name, the shown page and the highlight options
 * that the frame's bars follow through signals. Page, language and path commands go through
 * DocumentForm and do nothing until Attach has supplied all three pointers and the document has a
 * form. Page moves compare the shown page's index with the first and last of the form's visible
 * pages, then hand an index to ShowPageAt, which turns it into a page for the presenter. Every
 * zoom change runs inside Zoom, which leaves the active control, runs the change and then focuses
 * the remembered control by name again. Setters emit only when their value changes, except SetZoom
 * and SetShownPage, which emit every time.
 */
#include "filler/view/form_navigator.h"

#include "filler/document/document_host.h"
#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/view_host.h"
#include "platform/text/number.h"

#include <QScopedValueRollback>

#include <cmath>

CFormNavigator::CFormNavigator(QObject* parent)
    : QObject(parent)
{
}

void CFormNavigator::Attach(IPXTView* view, IFormPresenter* presenter, IViewDocument* document)
{
    m_view = view;
    m_presenter = presenter;
    m_document = document;
}

// --- Pages ------------------------------------------------------------------

CForm* CFormNavigator::DocumentForm() const
{
    // Null unless Attach gave a view, presenter and document, so a command that gets a form here
    // may use all three.
    return m_view && m_presenter && m_document ? m_document->GetForm() : nullptr;
}

int CFormNavigator::ShownPageIndex() const
{
    const CForm* form = DocumentForm();
    // GetPageIndex's answer less one is the index that GetPage and the visible-page list use; -1
    // without a form.
    return form ? form->GetPageIndex(m_view->GetPage()) - 1 : -1;
}

bool CFormNavigator::CanGoToFirstPage() const
{
    const CForm* form = DocumentForm();
    // A hidden shown page matches neither end of the visible list, so the test's hidden p2 enables
    // all four moves.
    return form && form->GetVisiblePages().Count() > 0 && ShownPageIndex() != form->GetVisiblePages().First();
}

bool CFormNavigator::CanGoToLastPage() const
{
    const CForm* form = DocumentForm();
    return form && form->GetVisiblePages().Count() > 0 && ShownPageIndex() != form->GetVisiblePages().Last();
}

bool CFormNavigator::CanGoToNextPage() const
{
    const CForm* form = DocumentForm();
    return form && form->GetPageCount() > 0 && ShownPageIndex() != form->GetVisiblePages().Last();
}

bool CFormNavigator::CanGoToPreviousPage() const
{
    const CForm* form = DocumentForm();
    return form && form->GetPageCount() > 0 && ShownPageIndex() != form->GetVisiblePages().First();
}

void CFormNavigator::ShowPageAt(int index)
{
    if (const CForm* form = DocumentForm()) {
        // An index outside the form passes null, which leaves the shown page as it is; true moves
        // the focus to the new page's first control.
        m_presenter->ShowFormPage(index >= 0 && index < form->GetPageCount() ? form->GetPage(index) : nullptr, true);
    }
}

void CFormNavigator::GoToFirstPage()
{
    if (const CForm* form = DocumentForm()) {
        ShowPageAt(form->GetVisiblePages().First());
    }
}

void CFormNavigator::GoToLastPage()
{
    if (const CForm* form = DocumentForm()) {
        ShowPageAt(form->GetVisiblePages().Last());
    }
}

void CFormNavigator::GoToNextPage()
{
    // A shown page behind the last visible one: the form's last page.
    if (const CForm* form = DocumentForm()) {
        // A negative answer from Next means no visible page follows; with four pages the index
        // shown is then 3.
        const int next = form->GetVisiblePages().Next(ShownPageIndex());
        ShowPageAt(next >= 0 ? next : form->GetPageCount() - 1);
    }
}

void CFormNavigator::GoToPreviousPage()
{
    if (const CForm* form = DocumentForm()) {
        // Previous is handed the index below the shown one; in the tests, with p2 (index 1) hidden
        // and shown, Previous(0) gives p1.
        ShowPageAt(form->GetVisiblePages().Previous(ShownPageIndex() - 1));
    }
}

void CFormNavigator::ChoosePage(CPage* page)
{
    // The keyboard goes on on the chosen page, as after a page command.
    if (DocumentForm()) {
        m_presenter->ShowFormPage(page, true);
    }
}

void CFormNavigator::ShowPageById(const QString& id)
{
    CForm* form = DocumentForm();
    CPage* page = form ? form->FindPage(id) : nullptr;
    if (page && page != m_view->GetPage() && page->IsVisible()) {
        m_presenter->ShowFormPage(page, false);
    }
}

bool CFormNavigator::ShowOpenedForm()
{
    CForm* form = DocumentForm();
    const int first = form ? form->GetVisiblePages().First() : -1;
    // A missing form gives first = -1, so the form is dereferenced only when first came from it.
    if (first < 0 || first >= form->GetPageCount()) {
        return false;
    }
    return m_presenter->ShowOpenedPage(form->GetPage(first));
}

// --- Focus ------------------------------------------------------------------

void CFormNavigator::FocusFirstControl()
{
    // Needs only the view, not a document form, unlike the page commands.
    const CPage* page = m_view ? m_view->GetPage() : nullptr;
    if (!page) {
        return;
    }
    // Every road into a page enters it where Tab does: at its first field.
    if (CControlLink* control = page->EndControlInTabOrder(false)) {
        m_view->EnterControl(*control);
    }
}

void CFormNavigator::FocusControl(const QString& name)
{
    // The view looks the name up; the tests find "amount" for "AMOUNT", whereas FocusControlByPath
    // compares names exactly.
    if (CControlLink* control = m_view ? m_view->FindControlByName(name) : nullptr) {
        m_view->ActivateControl(*control);
    }
}

void CFormNavigator::FocusControlByPath(const QString& path)
{
    const qsizetype at = path.indexOf(u'@');
    CForm* form = DocumentForm();
    // The name is everything after the first '@', e.g. "//form/p1@amount" gives "amount";
    // "x@amount" and "//amount" do nothing.
    if (!form || !path.contains(QStringLiteral("//")) || at < 0) {
        return;
    }
    const QString name = path.mid(at + 1);
    // Searches every page, hidden ones included, segment by segment in tab order; the first exact
    // match wins.
    for (int index = 0; index < form->GetPageCount(); ++index) {
        CPage* page = form->GetPage(index);
        for (const auto& segment : page->GetSegments()) {
            for (const CControlProps* control : segment->GetControlList().GetTabOrder()) {
                if (control->GetNameText() == name) {
                    // A hidden page is not shown; the page shown keeps
                    // its controls as they are.
                    if (page != m_view->GetPage() && page->IsVisible()) {
                        m_presenter->ShowFormPage(page, false);
                    }
                    // Runs even when the page was not switched, looking the name up on whatever
                    // page the view now shows.
                    FocusControl(name);
                    return;
                }
            }
        }
    }
}

// --- Zoom -------------------------------------------------------------------

bool CFormNavigator::CanZoomOut() const
{
    // Compared with a tolerance because the 0.25 steps accumulate in a double; in the tests
    // zoom-out is disabled at 0.25.
    return std::abs(m_zoom - GetSmallestZoomPreset()) > 1e-9;
}

void CFormNavigator::Zoom(const std::function<void()>& change)
{
    // A zoom asked for inside a zoom would destroy the controls the outer
    // one is still leaving: the outer one shows the zoom chosen.
    if (!m_view || !m_presenter || m_zooming) {
        return;
    }
    const QScopedValueRollback<bool> zooming(m_zooming, true);
    // The focused name is read only after leaving the active control, and focused again by name
    // once change() has made the controls anew.
    m_view->LeaveActiveControl();
    m_view->ResetPaintState();
    const QString focused = m_focusedControlName;
    change();
    FocusControl(focused);
}

void CFormNavigator::ZoomIn()
{
    // Steps add to the current factor, e.g. 1.0 to 1.25; SetZoom clamps the result, as "900"
    // becomes 5.0 in the tests.
    ZoomTo(m_zoom + 0.25);
}

void CFormNavigator::ZoomOut()
{
    ZoomTo(m_zoom - 0.25);
}

void CFormNavigator::ZoomTo(double factor)
{
    Zoom([this, factor] {
        SetZoom(factor);
        m_presenter->ApplyZoom();
    });
}

void CFormNavigator::ZoomToFit(bool width)
{
    Zoom([this, width] {
        const CPage* page = m_view->GetPage();
        // A missing page or a page of zero pixels leaves the zoom alone; the guard also keeps the
        // division below from dividing by zero.
        const int pixels = page ? page->ToPixelsInt(width ? page->GetWidth() : page->GetHeight()) : 0;
        if (pixels <= 0) {
            return;
        }
        const QSize client = m_view->GetClientSize();
        // E.g. a client 874 pixels wide and a page 794 pixels wide give (874 - 40) / 794, about
        // 1.05.
        SetZoom(double((width ? client.width() : client.height()) - 40) / pixels);
        // Set after SetZoom, which clears the name, so the bar shows the fitting zoom's name
        // rather than its factor.
        SetZoomName(LoadString(width ? IDS_ZOOM_PAGE_WIDTH : IDS_ZOOM_FIT_TO_PAGE));
        m_presenter->ApplyZoom();
    });
}

void CFormNavigator::ZoomToWidth()
{
    ZoomToFit(true);
}

void CFormNavigator::ZoomToHeight()
{
    ZoomToFit(false);
}

void CFormNavigator::ApplyZoomText(QString text)
{
    if (text.isEmpty()) {
        return;
    }
    // Appending and then stripping leaves no trailing '%' whether the text had none, one or
    // several: "150%%" becomes "150".
    if (!text.contains(u'%')) {
        text.append(u'%');
    }
    while (text.endsWith(u'%')) {
        text.chop(1);
    }
    size_t consumed = 0;
    const double percent = ptext::Atof(text.toStdU16String(), &consumed);
    // consumed is zero when no number could be read, as for "abc", "x%", "%" or " .".
    if (consumed == 0) {
        // No number: the zoom stays, and the bar shows it again in place of
        // what was typed.
        emit zoomChanged(m_zoom);
        if (!m_zoomName.isEmpty()) {
            emit zoomNamed(m_zoomName);
        }
        return;
    }
    // A percentage becomes a factor: "112.5" gives 1.125.
    ZoomTo(percent / 100.0);
}

bool CFormNavigator::ChooseZoom(const QString& choice)
{
    if (choice.isEmpty()) {
        return false;
    }
    // The fitting zooms are matched by their shown names ignoring case, e.g. "adjust to page
    // width"; they answer false since no number was applied.
    if (choice.compare(LoadString(IDS_ZOOM_PAGE_WIDTH), Qt::CaseInsensitive) == 0) {
        ZoomToWidth();
        return false;
    }
    if (choice.compare(LoadString(IDS_ZOOM_FIT_TO_PAGE), Qt::CaseInsensitive) == 0) {
        ZoomToHeight();
        return false;
    }
    // Anything else counts as typed text and answers true, even when it held no number.
    ApplyZoomText(choice);
    return true;
}

// --- Form language ----------------------------------------------------------

bool CFormNavigator::CanChooseFormLanguage(int language) const
{
    return DocumentForm() && m_languages && m_languages->HasLanguageVariant(language);
}

void CFormNavigator::ChooseFormLanguage(int language)
{
    if (!DocumentForm() || !m_languages) {
        return;
    }
    // Leaving the active field commits its value before the document lays the page out again in
    // the new language.
    m_view->LeaveActiveControl();
    m_languages->SetFormLanguage(language);
}

int CFormNavigator::GetFormLanguage() const
{
    return m_languages ? m_languages->GetFormLanguage() : kFormLanguageNone;
}

QString CFormNavigator::GetFormLocale() const
{
    return m_languages ? m_languages->GetFormLocale() : QString();
}

void CFormNavigator::SetZoom(double factor)
{
    // Told even when the factor stays: the zoom bar then shows it as its
    // own text again in place of what was typed.
    m_zoom = ClampZoomFactor(factor);
    // A factor drops any fitting-zoom name; ZoomToFit sets its name again after this call.
    m_zoomName.clear();
    emit zoomChanged(m_zoom);
}

void CFormNavigator::SetZoomName(const QString& name)
{
    m_zoomName = name;
    emit zoomNamed(name);
}

void CFormNavigator::SetShownPage(CPage* page)
{
    // Emitted every time, even when the same page is set again.
    m_page = page;
    emit pageShown(page);
}

void CFormNavigator::ShowPages(CForm* form, CPage* shown)
{
    m_form = form;
    m_page = shown;
    emit pagesChanged(form, shown);
}

void CFormNavigator::SetActive(bool active)
{
    // Emitted only on a real change, unlike SetZoom.
    if (active != m_active) {
        m_active = active;
        emit activeChanged(active);
    }
}

void CFormNavigator::SetShowBorderHover(int show)
{
    if (show != m_showBorderHover) {
        m_showBorderHover = show;
        emit highlightChanged();
    }
}

void CFormNavigator::SetHighlightMandatory(int highlight)
{
    if (highlight != m_highlightMandatory) {
        m_highlightMandatory = highlight;
        emit highlightChanged();
    }
}
