/*
 * Turns text into Code 128 symbol values and draws them as bars. Encode picks a start set, then
 * walks the text and decides for each character whether to draw it in the current set, shift for
 * one character, latch to another set or pack digit pairs in set C. Every symbol passes through
 * DrawSymbol, which records its value, adds it to the weighted check total and moves m_cursorX
 * across its bars and spaces. The check value and the stop close the symbol, so Encode resets
 * m_total, m_weight and m_symbols before drawing.
 */
#include "render/barcode/code128.h"

namespace KelvBarcode {

namespace {

// Bar and space widths in modules of the symbol values 0 to 106 (106, the
// stop, ends with its seventh element, a bar).
constexpr const char kPatterns[107][8] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", // 0
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", // 10
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", // 20
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313", // 30
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331", // 40
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111", // 50
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214", // 60
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", // 70
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141", // 80
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141", // 90
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112", // 100
};

// Symbol values of the set changes, FNC1, the first start and the stop; the starts of B and C
// follow kStartA as 104 and 105.
constexpr int32_t kShift = 98;
constexpr int32_t kToC = 99;
constexpr int32_t kToB = 100;
constexpr int32_t kToA = 101;
constexpr int32_t kFnc1Value = 102;
constexpr int32_t kStartA = 103;
constexpr int32_t kStop = 106;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool IsLower(char16_t c)
{
    // Units 96 to 127: set A maps 32 to 95 onto values 0 to 63 and controls onto 64 to 95, so only
    // set B can draw these.
    return c >= 96 && c <= 127;
}

bool IsControl(char16_t c)
{
    return c < 32;
}

} // namespace

Code128::Code128()
{
    // The module of the other linear codes: a symbol drawn without a
    // "modulesize" is readable.
    m_moduleSize = 0.191;
}

bool Code128::TakeAttributes(const Barcode& barcode)
{
    if (!Barcode1D::TakeAttributes(barcode) || !ReadBool(barcode, attr::kForceCodeB, m_forceCodeB)
        || !ReadBool(barcode, attr::kIsEan, m_isEan)) {
        return false;
    }
    // An absent "charset" keeps the earlier fixed set; a value other than A, B or C clears it back
    // to the automatic choice.
    if (barcode.FindAttribute(attr::kCharset)) {
        uint8_t set = 0;
        if (!ReadChar(barcode, attr::kCharset, set)) {
            return false;
        }
        m_fixedSet = set == 'A' ? kSetA : (set == 'B' ? kSetB : (set == 'C' ? kSetC : kSetNone));
    }
    return true;
}

bool Code128::Prepare(const WideString& text, WideString& encoded, Error*)
{
    for (char16_t c : text.View()) {
        // Units above 126 are refused unless they are the FNC1 or FNC4 units, which Encode draws
        // as function symbols.
        if (c > 126 && c != kFnc1 && c != kFnc4) {
            return false;
        }
    }
    encoded = text;
    return true;
}

Code128::CodeSet Code128::ChooseSetAB(std::u16string_view text, size_t from)
{
    // A control sets the flag, and a later unit that only set B draws then decides for A; without
    // such a pair the answer is B, so text without controls starts in B.
    bool control = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (IsControl(text[i])) {
            control = true;
        } else if (control && IsLower(text[i])) {
            return kSetA;
        }
    }
    return kSetB;
}

void Code128::DrawSymbol(int32_t value)
{
    m_symbols.push_back(value);
    // The check total weights each symbol by its place; Encode resets the weight after the start,
    // e.g. start 104, then values 33 and 34 give 104 + 33 + 2 * 34.
    m_total += value * m_weight;
    ++m_weight;
    const char* pattern = kPatterns[value];
    // Elements alternate bar, space, bar; even positions are bars, and the cursor advances over
    // spaces as well as bars.
    for (int32_t element = 0; pattern[element]; ++element) {
        const double width = (pattern[element] - '0') * m_moduleSize;
        if (element % 2 == 0) {
            AddBar(width, 0.0);
        }
        m_cursorX += width;
    }
}

void Code128::EncodeCharacter(char16_t c, CodeSet set)
{
    int32_t value = c;
    if (set == kSetA) {
        // Set A example: "A" (65) gives 33 and the control 1 gives 65. Set C passes the unit
        // through unchanged.
        value = c >= 32 ? c - 32 : c + 64;
    } else if (set == kSetB) {
        value = c - 32;
    }
    // Values outside 0 to 105, such as a control under set B, draw nothing and leave the check
    // total untouched.
    if (value >= 0 && value < 106) {
        DrawSymbol(value);
    }
}

Code128::CodeSet Code128::StartOrSwitch(CodeSet current, CodeSet wanted)
{
    if (current == kSetNone) {
        // A start is 103 plus the set's offset from A: A 103, B 104, C 105. A wanted set equal to
        // the current one draws nothing.
        DrawSymbol(kStartA + (wanted - kSetA));
    } else if (current != wanted) {
        DrawSymbol(wanted == kSetA ? kToA : (wanted == kSetB ? kToB : kToC));
    }
    return wanted;
}

