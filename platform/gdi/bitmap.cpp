/*
 * Converts between the in-memory Bitmap, whose rows are top-down 32-bit 0xAARRGGBB words, and the
 * DIB layout of header, colour table or masks, and rows padded to four bytes. ParseBitmapInfo
 * reads a header block into a BITMAPINFO, and SerializeBitmapInfo writes one back with a 40-byte
 * header. DecodeDib turns DIB pixel bytes described by such an info into a new Bitmap, and
 * EncodeDib goes the other way, filling in the info it writes for. Both pixel paths take row sizes
 * from DibRowBytes, and pixel counts are checked in 64 bits against Bitmap::kMaxPixels before any
 * pixel memory is allocated.
 */
#include "platform/gdi/bitmap.h"

#include "platform/io/byte_reader.h"

#include <bit>
#include <cstdlib>
#include <span>

namespace pgdi {

namespace {

// Appends v little-endian, low byte first, as the DIB header fields are stored.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Stores the reason only when the caller asked for one, and always returns false so that callers
// can write "return Fail(...)".
bool Fail(std::string* error, const char* text)
{
    if (error) {
        *error = text;
    }
    return false;
}

// Scales a masked channel value to 8 bits.
std::uint32_t Channel(std::uint32_t pixel, std::uint32_t mask)
{
    // A zero mask has no bits to scale, and returning early also avoids countr_zero(0) and a
    // division by zero below.
    if (mask == 0) {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    // In 64 bits: a mask may be up to 32 bits wide.
    const std::uint64_t max = mask >> shift;
    // Example with the 5-5-5 red mask 0x7C00: shift is 10 and max is 31, so a channel value of 16
    // gives (16*255 + 15) / 31 = 132, and 31 gives exactly 255. Adding max/2 rounds to nearest
    // instead of truncating.
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint32_t>((v * 255 + max / 2) / max);
}

// Palette entries carry no usable alpha, so rgbReserved is ignored and alpha is forced to 255.
std::uint32_t Opaque(const RGBQUAD& q)
{
    return 0xFF000000u | (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

} // namespace

std::shared_ptr<Bitmap> Bitmap::Create(int width, int height, std::uint32_t fill)
{
    // Width times height is formed in 64 bits, so two large ints cannot overflow before the
    // comparison with kMaxPixels (2^28 pixels).
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels) {
        return nullptr;
    }
    // The constructor is private, so make_shared cannot reach it and the object is built with new
    // inside the class.
    std::shared_ptr<Bitmap> b(new Bitmap);
    b->m_width = width;
    b->m_height = height;
    b->m_pixels.assign(static_cast<size_t>(width) * height, fill);
    return b;
}

COLORREF Bitmap::GetPixel(int x, int y) const
{
    // Coordinates outside the bitmap, including negative ones, give CLR_INVALID rather than
    // reading memory.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return CLR_INVALID;
    }
    const std::uint32_t p = Pixel(x, y);
    // Alpha is dropped and the colour bytes are returned as stored, so a premultiplied pixel
    // 0x80800000 reads back as RGB(128, 0, 0).
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

std::int64_t DibRowBytes(int bitCount, int width)
{
    // Rounds the bit width of a row up to whole 32-bit words. Example: 1 bit by 10 pixels is (10 +
    // 31) / 32 = 1 word = 4 bytes, and 24 bits by 3 pixels is 72 bits, which becomes 3 words = 12
    // bytes.
    return ((std::int64_t(bitCount) * width + 31) / 32) * 4;
}

bool ParseBitmapInfo(const std::uint8_t* data, size_t size, BITMAPINFO& out, std::string* error)
{
    // Resetting first means that a refused block leaves out as a default BITMAPINFO, not half
    // filled.
    out = BITMAPINFO();
    if (size < 40) {
        return Fail(error, "bitmap header is shorter than 40 bytes");
    }
    auto& h = out.bmiHeader;
    pio::ByteReader reader(data, size);
    h.biSize = reader.U32LE();
    // biSize must cover at least the 40 fields read below and must not run past the block, because
    // the masks and colour table are located from it.
    if (h.biSize < 40 || h.biSize > size) {
        return Fail(error, "bitmap header size is not supported");
    }
    h.biWidth = reader.I32LE();
    h.biHeight = reader.I32LE();
    h.biPlanes = reader.U16LE();
    h.biBitCount = reader.U16LE();
    h.biCompression = reader.U32LE();
    h.biSizeImage = reader.U32LE();
    h.biXPelsPerMeter = reader.I32LE();
    h.biYPelsPerMeter = reader.I32LE();
    h.biClrUsed = reader.U32LE();
    h.biClrImportant = reader.U32LE();
    const int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Fail(error, "bitmap bit count is not supported");
    }
    // INT32_MIN is refused because its top-down height cannot be negated in an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) {
        return Fail(error, "bitmap size is invalid");
    }
    if (std::int64_t(h.biWidth) * std::abs(std::int64_t(h.biHeight)) > Bitmap::kMaxPixels) {
        return Fail(error, "bitmap is too large");
    }
    if (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) {
        return Fail(error, "bitmap compression is not supported");
    }
    if (h.biCompression == BI_BITFIELDS && bits != 16 && bits != 32) {
        return Fail(error, "bit-field masks need 16 or 32 bits");
    }
    size_t at = h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        // A 40-byte header is followed by the three masks; larger headers hold them.
        const size_t maskAt = h.biSize >= 52 ? 40 : at;
        reader.Seek(maskAt);
        for (auto& mask : out.masks) {
            mask = reader.U32LE();
        }
        // The reader's state is checked once after all three reads, so a block too short for the
        // masks is refused here.
        if (!reader.Ok()) {
            return Fail(error, "bit-field masks are missing");
        }
        if (h.biSize < 52) {
            at += 12;
        }
    } else if (bits == 16) {
        // BI_RGB pixels of 16 and 32 bits get the standard 5-5-5 and 8-8-8 masks, so that later
        // code can treat every 16- and 32-bit info alike. 24-bit pixels need no masks.
        out.masks[0] = 0x7C00;
        out.masks[1] = 0x03E0;
        out.masks[2] = 0x001F;
    } else if (bits == 32) {
        out.masks[0] = 0x00FF0000;
        out.masks[1] = 0x0000FF00;
        out.masks[2] = 0x000000FF;
    }
    if (bits <= 8) {
        // biClrUsed of zero means a full table of 2^bits entries, for example 256 for 8 bits. A
        // longer count is refused, which also bounds the byte count of the read below to 1024.
        std::uint32_t count = h.biClrUsed ? h.biClrUsed : (1u << bits);
        if (count > (1u << bits)) {
            return Fail(error, "bitmap colour table is too long");
        }
        reader.Seek(at);
        // Entries are four bytes each, in the same blue, green, red, reserved order as RGBQUAD's
        // fields.
        const std::span<const std::uint8_t> table = reader.Bytes(std::size_t(count) * 4);
        if (!reader.Ok()) {
            return Fail(error, "bitmap colour table is truncated");
        }
        out.bmiColors.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* q = table.data() + 4 * i;
            out.bmiColors[i] = {q[0], q[1], q[2], q[3]};
        }
    }
    return true;
}

