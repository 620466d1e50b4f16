// Layout and drawing of the tooltip markup: the measuring and drawing
// passes, text parts, lines, objects, links, animations and tables.
#include "filler/widgets/html_drawer.h"

#include "platform/text/number.h"

#include <algorithm>
#include <climits>

using namespace pgdi;

namespace {

constexpr auto npos = std::u16string_view::npos;

// Whether a tag "<name" (not the escape "<<") starts at p.
bool TagAt(std::u16string_view text, size_t p, std::u16string_view name)
{
    // Compares only the name's characters, so "<tables" also counts as "<table". The length test
    // keeps the substring inside the text. A "<" directly before p makes this the escape rather
    // than a tag.
    return text[p] == u'<' && (p == 0 || text[p - 1] != u'<') && text.size() - p > name.size()
        && text.substr(p + 1, name.size()) == name;
}

// The next "<name" in [from, end) that is not the escape "<<". Nothing past
// end is looked at.
size_t FindTag(std::u16string_view text, std::u16string_view name, size_t from, size_t end, size_t& steps)
{
    std::u16string needle = u"<";
    needle += name;
    // Searching within a view cut at end means no match can start or run past end.
    const std::u16string_view bounded = text.substr(0, std::min(end, text.size()));
    while (from < bounded.size()) {
        size_t p = bounded.find(needle, from);
        // Counts the characters scanned, plus one per search, into the caller's counter.
        steps += (p == npos ? bounded.size() : p) - from + 1;
        if (p == npos)
            return npos;
        // A match preceded by "<" is the escape; the search resumes one past its "<".
        if (p == 0 || text[p - 1] != u'<')
            return p;
        from = p + 1;
    }
    return npos;
}

} // namespace

// Every table of the text with its end (past the ">" of its closing tag,
// nesting counted; the end of the text for a table never closed), found in
// one pass so that the table searches below never look at a nested table
// twice.
void CPPHtmlDrawer::IndexTables()
{
    // Resets the step counter, so it counts the work of one Prepare from here on.
    m_tableEnds.clear();
    m_scanSteps = 0;
    const std::u16string_view text(m_text);
    std::vector<size_t> open;
    size_t gt = 0;
    // Visits each "<" once; the open stack pairs each closing tag with the innermost table still
    // open. Example: "<table><table></table></table>" (30 characters) gives {0, 30} for the outer
    // table and {7, 22} for the inner one. A closing tag with no table open is ignored.
    for (size_t p = text.find(u'<'); p != npos; p = text.find(u'<', p + 1)) {
        if (TagAt(text, p, u"table")) {
            // Entries are pushed in order of start, which keeps m_tableEnds sorted for the binary
            // search in TableEnd. Until its closing tag is found, a table ends at the text's end.
            open.push_back(m_tableEnds.size());
            m_tableEnds.push_back({p, text.size()});
        } else if (TagAt(text, p, u"/table") && !open.empty()) {
            // The closing tags come in order: the search for their ">" goes
            // forward only.
            if (gt != npos && gt <= p)
                gt = text.find(u'>', p);
            m_tableEnds[open.back()].second = gt == npos ? text.size() : gt + 1;
            open.pop_back();
        }
    }
}

// The end (past its ">") of the table that starts at start of text, a view
// into m_text: the end found by IndexTables, within the view.
size_t CPPHtmlDrawer::TableEnd(std::u16string_view text, size_t start) const
{
    // Each lookup counts as one step.
    ++m_scanSteps;
    // text must be a view into m_text; its offset turns view positions into m_text positions,
    // which the index uses.
    const size_t offset = static_cast<size_t>(text.data() - m_text.data());
    const size_t at = offset + start;
    auto it = std::lower_bound(m_tableEnds.begin(), m_tableEnds.end(), at,
        [](const std::pair<size_t, size_t>& e, size_t v) { return e.first < v; });
    // A start that IndexTables did not record as a table gives the end of the view.
    if (it == m_tableEnds.end() || it->first != at)
        return text.size();
    // The end is kept past the start, so a caller continuing from it always moves forward, and
    // kept within the view. Example: view offset 10, view size 50, table at 5 with indexed end 100
    // gives clamp(100, 16, 60) - 10 = 50.
    return std::clamp(it->second, at + 1, offset + text.size()) - offset;
}

// The next "<name" at this level of [from, end): nested tables are skipped
// whole, so each character of a table level is looked at once per search.
size_t CPPHtmlDrawer::FindAtLevel(std::u16string_view text, std::u16string_view name, size_t from, size_t end) const
{
    end = std::min(end, text.size());
    while (from < end) {
        // Only "<" positions are inspected. A table is jumped over to its end, the wanted tag is
        // returned, and anything else is stepped past by one.
        size_t p = text.substr(0, end).find(u'<', from);
        m_scanSteps += (p == npos ? end : p) - from + 1;
        if (p == npos)
            return npos;
        if (TagAt(text, p, u"table")) {
            // A nested table is skipped whole, so its own "<tr" or "<td" never counts as one of
            // this level.
            from = TableEnd(text, p);
            continue;
        }
        if (TagAt(text, p, name))
            return p;
        from = p + 1;
    }
    return npos;
}

// Rows of a table, or cells of a row: each from its tag to the closing tag,
// the next opening tag or the end.
std::vector<CPPHtmlDrawer::Piece> CPPHtmlDrawer::Pieces(
    std::u16string_view text, std::u16string_view name, size_t from, size_t end, size_t cap) const
{
    std::vector<Piece> out;
    std::u16string close = u"/";
    close += name;
    // A piece begins at its opening tag and ends at its closing tag when one comes before the next
    // opening tag; otherwise it ends at that next tag or at end. Example for "td":
    // "<td>a</td><td>b" gives {0, 5} and {10, 15}.
    size_t p = FindAtLevel(text, name, from, end);
    // cap bounds the number of pieces; rows or cells past it are ignored.
    while (p != npos && out.size() < cap) {
        size_t next = FindAtLevel(text, name, p + 1, end);
        size_t stop = next == npos ? end : next;
        size_t closing = FindAtLevel(text, close, p + 1, stop);
        out.push_back({p, closing == npos ? stop : closing});
        p = next;
    }
    return out;
}

namespace {

// The attribute text of the tag at p ("<name attributes>") and the end of it.
std::u16string_view TagAttributes(std::u16string_view text, size_t p, size_t nameLength, size_t& after)
{
    // A tag without ">" runs to the end of the text. Example: "<td width=5>x" at 0 with name
    // length 2 gives " width=5", and after becomes 12.
    size_t gt = text.find(u'>', p);
    if (gt == npos)
        gt = text.size();
    after = std::min(gt + 1, text.size());
    size_t from = std::min(p + 1 + nameLength, gt);
    return text.substr(from, gt - from);
}

int Clamp(long long v, int lo, int hi)
{
    // Clamps in 64 bits before narrowing, so a sum outside int range is limited rather than
    // wrapped.
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
}

} // namespace

// ---- passes ---------------------------------------------------------------

