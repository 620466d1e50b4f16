/*
 * Runs PCRE2 regular expressions over UTF-16 text, keeping compiled patterns in a short
 * most-recently-used list and charging every match attempt to a step budget and the work clock.
 * Execute first calls FollowWork, which restarts the budget and forgets remembered answers when
 * the work serial changes or is zero. Find then compiles the pattern or reuses it, and Run walks
 * the matches through MatchCharged, which retries with rising limits. Within one nonzero serial, a
 * repeated request is answered from m_answers. Satisfies reads an Answer as "contains" or as a
 * whole-text "match".
 */
#include "platform/regex/regex.h"

#include "platform/clock/work_clock.h"

// Must come before pcre2.h so the plain pcre2_* names select the 16-bit library, matching char16_t
// text.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>

namespace pregex {

namespace {

PCRE2_SPTR16 Units(std::u16string_view text)
{
    return reinterpret_cast<PCRE2_SPTR16>(text.data());
}

// A negative length (an unknown code, or a message longer than the buffer) gives an empty text.
std::u16string ErrorText(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return length > 0 ? std::u16string(reinterpret_cast<const char16_t*>(buffer), size_t(length)) : std::u16string();
}

// Used so that stepping past an empty match never lands between the two halves of a surrogate
// pair.
bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// One cache entry: the pattern and options are its lookup key. It owns the code and match data, or
// holds the error text and offset when compiling failed. Copying is deleted so each PCRE2 handle
// is freed once.
struct Matcher::Compiled {
    std::u16string pattern;
    Options options;
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    std::u16string errorText;
    size_t errorOffset = 0;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled()
    {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

// The match limit set here is overwritten before each attempt by MatchCharged. If creation fails,
// context stays null and Execute answers BadPattern.
struct Matcher::MatchContext {
    pcre2_match_context* context = nullptr;

    MatchContext()
        : context(pcre2_match_context_create(nullptr))
    {
        if (context) {
            pcre2_set_match_limit(context, kMatchLimit);
            pcre2_set_depth_limit(context, kDepthLimit);
            pcre2_set_heap_limit(context, kHeapLimitKiB);
        }
    }
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;
    ~MatchContext() { pcre2_match_context_free(context); }
};

Matcher::Matcher()
    : m_context(std::make_unique<MatchContext>())
{
}

Matcher::~Matcher() = default;

// A hit is spliced to the front, so the back is the least recently used entry and the one dropped
// past kCacheCapacity. Failed compiles are cached too, so a bad pattern asked again is not
// recompiled.
const Matcher::Compiled& Matcher::Find(std::u16string_view pattern, const Options& options)
{
    const auto found = std::find_if(m_cache.begin(), m_cache.end(),
        [&](const std::unique_ptr<Compiled>& entry) { return entry->options == options && entry->pattern == pattern; });
    if (found != m_cache.end()) {
        m_cache.splice(m_cache.begin(), m_cache, found);
        return *m_cache.front();
    }

    auto entry = std::make_unique<Compiled>();
    entry->pattern = std::u16string(pattern);
    entry->options = options;
    ++m_compiles;
    if (pattern.size() > kMaxPatternLength) {
        entry->errorText = u"pattern too long";
        entry->errorOffset = kMaxPatternLength;
    } else {
        // MATCH_INVALID_UTF lets text with lone surrogates be searched instead of rejected;
        // MATCH_UNSET_BACKREF makes a reference to an unset group match empty; ALLOW_EMPTY_CLASS
        // reads [] as a class that never matches.
        uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF
            | PCRE2_ALLOW_EMPTY_CLASS;
        if (options.ignoreCase) {
            flags |= PCRE2_CASELESS;
        }
        // Without multiline, "$" is the end of the text, never the place
        // before a final line feed.
        flags |= options.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        if (context) {
            // Only a line feed ends a line for ^, $ and the dot.
            pcre2_set_newline(context, PCRE2_NEWLINE_LF);
        }
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        entry->code = pcre2_compile(Units(pattern), pattern.size(), flags, &error, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (entry->code) {
            entry->data = pcre2_match_data_create_from_pattern(entry->code, nullptr);
        }
        if (!entry->code || !entry->data) {
            entry->errorText = entry->code ? ErrorText(PCRE2_ERROR_NOMEMORY) : ErrorText(error);
            entry->errorOffset = size_t(errorOffset);
        }
    }
    m_cache.push_front(std::move(entry));
    if (m_cache.size() > kCacheCapacity) {
        m_cache.pop_back();
    }
    return *m_cache.front();
}

// A zero serial means no work is followed, so every call resets everything.
void Matcher::FollowWork()
{
    const uint64_t serial = pclock::WorkSerial();
    if (serial == 0 || serial != m_workSerial) {
        m_workSerial = serial;
        m_stepsLeft = kWorkStepLimit;
        m_answers.clear();
        m_answerUnits = 0;
    }
}

namespace {

// The limits a match is tried with, one after another while the one before
// ran out: an honest pattern is charged the first, a runaway a few per cent
// more than the match limit.
constexpr uint32_t kStepTiers[] = {256, 16384, kMatchLimit};
// Matching steps of about a microsecond, for the work's clock.
constexpr uint64_t kStepsPerWorkStep = 20;

} // namespace

// Each attempt starts over and is charged its whole limit, not the steps used. A pattern needing
// 1000 steps therefore costs 256 + 16384. With 10000 steps left, the second limit is 9744; below
// its tier, a MATCHLIMIT there is final. The work clock gets limit/20 steps, at least 1: 256 gives
// 12.
int Matcher::MatchCharged(const Compiled& compiled, std::u16string_view text, size_t start)
{
    int result = PCRE2_ERROR_MATCHLIMIT;
    for (const uint32_t tier : kStepTiers) {
        if (m_stepsLeft == 0 || pclock::WorkPastLimit()) {
            return PCRE2_ERROR_MATCHLIMIT;
        }
        const uint32_t limit = uint32_t(std::min<uint64_t>(tier, m_stepsLeft));
        pcre2_set_match_limit(m_context->context, limit);
        ++m_matches;
        result = pcre2_match(compiled.code, Units(text), text.size(), start, 0, compiled.data, m_context->context);
        m_stepsLeft -= limit;
        pclock::WorkStep(uint32_t(std::max<uint64_t>(1, limit / kStepsPerWorkStep)));
        if (result != PCRE2_ERROR_MATCHLIMIT || limit < tier) {
            break;
        }
    }
    return result;
}

Answer Matcher::Execute(std::u16string_view pattern, std::u16string_view text, const Options& options)
{
    FollowWork();
    const Compiled& compiled = Find(pattern, options);
    if (!compiled.code || !compiled.data || !m_context->context) {
        Answer answer;
        answer.status = Status::BadPattern;
        answer.errorText = compiled.errorText.empty() ? ErrorText(PCRE2_ERROR_NOMEMORY) : compiled.errorText;
        answer.errorOffset = compiled.errorOffset;
        return answer;
    }
    if (m_workSerial == 0) {
        return Run(compiled, text, options);
    }
    std::u16string key;
    key.reserve(pattern.size() + text.size() + 2);
    // Key: one unit holding the options as bits 1, 2 and 4, then the pattern, a NUL, then the
    // text.
    key.push_back(char16_t((options.ignoreCase ? 1 : 0) | (options.global ? 2 : 0) | (options.multiline ? 4 : 0)));
    key.append(pattern);
    key.push_back(u'\0');
    key.append(text);
    if (const auto found = m_answers.find(key); found != m_answers.end()) {
        return found->second;
    }
    Answer answer = Run(compiled, text, options);
    // Once the remembered units would pass kRememberedUnits, answers are still computed but no
    // longer stored until the serial changes.
    if (m_answerUnits + key.size() <= kRememberedUnits) {
        m_answerUnits += key.size();
        m_answers.emplace(std::move(key), answer);
    }
    return answer;
}

Answer Matcher::Run(const Compiled& compiled, std::u16string_view text, const Options& options)
{
    Answer answer;
    size_t start = 0;
    // Using <= lets an empty match at the very end be found. For a global "a*" on "ba", the
    // matches are (0,0), (1,1) and (2,0).
    while (start <= text.size()) {
        const int result = MatchCharged(compiled, text, start);
        if (result == PCRE2_ERROR_NOMATCH) {
            break;
        }
        // Matches found before the limit are discarded, so a limit never yields a partial list.
        if (result < 0) {
            // A limit (or the memory) ended the match: no match, said so.
            answer.status = Status::LimitHit;
            answer.matches.clear();
            answer.errorText = ErrorText(result);
            return answer;
        }
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(compiled.data);
        const size_t begin = size_t(vector[0]);
        const size_t end = std::max(size_t(vector[1]), begin);
        answer.matches.push_back({begin, end - begin});
        if (!options.global) {
            break;
        }
        // The next match starts after this one; after an empty match one
        // character further on.
        start = end;
        if (end == begin) {
            ++start;
            if (start < text.size() && IsLowSurrogate(text[start])) {
                ++start;
            }
        }
    }
    answer.status = answer.matches.empty() ? Status::NoMatch : Status::Matched;
    return answer;
}

// "match" needs a single match covering the whole text; an unknown mode is never satisfied.
bool Satisfies(const Answer& answer, size_t textLength, std::u16string_view mode)
{
    if (answer.status != Status::Matched) {
        return false;
    }
    if (mode.empty() || mode == u"contains") {
        return true;
    }
    if (mode == u"match") {
        return answer.matches.size() == 1 && answer.matches[0].offset == 0 && answer.matches[0].length == textLength;
    }
    return false;
}

} // namespace pregex
