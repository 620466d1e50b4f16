// The form view's painting: the back buffer, its redraw levels and the copy
// to the viewport.
#include "filler/view/view_canvas.h"

#include "filler/view/pxt_view.h"

#include "filler/document/colour.h"
#include "filler/model/control_kinds.h"
#include "filler/model/page.h"
#include "filler/view/control.h"
#include "filler/view/image_control.h"
#include "filler/view/view_conditions.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi/hdc.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int Trunc(double v)
{
    return static_cast<int>(v);
}

pgdi::RECT ToRECT(const QRect& r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QColor ToQColor(pgdi::COLORREF c)
{
    return QColor(pgdi::GetRValue(c), pgdi::GetGValue(c), pgdi::GetBValue(c));
}

void Fill(pgdi::DeviceContext& dc, int x, int y, int width, int height, pgdi::COLORREF colour)
{
    dc.FillSolidRect({x, y, x + width, y + height}, colour);
}

} // namespace

double CViewCanvas::PixelRatio() const
{
    return m_ratioOverride > 0 ? m_ratioOverride : viewport()->devicePixelRatioF();
}

QRect CViewCanvas::ClientRect() const
{
    return QRect(QPoint(0, 0), viewport()->size());
}

QRect CViewCanvas::VisibleViewRect() const
{
    return QRect(ScrollPosition(), viewport()->size());
}

QRect CViewCanvas::FullBufferRect() const
{
    if (!m_page) {
        return {};
    }
    const QRect page = m_page->GetPixelSize();
    const double z = Zoom();
    const int right = Trunc((page.x() + page.width()) * z) + 30;
    const int bottom = Trunc((page.y() + page.height()) * z) + 60;
    return QRect(QPoint(page.x(), page.y()), QPoint(right - 1, bottom - 1));
}

