#include "filler/shell/application.h"

int main(int argc, char** argv)
{
    return RunTessilo(argc, argv);
}
