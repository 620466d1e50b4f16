#include "filler/view/form_viewport.h"

#include "filler/model/control_props.h"
#include "filler/view/control.h"
#include "filler/view/control_index.h"
#include "filler/view/control_site.h"
#include "filler/widgets/accessible_events.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFocusEvent>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A windowless control: it answers through CControl::Accessibility, and a
// text field's text through CControl::AccessibleText.
class CControlAccessible final : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    CControlAccessible(CFormViewport& viewport, const CControl& control)
        : m_viewport(&viewport)
        , m_control(&control)
    {
    }

    bool isValid() const override { return m_viewport && Alive(); }
    // The viewport and the control it answers for (either may be gone).
    const CFormViewport* Viewport() const { return m_viewport.data(); }
    const CControl* Control() const { return m_control; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_viewport ? m_viewport->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_viewport.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid()) {
            return {};
        }
        const ControlAccessibility info = m_control->Accessibility();
        switch (t) {
        case QAccessible::Name:
            return info.name;
        case QAccessible::Value:
            return info.value;
        case QAccessible::Description:
            return info.description;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const QRect r = m_viewport->Site().ControlRectToViewport(m_control->GetRect());
        return QRect(m_viewport->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return isValid() ? m_control->Accessibility().role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        return isValid() ? m_control->Accessibility().state : QAccessible::State();
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface && isValid() && m_control->AccessibleText()) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return nullptr;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        const ControlAccessibleText t = Text();
        const bool has = index == 0 && t.selectionStart != t.selectionEnd;
        *start = has ? t.selectionStart : 0;
        *end = has ? t.selectionEnd : 0;
    }
    int selectionCount() const override
    {
        const ControlAccessibleText t = Text();
        return t.selectionStart != t.selectionEnd ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { setSelection(0, cursorPosition(), cursorPosition()); }
    void setSelection(int, int start, int end) override
    {
        if (isValid()) {
            const_cast<CControl*>(m_control)->SetAccessibleSelection(start, end);
        }
    }
    int cursorPosition() const override { return Text().caret; }
    void setCursorPosition(int position) override { setSelection(0, position, position); }
    QString text(int start, int end) const override { return Text().text.mid(start, std::max(0, end - start)); }
    QRect characterRect(int offset) const override
    {
        const ControlAccessibleText t = Text();
        if (offset < 0 || size_t(offset) >= t.boxes.size()) {
            return rect();
        }
        return t.boxes[size_t(offset)].translated(rect().topLeft());
    }
    int characterCount() const override { return int(Text().text.size()); }
    int offsetAtPoint(const QPoint& point) const override
    {
        const ControlAccessibleText t = Text();
        const QPoint local = point - rect().topLeft();
        for (size_t i = 0; i < t.boxes.size(); ++i) {
            if (t.boxes[i].contains(local)) {
                return int(i);
            }
        }
        return -1;
    }
    // Lines are the lines the field shows; the other units are found in the
    // text as a reader's own would.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (boundary != QAccessible::LineBoundary) {
            return QAccessibleTextInterface::textAtOffset(offset, boundary, start, end);
        }
        return LineText(Text(), LineOf(Text(), offset), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (boundary != QAccessible::LineBoundary) {
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, start, end);
        }
        const ControlAccessibleText t = Text();
        return LineText(t, LineOf(t, offset) - 1, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start, int* end) const override
    {
        if (boundary != QAccessible::LineBoundary) {
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, start, end);
        }
        const ControlAccessibleText t = Text();
        return LineText(t, LineOf(t, offset) + 1, start, end);
    }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = offset;
        *end = offset;
        return QString();
    }

private:
    // The line (0-based) that holds the offset; the offset at the end of the
    // text is on the last line.
    static int LineOf(const ControlAccessibleText& t, int offset)
    {
        const auto after = std::upper_bound(t.lineStarts.begin(), t.lineStarts.end(), offset);
        return std::max(0, int(after - t.lineStarts.begin()) - 1);
    }
    // A line's text with its break; nothing outside the text.
    static QString LineText(const ControlAccessibleText& t, int line, int* start, int* end)
    {
        const int lines = std::max(1, int(t.lineStarts.size()));
        if (line < 0 || line >= lines) {
            *start = *end = -1;
            return {};
        }
        *start = t.lineStarts.empty() ? 0 : t.lineStarts[size_t(line)];
        *end = line + 1 < lines ? t.lineStarts[size_t(line) + 1] : int(t.text.size());
        return t.text.mid(*start, *end - *start);
    }

    ControlAccessibleText Text() const
    {
        return isValid() ? m_control->AccessibleText().value_or(ControlAccessibleText()) : ControlAccessibleText();
    }

    // The control is still one of the view's (the page may have changed).
    bool Alive() const { return m_viewport->Site().ControlIndex().IndexOf(m_control) >= 0; }

    QPointer<CFormViewport> m_viewport;
    const CControl* m_control;
};

