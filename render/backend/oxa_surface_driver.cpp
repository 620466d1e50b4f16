/*
 * Turns the layout document's label, text-run, colour, font and line visits into a few drawing
 * primitives and keeps the state those primitives read: an origin-plus-rotation transform with a
 * save and restore stack, a current point, line attributes, four colours and a font. Colours and
 * fonts are copied out of their references, so later draws never point into the document. Lines
 * with dashes or arrow heads and rotated rectangles are assembled here from boxes, polygons and
 * strokes, while the text and stroke primitives are empty for a subclass to fill. Each BeginLabel
 * must be paired with EndLabel, as the label's rotation lives on the stack between them.
 */
#include "render/backend/oxa_surface_driver.h"

#include "render/backend/oxa_barcode_output.h"

#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/elements/oxa_line.h"
#include "render/document/elements/oxa_polygon.h"
#include "render/document/elements/oxa_text.h"
#include "render/document/resources/oxa_resource.h"

#include <algorithm>
#include <cmath>

void OxaRotateAbout(double angle, OxaPoint& point, const OxaPoint& centre)
{
    // An exact 0 leaves the point untouched; other angles apply the rotation matrix to the offset
    // from the centre. At 90 degrees about the origin, (10, 0) becomes about (0, 10), since cos
    // 90° is not exactly zero in floating point.
    if (angle == 0.0) {
        return;
    }
    const double r = OxaDegreesToRadians(angle);
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double dx = point.x.value - centre.x.value;
    const double dy = point.y.value - centre.y.value;
    point = OxaPoint(c * dx - s * dy + centre.x.value, s * dx + c * dy + centre.y.value);
}

// Stroke and text start gray with zero components and both fills transparent; the font starts as a
// default copy and SetFont only swaps in other copies, so GetFont always has one to return.
OxaSurfaceDriver::OxaSurfaceDriver()
    : m_strokeColor(OxaColor::kGray, 0.0, 0.0, 0.0, 0.0)
    , m_fillColor(OxaColor::kTransparent, 0.0, 0.0, 0.0, 0.0)
    , m_textColor(OxaColor::kGray, 0.0, 0.0, 0.0, 0.0)
    , m_textBackColor(OxaColor::kTransparent, 0.0, 0.0, 0.0, 0.0)
    , m_font(std::make_unique<OxaFont>())
{
}

OxaSurfaceDriver::~OxaSurfaceDriver() = default;

int64_t OxaSurfaceDriver::GetCellSteps(OxaGraphic& graphic)
{
    OxaRect bounds;
    if (graphic.AsGroup() || graphic.AsOverlayRef() || !graphic.GetBounds(bounds, false)) {
        return 1;
    }
    // Both factors' magnitudes turn the bounds into device pixels: 200 by 100 points at factor 4
    // cover 320000 pixels, 320000 / 16384 truncates to 19, so the cell costs 20 steps. A
    // non-finite area counts as zero.
    const double area = (bounds.x1 - bounds.x0) * std::abs(m_factorX) * (bounds.y1 - bounds.y0) * std::abs(m_factorY);
    // A cell larger than any device stays within a 64-bit count.
    return 1 + int64_t(std::min(std::isfinite(area) ? area : 0.0, 1e15) / kDevicePixelsPerStep);
}

const OxaColor* OxaSurfaceDriver::ColorOf(const OxaColorref* reference) const
{
    if (!reference) {
        return nullptr;
    }
    if (const OxaColor* color = reference->GetColor()) {
        return color;
    }
    if (reference->GetId() != 0 && GetColorTable()) {
        return GetColorTable()->FindById(reference->GetId());
    }
    return nullptr;
}

// A null or unresolvable reference leaves the colour in force; a resolved one is copied. The other
// colour setters below work the same way.
void OxaSurfaceDriver::SetFillColor(const OxaColorref* reference)
{
    if (const OxaColor* color = ColorOf(reference)) {
        m_fillColor = *color;
    }
}

void OxaSurfaceDriver::SetStrokeColor(const OxaColorref* reference)
{
    if (const OxaColor* color = ColorOf(reference)) {
        m_strokeColor = *color;
    }
}

void OxaSurfaceDriver::SetTextColor(const OxaColorref* reference)
{
    if (const OxaColor* color = ColorOf(reference)) {
        m_textColor = *color;
    }
}

void OxaSurfaceDriver::SetTextBackColor(const OxaColorref* reference)
{
    if (const OxaColor* color = ColorOf(reference)) {
        m_textBackColor = *color;
    }
}

