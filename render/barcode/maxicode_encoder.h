// Maxicode: the five code sets, the structured carrier message and the
// standard symbol, Reed-Solomon over GF(64), and the module map. Pure
// functions from a text of bytes to the 144 codewords and the 33 x 30
// modules; the symbology draws them.
#pragma once

#include "render/barcode/data_stream.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace KelvBarcode {

extern const int16_t kMaxicodeGrid[33][30];

inline constexpr int kMaxicodeRows = 33;
inline constexpr int kMaxicodeColumns = 30;
inline constexpr int kMaxicodeMaxText = 138;

// The primary message (10 data codewords) and the secondary one (84): Put
// fills the primary, then the secondary, then fails.
class MaxicodeStream {
public:
    MaxicodeStream()
        : m_primary(20)
        , m_secondary(124)
    {
    }
    virtual ~MaxicodeStream() = default;

    virtual bool Put(uint8_t codeword);
    void Clear();
    int Written() const { return m_primary.Length() + m_secondary.Length(); }
    DataStream& Primary() { return m_primary; }
    DataStream& Secondary() { return m_secondary; }
    const DataStream& Primary() const { return m_primary; }
    const DataStream& Secondary() const { return m_secondary; }

private:
    DataStream m_primary;
    DataStream m_secondary;
};

// The header of a structured carrier message: "[)>" RS "01" GS.
inline constexpr std::string_view kMaxicodeHeader = "[)>\x1e"
                                                    "01\x1d";

bool IsStructuredCarrierMessage(std::string_view text);

// Special values of the code set tables (below 0); 0 to 255 are characters.
enum MaxicodeCode : int16_t {
    kMaxiNone = -1,
    kMaxiEci = -2,
    kMaxiPad = -3,
    kMaxiNumericShift = -4,
    kMaxiShiftA = -20,
    kMaxiShiftB,
    kMaxiShiftC,
    kMaxiShiftD,
    kMaxiShiftE,
    kMaxiLatchA,
    kMaxiLatchB,
    kMaxiTwoShiftA,
    kMaxiThreeShiftA,
    kMaxiLockIn,
};

// The 64 values of each code set, A to E.
extern const int16_t kMaxicodeSets[5][64];

// The codewords of a text: mode 2 or 3 for a structured carrier message,
// mode 4 otherwise, padded to 94. False when the text cannot be encoded.
bool GenerateMaxicodeCodewords(std::string_view text, MaxicodeStream& stream, int* mode = nullptr);

// The 144 codewords in symbol order: primary data and its 10 error
// codewords, secondary data and its 40, interleaved odd and even.
std::array<uint8_t, 144> AddMaxicodeErrorCorrection(const MaxicodeStream& stream);

// The dark modules, rows x columns (1 dark), orientation modules included.
std::vector<uint8_t> PlaceMaxicodeModules(const std::array<uint8_t, 144>& codewords);

} // namespace KelvBarcode
