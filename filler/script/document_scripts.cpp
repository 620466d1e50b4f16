#include "filler/script/document_scripts.h"

#include "filler/model/data_row.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/script_text.h"
#include "filler/model/text_helpers.h"
#include "filler/script/script_process.h"
#include "filler/script/script_processor.h"
#include "platform/clock/work_charge.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"

#include <cmath>

namespace {

using Source = ScriptProblem::Source;
using scriptwire::Op;
using scriptwire::OpResult;
using scriptwire::Pulled;

QString NormalizePulledValue(const QString& value)
{
    if (value == u"Infinity" || value == u"-Infinity" || value == u"NaN" || value == u"Invalid DateTime") {
        return QString();
    }
    return value;
}

// Stores the value the scripts gave unless it is already there; an empty
// value for a name the row does not hold adds nothing.
void StoreValue(CInstance& instance, const QString& name, const QString& value)
{
    const QHash<QString, QString>& values = instance.GetDataRow().GetValues();
    if (value.isEmpty() && !values.contains(name)) {
        return;
    }
    instance.SetValue(name, value, ValueSource::Calculated);
}

// How long the process may take beyond the scripts' own time for what is no
// run (reading the request, building objects, the watchdog's late turn).
constexpr std::chrono::milliseconds kAnswerGrace {100 * pclock::kBuildSlowdown};
// The weight of a record's answer taken ahead as a step of the untimed work
// around it: worth a reading of the clock.
constexpr std::uint32_t kAheadAnswerWeight = 1000;
// A text up to this long that equals the one the last push sent is not sent
// again; a longer one only when it is the very same text.
constexpr qsizetype kSentAgainChars = 4096;

} // namespace

CDocumentScripts::CDocumentScripts(IScriptHost& host)
    : m_host(host)
    , m_process(CScriptProcess::Take())
    , m_timeLimit(CScriptProcessor::kDefaultTimeLimit)
{
    m_running = m_process->Start();
    m_unavailable = !m_running;
    m_document = m_process->NewDocument();
    m_generation = m_process->Generation();
}

CDocumentScripts::~CDocumentScripts() = default;

bool CDocumentScripts::IsRunning() const
{
    return m_running;
}

void CDocumentScripts::SetTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
}

void CDocumentScripts::SetBudget(const ScriptBudget& budget)
{
    m_budget = budget;
}

uint64_t CDocumentScripts::CompiledScriptCount() const
{
    return m_compiled;
}

size_t CDocumentScripts::EngineHeapBytes()
{
    Op measure;
    measure.type = Op::Type::MeasureHeap;
    const std::optional<scriptwire::Answer> answer = Send({measure});
    return answer ? size_t(std::max<qint64>(answer->results.at(0).bytes, 0)) : 0;
}

void CDocumentScripts::CountOverruns(bool count)
{
    m_countOverruns = count;
}

void CDocumentScripts::SetRunCost(std::chrono::nanoseconds cost)
{
    m_runCost = cost;
}

void CDocumentScripts::TellTooLarge(const QString& name, bool together)
{
    if (m_toldTooLarge.contains(name)) {
        return;
    }
    m_toldTooLarge.insert(name);
    ScriptProblem problem;
    problem.kind = together ? ScriptProblem::Kind::ValuesTooLarge : ScriptProblem::Kind::ValueTooLarge;
    problem.source = Source::Value;
    problem.name = name;
    problem.sizeLimitKiB = int((together ? kMaxDocumentChars : kMaxValueChars) * 2 / 1024);
    m_host.ReportScriptProblem(problem);
}

QString CDocumentScripts::ScriptDefaultMarker()
{
    return QStringLiteral("vdf!\u00a7g2345sgf");
}

