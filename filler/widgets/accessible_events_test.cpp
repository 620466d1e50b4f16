#include "filler/widgets/accessible_events.h"

#include <QWidget>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What reached the readers: each event's widget and kind.
struct Reached {
    const QObject* object;
    QAccessible::Event type;
    bool operator==(const Reached&) const = default;
};

std::vector<Reached>& Heard()
{
    static std::vector<Reached> heard;
    return heard;
}

void Record(QAccessibleEvent* event)
{
    Heard().push_back({event->object(), event->type()});
}

void Send(QWidget& widget, QAccessible::Event type)
{
    QAccessibleEvent event(&widget, type);
    QAccessible::updateAccessibility(&event);
}

} // namespace

// Filters come and go in any order, each taking out only itself: a filter
// that keeps a window's events back while work runs stays whatever filter
// came after it and went first (a focus report held back as the keyboard
// came, whose end once put the readers' handler back in front of it). An
// event passes the filters newest first, and one sent in place of another
// passes only the filters older than the one that sent it.
TEST(AccessibleEvents, FiltersComeAndGoInAnyOrder)
{
    // Offscreen nobody listens, and Qt sends nothing: as if a reader did.
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    ASSERT_NE(platform, nullptr);
    platform->setActive(true);
    QWidget view;
    QWidget other;
    const QAccessible::UpdateHandler before = RedirectAccessibleEvents(&Record);
    Heard().clear();

    // Older: nothing of the view. Newer: focus reports held back.
    auto quiet = std::make_unique<CAccessibleEventFilter>(
        [&view](QAccessibleEvent* event) { return event->object() == &view; });
    auto held = std::make_unique<CAccessibleEventFilter>(
        [](QAccessibleEvent* event) { return event->type() == QAccessible::Focus; });
    Send(view, QAccessible::NameChanged);
    Send(other, QAccessible::Focus);
    Send(other, QAccessible::NameChanged);
    EXPECT_EQ(Heard(), (std::vector<Reached> {{&other, QAccessible::NameChanged}}));

    // The newer one goes first: the older one still keeps the view's back.
    Heard().clear();
    held.reset();
    Send(view, QAccessible::NameChanged);
    Send(view, QAccessible::Focus);
    Send(other, QAccessible::Focus);
    EXPECT_EQ(Heard(), (std::vector<Reached> {{&other, QAccessible::Focus}}));

    // One that sends another event in its place (the other window named
    // for the view's value): the older filter does not see the view's
    // event; the newest ones do not see the one sent in its place.
    Heard().clear();
    CAccessibleEventFilter* substitute = nullptr;
    auto replacing = std::make_unique<CAccessibleEventFilter>([&](QAccessibleEvent* event) {
        if (event->object() != &view || event->type() != QAccessible::ValueChanged) {
            return false;
        }
        QAccessibleEvent instead(&other, QAccessible::NameChanged);
        substitute->PassOn(&instead);
        return true;
    });
    substitute = replacing.get();
    int newestSaw = 0;
    const CAccessibleEventFilter newest([&newestSaw](QAccessibleEvent*) {
        ++newestSaw;
        return false;
    });
    Send(view, QAccessible::ValueChanged);
    EXPECT_EQ(newestSaw, 1);
    EXPECT_EQ(Heard(), (std::vector<Reached> {{&other, QAccessible::NameChanged}}));

    // All gone but the newest: everything reaches the readers.
    Heard().clear();
    quiet.reset();
    replacing.reset();
    Send(view, QAccessible::NameChanged);
    EXPECT_EQ(Heard(), (std::vector<Reached> {{&view, QAccessible::NameChanged}}));

    RedirectAccessibleEvents(before);
    platform->setActive(false);
}
