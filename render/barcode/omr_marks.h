// The OMR mark generator: a small language of mark functions ("1", "0",
// "firstpage", "seq4", "ins2", "evenparity", ... joined by "/", "&" and "|")
// turned into up to 32 marks switched on or off for the document state of
// the page being printed.
#pragma once

#include "render/barcode/implementation.h"

#include <array>
#include <cstdint>

namespace KelvBarcode {

inline constexpr int32_t kErrorOmrTooManyMarks = 4812;
inline constexpr int32_t kErrorOmrSecondAnd = 4813;
inline constexpr int32_t kErrorOmrSecondOr = 4814;
inline constexpr int32_t kErrorOmrUnknownFunction = 4815;
inline constexpr int32_t kErrorOmrSequence = 4816;

inline constexpr int kOmrMaxMarks = 32;
inline constexpr int kOmrMaxName = 63;

enum OmrFunctionKind : int32_t {
    kOmrNone = 0,
    kOmrOff = 1,
    kOmrOn = 2,
    kOmrFirstPage = 3,
    kOmrNotFirstPage = 4,
    kOmrLastPage = 5,
    kOmrNotLastPage = 6,
    kOmrSequence = 7,
    kOmrInsert = 8,
    kOmrEvenParity = 9,
    kOmrOddParity = 10,
    kOmrLiteral = 11,
    kOmrFirstSheet = 12,
    kOmrNotFirstSheet = 13,
    kOmrLastSheet = 14,
    kOmrNotLastSheet = 15,
    kOmrNoSecond = 16,
};

enum OmrCombination : int32_t { kOmrSingle = 16, kOmrAnd = 17, kOmrOr = 18 };

// The document state the marks describe.
struct OmrDocumentState {
    int64_t sequenceCounter = 0;
    int32_t pageNumber = 0; // 1-based; 0 when unknown
    bool lastPage = false;
    int32_t sheetInEnvelope = 0;
    bool lastSheet = false;
};

class OMRMarkGenerator final : public KvOMRBase {
public:
    struct Function {
        std::u16string name;
        int32_t kind = kOmrNone;
        bool on = false;
        int64_t parameter = 0; // sequence weight or insert mask
    };
    struct Mark {
        std::array<Function, 2> functions;
        int32_t combination = kOmrSingle;
        bool literal = false;
        std::u16string literalText;
        bool on = false;
    };

    // Reads the generator's attributes; false for a wrong type.
    bool TakeAttributes(const Barcode& barcode);
    bool AcceptsRequest() override { return true; }
    bool Evaluate(Error* error) override;
    const WideString& MarkText() const override;
    int32_t InsertBits(int32_t flag) override;

    // The marks first to last packed into bits: the first mark highest, or
    // lowest with the bit order set. 64-bit: 32 marks of any on value.
    int64_t MarkBits(int first, int last) const;

    void SetDocumentState(const OmrDocumentState& state) { m_state = state; }
    const OmrDocumentState& GetDocumentState() const { return m_state; }
    void SetBitOrder(bool lowFirst) { m_lowFirst = lowFirst; }
    void SetFunctions(std::u16string_view text) { m_functions.assign(text); }
    int32_t GetOnValue() const { return m_onValue; }
    int32_t GetOffValue() const { return m_offValue; }
    int32_t GetInsertMask() const { return m_insertMask; }
    void SetInsertMask(int32_t mask) { m_insertMask = mask; }
    int GetLastMark() const { return m_lastMark; }
    const Mark& GetMark(int index) const { return m_marks[index]; }

private:
    bool Parse(Error* error);
    bool EvaluateFunction(Mark& mark, Function& function, Error* error);

    std::u16string m_functions;
    int32_t m_onValue = 1;
    int32_t m_offValue = 0;
    int32_t m_insertMask = 0;
    int32_t m_sequenceStart = 0;
    int32_t m_sequenceHigh = 0;
    int32_t m_sequenceOrder = 0;
    OmrDocumentState m_state;
    int m_lastMark = -1;
    int64_t m_packed = 0;
    bool m_lowFirst = false;
    bool m_evaluated = false;
    std::array<Mark, kOmrMaxMarks> m_marks;
    mutable WideString m_text;
};

} // namespace KelvBarcode
