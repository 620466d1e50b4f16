/*
 * Lays a formatted text out for drawing and editing. Layout rebuilds the model's character records
 * from its runs, measures them through the owner's measuring context, breaks them into lines
 * within the text area, gives the lines heights and baselines, and aligns them horizontally and
 * vertically under the scroll offset. Draw lays out afresh on every call, lets the scroll bar or
 * the caret settle the offset of multi-line control text, paints glyph runs, selection, caret and
 * decorations, then numbers the lines. The editor's hit tests read those numbers and positions, so
 * they reflect the last drawing. Font metrics and glyph widths are cached per font markup.
 */
#include "filler/view/formatted_text_layout.h"

#include "filler/document/colour.h"
#include "filler/model/text_helpers.h"
#include "platform/gdi/device_context.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

int Trunc(double v)
{
    return TruncateToInt(v);
}

// The platform font of a text font at an em height in pixels.
pgdi::LOGFONT LogFontOf(const CTextFont& font, double emPixels)
{
    pgdi::LOGFONT lf;
    // The em is rounded, capped at 1e6 and kept at least 1, then negated as the font's height.
    lf.lfHeight = -std::max(1, static_cast<int>(std::lround(std::min(emPixels, 1e6))));
    lf.lfWeight = font.bold ? pgdi::FW_BOLD : pgdi::FW_NORMAL;
    lf.lfItalic = font.italic;
    lf.lfFaceName = font.face;
    return lf;
}

// Em pixels at 96 dpi of an em size in points.
double EmPixels(double emPoints)
{
    // For example, 12 points give 16 pixels.
    return emPoints * 96.0 / 72.0;
}

} // namespace

CTextLayout::CTextLayout(ITextOwner& owner, CTextModel& model, const CTextSelection& selection)
    : m_owner(owner)
    , m_model(model)
    , m_selection(selection)
{
}

void CTextLayout::MeasureFont(CTextFont& font)
{
    if (!font.metrics) {
        // Metrics are shared per font markup. A font without metrics takes the cached entry for
        // its markup, creating it when empty.
        std::shared_ptr<CTextFont::Metrics>& shared = m_metrics[font.markup];
        if (!shared) {
            // Past kMaxMeasuredFonts entries the cache is emptied and restarted with this font's
            // metrics. Fonts already holding their shared_ptr keep their metrics; later lookups
            // measure again.
            if (m_metrics.size() > kMaxMeasuredFonts) {
                m_metrics.clear();
                font.metrics = std::make_shared<CTextFont::Metrics>();
                m_metrics.insert(font.markup, font.metrics);
            } else {
                shared = std::make_shared<CTextFont::Metrics>();
                font.metrics = shared;
            }
        } else {
            font.metrics = shared;
        }
    }
    CTextFont::Metrics& metrics = *font.metrics;
    if (!metrics.measured) {
        metrics.measured = true;
        pgdi::DeviceContext& dc = m_owner.MeasuringDC();
        // The font is selected at six times the em and the results are divided by six, which keeps
        // more of the fraction that whole-pixel metrics would drop.
        const pgdi::LOGFONT old = dc.SelectObject(LogFontOf(font, 6.0 * EmPixels(font.emPoints)));
        pgdi::TEXTMETRIC tm;
        if (dc.GetTextMetrics(&tm)) {
            const double spacing = tm.tmHeight + tm.tmExternalLeading;
            const double resolution = dc.Caps().logPixelsY > 0 ? dc.Caps().logPixelsY : 96;
            // The height is converted from the context's vertical resolution to 96 dpi. For
            // example, tmHeight 90 with external leading 6 at 96 dpi gives spacing 96 and height
            // 16.
            metrics.height = spacing / 6.0 * 96.0 / resolution;
            // For example, em 12, spacing 96 and descent 24 give 12*96/72 = 16. The result is 0
            // when the descent is not below the spacing.
            metrics.baselineMeasure = spacing > tm.tmDescent ? font.emPoints * spacing / (spacing - tm.tmDescent) : 0.0;
        }
        dc.SelectObject(old);
    }
    // Copied into the font on every call, including when the metrics were already measured.
    font.height = metrics.height;
    font.baselineMeasure = metrics.baselineMeasure;
}

double CTextLayout::CharWidth(CTextFont& font, char32_t code)
{
    MeasureFont(font);
    // Widths are cached per code point in the shared metrics. A miss measures the code point's
    // UTF-16 text at six times the em and sums its advances (two for a surrogate pair), then
    // scales back by six and to 96 dpi horizontally.
    QHash<char32_t, double>& widths = font.metrics->widths;
    const auto found = widths.constFind(code);
    if (found != widths.constEnd()) {
        return *found;
    }
    pgdi::DeviceContext& dc = m_owner.MeasuringDC();
    const pgdi::LOGFONT old = dc.SelectObject(LogFontOf(font, 6.0 * EmPixels(font.emPoints)));
    const QString text = TextOfCode(code);
    double width = 0;
    for (double a :
        dc.CharAdvances(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))) {
        width += a;
    }
    dc.SelectObject(old);
    const double resolution = dc.Caps().logPixelsX > 0 ? dc.Caps().logPixelsX : 96;
    width = width / 6.0 * 96.0 / resolution;
    widths.insert(code, width);
    return width;
}

