#include "filler/view/form_navigator.h"

#include "filler/document/document_host.h"

CFormNavigator::CFormNavigator(QObject* parent)
    : QObject(parent)
{
}

void CFormNavigator::SetZoom(double factor)
{
    const double zoom = ClampZoomFactor(factor);
    const bool named = !m_zoomName.isEmpty();
    m_zoomName.clear();
    if (zoom != m_zoom || named) {
        m_zoom = zoom;
        emit zoomChanged(m_zoom);
    }
}

void CFormNavigator::SetZoomName(const QString& name)
{
    m_zoomName = name;
    emit zoomNamed(name);
}

void CFormNavigator::SetShownPage(CPage* page)
{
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
