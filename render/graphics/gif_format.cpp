/*
 * Reads and writes GIF files. Reading goes through ReadHeader (signature, logical screen, global
 * table), then DoRead walks the blocks: graphic control extensions set a transparent index for the
 * next image, and each image descriptor's LZW data is pulled from its sub-blocks by CodeReader and
 * unpacked by LzwDecoder into rows that RowOrder puts in place. Every image becomes its own page
 * of one chain, narrowed to mono or gray by SimplestKind when its used colours allow. Writing
 * needs the order DoBeginWrite (signature), DoWritePage for each page (the logical screen and
 * global table come with the first), then DoEndWrite (trailer), all sharing the stream kept in
 * m_writer; LzwEncoder compresses each page.
 */
#include "render/graphics/gif_format.h"

#include "render/graphics/format_io.h"
#include "render/graphics/raster_color.h"

#include "platform/io/byte_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace KelvGraphics {

namespace {

// Twelve-bit codes give 4096 table entries; both the decoder's and the encoder's string tables
// stop growing here.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;

// The rows of an image in the order its data fills them: top to bottom, or
// the four passes of interlacing (every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1).
class RowOrder {
public:
    // Starts at row 0 of pass 0; with height 0, Row() is already -1.
    RowOrder(int32_t height, bool interlaced)
        : m_height(height)
        , m_interlaced(interlaced)
    {
        m_row = 0;
        SkipEmptyPasses();
    }
    // The current row, or -1 when every row is done.
    int32_t Row() const { return m_row < m_height ? m_row : -1; }
    // Worked example, interlaced height 5: 0, then 8 is past the end so pass 1 starts at 4, then
    // pass 2 at 2, pass 3 at 1, then 3; from 5 no pass is left and Row() gives -1.
    void Advance()
    {
        m_row += m_interlaced ? kSteps[m_pass] : 1;
        SkipEmptyPasses();
    }

private:
    static constexpr int32_t kStarts[4] = {0, 4, 2, 1};
    static constexpr int32_t kSteps[4] = {8, 8, 4, 2};

    // A loop, since a pass may start past the last row: for height 3, pass 1 would start at 4, so
    // pass 2 (row 2) follows at once.
    void SkipEmptyPasses()
    {
        while (m_interlaced && m_row >= m_height && m_pass < 3) {
            ++m_pass;
            m_row = kStarts[m_pass];
        }
    }

    int32_t m_height;
    bool m_interlaced;
    int32_t m_row = 0;
    int m_pass = 0;
};

// Reads LZW codes from the data sub-blocks of one image.
class CodeReader {
public:
    explicit CodeReader(formatio::InputBuffer& in)
        : m_in(in)
    {
    }
    // The next code of `size` bits, or -1 when the data ended.
    int Next(int size)
    {
        // Codes are packed least significant bit first; bytes are added above the bits held until
        // `size` bits are there. Bits left over when the data ends are dropped.
        while (m_bits < size) {
            if (m_pos == m_length && !NextBlock()) {
                return -1;
            }
            m_buffer |= static_cast<uint32_t>(m_block[m_pos++]) << m_bits;
            m_bits += 8;
        }
        // Takes the low `size` bits, e.g. held bits 101101 with size 3 give 101 = 5, leaving 101
        // for later.
        const int code = static_cast<int>(m_buffer & ((1u << size) - 1));
        m_buffer >>= size;
        m_bits -= size;
        return code;
    }
    // Skips the sub-blocks left up to the block terminator; false when the
    // stream ended first.
    bool SkipToTerminator()
    {
        // A terminator already met by NextBlock ends this at once. A failed Skip leaves
        // m_terminated false, so the result is false.
        while (!m_terminated) {
            const int length = m_in.Next();
            if (length < 0) {
                return false;
            }
            if (length == 0 || !m_in.Skip(length)) {
                m_terminated = length == 0;
                return m_terminated;
            }
        }
        return true;
    }

private:
    bool NextBlock()
    {
        // After the empty sub-block or the end of the stream no further codes are read, so Next
        // keeps answering -1.
        if (m_terminated || m_ended) {
            return false;
        }
        const int length = m_in.Next();
        if (length <= 0) {
            m_terminated = length == 0;
            m_ended = length < 0;
            return false;
        }
        // A short read marks the stream as ended but still serves the bytes it got.
        m_length = static_cast<int>(m_in.Read(m_block.data(), length));
        m_pos = 0;
        if (m_length < length) {
            m_ended = true;
        }
        return m_length > 0;
    }

