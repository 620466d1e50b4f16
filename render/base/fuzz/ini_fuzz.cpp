// libFuzzer target of the installation settings' INI reader: the bytes are
// the settings file (named by QUARVEL_CONFIG); the key of its first section
// and a fixed one are opened, and the first value name of the file and
// "path" are read as text and as bytes. Built by tools/fuzz/run-all.sh only.
#include "render/base/oxa_registry.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int g_file = -1;

OxaWString Wide(std::string_view text)
{
    std::u16string wide;
    for (const char c : text) {
        wide.push_back(static_cast<unsigned char>(c));
    }
    return OxaWString(wide);
}

void ReadValues(const OxaWString& key, const std::u16string& name)
{
    OxaRegistryKey registry;
    if (!registry.Open(key)) {
        return;
    }
    for (const std::u16string& value : {name, std::u16string(u"path")}) {
        OxaWString text;
        registry.QueryString(value.c_str(), text);
        uint8_t buffer[64];
        uint32_t size = sizeof buffer;
        registry.QueryBinary(value.c_str(), buffer, size);
    }
    OxaRegistryKey::OverrideName(key, name.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    g_file = memfd_create("settings", 0);
    if (g_file < 0) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(g_file);
    setenv("QUARVEL_CONFIG", path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view section = "SOFTWARE\\Kelvaro\\Common\\5.2.1";
    const size_t open = text.find('[');
    const size_t close = open == std::string_view::npos ? open : text.find(']', open);
    if (close != std::string_view::npos) {
        section = text.substr(open + 1, close - open - 1);
    }
    std::u16string name = u"maxImagePixels";
    const size_t equals = text.find('=', close == std::string_view::npos ? 0 : close);
    if (equals != std::string_view::npos) {
        const size_t start = text.rfind('\n', equals);
        const std::string_view raw = text.substr(start == std::string_view::npos ? 0 : start + 1,
            equals - (start == std::string_view::npos ? 0 : start + 1));
        name.assign(raw.begin(), raw.end());
    }
    ReadValues(Wide(section), name);
    ReadValues(Wide("SOFTWARE\\Kelvaro\\Common\\5.2.1"), name);
    return 0;
}
