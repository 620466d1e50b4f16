// JPEG files (format 2, "jpg") through libjpeg-turbo's 6b interface.
//
// Reading: gray files give gray rasters, CMYK and YCCK files cmyk rasters
// (un-inverted when they carry an Adobe marker; converted to rgb unless the
// options keep CMYK), everything else rgb. An ICC profile split over APP2
// markers is joined and given to the raster. The size is checked against the
// raster limits before decoding starts, libjpeg's working memory is capped,
// a progressive file with more scans than kMaxJpegScans is refused, and
// each row of blocks decoded is a step of the piece of work on the thread
// (OxaWorkStep): past its limit the decode stops (FormatError::TooLarge). A
// stream that ends early is completed with an end-of-image marker: the
// picture comes back with its missing part blank and the damage noted
// (FormatError::Truncated).
//
// Writing: gray, rgb and (with the keep-CMYK flag) cmyk, the last inverted
// as YCCK with an Adobe marker so that every reader un-inverts it; with the
// convert flag other kinds are converted to the depth the options ask for.
//
// libjpeg's fatal errors become a KelvGraphics::Exception inside the format,
// which reports "LibraryJPEG: <text>" on the standard error and answers null
// or false with the error code.
#pragma once

#include "render/graphics/format.h"

#include <exception>
#include <string>

namespace KelvGraphics {

// The most scans of a progressive file.
inline constexpr int kMaxJpegScans = 500;
// The most working memory libjpeg may take for one image.
inline constexpr long kMaxJpegMemory = 512L << 20;

// A fatal error of the JPEG codec, caught inside the format.
class Exception : public std::exception {
public:
    Exception(std::string message, int code)
        : m_message(std::move(message))
        , m_code(code)
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& GetMessage() const { return m_message; }
    // libjpeg's message code; 0 for errors of the format's own.
    int GetCode() const { return m_code; }

private:
    std::string m_message;
    int m_code;
};

class FormatJPEG final : public Format {
public:
    FormatJPEG();

    int32_t GetFormatNumber() const override { return kFormatJPEG; }
    OptionsJPEG& GetJPEGOptions() { return static_cast<OptionsJPEG&>(GetOptions()); }

protected:
    std::unique_ptr<Format> NewFormat() const override { return std::make_unique<FormatJPEG>(); }
    bool DoReadInfo(OxaInStream& stream, int32_t page) override;
    std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) override;
    bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) override;

private:
    std::unique_ptr<Raster> ReadImage(OxaInStream& stream);
    bool WriteImage(OxaOutStream& stream, const Raster& raster);
};

} // namespace KelvGraphics
