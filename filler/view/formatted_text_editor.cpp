/*
 * Edits the character records of the shared model. Caret moves change only the shared selection
 * (anchor and caret). Typing, deleting and pasting go through EditChars, which erases and inserts
 * records and rebuilds the model's text; the caller then hands that text to the owner with
 * SetEditText and puts the caret after the change. Most moves and edits first switch the layout's
 * scroller to follow the caret, while Home and End stop it. Line-based moves rely on the line
 * numbers the layout gave the records when it last drew.
 */
#include "filler/view/formatted_text_editor.h"

#include "filler/model/text_helpers.h"
#include "filler/view/text_format.h"

#include <algorithm>

namespace {

// Characters that typing and pasting drop.
bool IsDroppedControl(char32_t c)
{
    // Drops every code up to 31 except 8 (Backspace), 9 (tab) and 13 (Enter), so those three reach
    // OnChar; 127 is not in the set.
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 31);
}

int Trunc(double v)
{
    return TruncateToInt(v);
}

} // namespace

CTextEditor::CTextEditor(ITextOwner& owner, CTextModel& model, CTextLayout& layout, CTextSelection& selection)
    : m_owner(owner)
    , m_model(model)
    , m_layout(layout)
    , m_selection(selection)
{
}

// ---- the caret -------------------------------------------------------------

int CTextEditor::CaretX() const
{
    const int n = m_model.CharCount();
    if (n == 0) {
        return 0;
    }
    // At or past the last record the caret takes that record's right edge. For example, in a text
    // of 3 records a caret of 2 or 3 gives chars[2].x + chars[2].width.
    if (m_selection.caret >= n - 1) {
        const CTextChar& last = m_model.Chars()[n - 1];
        return Trunc(last.x + last.width);
    }
    // Otherwise the caret takes the left edge of the record it precedes; std::max keeps a negative
    // caret on record 0.
    return Trunc(m_model.Chars()[std::max(0, m_selection.caret)].x);
}

void CTextEditor::MoveTo(int caret, bool shift)
{
    // Without Shift the anchor joins the caret and the selection collapses; with Shift the anchor
    // stays where the selection began.
    m_selection.caret = caret;
    if (!shift) {
        m_selection.anchor = caret;
    }
}

void CTextEditor::MoveUp(bool shift)
{
    // The scroller follows the caret first, so the next drawing keeps the moved caret in view.
    FollowCaret();
    const int line = m_layout.LineOfIndex(m_selection.caret);
    if (m_selection.caret > 0 && line != 1) {
        // IndexAtX picks the record on the line above nearest the caret's current x.
        MoveTo(m_layout.IndexAtX(line - 1, CaretX()), shift);
    } else if (!shift) {
        m_selection.anchor = m_selection.caret;
    }
}

void CTextEditor::MoveDown(bool shift)
{
    FollowCaret();
    const int line = m_layout.LineOfIndex(m_selection.caret);
    // The caret moves only before the end of the text and while the layout counts a line after the
    // caret's. For example, with records 10 wide, caret 1 has x 10; on the next line IndexAtX
    // passes a record at 0 (10 > 0+5-2) and stops at the one at 10 (10 is not > 10+5-2).
    if (m_selection.caret < m_model.CharCount() && line < m_layout.LineCount()) {
        MoveTo(m_layout.IndexAtX(line + 1, CaretX()), shift);
    } else if (!shift) {
        m_selection.anchor = m_selection.caret;
    }
}

void CTextEditor::MoveLeft(bool shift)
{
    FollowCaret();
    // At 0 the caret stays, but MoveTo still collapses the selection or keeps the anchor.
    MoveTo(m_selection.caret > 0 ? m_selection.caret - 1 : m_selection.caret, shift);
}

void CTextEditor::MoveRight(bool shift)
{
    FollowCaret();
    // The caret may reach CharCount, the place after the last record.
    MoveTo(m_selection.caret < m_model.CharCount() ? m_selection.caret + 1 : m_selection.caret, shift);
}

void CTextEditor::MoveHome(bool shift, bool ctrl)
{
    // With following off, the next drawing takes its offset from the owner's scroll bar, and
    // ScrollToTop and ScrollToEnd set that bar.
    StopFollowingCaret();
    if (ctrl) {
        MoveTo(0, shift);
        m_layout.ScrollToTop();
        return;
    }
    // This searches for the first record carrying the caret's line number. If there is none, i
    // ends at CharCount and the caret goes to the end of the text.
    const int line = m_layout.LineOfIndex(m_selection.caret);
    int i = 0;
    while (i < m_model.CharCount() && m_model.Chars()[i].line != line) {
        ++i;
    }
    MoveTo(std::min(i, m_model.CharCount()), shift);
}

