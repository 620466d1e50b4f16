/*
 * Turns a matrix of bars and human-readable characters, laid out in millimetres, into a monochrome
 * raster at a given resolution. MeasureMatrix adjusts the matrix in place: it places characters
 * that have no position, moves bars below text set above, adds the insets, and clips bars at a
 * full size or hides them with flag 0. DrawMatrix sizes the raster from the bars' bounds plus the
 * margins the text needs, fills the bars band by band, and draws the text with one canvas.
 * DrawMatrixRotated sizes from the origin instead and maps each bar through a quarter turn. Both
 * drawers skip bars whose flag is not 1.
 */
#include "render/barcode/matrix.h"

#include "render/barcode/barcode.h"
#include "render/graphics/canvas.h"
#include "render/graphics/glyph_cache.h"
#include "render/graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace KelvBarcode {

namespace {

// Cuts toward zero after clamping into a range every pixel size fits, so
// that no huge or non-finite real reaches an integer conversion.
int32_t Trunc(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int32_t>(std::clamp(value, -1.0e9, 1.0e9));
}

// Black and white as gray levels 0 and 255; they are turned into pixel values only once the target
// raster exists.
const OxaColorValue kBlack = OxaColorValue::Gray(0);
const OxaColorValue kWhite = OxaColorValue::Gray(255);

// The width of the text in pixels and the tallest glyph, measured through
// the glyph cache that draws it, at F pixels; both 0 without a usable face.
using TextMetrics = KelvGraphics::GlyphCache::TextExtent;

TextMetrics MeasureText(KelvGraphics::GlyphCache& glyphs, const Matrix& matrix, double pixelSize)
{
    // A missing font file, an empty text, or a pixel size that is zero, negative or NaN (the
    // negated comparison catches NaN) gives a zero extent, which callers treat as no usable face.
    if (matrix.GetFontFile().IsEmpty() || matrix.GetCharacterCount() == 0 || !(pixelSize > 0.0)) {
        return {};
    }
    // The characters are copied into one string and measured with face 0 of the matrix's font
    // file.
    const WideString text = matrix.CopyText();
    return KelvGraphics::GlyphCache::MeasureDesignExtent(
        glyphs.FindFace(0, matrix.GetFontFile().Str()), text.c_str(), static_cast<int32_t>(text.Length()), pixelSize);
}

// The margins the human-readable characters need beyond the bars.
struct Margins {
    int32_t left = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Only the first and last characters are measured. The left margin covers a first character left
// of 0, and the right margin covers a last character at or past the bars' width, plus one font
// size. The bottom margin applies to the EAN/UPC and postal styles only: the first character's y
// beyond the bars, plus 0.2 or 0.8 font sizes. Example at 254 dpi (10 px/mm): first.x = -1.23 mm
// gives -12.3 + 0.5 = -11.8, cut to -11, so the left margin is 11 pixels.
Margins MeasureMargins(const Matrix& matrix, const Matrix::Bounds& bounds, int32_t textStyle, double resolution)
{
    Margins margins;
    const uint32_t count = matrix.GetCharacterCount();
    if (count == 0) {
        return margins;
    }
    const Matrix::Character& first = matrix.GetCharacter(0);
    const Matrix::Character& last = matrix.GetCharacter(count - 1);
    const double fontSize = matrix.GetFontSize();
    if (first.x < 0.0) {
        margins.left = -Trunc(MillimetresToPixels(first.x, resolution) + 0.5);
    }
    if (last.x >= bounds.width) {
        margins.right = Trunc(MillimetresToPixels(last.x - bounds.width + fontSize, resolution) + 0.5);
    }
    if (textStyle == kStyleEanUpc || textStyle == kStylePostal) {
        const double below = textStyle == kStyleEanUpc ? 0.2 : 0.8;
        margins.bottom = Trunc(MillimetresToPixels(first.y - bounds.height + below * fontSize, resolution) + 0.5);
    }
    // A margin never takes pixels away from the bars.
    margins.left = std::max(margins.left, 0);
    margins.right = std::max(margins.right, 0);
    margins.bottom = std::max(margins.bottom, 0);
    return margins;
}

// A bar in target pixels: columns left to left + width, rows top to
// bottom (exclusive).
struct PixelBar {
    int32_t left;
    int32_t width;
    int32_t top;
    int32_t bottom;
};

// Clears the target to white and fills the bars, band by band: the rows
// between two consecutive bar edges are alike, so the first row of a band
// is drawn and copied to the others. The bands are swept from the top with
// the bars sorted by their top edge, so that each band looks only at the
// bars that cross it (a stacked symbol's rows never look at the others).
void FillBars(KelvGraphics::Raster& target, std::vector<PixelBar>& bars, uint32_t white, uint32_t black)
{
    const int32_t height = target.GetHeight();
    // Seeding with 0 and the height makes the bands cover every row, so even with no bars the
    // whole target is cleared to white.
    std::vector<int32_t> cuts {0, height};
    // The bars of one row of a symbol share their edges: each pair once.
    int32_t lastTop = -1, lastBottom = -1;
    for (const PixelBar& bar : bars) {
        if (bar.top != lastTop || bar.bottom != lastBottom) {
            lastTop = bar.top;
            lastBottom = bar.bottom;
            // Edges are clamped so that a bar reaching above or below the target adds no band
            // outside it.
            cuts.push_back(std::clamp(bar.top, 0, height));
            cuts.push_back(std::clamp(bar.bottom, 0, height));
        }
    }
    // Repeats that were not consecutive are removed here, after sorting.
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const auto byTop = [](const PixelBar& a, const PixelBar& b) { return a.top < b.top; };
    // The sort is skipped when the bars already come in order; being stable, it keeps the incoming
    // order of bars that share a top edge.
    if (!std::is_sorted(bars.begin(), bars.end(), byTop)) {
        std::stable_sort(bars.begin(), bars.end(), byTop);
    }
    const auto stride = static_cast<size_t>(target.GetRowStride());
    std::vector<const PixelBar*> active;
    size_t next = 0;
    for (size_t band = 0; band + 1 < cuts.size(); ++band) {
        const int32_t first = cuts[band];
        // A bar joins the active set once its top is at or above the band's first row, and it
        // leaves once its bottom is. Since every edge is a cut, a bar covers each band it touches
        // completely. Example: bars over rows 0–10 and 10–20 of a 20-row target give bands [0,10)
        // and [10,20), so 2 rows are drawn and 18 copied.
        while (next < bars.size() && bars[next].top <= first) {
            active.push_back(&bars[next++]);
        }
        std::erase_if(active, [first](const PixelBar* bar) { return bar->bottom <= first; });
        target.FillRow(0, first, target.GetWidth(), white);
        for (const PixelBar* bar : active) {
            target.FillRow(bar->left, first, bar->width, black);
        }
        const uint8_t* source = target.GetRow(first);
        for (int32_t row = first + 1; row < cuts[band + 1]; ++row) {
            // Whole rows are copied by the row stride, so any padding at the end of a row is
            // copied as well.
            std::memcpy(target.GetRow(row), source, stride);
        }
    }
}

bool FitsRaster(int64_t width, int64_t height)
{
    // Zero or negative sides fail here, so Create is never asked for an empty raster.
    return width > 0 && height > 0 && width * height <= kMaxRasterPixels;
}

void SetUpText(KelvGraphics::Canvas& canvas, const Matrix& matrix, double pixelSize)
{
    // Text is drawn with face 0 at the given pixel size, black on a white background; the rotated
    // drawer resets the background afterwards.
    KelvGraphics::GraphicsState& state = canvas.State();
    state.fontFile = matrix.GetFontFile().Str();
    state.faceIndex = 0;
    state.fontSize = pixelSize;
    state.textColor = kBlack;
    state.textBackground = kWhite;
}

} // namespace

Matrix::Matrix() = default;

void Matrix::AddText(char16_t character, double x, double y)
{
    // Characters are dropped silently when text is disabled or kMaxCharacters are already stored;
    // the fourth member is always set to 1.
    if (!m_textEnabled || m_characterCount >= kMaxCharacters) {
        return;
    }
    m_characters[m_characterCount++] = Character {x, y, character, 1};
}

WideString Matrix::CopyText() const
{
    WideString text;
    for (uint32_t i = 0; i < m_characterCount; ++i) {
        text.AppendChar(m_characters[i].character);
    }
    return text;
}

Matrix::Bounds Matrix::GetBounds() const
{
    // Only right and bottom edges are compared, each range seeded with 0. An empty matrix gives
    // all zeros, and bars lying right of 0 give a width equal to the farthest right edge. Example:
    // bars at 0 and 0.508 mm, 0.254 mm wide, have right edges 0.254 and 0.762, so the width is
    // 0.762 and minX is 0.
    double minRight = 0.0;
    double maxRight = 0.0;
    double minBottom = 0.0;
    double maxBottom = 0.0;
    for (const Bar& bar : m_bars) {
        const double right = bar.x + bar.width;
        const double bottom = bar.y + bar.height;
        minRight = std::min(minRight, right);
        maxRight = std::max(maxRight, right);
        minBottom = std::min(minBottom, bottom);
        maxBottom = std::max(maxBottom, bottom);
    }
    return Bounds {maxRight - minRight, maxBottom - minBottom, minRight, minBottom};
}

double MillimetresToPixels(double millimetres, double resolution)
{
    // Millimetres become points, then points become pixels at resolution dots per inch. In effect
    // this is millimetres / 25.4 × resolution, so 0.254 mm at 300 dpi is 3 pixels.
    return millimetres * 72.0 / 25.4 * (resolution / 72.0);
}

bool DrawMatrix(
    KelvGraphics::Raster& target, const Matrix& matrix, int32_t textLocation, int32_t textStyle, double resolution)
{
    // Zero, negative, NaN and infinite resolutions are refused before any size is computed.
    if (!(resolution > 0.0) || !std::isfinite(resolution)) {
        return false;
    }
    const auto P = [resolution](double v) { return MillimetresToPixels(v, resolution); };
    const Matrix::Bounds bounds = matrix.GetBounds();
    const Margins margins = MeasureMargins(matrix, bounds, textStyle, resolution);
    const double fontPixels = P(matrix.GetFontSize());
    // One canvas measures and draws the text: the face is opened once.
    KelvGraphics::Canvas canvas;
    // Text is measured only when a location is set; otherwise its zero extent leaves the height
    // and the bars untouched.
    const TextMetrics text
        = textLocation != kTextNone ? MeasureText(canvas.GetRasterizer().Glyphs(), matrix, fontPixels) : TextMetrics {};

    // Sizes round to the nearest pixel; the width carries both side margins, the height only the
    // bottom one.
    const int64_t width = static_cast<int64_t>(Trunc(P(bounds.width) + 0.5)) + margins.right + margins.left;
    int64_t height = static_cast<int64_t>(Trunc(P(bounds.height) + 0.5)) + margins.bottom;
    // With any text style the raster is at least twice the text's height, which is the band the
    // bars give up to the text.
    if (textStyle != kStyleNone && 2.0 * text.height > static_cast<double>(height)) {
        height = Trunc(2.0 * text.height);
    }
    if (!FitsRaster(width, height)) {
        return false;
    }
    const auto rasterWidth = static_cast<int32_t>(width);
    const auto rasterHeight = static_cast<int32_t>(height);
    if (!target.Create(rasterWidth, rasterHeight, 4)) {
        return false;
    }

    // The bars as pixel rectangles: each covers exactly its whole pixels,
    // from its rounded left edge over the pen's width (a stroke centred on
    // a rounded centre moved bars of odd widths by a pixel).
    const double textLeft = (rasterWidth - text.width) * 0.5;
    const int32_t textShift = Trunc(2.0 * text.height);
    std::vector<PixelBar> bars;
    bars.reserve(matrix.Bars().size());
    for (const Matrix::Bar& bar : matrix.Bars()) {
        // Bars hidden by MeasureMatrix (flag 0) are not drawn.
        if (bar.flag != 1) {
            continue;
        }
        const int32_t penWidth = Trunc(P(bar.width));
        // Left edges are measured from the bounds' minX and shifted by the left margin. In the 300
        // dpi raster test, bars at 0 and 0.508 mm with 3-pixel pens take columns 0–2 and 6–8 of a
        // 9-pixel raster.
        const int32_t left = Trunc(P(bar.x - bounds.minX) + 0.5) + margins.left;
        int32_t y1 = Trunc(P(bar.y - bounds.minY) + 0.5);
        int32_t y2 = Trunc(P(bar.y - bounds.minY + bar.height) + 0.5);
        // The text is centred over the whole raster width, margins included. For the above or
        // below location, every bar gives up twice the text height on that side. For the embedded
        // locations, only bars with their left or right edge inside the text span do.
        if (textStyle == kStylePlain) {
            const bool underText = (left >= textLeft && left <= textLeft + text.width)
                || (left + penWidth >= textLeft && left + penWidth <= textLeft + text.width);
            if (textLocation == kTextAbove || (textLocation == kTextAboveEmbedded && underText)) {
                y1 += textShift;
            } else if (textLocation == kTextBelow || (textLocation == kTextBelowEmbedded && underText)) {
                y2 -= textShift;
            }
        } else if (textStyle == kStylePostal && (textLocation == kTextAbove || textLocation == kTextAboveEmbedded)) {
            y1 += textShift;
            y2 += textShift;
        }
        // As a stroked line: at least one pixel each way.
        const int32_t top = std::min(y1, y2);
        bars.push_back({left, std::max(penWidth, 1), top, top + std::max(std::abs(y2 - y1), 1)});
    }
    const uint32_t white = target.ColorToPixel(kWhite);
    const uint32_t black = target.ColorToPixel(kBlack);
    FillBars(target, bars, white, black);

    // Text needs a location, characters and a measured face. If the canvas cannot begin, only the
    // bars are drawn and the call still succeeds.
    if (textLocation != kTextNone && matrix.GetCharacterCount() > 0 && text.height > 0.0) {
        if (canvas.Begin(0, &target, 0, OxaColorValue())) {
            SetUpText(canvas, matrix, fontPixels);
            // EAN/UPC characters are drawn one by one at their own positions. Any other style
            // draws the whole text centred, at 1.5 text heights from the top when above, otherwise
            // half a text height above the bottom.
            if (textStyle == kStyleEanUpc) {
                for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
                    const Matrix::Character& character = matrix.GetCharacter(i);
                    canvas.DrawText(&character.character, 1, nullptr, margins.left + P(character.x), P(character.y));
                }
            } else {
                const WideString all = matrix.CopyText();
                const bool above = textLocation == kTextAbove || textLocation == kTextAboveEmbedded;
                const double y = above ? 1.5 * text.height : rasterHeight - 0.5 * text.height;
                canvas.DrawText(all.c_str(), all.Length(), nullptr, textLeft, y);
            }
            // The bars lie over the text's white box.
            for (const PixelBar& bar : bars) {
                target.FillRect(bar.left, bar.top, bar.width, bar.bottom - bar.top, black);
            }
        }
    }
    return true;
}