// The control of the view's page that holds the focus without a window of
// its own (a text field being edited, not its open list or calendar), or
// null.
const CControl* HeldControl(const CFormViewport& viewport)
{
    const CControl* active = viewport.Site().GetActiveControl();
    if (!active || active->GetWindow()) {
        return nullptr;
    }
    const QWidget* popup = active->GetPopupWindow();
    return popup && popup->hasFocus() ? nullptr : active;
}

// The lists and calendars open beside the page's controls: children of the
// page for readers after the controls.
QWidgetList OpenPopups(const CFormViewport& viewport)
{
    QWidgetList popups;
    for (const auto& control : viewport.Site().GetControls()) {
        if (QWidget* popup = control->GetPopupWindow()) {
            popups.append(popup);
        }
    }
    return popups;
}

class CViewportAccessible final : public QAccessibleWidget {
public:
    explicit CViewportAccessible(CFormViewport* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client)
    {
    }

    // The viewport passes the keyboard focus to the view: it never has it
    // itself for a reader.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }
    QAccessibleInterface* focusChild() const override
    {
        const CControl* held = HeldControl(Viewport());
        if (const int place = held ? Viewport().Site().ControlIndex().IndexOf(held) : -1; place >= 0) {
            return child(place);
        }
        return QAccessibleWidget::focusChild();
    }

    int childCount() const override
    {
        return int(Viewport().Site().GetControls().size() + OpenPopups(Viewport()).size());
    }

    QAccessibleInterface* child(int index) const override
    {
        const auto& controls = Viewport().Site().GetControls();
        if (index >= int(controls.size())) {
            const QWidgetList popups = OpenPopups(Viewport());
            const qsizetype popup = index - qsizetype(controls.size());
            return popup < popups.size() ? QAccessible::queryAccessibleInterface(popups[popup]) : nullptr;
        }
        if (index < 0) {
            return nullptr;
        }
        const CControl* control = controls[size_t(index)].get();
        if (QWidget* window = control->GetWindow()) {
            return QAccessible::queryAccessibleInterface(window);
        }
        // The control's own interface: a control made anew gets a new one,
        // wherever it stands in memory.
        QAccessible::Id id = control->GetAccessibleId();
        if (id == 0 || !QAccessible::accessibleInterface(id)) {
            id = QAccessible::registerAccessibleInterface(new CControlAccessible(Viewport(), *control));
            control->SetAccessibleId(id);
        }
        return QAccessible::accessibleInterface(id);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) {
            return -1;
        }
        // A control's place is found in the page's index: a reader asks it
        // of every control it hears of.
        const CControlIndex& index = Viewport().Site().ControlIndex();
        int place = -1;
        if (const QObject* window = child->object()) {
            place = index.IndexOfWindow(window);
        } else if (const auto* control = dynamic_cast<const CControlAccessible*>(child);
                   control && control->Viewport() == &Viewport()) {
            place = index.IndexOf(control->Control());
        }
        if (place >= 0 && this->child(place) == child) {
            return place;
        }
        // A control whose window came after the index was made, without
        // making interfaces for the controls that have none.
        const auto& controls = Viewport().Site().GetControls();
        for (size_t i = 0; i < controls.size(); ++i) {
            const CControl& control = *controls[i];
            QWidget* window = control.GetWindow();
            const QAccessible::Id id = control.GetAccessibleId();
            if ((window && QAccessible::queryAccessibleInterface(window) == child)
                || (!window && id != 0 && QAccessible::accessibleInterface(id) == child)) {
                return int(i);
            }
        }
        // The lists and calendars open beside the controls come after them.
        const QWidgetList popups = OpenPopups(Viewport());
        for (qsizetype i = 0; i < popups.size(); ++i) {
            if (QAccessible::queryAccessibleInterface(popups[i]) == child) {
                return int(controls.size() + size_t(i));
            }
        }
        return -1;
    }

private:
    CFormViewport& Viewport() const { return *static_cast<CFormViewport*>(widget()); }
};

// The view around a form viewport: it has the focus for a reader only while
// no control of the page holds it.
class CFormViewAccessible final : public QAccessibleWidget {
public:
    CFormViewAccessible(QAbstractScrollArea* view, const CFormViewport* viewport)
        : QAccessibleWidget(view, QAccessible::Client)
        , m_viewport(viewport)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_viewport && HeldControl(*m_viewport)) {
            state.focused = false;
        }
        return state;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (m_viewport && HeldControl(*m_viewport)) {
            QAccessibleInterface* page
                = QAccessible::queryAccessibleInterface(const_cast<CFormViewport*>(m_viewport.data()));
            return page ? page->focusChild() : nullptr;
        }
        return QAccessibleWidget::focusChild();
    }

