/*
 * Gives the windowless controls their visibility from a condition and the style map, and limits
 * their drawing to the band of their segment. CPaintedControl may own an optional window that
 * paints nothing and lets the mouse through. UpdateVisibility applies the windowless rule first,
 * then brings that window into line. Init turns the props' visible state into 1 or 0.
 */
#include "filler/view/painted_control.h"

#include "filler/model/condition.h"
#include "filler/model/page.h"
#include "filler/view/control_site.h"
#include "filler/view/window_controls.h"

#include <cmath>

// Without props or a site nothing changes. The condition is evaluated only when its kind is
// nonzero. The style entries are read after it, so a "hidden" entry of "true" clears visibility
// even when the condition showed the control.
void ApplyWindowlessVisibility(CControl& control)
{
    CControlProps* props = control.GetProps();
    IControlSite* site = control.GetSite();
    if (!props || !site) {
        return;
    }
    const CCondition* condition = props->GetVisibleCondition();
    if (condition && condition->GetKind() != 0) {
        props->SetVisibleState(site->EvaluateCondition(condition) ? 1 : 0);
    }
    // Any matching entry clears the state; no entry ever sets it.
    for (auto it = props->GetStyle().cbegin(); it != props->GetStyle().cend(); ++it) {
        if (it.key().compare(u"hidden", Qt::CaseInsensitive) == 0
            && it.value().compare(u"true", Qt::CaseInsensitive) == 0) {
            props->SetVisibleState(0);
        }
    }
}

// k is the ratio of `rect` to the view's own placement of the control's rectangle, so the band is
// scaled like the control. For example, a placement 100 wide and a rect 150 wide give k = 1.5. A
// control of zero width, such as a line, uses the heights, and k stays 1 when both are zero.
void ClipToSegmentBand(CControl& control, pgdi::DeviceContext& dc, const QRectF& rect)
{
    CControlProps* props = control.GetProps();
    const IControlSite* site = control.GetSite();
    const CSegment* segment = props ? props->GetSegment() : nullptr;
    const CPage* page = segment ? segment->GetPage() : nullptr;
    if (!site || !page) {
        return;
    }
    // The band goes through the same placement as the control's rectangle,
    // whatever scale the view applied for this context.
    const QRectF pageRect = props->GetRectF();
    const QRectF placed = site->ControlRectToViewF(pageRect, &dc);
    double k = 1.0;
    if (placed.width() > 0) {
        k = rect.width() / placed.width();
    } else if (placed.height() > 0) {
        k = rect.height() / placed.height();
    }
    const QRectF bounds = segment->GetBoundsF();
    // The band runs from x = 0 across the page's pixel width, over the segment's top and height.
    const QRectF band
        = site->ControlRectToViewF(QRectF(0, bounds.y(), page->GetPixelSize().width(), bounds.height()), &dc);
    const QRectF target(band.x() * k, band.y() * k, band.width() * k, band.height() * k);
    // floor and ceil widen the clip to whole pixels, so a fractional band edge never trims the
    // control inward.
    dc.IntersectClipRect(int(std::floor(target.left())), int(std::floor(target.top())), int(std::ceil(target.right())),
        int(std::ceil(target.bottom())));
}

CPaintedControl::CPaintedControl(int kind)
    : CControl(kind)
{
}

CPaintedControl::~CPaintedControl() = default;

QWidget* CPaintedControl::GetWindow() const
{
    return m_window.get();
}

// Without a site nothing is made, and a second call keeps the window made first. The hook captures
// this, and m_window destroys the window with the control.
void CPaintedControl::CreatePassThroughWindow()
{
    IControlSite* site = GetSite();
    if (!site || m_window) {
        return;
    }
    CControlWindow::Hooks hooks;
    hooks.accessibility = [this] { return Accessibility(); };
    m_window = std::make_unique<CControlWindow>(std::move(hooks), site->WindowParent());
    m_window->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_window->setFocusPolicy(Qt::NoFocus);
    m_window->unsetCursor();
    m_window->setGeometry(site->ControlRectToViewport(GetRect()));
    m_window->setVisible(GetProps() && GetProps()->IsVisible());
}

void CPaintedControl::UpdateVisibility()
{
    ApplyWindowlessVisibility(*this);
    // setVisible is called only when the window's state differs from the props.
    if (m_window && GetProps() && m_window->isVisible() != GetProps()->IsVisible()) {
        m_window->setVisible(GetProps()->IsVisible());
    }
}

bool CPaintedControl::Init(CControlProps* props)
{
    if (!CControl::Init(props)) {
        return false;
    }
    // After a successful base Init, the visible state is stored as exactly 1 or 0.
    props->SetVisibleState(props->IsVisible() ? 1 : 0);
    return true;
}
