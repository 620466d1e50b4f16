/*
 * Builds the form's controls that own a Qt window (buttons, links and check boxes) over the shared
 * base CWindowKindControl. Init makes a CControlWindow whose Hooks forward painting, presses,
 * keys, focus and accessibility to the control's virtual methods, so the window itself is only an
 * event shell, and CCommandHold::Active() is checked on the routes that would change a record or
 * run an action. Focus creates a CHighLight of four thin bar widgets around the control and tells
 * the site which control is active. Check boxes store their values in the current instance, and
 * boxes sharing a checkGroup uncheck one another. RegisterWindowControls installs the
 * accessibility factory once and registers the three creators.
 */
#include "filler/view/window_controls.h"

#include "filler/document/colour.h"
#include "filler/docview/command_target.h"
#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/element.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/model/style_class.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/image_control.h"
#include "filler/view/view_host.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/text/number.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QString StyleValue(const CControl& control, const char* name)
{
    // Empty when the control has no style class or the style lacks the attribute.
    const CStyleClass* style = control.GetStyleClass();
    return style ? style->GetAttributeValue(QString::fromLatin1(name)) : QString();
}

bool IsTrue(const QString& text)
{
    // Case is ignored, so "TRUE" and "True" count, while "1" or "yes" do not.
    return text.compare(u"true", Qt::CaseInsensitive) == 0;
}

// A colour of the style; black for names nothing knows.
pgdi::COLORREF StyleColour(const QString& text, pgdi::COLORREF fallback)
{
    const pgdi::COLORREF colour = ParseColorValue(text);
    // A parsed value with any bit of its top byte set is replaced by the caller's fallback.
    return (colour & 0xFF000000u) != 0 ? fallback : colour;
}

// The font of buttons and links from their style, scaled by the view.
pgdi::LOGFONT StyleFont(const CControl& control, double scale, int dpi)
{
    pgdi::LOGFONT font;
    QString family = StyleValue(control, "font-family");
    // An empty family and "System" both map to Arial.
    if (family.isEmpty() || family.compare(u"System", Qt::CaseInsensitive) == 0) {
        family = QStringLiteral("Arial");
    }
    QString size = StyleValue(control, "font-size");
    // Strips a trailing unit made of p and t letters: "12pt" becomes "12", and so does "12p".
    while (size.endsWith(u'p') || size.endsWith(u't')) {
        size.chop(1);
    }
    // Sizes from the form are clamped.
    const int points = std::clamp(ptext::Atoi(size.toStdU16String()), 0, 500);
    // Points are scaled and truncated to whole points before the conversion to pixels. Example: 10
    // pt at scale 1.25 gives 12, and at 96 dpi 12 * 96 / 72 = 16, so lfHeight is -16.
    font.lfHeight = -int(std::lround(double(int(points * scale)) * dpi / 72.0));
    const QString weight = StyleValue(control, "font-weight").toLower();
    // Any weight text not listed gives 0; a font-style of "bold" below sets the weight to 700
    // afterwards.
    font.lfWeight = weight == u"normal" ? 400
        : weight == u"bold"             ? 700
        : weight == u"bolder"           ? 800
        : weight == u"brighter"         ? 900
                                        : 0;
    const QString style = StyleValue(control, "font-style");
    font.lfItalic = style == u"italic";
    if (style == u"bold") {
        font.lfWeight = 700;
    }
    const QString decoration = StyleValue(control, "text-decoration");
    font.lfUnderline = decoration == u"underline";
    font.lfStrikeOut = decoration == u"line-through";
    font.lfFaceName = family.toStdU16String();
    return font;
}

unsigned Alignment(const CControl& control)
{
    const QString align = StyleValue(control, "text-align").toLower();
    // Anything other than right or left centres the text, an empty value too.
    return align == u"right" ? pgdi::DT_RIGHT : align == u"left" ? pgdi::DT_LEFT : pgdi::DT_CENTER;
}

// One line of text, vertically centred, inset by 3 pixels.
void DrawCaption(pgdi::DeviceContext& dc, const QRect& rect, const QString& text, unsigned alignment)
{
    // QRect's right() and bottom() are inclusive, hence the +1 before the 3-pixel inset. Example:
    // a rect at 0,0 of 100x20 gives an inner rect from 3,3 to 97,17.
    pgdi::RECT inner {rect.left() + 3, rect.top() + 3, rect.right() + 1 - 3, rect.bottom() + 1 - 3};
    dc.DrawText(text.toStdU16String(), inner, pgdi::DT_SINGLELINE | pgdi::DT_VCENTER | alignment);
}

class CBar : public QWidget {
public:
    using QWidget::QWidget;
    // The bar colour until SetColour changes it.
    pgdi::COLORREF colour = pgdi::RGB(0, 127, 0);

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(pgdi::GetRValue(colour), pgdi::GetGValue(colour), pgdi::GetBValue(colour)));
    }
};

} // namespace

// ---- CHighLight -----------------------------------------------------------------

CHighLight::~CHighLight()
{
    // The bars are children of the parent widget given to Create, not of this object, so they are
    // deleted here; a QPointer is null for any bar the parent already destroyed.
    for (QPointer<QWidget>& bar : m_bars) {
        delete bar.data();
    }
}

