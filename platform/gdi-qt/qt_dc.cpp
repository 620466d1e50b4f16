/*
 * Draws GDI-style device-context calls through Qt's QPainter, onto a borrowed painter, an image, a
 * memory bitmap or a printer. QtDC overrides the DeviceContext drawing hooks (fills, strokes,
 * shapes, glyph runs, blits, pattern blits, clipping) and turns each into QPainter calls, doing
 * nothing while it has no active painter. A printer context gets its painter only at the first
 * StartPage; after that, StartPage, EndPage and then EndDoc or AbortDoc must follow in order. A
 * PDF output file is written to a temporary file through pio::AtomicFile and takes the named
 * file's place only when EndDoc succeeds. Factory functions fill DeviceCaps for each kind of
 * target, PrintFileProblemOf reports why a PDF file could not be opened, and two helpers copy
 * pixels between Bitmap and QImage.
 */
#include "platform/gdi-qt/qt_dc.h"

#include "platform/gdi-qt/font_cache.h"
#include "platform/io/atomic_file.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRegion>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace pgdi {

namespace {

// Strokes run through pixel centres; the small bias settles lines of even
// width to one side instead of leaving them to the rasteriser's rounding.
constexpr double kStrokeShift = 0.5 - 1.0 / 64.0;

// Only the three colour bytes of the COLORREF are read, so the resulting QColor is always fully
// opaque.
QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Square and round caps map across; any other value, known or not, becomes a flat cap.
Qt::PenCapStyle ToCap(std::uint32_t cap)
{
    switch (cap) {
    case PS_ENDCAP_SQUARE:
        return Qt::SquareCap;
    case PS_ENDCAP_ROUND:
        return Qt::RoundCap;
    default:
        return Qt::FlatCap;
    }
}

// Bevel and round joins map across; every other value becomes SvgMiterJoin, which bevels a join
// once its miter passes the limit, as DoStrokePath explains.
Qt::PenJoinStyle ToJoin(std::uint32_t join)
{
    switch (join) {
    case PS_JOIN_BEVEL:
        return Qt::BevelJoin;
    case PS_JOIN_ROUND:
        return Qt::RoundJoin;
    default:
        return Qt::SvgMiterJoin;
    }
}

// True only for a path with exactly one figure (one PT_MOVETO) and no Bézier segments.
// closedSingle is set only on that path, and only when the last point also carries PT_CLOSEFIGURE.
// Example: types {MOVETO, LINETO, LINETO|CLOSE} give true with closedSingle true. An empty path or
// two MOVETOs give false, and callers then draw through a QPainterPath.
bool IsPolygonOnly(const DevicePath& path, bool& closedSingle)
{
    int figures = 0;
    for (auto t : path.types) {
        const auto kind = t & ~PT_CLOSEFIGURE;
        if (kind == PT_BEZIERTO) {
            return false;
        }
        if (kind == PT_MOVETO) {
            ++figures;
        }
    }
    closedSingle = figures == 1 && !path.types.empty() && (path.types.back() & PT_CLOSEFIGURE);
    return figures == 1;
}

// True when every coordinate is a whole number no larger than 1e7 in magnitude, which keeps the
// int casts in DoShape in range. An empty path counts as integral.
bool AllIntegral(const DevicePath& path)
{
    for (const auto& p : path.points) {
        if (p.x != std::floor(p.x) || p.y != std::floor(p.y) || std::fabs(p.x) > 1e7 || std::fabs(p.y) > 1e7) {
            return false;
        }
    }
    return true;
}

// Adds `shift` to every point. A Bézier takes its point and the next two and skips past them. A
// Bézier point with fewer than two points after it is drawn as a line. The close flag is read at
// the index reached after that skip, so a flag on a curve's last control point closes the figure.
QPainterPath ToQPath(const DevicePath& path, double shift, Qt::FillRule rule)
{
    QPainterPath q;
    q.setFillRule(rule);
    for (size_t i = 0; i < path.points.size(); ++i) {
        const auto kind = path.types[i] & ~PT_CLOSEFIGURE;
        const QPointF p(path.points[i].x + shift, path.points[i].y + shift);
        if (kind == PT_MOVETO) {
            q.moveTo(p);
        } else if (kind == PT_BEZIERTO && i + 2 < path.points.size()) {
            q.cubicTo(p, QPointF(path.points[i + 1].x + shift, path.points[i + 1].y + shift),
                QPointF(path.points[i + 2].x + shift, path.points[i + 2].y + shift));
            i += 2;
        } else {
            q.lineTo(p);
        }
        if (path.types[i] & PT_CLOSEFIGURE) {
            q.closeSubpath();
        }
    }
    return q;
}

// The 8 x 8 hatch cell, each of its pixels `cell` device pixels wide.
QImage HatchTexture(int hatch, COLORREF color, std::optional<COLORREF> background, int cell)
{
    // Example: cell 6 gives a 48 x 48 texture, where pixel (13, 20) takes hatch bit (2, 3). With
    // no background the pixels off the pattern are 0, fully transparent, so the destination shows
    // through.
    QImage img(8 * cell, 8 * cell, QImage::Format_ARGB32_Premultiplied);
    const QRgb ink = ToQColor(color).rgba();
    const QRgb bk = background ? ToQColor(*background).rgba() : 0;
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            row[x] = HatchBit(hatch, x / cell, y / cell) ? ink : bk;
        }
    }
    return img;
}

