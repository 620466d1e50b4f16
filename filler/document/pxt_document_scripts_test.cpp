#include "filler/document/pxt_document_test_fixture.h"

#include "filler/model/control_kinds.h"
#include "filler/script/document_scripts.h"
#include "filler/script/script_process.h"
#include "filler/script/script_processor.h"
#include "platform/clock/work_clock.h"

#include <signal.h>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace tesstest;

// Types two values into "days", each committed and followed by the data
// scripts; the typed values stay.
void TypeDaysTwice(COpenDocument& open)
{
    for (const char* days : {"4", "5"}) {
        open.view->Type(QStringLiteral("days"), QString::fromLatin1(days));
        open.document->LeaveActiveControl();
        open.document->OnDataChanged();
        EXPECT_EQ(open.Value(QStringLiteral("days")), QString::fromLatin1(days));
    }
}

// The sample leave request, opened with the view: its calculation ran on
// opening; a value typed and committed recalculates "remaining" and the
// control showing it, the modified flag stays the view's; saved and opened
// again, the package holds the typed value and the calculated one.
TEST_F(PXTDocument, CalculationFollowsTheTypedDaysThroughSaveAndReopen)
{
    const QString path = CopySamplePackage(QStringLiteral("leave-request.pxtp"));
    ASSERT_FALSE(path.isEmpty());
    {
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("20"));
        EXPECT_FALSE(open->document->IsModified());
        EXPECT_TRUE(open->document->GetScriptProcessor().HasScriptObjects());
        // The record is told shown once its first calculations (and the
        // conditions after them) have run, as after a move: what the view
        // takes as heard is the calculated page.
        const QStringList& calls = open->view->calls;
        EXPECT_GT(
            calls.lastIndexOf(QStringLiteral("RecordShown")), calls.lastIndexOf(QStringLiteral("EvaluateConditions")))
            << calls.join(u',').toStdString();

        open->view->Bind(QStringLiteral("remaining"));
        open->view->Bind(QStringLiteral("days"));
        open->view->Bind(QStringLiteral("entitlement"), true);
        const struct {
            const char* days;
            const char* remaining;
        } steps[] = {{"4", "26"}, {"12.5", "17.5"}, {"10", "20"}};
        int step = 0;
        for (const auto& s : steps) {
            SCOPED_TRACE(s.days);
            ++step;
            open->view->Type(QStringLiteral("days"), QString::fromLatin1(s.days));
            open->document->LeaveActiveControl();
            open->document->OnDataChanged();
            EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString::fromLatin1(s.remaining));
            // The control of the calculated element shows the new value; the
            // typed one shows what was typed; a barcode takes its value each
            // time.
            EXPECT_EQ(open->view->boundControls[0].shown, QString::fromLatin1(s.remaining));
            EXPECT_EQ(open->view->boundControls[0].updates, step);
            EXPECT_EQ(open->view->boundControls[1].updates, 0);
            EXPECT_EQ(open->view->boundControls[2].shown, QStringLiteral("30"));
            EXPECT_TRUE(open->document->IsModified());
        }
        open->document->Actions().Saver().OnSave();
        EXPECT_FALSE(open->document->IsModified());
        EXPECT_FALSE(open->document->IsPackageModified());
    }
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("10"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("remaining")), QStringLiteral("20"));
    auto again = Open(path);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(again->view->shownValues.value(QStringLiteral("days")), QStringLiteral("10"));
    EXPECT_EQ(again->view->shownValues.value(QStringLiteral("remaining")), QStringLiteral("20"));
    EXPECT_FALSE(again->document->IsModified());
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

// The leave request checks the days asked for against the entitlement by a
// validation script of its element: past the entitlement, the form's save
// (it denies saving with errors) is refused with the script's message and
// the file keeps what it held; within it, the save goes through.
TEST_F(PXTDocument, AValidationScriptRefusesASaveWithItsMessage)
{
    const QString path = CopySamplePackage(QStringLiteral("leave-request.pxtp"));
    ASSERT_FALSE(path.isEmpty());
    auto open = Open(path);
    ASSERT_TRUE(open->opened);
    const auto typeDays = [&open](const QString& days) {
        open->view->Type(QStringLiteral("days"), days);
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
    };
    typeDays(QStringLiteral("31"));
    host.messages.clear();
    host.sink.m_answers = {MessageAnswer::Ok};
    open->document->Actions().Saver().OnSave();
    ASSERT_TRUE(host.Saw(IDS_SAVE_ERRORS));
    EXPECT_TRUE(
        host.messages.front().text.contains(QStringLiteral("More days are asked for than the entitlement holds.")))
        << host.messages.front().text.toStdString();
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("10"));

    typeDays(QStringLiteral("30"));
    host.messages.clear();
    open->document->Actions().Saver().OnSave();
    EXPECT_FALSE(host.Saw(IDS_SAVE_ERRORS));
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("30"));
}

