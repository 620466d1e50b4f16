// A form view for the package document's tests: it records what the
// document asks of it (a showing call, SetPage, SetScaleFactors or
// ClearValidationErrors, is written down when it comes from outside), shows
// pages and values as a model of the real view would (the page, the values of the edit instance, the layout documents
// of the page's segments), and types into a field the way the user does: the value reaches the edit instance when the
// document lets the view commit it (LeaveActiveControl). Values reach it only as they reach the real view: as an
// observer of the data document.
#pragma once

#include "filler/document/actions/mail.h"
#include "filler/document/document_host.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/record_state.h"
#include "filler/docview/document.h"
#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"

#include <QHash>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The record state as the frame's Record and Actions bars would show it:
// every state the document published, in order. It observes the document's
// source as the frame does, and sees nothing else.
class CRecordBars {
public:
    explicit CRecordBars(CRecordStateSource& source)
    {
        QObject::connect(&source, &CRecordStateSource::stateChanged, &m_context,
            [this](const RecordState& state) { states.push_back(state); });
    }
    // The state last published (none yet: the empty state).
    RecordState Last() const { return states.empty() ? RecordState {} : states.back(); }

    std::vector<RecordState> states;

private:
    QObject m_context;
};

// The view state as the document leaves it, where the frame's bars would
// show it.
class CRecordingNavigator final : public IFormNavigator {
public:
    double GetZoom() const override { return zoom; }
    void SetZoom(double factor) override
    {
        zoom = ClampZoomFactor(factor);
        zoomName.clear();
    }
    void SetZoomName(const QString& name) override { zoomName = name; }
    CPage* GetShownPage() const override { return page; }
    void SetShownPage(CPage* shown) override { page = shown; }
    bool IsActive() const override { return active; }
    void SetActive(bool on) override { active = on; }
    void SetFocusedControlName(const QString& name) override { focused = name; }
    QString GetFocusedControlName() const override { return focused; }
    // The focus requests, in order: "first", "name NAME", "path PATH".
    void FocusFirstControl() override { focusRequests.append(QStringLiteral("first")); }
    void FocusControl(const QString& name) override { focusRequests.append(QStringLiteral("name ") + name); }
    void FocusControlByPath(const QString& path) override { focusRequests.append(QStringLiteral("path ") + path); }
    void SetShowBorderHover(int show) override { showBorderHover = show; }
    int GetShowBorderHover() const override { return showBorderHover; }
    void SetHighlightMandatory(int highlight) override { highlightMandatory = highlight; }
    int GetHighlightMandatory() const override { return highlightMandatory; }

    double zoom = 1.0;
    QString zoomName;
    CPage* page = nullptr;
    bool active = false;
    QString focused;
    QStringList focusRequests;
    int showBorderHover = 0;
    int highlightMandatory = 0;
};

class CRecordingView final : public CView, public IPXTView {
public:
    explicit CRecordingView(CPXTDocument& document)
        : m_document(document)
    {
        SetDocument(&document);
    }

    // Types a value into the field of the element; the document's modified
    // flag is set as the view sets it while the user types.
    void Type(const QString& elementId, const QString& value)
    {
        m_typing = std::make_pair(elementId, value);
        m_document.SetModifiedFlag(true);
    }

