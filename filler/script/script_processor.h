// The script processor of one document: a global object of its own, in its
// own realm of the process's one engine (script_engine.h), and the
// operations that the document's script glue (document_scripts.h) builds the
// script object model with.
//
// Text goes to the engine and comes back as UTF-16, unchanged. Every run is
// bounded by the engine's limits and by this processor's time limit; a run
// that passes its time is ended and told. A script that passes its whole
// time in kOverrunsToBlock of its last kRunsWatched runs (most of them)
// shows itself endless: it is told by name and not run again while the
// processor lives; one whose runs mostly end in time is an honest script
// that waited (a busy step) and goes on running. Runs made while overruns
// are not counted (the opening's, see CountOverruns) end as any other but
// count for neither. A script that passes its memory ceiling is not run
// again at once. Compile and run errors go to the host, once per
// script and message.
//
// The processor's budget (ScriptBudget) bounds the script time of one piece of
// work (a commit with its calculations, an open), by the script thread's time
// as pclock::RunTime counts a run, and the memory all runs hold. One run may
// take at most three quarters of what the piece of work has left, so that a
// script that never ends leaves time to the scripts after it: the run that the
// work's bound ends is the runaway, and it alone counts an overrun as one past
// its own limit does. A script that overran among its last kRunsWatched runs is
// on probation: a run of it may take an eighth of the work's budget, or twice
// its longest run in time, whichever is more, so that a script that runs away
// now and then costs each piece of work little, while an honest slow one keeps
// the time it needs. A script whose runs have all ended in time has the same
// limit from its record: a run past it is told and counts no overrun, and the
// script's next run has the work's share, so that one that honestly takes
// longer than it used to keeps its time from then on, while a first runaway
// keeps the window from its turn no longer than a runaway on probation does.
// Once the work has too little left, the scripts still to come in it are not
// run (told once per piece of work, naming the calculations left out where the
// caller holds the notice until its scripts are done) and run again with the
// next piece of work; nothing ends the document's scripts for good but their
// memory: past it the processor stops, that is told once, the global with
// everything the scripts kept goes, and every later operation does nothing
// (IsRunning is false).
//
// Texts the program reads back from the scripts (a value, an error text) are
// bounded too: a string longer than the bound asked for is not copied.
//
// All operations must be called on the thread that made the engine's
// context (the GUI thread). Objects handed in and out are rooted by the
// caller (JS::Rooted on Context()).
#pragma once

#include "filler/script/script_engine.h"
#include "filler/script/script_host.h"

// The engine's headers use "slots" as a name, which is one of Qt's keywords.
#pragma push_macro("slots")
#undef slots
#include <jsapi.h>
#pragma pop_macro("slots")

#include <QHash>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

// The classes of the script object model.
enum class ScriptClass {
    Datarow, // the "datarow" object; one reserved slot for the document's glue
    Element, // an element object; its properties are kept in reserved slots
};

// The reserved slots of an Element object, each shown to scripts as an
// accessor property of that name (value, changedVal, _empty, errorMsg,
// scale). Scripts read and assign them like plain properties, but cannot
// freeze, redefine or delete them, so the program always reads and writes
// what they hold. Read is the program's alone: set true whenever a script
// reads the element's value or its "_empty".
enum class ElementSlot : uint32_t { Value = 0, ChangedVal, Empty, ErrorMsg, Scale, Read, Count };

class CScriptProcessor {
public:
    // Run results. 2 and 3 are the compile and run failures; a run ended by
    // the time limit gives 4; a script that is not run (no engine, or ended
    // by the time limit before) gives 5.
    enum RunResult : int {
        kRunOk = 0,
        kCompileFailed = 2,
        kRunFailed = 3,
        kTimedOut = 4,
        kNotRun = 5,
        kMemoryPassed = 6, // ended for passing the document memory ceiling
    };
    // Run modes: 0 compiles only; 1 and 2 compile and run (the compiled
    // script is left to the garbage collector either way).
    enum RunMode : int { kCompileOnly = 0, kExecute = 1, kExecuteOnce = 2 };
    // Property attributes: a plain enumerable property, or one that scripts
    // can assign but not delete or redefine (kFixed), or neither (kConstant).
    enum Attributes : unsigned {
        kPlain = JSPROP_ENUMERATE,
        kFixed = JSPROP_ENUMERATE | JSPROP_PERMANENT,
        kConstant = JSPROP_ENUMERATE | JSPROP_PERMANENT | JSPROP_READONLY
    };