void MeasureMatrix(Matrix& matrix, int32_t textLocation, int32_t textStyle, double resolution, double fullWidth,
    double fullHeight, double insetX, double insetY)
{
    // Nothing is placed when there is neither a location nor any character.
    if (textLocation == kTextNone && matrix.GetCharacterCount() == 0) {
        return;
    }
    const Matrix::Bounds bounds = matrix.GetBounds();
    const double fontPixels = MillimetresToPixels(matrix.GetFontSize(), resolution);
    KelvGraphics::GlyphCache glyphs;
    TextMetrics text = MeasureText(glyphs, matrix, fontPixels);
    const double pixelsPerMm = MillimetresToPixels(1.0, resolution);
    double advance = 0.0;
    // Without a measured face, the text height is taken as 0.63 and each character's advance as
    // 0.6 of the font size in pixels.
    if (text.height == 0.0 && fontPixels > 0.0) {
        text.height = 0.63 * fontPixels;
        advance = 0.6 * fontPixels;
    }
    const double textHeight = text.height / pixelsPerMm;
    // Characters without their own position run on from the left.
    double run = 0.0;
    for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
        Matrix::Character& character = matrix.GetCharacter(i);
        // Characters at x 0 are placed one after another from 0, either by the fallback advance or
        // by the measured width shared evenly. EAN/UPC characters keep their x even at 0. Example:
        // three characters at x 0 measuring 30 pixels at 10 px/mm run at 0, 1 and 2 mm.
        if (character.x == 0.0 && textStyle != kStyleEanUpc) {
            character.x = run;
            run += advance > 0.0 ? advance / pixelsPerMm
                                 : text.width / pixelsPerMm / std::max<uint32_t>(matrix.GetCharacterCount(), 1);
        }
    }
    // Text below sits one text height plus 1 mm under the bars; text above gets its y at one text
    // height.
    const double shift = textHeight + 1.0;
    const bool above = textLocation == kTextAbove || textLocation == kTextAboveEmbedded;
    for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
        Matrix::Character& character = matrix.GetCharacter(i);
        character.y = above ? textHeight : bounds.height + shift;
        character.x += insetX;
        character.y += insetY;
    }
    for (Matrix::Bar& bar : matrix.Bars()) {
        // Only the plain above location moves bars down by that shift; the embedded one leaves
        // them in place.
        if (above && textLocation == kTextAbove) {
            bar.y += shift;
        }
        bar.x += insetX;
        bar.y += insetY;
        // Limits are compared after the inset is added. A bar starting at or past a limit is
        // hidden with flag 0, and one crossing it is cut to end there: a full width of 10 cuts a 1
        // mm bar at 9.5 to 0.5 mm. A limit of 0 or less means no limit.
        if (fullWidth > 0.0) {
            if (bar.x >= fullWidth) {
                bar.flag = 0;
            } else if (bar.x + bar.width > fullWidth) {
                bar.width = fullWidth - bar.x;
            }
        }
        if (fullHeight > 0.0) {
            if (bar.y >= fullHeight) {
                bar.flag = 0;
            } else if (bar.y + bar.height > fullHeight) {
                bar.height = fullHeight - bar.y;
            }
        }
    }
}

