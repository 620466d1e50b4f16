// The formatted-text engine every control owns: a text with inline markup
// (paragraph runs "$P{...}", font runs "$F{...}", hard breaks "<br>", soft
// breaks "<lf>"), the model built from it (paragraphs, runs, fonts, one
// record per character), its layout into lines inside the control's
// rectangle, drawing through platform/gdi, hit testing and the editing
// operations of text fields and comboboxes.
//
// Layout works in 96-dpi page pixels. Widths come from a measuring device
// context's advances at six times the size, divided by six; heights, cell
// descent and line spacing from its text metrics; each character is drawn
// by itself at its measured place, so screen, buffer and printer agree.
//
// Markup is data: values, counts and sizes are bounded (see the limits
// below), so a hostile text ends fast and allocates little.
#pragma once

#include "filler/model/control_props.h"
#include "platform/gdi/types.h"

#include <QHash>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace pgdi {
class DeviceContext;
}

// Bounds of what a markup text may ask for.
inline constexpr int kMaxMarkupValueLength = 1024;
inline constexpr int kMaxTabStops = 256;
inline constexpr int kMaxTextFonts = 256;
// Measured fonts an engine keeps across rebuilds.
inline constexpr int kMaxMeasuredFonts = 1024;
inline constexpr double kMaxFontPixels = 2000.0;
inline constexpr double kMaxSpacingPixels = 2000.0;
inline constexpr double kMaxLineHeightFactor = 100.0;
inline constexpr double kMaxLineHeightPixels = 10000.0;
// A text longer than this (UTF-16 units) is laid out up to here; the owner
// is told so that it keeps the whole value and stops editing.
inline constexpr qsizetype kMaxLaidOutText = qsizetype(1) << 20;

// The number at the start of a length text in pixels: "px" as is, "pt"
// / 72, "mm" / 25.4, "cm" / 2.54, anything else taken as inches, times the
// resolution. Saturates at ±1e9.
double LengthToPixels(const QString& text, double resolution);

// What the engine asks of the control that owns it.
class ITextOwner {
public:
    virtual ~ITextOwner() = default;

    // The kind of the control (text field, checkbox, label, combobox ...).
    virtual ControlKind GetTextOwnerKind() const = 0;
    // An attribute of the control's style class, its name without case;
    // empty without a class or attribute. HasStyleClass tells whether there
    // is a class at all.
    virtual bool HasStyleClass() const = 0;
    virtual QString StyleAttribute(const QString& name) const = 0;
    // The control's rectangle in page pixels at the screen resolution.
    virtual QRectF ControlRect() const = 0;
    // A length of the page (a tab stop) in page pixels; false when the text
    // cannot be read.
    virtual bool PageLengthToPixels(const QString& text, double& pixels) const = 0;
    // The form's layout mode and whether comboboxes draw their opener inside.
    virtual int LayoutMode() const { return 0; }
    virtual bool OpenerInside() const { return false; }
    // The main frame's zoom and cached screen resolution.
    virtual double Zoom() const { return 1.0; }
    virtual int ScreenDpi() const { return 96; }
    // The context that measures characters (a screen-resolution context).
    virtual pgdi::DeviceContext& MeasuringDC() = 0;
    // Border widths in page pixels (top, left, right).
    virtual double BorderWidth(int side) const
    {
        (void)side;
        return 0.0;
    }
    // The control's scale (drawing only).
    virtual double ScaleX() const { return 1.0; }
    virtual double ScaleY() const { return 1.0; }
    // The control's frame and background, drawn before the text.
    virtual void DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality)
    {
        (void)dc;
        (void)rect;
        (void)highQuality;
    }

    // Input: text fields and comboboxes take it; the edit text with the
    // text field's limits.
    virtual bool TakesTextInput() const { return false; }
    virtual QString GetEditText() const { return QString(); }
    virtual void SetEditText(const QString& text) { (void)text; }
    virtual int GetMaxLength() const { return 0; }
    virtual int GetMaxLines() const { return 0; }

    // The clipboard: plain text and markup; what a paste reads.
    virtual bool PutOnClipboard(const QString& plain, const QString& markup)
    {
        (void)plain;
        (void)markup;
        return false;
    }
    virtual QString ClipboardText() const { return QString(); }

    // The text scroll bar of a multi-line field: shown over `viewRect`
    // (view pixels) with the range 0..`range` and the page `page`, or
    // hidden; `position` sets it when given. ScrollBarPosition reads it
    // (nothing when there is no bar).
    virtual void SyncScrollBar(bool shown, const QRect& viewRect, int range, int page, std::optional<int> position)
    {
        (void)shown;
        (void)viewRect;
        (void)range;
        (void)page;
        (void)position;
    }
    virtual std::optional<int> ScrollBarPosition() const { return std::nullopt; }
    virtual void SetScrollBarPosition(int position) { (void)position; }
    // The page rectangle (page pixels) of the bar in view pixels.
    virtual QRect PageRectToView(const QRectF& rect) const { return rect.toAlignedRect(); }
    // A redraw of the whole view (the bar was hidden).
    virtual void RequestFullRedraw() { }
    // The text was longer than the engine lays out.
    virtual void OnTextTooLong() { }
};

