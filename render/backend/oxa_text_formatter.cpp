/*
 * Breaks a label's child items into lines and places every text run and inline image, storing
 * positions and drawn widths in each run's metrics. After Reset, FormatLines runs three stages
 * over the same list: PrepareItems measures runs and sizes images and the background, WalkLines
 * adds up line widths and inserts soft break items where a line overflows, restarting that line
 * after each insertion, and EmitLine places each finished line; Finish then shifts the block
 * vertically and sizes the label. A fit to the frame computes one scale, resets and formats again
 * at it; ApplyWidths separately matches runs to given widths with tabs or letter spacing.
 */
#include "render/backend/oxa_text_formatter.h"

#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_box.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_image.h"
#include "render/document/elements/oxa_inline.h"
#include "render/document/elements/oxa_label.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_resource.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kTab = u'\t';
constexpr char16_t kSoftHyphen = u'\u00AD';
// Superscript and subscript runs are drawn at this part of the size.
constexpr double kScriptScale = 0.63;
// Lower-case letters of small capitals are drawn as capitals of this part
// of the size.
constexpr double kSmallCapsScale = 0.8;
// Auto line spacing: the line height over the text ascent and descent.
constexpr double kAutoLineSpacing = 1.2;
// Room kept between text and an image placed square.
constexpr double kSquareImageMargin = 10.0;
// Vertical alignment codes of the driver.
constexpr int32_t kAlignBottom = 8;
constexpr int32_t kAlignMiddle = 16;

// Only the space is a blank for the bracket and punctuation rules; a tab is not.
bool IsBlank(char16_t c)
{
    return c == kBlank;
}

bool IsOpeningBracket(char16_t c)
{
    return c == u'(' || c == u'{' || c == u'[' || c == u'\u00AB' || c == u'\u2039';
}

OxaText* TextOf(OxaElement* item)
{
    return item ? item->AsText() : nullptr;
}

OxaCharacters* RunOf(OxaElement* item)
{
    OxaText* text = TextOf(item);
    return text ? text->AsCharacters() : nullptr;
}

OxaImage* ImageOf(OxaElement* item)
{
    OxaGraphic* graphic = item ? item->AsGraphic() : nullptr;
    return graphic ? graphic->AsImage() : nullptr;
}

OxaImage* InlineImageOf(OxaElement* item)
{
    OxaImage* image = ImageOf(item);
    return image && image->GetPlacement() == OxaImage::kPlaceInline ? image : nullptr;
}

bool IsLinebreakOrParagraph(OxaElement* item)
{
    OxaText* text = TextOf(item);
    return text && (text->AsLinebreak() || text->AsParagraph());
}

// Follows a font reference (to its font, when it has one) or a baseline
// item; true when the item was one of them.
bool FollowMark(OxaText* text, const OxaFont*& font, OxaBaseline*& baseline)
{
    // A reference with no resolved font is still a mark; the font in force stays.
    if (OxaFontref* reference = text ? text->AsFontref() : nullptr) {
        if (reference->GetFont()) {
            font = reference->GetFont();
        }
        return true;
    }
    if (OxaBaseline* item = text ? text->AsBaseline() : nullptr) {
        baseline = item;
        return true;
    }
    return false;
}

// The characters a run has widths for.
int32_t MeasuredCount(const OxaCharacters& run)
{
    const OxaRunMetrics* metrics = run.GetMetrics();
    if (!metrics) {
        return 0;
    }
    // Zero without metrics; the minimum matters because a split run keeps its longer widths array
    // while its content shrinks.
    return std::min(metrics->widths.GetCount(), static_cast<int32_t>(run.GetContent().GetLength()));
}

double PointSize(const OxaFont& font)
{
    return font.GetPointSize();
}

void SetUnitSize(OxaGraphic& graphic, double width, double height)
{
    graphic.SetSize(OxaUnit(width), OxaUnit(height));
}

} // namespace

// These are the characters a line may break after, as BreakLine keeps them at the end of the line.
bool OxaIsBreakCharacter(char16_t c)
{
    return c == kBlank || c == kTab || c == u'-' || c == u'\u2010' || c == u'/' || c == u'\\' || c == kSoftHyphen;
}

bool OxaIsClosingPunctuation(char16_t c)
{
    return c == u')' || c == u'}' || c == u']' || c == u'\u00BB' || c == u'\u203A' || c == u':' || c == u';'
        || c == u'?' || c == u'!';
}

// A 0 on either side means no character there. A blank after an opening bracket breaks only before
// a blank, break character or nothing, so "( word" keeps the bracket with the word; an opening
// bracket before a blank needs the same on its left; a blank between a non-break character and
// closing punctuation never breaks, so "word !" stays together.
bool OxaIsBreakAllowed(char16_t previous, char16_t candidate, char16_t next)
{
    if (IsOpeningBracket(previous) && IsBlank(candidate)) {
        return next == 0 || IsBlank(next) || OxaIsBreakCharacter(next);
    }
    if (IsOpeningBracket(candidate) && IsBlank(next)) {
        return previous == 0 || IsBlank(previous) || OxaIsBreakCharacter(previous);
    }
    if (previous != 0 && !OxaIsBreakCharacter(previous) && IsBlank(candidate) && OxaIsClosingPunctuation(next)) {
        return false;
    }
    return true;
}

OxaLabelFormatterFactory OxaTextFormatterFactory()
{
    return [](OxaDriver& driver, OxaLabel& label) {
        return std::unique_ptr<OxaLabelFormatter>(std::make_unique<OxaTextFormatter>(label, driver));
    };
}

// DBL_MAX and DBL_MIN act as sentinels: Finish fits to the frame only once lines have moved both.
OxaTextFormatter::OxaTextFormatter(OxaLabel& label, OxaDriver& driver)
    : m_label(&label)
    , m_driver(&driver)
    , m_smallestLineStart(DBL_MAX)
    , m_largestLineEnd(DBL_MIN)
    , m_smallestFitRatio(DBL_MAX)
{
}

OxaTextFormatter::~OxaTextFormatter() = default;

// Paragraphs that exclude scaling stay at scale 1 even during a fit.
double OxaTextFormatter::Scale() const
{
    return m_paragraph && m_paragraph->GetExcludeScaling() ? 1.0 : m_scale;
}

