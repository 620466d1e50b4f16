/*
 * Draws and runs the small opener button of a field. paintEvent wraps a QPainter in a device
 * context and hands it to DrawIcon. DrawIcon paints a raised gray box holding either a down arrow
 * or a calendar sheet, with grey ink when the button is disabled. A left press calls the stored
 * callback, and OpenerRectInField places the button inside a field's right end.
 */
#include "filler/view/opener_button.h"

#include "platform/gdi-qt/qt_dc.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

COpenerButton::COpenerButton(Icon icon, std::function<void()> pressed, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_pressed(std::move(pressed))
{
    setFocusPolicy(Qt::NoFocus);
}

void COpenerButton::DrawIcon(pgdi::DeviceContext& dc, Icon icon, int w, int h, bool enabled)
{
    pgdi::RECT r {0, 0, w, h};
    dc.FillSolidRect(r, pgdi::RGB(236, 236, 236));
    dc.DrawEdge(r, pgdi::EDGE_RAISED, pgdi::BF_RECT);
    const pgdi::COLORREF ink = enabled ? pgdi::RGB(0, 0, 0) : pgdi::RGB(160, 160, 160);
    pgdi::Pen pen;
    pen.color = ink;
    const pgdi::Pen oldPen = dc.SelectObject(pen);
    const pgdi::Brush oldBrush = dc.SelectObject(pgdi::CreateSolidBrush(ink));
    const int cx = w / 2;
    const int cy = h / 2;
    if (icon == Icon::Arrow) {
        // The base is on top and the point below: a down arrow about the middle, 8 pixels wide and
        // 5 high.
        const pgdi::POINT arrow[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 3}};
        dc.Polygon(arrow, 3);
    } else {
        // A sheet of a calendar: a frame, a bar on top and day dots.
        dc.SelectObject(pgdi::CreateSolidBrush(pgdi::RGB(255, 255, 255)));
        dc.Rectangle(3, 4, w - 3, h - 3);
        dc.FillSolidRect({3, 4, w - 3, 7}, pgdi::RGB(200, 40, 40));
        for (int y = 8; y < h - 4; y += 2) {
            for (int x = 5; x < w - 4; x += 2) {
                dc.SetPixel(x, y, ink);
            }
        }
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void COpenerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    auto dc = pgdi::CreatePainterDC(painter, pgdi::CapsOf(*this));
    DrawIcon(*dc, m_icon, width(), height(), isEnabled());
}

void COpenerButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed();
    }
}

QRect OpenerRectInField(const QRect& field)
{
    // Example: a field 100 wide and 20 high gives a 15 × 16 opener starting 84 pixels in and
    // ending at column 98, which leaves column 99 for the frame; a field 10 wide gets an opener 9
    // wide that starts at its left edge.
    const int width = std::clamp(field.width() - 1, 0, 15);
    const int height = std::clamp(field.height(), 0, 16);
    return QRect(field.left() + field.width() - 1 - width, field.top(), width, height);
}
