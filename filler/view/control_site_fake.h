// A control site of the tests: it hosts the controls of one page without a
// view, maps page rectangles as the view does at its zoom, and writes down
// what the controls ask of it.
#pragma once

#include "filler/model/page.h"
#include "filler/view/control.h"
#include "filler/view/control_index.h"
#include "filler/view/control_site.h"
#include "filler/view/input_rule_matcher.h"
#include "filler/view/view_conditions.h"
#include "filler/view/view_host.h"

#include <QStringList>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class CFakeControlSite final : public IControlSite {
public:
    // The margin left of and above the page, as the view keeps it.
    static constexpr int kMargin = 20;

    // The document and the message sink are held by reference, so both must outlive the site.
    CFakeControlSite(IViewDocument& document, IMessageSink& messages)
        : m_document(document)
        , m_messages(messages)
    {
    }
    ~CFakeControlSite() override
    {
        // The controls are destroyed first, while the page still names this site as its view. Then
        // the hosted page is told it has no view, so it is not left holding this object.
        controls.clear();
        if (m_page) {
            m_page->SetView(nullptr);
        }
    }
    // The hosted page and the control index both point into this object and its controls vector,
    // so a copy would share them.
    CFakeControlSite(const CFakeControlSite&) = delete;
    CFakeControlSite& operator=(const CFakeControlSite&) = delete;

    // The page's controls find this site from now on.
    void Host(CPage& page)
    {
        // Host must come before a control's Init, because a control finds its site through its
        // description's page.
        m_page = &page;
        page.SetView(this);
    }

    double GetZoom() const override { return zoom; }
    // The scale is the zoom itself, since the fake applies a new zoom at once with no later layout
    // pass.
    double GetScale() const override { return zoom; }
    // Whole pixels are cut off, as the view cuts them.
    QRect ControlRectToView(const QRect& page) const override
    {
        // Both corners are truncated, not the width. Example at zoom 1.5, page rect (10,10,33,33):
        // it maps to (35,35,49.5,49.5), the corners become (35,35) and (84,84), and the result is
        // QRect(35,35,49,49).
        const QRectF r = ControlRectToViewF(QRectF(page), nullptr);
        const QPoint a(int(r.left()), int(r.top()));
        const QPoint b(int(r.x() + r.width()), int(r.y() + r.height()));
        return QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
    }
    QRectF ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext*) const override
    {
        // The device context is ignored, so a printing context gets view coordinates too. The
        // margin is added after scaling, so it does not grow with the zoom.
        return QRectF(page.x() * zoom + kMargin, page.y() * zoom + kMargin, page.width() * zoom, page.height() * zoom);
    }
    QPoint ScrollPosition() const override { return scroll; }
    QWidget* WindowParent() const override { return m_parent.get(); }

    void RequestRedraw(int level) override { redraws.push_back(level); }
    void RedrawControl(CControl& control) override { redrawnControls.push_back(&control); }
    ControlHighlights GetHighlights() const override { return highlights; }
    void ShowTool(const CControl& control, bool shown) override
    {
        // Erasing first leaves no record for a hidden control or one without an anchor. A shown
        // one replaces any earlier text.
        tools.erase(&control);
        if (shown && control.GetTooltipAnchor()) {
            tools[&control] = control.GetTooltipText();
        }
    }

    IControlDocument& Document() override { return m_document; }
    bool EvaluateCondition(const CCondition* condition) override
    {
        // Single conditions are really evaluated against the document. The page-wide requests
        // below are only written down in calls.
        return EvaluateViewCondition(condition, m_document);
    }
    bool TestInputRule(const QString& pattern, const QString& text, const QString& mode) override
    {
        return m_inputRules.Test(pattern, text, mode);
    }
    // Each request is written as a fixed word for the tests to look for.
    void EvaluateConditions() override { calls.append(QStringLiteral("conditions")); }
    void EvaluatePageVisibility() override { calls.append(QStringLiteral("page visibility")); }
    void RefreshDependentControls() override { calls.append(QStringLiteral("dependents")); }
    void ReloadValues() override { calls.append(QStringLiteral("reload")); }

    const std::vector<std::unique_ptr<CControl>>& GetControls() const override { return controls; }
    // The tests change the controls as they like: each question finds its
    // answer anew.
    const CControlIndex& ControlIndex() const override
    {
        // Forget drops what the index found before, so each question sees the controls vector as
        // it stands now.
        m_index.Forget();
        return m_index;
    }
    void SetValueByName(const QString& name, const QString& value) override
    {
        // Every control whose name matches in any case takes the value, not only the first one.
        for (const auto& control : controls) {
            if (control->GetName().compare(name, Qt::CaseInsensitive) == 0) {
                control->SetValue(value);
            }
        }
    }
    void ApplyBuddies(const BuddyControls& buddies, bool on) override
    {
        // For example, enable "name" with the other lists empty and on gives "buddies name   on",
        // with the empty arguments leaving three spaces.
        calls.append(QStringLiteral("buddies %1 %2 %3 %4")
                         .arg(buddies.enable, buddies.visible, buddies.mandatory, on ? u"on" : u"off"));
    }

    CControl* GetActiveControl() const override { return active; }
    void SetActiveControl(CControl* control) override { active = control; }
    void SetFocusedControlName(const QString& name) override { focused = name; }
    void LeaveOtherControl(const CControl& control) override
    {
        // This records only when another control is active. A control with an empty name is
        // recorded as "leave ".
        if (active && active != &control) {
            calls.append(QStringLiteral("leave ") + active->GetName());
        }
    }
    void LeaveActiveControl() override { calls.append(QStringLiteral("leave active")); }
    void TakeFocus() override { calls.append(QStringLiteral("focus")); }
    void TakeFocusFromPopup() override { calls.append(QStringLiteral("focus from popup")); }
    void ConnectTextScrollBar(CTextControl&) override { calls.append(QStringLiteral("scroll bar")); }

    IMessageSink& Messages() override { return m_messages; }
    void SpeakText(const QString& text) override { spoken.append(text); }
    void SpeakUserText(const QString& text) override { spoken.append(QStringLiteral("[user] ") + text); }
    // This is always true, so controls take the path for a person who reads the form's language.
    bool FormIsInUserLanguage() const override { return true; }
    QLocale FormLocale() const override { return formLocale; }

    double zoom = 1.0;
    QPoint scroll;
    QLocale formLocale;
    ControlHighlights highlights;
    std::vector<std::unique_ptr<CControl>> controls;
    CControl* active = nullptr;
    // Levels asked for, and the controls that asked for their own area.
    std::vector<int> redraws;
    std::vector<CControl*> redrawnControls;
    std::map<const CControl*, QString> tools;
    QStringList calls;
    QStringList spoken;
    QString focused; // the name of the control that took the focus last

private:
    IViewDocument& m_document;
    IMessageSink& m_messages;
    CInputRuleMatcher m_inputRules;
    CPage* m_page = nullptr;
    // The window parent is a plain widget owned here and never shown.
    std::unique_ptr<QWidget> m_parent = std::make_unique<QWidget>();
    // It is declared after controls, so it binds to a vector that is already built. It is mutable
    // so that the const ControlIndex can make it forget.
    mutable CControlIndex m_index {controls};
};
