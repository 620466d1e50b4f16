#include "filler/script/script_engine.h"

#include "filler/script/engine_library_code.h"

#include "filler/script/engine_allocations.h"
#include "filler/script/engine_weighing.h"
#include "filler/script/script_processor.h"
#include "filler/script/self_hosted_cache.h"
#include "platform/clock/work_charge.h"

#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/ContextOptions.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Promise.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <jsfriendapi.h>
#include <mozilla/Utf8.h>

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the scripts of all documents hold: the blocks the engine took from
// the C library (counted as it takes and gives them back,
// engine_allocations.h) and its GC heap. Both are counters the engine's own
// work keeps up to date, so that what reading them costs does not grow
// with the process's heap. The GC heap's figure is read (under the engine's
// GC lock) only on the context's thread and when `readGcHeap` is set; the
// check of a large allocation, which may come while the engine holds that
// lock or on a helper thread, takes the figure last read.
int64_t EngineHeldBytes(bool readGcHeap)
{
    static std::atomic<int64_t> gcHeap {0};
    if (readGcHeap) {
        if (JSContext* cx = CScriptEngine::ExistingContext()) {
            gcHeap.store(int64_t(JS_GetGCParameter(cx, JSGC_BYTES)), std::memory_order_relaxed);
        }
    }
    return engine_allocations::BytesHeld() + gcHeap.load(std::memory_order_relaxed);
}

// The watchdog's timer thread. A run arms it with a limit, counted as
// pclock::RunTime counts a run (the wall clock while the script thread has
// a fair share of a processor, its CPU time times the least share when a far
// busier machine starves it); the thread reads the clocks every
// kMemoryCheckSpacing, and when the run has used its limit while it is still
// armed, the thread marks the
// run expired and asks the engine for an interrupt, again every
// kRepeatInterval until the run ends. The interrupt callback ends the run
// only when the run that is armed now is the one that expired, so a late
// request never ends a later run. For a while after a run the thread goes
// on looking every kMemoryCheckSpacing, and a run armed meanwhile is found
// at the next look without waking it: runs that follow each other closely
// cost no switch of threads each.
//
// While a run is armed the thread also asks every kMemoryCheckSpacing for a
// memory check: the interrupt callback then compares what the engine holds
// with what it held when the run began (array buffer, typed array and string
// storage included, which the engine's own GC ceiling does not count) and
// ends the run that grew it past the ceiling, as the deadline ends a loop.
class CWatchdog {
public:
    explicit CWatchdog(JSContext* cx)
        : m_cx(cx)
        , m_thread([this] { Loop(); })
    {
    }

    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

