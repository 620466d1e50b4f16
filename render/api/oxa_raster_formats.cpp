/*
 * Connects the raster image library to the layout document's raster import through one static
 * ImageFormats object returned by OxaImageFormats. For a stream it checks the first bytes for a
 * known format; for a byte span it picks a Format and wraps it in an ImageFrames reader.
 * ImageFrames keeps only a view of the caller's bytes, so those bytes must outlive the reader.
 * Each ReadFrame builds a fresh memory stream over them and decodes just the requested page. A
 * frame's fields come partly from the decoded raster and partly from the Format's options as they
 * stand after the decode.
 */
#include "render/api/oxa_raster_formats.h"

#include "render/base/oxa_stream.h"
#include "render/graphics/detect.h"
#include "render/graphics/format.h"
#include "render/graphics/options.h"
#include "render/graphics/raster.h"

#include <array>

namespace {

using namespace KelvGraphics;

// The frames of one image, decoded one at a time from the image's bytes.
class ImageFrames final : public OxaRasterReader {
public:
    ImageFrames(std::unique_ptr<Format> format, std::span<const uint8_t> bytes)
        : m_format(std::move(format))
        , m_bytes(bytes)
    {
        // Text tags are switched on for TIFF before any frame is read, so ReadFrame can copy the
        // name, description and other text fields out of OptionsTIFF.
        if (m_format->GetFormatNumber() == kFormatTIFF) {
            static_cast<OptionsTIFF&>(m_format->GetOptions()).textTags = true;
        }
    }

    bool ReadFrame(int32_t index, OxaRasterFrame& frame) override
    {
        if (index < 0) {
            return false;
        }
        // Each call starts a new stream at byte 0 of the image, so frames can be read in any order
        // and no position carries over between calls.
        OxaViewInStream stream(m_bytes);
        FormatError error {};
        const std::unique_ptr<Raster> page = ReadImagePages(*m_format, stream, index, error);
        if (!page) {
            return false;
        }
        // The frame is reset first, so a field left unset below, such as texts for a format other
        // than TIFF, never keeps a value from an earlier call.
        frame = OxaRasterFrame();
        frame.width = page->GetWidth();
        frame.height = page->GetHeight();
        page->GetResolution(frame.xResolution, frame.yResolution);
        const Options& info = m_format->GetOptions();
        frame.imageWidth = info.width;
        frame.imageLength = info.height;
        frame.infoXResolution = info.xResolution;
        frame.infoYResolution = info.yResolution;
        if (info.GetFormatNumber() == kFormatTIFF) {
            const auto& tiff = static_cast<const OptionsTIFF&>(info);
            frame.texts = {tiff.documentName, tiff.imageDescription, tiff.pageName, tiff.software, tiff.dateTime,
                tiff.artist, tiff.hostComputer, tiff.targetPrinter};
        }
        return true;
    }

private:
    std::unique_ptr<Format> m_format;
    std::span<const uint8_t> m_bytes;
};

class ImageFormats final : public OxaRasterFormats {
public:
    bool Detect(OxaInStream& stream) override
    {
        if (!stream.IsSeekable()) {
            return false;
        }
        // The position is saved here and sought back after the reads, so that detection leaves the
        // stream where it found it.
        const int64_t position = stream.Tell();
        std::array<uint8_t, 10> head {};
        int64_t got = 0;
        // Read may return fewer bytes than asked, so the loop keeps asking until ten bytes are in
        // or a read returns nothing.
        while (got < int64_t(head.size())) {
            const int64_t n = stream.Read(head.data() + got, int64_t(head.size()) - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        stream.Seek(position, 0);
        // Fewer than four bytes are refused before the library sees them; e.g. a three-byte stream
        // answers false whatever its bytes are.
        if (got < 4) {
            return false;
        }
        return DetectFormatOfBytes(std::span<const uint8_t>(head.data(), size_t(got))) != kFormatNone;
    }

    std::unique_ptr<OxaRasterReader> CreateReader(std::span<const uint8_t> bytes) override
    {
        OxaViewInStream stream(bytes);
        std::unique_ptr<Format> format = CreateFormatForStream(stream);
        if (!format) {
            return nullptr;
        }
        return std::make_unique<ImageFrames>(std::move(format), bytes);
    }
};

} // namespace

OxaRasterFormats& OxaImageFormats()
{
    // A function-local static, built on the first call and shared by every caller after it.
    static ImageFormats formats;
    return formats;
}
