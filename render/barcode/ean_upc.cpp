/*
 * Draws EAN-13, EAN-8, UPC-A and UPC-E bar symbols. It first checks the digit string or completes
 * it with its mod-10 check digit, then emits bars left to right from seven-module digit patterns
 * in number sets L, G and R, placed between guard patterns. UPCA holds the shared drawing steps,
 * which advance m_cursorX and place digit text; the other symbologies' Encode methods reuse them.
 * Each Encode first runs Barcode1D::Encode and then reads EncodedText(). UPC-E additionally maps
 * the 12 digits onto six by zero suppression.
 */
#include "render/barcode/ean_upc.h"

namespace KelvBarcode {

namespace {

// Number set L (A) of the digits, seven modules each, first module in bit
// 6; set R is its complement and set G its mirror image of R.
constexpr uint32_t kSetLPatterns[10]
    = {0b0001101, 0b0011001, 0b0010011, 0b0111101, 0b0100011, 0b0110001, 0b0101111, 0b0111011, 0b0110111, 0b0001011};

// Bit i of the input becomes bit 6-i, so 0b0001101 becomes 0b1011000.
uint32_t Reverse7(uint32_t bits)
{
    uint32_t reversed = 0;
    for (int i = 0; i < 7; ++i) {
        reversed = (reversed << 1) | ((bits >> i) & 1);
    }
    return reversed;
}

// Sets G (1) or L (0) of EAN-13's digits 2 to 7 by the first digit, the
// first of them in bit 5.
constexpr uint8_t kEan13Parity[10]
    = {0b000000, 0b001011, 0b001101, 0b001110, 0b010011, 0b011001, 0b011100, 0b010101, 0b010110, 0b011010};
// Sets G (1) or L (0) of UPC-E's six digits by the check digit (number
// system 0).
constexpr uint8_t kUpcEParity[10]
    = {0b111000, 0b110100, 0b110010, 0b110001, 0b101100, 0b100110, 0b100011, 0b101010, 0b101001, 0b100101};

// Guards are drawn from the highest bit, like digits, so the centre guard starts with a space and
// the UPC-E end guard starts and ends light-dark.
constexpr uint32_t kNormalGuard = 0b101;
constexpr uint32_t kCentreGuard = 0b01010;
constexpr uint32_t kUpcEEndGuard = 0b010101;

// Has no range check; callers pass characters already checked as digits.
int32_t DigitOf(char16_t c)
{
    return c - u'0';
}

} // namespace

// Weights alternate 3 and 1 starting from the rightmost digit. For "1234567" that gives 7*3 + 6 +
// 5*3 + 4 + 3*3 + 2 + 1*3 = 60, so the check digit is 0. The outer % 10 turns a remainder of 0
// into 0 rather than 10.
int32_t EanCheckDigit(std::u16string_view digits)
{
    int32_t sum = 0;
    int32_t weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += DigitOf(*it) * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

// Accepts length-1 digits, which are completed with a check digit, or length digits, whose last
// digit is verified. Length is tested before content, so a too-long text of letters reports too
// long. For EAN-8, "1234567" becomes "12345670".
bool CheckEanDigits(const WideString& text, int32_t length, WideString& completed, Error* error)
{
    if (text.Length() < length - 1) {
        SetError(error, kErrorEanTooShort);
        return false;
    }
    if (text.Length() > length) {
        SetError(error, kErrorEanTooLong);
        return false;
    }
    if (!IsAllDigits(text.c_str())) {
        SetError(error, kErrorEanNotDigit);
        return false;
    }
    const std::u16string_view digits = text.View();
    if (text.Length() == length) {
        if (EanCheckDigit(digits.substr(0, static_cast<size_t>(length - 1))) != DigitOf(digits.back())) {
            SetError(error, kErrorEanCheckDigit);
            return false;
        }
        completed = text;
        return true;
    }
    completed = text;
    completed.AppendChar(static_cast<char16_t>(u'0' + EanCheckDigit(digits)));
    return true;
}

// --- UPC-A and the shared drawing -------------------------------------------

UPCA::UPCA()
{
    // The nominal module of the symbology: a symbol drawn without a
    // "modulesize" is readable.
    m_moduleSize = 0.33;
    m_checkChar = true;
}

// Splits the pattern, from bit bits-1 downwards, into runs of equal bits. Dark runs are widened by
// adjustment and light runs narrowed by it, so the total advance stays bits modules. For L '1'
// (0011001), the runs are 2m-a, 2m+a, 2m-a and m+a, which sum to 7m.
void UPCA::DrawModulePattern(int32_t bits, uint32_t pattern, double adjustment, double height)
{
    int32_t bit = bits - 1;
    while (bit >= 0) {
        const uint32_t value = (pattern >> bit) & 1;
        int32_t run = 0;
        while (bit >= 0 && ((pattern >> bit) & 1) == value) {
            ++run;
            --bit;
        }
        if (value) {
            const double width = run * m_moduleSize + adjustment;
            AddBar(width, height);
            m_cursorX += width;
        } else {
            m_cursorX += run * m_moduleSize - adjustment;
        }
    }
}

void UPCA::DrawDigit(char16_t digit, NumberSet set, double height)
{
    const int32_t value = DigitOf(digit);
    const uint32_t left = kSetLPatterns[value];
    // Set R is the complement of L within seven bits, and set G is R reversed.
    const uint32_t right = ~left & 0x7F;
    const uint32_t pattern = set == kSetL ? left : (set == kSetR ? right : Reverse7(right));
    double adjustment = 0.0;
    if (value == 1 || value == 2 || value == 7 || value == 8) {
        // Digits 7 and 8 get bars a thirteenth of a module wider in set L and narrower in R and G.
        // Digits 1 and 2 get the reverse.
        const bool widen = (value == 7 || value == 8) == (set == kSetL);
        adjustment = (widen ? 1.0 : -1.0) * m_moduleSize / 13.0;
    }
    DrawModulePattern(7, pattern, adjustment, height);
}

void UPCA::AddDigitText(char16_t digit, double x)
{
    if (m_target && TextPlaced()) {
        // Text sits 0.8 font sizes below the bar height, and only when there is a target and text
        // is placed.
        m_target->AddText(digit, x, m_size + 0.8 * m_fontSize);
    }
}

void UPCA::DrawHalf(std::u16string_view digits, bool right, uint32_t parity, uint32_t texts, uint32_t tall)
{
    const double start = TextStart();
    const auto count = static_cast<int32_t>(digits.size());
    for (int32_t k = 0; k < count; ++k) {
        // Masks address the first digit with the highest bit: for six digits, 0b100000 selects
        // digit 0. Text x positions step 7 modules from TextStart(), which is read once before any
        // digit is drawn.
        const uint32_t bit = 1u << (count - 1 - k);
        if (texts & bit) {
            AddDigitText(digits[k], start + 7.0 * m_moduleSize * k);
        }
        const NumberSet set = right ? kSetR : ((parity & bit) ? kSetG : kSetL);
        DrawDigit(digits[k], set, (tall & bit) ? GuardHeight() : 0.0);
    }
}

bool UPCA::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    return CheckEanDigits(text, GetLength(), encoded, error);
}

bool UPCA::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    matrix.EnableText(true);
    const WideString& d = EncodedText();
    const double module = m_moduleSize;
    if (!m_oldVersion) {
        AddDigitText(d[0], -10.5 * module);
    }
    // The first digit's text stands left of the symbol; the first and last
    // digits have guard height.
    DrawModulePattern(3, kNormalGuard, 0.0, GuardHeight());
    // Digit 0's text is left out here because it is placed left of the symbol. Only that digit has
    // guard-height bars.
    DrawHalf(d.View().substr(0, 6), false, 0, 0b011111, 0b100000);
    DrawModulePattern(5, kCentreGuard, 0.0, GuardHeight());
    // The old version prints no right-hand digits. Otherwise the check digit's text appears only
    // with m_checkChar.
    DrawHalf(d.View().substr(6, 6), true, 0, m_oldVersion ? 0 : (m_checkChar ? 0b111111 : 0b111110), 0b000001);
    DrawModulePattern(3, kNormalGuard, 0.0, GuardHeight());
    if (matrix.GetCharacterCount() >= 12) {
        // Character 11, the check digit, is moved 4 modules right of the drawn extent.
        matrix.GetCharacter(11).x = m_extentX + 4.0 * module;
    }
    return true;
}

