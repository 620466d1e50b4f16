// The device context's text: fonts, metrics, extents, alignment and output.
#include "platform/gdi/device_context.h"

#include "platform/gdi/device_context_internal.h"
#include "platform/text/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pgdi {

using namespace dc_detail;

// ---- text ------------------------------------------------------------------

FontRequest DeviceContext::ResolveFont() const
{
    FontRequest r;
    r.font = m_s.font;
    // Heights scale with the transformed vertical unit, widths with the
    // horizontal one; the sign of the height keeps its meaning.
    r.height = m_s.font.lfHeight * ScaleAlong(0, 1);
    r.width = std::fabs(m_s.font.lfWidth * ScaleAlong(1, 0));
    return r;
}

// Gets device advances from the back end, pads or cuts them to one per character, and converts
// each to logical units along the baseline. With the recording back end's 10-pixel advance at 1:1
// and a character extra of 2, "abc" gives 12 each, 36 in all.
std::vector<double> DeviceContext::CharAdvances(std::u16string_view text) const
{
    std::vector<double> dev;
    const FontRequest font = ResolveFont();
    DoAdvances(font, text, dev);
    // If the back end returns fewer advances than characters, the missing ones count as zero;
    // surplus ones are dropped.
    dev.resize(text.size(), 0.0);
    // Escapement is in tenths of a degree, so 900 becomes a right angle.
    const PointD e = Direction(m_s.font.lfEscapement * kPi / 1800.0);
    // The logical direction is {e.x, -e.y}, the same baseline direction TextRun uses, so extents
    // and drawn runs agree.
    const double unit = ScaleAlong(e.x, -e.y);
    std::vector<double> out(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Raster devices advance by whole pixels.
        out[i] = (unit > 0 ? Round(dev[i]) / unit : 0) + m_s.charExtra;
    }
    return out;
}

// Metrics come from the back end in device units and are divided by the vertical or horizontal
// scale to return to logical units. The call fails on a null pointer, a back end failure or a
// degenerate mapping.
bool DeviceContext::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm) {
        return false;
    }
    FontMetricsD fm;
    const FontRequest font = ResolveFont();
    if (!DoFontMetrics(font, fm)) {
        return false;
    }
    const double sy = ScaleAlong(0, 1);
    const double sx = ScaleAlong(1, 0);
    if (sy <= 0 || sx <= 0) {
        return false;
    }
    *tm = TEXTMETRIC();
    tm->tmAscent = RoundInt(fm.ascent / sy);
    tm->tmDescent = RoundInt(fm.descent / sy);
    // Height is the sum of the two rounded parts rather than a separate rounding, so ascent 16 and
    // descent 4 always give 20.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // The leading inside the cell is what the em leaves of it.
    tm->tmInternalLeading = tm->tmHeight - RoundInt((fm.ascent + fm.descent - fm.internalLeading) / sy);
    tm->tmExternalLeading = RoundInt(fm.externalLeading / sy);
    tm->tmAveCharWidth = RoundInt(fm.aveCharWidth / sx);
    tm->tmMaxCharWidth = RoundInt(fm.maxCharWidth / sx);
    // A requested weight of 0 is reported as FW_NORMAL.
    tm->tmWeight = m_s.font.lfWeight == 0 ? FW_NORMAL : m_s.font.lfWeight;
    tm->tmItalic = m_s.font.lfItalic;
    tm->tmUnderlined = m_s.font.lfUnderline;
    tm->tmStruckOut = m_s.font.lfStrikeOut;
    tm->tmPitchAndFamily = m_s.font.lfPitchAndFamily;
    tm->tmCharSet = m_s.font.lfCharSet;
    return true;
}

bool DeviceContext::GetTextExtentPoint32(std::u16string_view text, SIZE* size) const
{
    if (!size) {
        return false;
    }
    TEXTMETRIC tm;
    if (!GetTextMetrics(&tm)) {
        return false;
    }
    // Advances are summed unrounded and rounded once, so fractional widths do not pile up rounding
    // errors.
    double total = 0;
    for (double a : CharAdvances(text)) {
        total += a;
    }
    *size = {RoundInt(total), tm.tmHeight};
    return true;
}

bool DeviceContext::GetCharWidth32(char16_t first, char16_t last, int* widths) const
{
    if (!widths || last < first) {
        return false;
    }
    std::u16string chars;
    // The counter is wider than char16_t so that a range ending at 0xFFFF stops instead of
    // wrapping. The caller's array needs last - first + 1 entries.
    for (char32_t c = first; c <= last; ++c) {
        chars.push_back(static_cast<char16_t>(c));
    }
    const int extra = m_s.charExtra;
    const auto adv = CharAdvances(chars);
    for (size_t i = 0; i < adv.size(); ++i) {
        // The character extra is taken back out, so the widths are those of the glyphs alone.
        widths[i] = RoundInt(adv[i] - extra);
    }
    return true;
}

