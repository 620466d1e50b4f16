// What a form control needs of the view that shows it: the control site.
//
// A control reaches its view only through this interface (CControl::GetSite),
// never through the view whole, so that a control can be built, laid out,
// painted and edited over a small fake in tests. The view implements it
// with an object of its own (CPXTView::Site) and hands it to the pages it
// shows; a control finds it through its description's page.
//
// Coordinates are those of the view (control.h, pxt_view.h): page pixels
// are the descriptions' rectangles, view coordinates are page pixels at
// the zoom with the view's margin, and the viewport's coordinates are view
// coordinates less the scroll position.
#pragma once

#include "filler/model/page.h"
#include "platform/gdi/types.h"

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class CCondition;
class CControl;
class CControlIndex;
class CTextControl;
class IMessageSink;
class IControlDocument;
class CPictureAccount;
class QWidget;

namespace pgdi {
class DeviceContext;
}

// How the frame asks fields to be highlighted: the toggles and their
// colours, read together whenever a control chooses its colours.
struct ControlHighlights {
    bool fields = false;
    pgdi::COLORREF fieldColour = 0;
    bool mandatory = false;
    pgdi::COLORREF mandatoryColour = 0;
    // A failed validation's colour.
    pgdi::COLORREF errorColour = 0;
    // The frame around the focused window kind.
    bool borderHover = false;
    pgdi::COLORREF borderHoverColour = 0;
    // A failed validation shows its message in a window.
    bool errorsInWindow = false;
};

// The controls a check box switches with its state: comma-separated names
// of the controls it enables, shows and makes mandatory.
struct BuddyControls {
    QString enable;
    QString visible;
    QString mandatory;
};

class IControlSite : public CPage::CViewSite {
public:
    virtual ~IControlSite() = default;

    // --- Coordinates and zoom -------------------------------------------
    // The zoom the page is shown at (1.0 is 100 %).
    virtual double GetZoom() const = 0;
    // The scale the controls are laid out at (the zoom the view last
    // applied to them).
    virtual double GetScale() const = 0;
    // A description's rectangle (page pixels) in view coordinates; with a
    // printing context, in the coordinates of that context.
    virtual QRect ControlRectToView(const QRect& page) const = 0;
    virtual QRectF ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext* dc) const = 0;
    virtual QPoint ScrollPosition() const = 0;
    // Where a control's own window goes on the viewport.
    QRect ControlRectToViewport(const QRect& page) const
    {
        return ControlRectToView(page).translated(-ScrollPosition());
    }
    // The parent of the controls' own windows (the viewport).
    virtual QWidget* WindowParent() const = 0;

    // --- Painting ---------------------------------------------------------
    // Asks for the page to be drawn again at a redraw level (pxt_view.h):
    // 2 the active control, 4 everything.
    virtual void RequestRedraw(int level) = 0;
    // Only this control changed: its area is drawn again.
    virtual void RedrawControl(CControl& control) = 0;
    virtual ControlHighlights GetHighlights() const = 0;
    // The control's tooltip record (its tooltip text over its anchor) is
    // put in place again, or removed when not shown.
    virtual void ShowTool(const CControl& control, bool shown) = 0;

    // --- The document and its values --------------------------------------
    // What the controls use of the document of the shown form: its edit
    // instance, modified flag, pictures and calculations.
    virtual IControlDocument& Document() = 0;
    // The pictures' line of the document's account (DecodePicture); null:
    // none.
    virtual CPictureAccount* PictureAccount() { return nullptr; }
    virtual bool EvaluateCondition(const CCondition* condition) = 0;
    // A text field's input rule: whether the text satisfies the pattern in
    // the mode (CInputRuleMatcher::Test, with its problems reported once).
    virtual bool TestInputRule(const QString& pattern, const QString& text, const QString& mode) = 0;
    // The conditions of every control of the page, and which pages are
    // shown, evaluated again (after the person's commit: a page that comes
    // or goes is told to the person).
    virtual void EvaluateConditions() = 0;
    virtual void EvaluatePageVisibility() = 0;
    // Barcodes, images and labels that show other values take them again.
    virtual void RefreshDependentControls() = 0;
    // Every control takes the edit instance's value again.
    virtual void ReloadValues() = 0;

    // --- The other controls of the page -----------------------------------
    virtual const std::vector<std::unique_ptr<CControl>>& GetControls() const = 0;
    // Where each of those stands, which label names a field and which
    // hints describe it, found once for the page as it stands.
    virtual const CControlIndex& ControlIndex() const = 0;
    // Every control of that name (any case) takes the value.
    virtual void SetValueByName(const QString& name, const QString& value) = 0;
    virtual void ApplyBuddies(const BuddyControls& buddies, bool on) = 0;

    // --- Focus --------------------------------------------------------------
    virtual CControl* GetActiveControl() const = 0;
    virtual void SetActiveControl(CControl* control) = 0;
    // The control that takes the focus now, by name: the view's navigator
    // keeps it across zoom and re-layout.
    virtual void SetFocusedControlName(const QString& name) = 0;
    // The active control, when it is another than `control`, ends its
    // editing: a text field commits its value, a window gives up the focus.
    virtual void LeaveOtherControl(const CControl& control) = 0;
    // The active field commits and stays active.
    virtual void LeaveActiveControl() = 0;
    // The view takes the keyboard focus.
    virtual void TakeFocus() = 0;
    // The view takes the keyboard focus back from a list or calendar of the
    // active field that closed, as from any popup: readers hear the field
    // again.
    virtual void TakeFocusFromPopup() = 0;
    // A text field's scroll bar, once made, moves the field's text.
    virtual void ConnectTextScrollBar(CTextControl& control) = 0;

    // --- Messages and speech ------------------------------------------------
    virtual IMessageSink& Messages() = 0;
    virtual void SpeakText(const QString& text) = 0;
    // A text of the program's own, in the person's language.
    virtual void SpeakUserText(const QString& text) = 0;
    // Whether the person reads the program in the form's language.
    virtual bool FormIsInUserLanguage() const = 0;
    // The language the form is written in: that of the language variant
    // shown, else the package's default locale, else the program's.
    virtual QLocale FormLocale() const = 0;
};