bool OxaTextFormatter::Reset()
{
    if (!m_label || !m_driver) {
        return false;
    }
    // FormatLines depends on a successful Reset, which supplies the item list and label font it
    // checks.
    OxaList* items = m_label->GetChildren();
    const OxaFont* font = m_label->GetFontref().GetFont();
    if (!items || !font) {
        return false;
    }
    m_items = items;
    m_labelFont = font;
    m_font = font;
    m_fontref = nullptr;
    m_paragraph = nullptr;
    m_baseline = nullptr;
    ClearLine();
    m_availableWidth = 0.0;
    m_lineStart = m_lineEnd = m_items->End();
    m_firstLineOfLabel = true;
    m_lastLineOfLabel = false;
    m_firstLineOfParagraph = true;
    m_lastLineOfParagraph = false;
    m_baselineY = m_lineBottom = m_nextLineTop = 0.0;
    m_smallestLineStart = DBL_MAX;
    m_largestLineEnd = DBL_MIN;
    m_textBlockTop = m_textBlockBottom = 0.0;
    m_fitDone = false;
    m_scale = 1.0;
    m_smallestFitRatio = DBL_MAX;
    m_excludedHeight = 0.0;
    m_squareImages.clear();
    m_background = nullptr;
    // The budget bounds soft-break insertions, and so the restarts of the line walk each one
    // causes: 16 plus kMaxBreaksPerItem for every item and every character of its run. One
    // three-character run and one paragraph give 16 + 5 × kMaxBreaksPerItem.
    int64_t budget = 16;
    for (OxaElement* item : *m_items) {
        const OxaCharacters* run = RunOf(item);
        budget += kMaxBreaksPerItem * (1 + (run ? static_cast<int64_t>(run->GetContent().GetLength()) : 0));
    }
    m_breaksLeft = budget;
    return true;
}

bool OxaTextFormatter::FormatLines()
{
    if (!m_label || !m_driver || !m_items || !m_labelFont) {
        return false;
    }
    // Stage order matters: WalkLines reads the widths PrepareItems measured, and Finish the
    // extents EmitLine accumulated.
    PrepareItems();
    WalkLines();
    return Finish();
}

// ---------------------------------------------------------------------------
// Measuring

void OxaTextFormatter::MeasureRun(OxaCharacters& run, const OxaFont* font)
{
    if (!font) {
        return;
    }
    // Old metrics are dropped so each pass measures afresh; EmitLine overwrites widths with drawn
    // widths, so they could not serve a second pass.
    run.DeleteMetrics();
    auto metrics = std::make_unique<OxaRunMetrics>();
    metrics->font = font;
    const OxaWString& text = run.GetContent();
    if ((font->GetStyle() & OxaFont::kSmallCaps) == 0) {
        font->GetCharWidths(metrics->widths, text);
    } else {
        // Capitals are measured at the full size; a lower-case letter is
        // drawn as its capital in the smaller font and measured so. Letter
        // spacing stays whole between the characters.
        std::u16string upper(text.View());
        for (char16_t& c : upper) {
            c = OxaToUpper(c);
        }
        font->GetCharWidths(metrics->widths, OxaWString(std::u16string_view(upper)));
        double spacing = font->GetLetterSpacing().value;
        if (font->GetStyle() & (OxaFont::kSuperscript | OxaFont::kSubscript)) {
            spacing *= kScriptScale;
        }
        const std::u16string_view own = text.View();
        // Only characters that uppercasing changed are shrunk: a capital 10 wide with spacing 1
        // becomes (10 − 1) × 0.8 + 1 = 8.2.
        for (int32_t i = 0; i < metrics->widths.GetCount() && static_cast<size_t>(i) < own.size(); ++i) {
            if (upper[static_cast<size_t>(i)] != own[static_cast<size_t>(i)]) {
                const double capital = metrics->widths.GetAt(i);
                metrics->widths.SetAt(i, (capital - spacing) * kSmallCapsScale + spacing);
            }
        }
    }
    run.SetMetrics(std::move(metrics));
}

// ---------------------------------------------------------------------------
// Stage 1

