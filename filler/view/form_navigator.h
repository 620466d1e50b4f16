// The view state of one form view: the zoom, the page shown, whether the
// frame's page and zoom bars serve its form, the focused control, the
// highlight options and the language of the form; and the page, zoom,
// language and focus commands that change it (the menu, the keys, the
// wheel, links, the search and the bars' choices).
//
// The navigator decides which page and which zoom, and the view shows the
// page at that zoom (IFormPresenter), keeping the document's modified flag;
// a command never reaches the document. The form language is the
// document's (IFormLanguages): the navigator sets it, and the document
// tells the view, which lays its page out again. The view draws at the
// navigator's zoom; the main frame's bars observe the navigator of the
// active view through its signals and send the user's choice to it, so
// that neither the document nor the view drives a widget of the frame, and
// nobody reads one.
#pragma once

#include "filler/document/pxt_view_interface.h"

#include <QObject>
#include <QString>

#include <functional>

class CForm;
class CPage;
class IViewDocument;

// What the navigator's commands ask of the view that shows its form.
class IFormPresenter {
public:
    virtual ~IFormPresenter() = default;
    // Shows the page (null: the shown one stays) with the document's
    // modified flag kept and the validation errors forgotten, and tells the
    // navigator; with focusFirst the view then takes the focus onto the
    // page's first control.
    virtual void ShowFormPage(CPage* page, bool focusFirst) = 0;
    // Shows the page shown again at the navigator's zoom, the modified flag
    // kept.
    virtual void ApplyZoom() = 0;
    // Shows the first page of a form just opened at the navigator's zoom,
    // without validation errors; false when it cannot be shown.
    virtual bool ShowOpenedPage(CPage* page) = 0;
};

class CFormNavigator final : public QObject, public IFormNavigator {
    Q_OBJECT
public:
    explicit CFormNavigator(QObject* parent = nullptr);

    // The view whose state this is, what shows its choices and the
    // document whose form it reads; without them the commands do nothing.
    void Attach(IPXTView* view, IFormPresenter* presenter, IViewDocument* document);
    // The document's form language (null: the form has no languages).
    void SetFormLanguages(IFormLanguages* languages) { m_languages = languages; }

    // --- Pages: moves over the visible pages of the form. Each shows the
    // page with the focus on its first control; a page chosen on the page
    // bar is shown without moving the focus there.
    bool CanGoToFirstPage() const;
    bool CanGoToLastPage() const;
    bool CanGoToNextPage() const;
    bool CanGoToPreviousPage() const;
    void GoToFirstPage();
    void GoToLastPage();
    void GoToNextPage();
    void GoToPreviousPage();
    void ChoosePage(CPage* page);
    // A page by its id ("showPage.do"): shown without moving the focus when
    // it exists, is visible and is not shown already.
    void ShowPageById(const QString& id);
    // The document's form opened: its first visible page is shown (false:
    // the form has none, or it cannot be shown).
    bool ShowOpenedForm();

    // --- Zoom: steps of 25 %, a factor, the fitting zooms (the page's width
    // or height in the view's client area, less 40 pixels), a typed text
    // ("150", "150%"); the control that had the focus has it again after.
    bool CanZoomOut() const;
    void ZoomIn();
    void ZoomOut();
    void ZoomTo(double factor);
    void ZoomToWidth();
    void ZoomToHeight();
    void ApplyZoomText(QString text);
    // The zoom bar's choice: a preset or a typed text, or a fitting zoom by
    // its name; true when a number was applied (the bar then gives the
    // focus back).
    bool ChooseZoom(const QString& choice);

    // --- Form language: a language the package has layout documents in
    // (FormLanguage). Choosing another one sets the document's, and the
    // view lays the page out again in it; the value being typed is
    // committed first in any case.
    bool CanChooseFormLanguage(int language) const;
    void ChooseFormLanguage(int language);
    // The document's form language (kFormLanguageNone without one).
    int GetFormLanguage() const;
    // The locale name of the form's language (IFormLanguages::GetFormLocale;
    // empty without one).
    QString GetFormLocale() const;

    // IFormNavigator
    double GetZoom() const override { return m_zoom; }
    void SetZoom(double factor) override;
    void SetZoomName(const QString& name) override;
    QString GetZoomName() const { return m_zoomName; }
    CPage* GetShownPage() const override { return m_page; }
    void SetShownPage(CPage* page) override;
    bool IsActive() const override { return m_active; }
    // The form whose visible pages the page bar lists (null: none); the
    // pages' visibility changed.
    void ShowPages(CForm* form, CPage* shown);
    CForm* GetForm() const { return m_form; }
    void SetActive(bool active) override;
    void SetFocusedControlName(const QString& name) override { m_focusedControlName = name; }
    QString GetFocusedControlName() const override { return m_focusedControlName; }
    void FocusFirstControl() override;
    void FocusControl(const QString& name) override;
    void FocusControlByPath(const QString& path) override;
    void SetShowBorderHover(int show) override;
    int GetShowBorderHover() const override { return m_showBorderHover; }
    void SetHighlightMandatory(int highlight) override;
    int GetHighlightMandatory() const override { return m_highlightMandatory; }

signals:
    // The zoom factor was set (ClampZoomFactor of what was asked), changed
    // or not.
    void zoomChanged(double factor);
    // The zoom is shown by this name ("Fit To Page") until it changes.
    void zoomNamed(const QString& name);
    // Another page is shown (null: none).
    void pageShown(CPage* page);
    // The form's visible pages are listed anew, with the page shown.
    void pagesChanged(CForm* form, CPage* shown);
    // The bars serve this view's form (false: its form is gone).
    void activeChanged(bool active);
    // A highlight option of the form changed.
    void highlightChanged();

private:
    CForm* DocumentForm() const;
    int ShownPageIndex() const;
    void ShowPageAt(int index);
    // Runs a zoom change between taking and giving back the focus.
    void Zoom(const std::function<void()>& change);
    void ZoomToFit(bool width);

    IPXTView* m_view = nullptr;
    IFormPresenter* m_presenter = nullptr;
    IViewDocument* m_document = nullptr;
    IFormLanguages* m_languages = nullptr;
    double m_zoom = 1.0;
    QString m_zoomName;
    CPage* m_page = nullptr;
    CForm* m_form = nullptr;
    bool m_active = false;
    QString m_focusedControlName;
    // While a zoom lays the page out anew: leaving the active field moves
    // the keyboard focus, and a zoom box losing it asks for its zoom again.
    bool m_zooming = false;
    int m_showBorderHover = 0;
    int m_highlightMandatory = 0;
};
