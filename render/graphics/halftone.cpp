// MethodHalftone: threshold, ordered dither and error diffusion.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelvGraphics {

// --- Threshold matrices -----------------------------------------------------

bool ThresholdMatrix::Resize(int32_t n)
{
    // Clearing first means that any failure below leaves the matrix with no data and side 0.
    m_data.clear();
    m_side = 0;
    if (n <= 0) {
        return false;
    }
    // Integer square root: n = 20 gives side 4. The two loops correct a floating root that is one
    // off, such as 2.9999 for 9.
    auto side = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
    // Guard the floating root against an answer one off.
    while (static_cast<int64_t>(side) * side > n) {
        --side;
    }
    while (static_cast<int64_t>(side + 1) * (side + 1) <= n) {
        ++side;
    }
    // Fewer than 4 values give a side below 2, which is rejected.
    if (side <= 1) {
        return false;
    }
    m_side = side;
    // Holds all n values; side × side never exceeds n.
    m_data.assign(static_cast<size_t>(std::max<int64_t>(static_cast<int64_t>(side) * side, n)), 0);
    return true;
}

bool ThresholdMatrix::AssignLowBytes(std::span<const int32_t> values)
{
    // An empty span, one larger than INT32_MAX, or one too short for side 2 is rejected.
    if (values.empty() || values.size() > static_cast<size_t>(INT32_MAX)
        || !Resize(static_cast<int32_t>(values.size()))) {
        return false;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        // Only the low byte is kept: 300 becomes 44.
        m_data[i] = static_cast<uint8_t>(values[i]);
    }
    return true;
}

bool ThresholdMatrix::Assign(const ThresholdMatrix& other)
{
    // Assigning to itself returns early, because Resize would clear the data before the copy.
    if (&other == this) {
        return true;
    }
    // If the other matrix has fewer than 4 entries, Resize fails and this matrix is left empty.
    if (!Resize(other.GetLength())) {
        return false;
    }
    std::copy(other.m_data.begin(), other.m_data.end(), m_data.begin());
    return true;
}

void ThresholdMatrix::SetStandard(int32_t size, int32_t variant)
{
    static const int32_t kBayer4[] = {0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80};
    static const int32_t kRamp4[] = {7, 23, 39, 55, 71, 87, 103, 119, 135, 151, 167, 183, 199, 215, 231, 247};
    static const int32_t kScatter4[] = {7, 103, 151, 247, 183, 215, 39, 71, 119, 23, 231, 135, 199, 167, 87, 55};
    static const int32_t kDot4[] = {7, 135, 39, 167, 199, 71, 231, 103, 55, 183, 23, 151, 247, 119, 215, 87};
    static const int32_t kBayer8[] = {0, 128, 32, 160, 8, 136, 40, 168, 192, 64, 224, 96, 200, 72, 232, 104, 48, 176,
        16, 144, 56, 184, 24, 152, 240, 112, 208, 80, 248, 120, 216, 88, 12, 140, 44, 172, 4, 132, 36, 164, 204, 76,
        236, 108, 196, 68, 228, 100, 60, 188, 28, 156, 52, 180, 20, 148, 252, 124, 220, 92, 244, 116, 212, 84};
    static const int32_t kCluster6[] = {103, 60, 117, 224, 152, 209, 46, 3, 17, 131, 245, 160, 88, 32, 74, 188, 181,
        230, 216, 145, 202, 110, 67, 124, 138, 252, 167, 53, 10, 24, 195, 174, 238, 96, 39, 81};
    // Size 4 chooses among four 16-entry tables (side 4), and variant 1 or any unlisted variant
    // takes the default. Size 8 takes 64 entries (side 8), and every other size takes the 36-entry
    // table (side 6).
    if (size == 4) {
        switch (variant) {
        case 0:
            AssignLowBytes(kBayer4);
            break;
        case 2:
            AssignLowBytes(kRamp4);
            break;
        case 3:
            AssignLowBytes(kScatter4);
            break;
        default:
            AssignLowBytes(kDot4);
            break;
        }
    } else if (size == 8) {
        AssignLowBytes(kBayer8);
    } else {
        AssignLowBytes(kCluster6);
    }
}