// The record commands run the scripts: a new instance and a cleared one (with
// its defaults, element and script ones) are calculated.
TEST_F(PXTDocument, NewAndClearedInstancesAreCalculated)
{
    QByteArray form = LeaveForm(true, kMultiInstance);
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"><default type=\"script\">='Vertretung'</default>"
        "</element>");
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(form, Description(kAllPermissions), LeaveData({QStringLiteral("I1"), QStringLiteral("I2")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CCommandRoute route {open->view.get(), open->document.get()};
    // The fixture's data leave "entitlement" empty: 0 - 10.
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));

    // A new instance starts with the form's defaults, as a new package does.
    route.Execute(ID_RECORD_NEW);
    EXPECT_EQ(open->bars.Last().count, 3);
    EXPECT_EQ(open->Value(QStringLiteral("days")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("department")), QStringLiteral("Sales"));
    EXPECT_EQ(open->Value(QStringLiteral("entitlement")), QStringLiteral("30"));
    EXPECT_FALSE(open->Value(QStringLiteral("signDate")).isEmpty());
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QStringLiteral("Vertretung"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("30"));
    EXPECT_FALSE(open->document->IsModified());

    // The new record, left empty, is not kept.
    host.sink.m_answers = {MessageAnswer::No};
    open->document->Actions().Records().OnFirstRecord();
    open->view->Type(QStringLiteral("entitlement"), QStringLiteral("25"));
    open->document->LeaveActiveControl();
    open->document->OnDataChanged();
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("15"));
    host.sink.m_answers = {MessageAnswer::Yes};
    route.Execute(ID_RECORD_CLEAR);
    EXPECT_EQ(open->Value(QStringLiteral("days")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("30"));
    EXPECT_TRUE(open->document->IsModified());
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// Every way of showing another instance calculates it as opening does: the
// record commands and the instance number; the stored data hold no
// "remaining".
TEST_F(PXTDocument, RecordNavigationCalculatesTheShownInstance)
{
    QByteArray second = LeaveData({QStringLiteral("I2")});
    second.replace("<element id=\"days\">10</element>", "<element id=\"days\">4</element>");
    QByteArray data = LeaveData({QStringLiteral("I1")});
    data.replace("</xml-data>", second.mid(second.indexOf("<instance>")));
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), data));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("remaining"));
    ASSERT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));

    const struct {
        const char* what;
        std::function<void()> step;
        const char* remaining;
    } steps[] = {
        {"last", [&] { open->document->Actions().Records().OnLastRecord(); }, "-4"},
        {"first", [&] { open->document->Actions().Records().OnFirstRecord(); }, "-10"},
        {"next", [&] { open->document->Actions().Records().OnNextRecord(); }, "-4"},
        {"previous", [&] { open->document->Actions().Records().OnPreviousRecord(); }, "-10"},
        {"instance number", [&] { open->document->SelectInstance(2, true); }, "-4"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString::fromLatin1(s.remaining));
        EXPECT_EQ(view.boundControls[0].shown, QString::fromLatin1(s.remaining));
        EXPECT_FALSE(open->document->IsModified());
    }
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// An import calculates the imported instance, and its conditions and pages
// follow the imported values, as after opening.
TEST_F(PXTDocument, AnImportIsCalculatedAndItsConditionsEvaluated)
{
    const QString package = Pack(QStringLiteral("records.pxtp"),
        LeaveMembers(LeaveForm(true, kMultiInstance), Description(kAllPermissions), LeaveData({QStringLiteral("I1")})));
    auto open = Open(package);
    ASSERT_TRUE(open->opened);
    CRecordingView& view = *open->view;
    view.Bind(QStringLiteral("remaining"));
    // An import of entitlement 30 and 3 days.
    QByteArray imported = LeaveData({QStringLiteral("Imported")});
    imported.replace("<element id=\"days\">10</element>",
        "<element id=\"days\">3</element><element id=\"entitlement\">30</element>");
    const QString file = Path(QStringLiteral("import.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(imported);
    }
    host.fileAnswers = {{file, false}};
    view.calls.clear();
    open->document->Actions().DataFile().ImportData();
    EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("3"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("27"));
    EXPECT_EQ(view.boundControls[0].shown, QStringLiteral("27"));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("EvaluateConditions")));
    EXPECT_TRUE(view.calls.contains(QStringLiteral("EvaluatePageVisibility")));
    EXPECT_FALSE(open->document->IsModified());
    EXPECT_TRUE(host.scriptHost.problems.empty());
}

// A button's script: its string value; the values it changed reach the
// controls through the data document (an emptied value only a valid
// control), then the view evaluates its conditions and pages.
TEST_F(PXTDocument, ButtonScriptsChangeValuesAndControls)
{
    auto open = Open(Pack(QStringLiteral("button.pxtp"), LeaveMembers()));
    ASSERT_TRUE(open->opened);
    open->view->Bind(QStringLiteral("substitute"), false, true, QStringLiteral("Ana"));
    open->view->Bind(QStringLiteral("substitute"), false, false, QStringLiteral("Ana"));
    open->view->Bind(QStringLiteral("days"), false, true, QStringLiteral("10"));
    open->view->calls.clear();
    const QString result = open->document->RunScript(
        QStringLiteral("datarow.elements['substitute'].value = null; datarow.elements['days'].value = 3; 'done'"));
    EXPECT_EQ(result, QStringLiteral("done"));
    EXPECT_EQ(open->Value(QStringLiteral("substitute")), QString());
    EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("3"));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-3"));
    EXPECT_EQ(open->view->boundControls[0].shown, QString());
    EXPECT_EQ(open->view->boundControls[1].shown, QStringLiteral("Ana"));
    EXPECT_EQ(open->view->boundControls[2].shown, QStringLiteral("3"));
    const QStringList after = {QStringLiteral("EvaluateConditions"), QStringLiteral("EvaluatePageVisibility"),
        QStringLiteral("ShowSelectedPage")};
    EXPECT_EQ(open->view->calls.mid(open->view->calls.size() - after.size()), after);
}

