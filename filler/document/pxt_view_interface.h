// What the package document asks of its form view.
//
// The form view (a widget of the layers above) derives from CView and from
// IPXTView; the document finds it among its views (CPXTDocument::GetView)
// and drives it through these operations: which page it shows, the values
// of the current instance in its controls, the layout documents of the
// page's segments, its scale and its focus. Every call comes on the GUI
// thread. The document itself keeps the modified flag that the view sets
// while the user types (CDocument::SetModifiedFlag).
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class CControlLink;
class CPage;
class CSegment;

class IPXTView {
public:
    virtual ~IPXTView() = default;

    // Commits the value being typed into the active control, which stays
    // active: the document calls it before every command and operation.
    virtual void LeaveActiveControl() = 0;

    // The view's scale (1.0 is 100 %).
    virtual void SetScaleFactors(double scale) = 0;

    // Shows the page (its controls made anew at the current scale, its
    // layout documents loaded through CPXTDocument::GetLayoutFileName);
    // false when it cannot be shown.
    virtual bool SetPage(CPage* page) = 0;
    // The page shown; null before the first SetPage.
    virtual CPage* GetPage() const = 0;

    // Forgets the validation errors its controls show.
    virtual void ClearValidationErrors() = 0;
    // Shows the values of the document's edit instance
    // (CPXTDocument::GetCurrentInstance) in the controls.
    virtual void LoadInstanceValues() = 0;
    // Every text field and combobox formats its value again.
    virtual void RefreshTextControls() = 0;

    // Evaluates the visibility conditions of the pages (CPage's visible
    // state) and of the controls.
    virtual void EvaluatePageVisibility() = 0;
    virtual void EvaluateConditions() = 0;

    // Loads a layout document (a member's bytes; null: none, which leaves
    // the segment with an empty, white background) into a new holder and
    // gives it to the segment (CSegment::SetOverlayData). False, with the
    // segment's holder left as it was, when the member cannot be loaded.
    virtual bool LoadOxaModule(const QByteArray* member, CSegment& segment) = 0;

    // Forgets the back buffer and the active control before the page or the
    // zoom changes.
    virtual void ResetPaintState() = 0;

    // The first control of the shown page with that name (compared without
    // case), or null.
    virtual CControlLink* FindControlByName(const QString& name) const = 0;
    // Scrolls the control into view and activates it.
    virtual void ActivateControl(CControlLink& control) = 0;

    // Holds back (true) and allows again (false) the repainting of the
    // view's window while the document changes what it shows.
    virtual void LockWindowUpdate(bool lock) = 0;
    // The view's window takes the keyboard focus.
    virtual void TakeFocus() = 0;
    // The title of the view's child window.
    virtual void SetFrameTitle(const QString& title) = 0;
    // The size of the view's client area in pixels.
    virtual QSize GetClientSize() const = 0;
};
