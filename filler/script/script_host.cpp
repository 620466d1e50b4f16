#include "filler/script/script_host.h"

#include "filler/model/string_table.h"

#include <QCoreApplication>

namespace {

// A text of the string table's context, in the person's language. Every
// text passed here is marked where it is written (QT_TRANSLATE_NOOP), so that
// the translation files hold it: the status bar shows these texts.
QString Text(const char* source)
{
    return QCoreApplication::translate("Strings", source);
}

QString SourceText(const ScriptProblem& problem)
{
    const QString name = CutForMessage(problem.name);
    switch (problem.source) {
    case ScriptProblem::Source::Calculation:
        return Text(QT_TRANSLATE_NOOP("Strings", "the calculation of '%1'")).arg(name);
    case ScriptProblem::Source::Validation:
        return Text(QT_TRANSLATE_NOOP("Strings", "the validation script of '%1'")).arg(name);
    case ScriptProblem::Source::Default:
        return Text(QT_TRANSLATE_NOOP("Strings", "the default script of '%1'")).arg(name);
    case ScriptProblem::Source::Init:
        return Text(QT_TRANSLATE_NOOP("Strings", "the script '%1'")).arg(name);
    case ScriptProblem::Source::Button:
        return Text(QT_TRANSLATE_NOOP("Strings", "a button's script"));
    case ScriptProblem::Source::Hook:
        return Text(QT_TRANSLATE_NOOP("Strings", "the function '%1'")).arg(name);
    case ScriptProblem::Source::Value:
        return Text(QT_TRANSLATE_NOOP("Strings", "the value of '%1'")).arg(name);
    case ScriptProblem::Source::Job:
        return Text(QT_TRANSLATE_NOOP("Strings", "a promise job"));
    case ScriptProblem::Source::Pattern:
        return Text(QT_TRANSLATE_NOOP("Strings", "the input rule '%1'")).arg(name);
    case ScriptProblem::Source::Internal:
        break;
    }
    return Text(QT_TRANSLATE_NOOP("Strings", "the script '%1'")).arg(name);
}

// What the script failed on, in the person's words where the failure is the
// program's own decision: WebAssembly is switched off for forms, which the
// engine reports as a name that is not defined. Other messages are the
// engine's account of the script's own fault, naming the script's own
// words, and are quoted as it gives them, as far as a person reads them
// (a script throws an error of millions of letters as easily as of a few).
QString ProblemMessage(const ScriptProblem& problem)
{
    if (problem.message.endsWith(QLatin1String("WebAssembly is not defined"))) {
        return Text(QT_TRANSLATE_NOOP("Strings", "forms cannot use WebAssembly; it is switched off in this program."));
    }
    return CutForMessage(problem.message);
}

// The first few names, quoted: a notice is one line.
QString NamesTold(const QStringList& all)
{
    constexpr qsizetype kNamesTold = 5;
    QStringList names;
    for (const QString& name : all.mid(0, kNamesTold)) {
        names.append(u'\'' + CutForMessage(name) + u'\'');
    }
    if (all.size() > kNamesTold) {
        names.append(QStringLiteral("\u2026"));
    }
    return names.join(QStringLiteral(", "));
}

QString ProblemText(const ScriptProblem& problem)
{
    const QString message = ProblemMessage(problem);
    const QString where = SourceText(problem);
    if (problem.source == ScriptProblem::Source::Pattern) {
        return problem.kind == ScriptProblem::Kind::Compile
            ? Text(QT_TRANSLATE_NOOP("Strings", "Pattern error in %1: %2")).arg(where, message)
            : Text(QT_TRANSLATE_NOOP("Strings", "Match stopped in %1: %2")).arg(where, message);
    }
    switch (problem.kind) {
    case ScriptProblem::Kind::BusyLimit:
        if (!problem.notRecalculated.isEmpty()) {
            return Text(QT_TRANSLATE_NOOP("Strings",
                            "Scripts paused: the form's scripts took more than %1 ms for one step; not "
                            "recalculated: %2. They run again with the next change."))
                .arg(QString::number(problem.timeLimitMs), NamesTold(problem.notRecalculated));
        }
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Scripts paused: the form's scripts took more than %1 ms for one step; the rest run again "
                        "with the next change."))
            .arg(QString::number(problem.timeLimitMs));
    case ScriptProblem::Kind::ValueTooLarge:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Not taken: the form's scripts made a text of more than %1 KB for '%2'; it keeps what it "
                        "held."))
            .arg(QString::number(problem.sizeLimitKiB), CutForMessage(problem.name));
    case ScriptProblem::Kind::ValuesTooLarge:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Not taken: the value the form's scripts gave '%2' would make this form's values, as the "
                        "scripts see them, longer than %1 KB together; it keeps what it held."))
            .arg(QString::number(problem.sizeLimitKiB), CutForMessage(problem.name));
    case ScriptProblem::Kind::DocumentMemoryLimit:
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Scripts stopped: the form's scripts hold more than %1 MB of memory and are not run any more."))
            .arg(QString::number(problem.memoryLimitMiB));
    default:
        break;
    }
    if (problem.kind == ScriptProblem::Kind::EngineEnded) {
        if (problem.name.isEmpty()) {
            return Text(QT_TRANSLATE_NOOP("Strings",
                "Script ended: the script engine failed; the form's scripts start again with the next change."));
        }
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Script ended: the script engine failed during %1; the form's scripts start again with the "
                        "next change."))
            .arg(where);
    }
    if (problem.kind == ScriptProblem::Kind::EngineGone) {
        return Text(QT_TRANSLATE_NOOP("Strings",
            "Scripts started again: the script engine had ended since the last change (ended from outside the form)."));
    }
    if (problem.kind == ScriptProblem::Kind::TimeLimit && problem.restarted
        && problem.source == ScriptProblem::Source::Init) {
        // The init scripts set up what the form's other scripts use, so they
        // run first in the new process, until one of them is stopped.
        return (problem.blocked ? Text(QT_TRANSLATE_NOOP("Strings",
                    "Script stopped: %1 ran longer than %2 ms and is not run again until the form "
                    "is opened again; what it sets up is missing to the form's other scripts."))
                                : Text(QT_TRANSLATE_NOOP("Strings",
                                    "Script ended: %1 ran longer than %2 ms; it runs again with the next change, "
                                    "before the form's other scripts.")))
            .arg(where, QString::number(problem.timeLimitMs));
    }
    if (problem.kind == ScriptProblem::Kind::MemoryLimit) {
        return Text(
            QT_TRANSLATE_NOOP("Strings", "Script stopped: %1 used more than %2 MB of memory and is not run again."))
            .arg(where, QString::number(problem.memoryLimitMiB));
    }
    if (problem.kind == ScriptProblem::Kind::TimeLimit && !problem.blocked
        && problem.source == ScriptProblem::Source::Init) {
        // Init scripts run when the form opens, never with a change.
        return Text(QT_TRANSLATE_NOOP("Strings",
                        "Script ended: %1 ran longer than %2 ms; it runs again only when the form is opened again."))
            .arg(where, QString::number(problem.timeLimitMs));
    }
    if (problem.kind == ScriptProblem::Kind::TimeLimit) {
        return (problem.blocked
                ? Text(QT_TRANSLATE_NOOP("Strings", "Script stopped: %1 ran longer than %2 ms and is not run again."))
                : Text(QT_TRANSLATE_NOOP(
                    "Strings", "Script ended: %1 ran longer than %2 ms; it runs again with the next change.")))
            .arg(where, QString::number(problem.timeLimitMs));
    }
    // A rejection is told apart from an error the script threw: the script
    // itself completed.
    const bool rejection = problem.kind == ScriptProblem::Kind::Rejection;
    if (problem.line > 0) {
        return (rejection ? Text(QT_TRANSLATE_NOOP("Strings", "Unhandled promise rejection in %1, line %2: %3"))
                          : Text(QT_TRANSLATE_NOOP("Strings", "Script error in %1, line %2: %3")))
            .arg(where, QString::number(problem.line), message);
    }
    return (rejection ? Text(QT_TRANSLATE_NOOP("Strings", "Unhandled promise rejection in %1: %2"))
                      : Text(QT_TRANSLATE_NOOP("Strings", "Script error in %1: %2")))
        .arg(where, message);
}

} // namespace

QString DescribeNotRecalculated(const QStringList& names)
{
    return Text(QT_TRANSLATE_NOOP("Strings",
                    "Not recalculated: %1. A calculation did not run to its end: the marked fields keep their "
                    "values from before the last change."))
        .arg(NamesTold(names));
}

QString DescribeScriptProblem(const ScriptProblem& problem)
{
    const QString text = ProblemText(problem);
    if (!problem.restarted) {
        return text;
    }
    // What the new script process keeps of the ended one, and what not.
    return text + u' '
        + Text(QT_TRANSLATE_NOOP("Strings",
            "The form's values are kept; what its scripts kept for themselves (variables, functions) starts again as "
            "the form's init scripts set it up."));
}
