// Writes the seeds of the document fuzz target into a folder: the layout
// fixture as it is, and its KvDF form.
//   oxa_document_fuzz_seeds FIXTURE FOLDER
#include "render/document/base/oxa_settings.h"
#include "render/document/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FIXTURE FOLDER\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string folder = argv[2];
    std::ofstream(folder + "/seed-fixture.oxa", std::ios::binary) << text;

    OxaSetFixedOutput(true);
    OxaDocument document;
    OxaMemoryStream xml(text.data(), static_cast<int64_t>(text.size()));
    OxaMemoryStream kvdf;
    if (!document.LoadFromStream(xml) || !document.SaveKvdf(kvdf)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::ofstream(folder + "/seed-fixture.kvdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(kvdf.GetBytes().data()), kvdf.GetLength());
    return 0;
}