// ---- layout ----------------------------------------------------------------

void CTextLayout::Layout()
{
    // Each step reads what the one before wrote. The records and lines start empty, the areas give
    // the break width, the widths give the breaks, the breaks give the lines' heights and
    // paragraphs, and alignment and the vertical offset come last.
    m_model.Chars().clear();
    m_lines.clear();
    ComputeTextAreas();
    MeasureCharacters();
    BreakLines(m_textArea.width());
    PlaceLines();
    AlignLines();
    AlignVertically(m_controlRect.height());
    m_model.RestoreBreakMarkup();
}

bool CTextLayout::Overflows(double height) const
{
    // For a multi-line text, overflow means the laid-out height reaches the given height. For a
    // single line, it means records were left after the line, which holds what fits plus the first
    // record that did not.
    if (m_model.IsMultiline()) {
        return m_textHeight >= height;
    }
    qsizetype placed = 0;
    for (const CTextLine& line : m_lines) {
        placed += line.count;
    }
    return placed < qsizetype(m_model.Chars().size());
}

void CTextLayout::ComputeTextAreas()
{
    const QRectF r = m_owner.ControlRect();
    m_controlRect = r;
    // Without a style class there is no padding and the text area is empty, so BreakLines gets a
    // width of 0.
    if (!m_owner.HasStyleClass()) {
        m_paddedArea = r;
        m_textArea = QRectF();
        m_leftPadding = m_rightPadding = m_topPadding = 0;
        m_verticalAlign = kTop;
        return;
    }
    const QString valign = m_owner.StyleAttribute(QStringLiteral("vertical-align"));
    // Only "middle" and "bottom" are recognised; any other value aligns to the top.
    m_verticalAlign = valign == u"middle" ? kMiddle : valign == u"bottom" ? kBottom : kTop;
    const double dpi = m_owner.ScreenDpi();
    auto padding = [&](const char* name) {
        const QString v = m_owner.StyleAttribute(QString::fromLatin1(name));
        // Padding lengths are converted at the screen's dpi and saturated at 1e6.
        return v.isEmpty() ? 0.0 : SaturatePixels(LengthToPixels(v, dpi), 1e6);
    };
    double t = padding("padding-top");
    double l = padding("padding-left");
    double rr = padding("padding-right");
    // An opener stands inside the field's right end on the screen: the
    // text keeps clear of it.
    if (m_owner.HasOpenerInside() && !m_printing) {
        rr += 17;
    }
    auto area = [&](double top, double left, double right) {
        // x moves by left plus half of left+right, and y by top plus half of top; the width loses
        // both side paddings and the height only the top one. For example, control (0,0,100,20)
        // with top 2, left 4 and right 6 gives (9,3,90,18).
        return QRectF(
            r.x() + left + (left + right) / 2, r.y() + top + top / 2, r.width() - left - right, r.height() - top);
    };
    m_paddedArea = area(t, l, rr);
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    // Half of each border width, turned into page units by the zoom, widens the paddings for the
    // text area only; the padded area excludes borders.
    t += m_owner.BorderWidth(0) / 2 / zoom;
    l += m_owner.BorderWidth(1) / 2 / zoom;
    rr += m_owner.BorderWidth(2) / 2 / zoom;
    m_textArea = area(t, l, rr);
    // The stored paddings include the border share, and Draw, alignment and CharBoxes offset by
    // them.
    m_topPadding = t;
    m_leftPadding = l;
    m_rightPadding = rr;
}

void CTextLayout::MeasureCharacters()
{
    const CTextParagraph* previousParagraph = nullptr;
    qsizetype total = 0;
    for (size_t r = 0; r < m_model.Runs().size(); ++r) {
        const CTextRun& run = m_model.Runs()[r];
        // Between runs of different paragraphs a break record is inserted: hard, a line end, no
        // text, carrying the new run's paragraph and font. The first run gets none.
        if (r > 0 && run.paragraph != previousParagraph) {
            CTextChar brk;
            brk.paragraph = run.paragraph;
            brk.font = run.font;
            brk.lineEnd = brk.noText = brk.hardBreak = true;
            m_model.Chars().push_back(brk);
        }
        previousParagraph = run.paragraph;
        CTextFont& font = *run.font;
        MeasureFont(font);
        const bool smallCaps = font.values[CTextFont::kVariant] == u"smallcaps";
        std::vector<char32_t> codes;
        ForEachCodePoint(run.text, [&](char32_t c) { codes.push_back(c); });
        total += static_cast<qsizetype>(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            CTextChar c;
            c.paragraph = run.paragraph;
            c.font = run.font;
            c.code = codes[i];
            if (c.code == u'\t') {
                c.code = u' ';
                c.tab = true;
            }
            // A fixed cell width wins. Otherwise the shown glyph is measured: '*' for a password,
            // the capital for small caps, and a space for a tab, whose width BreakLines sets
            // again.
            if (font.cellWidth != 0) {
                c.width = static_cast<float>(font.cellWidth);
            } else {
                char32_t shown = codes[i] == u'\t' ? U' ' : codes[i];
                if (m_model.IsPassword()) {
                    shown = U'*';
                } else if (smallCaps) {
                    shown = QChar::toUpper(shown);
                }
                c.width = static_cast<float>(CharWidth(font, shown));
            }
            // Letter spacing widens every record of a run except its last.
            if (font.letterSpacing != 0 && i + 1 < codes.size()) {
                c.width += static_cast<float>(font.letterSpacing);
            }
            c.height = static_cast<float>(font.height);
            m_model.Chars().push_back(c);
        }
    }
}

