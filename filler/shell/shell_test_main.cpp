// Main of the shell's tests: as in the program, the script engine is
// initialised first and shut down last, around the one QApplication, so
// that the package documents the tests open run their forms' scripts.
#include "filler/script/script_test_run.h"
#include "filler/shell/main_frame.h"
#include "testing/qt_test_run.h"

#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // The tests expect the program's own English texts whatever language
    // the settings choose (German at a first start): the frames look for
    // translations in a folder that holds none. The language tests point
    // them at the program's folder.
    const QTemporaryDir noTranslations;
    SetLanguageFolder(noTranslations.path());
    return tesstest::RunWithScriptEngine([&] { return tesstest::RunQtTests(argc, argv); });
}
