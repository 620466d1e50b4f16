// Regular expressions on UTF-16 text, with the options and answers of the
// regular-expression object that form input rules were written for.
//
// The object's properties are explicit options, each off by default:
// - ignoreCase: letters match regardless of case;
// - global: every match of the text is found, not only the first;
// - multiline: "^" and "$" match at each line feed as well; without it "$"
//   is the end of the text only, never before a final line feed.
// Always: patterns and texts are UTF-16 (a lone surrogate never fails a
// call, it only never matches), "\uXXXX" and "\xHH" name characters, a back
// reference to a group that did not take part matches the empty text, "[]"
// matches nothing and "[^]" any character, and "." stops at line feed only.
// A match starts at the first place where the pattern matches; alternatives
// are tried in order ("a|ab" on "ab" matches "a").
//
// Patterns come from form packages, so every match runs bounded: a match
// limit, a depth limit and a heap limit (no JIT, so the limits hold
// exactly); a pattern longer than kMaxPatternLength is refused. Each
// (pattern, options) is compiled once and kept in a bounded cache of the
// matcher. A matcher is used by one thread at a time.
//
// A thousand matches that each stay under the match limit can still take
// minutes, so the matches of one piece of work (pclock::WorkScope: the open
// of a form, a commit with its validations) share an account of steps,
// kWorkStepLimit in all: each match is charged the steps it may have taken
// (it is first given a small limit, and a larger one only when that was
// not enough), and once the account is spent, or the work's clock has
// passed its limit, every further match of that work ends at once as
// LimitHit. Within one piece of work the answer for a (pattern, options,
// text) is found once and given again (many fields bound to one value).
// Without a timed piece of work each Execute has an account of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pregex {

struct Options {
    bool ignoreCase = false;
    bool global = false;
    bool multiline = false;

    bool operator==(const Options&) const = default;
};

// One match: where it starts and how many UTF-16 code units it covers.
struct Match {
    size_t offset = 0;
    size_t length = 0;
};

enum class Status {
    Matched, // matches holds the first match (every match with global)
    NoMatch,
    LimitHit, // a limit ended the match: taken as no match, and worth a report
    BadPattern, // the pattern does not compile: errorText and errorOffset say why
};

struct Answer {
    Status status = Status::NoMatch;
    std::vector<Match> matches;
    // BadPattern: the library's message and the code unit where the pattern
    // went wrong. LimitHit: the limit that was hit.
    std::u16string errorText;
    size_t errorOffset = 0;
};

// The input-rule test of text fields over an answer for a text of
// textLength code units: mode "contains" (also the empty mode) holds when
// there is a match; "match" when the first match is the only one and spans
// the whole text; any other mode never holds (compared exactly).
bool Satisfies(const Answer& answer, size_t textLength, std::u16string_view mode);

// The limits of every match (the library's units: backtracking steps,
// nesting depth, KiB of heap).
inline constexpr uint32_t kMatchLimit = 1000000;
inline constexpr uint32_t kDepthLimit = 10000;
inline constexpr uint32_t kHeapLimitKiB = 16384;
// The steps all matches of one piece of work may take together (about half
// a second of matching).
inline constexpr uint64_t kWorkStepLimit = 10000000;
// Patterns longer than this many code units are refused as bad patterns.
inline constexpr size_t kMaxPatternLength = 8192;
// Compiled patterns kept per matcher; the least recently used goes first.
inline constexpr size_t kCacheCapacity = 64;

class Matcher {
public:
    Matcher();
    ~Matcher();
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    // Matches the text against the pattern.
    Answer Execute(std::u16string_view pattern, std::u16string_view text, const Options& options = {});

    // How many times a pattern was compiled (patterns found in the cache
    // are not counted).
    size_t CompileCount() const { return m_compiles; }
    // How many times the library was asked to match, and the steps charged
    // to the current piece of work so far.
    size_t MatchCount() const { return m_matches; }
    uint64_t WorkStepsCharged() const { return kWorkStepLimit - m_stepsLeft; }

private:
    struct Compiled;
    const Compiled& Find(std::u16string_view pattern, const Options& options);
    Answer Run(const Compiled& compiled, std::u16string_view text, const Options& options);
    // One call of the library, charged to the work's account.
    int MatchCharged(const Compiled& compiled, std::u16string_view text, size_t start);
    // Starts the account and the answers over when a new piece of work runs.
    void FollowWork();

    // Most recently used first.
    std::list<std::unique_ptr<Compiled>> m_cache;
    size_t m_compiles = 0;
    size_t m_matches = 0;
    uint64_t m_workSerial = 0;
    uint64_t m_stepsLeft = kWorkStepLimit;
    // The answers found in the current piece of work, by pattern, options
    // and text; at most kRememberedUnits code units of keys.
    std::unordered_map<std::u16string, Answer> m_answers;
    size_t m_answerUnits = 0;
    static constexpr size_t kRememberedUnits = size_t(4) << 20;
    struct MatchContext;
    std::unique_ptr<MatchContext> m_context;
};

} // namespace pregex