// A calculation that throws goes to the script channel once, with its
// element and line, never to a message box; the value it could not compute
// stays as it was.
TEST_F(PXTDocument, ScriptErrorsGoToTheStatusChannelOnce)
{
    QByteArray form = LeaveForm();
    form.replace("=$entitlement - $days", "=$entitlement - notDefined");
    auto open = Open(Pack(QStringLiteral("throws.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    TypeDaysTwice(*open);
    ASSERT_EQ(host.scriptHost.problems.size(), 1u);
    const ScriptProblem& problem = host.scriptHost.problems.front();
    EXPECT_EQ(problem.kind, ScriptProblem::Kind::Run);
    EXPECT_EQ(problem.source, ScriptProblem::Source::Calculation);
    EXPECT_EQ(problem.name, QStringLiteral("remaining"));
    EXPECT_GT(problem.line, 0);
    EXPECT_TRUE(problem.message.contains(QStringLiteral("notDefined")));
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QString());
    EXPECT_TRUE(host.messages.empty());
}

// The document's scripts take their budget from the settings: an endless
// calculation is ended within the share of one piece of work that the
// budget set there gives it and told; its opening run does not count, and
// having passed its time on both commits it is told as stopped and not run
// again. (On a machine so busy that the scripts wait for most of their time,
// the commit's other scripts, counted by the time they waited, may also
// pause the rest of the first commit: that notice is left aside.)
TEST_F(PXTDocument, ScriptsTakeTheirBudgetFromTheSettings)
{
    host.settings[QStringLiteral("Scripts/MaxBusyMs")] = QStringLiteral("300");
    QByteArray form = LeaveForm();
    form.replace("=$entitlement - $days", "=(function () { while (true) {} })()");
    auto open = Open(Pack(QStringLiteral("endless.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    TypeDaysTwice(*open);
    std::vector<ScriptProblem> problems;
    QStringList told;
    for (const ScriptProblem& problem : host.scriptHost.problems) {
        told << DescribeScriptProblem(problem);
        if (problem.kind != ScriptProblem::Kind::BusyLimit) {
            problems.push_back(problem);
        }
    }
    // Each run ended past its time is told (the opening's and the first
    // commit's alike); the second commit's stops it.
    ASSERT_EQ(problems.size(), 3u) << told.join(u'\n').toStdString();
    EXPECT_FALSE(problems[1].blocked);
    const ScriptProblem& problem = problems.front();
    EXPECT_EQ(problem.kind, ScriptProblem::Kind::TimeLimit);
    EXPECT_EQ(problem.name, QStringLiteral("remaining"));
    EXPECT_FALSE(problem.blocked);
    EXPECT_EQ(problems.back().kind, ScriptProblem::Kind::TimeLimit);
    EXPECT_EQ(problems.back().name, QStringLiteral("remaining"));
    EXPECT_TRUE(problems.back().blocked);
    // Three quarters of what the work had left of the setting's 300 ms (the
    // scripts before it in the same commit may have taken a millisecond or
    // two); the default of 1000 ms would give 750.
    EXPECT_LE(problem.timeLimitMs, 225);
    EXPECT_GT(problem.timeLimitMs, 200);
    EXPECT_TRUE(host.messages.empty());
}

// A package whose calculation takes a step inside the engine that no
// interrupt reaches (the compile of a short pattern whose classes multiply)
// keeps the window waiting no longer than the commit's budget of the script
// process's CPU time: the process is ended, the window told that the
// calculation ran past its time, the value typed kept and saved, and the
// next commit calculates again.
TEST_F(PXTDocument, AStepNoInterruptReachesKeepsWhatWasTyped)
{
    QByteArray form = LeaveForm();
    form.replace("=$entitlement - $days",
        "=(function () { if ($days == 4) { "
        "/\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}/u.test('\\u0141\\u00f3d\\u017a'); } "
        "return $entitlement - $days; })()");
    const QString path = Pack(QStringLiteral("unreached.pxtp"), LeaveMembers(form));
    {
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        EXPECT_TRUE(host.scriptHost.problems.empty());
        const QString before = open->Value(QStringLiteral("remaining"));
        open->view->Type(QStringLiteral("days"), QStringLiteral("4"));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
        ASSERT_EQ(host.scriptHost.problems.size(), 1u);
        EXPECT_EQ(host.scriptHost.problems.front().kind, ScriptProblem::Kind::TimeLimit);
        EXPECT_EQ(host.scriptHost.problems.front().name, QStringLiteral("remaining"));
        EXPECT_EQ(open->Value(QStringLiteral("days")), QStringLiteral("4"));
        EXPECT_EQ(open->Value(QStringLiteral("remaining")), before);
        open->document->Actions().Saver().OnSave();
        EXPECT_FALSE(open->document->IsModified());
    }
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("4"));
    auto again = Open(path);
    ASSERT_TRUE(again->opened);
    EXPECT_EQ(again->Value(QStringLiteral("days")), QStringLiteral("4"));
    // The package holds no entitlement: the calculation gives 0 - 5.
    again->view->Type(QStringLiteral("days"), QStringLiteral("5"));
    again->document->LeaveActiveControl();
    again->document->OnDataChanged();
    EXPECT_EQ(again->Value(QStringLiteral("remaining")), QStringLiteral("-5"));
}

// A scripts' share raised past a piece of work's default time raises the
// time of the commit that runs them: a calculation that ended in time at
// the opening and runs away on a commit is ended at an eighth of the raised
// share, and on the next commit it has its own three quarters of the
// share, not less by the commit's default time (as the script process's
// time is counted against its limits).
TEST_F(PXTDocument, ARaisedScriptShareLengthensTheCommit)
{
    // Twice the work's default in the program as shipped.
    host.settings[QStringLiteral("Scripts/MaxBusyMs")] = QStringLiteral("2000");
    QByteArray form = LeaveForm();
    form.replace("=$entitlement - $days",
        "=(function () { if ($days == 4) { while (true) {} } return $entitlement - $days; })()");
    auto open = Open(Pack(QStringLiteral("runaway.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    EXPECT_TRUE(host.scriptHost.problems.empty());
    open->view->Type(QStringLiteral("days"), QStringLiteral("4"));
    open->document->LeaveActiveControl();
    open->document->OnDataChanged();
    ASSERT_EQ(host.scriptHost.problems.size(), 1u);
    EXPECT_EQ(host.scriptHost.problems.front().kind, ScriptProblem::Kind::TimeLimit);
    EXPECT_EQ(host.scriptHost.problems.front().name, QStringLiteral("remaining"));
    EXPECT_EQ(host.scriptHost.problems.front().timeLimitMs, 250);
    EXPECT_FALSE(host.scriptHost.problems.front().blocked);
    const auto start = open->document->GetScriptProcessor().Process().SpentTime();
    open->document->OnDataChanged();
    const auto spent = open->document->GetScriptProcessor().Process().SpentTime() - start;
    EXPECT_GT(spent, std::chrono::milliseconds(1200));
    host.settings.remove(QStringLiteral("Scripts/MaxBusyMs"));
}

// The opening calculates once, in the recalculation whose results it shows
// and keeps: two calculations that each take 350 ms of the opening's
// 1000 ms and a third after them all run there, each a single time, and a
// save at once stores all three.
TEST_F(PXTDocument, TheOpeningCalculatesEachCalculationOnce)
{
    host.settings[QStringLiteral("Scripts/MaxBusyMs")] = QStringLiteral("1000");
    const auto slow = [](const char* name, const char* value) {
        return QByteArray("<element id=\"") + name
            + "\" xsi:type=\"number-element\"><calculation><expression>"
              "var t = Date.now(); while (Date.now() - t &lt; 350) {} "
            + name + "Runs = (typeof " + name + "Runs === 'number' ? " + name + "Runs : 0) + 1; return " + value
            + ";</expression></calculation></element>\n";
    };
    QByteArray form = LeaveForm();
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"/>\n" + slow("c1", "10") + slow("c2", "20")
            + "<element id=\"c3\" xsi:type=\"number-element\"><calculation><expression>=$days + 1"
              "</expression></calculation></element>\n");
    const QString path = Pack(QStringLiteral("slow.pxtp"), LeaveMembers(form));
    {
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->Value(QStringLiteral("c1")), QStringLiteral("10"));
        EXPECT_EQ(open->Value(QStringLiteral("c2")), QStringLiteral("20"));
        EXPECT_EQ(open->Value(QStringLiteral("c3")), QStringLiteral("11"));
        EXPECT_EQ(open->document->GetScriptProcessor().RunScriptText(
                      QString(), QStringLiteral("c1Runs + ',' + c2Runs"), CScriptProcessor::kExecute),
            QStringLiteral("1,1"));
        EXPECT_TRUE(host.scriptHost.problems.empty())
            << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
        open->document->Actions().Saver().OnSave();
    }
    EXPECT_EQ(OracleValue(path, QStringLiteral("c1")), QStringLiteral("10"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("c2")), QStringLiteral("20"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("c3")), QStringLiteral("11"));
    host.settings.remove(QStringLiteral("Scripts/MaxBusyMs"));
}

// A record command calculates the record it shows once, in the
// recalculation whose results are shown and kept, as the opening does: a
// new record, a move and the record shown after a deletion run each
// calculation a single time, a copy (of the record shown, calculated) none;
// every record shown holds its results.
TEST_F(PXTDocument, RecordCommandsCalculateTheRecordShownOnce)
{
    QByteArray form = LeaveForm(true, kMultiInstance);
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"/>\n"
        "<element id=\"c1\" xsi:type=\"number-element\"><calculation><expression>"
        "c1Runs = (typeof c1Runs === 'number' ? c1Runs : 0) + 1; return 10;</expression></calculation></element>\n");
    auto open = Open(Pack(QStringLiteral("counted.pxtp"),
        LeaveMembers(form, Description(kAllPermissions), LeaveData({QStringLiteral("I1"), QStringLiteral("I2")}))));
    ASSERT_TRUE(open->opened);
    const auto runs = [&open] {
        return open->document->GetScriptProcessor()
            .RunScriptText(QString(), QStringLiteral("String(c1Runs)"), CScriptProcessor::kExecute)
            .toInt();
    };
    ASSERT_EQ(runs(), 1);
    const struct {
        const char* what;
        int command;
        int runs;
        MessageAnswer answer; // to its question
    } commands[] = {
        {"new", ID_RECORD_NEW, 1, MessageAnswer::Yes},
        // The new record, left empty, is not kept: it goes, and the move
        // calculates the record it shows.
        {"first", ID_RECORD_FIRST, 1, MessageAnswer::No},
        {"next", ID_RECORD_NEXT, 1, MessageAnswer::Yes},
        {"copy", ID_RECORD_COPY, 0, MessageAnswer::Yes},
        {"delete", ID_RECORD_DELETE, 1, MessageAnswer::Yes},
        {"new again", ID_RECORD_NEW, 1, MessageAnswer::Yes},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        host.sink.m_answers = {c.answer};
        const int before = runs();
        ASSERT_TRUE(open->Run(c.command));
        EXPECT_EQ(runs() - before, c.runs);
        EXPECT_EQ(open->Value(QStringLiteral("c1")), QStringLiteral("10"));
    }
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

// A "<br>" typed as text reaches the scripts as it was typed: a
// calculation and a button's script read "A <br> B", while the record keeps
// it marked as text (a script that leaves the value as it read it changes
// nothing) and the package stores it as typed.
TEST_F(PXTDocument, ScriptsReadATypedBreakMarkerAsTyped)
{
    QByteArray form = LeaveForm();
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"/>\n"
        "<element id=\"seen\" xsi:type=\"string-element\"><calculation><expression>"
        "return substitute.value == 'A &lt;br&gt; B' ? 'typed' : 'marked';</expression></calculation></element>\n");
    const QString path = Pack(QStringLiteral("typed.pxtp"),
        LeaveMembers(form, Description(kAllPermissions), LeaveData({QStringLiteral("A &lt;br&gt; B")})));
    const QString held = QStringLiteral("A <\x01"
                                        "br> B");
    {
        auto open = Open(path);
        ASSERT_TRUE(open->opened);
        EXPECT_EQ(open->Value(QStringLiteral("seen")), QStringLiteral("typed"));
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), held);
        EXPECT_EQ(open->document->RunScript(QStringLiteral("substitute.value")), QStringLiteral("A <br> B"));
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), held);
        open->view->Type(QStringLiteral("days"), QStringLiteral("4"));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
        EXPECT_EQ(open->Value(QStringLiteral("seen")), QStringLiteral("typed"));
        EXPECT_EQ(open->Value(QStringLiteral("substitute")), held);
        open->document->Actions().Saver().OnSave();
    }
    EXPECT_EQ(OracleValue(path, QStringLiteral("substitute")), QStringLiteral("A &lt;br&gt; B"));
}

