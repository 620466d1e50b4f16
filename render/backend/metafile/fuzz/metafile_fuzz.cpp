// libFuzzer target of the metafile player: every input is played onto a
// recording device context (EMF or placeable WMF alike) and sized. The
// target is as large as a printed page, so that clip regions and paths
// reach the sizes a printer gives them (a recording context holds no
// pixels). Built with clang by tools/fuzz/metafile.sh, never by the normal
// build.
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
    pgdi::RecordingDC dc(4096, 4096, 96);
    OxaMetafile::Play(bytes, dc, pgdi::RECT {0, 0, 4096, 4096});
    dc.ClearLog();
    return 0;
}
