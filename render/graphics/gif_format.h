// GIF files (format 5, "gif", multi-page) with our own LZW decoder and
// encoder.
//
// Reading answers every image of a file as one page of a chain (page 0; any
// other page is null), each page its own size; pages of black and white
// only become mono, pages of grays only gray, the rest stay indexed8. A
// graphic control extension's transparent index applies to the next image
// alone, with a local or the global table: that palette entry becomes a key
// colour no other entry holds, and the raster's transparent colour. The
// decoder zeroes its tables, takes only a literal as the first code after a
// clear, links prefixes only to lower codes (so a string is at most 4096
// bytes), goes on at 12 bits without new entries when the table is full,
// stops at the last row, and always skips to an image's block terminator. A
// file holds at most kMaxGifPages images and, all together, no more pixels
// than one raster may hold. An image whose data ends early is kept as far as
// it was decoded, with the damage noted (FormatError::Corrupt).
//
// Writing puts every page of a chain into one file after one header; pages
// that are not indexed8 are converted first. A page whose palette equals the
// first page's goes without a local table. Every failed write fails the call.
#pragma once

#include "render/graphics/format.h"

namespace KelvGraphics {

// Images one file may hold.
inline constexpr int32_t kMaxGifPages = 4096;

class FormatGIF final : public Format {
public:
    FormatGIF();
    ~FormatGIF() override;

    int32_t GetFormatNumber() const override { return kFormatGIF; }
    bool IsMultiPage() const override { return true; }
    OptionsGIF& GetGIFOptions() { return static_cast<OptionsGIF&>(GetOptions()); }

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatGIF>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) override;
    bool DoBeginWrite(OxaOutStream& stream) override;
    bool DoWritePage(const Raster& raster, int32_t index, int32_t count) override;
    bool DoEndWrite() override;

private:
    struct Writer;
    std::unique_ptr<Writer> m_writer;
};

} // namespace KelvGraphics
