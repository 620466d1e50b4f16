/*
 * Shows a hover tooltip or balloon for registered widgets and regions. PlaceTip and StemTriangle
 * work out where the window and its stem go on the screen, and TipWindow composites a shaped image
 * (grabbed screen background, optional shadow, filled body, the drawer's text and a frame) and
 * masks the window to it. Pointer input comes through RelayEvent or an application-wide Relay
 * filter; FindToolAt finds the tool under the pointer, and a hidden, appearing, shown,
 * disappearing state machine in OnTimer shows and hides it. Timers are entries in m_due on a
 * millisecond clock m_now, driven either by one single-shot QTimer that follows real time or, with
 * the manual clock, by AdvanceClock alone.
 */
#include "filler/widgets/tooltip.h"

#include "platform/gdi-qt/qt_dc.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace pgdi;

TipShape BalloonShape()
{
    // In ShapeIndex order: 16 by 16 corners, 12 pixels of margin on each axis, a stem 12 wide and
    // 16 high set 16 pixels from its end; the last two values are not indexed in this file.
    return {16, 16, 12, 12, 12, 16, 16, 0, 0};
}

TipShape RectangleShape()
{
    // Square corners, 3 by 1 pixels of margin and no stem, so StemTriangle returns nothing for
    // this shape.
    return {0, 0, 3, 1, 0, 0, 0, 0, 0};
}

namespace {

std::int64_t RealMs()
{
    // Started on the first call, so values are milliseconds since first use, taken from a
    // monotonic clock.
    static QElapsedTimer elapsed;
    if (!elapsed.isValid())
        elapsed.start();
    return elapsed.elapsed();
}

enum ShapeIndex { kCornerW = 0, kCornerH = 1, kMarginX = 2, kMarginY = 3, kStemW = 4, kStemH = 5, kStemDist = 6 };

// Horizontal fitting of the end of a stem on a horizontal edge (and, with x
// and y exchanged, on a vertical edge).
int FitEnd(int end, int x, int size, int m, int nearEdge, int farEdge)
{
    switch (end) {
    case 0:
        if (x + size - m > farEdge)
            return x + m - size < nearEdge ? 2 : 1;
        return 0;
    case 1:
        if (x + m - size < nearEdge)
            return x + size - m > farEdge ? 2 : 0;
        return 1;
    default:
        // A centred stem this close to either edge moves to that edge's end.
        if (m >= x - nearEdge)
            return 0;
        if (m >= farEdge - x)
            return 1;
        return 2;
    }
}

// Where along an edge of length size the tip goes, with the window kept on
// the screen.
int TipAlong(int end, int x, int size, int m, int nearEdge, int farEdge)
{
    // Returns the tip's offset inside the window, moved when needed so the window stays on screen.
    // Example: end 0, x 5, m 16, near edge 0: the window would start at -11, so the tip becomes 5
    // and the window starts at the edge.
    int tip = end == 0 ? m : end == 1 ? size - m : size / 2;
    if (end == 2) {
        if (x - tip + size > farEdge)
            tip = x - (farEdge - size);
        if (x - tip < nearEdge)
            tip = x - nearEdge;
    }
    if (end == 1) {
        if (x - tip + size > farEdge)
            tip = x - (farEdge - size);
    } else if (x - tip < nearEdge) {
        tip = x - nearEdge;
    }
    return tip;
}

} // namespace

// placement holds the side in multiples of 16 (0: stem on the top edge, window below the point;
// 16: stem at the bottom, window above; 32: stem on the left; 48: on the right) and the end in the
// low bits. The window grows by the stem height along the stem's axis, and a side that overflows
// the screen flips to the opposite one. The tip and the body come back in window coordinates.
TipPlacement PlaceTip(const RECT& screen, POINT point, SIZE body, int placement, const TipShape& shape)
{
    // Example: 37 gives side 32 and end 5, which is clamped to 2.
    int side = (placement / 16) * 16 % 64;
    int end = std::clamp(placement % 16, 0, 2);
    const int stemH = shape[kStemH];
    const int m = shape[kStemDist];
    // vertical means the stem lies on the top or bottom edge, so the window is taller than the
    // body.
    const bool vertical = side == 0 || side == 16; // stem on a horizontal edge
    const int w = vertical ? body.cx : body.cx + stemH;
    const int h = vertical ? body.cy + stemH : body.cy;

    if (vertical) {
        end = FitEnd(end, point.x, w, m, screen.left, screen.right);
        if (side == 0 && point.y + h > screen.bottom)
            side = 16;
        else if (side == 16 && point.y - h < screen.top)
            side = 0;
    } else {
        if (side == 32 && point.x + w > screen.right)
            side = 48;
        else if (side == 48 && point.x - w < screen.left)
            side = 32;
        end = FitEnd(end, point.y, h, m, screen.top, screen.bottom);
    }

    TipPlacement out;
    out.placement = side + end;
    out.window = SIZE {w, h};
    if (vertical) {
        // The stem tip is at y 0 for side 0 and at h for side 16; the body moves down by the stem
        // height when the stem is above it.
        out.tip = POINT {TipAlong(end, point.x, w, m, screen.left, screen.right), side == 0 ? 0 : h};
        out.body = RECT {0, side == 0 ? stemH : 0, body.cx, (side == 0 ? stemH : 0) + body.cy};
    } else {
        out.tip = POINT {side == 32 ? 0 : w, TipAlong(end, point.y, h, m, screen.top, screen.bottom)};
        out.body = RECT {side == 32 ? stemH : 0, 0, (side == 32 ? stemH : 0) + body.cx, body.cy};
    }
    return out;
}

