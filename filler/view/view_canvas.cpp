// The form view's viewport: the scale, the scroll position, the
// coordinates and the child windows over the page (painting:
// pxt_view_paint.cpp).
#include "filler/view/view_canvas.h"

#include "filler/model/control_kinds.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/view/control.h"
#include "filler/view/pxt_view.h"
#include "filler/view/window_controls.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Truncation toward zero of a product, as the coordinate rules use it.
int Trunc(double v)
{
    // Casting to int drops the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(v);
}

} // namespace

CViewCanvas::CViewCanvas(CPXTView& view)
    : m_view(view)
    , m_document(view.Document())
    , m_frame(view.Frame())
    , m_screenDC(pgdi::CreateMemoryDC(kScreenDpi))
{
    // How soon a page whose pictures are being converted looks again.
    m_conversionRedraw.setSingleShot(true);
    m_conversionRedraw.setInterval(kConversionRedrawMs);
    // The timer is the connection's context object, so the lambda is disconnected when the member
    // timer is destroyed with the canvas.
    QObject::connect(&m_conversionRedraw, &QTimer::timeout, &m_conversionRedraw, [this] { OnConversionTick(); });
}

CViewCanvas::~CViewCanvas() = default;

QWidget* CViewCanvas::viewport() const
{
    return m_view.viewport();
}

void CViewCanvas::SetScaleFactors(double scale)
{
    // Both axes take one value, and UpdateScrollSizes reads only m_scaleX for width and height
    // alike.
    m_scaleX = scale;
    m_scaleY = scale;
}

void CViewCanvas::UpdateScrollSizes()
{
    int totalWidth = 0;
    int totalHeight = 0;
    if (m_page) {
        const QRect size = m_page->GetPixelSize();
        // Example: a page 794 pixels wide at scale 1.5 gives 1191 + 40 = 1231; in a viewport 1000
        // wide the horizontal range becomes 0 to 231.
        totalWidth = Trunc(size.width() * m_scaleX + 40);
        totalHeight = Trunc(size.height() * m_scaleX + 40);
    }
    QScrollBar* horizontal = m_view.horizontalScrollBar();
    QScrollBar* vertical = m_view.verticalScrollBar();
    const QSize client = viewport()->size();
    // The max with 0 gives a page smaller than the viewport an empty range, so it does not scroll.
    horizontal->setRange(0, std::max(0, totalWidth - client.width()));
    vertical->setRange(0, std::max(0, totalHeight - client.height()));
    horizontal->setPageStep(client.width());
    vertical->setPageStep(client.height());
    // A line step is a twentieth of the viewport, but at least 1, so a tiny viewport still
    // scrolls.
    horizontal->setSingleStep(std::max(1, client.width() / 20));
    vertical->setSingleStep(std::max(1, client.height() / 20));
}

void CViewCanvas::ScrollToOrigin()
{
    m_view.verticalScrollBar()->setValue(0);
    m_view.horizontalScrollBar()->setValue(0);
}

void CViewCanvas::ScrollToShow(const QRect& rect)
{
    if (!VisibleViewRect().contains(rect)) {
        // The rectangle is in view coordinates, and the scroll bar clamps a value above its
        // maximum to the maximum.
        m_view.horizontalScrollBar()->setValue(std::max(0, rect.left() - kMargin));
        m_view.verticalScrollBar()->setValue(std::max(0, rect.top() - kMargin));
    }
}

void CViewCanvas::ScrollControlIntoView(CControl* control)
{
    if (!control || !control->GetProps()) {
        return;
    }
    QScrollBar* horizontalBar = m_view.horizontalScrollBar();
    QScrollBar* verticalBar = m_view.verticalScrollBar();
    // A bar whose maximum is 0 cannot move; when neither can, there is nothing to scroll.
    const bool horizontal = horizontalBar->maximum() > 0;
    const bool vertical = verticalBar->maximum() > 0;
    if (!horizontal && !vertical) {
        return;
    }
    const QRect r = control->GetRect();
    // The client area and the scroll position in page pixels.
    const double scale = m_scaleX > 0 ? m_scaleX : 1.0;
    const int clientWidth = static_cast<int>(viewport()->width() / scale);
    const int clientHeight = static_cast<int>(viewport()->height() / scale);
    const QPoint o = ViewportToPage(QPoint(0, 0));
    const int bottom = r.y() + r.height();
    const int right = r.x() + r.width();
    // Partial overlap counts as visible. With origin y 100, client height 500 and a control from
    // 580 to 620, 480 <= 500 and 620 >= 100, so nothing scrolls.
    const bool visibleY
        = (r.top() - o.y() <= clientHeight || bottom - o.y() <= clientHeight) && (r.top() >= o.y() || bottom >= o.y());
    const bool visibleX
        = (r.left() - o.x() <= clientWidth || right - o.x() <= clientWidth) && (r.left() >= o.x() || right >= o.x());
    if (visibleX && visibleY) {
        return;
    }
    // The left edge is clamped at 0. A control at page y 300 at zoom 1 gives a scroll of 280, so
    // it shows 40 pixels below the viewport's top, because the content's own margin adds 20 more.
    const QPoint target = PageToView(QPoint(std::max(0, r.left()), r.top()));
    if (horizontal) {
        horizontalBar->setValue(std::max(0, target.x() - kMargin));
    }
    if (vertical) {
        verticalBar->setValue(std::max(0, target.y() - kMargin));
    }
}

