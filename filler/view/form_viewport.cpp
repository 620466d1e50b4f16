#include "filler/view/form_viewport.h"

#include "filler/model/control_props.h"
#include "filler/view/control.h"
#include "filler/view/control_site.h"

#include <QAccessibleWidget>

#include <algorithm>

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
            return PlainHelpText(m_control->GetTooltipText());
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
    QRect characterRect(int) const override { return rect(); }
    int characterCount() const override { return int(Text().text.size()); }
    int offsetAtPoint(const QPoint&) const override { return cursorPosition(); }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = offset;
        *end = offset;
        return QString();
    }

private:
    ControlAccessibleText Text() const
    {
        return isValid() ? m_control->AccessibleText().value_or(ControlAccessibleText()) : ControlAccessibleText();
    }

    // The control is still one of the view's (the page may have changed).
    bool Alive() const
    {
        for (const auto& control : m_viewport->Site().GetControls()) {
            if (control.get() == m_control) {
                return true;
            }
        }
        return false;
    }

    QPointer<CFormViewport> m_viewport;
    const CControl* m_control;
};

class CViewportAccessible final : public QAccessibleWidget {
public:
    explicit CViewportAccessible(CFormViewport* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client)
    {
    }

    int childCount() const override { return int(Viewport().Site().GetControls().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const auto& controls = Viewport().Site().GetControls();
        if (index < 0 || index >= int(controls.size())) {
            return nullptr;
        }
        const CControl* control = controls[size_t(index)].get();
        if (QWidget* window = control->GetWindow()) {
            return QAccessible::queryAccessibleInterface(window);
        }
        ForgetGoneControls();
        // One interface per control, kept by Qt's cache for the control's
        // life on this page.
        auto& cached = m_children[control];
        if (!cached || !QAccessible::accessibleInterface(cached)) {
            auto* made = new CControlAccessible(Viewport(), *control);
            cached = QAccessible::registerAccessibleInterface(made);
        }
        return QAccessible::accessibleInterface(cached);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            if (this->child(i) == child) {
                return i;
            }
        }
        return -1;
    }

private:
    CFormViewport& Viewport() const { return *static_cast<CFormViewport*>(widget()); }
    // The interfaces of controls of a page that is no longer shown go.
    void ForgetGoneControls() const
    {
        const auto& controls = Viewport().Site().GetControls();
        for (auto it = m_children.begin(); it != m_children.end();) {
            const bool alive = std::any_of(
                controls.begin(), controls.end(), [&](const auto& control) { return control.get() == it.key(); });
            if (alive) {
                ++it;
            } else {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_children.erase(it);
            }
        }
    }
    mutable QHash<const CControl*, QAccessible::Id> m_children;
};

QAccessibleInterface* FormViewportFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("CFormViewport") && object && object->isWidgetType()) {
        return new CViewportAccessible(static_cast<CFormViewport*>(object));
    }
    return nullptr;
}

} // namespace

CFormViewport::CFormViewport(IControlSite& site)
    : m_site(site)
{
    InstallFormViewAccessibility();
}

void InstallFormViewAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&FormViewportFactory);
        return true;
    }();
    (void)installed;
}
