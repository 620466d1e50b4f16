// The barcode library of the form controls: a barcode object with the calls
// the barcode control makes (text, font, type, module width, ratio, text
// alignment, check digits, rotation, build, resolution, draw), built on
// libzint.
//
// Type codes are positions in the list of symbology names (BarcodeTypeNames);
// each code maps to a zint symbol through an explicit table, never by
// passing the number on, since zint numbers some symbols differently. Codes
// without a zint symbol make the build fail. The text is the form's text; a
// character that code page 1252 lacks fails the build instead of becoming
// "?". The built symbol is drawn from zint's vector output onto a device
// context, its human-readable text in the font given to SetLogFont.
#pragma once

#include "platform/gdi/device_context.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct zint_symbol;

// Results of Check, CalcCD, Create and Draw besides 0 (success).
inline constexpr int BC_ERROR_NO_SYMBOL = 1; // the type has no symbol here
inline constexpr int BC_ERROR_CHARACTER = 2; // a character outside code page 1252
inline constexpr int BC_ERROR_EMPTY = 3; // no text
inline constexpr int BC_ERROR_DATA = 4; // the symbology cannot encode the text
inline constexpr int BC_ERROR_NOT_BUILT = 5; // Draw before a successful Create

// The symbology names; a name's position is its type code.
const std::vector<std::u16string_view>& BarcodeTypeNames();
// The code of a name (blanks trimmed, compared case-insensitively); a name
// not in the list gives 55 (PDF417).
int GetBarcodeTypeCode(std::u16string_view name);
// The code of a name as GetBarcodeTypeCode finds it; -1 for a name not in
// the list.
int FindBarcodeTypeCode(std::u16string_view name);
// Whether the type has a zint symbol here: a type without one ("None",
// "UPC25", "CODABLOCK-E"...) never builds, and its control draws nothing.
bool IsBarcodeTypeDrawn(int type);

class CBarcodeLib {
public:
    CBarcodeLib();
    ~CBarcodeLib();
    CBarcodeLib(const CBarcodeLib&) = delete;
    CBarcodeLib& operator=(const CBarcodeLib&) = delete;

    void SetText(std::u16string_view text) { m_text = text; }
    // Height in points (positive), escapement and face are used.
    void SetLogFont(const pgdi::LOGFONT& font) { m_font = font; }
    void SetPrintText(bool show, bool above);
    void SetBCType(int type) { m_type = type; }
    // The narrowest bar in micrometres as a whole number text; empty or a
    // text without a positive number: the symbol fills the rectangle.
    void SetModWidth(std::string_view micrometres);
    void SetFormat(std::string_view format) { m_format = format; }
    // "1B:2B:1S:2S" for the symbologies of two bar widths, else empty.
    static std::string GetRatioHint(int type);
    // Kept: zint draws every symbology with its standard ratio.
    void SetRatio(std::string_view ratio) { m_ratio = ratio; }
    const std::string& GetRatio() const { return m_ratio; }
    // 0 the library's default, 1 left, 2 right, 3 centre.
    void SetTextAlignment(int alignment) { m_textAlignment = alignment; }
    void SetGuardWidth(int width) { m_guardWidth = width; }
    void SetMustFit(bool mustFit) { m_mustFit = mustFit; }
    // 1 adds the symbology's optional check digit.
    void SetCDMethod(int method) { m_cdMethod = method; }
    void SetMirror(bool mirror) { m_mirror = mirror; }
    // k turns the symbol k × 90° anticlockwise.
    void SetRotation(int rotation) { m_rotation = ((rotation % 4) + 4) % 4; }

    // Check: type and text can be encoded at all; CalcCD: nothing more to do
    // (zint adds the check digits); Create: builds the symbol. Each returns
    // 0 or a BC_ERROR_ code.
    int Check();
    int CalcCD() { return 0; }
    int Create();
    bool IsBuilt() const { return m_built; }
    // Why the last build failed (empty after success).
    const std::string& GetErrorText() const { return m_error; }

    std::u16string GetText() const { return m_text; }
    void SetDPI(int x, int y);
    // Draws the built symbol into the rectangle (logical units of dc),
    // clipped to it; 0 on success.
    int Draw(pgdi::DeviceContext& dc, const pgdi::RECT& rect);

    // The symbol's bars and modules as rectangles of the rectangle given to
    // Draw (device-independent check of the geometry; empty unless built).
    std::vector<pgdi::RECT> BarRects(const pgdi::RECT& rect) const;

private:
    struct Placement;
    Placement Place(const pgdi::RECT& rect) const;
    // The height of the human-readable text's font on the device.
    double TextPixels() const;
    int Fail(int code, std::string text);

    std::u16string m_text;
    pgdi::LOGFONT m_font;
    bool m_showText = false;
    int m_type = 0;
    double m_moduleMicrons = 0;
    std::string m_format;
    std::string m_ratio;
    int m_textAlignment = 0;
    int m_guardWidth = 0;
    bool m_mustFit = true;
    int m_cdMethod = 0;
    bool m_mirror = false;
    int m_rotation = 0;
    int m_dpiX = 96;
    int m_dpiY = 96;
    bool m_built = false;
    bool m_matrix = false;
    std::string m_error;
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> m_symbol;
};
