#include "render/api/oxa_raster_formats.h"

#include "render/document/base/oxa_stream.h"
#include "render/graphics/detect.h"
#include "render/graphics/stream.h"

#include <array>

namespace {

using namespace KelvGraphics;

// The frames of one image, read once: a chain of rasters, one a page.
class ImageFrames final : public OxaRasterReader {
public:
    explicit ImageFrames(std::unique_ptr<Raster> pages)
        : m_pages(std::move(pages))
    {
    }

    bool ReadFrame(int32_t index, OxaRasterFrame& frame) override
    {
        const Raster* page = m_pages.get();
        for (int32_t i = 0; page && i < index; ++i) {
            page = page->GetNext();
        }
        if (!page) {
            return false;
        }
        frame.width = page->GetWidth();
        frame.height = page->GetHeight();
        page->GetResolution(frame.xResolution, frame.yResolution);
        return true;
    }

private:
    std::unique_ptr<Raster> m_pages;
};

class ImageFormats final : public OxaRasterFormats {
public:
    bool Detect(OxaInStream& stream) override
    {
        if (!stream.IsSeekable()) {
            return false;
        }
        const int64_t position = stream.Tell();
        std::array<uint8_t, 10> head {};
        int64_t got = 0;
        while (got < int64_t(head.size())) {
            const int64_t n = stream.Read(head.data() + got, int64_t(head.size()) - got);
            if (n <= 0) {
                break;
            }
            got += n;
        }
        stream.Seek(position, 0);
        if (got < 4) {
            return false;
        }
        return DetectFormatOfBytes(std::span<const uint8_t>(head.data(), size_t(got))) != kFormatNone;
    }

    std::unique_ptr<OxaRasterReader> CreateReader(std::span<const uint8_t> bytes) override
    {
        MemoryStreamBuffer stream(bytes);
        std::unique_ptr<Format> format = CreateFormatForStream(stream);
        if (!format) {
            return nullptr;
        }
        FormatError error {};
        std::unique_ptr<Raster> pages = ReadImagePages(*format, stream, -1, error);
        if (!pages) {
            return nullptr;
        }
        return std::make_unique<ImageFrames>(std::move(pages));
    }
};

} // namespace

OxaRasterFormats& OxaImageFormats()
{
    static ImageFormats formats;
    return formats;
}
