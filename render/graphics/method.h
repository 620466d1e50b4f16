// Image methods: small objects that hold their settings and transform a
// source raster into a destination raster. They are built where needed
// (often on the stack), configured through their setters, applied and
// destroyed; they own nothing but their settings.
//
// Apply may be given the same raster as source and destination: a method
// then either works in place or goes through ApplyInPlace (into a new
// raster of the same kind, swapped in on success), and gives the same result
// as into a separate raster, or refuses. A destination of another kind than
// the source is allowed everywhere: pixels are then converted (the
// destination's ColorToPixel of the source's PixelToColor). Settings out of
// range are clamped or normalised in the method itself, so a caller reads
// back what was used.
#pragma once

#include "render/graphics/raster.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace KelvGraphics {

class Method {
public:
    Method() = default;
    Method(const Method&) = default;
    Method& operator=(const Method&) = default;
    virtual ~Method() = default;

    // Whether Apply works on one raster as source and destination directly.
    virtual bool CanApplyInPlace() const = 0;
    virtual bool Apply(const Raster& source, Raster& destination) = 0;
    // Applies page by page along two chains, appending destination pages as
    // needed; on one chain only when the method works in place. False when
    // any page failed.
    virtual bool ApplyToChain(const Raster& source, Raster& destination);
    virtual std::string GetName() const = 0;

    // Applies the method from the raster into a new empty raster of its kind
    // and, on success, swaps that in; the raster keeps its place in its page
    // chain.
    static bool ApplyInPlace(Method& method, Raster& raster);
};

// --- Copy, clip, halftone, analyze ------------------------------------------

// The general conversion between kinds: converts or copies the whole source
// into the destination, re-creating it as needed. False only when the
// destination cannot be created.
class MethodCopy final : public Method {
public:
    bool CanApplyInPlace() const override { return false; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Copy"; }

    // The alignment of the last copy's rows.
    int32_t GetRowAlignment() const { return m_rowAlignment; }
    void SetRowAlignment(int32_t alignment) { m_rowAlignment = alignment; }
    // Lay the rows out with the destination's own alignment (when it has
    // one) instead of the source's.
    void SetUseDestinationAlignment(bool use) { m_useDestinationAlignment = use; }
    bool GetUseDestinationAlignment() const { return m_useDestinationAlignment; }

private:
    int32_t m_rowAlignment = 1;
    bool m_useDestinationAlignment = false;
};

// Cuts the rectangle of columns left .. right - 1 and rows top .. bottom - 1
// (clamped to the source and stored back) out of the source.
class MethodClip final : public Method {
public:
    MethodClip() = default;
    MethodClip(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : m_left(left)
        , m_top(top)
        , m_right(right)
        , m_bottom(bottom)
    {
    }

    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Clip"; }

    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t GetLeft() const { return m_left; }
    int32_t GetTop() const { return m_top; }
    int32_t GetRight() const { return m_right; }
    int32_t GetBottom() const { return m_bottom; }

private:
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
};

// A square threshold matrix for ordered dither; element (row r, column c) is
// byte r × side + c.
class ThresholdMatrix {
public:
    // Frees the old matrix and makes one of n zero bytes with side floor(√n)
    // (its length side², or n when n is larger); false for n whose side is
    // 1 or less.
    bool Resize(int32_t n);
    // Resizes to the count of values and takes their low bytes.
    bool AssignLowBytes(std::span<const int32_t> values);
    bool Assign(const ThresholdMatrix& other);
    // One of the standard matrices: size 4 (variants 0, 2, 3 and others), 8,
    // or any other size for the 6 × 6 one.
    void SetStandard(int32_t size, int32_t variant);

