// The scripts of one package document, over the document's own script
// processor: the script objects of the edit instance's data row, the form's
// init scripts, calculations, validation scripts and script defaults, and
// the scripts of buttons.
//
// The script object model: the global "datarow" (class "Datarow") holds the
// array "elements", which holds one object of class "Element" per element of
// the form's primary dataset, under the element's name and at its position:
//   id          the element's name (constant)
//   value       string, number, boolean or null; a number element's value
//               rounds half up to the element's scale when assigned
//   scale       number elements: the element's scale
//   errorMsg    null at each push; a script may set an error text
//   changedVal  1 when "value" was assigned (number elements start at 0,
//               every other element at 1)
//   _empty      1 when the value is empty: a number pushed empty or assigned
//               null or something that is no number
// "datarow", "elements" and the element objects (and their properties) are
// fixed: scripts assign values but cannot replace the objects.
//
// The package document owns one CDocumentScripts and calls it with its form
// and its edit instance; refreshing controls, conditions and the modified
// flag stay with the document and its view. One CDocumentScripts serves one
// form: handed another one, it starts over with a new global.
//
// The engine, the element objects and the runs live in the document's own
// script process (script_process.h, script_session.h), which no other
// document uses; this side keeps all that touches the form and its records:
// which elements, their types and scales, the refused and emptied values,
// storing what comes back as calculated, and the bounds of what the form
// takes back. Each operation is one request (a commit's push, data scripts
// and pull together), answered within the piece of work's budget (the
// process's time as pclock::RunTime counts it): past it, or when the process
// fails, the process is ended, that is told as the run's time limit or as
// the engine's failure, nothing it did not answer reaches the record, and
// the next operation builds the objects anew in a new process. A process
// found ended before a request (killed from outside, a crash after its
// answer) is started again and the request goes to the new one. A restart
// keeps what this side holds (every value of the records, the scripts
// blocked) and loses what the scripts kept in the engine (their variables
// and functions): the init scripts set those up again with the first
// request, before anything else runs, and the restart is told so. A script
// whose process had to be ended twice is not run again while the document
// is open.
#pragma once

#include "filler/script/script_engine.h"
#include "filler/script/script_host.h"
#include "filler/script/script_process.h"
#include "filler/script/script_wire.h"

#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class CForm;
class CInstance;

class CDocumentScripts {
public:
    // The document's processor, in a script process of its own (started
    // now: the engine starts while the document opens).
    explicit CDocumentScripts(IScriptHost& host);
    // Ends the document's script process.
    ~CDocumentScripts();

    CDocumentScripts(const CDocumentScripts&) = delete;
    CDocumentScripts& operator=(const CDocumentScripts&) = delete;

    // Whether the engine runs for this document (the script process can be
    // started, and the document's scripts have not passed their memory);
    // without it every operation does nothing and the data stays as it is.
    bool IsRunning() const;
    // The time limit of one run (5 s unless set).
    void SetTimeLimit(std::chrono::milliseconds limit);
    // The budget of the document's runs (ScriptBudget's defaults unless
    // set): the script time of one piece of work, and the memory the scripts
    // hold; past the memory the scripts stop for good, and every operation
    // does nothing.
    void SetBudget(const ScriptBudget& budget);
    // Each reading of the clock the runs' time is read from moves it on by
    // this much, in place of the script thread's CPU time (for tests); zero
    // for the CPU time.
    void SetRunCost(std::chrono::nanoseconds cost);
    // Whether a run that passes its time counts toward blocking its script
    // (true unless set): the opening's runs, squeezed together in one piece
    // of work, do not.
    void CountOverruns(bool count);

    // What the form takes back from the scripts: one text (a value, an error
    // text, a default's result) of at most kMaxValueChars code units, and
    // the values the scripts made of all the document's records together at
    // most kMaxDocumentChars (a value read back as the record holds it, such
    // as a long value of the register, is none the scripts made). A text
    // past either is not taken (the element keeps what it held), told once
    // per element.
    static constexpr qsizetype kMaxValueChars = qsizetype(1) << 20;
    static constexpr qint64 kMaxDocumentChars = qint64(4) << 20;

