// Shared main of the test binaries that use Qt widgets (qt_test_run.h).
#include "testing/qt_test_run.h"

int main(int argc, char** argv)
{
    return tesstest::RunQtTests(argc, argv);
}