private:
    QPointer<const CFormViewport> m_viewport;
};

QAccessibleInterface* FormViewportFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String("CFormViewport")) {
        return new CViewportAccessible(static_cast<CFormViewport*>(object));
    }
    if (className == QLatin1String("QAbstractScrollArea")) {
        auto* view = static_cast<QAbstractScrollArea*>(object);
        if (const auto* viewport = qobject_cast<const CFormViewport*>(view->viewport())) {
            return new CFormViewAccessible(view, viewport);
        }
    }
    return nullptr;
}

// Qt tells readers that the view has the focus right after the view's
// focus-in event, and again, naming the view that loses it, as the focus is
// taken from it (QWidget::clearFocus: another document's window coming to
// the front). That report is held back until the events queued before the
// focus change have run: the filter below takes it until then. A control that told readers of its focus
// meanwhile (the next field after a check box, the first field of a page a
// menu's command showed) stands alone; else the control of the page that
// holds the keyboard is told, or, with none, the view.
struct HeldFocusReplacement {
    QPointer<CFormViewport> viewport;
    std::unique_ptr<CAccessibleEventFilter> filter;
    bool viewFocus = false; // Qt's report of the view was held back
    bool otherFocus = false; // another focus report went out meanwhile
    bool waited = false; // the end waited a turn for the field the view enters
    bool afterOpening = false; // the end came while another document opened
    int round = 0; // which hold the queued end belongs to
};

// How many openings of documents are under way (RunWhileAnotherOpens).
int g_openings = 0;

HeldFocusReplacement& Replacement()
{
    static HeldFocusReplacement replacement;
    return replacement;
}

void EndReplacement()
{
    HeldFocusReplacement& replacement = Replacement();
    replacement.filter.reset();
    replacement.viewport = nullptr;
}

bool ReplaceViewFocus(QAccessibleEvent* event)
{
    HeldFocusReplacement& replacement = Replacement();
    const CFormViewport* viewport = replacement.viewport;
    if (event->type() == QAccessible::Focus) {
        if (viewport && event->object() && event->object() == viewport->parentWidget()) {
            replacement.viewFocus = true;
            return true;
        }
        replacement.otherFocus = true;
    }
    return false;
}

// While a control takes the keyboard in a window that is not active: its
// focus report is left to the window's activation.
std::unique_ptr<CAccessibleEventFilter> g_untold;
int g_untoldDepth = 0;

} // namespace

CFormViewport::CFormViewport(IControlSite& site)
    : m_site(site)
{
    InstallFormViewAccessibility();
}

CFormViewport::~CFormViewport()
{
    if (Replacement().viewport == this) {
        EndReplacement();
    }
}