double CTextLayout::TabStop(const CTextParagraph& p, int n) const
{
    if (n < static_cast<int>(p.tabStops.size())) {
        return p.tabStops[n];
    }
    // Past the listed stops, stops are evenly spaced. For example, with stops {50,100}, lastStop
    // 100, interval 40 and commas 0, base is 2, so stop 2 is 160 and stop 3 is 200.
    const double base = std::trunc(p.lastStop / p.tabInterval) - p.commas;
    return (base + n) * p.tabInterval;
}

double CTextLayout::TabWidth(const CTextParagraph* p, int& counter, double x) const
{
    // Without a paragraph, or with an interval that is not positive, a tab is 0 wide. The callers
    // pass a counter starting at 0, which advances past the listed stops that are not beyond x.
    if (!p || !(p->tabInterval > 0)) {
        return 0.0;
    }
    while (counter < static_cast<int>(p->tabStops.size()) && !(TabStop(*p, counter) > x)) {
        ++counter;
    }
    if (counter >= static_cast<int>(p->tabStops.size()) && !(TabStop(*p, counter) > x)) {
        // Beyond the list the stops are evenly spaced: find the first one
        // past x directly instead of stepping through them.
        const double base = std::trunc(p->lastStop / p->tabInterval) - p->commas;
        // For example, with those stops and x 170, n = floor(4.25) - 2 + 1 = 3; stop 3 is 200, so
        // the tab is 30 wide. The clamp keeps a huge x from overflowing the counter.
        const double n = std::floor(x / p->tabInterval) - base + 1;
        counter = std::max(counter, static_cast<int>(std::clamp(n, 0.0, 2e9)));
        while (!(TabStop(*p, counter) > x) && counter < INT32_MAX) {
            ++counter;
        }
    }
    // The tab's width is the distance from x to the first stop past it, never negative.
    return std::max(0.0, TabStop(*p, counter) - x);
}

void CTextLayout::BreakLines(double width)
{
    const bool multi = m_model.IsMultiline();
    CTextLine line;
    line.first = 0;
    double x = 0;
    bool noSpaceYet = true;
    const qsizetype n = static_cast<qsizetype>(m_model.Chars().size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        CTextChar& c = m_model.Chars()[i];
        // Only a plain blank counts as a word boundary; tabs and break records do not.
        if (c.code == u' ' && !c.noText && !c.tab) {
            noSpaceYet = false;
        }
        c.x = static_cast<float>(x);
        ++line.count;
        int counter = 0;
        // This is the record's right edge; a tab's width comes from the stops at its x.
        double end = x + (c.tab ? TabWidth(c.paragraph, counter, x) : c.width);
        bool brk = false;
        if (!multi) {
            // One line: it ends after the first character that does not fit.
            brk = i + 1 < n && end > width;
        } else {
            double sum = end;
            for (qsizetype j = i + 1; j < n; ++j) {
                const CTextChar& next = m_model.Chars()[j];
                int nextCounter = 0;
                sum += next.tab ? TabWidth(next.paragraph, nextCounter, sum) : next.width;
                const bool fits = sum <= width;
                // Looking ahead from each record over the rest of the next word: once the line has
                // a blank, the record breaks when that word would pass the width. Without a blank,
                // only the very next record decides. For example, with width 55 and records 10
                // wide, at the blank of "aaa bbb" (end 40) "bb" reaches 60, so the line breaks
                // after the blank.
                if (!fits && (!noSpaceYet || j == i + 1)) {
                    brk = true;
                    break;
                }
                if (noSpaceYet || next.code == u' ' || next.tab) {
                    // Without a blank on the line only the first character
                    // can decide; a blank ends the word.
                    break;
                }
            }
        }
        // A hard break or a decided break ends the line after this record and resets x and the
        // blank flag.
        if (!brk && !c.hardBreak) {
            if (c.tab) {
                // The tab keeps the width up to its stop, so later records start there.
                c.width = static_cast<float>(end - x);
            }
            if (c.paragraph) {
                line.paragraph = c.paragraph;
            }
            x = c.x + c.width;
        } else {
            noSpaceYet = true;
            if (!multi) {
                ++i;
                break;
            }
            c.lineEnd = true;
            m_lines.push_back(line);
            line = CTextLine();
            line.first = i + 1;
            x = 0;
        }
    }
    if (!multi && i < n) {
        // What did not fit belongs to no line.
        for (qsizetype j = i; j < n; ++j) {
            m_model.Chars()[j].line = 0;
        }
    }
    // The last line is pushed even when empty, so there is always at least one line.
    m_lines.push_back(line);
}