// Returns the tip and the two base points on the body edge, or nothing when the shape has no stem.
// Example: body length 200, centred, tip at 100, stem 12 wide: start 94, base from 94 to 106.
std::vector<POINT> StemTriangle(const TipPlacement& placed, const TipShape& shape)
{
    const int stemW = shape[kStemW];
    const int m = shape[kStemDist];
    if (stemW <= 0 || shape[kStemH] <= 0)
        return {};
    // Decodes placement the same way PlaceTip encodes it.
    const int side = placed.placement / 16 * 16;
    const int end = placed.placement % 16;
    const bool vertical = side == 0 || side == 16;
    const int length = vertical ? placed.body.right - placed.body.left : placed.body.bottom - placed.body.top;
    const int tipAlong = vertical ? placed.tip.x - placed.body.left : placed.tip.y - placed.body.top;
    int start = end == 0 ? m : end == 1 ? length - m - stemW : tipAlong - stemW / 2;
    // Keeps the whole base on the edge, even when the tip was pushed towards a corner.
    start = std::clamp(start, 0, std::max(length - stemW, 0));
    std::vector<POINT> out {placed.tip};
    if (vertical) {
        const int y = side == 0 ? placed.body.top : placed.body.bottom;
        out.push_back(POINT {placed.body.left + start, y});
        out.push_back(POINT {placed.body.left + start + stemW, y});
    } else {
        const int x = side == 32 ? placed.body.left : placed.body.right;
        out.push_back(POINT {x, placed.body.top + start});
        out.push_back(POINT {x, placed.body.top + start + stemW});
    }
    return out;
}

// ---- the window -------------------------------------------------------------