    formatio::InputBuffer& m_in;
    // 255 bytes, the most a sub-block's one-byte length can announce.
    std::array<uint8_t, 255> m_block {};
    int m_pos = 0;
    int m_length = 0;
    uint32_t m_buffer = 0;
    int m_bits = 0;
    bool m_terminated = false; // the empty sub-block was read
    bool m_ended = false; // the stream ended
};

// Decodes the LZW data of one image into an indexed8 raster.
class LzwDecoder {
public:
    // Which palette indices the image's pixels use.
    std::array<bool, 256> used {};

    // Answers whether every row was decoded. Literals that are not below
    // the palette count become index 0. Rows are taken from the store as
    // the data reaches them; false as well when one cannot be allocated.
    bool Decode(CodeReader& codes, int minCodeSize, formatio::RowStore& store, int32_t width, int32_t height,
        int32_t paletteCount, bool interlaced)
    {
        RowOrder rows(height, interlaced);
        // Worked example: a minimum code size of 8 gives clear 256, end 257, the first free entry
        // 258, and codes start at 9 bits.
        const int clear = 1 << minCodeSize;
        const int end = clear + 1;
        // The tables are reset on each call, since one decoder serves every image of a file.
        m_prefix.fill(0);
        m_suffix.fill(0);
        m_first.fill(0);
        m_length.fill(0);
        for (int k = 0; k < clear; ++k) {
            // Worked example: minimum code size 8 with a 16-entry palette maps literal 200 to
            // index 0.
            const auto value = static_cast<uint8_t>(k < paletteCount ? k : 0);
            m_suffix[static_cast<size_t>(k)] = value;
            m_first[static_cast<size_t>(k)] = value;
            m_length[static_cast<size_t>(k)] = 1;
        }
        int codeSize = minCodeSize + 1;
        int next = clear + 2;
        int previous = -1;
        // The first row is asked for before any code is read; the caller only calls this with a
        // non-zero height.
        uint8_t* row = store.Row(rows.Row());
        int32_t x = 0;
        if (!row) {
            return false;
        }

        // Moves to the next row in the image's order; false after the last
        // row or when the row cannot be allocated.
        auto nextRow = [&] {
            rows.Advance();
            if (rows.Row() < 0) {
                return false;
            }
            row = store.Row(rows.Row());
            x = 0;
            return row != nullptr;
        };
        // Writes the string of a code at the current pixel, over as many
        // rows as it takes; false once the last row is full.
        auto emit = [&](int code) {
            // The prefix chain yields a string's bytes last first. A string that fits the row is
            // written back to front in place; otherwise it is reversed into m_stack and copied
            // over the rows it spans.
            const int length = m_length[static_cast<size_t>(code)];
            if (x + length <= width) {
                for (int i = length - 1, c = code; i >= 0; --i, c = m_prefix[static_cast<size_t>(c)]) {
                    row[x + i] = m_suffix[static_cast<size_t>(c)];
                }
                x += length;
            } else {
                for (int i = length - 1, c = code; i >= 0; --i, c = m_prefix[static_cast<size_t>(c)]) {
                    m_stack[static_cast<size_t>(i)] = m_suffix[static_cast<size_t>(c)];
                }
                int done = 0;
                while (done < length) {
                    const int n = std::min(length - done, width - x);
                    std::memcpy(row + x, m_stack.data() + done, static_cast<size_t>(n));
                    done += n;
                    x += n;
                    if (done < length && !nextRow()) {
                        return false;
                    }
                }
            }
            // False means the last row is full, which the loop below reports as a complete image.
            return x < width || nextRow();
        };

        for (;;) {
            // The end code reaches here only before every row is filled; a complete image returns
            // from emit before its end code is read, and the caller skips the rest of the data.
            const int code = codes.Next(codeSize);
            if (code < 0 || code == end) {
                return false;
            }
            if (code == clear) {
                codeSize = minCodeSize + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            // Clear and end were handled above, so any code above clear here is a table entry,
            // which cannot exist right after a clear.
            if (previous < 0) {
                // The first code after a clear must be a literal.
                if (code > clear) {
                    return false;
                }
                // Each used index is noted so SimplestKind can tell which palette entries the
                // image really shows.
                used[m_suffix[static_cast<size_t>(code)]] = true;
                previous = code;
                if (!emit(code)) {
                    return true;
                }
                continue;
            }
            // A code may name the entry about to be made (code == next), but not one beyond it,
            // nor that one once the table is full.
            if (code > next || (code == next && next >= kMaxCodes)) {
                return false;
            }
            // Only a literal code marks its index here; codes for longer strings mark nothing.
            if (code < clear) {
                used[m_suffix[static_cast<size_t>(code)]] = true;
            }
            // Once 4096 entries exist the table stays as it is and decoding goes on with 12-bit
            // codes until a clear.
            if (next < kMaxCodes) {
                // The new entry: the previous string and the first byte of
                // this one (of the previous one when the code is the entry
                // being made).
                const auto n = static_cast<size_t>(next);
                const auto p = static_cast<size_t>(previous);
                // Worked example: with previous "A B" and code == next, the entry does not exist
                // yet, so its first byte is that of the previous string and it becomes "A B A".
                const uint8_t firstByte = m_first[static_cast<size_t>(code == next ? previous : code)];
                m_prefix[n] = static_cast<uint16_t>(previous);
                m_suffix[n] = firstByte;
                m_first[n] = m_first[p];
                m_length[n] = static_cast<uint16_t>(m_length[p] + 1);
                ++next;
                // The width grows when next reaches 2^codeSize, e.g. 512 at 9 bits gives 10 bits,
                // up to 12.
                if (next == (1 << codeSize) && codeSize < kMaxCodeSize) {
                    ++codeSize;
                }
            }
            previous = code;
            if (!emit(code)) {
                return true;
            }
        }
    }

private:
    // About 28 KB of tables, which is why DoRead allocates the decoder on the heap.
    std::array<uint16_t, kMaxCodes> m_prefix {};
    std::array<uint8_t, kMaxCodes> m_suffix {};
    std::array<uint8_t, kMaxCodes> m_first {};
    std::array<uint16_t, kMaxCodes> m_length {};
    std::array<uint8_t, kMaxCodes> m_stack {};
};

// A key colour for the transparent entry that no other entry holds: pure
// green, else the first gray level no entry has.
PaletteEntry ChooseKey(const std::vector<PaletteEntry>& palette, size_t transparent)
{
    // The transparent entry itself is left out, since its colour is the one being replaced.
    auto held = [&](uint8_t r, uint8_t g, uint8_t b) {
        for (size_t i = 0; i < palette.size(); ++i) {
            const PaletteEntry& e = palette[i];
            if (i != transparent && e.red == r && e.green == g && e.blue == b) {
                return true;
            }
        }
        return false;
    };
    if (!held(0, 255, 0)) {
        return {0, 255, 0, 255};
    }
    for (int level = 0; level < 256; ++level) {
        const auto l = static_cast<uint8_t>(level);
        if (!held(l, l, l)) {
            return {l, l, l, 255};
        }
    }
    return {0, 255, 0, 255}; // not reached: 256 entries cannot hold green and every gray
}

// The page kind its used colours allow: mono for black and white only, gray
// for grays only, else the indexed page itself.
std::unique_ptr<Raster> SimplestKind(std::unique_ptr<Raster> page, const std::array<bool, 256>& used)
{
    // The page must be indexed8; indices past the palette's end are never looked at.
    const std::vector<PaletteEntry>& palette = AsIndexed8(*page)->Palette();
    bool gray = true;
    bool blackAndWhite = true;
    for (size_t i = 0; i < palette.size(); ++i) {
        if (!used[i]) {
            continue;
        }
        const PaletteEntry& e = palette[i];
        gray = gray && e.red == e.green && e.green == e.blue;
        // Black and white needs gray as well; when no index is used both stay true and the page
        // becomes mono.
        blackAndWhite = blackAndWhite && gray && (e.red == 0 || e.red == 255);
    }
    if (!blackAndWhite && !gray) {
        return page;
    }
    std::unique_ptr<Raster> simpler = formatio::ConvertedCopy(*page, blackAndWhite ? "mono" : "gray");
    // A failed conversion keeps the indexed page.
    return simpler ? std::move(simpler) : std::move(page);
}

// Reads the logical screen and the global table.
bool ReadHeader(formatio::InputBuffer& in, OptionsGIF& options, std::vector<PaletteEntry>& global, int32_t& globalSize)
{
    // Reset first, so a failed read leaves a zero size and 72 dpi in the options.
    options.width = 0;
    options.height = 0;
    options.xResolution = 72.0;
    options.yResolution = 72.0;
    uint8_t bytes[13];
    const int64_t got = in.Read(bytes, sizeof bytes);
    // Only the first five bytes are compared; the sixth is not checked.
    if (got < 5 || (std::memcmp(bytes, "GIF87", 5) != 0 && std::memcmp(bytes, "GIF89", 5) != 0)) {
        return false;
    }
    // A valid signature with a short header still fails; DoRead then reports Truncated when the
    // stream is at its end.
    if (got < static_cast<int64_t>(sizeof bytes)) {
        return false;
    }
    // The logical screen: width and height little-endian, then the flags byte; the background and
    // aspect bytes after it are not read.
    pio::ByteReader screen(bytes + 6, 7);
    options.width = screen.U16LE();
    options.height = screen.U16LE();
    const uint8_t flags = screen.U8();
    // The size is taken from the low three bits even without a table, e.g. flags 0x05 give 64;
    // images without a local table then get 64 black entries.
    globalSize = 1 << ((flags & 7) + 1);
    global.clear();
    if (flags & 0x80) {
        uint8_t table[3 * 256];
        if (in.Read(table, 3 * globalSize) != 3 * globalSize) {
            return false;
        }
        global.resize(static_cast<size_t>(globalSize));
        for (int32_t i = 0; i < globalSize; ++i) {
            global[static_cast<size_t>(i)] = {table[3 * i], table[3 * i + 1], table[3 * i + 2], 255};
        }
    }
    return true;
}

} // namespace

FormatGIF::FormatGIF()
    : Format(std::make_unique<OptionsGIF>())
{
}

FormatGIF::~FormatGIF() = default;

bool FormatGIF::DoReadInfo(OxaInStream& stream, int32_t page)
{
    // Every image of the file is read as a chain from page 0, so no other page number exists.
    if (page > 0) {
        return Fail(FormatError::NotThisFormat);
    }
    // A small buffer, since only the 13-byte header and the global table are read.
    formatio::InputBuffer in(stream, 1024);
    std::vector<PaletteEntry> global;
    int32_t globalSize = 0;
    return ReadHeader(in, GetGIFOptions(), global, globalSize) || Fail(FormatError::NotThisFormat);
}

std::unique_ptr<Raster> FormatGIF::DoRead(OxaInStream& stream, int32_t page)
{
    if (page > 0) {
        Fail(FormatError::NotThisFormat);
        return nullptr;
    }
    OptionsGIF& options = GetGIFOptions();
    formatio::InputBuffer in(stream);
    std::vector<PaletteEntry> global;
    int32_t globalSize = 0;
    if (!ReadHeader(in, options, global, globalSize)) {
        // At the end of the stream the header was cut short; otherwise the bytes are not GIF.
        Fail(in.AtEnd() ? FormatError::Truncated : FormatError::NotThisFormat);
        return nullptr;
    }

    std::unique_ptr<Raster> head;
    int32_t pages = 0;
    int64_t pixels = 0;
    int transparent = -1; // from the last graphic control extension, for the next image
    bool damaged = false;
    auto decoder = std::make_unique<LzwDecoder>();
    for (;;) {
        const int introducer = in.Next();
        // Without the 0x3B trailer the whole read fails, dropping any pages already decoded.
        if (introducer < 0) {
            Fail(FormatError::Truncated);
            return nullptr;
        }
        if (introducer == 0x3B) {
            break;
        }
        if (introducer == 0x21) {
            const int label = in.Next();
            if (label < 0) {
                Fail(FormatError::Truncated);
                return nullptr;
            }
            // Extension data is read sub-block by sub-block until the empty one; a short read just
            // stops, and the next introducer read then meets the end of the stream.
            for (;;) {
                const int length = in.Next();
                if (length <= 0) {
                    break;
                }
                uint8_t block[255];
                if (in.Read(block, length) != length) {
                    break;
                }
                // In a graphic control extension, bit 0 of the packed byte flags transparency and
                // the fourth byte is the index.
                if (label == 0xF9 && length >= 4) {
                    transparent = (block[0] & 1) ? block[3] : -1;
                }
            }
            continue;
        }
        if (introducer != 0x2C) {
            // Any other byte is skipped one at a time until an introducer turns up.
            continue; // stray bytes between blocks
        }
        uint8_t descriptor[9];
        if (in.Read(descriptor, sizeof descriptor) != static_cast<int64_t>(sizeof descriptor)) {
            Fail(FormatError::Truncated);
            return nullptr;
        }
        // The left and top offsets (the first four bytes) are ignored: each image is a page of its
        // own size.
        const int32_t width = pio::LoadU16LE(descriptor + 4);
        const int32_t height = pio::LoadU16LE(descriptor + 6);
        const uint8_t flags = descriptor[8];
        // Stored in the shared options, so after a read they tell whether the last image was
        // interlaced.
        options.interlaced = (flags & 0x40) != 0;
        std::vector<PaletteEntry> palette = global;
        int32_t paletteCount = globalSize;
        if (flags & 0x80) {
            // A local table replaces the global one for this image only.
            paletteCount = 1 << ((flags & 7) + 1);
            uint8_t table[3 * 256];
            if (in.Read(table, 3 * paletteCount) != 3 * paletteCount) {
                Fail(FormatError::Truncated);
                return nullptr;
            }
            palette.resize(static_cast<size_t>(paletteCount));
            for (int32_t i = 0; i < paletteCount; ++i) {
                palette[static_cast<size_t>(i)] = {table[3 * i], table[3 * i + 1], table[3 * i + 2], 255};
            }
        }
        // Without a table the entries are black.
        palette.resize(static_cast<size_t>(paletteCount), PaletteEntry {0, 0, 0, 255});
        const int minCodeSize = in.Next();
        if (minCodeSize < 0) {
            Fail(FormatError::Truncated);
            return nullptr;
        }
        CodeReader codes(in);
        // Its data is skipped, its transparency dropped, and whether the skip succeeded is not
        // checked.
        if (width == 0 || height == 0) {
            // An empty image adds no page.
            transparent = -1;
            codes.SkipToTerminator();
            continue;
        }
        // Pixels add up over all pages, so the limits bound the file as a whole, not each image.
        pixels += int64_t(width) * height;
        if (pages == kMaxGifPages
            || pixels > std::min(GetRasterLimits().maxPixels, GetRasterLimits().maxDecodedPixels)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
        // Each image on its own must also fit as an 8-bit raster.
        if (!DecodedRasterFits(width, height, 8)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
        // The rows are allocated as the data reaches them; an image whose
        // data ends early is kept down to the last row it reached, so a
        // header's size alone allocates nothing.
        formatio::RowStore store(width, height);
        decoder->used.fill(false);
        bool complete = false;
        if (minCodeSize >= 1 && minCodeSize <= 8) {
            complete = decoder->Decode(codes, minCodeSize, store, width, height, paletteCount, options.interlaced);
        }
        auto raster = std::make_unique<RasterIndexed8>();
        // An incomplete image keeps the rows reached, at least one, so a truncated file still
        // yields a page.
        if (!store.MoveInto(*raster, width, complete ? height : std::max<int64_t>(store.RowsReached(), 1), false)) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
        raster->SetResolution(options.xResolution, options.yResolution);
        // An index past the palette is ignored; otherwise its entry gets a colour no other entry
        // has, so that matching pixels by the transparent colour finds only that index.
        if (transparent >= 0 && transparent < paletteCount) {
            const PaletteEntry key = ChooseKey(palette, static_cast<size_t>(transparent));
            palette[static_cast<size_t>(transparent)] = key;
            raster->SetTransparentColor(OxaColorValue::RGB(key.red, key.green, key.blue));
        }
        transparent = -1;
        SetPalette(*raster, palette);
        if (!complete) {
            // Pixels the data did not reach keep index 0.
            decoder->used[0] = true;
            damaged = true;
        }
        // Skips whatever follows the last code used, including an unread end code.
        codes.SkipToTerminator();
        std::unique_ptr<Raster> page = SimplestKind(std::move(raster), decoder->used);
        if (head) {
            head->AppendPage(std::move(page));
        } else {
            head = std::move(page);
        }
        ++pages;
    }
    // A file with a trailer but no non-empty image is corrupt.
    if (!head) {
        Fail(FormatError::Corrupt);
        return nullptr;
    }
    // The pages are returned together with the Corrupt error, so callers get what could be read.
    if (damaged) {
        Fail(FormatError::Corrupt);
    }
    return head;
}

// --- Writing ----------------------------------------------------------------

struct FormatGIF::Writer {
    OxaOutStream* stream = nullptr;
    // The first page's colour table; later pages compare their own to it.
    std::vector<PaletteEntry> global;
    bool writing = false;
    // Set to 0 by DoBeginWrite; 1 marks the page that writes the logical screen.
    int32_t pagesWritten = 0;
};

namespace {

// More slots than the at most 4096 - clear - 2 entries made between clears, so probing always
// reaches an empty slot.
constexpr int kHashSize = 5003;

// The LZW encoder of one page: an open-addressing hash of (prefix code,
// pixel) pairs with secondary probing; codes go out least significant bit
// first in sub-blocks of 254 bytes.
class LzwEncoder {
public:
    // Codes start one bit wider than the minimum code size; clear is 2^minCodeSize, as the decoder
    // expects.
    LzwEncoder(formatio::OutputBuffer& out, int minCodeSize, bool matching)
        : m_out(out)
        , m_initialBits(minCodeSize + 1)
        , m_clear(1 << minCodeSize)
        , m_matching(matching)
    {
    }

    void Encode(const Raster& page, bool interlaced, int32_t paletteLimit)
    {
        const int end = m_clear + 1;
        m_next = m_clear + 2;
        m_bits = m_initialBits;
        m_maxCode = (1 << m_bits) - 1;
        // Slot value 0 means empty; entries made are never below clear + 2, so no real entry is 0.
        m_hash.fill(0);
        // The stream opens with a clear code.
        Output(m_clear);
        const int32_t width = page.GetWidth();
        RowOrder rows(page.GetHeight(), interlaced);
        int code = -1;
        for (int32_t y = rows.Row(); y >= 0; rows.Advance(), y = rows.Row()) {
            const uint8_t* row = page.GetRow(y);
            for (int32_t x = 0; x < width; ++x) {
                // Indices beyond the table written are sent as 0, as the decoder does with
                // literals past the palette.
                const int c = row[x] < paletteLimit ? row[x] : 0;
                if (code < 0) {
                    code = c;
                    continue;
                }
                // Worked example: pixel 200 after code 3000 gives 3200 + 3000 = 6200, reduced once
                // to 1197; the sum is always below twice kHashSize, so one subtraction is enough.
                int h = (c << 4) + code;
                if (h >= kHashSize) {
                    h -= kHashSize;
                }
                // Without matching, strings are never extended: each pixel goes out as its literal
                // code, yet entries are still counted so code widths grow as the decoder expects.
                if (m_matching && Find(h, code, c)) {
                    code = m_hash[static_cast<size_t>(h)];
                    continue;
                }
                Output(code);
                // A full table is answered with a clear and a fresh start at the initial width.
                if (m_next == kMaxCodes) {
                    m_hash.fill(0);
                    m_next = m_clear + 2;
                    Output(m_clear);
                    m_bits = m_initialBits;
                    m_maxCode = (1 << m_bits) - 1;
                } else {
                    // After a failed Find, h is the empty slot where the pair belongs; without
                    // matching the raw slot is overwritten, harmless since nothing looks it up.
                    const auto slot = static_cast<size_t>(h);
                    m_hash[slot] = static_cast<uint16_t>(m_next);
                    m_prefix[slot] = static_cast<uint16_t>(code);
                    m_suffix[slot] = static_cast<uint8_t>(c);
                    ++m_next;
                }
                code = c;
            }
        }
        // Flushes the pending string, then the end code; the page must have at least one pixel, or
        // -1 would be written.
        Output(code);
        Output(end);
        // The last partial byte goes out with its high bits zero.
        if (m_bitCount > 0) {
            PutByte(static_cast<uint8_t>(m_accumulator));
        }
        // The final sub-block may be shorter than 254 bytes; the caller writes the terminator.
        if (m_blockLength > 0) {
            m_out.Put(static_cast<uint8_t>(m_blockLength));
            m_out.Put(m_block.data(), static_cast<size_t>(m_blockLength));
            m_blockLength = 0;
        }
    }

private:
    // Looks the pair up from slot h on; on success h is its slot, else the
    // empty slot where it would go.
    bool Find(int& h, int code, int c) const
    {
        if (m_hash[static_cast<size_t>(h)] == 0) {
            return false;
        }
        if (Holds(h, code, c)) {
            return true;
        }
        // Probes downward by kHashSize - h, wrapping, e.g. from 1197 the step is 3806 and the next
        // slot is 1197 - 3806 + 5003 = 2394.
        const int step = h == 0 ? 1 : kHashSize - h;
        for (;;) {
            h -= step;
            if (h < 0) {
                h += kHashSize;
            }
            if (m_hash[static_cast<size_t>(h)] == 0) {
                return false;
            }
            if (Holds(h, code, c)) {
                return true;
            }
        }
    }
    bool Holds(int h, int code, int c) const
    {
        return m_prefix[static_cast<size_t>(h)] == code && m_suffix[static_cast<size_t>(h)] == c;
    }

    void Output(int code)
    {
        // The accumulator holds at most 7 leftover bits plus a 12-bit code, well within 32 bits.
        m_accumulator |= static_cast<uint32_t>(code) << m_bitCount;
        m_bitCount += m_bits;
        while (m_bitCount >= 8) {
            PutByte(static_cast<uint8_t>(m_accumulator));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
        if (m_next > m_maxCode) {
            ++m_bits;
            m_maxCode = m_bits == kMaxCodeSize ? kMaxCodes : (1 << m_bits) - 1;
        }
    }
    void PutByte(uint8_t byte)
    {
        m_block[static_cast<size_t>(m_blockLength++)] = byte;
        if (m_blockLength == 254) {
            m_out.Put(254);
            m_out.Put(m_block.data(), 254);
            m_blockLength = 0;
        }
    }

    formatio::OutputBuffer& m_out;
    const int m_initialBits;
    const int m_clear;
    const bool m_matching;
    std::array<uint16_t, kHashSize> m_hash {};
    std::array<uint16_t, kHashSize> m_prefix {};
    std::array<uint8_t, kHashSize> m_suffix {};
    int m_next = 0;
    int m_bits = 0;
    int m_maxCode = 0;
    uint32_t m_accumulator = 0;
    int m_bitCount = 0;
    std::array<uint8_t, 254> m_block {};
    int m_blockLength = 0;
};

// A colour table of 2^bits entries: the palette's first entries, then black.
std::vector<PaletteEntry> ColorTable(const std::vector<PaletteEntry>& palette, int& bits)
{
    // Worked example: 5 entries give bits 3, a table of 8 whose last 3 entries are black; an empty
    // palette gives bits 1 and two black entries.
    const size_t count = std::min<size_t>(palette.size(), 256);
    bits = 1;
    while (bits < 8 && (size_t(1) << bits) < count) {
        ++bits;
    }
    std::vector<PaletteEntry> table(palette.begin(), palette.begin() + static_cast<ptrdiff_t>(count));
    table.resize(size_t(1) << bits, PaletteEntry {0, 0, 0, 0});
    return table;
}

void PutTable(formatio::OutputBuffer& out, const std::vector<PaletteEntry>& table)
{
    // Only red, green and blue are written; alpha is dropped.
    for (const PaletteEntry& e : table) {
        out.Put(e.red);
        out.Put(e.green);
        out.Put(e.blue);
    }
}

} // namespace

bool FormatGIF::DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page)
{
    // The multi-page protocol, on any stream: GIF never seeks.
    return WriteChain(stream, raster, page);
}

bool FormatGIF::DoBeginWrite(OxaOutStream& stream)
{
    // The writer is kept and reused for later writes of this format object.
    if (!m_writer) {
        m_writer = std::make_unique<Writer>();
    }
    m_writer->stream = &stream;
    // The option picks the version in the signature only.
    const char* signature = GetGIFOptions().gif89a != 0 ? "GIF89a" : "GIF87a";
    if (!formatio::WriteAll(stream, signature, 6)) {
        // Without a stream, a following DoWritePage fails with Unsupported.
        m_writer->stream = nullptr;
        return Fail(FormatError::Io);
    }
    m_writer->writing = true;
    m_writer->pagesWritten = 0;
    return true;
}

bool FormatGIF::DoWritePage(const Raster& raster, int32_t /*index*/, int32_t /*count*/)
{
    // DoBeginWrite must come first and DoEndWrite must not have run since.
    if (!m_writer || !m_writer->stream) {
        return Fail(FormatError::Unsupported);
    }
    const int32_t width = raster.GetWidth();
    const int32_t height = raster.GetHeight();
    // The descriptor holds 16-bit sizes.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        return Fail(FormatError::TooLarge);
    }
    ++m_writer->pagesWritten;
    const Raster* page = &raster;
    std::unique_ptr<Raster> converted;
    // Any other kind is converted; a failed conversion is reported as TooLarge.
    if (!raster.IsKind("indexed8")) {
        converted = formatio::ConvertedCopy(raster, "indexed8");
        if (!converted) {
            return Fail(FormatError::TooLarge);
        }
        page = converted.get();
    }
    if (AsIndexed8(*page)->Palette().empty()) {
        return Fail(FormatError::Unsupported);
    }
    const std::vector<PaletteEntry> palette = formatio::PaletteCoveringIndices(*AsIndexed8(*page));
    int bits = 1;
    const std::vector<PaletteEntry> local = ColorTable(palette, bits);
    const bool first = m_writer->pagesWritten == 1;
    const OptionsGIF& options = GetGIFOptions();

    formatio::OutputBuffer out(*m_writer->stream);
    if (first) {
        // The logical screen takes the first page's size and its table becomes the global one.
        m_writer->global = local;
        out.PutU16LE(static_cast<uint16_t>(width));
        out.PutU16LE(static_cast<uint16_t>(height));
        // 0xF0 sets the global table flag and colour resolution 7 with no sort flag; the low bits
        // give the table size as bits - 1.
        out.Put(static_cast<uint8_t>(0xF0 | (bits - 1)));
        // The background index byte is the last palette entry, clamped to 255; the aspect byte
        // after it is 0.
        out.Put(static_cast<uint8_t>(std::min<size_t>(palette.size(), 256) - 1));
        out.Put(0);
        PutTable(out, m_writer->global);
    }
    // Every page is placed at 0,0 at its own full size.
    out.Put(0x2C);
    out.PutU16LE(0);
    out.PutU16LE(0);
    out.PutU16LE(static_cast<uint16_t>(width));
    out.PutU16LE(static_cast<uint16_t>(height));
    uint8_t flags = options.interlaced ? 0x40 : 0;
    const std::vector<PaletteEntry>& global = m_writer->global;
    // The local table is left out when it matches the start of the global one, so every index it
    // uses already exists there.
    const bool sameAsGlobal = local.size() <= global.size() && std::equal(local.begin(), local.end(), global.begin());
    if (sameAsGlobal) {
        out.Put(flags);
    } else {
        flags |= static_cast<uint8_t>(0x80 | (bits - 1));
        out.Put(flags);
        PutTable(out, local);
    }
    // A two-colour table still uses a minimum code size of 2.
    const int minCodeSize = std::max(2, bits);
    out.Put(static_cast<uint8_t>(minCodeSize));
    // Compression option 1 turns on string matching; any other value writes literal codes only.
    auto encoder = std::make_unique<LzwEncoder>(out, minCodeSize, options.compression == 1);
    encoder->Encode(*page, options.interlaced, 1 << bits);
    // The empty sub-block ends the image data.
    out.Put(0);
    return out.Flush() || Fail(FormatError::Io);
}

bool FormatGIF::DoEndWrite()
{
    if (!m_writer || !m_writer->stream) {
        return Fail(FormatError::Unsupported);
    }
    // The trailer ends the file; clearing the stream below makes further pages fail until
    // DoBeginWrite runs again.
    m_writer->writing = false;
    const uint8_t trailer = 0x3B;
    const bool written = formatio::WriteAll(*m_writer->stream, &trailer, 1);
    m_writer->stream = nullptr;
    return written || Fail(FormatError::Io);
}

} // namespace KelvGraphics