bool CFormViewport::event(QEvent* event)
{
    if (event->type() == QEvent::ParentAboutToChange && parentWidget()) {
        parentWidget()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool CFormViewport::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard coming back begins a hold of its own, even while the one
    // begun as it left is still on (a list opened and closed at once).
    const bool in = event->type() == QEvent::FocusIn;
    if (watched == parentWidget() && (in || event->type() == QEvent::FocusOut) && QAccessible::isActive()
        && (in || Replacement().viewport != this)) {
        BeginHeldFocusReplacement();
    }
    return QWidget::eventFilter(watched, event);
}

void CFormViewport::BeginHeldFocusReplacement()
{
    EndReplacement();
    HeldFocusReplacement& replacement = Replacement();
    replacement.viewport = this;
    replacement.viewFocus = false;
    replacement.otherFocus = false;
    replacement.waited = false;
    replacement.afterOpening = false;
    const int round = ++replacement.round;
    replacement.filter = std::make_unique<CAccessibleEventFilter>(&ReplaceViewFocus);
    QMetaObject::invokeMethod(
        this, [this, round] { EndHeldFocusReplacement(round); }, Qt::QueuedConnection);
}

void CFormViewport::EnterWithFocusHeld(const std::function<void()>& enter)
{
    if (!QAccessible::isActive()) {
        enter();
        return;
    }
    RunWithoutFocusReports(enter);
    BeginHeldFocusReplacement();
}

void CFormViewport::EndHeldFocusReplacement(int round)
{
    if (Replacement().viewport != this || Replacement().round != round) {
        return;
    }
    if (g_openings > 0) {
        Replacement().afterOpening = true;
        return;
    }
    // A view that has the keyboard without a field enters one once the
    // events queued with its focus have run (the view's own focus-in, after
    // this one): the report waits a turn more, so that a reader hears the
    // field alone instead of an unnamed view before it.
    if (!Replacement().waited && !Replacement().otherFocus && !m_site.GetActiveControl() && parentWidget()
        && parentWidget()->hasFocus()) {
        Replacement().waited = true;
        QMetaObject::invokeMethod(
            this, [this, round] { EndHeldFocusReplacement(round); }, Qt::QueuedConnection);
        return;
    }
    const bool viewFocus = Replacement().viewFocus;
    const bool otherFocus = Replacement().otherFocus;
    EndReplacement();
    if (otherFocus || !HoldsTheKeyboard()) {
        return;
    }
    if (HeldControl(*this)) {
        ReportHeldFocus();
    } else if (viewFocus && parentWidget() && parentWidget()->hasFocus()) {
        QAccessibleEvent focus(parentWidget(), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

bool CFormViewport::HoldsTheKeyboard() const
{
    // A dialog or a menu that came up meanwhile (the command of the menu
    // that gave the view its focus back) has the keyboard: a reader hears
    // its focus, not the page's just before it.
    const QWidget* modal = QApplication::activeModalWidget();
    if ((modal && modal != window()) || QApplication::activePopupWidget()) {
        return false;
    }
    const QWidget* active = QApplication::activeWindow();
    return !active || active == window();
}

void CFormViewport::ReportHeldFocus()
{
    if (const CControl* held = HeldControl(*this); held && hasFocus() && HoldsTheKeyboard()) {
        held->NotifyAccessibility(QAccessible::Focus);
    }
}

void CFormViewport::RunWhileAnotherOpens(const std::function<void()>& run)
{
    ++g_openings;
    run();
    if (--g_openings > 0) {
        return;
    }
    HeldFocusReplacement& replacement = Replacement();
    if (CFormViewport* viewport = replacement.viewport; viewport && std::exchange(replacement.afterOpening, false)) {
        // After what the opening does next (the view opened takes the
        // keyboard and begins a hold of its own, which ends this one).
        QMetaObject::invokeMethod(
            viewport, [viewport, round = replacement.round] { viewport->EndHeldFocusReplacement(round); },
            Qt::QueuedConnection);
    }
}

void RunWithoutFocusReports(const std::function<void()>& run)
{
    if (g_untoldDepth++ == 0) {
        g_untold = std::make_unique<CAccessibleEventFilter>(
            [](QAccessibleEvent* event) { return event->type() == QAccessible::Focus; });
    }
    run();
    if (--g_untoldDepth == 0) {
        g_untold.reset();
    }
}

namespace {

// The view output is laid out in, while it is, and the handler that stood
// before the quiet one.
struct QuietOutput {
    QPointer<QWidget> view;
    std::unique_ptr<CAccessibleEventFilter> filter;
};

QuietOutput& Quiet()
{
    static QuietOutput quiet;
    return quiet;
}

// Whether the event is of the quiet view or of something in it: a window
// of a control, or a control the viewport answers for (which has no object
// of its own; its parent is the viewport).
bool InQuietView(QAccessibleEvent* event)
{
    const QWidget* view = Quiet().view;
    if (!view) {
        return false;
    }
    QObject* object = event->object();
    if (!object) {
        QAccessibleInterface* iface = event->accessibleInterface();
        for (int depth = 0; iface && !iface->object() && depth < 8; ++depth) {
            iface = iface->parent();
        }
        object = iface ? iface->object() : nullptr;
    }
    const auto* widget = object && object->isWidgetType() ? static_cast<const QWidget*>(object) : nullptr;
    return widget && (widget == view || view->isAncestorOf(widget));
}

} // namespace

COutputQuiet::COutputQuiet(QWidget& view)
{
    QuietOutput& quiet = Quiet();
    if (quiet.view) {
        return;
    }
    m_owner = true;
    quiet.view = &view;
    // Whatever filters come and go meanwhile (the view's focus report held
    // back as the keyboard comes and goes), this one stays until the end.
    quiet.filter = std::make_unique<CAccessibleEventFilter>(&InQuietView);
}

COutputQuiet::~COutputQuiet()
{
    if (!m_owner) {
        return;
    }
    QuietOutput& quiet = Quiet();
    QWidget* view = quiet.view;
    quiet.view = nullptr;
    quiet.filter.reset();
    if (view && QAccessible::isActive()) {
        // The controls a reader may have met are gone: the view's children
        // are read anew.
        QWidget* target = view;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
            target = area->viewport();
        }
        QAccessibleEvent made(target, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&made);
    }
}

void InstallFormViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&FormViewportFactory);
        return true;
    }();
    (void)installed;
}
