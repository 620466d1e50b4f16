/*
 * Turns text into the 144 Maxicode codewords and places them on the module grid. MaxicodeStream
 * collects 10 primary and 84 secondary data codewords. A structured carrier message gets a primary
 * message built from the postal code, country and class of service, in mode 2 or 3; any other text
 * gets mode 4 followed by its characters. CharacterEncoder writes characters through the five code
 * sets of kMaxicodeSets, using shifts, latches, lock-ins and a numeric shift, and pads the stream
 * to 94. AddMaxicodeErrorCorrection then appends the check symbols, and PlaceMaxicodeModules maps
 * each bit to a module.
 */
#include "render/barcode/maxicode_encoder.h"

#include "render/barcode/reed_solomon.h"

#include <optional>
#include <string>

namespace KelvBarcode {

// Expands to the 26 consecutive values starting at first.
#define MAXI_LETTERS(first)                                                                                            \
    first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7, first + 8, first + 9,          \
        first + 10, first + 11, first + 12, first + 13, first + 14, first + 15, first + 16, first + 17, first + 18,    \
        first + 19, first + 20, first + 21, first + 22, first + 23, first + 24, first + 25
// Expands to the 10 consecutive values starting at first.
#define MAXI_TEN(first)                                                                                                \
    first, first + 1, first + 2, first + 3, first + 4, first + 5, first + 6, first + 7, first + 8, first + 9

// Five rows of 64 entries each, one row per code set, indexed by codeword value. Non-negative
// entries are byte values of characters. Negative entries are the kMaxi special codes. Some values
// appear more than once, and Lookup keeps the lowest index for each.
const int16_t kMaxicodeSets[5][64] = {
    // Code set A
    {'\r', MAXI_LETTERS('A'), kMaxiEci, 0x1C, 0x1D, 0x1E, kMaxiNumericShift, ' ', kMaxiPad, '"', '#', '$', '%', '&',
        '\'', '(', ')', '*', '+', ',', '-', '.', '/', MAXI_TEN('0'), ':', kMaxiShiftB, kMaxiShiftC, kMaxiShiftD,
        kMaxiShiftE, kMaxiLatchB},
    // Code set B
    {'`', MAXI_LETTERS('a'), kMaxiEci, 0x1C, 0x1D, 0x1E, kMaxiNumericShift, '{', kMaxiPad, '}', '~', 0x7F, ';', '<',
        '=', '>', '?', '[', '\\', ']', '^', '_', ' ', ',', '.', '/', ':', '@', '!', '|', kMaxiPad, kMaxiTwoShiftA,
        kMaxiThreeShiftA, kMaxiPad, kMaxiShiftA, kMaxiShiftC, kMaxiShiftD, kMaxiShiftE, kMaxiLatchA},
    // Code set C
    {MAXI_LETTERS(0xC0), 0xDA, kMaxiEci, 0x1C, 0x1D, 0x1E, kMaxiNumericShift, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xAA, 0xAC,
        0xB1, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE, MAXI_TEN(0x80), kMaxiLatchA, ' ', kMaxiLockIn,
        kMaxiShiftD, kMaxiShiftE, kMaxiLatchB},
    // Code set D
    {MAXI_LETTERS(0xE0), 0xFA, kMaxiEci, 0x1C, 0x1D, 0x1E, kMaxiNumericShift, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0xA1, 0xA8,
        0xAB, 0xAF, 0xB0, 0xB4, 0xB7, 0xB8, 0xBB, 0xBF, MAXI_TEN(0x8A), 0x94, kMaxiLatchA, ' ', kMaxiShiftC,
        kMaxiLockIn, kMaxiShiftE, kMaxiLatchB},
    // Code set E
    {MAXI_LETTERS(0x00), 0x1A, kMaxiEci, kMaxiPad, kMaxiPad, 0x1B, kMaxiNumericShift, 0x1C, 0x1D, 0x1E, 0x1F, 0x9F,
        0xA0, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA9, 0xAD, 0xAE, 0xB6, MAXI_TEN(0x95), kMaxiLatchA, ' ', kMaxiShiftC,
        kMaxiShiftD, kMaxiLockIn, kMaxiLatchB},
};

#undef MAXI_LETTERS
#undef MAXI_TEN

bool MaxicodeStream::Put(uint8_t codeword)
{
    // The first 10 codewords go to the primary part, whatever the mode. The next 84 go to the
    // secondary part, and anything after that is refused, so the stream holds 94 in total.
    if (m_primary.Length() < 10) {
        return m_primary.Put(codeword);
    }
    if (m_secondary.Length() < 84) {
        return m_secondary.Put(codeword);
    }
    return false;
}

void MaxicodeStream::Clear()
{
    m_primary.Clear();
    m_secondary.Clear();
}

bool IsStructuredCarrierMessage(std::string_view text)
{
    // A text that starts like the header but lacks the full header is never structured. Otherwise,
    // any GS character makes the text structured.
    if (text.starts_with(kMaxicodeHeader.substr(0, 3)) && !text.starts_with(kMaxicodeHeader)) {
        return false;
    }
    return text.find('\x1d') != std::string_view::npos;
}

namespace {

enum Set { kSetA, kSetB, kSetC, kSetD, kSetE };
// The value of the numeric shift codeword. It is followed by five 6-bit groups holding nine
// digits.
constexpr uint8_t kNumericShift = 31;

// The slot in each code row that holds the set's pad value. It is separate from the slots of the
// shift-to-lock-in range.
constexpr int kPadSlot = 15;

struct Lookup {
    // The value of each character in each set, -1 when the set lacks it.
    std::array<std::array<int8_t, 256>, 5> value {};
    // The value of each special code in each set, -1 when absent.
    std::array<std::array<int8_t, 16>, 5> code {};

