/*
 * Gives the image formats whole reads and writes that report short counts, and skips that seek
 * where the stream allows and read otherwise. InputBuffer serves bytes from one block and refills
 * it only when it is empty, keeping a running total of bytes consumed. OutputBuffer collects bytes
 * and drains them when full; after the first failed write its flag stays false and later data is
 * dropped. RowStore keeps a page's rows in blocks of about a megabyte, allocated on first use, and
 * MoveInto hands them to a raster one block at a time.
 */
#include "render/graphics/format_io.h"

#include "render/graphics/method.h"
#include "render/graphics/raster_color.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace KelvGraphics::formatio {

// Loops because a single Read may return fewer bytes than asked. A zero or negative return ends
// the loop, so the result lies between 0 and count.
int64_t ReadFully(OxaInStream& stream, void* buffer, int64_t count)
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

bool ReadExactly(OxaInStream& stream, void* buffer, int64_t count)
{
    return ReadFully(stream, buffer, count) == count;
}

bool WriteAll(OxaOutStream& stream, const void* buffer, int64_t count)
{
    return count <= 0 || stream.Write(buffer, count) == count;
}

bool SkipForward(OxaInStream& stream, int64_t count)
{
    // A negative count is refused; zero succeeds without touching the stream.
    if (count <= 0) {
        return count == 0;
    }
    const int64_t remaining = RemainingBytes(stream);
    if (remaining >= 0) {
        // Seeks to the end so the stream stands where a read would stop. Example: 10 bytes remain
        // and count is 20, so the position moves to the end and the call answers false.
        if (remaining < count) {
            stream.Seek(0, kOxaSeekEnd);
            return false;
        }
        const int64_t before = stream.Tell();
        // Success only when the new position is exactly count bytes further on.
        return stream.Seek(count, kOxaSeekCurrent) == before + count;
    }
    // Without a known size, reads and discards in chunks of up to 4096 bytes until count is used
    // up or the stream ends.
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

int64_t RemainingBytes(OxaInStream& stream)
{
    // Answers -1 for any stream that cannot seek, or that cannot report its position and size.
    if (!stream.IsSeekable()) {
        return -1;
    }
    const int64_t position = stream.Tell();
    const int64_t size = stream.GetSize();
    if (position < 0 || size < 0) {
        return -1;
    }
    // Clamped so a position past the end gives 0 rather than a negative count.
    return std::max<int64_t>(size - position, 0);
}

// --- InputBuffer ------------------------------------------------------------

bool InputBuffer::Refill()
{
    // Once the stream has ended it is never read again.
    if (m_ended) {
        return false;
    }
    // Adds the finished block to the total before the cursor resets. Callers refill only when
    // m_pos equals m_end, so Consumed() stays continuous across blocks.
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
        // Refills only when the block is spent; if the stream has ended, fewer bytes than count
        // are returned.
        if (m_pos == m_end && !Refill()) {
            break;
        }
        // Takes the smaller of what is left in the block and what is still wanted, so a large
        // count spans several refills.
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
        // Skips by moving the cursor over buffered bytes, never copying them.
        const size_t n = std::min<size_t>(m_end - m_pos, static_cast<size_t>(count));
        m_pos += n;
        count -= static_cast<int64_t>(n);
    }
    return true;
}

// --- OutputBuffer -----------------------------------------------------------

void OutputBuffer::Drain()
{
    // After a failure no further writes are tried, yet m_used is still reset so Put keeps working
    // and its data is dropped.
    if (m_ok && m_used > 0) {
        m_ok = WriteAll(m_stream, m_block.data(), static_cast<int64_t>(m_used));
    }
    m_used = 0;
}

void OutputBuffer::Put(const void* bytes, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // Drains only when the block is full, before copying, so a count larger than the block is
        // split across several drains.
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
    // Drains whatever is left, then reports whether every write so far succeeded.
    Drain();
    return m_ok;
}

std::unique_ptr<Raster> ConvertedCopy(const Raster& source, const char* kind)
{
    std::unique_ptr<Raster> copy = NewRasterOfKind(kind);
    MethodCopy method;
    // Null when the kind cannot be made or the copy method fails.
    if (!copy || !method.Apply(source, *copy)) {
        return nullptr;
    }
    return copy;
}

