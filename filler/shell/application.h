// Start-up and shut-down of the program.
#pragma once

// Runs Tessilo with the given command line and returns its exit code.
// SIGTERM, SIGINT and SIGHUP end it through the normal close path, so a
// session logout or a service manager never kills it in the middle of work.
int RunTessilo(int argc, char** argv);