    // --- IPXTView
    void LeaveActiveControl() override
    {
        calls.append(QStringLiteral("LeaveActiveControl"));
        if (m_typing) {
            // The field that was typed into shows its text already.
            for (BoundControl& control : boundControls) {
                if (control.element == m_typing->first) {
                    control.shown = m_typing->second;
                }
            }
            if (CInstance* instance = m_document.GetCurrentInstance()) {
                instance->SetValue(m_typing->first, m_typing->second);
            }
            if (judge) {
                MarkFields(m_typing->first, judge(m_typing->first, m_typing->second));
            }
            m_typing.reset();
        }
    }
    IFormNavigator& Navigator() override { return navigator; }
    void SetScaleFactors(double factor) override
    {
        calls.append(QStringLiteral("SetScaleFactors"));
        scale = factor;
    }
    bool SetPage(CPage* shown) override
    {
        calls.append(QStringLiteral("SetPage"));
        return Show(shown);
    }
    // Shows the page as the view shows what its navigator chose.
    bool Show(CPage* shown)
    {
        if (!shown || failSetPage) {
            return false;
        }
        page = shown;
        // The new controls show the edit instance's values.
        ShowValues();
        // The page's layout documents, as the view loads them.
        for (const auto& segment : page->GetSegments()) {
            if (!segment->GetOverlayName().isEmpty()) {
                const QString key
                    = m_document.Layouts().FileName(m_document.GetWorkFolder() + segment->GetOverlayName());
                layoutKeys.append(key);
                layoutsLoaded += m_document.Layouts().FindMember(key) ? 1 : 0;
            }
        }
        return true;
    }
    CPage* GetPage() const override { return page; }
    void ClearValidationErrors() override { calls.append(QStringLiteral("ClearValidationErrors")); }
    // The form opened: its first visible page at the navigator's zoom,
    // without validation errors, as the real view shows it.
    bool OnFormOpened() override
    {
        calls.append(QStringLiteral("FormOpened"));
        const CForm* form = m_document.GetForm();
        const int first = form ? form->GetVisiblePages().First() : -1;
        if (first < 0 || first >= form->GetPageCount()) {
            return false;
        }
        scale = navigator.zoom;
        ++errorsCleared;
        return Show(form->GetPage(first));
    }
    void EvaluatePageVisibility() override
    {
        calls.append(QStringLiteral("EvaluatePageVisibility"));
        CForm* form = m_document.GetForm();
        for (int i = 0; form && i < form->GetPageCount(); ++i) {
            form->GetPage(i)->SetVisibleState(hiddenPages.contains(form->GetPage(i)->GetId()) ? 0 : 1);
        }
    }
    void EvaluateConditions() override { calls.append(QStringLiteral("EvaluateConditions")); }
    // The document's language changed: the page is laid out again in it.
    void OnFormLanguageChanged() override
    {
        calls.append(QStringLiteral("FormLanguageChanged"));
        LeaveActiveControl();
        if (page) {
            const bool modified = m_document.IsModified();
            Show(page);
            m_document.SetModifiedFlag(modified);
        }
    }
    // Another record is shown: its validation errors are forgotten and a
    // hidden page gives way to the first visible one, as the real view does
    // it.
    void OnRecordShown() override
    {
        calls.append(QStringLiteral("RecordShown"));
        ++errorsCleared;
        const CForm* form = m_document.GetForm();
        if (form && page && !page->IsVisible()) {
            const bool modified = m_document.IsModified();
            Show(form->GetPage(form->GetVisiblePages().First()));
            navigator.SetShownPage(page);
            m_document.SetModifiedFlag(modified);
        }
    }
    void ResetPaintState() override { calls.append(QStringLiteral("ResetPaintState")); }
    CControlLink* FindControlByName(const QString& name) const override
    {
        return controls.contains(name.toLower()) ? controls.value(name.toLower()) : nullptr;
    }
    void ActivateControl(CControlLink& control) override { activated = &control; }
    void EnterControl(CControlLink& control) override { activated = &control; }
    void LockWindowUpdate(bool lock) override
    {
        calls.append(lock ? QStringLiteral("Lock") : QStringLiteral("Unlock"));
    }
    void TakeFocus() override { }
    void SetFrameTitle(const QString& text) override { title = text; }
    QSize GetClientSize() const override { return clientSize; }
    // IFormDataObserver, as the real view follows the edit instance: all its
    // values anew, or the controls of one element (the control that shows
    // the value already is left alone, an invalid one keeps its text when
    // the value is emptied).
    void OnDataChanged(const DataChange& change) override
    {
        if (!page || !change.instance || change.instance != m_document.GetCurrentInstance()) {
            return;
        }
        if (change.flags & DataChange::Values) {
            ++valueLoads;
            // The real controls set the modified flag as they take the
            // values and put it back after.
            const bool modified = m_document.IsModified();
            m_document.SetModifiedFlag(true);
            ShowValues();
            m_document.SetModifiedFlag(modified);
        } else if (change.flags & DataChange::Value) {
            const QString value = change.instance->GetDataRow().GetValues().value(change.elementId);
            shownValues.insert(change.elementId, value);
            for (BoundControl& control : boundControls) {
                if (control.element != change.elementId || (!control.barcode && control.shown == value)
                    || (value.isEmpty() && !control.valid)) {
                    continue;
                }
                control.shown = value;
                ++control.updates;
            }
            calls.append(QStringLiteral("ShowValue"));
        }
    }
    void ShowSelectedPage() override { calls.append(QStringLiteral("ShowSelectedPage")); }
    void ExpandValuePlaceholders(QString& text) const override
    {
        if (!text.isEmpty()) {
            ExpandMailPlaceholders(text, controlValues);
        }
    }