// --- EAN-13 -----------------------------------------------------------------

bool EAN13::TakeAttributes(const Barcode& barcode)
{
    return UPCA::TakeAttributes(barcode) && ReadBool(barcode, attr::kWmn, m_wmn);
}

bool EAN13::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    if (!CheckEanDigits(text, 13, encoded, error)) {
        return false;
    }
    if (m_moduleSize < 0.33) {
        // A warning: the symbol is still encoded.
        SetError(error, kErrorEanModuleTooSmall);
    }
    return true;
}

bool EAN13::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    matrix.EnableText(true);
    const WideString& d = EncodedText();
    const double module = m_moduleSize;
    const double guard = m_wmn ? m_size : GuardHeight();
    AddDigitText(d[0], -10.5 * module);
    DrawModulePattern(3, kNormalGuard, 0.0, guard);
    // The first digit has no bars: it picks, through kEan13Parity, which of the next six digits
    // use G instead of L. With "wmn", the guards take the full symbol height.
    DrawHalf(d.View().substr(1, 6), false, kEan13Parity[DigitOf(d[0])], 0b111111, 0);
    DrawModulePattern(5, kCentreGuard, 0.0, guard);
    DrawHalf(d.View().substr(7, 6), true, 0, m_checkChar ? 0b111111 : 0b111110, 0);
    DrawModulePattern(3, kNormalGuard, 0.0, guard);
    if (m_wmn && TextPlaced()) {
        // The digits spread evenly under the symbol, with an extra sixteenth
        // before the 2nd, the 8th and the 13th.
        const double width = matrix.GetBounds().width;
        int32_t slot = 0;
        for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
            if (i == 1 || i == 7 || i == 12) {
                ++slot;
            }
            // Characters 0 to 12 land in sixteenths 0, 2-7, 9-13 and 15 of the width.
            matrix.GetCharacter(i).x = 0.001 + slot * width / 16.0;
            ++slot;
        }
    }
    return true;
}

