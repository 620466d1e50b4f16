#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/actions/document_actions.h"
#include "filler/document/actions/mail_action.h"
#include "filler/model/control_kinds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <map>

namespace {

using namespace tesstest;

// What the fake mail program saw: its arguments and a copy of each file
// it was to attach, as the file was when it ran.
struct FakeMailRun {
    bool ran = false;
    QStringList arguments;
    std::vector<QByteArray> files; // in the order of the "--attach" arguments; empty: missing
    QStringList attached; // their paths
};

// xdg-email replaced by a script first on PATH that records what it gets.
class DocumentMail : public PXTDocument {
protected:
    DocumentMail()
    {
        QDir().mkpath(Bin());
        QDir().mkpath(Out());
        QFile script(Bin() + QStringLiteral("/xdg-email"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "out=\"$FAKE_MAIL_OUT\"\n"
                     "printf '%s\\0' \"$@\" > \"$out/argv\"\n"
                     "prev=\n"
                     "i=0\n"
                     "for a in \"$@\"; do\n"
                     "  if [ \"$prev\" = \"--attach\" ]; then\n"
                     "    i=$((i+1))\n"
                     "    if [ -f \"$a\" ]; then cp -- \"$a\" \"$out/file$i\"; fi\n"
                     "  fi\n"
                     "  prev=$a\n"
                     "done\n"
                     "echo $$ > \"$out/pid\"\n"
                     "if [ -n \"$FAKE_MAIL_GATE\" ]; then\n"
                     "  while [ ! -e \"$FAKE_MAIL_GATE\" ]; do sleep 0.05; done\n"
                     "fi\n"
                     "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Bin()) + ':' + m_path);
        qputenv("FAKE_MAIL_OUT", QFile::encodeName(Out()));
        qunsetenv("FAKE_MAIL_EXIT");
        qunsetenv("FAKE_MAIL_GATE");
        // The window's event loop, which looks at the mail programs started.
        if (!QCoreApplication::instance()) {
            m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
    }
    ~DocumentMail() override
    {
        qputenv("PATH", m_path);
        qunsetenv("FAKE_MAIL_OUT");
        qunsetenv("FAKE_MAIL_EXIT");
        qunsetenv("FAKE_MAIL_GATE");
    }

    // Runs the event loop until the document's mail programs have ended
    // (at most 20 s); whether they did.
    static bool WaitForMailPrograms(const COpenDocument& open)
    {
        QElapsedTimer waited;
        waited.start();
        while (open.document->Actions().Mail().RunningMailPrograms() > 0 && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
        return open.document->Actions().Mail().RunningMailPrograms() == 0;
    }
    // Runs the event loop for a while.
    static void RunEvents(int ms)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(10);
        }
    }

    QString Bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString Out() const { return dir.filePath(QStringLiteral("mail-out")); }

    // What the last run saw, once the document's mail programs have ended;
    // the record is emptied for the next.
    FakeMailRun TakeRun(const COpenDocument& open)
    {
        EXPECT_TRUE(WaitForMailPrograms(open));
        FakeMailRun run;
        QFile argv(Out() + QStringLiteral("/argv"));
        if (argv.open(QIODevice::ReadOnly)) {
            run.ran = true;
            const QList<QByteArray> parts = argv.readAll().split('\0');
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                run.arguments.append(QString::fromUtf8(parts[i]));
            }
            for (qsizetype i = 0; i + 1 < run.arguments.size(); ++i) {
                if (run.arguments[i] == u"--attach") {
                    run.attached.append(run.arguments[i + 1]);
                    run.files.push_back(ReadAll(Out() + QStringLiteral("/file%1").arg(run.files.size() + 1)));
                }
            }
        }
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        return run;
    }

private:
    QByteArray m_path;
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

// Each kind of mail with its files: the package, the instance's
// attachments, the export file, the signature images. The texts arrive
// inside the URI, literally: an address "-x" is no option and "$(touch x)"
// runs nothing. Files written for a mail stay until the document closes.
TEST_F(DocumentMail, EachKindSendsItsFiles)
{
    QByteArray form = LeaveForm(
        true, "<param name=\".mail.body\">Dear ${value:substitute}, see ${value:gone} the files.</param>\n");
    form.replace(">hr@orvane.example<", ">-x<");
    form.replace("<param name=\".mail.subject\">Leave request</param>",
        "<param name=\".mail.subject\">$(touch x) &amp; ${value:substitute}</param>");
    MemberList members = LeaveMembers(form);
    const QByteArray scan = RandomBytes(5000, 7);
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), scan});
    members.push_back({QStringLiteral("Attachments_001/note.txt"), "Notiz"});
    const QByteArray image = RandomBytes(700, 8);
    members.push_back({QStringLiteral("Signed/Image_1.png"), image});
    const QString package = Pack(QStringLiteral("mail.pxtp"), members);
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->controlValues = {{QStringLiteral("substitute"), kControlText, QStringLiteral("Ana \u00c7elik"), {}}};
    CCommandRoute route {open->view.get(), open->document.get()};
    EXPECT_TRUE(route.State(ID_SEND_ATTACHMENTS).IsEnabled());
    EXPECT_TRUE(route.State(ID_SEND_IMAGES).IsEnabled());
    EXPECT_FALSE(route.State(ID_SEND_DATA).IsEnabled());