    // The saved value stored for an element whose script default was applied.
    static QString ScriptDefaultMarker();

    // Builds (first time: after the form's init scripts) or refreshes the
    // script objects from the instance's values, and defines IsEmpty. An
    // element whose value its own rules refuse (CElement::RefusesValueFrom,
    // whatever page is shown) is pushed empty: no script takes a refused
    // value. A calculated element's result is not refused; a value typed
    // over it is. The values the scripts give are stored as calculated.
    void PushDataToScript(CForm& form, CInstance& instance);
    // Reads the element objects back into the instance: an element whose
    // "_empty" is set becomes empty, one whose value was assigned takes the
    // value's text (a number element's number in plain decimal digits, never
    // in exponent form), every other one its saved value. "Infinity",
    // "-Infinity", "NaN" and "Invalid DateTime" become empty: no number
    // stands for a division by zero or an overflow. A value that
    // cannot be read back is kept as it is, and so is every value of a name
    // the script objects do not hold or whose value its rules refused
    // at the push. Collects the elements' error texts.
    void PullDataFromScript(CForm& form, CInstance& instance);
    // Runs the text with the elements array as the innermost scope (the
    // global before the first push); the script's value when it is a string,
    // else "". Problems are reported under the element's name.
    QString RunScriptText(const QString& elementName, const QString& text, int mode,
        ScriptProblem::Source source = ScriptProblem::Source::Calculation);
    // A button's script: saves the values, pushes, runs the text, pulls; the
    // script's string value. The document then refreshes the changed controls
    // and calls OnDataChanged.
    QString RunScript(CForm& form, CInstance& instance, const QString& text);
    // The form's "dataUpdated" hook, then every enabled calculation and
    // every validation script of every dataset, then the "renderInstance"
    // hook. The hooks are called only when the form's scripts define them.
    // A calculation that runs to its end without assigning its element's
    // value (a statement that neither returns a value nor sets this.value
    // on the path it took) keeps the value the element holds. An element
    // the person emptied in the record pushed (typed empty) stays empty
    // against a run of its own calculation that read the element itself, as
    // a suggestion asks whether its field is empty: the person's emptying is
    // typed over the suggestion as any value is.
    void RunDataScripts(CForm& form);
    // Runs every script of the form whose id begins with "init:", with its
    // system placeholders replaced (the replaced text stays the script's body).
    void RunInitScript(CForm& form);
    // Every element of the primary dataset with a script default whose value
    // and saved value are both empty gets the value the default script
    // assigns, and ScriptDefaultMarker() as its saved value; then the objects
    // are pushed again.
    void ApplyScriptDefaults(CForm& form, CInstance& instance);
    // After a committed change, as one piece of work (pclock::WorkScope,
    // joining the one of the commit when that is timed): saves the values,
    // pushes, runs the data scripts and pulls. A call made while the scripts of this document are
    // already at work (an observer of the data document reacting to the
    // pull) does nothing.
    void OnDataChanged(CForm& form, CInstance& instance);

    // Sends the calculations of the records, in order, as OnDataChanged
    // would send them one by one with each record in the edit instance
    // (each record a piece of work of `workLimit` in the process), in one
    // request; the OnDataChanged calls that follow, one for each record in
    // turn, take their answers instead of asking again, as long as each
    // pushes what was sent for it and nothing else was asked of the process
    // meanwhile (else the rest are asked anew). An export's records are
    // calculated so. Between two records' answers the window has its turn
    // as it has between commits: their time counts toward the turns of the
    // untimed work under way (pclock::UntimedTurns), whose step gives the
    // turn once due; a turn that abandons that work takes no more answers
    // (the records answered are kept). False when the process was ended on
    // the way: nothing is taken, and the records go the usual way.
    bool CalculateAhead(CForm& form, std::span<const CInstance* const> records, std::chrono::nanoseconds workLimit);

