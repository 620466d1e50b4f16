#include "render/backend/oxa_barcode_output.h"

#include "platform/gdi/device_context.h"
#include "render/backend/oxa_dib.h"
#include "render/backend/oxa_gdi_driver.h"
#include "render/barcode/implementation.h"
#include "render/barcode/omr_marks.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_stream.h"
#include "render/base/oxa_unit.h"
#include "render/document/elements/oxa_barcode.h"
#include "render/document/elements/oxa_line.h"
#include "render/graphics/bmp_format.h"
#include "render/graphics/raster.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
// The resolution of the raster path, on screens and printers alike.
constexpr double kRasterResolution = 300.0;
constexpr double kErrorFontSize = 10.0;
// What a symbol costs the walk: its encoder reads the text, one step for
// every few characters, before it runs; each bar and character it draws is
// a step of its own, taken before any is drawn; a raster one step for every
// block of its pixels.
constexpr int64_t kEncodedCharactersPerStep = 4;
constexpr int64_t kRasterPixelsPerStep = 16384;

KelvBarcode::WideString ValueOf(const OxaBarcode& element)
{
    return KelvBarcode::WideString(std::u16string_view(element.GetValue().Str()));
}

// The size of the driver's font in points as the document gives it; a
// negative (cell) size counts by its amount.
double FontPoints(const OxaFont& font)
{
    return std::fabs(font.GetSize().value);
}

void LogWarning(const OxaBarcode& element, const KelvBarcode::Error& error)
{
    OxaLogEntry entry(kOxaSeverityWarning);
    entry.Log().WriteText("Barcode ");
    entry.Log().WriteWideText(element.GetType());
    entry.Log().WriteText(" drawn with warning ");
    entry.Log().WriteNumber(error.code);
}

// Whether an encoding that answered `encoded` leaves a symbol to draw.
bool Drawable(bool encoded, const KelvBarcode::Error& error)
{
    return encoded && (error.code == 0 || KelvBarcode::IsWarningCode(error.code));
}

OxaPoint Rotated(double x, double y, double angle)
{
    OxaPoint point(x, y);
    OxaRotateAbout(angle, point, OxaPoint(0.0, 0.0));
    return point;
}

// Draws `text` with its baseline starting at the local point (x, y), turned
// by the angle.
void DrawTextAt(OxaSurfaceDriver& driver, double x, double y, double angle, const OxaWString& text)
{
    const OxaPoint point = Rotated(x, y, angle);
    driver.SaveState();
    driver.Translate(point.x.value, point.y.value);
    driver.Rotate(angle);
    driver.MoveTo(0.0, 0.0);
    driver.DrawString(text);
    driver.RestoreState();
}

// The bars and text of an encoded Matrix (the element's font, colours,
// cap and dash already set).
void DrawMatrix(OxaSurfaceDriver& driver, OxaBarcode& element, const KelvBarcode::Matrix& matrix)
{
    const double angle = element.GetAngle().value;
    const KelvBarcode::Matrix::Bounds bounds = matrix.GetBounds();
    const double boundsWidth = bounds.width * kPointsPerMillimetre;
    const double boundsHeight = bounds.height * kPointsPerMillimetre;
    if (driver.GetFillColorValue().GetModel() != OxaColor::kTransparent) {
        driver.SaveState();
        driver.MoveTo(0.0, 0.0);
        driver.Rotate(angle);
        driver.FillRect(&element.GetFillColor(), OxaRect(0.0, 0.0, boundsWidth, boundsHeight));
        driver.RestoreState();
    }
    const double factor = driver.GetFactorX();
    for (const KelvBarcode::Matrix::Bar& bar : matrix.Bars()) {
        if (bar.flag != 1) {
            continue;
        }
        const double x = bar.x * kPointsPerMillimetre;
        const double y = bar.y * kPointsPerMillimetre;
        const double width = bar.width * kPointsPerMillimetre;
        const double height = bar.height * kPointsPerMillimetre;
        // A pen of an odd number of device pixels is centred on a pixel:
        // half a pixel to the left, its stroke covers the bar's own pixels.
        const double penPixels = std::trunc(width * factor + 0.5);
        const double centring = factor > 0.0 && std::fmod(penPixels, 2.0) == 1.0 ? 0.5 / factor : 0.0;
        const double centre = x + width / 2.0 - centring;
        const OxaPoint start = Rotated(centre, y, angle);
        const OxaPoint end = Rotated(centre, y + height, angle);
        OxaLine line;
        line.GetStrokeColor().CopyFrom(element.GetStrokeColor());
        line.SetLineWidth(OxaUnit(width));
        line.SetSize(OxaUnit(end.x.value - start.x.value), OxaUnit(end.y.value - start.y.value));
        driver.Translate(start.x.value, start.y.value);
        driver.DrawLine(&line);
        driver.Translate(-start.x.value, -start.y.value);
    }
    const double heightMetric = driver.GetFont().GetHeightMetric();
    if (matrix.GetCharacterCount() > 0) {
        for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
            const KelvBarcode::Matrix::Character& character = matrix.GetCharacter(i);
            DrawTextAt(driver, character.x * kPointsPerMillimetre, character.y * kPointsPerMillimetre + heightMetric,
                angle, OxaWString(std::u16string_view(&character.character, 1)));
        }
        return;
    }
    bool printText = false;
    const KelvBarcode::Barcode* barcode = element.GetBarcode();
    const KelvBarcode::Attribute* attribute = barcode ? barcode->FindAttribute(KelvBarcode::attr::kPrintText) : nullptr;
    if (attribute && attribute->GetValue().GetBool(printText) && printText) {
        DrawTextAt(driver, 0.0, heightMetric + boundsHeight, angle, element.GetValue());
    }
}