class CPPToolTip::TipWindow : public QWidget {
public:
    // Shown without activation and without focus, so the window under the pointer keeps the
    // keyboard; mouse tracking sends moves without a button pressed, which link hover needs.
    TipWindow(CPPToolTip& tip, QWidget* parent)
        : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_tip(tip)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
    }

    // The outline is the rounded body united with the stem triangle; the image is window size plus
    // shadow offset. The inputs are kept so Recompose can rebuild the image with the same
    // background.
    void Compose(const TipPlacement& placed, const RECT& textRect, const QImage& background, int dx, int dy,
        int darkness, const TipShape& shape)
    {
        const int w = placed.window.cx + dx;
        const int h = placed.window.cy + dy;
        m_textRect = textRect;
        QPainterPath path;
        const RECT& b = placed.body;
        path.addRoundedRect(
            QRectF(b.left, b.top, b.right - b.left, b.bottom - b.top), shape[kCornerW] / 2.0, shape[kCornerH] / 2.0);
        const auto stem = StemTriangle(placed, shape);
        if (!stem.empty()) {
            QPolygonF tri;
            for (const auto& p : stem)
                tri << QPointF(p.x, p.y);
            QPainterPath stemPath;
            stemPath.addPolygon(tri);
            stemPath.closeSubpath();
            path = path.united(stemPath);
        }
        m_path = path;

        CPPDrawManager& dm = m_tip.m_drawer.DrawManager();
        // The result starts as what the screen shows under the window.
        auto result = CreateMemoryDC();
        auto resultBitmap = result->CreateCompatibleBitmap(w, h);
        result->SelectBitmap(resultBitmap);
        if (!background.isNull()) {
            QImage rgb = background.convertToFormat(QImage::Format_RGB32);
            // Only the overlap of the grabbed image and the window is copied.
            for (int y = 0; y < std::min(h, rgb.height()); ++y) {
                const auto* src = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
                std::copy_n(src, std::min(w, rgb.width()), resultBitmap->Row(y));
            }
        } else {
            result->FillSolidRect(RECT {0, 0, w, h}, GetSysColor(COLOR_WINDOW));
        }
        if (dx != 0 || dy != 0) {
            // Mask grey level from the darkness percent: 50 gives 255 * 50 / 100 = 127; white
            // outside the outline.
            const int a = 255 * (100 - darkness) / 100;
            QImage mask(placed.window.cx, placed.window.cy, QImage::Format_RGB32);
            mask.fill(Qt::white);
            QPainter mp(&mask);
            mp.fillPath(path, QColor(a, a, a));
            mp.end();
            auto maskBitmap = Bitmap::Create(mask.width(), mask.height());
            // Without a mask bitmap no shadow is cast.
            if (maskBitmap) {
                for (int y = 0; y < mask.height(); ++y) {
                    const auto* src = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
                    std::copy_n(src, mask.width(), maskBitmap->Row(y));
                }
                dm.CastShadow(*result, dx, dy, placed.window.cx, placed.window.cy, maskBitmap, true, 7, 7);
            }
        }
        // The body: fill, the stem continuing it, the text.
        auto work = CreateMemoryDC();
        work->SelectBitmap(work->CreateCompatibleBitmap(w, h));
        const COLORREF fill = GetSysColor(COLOR_INFOBK);
        dm.PaintFill(*work, 0, b, fill, fill, fill, 0, 5);
        work->FillSolidRect(RECT {0, 0, placed.window.cx, placed.window.cy}, fill);
        dm.PaintFill(*work, 0, b, fill, fill, fill, 0, 5);
        m_tip.m_drawer.Draw(*work, textRect);

        m_image = ToQImage(*resultBitmap);
        QImage body = ToQImage(*work->GetSelectedBitmap());
        QPainter p(&m_image);
        // Clipping to the outline keeps the screen background in the corners beside the stem.
        p.setClipPath(path);
        p.drawImage(0, 0, body);
        p.setClipping(false);
        // A hard-edged frame matches the hard-edged window mask set below.
        p.setRenderHint(QPainter::Antialiasing, false);
        const COLORREF frame = GetSysColor(COLOR_INFOTEXT);
        p.setPen(QColor(GetRValue(frame), GetGValue(frame), GetBValue(frame)));
        p.drawPath(path);
        p.end();

        QRegion region(path.toFillPolygon().toPolygon());
        if (dx != 0 || dy != 0)
            region = region.united(region.translated(dx, dy));
        setMask(region);
        m_placed = placed;
        m_shapeSizes = shape;
        m_shadow = {dx, dy, darkness};
        m_background = background;
    }

    void Recompose()
    {
        // Reuses the background grabbed when the tip was shown, so hover and animation repaints
        // grab nothing new.
        Compose(m_placed, m_textRect, m_background, m_shadow[0], m_shadow[1], m_shadow[2], m_shapeSizes);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        // The drawer reports whether the point is over a link; the hand cursor shows it.
        bool hand = m_tip.m_drawer.TrackHover(POINT {at.x(), at.y()});
        setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // Off the balloon and not onto its control: the balloon goes.
    void leaveEvent(QEvent*) override { m_tip.RelayPointerLeft(); }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint at = e->position().toPoint();
        if (e->button() == Qt::LeftButton)
            m_tip.m_drawer.OnClick(POINT {at.x(), at.y()});
        // Any press hides the tip; a left press first goes to the drawer, which may open a link.
        m_tip.HideNow();
    }

private:
    CPPToolTip& m_tip;
    QImage m_image;
    QImage m_background;
    QPainterPath m_path;
    TipPlacement m_placed;
    RECT m_textRect;
    TipShape m_shapeSizes {};
    std::array<int, 3> m_shadow {};
};

// ---- the tooltip ----------------------------------------------------------------

