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

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A reader hears the focus on the field being edited again when the
    // view gets it back from a dialog, a menu or another window.
    void ReportHeldFocus();

    IControlSite& m_site;
};

// Installs the accessible-interface factory of form viewports (once).
void InstallFormViewAccessibility();