    bool IsEmpty() const { return m_data.empty(); }
    int32_t GetSide() const { return m_side; }
    int32_t GetLength() const { return static_cast<int32_t>(m_data.size()); }
    uint8_t At(int32_t row, int32_t column) const { return m_data[static_cast<size_t>(row * m_side + column)]; }
    std::span<const uint8_t> GetData() const { return m_data; }

private:
    std::vector<uint8_t> m_data;
    int32_t m_side = 0;
};

// Halftone types.
enum HalftoneType : int32_t {
    kHalftoneThreshold = 0,
    kHalftoneOrderedDither = 1, // also every type not listed
    kHalftoneFloydSteinberg = 2,
    kHalftoneThreeNeighbour = 3,
    kHalftoneStucki = 4,
    kHalftoneJarvisJudiceNinke = 5,
    kHalftoneVariableCoefficient = 6, // serpentine, coefficients by level
};

// Reduces any raster to black and white of its size: threshold, ordered
// dither or error diffusion.
class MethodHalftone final : public Method {
public:
    bool CanApplyInPlace() const override { return false; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Halftone"; }

    void SetType(int32_t type) { m_type = type; }
    int32_t GetType() const { return m_type; }
    // The gamma of ordered dither, clamped to 0.1 .. 10.0 when applied.
    void SetFactor(double factor) { m_factor = factor; }
    double GetFactor() const { return m_factor; }
    void SetThreshold(int32_t threshold) { m_threshold = threshold; }
    int32_t GetThreshold() const { return m_threshold; }
    // The matrix of ordered dither; an empty one is filled with the standard
    // matrix of the matrix size and variant when applied.
    ThresholdMatrix& Matrix() { return m_matrix; }
    const ThresholdMatrix& Matrix() const { return m_matrix; }
    void SetMatrixSize(int32_t size) { m_matrixSize = size; }
    void SetMatrixVariant(int32_t variant) { m_matrixVariant = variant; }
    // A borrowed level transfer table of ordered dither (its entries' low
    // bytes), or null for the gamma of the factor.
    void SetTransferTable(const std::array<int32_t, 256>* table) { m_transfer = table; }

    // The diffusion coefficients of type 6 for each level: the share to the
    // next pixel, to the one below and behind, to the one below, and their
    // sum.
    struct Coefficients {
        int32_t next;
        int32_t belowBehind;
        int32_t below;
        int32_t sum;
    };
    static const std::array<Coefficients, 256>& VariableCoefficients();

private:
    int32_t m_type = kHalftoneOrderedDither;
    double m_factor = 1.0;
    int32_t m_threshold = 127;
    ThresholdMatrix m_matrix;
    const std::array<int32_t, 256>* m_transfer = nullptr;
    int32_t m_matrixSize = 4;
    int32_t m_matrixVariant = 0;
};

// Reports how many colours a raster uses and whether it is gray or black
// and white; the destination is not used.
class MethodAnalyze final : public Method {
public:
    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Analyze"; }

    int32_t GetColorCount() const { return m_colorCount; }
    bool IsGray() const { return m_gray; }
    bool IsBlackAndWhite() const { return m_blackAndWhite; }
    // Every pixel of an rgb raster is black or white; false when empty.
    static bool IsBlackAndWhite(const Raster& rgb);

private:
    int32_t m_colorCount = 0;
    bool m_gray = false;
    bool m_blackAndWhite = false;
};

// --- Mirror, flatten, colour reduction, rotate, invert, brightness, scale ---

class MethodMirror final : public Method {
public:
    MethodMirror(bool vertical = false, bool horizontal = false)
        : m_vertical(vertical)
        , m_horizontal(horizontal)
    {
    }
    bool CanApplyInPlace() const override { return false; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Mirror"; }

    // Vertical reverses the row order, horizontal the column order.
    void SetVertical(bool vertical) { m_vertical = vertical; }
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }

private:
    bool m_vertical = false;
    bool m_horizontal = false;
};

// Replaces the pixels of the raster's transparent colour by a background.
class MethodFlattenTransparency final : public Method {
public:
    explicit MethodFlattenTransparency(const OxaColorValue& background = OxaColorValue::RGB(255, 255, 255))
        : m_background(background)
    {
    }
    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "FlattenTransparency"; }

