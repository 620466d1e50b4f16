/*
 * Turns a markup text into paragraphs, font runs and a shared set of fonts, and writes character
 * records back into markup. SetText normalises line breaks and cuts the text to length,
 * ParseParagraphs splits it at "$P{", and BuildParagraph reads each paragraph's alignment, line
 * height and tabs. ParseRuns then splits each paragraph at "$F{" and resolves every font markup
 * against the font in force before it. Fonts are cached under their markup in m_fonts and owned by
 * m_fontStore until ClearModel. In the other direction, WriteMarkup and CompactFonts rebuild
 * markup from the m_chars records, and m_parsedForDraw decides whether PrepareForDrawing must
 * parse m_text again.
 */
#include "filler/view/formatted_text_model.h"

#include "filler/model/data_row.h"
#include "filler/model/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kParagraphOpen = QStringLiteral("$P{");
const QString kFontOpen = QStringLiteral("$F{");
const QString kEmptyParagraph = QStringLiteral("$P{}");
const QString kEmptyFont = QStringLiteral("$F{}");
// Tab interval used when a paragraph gives none, or gives one that does not convert to a positive
// length.
const QString kDefaultInterval = QStringLiteral("22.86mm");

// Indexed by the CTextFont key number; the order also fixes the order in which WriteMarkup writes
// the keys.
const char16_t* const kKeyNames[CTextFont::kKeyCount]
    = {u"f", u"h", u"s", u"u2", u"s2", u"v", u"w", u"x", u"c", u"d", u"u"};

// The value of `key` in a markup text: from behind the first "key=" to the
// next ";" or, without one, to the markup's last character (its "}"),
// which is left out. Values are cut at kMaxMarkupValueLength.
QString ReadAttribute(const QString& markup, QStringView key)
{
    // Example: in "$F{f=Arial;h=10pt}" with key "h" the value begins after "h=", and with no ";"
    // after it, it runs up to the closing "}", giving "10pt". An empty value such as "t=;" gives
    // an empty string.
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
    // True when they name none of the units: "1.2" ends in ".2", so it is a plain number, while
    // "15 mm" ends in "mm" and is not.
    const QString unit = value.right(2);
    return unit != u"pt" && unit != u"mm" && unit != u"cm" && unit != u"in" && unit != u"px";
}

// Start positions of the chunks of `text` that begin with `open`: the first
// chunk starts at 0, each next one at the next `open` after its start.
std::vector<qsizetype> ChunkStarts(const QString& text, const QString& open)
{
    std::vector<qsizetype> starts {0};
    // The search starts at 1 so that a marker at position 0 does not add an empty first chunk;
    // text without any marker gives the single start {0}.
    qsizetype at = text.indexOf(open, 1);
    while (at >= 0) {
        starts.push_back(at);
        at = text.indexOf(open, at + 1);
    }
    return starts;
}

} // namespace

double SaturatePixels(double value, double limit)
{
    // NaN becomes 0; infinities and huge values are clamped to ±limit.
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, -limit, limit);
}

QString TextOfCode(char32_t code)
{
    // Code points in the BMP are one UTF-16 unit; the rest become a surrogate pair.
    if (code < 0x10000) {
        return QString(QChar(static_cast<char16_t>(code)));
    }
    // Example: 0x1F600 − 0x10000 = 0xF600, giving high unit 0xD800 + 0x3D and low unit 0xDC00 +
    // 0x200.
    const char32_t v = code - 0x10000;
    const QChar units[2]
        = {QChar(static_cast<char16_t>(0xD800 + (v >> 10))), QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)))};
    return QString(units, 2);
}

double LengthToPixels(const QString& text, double resolution)
{
    const double value = TextToDouble(text);
    // The unit is read from the last two characters. Text ending in "in", or in no known unit, is
    // taken as inches, so a bare "3" at 96 dpi comes to 288 px.
    const QString unit = text.right(2);
    double pixels = 0;
    if (unit == u"px") {
        pixels = value;
    } else {
        double inches = value;
        if (unit == u"pt") {
            // Example: "10pt" at 96 dpi is 10 / 72 × 96 ≈ 13.33 px.
            inches = value / 72.0;
        } else if (unit == u"mm") {
            inches = value / 25.4;
        } else if (unit == u"cm") {
            inches = value / 2.54;
        }
        pixels = inches * resolution;
    }
    return SaturatePixels(pixels, 1e9);
}

QString CTextChar::Text() const
{
    return TextOfCode(code);
}

// ---- fonts -----------------------------------------------------------------

