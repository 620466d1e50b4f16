/*
 * Encodes text as a barcode with zint and draws the result on a device context. A form names a
 * type by its text; that text's position in kTypes is the type code, and ZintOf turns the code
 * into a zint symbology with its add-on digits, GS1 and matrix flags. Create checks the data,
 * encodes it into zint's vector output and keeps the symbol. BarRects and Draw then map each
 * vector shape into the device rectangle through Place, which works out the scale, the rotation
 * and the room for a text line. A failed Create drops any earlier symbol, so Draw then returns
 * BC_ERROR_NOT_BUILT.
 */
#include "filler/barcode/barcode_lib.h"

#include "platform/text/codepage.h"
#include "platform/text/number.h"
#include "platform/text/unicode.h"

#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using namespace std::string_view_literals;

// How a type code is built with zint: the symbol (0: none), the number of
// trailing add-on digits, whether the data is GS1 data, whether the symbol
// is a matrix (drawn with square modules).
struct ZintType {
    int symbol;
    int addOn;
    bool gs1;
    bool matrix;
};

struct TypeEntry {
    std::u16string_view name;
    ZintType zint;
};

// kNone marks types that are listed by name but not drawn: IsBarcodeTypeDrawn is false for them
// and Check fails with BC_ERROR_NO_SYMBOL.
constexpr ZintType kNone {0, 0, false, false};
constexpr ZintType Linear(int symbol, int addOn = 0)
{
    return {symbol, addOn, false, false};
}
constexpr ZintType Gs1(int symbol)
{
    return {symbol, 0, true, false};
}
constexpr ZintType Matrix(int symbol)
{
    return {symbol, 0, false, true};
}