bool DrawMatrixRotated(
    KelvGraphics::Raster& target, const Matrix& matrix, int32_t rotation, double resolutionX, double resolutionY)
{
    // Each axis has its own resolution, and both must be positive and finite.
    if (!(resolutionX > 0.0) || !(resolutionY > 0.0) || !std::isfinite(resolutionX) || !std::isfinite(resolutionY)) {
        return false;
    }
    rotation = NormalizeRotation(rotation);
    // The size runs from the origin, not from the bounds, to the farthest bar edge or character y.
    double right = 0.0;
    double bottom = 0.0;
    for (const Matrix::Bar& bar : matrix.Bars()) {
        right = std::max(right, bar.x + bar.width);
        bottom = std::max(bottom, bar.y + bar.height);
    }
    for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
        bottom = std::max(bottom, matrix.GetCharacter(i).y);
    }
    const int64_t width = Trunc(MillimetresToPixels(right, resolutionX) + 0.5);
    const int64_t height = Trunc(MillimetresToPixels(bottom, resolutionY) + 0.5);
    // Quarter turns swap the raster's sides.
    const bool turned = rotation == 90 || rotation == 270;
    const int64_t targetWidth = turned ? height : width;
    const int64_t targetHeight = turned ? width : height;
    if (!FitsRaster(targetWidth, targetHeight)
        || !target.Create(static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight), 4)) {
        return false;
    }
    target.FillRect(
        0, 0, static_cast<int32_t>(targetWidth), static_cast<int32_t>(targetHeight), target.ColorToPixel(kWhite));
    const uint32_t black = target.ColorToPixel(kBlack);
    for (const Matrix::Bar& bar : matrix.Bars()) {
        if (bar.flag != 1) {
            continue;
        }
        // Each edge is rounded on its own and the size taken as a difference, so bars that touch
        // in millimetres also touch in pixels.
        int32_t x = Trunc(MillimetresToPixels(bar.x, resolutionX) + 0.5);
        int32_t y = Trunc(MillimetresToPixels(bar.y, resolutionY) + 0.5);
        int32_t w = Trunc(MillimetresToPixels(bar.x + bar.width, resolutionX) + 0.5) - x;
        int32_t h = Trunc(MillimetresToPixels(bar.y + bar.height, resolutionY) + 0.5) - y;
        const auto W = static_cast<int32_t>(width);
        const auto H = static_cast<int32_t>(height);
        // Each case maps the unturned rectangle inside W × H. A turn of 180 mirrors both axes, and
        // 270 puts the bar at column y and row W - x - w, the inverse of the 90 mapping.
        switch (rotation) {
        case 90: // the top edge turns to the right
            target.FillRect(H - y - h, x, h, w, black);
            break;
        case 180:
            target.FillRect(W - x - w, H - y - h, w, h, black);
            break;
        case 270:
            target.FillRect(y, W - x - w, h, w, black);
            break;
        default:
            target.FillRect(x, y, w, h, black);
            break;
        }
    }
    // Here text needs only a font file, not a measured face; its pixel size follows the horizontal
    // resolution.
    if (matrix.GetCharacterCount() > 0 && !matrix.GetFontFile().IsEmpty()) {
        KelvGraphics::Canvas canvas;
        if (canvas.Begin(0, &target, 0, OxaColorValue())) {
            SetUpText(canvas, matrix, MillimetresToPixels(matrix.GetFontSize(), resolutionX));
            // The white background set by SetUpText is replaced with a default-constructed color.
            canvas.State().textBackground = OxaColorValue();
            KelvGraphics::Transform& transform = canvas.State().transform;
            // The offset moves the turned drawing back into the raster before the rotation
            // applies: the unturned height for 90, both sides for 180, the width for 270.
            switch (rotation) {
            case 90:
                transform.dx = static_cast<double>(height);
                break;
            case 180:
                transform.dx = static_cast<double>(width);
                transform.dy = static_cast<double>(height);
                break;
            case 270:
                transform.dy = static_cast<double>(width);
                break;
            default:
                break;
            }
            transform.Rotate(rotation);
            for (uint32_t i = 0; i < matrix.GetCharacterCount(); ++i) {
                const Matrix::Character& character = matrix.GetCharacter(i);
                canvas.DrawText(&character.character, 1, nullptr, MillimetresToPixels(character.x, resolutionX),
                    MillimetresToPixels(character.y, resolutionY));
            }
        }
    }
    return true;
}

int32_t NormalizeRotation(int32_t angle)
{
    // Angles off a quarter turn fall back to 0, and the rest wrap into 0 to 270: 45 gives 0, -90
    // gives 270, 450 gives 90.
    const int32_t r = angle % 360;
    if (r % 90 != 0) {
        return 0;
    }
    return r < 0 ? r + 360 : r;
}

} // namespace KelvBarcode
