#include "filler/view/formatted_text.h"

#include "filler/document/colour.h"
#include "filler/model/text_helpers.h"
#include "filler/view/text_format.h"
#include "platform/gdi/device_context.h"
#include "platform/text/number.h"

#include <cmath>

namespace {

const QString kParagraphOpen = QStringLiteral("$P{");
const QString kFontOpen = QStringLiteral("$F{");
const QString kEmptyParagraph = QStringLiteral("$P{}");
const QString kEmptyFont = QStringLiteral("$F{}");
const QString kDefaultInterval = QStringLiteral("22.86mm");

const char16_t* const kKeyNames[CTextFont::kKeyCount]
    = {u"f", u"h", u"s", u"u2", u"s2", u"v", u"w", u"x", u"c", u"d", u"u"};

// Characters that typing and pasting drop.
bool IsDroppedControl(char32_t c)
{
    return c <= 7 || (c >= 10 && c <= 12) || (c >= 14 && c <= 31);
}

double Saturate(double value, double limit)
{
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, -limit, limit);
}

// The value of `key` in a markup text: from behind the first "key=" to the
// next ";" or, without one, to the markup's last character (its "}"),
// which is left out. Values are cut at kMaxMarkupValueLength.
QString ReadAttribute(const QString& markup, QStringView key)
{
    const QString pattern = key.toString() + u'=';
    const qsizetype at = markup.indexOf(pattern);
    if (at < 0) {
        return QString();
    }
    const qsizetype begin = at + pattern.size();
    const qsizetype semicolon = markup.indexOf(u';', at);
    const qsizetype end = semicolon >= 0 ? semicolon : markup.size() - 1;
    if (end <= begin) {
        return QString();
    }
    return markup.mid(begin, std::min<qsizetype>(end - begin, kMaxMarkupValueLength));
}

// The last two characters name a unit.
bool IsPlainNumber(const QString& value)
{
    const QString unit = value.right(2);
    return unit != u"pt" && unit != u"mm" && unit != u"cm" && unit != u"in" && unit != u"px";
}

// Start positions of the chunks of `text` that begin with `open`: the first
// chunk starts at 0, each next one at the next `open` after its start.
std::vector<qsizetype> ChunkStarts(const QString& text, const QString& open)
{
    std::vector<qsizetype> starts {0};
    qsizetype at = text.indexOf(open, 1);
    while (at >= 0) {
        starts.push_back(at);
        at = text.indexOf(open, at + 1);
    }
    return starts;
}

QString CodeText(char32_t code)
{
    if (code < 0x10000) {
        return QString(QChar(static_cast<char16_t>(code)));
    }
    const char32_t v = code - 0x10000;
    const QChar units[2]
        = {QChar(static_cast<char16_t>(0xD800 + (v >> 10))), QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)))};
    return QString(units, 2);
}

// Code points of a text; an unpaired surrogate stands for itself.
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

int Trunc(double v)
{
    return TruncateToInt(v);
}

} // namespace

double LengthToPixels(const QString& text, double resolution)
{
    const double value = TextToDouble(text);
    const QString unit = text.right(2);
    double pixels = 0;
    if (unit == u"px") {
        pixels = value;
    } else {
        double inches = value;
        if (unit == u"pt") {
            inches = value / 72.0;
        } else if (unit == u"mm") {
            inches = value / 25.4;
        } else if (unit == u"cm") {
            inches = value / 2.54;
        }
        pixels = inches * resolution;
    }
    return Saturate(pixels, 1e9);
}

QString CTextChar::Text() const
{
    return CodeText(code);
}

// ---- fonts -----------------------------------------------------------------

QString CTextFont::Written(int key) const
{
    if (key == kUnderline) {
        return underline ? QStringLiteral("underline") : QStringLiteral("none");
    }
    if (key == kStrike) {
        return strike ? QStringLiteral("line-through") : QStringLiteral("none");
    }
    return values[key];
}

void CTextFont::WriteMarkup()
{
    QString m = kFontOpen;
    for (int k = 0; k < kKeyCount; ++k) {
        if (k) {
            m += u';';
        }
        m += QStringView(kKeyNames[k]);
        m += u'=';
        m += Written(k);
    }
    m += u'}';
    markup = m;
}

CFormattedText::CFormattedText(ITextOwner& owner)
    : m_owner(owner)
{
}

CFormattedText::~CFormattedText() = default;

void CFormattedText::ClearModel()
{
    m_chars.clear();
    m_paragraphs.clear();
    m_lines.clear();
    m_runs.clear();
    m_fonts.clear();
    m_fontStore.clear();
}

CTextFont* CFormattedText::GetFont(const QString& markup, const QString& fallback)
{
    if (CTextFont* found = m_fonts.value(markup)) {
        return found;
    }
    auto font = std::make_unique<CTextFont>();
    CreateFont(*font, markup, fallback);
    CTextFont* result = font.get();
    m_fontStore.push_back(std::move(font));
    m_fonts.insert(markup, result);
    return result;
}

CTextFont* CFormattedText::EmptyFont()
{
    return GetFont(kEmptyFont, QString());
}