// Forwards the input events of the widgets inside a root to the tooltip.
class CPPToolTip::Relay : public QObject {
public:
    Relay(CPPToolTip& tip, QWidget* root)
        : m_tip(tip)
        , m_root(root)
    {
        // Filtering the whole application sees events for every widget; eventFilter keeps only
        // those under the root.
        qApp->installEventFilter(this);
    }
    ~Relay() override
    {
        // At shutdown the application object may already be gone.
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The root is held by QPointer, so once it is deleted nothing is forwarded.
        if (!widget || m_root.isNull() || !(widget == m_root || m_root->isAncestorOf(widget)))
            return false;
        switch (event->type()) {
        case QEvent::Enter:
            // Enter gives no position here, so the cursor's position stands in as a move.
            m_tip.RelayMouseMove(QCursor::pos());
            break;
        case QEvent::Leave:
            m_tip.RelayPointerLeft();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_tip.RelayEvent(*event);
            break;
        default:
            break;
        }
        // Events are only watched, never consumed.
        return false;
    }

private:
    CPPToolTip& m_tip;
    QPointer<QWidget> m_root;
};

CPPToolTip::CPPToolTip()
{
    // Links leave the program only as web or mail addresses.
    m_drawer.SetLinkOpener([](const std::u16string& target) {
        const QUrl url(QString::fromStdU16String(target));
        const QString scheme = url.scheme();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
            QDesktopServices::openUrl(url);
            return;
        }
        qInfo("tooltip link not opened: %s", qPrintable(url.toDisplayString()));
    });
    m_cursor = [] { return QCursor::pos(); };
    m_widgetAt = [](QPoint p) { return QApplication::widgetAt(p); };
    m_screen = [](QPoint p) {
        QScreen* s = QGuiApplication::screenAt(p);
        if (!s)
            s = QGuiApplication::primaryScreen();
        // The virtual geometry of the screen under the point, else of the primary screen, else a
        // fixed 1024 by 768 area.
        return s ? s->virtualGeometry() : QRect(0, 0, 1024, 768);
    };
    m_clockTimer = new QTimer(this);
    m_clockTimer->setSingleShot(true);
    // One single-shot timer serves every logical timer; FireDue works out which are due.
    connect(m_clockTimer, &QTimer::timeout, this, [this] { FireDue(); });
}

CPPToolTip::~CPPToolTip()
{
    // The relay goes first so no forwarded event reaches this object while its window is being
    // destroyed.
    m_relay.reset();
    m_window.reset();
}

bool CPPToolTip::Create(QWidget* parent, bool balloon)
{
    if (!parent)
        return false;
    m_parent = parent;
    // The window calls back into this object for hover, clicks and leaving.
    m_window = std::make_unique<TipWindow>(*this, parent);
    m_shape = balloon ? BalloonShape() : RectangleShape();
    // A hover change repaints only a visible window.
    m_drawer.SetHoverReceiver([this](int) {
        if (m_window && m_window->isVisible())
            m_window->Recompose();
    });
    // Starts the animation tick at the current period; a zero period fires once and is not
    // re-armed.
    SetTimer(kAnimationTimer, m_animationPeriod);
    return true;
}

// Kind 2 sets the auto-hide time, 3 the initial delay, 6 the animation period; other kinds are
// ignored and negative times become 0. A zero auto-hide never hides by itself, and a zero delay
// shows at once.
void CPPToolTip::SetTiming(int kind, int ms)
{
    ms = std::max(ms, 0);
    if (kind == 2) {
        m_autoHide = ms;
    } else if (kind == 3) {
        m_initialDelay = ms;
    } else if (kind == 6) {
        m_animationPeriod = ms;
        KillTimer(kAnimationTimer);
        if (ms != 0)
            SetTimer(kAnimationTimer, ms);
    }
}

void CPPToolTip::SetShadow(int dx, int dy, int darkness)
{
    m_shadowDx = dx;
    m_shadowDy = dy;
    // Darkness is a percent used by Compose to grey the shadow mask.
    m_shadowDarkness = std::clamp(darkness, 0, 100);
}

QWidget* CPPToolTip::Window() const
{
    return m_window.get();
}

bool CPPToolTip::IsVisible() const
{
    return m_window && m_window->isVisible();
}

QRect CPPToolTip::WindowGeometry() const
{
    return m_window ? m_window->geometry() : QRect();
}

// ---- tools ----------------------------------------------------------------------

void CPPToolTip::AddTool(QWidget* widget, std::u16string_view text, const QRect* rect, int id)
{
    if (!widget)
        return;
    // A null rect becomes an empty QRect, which FindToolAt treats as the whole widget.
    ToolInfo tool {id, rect ? *rect : QRect(), std::u16string(text)};
    for (auto& entry : m_tools) {
        if (entry.widget != widget)
            continue;
        for (auto& existing : entry.tools) {
            // Within one widget, tools are keyed by rect: an equal rect replaces the tool, id and
            // text included.
            if (existing.rect == tool.rect) {
                existing = std::move(tool);
                return;
            }
        }
        entry.tools.push_back(std::move(tool));
        return;
    }
    m_tools.push_back(ToolWindow {widget, {std::move(tool)}});
    // Only a widget's first tool reaches here: tracking lets moves arrive without a button
    // pressed, and the destroyed connection lets Forget clean up.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->setMouseTracking(true);
    widget->setMouseTracking(true);
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); });
}

