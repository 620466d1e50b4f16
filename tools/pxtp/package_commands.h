// The commands of the package tool; each returns the exit status.
#pragma once

#include "tools/pxtp/console_host.h"

#include <QString>
#include <QTextStream>

// The members as the package's directory lists them; nothing is read.
int CommandList(CConsoleHost& host, const QString& package, QTextStream& out, QTextStream& err);
int CommandInfo(CConsoleHost& host, const QString& package, bool json, QTextStream& out, QTextStream& err);
int CommandUnpack(
    CConsoleHost& host, const QString& package, const QString& folder, QTextStream& out, QTextStream& err);
int CommandPack(CConsoleHost& host, const QString& folder, const QString& package, QTextStream& out, QTextStream& err);
int CommandVerify(CConsoleHost& host, const QString& package, QTextStream& out, QTextStream& err);
