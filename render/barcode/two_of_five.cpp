/*
 * Draws the Industrial, Matrix and Interleaved 2 of 5 symbols by moving a cursor along x and
 * adding bars as it goes. Prepare accepts only non-empty text made of digits. Encode runs the
 * Barcode1D step first, can restart the cursor at the quiet zone, appends the check digit when
 * asked, and passes the digits to the virtual DrawDigits. Each DrawDigits override adds the
 * printed digits, then lays out its start pattern, the digit elements and its stop pattern through
 * Bar and Space. A narrow element is one module wide and a wide one is the module times m_ratio.
 */
#include "render/barcode/two_of_five.h"

namespace KelvBarcode {

namespace {

// Each pattern has exactly two set bits: the two wide elements among five.
constexpr uint32_t kDigitPatterns[10]
    = {0b00110, 0b10001, 0b01001, 0b11000, 0b00101, 0b10100, 0b01100, 0b00011, 0b10010, 0b01010};

bool Element(uint32_t pattern, int32_t index)
{
    return (pattern >> (4 - index)) & 1;
}

} // namespace

uint32_t Industrial2Of5::DigitPattern(char16_t digit)
{
    return kDigitPatterns[(digit - u'0') % 10];
}

// From the right the weights run 3, 1, 3 and so on. For 12345 that is 15 + 4 + 9 + 2 + 3 = 33, so
// the check is 7. The outer % 10 turns a sum ending in 0 into a check of 0 rather than 10.
WideString Industrial2Of5::AppendCheckDigit(const WideString& digits)
{
    int32_t sum = 0;
    int32_t weight = 3;
    for (auto it = digits.View().rbegin(); it != digits.View().rend(); ++it) {
        sum += (*it - u'0') * weight;
        weight = 4 - weight;
    }
    WideString completed = digits;
    completed.AppendChar(static_cast<char16_t>(u'0' + (10 - sum % 10) % 10));
    return completed;
}

bool Industrial2Of5::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    // Empty text fails without an error code; only non-digits set kErrorNotDigit.
    if (text.IsEmpty()) {
        return false;
    }
    if (!IsAllDigits(text.c_str())) {
        SetError(error, kErrorNotDigit);
        return false;
    }
    encoded = text;
    return true;
}

bool Industrial2Of5::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    if (!Barcode1D::Encode(text, matrix, error)) {
        return false;
    }
    // Moving the cursor to the quiet zone puts the first bar at m_quietZone. A quiet zone of 2
    // gives a first bar at x 2.
    if (m_oldVersion) {
        m_cursorX = m_quietZone;
    }
    // The check digit is appended here, at draw time, so the printed digits include it too.
    DrawDigits(m_checkChar ? AppendCheckDigit(EncodedText()) : EncodedText());
    return true;
}

void Industrial2Of5::ApplyRatio()
{
    // A ratio outside 2 to 3 becomes 2. A ratio of 3.5 is replaced by 2.0, while 2.1 is kept.
    if (m_ratio < 2.0 || m_ratio > 3.0) {
        m_ratio = 2.0;
    }
}

void Industrial2Of5::Bar(bool wide)
{
    const double width = wide ? m_moduleSize * m_ratio : m_moduleSize;
    AddBar(width, 0.0);
    m_cursorX += width;
}

void Industrial2Of5::Space(bool wide)
{
    m_cursorX += wide ? m_moduleSize * m_ratio : m_moduleSize;
}

void Industrial2Of5::AddDigitTexts(const WideString& digits)
{
    for (char16_t c : digits.View()) {
        AddPlainText(c);
    }
}

void Industrial2Of5::DrawElements(const char* elements)
{
    // Even positions are bars and odd ones spaces, so every element string starts with a bar.
    for (int32_t i = 0; elements[i]; ++i) {
        const bool wide = elements[i] == 'w';
        if (i % 2 == 0) {
            Bar(wide);
        } else {
            Space(wide);
        }
    }
}

void Industrial2Of5::DrawDigits(const WideString& digits)
{
    AddDigitTexts(digits);
    DrawElements("wnwnnn");
    // Industrial 2 of 5 carries a digit only in its five bars, each followed by a narrow space.
    for (char16_t c : digits.View()) {
        const uint32_t pattern = DigitPattern(c);
        for (int32_t k = 0; k < 5; ++k) {
            Bar(Element(pattern, k));
            Space(false);
        }
    }
    DrawElements("wnnnw");
}

void Matrix2Of5::DrawDigits(const WideString& digits)
{
    AddDigitTexts(digits);
    DrawElements("wnnnnn");
    for (char16_t c : digits.View()) {
        const uint32_t pattern = DigitPattern(c);
        for (int32_t k = 0; k < 5; ++k) {
            // Matrix 2 of 5 alternates bar and space inside the digit's five elements, so both
            // carry the pattern. A narrow space then separates the digits.
            if (k % 2 == 0) {
                Bar(Element(pattern, k));
            } else {
                Space(Element(pattern, k));
            }
        }
        Space(false);
    }
    DrawElements("wnnnn");
}

void Interleaved2Of5::DrawDigits(const WideString& digits)
{
    AddDigitTexts(digits);
    WideString even;
    // An odd count gets a leading 0 so the digits pair up. The texts were added before this, so
    // the 0 is not printed.
    if (digits.Length() % 2 == 1) {
        even.AppendChar(u'0');
    }
    even.Append(digits.View());
    DrawElements("nnnn");
    for (int32_t i = 0; i + 1 < even.Length(); i += 2) {
        // The first digit of a pair sets the five bars' widths and the second sets the five spaces
        // between them.
        const uint32_t bars = DigitPattern(even[i]);
        const uint32_t spaces = DigitPattern(even[i + 1]);
        for (int32_t k = 0; k < 5; ++k) {
            Bar(Element(bars, k));
            Space(Element(spaces, k));
        }
    }
    DrawElements("wnn");
}

} // namespace KelvBarcode
