#include "filler/document/pxt_document_test_fixture.h"

#include "filler/document/records_checkpoint.h"

#include <functional>
#include <malloc.h>

namespace {

using namespace tesstest;

// The document holds and the view shows: opening tells the view that the
// form opened, and the view shows its first page at the navigator's zoom;
// a record switch tells it that another record is shown, and the view
// forgets its validation errors itself. The document makes no showing call
// of its own (SetPage, SetScaleFactors, ClearValidationErrors).
TEST_F(PXTDocument, OpeningAndRecordSwitchesMakeNoShowingCall)
{
    const QStringList showing
        = {QStringLiteral("SetPage"), QStringLiteral("SetScaleFactors"), QStringLiteral("ClearValidationErrors")};
    const auto showingCalls = [&showing](const QStringList& calls) {
        QStringList made;
        for (const QString& call : calls) {
            if (showing.contains(call)) {
                made.append(call);
            }
        }
        return made;
    };
    host.settings.insert(QStringLiteral("Setting/View/ZoomLevel"), 150);
    auto open = Open(Pack(QStringLiteral("three.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}))));
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    EXPECT_EQ(showingCalls(view.calls), QStringList());
    EXPECT_EQ(view.calls.count(QStringLiteral("FormOpened")), 1);
    EXPECT_EQ(view.page, open->document->GetForm()->GetPage(0));
    EXPECT_DOUBLE_EQ(view.scale, 1.5);
    EXPECT_DOUBLE_EQ(view.navigator.zoom, 1.5);

    CCommandRoute route {open->view.get(), open->document.get()};
    const struct {
        const char* what;
        std::function<void()> run;
        bool shown; // another record is shown
    } switches[] = {
        {"next", [&] { route.Execute(ID_RECORD_NEXT); }, true},
        {"last", [&] { route.Execute(ID_RECORD_LAST); }, true},
        {"the instance box", [&] { open->document->RecordTelling().GetRecordStateSource().EnterNumber(1); }, true},
        {"new", [&] { route.Execute(ID_RECORD_NEW); }, true},
        {"a move cancelled at the save question",
            [&] {
                view.Type(QStringLiteral("substitute"), QStringLiteral("x"));
                host.sink.m_answers = {MessageAnswer::Cancel};
                route.Execute(ID_RECORD_FIRST);
            },
            false},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.what);
        view.calls.clear();
        const int cleared = view.errorsCleared;
        s.run();
        EXPECT_EQ(showingCalls(view.calls), QStringList());
        EXPECT_EQ(view.calls.count(QStringLiteral("RecordShown")), s.shown ? 1 : 0);
        EXPECT_EQ(view.errorsCleared, cleared + (s.shown ? 1 : 0));
    }
}

// A form that takes records offers New whatever its count: after its last
// record is deleted, New makes the next one.
TEST_F(PXTDocument, NewAfterTheLastRecordWent)
{
    auto open = Open(Pack(QStringLiteral("two.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")}))));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    for (int left = 1; left >= 0; --left) {
        host.sink.m_answers = {MessageAnswer::Yes};
        route.Execute(ID_RECORD_DELETE);
        EXPECT_EQ(open->bars.Last().count, left);
        EXPECT_TRUE(route.State(ID_RECORD_NEW).IsEnabled()) << left;
    }
    EXPECT_FALSE(route.State(ID_RECORD_DELETE).IsEnabled());
    EXPECT_FALSE(route.State(ID_RECORD_COPY).IsEnabled());
    EXPECT_TRUE(route.Execute(ID_RECORD_NEW));
    EXPECT_EQ(open->bars.Last().count, 1);
    EXPECT_EQ(open->bars.Last().index, 1);
    EXPECT_TRUE(open->document->IsNewInstance());
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));

    // A form without records offers none.
    auto single = Open(Pack(QStringLiteral("single.pxtp"),
        LeaveMembers(LeaveForm(true), Description(kAllPermissions), LeaveData({QStringLiteral("I1")}))));
    ASSERT_TRUE(single->opened);
    EXPECT_FALSE(CCommandRoute({single->view.get(), single->document.get()}).State(ID_RECORD_NEW).IsEnabled());
}

