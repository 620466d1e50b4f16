// The 2 of 5 family: Industrial, Matrix and Interleaved 2 of 5. Digits only,
// an optional check digit (weights 3 and 1 from the right), five elements
// per digit of which two are wide.
#pragma once

#include "render/barcode/implementation.h"

namespace KelvBarcode {

class Industrial2Of5 : public LinearSymbology {
public:
    Industrial2Of5() { m_ratio = 3.0; }
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    void ApplyRatio() override;
    double WidthForLength(int32_t count) const override
    {
        return (m_ratio + (2.0 * m_ratio + 3.0) * count + 6.0) * m_moduleSize;
    }
    // The text with its check digit appended.
    static WideString AppendCheckDigit(const WideString& digits);
    // The five elements of a digit, first in bit 4, a set bit wide.
    static uint32_t DigitPattern(char16_t digit);

protected:
    virtual void DrawDigits(const WideString& digits);
    // A bar (or a space) of a wide or narrow element at the cursor.
    void Bar(bool wide);
    void Space(bool wide);
    // Bars and spaces in turn, from a bar: "w" wide, "n" narrow.
    void DrawElements(const char* elements);
    void AddDigitTexts(const WideString& digits);
};

class Matrix2Of5 : public Industrial2Of5 {
protected:
    void DrawDigits(const WideString& digits) override;
};

class Interleaved2Of5 : public Industrial2Of5 {
protected:
    void DrawDigits(const WideString& digits) override;
};

} // namespace KelvBarcode
