// The editor of a formatted text: moves the caret and the selection with
// the keys and the mouse, types, deletes and breaks lines in the model's
// records, and copies, cuts and pastes through the owner's clipboard. Every
// edit writes the model back into markup and hands it to the owner as its
// edit text.
#pragma once

#include "filler/view/formatted_text_layout.h"

#include <QString>

class CTextEditor {
public:
    CTextEditor(ITextOwner& owner, CTextModel& model, CTextLayout& layout, CTextSelection& selection);
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    // The mouse (page pixels); extending keeps the anchor.
    void OnMouseDown(double x, double y, bool extend);
    void OnMouseMove(double x, double y);
    // The caret keys; with Shift the anchor stays, with Ctrl Home and End
    // go to the start and the end of the text.
    void MoveUp(bool shift);
    void MoveDown(bool shift);
    void MoveLeft(bool shift);
    void MoveRight(bool shift);
    void MoveHome(bool shift, bool ctrl);
    void MoveEnd(bool shift, bool ctrl);
    void SelectAll();
    // A typed character: Backspace (8), Enter (13), Delete (127) or text.
    void OnChar(char32_t code);
    // Replaces the selection by `text` or the key; returns the caret's move.
    int EditChars(char32_t key, const QString& text, bool full);
    bool Copy();
    void Cut();
    void Paste(const QString& text);
    void PasteFromClipboard();
    // The scroll offset follows the caret again, or stops following it.
    void FollowCaret();
    void StopFollowingCaret();

    // The selection runs from the anchor to the caret (character indexes).
    int Anchor() const { return m_selection.anchor; }
    int Caret() const { return m_selection.caret; }
    void SetSelection(int anchor, int caret)
    {
        m_selection.anchor = anchor;
        m_selection.caret = caret;
    }
    bool HasSelection() const { return m_selection.anchor != m_selection.caret; }
    int SelectionStart() const { return m_selection.Start(); }
    int SelectionLength() const { return m_selection.Length(); }
    // The caret and the selection are drawn while the control edits.
    void ShowCaret(bool shown) { m_selection.caretShown = shown; }
    bool IsCaretShown() const { return m_selection.caretShown; }
    int CopiedLength() const { return m_copiedLength; }

private:
    int CaretX() const;
    void MoveTo(int caret, bool shift);

    ITextOwner& m_owner;
    CTextModel& m_model;
    CTextLayout& m_layout;
    CTextSelection& m_selection;
    int m_charCountAfterEdit = 0;
    int m_copiedLength = 0;
};
