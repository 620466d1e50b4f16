#include "filler/script/script_engine.h"
#include "filler/shell/application.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // The script engine first and last: it outlives every document.
    CScriptRuntime scripts;
    if (!scripts.IsInitialized()) {
        std::fprintf(stderr, "tessilo: the script engine did not start; forms run without their scripts\n");
    }
    return RunTessilo(argc, argv);
}
