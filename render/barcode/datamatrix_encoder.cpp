/*
 * Builds a DataMatrix ECC 200 symbol from bytes. GenerateDataMatrixCodewords writes the data
 * codewords in C40, Text or ASCII; EncodeDataMatrix then picks the smallest size that holds them,
 * pads to its capacity, adds Reed-Solomon check codewords per interleaved block, places every
 * codeword diagonally in the data area and spreads that area over the regions, drawing each
 * region's finder pattern. Each step works on the output of the one before, so the order is fixed.
 */
#include "render/barcode/datamatrix_encoder.h"

#include "render/barcode/reed_solomon.h"

namespace KelvBarcode {

// Sizes in rising data capacity, the square ones first and the rectangular ones after;
// ChooseDataMatrixSize splits them at kDataMatrixSquareSizes, and a symbol keeps a pointer to its
// entry.
const std::array<DataMatrixSize, 30> kDataMatrixSizes = {{
    {8, 8, 1, 1, 3, 5, 1},
    {10, 10, 1, 1, 5, 7, 1},
    {12, 12, 1, 1, 8, 10, 1},
    {14, 14, 1, 1, 12, 12, 1},
    {16, 16, 1, 1, 18, 14, 1},
    {18, 18, 1, 1, 22, 18, 1},
    {20, 20, 1, 1, 30, 20, 1},
    {22, 22, 1, 1, 36, 24, 1},
    {24, 24, 1, 1, 44, 28, 1},
    {14, 14, 2, 2, 62, 36, 1},
    {16, 16, 2, 2, 86, 42, 1},
    {18, 18, 2, 2, 114, 48, 1},
    {20, 20, 2, 2, 144, 56, 1},
    {22, 22, 2, 2, 174, 68, 1},
    {24, 24, 2, 2, 204, 84, 2},
    {14, 14, 4, 4, 280, 112, 2},
    {16, 16, 4, 4, 368, 144, 4},
    {18, 18, 4, 4, 456, 192, 4},
    {20, 20, 4, 4, 576, 224, 4},
    {22, 22, 4, 4, 696, 272, 4},
    {24, 24, 4, 4, 816, 336, 6},
    {18, 18, 6, 6, 1050, 408, 6},
    {20, 20, 6, 6, 1304, 496, 8},
    {22, 22, 6, 6, 1558, 620, 10},
    {6, 16, 1, 1, 5, 7, 1},
    {6, 14, 2, 1, 10, 11, 1},
    {10, 24, 1, 1, 16, 14, 1},
    {10, 16, 2, 1, 22, 18, 1},
    {14, 16, 2, 1, 32, 24, 1},
    {14, 22, 2, 1, 49, 28, 1},
}};

namespace {

// Codeword values of the latches, the unlatch back to ASCII, the upper shift for bytes above 127
// and the first pad.
constexpr uint8_t kLatchC40 = 230;
constexpr uint8_t kLatchText = 239;
constexpr uint8_t kUnlatch = 254;
constexpr uint8_t kUpperShift = 235;
constexpr uint8_t kPad = 129;

bool IsDigit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The value of a character of the basic set of C40 or Text (space, digits,
// then the capitals or the small letters).
int TripletValue(DataMatrixEncodation encodation, uint8_t c)
{
    if (c == ' ') {
        return 3;
    }
    if (IsDigit(c)) {
        // Values run: space 3, digits 4 to 13, letters 14 to 39.
        return c - '0' + 4;
    }
    if (encodation == DataMatrixEncodation::C40 && c >= 'A' && c <= 'Z') {
        return c - 'A' + 14;
    }
    if (encodation == DataMatrixEncodation::Text && c >= 'a' && c <= 'z') {
        return c - 'a' + 14;
    }
    // The C40 characters U+003A to U+0040 are in the second shift set.
    return c - ':' + 15;
}

int EncodeAscii(std::string_view text, DataStream& stream)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // Two digits share one codeword, 130 plus their value: "42" gives 172.
        if (IsDigit(c) && i + 1 < text.size() && IsDigit(static_cast<uint8_t>(text[i + 1]))) {
            if (!stream.Put(static_cast<uint8_t>(130 + 10 * (c - '0') + (text[i + 1] - '0')))) {
                return kEncodeStreamFull;
            }
            ++i;
        } else if (c < 128) {
            // Other ASCII is its code plus one, e.g. "A" gives 66.
            if (!stream.Put(static_cast<uint8_t>(c + 1))) {
                return kEncodeStreamFull;
            }
        } else if (!stream.Put(kUpperShift) || !stream.Put(static_cast<uint8_t>(c - 127))) {
            return kEncodeStreamFull;
        }
    }
    return kEncodeDone;
}

int EncodeTriplets(DataMatrixEncodation encodation, std::string_view text, DataStream& stream)
{
    for (char c : text) {
        // Every character is checked before the latch is written, so text the set cannot hold
        // leaves the stream untouched and answers kEncodeNotEncodable.
        if (!IsEncodable(encodation, static_cast<uint8_t>(c))) {
            return kEncodeNotEncodable;
        }
    }
    if (!stream.Put(encodation == DataMatrixEncodation::C40 ? kLatchC40 : kLatchText)) {
        return kEncodeStreamFull;
    }
    std::vector<int> values;
    values.reserve(text.size() * 2);
    for (char c : text) {
        const uint8_t u = static_cast<uint8_t>(c);
        const int value = TripletValue(encodation, u);
        // Characters ':' to '@' are preceded by value 1, the shift into the second set.
        if (u >= ':' && u <= '@') {
            values.push_back(1);
        }
        values.push_back(value);
    }
    size_t i = 0;
    auto putTriple = [&stream](int a, int b, int c) {
        // Values a, b, c become 1600a + 40b + c + 1 in two bytes, high first: "ABC" gives 14, 15,
        // 16, then 23017, the bytes 89 and 233.
        const int packed = 1600 * a + 40 * b + c + 1;
        return stream.Put(static_cast<uint8_t>(packed >> 8)) && stream.Put(static_cast<uint8_t>(packed & 0xFF));
    };
    for (; i + 3 <= values.size(); i += 3) {
        if (!putTriple(values[i], values[i + 1], values[i + 2])) {
            return kEncodeStreamFull;
        }
    }
    const size_t left = values.size() - i;
    // Two leftover values are completed with a 0 value, and the unlatch follows.
    if (left == 2) {
        if (!putTriple(values[i], values[i + 1], 0)) {
            return kEncodeStreamFull;
        }
    } else if (left == 1) {
        // The last character goes in ASCII after the unlatch.
        if (!stream.Put(kUnlatch) || !stream.Put(static_cast<uint8_t>(static_cast<uint8_t>(text.back()) + 1))) {
            return kEncodeStreamFull;
        }
        return kEncodeDone;
    }
    // With nothing left over only the unlatch follows.
    return stream.Put(kUnlatch) ? kEncodeDone : kEncodeStreamFull;
}

bool IsAsciiAlphanumeric(std::string_view text)
{
    // Empty text counts as not alphanumeric, so it goes to ASCII only.
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        const uint8_t u = static_cast<uint8_t>(c);
        if (!IsDigit(u) && !(u >= 'A' && u <= 'Z') && !(u >= 'a' && u <= 'z')) {
            return false;
        }
    }
    return true;
}

