// The form view's control site: what the controls of its page may ask of it,
// and the input rules of the form's text fields.
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/view/control.h"
#include "filler/view/control_site.h"
#include "filler/view/input_rule_matcher.h"
#include "filler/view/pxt_view.h"

namespace {

// Answers each request a page's controls make of their site by handing it to the view's canvas,
// controls, navigator, commands or frame; it holds the view by reference, so it must not be used
// after that view is gone.
class CViewControlSite final : public IControlSite {
public:
    // The matcher passes any problem it meets with a pattern to the frame's script problem report;
    // the lambda keeps a reference to the view, so it must not outlive the view.
    explicit CViewControlSite(CPXTView& view)
        : m_view(view)
        , m_inputRules([&view](const ScriptProblem& problem) { view.Frame().ReportScriptProblem(problem); })
    {
    }

    double GetZoom() const override { return m_view.GetZoom(); }
    double GetScale() const override { return m_view.GetScale(); }
    QRect ControlRectToView(const QRect& page) const override { return m_view.Canvas().ControlRectToView(page); }
    QRectF ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext* dc) const override
    {
        return m_view.Canvas().ControlRectToViewF(page, dc);
    }
    QPoint ScrollPosition() const override { return m_view.Canvas().ScrollPosition(); }
    QWidget* WindowParent() const override { return m_view.viewport(); }

    void RequestRedraw(int level) override { m_view.Canvas().RequestRedraw(level); }
    // The control is remembered before the level 3 request, because a level 3 redraw draws the
    // remembered control over its redraw area and then goes on as level 2.
    void RedrawControl(CControl& control) override
    {
        CViewCanvas& canvas = m_view.Canvas();
        canvas.SetRememberedControl(&control);
        canvas.RequestRedraw(3, canvas.ControlRedrawArea(control));
    }
    // The frame gives its switches as numbers: any value other than 0 turns the highlight on.
    ControlHighlights GetHighlights() const override
    {
        IViewFrame& frame = m_view.Frame();
        ControlHighlights h;
        // Page images show the form as printed: without the field highlighting.
        h.fields = frame.GetHighlightFields() != 0 && !m_view.Canvas().IsExportingImages();
        h.fieldColour = frame.GetHighlightFieldColour();
        h.mandatory = frame.GetHighlightMandatory() != 0;
        h.mandatoryColour = frame.GetMandatoryFieldColour();
        h.errorColour = frame.GetErrorConditionColour();
        h.borderHover = frame.GetBorderHover() != 0;
        h.borderHoverColour = frame.GetBorderHoverColour();
        h.errorsInWindow = frame.GetShowErrorsInWindow() != 0;
        return h;
    }
    // The tool is always removed first, so showing it again replaces its record instead of adding
    // a second one; a control without a tooltip anchor gets no tool even when shown.
    void ShowTool(const CControl& control, bool shown) override
    {
        m_view.Controls().RemoveTool(&control);
        if (shown && control.GetTooltipAnchor()) {
            m_view.Controls().AddTool(&control, control.GetTooltipText(), *control.GetTooltipAnchor());
        }
    }

    IControlDocument& Document() override { return m_view.Document(); }
    CPictureAccount* PictureAccount() override { return &m_view.PictureAccount(); }
    bool EvaluateCondition(const CCondition* condition) override
    {
        return m_view.Controls().EvaluateCondition(condition);
    }
    // The matcher keeps each pattern it has compiled, so testing the same pattern again does not
    // compile it anew.
    bool TestInputRule(const QString& pattern, const QString& text, const QString& mode) override
    {
        return m_inputRules.Test(pattern, text, mode);
    }
    void EvaluateConditions() override { m_view.Controls().EvaluateConditions(); }
    // A control evaluates the pages after the person's commit: a page that
    // comes or goes is told.
    void EvaluatePageVisibility() override { m_view.Controls().EvaluatePageVisibility(CPageControls::Pages::Tell); }
    void RefreshDependentControls() override
    {
        m_view.Controls().RefreshDependentControls(CPageControls::Results::Tell);
    }
    void ReloadValues() override { m_view.Controls().LoadInstanceValues(); }