// Printers: the screen's hatch spacing (8 pixels at 96 dpi) in device pixels,
// so that hatches stay hatches on paper instead of reading as solid fills.
int HatchCell(const DeviceCaps& caps)
{
    // Screens, and printers at 96 dpi or less, keep one device pixel per hatch pixel.
    if (!caps.printer || caps.logPixelsX <= 96) {
        return 1;
    }
    // Example: 600 dpi gives lround(6.25) = 6, so the hatch lines stand 48 device pixels apart,
    // which is 8 pixels at 96 dpi. 300 dpi gives 3.
    return std::clamp(int(std::lround(caps.logPixelsX / 96.0)), 1, 64);
}

// The QImage is built over the bitmap's own bytes and stride without copying, so painting on it
// changes the bitmap. The bitmap must stay alive while the image is in use.
QImage WrapMutable(Bitmap& b, bool alpha)
{
    return QImage(b.Bytes(), b.Width(), b.Height(), b.Stride(),
        alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The const-pointer QImage constructor shares the bitmap's memory read-only; ToQImage calls copy()
// when an image must own its pixels.
QImage Wrap(const Bitmap& b, bool alpha)
{
    return QImage(b.Bytes(), b.Width(), b.Height(), b.Stride(),
        alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// All values are in device pixels at printer.resolution(). The physical offsets are the gap
// between the paper's corner and the printable page. Example: A4 at 300 dpi with 10 mm margins
// gives a physical width of 2480, offsets of about 118, and a horzRes of about 2480 - 2 * 118.
void FillPrinterCaps(const QPrinter& printer, DeviceCaps& caps)
{
    caps.printer = true;
    caps.logPixelsX = caps.logPixelsY = printer.resolution();
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    caps.horzRes = static_cast<int>(std::lround(page.width()));
    caps.vertRes = static_cast<int>(std::lround(page.height()));
    caps.physicalWidth = static_cast<int>(std::lround(paper.width()));
    caps.physicalHeight = static_cast<int>(std::lround(paper.height()));
    caps.physicalOffsetX = static_cast<int>(std::lround(page.left() - paper.left()));
    caps.physicalOffsetY = static_cast<int>(std::lround(page.top() - paper.top()));
}

// A device context over QPainter. m_painter is the painter every drawing hook uses, and it is
// either borrowed or held in m_own. The printer and PDF members matter only for printer contexts.
class QtDC : public DeviceContext {
public:
    // A context over a borrowed painter.
    QtDC(QPainter* painter, const DeviceCaps& caps)
        : DeviceContext(caps, false)
        , m_painter(painter)
    {
        // The borrowed painter is reset to no antialiasing and an identity transform; if it is not
        // active yet, it is left as it is.
        Prepare();
    }

    // A context owning its painter on an image.
    QtDC(QImage& image, const DeviceCaps& caps)
        : DeviceContext(caps, false)
        , m_own(std::make_unique<QPainter>(&image))
        , m_painter(m_own.get())
    {
        Prepare();
    }

    // A memory context.
    explicit QtDC(const DeviceCaps& caps)
        : DeviceContext(caps, true)
    {
        // No painter exists until a bitmap is selected; AttachBitmap returns early when none is.
        AttachBitmap();
    }

    // A printer context; the painter begins with the document.
    QtDC(QPrinter& printer, const DeviceCaps& caps)
        : DeviceContext(caps, false)
        , m_printer(&printer)
    {
    }

    ~QtDC() override
    {
        // The painter must end before EndPdfFile, because ending it is what writes the PDF data
        // into the temporary file.
        if (m_own && m_own->isActive()) {
            m_own->end();
        }
        // A document still open when the context is destroyed is discarded like an abort: the
        // temporary file is not committed and the printer gets its file name back.
        EndPdfFile(false);
    }

    // The painter begins with the first page, so that a page layout set
    // before it (ResetPage) shapes the first sheet too.
    bool StartDoc(const std::u16string& title) override
    {
        // Contexts that are not printers accept document calls as successful no-ops.
        if (!m_printer) {
            return true;
        }
        // A second StartDoc before EndDoc or AbortDoc fails and leaves the open document alone.
        if (m_inDoc) {
            return false;
        }
        m_printer->setDocName(QString::fromStdU16String(title));
        m_inDoc = true;
        // A page count of zero makes the next StartPage open the file and begin the painter.
        m_pages = 0;
        return true;
    }

    bool StartPage() override
    {
        if (!m_printer) {
            return true;
        }
        if (!m_inDoc) {
            return false;
        }
        // The first page of a document redirects the output file and begins a painter on the
        // printer, which picks up any layout set since StartDoc. Each later page asks the printer
        // for a new sheet.
        if (m_pages++ == 0) {
            if (!BeginPdfFile()) {
                return false;
            }
            m_own = std::make_unique<QPainter>();
            if (!m_own->begin(m_printer)) {
                m_own.reset();
                // The painter did not begin, so the temporary file is dropped and the printer gets
                // back the name the caller set.
                EndPdfFile(false);
                return false;
            }
            m_painter = m_own.get();
            Prepare();
            // The new painter has no clip yet; this applies the context's current clip region, or
            // the whole surface when there is none.
            DoClipChanged();
            return true;
        }
        return m_printer->newPage();
    }

    // Pages have no separate end in Qt. This only checks that a page was started inside a
    // document.
    bool EndPage() override { return !m_printer || (m_inDoc && m_pages > 0); }

    bool EndDoc() override
    {
        if (!m_printer) {
            return true;
        }
        if (!m_inDoc) {
            return false;
        }
        m_inDoc = false;
        // Ending the painter finishes the PDF data. A document that never started a page has no
        // painter and counts as a success.
        bool ok = !m_own || m_own->end();
        m_painter = nullptr;
        m_own.reset();
        // EndPdfFile runs even after a failure, so the printer always gets back its file name; the
        // new file replaces the old one only when everything before succeeded.
        ok = EndPdfFile(ok) && ok;
        return ok;
    }

    bool AbortDoc() override
    {
        if (!m_printer || !m_inDoc) {
            // Outside a document a printer context reports false; any other context reports true.
            return m_printer == nullptr;
        }
        if (m_own) {
            // Abort is called before end so the printer stops the job; the PDF data it leaves is
            // thrown away with the temporary file below.
            m_printer->abort();
            m_own->end();
        }
        // Qt's PDF writer cannot abort and ends its file with what was
        // drawn: that file goes, and the file that was there stays.
        EndPdfFile(false);
        m_painter = nullptr;
        m_own.reset();
        m_inDoc = false;
        return true;
    }

    // Only printers can change layout. The new orientation and duplex apply to pages begun after
    // this call, and the caps are refilled so GetDeviceCaps reports the new sheet. Example:
    // switching to landscape makes PHYSICALWIDTH larger than PHYSICALHEIGHT.
    bool ResetPage(const PageSetup& setup) override
    {
        if (!m_printer) {
            return false;
        }
        m_printer->setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        switch (setup.duplex) {
        case DMDUP_VERTICAL:
            m_printer->setDuplex(QPrinter::DuplexLongSide);
            break;
        case DMDUP_HORIZONTAL:
            m_printer->setDuplex(QPrinter::DuplexShortSide);
            break;
        case DMDUP_SIMPLEX:
            m_printer->setDuplex(QPrinter::DuplexNone);
            break;
        // Any other duplex value keeps the printer's current duplex setting.
        default:
            break;
        }
        FillPrinterCaps(*m_printer, MutableCaps());
        return true;
    }

protected:
    // Fills the interior only, with no pen. A single straight figure goes through drawPolygon with
    // no shift, and anything else through a QPainterPath with the same fill rule.
    void DoFillPath(const DevicePath& path, int fillMode, const Brush& brush) override
    {
        if (!Ready()) {
            return;
        }
        m_painter->setPen(Qt::NoPen);
        SetBrush(brush);
        m_painter->setRenderHint(QPainter::Antialiasing, SmoothCall());
        const Qt::FillRule rule = fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
        bool closedSingle = false;
        if (IsPolygonOnly(path, closedSingle)) {
            m_points.clear();
            for (const auto& p : path.points) {
                m_points.emplace_back(p.x, p.y);
            }
            m_painter->drawPolygon(m_points.data(), static_cast<int>(m_points.size()), rule);
        } else {
            m_painter->drawPath(ToQPath(path, 0.0, rule));
        }
    }

    // Strokes the outline with no brush, turning the pen's cap, join, miter limit and dashes into
    // a QPen.
    void DoStrokePath(const DevicePath& path, const DevicePen& pen) override
    {
        if (!Ready()) {
            return;
        }
        m_painter->setBrush(Qt::NoBrush);
        QPen q(ToQColor(pen.color));
        q.setWidthF(pen.width);
        q.setCapStyle(ToCap(pen.endCap));
        q.setJoinStyle(ToJoin(pen.join));
        // Qt's plain miter join clips the miter at half the limit (measured
        // from the joint); GDI bevels a join whose miter exceeds the limit
        // times the width, which is Qt's SVG miter join.
        q.setMiterLimit(pen.miterLimit);
        bool closedSingle = false;
        const bool polygon = IsPolygonOnly(path, closedSingle);
        QList<qreal> pattern;
        for (double d : pen.dashes) {
            // Qt counts dash lengths in pen widths.
            pattern.append(std::max(d, 0.001) / pen.width);
        }
        m_painter->setRenderHint(QPainter::Antialiasing, SmoothCall());
        // A single open polyline drawn with a pen one pixel wide or thinner, on whole-pixel
        // coordinates, takes the per-segment path, which covers each segment's start pixel but not
        // its end pixel.
        if (polygon && !closedSingle && pen.width <= 1.0 && !FractionalCall()) {
            StrokeThinSegments(path, q, pattern, pen.gapColor);
            return;
        }
        // Curves run exactly through pixel centres, which keeps ellipses
        // symmetric; straight outlines take the biased shift.
        const double shift = FractionalCall() ? 0.5 : polygon ? kStrokeShift : 0.5;
        QPainterPath qpath;
        if (!polygon) {
            qpath = ToQPath(path, shift, Qt::OddEvenFill);
        } else {
            m_points.clear();
            for (const auto& p : path.points) {
                m_points.emplace_back(p.x + shift, p.y + shift);
            }
        }
        // The same geometry is drawn once per pen, so a gap pen can be drawn under the dashed pen.
        auto draw = [&](const QPen& p) {
            m_painter->setPen(p);
            if (!polygon) {
                m_painter->drawPath(qpath);
            } else if (closedSingle) {
                m_painter->drawPolygon(m_points.data(), static_cast<int>(m_points.size()));
            } else {
                m_painter->drawPolyline(m_points.data(), static_cast<int>(m_points.size()));
            }
        };
        if (!pattern.isEmpty()) {
            // The gap colour is drawn first as a solid line, and the dashes then cover it, so the
            // gaps show the gap colour instead of the background.
            if (pen.gapColor) {
                QPen gap = q;
                gap.setColor(ToQColor(*pen.gapColor));
                draw(gap);
            }
            q.setDashPattern(pattern);
        }
        draw(q);
    }

    // One-pixel lines: each segment covers the pixels from its start up to,
    // but not including, its end, in whichever direction it runs; a dash
    // pattern runs on across the segments.
    void StrokeThinSegments(
        const DevicePath& path, QPen pen, const QList<qreal>& pattern, std::optional<COLORREF> gapColor)
    {
        // Example: a segment from (0,0) to (10,0) is drawn from (0,0.5) to (10,0.5), which with a
        // flat cap covers pixels 0 to 9. Reversed, from (10,0) to (0,0), it runs from (11,0.5) to
        // (1,0.5) and covers pixels 10 down to 1. Either way the end point's pixel is left out.
        QPen gap = pen;
        if (gapColor) {
            gap.setColor(ToQColor(*gapColor));
        }
        double offset = 0;
        auto segment = [&](PointD a, PointD b) {
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len = std::sqrt(dx * dx + dy * dy);
            if (len == 0) {
                return;
            }
            const double sx = 0.5 - 0.5 * dx / len, sy = 0.5 - 0.5 * dy / len;
            const QLineF line(a.x + sx, a.y + sy, b.x + sx, b.y + sy);
            if (!pattern.isEmpty()) {
                if (gapColor) {
                    m_painter->setPen(gap);
                    m_painter->drawLine(line);
                }
                pen.setDashPattern(pattern);
                pen.setDashOffset(offset);
            }
            m_painter->setPen(pen);
            m_painter->drawLine(line);
            // The dash offset moves on in pen widths, so a pattern carries on across corners
            // instead of restarting. Example: a segment 10 long with a pen 1 wide adds 10.
            offset += len / pen.widthF();
        };
        size_t start = 0;
        for (size_t i = 0; i < path.points.size(); ++i) {
            const auto kind = path.types[i] & ~PT_CLOSEFIGURE;
            if (kind == PT_MOVETO) {
                start = i;
            } else {
                // Every point after a MOVETO ends a segment that starts at the point before it.
                segment(path.points[i - 1], path.points[i]);
            }
            if (path.types[i] & PT_CLOSEFIGURE) {
                // A closed figure adds a final segment from its last point back to its MOVETO
                // point.
                segment(path.points[i], path.points[start]);
            }
        }
    }

    // Draws the interior and the outline in one call. The painter pen and brush are both set,
    // antialiasing is off, and the shape type chooses the Qt call.
    void DoShape(const DevicePath& path, int fillMode, const Brush& brush, const DevicePen& pen) override
    {
        if (!Ready()) {
            return;
        }
        // Interior and outline in one call, both through the pixel centres;
        // the outline covers every pixel where the two could differ.
        bool closedSingle = false;
        const bool polygon = IsPolygonOnly(path, closedSingle);
        // Open polylines have no interior to share with an outline, so the base class handles
        // them.
        if (polygon && !closedSingle) {
            DeviceContext::DoShape(path, fillMode, brush, pen);
            return;
        }
        QPen q(ToQColor(pen.color));
        q.setWidthF(pen.width);
        q.setCapStyle(ToCap(pen.endCap));
        q.setJoinStyle(ToJoin(pen.join));
        q.setMiterLimit(pen.miterLimit);
        m_painter->setPen(q);
        SetBrush(brush);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        const Qt::FillRule rule = fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
        // One-pixel outlines on whole pixels: Qt's integer drawing puts a
        // thin line on the pixels right of and below the mathematical line,
        // which is the pixel the coordinate names.
        const bool thinIntegral = pen.width <= 1.0 && AllIntegral(path);
        if (thinIntegral && polygon) {
            m_ipoints.clear();
            for (const auto& p : path.points) {
                m_ipoints.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
            }
            // An axis-aligned rectangle whose first edge is horizontal. Example: (10,10), (20,10),
            // (20,20), (10,20) give a QRect of width 11, built from the two corners inclusively,
            // so drawRect receives 10, 10, 10, 10. A rectangle whose first edge is vertical goes
            // through drawPolygon.
            if (m_ipoints.size() == 4 && m_ipoints[0].y() == m_ipoints[1].y() && m_ipoints[1].x() == m_ipoints[2].x()
                && m_ipoints[2].y() == m_ipoints[3].y() && m_ipoints[3].x() == m_ipoints[0].x()) {
                const QRect r = QRect(m_ipoints[0], m_ipoints[2]).normalized();
                m_painter->drawRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
            } else {
                m_painter->drawPolygon(m_ipoints.data(), static_cast<int>(m_ipoints.size()), rule);
            }
        } else if (polygon) {
            // Straight outlines that are thicker or not on whole pixels take the same biased shift
            // as strokes.
            m_points.clear();
            for (const auto& p : path.points) {
                m_points.emplace_back(p.x + kStrokeShift, p.y + kStrokeShift);
            }
            m_painter->drawPolygon(m_points.data(), static_cast<int>(m_points.size()), rule);
        } else if (path.ellipse && pen.width <= 1.0 && [&] {
                       const auto& e = *path.ellipse;
                       return e[0] == std::floor(e[0]) && e[1] == std::floor(e[1]) && e[2] == std::floor(e[2])
                           && e[3] == std::floor(e[3]);
                   }()) {
            const auto& e = *path.ellipse;
            m_painter->drawEllipse(QRect(static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2] - e[0]),
                static_cast<int>(e[3] - e[1])));
        } else if (path.ellipse) {
            const auto& e = *path.ellipse;
            // Other ellipses are drawn through the pixel centres, shifted half a pixel like curved
            // strokes.
            m_painter->drawEllipse(QRectF(e[0] + 0.5, e[1] + 0.5, e[2] - e[0], e[3] - e[1]));
        } else {
            m_painter->drawPath(ToQPath(path, 0.5, rule));
        }
    }

    // A solid fill of the rectangle from left/top up to but excluding right/bottom; the painter's
    // pen and brush are not touched.
    void DoFillRect(const RECT& rect, COLORREF color) override
    {
        if (!Ready()) {
            return;
        }
        m_painter->fillRect(
            QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top), ToQColor(color));
    }

    // Draws a run of glyphs with one font, colour and angle. Positions are kept relative to the
    // first origin, so the whole run is placed by one point or one transform.
    void DoGlyphRun(const GlyphRun& run) override
    {
        if (!Ready() || run.text.empty()) {
            return;
        }
        const SizedFont& font = FontFor(run.font);
        if (!font.raw.isValid()) {
            return;
        }
        m_glyphs.clear();
        m_positions.clear();
        const PointD o = run.origins.front();
        // Upright runs (nearly all) skip the library calls; at zero their
        // answers are exact.
        const bool upright = run.angle == 0.0;
        const double c = upright ? 1.0 : std::cos(run.angle);
        // On the upright path the angle is zero, so it stands in for sin(0).
        const double s = upright ? run.angle : std::sin(run.angle);
        ForEachChar(run.text, [&](size_t i, char32_t ch) {
            const quint32 glyph = font.GlyphOf(ch).index;
            // The index counts UTF-16 units, the same units that index run.origins. Characters
            // beyond the origins, and control characters that map to glyph 0, are skipped.
            if (i >= run.origins.size() || (glyph == 0 && ch < 0x20)) {
                return; // controls have no outline
            }
            // Into the run's frame: x along the baseline, y down from it.
            const double dx = run.origins[i].x - o.x, dy = run.origins[i].y - o.y;
            m_glyphs.append(glyph);
            // Each offset from the first origin is turned by the run's angle, and its x is divided
            // by the stretch to undo the x scale the painter applies below. Example: upright,
            // stretch 1, origins (100,50) and (130,50) give positions (0,0) and (30,0), drawn at
            // (100,50).
            m_positions.append(QPointF((dx * c - dy * s) / font.stretch, dx * s + dy * c));
        });
        QGlyphRun glyphRun;
        // A PDF writer or a printer keeps the run as text with the font
        // embedded; screens and images draw from the file's own raw font.
        const bool keepText = m_painter->paintEngine() && m_painter->paintEngine()->type() == QPaintEngine::Pdf;
        glyphRun.setRawFont(keepText ? font.Embeddable() : font.raw);
        glyphRun.setGlyphIndexes(m_glyphs);
        glyphRun.setPositions(m_positions);
        m_painter->setPen(ToQColor(run.color));
        if (run.angle == 0.0 && font.stretch == 1.0) {
            m_painter->drawGlyphRun(QPointF(o.x, o.y), glyphRun);
            return;
        }
        // save and restore keep the rotation and stretch from reaching later calls.
        m_painter->save();
        m_painter->translate(o.x, o.y);
        m_painter->rotate(-run.angle * 180.0 / 3.14159265358979323846);
        m_painter->scale(font.stretch, 1.0);
        m_painter->drawGlyphRun(QPointF(0, 0), glyphRun);
        m_painter->restore();
    }

    // False when the requested font cannot be loaded; `out` is then left unchanged.
    bool DoFontMetrics(const FontRequest& request, FontMetricsD& out) const override
    {
        const SizedFont& font = FontFor(request);
        if (!font.raw.isValid()) {
            return false;
        }
        out = font.metrics;
        return true;
    }

    void DoAdvances(const FontRequest& request, std::u16string_view text, std::vector<double>& out) const override
    {
        // Every UTF-16 unit gets a slot. The second unit of a surrogate pair stays 0, because
        // ForEachChar reports the pair at its first unit.
        out.assign(text.size(), 0.0);
        const SizedFont& font = FontFor(request);
        ForEachChar(text, [&](size_t i, char32_t c) { out[i] = font.GlyphOf(c).advance; });
    }

    // Blits a source rectangle of the bitmap into the destination rectangle (x, y, w, h) placed by
    // toDevice. It returns false only when no painter is active.
    bool DoBitmap(const Bitmap& src, const RECT& srcRect, double x, double y, double w, double h, const XFORM& toDevice,
        const BlitOptions& options) override
    {
        if (!Ready()) {
            return false;
        }
        bool alpha = src.HasAlpha();
        // For alpha blends, the blend's AC_SRC_ALPHA flag decides whether the source alpha counts,
        // not the bitmap's own flag.
        if (options.kind == BlitKind::Alpha) {
            alpha = (options.blend.AlphaFormat & AC_SRC_ALPHA) != 0;
        }
        QImage image = Wrap(src, alpha);
        QRect from(srcRect.left, srcRect.top, srcRect.right - srcRect.left, srcRect.bottom - srcRect.top);
        if (options.kind == BlitKind::Transparent) {
            // Pixels of the transparent colour leave the destination alone.
            QImage masked(from.size(), QImage::Format_ARGB32_Premultiplied);
            // The key is the transparent colour as opaque ARGB, in the same layout as the bitmap's
            // pixels.
            const QRgb key = 0xFF000000u | (GetRValue(options.transparent) << 16)
                | (GetGValue(options.transparent) << 8) | GetBValue(options.transparent);
            for (int row = 0; row < from.height(); ++row) {
                const std::uint32_t* s = src.Row(from.top() + row) + from.left();
                auto* d = reinterpret_cast<QRgb*>(masked.scanLine(row));
                for (int col = 0; col < from.width(); ++col) {
                    // The source alpha byte is forced to opaque before the comparison, so only the
                    // colour decides. Matching pixels become 0, fully transparent, and leave the
                    // destination unchanged.
                    const std::uint32_t p = s[col] | 0xFF000000u;
                    d[col] = p == key ? 0 : p;
                }
            }
            image = masked;
            // The masked copy holds only the source rectangle, so the rectangle now starts at its
            // origin.
            from = QRect(QPoint(0, 0), from.size());
        }
        m_painter->save();
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, options.stretchMode == HALFTONE);
        // Without raster operations, as in a PDF engine, SRCAND, SRCPAINT and SRCINVERT are drawn
        // with the default source-over composition.
        const bool rasterOps = m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
        if (options.kind == BlitKind::Alpha) {
            m_painter->setOpacity(options.blend.SourceConstantAlpha / 255.0);
        } else if (options.kind == BlitKind::Copy && rasterOps) {
            switch (options.rop) {
            case SRCAND:
                m_painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
                break;
            case SRCPAINT:
                m_painter->setCompositionMode(QPainter::RasterOp_SourceOrDestination);
                break;
            case SRCINVERT:
                m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
                break;
            default:
                if (alpha) {
                    // A plain copy of an alpha image replaces the destination pixels, alpha
                    // included, instead of blending onto them.
                    m_painter->setCompositionMode(QPainter::CompositionMode_Source);
                }
                break;
            }
        }
        // With a scale-and-offset transform, the corners are rounded to whole device pixels with
        // floor(v + 0.5). Example: x 10.4, w 20, scale 1, offset 0 give x0 10 and x1 30, a width
        // of 20. With a scale of -1 and an offset of 100, x 10 and w 20 give x0 90 and x1 70, so
        // the target starts at 70 and the image is flipped horizontally.
        if (toDevice.eM12 == 0.0 && toDevice.eM21 == 0.0) {
            const double x0 = std::floor(x * toDevice.eM11 + toDevice.eDx + 0.5);
            const double x1 = std::floor((x + w) * toDevice.eM11 + toDevice.eDx + 0.5);
            const double y0 = std::floor(y * toDevice.eM22 + toDevice.eDy + 0.5);
            const double y1 = std::floor((y + h) * toDevice.eM22 + toDevice.eDy + 0.5);
            const QRectF target(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
            if (x1 < x0 || y1 < y0) {
                image = image.copy(from).mirrored(x1 < x0, y1 < y0);
                from = QRect(QPoint(0, 0), image.size());
            }
            m_painter->drawImage(target, image, QRectF(from));
        } else {
            // Rotation or shear: the painter takes the whole transform and draws in the caller's
            // coordinates, and the restore below removes it.
            m_painter->setTransform(
                QTransform(toDevice.eM11, toDevice.eM12, toDevice.eM21, toDevice.eM22, toDevice.eDx, toDevice.eDy));
            m_painter->drawImage(QRectF(x, y, w, h), image, QRectF(from));
        }
        m_painter->restore();
        return true;
    }

    // DSTINVERT inverts each destination pixel in the region whatever colour is filled. Engines
    // without raster operations draw nothing for it, and other raster operations go to the base
    // class.
    void DoPatBlt(const Region& area, std::uint32_t rop) override
    {
        if (!Ready()) {
            return;
        }
        if (rop == DSTINVERT) {
            if (!m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes)) {
                return;
            }
            m_painter->save();
            m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
            for (const auto& r : area.Rects()) {
                m_painter->fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::black);
            }
            m_painter->restore();
            return;
        }
        DeviceContext::DoPatBlt(area, rop);
    }

    void DoClipChanged() override
    {
        if (!Ready()) {
            return;
        }
        // Clipping is never switched off: once it was, Qt ignores a region
        // of several rectangles set later, and everything drawn after it
        // would cover the whole surface. No clip is a clip to the surface.
        const auto& clip = ClipRegion();
        QRegion region;
        if (!clip) {
            const QPaintDevice* device = m_painter->device();
            // Example: with no clip on an A4 page at 300 dpi, the region is the single rectangle
            // 0, 0, 2480 by about 3508.
            region = QRegion(0, 0, device ? device->width() : 0, device ? device->height() : 0);
        } else {
            const auto rects = clip->Rects();
            std::vector<QRect> q;
            q.reserve(rects.size());
            for (const auto& r : rects) {
                q.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
            }
            region.setRects(q.data(), static_cast<int>(q.size()));
        }
        // An empty clip region still clips everything away.
        const QTransform transform = m_painter->transform();
        // Clip rectangles are in device pixels, so the transform is cleared while the region is
        // set, which keeps it from being mapped, and then put back.
        m_painter->resetTransform();
        m_painter->setClipRegion(region);
        m_painter->setTransform(transform);
    }

    void DoBitmapSelected() override { AttachBitmap(); }

    std::unique_ptr<DeviceContext> DoCreateCompatibleDC() override
    {
        // The memory context copies these caps with the printer flag off, so its hatches use
        // one-pixel cells (HatchCell) even when made from a printer context.
        DeviceCaps caps = Caps();
        caps.printer = false;
        return std::make_unique<QtDC>(caps);
    }

