// Main of the form view's tests: as in the program, the script engine is
// initialised first and shut down last, around the one QApplication, so
// that the package documents the tests show run their forms' scripts (the
// calculations at the opening and after each committed value).
#include "filler/script/script_test_run.h"
#include "testing/qt_test_run.h"

int main(int argc, char** argv)
{
    return tesstest::RunWithScriptEngine([&] { return tesstest::RunQtTests(argc, argv); });
}
