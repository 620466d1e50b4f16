// oxa-kvdf IN OUT: writes the KvDF form of a layout document (the build
// makes the samples' KvDF documents with it). Exit status 1 when the input
// holds no layout document or the output cannot be written, 2 for a wrong
// command line.
#include "platform/cli/standard_options.h"
#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_document.h"

#include <cstdio>

namespace {

constexpr char kUsage[] = "usage: oxa-kvdf LAYOUT.oxa OUT.kvdf\n"
                          "       oxa-kvdf --help | --version\n";

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "oxa-kvdf", kUsage, status)) {
        return status;
    }
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    OxaDocument document;
    if (!document.LoadFromFile(OxaFromNativePath(argv[1])) || !document.IsLoaded()) {
        std::fprintf(stderr, "oxa-kvdf: %s holds no layout document\n", argv[1]);
        return 1;
    }
    document.SetSaveAsKvdf(true);
    if (!document.SaveToFile(OxaFromNativePath(argv[2]))) {
        std::fprintf(stderr, "oxa-kvdf: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
