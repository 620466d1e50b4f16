// The text of a label: OxaText, the base of its inline items, and the items
// that carry the text and its paragraph settings.
//
// A label holds its text as an ordered list of small items: runs of
// characters (OxaCharacters), variables (runs whose text an alias may
// replace, with width constraints), paragraphs (settings for the runs that
// follow), and the inline marks of oxa_inline.h. The text formatter of the
// rendering back end lays the items out; each run keeps what was measured
// in its OxaRunMetrics, relative to the label's origin. Drawing hands every
// item to the driver's hook for its kind.
//
// A run's text is the content of its label element in layout XML (no tag
// of its own); a variable is an empty "variable" element and is stored in
// KvDF as a plain run (its alias and widths exist only in XML).
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_element.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/elements/oxa_path_geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

class OxaDriver;
class OxaCharacters;
class OxaVariable;
class OxaParagraph;
class OxaLinebreak;
class OxaBaseline;
class OxaTextWidths;
class OxaFontref;
class OxaColorref;
class OxaBackColorref;
class OxaHyphen;
class OxaFixedSpace;
class OxaFont;

class OxaText : public OxaElement {
public:
    OxaText* AsText() override { return this; }

    // Hands the item to the driver's hook for its kind; the answer is not
    // used.
    virtual bool Render(OxaDriver& driver) = 0;
    // The item's rectangle, relative to its label or (absolute) moved by
    // the label's position; false for an item without geometry.
    virtual bool GetBounds(OxaRect& rect, bool absolute) const;
    // The four corners of that rectangle, turned by the label's angle about
    // its position when absolute.
    virtual bool GetRotatedBounds(OxaPoint corners[4], bool absolute) const;
    // Hit test on the absolute rectangle, edges inside.
    virtual bool ContainsPoint(const OxaPoint& point) const;

    virtual OxaCharacters* AsCharacters() { return nullptr; }
    virtual OxaVariable* AsVariable() { return nullptr; }
    virtual OxaParagraph* AsParagraph() { return nullptr; }
    virtual OxaLinebreak* AsLinebreak() { return nullptr; }
    virtual OxaBaseline* AsBaseline() { return nullptr; }
    virtual OxaTextWidths* AsTextWidths() { return nullptr; }
    virtual OxaFontref* AsFontref() { return nullptr; }
    virtual OxaColorref* AsColorref() { return nullptr; }
    virtual OxaBackColorref* AsBackColorref() { return nullptr; }
    virtual OxaHyphen* AsHyphen() { return nullptr; }
    virtual OxaFixedSpace* AsFixedSpace() { return nullptr; }

protected:
    OxaText() = default;
    OxaText(const OxaText& other) = default;
};

// What the formatter measured of one run. Lengths are points relative to
// the label's origin.
struct OxaRunMetrics {
    double x = 0.0; // left edge of the run
    double baseline = 0.0; // y of the baseline
    double width = 0.0; // advance of the whole run
    double ascent = 0.0; // from the baseline up to the top
    double descent = 0.0; // from the baseline down to the bottom
    // The room added to each blank of a justified line.
    double extra = 0.0;
    // The layout's scale factor for the run.
    double scale = 1.0;
    // The top and bottom of the run's line.
    double lineTop = 0.0;
    double lineBottom = 0.0;
    // The font the run was measured with (not owned).
    const OxaFont* font = nullptr;
    // One advance per character of the content.
    OxaDoubleArray widths;
    // The formatter's own line values.
    int32_t line = 0;
    double lineOffset = 0.0;
    // 1: content and widths stand in reverse (right-to-left) order.
    int32_t mode = 0;
    // A working buffer of the formatter.
    OxaDoubleArray buffer;

    // Frees the widths and the buffer.
    void Reset();
};

class OxaCharacters : public OxaText {
public:
    OxaCharacters() = default;
    explicit OxaCharacters(const OxaWString& content)
        : m_content(content)
    {
    }
    // A copy never has metrics.
    OxaCharacters(const OxaCharacters& other);
    ~OxaCharacters() override;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaCharacters>(*this); }
    OxaCharacters* AsCharacters() override { return this; }

    const OxaWString& GetContent() const { return m_content; }
    void SetContent(const OxaWString& content) { m_content = content; }
    // The content as read from a document, counted against the budget of
    // the document being read (an empty run past it).
    void SetReadContent(OxaWString content);
    OxaRunMetrics* GetMetrics() const { return m_metrics.get(); }
    void SetMetrics(std::unique_ptr<OxaRunMetrics> metrics) { m_metrics = std::move(metrics); }
    // Resets and deletes the metrics.
    void DeleteMetrics();

    // The text and its widths in visual order: without metrics the content
    // only; in mode 1 the content reversed and each character's width (the
    // last width for characters beyond the array; none at all for an empty
    // array); otherwise the content and all widths.
    void GetTextAndWidths(OxaWString& text, OxaDoubleArray& widths) const;

    bool Render(OxaDriver& driver) override;
    // From the metrics: (x, baseline - ascent) to (x + width, baseline +
    // descent); false without metrics.
    bool GetBounds(OxaRect& rect, bool absolute) const override;
    bool GetRotatedBounds(OxaPoint corners[4], bool absolute) const override;

    // --- element protocol ------------------------------------------------------
    // "content": the text as UTF-8.
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    // The content as escaped text of the enclosing element, no tag.
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "characters"; }
    int32_t GetClassNumber() const override { return kOxaClassCharacters; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaWString m_content;
    std::unique_ptr<OxaRunMetrics> m_metrics;
};