void CDocumentScripts::Follow(const CForm* form)
{
    CScriptProcess& process = *m_process;
    if (process.StartAgainIfGone() && m_built) {
        // What the scripts held is gone with it.
        TellRestart();
    }
    const bool otherForm = form && m_form && m_form != form;
    if (!otherForm && m_generation == process.Generation()) {
        return;
    }
    if (otherForm) {
        // Another form: a new global, from a clean slate.
        process.Forget(m_document);
        m_document = process.NewDocument();
        m_running = process.Start();
        m_unavailable = !m_running;
        m_ended.clear();
        m_blocked.clear();
        m_stopped.clear();
    }
    m_generation = process.Generation();
    m_built = false;
    m_pushedTexts.clear();
    m_names.clear();
    m_types.clear();
    m_scales.clear();
    m_dataScriptsSent = false;
    if (otherForm) {
        m_dataScriptsOf = nullptr;
    }
    m_refused.clear();
    m_emptied.clear();
    m_errorText.clear();
    m_errors.clear();
    m_form = nullptr;
}

scriptwire::Request CDocumentScripts::NewRequest() const
{
    scriptwire::Request request;
    request.document = m_document;
    request.timeLimitMs = m_timeLimit.count();
    request.busyMs = m_budget.busy.count();
    request.memoryBytes = m_budget.memoryBytes;
    request.countOverruns = m_countOverruns;
    request.runCostNs = m_runCost.count();
    request.blocked = m_blocked;
    request.maxValueChars = kMaxValueChars;
    return request;
}

std::chrono::nanoseconds CDocumentScripts::AllowedFor(const QList<Op>& ops) const
{
    // The process answers within the piece of work's budget; with no budget
    // each run has its own limit.
    int runs = 1;
    for (const Op& op : ops) {
        runs += 2 + int(op.ids.size() + op.validations.size() + op.names.size());
        if (op.same) {
            // What the process holds runs as if sent.
            if (op.type == Op::Type::Push) {
                runs += int(m_names.size());
            } else if (op.built) {
                runs += int(m_dataScripts.ids.size() + m_dataScripts.validations.size());
            }
        }
    }
    return m_budget.busy.count() > 0 ? std::chrono::nanoseconds(m_budget.busy) + kAnswerGrace
                                     : std::chrono::nanoseconds(m_timeLimit) * runs + kAnswerGrace;
}

std::optional<scriptwire::Answer> CDocumentScripts::Send(QList<Op> ops)
{
    CScriptProcess& process = *m_process;
    const uint64_t work = pclock::WorkSerial();
    if (!m_running || (work != 0 && work == m_endedWork)) {
        // The piece of work whose process was ended has no time left for
        // scripts: they run with the next one.
        return std::nullopt;
    }
    scriptwire::Request request = NewRequest();
    request.workSerial = work;
    request.workTurn = work == 0 ? CScriptProcess::EventLoopTurns() : 0;
    request.workLeftNs
        = pclock::WorkTimed() ? std::max<int64_t>((pclock::WorkLimit() - pclock::WorkElapsed()).count(), 0) : -1;
    const std::chrono::nanoseconds allowed = AllowedFor(ops);
    request.ops = std::move(ops);
    const qsizetype count = request.ops.size();
    ++m_requests;
    return Take(process.Exchange(std::move(request), allowed), allowed, count);
}

std::optional<scriptwire::Answer> CDocumentScripts::Take(
    CScriptProcess::Outcome outcome, std::chrono::nanoseconds allowed, qsizetype count)
{
    const uint64_t work = pclock::WorkSerial();
    // The process's time is the piece of work's, as if the scripts had run
    // on this thread.
    pclock::ChargeWork(outcome.took);
    using Status = CScriptProcess::Outcome::Status;
    if (outcome.status == Status::Answered && outcome.answer.results.size() == count) {
        TakeAnswer(outcome.answer);
        return std::move(outcome.answer);
    }
    if (outcome.status == Status::Unavailable) {
        m_running = false;
        m_unavailable = true;
        return std::nullopt;
    }
    // The process was ended: the objects go with it, the rest of the piece
    // of work's scripts wait for the next one, and what ran is told.
    m_endedWork = work;
    m_built = false;
    // Nothing the request asked was read back.
    m_leftAll = true;
    ScriptProblem problem;
    problem.restarted = true;
    problem.source = outcome.running ? outcome.source : Source::Internal;
    problem.name = outcome.running ? outcome.name : QString();
    if (outcome.status == Status::TimedOut && outcome.running) {
        problem.kind = ScriptProblem::Kind::TimeLimit;
        // The run's own limit did not end it: the window's wait did, and
        // that is the time the person waited.
        problem.timeLimitMs
            = std::max(outcome.limitMs, int(std::chrono::duration_cast<std::chrono::milliseconds>(allowed).count()));
        // A script whose process was ended twice is endless: not run again
        // (the opening's runs, squeezed together, do not count).
        const int times = m_countOverruns ? ++m_ended[outcome.keyHash] : m_ended.value(outcome.keyHash);
        problem.blocked = times >= CScriptProcessor::kOverrunsToBlock;
        if (problem.blocked && !m_blocked.contains(outcome.keyHash)) {
            m_blocked.append(outcome.keyHash);
        }
    } else if (outcome.status == Status::TimedOut) {
        problem.kind = ScriptProblem::Kind::BusyLimit;
        problem.timeLimitMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(allowed).count());
    } else {
        problem.kind = ScriptProblem::Kind::EngineEnded;
    }
    const QString key = QString::number(int(problem.kind)) + QChar(problem.blocked ? u'b' : u'-')
        + QString::number(int(problem.source)) + QChar(0) + problem.name;
    if (problem.kind == ScriptProblem::Kind::TimeLimit || !m_toldEnded.contains(key)) {
        m_toldEnded.insert(key);
        m_host.ReportScriptProblem(problem);
    }
    NoteLeftOut(problem);
    return std::nullopt;
}

