// libFuzzer targets of the raster formats, one per RASTER_FUZZ_FORMAT: 1
// PNG, 2 JPEG, 3 TIFF, 4 BMP, 5 GIF, 6 DCX and PCX, 0 whatever detection
// finds (every page of it read). Every image read is written back in its
// own format as well. Built with clang by tools/fuzz/raster.sh and
// tools/fuzz/run-all.sh, never by the normal build.
#include "render/graphics/bmp_format.h"
#include "render/graphics/detect.h"
#include "render/graphics/gif_format.h"
#include "render/graphics/pcx_format.h"

#include <cstddef>
#include <cstdint>

using namespace KelvGraphics;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Small limits keep the fuzzer's memory and time on the parsing.
    SetRasterLimits({int64_t(1) << 14, int64_t(1) << 22, int64_t(1) << 24});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OxaViewInStream stream(std::span<const uint8_t>(data, size));
    std::unique_ptr<Format> format
        = RASTER_FUZZ_FORMAT == kFormatNone ? CreateFormatForStream(stream) : CreateFormat(RASTER_FUZZ_FORMAT);
    if (!format) {
        return 0;
    }
    format->ReadInfo(stream, 0);
    stream.Seek(0, kOxaSeekSet);
    FormatError error = FormatError::None;
    std::unique_ptr<Raster> pages = ReadImagePages(*format, stream, -1, error);
    if (pages) {
        OxaMemoryStream out;
        format->Write(out, pages.get(), -1);
    }
    return 0;
}