void CTextEditor::MoveEnd(bool shift, bool ctrl)
{
    StopFollowingCaret();
    if (ctrl) {
        // ScrollToEnd uses the overflow computed by the layout's last scroll-bar update.
        MoveTo(m_model.CharCount(), shift);
        m_layout.ScrollToEnd();
        return;
    }
    const int line = m_layout.LineOfIndex(m_selection.caret);
    // This finds the last record of the caret's line.
    int last = -1;
    for (int i = 0; i < m_model.CharCount(); ++i) {
        if (m_model.Chars()[i].line == line) {
            last = i;
        }
    }
    if (last < 0) {
        MoveTo(m_model.CharCount(), shift);
    } else {
        MoveTo(m_model.Chars()[last].lineEnd ? last : last + 1, shift);
    }
}

void CTextEditor::SelectAll()
{
    // Anchor 0 and caret CharCount cover every record; the text is unchanged, so nothing is handed
    // to the owner.
    m_selection.anchor = 0;
    m_selection.caret = m_model.CharCount();
}

void CTextEditor::OnMouseDown(double x, double y, bool extend)
{
    FollowCaret();
    // The layout maps the page point to a record index using the line numbers and positions of the
    // last drawing.
    m_selection.caret = m_layout.CharIndexAt(x, y);
    if (!extend) {
        // When extending, the old anchor stays, so the selection runs from it to the clicked
        // place.
        m_selection.anchor = m_selection.caret;
    }
}

void CTextEditor::OnMouseMove(double x, double y)
{
    FollowCaret();
    // During a drag only the caret moves, so the selection grows from the anchor set at
    // mouse-down.
    m_selection.caret = m_layout.CharIndexAt(x, y);
}

void CTextEditor::FollowCaret()
{
    // SetFollowCaret returns true only for a multi-line text whose following state changed; only
    // then is the current text handed to the owner again.
    if (m_layout.SetFollowCaret(true)) {
        m_owner.SetEditText(m_model.GetText());
    }
}

void CTextEditor::StopFollowingCaret()
{
    if (m_layout.SetFollowCaret(false)) {
        m_owner.SetEditText(m_model.GetText());
    }
}

// ---- editing ---------------------------------------------------------------

void CTextEditor::OnChar(char32_t code)
{
    // Dropped control codes, and an owner that takes no text input, end the keystroke before
    // anything changes, including the scroller.
    if (IsDroppedControl(code) || !m_owner.TakesTextInput()) {
        return;
    }
    FollowCaret();
    const QString edit = m_owner.GetEditText();
    // Enter is refused once the layout holds as many lines as the owner allows (a limit of 0 or
    // less means none). Other characters are still typed: with two lines allowed, "a\rb\rc" gives
    // "a<br>bc".
    if (code == 13 && m_owner.GetMaxLines() > 0 && m_layout.LineCount() >= m_owner.GetMaxLines()) {
        return;
    }
    const int maxLength = m_owner.GetMaxLength();
    // Fullness is measured on the owner's edit text with WithoutBreakMarkup applied. For example,
    // with a maximum of 5, typing "abcdef" leaves "abcde".
    const bool full = maxLength > 0 && WithoutBreakMarkup(edit).size() >= maxLength;
    // Backspace or Delete on an empty edit text has nothing to remove.
    if ((code == 8 || code == 127) && edit.isEmpty()) {
        return;
    }
    // The start is taken before the edit. The caret then lands at start plus EditChars' result:
    // the count inserted, -1 after a Backspace that removed the record before the caret, or 0
    // after Delete or a removed selection. The result is clamped to the new count.
    const int start = m_selection.Start();
    const int n = EditChars(code, QString(), full);
    m_owner.SetEditText(m_model.GetText());
    m_selection.anchor = m_selection.caret = std::clamp(start + n, 0, m_model.CharCount());
}

