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

#include <functional>
#include <optional>
#include <vector>

class CControlLink;
class CPage;
class CSegment;

// A control of the page shown, as the document reads it for the value
// placeholders of mail texts.
struct ViewControlValue {
    QString name; // the control's name
    int kind = -1; // its kind (ControlKind of filler/model/control_props.h)
    QString value; // its value (text fields, comboboxes, checkboxes)
    QString propsText; // the text of its properties (images, links, labels, barcodes)
};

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

    // --- After scripts ran

    // For every control of the page shown whose properties hold data bound
    // to an element (CControlProps::HoldsData, CBinding::GetElement), in the
    // view's order: asks `decide` with the element's name, whether the
    // control is a barcode and whether its value is valid; when it answers a
    // value, the control takes it formatted (CControl::SetFormattedValue),
    // and text fields and comboboxes show it anew. The document decides
    // (CPXTDocument::RefreshChangedControls).
    using ChangedValueDecision
        = std::function<std::optional<QString>(const QString& element, bool barcode, bool valid)>;
    virtual void UpdateBoundControls(const ChangedValueDecision& decide) = 0;
    // Barcodes, images and labels take their values and texts again.
    virtual void RefreshBarcodeControls() = 0;
    virtual void RefreshImageControls() = 0;
    virtual void RefreshLabelControls() = 0;
    // Switches to the page chosen in the main frame's page combo when it is
    // not the page shown (SetPage, ClearValidationErrors, LoadInstanceValues).
    virtual void ShowSelectedPage() = 0;

    // --- Document actions

    // The controls of the page shown, in the view's order.
    virtual std::vector<ViewControlValue> GetControlValues() const = 0;
};
