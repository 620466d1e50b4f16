// Runs the independent Python implementation in testdata/package_oracle.py.
#pragma once

#include "testing/run_program_qt.h"

#include <QString>
#include <QStringList>

struct OracleResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline OracleResult RunOracle(const QStringList& args)
{
    // Debian's interpreter, with Debian's python3-cryptography.
    const tesstest::ToolRun run = tesstest::RunTool(QStringLiteral("/usr/bin/python3"),
        QStringList {QStringLiteral(TESS_SOURCE_DIR "/testdata/package_oracle.py")} + args, {{}, std::nullopt, 30000});
    return {run.exitCode, run.out.trimmed(), run.err};
}