// Record navigation and the instance number box; the record commands'
// enabling follows the instance and the modified flag.
TEST_F(PXTDocument, InstanceBoxAndRecordCommands)
{
    const QStringList five = {
        QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    const QString package = Pack(QStringLiteral("five.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), LeaveData(five)));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    EXPECT_EQ(open->bars.Last().index, 1);
    EXPECT_EQ(open->bars.Last().count, 5);
    EXPECT_TRUE(open->bars.Last().multiInstance);

    // Numbers typed into the instance box, as the frame reads them.
    const struct {
        int typed;
        int index;
    } boxes[] = {{0, 1}, {99, 5}, {3, 3}, {-4, 1}, {4, 4}};
    for (const auto& box : boxes) {
        open->document->RecordTelling().GetRecordStateSource().EnterNumber(box.typed);
        EXPECT_EQ(open->bars.Last().index, box.index) << box.typed;
        EXPECT_EQ(open->bars.Last().count, 5);
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), box.index) << box.typed;
        EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), five[box.index - 1]) << box.typed;
    }

    // Leaving the box with the number of the record shown (F6, Tab, a click
    // on the page) moves the keyboard, not the record: a changed record is
    // neither asked about nor shown again; the box shows its number again.
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("typed"));
    const size_t asked = host.sink.m_messages.size();
    const size_t published = open->bars.states.size();
    open->view->calls.clear();
    open->document->RecordTelling().GetRecordStateSource().EnterNumber(4);
    EXPECT_EQ(host.sink.m_messages.size(), asked);
    EXPECT_EQ(open->bars.states.size(), published + 1);
    EXPECT_EQ(open->bars.Last().index, 4);
    EXPECT_EQ(open->view->calls.count(QStringLiteral("RecordShown")), 0);
    EXPECT_TRUE(open->document->IsModified());
    host.sink.m_answers = {MessageAnswer::No};
    open->document->Actions().Records().OnFirstRecord();
    const auto state = [&] {
        QString s;
        for (const int id : {ID_RECORD_FIRST, ID_RECORD_PREVIOUS, ID_RECORD_NEXT, ID_RECORD_LAST, ID_RECORD_NEW,
                 ID_RECORD_DELETE, ID_RECORD_COPY, ID_RECORD_SAVE, ID_RECORD_DISCARD_CHANGES, ID_RECORD_CLEAR}) {
            s += route.State(id).IsEnabled() ? u'1' : u'0';
        }
        return s;
    };
    EXPECT_EQ(state(), QStringLiteral("0011111001"));
    route.Execute(ID_RECORD_LAST);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I5"));
    EXPECT_EQ(state(), QStringLiteral("1100111001"));

    // A change, then "Discard Changes".
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("changed"));
    EXPECT_EQ(state(), QStringLiteral("1100111111"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DISCARD_CHANGES);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I5"));
    EXPECT_FALSE(open->document->IsModified());

    // "Clear" returns the defaults and sets the modified flag.
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_CLEAR);
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DISCARD_CHANGES);

    // "New": a new instance, which "Copy" and "Clear" wait for.
    route.Execute(ID_RECORD_NEW);
    EXPECT_EQ(open->bars.Last().index, 6);
    EXPECT_EQ(open->bars.Last().count, 6);
    EXPECT_FALSE(route.State(ID_RECORD_COPY).IsEnabled());
    EXPECT_FALSE(route.State(ID_RECORD_CLEAR).IsEnabled());
    // "Delete" asks, then removes it: the register holds the five records
    // the file holds, so the package is not changed.
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_DELETE);
    EXPECT_EQ(open->bars.Last().count, 5);
    EXPECT_TRUE(host.Saw(IDS_DELETE_INSTANCE));
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_FALSE(open->document->IsNewInstance());

    // "Copy" appends a copy of the current instance and writes the data.
    open->document->Actions().Records().OnFirstRecord();
    route.Execute(ID_RECORD_COPY);
    EXPECT_EQ(open->bars.Last().count, 6);
    EXPECT_EQ(open->bars.Last().index, 6);
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I1"));
}