void CTextLayout::PlaceLines()
{
    double y = 0;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        CTextLine& line = m_lines[l];
        double height = 0;
        double baseline = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_model.Chars()[i];
            CTextFont& font = *c.font;
            MeasureFont(font);
            double h = font.height;
            // A line's height is the largest of its records' heights: the font height, or the
            // paragraph's line height as a factor of it or a fixed value. For example, factor 1.5
            // with font height 16 gives 24.
            if (c.paragraph) {
                h = c.paragraph->lineHeightIsFactor ? c.paragraph->lineHeightValue * font.height
                                                    : c.paragraph->lineHeightValue;
            }
            height = std::max(height, h);
            baseline = std::max(baseline, font.baselineMeasure);
        }
        line.height = static_cast<float>(height);
        line.baseline = static_cast<float>(baseline);
        line.y = static_cast<float>(y);
        if (line.count > 0) {
            const CTextChar& lastChar = m_model.Chars()[line.first + line.count - 1];
            // An empty line keeps its default width.
            line.width = lastChar.x + lastChar.width;
        }
        y += height;
    }
    for (size_t l = 0; l < m_lines.size(); ++l) {
        // The last line, or one followed by a line of another paragraph, ends its paragraph;
        // justification skips such lines.
        m_lines[l].lastOfParagraph = l + 1 == m_lines.size() || m_lines[l + 1].paragraph != m_lines[l].paragraph;
    }
}

void CTextLayout::AlignLines()
{
    for (CTextLine& line : m_lines) {
        if (!line.paragraph || line.count == 0) {
            continue;
        }
        const CTextParagraph::Alignment align = line.paragraph->alignment;
        if (align == CTextParagraph::kLeft || (align == CTextParagraph::kJustify && line.lastOfParagraph)) {
            continue;
        }
        const CTextChar& last = m_model.Chars()[line.first + line.count - 1];
        double b = last.x;
        // A trailing plain blank is left out of the line's width, so alignment goes by the last
        // visible character.
        if (!(last.code == u' ' && !last.tab)) {
            b += last.width;
        }
        // The free space is taken from the control's width minus the paddings. For example, width
        // 100, paddings 4 and 6, and a right edge of 60 give 30: right alignment shifts by 30,
        // centring by 15.
        const double free = m_controlRect.width() - b - m_leftPadding - m_rightPadding;
        if (align == CTextParagraph::kRight || align == CTextParagraph::kCenter) {
            const double shift = align == CTextParagraph::kRight ? free : free / 2;
            for (qsizetype i = line.first; i < line.first + line.count; ++i) {
                m_model.Chars()[i].x += static_cast<float>(shift);
            }
            continue;
        }
        auto isSpace = [](const CTextChar& c) { return c.code == u' ' && !c.tab && !c.noText && !c.lineEnd; };
        int spaces = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            spaces += isSpace(m_model.Chars()[i]) ? 1 : 0;
        }
        if (spaces == 0) {
            continue;
        }
        // Justification spreads the free space equally over the plain inner blanks. Each record
        // moves by what the blanks before it gained; for example, 30 free over 3 blanks widens
        // each blank by 10.
        const double d = free / spaces;
        double sum = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_model.Chars()[i];
            c.x += static_cast<float>(sum);
            if (isSpace(c)) {
                c.width += static_cast<float>(d);
                sum += d;
            }
        }
    }
}

void CTextLayout::AlignVertically(double height)
{
    m_textHeight = 0;
    for (const CTextLine& line : m_lines) {
        m_textHeight += line.height;
    }
    // The middle offset takes half the spare height and the bottom offset all of it. For example,
    // height 50 and text 30 give 10 and 20; a text taller than the area gives a negative offset.
    const double c = m_verticalAlign == kMiddle ? (height - m_textHeight) / 2
        : m_verticalAlign == kBottom            ? height - m_textHeight
                                                : 0;
    const double s = m_scroller.offset;
    int number = 0;
    for (CTextLine& line : m_lines) {
        // unscrolledY keeps the position before scrolling, which the caret-following arithmetic
        // uses.
        line.unscrolledY = static_cast<float>(line.y + c);
        line.y = static_cast<float>(line.y + c - s);
        m_scroller.largestLineHeight = std::max(m_scroller.largestLineHeight, line.height);
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            m_model.Chars()[i].y += static_cast<float>(c - s);
            // Records are counted from 1, so this catches record caret-1 and gives the top of its
            // line; a caret of 0 sets nothing.
            if (++number == m_selection.caret) {
                m_scroller.caretLineTop = line.unscrolledY;
            }
        }
    }
}

