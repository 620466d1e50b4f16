// A device-independent bitmap of the widget kit: the 40-byte header, the
// palette (blue, green, red, 0 per entry) and the pixel rows, bottom row
// first, in one block. The draw manager builds its textures in it as 8-bit
// palette images and draws them with DrawAt.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCeXDib {
public:
    CCeXDib() = default;
    CCeXDib(const CCeXDib&) = delete;
    CCeXDib& operator=(const CCeXDib&) = delete;
    virtual ~CCeXDib();

    // Makes a new image (the old one goes): header, stride and palette, the
    // rows zero. Null when the size is not positive or above the limit.
    std::uint8_t* CreateDib(int width, int height, int bitCount);
    void Release();

    void FillIndex(std::uint8_t index);
    // y counts from the top; nothing outside the image or without a palette.
    void SetIndexAt(int x, int y, std::uint8_t index);
    void SetPaletteEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    // Moves every palette entry towards the colour by percent (at most 100).
    void TintPalette(pgdi::COLORREF colour, unsigned percent);
    // Blits the image with its top-left corner at (x, y); nothing when there
    // is no image or it cannot be decoded.
    void DrawAt(pgdi::DeviceContext& dc, int x, int y);

    std::uint8_t* PixelData();
    const std::uint8_t* PixelData() const;
    int RowBytes() const { return m_rowStride; }
    int PaletteBytes() const { return m_paletteEntries * 4; }
    std::int64_t TotalSize() const;

    int Width() const { return m_header.biWidth; }
    int Height() const { return m_header.biHeight; }
    int PaletteEntries() const { return m_paletteEntries; }
    // The index at (x, y), y from the top; 0 outside (tests and checks).
    std::uint8_t IndexAt(int x, int y) const;
    pgdi::RGBQUAD PaletteEntry(int index) const;

    // Textures are limited to this many pixels (a few megapixels).
    static constexpr std::int64_t kMaxPixels = std::int64_t(16) << 20;

private:
    std::vector<std::uint8_t> m_block;
    pgdi::BITMAPINFOHEADER m_header {};
    std::int32_t m_rowStride = 0;
    std::uint16_t m_paletteEntries = 0;
};