// Regions: a data row or column index to its place in the symbol, past the
// finder patterns of the regions before it.
int SymbolIndex(int dataIndex, int regionSize)
{
    // Example with regions of 14: data index 15, the second data row of the second region, becomes
    // 16 + 1 + 1 = 18.
    return dataIndex / regionSize * (regionSize + 2) + 1 + dataIndex % regionSize;
}

} // namespace

bool IsEncodable(DataMatrixEncodation encodation, uint8_t c)
{
    switch (encodation) {
    case DataMatrixEncodation::Ascii:
        return true;
    case DataMatrixEncodation::C40:
        // C40 takes space and 0x30 to 0x5A, that is digits, ':' to '@' and capitals; Text takes no
        // capitals, so mixed-case text ends in ASCII.
        return c == ' ' || (c >= 0x30 && c <= 0x5A);
    case DataMatrixEncodation::Text:
        return c == ' ' || IsDigit(c) || (c >= 'a' && c <= 'z');
    }
    return false;
}

int EncodeWith(DataMatrixEncodation encodation, std::string_view text, DataStream& stream)
{
    if (encodation == DataMatrixEncodation::Ascii) {
        return EncodeAscii(text, stream);
    }
    return EncodeTriplets(encodation, text, stream);
}

bool GenerateDataMatrixCodewords(std::string_view text, DataMatrixStream& stream, DataMatrixEncodation* chosen)
{
    static constexpr DataMatrixEncodation kAlphanumericOrder[]
        = {DataMatrixEncodation::C40, DataMatrixEncodation::Text, DataMatrixEncodation::Ascii};
    static constexpr DataMatrixEncodation kAsciiOnly[] = {DataMatrixEncodation::Ascii};
    // The first encodation that completes wins, not the shortest.
    const std::span<const DataMatrixEncodation> order = IsAsciiAlphanumeric(text)
        ? std::span<const DataMatrixEncodation>(kAlphanumericOrder)
        : std::span<const DataMatrixEncodation>(kAsciiOnly);
    for (DataMatrixEncodation encodation : order) {
        // Each attempt starts on an empty stream: a failed one leaves
        // nothing behind.
        stream.Clear();
        if (EncodeWith(encodation, text, stream) == kEncodeDone) {
            if (chosen) {
                *chosen = encodation;
            }
            return true;
        }
    }
    // When every attempt fails the stream is left empty.
    stream.Clear();
    return false;
}