QString CTextFont::Written(int key) const
{
    // Underline and strike are written from the bool fields, so a change to those fields shows up
    // in the markup; every other key is written from its value text.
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
    // Every key is written, in kKeyNames order, so two fonts with equal values get identical
    // markup; that markup is their key in the font cache.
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

CTextModel::CTextModel(ITextOwner& owner)
    : m_owner(owner)
{
}

CTextModel::~CTextModel() = default;

void CTextModel::ClearModel()
{
    // Clearing m_fontStore frees every font, so CTextFont pointers held by old runs or records
    // must not be used after this call.
    m_chars.clear();
    m_paragraphs.clear();
    m_runs.clear();
    m_fonts.clear();
    m_fontStore.clear();
}

// The cache key is the markup exactly as given. Different markups that resolve to the same values
// therefore get separate font objects, and the returned pointer stays valid until ClearModel.
CTextFont* CTextModel::GetFont(const QString& markup, const QString& fallback)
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

CTextFont* CTextModel::EmptyFont()
{
    return GetFont(kEmptyFont, QString());
}

void CTextModel::CreateFont(CTextFont& font, const QString& markup, const QString& fallback)
{
    // Owner style values are consulted only when the owner has a style class; otherwise the fixed
    // defaults below apply.
    const bool styled = m_owner.HasStyleClass();
    auto style
        = [&](const char16_t* name) { return styled ? m_owner.StyleAttribute(QString::fromUtf16(name)) : QString(); };
    // Each key is looked up in the markup, then in the fallback, then in the owner's style, and
    // finally takes a fixed default.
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
                // Underline and strike are set only when text-decoration is exactly that word; any
                // other value gives "none".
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
            // Any key without its own case, including the cell width, defaults to "0pt".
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
        // Any position other than "normal" draws the glyphs at 70 % of the size.
        pixels *= 0.7;
    }
    font.pixelSize = std::clamp(pixels, 0.0, kMaxFontPixels);
    // Example: 10pt at 96 dpi is 13.33 px, and 13.33 × 100 / 137.2 ≈ 9.72.
    font.emPoints = font.pixelSize * 100.0 / 137.2;
    // Only the first name of a comma-separated family list is kept, cut to 31 characters.
    QString family = font.values[CTextFont::kFamily].left(31);
    const qsizetype comma = family.indexOf(u',');
    if (comma >= 0) {
        family.truncate(comma);
    }
    font.face = family.toStdU16String();
    font.bold = font.values[CTextFont::kWeight] == u"bold";
    font.italic = font.values[CTextFont::kStyle] == u"italic";
    // A nonzero length is scaled once more by dpi / 96 before clamping: at 96 dpi it is unchanged,
    // while at 192 dpi "1pt" becomes 2.67 × 2 ≈ 5.33 px.
    auto spacing = [&](const QString& text) {
        double v = LengthToPixels(text, dpi);
        if (v != 0) {
            v = v * dpi / 96.0;
        }
        return SaturatePixels(v, kMaxSpacingPixels);
    };
    font.letterSpacing = spacing(font.values[CTextFont::kSpacing]);
    font.cellWidth = spacing(font.values[CTextFont::kCell]);
}

// ---- the model -------------------------------------------------------------