    void Arm(std::chrono::milliseconds limit, int64_t heldBefore, int64_t documentCeiling)
    {
        // The clock of the thread that runs the scripts, which the timer
        // thread reads.
        clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
        if (pthread_getcpuclockid(pthread_self(), &clock) != 0) {
            clock = CLOCK_MONOTONIC;
        }
        const std::chrono::nanoseconds start = ReadClock(clock);
        const std::chrono::nanoseconds wallStart = ReadClock(CLOCK_MONOTONIC);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_generation;
            m_armed = true;
            m_heldBefore = heldBefore;
            m_documentCeiling = documentCeiling;
            m_ceilingPassed = 0;
            m_heapAtArm = EngineHeldBytes(true);
            m_runClock = clock;
            m_cpuStart = start;
            m_wallStart = wallStart;
            m_limit = limit;
            // A thread that looks every kMemoryCheckSpacing finds the run
            // by itself: runs that follow each other closely (an export's
            // records) wake it no more than that.
            if (!m_idle) {
                return;
            }
        }
        m_changed.notify_all();
    }

    void Disarm()
    {
        bool expired = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_armed = false;
            expired = m_expiredGeneration == m_generation;
        }
        // Only a thread asking for the end of an expired run needs to know
        // at once; any other sees it at its next look.
        if (expired) {
            m_changed.notify_all();
        }
    }

    // The time the armed run has left; max when none is armed. A step
    // weighed by its CPU cost against it may still take longer on a machine
    // that starves the run: it runs, so that a loaded machine never refuses
    // honest work, and the run is ended after it once past its limit.
    std::chrono::nanoseconds TimeLeft()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_armed) {
            return std::chrono::nanoseconds::max();
        }
        return Left();
    }

    // Ends the armed run as past its time, at once.
    void Expire()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_armed) {
                return;
            }
            m_expiredGeneration = m_generation;
        }
        JS_RequestInterruptCallback(m_cx);
    }

    bool Expired()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_armed && m_expiredGeneration == m_generation;
    }

    // Asks for a memory check at the next interrupt (the engine's heap grew
    // past a collection threshold, or the spacing passed).
    void RequestMemoryCheck()
    {
        m_memoryCheckDue = true;
        JS_RequestInterruptCallback(m_cx);
    }
    // Whether a memory check is due; clears the request.
    bool TakeMemoryCheck() { return m_memoryCheckDue.exchange(false); }
    // How far what the engine holds grew since the run was armed (with the
    // GC heap's figure as last read unless `readGcHeap`).
    int64_t GrowthSinceArmed(bool readGcHeap = true)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return EngineHeldBytes(readGcHeap) - m_heapAtArm;
    }
    // The ceiling the growth of the armed run passes: the run's own, or the
    // document's with what its earlier runs hold; 0 for none.
    int64_t CeilingPassedBy(int64_t growth)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_heldBefore + growth > m_documentCeiling) {
            return m_documentCeiling;
        }
        if (growth > CScriptEngine::kRunMemoryCeilingBytes) {
            return CScriptEngine::kRunMemoryCeilingBytes;
        }
        return 0;
    }
    // Marks the armed run as past a memory ceiling.
    void MarkMemoryPassed(int64_t ceiling)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_armed) {
            m_memoryGeneration = m_generation;
            m_ceilingPassed = ceiling;
        }
    }
    int64_t CeilingPassed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_armed && m_memoryGeneration == m_generation ? m_ceilingPassed : 0;
    }
    // What the document holds after the run: before it and the run's growth.
    int64_t HeldAfterRun()
    {
        const int64_t growth = GrowthSinceArmed();
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::max<int64_t>(0, m_heldBefore + growth);
    }
    bool MemoryPassed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_armed && m_memoryGeneration == m_generation;
    }