void OxaTextFormatter::PrepareItems()
{
    // The next node is fetched before an item is handled because soft breaks may be erased here;
    // m_font follows font marks only for measuring and is put back at the end.
    const bool wrap = m_driver->Options().wrapText;
    const double labelWidth = m_label->GetWidth().value;
    const double labelHeight = m_label->GetHeight().value;
    const OxaFont* startFont = m_font;
    OxaTextWidths* pending = nullptr;
    OxaListNode* node = m_items->First();
    while (node != m_items->End()) {
        OxaListNode* next = node->next;
        OxaElement* item = node->value;
        OxaGraphic* graphic = item ? item->AsGraphic() : nullptr;
        OxaText* text = TextOf(item);
        // A box child is the label's background, moved to the origin and sized to the label.
        if (graphic && graphic->AsBox()) {
            graphic->SetPosition(OxaPoint(0.0, 0.0));
            SetUnitSize(*graphic, labelWidth, labelHeight);
            m_background = graphic->AsBox();
        } else if (OxaImage* image = graphic ? graphic->AsImage() : nullptr) {
            double width = image->GetWidth().value;
            double height = image->GetHeight().value;
            int32_t mode = image->GetResizeMode();
            // No size at all means natural size, a width without height proportional; an unknown
            // natural size keeps the given one.
            if (width == 0.0 && height == 0.0) {
                mode = OxaImage::kOriginal;
            } else if (height == 0.0) {
                mode = OxaImage::kProportional;
            }
            if (mode != OxaImage::kStretch) {
                double naturalWidth = 0.0;
                double naturalHeight = 0.0;
                if (image->GetImageSize(*m_driver, naturalWidth, naturalHeight)) {
                    if (mode == OxaImage::kOriginal) {
                        width = naturalWidth;
                        height = naturalHeight;
                        const OxaPoint& factors = image->GetScale();
                        if (factors.x.value > 0.0 && factors.y.value > 0.0) {
                            width *= factors.x.value;
                            height *= factors.y.value;
                        }
                    } else {
                        OxaFitAspect(naturalWidth, naturalHeight, width, height);
                    }
                }
                // An image wider than a label of nonzero width and height shrinks proportionally
                // to just under its width: 300 by 150 in a label 200 wide becomes 200 − 1e-6 by
                // 100 − 1e-6.
                if (labelWidth > 0.0 && labelHeight != 0.0 && width > 0.0 && height > 0.0 && width > labelWidth) {
                    height = height * labelWidth / width - 0.000001;
                    width = labelWidth - 0.000001;
                }
                SetUnitSize(*image, width, height);
            }
            const int32_t placement = image->GetPlacement();
            // Square images go to the label's left or right edge keeping their y; absolute ones
            // stay; others start at the origin, inline ones being placed later by EmitLine.
            if (placement == OxaImage::kPlaceSquare) {
                const double x = image->GetAlignment() == OxaImage::kAlignmentRight ? labelWidth - width : 0.0;
                image->SetPosition(OxaPoint(x, image->GetPosition().y.value));
            } else if (placement != OxaImage::kPlaceAbsolute) {
                image->SetPosition(OxaPoint(0.0, 0.0));
            }
        } else if (OxaFontref* reference = text ? text->AsFontref() : nullptr) {
            // The label prepared its children: the reference is resolved.
            if (const OxaFont* font = reference->GetFont()) {
                m_font = font;
            }
        } else if (OxaTextWidths* widths = text ? text->AsTextWidths() : nullptr) {
            // Given widths serve only the next run, and replace its measured widths only when they
            // cover all its characters; that run clears them either way.
            pending = widths;
            m_widthsSeen = true;
        } else if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
            // With wrapping, soft hyphens are removed before measuring, so they neither show nor
            // take width.
            if (wrap && run->GetContent().View().find(kSoftHyphen) != std::u16string_view::npos) {
                std::u16string content(run->GetContent().View());
                std::erase(content, kSoftHyphen);
                run->SetContent(OxaWString(std::u16string_view(content)));
            }
            MeasureRun(*run, m_font);
            OxaRunMetrics* metrics = run->GetMetrics();
            if (pending && metrics
                && run->GetContent().GetLength() <= static_cast<size_t>(pending->GetWidths().GetCount())) {
                metrics->widths = pending->GetWidths();
            }
            pending = nullptr;
        } else if (OxaLinebreak* linebreak = text ? text->AsLinebreak() : nullptr) {
            // Non-hard breaks, including those InsertSoftBreak adds, are unlinked and deleted when
            // wrapping, so each pass breaks lines anew.
            if (wrap && linebreak->GetType() != OxaLinebreak::kHard) {
                m_items->Erase(node);
                delete linebreak;
            }
        }
        node = next;
    }
    m_font = startFont;
}

// ---------------------------------------------------------------------------
// Stage 2

double OxaTextFormatter::GetTrimmedLineWidth() const
{
    // A trailing blank or tab does not count toward overflow, since the line may end with it.
    return m_lastChar == kBlank || m_lastChar == kTab ? m_lineWidth - m_lastCharWidth : m_lineWidth;
}

double OxaTextFormatter::AvailableWidth() const
{
    // Example: a label 200 wide with indents 10 and 10 and first-line indent 15 leaves 165 on a
    // paragraph's first line; a 50-wide square image beside it takes 60 more, leaving 105. The
    // image test guesses the line band as 1.2 times the current font size below the next line top;
    // the result stays within 0 and the label width.
    const double labelWidth = m_label->GetWidth().value;
    double available = labelWidth;
    if (m_paragraph) {
        available -= m_paragraph->GetLeftIndent().value + m_paragraph->GetRightIndent().value;
        if (m_firstLineOfParagraph) {
            available -= m_paragraph->GetFirstLineIndent().value;
        }
    }
    if (!m_squareImages.empty()) {
        const double bottom = m_font ? m_nextLineTop + 1.2 * PointSize(*m_font) : m_nextLineTop;
        if (const OxaImage* image = FindSquareImage(m_nextLineTop, bottom)) {
            available -= image->GetWidth().value + kSquareImageMargin;
        }
    }
    return std::max(0.0, std::min(available, labelWidth));
}

bool OxaTextFormatter::IsLineStart(OxaListNode* node) const
{
    // A node opens a line when it is first in the list or right after a break or paragraph item.
    return node == m_items->First() || IsLinebreakOrParagraph(node->previous->value);
}

void OxaTextFormatter::AddSquareImage(OxaImage* image)
{
    // Walk restarts revisit square images, so each is recorded once.
    if (std::find(m_squareImages.begin(), m_squareImages.end(), image) == m_squareImages.end()) {
        m_squareImages.push_back(image);
    }
}

OxaImage* OxaTextFormatter::FindSquareImage(double y1, double y2) const
{
    for (OxaImage* image : m_squareImages) {
        const double y = image->GetPosition().y.value;
        // The first image overlapping y1..y2 with 5 points of slack wins: one at y 100 and 50 high
        // matches any band with y1 ≤ 155 and y2 ≥ 95.
        if (y <= y2 + 5.0 && y + image->GetHeight().value >= y1 - 5.0) {
            return image;
        }
    }
    return nullptr;
}