    // The error texts ("errorMsg") the elements held at the last pull, one a
    // line ("" when none).
    QString GetScriptErrorText() const { return m_errorText; }
    // The same, of the messages `of` answers true for (by their element's
    // name and their text).
    QString GetScriptErrorText(const std::function<bool(const QString& elementId, const QString& message)>& of) const;
    // Each message of the last pull: its element's name and its text.
    QSet<std::pair<QString, QString>> GetScriptErrors() const;
    // How many requests this document's scripts have sent to the script
    // process so far.
    uint64_t RequestsSent() const { return m_requests; }
    // Whether the script objects exist, and how many element objects the last
    // push covered.
    bool HasScriptObjects() const { return m_built; }
    // Whether no script process could be started for the document (its
    // program missing, or refused by the system): none of the form's
    // scripts runs.
    bool IsUnavailable() const { return m_unavailable; }
    // Whether the form has scripts of any kind: calculations, validation
    // scripts, script defaults, or scripts of its own (init, buttons).
    static bool HasScripts(CForm& form);
    int GetScriptElementCount() const { return int(m_names.size()); }
    // How many scripts the document's processor has compiled so far.
    uint64_t CompiledScriptCount() const;
    // What the script process's engine holds after a full collection, with
    // the globals of the documents let go gone (0 when it does not answer).
    size_t EngineHeapBytes();
    // The document's script process.
    CScriptProcess& Process() { return *m_process; }

private:
    // Starts over when the objects were built in a process that has ended
    // since, or for another form (null: the form they were built for).
    void Follow(const CForm* form);
    // The step that builds or refreshes the objects (with the init scripts
    // while they do not exist yet), and what it leaves once answered.
    scriptwire::Op PushOp(CForm& form, const CInstance& instance);
    void Pushed(CForm& form, const scriptwire::Op& op);
    // The data scripts step; `sent` when it is answered.
    scriptwire::Op DataScriptsOp(CForm& form);
    void DataScriptsSent(const scriptwire::Op& op);
    scriptwire::Op InitOp(CForm& form) const;
    static scriptwire::Op RunTextOp(
        const QString& elementName, const QString& text, int mode, ScriptProblem::Source source);
    QString RunTextResult(const QString& elementName, const QString& text, const scriptwire::OpResult& result);
    void ApplyPull(CInstance& instance, const scriptwire::OpResult& result);
    // Sends the steps as one request: the answer, with its problems told; or
    // nothing, with the process's end told, when it did not answer.
    std::optional<scriptwire::Answer> Send(QList<scriptwire::Op> ops);
    // A request with the document's limits and blocked scripts.
    scriptwire::Request NewRequest() const;
    // The process's time the steps may take (as pclock::RunTime counts it).
    std::chrono::nanoseconds AllowedFor(const QList<scriptwire::Op>& ops) const;
    // What an exchange of `count` steps gave (charged to the piece of work,
    // its problems told), as Send gives it.
    std::optional<scriptwire::Answer> Take(
        CScriptProcess::Outcome outcome, std::chrono::nanoseconds allowed, qsizetype count);
    // Tells that the process had ended between two requests and was started
    // again.
    void TellRestart();
    // What an answer tells beyond its steps' results: whether the engine
    // runs, the scripts blocked, the problems (told).
    void TakeAnswer(const scriptwire::Answer& answer);
    // The answer CalculateAhead took for the commit under way, applied to
    // the instance; false when there is none for it.
    bool TakeAhead(CInstance& instance);
    // The element's value as a pull reads it from what the process gave;
    // false when it cannot be read back, with `tooLarge` set when it is past
    // kMaxValueChars.
    bool ElementValue(
        int index, CInstance& instance, const scriptwire::Pulled& pulled, QString& value, bool& tooLarge) const;
    // What an answer, or the process's end, tells of the calculations that
    // did not run to their end (m_left, m_leftAll, m_stopped).
    void NoteLeftOut(const ScriptProblem& problem);
    // Marks the record's calculated elements that the commit's calculations
    // left as they were (all of them where none ran), with those stopped for
    // good; tells the person of those this commit left, while scripts run.
    void MarkNotRecalculated(const CForm& form, CInstance& instance, bool answered);
    // Tells once per element that a text made for it was not taken: past
    // kMaxValueChars, or (`together`) past kMaxDocumentChars with the other
    // values read back.
    void TellTooLarge(const QString& name, bool together = false);

