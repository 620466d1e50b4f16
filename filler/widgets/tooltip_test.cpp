#include "filler/widgets/tooltip.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QWheelEvent>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pgdi;

namespace {

TEST(PlaceTip, EdgeTable)
{
    const RECT screen {0, 0, 1000, 800};
    const SIZE body {200, 100};
    struct Case {
        const char* what;
        POINT at;
        int placement;
        int finalPlacement;
        POINT tip;
    } cases[] = {
        {"above, stem near the left", {500, 400}, 16, 16, {16, 116}},
        {"near the top: below", {500, 50}, 16, 0, {16, 0}},
        {"near the bottom: above", {500, 750}, 0, 16, {16, 116}},
        {"near the right: stem at the right end", {900, 400}, 16, 17, {184, 116}},
        {"right end near the left: stem at the start", {50, 400}, 17, 16, {16, 116}},
        {"centred", {500, 400}, 18, 18, {100, 116}},
        {"centred at the left edge", {5, 400}, 18, 16, {5, 116}},
        {"centred at the right edge", {995, 400}, 18, 17, {195, 116}},
        {"right of the point near the right edge", {900, 400}, 32, 48, {216, 16}},
        {"left of the point near the left edge", {100, 400}, 48, 32, {0, 16}},
        {"right side near the bottom", {500, 790}, 32, 33, {0, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TipPlacement p = PlaceTip(screen, c.at, body, c.placement, BalloonShape());
        EXPECT_EQ(p.placement, c.finalPlacement);
        EXPECT_EQ(p.tip, c.tip);
    }
    // On a screen too narrow for either end the stem is centred on the point.
    const TipPlacement narrow = PlaceTip(RECT {0, 0, 250, 800}, POINT {100, 400}, body, 16, BalloonShape());
    EXPECT_EQ(narrow.placement, 18);
    EXPECT_EQ(narrow.tip.x, 100);
}

TEST(PlaceTip, WindowStaysOnTheScreen)
{
    const RECT screen {-100, 0, 1180, 1024};
    for (int placement : {0, 1, 2, 16, 17, 18, 32, 33, 34, 48, 49, 50}) {
        for (int x = screen.left; x < screen.right; x += 37) {
            for (int y = screen.top; y < screen.bottom; y += 41) {
                const TipPlacement p = PlaceTip(screen, POINT {x, y}, SIZE {300, 150}, placement, BalloonShape());
                const int left = x - p.tip.x;
                const int top = y - p.tip.y;
                ASSERT_GE(left, screen.left) << placement << " " << x << "," << y;
                ASSERT_LE(left + p.window.cx, screen.right) << placement << " " << x << "," << y;
                ASSERT_GE(top, screen.top) << placement << " " << x << "," << y;
                ASSERT_LE(top + p.window.cy, screen.bottom) << placement << " " << x << "," << y;
                // The stem stays on the body's edge.
                const auto stem = StemTriangle(p, BalloonShape());
                ASSERT_EQ(stem.size(), 3u);
            }
        }
    }
}

class Tooltip : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.setGeometry(300, 300, 400, 300);
        a = new QWidget(&parent);
        a->setGeometry(10, 10, 100, 30);
        b = new QWidget(&parent);
        b->setGeometry(10, 100, 100, 30);
        parent.show();
        tip.SetManualClock(true);
        tip.SetCursorSource([this] { return cursor; });
        tip.SetScreenSource([](QPoint) { return QRect(0, 0, 1280, 1024); });
        tip.SetWidgetAt([this](QPoint p) -> QWidget* {
            for (QWidget* w : {a, b, c}) {
                if (w && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(p))
                    return w;
            }
            return nullptr;
        });
        ASSERT_TRUE(tip.Create(&parent, true));
        tip.SetBehaviour(5);
        tip.AddTool(a, u"<b>A</b> help");
        tip.AddTool(b, u"B help");
    }
    void Move(QWidget* w, int dx = 0)
    {
        cursor = w ? w->mapToGlobal(QPoint(5 + dx, 5)) : parent.mapToGlobal(QPoint(300, 250));
        tip.RelayMouseMove(cursor);
    }
    QWidget parent;
    QWidget* a = nullptr;
    QWidget* b = nullptr;
    QWidget* c = nullptr;
    QPoint cursor;
    CPPToolTip tip;
};

TEST_F(Tooltip, ShowsAfterTheMouseRestsAndHidesOnInput)
{
    EXPECT_FALSE(tip.Create(nullptr, true));
    Move(a);
    tip.AdvanceClock(499);
    EXPECT_FALSE(tip.IsVisible());
    tip.AdvanceClock(1);
    ASSERT_TRUE(tip.IsVisible());
    EXPECT_EQ(tip.ShownText(), u"<b>A</b> help");
    EXPECT_EQ(tip.DisplayState(), CPPToolTip::kShown);
    // The balloon is above the pointer with its stem tip on it.
    const QRect g = tip.WindowGeometry();
    EXPECT_LT(g.top(), cursor.y());
    EXPECT_LE(g.bottom(), cursor.y() + 6 + 1);

    // Moving inside the same control changes nothing.
    Move(a, 3);
    tip.AdvanceClock(1000);
    EXPECT_TRUE(tip.IsVisible());

    struct Input {
        const char* what;
        std::function<void()> send;
    } inputs[] = {
        {"key", [&] { tip.RelayEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)); }},
        {"click",
            [&] {
                tip.RelayEvent(QMouseEvent(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(cursor), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier));
            }},
        {"wheel",
            [&] {
                tip.RelayEvent(QWheelEvent(QPointF(1, 1), QPointF(cursor), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false));
            }},
    };
    int dx = 4;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.what);
        ASSERT_TRUE(tip.IsVisible());
        input.send();
        EXPECT_FALSE(tip.IsVisible());
        EXPECT_EQ(tip.DisplayState(), CPPToolTip::kHidden);
        // The shown tool was forgotten: the same control shows again.
        Move(a, ++dx);
        tip.AdvanceClock(500);
        EXPECT_TRUE(tip.IsVisible());
    }

    // Another control: hide, then its text after the delay.
    Move(b);
    EXPECT_FALSE(tip.IsVisible());
    tip.AdvanceClock(500);
    ASSERT_TRUE(tip.IsVisible());
    EXPECT_EQ(tip.ShownText(), u"B help");

    // A place without a tool hides it.
    Move(nullptr);
    EXPECT_FALSE(tip.IsVisible());
    tip.AdvanceClock(1000);
    EXPECT_FALSE(tip.IsVisible());
}