std::optional<QRect> CViewCanvas::BufferRect() const
{
    if (!m_backBuffer) {
        return std::nullopt;
    }
    const pgdi::RECT& r = m_backBuffer->m_rect;
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CViewCanvas::ResetPaintState()
{
    m_backBuffer.reset();
    m_background.clear();
    m_valuesOnly = false;
    m_previousActiveControl = nullptr;
    m_rememberedControl = nullptr;
    m_redrawLevel = 4;
}

void CViewCanvas::RedrawWhenConverted()
{
    if (!m_conversionRedraw.isActive()) {
        m_conversionTicks = 0;
        m_conversionRedraw.start();
    }
}

void CViewCanvas::OnConversionTick()
{
    const OxaFunctions& oxa = m_view.GetOxaFunctions();
    if (const auto ended = oxa.conversionsEnded) {
        const bool nothingNew = ended() == m_conversionsBefore;
        // While a conversion runs, its end is the news to wait for: the page
        // drawn meanwhile would show the same placeholders and take the
        // processor from the conversion.
        const bool oneRuns = oxa.conversionRunning && oxa.conversionRunning();
        if (nothingNew && (oneRuns || ++m_conversionTicks < m_conversionPatience)) {
            // The same placeholders again, at the page's full cost: not yet.
            m_conversionRedraw.start();
            return;
        }
        // A draw after a long while without news: the next such one waits
        // twice as long.
        m_conversionPatience
            = nothingNew ? std::min(m_conversionPatience * 2, kConversionRedrawTicks * 16) : kConversionRedrawTicks;
    }
    RequestRedraw(4);
}

void CViewCanvas::RequestValuesRedraw()
{
    // A full draw asked for already stays one.
    if (m_redrawLevel < 4) {
        m_valuesOnly = true;
    }
    m_redrawLevel = 4;
    viewport()->update();
}

void CViewCanvas::RequestRedraw(int level, const std::optional<QRect>& area)
{
    if (level >= 4) {
        m_valuesOnly = false;
    }
    m_redrawLevel = std::max(m_redrawLevel, level);
    if (area && m_redrawLevel < 4) {
        viewport()->update(area->translated(-ScrollPosition()));
    } else {
        viewport()->update();
    }
}

QRect CViewCanvas::ControlRedrawArea(const CControl& control) const
{
    return ControlRectToView(control.GetRect()).adjusted(-4, -4, 20, 4);
}

void CViewCanvas::RedrawActiveText()
{
    if (CControl* active = m_view.GetActiveControl()) {
        // Every edit of the active text ends here: a reader hears it.
        active->NotifyTextChanged();
        RequestRedraw(2, ControlRedrawArea(*active));
    } else {
        RequestRedraw(2);
    }
}

void CViewCanvas::PrepareBuffer()
{
    const QRect full = FullBufferRect();
    const double ratio = PixelRatio();
    const QRect needed = VisibleViewRect().intersected(full);
    if (m_backBuffer) {
        const QRect held = *BufferRect();
        // A new ratio, or a scroll beyond what a partial buffer holds.
        if (m_bufferRatio != ratio || (!needed.isEmpty() && !held.contains(needed))) {
            m_backBuffer.reset();
        }
    }
    if (m_backBuffer) {
        return;
    }
    QRect rect = full;
    const std::int64_t pixels = std::int64_t(full.width()) * full.height();
    if (double(pixels) * ratio * ratio > double(kMaxBufferPixels)) {
        // The visible area and a screen around it.
        const QSize client = viewport()->size();
        rect = VisibleViewRect()
                   .adjusted(-client.width(), -client.height(), client.width(), client.height())
                   .intersected(full);
    }
    const pgdi::RECT r = ToRECT(rect);
    m_background.clear();
    m_backBuffer = std::make_unique<CMemDC>(*m_screenDC, &r, ratio);
    m_bufferRatio = ratio;
    m_redrawLevel = 4;
}

void CViewCanvas::RebuildBuffer()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A draw of the page is one piece of work: what its layouts and controls
    // cannot draw within the work's time is left out and said so.
    pclock::WorkScope work;
    ++m_rebuilds;
    if (const auto ended = m_view.GetOxaFunctions().conversionsEnded) {
        m_conversionsBefore = ended();
    }
    pgdi::DeviceContext& dc = m_backBuffer->DC();
    const std::shared_ptr<pgdi::Bitmap>& bitmap = m_backBuffer->GetBitmap();
    const size_t pixels = bitmap ? size_t(bitmap->Width()) * size_t(bitmap->Height()) : 0;
    const bool valuesOnly = std::exchange(m_valuesOnly, false) && pixels > 0 && m_background.size() == pixels;
    if (work.Outermost() && m_page) {
        m_drawCosts.Begin();
    }
    try {
        if (valuesOnly) {
            // New values over the background kept: the layouts are not
            // drawn again.
            std::copy(m_background.begin(), m_background.end(), bitmap->Row(0));
        } else {
            m_background.clear();
            DrawPageFrame(dc, true);
            FillPage(dc);
            DrawSegmentBackgrounds(dc);
            if (pixels > 0 && (pclock::WorkPastLimit() || pclock::WorkElapsed() >= kKeepBackgroundAfter)) {
                m_background.assign(bitmap->Row(0), bitmap->Row(0) + pixels);
            }
        }
        DrawControls(&dc);
        DrawPageFrame(dc, true);
    } catch (...) {
        DrawPageFrame(dc, true);
    }
    if (m_drawCosts.Measuring()) {
        // Only a draw that is a piece of work of its own knows its cost.
        const QString page = m_page->GetTitleOrId();
        m_drawCosts.End(page, pclock::WorkElapsed(), pclock::WorkLimit(),
            pclock::WorkPastLimit() || pclock::WorkElapsed() >= pclock::WorkLimit(),
            [this](const QString& text) { m_frame.ReportLeftOut(text); });
    }
    m_redrawLevel = 1;
    QApplication::restoreOverrideCursor();
}