QString CTextModel::GetDefaultParagraphMarkup() const
{
    const ControlKind kind = m_owner.GetTextOwnerKind();
    // Text controls get a 15 mm tab interval and a line height of 1.0; layout mode 1 also uses
    // 1.0, and everything else uses 1.2.
    const QString interval = kind == kControlText ? QStringLiteral("15 mm") : kDefaultInterval;
    const QString lineHeight
        = kind == kControlText || m_owner.LayoutMode() == 1 ? QStringLiteral("1.0") : QStringLiteral("1.2");
    if (m_owner.HasStyleClass()) {
        QString align = m_owner.StyleAttribute(QStringLiteral("text-align"));
        if (align.isEmpty()) {
            // A styled checkbox without text-align is centred.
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

QString CTextModel::GetTextWithoutSoftBreaks() const
{
    // m_text can still hold "<lf>" once RebuildText has written soft breaks into it.
    QString text = m_text;
    text.remove(QStringLiteral("<lf>"));
    return text;
}

void CTextModel::SetText(const QString& text)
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
    // Only the copy that gets laid out is cut; m_text keeps the full text. Stepping back before a
    // high surrogate keeps a surrogate pair from being split at the cut.
    if (copy.size() > kMaxLaidOutText) {
        qsizetype cut = kMaxLaidOutText;
        if (copy.at(cut - 1).isHighSurrogate()) {
            --cut;
        }
        copy.truncate(cut);
        m_truncated = true;
        m_owner.OnTextTooLong();
    }
    // "<br>" is replaced first and CRLF before a lone CR, so that a CRLF pair makes one break and
    // not two.
    copy.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    copy.replace(u'\r', u'\n');
    // A "<br>" or "<lf>" that is text shows as its characters.
    ParseParagraphs(CDataRow::TypedValue(copy));
}

void CTextModel::ParseParagraphs(QString text)
{
    m_currentFont.clear();
    // Every line break becomes an empty paragraph markup, which repeats the settings of the
    // paragraph before it.
    text.replace(u'\n', kEmptyParagraph);
    // A default markup goes in front whenever the text does not open with a complete paragraph
    // markup, so the first paragraph always has settings that later empty markups can copy.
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
        // m_currentFont is cleared only before and after the loop, so a font set in one paragraph
        // carries on into the next.
        ParseRuns(*m_paragraphs.back());
    }
    m_currentFont.clear();
}

void CTextModel::BuildParagraph(CTextParagraph& p, const QString& chunk, const CTextParagraph* previous)
{
    if (previous && chunk.startsWith(kEmptyParagraph)) {
        // An empty markup repeats the previous paragraph's: share what was
        // read from it.
        const QString content = chunk.mid(kEmptyParagraph.size());
        // The copy takes every computed field of the previous paragraph, including its tab stops
        // and interval; only the content is its own.
        p = *previous;
        p.content = content;
        return;
    }
    const qsizetype open = chunk.indexOf(kParagraphOpen);
    const qsizetype from = open >= 0 ? open : 0;
    // The markup ends at the first "}"; without one, the whole chunk is markup and the content is
    // empty.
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
    // An unknown or missing alignment word means left.
    p.alignment = p.alignmentText == u"right" ? CTextParagraph::kRight
        : p.alignmentText == u"center"        ? CTextParagraph::kCenter
        : p.alignmentText == u"justify"       ? CTextParagraph::kJustify
                                              : CTextParagraph::kLeft;
    p.lineHeightIsFactor = IsPlainNumber(p.lineHeightText);
    if (p.lineHeightIsFactor) {
        // A plain number is a factor of the font height; a length is turned into pixels. Both are
        // clamped at zero and at their own maximum.
        p.lineHeightValue = static_cast<float>(std::clamp(TextToDouble(p.lineHeightText), 0.0, kMaxLineHeightFactor));
    } else {
        p.lineHeightValue = static_cast<float>(
            std::clamp(LengthToPixels(p.lineHeightText, m_owner.ScreenDpi()), 0.0, kMaxLineHeightPixels));
    }
    static const char16_t* const kAlignWords[] = {u"left", u"right", u"center", u"justify"};
    // The canonical markup is rewritten with every key present, using the alignment word looked up
    // from the alignment's value.
    p.markup
        = QStringLiteral("$P{a=%1;l=%2;t=%3;p=%4}")
              .arg(QString::fromUtf16(kAlignWords[p.alignment]), p.lineHeightText, p.tabStopText, p.tabIntervalText);

    // Tab stops and interval in pixels, read once; an interval that is no
    // positive length takes the default.
    p.tabStops.clear();
    p.commas = 0;
    if (!p.tabStopText.isEmpty()) {
        const QStringList stops = p.tabStopText.split(u',');
        // commas counts the separators of the given list, capped at kMaxTabStops; at most
        // kMaxTabStops stops are kept, and a stop that fails to convert is kept as 0.
        p.commas = static_cast<int>(std::min<qsizetype>(stops.size() - 1, kMaxTabStops));
        for (const QString& stop : stops) {
            if (static_cast<int>(p.tabStops.size()) >= kMaxTabStops) {
                break;
            }
            double px = 0;
            if (!m_owner.PageLengthToPixels(stop, px)) {
                px = 0;
            }
            p.tabStops.push_back(SaturatePixels(px, 1e9));
        }
    }
    double interval = 0;
    // A failed, non-positive, NaN or infinite interval falls back to the default length, and then
    // to a fixed 86.4 px.
    if (!m_owner.PageLengthToPixels(p.tabIntervalText, interval) || !(interval > 0) || std::isinf(interval)) {
        if (!m_owner.PageLengthToPixels(kDefaultInterval, interval) || !(interval > 0)) {
            interval = 86.4;
        }
    }
    p.tabInterval = interval;
    p.lastStop = p.tabStops.empty() ? 0.0 : p.tabStops.back();
}

void CTextModel::ParseRuns(CTextParagraph& paragraph)
{
    QString s = paragraph.content;
    // Content that does not start with a font markup is given an empty one, so its first run uses
    // the font in force.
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

        // On the first run after m_currentFont is cleared this looks up the empty markup, which
        // CreateFont resolves entirely from the owner's style and the defaults.
        CTextFont* current = GetFont(m_currentFont, QString());
        CTextFont* font = current;
        if (markup != kEmptyFont) {
            // Resolve the markup against the current font: keys it gives
            // replace the current font's values.
            CTextFont copy;
            // Starts from the current font's values so that keys missing from the markup inherit
            // them.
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
                // m_fonts.size() counts cache keys, not distinct fonts; once it reaches
                // kMaxTextFonts, only markups already cached can still be used.
                if (m_fonts.contains(copy.markup) || m_fonts.size() < kMaxTextFonts) {
                    font = GetFont(copy.markup, QString());
                }
                // Beyond the limit of distinct fonts a run keeps the font
                // before it.
            }
        }
        // A font first cached under another key (for example the empty markup) is also registered
        // under its canonical markup, so m_currentFont always names a key in the cache.
        if (font == current && !m_fonts.contains(current->markup)) {
            font = GetFont(current->markup, QString());
        }
        m_runs.push_back(CTextRun {&paragraph, font, chunk.mid(to)});
        m_currentFont = font->markup;
    }
}

