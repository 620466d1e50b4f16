/*
 * Scans the arguments in order and answers the first --help, -h or --version found before a "--"
 * by printing to standard output; the status it hands back is 0, or 1 when flushing that output
 * fails.
 */
#include "platform/cli/standard_options.h"

#include <cstdio>
#include <cstring>

namespace pcli {

const char* Version()
{
    return TESS_SYSTEM_VERSION;
}

bool AnswerStandardOption(int argc, const char* const* argv, const char* program, const char* usage, int& status)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Arguments after "--" are operands, so a later "--help" is left to the program.
        if (std::strcmp(argument, "--") == 0) {
            return false;
        }
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::fputs(usage, stdout);
            status = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::printf("%s %s\n", program, Version());
            status = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

} // namespace pcli