void CDocumentScripts::TellRestart()
{
    ScriptProblem problem;
    problem.kind = ScriptProblem::Kind::EngineGone;
    problem.restarted = true;
    m_host.ReportScriptProblem(problem);
}

Op CDocumentScripts::InitOp(CForm& form) const
{
    Op op;
    op.type = Op::Type::Init;
    for (const auto& script : form.GetScripts()) {
        if (!script->GetId().startsWith(QStringLiteral("init:"))) {
            continue;
        }
        const QString body = PreprocessInitScript(script->GetBody());
        script->SetBody(body);
        op.ids.append(script->GetId());
        op.bodies.append(body);
    }
    return op;
}

Op CDocumentScripts::PushOp(CForm& form, const CInstance& instance)
{
    Op op;
    op.type = Op::Type::Push;
    if (!m_built) {
        const Op init = InitOp(form);
        op.ids = init.ids;
        op.bodies = init.bodies;
    }
    // A value its element's rules refuse is no value for the scripts: they
    // read its element as empty until the value is mended, and the record
    // keeps what was typed. The record's own rules judge it, whatever page
    // shows which of its fields. A calculation's result is not refused: it
    // is marked where it is shown, read by the other calculations and takes
    // its next result; a value the person typed over it is judged as typed.
    m_refused.clear();
    m_emptied.clear();
    const CDataRow& row = instance.GetDataRow();
    const QHash<QString, QString>& values = row.GetValues();
    QStringList pushedTexts;
    QStringList names;
    QList<qint32> types;
    QList<qint32> scales;
    if (const CDataset* dataset = form.GetModel().GetPrimaryDataset()) {
        for (const auto& element : dataset->GetElementMap()) {
            const int index = int(names.size());
            const QString& name = element->GetName();
            QString text = values.value(name);
            const ValueSource source = row.GetSource(name);
            const bool emptied = text.isEmpty() && source == ValueSource::Typed;
            if (emptied) {
                m_emptied.insert(name, index);
            }
            const bool refused = element->RefusesValueFrom(text, source);
            if (refused) {
                m_refused.insert(name);
                text.clear();
            }
            const int type = element->GetTypeCode();
            int scale = 0;
            if (type == CElement::kNumber) {
                const auto* number = dynamic_cast<const CNumberElement*>(element.get());
                scale = number ? number->GetScale() : 0;
                // A text that is no number is read as empty, as its field
                // judges it, whoever gave it: a calculated element's too
                // (its next result takes its place).
                if (!CNumberElement::IsNumber(text)) {
                    text.clear();
                }
            } else if (type == CElement::kString || type == CElement::kDate) {
                // The script reads the value as it was typed.
                text = CDataRow::TypedValue(text);
            }
            names.append(name);
            types.append(type);
            scales.append(scale);
            // A text the process holds from the last push is not sent again
            // (a long value of the record costs its copy once).
            const bool kept = m_built && index < m_pushedTexts.size() && !text.isEmpty()
                && (text.isSharedWith(m_pushedTexts.at(index))
                    || (text.size() <= kSentAgainChars && text == m_pushedTexts.at(index)));
            op.kept.append(kept);
            op.texts.append(kept ? QString() : text);
            pushedTexts.append(text);
            op.refused.append(refused);
            op.emptied.append(emptied);
        }
    }
    m_nextPushedTexts = pushedTexts;
    // The process holds the elements from the last push: not sent again.
    op.same = m_built && m_form == &form && names == m_names && types == m_types && scales == m_scales;
    if (!op.same) {
        op.names = names;
        op.types = types;
        op.scales = scales;
    }
    m_nextNames = std::move(names);
    m_nextTypes = std::move(types);
    m_nextScales = std::move(scales);
    return op;
}

