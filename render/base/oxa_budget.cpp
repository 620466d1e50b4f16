/*
 * Counts what one document costs against its limits and against process-wide accounts, and ties
 * every charge to a step of the thread's work clock. A thread-local pointer names the current
 * budget, set only by the outermost OxaBudgetScope; the free OxaTake functions first take a work
 * step, then charge the current budget if any. Refusals from any kind, including time, go through
 * NoteLeftOut, which logs each kind once per budget. Thread-local flags choose between the
 * caller's clock and pclock and mark conversions as being for output.
 */
#include "render/base/oxa_budget.h"

#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "render/base/oxa_log.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Conversions a document remembers as failed; past this many, later ones
// are not remembered (and may run again).
constexpr size_t kMaxFailedConversions = 4096;

// Decoded pixels that weigh one step (about a microsecond) of the thread's
// piece of work.
constexpr int64_t kDecodedPixelsPerWorkStep = 32;
// Characters read that weigh one step.
constexpr int64_t kReadCharactersPerWorkStep = 256;

// Null means the library's own pclock clock is used.
std::atomic<OxaWorkStepFunction> g_callerClock {nullptr};

// What the documents of the process hold together.
std::atomic<int64_t> g_processElements {0};
std::atomic<int64_t> g_processTextCharacters {0};

// Takes `amount` from the process's account when it stays within `limit`.
bool TakeFromProcess(std::atomic<int64_t>& account, int64_t amount, int64_t limit)
{
    // Adds first and undoes on overflow, so no lock is needed; a concurrent taker may be refused
    // while the excess is briefly visible. Example: account 498, amount 3, limit 500: 501 is over,
    // so 3 is taken back and false returned.
    if (account.fetch_add(amount) + amount <= limit) {
        return true;
    }
    account.fetch_sub(amount);
    return false;
}

// The current budget, the output-conversion flag and whether OxaOwnWorkClock overrides the
// caller's clock, each per thread.
thread_local OxaDocumentBudget* t_current = nullptr;
thread_local bool t_output = false;
thread_local bool t_ownClock = false;