private:
    // Printer contexts before their first page, memory contexts without a bitmap, and contexts
    // whose painter has ended all report not ready, and the drawing hooks then do nothing.
    bool Ready() const { return m_painter && m_painter->isActive(); }

    void Prepare()
    {
        if (!Ready()) {
            return;
        }
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
        m_painter->resetTransform();
    }

    // Binds the painter to the bitmap now selected. The previous painter is ended first, because
    // its surface is about to be replaced.
    void AttachBitmap()
    {
        if (m_own && m_own->isActive()) {
            m_own->end();
        }
        const auto& bitmap = GetSelectedBitmap();
        if (!bitmap) {
            // With no bitmap selected, m_painter still points at the ended painter, and Ready
            // reports it as inactive.
            return;
        }
        m_surface = WrapMutable(*bitmap, bitmap->HasAlpha());
        m_own = std::make_unique<QPainter>(&m_surface);
        m_painter = m_own.get();
        Prepare();
        DoClipChanged();
    }

    // Hatched brushes become texture brushes. The background is filled only in OPAQUE mode, and
    // the texture is placed by the context's brush origin. Any other brush is drawn as its solid
    // colour.
    void SetBrush(const Brush& brush)
    {
        if (brush.style == BS_HATCHED) {
            std::optional<COLORREF> bk;
            if (GetBkMode() == OPAQUE) {
                bk = GetBkColor();
            }
            const int cell = HatchCell(Caps());
            // The background flag is part of the key, so a transparent hatch and one with a black
            // background are cached separately. The cell is part of it too, so each resolution
            // gets its own texture.
            const auto key = std::make_tuple(brush.hatch, brush.color, bk.has_value(), bk.value_or(0), cell);
            auto it = m_hatches.find(key);
            if (it == m_hatches.end()) {
                it = m_hatches.emplace(key, QBrush(HatchTexture(brush.hatch, brush.color, bk, cell))).first;
            }
            const POINT org = GetBrushOrg();
            m_painter->setBrushOrigin(org.x, org.y);
            m_painter->setBrush(it->second);
            return;
        }
        m_painter->setBrush(ToQColor(brush.color));
    }

    // Calls f(index, code point) for each character; a surrogate pair
    // counts at its first unit, its second unit is skipped.
    template <typename F> static void ForEachChar(std::u16string_view text, F f)
    {
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t cp = text[i];
            const size_t at = i;
            // Example: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, reported once
            // at the index of D83D. A surrogate without its partner is passed on as it stands.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            f(at, cp);
        }
    }

    // A document printed to a PDF file is written into a new file beside it,
    // which takes the file's place once the document ended whole: a print
    // cancelled or failed on the way leaves the file that was there as it
    // was, and no half document under its name.
    bool BeginPdfFile()
    {
        // Other output formats, or a printer with no file name, write directly and have no
        // temporary file.
        if (m_printer->outputFormat() != QPrinter::PdfFormat || m_printer->outputFileName().isEmpty()) {
            return true;
        }
        m_pdfTarget = m_printer->outputFileName();
        m_pdfFile = std::make_unique<pio::AtomicFile>();
        // Clears the problem left by an earlier document, so a fresh document starts with none.
        m_fileProblem = {};
        std::string error;
        const std::string target = QFile::encodeName(m_pdfTarget).toStdString();
        if (!m_pdfFile->Open(target, error)) {
            const int code = m_pdfFile->ErrorCode();
            m_pdfFile.reset();
            struct stat info = {};
            // A dangling link is identified by the path itself, whatever error code the open
            // returned: lstat finds a link, and stat fails with ENOENT.
            if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(target.c_str(), &info) != 0
                && errno == ENOENT) {
                // A link to a file that is not there: the writer does not
                // follow it, as no writer of this system does.
                m_fileProblem = {PrintFileProblem::kLinkToNothing, error};
            } else if (code == EACCES || code == EPERM || code == EROFS) {
                m_fileProblem = {PrintFileProblem::kFolderRefusesNewFile, error};
            } else {
                m_fileProblem = {PrintFileProblem::kOther, error};
            }
            return false;
        }
        // From here until EndPdfFile the printer writes to the temporary path; the name the caller
        // set is kept in m_pdfTarget.
        m_printer->setOutputFileName(QFile::decodeName(m_pdfFile->TemporaryPath().c_str()));
        return true;
    }
    // The new file in place of the old one (keep), or gone; the printer
    // names its file again. False when it could not take the file's place.
    bool EndPdfFile(bool keep)
    {
        // Returns true when there is nothing to finish: no PDF document or an already finished
        // one.
        if (!m_pdfFile) {
            return true;
        }
        // The printer gets back its original name in every case, so the caller sees the name it
        // set.
        m_printer->setOutputFileName(m_pdfTarget);
        std::string error;
        // Commit is tried only when keep is true. Otherwise the AtomicFile is released without a
        // commit, and the temporary file goes with it.
        const bool kept = keep && m_pdfFile->Commit(error);
        if (keep && !kept) {
            m_fileProblem = {PrintFileProblem::kOther, error};
        }
        m_pdfFile.reset();
        return kept || !keep;
    }

