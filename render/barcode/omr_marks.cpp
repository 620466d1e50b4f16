/*
 * Parses an OMR function text into up to 32 marks, decides which are on for the page's document
 * state, and turns them into packed bits, text and insert bits. TakeAttributes loads the function
 * text, on value, insert mask and sequence settings from a Barcode. Evaluate reparses the text
 * into m_marks on every call, evaluates each mark's one or two functions, then sets parity marks
 * from the running count of marks already on. MarkBits, MarkText and InsertBits only read m_marks
 * and m_lastMark as the last Evaluate left them, and InsertBits returns 0 until an Evaluate has
 * succeeded.
 */
#include "render/barcode/omr_marks.h"

#include <cmath>

namespace KelvBarcode {

namespace {

// Decimal digits of a non-negative value (1 for 0).
int DigitCount(int64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Writes value in decimal with leading zeros up to width digits; the sign is added after padding,
// so width counts digits only: Decimal(7, 2) is "07" and Decimal(-5, 3) is "-005".
std::u16string Decimal(int64_t value, int width)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic gives the magnitude even for the most negative int64_t,
    // whose signed negation would overflow.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    while (static_cast<int>(digits.size()) < width) {
        digits.insert(digits.begin(), u'0');
    }
    if (negative) {
        digits.insert(digits.begin(), u'-');
    }
    return digits;
}

// The value of the digits at the start of a text (0 without digits),
// saturated far beyond every valid weight.
int64_t LeadingNumber(std::u16string_view text)
{
    int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') {
            break;
        }
        // Clamping on every digit keeps value * 10 inside int64_t however long the run is; the cap
        // is above 2^31, so a clamped weight still fails the sequence range check.
        value = std::min<int64_t>(value * 10 + (c - u'0'), int64_t {1} << 40);
    }
    return value;
}

struct NamedKind {
    const char16_t* name;
    int32_t kind;
};

// Compared with the lowercased name in Parse, so matching ignores case ("FirstPage" finds
// kOmrFirstPage); names not listed go on to the seq, ins and $ prefixes.
constexpr NamedKind kNames[] = {
    {u"0", kOmrOff},
    {u"1", kOmrOn},
    {u"firstpage", kOmrFirstPage},
    {u"notfirstpage", kOmrNotFirstPage},
    {u"lastpage", kOmrLastPage},
    {u"notlastpage", kOmrNotLastPage},
    {u"evenparity", kOmrEvenParity},
    {u"oddparity", kOmrOddParity},
    {u"firstsheetinenvelope", kOmrFirstSheet},
    {u"notfirstsheetinenvelope", kOmrNotFirstSheet},
    {u"lastsheetinenvelope", kOmrLastSheet},
    {u"notlastsheetinenvelope", kOmrNotLastSheet},
};

// An absent attribute returns true and leaves value as it was; a value whose type code is not 3
// returns false; otherwise value is zeroed and passed to GetInt.
bool ReadInt32(const Barcode& barcode, const char16_t* name, int32_t& value)
{
    const Attribute* attribute = barcode.FindAttribute(name);
    if (!attribute) {
        return true;
    }
    if (attribute->GetValue().GetType() != 3) {
        return false;
    }
    value = 0;
    attribute->GetValue().GetInt(value);
    return true;
}

} // namespace

// Returns false at the first integer setting of the wrong type; the on value is committed only
// when all reads succeed, but the insert mask and sequence settings read before the failure keep
// their new values.
bool OMRMarkGenerator::TakeAttributes(const Barcode& barcode)
{
    if (const Attribute* functions = barcode.FindAttribute(attr::kOmrBarFunctions)) {
        m_functions.assign(functions->GetValue().GetText().View());
    }
    int32_t onValue = m_onValue;
    if (!ReadInt32(barcode, attr::kOmrOnValue, onValue) || !ReadInt32(barcode, attr::kOmrInsertMask, m_insertMask)
        || !ReadInt32(barcode, attr::kOmrSeqStart, m_sequenceStart)
        || !ReadInt32(barcode, attr::kOmrSeqHi, m_sequenceHigh)
        || !ReadInt32(barcode, attr::kOmrSeqOrder, m_sequenceOrder)) {
        return false;
    }
    m_onValue = onValue;
    // The off value is 1 for an on value of 0 and 0 for any other, so on value 5 gives off value
    // 0.
    m_offValue = onValue == 0 ? 1 : 0;
    return true;
}