// A new record left empty goes when a move asks about it (No): the move
// starts from where it stood, the last place. Before, the data document made
// the first record current as the new one went, and Ctrl+Left showed the
// first record, Ctrl+Right the second.
TEST_F(PXTDocument, AMoveFromANewRecordLeftEmptyStartsWhereItStood)
{
    const struct {
        int command;
        int shown; // the record shown after the move, of three
    } moves[] = {{ID_RECORD_PREVIOUS, 3}, {ID_RECORD_NEXT, 3}, {ID_RECORD_FIRST, 1}, {ID_RECORD_LAST, 3}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.command);
        auto open = Open(Pack(QStringLiteral("three.pxtp"),
            LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
                LeaveData({QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}))));
        ASSERT_TRUE(open->opened);
        CCommandRoute route {open->view.get(), open->document.get()};
        route.Execute(ID_RECORD_NEW);
        ASSERT_EQ(open->document->GetFormData()->GetInstanceCount(), 4);
        host.sink.m_answers = {MessageAnswer::No};
        route.Execute(move.command);
        EXPECT_TRUE(host.Saw(IDS_SAVE_EMPTY_INSTANCE));
        EXPECT_EQ(open->document->GetFormData()->GetInstanceCount(), 3);
        EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), move.shown);
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I%1").arg(move.shown));
    }
}

// What the frame's Record and Actions bars show reaches them through the
// published record state alone (the host has no bar to drive): each record
// command publishes the state after it. A language switch publishes no
// record state; the language menu reads the document's language.
TEST_F(PXTDocument, RecordChangesReachTheBarsThroughTheRecordState)
{
    MemberList members = LeaveMembers(LeaveForm(true, kMultiInstance + "<param name=\"attAllowed\">true</param>\n"),
        Description(kAllPermissions, QStringLiteral("de_DE")),
        LeaveData({QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}));
    members.push_back({QStringLiteral("Attachments_002/a.txt"), "a"});
    members.push_back({QStringLiteral("Attachments_002/b.txt"), "b"});
    const QByteArray layout = Sample(QStringLiteral("leave-request/layouts/leave_p1_body.oxa"));
    for (const char* name : {"layouts/leave_p1_head_fr.oxa", "layouts/leave_p1_head_de.oxa",
             "layouts/leave_p1_body_fr.oxa", "layouts/leave_p1_body_de.oxa"}) {
        members.push_back({QString::fromLatin1(name), layout});
    }
    auto open = Open(Pack(QStringLiteral("bars.pxtp"), members));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    const auto language = [&open](int chosen) { open->document->SetFormLanguage(chosen); };
    const struct {
        const char* what;
        std::function<void()> action;
        int published; // states published by it
        int index;
        int count;
        int attachments;
        int formLanguage;
    } steps[] = {
        {"opened", [] {}, 0, 1, 3, 0, kFormLanguageGerman},
        {"next", [&] { route.Execute(ID_RECORD_NEXT); }, 1, 2, 3, 2, kFormLanguageGerman},
        {"last", [&] { route.Execute(ID_RECORD_LAST); }, 1, 3, 3, 0, kFormLanguageGerman},
        {"typed number", [&] { open->document->RecordTelling().GetRecordStateSource().EnterNumber(2); }, 1, 2, 3, 2,
            kFormLanguageGerman},
        {"language", [&] { language(kFormLanguageFrench); }, 0, 2, 3, 2, kFormLanguageFrench},
        {"new", [&] { route.Execute(ID_RECORD_NEW); }, 1, 4, 4, 0, kFormLanguageFrench},
        {"delete",
            [&] {
                host.sink.m_answers = {MessageAnswer::Yes};
                route.Execute(ID_RECORD_DELETE);
            },
            1, 1, 3, 0, kFormLanguageFrench},
        {"first", [&] { route.Execute(ID_RECORD_FIRST); }, 1, 1, 3, 0, kFormLanguageFrench},
    };
    ASSERT_FALSE(open->bars.states.empty());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = open->bars.states.size();
        step.action();
        EXPECT_EQ(open->bars.states.size() - before, size_t(step.published));
        const RecordState state = open->bars.Last();
        EXPECT_EQ(state, open->document->RecordTelling().CurrentRecordState());
        EXPECT_TRUE(state.hasForm);
        EXPECT_TRUE(state.multiInstance);
        EXPECT_TRUE(state.attachmentsAllowed);
        EXPECT_EQ(state.index, step.index);
        EXPECT_EQ(state.count, step.count);
        EXPECT_EQ(state.attachmentCount, step.attachments);
        EXPECT_EQ(open->document->Layouts().FormLanguage(), step.formLanguage);
    }

    // Closing (the deletion not saved) leaves the bars without an instance.
    host.sink.m_answers = {MessageAnswer::No};
    open->document->OnCloseDocument();
    EXPECT_EQ(open->bars.Last(), RecordState {});
}

