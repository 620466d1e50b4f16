// Code 39 and its full-ASCII extension: nine elements per character, three
// of them wide, "*" as start and stop, an optional modulo 43 check
// character.
#pragma once

#include "render/barcode/implementation.h"

namespace KelvBarcode {

class Code39 : public LinearSymbology {
public:
    Code39() { m_ratio = 3.0; }
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    void ApplyRatio() override;
    double WidthForLength(int32_t count) const override;
    double RatioAllowance() const override { return (m_ratio - 2.0 / 3.0) * 4.0 / 27.0 * m_moduleSize; }

    // The Code 39 characters drawn between the start and stop characters.
    virtual WideString ComposeText(const WideString& text) const;
    // The value (0 to 42) of a Code 39 data character, -1 for others.
    static int32_t CharacterValue(char16_t c);
    // The modulo 43 check character of the composed characters.
    static char16_t CheckCharacter(std::u16string_view composed);
    // Nine elements, first in bit 8, a set bit wide; 0 for no character.
    static uint32_t GetPattern(char16_t c);

protected:
    // Draws one character and the one-module gap after it.
    void DrawCharacter(char16_t c);
};

class ExtendedCode39 : public Code39 {
public:
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    WideString ComposeText(const WideString& text) const override;
};

} // namespace KelvBarcode