TEST_F(Tooltip, PointerMovedBeforeTheDelayShowsNothing)
{
    Move(a);
    tip.AdvanceClock(300);
    cursor += QPoint(1, 0); // moved, but not relayed yet
    tip.AdvanceClock(200);
    EXPECT_FALSE(tip.IsVisible());
}

TEST_F(Tooltip, StaysShownWhileThePointerIsOverIt)
{
    Move(a);
    tip.AdvanceClock(500);
    ASSERT_TRUE(tip.IsVisible());
    cursor = tip.WindowGeometry().center();
    tip.RelayMouseMove(cursor);
    tip.AdvanceClock(1000);
    EXPECT_TRUE(tip.IsVisible());
}

// A text taller than the screen would cover its control wherever its stem
// points: the balloon is cut to the room beside the control, and it goes
// once the pointer has left both the balloon and the control.
TEST_F(Tooltip, LargeTipLeavesItsControlFreeAndGoesWhenThePointerLeaves)
{
    std::u16string tall;
    for (int i = 0; i < 200; ++i)
        tall += u"A line of help text<br>";
    tip.AddTool(a, tall);
    const QRect control(a->mapToGlobal(QPoint(0, 0)), a->size());
    const QRect screen(0, 0, 1280, 1024);

    Move(a);
    tip.AdvanceClock(500);
    ASSERT_TRUE(tip.IsVisible());
    QRect g = tip.WindowGeometry();
    EXPECT_FALSE(g.intersects(control)) << g.top() << ".." << g.bottom() << " " << control.top();
    EXPECT_TRUE(screen.contains(g)) << g.top() << ".." << g.bottom();
    // More room lies below the control than above it.
    EXPECT_GT(g.top(), control.bottom());
    EXPECT_EQ(g.top(), control.bottom() + 1);

    // Onto the balloon and back onto the control: it stays.
    cursor = g.center();
    tip.RelayMouseMove(cursor);
    QEvent leave(QEvent::Leave);
    cursor = control.center();
    QApplication::sendEvent(tip.Window(), &leave);
    tip.AdvanceClock(1000);
    EXPECT_TRUE(tip.IsVisible());

    // Onto the balloon and off it to a place outside both: it goes.
    cursor = g.center();
    tip.RelayMouseMove(cursor);
    cursor = QPoint(g.right() + 20, g.bottom() - 5);
    ASSERT_FALSE(g.contains(cursor));
    QApplication::sendEvent(tip.Window(), &leave);
    EXPECT_FALSE(tip.IsVisible());
    tip.AdvanceClock(1000);
    EXPECT_FALSE(tip.IsVisible());
}