void CPPHtmlDrawer::Prepare(DeviceContext& dc, std::u16string_view text, SIZE& size)
{
    dc.SetTextCharacterExtra(0);
    // Entities are expanded once here. Every later position, the table index included, refers to
    // this expanded text.
    m_text = ExpandEntities(text);
    IndexTables();
    // Grids are rebuilt by the measuring pass, one per table in order of appearance.
    m_grids.clear();
    size = SIZE {0, 0};
    // Empty text gives a size of 0 by 0, and Draw then does nothing.
    if (m_text.empty())
        return;
    m_dc = &dc;
    m_measuring = true;
    m_imageFits.clear();
    // The picture budget starts afresh for each measuring pass. Images that do not fit are counted
    // and reported once to the observer after the pass.
    m_picturePixelsLeft = m_pictureBudget;
    m_imagesLeftOut = 0;
    SIZE result = LayoutDocument(RECT {0, 0, 0, 0});
    // m_dc is set only for the length of a pass, because the layout methods measure and draw
    // through it.
    m_dc = nullptr;
    if (m_imagesLeftOut > 0 && m_leftOutObserver) {
        m_leftOutObserver();
    }
    // Markup that measures to nothing clears the text, so Draw draws nothing, and reports 1 by 1.
    if (result.cx == 0 && result.cy == 0) {
        m_text.clear();
        size = SIZE {1, 1};
        return;
    }
    // One pixel is added each way: a measured extent of 100 by 20 gives 101 by 21.
    size = SIZE {result.cx + 1, result.cy + 1};
}

void CPPHtmlDrawer::Draw(DeviceContext& dc, const RECT& rect)
{
    if (m_text.empty())
        return;
    m_dc = &dc;
    // The drawing pass reads the lines, image choices and grids recorded by the last Prepare.
    m_measuring = false;
    // Each drawing pass records the links where it draws them.
    m_links.clear();
    LayoutDocument(rect);
    m_dc = nullptr;
}

SIZE CPPHtmlDrawer::LayoutDocument(const RECT& rect)
{
    // Lines, links and animations are rebuilt only when measuring. The drawing pass reads the
    // lines by number and keeps the animations, whose frames StepAnimations advances between
    // draws.
    if (m_measuring) {
        m_links.clear();
        m_lines.clear();
        m_animations.clear();
    }
    // Every counter starts over in each pass, so line, table, link, animation and image numbers
    // match between measuring and drawing. The counters are pre-incremented, hence -1.
    m_lineNumber = 0;
    m_tableIndex = -1;
    m_tableDepth = 0;
    m_linkCounter = -1;
    m_animationCounter = -1;
    m_imageCounter = -1;
    m_styleStack.clear();
    m_style = RunStyle {};
    // Each pass starts from the default style with the "body" rule applied.
    ApplyRule(m_style, u"body");

    DeviceContext& dc = *m_dc;
    // The context's font, colours and background mode are saved and restored after the pass, so
    // the caller's settings survive it.
    m_savedFont = dc.GetCurrentFont();
    int oldMode = dc.GetBkMode();
    COLORREF oldText = dc.GetTextColor();
    COLORREF oldBk = dc.GetBkColor();
    SelectRunFont();

    SIZE result = LayoutParts(m_text, rect, false);

    dc.SetBkMode(oldMode);
    dc.SetBkColor(oldBk);
    dc.SetTextColor(oldText);
    dc.SelectObject(m_savedFont);
    m_styleStack.clear();
    return result;
}

SIZE CPPHtmlDrawer::LayoutParts(std::u16string_view text, RECT rect, bool cell)
{
    SIZE result {0, 0};
    size_t i = 0;
    // Alternates text parts and tables at this level and stacks them top to bottom. The width is
    // that of the widest, the height the sum. Example: text 20 high, a table 50 high, then text 10
    // high give a height of 80.
    while (i < text.size()) {
        size_t table = FindTag(text, u"table", i, text.size(), m_scanSteps);
        size_t textEnd = table == npos ? text.size() : table;
        SIZE part {0, 0};
        bool any = false;
        if (textEnd > i) {
            part = LayoutText(text.substr(i, textEnd - i), rect);
            any = true;
        }
        auto add = [&](SIZE s) {
            result.cx = std::max(result.cx, s.cx);
            // Heights and positions are kept within a quarter of int range, so a sum of a few of
            // them cannot overflow.
            result.cy = Clamp(static_cast<long long>(result.cy) + s.cy, 0, INT_MAX / 4);
            rect.top = Clamp(static_cast<long long>(rect.top) + s.cy, INT_MIN / 4, INT_MAX / 4);
        };
        if (any)
            add(part);
        if (table == npos)
            break;
        // Continuing after the table's end skips its nested tables.
        size_t end = TableEnd(text, table);
        // A table deeper than kMaxTableDepth is stepped over without layout. Both passes skip the
        // same tables, so table numbers stay in step.
        if (m_tableDepth < kMaxTableDepth) {
            ++m_tableDepth;
            add(LayoutTable(text.substr(table, end - table), rect));
            --m_tableDepth;
        }
        i = end;
    }
    (void)cell;
    return result;
}

// ---- fonts and lines --------------------------------------------------------

void CPPHtmlDrawer::SelectRunFont()
{
    DeviceContext& dc = *m_dc;
    LOGFONT f;
    // Size is kept within 1..kMaxObjectSize and weight within 0..1000, whatever the markup asked
    // for.
    f.lfHeight = std::clamp(m_style.size, 1, kMaxObjectSize);
    f.lfWeight = std::clamp(m_style.weight, 0, 1000);
    f.lfItalic = m_style.italic;
    f.lfUnderline = m_style.underline;
    f.lfStrikeOut = m_style.strikeout;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfFaceName = m_style.face;
    dc.SelectObject(f);
    // The metrics of the selected font feed the line-height and placement sums.
    dc.GetTextMetrics(&m_metrics);
    dc.SetBkMode(m_style.bkMode);
    dc.SetTextColor(m_style.textColor);
    dc.SetBkColor(m_style.bkColor);
}

void CPPHtmlDrawer::BeginLine(const RECT& rect)
{
    m_x = rect.left;
    m_placed = false;
    // When measuring, a line starts empty; runs add height, descent, width and alignment as they
    // are placed.
    if (m_measuring) {
        m_line = LineMetrics {};
        m_line.align = m_style.hAlign;
        return;
    }
    // When drawing, the line recorded under the same number is used; a number past the recorded
    // lines gives empty metrics.
    m_line
        = m_lineNumber >= 0 && m_lineNumber < static_cast<int>(m_lines.size()) ? m_lines[m_lineNumber] : LineMetrics {};
    int available = rect.right - rect.left;
    // A rule's percentage of the available width is added before aligning. Example: a line
    // measured 40 wide with a 50% rule in a rect 200 wide becomes 140.
    if (m_line.rulePercent > 0)
        m_line.width += static_cast<int>(static_cast<long long>(available) * m_line.rulePercent / 100);
    // align 1 centres and 2 right-aligns. With available 200 and width 140, the line starts 30 or
    // 60 pixels in.
    if (m_line.align == 1)
        m_x += (available - m_line.width) / 2;
    else if (m_line.align == 2)
        m_x += available - m_line.width;
    m_lineLeft = m_x;
}

void CPPHtmlDrawer::EndLine(const RECT& rect, int count)
{
    if (m_measuring) {
        // A line with no text takes the font's height, so an empty line still takes room.
        if (m_line.height == 0)
            m_line.height = m_metrics.tmHeight;
        // The deepest descent below the ascent is added to the line height.
        m_line.height += m_line.descent;
        m_line.width = m_x - rect.left;
        m_partWidth = std::max(m_partWidth, m_line.width);
        m_lines.push_back(m_line);
    }
    ++m_lineNumber;
    // Advances count lines of the same height, at least one. Example: height 16 and count 3 move
    // m_y down 48.
    m_y = Clamp(m_y + static_cast<long long>(std::max(count, 1)) * m_line.height, INT_MIN / 4, INT_MAX / 4);
    BeginLine(rect);
}