void CDocumentScripts::Pushed(CForm& form, const Op& op)
{
    m_form = &form;
    m_pushedTexts = m_nextPushedTexts;
    if (!op.same) {
        m_names = m_nextNames;
        m_types = m_nextTypes;
        m_scales = m_nextScales;
    }
    m_built = true;
}

void CDocumentScripts::PushDataToScript(CForm& form, CInstance& instance)
{
    Follow(&form);
    if (!IsRunning()) {
        return;
    }
    const Op push = PushOp(form, instance);
    if (Send({push})) {
        Pushed(form, push);
    }
}

bool CDocumentScripts::ElementValue(
    int index, CInstance& instance, const Pulled& pulled, QString& value, bool& tooLarge) const
{
    tooLarge = false;
    if (index >= m_names.size()) {
        return false;
    }
    const QString& name = m_names.at(index);
    switch (pulled.kind) {
    case Pulled::Kind::Unreadable:
        return false;
    case Pulled::Kind::TooLarge:
        tooLarge = true;
        return false;
    case Pulled::Kind::Empty:
        value.clear();
        break;
    case Pulled::Kind::Number:
        // A number as the form writes one, whatever its size: 1e21 is no
        // text a field of two places can show.
        value = std::isfinite(pulled.number) ? QString::fromStdString(ptext::FormatPlainDouble(pulled.number))
                                             : QString();
        break;
    case Pulled::Kind::Pushed:
        // The record's long value, left as the scripts read it: no text of
        // theirs, however long, and nothing copied.
        value = instance.GetDataRow().GetValue(name);
        break;
    case Pulled::Kind::Text: {
        value = pulled.text;
        const QString held = instance.GetDataRow().GetValue(name);
        if (held.size() > value.size() && CDataRow::TypedValue(held) == value) {
            // A value the script left as it read it is what the record
            // holds: a "<br>" typed as text stays text.
            value = held;
        } else if (m_types.value(index) == CElement::kBoolean && value != held
            && (value == u"true" || value == u"false")
            && CBooleanElement::ReadsTrue(value) == CBooleanElement::ReadsTrue(held)) {
            // A box's value that reads as the record's is the record's: an
            // unticked box without a value stays without one, a "True"
            // stays as it was written.
            value = held;
        }
        break;
    }
    case Pulled::Kind::Saved:
        value = instance.GetDataRow().GetSavedValues().value(name);
        break;
    }
    value = NormalizePulledValue(value);
    return true;
}