// Position = type code.
const std::array kTypes {
    TypeEntry {u"None", kNone},
    TypeEntry {u"Code 11", Linear(BARCODE_CODE11)},
    TypeEntry {u"Code 2OF5 Standard", Linear(BARCODE_C25STANDARD)},
    TypeEntry {u"Code 2OF5 Interleaved", Linear(BARCODE_C25INTER)},
    TypeEntry {u"Code 2OF5 IATA", Linear(BARCODE_C25IATA)},
    TypeEntry {u"Code 2OF5 Matrix", Linear(BARCODE_C25STANDARD)},
    TypeEntry {u"Code 2OF5 DataLogic", Linear(BARCODE_C25LOGIC)},
    TypeEntry {u"Code 2OF5 Industry", Linear(BARCODE_C25IND)},
    TypeEntry {u"Code 39", Linear(BARCODE_CODE39)},
    TypeEntry {u"Code 39 Full ASCII", Linear(BARCODE_EXCODE39)},
    TypeEntry {u"EAN8", Linear(BARCODE_EANX)},
    TypeEntry {u"EAN8P2", Linear(BARCODE_EANX, 2)},
    TypeEntry {u"EAN8P5", Linear(BARCODE_EANX, 5)},
    TypeEntry {u"EAN13", Linear(BARCODE_EANX)},
    TypeEntry {u"EAN13P2", Linear(BARCODE_EANX, 2)},
    TypeEntry {u"EAN13P5", Linear(BARCODE_EANX, 5)},
    TypeEntry {u"EAN128", Gs1(BARCODE_GS1_128)},
    TypeEntry {u"UPC12", Linear(BARCODE_UPCA)},
    TypeEntry {u"CodaBar 2 Widths", Linear(BARCODE_CODABAR)},
    TypeEntry {u"CodaBar 18 Widths", kNone},
    TypeEntry {u"Code128", Linear(BARCODE_CODE128)},
    TypeEntry {u"DP Leitcode", Linear(BARCODE_DPLEIT)},
    TypeEntry {u"DP Identcode", Linear(BARCODE_DPIDENT)},
    TypeEntry {u"Code 16K", Linear(BARCODE_CODE16K)},
    TypeEntry {u"Code 49", Linear(BARCODE_CODE49)},
    TypeEntry {u"Code 93", Linear(BARCODE_CODE93)},
    TypeEntry {u"UPC25", kNone},
    TypeEntry {u"UPCD1", kNone},
    TypeEntry {u"Flattermarken", Linear(BARCODE_FLAT)},
    TypeEntry {u"RSS-14", Linear(BARCODE_DBAR_OMN)},
    TypeEntry {u"RSS Limited", Linear(BARCODE_DBAR_LTD)},
    TypeEntry {u"RSS Expanded", Gs1(BARCODE_DBAR_EXP)},
    TypeEntry {u"UPCSCC", kNone},
    TypeEntry {u"UCC128", Gs1(BARCODE_GS1_128)},
    TypeEntry {u"UPCA", Linear(BARCODE_UPCA)},
    TypeEntry {u"UPCAP2", Linear(BARCODE_UPCA, 2)},
    TypeEntry {u"UPCAP5", Linear(BARCODE_UPCA, 5)},
    TypeEntry {u"UPCE", Linear(BARCODE_UPCE)},
    TypeEntry {u"UPCEP2", Linear(BARCODE_UPCE, 2)},
    TypeEntry {u"UPCEP5", Linear(BARCODE_UPCE, 5)},
    TypeEntry {u"PostNet5", Linear(BARCODE_POSTNET)},
    TypeEntry {u"PostNet6", Linear(BARCODE_POSTNET)},
    TypeEntry {u"PostNet8", Linear(BARCODE_POSTNET)},
    TypeEntry {u"PostNet10", Linear(BARCODE_POSTNET)},
    TypeEntry {u"PostNet11", Linear(BARCODE_POSTNET)},
    TypeEntry {u"PostNet12", Linear(BARCODE_POSTNET)},
    TypeEntry {u"Plessey", Linear(BARCODE_PLESSEY)},
    TypeEntry {u"MSI", Linear(BARCODE_MSI_PLESSEY)},
    TypeEntry {u"SSCC-18", Linear(BARCODE_NVE18)},
    TypeEntry {u"FIM", Linear(BARCODE_FIM)},
    TypeEntry {u"LOGMARS", Linear(BARCODE_LOGMARS)},
    TypeEntry {u"Pharmacode One-Track", Linear(BARCODE_PHARMA)},
    TypeEntry {u"PZN", Linear(BARCODE_PZN)},
    TypeEntry {u"Pharmacode Two-Track", Linear(BARCODE_PHARMA_TWO)},
    TypeEntry {u"General Parcel", kNone},
    TypeEntry {u"PDF417", Linear(BARCODE_PDF417)},
    TypeEntry {u"PDF417 Truncated", Linear(BARCODE_PDF417COMP)},
    TypeEntry {u"MaxiCode", Matrix(BARCODE_MAXICODE)},
    TypeEntry {u"QR-Code", Matrix(BARCODE_QRCODE)},
    TypeEntry {u"Code128A", Linear(BARCODE_CODE128)},
    TypeEntry {u"Code128B", Linear(BARCODE_CODE128B)},
    TypeEntry {u"Code128C", Linear(BARCODE_CODE128)},
    TypeEntry {u"Code 93 Full ASCII", Linear(BARCODE_CODE93)},
    TypeEntry {u"Australian Post Custom", Linear(BARCODE_AUSPOST)},
    TypeEntry {u"Australian Post Custom2", Linear(BARCODE_AUSPOST)},
    TypeEntry {u"Australian Post Custom3", Linear(BARCODE_AUSPOST)},
    TypeEntry {u"Australian Post Reply Paid", Linear(BARCODE_AUSREPLY)},
    TypeEntry {u"Australian Post Routing", Linear(BARCODE_AUSROUTE)},
    TypeEntry {u"Australian Post Redirect", Linear(BARCODE_AUSREDIRECT)},
    TypeEntry {u"ISBN", Linear(BARCODE_ISBNX)},
    TypeEntry {u"Royal Mail 4 State (RM4SCC)", Linear(BARCODE_RM4SCC)},
    TypeEntry {u"Data Matrix", Matrix(BARCODE_DATAMATRIX)},
    TypeEntry {u"EAN14", Linear(BARCODE_EAN14)},
    TypeEntry {u"CODABLOCK-E", kNone},
    TypeEntry {u"CODABLOCK-F", Linear(BARCODE_CODABLOCKF)},
    TypeEntry {u"NVE-18", Linear(BARCODE_NVE18)},
};

// Position of "PDF417" in kTypes, counting "None" as 0; unknown names fall back to it, so it must
// follow the table if entries move.
constexpr int kPdf417Code = 55;
// Vector units per module in zint's vector output at scale 1.
constexpr double kUnitsPerModule = 2.0;
// Module widths beyond this (micrometres) are clamped.
constexpr double kMaxModuleMicrons = 50000.0;
// A line of text under the bars, as parts of its font's height: above the
// baseline, below it, and the gap that parts it from the bars (room for the
// fonts a form names, which reach about 0.93 up and 0.24 down).
constexpr double kTextAscent = 0.95;
constexpr double kTextDescent = 0.25;
constexpr double kTextGap = 0.15;