    static constexpr std::chrono::milliseconds kDefaultTimeLimit {5000};
    // How many of a script's last kRunsWatched runs that each pass their
    // whole time make it endless (blocked): most of them.
    static constexpr int kRunsWatched = 3;
    static constexpr int kOverrunsToBlock = 2;
    // The characters of the script texts whose compiled scripts the
    // processor keeps to run again; past them, a text is compiled at each
    // run.
    static constexpr qsizetype kCompiledCharsKept = qsizetype(1) << 20;
    // No bound on the length of a text read back.
    static constexpr size_t kAnyLength = std::numeric_limits<size_t>::max();

    CScriptProcessor();
    // Shuts the engine down when it still runs.
    virtual ~CScriptProcessor();

    CScriptProcessor(const CScriptProcessor&) = delete;
    CScriptProcessor& operator=(const CScriptProcessor&) = delete;

    // Counts the calls; the first gives the processor its global object in a
    // realm of its own with the standard classes. Problems go to the host
    // (which may be null). False when the engine cannot be started (no
    // runtime in this process, another thread, no memory); the processor
    // is then shut down again.
    bool InitEngine(IScriptHost* host);
    // Undoes one InitEngine; the last lets the global go (its roots are
    // reset, and the garbage collector may take it).
    void ShutdownEngine();
    bool IsRunning() const { return m_cx != nullptr; }

    JSContext* Context() const { return m_cx; }
    JS::HandleObject Global() const { return m_global; }

    // The limit of one run (kDefaultTimeLimit unless set).
    void SetTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    std::chrono::milliseconds GetTimeLimit() const { return m_timeLimit; }
    // What the document's runs have grown the heap by and left it holding,
    // as the document memory ceiling counts it.
    int64_t HeldMemoryBytes() const { return m_memory.held; }
    // The budget of the runs (unbounded time unless set).
    void SetBudget(const ScriptBudget& budget);
    const ScriptBudget& GetBudget() const { return m_budget; }
    // Whether the memory budget stopped the processor.
    bool IsStopped() const { return m_stopped; }
    // The clock the runs' time is read from: unless set (a test moves its
    // own), the script thread's CPU time with the wall clock, counted as
    // pclock::RunTime counts a run, as the watchdog that ends a run under
    // way counts it.
    using Clock = std::function<std::chrono::nanoseconds()>;
    void SetClock(Clock clock);
    // The script time of the current piece of work so far.
    std::chrono::nanoseconds WorkTimeSpent() const { return m_work; }
    // How many texts this processor has compiled (a text run again from
    // what was kept is not counted again).
    uint64_t CompileCount() const { return m_compileCount; }
    // Whether a run that passes its time counts toward blocking its script
    // (true unless set; the opening's runs do not count).
    void CountOverruns(bool count) { m_countOverruns = count; }
    // While held, the notice that the piece of work had no time left for
    // the scripts still to come waits, and the calculations left out (not
    // run, or ended for want of time) are collected; TellHeldBusyNotice
    // tells it once, naming them.
    void HoldBusyNotice();
    void TellHeldBusyNotice();

    // Compiles the text (named after `name` for the engine's messages, line
    // 1) and, unless mode is kCompileOnly, runs it (a text run before is not
    // compiled again: the processor keeps what it compiled for runs, up to
    // kCompiledCharsKept characters of their texts): with the global as
    // scope when `scope` is null or the global, else with `scope` as the
    // innermost object of the environment chain. Clears a pending exception
    // first. Pending promise jobs run afterwards within the same limit.
    int Run(JS::HandleObject scope, const QString& text, ScriptProblem::Source source, const QString& name, int mode,
        JS::MutableHandleValue result);
    int Run(JS::HandleObject scope, const QString& text, ScriptProblem::Source source, const QString& name, int mode);
    // Calls the global function of that name with the argument null when
    // the form's scripts defined one; kNotRun when there is none.
    int CallHook(const QString& name);

