#include "filler/script/script_processor.h"

#include "filler/model/string_table.h"
#include "filler/script/script_wire.h"

#include "filler/model/script_text.h"
#include "filler/model/text_helpers.h"
#include "filler/script/engine_weighing.h"
#include "filler/script/script_engine.h"
#include "platform/clock/work_charge.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"

#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Object.h>
#include <js/Promise.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <jsfriendapi.h>

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
const JSClass kDatarowClass = {"Datarow", JSCLASS_HAS_RESERVED_SLOTS(1), nullptr, nullptr, nullptr, nullptr};
const JSClass kElementClass
    = {"Element", JSCLASS_HAS_RESERVED_SLOTS(uint32_t(ElementSlot::Count)), nullptr, nullptr, nullptr, nullptr};

// "scale" beyond this many places in either direction is taken as the
// limit: 10^22 is the largest power of ten a double holds exactly.
constexpr int kMaxScale = 22;

const JSClass& ClassOf(ScriptClass cls)
{
    return cls == ScriptClass::Datarow ? kDatarowClass : kElementClass;
}

const char16_t* Chars(const QString& text)
{
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// Long texts (a record's value of a million letters) reach the scripts
// without a copy: the engine's string holds the text's own characters, and
// the text is kept here, shared, until the engine lets the last string of
// it go (which it may do on a thread of its own). Read back, such a string
// is its text again, shared as well.
class SharedTexts final : public JSExternalStringCallbacks {
public:
    // Texts shorter than this are copied: sharing saves nothing there.
    static constexpr qsizetype kLeastShared = 4096;

    // The one table of the process; never destroyed, as the engine may let
    // its strings go after the program's statics are gone.
    static SharedTexts& Instance()
    {
        static SharedTexts* texts = new SharedTexts;
        return *texts;
    }

    // A string over the text's own characters; null when the text is not
    // one to share (short, or of characters its string does not own), or
    // the engine made none.
    JSString* NewString(JSContext* cx, const QString& text)
    {
        // A text over characters it does not own (raw data) may outlive
        // them: only one of its own storage is shared.
        if (text.size() < kLeastShared || !text.data_ptr().isMutable()) {
            return nullptr;
        }
        const char16_t* chars = Chars(text);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            auto [held, added] = m_texts.try_emplace(chars, Held {text, 0});
            if (!added && held->second.text.size() != text.size()) {
                return nullptr;
            }
            ++held->second.strings;
        }
        JSString* string = JS_NewExternalString(cx, chars, size_t(text.size()), this);
        if (!string) {
            Release(chars);
        }
        return string;
    }

    // The text an engine string stands for, when it is one of these.
    bool TextOf(JSString* string, QString& text) const
    {
        const JSExternalStringCallbacks* callbacks = nullptr;
        const char16_t* chars = nullptr;
        if (!JS::IsExternalString(string, &callbacks, &chars) || callbacks != this) {
            return false;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto held = m_texts.find(chars);
        if (held == m_texts.end() || size_t(held->second.text.size()) != JS_GetStringLength(string)) {
            return false;
        }
        text = held->second.text;
        return true;
    }

    void finalize(char16_t* chars) const override { Release(chars); }
    // The characters are the program's (a record's value), not the
    // engine's.
    size_t sizeOfBuffer(const char16_t*, mozilla::MallocSizeOf) const override { return 0; }

private:
    struct Held {
        QString text;
        int strings = 0;
    };

    void Release(const char16_t* chars) const
    {
        QString last;
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto held = m_texts.find(chars);
        if (held != m_texts.end() && --held->second.strings <= 0) {
            last = std::move(held->second.text);
            m_texts.erase(held);
        }
    }

    mutable std::mutex m_mutex;
    mutable std::unordered_map<const char16_t*, Held> m_texts;
};

JSString* NewString(JSContext* cx, const QString& text)
{
    if (JSString* shared = SharedTexts::Instance().NewString(cx, text)) {
        return shared;
    }
    return JS_NewUCStringCopyN(cx, Chars(text), size_t(text.size()));
}

// A text as a script value: a new string, or null for the empty text.
bool TextValue(JSContext* cx, const QString& text, JS::MutableHandleValue value)
{
    value.setNull();
    if (text.isEmpty()) {
        return true;
    }
    JSString* string = NewString(cx, text);
    if (!string) {
        JS_ClearPendingException(cx);
        return false;
    }
    value.setString(string);
    return true;
}

bool StringToText(JSContext* cx, JSString* string, QString& text)
{
    if (SharedTexts::Instance().TextOf(string, text)) {
        return true;
    }
    const size_t length = JS_GetStringLength(string);
    QString copy(qsizetype(length), Qt::Uninitialized);
    if (!JS_CopyStringChars(cx, mozilla::Range<char16_t>(reinterpret_cast<char16_t*>(copy.data()), length), string)) {
        return false;
    }
    text = std::move(copy);
    return true;
}

size_t SlotIndex(ElementSlot slot)
{
    return size_t(slot);
}

// The Element object a native was called on, or null for any other object
// (one that merely inherits from an element keeps nothing of its own).
JSObject* ThisElement(const JS::CallArgs& args)
{
    if (!args.thisv().isObject()) {
        return nullptr;
    }
    JSObject* object = &args.thisv().toObject();
    return JS::GetClass(object) == &kElementClass ? object : nullptr;
}

// The accessors of a slot: reading gives what the slot holds, assigning
// stores the value as it is. A read of the value or of "_empty" is marked.
template <ElementSlot Slot> bool SlotGetter(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JSObject* element = ThisElement(args);
    args.rval().set(element ? JS::GetReservedSlot(element, SlotIndex(Slot)) : JS::UndefinedValue());
    if (element && (Slot == ElementSlot::Value || Slot == ElementSlot::Empty)) {
        JS::SetReservedSlot(element, SlotIndex(ElementSlot::Read), JS::BooleanValue(true));
    }
    return true;
}

template <ElementSlot Slot> bool SlotSetter(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (JSObject* element = ThisElement(args)) {
        JS::SetReservedSlot(element, SlotIndex(Slot), args.get(0));
    }
    args.rval().setUndefined();
    return true;
}

// A rooted object registers its own address with the context, which GCC 12
// takes for a dangling pointer once the setter is inlined (the root is
// unregistered when it goes).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
bool NumberValueSetter(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    JS::RootedObject element(cx, ThisElement(args));
    return !element || CScriptProcessor::AssignNumber(cx, element, args.get(0));
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

struct SlotProperty {
    const char* name;
    JSNative getter;
    JSNative setter;
};

} // namespace

// Arms the engine's watchdog for the lifetime of one run, with the time the
// processor's limit and its piece of work leave it, and adds the time of the
// outermost run to the work's account (and to the thread's clock of the
// work, a step of a microsecond's weight for each microsecond it took).
namespace {

CScriptProcessor::RunWatcher s_runWatcher = nullptr;

} // namespace

class CScriptProcessor::TimedRun {
public:
    TimedRun(CScriptProcessor& processor, const QString& scriptKey, quint64 keyHash, ScriptProblem::Source source,
        const QString& name)
        : m_processor(processor)
    {
        Bound bound = Bound::Run;
        const std::chrono::milliseconds limit = processor.TimeLeft(bound, scriptKey);
        m_outermost = CScriptEngine::ArmWatchdog(limit, &processor.m_memory);
        if (m_outermost) {
            processor.m_armedBound = bound;
            processor.m_armedLimit = limit;
            processor.m_endedInTime.clear();
            // The run it was owed takes place now.
            processor.m_owedShare.remove(scriptKey);
            processor.m_armedRun = this;
            m_start = processor.m_clock();
            m_wallStart = std::chrono::steady_clock::now();
            if (s_runWatcher) {
                s_runWatcher(source, name, keyHash, limit);
            }
        }
    }
    ~TimedRun()
    {
        if (m_outermost) {
            m_processor.m_armedRun = nullptr;
            std::chrono::nanoseconds cpu {};
            const std::chrono::nanoseconds took = Took(&cpu);
            // What the run waited for the processor beyond its CPU time
            // counts as the watchdog counted it, also on the thread's clock
            // of the work.
            pclock::ChargeWork(took - cpu);
            m_processor.m_work += took;
            // A script that ended in time: how long it honestly takes.
            if (!m_processor.m_endedInTime.isEmpty()) {
                std::chrono::nanoseconds& kept = m_processor.m_inTime[m_processor.m_endedInTime];
                kept = std::max(kept, took);
                m_processor.m_endedInTime.clear();
            }
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
            pclock::WorkStep(uint32_t(std::clamp<int64_t>(micros, 1, std::numeric_limits<uint32_t>::max())));
            if (s_runWatcher) {
                s_runWatcher(ScriptProblem::Source::Internal, QString(), 0, std::chrono::milliseconds(0));
            }
        }
        CScriptEngine::DisarmWatchdog();
    }
    TimedRun(const TimedRun&) = delete;
    TimedRun& operator=(const TimedRun&) = delete;

    // How long the run has taken so far, as its watchdog counts (and its
    // time on the processor's clock, where asked).
    std::chrono::nanoseconds Took(std::chrono::nanoseconds* cpu = nullptr) const
    {
        const std::chrono::nanoseconds spent = std::max(m_processor.m_clock() - m_start, std::chrono::nanoseconds(0));
        if (cpu) {
            *cpu = spent;
        }
        // A clock a test set counts alone; otherwise the run's waits for the
        // processor count as the watchdog counts them.
        return m_processor.m_clockSet ? spent : pclock::RunTime(spent, std::chrono::steady_clock::now() - m_wallStart);
    }

private:
    CScriptProcessor& m_processor;
    bool m_outermost = false;
    std::chrono::nanoseconds m_start {};
    std::chrono::steady_clock::time_point m_wallStart;
};

namespace {

// The time a run ended past its limit is told by. The watchdog ends a run
// within moments of its limit, unless one step of it (a replace over a long
// text, a parse of a long one) kept the watchdog out: the window waited for
// that step, and the time told is the time the run took, not the limit it
// went far past.
int TimeToldMs(std::chrono::milliseconds limit, std::chrono::nanoseconds took)
{
    constexpr int kFarPastTimes = 2;
    constexpr std::chrono::milliseconds kFarPast {200};
    const auto ran = std::chrono::floor<std::chrono::milliseconds>(took);
    if (ran >= limit * kFarPastTimes && ran >= limit + kFarPast) {
        return int(std::min<int64_t>(ran.count(), std::numeric_limits<int>::max()));
    }
    return int(limit.count());
}

} // namespace

// The scripts compiled for runs, by their text, one table for each kind of
// scope (a script compiled to run with an object as its scope runs only so):
// a calculation runs after every commit, and compiling it again each time
// would make as much garbage as it takes work. Kept up to
// kCompiledCharsKept characters of text, each with its key's hash once a run
// needed it (a calculation's text is not hashed again at each run).
class CScriptProcessor::CompiledScripts {
public:
    struct Kept {
        Kept(JSContext* cx, JS::HandleScript compiled)
            : script(cx, compiled)
        {
        }
        JS::PersistentRootedScript script;
        std::optional<quint64> keyHash;
    };

    explicit CompiledScripts(JSContext* cx)
        : m_cx(cx)
    {
    }

    Kept* Find(const QString& text, bool globalScope) const
    {
        const auto& scripts = m_scripts[globalScope ? 1 : 0];
        const auto found = scripts.find(text);
        return found == scripts.end() ? nullptr : found->second.get();
    }

    Kept* Keep(const QString& text, bool globalScope, JS::HandleScript script)
    {
        if (m_chars + text.size() > kCompiledCharsKept) {
            return nullptr;
        }
        m_chars += text.size();
        auto& kept = m_scripts[globalScope ? 1 : 0][text];
        kept = std::make_unique<Kept>(m_cx, script);
        return kept.get();
    }

private:
    JSContext* m_cx;
    std::unordered_map<QString, std::unique_ptr<Kept>> m_scripts[2];
    qsizetype m_chars = 0;
};

CScriptProcessor::CScriptProcessor()
    : m_clock(&pclock::ThreadCpuTime)
{
}

void CScriptProcessor::SetClock(Clock clock)
{
    m_clockSet = bool(clock);
    m_clock = clock ? std::move(clock) : Clock(&pclock::ThreadCpuTime);
}

CScriptProcessor::~CScriptProcessor()
{
    while (m_useCount > 0) {
        ShutdownEngine();
    }
}

bool CScriptProcessor::InitEngine(IScriptHost* host)
{
    if (++m_useCount > 1) {
        return IsRunning();
    }
    JSContext* cx = CScriptEngine::AcquireContext();
    if (!cx) {
        ShutdownEngine();
        return false;
    }
    JS::RealmOptions options;
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
    bool ok = global != nullptr;
    if (ok) {
        JSAutoRealm realm(cx, global);
        ok = JS::InitRealmStandardClasses(cx) && GuardEngineParsers(cx, global);
    }
    if (!ok) {
        JS_ClearPendingException(cx);
        ShutdownEngine();
        return false;
    }
    m_global.init(cx, global);
    m_unhandled = std::make_unique<JS::PersistentRootedObjectVector>(cx);
    m_compiled = std::make_unique<CompiledScripts>(cx);
    m_cx = cx;
    m_host = host;
    CScriptEngine::Register(this);
    return true;
}

void CScriptProcessor::ShutdownEngine()
{
    if (m_useCount == 0) {
        return;
    }
    if (m_useCount == 1) {
        CScriptEngine::Unregister(this);
        if (m_global.initialized()) {
            m_global.reset();
        }
        m_unhandled.reset();
        m_compiled.reset();
        if (m_cx) {
            JS_MaybeGC(m_cx);
        }
        m_cx = nullptr;
        m_host = nullptr;
    }
    --m_useCount;
}

int CScriptProcessor::Run(
    JS::HandleObject scope, const QString& text, ScriptProblem::Source source, const QString& name, int mode)
{
    if (!m_cx) {
        return kNotRun;
    }
    JS::RootedValue result(m_cx);
    return Run(scope, text, source, name, mode, &result);
}

int CScriptProcessor::Run(JS::HandleObject scope, const QString& text, ScriptProblem::Source source,
    const QString& name, int mode, JS::MutableHandleValue result)
{
    const int code = RunScript(scope, text, source, name, mode, result);
    ReleaseIfStopped();
    return code;
}

int CScriptProcessor::RunScript(JS::HandleObject scope, const QString& text, ScriptProblem::Source source,
    const QString& name, int mode, JS::MutableHandleValue result)
{
    result.setUndefined();
    if (!m_cx) {
        return kNotRun;
    }
    const bool globalScope = !scope || scope.get() == m_global.get();
    CompiledScripts::Kept* kept = mode == kCompileOnly ? nullptr : m_compiled->Find(text, globalScope);
    std::optional<quint64> keyHash;
    if (KeyHashNeeded()) {
        keyHash = kept && kept->keyHash ? *kept->keyHash : scriptwire::ScriptKeyHash(text);
        if (kept) {
            kept->keyHash = keyHash;
        }
    }
    if (Blocked(text, keyHash.value_or(0))) {
        return kNotRun;
    }
    JSContext* cx = m_cx;
    JSAutoRealm realm(cx, m_global);
    JS_ClearPendingException(cx);

    JS::RootedScript script(cx, kept ? kept->script.get() : nullptr);
    // A regular expression's literal is compiled at its first use, in this
    // run or a later one, in one step; code with one that weighs more than
    // such a step may is not compiled, and each of its runs ends at once.
    const bool literalsFit = script
        || EngineLiteralsCost(std::u16string_view(Chars(text), size_t(text.size()))) <= kEngineDeferredStepCeiling;
    if (!script && literalsFit) {
        const QByteArray fileName = name.toUtf8();
        JS::CompileOptions options(cx);
        options.setFileAndLine(fileName.constData(), 1);
        if (!globalScope) {
            options.setNonSyntacticScope(true);
        }
        JS::SourceText<char16_t> sourceText;
        if (!sourceText.init(cx, Chars(text), size_t(text.size()), JS::SourceOwnership::Borrowed)) {
            return RunFailed(kCompileFailed, ScriptProblem::Kind::Compile, source, name, text);
        }
        ++m_compileCount;
        script = JS::Compile(cx, options, sourceText);
        if (!script) {
            return RunFailed(kCompileFailed, ScriptProblem::Kind::Compile, source, name, text);
        }
        if (mode == kCompileOnly) {
            return kRunOk;
        }
        if (CompiledScripts::Kept* keeping = m_compiled->Keep(text, globalScope, script)) {
            keeping->keyHash = keyHash;
        }
    }

    if (SkippedBeforeRun(source, name) || RefusedAtMemoryCeiling(source, name, text)) {
        return kNotRun;
    }
    TimedRun timed(*this, text, keyHash.value_or(0), source, name);
    bool ok;
    if (!literalsFit) {
        CScriptEngine::ExpireRun();
        ok = false;
    } else if (globalScope) {
        ok = JS_ExecuteScript(cx, script, result);
    } else {
        JS::RootedObjectVector environment(cx);
        ok = environment.append(scope) && JS_ExecuteScript(cx, environment, script, result);
    }
    if (!ok) {
        result.setUndefined();
    }
    return FinishRun(ok, source, name, text);
}

int CScriptProcessor::CallHook(const QString& name)
{
    const int code = CallHookFunction(name);
    ReleaseIfStopped();
    return code;
}

int CScriptProcessor::CallHookFunction(const QString& name)
{
    const QString key = name + QStringLiteral("(null);");
    const quint64 keyHash = KeyHashNeeded() ? scriptwire::ScriptKeyHash(key) : 0;
    if (!m_cx || Blocked(key, keyHash)) {
        return kNotRun;
    }
    JSContext* cx = m_cx;
    JSAutoRealm realm(cx, m_global);
    JS_ClearPendingException(cx);
    if (SkippedBeforeRun(ScriptProblem::Source::Hook, name)
        || RefusedAtMemoryCeiling(ScriptProblem::Source::Hook, name, key)) {
        return kNotRun;
    }
    TimedRun timed(*this, key, keyHash, ScriptProblem::Source::Hook, name);
    // Reading the global's property may run a getter a script defined.
    JS::RootedValue function(cx);
    if (!JS_GetUCProperty(cx, m_global, Chars(name), size_t(name.size()), &function)) {
        return RunFailed(kRunFailed, ScriptProblem::Kind::Run, ScriptProblem::Source::Hook, name, key);
    }
    if (!function.isObject() || !JS::IsCallable(&function.toObject())) {
        return kNotRun;
    }
    JS::RootedValue argument(cx, JS::NullValue());
    JS::RootedValue result(cx);
    const bool ok = JS_CallFunctionValue(cx, m_global, function, JS::HandleValueArray(argument), &result);
    return FinishRun(ok, ScriptProblem::Source::Hook, name, key);
}

int CScriptProcessor::FinishRun(bool ok, ScriptProblem::Source source, const QString& name, const QString& scriptKey)
{
    int code = ok ? kRunOk : RunFailed(kRunFailed, ScriptProblem::Kind::Run, source, name, scriptKey);
    // Promise reactions and async functions go on here, within the run's
    // limit: a job that runs past it counts against the script. A job that
    // fails otherwise is reported by the engine's environment preparer.
    js::RunJobs(m_cx);
    JS_ClearPendingException(m_cx);
    if (code == kRunOk && (CScriptEngine::WatchdogExpired() || CScriptEngine::MemoryCeilingPassed())) {
        code = RunFailed(kRunFailed, ScriptProblem::Kind::Run, source, name, scriptKey);
    }
    if (code == kRunOk) {
        RanToTheEnd(scriptKey);
    }
    // A rejection is told but does not fail the run: the script itself
    // completed, and what it assigned stands.
    ReportUnhandledRejections(source, name, scriptKey);
    return code;
}

void CScriptProcessor::TrackRejection(JS::HandleObject promise, bool handled)
{
    if (!m_unhandled) {
        return;
    }
    JS::StackGCVector<JSObject*>& unhandled = m_unhandled->get();
    if (handled) {
        unhandled.eraseIfEqual(promise.get());
    } else if (!unhandled.append(promise.get())) {
        // Out of memory: this rejection goes untold.
    }
}

void CScriptProcessor::ReportUnhandledRejections(
    ScriptProblem::Source source, const QString& name, const QString& scriptKey)
{
    if (!m_unhandled || m_unhandled->get().empty()) {
        return;
    }
    JSContext* cx = m_cx;
    JSAutoRealm realm(cx, m_global);
    // Taken over first, so that the list is empty for the next run whatever
    // the reports do.
    JS::RootedObjectVector rejected(cx);
    if (!rejected.appendAll(m_unhandled->get())) {
        JS_ClearPendingException(cx);
    }
    m_unhandled->get().clear();
    JS::RootedObject promise(cx);
    JS::RootedValue reason(cx);
    for (JSObject* object : rejected) {
        promise = object;
        if (JS::GetPromiseState(promise) != JS::PromiseState::Rejected) {
            continue;
        }
        reason = JS::GetPromiseResult(promise);
        // Told as the engine tells an uncaught exception of that value.
        JS_SetPendingException(cx, reason, JS::ExceptionStackBehavior::DoNotCapture);
        ReportPendingException(ScriptProblem::Kind::Rejection, source, name, scriptKey);
    }
}

void CScriptProcessor::SetBudget(const ScriptBudget& budget)
{
    m_budget = budget;
    m_memory.ceiling = budget.memoryBytes > 0 ? budget.memoryBytes : CScriptEngine::kDocumentMemoryCeilingBytes;
}

namespace {

// What one run may take of the time its piece of work has left, in
// quarters: a runaway leaves a quarter to the scripts after it. Near the
// end of the work's time a run may take all but a tenth of the work's
// budget, which is the more there: an honest script after others that
// fits in what is left is not ended a little short of its end.
constexpr int kRunQuartersOfWork = 3;
constexpr int kWorkReservedTenths = 1;
// Below this much left, the work's scripts wait for the next piece of work.
constexpr std::chrono::milliseconds kSmallestRun {10};
// What a run of a script on probation, or of one that has ended in time
// before, may take of the work's budget, in eighths, unless its runs in time
// took more; and how many times its longest run in time it may take.
constexpr int kRecordEighthsOfWork = 1;
constexpr int kRecordTimesInTime = 2;

} // namespace

void CScriptProcessor::FollowWork()
{
    // A piece of work is the thread's outermost work scope; where none is
    // timed, the runs between two turns of the window's event loop.
    const uint64_t serial = pclock::WorkSerial();
    const uint64_t turns = CScriptEngine::EventLoopTurns();
    if (serial != m_workSerial || (serial == 0 && turns != m_workTurn)) {
        m_workSerial = serial;
        m_workTurn = turns;
        m_work = {};
        m_workSpent = false;
        m_workSkipTold = false;
    }
}

std::chrono::milliseconds CScriptProcessor::TimeLeft(Bound& bound, const QString& scriptKey)
{
    FollowWork();
    bound = Bound::Run;
    std::chrono::milliseconds left = m_timeLimit;
    if (pclock::WorkPastLimit()) {
        // The work as a whole is past its clock (whatever part spent it).
        bound = Bound::Work;
        return std::chrono::milliseconds(0);
    }
    if (m_budget.busy.count() <= 0) {
        return left;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(m_budget.busy - m_work);
    if (m_workSpent || rest < kSmallestRun) {
        bound = Bound::Work;
        return std::chrono::milliseconds(0);
    }
    const auto budget = std::chrono::ceil<std::chrono::milliseconds>(m_budget.busy);
    const std::chrono::milliseconds share = std::min(budget * kRunQuartersOfWork / 4,
        std::max(rest * kRunQuartersOfWork / 4, rest - budget * kWorkReservedTenths / 10));
    if (share < left) {
        left = std::max(share, kSmallestRun);
        bound = Bound::Work;
    }
    // A script on probation, or one whose runs have ended in time so far:
    // its own, shorter limit from what its runs in time took, so that a run
    // that never ends keeps the window from its turn briefly. Only a script
    // that never ended in time, or whose last run passed its record, has the
    // work's share (an honest script that takes longer than it used to gets
    // its time with its next run). The scripts after it in the work still
    // run.
    if (m_countOverruns && !scriptKey.isEmpty()) {
        const bool probation = m_overruns.value(scriptKey) != 0;
        const auto record = m_inTime.constFind(scriptKey);
        if (probation || (record != m_inTime.cend() && !m_owedShare.contains(scriptKey))) {
            const auto inTime = record == m_inTime.cend()
                ? std::chrono::milliseconds(0)
                : std::chrono::ceil<std::chrono::milliseconds>(record.value());
            const std::chrono::milliseconds own
                = std::max(budget * kRecordEighthsOfWork / 8, inTime * kRecordTimesInTime);
            if (own < left) {
                left = std::max(own, kSmallestRun);
                bound = probation ? Bound::Run : Bound::Record;
            }
        }
    }
    return left;
}

bool CScriptProcessor::SkippedBeforeRun(ScriptProblem::Source source, const QString& name)
{
    if (m_stopped) {
        return true;
    }
    Bound bound = Bound::Run;
    if (TimeLeft(bound).count() > 0 || bound == Bound::Run) {
        return false;
    }
    // Told once per piece of work; the script is not blocked, and runs with
    // the next one. A held notice waits for the calculations left out.
    if (m_holdBusy && source == ScriptProblem::Source::Calculation && !m_leftOut.contains(name)) {
        m_leftOut.append(name);
    }
    if (!m_workSkipTold) {
        m_workSkipTold = true;
        ScriptProblem problem;
        problem.kind = ScriptProblem::Kind::BusyLimit;
        problem.source = source;
        problem.name = name;
        problem.timeLimitMs = int(m_budget.busy.count());
        if (m_holdBusy) {
            m_busyDue = true;
            m_heldBusy = problem;
        } else if (m_host) {
            m_host->ReportScriptProblem(problem);
        }
    }
    return true;
}

void CScriptProcessor::HoldBusyNotice()
{
    m_holdBusy = true;
    m_busyDue = false;
    m_leftOut.clear();
}

void CScriptProcessor::TellHeldBusyNotice()
{
    m_holdBusy = false;
    if (std::exchange(m_busyDue, false)) {
        m_heldBusy.notRecalculated = m_leftOut;
        if (m_host) {
            m_host->ReportScriptProblem(m_heldBusy);
        }
    }
    m_leftOut.clear();
}

void CScriptProcessor::Stop(ScriptProblem::Source source, const QString& name)
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    ScriptProblem problem;
    problem.kind = ScriptProblem::Kind::DocumentMemoryLimit;
    problem.source = source;
    problem.name = name;
    problem.memoryLimitMiB = int(m_memory.ceiling >> 20);
    Report(problem, QString());
}

void CScriptProcessor::ReleaseIfStopped()
{
    if (!m_stopped || !m_cx || CScriptEngine::RunArmed()) {
        return;
    }
    // Nothing of the scripts runs again: their global, and with it all they
    // kept, goes at once.
    CScriptEngine::Unregister(this);
    m_global.reset();
    m_unhandled.reset();
    m_compiled.reset();
    JSContext* cx = m_cx;
    m_cx = nullptr;
    JS_GC(cx);
    m_memory.held = 0;
}

bool CScriptProcessor::RefusedAtMemoryCeiling(
    ScriptProblem::Source source, const QString& name, const QString& scriptKey)
{
    Q_UNUSED(scriptKey);
    if (!CScriptEngine::AccountAtCeiling(m_memory)) {
        return false;
    }
    Stop(source, name);
    return true;
}

int CScriptProcessor::RunFailed(
    int code, ScriptProblem::Kind kind, ScriptProblem::Source source, const QString& name, const QString& scriptKey)
{
    const bool memory = CScriptEngine::MemoryCeilingPassed();
    if (memory || CScriptEngine::WatchdogExpired()) {
        JS_ClearPendingException(m_cx);
        // The document's memory ended the run: none of its scripts runs
        // again.
        if (memory && CScriptEngine::MemoryCeilingPassedBytes() >= m_memory.ceiling) {
            Stop(source, name);
            return kMemoryPassed;
        }
        // A run given less than half the work's budget, because the scripts
        // before it took the rest, is ended, the scripts still to come in
        // this piece of work wait for the next one, and it runs again then.
        // The overrun counts against it all the same: a script that never
        // ends behind an honest slow one is endless as any other.
        const bool shortShare
            = !memory && m_armedBound == Bound::Work && m_budget.busy.count() > 0 && m_armedLimit * 2 < m_budget.busy;
        if (shortShare) {
            m_workSpent = true;
            if (!m_countOverruns || !Overran(scriptKey)) {
                SkippedBeforeRun(source, name);
                return kTimedOut;
            }
        }
        ScriptProblem problem;
        problem.source = source;
        problem.name = name;
        if (!memory && m_armedBound == Bound::Record) {
            // A script whose runs ended in time so far took longer than they
            // did: whether it never ends or honestly takes longer now cannot
            // be told yet. It is told, counts no overrun, and its next run
            // has the work's share.
            m_owedShare.insert(scriptKey);
            problem.kind = ScriptProblem::Kind::TimeLimit;
            problem.timeLimitMs
                = TimeToldMs(m_armedLimit, m_armedRun ? m_armedRun->Took() : std::chrono::nanoseconds(0));
            Report(problem, scriptKey);
            return kTimedOut;
        }
        if (memory) {
            // Past its memory: blocked at once, told, and not run again.
            Block(scriptKey);
            problem.kind = ScriptProblem::Kind::MemoryLimit;
            problem.blocked = true;
            const int64_t ceiling = CScriptEngine::MemoryCeilingPassedBytes();
            problem.memoryLimitMiB = int((ceiling > 0 ? ceiling : CScriptEngine::kRunMemoryCeilingBytes) >> 20);
        } else {
            // Whether its own limit or what its piece of work had left ended
            // it, the run under way took the time. A script that does so in
            // most of its runs is endless: it alone is blocked, told by name,
            // and not run again. One whose runs mostly end in time (it
            // overran behind other work, on a step that waited) is told and
            // runs again with the next piece of work.
            problem.blocked = shortShare || (m_countOverruns && Overran(scriptKey));
            if (problem.blocked) {
                Block(scriptKey);
            }
            problem.kind = ScriptProblem::Kind::TimeLimit;
            problem.timeLimitMs
                = TimeToldMs(m_armedLimit, m_armedRun ? m_armedRun->Took() : std::chrono::nanoseconds(0));
        }
        Report(problem, scriptKey);
        if (memory) {
            // What the ended run left unreachable goes at once.
            JS_GC(m_cx);
            return kMemoryPassed;
        }
        return kTimedOut;
    }
    ReportPendingException(kind, source, name, scriptKey);
    return code;
}

namespace {

constexpr unsigned kWatchedRunsMask = (1u << CScriptProcessor::kRunsWatched) - 1;

} // namespace

void CScriptProcessor::RanToTheEnd(const QString& scriptKey)
{
    // How long it took is kept once the run is over (TimedRun).
    m_endedInTime = scriptKey;
    if (m_overruns.isEmpty() || !m_countOverruns) {
        return;
    }
    const auto found = m_overruns.find(scriptKey);
    if (found == m_overruns.end()) {
        return;
    }
    *found = (*found << 1) & kWatchedRunsMask;
    if (*found == 0) {
        m_overruns.erase(found);
    }
}

bool CScriptProcessor::Overran(const QString& scriptKey)
{
    unsigned& runs = m_overruns[scriptKey];
    runs = ((runs << 1) | 1u) & kWatchedRunsMask;
    if (std::popcount(runs) < kOverrunsToBlock) {
        return false;
    }
    m_overruns.remove(scriptKey);
    m_inTime.remove(scriptKey);
    return true;
}

void CScriptProcessor::ReportPendingException(
    ScriptProblem::Kind kind, ScriptProblem::Source source, const QString& name, const QString& scriptKey)
{
    ScriptProblem problem;
    problem.kind = kind;
    problem.source = source;
    problem.name = name;
    JSContext* cx = m_cx;
    if (cx && JS_IsExceptionPending(cx)) {
        JS::ExceptionStack stack(cx);
        if (JS::StealPendingExceptionStack(cx, &stack)) {
            // Without side effects: a thrown object's own toString is not
            // run while the problem is described.
            JS::ErrorReportBuilder builder(cx);
            if (builder.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects) && builder.report()) {
                const JSErrorReport* report = builder.report();
                if (report->message()) {
                    problem.message = QString::fromUtf8(report->message().c_str());
                } else if (builder.toStringResult()) {
                    problem.message = QString::fromUtf8(builder.toStringResult().c_str());
                }
                // Counted in what the form's author wrote.
                problem.line = AuthorLine(scriptKey, int(report->lineno));
            }
        }
        JS_ClearPendingException(cx);
    }
    if (problem.message.isEmpty()) {
        // Ended without a message the engine could give.
        problem.message = QCoreApplication::translate("Strings", "uncaught exception");
    }
    Report(problem, scriptKey);
}

