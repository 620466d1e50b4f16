// The markup language of the tooltips: its tables (entities, tags, colours,
// the default style sheet) and the parsers of values, attributes, style
// rules and declarations.
#include "filler/widgets/html_drawer.h"

#include "platform/text/number.h"

#include <algorithm>

using namespace pgdi;

namespace {

// One entry of the named colour table; the constructor converts each `rgb` value into a `COLORREF`
// and stores it in `m_colours` under `name`.
struct NamedColour {
    const char16_t* name;
    std::uint32_t rgb; // 0xRRGGBB
};

// Colour names accepted by `ParseColor`. The constructor turns each 0xRRGGBB value into a
// `COLORREF` with `RGB`, which puts red in the low byte. For example, "orange" 0xFFA500 becomes
// `RGB(0xFF, 0xA5, 0x00)`.
constexpr NamedColour kNamedColours[] = {
    {u"aqua", 0x00FFFF},
    {u"black", 0x000000},
    {u"blue", 0x0000FF},
    {u"brown", 0xA52A2A},
    {u"cyan", 0x00FFFF},
    {u"gold", 0xFFD700},
    {u"gray", 0x808080},
    {u"green", 0x008000},
    {u"magenta", 0xFF00FF},
    {u"maroon", 0x800000},
    {u"navy", 0x000080},
    {u"olive", 0x808000},
    {u"orange", 0xFFA500},
    {u"pink", 0xFFC0CB},
    {u"purple", 0x800080},
    {u"red", 0xFF0000},
    {u"silver", 0xC0C0C0},
    {u"snow", 0xFFFAFA},
    {u"violet", 0xEE82EE},
    {u"white", 0xFFFFFF},
    {u"yellow", 0xFFFF00},
    {u"aliceblue", 0xF0F8FF},
    {u"antiquewhite", 0xFAEBD7},
    {u"aquamarine", 0x7FFFD4},
    {u"azure", 0xF0FFFF},
    {u"beige", 0xF5F5DC},
    {u"bisque", 0xFFE4C4},
    {u"blanchedalmond", 0xFFEBCD},
    {u"blueviolet", 0x8A2BE2},
    {u"burlywood", 0xDEB887},
    {u"cadetblue", 0x5F9EA0},
    {u"chartreuse", 0x7FFF00},
    {u"chocolate", 0xD2691E},
    {u"coral", 0xFF7F50},
    {u"cornflowerblue", 0x6495ED},
    {u"cornsilk", 0xFFF8DC},
    {u"crimson", 0xDC143C},
    {u"darkblue", 0x00008B},
    {u"darkcyan", 0x008B8B},
    {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9},
    {u"darkgreen", 0x006400},
    {u"darkkhaki", 0xBDB76B},
    {u"darkmagenta", 0x8B008B},
    {u"darkolivegreen", 0x556B2F},
    {u"darkorange", 0xFF8C00},
    {u"darkorchid", 0x9932CC},
    {u"darkred", 0x8B0000},
    {u"darksalmon", 0xE9967A},
    {u"darkseagreen", 0x8FBC8B},
    {u"darkslateblue", 0x483D8B},
    {u"darkslategray", 0x2F4F4F},
    {u"darkturquoise", 0x00CED1},
    {u"darkviolet", 0x9400D3},
    {u"deeppink", 0xFF1493},
    {u"deepskyblue", 0x00BFFF},
    {u"dimgray", 0x696969},
    {u"dodgerblue", 0x1E90FF},
    {u"firebrick", 0xB22222},
    {u"floralwhite", 0xFFFAF0},
    {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF},
    {u"gainsboro", 0xDCDCDC},
    {u"ghostwhite", 0xF8F8FF},
    {u"goldenrod", 0xDAA520},
    {u"greenyellow", 0xADFF2F},
    {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4},
    {u"indianred", 0xCD5C5C},
    {u"indigo", 0x4B0082},
    {u"ivory", 0xFFFFF0},
    {u"khaki", 0xF0E68C},
    {u"lavender", 0xE6E6FA},
    {u"lavenderblush", 0xFFF0F5},
    {u"lawngreen", 0x7CFC00},
    {u"lemonchiffon", 0xFFFACD},
    {u"lightblue", 0xADD8E6},
    {u"lightcoral", 0xF08080},
    {u"lightcyan", 0xE0FFFF},
    {u"lightgoldenrodyellow", 0xFAFAD2},
    {u"lightgreen", 0x90EE90},
    {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xFFB6C1},
    {u"lightsalmon", 0xFFA07A},
    {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA},
    {u"lightslategray", 0x778899},
    {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0},
    {u"lime", 0x00FF00},
    {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6},
    {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD},
    {u"mediumorchid", 0xBA55D3},
    {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371},
    {u"mediumslateblue", 0x7B68EE},
    {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC},
    {u"mediumvioletred", 0xC71585},
    {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA},
    {u"mistyrose", 0xFFE4E1},
    {u"moccasin", 0xFFE4B5},
    {u"navajowhite", 0xFFDEAD},
    {u"oldlace", 0xFDF5E6},
    {u"olivedrab", 0x6B8E23},
    {u"orangered", 0xFF4500},
    {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA},
    {u"palegreen", 0x98FB98},
    {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093},
    {u"papayawhip", 0xFFEFD5},
    {u"peachpuff", 0xFFDAB9},
    {u"peru", 0xCD853F},
    {u"plum", 0xDDA0DD},
    {u"powderblue", 0xB0E0E6},
    {u"rosybrown", 0xBC8F8F},
    {u"royalblue", 0x4169E1},
    {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072},
    {u"sandybrown", 0xF4A460},
    {u"seagreen", 0x2E8B57},
    {u"seashell", 0xFFF5EE},
    {u"sienna", 0xA0522D},
    {u"skyblue", 0x87CEEB},
    {u"slateblue", 0x6A5ACD},
    {u"slategray", 0x708090},
    {u"springgreen", 0x00FF7F},
    {u"steelblue", 0x4682B4},
    {u"tan", 0xD2B48C},
    {u"teal", 0x008080},
    {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFF6347},
    {u"turquoise", 0x40E0D0},
    {u"wheat", 0xF5DEB3},
    {u"whitesmoke", 0xF5F5F5},
    {u"yellowgreen", 0x9ACD32},
};

// Maps a system colour name to the index that the constructor passes to `GetSysColor`.
struct SystemColour {
    const char16_t* name;
    // Several names share one index; "buttonface" and "threedface" both read index 15.
    int index;
};

// System colours are read once, in the constructor. A later change of the system colours is not
// seen by a drawer that already exists.
constexpr SystemColour kSystemColours[] = {
    {u"activeborder", 10},
    {u"activecaption", 2},
    {u"appworkspace", 12},
    {u"background", 1},
    {u"buttonface", 15},
    {u"buttonhighlight", 20},
    {u"buttonshadow", 16},
    {u"buttontext", 18},
    {u"captiontext", 9},
    {u"graytext", 17},
    {u"highlight", 13},
    {u"highlighttext", 14},
    {u"inactiveborder", 11},
    {u"windowframe", 6},
    {u"inactivecaption", 3},
    {u"inactivecaptiontext", 19},
    {u"infobackground", 24},
    {u"infotext", 23},
    {u"menu", 4},
    {u"menutext", 7},
    {u"scrollbar", 0},
    {u"threeddarkshadow", 21},
    {u"threedface", 15},
    {u"threedhighlight", 20},
    {u"threedlightshadow", 22},
    {u"threedshadow", 16},
    {u"window", 5},
    {u"windowtext", 8},
};

// Entities in ascending order of their texts: replacing them in this order
// turns "&amp;lt;" into a literal "<".
constexpr std::pair<std::u16string_view, std::u16string_view> kEntities[] = {
    {u"&amp;", u"&"},
    {u"&bull;", u"\u2022"},
    {u"&copy;", u"\u00A9"},
    {u"&euro;", u"\u20AC"},
    {u"&gt;", u">"},
    {u"&iquest;", u"\u00BF"},
    {u"&lt;", u"<<"},
    {u"&nbsp;", u" "},
    {u"&para;", u"\u00B6"},
    {u"&pound;", u"\u00A3"},
    {u"&quot;", u"\""},
    {u"&reg;", u"\u00AE"},
    {u"&trade;", u"\u2122"},
};

// The style rules that every drawer starts with, loaded by the constructor through
// `LoadStyleSheet`. Declarations are kept as written and only lowercased when `ApplyDeclarations`
// runs, so "8PT" under h6 still reads as points.
constexpr std::u16string_view kDefaultSheet
    = u"body {font-size: 10pt; color:black; font-family:Verdana}\r\n"
      u"p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h1 {font-size: 18pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h2 {font-size: 16pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h3 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h4 {font-size: 12pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h5 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
      u"h6 {font-size: 8PT; color:black; font-family:Verdana; font-weight:normal}\r\n"
      u"pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}\r\n"
      u"code {color:#990000; font-family:Arial}\r\n"
      u"a:link {text-decoration:none; color:blue}\r\n"
      u"a:hover {text-decoration:underline; color:blue}\r\n"
      u"sub {font-size:65%; vertical-align:bottom}\r\n"
      u"sup {font-size:65%; vertical-align:top}\r\n"
      u"big {font-size:125%}\r\n"
      u"small {font-size:75%}\r\n"
      u".cpp-comment {color:green; font-style:italic}\r\n";

// ASCII test that decides where a token may begin in the style sheet, declaration and attribute
// scanners. A '-', '#', ':' or quote therefore cannot start a selector, key or attribute name.
bool IsAlnumOrDot(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.';
}

// Lowercases only ASCII A-Z; every other code unit is copied unchanged.
std::u16string Lower(std::u16string_view s)
{
    std::u16string out(s);
    for (auto& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// Returns the size of `s` instead of npos when none of `chars` is found. Callers can then write
// `substr(i, end - i)` and `i = end` without a special case for the end of the text.
std::u16string_view::size_type FindAny(std::u16string_view s, std::u16string_view chars, size_t from)
{
    auto p = s.find_first_of(chars, from);
    return p == std::u16string_view::npos ? s.size() : p;
}

// Computes a*b/c, rounded to the nearest integer with halves going away from zero. For example,
// MulDiv(7, 3, 2) is 10.5, which gives 11, and MulDiv(-7, 3, 2) gives -11.
int MulDiv(int a, int b, int c)
{
    // A zero divisor gives -1 instead of dividing by zero.
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, so two int operands cannot overflow it.
    long long v = static_cast<long long>(a) * b;
    // Adding |c| to 2|v| and dividing by 2|c| rounds the magnitude. The sign is then restored from
    // whether v and c agree in sign.
    long long q = (v >= 0) == (c > 0) ? (std::llabs(v) * 2 + std::llabs(c)) / (2 * std::llabs(c))
                                      : -((std::llabs(v) * 2 + std::llabs(c)) / (2 * std::llabs(c)));
    // A quotient outside the int range is clamped to INT32_MIN or INT32_MAX.
    return static_cast<int>(std::clamp<long long>(q, INT32_MIN, INT32_MAX));
}

// An unsigned number in C notation (decimal, 0x hexadecimal, 0 octal).
std::uint32_t CNumber(std::u16string_view text)
{
    return static_cast<std::uint32_t>(ptext::Strtol(text, 0));
}

// Clamps a parsed size into 0..kMaxObjectSize, so a negative or huge input never reaches layout.
// For example, -5 becomes 0.
int Bounded(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, 0, CPPHtmlDrawer::kMaxObjectSize));
}

} // namespace