void OxaTextFormatter::WalkLines()
{
    const bool wrap = m_driver->Options().wrapText;
    m_lineStart = m_items->First();
    // broken blocks further breaks once one was inserted, until the walk meets a break or
    // paragraph item, so a restarted line runs to its new soft break unbroken.
    bool broken = false;
    OxaListNode* node = m_items->First();
    while (node != m_items->End()) {
        OxaListNode* next = node->next;
        OxaElement* item = node->value;
        OxaText* text = TextOf(item);
        const double s = Scale();
        if (OxaImage* image = ImageOf(item)) {
            if (image->GetPlacement() == OxaImage::kPlaceInline) {
                // Inline images add their scaled width and clear the last character, so no blank
                // is trimmed behind them.
                m_lineWidth += s * image->GetWidth().value;
                m_lastChar = 0;
                m_lastCharWidth = 0.0;
            } else if (image->GetPlacement() == OxaImage::kPlaceSquare) {
                AddSquareImage(image);
            }
        } else if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
            const std::u16string_view content = run->GetContent().View();
            if (content.empty()) {
                if (OxaVariable* variable = run->AsVariable()) {
                    m_lineWidth += s * variable->GetEmptyWidth().value;
                    m_lastChar = 0;
                    m_lastCharWidth = 0.0;
                }
            } else {
                const int32_t count = MeasuredCount(*run);
                // A spent budget stops breaking: lines then end only at existing breaks and
                // paragraphs.
                const bool mayBreak = wrap && !broken && m_breaksLeft > 0;
                if (mayBreak) {
                    m_availableWidth = AvailableWidth();
                }
                // The line overflows at the first character that takes its
                // width (without a trailing blank) past the room: no break
                // point beyond it can leave the line within the room, so the
                // search for one starts there.
                bool overflowed = false;
                bool inserted = false;
                for (int32_t j = 0; j < count; ++j) {
                    const char16_t c = content[static_cast<size_t>(j)];
                    const double width = s * run->GetMetrics()->widths.GetAt(j);
                    m_lineWidth += width;
                    if (c == kBlank || c == kTab) {
                        ++m_blankCount;
                    }
                    m_lastChar = c;
                    m_lastCharWidth = width;
                    if (mayBreak && !overflowed && m_availableWidth < GetTrimmedLineWidth()) {
                        overflowed = true;
                        // An allowed break is tried first, then a forced one inside a word; if
                        // both fail, this run is not tested again and the line keeps growing.
                        inserted = BreakLine(node, j, false) || BreakLine(node, j, true);
                        if (inserted) {
                            break;
                        }
                    }
                }
                if (inserted) {
                    // The walk starts the line again.
                    --m_breaksLeft;
                    broken = true;
                    // m_lineStart is either a break or paragraph item, after which the walk
                    // resumes, or the list's first node, when no line has been emitted yet and the
                    // walk starts over with no paragraph, as it first did.
                    if (IsLinebreakOrParagraph(m_lineStart->value)) {
                        node = m_lineStart->next;
                    } else {
                        node = m_items->First();
                        m_paragraph = nullptr;
                    }
                    continue;
                }
            }
        } else if (text && text->AsLinebreak()) {
            // The break item ends this line and opens the next, where it is neither run nor image
            // and adds nothing.
            m_lineEnd = node;
            EmitLine();
            m_lineStart = node;
            broken = false;
        } else if (OxaParagraph* paragraph = text ? text->AsParagraph() : nullptr) {
            // The first paragraph item only opens a paragraph; each later one closes the line
            // before it as the last of its paragraph.
            if (!m_paragraph) {
                m_paragraph = paragraph;
                m_firstLineOfParagraph = true;
            } else {
                m_lastLineOfParagraph = true;
                m_lineEnd = node;
                EmitLine();
                m_lineStart = node;
                m_firstLineOfParagraph = true;
                m_paragraph = paragraph;
            }
        }
        node = next;
    }
    // An empty list emits no line.
    if (m_lineStart != m_items->End()) {
        m_lastLineOfParagraph = true;
        m_lastLineOfLabel = true;
        m_lineEnd = m_items->End();
        EmitLine();
    }
}

bool OxaTextFormatter::ContentFollows(OxaListNode* node) const
{
    // True when a non-empty run or inline image comes before the next break, paragraph or the
    // list's end.
    for (OxaListNode* after = node->next; after != m_items->End(); after = after->next) {
        if (IsLinebreakOrParagraph(after->value)) {
            return false;
        }
        const OxaCharacters* run = RunOf(after->value);
        if ((run && !run->GetContent().IsEmpty()) || InlineImageOf(after->value)) {
            return true;
        }
    }
    return false;
}

bool OxaTextFormatter::InsertSoftBreak(OxaListNode* before)
{
    auto linebreak = std::make_unique<OxaLinebreak>(OxaLinebreak::kSoft);
    // The list takes the break only if the insertion succeeds; otherwise the unique pointer
    // deletes it.
    if (!m_items->Insert(before, linebreak.get())) {
        return false;
    }
    linebreak.release();
    return true;
}

