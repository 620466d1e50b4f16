// EAN-13, EAN-8, UPC-A and UPC-E: digit strings with a check digit, drawn
// with the number sets L, G and R and their guards, the bars of the digits
// 1, 2, 7 and 8 corrected by a thirteenth of a module as the standard
// recommends. UPCA is the base of the four: the full length and the start
// of the human-readable digits of a half are its own operations.
#pragma once

#include "render/barcode/implementation.h"

namespace KelvBarcode {

// Checks a text for a symbology of the full length n (check digit
// included) and completes it: n - 1 digits get their check digit. 4802 too
// short, 4803 too long, 4804 a non-digit, 4805 a wrong check digit.
bool CheckEanDigits(const WideString& text, int32_t length, WideString& completed, Error* error);
// The standard check digit of the digits (weights 3, 1, ... from the right).
int32_t EanCheckDigit(std::u16string_view digits);

class UPCA : public LinearSymbology {
public:
    UPCA();
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    const char16_t* SampleText() const override { return u"01110000111"; }
    double MinimumModuleSize() const override { return 0.01; }
    int32_t GetTextStyle() const override { return kStyleEanUpc; }
    int32_t DefaultTextLocation() const override { return kTextBelowEmbedded; }
    double WidthForLength(int32_t) const override { return (GetLength() + 11) * m_moduleSize; }
    double ExtraWidth() const override { return 21.0 * m_moduleSize; }

    virtual int32_t GetLength() const { return 12; }
    // Where the text of the first digit of a half starts: the bars' extent
    // plus two modules.
    virtual double TextStart() const { return m_extentX + 2.0 * m_moduleSize; }

protected:
    enum NumberSet { kSetL, kSetG, kSetR };
    // Bits n - 1 down to 0: runs of ones are bars (height h, 0 the default),
    // runs of zeros spaces; adjustment a widens each bar and narrows each
    // space, so that the pattern keeps its width.
    void DrawModulePattern(int32_t bits, uint32_t pattern, double adjustment, double height);
    void DrawDigit(char16_t digit, NumberSet set, double height);
    // The digits of one half after its guard: set R for the right half,
    // else L or G by the digit's bit in `parity`; the digits whose bit is set
    // in `texts` get their text (TextStart, then 7 modules apart), those in
    // `tall` the guard height. The first digit has the highest bit.
    void DrawHalf(std::u16string_view digits, bool right, uint32_t parity, uint32_t texts, uint32_t tall);
    double GuardHeight() const { return m_size + 5.0 * m_moduleSize; }
    void AddDigitText(char16_t digit, double x);
    bool TextPlaced() const { return GetTextLocation() != kTextNone; }
};

class EAN13 : public UPCA {
public:
    bool TakeAttributes(const Barcode& barcode) override;
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    const char16_t* SampleText() const override { return u"123456789012"; }
    double ExtraWidth() const override { return 10.5 * m_moduleSize; }
    int32_t GetLength() const override { return 13; }

private:
    bool m_wmn = false;
};

class EAN8 : public UPCA {
public:
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    const char16_t* SampleText() const override { return u"1234567"; }
    double ExtraWidth() const override { return 0.0; }
    int32_t GetLength() const override { return 8; }
};

class UPCE : public UPCA {
public:
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    // The six UPC-E digits of a 12-digit UPC-A number of number system 0;
    // false when it cannot be compressed.
    static bool IsCompressible(std::u16string_view number, std::u16string& compressed);
};

} // namespace KelvBarcode
