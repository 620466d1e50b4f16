// Codabar: the digits and "-$:/.+" between a start and a stop character
// (A, B, C, D or their alternate names T, N, "*", E), seven elements per
// character and a narrow gap, an optional modulo 16 check character.
#pragma once

#include "render/barcode/implementation.h"

namespace KelvBarcode {

class Codabar : public LinearSymbology {
public:
    bool TakeAttributes(const Barcode& barcode) override;
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    double MinimumModuleSize() const override { return 0.166; }
    double WidthForLength(int32_t) const override { return 0.0; }
    double ExtraWidth() const override { return 4.0 * m_moduleSize; }
    const char16_t* SampleText() const override { return u"1234567890"; }

    // 0-15 for "0"-"9" and "-$:/.+", 16-19 for A-D and their alternate
    // names in either case; -1 for others.
    static int32_t CharacterValue(char16_t c);
    static char16_t ValueCharacter(int32_t value);

private:
    void DrawPattern(char16_t c);

    // Without "startchar" and "stopchar" a symbol starts with A and stops
    // with B.
    char16_t m_startChar = u'A';
    char16_t m_stopChar = u'B';
};

} // namespace KelvBarcode
