#include "filler/script/script_processor.h"

#include "filler/script/engine_allocations.h"
#include "filler/script/engine_weighing.h"
#include "filler/script/script_engine.h"

#include "filler/model/model_test_support.h"
#include "filler/model/string_table.h"
#include "filler/script/script_test_support.h"
#include "filler/script/script_wire.h"
#include "platform/clock/work_clock.h"
#include "testing/peak_memory.h"
#include "testing/thread_cpu_time.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Kind = ScriptProblem::Kind;
using Source = ScriptProblem::Source;

class ScriptProcessor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(processor.InitEngine(&host)); }

    // The script's value as text (String(value) when it is no string).
    QString Eval(const QString& text, int* code = nullptr)
    {
        JSContext* cx = processor.Context();
        JS::RootedValue result(cx);
        const int run = processor.Run(nullptr, QStringLiteral("String(eval(") + Quote(text) + QStringLiteral("))"),
            Source::Internal, QStringLiteral("test"), CScriptProcessor::kExecute, &result);
        if (code) {
            *code = run;
        }
        QString value;
        processor.ValueToText(result, value);
        return value;
    }

    static QString Quote(const QString& text)
    {
        QString quoted = text;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return u'\'' + quoted + u'\'';
    }

    int Run(const QString& text, const QString& name = QStringLiteral("test"))
    {
        return processor.Run(nullptr, text, Source::Calculation, name, CScriptProcessor::kExecute);
    }

    // Runs `script` as the calculation `name` in a piece of work of its own
    // (of a second's budget, the processor's limit longer): the run ends past
    // its time within its share (three quarters of the work's second), told
    // once as such. Its costly step never ran: that step alone weighs
    // seconds, and the run took no more of the thread's CPU time than its
    // share and the watchdog's look (the wall clock, which counts toward
    // the share while a loaded machine makes the run wait, says nothing of
    // what the run did; a machine whose caches another program fills can
    // make building the script's long text cost the whole share, and the
    // watchdog then ends the run there).
    void ExpectEndedWithinItsShare(const QString& script, const QString& name)
    {
        SCOPED_TRACE(script.toStdString());
        host.problems.clear();
        pclock::WorkScope work(std::chrono::seconds(60));
        const auto cpu = tesstest::ThreadCpuTime();
        EXPECT_EQ(Run(script, name), CScriptProcessor::kTimedOut);
        EXPECT_LT(tesstest::ThreadCpuTime() - cpu, std::chrono::milliseconds(750 + 250));
        EXPECT_EQ(host.problems.size(), 1u);
        for (const ScriptProblem& problem : host.problems) {
            EXPECT_EQ(problem.kind, ScriptProblem::Kind::TimeLimit);
            EXPECT_EQ(problem.name, name);
            EXPECT_EQ(problem.timeLimitMs, 750);
        }
    }

    // A global Element object of that name, of a number element when
    // `number` is set.
    void MakeElement(const QString& name, bool number, JS::MutableHandleObject element)
    {
        ASSERT_TRUE(processor.NewObject(nullptr, name, ScriptClass::Element, CScriptProcessor::kPlain, element));
        ASSERT_TRUE(processor.DefineElementProperties(element, number));
    }

    CRecordingScriptHost host;
    CScriptProcessor processor;
};

// The value setter of number elements: the assigned value as a number,
// rounded half up to the element's scale; "_empty" for null and for what is
// no number.
TEST_F(ScriptProcessor, NumberValueSetterRoundsHalfUpAndMarksEmptyValues)
{
    struct Case {
        int scale;
        const char* assigned;
        const char* value;
        const char* empty;
    };
    const Case cases[] = {
        {2, "2.125", "2.13", "0"}, {0, "-2.5", "-2", "0"}, {0, "2.5", "3", "0"},
        {1, "'12.345'", "12.3", "0"}, // a string is converted
        {2, "0", "0", "0"}, // a typed 0 is a value
        {0, "null", "0", "1"}, // null reads 0 and is marked empty
        {0, "'abc'", "NaN", "1"}, {0, "undefined", "NaN", "1"},
        {2, "1e300", "1e+300", "0"}, // no places left: kept, never Infinity
        {-2, "1250", "1300", "0"}, {0, "1/0", "Infinity", "0"},
        // Halves of the decimal digits the value reads as, not of the
        // binary value just below them.
        {2, "1 * 1.005", "1.01", "0"}, {1, "956.9999999999999 / 12", "79.8", "0"},
        {1, "[97.2, 93.4, 74.0, 93.0, 71.2, 62.4, 63.6, 99.0, 86.1, 93.0, 78.8, 68.1].reduce((a, b) => a + b) / 12",
            "81.7", "0"}, // 979.8 / 12 = 81.65, which the division gives as 81.64999999999999
        {2, "-1.005", "-1", "0"}, // towards the larger number, as -2.5 at 0
    };
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), true, &element);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assigned);
        ASSERT_EQ(Run(QStringLiteral("e.scale = %1; e.changedVal = 0; e.value = %2;")
                          .arg(QString::number(c.scale), QString::fromUtf8(c.assigned))),
            CScriptProcessor::kRunOk);
        EXPECT_EQ(Eval(QStringLiteral("e.value")), QString::fromUtf8(c.value));
        EXPECT_EQ(Eval(QStringLiteral("e._empty")), QString::fromUtf8(c.empty));
        EXPECT_EQ(Eval(QStringLiteral("e.changedVal")), u"1");
    }
    EXPECT_TRUE(host.problems.empty());
}

// A value that cannot become a number makes the assignment fail in the
// script and leaves the element empty.
TEST_F(ScriptProcessor, AssigningWhatIsNoNumberFailsAndEmptiesTheElement)
{
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), true, &element);
    ASSERT_EQ(Run(QStringLiteral("e.value = 5;")), CScriptProcessor::kRunOk);
    EXPECT_EQ(Run(QStringLiteral("e.value = Symbol('x');"), QStringLiteral("symbol")), CScriptProcessor::kRunFailed);
    EXPECT_EQ(Eval(QStringLiteral("e._empty")), u"1");
    EXPECT_EQ(Eval(QStringLiteral("e.value")), u"5");
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].name, u"symbol");
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("symbol"), Qt::CaseInsensitive))
        << host.problems[0].message.toStdString();
}

// Compile and run failures give 2 and 3 and are reported once per script
// and message, with the name, the engine's message and the line.
TEST_F(ScriptProcessor, FailuresAreReportedOncePerScriptAndMessage)
{
    const QString broken = QStringLiteral("var a = 1;\nvar b = ;");
    const QString throwing = QStringLiteral("var a = 1;\n\nthrow new Error('no ' + 'luck');");
    EXPECT_EQ(Run(broken, QStringLiteral("broken")), CScriptProcessor::kCompileFailed);
    EXPECT_EQ(Run(broken, QStringLiteral("broken")), CScriptProcessor::kCompileFailed);
    EXPECT_EQ(Run(throwing, QStringLiteral("total")), CScriptProcessor::kRunFailed);
    EXPECT_EQ(Run(throwing, QStringLiteral("total")), CScriptProcessor::kRunFailed);
    EXPECT_EQ(Run(QStringLiteral("undefinedName + 1"), QStringLiteral("sum")), CScriptProcessor::kRunFailed);
    EXPECT_EQ(Run(QStringLiteral("var n = 1; n.toFixed(200);")), CScriptProcessor::kRunFailed);

    ASSERT_EQ(host.problems.size(), 4u);
    EXPECT_EQ(host.problems[0].kind, Kind::Compile);
    EXPECT_EQ(host.problems[0].name, u"broken");
    EXPECT_EQ(host.problems[0].line, 2);
    EXPECT_FALSE(host.problems[0].message.isEmpty());
    EXPECT_EQ(host.problems[1].kind, Kind::Run);
    EXPECT_EQ(host.problems[1].name, u"total");
    EXPECT_EQ(host.problems[1].line, 3);
    EXPECT_TRUE(host.problems[1].message.contains(QStringLiteral("no luck"))) << host.problems[1].message.toStdString();
    EXPECT_TRUE(host.problems[2].message.contains(QStringLiteral("undefinedName")))
        << host.problems[2].message.toStdString();
    EXPECT_EQ(host.problems[2].source, Source::Calculation);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[1]).contains(QStringLiteral("'total', line 3")))
        << DescribeScriptProblem(host.problems[1]).toStdString();
    // A thrown value that is no error object is described without running
    // its own conversions.
    EXPECT_EQ(Run(QStringLiteral("throw {toString: function () { while (true) {} }};")), CScriptProcessor::kRunFailed);
    ASSERT_EQ(host.problems.size(), 5u);
    EXPECT_TRUE(host.problems[4].message.startsWith(QStringLiteral("uncaught exception")))
        << host.problems[4].message.toStdString();
}

// Endless recursion ends as the engine's error, not as a crash.
TEST_F(ScriptProcessor, EndlessRecursionEndsAsAnError)
{
    EXPECT_EQ(Run(QStringLiteral("function f(n) { return f(n + 1) + 1; }\nf(0);")), CScriptProcessor::kRunFailed);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("recursion")))
        << host.problems[0].message.toStdString();
    EXPECT_EQ(Eval(QStringLiteral("1 + 1")), u"2");
}