    Lookup()
    {
        for (auto& set : value) {
            set.fill(-1);
        }
        for (auto& set : code) {
            set.fill(-1);
        }
        for (int s = 0; s < 5; ++s) {
            for (int v = 63; v >= 0; --v) {
                const int16_t entry = kMaxicodeSets[s][v];
                // Going down, the lowest value of a character or code wins.
                if (entry >= 0) {
                    value[s][entry] = static_cast<int8_t>(v);
                } else if (entry >= kMaxiShiftA && entry <= kMaxiLockIn) {
                    // Special codes are indexed by their offset from kMaxiShiftA.
                    code[s][entry - kMaxiShiftA] = static_cast<int8_t>(v);
                } else if (entry == kMaxiPad) {
                    code[s][kPadSlot] = static_cast<int8_t>(v);
                }
            }
        }
    }
    bool Has(int set, uint8_t c) const { return value[set][c] >= 0; }
    int Code(int set, MaxicodeCode c) const { return code[set][c - kMaxiShiftA]; }
    int Pad(int set) const { return code[set][kPadSlot]; }
};

const Lookup& Sets()
{
    // Built once, on first use, and shared by all encoders.
    static const Lookup lookup;
    return lookup;
}

// The character encoding of the text into the stream, starting in code set A.
class CharacterEncoder {
public:
    explicit CharacterEncoder(MaxicodeStream& stream)
        : m_stream(stream)
    {
    }

    bool Encode(std::string_view text)
    {
        for (size_t i = 0; i < text.size();) {
            if (!Choose(text, i)) {
                return false;
            }
            // The nine-digit check runs after Choose, so a set may already have been selected for
            // the first digit.
            if (i + 9 <= text.size() && AllDigits(text.substr(i, 9))) {
                int value = 0;
                for (size_t k = 0; k < 9; ++k) {
                    value = value * 10 + (text[i + k] - '0');
                }
                if (!Put(kNumericShift)) {
                    return false;
                }
                // 24 down to 0 gives five groups, most significant first. For example, 000000123
                // gives 0, 0, 0, 1, 59, since 123 = 64 + 59. Nine digits never exceed 30 bits.
                for (int shift = 24; shift >= 0; shift -= 6) {
                    if (!Put(static_cast<uint8_t>((value >> shift) & 63))) {
                        return false;
                    }
                }
                // The numeric shift takes a shifted set's place, as a
                // character does.
                if (m_shiftCount > 0) {
                    --m_shiftCount;
                }
                i += 9;
                continue;
            }
            // Choose has made m_set a set for this character, or a shift is still running.
            if (!Put(static_cast<uint8_t>(Sets().value[m_set][static_cast<uint8_t>(text[i])]))) {
                return false;
            }
            if (m_shiftCount > 0) {
                --m_shiftCount;
            }
            ++i;
        }
        return Pad();
    }

private:
    static bool AllDigits(std::string_view digits)
    {
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return false;
            }
        }
        return true;
    }