void CFormattedText::CreateFont(CTextFont& font, const QString& markup, const QString& fallback)
{
    const bool styled = m_owner.HasStyleClass();
    auto style
        = [&](const char16_t* name) { return styled ? m_owner.StyleAttribute(QString::fromUtf16(name)) : QString(); };
    for (int k = 0; k < CTextFont::kKeyCount; ++k) {
        QString v = ReadAttribute(markup, kKeyNames[k]);
        if (v.isEmpty()) {
            v = ReadAttribute(fallback, kKeyNames[k]);
        }
        if (v.isEmpty()) {
            switch (k) {
            case CTextFont::kFamily:
                v = style(u"font-family");
                if (v.isEmpty()) {
                    v = QStringLiteral("Arial");
                }
                break;
            case CTextFont::kSize:
                v = style(u"font-size");
                if (v.isEmpty()) {
                    v = QStringLiteral("8pt");
                }
                break;
            case CTextFont::kStyle:
            case CTextFont::kVariant:
            case CTextFont::kWeight:
                v = style(k == CTextFont::kStyle   ? u"font-style"
                        : k == CTextFont::kVariant ? u"font-variant"
                                                   : u"font-weight");
                if (v.isEmpty()) {
                    v = QStringLiteral("normal");
                }
                break;
            case CTextFont::kUnderline:
                v = style(u"text-decoration") == u"underline" ? QStringLiteral("underline") : QStringLiteral("none");
                break;
            case CTextFont::kStrike:
                v = style(u"text-decoration") == u"line-through" ? QStringLiteral("line-through")
                                                                 : QStringLiteral("none");
                break;
            case CTextFont::kPosition:
                v = QStringLiteral("normal");
                break;
            case CTextFont::kColour:
                v = style(u"color");
                if (v.isEmpty()) {
                    v = QStringLiteral("RGB(0,0,0)");
                }
                break;
            case CTextFont::kSpacing:
                v = style(u"letter-spacing");
                if (v.isEmpty()) {
                    v = QStringLiteral("0pt");
                }
                break;
            default:
                v = QStringLiteral("0pt");
                break;
            }
        }
        font.values[k] = v;
    }
    font.underline = font.values[CTextFont::kUnderline] == u"underline";
    font.strike = font.values[CTextFont::kStrike] == u"line-through";
    font.WriteMarkup();

    const double dpi = m_owner.ScreenDpi();
    double pixels = LengthToPixels(font.values[CTextFont::kSize], dpi);
    if (font.values[CTextFont::kPosition] != u"normal") {
        pixels *= 0.7;
    }
    font.pixelSize = std::clamp(pixels, 0.0, kMaxFontPixels);
    font.emPoints = font.pixelSize * 100.0 / 137.2;
    QString family = font.values[CTextFont::kFamily].left(31);
    const qsizetype comma = family.indexOf(u',');
    if (comma >= 0) {
        family.truncate(comma);
    }
    font.face = family.toStdU16String();
    font.bold = font.values[CTextFont::kWeight] == u"bold";
    font.italic = font.values[CTextFont::kStyle] == u"italic";
    auto spacing = [&](const QString& text) {
        double v = LengthToPixels(text, dpi);
        if (v != 0) {
            v = v * dpi / 96.0;
        }
        return Saturate(v, kMaxSpacingPixels);
    };
    font.letterSpacing = spacing(font.values[CTextFont::kSpacing]);
    font.cellWidth = spacing(font.values[CTextFont::kCell]);
}

namespace {

// The platform font of a text font at an em height in pixels.
pgdi::LOGFONT LogFontOf(const CTextFont& font, double emPixels)
{
    pgdi::LOGFONT lf;
    lf.lfHeight = -std::max(1, static_cast<int>(std::lround(std::min(emPixels, 1e6))));
    lf.lfWeight = font.bold ? pgdi::FW_BOLD : pgdi::FW_NORMAL;
    lf.lfItalic = font.italic;
    lf.lfFaceName = font.face;
    return lf;
}

// Em pixels at 96 dpi of an em size in points.
double EmPixels(double emPoints)
{
    return emPoints * 96.0 / 72.0;
}

} // namespace

void CFormattedText::MeasureFont(CTextFont& font)
{
    if (!font.metrics) {
        std::shared_ptr<CTextFont::Metrics>& shared = m_metrics[font.markup];
        if (!shared) {
            if (m_metrics.size() > kMaxMeasuredFonts) {
                m_metrics.clear();
                font.metrics = std::make_shared<CTextFont::Metrics>();
                m_metrics.insert(font.markup, font.metrics);
            } else {
                shared = std::make_shared<CTextFont::Metrics>();
                font.metrics = shared;
            }
        } else {
            font.metrics = shared;
        }
    }
    CTextFont::Metrics& metrics = *font.metrics;
    if (!metrics.measured) {
        metrics.measured = true;
        pgdi::DeviceContext& dc = m_owner.MeasuringDC();
        const pgdi::LOGFONT old = dc.SelectObject(LogFontOf(font, 6.0 * EmPixels(font.emPoints)));
        pgdi::TEXTMETRIC tm;
        if (dc.GetTextMetrics(&tm)) {
            const double spacing = tm.tmHeight + tm.tmExternalLeading;
            const double resolution = dc.Caps().logPixelsY > 0 ? dc.Caps().logPixelsY : 96;
            metrics.height = spacing / 6.0 * 96.0 / resolution;
            metrics.baselineMeasure = spacing > tm.tmDescent ? font.emPoints * spacing / (spacing - tm.tmDescent) : 0.0;
        }
        dc.SelectObject(old);
    }
    font.height = metrics.height;
    font.baselineMeasure = metrics.baselineMeasure;
}

double CFormattedText::CharWidth(CTextFont& font, char32_t code)
{
    MeasureFont(font);
    QHash<char32_t, double>& widths = font.metrics->widths;
    const auto found = widths.constFind(code);
    if (found != widths.constEnd()) {
        return *found;
    }
    pgdi::DeviceContext& dc = m_owner.MeasuringDC();
    const pgdi::LOGFONT old = dc.SelectObject(LogFontOf(font, 6.0 * EmPixels(font.emPoints)));
    const QString text = CodeText(code);
    double width = 0;
    for (double a :
        dc.CharAdvances(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()))) {
        width += a;
    }
    dc.SelectObject(old);
    const double resolution = dc.Caps().logPixelsX > 0 ? dc.Caps().logPixelsX : 96;
    width = width / 6.0 * 96.0 / resolution;
    widths.insert(code, width);
    return width;
}

// ---- the model -------------------------------------------------------------

QString CFormattedText::GetDefaultParagraphMarkup() const
{
    const ControlKind kind = m_owner.GetTextOwnerKind();
    const QString interval = kind == kControlText ? QStringLiteral("15 mm") : kDefaultInterval;
    const QString lineHeight
        = kind == kControlText || m_owner.LayoutMode() == 1 ? QStringLiteral("1.0") : QStringLiteral("1.2");
    if (m_owner.HasStyleClass()) {
        QString align = m_owner.StyleAttribute(QStringLiteral("text-align"));
        if (align.isEmpty()) {
            align = kind == kControlCheckbox ? QStringLiteral("center") : QStringLiteral("left");
        }
        QString height = m_owner.StyleAttribute(QStringLiteral("line-height"));
        if (height.isEmpty()) {
            height = lineHeight;
        }
        return QStringLiteral("$P{a=%1;l=%2;t=;p=%3}").arg(align, height, interval);
    }
    return QStringLiteral("$P{a=left;l=%1;t=;p=%2}").arg(lineHeight, interval);
}

QString CFormattedText::GetTextWithoutSoftBreaks() const
{
    QString text = m_text;
    text.remove(QStringLiteral("<lf>"));
    return text;
}

