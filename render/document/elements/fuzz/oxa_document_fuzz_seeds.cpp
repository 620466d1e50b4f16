// Writes the seeds of the document fuzz target into a folder: each layout
// fixture as it is (seed-NAME.oxa) and in its KvDF form (seed-NAME.kvdf),
// NAME being the fixture's file name without its extension.
//   oxa_document_fuzz_seeds FOLDER FIXTURE...
#include "render/base/oxa_settings.h"
#include "render/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER FIXTURE...\n", argv[0]);
        return 2;
    }
    OxaSetFixedOutput(true);
    const std::filesystem::path folder = argv[1];
    int result = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string seed = "seed-" + std::filesystem::path(argv[i]).stem().string();
        OxaDocument document;
        OxaMemoryStream xml(text.data(), static_cast<int64_t>(text.size()));
        OxaMemoryStream kvdf;
        if (!in || text.empty() || !document.LoadFromStream(xml) || !document.SaveKvdf(kvdf)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            result = 1;
            continue;
        }
        std::ofstream(folder / (seed + ".oxa"), std::ios::binary) << text;
        std::ofstream(folder / (seed + ".kvdf"), std::ios::binary)
            .write(reinterpret_cast<const char*>(kvdf.GetBytes().data()), kvdf.GetLength());
    }
    return result;
}