    void SetBackground(const OxaColorValue& background) { m_background = background; }

private:
    OxaColorValue m_background;
};

// Octree colour quantisation of an rgb source into an indexed8 destination
// (at most 256 colours; a source of 256 or fewer keeps each exactly), gray
// levels into a gray one, plain conversion otherwise.
class MethodColorReduce final : public Method {
public:
    bool CanApplyInPlace() const override { return false; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Colorreduction"; }
};

// Quarter turns exactly (counter-clockwise for 90), any other angle by
// bilinear sampling into the bounding box, filled with the fill colour.
class MethodRotate final : public Method {
public:
    explicit MethodRotate(double angle = 0.0, const OxaColorValue& fill = OxaColorValue::RGB(255, 255, 255))
        : m_angle(angle)
        , m_fill(fill)
    {
    }
    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Rotate"; }

    // Degrees; normalised to 0 .. 360 when applied.
    void SetAngle(double angle) { m_angle = angle; }
    double GetAngle() const { return m_angle; }
    void SetFillColor(const OxaColorValue& fill) { m_fill = fill; }

    // The size of the destination of the general rotation of w × h.
    static void RotatedSize(int32_t width, int32_t height, double angle, int64_t& outWidth, int64_t& outHeight);

private:
    bool QuarterTurn(const Raster& source, Raster& destination, int32_t quarter);
    bool Rotate(const Raster& source, Raster& destination);

    double m_angle = 0.0;
    OxaColorValue m_fill;
};

// Complements the colours: the palette of indexed8, every byte otherwise.
class MethodInvert final : public Method {
public:
    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Invert"; }
};

// Moves every colour channel by an offset (-255 .. 255) or, with offset 0,
// toward white (factor > 0) or black (factor < 0) by a factor of the
// distance (-1.0 .. 1.0). Alpha stays.
class MethodBrightness final : public Method {
public:
    MethodBrightness(double factor = 0.0, int32_t offset = 0)
        : m_factor(factor)
        , m_offset(offset)
    {
    }
    bool CanApplyInPlace() const override { return true; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Adjust Brightness"; }

    void SetFactor(double factor) { m_factor = factor; }
    double GetFactor() const { return m_factor; }
    void SetOffset(int32_t offset) { m_offset = offset; }
    int32_t GetOffset() const { return m_offset; }

    // The changed value of one channel.
    uint8_t Adjust(uint8_t value) const;

private:
    double m_factor = 0.0;
    int32_t m_offset = 0;
};

enum ScaleMode : int32_t {
    kScaleAutomatic = 0, // area averaging for rgb, else nearest neighbour
    kScaleNearest = 1,
    kScaleBlockReduce = 2, // by the integer factor
    kScaleEnlarge = 3, // nearest neighbour
    kScaleAreaAverage = 4, // rgb to rgb, rgba to rgba, mono to gray
};

// Scales to a target size (or, with a target of 0 × 0, by an integer
// factor): nearest neighbour, integer block reduction or area averaging.
class MethodScale final : public Method {
public:
    bool CanApplyInPlace() const override { return false; }
    bool Apply(const Raster& source, Raster& destination) override;
    std::string GetName() const override { return "Scale"; }

    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }
    void SetFactor(int32_t factor) { m_factor = factor; }
    int32_t GetFactor() const { return m_factor; }
    void SetTarget(int32_t width, int32_t height)
    {
        m_targetWidth = width;
        m_targetHeight = height;
    }
    int32_t GetTargetWidth() const { return m_targetWidth; }
    int32_t GetTargetHeight() const { return m_targetHeight; }

private:
    // Creates the destination at the target size; false for an empty source
    // or target.
    bool CreateTarget(const Raster& source, Raster& destination) const;
    bool Nearest(const Raster& source, Raster& destination);
    bool BlockReduce(const Raster& source, Raster& destination);
    bool AreaAverage(const Raster& source, Raster& destination);

    int32_t m_mode = kScaleAutomatic;
    int32_t m_factor = 0;
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
};

} // namespace KelvGraphics
