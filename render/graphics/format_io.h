// Inside the raster library: the byte plumbing the image formats share.
// Whole reads and writes that report a short count, a buffered byte reader
// for the formats that decode a byte at a time (BMP runs, GIF, PCX) and a
// buffered writer whose first failed write sticks, so that a full disk is
// never answered with success.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/graphics/raster.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace KelvGraphics::formatio {

// Reads until count bytes arrived or the stream ends; answers the bytes read.
int64_t ReadFully(OxaInStream& stream, void* buffer, int64_t count);
// True when all count bytes were read.
bool ReadExactly(OxaInStream& stream, void* buffer, int64_t count);
// True when the stream took all count bytes.
bool WriteAll(OxaOutStream& stream, const void* buffer, int64_t count);
inline bool WriteAll(OxaOutStream& stream, std::span<const uint8_t> bytes)
{
    return WriteAll(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
}
// Moves forward by count bytes: by seeking where the stream can, else by
// reading; false when the stream ends first.
bool SkipForward(OxaInStream& stream, int64_t count);
// The bytes from the position to the end, or -1 when the stream cannot tell.
int64_t RemainingBytes(OxaInStream& stream);

// Reads a stream a byte at a time through a block buffer.
class InputBuffer {
public:
    explicit InputBuffer(OxaInStream& stream, size_t blockSize = 4096)
        : m_stream(stream)
        , m_block(blockSize)
    {
    }

    // The next byte, or -1 once the stream has ended.
    int Next()
    {
        if (m_pos == m_end && !Refill()) {
            return -1;
        }
        return m_block[m_pos++];
    }
    // Copies up to count bytes; answers the bytes copied (fewer at the end).
    int64_t Read(void* out, int64_t count);
    // Skips count bytes; false when the stream ends first.
    bool Skip(int64_t count);
    // Bytes taken from the stream and not yet handed out stay in the
    // buffer; this answers how many the caller has consumed in all.
    int64_t Consumed() const { return m_consumedBefore + static_cast<int64_t>(m_pos); }
    bool AtEnd() const { return m_ended && m_pos == m_end; }

private:
    bool Refill();

    OxaInStream& m_stream;
    std::vector<uint8_t> m_block;
    size_t m_pos = 0;
    size_t m_end = 0;
    int64_t m_consumedBefore = 0;
    bool m_ended = false;
};

// Collects output in a block and writes it when full; after the first
// failed write everything else is dropped and Ok answers false.
class OutputBuffer {
public:
    explicit OutputBuffer(OxaOutStream& stream, size_t blockSize = 4096)
        : m_stream(stream)
        , m_block(blockSize)
    {
    }

    void Put(uint8_t byte)
    {
        if (m_used == m_block.size()) {
            Drain();
        }
        m_block[m_used++] = byte;
    }
    void Put(const void* bytes, size_t count);
    void PutU16LE(uint16_t value)
    {
        Put(static_cast<uint8_t>(value));
        Put(static_cast<uint8_t>(value >> 8));
    }
    // Writes what is collected; answers whether every write so far worked.
    bool Flush();
    bool Ok() const { return m_ok; }

private:
    void Drain();

    OxaOutStream& m_stream;
    std::vector<uint8_t> m_block;
    size_t m_used = 0;
    bool m_ok = true;
};

// A new raster of the kind holding the source converted (a default
// MethodCopy), or null when it cannot be made.
std::unique_ptr<Raster> ConvertedCopy(const Raster& source, const char* kind);

// The palette a file gets for an indexed raster: its first 256 entries,
// and white entries after them up to the highest index the pixels use (an
// index without an entry reads as white).
std::vector<PaletteEntry> PaletteCoveringIndices(const RasterIndexed8& raster);

// The rows of a page as a reader reaches them, held in blocks that are
// allocated only when a row in them is first asked for: a reader fills it
// in the order of its data and makes the raster from what the data really
// reached (MoveInto), so a header's size alone never allocates the page.
// The blocks count in RasterMemory.
class RowStore {
public:
    // Rows of `stride` bytes, at most `rows` of them.
    RowStore(int64_t stride, int64_t rows);
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;
    ~RowStore();

    // Row `index` (zero-filled when new), or null outside the rows or when
    // the allocation fails.
    uint8_t* Row(int64_t index);
    // One more than the highest row asked for: the rows the data reached.
    int64_t RowsReached() const { return m_reached; }
    // Creates `raster` with `rows` rows (at most the rows of the store) and
    // moves row i of the store to raster row i, or to row rows - 1 - i
    // when `bottomUp`; each block is freed once it is copied. False when
    // the raster cannot be created.
    bool MoveInto(Raster& raster, int32_t width, int64_t rows, bool bottomUp);

private:
    uint8_t* Block(size_t index, bool create);

    int64_t m_stride;
    int64_t m_rows;
    int64_t m_rowsPerBlock;
    int64_t m_reached = 0;
    std::vector<uint8_t*> m_blocks;
};

} // namespace KelvGraphics::formatio