public:
    // Read through PrintFileProblemOf, which callers use after StartPage fails.
    const PrintFileProblem& FileProblem() const { return m_fileProblem; }

private:
    // Set for image, memory and printer contexts; left empty when the painter is borrowed.
    std::unique_ptr<QPainter> m_own;
    // Either the borrowed painter or m_own.get(). Null for a printer context outside its pages and
    // for a memory context before a bitmap.
    QPainter* m_painter = nullptr;
    // Null for every context that is not a printer, and each document call checks it first.
    QPrinter* m_printer = nullptr;
    // Present only from a PDF document's first StartPage until EndDoc, AbortDoc or destruction.
    std::unique_ptr<pio::AtomicFile> m_pdfFile;
    // The file name the caller gave the printer, restored by EndPdfFile.
    QString m_pdfTarget;
    PrintFileProblem m_fileProblem;
    bool m_inDoc = false;
    // Pages started in the current document; zero makes StartPage begin the painter.
    int m_pages = 0;
    // Wraps the selected bitmap's memory, so the owned painter draws straight into the bitmap.
    QImage m_surface;
    // Scratch buffers cleared and refilled on each call, so their memory is reused from one call
    // to the next.
    std::vector<QPointF> m_points;
    std::vector<QPoint> m_ipoints;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
    // Hatch brushes by style, colour, background flag, background colour and cell size; entries
    // stay for the context's lifetime.
    std::map<std::tuple<int, COLORREF, bool, COLORREF, int>, QBrush> m_hatches;
};

} // namespace