std::vector<PaletteEntry> PaletteCoveringIndices(const RasterIndexed8& raster)
{
    const std::vector<PaletteEntry>& palette = raster.Palette();
    // Keeps at most the first 256 entries, since an 8-bit pixel cannot index past 255.
    std::vector<PaletteEntry> out(
        palette.begin(), palette.begin() + static_cast<ptrdiff_t>(std::min<size_t>(palette.size(), 256)));
    // With 256 entries every index is covered, so the pixel scan is skipped.
    if (out.size() < 256) {
        uint8_t highest = 0;
        for (int32_t y = 0; y < raster.GetHeight(); ++y) {
            const uint8_t* row = raster.GetRow(y);
            for (int32_t x = 0; x < raster.GetWidth(); ++x) {
                highest = std::max(highest, row[x]);
            }
        }
        if (highest >= out.size()) {
            // Example: the palette has 4 entries and the highest pixel is 9, so entries 4 to 9
            // become opaque white.
            out.resize(size_t(highest) + 1, PaletteEntry {255, 255, 255, 255});
        }
    }
    return out;
}

// --- RowStore ---------------------------------------------------------------

namespace {

// The bytes of one block of a row store: whole rows, about a megabyte.
constexpr int64_t kRowBlockBytes = int64_t(1) << 20;

} // namespace

// Stride is at least 1 and rows at least 0. Rows per block is 1 MiB / stride, clamped to between 1
// and the row count. Example: stride 3000 gives 349; with 1000 rows that makes 3 blocks. A stride
// above 1 MiB gives one row per block.
RowStore::RowStore(int64_t stride, int64_t rows)
    : m_stride(std::max<int64_t>(stride, 1))
    , m_rows(std::max<int64_t>(rows, 0))
    , m_rowsPerBlock(std::clamp<int64_t>(kRowBlockBytes / m_stride, 1, std::max<int64_t>(m_rows, 1)))
{
    // Rounds up so a partly used last block still has a slot; every slot starts null.
    m_blocks.resize(static_cast<size_t>((m_rows + m_rowsPerBlock - 1) / m_rowsPerBlock), nullptr);
}

RowStore::~RowStore()
{
    // Frees the blocks MoveInto did not free, including those past the rows it moved.
    for (uint8_t* block : m_blocks) {
        FreePixelBytes(block);
    }
}

uint8_t* RowStore::Block(size_t index, bool create)
{
    // Allocates only when asked to create a block that is missing. MoveInto passes false so it
    // never allocates.
    if (!m_blocks[index] && create) {
        m_blocks[index] = AllocatePixelBytes(m_rowsPerBlock * m_stride, true);
    }
    return m_blocks[index];
}

uint8_t* RowStore::Row(int64_t index)
{
    if (index < 0 || index >= m_rows) {
        return nullptr;
    }
    uint8_t* block = Block(static_cast<size_t>(index / m_rowsPerBlock), true);
    if (!block) {
        return nullptr;
    }
    // Records how far the data reached, whatever the order rows are asked for.
    m_reached = std::max(m_reached, index + 1);
    return block + (index % m_rowsPerBlock) * m_stride;
}

bool RowStore::MoveInto(Raster& raster, int32_t width, int64_t rows, bool bottomUp)
{
    // Never moves more rows than the store holds, and the count must fit the raster's 32-bit
    // height.
    rows = std::min(rows, m_rows);
    if (rows <= 0 || rows > std::numeric_limits<int32_t>::max()
        || !raster.Create(width, static_cast<int32_t>(rows), 1)) {
        return false;
    }
    // Copies the smaller of the two strides so neither row is overrun.
    const auto copy = static_cast<size_t>(std::min<int64_t>(m_stride, raster.GetRowStride()));
    for (int64_t i = 0; i < rows; ++i) {
        const size_t blockIndex = static_cast<size_t>(i / m_rowsPerBlock);
        // Blocks no row ever reached are null and are skipped.
        if (const uint8_t* block = Block(blockIndex, false)) {
            // Example: with 5 rows and bottomUp, store row 0 goes to raster row 4.
            const auto target = static_cast<int32_t>(bottomUp ? rows - 1 - i : i);
            std::memcpy(raster.GetRow(target), block + (i % m_rowsPerBlock) * m_stride, copy);
        }
        // Frees a block after its last row, or after the final row moved, so peak memory stays
        // near one page plus one block.
        const bool lastOfBlock = (i + 1) % m_rowsPerBlock == 0 || i + 1 == rows;
        if (lastOfBlock) {
            FreePixelBytes(m_blocks[blockIndex]);
            m_blocks[blockIndex] = nullptr;
        }
    }
    return true;
}

} // namespace KelvGraphics::formatio