private:
    static constexpr std::chrono::milliseconds kRepeatInterval {100};
    static constexpr std::chrono::milliseconds kMemoryCheckSpacing {10};
    // How long the thread goes on looking every kMemoryCheckSpacing after a
    // run, for the next one armed without waking it.
    static constexpr std::chrono::milliseconds kLookingAfterRun {200};

    static std::chrono::nanoseconds ReadClock(clockid_t clock)
    {
        timespec now {};
        clock_gettime(clock, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    // What the armed run has left of its limit (under m_mutex).
    std::chrono::nanoseconds Left() const
    {
        return m_limit - pclock::RunTime(ReadClock(m_runClock) - m_cpuStart, ReadClock(CLOCK_MONOTONIC) - m_wallStart);
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto looking = std::chrono::steady_clock::time_point();
        while (!m_stop) {
            if (!m_armed) {
                if (std::chrono::steady_clock::now() < looking) {
                    m_changed.wait_for(lock, kMemoryCheckSpacing);
                    continue;
                }
                // No run for a while: the thread sleeps until one is armed.
                m_idle = true;
                m_changed.wait(lock);
                m_idle = false;
                continue;
            }
            looking = std::chrono::steady_clock::now() + kLookingAfterRun;
            const uint64_t generation = m_generation;
            const auto sameRun = [this, generation] { return m_stop || !m_armed || m_generation != generation; };
            // A run's time passes no faster than the wall clock (its helper
            // threads aside): waiting what is left of the limit never waits
            // too long.
            const std::chrono::nanoseconds left = Left();
            if (left > std::chrono::nanoseconds(0)) {
                const auto wait = std::min<std::chrono::nanoseconds>(left, kMemoryCheckSpacing);
                if (!m_changed.wait_for(lock, wait, sameRun)) {
                    m_memoryCheckDue = true;
                    JS_RequestInterruptCallback(m_cx);
                }
                continue;
            }
            m_expiredGeneration = generation;
            do {
                JS_RequestInterruptCallback(m_cx);
            } while (!m_changed.wait_for(lock, kRepeatInterval, sameRun));
        }
    }

    JSContext* const m_cx;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_armed = false;
    // Whether the thread sleeps until it is woken (no run for a while).
    bool m_idle = false;
    uint64_t m_generation = 0;
    uint64_t m_expiredGeneration = 0;
    uint64_t m_memoryGeneration = 0;
    std::atomic<bool> m_memoryCheckDue {false};
    int64_t m_heapAtArm = 0;
    int64_t m_heldBefore = 0;
    int64_t m_documentCeiling = CScriptEngine::kDocumentMemoryCeilingBytes;
    int64_t m_ceilingPassed = 0;
    clockid_t m_runClock = CLOCK_MONOTONIC;
    std::chrono::nanoseconds m_cpuStart {};
    std::chrono::nanoseconds m_wallStart {};
    std::chrono::nanoseconds m_limit {};
    std::thread m_thread; // last: it starts once the members above exist
};

// The watchdog of the run armed on this thread (the script thread), for
// the check of the engine's large allocations; null on every other thread
// and between runs.
thread_local CWatchdog* t_armedWatchdog = nullptr;

// Refuses an allocation of the engine that would take the armed run past
// its memory ceiling (the run's own or its document's), and marks the run
// as past it: the engine reports the refusal as running out of memory, and
// the run ends at its next interrupt (also when the script caught the
// error), as it ends when the watchdog measures the heap past the ceiling.
bool EngineMayAllocate(size_t bytes)
{
    CWatchdog* const watchdog = t_armedWatchdog;
    if (!watchdog) {
        return true;
    }
    const int64_t asked = int64_t(std::min<size_t>(bytes, size_t(1) << 62));
    const int64_t ceiling = watchdog->CeilingPassedBy(watchdog->GrowthSinceArmed(false) + asked);
    if (ceiling == 0) {
        return true;
    }
    watchdog->MarkMemoryPassed(ceiling);
    watchdog->RequestMemoryCheck();
    return false;
}

struct EngineState {
    bool initialized = false;
    bool contextFailed = false;
    JSContext* cx = nullptr;
    std::thread::id thread;
    std::unique_ptr<CWatchdog> watchdog;
    int armedDepth = 0;
    // The turns of the window thread's event loop, counted from the
    // dispatcher they were last connected to.
    uint64_t loopTurns = 0;
    QPointer<QAbstractEventDispatcher> turnsFrom;
    // The account of the document whose run is armed (or none).
    CScriptEngine::MemoryAccount* armedAccount = nullptr;
    std::vector<CScriptProcessor*> processors;
    // The file of the compiled library code (empty: none), and the code read
    // from it, which the engine uses in place until it shuts down.
    std::string selfHostedCachePath;
    std::function<void(std::span<const uint8_t>)> libraryCodeSink;
    std::vector<uint8_t> selfHostedCode;
};

EngineState& State()
{
    static EngineState state;
    return state;
}

// The processor whose global object this is; null when none is.
CScriptProcessor* ProcessorOf(JSObject* global)
{
    for (CScriptProcessor* processor : State().processors) {
        if (processor->Global().get() == global) {
            return processor;
        }
    }
    return nullptr;
}

// Runs the promise jobs of a document in its realm and reports a job that
// fails to the document's processor.
class CEnvironmentPreparer final : public js::ScriptEnvironmentPreparer {
public:
    void invoke(JS::HandleObject global, Closure& closure) override
    {
        JSContext* cx = State().cx;
        JSAutoRealm realm(cx, global);
        if (closure(cx) || !JS_IsExceptionPending(cx)) {
            return;
        }
        if (CScriptProcessor* processor = ProcessorOf(global)) {
            processor->ReportPendingException(
                ScriptProblem::Kind::Run, ScriptProblem::Source::Job, QString(), QStringLiteral("job"));
        }
        JS_ClearPendingException(cx);
    }
};

// Tells the processor of the promise's document that a promise was
// rejected with no handler, or that a handler came later.
void TrackPromiseRejection(JSContext*, bool, JS::HandleObject promise, JS::PromiseRejectionHandlingState state, void*)
{
    if (CScriptProcessor* processor = ProcessorOf(JS::GetNonCCWObjectGlobal(promise))) {
        processor->TrackRejection(promise, state == JS::PromiseRejectionHandlingState::Handled);
    }
}

bool InterruptCallback(JSContext*)
{
    // Returning false ends the running script without an exception that a
    // script could catch.
    EngineState& state = State();
    if (!state.watchdog) {
        return true;
    }
    if (state.watchdog->Expired() || state.watchdog->MemoryPassed()) {
        return false;
    }
    if (state.watchdog->TakeMemoryCheck() && state.armedDepth > 0) {
        const int64_t ceiling = state.watchdog->CeilingPassedBy(state.watchdog->GrowthSinceArmed());
        if (ceiling > 0) {
            state.watchdog->MarkMemoryPassed(ceiling);
            return false;
        }
    }
    return true;
}

// A collection that begins while a run is armed (the engine collects when
// its heap or the memory its objects hold outside it grows past a
// threshold) asks for a memory check at once, so that a large allocation is
// measured at the next interrupt, not only at the watchdog's spacing.
void CollectionStarts(JSContext*, JSGCStatus status, JS::GCReason, void*)
{
    EngineState& state = State();
    if (status == JSGC_BEGIN && state.watchdog && state.armedDepth > 0) {
        state.watchdog->RequestMemoryCheck();
    }
}

// The engine's build id, which it stamps into the code it saves.
bool EngineBuildIdOp(JS::BuildIdCharVector* buildId)
{
    const std::string& id = jscache::EngineBuildId();
    return !id.empty() && buildId->append(id.data(), id.size());
}

// Saves the compiled library code for the next start. A save that fails
// costs only that start's compile, so it never fails the engine.
bool SaveLibraryCode(JSContext*, JS::SelfHostedCache code)
{
    if (State().libraryCodeSink) {
        State().libraryCodeSink(std::span<const uint8_t>(code.data(), code.size()));
        return true;
    }
    std::string error;
    if (!jscache::WriteCache(State().selfHostedCachePath, jscache::EngineBuildId(),
            std::span<const uint8_t>(code.data(), code.size()), error)) {
        std::fprintf(stderr, "script engine: its cache was not saved: %s\n", error.c_str());
    }
    return true;
}

// Compiles the engine's own library code, or takes it from the cache file
// when that is whole and made by this engine; a missing or refused cache is
// written anew after the compile.
bool InitLibraryCode(JSContext* cx)
{
    EngineState& state = State();
    const std::string& buildId = jscache::EngineBuildId();
    if (state.selfHostedCachePath.empty() || buildId.empty()) {
        return JS::InitSelfHostedCode(cx);
    }
    JS::SetProcessBuildIdOp(EngineBuildIdOp);
    state.selfHostedCode = jscache::ReadCache(state.selfHostedCachePath, buildId);
    // The engine may refuse a cache that passed the file's own checks; it
    // then compiles, and the saver replaces the file it refused. (It saves
    // only what it compiled: a cache it took is not written again.)
    return JS::InitSelfHostedCode(
        cx, JS::SelfHostedCache(state.selfHostedCode.data(), state.selfHostedCode.size()), SaveLibraryCode);
}

JSContext* MakeContext()
{
    // Before the context: a refused allocation is then reported as the
    // engine reports any, and none is made past the check.
    if (!engine_allocations::Install(reinterpret_cast<const void*>(&JS_NewContext), EngineMayAllocate)) {
        std::fprintf(stderr,
            "script engine: its allocations are not counted; a script's memory is measured by its GC heap "
            "only\n");
    }
    JSContext* cx = JS_NewContext(CScriptEngine::kHeapCeilingBytes);
    if (!cx) {
        return nullptr;
    }
    JS_SetGCParameter(cx, JSGC_MAX_BYTES, CScriptEngine::kHeapCeilingBytes);
    // WebAssembly memories are mapped outside the heap that the memory
    // ceilings measure, and no form has a use for them.
    JS::ContextOptionsRef(cx).setWasm(false).setWasmForTrustedPrinciples(false);
    JS_SetNativeStackQuota(cx, CScriptEngine::kNativeStackQuotaBytes);
    // Promise jobs wait in the engine's own queue; each run drains it.
    if (!js::UseInternalJobQueues(cx)) {
        JS_DestroyContext(cx);
        return nullptr;
    }
    if (!InitLibraryCode(cx)) {
        JS_DestroyContext(cx);
        return nullptr;
    }
    static CEnvironmentPreparer preparer;
    js::SetScriptEnvironmentPreparer(cx, &preparer);
    JS::SetPromiseRejectionTrackerCallback(cx, TrackPromiseRejection);
    JS_AddInterruptCallback(cx, InterruptCallback);
    // The code of an eval or a Function is weighed before it is compiled.
    static const JSSecurityCallbacks securityCallbacks = {EngineMayCompileCode, nullptr};
    JS_SetSecurityCallbacks(cx, &securityCallbacks);
    JS_SetGCCallback(cx, CollectionStarts, nullptr);
    return cx;
}

} // namespace