void OxaSurfaceDriver::SetFont(const OxaFontref* reference)
{
    if (!reference) {
        return;
    }
    const OxaFont* font = reference->GetFont();
    // An inline font wins; the table is asked only for a nonzero id, and whatever is found is
    // copied.
    if (!font && reference->GetId() != 0 && GetFontTable()) {
        font = GetFontTable()->FindById(reference->GetId());
    }
    if (font) {
        m_font = std::make_unique<OxaFont>(*font);
    }
}

void OxaSurfaceDriver::MoveTo(double x, double y)
{
    m_currentX = x;
    m_currentY = y;
}

void OxaSurfaceDriver::MoveBy(double dx, double dy)
{
    m_currentX += dx;
    m_currentY += dy;
}

void OxaSurfaceDriver::SetMiterLimit(double limit)
{
    // Values outside the open range 0 to 100, NaN included, keep the previous limit (10 at start).
    if (limit > 0.0 && limit < 100.0) {
        m_miterLimit = limit;
    }
}

void OxaSurfaceDriver::SaveState()
{
    m_stateStack.push_back({GetOriginX(), GetOriginY(), m_rotation});
}

void OxaSurfaceDriver::RestoreState()
{
    // An unbalanced restore falls back to origin (0, 0) and no rotation.
    if (m_stateStack.empty()) {
        MoveOriginTo(0.0, 0.0);
        SetRotation(0.0);
        return;
    }
    const SavedState state = m_stateStack.back();
    m_stateStack.pop_back();
    MoveOriginTo(state.originX, state.originY);
    SetRotation(state.rotation);
}

void OxaSurfaceDriver::DrawTextRun(const char16_t*, const double*, int32_t) { }

void OxaSurfaceDriver::DrawString(const OxaWString&) { }

void OxaSurfaceDriver::LineTo(const OxaPoint&) { }

bool OxaSurfaceDriver::BeginLabel(OxaLabel* label)
{
    SetFont(&label->GetFontref());
    SetTextColor(&label->GetTextColor());
    SetTextBackColor(&label->GetBackColor());
    // Font and text colours are set outside the saved state, so EndLabel does not undo them; only
    // the label's rotation, added by Rotate below, is undone.
    SaveState();
    MoveTo(0.0, 0.0);
    Rotate(label->GetAngle().value);
    const OxaColorref* fill = &label->GetFillColor();
    SetFillColor(fill);
    const OxaColor* color = ColorOf(fill);
    // FillRect runs under the label's rotation, so a turned label gets a polygon background.
    if (color && color->GetModel() != OxaColor::kTransparent && m_fillColor.GetModel() != OxaColor::kTransparent) {
        OxaRect bounds;
        if (label->GetBounds(bounds, false)) {
            FillRect(fill, bounds);
        }
    }
    return true;
}

bool OxaSurfaceDriver::EndLabel(OxaLabel*)
{
    RestoreState();
    return true;
}

bool OxaSurfaceDriver::OnBackColorref(OxaBackColorref* reference)
{
    SetTextBackColor(reference);
    return true;
}

bool OxaSurfaceDriver::OnColorref(OxaColorref* reference)
{
    SetTextColor(reference);
    return true;
}

bool OxaSurfaceDriver::OnFontref(OxaFontref* reference)
{
    SetFont(reference);
    return true;
}

bool OxaSurfaceDriver::OnCharacters(OxaCharacters* run)
{
    // Position comes from the metrics the text formatter's EmitLine stored; an unformatted run has
    // none and reports false.
    const OxaRunMetrics* metrics = run ? run->GetMetrics() : nullptr;
    if (!metrics) {
        return false;
    }
    MoveTo(metrics->x, metrics->baseline);
    // The background spans the line band from lineTop to lineBottom over the run's drawn width, so
    // neighbouring runs and lines meet; the pen is set back to the baseline start afterwards so
    // the text begins there whatever the fill did to the current point.
    if (m_textBackColor.GetModel() != OxaColor::kTransparent && metrics->width > 0.0) {
        OxaColorref back;
        back.SetInline(std::make_unique<OxaColor>(m_textBackColor));
        FillRect(&back, OxaRect(metrics->x, metrics->lineTop, metrics->x + metrics->width, metrics->lineBottom));
        MoveTo(metrics->x, metrics->baseline);
    }
    if (!run->GetContent().IsEmpty()) {
        OxaWString text;
        OxaDoubleArray widths;
        run->GetTextAndWidths(text, widths);
        const int32_t count = static_cast<int32_t>(text.GetLength());
        // Widths are passed only when there is one per character, else null.
        DrawTextRun(text.c_str(), widths.GetCount() >= count ? widths.GetData() : nullptr, count);
    }
    return true;
}

