// oxa-kvdf IN OUT: writes the KvDF form of a layout document (the build
// makes the samples' KvDF documents with it). Exit status 1 when the input
// holds no layout document or the output cannot be written, 2 for a wrong
// command line.
#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_document.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: oxa-kvdf LAYOUT.oxa OUT.kvdf\n", stderr);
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