CScriptRuntime::CScriptRuntime()
{
    if (State().initialized) {
        return; // a second runtime in one process does nothing
    }
    m_initialized = JS_Init();
    if (m_initialized) {
        CScriptEngine::Initialize();
        // A process that ends through exit() while the runtime lives (Qt
        // ends the program so when its display connection breaks) never
        // destroys the runtime, and the engine's own static objects would be
        // destroyed under a running engine. Registered after JS_Init, this
        // runs before them and does what the destructor would have done. The
        // context is only destroyed on its own thread and outside a run: an
        // exit() from another thread or from within a script's run leaves
        // the engine as it is.
        std::atexit([] {
            const EngineState& state = State();
            if (!state.cx || (state.thread == std::this_thread::get_id() && state.armedDepth == 0)) {
                ShutDown();
            }
        });
    }
}

CScriptRuntime::~CScriptRuntime()
{
    if (m_initialized) {
        ShutDown();
    }
}

void CScriptRuntime::ShutDown()
{
    if (State().initialized) {
        CScriptEngine::Shutdown();
        JS_ShutDown();
        // The engine used the cached code in place until now.
        State().selfHostedCode = {};
    }
}

void CScriptEngine::Initialize()
{
    State().initialized = true;
}

void CScriptEngine::Shutdown()
{
    EngineState& state = State();
    // Each processor unregisters itself while it shuts down.
    while (!state.processors.empty()) {
        state.processors.back()->ShutdownEngine();
    }
    t_armedWatchdog = nullptr;
    state.watchdog.reset();
    if (state.cx) {
        JS_DestroyContext(state.cx);
        state.cx = nullptr;
    }
    state.initialized = false;
}