const DataMatrixSize& ChooseDataMatrixSize(int count, bool rectangular)
{
    const int first = rectangular ? kDataMatrixSquareSizes : 0;
    const int last = rectangular ? static_cast<int>(kDataMatrixSizes.size()) : kDataMatrixSquareSizes;
    for (int i = first; i < last; ++i) {
        if (kDataMatrixSizes[i].dataCodewords >= count) {
            return kDataMatrixSizes[i];
        }
    }
    // When nothing fits, the largest square size comes back for both shapes; EncodeDataMatrix then
    // finds the count above its capacity and fails.
    return kDataMatrixSizes[kDataMatrixSquareSizes - 1];
}

void PadDataMatrixCodewords(std::vector<uint8_t>& codewords, int capacity)
{
    if (static_cast<int>(codewords.size()) < capacity) {
        // The first pad is plain 129; later ones are scrambled by position.
        codewords.push_back(kPad);
    }
    while (static_cast<int>(codewords.size()) < capacity) {
        const int position = static_cast<int>(codewords.size()) + 1;
        // position is the 1-based place of the pad. Example: 3 data codewords, capacity 5: 129 at
        // place 4, then 149 * 5 % 253 = 239, 129 + 239 + 1 = 369, minus 254 gives 115.
        int pad = kPad + (149 * position) % 253 + 1;
        if (pad > 254) {
            pad -= 254;
        }
        codewords.push_back(static_cast<uint8_t>(pad));
    }
}

std::vector<uint8_t> AddDataMatrixErrorCorrection(const DataMatrixSize& size, std::vector<uint8_t> data)
{
    const int blocks = size.blocks;
    const int errorsPerBlock = size.errorCodewords / blocks;
    // Zero-fills the error area after the data codewords.
    data.resize(size.dataCodewords + size.errorCodewords, 0);
    for (int block = 0; block < blocks; ++block) {
        std::vector<int> blockData;
        // Block b takes the data codewords b, b + blocks, b + 2 * blocks and so on.
        for (int i = block; i < size.dataCodewords; i += blocks) {
            blockData.push_back(data[i]);
        }
        const std::vector<int> check = BinaryCheckSymbols(DataMatrixField(), blockData, errorsPerBlock);
        for (int j = 0; j < errorsPerBlock; ++j) {
            // Check codeword j of block b goes to dataCodewords + b + j * blocks, so with 2 blocks
            // the first checks of blocks 0 and 1 sit side by side.
            data[size.dataCodewords + block + j * blocks] = static_cast<uint8_t>(check[j]);
        }
    }
    return data;
}

