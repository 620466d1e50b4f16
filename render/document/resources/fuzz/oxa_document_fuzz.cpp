// libFuzzer target: arbitrary bytes loaded as a layout document through the
// real element and resource classes (the load dispatch takes KvDF or layout
// XML), prepared and drawn with a recording driver, written as layout XML
// and as KvDF, and both read back. Linked files resolve against an empty
// folder, so nothing outside the input is read.
//
// Built by tools/fuzz/xml.sh and tools/fuzz/kvdf.sh (QUARVEL_XML_FUZZ or
// QUARVEL_KVDF_FUZZ with clang); the same binary with the argument
// "--seeds FOLDER FIXTURE..." writes each fixture as layout XML and as KvDF
// into the folder as the starting corpus.
#include "render/document/base/oxa_settings.h"
#include "render/document/base/oxa_stream.h"
#include "render/document/elements/oxa_document.h"
#include "render/document/elements/oxa_recording_driver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void RoundTrip(OxaDocument& document)
{
    OxaRecordingDriver driver;
    driver.SetRecordSetup(false);
    document.Render(driver, -1);

    OxaMemoryStream xml;
    document.SetSaveAsKvdf(false);
    document.SaveToStream(xml);
    xml.Rewind();
    OxaDocument fromXml;
    fromXml.LoadFromStream(xml);

    OxaMemoryStream kvdf;
    document.SetSaveAsKvdf(true);
    document.SaveToStream(kvdf);
    kvdf.Rewind();
    OxaDocument fromKvdf;
    fromKvdf.LoadFromStream(kvdf);
    fromKvdf.LoadAllPages();
}

int WriteSeeds(int argc, char** argv)
{
    OxaSetFixedOutput(true);
    const std::string folder = argv[2];
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(folder + "/seed-" + std::to_string(i) + ".oxa", std::ios::binary) << text;
        OxaMemoryStream stream(text.data(), static_cast<int64_t>(text.size()));
        OxaDocument document;
        document.LoadFromStream(stream);
        OxaMemoryStream kvdf;
        if (document.SaveKvdf(kvdf)) {
            std::ofstream(folder + "/seed-" + std::to_string(i) + ".kvdf", std::ios::binary)
                .write(reinterpret_cast<const char*>(kvdf.GetData()), kvdf.GetLength());
        }
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (*argc >= 3 && std::strcmp((*argv)[1], "--seeds") == 0) {
        std::exit(WriteSeeds(*argc, *argv));
    }
    OxaSetFixedOutput(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OxaMemoryStream in(data, static_cast<int64_t>(size));
    OxaDocument document;
    document.LoadFromStream(in);
    RoundTrip(document);
    return 0;
}