// ---- drawing ---------------------------------------------------------------

void CTextLayout::UpdateScrollBar()
{
    CTextScroller& s = m_scroller;
    // Of a text laid out in part, the whole's height as estimated.
    const double textHeight = std::min(m_textHeight * m_wholeFactor, double(std::numeric_limits<int>::max() / 2));
    // For example, 200 laid out from a start of a quarter of the whole (factor 4) counts as 800.
    // The value is capped at half the int range.
    s.scrollNeeded = m_textArea.height() < textHeight;
    s.overflow = s.scrollNeeded ? static_cast<float>(textHeight - m_textArea.height()) : 0.0f;
    double offset = s.offset;
    std::optional<int> setTo;
    if (s.followCaret) {
        const double a = m_textArea.height();
        const double b = s.largestLineHeight;
        const double p = s.caretLineTop;
        if (a + offset - 3 * b < p) {
            offset = 3 * b + p - a;
        } else if (p < offset + b) {
            offset = p - 2 * b;
        }
        if (offset < 0) {
            offset = 0;
            s.caretLineTop = 0;
        }
        // Only while following is a position pushed to the bar; otherwise the offset is read from
        // the bar when the owner reports one.
        setTo = Trunc(offset);
    } else if (auto position = m_owner.ScrollBarPosition()) {
        offset = *position;
    }
    if (!s.scrollNeeded) {
        offset = 0;
    }
    s.offset = static_cast<float>(offset);
    const QRectF& r = m_controlRect;
    // The bar is a strip 17 wide at the control's right edge plus half the right border, as tall
    // as the control.
    const int left = Trunc(r.x() + r.width()) + Trunc(m_owner.BorderWidth(2) / 2);
    const int top = Trunc(r.y());
    const int bottom = Trunc(r.y() + r.height());
    const QRect viewRect = m_owner.PageRectToView(QRectF(left, top, 17, bottom - top));
    if (s.scrollNeeded) {
        m_owner.SyncScrollBar(true, viewRect, Trunc(textHeight), Trunc(m_textArea.height()), setTo);
        s.barShown = true;
    } else if (s.barShown) {
        m_owner.SyncScrollBar(false, viewRect, 0, 0, std::nullopt);
        s.barShown = false;
        m_owner.RequestFullRedraw();
    }
}

