// The viewport of the form view: the widget the page is painted on, with a
// class of its own so that screen readers get the view's accessible
// interface for it (one child per control of the shown page).
#pragma once

#include <QWidget>

#include <functional>

class IControlSite;

class CFormViewport final : public QWidget {
    Q_OBJECT
public:
    explicit CFormViewport(IControlSite& site);
    ~CFormViewport() override;
    IControlSite& Site() const { return m_site; }
    // A reader hears the focus on the field being edited again when the
    // view gets it back from a dialog, a menu or another window, once: in
    // place of Qt's report of the view.
    void ReportHeldFocus();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EndHeldFocusReplacement();
    // Whether the view's window still has the keyboard: no dialog, menu
    // or other window of the program came up.
    bool HoldsTheKeyboard() const;

    IControlSite& m_site;
};

// Runs `run` with no focus reported to readers (every other event is): for
// a control that takes the keyboard while its window is not the active
// one, whose activation reports the control.
void RunWithoutFocusReports(const std::function<void()>& run);

// Installs the accessible-interface factory of form viewports (once).
void InstallFormViewAccessibility();