// One calculation that never ends stops only itself: the calculation after
// it runs in the same commit, and every later commit calculates.
TEST_F(PXTDocument, ARunawayCalculationStopsOnlyItself)
{
    QByteArray form = LeaveForm();
    form.replace("<default>Sales</default>",
        "<default>Sales</default>\n<calculation><expression>while (true) {}</expression></calculation>");
    auto open = Open(Pack(QStringLiteral("runaway.pxtp"), LeaveMembers(form)));
    ASSERT_TRUE(open->opened);
    // The test data holds no entitlement and no remaining days: the opening
    // calculated 0 - days after the runaway.
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));
    open->view->Type(QStringLiteral("days"), QStringLiteral("4.5"));
    open->document->LeaveActiveControl();
    open->document->OnDataChanged();
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-4.5"));
    open->view->Type(QStringLiteral("days"), QStringLiteral("10"));
    open->document->LeaveActiveControl();
    open->document->OnDataChanged();
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("-10"));
    // Ended on opening and on both commits: told each time, the last time
    // as stopped.
    ASSERT_EQ(host.scriptHost.problems.size(), 3u);
    EXPECT_FALSE(host.scriptHost.problems[1].blocked);
    EXPECT_EQ(host.scriptHost.problems.front().kind, ScriptProblem::Kind::TimeLimit);
    EXPECT_EQ(host.scriptHost.problems.front().name, QStringLiteral("department"));
    EXPECT_FALSE(host.scriptHost.problems.front().blocked);
    EXPECT_EQ(host.scriptHost.problems.back().name, QStringLiteral("department"));
    EXPECT_TRUE(host.scriptHost.problems.back().blocked);
    EXPECT_TRUE(open->document->GetScriptProcessor().IsRunning());
}

} // namespace

