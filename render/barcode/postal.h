// The postal symbologies: Postnet (tall and short bars) and the four-state
// codes KIX, Royal Mail and Australia Post. Their geometry is fixed in
// millimetres: the module, ratio and quiet-zone rules do not apply.
#pragma once

#include "render/barcode/implementation.h"

#include <array>
#include <string>

namespace KelvBarcode {

class PostalCode : public LinearSymbology {
public:
    bool IsPostalCode() const override { return true; }
    double MinimumModuleSize() const override { return 0.0; }
    int32_t GetTextStyle() const override { return kStylePostal; }
    double WidthForLength(int32_t) const override { return 0.0; }

protected:
    void AddPostalText(char16_t c, double barHeight);
};

class Postnet : public PostalCode {
public:
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    double WidthForLength(int32_t count) const override { return count * 1.2 + 0.5; }
    const char16_t* SampleText() const override { return u"12345-6789-01"; }
    static int32_t CheckDigit(std::u16string_view digits);

private:
    void DrawBits(uint32_t pattern);
    void DrawBar(bool full);
};

// The bars of the four-state codes, with the cursor y as the top line.
class FourStateCode : public PostalCode {
public:
    enum BarState : uint8_t { kFull = 0, kAscender = 1, kDescender = 2, kTracker = 3 };

protected:
    FourStateCode(double full, double ascender, double tracker, double width, double gap);
    void DrawState(uint8_t state);
    void DrawFullBar();
    void DrawAscender();
    void DrawDescender();
    void DrawTracker();

    double m_fullHeight;
    double m_ascenderHeight;
    double m_trackerHeight;
    double m_barWidth;
    double m_gap;

private:
    void DrawSpan(double top, double height);
};

// The four bar states of a character "0"-"9", "A"-"Z" of the table shared
// by KIX and Royal Mail; false for other characters.
bool FourStateBars(char16_t c, std::array<uint8_t, 4>& bars);

class KIX : public FourStateCode {
public:
    KIX();
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
};

class RoyalMail : public FourStateCode {
public:
    RoyalMail();
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    const char16_t* SampleText() const override { return u"AA12BB3CC"; }
    // Whether the text has the shape of a postcode.
    static bool MatchFormat(std::u16string_view text);
    static char16_t CheckCharacter(std::u16string_view text);
};

class AustPost : public FourStateCode {
public:
    AustPost();
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    int32_t DefaultTextLocation() const override { return kTextAbove; }
    const char16_t* SampleText() const override { return u"5956439111ABA 9"; }

    // The bar states (0 full, 1 ascender, 2 descender, 3 tracker) of the
    // text; the first code met is left in the error.
    static std::string BuildBars(std::u16string_view text, Error* error);
    // The generator polynomial of the parity symbols, constant term first,
    // computed in GF(64).
    static std::array<uint8_t, 5> Generator();
};

} // namespace KelvBarcode