// Searches back from the overflowing item to the line start for a point where the line fits and
// inserts a soft break there, splitting a run when needed. w starts at the line width and loses
// each width passed, so at character k it is the width before k.
bool OxaTextFormatter::BreakLine(OxaListNode* item, int32_t lastIndex, bool forced)
{
    bool hasRun = false;
    for (OxaListNode* node = m_lineStart; node != m_items->End(); node = node->next) {
        if (RunOf(node->value)) {
            hasRun = true;
            break;
        }
    }
    // Nothing is broken unless a run follows the line start.
    if (!hasRun) {
        return false;
    }
    const double s = Scale();
    double w = m_lineWidth;
    for (OxaListNode* node = item;; node = node->previous) {
        OxaElement* element = node->value;
        if (OxaImage* image = InlineImageOf(element)) {
            w -= s * image->GetWidth().value;
            // Once the line fits without the image, the break goes before it, or after it when it
            // opens the line.
            if (w <= m_availableWidth) {
                // A break before an image that opens its line would only
                // make an empty line: the image then keeps its line.
                if (!IsLineStart(node)) {
                    return InsertSoftBreak(node);
                }
                if (node->next == m_items->End() || IsLinebreakOrParagraph(node->next->value)) {
                    return false;
                }
                return InsertSoftBreak(node->next);
            }
        } else if (OxaCharacters* run = RunOf(element); run && !run->GetContent().IsEmpty()) {
            const std::u16string_view text = run->GetContent().View();
            OxaRunMetrics* metrics = run->GetMetrics();
            int32_t count = MeasuredCount(*run);
            // The character after the last one examined: within the given
            // run the one after its last index; else the first of the next
            // run, unless a line break, a paragraph, a fixed space or the
            // end comes first.
            char16_t next = 0;
            bool nextKnown = false;
            // In the overflowing run only characters up to lastIndex are candidates, and the one
            // after lastIndex is the next character.
            if (node == item && lastIndex + 1 < count) {
                count = lastIndex + 1;
                next = text[static_cast<size_t>(count)];
                nextKnown = true;
            }
            for (OxaListNode* after = node->next; !nextKnown && after != m_items->End(); after = after->next) {
                OxaText* itemText = TextOf(after->value);
                if (!itemText || itemText->AsLinebreak() || itemText->AsParagraph() || itemText->AsFixedSpace()) {
                    break;
                }
                if (OxaCharacters* following = itemText->AsCharacters();
                    following && !following->GetContent().IsEmpty()) {
                    next = following->GetContent().View()[0];
                    break;
                }
            }
            for (int32_t k = count - 1; k >= 0; --k) {
                const char16_t candidate = text[static_cast<size_t>(k)];
                const char16_t previous = k > 0 ? text[static_cast<size_t>(k - 1)] : 0;
                w -= s * metrics->widths.GetAt(k);
                const bool breakPoint
                    = forced || (OxaIsBreakCharacter(candidate) && OxaIsBreakAllowed(previous, candidate, next));
                // A break character stays at the line's end (split k + 1) and is left out of w. A
                // forced break moves character k on, unless w is at most 0.1, meaning k opens the
                // line: then it stays, so no line is left empty. Example: letters 6 wide, room 20,
                // overflow at index 3 with width 24; at k = 3, w = 18 fits and split = 3.
                if (breakPoint && w <= m_availableWidth) {
                    int32_t split = k + 1;
                    if (forced && w > 0.1 && !OxaIsBreakCharacter(candidate)) {
                        split = k;
                    }
                    bool done = false;
                    // Split 0 breaks before the whole run.
                    if (split == 0) {
                        done = InsertSoftBreak(node);
                    } else if (static_cast<size_t>(split) >= text.size()) {
                        // A break after the run only helps when something
                        // follows it on the line.
                        if (!ContentFollows(node)) {
                            return false;
                        }
                        done = InsertSoftBreak(node->next);
                    } else {
                        // Otherwise the run is split: the rest becomes a new run after it with the
                        // same font and the widths from split on, the break going before it; the
                        // first part keeps its full widths array, read only up to its new length
                        // by MeasuredCount.
                        auto rest
                            = std::make_unique<OxaCharacters>(OxaWString(text.substr(static_cast<size_t>(split))));
                        auto restMetrics = std::make_unique<OxaRunMetrics>();
                        restMetrics->font = metrics->font;
                        restMetrics->widths.Reserve(std::max(0, metrics->widths.GetCount() - split));
                        for (int32_t j = split; j < metrics->widths.GetCount(); ++j) {
                            restMetrics->widths.Add(metrics->widths.GetAt(j));
                        }
                        rest->SetMetrics(std::move(restMetrics));
                        if (OxaListNode* restNode = m_items->Insert(node->next, rest.get())) {
                            rest.release();
                            done = InsertSoftBreak(restNode);
                            run->SetContent(OxaWString(text.substr(0, static_cast<size_t>(split))));
                            metrics->widths.Reserve(split);
                        }
                    }
                    if (done) {
                        // The walk re-measures the line from its start, so the accumulated width
                        // is cleared.
                        ClearLine();
                    }
                    return done;
                }
                // Moving left, the character just passed is the next one for the character before
                // it.
                next = candidate;
            }
        }
        // Reaching the line start without a fit means no break.
        if (node == m_lineStart) {
            break;
        }
    }
    return false;
}

double OxaTextFormatter::GetMaxAscent() const
{
    // Tallest ascent of the line's non-empty runs, following font marks from the font in force at
    // the line start; EmitLine uses it to align topline runs.
    double ascent = 0.0;
    const OxaFont* font = m_font;
    OxaBaseline* baseline = m_baseline;
    for (OxaListNode* node = m_lineStart; node != m_lineEnd; node = node->next) {
        OxaText* text = TextOf(node->value);
        if (FollowMark(text, font, baseline)) {
            continue;
        }
        if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
            if (font && !run->GetContent().IsEmpty()) {
                ascent = std::max(ascent, font->GetAscent());
            }
        }
    }
    return ascent * Scale();
}

