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
    // Runs `run`, the opening of another document (its password question,
    // the turns its reading gives the window), with the end of a view's
    // hold of its focus report kept back until it returns: the keyboard
    // that comes back to a view meanwhile (its window active again as the
    // question closed) is on its way to the document opened, which a reader
    // hears alone. When the opening fails the view that kept the keyboard
    // is heard after it.
    static void RunWhileAnotherOpens(const std::function<void()>& run);
    // Enters a control of the page (`enter`) with its focus report held
    // back until the events queued meanwhile have run: a reader hears it
    // then, unless another control told its focus meanwhile (the field a
    // command went on to after showing a record: a search's hit, a new
    // record's first field), which stands alone.
    void EnterWithFocusHeld(const std::function<void()>& enter);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Begins a hold of the focus reports, which ends itself once the
    // events queued before it have run.
    void BeginHeldFocusReplacement();
    // Ends the hold of the focus reports begun as the view's keyboard
    // changed (`round` names it: a later hold ends itself).
    void EndHeldFocusReplacement(int round);
    // Whether the view's window still has the keyboard: no dialog, menu
    // or other window of the program came up.
    bool HoldsTheKeyboard() const;

    IControlSite& m_site;
};

// Runs `run` with no focus reported to readers (every other event is): for
// a control that takes the keyboard while its window is not the active
// one, whose activation reports the control.
void RunWithoutFocusReports(const std::function<void()>& run);

// While output (a print, pages saved as images) lays its pages out in the
// view, making and dropping the controls of every page it draws, readers
// hear nothing of the view: no event of the view or of anything in it goes
// out, while windows outside it (the progress window, the status bar's
// notice) are heard as ever. At the end readers are told once that the
// view's controls are new, and the field that gets the keyboard back tells
// its focus as it comes. One at a time; a second scope while one is open
// does nothing.
class COutputQuiet {
public:
    explicit COutputQuiet(QWidget& view);
    ~COutputQuiet();
    COutputQuiet(const COutputQuiet&) = delete;
    COutputQuiet& operator=(const COutputQuiet&) = delete;

private:
    bool m_owner = false;
};

// Installs the accessible-interface factory of form viewports (once).
void InstallFormViewAccessibility();