// A script that passes its time limit is ended (a try/catch cannot hold
// it) and told; everything else runs on at once. It runs again with the
// next change, and when it passes its whole limit run after run it is
// endless: told by name as stopped, and not run again.
TEST_F(ScriptProcessor, WatchdogEndsARunawayScriptAndBlocksIt)
{
    processor.SetTimeLimit(300ms);
    const QString endless = QStringLiteral("try { while (true) {} } catch (e) {}");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(endless, QStringLiteral("loop")), CScriptProcessor::kTimedOut);
    const auto took = std::chrono::steady_clock::now() - start;
    // Ended by its limit: not before it, and not by anything later (a wide
    // bound, which a loaded machine keeps too).
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 20s);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].name, u"loop");
    EXPECT_EQ(host.problems[0].timeLimitMs, 300);
    EXPECT_FALSE(host.problems[0].blocked);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[0]).contains(QStringLiteral("runs again")));
    // An init script runs when the form opens, never with a change: it is
    // told so.
    ScriptProblem init = host.problems[0];
    init.source = Source::Init;
    init.name = QStringLiteral("init:setup");
    EXPECT_FALSE(DescribeScriptProblem(init).contains(QStringLiteral("next change")));
    EXPECT_TRUE(DescribeScriptProblem(init).contains(QStringLiteral("when the form is opened again")));
    // A later run is not ended by the earlier one's interrupt.
    EXPECT_EQ(Eval(QStringLiteral("var s = 0; for (var i = 0; i < 100000; ++i) s += i; s")), u"4999950000");
    EXPECT_EQ(host.problems.size(), 1u);

    for (int run = 2; run <= CScriptProcessor::kOverrunsToBlock; ++run) {
        EXPECT_EQ(Run(endless, QStringLiteral("loop")), CScriptProcessor::kTimedOut) << run;
    }
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[1].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[1].name, u"loop");
    EXPECT_TRUE(host.problems[1].blocked);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[1]).contains(QStringLiteral("'loop'")));
    EXPECT_TRUE(DescribeScriptProblem(host.problems[1]).contains(QStringLiteral("not run again")));
    EXPECT_EQ(Run(endless, QStringLiteral("loop")), CScriptProcessor::kNotRun);
    EXPECT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(Eval(QStringLiteral("6 * 7")), u"42");
}

// Only a script that passes its whole time in most of its runs (two of its
// last three) is blocked: one that overran now and then (behind other work,
// on a step that waited) and otherwise ran to its end goes on running
// however often that happens, while one that overruns two runs in three is
// stopped by name within three runs. Runs while overruns are not counted
// (the opening's) end as others but count for nothing. Each row is the runs of one calculation: 's'
// a run that overruns, 'f' one that ends in time; the other column is what
// each run gives.
TEST_F(ScriptProcessor, AnHonestScriptThatOverranOnceStillRuns)
{
    processor.SetTimeLimit(200ms);
    struct Case {
        const char* runs;
        std::vector<int> codes;
        bool blocked;
    };
    const int kTimed = CScriptProcessor::kTimedOut;
    const int kOk = CScriptProcessor::kRunOk;
    const int kNot = CScriptProcessor::kNotRun;
    const Case cases[] = {
        {"sf", {kTimed, kOk}, false},
        {"sffsffsff", {kTimed, kOk, kOk, kTimed, kOk, kOk, kTimed, kOk, kOk}, false},
        {"ssfssf", {kTimed, kTimed, kNot, kNot, kNot, kNot}, true},
        {"sfsf", {kTimed, kOk, kTimed, kNot}, true},
        {"fssf", {kOk, kTimed, kTimed, kNot}, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        host.problems.clear();
        // Each row is a calculation of its own (its own text).
        const QString name = QStringLiteral("total%1").arg(++row);
        const QString script = QStringLiteral(
            "if (slow%1) { while (true) {} } var done%1 = (typeof done%1 === 'number' ? done%1 : 0) + 1;")
                                   .arg(row);
        std::vector<int> codes;
        int finished = 0;
        for (const char* run = c.runs; *run; ++run) {
            Eval(QStringLiteral("var slow%1 = %2;")
                     .arg(row)
                     .arg(*run == 's' ? QStringLiteral("true") : QStringLiteral("false")));
            codes.push_back(Run(script, name));
            finished += codes.back() == kOk ? 1 : 0;
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(Eval(QStringLiteral("typeof done%1 === 'number' ? done%1 : 0").arg(row)), QString::number(finished));
        ASSERT_FALSE(host.problems.empty());
        EXPECT_EQ(host.problems.front().kind, Kind::TimeLimit);
        EXPECT_EQ(host.problems.front().name, name);
        EXPECT_EQ(host.problems.back().blocked, c.blocked);
        EXPECT_EQ(DescribeScriptProblem(host.problems.back()).contains(QStringLiteral("not run again")), c.blocked);
        EXPECT_TRUE(DescribeScriptProblem(host.problems.back()).contains(u'\'' + name + u'\''));
    }
}

// Three calculations that each run away on one run of three, in turn, so
// that one of them is over in every piece of work: none is blocked and
// every piece of work runs all three. A script that ended in time before,
// or ran away among its last runs, is ended at an eighth of the work's
// budget (its runs in time take next to nothing), not at three quarters, so
// that each piece of work costs the window about that; only a script that
// never ended in time has the work's share.
TEST_F(ScriptProcessor, ScriptsThatRunAwayInTurnCostEachPieceOfWorkLittle)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    Eval(QStringLiteral("var runs = [0, 0, 0];"));
    for (int work = 1; work <= 9; ++work) {
        SCOPED_TRACE(work);
        const size_t told = host.problems.size();
        pclock::WorkScope scope(60s);
        std::vector<int> codes;
        for (int i = 0; i < 3; ++i) {
            codes.push_back(
                Run(QStringLiteral("runs[%1] += 1; if (runs[%1] % 3 == %1) { for (;;) {} } runs[%1];").arg(i),
                    QStringLiteral("over%1").arg(i)));
        }
        const int over = work % 3;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(codes[size_t(i)], i == over ? CScriptProcessor::kTimedOut : CScriptProcessor::kRunOk) << i;
        }
        if (work <= 3) {
            // Each script's first runaway is told (its later ones are told
            // no more): the one that never ended in time before with the
            // share any run has, the others with their own limit.
            ASSERT_EQ(host.problems.size(), told + 1);
            EXPECT_EQ(host.problems.back().kind, Kind::TimeLimit);
            EXPECT_EQ(host.problems.back().name, QStringLiteral("over%1").arg(over));
            EXPECT_EQ(host.problems.back().timeLimitMs, work == 1 ? 750 : 125);
        }
        if (work > 1) {
            EXPECT_LT(processor.WorkTimeSpent(), 400ms);
        }
    }
    for (const ScriptProblem& problem : host.problems) {
        EXPECT_FALSE(problem.blocked) << problem.name.toStdString();
    }
}

// A script on probation that honestly takes long keeps twice the longest
// of its runs in time since its overrun: runs of 300 ms (as the processor's
// clock tells) go on running after it once overran; a runaway of it is
// then ended at 600 ms.
TEST_F(ScriptProcessor, AnHonestSlowScriptOnProbationKeepsItsTime)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    Eval(QStringLiteral("var endless = true;"));
    const QString script = QStringLiteral("if (endless) { for (;;) {} } 1;");
    {
        pclock::WorkScope work(60s);
        EXPECT_EQ(Run(script, QStringLiteral("slow")), CScriptProcessor::kTimedOut);
    }
    Eval(QStringLiteral("endless = false;"));
    std::chrono::nanoseconds now {};
    processor.SetClock([&now] { return now += 300ms; });
    {
        pclock::WorkScope work(60s);
        EXPECT_EQ(Run(script, QStringLiteral("slow")), CScriptProcessor::kRunOk);
    }
    processor.SetClock(&pclock::ThreadCpuTime);
    Eval(QStringLiteral("endless = true;"));
    host.problems.clear();
    {
        pclock::WorkScope work(60s);
        EXPECT_EQ(Run(script, QStringLiteral("slow")), CScriptProcessor::kTimedOut);
    }
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].timeLimitMs, 600);
    EXPECT_TRUE(host.problems[0].blocked);
}