bool DeviceContext::TextOut(int x, int y, std::u16string_view text)
{
    return TextRun(x, y, 0, nullptr, text, nullptr, "TextOut", true);
}

bool DeviceContext::ExtTextOut(
    int x, int y, unsigned options, const RECT* rect, std::u16string_view text, const int* dx)
{
    if (!dx) {
        return TextRun(x, y, options, rect, text, nullptr, "ExtTextOut", true);
    }
    // The caller's dx must hold one entry per character; the integers are widened to doubles for
    // the common path.
    std::vector<double> advances(dx, dx + text.size());
    return TextRun(x, y, options, rect, text, advances.data(), "ExtTextOut", true);
}

bool DeviceContext::ExtTextOutD(double x, double y, std::u16string_view text, const double* dx)
{
    // Origins are not snapped to pixels here, so fractional positions such as 3.5,7.25 survive
    // into the run.
    return TextRun(x, y, 0, nullptr, text, dx, "ExtTextOutD", false);
}

// Builds a positioned glyph run. It places the run by the alignment in baseline coordinates (u
// along the run, v across it), maps these to the device, then draws the optional opaque rectangle,
// background band, glyphs, underline and strike-out under a temporary clip.
bool DeviceContext::TextRun(double x, double y, unsigned options, const RECT* rect, std::u16string_view text,
    const double* dx, const char* name, bool snap)
{
    // With TA_UPDATECP the passed coordinates are ignored in favour of the current position.
    const bool updateCp = (m_s.textAlign & TA_UPDATECP) != 0;
    if (updateCp) {
        x = m_s.current.x;
        y = m_s.current.y;
    }
    const FontRequest font = ResolveFont();
    FontMetricsD fm;
    if (!DoFontMetrics(font, fm)) {
        return false;
    }
    const PointD e = Direction(m_s.font.lfEscapement * kPi / 1800.0);
    const PointD dir {e.x, -e.y};
    // For zero escapement, dir is (1,0) and perp is (0,1), so a positive v points down the logical
    // page.
    const PointD perp {e.y, e.x};
    const XFORM m = LogicalToDevice();
    const PointD ddir = MapVector(m, dir.x, dir.y);
    // sV is the device length of one logical unit across the baseline; it turns the back end's
    // device metrics into logical offsets.
    const double sV = Length(MapVector(m, perp.x, perp.y));
    if (sV <= 0 || Length(ddir) <= 0) {
        return false;
    }

    std::vector<double> adv;
    if (dx) {
        adv.assign(dx, dx + text.size());
    } else {
        adv = CharAdvances(text);
    }
    double total = 0;
    for (double a : adv) {
        total += a;
    }
    double u0 = 0;
    // Masking with TA_CENTER leaves only the horizontal choice. For TA_RIGHT at x 100, "abc" with
    // a total of 30 starts at u -30, device x 70.
    switch (m_s.textAlign & TA_CENTER) {
    case TA_RIGHT:
        u0 = -total;
        break;
    case TA_CENTER:
        u0 = -total / 2;
        break;
    default:
        break;
    }
    const double ascent = fm.ascent / sV;
    const double descent = fm.descent / sV;
    double vb = 0;
    // vb is the baseline's offset from the reference point. TA_TOP puts it one ascent below (y 5
    // gives baseline 21), and TA_BOTTOM puts it one descent above.
    switch (m_s.textAlign & TA_BASELINE) {
    case TA_BASELINE:
        vb = 0;
        break;
    case TA_BOTTOM:
        vb = -descent;
        break;
    default:
        vb = ascent;
        break;
    }
    // Glyphs are drawn upright along the baseline, never mirrored; where the
    // mapping turns the page over (a y axis pointing up), what lies below the
    // baseline on the glyphs is the other way in logical units.
    const double below = m.eM11 * m.eM22 - m.eM12 * m.eM21 < 0 ? -1.0 : 1.0;
    // Flips v where the mapping turns the page over. With viewport extent (1,-1) and TA_TOP at y
    // -10, v 16 becomes -16, giving logical y -26 and device y 26.
    auto At = [&](double u, double v) {
        v *= below;
        return Map(m, x + u * dir.x + v * perp.x, y + u * dir.y + v * perp.y);
    };
    // Builds a closed quadrilateral between two baseline offsets and two cross offsets. It is used
    // for the background and the decoration lines.
    auto Band = [&](double ua, double ub, double va, double vbot) {
        DevicePath p;
        p.MoveTo(At(ua, va));
        p.LineTo(At(ub, va));
        p.LineTo(At(ub, vbot));
        p.LineTo(At(ua, vbot));
        p.CloseFigure();
        return p;
    };

    GlyphRun run;
    run.text = std::u16string(text);
    run.font = font;
    run.color = m_s.textColor;
    run.angle = AngleOf(-ddir.y, ddir.x);
    double u = u0;
    // Each glyph origin lies on the baseline at the running sum of advances. With dx 3,4,5 the
    // origins sit at u 0, 3 and 7.
    for (size_t i = 0; i < text.size(); ++i) {
        const PointD p = At(u, vb);
        run.origins.push_back(snap ? PointD {Round(p.x), Round(p.y)} : p);
        u += adv[i];
    }

    if (m_trace) {
        // The logged position is the aligned start of the run on the baseline, in device pixels.
        std::string line = std::string(name) + " " + Points({At(u0, vb)}) + " \"" + ptext::Utf16ToUtf8(text) + "\" "
            + FontText() + " color=" + ColorText(m_s.textColor) + " align=" + std::to_string(m_s.textAlign)
            + " bk=" + (m_s.bkMode == OPAQUE ? "opaque" : "transparent");
        if (options) {
            line += " options=" + std::to_string(options);
        }
        if (rect) {
            line += " rect " + Points({DevRounded(rect->left, rect->top), DevRounded(rect->right, rect->bottom)});
        }
        if (dx) {
            line += " dx";
            for (size_t i = 0; i < text.size(); ++i) {
                line += (i ? "," : " ") + Num(dx[i]);
            }
        }
        Trace(std::move(line));
    }

    std::optional<Region> savedClip;
    bool clipped = false;
    // The clip is narrowed to the rectangle only for this call; the previous clip, including none,
    // is restored further down.
    if (rect && (options & ETO_CLIPPED)) {
        savedClip = m_s.clip;
        clipped = true;
        const PointD a = DevRounded(rect->left, rect->top);
        const PointD b = DevRounded(rect->right, rect->bottom);
        CombineClip(Region::FromRect(int(a.x), int(a.y), int(b.x), int(b.y)), RGN_AND);
    }
    // The opaque rectangle is filled whatever the background mode. Tracing is paused so this fill
    // is not logged as a call of its own.
    if (rect && (options & ETO_OPAQUE)) {
        const bool trace = m_trace;
        m_trace = false;
        FillRect(*rect, CreateSolidBrush(m_s.bkColor));
        m_trace = trace;
    }
    if (!text.empty()) {
        if (m_s.bkMode == OPAQUE) {
            // The background band spans the whole cell, from one ascent above the baseline to one
            // descent below it.
            DoFillPath(Band(u0, u0 + total, vb - ascent, vb + descent), ALTERNATE, CreateSolidBrush(m_s.bkColor));
        }
        DoGlyphRun(run);
        // Decoration lines are at least one device pixel thick, converted to logical units.
        const double thick = std::max(1.0, fm.underlineThickness) / sV;
        const Brush ink = CreateSolidBrush(m_s.textColor);
        if (m_s.font.lfUnderline) {
            const double c = vb + fm.underlinePosition / sV;
            DoFillPath(Band(u0, u0 + total, c - thick / 2, c + thick / 2), ALTERNATE, ink);
        }
        if (m_s.font.lfStrikeOut) {
            const double c = vb + fm.strikeOutPosition / sV;
            DoFillPath(Band(u0, u0 + total, c - thick / 2, c + thick / 2), ALTERNATE, ink);
        }
    }
    if (clipped) {
        SetClip(std::move(savedClip));
    }
    if (updateCp) {
        // Left alignment moves the current position to the end of the run, and right alignment
        // moves it back by the run. Centred text leaves it unchanged. From (5,5) with dx 3,4,5 the
        // position becomes (17,5).
        if ((m_s.textAlign & TA_CENTER) == TA_LEFT) {
            m_s.current = {RoundInt(x + total * dir.x), RoundInt(y + total * dir.y)};
        } else if ((m_s.textAlign & TA_CENTER) == TA_RIGHT) {
            m_s.current = {RoundInt(x - total * dir.x), RoundInt(y - total * dir.y)};
        }
    }
    return true;
}