// Any code outside the table, negative or too large, maps to kNone, so callers need no range
// check.
const ZintType& ZintOf(int type)
{
    if (type < 0 || type >= static_cast<int>(kTypes.size()))
        return kNone;
    return kTypes[static_cast<size_t>(type)].zint;
}

// Only ASCII A to Z fold to lower case; every other character must match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The symbologies listed here get a ratio hint; every other symbology gets an empty one.
bool IsTwoWidth(int symbol)
{
    switch (symbol) {
    case BARCODE_CODE11:
    case BARCODE_C25STANDARD:
    case BARCODE_C25INTER:
    case BARCODE_C25IATA:
    case BARCODE_C25LOGIC:
    case BARCODE_C25IND:
    case BARCODE_CODE39:
    case BARCODE_EXCODE39:
    case BARCODE_LOGMARS:
    case BARCODE_CODABAR:
        return true;
    default:
        return false;
    }
}

} // namespace

// Built once on first use, in code order, so element i is the name of type code i; the views point
// into the static table and stay valid.
const std::vector<std::u16string_view>& BarcodeTypeNames()
{
    static const std::vector<std::u16string_view> names = [] {
        std::vector<std::u16string_view> out;
        for (const TypeEntry& e : kTypes)
            out.push_back(e.name);
        return out;
    }();
    return names;
}

