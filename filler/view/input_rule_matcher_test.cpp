#include "filler/view/input_rule_matcher.h"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The modes: "contains" (also the empty mode) finds the pattern anywhere,
// "match" needs the first match to span the whole text; any other mode
// never holds.
TEST(InputRuleMatcher, ModesOfTheRule)
{
    CInputRuleMatcher matcher;
    const struct {
        const char* pattern;
        const char* text;
        const char* mode;
        bool holds;
    } cases[] = {
        {"[0-9]+", "ab12", "", true},
        {"[0-9]+", "ab12", "contains", true},
        {"[0-9]+", "ab12", "match", false},
        {"[0-9]+", "1234", "match", true},
        {"[0-9]+", "abcd", "contains", false},
        {"[0-9]+", "1234", "matches", false},
        {"^A[0-9]{5}$", "A12345", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            matcher.Test(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text), QString::fromLatin1(c.mode)),
            c.holds)
            << c.pattern << " " << c.text << " " << c.mode;
    }
}

// A pattern that does not compile, or a match that runs into the engine's
// limits, answers false and is reported once per pattern; the runaway
// pattern still matches a short text.
TEST(InputRuleMatcher, ProblemsAnswerFalseAndAreReportedOncePerPattern)
{
    std::vector<ScriptProblem> problems;
    CInputRuleMatcher matcher([&problems](const ScriptProblem& problem) { problems.push_back(problem); });
    const QString runaway = QString(30, u'a') + u'!';
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(matcher.Test(QStringLiteral("[0-9"), QStringLiteral("1"), {}));
        EXPECT_FALSE(matcher.Test(QStringLiteral("(a+)+$"), runaway, {}));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(matcher.Test(QStringLiteral("(a+)+$"), QStringLiteral("aaaa"), {}));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].source, ScriptProblem::Source::Pattern);
    EXPECT_EQ(problems[0].kind, ScriptProblem::Kind::Compile);
    EXPECT_EQ(problems[0].name, QStringLiteral("[0-9"));
    EXPECT_TRUE(problems[0].message.contains(QStringLiteral("offset")));
    EXPECT_EQ(problems[1].kind, ScriptProblem::Kind::Run);
    EXPECT_TRUE(DescribeScriptProblem(problems[1]).contains(QStringLiteral("(a+)+$")));
}

} // namespace