std::array<QRect, 4> CHighLight::BarRects(const QRect& r)
{
    const int L = r.left();
    const int T = r.top();
    // Right and bottom lie one past the inclusive edge. Example: r at 10,10 of 100x20 gives R =
    // 110 and B = 30: a left bar over x 8 to 10, a right bar over 110 to 112, a top bar over y 8
    // to 10 from x 8 to 112, and a bottom bar over y 30 to 32.
    const int R = r.left() + r.width();
    const int B = r.top() + r.height();
    auto make = [](int l, int t, int rr, int b) { return QRect(l, t, rr - l, b - t); };
    return {make(L - 2, T, L, B), make(R, T, R + 2, B), make(L - 2, T - 2, R + 2, T), make(L - 2, B, R + 2, B + 2)};
}

void CHighLight::Create(const QRect& viewRect, QWidget* parent, QPoint scroll)
{
    // Without a parent no bars are made and m_rect keeps its earlier value.
    if (!parent) {
        return;
    }
    // View coordinates become viewport coordinates by subtracting the scroll offset.
    m_rect = viewRect.translated(-scroll);
    const auto rects = BarRects(m_rect);
    for (size_t side = 0; side < 4; ++side) {
        // Bars already made keep their place; only missing sides are created.
        if (m_bars[side]) {
            continue;
        }
        auto* bar = new CBar(parent);
        // The bars let mouse events through to whatever lies beneath them.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
        bar->setGeometry(rects[side]);
        bar->show();
        m_bars[side] = bar;
    }
}

void CHighLight::SetColour(pgdi::COLORREF colour)
{
    for (QPointer<QWidget>& bar : m_bars) {
        // Create fills m_bars only with CBar objects, which this cast relies on.
        if (auto* b = static_cast<CBar*>(bar.data())) {
            b->colour = colour;
            b->update();
        }
    }
}

// ---- CControlWindow -------------------------------------------------------------

CControlWindow::CControlWindow(Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_hooks(std::move(hooks))
{
    // StrongFocus lets both Tab and clicks give the window focus.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

ControlAccessibility CControlWindow::Accessibility() const
{
    // A window without an accessibility hook reports a default-constructed description.
    return m_hooks.accessibility ? m_hooks.accessibility() : ControlAccessibility();
}

namespace {

// The screen reader's view of a control window: the control's role, name,
// value and state.
class CControlWindowAccessible final : public QAccessibleWidget {
public:
    explicit CControlWindowAccessible(CControlWindow* window)
        : QAccessibleWidget(window)
    {
    }
    QAccessible::Role role() const override { return Window().Accessibility().role; }
    QString text(QAccessible::Text t) const override
    {
        const ControlAccessibility info = Window().Accessibility();
        if (t == QAccessible::Name) {
            return info.name;
        }
        if (t == QAccessible::Value) {
            return info.value;
        }
        if (t == QAccessible::Description) {
            return info.description;
        }
        return QAccessibleWidget::text(t);
    }
    // A reader presses a button or link and toggles a box as a click does.
    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled window offers only the base actions, without press or toggle.
        if (widget()->isEnabled()) {
            const QString own = OwnAction();
            if (!own.isEmpty()) {
                names.append(own);
            }
        }
        names.append(QAccessibleWidget::actionNames());
        return names;
    }
    void doAction(const QString& name) override
    {
        // A reader's action arrives over the accessibility bus, past the
        // input that work holding the commands back (a save, a print)
        // keeps from the window within its turns: it is refused meanwhile,
        // a move of the focus too (a field left is committed).
        if (CCommandHold::Active()) {
            return;
        }
        // The own action goes through Press, which checks the hold again, so a reader's action and
        // a click take the same route.
        if (!name.isEmpty() && name == OwnAction() && widget()->isEnabled()) {
            static_cast<CControlWindow*>(widget())->Press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = Window().Accessibility().state;
        // A stop for a reader's focus only where the keyboard stops: the
        // windows of pictures and barcodes take no focus.
        state.focusable = widget()->focusPolicy() != Qt::NoFocus;
        state.focused = widget()->hasFocus();
        return state;
    }

private:
    const CControlWindow& Window() const { return *static_cast<const CControlWindow*>(widget()); }
    QString OwnAction() const
    {
        // Buttons and links get the press action, check boxes and radio buttons the toggle action,
        // and other roles none.
        switch (role()) {
        case QAccessible::Button:
        case QAccessible::Link:
            return pressAction();
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
            return toggleAction();
        default:
            return {};
        }
    }
};

QAccessibleInterface* ControlWindowFactory(const QString& className, QObject* object)
{
    // Answers only for CControlWindow; returning null lets Qt try its other factories and its
    // defaults.
    if (className == QLatin1String("CControlWindow") && object && object->isWidgetType()) {
        return new CControlWindowAccessible(static_cast<CControlWindow*>(object));
    }
    return nullptr;
}

} // namespace

void CControlWindow::Press()
{
    // Nothing changes a record while work holds the commands back: what
    // the control would store there would be taken within that work's
    // turn (a save that then drops it, a print of the record).
    if (m_hooks.press && !CCommandHold::Active()) {
        m_hooks.press();
    }
}

void CControlWindow::paintEvent(QPaintEvent*)
{
    if (!m_hooks.paint) {
        return;
    }
    // As the view's own paint: no turn of a save from within it.
    const pclock::TurnsHeld noTurns;
    // The device context wraps this painter with this widget's device capabilities, and the hook
    // paints over the whole window rect.
    QPainter painter(this);
    auto dc = pgdi::CreatePainterDC(painter, pgdi::CapsOf(*this));
    m_hooks.paint(*dc, rect());
}

namespace {

// While the mouse button or Space holds a control window it is drawn
// pressed (a button sunken); the property is what its painting reads.
void SetPressed(QWidget& window, bool pressed)
{
    // Repaints only on a change, and synchronously with repaint(), so the pressed look shows
    // before the press's work runs.
    if (window.property("pressed").toBool() != pressed) {
        window.setProperty("pressed", pressed);
        window.repaint();
    }
}

} // namespace

void CControlWindow::mousePressEvent(QMouseEvent* event)
{
    // Only windows with a press hook take the left button; the pressed look is set before Press
    // runs.
    if (event->button() == Qt::LeftButton && m_hooks.press) {
        SetPressed(*this, true);
        Press();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CControlWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The release clears the pressed look whatever started the press.
        SetPressed(*this, false);
    }
    QWidget::mouseReleaseEvent(event);
}

void CControlWindow::keyPressEvent(QKeyEvent* event)
{
    // The key hook can run commands; if the window was deleted meanwhile, self is null and the
    // base handler is skipped.
    const QPointer<CControlWindow> self(this);
    // Auto-repeats are ignored, so holding Space does not set the look again on each repeat.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_hooks.press) {
        SetPressed(*this, true);
    }
    if (m_hooks.key && m_hooks.key(event)) {
        event->accept();
        return;
    }
    if (self) {
        QWidget::keyPressEvent(event);
    }
}

void CControlWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        SetPressed(*this, false);
    }
    QWidget::keyReleaseEvent(event);
}