    IScriptHost& m_host;
    std::unique_ptr<CScriptProcess> m_process;
    // The document in the script process, the process its objects were
    // built in, and whether its processor runs (past its memory it stops).
    uint64_t m_document = 0;
    uint64_t m_generation = 0;
    bool m_running = true;
    uint64_t m_compiled = 0;
    // Scripts whose process was ended while they ran, by their key's hash:
    // how often, and those blocked for it. The piece of work in which the
    // process was last ended: the rest of its scripts wait for the next one.
    QHash<quint64, int> m_ended;
    QList<quint64> m_blocked;
    uint64_t m_endedWork = 0;
    QSet<QString> m_toldEnded;
    // No process could be started.
    bool m_unavailable = false;
    // The calculations (by element) the requests since the commit began
    // left out or ended, or all of them (the process ended); those stopped
    // and not run again.
    QSet<QString> m_left;
    bool m_leftAll = false;
    QSet<QString> m_stopped;
    std::chrono::nanoseconds m_runCost {};
    std::chrono::milliseconds m_timeLimit;
    ScriptBudget m_budget;
    const CForm* m_form = nullptr; // the form the objects were built for
    bool m_built = false;
    bool m_busy = false;
    // The element names by position, as the objects were built, their
    // types and scales, as the process holds them; the elements of the push
    // under way.
    QStringList m_names;
    QList<qint32> m_types;
    QList<qint32> m_scales;
    QStringList m_nextNames;
    QList<qint32> m_nextTypes;
    QList<qint32> m_nextScales;
    // The texts the last answered push gave the process, by position, and
    // those of the push under way.
    QStringList m_pushedTexts;
    QStringList m_nextPushedTexts;
    // The form's calculations and validation scripts, made once (a form's
    // never change), and whether the process holds them.
    const CForm* m_dataScriptsOf = nullptr;
    scriptwire::Op m_dataScripts;
    bool m_dataScriptsSent = false;
    // The elements whose value their rules refuse, as the last push found
    // them (the scripts read them empty, a pull leaves them as they are).
    QSet<QString> m_refused;
    // The elements the person emptied in the record the last push came
    // from, by name, with each one's position.
    QHash<QString, int> m_emptied;
    QString m_errorText;
    // The elements that held them, with each one's text.
    std::vector<std::pair<QString, QString>> m_errors;
    bool m_countOverruns = true;
    // The values the scripts made, per record and element, as the record
    // took them (shared, not copied); the characters of those the record
    // still holds, per record, and their sum.
    QHash<const CInstance*, QHash<QString, QString>> m_made;
    QHash<const CInstance*, qint64> m_readBackChars;
    qint64 m_documentChars = 0;
    QSet<QString> m_toldTooLarge;
    // The answers CalculateAhead took, in order, each with what its push
    // sent, and the process's exchanges when they came.
    struct Ahead {
        QStringList texts;
        QSet<QString> refused;
        QHash<QString, int> emptied;
        scriptwire::Answer answer;
        std::chrono::nanoseconds took {};
    };
    std::deque<Ahead> m_ahead;
    uint64_t m_aheadExchanges = 0;
    uint64_t m_requests = 0;
};
