// Code 128 with an automatic choice of the code sets A, B and C, and EAN 128
// (GS1-128), which writes FNC1 after the start symbol and reads the text
// unit 241 as FNC1. Text units 0 to 126 are data, 241 FNC1, 244 FNC4.
#pragma once

#include "render/barcode/implementation.h"

#include <vector>

namespace KelvBarcode {

class Code128 : public LinearSymbology {
public:
    enum CodeSet : int32_t { kSetNone = 0, kSetA = 1, kSetB = 2, kSetC = 3 };
    static constexpr char16_t kFnc1 = 241;
    static constexpr char16_t kFnc4 = 244;

    Code128();
    bool TakeAttributes(const Barcode& barcode) override;
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    // The module is never raised to the minimum.
    void ApplyMinimumModule() override { }
    double WidthForLength(int32_t count) const override
    {
        return ((count + (m_isEan ? 1 : 0)) * 11 + 35) * m_moduleSize;
    }

    // A when a lower-case character follows a control character in the
    // text from the position on, else B.
    static CodeSet ChooseSetAB(std::u16string_view text, size_t from);
    // The symbol values of the last encoding, start to stop.
    const std::vector<int32_t>& GetSymbols() const { return m_symbols; }

protected:
    void DrawSymbol(int32_t value);
    void EncodeCharacter(char16_t c, CodeSet set);
    CodeSet StartOrSwitch(CodeSet current, CodeSet wanted);
    // Draws digit pairs from i while two digits follow; a single digit left
    // switches to A or B and is drawn there. Answers the next position.
    size_t DrawPairs(std::u16string_view text, size_t i, CodeSet& set);

    bool m_isEan = false;
    bool m_forceCodeB = false;
    int32_t m_fixedSet = kSetNone;
    int32_t m_weight = 1;
    int32_t m_total = 0;
    std::vector<int32_t> m_symbols;
};

class EAN128 : public Code128 {
public:
    EAN128() { m_isEan = true; }
};

} // namespace KelvBarcode