// Strips prefixes, expands tabs and splits the text into lines, wrapping words if asked. It then
// either reports the needed rectangle or draws each line through ExtTextOut. It returns the height
// used, or 0 if metrics fail.
int DeviceContext::DrawText(std::u16string_view input, RECT& rect, unsigned format)
{
    TEXTMETRIC tm;
    if (!GetTextMetrics(&tm)) {
        return 0;
    }
    // Mnemonic prefixes: "&&" is "&", a single "&" disappears.
    std::u16string text;
    for (size_t i = 0; i < input.size(); ++i) {
        // A trailing lone "&" is dropped too. "&File && more" becomes "File & more", 11 characters
        // or 110 units.
        if (!(format & DT_NOPREFIX) && input[i] == u'&') {
            if (i + 1 < input.size() && input[i + 1] == u'&') {
                text.push_back(u'&');
                ++i;
            }
            continue;
        }
        text.push_back(input[i]);
    }
    if (format & DT_EXPANDTABS) {
        std::u16string expanded;
        for (char16_t c : text) {
            if (c == u'\t') {
                // Each tab becomes exactly eight blanks, not a jump to a tab stop.
                expanded.append(8, u' ');
            } else {
                expanded.push_back(c);
            }
        }
        text = std::move(expanded);
    }
    const auto widthOf = [&](std::u16string_view s) {
        double w = 0;
        for (double a : CharAdvances(s)) {
            w += a;
        }
        return w;
    };
    const double maxWidth = rect.right - rect.left;

    std::vector<std::u16string> lines;
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : text) {
            // In single-line mode, line breaks become blanks.
            one.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
        }
        lines.push_back(one);
    } else {
        size_t start = 0;
        // Running to text.size() inclusive closes the last paragraph. An empty paragraph still
        // yields one empty line, which counts toward the height.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'\n' || text[i] == u'\r') {
                std::u16string_view para(text.data() + start, i - start);
                if (!(format & DT_WORDBREAK)) {
                    lines.emplace_back(para);
                } else {
                    // Break after the last blank that keeps the line inside
                    // the width; a word wider than the line stands alone.
                    size_t pos = 0;
                    do {
                        size_t end = para.size();
                        if (widthOf(para.substr(pos)) > maxWidth) {
                            size_t lastBreak = std::u16string_view::npos;
                            // Scanning stops at the first blank whose preceding text overflows.
                            // For "aaaa bbbb cccc" in 100, the blanks at 4 (40) and 9 (90) fit, so
                            // the line ends at 9.
                            for (size_t k = pos; k < para.size(); ++k) {
                                if (para[k] == u' ') {
                                    if (widthOf(para.substr(pos, k - pos)) > maxWidth) {
                                        break;
                                    }
                                    lastBreak = k;
                                }
                            }
                            if (lastBreak == std::u16string_view::npos) {
                                // With no fitting blank, the line runs to the next blank.
                                // "abcdefgh ij" in 30 yields "abcdefgh" (80) and then "ij".
                                end = para.find(u' ', pos);
                                if (end == std::u16string_view::npos) {
                                    end = para.size();
                                }
                            } else {
                                end = lastBreak;
                            }
                        }
                        lines.emplace_back(para.substr(pos, end - pos));
                        pos = end;
                        // Blanks at a break are skipped; blanks leading a paragraph are kept.
                        while (pos < para.size() && para[pos] == u' ') {
                            ++pos;
                        }
                    } while (pos < para.size());
                }
                // CR followed by LF ends a single paragraph.
                if (i < text.size() && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                    ++i;
                }
                start = i + 1;
            }
        }
    }
    const int lineHeight = tm.tmHeight;
    const int height = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (const auto& l : lines) {
        widest = std::max(widest, RoundInt(widthOf(l)));
    }
    if (m_trace) {
        Trace("DrawText \"" + ptext::Utf16ToUtf8(input) + "\" rect "
            + Points({DevRounded(rect.left, rect.top), DevRounded(rect.right, rect.bottom)}) + " format "
            + std::to_string(format));
    }
    // Only right and bottom are changed and nothing is drawn, though the call is still traced.
    if (format & DT_CALCRECT) {
        rect.right = rect.left + widest;
        rect.bottom = rect.top + height;
        return height;
    }
    int y = rect.top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) {
            // Vertical placement applies to single-line text only; integer division rounds toward
            // zero.
            y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
        } else if (format & DT_BOTTOM) {
            y = rect.bottom - lineHeight;
        }
    }
    // Top-left alignment makes each line's x,y the corner of its cell. Tracing is off so the inner
    // ExtTextOut calls are not logged; both settings are restored afterwards.
    const unsigned savedAlign = SetTextAlign(TA_LEFT | TA_TOP);
    const bool trace = m_trace;
    m_trace = false;
    const unsigned options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
    for (const auto& l : lines) {
        const int w = RoundInt(widthOf(l));
        int x = rect.left;
        if (format & DT_CENTER) {
            x = rect.left + (rect.right - rect.left - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rect.right - w;
        }
        ExtTextOut(x, y, options, &rect, l, nullptr);
        y += lineHeight;
    }
    m_trace = trace;
    SetTextAlign(savedAlign);
    // Equals the line count times the line height, the same value DT_CALCRECT returns.
    return y - rect.top;
}

} // namespace pgdi