void CScriptProcessor::Report(const ScriptProblem& problem, const QString& scriptKey)
{
    // A message is kept as it is told, cut: a script that throws a different
    // error of a hundred thousand letters for each record keeps no more than
    // a line of each.
    ScriptProblem told = problem;
    told.message = CutForMessage(problem.message, kMostToldCharacters);
    const QString key = scriptKey + QChar(0) + QString::number(int(problem.kind)) + QChar(problem.blocked ? u'b' : u'-')
        + QChar(0) + told.message;
    // A run ended past its time is told each time: each leaves its value as
    // it was, and the window marks it by what it is told.
    if (problem.kind != ScriptProblem::Kind::TimeLimit) {
        if (m_reported.contains(key)) {
            return;
        }
        m_reported.insert(key);
    }
    if (m_host) {
        m_host->ReportScriptProblem(told);
    }
}

void CScriptProcessor::BlockScript(quint64 keyHash)
{
    m_blockedHashes.insert(keyHash);
}

void CScriptProcessor::Block(const QString& scriptKey)
{
    m_blocked.insert(scriptKey);
    m_newlyBlocked.append(scriptwire::ScriptKeyHash(scriptKey));
}

QList<quint64> CScriptProcessor::TakeNewlyBlocked()
{
    return std::exchange(m_newlyBlocked, {});
}