void CTextLayout::Draw(pgdi::DeviceContext& dc, double x, double y, double width, double height, bool highQuality)
{
    // Read before the layout, since ComputeTextAreas reserves the opener's room only on screen.
    m_printing = dc.IsPrinting();
    m_owner.DrawFrame(dc, QRectF(x, y, width, height), highQuality);
    m_model.PrepareForDrawing();
    Layout();
    if (m_owner.GetTextOwnerKind() == kControlText && m_model.IsMultiline()) {
        // The lines were placed at the offset the text had; the bar (or the
        // caret) decides the offset now, and this drawing shows it.
        const float placedAt = m_scroller.offset;
        UpdateScrollBar();
        // The difference between the offset the layout used and the one just settled moves every
        // line and record.
        if (const float shift = m_scroller.offset - placedAt; shift != 0) {
            for (CTextLine& line : m_lines) {
                line.y -= shift;
            }
            for (CTextChar& c : m_model.Chars()) {
                c.y -= shift;
            }
        }
    }
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    const double sx = m_owner.ScaleX();
    const double sy = m_owner.ScaleY();
    const double ox = x + zoom * m_leftPadding;
    const double oy = y + zoom * m_topPadding;
    const double w = width - zoom * (m_leftPadding + m_rightPadding);
    const double h = height - zoom * m_topPadding;
    m_topOffset = m_topPadding;
    m_leftOffset = m_leftPadding;

    // Coordinates reach the context in 1/64 pixels through the world
    // transform, so fractional positions and font sizes survive.
    constexpr double K = 64.0;
    const int saved = dc.SaveDC();
    dc.SetGraphicsMode(pgdi::GM_ADVANCED);
    pgdi::XFORM xf;
    xf.eM11 = static_cast<float>(1.0 / K);
    xf.eM22 = static_cast<float>(1.0 / K);
    xf.eDx = static_cast<float>(ox);
    xf.eDy = static_cast<float>(oy);
    dc.ModifyWorldTransform(xf, pgdi::MWT_LEFTMULTIPLY);
    // A glyph may overhang the text area by a few pixels, but never the
    // field's box: a line cut at its end (its last character stands partly
    // past the area) or scrolled past its start shows no more than the
    // inside of the frame's left and right sides. Lines within the area
    // keep the margin of the overhang, which costs their glyphs nothing.
    bool cut = false;
    for (const CTextLine& line : m_lines) {
        if (line.count > 0) {
            const CTextChar& first = m_model.Chars()[line.first];
            const CTextChar& last = m_model.Chars()[line.first + line.count - 1];
            cut = cut || first.x < 0 || zoom * (last.x + last.width) * sx > w;
        }
    }
    const double insideLeft = x + m_owner.BorderWidth(1) / 2 - ox;
    const double insideRight = x + width - m_owner.BorderWidth(2) - ox;
    const double clipLeft = cut ? std::max(-3.0, insideLeft) : -3.0;
    const double clipRight = cut ? std::max(clipLeft, std::min(w + 4, insideRight)) : w + 4;
    // Without a cut line, the clip runs from 3 left of the area to 4 past its width. With one, the
    // left edge moves in to the frame's inside when that lies further right, and the right edge to
    // the lesser of w+4 and the inside right, never left of the left edge.
    dc.IntersectClipRect(Trunc(clipLeft * K), 0, Trunc(clipRight * K), Trunc(h * K));
    dc.SetBkMode(pgdi::TRANSPARENT);
    dc.SetTextAlign(pgdi::TA_BASELINE | pgdi::TA_LEFT);
    dc.SetSmoothingMode(highQuality ? pgdi::SMOOTHING_ANTIALIAS : pgdi::SMOOTHING_NONE);

    auto fill = [&](double left, double top, double right, double bottom, pgdi::COLORREF colour) {
        pgdi::DevicePath path;
        path.MoveTo({left * K, top * K});
        path.LineTo({right * K, top * K});
        path.LineTo({right * K, bottom * K});
        path.LineTo({left * K, bottom * K});
        path.CloseFigure();
        dc.FillPathD(path, pgdi::CreateSolidBrush(colour));
    };
    auto caretLine = [&](double cx, double top, double bottom) {
        fill(cx, std::min(top, bottom), cx + 1, std::max(top, bottom), 0);
    };

    const int selFrom = m_selection.Start();
    const int selTo = selFrom + m_selection.Length();
    bool caretDrawn = false;
    double baseline = 0;
    int index = 0;
    double lastLineHeight = 0;
    const pgdi::COLORREF white = pgdi::RGB(255, 255, 255);
    const pgdi::COLORREF blue = pgdi::RGB(0, 0, 255);
    const CTextFont* drawnFont = nullptr;
    double drawnSize = -1;
    const CTextFont* colourFont = nullptr;
    bool transparent = false;
    pgdi::COLORREF colour = 0;
    double fontSize = 0;
    bool smallCaps = false;
    double raise = 0;
    // Neighbouring characters of one font, size and colour go to the context
    // as one run, each at its own measured place; anything drawn between two
    // characters (a selection, the caret, a line) ends the run first, so
    // what lies over what stays as it was.
    struct PendingRun {
        std::u16string text;
        std::vector<double> xs;
        double lastAdvance = 0;
        double y = 0;
        const CTextFont* font = nullptr;
        double size = 0;
        pgdi::COLORREF colour = 0;
    } run;
    std::vector<double> advances;
    auto flush = [&] {
        if (run.text.empty()) {
            return;
        }
        // The font is selected again only when the font or the size differs from the last run
        // drawn.
        if (run.font != drawnFont || run.size != drawnSize) {
            dc.SelectObject(LogFontOf(*run.font, run.size * 100.0 / 137.2 * 96.0 / 72.0 * K));
            drawnFont = run.font;
            drawnSize = run.size;
        }
        dc.SetTextColor(run.colour);
        advances.resize(run.xs.size());
        // The advances are the gaps between measured positions, and the last one is the record's
        // own width, so each glyph lands where the layout placed it.
        for (size_t k = 0; k + 1 < run.xs.size(); ++k) {
            advances[k] = run.xs[k + 1] - run.xs[k];
        }
        advances.back() = run.lastAdvance;
        dc.ExtTextOutD(run.xs.front(), run.y, run.text, advances.data());
        run.text.clear();
        run.xs.clear();
    };
    // Text wholly outside the clip leaves no ink: a margin of twice the
    // font's size holds any glyph's overhang.
    auto outsideClip = [&](double left, double right, double baseline, double size) {
        const double margin = 2 * size + 4;
        return right + margin < clipLeft || left - margin > clipRight || baseline + margin < 0 || baseline - margin > h;
    };
    for (size_t l = 0; l < m_lines.size(); ++l) {
        const CTextLine& line = m_lines[l];
        baseline = l == 0 ? line.baseline * sy : baseline + line.height * sy;
        lastLineHeight = line.height;
        const bool lastLine = l + 1 == m_lines.size();
        flush();
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_model.Chars()[i];
            const CTextFont& font = *c.font;
            // Values from the font's attributes are worked out once per change of font: colour,
            // transparency, size at the zoom (0.7 for positioned text, clamped), small caps and
            // the raise.
            if (&font != colourFont) {
                const QString& colourText = font.values[CTextFont::kColour];
                transparent = colourText.compare(u"transparent", Qt::CaseInsensitive) == 0;
                colour = ParseColorValue(colourText);
                if (colour == kColourUnknown || colour == kColourTransparent) {
                    colour = 0;
                }
                const QString& position = font.values[CTextFont::kPosition];
                fontSize = LengthToPixels(font.values[CTextFont::kSize], 96) * zoom;
                if (position != u"normal") {
                    fontSize *= 0.7;
                }
                fontSize = std::clamp(fontSize, 0.0, kMaxFontPixels * 8);
                smallCaps = font.values[CTextFont::kVariant] == u"smallcaps";
                raise = position == u"sub" ? 0.15 : position == u"super" ? -0.2 : 0.0;
                colourFont = &font;
            }
            double size = fontSize;
            char32_t shown = c.code;
            // Small caps draw a lower-case letter as its capital at 0.75 of the size, within the
            // width measured for that capital.
            if (smallCaps && QChar::toUpper(shown) != shown) {
                shown = QChar::toUpper(shown);
                size *= 0.75;
            }
            if (m_model.IsPassword()) {
                shown = U'*';
            }
            const double px = zoom * c.x * sx;
            const double right = zoom * (c.x + c.width) * sx;
            const double shift = raise != 0.0 ? line.height * raise : 0.0;
            const double py = zoom * (c.y + baseline + shift);
            // For control text and comboboxes the record's y becomes its drawn baseline, which
            // NumberLines and CharIndexAt read afterwards.
            if (m_owner.GetTextOwnerKind() == kControlText || m_owner.GetTextOwnerKind() == kControlCombobox) {
                c.y = static_cast<float>(py);
            }
            // The selection is painted only while the caret is shown; index counts caret
            // positions, not records.
            const bool selected = m_selection.caretShown && index >= selFrom && index < selTo;
            if (selected) {
                flush();
                // The selection fills from the line's top above the baseline to 3 below it, its
                // right end capped at w-1.
                fill(px, py - zoom * line.baseline, std::min(w - 1, right), py + 3, blue);
            }
            if (!c.noText && shown != u'\r' && shown != u'\n' && !transparent) {
                const pgdi::COLORREF ink = selected ? white : colour;
                if (outsideClip(px, right, py, size)) {
                    flush();
                } else {
                    if (!run.text.empty()
                        && (run.font != &font || run.size != size || run.colour != ink || run.y != py * K)) {
                        flush();
                    }
                    // The measured width is the advance: no second measuring.
                    run.font = &font;
                    run.size = size;
                    run.colour = ink;
                    run.y = py * K;
                    // A code point of the Basic Multilingual Plane joins the pending run at its
                    // measured x.
                    if (shown < 0x10000) {
                        run.xs.push_back(px * K);
                        run.lastAdvance = (right - px) * K;
                        run.text.push_back(static_cast<char16_t>(shown));
                    } else {
                        // A pair of halves is a run of its own: the first
                        // half carries the advance, the second nothing.
                        flush();
                        const QString text = TextOfCode(shown);
                        run.text.assign(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
                        run.xs = {px * K, right * K};
                        run.lastAdvance = 0;
                        flush();
                    }
                }
            }
            // The caret is drawn before the record whose position it holds.
            if (m_selection.caretShown && !caretDrawn && index == m_selection.caret) {
                flush();
                caretLine(std::min(w - 1, px), py + 3, py - zoom * line.baseline);
                caretDrawn = true;
            }
            const bool lastOfLine = i + 1 == line.first + line.count;
            // A caret after this record is drawn at its right edge, but only inside a line that is
            // not the last and at a record that is not a line end, or at the very end of the last
            // line.
            if (m_selection.caretShown && !caretDrawn && index == m_selection.caret - 1
                && ((!lastLine && !c.lineEnd) || (lastLine && lastOfLine))) {
                flush();
                caretLine(std::min(w - 1, right), py + 3, py - zoom * line.baseline);
                caretDrawn = true;
            }
            if (right != 0 && (font.underline || font.strike) && !transparent) {
                flush();
                // Decorations scale with the font height (a twelfth at the zoom) and stay at least
                // one unit of the 64-fold grid thick.
                const double thickness = zoom * font.height / 12;
                const pgdi::COLORREF lineColour = selected ? white : colour;
                if (font.underline) {
                    const double uy = py + 1 + thickness;
                    fill(px, uy, right, uy + std::max(thickness, 1.0 / K), lineColour);
                }
                if (font.strike) {
                    const double ty = py - zoom * font.height * 0.25;
                    fill(px, ty, right, ty + std::max(thickness, 1.0 / K), lineColour);
                }
            }
            // Line-end records take no position of their own, and each line adds one position at
            // its end.
            if (!c.lineEnd) {
                ++index;
            }
        }
        ++index;
    }
    flush();
    if (!caretDrawn && m_selection.caretShown) {
        // With no caret place found, such as in an empty text, the caret goes to x 0 under the
        // last baseline, 24 high when no line has height.
        const double lh = lastLineHeight > 0 ? lastLineHeight : 24.0;
        caretLine(0, zoom * (baseline + 3), zoom * (baseline + 0.9 * lh));
    }
    dc.RestoreDC(saved);
    // Numbering comes after drawing, so it sees the baselines just stored.
    NumberLines();
}