// A script whose runs ended in time so far is ended at an eighth of the
// work's budget when it takes longer (its runs took next to nothing); that
// counts no overrun, and its next run has the work's share: an honest one
// that takes longer now ends in time then, while one that never ends
// overruns that share and is on probation as any other, and is stopped by
// its next runaway. Each row is the runs of one script after a first run
// in time, one piece of work each: 's' a run that never ends, 'f' one that
// ends at once; the other columns are what each run gives and the script
// time of its piece of work ('e' an eighth of the budget, 'w' the work's
// share, '-' next to nothing).
TEST_F(ScriptProcessor, AFirstRunawayAfterRunsInTimeIsEndedAtItsOwnLimit)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    struct Case {
        const char* runs;
        std::vector<int> codes;
        const char* took;
        bool blocked;
    };
    const int kTimed = CScriptProcessor::kTimedOut;
    const int kOk = CScriptProcessor::kRunOk;
    const Case cases[] = {
        {"sfsfsf", {kTimed, kOk, kTimed, kOk, kTimed, kOk}, "e-e-e-", false},
        {"ssf", {kTimed, kTimed, kOk}, "ew-", false},
        {"sss", {kTimed, kTimed, kTimed}, "ewe", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runs);
        host.problems.clear();
        const QString name = QStringLiteral("own%1").arg(++row);
        const QString script = QStringLiteral("if (slow%1) { for (;;) {} } 1;").arg(row);
        Eval(QStringLiteral("var slow%1 = false;").arg(row));
        {
            pclock::WorkScope work(60s);
            ASSERT_EQ(Run(script, name), kOk);
        }
        std::vector<int> codes;
        std::string took;
        for (const char* run = c.runs; *run; ++run) {
            Eval(QStringLiteral("slow%1 = %2;")
                     .arg(row)
                     .arg(*run == 's' ? QStringLiteral("true") : QStringLiteral("false")));
            pclock::WorkScope work(60s);
            codes.push_back(Run(script, name));
            const auto spent = processor.WorkTimeSpent();
            took += spent >= 700ms ? 'w' : spent >= 120ms ? 'e' : spent < 60ms ? '-' : '?';
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(took, c.took);
        ASSERT_FALSE(host.problems.empty());
        EXPECT_EQ(host.problems.front().kind, Kind::TimeLimit);
        EXPECT_EQ(host.problems.front().timeLimitMs, 125);
        EXPECT_FALSE(host.problems.front().blocked);
        EXPECT_EQ(host.problems.back().blocked, c.blocked);
    }
}

// A run ended past its time is told by its limit, unless one step of it kept
// the watchdog out far past that limit (a replace over a long text): then by
// the time it took, which is what the window waited. The processor's clock
// gives each runaway run the time of its row (its first reading is the
// run's start, every later one that much on); the watchdog ends the run at
// its limit all the same. Rows: the script ended in time before (its own
// limit, 125 ms) or never did (the work's share, 750 ms).
TEST_F(ScriptProcessor, ARunKeptPastItsLimitByAStepIsToldWhatItTook)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    std::chrono::nanoseconds now {};
    std::chrono::nanoseconds later {};
    processor.SetClock([&now, &later] {
        const auto read = now;
        now = later;
        return read;
    });
    struct Case {
        bool inTimeBefore;
        std::chrono::milliseconds took;
        int told;
    };
    const Case cases[] = {
        {true, 130ms, 125},
        {true, 300ms, 125},
        {true, 900ms, 900},
        {false, 800ms, 750},
        {false, 1200ms, 750},
        {false, 1600ms, 1600},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row);
        host.problems.clear();
        const QString name = QStringLiteral("kept%1").arg(++row);
        const QString script = QStringLiteral("if (slow%1) { for (;;) {} } 1;").arg(row);
        Eval(QStringLiteral("var slow%1 = %2;").arg(row).arg(c.inTimeBefore ? u"false" : u"true"));
        if (c.inTimeBefore) {
            pclock::WorkScope work(60s);
            ASSERT_EQ(Run(script, name), CScriptProcessor::kRunOk);
            Eval(QStringLiteral("slow%1 = true;").arg(row));
        }
        pclock::WorkScope work(60s);
        later = now + c.took;
        EXPECT_EQ(Run(script, name), CScriptProcessor::kTimedOut);
        later = now;
        ASSERT_EQ(host.problems.size(), 1u);
        EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
        EXPECT_EQ(host.problems[0].timeLimitMs, c.told);
    }
}

// Typed arrays live outside the GC heap, yet count against the memory
// ceiling of a run: a script that piles them up (here 64 of 8 MiB, twice the
// ceiling) is ended, as the watchdog ends a loop, long before its time
// limit; it is told once and not run again, and the heap grew little beyond
// the ceiling, as the engine's own measure shows. Another run within the
// ceiling, buffers included, goes on as before.
TEST_F(ScriptProcessor, TypedArraysCountAgainstTheMemoryCeiling)
{
    processor.SetTimeLimit(20s);
    const QString hoard = QStringLiteral(
        "var kept = [];\n"
        "for (var i = 0; i < 64; ++i) { var a = new Float64Array(1 << 20); a.fill(i); kept.push(a); }");
    const int64_t before = CScriptEngine::HeapBytesInUse();
    EXPECT_EQ(Run(hoard, QStringLiteral("hoard")), CScriptProcessor::kMemoryPassed);
    // The run was ended by what it allocated, not by its time: the hoard
    // stopped part way.
    const int kept = Eval(QStringLiteral("kept.length")).toInt();
    EXPECT_GT(kept, 20);
    EXPECT_LT(kept, 64);
    const int64_t grown = CScriptEngine::HeapBytesInUse() - before;
    EXPECT_GT(grown, int64_t(200) << 20);
    EXPECT_LT(grown, int64_t(384) << 20);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::MemoryLimit);
    EXPECT_EQ(host.problems[0].name, u"hoard");
    EXPECT_EQ(host.problems[0].memoryLimitMiB, 256);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[0]).contains(QStringLiteral("256 MB")));

    EXPECT_EQ(Run(hoard, QStringLiteral("hoard")), CScriptProcessor::kNotRun);
    EXPECT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(Eval(QStringLiteral("var b = new Uint8Array(32 << 20); b.fill(2); b[5] + b.length")), u"33554434");
    EXPECT_EQ(host.problems.size(), 1u);
}

// Scripts that each keep less than the run ceiling cannot together fill
// the memory: what the document's earlier runs hold counts against each run,
// and the run that passes the document ceiling is ended and told; the
// document's scripts stop, and what they held goes at once.
TEST_F(ScriptProcessor, ScriptsOfADocumentShareOneMemoryCeiling)
{
    processor.SetTimeLimit(20s);
    const int64_t before = CScriptEngine::HeapBytesInUse();
    std::vector<int> codes;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("keep%1").arg(i);
        codes.push_back(Run(QStringLiteral("var %1 = new Uint8Array(200 << 20); %1.fill(1);").arg(name), name));
    }
    // Two runs fit (what the heap held before them may come off on the way);
    // a later one passes the document ceiling and is ended, and none runs
    // after it.
    EXPECT_EQ(codes[0], CScriptProcessor::kRunOk);
    EXPECT_EQ(codes[1], CScriptProcessor::kRunOk);
    const auto ended = std::find(codes.begin() + 2, codes.end(), int(CScriptProcessor::kMemoryPassed));
    ASSERT_NE(ended, codes.end());
    EXPECT_TRUE(std::all_of(codes.begin() + 2, ended, [](int code) { return code == CScriptProcessor::kRunOk; }));
    EXPECT_TRUE(std::all_of(ended + 1, codes.end(), [](int code) { return code == CScriptProcessor::kNotRun; }));
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems.back().kind, Kind::DocumentMemoryLimit);
    EXPECT_EQ(host.problems.back().name, QStringLiteral("keep%1").arg(ended - codes.begin()));
    EXPECT_EQ(host.problems.back().memoryLimitMiB, 512);
    EXPECT_TRUE(DescribeScriptProblem(host.problems.back()).contains(QStringLiteral("512 MB")));
    // The scripts stopped, and the process holds none of their arrays.
    EXPECT_TRUE(processor.IsStopped());
    EXPECT_FALSE(processor.IsRunning());
    EXPECT_LT(CScriptEngine::HeapBytesInUse() - before, int64_t(100) << 20);
}

// Strings count against the document's memory like buffers do: a string
// that the engine makes whole from pieces (a rope flattened by indexOf)
// ends the run that made it, long before its time, and the document's
// scripts stop and let it go.
TEST_F(ScriptProcessor, StringsCountAgainstTheDocumentsMemory)
{
    processor.SetTimeLimit(3s);
    ScriptBudget budget = ScriptBudget::Unbounded();
    budget.memoryBytes = int64_t(64) << 20;
    processor.SetBudget(budget);
    const int64_t before = CScriptEngine::HeapBytesInUse();
    EXPECT_EQ(Run(QStringLiteral("var kept = 'ab'.repeat(50 << 20); kept.indexOf('c'); while (true) {}"),
                  QStringLiteral("string")),
        CScriptProcessor::kMemoryPassed);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::DocumentMemoryLimit);
    EXPECT_EQ(host.problems[0].memoryLimitMiB, 64);
    EXPECT_FALSE(processor.IsRunning());
    EXPECT_LT(CScriptEngine::HeapBytesInUse() - before, int64_t(48) << 20);
    EXPECT_EQ(Run(QStringLiteral("1;")), CScriptProcessor::kNotRun);
    EXPECT_EQ(host.problems.size(), 1u);
}

