// What the script layer asks of the program around it.
//
// Each layer's services live in one `<layer>_host.h` as one I-prefixed
// interface; they are injected from above and the shell implements them all.
// The script layer's one service is where script problems go: they are shown
// without a message box (in the status bar and the log), because a form's
// scripts run after every committed value and a box would stop the user at
// every keystroke.
#pragma once

#include <QString>
#include <QStringList>

// One problem of one script, told once per script and message while the
// document is open; a run ended past its time is told each time.
struct ScriptProblem {
    enum class Kind {
        Compile, // the script text (or pattern) does not compile
        Run, // the script threw, or an engine limit (memory, recursion, a pattern's match limit) ended it
        TimeLimit, // the script ran past its time limit and was ended; not run again when `blocked`
        MemoryLimit, // the run grew the memory past its ceiling and was ended; the script is not run again
        BusyLimit, // the scripts of one piece of work took its budget: the rest wait for the next one
        DocumentMemoryLimit, // the document's scripts hold more memory than their budget
        // (after it, none of the document's scripts runs again)
        ValueTooLarge, // a text a script made is past the bound of what the form takes back; not taken
        // a value a script gave would take the values of the document's
        // records read back from the scripts past their bound together; not
        // taken (the records' own values count, whoever wrote them)
        ValuesTooLarge,
        Rejection, // the script (or a job it left) rejected a promise that no handler took by the end of the run
        // the script process failed during the script (a crash, or memory the
        // process had not); the values stay as they were and the scripts start
        // again with the next change
        EngineEnded,
        // the script process had ended between two requests (killed from
        // outside, a crash after its answer): a new one was started, and the
        // request went to it
        EngineGone,
    };
    enum class Source {
        Calculation, // an element's calculation; name is the element's
        Validation, // an element's validation script; name is the element's
        Default, // an element's script default; name is the element's
        Init, // an "init:" script of the form; name is the script's id
        Button, // a "run:" script of a button; no name
        Hook, // a function the form's scripts define ("dataUpdated", "renderInstance")
        Value, // reading an element's value back; name is the element's
        Job, // a promise reaction or an async function going on after its script
        Internal, // a script the program itself runs
        Pattern, // a text field's input rule (a regular expression); name is the pattern
    };

    Kind kind = Kind::Run;
    Source source = Source::Internal;
    QString name;
    QString message; // the engine's message; empty for TimeLimit and MemoryLimit
    int line = 0; // 1-based line of the script, 0 when unknown
    int timeLimitMs = 0; // for TimeLimit and BusyLimit: the limit that was passed
    int memoryLimitMiB = 0; // for MemoryLimit and DocumentMemoryLimit: the ceiling that was passed, in MiB
    int sizeLimitKiB = 0; // for ValueTooLarge and ValuesTooLarge: the bound that was passed, in KiB
    // For TimeLimit: the script passed its time in most of its runs and is
    // not run again (else it runs again with the next change, or, for an
    // init script, the next time the form opens). MemoryLimit always blocks.
    bool blocked = false;
    // The script process was ended (not the run alone) and the document's
    // scripts start over in a new one: the records' values are kept, what
    // the scripts kept in their own variables and functions is set up again
    // by the form's init scripts. Set by the program's side, never by the
    // process.
    bool restarted = false;
    // For BusyLimit: the elements whose calculations were left out (not run,
    // or ended for want of time) and keep their values until the next change.
    QStringList notRecalculated;
};

// The text of a problem as the status bar and the log show it, such as
// "Script error in the calculation of 'total', line 2: x is not defined".
// The names and the script's own message are cut as a message's arguments
// are (CutForMessage).
QString DescribeScriptProblem(const ScriptProblem& problem);

class IScriptHost {
public:
    virtual ~IScriptHost() = default;

    // Shows the problem in the status bar and writes it to the log; never a
    // modal box.
    virtual void ReportScriptProblem(const ScriptProblem& problem) = 0;
    // A commit's calculations left these calculated elements (by name) with
    // the values they held, each time it happens: the person is told where
    // a screen reader hears it too, never with a modal box. The script
    // process's own side tells nobody.
    virtual void ReportNotRecalculated(const QStringList& names) { (void)names; }
};

// The text that tells which calculated elements were not recalculated, such
// as "Not recalculated: 'remaining'. ...". The first few by name.
QString DescribeNotRecalculated(const QStringList& names);