void CPPToolTip::RemoveTools(QWidget* widget)
{
    const auto removed = std::erase_if(m_tools, [widget](const ToolWindow& e) { return e.widget == widget; });
    // The next AddTool connects anew: a page's tools are set again after
    // every commit, and each connection left would stay with the widget.
    if (removed > 0 && widget) {
        // Removes every destroyed connection from this widget to this object.
        disconnect(widget, &QObject::destroyed, this, nullptr);
    }
}

void CPPToolTip::SetScrollSource(QWidget* widget, std::function<QPoint()> scroll)
{
    // Keyed by raw pointer; the function's offset is added to local points, so the widget's tool
    // rects are in scrolled-content coordinates. Forget drops the entry when the widget dies.
    m_scrolls[widget] = std::move(scroll);
}

void CPPToolTip::RelayFrom(QWidget* root)
{
    // Replacing an earlier relay destroys it, which removes its filter.
    m_relay = std::make_unique<Relay>(*this, root);
}

// Removes the tool with this id from the widget's first entry; removing the last tool drops the
// entry and its destroyed connection.
void CPPToolTip::UpdateTipText(QWidget* widget, int id)
{
    for (auto it = m_tools.begin(); it != m_tools.end(); ++it) {
        if (it->widget != widget)
            continue;
        auto tool = std::find_if(it->tools.begin(), it->tools.end(), [&](const ToolInfo& t) { return t.id == id; });
        if (tool == it->tools.end())
            return;
        if (it->tools.size() == 1) {
            disconnect(widget, &QObject::destroyed, this, nullptr);
            m_tools.erase(it);
        } else {
            it->tools.erase(tool);
        }
        return;
    }
}

// The pointer points into m_tools and holds only until m_tools next changes.
const CPPToolTip::ToolInfo* CPPToolTip::FindTool(QWidget* widget, int id) const
{
    for (const auto& entry : m_tools) {
        if (entry.widget && entry.widget == widget) {
            for (const auto& t : entry.tools) {
                if (t.id == id)
                    return &t;
            }
        }
    }
    return nullptr;
}

int CPPToolTip::ToolWindowCount() const
{
    return static_cast<int>(m_tools.size());
}

void CPPToolTip::Forget(QObject* widget)
{
    // A widget announces its destruction before its guarded pointers clear:
    // drop its entry and every entry whose widget is already gone.
    m_tools.erase(std::remove_if(m_tools.begin(), m_tools.end(),
                      [widget](const ToolWindow& e) {
                          return e.widget.isNull() || static_cast<QObject*>(e.widget.data()) == widget;
                      }),
        m_tools.end());
    std::erase_if(m_scrolls, [widget](const auto& e) { return static_cast<QObject*>(e.first) == widget; });
    // A destroyed tool that is on screen is hidden at once.
    if (static_cast<QObject*>(m_shown.widget.data()) == widget) {
        HideNow();
        m_shown = Pending {};
    }
    if (static_cast<QObject*>(m_pending.widget.data()) == widget) {
        // A destroyed tool waiting to be shown loses its show timer.
        KillTimer(kShowTimer);
        m_pending = Pending {};
        m_hasPending = false;
    }
}

bool CPPToolTip::FindToolAt(QPoint global, Pending& out) const
{
    // Climbs from the deepest widget under the point through its parents, stopping at a window;
    // the first widget with tools decides, and its ancestors are not asked.
    for (QWidget* candidate = m_widgetAt(global); candidate; candidate = candidate->parentWidget()) {
        for (const auto& entry : m_tools) {
            if (entry.widget != candidate)
                continue;
            // A disabled widget shows no tip, even when its parent has tools.
            if (!candidate->isEnabled())
                return false;
            if (entry.tools.size() == 1 && entry.tools[0].rect.isEmpty()) {
                out = Pending {entry.widget, entry.tools[0]};
                return true;
            }
            QPoint local = candidate->mapFromGlobal(global);
            if (auto scroll = m_scrolls.find(candidate); scroll != m_scrolls.end() && scroll->second)
                local += scroll->second();
            for (const auto& t : entry.tools) {
                // Tools are tried in insertion order; the first rect that contains the point wins.
                if (t.rect.contains(local)) {
                    out = Pending {entry.widget, t};
                    return true;
                }
            }
            return false;
        }
        if (candidate->isWindow())
            break;
    }
    return false;
}

