// MethodScale: nearest neighbour, integer block reduction, area averaging.
#include "render/graphics/method.h"

#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KelvGraphics {

namespace {

// A value of area averaging as a byte: 255 above 255, else rounded.
uint8_t PutOut(double value)
{
    return value > 255.0 ? 255 : static_cast<uint8_t>(value + 0.5);
}

// For each of `count` destination positions, the source position j × size /
// count, in 64-bit arithmetic.
std::vector<int32_t> SamplePositions(int32_t count, int32_t size)
{
    std::vector<int32_t> positions(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j) {
        positions[static_cast<size_t>(j)] = static_cast<int32_t>(static_cast<int64_t>(j) * size / count);
    }
    return positions;
}

// A sum of area averaging: each term adds weight × the value at index.
struct Term {
    int32_t index;
    double weight;
};

// The sums of one pass of area averaging, as the terms that make each
// output position, in the order they are added to a sum that starts at 0.
// The passes depend only on the sizes, so they are planned once and applied
// to every row (or column) with exactly the same arithmetic.
class AveragePlan {
public:
    // size source positions onto target positions; an empty list leaves
    // its output unwritten.
    std::vector<Term> terms;
    std::vector<std::pair<uint32_t, uint32_t>> outputs; // first term, count

    void Store(size_t position, const std::vector<Term>& sum)
    {
        if (position < outputs.size()) {
            outputs[position] = {static_cast<uint32_t>(terms.size()), static_cast<uint32_t>(sum.size())};
            terms.insert(terms.end(), sum.begin(), sum.end());
        }
    }
    // A single term of weight 1: the value itself.
    bool IsCopy(size_t position) const
    {
        const auto [first, count] = outputs[position];
        return count == 1 && terms[first].weight == 1.0;
    }
};

// The horizontal pass: w columns onto tw. xspan is the part of the current
// output still open, xscale the part of the current column still to give.
AveragePlan PlanColumns(int32_t w, int32_t tw)
{
    AveragePlan plan;
    plan.outputs.assign(static_cast<size_t>(tw), {0, 0});
    const double step = static_cast<double>(tw) / w;
    std::vector<Term> sum;
    double xspan = 1.0;
    bool next = false;
    size_t position = 0;
    for (int32_t x = 0; x < w; ++x) {
        double xscale = step;
        while (xscale >= xspan) {
            if (next) {
                sum.clear();
                ++position;
            }
            sum.push_back({x, xspan});
            plan.Store(position, sum);
            xscale -= xspan;
            xspan = 1.0;
            next = true;
        }
        if (xscale > 0) {
            if (next) {
                sum.clear();
                ++position;
                next = false;
            }
            sum.push_back({x, xscale});
            xspan -= xscale;
        }
    }
    if (xspan > 0) {
        sum.push_back({w - 1, xspan});
        if (!next) {
            plan.Store(position, sum);
        }
    }
    return plan;
}

// The vertical pass: h rows onto th. span is the part of the destination
// row still open, yscale the part of the current source row still to give;
// a row is read when the last one is used up and rows remain.
AveragePlan PlanRows(int32_t h, int32_t th)
{
    AveragePlan plan;
    plan.outputs.assign(static_cast<size_t>(th), {0, 0});
    const double step = static_cast<double>(th) / h;
    double yscale = step;
    bool next = true;
    int32_t rowsRead = 0;
    int32_t row = 0;
    std::vector<Term> sum;
    for (int32_t i = 0; i < th; ++i) {
        sum.clear();
        if (th == h) {
            sum.push_back({i, 1.0});
            plan.Store(static_cast<size_t>(i), sum);
            continue;
        }
        double span = 1.0;
        while (yscale < span) {
            if (next && rowsRead < h) {
                row = rowsRead++;
            }
            sum.push_back({row, yscale});
            span -= yscale;
            yscale = step;
            next = true;
        }
        if (next && rowsRead < h) {
            row = rowsRead++;
            next = false;
        }
        sum.push_back({row, span});
        plan.Store(static_cast<size_t>(i), sum);
        yscale -= span;
        if (yscale <= 0) {
            yscale = step;
            next = true;
        }
    }
    return plan;
}

// One row of the horizontal pass for pixels of kChannels bytes.
template <int kChannels> void AverageColumns(const AveragePlan& plan, const uint8_t* in, uint8_t* out)
{
    for (size_t j = 0; j < plan.outputs.size(); ++j, out += kChannels) {
        const auto [first, count] = plan.outputs[j];
        if (count == 0) {
            continue;
        }
        if (plan.IsCopy(j)) {
            std::memcpy(out, in + static_cast<int64_t>(plan.terms[first].index) * kChannels, kChannels);
            continue;
        }
        double sums[kChannels] = {};
        for (uint32_t t = first; t < first + count; ++t) {
            const Term& term = plan.terms[t];
            const uint8_t* value = in + static_cast<int64_t>(term.index) * kChannels;
            for (int c = 0; c < kChannels; ++c) {
                sums[c] += term.weight * value[c];
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            out[c] = PutOut(sums[c]);
        }
    }
}

template <int kBytes> void SampleRow(const uint8_t* in, uint8_t* out, const std::vector<int32_t>& columns)
{
    for (int32_t column : columns) {
        std::memcpy(out, in + static_cast<int64_t>(column) * kBytes, kBytes);
        out += kBytes;
    }
}

} // namespace

bool MethodScale::Apply(const Raster& source, Raster& destination)
{
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    if (m_targetWidth == 0 && m_targetHeight == 0 && m_factor != 0) {
        // The target of a factor is checked before it is stored: a product
        // past the limits leaves the target empty, which no mode but block
        // reduction (which does not use it) accepts.
        const int64_t tw = static_cast<int64_t>(w) * m_factor;
        const int64_t th = static_cast<int64_t>(h) * m_factor;
        if (RasterFitsLimits(tw, th, destination.GetBitsPerPixel())) {
            m_targetWidth = static_cast<int32_t>(tw);
            m_targetHeight = static_cast<int32_t>(th);
        }
    }
    const bool sameSize = m_targetWidth == w && m_targetHeight == h;
    if (&source == &destination) {
        return sameSize || ApplyInPlace(*this, destination);
    }
    if (sameSize) {
        MethodCopy copy;
        return copy.Apply(source, destination);
    }
    CopyRasterAttributes(source, destination);
    if (destination.IsKind("indexed8")) {
        if (source.IsKind("indexed8")) {
            PreparePalette(destination, source);
        } else {
            SetStandardPalette(destination, 256);
        }
    }
    int32_t mode = m_mode;
    if (mode == kScaleAutomatic) {
        mode = source.IsKind("rgb") ? kScaleAreaAverage : kScaleNearest;
    }
    if (source.HasTransparentColor()) {
        // Averages would invent colours next to the transparent one.
        return Nearest(source, destination);
    }
    switch (mode) {
    case kScaleNearest:
    case kScaleEnlarge:
        return Nearest(source, destination);
    case kScaleBlockReduce:
        return BlockReduce(source, destination);
    case kScaleAreaAverage: {
        const RasterKind from = KindOf(source);
        const RasterKind to = KindOf(destination);
        if ((from == to && (from == RasterKind::RGB || from == RasterKind::RGBA))
            || (from == RasterKind::Mono && to == RasterKind::Gray)) {
            return AreaAverage(source, destination);
        }
        return Nearest(source, destination);
    }
    default:
        return false;
    }
}

bool MethodScale::CreateTarget(const Raster& source, Raster& destination) const
{
    return m_targetWidth > 0 && m_targetHeight > 0 && source.GetWidth() > 0 && source.GetHeight() > 0
        && destination.Create(m_targetWidth, m_targetHeight, 1);
}

bool MethodScale::Nearest(const Raster& source, Raster& destination)
{
    if (!CreateTarget(source, destination)) {
        return false;
    }
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    const int32_t tw = m_targetWidth;
    const int32_t th = m_targetHeight;
    const std::vector<int32_t> columns = SamplePositions(tw, w);
    const std::vector<int32_t> rows = SamplePositions(th, h);
    const RasterKind kind = KindOf(source);
    const bool sameKind = std::strcmp(source.GetKindName(), destination.GetKindName()) == 0;
    if (!sameKind || kind == RasterKind::Other) {
        for (int32_t i = 0; i < th; ++i) {
            for (int32_t j = 0; j < tw; ++j) {
                const uint32_t value = source.GetPixel(columns[static_cast<size_t>(j)], rows[static_cast<size_t>(i)]);
                destination.SetPixel(j, i, destination.ColorToPixel(source.PixelToColor(value)));
            }
        }
        return true;
    }
    const int bytes = BytesPerPixel(kind);
    const auto rowBytes = static_cast<size_t>((static_cast<int64_t>(tw) * destination.GetBitsPerPixel() + 7) / 8);
    for (int32_t i = 0; i < th; ++i) {
        uint8_t* out = destination.GetRow(i);
        if (i > 0 && rows[static_cast<size_t>(i)] == rows[static_cast<size_t>(i) - 1]) {
            std::memcpy(out, destination.GetRow(i - 1), rowBytes);
            continue;
        }
        const uint8_t* in = source.GetRow(rows[static_cast<size_t>(i)]);
        if (kind == RasterKind::Mono) {
            for (int32_t j = 0; j < tw; ++j) {
                const int32_t x = columns[static_cast<size_t>(j)];
                const auto bit = static_cast<uint8_t>(0x80 >> (j & 7));
                if ((in[x >> 3] >> (7 - (x & 7))) & 1) {
                    out[j >> 3] |= bit;
                } else {
                    out[j >> 3] &= static_cast<uint8_t>(~bit);
                }
            }
            continue;
        }
        switch (bytes) {
        case 1:
            SampleRow<1>(in, out, columns);
            break;
        case 3:
            SampleRow<3>(in, out, columns);
            break;
        default:
            SampleRow<4>(in, out, columns);
            break;
        }
    }
    return true;
}

bool MethodScale::BlockReduce(const Raster& source, Raster& destination)
{
    const int32_t k = m_factor;
    if (k <= 0) {
        return false;
    }
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    const int32_t dw = w / k;
    const int32_t dh = h / k;
    if (dw <= 0 || dh <= 0 || !destination.Create(dw, dh, 1)) {
        return false;
    }
    if (source.IsKind("rgb") && destination.IsKind("rgb")) {
        // k = 2: a binomial 3 × 3 kernel; k = 3: the 3 × 3 block, rounded;
        // other k: the k × k block. Kernels reaching past the source average
        // the part inside it.
        static const int kBinomial[3] = {1, 2, 1};
        const int32_t span = k == 2 ? 3 : k;
        for (int32_t y = 0; y < dh; ++y) {
            uint8_t* out = destination.GetRow(y);
            for (int32_t x = 0; x < dw; ++x, out += 3) {
                int64_t sums[3] = {0, 0, 0};
                int64_t weights = 0;
                for (int32_t dy = 0; dy < span && k * y + dy < h; ++dy) {
                    const uint8_t* in = source.GetRow(k * y + dy);
                    for (int32_t dx = 0; dx < span && k * x + dx < w; ++dx) {
                        const int weight = k == 2 ? kBinomial[dy] * kBinomial[dx] : 1;
                        const uint8_t* p = in + static_cast<int64_t>(k * x + dx) * 3;
                        for (int c = 0; c < 3; ++c) {
                            sums[c] += weight * p[c];
                        }
                        weights += weight;
                    }
                }
                const int64_t rounding = k == 3 ? weights / 2 : 0;
                for (int c = 0; c < 3; ++c) {
                    out[c] = static_cast<uint8_t>((sums[c] + rounding) / weights);
                }
            }
        }
        return true;
    }
    const int64_t area = static_cast<int64_t>(k) * k;
    for (int32_t y = 0; y < dh; ++y) {
        for (int32_t x = 0; x < dw; ++x) {
            int64_t sums[3] = {0, 0, 0};
            for (int32_t dy = 0; dy < k; ++dy) {
                for (int32_t dx = 0; dx < k; ++dx) {
                    uint8_t rgb[3] = {0, 0, 0};
                    source.PixelToColor(source.GetPixel(k * x + dx, k * y + dy)).ToRGB(rgb[0], rgb[1], rgb[2]);
                    for (int c = 0; c < 3; ++c) {
                        sums[c] += rgb[c];
                    }
                }
            }
            const OxaColorValue average = OxaColorValue::RGB(static_cast<uint8_t>(sums[0] / area),
                static_cast<uint8_t>(sums[1] / area), static_cast<uint8_t>(sums[2] / area));
            destination.SetPixel(x, y, destination.ColorToPixel(average));
        }
    }
    return true;
}

bool MethodScale::AreaAverage(const Raster& source, Raster& destination)
{
    if (!CreateTarget(source, destination)) {
        return false;
    }
    const int32_t w = source.GetWidth();
    const int32_t h = source.GetHeight();
    const int32_t tw = m_targetWidth;
    const int32_t th = m_targetHeight;
    // A mono source is averaged as grey levels: 255 for white (bit 0), 0
    // for black.
    const bool mono = KindOf(source) == RasterKind::Mono;
    const int channels = mono ? 1 : BytesPerPixel(KindOf(source));
    const size_t values = static_cast<size_t>(w) * channels;
    std::vector<uint8_t> levels(mono ? values : 0);
    auto row = [&](int32_t y) -> const uint8_t* {
        const uint8_t* in = source.GetRow(y);
        if (!mono) {
            return in;
        }
        for (int32_t x = 0; x < w; ++x) {
            levels[static_cast<size_t>(x)] = ((in[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 0 : 255;
        }
        return levels.data();
    };
    const AveragePlan rows = PlanRows(h, th);
    const AveragePlan columns = PlanColumns(w, tw);
    std::vector<double> sums(values);
    std::vector<uint8_t> vertical(values);
    for (int32_t i = 0; i < th; ++i) {
        const uint8_t* line = nullptr;
        if (rows.IsCopy(static_cast<size_t>(i))) {
            line = row(rows.terms[rows.outputs[static_cast<size_t>(i)].first].index);
        } else {
            const auto [first, count] = rows.outputs[static_cast<size_t>(i)];
            std::fill(sums.begin(), sums.end(), 0.0);
            for (uint32_t t = first; t < first + count; ++t) {
                const uint8_t* in = row(rows.terms[t].index);
                const double weight = rows.terms[t].weight;
                for (size_t v = 0; v < values; ++v) {
                    sums[v] += weight * in[v];
                }
            }
            for (size_t v = 0; v < values; ++v) {
                vertical[v] = PutOut(sums[v]);
            }
            line = vertical.data();
        }
        uint8_t* out = destination.GetRow(i);
        if (tw == w) {
            std::memcpy(out, line, values);
        } else if (channels == 1) {
            AverageColumns<1>(columns, line, out);
        } else if (channels == 3) {
            AverageColumns<3>(columns, line, out);
        } else {
            AverageColumns<4>(columns, line, out);
        }
    }
    return true;
}

} // namespace KelvGraphics
