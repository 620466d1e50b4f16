/*
 * Holds one bitmap image as a single byte block: a 40-byte header copied from m_header, then the
 * palette, then the pixel rows, with m_rowStride and m_paletteEntries describing that layout.
 * CreateDib builds the block and must come first; while the block is empty the other calls do
 * nothing, answer null or answer 0. Pixel calls take rows counted from the top while memory holds
 * them bottom row first. DrawAt rebuilds a bitmap info from the header and palette on each call to
 * decode and blit the block.
 */
#include "filler/widgets/ce_xdib.h"

#include <algorithm>
#include <cstring>

CCeXDib::~CCeXDib() = default;

std::uint8_t* CCeXDib::CreateDib(int width, int height, int bitCount)
{
    // The old image goes even when the new request is refused, so a failed call leaves no image at
    // all.
    Release();
    if (width <= 0 || height <= 0 || bitCount <= 0 || bitCount > 32 || std::int64_t(width) * height > kMaxPixels) {
        return nullptr;
    }
    // Rows are padded to a multiple of four bytes: 10 pixels at 8 bits give (80 + 31) / 32 * 4 =
    // 12 bytes.
    const std::int64_t stride = (std::int64_t(width) * bitCount + 31) / 32 * 4;
    m_rowStride = static_cast<std::int32_t>(stride);
    // Only 1-, 4- and 8-bit images get a palette; at other depths SetIndexAt does nothing.
    m_paletteEntries = bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
    m_header = {};
    m_header.biWidth = width;
    m_header.biHeight = height;
    m_header.biBitCount = static_cast<std::uint16_t>(bitCount);
    m_header.biSizeImage = static_cast<std::uint32_t>(stride * height);
    m_block.assign(static_cast<size_t>(TotalSize()), 0);
    std::memcpy(m_block.data(), &m_header, sizeof(m_header));
    return m_block.data();
}

void CCeXDib::Release()
{
    m_block.clear();
    m_block.shrink_to_fit();
    m_header = {};
    m_header.biSize = 0;
    m_header.biPlanes = 0;
    m_rowStride = 0;
    m_paletteEntries = 0;
}

std::int64_t CCeXDib::TotalSize() const
{
    return 40 + PaletteBytes() + std::int64_t(m_header.biSizeImage);
}

std::uint8_t* CCeXDib::PixelData()
{
    return m_block.empty() ? nullptr : m_block.data() + 40 + PaletteBytes();
}

const std::uint8_t* CCeXDib::PixelData() const
{
    return m_block.empty() ? nullptr : m_block.data() + 40 + PaletteBytes();
}

void CCeXDib::FillIndex(std::uint8_t index)
{
    if (std::uint8_t* pixels = PixelData()) {
        std::memset(pixels, index, m_header.biSizeImage);
    }
}

void CCeXDib::SetIndexAt(int x, int y, std::uint8_t index)
{
    if (m_block.empty() || m_paletteEntries == 0 || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return;
    }
    // Row y from the top is memory row Height() - y - 1, and x is taken as a byte offset, one
    // index per byte.
    PixelData()[std::int64_t(Height() - y - 1) * m_rowStride + x] = index;
}

std::uint8_t CCeXDib::IndexAt(int x, int y) const
{
    if (m_block.empty() || x < 0 || y < 0 || x >= Width() || y >= Height()) {
        return 0;
    }
    return PixelData()[std::int64_t(Height() - y - 1) * m_rowStride + x];
}

void CCeXDib::SetPaletteEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (index >= m_paletteEntries || m_block.empty()) {
        return;
    }
    std::uint8_t* entry = m_block.data() + 40 + index * 4;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

pgdi::RGBQUAD CCeXDib::PaletteEntry(int index) const
{
    pgdi::RGBQUAD quad;
    if (index >= 0 && index < m_paletteEntries && !m_block.empty()) {
        const std::uint8_t* entry = m_block.data() + 40 + index * 4;
        quad.rgbBlue = entry[0];
        quad.rgbGreen = entry[1];
        quad.rgbRed = entry[2];
    }
    return quad;
}

void CCeXDib::TintPalette(pgdi::COLORREF colour, unsigned percent)
{
    if (m_block.empty()) {
        return;
    }
    const unsigned p = std::min(percent, 100u);
    const unsigned r = pgdi::GetRValue(colour);
    const unsigned g = pgdi::GetGValue(colour);
    const unsigned b = pgdi::GetBValue(colour);
    for (int i = 0; i < m_paletteEntries; ++i) {
        std::uint8_t* entry = m_block.data() + 40 + i * 4;
        // Each channel moves towards the colour by percent: 200 towards 100 at 25 percent gives
        // (100 * 25 + 200 * 75) / 100 = 175.
        entry[0] = static_cast<std::uint8_t>((b * p + entry[0] * (100 - p)) / 100);
        entry[1] = static_cast<std::uint8_t>((g * p + entry[1] * (100 - p)) / 100);
        entry[2] = static_cast<std::uint8_t>((r * p + entry[2] * (100 - p)) / 100);
    }
}

void CCeXDib::DrawAt(pgdi::DeviceContext& dc, int x, int y)
{
    if (m_block.empty()) {
        return;
    }
    // The palette is copied out entry by entry on every draw, so palette changes show on the next
    // DrawAt.
    pgdi::BITMAPINFO info;
    info.bmiHeader = m_header;
    for (int i = 0; i < m_paletteEntries; ++i) {
        info.bmiColors.push_back(PaletteEntry(i));
    }
    const std::shared_ptr<pgdi::Bitmap> section
        = pgdi::DecodeDib(info, PixelData(), static_cast<size_t>(m_header.biSizeImage));
    if (!section) {
        return;
    }
    dc.DrawBitmap(*section, pgdi::RECT {0, 0, Width(), Height()}, x, y, Width(), Height(), pgdi::BlitOptions {});
}