// The balloon's stem points at the pointer, the balloon above it, or below
// it near the screen's top edge. Only a balloon whose body would cover the
// control it explains moves off it: above the control (below it near the
// top edge), the stem still under (over) the pointer's column.
TEST_F(Tooltip, TheStemIsOnThePointerUnlessTheBalloonWouldCoverItsControl)
{
    const int stemH = BalloonShape()[5];
    const int shadow = 6;
    enum class Where { kOnPointer, kAboveControl, kBelowControl };
    using enum Where;
    const struct {
        const char* what;
        QRect control; // in the parent
        QPoint pointer; // in the control
        int screenTop;
        Where where;
    } cases[] = {
        {"a line's field, pointer in its upper half", {10, 10, 100, 30}, {5, 10}, 0, kOnPointer},
        {"a line's field, pointer as deep as the stem", {10, 10, 100, 30}, {5, stemH}, 0, kOnPointer},
        {"a line's field, pointer near its bottom", {10, 10, 100, 30}, {5, 25}, 0, kAboveControl},
        {"a tall field, pointer in the middle", {10, 10, 100, 120}, {40, 60}, 0, kAboveControl},
        {"a tall field, pointer at its top", {10, 10, 100, 120}, {40, 3}, 0, kOnPointer},
        {"near the top edge, pointer in a line's field", {10, 10, 100, 30}, {5, 10}, 300, kBelowControl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tip.HideNow();
        tip.SetScreenSource([top = c.screenTop](QPoint) { return QRect(0, top, 1280, 1024 - top); });
        a->setGeometry(c.control);
        const QRect control(a->mapToGlobal(QPoint(0, 0)), a->size());
        cursor = a->mapToGlobal(c.pointer);
        tip.RelayMouseMove(cursor);
        tip.AdvanceClock(500);
        ASSERT_TRUE(tip.IsVisible());
        const QRect g = tip.WindowGeometry();
        // The stem's column is the pointer's: 16 pixels from the left end.
        EXPECT_EQ(g.left() + BalloonShape()[6], cursor.x());
        switch (c.where) {
        case kOnPointer:
            // Above the pointer, the shadow reaching below it.
            EXPECT_EQ(g.bottom(), cursor.y() + shadow - 1);
            break;
        case kAboveControl:
            EXPECT_EQ(g.bottom(), control.top() - 1);
            break;
        case kBelowControl:
            EXPECT_EQ(g.top(), control.bottom() + 1);
            break;
        }
    }
}

// A balloon on the pointer fills only part of its window: a pointer beside
// the stem, outside the balloon, its shadow and the control, has left them.
TEST_F(Tooltip, GoesWhenThePointerIsBesideTheStem)
{
    Move(a);
    tip.AdvanceClock(500);
    ASSERT_TRUE(tip.IsVisible());
    const QRect g = tip.WindowGeometry();
    const QRect control(a->mapToGlobal(QPoint(0, 0)), a->size());
    ASSERT_EQ(g.bottom(), cursor.y() + 5);
    // Left of the stem, below the body, left of the control.
    const QPoint beside(g.left() + 1, g.bottom() - 2);
    ASSERT_TRUE(g.contains(beside));
    ASSERT_FALSE(control.contains(beside));
    // Still over the balloon: it stays.
    cursor = QPoint(g.left() + 20, g.top() + 10);
    tip.RelayMouseMove(cursor);
    EXPECT_TRUE(tip.IsVisible());
    cursor = beside;
    tip.RelayMouseMove(cursor);
    EXPECT_FALSE(tip.IsVisible());
    tip.AdvanceClock(1000);
    EXPECT_FALSE(tip.IsVisible());
}

TEST_F(Tooltip, ToolsFollowTheirControls)
{
    tip.AddTool(a, u"");
    Move(a);
    tip.AdvanceClock(500);
    EXPECT_FALSE(tip.IsVisible()); // an empty text shows nothing

    tip.UpdateTipText(a);
    EXPECT_EQ(tip.FindTool(a), nullptr);
    tip.AddTool(a, u"new");
    ASSERT_NE(tip.FindTool(a), nullptr);
    EXPECT_EQ(tip.FindTool(a)->text, u"new");

    EXPECT_EQ(tip.ToolWindowCount(), 2);
    delete a;
    a = nullptr;
    // A destroyed control's tool goes with it; a new control made in its
    // place has no text of its own.
    EXPECT_EQ(tip.ToolWindowCount(), 1);
    c = new QWidget(&parent);
    c->setGeometry(10, 10, 100, 30);
    EXPECT_EQ(tip.FindTool(c), nullptr);
    Move(c);
    tip.AdvanceClock(500);
    EXPECT_FALSE(tip.IsVisible());
}

// A widget that counts what listens to its destruction.
class CCountingWidget : public QWidget {
public:
    using QWidget::QWidget;
    int destroyedListeners = 0;

protected:
    void connectNotify(const QMetaMethod& signal) override
    {
        destroyedListeners += signal == QMetaMethod::fromSignal(&QObject::destroyed) ? 1 : 0;
    }
    void disconnectNotify(const QMetaMethod& signal) override
    {
        destroyedListeners -= signal == QMetaMethod::fromSignal(&QObject::destroyed) ? 1 : 0;
    }
};

// A page sets its tools again after every commit (all removed, then added
// again): however many times, the tip keeps one watch on the widget, and the
// tools still go with it.
TEST_F(Tooltip, ToolsSetAgainLeaveOneWatchOnTheWidget)
{
    auto* page = new CCountingWidget(&parent);
    page->setGeometry(0, 0, 200, 200);
    const QRect field(10, 10, 50, 20);
    const QRect other = field.translated(0, 30);
    for (int commit = 0; commit < 1000; ++commit) {
        tip.RemoveTools(page);
        tip.AddTool(page, u"help", &field);
        tip.AddTool(page, u"more help", &other);
    }
    EXPECT_EQ(page->destroyedListeners, 1);
    EXPECT_EQ(tip.ToolWindowCount(), 3);
    delete page;
    EXPECT_EQ(tip.ToolWindowCount(), 2);
}

TEST_F(Tooltip, RichTextInTheBalloon)
{
    tip.AddTool(b,
        u"<h2>Amount</h2><font color=red>Must not be empty</font><br>"
        u"<table border=1 bgcolor=lightyellow><tr><td><b>Min</b></td><td>10</td></tr>"
        u"<tr><td><b>Max</b></td><td>2&nbsp;000</td></tr></table>"
        u"<hr width=80%><a href=\"https://example.org/help\">More</a>");
    Move(b);
    tip.AdvanceClock(500);
    ASSERT_TRUE(tip.IsVisible());
    const QRect g = tip.WindowGeometry();
    EXPECT_GT(g.width(), 100);
    EXPECT_GT(g.height(), 80);
    if (const char* out = std::getenv("TESS_TIP_SHOT"))
        tip.Window()->grab().save(QString::fromLocal8Bit(out));
}

} // namespace