int CPPHtmlDrawer::TextTop(int fontHeight, int ascent) const
{
    // vAlign 0 puts the run at the line top and 1 centres the font height in the line. 2 puts the
    // baseline at the line bottom, and any other value puts the baseline just above the line's
    // descent.
    switch (m_style.vAlign) {
    case 0:
        return m_y;
    case 1:
        return m_y + (m_line.height - fontHeight) / 2;
    case 2:
        return m_y + m_line.height - ascent;
    default:
        return m_y + m_line.height - ascent - m_line.descent;
    }
}

int CPPHtmlDrawer::ImageTop(int height) const
{
    // The same choices as TextTop, with the whole image height in place of the ascent.
    switch (m_style.vAlign) {
    case 0:
        return m_y;
    case 1:
        return m_y + (m_line.height - height) / 2;
    case 2:
        return m_y + m_line.height - height;
    default:
        return m_y + m_line.height - m_line.descent - height;
    }
}

void CPPHtmlDrawer::AddLink(const RECT& box)
{
    // Only runs inside a link record a box. Boxes go in drawing order, which is the order
    // HitTestLink searches.
    if (m_style.linkKind == 0)
        return;
    m_links.push_back(LinkArea {box, m_style.linkKind, m_style.linkNumber, m_style.linkTarget});
}

// ---- text parts -------------------------------------------------------------

SIZE CPPHtmlDrawer::LayoutText(std::u16string_view part, const RECT& rect)
{
    // The part is read inside a "body" tag; the closing tag is handled
    // apart so that a "<" at the very end of the part stays a literal "<".
    std::u16string text = u"<body>";
    text += part;
    const std::u16string_view t(text);
    // m_partWidth collects the widest line of this part only. The enclosing part's value is saved
    // here and the larger of the two restored at the end.
    int savedPartWidth = m_partWidth;
    // Lines from here on belong to this part, for the rule-width pass below.
    int firstLine = static_cast<int>(m_lines.size());
    m_partWidth = 0;
    m_y = rect.top;
    BeginLine(rect);

    size_t i = 0;
    bool noMoreGt = false;
    std::u16string run;
    auto flush = [&] {
        if (!run.empty())
            PlaceRun(std::move(run), rect, false);
        run.clear();
    };
    while (i < t.size()) {
        // Plain text up to the next "<" is gathered into one run.
        if (t[i] != u'<') {
            size_t lt = t.find(u'<', i);
            if (lt == npos)
                lt = t.size();
            run.append(t.substr(i, lt - i));
            i = lt;
            continue;
        }
        // "<<" is a literal "<", and so is a "<" that ends the text.
        if (i + 1 >= t.size() || t[i + 1] == u'<') {
            run += u'<';
            i += 2;
            continue;
        }
        // Once no ">" follows, none follows any later "<" either: the search
        // is not repeated for each of them.
        size_t gt = noMoreGt ? npos : t.find(u'>', i + 1);
        if (!noMoreGt)
            m_scanSteps += (gt == npos ? t.size() : gt) - i;
        noMoreGt = gt == npos;
        // A "<" with no ">" after it, or an empty "<>", is skipped alone, and what follows is read
        // as text.
        if (gt == npos || gt == i + 1) {
            ++i;
            continue;
        }
        // The pending run is placed first, since the tag may change the style or end the line.
        flush();
        HandleTag(t.substr(i + 1, gt - i - 1), rect);
        i = gt + 1;
    }
    flush();
    // Matches the "<body>" put in front, after the last run.
    HandleTag(u"/body", rect);
    // A line holding anything is finished; an empty last line adds no height.
    if (m_placed)
        EndLine(rect, 1);

    SIZE result {m_partWidth, m_y - rect.top};
    if (m_measuring) {
        for (size_t l = firstLine; l < m_lines.size(); ++l) {
            if (m_lines[l].rulePercent > 0) {
                m_lines[l].width += static_cast<int>(static_cast<long long>(result.cx) * m_lines[l].rulePercent / 100);
                result.cx = std::max(result.cx, m_lines[l].width);
            }
        }
    }
    m_partWidth = std::max(savedPartWidth, m_partWidth);
    return result;
}

void CPPHtmlDrawer::PlaceRun(std::u16string text, const RECT&, bool plain)
{
    DeviceContext& dc = *m_dc;
    // transform 1 uppercases, 2 lowercases and 3 capitalises words: a letter after a space goes
    // upper, the rest lower. Only ASCII letters change. Example: "hELLO wORLD" with 3 gives "Hello
    // World". Plain runs keep their case.
    if (!plain && m_style.transform != 0) {
        bool start = true;
        for (auto& c : text) {
            bool lower = c >= u'a' && c <= u'z';
            bool upper = c >= u'A' && c <= u'Z';
            if ((m_style.transform == 1 || (m_style.transform == 3 && start)) && lower)
                c = static_cast<char16_t>(c - u'a' + u'A');
            else if ((m_style.transform == 2 || (m_style.transform == 3 && !start)) && upper)
                c = static_cast<char16_t>(c - u'A' + u'a');
            start = c == u' ';
        }
    }
    SIZE size {0, 0};
    dc.GetTextExtentPoint32(text, &size);
    m_placed = true;
    // Measuring only notes the tallest ascent and deepest descent and advances m_x; nothing is
    // drawn.
    if (m_measuring) {
        m_line.height = std::max(m_line.height, m_metrics.tmAscent);
        m_line.descent = std::max(m_line.descent, size.cy - m_metrics.tmAscent);
        m_line.align = m_style.hAlign;
        m_x = Clamp(static_cast<long long>(m_x) + size.cx, INT_MIN / 4, INT_MAX / 4);
        return;
    }
    // When a run reaches exactly the recorded end of its line and ends in spaces, those spaces are
    // trimmed and the run measured again. The link box and overline then stop at the last visible
    // character.
    if (!plain && size.cx == m_lineLeft + m_line.width - m_x && !text.empty() && text.back() == u' ') {
        while (!text.empty() && text.back() == u' ')
            text.pop_back();
        dc.GetTextExtentPoint32(text, &size);
    }
    int top = TextTop(size.cy, m_metrics.tmAscent);
    AddLink(RECT {m_x, top, m_x + size.cx, top + size.cy});
    dc.TextOut(m_x, top, text);
    // The observer sees each drawn run with its position and style.
    if (m_runObserver)
        m_runObserver(text, POINT {m_x, top}, m_style);
    // The overline lies along the run's top: 1 pixel thick, or 2 for weights of 700 or more.
    if (!plain && m_style.overline) {
        m_drawManager.PaintLine(dc, m_x, top, m_x + size.cx, top, m_style.textColor, 1, m_style.weight >= 700 ? 2 : 1);
    }
    m_x = Clamp(static_cast<long long>(m_x) + size.cx, INT_MIN / 4, INT_MAX / 4);
}

void CPPHtmlDrawer::PushStyle(const std::u16string& name)
{
    // The pushed copy is the style before the tag's changes, under the tag's name. Past
    // kMaxStyleDepth nothing is pushed.
    m_style.name = name;
    if (m_styleStack.size() < kMaxStyleDepth)
        m_styleStack.push_back(m_style);
}

bool CPPHtmlDrawer::PopStyle(const std::u16string& name)
{
    // Only a closing name that matches the innermost saved style is honoured; a stray or crossed
    // closing tag is ignored.
    if (m_styleStack.empty() || m_styleStack.back().name != name)
        return false;
    m_style = std::move(m_styleStack.back());
    m_styleStack.pop_back();
    // The restored style's font and colours are selected again.
    SelectRunFont();
    return true;
}

