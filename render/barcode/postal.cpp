/*
 * Draws Postnet, KIX, Royal Mail and Australia Post bars through AddBar at a cursor that moves
 * right. Prepare checks the text and stores it as the encoded text. Encode first runs
 * Barcode1D::Encode, stopping if it fails, then draws from EncodedText(). The four-state codes
 * share FourStateCode, whose DrawState turns a state into one of four vertical spans. They also
 * share FourStateBars, which maps 0–9 and A–Z to four states. Royal Mail adds a check character,
 * and Australia Post adds Reed-Solomon parity.
 */
#include "render/barcode/postal.h"

#include "platform/text/number.h"

namespace KelvBarcode {

namespace {

// Postnet: five bars per digit, first in bit 4, a set bit a full bar.
constexpr uint32_t kPostnetPatterns[10]
    = {0b11000, 0b00011, 0b00101, 0b00110, 0b01001, 0b01010, 0b01100, 0b10001, 0b10010, 0b10100};
constexpr double kPostnetHeight = 3.1;
constexpr double kPostnetShort = 1.2;
constexpr double kPostnetWidth = 0.5;
constexpr double kPostnetPitch = 1.2;

// The Royal Mail check table: row r, column c (1 to 6) give the character at
// (r - 1) x 6 + c - 1 of "0"-"9", "A"-"Z".
constexpr char16_t kFourStateCharacters[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Gives the index among 0–9 and A–Z (0 to 35), the row order of the pattern and check tables.
// Anything else, small letters included, gives -1.
int32_t FourStateIndex(char16_t c)
{
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (c >= u'A' && c <= u'Z') {
        return c - u'A' + 10;
    }
    return -1;
}

// The four-state patterns of "0"-"9", "A"-"Z" shared by KIX and Royal
// Mail: F full, A ascender, D descender, T tracker.
constexpr const char kRoyalPatterns[36][5] = {
    "TTFF", "TDAF", "TDFA", "DTAF", "DTFA", "DDAA", "TADF", "TFTF", "TFDA", "DATF", "DADA", "DFTA", // 0-B
    "TAFD", "TFAD", "TFFT", "DAAD", "DAFT", "DFAT", "ATDF", "ADTF", "ADDA", "FTTF", "FTDA", "FDTA", // C-N
    "ATFD", "ADAD", "ADFT", "FTAD", "FTFT", "FDAT", "AADD", "AFTD", "AFDT", "FATD", "FADT", "FFTT", // O-Z
};

} // namespace

// --- shared -------------------------------------------------------------------

void PostalCode::AddPostalText(char16_t c, double barHeight)
{
    // Labels are added only with a target and shown text, at the bar height plus 0.8 of the font
    // size.
    if (m_target && GetTextLocation() != kTextNone) {
        m_target->AddText(c, 0.0, barHeight + 0.8 * m_fontSize);
    }
}

// --- Postnet ------------------------------------------------------------------

int32_t Postnet::CheckDigit(std::u16string_view digits)
{
    int32_t sum = 0;
    for (char16_t c : digits) {
        sum += c - u'0';
    }
    // The digit that brings the sum to a multiple of 10: a sum of 15 gives 5, and a sum of 20
    // gives 0.
    return (10 - sum % 10) % 10;
}

// Accepts digits plus at most two hyphens, only at 0-based positions 5 and 10, and needs 5, 9 or
// 11 digits. Errors carry the text and a 1-based position, or the length when the digit count is
// wrong.
bool Postnet::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    const auto fail = [&](int32_t code, int32_t position) {
        WideString message(u"(\"");
        message.Append(text.View());
        message.AppendNarrow("\", ");
        message.AppendNarrow(ptext::FormatInt(position).c_str());
        message.AppendChar(u')');
        SetError(error, code, message.c_str());
        return false;
    };
    int32_t hyphens = 0;
    int32_t digits = 0;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            ++digits;
        } else if (c == u'-' && (i == 5 || i == 10) && hyphens < 2) {
            ++hyphens;
        } else {
            return fail(kErrorPostnetCharacter, i + 1);
        }
    }
    if (digits != 5 && digits != 9 && digits != 11) {
        return fail(kErrorPostnetLength, text.Length());
    }
    encoded = text;
    return true;
}

void Postnet::DrawBar(bool full)
{
    AddBar(kPostnetWidth, -(full ? kPostnetHeight : kPostnetShort));
    // Every bar moves the cursor by the pitch, whatever its width.
    m_cursorX += kPostnetPitch;
}

