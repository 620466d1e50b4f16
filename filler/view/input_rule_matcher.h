// The input rules of text fields: a regular expression and a mode that the
// typed text must satisfy.
//
// The form view owns one matcher for the form it shows and its controls
// reach it through their control site. Each pattern is compiled once and
// kept; a pattern that does not compile, or a match that runs into the
// engine's limits, is reported once per pattern to the script problems'
// channel (the status bar and the log, never a message box), because the
// rule is checked at every committed value.
#pragma once

#include "filler/script/script_host.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace pregex {
class Matcher;
}

class CInputRuleMatcher {
public:
    // Where the problems of patterns go; empty: nowhere.
    using Reporter = std::function<void(const ScriptProblem&)>;

    explicit CInputRuleMatcher(Reporter report = {});
    ~CInputRuleMatcher();
    CInputRuleMatcher(const CInputRuleMatcher&) = delete;
    CInputRuleMatcher& operator=(const CInputRuleMatcher&) = delete;

    // Whether the text satisfies the pattern in the mode: "contains" (also
    // the empty mode) or "match" (the first match spans the whole text);
    // any other mode never holds. A pattern that does not compile, or a
    // match ended by its limits, answers false.
    bool Test(const QString& pattern, const QString& text, const QString& mode);

private:
    void Report(const QString& pattern, bool compile, const QString& message);

    Reporter m_report;
    std::unique_ptr<pregex::Matcher> m_regex;
    QSet<QString> m_reportedPatterns;
};
