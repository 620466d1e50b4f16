// OxaDIB: a device-independent bitmap in the BMP file layout (a
// BITMAPINFO with its colour table or masks, then rows bottom-up, each
// padded to four bytes), the last step of every raster output to a device
// context. Raster images, rasterised metafiles and barcode rasters become
// one, which is blitted into a device rectangle: stretched when the sizes
// differ, turned about the rectangle's top-left corner by an angle, with
// one colour transparent or with per-pixel alpha.
//
// Reading checks every size from the bytes (the header's length from the
// data offset, the bits from biSizeImage or the rows) against the bytes
// present and the bitmap limits before anything is allocated.
#pragma once

#include "platform/gdi/bitmap.h"
#include "platform/gdi/device_context.h"
#include "render/base/oxa_stream.h"

#include <cstdint>
#include <vector>

class OxaDIB {
public:
    // The longest BITMAPINFO taken: a V5 header, 256 colours, three masks.
    static constexpr int64_t kMaxHeaderBytes = 124 + 256 * 4 + 12;

    OxaDIB() = default;
    OxaDIB(const OxaDIB&) = delete;
    OxaDIB& operator=(const OxaDIB&) = delete;
    virtual ~OxaDIB() = default;

    // Frees the bits and the header; the object is empty.
    void Clear();
    bool IsEmpty() const { return m_header.empty(); }
    // ((bit count x width + 31) / 32) x 4, 0 when empty.
    int64_t GetRowBytes() const;
    // biClrUsed when not 0, else 2, 16 or 256 by bit count, 3 (the masks)
    // for 16 and 32 bits, 0 otherwise.
    int32_t GetColorCount() const;
    const pgdi::BITMAPINFO& GetInfo() const { return m_info; }
    const std::vector<uint8_t>& GetBits() const { return m_bits; }
    int32_t GetWidth() const { return IsEmpty() ? 0 : m_info.bmiHeader.biWidth; }
    int32_t GetHeight() const;

    // Reads BMP bytes from the stream's position; the bytes consumed, 0
    // (and an empty object) for anything but an uncompressed or bit-field
    // bitmap whose header and rows are all present.
    int64_t ReadBmp(OxaInStream& stream);
    // Writes the file header, the BITMAPINFO and the bits; the bytes
    // written, 0 when empty or when the stream refuses them.
    int64_t WriteBmp(OxaOutStream& stream) const;
    // Takes the pixels of a bitmap as a 24-bit bottom-up DIB.
    bool FromBitmap(const pgdi::Bitmap& bitmap);

    // Blits the whole image into the rectangle (logical units), turned by
    // the angle in degrees about its top-left corner: one to one when the
    // sizes agree and nothing turns, else stretched. A 32-bit image
    // without masks is blended by its alpha. The rows drawn, 0 when empty.
    int Draw(double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const;
    // The same, leaving the pixels of the colour (0x00BBGGRR) untouched;
    // 1 after drawing, 0 when empty or when the bits cannot be decoded.
    int DrawTransparent(
        pgdi::COLORREF transparent, double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const;

private:
    // Sets the stretch mode and, for an angle, the turn about the
    // rectangle's corner; puts everything back when it goes out of scope.
    class Placement;
    int BlitDecoded(
        const pgdi::BlitOptions& options, double angle, const pgdi::RECT& rect, pgdi::DeviceContext& dc) const;

    std::vector<uint8_t> m_header; // the BITMAPINFO bytes as read
    pgdi::BITMAPINFO m_info;
    std::vector<uint8_t> m_bits;
};
