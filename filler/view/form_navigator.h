// The view state of one form view: the zoom, the page shown, whether the
// frame's page and zoom bars serve its form, the control that had the focus
// and the highlight options of the form.
//
// The package document's page and zoom commands change this state through
// IFormNavigator; the view draws at the navigator's zoom; the main frame's
// bars observe the navigator of the active view through its signals, so
// that neither the document nor the view drives a widget of the frame.
#pragma once

#include "filler/document/pxt_view_interface.h"

#include <QObject>
#include <QString>

class CForm;
class CPage;

class CFormNavigator final : public QObject, public IFormNavigator {
    Q_OBJECT
public:
    explicit CFormNavigator(QObject* parent = nullptr);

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
    void SetShowBorderHover(int show) override;
    int GetShowBorderHover() const override { return m_showBorderHover; }
    void SetHighlightMandatory(int highlight) override;
    int GetHighlightMandatory() const override { return m_highlightMandatory; }

signals:
    // The zoom factor changed (ClampZoomFactor of what was asked).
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
    double m_zoom = 1.0;
    QString m_zoomName;
    CPage* m_page = nullptr;
    CForm* m_form = nullptr;
    bool m_active = false;
    QString m_focusedControlName;
    int m_showBorderHover = 0;
    int m_highlightMandatory = 0;
};