void CDocumentScripts::ApplyPull(CInstance& instance, const OpResult& result)
{
    // The values the scripts made of this record are counted anew; those of
    // the others as they were last read back. A value read back as the
    // record holds it costs nothing: only what the scripts made (and the
    // record still holds as they made it) counts.
    const qint64 others = m_documentChars - m_readBackChars.value(&instance);
    QHash<QString, QString>& made = m_made[&instance];
    qint64 chars = 0;
    // What an element the pull leaves as it is counts.
    const auto keep = [&](const QString& name, const QString& held) {
        const auto kept = made.constFind(name);
        if (kept == made.cend()) {
            return;
        }
        if (*kept == held) {
            chars += held.size();
        } else {
            made.remove(name);
        }
    };
    QStringList errors;
    m_errors.clear();
    for (int index = 0; index < m_names.size(); ++index) {
        const QString& name = m_names.at(index);
        const QString held = instance.GetDataRow().GetValue(name);
        const Pulled pulled = index < result.pulled.size() ? result.pulled.at(index) : Pulled {};
        QString value;
        bool tooLarge = false;
        if (m_refused.contains(name)) {
            keep(name, held);
        } else if (ElementValue(index, instance, pulled, value, tooLarge)) {
            if (value == held) {
                keep(name, held);
            } else if (others + chars + value.size() > kMaxDocumentChars) {
                // The element keeps what it held.
                TellTooLarge(name, true);
                keep(name, held);
            } else {
                StoreValue(instance, name, value);
                if (value.isEmpty()) {
                    made.remove(name);
                } else {
                    made.insert(name, value);
                    chars += value.size();
                }
            }
        } else if (tooLarge) {
            TellTooLarge(name);
            keep(name, held);
        }
        if (!pulled.error.isEmpty()) {
            errors.append(pulled.error);
            m_errors.emplace_back(name, pulled.error);
        } else if (pulled.errorTooLarge) {
            TellTooLarge(name);
        }
        // A loop over every element is a step of the piece of work.
        pclock::WorkStep();
    }
    m_readBackChars.insert(&instance, chars);
    m_documentChars = others + chars;
    m_errorText = errors.join(QStringLiteral("\r\n"));
}

void CDocumentScripts::PullDataFromScript(CForm& form, CInstance& instance)
{
    Follow(&form);
    if (!m_built || m_form != &form || !IsRunning()) {
        return;
    }
    Op pull;
    pull.type = Op::Type::Pull;
    if (const std::optional<scriptwire::Answer> answer = Send({pull})) {
        ApplyPull(instance, answer->results.at(0));
    }
}

QString CDocumentScripts::GetScriptErrorText(const std::function<bool(const QString&, const QString&)>& of) const
{
    QStringList texts;
    for (const auto& [element, text] : m_errors) {
        if (of(element, text)) {
            texts.append(text);
        }
    }
    return texts.join(QStringLiteral("\r\n"));
}

QSet<std::pair<QString, QString>> CDocumentScripts::GetScriptErrors() const
{
    return QSet<std::pair<QString, QString>>(m_errors.cbegin(), m_errors.cend());
}

Op CDocumentScripts::RunTextOp(const QString& elementName, const QString& text, int mode, ScriptProblem::Source source)
{
    Op op;
    op.type = Op::Type::RunText;
    op.name = elementName;
    op.text = text;
    op.mode = mode;
    op.source = int(source);
    return op;
}

QString CDocumentScripts::RunTextResult(const QString& elementName, const QString& text, const OpResult& result)
{
    if (result.tooLarge) {
        TellTooLarge(elementName.isEmpty() ? text.left(40) : elementName);
        return QString();
    }
    return result.text;
}

QString CDocumentScripts::RunScriptText(
    const QString& elementName, const QString& text, int mode, ScriptProblem::Source source)
{
    if (!IsRunning()) {
        return QString();
    }
    Follow(nullptr);
    if (const std::optional<scriptwire::Answer> answer = Send({RunTextOp(elementName, text, mode, source)})) {
        return RunTextResult(elementName, text, answer->results.at(0));
    }
    return QString();
}

QString CDocumentScripts::RunScript(CForm& form, CInstance& instance, const QString& text)
{
    pclock::WorkScope work;
    instance.GetDataRow().SaveValues();
    Follow(&form);
    if (!IsRunning()) {
        return QString();
    }
    const Op push = PushOp(form, instance);
    Op pull;
    pull.type = Op::Type::Pull;
    const std::optional<scriptwire::Answer> answer
        = Send({push, RunTextOp(QString(), text, CScriptProcessor::kExecuteOnce, Source::Button), pull});
    if (!answer) {
        return QString();
    }
    Pushed(form, push);
    const QString result = RunTextResult(QString(), text, answer->results.at(1));
    ApplyPull(instance, answer->results.at(2));
    return result;
}