std::vector<std::uint8_t> SerializeBitmapInfo(const BITMAPINFO& info)
{
    std::vector<std::uint8_t> out;
    const auto& h = info.bmiHeader;
    // The header is always written as 40 bytes, whatever biSize the info carries, so a parser
    // finds any masks right after it.
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(h.biWidth));
    // Signed fields are cast bit for bit, so a negative top-down height such as -3 survives a
    // round trip through ParseBitmapInfo.
    Put32(out, static_cast<std::uint32_t>(h.biHeight));
    Put16(out, h.biPlanes);
    Put16(out, h.biBitCount);
    Put32(out, h.biCompression);
    Put32(out, h.biSizeImage);
    Put32(out, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(out, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(out, h.biClrUsed);
    Put32(out, h.biClrImportant);
    // Masks are written only for BI_BITFIELDS, which matches where ParseBitmapInfo looks for them
    // when biSize is 40.
    if (h.biCompression == BI_BITFIELDS) {
        for (auto m : info.masks) {
            Put32(out, m);
        }
    }
    for (const auto& q : info.bmiColors) {
        out.push_back(q.rgbBlue);
        out.push_back(q.rgbGreen);
        out.push_back(q.rgbRed);
        out.push_back(q.rgbReserved);
    }
    return out;
}

std::shared_ptr<Bitmap> DecodeDib(const BITMAPINFO& info, const void* bits, size_t bitsSize, std::string* error)
{
    const auto& h = info.bmiHeader;
    const int width = h.biWidth;
    const bool topDown = h.biHeight < 0;
    // A negative height marks top-down rows and its magnitude is the row count.
    const int height = topDown ? -h.biHeight : h.biHeight;
    const int bitCount = h.biBitCount;
    if (width <= 0 || height <= 0 || !bits) {
        Fail(error, "bitmap is empty");
        return nullptr;
    }
    const std::int64_t rowBytes = DibRowBytes(bitCount, width);
    // The product is formed in 64 bits and must fit in bitsSize, so the loop below never reads
    // past the caller's buffer. Example: 3 pixels of 24 bits need 12-byte rows, so 2 rows need 24
    // bytes.
    if (rowBytes <= 0 || std::uint64_t(rowBytes) * std::uint64_t(height) > bitsSize) {
        Fail(error, "bitmap pixel data is truncated");
        return nullptr;
    }
    if (bitCount <= 8 && info.bmiColors.empty()) {
        Fail(error, "bitmap has no colour table");
        return nullptr;
    }
    auto out = Bitmap::Create(width, height);
    if (!out) {
        Fail(error, "bitmap is too large");
        return nullptr;
    }
    // Masks are copied locally because the 16-bit case may replace them. Infos built by hand can
    // carry zero masks, and the override gives them the same defaults that ParseBitmapInfo sets.
    std::uint32_t masks[3] = {info.masks[0], info.masks[1], info.masks[2]};
    if (h.biCompression != BI_BITFIELDS && bitCount == 16) {
        masks[0] = 0x7C00; // 5-5-5 without explicit masks
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    const auto* src = static_cast<const std::uint8_t*>(bits);
    const std::uint32_t black = 0xFF000000u;
    for (int y = 0; y < height; ++y) {
        // Destination row y is top-down. In a bottom-up DIB the first stored row is the bottom
        // one, so row y reads stored row height - 1 - y.
        const std::uint8_t* row = src + rowBytes * (topDown ? y : height - 1 - y);
        std::uint32_t* dst = out->Row(y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t v = black;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bitCount;
                const std::uint8_t byte = row[x / perByte];
                // Indexed pixels are packed from the most significant bits. Example at 4 bits: x =
                // 0 gives shift 4 (the high nibble) and x = 1 gives shift 0 (the low nibble) of
                // row[0].
                const int shift = 8 - bitCount * (x % perByte + 1);
                const unsigned index = (byte >> shift) & ((1u << bitCount) - 1);
                // An index beyond the table is black, as a display shows it.
                if (index < info.bmiColors.size()) {
                    v = Opaque(info.bmiColors[index]);
                }
                break;
            }
            case 16: {
                const std::uint32_t p = pio::LoadU16LE(row + 2 * x);
                v = 0xFF000000u | (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) | Channel(p, masks[2]);
                break;
            }
            case 24:
                // The bytes of a 24-bit pixel are blue, green, red in memory order.
                v = 0xFF000000u | (std::uint32_t(row[3 * x + 2]) << 16) | (std::uint32_t(row[3 * x + 1]) << 8)
                    | row[3 * x];
                break;
            case 32: {
                const std::uint32_t p = pio::LoadU32LE(row + 4 * x);
                // Bit-field pixels are scaled per channel and made opaque. A BI_RGB word is copied
                // whole, so its alpha byte and any premultiplication are kept.
                if (h.biCompression == BI_BITFIELDS) {
                    v = 0xFF000000u | (Channel(p, masks[0]) << 16) | (Channel(p, masks[1]) << 8) | Channel(p, masks[2]);
                } else {
                    v = p;
                }
                break;
            }
            default:
                break;
            }
            dst[x] = v;
        }
    }
    // Only 32-bit BI_RGB input keeps a meaningful alpha byte; every other path above forces alpha
    // to 255.
    out->SetHasAlpha(bitCount == 32 && h.biCompression == BI_RGB);
    return out;
}

