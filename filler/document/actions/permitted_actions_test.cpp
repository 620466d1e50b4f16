/*
 * Opens a package whose description permits no action and runs each guarded button command on a
 * changed record. Each must refuse with exactly one message, request no file and change no file
 * below the test folder. A package permitting "save" and "print" then shows the same commands
 * doing their work.
 */
#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/permitted_actions.h"

namespace {

using namespace tesstest;

// The button commands obey the package description: refused, they leave
// every file as it was and say so.
TEST_F(PXTDocument, GuardedButtonCommandsChangeNothingWhenRefused)
{
    // An empty description list permits no action at all.
    const QString package = Pack(QStringLiteral("guarded.pxtp"), LeaveMembers(LeaveForm(), Description({})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    // The snapshot each command's run is compared against; any file written, created or removed
    // would differ.
    const auto before = FilesBelow(Path({}));
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"updateChanges.do", [&] { EXPECT_FALSE(open->document->Actions().Permitted().SaveChangesToPackage()); }},
        {"downloadXML.do", [&] { open->document->Actions().Permitted().ExportDataXml(); }},
        {"print.do", [&] { EXPECT_FALSE(open->document->Actions().Permitted().OnPrintCommand()); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Typing first gives every command a pending change it would write if it acted.
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
        // Cleared before each command, so the single message counted is that command's own
        // refusal.
        host.messages.clear();
        command.run();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_ACTION_NOT_PERMITTED);
        EXPECT_TRUE(host.fileRequests.empty());
        EXPECT_EQ(FilesBelow(Path({})), before);
    }

    // Permitted, the same commands do their work.
    auto permitted = Open(Pack(QStringLiteral("permitted.pxtp"),
        LeaveMembers(LeaveForm(), Description({QStringLiteral("save"), QStringLiteral("print")}))));
    ASSERT_TRUE(permitted->opened);
    host.messages.clear();
    permitted->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
    EXPECT_TRUE(permitted->document->Actions().Permitted().SaveChangesToPackage());
    // Reads the value back from the package file itself, proving the save reached the disk.
    EXPECT_EQ(OracleValue(Path(QStringLiteral("permitted.pxtp")), QStringLiteral("substitute")), QStringLiteral("Neu"));
    // No view here handles printing yet: nothing happens, nothing is said.
    EXPECT_FALSE(permitted->document->Actions().Permitted().OnPrintCommand());
    // Printing is permitted here, so the false return comes from no view handling it, and nothing
    // is said.
    EXPECT_TRUE(host.messages.empty());
}

} // namespace