    // A new object of the class, defined on `parent` (the global when null)
    // under the name with the attributes.
    bool NewObject(JS::HandleObject parent, const QString& name, ScriptClass cls, unsigned attributes,
        JS::MutableHandleObject object);
    // A new empty array, defined on `parent` under the name.
    bool NewArray(JS::HandleObject parent, const QString& name, unsigned attributes, JS::MutableHandleObject array);
    // A new array kept in the Datarow object's reserved slot, where no
    // script can reach it: the glue's own list of the element objects.
    bool NewElementList(JS::HandleObject datarow, JS::MutableHandleObject list);
    bool GetElementList(JS::HandleObject datarow, JS::MutableHandleObject list);
    // Whether the object is of the class.
    static bool IsOfClass(JSObject* object, ScriptClass cls);

    // Defines the property (replacing a configurable one of that name).
    bool DefineProperty(JS::HandleObject object, const QString& name, JS::HandleValue value, unsigned attributes);
    // The same with a string value (null for an empty text).
    bool DefineStringProperty(JS::HandleObject object, const QString& name, const QString& text, unsigned attributes);
    bool DefineElementAt(JS::HandleObject array, uint32_t index, JS::HandleObject value, unsigned attributes);
    // Defines the slot properties of an Element object, fixed: "value",
    // "changedVal", "_empty", "errorMsg", and for a number element "scale";
    // assigning "value" of a number element goes through AssignNumber,
    // assigning any other property keeps the value as it is.
    bool DefineElementProperties(JS::HandleObject element, bool number);

    // What assigning "value" of a number element does: the value converted
    // to a number (a failure sets "_empty" and fails, leaving the exception
    // pending), "_empty" set for null and for what is not a number, the
    // number rounded half up to "scale" places, "changedVal" set.
    static bool AssignNumber(JSContext* cx, JS::HandleObject element, JS::HandleValue value);
    // The same from the program: false (nothing pending) when it fails.
    bool AssignNumber(JS::HandleObject element, JS::HandleValue value);

    // Slots of Element objects. Texts are stored as strings, the empty text
    // as null.
    bool SetSlot(JS::HandleObject element, ElementSlot slot, const JS::Value& value);
    bool SetSlotText(JS::HandleObject element, ElementSlot slot, const QString& text);
    // An integer (a double with an integral value counts); anything else
    // gives 0 and false.
    bool GetSlotInt(JS::HandleObject element, ElementSlot slot, int& number);
    // A number, whatever its value (NaN and the infinities too); anything
    // else gives 0 and false.
    bool GetSlotNumber(JS::HandleObject element, ElementSlot slot, double& number);
    // A string; anything else empties the text and gives false, and so does
    // a string of more than maxChars code units (`tooLarge` set when given).
    bool GetSlotString(JS::HandleObject element, ElementSlot slot, QString& text, size_t maxChars = kAnyLength,
        bool* tooLarge = nullptr);
    // null and undefined give ""; anything else is converted to a string by
    // the engine, which may run a script's toString: within the time limit,
    // and a problem is reported under Source::Value and `owner`. A string of
    // more than maxChars code units is not copied: false, with `tooLarge`
    // set when given.
    bool GetSlotText(JS::HandleObject element, ElementSlot slot, QString& text, const QString& owner,
        size_t maxChars = kAnyLength, bool* tooLarge = nullptr);

    // What the slot holds, as it is (undefined for what is no element):
    // no script runs.
    JS::Value GetSlot(JS::HandleObject element, ElementSlot slot) const;