QString CTextModel::PlainText(qsizetype first, qsizetype count) const
{
    QString plain;
    // The range is cut to the records that exist; records with noText add nothing, and tabs come
    // out as "\t".
    for (qsizetype i = first; i < first + count && i < static_cast<qsizetype>(m_chars.size()); ++i) {
        const CTextChar& c = m_chars[i];
        if (!c.noText) {
            plain += c.tab ? QStringLiteral("\t") : c.Text();
        }
    }
    return plain;
}

QString CTextModel::WriteMarkup(qsizetype first, qsizetype count, const QString& startParagraph, bool withDefaults)
{
    QString result;
    // With defaults, writing starts from the default paragraph markup, so a first paragraph equal
    // to it is not written out.
    QString current = withDefaults ? GetDefaultParagraphMarkup() : startParagraph;
    const CTextParagraph* currentParagraph = nullptr;
    const CTextChar* previous = nullptr;
    const qsizetype last = std::min<qsizetype>(first + count, m_chars.size());
    for (qsizetype i = first; i < last; ++i) {
        const CTextChar& c = m_chars[i];
        // A single-line field ends at the first line end.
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
        // A line end on the last record writes nothing. Inside the range, a line end in the same
        // paragraph becomes "<br>" or "<lf>" after the character, and a change of paragraph writes
        // the new markup before this record.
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
            // A CR put in as a character (pasted) is a break.
            result += c.tab ? QStringLiteral("\t") : c.code == u'\r' ? QStringLiteral("<br>") : c.Text();
            // After a literal "<" that, together with the next text characters, spells "br>" or
            // "lf>", the marker character is inserted, so the written text no longer spells the
            // break markup directly.
            if (c.code == u'<' && !c.tab && SpellsBreakMarkup(i + 1, last)) {
                result += QChar(CDataRow::kTextMarkerMark);
            }
        }
        result += breakText;
        previous = &c;
    }
    if (withDefaults) {
        result = CompactFonts(result);
    }
    return result;
}

bool CTextModel::SpellsBreakMarkup(qsizetype from, qsizetype last) const
{
    // The next three characters of text, over breaks and markup between
    // them (a soft break removed, or a font, would join them again).
    char16_t next[3] = {};
    int found = 0;
    // Records with noText are skipped. A tab or a code above the BMP ends the check, since neither
    // can be part of a break markup.
    for (qsizetype i = from; i < last && found < 3; ++i) {
        const CTextChar& c = m_chars[size_t(i)];
        if (c.noText) {
            continue;
        }
        if (c.tab || c.code > 0xFFFF) {
            return false;
        }
        next[found++] = char16_t(c.code);
    }
    return found == 3 && next[2] == u'>'
        && ((next[0] == u'b' && next[1] == u'r') || (next[0] == u'l' && next[1] == u'f'));
}

QString CTextModel::CompactFonts(const QString& text)
{
    if (m_chars.empty()) {
        return text;
    }
    // Comparison starts from the empty-markup font, so the first markup keeps only the keys that
    // differ from the defaults.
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
        // Looking the font up by its full markup can add new fonts to the cache.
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
        // Example: a fully written font that differs from the one before it only in weight becomes
        // "$F{w=bold}"; a markup with no differences is dropped.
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

void CTextModel::RebuildText()
{
    m_text = WriteMarkup(0, static_cast<qsizetype>(m_chars.size()), QString(), true);
    // The records were edited: the model no longer is what m_text parses to.
    m_parsedForDraw = false;
}

void CTextModel::PrepareForDrawing()
{
    if (!m_parsedForDraw) {
        SetText(m_text);
    }
    // SetText sets the flag, so only the first call after SetText skips parsing; a later call, or
    // any call after RebuildText, parses m_text again.
    m_parsedForDraw = false;
}

void CTextModel::RestoreBreakMarkup()
{
    // Each CR becomes "<br>" and every LF is removed, so a CRLF pair gives one break and a lone LF
    // gives none.
    if (m_text.contains(u'\r') || m_text.contains(u'\n')) {
        m_text.replace(u'\r', QStringLiteral("<br>"));
        m_text.remove(u'\n');
    }
}
