// RunProgram (run_program.h) for tests written with Qt types: the program
// and its arguments as QStrings, the output as UTF-8 QStrings.
#pragma once

#include "testing/run_program.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesstest {

struct ToolRun {
    int exitCode = -1; // -1: did not start, killed, or timed out
    QString out;
    QString err;
};

struct ToolOptions {
    QString workDir; // empty: the test's own
    std::optional<QByteArray> input; // written to standard input
    int timeoutMs = 60000;
};

inline ToolRun RunTool(const QString& program, const QStringList& args, const ToolOptions& options = {})
{
    std::vector<std::string> argv {program.toStdString()};
    for (const QString& arg : args) {
        argv.push_back(arg.toStdString());
    }
    RunOptions run;
    run.workDir = options.workDir.toStdString();
    run.timeout = std::chrono::milliseconds(options.timeoutMs);
    if (options.input) {
        run.input = options.input->toStdString();
    }
    const RunResult result = RunProgram(argv, run);
    ToolRun tool;
    tool.exitCode = result.exitCode;
    tool.out = QString::fromStdString(result.out);
    tool.err = QString::fromStdString(result.err);
    if (result.timedOut) {
        tool.err += QStringLiteral("timed out");
    }
    return tool;
}

} // namespace tesstest
