// OxaTextFormatter: the paragraph formatter that lays out one label.
//
// It measures every run of characters with its font, groups the label's
// items into lines, applies the paragraph's indents, spacing, alignment,
// justification and tab stops, places inline images, and writes the result
// into each run's metrics (x, baseline, widths, line top and bottom) and
// into each inline graphic's position. Drawing happens later, from the
// metrics. With the driver's options it also breaks lines to the label's
// width, moves the text block down, scales the text to fill the label,
// sizes an empty label from its text and turns explicit character widths
// into letter spacing or tab stops.
//
// Lengths are points in the label's space: x to the right from its left
// edge, y down from its top edge. A formatter lives for one preparation of
// one label; Reset starts a pass, FormatLines runs it, and fitting the
// text to the label runs exactly one more.
#pragma once

#include "render/document/elements/oxa_backend_seams.h"
#include "render/document/elements/oxa_list.h"
#include "render/document/elements/oxa_text.h"

#include <cstdint>
#include <vector>

class OxaBaseline;
class OxaBox;
class OxaDriver;
class OxaFont;
class OxaFontref;
class OxaImage;
class OxaLabel;
class OxaTextWidths;

class OxaTextFormatter : public OxaLabelFormatter {
public:
    // Soft line breaks a layout may insert, per item and character of the
    // label, before it stops breaking (a guard against a layout that would
    // never end).
    static constexpr int64_t kMaxBreaksPerItem = 4;
    // Bounds of the fitting scale.
    static constexpr double kMinScale = 0.01;
    static constexpr double kMaxScale = 100.0;

    OxaTextFormatter(OxaLabel& label, OxaDriver& driver);
    ~OxaTextFormatter() override;

    bool Reset() override;
    bool FormatLines() override;
    bool MetTextWidths() const override { return m_widthsSeen; }
    bool ApplyWidths() override;

    // The scale of the pass (1 unless the text was fitted to the label).
    double GetScale() const { return m_scale; }

    // Measures the run with the font: new metrics holding one width per
    // character. Small capitals are measured as drawn: a lower-case
    // letter has the width of its capital at 0.8 of the size.
    static void MeasureRun(OxaCharacters& run, const OxaFont* font);

private:
    // Stage 1: sizes images and backgrounds, follows the references,
    // measures the runs, removes soft breaks when wrapping.
    void PrepareItems();
    // Stage 2: groups the items into lines and emits them.
    void WalkLines();
    // Stage 3: vertical alignment, fitting, sizing an empty label.
    bool Finish();

    void EmitLine();
    // Empties the line's width, blank count and last character.
    void ClearLine();
    // Looks for a break from the item's character at lastIndex (a run; the
    // item's last for any other item) back to the line's start; true when
    // a soft break went in.
    bool BreakLine(OxaListNode* item, int32_t lastIndex, bool forced);
    bool FitToFrame();
    double GetMaxAscent() const;
    double GetTrimmedLineWidth() const;
    double AvailableWidth() const;
    OxaImage* FindSquareImage(double y1, double y2) const;
    void AddSquareImage(OxaImage* image);
    void GetExtents();
    bool ApplyRunWidths(OxaCharacters& run, OxaParagraph* paragraph, OxaTextWidths& given);
    bool InsertTabsForGaps(
        OxaCharacters& run, OxaParagraph& paragraph, OxaDoubleArray& given, const OxaDoubleArray& measured);
    // The scale in force: 1 while the paragraph excludes scaling.
    double Scale() const;
    const OxaParagraph& Paragraph() const { return m_paragraph ? *m_paragraph : m_defaultParagraph; }
    // Whether the node opens its line: the first item, or one after a
    // line break or a paragraph.
    bool IsLineStart(OxaListNode* node) const;
    // Whether text or an inline image follows the node on its line.
    bool ContentFollows(OxaListNode* node) const;
    // Inserts a soft line break before the node.
    bool InsertSoftBreak(OxaListNode* before);

    OxaLabel* m_label = nullptr;
    OxaDriver* m_driver = nullptr;
    OxaList* m_items = nullptr;
    const OxaFont* m_labelFont = nullptr;
    OxaParagraph m_defaultParagraph;
    const OxaFont* m_font = nullptr;
    OxaFontref* m_fontref = nullptr;
    OxaParagraph* m_paragraph = nullptr;
    OxaBaseline* m_baseline = nullptr;
    std::vector<OxaImage*> m_squareImages;
    double m_lineWidth = 0.0;
    double m_availableWidth = 0.0;
    int32_t m_blankCount = 0;
    char16_t m_lastChar = 0;
    double m_lastCharWidth = 0.0;
    OxaListNode* m_lineStart = nullptr;
    OxaListNode* m_lineEnd = nullptr;
    double m_baselineY = 0.0;
    double m_lineBottom = 0.0;
    double m_nextLineTop = 0.0;
    bool m_firstLineOfLabel = true;
    bool m_lastLineOfLabel = false;
    bool m_firstLineOfParagraph = true;
    bool m_lastLineOfParagraph = false;
    double m_smallestLineStart = 0.0;
    double m_largestLineEnd = 0.0;
    double m_textBlockTop = 0.0;
    double m_textBlockBottom = 0.0;
    bool m_fitDone = false;
    double m_scale = 1.0;
    double m_smallestFitRatio = 0.0;
    double m_excludedHeight = 0.0;
    bool m_widthsSeen = false;
    OxaBox* m_background = nullptr;
    int64_t m_breaksLeft = 0;
};

// Whether a line may break at the candidate between the previous and the
// next character (0 for none).
bool OxaIsBreakAllowed(char16_t previous, char16_t candidate, char16_t next);
bool OxaIsBreakCharacter(char16_t c);
bool OxaIsClosingPunctuation(char16_t c);

// The factory the application installs for labels.
OxaLabelFormatterFactory OxaTextFormatterFactory();