int FindBarcodeTypeCode(std::u16string_view name)
{
    // Only spaces are trimmed, not tabs, so " Code 39 " matches "code 39" and gives code 8.
    while (!name.empty() && name.front() == u' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == u' ')
        name.remove_suffix(1);
    for (size_t i = 0; i < kTypes.size(); ++i) {
        if (EqualsNoCase(kTypes[i].name, name))
            return static_cast<int>(i);
    }
    return -1;
}

int GetBarcodeTypeCode(std::u16string_view name)
{
    const int code = FindBarcodeTypeCode(name);
    // Unknown names, the empty name included, give PDF417 rather than an error.
    return code < 0 ? kPdf417Code : code;
}

bool IsBarcodeTypeDrawn(int type)
{
    return ZintOf(type).symbol != 0;
}

// Maps zint vector coordinates into device coordinates for one target rectangle; Place computes a
// new one for every BarRects or Draw call.
struct CBarcodeLib::Placement {
    double originX = 0;
    double originY = 0;
    double sx = 1; // device units per vector unit along the symbol's width
    double sy = 1; // and along its height
    double boxW = 0; // the unrotated symbol in device units
    double boxH = 0;
    int rotation = 0;
    // Where the baseline of a line of text under the bars lies, in vector
    // units, when the font asked for needs more room than the symbol's own
    // layout leaves it; below zero the symbol's own place holds.
    double textBaseline = -1;

    // Scales first, then turns by quarter turns inside the box. For rotation 1, a scaled point (a,
    // b) lands at (b, boxW − a), so the symbol's left edge becomes its bottom.
    pgdi::PointD Map(double u, double v) const
    {
        const double a = u * sx;
        const double b = v * sy;
        switch (rotation) {
        case 1:
            return {originX + b, originY + boxW - a};
        case 2:
            return {originX + boxW - a, originY + boxH - b};
        case 3:
            return {originX + boxH - b, originY + a};
        default:
            return {originX + a, originY + b};
        }
    }
};

CBarcodeLib::CBarcodeLib()
    : m_symbol(nullptr, [](zint_symbol* s) { ZBarcode_Delete(s); })
{
}

CBarcodeLib::~CBarcodeLib() = default;

// The second argument is ignored: text is only shown or hidden, never placed above.
void CBarcodeLib::SetPrintText(bool show, bool /*above*/)
{
    m_showText = show;
}

void CBarcodeLib::SetModWidth(std::string_view micrometres)
{
    double value = 0;
    // Unparsable, zero, negative or NaN input becomes 0, which makes Place stretch the symbol to
    // fit the rectangle instead; !(value > 0) also catches NaN.
    if (!ptext::ParseDouble(micrometres, value) || !(value > 0))
        value = 0;
    // For example, "60000" is capped to 50000.
    m_moduleMicrons = std::min(value, kMaxModuleMicrons);
}

std::string CBarcodeLib::GetRatioHint(int type)
{
    // Out-of-range types get kNone's symbol 0, which is not in the list, so the hint is empty.
    return IsTwoWidth(ZintOf(type).symbol) ? "1B:2B:1S:2S" : "";
}

void CBarcodeLib::SetDPI(int x, int y)
{
    // Kept at 1 or more, so the module and font sizes derived from the dpi never become zero or
    // negative.
    m_dpiX = std::clamp(x, 1, 100000);
    m_dpiY = std::clamp(y, 1, 100000);
}

// Drops the built symbol as well as storing the text, so after any failure BarRects returns
// nothing and Draw reports BC_ERROR_NOT_BUILT.
int CBarcodeLib::Fail(int code, std::string text)
{
    m_built = false;
    m_symbol.reset();
    m_error = std::move(text);
    return code;
}

int CBarcodeLib::Check()
{
    if (ZintOf(m_type).symbol == 0)
        return Fail(BC_ERROR_NO_SYMBOL, "no symbol for this barcode type");
    if (m_text.empty())
        return Fail(BC_ERROR_EMPTY, "no data");
    bool lossless = true;
    // The encoded result is thrown away; the call only finds out whether every character has a
    // code page 1252 byte.
    ptext::EncodeCodePage(m_text, ptext::CodePage::Cp1252, '?', &lossless);
    if (!lossless)
        return Fail(BC_ERROR_CHARACTER, "a character outside code page 1252");
    return 0;
}

int CBarcodeLib::Create()
{
    if (int r = Check(); r != 0)
        return r;
    const ZintType& type = ZintOf(m_type);
    // Goes through code page 1252 and back before zint gets UTF-8 in UNICODE_MODE; Check has
    // already made sure nothing is lost.
    std::string data = ptext::Cp1252ToUtf8(ptext::ToCp1252(m_text));
    // For EAN13P2 with "590123412345712", the last two digits are split off, giving
    // "5901234123457+12".
    if (type.addOn > 0) {
        // The last digits are the add-on.
        const size_t n = static_cast<size_t>(type.addOn);
        // At least one character must remain before the add-on, so "12" with a two-digit add-on
        // fails.
        if (data.size() <= n)
            return Fail(BC_ERROR_DATA, "too short for the add-on");
        const std::string addOn = data.substr(data.size() - n);
        data.resize(data.size() - n);
        data += '+';
        data += addOn;
    }

    // Built in a local first, so a failed encode never replaces m_symbol with a half-built symbol.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(
        ZBarcode_Create(), [](zint_symbol* s) { ZBarcode_Delete(s); });
    if (!symbol)
        return Fail(BC_ERROR_DATA, "out of memory");
    symbol->symbology = type.symbol;
    symbol->scale = 1.0f;
    symbol->input_mode = UNICODE_MODE;
    if (type.gs1)
        symbol->input_mode = GS1_MODE | (data.find('(') != std::string::npos ? GS1PARENS_MODE : 0);
    symbol->show_hrt = m_showText ? 1 : 0;
    // Check-digit method 1 sets option_2 to 1, but only for the symbologies listed here; all
    // others ignore m_cdMethod.
    if (m_cdMethod == 1) {
        switch (type.symbol) {
        case BARCODE_CODE39:
        case BARCODE_EXCODE39:
        case BARCODE_LOGMARS:
        case BARCODE_C25STANDARD:
        case BARCODE_C25INTER:
        case BARCODE_C25IATA:
        case BARCODE_C25LOGIC:
        case BARCODE_C25IND:
        case BARCODE_MSI_PLESSEY:
            symbol->option_2 = 1;
            break;
        default:
            break;
        }
    }
    const int r = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()), 0);
    // Results below ZINT_ERROR are accepted. An error, or a vector with no width or height, fails
    // with zint's own error text.
    if (r >= ZINT_ERROR || !symbol->vector || !(symbol->vector->width > 0) || !(symbol->vector->height > 0))
        return Fail(BC_ERROR_DATA, symbol->errtxt);
    m_symbol = std::move(symbol);
    m_matrix = type.matrix;
    m_built = true;
    m_error.clear();
    return 0;
}