bool CScriptProcessor::Blocked(const QString& scriptKey, quint64 keyHash) const
{
    return m_blocked.contains(scriptKey) || (!m_blockedHashes.isEmpty() && m_blockedHashes.contains(keyHash));
}

bool CScriptProcessor::KeyHashNeeded() const
{
    return s_runWatcher || !m_blockedHashes.isEmpty();
}

void CScriptProcessor::SetRunWatcher(RunWatcher watcher)
{
    s_runWatcher = watcher;
}

bool CScriptProcessor::NewObject(
    JS::HandleObject parent, const QString& name, ScriptClass cls, unsigned attributes, JS::MutableHandleObject object)
{
    object.set(nullptr);
    if (!m_cx) {
        return false;
    }
    JSContext* cx = m_cx;
    JSAutoRealm realm(cx, m_global);
    JS::RootedObject owner(cx, parent ? parent.get() : m_global.get());
    JS::RootedObject made(cx, JS_NewObject(cx, &ClassOf(cls)));
    if (!made || !JS_DefineUCProperty(cx, owner, Chars(name), size_t(name.size()), made, attributes)) {
        JS_ClearPendingException(cx);
        return false;
    }
    object.set(made);
    return true;
}

bool CScriptProcessor::NewArray(
    JS::HandleObject parent, const QString& name, unsigned attributes, JS::MutableHandleObject array)
{
    array.set(nullptr);
    if (!m_cx) {
        return false;
    }
    JSContext* cx = m_cx;
    JSAutoRealm realm(cx, m_global);
    JS::RootedObject owner(cx, parent ? parent.get() : m_global.get());
    JS::RootedObject made(cx, JS::NewArrayObject(cx, 0));
    if (!made || !JS_DefineUCProperty(cx, owner, Chars(name), size_t(name.size()), made, attributes)) {
        JS_ClearPendingException(cx);
        return false;
    }
    array.set(made);
    return true;
}