class CTextParagraph;
class CTextFont;

struct CTextRun {
    CTextParagraph* paragraph = nullptr;
    CTextFont* font = nullptr;
    QString text;
};

class CTextParagraph {
public:
    int alignment = 0; // 0 left, 1 right, 2 center, 3 justify
    QString lineHeightText;
    QString alignmentText;
    QString tabStopText;
    QString tabIntervalText;
    QString content;
    QString markup;
    float lineHeightValue = 0;
    bool lineHeightIsFactor = true;
    // Tab stops in pixels (at most kMaxTabStops) and the interval, read once.
    std::vector<double> tabStops;
    double tabInterval = 0;
    double lastStop = 0;
    int commas = 0;
};

class CTextFont {
public:
    // The keys of font markup in their written order.
    enum Key { kFamily, kSize, kStyle, kUnderline, kStrike, kVariant, kWeight, kPosition, kColour, kSpacing, kCell };
    static constexpr int kKeyCount = 11;

    // The canonical markup from the values, every key written
    // ("$F{f=...;h=...;...;u=...}"; u2 and s2 from their flags).
    void WriteMarkup();
    // The value as the canonical markup writes it.
    QString Written(int key) const;

    QString markup;
    QString values[kKeyCount];
    int underline = 0;
    int strike = 0;
    double letterSpacing = 0;
    double cellWidth = 0;

    // The platform font: first family name, style, pixel size (after the
    // shrink of sub- and superscripts) and em size in points.
    std::u16string face;
    bool bold = false;
    bool italic = false;
    double pixelSize = 0;
    double emPoints = 0;

    // Measured once on the measuring context: the font height (line
    // spacing) at 96 dpi, the em-height measure and character widths,
    // shared with every later font of the same markup.
    struct Metrics {
        bool measured = false;
        double height = 0;
        double baselineMeasure = 0;
        QHash<char32_t, double> widths;
    };
    std::shared_ptr<Metrics> metrics;
    double height = 0;
    double baselineMeasure = 0;
};

struct CTextChar {
    CTextParagraph* paragraph = nullptr;
    CTextFont* font = nullptr;
    char32_t code = u' ';
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool lineEnd = false;
    bool noText = false;
    bool hardBreak = false;
    bool tab = false;
    int line = -1;

    QString Text() const;
};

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
    int followCaret = 1;
    int scrollNeeded = 0;
    float overflow = 0;
    float offset = 0;
    float caretLineTop = 0;
    float largestLineHeight = 0;
    bool barShown = false;
};

class CFormattedText {
public:
    explicit CFormattedText(ITextOwner& owner);
    ~CFormattedText();
    CFormattedText(const CFormattedText&) = delete;
    CFormattedText& operator=(const CFormattedText&) = delete;

    // ---- model --------------------------------------------------------
    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    QString GetTextWithoutSoftBreaks() const;
    CTextFont* GetFont(const QString& markup, const QString& fallback);
    QString GetDefaultParagraphMarkup() const;
    QString WriteMarkup(qsizetype first, qsizetype count, const QString& startParagraph, bool withDefaults);
    void RebuildText();

    // ---- layout and drawing ---------------------------------------------
    void Layout();
    // Draws into (x, y, width, height) of the context's logical (view)
    // coordinates.
    void Draw(pgdi::DeviceContext& dc, double x, double y, double width, double height, bool highQuality);
    int CharIndexAt(double x, double y) const;