void CPPHtmlDrawer::HandleTag(std::u16string_view tag, const RECT& rect)
{
    // The name ends at the first space or "=", and the rest is the attribute text. So "br=2" gives
    // the name br and the attributes "=2".
    size_t split = tag.find_first_of(u" =");
    std::u16string_view name = tag.substr(0, split == npos ? tag.size() : split);
    std::u16string_view attributes = split == npos ? std::u16string_view() : tag.substr(split);
    bool closing = !name.empty() && name.front() == u'/';
    if (closing)
        name.remove_prefix(1);
    // Tags not in m_tags are ignored.
    auto it = m_tags.find(std::u16string(name));
    if (it == m_tags.end())
        return;
    const TagInfo& info = it->second;
    std::u16string_view trimmed = attributes;
    while (!trimmed.empty() && trimmed.front() == u' ')
        trimmed.remove_prefix(1);

    // Tags with a style name change the run style. The others place something: a break, tab, rule,
    // string or image.
    if (!info.styleName.empty()) {
        if (closing) {
            PopStyle(info.styleName);
            return;
        }
        // At the depth limit an opening tag is ignored altogether.
        if (m_styleStack.size() >= kMaxStyleDepth)
            return;
        PushStyle(info.styleName);
        RunStyle& s = m_style;
        switch (info.kind) {
        case TagKind::Bold:
            // Doubles the weight up to 900: 400 becomes 800.
            s.weight = std::min(s.weight * 2, 900);
            break;
        case TagKind::Italic:
            // These effects toggle, so a nested tag of the same kind switches the effect back off.
            s.italic = !s.italic;
            break;
        case TagKind::Underline:
            s.underline = !s.underline;
            break;
        case TagKind::Strike:
            s.strikeout = !s.strikeout;
            break;
        case TagKind::Align:
            s.hAlign = info.value;
            break;
        case TagKind::VAlign:
            s.vAlign = info.value;
            break;
        case TagKind::Rule:
            ApplyRule(s, name);
            break;
        case TagKind::Span:
            // Each class value applies the rule named "." followed by the value.
            for (const auto& [k, v] : ParseAttributes(trimmed)) {
                if (k == u"class")
                    ApplyRule(s, u"." + v);
            }
            break;
        case TagKind::Link:
            // A link is a message link (kind 2) unless href makes it kind 1. Whichever of href and
            // msg comes last sets the kind and target.
            s.linkKind = 2;
            s.linkTarget.clear();
            for (const auto& [k, v] : ParseAttributes(trimmed)) {
                if (k == u"href") {
                    s.linkKind = 1;
                    s.linkTarget = v;
                } else if (k == u"msg") {
                    s.linkKind = 2;
                    s.linkTarget = v;
                }
            }
            // Links are numbered in order in both passes, so the hovered number picks the same
            // link when the text is laid out again.
            s.linkNumber = ++m_linkCounter;
            ApplyRule(s, s.linkNumber == m_hoveredLink ? u"a:hover" : u"a:link");
            break;
        case TagKind::Font:
            for (const auto& [k, v] : ParseAttributes(trimmed)) {
                if (k == u"face") {
                    s.face = v;
                } else if (k == u"size") {
                    s.size = ParseSize(v, s.size, true);
                } else if (k == u"color") {
                    s.textColor = ParseColor(v, s.textColor);
                } else if (k == u"weight") {
                    s.weight = ParseWeight(v);
                } else if (k == u"bkgnd") {
                    // "transparent" turns the background off; any other value is a colour painted
                    // opaque.
                    if (v == u"transparent") {
                        s.bkMode = TRANSPARENT;
                    } else {
                        s.bkMode = OPAQUE;
                        s.bkColor = ParseColor(v, s.bkColor);
                    }
                } else if (k == u"style") {
                    // Letters b, i, u, s and o set bold, italic, underline, strikeout and
                    // overline. A "-" turns off only the next effect letter, and other characters
                    // are skipped. Example: "b-iu" sets bold, clears italic and sets underline.
                    bool off = false;
                    for (char16_t c : v) {
                        bool on = !off;
                        switch (c) {
                        case u'-':
                            off = true;
                            continue;
                        case u'+':
                            continue;
                        case u'b':
                            s.weight = on ? 700 : 400;
                            break;
                        case u'i':
                            s.italic = on;
                            break;
                        case u'u':
                            s.underline = on;
                            break;
                        case u's':
                            s.strikeout = on;
                            break;
                        case u'o':
                            s.overline = on;
                            break;
                        default:
                            continue;
                        }
                        off = false;
                    }
                }
            }
            break;
        default:
            break;
        }
        // The new style's font is selected before the next run.
        SelectRunFont();
        return;
    }

    switch (info.kind) {
    case TagKind::Br:
    case TagKind::Tab: {
        int count = 1;
        if (!trimmed.empty())
            count = ParseSize(trimmed.substr(1), 1, false);
        count = std::clamp(count, 0, kMaxRepeat);
        if (info.kind == TagKind::Br) {
            // A count of 0 still ends one line, since EndLine advances at least once.
            EndLine(rect, count);
            return;
        }
        // A tab off a tab stop first moves to the next stop, which uses up one tab; the rest add a
        // full tab size each. Example: at 1.5 tab sizes with count 2, the first goes to 2 tab
        // sizes and the second to 3.
        int n = std::max(count, 1);
        int offset = m_x - rect.left;
        if (offset % kTabSize != 0) {
            m_x = rect.left + (offset / kTabSize + (offset > 0 ? 1 : 0)) * kTabSize;
            --n;
        }
        // Enough tabs in a row would pass the largest position.
        m_x = Clamp(static_cast<long long>(m_x) + static_cast<long long>(n) * kTabSize, INT_MIN / 4, INT_MAX / 4);
        m_placed = true;
        return;
    }
    case TagKind::Hr: {
        // A rule takes 100 percent of the width unless "width" says otherwise; a value without "%"
        // gives pixels. Its default colour comes from the "hr" rule.
        int width = 0;
        int percent = 100;
        int thickness = 1;
        COLORREF colour = m_style.textColor;
        RunStyle copy = m_style;
        ApplyRule(copy, u"hr");
        colour = copy.textColor;
        for (const auto& [k, v] : ParseAttributes(trimmed)) {
            if (k == u"width") {
                if (!v.empty() && v.back() == u'%') {
                    // The percentage is clamped to 0..100; 0 gives a rule of no width.
                    percent = std::clamp(ptext::Atoi(std::u16string_view(v).substr(0, v.size() - 1)), 0, 100);
                } else {
                    percent = 0;
                    width = ParseSize(v, 0, false);
                }
            } else if (k == u"size") {
                thickness = std::max(ParseSize(v, 1, false), 1);
            } else if (k == u"color") {
                colour = ParseColor(v, colour);
            }
        }
        m_placed = true;
        if (m_measuring) {
            // When measuring, a percent rule counts one pixel wide and adds its percentage to the
            // line, which LayoutText and BeginLine widen later. The line becomes at least the
            // thickness plus 8 tall.
            if (percent > 0) {
                width = 1;
                m_line.rulePercent += percent;
            }
            m_line.height = std::max(m_line.height, thickness + 8);
            m_line.align = m_style.hAlign;
            m_x += width;
            return;
        }
        if (percent > 0)
            width = static_cast<int>(static_cast<long long>(rect.right - rect.left) * percent / 100);
        int y = m_y + m_line.height / 2;
        m_drawManager.PaintLine(*m_dc, m_x, y, m_x + width, y, colour, 1, thickness);
        m_x += width;
        return;
    }
    // idres and iddll both give the string number, the last one written wins. With 0 or no loader
    // nothing is placed, and the loaded text is placed as plain, so no case transform or overline
    // applies.
    case TagKind::String: {
        int id = 0;
        for (const auto& [k, v] : ParseAttributes(trimmed)) {
            if (k == u"idres" || k == u"iddll")
                id = static_cast<int>(ptext::Strtol(v, 0));
        }
        if (id == 0 || !m_stringLoader)
            return;
        std::u16string s = m_stringLoader(id);
        if (!s.empty())
            PlaceRun(std::move(s), rect, true);
        return;
    }
    case TagKind::Bmp:
    case TagKind::Icon:
    case TagKind::Ilst:
        PlaceImage(info.kind, trimmed, rect);
        return;
    default:
        return;
    }
}

