/*
 * Draws lines and ellipses onto a target raster. A canvas holds the current graphics state, and a
 * rasterizer fills flattened outlines. Begin must come first: it sets the target, resets the state
 * and can create and clear the raster. In path mode 1, drawing calls only add their figure to the
 * state's outlines. Otherwise shapes are transformed to device space, filled through the
 * rasterizer with the state's brush and fill rule, and stroked with the pen; axis-aligned lines
 * without rotation become clipped rectangles instead of strokes.
 */
#include "render/graphics/canvas.h"

#include "render/graphics/raster.h"
#include "render/graphics/scan_convert.h"
#include "render/graphics/stroke.h"

#include <algorithm>
#include <cmath>

namespace KelvGraphics {

namespace {

// Adds 0.5 and truncates toward zero, within the device range; false for a
// value that is not a number.
bool RoundHalfUp(double value, int64_t& out)
{
    if (std::isnan(value)) {
        return false;
    }
    // Clamping first keeps the cast in range and maps infinities to the limits; truncation rounds
    // negatives toward zero, e.g. 2.5 gives 3 but -2.5 gives -2.
    out = static_cast<int64_t>(std::clamp(value, -kMaxDeviceCoordinate, kMaxDeviceCoordinate) + 0.5);
    return true;
}

// Fills the part of the rectangle inside the target.
void FillClippedRect(Raster& target, int64_t left, int64_t top, int64_t width, int64_t height, uint32_t pixel)
{
    // Coordinates are clamped, so these int64 sums cannot overflow; the rectangle is cut to the
    // target's bounds, and nothing is drawn when it ends up empty.
    const int64_t right = std::min<int64_t>(left + width, target.GetWidth());
    const int64_t bottom = std::min<int64_t>(top + height, target.GetHeight());
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    if (left < right && top < bottom) {
        target.FillRect(static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top), pixel);
    }
}

} // namespace

// --- Rasterizer -------------------------------------------------------------

void Rasterizer::FillOutline(const NodeList& outline, const Brush& brush)
{
    // The point list is reused across calls, so it is cleared first.
    m_points.Clear();
    outline.Flatten(1.0, m_points);
    if (m_points.IsEmpty()) {
        return;
    }
    const Point first = m_points.GetPoints().front();
    const Point last = m_points.Last();
    // Closes an open outline so the scan converter gets a closed polygon; ends within 1e-12 count
    // as the same point.
    if (std::fabs(last.x - first.x) >= 1e-12 || std::fabs(last.y - first.y) >= 1e-12) {
        m_points.Append(first);
    }
    ScanConvert(m_points.GetPoints(), brush, m_canvas.State().fillRule, m_canvas.GetTarget());
}

// --- Canvas -----------------------------------------------------------------

Canvas::Canvas()
    : m_rasterizer(std::make_unique<Rasterizer>(*this))
{
}

Canvas::~Canvas() = default;

bool Canvas::Begin(int32_t width, Raster* target, int32_t height, const OxaColorValue& background)
{
    if (!target) {
        return false;
    }
    m_target = target;
    m_state = GraphicsState();
    // A zero width or height keeps the target as it is instead of creating it anew.
    if (width != 0 && height != 0 && !target->Create(width, height, 1)) {
        return false;
    }
    // A background of model 0 paints nothing.
    if (background.model != kOxaColorNone) {
        // The fill covers the width and height passed in, not the target's own size.
        target->FillRect(0, 0, width, height, target->ColorToPixel(background));
    }
    return true;
}

void Canvas::CollectFigure(const NodeList& figure)
{
    // The current outline goes in before the figure, so the collected order follows the drawing
    // order.
    m_state.outlines.Append(m_state.currentOutline);
    m_state.outlines.Append(figure);
    NodeList& current = m_state.currentOutline;
    // Restarting at the last node lets later segments continue from where the outline ended.
    if (!current.IsEmpty()) {
        const Node last = current.Last();
        current.Clear();
        current.MoveTo(last.x, last.y);
    }
}

void Canvas::DrawLine(double x0, double y0, double x1, double y1)
{
    NodeList line(x0, y0);
    line.LineTo(x1, y1);
    if (m_state.pathMode == 1) {
        CollectFigure(line);
        return;
    }
    const Pen& pen = m_state.pen;
    if (!m_target || pen.color.model == kOxaColorNone) {
        return;
    }
    const Transform& transform = m_state.transform;
    if ((x0 == x1 || y0 == y1) && transform.GetAngle() == 0.0) {
        // One rectangle of the pen's width (the aspect is not used here).
        double xScale = 0.0;
        double yScale = 0.0;
        transform.GetScales(xScale, yScale);
        // The half-width is divided by the x scale so that after the transform it spans pen.width
        // / 2 device units; e.g. width 3 at scale 2 gives 0.75 user units.
        const double hw = pen.width * 0.5 / xScale;
        Point a;
        Point b;
        if (x0 == x1) {
            a = {x0 - hw, y0};
            b = {x0 + hw, y1};
        } else {
            a = {x0, y0 - hw};
            b = {x1, y0 + hw};
        }
        transform.Apply(a);
        transform.Apply(b);
        int64_t ax = 0;
        int64_t ay = 0;
        int64_t bx = 0;
        int64_t by = 0;
        if (RoundHalfUp(a.x, ax) && RoundHalfUp(a.y, ay) && RoundHalfUp(b.x, bx) && RoundHalfUp(b.y, by)) {
            // A line thinner than a pixel still fills at least one pixel in each direction.
            FillClippedRect(*m_target, std::min(ax, bx), std::min(ay, by), std::max<int64_t>(std::abs(bx - ax), 1),
                std::max<int64_t>(std::abs(by - ay), 1), pen.pixel);
        }
        return;
    }
    line.ApplyTransform(transform);
    StrokePointList(m_target, line, pen);
}

void Canvas::FillEllipse(double x, double y, double width, double height)
{
    NodeList ellipse;
    ellipse.AddEllipse(x, y, width / 2, height / 2);
    if (m_state.pathMode == 1) {
        CollectFigure(ellipse);
        return;
    }
    if (!m_target) {
        return;
    }
    ellipse.ApplyTransform(m_state.transform);
    // The fill runs only when the brush can be prepared for this target.
    if (m_state.brush.PrepareFor(m_target)) {
        m_rasterizer->FillOutline(ellipse, m_state.brush);
    }
    if (m_state.pen.color.model != kOxaColorNone) {
        Pen border = m_state.pen;
        // The border is a copy, so the bevel join leaves the state's pen unchanged.
        border.join = kJoinBevel;
        StrokePointList(m_target, ellipse, border);
    }
}

} // namespace KelvGraphics