void CFormattedText::SetText(const QString& text)
{
    ClearModel();
    m_text = text;
    m_text.remove(QStringLiteral("<lf>"));
    m_truncated = false;
    m_parsedForDraw = true;
    if (m_text.isEmpty()) {
        return;
    }
    QString copy = m_text;
    if (copy.size() > kMaxLaidOutText) {
        qsizetype cut = kMaxLaidOutText;
        if (copy.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        copy.truncate(cut);
        m_truncated = true;
        m_owner.OnTextTooLong();
    }
    copy.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    copy.replace(u'\r', u'\n');
    ParseParagraphs(copy);
}

void CFormattedText::ParseParagraphs(QString text)
{
    m_currentFont.clear();
    text.replace(u'\n', kEmptyParagraph);
    if (!text.startsWith(kParagraphOpen) || text.startsWith(kEmptyParagraph)) {
        text.prepend(GetDefaultParagraphMarkup());
    }
    const std::vector<qsizetype> starts = ChunkStarts(text, kParagraphOpen);
    const CTextParagraph* previous = nullptr;
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        auto paragraph = std::make_unique<CTextParagraph>();
        BuildParagraph(*paragraph, text.mid(starts[i], end - starts[i]), previous);
        previous = paragraph.get();
        m_paragraphs.push_back(std::move(paragraph));
        ParseRuns(*m_paragraphs.back());
    }
    m_currentFont.clear();
}

void CFormattedText::BuildParagraph(CTextParagraph& p, const QString& chunk, const CTextParagraph* previous)
{
    if (previous && chunk.startsWith(kEmptyParagraph)) {
        // An empty markup repeats the previous paragraph's: share what was
        // read from it.
        const QString content = chunk.mid(kEmptyParagraph.size());
        p = *previous;
        p.content = content;
        return;
    }
    const qsizetype open = chunk.indexOf(kParagraphOpen);
    const qsizetype from = open >= 0 ? open : 0;
    const qsizetype close = chunk.indexOf(u'}', from);
    const qsizetype to = close >= 0 ? close + 1 : chunk.size();
    const QString markup = chunk.mid(from, to - from);
    p.content = chunk.mid(to);
    p.alignmentText = ReadAttribute(markup, u"a");
    p.lineHeightText = ReadAttribute(markup, u"l");
    p.tabStopText = ReadAttribute(markup, u"t");
    p.tabIntervalText = ReadAttribute(markup, u"p");
    if (p.lineHeightText.isEmpty()) {
        p.lineHeightText = QStringLiteral("1.2");
    }
    if (p.tabIntervalText.isEmpty()) {
        p.tabIntervalText = kDefaultInterval;
    }
    p.alignment = p.alignmentText == u"right" ? 1
        : p.alignmentText == u"center"        ? 2
        : p.alignmentText == u"justify"       ? 3
                                              : 0;
    p.lineHeightIsFactor = IsPlainNumber(p.lineHeightText);
    if (p.lineHeightIsFactor) {
        p.lineHeightValue = static_cast<float>(std::clamp(TextToDouble(p.lineHeightText), 0.0, kMaxLineHeightFactor));
    } else {
        p.lineHeightValue = static_cast<float>(
            std::clamp(LengthToPixels(p.lineHeightText, m_owner.ScreenDpi()), 0.0, kMaxLineHeightPixels));
    }
    static const char16_t* const kAlignWords[] = {u"left", u"right", u"center", u"justify"};
    p.markup
        = QStringLiteral("$P{a=%1;l=%2;t=%3;p=%4}")
              .arg(QString::fromUtf16(kAlignWords[p.alignment]), p.lineHeightText, p.tabStopText, p.tabIntervalText);

    // Tab stops and interval in pixels, read once; an interval that is no
    // positive length takes the default.
    p.tabStops.clear();
    p.commas = 0;
    if (!p.tabStopText.isEmpty()) {
        const QStringList stops = p.tabStopText.split(u',');
        p.commas = static_cast<int>(std::min<qsizetype>(stops.size() - 1, kMaxTabStops));
        for (const QString& stop : stops) {
            if (static_cast<int>(p.tabStops.size()) >= kMaxTabStops) {
                break;
            }
            double px = 0;
            if (!m_owner.PageLengthToPixels(stop, px)) {
                px = 0;
            }
            p.tabStops.push_back(Saturate(px, 1e9));
        }
    }
    double interval = 0;
    if (!m_owner.PageLengthToPixels(p.tabIntervalText, interval) || !(interval > 0) || std::isinf(interval)) {
        if (!m_owner.PageLengthToPixels(kDefaultInterval, interval) || !(interval > 0)) {
            interval = 86.4;
        }
    }
    p.tabInterval = interval;
    p.lastStop = p.tabStops.empty() ? 0.0 : p.tabStops.back();
}

void CFormattedText::ParseRuns(CTextParagraph& paragraph)
{
    QString s = paragraph.content;
    if (!s.startsWith(kFontOpen)) {
        s.prepend(kEmptyFont);
    }
    const std::vector<qsizetype> starts = ChunkStarts(s, kFontOpen);
    for (size_t i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : s.size();
        const QString chunk = s.mid(starts[i], end - starts[i]);
        const qsizetype close = chunk.indexOf(u'}');
        const qsizetype to = close >= 0 ? close + 1 : chunk.size();
        const QString markup = chunk.left(to);

        CTextFont* current = GetFont(m_currentFont, QString());
        CTextFont* font = current;
        if (markup != kEmptyFont) {
            // Resolve the markup against the current font: keys it gives
            // replace the current font's values.
            CTextFont copy;
            for (int k = 0; k < CTextFont::kKeyCount; ++k) {
                copy.values[k] = current->values[k];
            }
            copy.underline = current->underline;
            copy.strike = current->strike;
            bool changed = false;
            for (int k = 0; k < CTextFont::kKeyCount; ++k) {
                const QString v = ReadAttribute(markup, kKeyNames[k]);
                if (v.isEmpty()) {
                    continue;
                }
                changed = true;
                copy.values[k] = v;
                if (k == CTextFont::kUnderline) {
                    copy.underline = v == u"underline";
                } else if (k == CTextFont::kStrike) {
                    copy.strike = v == u"line-through";
                }
            }
            if (changed) {
                copy.WriteMarkup();
                if (m_fonts.contains(copy.markup) || m_fonts.size() < kMaxTextFonts) {
                    font = GetFont(copy.markup, QString());
                }
                // Beyond the limit of distinct fonts a run keeps the font
                // before it.
            }
        }
        if (font == current && !m_fonts.contains(current->markup)) {
            font = GetFont(current->markup, QString());
        }
        m_runs.push_back(CTextRun {&paragraph, font, chunk.mid(to)});
        m_currentFont = font->markup;
    }
}