// ---- events and the state machine -------------------------------------------------

void CPPToolTip::RelayEvent(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseMove:
        // Moves go to RelayMouseMove; presses, double clicks, keys and the wheel hide the tip at
        // once.
        RelayMouseMove(static_cast<const QMouseEvent&>(event).globalPosition().toPoint());
        return;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        HideNow();
        return;
    default:
        return;
    }
}

bool CPPToolTip::IsOverTip(QPoint global) const
{
    if (!IsVisible())
        return false;
    // The balloon and its shadow: the window's corners beside the stem are
    // not part of it.
    const QRect geometry = m_window->geometry();
    const QRegion shape = m_window->mask();
    // The mask is in window coordinates, so the point is moved by the window's top-left before the
    // test.
    return shape.isEmpty() ? geometry.contains(global) : shape.contains(global - geometry.topLeft());
}

void CPPToolTip::RelayMouseMove(QPoint global)
{
    // Repeated reports of one position change nothing.
    if (global == m_lastPos)
        return;
    m_lastPos = global;
    // Over the tooltip itself it stays, so that its links can be clicked.
    if (IsOverTip(global))
        return;
    Pending tool;
    if (!FindToolAt(global, tool)) {
        // Leaving every tool cancels any pending show and hides the tip.
        m_shown = Pending {};
        KillTimer(kShowTimer);
        StartHide();
        return;
    }
    // The pointer is still in the shown tool: kKeepInsideTool leaves the tip; without
    // kForgetOnHide the tip hides and is not shown again; with kForgetOnHide the tool is queued
    // anew.
    if (!m_shown.widget.isNull() && tool.widget == m_shown.widget && tool.tool.rect == m_shown.tool.rect) {
        if (m_behaviour & kKeepInsideTool)
            return;
        if (!(m_behaviour & kForgetOnHide)) {
            StartHide();
            return;
        }
    }
    QueueTool(tool);
}

void CPPToolTip::RelayPointerLeft()
{
    if (!IsVisible())
        return;
    const QPoint at = m_cursor();
    // Leaving onto the tip itself or back into the tool's area keeps the tip.
    if (IsOverTip(at) || ToolRectOnScreen(m_shown).contains(at))
        return;
    m_lastPos = at;
    KillTimer(kShowTimer);
    StartHide();
    if (m_behaviour & kForgetOnHide)
        m_shown = Pending {};
}