    bool Put(uint8_t codeword) { return m_stream.Put(codeword); }
    bool PutCode(MaxicodeCode code) { return Put(static_cast<uint8_t>(Sets().Code(m_set, code))); }

    // Remembers the set being left in m_return. Choose restores it after count characters.
    bool Shift(int to, MaxicodeCode code, int count)
    {
        if (!PutCode(code)) {
            return false;
        }
        m_return = m_set;
        m_set = to;
        m_shiftCount = count;
        return true;
    }

    // A latch is permanent, so any pending return and shift count are dropped.
    bool Latch(int to, MaxicodeCode code)
    {
        if (!PutCode(code)) {
            return false;
        }
        m_set = to;
        m_return.reset();
        m_shiftCount = 0;
        return true;
    }

    // Selects a code set that has the character at position i.
    bool Choose(std::string_view text, size_t i)
    {
        const Lookup& sets = Sets();
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // While a shift is counting, the shifted set is kept as it is.
        if (m_shiftCount > 0) {
            return true;
        }
        if (m_return) {
            // The shift has ended: back to the set that was left.
            m_set = *m_return;
            m_return.reset();
        }
        if (sets.Has(m_set, c)) {
            return true;
        }
        auto inSet = [&](size_t k, int set) { return k < text.size() && sets.Has(set, static_cast<uint8_t>(text[k])); };
        if (m_set == kSetA && sets.Has(kSetB, c)) {
            // Latching is used when the next character is also in set B. For a lone character, a
            // one-character shift is used instead.
            return inSet(i + 1, kSetB) ? Latch(kSetB, kMaxiLatchB) : Shift(kSetB, kMaxiShiftB, 1);
        }
        if (m_set == kSetB) {
            int j = 0;
            // Counts up to four characters at i that are in A but not in B. For example, "ABc"
            // counts 2, which selects the two-character shift.
            while (j < 4 && inSet(i + j, kSetA) && !inSet(i + j, kSetB)) {
                ++j;
            }
            switch (j) {
            case 1:
                return Shift(kSetA, kMaxiShiftA, 1);
            case 2:
                return Shift(kSetA, kMaxiTwoShiftA, 2);
            case 3:
                return Shift(kSetA, kMaxiThreeShiftA, 3);
            case 4:
                return Latch(kSetA, kMaxiLatchA);
            default:
                break;
            }
        }
        // From sets C, D and E, the encoder latches to A or B when either has the character.
        if (m_set >= kSetC) {
            if (sets.Has(kSetA, c)) {
                return Latch(kSetA, kMaxiLatchA);
            }
            if (sets.Has(kSetB, c)) {
                return Latch(kSetB, kMaxiLatchB);
            }
        }
        static constexpr MaxicodeCode kShifts[] = {kMaxiShiftC, kMaxiShiftD, kMaxiShiftE};
        // Tries C, D and E in order and shifts into the first set that has the character.
        for (int set = kSetC; set <= kSetE; ++set) {
            if (!sets.Has(set, c)) {
                continue;
            }
            if (!Shift(set, kShifts[set - kSetC], 1)) {
                return false;
            }
            // The lock-in is written in the shifted set, and clearing the return makes that set
            // stay. A result of false means no set has the character.
            if (inSet(i + 1, set) && inSet(i + 2, set) && inSet(i + 3, set)) {
                // Four characters of the set: lock it in.
                if (!PutCode(kMaxiLockIn)) {
                    return false;
                }
                m_return.reset();
                m_shiftCount = 0;
            }
            return true;
        }
        return false;
    }