    // The package itself, written first.
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Ana"));
    ASSERT_TRUE(route.Execute(ID_SEND_MAIL));
    FakeMailRun run = TakeRun(*open);
    ASSERT_TRUE(run.ran);
    const QString uri = QStringLiteral("mailto:-x?subject=%24%28touch%20x%29%20%26%20Ana%20%C3%87elik"
                                       "&body=Dear%20Ana%20%C3%87elik%2C%20see%20the%20files.");
    EXPECT_EQ(run.arguments, QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), package, uri}));
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], ReadAll(package));
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_TRUE(open->document->Actions().Mail().GetMailFolders().isEmpty());

    // The instance's attachments, written into a private folder of their
    // own, which stays after the mail program returned.
    ASSERT_TRUE(route.Execute(ID_SEND_ATTACHMENTS));
    run = TakeRun(*open);
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0], "Notiz");
    EXPECT_EQ(run.files[1], scan);
    ASSERT_EQ(open->document->Actions().Mail().GetMailFolders().size(), 1);
    const QString attachmentFolder = open->document->Actions().Mail().GetMailFolders()[0];
    EXPECT_TRUE(attachmentFolder.startsWith(open->document->GetPrivateFolder() + u'/'));
    EXPECT_EQ(QFileInfo(attachmentFolder).permissions() & 0x0077, 0);
    for (const QString& path : run.attached) {
        EXPECT_TRUE(path.startsWith(attachmentFolder + u'/'));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    const QStringList attachments = run.attached;

    // The signature images.
    ASSERT_TRUE(route.Execute(ID_SEND_IMAGES));
    run = TakeRun(*open);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], image);
    EXPECT_EQ(QFileInfo(run.attached[0]).fileName(), QStringLiteral("Image_1.png"));

    // The export file: only once there is one.
    host.messages.clear();
    open->document->Actions().Mail().OnSendData();
    EXPECT_FALSE(TakeRun(*open).ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_ATTACHMENT_NOT_FOUND);
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->Actions().DataFile().ExportData();
    ASSERT_TRUE(route.State(ID_SEND_DATA).IsEnabled());
    ASSERT_TRUE(route.Execute(ID_SEND_DATA));
    run = TakeRun(*open);
    ASSERT_EQ(run.attached, QStringList {exported});
    EXPECT_EQ(run.files[0], ReadAll(exported));

    // Nothing was run through a shell.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("x")));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(Bin() + QStringLiteral("/x")));

    // Closing the document takes the mail folders with it.
    open->document->OnCloseDocument();
    for (const QString& path : attachments) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(attachmentFolder));
}

// No mail program, or one that fails: the user is told, and the files
// written for the mail are gone at once.
TEST_F(DocumentMail, MissingOrFailingMailProgramIsReported)
{
    MemberList members = LeaveMembers();
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), RandomBytes(100, 9)});
    auto open = Open(Pack(QStringLiteral("fail.pxtp"), members));
    ASSERT_TRUE(open->opened);

    // A mail program that started is told as failing once it ends with an
    // error.
    qputenv("FAKE_MAIL_EXIT", "4");
    host.messages.clear();
    EXPECT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    EXPECT_TRUE(TakeRun(*open).ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SEND_FAILED);
    EXPECT_TRUE(open->document->Actions().Mail().GetMailFolders().isEmpty());
    EXPECT_EQ(QDir(open->document->GetPrivateFolder()).entryList({QStringLiteral("mail-*")}, QDir::Dirs).size(), 0);

    const QByteArray path = qgetenv("PATH");
    const QString empty = dir.filePath(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
    host.messages.clear();
    EXPECT_FALSE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    qputenv("PATH", path);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SUPPORT_MISSING);
    EXPECT_TRUE(open->document->Actions().Mail().GetMailFolders().isEmpty());
}

