// Helpers of the script tests: a host that records the problems it is told.
#pragma once

#include "filler/script/script_host.h"

#include <vector>

class CRecordingScriptHost final : public IScriptHost {
public:
    void ReportScriptProblem(const ScriptProblem& problem) override { problems.push_back(problem); }

    std::vector<ScriptProblem> problems;
};

inline void PrintTo(const ScriptProblem& problem, std::ostream* out)
{
    *out << DescribeScriptProblem(problem).toStdString();
}
