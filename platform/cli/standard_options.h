// The options every command-line program of the system answers alike:
// --help (or -h) prints the program's usage on standard output and
// --version its name and the system's version, and either ends the program
// with status 0. A wrong command line stays an error: the program prints its
// usage on standard error and ends with a non-zero status.
#pragma once

namespace pcli {

// The system's version, as the build names it.
const char* Version();

// Looks for --help, -h or --version among the arguments (up to a "--") and
// answers it: true, with the status to end with, when one was found.
bool AnswerStandardOption(int argc, const char* const* argv, const char* program, const char* usage, int& status);

} // namespace pcli