void CViewCanvas::Paint(QPaintEvent* event)
{
    if (m_paintSuppressed) {
        return;
    }
    // A paint runs within a save's turn, or a box's events within a save:
    // its drawing (a long text laid out) gives that save no turn of its
    // own, whose events would paint the viewport again while this painter
    // is active on it.
    const pclock::TurnsHeld noTurns;
    QPainter painter(viewport());
    const QColor workspace = ToQColor(m_frame.GetWorkspaceColour());
    if (!m_page) {
        painter.fillRect(event->rect(), workspace);
        return;
    }

    if (m_redrawLevel == 4) {
        m_rememberedControl = nullptr;
        m_previousActiveControl = nullptr;
    }
    if (m_rememberedControl) {
        // The active control is drawn again below at levels 2 and 3 (a new
        // buffer draws everything): once is enough.
        const bool drawnBelow
            = m_rememberedControl == m_view.GetActiveControl() && (m_redrawLevel == 2 || m_redrawLevel == 3);
        if (!drawnBelow) {
            RedrawIntoBuffer(m_rememberedControl);
        }
        m_rememberedControl = nullptr;
        if (m_redrawLevel == 3) {
            m_redrawLevel = 2;
        }
    }
    RedrawIntoBuffer(m_previousActiveControl);
    m_previousActiveControl = nullptr;
    if (m_redrawLevel == 0) {
        m_redrawLevel = 1;
        return;
    }

    PrepareBuffer();
    if (m_redrawLevel == 4) {
        RebuildBuffer();
    }
    if (m_redrawLevel == 2) {
        RedrawIntoBuffer(m_view.GetActiveControl());
    }

    // The copy: 1:1 in device pixels.
    const QRect held = *BufferRect();
    const QPoint scroll = ScrollPosition();
    const QRect target = held.translated(-scroll);
    QRegion rest(event->rect());
    if (const auto& bitmap = m_backBuffer->GetBitmap()) {
        const QImage image(bitmap->Bytes(), bitmap->Width(), bitmap->Height(), bitmap->Stride(), QImage::Format_RGB32);
        CopyBufferPart(painter, image, target.topLeft(), event->rect());
        rest -= target;
    }
    // The workspace right of and below the buffer.
    for (const QRect& r : rest) {
        painter.fillRect(r, workspace);
    }
}

void CViewCanvas::CopyBufferPart(QPainter& painter, const QImage& image, QPoint origin, const QRect& area) const
{
    // Only the buffer's pixels under the area, each at the place a copy of
    // the whole buffer puts it: a margin of device pixels keeps the pixels
    // at the area's edges the same under a fractional ratio.
    constexpr int kMargin = 2;
    const QRect wanted = area.translated(-origin);
    const QRect source = QRect(QPoint(int(std::floor(wanted.left() * m_bufferRatio)) - kMargin,
                                   int(std::floor(wanted.top() * m_bufferRatio)) - kMargin),
        QPoint(int(std::ceil((wanted.right() + 1) * m_bufferRatio)) + kMargin,
            int(std::ceil((wanted.bottom() + 1) * m_bufferRatio)) + kMargin))
                             .intersected(image.rect());
    if (source.isEmpty()) {
        return;
    }
    if (m_bufferRatio == 1.0) {
        painter.drawImage(origin + source.topLeft(), image, source);
        return;
    }
    const QRectF target(
        QPointF(origin) + QPointF(source.topLeft()) / m_bufferRatio, QSizeF(source.size()) / m_bufferRatio);
    painter.drawImage(target, image, QRectF(source));
}

void CViewCanvas::RedrawIntoBuffer(CControl* control)
{
    CControlProps* props = control ? control->GetProps() : nullptr;
    if (props && m_backBuffer) {
        DrawControl(&m_backBuffer->DC(), *props, true);
    }
}

void CViewCanvas::FillPage(pgdi::DeviceContext& dc)
{
    if (!m_page) {
        const QRect client = ClientRect();
        Fill(dc, 0, 0, client.width(), client.height(), m_frame.GetWorkspaceColour());
        return;
    }
    const QRect page = m_page->GetPixelSize();
    Fill(dc, 0, 0, Trunc(page.width() * m_scaleX) + 20, Trunc(page.height() * m_scaleX) + 20, pgdi::RGB(255, 255, 255));
}

void CViewCanvas::DrawPageFrame(pgdi::DeviceContext& dc, bool withFrame)
{
    const pgdi::COLORREF c = m_frame.GetWorkspaceColour();
    const QRect client = ClientRect();
    if (!m_page) {
        Fill(dc, 0, 0, client.width(), client.height(), c);
        return;
    }
    const QRect view = PageRectToView(m_page->GetPixelSize());
    const int w = view.width();
    const int h = view.height();
    const int cw = client.width();
    const int ch = client.height();
    if (withFrame) {
        Fill(dc, 0, 0, std::max(w + 41, cw), 20, c);
    }
    Fill(dc, 0, h + 21, std::max(w + 41, cw), std::max(ch - h - 20, 20), c);
    if (withFrame) {
        Fill(dc, 0, 20, 20, h + 1, c);
    }
    Fill(dc, w + 21, 0, std::max(cw - w + 2, 20), h + 24, c);
    if (withFrame) {
        const pgdi::RECT frame {view.left() - 1 + kMargin, view.top() - 1 + kMargin, view.x() + w + 1 + kMargin,
            view.y() + h + 1 + kMargin};
        dc.FrameRect(frame, pgdi::CreateSolidBrush(pgdi::RGB(0, 0, 0)));
        Fill(dc, frame.right, frame.top + 3, 3, h + 2, pgdi::RGB(0, 0, 0));
        Fill(dc, frame.left + 3, frame.bottom, w + 2, 3, pgdi::RGB(0, 0, 0));
    }
}