void Postnet::DrawBits(uint32_t pattern)
{
    // Bit 4 is drawn first, and each pattern has two full bars of five: 0 draws full, full, short,
    // short, short.
    for (int32_t bit = 4; bit >= 0; --bit) {
        DrawBar((pattern >> bit) & 1);
    }
}

// Draws a full frame bar, then five labelled bars per digit, then the check digit's bars
// unlabelled, then a closing frame bar. Hyphens are left out of both the bars and the check.
bool Postnet::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    m_defaultBarHeight = kPostnetHeight;
    std::u16string digits;
    for (char16_t c : EncodedText().View()) {
        if (c != u'-') {
            digits.push_back(c);
        }
    }
    m_cursorX = 0.0;
    m_cursorY = kPostnetHeight;
    DrawBar(true);
    for (char16_t c : digits) {
        AddPostalText(c, kPostnetHeight);
        DrawBits(kPostnetPatterns[c - u'0']);
    }
    DrawBits(kPostnetPatterns[CheckDigit(digits)]);
    DrawBar(true);
    return true;
}

// --- four-state codes -----------------------------------------------------------

FourStateCode::FourStateCode(double full, double ascender, double tracker, double width, double gap)
    : m_fullHeight(full)
    , m_ascenderHeight(ascender)
    , m_trackerHeight(tracker)
    , m_barWidth(width)
    , m_gap(gap)
{
}

// Draws the bar top below the cursor's y, restores y, and moves right by the width plus the gap.
void FourStateCode::DrawSpan(double top, double height)
{
    const double cursorY = m_cursorY;
    m_cursorY += top;
    AddBar(m_barWidth, height);
    m_cursorY = cursorY;
    m_cursorX += m_barWidth + m_gap;
}

void FourStateCode::DrawFullBar()
{
    DrawSpan(0.0, m_fullHeight);
}

void FourStateCode::DrawAscender()
{
    DrawSpan(0.0, m_ascenderHeight);
}

void FourStateCode::DrawDescender()
{
    // A descender starts where a tracker starts and is as high as an ascender. It therefore ends
    // at the full bar's bottom when 2 × ascender − tracker = full: 2 × 2.6 − 1.0 = 4.2 for Royal
    // Mail, and 2 × 9 − 4 = 14 points for KIX.
    DrawSpan(m_ascenderHeight - m_trackerHeight, m_ascenderHeight);
}

void FourStateCode::DrawTracker()
{
    DrawSpan(m_ascenderHeight - m_trackerHeight, m_trackerHeight);
}

// Any other state draws a tracker. AustPost passes its bar digits 0 to 3 here directly.
void FourStateCode::DrawState(uint8_t state)
{
    switch (state) {
    case kFull:
        DrawFullBar();
        break;
    case kAscender:
        DrawAscender();
        break;
    case kDescender:
        DrawDescender();
        break;
    default:
        DrawTracker();
        break;
    }
}

// Returns false, with the bars unchanged, for characters that have no index.
bool FourStateBars(char16_t c, std::array<uint8_t, 4>& bars)
{
    const int32_t index = FourStateIndex(c);
    if (index < 0) {
        return false;
    }
    for (int32_t i = 0; i < 4; ++i) {
        switch (kRoyalPatterns[index][i]) {
        case 'F':
            bars[i] = FourStateCode::kFull;
            break;
        case 'A':
            bars[i] = FourStateCode::kAscender;
            break;
        case 'D':
            bars[i] = FourStateCode::kDescender;
            break;
        default:
            bars[i] = FourStateCode::kTracker;
            break;
        }
    }
    return true;
}

// The sizes are in points, turned into millimetres by 25.4 / 72: full 14, ascender 9, tracker 4,
// width 1.4, gap 1.9.
KIX::KIX()
    : FourStateCode(14.0 * 25.4 / 72.0, 9.0 * 25.4 / 72.0, 4.0 * 25.4 / 72.0, 1.4 * 25.4 / 72.0, 1.9 * 25.4 / 72.0)
{
}

// Empty text, or any character outside digits and letters of either case, is refused without an
// error code.
bool KIX::Prepare(const WideString& text, WideString& encoded, Error*)
{
    if (text.IsEmpty()) {
        return false;
    }
    for (char16_t c : text.View()) {
        if (FourStateIndex(ToUpperChar(c)) < 0) {
            return false;
        }
    }
    encoded = text;
    return true;
}