void CTextLayout::NumberLines()
{
    int line = 1;
    float previousY = 0;
    float previousHeight = 0;
    for (CTextChar& c : m_model.Chars()) {
        // Line numbers start at 1 and step after each line-end record.
        if (c.line == 0) {
            // Left out of every line.
            continue;
        }
        c.line = line;
        // A record left at y 0 takes the previous record's bottom and height, so hit tests still
        // find it.
        if (c.y == 0) {
            c.y = previousY + previousHeight;
            c.height = previousHeight;
        }
        previousY = c.y;
        previousHeight = c.height;
        if (c.lineEnd) {
            ++line;
        }
    }
    m_lineCount = line;
}

// ---- hit testing -----------------------------------------------------------

int CTextLayout::CharIndexAt(double x, double y) const
{
    const QRectF r = m_owner.ControlRect();
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    const int dx = Trunc(x - r.x());
    const int dy = Trunc(y - r.y());
    // The point moves to the control's coordinates, y is scaled by the zoom, the top offset is
    // removed and 12 is added.
    const int Y = Trunc(Trunc(zoom * dy) - m_topOffset) + 12;
    const int X = Trunc(dx - m_leftOffset);
    int line = 1;
    for (const CTextChar& c : m_model.Chars()) {
        if (c.line > 0 && Y < c.y + c.height) {
            line = c.line;
            break;
        }
    }
    return IndexAtX(line, X);
}