// One call of the engine that asks for far more than the ceilings at once
// (a string of 1 GiB made whole, an array grown to 2^28 elements) is
// refused before the memory is taken: the run ends as
// past its memory ceiling, told once, and the process's peak stays far
// below what the call asked for.
TEST_F(ScriptProcessor, OneCallCannotTakeMoreThanTheCeilingAtOnce)
{
    const char* const cases[] = {
        "var kept = 'a'.repeat(2**30 - 2); kept.indexOf('b');",
        "var kept = 'a'.repeat(2**28).split('');",
    };
    processor.SetTimeLimit(20s);
    // The run's own ceiling is the one passed, so that the document's
    // scripts go on to the next case.
    ScriptBudget budget = ScriptBudget::Unbounded();
    budget.memoryBytes = int64_t(8) << 30;
    processor.SetBudget(budget);
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        host.problems.clear();
        const bool peakKnown = tesstest::RestartPeakMemory();
        const int64_t peakBefore = tesstest::PeakMemoryBytes();
        const QString name = QString::fromLatin1(script);
        EXPECT_EQ(Run(name, name), CScriptProcessor::kMemoryPassed);
        ASSERT_EQ(host.problems.size(), 1u);
        EXPECT_EQ(host.problems[0].kind, Kind::MemoryLimit);
        EXPECT_EQ(host.problems[0].memoryLimitMiB, 256);
        if (peakKnown && peakBefore > 0) {
            EXPECT_LT(tesstest::PeakMemoryBytes() - peakBefore, int64_t(400) << 20);
        }
    }
    EXPECT_EQ(Eval(QStringLiteral("'ab'.repeat(1 << 20).indexOf('c')")), u"-1");
}

// What the program itself holds while a script runs (a picture decoded, a
// page laid out, here 300 MiB taken by a function the script calls) is not
// the script's: only what the engine takes for the scripts counts against
// their ceilings, and the run ends well.
std::vector<std::unique_ptr<char[]>> g_programBlocks;

bool HoldProgramMemory(JSContext*, unsigned argc, JS::Value* vp)
{
    const JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    for (int i = 0; i < 300; ++i) {
        auto block = std::make_unique<char[]>(size_t(1) << 20);
        std::memset(block.get(), 1, size_t(1) << 20);
        g_programBlocks.push_back(std::move(block));
    }
    args.rval().setUndefined();
    return true;
}

TEST_F(ScriptProcessor, WhatTheProgramHoldsIsNotTheScripts)
{
    processor.SetTimeLimit(20s);
    {
        JSContext* cx = processor.Context();
        JSAutoRealm realm(cx, processor.Global());
        ASSERT_TRUE(JS_DefineFunction(cx, processor.Global(), "holdProgramMemory", HoldProgramMemory, 0, 0));
    }
    EXPECT_EQ(
        Run(QStringLiteral("holdProgramMemory(); var after = 42;"), QStringLiteral("hold")), CScriptProcessor::kRunOk);
    EXPECT_EQ(Eval(QStringLiteral("after")), u"42");
    EXPECT_TRUE(host.problems.empty());
    EXPECT_LT(processor.HeldMemoryBytes(), int64_t(64) << 20);
    g_programBlocks.clear();
    // A runaway of the script's own is still stopped.
    EXPECT_EQ(Run(QStringLiteral("var kept = []; while (true) { kept.push(new Uint8Array(1 << 20).fill(1)); }"),
                  QStringLiteral("hoard")),
        CScriptProcessor::kMemoryPassed);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::MemoryLimit);
}

// What checking the scripts' memory costs does not grow with the process's
// heap: with a heap of two hundred thousand scattered free blocks (a program
// that has run all day), a thousand runs take about the thread time they
// took before (a bound of ten times that, and some milliseconds, holds on a
// loaded machine; a check that walked the heap took a hundred times).
TEST_F(ScriptProcessor, CheckingMemoryCostsTheSameOnALongUsedHeap)
{
    const auto runs = [this] {
        const auto start = tesstest::ThreadCpuTime();
        for (int i = 0; i < 1000; ++i) {
            if (Run(QStringLiteral("var total = 1 + 2;"), QStringLiteral("total")) != CScriptProcessor::kRunOk) {
                ADD_FAILURE() << i;
                break;
            }
        }
        return tesstest::ThreadCpuTime() - start;
    };
    runs();
    const auto quiet = runs();
    std::vector<void*> blocks(400000);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i] = std::malloc(48 + (i % 5) * 16);
    }
    for (size_t i = 0; i < blocks.size(); i += 2) {
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
    const auto scattered = runs();
    for (void* block : blocks) {
        std::free(block);
    }
    EXPECT_LT(scattered, quiet * 10 + 100ms) << "quiet " << quiet.count() << " ms";
    EXPECT_TRUE(host.problems.empty());
}

// WebAssembly, whose memories live outside the heap the ceilings measure,
// is not there for forms.
TEST_F(ScriptProcessor, WebAssemblyIsSwitchedOff)
{
    EXPECT_EQ(Eval(QStringLiteral("typeof WebAssembly")), u"undefined");
    EXPECT_TRUE(host.problems.empty());
}

// A script that reaches for WebAssembly is told, in the program's words,
// that forms cannot use it, not that a name is not defined; the place and
// line stay as for any script error.
TEST_F(ScriptProcessor, AScriptThatUsesWebAssemblyIsToldItIsSwitchedOff)
{
    Eval(QStringLiteral("WebAssembly.compile(new Uint8Array(8))"));
    ASSERT_EQ(host.problems.size(), 1u);
    const QString told = DescribeScriptProblem(host.problems.front());
    EXPECT_TRUE(told.endsWith(QStringLiteral(": forms cannot use WebAssembly; it is switched off in this program.")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("not defined"))) << told.toStdString();
}

// The scripts of one piece of work share its time, by the script thread's
// CPU time: twelve endless scripts take it about once in all. The first is
// ended within its share and blocked alone; the one after it, given only
// what was left, is ended without being blocked yet, and the rest of that
// work is left out (told once). Nothing stops the document's scripts: the
// next piece of work runs an honest script at once, and the endless one
// that was not blocked again, as the new first runaway, which its second
// overrun stops.
TEST_F(ScriptProcessor, AnEndlessScriptIsBlockedAloneWithinItsPieceOfWork)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {700ms});
    const auto endless = [](int i) { return QStringLiteral("var n%1 = 0; while (true) { ++n%1; }").arg(i); };
    std::vector<int> codes;
    const auto cpuBefore = tesstest::ThreadCpuTime();
    {
        pclock::WorkScope work(60s);
        for (int i = 0; i < 12; ++i) {
            codes.push_back(processor.Run(
                nullptr, endless(i), Source::Init, QStringLiteral("init:%1").arg(i), CScriptProcessor::kExecute));
        }
        EXPECT_LE(processor.WorkTimeSpent(), 700ms + 150ms);
    }
    // About the work's budget in all, not twelve runs' limits.
    EXPECT_LT(tesstest::ThreadCpuTime() - cpuBefore, 3s);
    EXPECT_EQ(codes[0], CScriptProcessor::kTimedOut);
    EXPECT_EQ(codes[1], CScriptProcessor::kTimedOut);
    for (size_t i = 2; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i], CScriptProcessor::kNotRun) << i;
    }
    ASSERT_EQ(host.problems.size(), 2u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].name, u"init:0");
    EXPECT_EQ(host.problems[0].timeLimitMs, 525);
    EXPECT_EQ(host.problems[1].kind, Kind::BusyLimit);
    EXPECT_EQ(host.problems[1].timeLimitMs, 700);
    EXPECT_TRUE(DescribeScriptProblem(host.problems[1]).startsWith(QStringLiteral("Scripts paused")));
    EXPECT_TRUE(processor.IsRunning());
    EXPECT_FALSE(processor.IsStopped());

    // The next pieces of work run an honest script at once, and the endless
    // one again: it passes its whole share each time, and the third time in
    // a row it is blocked, told by name as not run again.
    for (int round = 2; round <= CScriptProcessor::kOverrunsToBlock; ++round) {
        pclock::WorkScope next(60s);
        EXPECT_EQ(Eval(QStringLiteral("6 * 7")), u"42");
        EXPECT_EQ(
            processor.Run(nullptr, endless(0), Source::Init, QStringLiteral("init:0"), CScriptProcessor::kExecute),
            CScriptProcessor::kTimedOut)
            << round;
    }
    ASSERT_EQ(host.problems.size(), 3u);
    EXPECT_EQ(host.problems[2].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[2].name, u"init:0");
    EXPECT_TRUE(host.problems[2].blocked);
    pclock::WorkScope last(60s);
    EXPECT_EQ(processor.Run(nullptr, endless(0), Source::Init, QStringLiteral("init:0"), CScriptProcessor::kExecute),
        CScriptProcessor::kNotRun);
    EXPECT_EQ(processor.Run(nullptr, endless(1), Source::Init, QStringLiteral("init:1"), CScriptProcessor::kExecute),
        CScriptProcessor::kTimedOut);
    EXPECT_EQ(host.problems.back().kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems.back().name, u"init:1");
    EXPECT_TRUE(host.problems.back().blocked);
}

