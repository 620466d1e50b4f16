// The formatted-text engine every control owns: a model of the control's
// markup text (formatted_text_model.h), its layout into lines inside the
// control's rectangle with drawing and hit testing (formatted_text_layout.h)
// and the editor of text fields and comboboxes (formatted_text_editor.h).
// CFormattedText holds the three and gives the control and the view the
// operations they call; the parts answer what is asked of each.
#pragma once

#include "filler/view/formatted_text_editor.h"
#include "filler/view/formatted_text_layout.h"
#include "filler/view/formatted_text_model.h"

#include <QString>

class CFormattedText {
public:
    explicit CFormattedText(ITextOwner& owner);
    ~CFormattedText();
    CFormattedText(const CFormattedText&) = delete;
    CFormattedText& operator=(const CFormattedText&) = delete;

    CTextModel& GetModel() { return m_model; }
    const CTextModel& GetModel() const { return m_model; }
    const CTextLayout& GetLayout() const { return m_layout; }
    CTextEditor& GetEditor() { return m_editor; }
    const CTextEditor& GetEditor() const { return m_editor; }

    // ---- the text -------------------------------------------------------
    // `whole`: the length of the text whose start `text` is, where it is
    // only its start (a multi-line text's scroll bar then spans the whole,
    // as the lines of the start let estimate it).
    void SetText(const QString& text, qsizetype whole = 0)
    {
        m_model.SetText(text);
        m_layout.SetWholeFactor(whole > text.size() && !text.isEmpty() ? double(whole) / double(text.size()) : 1.0);
    }
    const QString& GetText() const { return m_model.GetText(); }
    QString GetTextWithoutSoftBreaks() const { return m_model.GetTextWithoutSoftBreaks(); }
    void SetPassword(bool password) { m_model.SetPassword(password); }
    bool IsPassword() const { return m_model.IsPassword(); }
    void SetMultiline(bool multiline) { m_model.SetMultiline(multiline); }
    bool IsMultiline() const { return m_model.IsMultiline(); }

    // ---- layout and drawing ---------------------------------------------
    void Layout() { m_layout.Layout(); }
    // Draws into (x, y, width, height) of the context's logical (view)
    // coordinates.
    void Draw(pgdi::DeviceContext& dc, double x, double y, double width, double height, bool highQuality)
    {
        m_layout.Draw(dc, x, y, width, height, highQuality);
    }

    // ---- editing: the view's keys and mouse, the control's commands -----
    void ShowCaret(bool shown) { m_editor.ShowCaret(shown); }
    void OnMouseDown(double x, double y, bool extend) { m_editor.OnMouseDown(x, y, extend); }
    void OnMouseMove(double x, double y) { m_editor.OnMouseMove(x, y); }
    void MoveUp(bool shift) { m_editor.MoveUp(shift); }
    void MoveDown(bool shift) { m_editor.MoveDown(shift); }
    void MoveLeft(bool shift) { m_editor.MoveLeft(shift); }
    void MoveRight(bool shift) { m_editor.MoveRight(shift); }
    void MoveHome(bool shift, bool ctrl) { m_editor.MoveHome(shift, ctrl); }
    void MoveEnd(bool shift, bool ctrl) { m_editor.MoveEnd(shift, ctrl); }
    void OnChar(char32_t code) { m_editor.OnChar(code); }
    void FollowCaret() { m_editor.FollowCaret(); }
    void StopFollowingCaret() { m_editor.StopFollowingCaret(); }
    void SelectAll() { m_editor.SelectAll(); }
    bool HasSelection() const { return m_editor.HasSelection(); }
    bool Copy() { return m_editor.Copy(); }
    void Cut() { m_editor.Cut(); }
    void Paste(const QString& text) { m_editor.Paste(text); }
    void PasteFromClipboard() { m_editor.PasteFromClipboard(); }

private:
    CTextModel m_model;
    CTextSelection m_selection;
    CTextLayout m_layout;
    CTextEditor m_editor;
};
