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
// - a memory ceiling for each run (kRunMemoryCeilingBytes): how far the
//   process's heap may grow while the run goes on, which counts what the
//   engine keeps outside its GC heap as well (array buffer and typed array
//   storage); a run that passes it is ended as the watchdog ends a run past
//   its time;
// - a memory ceiling for all runs of one document together
//   (kDocumentMemoryCeilingBytes): what the document's earlier runs left
//   the heap holding counts against each later run, so that many scripts
//   that each keep less than the run ceiling cannot together fill the
//   memory;
// - a native stack quota, so that endless recursion ends as the engine's
//   "too much recursion" error instead of a crash;
// - a watchdog: an interrupt callback and a timer thread that requests the
//   interrupt when one run passes its time limit, which ends the run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

struct JSContext;
class CScriptProcessor;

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
    // How far one run may grow the heap: the engine's objects and the
    // storage of array buffers and typed arrays together.
    static constexpr int64_t kRunMemoryCeilingBytes = int64_t(256) << 20;
    // How far all runs of one document together may grow the heap.
    static constexpr int64_t kDocumentMemoryCeilingBytes = int64_t(512) << 20;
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

    // Processors register while their engine runs, so that the runtime can
    // shut them down before the context goes.
    static void Register(CScriptProcessor* processor);
    static void Unregister(CScriptProcessor* processor);

    // The GC heap in use after a full collection (for tests and the log).
    static size_t CollectAndMeasureHeap();

    // What a document's runs have grown the heap by and left it holding.
    struct MemoryAccount {
        int64_t held = 0;
        // The heap when the document's last run ended: what it is less at
        // the next run (collections in between) comes off the account.
        int64_t heapAtRunEnd = 0;
    };
    // Arms the watchdog for one run: when it is still running after `limit`,
    // it is ended. Runs nest; only the outermost one is timed, and each arm
    // is followed by one disarm. `account` (or none) is the document's: what
    // it holds counts against the document ceiling during the run, and the
    // disarm adds the run's own growth to it (a run that frees memory lowers
    // it).
    static void ArmWatchdog(std::chrono::milliseconds limit, MemoryAccount* account = nullptr);
    // Whether the document already holds its ceiling, after a collection has
    // taken off what its runs freed since. A run can only be ended once it
    // has grown the heap (a typed array is allocated whole, and a global may
    // keep it), so a document at its ceiling runs nothing more.
    static bool AccountAtCeiling(MemoryAccount& account);
    static void DisarmWatchdog();
    // Whether the armed run passed its limit.
    static bool WatchdogExpired();
    // Whether the armed run passed the run memory ceiling.
    static bool MemoryCeilingPassed();
    // The ceiling the armed run passed (the run's or the document's), in
    // bytes; 0 when it passed none.
    static int64_t MemoryCeilingPassedBytes();
    // The bytes the process's heap holds, as the memory check measures it.
    static int64_t HeapBytesInUse();

private:
    friend class CScriptRuntime;
    static void Initialize();
    static void Shutdown();
};