    // ---- editing ------------------------------------------------------
    void OnMouseDown(double x, double y, bool extend);
    void OnMouseMove(double x, double y);
    void MoveUp(bool shift);
    void MoveDown(bool shift);
    void MoveLeft(bool shift);
    void MoveRight(bool shift);
    void MoveHome(bool shift, bool ctrl);
    void MoveEnd(bool shift, bool ctrl);
    void SelectAll();
    void OnChar(char32_t code);
    int EditChars(char32_t key, const QString& text, bool full);
    bool Copy();
    void Cut();
    void Paste(const QString& text);
    void PasteFromClipboard();
    void FollowCaret();
    void StopFollowingCaret();

    // ---- state ----------------------------------------------------------
    // A password field draws and copies stars; a multi-line field breaks
    // its lines and scrolls.
    void SetPassword(bool password) { m_password = password; }
    bool IsPassword() const { return m_password; }
    void SetMultiline(bool multiline) { m_multiline = multiline; }
    bool IsMultiline() const { return m_multiline; }
    // The caret and the selection are drawn while the control edits.
    void ShowCaret(bool shown) { m_caretShown = shown; }
    bool IsCaretShown() const { return m_caretShown; }
    // The selection runs from the anchor to the caret (character indexes).
    int Anchor() const { return m_anchor; }
    int Caret() const { return m_caret; }
    void SetSelection(int anchor, int caret)
    {
        m_anchor = anchor;
        m_caret = caret;
    }
    bool HasSelection() const { return m_anchor != m_caret; }

    int CharCount() const { return static_cast<int>(m_chars.size()); }
    const std::vector<CTextChar>& Chars() const { return m_chars; }
    const std::vector<CTextLine>& Lines() const { return m_lines; }
    const std::vector<std::unique_ptr<CTextParagraph>>& Paragraphs() const { return m_paragraphs; }
    const std::vector<CTextRun>& Runs() const { return m_runs; }
    size_t FontCount() const { return m_fonts.size(); }
    int LineCount() const { return m_lineCount; }
    int SelectionStart() const { return std::min(m_anchor, m_caret); }
    int SelectionLength() const { return std::abs(m_anchor - m_caret); }
    QRectF TextArea() const { return m_textArea; }
    const CTextScroller& Scroller() const { return m_scroller; }
    int CopiedLength() const { return m_copiedLength; }
    // True when the last text set was longer than the engine lays out.
    bool IsTruncated() const { return m_truncated; }
    // The plain characters (no markup), as the selection copies them.
    QString PlainText(qsizetype first, qsizetype count) const;

private:
    void ClearModel();
    void ParseParagraphs(QString text);
    void ParseRuns(CTextParagraph& paragraph);
    void BuildParagraph(CTextParagraph& paragraph, const QString& chunk, const CTextParagraph* previous);
    void CreateFont(CTextFont& font, const QString& markup, const QString& fallback);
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
    int LineOfIndex(int index) const;
    int IndexAtX(int line, double x) const;
    int CaretX() const;
    void Follow();
    void MoveTo(int caret, bool shift);
    QString CompactFonts(const QString& text);
    CTextFont* EmptyFont();

    ITextOwner& m_owner;
    QString m_text;
    // Set while a printer's context draws.
    bool m_printing = false;
    bool m_password = false;
    bool m_multiline = false;
    bool m_caretShown = false;
    int m_anchor = 0;
    int m_caret = 0;
    // The model was parsed from m_text and not edited since: the next
    // drawing uses it as it stands instead of parsing the same text again.
    bool m_parsedForDraw = false;
    bool m_truncated = false;
    QHash<QString, CTextFont*> m_fonts;
    // Measurements by canonical font markup; they outlive the model, which
    // is rebuilt at every drawing.
    QHash<QString, std::shared_ptr<CTextFont::Metrics>> m_metrics;
    std::vector<std::unique_ptr<CTextFont>> m_fontStore;
    std::vector<std::unique_ptr<CTextParagraph>> m_paragraphs;
    std::vector<CTextRun> m_runs;
    std::vector<CTextLine> m_lines;
    std::vector<CTextChar> m_chars;
    QString m_currentFont;

    QRectF m_textArea;
    QRectF m_controlRect;
    QRectF m_paddedArea;
    double m_leftPadding = 0;
    double m_rightPadding = 0;
    double m_topPadding = 0;
    int m_verticalAlign = 0;
    double m_textHeight = 0;
    CTextScroller m_scroller;
    int m_charCountAfterEdit = 0;
    int m_lineCount = 0;
    double m_topOffset = 0;
    double m_leftOffset = 0;
    int m_copiedLength = 0;
};
