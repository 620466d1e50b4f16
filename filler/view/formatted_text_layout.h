// The layout of a formatted text: measures the model's characters, breaks
// them into lines inside the control's rectangle, aligns and scrolls the
// lines, draws them with the caret and the selection through platform/gdi,
// and maps a point back to a character.
//
// Layout works in 96-dpi page pixels. Widths come from a measuring device
// context's advances at six times the size, divided by six; heights, cell
// descent and line spacing from its text metrics; each character is drawn
// by itself at its measured place, so screen, buffer and printer agree.
#pragma once

#include "filler/view/formatted_text_model.h"

#include <QHash>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

struct CTextLine {
    qsizetype first = 0; // index of the first character
    qsizetype count = 0;
    float height = 0;
    float baseline = 0;
    float y = 0;
    float unscrolledY = 0;
    float width = 0;
    CTextParagraph* paragraph = nullptr;
    bool lastOfParagraph = false;
};

struct CTextScroller {
    bool followCaret = true;
    bool scrollNeeded = false;
    float overflow = 0;
    float offset = 0;
    float caretLineTop = 0;
    float largestLineHeight = 0;
    bool barShown = false;
};

// The caret and the other end of the selection (character indexes, 0 before
// the first character) and whether they are drawn: the editor moves them,
// the layout draws them.
struct CTextSelection {
    int anchor = 0;
    int caret = 0;
    bool caretShown = false;

    int Start() const { return std::min(anchor, caret); }
    int Length() const { return std::abs(anchor - caret); }
};

class CTextLayout {
public:
    CTextLayout(ITextOwner& owner, CTextModel& model, const CTextSelection& selection);
    CTextLayout(const CTextLayout&) = delete;
    CTextLayout& operator=(const CTextLayout&) = delete;

    // Builds the characters and the lines from the model's runs.
    void Layout();
    // Draws into (x, y, width, height) of the context's logical (view)
    // coordinates: the owner's frame, then the text laid out anew.
    void Draw(pgdi::DeviceContext& dc, double x, double y, double width, double height, bool highQuality);

    // Hit testing on the lines of the last drawing: the index at a point
    // (page pixels), the index at x on a line (1-based) and the line of an
    // index.
    int CharIndexAt(double x, double y) const;
    int IndexAtX(int line, double x) const;
    int LineOfIndex(int index) const;
    int LineCount() const { return m_lineCount; }
    // The box of each character as the last layout placed it, relative to
    // the top left of the rectangle the text is drawn into (view pixels at
    // the owner's zoom and scale). A character left out of every line gets
    // an empty box at the end of the text area.
    std::vector<QRectF> CharBoxes() const;

    // The text laid out is the start of one `factor` times as long (1: it is
    // the whole text): a multi-line text's scroll bar spans the whole, its
    // height estimated from the lines of the start.
    void SetWholeFactor(double factor) { m_wholeFactor = std::max(factor, 1.0); }

    // Whether the text laid out runs past `height` page pixels (a multi-line
    // text) or past the end of its line: a text longer than it shows no more.
    bool Overflows(double height) const;

    // Whether the scroll offset follows the caret; true when that changed
    // (multi-line texts only).
    bool SetFollowCaret(bool follow);
    // Scrolls to the top or to the end of the text.
    void ScrollToTop();
    void ScrollToEnd();

    const std::vector<CTextLine>& Lines() const { return m_lines; }
    QRectF TextArea() const { return m_textArea; }
    const CTextScroller& Scroller() const { return m_scroller; }

private:
    void MeasureFont(CTextFont& font);
    double CharWidth(CTextFont& font, char32_t code);
    void ComputeTextAreas();
    void MeasureCharacters();
    void BreakLines(double width);
    void PlaceLines();
    void AlignLines();
    void AlignVertically(double height);
    double TabStop(const CTextParagraph& paragraph, int n) const;
    double TabWidth(const CTextParagraph* paragraph, int& counter, double x) const;
    void UpdateScrollBar();
    void NumberLines();

    ITextOwner& m_owner;
    CTextModel& m_model;
    // Owned by the engine; moved by its editor.
    const CTextSelection& m_selection;
    // Set while a printer's context draws.
    bool m_printing = false;
    // Measurements by canonical font markup; they outlive the model, which
    // is rebuilt at every drawing.
    QHash<QString, std::shared_ptr<CTextFont::Metrics>> m_metrics;
    std::vector<CTextLine> m_lines;

    QRectF m_textArea;
    QRectF m_controlRect;
    QRectF m_paddedArea;
    double m_leftPadding = 0;
    double m_rightPadding = 0;
    double m_topPadding = 0;
    enum VerticalAlign { kTop, kMiddle, kBottom };
    VerticalAlign m_verticalAlign = kTop;
    double m_textHeight = 0;
    double m_wholeFactor = 1.0;
    CTextScroller m_scroller;
    int m_lineCount = 0;
    double m_topOffset = 0;
    double m_leftOffset = 0;
};