// Width and height default to 100 percent of the image's own size. The mask colour matters only
// with a mask attribute.
struct CPPHtmlDrawer::ImageParams {
    int index = 0;
    int idres = 0;
    int iddll = 0;
    int cx = 0;
    int cy = 0;
    int width = 100;
    int height = 100;
    int speed = 0;
    unsigned style = 0;
    unsigned hotStyle = 0;
    bool mask = false;
    bool widthPercent = true;
    bool heightPercent = true;
    COLORREF maskColour = 0xFF00FF;
    std::u16string file;
};

namespace {

// g, d, l and s add grey, darker, lighter and blurred shadow; other letters are ignored.
unsigned EffectLetters(std::u16string_view v)
{
    unsigned bits = 0;
    for (char16_t c : v) {
        if (c == u'g')
            bits |= CPPDrawManager::kGray;
        else if (c == u'd')
            bits |= CPPDrawManager::kDarker;
        else if (c == u'l')
            bits |= CPPDrawManager::kLighter;
        else if (c == u's')
            bits |= CPPDrawManager::kBlurredShadow;
    }
    return bits;
}

// What the measuring pass notes of each image.
constexpr char kImageFits = 1; // within the picture budget: drawn
constexpr char kImageAnimated = 2; // an animated strip: it took an animation

// Example: base 32 and 150 percent give 48. Results are clamped to 0..kMaxObjectSize.
int Scaled(int base, int value, bool percent)
{
    long long v = percent ? static_cast<long long>(base) * value / 100 : value;
    return Clamp(v, 0, CPPHtmlDrawer::kMaxObjectSize);
}

} // namespace

void CPPHtmlDrawer::PlaceImage(TagKind kind, std::u16string_view attributes, const RECT&)
{
    ImageParams ip;
    // Attributes not listed here are skipped.
    for (const auto& [k, v] : ParseAttributes(attributes)) {
        bool percent = !v.empty() && v.back() == u'%';
        if (k == u"index")
            ip.index = std::clamp(ParseSize(v, 0, false), 0, kMaxObjectSize);
        else if (k == u"idres")
            ip.idres = static_cast<int>(ptext::Strtol(v, 0));
        else if (k == u"iddll")
            ip.iddll = static_cast<int>(ptext::Strtol(v, 0));
        else if (k == u"file")
            ip.file = v;
        else if (k == u"mask") {
            ip.mask = true;
            ip.maskColour = ParseColor(v, ip.maskColour);
        } else if (k == u"style")
            ip.style = EffectLetters(v);
        else if (k == u"hotstyle")
            ip.hotStyle = EffectLetters(v);
        else if (k == u"cx")
            ip.cx = ParseSize(v, 0, false);
        else if (k == u"cy")
            ip.cy = ParseSize(v, 0, false);
        else if (k == u"width") {
            ip.widthPercent = percent;
            // Atoi reads the number before "%". The result is clamped to 0..1000, at most ten
            // times the own size.
            ip.width = percent ? std::clamp(ptext::Atoi(v), 0, 1000) : ParseSize(v, 0, false);
        } else if (k == u"height") {
            ip.heightPercent = percent;
            ip.height = percent ? std::clamp(ptext::Atoi(v), 0, 1000) : ParseSize(v, 0, false);
        } else if (k == u"speed")
            ip.speed = ParseSize(v, 0, false);
        // "handle" (a raw handle written in the text) and "srcdll" are not
        // used: images come only from the owner's loaders.
    }

    // Every image tag takes a number, in both passes alike; the measuring
    // pass decides whether it fits the picture budget, the drawing pass
    // follows.
    const size_t number = static_cast<size_t>(++m_imageCounter);
    // Drawing places only images that measuring marked as fitting; any other image takes no room
    // and draws nothing.
    if (!m_measuring && (number >= m_imageFits.size() || !(m_imageFits[number] & kImageFits))) {
        // An animated strip left out keeps its place among the animations.
        if (number < m_imageFits.size() && (m_imageFits[number] & kImageAnimated))
            ++m_animationCounter;
        return;
    }
    // Each image gets one entry, indexed by its number, whether or not it fits.
    if (m_measuring)
        m_imageFits.push_back(0);
    // A shadow in either the normal or the hot style doubles the cost, since either may be drawn.
    bool shadow = ((ip.style | ip.hotStyle) & CPPDrawManager::kBlurredShadow) != 0;
    // What an image of the size costs; false when it does not fit.
    const auto fits = [&](std::int64_t width, std::int64_t height) {
        if (!m_measuring)
            return true;
        // Example: a 100 by 50 image with a shadow costs 10000. The first image over budget
        // empties it, so every later image with a non-zero cost is left out too.
        const std::int64_t cost = width * height * (shadow ? 2 : 1);
        if (cost > m_picturePixelsLeft) {
            ++m_imagesLeftOut;
            m_picturePixelsLeft = 0;
            return false;
        }
        return true;
    };

    HBITMAPIMAGE bitmap;
    HICONIMAGE icon;
    SIZE drawn {0, 0};
    int frame = 0;
    int frames = 0;
    int columns = 0;
    if (kind == TagKind::Icon) {
        if (!m_iconLoader || (ip.idres == 0 && ip.file.empty()))
            return;
        // Percentages scale a 32-pixel icon, and pixel values are used as given. By default the
        // icon is 32 by 32.
        int w = ip.widthPercent ? Scaled(32, ip.width, true) : ip.width;
        int h = ip.heightPercent ? Scaled(32, ip.height, true) : ip.height;
        // The loader makes the icon at the requested size: that size must
        // fit before it is made.
        if (!fits(w, h))
            return;
        // With a resource number set, the loader gets no file name.
        icon = m_iconLoader(ip.idres ? std::u16string() : ip.file, ip.idres, w, h);
        if (!icon)
            return;
        drawn = CPPDrawManager::MeasureIcon(icon);
    } else {
        if (!m_bitmapLoader || (ip.idres == 0 && ip.file.empty()))
            return;
        bitmap = m_bitmapLoader(ip.idres ? std::u16string() : ip.file, ip.idres);
        if (!bitmap)
            return;
        SIZE own = CPPDrawManager::MeasureBitmap(bitmap);
        if (kind == TagKind::Ilst) {
            // A missing frame size is taken from the other one. With neither, frames are squares
            // the size of the bitmap's shorter side.
            if (ip.cx <= 0 && ip.cy <= 0)
                ip.cx = ip.cy = std::min(own.cx, own.cy);
            else if (ip.cx <= 0)
                ip.cx = ip.cy;
            else if (ip.cy <= 0)
                ip.cy = ip.cx;
            // Frames are counted across, then down. Example: a 64 by 32 strip with 16 by 16 frames
            // has 4 columns, 2 rows and 8 frames.
            columns = ip.cx > 0 ? own.cx / ip.cx : 0;
            int rows = ip.cy > 0 ? own.cy / ip.cy : 0;
            frames = columns * rows;
            if (frames <= 0)
                return;
            frame = ip.index;
            // A strip with a non-zero speed records an animation starting at the index frame while
            // measuring. Drawing shows the current frame of the animation with the same number, so
            // both passes must meet the strips in the same order.
            if (ip.speed != 0) {
                if (m_measuring) {
                    m_animations.push_back(ImageAnimation {ip.index, frames, 0, ip.speed});
                    m_imageFits.back() |= kImageAnimated;
                } else {
                    ++m_animationCounter;
                    if (m_animationCounter < static_cast<int>(m_animations.size()))
                        frame = m_animations[m_animationCounter].frame;
                }
            }
            // An index outside the strip places nothing.
            if (frame < 0 || frame >= frames)
                return;
            // From here on the frame size is what width and height scale.
            own = SIZE {ip.cx, ip.cy};
        }
        drawn.cx = Scaled(own.cx, ip.width, ip.widthPercent);
        drawn.cy = Scaled(own.cy, ip.height, ip.heightPercent);
    }
    // Checked with the size actually drawn. Only after this check is the cost taken from the
    // budget.
    if (!fits(drawn.cx, drawn.cy))
        return;
    if (m_measuring) {
        m_picturePixelsLeft -= std::int64_t(drawn.cx) * drawn.cy * (shadow ? 2 : 1);
        m_imageFits.back() |= kImageFits;
    }

    // A shadow adds its offset to the room the image takes.
    SIZE occupied {drawn.cx + (shadow ? m_shadowDx : 0), drawn.cy + (shadow ? m_shadowDy : 0)};
    m_placed = true;
    if (m_measuring) {
        m_line.height = std::max(m_line.height, static_cast<int>(occupied.cy));
        m_line.align = m_style.hAlign;
        m_x += occupied.cx;
        return;
    }
    int top = ImageTop(occupied.cy);
    AddLink(RECT {m_x, top, m_x + occupied.cx, top + occupied.cy});
    // The hot style applies while the image lies inside the hovered link.
    bool hot = m_style.linkKind != 0 && m_style.linkNumber == m_hoveredLink;
    unsigned effects = (hot ? ip.hotStyle : ip.style) & ~unsigned(CPPDrawManager::kBlurredShadow);
    bool cast = ((hot ? ip.hotStyle : ip.style) & CPPDrawManager::kBlurredShadow) != 0;
    if (cast)
        effects |= CPPDrawManager::kBlurredShadow;
    DeviceContext& dc = *m_dc;
    // An icon is set only for icon tags; a strip draws the chosen frame from its cx by cy grid.
    if (icon) {
        m_drawManager.PaintIcon(dc, m_x, top, drawn.cx, drawn.cy, icon, effects, cast, m_shadowDx, m_shadowDy,
            m_shadowBlur, m_shadowBlur, m_shadowColour);
    } else if (kind == TagKind::Ilst) {
        m_drawManager.PaintStripFrame(dc, m_x, top, drawn.cx, drawn.cy, bitmap, frame, ip.cx, ip.cy, ip.mask,
            ip.maskColour, effects, cast, m_shadowDx, m_shadowDy, m_shadowBlur, m_shadowBlur, m_shadowColour);
    } else {
        m_drawManager.PaintBitmap(dc, m_x, top, drawn.cx, drawn.cy, bitmap, ip.mask, ip.maskColour, effects, cast,
            m_shadowDx, m_shadowDy, m_shadowBlur, m_shadowBlur, m_shadowColour);
    }
    m_x += occupied.cx;
}

