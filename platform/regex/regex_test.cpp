#include "platform/regex/regex.h"

#include "platform/clock/work_clock.h"
#include "testing/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

using pregex::Answer;
using pregex::Matcher;
using pregex::Status;

std::string Utf8(std::u16string_view text)
{
    std::string out;
    for (const char16_t unit : text) {
        char buffer[8];
        if (unit >= 0x20 && unit < 0x7F) {
            out += char(unit);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(unit));
            out += buffer;
        }
    }
    return out;
}

// The same code units as a JavaScript string literal.
std::string ScriptLiteral(std::u16string_view text)
{
    std::string out = "\"";
    for (const char16_t unit : text) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(unit));
        out += buffer;
    }
    return out + "\"";
}

// What an answer says in the oracle's words: "none", "bad" or
// "offset,length" of the first match.
std::string Describe(const Answer& answer)
{
    switch (answer.status) {
    case Status::Matched:
        return std::to_string(answer.matches[0].offset) + "," + std::to_string(answer.matches[0].length);
    case Status::NoMatch:
        return "none";
    case Status::BadPattern:
        return "bad";
    case Status::LimitHit:
        return "limit";
    }
    return "?";
}

struct Row {
    std::u16string_view pattern;
    std::u16string_view text;
    std::u16string_view mode;
    bool answer;
    // The ECMAScript engine answers differently, as the dialects differ.
    bool dialectsDiffer = false;
};

// The input rules' test: a rule of digits, alternatives in order, "$" at
// the end only, case, character escapes, "." against line ends, the empty
// classes, the empty mode and unknown modes, the number rule of number
// fields, the samples' rules, a bad pattern and a lone surrogate.
const Row kRows[] = {
    {u"[0-9]+", u"123", u"match", true}, {u"[0-9]+", u"12a", u"match", false}, {u"[0-9]+", u"ab12", u"contains", true},
    {u"[0-9]+", u"ab12", u"match", false}, {u"[0-9]+", u"ab12", u"", true}, {u"[0-9]+", u"abc", u"", false},
    {u"[0-9]+", u"123", u"matches", false}, {u"[0-9]+", u"123", u"Match", false}, {u"a|ab", u"ab", u"match", false},
    {u"a|ab", u"ab", u"contains", true}, {u"ab|a", u"ab", u"match", true}, {u"^abc$", u"abc\n", u"contains", false},
    {u"^abc$", u"abc", u"match", true}, {u"abc", u"ABC", u"contains", false},
    {u"\\u00e9", u"caf\u00e9", u"contains", true}, {u"caf\\xe9", u"caf\u00e9", u"match", true},
    {u"\\x41\\u0042", u"AB", u"match", true}, {u"a.c", u"a\nc", u"contains", false},
    {u"a.c", u"a\rc", u"contains", true, true}, // "." stops at LF only; ECMAScript also at CR
    {u"[^]", u"\n", u"match", true}, {u"[]", u"a", u"contains", false}, {u"", u"abc", u"contains", true},
    {u"", u"abc", u"match", false}, {u"", u"", u"match", true}, {u"(a)|\\1b", u"b", u"match", true},
    {u"^[0-9]+\\.?[0-9]*[Ee]-?[0-9]*$", u"1.5E3", u"contains", true},
    {u"^[0-9]+\\.?[0-9]*[Ee]-?[0-9]*$", u"1.5", u"contains", false},
    {u"^[0-9]+\\.?[0-9]*[Ee]-?[0-9]*$", u"15e-2", u"contains", true}, {u"^[A-Z][0-9]{5}$", u"x1", u"", false},
    {u"^[A-Z][0-9]{5}$", u"A12345", u"", true}, {u"^[A-Z][0-9]{5}$", u"A123456", u"", false},
    {u"^[^@ ]+@[^@ ]+$", u"ana@example.org", u"", true}, {u"^[^@ ]+@[^@ ]+$", u"ana @example.org", u"", false},
    {u"^[A-HJ-NPR-Z0-9]{17}$", u"WVWZZZ1JZXW000001", u"match", true},
    {u"^[A-HJ-NPR-Z0-9]{17}$", u"WVWZZZ1JZXW00000I", u"match", false},
    {u"^[A-HJ-NPR-Z0-9]{17}$", u"WVWZZZ1JZXW000001", u"matches", false}, {u"[0-9", u"12", u"contains", false},
    {u"a",
        u"\xD800"
        u"a",
        u"contains", true},
    {u"a",
        u"\xD800"
        u"a",
        u"match", false},
    {u".", u"\xD800", u"contains", false, true}, // a lone surrogate is no character here; a code unit there
};