CBarcodeLib::Placement CBarcodeLib::Place(const pgdi::RECT& rect) const
{
    Placement p;
    p.rotation = m_rotation;
    p.originX = rect.left;
    p.originY = rect.top;
    const double w = m_symbol->vector->width;
    const double h = m_symbol->vector->height;
    // Odd rotations swap which side of the rectangle the symbol's width runs along.
    const bool turned = (m_rotation % 2) != 0;
    // The rectangle's extents along the symbol's width and height.
    const double along = turned ? rect.bottom - rect.top : rect.right - rect.left;
    const double across = turned ? rect.right - rect.left : rect.bottom - rect.top;
    if (m_moduleMicrons > 0) {
        const double dpi = turned ? m_dpiY : m_dpiX;
        // Module width in device pixels: 381 µm at 300 dpi gives 381 / 25400 × 300 = 4.5 px, so sx
        // is 2.25 px per vector unit.
        const double modulePx = m_moduleMicrons / 25400.0 * dpi;
        p.sx = modulePx / kUnitsPerModule;
        // Linear symbols still fill the rectangle's height; matrix symbols keep square modules.
        p.sy = m_matrix ? p.sx : across / h;
    } else {
        p.sx = along / w;
        p.sy = across / h;
        if (m_matrix)
            p.sx = p.sy = std::min(p.sx, p.sy);
    }
    p.boxW = w * p.sx;
    p.boxH = h * p.sy;

    // The library lays the text out at a size of its own and the drawing
    // uses the font asked for: in a low box that font reaches up into the
    // bars. A single line of text under the bars then gets the room its
    // font needs, and the bars what is left.
    const zint_vector_string* line = m_symbol->vector->strings;
    // Only a single text line under a linear symbol is adjusted; several lines keep zint's layout.
    if (m_showText && !m_matrix && line && !line->next) {
        double barsBottom = 0;
        for (const zint_vector_rect* r = m_symbol->vector->rectangles; r; r = r->next)
            barsBottom = std::max(barsBottom, static_cast<double>(r->y + r->height));
        const double em = TextPixels();
        // At 8 points and 300 dpi, em is 33 px and the band is 33 × 1.35 ≈ 44.6 px.
        const double band = em * (kTextAscent + kTextDescent + kTextGap);
        // Applies only when the text lies below the bars, the font would spill past the rectangle,
        // and the rectangle is more than twice the band, so the bars get at least as much room as
        // the text.
        if (barsBottom > 0 && line->y > barsBottom && barsBottom * p.sy + band > across && across > 2 * band) {
            // The bars are squeezed so their bottom meets the band. The baseline then sits one
            // descent above the rectangle's bottom, converted back to vector units.
            p.sy = (across - band) / barsBottom;
            p.boxH = across;
            p.textBaseline = (across - em * kTextDescent) / p.sy;
        }
    }
    return p;
}

double CBarcodeLib::TextPixels() const
{
    // lfHeight counts as points whatever its sign, with 8 when unset, and is rounded to whole
    // pixels: 10 points at 96 dpi gives 13.
    const double points = m_font.lfHeight != 0 ? std::abs(m_font.lfHeight) : 8.0;
    return static_cast<double>(std::lround(points * m_dpiY / 72.0));
}

std::vector<pgdi::RECT> CBarcodeLib::BarRects(const pgdi::RECT& rect) const
{
    std::vector<pgdi::RECT> out;
    if (!m_built)
        return out;
    const Placement p = Place(rect);
    for (const zint_vector_rect* r = m_symbol->vector->rectangles; r; r = r->next) {
        const pgdi::PointD a = p.Map(r->x, r->y);
        const pgdi::PointD b = p.Map(r->x + r->width, r->y + r->height);
        // Uses the same mapping as Draw; min and max put the corners back in order after rotation
        // swaps them.
        out.push_back(
            {static_cast<int>(std::lround(std::min(a.x, b.x))), static_cast<int>(std::lround(std::min(a.y, b.y))),
                static_cast<int>(std::lround(std::max(a.x, b.x))), static_cast<int>(std::lround(std::max(a.y, b.y)))});
    }
    return out;
}

