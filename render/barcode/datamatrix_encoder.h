// DataMatrix ECC 200: encodation, symbol sizes, error correction and module
// placement. Pure functions from the bytes of a text to a module grid.
#pragma once

#include "render/barcode/data_stream.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KelvBarcode {

// One symbol size: its data regions and codeword counts.
struct DataMatrixSize {
    int regionRows;
    int regionColumns;
    int regionsAcross;
    int regionsDown;
    int dataCodewords;
    int errorCodewords;
    int blocks;

    int SymbolRows() const { return (regionRows + 2) * regionsDown; }
    int SymbolColumns() const { return (regionColumns + 2) * regionsAcross; }
    int DataRows() const { return regionRows * regionsDown; }
    int DataColumns() const { return regionColumns * regionsAcross; }
};

// The 24 square sizes, then the 6 rectangular ones.
inline constexpr int kDataMatrixSquareSizes = 24;
extern const std::array<DataMatrixSize, 30> kDataMatrixSizes;

// Encodations: Encode answers -1 on success, -2 when the stream refused a
// codeword and -3 when a character is not encodable (nothing written).
enum class DataMatrixEncodation { Ascii = 0, C40 = 1, Text = 2 };
inline constexpr int kEncodeDone = -1;
inline constexpr int kEncodeStreamFull = -2;
inline constexpr int kEncodeNotEncodable = -3;

bool IsEncodable(DataMatrixEncodation encodation, uint8_t character);
int EncodeWith(DataMatrixEncodation encodation, std::string_view text, DataStream& stream);

// The codewords of a text: the encodation chosen (C40, Text, then ASCII for a
// text of ASCII letters and digits; ASCII otherwise). False when none fits.
bool GenerateDataMatrixCodewords(std::string_view text, DataMatrixStream& stream, DataMatrixEncodation* chosen);

// The first size whose capacity holds count codewords (square or
// rectangular); 144x144 when none does.
const DataMatrixSize& ChooseDataMatrixSize(int count, bool rectangular);

// Pads codewords up to the capacity (129, then the 253-state pads).
void PadDataMatrixCodewords(std::vector<uint8_t>& codewords, int capacity);

// The data and error codewords of a symbol in placement order (error
// codewords of b blocks interleaved).
std::vector<uint8_t> AddDataMatrixErrorCorrection(const DataMatrixSize& size, std::vector<uint8_t> data);

// The modules of the data regions (rows x columns, 1 dark) for codewords.
std::vector<uint8_t> PlaceDataMatrixModules(const std::vector<uint8_t>& codewords, int rows, int columns);

// A complete symbol: size, codewords (data, pads, error) and every module
// of the symbol with the finder patterns.
struct DataMatrixSymbol {
    const DataMatrixSize* size = nullptr;
    DataMatrixEncodation encodation = DataMatrixEncodation::Ascii;
    int dataCount = 0; // codewords before padding
    std::vector<uint8_t> codewords;
    int rows = 0;
    int columns = 0;
    std::vector<uint8_t> modules; // rows x columns, 1 dark

    bool Dark(int row, int column) const { return modules[row * columns + column] != 0; }
};

// The whole encoding of a text of bytes. False when no codewords could be
// generated.
bool EncodeDataMatrix(std::string_view text, bool rectangular, DataMatrixSymbol& symbol);

} // namespace KelvBarcode