// A script that never ends behind honest ones that take most of the work's
// time is given less than half of it each time; its overruns count all the
// same, and it is stopped by name by its second, while the honest ones go
// on. The processor's clock gives each run 350 ms: two honest runs leave
// 300 ms of the 1000 ms, and the endless one is ended after its share of
// them by its own CPU time.
TEST_F(ScriptProcessor, AnEndlessScriptBehindSlowOnesIsStoppedToo)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    std::chrono::nanoseconds now {};
    processor.SetClock([&now] { return now += 350ms; });
    std::vector<int> endless;
    for (int round = 0; round < 3; ++round) {
        pclock::WorkScope work(60s);
        EXPECT_EQ(Run(QStringLiteral("1;"), QStringLiteral("slow1")), CScriptProcessor::kRunOk) << round;
        EXPECT_EQ(Run(QStringLiteral("2;"), QStringLiteral("slow2")), CScriptProcessor::kRunOk) << round;
        endless.push_back(Run(QStringLiteral("while (true) {}"), QStringLiteral("endless")));
    }
    EXPECT_EQ(endless,
        (std::vector<int> {CScriptProcessor::kTimedOut, CScriptProcessor::kTimedOut, CScriptProcessor::kNotRun}));
    ASSERT_FALSE(host.problems.empty());
    const ScriptProblem& last = host.problems.back();
    EXPECT_EQ(last.kind, Kind::TimeLimit);
    EXPECT_EQ(last.name, u"endless");
    EXPECT_TRUE(last.blocked);
    EXPECT_LT(last.timeLimitMs, 500);
}

// A runaway leaves time to the scripts after it in the same piece of work:
// an honest calculation after it still runs.
TEST_F(ScriptProcessor, AScriptAfterARunawayStillRuns)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {400ms});
    pclock::WorkScope work(60s);
    EXPECT_EQ(Run(QStringLiteral("while (true) {}"), QStringLiteral("endless")), CScriptProcessor::kTimedOut);
    EXPECT_EQ(Eval(QStringLiteral("var s = 0; for (var i = 0; i < 1000; ++i) s += i; s")), u"499500");
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
}

// Each run is told to the watcher by its key's hash (the script process
// writes it where the program reads which script ran when it had to end
// the process): the same hash for a script's first run and for those of
// it kept compiled, which hash its text no more; and a script blocked by
// that hash is not run again, kept or not.
TEST_F(ScriptProcessor, EachRunIsToldByItsKeysHashAndABlockedHashIsNotRun)
{
    static std::vector<quint64> told;
    told.clear();
    CScriptProcessor::SetRunWatcher([](Source, const QString&, quint64 keyHash, std::chrono::milliseconds limit) {
        if (limit.count() > 0) {
            told.push_back(keyHash);
        }
    });
    const QString calculation = QStringLiteral("var n = 0; for (var i = 0; i < 10; ++i) n += i; n;");
    const QString other = QStringLiteral("var m = 1;");
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(Run(calculation), CScriptProcessor::kRunOk);
    }
    EXPECT_EQ(Run(other), CScriptProcessor::kRunOk);
    const quint64 hash = scriptwire::ScriptKeyHash(calculation);
    EXPECT_EQ(told, (std::vector<quint64> {hash, hash, hash, scriptwire::ScriptKeyHash(other)}));

    processor.BlockScript(hash);
    EXPECT_EQ(Run(calculation), CScriptProcessor::kNotRun);
    EXPECT_EQ(Run(other), CScriptProcessor::kRunOk);
    CScriptProcessor::SetRunWatcher(nullptr);
}

// The runs' time is read from the processor's clock: however long the
// document lives, each piece of work has its budget whole. Thousands of
// pieces of work that each take a good part of it, more than a minute
// together, all run.
TEST_F(ScriptProcessor, EachPieceOfWorkHasItsBudgetWhole)
{
    std::chrono::nanoseconds now {};
    // Each reading moves the clock by 100 ms: a run takes 100 ms.
    processor.SetClock([&now] { return now += 100ms; });
    processor.SetBudget(ScriptBudget {1000ms});
    for (int i = 0; i < 2000; ++i) {
        pclock::WorkScope work(60s);
        ASSERT_EQ(Eval(QStringLiteral("%1 + 1").arg(i)), QString::number(i + 1)) << i;
        ASSERT_EQ(Eval(QStringLiteral("%1 + 2").arg(i)), QString::number(i + 2)) << i;
    }
    EXPECT_TRUE(host.problems.empty());
}

// Where no piece of work is timed, the runs between two turns of the
// window's event loop are one: runs that each take a good part of the
// budget (as the processor's clock tells) go on for as long as the loop
// turns between them.
TEST_F(ScriptProcessor, AStretchEndsWhenTheEventLoopTurns)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::chrono::nanoseconds now {};
    // Each reading moves the clock by 300 ms: a run takes 300 ms.
    processor.SetClock([&now] { return now += 300ms; });
    processor.SetBudget(ScriptBudget {800ms});
    const auto turn = [] {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Run(QStringLiteral("%1;").arg(i)), CScriptProcessor::kRunOk) << i;
        turn();
    }
    EXPECT_TRUE(host.problems.empty());
    // Without a turn, the stretch's budget leaves the later runs out; none
    // of them is blocked, and the scripts go on after the next turn.
    std::vector<int> codes;
    for (int i = 0; i < 5; ++i) {
        codes.push_back(Run(QStringLiteral("%1;").arg(i)));
    }
    EXPECT_EQ(codes,
        (std::vector<int> {CScriptProcessor::kRunOk, CScriptProcessor::kRunOk, CScriptProcessor::kRunOk,
            CScriptProcessor::kNotRun, CScriptProcessor::kNotRun}));
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::BusyLimit);
    turn();
    EXPECT_EQ(Run(QStringLiteral("4;")), CScriptProcessor::kRunOk);
    EXPECT_TRUE(processor.IsRunning());
}

// What a document's scripts free no longer counts against it: runs that
// each keep 200 MB and then let it go may follow one another for as long
// as the document likes.
TEST_F(ScriptProcessor, MemoryTheScriptsFreeCountsNoMore)
{
    processor.SetTimeLimit(20s);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Run(QStringLiteral("var a = new Uint8Array(200 << 20); a.fill(1);"), QStringLiteral("a")),
            CScriptProcessor::kRunOk)
            << round;
        EXPECT_EQ(Run(QStringLiteral("var b = new Uint8Array(200 << 20); b.fill(1);"), QStringLiteral("b")),
            CScriptProcessor::kRunOk)
            << round;
        EXPECT_EQ(Run(QStringLiteral("a = null; b = null;"), QStringLiteral("free")), CScriptProcessor::kRunOk)
            << round;
    }
    EXPECT_TRUE(host.problems.empty());
    // Once a collection has taken the arrays, the next run starts from
    // about nothing.
    CScriptEngine::CollectAndMeasureHeap();
    EXPECT_EQ(Run(QStringLiteral("0;"), QStringLiteral("after")), CScriptProcessor::kRunOk);
    EXPECT_LT(processor.HeldMemoryBytes(), int64_t(64) << 20);
}

// JSON.parse builds its value in one step that no interrupt ends: a text
// of millions of nested or empty arrays held the window for seconds, and
// the memory ceiling ended it only after twice its share. Such a parse ends
// the run at once, told as a run past its time, within the run's share of
// CPU time; an honest parse (nested, with a reviver, with brackets inside
// its strings) in the next piece of work gives what the engine's gives.
TEST_F(ScriptProcessor, AJsonParseThatWouldPassTheShareEndsTheRunAtOnce)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    const char* const costly[] = {
        "var s = '['.repeat(5000000) + ']'.repeat(5000000); JSON.parse(s);",
        "var s = '[' + '[],'.repeat(5000000) + '[]]'; JSON.parse(s);",
        "var s = '{\"a\":'.repeat(2000000) + '1' + '}'.repeat(2000000); try { JSON.parse(s); } catch (e) {} "
        "var after = 1;",
    };
    int round = 0;
    for (const char* script : costly) {
        ExpectEndedWithinItsShare(QString::fromLatin1(script), QStringLiteral("json%1").arg(round++));
    }
    EXPECT_EQ(Eval(QStringLiteral("typeof after")), u"undefined");

    pclock::WorkScope work(60s);
    host.problems.clear();
    EXPECT_EQ(Eval(QStringLiteral("var r = JSON.parse('[' + '[1,{\"a\":\"]]{{[\\\\\\\"\"}],'.repeat(2000) + "
                                  "'['.repeat(500) + ']'.repeat(500) + ']'); var d = 0; "
                                  "for (var x = r[2000]; Array.isArray(x); x = x[0]) ++d; "
                                  "r.length + ' ' + r[1999][1].a + ' ' + d")),
        u"2001 ]]{{[\" 500");
    EXPECT_EQ(Eval(QStringLiteral("JSON.parse('{\"a\":1,\"b\":[2,3]}', function (k, v) { return typeof v === "
                                  "'number' ? v * 10 : v; }).b[1]")),
        u"30");
    EXPECT_EQ(Eval(QStringLiteral("var e; try { JSON.parse('[1,'); } catch (x) { e = x.name; } e")), u"SyntaxError");
    EXPECT_EQ(Eval(QStringLiteral("JSON.parse.length + JSON.parse.name")), u"2parse");
    EXPECT_TRUE(host.problems.empty());
}

