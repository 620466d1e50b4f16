// A helper of the package document's tests: opens a package with the test
// view and saves it again and again, each time with the next value of one
// element ("v1", "v2", ...), until it is killed.
//
//   pxt_document_save_loop SCHEMA-FOLDER PACKAGE ELEMENT
//
// Prints "ready N" once the package is open (N: the number of the value it
// holds, 0 when it holds none) and "saved N" after each save has returned.
#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/package_saver.h"
#include "filler/document/pxt_document.h"
#include "filler/document/pxt_document_test_support.h"
#include "filler/document/test_host.h"
#include "platform/text/number.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pxt_document_save_loop SCHEMA-FOLDER PACKAGE ELEMENT\n");
        return 2;
    }
    CTestHost host;
    host.schemaFolder = QString::fromLocal8Bit(argv[1]);
    const QString package = QString::fromLocal8Bit(argv[2]);
    const QString element = QString::fromLocal8Bit(argv[3]);
    CPXTDocument document(host);
    CRecordingView view(document);
    if (!document.OnOpenDocument(package)) {
        std::fprintf(stderr, "pxt_document_save_loop: the package does not open\n");
        return 1;
    }
    const QString value = document.GetCurrentInstance()->GetDataRow().GetValues().value(element);
    int number = value.startsWith(u'v') ? ptext::Atoi(value.mid(1).toStdU16String()) : 0;
    std::printf("ready %d\n", number);
    std::fflush(stdout);
    for (;;) {
        ++number;
        view.Type(element, QStringLiteral("v%1").arg(number));
        document.Actions().Saver().OnSave();
        if (document.IsPackageModified() || document.IsModified()) {
            std::fprintf(stderr, "pxt_document_save_loop: the save failed\n");
            return 1;
        }
        std::printf("saved %d\n", number);
        std::fflush(stdout);
    }
}
