#include "filler/script/script_session.h"

#include "filler/model/element.h"
#include "filler/model/text_helpers.h"
#include "filler/script/script_engine.h"
#include "filler/script/script_processor.h"

namespace {

using Source = ScriptProblem::Source;
using scriptwire::Op;
using scriptwire::OpResult;
using scriptwire::Pulled;

const QString kDatarow = QStringLiteral("datarow");
const QString kElements = QStringLiteral("elements");
const QString kId = QStringLiteral("id");

// An element is empty when it says so ("_empty") or when its value compares
// loosely equal to an empty string or to null: undefined, null, "", false and
// the number 0 are empty ("0", " " and a date are values). Forms rely on this:
// "consent required" checks an unticked box with IsEmpty.
const QString kIsEmptyScript = QStringLiteral("IsEmpty = function (element){if (element._empty == 1) return true; "
                                              "return element.value == \"\" || element.value == null;};");

} // namespace

// The data row the pushes built, as the global holds it: its elements array
// (the scope of the runs) and its list of element objects by position; both
// null when the global holds no such row. The row and its array are fixed in
// place (no script replaces them), so that a step of many runs or reads
// finds them once instead of by name each time.
struct CScriptSession::Row {
    explicit Row(CScriptProcessor& processor)
        : elements(processor.Context())
        , list(processor.Context())
    {
        JS::RootedObject datarow(processor.Context());
        if (processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)
            && processor.GetElementList(datarow, &list)) {
            processor.GetOwnObjectProperty(datarow, kElements, &elements);
        }
    }

    // The element object at that position; false when there is none.
    bool ElementAt(CScriptProcessor& processor, int index, JS::MutableHandleObject object) const
    {
        return index >= 0 && list && processor.GetElementAt(list, uint32_t(index), object)
            && CScriptProcessor::IsOfClass(object, ScriptClass::Element);
    }

    JS::RootedObject elements;
    JS::RootedObject list;
};

CScriptSession::CScriptSession(IScriptHost& host)
    : m_host(host)
    , m_processor(std::make_unique<CScriptProcessor>())
{
    m_processor->InitEngine(&m_host);
}

CScriptSession::~CScriptSession() = default;

bool CScriptSession::IsRunning() const
{
    return m_processor->IsRunning();
}

quint64 CScriptSession::CompiledCount() const
{
    return m_processor->CompileCount();
}

void CScriptSession::Configure(const scriptwire::Request& request)
{
    m_processor->SetTimeLimit(std::chrono::milliseconds(request.timeLimitMs));
    ScriptBudget budget;
    budget.busy = std::chrono::milliseconds(request.busyMs);
    budget.memoryBytes = request.memoryBytes;
    m_processor->SetBudget(budget);
    m_processor->CountOverruns(request.countOverruns);
    for (const quint64 hash : request.blocked) {
        m_processor->BlockScript(hash);
    }
    m_maxChars = size_t(std::max<qint64>(request.maxValueChars, 0));
    if (request.runCostNs > 0) {
        const std::chrono::nanoseconds cost(request.runCostNs);
        m_processor->SetClock([this, cost] { return m_clock += cost; });
    } else {
        m_processor->SetClock(nullptr);
    }
}

OpResult CScriptSession::Run(const Op& op)
{
    OpResult result;
    if (!IsRunning()) {
        return result;
    }
    switch (op.type) {
    case Op::Type::Push:
        Push(op);
        break;
    case Op::Type::Init:
        RunInit(op);
        break;
    case Op::Type::RunText:
        result.text = RunText(op.name, op.text, op.mode, Source(op.source), &result.tooLarge);
        break;
    case Op::Type::DataScripts:
        RunDataScripts(op);
        break;
    case Op::Type::Pull: {
        const Row row(*m_processor);
        result.pulled.reserve(m_names.size());
        for (int index = 0; index < m_names.size(); ++index) {
            result.pulled.append(Read(row, index, true));
        }
        break;
    }
    case Op::Type::ReadElement:
        result.pulled.append(Read(Row(*m_processor), op.index, false));
        break;
    case Op::Type::MeasureHeap:
        result.bytes = qint64(CScriptEngine::CollectAndMeasureHeap());
        break;
    }
    return result;
}