// Every other text the engine parses or converts whole in one step is
// weighed as JSON.parse's: a number of 300,000 digits (whose conversion
// costs their square: seconds), code of a million empty arrays or spread
// arrays handed to eval or a Function, a regular expression of dots
// folded over all of Unicode. Each road (called, constructed, through a
// prototype's constructor, a value's valueOf) ends the run at once within
// its share, told as a run past its time, also when the script catches
// what the refusal throws. So do a string made a number inside a built-in
// that takes only numbers, a string String's match, matchAll and search
// make a regular expression of (one of 250,000 alternatives), and a
// regular expression or a function made in one run to be compiled or run in
// a later one that would weigh more than a piece of work's budget (a pattern
// of 200 dots folded over all of Unicode, a literal of them in the run's own
// code or in an eval's, a Function of 300,000 characters).
TEST_F(ScriptProcessor, EveryTextTheEngineTakesWholeIsWeighedFirst)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    const char* const costly[] = {
        "var d = '0.' + '1'.repeat(300000); JSON.parse(d);",
        "var d = '[1,' + '2'.repeat(300000) + ']'; JSON.parse(d);",
        "var d = '0.' + '1'.repeat(300000); Number(d);",
        "var d = '0.' + '1'.repeat(300000); new Number(d);",
        "var d = '0.' + '1'.repeat(300000); Number({valueOf: function () { return d; }});",
        "var d = '0.' + '1'.repeat(300000); (5).constructor(d);",
        "var d = '0.' + '1'.repeat(300000); parseFloat(d);",
        "var d = '0.' + '1'.repeat(300000); Number.parseFloat(d);",
        "var d = '1'.repeat(200000); BigInt(d);",
        "var c = '[' + '[],'.repeat(3000000) + ']'; eval(c);",
        "var c = '[' + '[],'.repeat(3000000) + ']'; (0, eval)(c);",
        "var c = '[' + '...[],'.repeat(1000000) + ']'; Function('return ' + c)();",
        "var c = '[' + '...[],'.repeat(1000000) + ']'; new Function('return ' + c)();",
        "var c = '[' + '...[],'.repeat(1000000) + ']'; (function* () {}).constructor('yield ' + c)().next();",
        "var c = '0.' + '1'.repeat(300000); eval(c);",
        "var p = '.'.repeat(400); RegExp(p, 'iu').exec('b');",
        "var p = '.'.repeat(400); new RegExp(p, 'iu').exec('b');",
        "var p = '.'.repeat(400); new (/a/.constructor)(p, 'iu').exec('b');",
        "var p = '.'.repeat(400); var r = /a/; r.compile(p, 'iu'); r.exec('b');",
        "var p = '\\\\W'.repeat(400); new RegExp(new RegExp(p, 'iu')).exec('b');",
        "var c = '[' + '[],'.repeat(3000000) + ']'; try { eval(c); } catch (e) {} for (;;) {}",
        "var d = '0.' + '1'.repeat(300000); Math.floor(d);",
        "var d = '0.' + '1'.repeat(300000); Math.max(1, 2, d);",
        "var d = '0.' + '1'.repeat(300000); Math.pow(2, {valueOf: function () { return d; }});",
        "var d = '0.' + '1'.repeat(300000); isNaN(d);",
        "var d = '0.' + '1'.repeat(300000); isFinite(d);",
        "var p = 'a|'.repeat(250000); 'b'.match(p);",
        "var p = 'a|'.repeat(250000); 'b'.search(p);",
        "var p = 'a|'.repeat(400000); new RegExp(p).exec('b');",
        "var p = 'a|'.repeat(250000); [...'b'.matchAll({toString: function () { return p; }})];",
        "var r = new RegExp('.'.repeat(200), 'iu');",
        "var r = "
        "/........................................................................................................"
        "................................................................................................/iu;",
        "eval('var r = /' + '.'.repeat(200) + '/iu;');",
        "var f = Function('return [' + '...[],'.repeat(50000) + ']');",
    };
    int round = 0;
    for (const char* script : costly) {
        ExpectEndedWithinItsShare(QString::fromLatin1(script), QStringLiteral("weighed%1").arg(round++));
    }
}

// Every "/" of code is taken as the start of a regular expression's
// literal, weighed up to the next "/" outside a class on its line: honest
// code of divisions, comments and short patterns weighs little, however
// long, and a literal of 200 dots folded over all of Unicode weighs more than
// a step that may fall in a later run may, also behind a division or
// a "/" in a class; code of classes that never close weighs past every
// bound instead of being looked at again for each of its "/".
TEST(EngineLiterals, EachSlashMayBeginALiteral)
{
    const std::u16string dots(200, u'.');
    std::u16string minified;
    for (int i = 0; i < 20000; ++i) {
        minified += u"a.b.c/d.e;t=s.replace(/[,.]+/g,'')/2;// a/b.c\n";
    }
    std::u16string tangled;
    for (int i = 0; i < 200000; ++i) {
        tangled += u"/[";
    }
    const struct {
        std::u16string code;
        bool fits;
    } cases[] = {
        {u"var a = b / c / d; x = s.replace(/\\s+/g, ' ').split('/'); /^[a-z.]+$/i.test(x);", true},
        {minified, true},
        {u"var r = /^\\w+@\\w+$/iu;", true},
        {u"var r = /" + dots + u"/iu;", false},
        {u"var q = a / b; var r = /" + dots + u"/iu;", false},
        {u"var r = /[/]" + dots + u"/iu;", false},
        {u"var r = /" + dots + u"\n/iu;", true}, // a line ends it: no literal
        {tangled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.code.substr(0, 80)).toStdString());
        EXPECT_EQ(EngineLiteralsCost(c.code) <= kEngineDeferredStepCeiling, c.fits);
    }
}

// The guards answer for what they guard in every other way, and honest
// texts pass them with the engine's own results: a JSON text of 3 MB, an
// ordinary expression evaluated (a direct eval still sees its function's
// variables), a pattern of a few hundred characters, numbers and BigInts
// from strings, the constructors' prototypes, statics and subclasses.
TEST_F(ScriptProcessor, HonestTextsPassTheGuardsWithTheEnginesResults)
{
    processor.SetTimeLimit(20s);
    processor.SetBudget(ScriptBudget {1000ms});
    pclock::WorkScope work(60s);
    const struct {
        const char* script;
        const char16_t* value;
    } cases[] = {
        {"var r = JSON.parse('[' + '{\"a\":1.5,\"b\":\"text 123456\"},'.repeat(100000) + '{}]'); r.length + ' ' + "
         "r[7].a",
            u"100001 1.5"},
        {"(function () { var x = 3; return eval('x * 2 + 1'); })()", u"7"},
        // An older form's way of reading data: eval of an object literal
        // of 30,000 characters, whose texts hold the words only inside
        // others, makes no function.
        {"var d = eval('(' + JSON.stringify({rows: Array(1000).fill({room: 'classroom', kind: 'functional'})}) + ')'); "
         "d.rows.length + ' ' + d.rows[999].room",
            u"1000 classroom"},
        {"Function('a', 'b', 'return a + b')(2, 3)", u"5"},
        {"(0, eval)('typeof JSON')", u"object"},
        {"var e; try { eval('1 +'); } catch (x) { e = x.name; } e", u"SyntaxError"},
        {"Number('12.5') + Number() + Number(' 0x10 ') + new Number('3')", u"31.5"},
        {"Number({valueOf: function () { return '4'; }, toString: function () { return '5'; }})", u"4"},
        {"parseFloat('1.5e3x') + ' ' + Number.parseFloat('2') + ' ' + (Number.parseFloat === parseFloat)",
            u"1500 2 true"},
        {"Number.MAX_SAFE_INTEGER + ' ' + Number.isInteger(5) + ' ' + Number.name + Number.length",
            u"9007199254740991 true Number1"},
        {"((5).constructor === Number) + ' ' + (new Number(5) instanceof Number) + ' ' + typeof Number(5)",
            u"true true number"},
        {"String(BigInt('123456789012345678901234567890') * 2n) + ' ' + BigInt.asIntN(8, 255n)",
            u"246913578024691357802469135780 -1"},
        {"(1n).constructor === BigInt", u"true"},
        {"var p = '^(?:[A-Z][a-z]+[ -]?){1,8}\\\\d{2,5}(?:[.,]\\\\d+)?$'.repeat(6); new RegExp(p, 'i').source.length",
            u"276"},
        {"RegExp('a+', 'gi').test('xAAx') + ' ' + new RegExp(/x/g).flags + ' ' + new RegExp(/x/g, 'i').flags",
            u"true g i"},
        {"(/a/ instanceof RegExp) + ' ' + (RegExp.prototype.constructor === RegExp) + ' ' + RegExp.name",
            u"true true RegExp"},
        {"class R extends RegExp {} var r = new R('b'); (r instanceof R) + ' ' + r.test('abc')", u"true true"},
        {"'a,b;c'.split(/[,;]/).length + ' ' + 'xyx'.replace(new RegExp('x', 'g'), 'z')", u"3 zyz"},
        {"/(b)c/.exec('abc'); RegExp.$1 + RegExp.lastMatch", u"bbc"},
        {"var r = /a/; r.compile('b+', 'g'); r.source + r.flags + r.exec('abb')[0]", u"b+gbb"},
        {"var e; try { RegExp('('); } catch (x) { e = x.name; } e", u"SyntaxError"},
        {"var e; try { BigInt('1.5'); } catch (x) { e = x.name; } e", u"SyntaxError"},
        {"JSON.parse.length + JSON.parse.name + parseFloat.name", u"2parseparseFloat"},
        {"Math.round('2.5') + Math.max(1, '3', 2) + Math.hypot(3, '4') + Math.pow('2', 3) + Math.abs(new Number(-4))",
            u"23"},
        {"Math.max() + ' ' + Math.min(1) + ' ' + Math.max(1, 2, undefined) + ' ' + Math.pow(2)",
            u"-Infinity 1 NaN NaN"},
        {"Math.pow(2, 3, {valueOf: function () { throw 1; }}) + ' ' + Math.imul(3, '4') + ' ' + Math.atan2(0, 1)",
            u"8 12 0"},
        {"Math.max.length + Math.max.name + ' ' + Math.floor.length + Math.floor.name + ' ' + Math.atan2.length + ' ' "
         "+ isNaN.length + isNaN.name + ' ' + Object.keys(Math).length",
            u"2max 1floor 2 1isNaN 0"},
        {"isNaN('x') + ' ' + isFinite('12') + ' ' + isNaN() + ' ' + isFinite(null)", u"true true true true"},
        {"var e; try { Math.abs(1n); } catch (x) { e = x.name; } e", u"TypeError"},
        {"'abcb'.match('b').index + ' ' + 'abcb'.search('c') + ' ' + [...'abab'.matchAll('b')].length + ' ' + "
         "'x'.match({[Symbol.match]: function () { return 7; }}) + ' ' + 'a.b'.search({toString: function () { "
         "return '\\\\.'; }}) + ' ' + 'abc'.match().index + ' ' + 'AbA'.match(/a/gi).length",
            u"1 2 2 7 1 0 2"},
        {"String.prototype.match.length + String.prototype.matchAll.name + ' ' + 'a|b'.split('|').length",
            u"1matchAll 2"},
        {"/^[a-z]+$/i.test('abc') + ' ' + 'a/b'.split('/').length + ' ' + (6 / 2 / 3) + ' ' + /^\\w+$/iu.test('ab')",
            u"true 2 1 true"},
        {"Function('a', 'b', 'return Math.round(a * b) + Math.max(a, b);')(2.5, 3)", u"11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        int code = 0;
        EXPECT_EQ(Eval(QString::fromLatin1(c.script), &code), QString::fromUtf16(c.value));
        EXPECT_EQ(code, CScriptProcessor::kRunOk);
    }
    EXPECT_TRUE(host.problems.empty());
}

// Text reaches the engine and comes back as UTF-16: names, scripts and
// values outside code page 1252 and outside the basic plane survive.
TEST_F(ScriptProcessor, TextTravelsAsUtf16)
{
    const QString text = QStringLiteral("\u0141\u00f3d\u017a \U0001F600 \u4e2d");
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("\u0141\u00f3d\u017a"), false, &element);
    ASSERT_TRUE(processor.SetSlotText(element, ElementSlot::Value, text));
    EXPECT_EQ(
        Eval(QStringLiteral("\u0141\u00f3d\u017a.value + '|' + '\U0001F600'.length")), text + QStringLiteral("|2"));
    ASSERT_EQ(Run(QStringLiteral("\u0141\u00f3d\u017a.errorMsg = '\u00e9\U0001F431';")), CScriptProcessor::kRunOk);
    QString back;
    ASSERT_TRUE(processor.GetSlotString(element, ElementSlot::Value, back));
    EXPECT_EQ(back, text);
    ASSERT_TRUE(processor.GetSlotText(element, ElementSlot::Value, back, QStringLiteral("x")));
    EXPECT_EQ(back, text);
    ASSERT_TRUE(processor.GetSlotString(element, ElementSlot::ErrorMsg, back));
    EXPECT_EQ(back, QStringLiteral("\u00e9\U0001F431"));
    // An empty text is stored as null and reads back as "".
    ASSERT_TRUE(processor.SetSlotText(element, ElementSlot::Value, QString()));
    EXPECT_EQ(Eval(QStringLiteral("\u0141\u00f3d\u017a.value === null")), u"true");
    ASSERT_TRUE(processor.GetSlotText(element, ElementSlot::Value, back, QStringLiteral("x")));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_FALSE(processor.GetSlotString(element, ElementSlot::Value, back));
}

