/*
 * Turns a byte string into PDF417 codewords and then into rows of bar and space widths.
 * CompactPdf417 splits the text into byte runs and text runs and hands each run to CompactBytes or
 * CompactText. EncodePdf417 or EncodeMicroPdf417 then chooses the layout and pads the codewords.
 * They add the Reed-Solomon check codewords from PrimeCheckSymbols929, and PDF417 alone also gets
 * a leading length descriptor. Each row is built from start and stop, indicator or row address
 * patterns around the codeword widths. Those widths come from a single table, built from
 * kPdf417Clusters on first use and shared by both symbologies.
 */
#include "render/barcode/pdf417_encoder.h"

#include "render/barcode/reed_solomon.h"

namespace KelvBarcode {

namespace {

// Character classes of text compaction.
enum : uint8_t { kAlpha = 1, kLower = 2, kMixed = 4, kPunct = 8, kDigit = 16 };
// The characters that some text submode can hold. CompactPdf417 measures its text runs with this
// mask, so a digit counts through its mixed bit.
constexpr uint8_t kTextBits = kAlpha | kLower | kMixed | kPunct;

enum class Submode { Alpha, Lower, Mixed, Punct };

// Values in the mixed and punctuation submodes, in value order; -1 marks
// the latch and shift values that are no character.
constexpr std::string_view kMixedSet = "0123456789&\r\t,:#-.$/+%*=^";
// A character's value is its index in the set. Mixed holds 25 characters at 0 to 24, which leaves
// 25 for the latch to punctuation. Punctuation holds 29 at 0 to 28, which leaves 29 for the latch
// back to alpha. Space is in neither set; ValueIn gives it 26.
constexpr std::string_view kPunctSet = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

// One bitmask per byte value, and a character may carry several bits. Space has alpha, lower and
// mixed; digits have mixed and digit; marks such as comma and colon are in both sets. A byte in no
// set gets 0 and never joins a text run.
constexpr std::array<uint8_t, 256> MakeClasses()
{
    std::array<uint8_t, 256> classes {};
    for (int c = 'A'; c <= 'Z'; ++c) {
        classes[c] |= kAlpha;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        classes[c] |= kLower;
    }
    classes[' '] |= kAlpha | kLower | kMixed;
    for (char c : kMixedSet) {
        classes[static_cast<uint8_t>(c)] |= kMixed;
    }
    for (char c : kPunctSet) {
        classes[static_cast<uint8_t>(c)] |= kPunct;
    }
    for (int c = '0'; c <= '9'; ++c) {
        classes[c] |= kDigit;
    }
    return classes;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

uint8_t ClassOf(char c)
{
    return kClasses[static_cast<uint8_t>(c)];
}

uint8_t SubmodeBit(Submode mode)
{
    switch (mode) {
    case Submode::Alpha:
        return kAlpha;
    case Submode::Lower:
        return kLower;
    case Submode::Mixed:
        return kMixed;
    case Submode::Punct:
        return kPunct;
    }
    return 0;
}

// Callers ask only for a submode that holds c.
int ValueIn(Submode mode, char c)
{
    if (c == ' ' && mode != Submode::Punct) {
        return 26;
    }
    switch (mode) {
    case Submode::Alpha:
        return c - 'A';
    case Submode::Lower:
        return c - 'a';
    case Submode::Mixed:
        return static_cast<int>(kMixedSet.find(c));
    case Submode::Punct:
        return static_cast<int>(kPunctSet.find(c));
    }
    return 0;
}

// The number of consecutive characters from position i that have a bit.
int RunWith(std::string_view text, size_t i, uint8_t bit)
{
    int n = 0;
    while (i + n < text.size() && (ClassOf(text[i + n]) & bit)) {
        ++n;
    }
    return n;
}

// Text compaction: each character becomes a value 0 to 29 in the current submode, switches are
// extra values, and each pair of values makes one codeword, 30 × first + second. In alpha, 27
// latches to lower, 28 to mixed, and 29 shifts one punctuation mark. In lower, 27 shifts one
// capital. In mixed, 25 latches to punctuation, 27 to lower and 28 to alpha. In punctuation, 29
// latches to alpha. Every call starts in alpha.
void CompactText(std::string_view text, std::vector<int>& out)
{
    std::vector<int> values;
    Submode mode = Submode::Alpha;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The submode changes only when c does not fit it. The run counts of the four submodes
        // from here steer the choice.
        if (!(ClassOf(c) & SubmodeBit(mode))) {
            const int nA = RunWith(text, i, kAlpha);
            const int nL = RunWith(text, i, kLower);
            const int nM = RunWith(text, i, kMixed);
            const int nP = RunWith(text, i, kPunct);
            // One or two punctuation marks, when mixed would not take more characters, are shifted
            // with 29 so the current submode stays.
            if (nP >= 1 && nP <= 2 && nP >= nM) {
                values.push_back(29);
                values.push_back(ValueIn(Submode::Punct, c));
                continue;
            }
            // One or two capitals inside lower text are shifted with 27. Reaching alpha from lower
            // by latching would take two values, 28 then 28.
            if (mode == Submode::Lower && nA >= 1 && nA <= 2 && nA >= nM) {
                values.push_back(27);
                values.push_back(ValueIn(Submode::Alpha, c));
                continue;
            }
            // Latches until the character's submode is reached; each state
            // moves on at most twice, so the loop ends.
            for (int step = 0; step < 4 && !(ClassOf(c) & SubmodeBit(mode)); ++step) {
                switch (mode) {
                case Submode::Alpha:
                    // From alpha, lower wins only when more small letters than mixed characters
                    // follow. Otherwise mixed is chosen, with a further latch to punctuation when
                    // at least as many marks as mixed characters follow.
                    if (nM < nL) {
                        values.push_back(27);
                        mode = Submode::Lower;
                    } else {
                        values.push_back(28);
                        mode = Submode::Mixed;
                        if (!(nP < nM)) {
                            values.push_back(25);
                            mode = Submode::Punct;
                        }
                    }
                    break;
                case Submode::Lower:
                    values.push_back(28);
                    mode = Submode::Mixed;
                    break;
                case Submode::Mixed:
                    // From mixed, punctuation needs a longer run than both alpha and lower.
                    // Between those two, lower needs the longer run, and alpha takes ties.
                    if (nA < nP && nL < nP) {
                        values.push_back(25);
                        mode = Submode::Punct;
                    } else if (nA < nL) {
                        values.push_back(27);
                        mode = Submode::Lower;
                    } else {
                        values.push_back(28);
                        mode = Submode::Alpha;
                    }
                    break;
                case Submode::Punct:
                    values.push_back(29);
                    mode = Submode::Alpha;
                    break;
                }
            }
        }
        values.push_back(ValueIn(mode, c));
    }
    // An odd count is padded with a switch value (28 in mixed, 29 otherwise) so the last pair is
    // whole. Example "ABCDE12345": 0 1 2 3 4, latch 28, then 1 2 3 4 5, padded with 28, gives 1,
    // 63, 148, 32, 94, 178.
    if (values.size() % 2 != 0) {
        values.push_back(mode == Submode::Mixed ? 28 : 29);
    }
    for (size_t i = 0; i < values.size(); i += 2) {
        out.push_back(30 * values[i] + values[i + 1]);
    }
}

// Byte compaction: 924 announces a length that is a multiple of 6, and 901 announces any other.
// Each full group of 6 bytes is a 48-bit big-endian number written as 5 base-900 digits. Each
// leftover byte is one codeword of its own value, so 7 bytes give 901, five codewords and one
// byte.
void CompactBytes(std::string_view bytes, std::vector<int>& out)
{
    out.push_back(bytes.size() % 6 == 0 ? kPdf417ByteLatch6 : kPdf417ByteLatch);
    size_t i = 0;
    for (; i + 6 <= bytes.size(); i += 6) {
        uint64_t value = 0;
        for (size_t j = 0; j < 6; ++j) {
            value = value << 8 | static_cast<uint8_t>(bytes[i + j]);
        }
        int group[5];
        // The digits are filled from the back so the most significant comes first. 900^5 exceeds
        // 2^48, so five digits suffice.
        for (int j = 4; j >= 0; --j) {
            group[j] = static_cast<int>(value % 900);
            value /= 900;
        }
        out.insert(out.end(), group, group + 5);
    }
    for (; i < bytes.size(); ++i) {
        out.push_back(static_cast<uint8_t>(bytes[i]));
    }
}

} // namespace

// Scanning from the end, digitRun and textRun count the digits or text characters starting at k.
// byteRun holds the length of the byte run that would start at k. The forward walk then emits byte
// runs and text runs of those lengths. An empty text gives no codewords.
std::vector<int> CompactPdf417(std::string_view text)
{
    const size_t n = text.size();
    std::vector<int> out;
    if (n == 0) {
        return out;
    }
    std::vector<int> digitRun(n + 1, 0), textRun(n + 1, 0), byteRun(n + 1, 0);
    for (size_t k = n; k-- > 0;) {
        const uint8_t classes = ClassOf(text[k]);
        digitRun[k] = (classes & kDigit) ? digitRun[k + 1] + 1 : 0;
        textRun[k] = (classes & kTextBits) ? textRun[k + 1] + 1 : 0;
        // Text starts where at least 5 text characters follow, where the whole text is text (so
        // "ab!" is still text), or where 13 digits follow. Every other position belongs to a byte
        // run.
        if (textRun[k] >= 5 || textRun[k] >= static_cast<int>(n) || digitRun[k] >= 13) {
            byteRun[k] = 0;
        } else {
            // A byte run reaches up to the next position that starts text. Byte 1 followed by XYZ
            // is one byte run of 4; byte 1 followed by VWXYZ is a byte run of 1 and then a text
            // run of 5.
            byteRun[k] = k + 1 == n ? 1 : byteRun[k + 1] + 1;
        }
    }
    size_t p = 0;
    while (p < n) {
        if (byteRun[p] > 0) {
            CompactBytes(text.substr(p, byteRun[p]), out);
            p += byteRun[p];
        } else {
            // Text is the starting mode, so 900 is written only after a byte run.
            if (p != 0) {
                out.push_back(kPdf417TextLatch);
            }
            // byteRun[p] is 0 here, which the rule above allows only with textRun[p] of at least
            // 1, so p always moves on.
            CompactText(text.substr(p, textRun[p]), out);
            p += textRun[p];
        }
    }
    return out;
}

namespace {

// The 8 widths of every symbol character, worked out once from the bit
// patterns of the clusters.
using WidthTable = std::array<std::array<std::array<uint8_t, 8>, 929>, 3>;

// Each pattern holds 17 modules, the first in bit 16. A run of equal bits is one element, starting
// with a bar, and its length is the element's width.
WidthTable MakeWidths()
{
    WidthTable widths {};
    for (int cluster = 0; cluster < 3; ++cluster) {
        for (int codeword = 0; codeword < 929; ++codeword) {
            const uint32_t bits = kPdf417Clusters[cluster][codeword];
            int element = 0;
            bool dark = true;
            for (int i = 16; i >= 0; --i) {
                const bool bit = (bits >> i) & 1;
                if (bit != dark) {
                    ++element;
                    dark = bit;
                }
                ++widths[cluster][codeword][element];
            }
        }
    }
    return widths;
}

} // namespace

void AppendCodewordWidths(Pdf417Row& row, int cluster, int codeword)
{
    // Built on first use and shared by both symbologies.
    static const WidthTable widths = MakeWidths();
    const std::array<uint8_t, 8>& w = widths[cluster][codeword];
    row.insert(row.end(), w.begin(), w.end());
}

namespace {

void AppendPattern(Pdf417Row& row, std::string_view widths)
{
    for (char w : widths) {
        row.push_back(static_cast<uint8_t>(w - '0'));
    }
}

// The start widths sum to 17 modules and the stop widths to 18; the stop's last element is a space
// of width 0.
constexpr std::string_view kStart = "81111113";
constexpr std::string_view kStop = "7113111210";

} // namespace

// Checks the counts, then chooses the level and the layout, then the codewords with their check
// symbols, then the rows. On every error code the symbol is left untouched.
int EncodePdf417(
    const std::vector<int>& data, int security, uint32_t givenRows, uint32_t givenColumns, Pdf417Symbol& symbol)
{
    // d counts the data plus the length descriptor that leads the symbol.
    const int d = static_cast<int>(data.size()) + 1;
    if (d >= 929) {
        return kPdf417TooManyCodewords;
    }
    // Given settings are checked before any arithmetic on them.
    if (security > kPdf417MaxSecurity || givenRows > kPdf417MaxRows || givenColumns > kPdf417MaxColumns) {
        return kPdf417LayoutRefused;
    }
    int level = security;
    if (level < 0) {
        // Up to 39 gives level 2, up to 160 gives 3, up to 320 gives 4, and above that 5. So d =
        // 40 takes level 3.
        level = d <= 39 ? 2 : d <= 160 ? 3 : d <= 320 ? 4 : 5;
    }
    // Level L has 2^(L+1) check codewords: 2 at level 0, 512 at level 8.
    const int e = 2 << level;
    const int t = d + e;
    int rows = static_cast<int>(givenRows);
    int columns = static_cast<int>(givenColumns);
    if (rows == 0 && columns == 0) {
        if (t > 928) {
            return kPdf417AutomaticTooLarge;
        }
        // The columns come from the first entry whose limit holds t. The limits are 5·c² up to 13
        // columns, so rows stay at most five times the columns. Example: t = 47 passes 45 and
        // stops at 4 columns, so rows = ceil(47 / 4) = 12.
        static constexpr std::pair<int, int> kColumnLimits[] = {{2, 20}, {3, 45}, {4, 80}, {5, 125}, {6, 180}, {7, 245},
            {8, 320}, {9, 405}, {10, 500}, {11, 605}, {12, 720}, {13, 845}, {14, 924}, {16, 928}};
        columns = 1;
        // Fewer than 5 codewords take one column.
        if (t >= 5) {
            for (const auto& [c, limit] : kColumnLimits) {
                columns = c;
                if (t <= limit) {
                    break;
                }
            }
        }
        rows = (t + columns - 1) / columns;
    } else {
        // Missing columns are the ceiling of t over the rows: t = 29 over 4 rows gives 8 columns.
        // Given rows and columns together must hold t.
        if (rows != 0) {
            if (columns == 0) {
                columns = (t + rows - 1) / rows;
            }
            if (rows * columns < t) {
                return kPdf417LayoutRefused;
            }
        } else {
            rows = (t + columns - 1) / columns;
        }
        // Fewer than 3 rows are raised to 3, so 1 given row holding 3 codewords becomes 3 × 3. The
        // limits are checked after this, since derived values can exceed them.
        rows = std::max(rows, 3);
        if (rows > kPdf417MaxRows || columns > kPdf417MaxColumns) {
            return kPdf417LayoutRefused;
        }
    }
    symbol.security = level;
    symbol.rows = rows;
    symbol.columns = columns;
    // The slots before the check codewords hold the descriptor, the data and the padding, so the
    // descriptor's value counts itself.
    const int dataSlots = rows * columns - e;
    symbol.codewords.clear();
    symbol.codewords.reserve(rows * columns);
    symbol.codewords.push_back(dataSlots);
    symbol.codewords.insert(symbol.codewords.end(), data.begin(), data.end());
    symbol.codewords.resize(dataSlots, kPdf417TextLatch);
    const std::vector<int> check = PrimeCheckSymbols929(symbol.codewords, e);
    symbol.codewords.insert(symbol.codewords.end(), check.begin(), check.end());

    // The three indicator values are the rows in thirds, 3 × level plus the rows' remainder, and
    // the columns minus one. Each row adds 30 per group of three rows and shows two values by its
    // cluster. Row 0 shows r1 left and r3 right, row 1 shows r2 and r1, and row 2 shows r3 and r2.
    const int r1 = (rows - 1) / 3;
    const int r2 = 3 * level + (rows - 1) % 3;
    const int r3 = columns - 1;
    symbol.patterns.assign(rows, {});
    for (int i = 0; i < rows; ++i) {
        const int cluster = i % 3;
        const int base = 30 * (i / 3);
        static constexpr int kLeft[3] = {0, 1, 2};
        const int indicators[3] = {r1, r2, r3};
        // For 12 rows, 4 columns and level 2, the values are r1 = 3, r2 = 8 and r3 = 3, so row 4
        // shows 38 on the left and 33 on the right.
        const int left = base + indicators[kLeft[cluster]];
        const int right = base + indicators[(cluster + 2) % 3];
        Pdf417Row& row = symbol.patterns[i];
        AppendPattern(row, kStart);
        AppendCodewordWidths(row, cluster, left);
        for (int c = 0; c < columns; ++c) {
            AppendCodewordWidths(row, cluster, symbol.codewords[i * columns + c]);
        }
        AppendCodewordWidths(row, cluster, right);
        AppendPattern(row, kStop);
    }
    return 0;
}

// The sizes in the order they are chosen: 1x11 for fewer than 4 codewords,
// then the first whose data capacity holds the codewords.
const std::array<MicroPdf417Size, 28> kMicroPdf417Sizes = {{
    {1, 11, 7, 0, 0, 8},
    {3, 6, 12, 0, 0, 0},
    {1, 14, 7, 7, 0, 7},
    {4, 4, 8, 46, 18, 42},
    {1, 17, 7, 35, 0, 35},
    {1, 20, 8, 18, 0, 18},
    {2, 11, 9, 0, 0, 8},
    {3, 10, 16, 14, 14, 14},
    {1, 24, 8, 8, 0, 16},
    {4, 8, 14, 6, 6, 6},
    {2, 14, 9, 7, 0, 7},
    {1, 28, 8, 24, 0, 32},
    {2, 17, 10, 35, 0, 35},
    {2, 20, 11, 18, 0, 18},
    {4, 12, 18, 24, 24, 24},
    {2, 23, 13, 8, 0, 16},
    {3, 20, 26, 0, 16, 32},
    {2, 26, 15, 26, 0, 34},
    {4, 15, 21, 36, 36, 36},
    {3, 26, 32, 0, 8, 16},
    {4, 20, 26, 0, 16, 32},
    {3, 32, 38, 20, 28, 36},
    {3, 38, 44, 14, 30, 46},
    {4, 26, 32, 0, 8, 16},
    {3, 44, 50, 0, 24, 48},
    {4, 32, 38, 20, 28, 36},
    {4, 38, 44, 14, 30, 46},
    {4, 44, 50, 0, 24, 48},
}};

namespace {

// The 52 row address patterns of the left and right sides and the 52 of
// the centre: bar, space, bar, space, bar, space widths (10 modules).
constexpr std::string_view kSideAddresses[52]
    = {"221311", "311311", "312211", "222211", "213211", "214111", "223111", "313111", "322111", "412111", "421111",
        "331111", "241111", "232111", "231211", "321211", "411211", "411121", "411112", "321112", "312112", "311212",
        "311221", "311131", "311122", "311113", "221113", "221122", "221131", "221221", "222121", "312121", "321121",
        "231121", "231112", "222112", "213112", "212212", "212221", "212131", "212122", "212113", "211213", "211123",
        "211132", "211141", "211231", "211222", "211312", "211321", "211411", "212311"};
constexpr std::string_view kCentreAddresses[52]
    = {"112231", "121231", "122131", "131131", "131221", "132121", "141121", "141211", "142111", "133111", "132211",
        "131311", "122311", "123211", "124111", "115111", "114211", "114121", "123121", "123112", "122212", "122221",
        "121321", "121411", "112411", "113311", "113221", "113212", "113122", "122122", "131122", "131113", "122113",
        "113113", "112213", "112222", "112312", "112321", "111421", "111331", "111322", "111232", "111223", "111133",
        "111124", "111214", "112114", "121114", "121123", "121132", "112132", "112141"};

constexpr int kMicroMinimum = 4;

} // namespace

// Counts below 4 take the 1 × 11 size. From 4 on, the search starts at the second entry and takes
// the first whose capacity holds the count, e.g. 9 → 1 column by 17 rows, capacity 10. Capacities
// rise to 126, and above that the answer is null.
const MicroPdf417Size* ChooseMicroPdf417Size(int count)
{
    if (count < kMicroMinimum) {
        return &kMicroPdf417Sizes[0];
    }
    for (size_t i = 1; i < kMicroPdf417Sizes.size(); ++i) {
        if (kMicroPdf417Sizes[i].DataCapacity() >= count) {
            return &kMicroPdf417Sizes[i];
        }
    }
    return nullptr;
}

// There is no length descriptor or level. The data are padded with 900 to the size's capacity,
// followed by its fixed number of error codewords. Each row is a left address, codewords with a
// centre address inside 3 or 4 columns, a right address, and a closing bar one module wide.
bool EncodeMicroPdf417(const std::vector<int>& data, Pdf417Symbol& symbol)
{
    const MicroPdf417Size* size = ChooseMicroPdf417Size(static_cast<int>(data.size()));
    if (!size) {
        return false;
    }
    symbol.security = 0;
    symbol.rows = size->rows;
    symbol.columns = size->columns;
    symbol.codewords = data;
    symbol.codewords.resize(size->DataCapacity(), kPdf417TextLatch);
    const std::vector<int> check = PrimeCheckSymbols929(symbol.codewords, size->errorCodewords);
    symbol.codewords.insert(symbol.codewords.end(), check.begin(), check.end());
    symbol.patterns.assign(size->rows, {});
    for (int j = 0; j < size->rows; ++j) {
        // Addresses cycle through 52 entries from the size's start rows. The left one's index mod
        // 3 sets the row's codeword cluster.
        const int left = (j + size->leftStart) % 52;
        const int cluster = left % 3;
        Pdf417Row& row = symbol.patterns[j];
        AppendPattern(row, kSideAddresses[left]);
        const int* codewords = symbol.codewords.data() + j * size->columns;
        for (int c = 0; c < size->columns; ++c) {
            // Three and four columns carry the centre pattern after the
            // first and the second codeword.
            if ((size->columns == 3 && c == 1) || (size->columns == 4 && c == 2)) {
                AppendPattern(row, kCentreAddresses[(j + size->centreStart) % 52]);
            }
            AppendCodewordWidths(row, cluster, codewords[c]);
        }
        AppendPattern(row, kSideAddresses[(j + size->rightStart) % 52]);
        row.push_back(1);
    }
    return true;
}

} // namespace KelvBarcode
