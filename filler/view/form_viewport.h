// The viewport of the form view: the widget the page is painted on, with a
// class of its own so that screen readers get the view's accessible
// interface for it (one child per control of the shown page).
#pragma once

#include <QWidget>

class IControlSite;

class CFormViewport final : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewport(IControlSite& site);
    IControlSite& Site() const { return m_site; }

private:
    IControlSite& m_site;
};

// Installs the accessible-interface factory of form viewports (once).
void InstallFormViewAccessibility();
