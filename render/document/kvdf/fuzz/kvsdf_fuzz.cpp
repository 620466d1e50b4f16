// libFuzzer target: the KvDF reader on arbitrary bytes, doing what a
// document load does (probe, open, the document object, the page list and
// every page), plus every object as a blob.
#include "render/base/oxa_stream.h"
#include "render/document/kvdf/fuzz/kvsdf_fuzz_element.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KelvSdf;
    OxaMemoryStream probe(data, static_cast<int64_t>(size));
    KvSdf::ProbeVersion(&probe);
    OxaMemoryStream in(data, static_cast<int64_t>(size));
    KvSdf sdf;
    if (!sdf.OpenOnStream(&in)) {
        return 0;
    }
    int budget = 20000;
    kvfuzz::FuzzElement document(&budget);
    sdf.ReadNamedObject("document", 1, document);
    const int32_t pages = sdf.GetListCount("pagetree", 3);
    for (int32_t k = 0; k < pages && k < 64; ++k) {
        kvfuzz::FuzzElement page(&budget);
        sdf.ReadListObject(k, "pagetree", 3, page);
    }
    for (int32_t n = 0; n < sdf.GetObjectCount() && n < 64; ++n) {
        std::vector<uint8_t> blob;
        int32_t length = 0;
        sdf.ReadBlobObject(n, blob, length);
        kvfuzz::FuzzElement any(&budget);
        sdf.ReadListObject(n, "pagetree", 3, any);
    }
    return 0;
}
