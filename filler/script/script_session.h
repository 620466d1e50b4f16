// The engine's side of one document's scripts, in the script process
// (script_child_main.cpp): the document's processor (one global in a realm of
// its own), the element objects and the runs. It knows nothing of the form or
// its records: the program's glue (document_scripts.h) hands it the elements'
// names, types and values with each request and takes back what the scripts
// made (scriptwire::Op and its results).
//
// The script object model it builds is described in document_scripts.h.
#pragma once

#include "filler/script/script_host.h"
#include "filler/script/script_wire.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class CScriptProcessor;

class CScriptSession {
public:
    // Problems go to the host.
    explicit CScriptSession(IScriptHost& host);
    ~CScriptSession();

    CScriptSession(const CScriptSession&) = delete;
    CScriptSession& operator=(const CScriptSession&) = delete;

    // The limits of the request's runs and the scripts blocked by the program.
    void Configure(const scriptwire::Request& request);
    // Runs one step; its result.
    scriptwire::OpResult Run(const scriptwire::Op& op);
    bool IsRunning() const;
    quint64 CompiledCount() const;
    // The scripts blocked since the last call (CScriptProcessor::TakeNewlyBlocked).
    QList<quint64> TakeBlocked();

private:
    // The data row the pushes built, found once for a step's many runs or
    // reads (script_session.cpp).
    struct Row;

    void Push(const scriptwire::Op& op);
    void RunInit(const scriptwire::Op& op);
    // Runs the text with the elements array as its scope: the row's, when
    // given, else as the global holds it now.
    QString RunText(const QString& name, const QString& text, int mode, ScriptProblem::Source source,
        bool* tooLarge = nullptr, const Row* row = nullptr);
    void RunDataScripts(const scriptwire::Op& op);
    void RunCalculation(const QString& name, const QString& text, const Row& row);
    scriptwire::Pulled Read(const Row& row, int index, bool withError);

    IScriptHost& m_host;
    std::unique_ptr<CScriptProcessor> m_processor;
    size_t m_maxChars = 0;
    // The runs' clock where a test moves it (Request::runCostNs).
    std::chrono::nanoseconds m_clock {};
    // The elements by position as last pushed: names, type codes, scales, the
    // pushed texts (kept: a pull tells the very text left as it was), which
    // values were refused, and the elements the person emptied.
    QStringList m_names;
    QList<qint32> m_types;
    QList<qint32> m_scales;
    QStringList m_pushed;
    QList<bool> m_refused;
    QHash<QString, int> m_emptied;
    // The calculations (element, text) and validation scripts the last data
    // scripts step sent.
    QStringList m_calculated;
    QStringList m_calculations;
    QStringList m_validations;
};
