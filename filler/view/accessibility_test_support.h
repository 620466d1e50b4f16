// Records the accessibility events the program sends, as an assistive
// technology receives them: for the recorder's life the platform's
// accessibility is switched on (offscreen nobody listens, so Qt drops every
// event) and each event that passes the program's filters is copied in
// place of going to the readers.
#pragma once

#include "filler/widgets/accessible_events.h"

#include <QAccessible>
#include <QString>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <utility>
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
        // A text event: where, what went and what came; a caret event's
        // offset; a selection event's start.
        int position = -1;
        QString removed;
        QString inserted;
        // A selection event's end.
        int selectionEnd = -1;
    };

    CAccessibilityRecorder()
    {
        Current() = this;
        m_previous = RedirectAccessibleEvents(&Record);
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
        RedirectAccessibleEvents(m_previous);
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
    // Every event since the last take, in order, and forgets all.
    std::vector<Event> TakeAll() { return std::exchange(m_events, {}); }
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
        Event copy {
            event->type(), target, target ? target->text(QAccessible::Name) : QString(), {}, {}, -1, {}, {}, -1};
        if (event->type() == QAccessible::ValueChanged) {
            copy.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        } else if (event->type() == QAccessible::StateChanged) {
            copy.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        } else if (event->type() == QAccessible::TextInserted) {
            const auto* insert = static_cast<QAccessibleTextInsertEvent*>(event);
            copy.position = insert->changePosition();
            copy.inserted = insert->textInserted();
        } else if (event->type() == QAccessible::TextRemoved) {
            const auto* remove = static_cast<QAccessibleTextRemoveEvent*>(event);
            copy.position = remove->changePosition();
            copy.removed = remove->textRemoved();
        } else if (event->type() == QAccessible::TextUpdated) {
            const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
            copy.position = update->changePosition();
            copy.removed = update->textRemoved();
            copy.inserted = update->textInserted();
        } else if (event->type() == QAccessible::TextCaretMoved) {
            copy.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        } else if (event->type() == QAccessible::TextSelectionChanged) {
            const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
            copy.position = selection->selectionStart();
            copy.selectionEnd = selection->selectionEnd();
        }
        self->m_events.push_back(copy);
    }

    std::vector<Event> m_events;
    QAccessible::UpdateHandler m_previous = nullptr;
    QPlatformAccessibility* m_platform = nullptr;
};