// --- Variable coefficients --------------------------------------------------

const std::array<MethodHalftone::Coefficients, 256>& MethodHalftone::VariableCoefficients()
{
    // The shares to the next pixel, the one below and behind and the one
    // below, over their sum, for the levels 0 to 127 of the published
    // variable-coefficient error-diffusion table (2001); level 255 - v uses
    // the coefficients of v.
    // clang-format off
    static const int32_t kHalf[128][4] = {
        {13, 0, 5, 18}, {13, 0, 5, 18}, {21, 0, 10, 31}, {7, 0, 4, 11}, {8, 0, 5, 13},
        {47, 3, 28, 78}, {23, 3, 13, 39}, {15, 3, 8, 26}, {22, 6, 11, 39}, {43, 15, 20, 78},
        {7, 3, 3, 13}, {501, 224, 211, 936}, {249, 116, 103, 468}, {165, 80, 67, 312}, {123, 62, 49, 234},
        {489, 256, 191, 936}, {81, 44, 31, 156}, {483, 272, 181, 936}, {60, 35, 22, 117}, {53, 32, 19, 104},
        {237, 148, 83, 468}, {471, 304, 161, 936}, {3, 2, 1, 6}, {459, 304, 161, 924}, {38, 25, 14, 77},
        {453, 296, 175, 924}, {225, 146, 91, 462}, {149, 96, 63, 308}, {111, 71, 49, 231}, {63, 40, 29, 132},
        {73, 46, 35, 154}, {435, 272, 217, 924}, {108, 67, 56, 231}, {13, 8, 7, 28}, {213, 130, 119, 462},
        {423, 256, 245, 924}, {5, 3, 3, 11}, {281, 173, 162, 616}, {141, 89, 78, 308}, {283, 183, 150, 616},
        {71, 47, 36, 154}, {285, 193, 138, 616}, {13, 9, 6, 28}, {41, 29, 18, 88}, {36, 26, 15, 77},
        {289, 213, 114, 616}, {145, 109, 54, 308}, {291, 223, 102, 616}, {73, 57, 24, 154}, {293, 233, 90, 616},
        {21, 17, 6, 44}, {295, 243, 78, 616}, {37, 31, 9, 77}, {27, 23, 6, 56}, {149, 129, 30, 308},
        {299, 263, 54, 616}, {75, 67, 12, 154}, {43, 39, 6, 88}, {151, 139, 18, 308}, {303, 283, 30, 616},
        {38, 36, 3, 77}, {305, 293, 18, 616}, {153, 149, 6, 308}, {307, 303, 6, 616}, {1, 1, 0, 2},
        {101, 105, 2, 208}, {49, 53, 2, 104}, {95, 107, 6, 208}, {23, 27, 2, 52}, {89, 109, 10, 208},
        {43, 55, 6, 104}, {83, 111, 14, 208}, {5, 7, 1, 13}, {172, 181, 37, 390}, {97, 76, 22, 195},
        {72, 41, 17, 130}, {119, 47, 29, 195}, {4, 1, 1, 6}, {4, 1, 1, 6}, {4, 1, 1, 6},
        {4, 1, 1, 6}, {4, 1, 1, 6}, {4, 1, 1, 6}, {4, 1, 1, 6}, {4, 1, 1, 6},
        {4, 1, 1, 6}, {65, 18, 17, 100}, {95, 29, 26, 150}, {185, 62, 53, 300}, {30, 11, 9, 50},
        {35, 14, 11, 60}, {85, 37, 28, 150}, {55, 26, 19, 100}, {80, 41, 29, 150}, {155, 86, 59, 300},
        {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10},
        {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10},
        {5, 3, 2, 10}, {5, 3, 2, 10}, {5, 3, 2, 10}, {305, 176, 119, 600}, {155, 86, 59, 300},
        {105, 56, 39, 200}, {80, 41, 29, 150}, {65, 32, 23, 120}, {55, 26, 19, 100}, {335, 152, 113, 600},
        {85, 37, 28, 150}, {115, 48, 37, 200}, {35, 14, 11, 60}, {355, 136, 109, 600}, {30, 11, 9, 50},
        {365, 128, 107, 600}, {185, 62, 53, 300}, {25, 8, 7, 40}, {95, 29, 26, 150}, {385, 112, 103, 600},
        {65, 18, 17, 100}, {395, 104, 101, 600}, {4, 1, 1, 6},
    };
    // clang-format on
    static const std::array<Coefficients, 256> table = [] {
        // Levels v and 255 - v share a row. Level 200 uses row 55.
        std::array<Coefficients, 256> all {};
        for (int v = 0; v < 128; ++v) {
            const Coefficients c {kHalf[v][0], kHalf[v][1], kHalf[v][2], kHalf[v][3]};
            all[static_cast<size_t>(v)] = c;
            all[static_cast<size_t>(255 - v)] = c;
        }
        return all;
    }();
    return table;
}