// For screens and images: the drawable area is the whole device, so there are no physical offsets,
// and pixels are always counted as 32 bits.
DeviceCaps CapsOf(const QPaintDevice& device)
{
    DeviceCaps caps;
    caps.logPixelsX = device.logicalDpiX();
    caps.logPixelsY = device.logicalDpiY();
    caps.horzRes = caps.physicalWidth = device.width();
    caps.vertRes = caps.physicalHeight = device.height();
    caps.bitsPixel = 32;
    return caps;
}

std::unique_ptr<DeviceContext> CreatePainterDC(QPainter& painter, const DeviceCaps& caps)
{
    return std::make_unique<QtDC>(&painter, caps);
}

std::unique_ptr<DeviceContext> CreateImageDC(QImage& image, int dpi)
{
    DeviceCaps caps = CapsOf(image);
    // A dpi of zero or less keeps the image's own logical dpi.
    if (dpi > 0) {
        caps.logPixelsX = caps.logPixelsY = dpi;
    }
    return std::make_unique<QtDC>(image, caps);
}

std::unique_ptr<DeviceContext> CreateMemoryDC(int dpi)
{
    DeviceCaps caps;
    // There are no sizes yet; the context only draws once a bitmap is selected.
    caps.logPixelsX = caps.logPixelsY = dpi;
    return std::make_unique<QtDC>(caps);
}