TEST(regex, TableOfInputRules)
{
    Matcher matcher;
    for (const Row& row : kRows) {
        const Answer answer = matcher.Execute(row.pattern, row.text);
        EXPECT_EQ(pregex::Satisfies(answer, row.text.size(), row.mode), row.answer)
            << Utf8(row.pattern) << " on " << Utf8(row.text) << " as " << Utf8(row.mode);
        EXPECT_NE(answer.status, Status::LimitHit) << Utf8(row.pattern);
    }
    const Answer bad = matcher.Execute(u"[0-9", u"12");
    EXPECT_EQ(bad.status, Status::BadPattern);
    EXPECT_EQ(bad.errorOffset, 4u);
    EXPECT_FALSE(bad.errorText.empty());
}

// Every row of the table through SpiderMonkey's shell: the same first match
// (or none, or a refused pattern), except where the dialects differ.
TEST(regex, TableAgreesWithTheEcmaScriptEngine)
{
    const std::string shell = tesstest::FindProgram("js102");
    if (shell.empty()) {
        GTEST_SKIP() << "js102 (libmozjs-102-dev) is not installed";
    }
    std::ostringstream script;
    script << "var rows = [\n";
    for (const Row& row : kRows) {
        script << "[" << ScriptLiteral(row.pattern) << "," << ScriptLiteral(row.text) << "],\n";
    }
    script << "];\n"
              "for (var i = 0; i < rows.length; i++) {\n"
              "  var out;\n"
              "  try { var m = new RegExp(rows[i][0]).exec(rows[i][1]);\n"
              "        out = m === null ? 'none' : m.index + ',' + m[0].length; }\n"
              "  catch (e) { out = 'bad'; }\n"
              "  print(out);\n"
              "}\n";
    const tesstest::RunResult run = tesstest::RunProgram({shell, "-e", script.str()});
    ASSERT_TRUE(run.Ok()) << run.err;
    std::istringstream lines(run.out);
    Matcher matcher;
    int compared = 0;
    for (const Row& row : kRows) {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        const std::string ours = Describe(matcher.Execute(row.pattern, row.text));
        if (row.dialectsDiffer) {
            EXPECT_NE(ours, expected) << Utf8(row.pattern) << " on " << Utf8(row.text);
        } else {
            EXPECT_EQ(ours, expected) << Utf8(row.pattern) << " on " << Utf8(row.text);
            ++compared;
        }
    }
    EXPECT_GT(compared, 30);
}

// Catastrophic backtracking ends at the match limit, quickly, as a failed
// match; the same pattern matches a text it can match.
TEST(regex, RunawayPatternsEndAtTheirLimits)
{
    Matcher matcher;
    const std::u16string text = std::u16string(30, u'a') + u"!";
    const auto start = std::chrono::steady_clock::now();
    const Answer runaway = matcher.Execute(u"(a+)+$", text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(runaway.status, Status::LimitHit);
    EXPECT_FALSE(runaway.errorText.empty());
    EXPECT_FALSE(pregex::Satisfies(runaway, text.size(), u"contains"));
    const Answer fine = matcher.Execute(u"(a+)+$", u"aaaa");
    EXPECT_EQ(fine.status, Status::Matched);
    EXPECT_TRUE(pregex::Satisfies(fine, 4, u"match"));

    // Deep nesting and long patterns are refused, never a crash.
    const std::u16string deep = std::u16string(20000, u'(') + std::u16string(20000, u')');
    EXPECT_EQ(matcher.Execute(deep, u"a").status, Status::BadPattern);
    EXPECT_EQ(matcher.Execute(std::u16string(pregex::kMaxPatternLength + 1, u'a'), u"a").status, Status::BadPattern);
}

// Each (pattern, options) is compiled once while it stays in the bounded
// cache.
TEST(regex, PatternsAreCompiledOnceInABoundedCache)
{
    Matcher matcher;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(matcher.Execute(u"^[A-Z][0-9]{5}$", u"A12345").status, Status::Matched);
    }
    EXPECT_EQ(matcher.CompileCount(), 1u);
    matcher.Execute(u"^[A-Z][0-9]{5}$", u"A12345", {true, false, false});
    EXPECT_EQ(matcher.CompileCount(), 2u);
    for (size_t i = 0; i < pregex::kCacheCapacity; ++i) {
        const std::u16string pattern = u"x" + std::u16string(i + 1, u'y');
        matcher.Execute(pattern, u"xy");
    }
    const size_t compiled = matcher.CompileCount();
    matcher.Execute(u"^[A-Z][0-9]{5}$", u"A12345");
    EXPECT_EQ(matcher.CompileCount(), compiled + 1);
}

