// libFuzzer target of the engine cache reader: the bytes are a cache file,
// read for a fixed build id; whatever is accepted must be the code of a
// file that encodes to the same bytes. The bytes are also taken as code,
// encoded and read back, which must give them unchanged, so that the checks
// past the CRC are reached. Built by tools/fuzz/run-all.sh only.
#include "filler/script/self_hosted_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static constexpr std::string_view kBuildId = "fuzz-engine-build";
    std::vector<uint8_t> file(data, data + size);
    const std::vector<uint8_t> code = jscache::DecodeCache(file, kBuildId);
    if (!code.empty() && jscache::EncodeCache(kBuildId, code) != file) {
        std::abort();
    }
    if (size > 0) {
        const std::span<const uint8_t> bytes(data, size);
        if (jscache::DecodeCache(jscache::EncodeCache(kBuildId, bytes), kBuildId)
            != std::vector<uint8_t>(data, data + size)) {
            std::abort();
        }
    }
    return 0;
}
