#include "filler/document/pxt_document_test_fixture.h"

#include "filler/model/control_kinds.h"

namespace {

using namespace tesstest;

// The data control with that id on any page of the form.
CDataControl* FindDataControl(CForm& form, const QString& id)
{
    for (int index = 0; index < form.GetPageCount(); ++index) {
        for (const auto& segment : form.GetPage(index)->GetSegments()) {
            if (CControlProps* control = segment->GetControlList().FindById(id)) {
                return dynamic_cast<CDataControl*>(control);
            }
        }
    }
    return nullptr;
}

// The input rules of the samples hold for their texts; "matches" is no
// mode; a pattern that does not compile or runs into its limits answers
// false and is reported once, without a message box.
TEST_F(PXTDocument, InputRulesOfTheSamplesAndTheirFailures)
{
    const struct {
        const char* package;
        const char* control;
        const char* text;
        bool valid;
    } cases[] = {
        {"leave-request.pxtp", "employeeId", "x1", false},
        {"leave-request.pxtp", "employeeId", "A12345", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW000001", true},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00001", false},
        {"vehicle-registration.pxtp", "vin", "WVWZZZ1JZXW00000O", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto open = Open(kSamplePackages + QString::fromLatin1(c.package));
        ASSERT_TRUE(open->opened);
        const CDataControl* rule = FindDataControl(*open->document->GetForm(), QString::fromLatin1(c.control));
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(open->document->TestRegularExpression(
                      rule->GetValidationExpression(), QString::fromLatin1(c.text), rule->GetValidationMethod()),
            c.valid);
        EXPECT_FALSE(open->document->TestRegularExpression(
            rule->GetValidationExpression(), QString::fromLatin1(c.text), QStringLiteral("matches")));
    }

    auto open = Open(Pack(QStringLiteral("rules.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    const QString runaway = QString(30, u'a') + u'!';
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(open->document->TestRegularExpression(QStringLiteral("[0-9"), QStringLiteral("1"), {}));
        EXPECT_FALSE(open->document->TestRegularExpression(QStringLiteral("(a+)+$"), runaway, {}));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(open->document->TestRegularExpression(QStringLiteral("(a+)+$"), QStringLiteral("aaaa"), {}));
    ASSERT_EQ(host.scriptHost.problems.size(), 2u);
    EXPECT_EQ(host.scriptHost.problems[0].source, ScriptProblem::Source::Pattern);
    EXPECT_EQ(host.scriptHost.problems[0].kind, ScriptProblem::Kind::Compile);
    EXPECT_EQ(host.scriptHost.problems[0].name, QStringLiteral("[0-9"));
    EXPECT_EQ(host.scriptHost.problems[1].kind, ScriptProblem::Kind::Run);
    EXPECT_TRUE(DescribeScriptProblem(host.scriptHost.problems[1]).contains(QStringLiteral("(a+)+$")));
    EXPECT_TRUE(host.messages.empty());
}

// Value placeholders take the values of the page's controls by kind; every
// other placeholder goes with one blank after it, and nothing else.
TEST_F(PXTDocument, ValuePlaceholdersOfMailTexts)
{
    auto open = Open(Pack(QStringLiteral("placeholders.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->controlValues = {
        {QStringLiteral("lastName"), kControlText, QStringLiteral("Smith"), QStringLiteral("props")},
        {QStringLiteral("country"), kControlCombobox, QStringLiteral("DE"), {}},
        {QStringLiteral("ok"), kControlCheckbox, QStringLiteral("TRUE"), {}},
        {QStringLiteral("no"), kControlCheckbox, QStringLiteral("false"), {}},
        {QStringLiteral("title"), kControlLabel, QStringLiteral("ignored"), QStringLiteral("Leave")},
        {QStringLiteral("code"), kControlBarcode, {}, QStringLiteral("A-1")},
        {QStringLiteral("send"), kControlButton, QStringLiteral("x"), QStringLiteral("y")},
        {QStringLiteral("loop"), kControlText, QStringLiteral("${value:lastName}"), {}},
    };
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Dear ${value:lastName},", "Dear Smith,"},
        {"Total: ${value:sum} EUR", "Total: EUR"},
        {"${x}, thanks", ", thanks"},
        {"a ${x}", "a "},
        {"${value:ok}/${value:no}", "1/0"},
        {"${value:title} ${value:code} ${value:country}", "Leave A-1 DE"},
        {"[${value:send}]", "[]"},
        {"${value:LastName}.", "."},
        {"${value:loop}!", "${value:lastName}!"},
        {"${value:lastName", "${value:lastName"},
        {"", ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromUtf8(c.in);
        open->document->ExpandValuePlaceholders(text);
        EXPECT_EQ(text, QString::fromUtf8(c.out)) << c.in;
    }
    CPXTDocument unopened(host);
    QString text = QStringLiteral("${value:lastName}");
    unopened.ExpandValuePlaceholders(text);
    EXPECT_EQ(text, QStringLiteral("${value:lastName}"));
}

// "//anything@Name" shows the page of the control and focuses it; a path
// without "//" or "@", or a name in another case, does nothing.
TEST_F(PXTDocument, FocusControlByPathShowsThePageOfTheControl)
{
    const QByteArray second = "<page id=\"p2\" title=\"p2\" type=\"fixed\" width=\"210\" height=\"297\" "
                              "default-unit=\"mm\"><segment id=\"p2s\" height=\"40\" type=\"body\">"
                              "<control xsi:type=\"text-control\" id=\"note\"><location x=\"1\" y=\"1\" width=\"40\" "
                              "height=\"8\" z-order=\"1\"/></control></segment></page>\n";
    auto open = Open(Pack(QStringLiteral("focus.pxtp"), LeaveMembers(LeaveForm(true, {}, second))));
    ASSERT_TRUE(open->opened);
    CFakeControlLink note;
    open->view->controls.insert(QStringLiteral("note"), &note);
    CPage* first = open->view->page;
    ASSERT_NE(first, nullptr);
    for (const char* path : {"x@note", "//note", "//x@Note", "//x@nothing"}) {
        open->document->FocusControlByPath(QString::fromLatin1(path));
        EXPECT_EQ(open->view->page, first) << path;
        EXPECT_EQ(open->view->activated, nullptr) << path;
    }
    open->document->FocusControlByPath(QStringLiteral("//form/p2@note"));
    ASSERT_NE(open->view->page, nullptr);
    EXPECT_EQ(open->view->page->GetId(), QStringLiteral("p2"));
    EXPECT_EQ(open->view->activated, &note);
    EXPECT_EQ(open->view->navigator.page, open->view->page);
}

// The search window's search: from instance 1, values compared with case,
// the first value a data control edits wins (elements in name order);
// a value no control edits switches the instance and focuses nothing; a
// cancelled save question ends the search with the instance and counter
// as they were.
TEST_F(PXTDocument, SearchFindsTheInstanceAndFocusesItsControl)
{
    const QStringList five = {
        QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    for (const bool bound : {true, false}) {
        SCOPED_TRACE(bound ? "substitute bound" : "substitute not bound");
        QByteArray form = LeaveForm(false, kMultiInstance);
        if (!bound) {
            ASSERT_TRUE(form.contains("<binding dataset=\"leave\" element=\"substitute\"/>"));
            form.replace("<binding dataset=\"leave\" element=\"substitute\"/>", "");
        }
        auto open = Open(Pack(QStringLiteral("search%1.pxtp").arg(int(bound)),
            LeaveMembers(form, Description(kAllPermissions), LeaveData(five))));
        ASSERT_TRUE(open->opened);
        CFakeControlLink days;
        CFakeControlLink substitute;
        open->view->controls.insert(QStringLiteral("days"), &days);
        open->view->controls.insert(QStringLiteral("substitute"), &substitute);
        const struct {
            const char* text;
            bool found;
            int instance;
            CControlLink* focused;
        } cases[] = {
            {"I3", bound, 3, bound ? &substitute : nullptr},
            {"I3", bound, 3, bound ? &substitute : nullptr}, // the same place again
            {"i4", false, 3, nullptr}, // letter case counts: nothing changes
            {"", true, 1, &days}, // the first element in name order with a control
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            open->view->activated = nullptr;
            const bool found = open->document->SearchInstances(QString::fromLatin1(c.text));
            EXPECT_EQ(found, c.found);
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), c.instance);
            EXPECT_EQ(open->bars.Last().index, c.instance);
            EXPECT_EQ(open->view->activated, c.focused);
        }
        if (!bound) {
            // Without a control, every instance whose value matches is made
            // current in turn; the last one stays.
            EXPECT_FALSE(open->document->SearchInstances(QStringLiteral("I")));
            EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 5);
        }
    }

    // A change in instance 1 and the save question cancelled: the search
    // stops, instance and counter stay, no other control gets the focus.
    auto open = Open(Pack(QStringLiteral("searchcancel.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), LeaveData(five))));
    ASSERT_TRUE(open->opened);
    CFakeControlLink substitute;
    open->view->controls.insert(QStringLiteral("substitute"), &substitute);
    open->view->Type(QStringLiteral("days"), QStringLiteral("11"));
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::Cancel};
    open->view->activated = nullptr;
    EXPECT_FALSE(open->document->SearchInstances(QStringLiteral("I3")));
    EXPECT_FALSE(host.messages.empty()); // the question was asked
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(open->bars.Last().index, 1);
    EXPECT_EQ(open->view->activated, nullptr);
}

// The button commands obey the package description: refused, they leave
// every file as it was and say so.
TEST_F(PXTDocument, GuardedButtonCommandsChangeNothingWhenRefused)
{
    const QString package = Pack(QStringLiteral("guarded.pxtp"), LeaveMembers(LeaveForm(), Description({})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    const auto before = FilesBelow(Path({}));
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"updateChanges.do", [&] { EXPECT_FALSE(open->document->SaveChangesToPackage()); }},
        {"downloadXML.do", [&] { open->document->ExportDataXml(); }},
        {"print.do", [&] { EXPECT_FALSE(open->document->OnPrintCommand()); }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        open->view->Type(QStringLiteral("substitute"), QStringLiteral("Neu"));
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
    EXPECT_TRUE(permitted->document->SaveChangesToPackage());
    EXPECT_EQ(OracleValue(Path(QStringLiteral("permitted.pxtp")), QStringLiteral("substitute")), QStringLiteral("Neu"));
    // No view here handles printing yet: nothing happens, nothing is said.
    EXPECT_FALSE(permitted->document->OnPrintCommand());
    EXPECT_TRUE(host.messages.empty());
}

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
                     "exit \"${FAKE_MAIL_EXIT:-0}\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(Bin()) + ':' + m_path);
        qputenv("FAKE_MAIL_OUT", QFile::encodeName(Out()));
        qunsetenv("FAKE_MAIL_EXIT");
    }
    ~DocumentMail() override
    {
        qputenv("PATH", m_path);
        qunsetenv("FAKE_MAIL_OUT");
        qunsetenv("FAKE_MAIL_EXIT");
    }

    QString Bin() const { return dir.filePath(QStringLiteral("bin")); }
    QString Out() const { return dir.filePath(QStringLiteral("mail-out")); }

    // What the last run saw; the record is emptied for the next.
    FakeMailRun TakeRun()
    {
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
    FakeMailRun run = TakeRun();
    ASSERT_TRUE(run.ran);
    const QString uri = QStringLiteral("mailto:-x?subject=%24%28touch%20x%29%20%26%20Ana%20%C3%87elik"
                                       "&body=Dear%20Ana%20%C3%87elik%2C%20see%20the%20files.");
    EXPECT_EQ(run.arguments, QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), package, uri}));
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], ReadAll(package));
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Ana"));
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());

    // The instance's attachments, written into a private folder of their
    // own, which stays after the mail program returned.
    ASSERT_TRUE(route.Execute(ID_SEND_ATTACHMENTS));
    run = TakeRun();
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_EQ(run.files[0], "Notiz");
    EXPECT_EQ(run.files[1], scan);
    ASSERT_EQ(open->document->GetMailFolders().size(), 1);
    const QString attachmentFolder = open->document->GetMailFolders()[0];
    EXPECT_TRUE(attachmentFolder.startsWith(open->document->GetPrivateFolder() + u'/'));
    EXPECT_EQ(QFileInfo(attachmentFolder).permissions() & 0x0077, 0);
    for (const QString& path : run.attached) {
        EXPECT_TRUE(path.startsWith(attachmentFolder + u'/'));
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    const QStringList attachments = run.attached;

    // The signature images.
    ASSERT_TRUE(route.Execute(ID_SEND_IMAGES));
    run = TakeRun();
    ASSERT_EQ(run.files.size(), 1u);
    EXPECT_EQ(run.files[0], image);
    EXPECT_EQ(QFileInfo(run.attached[0]).fileName(), QStringLiteral("Image_1.png"));

    // The export file: only once there is one.
    host.messages.clear();
    open->document->OnSendData();
    EXPECT_FALSE(TakeRun().ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_ATTACHMENT_NOT_FOUND);
    const QString exported = Path(QStringLiteral("export.xml"));
    host.fileAnswers = {{exported, false}};
    open->document->ExportData();
    ASSERT_TRUE(route.State(ID_SEND_DATA).IsEnabled());
    ASSERT_TRUE(route.Execute(ID_SEND_DATA));
    run = TakeRun();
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

    qputenv("FAKE_MAIL_EXIT", "4");
    host.messages.clear();
    EXPECT_FALSE(open->document->MailPackage(CPXTDocument::kMailAttachments));
    EXPECT_TRUE(TakeRun().ran);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SEND_FAILED);
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());
    EXPECT_EQ(QDir(open->document->GetPrivateFolder()).entryList({QStringLiteral("mail-*")}, QDir::Dirs).size(), 0);

    const QByteArray path = qgetenv("PATH");
    const QString empty = dir.filePath(QStringLiteral("empty-bin"));
    QDir().mkpath(empty);
    qputenv("PATH", QFile::encodeName(empty));
    host.messages.clear();
    EXPECT_FALSE(open->document->MailPackage(CPXTDocument::kMailAttachments));
    qputenv("PATH", path);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_MAIL_SUPPORT_MISSING);
    EXPECT_TRUE(open->document->GetMailFolders().isEmpty());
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
    open->document->WritePackageAndMail();
    const FakeMailRun run = TakeRun();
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

} // namespace