std::unique_ptr<DeviceContext> CreatePrinterDC(QPrinter& printer)
{
    DeviceCaps caps;
    FillPrinterCaps(printer, caps);
    return std::make_unique<QtDC>(printer, caps);
}

PrintFileProblem PrintFileProblemOf(const DeviceContext& dc)
{
    const auto* qt = dynamic_cast<const QtDC*>(&dc);
    // Contexts of any other class report a default problem, the same kNone kind a fresh QtDC
    // holds.
    return qt ? qt->FileProblem() : PrintFileProblem {};
}

QImage ToQImage(const Bitmap& bitmap)
{
    // copy() gives the image its own pixels, so it outlives the bitmap.
    return Wrap(bitmap, bitmap.HasAlpha()).copy();
}

std::shared_ptr<Bitmap> FromQImage(const QImage& image)
{
    if (image.isNull()) {
        return nullptr;
    }
    const bool alpha = image.hasAlphaChannel();
    // The image is converted to the bitmap's 32-bit layout, premultiplied when it has alpha, and
    // rows are copied one at a time because the two strides can differ.
    const QImage source = image.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    std::shared_ptr<Bitmap> bitmap = Bitmap::Create(source.width(), source.height(), 0);
    // A null image, or a bitmap that cannot be created, yields nullptr.
    if (!bitmap) {
        return nullptr;
    }
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        std::copy(row, row + source.width(), bitmap->Row(y));
    }
    bitmap->SetHasAlpha(alpha);
    return bitmap;
}

} // namespace pgdi