Op CDocumentScripts::DataScriptsOp(CForm& form)
{
    if (m_dataScriptsOf != &form) {
        // The form's calculations and validation scripts, once.
        m_dataScripts = Op();
        m_dataScripts.type = Op::Type::DataScripts;
        for (const auto& dataset : form.GetModel().GetDatasets()) {
            for (const auto& element : dataset->GetElementMap()) {
                const QString& name = element->GetName();
                const CCalculation& calculation = element->GetCalculation();
                const QString expression = calculation.GetExpression();
                QString text;
                if (!expression.isEmpty() && calculation.IsEnabled()) {
                    const QString defaultText = element->GetDefaultText();
                    text = expression.contains(QStringLiteral("calculateDefaultValue")) && !defaultText.isEmpty()
                        ? QStringLiteral("function wrappedJS()\n{\nvar event;\nreturn(")
                            + ScriptStringLiteral(defaultText) + QStringLiteral(");\n}\ndatarow.elements[")
                            + ScriptStringLiteral(name) + QStringLiteral("].value = wrappedJS();")
                        : expression;
                }
                const QString validation = element->GetValidationScript();
                if (text.isEmpty() && validation.isEmpty()) {
                    continue;
                }
                m_dataScripts.ids.append(name);
                m_dataScripts.bodies.append(text);
                m_dataScripts.validations.append(validation);
            }
        }
        m_dataScriptsOf = &form;
        m_dataScriptsSent = false;
    }
    // Nothing of the form's is run before the objects exist; once the
    // process holds the scripts, they are not sent again.
    if (!m_built || m_dataScriptsSent) {
        Op op;
        op.type = Op::Type::DataScripts;
        op.built = m_built;
        op.same = true;
        return op;
    }
    Op op = m_dataScripts;
    op.built = true;
    return op;
}

void CDocumentScripts::DataScriptsSent(const Op& op)
{
    if (op.built) {
        m_dataScriptsSent = true;
    }
}

void CDocumentScripts::RunDataScripts(CForm& form)
{
    Follow(&form);
    if (!IsRunning()) {
        return;
    }
    const Op scripts = DataScriptsOp(form);
    if (Send({scripts})) {
        DataScriptsSent(scripts);
    }
}

void CDocumentScripts::RunInitScript(CForm& form)
{
    Follow(&form);
    if (!IsRunning()) {
        return;
    }
    Send({InitOp(form)});
}

void CDocumentScripts::ApplyScriptDefaults(CForm& form, CInstance& instance)
{
    Follow(&form);
    if (const CDataset* dataset = form.GetModel().GetPrimaryDataset(); dataset && IsRunning()) {
        // Every default's run and the read of its element, in one request.
        struct Default {
            QString name;
            int position = 0;
            bool read = false;
        };
        std::vector<Default> defaults;
        QList<Op> ops;
        int index = 0;
        for (const auto& element : dataset->GetElementMap()) {
            const int position = index++;
            const QString& name = element->GetName();
            const QString defaultText = element->GetDefaultText();
            if (element->GetDefaultKind() != CElement::kDefaultScript || defaultText.isEmpty()) {
                continue;
            }
            CDataRow& row = instance.GetDataRow();
            if (!row.GetValue(name).isEmpty() || !row.GetSavedValues().value(name).isEmpty()) {
                continue;
            }
            // The default script assigns the element's value; that value is
            // read back as a pull reads it (a number rounded to its scale),
            // and the script's own string value serves where the element has
            // no object.
            ops.append(RunTextOp(name, defaultText, CScriptProcessor::kExecute, Source::Default));
            const bool read = m_built && m_form == &form && position < m_names.size() && m_names.at(position) == name;
            if (read) {
                Op readOp;
                readOp.type = Op::Type::ReadElement;
                readOp.index = position;
                ops.append(readOp);
            }
            defaults.push_back({name, position, read});
        }
        if (!ops.isEmpty()) {
            const std::optional<scriptwire::Answer> answer = Send(ops);
            if (!answer) {
                return;
            }
            qsizetype at = 0;
            for (const Default& item : defaults) {
                QString value = RunTextResult(item.name, QString(), answer->results.at(at++));
                if (item.read) {
                    const OpResult& read = answer->results.at(at++);
                    bool tooLarge = false;
                    if (!read.pulled.isEmpty()
                        && !ElementValue(item.position, instance, read.pulled.at(0), value, tooLarge) && tooLarge) {
                        // Not taken: the element stays empty.
                        TellTooLarge(item.name);
                        value.clear();
                    }
                }
                if (m_documentChars + value.size() > kMaxDocumentChars) {
                    TellTooLarge(item.name, true);
                    value.clear();
                }
                CDataRow& row = instance.GetDataRow();
                instance.SetValue(item.name, value);
                row.GetSavedValues().insert(item.name, ScriptDefaultMarker());
            }
        }
    }
    PushDataToScript(form, instance);
}