// Cells are stored row by row. In a grid with 3 columns, (1, 2) is element 1*3+2 = 5. Any index
// outside the grid gives nullptr instead of an element.
CPPHtmlDrawer::CellRecord* CPPHtmlDrawer::TableGrid::At(int row, int column)
{
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return nullptr;
    return &cells[static_cast<size_t>(row) * columns + column];
}

// Turns markup into its visible text: tags are removed and every run of whitespace becomes one
// space. For example, "a<br>b" gives "a b" while "a<b>c</b>" gives "ac".
std::u16string CPPHtmlDrawer::PlainText(std::u16string_view markup)
{
    // Entities are expanded first, so line breaks and tabs in the source arrive here as <br> and
    // <t> tags, and "&lt;" arrives as the "<<" pair handled below.
    const std::u16string text = ExpandEntities(markup);
    const std::u16string_view t(text);
    std::u16string out;
    bool space = false;
    // Whitespace is never written at once. It only sets a pending flag, so leading and trailing
    // whitespace are dropped and a run of whitespace yields a single space before the next visible
    // character.
    auto put = [&](char16_t c) {
        // The pending space is only set once something has been written; this is what drops
        // leading whitespace.
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\u00A0') {
            space = !out.empty();
            return;
        }
        if (space)
            out += u' ';
        space = false;
        out += c;
    };
    // Tags that part words: lines, tabs, rules and the cells of tables.
    auto parts = [](std::u16string_view tag) {
        // A closing tag such as "/td" parts words like its opening tag, so the slashes are removed
        // before the name is read.
        while (!tag.empty() && tag.front() == u'/')
            tag.remove_prefix(1);
        // The tag name ends at the first space, tab or '='. For example, "td colspan=2" gives
        // "td", which is then compared in lowercase.
        const size_t end = tag.find_first_of(u" \t=");
        std::u16string name(tag.substr(0, end));
        for (char16_t& c : name)
            c = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        return name == u"br" || name == u"t" || name == u"hr" || name == u"td" || name == u"th" || name == u"tr"
            || name == u"table";
    };
    size_t i = 0;
    while (i < t.size()) {
        // Any character outside a tag goes through `put`, so whitespace inside the text is
        // collapsed as well.
        if (t[i] != u'<') {
            put(t[i++]);
            continue;
        }
        // "<<" stands for a literal '<' and consumes both characters. A '<' that is the last
        // character is also written as '<'; `i` then moves past the end and the loop stops.
        if (i + 1 >= t.size() || t[i + 1] == u'<') {
            put(u'<');
            i += 2;
            continue;
        }
        const size_t gt = t.find(u'>', i + 1);
        // A '<' with no later '>', and the empty tag "<>", are dropped on their own; the text
        // after them is kept as ordinary text.
        if (gt == std::u16string_view::npos || gt == i + 1) {
            ++i;
            continue;
        }
        // Tags that part words leave a pending space. Every other tag vanishes without one, so
        // "x<b>y" stays one word.
        if (parts(t.substr(i + 1, gt - i - 1)))
            space = !out.empty();
        i = gt + 1;
    }
    return out;
}