// --- EAN-8 ------------------------------------------------------------------

bool EAN8::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    return CheckEanDigits(text, 8, encoded, error);
}

bool EAN8::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    matrix.EnableText(true);
    const WideString& d = EncodedText();
    DrawModulePattern(3, kNormalGuard, 0.0, GuardHeight());
    // 3 + 4*7 + 5 + 4*7 + 3 = 67 modules. The left digits always use set L, and every digit has
    // text.
    DrawHalf(d.View().substr(0, 4), false, 0, 0b1111, 0);
    DrawModulePattern(5, kCentreGuard, 0.0, GuardHeight());
    DrawHalf(d.View().substr(4, 4), true, 0, 0b1111, 0);
    DrawModulePattern(3, kNormalGuard, 0.0, GuardHeight());
    return true;
}

// --- UPC-E ------------------------------------------------------------------

bool UPCE::IsCompressible(std::u16string_view d, std::u16string& six)
{
    if (d.size() != 12) {
        return false;
    }
    const auto zeros = [d](size_t first, size_t last) {
        for (size_t i = first; i <= last; ++i) {
            if (d[i] != u'0') {
                return false;
            }
        }
        return true;
    };
    // Tried in order, and the first matching form wins. For 012000003455, the third form applies
    // (d[3] is 0 and d[4..7] are zero), giving 123450. d[0] and d[11], the number system and the
    // check digit, are not among the six.
    if (d[10] >= u'5' && d[5] != u'0' && zeros(6, 9)) {
        six = {d[1], d[2], d[3], d[4], d[5], d[10]};
    } else if (zeros(5, 9) && d[4] != u'0') {
        six = {d[1], d[2], d[3], d[4], d[10], u'4'};
    } else if (d[3] <= u'2' && zeros(4, 7)) {
        six = {d[1], d[2], d[8], d[9], d[10], d[3]};
    } else if (d[3] >= u'3' && zeros(4, 8)) {
        six = {d[1], d[2], d[3], d[9], d[10], u'3'};
    } else {
        return false;
    }
    return true;
}

bool UPCE::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    // Only number system 0 is accepted. This failure and a non-compressible number both return
    // false without setting an error.
    if (text.IsEmpty() || text[0] != u'0') {
        return false;
    }
    if (!CheckEanDigits(text, 12, encoded, error)) {
        return false;
    }
    std::u16string six;
    return IsCompressible(encoded.View(), six);
}

bool UPCE::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    const WideString& d = EncodedText();
    std::u16string six;
    if (d[0] != u'0') {
        SetError(error, kErrorUpcENumberSystem);
        return false;
    }
    IsCompressible(d.View(), six);
    matrix.EnableText(true);
    const double module = m_moduleSize;
    AddDigitText(u'0', -10.5 * module);
    DrawModulePattern(3, kNormalGuard, 0.0, GuardHeight());
    // The check digit d[11] picks the G/L mix of the six digits, and the end guard follows
    // directly with no right half. The check digit's text is printed right of the symbol only with
    // m_checkChar.
    DrawHalf(six, false, kUpcEParity[DigitOf(d[11])], 0b111111, 0);
    DrawModulePattern(6, kUpcEEndGuard, 0.0, GuardHeight());
    if (m_checkChar) {
        AddDigitText(d[11], m_extentX + 4.0 * module);
    }
    return true;
}

} // namespace KelvBarcode