void OxaSurfaceDriver::FillRect(const OxaColorref* reference, const OxaRect& rect)
{
    const OxaColor* color = ColorOf(reference);
    if (!color || color->GetModel() == OxaColor::kTransparent) {
        return;
    }
    const OxaColorref ref(*reference);
    // Unrotated, a borderless box of the rectangle's size is drawn at its corner, inside a
    // translate pair that returns the origin to where it was.
    if (m_rotation == 0.0) {
        OxaBox box;
        box.GetStrokeColor().CopyFrom(ref);
        box.GetFillColor().CopyFrom(ref);
        box.SetBorders({OxaUnit(0.0), OxaUnit(0.0), OxaUnit(0.0), OxaUnit(0.0)});
        box.SetPosition(OxaPoint(rect.x0, rect.y0));
        box.SetSize(OxaUnit(rect.x1 - rect.x0), OxaUnit(rect.y1 - rect.y0));
        Translate(rect.x0, rect.y0);
        DrawBox(&box);
        Translate(-rect.x0, -rect.y0);
        return;
    }
    // Rotated, the corners turn about the local origin and are wrapped in their bounding box:
    // (0,0)-(10,5) at 90 degrees gives corners (0,0), (0,10), (-5,10), (-5,0), a box 5 wide and 10
    // high at left -5, and polygon points (5,0), (5,10), (0,10), (0,0).
    OxaPoint corners[4] = {
        OxaPoint(rect.x0, rect.y0), OxaPoint(rect.x1, rect.y0), OxaPoint(rect.x1, rect.y1), OxaPoint(rect.x0, rect.y1)};
    OxaRotatePoints(corners, 4, m_rotation, OxaPoint(0.0, 0.0));
    double left = corners[0].x.value, top = corners[0].y.value, right = left, bottom = top;
    for (const OxaPoint& p : corners) {
        left = std::min(left, p.x.value);
        top = std::min(top, p.y.value);
        right = std::max(right, p.x.value);
        bottom = std::max(bottom, p.y.value);
    }
    OxaPolygon polygon;
    polygon.GetStrokeColor().CopyFrom(ref);
    polygon.GetFillColor().CopyFrom(ref);
    polygon.SetClosed(true);
    polygon.SetLineWidth(OxaUnit(0.0));
    polygon.SetPosition(OxaPoint(GetOriginX() + left, GetOriginY() + top));
    polygon.SetSize(OxaUnit(right - left), OxaUnit(bottom - top));
    for (const OxaPoint& p : corners) {
        polygon.GetPoints().Append(OxaPoint(p.x.value - left, p.y.value - top));
    }
    SaveState();
    // The corners are already rotated, so rotation is cleared for the draw, else they would turn
    // twice; RestoreState brings it back.
    SetRotation(0.0);
    Translate(left, top);
    DrawPolygon(&polygon);
    Translate(-left, -top);
    RestoreState();
}

bool OxaSurfaceDriver::DrawBarcodeBars(OxaBarcode* barcode)
{
    return !barcode || OxaDrawBarcodeBars(*this, *barcode);
}