void OxaTextFormatter::EmitLine()
{
    const OxaParagraph& paragraph = Paragraph();
    const double s = Scale();
    const OxaFont* savedFont = m_font;
    OxaBaseline* savedBaseline = m_baseline;
    const double a = GetMaxAscent();

    // Vertical extent.
    double ascent = 0.0;
    double descent = 0.0;
    // textAscent stays −1 when the line holds no text run and then takes the full ascent.
    double textAscent = -1.0;
    {
        const OxaFont* font = savedFont;
        OxaBaseline* baseline = savedBaseline;
        for (OxaListNode* node = m_lineStart; node != m_lineEnd; node = node->next) {
            OxaText* text = TextOf(node->value);
            if (FollowMark(text, font, baseline)) {
                continue;
            }
            if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
                if (!font || run->GetContent().IsEmpty()) {
                    continue;
                }
                // A run needs its height metric above the baseline and the rest of its point size
                // below. A topline run moves e, its gap to the tallest ascent, from below to
                // above; a negative shift adds room above and a positive one below.
                const double e
                    = baseline && baseline->GetAlignment() == OxaBaseline::kTopline ? a - s * font->GetAscent() : 0.0;
                const double shift = baseline ? baseline->GetShift().value : 0.0;
                double up = s * font->GetHeightMetric() + e;
                double down = s * PointSize(*font) - s * font->GetHeightMetric() - e;
                if (shift < 0.0) {
                    up -= s * shift;
                } else {
                    down += s * shift;
                }
                ascent = std::max(ascent, up);
                textAscent = std::max(textAscent, up);
                descent = std::max(descent, down);
            } else if (OxaImage* image = InlineImageOf(node->value)) {
                // An inline image stands on the baseline, so it adds height above only.
                ascent = std::max(ascent, s * image->GetHeight().value);
            }
        }
    }
    if (textAscent < 0.0) {
        textAscent = ascent;
    }
    // A line without height is dropped when its paragraph collapses empty lines; otherwise it
    // takes the height of the font in force.
    if (ascent == 0.0 && descent == 0.0) {
        if (paragraph.GetCollapseEmpty()) {
            // The marks on the line still hold for the lines after it.
            for (OxaListNode* node = m_lineStart; node != m_lineEnd; node = node->next) {
                FollowMark(TextOf(node->value), m_font, m_baseline);
            }
            m_firstLineOfLabel = false;
            m_firstLineOfParagraph = false;
            m_lastLineOfParagraph = false;
            ClearLine();
            return;
        }
        if (m_font) {
            ascent = s * m_font->GetHeightMetric();
            descent = s * PointSize(*m_font) - s * m_font->GetHeightMetric();
            textAscent = ascent;
        }
    }

    // Space before and line spacing.
    const double lineTop = m_nextLineTop;
    // Space before applies to a paragraph's first line unless it also opens the label.
    if (m_firstLineOfParagraph && !m_firstLineOfLabel) {
        m_baselineY += s * paragraph.GetSpaceBefore().value;
        m_nextLineTop += s * paragraph.GetSpaceBefore().value;
    }
    // Fixed spacing puts the label's first baseline at the ascent and each later one the fixed
    // value below the previous, whatever the line's height.
    if (paragraph.GetLineSpacingType() == OxaParagraph::kSpacingFixed) {
        m_baselineY = m_firstLineOfLabel ? ascent : m_baselineY + s * paragraph.GetLineSpacingValue().value;
        m_lineBottom = m_baselineY + descent;
        m_nextLineTop = m_lineBottom;
    } else {
        const double top = m_nextLineTop;
        const double factor = paragraph.GetLineSpacingType() == OxaParagraph::kSpacingRelative
            ? paragraph.GetLineSpacingValue().value
            : kAutoLineSpacing;
        m_baselineY = top + ascent;
        m_lineBottom = m_baselineY + descent;
        // Only text height is multiplied by the factor; height an inline image adds above the text
        // counts once. Text 10 up and 3 down beside a 30-high image, factor 1.2: the next line
        // starts 20 + 13 × 1.2 = 35.6 below this top.
        m_nextLineTop = top + (ascent - textAscent) + (descent + textAscent) * factor;
    }

    // Indents, an image placed square beside the line.
    const double labelWidth = m_label->GetWidth().value;
    double left = paragraph.GetLeftIndent().value;
    if (m_firstLineOfParagraph) {
        left += paragraph.GetFirstLineIndent().value;
    }
    double right = paragraph.GetRightIndent().value;
    if (!m_squareImages.empty()) {
        if (const OxaImage* image = FindSquareImage(m_baselineY, m_nextLineTop)) {
            const int32_t flags = image->GetFlags();
            // A square image widens the right indent when aligned right only, else the left.
            if ((flags & OxaImage::kAlignRight) && !(flags & OxaImage::kAlignLeft)) {
                right += image->GetWidth().value + kSquareImageMargin;
            } else {
                left += image->GetWidth().value + kSquareImageMargin;
            }
        }
    }
    // A trailing blank leaves the width and blank count, so alignment and justification ignore it;
    // a trailing tab stays.
    if (m_lastChar == kBlank) {
        --m_blankCount;
        m_lineWidth -= m_lastCharWidth;
    }

    // Where the line starts. The base alignment is the low three bits,
    // whatever else (justified, justify last, no wrap) is set; a paragraph
    // with no base alignment starts at its left indent.
    double x = left;
    double extra = 0.0;
    const int32_t alignment = paragraph.GetTextAlignment();
    const double room = labelWidth - left - right - m_lineWidth;
    // Justified lines other than a paragraph's last start at the left indent and share the room
    // equally among blanks: 30 spare points over 3 blanks add 10 to each.
    if ((alignment & OxaParagraph::kJustified) && !m_lastLineOfParagraph) {
        extra = m_blankCount > 0 ? room / m_blankCount : 0.0;
    } else {
        switch (alignment & 7) {
        case 0:
        case OxaParagraph::kLeft:
            x = left;
            break;
        case OxaParagraph::kCentered:
            x = left + room * 0.5;
            break;
        case OxaParagraph::kRight:
            x = labelWidth - m_lineWidth - right;
            break;
        default:
            // Any other base value starts the line at 0.
            x = 0.0;
            break;
        }
    }
    m_smallestLineStart = std::min(m_smallestLineStart, x);

    // Positioning.
    const OxaDoubleList& stops = paragraph.GetTabStops();
    // One stop iterator serves the whole line, so each stop is used at most once per line.
    OxaValueList<double>::Node* stop = stops.First();
    const double interval = paragraph.GetTabInterval().value;
    // With interval 36, a tab at x 50 goes to 72 and one at 72 to 108; interval 0 yields 0 and so
    // a tab of no width.
    auto nextInterval
        = [interval](double at) { return interval > 0.0 ? interval * (std::floor(at / interval) + 1.0) : 0.0; };
    OxaCharacters* lastRun = nullptr;
    {
        const OxaFont* font = savedFont;
        OxaBaseline* baseline = savedBaseline;
        for (OxaListNode* node = m_lineStart; node != m_lineEnd; node = node->next) {
            OxaElement* item = node->value;
            OxaText* text = TextOf(item);
            if (FollowMark(text, font, baseline)) {
                continue;
            }
            if (OxaCharacters* run = text ? text->AsCharacters() : nullptr) {
                OxaRunMetrics* metrics = run->GetMetrics();
                if (!metrics) {
                    continue;
                }
                lastRun = run;
                // The run starts where the previous item ended; baseline and height metrics are
                // stored scaled.
                metrics->x = x;
                metrics->baseline = m_baselineY;
                metrics->extra = extra;
                metrics->width = 0.0;
                metrics->scale = s;
                if (font) {
                    metrics->ascent = s * font->GetHeightMetric();
                    metrics->descent = s * PointSize(*font) - s * font->GetHeightMetric();
                }
                // Positive shifts move the run down; topline runs rise so their tops meet the
                // tallest ascent.
                if (baseline) {
                    metrics->baseline += s * baseline->GetShift().value;
                    if (baseline->GetAlignment() == OxaBaseline::kTopline && a != 0.0 && font) {
                        metrics->baseline -= a - s * font->GetAscent();
                    }
                }
                // Superscripts rise by 37 percent of their ascent and subscripts drop by 37
                // percent of their descent: an ascent of 10 raises a superscript by 3.7.
                if (font && (font->GetStyle() & OxaFont::kSuperscript)) {
                    metrics->baseline -= (1.0 - kScriptScale) * metrics->ascent;
                } else if (font && (font->GetStyle() & OxaFont::kSubscript)) {
                    metrics->baseline += (1.0 - kScriptScale) * metrics->descent;
                }
                const std::u16string_view content = run->GetContent().View();
                // An empty variable run keeps its placeholder width on the line.
                if (content.empty()) {
                    if (OxaVariable* variable = run->AsVariable()) {
                        metrics->width = s * variable->GetEmptyWidth().value;
                        x += metrics->width;
                    }
                    continue;
                }
                const int32_t count = MeasuredCount(*run);
                for (int32_t j = 0; j < count; ++j) {
                    const char16_t c = content[static_cast<size_t>(j)];
                    // Widths are kept as drawn: scaled, with the room a
                    // blank gains or a tab reaches.
                    double width = s * metrics->widths.GetAt(j);
                    if (c == kBlank) {
                        width += extra;
                    } else if (c == kTab && alignment == OxaParagraph::kLeft) {
                        double to = 0.0;
                        if (!stops.IsEmpty() && stop != stops.End()) {
                            // Stops left of the pen are passed, the next is used and consumed;
                            // past the last stop tabs fall back to the interval.
                            while (stop != stops.End() && stop->value < x) {
                                stop = stop->next;
                            }
                            if (stop != stops.End()) {
                                to = stop->value;
                                stop = stop->next;
                            } else {
                                to = nextInterval(x);
                            }
                        } else {
                            to = nextInterval(x);
                        }
                        width = std::max(0.0, to - x);
                    }
                    metrics->widths.SetAt(j, width);
                    metrics->width += width;
                    x += width;
                }
            } else if (OxaFixedSpace* space = text ? text->AsFixedSpace() : nullptr) {
                // A fixed space of width n advances the point size over n: 3 points at 12 points
                // for n = 4; width 0 advances nothing.
                if (space->GetWidth() != 0 && font) {
                    x += s * (PointSize(*font) / space->GetWidth());
                }
            } else if (OxaImage* image = InlineImageOf(item)) {
                // Inline images stand on the baseline and advance the pen by their width.
                image->SetPosition(OxaPoint(x, m_baselineY - image->GetHeight().value));
                x += image->GetWidth().value;
            }
        }
        // The font and baseline in force at the line's end carry into the next line.
        m_font = font;
        m_baseline = baseline;
    }

    // Space after; the line's top and bottom for its runs.
    if (m_lastLineOfParagraph) {
        m_baselineY += s * paragraph.GetSpaceAfter().value;
        m_nextLineTop += s * paragraph.GetSpaceAfter().value;
    }
    // The label's last line ends at its descent, others at the next line's top, so backgrounds of
    // successive lines meet.
    const double bottom = m_lastLineOfLabel ? m_lineBottom : m_nextLineTop;
    for (OxaListNode* node = m_lineStart; node != m_lineEnd; node = node->next) {
        OxaCharacters* run = RunOf(node->value);
        if (OxaRunMetrics* metrics = run ? run->GetMetrics() : nullptr) {
            metrics->lineTop = lineTop;
            metrics->lineBottom = bottom;
        }
    }
    // Trailing blanks of a justified line give their extra room back.
    if (extra != 0.0 && lastRun) {
        OxaRunMetrics* metrics = lastRun->GetMetrics();
        const std::u16string_view content = lastRun->GetContent().View();
        for (int32_t j = MeasuredCount(*lastRun) - 1; j >= 0 && content[static_cast<size_t>(j)] == kBlank; --j) {
            metrics->widths.SetAt(j, metrics->widths.GetAt(j) - extra);
            metrics->width -= extra;
        }
    }

    m_largestLineEnd = std::max(m_largestLineEnd, x);
    if (x != 0.0 && !paragraph.GetExcludeScaling() && m_lineWidth > 0.0) {
        double width = labelWidth - paragraph.GetLeftIndent().value - paragraph.GetRightIndent().value;
        if (m_firstLineOfParagraph) {
            width -= paragraph.GetFirstLineIndent().value;
        }
        m_smallestFitRatio = std::min(m_smallestFitRatio, width / m_lineWidth);
    }
    // Lines that exclude scaling add their height to the part the height fit leaves alone.
    if (paragraph.GetExcludeScaling()) {
        m_excludedHeight += bottom - lineTop;
    }
    m_firstLineOfLabel = false;
    m_firstLineOfParagraph = false;
    m_lastLineOfParagraph = false;
    ClearLine();
}