// The options the input rules leave off: case, every match, lines.
TEST(regex, OptionsWhenSet)
{
    Matcher matcher;
    EXPECT_EQ(matcher.Execute(u"abc", u"xABC", {.ignoreCase = true}).matches.at(0).offset, 1u);
    EXPECT_EQ(matcher.Execute(u"\u00e9", u"\u00c9", {.ignoreCase = true}).status, Status::Matched);
    const Answer all = matcher.Execute(u"[0-9]+", u"1a22b333", {.global = true});
    ASSERT_EQ(all.matches.size(), 3u);
    EXPECT_EQ(all.matches[2].offset, 5u);
    EXPECT_EQ(all.matches[2].length, 3u);
    EXPECT_TRUE(pregex::Satisfies(matcher.Execute(u"[0-9]", u"1", {.global = true}), 1, u"match"));
    EXPECT_EQ(matcher.Execute(u"x*", u"ab", {.global = true}).matches.size(), 3u);
    EXPECT_EQ(matcher.Execute(u"^b$", u"a\nb\nc", {.multiline = true}).matches.at(0).offset, 2u);
    EXPECT_EQ(matcher.Execute(u"^b$", u"a\nb\nc").status, Status::NoMatch);
    EXPECT_EQ(matcher.Execute(u"a$", u"a\n", {.multiline = true}).status, Status::Matched);
}

// The number in five digits, as UTF-16.
std::u16string Digits(int number)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", number);
    std::u16string text;
    for (const char* c = digits; *c; ++c) {
        text += char16_t(*c);
    }
    return text;
}

// The matches of one piece of work share one account of steps: five
// thousand texts on which a pattern runs to its match limit take the
// library about as often as the account holds runaways, then each further
// match of that work ends at once; the next piece of work has the account
// whole. Honest matches, twenty thousand of them in one work, are all
// answered.
TEST(regex, OnePieceOfWorkSharesOneAccountOfSteps)
{
    Matcher matcher;
    const std::u16string pattern = u"^(a|aa)+$";
    const std::u16string runaway = std::u16string(40, u'a') + u"X";
    {
        pclock::WorkScope work(std::chrono::hours(1));
        int limited = 0;
        for (int i = 0; i < 5000; ++i) {
            const std::u16string text = runaway + Digits(i);
            const Answer answer = matcher.Execute(pattern, text);
            limited += answer.status == Status::LimitHit ? 1 : 0;
        }
        EXPECT_EQ(limited, 5000);
        EXPECT_LE(matcher.WorkStepsCharged(), pregex::kWorkStepLimit);
        const size_t runs = pregex::kWorkStepLimit / pregex::kMatchLimit + 1;
        EXPECT_LE(matcher.MatchCount(), 3 * runs);
    }
    {
        pclock::WorkScope work(std::chrono::hours(1));
        const size_t before = matcher.MatchCount();
        for (int i = 0; i < 20000; ++i) {
            const std::u16string text = u"A" + Digits(i);
            const Answer answer = matcher.Execute(u"^[A-Z][0-9]{5}$", text);
            ASSERT_EQ(answer.status, Status::Matched) << i;
        }
        EXPECT_EQ(matcher.MatchCount() - before, 20000u);
        EXPECT_EQ(matcher.Execute(pattern, u"aaaa").status, Status::Matched);
    }
}

// Within one piece of work the answer for a pattern and a text is found
// once (five thousand fields bound to one value); without a timed piece of
// work, and in the next one, it is found again.
TEST(regex, OneAnswerPerPatternAndTextWithinOnePieceOfWork)
{
    Matcher matcher;
    const std::u16string pattern = u"^(a|aa)+$";
    const std::u16string runaway = std::u16string(40, u'a') + u"X";
    {
        pclock::WorkScope work(std::chrono::hours(1));
        for (int i = 0; i < 4999; ++i) {
            ASSERT_EQ(matcher.Execute(pattern, runaway).status, Status::LimitHit) << i;
            ASSERT_EQ(matcher.Execute(pattern, u"aaa").status, Status::Matched) << i;
        }
        // The runaway climbed the three limits once, the honest text took one.
        EXPECT_EQ(matcher.MatchCount(), 4u);
        pregex::Options global;
        global.global = true;
        EXPECT_EQ(matcher.Execute(u"a", u"aaa", global).matches.size(), 3u);
    }
    const size_t before = matcher.MatchCount();
    matcher.Execute(pattern, u"aaa");
    matcher.Execute(pattern, u"aaa");
    EXPECT_EQ(matcher.MatchCount() - before, 2u);
}

} // namespace
