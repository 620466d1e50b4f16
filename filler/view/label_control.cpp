#include "filler/view/label_control.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form_data.h"
#include "filler/model/placeholders.h"
#include "filler/model/text_helpers.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/painted_control.h"
#include "filler/view/view_host.h"

#include <cmath>
#include <numbers>

CLabelControl::CLabelControl()
    : CTextControl(kControlLabel)
{
}

QString CLabelControl::PropsTitle() const
{
    const auto* props = dynamic_cast<const CLabelControlProps*>(GetProps());
    return props ? props->GetTitle() : QString();
}

bool CLabelControl::Init(CControlProps* props)
{
    if (!CTextControl::Init(props)) {
        return false;
    }
    m_text.SetMultiline(true);
    const auto* label = dynamic_cast<const CLabelControlProps*>(props);
    SetRefreshState(label ? label->HasReferences() : 0);
    SetRichText(PropsTitle());
    return true;
}

void CLabelControl::UpdateVisibility()
{
    ApplyWindowlessVisibility(*this);
}

int CLabelControl::ExpandPlaceholders()
{
    // A title with placeholders is expanded anew at every draw and refresh,
    // whatever its names held the first time: a name without a value keeps
    // its placeholder until a value comes, and a value removed gives it
    // back.
    if (!NeedsRefresh()) {
        return 0;
    }
    // The values come from the label's own document, whichever window is
    // active, as its page shows them (a number with its field's decimal
    // point and places, a date without a time it never had, a box 1 or 0).
    IControlSite* site = GetSite();
    if (!site || !site->Document().GetCurrentInstance()) {
        return 0;
    }
    // One walk over the caption: a value put in is not expanded again.
    QString text = CPageAndRecordValues(*site, kMaxExpandedLength, PlaceholderForm::Shown)
                       .Expand(PropsTitle(), kMaxExpandedLength);
    if (text.left(8).compare(u"${system", Qt::CaseInsensitive) == 0) {
        text = ResolveSystemVariable(text);
    }
    if (text != GetText()) {
        SetRichText(text);
        site->RequestRedraw(4);
    }
    return 0;
}

void CLabelControl::ComputeRotatedCorners()
{
    CControlProps* props = GetProps();
    const IControlSite* site = GetSite();
    if (!props) {
        return;
    }
    const QRectF r = props->GetRectF();
    const double zoom = site ? site->GetZoom() : 1.0;
    const float w = float(r.width() * zoom);
    const float h = float(r.height() * zoom);
    const double a = GetRotation() * 2 * 3.141592653589793 / 360.0;
    const double s = std::sin(a);
    const double c = std::cos(a);
    m_corners[0] = QPoint(0, 0);
    m_corners[1] = QPoint(int(w * c), int(w * s));
    m_corners[2] = QPoint(int(-h * s), int(h * c));
    m_corners[3] = QPoint(int(w * c - h * s), int(w * s + h * c));
}

void CLabelControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    ExpandPlaceholders();
    m_editText = GetText();
    const double angle = GetRotation();
    if (angle == 0.0) {
        CTextControl::DrawContent(dc, rect);
        return;
    }
    // Turned about the top-left corner, clockwise on the screen for a
    // positive angle.
    dc.SaveDC();
    dc.SetGraphicsMode(pgdi::GM_ADVANCED);
    const double a = angle * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    pgdi::XFORM turn;
    turn.eM11 = float(c);
    turn.eM12 = float(s);
    turn.eM21 = float(-s);
    turn.eM22 = float(c);
    turn.eDx = float(rect.x() - rect.x() * c + rect.y() * s);
    turn.eDy = float(rect.y() - rect.x() * s - rect.y() * c);
    m_unturned = dc.GetWorldTransform();
    dc.ModifyWorldTransform(turn, pgdi::MWT_LEFTMULTIPLY);
    CTextControl::DrawContent(dc, rect);
    m_unturned.reset();
    dc.RestoreDC(-1);
}

void CLabelControl::DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality)
{
    if (!m_unturned) {
        CTextControl::DrawFrame(dc, rect, highQuality);
        return;
    }
    // The background and the borders turn themselves by the angle: they are
    // drawn in the page's own coordinates, not in the turned text's.
    dc.SaveDC();
    dc.SetWorldTransform(*m_unturned);
    CTextControl::DrawFrame(dc, rect, highQuality);
    dc.RestoreDC(-1);
}

QString CLabelControl::Caption() const
{
    const QString shown = Text().GetTextWithoutSoftBreaks();
    return shown.isEmpty() ? GetText() : shown;
}

ControlAccessibility CLabelControl::Accessibility() const
{
    ControlAccessibility info = CControl::Accessibility();
    info.role = QAccessible::StaticText;
    info.name = Caption();
    return info;
}

void RegisterLabelControl()
{
    RegisterControlCreator(kControlLabel, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CLabelControl>());
    });
}