// A long value reaches the scripts without a copy of its characters, and
// the scripts read it whole; read back, it is the value again, or what the
// scripts made of it, also once the program's own text has gone and the
// engine has collected its garbage.
TEST_F(ScriptProcessor, LongValuesReachTheScriptsWithoutACopy)
{
    JS::RootedObject first(processor.Context());
    JS::RootedObject second(processor.Context());
    MakeElement(QStringLiteral("first"), false, &first);
    MakeElement(QStringLiteral("second"), false, &second);
    const auto value = [](char16_t letter) {
        QString text(1000000, QChar(letter));
        text[500000] = u'\u0141';
        text.back() = u'z';
        return text;
    };
    const int64_t before = engine_allocations::BytesHeld();
    for (char16_t letter = u'a'; letter <= u'h'; ++letter) {
        ASSERT_TRUE(processor.SetSlotText(first, ElementSlot::Value, value(letter)));
    }
    ASSERT_TRUE(processor.SetSlotText(second, ElementSlot::Value, value(u'b')));
    if (engine_allocations::Installed()) {
        // Nine values of a million characters, copied, take 9 MB at least.
        EXPECT_LT(engine_allocations::BytesHeld() - before, int64_t(1) << 20);
    }
    CScriptEngine::CollectAndMeasureHeap();
    EXPECT_EQ(Eval(QStringLiteral("first.value.length + ' ' + first.value.indexOf('\u0141') + ' ' + "
                                  "first.value.slice(-2) + ' ' + second.value.charAt(7)")),
        u"1000000 500000 hz b");
    ASSERT_EQ(Run(QStringLiteral("second.value = first.value; first.value += '!';")), CScriptProcessor::kRunOk);
    CScriptEngine::CollectAndMeasureHeap();
    QString back;
    ASSERT_TRUE(processor.GetSlotText(first, ElementSlot::Value, back, QStringLiteral("first")));
    EXPECT_EQ(back, value(u'h') + u'!');
    ASSERT_TRUE(processor.GetSlotText(second, ElementSlot::Value, back, QStringLiteral("second")));
    EXPECT_EQ(back, value(u'h'));
    // Bounded as every text read back.
    bool tooLarge = false;
    EXPECT_FALSE(processor.GetSlotText(second, ElementSlot::Value, back, QStringLiteral("second"), 999999, &tooLarge));
    EXPECT_TRUE(tooLarge);
}

// The element's properties live in its slots: scripts read and assign them,
// but freezing or redefining them changes nothing the program reads.
TEST_F(ScriptProcessor, ElementSlotsAreWhatScriptsSee)
{
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), false, &element);
    struct Case {
        const char* assigned;
        bool isInt;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {"7", true, 7, "7"},
        {"-3.0", true, -3, "-3"},
        {"7.5", false, 0, "7.5"},
        {"1e20", false, 0, "100000000000000000000"},
        {"'7'", false, 0, "7"},
        {"null", false, 0, ""},
        {"undefined", false, 0, ""},
        {"true", false, 0, "true"},
        {"[1, 2]", false, 0, "1,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assigned);
        ASSERT_EQ(Run(QStringLiteral("e.changedVal = %1; Object.freeze(e);").arg(QString::fromUtf8(c.assigned))),
            CScriptProcessor::kRunOk);
        int number = -1;
        EXPECT_EQ(processor.GetSlotInt(element, ElementSlot::ChangedVal, number), c.isInt);
        EXPECT_EQ(number, c.number);
        QString text;
        EXPECT_TRUE(processor.GetSlotText(element, ElementSlot::ChangedVal, text, QStringLiteral("e")));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    ASSERT_TRUE(processor.SetSlot(element, ElementSlot::Empty, JS::Int32Value(1)));
    EXPECT_EQ(Eval(QStringLiteral("e._empty")), u"1");
    EXPECT_EQ(Eval(QStringLiteral("(function () { try { Object.defineProperty(e, 'value', {value: 1}); "
                                  "return 'redefined'; } catch (x) { return x.name; } })()")),
        u"TypeError");
    EXPECT_EQ(Eval(QStringLiteral("'scale' in e")), u"false");
    EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems.front()).toStdString();
    // A getter is no own data property: it is not run.
    ASSERT_EQ(Run(QStringLiteral("Object.defineProperty(this, 'g', {get: function () { while (true) {} }});")),
        CScriptProcessor::kRunOk);
    JS::RootedObject g(processor.Context());
    EXPECT_FALSE(processor.GetOwnObjectProperty(processor.Global(), QStringLiteral("g"), &g));
}

// A value whose conversion to text runs away is ended by the time limit and
// reported under the owner's name.
TEST_F(ScriptProcessor, ConvertingAValueIsTimed)
{
    processor.SetTimeLimit(300ms);
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), false, &element);
    ASSERT_EQ(Run(QStringLiteral("e.value = {toString: function () { while (true) {} }};")), CScriptProcessor::kRunOk);
    QString text = QStringLiteral("before");
    EXPECT_FALSE(processor.GetSlotText(element, ElementSlot::Value, text, QStringLiteral("total")));
    EXPECT_TRUE(text.isEmpty());
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].source, Source::Value);
    EXPECT_EQ(host.problems[0].name, u"total");
}