void CViewCanvas::DrawSegmentBackgrounds(pgdi::DeviceContext& dc)
{
    if (!m_page) {
        return;
    }
    // Quarvel's scale carries the buffer's pixel ratio.
    const double ratio = m_backBuffer && &dc == &m_backBuffer->DC() ? m_bufferRatio : 1.0;
    for (const auto& segment : m_page->GetSegments()) {
        if (segment) {
            DrawSegmentBackground(dc, *segment, PageRectToView(segment->GetPixelRect()).translated(kMargin, kMargin),
                m_scaleX * ratio, true);
        }
    }
}

void CViewCanvas::DrawSegmentBackground(
    pgdi::DeviceContext& dc, CSegment& segment, const QRect& band, double oxaScale, bool window)
{
    // A segment its fixed conditions hide leaves its band to the page: on
    // the screen by its visible condition, on paper and in images by what
    // it prints.
    if (!(window ? segment.IsVisibleStatic() : segment.IsPrintableStatic())) {
        return;
    }
    auto* holder = dynamic_cast<CKelvarOxaModule*>(segment.GetOverlayData());
    pgdi::COLORREF colour = pgdi::RGB(255, 255, 255);
    const QString background = segment.GetBackgroundColor();
    if (!background.isEmpty() && !holder) {
        colour = ParseColorValue(background);
    }
    if (colour != kColourTransparent && colour != kColourUnknown) {
        dc.FillSolidRect(ToRECT(band), colour);
    }
    if (holder && m_layoutsOn && holder->CanDraw()) {
        // Quarvel draws in device pixels: the context's mapping is set aside.
        pgdi::POINT origin {band.left(), band.top()};
        dc.LPtoDP(&origin, 1);
        dc.SaveDC();
        dc.SetMapMode(pgdi::MM_TEXT);
        dc.SetWindowOrgEx(0, 0);
        dc.SetViewportOrgEx(0, 0);
        const OxaFunctions& oxa = holder->Functions();
        oxa.setScale(holder->GetHandle(), oxaScale);
        int answer = 0;
        const bool measured = window && m_drawCosts.Measuring();
        const auto before = measured ? pclock::ThreadCpuTime() : std::chrono::nanoseconds {};
        if (window || !oxa.print) {
            answer = oxa.draw(holder->GetHandle(), pgdi::ToHdc(&dc), origin.x, origin.y);
        } else {
            // The factors the window's draw takes from the context.
            const double x = dc.GetDeviceCaps(pgdi::LOGPIXELSX) / 72.0 * oxaScale;
            const double y = dc.GetDeviceCaps(pgdi::LOGPIXELSY) / 72.0 * oxaScale;
            answer = oxa.print(holder->GetHandle(), pgdi::ToHdc(&dc), origin.x, origin.y, x, y);
        }
        // 2: the layout's budget left something out; what fitted is drawn.
        // 3: a picture is being converted and shows its placeholder.
        // What the draw's clock cut is told with the part that took it.
        const bool cutByTime = measured && answer == 2 && pclock::WorkPastLimit();
        if (measured) {
            m_drawCosts.NoteLayout(segment.GetOverlayName(), pclock::ThreadCpuTime() - before, cutByTime);
        }
        if (answer == 2 && !cutByTime) {
            m_view.OnLayoutLeftOut();
        } else if (answer == 3) {
            RedrawWhenConverted();
        }
        dc.RestoreDC(-1);
    }
}