int CTextLayout::IndexAtX(int line, double X) const
{
    const int n = m_model.CharCount();
    int i = 0;
    while (i < n && m_model.Chars()[i].line != line) {
        ++i;
    }
    // A line with no records sends the index to the end of the text.
    if (i >= n) {
        return n;
    }
    while (i < n) {
        const CTextChar& c = m_model.Chars()[i];
        // The index stops at the first record whose midpoint minus 2 is not left of X, or at a
        // line end, break or record without text. For example, a record at 20 that is 10 wide
        // keeps X 23 before it, and X 24 passes it.
        if (!(X > c.x + c.width / 2 - 2) || c.lineEnd || c.noText || c.hardBreak) {
            return i;
        }
        ++i;
        // Past the line's last record the index is the one after it.
        if (i < n && m_model.Chars()[i].line != line) {
            return i;
        }
    }
    return n;
}

int CTextLayout::LineOfIndex(int index) const
{
    if (m_model.Chars().empty()) {
        return 1;
    }
    const int i = std::clamp(index, 0, m_model.CharCount() - 1);
    return std::max(1, m_model.Chars()[i].line);
}

std::vector<QRectF> CTextLayout::CharBoxes() const
{
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    const double sx = zoom * m_owner.ScaleX();
    const double sy = zoom * m_owner.ScaleY();
    const double ox = zoom * m_leftPadding;
    const double oy = zoom * m_topPadding;
    // Records outside every line get an empty box at the text area's right end. The others are
    // boxed from their x and their line's y and height, scaled and offset by the paddings.
    std::vector<QRectF> boxes(m_model.Chars().size(), QRectF(ox + sx * m_textArea.width(), oy, 0, 0));
    for (const CTextLine& line : m_lines) {
        const qsizetype end = std::min<qsizetype>(line.first + line.count, qsizetype(boxes.size()));
        for (qsizetype i = line.first; i < end; ++i) {
            const CTextChar& c = m_model.Chars()[size_t(i)];
            boxes[size_t(i)] = QRectF(ox + sx * c.x, oy + sy * line.y, sx * c.width, sy * line.height);
        }
    }
    return boxes;
}

// ---- scrolling -------------------------------------------------------------

bool CTextLayout::SetFollowCaret(bool follow)
{
    // A single-line text never follows the caret. The return value says whether the state changed,
    // which tells the editor to hand the text to the owner.
    if (!m_model.IsMultiline() || m_scroller.followCaret == follow) {
        return false;
    }
    m_scroller.followCaret = follow;
    return true;
}

void CTextLayout::ScrollToTop()
{
    m_scroller.offset = 0;
    m_owner.SetScrollBarPosition(0);
}

void CTextLayout::ScrollToEnd()
{
    // overflow is what the last scroll-bar update computed, so the end is as far as that drawing
    // knew.
    m_scroller.offset = m_scroller.overflow;
    m_owner.SetScrollBarPosition(Trunc(m_scroller.overflow));
}