void CDocumentScripts::OnDataChanged(CForm& form, CInstance& instance)
{
    if (m_busy) {
        return;
    }
    struct Busy {
        bool& flag;
        explicit Busy(bool& busy)
            : flag(busy)
        {
            flag = true;
        }
        ~Busy() { flag = false; }
    } busy(m_busy);
    // The commit's scripts are one piece of work (or part of the commit's,
    // when that is timed already): the push, the data scripts and the pull
    // in one request.
    pclock::WorkScope work;
    instance.GetDataRow().SaveValues();
    Follow(&form);
    m_left.clear();
    m_leftAll = false;
    if (!IsRunning()) {
        MarkNotRecalculated(form, instance, false);
        return;
    }
    const Op push = PushOp(form, instance);
    if (TakeAhead(instance)) {
        MarkNotRecalculated(form, instance, true);
        return;
    }
    const bool wasBuilt = m_built;
    m_built = true;
    Op scripts = DataScriptsOp(form);
    m_built = wasBuilt;
    Op pull;
    pull.type = Op::Type::Pull;
    const std::optional<scriptwire::Answer> answer = Send({push, scripts, pull});
    if (answer) {
        Pushed(form, push);
        DataScriptsSent(scripts);
        ApplyPull(instance, answer->results.at(2));
    }
    MarkNotRecalculated(form, instance, answer.has_value());
}

bool CDocumentScripts::CalculateAhead(
    CForm& form, std::span<const CInstance* const> records, std::chrono::nanoseconds workLimit)
{
    m_ahead.clear();
    if (m_busy || records.empty()) {
        return true;
    }
    Follow(&form);
    if (!IsRunning()) {
        return true;
    }
    // Each record's push, data scripts and pull, as OnDataChanged makes them
    // with the record in the edit instance; each push is made against the
    // one before it, as the process will hold it.
    std::deque<Ahead> ahead;
    QList<Op> ops;
    QList<qint32> pieces;
    std::chrono::nanoseconds allowed {};
    for (const CInstance* record : records) {
        const Op push = PushOp(form, *record);
        const bool wasBuilt = m_built;
        m_built = true;
        const Op scripts = DataScriptsOp(form);
        m_built = wasBuilt;
        Op pull;
        pull.type = Op::Type::Pull;
        allowed = std::max(allowed, AllowedFor({push, scripts, pull}));
        Pushed(form, push);
        DataScriptsSent(scripts);
        ahead.push_back({m_nextPushedTexts, m_refused, m_emptied, {}, {}});
        ops << push << scripts << pull;
        pieces << qint32(3);
    }
    scriptwire::Request request = NewRequest();
    request.workLeftNs = std::max<int64_t>(workLimit.count(), 0);
    request.ops = std::move(ops);
    request.pieces = std::move(pieces);
    CScriptProcess& process = *m_process;
    // Between two records' answers the window has its turn, as it has
    // between commits: the process's time counts toward the turns of the
    // untimed work under way (an export, a print), and a step of it gives
    // the turn once due. A turn that abandons that work takes no more.
    const auto between = [](const CScriptProcess::Outcome& answered) {
        if (pclock::WorkTimed()) {
            return true;
        }
        pclock::ChargeWork(answered.took);
        return pclock::WorkStep(kAheadAnswerWeight);
    };
    ++m_requests;
    std::vector<CScriptProcess::Outcome> outcomes = process.ExchangeEach(std::move(request), allowed, between);
    const bool answered = outcomes.size() <= ahead.size()
        && std::all_of(outcomes.begin(), outcomes.end(), [](const CScriptProcess::Outcome& outcome) {
               return outcome.status == CScriptProcess::Outcome::Status::Answered;
           });
    if (!answered) {
        // A process ended on the way (a runaway script, a crash): the
        // records go the usual way one by one, where an end is told and
        // counted, in a process that knows nothing of these.
        m_built = false;
        return false;
    }
    // Stopped on the way, the process answered the rest all the same: the
    // records answered are kept.
    ahead.resize(outcomes.size());
    for (size_t i = 0; i < ahead.size(); ++i) {
        ahead[i].answer = std::move(outcomes[i].answer);
        ahead[i].took = outcomes[i].took;
    }
    m_ahead = std::move(ahead);
    m_aheadExchanges = process.Exchanges();
    return true;
}