// Splits m_functions into marks at "/", each with at most two functions joined by "&" or "|", then
// resolves every name to a kind and parameter; fails with an error code on too many marks, a
// second operator in one mark, or a name unknown outside a literal mark.
bool OMRMarkGenerator::Parse(Error* error)
{
    m_marks = {};
    m_lastMark = m_functions.empty() ? -1 : 0;
    if (m_functions.empty()) {
        return true;
    }
    int current = 0;
    int function = 0;
    bool bracket = false;
    bool collected = false;
    for (char16_t c : m_functions) {
        Mark& mark = m_marks[current];
        switch (c) {
        case u'/':
            if (current + 1 >= kOmrMaxMarks) {
                SetError(error, kErrorOmrTooManyMarks);
                return false;
            }
            ++current;
            // A new mark starts literal while a "<" is still open, so "<seq/seq>" makes both marks
            // literal.
            m_marks[current].literal = bracket;
            function = 0;
            collected = false;
            continue;
        case u'&':
        case u'|':
            // After the first operator function is 1, so a second "&" or "|" in the same mark
            // fails: "1&0&1" gives kErrorOmrSecondAnd.
            if (function != 0) {
                SetError(error, c == u'&' ? kErrorOmrSecondAnd : kErrorOmrSecondOr);
                return false;
            }
            mark.combination = c == u'&' ? kOmrAnd : kOmrOr;
            function = 1;
            collected = true;
            continue;
        case u'<':
        case u'>':
            // A bracket sets the mark's literal flag only before any name character or operator of
            // that mark; afterwards it only changes the bracket state later marks inherit.
            bracket = c == u'<';
            if (!collected) {
                mark.literal = bracket;
            }
            continue;
        default:
            break;
        }
        collected = true;
        std::u16string& name = mark.functions[function].name;
        // Inside brackets a name that starts with a quote sends the following characters, minus
        // quotes, to literalText: "<'AB'>" leaves name "'" and literalText "AB".
        if (bracket && !name.empty() && name[0] == u'\'') {
            if (c != u'\'') {
                mark.literalText.push_back(c);
            }
            continue;
        }
        if (static_cast<int>(name.size()) < kOmrMaxName) {
            name.push_back(c);
        }
    }
    m_lastMark = current;

    for (int i = 0; i <= m_lastMark; ++i) {
        Mark& mark = m_marks[i];
        for (int f = 0; f < 2; ++f) {
            Function& fn = mark.functions[f];
            if (f == 1 && mark.combination == kOmrSingle) {
                fn.kind = kOmrNoSecond;
                continue;
            }
            std::u16string lower = fn.name;
            MakeLower(lower.data(), static_cast<int32_t>(lower.size()));
            fn.kind = kOmrNone;
            for (const NamedKind& named : kNames) {
                if (lower == named.name) {
                    fn.kind = named.kind;
                }
            }
            // Other names starting with "seq" take their weight from the digits after it, "seq8"
            // giving 8 and "seq" 0; in a literal mark the weight is 1 whatever follows.
            if (fn.kind == kOmrNone && lower.starts_with(u"seq")) {
                fn.kind = kOmrSequence;
                fn.parameter = mark.literal ? 1 : LeadingNumber(std::u16string_view(lower).substr(3));
            } else if (fn.kind == kOmrNone && lower.starts_with(u"ins")) {
                // Only ins1 to ins31 are accepted; insN becomes the single bit 2^(N-1), so "ins3"
                // has parameter 4.
                const int64_t n = LeadingNumber(std::u16string_view(lower).substr(3));
                if (n < 1 || n > 31) {
                    SetError(error, kErrorOmrUnknownFunction);
                    return false;
                }
                fn.kind = kOmrInsert;
                fn.parameter = int64_t {1} << (n - 1);
            } else if (fn.kind == kOmrNone && lower.starts_with(u"$")) {
                fn.kind = kOmrLiteral;
                mark.literalText = fn.name.substr(1);
            }
            // Unknown names fail only outside literal marks, so "<nonsense>" parses while
            // "nonsense" does not.
            if (fn.kind == kOmrNone && !mark.literal) {
                SetError(error, kErrorOmrUnknownFunction);
                return false;
            }
        }
    }
    return true;
}

