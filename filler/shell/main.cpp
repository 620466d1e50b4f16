#include "filler/shell/application.h"
#include "filler/view/picture_pool.h"
#include "platform/process/child_process.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    // A converter or mailer that stops reading what we write to it must not
    // end the program.
    pproc::IgnoreSigpipe();
    // The forms' scripts run in the script process, which the application
    // starts (script_process.h): no engine in this process.
    const int status = RunTessilo(argc, argv);
    // The picture decodes were told to stop as the program ended. One that
    // has not stopped yet is not waited for: the process's end would join
    // its thread.
    if (!picturepool::CancelAll(std::chrono::milliseconds(0))) {
        std::fprintf(stderr, "tessilo: a picture decode did not stop when asked; the program ends without it\n");
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