// --- MethodHalftone ---------------------------------------------------------

namespace {

// Writes one row of black-and-white decisions into the destination.
class RowWriter {
public:
    RowWriter(Raster& destination, uint32_t black, uint32_t white)
        : m_destination(destination)
        , m_mono(destination.IsKind("mono"))
        , m_black(black)
        , m_white(white)
    {
    }

    // isBlack(x) for every column of row y.
    template <typename IsBlack> void Write(int32_t y, int32_t width, IsBlack isBlack)
    {
        if (m_mono) {
            // A mono pixel is set for a value whose low byte is not 0.
            const bool blackBit = (m_black & 0xFF) != 0;
            const bool whiteBit = (m_white & 0xFF) != 0;
            uint8_t* row = m_destination.GetRow(y);
            int32_t x = 0;
            // Whole groups of 8 pixels are built in a local byte and stored at once. The tail
            // pixels are set one bit at a time so the other bits of the last byte are kept: at
            // width 13, pixels 8 to 12 change only the top 5 bits of byte 1.
            for (; x + 8 <= width; x += 8) {
                uint8_t byte = 0;
                for (int b = 0; b < 8; ++b) {
                    const bool set = isBlack(x + b) ? blackBit : whiteBit;
                    byte = static_cast<uint8_t>(byte | (set ? 0x80 >> b : 0));
                }
                row[x >> 3] = byte;
            }
            for (; x < width; ++x) {
                const bool set = isBlack(x) ? blackBit : whiteBit;
                const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
                row[x >> 3] = static_cast<uint8_t>(set ? row[x >> 3] | bit : row[x >> 3] & ~bit);
            }
            return;
        }
        // Every other kind goes through SetPixel.
        for (int32_t x = 0; x < width; ++x) {
            m_destination.SetPixel(x, y, isBlack(x) ? m_black : m_white);
        }
    }

private:
    Raster& m_destination;
    bool m_mono;
    uint32_t m_black;
    uint32_t m_white;
};

// An offset from the current pixel (dy ≥ 0) and its integer share of the error.
struct Share {
    int dx;
    int dy;
    int weight;
};

// Error diffusion with integer shares over a window of rows.
void DiffuseErrors(const Raster& source, RowWriter& writer, std::span<const Share> shares, int divisor, int rows)
{
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // A ring of `rows` rows: window[0] is row y and window[dy] is row y + dy.
    std::vector<std::vector<int>> window(static_cast<size_t>(rows), std::vector<int>(static_cast<size_t>(width)));
    std::vector<uint8_t> levels(static_cast<size_t>(width));
    auto load = [&](int32_t y, std::vector<int>& into) {
        // The levels are widened to int so that added error can leave 0 to 255.
        LoadGrayLevels(source, y, levels.data());
        std::copy(levels.begin(), levels.end(), into.begin());
    };
    for (int r = 0; r < rows && r < height; ++r) {
        load(r, window[static_cast<size_t>(r)]);
    }
    for (int32_t y = 0; y < height; ++y) {
        std::vector<int>& current = window[0];
        for (int32_t x = 0; x < width; ++x) {
            const int old = current[static_cast<size_t>(x)];
            // The error is measured from the nearest extreme: 100 gives 100, and 200 gives -55.
            const int error = old - (old < 127 ? 0 : 255);
            for (const Share& share : shares) {
                const int32_t tx = x + share.dx;
                const int32_t ty = y + share.dy;
                // Shares that fall off the sides or below the last row are dropped. Since dy is
                // never negative, only the rest of the row and later rows change.
                if (tx >= 0 && tx < width && ty < height) {
                    // Integer division truncates. Floyd–Steinberg with error 100 passes 43, 18, 31
                    // and 6, a total of 98; the remaining 2 are lost.
                    window[static_cast<size_t>(share.dy)][static_cast<size_t>(tx)] += error * share.weight / divisor;
                }
            }
        }
        // A pixel is black at 126 or below. For integers this matches the old < 127 test.
        writer.Write(y, width, [&](int32_t x) { return current[static_cast<size_t>(x)] <= 126; });
        // After the rotation the next row is at window[0]. The reused buffer is reloaded when a
        // source row remains; otherwise it keeps stale values, which no share reaches because ty <
        // height.
        std::rotate(window.begin(), window.begin() + 1, window.end());
        if (y + rows < height) {
            load(y + rows, window.back());
        }
    }
}

// Serpentine diffusion with coefficients chosen by each pixel's level.
void DiffuseVariable(const Raster& source, RowWriter& writer)
{
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    const auto& table = MethodHalftone::VariableCoefficients();
    // One cell more on both sides takes what falls outside the row.
    std::vector<double> current(static_cast<size_t>(width) + 2, 0.0);
    std::vector<double> next(static_cast<size_t>(width) + 2, 0.0);
    std::vector<uint8_t> levels(static_cast<size_t>(width));
    std::vector<uint8_t> white(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        LoadGrayLevels(source, y, levels.data());
        // Serpentine order: even rows run left to right and odd rows right to left, so d also
        // points to the next pixel.
        const int d = (y % 2 == 0) ? 1 : -1;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t x = d > 0 ? i : width - 1 - i;
            const uint8_t level = levels[static_cast<size_t>(x)];
            const size_t cell = static_cast<size_t>(x) + 1;
            double u = level + current[cell];
            // Rounds the level plus the carried error at the middle of 0 to 255.
            const int output = u > 127.5 ? 255 : 0;
            u -= output;
            const MethodHalftone::Coefficients& c = table[level];
            // Level 64 uses {1, 1, 0, 2}: u = 64 becomes output 0, so 32 goes to the next pixel,
            // 32 goes below and behind, and 0 goes straight below.
            const double toNext = u * c.next / c.sum;
            const double toBehind = u * c.belowBehind / c.sum;
            current[cell + d] += toNext;
            next[cell - d] += toBehind;
            // The share straight below is the remainder, so the whole error is passed on.
            next[cell] += u - toNext - toBehind;
            // Level 0 stays black even when carried error pushes it above 127.5.
            white[static_cast<size_t>(x)] = output == 255 && level != 0;
        }
        writer.Write(y, width, [&](int32_t x) { return !white[static_cast<size_t>(x)]; });
        // The finished row's buffer is zeroed and swapped, so the errors gathered for the next row
        // become current and the next buffer starts empty.
        std::fill(current.begin(), current.end(), 0.0);
        current.swap(next);
    }
}

} // namespace

