// TIFF files (format 3, "tif", multi-page) through libtiff 4.5.
//
// libtiff reads and writes through the stream with handlers of this file
// alone (TIFFClientOpenExt: its errors and warnings go to the format, never
// to the process-wide handlers) and an allocation cap. Offsets count from
// the stream position where the file starts, so a TIFF inside a larger
// stream reads as well.
//
// Reading decodes one page (directory) per call: 8-bit CMYK and RGB, 8- and
// 4-bit palette, 8-bit gray and bilevel pages straight into the rows of the
// matching raster (min-is-white gray and min-is-black bilevel inverted, so
// that the raster's own sense holds), and every other layout through
// libtiff's RGBA reader. Rows and tiles go straight into the raster only
// when libtiff's row size fits the raster's stride. A page without
// XResolution leaves 0 in the options (rasters then answer 72 dpi).
//
// Writing follows the multi-page protocol: every page takes its bits per
// sample and samples per pixel from its own raster; rgba pages carry
// ExtraSamples 2 (unassociated alpha); a row libtiff refuses fails the page.
#pragma once

#include "render/graphics/format.h"

#include <memory>

namespace KelvGraphics {

// Pages a reader steps through at most.
inline constexpr int32_t kMaxTiffPages = 4096;
// The largest single allocation libtiff may make, and the largest tile or
// strip buffer of our own.
inline constexpr int64_t kMaxTiffAllocation = int64_t(256) << 20;

class FormatTIFF final : public MultiPageFormat {
public:
    FormatTIFF();
    ~FormatTIFF() override;

    int32_t GetFormatNumber() const override { return kFormatTIFF; }
    OptionsTIFF& GetTIFFOptions() { return static_cast<OptionsTIFF&>(GetOptions()); }

    // Copies the stored strips of the first page, still compressed (with
    // their bits reversed where the page has fill order 2), to the target.
    // False when a strip's byte count reaches beyond the source or a write
    // fails.
    bool CopyStripsToStream(OxaInStream& source, OxaOutStream& target);
    // The pages of the file (at most kMaxTiffPages), 0 when it does not open.
    int32_t CountPages(OxaInStream& stream);
    // Every page (at most kMaxTiffPages) as a chain, the directories read
    // one after another; null when a page does not read.
    std::unique_ptr<Raster> ReadAllPages(OxaInStream& stream);

    struct File; // a libtiff handle over a stream

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatTIFF>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoBeginWrite(OxaOutStream& stream) override;
    bool DoWritePage(const Raster& raster, int32_t index, int32_t count) override;
    bool DoEndWrite() override;

private:
    bool OpenForRead(File& file, OxaInStream& stream, int32_t page);
    bool TakePageInfo(File& file);
    // The page of the current directory, converted as the options ask.
    std::unique_ptr<Raster> ReadCurrentPage(File& file);
    std::unique_ptr<Raster> ReadPage(File& file);
    std::unique_ptr<Raster> ReadRGBAFallback(File& file);
    bool WritePageTags(const Raster& raster, int32_t index, int32_t count);
    // Closes a write that failed; answers false.
    bool Abandon();

    std::unique_ptr<File> m_writing; // from BeginWrite to EndWrite
    int32_t m_askedBitsPerPixel = 0; // the options' depth when the write began
};

} // namespace KelvGraphics