void CScriptSession::Push(const Op& op)
{
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject datarow(cx);
    JS::RootedObject elements(cx);
    JS::RootedObject list(cx);
    if (!processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)
        || !CScriptProcessor::IsOfClass(datarow, ScriptClass::Datarow)) {
        if (!processor.NewObject(nullptr, kDatarow, ScriptClass::Datarow, CScriptProcessor::kConstant, &datarow)
            || !processor.NewArray(datarow, kElements, CScriptProcessor::kConstant, &elements)
            || !processor.NewElementList(datarow, &list)) {
            return;
        }
    } else if (!processor.GetOwnObjectProperty(datarow, kElements, &elements)
        || !processor.GetElementList(datarow, &list)) {
        return;
    }
    // The init scripts come with the push that builds the objects.
    RunInit(op);
    m_emptied.clear();
    if (!op.same) {
        m_names = op.names;
        m_types = op.types;
        m_scales = op.scales;
    }
    const qsizetype count = m_names.size();
    if (m_types.size() != count || m_scales.size() != count || op.texts.size() != count || op.refused.size() != count
        || op.emptied.size() != count) {
        m_names.clear();
        return;
    }
    QStringList pushed = op.texts;
    for (qsizetype position = 0; position < count; ++position) {
        if (op.kept.value(position) && position < m_pushed.size()) {
            pushed[position] = m_pushed.at(position);
        }
    }
    for (qsizetype position = 0; position < count; ++position) {
        const uint32_t index = uint32_t(position);
        const QString& name = m_names.at(position);
        const QString& text = pushed.at(position);
        const int type = m_types.at(position);
        const bool isNumber = type == CElement::kNumber;
        if (op.emptied.at(position)) {
            m_emptied.insert(name, int(index));
        }
        JS::RootedObject object(cx);
        if (!processor.GetElementAt(list, index, &object)
            || !CScriptProcessor::IsOfClass(object, ScriptClass::Element)) {
            // A new element object, fixed in place with its properties.
            if (!processor.NewObject(elements, name, ScriptClass::Element, CScriptProcessor::kConstant, &object)
                || !processor.DefineElementAt(list, index, object, CScriptProcessor::kPlain)
                || !processor.DefineStringProperty(object, kId, name, CScriptProcessor::kConstant)
                || !processor.DefineElementProperties(object, isNumber)) {
                continue;
            }
            processor.DefineElementAt(elements, index, object, CScriptProcessor::kConstant);
        }
        processor.SetSlot(object, ElementSlot::ErrorMsg, JS::NullValue());
        double number = 0;
        bool isEmpty = text.isEmpty();
        switch (type) {
        case CElement::kString:
        case CElement::kDate:
            // The script reads the value as it was typed.
            processor.SetSlotText(object, ElementSlot::Value, text);
            break;
        case CElement::kNumber:
            processor.SetSlot(object, ElementSlot::Scale, JS::Int32Value(m_scales.at(position)));
            // The number the record holds, with all its places: a stored
            // number is read as it was stored (a field shows it rounded),
            // as a calculation's own result is read as it was kept.
            isEmpty = !CNumberElement::ReadNumber(text, number);
            processor.SetSlot(object, ElementSlot::Value, JS::NumberValue(isEmpty ? 0.0 : number));
            break;
        case CElement::kBoolean:
            // Read as the box reads it: a box without a value is unticked,
            // false.
            processor.SetSlot(object, ElementSlot::Value, JS::BooleanValue(CBooleanElement::ReadsTrue(text)));
            break;
        default:
            break;
        }
        processor.SetSlot(object, ElementSlot::ChangedVal, JS::Int32Value(isNumber ? 0 : 1));
        // An empty number stays marked empty: its value reads 0 in the
        // script, and only "_empty" tells it from a typed 0.
        processor.SetSlot(object, ElementSlot::Empty, JS::Int32Value(isNumber && isEmpty ? 1 : 0));
    }
    processor.Run(nullptr, kIsEmptyScript, Source::Internal, QStringLiteral("IsEmpty"), CScriptProcessor::kExecute);
    m_pushed = pushed;
    m_refused = op.refused;
}

void CScriptSession::RunInit(const Op& op)
{
    for (qsizetype i = 0; i < op.ids.size() && i < op.bodies.size(); ++i) {
        m_processor->Run(nullptr, op.bodies.at(i), Source::Init, op.ids.at(i), CScriptProcessor::kExecute);
    }
}

QString CScriptSession::RunText(
    const QString& name, const QString& text, int mode, ScriptProblem::Source source, bool* tooLarge, const Row* row)
{
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject datarow(cx);
    JS::RootedObject scope(cx);
    if (row && row->list) {
        scope = row->elements;
    } else if (processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)) {
        processor.GetOwnObjectProperty(datarow, kElements, &scope);
    }
    JS::RootedValue result(cx);
    processor.Run(scope, text, source, name, mode, &result);
    QString value;
    processor.ValueToText(result, value, m_maxChars, tooLarge);
    return value;
}

