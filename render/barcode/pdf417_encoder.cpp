#include "render/barcode/pdf417_encoder.h"

#include "render/barcode/reed_solomon.h"

namespace KelvBarcode {

namespace {

// Character classes of text compaction.
enum : uint8_t { kAlpha = 1, kLower = 2, kMixed = 4, kPunct = 8, kDigit = 16 };
constexpr uint8_t kTextBits = kAlpha | kLower | kMixed | kPunct;

enum class Submode { Alpha, Lower, Mixed, Punct };

// Values in the mixed and punctuation submodes, in value order; -1 marks
// the latch and shift values that are no character.
constexpr std::string_view kMixedSet = "0123456789&\r\t,:#-.$/+%*=^";
constexpr std::string_view kPunctSet = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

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

void CompactText(std::string_view text, std::vector<int>& out)
{
    std::vector<int> values;
    Submode mode = Submode::Alpha;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!(ClassOf(c) & SubmodeBit(mode))) {
            const int nA = RunWith(text, i, kAlpha);
            const int nL = RunWith(text, i, kLower);
            const int nM = RunWith(text, i, kMixed);
            const int nP = RunWith(text, i, kPunct);
            if (nP >= 1 && nP <= 2 && nP >= nM) {
                values.push_back(29);
                values.push_back(ValueIn(Submode::Punct, c));
                continue;
            }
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
    if (values.size() % 2 != 0) {
        values.push_back(mode == Submode::Mixed ? 28 : 29);
    }
    for (size_t i = 0; i < values.size(); i += 2) {
        out.push_back(30 * values[i] + values[i + 1]);
    }
}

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
        if (textRun[k] >= 5 || textRun[k] >= static_cast<int>(n) || digitRun[k] >= 13) {
            byteRun[k] = 0;
        } else {
            byteRun[k] = k + 1 == n ? 1 : byteRun[k + 1] + 1;
        }
    }
    size_t p = 0;
    while (p < n) {
        if (byteRun[p] > 0) {
            CompactBytes(text.substr(p, byteRun[p]), out);
            p += byteRun[p];
        } else {
            if (p != 0) {
                out.push_back(kPdf417TextLatch);
            }
            CompactText(text.substr(p, textRun[p]), out);
            p += textRun[p];
        }
    }
    return out;
}

void AppendCodewordWidths(Pdf417Row& row, int cluster, int codeword)
{
    const uint32_t bits = kPdf417Clusters[cluster][codeword];
    int run = 0;
    bool dark = true;
    for (int i = 16; i >= 0; --i) {
        const bool bit = (bits >> i) & 1;
        if (bit != dark) {
            row.push_back(static_cast<uint8_t>(run));
            run = 0;
            dark = bit;
        }
        ++run;
    }
    row.push_back(static_cast<uint8_t>(run));
}

namespace {

void AppendPattern(Pdf417Row& row, std::string_view widths)
{
    for (char w : widths) {
        row.push_back(static_cast<uint8_t>(w - '0'));
    }
}

constexpr std::string_view kStart = "81111113";
constexpr std::string_view kStop = "7113111210";

} // namespace

int EncodePdf417(
    const std::vector<int>& data, int security, uint32_t givenRows, uint32_t givenColumns, Pdf417Symbol& symbol)
{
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
        level = d <= 39 ? 2 : d <= 160 ? 3 : d <= 320 ? 4 : 5;
    }
    const int e = 2 << level;
    const int t = d + e;
    int rows = static_cast<int>(givenRows);
    int columns = static_cast<int>(givenColumns);
    if (rows == 0 && columns == 0) {
        if (t > 928) {
            return kPdf417AutomaticTooLarge;
        }
        static constexpr std::pair<int, int> kColumnLimits[] = {{2, 20}, {3, 45}, {4, 80}, {5, 125}, {6, 180}, {7, 245},
            {8, 320}, {9, 405}, {10, 500}, {11, 605}, {12, 720}, {13, 845}, {14, 924}, {16, 928}};
        columns = 1;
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
        rows = std::max(rows, 3);
        if (rows > kPdf417MaxRows || columns > kPdf417MaxColumns) {
            return kPdf417LayoutRefused;
        }
    }
    symbol.security = level;
    symbol.rows = rows;
    symbol.columns = columns;
    const int dataSlots = rows * columns - e;
    symbol.codewords.clear();
    symbol.codewords.reserve(rows * columns);
    symbol.codewords.push_back(dataSlots);
    symbol.codewords.insert(symbol.codewords.end(), data.begin(), data.end());
    symbol.codewords.resize(dataSlots, kPdf417TextLatch);
    const std::vector<int> check = PrimeCheckSymbols929(symbol.codewords, e);
    symbol.codewords.insert(symbol.codewords.end(), check.begin(), check.end());

    const int r1 = (rows - 1) / 3;
    const int r2 = 3 * level + (rows - 1) % 3;
    const int r3 = columns - 1;
    symbol.patterns.assign(rows, {});
    for (int i = 0; i < rows; ++i) {
        const int cluster = i % 3;
        const int base = 30 * (i / 3);
        static constexpr int kLeft[3] = {0, 1, 2};
        const int indicators[3] = {r1, r2, r3};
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

} // namespace KelvBarcode
