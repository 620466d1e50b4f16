// The bar matrix every symbology encodes into: bar rectangles in
// millimetres (y grows downward) and up to 512 human-readable characters,
// each with the start of its baseline; and its drawing into a monochrome
// raster at a resolution.
#pragma once

#include "render/barcode/barcode_text.h"

#include <array>
#include <cstdint>
#include <vector>

namespace KelvGraphics {
class Raster;
}

namespace KelvBarcode {

// Text locations.
enum TextLocation : int32_t {
    kTextNone = 0,
    kTextAbove = 1,
    kTextBelow = 2,
    kTextAboveEmbedded = 3,
    kTextBelowEmbedded = 4,
};

// Text styles steering the drawing of the human-readable text.
enum TextStyle : int32_t {
    kStyleNone = 0,
    kStylePlain = 1,
    kStyleEanUpc = 2,
    kStylePostal = 3,
};

class Matrix {
public:
    static constexpr uint32_t kMaxCharacters = 512;

    struct Bar {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
        uint8_t flag = 1; // 1 drawn, 0 hidden
    };
    struct Character {
        double x = 0.0;
        double y = 0.0;
        char16_t character = 0;
        uint8_t flag = 1;
    };
    struct Bounds {
        double width = 0.0;
        double height = 0.0;
        double minX = 0.0;
        double minY = 0.0;
    };

    Matrix();

    void AddBar(const Bar& bar) { m_bars.push_back(bar); }
    std::vector<Bar>& Bars() { return m_bars; }
    const std::vector<Bar>& Bars() const { return m_bars; }

    // Appends a character while fewer than 512 are stored and text is
    // enabled; otherwise nothing happens.
    void AddText(char16_t character, double x, double y);
    // The stored characters in order.
    WideString CopyText() const;
    uint32_t GetCharacterCount() const { return m_characterCount; }
    Character& GetCharacter(uint32_t index) { return m_characters[index]; }
    const Character& GetCharacter(uint32_t index) const { return m_characters[index]; }

    // The spans of the bars' right and bottom edges, each running from 0
    // (see the drawing rules): for bars at non-negative coordinates, the
    // right-most and bottom-most edges with minima 0.
    Bounds GetBounds() const;

    double GetFontSize() const { return m_fontSize; }
    void SetFontSize(double millimetres) { m_fontSize = millimetres; }
    const WideString& GetFontFile() const { return m_fontFile; }
    void SetFontFile(const WideString& file) { m_fontFile = file; }
    int32_t GetFontIndex() const { return m_fontIndex; }
    void SetFontIndex(int32_t index) { m_fontIndex = index; }
    bool IsTextEnabled() const { return m_textEnabled; }
    void EnableText(bool enabled) { m_textEnabled = enabled; }

private:
    std::vector<Bar> m_bars;
    std::array<Character, kMaxCharacters> m_characters;
    uint32_t m_characterCount = 0;
    double m_fontSize = 10.0;
    WideString m_fontFile;
    int32_t m_fontIndex = 0;
    bool m_textEnabled = false;
};

// Millimetres to pixels at a resolution, evaluated as v x 72 / 25.4 x (R /
// 72) in that order, so that 0.254 mm at 300 dpi is exactly 3 pixels.
double MillimetresToPixels(double millimetres, double resolution);

// Draws the Matrix into the target (created at the Matrix's size in pixels)
// with text location L and text style S: bars as black lines on white, the
// text (when a font file is set) black on a white box. False when the size
// is not usable (not finite, or above kMaxRasterPixels) or the target cannot
// be created.
bool DrawMatrix(
    KelvGraphics::Raster& target, const Matrix& matrix, int32_t textLocation, int32_t textStyle, double resolution);
// Lays the Matrix out in millimetres for the rotated drawing: text above,
// below or embedded, and the box of a full width and height.
void MeasureMatrix(Matrix& matrix, int32_t textLocation, int32_t textStyle, double resolution, double fullWidth,
    double fullHeight, double insetX, double insetY);
// Draws the laid-out Matrix turned by 0, 90, 180 or 270 degrees.
bool DrawMatrixRotated(
    KelvGraphics::Raster& target, const Matrix& matrix, int32_t rotation, double resolutionX, double resolutionY);
// The angle reduced to 0, 90, 180 or 270; any angle that is not a multiple
// of 90 gives 0.
int32_t NormalizeRotation(int32_t angle);

} // namespace KelvBarcode
