/*
 * Checks typed text against an input rule. Test hands UTF-16 views of the pattern and the text to
 * the pregex::Matcher the object owns, and reports a pattern that does not compile or a match that
 * hit a limit. It then leaves the verdict for the mode to pregex::Satisfies.
 */
#include "filler/view/input_rule_matcher.h"

#include "platform/regex/regex.h"

#include <QCoreApplication>

#include <string_view>
#include <utility>

namespace {

std::u16string_view View(const QString& text)
{
    // No copy is made: the view points into the string's own buffer and lasts only as long as that
    // QString, which outlives the Execute call in Test.
    return {reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())};
}

QString FromView(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

CInputRuleMatcher::CInputRuleMatcher(Reporter report)
    : m_report(std::move(report))
    , m_regex(std::make_unique<pregex::Matcher>())
{
}

CInputRuleMatcher::~CInputRuleMatcher() = default;

bool CInputRuleMatcher::Test(const QString& pattern, const QString& text, const QString& mode)
{
    const pregex::Answer answer = m_regex->Execute(View(pattern), View(text));
    // The library's reason for a pattern that does not compile is its own;
    // a limit that ended a match is told in the program's words.
    if (answer.status == pregex::Status::BadPattern) {
        Report(pattern, true,
            QCoreApplication::translate("Strings", "%1 (offset %2)")
                .arg(FromView(answer.errorText), QString::number(qulonglong(answer.errorOffset))));
    } else if (answer.status == pregex::Status::LimitHit) {
        Report(pattern, false,
            QCoreApplication::translate("Strings", "the pattern took more steps than an input rule may take"));
    }
    return pregex::Satisfies(answer, size_t(text.size()), View(mode));
}

void CInputRuleMatcher::Report(const QString& pattern, bool compile, const QString& message)
{
    if (m_reportedPatterns.contains(pattern)) {
        return;
    }
    // A pattern is marked before the reporter check and whatever its problem kind, so a later
    // limit problem of a pattern already reported as not compiling is dropped too.
    m_reportedPatterns.insert(pattern);
    if (!m_report) {
        return;
    }
    ScriptProblem problem;
    problem.kind = compile ? ScriptProblem::Kind::Compile : ScriptProblem::Kind::Run;
    problem.source = ScriptProblem::Source::Pattern;
    problem.name = pattern;
    problem.message = message;
    m_report(problem);
}