void CControlWindow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Base focus handling runs first, then the control's rules, then a repaint for the focus
    // drawing.
    if (m_hooks.focusIn) {
        m_hooks.focusIn();
    }
    update();
}

void CControlWindow::focusOutEvent(QFocusEvent* event)
{
    // A dialog the press opened takes the release as well.
    setProperty("pressed", false);
    QWidget::focusOutEvent(event);
    if (m_hooks.focusOut) {
        m_hooks.focusOut();
    }
    update();
}

// ---- CWindowKindControl -------------------------------------------------------------

CWindowKindControl::CWindowKindControl(int kind)
    : CControl(kind)
{
}

CWindowKindControl::~CWindowKindControl()
{
    m_highlight.reset();
    m_window.reset();
}

bool CWindowKindControl::Init(CControlProps* props)
{
    if (!CControl::Init(props)) {
        return false;
    }
    IControlSite* site = GetSite();
    // The visibility the props hold now is written back as visible state 1 or 0 before the window
    // exists.
    const bool visible = props->IsVisible();
    props->SetVisibleState(visible ? 1 : 0);
    CControlWindow::Hooks hooks;
    // The hooks capture this; the destructor resets m_window, so the window and its hooks go
    // before the control.
    hooks.accessibility = [this] { return Accessibility(); };
    hooks.paint = [this](pgdi::DeviceContext& dc, const QRect& rect) { Paint(dc, rect); };
    hooks.press = [this] { OnPress(); };
    hooks.key = [this](QKeyEvent* event) { return OnKey(event); };
    hooks.focusIn = [this] { OnFocusIn(); };
    hooks.focusOut = [this] { OnFocusOut(); };
    m_window = std::make_unique<CControlWindow>(std::move(hooks), site->WindowParent());
    // The window's geometry is the control's rect mapped to viewport coordinates.
    m_window->setGeometry(site->ControlRectToViewport(GetRect()));
    m_window->setVisible(visible);
    return true;
}

void CWindowKindControl::ShowWindow(bool show)
{
    // setVisible is skipped when nothing changes; the props' visible state is written either way.
    if (m_window && m_window->isVisible() != show) {
        m_window->setVisible(show);
    }
    if (GetProps()) {
        GetProps()->SetVisibleState(show ? 1 : 0);
    }
}

void CWindowKindControl::UpdateVisibility()
{
    CControlProps* props = GetProps();
    IControlSite* site = GetSite();
    if (!props || !site) {
        return;
    }
    const CCondition* condition = props->GetVisibleCondition();
    // A condition of kind 0 counts as none and leaves visibility alone.
    if (condition && condition->GetKind() != 0) {
        ShowWindow(site->EvaluateCondition(condition));
    }
    // A "hidden" style key, in any case, is applied after the condition and so overrides it:
    // "hidden" set to true hides the control even where the condition shows it.
    for (auto it = props->GetStyle().cbegin(); it != props->GetStyle().cend(); ++it) {
        if (it.key().compare(u"hidden", Qt::CaseInsensitive) == 0) {
            ShowWindow(!IsTrue(it.value()));
        }
    }
}