void CScriptSession::RunDataScripts(const Op& op)
{
    // Where the work has no time left for all, one notice names the
    // calculations left out.
    struct HeldNotice {
        CScriptProcessor& processor;
        explicit HeldNotice(CScriptProcessor& held)
            : processor(held)
        {
            processor.HoldBusyNotice();
        }
        ~HeldNotice() { processor.TellHeldBusyNotice(); }
    } held(*m_processor);
    if (!op.same) {
        m_calculated = op.ids;
        m_calculations = op.bodies;
        m_validations = op.validations;
    }
    m_processor->CallHook(QStringLiteral("dataUpdated"));
    if (op.built) {
        const Row row(*m_processor);
        for (qsizetype i = 0; i < m_calculated.size() && i < m_calculations.size() && i < m_validations.size(); ++i) {
            const QString& name = m_calculated.at(i);
            if (!m_calculations.at(i).isEmpty()) {
                RunCalculation(name, m_calculations.at(i), row);
            }
            if (!m_validations.at(i).isEmpty()) {
                RunText(name, m_validations.at(i), CScriptProcessor::kExecuteOnce, Source::Validation, nullptr, &row);
            }
        }
    }
    m_processor->CallHook(QStringLiteral("renderInstance"));
}

void CScriptSession::RunCalculation(const QString& name, const QString& text, const Row& row)
{
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject object(cx);
    const auto emptied = m_emptied.constFind(name);
    if (emptied == m_emptied.cend() || emptied.value() >= m_names.size() || m_names.at(emptied.value()) != name
        || !row.ElementAt(processor, emptied.value(), &object)) {
        RunText(name, text, CScriptProcessor::kExecuteOnce, Source::Calculation, nullptr, &row);
        return;
    }
    // What the element holds before the run, kept to put back.
    JS::RootedValue value(cx, processor.GetSlot(object, ElementSlot::Value));
    JS::RootedValue changed(cx, processor.GetSlot(object, ElementSlot::ChangedVal));
    JS::RootedValue empty(cx, processor.GetSlot(object, ElementSlot::Empty));
    processor.SetSlot(object, ElementSlot::Read, JS::BooleanValue(false));
    RunText(name, text, CScriptProcessor::kExecuteOnce, Source::Calculation, nullptr, &row);
    if (processor.GetSlot(object, ElementSlot::Read).isTrue()) {
        processor.SetSlot(object, ElementSlot::Value, value);
        processor.SetSlot(object, ElementSlot::ChangedVal, changed);
        processor.SetSlot(object, ElementSlot::Empty, empty);
    }
}

Pulled CScriptSession::Read(const Row& row, int index, bool withError)
{
    Pulled pulled;
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject object(cx);
    if (index < 0 || index >= m_names.size() || !row.ElementAt(processor, index, &object)) {
        return pulled;
    }
    const QString& name = m_names.at(index);
    int changed = 0;
    int empty = 0;
    double number = 0;
    if (withError && m_refused.value(index)) {
        // A refused value is not read back: the record keeps it.
    } else if (!processor.GetSlotInt(object, ElementSlot::ChangedVal, changed)
        || !processor.GetSlotInt(object, ElementSlot::Empty, empty)) {
    } else if (empty) {
        pulled.kind = Pulled::Kind::Empty;
    } else if (changed && m_types.value(index) == CElement::kNumber
        && processor.GetSlotNumber(object, ElementSlot::Value, number)) {
        pulled.kind = Pulled::Kind::Number;
        pulled.number = number;
    } else if (changed) {
        bool tooLarge = false;
        if (processor.SlotHoldsText(object, ElementSlot::Value, m_pushed.value(index))) {
            // The record's long value, left as the scripts read it: no text
            // of theirs, however long, and nothing to copy.
            pulled.kind = Pulled::Kind::Pushed;
        } else if (processor.GetSlotText(object, ElementSlot::Value, pulled.text, name, m_maxChars, &tooLarge)) {
            pulled.kind = Pulled::Kind::Text;
        } else if (tooLarge) {
            pulled.kind = Pulled::Kind::TooLarge;
        }
    } else {
        pulled.kind = Pulled::Kind::Saved;
    }
    if (withError) {
        processor.GetSlotString(object, ElementSlot::ErrorMsg, pulled.error, m_maxChars, &pulled.errorTooLarge);
    }
    return pulled;
}

QList<quint64> CScriptSession::TakeBlocked()
{
    return m_processor->TakeNewlyBlocked();
}