bool OMRMarkGenerator::EvaluateFunction(Mark& mark, Function& fn, Error* error)
{
    switch (fn.kind) {
    case kOmrOff:
        fn.on = false;
        break;
    case kOmrOn:
        fn.on = true;
        break;
    case kOmrFirstPage:
    case kOmrNotFirstPage:
        // With pageNumber 0, the unset state, firstpage is off and notfirstpage on.
        fn.on = (m_state.pageNumber == 1) == (fn.kind == kOmrFirstPage);
        break;
    case kOmrLastPage:
    case kOmrNotLastPage:
        fn.on = m_state.lastPage == (fn.kind == kOmrLastPage);
        break;
    case kOmrFirstSheet:
    case kOmrNotFirstSheet:
        fn.on = (m_state.sheetInEnvelope == 1) == (fn.kind == kOmrFirstSheet);
        break;
    case kOmrLastSheet:
    case kOmrNotLastSheet:
        fn.on = m_state.lastSheet == (fn.kind == kOmrLastSheet);
        break;
    case kOmrSequence: {
        // N: a power of two from 1 to 2^31; the range must not be empty.
        const int64_t n = fn.parameter;
        // Rounding before the integer test lets a power of two whose log2 comes back slightly off
        // still pass; 3 gives about 1.585 and fails.
        const double exponent = n >= 1 ? RoundTo(std::log2(static_cast<double>(n)), 10) : -1.0;
        const int64_t start = m_sequenceStart;
        const int64_t high = m_sequenceHigh;
        // High exactly one below start would make k zero, and the modulo below would divide by
        // zero.
        if (n < 1 || n > (int64_t {1} << 31) || exponent != std::floor(exponent) || high == start - 1) {
            SetError(error, kErrorOmrSequence);
            return false;
        }
        const int64_t k = high - start + 1;
        // In reverse order the counter runs down the range: start 1, high 15, counter 1 gives k
        // 15, a = 15 + 99999990 - 1 - 1 + 2 = 100000005 and C = 1 + 100000004 % 15 = 15; counter 2
        // gives 14.
        const int64_t a = m_sequenceOrder == 0 ? m_state.sequenceCounter
                                               : high + k * (99999999 / k) - m_state.sequenceCounter - start + 2;
        // The remainder keeps the sign of a - 1: with start 1 and high 15, counter 3 gives 3,
        // counter 16 gives 1, and counter 0 gives 1 + (-1) = 0.
        const int64_t c = start + (a - 1) % k;
        if (mark.literal) {
            // A literal sequence mark shows C zero-padded to the digit count of high: C 3 with
            // high 15 gives "03".
            mark.literalText = Decimal(c, DigitCount(high < 0 ? -high : high));
            fn.on = false;
        } else {
            // On when bit log2(n) of C is set: C 3 with n 2 gives 3 % 4 = 3 >= 2, on; with n 4, 3
            // % 8 = 3 < 4, off. A negative C leaves a negative remainder and is off.
            fn.on = c % (2 * n) >= n;
        }
        break;
    }
    case kOmrInsert:
        fn.on = m_insertMask % (2 * fn.parameter) >= fn.parameter;
        break;
    default:
        fn.on = false;
        break;
    }
    return true;
}

