// The symbology interface and the bases of the linear and two-dimensional
// families. A symbology takes a barcode's attributes, checks and completes a
// text, encodes it into a Matrix and renders it into a raster. Lengths are
// millimetres; font sizes given by callers are points.
#pragma once

#include "render/barcode/barcode.h"
#include "render/barcode/matrix.h"

#include <cstdint>
#include <memory>

namespace KelvGraphics {
class Raster;
}

namespace KelvBarcode {

// The mark generator of the mark (OMR) symbologies.
class KvOMRBase {
public:
    virtual ~KvOMRBase() = default;
    virtual bool AcceptsRequest() = 0;
    virtual bool Evaluate(Error* error) = 0;
    virtual const WideString& MarkText() const = 0;
    virtual int32_t InsertBits(int32_t flag) = 0;
};

class Implementation {
public:
    Implementation() = default;
    Implementation(const Implementation&) = delete;
    Implementation& operator=(const Implementation&) = delete;
    virtual ~Implementation();

    // Reads the barcode's attributes; false when one has the wrong type or
    // a value out of its limits.
    virtual bool TakeAttributes(const Barcode& barcode) = 0;
    virtual bool IsTwoDimensional() const { return false; }
    virtual bool CanDrawBars(const WideString& text) = 0;
    // Checks the text and hands back the text to encode.
    virtual bool Prepare(const WideString& text, WideString& encoded, Error* error) = 0;
    // Encodes and draws into the target at the resolution (dpi); the size
    // drawn, in millimetres, goes to width and height.
    virtual bool RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
        double& height, double resolution, int32_t angle);
    virtual bool RenderRotatedToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error,
        double resolutionX, double resolutionY, int32_t angle, uint8_t flag);
    virtual bool Encode(const WideString& text, Matrix& matrix, Error* error) = 0;
    virtual bool EncodeWithMarks(Matrix& matrix, Error* error, WideString& text);
    virtual void SetFontSize(double points) = 0;
    virtual void SetFontFile(const WideString& file) = 0;
    virtual void SetFontIndex(int32_t index) = 0;
    virtual void LayoutForBox(Matrix& matrix, double resolution) = 0;
    virtual int32_t MarkHelperQuery(int32_t flag);
    virtual bool IsFixedGeometry() const { return false; }
    virtual const char16_t* SampleText() const = 0;
    virtual void ModuleSizeToFit(
        const WideString& text, double width, double height, double& module, double& outHeight);
    virtual void AdjustParameters(const WideString& text) = 0;
    virtual double MinimumModuleSize() const = 0;
    virtual double GetModuleSize() const { return 0.0; }
    virtual int32_t GetTextLocation() const { return kTextNone; }
    virtual int32_t GetTextStyle() const { return kStyleNone; }

    void SetRotation(int32_t angle) { m_rotation = NormalizeRotation(angle); }
    int32_t GetRotation() const { return m_rotation; }
    double GetFontSize() const { return m_fontSize; }
    const WideString& GetFontFile() const { return m_fontFile; }
    int32_t GetFontIndex() const { return m_fontIndex; }
    void SetMarkGenerator(std::unique_ptr<KvOMRBase> generator) { m_markGenerator = std::move(generator); }
    KvOMRBase* GetMarkGenerator() const { return m_markGenerator.get(); }
    // The bar height (linear) or the module size (two-dimensional).
    double GetSize() const { return m_size; }
    void SetSize(double size) { m_size = size; }

protected:
    // A Matrix with the symbology's font, text enabled.
    void SetUpMatrix(Matrix& matrix) const;

    int32_t m_rotation = 0;
    double m_fontSize = 0.0;
    WideString m_fontFile;
    int32_t m_fontIndex = 0;
    std::unique_ptr<KvOMRBase> m_markGenerator;
    double m_size = 10.0;
};

// A linear, postal or mark symbology was given a text longer than
// Barcode1D::kMaxTextLength.
inline constexpr int32_t kErrorLinearTextTooLong = 4817;

// The base of the linear, postal and mark symbologies: the common settings,
// the rules that keep them consistent and the bar cursor.
class Barcode1D : public Implementation {
public:
    // Texts longer than this are refused (kErrorLinearTextTooLong, with a
    // text saying so) before encoding, whatever the symbology.
    static constexpr int32_t kMaxTextLength = 256;