void CWindowKindControl::Activate()
{
    if (m_window) {
        m_window->setFocus(Qt::OtherFocusReason);
        if (!m_window->hasFocus()) {
            // Without an active window no focus event comes: run its rules.
            OnFocusIn();
        }
    }
}

bool CWindowKindControl::OnKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        // The key is consumed even while commands are held, so Return, Enter or Space does not
        // reach the base handler then.
        if (!CCommandHold::Active()) {
            OnPress();
        }
        return true;
    }
    return false;
}

void CWindowKindControl::OnFocusIn()
{
    IControlSite* site = GetSite();
    if (!site) {
        return;
    }
    if (!m_highlight) {
        // OnFocusOut drops the highlight, so each new focus builds it again at the current scroll.
        CreateHighLight(site->ScrollPosition());
    }
    site->SetFocusedControlName(GetName());
    // The field that had the focus is committed directly.
    site->LeaveOtherControl(*this);
    site->SetActiveControl(this);
}

void CWindowKindControl::CreateHighLight(QPoint scroll)
{
    IControlSite* site = GetSite();
    m_highlight = std::make_unique<CHighLight>();
    const ControlHighlights highlights = site ? site->GetHighlights() : ControlHighlights();
    // With border hover off an empty CHighLight is still kept, so m_highlight marks focus without
    // drawing any bars.
    if (site && highlights.borderHover) {
        m_highlight->Create(site->ControlRectToView(GetRect()), site->WindowParent(), scroll);
        m_highlight->SetColour(highlights.borderHoverColour);
    }
}

void CWindowKindControl::PlaceOwnWindows(QPoint scroll)
{
    // Only a control that has a highlight remakes it at the new scroll; the new CHighLight
    // replaces the old one, whose destructor deletes its bars.
    if (m_highlight) {
        CreateHighLight(scroll);
    }
}

void CWindowKindControl::OnFocusOut()
{
    m_highlight.reset();
}

ICommandDocument* CommandDocumentOf(IControlSite* site)
{
    // Null when there is no site or when its document does not offer commands.
    return site ? dynamic_cast<ICommandDocument*>(&site->Document()) : nullptr;
}

// ---- CButtonControl -------------------------------------------------------------

CButtonControl::CButtonControl()
    : CWindowKindControl(kControlButton)
{
}

bool CButtonControl::Init(CControlProps* props)
{
    if (!CWindowKindControl::Init(props)) {
        return false;
    }
    IControlSite* site = GetSite();
    const auto* button = dynamic_cast<const CButtonControlProps*>(props);
    // A style image path has its slashes turned into backslashes before the lookup: "img/ok.png"
    // becomes "img\ok.png".
    QString image = props->GetStyle().value(QStringLiteral("image"));
    if (!image.isEmpty()) {
        SetValue(image.replace(u'/', u'\\'));
    }
    m_caption = button ? button->GetTitle() : QString();
    // The target keeps pointers to the props' action parameters and to the site's message sink.
    m_target = CLinkTarget(button ? button->GetAction() : QString(), CommandDocumentOf(site), &props->GetActionParams(),
        &site->Messages());
    return true;
}

void CButtonControl::SetValue(const QString& value)
{
    IControlSite* site = GetSite();
    if (!site) {
        return;
    }
    // A value that finds no picture keeps any picture found earlier.
    if (const std::optional<QByteArray> member = FindPictureMember(site->Document(), value, site->PictureAccount())) {
        m_picture = DecodePicture(*member, site->PictureAccount());
    }
    CControlProps* props = GetProps();
    if (!m_picture.isNull() && props && IsTrue(props->GetStyle().value(QStringLiteral("ignoreDimensions")))) {
        // The picture's natural size (0.7937 of its pixels), zoomed on the
        // screen; sizes are clamped.
        const double width = std::min(m_picture.width() * 0.7937, 20000.0);
        const double height = std::min(m_picture.height() * 0.7937, 20000.0);
        // Example: a 200x100 pixel picture gives 158.74 by 79.37, and at zoom 2 the window becomes
        // 317 by 158 after truncation.
        const double zoom = site->GetZoom();
        if (QWidget* window = GetWindow()) {
            window->resize(int(width * zoom), int(height * zoom));
        }
        if (const CPage* page = props->GetPage()) {
            // The props take the unzoomed size, in the page's units.
            props->SetHeight(page->FromPixels(height));
            props->SetWidth(page->FromPixels(width));
        }
    }
    if (QWidget* window = GetWindow()) {
        window->update();
    }
}