namespace {

// The diagonal placement: each codeword's eight bits go to the modules of
// its "utah" shape or of one of the four corner shapes.
class Placement {
public:
    Placement(const std::vector<uint8_t>& codewords, int rows, int columns)
        : m_codewords(codewords)
        , m_rows(rows)
        , m_columns(columns)
        , m_cells(rows * columns, 0)
    {
    }

    // Walks the diagonal path from row 4, column 0, sweeping up-right and then down-left, giving
    // the next codeword to each unfilled anchor it meets and to a corner shape when the path
    // reaches its trigger cell.
    std::vector<uint8_t> Run()
    {
        int index = 0;
        int row = 4;
        int col = 0;
        do {
            // Each corner shape fires at a fixed point of the path and only for column counts of
            // the matching residue modulo 4 or 8.
            if (row == m_rows && col == 0) {
                PlaceCorner(0, index++);
            }
            if (row == m_rows - 2 && col == 0 && m_columns % 4 != 0) {
                PlaceCorner(1, index++);
            }
            if (row == m_rows - 2 && col == 0 && m_columns % 8 == 4) {
                PlaceCorner(2, index++);
            }
            if (row == m_rows + 4 && col == 2 && m_columns % 8 == 0) {
                PlaceCorner(3, index++);
            }
            do {
                if (row < m_rows && col >= 0 && !Filled(row, col)) {
                    Utah(row, col, index++);
                }
                row -= 2;
                col += 2;
            } while (row >= 0 && col < m_columns);
            row += 1;
            col += 3;
            do {
                if (row >= 0 && col < m_columns && !Filled(row, col)) {
                    Utah(row, col, index++);
                }
                row += 2;
                col -= 2;
            } while (row < m_rows && col >= 0);
            row += 3;
            col += 1;
        } while (row < m_rows || col < m_columns);
        std::vector<uint8_t> modules(m_cells.size());
        for (size_t i = 0; i < m_cells.size(); ++i) {
            modules[i] = m_cells[i] == kDark ? 1 : 0;
        }
        // The bottom-right cell stays 0 only when no shape reached it.
        if (m_cells.back() == 0) {
            // The unfilled 2x2 corner: dark at bottom-right and top-left.
            modules[m_rows * m_columns - 1] = 1;
            modules[(m_rows - 1) * m_columns - 2] = 1;
        }
        return modules;
    }

private:
    // Cells are 0 while unfilled, then light or dark, so Filled can tell placed cells apart.
    static constexpr uint8_t kLight = 1;
    static constexpr uint8_t kDark = 2;

    bool Filled(int row, int col) const { return m_cells[row * m_columns + col] != 0; }

    void Module(int row, int col, int index, int bit)
    {
        // A row above the top wraps to the bottom with a column shift, and a column left of the
        // edge wraps right with a row shift.
        if (row < 0) {
            row += m_rows;
            col += 4 - ((m_rows + 4) % 8);
        }
        if (col < 0) {
            col += m_columns;
            row += 4 - ((m_columns + 4) % 8);
        }
        // Indices past the codewords place light modules.
        const int value = index < static_cast<int>(m_codewords.size()) ? m_codewords[index] : 0;
        // Bit 1 is the most significant bit of the codeword.
        m_cells[row * m_columns + col] = (value & (0x80 >> (bit - 1))) ? kDark : kLight;
    }

    void Utah(int row, int col, int index)
    {
        // Bits 1 and 2 go two rows up, 3 to 5 one row up, 6 to 8 on the row itself, bit 8 at (row,
        // col); cells off the edge wrap in Module.
        Module(row - 2, col - 2, index, 1);
        Module(row - 2, col - 1, index, 2);
        Module(row - 1, col - 2, index, 3);
        Module(row - 1, col - 1, index, 4);
        Module(row - 1, col, index, 5);
        Module(row, col - 2, index, 6);
        Module(row, col - 1, index, 7);
        Module(row, col, index, 8);
    }