    // Whether the slot holds the very text given, as it was handed to the
    // scripts (a long text they left as it was): nothing is read or copied.
    bool SlotHoldsText(JS::HandleObject element, ElementSlot slot, const QString& text) const;

    // The object at the index of the array; false when it is no object.
    bool GetElementAt(JS::HandleObject array, uint32_t index, JS::MutableHandleObject object);
    // The object held by the object's own data property of that name;
    // false when there is none. Runs no script (no getter is called).
    bool GetOwnObjectProperty(JS::HandleObject object, const QString& name, JS::MutableHandleObject value);
    // A string value as text; anything else gives "" and false, and so
    // does a string of more than maxChars code units (with `tooLarge` set
    // when given).
    bool ValueToText(JS::HandleValue value, QString& text, size_t maxChars = kAnyLength, bool* tooLarge = nullptr);
    // The length in code units of a string value (0 for anything else).
    static size_t TextLength(JS::HandleValue value);

    // Blocks the script whose key (its text; a hook's call) has that hash
    // (scriptwire::ScriptKeyHash): it is not run again while the processor
    // lives. The program blocks so a script whose process it had to end.
    void BlockScript(quint64 keyHash);
    // The scripts this processor blocked since the last call, by their key's
    // hash: a later process is given them (BlockScript).
    QList<quint64> TakeNewlyBlocked();

    // Called as the outermost run of any processor starts (`limit` its time)
    // and as it ends (`limit` zero): where the script process tells which
    // script runs, by its key's hash (scriptwire::ScriptKeyHash; a kept
    // script's hash is kept with it, not made again at each run).
    using RunWatcher
        = void (*)(ScriptProblem::Source source, const QString& name, quint64 keyHash, std::chrono::milliseconds limit);
    static void SetRunWatcher(RunWatcher watcher);

    // Reports the pending exception of a failed job or operation under the
    // source and name (once per script and message), and clears it.
    void ReportPendingException(
        ScriptProblem::Kind kind, ScriptProblem::Source source, const QString& name, const QString& scriptKey);

    // Called by the engine when a promise of this processor's realm is
    // rejected with no handler (`handled` false) or gets a handler after
    // such a rejection (`handled` true). A run that ends with promises still
    // rejected and unhandled reports each (Kind::Rejection) under the run's
    // source and name, with the rejection reason's message, and still
    // succeeds. A handler attached before the run ends (in its script or its
    // jobs) leaves nothing to report.
    void TrackRejection(JS::HandleObject promise, bool handled);

private:
    class TimedRun;
    class CompiledScripts;
    // Which bound set the armed run's limit: its own (or its probation's),
    // what its piece of work has left, or the record of its runs in time.
    enum class Bound { Run, Work, Record };

    // The runs' own bodies; the public operations release what a stopped
    // processor held once they are done.
    int RunScript(JS::HandleObject scope, const QString& text, ScriptProblem::Source source, const QString& name,
        int mode, JS::MutableHandleValue result);
    int CallHookFunction(const QString& name);
    bool GetSlotTextRun(JS::HandleObject element, ElementSlot slot, QString& text, const QString& owner,
        size_t maxChars, bool* tooLarge);
    // The time the next run (of the script, when its key is given) may take
    // and the bound that gives it; zero when the piece of work has too
    // little left.
    std::chrono::milliseconds TimeLeft(Bound& bound, const QString& scriptKey = {});
    // Starts the account of a new piece of work when the thread is at
    // another one than the last run was.
    void FollowWork();
    // Whether the processor stopped, or the run is left out because its
    // piece of work has too little time left (told once per piece of work);
    // then nothing runs.
    bool SkippedBeforeRun(ScriptProblem::Source source, const QString& name);
    // Marks the processor stopped (past its memory) and tells it once; what
    // it holds goes when the outermost operation ends (ReleaseIfStopped).
    void Stop(ScriptProblem::Source source, const QString& name);
    // Lets the global of a stopped processor go, when no run is under way.
    void ReleaseIfStopped();
    // Whether the document's scripts hold their ceiling already: then the
    // processor stops, and that is told once.
    bool RefusedAtMemoryCeiling(ScriptProblem::Source source, const QString& name, const QString& scriptKey);
    // Ends a failed run: reports the time limit (and blocks the script) or
    // the pending exception.
    int RunFailed(int code, ScriptProblem::Kind kind, ScriptProblem::Source source, const QString& name,
        const QString& scriptKey);
    void Report(const ScriptProblem& problem, const QString& scriptKey);
    // A run of the script ended on its own: it counts as a run in time.
    void RanToTheEnd(const QString& scriptKey);
    // A run of the script passed its whole time: whether it is endless now.
    bool Overran(const QString& scriptKey);
    // Ends a run: its failure reported, the promise jobs it left run.
    int FinishRun(bool ok, ScriptProblem::Source source, const QString& name, const QString& scriptKey);
    // Reports the promises that the run left rejected with no handler, and
    // forgets them.
    void ReportUnhandledRejections(ScriptProblem::Source source, const QString& name, const QString& scriptKey);