// Returns false with m_evaluated cleared when parsing or a sequence function fails; on success
// every mark up to m_lastMark has its state and m_packed holds them all.
bool OMRMarkGenerator::Evaluate(Error* error)
{
    m_evaluated = false;
    if (!Parse(error)) {
        return false;
    }
    for (int i = 0; i <= m_lastMark; ++i) {
        Mark& mark = m_marks[i];
        for (int f = 0; f < (mark.combination == kOmrSingle ? 1 : 2); ++f) {
            if (!EvaluateFunction(mark, mark.functions[f], error)) {
                return false;
            }
        }
        const bool first = mark.functions[0].on;
        const bool second = mark.functions[1].on;
        mark.on = mark.combination == kOmrAnd ? first && second : mark.combination == kOmrOr ? first || second : first;
    }
    // Parity marks complete the count of marks switched on before them.
    int on = 0;
    for (int i = 0; i <= m_lastMark; ++i) {
        Mark& mark = m_marks[i];
        const int32_t kind = mark.functions[0].kind;
        if (kind == kOmrEvenParity || kind == kOmrOddParity) {
            // Only the first function's kind is checked, and the result replaces the
            // combination's. In "1/0/0/oddparity/evenparity" the count before the parity marks is
            // 1, so the odd parity mark stays off and the even one turns on, making the count 2.
            mark.on = (on % 2 == 1) == (kind == kOmrEvenParity);
        }
        if (mark.on) {
            ++on;
        }
    }
    m_evaluated = true;
    m_packed = MarkBits(0, m_lastMark);
    return true;
}

// Each mark's on or off value is shifted into place and the results are added, so an on value
// other than 1 spans more than one bit; marks from kOmrMaxMarks up are ignored.
int64_t OMRMarkGenerator::MarkBits(int first, int last) const
{
    int64_t bits = 0;
    for (int i = first; i <= last && i < kOmrMaxMarks; ++i) {
        const int64_t value = m_marks[i].on ? m_onValue : m_offValue;
        const int shift = m_lowFirst ? i - first : last - i;
        bits += static_cast<int64_t>(static_cast<uint64_t>(value) << shift);
    }
    return bits;
}

// Works over runs of consecutive marks with the same literal flag: literal runs write each mark's
// literalText or a digit for its value, plain runs their packed bits in decimal. The text is kept
// in m_text, so the returned reference changes on the next call.
const WideString& OMRMarkGenerator::MarkText() const
{
    std::u16string text;
    for (int i = 0; i <= m_lastMark;) {
        int end = i;
        while (end + 1 <= m_lastMark && m_marks[end + 1].literal == m_marks[i].literal) {
            ++end;
        }
        if (m_marks[i].literal) {
            for (int k = i; k <= end; ++k) {
                const Mark& mark = m_marks[k];
                if (!mark.literalText.empty()) {
                    text += mark.literalText;
                } else {
                    // The digit is "1" only when the mark's value is 1; with on value 0 an on mark
                    // writes "0".
                    text += (mark.on ? m_onValue : m_offValue) == 1 ? u"1" : u"0";
                }
            }
        } else {
            const int length = end - i + 1;
            const int64_t largest = (int64_t {1} << length) - 1;
            // A run is padded to the digit count of its largest value: five marks allow 31, so
            // 1,0,1,1,0 is "22", and 32 marks take ten digits.
            text += Decimal(MarkBits(i, end), DigitCount(largest));
        }
        i = end + 1;
    }
    m_text = WideString(std::u16string_view(text));
    return m_text;
}

// ORs the bits of insert functions in either slot of any mark, only of marks that are on unless
// flag is nonzero, and keeps only the bits present in the insert mask.
int32_t OMRMarkGenerator::InsertBits(int32_t flag)
{
    if (!m_evaluated || m_functions.empty() || m_insertMask == 0) {
        return 0;
    }
    int64_t bits = 0;
    for (int i = 0; i <= m_lastMark; ++i) {
        for (const Function& fn : m_marks[i].functions) {
            if (fn.kind == kOmrInsert && (flag != 0 || m_marks[i].on)) {
                bits |= fn.parameter;
            }
        }
    }
    return static_cast<int32_t>(bits & m_insertMask);
}

} // namespace KelvBarcode