int CBarcodeLib::Draw(pgdi::DeviceContext& dc, const pgdi::RECT& rect)
{
    if (!m_built)
        return BC_ERROR_NOT_BUILT;
    const Placement p = Place(rect);
    const zint_vector& vector = *m_symbol->vector;

    // Paired with RestoreDC(-1) at the end, which undoes the clip and the modes set below.
    dc.SaveDC();
    dc.IntersectClipRect(rect.left, rect.top, rect.right, rect.bottom);
    // Antialiasing is used only for hexagon-based matrices, so rectangles are drawn crisp.
    dc.SetSmoothingMode(m_matrix && vector.hexagons ? pgdi::SMOOTHING_ANTIALIAS : pgdi::SMOOTHING_NONE);
    dc.SetPixelOffsetMode(pgdi::PIXELOFFSET_HALF);
    const pgdi::Brush black = pgdi::CreateSolidBrush(pgdi::RGB(0, 0, 0));
    const pgdi::Brush white = pgdi::CreateSolidBrush(pgdi::RGB(255, 255, 255));

    // All rectangles and hexagons go into one path that is filled once with winding fill, so
    // touching modules merge without seams.
    pgdi::DevicePath bars;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
        const pgdi::PointD a = p.Map(r->x, r->y);
        const pgdi::PointD b = p.Map(r->x + r->width, r->y);
        const pgdi::PointD c = p.Map(r->x + r->width, r->y + r->height);
        const pgdi::PointD d = p.Map(r->x, r->y + r->height);
        bars.MoveTo(a);
        bars.LineTo(b);
        bars.LineTo(c);
        bars.LineTo(d);
        bars.CloseFigure();
    }
    for (const zint_vector_hexagon* hx = vector.hexagons; hx; hx = hx->next) {
        const double radius = hx->diameter / 2.0;
        const double start = (hx->rotation == 90 || hx->rotation == 270) ? 0.0 : 30.0;
        for (int i = 0; i < 6; ++i) {
            const double angle = (start + 60.0 * i) * std::numbers::pi / 180.0;
            const pgdi::PointD q = p.Map(hx->x + radius * std::cos(angle), hx->y + radius * std::sin(angle));
            if (i == 0)
                bars.MoveTo(q);
            else
                bars.LineTo(q);
        }
        bars.CloseFigure();
    }
    if (!bars.IsEmpty())
        dc.FillPathD(bars, black, pgdi::WINDING);

    for (const zint_vector_circle* c = vector.circles; c; c = c->next) {
        // A disc, or a ring of the given width around the diameter.
        const double outer = (c->diameter + c->width) / 2.0;
        const double inner = c->width > 0 ? (c->diameter - c->width) / 2.0 : 0.0;
        pgdi::DevicePath ring;
        for (double radius : {outer, inner}) {
            if (!(radius > 0))
                continue;
            const pgdi::PointD lt = p.Map(c->x - radius, c->y - radius);
            const pgdi::PointD rb = p.Map(c->x + radius, c->y + radius);
            ring.AddArc(
                std::min(lt.x, rb.x), std::min(lt.y, rb.y), std::abs(rb.x - lt.x), std::abs(rb.y - lt.y), 0, 360);
            ring.CloseFigure();
        }
        // A nonzero colour draws white, knocking out parts already drawn black.
        dc.FillPathD(ring, c->colour ? white : black, pgdi::ALTERNATE);
    }

    if (m_showText && vector.strings) {
        pgdi::LOGFONT font = m_font;
        // A negative height requests the character height in pixels, matching the TextPixels value
        // Place used.
        font.lfHeight = -static_cast<int>(TextPixels());
        // Tenths of a degree: rotation 1 gives 900, the same quarter turn that Map applies.
        font.lfEscapement = font.lfOrientation = m_rotation * 900;
        const pgdi::LOGFONT oldFont = dc.SelectObject(font);
        dc.SetTextColor(pgdi::RGB(0, 0, 0));
        dc.SetBkMode(pgdi::TRANSPARENT);
        const bool single = vector.strings->next == nullptr;
        for (const zint_vector_string* s = vector.strings; s; s = s->next) {
            int halign = s->halign;
            double x = s->x;
            // The overrides apply only to a single line: 1 is left-aligned at x 0, 2 is
            // right-aligned at the full width, and 3 is centred; other values keep zint's
            // placement.
            if (single && m_textAlignment == 1) {
                halign = 1;
                x = 0;
            } else if (single && m_textAlignment == 2) {
                halign = 2;
                x = vector.width;
            } else if (single && m_textAlignment == 3) {
                halign = 0;
                x = vector.width / 2.0;
            }
            const unsigned align = halign == 1 ? pgdi::TA_LEFT : halign == 2 ? pgdi::TA_RIGHT : pgdi::TA_CENTER;
            dc.SetTextAlign(align | pgdi::TA_BASELINE);
            // When Place set an adjusted baseline, it replaces zint's y.
            const pgdi::PointD at = p.Map(x, p.textBaseline >= 0 ? p.textBaseline : s->y);
            // A negative length is treated as empty.
            const std::string text(reinterpret_cast<const char*>(s->text), static_cast<size_t>(std::max(0, s->length)));
            dc.ExtTextOutD(at.x, at.y, ptext::Utf8ToUtf16(text), nullptr);
        }
        dc.SelectObject(oldFont);
    }
    dc.RestoreDC(-1);
    return 0;
}