void CButtonControl::Paint(pgdi::DeviceContext& dc, const QRect& rect)
{
    // A button with a picture draws only background, borders and the picture, with no caption,
    // edge or focus rectangle.
    if (!m_picture.isNull()) {
        DrawBackground(&dc, rect, false, false);
        DrawBorders(&dc, rect);
        m_drawn.Draw(dc, m_picture, rect);
        return;
    }
    const IControlSite* site = GetSite();
    const QString background = StyleValue(*this, "background-color");
    // An empty or transparent background gives white, and so does a colour the parse does not
    // know.
    const pgdi::COLORREF fill = background.isEmpty() || background.compare(u"transparent", Qt::CaseInsensitive) == 0
        ? pgdi::RGB(255, 255, 255)
        : StyleColour(background, pgdi::RGB(255, 255, 255));
    pgdi::RECT r {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    dc.FillSolidRect(r, fill);
    // The pressed property that CControlWindow sets chooses a sunken or a raised edge.
    const bool pressed = GetWindow() && GetWindow()->property("pressed").toBool();
    dc.DrawEdge(r, pressed ? pgdi::EDGE_SUNKEN : pgdi::EDGE_RAISED, pgdi::BF_RECT);
    // The caption font follows the view's scale and the device's vertical DPI; the text colour
    // falls back to 0.
    dc.SelectObject(StyleFont(*this, site ? site->GetScale() : 1.0, dc.GetDeviceCaps(pgdi::LOGPIXELSY)));
    dc.SetTextColor(StyleColour(StyleValue(*this, "color"), 0));
    dc.SetBkMode(pgdi::TRANSPARENT);
    DrawCaption(dc, rect, m_caption, Alignment(*this));
    if (GetWindow() && GetWindow()->hasFocus()) {
        dc.DrawFocusRect({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
    }
}

void CButtonControl::OnPress()
{
    if (IControlSite* site = GetSite()) {
        // The field being edited is committed directly (no press handling
        // of the view at this window's coordinates).
        site->LeaveActiveControl();
    }
    // The button is activated after the other field is left, so it is the site's active control
    // before its target opens.
    Activate();
    RunTarget();
}

bool CButtonControl::OnKey(QKeyEvent* event)
{
    // Return, Enter and Space run the target directly, without first leaving the edited field or
    // activating the button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        RunTarget();
        return true;
    }
    return false;
}

namespace {

// Opens a button's or link's target; a target without text takes the
// control's own text. The window repaints after a target that opened.
int OpenTarget(CLinkTarget& target, const QString& ownText, QWidget* window)
{
    // A target without text takes the control's text: a button with an empty action and the
    // caption "Help" opens "Help".
    if (target.GetText().isEmpty()) {
        target.SetText(ownText);
    }
    if (target.GetText().isEmpty()) {
        // With nothing to open, the result is 0 and nothing is opened.
        return 0;
    }
    const int result = target.Open();
    if (result > 32 && window) {
        window->update();
    }
    return result;
}

} // namespace

int CButtonControl::RunTarget()
{
    return OpenTarget(m_target, m_caption, GetWindow());
}

QString CButtonControl::OwnCaption() const
{
    return m_caption;
}

ControlAccessibility CButtonControl::Accessibility() const
{
    ControlAccessibility info = CControl::Accessibility();
    info.role = QAccessible::Button;
    info.state.focused = GetWindow() && GetWindow()->hasFocus();
    return info;
}

// ---- CLinkControl ---------------------------------------------------------------

CLinkControl::CLinkControl()
    : CWindowKindControl(kControlLink)
{
}

bool CLinkControl::Init(CControlProps* props)
{
    if (!CWindowKindControl::Init(props)) {
        return false;
    }
    IControlSite* site = GetSite();
    const auto* link = dynamic_cast<const CLinkControlProps*>(props);
    m_title = link ? link->GetTitle() : QString();
    m_target = CLinkTarget(
        link ? link->GetHref() : QString(), CommandDocumentOf(site), &props->GetActionParams(), &site->Messages());
    return true;
}

void CLinkControl::Paint(pgdi::DeviceContext& dc, const QRect& rect)
{
    const IControlSite* site = GetSite();
    dc.SelectObject(StyleFont(*this, site ? site->GetScale() : 1.0, dc.GetDeviceCaps(pgdi::LOGPIXELSY)));
    dc.SetTextColor(StyleColour(StyleValue(*this, "color"), 0));
    // Letter spacing is clamped to the range -100 to 100 before it reaches the device context.
    dc.SetTextCharacterExtra(std::clamp(ptext::Atoi(StyleValue(*this, "letter-spacing").toStdU16String()), -100, 100));
    const QString background = StyleValue(*this, "background-color");
    dc.SetBkMode(pgdi::TRANSPARENT);
    // Only a set, non-transparent background is filled and made the background colour; otherwise
    // nothing is filled.
    if (!background.isEmpty() && background.compare(u"transparent", Qt::CaseInsensitive) != 0) {
        const pgdi::COLORREF colour = StyleColour(background, pgdi::RGB(255, 255, 255));
        dc.SetBkColor(colour);
        dc.FillSolidRect({rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, colour);
    }
    DrawFrameInt(&dc, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, false);
    DrawCaption(dc, rect, m_title, Alignment(*this));
}

void CLinkControl::OnPress()
{
    if (IControlSite* site = GetSite()) {
        site->LeaveActiveControl();
    }
    Activate();
    RunTarget();
}

int CLinkControl::RunTarget()
{
    return OpenTarget(m_target, m_title, GetWindow());
}

QString CLinkControl::OwnCaption() const
{
    return m_title;
}

ControlAccessibility CLinkControl::Accessibility() const
{
    ControlAccessibility info = CControl::Accessibility();
    info.role = QAccessible::Link;
    // The target as it opens (descriptions store it with backslashes).
    info.value = QString(m_target.GetText()).replace(u'\\', u'/');
    info.state.focused = GetWindow() && GetWindow()->hasFocus();
    return info;
}

// ---- CCheckBoxControl -----------------------------------------------------------

CCheckBoxControl::CCheckBoxControl()
    : CWindowKindControl(kControlCheckbox)
{
}

bool CCheckBoxControl::Init(CControlProps* props)
{
    if (!CWindowKindControl::Init(props)) {
        return false;
    }
    const QMap<QString, QString>& style = props->GetStyle();
    for (auto it = style.cbegin(); it != style.cend(); ++it) {
        // Style keys match without case; where two keys differ only in case, the later one in map
        // order wins.
        if (it.key().compare(u"checkGroup", Qt::CaseInsensitive) == 0) {
            m_group = it.value();
        } else if (it.key().compare(u"BuddyControlEnable", Qt::CaseInsensitive) == 0) {
            m_buddyEnable = it.value();
        } else if (it.key().compare(u"BuddyControlVisible", Qt::CaseInsensitive) == 0) {
            m_buddyVisible = it.value();
        } else if (it.key().compare(u"BuddyControlMandatory", Qt::CaseInsensitive) == 0) {
            m_buddyMandatory = it.value();
        }
    }
    // The form's spoken name, as much of it as a message carries.
    m_speech = CutForMessage(style.value(QStringLiteral("textToSpeech")));
    // An empty checkValue makes the box boolean, with the value "true" or "false"; a set one makes
    // the value the check value or empty text.
    m_checkValue = style.value(QStringLiteral("checkValue"));
    if (const auto* data = dynamic_cast<const CDataControl*>(props)) {
        // Mandatory starts from the data props; UpdateVisibility refreshes it later.
        m_mandatory = data->IsMandatory() ? 1 : 0;
    }
    return true;
}

void CCheckBoxControl::OnFocusIn()
{
    // Like a text field, the box speaks its text on every focus, an empty
    // one too.
    if (IControlSite* site = GetSite()) {
        site->SpeakText(m_speech);
    }
    CWindowKindControl::OnFocusIn();
}

QString CCheckBoxControl::ElementName() const
{
    const auto* data = dynamic_cast<const CDataControl*>(GetProps());
    return data ? data->GetBoundElementName() : QString();
}

QString CCheckBoxControl::GetValue() const
{
    // With a check value, the held text is the value, whatever m_checked says.
    if (!m_checkValue.isEmpty()) {
        return m_valueText;
    }
    return m_checked ? QStringLiteral("true") : QStringLiteral("false");
}

void CCheckBoxControl::StoreValue()
{
    IControlSite* site = GetSite();
    CInstance* instance = site ? site->Document().GetCurrentInstance() : nullptr;
    const QString name = ElementName();
    // Nothing is stored without a current instance or a bound element name.
    if (instance && !name.isEmpty()) {
        instance->SetValue(name, GetValue());
    }
}

void CCheckBoxControl::SetCheck(int state)
{
    // ShowCheck changes only the look; StoreValue then writes to the instance, so SetCheck changes
    // the record and ShowCheck alone does not.
    ShowCheck(state);
    StoreValue();
}

void CCheckBoxControl::ShowCheck(int state)
{
    const int was = m_checked;
    // Only state 1 checks the box; every other state unchecks it.
    m_checked = state == 1 ? 1 : 0;
    if (m_checked != was) {
        // Each box that changes tells it, the partner a group unchecks too.
        QAccessible::State checked;
        checked.checked = true;
        NotifyAccessibility(QAccessible::StateChanged, checked);
    }
    // Checking copies the check value into the held text; unchecking leaves the text as it was.
    if (m_checked && !m_checkValue.isEmpty()) {
        m_valueText = m_checkValue;
    }
    if (GetWindow()) {
        GetWindow()->update();
    }
}

void CCheckBoxControl::ApplyBuddies(bool on)
{
    if (IControlSite* site = GetSite()) {
        site->ApplyBuddies({m_buddyEnable, m_buddyVisible, m_buddyMandatory}, on);
    }
}

void CCheckBoxControl::Show(const QString& value)
{
    // With a check value, a value equal to it checks the box, and the given value is kept as text
    // in both cases; buddies are applied only to boolean boxes.
    if (!m_checkValue.isEmpty()) {
        ShowCheck(value == m_checkValue ? 1 : 0);
        m_valueText = value;
    } else if (CBooleanElement::ReadsTrue(value)) {
        ShowCheck(1);
        ApplyBuddies(true);
    } else {
        ShowCheck(0);
        ApplyBuddies(false);
    }
}

void CCheckBoxControl::SetValue(const QString& value)
{
    // SetValue shows and stores, while ShowStoredValue only shows a value read from the record.
    Show(value);
    StoreValue();
}

void CCheckBoxControl::ShowStoredValue(const QString& value)
{
    Show(value);
}

void CCheckBoxControl::OnClicked()
{
    IControlSite* site = GetSite();
    // A click on a disabled window, or while commands are held, does nothing, not even set the
    // modified flag.
    if (!site || (GetWindow() && !GetWindow()->isEnabled()) || CCommandHold::Active()) {
        return;
    }
    Activate();
    site->Document().SetModifiedFlag(true);
    if (!m_group.isEmpty()) {
        // Clicking a checked group member clears it to empty text, which leaves the group with no
        // box checked.
        if (m_checked) {
            SetValue(QString());
        } else {
            // The group's other boxes, names compared without case, are set to "false" and stored
            // first, and then this box is set.
            for (const auto& control : site->GetControls()) {
                auto* other = dynamic_cast<CCheckBoxControl*>(control.get());
                if (other && other != this && other->m_group.compare(m_group, Qt::CaseInsensitive) == 0) {
                    other->SetValue(QStringLiteral("false"));
                }
            }
            SetValue(m_checkValue.isEmpty() ? QStringLiteral("true") : m_checkValue);
        }
    } else {
        const bool on = !m_checked;
        // A box with a check value that the user clears holds "".
        if (!on && !m_checkValue.isEmpty()) {
            m_valueText.clear();
        }
        SetCheck(on ? 1 : 0);
        ApplyBuddies(on);
    }
    if (GetWindow()) {
        GetWindow()->update();
    }
    // Stored once more after all the changes, and then the chain runs in order: the document's
    // calculations, dependent controls, conditions, page visibility and a redraw.
    StoreValue();
    NotifyAccessibility(QAccessible::ValueChanged);
    site->Document().OnDataChanged();
    site->RefreshDependentControls();
    site->EvaluateConditions();
    site->EvaluatePageVisibility();
    site->RequestRedraw(4);
    // The other members of the group may change their colour.
    for (const auto& control : site->GetControls()) {
        if (QWidget* window = control->GetKind() == kControlCheckbox ? control->GetWindow() : nullptr) {
            window->update();
        }
    }
}

bool CCheckBoxControl::OnKey(QKeyEvent* event)
{
    // Only Space toggles the box; Return and Enter are left to the base window handling.
    if (event->key() == Qt::Key_Space) {
        OnClicked();
        return true;
    }
    return false;
}

void CCheckBoxControl::OnFocusOut()
{
    CWindowKindControl::OnFocusOut();
    IControlSite* site = GetSite();
    // Nothing is stored while the document prints; page visibility is evaluated either way.
    if (site && !site->Document().IsPrinting()) {
        StoreValue();
    }
    if (site) {
        site->EvaluatePageVisibility();
    }
}

void CCheckBoxControl::UpdateVisibility()
{
    CWindowKindControl::UpdateVisibility();
    auto* data = dynamic_cast<CDataControl*>(GetProps());
    IControlSite* site = GetSite();
    if (!data || !site) {
        return;
    }
    const CCondition* editable = data->GetEditableCondition();
    bool enabled = true;
    if (editable && editable->GetKind() != 0) {
        // The editable flag is recomputed from its condition; without such a condition the window
        // is enabled.
        data->SetEditableFlag(site->EvaluateCondition(editable) ? 1 : 0);
        enabled = data->IsEditable();
    }
    if (GetWindow() && GetWindow()->isEnabled() != enabled) {
        GetWindow()->setEnabled(enabled);
    }
    const CCondition* mandatory = data->GetMandatoryCondition();
    if (mandatory && mandatory->GetKind() != 0) {
        data->SetMandatory(site->EvaluateCondition(mandatory) ? 1 : 0);
    }
    // m_mandatory is refreshed from the props whether or not a mandatory condition exists.
    m_mandatory = data->IsMandatory() ? 1 : 0;
}

bool CCheckBoxControl::IsMandatoryMet() const
{
    const auto* data = dynamic_cast<const CDataControl*>(GetProps());
    const IControlSite* site = GetSite();
    // Only an editable, mandatory box in a group can be unmet; a box outside any group counts as
    // met.
    if (!data || !site || !data->IsEditable() || !m_mandatory || m_group.isEmpty()) {
        return true;
    }
    // Any checked member of the group satisfies it, whatever its check value.
    for (const auto& control : site->GetControls()) {
        const auto* other = dynamic_cast<const CCheckBoxControl*>(control.get());
        if (other && other->m_group.compare(m_group, Qt::CaseInsensitive) == 0 && other->m_checked) {
            return true;
        }
    }
    return false;
}

void CCheckBoxControl::DrawBox(pgdi::DeviceContext& dc, int w, int h, bool enabled)
{
    const IControlSite* site = GetSite();
    // Every inset is a tenth of the height, in integer division: h = 20 gives m = 2, and h = 15
    // gives m = 1.
    const int m = (10 * h) / 100;
    pgdi::COLORREF fill = pgdi::RGB(255, 255, 255);
    if (site) {
        const ControlHighlights highlights = site->GetHighlights();
        // The mandatory highlight wins over the field highlight, and a disabled box stays white.
        if (highlights.mandatory && enabled && m_mandatory && !IsMandatoryMet()) {
            fill = highlights.mandatoryColour;
        } else if (highlights.fields && enabled) {
            fill = highlights.fieldColour;
        }
    }
    dc.FillSolidRect({m, m, w - m, h - m}, fill);
    if (m_checked) {
        // The tick's six corners are percentages of the box's width and height, so the tick scales
        // with the window.
        const pgdi::POINT mark[]
            = {{32 * w / 100, 39 * h / 100}, {32 * w / 100, 59 * h / 100}, {48 * w / 100, 80 * h / 100},
                {78 * w / 100, 48 * h / 100}, {78 * w / 100, 28 * h / 100}, {48 * w / 100, 60 * h / 100}};
        // A brush of colour 0 fills the tick, and the old brush is selected back afterwards.
        const pgdi::Brush oldBrush = dc.SelectObject(pgdi::CreateSolidBrush(0));
        dc.Polygon(mark, 6);
        dc.SelectObject(oldBrush);
    }
    auto band = [&](std::initializer_list<pgdi::POINT> points, pgdi::COLORREF colour) {
        pgdi::Pen pen;
        pen.color = colour;
        pen.width = 1;
        const pgdi::Pen oldPen = dc.SelectObject(pen);
        const pgdi::Brush oldBrush = dc.SelectObject(pgdi::CreateSolidBrush(colour));
        dc.Polygon(points.begin(), int(points.size()));
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    };
    // Six bands, each a quadrilateral outlined and filled in one colour, frame the box: the outer
    // top and left, the outer bottom and right, and an inner top and left band each m thick.
    band({{0, 0}, {w, 0}, {w, m}, {m, m}}, 0x848284);
    band({{0, 0}, {0, h}, {m, h}, {m, m}}, 0x848284);
    band({{m, h}, {w, h}, {w - m, h - m}, {m, h - m}}, 0xCED3D6);
    band({{w, h}, {w - m, h - m}, {w - m, m}, {w, m}}, 0xCED3D6);
    band({{m, m}, {2 * m, m}, {2 * m, h - m}, {m, h - m}}, 0x424142);
    band({{m, m}, {w - m, m}, {w - m, 2 * m}, {m, 2 * m}}, 0x424142);
}

void CCheckBoxControl::Paint(pgdi::DeviceContext& dc, const QRect& rect)
{
    DrawBox(dc, rect.width(), rect.height(), GetWindow() && GetWindow()->isEnabled());
}

void CCheckBoxControl::DrawPrintMark(pgdi::DeviceContext& dc, const QRectF& rect)
{
    // An empty colour prints black; any colour text containing "transparent" prints nothing.
    QString colourText = StyleValue(*this, "color");
    if (colourText.isEmpty()) {
        colourText = QStringLiteral("black");
    }
    if (colourText.contains(u"transparent")) {
        return;
    }
    // The state is saved so that the smoothing and pixel-offset changes end with RestoreDC(-1).
    dc.SaveDC();
    dc.SetSmoothingMode(pgdi::SMOOTHING_NONE);
    dc.SetPixelOffsetMode(pgdi::PIXELOFFSET_NONE);
    pgdi::PenD pen;
    pen.color = StyleColour(colourText, 0);
    pen.width = 2.0;
    pen.endCap = pgdi::PS_ENDCAP_ROUND;
    const double x = rect.x();
    const double y = rect.y();
    const double W = rect.width();
    const double H = rect.height();
    // The cross is inset by an eighth of each side, truncated: a 40 x 24 rect gives a = 5 and b =
    // 3, with lines from (x+5, y+3) to (x+34, y+20) and from (x+5, y+20) to (x+34, y+3).
    const double a = std::trunc(W * 0.125);
    const double b = std::trunc(H * 0.125);
    pgdi::DevicePath cross;
    cross.MoveTo({x + a, y + b});
    cross.LineTo({x + W - a - 1, y + H - b - 1});
    cross.MoveTo({x + a, y + H - b - 1});
    cross.LineTo({x + W - a - 1, y + b});
    dc.StrokePathD(cross, pen);
    dc.RestoreDC(-1);
}

QString CCheckBoxControl::OwnCaption() const
{
    const auto* box = dynamic_cast<const CCheckboxControlProps*>(GetProps());
    return box ? box->GetTitle() : QString();
}

ControlAccessibility CCheckBoxControl::Accessibility() const
{
    ControlAccessibility info = CControl::Accessibility();
    // The boxes of a check group behave as radio buttons: checking one
    // unchecks the others.
    info.role = m_group.isEmpty() ? QAccessible::CheckBox : QAccessible::RadioButton;
    info.value = GetValue();
    info.state.checkable = true;
    info.state.checked = m_checked != 0;
    info.state.focused = GetWindow() && GetWindow()->hasFocus();
    return info;
}

void RegisterWindowControls()
{
    // The accessibility factory is installed once per process, however often registration runs;
    // the creators are registered again on each call.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(ControlWindowFactory);
        return true;
    }();
    (void)factoryInstalled;
    RegisterControlCreator(kControlCheckbox, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CCheckBoxControl>());
    });
    RegisterControlCreator(kControlLink, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CLinkControl>());
    });
    RegisterControlCreator(kControlButton, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CButtonControl>());
    });
}