bool CScriptProcessor::NewElementList(JS::HandleObject datarow, JS::MutableHandleObject list)
{
    list.set(nullptr);
    if (!m_cx || !IsOfClass(datarow, ScriptClass::Datarow)) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    JSObject* made = JS::NewArrayObject(m_cx, 0);
    if (!made) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    JS::SetReservedSlot(datarow, 0, JS::ObjectValue(*made));
    list.set(made);
    return true;
}

bool CScriptProcessor::GetElementList(JS::HandleObject datarow, JS::MutableHandleObject list)
{
    list.set(nullptr);
    if (!IsOfClass(datarow, ScriptClass::Datarow)) {
        return false;
    }
    const JS::Value& slot = JS::GetReservedSlot(datarow, 0);
    if (!slot.isObject()) {
        return false;
    }
    list.set(&slot.toObject());
    return true;
}

bool CScriptProcessor::IsOfClass(JSObject* object, ScriptClass cls)
{
    return object && JS::GetClass(object) == &ClassOf(cls);
}

bool CScriptProcessor::DefineProperty(
    JS::HandleObject object, const QString& name, JS::HandleValue value, unsigned attributes)
{
    if (!m_cx || !object) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    if (!JS_DefineUCProperty(m_cx, object, Chars(name), size_t(name.size()), value, attributes)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    return true;
}

bool CScriptProcessor::DefineStringProperty(
    JS::HandleObject object, const QString& name, const QString& text, unsigned attributes)
{
    if (!m_cx || !object) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    JS::RootedValue value(m_cx);
    return TextValue(m_cx, text, &value) && DefineProperty(object, name, value, attributes);
}

bool CScriptProcessor::DefineElementAt(
    JS::HandleObject array, uint32_t index, JS::HandleObject value, unsigned attributes)
{
    if (!m_cx || !array) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    if (!JS_DefineElement(m_cx, array, index, value, attributes)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    return true;
}

bool CScriptProcessor::DefineElementProperties(JS::HandleObject element, bool number)
{
    if (!m_cx || !IsOfClass(element, ScriptClass::Element)) {
        return false;
    }
    static const SlotProperty kCommon[] = {
        {"changedVal", SlotGetter<ElementSlot::ChangedVal>, SlotSetter<ElementSlot::ChangedVal>},
        {"_empty", SlotGetter<ElementSlot::Empty>, SlotSetter<ElementSlot::Empty>},
        {"errorMsg", SlotGetter<ElementSlot::ErrorMsg>, SlotSetter<ElementSlot::ErrorMsg>},
    };
    JSAutoRealm realm(m_cx, m_global);
    bool ok = JS_DefineProperty(m_cx, element, "value", SlotGetter<ElementSlot::Value>,
        number ? NumberValueSetter : SlotSetter<ElementSlot::Value>, kFixed);
    for (const SlotProperty& property : kCommon) {
        ok = ok && JS_DefineProperty(m_cx, element, property.name, property.getter, property.setter, kFixed);
    }
    if (number) {
        ok = ok
            && JS_DefineProperty(
                m_cx, element, "scale", SlotGetter<ElementSlot::Scale>, SlotSetter<ElementSlot::Scale>, kFixed);
    }
    if (!ok) {
        JS_ClearPendingException(m_cx);
    }
    return ok;
}

bool CScriptProcessor::AssignNumber(JSContext* cx, JS::HandleObject element, JS::HandleValue value)
{
    double number = 0;
    if (!JS::ToNumber(cx, value, &number)) {
        // The assignment fails in the script; the element reads as empty.
        JS::SetReservedSlot(element, SlotIndex(ElementSlot::Empty), JS::Int32Value(1));
        return false;
    }
    const bool empty = value.isNull() || std::isnan(number);
    JS::SetReservedSlot(element, SlotIndex(ElementSlot::Empty), JS::Int32Value(empty ? 1 : 0));
    const JS::Value& scaleValue = JS::GetReservedSlot(element, SlotIndex(ElementSlot::Scale));
    int scale = 0;
    if (scaleValue.isNumber() && std::isfinite(scaleValue.toNumber())) {
        scale = int(std::clamp(std::trunc(scaleValue.toNumber()), double(-kMaxScale), double(kMaxScale)));
    }
    // Halves round up on the decimal digits the value reads as (1 * 1.005
    // is 1.01 at two places), not on the binary value just below them.
    number = ptext::RoundDecimal(number, scale, ptext::HalfRounding::Up);
    JS::SetReservedSlot(element, SlotIndex(ElementSlot::ChangedVal), JS::Int32Value(1));
    JS::SetReservedSlot(element, SlotIndex(ElementSlot::Value), JS::NumberValue(number));
    return true;
}

bool CScriptProcessor::AssignNumber(JS::HandleObject element, JS::HandleValue value)
{
    if (!m_cx || !IsOfClass(element, ScriptClass::Element)) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    if (!AssignNumber(m_cx, element, value)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    return true;
}

bool CScriptProcessor::SetSlot(JS::HandleObject element, ElementSlot slot, const JS::Value& value)
{
    if (!IsOfClass(element, ScriptClass::Element) || slot >= ElementSlot::Count) {
        return false;
    }
    JS::SetReservedSlot(element, SlotIndex(slot), value);
    return true;
}

bool CScriptProcessor::SetSlotText(JS::HandleObject element, ElementSlot slot, const QString& text)
{
    if (!m_cx) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    JS::RootedValue value(m_cx);
    return TextValue(m_cx, text, &value) && SetSlot(element, slot, value);
}

namespace {

// What an Element slot holds; undefined for anything else.
JS::Value SlotValue(JS::HandleObject element, ElementSlot slot)
{
    if (!CScriptProcessor::IsOfClass(element, ScriptClass::Element) || slot >= ElementSlot::Count) {
        return JS::UndefinedValue();
    }
    return JS::GetReservedSlot(element, SlotIndex(slot));
}

} // namespace

JS::Value CScriptProcessor::GetSlot(JS::HandleObject element, ElementSlot slot) const
{
    return SlotValue(element, slot);
}

bool CScriptProcessor::SlotHoldsText(JS::HandleObject element, ElementSlot slot, const QString& text) const
{
    const JS::Value value = SlotValue(element, slot);
    QString held;
    return value.isString() && SharedTexts::Instance().TextOf(value.toString(), held) && held.isSharedWith(text);
}

bool CScriptProcessor::GetSlotInt(JS::HandleObject element, ElementSlot slot, int& number)
{
    number = 0;
    const JS::Value value = SlotValue(element, slot);
    if (value.isInt32()) {
        number = value.toInt32();
        return true;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::trunc(d) == d && d >= double(INT32_MIN) && d <= double(INT32_MAX)) {
            number = int(d);
            return true;
        }
    }
    return false;
}

bool CScriptProcessor::GetSlotNumber(JS::HandleObject element, ElementSlot slot, double& number)
{
    number = 0;
    const JS::Value value = SlotValue(element, slot);
    if (!value.isNumber()) {
        return false;
    }
    number = value.toNumber();
    return true;
}

bool CScriptProcessor::GetSlotString(
    JS::HandleObject element, ElementSlot slot, QString& text, size_t maxChars, bool* tooLarge)
{
    text.clear();
    if (tooLarge) {
        *tooLarge = false;
    }
    if (!m_cx) {
        return false;
    }
    JS::RootedValue value(m_cx, SlotValue(element, slot));
    return ValueToText(value, text, maxChars, tooLarge);
}

bool CScriptProcessor::GetSlotText(
    JS::HandleObject element, ElementSlot slot, QString& text, const QString& owner, size_t maxChars, bool* tooLarge)
{
    const bool ok = GetSlotTextRun(element, slot, text, owner, maxChars, tooLarge);
    ReleaseIfStopped();
    return ok;
}

bool CScriptProcessor::GetSlotTextRun(
    JS::HandleObject element, ElementSlot slot, QString& text, const QString& owner, size_t maxChars, bool* tooLarge)
{
    text.clear();
    if (tooLarge) {
        *tooLarge = false;
    }
    if (!m_cx || !IsOfClass(element, ScriptClass::Element)) {
        return false;
    }
    JSContext* cx = m_cx;
    JS::RootedValue value(cx, SlotValue(element, slot));
    if (value.isNullOrUndefined()) {
        return true;
    }
    if (value.isString()) {
        return ValueToText(value, text, maxChars, tooLarge);
    }
    if (value.isNumber() || value.isBoolean()) {
        // Runs no script and takes no time worth a clock: read back even
        // when the piece of work has none left, so that what a calculation
        // finished is kept.
        JSAutoRealm realm(cx, m_global);
        JS::RootedString string(cx, JS::ToString(cx, value));
        if (!string) {
            JS_ClearPendingException(cx);
            return false;
        }
        JS::RootedValue converted(cx, JS::StringValue(string));
        return ValueToText(converted, text, maxChars, tooLarge);
    }
    const QString key = owner + QStringLiteral(".value");
    if (SkippedBeforeRun(ScriptProblem::Source::Value, owner)) {
        return false;
    }
    JSAutoRealm realm(cx, m_global);
    TimedRun timed(
        *this, key, KeyHashNeeded() ? scriptwire::ScriptKeyHash(key) : 0, ScriptProblem::Source::Value, owner);
    JS::RootedString string(cx, JS::ToString(cx, value));
    bool ok = string != nullptr;
    if (ok) {
        JS::RootedValue converted(cx, JS::StringValue(string));
        ok = ValueToText(converted, text, maxChars, tooLarge);
        if (!ok && tooLarge && *tooLarge) {
            ReportUnhandledRejections(ScriptProblem::Source::Value, owner, key);
            return false;
        }
    }
    if (!ok) {
        text.clear();
        RunFailed(kRunFailed, ScriptProblem::Kind::Run, ScriptProblem::Source::Value, owner, key);
    } else {
        RanToTheEnd(key);
    }
    // A toString that leaves a promise rejected is told here, under the
    // element, rather than under whichever script runs next.
    ReportUnhandledRejections(ScriptProblem::Source::Value, owner, key);
    return ok;
}

bool CScriptProcessor::GetElementAt(JS::HandleObject array, uint32_t index, JS::MutableHandleObject object)
{
    object.set(nullptr);
    if (!m_cx || !array) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    JS::RootedValue value(m_cx);
    if (!JS_GetElement(m_cx, array, index, &value)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    if (!value.isObject()) {
        return false;
    }
    object.set(&value.toObject());
    return true;
}

bool CScriptProcessor::GetOwnObjectProperty(JS::HandleObject object, const QString& name, JS::MutableHandleObject value)
{
    value.set(nullptr);
    if (!m_cx || !object) {
        return false;
    }
    JSAutoRealm realm(m_cx, m_global);
    JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> descriptor(m_cx);
    if (!JS_GetOwnUCPropertyDescriptor(m_cx, object, Chars(name), size_t(name.size()), &descriptor)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    if (descriptor.isNothing() || !descriptor->hasValue() || !descriptor->value().isObject()) {
        return false;
    }
    value.set(&descriptor->value().toObject());
    return true;
}

bool CScriptProcessor::ValueToText(JS::HandleValue value, QString& text, size_t maxChars, bool* tooLarge)
{
    text.clear();
    if (tooLarge) {
        *tooLarge = false;
    }
    if (!m_cx || !value.isString()) {
        return false;
    }
    // Measured before anything is copied: the engine's string (a rope of
    // pieces, say) may stand for far more than the program takes.
    if (JS_GetStringLength(value.toString()) > maxChars) {
        if (tooLarge) {
            *tooLarge = true;
        }
        return false;
    }
    if (!StringToText(m_cx, value.toString(), text)) {
        JS_ClearPendingException(m_cx);
        return false;
    }
    return true;
}

size_t CScriptProcessor::TextLength(JS::HandleValue value)
{
    return value.isString() ? JS_GetStringLength(value.toString()) : 0;
}
