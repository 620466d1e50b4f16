// The process's one JavaScript engine (SpiderMonkey).
//
// The engine is initialised once per process (CScriptRuntime, made in main
// before anything else and destroyed last). It has one JSContext, on the GUI
// thread, made by the first processor that starts (CScriptProcessor::InitEngine)
// and destroyed when the runtime ends, after every processor's roots are gone.
// Every document has its own global object in its own realm on that context.
//
// Limits that hold for every script of every document:
// - a GC heap ceiling for all documents together (kHeapCeilingBytes);
// - a memory ceiling for each run (kRunMemoryCeilingBytes): how far what the
//   engine holds may grow while the run goes on, its GC heap and the blocks
//   it takes from the C library (array buffer and typed array storage,
//   strings' characters) together; a run that passes it is ended as the
//   watchdog ends a run past its time;
// - a memory ceiling for all runs of one document together (its account's
//   ceiling, kDocumentMemoryCeilingBytes unless the document sets another):
//   what the document's earlier runs left the engine holding counts against
//   each later run, so that many scripts that each keep less than the run
//   ceiling cannot together fill the memory. WebAssembly, whose memories
//   the engine maps outside both, is switched off (forms have no use for
//   it). What the engine holds is counted as it allocates and frees
//   (engine_allocations.h), so that a check costs the same however long
//   the program has run; it is checked between the script's steps, and each
//   allocation of a megabyte or more that the engine asks for while a run
//   goes on is checked before it is made: one that would pass a ceiling is
//   refused, which ends the run, so that a single call (a string of a
//   thousand million characters made whole, an array grown to as many
//   elements) never takes the memory first;
// - a native stack quota, so that endless recursion ends as the engine's
//   "too much recursion" error instead of a crash;
// - a watchdog: an interrupt callback and a timer thread that requests the
//   interrupt when one run passes its time limit, which ends the run. The
//   limit counts as pclock::RunTime counts a run: the wall clock while the
//   script thread has a fair share of a processor, so that a program busy
//   beside it does not stretch the window's wait, and never faster than a
//   least share of its CPU time, so that a machine far busier never ends an
//   honest run early.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

struct JSContext;
class CScriptProcessor;

// The memory all runs of one document may hold together, unless its budget
// says otherwise.
inline constexpr int64_t kDefaultDocumentMemoryBytes = int64_t(512) << 20;

// What the runs of one document's processor may take. Zero durations bound
// nothing.
struct ScriptBudget {
    // The script thread's time (as pclock::RunTime counts it) the scripts
    // may take within one piece of work (a commit with its calculations, an
    // open): the outermost pclock::WorkScope on the thread, or, where no
    // work is timed, the runs that follow one another without the window's
    // event loop between. It bounds that piece of work only; the next one
    // has it whole again.
    std::chrono::milliseconds busy {1000};
    // The memory the runs may hold together: the engine's objects, strings
    // and buffers.
    int64_t memoryBytes = kDefaultDocumentMemoryBytes;

    // No bound on time, the engine's document ceiling on memory.
    static ScriptBudget Unbounded() { return ScriptBudget {std::chrono::milliseconds(0)}; }
};

class CScriptRuntime {
public:
    // JS_Init. Only one runtime may exist in a process, and only once.
    CScriptRuntime();
    // Shuts down every processor still running (their roots go first),
    // destroys the context and the watchdog thread, then JS_ShutDown. A
    // process that calls exit() while the runtime lives has the same done
    // on its way out.
    ~CScriptRuntime();

    CScriptRuntime(const CScriptRuntime&) = delete;
    CScriptRuntime& operator=(const CScriptRuntime&) = delete;

    // Whether JS_Init succeeded.
    bool IsInitialized() const { return m_initialized; }

private:
    // What the destructor does, once per process.
    static void ShutDown();

    bool m_initialized = false;
};