QString CFormattedText::PlainText(qsizetype first, qsizetype count) const
{
    QString plain;
    for (qsizetype i = first; i < first + count && i < static_cast<qsizetype>(m_chars.size()); ++i) {
        const CTextChar& c = m_chars[i];
        if (!c.noText) {
            plain += c.tab ? QStringLiteral("\t") : c.Text();
        }
    }
    return plain;
}

QString CFormattedText::WriteMarkup(qsizetype first, qsizetype count, const QString& startParagraph, bool withDefaults)
{
    QString result;
    QString current = withDefaults ? GetDefaultParagraphMarkup() : startParagraph;
    const CTextParagraph* currentParagraph = nullptr;
    const CTextChar* previous = nullptr;
    const qsizetype last = std::min<qsizetype>(first + count, m_chars.size());
    for (qsizetype i = first; i < last; ++i) {
        const CTextChar& c = m_chars[i];
        if (!m_multiline && c.lineEnd) {
            break;
        }
        // A record without a paragraph belongs to the current one.
        const QString& own = c.paragraph ? c.paragraph->markup : current;
        if (i == first && c.paragraph && own != current) {
            result += own;
            current = own;
            currentParagraph = c.paragraph;
        }
        QString breakText;
        if (c.lineEnd && i + 1 < last) {
            const bool same = (c.paragraph && c.paragraph == currentParagraph) || own == current;
            if (!current.isEmpty() && same) {
                breakText = c.hardBreak ? QStringLiteral("<br>") : QStringLiteral("<lf>");
            } else {
                result += own;
            }
            if (c.paragraph) {
                currentParagraph = c.paragraph;
            }
            current = own;
        } else if (c.hardBreak) {
            breakText = QStringLiteral("<br>");
        }
        if (i == first) {
            if (c.font) {
                result += c.font->markup;
            }
        } else if (c.font && previous->font && c.font != previous->font && c.font->markup != previous->font->markup) {
            result += c.font->markup;
        }
        if (!c.noText) {
            result += c.tab ? QStringLiteral("\t") : c.Text();
        }
        result += breakText;
        previous = &c;
    }
    if (withDefaults) {
        result = CompactFonts(result);
    }
    return result;
}

QString CFormattedText::CompactFonts(const QString& text)
{
    if (m_chars.empty()) {
        return text;
    }
    CTextFont* previous = EmptyFont();
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(kFontOpen, from);
        if (at < 0) {
            break;
        }
        const qsizetype close = text.indexOf(u'}', at);
        const qsizetype end = close >= 0 ? close + 1 : text.size();
        result += QStringView(text).mid(from, at - from);
        CTextFont* font = GetFont(text.mid(at, end - at), QString());
        QString diff;
        for (int k = 0; k < CTextFont::kKeyCount; ++k) {
            const QString v = font->Written(k);
            if (v != previous->Written(k)) {
                diff += QStringView(kKeyNames[k]);
                diff += u'=';
                diff += v;
                diff += u';';
            }
        }
        if (!diff.isEmpty()) {
            diff.chop(1);
            result += kFontOpen + diff + u'}';
        }
        previous = font;
        from = end;
    }
    result += QStringView(text).mid(from);
    return result;
}

void CFormattedText::RebuildText()
{
    m_text = WriteMarkup(0, static_cast<qsizetype>(m_chars.size()), QString(), true);
    // The records were edited: the model no longer is what m_text parses to.
    m_parsedForDraw = false;
}

// ---- layout ----------------------------------------------------------------

void CFormattedText::Layout()
{
    m_chars.clear();
    m_lines.clear();
    ComputeTextAreas();
    MeasureCharacters();
    BreakLines(m_textArea.width());
    PlaceLines();
    AlignLines();
    AlignVertically(m_controlRect.height());
    if (m_text.contains(u'\r') || m_text.contains(u'\n')) {
        m_text.replace(u'\r', QStringLiteral("<br>"));
        m_text.remove(u'\n');
    }
}

void CFormattedText::ComputeTextAreas()
{
    const QRectF r = m_owner.ControlRect();
    m_controlRect = r;
    if (!m_owner.HasStyleClass()) {
        m_paddedArea = r;
        m_textArea = QRectF();
        m_leftPadding = m_rightPadding = m_topPadding = 0;
        m_verticalAlign = 0;
        return;
    }
    const QString valign = m_owner.StyleAttribute(QStringLiteral("vertical-align"));
    m_verticalAlign = valign == u"middle" ? 1 : valign == u"bottom" ? 2 : 0;
    const double dpi = m_owner.ScreenDpi();
    auto padding = [&](const char* name) {
        const QString v = m_owner.StyleAttribute(QString::fromLatin1(name));
        return v.isEmpty() ? 0.0 : Saturate(LengthToPixels(v, dpi), 1e6);
    };
    double t = padding("padding-top");
    double l = padding("padding-left");
    double rr = padding("padding-right");
    if (m_owner.GetTextOwnerKind() == kControlCombobox && m_owner.OpenerInside() && !m_printing) {
        rr += 17;
    }
    auto area = [&](double top, double left, double right) {
        return QRectF(
            r.x() + left + (left + right) / 2, r.y() + top + top / 2, r.width() - left - right, r.height() - top);
    };
    m_paddedArea = area(t, l, rr);
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    t += m_owner.BorderWidth(0) / 2 / zoom;
    l += m_owner.BorderWidth(1) / 2 / zoom;
    rr += m_owner.BorderWidth(2) / 2 / zoom;
    m_textArea = area(t, l, rr);
    m_topPadding = t;
    m_leftPadding = l;
    m_rightPadding = rr;
}

void CFormattedText::MeasureCharacters()
{
    const CTextParagraph* previousParagraph = nullptr;
    qsizetype total = 0;
    for (size_t r = 0; r < m_runs.size(); ++r) {
        CTextRun& run = m_runs[r];
        if (r > 0 && run.paragraph != previousParagraph) {
            CTextChar brk;
            brk.paragraph = run.paragraph;
            brk.font = run.font;
            brk.lineEnd = brk.noText = brk.hardBreak = true;
            m_chars.push_back(brk);
        }
        previousParagraph = run.paragraph;
        CTextFont& font = *run.font;
        MeasureFont(font);
        const bool smallCaps = font.values[CTextFont::kVariant] == u"smallcaps";
        std::vector<char32_t> codes;
        ForEachCodePoint(run.text, [&](char32_t c) { codes.push_back(c); });
        total += static_cast<qsizetype>(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            CTextChar c;
            c.paragraph = run.paragraph;
            c.font = run.font;
            c.code = codes[i];
            if (c.code == u'\t') {
                c.code = u' ';
                c.tab = true;
            }
            if (font.cellWidth != 0) {
                c.width = static_cast<float>(font.cellWidth);
            } else {
                char32_t shown = codes[i] == u'\t' ? U' ' : codes[i];
                if (m_password) {
                    shown = U'*';
                } else if (smallCaps) {
                    shown = QChar::toUpper(shown);
                }
                c.width = static_cast<float>(CharWidth(font, shown));
            }
            if (font.letterSpacing != 0 && i + 1 < codes.size()) {
                c.width += static_cast<float>(font.letterSpacing);
            }
            c.height = static_cast<float>(font.height);
            m_chars.push_back(c);
        }
    }
}