size_t Code128::DrawPairs(std::u16string_view text, size_t i, CodeSet& set)
{
    while (i + 1 < text.size() && IsDigit(text[i]) && IsDigit(text[i + 1])) {
        DrawSymbol((text[i] - u'0') * 10 + (text[i + 1] - u'0'));
        i += 2;
    }
    if (i < text.size() && IsDigit(text[i])) {
        set = StartOrSwitch(set, ChooseSetAB(text, i));
        EncodeCharacter(text[i], set);
        ++i;
    }
    return i;
}

bool Code128::Encode(const WideString& input, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(input, matrix, error)) {
        return false;
    }
    const std::u16string_view text = EncodedText().View();
    m_total = 0;
    m_weight = 1;
    m_symbols.clear();
    for (char16_t c : text) {
        if (c != kFnc1 && c != kFnc4) {
            AddPlainText(c);
        }
    }
    // Forced B wins over a fixed "charset", which wins over the automatic choice; four leading
    // digits start in C.
    CodeSet start = kSetB;
    if (m_forceCodeB) {
        start = kSetB;
    } else if (m_fixedSet != kSetNone) {
        start = static_cast<CodeSet>(m_fixedSet);
    } else if (text.size() >= 4 && IsDigit(text[0]) && IsDigit(text[1]) && IsDigit(text[2]) && IsDigit(text[3])) {
        start = kSetC;
    } else {
        start = ChooseSetAB(text, 0);
    }
    CodeSet set = StartOrSwitch(kSetNone, start);
    // The start was added with weight 1 and raised the weight to 2; the reset gives the first data
    // symbol weight 1 as well.
    m_weight = 1;
    // EAN 128 writes FNC1 straight after the start symbol, before any data.
    if (m_isEan) {
        DrawSymbol(kFnc1Value);
    }
    size_t i = 0;
    if (set == kSetC) {
        i = DrawPairs(text, i, set);
    }
    while (i < text.size()) {
        const char16_t c = text[i];
        if (m_isEan && c == kFnc1) {
            DrawSymbol(kFnc1Value);
            ++i;
            if (set == kSetC) {
                i = DrawPairs(text, i, set);
            }
            continue;
        }
        if (!m_isEan && c == kFnc4) {
            // In Code 128 the value 101 in set A and 100 in set B stand for FNC4; from C the first
            // 100 latches to B and the second is the FNC4.
            if (set == kSetC) {
                DrawSymbol(kToB);
                DrawSymbol(kToB);
                set = kSetB;
            } else {
                DrawSymbol(set == kSetA ? kToA : kToB);
            }
            ++i;
            continue;
        }
        if (set == kSetC) {
            if (i + 1 < text.size() && IsDigit(c) && IsDigit(text[i + 1])) {
                DrawSymbol((c - u'0') * 10 + (text[i + 1] - u'0'));
                i += 2;
            } else {
                // Leaving i in place lets the next turn draw the same unit in the newly chosen A
                // or B.
                set = StartOrSwitch(set, ChooseSetAB(text, i));
            }
            continue;
        }
        if (IsDigit(c)) {
            size_t run = 0;
            while (i + run < text.size() && IsDigit(text[i + run])) {
                ++run;
            }
            // Fewer than four digits are drawn one by one in the current set rather than by a
            // switch to C.
            if (run < 4 || m_forceCodeB) {
                for (size_t k = 0; k < run; ++k) {
                    EncodeCharacter(text[i + k], set);
                }
                i += run;
                continue;
            }
            // An odd run draws its first digit in the current set so the rest pairs up, e.g.
            // "12345": "1" in B, then C with 23 and 45.
            if (run % 2 == 1) {
                EncodeCharacter(c, set);
                ++i;
                --run;
            }
            set = StartOrSwitch(set, kSetC);
            for (size_t k = 0; k < run; k += 2) {
                DrawSymbol((text[i + k] - u'0') * 10 + (text[i + k + 1] - u'0'));
            }
            i += run;
            continue;
        }
        const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
        if (set == kSetB) {
            if (!IsControl(c)) {
                EncodeCharacter(c, kSetB);
            } else if (IsLower(next)) {
                DrawSymbol(kShift);
                EncodeCharacter(c, kSetA);
            } else {
                set = StartOrSwitch(set, kSetA);
                EncodeCharacter(c, kSetA);
            }
        } else if (!IsLower(c)) {
            EncodeCharacter(c, kSetA);
        } else {
            const char16_t after = i + 2 < text.size() ? text[i + 2] : 0;
            // Mirrors the B case: a set-B-only unit followed by a control and another such unit is
            // shifted, keeping A for the control; otherwise the set latches to B.
            if (i + 1 < text.size() && IsControl(next) && IsLower(after)) {
                DrawSymbol(kShift);
                EncodeCharacter(c, kSetB);
            } else {
                set = StartOrSwitch(set, kSetB);
                EncodeCharacter(c, kSetB);
            }
        }
        ++i;
    }
    // The weighted total over the start, the FNC symbols and the data, modulo 103, is the check
    // value drawn before the stop.
    const int32_t check = m_total % 103;
    DrawSymbol(check);
    DrawSymbol(kStop);
    return true;
}

} // namespace KelvBarcode
