#include "filler/script/script_engine.h"
#include "filler/shell/application.h"
#include "platform/process/child_process.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // A converter or mailer that stops reading what we write to it must not
    // end the program.
    pproc::IgnoreSigpipe();
    // The script engine first and last: it outlives every document.
    CScriptRuntime scripts;
    if (!scripts.IsInitialized()) {
        std::fprintf(stderr, "tessilo: the script engine did not start; forms run without their scripts\n");
    }
    return RunTessilo(argc, argv);
}
