// The viewport of the form view: the page shown at the zoom, the scroll
// position, the coordinates, the back buffer and the painting.
//
// Coordinates. Page pixels are page units at the screen's 96 dpi (the
// descriptions' rectangles). View coordinates are page pixels times the
// zoom, with a margin of 20 on the left and the top; they are Qt's
// device-independent pixels of the scrolled content (the point (0, 0) of
// the content is the viewport's top left corner at scroll position 0).
//
// Painting. The page picture (workspace, frame and shadow, segment
// backgrounds, layout documents drawn by Quarvel, windowless controls) is
// composed in a back buffer (CMemDC) only when a redraw level asks for it,
// and copied to the viewport 1:1 in device pixels at every paint. The
// buffer's bitmap is its rectangle times the viewport's device pixel ratio;
// its context maps view coordinates onto it by that ratio at 96 dpi, so
// drawing code is the same at every ratio and text comes out at device
// resolution. A buffer larger than kMaxBufferPixels holds the visible area
// and a screen around it, and is rebuilt when scrolling leaves it.
// Redraw levels: 0 skip one paint, 1 copy, 2 redraw the active control,
// 3 the remembered control, then as 2; 4 rebuild everything.
//
// Child widgets of the window kinds lie on the viewport and paint over the
// copy; the canvas places them at the scroll position.
#pragma once

#include "filler/view/draw_costs.h"
#include "filler/widgets/mem_dc.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CControl;
class CControlProps;
class CHighLight;
class CPage;
class CPXTView;
class CSegment;
class IViewDocument;
class IViewFrame;
class QImage;
class QPaintEvent;
class QPainter;
class QWidget;

class CViewCanvas {
public:
    // The margin left of and above the page, in view pixels.
    static constexpr int kMargin = 20;
    // The most pixels a back buffer holds.
    static constexpr std::int64_t kMaxBufferPixels = std::int64_t(1) << 26;

    explicit CViewCanvas(CPXTView& view);
    ~CViewCanvas();
    CViewCanvas(const CViewCanvas&) = delete;
    CViewCanvas& operator=(const CViewCanvas&) = delete;

    // --- The page and the scale -------------------------------------------
    // The page shown (null: none); the view sets it with its controls.
    CPage* GetPage() const { return m_page; }
    void SetPage(CPage* page) { m_page = page; }
    void SetScaleFactors(double scale);
    double GetScale() const { return m_scaleX; }
    // The scroll ranges follow the page at the scale and the viewport's size.
    void UpdateScrollSizes();
    // Back to the top left corner.
    void ScrollToOrigin();
    // Scrolls so that the view rectangle's top left corner shows (with the
    // margin) when the rectangle is not wholly visible.
    void ScrollToShow(const QRect& view);
    void ScrollControlIntoView(CControl* control);
    // Puts the windows of the window kinds on the viewport over their
    // rectangles at the scroll position.
    void PlaceChildWindows();
    // The focus frame of the active text field or combobox (the window
    // kinds keep their own), made anew for the active control.
    void UpdateFieldHighlight();
    void ForgetFieldHighlight();

    // Whether the layout documents are drawn (a printed page may leave
    // them out: its segments are then white where a layout would be).
    void SetLayoutsOn(bool on) { m_layoutsOn = on; }
    bool GetLayoutsOn() const { return m_layoutsOn; }
    // While the pages are drawn into images (File > Save as Image).
    bool IsExportingImages() const { return m_imageExport; }
    void SetExportingImages(bool on) { m_imageExport = on; }

