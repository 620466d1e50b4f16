// The model of a formatted text: the markup text (paragraph runs
// "$P{...}", font runs "$F{...}", hard breaks "<br>", soft breaks "<lf>"),
// the paragraphs, runs and fonts parsed from it, and one record per
// character, which the layout places and the editor edits. The model writes
// its records back into markup after an edit.
//
// Markup is data: values, counts and sizes are bounded (formatted_text_owner.h),
// so a hostile text ends fast and allocates little.
#pragma once

#include "filler/view/formatted_text_owner.h"

#include <QChar>
#include <QHash>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class CTextParagraph;
class CTextFont;

struct CTextRun {
    CTextParagraph* paragraph = nullptr;
    CTextFont* font = nullptr;
    QString text;
};

class CTextParagraph {
public:
    // The order of the words "left", "right", "center", "justify".
    enum Alignment { kLeft, kRight, kCenter, kJustify };

    Alignment alignment = kLeft;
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
    bool underline = false;
    bool strike = false;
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

// The text of one code point (a surrogate pair above the basic plane).
QString TextOfCode(char32_t code);

// Calls `f` with each code point of a text; an unpaired surrogate stands
// for itself.
template <typename F> void ForEachCodePoint(const QString& text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1).unicode()));
            ++i;
        } else {
            f(static_cast<char32_t>(c));
        }
    }
}

// `value` within ±limit; not a number becomes 0.
double SaturatePixels(double value, double limit);

class CTextModel {
public:
    explicit CTextModel(ITextOwner& owner);
    ~CTextModel();
    CTextModel(const CTextModel&) = delete;
    CTextModel& operator=(const CTextModel&) = delete;

    // Parses a new text; soft breaks are dropped from it.
    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    QString GetTextWithoutSoftBreaks() const;
    // Before a drawing: parses the text again unless the model was parsed
    // from it and neither drawn nor edited since.
    void PrepareForDrawing();
    // After a layout: carriage returns of typed or pasted breaks become
    // "<br>", newline characters go.
    void RestoreBreakMarkup();

    // The font of a markup, from the cache, created on first use; the font
    // of "$F{}" is the style class's alone.
    CTextFont* GetFont(const QString& markup, const QString& fallback);
    CTextFont* EmptyFont();
    QString GetDefaultParagraphMarkup() const;
    // The markup of `count` records from `first`; with defaults the text
    // starts from the default paragraph markup and its fonts are compacted.
    QString WriteMarkup(qsizetype first, qsizetype count, const QString& startParagraph, bool withDefaults);
    // The text becomes the markup of all records (after an edit).
    void RebuildText();
    // The plain characters (no markup), as the selection copies them.
    QString PlainText(qsizetype first, qsizetype count) const;

    // A password field measures, draws and copies stars; a multi-line field
    // breaks its lines, scrolls and writes every line back.
    void SetPassword(bool password) { m_password = password; }
    bool IsPassword() const { return m_password; }
    void SetMultiline(bool multiline) { m_multiline = multiline; }
    bool IsMultiline() const { return m_multiline; }

    // The records in text order: built by the layout, edited by the editor.
    std::vector<CTextChar>& Chars() { return m_chars; }
    const std::vector<CTextChar>& Chars() const { return m_chars; }
    int CharCount() const { return static_cast<int>(m_chars.size()); }
    const std::vector<std::unique_ptr<CTextParagraph>>& Paragraphs() const { return m_paragraphs; }
    const std::vector<CTextRun>& Runs() const { return m_runs; }
    size_t FontCount() const { return m_fonts.size(); }
    // True when the last text set was longer than the engine lays out.
    bool IsTruncated() const { return m_truncated; }

private:
    void ClearModel();
    void ParseParagraphs(QString text);
    void ParseRuns(CTextParagraph& paragraph);
    void BuildParagraph(CTextParagraph& paragraph, const QString& chunk, const CTextParagraph* previous);
    void CreateFont(CTextFont& font, const QString& markup, const QString& fallback);
    QString CompactFonts(const QString& text);
    // Whether the characters of text from `from` (before `last`) begin with
    // "br>" or "lf>": a "<" before them is written with the mark that keeps
    // it text (CDataRow::kTextMarkerMark).
    bool SpellsBreakMarkup(qsizetype from, qsizetype last) const;

    ITextOwner& m_owner;
    QString m_text;
    bool m_password = false;
    bool m_multiline = false;
    // The model was parsed from m_text and not edited since: the next
    // drawing uses it as it stands instead of parsing the same text again.
    bool m_parsedForDraw = false;
    bool m_truncated = false;
    QHash<QString, CTextFont*> m_fonts;
    std::vector<std::unique_ptr<CTextFont>> m_fontStore;
    std::vector<std::unique_ptr<CTextParagraph>> m_paragraphs;
    std::vector<CTextRun> m_runs;
    std::vector<CTextChar> m_chars;
    QString m_currentFont;
};