// Each record command that shows another record tells the person its
// number among the count (a move, New, Delete, Copy, a typed number); one
// that shows the same record (Clear, Discard) or is cancelled tells
// nothing. A new record is entered at its first field.
TEST_F(PXTDocument, ARecordChangeIsTold)
{
    auto open = Open(Pack(QStringLiteral("told.pxtp"),
        LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3")}))));
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    const auto answered = [&](std::vector<MessageAnswer> answers, int id) {
        return [&, answers, id] {
            host.sink.m_answers.assign(answers.begin(), answers.end());
            route.Execute(id);
        };
    };
    using Told = std::vector<std::pair<int, int>>;
    const struct {
        const char* what;
        std::function<void()> action;
        Told told;
        bool focusFirst; // the first field asked for
    } steps[] = {
        {"opened", [] {}, {}, false},
        {"next", [&] { route.Execute(ID_RECORD_NEXT); }, {{2, 3}}, false},
        {"changed, Yes, previous",
            [&] {
                open->view->Type(QStringLiteral("substitute"), QStringLiteral("Cleo"));
                answered({MessageAnswer::Yes}, ID_RECORD_PREVIOUS)();
            },
            {{1, 3}}, false},
        {"changed, Cancel, next",
            [&] {
                open->view->Type(QStringLiteral("substitute"), QStringLiteral("Dora"));
                answered({MessageAnswer::Cancel}, ID_RECORD_NEXT)();
            },
            {}, false},
        {"discard", answered({MessageAnswer::Yes}, ID_RECORD_DISCARD_CHANGES), {}, false},
        {"last", [&] { route.Execute(ID_RECORD_LAST); }, {{3, 3}}, false},
        {"typed number", [&] { open->document->RecordTelling().GetRecordStateSource().EnterNumber(2); }, {{2, 3}},
            false},
        {"new", [&] { route.Execute(ID_RECORD_NEW); }, {{4, 4}}, true},
        {"delete", answered({MessageAnswer::Yes}, ID_RECORD_DELETE), {{1, 3}}, false},
        {"clear", answered({MessageAnswer::Yes}, ID_RECORD_CLEAR), {}, false},
        {"copy", answered({MessageAnswer::No}, ID_RECORD_COPY), {{4, 4}}, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        host.recordReports.clear();
        open->view->navigator.focusRequests.clear();
        step.action();
        EXPECT_EQ(host.recordReports, step.told);
        EXPECT_EQ(open->view->navigator.focusRequests.contains(QStringLiteral("first")), step.focusFirst);
    }
}

// "Show Attachments..." is there only where the form allows attachments;
// what the dialog answers after OK becomes the current instance's
// attachments, marks the document modified and is saved into the package
// under the instance's folder; a dialog that changed nothing changes nothing.
TEST_F(PXTDocument, AttachmentsDialogChangesReachThePackage)
{
    auto closed
        = Open(Pack(QStringLiteral("noatt.pxtp"), LeaveMembers(LeaveForm(false), Description(kAllPermissions))));
    ASSERT_TRUE(closed->opened);
    EXPECT_FALSE(closed->State(ID_SHOW_ATTACHMENTS).IsEnabled());

    const QString package = Pack(QStringLiteral("att.pxtp"), [] {
        MemberList members
            = LeaveMembers(LeaveForm(false, "<param name=\"attAllowed\">true</param>\n"), Description(kAllPermissions));
        members.push_back({QStringLiteral("Attachments_001/old.txt"), "old"});
        return members;
    }());
    {
        auto open = Open(package);
        ASSERT_TRUE(open->opened);
        EXPECT_TRUE(open->State(ID_SHOW_ATTACHMENTS).IsEnabled());
        const QString folder = open->document->GetWorkFolder() + QStringLiteral("Attachments_001");
        CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
        EXPECT_EQ(host.attachmentFolder, folder);
        EXPECT_EQ(host.attachmentsShown.keys(), QStringList {folder + QStringLiteral("/old.txt")});
        EXPECT_FALSE(open->document->IsPackageModified());

        host.attachmentsAnswer = QMap<QString, QByteArray> {{folder + QStringLiteral("/new.pdf"), "%PDF new"}};
        CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
        EXPECT_TRUE(open->document->IsPackageModified());
        EXPECT_EQ(open->document->GetAttachmentCount(), 1);
        open->document->Actions().Saver().OnSave();
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    const QString out = dir.filePath(QStringLiteral("att-out"));
    const OracleResult unpacked
        = RunOracle({QStringLiteral("unpack"), package, kOracleBuiltInKey, QStringLiteral("-"), out});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
    const auto files = FilesBelow(out);
    EXPECT_EQ(files.count(QStringLiteral("Attachments_001/old.txt")), 0u);
    ASSERT_EQ(files.count(QStringLiteral("Attachments_001/new.pdf")), 1u);
    EXPECT_EQ(files.at(QStringLiteral("Attachments_001/new.pdf")), QByteArray("%PDF new"));
}

// A record's attachments are numbered in the order they came to it: added
// (in one run of the dialog or one by one), or read from the package in the
// order its entries are stored. That order is the order of their entries in
// the package saved, so that the package read again numbers each as before,
// whatever their names: a package of an earlier build (its entries by name)
// keeps its order, and what is added comes after.
TEST_F(PXTDocument, AttachmentsKeepTheirOrderThroughSaveAndReading)
{
    const struct {
        const char* what;
        QStringList stored; // the package's attachments, in entry order
        std::vector<QStringList> added; // the names each run of the dialog adds, in order
        QStringList numbered; // after saving and reading again
    } cases[] = {
        {"added in one run, not by name", {}, {{"receipt.txt", "blob.bin"}}, {"receipt.txt", "blob.bin"}},
        {"added one by one, not by name", {}, {{"receipt.txt"}, {"blob.bin"}, {"Mail.eml"}},
            {"receipt.txt", "blob.bin", "Mail.eml"}},
        {"stored by name, one added", {"alpha.txt", "zeta.txt"}, {{"beta.txt"}}, {"alpha.txt", "zeta.txt", "beta.txt"}},
        {"stored not by name, one added", {"zeta.txt", "alpha.txt"}, {{"beta.txt"}},
            {"zeta.txt", "alpha.txt", "beta.txt"}},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemberList members
            = LeaveMembers(LeaveForm(false, "<param name=\"attAllowed\">true</param>\n"), Description(kAllPermissions));
        for (const QString& name : c.stored) {
            members.push_back({QStringLiteral("Attachments_001/") + name, name.toUtf8()});
        }
        const QString package = Pack(QStringLiteral("order-%1.pxtp").arg(++made), members);
        // The names the dialog was last shown, in its numbering.
        const auto shownNames = [this](const QString& folder) {
            QStringList names;
            for (const QString& path : host.attachmentOrderShown) {
                EXPECT_TRUE(path.startsWith(folder + u'/')) << path.toStdString();
                names.append(path.mid(folder.size() + 1));
            }
            return names.join(u' ').toStdString();
        };
        const auto inOrder = [](const QStringList& names) { return names.join(u' ').toStdString(); };
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            const QString folder = open->document->GetWorkFolder() + QStringLiteral("Attachments_001");
            QStringList listed = c.stored;
            for (const QStringList& run : c.added) {
                // The dialog numbers them as they are kept; the person adds
                // files after them.
                CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
                EXPECT_EQ(shownNames(folder), inOrder(listed));
                QMap<QString, QByteArray> answer = host.attachmentsShown;
                QStringList order = host.attachmentOrderShown;
                for (const QString& name : run) {
                    answer.insert(folder + u'/' + name, name.toUtf8());
                    order.append(folder + u'/' + name);
                }
                host.attachmentsAnswer = answer;
                host.attachmentOrderAnswer = order;
                CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
                host.attachmentsAnswer.reset();
                host.attachmentOrderAnswer.reset();
                listed += run;
            }
            CCommandRoute({open->view.get(), open->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
            EXPECT_EQ(shownNames(folder), inOrder(listed));
            EXPECT_EQ(listed, c.numbered);
            open->document->Actions().Saver().OnSave();
            EXPECT_FALSE(open->document->IsPackageModified());
        }
        // The entries in the package, in the order they are stored.
        CPackageContents contents;
        PackageOpenOptions options;
        options.loadDocuments = false;
        ASSERT_EQ(OpenPackage(package, host, host.GetXmlInterface(), options, contents), PackageOpenResult::Ok);
        QStringList entries;
        for (const PackageMemberData& member : contents.members) {
            if (member.name.startsWith(QStringLiteral("Attachments_001/"))) {
                entries.append(member.name.mid(16));
            }
        }
        EXPECT_EQ(inOrder(entries), inOrder(c.numbered));
        auto reopened = Open(package);
        ASSERT_TRUE(reopened->opened);
        const QString folder = reopened->document->GetWorkFolder() + QStringLiteral("Attachments_001");
        CCommandRoute({reopened->view.get(), reopened->document.get()}).Execute(ID_SHOW_ATTACHMENTS);
        EXPECT_EQ(shownNames(folder), inOrder(c.numbered));
        EXPECT_EQ(host.attachmentsShown.size(), c.numbered.size());
    }
}

// An observer of the data document that writes down what it is told about
// one instance.
class CChangeLog final : public IFormDataObserver {
public:
    explicit CChangeLog(const CInstance* instance)
        : m_instance(instance)
    {
    }
    void OnDataChanged(const DataChange& change) override
    {
        if (change.instance == m_instance) {
            wholeInstance += (change.flags & DataChange::Values) ? 1 : 0;
        }
    }
    int wholeInstance = 0;

private:
    const CInstance* m_instance;
};

// Opening copies the first record into the edit instance once and shows its
// values once, with the page; nothing reloads them afterwards.
TEST_F(PXTDocument, OpeningCopiesAndShowsTheFirstRecordOnce)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    EXPECT_EQ(open->view->calls.count(QStringLiteral("ShowValues")), 1) << open->view->calls.join(u' ').toStdString();
    EXPECT_EQ(open->view->valueLoads, 0);
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("I1"));
    EXPECT_EQ(open->document->GetFormData()->GetCurrentInstanceIndex(), 1);
    EXPECT_EQ(open->bars.Last().count, 2);
    EXPECT_FALSE(open->document->IsModified());

    // The edit instance is made and filled on the open road: a later observer
    // sees no copy of it happen until a record command.
    CChangeLog log(open->document->GetCurrentInstance());
    open->document->GetFormData()->AddObserver(&log);
    open->document->Actions().Records().OnNextRecord();
    EXPECT_GE(log.wholeInstance, 1);
    open->document->GetFormData()->RemoveObserver(&log);
}

// Saving shows the current record again, as the data document's writer
// asks: the view is told no change of values when none changed (a screen
// reader would hear every field's text go and come back, and each check box
// go off and on). Another record shown is told once, as a whole.
TEST_F(PXTDocument, ASaveTellsTheViewNoValuesWhenNoneChanged)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CChangeLog log(open->document->GetCurrentInstance());
    open->document->GetFormData()->AddObserver(&log);
    open->view->Type(QStringLiteral("substitute"), QStringLiteral("Bea"));
    const int loads = open->view->valueLoads;
    open->document->Actions().Saver().OnSave();
    EXPECT_FALSE(open->document->IsPackageModified());
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_EQ(OracleValue(package, QStringLiteral("substitute")), QStringLiteral("Bea"));
    EXPECT_EQ(log.wholeInstance, 0);
    EXPECT_EQ(open->view->valueLoads, loads);
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("Bea"));

    open->document->Actions().Records().OnNextRecord();
    EXPECT_EQ(log.wholeInstance, 1);
    EXPECT_EQ(open->view->shownValues.value(QStringLiteral("substitute")), QStringLiteral("I2"));
    open->document->GetFormData()->RemoveObserver(&log);
}

// The view is told every change of the values it shows by the data document
// alone (the document has no call that pushes values into a view): a
// script's, an import's and a record switch's.
TEST_F(PXTDocument, ScriptImportAndRecordSwitchReachTheViewThroughTheDataDocument)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions),
            LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("substitute"));
    view.Bind(QStringLiteral("remaining"));

    // A script.
    open->document->RunScript(QStringLiteral("datarow.elements['substitute'].value = 'Scripted'; 'ok'"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("Scripted"));
    EXPECT_EQ(view.shownValues.value(QStringLiteral("substitute")), QStringLiteral("Scripted"));

    // A record switch, and back.
    host.sink.m_answers = {MessageAnswer::No};
    const int loads = view.valueLoads;
    open->document->Actions().Records().OnNextRecord();
    EXPECT_GT(view.valueLoads, loads);
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("I2"));
    open->document->Actions().Records().OnFirstRecord();
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("I1"));

    // An import of a data file with other values.
    const QString file = Path(QStringLiteral("import.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(LeaveData({QStringLiteral("Imported")}));
    }
    host.fileAnswers = {{file, false}};
    host.sink.m_answers = {MessageAnswer::Yes}; // it replaces the two records
    open->document->Actions().DataFile().ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Imported"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("Imported"));
    EXPECT_EQ(view.shownValues.value(QStringLiteral("substitute")), QStringLiteral("Imported"));
    // The calculated value came along as well.
    EXPECT_EQ(view.boundControls[1].shown, open->Value(QStringLiteral("remaining")));
    EXPECT_FALSE(open->document->IsModified());
}

