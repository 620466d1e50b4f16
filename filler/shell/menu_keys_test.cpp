// A menu opened by its Alt key, where the key presses reach the program
// late (a screen reader's round of every key), on Qt's offscreen platform.
#include "filler/shell/menu_keys.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kWaitMs = 5000;

// Stands for the accessibility bridge: every key press and release the
// window system delivers is held back, and sent again (as a copy, posted to
// the same receiver) only when the test lets it go. A shortcut is no key
// event: it works at once.
class CHeldKeys final : public QObject {
public:
    CHeldKeys() { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            m_held.emplace_back(watched,
                std::make_unique<QKeyEvent>(
                    key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count()));
            return true;
        }
        return false;
    }

    void Release()
    {
        for (auto& [receiver, event] : std::exchange(m_held, {})) {
            if (receiver) {
                QCoreApplication::postEvent(receiver, event.release());
            }
        }
        QCoreApplication::processEvents();
    }

private:
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> m_held;
};

struct Window {
    QMainWindow window;
    QMenu* menu = nullptr;
    QLineEdit* field = nullptr;

    Window()
    {
        menu = window.menuBar()->addMenu(QStringLiteral("&Record"));
        menu->addAction(QStringLiteral("&New"));
        menu->addAction(QStringLiteral("&Copy"));
        field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        field->setFocus();
    }
};

} // namespace

// The Alt press of the chord that opened the menu, arriving after it, leaves
// the menu open: the keys that follow choose in it, and none goes into the
// field. A lone Alt press after the chord's release still closes the menu,
// as without a reader; and so does the chord when the keys come in time.
TEST(MenuChordKeys, TheChordsOwnAltPressArrivingLateKeepsItsMenuOpen)
{
    Window shown;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window));
    CMenuChordKeys guard(&shown.window);
    {
        CHeldKeys bridge;
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_R, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.menu->isVisible(); }, kWaitMs));
        bridge.Release();
        QTest::qWait(50);
        EXPECT_TRUE(shown.menu->isVisible());
        EXPECT_EQ(QApplication::activePopupWidget(), shown.menu);
        // The next key is the menu's, not the field's.
        QTest::keyClick(shown.window.windowHandle(), Qt::Key_2);
        bridge.Release();
        EXPECT_TRUE(shown.field->text().isEmpty());
        EXPECT_TRUE(shown.menu->isVisible());
    }
    // A lone Alt, pressed and released once the menu is open, closes it.
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Alt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.menu->isVisible(); }, kWaitMs));
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Escape);

    // Keys in time: the chord opens the menu and a lone Alt closes it.
    shown.field->setFocus();
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_R, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.menu->isVisible(); }, kWaitMs));
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_Alt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.menu->isVisible(); }, kWaitMs));
}