class OxaVariable : public OxaCharacters {
public:
    OxaVariable() = default;
    OxaVariable(const OxaVariable& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaVariable>(*this); }
    OxaVariable* AsVariable() override { return this; }

    const OxaUnit& GetFixWidth() const { return m_fixWidth; }
    const OxaUnit& GetMinWidth() const { return m_minWidth; }
    const OxaUnit& GetMaxWidth() const { return m_maxWidth; }
    // How far an empty variable advances the line (times the layout scale).
    const OxaUnit& GetEmptyWidth() const { return m_emptyWidth; }
    const OxaString& GetAlias() const { return m_alias; }

    // A non-empty alias (UTF-8) replaces the content.
    void Prepare(OxaDriver& driver) override;

    // "value" (the content), "fixwidth", "minwidth", "maxwidth",
    // "emptywidth", "alias"; and "content".
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

private:
    OxaUnit m_fixWidth;
    OxaUnit m_minWidth;
    OxaUnit m_maxWidth;
    OxaUnit m_emptyWidth;
    OxaString m_alias;
};

// Paragraph settings for the runs that follow.
class OxaParagraph : public OxaText {
public:
    // Bits of the alignment word: at most one of left, centered, right.
    enum : int32_t {
        kLeft = 1,
        kCentered = 2,
        kRight = 4,
        kJustified = 8,
        kJustifyLast = 16,
        kNoWrap = 32,
    };
    // Line spacing types.
    enum : int32_t { kSpacingAuto = 0, kSpacingFixed = 1, kSpacingRelative = 2 };
    // 0.9 inch in points.
    static constexpr double kDefaultTabInterval = 64.8;
    // A "tabstops" text with more numbers than this keeps the first ones.
    static constexpr int32_t kMaxTabStops = 4096;

    OxaParagraph() = default;
    OxaParagraph(const OxaParagraph& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaParagraph>(*this); }
    OxaParagraph* AsParagraph() override { return this; }

    int32_t GetTextAlignment() const { return m_textAlignment; }
    void SetTextAlignment(int32_t alignment) { m_textAlignment = alignment; }
    const OxaUnit& GetLeftIndent() const { return m_leftIndent; }
    const OxaUnit& GetRightIndent() const { return m_rightIndent; }
    const OxaUnit& GetFirstLineIndent() const { return m_firstLineIndent; }
    const OxaUnit& GetSpaceBefore() const { return m_spaceBefore; }
    const OxaUnit& GetSpaceAfter() const { return m_spaceAfter; }
    int32_t GetLineSpacingType() const { return m_lineSpacingType; }
    const OxaUnit& GetLineSpacingValue() const { return m_lineSpacingValue; }
    const OxaUnit& GetTabInterval() const { return m_tabInterval; }
    // Tab positions in points.
    const OxaDoubleList& GetTabStops() const { return m_tabStops; }
    // Appends a tab position (points).
    void AddTabStop(double position) { m_tabStops.Append(position); }
    bool GetCollapseEmpty() const { return m_collapseEmpty; }
    bool GetExcludeScaling() const { return m_excludeScaling; }

    bool Render(OxaDriver& driver) override;

    // --- element protocol ------------------------------------------------------
    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "paragraph"; }
    int32_t GetClassNumber() const override { return kOxaClassParagraph; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    // The measure field of a unit attribute name, or null.
    OxaUnit* MeasureOf(const char* name);
    const OxaUnit* MeasureOf(const char* name) const;

    int32_t m_textAlignment = kLeft;
    OxaUnit m_leftIndent;
    OxaUnit m_rightIndent;
    OxaUnit m_firstLineIndent;
    OxaUnit m_spaceBefore;
    OxaUnit m_spaceAfter;
    int32_t m_lineSpacingType = kSpacingAuto;
    OxaUnit m_lineSpacingValue;
    OxaUnit m_tabInterval {kDefaultTabInterval};
    OxaDoubleList m_tabStops;
    bool m_collapseEmpty = false;
    bool m_excludeScaling = false;
};

// Reads numbers separated by one character each into `values`, in points: a
// stretch without digits gives 0 and ends the reading. With `units` the
// unit of each number is the first unit name in the rest of the text, and
// a unit name right after a number is passed over. At most `limit` numbers
// are read.
std::vector<double> OxaReadNumberText(const char* text, bool units, size_t limit);
