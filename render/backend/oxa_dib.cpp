/*
 * Holds a bitmap as the raw BITMAPINFO bytes, a parsed copy of them and the pixel rows. It fills
 * them from a BMP stream or from a bitmap, and writes them back out behind a rebuilt 14-byte file
 * header. Drawing turns the rectangle and stretch mode into a device-context set-up through the
 * scoped Placement helper, which restores everything when the call returns. A 32-bit uncompressed
 * image, and any image drawn with a transparent colour, is first decoded to a bitmap and blitted
 * with options. Every other image goes straight to SetDIBitsToDevice or StretchDIBits.
 */
#include "render/backend/oxa_dib.h"

#include "platform/io/byte_reader.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The file header has the signature, the file size, two reserved words and the offset of the pixel
// data, in that order.
constexpr int64_t kFileHeaderBytes = 14;
constexpr uint16_t kBmpSignature = 0x4D42; // "BM"

// Stores the low 16 bits of v little-endian; the casts drop anything above them.
void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

// Gives the full palette size of the paletted depths; every other bit count gets 0, meaning no
// colour table.
int32_t DefaultColorCount(int bitCount)
{
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

} // namespace

class OxaDIB::Placement {
public:
    // The rectangle is passed by reference because a turned image is drawn at the new origin, so
    // the caller must use the rewritten rectangle.
    Placement(pgdi::DeviceContext& dc, const OxaDIB& dib, double angle, pgdi::RECT& rect)
        : m_dc(dc)
    {
        // A 1-bit image gets HALFTONE so that shrinking it averages its pixels instead of dropping
        // rows; the previous mode is kept for the destructor.
        m_stretchMode
            = dc.SetStretchBltMode(dib.m_info.bmiHeader.biBitCount == 1 ? pgdi::HALFTONE : pgdi::COLORONCOLOR);
        // Without a turn, m_turned stays false and the destructor only puts back the stretch mode.
        if (angle == 0.0) {
            return;
        }
        m_turned = true;
        m_graphicsMode = dc.SetGraphicsMode(pgdi::GM_ADVANCED);
        m_world = dc.GetWorldTransform();
        // fmod keeps the angle inside (-360, 360) before it becomes radians; for example, 450
        // degrees turns as 90.
        const double radians = std::fmod(angle, 360.0) * std::numbers::pi / 180.0;
        const double c = std::cos(radians);
        const double s = std::sin(radians);
        pgdi::XFORM move;
        move.eDx = static_cast<double>(rect.left);
        move.eDy = static_cast<double>(rect.top);
        // Both matrices are left-multiplied, so a point is turned first, then moved to the
        // rectangle's top-left corner, then mapped by the caller's transform.
        dc.ModifyWorldTransform(move, pgdi::MWT_LEFTMULTIPLY);
        pgdi::XFORM turn;
        turn.eM11 = c;
        turn.eM12 = s;
        turn.eM21 = -s;
        turn.eM22 = c;
        dc.ModifyWorldTransform(turn, pgdi::MWT_LEFTMULTIPLY);
        // After the move, the image is placed at the new origin with the same size; for example,
        // {10, 20, 110, 70} becomes {0, 0, 100, 50}.
        rect = pgdi::RECT {0, 0, rect.right - rect.left, rect.bottom - rect.top};
    }
    ~Placement()
    {
        // The world transform is put back before the graphics mode, while GM_ADVANCED is still
        // active.
        if (m_turned) {
            m_dc.SetWorldTransform(m_world);
            m_dc.SetGraphicsMode(m_graphicsMode);
        }
        m_dc.SetStretchBltMode(m_stretchMode);
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    pgdi::DeviceContext& m_dc;
    int m_stretchMode = 0;
    bool m_turned = false;
    int m_graphicsMode = 0;
    pgdi::XFORM m_world;
};

void OxaDIB::Clear()
{
    // shrink_to_fit returns the memory as well; an empty m_header is what IsEmpty tests.
    m_header.clear();
    m_header.shrink_to_fit();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_info = pgdi::BITMAPINFO();
}

int64_t OxaDIB::GetRowBytes() const
{
    if (IsEmpty()) {
        return 0;
    }
    // Rows are padded to whole 32-bit words; for example, 24 bits at width 5 gives (120 + 31) / 32
    // = 4 words, so 16 bytes.
    return ((int64_t(m_info.bmiHeader.biBitCount) * m_info.bmiHeader.biWidth + 31) / 32) * 4;
}

int32_t OxaDIB::GetColorCount() const
{
    if (IsEmpty()) {
        return 0;
    }
    const auto& h = m_info.bmiHeader;
    // biClrUsed is taken only from a 40-byte header; larger headers fall through to the counts by
    // depth.
    if (h.biClrUsed != 0 && h.biSize == 40) {
        return static_cast<int32_t>(h.biClrUsed);
    }
    if (h.biBitCount == 16 || h.biBitCount == 32) {
        return 3;
    }
    return DefaultColorCount(h.biBitCount);
}

int32_t OxaDIB::GetHeight() const
{
    // A negative biHeight marks top-down rows, so the magnitude is the row count; it is widened to
    // 64 bits before abs.
    return IsEmpty() ? 0 : static_cast<int32_t>(std::abs(int64_t(m_info.bmiHeader.biHeight)));
}

int64_t OxaDIB::ReadBmp(OxaInStream& stream)
{
    // The object is cleared first, so every early return leaves it empty.
    Clear();
    uint8_t file[kFileHeaderBytes];
    if (stream.Read(file, kFileHeaderBytes) != kFileHeaderBytes) {
        return 0;
    }
    pio::ByteReader fileReader(file, sizeof file);
    if (fileReader.U16LE() != kBmpSignature) {
        return 0;
    }
    // Skips the file size and the two reserved words to reach the data offset.
    fileReader.Skip(8);
    // The BITMAPINFO is whatever lies between the file header and the pixel data; for example, an
    // offset of 54 gives a 40-byte header.
    const int64_t headerSize = int64_t(fileReader.U32LE()) - kFileHeaderBytes;
    if (headerSize < 40 || headerSize > kMaxHeaderBytes) {
        return 0;
    }
    std::vector<uint8_t> header(static_cast<size_t>(headerSize));
    if (stream.Read(header.data(), headerSize) != headerSize) {
        return 0;
    }
    pgdi::BITMAPINFO info;
    // Any header that ParseBitmapInfo refuses is turned away before the rows are sized.
    if (!pgdi::ParseBitmapInfo(header.data(), header.size(), info)) {
        return 0;
    }
    const int64_t rows = std::abs(int64_t(info.bmiHeader.biHeight));
    const int64_t needed = pgdi::DibRowBytes(info.bmiHeader.biBitCount, info.bmiHeader.biWidth) * rows;
    // A stated biSizeImage may be larger than the rows need, as padding; it is refused only when
    // it is smaller.
    const int64_t bitsSize = info.bmiHeader.biSizeImage != 0 ? int64_t(info.bmiHeader.biSizeImage) : needed;
    // Every row must be present; a size beyond the stream's bytes is refused
    // before it is allocated.
    const int64_t available = stream.GetSize() - stream.Tell();
    // For example, 24 bits, width 5 and height -3 need 16 × 3 = 48 bytes; a biSizeImage of 40 is
    // refused.
    if (bitsSize < needed || needed <= 0 || bitsSize > available) {
        return 0;
    }
    std::vector<uint8_t> bits(static_cast<size_t>(bitsSize));
    if (stream.Read(bits.data(), bitsSize) != bitsSize) {
        return 0;
    }
    // The missing count is written both into the parsed info and at its offset 32 in the stored
    // bytes, so GetInfo and WriteBmp agree.
    if (info.bmiHeader.biClrUsed == 0) {
        info.bmiHeader.biClrUsed = static_cast<uint32_t>(DefaultColorCount(info.bmiHeader.biBitCount));
        PutU32(header.data() + 32, info.bmiHeader.biClrUsed);
    }
    // The size really read is stored at offset 20 of the header bytes as well.
    info.bmiHeader.biSizeImage = static_cast<uint32_t>(bitsSize);
    PutU32(header.data() + 20, info.bmiHeader.biSizeImage);
    m_header = std::move(header);
    m_info = std::move(info);
    m_bits = std::move(bits);
    // The count includes the file header, so a caller can step over the whole BMP in a larger
    // stream.
    return bitsSize + headerSize + kFileHeaderBytes;
}

int64_t OxaDIB::WriteBmp(OxaOutStream& stream) const
{
    if (IsEmpty()) {
        return 0;
    }
    const int64_t infoSize = static_cast<int64_t>(m_header.size());
    const int64_t total = kFileHeaderBytes + infoSize + static_cast<int64_t>(m_bits.size());
    uint8_t file[kFileHeaderBytes] = {};
    PutU16(file, kBmpSignature);
    // For example, a 40-byte header and 48 bytes of rows give a file size of 102 and a data offset
    // of 54.
    PutU32(file + 2, static_cast<uint32_t>(total));
    PutU32(file + 10, static_cast<uint32_t>(kFileHeaderBytes + infoSize));
    // Reserving the total up front lets the stream take all three writes without growing between
    // them.
    stream.Reserve(total);
    if (stream.Write(file, kFileHeaderBytes) != kFileHeaderBytes || stream.Write(m_header.data(), infoSize) != infoSize
        || stream.Write(m_bits.data(), static_cast<int64_t>(m_bits.size())) != static_cast<int64_t>(m_bits.size())) {
        return 0;
    }
    return total;
}

bool OxaDIB::FromBitmap(const pgdi::Bitmap& bitmap)
{
    Clear();
    pgdi::BITMAPINFO info;
    // The encoder fills info; an empty result means the bitmap could not be encoded and the object
    // stays cleared.
    std::vector<uint8_t> bits = pgdi::EncodeDib(bitmap, 24, info);
    if (bits.empty()) {
        return false;
    }
    info.bmiHeader.biSizeImage = static_cast<uint32_t>(bits.size());
    // The stored bytes are serialised from info after biSizeImage is set, so they carry the final
    // size.
    m_header = pgdi::SerializeBitmapInfo(info);
    m_info = std::move(info);
    m_bits = std::move(bits);
    return true;
}

int OxaDIB::BlitDecoded(
    const pgdi::BlitOptions& options, double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const
{
    // The decoded bitmap lives only for this call and is rebuilt from m_bits each time.
    const auto bitmap = pgdi::DecodeDib(m_info, m_bits.data(), m_bits.size());
    if (!bitmap) {
        return 0;
    }
    pgdi::RECT target = rect;
    // The Placement lives until the function returns, so DrawBitmap runs inside the turn; target
    // is rewritten to the turned origin.
    Placement placement(dc, *this, angle, target);
    pgdi::BlitOptions blit = options;
    // The stretch mode just chosen by Placement is copied into the blit options.
    blit.stretchMode = dc.GetStretchBltMode();
    const pgdi::RECT source {0, 0, bitmap->Width(), bitmap->Height()};
    return dc.DrawBitmap(
               *bitmap, source, target.left, target.top, target.right - target.left, target.bottom - target.top, blit)
        ? 1
        : 0;
}

int OxaDIB::Draw(double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const
{
    if (IsEmpty()) {
        return 0;
    }
    const auto& h = m_info.bmiHeader;
    // Uncompressed 32-bit pixels carry an alpha byte, so they are blended with AC_SRC_ALPHA and a
    // constant alpha of 255.
    if (h.biBitCount == 32 && h.biCompression == pgdi::BI_RGB) {
        pgdi::BlitOptions options;
        options.kind = pgdi::BlitKind::Alpha;
        options.blend = pgdi::BLENDFUNCTION {pgdi::AC_SRC_OVER, 0, 255, pgdi::AC_SRC_ALPHA};
        BlitDecoded(options, angle, rect, dc);
        return 1;
    }
    pgdi::RECT target = rect;
    Placement placement(dc, *this, angle, target);
    // The width and height come from target after Placement, which keeps the size even when the
    // origin moves.
    const int width = target.right - target.left;
    const int height = target.bottom - target.top;
    const auto bitsSize = m_bits.size();
    // The device layer's SetDIBitsToDevice places pixels without the world
    // transform, so a turned image is always stretched.
    if (angle == 0.0 && width == h.biWidth && height == GetHeight()) {
        return dc.SetDIBitsToDevice(target.left, target.top, width, height, 0, 0, 0, static_cast<unsigned>(height),
            m_bits.data(), bitsSize, m_info, pgdi::DIB_RGB_COLORS);
    }
    // The whole source, biWidth by the absolute height, is scaled into the target.
    return dc.StretchDIBits(target.left, target.top, width, height, 0, 0, h.biWidth, GetHeight(), m_bits.data(),
        bitsSize, m_info, pgdi::DIB_RGB_COLORS, pgdi::SRCCOPY);
}

int OxaDIB::DrawTransparent(
    pgdi::COLORREF transparent, double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const
{
    if (IsEmpty()) {
        return 0;
    }
    pgdi::BlitOptions options;
    options.kind = pgdi::BlitKind::Transparent;
    // Only the 0x00BBGGRR bits are compared; any flag in the high byte is dropped.
    options.transparent = transparent & 0xFFFFFF;
    return BlitDecoded(options, angle, rect, dc);
}