// Replaces each entity, then normalises line ends. The results of an earlier entry can match a
// later entry: "&amp;lt;" becomes "&lt;" after the first pass and "<<" after the "&lt;" pass.
std::u16string CPPHtmlDrawer::ExpandEntities(std::u16string_view text)
{
    std::u16string s(text);
    // Each entity is replaced across the whole string before the next one is tried. The table
    // order is therefore part of the result.
    for (const auto& [entity, replacement] : kEntities) {
        if (s.find(entity) == std::u16string::npos)
            continue;
        std::u16string out;
        out.reserve(s.size());
        size_t from = 0;
        // The search resumes after the matched entity text, not after the replacement, so a
        // replacement is never scanned again by the same entity.
        for (size_t p; (p = s.find(entity, from)) != std::u16string::npos; from = p + entity.size()) {
            out.append(s, from, p - from);
            out.append(replacement);
        }
        out.append(s, from);
        s = std::move(out);
    }
    // Carriage returns are removed, so "\r\n" gives a single "<br>". The constructor registers
    // "br" and "t" as the tags produced here.
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        if (c == u'\r')
            continue;
        if (c == u'\n')
            out += u"<br>";
        else if (c == u'\t')
            out += u"<t>";
        else
            out += c;
    }
    return out;
}

// Converts a length to pixels, using `current` as the base for percentages and as the result for
// empty text. For example, at 96 dpi "12pt" gives 12*96/72 = 16 and "2cm" gives 2*96*100/254 = 75.
int CPPHtmlDrawer::ParseSize(std::u16string_view text, int current, bool fontSize) const
{
    if (text.empty())
        return current;
    // A percentage scales `current` with rounding. For example, "65%" of 10 is 6.5, which gives 7.
    if (text.back() == u'%') {
        int percent = ptext::Atoi(text.substr(0, text.size() - 1));
        return Bounded(MulDiv(current, percent, 100));
    }
    // Only one leading sign is skipped before the number is read, so "-5px" and "+5px" both give
    // 5.
    if (text.front() == u'+' || text.front() == u'-')
        text.remove_prefix(1);
    long long number = ptext::Atoi(text);
    // The unit is always the last two characters, so "12 pt" and "12pt" read the same way.
    std::u16string_view unit = text.size() >= 2 ? text.substr(text.size() - 2) : std::u16string_view();
    // Without a device context the code assumes 96 dpi and, when the metrics give no height, a 16
    // pixel em.
    int dpi = m_dc ? m_dc->GetDeviceCaps(LOGPIXELSY) : 96;
    int emHeight = m_metrics.tmHeight > 0 ? m_metrics.tmHeight : 16;
    if (unit == u"px")
        return Bounded(number);
    // One ex is the measured height of "x" in the current device context, or the em height when
    // there is no context.
    if (unit == u"ex") {
        SIZE x {0, emHeight};
        if (m_dc)
            m_dc->GetTextExtentPoint32(u"x", &x);
        return Bounded(number * x.cy);
    }
    if (unit == u"em")
        return Bounded(number * emHeight);
    if (unit == u"in")
        return Bounded(number * dpi);
    if (unit == u"cm")
        return Bounded(static_cast<long long>(number * dpi * 100 / 254));
    if (unit == u"mm")
        return Bounded(static_cast<long long>(number * dpi * 10 / 254));
    // A point is 1/72 inch and a pica is 1/6 inch, so "3pc" at 96 dpi is 48.
    if (unit == u"pt")
        return Bounded(number * dpi / 72);
    if (unit == u"pc")
        return Bounded(number * dpi / 6);
    // Text with no known unit is read as a C number. This means "0x10" gives 16 and "010" gives 8.
    long long value = CNumber(text);
    // Font sizes 1 to 7 select from the fixed table of point sizes. For example, size="3" gives
    // 12.
    if (fontSize && value >= 1 && value <= 7) {
        static constexpr int kFontSizes[] = {8, 10, 12, 14, 18, 24, 36};
        return kFontSizes[value - 1];
    }
    return Bounded(value);
}

