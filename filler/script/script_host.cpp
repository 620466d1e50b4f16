#include "filler/script/script_host.h"

#include <QCoreApplication>

namespace {

QString Text(const char* source)
{
    return QCoreApplication::translate("Strings", source);
}

QString SourceText(const ScriptProblem& problem)
{
    switch (problem.source) {
    case ScriptProblem::Source::Calculation:
        return Text("the calculation of '%1'").arg(problem.name);
    case ScriptProblem::Source::Validation:
        return Text("the validation script of '%1'").arg(problem.name);
    case ScriptProblem::Source::Default:
        return Text("the default script of '%1'").arg(problem.name);
    case ScriptProblem::Source::Init:
        return Text("the script '%1'").arg(problem.name);
    case ScriptProblem::Source::Button:
        return Text("a button's script");
    case ScriptProblem::Source::Hook:
        return Text("the function '%1'").arg(problem.name);
    case ScriptProblem::Source::Value:
        return Text("the value of '%1'").arg(problem.name);
    case ScriptProblem::Source::Job:
        return Text("a promise job");
    case ScriptProblem::Source::Pattern:
        return Text("the input rule '%1'").arg(problem.name);
    case ScriptProblem::Source::Internal:
        break;
    }
    return Text("the script '%1'").arg(problem.name);
}

} // namespace

QString DescribeScriptProblem(const ScriptProblem& problem)
{
    const QString where = SourceText(problem);
    if (problem.source == ScriptProblem::Source::Pattern) {
        return problem.kind == ScriptProblem::Kind::Compile
            ? Text("Pattern error in %1: %2").arg(where, problem.message)
            : Text("Match stopped in %1: %2").arg(where, problem.message);
    }
    switch (problem.kind) {
    case ScriptProblem::Kind::BusyLimit:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Scripts paused: the form's scripts took more than %1 ms for one step; the rest run again "
                        "with the next change."))
            .arg(QString::number(problem.timeLimitMs));
    case ScriptProblem::Kind::ValueTooLarge:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Not taken: the form's scripts made a text of more than %1 KB for '%2'; it keeps what it "
                        "held."))
            .arg(QString::number(problem.sizeLimitKiB), problem.name);
    case ScriptProblem::Kind::DocumentMemoryLimit:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Scripts stopped: the form's scripts hold more than %1 MB of memory and are not run any more."))
            .arg(QString::number(problem.memoryLimitMiB));
    default:
        break;
    }
    if (problem.kind == ScriptProblem::Kind::MemoryLimit) {
        return Text("Script stopped: %1 used more than %2 MB of memory and is not run again.")
            .arg(where, QString::number(problem.memoryLimitMiB));
    }
    if (problem.kind == ScriptProblem::Kind::TimeLimit) {
        return Text("Script stopped: %1 ran longer than %2 ms and is not run again.")
            .arg(where, QString::number(problem.timeLimitMs));
    }
    // A rejection is told apart from an error the script threw: the script
    // itself completed.
    const bool rejection = problem.kind == ScriptProblem::Kind::Rejection;
    if (problem.line > 0) {
        return (rejection ? Text("Unhandled promise rejection in %1, line %2: %3")
                          : Text("Script error in %1, line %2: %3"))
            .arg(where, QString::number(problem.line), problem.message);
    }
    return (rejection ? Text("Unhandled promise rejection in %1: %2") : Text("Script error in %1: %2"))
        .arg(where, problem.message);
}
