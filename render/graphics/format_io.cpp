#include "render/graphics/format_io.h"

#include "render/graphics/method.h"
#include "render/graphics/raster_color.h"

#include <algorithm>

namespace KelvGraphics::formatio {

int64_t ReadFully(IStream& stream, void* buffer, int64_t count)
{
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t total = 0;
    while (total < count) {
        const int64_t n = stream.Read(out + total, count - total);
        if (n <= 0) {
            break;
        }
        total += n;
    }
    return total;
}

bool ReadExactly(IStream& stream, void* buffer, int64_t count)
{
    return ReadFully(stream, buffer, count) == count;
}

bool WriteAll(IStream& stream, const void* buffer, int64_t count)
{
    return count <= 0 || stream.Write(buffer, count) == count;
}

bool SkipForward(IStream& stream, int64_t count)
{
    if (count <= 0) {
        return count == 0;
    }
    const int64_t remaining = RemainingBytes(stream);
    if (remaining >= 0) {
        if (remaining < count) {
            stream.Seek(0, kStreamEnd);
            return false;
        }
        const int64_t before = stream.Tell();
        return stream.Seek(count, kStreamCurrent) == before + count;
    }
    uint8_t scratch[4096];
    while (count > 0) {
        const int64_t n = stream.Read(scratch, std::min<int64_t>(count, sizeof scratch));
        if (n <= 0) {
            return false;
        }
        count -= n;
    }
    return true;
}

int64_t RemainingBytes(IStream& stream)
{
    if (!stream.IsSeekable()) {
        return -1;
    }
    const int64_t position = stream.Tell();
    const int64_t size = stream.GetSize();
    if (position < 0 || size < 0) {
        return -1;
    }
    return std::max<int64_t>(size - position, 0);
}

// --- InputBuffer ------------------------------------------------------------

bool InputBuffer::Refill()
{
    if (m_ended) {
        return false;
    }
    m_consumedBefore += static_cast<int64_t>(m_end);
    m_pos = 0;
    m_end = 0;
    const int64_t n = m_stream.Read(m_block.data(), static_cast<int64_t>(m_block.size()));
    if (n <= 0) {
        m_ended = true;
        return false;
    }
    m_end = static_cast<size_t>(n);
    return true;
}

int64_t InputBuffer::Read(void* out, int64_t count)
{
    auto* bytes = static_cast<uint8_t*>(out);
    int64_t copied = 0;
    while (copied < count) {
        if (m_pos == m_end && !Refill()) {
            break;
        }
        const size_t n = std::min<size_t>(m_end - m_pos, static_cast<size_t>(count - copied));
        std::memcpy(bytes + copied, m_block.data() + m_pos, n);
        m_pos += n;
        copied += static_cast<int64_t>(n);
    }
    return copied;
}

bool InputBuffer::Skip(int64_t count)
{
    while (count > 0) {
        if (m_pos == m_end && !Refill()) {
            return false;
        }
        const size_t n = std::min<size_t>(m_end - m_pos, static_cast<size_t>(count));
        m_pos += n;
        count -= static_cast<int64_t>(n);
    }
    return true;
}

// --- OutputBuffer -----------------------------------------------------------

void OutputBuffer::Drain()
{
    if (m_ok && m_used > 0) {
        m_ok = WriteAll(m_stream, m_block.data(), static_cast<int64_t>(m_used));
    }
    m_used = 0;
}

void OutputBuffer::Put(const void* bytes, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        if (m_used == m_block.size()) {
            Drain();
        }
        const size_t n = std::min(count, m_block.size() - m_used);
        std::memcpy(m_block.data() + m_used, in, n);
        m_used += n;
        in += n;
        count -= n;
    }
}

bool OutputBuffer::Flush()
{
    Drain();
    return m_ok;
}

std::unique_ptr<Raster> ConvertedCopy(const Raster& source, const char* kind)
{
    std::unique_ptr<Raster> copy = NewRasterOfKind(kind);
    MethodCopy method;
    if (!copy || !method.Apply(source, *copy)) {
        return nullptr;
    }
    return copy;
}

std::vector<PaletteEntry> PaletteCoveringIndices(const RasterIndexed8& raster)
{
    const std::vector<PaletteEntry>& palette = raster.Palette();
    std::vector<PaletteEntry> out(
        palette.begin(), palette.begin() + static_cast<ptrdiff_t>(std::min<size_t>(palette.size(), 256)));
    if (out.size() < 256) {
        uint8_t highest = 0;
        for (int32_t y = 0; y < raster.GetHeight(); ++y) {
            const uint8_t* row = raster.GetRow(y);
            for (int32_t x = 0; x < raster.GetWidth(); ++x) {
                highest = std::max(highest, row[x]);
            }
        }
        if (highest >= out.size()) {
            out.resize(size_t(highest) + 1, PaletteEntry {255, 255, 255, 255});
        }
    }
    return out;
}

} // namespace KelvGraphics::formatio