int CTextEditor::EditChars(char32_t key, const QString& text, bool full)
{
    const int count = m_model.CharCount();
    // The selection is clamped to the records present, so a selection past the end edits nothing
    // out of range.
    int selStart = std::clamp(m_selection.Start(), 0, count);
    int sel = std::min(m_selection.Length(), count - selStart);
    if (sel > 0) {
        // Replacing a selection frees room, so a full text still takes the typed key, as in
        // replacing the last of 5 characters.
        full = false;
    }
    int result = 0;
    bool deleting = false;
    int toDelete = sel;
    // Without a selection, Backspace steps back one record and deletes it (at index 0 it deletes
    // nothing), and Delete removes the record at the caret (at the end it removes nothing).
    if (key == 8 || key == 127) {
        deleting = true;
        if (sel == 0) {
            if (key == 8) {
                if (selStart == 0) {
                    return 0;
                }
                --selStart;
                result = -1;
            }
            toDelete = selStart < count ? 1 : 0;
        }
    }
    const qsizetype pos = selStart;
    if (!deleting && !full) {
        // New records copy the paragraph and font of the record before the insertion point, or of
        // record 0 when inserting at the start. An empty model gives them no paragraph and the
        // model's EmptyFont.
        CTextChar prevTemplate;
        if (!m_model.Chars().empty()) {
            CTextChar& prev = m_model.Chars()[pos > 0 ? pos - 1 : 0];
            // A line end on the previous record is cleared unless that record is a hard break.
            if (pos > 0 && !prev.hardBreak) {
                prev.lineEnd = false;
            }
            prevTemplate.paragraph = prev.paragraph;
            prevTemplate.font = prev.font;
        } else {
            prevTemplate.font = m_model.EmptyFont();
        }
        std::vector<CTextChar> inserted;
        // Enter without text inserts one break record: a line end with no text, marked hard.
        if (key == 13 && text.isEmpty()) {
            CTextChar brk = prevTemplate;
            brk.lineEnd = brk.noText = brk.hardBreak = true;
            inserted.push_back(brk);
        } else if (!text.isEmpty() || key != 0) {
            // Each code point becomes one record, so a surrogate pair is a single record. A tab is
            // kept as a space flagged tab, and the layout takes its width from the tab stops.
            auto add = [&](char32_t code) {
                CTextChar c = prevTemplate;
                c.code = code;
                if (code == u'\t') {
                    c.code = u' ';
                    c.tab = true;
                }
                inserted.push_back(c);
            };
            if (!text.isEmpty()) {
                ForEachCodePoint(text, add);
            } else {
                add(key);
            }
        }
        // The deleted records are erased first, then the new ones are inserted at the same
        // position.
        m_model.Chars().erase(m_model.Chars().begin() + pos, m_model.Chars().begin() + pos + toDelete);
        m_model.Chars().insert(m_model.Chars().begin() + pos, inserted.begin(), inserted.end());
        result = static_cast<int>(inserted.size());
    } else {
        // This branch covers deleting, and also a full text with no selection, where toDelete is 0
        // and nothing changes. The erase length is capped at what lies after pos.
        m_model.Chars().erase(
            m_model.Chars().begin() + pos, m_model.Chars().begin() + pos + std::min<qsizetype>(toDelete, count - pos));
        if (key == 127) {
            result = 0;
        }
    }
    m_charCountAfterEdit = m_model.CharCount();
    // RebuildText writes the records back into the model's text, which the callers then hand to
    // the owner.
    m_model.RebuildText();
    return result;
}

bool CTextEditor::Copy()
{
    if (m_model.IsPassword()) {
        // A password never leaves the field.
        return false;
    }
    const int start = m_selection.Start();
    const int length = m_selection.Length();
    // Plain text and markup come from the same start and length. When the first selected record
    // has a paragraph, the markup starts from that paragraph's markup.
    const QString plain = m_model.PlainText(start, length);
    QString markup;
    if (length > 0 && start < m_model.CharCount() && m_model.Chars()[start].paragraph) {
        markup = m_model.WriteMarkup(start, length, m_model.Chars()[start].paragraph->markup, false);
    } else if (length > 0) {
        markup = m_model.WriteMarkup(start, length, QString(), false);
    }
    // With no selection both texts are empty, yet they still go to the owner.
    const bool ok = m_owner.PutOnClipboard(plain, markup);
    // Only a successful copy records the plain text's length; a refused one records 0.
    m_copiedLength = ok ? static_cast<int>(plain.size()) : 0;
    return ok;
}

void CTextEditor::Cut()
{
    if (m_model.IsPassword()) {
        return;
    }
    // OnChar(8) with a selection removes it without stepping back, and without a selection Cut
    // deletes nothing.
    Copy();
    if (m_selection.Length() > 0) {
        OnChar(8);
    }
}

void CTextEditor::Paste(const QString& text)
{
    if (!m_owner.TakesTextInput()) {
        return;
    }
    // Line ends of other systems become the CR that stands for a break.
    QString filtered = text;
    filtered.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    filtered.replace(u'\n', u'\r');
    // Code 8 is removed here as well, so a pasted backspace is never taken as a key; tabs and CRs
    // survive.
    filtered.removeIf([](QChar c) { return c.unicode() == 8 || IsDroppedControl(c.unicode()); });
    const int maxLength = m_owner.GetMaxLength();
    if (maxLength > 0) {
        // The room is the maximum minus the edit text's length without break markup, plus the
        // selection being replaced. For example, with a maximum of 4, "ab" and no selection, the
        // room is 2, so "xyz" is cut to "xy".
        const qsizetype used = WithoutBreakMarkup(m_owner.GetEditText()).size() - m_selection.Length();
        qsizetype room = std::max<qsizetype>(0, maxLength - used);
        if (room < filtered.size()) {
            // A cut that would end between the halves of a surrogate pair drops the high half too.
            if (room > 0 && filtered.at(room - 1).isHighSurrogate()) {
                --room;
            }
            filtered.truncate(room);
        }
    }
    if (filtered.isEmpty()) {
        return;
    }
    const int start = m_selection.Start();
    // Key 0 selects EditChars' text path. Full is false because the text was already trimmed to
    // fit.
    const int n = EditChars(0, filtered, false);
    m_owner.SetEditText(m_model.GetText());
    m_selection.anchor = m_selection.caret = std::clamp(start + n, 0, m_model.CharCount());
}

void CTextEditor::PasteFromClipboard()
{
    const QString text = m_owner.ClipboardText();
    if (!text.isEmpty()) {
        Paste(text);
    }
}
