// libFuzzer target of the metafile player: every input is played onto a
// recording device context (EMF or placeable WMF alike) and sized. Built
// with clang by tools/fuzz/metafile.sh, never by the normal build.
#include "platform/gdi/recording_dc.h"
#include "render/backend/metafile/oxa_metafile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    double width = 0.0;
    double height = 0.0;
    OxaMetafile::GetSizeInPoints(bytes, width, height);
    pgdi::RecordingDC dc(64, 64, 96);
    OxaMetafile::Play(bytes, dc, pgdi::RECT {0, 0, 64, 64});
    dc.ClearLog();
    return 0;
}