bool KIX::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    if (m_oldVersion) {
        m_cursorX = m_quietZone;
    }
    m_defaultBarHeight = m_fullHeight;
    // No start, stop or check is drawn: each upper-cased character gives four bars and a label.
    for (char16_t c : EncodedText().View()) {
        const char16_t upper = ToUpperChar(c);
        std::array<uint8_t, 4> bars {};
        FourStateBars(upper, bars);
        for (uint8_t bar : bars) {
            DrawState(bar);
        }
        AddPostalText(upper, m_fullHeight);
    }
    return true;
}

RoyalMail::RoyalMail()
    : FourStateCode(4.2, 2.6, 1.0, 0.4, 0.4)
{
}

// At most 9 capitals and digits; letters become A and digits N. The shape must begin with a listed
// format and be at most one longer. A1B2CD3E (ANANAANA) matches, alone or with any ninth
// character.
bool RoyalMail::MatchFormat(std::u16string_view text)
{
    if (text.size() > 9) {
        return false;
    }
    std::u16string shape;
    for (char16_t c : text) {
        if (c >= u'A' && c <= u'Z') {
            shape.push_back(u'A');
        } else if (c >= u'0' && c <= u'9') {
            shape.push_back(u'N');
        } else {
            return false;
        }
    }
    for (const char16_t* format :
        {u"ANANAANA", u"AANNAANA", u"AANNNAANA", u"AANANAANA", u"ANNAANA", u"ANNNAANA", u"AAANAANA"}) {
        const std::u16string_view f(format);
        if (shape.size() >= f.size() && shape.size() <= f.size() + 1 && shape.compare(0, f.size(), f) == 0) {
            return true;
        }
    }
    return false;
}

// Over each character's first three bars, the weights 4, 2, 1 add up for the top (ascender or
// full) and the bottom (descender or full). Each sum mod 6, with 0 read as 6, picks the row and
// column. "01": top 2, bottom 3 → row 2, column 3 → '8'.
char16_t RoyalMail::CheckCharacter(std::u16string_view text)
{
    int32_t upper = 0;
    int32_t lower = 0;
    for (char16_t c : text) {
        std::array<uint8_t, 4> bars {};
        if (!FourStateBars(c, bars)) {
            continue;
        }
        const int32_t weights[3] = {4, 2, 1};
        for (int32_t i = 0; i < 3; ++i) {
            if (bars[i] == kAscender || bars[i] == kFull) {
                upper += weights[i];
            }
            if (bars[i] == kDescender || bars[i] == kFull) {
                lower += weights[i];
            }
        }
    }
    const int32_t row = upper % 6 == 0 ? 6 : upper % 6;
    const int32_t column = lower % 6 == 0 ? 6 : lower % 6;
    return kFourStateCharacters[(row - 1) * 6 + column - 1];
}

bool RoyalMail::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    if (!MatchFormat(text.View())) {
        // A warning: the text is still drawn.
        SetError(error, kErrorRoyalMailFormat);
    }
    encoded = text;
    return true;
}

bool RoyalMail::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    m_defaultBarHeight = 4.2;
    // The start bar is an ascender and the stop a full bar. Characters without a pattern, small
    // letters among them, are skipped.
    DrawAscender();
    const auto drawCharacter = [this](char16_t c, bool withText) {
        std::array<uint8_t, 4> bars {};
        if (!FourStateBars(c, bars)) {
            return;
        }
        for (uint8_t bar : bars) {
            DrawState(bar);
        }
        if (withText) {
            AddPostalText(c, 4.2);
        }
    };
    for (char16_t c : EncodedText().View()) {
        drawCharacter(c, true);
    }
    // The check character is always drawn, but labelled only when m_checkChar is set.
    drawCharacter(CheckCharacter(EncodedText().View()), m_checkChar);
    DrawFullBar();
    return true;
}

// --- Australia Post -------------------------------------------------------------

namespace {

// GF(64) with the primitive polynomial x^6 + x + 1.
struct Field64 {
    // log[0] stays 0 and is never read, since Multiply returns early for a zero factor.
    std::array<uint8_t, 64> log {};
    std::array<uint8_t, 63> exp {};