std::vector<std::uint8_t> EncodeDib(const Bitmap& bitmap, int bitCount, BITMAPINFO& info)
{
    // Any depth other than 32 is written as 24 bits.
    if (bitCount != 32) {
        bitCount = 24;
    }
    info = BITMAPINFO();
    auto& h = info.bmiHeader;
    h.biWidth = bitmap.Width();
    // A positive height declares the output bottom-up, so the rows are stored in reverse order
    // below, and DecodeDib with this info flips them back.
    h.biHeight = bitmap.Height();
    h.biBitCount = static_cast<std::uint16_t>(bitCount);
    const std::int64_t rowBytes = DibRowBytes(bitCount, bitmap.Width());
    h.biSizeImage = static_cast<std::uint32_t>(rowBytes * bitmap.Height());
    // The buffer starts zeroed, which leaves the row padding bytes at zero.
    std::vector<std::uint8_t> out(h.biSizeImage, 0);
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = out.data() + rowBytes * (bitmap.Height() - 1 - y);
        const std::uint32_t* srcRow = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const std::uint32_t p = srcRow[x];
            if (bitCount == 32) {
                // Writing the word little-endian gives blue, green, red, alpha bytes, so 32-bit
                // output keeps alpha. biCompression stays BI_RGB, so DecodeDib marks such a result
                // as having alpha.
                pio::StoreU32LE(row + 4 * x, p);
            } else {
                row[3 * x] = static_cast<std::uint8_t>(p);
                row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
            }
        }
    }
    return out;
}

} // namespace pgdi