    bool Pad()
    {
        // The free space is 94 minus the codewords already written. Any shift still open is closed
        // first, and the encoder returns to the set that was left.
        int free = 94 - m_stream.Written();
        if (m_shiftCount > 0 || m_return) {
            m_set = m_return.value_or(m_set);
            m_return.reset();
            m_shiftCount = 0;
        }
        // A set without a pad value latches to A, which costs one of the free codewords.
        if (free > 0 && Sets().Pad(m_set) < 0) {
            if (!Latch(kSetA, kMaxiLatchA)) {
                return false;
            }
            --free;
        }
        const int pad = Sets().Pad(m_set);
        for (; free > 0; --free) {
            if (!Put(static_cast<uint8_t>(pad))) {
                return false;
            }
        }
        return true;
    }

    MaxicodeStream& m_stream;
    int m_set = kSetA;
    std::optional<int> m_return;
    int m_shiftCount = 0;
};

bool AllDigitsText(std::string_view text)
{
    // Empty text is not all digits.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool IsThreeDigits(std::string_view text)
{
    return text.size() == 3 && AllDigitsText(text);
}

int ThreeDigits(std::string_view text)
{
    // The caller must pass three digits, as IsThreeDigits checks.
    return (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
}

// A mode 2 postal code: at most 9 digits, so that the value fits its 30 bits.
constexpr size_t kMaxNumericPostalCode = 9;
constexpr size_t kPostalCodeCharacters = 6;

bool GenerateStructured(std::string_view text, MaxicodeStream& stream, int* mode)
{
    const bool header = text.starts_with(kMaxicodeHeader);
    // Skips the header plus two more characters, clamped to the text's length.
    const size_t start = header ? std::min(text.size(), kMaxicodeHeader.size() + 2) : 0;
    // The primary part runs to the third GS, or to an RS when fewer GS come
    // first.
    size_t end = std::string_view::npos;
    int separators = 0;
    for (size_t i = start; i < text.size(); ++i) {
        // Stopping at the third GS keeps it in the primary part. Stopping at an RS leaves the RS
        // out.
        if (text[i] == '\x1d' && ++separators == 3) {
            end = i + 1;
            break;
        }
        if (text[i] == '\x1e') {
            end = i;
            break;
        }
    }
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view primary = text.substr(start, end - start);
    std::string_view fields[3];
    size_t field = 0;
    size_t from = 0;
    bool rsAfterPostal = false;
    for (size_t i = 0; i <= primary.size() && field < 3; ++i) {
        if (i == primary.size() || primary[i] == '\x1d' || primary[i] == '\x1e') {
            fields[field] = primary.substr(from, i - from);
            if (field == 0 && i < primary.size() && primary[i] == '\x1e') {
                rsAfterPostal = true;
            }
            ++field;
            from = i + 1;
        }
    }
    std::string_view country = fields[1];
    std::string_view service = fields[2];
    if (rsAfterPostal) {
        country = "000";
        service = "000";
    }
    // Both the country and the class of service must be exactly three digits.
    if (!IsThreeDigits(country) || !IsThreeDigits(service)) {
        return false;
    }
    const std::string_view postal = fields[0];
    uint64_t postalBits = 0;
    int symbolMode = 0;
    if (AllDigitsText(postal)) {
        if (postal.size() > kMaxNumericPostalCode) {
            return false;
        }
        symbolMode = 2;
        uint64_t value = 0;
        for (char c : postal) {
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // The digit count goes above the 30 value bits. For example, "12345" gives 12345 | 5 <<
        // 30.
        postalBits = value | static_cast<uint64_t>(postal.size()) << 30;
    } else {
        symbolMode = 3;
        // Six characters of code set A: the first six, padded with spaces.
        for (size_t k = 0; k < kPostalCodeCharacters; ++k) {
            // Only the first six characters are read. Shorter codes are padded with spaces, and
            // each character must exist in set A.
            const uint8_t c = k < postal.size() ? static_cast<uint8_t>(postal[k]) : ' ';
            const int value = Sets().value[kSetA][c];
            if (value < 0) {
                return false;
            }
            postalBits = postalBits << 6 | static_cast<uint64_t>(value);
        }
    }
    // The 60 bits of the primary message, least significant first: mode,
    // postal code, country, class of service.
    const uint64_t bits = static_cast<uint64_t>(symbolMode) | postalBits << 4
        | static_cast<uint64_t>(ThreeDigits(country)) << 40 | static_cast<uint64_t>(ThreeDigits(service)) << 50;
    // The 60 bits are 4 for the mode, 36 for the postal code, and 10 each for the country and the
    // service, both at most 999. Together they fill ten 6-bit codewords.
    for (int k = 0; k < 10; ++k) {
        if (!stream.Put(static_cast<uint8_t>(bits >> (6 * k) & 63))) {
            return false;
        }
    }
    std::string secondary;
    if (header) {
        // The skipped header part is put back at the front of the secondary text.
        secondary.assign(text.substr(0, start));
    }
    secondary.append(text.substr(std::min(end, text.size())));
    if (mode) {
        *mode = symbolMode;
    }
    // The primary part is already full, so these characters go into the secondary part.
    return CharacterEncoder(stream).Encode(secondary);
}

} // namespace

bool GenerateMaxicodeCodewords(std::string_view text, MaxicodeStream& stream, int* mode)
{
    // Clearing makes each call start from an empty stream.
    stream.Clear();
    if (text.size() > static_cast<size_t>(kMaxicodeMaxText)) {
        return false;
    }
    if (IsStructuredCarrierMessage(text)) {
        return GenerateStructured(text, stream, mode);
    }
    if (mode) {
        *mode = 4;
    }
    // The mode codeword 4 is the first primary codeword. The text fills the remaining 9 primary
    // codewords and then the secondary.
    return stream.Put(4) && CharacterEncoder(stream).Encode(text);
}

std::array<uint8_t, 144> AddMaxicodeErrorCorrection(const MaxicodeStream& stream)
{
    // The layout is 10 primary, 10 primary check, 84 secondary and 40 secondary check codewords,
    // 144 in all.
    std::array<uint8_t, 144> all {};
    std::vector<int> primary(10);
    for (int i = 0; i < 10; ++i) {
        primary[i] = stream.Primary()[i];
        all[i] = static_cast<uint8_t>(primary[i]);
    }
    const std::vector<int> primaryCheck = BinaryCheckSymbols(MaxicodeField(), primary, 10);
    for (int i = 0; i < 10; ++i) {
        all[10 + i] = static_cast<uint8_t>(primaryCheck[i]);
    }
    for (int i = 0; i < 84; ++i) {
        all[20 + i] = stream.Secondary()[i];
    }
    for (int half = 0; half < 2; ++half) {
        std::vector<int> data;
        // The secondary is split into its even and odd positions, 42 codewords each. Each half
        // gets 20 check symbols.
        for (int i = half; i < 84; i += 2) {
            data.push_back(stream.Secondary()[i]);
        }
        const std::vector<int> check = BinaryCheckSymbols(MaxicodeField(), data, 20);
        for (int i = 0; i < 20; ++i) {
            // The check symbols of the two halves are interleaved. For example, the third odd-half
            // symbol lands at 104 + 4 + 1 = 109.
            all[104 + 2 * i + half] = static_cast<uint8_t>(check[i]);
        }
    }
    return all;
}

std::vector<uint8_t> PlaceMaxicodeModules(const std::array<uint8_t, 144>& codewords)
{
    std::vector<uint8_t> modules(kMaxicodeRows * kMaxicodeColumns, 0);
    for (int r = 0; r < kMaxicodeRows; ++r) {
        for (int c = 0; c < kMaxicodeColumns; ++c) {
            const int bit = kMaxicodeGrid[r][c];
            // A negative grid entry means no data bit. Bits are numbered from the most significant
            // end of each 6-bit codeword, so bit 7 is codeword 1 shifted right by 4.
            if (bit >= 0 && (codewords[bit / 6] >> (5 - bit % 6)) & 1) {
                modules[r * kMaxicodeColumns + c] = 1;
            }
        }
    }
    // The dark orientation modules, (column, row).
    static constexpr std::pair<int, int> kOrientation[] = {{10, 9}, {11, 9}, {11, 10}, {7, 15}, {8, 16}, {10, 22},
        {10, 23}, {17, 22}, {17, 23}, {20, 16}, {20, 17}, {28, 0}, {29, 0}};
    // These are forced dark whatever the data bits hold.
    for (const auto& [c, r] : kOrientation) {
        modules[r * kMaxicodeColumns + c] = 1;
    }
    return modules;
}

} // namespace KelvBarcode
