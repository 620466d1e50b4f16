// What the package document asks of its form view.
//
// The form view (a widget of the layers above) derives from CView and from
// IPXTView; the document finds it among its views (CPXTDocument::GetView)
// and asks it which page it shows and where its focus is. What the view
// shows (the page, the zoom, the layout documents) is the view's own
// choice; the document only tells it that the form opened, or that the
// data, the record shown or the form language changed. Values are never pushed into
// the view: it observes the data document (IFormDataObserver; the document
// registers each of its views while its data document exists) and shows
// the edit instance's values as they change. Every call comes on the GUI
// thread. The document itself keeps the modified flag that the view sets
// while the user types (CDocument::SetModifiedFlag).
#pragma once

#include "filler/model/data_observer.h"

#include <QSize>
#include <QString>

class CControlLink;
class CPage;

// A control of the page shown, as the document reads it for the value
// placeholders of mail texts.
struct ViewControlValue {
    QString name; // the control's name
    int kind = -1; // its kind (ControlKind of filler/model/control_props.h)
    QString value; // its value (text fields, comboboxes, checkboxes)
    QString propsText; // the text of its properties (images, links, labels, barcodes)
};

// The form languages: which language variant of its layout documents
// ("_en", "_de", "_fr", "_nl" before the extension) a form is shown in.
enum FormLanguage : int {
    kFormLanguageNone = 0,
    kFormLanguageEnglish = 1,
    kFormLanguageGerman = 2,
    kFormLanguageFrench = 3,
    kFormLanguageDutch = 4
};

// The form language of a document: the language variant its layout
// documents are shown in, and the variants the package holds. The document
// keeps it; setting another language tells the document's view
// (IPXTView::OnFormLanguageChanged), which lays its page out again.
class IFormLanguages {
public:
    virtual ~IFormLanguages() = default;
    // FormLanguage; kFormLanguageNone: the documents without a suffix.
    virtual int GetFormLanguage() const = 0;
    virtual void SetFormLanguage(int language) = 0;
    // Whether the package holds the layout documents in that language.
    virtual bool HasLanguageVariant(int language) const = 0;
    // The locale name of the language the form's texts are written in: that
    // of the language variant shown, else the package's default locale;
    // empty when neither is known.
    virtual QString GetFormLocale() const = 0;
};

// The view state that the view's page and zoom commands change and the
// main frame's bars show: the zoom, the page shown, whether the bars serve
// the view's form, the focused control and the form's highlight options.
// The form view's navigator keeps it and the bars observe the navigator;
// the document never drives a widget of the frame.
class IFormNavigator {
public:
    virtual ~IFormNavigator() = default;

    // The zoom factor (1.0 is 100 %); SetZoom keeps ClampZoomFactor of the
    // factor. SetZoomName names the zoom in place of its percentage (the
    // fitting zooms) until the next SetZoom.
    virtual double GetZoom() const = 0;
    virtual void SetZoom(double factor) = 0;
    virtual void SetZoomName(const QString& name) = 0;
    // The page shown, as the page bar selects it (null: none).
    virtual CPage* GetShownPage() const = 0;
    virtual void SetShownPage(CPage* page) = 0;
    // The page and zoom bars serve the view's form (false: the form is
    // gone).
    virtual bool IsActive() const = 0;
    virtual void SetActive(bool active) = 0;
    // The name of the control that had the focus, kept across zoom and
    // re-layout.
    virtual void SetFocusedControlName(const QString& name) = 0;
    virtual QString GetFocusedControlName() const = 0;
    // Gives the focus to the first control in tab order of the page shown.
    virtual void FocusFirstControl() = 0;
    // Gives the focus to the first control of the page shown with that name
    // (compared without case); nothing when there is none.
    virtual void FocusControl(const QString& name) = 0;
    // A path "//anything@Name": shows the page of the first control named
    // Name (compared exactly; pages, segments and tab order in turn) and
    // gives it the focus. A path without "//" or "@" does nothing.
    virtual void FocusControlByPath(const QString& path) = 0;
    // The form's highlight options (1 on).
    virtual void SetShowBorderHover(int show) = 0;
    virtual int GetShowBorderHover() const = 0;
    virtual void SetHighlightMandatory(int highlight) = 0;
    virtual int GetHighlightMandatory() const = 0;
};