void OxaTextFormatter::ClearLine()
{
    m_lineWidth = 0.0;
    m_blankCount = 0;
    m_lastChar = 0;
    m_lastCharWidth = 0.0;
}

// ---------------------------------------------------------------------------
// Stage 3

bool OxaTextFormatter::Finish()
{
    const double labelWidth = m_label->GetWidth().value;
    const double labelHeight = m_label->GetHeight().value;
    const int32_t vertical = m_driver->Options().verticalAlignment;
    double dy = 0.0;
    // Bottom and middle alignment shift every graphic and every run's baseline and line band by
    // dy: a label 100 high with text ending at 60 gives 40 for bottom and 20 for middle.
    if (vertical == kAlignBottom) {
        dy = labelHeight - m_lineBottom;
    } else if (vertical == kAlignMiddle) {
        dy = (labelHeight - m_lineBottom) * 0.5;
    }
    if (dy != 0.0) {
        for (OxaElement* item : *m_items) {
            if (OxaGraphic* graphic = item ? item->AsGraphic() : nullptr) {
                const OxaPoint& position = graphic->GetPosition();
                graphic->SetPosition(OxaPoint(position.x.value, position.y.value + dy));
            } else if (OxaCharacters* run = RunOf(item); run && run->GetMetrics()) {
                run->GetMetrics()->baseline += dy;
                run->GetMetrics()->lineTop += dy;
                run->GetMetrics()->lineBottom += dy;
            }
        }
    }
    m_textBlockTop = dy;
    m_textBlockBottom = dy + m_lineBottom;
    // Fitting happens once and only when lines were placed; its second pass does the sizing below,
    // so this one returns its result.
    if (m_driver->Options().fitToFrame && !m_fitDone && m_smallestLineStart != DBL_MAX && m_largestLineEnd != DBL_MIN) {
        return FitToFrame();
    }
    const bool wrap = m_driver->Options().wrapText;
    // An unsized, unwrapped label takes its text's extent; a wrapped one without height grows to
    // its text.
    if (labelWidth == 0.0 && labelHeight == 0.0 && !wrap) {
        GetExtents();
    } else if (labelHeight == 0.0 && wrap) {
        m_label->SetSize(m_label->GetWidth(), OxaUnit(m_textBlockBottom));
    }
    // The background follows the final label size.
    if (m_background) {
        m_background->SetSize(m_label->GetWidth(), m_label->GetHeight());
    }
    return true;
}

void OxaTextFormatter::GetExtents()
{
    m_label->SetSize(OxaUnit(m_largestLineEnd), OxaUnit(m_textBlockBottom));
}