void CViewCanvas::UpdateFieldHighlight()
{
    // Reset first, so each early return below leaves no frame.
    m_fieldHighlight.reset();
    CControl* control = m_view.GetActiveControl();
    // A frame is drawn only for a windowless text field or combobox, and only while the frame
    // reports border hover on.
    if (!control || control->GetWindow()
        || (control->GetKind() != kControlText && control->GetKind() != kControlCombobox)
        || !m_frame.GetBorderHover()) {
        return;
    }
    m_fieldHighlight = std::make_unique<CHighLight>();
    m_fieldHighlight->Create(ControlRectToView(control->GetRect()), viewport(), ScrollPosition());
    m_fieldHighlight->SetColour(m_frame.GetBorderHoverColour());
}

void CViewCanvas::ForgetFieldHighlight()
{
    m_fieldHighlight.reset();
}

void CViewCanvas::PlaceChildWindows()
{
    const QPoint scroll = ScrollPosition();
    // The frame is only refreshed when one exists, so placing windows never brings back a frame
    // that was forgotten.
    if (m_fieldHighlight) {
        UpdateFieldHighlight();
    }
    // Each control places its own windows, even when it has no main window.
    for (const auto& control : m_view.Controls().GetControls()) {
        control->PlaceOwnWindows(scroll);
        QWidget* window = control->GetWindow();
        if (!window) {
            continue;
        }
        if (window->parentWidget() != viewport()) {
            window->setParent(viewport());
        }
        // Content coordinates minus the scroll position are viewport coordinates.
        window->setGeometry(ControlRectToView(control->GetRect()).translated(-scroll));
    }
}

// --- Coordinates ------------------------------------------------------------------

double CViewCanvas::Zoom() const
{
    return m_view.GetZoom();
}

QPoint CViewCanvas::PageToView(QPoint page) const
{
    const double z = Zoom();
    // Example: at zoom 1.25, x 7 gives 1.25 * 70 = 87.5, truncated to 87, and 87 / 10 gives 8.
    return {Trunc(z * (page.x() * 10.0)) / 10, Trunc(z * (page.y() * 10.0)) / 10};
}

QPointF CViewCanvas::PageToViewF(QPointF page) const
{
    const double z = Zoom();
    // Unlike PageToView, nothing is truncated here.
    return {z * page.x(), z * page.y()};
}

QRect CViewCanvas::PageRectToView(const QRect& page) const
{
    const QPoint a = PageToView(page.topLeft());
    // The size comes from the truncated corners, not from a truncated size. At zoom 1.5, x 1 with
    // width 1 gives corners 1 and 3, so width 2.
    const QPoint b = PageToView(QPoint(page.x() + page.width(), page.y() + page.height()));
    return {a.x(), a.y(), b.x() - a.x(), b.y() - a.y()};
}

QRectF CViewCanvas::PageRectToViewF(const QRectF& page) const
{
    const QPointF a = PageToViewF(page.topLeft());
    const QPointF b = PageToViewF(QPointF(page.x() + page.width(), page.y() + page.height()));
    return {a.x(), a.y(), b.x() - a.x(), b.y() - a.y()};
}

QPoint CViewCanvas::ViewToPage(QPoint view) const
{
    const double z = Zoom();
    // Example: view x 100 at zoom 1.5 gives 666.7 * 10... truncated to 666, and 666 / 10 gives
    // page x 66.
    return {Trunc(view.x() / z * 10.0) / 10, Trunc(view.y() / z * 10.0) / 10};
}

QRect CViewCanvas::ViewRectToPage(const QRect& view) const
{
    const QPoint a = ViewToPage(view.topLeft());
    const QPoint b = ViewToPage(QPoint(view.x() + view.width(), view.y() + view.height()));
    return {a.x(), a.y(), b.x() - a.x(), b.y() - a.y()};
}

QRect CViewCanvas::ControlRectToView(const QRect& page, const pgdi::DeviceContext* dc) const
{
    // Output contexts and image export place the page at their own origin, without the screen's
    // margin.
    if ((dc && dc->IsPrinting()) || m_imageExport) {
        return PageRectToView(page);
    }
    return PageRectToView(page).translated(kMargin, kMargin);
}

QRectF CViewCanvas::ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext* dc) const
{
    if ((dc && dc->IsPrinting()) || m_imageExport) {
        return PageRectToViewF(page);
    }
    return PageRectToViewF(page).translated(kMargin, kMargin);
}

QPoint CViewCanvas::ScrollPosition() const
{
    return {m_view.horizontalScrollBar()->value(), m_view.verticalScrollBar()->value()};
}

QPoint CViewCanvas::ViewportToPage(QPoint viewport) const
{
    // Example: viewport point (50, 50) with scroll (0, 100) at zoom 1 gives content (50, 150),
    // minus the margin that is page (30, 130).
    const QPoint content = viewport + ScrollPosition() - QPoint(kMargin, kMargin);
    return ViewToPage(content);
}
