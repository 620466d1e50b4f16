// PDF417 and MicroPDF417: compaction of a text into codewords, symbol
// layout, error correction and the rows of bars and spaces. Pure functions;
// the symbologies lay the rows into a Matrix.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KelvBarcode {

extern const std::array<std::array<uint32_t, 929>, 3> kPdf417Clusters;

inline constexpr int kPdf417TextLatch = 900;
inline constexpr int kPdf417ByteLatch = 901;
inline constexpr int kPdf417ByteLatch6 = 924;

// Limits of the two symbologies.
inline constexpr int kPdf417MaxCharacters = 2710;
inline constexpr int kPdf417MaxCodewords = 863;
inline constexpr int kMicroPdf417MaxCharacters = 366;
inline constexpr int kMicroPdf417MaxCodewords = 126;
inline constexpr int kPdf417MaxRows = 90;
inline constexpr int kPdf417MaxColumns = 30;
inline constexpr int kPdf417MaxSecurity = 8;

// Byte and text compaction of a text of bytes (runs chosen from the end).
std::vector<int> CompactPdf417(std::string_view text);

// The widths of one row, bar first, alternating bar and space, in modules.
using Pdf417Row = std::vector<uint8_t>;

// The 8 widths of a codeword in a cluster (0, 1, 2 for clusters 0, 3, 6).
void AppendCodewordWidths(Pdf417Row& row, int cluster, int codeword);

// Error codes of the layout (the symbology reports them).
inline constexpr int kPdf417TooManyCodewords = 4798;
inline constexpr int kPdf417LayoutRefused = 4799;
inline constexpr int kPdf417AutomaticTooLarge = 4800;

struct Pdf417Symbol {
    int security = 0;
    int rows = 0;
    int columns = 0;
    std::vector<int> codewords; // length descriptor, data, pads, error codewords
    std::vector<Pdf417Row> patterns;
};

// PDF417 of compacted data: security -1 automatic, rows and columns 0
// automatic. Answers 0 or one of the codes above.
int EncodePdf417(const std::vector<int>& data, int security, uint32_t rows, uint32_t columns, Pdf417Symbol& symbol);

// MicroPDF417: one of its fixed sizes, with the error codewords and the
// first rows of its row address patterns.
struct MicroPdf417Size {
    int columns;
    int rows;
    int errorCodewords;
    int leftStart;
    int centreStart;
    int rightStart;

    int DataCapacity() const { return columns * rows - errorCodewords; }
};
extern const std::array<MicroPdf417Size, 28> kMicroPdf417Sizes;

// The size for a number of data codewords; null above 126.
const MicroPdf417Size* ChooseMicroPdf417Size(int count);
// False when the data exceed the largest size.
bool EncodeMicroPdf417(const std::vector<int>& data, Pdf417Symbol& symbol);

} // namespace KelvBarcode