// The engine behind the processors; used by CScriptProcessor.
class CScriptEngine {
public:
    // All documents' GC heap together.
    static constexpr uint32_t kHeapCeilingBytes = 128u << 20;
    // How far one run may grow what the engine holds: its objects and the
    // storage of strings, array buffers and typed arrays together.
    static constexpr int64_t kRunMemoryCeilingBytes = int64_t(256) << 20;
    // How far all runs of one document together may grow what the engine
    // holds, unless the document's account says otherwise.
    static constexpr int64_t kDocumentMemoryCeilingBytes = kDefaultDocumentMemoryBytes;
    // Native stack the scripts may use below the point where the context was
    // made; the GUI thread's stack is several times larger.
    static constexpr size_t kNativeStackQuotaBytes = size_t(1) << 20;

    // The one context, made on first use; null when no runtime is
    // initialised, when the context cannot be made, or when called from
    // another thread than the one that made it.
    static JSContext* AcquireContext();
    // The file where the engine keeps its own library code compiled, read
    // when the context is made instead of compiling that code again (most
    // of the engine's start). A stale or damaged file is refused and
    // replaced. Empty (the default): compiled at every start, nothing saved.
    static void SetLibraryCacheFile(const std::string& path);
    // The context when it exists (and this is its thread), else null.
    static JSContext* ExistingContext();
    // Has the engine settle its time zone (from TZ) and read the files that
    // needs (the zone's rules): a date made and written out, in a global of
    // its own whose classes come only as that code names them, let go again.
    // False when the context cannot be made or the code fails.
    static bool SettleTimeZone();

    // Processors register while their engine runs, so that the runtime can
    // shut them down before the context goes.
    static void Register(CScriptProcessor* processor);
    static void Unregister(CScriptProcessor* processor);

    // The GC heap in use after a full collection (for tests and the log).
    static size_t CollectAndMeasureHeap();

    // What a document's runs have grown the heap by and left it holding.
    struct MemoryAccount {
        // How much the document's runs may hold together.
        int64_t ceiling = kDocumentMemoryCeilingBytes;
        int64_t held = 0;
        // The heap when the document's last run ended: what it is less at
        // the next run (collections in between) comes off the account.
        int64_t heapAtRunEnd = 0;
    };
    // Arms the watchdog for one run: when it is still running after `limit`
    // (as pclock::RunTime counts the script thread's time), it is ended. Runs nest; only the outermost one is timed,
    // and each arm is followed by one disarm. `account` (or none) is the document's: what it holds counts against the
    // document ceiling during the run, and the disarm adds the run's own growth to it (a run that frees memory lowers
    // it). True for the outermost run, the one that is timed.
    static bool ArmWatchdog(std::chrono::milliseconds limit, MemoryAccount* account = nullptr);
    // Whether the document already holds its ceiling, after a collection has
    // taken off what its runs freed since. A run can only be ended once it
    // has grown the heap (a typed array is allocated whole, and a global may
    // keep it), so a document at its ceiling runs nothing more.
    static bool AccountAtCeiling(MemoryAccount& account);
    static void DisarmWatchdog();
    // Whether a run is armed (a script is running).
    static bool RunArmed();
    // How often the window's thread has gone back to wait for its events
    // since the context was made: scripts that run between two of these keep
    // the window from answering.
    static uint64_t EventLoopTurns();
    // Whether the armed run passed its limit.
    static bool WatchdogExpired();
    // The time the armed run has left of its limit (negative once past
    // it); max when no run is armed.
    static std::chrono::nanoseconds RunTimeLeft();
    // Ends the armed run as past its limit now: for one step of the engine
    // that checks for no interrupt until it ends (a JSON text parsed whole,
    // code compiled, engine_weighing.h) and would take more than the run has
    // left.
    static void ExpireRun();
    // Whether the armed run passed the run memory ceiling.
    static bool MemoryCeilingPassed();
    // The ceiling the armed run passed (the run's or the document's), in
    // bytes; 0 when it passed none.
    static int64_t MemoryCeilingPassedBytes();
    // The bytes the engine holds for the scripts of all documents (its GC
    // heap and its blocks of the C library's heap), as the memory check
    // counts them. Costs the same however large the process's heap is.
    static int64_t HeapBytesInUse();

private:
    friend class CScriptRuntime;
    static void Initialize();
    static void Shutdown();
};
