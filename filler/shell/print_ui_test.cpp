/*
 * Checks that a printer name no one has installed is refused, leaves the printer's name as it was,
 * and lists no trays. The settings live in a temporary folder.
 */
#include "filler/shell/print_ui.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/shell/settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PrintUi, AnUnknownPrinterIsNotChosen)
{
    QTemporaryDir folder;
    CShellSettings settings(folder.filePath(QStringLiteral("settings.ini")));
    CRecordingMessageSink sink;
    // The owner callback returns null, so no dialog would get a parent.
    CShellPrintUi ui(settings, sink, [] { return nullptr; });
    const QString before = ui.Printer().printerName();
    EXPECT_FALSE(ui.SelectPrinter(QStringLiteral("no such printer 7c1e")));
    EXPECT_EQ(ui.Printer().printerName(), before);
    EXPECT_TRUE(CShellPrintUi::InputSlots(QStringLiteral("no such printer 7c1e")).isEmpty());
}