// A record printed among all is calculated as when it is shown: its data
// were stored without the calculated values, and paper shows what the
// screen would.
TEST_F(PXTDocument, ARecordCopiedForPrintingIsCalculatedAsWhenShown)
{
    QByteArray data = LeaveData({QStringLiteral("I1"), QStringLiteral("I2")});
    data.replace("<element id=\"substitute\">I2</element>",
        "<element id=\"substitute\">I2</element><element id=\"entitlement\">25</element>");
    auto open = Open(Pack(QStringLiteral("print.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), data)));
    ASSERT_TRUE(open->opened);
    CPXTDocument& document = *open->document;
    const CInstance* second = document.GetFormData()->GetInstanceAt(2);
    ASSERT_TRUE(second);
    ASSERT_FALSE(second->GetDataRow().GetValues().contains(QStringLiteral("remaining")));

    document.SaveInstanceCopy();
    document.CopyIntoCurrentInstance(*second);
    const QString printed = open->Value(QStringLiteral("remaining"));
    document.RestoreInstanceCopy();
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("I1"));
    EXPECT_FALSE(document.IsModified());

    host.sink.m_answers = {MessageAnswer::No};
    document.Actions().Records().OnNextRecord();
    EXPECT_EQ(printed, QStringLiteral("15"));
    EXPECT_EQ(printed, open->Value(QStringLiteral("remaining")));
}

// A checkpoint of the records (what a cancelled export puts back) keeps a
// record's values only as they are about to change, and only those: taken
// over a register of thousands it holds a list of the records, never a
// copy of each; changed one value at a time and whole, and records made
// since, everything goes back as it was, the values' sources with them.
TEST_F(PXTDocument, ARecordsCheckpointKeepsOnlyWhatChanges)
{
    QStringList substitutes;
    for (int i = 0; i < 3000; ++i) {
        substitutes.append(QStringLiteral("Vertretung %1").arg(i));
    }
    auto open = Open(Pack(QStringLiteral("checkpoint.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), LeaveData(substitutes))));
    ASSERT_TRUE(open->opened);
    CPXTDocument& document = *open->document;
    CFormData& data = *document.GetFormData();
    ASSERT_EQ(data.GetInstanceCount(), 3000);
    QList<QHash<QString, QString>> before;
    for (int i = 1; i <= data.GetInstanceCount(); ++i) {
        before.append(data.GetInstanceAt(i)->GetDataRow().GetValues());
    }
    const ValueSource sourceBefore = data.GetInstanceAt(3)->GetDataRow().GetSource(QStringLiteral("days"));
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kHeapTells = false; // its allocator keeps no glibc tally
#else
    constexpr bool kHeapTells = true;
#endif
    const size_t heapBefore = mallinfo2().uordblks;
    CRecordsCheckpoint checkpoint(document);
    if (kHeapTells) {
        // Its list of records: a few dozen bytes each, where a copy of a
        // record takes hundreds.
        EXPECT_LT(mallinfo2().uordblks - heapBefore, size_t(3000) * 160);
    }
    EXPECT_EQ(checkpoint.KeptValues(), 0u);
    // One value set, another removed, one set twice; a record taken whole;
    // a record added.
    data.GetInstanceAt(2)->SetValue(QStringLiteral("substitute"), QStringLiteral("Ersatz"));
    data.GetInstanceAt(2)->SetValue(QStringLiteral("substitute"), QStringLiteral("Ersatz 2"));
    data.GetInstanceAt(3)->SetValue(QStringLiteral("days"), QStringLiteral("12"), ValueSource::Calculated);
    data.GetInstanceAt(4)->RemoveValue(QStringLiteral("department"));
    data.GetInstanceAt(5)->CopyFrom(*data.GetInstanceAt(1));
    data.GetInstanceAt(5)->SetValue(QStringLiteral("days"), QStringLiteral("1"));
    data.AddInstance(std::make_unique<CInstance>(document.GetForm()));
    EXPECT_EQ(checkpoint.KeptValues(), 3u);
    EXPECT_EQ(checkpoint.KeptRecords(), 1u);
    checkpoint.Restore();
    ASSERT_EQ(data.GetInstanceCount(), 3000);
    for (int i = 1; i <= data.GetInstanceCount(); ++i) {
        EXPECT_TRUE(data.GetInstanceAt(i)->GetDataRow().GetValues() == before[i - 1]) << i;
    }
    EXPECT_EQ(data.GetInstanceAt(3)->GetDataRow().GetSource(QStringLiteral("days")), sourceBefore);
}

} // namespace
