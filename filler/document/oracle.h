// Runs the independent Python implementation in testdata/package_oracle.py.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

struct OracleResult {
    int exitCode = -1;
    QString out;
    QString err;
};

inline OracleResult RunOracle(const QStringList& args)
{
    QProcess process;
    // Debian's interpreter, with Debian's python3-cryptography.
    process.start(QStringLiteral("/usr/bin/python3"),
        QStringList {QStringLiteral(TESS_SOURCE_DIR "/testdata/package_oracle.py")} + args);
    OracleResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("oracle timed out");
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}