void CViewCanvas::DrawControls(pgdi::DeviceContext* dc)
{
    if (!dc || !m_page) {
        return;
    }
    if (!dc->IsPrinting() && m_document.IsPrinting()) {
        return;
    }
    dc->SetBkMode(pgdi::TRANSPARENT);
    // The window's full draw measures each control: one reading of the
    // clock after each.
    const bool measured = m_drawCosts.Measuring() && m_backBuffer && dc == &m_backBuffer->DC();
    auto last = measured ? pclock::ThreadCpuTime() : std::chrono::nanoseconds {};
    for (const auto& segment : m_page->GetSegments()) {
        if (!segment) {
            continue;
        }
        for (CControlProps* props : segment->GetControlList().GetTabOrder()) {
            if (props) {
                DrawControl(dc, *props, false);
                if (measured) {
                    const auto now = pclock::ThreadCpuTime();
                    m_drawCosts.NoteControl(props->GetId(), now - last);
                    last = now;
                }
            }
        }
    }
}

bool CViewCanvas::StartOutputPictures(pgdi::DeviceContext& dc)
{
    if (!m_page) {
        return false;
    }
    bool decoding = false;
    for (const auto& segment : m_page->GetSegments()) {
        if (!segment) {
            continue;
        }
        for (CControlProps* props : segment->GetControlList().GetTabOrder()) {
            auto* image = props ? dynamic_cast<CImageControl*>(props->GetControl()) : nullptr;
            if (image && IsPrintedOn(dc, *props)) {
                image->StartDecodingForPlace(dc, DrawnRect(dc, *props));
                decoding = decoding || image->IsDecoding();
            }
        }
    }
    return decoding;
}

bool CViewCanvas::IsPrintedOn(const pgdi::DeviceContext& dc, const CControlProps& props) const
{
    return (dc.IsPrinting() || m_imageExport)
        && props.IsPrintable([this](CCondition* condition) { return EvaluateViewCondition(condition, m_document); });
}

QRectF CViewCanvas::DrawnRect(const pgdi::DeviceContext& dc, const CControlProps& props) const
{
    // Every kind, barcodes included, in the context's logical units: one
    // factor for all controls and the layouts beneath them.
    const QRectF rect = ControlRectToViewF(props.GetRectF(), &dc);
    return QRectF(
        rect.x() * m_printScale, rect.y() * m_printScale, rect.width() * m_printScale, rect.height() * m_printScale);
}

void CViewCanvas::DrawControl(pgdi::DeviceContext* dc, CControlProps& props, bool erase)
{
    if (!dc) {
        return;
    }
    auto* control = dynamic_cast<CControl*>(props.GetControl());
    const int kind = control ? control->GetKind() : props.GetType();
    const bool printing = dc->IsPrinting() || m_imageExport;
    const bool printable = IsPrintedOn(*dc, props);
    const bool draw = (!printing && props.IsVisible()) || printable;
    const QRectF rect = DrawnRect(*dc, props);
    if (!control) {
        return;
    }
    auto eraseIfAsked = [&] {
        if (erase) {
            control->EraseBackground(dc, rect);
        }
    };

    switch (kind) {
    case kControlLine:
    case kControlBox:
    case kControlOval:
    case kControlPolygon:
    case kControlLabel:
    case kControlBarcode:
        // A barcode follows the same rule as the other kinds: one hidden by a
        // condition is not drawn.
        if (draw) {
            eraseIfAsked();
            control->SetScale(1.0, 1.0);
            control->DrawContent(*dc, rect);
        }
        break;
    case kControlText:
    case kControlCombobox: {
        if (draw) {
            eraseIfAsked();
            control->SetScale(1.0, 1.0);
            control->DrawContent(*dc, rect);
        }
        const auto* data = dynamic_cast<const CDataControl*>(&props);
        control->UpdateChildWindow(data && data->IsEditable() && props.IsVisible() && !printable);
        break;
    }
    case kControlCheckbox:
        if (printable) {
            eraseIfAsked();
            control->SetRichText(QString());
            control->DrawFrame(dc, rect, true);
            control->DrawContent(*dc, rect);
        }
        break;
    case kControlImage:
        if (draw) {
            auto* image = dynamic_cast<CImageControl*>(control);
            if (printing && image) {
                image->FinishDecoding();
            }
            control->DrawBackground(dc, rect, false, false);
            eraseIfAsked();
            if (image) {
                // A window's draw does not wait for a larger copy.
                image->DrawPicture(
                    *dc, rect, printing ? CImageControl::Decode::AtOnce : CImageControl::Decode::InBackground);
            } else {
                control->DrawContent(*dc, rect);
            }
            control->DrawBorders(dc, rect);
        }
        break;
    default:
        break;
    }
}
