// One rule names the members of a package, for the program and the package
// tool alike: names are compared without regard to case, with either
// separator. A lone member is found whatever its case; two members of one
// name make the package ambiguous, and the program, `pxtp verify` and
// `pxtp info` refuse it with the same message naming both.
#include "filler/document/pxt_document_test_fixture.h"

#include "testing/run_program_qt.h"

#include <QScopeGuard>

namespace {

using namespace tesstest;

// The package tool run on a package, with settings of the test's own.
ToolRun Pxtp(const QString& command, const QString& package)
{
    return RunTool(QStringLiteral(TESS_PXTP_PROGRAM), {command, package});
}

TEST_F(PXTDocument, MemberNamesGetOneVerdictFromTheProgramAndTheTool)
{
    const QString head = QStringLiteral("layouts/leave_p1_head.oxa");
    const QString attachment = QStringLiteral("Attachments_001/scan.pdf");
    // Each case changes the leave request's members.
    const auto renamed = [](MemberList members, const QString& from, const QString& to) {
        for (auto& [name, bytes] : members) {
            if (name == from) {
                name = to;
            }
        }
        return members;
    };
    const auto added = [](MemberList members, const QString& name, const QByteArray& bytes) {
        members.push_back({name, bytes});
        return members;
    };
    const MemberList leave = LeaveMembers(LeaveForm(true, "<param name=\"attAllowed\">true</param>\n"));
    const struct Case {
        const char* what;
        MemberList members;
        QStringList sameNamed; // empty: the package opens
    } cases[] = {
        {"the form description in capitals", renamed(leave, QStringLiteral("form.pxt"), QStringLiteral("FORM.PXT")),
            {}},
        {"a layout in another case", renamed(leave, head, QStringLiteral("Layouts/Leave_P1_Head.OXA")), {}},
        {"two form descriptions", added(leave, QStringLiteral("Form.pxt"), LeaveForm()),
            {QStringLiteral("form.pxt"), QStringLiteral("Form.pxt")}},
        {"two data documents", added(leave, QStringLiteral("DEFAULTDATA.XML"), LeaveData({QStringLiteral("Bo")})),
            {QStringLiteral("defaultData.xml"), QStringLiteral("DEFAULTDATA.XML")}},
        {"two layouts, one with backslashes",
            added(leave, QStringLiteral("layouts\\leave_p1_head.oxa"),
                Sample(QStringLiteral("leave-request/layouts/leave_p1_head.oxa"))),
            {head, QStringLiteral("layouts\\leave_p1_head.oxa")}},
        {"two attachments", added(added(leave, attachment, "one"), QStringLiteral("attachments_001/SCAN.pdf"), "other"),
            {attachment, QStringLiteral("attachments_001/SCAN.pdf")}},
    };
    // The tool reads the program's settings: here, none.
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Tmp().toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", savedConfig); });
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        const QString package = Pack(QStringLiteral("names-%1.pxtp").arg(++number), c.members);
        ASSERT_FALSE(package.isEmpty());
        auto open = Open(package);
        const ToolRun verify = Pxtp(QStringLiteral("verify"), package);
        const ToolRun info = Pxtp(QStringLiteral("info"), package);
        if (c.sameNamed.isEmpty()) {
            EXPECT_TRUE(open->opened);
            EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
            EXPECT_EQ(open->view->layoutsLoaded, 2);
            EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Ana"));
            EXPECT_EQ(verify.exitCode, 0) << verify.out.toStdString() << verify.err.toStdString();
            EXPECT_EQ(info.exitCode, 0) << info.err.toStdString();
            EXPECT_TRUE(info.out.contains(QStringLiteral("Form:      Leave Request"))) << info.out.toStdString();
            continue;
        }
        const QString message = SameNamedMembersText(package, {c.sameNamed[0], c.sameNamed[1]});
        EXPECT_FALSE(open->opened);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].stringId, IDS_PACKAGE_SAME_NAMED_MEMBERS);
        EXPECT_EQ(host.messages[0].text, message);
        for (const ToolRun& run : {verify, info}) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, QStringLiteral("pxtp: ") + message + u'\n');
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
    }
}

} // namespace