void CDocumentScripts::TakeAnswer(const scriptwire::Answer& answer)
{
    m_running = answer.running;
    m_compiled = answer.compiled;
    // A script the process blocked stays blocked in the next process.
    for (const quint64 hash : answer.blocked) {
        if (!m_blocked.contains(hash)) {
            m_blocked.append(hash);
        }
    }
    for (const ScriptProblem& problem : answer.problems) {
        m_host.ReportScriptProblem(problem);
        NoteLeftOut(problem);
    }
}

void CDocumentScripts::NoteLeftOut(const ScriptProblem& problem)
{
    using ProblemKind = ScriptProblem::Kind;
    if (problem.kind == ProblemKind::BusyLimit) {
        for (const QString& name : problem.notRecalculated) {
            m_left.insert(name);
        }
        return;
    }
    if (problem.source != Source::Calculation || problem.name.isEmpty()
        || (problem.kind != ProblemKind::TimeLimit && problem.kind != ProblemKind::MemoryLimit
            && problem.kind != ProblemKind::EngineEnded)) {
        return;
    }
    m_left.insert(problem.name);
    if (problem.blocked) {
        m_stopped.insert(problem.name);
    }
}

void CDocumentScripts::MarkNotRecalculated(const CForm& form, CInstance& instance, bool answered)
{
    const CDataset* dataset = form.GetModel().GetPrimaryDataset();
    if (!dataset) {
        return;
    }
    // Where no script runs, or the request was not answered, none was.
    const bool all = !answered || m_leftAll || !IsRunning();
    QSet<QString> marked;
    QStringList told;
    for (const auto& element : dataset->GetElementMap()) {
        const CCalculation& calculation = element->GetCalculation();
        if (!calculation.IsEnabled() || calculation.GetExpression().isEmpty()) {
            continue;
        }
        const QString& name = element->GetName();
        const bool now = all || m_left.contains(name);
        if (now || m_stopped.contains(name)) {
            marked.insert(name);
        }
        if (now) {
            told.append(name);
        }
    }
    instance.SetNotRecalculated(std::move(marked));
    // Where no script can run at all, the opening (or the stop) said so.
    if (!told.isEmpty() && IsRunning()) {
        m_host.ReportNotRecalculated(told);
    }
}

bool CDocumentScripts::HasScripts(CForm& form)
{
    if (!form.GetScripts().IsEmpty()) {
        return true;
    }
    for (const auto& dataset : form.GetModel().GetDatasets()) {
        for (const auto& element : dataset->GetElementMap()) {
            const CCalculation& calculation = element->GetCalculation();
            if ((calculation.IsEnabled() && !calculation.GetExpression().isEmpty())
                || !element->GetValidationScript().isEmpty()
                || (element->GetDefaultKind() == CElement::kDefaultScript && !element->GetDefaultText().isEmpty())) {
                return true;
            }
        }
    }
    return false;
}

bool CDocumentScripts::TakeAhead(CInstance& instance)
{
    if (m_ahead.empty()) {
        return false;
    }
    Ahead next = std::move(m_ahead.front());
    m_ahead.pop_front();
    // The answer is this commit's when the process has done nothing since
    // and the push just made is the one it answered.
    if (m_process->Exchanges() != m_aheadExchanges || next.texts != m_nextPushedTexts || next.refused != m_refused
        || next.emptied != m_emptied) {
        m_ahead.clear();
        return false;
    }
    pclock::ChargeWork(next.took);
    TakeAnswer(next.answer);
    ApplyPull(instance, next.answer.results.at(2));
    return true;
}
