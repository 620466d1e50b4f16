// Helpers of the script tests: a host that records the problems it is told.
#pragma once

#include "filler/script/script_host.h"

#include <vector>

class CRecordingScriptHost final : public IScriptHost {
public:
    void ReportScriptProblem(const ScriptProblem& problem) override { problems.push_back(problem); }
    void ReportNotRecalculated(const QStringList& names) override { notRecalculated.push_back(names); }

    std::vector<ScriptProblem> problems;
    // What each commit that left calculations as they were told.
    std::vector<QStringList> notRecalculated;
};

inline void PrintTo(const ScriptProblem& problem, std::ostream* out)
{
    *out << DescribeScriptProblem(problem).toStdString();
}