bool OxaTextFormatter::FitToFrame()
{
    if (m_fitDone || !m_label || !m_driver || !m_items) {
        return false;
    }
    // r1 is the horizontal ratio, 1 when no line recorded one; r2 scales the scalable height into
    // the room excluded lines leave. r1 0.9 with a label 100 high, text 125 high and nothing
    // excluded gives r2 0.8 and scale 0.8.
    const double r1 = m_smallestFitRatio == DBL_MAX ? 1.0 : m_smallestFitRatio;
    const double h = m_textBlockBottom - m_textBlockTop;
    // When every line excludes scaling there is nothing to scale by
    // height.
    const double scaled = h - m_excludedHeight;
    const double r2 = h == 0.0 || scaled == 0.0 ? 1.0 : (m_label->GetHeight().value - m_excludedHeight) / scaled;
    double scale = std::min(r1, r2);
    // A NaN fails the first test and becomes kMaxScale; ratios above 1 enlarge the text.
    if (!(scale < kMaxScale)) {
        scale = kMaxScale;
    } else if (!(scale > kMinScale)) {
        scale = kMinScale;
    }
    // Reset clears the scale and the done flag, so both are set after it; the flag stops the
    // second pass from fitting again.
    if (!Reset()) {
        return false;
    }
    m_scale = scale;
    m_fitDone = true;
    return FormatLines();
}

// ---------------------------------------------------------------------------
// Widths

bool OxaTextFormatter::ApplyWidths()
{
    // Walks the children tracking paragraph and font, resolving an unresolved font reference
    // through the driver's table, and offers each run that follows given widths to ApplyRunWidths;
    // true when any run's content changed.
    if (!m_label) {
        return false;
    }
    OxaList* items = m_label->GetChildren();
    m_fontref = &m_label->GetFontref();
    m_labelFont = m_fontref->GetFont();
    if (!items || !m_labelFont) {
        return false;
    }
    m_items = items;
    m_font = m_labelFont;
    m_paragraph = nullptr;
    OxaTextWidths* pending = nullptr;
    bool changed = false;
    for (OxaElement* item : *items) {
        OxaText* text = TextOf(item);
        if (!text) {
            continue;
        }
        if (OxaParagraph* paragraph = text->AsParagraph()) {
            m_paragraph = paragraph;
        } else if (OxaFontref* reference = text->AsFontref()) {
            m_fontref = reference;
            const OxaFont* font = reference->GetFont();
            if (!font && m_driver && m_driver->GetFontTable()) {
                font = m_driver->GetFontTable()->FindById(reference->GetId());
            }
            m_font = font;
        } else if (OxaTextWidths* widths = text->AsTextWidths()) {
            pending = widths;
        } else if (OxaCharacters* run = text->AsCharacters(); run && pending) {
            changed = ApplyRunWidths(*run, m_paragraph, *pending) || changed;
            pending = nullptr;
        }
    }
    return changed;
}

bool OxaTextFormatter::ApplyRunWidths(OxaCharacters& run, OxaParagraph* paragraph, OxaTextWidths& given)
{
    const std::u16string_view text = run.GetContent().View();
    const int32_t n = static_cast<int32_t>(text.size());
    OxaDoubleArray& widths = given.GetWidths();
    // Once tabs are added to a paragraph its later runs fail here and keep the given widths
    // untouched.
    if (!paragraph || !paragraph->GetTabStops().IsEmpty() || !m_font || n < 2 || widths.GetCount() < n) {
        return false;
    }
    OxaDoubleArray measured;
    m_font->GetCharWidths(measured, run.GetContent());
    double m = 0.0;
    double g = 0.0;
    // The last character's advance places no other, so only the first n − 1 widths are summed.
    for (int32_t i = 0; i < n - 1; ++i) {
        m += measured.GetAt(i);
        g += widths.GetAt(i);
    }
    if (InsertTabsForGaps(run, *paragraph, widths, measured)) {
        return true;
    }
    OxaFontTable* table = m_driver ? m_driver->GetFontTable() : nullptr;
    // A difference over half an average given advance becomes letter spacing on the label's own
    // font: given 48 against measured 40 over 4 advances averages 12, half is 6, 8 exceeds it, so
    // spacing is 8 / 4 = 2. Runs measured in another font are left alone.
    if (std::fabs(g - m) > g / (n - 1) * 0.5 && m_font == m_labelFont && table) {
        const double extra = (g - m) / (n - 1);
        if (std::fabs(extra - m_font->GetLetterSpacing().value) > 0.000001) {
            OxaFont spaced(*m_font);
            spaced.SetLetterSpacing(OxaUnit(extra));
            // The label's reference is rebound to the found or added font; content is unchanged,
            // so false is returned.
            if (OxaFont* font = table->FindOrAdd(spaced)) {
                OxaFontref& reference = m_label->GetFontref();
                reference.SetId(font->GetId());
                reference.BindToTable(table);
                m_labelFont = m_font = font;
            }
        }
    }
    return false;
}

bool OxaTextFormatter::InsertTabsForGaps(
    OxaCharacters& run, OxaParagraph& paragraph, OxaDoubleArray& given, const OxaDoubleArray& measured)
{
    std::u16string text(run.GetContent().View());
    const int32_t n = static_cast<int32_t>(text.size());
    bool inserted = false;
    double sum = 0.0;
    int32_t shift = 0;
    // A given width over twice the measured one counts as a gap: the character keeps its natural
    // width, a tab after it takes the rest, and a stop goes where the next character starts, the
    // running sum of given widths. Given 6, 30, 6 against 6 each adds a stop at 36 and widths 6,
    // 6, 24, 6.
    for (int32_t i = 0; i < n - 1; ++i) {
        const int32_t at = i + shift; // the character's place after earlier tabs
        const double width = given.GetAt(at);
        const double natural = measured.GetAt(i);
        sum += width;
        if (width > 2.0 * natural) {
            text.insert(static_cast<size_t>(at) + 1, 1, kTab);
            paragraph.AddTabStop(sum);
            given.SetAt(at, natural);
            given.Insert(at + 1, width - natural);
            ++shift;
            inserted = true;
        }
    }
    if (inserted) {
        // The content is replaced only when a tab was added.
        run.SetContent(OxaWString(std::u16string_view(text)));
    }
    return inserted;
}
