// Windows and OS/2 bitmap files (format 4, "bmp"), read and written by our
// own code.
//
// Reading: OS/2 (12-byte header) and Windows headers of 40 bytes and more
// (V2 to V5 carry their bit-field masks in the header, a 40-byte header
// after it); 1, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and bit fields; rows
// bottom-up or, with a negative height, top-down. 1 bit gives a mono raster
// (an indexed8 one when its two colours are not black and white), 8 bits
// with a gray palette a gray raster, everything else rgb. Sizes, the palette
// and the data offset are checked against the bytes present and the raster
// limits before anything is allocated; runs never leave the raster.
//
// Writing: mono 1 bit, gray and indexed8 8 bits (RLE8 when the options ask
// for compression 1 and the stream can seek), rgba with the options' alpha
// flag 32 bits premultiplied, everything else 24 bits; rows bottom-up.
#pragma once

#include "render/graphics/format.h"

namespace KelvGraphics {

class FormatBMP final : public Format {
public:
    // Results of the last header parse.
    enum HeaderStatus : int32_t { kHeaderValid = 0, kHeaderNotBMP = 1, kHeaderMasksMissing = 2 };

    FormatBMP();

    int32_t GetFormatNumber() const override { return kFormatBMP; }
    OptionsBMP& GetBMPOptions() { return static_cast<OptionsBMP&>(GetOptions()); }
    int32_t GetHeaderStatus() const { return m_status; }

    // Writes a raster as a whole file; the device bitmap path calls it
    // directly with the alpha flag set. False for RLE8 on a stream that
    // cannot seek and when a write fails.
    bool WriteRaster(OxaOutStream& stream, const Raster& raster);

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatBMP>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) override;

private:
    struct Header;
    bool ParseHeader(OxaInStream& stream, Header& header);
    std::unique_ptr<Raster> ReadPixels(OxaInStream& stream, const Header& header);

    int32_t m_status = kHeaderValid;
};

} // namespace KelvGraphics