    Field64()
    {
        uint32_t value = 1;
        for (uint32_t i = 0; i < 63; ++i) {
            exp[i] = static_cast<uint8_t>(value);
            log[value] = static_cast<uint8_t>(i);
            value <<= 1;
            // Shifting multiplies by x. Once x^6 appears, XOR with 0x43 (x^6 + x + 1) removes it
            // and adds x + 1.
            if (value & 0x40) {
                value ^= 0x43;
            }
        }
    }
    uint8_t Multiply(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0) {
            return 0;
        }
        // exp has 63 entries, so the exponent sum wraps mod 63.
        return exp[(log[a] + log[b]) % 63];
    }
};

const Field64& Field()
{
    static const Field64 field;
    return field;
}

// The N table of the digits (two bars each).
constexpr const char kAusN[10][3] = {"00", "01", "02", "10", "11", "12", "20", "21", "22", "30"};
// The C table (three bars each) of the characters in this order.
constexpr char16_t kAusCSet[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz #";
constexpr const char kAusC[64][4] = {
    "222", "300", "301", "302", "310", "311", "312", "320", "321", "322", // 0-9
    "000", "001", "002", "010", "011", "012", "020", "021", "022", "100", "101", "102", "110", // A-M
    "111", "112", "120", "121", "122", "200", "201", "202", "210", "211", "212", "220", "221", // N-Z
    "023", "030", "031", "032", "033", "103", "113", "123", "130", "131", "132", "133", "203", // a-m
    "213", "223", "230", "231", "232", "233", "303", "313", "323", "330", "331", "332", "333", // n-z
    "003", "013", // space, #
};

// Keeps the first error: a code already set stays, and a null error is ignored.
void SetFirst(Error* error, int32_t code, const char16_t* text = nullptr)
{
    if (error && error->code == 0) {
        SetError(error, code, text);
    }
}

bool IsDigitText(std::u16string_view text)
{
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

std::array<uint8_t, 5> AustPost::Generator()
{
    // (x + a)(x + a^2)(x + a^3)(x + a^4), constant term first.
    const Field64& field = Field();
    std::array<uint8_t, 5> g {1, 0, 0, 0, 0};
    // Each pass multiplies g by (x + a^root). The new coefficient k is the old k−1 plus a times
    // the old k, with XOR as the addition. g[4] ends as 1.
    for (int32_t root = 1; root <= 4; ++root) {
        const uint8_t a = field.exp[root];
        std::array<uint8_t, 5> next {};
        for (int32_t k = 0; k < 5; ++k) {
            const uint8_t shifted = k > 0 ? g[k - 1] : 0;
            next[k] = static_cast<uint8_t>(shifted ^ field.Multiply(g[k], a));
        }
        g = next;
    }
    return g;
}

AustPost::AustPost()
    : FourStateCode(4.2, 2.6, 1.0, 0.4, 0.4)
{
}

// Builds bar states as the digits 0–3. The start 13 comes first, then the FCC and DPID at two bars
// per digit, then a filler or customer field, 12 parity bars and the stop 13. For 37, 52 and 67
// bars that is 2 + 4 + 16 + (1, 16 or 31) + 12 + 2. Errors go through SetFirst while building goes
// on.
std::string AustPost::BuildBars(std::u16string_view text, Error* error)
{
    std::string bars = "13";
    const std::u16string_view fcc = text.substr(0, 2);
    int32_t total = 0;
    // The FCC alone fixes the total. An unknown FCC leaves total 0, with no customer field and no
    // length check.
    if (fcc == u"11" || fcc == u"87" || fcc == u"45" || fcc == u"92") {
        total = 37;
    } else if (fcc == u"59") {
        total = 52;
    } else if (fcc == u"62" || fcc == u"44" || fcc == u"20") {
        total = 67;
    } else {
        SetFirst(error, kErrorAustPostFcc);
    }
    if (fcc.size() == 2 && IsDigitText(fcc)) {
        for (char16_t c : fcc) {
            bars += kAusN[c - u'0'];
        }
    } else {
        SetFirst(error, kErrorAustPostFcc);
    }
    // The DPID is up to 8 characters from index 2, and a shorter one is encoded as it is.
    const std::u16string_view dpid = text.size() > 2 ? text.substr(2, 8) : std::u16string_view();
    if (!dpid.empty() && IsDigitText(dpid)) {
        for (char16_t c : dpid) {
            bars += kAusN[c - u'0'];
        }
    } else {
        SetFirst(error, kErrorAustPostDpid);
    }
    if (total == 37) {
        bars += '3';
    } else if (total > 37) {
        const size_t field = total == 52 ? 16 : 31;
        const std::u16string_view customer = text.size() > 10 ? text.substr(10) : std::u16string_view();
        std::string info;
        for (char16_t c : customer) {
            // Each customer character gives three bars from the C table. A character outside the
            // 64-character set gives 333 and an error.
            const char16_t* at = std::char_traits<char16_t>::find(kAusCSet, 64, c);
            if (at) {
                info += kAusC[at - kAusCSet];
            } else {
                SetFirst(error, kErrorAustPostTableEntry);
                SetFirst(error, kErrorAustPostCustomer);
                info += "333";
            }
        }
        if (info.size() > field) {
            SetFirst(error, kErrorAustPostCustomer);
            info.resize(field);
        }
        // The padding is 3 bars, except after FCC 20, where it cycles 0, 0, 3.
        size_t filler = 0;
        while (info.size() < field) {
            info += fcc == u"20" ? "003"[filler++ % 3] : '3';
        }
        bars += info;
    }
    // Four Reed-Solomon parity symbols over the data bars (after the start
    // bars) taken three at a time, highest degree first.
    const std::array<uint8_t, 5> g = Generator();
    const Field64& gf = Field();
    std::array<uint8_t, 4> parity {};
    // Three bars make one GF(64) symbol in base 4, with the first bar highest. The 7, 12 or 17
    // groups after the start feed a division register. A short last group is padded with 0.
    // Afterwards parity holds the remainder of the data times x^4 divided by g.
    for (size_t i = 2; i < bars.size(); i += 3) {
        uint8_t symbol = 0;
        for (size_t k = 0; k < 3; ++k) {
            const char bar = i + k < bars.size() ? bars[i + k] : '0';
            symbol = static_cast<uint8_t>(symbol * 4 + (bar - '0'));
        }
        const uint8_t feedback = symbol ^ parity[3];
        for (int32_t k = 3; k > 0; --k) {
            parity[k] = parity[k - 1] ^ gf.Multiply(feedback, g[k]);
        }
        parity[0] = gf.Multiply(feedback, g[0]);
    }
    // Parity is written highest degree first as three base-4 bars each: 45 = 2·16 + 3·4 + 1 gives
    // 2, 3, 1.
    for (int32_t k = 3; k >= 0; --k) {
        bars += static_cast<char>('0' + parity[k] / 16);
        bars += static_cast<char>('0' + parity[k] / 4 % 4);
        bars += static_cast<char>('0' + parity[k] % 4);
    }
    bars += "13";
    // Only an overflow of a known total is reported.
    if (total != 0 && static_cast<int32_t>(bars.size()) > total) {
        SetFirst(error, kErrorAustPostField);
    }
    return bars;
}

// Reports the first problem found. An FCC that is not two digits comes first, then a DPID that is
// not digits. Then come customer characters outside digits, letters, space and the controls 9 to
// 13. BuildBars then runs only for its errors, and the text is always kept.
bool AustPost::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    const std::u16string_view t = text.View();
    if (t.size() < 2 || !IsDigitText(t.substr(0, 2))) {
        SetFirst(error, kErrorAustPostFccOrDpid, u"FCC");
    } else if (t.size() <= 2 || !IsDigitText(t.substr(2, 8))) {
        SetFirst(error, kErrorAustPostFccOrDpid, u"PDID");
    } else {
        for (char16_t c : t.substr(std::min<size_t>(t.size(), 10))) {
            const bool allowed = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
                || c == u' ' || (c >= 0x09 && c <= 0x0D);
            if (!allowed) {
                SetFirst(error, kErrorAustPostCustomerText);
                break;
            }
        }
    }
    BuildBars(t, error);
    encoded = text;
    return true;
}

bool AustPost::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    m_defaultBarHeight = 4.2;
    // Prepare already reported the errors, so this pass discards them.
    Error ignored;
    for (char bar : BuildBars(EncodedText().View(), &ignored)) {
        DrawState(static_cast<uint8_t>(bar - '0'));
    }
    const std::u16string_view t = EncodedText().View();
    // Labels start after the FCC.
    for (size_t i = 2; i < t.size(); ++i) {
        AddPostalText(t[i], 4.2);
    }
    return true;
}

} // namespace KelvBarcode