    // The four corner shapes: bits 1 to 8 at (row, column), a negative
    // value counting from the far edge (-1 the last row or column).
    using Corner = std::array<std::pair<int, int>, 8>;
    static constexpr Corner kCorners[4] = {
        {{{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}},
        {{{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}}},
        {{{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}},
        {{{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}}},
    };

    void PlaceCorner(int corner, int index)
    {
        for (int bit = 0; bit < 8; ++bit) {
            const auto [row, col] = kCorners[corner][bit];
            Module(row < 0 ? m_rows + row : row, col < 0 ? m_columns + col : col, index, bit + 1);
        }
    }

    // Held by reference, so the codewords must outlive the Placement, as they do for the temporary
    // in PlaceDataMatrixModules.
    const std::vector<uint8_t>& m_codewords;
    int m_rows;
    int m_columns;
    std::vector<uint8_t> m_cells;
};

} // namespace

std::vector<uint8_t> PlaceDataMatrixModules(const std::vector<uint8_t>& codewords, int rows, int columns)
{
    return Placement(codewords, rows, columns).Run();
}

bool EncodeDataMatrix(std::string_view text, bool rectangular, DataMatrixSymbol& symbol)
{
    DataMatrixStream stream;
    if (!GenerateDataMatrixCodewords(text, stream, &symbol.encodation)) {
        return false;
    }
    const DataMatrixSize& size = ChooseDataMatrixSize(stream.Length(), rectangular);
    // Catches the fallback size returned when the codewords exceed every size.
    if (stream.Length() > size.dataCodewords) {
        return false;
    }
    // A pointer into kDataMatrixSizes; dataCount is the count before padding.
    symbol.size = &size;
    symbol.dataCount = stream.Length();
    std::vector<uint8_t> data(stream.Data(), stream.Data() + stream.Length());
    PadDataMatrixCodewords(data, size.dataCodewords);
    symbol.codewords = AddDataMatrixErrorCorrection(size, std::move(data));

    const int dataRows = size.DataRows();
    const int dataColumns = size.DataColumns();
    const std::vector<uint8_t> placed = PlaceDataMatrixModules(symbol.codewords, dataRows, dataColumns);
    symbol.rows = size.SymbolRows();
    symbol.columns = size.SymbolColumns();
    symbol.modules.assign(symbol.rows * symbol.columns, 0);
    for (int r = 0; r < dataRows; ++r) {
        for (int c = 0; c < dataColumns; ++c) {
            // Each data cell moves into its region, past the finder rows and columns before it.
            symbol.modules[SymbolIndex(r, size.regionRows) * symbol.columns + SymbolIndex(c, size.regionColumns)]
                = placed[r * dataColumns + c];
        }
    }
    // Finder patterns of each region: solid left column and bottom row, the
    // top row and right column alternating.
    const int h = size.regionRows + 2;
    const int w = size.regionColumns + 2;
    for (int down = 0; down < size.regionsDown; ++down) {
        for (int across = 0; across < size.regionsAcross; ++across) {
            const int top = down * h;
            const int left = across * w;
            for (int c = 0; c < w; ++c) {
                // Finder cells are disjoint from the data cells set above, so drawing them
                // afterwards overwrites no data.
                symbol.modules[(top + h - 1) * symbol.columns + left + c] = 1;
                symbol.modules[top * symbol.columns + left + c] = c % 2 == 0 ? 1 : 0;
            }
            for (int r = 0; r < h; ++r) {
                symbol.modules[(top + r) * symbol.columns + left] = 1;
                symbol.modules[(top + r) * symbol.columns + left + w - 1] = r % 2 == 1 ? 1 : 0;
            }
        }
    }
    return true;
}

} // namespace KelvBarcode
