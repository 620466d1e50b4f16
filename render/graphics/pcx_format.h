// DCX files (format 6, "dcx", multi-page) and single-page PCX files, with
// our own PCX run-length coder.
//
// A DCX file is a table of up to 1023 page offsets (counted from the file's
// first byte, wherever the file starts in its stream) in front of PCX
// images. Reading accepts 1 bit (mono), 4 and 8 bits on one plane
// (indexed8) and 8 bits on three or more planes (rgb); the line size and
// the plane count are checked against the image and the raster limits
// before anything is allocated, and runs never leave a line. A file that
// ends early gives the rows decoded so far, with the damage noted
// (FormatError::Truncated). Writing makes DCX files of indexed8, mono and
// rgb pages (other kinds converted to rgb); every failed write fails the
// call.
#pragma once

#include "render/graphics/format.h"

#include <memory>

namespace KelvGraphics {

// Pages a DCX file holds at most.
inline constexpr int32_t kMaxDcxPages = 1023;

class FormatDCX final : public MultiPageFormat {
public:
    // Results of the last header parse.
    enum HeaderStatus : int32_t { kHeaderValid = 0, kHeaderBadDepth = 1, kHeaderNotPCX = 2, kHeaderNoPage = 4 };

    FormatDCX();
    ~FormatDCX() override;

    int32_t GetFormatNumber() const override { return kFormatDCX; }
    OptionsDCX& GetDCXOptions() { return static_cast<OptionsDCX&>(GetOptions()); }
    int32_t GetHeaderStatus() const { return m_status; }

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatDCX>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoBeginWrite(OxaOutStream& stream) override;
    bool DoWritePage(const Raster& raster, int32_t index, int32_t count) override;
    bool DoEndWrite() override;

private:
    struct Header;
    struct Writer;
    bool Parse(OxaInStream& stream, int32_t page, Header& header);
    std::unique_ptr<Raster> Decode(OxaInStream& stream, const Header& header);

    int32_t m_status = kHeaderValid;
    std::unique_ptr<Writer> m_writer;
};

} // namespace KelvGraphics