JSContext* CScriptEngine::AcquireContext()
{
    EngineState& state = State();
    if (!state.initialized) {
        return nullptr;
    }
    if (state.cx) {
        return state.thread == std::this_thread::get_id() ? state.cx : nullptr;
    }
    if (state.contextFailed) {
        return nullptr;
    }
    state.cx = MakeContext();
    if (!state.cx) {
        state.contextFailed = true;
        return nullptr;
    }
    state.thread = std::this_thread::get_id();
    state.watchdog = std::make_unique<CWatchdog>(state.cx);
    return state.cx;
}

bool CScriptEngine::SettleTimeZone()
{
    JSContext* cx = AcquireContext();
    if (!cx) {
        return false;
    }
    // The default class operations resolve a standard class when code first
    // names it: this global makes Date and little else.
    static const JSClass settleClass
        = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
    JS::RealmOptions options;
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &settleClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global) {
        JS_ClearPendingException(cx);
        return false;
    }
    JSAutoRealm realm(cx, global);
    static constexpr char kCode[] = "new Date().toString();";
    JS::CompileOptions compile(cx);
    compile.setFileAndLine("time zone", 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    JS::RootedValue written(cx);
    const bool ok = source.init(cx, kCode, sizeof kCode - 1, JS::SourceOwnership::Borrowed)
        && JS::Evaluate(cx, compile, source, &written) && written.isString();
    JS_ClearPendingException(cx);
    return ok;
}

void CScriptEngine::SetLibraryCacheFile(const std::string& path)
{
    State().selfHostedCachePath = path;
}

const std::string& jscache::LibraryCacheFile()
{
    return State().selfHostedCachePath;
}

const std::string& jscache::EngineCodeStamp()
{
    static const std::string stamp = [] {
        JS::SetProcessBuildIdOp(EngineBuildIdOp);
        JS::BuildIdCharVector id;
        return JS::GetScriptTranscodingBuildId(&id) ? std::string(id.begin(), id.end()) : std::string();
    }();
    return stamp;
}

void jscache::SetLibraryCodeSink(std::function<void(std::span<const uint8_t>)> sink)
{
    State().libraryCodeSink = std::move(sink);
}

JSContext* CScriptEngine::ExistingContext()
{
    const EngineState& state = State();
    return state.cx && state.thread == std::this_thread::get_id() ? state.cx : nullptr;
}