// The steps of encoding the element's text: false when the walk has none
// left (the symbol is left out).
bool TakeEncoding(OxaDriver& driver, const KelvBarcode::WideString& text)
{
    return driver.TakeWalkSteps(1 + int64_t(text.Length()) / kEncodedCharactersPerStep);
}

// The steps of drawing the encoded symbol: one a bar and a character.
bool TakeDrawing(OxaDriver& driver, const KelvBarcode::Matrix& matrix)
{
    return driver.TakeWalkSteps(int64_t(matrix.Bars().size()) + matrix.GetCharacterCount());
}

void SetUpBars(OxaSurfaceDriver& driver, OxaBarcode& element)
{
    driver.SetFont(&element.GetFontref());
    driver.SetStrokeColor(&element.GetStrokeColor());
    driver.SetFillColor(&element.GetFillColor());
    driver.SetLineCap(0);
    driver.SetDash(OxaDashList());
}

// The black box with the library's text in 10-point type.
void DrawErrorBox(OxaGDIDriver& driver, const OxaRect& rect, const KelvBarcode::Error& error)
{
    pgdi::DeviceContext* dc = driver.GetDeviceContext();
    if (!dc) {
        return;
    }
    driver.SetLineWidth(OxaMillimetersToPoints(0.2));
    const pgdi::POINT a = driver.Map(rect.x0, rect.y0, false);
    const pgdi::POINT b = driver.Map(rect.x1, rect.y1, false);
    const double penWidth = std::trunc(driver.GetLineWidth() * driver.GetFactorX() + 0.5);
    const int saved = dc->SaveDC();
    dc->SelectObject(pgdi::StockBrush(pgdi::NULL_BRUSH));
    dc->SelectObject(pgdi::CreatePen(pgdi::PS_SOLID, static_cast<int>(std::clamp(penWidth, 1.0, 1.0e6)), 0));
    dc->Rectangle(a.x, a.y, b.x + 1, b.y + 1);
    std::u16string text = error.text.Str();
    std::replace(text.begin(), text.end(), u'\t', u' ');
    dc->SelectObject(driver.BuildFont(kErrorFontSize));
    dc->SetTextColor(driver.GetTextColorValue().GetColorRef());
    dc->SetTextAlign(pgdi::TA_LEFT | pgdi::TA_TOP);
    dc->SetBkMode(pgdi::TRANSPARENT);
    pgdi::RECT box {a.x, a.y, b.x + 1, b.y + 1};
    dc->DrawText(text, box, pgdi::DT_WORDBREAK);
    dc->RestoreDC(saved);
}

} // namespace

bool OxaDrawBarcodeBars(OxaSurfaceDriver& driver, OxaBarcode& element)
{
    if (!element.GetBarcode()) {
        element.CreateBarcode();
    }
    KelvBarcode::Barcode* barcode = element.GetBarcode();
    if (!barcode) {
        return true;
    }
    SetUpBars(driver, element);
    KelvBarcode::Error error;
    KelvBarcode::Implementation* implementation = barcode->GetImplementation(error);
    if (!implementation || error.code != 0) {
        return false;
    }
    implementation->SetFontSize(FontPoints(driver.GetFont()));
    const KelvBarcode::WideString text = ValueOf(element);
    if (!implementation->CanDrawBars(text)) {
        return false;
    }
    if (!TakeEncoding(driver, text)) {
        return true;
    }
    KelvBarcode::Matrix matrix;
    if (!Drawable(implementation->Encode(text, matrix, &error), error)) {
        return false;
    }
    if (TakeDrawing(driver, matrix)) {
        DrawMatrix(driver, element, matrix);
    }
    return true;
}