    // --- Coordinates -----------------------------------------------------
    QPoint PageToView(QPoint page) const;
    QPointF PageToViewF(QPointF page) const;
    QRect PageRectToView(const QRect& page) const;
    QRectF PageRectToViewF(const QRectF& page) const;
    QPoint ViewToPage(QPoint view) const;
    QRect ViewRectToPage(const QRect& view) const;
    // A description's rectangle in the coordinates of dc: with a printing
    // context (or while exporting images) without margin, else in view
    // coordinates with the margin.
    QRect ControlRectToView(const QRect& page, const pgdi::DeviceContext* dc = nullptr) const;
    QRectF ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext* dc = nullptr) const;
    // A point of the viewport to page pixels (scroll position and margin
    // taken off).
    QPoint ViewportToPage(QPoint viewport) const;
    QPoint ScrollPosition() const;

    // --- Painting --------------------------------------------------------
    // The view's paint event.
    void Paint(QPaintEvent* event);
    // Forgets the back buffer and the controls waiting for a redraw.
    void ResetPaintState();
    // Raises the redraw level (never lowers it) and repaints the viewport:
    // all of it, or only `area` (view coordinates) for levels 2 and 3.
    void RequestRedraw(int level, const std::optional<QRect>& area = std::nullopt);
    // The values the page shows changed (a commit, a record shown): the page
    // is drawn again, over the background of the last full draw where that
    // was kept (see kKeepBackgroundAfter) and nothing else asked for a full
    // draw meanwhile.
    void RequestValuesRedraw();
    // A page whose background (its frame and layouts) took this much of its
    // draw's clock, or all of it, keeps it: a commit then draws the
    // controls only, not the costly or cut layouts again.
    static constexpr std::chrono::milliseconds kKeepBackgroundAfter {100};
    // A picture of a layout document is being converted (Quarvel's draw
    // answered so): the page is drawn again once a conversion has ended,
    // until it shows. A page costs a full draw, which may take all of a
    // piece of work's time: it is not drawn again while nothing new has
    // ended (the timer only looks), but after kConversionRedrawTicks turns
    // without news and without a conversion running, for a conversion that
    // could not start while another's outcome waited to be taken, and after
    // twice as many each further time nothing ended.
    void RedrawWhenConverted();
    static constexpr int kConversionRedrawMs = 200;
    static constexpr int kConversionRedrawTicks = 15;
    // The page's full draws into the back buffer so far (tests count them).
    int GetRebuildCount() const { return m_rebuilds; }
    int GetRedrawLevel() const { return m_redrawLevel; }
    // The control that asked to be repainted (level 3).
    void SetRememberedControl(CControl* control) { m_rememberedControl = control; }
    // The control that lost the focus: drawn again without it at the next
    // paint.
    void SetPreviousControl(CControl* control) { m_previousActiveControl = control; }
    // What redrawing a control can change, in view coordinates: its
    // rectangle, with room for a frame, glyphs reaching over its left edge
    // and an opener or scroll bar at its right.
    QRect ControlRedrawArea(const CControl& control) const;
    // Level 2 for an edit or a caret move in the active text field: only its
    // area is repainted.
    void RedrawActiveText();
    // The rectangle of the page (20-pixel margin and 30 and 60 beyond the
    // page at the zoom) that a full buffer holds, in view coordinates.
    QRect FullBufferRect() const;
    // The rectangle the buffer holds (smaller than FullBufferRect for big
    // pages), or nothing before the first paint.
    std::optional<QRect> BufferRect() const;
    CMemDC* GetBackBuffer() const { return m_backBuffer.get(); }
    // Painting does nothing while suppressed (pages rendered for printing);
    // suppressions nest.
    void SuppressPaint(bool suppress) { m_paintSuppressed += suppress ? 1 : -1; }
    // Paints as on a screen of this device pixel ratio (0: the viewport's
    // own); for page images and tests.
    void SetPixelRatioOverride(double ratio) { m_ratioOverride = ratio; }
    void DrawControl(pgdi::DeviceContext* dc, CControlProps& props, bool erase);
    void DrawControls(pgdi::DeviceContext* dc);
    // Output from the event loop: starts decoding the pictures the page's
    // printed controls show for their places on dc (as DrawControls would
    // place them), so that the draw need not wait for them on the window's
    // thread; true while any of them is still being decoded (the output's
    // turn comes back and asks again).
    bool StartOutputPictures(pgdi::DeviceContext& dc);
    void DrawSegmentBackgrounds(pgdi::DeviceContext& dc);
    // One segment's band (logical units of dc): its colour (white under a
    // layout), then its layout document, which Quarvel draws at oxaScale
    // times the context's resolution. The window's drawing (`window`) does
    // not wait for pictures being converted; output (print, images) does.
    void DrawSegmentBackground(
        pgdi::DeviceContext& dc, CSegment& segment, const QRect& band, double oxaScale, bool window = false);
    void DrawPageFrame(pgdi::DeviceContext& dc, bool withFrame);
    void FillPage(pgdi::DeviceContext& dc);

private:
    QWidget* viewport() const;
    // Whether a control is drawn on an output context (printed, or a page
    // image), and where in its logical units.
    bool IsPrintedOn(const pgdi::DeviceContext& dc, const CControlProps& props) const;
    QRectF DrawnRect(const pgdi::DeviceContext& dc, const CControlProps& props) const;
    double Zoom() const;
    double PixelRatio() const;
    QRect ClientRect() const;
    QRect VisibleViewRect() const;
    // Makes or rebuilds the buffer as needed for the visible area.
    void PrepareBuffer();
    void RebuildBuffer();
    // A turn of the conversion timer.
    void OnConversionTick();
    // Draws one control into the buffer over its erased rectangle.
    void RedrawIntoBuffer(CControl* control);
    // Copies the buffer's pixels under area (viewport coordinates) with the
    // buffer's top-left corner at origin.
    void CopyBufferPart(QPainter& painter, const QImage& image, QPoint origin, const QRect& area) const;

    CPXTView& m_view;
    IViewDocument& m_document;
    IViewFrame& m_frame;
    CPage* m_page = nullptr;

    int m_paintSuppressed = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_layoutsOn = true;
    bool m_imageExport = false;
    double m_printScale = 1.0;

    std::unique_ptr<pgdi::DeviceContext> m_screenDC; // what the buffer is made compatible with
    std::unique_ptr<CMemDC> m_backBuffer;
    double m_bufferRatio = 1.0;
    double m_ratioOverride = 0.0;
    int m_redrawLevel = 4;
    QTimer m_conversionRedraw;
    // The ended conversions counted before the last full draw, and the
    // timer's turns since then.
    int m_conversionsBefore = 0;
    int m_conversionTicks = 0;
    int m_conversionPatience = kConversionRedrawTicks;
    int m_rebuilds = 0;
    // The buffer's pixels after the background of the last full draw (empty
    // when not kept), and whether the next rebuild is for values only.
    std::vector<std::uint32_t> m_background;
    bool m_valuesOnly = false;
    // What the parts of the window's full draws cost: the part that makes
    // the page slow is named once.
    CDrawCosts m_drawCosts;

    std::unique_ptr<CHighLight> m_fieldHighlight;
    CControl* m_previousActiveControl = nullptr;
    CControl* m_rememberedControl = nullptr;
};