    const std::vector<std::unique_ptr<CControl>>& GetControls() const override
    {
        return m_view.Controls().GetControls();
    }
    const CControlIndex& ControlIndex() const override { return m_view.Controls().Index(); }
    void ControlShownChanged() override { m_view.Controls().ForgetIndex(); }
    void SetValueByName(const QString& name, const QString& value) override
    {
        m_view.Controls().SetValueByName(name, value);
    }
    // The one on flag applies to all three lists, in the order enable, show, mandatory.
    void ApplyBuddies(const BuddyControls& buddies, bool on) override
    {
        m_view.Controls().EnableControls(buddies.enable, on);
        m_view.Controls().ShowControls(buddies.visible, on);
        m_view.Controls().SetControlsMandatory(buddies.mandatory, on);
    }

    CControl* GetActiveControl() const override { return m_view.GetActiveControl(); }
    void SetActiveControl(CControl* control) override { m_view.Commands().SetActiveControl(control); }
    void SetFocusedControlName(const QString& name) override { m_view.GetNavigator().SetFocusedControlName(name); }
    // Nothing happens when no control is active or when the active control is this one; only
    // another active control is deactivated.
    void LeaveOtherControl(const CControl& control) override
    {
        CControl* active = m_view.GetActiveControl();
        if (active && active != &control) {
            m_view.Commands().DeactivateControl(active);
        }
    }
    void LeaveActiveControl() override { m_view.LeaveActiveControl(); }
    void TakeFocus() override { m_view.TakeFocus(); }
    void TakeFocusFromPopup() override { m_view.setFocus(Qt::PopupFocusReason); }
    void ConnectTextScrollBar(CTextControl& control) override { m_view.Commands().ConnectTextScrollBar(control); }

    IMessageSink& Messages() override { return m_view.Messages(); }
    // The texts to speak are the form's: read in the form's language.
    void SpeakText(const QString& text) override
    {
        // The text is handed to the frame with the form's locale name, so it is read in the form's
        // language.
        m_view.Frame().SpeakText(text, m_view.GetNavigator().GetFormLocale());
    }
    void SpeakUserText(const QString& text) override
    {
        // This is the person's own text, so it is read in the language the person chose for the
        // program.
        m_view.Frame().SpeakText(text, m_view.Frame().GetUserLanguage());
    }
    // An unknown language on either side counts as a match. Otherwise the form's locale must begin
    // with the user's language, ignoring case: for example, user "en" with form "en_EN" gives
    // true, and user "de" with the same form gives false.
    bool FormIsInUserLanguage() const override
    {
        const QString user = m_view.Frame().GetUserLanguage();
        const QString form = m_view.GetNavigator().GetFormLocale();
        return user.isEmpty() || form.isEmpty() || form.startsWith(user, Qt::CaseInsensitive);
    }
    QLocale FormLocale() const override
    {
        // The language's own conventions: a form's locale names such as
        // "en_EN" name no country.
        const QString name = m_view.GetNavigator().GetFormLocale();
        // An empty name gives the default QLocale. Otherwise only the language is kept: "en_EN"
        // becomes QLocale(English), which uses that language's default territory.
        return name.isEmpty() ? QLocale() : QLocale(QLocale(name).language());
    }

private:
    CPXTView& m_view;
    // The input rules' patterns of the form shown, compiled once each.
    CInputRuleMatcher m_inputRules;
};

} // namespace

// The site returned keeps a reference to the view, so the view must live at least as long as the
// site.
std::unique_ptr<IControlSite> MakeViewControlSite(CPXTView& view)
{
    return std::make_unique<CViewControlSite>(view);
}