double CFormattedText::TabStop(const CTextParagraph& p, int n) const
{
    if (n < static_cast<int>(p.tabStops.size())) {
        return p.tabStops[n];
    }
    const double base = std::trunc(p.lastStop / p.tabInterval) - p.commas;
    return (base + n) * p.tabInterval;
}

double CFormattedText::TabWidth(const CTextParagraph* p, int& counter, double x) const
{
    if (!p || !(p->tabInterval > 0)) {
        return 0.0;
    }
    while (counter < static_cast<int>(p->tabStops.size()) && !(TabStop(*p, counter) > x)) {
        ++counter;
    }
    if (counter >= static_cast<int>(p->tabStops.size()) && !(TabStop(*p, counter) > x)) {
        // Beyond the list the stops are evenly spaced: find the first one
        // past x directly instead of stepping through them.
        const double base = std::trunc(p->lastStop / p->tabInterval) - p->commas;
        const double n = std::floor(x / p->tabInterval) - base + 1;
        counter = std::max(counter, static_cast<int>(std::clamp(n, 0.0, 2e9)));
        while (!(TabStop(*p, counter) > x) && counter < INT32_MAX) {
            ++counter;
        }
    }
    return std::max(0.0, TabStop(*p, counter) - x);
}

void CFormattedText::BreakLines(double width)
{
    const bool multi = m_multiline;
    CTextLine line;
    line.first = 0;
    double x = 0;
    bool noSpaceYet = true;
    const qsizetype n = static_cast<qsizetype>(m_chars.size());
    qsizetype i = 0;
    for (; i < n; ++i) {
        CTextChar& c = m_chars[i];
        if (c.code == u' ' && !c.noText && !c.tab) {
            noSpaceYet = false;
        }
        c.x = static_cast<float>(x);
        ++line.count;
        int counter = 0;
        double end = x + (c.tab ? TabWidth(c.paragraph, counter, x) : c.width);
        bool brk = false;
        if (!multi) {
            // One line: it ends after the first character that does not fit.
            brk = i + 1 < n && end > width;
        } else {
            double sum = end;
            for (qsizetype j = i + 1; j < n; ++j) {
                const CTextChar& next = m_chars[j];
                int nextCounter = 0;
                sum += next.tab ? TabWidth(next.paragraph, nextCounter, sum) : next.width;
                const bool fits = sum <= width;
                if (!fits && (!noSpaceYet || j == i + 1)) {
                    brk = true;
                    break;
                }
                if (noSpaceYet || next.code == u' ' || next.tab) {
                    // Without a blank on the line only the first character
                    // can decide; a blank ends the word.
                    break;
                }
            }
        }
        if (!brk && !c.hardBreak) {
            if (c.tab) {
                c.width = static_cast<float>(end - x);
            }
            if (c.paragraph) {
                line.paragraph = c.paragraph;
            }
            x = c.x + c.width;
        } else {
            noSpaceYet = true;
            if (!multi) {
                ++i;
                break;
            }
            c.lineEnd = true;
            m_lines.push_back(line);
            line = CTextLine();
            line.first = i + 1;
            x = 0;
        }
    }
    if (!multi && i < n) {
        // What did not fit belongs to no line.
        for (qsizetype j = i; j < n; ++j) {
            m_chars[j].line = 0;
        }
    }
    m_lines.push_back(line);
}

void CFormattedText::PlaceLines()
{
    double y = 0;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        CTextLine& line = m_lines[l];
        double height = 0;
        double baseline = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_chars[i];
            CTextFont& font = *c.font;
            MeasureFont(font);
            double h = font.height;
            if (c.paragraph) {
                h = c.paragraph->lineHeightIsFactor ? c.paragraph->lineHeightValue * font.height
                                                    : c.paragraph->lineHeightValue;
            }
            height = std::max(height, h);
            baseline = std::max(baseline, font.baselineMeasure);
        }
        line.height = static_cast<float>(height);
        line.baseline = static_cast<float>(baseline);
        line.y = static_cast<float>(y);
        if (line.count > 0) {
            const CTextChar& lastChar = m_chars[line.first + line.count - 1];
            line.width = lastChar.x + lastChar.width;
        }
        y += height;
    }
    for (size_t l = 0; l < m_lines.size(); ++l) {
        m_lines[l].lastOfParagraph = l + 1 == m_lines.size() || m_lines[l + 1].paragraph != m_lines[l].paragraph;
    }
}

void CFormattedText::AlignLines()
{
    for (CTextLine& line : m_lines) {
        if (!line.paragraph || line.count == 0) {
            continue;
        }
        const int align = line.paragraph->alignment;
        if (align == 0 || (align == 3 && line.lastOfParagraph)) {
            continue;
        }
        const CTextChar& last = m_chars[line.first + line.count - 1];
        double b = last.x;
        if (!(last.code == u' ' && !last.tab)) {
            b += last.width;
        }
        const double free = m_controlRect.width() - b - m_leftPadding - m_rightPadding;
        if (align == 1 || align == 2) {
            const double shift = align == 1 ? free : free / 2;
            for (qsizetype i = line.first; i < line.first + line.count; ++i) {
                m_chars[i].x += static_cast<float>(shift);
            }
            continue;
        }
        auto isSpace = [](const CTextChar& c) { return c.code == u' ' && !c.tab && !c.noText && !c.lineEnd; };
        int spaces = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            spaces += isSpace(m_chars[i]) ? 1 : 0;
        }
        if (spaces == 0) {
            continue;
        }
        const double d = free / spaces;
        double sum = 0;
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_chars[i];
            c.x += static_cast<float>(sum);
            if (isSpace(c)) {
                c.width += static_cast<float>(d);
                sum += d;
            }
        }
    }
}