const char* LeftOutText(OxaBudgetKind kind)
{
    switch (kind) {
    case OxaBudgetKind::Elements:
        return "The document holds more layout elements than its budget (maxLayoutElements): the rest is left out";
    case OxaBudgetKind::PathPoints:
        return "The document's paths and polygons hold more points than its budget (maxPathPoints): the rest is "
               "left out";
    case OxaBudgetKind::Pixels:
        return "The document's pictures hold more pixels than its budget (maxDocumentPixels) or than the pictures "
               "held at once may take: the rest are drawn as placeholders";
    case OxaBudgetKind::Conversion:
        return "A picture conversion took more than its time (maxConversionMs, maxOutputConversionMs of output): "
               "the picture is drawn as its placeholder";
    case OxaBudgetKind::Text:
        return "The document's texts hold more characters than its budget (maxTextCharacters): the rest is left "
               "out";
    case OxaBudgetKind::Time:
        return "Drawing the document took more than the time of one piece of work: the rest is left out";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

} // namespace

OxaDocumentBudget::~OxaDocumentBudget()
{
    // Gives back what this budget still holds in the process accounts.
    Reset();
}

bool OxaDocumentBudget::TakeLoadedElement()
{
    // The document's own limit is checked first, so a refusal by it takes nothing from the process
    // account.
    if (m_loadedElements >= m_limits.maxElements
        || !TakeFromProcess(g_processElements, 1, m_limits.maxProcessElements)) {
        NoteLeftOut(OxaBudgetKind::Elements);
        return false;
    }
    ++m_loadedElements;
    return true;
}

bool OxaDocumentBudget::TakePixels(int64_t pixels)
{
    // Compared against what is left rather than summing, so a huge request cannot overflow.
    // Example: limit 100, 60 taken: 41 > 40 is refused whole, 40 fits.
    if (pixels < 0 || pixels > m_limits.maxPixels - m_pixels) {
        NoteLeftOut(OxaBudgetKind::Pixels);
        return false;
    }
    m_pixels += pixels;
    return true;
}

bool OxaDocumentBudget::TakeTextCharacters(int64_t characters)
{
    // The process account is taken last, so the earlier refusals need nothing undone; pixels have
    // no process account.
    if (characters < 0 || characters > m_limits.maxTextCharacters - m_textCharacters
        || !TakeFromProcess(g_processTextCharacters, characters, m_limits.maxProcessTextCharacters)) {
        NoteLeftOut(OxaBudgetKind::Text);
        return false;
    }
    m_textCharacters += characters;
    return true;
}

int64_t OxaDocumentBudget::ConversionLimitMs(bool output) const
{
    // A negative limit reads as 0.
    return std::max<int64_t>(output ? m_limits.maxOutputConversionMs : m_limits.maxConversionMs, 0);
}

bool OxaDocumentBudget::ConversionFailed(const std::string& key) const
{
    return m_failedConversions.count(key) != 0;
}

void OxaDocumentBudget::NoteConversionFailed(const std::string& key)
{
    if (m_failedConversions.size() < kMaxFailedConversions) {
        m_failedConversions.insert(key);
    }
}

void OxaDocumentBudget::NoteLeftOut(OxaBudgetKind kind)
{
    m_leftOut = true;
    // One bit per kind; the six kinds fit in an unsigned, and Reset clears the bits so each kind
    // logs again after a clear.
    const unsigned bit = 1u << static_cast<int>(kind);
    if ((m_logged & bit) == 0) {
        m_logged |= bit;
        OxaLogMessage(LeftOutText(kind));
    }
}

int64_t OxaDocumentBudget::ProcessElements()
{
    return g_processElements.load();
}

int64_t OxaDocumentBudget::ProcessTextCharacters()
{
    return g_processTextCharacters.load();
}

void OxaDocumentBudget::Reset()
{
    // Only elements and text characters were taken from the process accounts, so only they are
    // given back.
    g_processElements.fetch_sub(m_loadedElements);
    g_processTextCharacters.fetch_sub(m_textCharacters);
    m_loadedElements = 0;
    m_pixels = 0;
    m_textCharacters = 0;
    m_failedConversions.clear();
    m_leftOut = false;
    m_logged = 0;
}

OxaDocumentBudget* OxaCurrentBudget()
{
    return t_current;
}

OxaBudgetScope::OxaBudgetScope(OxaDocumentBudget& budget)
{
    // A nested scope leaves m_installed false, so its destructor leaves the outer budget current.
    if (!t_current) {
        t_current = &budget;
        m_installed = true;
    }
}

OxaBudgetScope::~OxaBudgetScope()
{
    if (m_installed) {
        // Clearing rather than restoring is enough, since only a scope made with no budget current
        // installs.
        t_current = nullptr;
    }
}

bool OxaTakeLoadedElement()
{
    // The work step comes first; once time is refused the budget is not charged, and OxaWorkStep
    // has already noted the time refusal.
    return OxaWorkStep(1) && (!t_current || t_current->TakeLoadedElement());
}

// Example: 3200 pixels weigh 100 steps; fewer than 32 pixels weigh 0, which OxaWorkStep raises to
// 1.
bool OxaTakeDecodedPixels(int64_t pixels)
{
    // Decoding takes some tens of nanoseconds a pixel: a step of the piece
    // of work, which refuses a picture once the work has passed its limit.
    return OxaWorkStep(pixels / kDecodedPixelsPerWorkStep) && (!t_current || t_current->TakePixels(pixels));
}

bool OxaTakeTextCharacters(int64_t characters)
{
    return OxaWorkStep(characters / kReadCharactersPerWorkStep)
        && (!t_current || t_current->TakeTextCharacters(characters));
}

bool OxaWorkStep(int64_t weight)
{
    // Weights below 1 become 1 and larger than 32 bits become the largest unsigned value.
    const auto clamped
        = static_cast<std::uint32_t>(std::clamp<int64_t>(weight, 1, std::numeric_limits<std::uint32_t>::max()));
    // An OxaOwnWorkClock on this thread bypasses the caller's clock.
    const OxaWorkStepFunction caller = t_ownClock ? nullptr : g_callerClock.load(std::memory_order_relaxed);
    if (caller ? caller(clamped) != 0 : pclock::WorkStep(clamped)) {
        return true;
    }
    if (t_current) {
        t_current->NoteLeftOut(OxaBudgetKind::Time);
    }
    return false;
}

bool OxaWorkWaits()
{
    const OxaWorkStepFunction caller = t_ownClock ? nullptr : g_callerClock.load(std::memory_order_relaxed);
    OxaDocumentBudget* const budget = t_current;
    bool goOn = true;
    if (caller) {
        // The caller may draw other documents meanwhile: they are not this
        // document's output.
        const bool output = t_output;
        t_current = nullptr;
        t_output = false;
        try {
            // The callback runs with no current budget and no output flag; an exception from it
            // ends the work instead of escaping, so both are always restored.
            goOn = caller(0) != 0;
        } catch (...) {
            goOn = false;
        }
        t_current = budget;
        t_output = output;
    } else {
        goOn = pclock::WorkWaits();
    }
    // Only the budget current at the call hears the refusal, not any budget set during the
    // callback.
    if (!goOn && budget) {
        budget->NoteLeftOut(OxaBudgetKind::Time);
    }
    return goOn;
}

OxaOutputConversionScope::OxaOutputConversionScope()
    : m_was(t_output)
{
    // The earlier value is kept so that nested scopes restore it in order.
    t_output = true;
}

OxaOutputConversionScope::~OxaOutputConversionScope()
{
    t_output = m_was;
}

bool OxaConversionsForOutput()
{
    return t_output;
}

void OxaSetWorkClock(OxaWorkStepFunction step)
{
    g_callerClock.store(step, std::memory_order_relaxed);
}

OxaOwnWorkClock::OxaOwnWorkClock(std::chrono::milliseconds limit)
    : m_scope(limit)
    , m_was(t_ownClock)
{
    // m_scope is constructed before this line, so the library's timed scope is already in place
    // when the flag sends steps to pclock.
    t_ownClock = true;
}

OxaOwnWorkClock::~OxaOwnWorkClock()
{
    t_ownClock = m_was;
}