// An unchanged package is mailed as its file is, not written anew on the
// way: the file stays byte for byte, also when the mail program ends with
// an error (the person cancelled the message), which is told.
TEST_F(DocumentMail, AnUnchangedPackageIsMailedAsItsFileIs)
{
    const QString package = Pack(QStringLiteral("unchanged.pxtp"), LeaveMembers());
    const QByteArray before = ReadAll(package);
    const QDateTime changed = QFileInfo(package).lastModified();
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    qputenv("FAKE_MAIL_EXIT", "1");
    host.messages.clear();
    open->document->Actions().Mail().WritePackageAndMail();
    const FakeMailRun run = TakeRun(*open);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.attached[0], package);
    EXPECT_EQ(run.files[0], before);
    EXPECT_EQ(ReadAll(package), before);
    EXPECT_EQ(QFileInfo(package).lastModified(), changed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SEND_FAILED);
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_FALSE(open->document->IsPackageModified());
}

// A package that may not be saved, with typed values, is mailed as a copy
// in the private folder: encrypted as the package is (here with the user's
// password) and holding the typed value; the package and the document's
// flags stay as they were.
TEST_F(DocumentMail, ModifiedPackageThatMayNotBeSavedIsMailedAsACopy)
{
    const QString package = Pack(QStringLiteral("locked.pxtp"),
        LeaveMembers(LeaveForm(), Description({QStringLiteral("saveXML")})), QStringLiteral("Geheim7"));
    const QByteArray before = ReadAll(package);
    host.passwords = {QStringLiteral("Geheim7")};
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Getippt"));
    open->document->Actions().Mail().WritePackageAndMail();
    const FakeMailRun run = TakeRun(*open);
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_TRUE(run.attached[0].startsWith(open->document->GetPrivateFolder() + u'/'));
    EXPECT_EQ(QFileInfo(run.attached[0]).fileName(), QStringLiteral("locked.pxtp"));
    const QString copy = dir.filePath(QStringLiteral("mailed.pxtp"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(run.files[0]);
    out.close();
    EXPECT_EQ(OracleValue(copy, QStringLiteral("substitute"), QStringLiteral("Geheim7")), QStringLiteral("Getippt"));
    EXPECT_EQ(ReadAll(package), before);
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Getippt"));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("substitute")),
        QStringLiteral("Ana"));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A mail program that stays open while the person writes the mail: the
// command returns with it running, the window's loop goes on, nothing is
// told and nothing is killed, and its files stay as long as the document
// is open. Closing the document meanwhile takes the files but leaves the
// mail program running.
TEST_F(DocumentMail, AMailProgramKeptOpenIsLeftToRun)
{
    MemberList members = LeaveMembers();
    members.push_back({QStringLiteral("Attachments_001/scan.bin"), RandomBytes(100, 9)});
    auto open = Open(Pack(QStringLiteral("open.pxtp"), members));
    ASSERT_TRUE(open->opened);
    const QString gate = dir.filePath(QStringLiteral("gate"));
    qputenv("FAKE_MAIL_GATE", QFile::encodeName(gate));
    host.messages.clear();
    ASSERT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    EXPECT_EQ(open->document->Actions().Mail().RunningMailPrograms(), 1);
    RunEvents(1000);
    EXPECT_EQ(open->document->Actions().Mail().RunningMailPrograms(), 1);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    ASSERT_EQ(open->document->Actions().Mail().GetMailFolders().size(), 1);
    const QString folder = open->document->Actions().Mail().GetMailFolders()[0];
    // The person sends the mail: the program ends well, nothing is told,
    // and the files stay until the document closes.
    QFile(gate).open(QIODevice::WriteOnly);
    EXPECT_TRUE(TakeRun(*open).ran);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder));
    QFile::remove(gate);

    // A second mail whose program is still open when the document closes.
    ASSERT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(Out() + QStringLiteral("/pid")) && waited.elapsed() < 20000) {
        QThread::msleep(20);
    }
    const pid_t pid = ReadAll(Out() + QStringLiteral("/pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    open->document->OnCloseDocument();
    EXPECT_EQ(open->document->Actions().Mail().RunningMailPrograms(), 0);
    EXPECT_TRUE(open->document->Actions().Mail().GetMailFolders().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    RunEvents(300);
    EXPECT_EQ(::kill(pid, 0), 0) << "the mail program was ended";
    QFile(gate).open(QIODevice::WriteOnly);
    // Once it ends it is reaped: nothing is left.
    waited.restart();
    while (::kill(pid, 0) == 0 && waited.elapsed() < 20000) {
        QThread::msleep(20);
    }
    EXPECT_NE(::kill(pid, 0), 0);
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
}

// A subject and body that their placeholders make longer than one argument
// of a command line carries (nine copies of a field of a million letters)
// reach the mail program shortened, and the person is told that, not that
// mail is missing: the subject, a line the mail program shows, as a message
// cuts a text, the body to what the command line leaves.
TEST_F(DocumentMail, AMailTextTooLongForTheCommandLineIsShortened)
{
    const QString nine = QStringLiteral("${value:substitute} ").repeated(9);
    QByteArray form = LeaveForm(true, "<param name=\".mail.body\">" + nine.toUtf8() + "</param>\n");
    form.replace("<param name=\".mail.subject\">Leave request</param>",
        "<param name=\".mail.subject\">" + nine.toUtf8() + "</param>");
    auto open = Open(Pack(QStringLiteral("long.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    const QString big(1000000, u'x');
    open->view->controlValues = {{QStringLiteral("substitute"), kControlText, big, {}}};
    host.messages.clear();
    ASSERT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    const FakeMailRun run = TakeRun(*open);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_TEXT_SHORTENED);
    const QString uri = run.arguments.last();
    EXPECT_LE(uri.toUtf8().size(), kMaxMailtoBytes);
    const QUrlQuery query(QUrl(uri).query(QUrl::FullyEncoded));
    const QString subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(subject == QString(kMostArgumentCharacters, u'x') + QStringLiteral("..."))
        << subject.left(100).toStdString() << " of " << subject.size();
    EXPECT_GT(body.size(), 10 * kMostArgumentCharacters);
    EXPECT_TRUE(big.startsWith(body));
}

// The subject reaches the mail program as one line: a line break of the
// package's text, or of a value put in for a placeholder, becomes a blank,
// so that nothing a package says adds a line to the mail's head. The body
// keeps its lines.
TEST_F(DocumentMail, TheSubjectIsOneLine)
{
    QByteArray form = LeaveForm(true, "<param name=\".mail.body\">Dear all,&#13;&#10;see the files.</param>\n");
    form.replace("<param name=\".mail.subject\">Leave request</param>",
        "<param name=\".mail.subject\">Leave request&#13;&#10;Bcc: all@orvane.example&#10;${value:substitute}&#13;"
        "</param>");
    auto open = Open(Pack(QStringLiteral("lines.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    // More lines than a message keeps of a text.
    QStringList lines;
    for (char16_t letter = u'a'; letter <= u'y'; ++letter) {
        lines.append(QString(QChar(letter)));
    }
    open->view->controlValues = {{QStringLiteral("substitute"), kControlText, lines.join(u'\n'), {}}};
    host.messages.clear();
    ASSERT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailPackage));
    const FakeMailRun run = TakeRun(*open);
    ASSERT_TRUE(run.ran);
    const QString uri = run.arguments.last();
    EXPECT_FALSE(uri.section(u'&', 0, 0).contains(QStringLiteral("%0"))) << uri.toStdString();
    const QUrlQuery query(QUrl(uri).query(QUrl::FullyEncoded));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
        QStringLiteral("Leave request Bcc: all@orvane.example ") + lines.join(u' ') + u' ');
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
        QStringLiteral("Dear all,\r\nsee the files."));
    EXPECT_TRUE(host.messages.empty());
}

// Attachments and signature pictures whose names a folder entry cannot
// hold are written for the mail under the start of their name, cut as a
// message cuts a text, with their extension; the mail program gets each,
// whole, and a short name as it is.
TEST_F(DocumentMail, AFileNamePastWhatAFolderHoldsIsCutForTheMail)
{
    const QString longName = QString(5000, u'\u00e9') + QStringLiteral(".pdf");
    const QString longExtension = QStringLiteral("scan.") + QString(300, u'x');
    MemberList members = LeaveMembers();
    const QByteArray first = RandomBytes(300, 3);
    const QByteArray second = RandomBytes(200, 4);
    members.push_back({QStringLiteral("Attachments_001/") + longName, first});
    members.push_back({QStringLiteral("Attachments_001/") + longExtension, second});
    members.push_back({QStringLiteral("Attachments_001/short.txt"), "Notiz"});
    auto open = Open(Pack(QStringLiteral("names.pxtp"), members));
    ASSERT_TRUE(open->opened);
    host.messages.clear();
    ASSERT_TRUE(open->document->Actions().Mail().MailPackage(CMailAction::kMailAttachments));
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    const FakeMailRun run = TakeRun(*open);
    ASSERT_TRUE(run.ran);
    std::map<QString, QByteArray> attached;
    for (size_t i = 0; i < run.files.size(); ++i) {
        attached[QFileInfo(run.attached[i]).fileName()] = run.files[i];
    }
    const std::map<QString, QByteArray> expected {
        {QString(49, u'\u00e9') + QStringLiteral("....pdf"), first},
        {QStringLiteral("scan.") + QString(44, u'x') + QStringLiteral("..."), second},
        {QStringLiteral("short.txt"), "Notiz"},
    };
    EXPECT_EQ(attached, expected);
}

} // namespace
