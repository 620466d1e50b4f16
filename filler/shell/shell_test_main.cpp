// Main of the shell's tests: as in the program, the script engine is
// initialised first and shut down last, around the one QApplication, so
// that the package documents the tests open run their forms' scripts.
#include "filler/script/script_test_run.h"
#include "testing/qt_test_run.h"

int main(int argc, char** argv)
{
    return tesstest::RunWithScriptEngine([&] { return tesstest::RunQtTests(argc, argv); });
}