    int m_useCount = 0;
    JSContext* m_cx = nullptr;
    JS::PersistentRootedObject m_global;
    IScriptHost* m_host = nullptr;
    // Promises rejected with no handler during the current run (made with
    // the engine, dropped when it stops).
    std::unique_ptr<JS::PersistentRootedObjectVector> m_unhandled;
    // The scripts compiled for runs, kept to run again (made with the
    // engine, dropped when it stops).
    std::unique_ptr<CompiledScripts> m_compiled;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    CScriptEngine::MemoryAccount m_memory;
    ScriptBudget m_budget = ScriptBudget::Unbounded();
    Clock m_clock;
    // Whether m_clock is one a test set (its time alone counts).
    bool m_clockSet = false;
    // The script time of the current piece of work, and which one it is:
    // the thread's work serial, or where no work is timed the turn of the
    // window's event loop.
    std::chrono::nanoseconds m_work {};
    uint64_t m_workSerial = 0;
    uint64_t m_workTurn = 0;
    // Whether a run given what was left was ended: the work has no time
    // left for scripts.
    bool m_workSpent = false;
    bool m_workSkipTold = false;
    Bound m_armedBound = Bound::Run;
    std::chrono::milliseconds m_armedLimit {};
    // The outermost run under way (it knows how long it has taken).
    const TimedRun* m_armedRun = nullptr;
    bool m_stopped = false;
    // Scripts with a run that passed its whole time among their last
    // kRunsWatched, by their text: one bit a run, the latest lowest, set for
    // an overrun.
    QHash<QString, unsigned> m_overruns;
    // The longest run of each script that ended in time (as the
    // processor's clock read it), and the script whose outermost run under
    // way ended in time.
    QHash<QString, std::chrono::nanoseconds> m_inTime;
    QString m_endedInTime;
    // Scripts whose last run passed the limit their record gave: their next
    // run has the work's share.
    QSet<QString> m_owedShare;
    bool m_countOverruns = true;
    uint64_t m_compileCount = 0;
    // The busy notice held (HoldBusyNotice), whether it is due, and the
    // calculations left out meanwhile.
    bool m_holdBusy = false;
    bool m_busyDue = false;
    ScriptProblem m_heldBusy;
    QStringList m_leftOut;
    // Scripts found endless or past their memory, by their text: never run
    // again; and those the program blocked, by their key's hash.
    QSet<QString> m_blocked;
    QSet<quint64> m_blockedHashes;
    QList<quint64> m_newlyBlocked;
    void Block(const QString& scriptKey);
    // Whether the script is blocked; `keyHash` is its key's hash, read only
    // while some are blocked by their hash (KeyHashNeeded).
    bool Blocked(const QString& scriptKey, quint64 keyHash) const;
    // Whether a run needs its key's hash: a watcher is told it, or scripts
    // are blocked by it.
    bool KeyHashNeeded() const;
    // Problems already told: script text, kind and message as told (cut).
    QSet<QString> m_reported;
};