void CScriptEngine::Register(CScriptProcessor* processor)
{
    std::vector<CScriptProcessor*>& processors = State().processors;
    if (std::find(processors.begin(), processors.end(), processor) == processors.end()) {
        processors.push_back(processor);
    }
}

void CScriptEngine::Unregister(CScriptProcessor* processor)
{
    std::vector<CScriptProcessor*>& processors = State().processors;
    processors.erase(std::remove(processors.begin(), processors.end(), processor), processors.end());
}

size_t CScriptEngine::CollectAndMeasureHeap()
{
    JSContext* cx = ExistingContext();
    if (!cx) {
        return 0;
    }
    JS_GC(cx);
    return JS_GetGCParameter(cx, JSGC_BYTES);
}

namespace {

// What the heap is less than at the document's last run end comes off its
// account (collections in between freed it).
void CreditFreedMemory(CScriptEngine::MemoryAccount& account)
{
    const int64_t heap = CScriptEngine::HeapBytesInUse();
    const int64_t freed = account.heapAtRunEnd - heap;
    if (freed > 0) {
        account.held = std::max<int64_t>(0, account.held - freed);
        account.heapAtRunEnd = heap;
    }
}

} // namespace

bool CScriptEngine::ArmWatchdog(std::chrono::milliseconds limit, MemoryAccount* account)
{
    EngineState& state = State();
    if (!state.watchdog || state.armedDepth++ > 0) {
        return false;
    }
    // The turns are counted from the thread's dispatcher, which may come
    // (and go) after the context was made.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && state.turnsFrom != dispatcher) {
        state.turnsFrom = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] { ++State().loopTurns; });
    }
    state.armedAccount = account;
    if (account) {
        CreditFreedMemory(*account);
        // A run that could take the document past its ceiling starts from
        // what the earlier runs really hold: what they left unreachable is
        // collected first, since the check of the engine's large
        // allocations cannot wait for a collection.
        if (account->held > account->ceiling - kRunMemoryCeilingBytes) {
            CollectAndMeasureHeap();
            CreditFreedMemory(*account);
        }
    }
    state.watchdog->Arm(
        limit, account ? account->held : 0, account ? account->ceiling : CScriptEngine::kDocumentMemoryCeilingBytes);
    t_armedWatchdog = state.watchdog.get();
    return true;
}

bool CScriptEngine::AccountAtCeiling(MemoryAccount& account)
{
    if (account.held < account.ceiling) {
        return false;
    }
    CollectAndMeasureHeap();
    CreditFreedMemory(account);
    return account.held >= account.ceiling;
}

void CScriptEngine::DisarmWatchdog()
{
    EngineState& state = State();
    if (state.watchdog && state.armedDepth > 0 && --state.armedDepth == 0) {
        if (state.armedAccount) {
            state.armedAccount->held = state.watchdog->HeldAfterRun();
            state.armedAccount->heapAtRunEnd = HeapBytesInUse();
            state.armedAccount = nullptr;
        }
        t_armedWatchdog = nullptr;
        state.watchdog->Disarm();
    }
}

bool CScriptEngine::RunArmed()
{
    return State().armedDepth > 0;
}

uint64_t CScriptEngine::EventLoopTurns()
{
    return State().loopTurns;
}

bool CScriptEngine::WatchdogExpired()
{
    EngineState& state = State();
    return state.watchdog && state.watchdog->Expired();
}

std::chrono::nanoseconds CScriptEngine::RunTimeLeft()
{
    EngineState& state = State();
    return state.watchdog && state.armedDepth > 0 ? state.watchdog->TimeLeft() : std::chrono::nanoseconds::max();
}

void CScriptEngine::ExpireRun()
{
    EngineState& state = State();
    if (state.watchdog && state.armedDepth > 0) {
        state.watchdog->Expire();
    }
}

bool CScriptEngine::MemoryCeilingPassed()
{
    EngineState& state = State();
    return state.watchdog && state.watchdog->MemoryPassed();
}

int64_t CScriptEngine::MemoryCeilingPassedBytes()
{
    EngineState& state = State();
    return state.watchdog ? state.watchdog->CeilingPassed() : 0;
}

int64_t CScriptEngine::HeapBytesInUse()
{
    return EngineHeldBytes(true);
}
