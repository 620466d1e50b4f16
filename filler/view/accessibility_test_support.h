// Records the accessibility events the program sends, as an assistive
// technology receives them: for the recorder's life the platform's
// accessibility is switched on (offscreen nobody listens, so Qt drops every
// event) and Qt's update handler copies each event that reaches it.
#pragma once

#include <QAccessible>
#include <QString>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

class CAccessibilityRecorder {
public:
    struct Event {
        QAccessible::Event type;
        // Only to compare with an interface the test holds.
        const QAccessibleInterface* target;
        QString name;
        // The new value of a value change.
        QString value;
        // The states a state change names.
        QAccessible::State changed;
    };

    CAccessibilityRecorder()
    {
        Current() = this;
        m_previous = QAccessible::installUpdateHandler(&Record);
        if (QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration()) {
            m_platform = integration->accessibility();
        }
        if (m_platform) {
            m_platform->setActive(true);
        }
    }
    ~CAccessibilityRecorder()
    {
        if (m_platform) {
            m_platform->setActive(false);
        }
        QAccessible::installUpdateHandler(m_previous);
        Current() = nullptr;
    }
    CAccessibilityRecorder(const CAccessibilityRecorder&) = delete;
    CAccessibilityRecorder& operator=(const CAccessibilityRecorder&) = delete;

    bool Listening() const { return QAccessible::isActive(); }
    // The events for the interface, in order, and forgets all.
    std::vector<Event> Take(const QAccessibleInterface* target)
    {
        std::vector<Event> taken;
        for (const Event& event : m_events) {
            if (event.target == target) {
                taken.push_back(event);
            }
        }
        m_events.clear();
        return taken;
    }
    void Clear() { m_events.clear(); }

private:
    static CAccessibilityRecorder*& Current()
    {
        static CAccessibilityRecorder* current = nullptr;
        return current;
    }
    static void Record(QAccessibleEvent* event)
    {
        CAccessibilityRecorder* self = Current();
        if (!self || !event) {
            return;
        }
        QAccessibleInterface* target = event->accessibleInterface();
        Event copy {event->type(), target, target ? target->text(QAccessible::Name) : QString(), {}, {}};
        if (event->type() == QAccessible::ValueChanged) {
            copy.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        } else if (event->type() == QAccessible::StateChanged) {
            copy.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        }
        self->m_events.push_back(copy);
    }

    std::vector<Event> m_events;
    QAccessible::UpdateHandler m_previous = nullptr;
    QPlatformAccessibility* m_platform = nullptr;
};