void CFormattedText::AlignVertically(double height)
{
    m_textHeight = 0;
    for (const CTextLine& line : m_lines) {
        m_textHeight += line.height;
    }
    const double c = m_verticalAlign == 1 ? (height - m_textHeight) / 2
        : m_verticalAlign == 2            ? height - m_textHeight
                                          : 0;
    const double s = m_scroller.offset;
    int number = 0;
    for (CTextLine& line : m_lines) {
        line.unscrolledY = static_cast<float>(line.y + c);
        line.y = static_cast<float>(line.y + c - s);
        m_scroller.largestLineHeight = std::max(m_scroller.largestLineHeight, line.height);
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            m_chars[i].y += static_cast<float>(c - s);
            if (++number == m_caret) {
                m_scroller.caretLineTop = line.unscrolledY;
            }
        }
    }
}

// ---- drawing ---------------------------------------------------------------

void CFormattedText::UpdateScrollBar()
{
    CTextScroller& s = m_scroller;
    s.scrollNeeded = m_textArea.height() < m_textHeight ? 1 : 0;
    s.overflow = s.scrollNeeded ? static_cast<float>(m_textHeight - m_textArea.height()) : 0.0f;
    double offset = s.offset;
    std::optional<int> setTo;
    if (s.followCaret) {
        const double a = m_textArea.height();
        const double b = s.largestLineHeight;
        const double p = s.caretLineTop;
        if (a + offset - 3 * b < p) {
            offset = 3 * b + p - a;
        } else if (p < offset + b) {
            offset = p - 2 * b;
        }
        if (offset < 0) {
            offset = 0;
            s.caretLineTop = 0;
        }
        setTo = Trunc(offset);
    } else if (auto position = m_owner.ScrollBarPosition()) {
        offset = *position;
    }
    if (!s.scrollNeeded) {
        offset = 0;
    }
    s.offset = static_cast<float>(offset);
    const QRectF& r = m_controlRect;
    const int left = Trunc(r.x() + r.width()) + Trunc(m_owner.BorderWidth(2) / 2);
    const int top = Trunc(r.y());
    const int bottom = Trunc(r.y() + r.height());
    const QRect viewRect = m_owner.PageRectToView(QRectF(left, top, 17, bottom - top));
    if (s.scrollNeeded) {
        m_owner.SyncScrollBar(true, viewRect, Trunc(m_textHeight), Trunc(m_textArea.height()), setTo);
        s.barShown = true;
    } else if (s.barShown) {
        m_owner.SyncScrollBar(false, viewRect, 0, 0, std::nullopt);
        s.barShown = false;
        m_owner.RequestFullRedraw();
    }
}

void CFormattedText::Draw(pgdi::DeviceContext& dc, double x, double y, double width, double height, bool highQuality)
{
    m_printing = dc.IsPrinting();
    m_owner.DrawFrame(dc, QRectF(x, y, width, height), highQuality);
    if (!m_parsedForDraw) {
        SetText(m_text);
    }
    m_parsedForDraw = false;
    Layout();
    if (m_owner.GetTextOwnerKind() == kControlText && m_multiline) {
        UpdateScrollBar();
    }
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    const double sx = m_owner.ScaleX();
    const double sy = m_owner.ScaleY();
    const double ox = x + zoom * m_leftPadding;
    const double oy = y + zoom * m_topPadding;
    const double w = width - zoom * (m_leftPadding + m_rightPadding);
    const double h = height - zoom * m_topPadding;
    m_topOffset = m_topPadding;
    m_leftOffset = m_leftPadding;

    // Coordinates reach the context in 1/64 pixels through the world
    // transform, so fractional positions and font sizes survive.
    constexpr double K = 64.0;
    const int saved = dc.SaveDC();
    dc.SetGraphicsMode(pgdi::GM_ADVANCED);
    pgdi::XFORM xf;
    xf.eM11 = static_cast<float>(1.0 / K);
    xf.eM22 = static_cast<float>(1.0 / K);
    xf.eDx = static_cast<float>(ox);
    xf.eDy = static_cast<float>(oy);
    dc.ModifyWorldTransform(xf, pgdi::MWT_LEFTMULTIPLY);
    dc.IntersectClipRect(Trunc(-3 * K), 0, Trunc((w + 4) * K), Trunc(h * K));
    dc.SetBkMode(pgdi::TRANSPARENT);
    dc.SetTextAlign(pgdi::TA_BASELINE | pgdi::TA_LEFT);
    dc.SetSmoothingMode(highQuality ? pgdi::SMOOTHING_ANTIALIAS : pgdi::SMOOTHING_NONE);

    auto fill = [&](double left, double top, double right, double bottom, pgdi::COLORREF colour) {
        pgdi::DevicePath path;
        path.MoveTo({left * K, top * K});
        path.LineTo({right * K, top * K});
        path.LineTo({right * K, bottom * K});
        path.LineTo({left * K, bottom * K});
        path.CloseFigure();
        dc.FillPathD(path, pgdi::CreateSolidBrush(colour));
    };
    auto caretLine = [&](double cx, double top, double bottom) {
        fill(cx, std::min(top, bottom), cx + 1, std::max(top, bottom), 0);
    };

    const int selFrom = SelectionStart();
    const int selTo = selFrom + SelectionLength();
    bool caretDrawn = false;
    double baseline = 0;
    int index = 0;
    double lastLineHeight = 0;
    const pgdi::COLORREF white = pgdi::RGB(255, 255, 255);
    const pgdi::COLORREF blue = pgdi::RGB(0, 0, 255);
    const CTextFont* drawnFont = nullptr;
    double drawnSize = -1;
    const CTextFont* colourFont = nullptr;
    bool transparent = false;
    pgdi::COLORREF colour = 0;
    for (size_t l = 0; l < m_lines.size(); ++l) {
        const CTextLine& line = m_lines[l];
        baseline = l == 0 ? line.baseline * sy : baseline + line.height * sy;
        lastLineHeight = line.height;
        const bool lastLine = l + 1 == m_lines.size();
        for (qsizetype i = line.first; i < line.first + line.count; ++i) {
            CTextChar& c = m_chars[i];
            const CTextFont& font = *c.font;
            if (&font != colourFont) {
                const QString& colourText = font.values[CTextFont::kColour];
                transparent = colourText.compare(u"transparent", Qt::CaseInsensitive) == 0;
                colour = ParseColorValue(colourText);
                if (colour == kColourUnknown || colour == kColourTransparent) {
                    colour = 0;
                }
                colourFont = &font;
            }
            double size = LengthToPixels(font.values[CTextFont::kSize], 96) * zoom;
            if (font.values[CTextFont::kPosition] != u"normal") {
                size *= 0.7;
            }
            size = std::clamp(size, 0.0, kMaxFontPixels * 8);
            char32_t shown = c.code;
            if (font.values[CTextFont::kVariant] == u"smallcaps" && QChar::toUpper(shown) != shown) {
                shown = QChar::toUpper(shown);
                size *= 0.75;
            }
            if (m_password) {
                shown = U'*';
            }
            const double px = zoom * c.x * sx;
            const double right = zoom * (c.x + c.width) * sx;
            const QString& position = font.values[CTextFont::kPosition];
            const double shift = position == u"sub" ? line.height * 0.15
                : position == u"super"              ? line.height * -0.2
                                                    : 0.0;
            const double py = zoom * (c.y + baseline + shift);
            if (m_owner.GetTextOwnerKind() == kControlText || m_owner.GetTextOwnerKind() == kControlCombobox) {
                c.y = static_cast<float>(py);
            }
            const bool selected = m_caretShown && index >= selFrom && index < selTo;
            if (selected) {
                fill(px, py - zoom * line.baseline, std::min(w - 1, right), py + 3, blue);
            }
            if (!c.noText && shown != u'\r' && shown != u'\n' && !transparent) {
                // The font and colour change only where the text's do.
                if (&font != drawnFont || size != drawnSize) {
                    dc.SelectObject(LogFontOf(font, size * 100.0 / 137.2 * 96.0 / 72.0 * K));
                    drawnFont = &font;
                    drawnSize = size;
                }
                dc.SetTextColor(selected ? white : colour);
                const QString text = CodeText(shown);
                // The measured width is the advance: no second measuring.
                const double advance[2] = {(right - px) * K, 0.0};
                dc.ExtTextOutD(px * K, py * K,
                    std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()), advance);
            }
            if (m_caretShown && !caretDrawn && index == m_caret) {
                caretLine(std::min(w - 1, px), py + 3, py - zoom * line.baseline);
                caretDrawn = true;
            }
            const bool lastOfLine = i + 1 == line.first + line.count;
            if (m_caretShown && !caretDrawn && index == m_caret - 1
                && ((!lastLine && !c.lineEnd) || (lastLine && lastOfLine))) {
                caretLine(std::min(w - 1, right), py + 3, py - zoom * line.baseline);
                caretDrawn = true;
            }
            if (right != 0 && (font.underline || font.strike) && !transparent) {
                const double thickness = zoom * font.height / 12;
                const pgdi::COLORREF lineColour = selected ? white : colour;
                if (font.underline) {
                    const double uy = py + 1 + thickness;
                    fill(px, uy, right, uy + std::max(thickness, 1.0 / K), lineColour);
                }
                if (font.strike) {
                    const double ty = py - zoom * font.height * 0.25;
                    fill(px, ty, right, ty + std::max(thickness, 1.0 / K), lineColour);
                }
            }
            if (!c.lineEnd) {
                ++index;
            }
        }
        ++index;
    }
    if (!caretDrawn && m_caretShown) {
        const double lh = lastLineHeight > 0 ? lastLineHeight : 24.0;
        caretLine(0, zoom * (baseline + 3), zoom * (baseline + 0.9 * lh));
    }
    dc.RestoreDC(saved);
    NumberLines();
}