// ---- links and animations -----------------------------------------------------

int CPPHtmlDrawer::HitTestLink(POINT p) const
{
    // Edges are inclusive, and overlapping boxes go to the first recorded. -1 means no link.
    for (size_t i = 0; i < m_links.size(); ++i) {
        const RECT& b = m_links[i].box;
        if (p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

bool CPPHtmlDrawer::TrackHover(POINT p)
{
    // The hovered link is kept by number, which all boxes of one link share, and the receiver
    // hears only changes; -2 means none. The next Draw applies "a:hover" to it. Returns true only
    // over a link with a target.
    int hit = HitTestLink(p);
    if (hit >= 0) {
        const LinkArea& area = m_links[hit];
        if (area.number != m_hoveredLink) {
            m_hoveredLink = area.number;
            if (m_hoverReceiver)
                m_hoverReceiver(m_hoveredLink);
        }
        return !area.target.empty();
    }
    if (m_hoveredLink != -2) {
        m_hoveredLink = -2;
        if (m_hoverReceiver)
            m_hoverReceiver(-2);
    }
    return false;
}

void CPPHtmlDrawer::OnClick(POINT p)
{
    // Only a kind 1 link with a target goes to the owner's opener.
    int hit = HitTestLink(p);
    if (hit < 0)
        return;
    const LinkArea& area = m_links[hit];
    // Message links have no receiver in this program.
    if (area.target.empty() || area.kind != 1)
        return;
    if (m_linkOpener)
        m_linkOpener(area.target);
}

bool CPPHtmlDrawer::StepAnimations()
{
    bool changed = false;
    // Each animation advances one frame every speed calls and wraps at its frame count. Example:
    // speed 3 advances on the third, sixth and later calls, and a speed of 1 or less on every
    // call. The result tells whether a redraw is needed.
    for (auto& a : m_animations) {
        if (a.count <= 0)
            continue;
        if (++a.tick >= a.speed) {
            a.tick = 0;
            a.frame = (a.frame + 1) % a.count;
            changed = true;
        }
    }
    return changed;
}

// ---- tables -------------------------------------------------------------------

void CPPHtmlDrawer::CountTable(std::u16string_view table, int& columns, int& rows) const
{
    columns = 0;
    rows = 0;
    size_t after = 0;
    // 5 is the length of "table"; the rows start after the table tag's ">".
    TagAttributes(table, 0, 5, after);
    // Rows and cells are capped at kMaxSpan.
    auto rowPieces = Pieces(table, u"tr", after, table.size(), kMaxSpan);
    rows = static_cast<int>(rowPieces.size());
    // Row spans of earlier rows reserve columns of the later rows.
    std::vector<int> reserved;
    for (const auto& row : rowPieces) {
        size_t rowAfter = 0;
        TagAttributes(table, row.begin, 2, rowAfter);
        int c = 0;
        for (const auto& cell : Pieces(table, u"td", rowAfter, row.end, kMaxSpan)) {
            // A cell goes in the first column not still held by a row span from above.
            while (c < static_cast<int>(reserved.size()) && reserved[c] > 0)
                ++c;
            size_t cellAfter = 0;
            RunStyle scratch;
            auto [colSpan, rowSpan]
                = ApplyTableAttributes(scratch, TagAttributes(table, cell.begin, 2, cellAfter), false);
            // Spans widen the column count, up to kMaxSpan.
            if (c + colSpan > static_cast<int>(reserved.size()))
                reserved.resize(std::min(c + colSpan, kMaxSpan), 0);
            for (int k = c; k < c + colSpan && k < static_cast<int>(reserved.size()); ++k)
                reserved[k] = std::max(reserved[k], rowSpan);
            c += colSpan;
            columns = std::max(columns, std::min(c, kMaxSpan));
        }
        // Each finished row uses up one row of every span. Example: a rowspan of 2 in column 0 of
        // row 1 makes the first cell of row 2 start in column 1.
        for (int& r : reserved)
            r = std::max(r - 1, 0);
    }
    // Rows are cut so that rows times columns stays within kMaxTableCells.
    if (columns > 0 && static_cast<long long>(rows) * columns > kMaxTableCells)
        rows = kMaxTableCells / columns;
}

SIZE CPPHtmlDrawer::LayoutTable(std::u16string_view table, const RECT& rect)
{
    // Tables are numbered in order in both passes. Measuring appends a grid per table, and drawing
    // uses the grid with the same number.
    ++m_tableIndex;
    if (m_measuring) {
        TableGrid grid;
        CountTable(table, grid.columns, grid.rows);
        // A table with no rows or no columns gets an empty grid.
        if (grid.rows == 0 || grid.columns == 0)
            grid.rows = grid.columns = 0;
        grid.cells.resize(static_cast<size_t>(grid.rows) * grid.columns);
        grid.columnWidths.assign(grid.columns, 0);
        grid.fixedColumns.assign(grid.columns, 0);
        grid.rowHeights.assign(grid.rows, 0);
        m_grids.push_back(std::move(grid));
    }
    if (m_tableIndex >= static_cast<int>(m_grids.size()))
        return SIZE {0, 0};
    const int index = m_tableIndex;
    // Works on a copy. Measuring stores it back at the end, while drawing widens its columns for
    // this draw only.
    TableGrid grid = m_grids[index];

    // The table's attributes last until the matching PopStyle at the end.
    PushStyle(u"table");
    RunStyle& s = m_style;
    ApplyRule(s, u"table");
    size_t after = 0;
    ApplyTableAttributes(s, TagAttributes(table, 0, 5, after), true);
    SelectRunFont();
    const RunStyle tableStyle = m_style;
    const int sp = tableStyle.cellSpacing;
    const int b = tableStyle.borderWidth;
    const bool dbl = tableStyle.borderStyle == 6;

    RECT outer {rect.left, rect.top, rect.left, rect.top};
    if (!m_measuring) {
        // Adds the spacing before each column and after the last, one pixel per column and the
        // column widths, less one. Example: columns of 40 and 60 with spacing 2 give 2 - 1 + 2 +
        // 42 + 62 = 107, before borders.
        long long width = sp - 1 + grid.columns;
        for (int w : grid.columnWidths)
            width += w + sp;
        long long height = sp - 1 + grid.rows;
        for (int h : grid.rowHeights)
            height += h + sp;
        width += dbl ? 6 : 2 * b;
        height += dbl ? 6 : 2 * b;
        long long available = rect.right - rect.left;
        // Spare width goes to the columns without a fixed width, each taking the remainder divided
        // by the columns still to serve. Example: 10 spare over 3 columns gives 3, 3 and 4.
        if (width < available) {
            long long diff = available - width;
            int unfixed = 0;
            for (int c = 0; c < grid.columns; ++c)
                unfixed += grid.fixedColumns[c] ? 0 : 1;
            for (int c = 0; c < grid.columns && unfixed > 0; ++c) {
                if (grid.fixedColumns[c])
                    continue;
                long long take = diff / unfixed;
                grid.columnWidths[c] += static_cast<int>(take);
                width += take;
                diff -= take;
                --unfixed;
            }
            // The table stays narrower only when no column could grow; it is then placed by its
            // hAlign.
            if (width < available) {
                if (tableStyle.hAlign == 1)
                    outer.left += static_cast<int>((available - width) / 2);
                else if (tableStyle.hAlign == 2)
                    outer.left = static_cast<int>(rect.right - width);
            }
        }
        outer.right = Clamp(outer.left + width, INT_MIN / 4, INT_MAX / 4);
        outer.bottom = Clamp(outer.top + height, INT_MIN / 4, INT_MAX / 4);
        // fillStyle -1 with a background image tiles the image; a fill style of 0 or above paints
        // a fill.
        if (tableStyle.fillStyle == -1 && !tableStyle.bkImage.empty()) {
            DrawTableBackground(*m_dc, outer, tableStyle.bkImage);
        } else if (tableStyle.fillStyle >= 0) {
            m_drawManager.PaintFill(
                *m_dc, tableStyle.fillStyle, outer, tableStyle.bkColor, tableStyle.fillMid, tableStyle.fillEnd, 5, 0);
        }
        if (b > 0) {
            m_drawManager.PaintFrame(
                *m_dc, outer, tableStyle.borderLight, tableStyle.borderDark, tableStyle.borderStyle, b);
        }
    }
    // Cells are laid out inside the border. When measuring, the rectangle stays empty at the
    // origin.
    RECT inner = outer;
    if (!m_measuring) {
        int shrink = dbl ? 3 : b;
        inner = RECT {outer.left + shrink, outer.top + shrink, outer.right - shrink, outer.bottom - shrink};
    }

    // Only as many rows as the grid counted are laid out.
    auto rows = Pieces(table, u"tr", after, table.size(), static_cast<size_t>(grid.rows));
    for (int r = 0; r < grid.rows && r < static_cast<int>(rows.size()); ++r)
        LayoutRow(table.substr(rows[r].begin, rows[r].end - rows[r].begin), inner, grid, r);

    SIZE result {0, 0};
    // After the cells have recorded their needs, column widths and row heights grow to fit them.
    if (m_measuring) {
        // Spans in increasing order: narrow cells size their columns first.
        struct Ref {
            int span;
            int row;
            int column;
        };
        std::vector<Ref> byColumns;
        std::vector<Ref> byRows;
        for (int r = 0; r < grid.rows; ++r) {
            for (int c = 0; c < grid.columns; ++c) {
                const CellRecord& cell = *grid.At(r, c);
                if (cell.colSpan > 0)
                    byColumns.push_back({cell.colSpan, r, c});
                if (cell.rowSpan > 0)
                    byRows.push_back({cell.rowSpan, r, c});
            }
        }
        auto order = [](const Ref& a, const Ref& b2) { return a.span < b2.span; };
        std::stable_sort(byColumns.begin(), byColumns.end(), order);
        std::stable_sort(byRows.begin(), byRows.end(), order);
        for (const Ref& ref : byColumns) {
            const CellRecord& cell = *grid.At(ref.row, ref.column);
            int n = std::min(ref.span, grid.columns - ref.column);
            if (ref.span == 1) {
                // A single-column cell sets its column to at least its need, and a cell with a set
                // width fixes the column.
                grid.columnWidths[ref.column] = std::max(grid.columnWidths[ref.column], cell.neededWidth);
                if (cell.fixed)
                    grid.fixedColumns[ref.column] = 1;
                continue;
            }
            long long sum = 0;
            for (int k = 0; k < n; ++k) {
                sum += grid.columnWidths[ref.column + k];
                if (cell.fixed)
                    grid.fixedColumns[ref.column + k] = 1;
            }
            // A spanning cell's shortfall is split evenly over its columns, the remainder going to
            // the first. Example: a need of 101 over columns summing 70 adds 10 to each and 1 more
            // to the first.
            if (sum < cell.neededWidth && n > 0) {
                long long missing = cell.neededWidth - sum;
                for (int k = 0; k < n; ++k)
                    grid.columnWidths[ref.column + k] += static_cast<int>(missing / n);
                grid.columnWidths[ref.column] += static_cast<int>(missing % n);
            }
        }
        // Row heights grow the same way from row spans.
        for (const Ref& ref : byRows) {
            const CellRecord& cell = *grid.At(ref.row, ref.column);
            int n = std::min(ref.span, grid.rows - ref.row);
            long long sum = 0;
            for (int k = 0; k < n; ++k)
                sum += grid.rowHeights[ref.row + k];
            if (sum < cell.neededHeight && n > 0) {
                long long missing = cell.neededHeight - sum;
                for (int k = 0; k < n; ++k)
                    grid.rowHeights[ref.row + k] += static_cast<int>(missing / n);
                grid.rowHeights[ref.row] += static_cast<int>(missing % n);
            }
        }
        long long width = sp - 1 + grid.columns;
        for (int w : grid.columnWidths)
            width += w + sp;
        long long height = sp - 1 + grid.rows;
        for (int h : grid.rowHeights)
            height += h + sp;
        // A double border counts three times its width on each side here.
        int bb = dbl ? 3 * b : b;
        result = SIZE {Clamp(width + 2 * bb, 0, INT_MAX / 4), Clamp(height + 2 * bb, 0, INT_MAX / 4)};
        // The measured grid is stored for the drawing pass.
        m_grids[index] = std::move(grid);
    } else {
        // When drawing, the size is that of the outer rectangle.
        result = SIZE {outer.right - outer.left, outer.bottom - outer.top};
    }
    PopStyle(u"table");
    return result;
}

void CPPHtmlDrawer::LayoutRow(std::u16string_view row, const RECT& inner, TableGrid& grid, int r)
{
    PushStyle(u"tr");
    ApplyRule(m_style, u"tr");
    size_t after = 0;
    // Row attributes reach the row's cells through the pushed style.
    ApplyTableAttributes(m_style, TagAttributes(row, 0, 2, after), false);
    SelectRunFont();
    const int sp = m_style.cellSpacing;

    int c = 0;
    for (const auto& cell : Pieces(row, u"td", after, row.size(), kMaxSpan)) {
        // Columns covered by an earlier span are marked -1 and skipped.
        while (c < grid.columns && grid.At(r, c)->colSpan == -1)
            ++c;
        if (c >= grid.columns)
            break; // cells past the grid are ignored
        size_t cellAfter = 0;
        std::u16string_view cellTag = TagAttributes(row, cell.begin, 2, cellAfter);
        std::u16string_view content = row.substr(cellAfter, cell.end > cellAfter ? cell.end - cellAfter : 0);
        CellRecord& record = *grid.At(r, c);
        RECT box {0, 0, 0, 0};
        int colSpan = 1;
        int rowSpan = 1;
        if (!m_measuring) {
            // The cell's left edge is the spacing plus, for each earlier column, its width, the
            // spacing and one pixel. Example: spacing 2 with a first column of 40 puts column 1 at
            // 2 + 43 = 45 from the inner left.
            colSpan = std::max(record.colSpan, 1);
            rowSpan = std::max(record.rowSpan, 1);
            long long left = inner.left + sp;
            for (int k = 0; k < c; ++k)
                left += grid.columnWidths[k] + sp + 1;
            long long top = inner.top + sp;
            for (int k = 0; k < r; ++k)
                top += grid.rowHeights[k] + sp + 1;
            // A span's width covers its columns plus the gaps between them, limited to the grid.
            long long width = static_cast<long long>(std::min(colSpan, grid.columns - c) - 1) * (sp + 1);
            for (int k = c; k < c + colSpan && k < grid.columns; ++k)
                width += grid.columnWidths[k];
            long long height = static_cast<long long>(std::min(rowSpan, grid.rows - r) - 1) * (sp + 1);
            for (int k = r; k < r + rowSpan && k < grid.rows; ++k)
                height += grid.rowHeights[k];
            box = RECT {Clamp(left, INT_MIN / 4, INT_MAX / 4), Clamp(top, INT_MIN / 4, INT_MAX / 4),
                Clamp(left + width, INT_MIN / 4, INT_MAX / 4), Clamp(top + height, INT_MIN / 4, INT_MAX / 4)};
        }
        LayoutCell(content, cellTag, box, record, colSpan, rowSpan);
        if (m_measuring) {
            // When measuring, every other slot under this cell's span is marked covered, so later
            // rows and this row skip it.
            for (int rr = r; rr < r + record.rowSpan && rr < grid.rows; ++rr) {
                for (int cc = c; cc < c + record.colSpan && cc < grid.columns; ++cc) {
                    if (rr != r || cc != c)
                        *grid.At(rr, cc) = CellRecord {-1, -1, 0, 0, 0, 0, false};
                }
            }
        }
        // Moves past the span, at least one column.
        c += std::max(record.colSpan, 1);
    }
    PopStyle(u"tr");
}

SIZE CPPHtmlDrawer::LayoutCell(
    std::u16string_view cell, std::u16string_view cellTag, const RECT& rect, CellRecord& record, int, int)
{
    if (m_measuring) {
        record.contentWidth = 0;
        record.contentHeight = 0;
    }
    PushStyle(u"td");
    ApplyRule(m_style, u"td");
    // Cleared so that the row, table or "td" rule cannot set them; only the cell's own attributes
    // do.
    m_style.width = 0;
    m_style.height = 0;
    auto [colSpan, rowSpan] = ApplyTableAttributes(m_style, cellTag, false);
    SelectRunFont();
    const RunStyle cs = m_style;
    // Padding plus border width insets the content on each side.
    const int pb = cs.cellPadding + cs.borderWidth;

    RECT content {0, 0, cs.width, 0};
    if (m_measuring) {
        record.colSpan = colSpan;
        record.rowSpan = rowSpan;
        record.contentWidth = cs.width;
        record.contentHeight = 0;
        // A cell with a set width fixes its column against the spare-width share.
        record.fixed = cs.width > 0;
    } else {
        if (cs.fillStyle >= 0)
            m_drawManager.PaintFill(*m_dc, cs.fillStyle, rect, cs.bkColor, cs.fillMid, cs.fillEnd, 5, 0);
        if (cs.borderStyle != 0)
            m_drawManager.PaintFrame(*m_dc, rect, cs.borderDark, cs.borderLight, cs.borderStyle, 1);
        content = RECT {rect.left + pb, rect.top + pb, rect.right - pb, rect.bottom - pb};
        // vAlign 1 centres the measured content height, and 2 puts it at the bottom. Example: a
        // content area 60 high with content 20 high under vAlign 1 starts 20 down.
        if (cs.vAlign == 1)
            content.top += (content.bottom - content.top - record.contentHeight) / 2;
        else if (cs.vAlign == 2)
            content.top = content.bottom - record.contentHeight;
    }
    // Text and nested tables in turn.
    SIZE size = LayoutParts(cell, content, true);
    if (m_measuring) {
        record.contentWidth = std::max(record.contentWidth, static_cast<int>(size.cx));
        record.contentHeight = size.cy;
        // A cell needs the larger of its set size and its content, plus the inset on both sides.
        // Example: no set width, content 80, padding 2 and border 1 need 86.
        record.neededWidth = Clamp(std::max(cs.width, record.contentWidth) + 2LL * pb, 0, INT_MAX / 4);
        record.neededHeight = Clamp(std::max(cs.height, record.contentHeight) + 2LL * pb, 0, INT_MAX / 4);
    }
    PopStyle(u"td");
    return size;
}

void CPPHtmlDrawer::DrawTableBackground(DeviceContext& dc, const RECT& rect, std::u16string_view spec)
{
    // spec is "key:value", ended by ";" or the end, with the key idres or file. Any other key, or
    // a spec of 5 characters or fewer, draws nothing.
    if (spec.size() <= 5 || !m_bitmapLoader)
        return;
    size_t keyEnd = spec.find_first_of(u" :");
    if (keyEnd == npos)
        return;
    std::u16string_view key = spec.substr(0, keyEnd);
    size_t colon = spec.find(u':');
    if (colon == npos)
        return;
    size_t end = spec.find(u';', colon + 1);
    std::u16string_view value = spec.substr(colon + 1, (end == npos ? spec.size() : end) - colon - 1);
    HBITMAPIMAGE bitmap;
    if (key == u"idres")
        bitmap = m_bitmapLoader(std::u16string(), static_cast<int>(ptext::Strtol(value, 0)));
    else if (key == u"file")
        bitmap = m_bitmapLoader(std::u16string(value), 0);
    if (!bitmap)
        return;
    SIZE size = CPPDrawManager::MeasureBitmap(bitmap);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    // The bitmap is tiled over the whole table rectangle from its top-left corner.
    auto source = dc.CreateCompatibleDC();
    source->SelectBitmap(bitmap);
    m_drawManager.Tile(
        dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, *source, 0, 0, size.cx, size.cy);
}