bool OxaSurfaceDriver::DrawLine(OxaLine* line)
{
    // One save and restore pair encloses the whole line, so the shift and arrow translations don't
    // reach the next element.
    SaveState();
    const double w = line->GetWidth().value;
    const double h = line->GetHeight().value;
    // For a width of 3 and a height of 4 the angle is about 53.13 degrees and the length 5.
    const double angle = std::atan2(h, w) * 180.0 / M_PI;
    const double length = std::sqrt(w * w + h * h);
    const double lineWidth = line->GetLineWidth().value;
    const int32_t adjustment = line->GetAdjustment();
    // A shift moves the stroke half its width across the line's direction: line width 2 at angle 0
    // translates by (0, 1) for kShiftPlus and (0, -1) for kShiftMinus.
    if (adjustment == OxaLine::kShiftPlus || adjustment == OxaLine::kShiftMinus) {
        OxaPoint offset(0.0, adjustment == OxaLine::kShiftPlus ? lineWidth / 2.0 : -lineWidth / 2.0);
        OxaRotateAbout(angle, offset, OxaPoint(0.0, 0.0));
        Translate(offset.x.value, offset.y.value);
    }
    OxaPoint start(0.0, 0.0);
    OxaPoint end(w, h);
    if (line->GetLeftArrow() || line->GetRightArrow()) {
        OxaPolygon left;
        OxaPolygon right;
        line->BuildArrowHeads(left, right);
        // The heads are placed in the coordinates of the line's own
        // position: draw them relative to the line's origin, so that
        // enclosing translations (groups, fragments, repetition cells)
        // carry them along with the line.
        const double lineX = line->GetPosition().x.value;
        const double lineY = line->GetPosition().y.value;
        const auto drawHead = [&](OxaPolygon& head) {
            const double dx = head.GetPosition().x.value - lineX;
            const double dy = head.GetPosition().y.value - lineY;
            Translate(dx, dy);
            DrawPolygon(&head);
            Translate(-dx, -dy);
        };
        if (const auto& arrow = line->GetLeftArrow()) {
            drawHead(left);
            // The stroke is pulled back into the head along the line by three line widths times
            // the head size: width 1 and size 2 move the start 6 points in.
            start = OxaPoint(lineWidth * 3.0 * arrow->size.value, 0.0);
            OxaRotateAbout(angle, start, OxaPoint(0.0, 0.0));
        }
        if (const auto& arrow = line->GetRightArrow()) {
            drawHead(right);
            end = OxaPoint(length - lineWidth * 3.0 * arrow->size.value, 0.0);
            OxaRotateAbout(angle, end, OxaPoint(0.0, 0.0));
        }
    }
    SetLineCap(line->GetCap());
    SetStrokeColor(&line->GetStrokeColor());
    SetTransparentFill();
    SetLineWidth(lineWidth);
    const int32_t type = line->GetDashType();
    if (type == OxaLine::kDashFirst || type == OxaLine::kGapFirst || type == OxaLine::kAdjusted) {
        // Drawn dash types clear the dash list so each dash is stroked solid, then move the origin
        // to the start and turn x along the segment, the frame DrawDashes works in.
        SetDash(OxaDashList());
        MoveTo(start.x.value, start.y.value);
        const double sx = end.x.value - start.x.value;
        const double sy = end.y.value - start.y.value;
        SaveState();
        Translate(GetCurrentX(), GetCurrentY());
        MoveTo(0.0, 0.0);
        Rotate(std::atan2(sy, sx) * 180.0 / M_PI);
        DrawDashes(type, line->GetGapLength().value, line->GetDashLength().value, std::sqrt(sx * sx + sy * sy));
        RestoreState();
    } else {
        SetDash(line->GetDashPattern());
        MoveTo(start.x.value, start.y.value);
        LineTo(end);
    }
    RestoreState();
    return true;
}

void OxaSurfaceDriver::DrawDashes(int32_t type, double gap, double dash, double length)
{
    if (type == 0) {
        return;
    }
    const double x = GetCurrentX();
    const double y = GetCurrentY();
    const double period = gap + dash;
    // fit counts whole periods once the last gap is dropped: gap 2, dash 3 and length 18 give
    // period 5 and n = 20 / 5 = 4; type 1 draws at 0, 5, 10 and 15, the last ending at 18, while
    // type 2 starts at 2 and stops after three, the fourth ending at 20.
    const double fit = (gap + length) / period;
    // A pattern without a positive period, or with more dashes than a line
    // can sensibly hold, is drawn as a solid line.
    if (!(period > 0.0) || !std::isfinite(fit) || fit > kMaxDashesPerLine) {
        MoveTo(x, y);
        LineTo(OxaPoint(x + length, y));
        return;
    }
    const int64_t n = static_cast<int64_t>(fit);
    double offset = 0.0;
    if (type == 2) {
        offset = gap;
    } else if (type == 3) {
        // With gap 2, dash 3 and length 20, n is 4, the pattern 4 × 5 − 2 = 18 long, and offset
        // (20 − 18) / 2 = 1 leaves 1 at each end.
        offset = (length - (static_cast<double>(n) * period - gap)) / 2.0;
    }
    // Only dashes that end within the line are drawn (a gap first shifts
    // the last one past the end).
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(length));
    for (int64_t i = 0; i < n; ++i, offset += period) {
        if (offset + dash > length + tolerance) {
            break;
        }
        MoveTo(x + offset, y);
        LineTo(OxaPoint(GetCurrentX() + dash, y));
    }
}