// A value's toString that leaves a promise rejected is told under the
// element whose value was read, not under the next script that runs.
TEST_F(ScriptProcessor, RejectionWhileConvertingAValueIsToldUnderTheElement)
{
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), false, &element);
    ASSERT_EQ(Run(QStringLiteral("e.value = {toString: function () { Promise.reject(new Error('in toString')); "
                                 "return 'text'; }};")),
        CScriptProcessor::kRunOk);
    QString text;
    EXPECT_TRUE(processor.GetSlotText(element, ElementSlot::Value, text, QStringLiteral("total")));
    EXPECT_EQ(text, u"text");
    ASSERT_EQ(Run(QStringLiteral("var next = 1;"), QStringLiteral("next")), CScriptProcessor::kRunOk);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::Rejection);
    EXPECT_EQ(host.problems[0].source, Source::Value);
    EXPECT_EQ(host.problems[0].name, u"total");
    EXPECT_TRUE(host.problems[0].message.contains(QStringLiteral("in toString")))
        << host.problems[0].message.toStdString();
}

// Promise jobs run after their script, within its limit: a job that runs
// away counts against the script.
TEST_F(ScriptProcessor, PromiseJobsRunAfterTheirScript)
{
    ASSERT_EQ(Run(QStringLiteral("var done = 0; Promise.resolve(2).then(function (v) { done = v; });"
                                 "(async function () { await null; done += 1; })();")),
        CScriptProcessor::kRunOk);
    EXPECT_EQ(Eval(QStringLiteral("done")), u"3");
    processor.SetTimeLimit(300ms);
    const QString later = QStringLiteral("Promise.resolve().then(function () { while (true) {} });");
    EXPECT_EQ(Run(later, QStringLiteral("later")), CScriptProcessor::kTimedOut);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].kind, Kind::TimeLimit);
    EXPECT_EQ(host.problems[0].name, u"later");
    for (int run = 2; run <= CScriptProcessor::kOverrunsToBlock; ++run) {
        EXPECT_EQ(Run(later, QStringLiteral("later")), CScriptProcessor::kTimedOut) << run;
    }
    EXPECT_TRUE(host.problems.back().blocked);
    EXPECT_EQ(Run(later, QStringLiteral("later")), CScriptProcessor::kNotRun);
    EXPECT_EQ(Eval(QStringLiteral("done")), u"3");
}

// A promise that the run leaves rejected with no handler is reported as a
// run problem of the script that left it, with the reason's message; one
// that gets a handler before the run ends is not. Either way the run
// succeeds and what the script assigned stands.
TEST_F(ScriptProcessor, UnhandledRejectionsAreReportedWithoutFailingTheRun)
{
    struct Case {
        const char* name;
        const char* script;
        const char* message; // what the one report's message holds; null: no report
        int line;
    };
    const Case cases[] = {
        {"rejected", "e.value = 7;\nPromise.reject(new Error('refused'));", "refused", 2},
        {"async throw", "e.value = 7;\n(async function () {\n  await null;\n  throw new Error('late');\n})();", "late",
            4},
        {"no error object", "e.value = 7; Promise.reject(42);", "42", 0},
        {"then without catch", "e.value = 7; Promise.reject(new Error('chained')).then(function () {});", "chained", 1},
        {"caught at once", "e.value = 7; Promise.reject(new Error('x')).catch(function () {});", nullptr, 0},
        {"caught in a later job",
            "e.value = 7; var p = Promise.reject(new Error('x'));"
            "Promise.resolve().then(function () { return null; }).then(function () { p.catch(function () {}); });",
            nullptr, 0},
        {"async caught", "e.value = 7; (async function () { throw new Error('x'); })().catch(function () {});", nullptr,
            0},
        {"resolved", "e.value = 7; Promise.resolve(1).then(function (v) { return v + 1; });", nullptr, 0},
    };
    JS::RootedObject element(processor.Context());
    MakeElement(QStringLiteral("e"), true, &element);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.problems.clear();
        ASSERT_EQ(Run(QStringLiteral("e.value = 1; e.changedVal = 0;")), CScriptProcessor::kRunOk);
        EXPECT_EQ(Run(QString::fromUtf8(c.script), QString::fromUtf8(c.name)), CScriptProcessor::kRunOk);
        EXPECT_EQ(Eval(QStringLiteral("e.value + '/' + e.changedVal + '/' + e._empty")), u"7/1/0");
        if (!c.message) {
            EXPECT_TRUE(host.problems.empty()) << DescribeScriptProblem(host.problems[0]).toStdString();
            continue;
        }
        ASSERT_EQ(host.problems.size(), 1u);
        const ScriptProblem& problem = host.problems[0];
        EXPECT_EQ(problem.kind, Kind::Rejection);
        EXPECT_EQ(problem.source, Source::Calculation);
        EXPECT_EQ(problem.name, QString::fromUtf8(c.name));
        EXPECT_TRUE(problem.message.contains(QString::fromUtf8(c.message))) << problem.message.toStdString();
        if (c.line > 0) {
            EXPECT_EQ(problem.line, c.line);
        }
        EXPECT_TRUE(DescribeScriptProblem(problem).startsWith(
            QStringLiteral("Unhandled promise rejection in the calculation of '%1'").arg(QString::fromUtf8(c.name))))
            << DescribeScriptProblem(problem).toStdString();
        // Told once per script and message while the document is open.
        EXPECT_EQ(Run(QString::fromUtf8(c.script), QString::fromUtf8(c.name)), CScriptProcessor::kRunOk);
        EXPECT_EQ(host.problems.size(), 1u);
    }
}

TEST_F(ScriptProcessor, HooksAreCalledOnlyWhenDefined)
{
    EXPECT_EQ(processor.CallHook(QStringLiteral("dataUpdated")), CScriptProcessor::kNotRun);
    ASSERT_EQ(Run(QStringLiteral("var seen = []; function dataUpdated(a) { seen.push(a === null); }"
                                 "var renderInstance = 5;")),
        CScriptProcessor::kRunOk);
    EXPECT_EQ(processor.CallHook(QStringLiteral("dataUpdated")), CScriptProcessor::kRunOk);
    EXPECT_EQ(processor.CallHook(QStringLiteral("renderInstance")), CScriptProcessor::kNotRun);
    EXPECT_EQ(Eval(QStringLiteral("seen.join()")), u"true");
    ASSERT_EQ(Run(QStringLiteral("dataUpdated = function () { throw new Error('hook'); };")), CScriptProcessor::kRunOk);
    EXPECT_EQ(processor.CallHook(QStringLiteral("dataUpdated")), CScriptProcessor::kRunFailed);
    ASSERT_EQ(host.problems.size(), 1u);
    EXPECT_EQ(host.problems[0].source, Source::Hook);
    EXPECT_EQ(host.problems[0].name, u"dataUpdated");
}

// Each processor has its own global: what one defines the other never sees.
TEST_F(ScriptProcessor, GlobalsAreIsolated)
{
    CScriptProcessor other;
    ASSERT_TRUE(other.InitEngine(&host));
    ASSERT_EQ(Run(QStringLiteral("var secret = 42; Object.prototype.leak = 1;")), CScriptProcessor::kRunOk);
    JSContext* cx = other.Context();
    JS::RootedValue result(cx);
    ASSERT_EQ(other.Run(nullptr, QStringLiteral("typeof secret + ' ' + typeof ({}).leak"), Source::Internal,
                  QStringLiteral("other"), CScriptProcessor::kExecute, &result),
        CScriptProcessor::kRunOk);
    QString text;
    ASSERT_TRUE(other.ValueToText(result, text));
    EXPECT_EQ(text, u"undefined undefined");
    EXPECT_EQ(Eval(QStringLiteral("secret")), u"42");
}

TEST_F(ScriptProcessor, InitAndShutdownAreCounted)
{
    EXPECT_TRUE(processor.InitEngine(&host));
    processor.ShutdownEngine();
    EXPECT_TRUE(processor.IsRunning());
    EXPECT_EQ(Eval(QStringLiteral("'still'")), u"still");
    processor.ShutdownEngine();
    EXPECT_FALSE(processor.IsRunning());
    EXPECT_EQ(Run(QStringLiteral("1")), CScriptProcessor::kNotRun);
}

// The engine has one context, on the thread that made it.
TEST_F(ScriptProcessor, OtherThreadsGetNoEngine)
{
    bool started = true;
    std::thread([&started] {
        CScriptProcessor elsewhere;
        started = elsewhere.InitEngine(nullptr);
    }).join();
    EXPECT_FALSE(started);
}

} // namespace

// A problem is remembered and handed on as it is told, cut: a script that
// throws a different error of 100,000 letters at each run (one a record of
// an export) leaves a few thousand characters of each, and the same error
// again is told once.
TEST_F(ScriptProcessor, ARememberedProblemIsKeptCut)
{
    for (int run = 0; run < 3; ++run) {
        Run(QStringLiteral("throw new Error('%1'.repeat(100000));").arg(QChar(u'a' + run)));
    }
    ASSERT_EQ(host.problems.size(), 3u);
    for (const ScriptProblem& problem : host.problems) {
        EXPECT_LE(problem.message.size(), kMostToldCharacters + 3);
        EXPECT_GT(problem.message.size(), 100);
    }
    Run(QStringLiteral("throw new Error('a'.repeat(100000));"));
    Run(QStringLiteral("throw new Error('b'.repeat(100000));"));
    EXPECT_EQ(host.problems.size(), 3u);
}
