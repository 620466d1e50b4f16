// libFuzzer target of the EPS reading: the DOS binary header and its
// sections, the bounding box comment, and the image the loader makes of the
// bytes (its size from the box; its TIFF preview read when there is one).
// The converter is never started: only the reading is fuzzed. Built by
// tools/fuzz/run-all.sh only.
#include "render/backend/kv_eps_image.h"
#include "render/graphics/raster.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using namespace KelvGraphics;

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    // Small limits keep the fuzzer's memory and time on the parsing.
    SetRasterLimits({int64_t(1) << 14, int64_t(1) << 22, int64_t(1) << 24});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    KvEpsHeader header;
    if (KvReadEpsHeader(bytes, header)) {
        const std::span<const uint8_t> postScript = KvEpsPostScript(bytes, header);
        KvBoundingBox box;
        KvParseBoundingBox(std::string_view(reinterpret_cast<const char*>(postScript.data()), postScript.size()), box);
        KvEpsTiffPreview(bytes, header);
    }
    KvBoundingBox box;
    KvParseBoundingBox(std::string_view(reinterpret_cast<const char*>(data), size), box);
    KvEpsImage image;
    if (image.LoadStream(bytes, 0)) {
        uint32_t width = 0;
        uint32_t height = 0;
        image.GetPixelSize(width, height);
        double w = 0.0;
        double h = 0.0;
        image.GetSize(w, h);
        image.HasTiffPreview();
    }
    return 0;
}