// Reads "#RRGGBB", a C number or a colour name. Anything malformed or unknown returns `current`
// unchanged.
COLORREF CPPHtmlDrawer::ParseColor(std::u16string_view text, COLORREF current) const
{
    if (text.empty())
        return current;
    // Only the seven-character form is accepted, so "#FFF" and "#FF00001" keep the old colour.
    if (text.front() == u'#') {
        if (text.size() != 7)
            return current;
        int v[6];
        for (int i = 0; i < 6; ++i) {
            v[i] = ptext::HexValue(text[i + 1]);
            if (v[i] < 0)
                return current;
        }
        // For example, "#FF8000" gives RGB(255, 128, 0).
        return RGB(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    }
    // A numeric colour is taken as a raw `COLORREF`, where red is the low byte. So "0xFF" is red
    // and "0xFF0000" is blue.
    if (text.front() >= u'0' && text.front() <= u'9')
        return CNumber(text);
    // The name lookup is exact. `ApplyDeclarations` lowercases its values first, but attribute
    // values reach here as written.
    auto it = m_colours.find(std::u16string(text));
    return it == m_colours.end() ? current : it->second;
}

// Maps weight keywords to numeric weights. Any other text is read as a number and clamped to
// 0..1000, so "1200" gives 1000.
int CPPHtmlDrawer::ParseWeight(std::u16string_view text)
{
    if (text.empty() || text == u"normal")
        return 400;
    if (text == u"bold")
        return 700;
    if (text == u"bolder")
        return 900;
    if (text == u"lighter")
        return 100;
    return std::clamp(ptext::Atoi(text), 0, 1000);
}

// Returns the index of a named fill effect, -1 for "transparent", or a numeric style capped at 15.
// `ParseSize` never returns a negative value, so a numeric style stays within 0..15.
int CPPHtmlDrawer::ParseFillStyle(std::u16string_view text, int current) const
{
    static constexpr std::u16string_view kStyles[]
        = {u"solid", u"hgradient", u"vgradient", u"hcgradient", u"vcgradient", u"3hgradient", u"3vgradient", u"noise",
            u"diagshade", u"hshade", u"vshade", u"hbump", u"vbump", u"softbump", u"hardbump", u"metal"};
    if (text.empty())
        return current;
    if (text == u"transparent")
        return -1;
    // The loop bound of 16 matches the number of names in `kStyles`; the names and this bound must
    // change together.
    for (int i = 0; i < 16; ++i) {
        if (text == kStyles[i])
            return i;
    }
    return std::min(ParseSize(text, current, false), 15);
}

namespace {

// Maps a border keyword to its style number. Empty text and "none" give 0, and an unknown word
// keeps `current`.
int BorderStyleKeyword(std::u16string_view v, int current)
{
    if (v.empty() || v == u"none")
        return 0;
    if (v == u"solid")
        return 1;
    if (v == u"dashed")
        return 2;
    if (v == u"dotted")
        return 3;
    if (v == u"double")
        return 6;
    return current;
}

// Empty text and "baseline" give 3, and an unknown word keeps `current`. The same numbers are
// given by the vertical alignment tags registered in the constructor.
int VAlignKeyword(std::u16string_view v, int current)
{
    if (v.empty() || v == u"baseline")
        return 3;
    if (v == u"middle" || v == u"vcenter")
        return 1;
    if (v == u"top")
        return 0;
    if (v == u"bottom")
        return 2;
    return current;
}

// Keeps width and style consistent after a width change. A zero width turns the border off, and a
// width on a style-less border makes it solid.
void FixBorderAfterWidth(CPPHtmlDrawer::RunStyle& s)
{
    if (s.borderWidth == 0)
        s.borderStyle = 0;
    else if (s.borderStyle == 0)
        s.borderStyle = 1;
}

// After a style change, a visible style on a zero width gets a one-pixel border.
void FixBorderAfterStyle(CPPHtmlDrawer::RunStyle& s)
{
    if (s.borderStyle != 0 && s.borderWidth == 0)
        s.borderWidth = 1;
}

// "transparent" only switches the mode and leaves `bkColor` as it was. Any other value makes the
// run opaque even if the colour is unknown, because an unknown colour keeps the previous one.
void ApplyBackground(const CPPHtmlDrawer& d, CPPHtmlDrawer::RunStyle& s, std::u16string_view v)
{
    if (v == u"transparent") {
        s.bkMode = TRANSPARENT;
        return;
    }
    s.bkMode = OPAQUE;
    s.bkColor = d.ParseColor(v, s.bkColor);
}

} // namespace

// Applies a CSS-like list such as "color:red; font-weight:bold" to `s`, one key at a time and in
// order, so a later duplicate key wins. Unknown keys are skipped.
void CPPHtmlDrawer::ApplyDeclarations(RunStyle& s, std::u16string_view declarations) const
{
    // The whole text is lowercased, values included. Font faces are therefore stored in lowercase,
    // and colour names and units match whatever case they were written in.
    const std::u16string text = Lower(declarations);
    const std::u16string_view t(text);
    size_t i = 0;
    while (i < t.size()) {
        // Semicolons, spaces and other separators are skipped until a letter, digit or dot starts
        // the next key.
        while (i < t.size() && !IsAlnumOrDot(t[i]))
            ++i;
        if (i >= t.size())
            break;
        // A key with no ':' gets an empty value. For most keys this resets the property; for
        // example, a bare "font-style" clears italic.
        size_t keyEnd = FindAny(t, u" :", i);
        std::u16string_view key = t.substr(i, keyEnd - i);
        i = keyEnd;
        while (i < t.size() && t[i] == u' ')
            ++i;
        std::u16string_view value;
        if (i < t.size() && t[i] == u':') {
            ++i;
            while (i < t.size() && t[i] == u' ')
                ++i;
            // A quoted value runs to the next quote. If the quote is never closed, the rest of the
            // text is discarded and the key keeps an empty value.
            if (i < t.size() && t[i] == u'"') {
                size_t close = t.find(u'"', i + 1);
                if (close == std::u16string_view::npos) {
                    i = t.size();
                } else {
                    value = t.substr(i + 1, close - i - 1);
                    i = close + 1;
                }
            } else {
                // An unquoted value runs to the next ';', so any trailing spaces before it stay
                // part of the value.
                size_t end = FindAny(t, u";", i);
                value = t.substr(i, end - i);
                i = end;
            }
        }
        if (key == u"font-size") {
            s.size = ParseSize(value, s.size, true);
        } else if (key == u"font-family") {
            // An empty family keeps the current face.
            if (!value.empty())
                s.face = value;
        } else if (key == u"font-style") {
            if (value.empty() || value == u"normal")
                s.italic = false;
            else if (value == u"italic" || value == u"oblique")
                s.italic = true;
        } else if (key == u"font-weight") {
            s.weight = ParseWeight(value);
        } else if (key == u"text-align") {
            if (value.empty() || value == u"left")
                s.hAlign = 0;
            else if (value == u"center")
                s.hAlign = 1;
            else if (value == u"right")
                s.hAlign = 2;
        } else if (key == u"text-transform") {
            if (value.empty() || value == u"none")
                s.transform = 0;
            else if (value == u"uppercase")
                s.transform = 1;
            else if (value == u"lowercase")
                s.transform = 2;
            else if (value == u"capitalize")
                s.transform = 3;
        } else if (key == u"color") {
            s.textColor = ParseColor(value, s.textColor);
        } else if (key == u"background-color") {
            ApplyBackground(*this, s, value);
        } else if (key == u"text-decoration") {
            // Decoration words are separated by spaces or commas and are applied in order.
            // "underline overline" sets both, and "none" clears all three.
            if (value.empty())
                s.underline = s.strikeout = s.overline = false;
            size_t w = 0;
            while (w < value.size()) {
                size_t e = FindAny(value, u" ,", w);
                std::u16string_view word = value.substr(w, e - w);
                if (word == u"none")
                    s.underline = s.strikeout = s.overline = false;
                else if (word == u"underline")
                    s.underline = true;
                else if (word == u"line-through")
                    s.strikeout = true;
                else if (word == u"overline")
                    s.overline = true;
                w = e + 1;
            }
        } else if (key == u"vertical-align") {
            s.vAlign = VAlignKeyword(value, s.vAlign);
        } else if (key == u"border-color") {
            // Both border shades take the same colour, based on the light one.
            s.borderLight = s.borderDark = ParseColor(value, s.borderLight);
        } else if (key == u"border-width" || key == u"size") {
            // "thin" and "thick" scale the current width by 3/4 and 5/4, so a width of 4 becomes 3
            // or 5. "medium" leaves the width as it is.
            if (value == u"thin")
                s.borderWidth = s.borderWidth * 3 / 4;
            else if (value == u"thick")
                s.borderWidth = Bounded(s.borderWidth * 5LL / 4);
            else if (value != u"medium")
                s.borderWidth = ParseSize(value, s.borderWidth, false);
            FixBorderAfterWidth(s);
        } else if (key == u"border-style") {
            s.borderStyle = BorderStyleKeyword(value, s.borderStyle);
            FixBorderAfterStyle(s);
        } else if (key == u"margin") {
            // "margin" sets `cellPadding` and "padding" sets `cellSpacing`.
            s.cellPadding = ParseSize(value, s.cellPadding, false);
        } else if (key == u"padding") {
            s.cellSpacing = ParseSize(value, s.cellSpacing, false);
        }
    }
}

// Applies the stored rule for `selector`, matched in lowercase. A selector without a rule leaves
// `style` unchanged.
void CPPHtmlDrawer::ApplyRule(RunStyle& style, std::u16string_view selector) const
{
    auto it = m_rules.find(Lower(selector));
    if (it != m_rules.end())
        ApplyDeclarations(style, it->second);
}

// Stores each "selector { declarations }" block in `m_rules`. A later block with the same selector
// replaces the earlier one. Parsing stops at the first selector that lacks '{' or '}', and the
// blocks after it are lost.
void CPPHtmlDrawer::LoadStyleSheet(std::u16string_view t)
{
    size_t i = 0;
    while (i < t.size()) {
        // Because a dot may start a token, class selectors such as ".cpp-comment" keep their
        // leading dot.
        while (i < t.size() && !IsAlnumOrDot(t[i]))
            ++i;
        if (i >= t.size())
            break;
        // The selector ends at a space or '{', so "a:link" is kept whole. With "h1 p {", only "h1"
        // is stored, and the declarations come from the next '{'.
        size_t selEnd = FindAny(t, u" {", i);
        std::u16string selector = Lower(t.substr(i, selEnd - i));
        size_t open = t.find(u'{', selEnd);
        if (open == std::u16string_view::npos)
            break;
        size_t close = t.find(u'}', open);
        if (close == std::u16string_view::npos)
            break;
        // The declarations are stored as written and parsed again by `ApplyDeclarations` each time
        // the rule is used.
        if (!selector.empty())
            m_rules[selector] = std::u16string(t.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

// Splits a tag's attribute text into name/value pairs in source order, keeping duplicates and the
// case of names and values. For example, `width=50 bgcolor="#FF0000" nowrap` gives (width, 50),
// (bgcolor, #FF0000) and (nowrap, "").
std::vector<std::pair<std::u16string, std::u16string>> CPPHtmlDrawer::ParseAttributes(std::u16string_view t)
{
    std::vector<std::pair<std::u16string, std::u16string>> out;
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && !IsAlnumOrDot(t[i]))
            ++i;
        if (i >= t.size())
            break;
        size_t nameEnd = FindAny(t, u" =", i);
        std::u16string name(t.substr(i, nameEnd - i));
        i = nameEnd;
        while (i < t.size() && t[i] == u' ')
            ++i;
        std::u16string value;
        if (i < t.size() && t[i] == u'=') {
            // Spaces and any repeated '=' after the name are skipped, so "a = = 5" reads as a=5.
            while (i < t.size() && (t[i] == u' ' || t[i] == u'='))
                ++i;
            // A value in single or double quotes may contain spaces. An unclosed quote takes the
            // rest of the text, and `i` then goes past the end, which ends the loop.
            if (i < t.size() && (t[i] == u'"' || t[i] == u'\'')) {
                char16_t quote = t[i];
                size_t close = t.find(quote, i + 1);
                if (close == std::u16string_view::npos)
                    close = t.size();
                value = t.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                // An unquoted value stops at the next space only.
                size_t end = FindAny(t, u" ", i);
                value = t.substr(i, end - i);
                i = end;
            }
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// Applies table or cell attributes to `s` in source order and returns the (colspan, rowspan) pair.
// Padding, spacing and the background image are honoured only when `table` is true.
std::pair<int, int> CPPHtmlDrawer::ApplyTableAttributes(RunStyle& s, std::u16string_view attributes, bool table) const
{
    int colSpan = 1;
    int rowSpan = 1;
    for (const auto& [name, v] : ParseAttributes(attributes)) {
        if (table && name == u"cellpadding") {
            s.cellPadding = ParseSize(v, s.cellPadding, false);
        } else if (table && name == u"cellspacing") {
            s.cellSpacing = ParseSize(v, s.cellSpacing, false);
        } else if (table && name == u"background") {
            s.bkImage = v;
        } else if (name == u"colspan") {
            // Spans default to 1 and are clamped to 1..kMaxSpan. For example, colspan="0" gives 1.
            colSpan = std::clamp(ParseSize(v, colSpan, false), 1, kMaxSpan);
        } else if (name == u"rowspan") {
            rowSpan = std::clamp(ParseSize(v, rowSpan, false), 1, kMaxSpan);
        } else if (name == u"border") {
            s.borderWidth = ParseSize(v, s.borderWidth, false);
            FixBorderAfterWidth(s);
        } else if (name == u"borderstyle") {
            s.borderStyle = BorderStyleKeyword(v, s.borderStyle);
            FixBorderAfterStyle(s);
        } else if (name == u"bordercolor") {
            s.borderLight = s.borderDark = ParseColor(v, s.borderLight);
        } else if (name == u"bordercolorlight") {
            s.borderLight = ParseColor(v, s.borderLight);
        } else if (name == u"bordercolordark") {
            s.borderDark = ParseColor(v, s.borderDark);
        } else if (name == u"bgcolor") {
            s.bkColor = ParseColor(v, s.bkColor);
            // Giving a background colour to a transparent fill switches it to the solid effect, 0.
            if (s.fillStyle == -1)
                s.fillStyle = 0;
        } else if (name == u"bgmidcolor") {
            s.fillMid = ParseColor(v, s.fillMid);
        } else if (name == u"bgendcolor") {
            s.fillEnd = ParseColor(v, s.fillEnd);
        } else if (name == u"bgeffect") {
            s.fillStyle = ParseFillStyle(v, s.fillStyle);
        } else if (name == u"align") {
            if (v == u"left")
                s.hAlign = 0;
            else if (v == u"center")
                s.hAlign = 1;
            else if (v == u"right")
                s.hAlign = 2;
        } else if (name == u"valign") {
            s.vAlign = VAlignKeyword(v, s.vAlign);
        } else if (name == u"width") {
            s.width = ParseSize(v, s.width, false);
        } else if (name == u"height") {
            s.height = ParseSize(v, s.height, false);
        }
    }
    // Normalisation after all attributes: a border without both a style and a width is removed
    // entirely. Any style other than solid is drawn one pixel wide; for example, border=3
    // borderstyle=dashed ends at width 1.
    if (s.borderStyle == 0 || s.borderWidth == 0) {
        s.borderStyle = 0;
        s.borderWidth = 0;
    } else if (s.borderStyle != 1) {
        s.borderWidth = 1;
    }
    // Cell borders are always one pixel; only a table keeps a wider solid border.
    if (!table && s.borderWidth > 0)
        s.borderWidth = 1;
    return {colSpan, rowSpan};
}

// Fills the colour table, loads the default style sheet and registers the known tags. Named
// colours go in before system colours, so a system colour would replace a named colour of the same
// name.
CPPHtmlDrawer::CPPHtmlDrawer()
{
    for (const auto& c : kNamedColours)
        m_colours[c.name] = RGB((c.rgb >> 16) & 0xFF, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF);
    for (const auto& c : kSystemColours)
        m_colours[c.name] = GetSysColor(c.index);
    // The default rules go in before any other sheet, so a later `LoadStyleSheet` call can replace
    // a rule by reusing its selector.
    LoadStyleSheet(kDefaultSheet);
    // Each tag maps to its kind, a style name and an optional number; for alignment tags the
    // number is the same one used by `hAlign` and `vAlign`.
    auto tag = [this](std::u16string_view name, TagKind kind, std::u16string_view style, int value = 0) {
        m_tags[std::u16string(name)] = TagInfo {kind, std::u16string(style), value};
    };
    tag(u"b", TagKind::Bold, u"bold");
    tag(u"i", TagKind::Italic, u"italic");
    tag(u"em", TagKind::Italic, u"italic");
    tag(u"u", TagKind::Underline, u"underline");
    tag(u"s", TagKind::Strike, u"strikeout");
    tag(u"strike", TagKind::Strike, u"strikeout");
    tag(u"font", TagKind::Font, u"font");
    tag(u"left", TagKind::Align, u"left", 0);
    tag(u"center", TagKind::Align, u"center", 1);
    tag(u"right", TagKind::Align, u"right", 2);
    tag(u"justify", TagKind::Align, u"justify", 3);
    tag(u"baseline", TagKind::VAlign, u"baseline", 3);
    tag(u"top", TagKind::VAlign, u"top", 0);
    tag(u"vcenter", TagKind::VAlign, u"vcenter", 1);
    tag(u"middle", TagKind::VAlign, u"vcenter", 1);
    tag(u"bottom", TagKind::VAlign, u"vcenter", 2);
    // For these tags the style name is the tag name itself, which is also a selector in the
    // default sheet.
    for (std::u16string_view r :
        {u"body", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"code", u"pre", u"big", u"small", u"sub", u"sup"})
        tag(r, TagKind::Rule, r);
    tag(u"span", TagKind::Span, u"span");
    tag(u"a", TagKind::Link, u"link");
    tag(u"hr", TagKind::Hr, u"");
    tag(u"br", TagKind::Br, u"");
    // The raw newline and tab keys give the same kinds as "br" and "t", which `ExpandEntities`
    // produces from those characters.
    tag(u"\n", TagKind::Br, u"");
    tag(u"t", TagKind::Tab, u"");
    tag(u"\t", TagKind::Tab, u"");
    tag(u"bmp", TagKind::Bmp, u"");
    tag(u"icon", TagKind::Icon, u"");
    tag(u"ilst", TagKind::Ilst, u"");
    tag(u"string", TagKind::String, u"");
}

CPPHtmlDrawer::~CPPHtmlDrawer() = default;