void CFormattedText::NumberLines()
{
    int line = 1;
    float previousY = 0;
    float previousHeight = 0;
    for (CTextChar& c : m_chars) {
        if (c.line == 0) {
            // Left out of every line.
            continue;
        }
        c.line = line;
        if (c.y == 0) {
            c.y = previousY + previousHeight;
            c.height = previousHeight;
        }
        previousY = c.y;
        previousHeight = c.height;
        if (c.lineEnd) {
            ++line;
        }
    }
    m_lineCount = line;
}

// ---- hit testing and the caret ----------------------------------------------

int CFormattedText::CharIndexAt(double x, double y) const
{
    const QRectF r = m_owner.ControlRect();
    const double zoom = m_owner.Zoom() > 0 ? m_owner.Zoom() : 1.0;
    const int dx = Trunc(x - r.x());
    const int dy = Trunc(y - r.y());
    const int Y = Trunc(Trunc(zoom * dy) - m_topOffset) + 12;
    const int X = Trunc(dx - m_leftOffset);
    int line = 1;
    for (const CTextChar& c : m_chars) {
        if (c.line > 0 && Y < c.y + c.height) {
            line = c.line;
            break;
        }
    }
    return IndexAtX(line, X);
}

int CFormattedText::IndexAtX(int line, double X) const
{
    const int n = CharCount();
    int i = 0;
    while (i < n && m_chars[i].line != line) {
        ++i;
    }
    if (i >= n) {
        return n;
    }
    while (i < n) {
        const CTextChar& c = m_chars[i];
        if (!(X > c.x + c.width / 2 - 2) || c.lineEnd || c.noText || c.hardBreak) {
            return i;
        }
        ++i;
        if (i < n && m_chars[i].line != line) {
            return i;
        }
    }
    return n;
}

int CFormattedText::LineOfIndex(int index) const
{
    if (m_chars.empty()) {
        return 1;
    }
    const int i = std::clamp(index, 0, CharCount() - 1);
    return std::max(1, m_chars[i].line);
}

int CFormattedText::CaretX() const
{
    const int n = CharCount();
    if (n == 0) {
        return 0;
    }
    if (m_caret >= n - 1) {
        const CTextChar& last = m_chars[n - 1];
        return Trunc(last.x + last.width);
    }
    return Trunc(m_chars[std::max(0, m_caret)].x);
}

void CFormattedText::MoveTo(int caret, bool shift)
{
    m_caret = caret;
    if (!shift) {
        m_anchor = caret;
    }
}

void CFormattedText::Follow()
{
    FollowCaret();
}

void CFormattedText::MoveUp(bool shift)
{
    Follow();
    const int line = LineOfIndex(m_caret);
    if (m_caret > 0 && line != 1) {
        MoveTo(IndexAtX(line - 1, CaretX()), shift);
    } else if (!shift) {
        m_anchor = m_caret;
    }
}

void CFormattedText::MoveDown(bool shift)
{
    Follow();
    const int line = LineOfIndex(m_caret);
    if (m_caret < CharCount() && line < m_lineCount) {
        MoveTo(IndexAtX(line + 1, CaretX()), shift);
    } else if (!shift) {
        m_anchor = m_caret;
    }
}

void CFormattedText::MoveLeft(bool shift)
{
    Follow();
    MoveTo(m_caret > 0 ? m_caret - 1 : m_caret, shift);
}

void CFormattedText::MoveRight(bool shift)
{
    Follow();
    MoveTo(m_caret < CharCount() ? m_caret + 1 : m_caret, shift);
}

