// The accessibility events of the tests: Qt's update handler records what a
// screen reader would hear (type, the interface's name and value, the
// changed states).
#pragma once

#include <QAccessible>

#include <algorithm>
#include <vector>

// The events a screen reader would hear, as Qt hands them out.
struct AccessibleEventLog {
    struct Seen {
        QAccessible::Event type;
        QString name;
        QString value;
        QAccessible::State changed;
    };
    std::vector<Seen> events;
    static AccessibleEventLog*& Current()
    {
        static AccessibleEventLog* current = nullptr;
        return current;
    }
    static void Handler(QAccessibleEvent* event)
    {
        QAccessibleInterface* iface = event->accessibleInterface();
        Seen seen {event->type(), iface ? iface->text(QAccessible::Name) : QString(),
            iface ? iface->text(QAccessible::Value) : QString(), {}};
        if (event->type() == QAccessible::StateChanged) {
            seen.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        }
        Current()->events.push_back(seen);
    }
    AccessibleEventLog()
    {
        Current() = this;
        m_previous = QAccessible::installUpdateHandler(&Handler);
    }
    ~AccessibleEventLog()
    {
        QAccessible::installUpdateHandler(m_previous);
        Current() = nullptr;
    }
    bool Saw(QAccessible::Event type, const QString& name, bool invalid = false) const
    {
        return std::any_of(events.begin(), events.end(), [&](const Seen& seen) {
            return seen.type == type && seen.name == name && (!invalid || seen.changed.invalid);
        });
    }

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};