bool MethodHalftone::Apply(const Raster& source, Raster& destination)
{
    // One raster cannot be both source and destination, since its rows would be overwritten while
    // being read.
    if (&source == &destination) {
        return false;
    }
    // A mono source is already black and white, so it is copied instead.
    if (source.IsKind("mono")) {
        MethodCopy copy;
        return copy.Apply(source, destination);
    }
    const int32_t width = source.GetWidth();
    const int32_t height = source.GetHeight();
    // The destination is recreated at the source size with alignment 1.
    if (width <= 0 || height <= 0 || !destination.Create(width, height, 1)) {
        return false;
    }
    double xResolution = 0;
    double yResolution = 0;
    source.GetResolution(xResolution, yResolution);
    destination.SetResolution(xResolution, yResolution);

    // For the types from kHalftoneFloydSteinberg through kHalftoneJarvisJudiceNinke in enum order,
    // black and white are made as gray colours; the other types use RGB.
    const bool grayLevels = m_type >= kHalftoneFloydSteinberg && m_type <= kHalftoneJarvisJudiceNinke;
    const uint32_t black = destination.ColorToPixel(grayLevels ? OxaColorValue::Gray(0) : OxaColorValue::RGB(0, 0, 0));
    const uint32_t white
        = destination.ColorToPixel(grayLevels ? OxaColorValue::Gray(255) : OxaColorValue::RGB(255, 255, 255));
    RowWriter writer(destination, black, white);
    std::vector<uint8_t> levels(static_cast<size_t>(width));

    switch (m_type) {
    case kHalftoneThreshold:
        for (int32_t y = 0; y < height; ++y) {
            LoadGrayLevels(source, y, levels.data());
            // A pixel is black when its level is at or below m_threshold.
            writer.Write(y, width, [&](int32_t x) { return levels[static_cast<size_t>(x)] <= m_threshold; });
        }
        return true;
    case kHalftoneFloydSteinberg: {
        static const Share kShares[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
        // The weights sum to 16, and the shares reach one row down, so two rows are kept.
        DiffuseErrors(source, writer, kShares, 16, 2);
        return true;
    }
    case kHalftoneThreeNeighbour: {
        static const Share kShares[] = {{1, 0, 3}, {0, 1, 3}, {1, 1, 2}};
        // The weights sum to 8 within two rows.
        DiffuseErrors(source, writer, kShares, 8, 2);
        return true;
    }
    case kHalftoneStucki: {
        static const Share kShares[] = {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
            {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}};
        // The weights sum to 42 and reach two rows down, so three rows are kept.
        DiffuseErrors(source, writer, kShares, 42, 3);
        return true;
    }
    case kHalftoneJarvisJudiceNinke: {
        static const Share kShares[] = {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
            {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}};
        // The weights sum to 48 within three rows.
        DiffuseErrors(source, writer, kShares, 48, 3);
        return true;
    }
    case kHalftoneVariableCoefficient:
        DiffuseVariable(source, writer);
        return true;
    // Any other type is drawn by ordered dither.
    default:
        break;
    }

    // Ordered dither.
    m_factor = std::clamp(m_factor, 0.1, 10.0);
    // m_factor is clamped to 0.1 to 10 and kept that way in the member. Each gray level is then
    // mapped through either the custom transfer or a power curve.
    std::array<int32_t, 256> transfer {};
    for (int v = 0; v < 256; ++v) {
        if (m_transfer) {
            // Only the low byte of a custom transfer entry is used.
            transfer[static_cast<size_t>(v)] = static_cast<uint8_t>((*m_transfer)[static_cast<size_t>(v)]);
        } else {
            // Factor 2 maps level 64 to 0.501, which becomes 127. Factors above 1 raise mid grays,
            // so fewer cells come out black.
            const double level = std::pow(v / 255.0, 1.0 / m_factor);
            transfer[static_cast<size_t>(v)] = static_cast<int32_t>(std::min(1.0, level) * 255.0);
        }
    }
    // A standard matrix is filled in only when none is set, so a matrix assigned earlier is kept.
    if (m_matrix.IsEmpty()) {
        m_matrix.SetStandard(m_matrixSize, m_matrixVariant);
    }
    const int32_t side = m_matrix.GetSide();
    for (int32_t y = 0; y < height; ++y) {
        LoadGrayLevels(source, y, levels.data());
        // The matrix tiles the image: row y uses matrix row y mod side, and column x uses x mod
        // side.
        const int32_t row = y % side;
        // A pixel is black when its matrix cell is at or above the transferred level. A level that
        // maps to 0 is therefore always black.
        writer.Write(y, width,
            [&](int32_t x) { return m_matrix.At(row, x % side) >= transfer[levels[static_cast<size_t>(x)]]; });
    }
    return true;
}

} // namespace KelvGraphics
