/*
 * Holds the shared behaviour of the symbology bases: reading typed attributes, reporting errors,
 * rendering an encoded Matrix into a raster, and the rules that keep linear settings consistent. A
 * linear Encode checks the text length, lets the family's Prepare produce the text to draw, and
 * raises the settings to their minimums in AdjustParameters. It then resets the bar cursor that
 * AddBar reads, and the family draws after that. Two-dimensional encoding only checks the text and
 * binds the Matrix.
 */
#include "render/barcode/implementation.h"

#include "render/graphics/raster.h"

#include <cmath>

namespace KelvBarcode {

namespace {

// A real read from a document is finite and within its limits.
bool Within(double value, double low, double high)
{
    // Both limits are inclusive; NaN and infinities are refused whatever the limits.
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

template <typename T>
bool ReadValue(const Barcode& barcode, const char16_t* name, T& value, bool (Value::*get)(T&) const)
{
    const Attribute* attribute = barcode.FindAttribute(name);
    // An absent attribute counts as success and leaves value as it was, so the caller's default
    // stands; a present one succeeds only if the typed getter accepts it.
    return !attribute || (attribute->GetValue().*get)(value);
}

bool ReadReal(const Barcode& barcode, const char16_t* name, double& value)
{
    return ReadValue(barcode, name, value, &Value::GetReal);
}

bool ReadBool(const Barcode& barcode, const char16_t* name, bool& value)
{
    return ReadValue(barcode, name, value, &Value::GetBool);
}

bool ReadChar(const Barcode& barcode, const char16_t* name, uint8_t& value)
{
    return ReadValue(barcode, name, value, &Value::GetChar);
}

bool ReadInt(const Barcode& barcode, const char16_t* name, int32_t& value)
{
    return ReadValue(barcode, name, value, &Value::GetInt);
}

void SetError(Error* error, int32_t code, const char16_t* text)
{
    // With no error object the call does nothing; a null text changes only the code and keeps the
    // existing text.
    if (!error) {
        return;
    }
    error->code = code;
    if (text) {
        error->text.Assign(text);
    }
}

// --- Implementation ---------------------------------------------------------

Implementation::~Implementation() = default;

void Implementation::SetUpMatrix(Matrix& matrix) const
{
    matrix.SetFontSize(m_fontSize);
    matrix.SetFontFile(m_fontFile);
    matrix.SetFontIndex(m_fontIndex);
    matrix.EnableText(true);
}

bool Implementation::RenderToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error, double& width,
    double& height, double resolution, int32_t angle)
{
    // Zeroed first, so any failure reports a size of 0.
    width = 0.0;
    height = 0.0;
    Matrix matrix;
    SetUpMatrix(matrix);
    if (!Encode(text, matrix, error)) {
        return false;
    }
    SetRotation(angle);
    const bool drawn = DrawMatrix(target, matrix, GetTextLocation(), GetTextStyle(), resolution);
    if (drawn) {
        // Pixels back to millimetres: 600 pixels at 300 dpi is 2 inches, which is 50.8 mm.
        width = target.GetWidth() * 25.4 / resolution;
        height = target.GetHeight() * 25.4 / resolution;
    }
    return drawn;
}

bool Implementation::RenderRotatedToRaster(const WideString& text, KelvGraphics::Raster& target, Error* error,
    double resolutionX, double resolutionY, int32_t angle, uint8_t /*flag*/)
{
    Matrix matrix;
    SetUpMatrix(matrix);
    if (!Encode(text, matrix, error)) {
        return false;
    }
    SetRotation(angle);
    // Measured with no box and no insets, at the horizontal resolution only; unlike
    // RenderToRaster, this method does not report the size drawn.
    MeasureMatrix(matrix, GetTextLocation(), GetTextStyle(), resolutionX, 0.0, 0.0, 0.0, 0.0);
    return DrawMatrixRotated(target, matrix, m_rotation, resolutionX, resolutionY);
}

bool Implementation::EncodeWithMarks(Matrix& matrix, Error* error, WideString& text)
{
    if (!m_markGenerator || !m_markGenerator->AcceptsRequest() || !m_markGenerator->Evaluate(error)) {
        return false;
    }
    text = m_markGenerator->MarkText();
    // When the symbology cannot draw this text, the call still succeeds and the Matrix is left
    // untouched.
    if (CanDrawBars(text)) {
        return Encode(text, matrix, error);
    }
    return true;
}

int32_t Implementation::MarkHelperQuery(int32_t flag)
{
    return m_markGenerator ? m_markGenerator->InsertBits(flag) : 0;
}

void Implementation::ModuleSizeToFit(const WideString&, double, double, double& module, double& outHeight)
{
    module = 0.0;
    outHeight = 0.0;
}

// --- Barcode1D --------------------------------------------------------------

bool Barcode1D::TakeAttributes(const Barcode& barcode)
{
    // Settings read from documents are checked against the library's limits;
    // a value outside them refuses the whole set like a wrong type does.
    struct RealSetting {
        const char16_t* name;
        double* field;
        double low;
        double high;
    };
    const RealSetting settings[] = {
        {attr::kModuleSize, &m_moduleSize, kMinModuleSize, kMaxModuleSize},
        {attr::kHeight, &m_size, 0.0, kMaxHeight},
        {attr::kQuietZone, &m_quietZone, 0.0, kMaxQuietZone},
        {attr::kWideToNarrow, &m_ratio, 0.0, kMaxRatio},
        {attr::kInterCharSpacing, &m_interCharSpacing, 0.0, kMaxQuietZone},
    };
    for (const RealSetting& setting : settings) {
        double value = *setting.field;
        // Each value is read into a copy and written back only when it reads and lies within its
        // limits. The loop stops at the first refusal, and settings before it keep their new
        // values.
        if (!ReadReal(barcode, setting.name, value) || !Within(value, setting.low, setting.high)) {
            return false;
        }
        *setting.field = value;
    }
    if (!ReadBool(barcode, attr::kPrintText, m_printText)) {
        return false;
    }
    if (const Attribute* location = barcode.FindAttribute(attr::kTextLocation)) {
        // The value is taken as text whatever its type; a text that matches none of the names sets
        // kTextNone, replacing any earlier location.
        const char16_t* text = location->GetValue().GetText().c_str();
        const char16_t* names[] = {attr::kAbove, attr::kBelow, attr::kAboveEmbedded, attr::kBelowEmbedded};
        m_textLocation = kTextNone;
        for (int32_t i = 0; i < 4; ++i) {
            if (CompareNoCase(text, names[i]) == 0) {
                // The position in names plus one: Above gives 1 and BelowEmbedded gives 4; case is
                // ignored.
                m_textLocation = i + 1;
            }
        }
    }
    if (!ReadBool(barcode, attr::kCheckChar, m_checkChar) || !ReadBool(barcode, attr::kOldVer, m_oldVersion)) {
        return false;
    }
    for (double* field : {&m_insetX, &m_insetY, &m_fullWidth, &m_fullHeight}) {
        const char16_t* name = field == &m_insetX ? attr::kInsetX
            : field == &m_insetY                  ? attr::kInsetY
            : field == &m_fullWidth               ? attr::kFullWidth
                                                  : attr::kFullHeight;
        double value = *field;
        if (!ReadReal(barcode, name, value) || !Within(value, -kMaxHeight, kMaxHeight)) {
            return false;
        }
        *field = value;
    }
    return true;
}

bool Barcode1D::Encode(const WideString& text, Matrix& matrix, Error* error)
{
    // Checked on the raw text before Prepare, so no family ever sees a text longer than
    // kMaxTextLength.
    if (text.Length() > kMaxTextLength) {
        SetError(error, kErrorLinearTextTooLong, u"Barcode text longer than 256 characters");
        return false;
    }
    // Cleared so that Prepare starts from an empty string rather than from the last encoding.
    m_encoded = WideString();
    if (!Prepare(text, m_encoded, error)) {
        return false;
    }
    // Receives the original text, whose length may differ from the prepared one; it runs after
    // Prepare and before the cursor reset.
    AdjustParameters(text);
    m_extentX = 0.0;
    m_extentY = 0.0;
    m_cursorX = 0.0;
    m_cursorY = 0.0;
    m_target = &matrix;
    // Captured after AdjustParameters, so a bar drawn with height 0 gets the raised height.
    m_defaultBarHeight = m_size;
    return true;
}

void Barcode1D::SetFontSize(double points)
{
    // 72 points to the inch: 12 pt becomes 12 * 25.4 / 72, about 4.23 mm; a non-finite size
    // becomes 0.
    m_fontSize = std::isfinite(points) ? points * 25.4 / 72.0 : 0.0;
}

void Barcode1D::LayoutForBox(Matrix& matrix, double resolution)
{
    MeasureMatrix(matrix, GetTextLocation(), GetTextStyle(), resolution, m_fullWidth, m_fullHeight, m_insetX, m_insetY);
}

void Barcode1D::ModuleSizeToFit(const WideString& text, double width, double height, double& module, double& outHeight)
{
    module = 0.0;
    outHeight = 0.0;
    if (IsPostalCode()) {
        return;
    }
    Matrix matrix;
    Error error;
    // Encoding runs AdjustParameters, so m_moduleSize below has already been raised to its
    // minimum; the encoding also resets this object's cursor and encoded text.
    if (Encode(text, matrix, &error)) {
        const double barWidth = matrix.GetBounds().width;
        if (barWidth != 0.0) {
            // Scales the current module to the width: a module of 0.33, bars 30 wide and an extra
            // width of 3.3, fitted to 40, give 0.33 * 40 / 33.3, about 0.396.
            module = m_moduleSize * width / (ExtraWidth() + barWidth);
        }
    }
    outHeight = height;
}

void Barcode1D::AdjustParameters(const WideString& text)
{
    if (IsPostalCode()) {
        return;
    }
    // The module minimum comes first, because the height rule (through WidthForLength) and the
    // quiet zone, spacing and ratio rules all read the module size.
    ApplyMinimumModule();
    ApplyMinimumHeight(text.Length());
    ApplyQuietZone();
    ApplyInterCharSpacing();
    ApplyRatio();
}

int32_t Barcode1D::GetTextLocation() const
{
    if (m_textLocation != kTextNone) {
        return m_textLocation;
    }
    return m_printText ? DefaultTextLocation() : kTextNone;
}

void Barcode1D::ApplyMinimumModule()
{
    m_moduleSize = std::max(m_moduleSize, MinimumModuleSize());
}

void Barcode1D::ApplyMinimumHeight(int32_t count)
{
    const double wanted = 0.15 * WidthForLength(count);
    // 15% of the width for this many characters, but never below 18: a width of 200 gives 30, and
    // a width of 100 gives 18; LinearSymbology overrides this rule with nothing.
    m_size = std::max(m_size, wanted > 18.0 ? wanted : 18.0);
}

void Barcode1D::ApplyQuietZone()
{
    // At least ten modules: a module of 0.33 gives 3.3.
    m_quietZone = std::max(m_quietZone, 10.0 * m_moduleSize);
}

void Barcode1D::ApplyInterCharSpacing()
{
    // Only a spacing that falls short of the module by more than RatioAllowance is raised, and
    // then to a full module: module 0.3, allowance 0 and spacing 0 give 0.3.
    if (m_moduleSize - RatioAllowance() > m_interCharSpacing) {
        m_interCharSpacing = m_moduleSize;
    }
}

void Barcode1D::ApplyRatio()
{
    // A ratio outside 2 to 3 falls back to 2; then modules of 0.508 or less need at least 2.2, so
    // a ratio of 3.5 with a module of 0.3 ends at 2.2.
    if (m_ratio < 2.0 || m_ratio > 3.0) {
        m_ratio = 2.0;
    }
    if (m_moduleSize <= 0.508 && m_ratio < 2.2) {
        m_ratio = 2.2;
    }
}

void Barcode1D::AddBar(double width, double height)
{
    if (!m_target) {
        return;
    }
    double y = m_cursorY;
    if (height < 0.0) {
        y += height;
        height = -height;
    } else if (height == 0.0) {
        height = m_defaultBarHeight;
    }
    m_target->AddBar(Matrix::Bar {m_cursorX, y, width, height, 1});
    // AddBar never moves the cursor; the extents keep the furthest edges drawn so far, counting
    // both vertical edges of the bar.
    m_extentX = std::max(m_extentX, m_cursorX + width);
    m_extentY = std::max({m_extentY, y + height, y});
}

void Barcode1D::AddPlainText(char16_t character)
{
    if (m_target && GetTextLocation() != kTextNone) {
        m_target->AddText(character, 0.0, m_size + 0.8 * m_fontSize);
    }
}

// --- Barcode2D --------------------------------------------------------------

bool Barcode2D::Prepare(const WideString& text, WideString& encoded, Error* error)
{
    for (char16_t unit : text.View()) {
        // Units above 255 are refused, so the families only see values that fit in one byte.
        if (unit > 255) {
            SetError(error, kErrorTextAbove255);
            return false;
        }
    }
    encoded = text;
    return true;
}

bool Barcode2D::Encode(const WideString& text, Matrix& /*matrix*/, Error* error)
{
    WideString encoded;
    if (!Prepare(text, encoded, error)) {
        return false;
    }
    if (!CanDrawBars(text)) {
        SetError(error, kErrorNoBars);
        return false;
    }
    return true;
}

bool Barcode2D::BeginEncode(const WideString& text, Matrix& matrix, Error* error)
{
    // Called with the class name, so a family's own Encode override that calls BeginEncode does
    // not recurse into itself.
    if (!Barcode2D::Encode(text, matrix, error)) {
        return false;
    }
    m_target = &matrix;
    return true;
}

} // namespace KelvBarcode