    bool TakeAttributes(const Barcode& barcode) override;
    bool CanDrawBars(const WideString&) override { return true; }
    // The base steps of every linear encoding: Prepare, AdjustParameters,
    // the cursor reset. Families call it first and encode what Prepare
    // handed back (EncodedText()).
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    void SetFontSize(double points) override;
    void SetFontFile(const WideString& file) override { m_fontFile = file; }
    void SetFontIndex(int32_t index) override { m_fontIndex = index; }
    void LayoutForBox(Matrix& matrix, double resolution) override;
    bool IsFixedGeometry() const override { return IsPostalCode(); }
    const char16_t* SampleText() const override { return u"123456"; }
    void ModuleSizeToFit(
        const WideString& text, double width, double height, double& module, double& outHeight) override;
    void AdjustParameters(const WideString& text) override;
    double MinimumModuleSize() const override { return 0.191; }
    double GetModuleSize() const override { return m_moduleSize; }
    int32_t GetTextLocation() const override;
    int32_t GetTextStyle() const override { return kStylePlain; }

    virtual bool IsPostalCode() const { return false; }
    virtual void ApplyMinimumModule();
    virtual void ApplyMinimumHeight(int32_t count);
    virtual void ApplyQuietZone();
    virtual void ApplyInterCharSpacing();
    virtual void ApplyRatio();
    virtual double WidthForLength(int32_t count) const = 0;
    virtual double RatioAllowance() const { return 0.0; }
    virtual int32_t DefaultTextLocation() const { return kTextBelow; }
    virtual double ExtraWidth() const { return 0.0; }

    // Appends a bar at the cursor (height 0: the default bar height; a
    // negative height grows upward from the cursor line).
    void AddBar(double width, double height);

    double GetQuietZone() const { return m_quietZone; }
    double GetRatio() const { return m_ratio; }
    double GetInterCharSpacing() const { return m_interCharSpacing; }
    bool GetCheckChar() const { return m_checkChar; }
    bool GetPrintText() const { return m_printText; }
    bool GetOldVersion() const { return m_oldVersion; }
    void SetModuleSize(double module) { m_moduleSize = module; }
    void SetRatio(double ratio) { m_ratio = ratio; }
    void SetCheckChar(bool on) { m_checkChar = on; }
    double GetCursorX() const { return m_cursorX; }
    double GetExtentX() const { return m_extentX; }
    double GetExtentY() const { return m_extentY; }

protected:
    // The text Prepare handed back during the last Encode.
    const WideString& EncodedText() const { return m_encoded; }
    // Adds one character of plain text (style 1) when the text is placed.
    void AddPlainText(char16_t character);

    double m_insetX = 0.0;
    double m_insetY = 0.0;
    double m_fullWidth = 0.0;
    double m_fullHeight = 0.0;
    double m_quietZone = 0.0;
    double m_moduleSize = 0.0191;
    double m_interCharSpacing = 0.0;
    double m_ratio = 2.0;
    int32_t m_textLocation = kTextNone;
    bool m_printText = false;
    bool m_checkChar = false;
    bool m_oldVersion = false;
    // The bar cursor.
    Matrix* m_target = nullptr;
    double m_extentX = 0.0;
    double m_extentY = 0.0;
    double m_cursorX = 0.0;
    double m_cursorY = 0.0;
    double m_defaultBarHeight = 0.0;
    WideString m_encoded;
};

// The base of the concrete linear classes: none of them raises its bar
// height for the length of the text.
class LinearSymbology : public Barcode1D {
public:
    void ApplyMinimumHeight(int32_t) override { }
};

// The base of the two-dimensional symbologies.
class Barcode2D : public Implementation {
public:
    bool TakeAttributes(const Barcode&) override { return true; }
    bool IsTwoDimensional() const override { return true; }
    // A text with a unit above 255 is refused with 4790.
    bool Prepare(const WideString& text, WideString& encoded, Error* error) override;
    // Prepare, then CanDrawBars (4791 when it refuses).
    bool Encode(const WideString& text, Matrix& matrix, Error* error) override;
    void SetFontSize(double) override { }
    void SetFontFile(const WideString& file) override { m_fontFile = file; }
    void SetFontIndex(int32_t) override { }
    void LayoutForBox(Matrix&, double) override { }
    const char16_t* SampleText() const override { return u"123456"; }
    void AdjustParameters(const WideString&) override { }

protected:
    // The shared first step of the families: Encode, then the Matrix
    // becomes the target.
    bool BeginEncode(const WideString& text, Matrix& matrix, Error* error);
    Matrix* m_target = nullptr;
};

// Reads a typed attribute into value when present: false when present with
// another type code.
bool ReadReal(const Barcode& barcode, const char16_t* name, double& value);
bool ReadBool(const Barcode& barcode, const char16_t* name, bool& value);
bool ReadChar(const Barcode& barcode, const char16_t* name, uint8_t& value);
bool ReadInt(const Barcode& barcode, const char16_t* name, int32_t& value);
// Sets the error's code (and its text, when given).
void SetError(Error* error, int32_t code, const char16_t* text = nullptr);

} // namespace KelvBarcode