QRect CPPToolTip::ToolRectOnScreen(const Pending& tool) const
{
    QWidget* widget = tool.widget.data();
    if (!widget)
        return {};
    QRect local = tool.tool.rect;
    // An empty rect stands for the whole widget; otherwise the scroll offset is taken away,
    // undoing what FindToolAt adds.
    if (local.isEmpty()) {
        local = widget->rect();
    } else if (auto scroll = m_scrolls.find(widget); scroll != m_scrolls.end() && scroll->second) {
        local.translate(-scroll->second());
    }
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

void CPPToolTip::QueueTool(const Pending& tool)
{
    m_pending = tool;
    // A tip already up runs its hide step now. StartHide runs the hide and fade-out steps in one
    // go, so from kShown the state is kHidden again before the next test.
    if (m_state == kAppearing || m_state == kShown)
        StartHide();
    if (m_state != kHidden) {
        // Otherwise the tool waits in m_hasPending until the fade-out step shows it.
        m_hasPending = true;
        return;
    }
    if (m_initialDelay == 0) {
        m_state = kAppearing;
        ShowTip(m_cursor());
        m_state = kShown;
        return;
    }
    SetTimer(kShowTimer, m_initialDelay);
}

void CPPToolTip::StartHide()
{
    // Runs the hide step at once instead of waiting for the hide timer.
    if (m_state == kAppearing || m_state == kShown)
        OnTimer(kHideTimer);
}

void CPPToolTip::HideNow()
{
    m_state = kHidden;
    // Cancels the timers from kShowTimer through kFadeOutTimer; the hide path shows no pending
    // tool.
    for (int id = kShowTimer; id <= kFadeOutTimer; ++id)
        KillTimer(id);
    if (IsVisible()) {
        if (m_behaviour & kForgetOnHide)
            m_shown = Pending {};
        m_window->hide();
    }
}

void CPPToolTip::OnTimer(int id)
{
    switch (id) {
    case kShowTimer: {
        KillTimer(kShowTimer);
        const QPoint pos = m_cursor();
        // A pointer that moved during the delay is still moving: no tip, and any shown one hides.
        if (pos != m_lastPos) {
            StartHide();
            return;
        }
        if (m_state != kHidden)
            return;
        m_state = kAppearing;
        ShowTip(pos);
        m_state = kShown;
        if (m_autoHide != 0)
            SetTimer(kHideTimer, m_autoHide);
        return;
    }
    case kHideTimer:
        KillTimer(kShowTimer);
        KillTimer(kFadeInTimer);
        KillTimer(kHideTimer);
        // kDisappearing guards against running the hide twice; the fade-out step runs straight
        // away.
        if (m_state == kDisappearing)
            return;
        m_state = kDisappearing;
        OnTimer(kFadeOutTimer);
        return;
    case kFadeOutTimer:
        KillTimer(kFadeOutTimer);
        if (m_behaviour & kForgetOnHide)
            m_shown = Pending {};
        if (m_window)
            m_window->hide();
        m_state = kHidden;
        // A tool queued while hiding is shown now, after the initial delay if one is set.
        if (m_hasPending) {
            m_hasPending = false;
            if (m_initialDelay != 0) {
                SetTimer(kShowTimer, m_initialDelay);
            } else {
                m_state = kAppearing;
                ShowTip(m_cursor());
                m_state = kShown;
            }
        }
        return;
    case kAnimationTimer:
        // Re-arms itself each period; the window is rebuilt only when the drawer reports that an
        // animation changed.
        if (m_animationPeriod > 0)
            SetTimer(kAnimationTimer, m_animationPeriod);
        if (IsVisible() && m_state == kShown && m_drawer.StepAnimations())
            m_window->Recompose();
        return;
    default:
        return;
    }
}

void CPPToolTip::ShowTip(QPoint global)
{
    if (!m_window || m_pending.widget.isNull())
        return;
    // m_shown is set even when the text is empty and nothing is shown.
    m_shown = m_pending;
    const std::u16string& text = m_shown.tool.text;
    if (text.empty())
        return;
    const QRect screenRect = m_screen(global);
    // QRect's right and bottom are inclusive; RECT's are one past.
    const RECT screen {screenRect.left(), screenRect.top(), screenRect.right() + 1, screenRect.bottom() + 1};
    auto measure = CreateMemoryDC();
    SIZE size;
    m_drawer.Prepare(*measure, text, size);
    // Never larger than the screen.
    const int mx = m_shape[kMarginX];
    const int my = m_shape[kMarginY];
    // Example: a 1920-pixel-wide screen with balloon margins of 12 and a 16-pixel stem allows 1920
    // - 24 - 16 = 1880 pixels of text.
    size.cx = std::min<int>(size.cx, std::max(screenRect.width() - 2 * mx - m_shape[kStemH], 1));
    size.cy = std::min<int>(size.cy, std::max(screenRect.height() - 2 * my - m_shape[kStemH], 1));
    // The stem's tip is on the pointer. A balloon whose body would cover
    // the control it explains moves off it: the window (its shadow
    // included) ends just above the control's top edge, or starts just
    // below its bottom edge, with the stem under (over) the pointer; it
    // takes the side with room for it, and the body is cut to that room.
    int placement = m_placement;
    POINT anchor {global.x(), global.y()};
    const QRect tool = ToolRectOnScreen(m_shown);
    const auto bodyOnScreen = [&](const TipPlacement& at) {
        const RECT& b = at.body;
        return QRect(anchor.x - at.tip.x + b.left, anchor.y - at.tip.y + b.top, b.right - b.left, b.bottom - b.top);
    };
    const SIZE wanted {size.cx + 2 * mx, size.cy + 2 * my};
    // Only stems on the top or bottom edge are moved off the control.
    if (!tool.isEmpty() && (placement & 48) <= 16
        && bodyOnScreen(PlaceTip(screen, anchor, wanted, placement, m_shape)).intersects(tool)) {
        const int stemH = m_shape[kStemH];
        // The window ends its shadow height above the control's top. Example: control from 100 to
        // 120, screen 0 to 1080, shadow 4: room above 96, room below 1080 - 121 - 4 = 955.
        const int aboveY = tool.top() - m_shadowDy;
        const int belowY = tool.bottom() + 1;
        const int roomAbove = aboveY - screen.top;
        const int roomBelow = screen.bottom - belowY - m_shadowDy;
        const int needed = size.cy + 2 * my + stemH;
        bool above = (placement & 48) == 16;
        if (needed > (above ? roomAbove : roomBelow)) {
            const int other = above ? roomBelow : roomAbove;
            // The requested side is kept when it fits; otherwise the other side is taken if it
            // fits or has more room.
            if (needed <= other || other > (above ? roomAbove : roomBelow))
                above = !above;
        }
        const int room = above ? roomAbove : roomBelow;
        if (room - 2 * my - stemH < 1) {
            return; // no room beside the control
        }
        // The body is cut to the chosen side's room; the end part of the placement is kept.
        size.cy = std::min<int>(size.cy, room - 2 * my - stemH);
        placement = (above ? 16 : 0) + placement % 16;
        anchor = POINT {global.x(), above ? aboveY : belowY};
    }
    const SIZE body {size.cx + 2 * mx, size.cy + 2 * my};
    const TipPlacement placed = PlaceTip(screen, anchor, body, placement, m_shape);
    const RECT textRect {
        placed.body.left + mx, placed.body.top + my, placed.body.left + mx + size.cx, placed.body.top + my + size.cy};
    // Placed so the stem's tip lands on the anchor; the window includes the shadow.
    const QRect geometry(
        anchor.x - placed.tip.x, anchor.y - placed.tip.y, placed.window.cx + m_shadowDx, placed.window.cy + m_shadowDy);
    QImage background;
    // The screen under the window is grabbed before it is shown, so its corners and shadow show
    // what lies beneath; with no screen at the point, Compose fills with the window colour.
    if (QScreen* s = QGuiApplication::screenAt(global))
        background = s->grabWindow(0, geometry.x() - s->geometry().x(), geometry.y() - s->geometry().y(),
                          geometry.width(), geometry.height())
                         .toImage();
    m_window->Compose(placed, textRect, background, m_shadowDx, m_shadowDy, m_shadowDarkness, m_shape);
    m_window->setGeometry(geometry);
    m_window->show();
    m_window->raise();
    m_window->update();
}

// ---- the clock ----------------------------------------------------------------

void CPPToolTip::SetManualClock(bool manual)
{
    m_manual = manual;
    // Manual mode stops the real timer, and ArmClock will not restart it; only AdvanceClock fires
    // timers then.
    m_clockTimer->stop();
    ArmClock();
}

void CPPToolTip::SetTimer(int id, int ms)
{
    // One entry per id, so a new SetTimer replaces the old due time; negative times count as 0.
    m_due[id] = m_now + std::max(ms, 0);
    ArmClock();
}

void CPPToolTip::KillTimer(int id)
{
    // The real QTimer may stay armed; FireDue then finds nothing due.
    m_due.erase(id);
}

void CPPToolTip::ArmClock()
{
    if (m_manual || m_due.empty())
        return;
    std::int64_t first = INT64_MAX;
    for (const auto& [id, due] : m_due)
        first = std::min(first, due);
    // Real time moves the clock on before the next due timer is armed.
    m_now = std::max(m_now, RealMs());
    // Example: m_now 1000, earliest due 1500, real time 1200: the clock moves to 1200 and the
    // timer waits 300 ms.
    m_clockTimer->start(static_cast<int>(std::clamp<std::int64_t>(first - m_now, 0, INT32_MAX)));
}

void CPPToolTip::FireDue()
{
    // Brings m_now up to real time before choosing what is due.
    ArmClock(); // advances m_now to the real time
    m_clockTimer->stop();
    while (true) {
        // The earliest is found again each pass because OnTimer may set or kill timers; one set
        // with 0 ms fires in the same pass.
        auto next = std::min_element(
            m_due.begin(), m_due.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next == m_due.end() || next->second > m_now)
            break;
        const int id = next->first;
        m_due.erase(next);
        OnTimer(id);
    }
    ArmClock();
}

// Each timer fires with m_now at its own due time, so timers it sets count from there. Example:
// from 0, a show at 500 with a 3000 ms auto-hide: AdvanceClock(600) fires the show, the hide falls
// due at 3500, and the clock ends at 600.
void CPPToolTip::AdvanceClock(int milliseconds)
{
    const std::int64_t target = m_now + milliseconds;
    while (true) {
        auto next = std::min_element(
            m_due.begin(), m_due.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next == m_due.end() || next->second > target)
            break;
        m_now = next->second;
        const int id = next->first;
        m_due.erase(next);
        OnTimer(id);
    }
    m_now = target;
}