class IPXTView : public IFormDataObserver {
public:
    virtual ~IPXTView() = default;

    // Commits the value being typed into the active control, which stays
    // active: the document calls it before every command and operation.
    virtual void LeaveActiveControl() = 0;
    // Whether the active control holds typing LeaveActiveControl would
    // commit, asked without committing it (nor running what a commit runs).
    virtual bool HasTypingToCommit() const { return false; }
    // Lets that typing go uncommitted.
    virtual void DropTyping() { }
    // The record was read again under the active control and is not shown
    // yet: what the control holds is the record's value, none of the
    // person's typing. The control is let go uncommitted and entered again
    // when the record is shown (OnRecordShown).
    virtual void LetActiveControlGo() { }

    // The view's state of page, zoom and focus.
    virtual IFormNavigator& Navigator() = 0;

    // The view's scale (1.0 is 100 %).
    virtual void SetScaleFactors(double scale) = 0;

    // Shows the page (its controls made anew at the current scale, its
    // layout documents, read once, through the layouts' FileName,
    // the edit instance's values in its controls, the document's modified
    // flag left as it was); false when it cannot be shown.
    virtual bool SetPage(CPage* page) = 0;
    // The page shown; null before the first SetPage.
    virtual CPage* GetPage() const = 0;

    // Forgets the validation errors its controls show.
    virtual void ClearValidationErrors() = 0;

    // Evaluates the visibility conditions of the pages (CPage's visible
    // state) and of the controls.
    virtual void EvaluatePageVisibility() = 0;
    virtual void EvaluateConditions() = 0;

    // The document's form language changed (IFormLanguages): the view
    // reads its layout documents anew in it and lays out the page shown
    // again, the document's modified flag kept.
    virtual void OnFormLanguageChanged() = 0;
    // Another record is shown (or the record shown was made new, deleted,
    // cleared or its changes discarded): its controls, which took the
    // record's values, mark those that fail their checks and no others, and
    // a page shown that its conditions now hide gives way to the first
    // visible page, with the focus on its first control.
    virtual void OnRecordShown() = 0;
    // The document's form opened (its data observed, its form language
    // chosen, the navigator's zoom set): the view shows what its navigator
    // chooses, the first visible page at the navigator's zoom; false when
    // that page cannot be shown.
    virtual bool OnFormOpened() = 0;

    // Forgets the back buffer and the active control before the page or the
    // zoom changes.
    virtual void ResetPaintState() = 0;

    // The first control of the shown page with that name (compared without
    // case), or null.
    virtual CControlLink* FindControlByName(const QString& name) const = 0;
    // Scrolls the control into view and activates it.
    virtual void ActivateControl(CControlLink& control) = 0;
    // Scrolls the control into view and enters it as Tab does (a text
    // field's whole text selected).
    virtual void EnterControl(CControlLink& control) = 0;

    // Holds back (true) and allows again (false) the repainting of the
    // view's window while the document changes what it shows.
    virtual void LockWindowUpdate(bool lock) = 0;
    // Records the person does not look at pass through the edit instance
    // (an export calculates each one): the view keeps the picture it shows
    // and tells screen readers nothing of them (hold), then follows the
    // record shown again (release).
    virtual void HoldForRecords(bool hold) { LockWindowUpdate(hold); }
    // The view's window takes the keyboard focus.
    virtual void TakeFocus() = 0;
    // The title of the view's child window.
    virtual void SetFrameTitle(const QString& title) = 0;
    // The size of the view's client area in pixels.
    virtual QSize GetClientSize() const = 0;

    // --- After scripts ran

    // Switches to the navigator's page (the one the page bar shows) when it
    // is not the page shown (SetPage).
    virtual void ShowSelectedPage() = 0;

    // --- Document actions

    // Replaces every "${value:NAME}" by the value of the first control named
    // NAME on the page shown (text fields and comboboxes: their value;
    // checkboxes: "1" or "0"; images, links, labels and barcodes: the text
    // of their properties) and removes every other placeholder with one
    // blank that follows it (ExpandMailPlaceholders). A value put in is not
    // expanded again.
    virtual void ExpandValuePlaceholders(QString& text) const = 0;
};