    // Adds a control of the page shown bound to the element.
    // It shows the element's value as the view showed it, unless told what
    // it shows.
    void Bind(const QString& element, bool barcode = false, bool valid = true,
        const std::optional<QString>& shown = std::nullopt)
    {
        boundControls.push_back({element, barcode, valid, shown.value_or(shownValues.value(element)), 0});
    }
    // A control of the page shown bound to an element, and what it shows.
    struct BoundControl {
        QString element;
        bool barcode = false;
        bool valid = true;
        QString shown;
        int updates = 0;
    };

    CRecordingNavigator navigator;
    // The calls of the names above, in order (some calls are not recorded).
    QStringList calls;
    CPage* page = nullptr;
    double scale = 0;
    int errorsCleared = 0; // the times the view forgot its validation errors of its own accord
    QString title;
    QHash<QString, QString> shownValues; // the edit instance's values as the controls show them
    int valueLoads = 0; // the times every value was shown anew after a change of the instance
    QStringList layoutKeys; // the layout keys of the pages shown
    int layoutsLoaded = 0; // layout members the pages shown found in the package
    QSet<QString> hiddenPages; // ids of pages whose visibility conditions fail
    QHash<QString, CControlLink*> controls; // by lower-case name
    CControlLink* activated = nullptr;
    QSize clientSize {1000, 800};
    bool failSetPage = false;
    std::vector<BoundControl> boundControls;
    std::vector<ViewControlValue> controlValues; // the controls the value placeholders read
    // Whether a value typed into the element's field passes the field's
    // checks; none: no field is judged. A field typed into is marked by it
    // as the real text field marks its own, and stays marked while it is
    // not shown (this view makes no controls: every field is one of a page
    // not shown).
    std::function<bool(const QString& element, const QString& value)> judge;

private:
    void MarkFields(const QString& element, bool valid)
    {
        const CForm* form = m_document.GetForm();
        for (int i = 0; form && i < form->GetPageCount(); ++i) {
            for (const auto& segment : form->GetPage(i)->GetSegments()) {
                for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                    auto* text = dynamic_cast<CTextControlProps*>(props);
                    if (text && text->GetBoundElementName() == element) {
                        text->SetValid(valid ? 1 : 0);
                    }
                }
            }
        }
    }

    void ShowValues()
    {
        calls.append(QStringLiteral("ShowValues"));
        // The controls show the instance's values: what was being typed is
        // gone.
        m_typing.reset();
        const CInstance* instance = m_document.GetCurrentInstance();
        shownValues = instance ? instance->GetDataRow().GetValues() : QHash<QString, QString>();
        for (BoundControl& control : boundControls) {
            control.shown = shownValues.value(control.element);
        }
    }

    CPXTDocument& m_document;
    std::optional<std::pair<QString, QString>> m_typing;
};