void CFormattedText::MoveHome(bool shift, bool ctrl)
{
    StopFollowingCaret();
    if (ctrl) {
        MoveTo(0, shift);
        m_scroller.offset = 0;
        m_owner.SetScrollBarPosition(0);
        return;
    }
    const int line = LineOfIndex(m_caret);
    int i = 0;
    while (i < CharCount() && m_chars[i].line != line) {
        ++i;
    }
    MoveTo(std::min(i, CharCount()), shift);
}

void CFormattedText::MoveEnd(bool shift, bool ctrl)
{
    StopFollowingCaret();
    if (ctrl) {
        MoveTo(CharCount(), shift);
        m_scroller.offset = m_scroller.overflow;
        m_owner.SetScrollBarPosition(Trunc(m_scroller.overflow));
        return;
    }
    const int line = LineOfIndex(m_caret);
    int last = -1;
    for (int i = 0; i < CharCount(); ++i) {
        if (m_chars[i].line == line) {
            last = i;
        }
    }
    if (last < 0) {
        MoveTo(CharCount(), shift);
    } else {
        MoveTo(m_chars[last].lineEnd ? last : last + 1, shift);
    }
}

void CFormattedText::SelectAll()
{
    m_anchor = 0;
    m_caret = CharCount();
}

void CFormattedText::OnMouseDown(double x, double y, bool extend)
{
    Follow();
    m_caret = CharIndexAt(x, y);
    if (!extend) {
        m_anchor = m_caret;
    }
}

void CFormattedText::OnMouseMove(double x, double y)
{
    Follow();
    m_caret = CharIndexAt(x, y);
}

void CFormattedText::FollowCaret()
{
    if (m_multiline && !m_scroller.followCaret) {
        m_scroller.followCaret = 1;
        m_owner.SetEditText(m_text);
    }
}

void CFormattedText::StopFollowingCaret()
{
    if (m_multiline && m_scroller.followCaret) {
        m_scroller.followCaret = 0;
        m_owner.SetEditText(m_text);
    }
}

// ---- editing ---------------------------------------------------------------

void CFormattedText::OnChar(char32_t code)
{
    if (IsDroppedControl(code) || !m_owner.TakesTextInput()) {
        return;
    }
    Follow();
    const QString edit = m_owner.GetEditText();
    if (code == 13 && m_owner.GetMaxLines() > 0 && m_lineCount >= m_owner.GetMaxLines()) {
        return;
    }
    const int maxLength = m_owner.GetMaxLength();
    const bool full = maxLength > 0 && WithoutBreakMarkup(edit).size() >= maxLength;
    if ((code == 8 || code == 127) && edit.isEmpty()) {
        return;
    }
    const int start = SelectionStart();
    const int n = EditChars(code, QString(), full);
    m_owner.SetEditText(m_text);
    m_anchor = m_caret = std::clamp(start + n, 0, CharCount());
}

int CFormattedText::EditChars(char32_t key, const QString& text, bool full)
{
    const int count = CharCount();
    int selStart = std::clamp(SelectionStart(), 0, count);
    int sel = std::min(SelectionLength(), count - selStart);
    if (sel > 0) {
        full = false;
    }
    int result = 0;
    bool deleting = false;
    int toDelete = sel;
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
        CTextChar prevTemplate;
        if (!m_chars.empty()) {
            CTextChar& prev = m_chars[pos > 0 ? pos - 1 : 0];
            if (pos > 0 && !prev.hardBreak) {
                prev.lineEnd = false;
            }
            prevTemplate.paragraph = prev.paragraph;
            prevTemplate.font = prev.font;
        } else {
            prevTemplate.font = EmptyFont();
        }
        std::vector<CTextChar> inserted;
        if (key == 13 && text.isEmpty()) {
            CTextChar brk = prevTemplate;
            brk.lineEnd = brk.noText = brk.hardBreak = true;
            inserted.push_back(brk);
        } else if (!text.isEmpty() || key != 0) {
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
        m_chars.erase(m_chars.begin() + pos, m_chars.begin() + pos + toDelete);
        m_chars.insert(m_chars.begin() + pos, inserted.begin(), inserted.end());
        result = static_cast<int>(inserted.size());
    } else {
        m_chars.erase(m_chars.begin() + pos, m_chars.begin() + pos + std::min<qsizetype>(toDelete, count - pos));
        if (key == 127) {
            result = 0;
        }
    }
    m_charCountAfterEdit = CharCount();
    RebuildText();
    return result;
}

bool CFormattedText::Copy()
{
    if (m_password) {
        // A password never leaves the field.
        return false;
    }
    const int start = SelectionStart();
    const int length = SelectionLength();
    const QString plain = PlainText(start, length);
    QString markup;
    if (length > 0 && start < CharCount() && m_chars[start].paragraph) {
        markup = WriteMarkup(start, length, m_chars[start].paragraph->markup, false);
    } else if (length > 0) {
        markup = WriteMarkup(start, length, QString(), false);
    }
    const bool ok = m_owner.PutOnClipboard(plain, markup);
    m_copiedLength = ok ? static_cast<int>(plain.size()) : 0;
    return ok;
}

void CFormattedText::Cut()
{
    if (m_password) {
        return;
    }
    Copy();
    if (SelectionLength() > 0) {
        OnChar(8);
    }
}

void CFormattedText::Paste(const QString& text)
{
    if (!m_owner.TakesTextInput()) {
        return;
    }
    // Line ends of other systems become the CR that stands for a break.
    QString filtered = text;
    filtered.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    filtered.replace(u'\n', u'\r');
    filtered.removeIf([](QChar c) { return c.unicode() == 8 || IsDroppedControl(c.unicode()); });
    const int maxLength = m_owner.GetMaxLength();
    if (maxLength > 0) {
        const qsizetype used = WithoutBreakMarkup(m_owner.GetEditText()).size() - SelectionLength();
        qsizetype room = std::max<qsizetype>(0, maxLength - used);
        if (room < filtered.size()) {
            if (room > 0 && filtered.at(room - 1).isHighSurrogate()) {
                --room;
            }
            filtered.truncate(room);
        }
    }
    if (filtered.isEmpty()) {
        return;
    }
    const int start = SelectionStart();
    const int n = EditChars(0, filtered, false);
    m_owner.SetEditText(m_text);
    m_anchor = m_caret = std::clamp(start + n, 0, CharCount());
}

void CFormattedText::PasteFromClipboard()
{
    const QString text = m_owner.ClipboardText();
    if (!text.isEmpty()) {
        Paste(text);
    }
}