bool OxaRenderBarcodeRaster(KelvBarcode::Barcode& barcode, const OxaWString& text, double resolution, OxaDIB& target,
    double& width, double& height, KelvBarcode::Error* error)
{
    KelvGraphics::RasterMono raster;
    raster.SetResolution(72.0, 72.0);
    KelvBarcode::Error own;
    KelvBarcode::Error& status = error ? *error : own;
    KelvBarcode::Implementation* implementation = barcode.GetImplementation(status);
    if (!implementation) {
        return false;
    }
    if (!implementation->RenderToRaster(
            KelvBarcode::WideString(std::u16string_view(text.Str())), raster, &status, width, height, resolution, 0)) {
        return false;
    }
    width *= kPointsPerMillimetre;
    height *= kPointsPerMillimetre;
    OxaMemoryStream stream;
    KelvGraphics::FormatBMP bmp;
    if (!bmp.WriteRaster(stream, raster) || stream.Seek(0, 0) != 0 || target.ReadBmp(stream) == 0) {
        OxaLogEntry entry;
        entry.Log().WriteText("Failed to convert KelvGraphics::Raster to DIB");
        return false;
    }
    return true;
}

bool OxaDrawBarcodeOnGDI(OxaGDIDriver& driver, OxaBarcode& element)
{
    if (!element.GetBarcode()) {
        element.CreateBarcode();
    }
    driver.SetLineCap(0);
    driver.SetDash(OxaDashList());
    const double w = element.GetWidth().value;
    const double h = element.GetHeight().value;
    const OxaRect rect(std::min(0.0, w), std::min(0.0, h), std::max(0.0, w), std::max(0.0, h));
    KelvBarcode::Barcode* barcode = element.GetBarcode();
    if (!barcode) {
        return true;
    }
    KelvBarcode::Error error;
    KelvBarcode::Implementation* implementation = barcode->GetImplementation(error);
    if (!implementation || error.code != 0) {
        DrawErrorBox(driver, rect, error);
        return true;
    }
    SetUpBars(driver, element);
    implementation->SetFontSize(FontPoints(driver.GetFont()));
    // OMR marks describe the page being printed; the sequence counter and
    // the envelope are known to no caller and stay 0.
    if (auto* marks = dynamic_cast<KelvBarcode::OMRMarkGenerator*>(implementation->GetMarkGenerator())) {
        KelvBarcode::OmrDocumentState state = marks->GetDocumentState();
        state.pageNumber = driver.GetPageNumber();
        state.lastPage = driver.IsLastPage();
        marks->SetDocumentState(state);
    }
    const KelvBarcode::WideString text = ValueOf(element);
    if (!TakeEncoding(driver, text)) {
        return true;
    }
    if (implementation->CanDrawBars(text)) {
        KelvBarcode::Matrix matrix;
        if (!Drawable(implementation->Encode(text, matrix, &error), error)) {
            DrawErrorBox(driver, rect, error);
            return true;
        }
        if (error.code != 0) {
            LogWarning(element, error);
        }
        if (TakeDrawing(driver, matrix)) {
            DrawMatrix(driver, element, matrix);
        }
        return true;
    }
    return OxaDrawBarcodeRaster(driver, element);
}

bool OxaDrawBarcodeRaster(OxaGDIDriver& driver, OxaBarcode& element)
{
    KelvBarcode::Barcode* barcode = element.GetBarcode();
    if (!barcode) {
        return true;
    }
    const double w = element.GetWidth().value;
    const double h = element.GetHeight().value;
    const OxaRect rect(std::min(0.0, w), std::min(0.0, h), std::max(0.0, w), std::max(0.0, h));
    OxaDIB bitmap;
    double width = 0.0;
    double height = 0.0;
    KelvBarcode::Error error;
    if (!OxaRenderBarcodeRaster(*barcode, element.GetValue(), kRasterResolution, bitmap, width, height, &error)) {
        // The symbology's own error, or a raster that could not be made.
        DrawErrorBox(driver, rect, error);
        return false;
    }
    if (!driver.TakeWalkSteps(1 + int64_t(bitmap.GetWidth()) * bitmap.GetHeight() / kRasterPixelsPerStep)) {
        return true;
    }
    if (pgdi::DeviceContext* dc = driver.GetDeviceContext()) {
        const pgdi::POINT a = driver.Map(0.0, 0.0, false);
        const pgdi::POINT b = driver.Map(width, height, false);
        bitmap.Draw(element.GetAngle().value, pgdi::RECT {a.x, a.y, b.x, b.y}, *dc);
    }
    return true;
}