namespace {

using namespace tesstest;

// The values of an element in each record of a package's data member, as
// the independent reader finds them ("" where a record has none).
QStringList OracleRecordValues(const QString& package, const QString& element)
{
    const OracleResult result = RunOracle(
        {QStringLiteral("member"), kOracleBuiltInKey, QStringLiteral("-"), QStringLiteral("defaultData.xml"), package});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QString data = QString::fromUtf8(QByteArray::fromHex(result.out.mid(3).toLatin1()));
    const QRegularExpression pattern(
        QStringLiteral("<element id=\"%1\">([^<]*)</element>").arg(QRegularExpression::escape(element)));
    QStringList values;
    const QStringList records = data.split(QStringLiteral("<instance>"));
    for (qsizetype i = 1; i < records.size(); ++i) {
        values.append(pattern.match(records.at(i)).captured(1));
    }
    return values;
}

// A register of four records in either form family, with a calculated
// element; the record's element typed into and the calculated one's values.
struct CalculatedRegister {
    const char* family;
    MemberList members;
    QString typed;
    QString calculated;
};

CalculatedRegister LeaveRegister()
{
    QByteArray data
        = LeaveData({QStringLiteral("I1"), QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4")});
    return {"2.x", LeaveMembers(LeaveForm(false, kMultiInstance), Description(kAllPermissions), data),
        QStringLiteral("days"), QStringLiteral("remaining")};
}

CalculatedRegister VehicleRegister()
{
    QByteArray form = Sample(QStringLiteral("vehicle-registration/form.pxt"));
    // Its mandatory identification number is not the matter here.
    form.replace("<param name=\"denySaveOnError\">true</param>", "");
    form.replace("<element id=\"electric\" xsi:type=\"BooleanElement\"/>",
        "<element id=\"electric\" xsi:type=\"BooleanElement\"/>\n"
        "<element id=\"doubled\" xsi:type=\"NumberElement\"><calculation><expression>=$power * 2</expression>"
        "</calculation></element>");
    QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                      "<xml-data xmlns=\"http://schemas.orvane.example/pxt/xml-data-1.0.xsd\">\n"
                      "<form>vehicle-registration</form>\n";
    for (const char* power : {"110", "75", "90", "60"}) {
        data += QByteArray("<instance><datarow><key></key><element id=\"power\">") + power
            + "</element></datarow></instance>\n";
    }
    data += "</xml-data>\n";
    MemberList members;
    for (const char* name : {"form-package.xml", "registration.layout", "layouts/registration_p1_head.oxa",
             "layouts/registration_p1_body.oxa"}) {
        members.push_back(
            {QString::fromLatin1(name), Sample(QStringLiteral("vehicle-registration/") + QLatin1String(name))});
    }
    members.push_back({QStringLiteral("form.pxt"), form});
    members.push_back({QStringLiteral("defaultData.xml"), data});
    return {"3.x", members, QStringLiteral("power"), QStringLiteral("doubled")};
}

// Each record shown carries the values its calculations gave into the
// file, whichever record a save finds shown: the first (shown at the
// opening) and the second (shown by a move) without a change of their
// own, the third typed into and shown at the save. The fourth was never
// shown and is written as it came.
TEST_F(PXTDocument, RecordsShownAreSavedWithTheirCalculatedValues)
{
    struct Expected {
        const char* typedValue;
        QStringList calculated;
    };
    const std::pair<CalculatedRegister, Expected> registers[] = {
        {LeaveRegister(), {"4", {QStringLiteral("-10"), QStringLiteral("-10"), QStringLiteral("-4"), QString()}}},
        {VehicleRegister(), {"45", {QStringLiteral("220"), QStringLiteral("150"), QStringLiteral("90"), QString()}}},
    };
    for (const auto& [reg, expected] : registers) {
        SCOPED_TRACE(reg.family);
        const QString package = Pack(QString::fromLatin1(reg.family) + QStringLiteral(".pxtp"), reg.members);
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            open->document->Actions().Records().OnNextRecord();
            open->document->Actions().Records().OnNextRecord();
            open->view->Type(reg.typed, QString::fromLatin1(expected.typedValue));
            open->document->LeaveActiveControl();
            open->document->OnDataChanged();
            open->document->Actions().Saver().OnSave();
            EXPECT_FALSE(open->document->IsPackageModified());
        }
        EXPECT_EQ(OracleRecordValues(package, reg.calculated), expected.calculated);
    }
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text.toStdString();
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

// A sum calculated in doubles is saved rounded as the same sum typed into
// a field is: half towards the larger number, at every magnitude a double
// holds to the places. The expected texts are the exact decimal sums
// rounded by Python's decimal module (ROUND_HALF_UP above zero,
// ROUND_HALF_DOWN below it).
TEST_F(PXTDocument, CalculatedSumsAreSavedRoundedAsTypedOnes)
{
    QByteArray form = LeaveForm(false);
    form.replace("<element id=\"substitute\" xsi:type=\"string-element\"/>",
        "<element id=\"substitute\" xsi:type=\"string-element\"/>\n"
        "<element id=\"a\" xsi:type=\"number-element\"><precision>17</precision><scale>3</scale></element>\n"
        "<element id=\"b\" xsi:type=\"number-element\"><precision>17</precision><scale>3</scale></element>\n"
        "<element id=\"total\" xsi:type=\"number-element\"><precision>16</precision><scale>2</scale>"
        "<calculation><expression>=$a + $b</expression></calculation></element>");
    ASSERT_TRUE(form.contains("id=\"total\""));
    const struct {
        const char* a;
        const char* b;
        const char* total;
    } cases[] = {
        {"10000000000000", "0.125", "10000000000000.13"},
        {"-10000000000000", "-0.375", "-10000000000000.37"},
        {"10000000000000", "-0.375", "9999999999999.63"},
        {"-10000000000000", "0.625", "-9999999999999.37"},
        {"1000000000000", "0.875", "1000000000000.88"},
        {"1", "0.005", "1.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        const QString package = Pack(QStringLiteral("sums.pxtp"), LeaveMembers(form));
        {
            auto open = Open(package);
            ASSERT_TRUE(open->opened);
            open->view->Type(QStringLiteral("a"), QString::fromLatin1(c.a));
            open->document->LeaveActiveControl();
            open->view->Type(QStringLiteral("b"), QString::fromLatin1(c.b));
            open->document->LeaveActiveControl();
            open->document->OnDataChanged();
            open->document->Actions().Saver().OnSave();
        }
        EXPECT_EQ(OracleValue(package, QStringLiteral("total")), QString::fromLatin1(c.total));
    }
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

} // namespace

namespace {

using namespace tesstest;

// A mark its field's check refuses (12, above the most of 10) stays in the
// record as typed, but the average takes no part of it: it is the average
// of the marks that pass, and empty while none does. Mended, the mark
// counts again.
TEST_F(PXTDocument, ARefusedValueFeedsNoCalculation)
{
    const QString path = CopySamplePackage(QStringLiteral("school-report.pxtp"));
    ASSERT_FALSE(path.isEmpty());
    auto open = Open(path);
    ASSERT_TRUE(open->opened);
    auto* maths = dynamic_cast<CTextControlProps*>(
        open->document->GetForm()->Walks().FindFirstControl(QStringLiteral("maths")));
    ASSERT_NE(maths, nullptr);
    // What the text field does with a value its check refuses: the field
    // is marked invalid, the value stored, the calculations follow.
    const auto commit = [&](const char* element, const char* value, bool valid) {
        if (QLatin1String(element) == QLatin1String("maths")) {
            maths->SetValid(valid ? 1 : 0);
        }
        open->view->Type(QString::fromLatin1(element), QString::fromLatin1(value));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
    };
    const struct {
        const char* element;
        const char* value;
        bool valid;
        const char* average;
    } steps[] = {
        {"maths", "12", false, ""},
        {"english", "6", true, "6"},
        {"maths", "8", true, "7"},
        {"maths", "11", false, "6"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.element) + " " + s.value);
        commit(s.element, s.value, s.valid);
        EXPECT_EQ(open->Value(QString::fromLatin1(s.element)), QString::fromLatin1(s.value));
        EXPECT_EQ(open->Value(QStringLiteral("average")), QString::fromLatin1(s.average));
    }
    EXPECT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();
}

// The leave request whose remaining days count a factor its init script
// sets and a button changes.
QByteArray FactorForm()
{
    QByteArray form = LeaveForm(
        false, {}, "<script id=\"init:factor\" language=\"JavaScript\"><body>var factor = 1;</body></script>\n");
    form.replace("=$entitlement - $days", "=$entitlement - $days * factor");
    return form;
}

// Its members, with an entitlement of 30 days in the record.
MemberList EntitledMembers(const QByteArray& form)
{
    QByteArray data = LeaveData({QStringLiteral("Ana")});
    data.replace("<element id=\"days\">", "<element id=\"entitlement\">30</element><element id=\"days\">");
    return LeaveMembers(form, Description(kAllPermissions), data);
}

void TypeDays(COpenDocument& open, const char* days)
{
    open.view->Type(QStringLiteral("days"), QString::fromLatin1(days));
    open.document->LeaveActiveControl();
    open.document->OnDataChanged();
}

// What a document's scripts hold is that document's: a second package
// whose calculation takes a step that ends its script process leaves the
// first one's scripts as they were (the factor its button set stays, its
// init script does not run again), and the first one's file holds what
// follows from them.
TEST_F(PXTDocument, AnotherDocumentsEndedScriptProcessLeavesThisOnesScriptsAsTheyWere)
{
    const QString path = Pack(QStringLiteral("factor.pxtp"), EntitledMembers(FactorForm()));
    auto first = Open(path);
    ASSERT_TRUE(first->opened);
    first->document->RunScript(QStringLiteral("factor = 0.5; 'pressed'"));
    TypeDays(*first, "12");
    EXPECT_EQ(first->Value(QStringLiteral("remaining")), QStringLiteral("24"));
    ASSERT_TRUE(host.scriptHost.problems.empty())
        << DescribeScriptProblem(host.scriptHost.problems.front()).toStdString();

    // A step no interrupt reaches: the second document's process is ended.
    QByteArray runaway = LeaveForm(false);
    runaway.replace("=$entitlement - $days",
        "=($days == 4 &amp;&amp; /\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}\\p{L}/u.test(\"\\u0141\\u00f3d\\u017a\")) ? 0 : "
        "$entitlement - $days");
    auto second = Open(Pack(QStringLiteral("runaway.pxtp"), EntitledMembers(runaway)));
    ASSERT_TRUE(second->opened);
    const int secondPid = second->document->GetScriptProcessor().Process().Pid();
    const int firstPid = first->document->GetScriptProcessor().Process().Pid();
    EXPECT_NE(secondPid, firstPid);
    TypeDays(*second, "4");
    ASSERT_EQ(host.scriptHost.problems.size(), 1u);
    EXPECT_EQ(host.scriptHost.problems.front().kind, ScriptProblem::Kind::TimeLimit);
    EXPECT_TRUE(host.scriptHost.problems.front().restarted);
    EXPECT_NE(second->document->GetScriptProcessor().Process().Pid(), secondPid);

    TypeDays(*first, "14");
    EXPECT_EQ(first->Value(QStringLiteral("remaining")), QStringLiteral("23"));
    EXPECT_EQ(first->document->GetScriptProcessor().Process().Pid(), firstPid);
    EXPECT_EQ(host.scriptHost.problems.size(), 1u);
    first->document->Actions().Saver().OnSave();
    EXPECT_FALSE(first->document->IsModified());
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("14"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("remaining")), QStringLiteral("23"));
}

// A document's script process ended while nothing runs (the system's
// out-of-memory killer, a crash after its answer) costs the next change
// nothing: it calculates in the next process, where the init scripts have
// set up again what the calculations use, and the file holds its result.
// The restart is told once, with what it keeps and what not, naming no
// script.
TEST_F(PXTDocument, AScriptProcessEndedBetweenChangesCostsTheNextChangeNothing)
{
    QByteArray form = LeaveForm(false, {},
        "<script id=\"init:helpers\" language=\"JavaScript\"><body>function taken(d) { return d; }</body></script>\n");
    form.replace("=$entitlement - $days", "=$entitlement - taken($days)");
    const QString path = Pack(QStringLiteral("helpers.pxtp"), EntitledMembers(form));
    auto open = Open(path);
    ASSERT_TRUE(open->opened);
    TypeDays(*open, "10");
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("20"));
    const int pid = open->document->GetScriptProcessor().Process().Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    siginfo_t ended {};
    ASSERT_EQ(::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT), 0);

    TypeDays(*open, "12");
    EXPECT_EQ(open->Value(QStringLiteral("remaining")), QStringLiteral("18"));
    ASSERT_EQ(host.scriptHost.problems.size(), 1u);
    const QString told = DescribeScriptProblem(host.scriptHost.problems.front());
    EXPECT_EQ(host.scriptHost.problems.front().kind, ScriptProblem::Kind::EngineGone);
    EXPECT_FALSE(told.contains(QStringLiteral("''"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("The form's values are kept"))) << told.toStdString();
    TypeDays(*open, "13");
    EXPECT_EQ(host.scriptHost.problems.size(), 1u);
    open->document->Actions().Saver().OnSave();
    EXPECT_EQ(OracleValue(path, QStringLiteral("days")), QStringLiteral("13"));
    EXPECT_EQ(OracleValue(path, QStringLiteral("remaining")), QStringLiteral("17"));
}

} // namespace

// A program whose script process cannot start (its program missing beside
// it) opens a form with scripts and says so at once, in a box the person
// answers; the calculated values it then holds are not recalculated as
// days are typed, and a save says which values those are (the file keeps
// the days typed, and the remaining days as they stood). Run in a fresh copy
// of this test binary, where no script process was started yet.
TEST_F(PXTDocument, WithoutItsScriptProcessTheOpenAndTheSaveSaySo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto withoutProcess = [this] {
        ::setenv("TESSILO_SCRIPT_PROCESS", Tmp().toLocal8Bit().append("/missing-scripts").constData(), 1);
        const QString path = CopySamplePackage(QStringLiteral("leave-request.pxtp"));
        auto open = Open(path);
        if (!open->opened || !open->document->GetScriptProcessor().IsUnavailable()) {
            std::exit(3);
        }
        const auto told = [this](int id) {
            return std::count_if(host.messages.begin(), host.messages.end(),
                [id](const UserMessage& message) { return message.stringId == id; });
        };
        const auto unavailable = std::find_if(host.messages.begin(), host.messages.end(),
            [](const UserMessage& message) { return message.stringId == IDS_SCRIPTS_UNAVAILABLE; });
        if (told(IDS_SCRIPTS_UNAVAILABLE) != 1 || !unavailable->text.contains(QStringLiteral("missing-scripts"))
            || unavailable->icon != MessageIcon::Warning) {
            std::exit(4);
        }
        const QString remaining = open->Value(QStringLiteral("remaining"));
        open->view->Type(QStringLiteral("days"), QStringLiteral("4"));
        open->document->LeaveActiveControl();
        open->document->OnDataChanged();
        if (!open->document->GetCurrentInstance()->GetDataRow().IsNotRecalculated(QStringLiteral("remaining"))) {
            std::exit(5);
        }
        open->document->Actions().Saver().OnSave();
        if (told(IDS_SAVED_NOT_RECALCULATED) != 1 || open->document->IsModified()) {
            std::exit(6);
        }
        open.reset();
        if (OracleValue(path, QStringLiteral("days")) != u"4"
            || OracleValue(path, QStringLiteral("remaining")) != remaining) {
            std::exit(8);
        }
        std::exit(7);
    };
    EXPECT_EXIT(withoutProcess(), ::testing::ExitedWithCode(7), "");
}
