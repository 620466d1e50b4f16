#include "filler/script/document_scripts.h"

#include "filler/model/data_row.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/script_text.h"
#include "filler/model/text_helpers.h"
#include "filler/script/script_processor.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"

#include <cmath>

namespace {

using Source = ScriptProblem::Source;

const QString kDatarow = QStringLiteral("datarow");
const QString kElements = QStringLiteral("elements");
const QString kId = QStringLiteral("id");

// An element is empty when it says so ("_empty") or when its value compares
// loosely equal to an empty string or to null: undefined, null, "", false and
// the number 0 are empty ("0", " " and a date are values). Forms rely on this:
// "consent required" checks an unticked box with IsEmpty.
const QString kIsEmptyScript = QStringLiteral("IsEmpty = function (element){if (element._empty == 1) return true; "
                                              "return element.value == \"\" || element.value == null;};");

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

// The element object at that position of the script objects; false when
// there is none.
bool ElementObjectAt(CScriptProcessor& processor, int index, JS::MutableHandleObject object)
{
    JSContext* cx = processor.Context();
    JS::RootedObject datarow(cx);
    JS::RootedObject list(cx);
    return index >= 0 && processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)
        && processor.GetElementList(datarow, &list) && processor.GetElementAt(list, uint32_t(index), object)
        && CScriptProcessor::IsOfClass(object, ScriptClass::Element);
}

} // namespace

CDocumentScripts::CDocumentScripts(IScriptHost& host)
    : m_host(host)
    , m_processor(std::make_unique<CScriptProcessor>())
    , m_timeLimit(CScriptProcessor::kDefaultTimeLimit)
{
    m_processor->SetBudget(m_budget);
}

CDocumentScripts::~CDocumentScripts() = default;

bool CDocumentScripts::IsRunning() const
{
    // The engine starts when the document first needs it: opening a form
    // whose scripts never run costs nothing of it.
    if (!m_started) {
        m_started = true;
        m_processor->InitEngine(&m_host);
    }
    return m_processor->IsRunning();
}

void CDocumentScripts::SetTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
    m_processor->SetTimeLimit(limit);
}

void CDocumentScripts::SetBudget(const ScriptBudget& budget)
{
    m_budget = budget;
    m_processor->SetBudget(budget);
}

uint64_t CDocumentScripts::CompiledScriptCount() const
{
    return m_processor->CompileCount();
}

void CDocumentScripts::CountOverruns(bool count)
{
    m_countOverruns = count;
    m_processor->CountOverruns(count);
}

void CDocumentScripts::SetClock(CScriptProcessorClock clock)
{
    m_clock = std::move(clock);
    m_processor->SetClock(m_clock);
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

bool CDocumentScripts::Restart()
{
    m_processor = std::make_unique<CScriptProcessor>();
    m_processor->SetTimeLimit(m_timeLimit);
    m_processor->SetBudget(m_budget);
    m_processor->SetClock(m_clock);
    m_processor->CountOverruns(m_countOverruns);
    m_built = false;
    m_names.clear();
    m_numbers.clear();
    m_refused.clear();
    m_emptied.clear();
    m_errorText.clear();
    m_errors.clear();
    m_form = nullptr;
    m_started = true;
    return m_processor->InitEngine(&m_host);
}

void CDocumentScripts::PushDataToScript(CForm& form, CInstance& instance)
{
    if (m_form && m_form != &form && !Restart()) {
        return;
    }
    if (!IsRunning()) {
        return;
    }
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    const QHash<QString, QString>& values = instance.GetDataRow().GetValues();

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
    m_form = &form;
    if (!m_built) {
        RunInitScript(form);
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

    QStringList names;
    QList<bool> numbers;
    if (const CDataset* dataset = form.GetModel().GetPrimaryDataset()) {
        for (const auto& element : dataset->GetElementMap()) {
            const uint32_t index = uint32_t(names.size());
            const QString& name = element->GetName();
            names.append(name);
            QString text = values.value(name);
            if (text.isEmpty() && row.GetSource(name) == ValueSource::Typed) {
                m_emptied.insert(name, int(index));
            }
            if (element->RefusesValueFrom(text, row.GetSource(name))) {
                m_refused.insert(name);
                text.clear();
            }
            const int type = element->GetTypeCode();
            numbers.append(type == CElement::kNumber);

            JS::RootedObject object(cx);
            if (!processor.GetElementAt(list, index, &object)
                || !CScriptProcessor::IsOfClass(object, ScriptClass::Element)) {
                // A new element object, fixed in place with its properties.
                if (!processor.NewObject(elements, name, ScriptClass::Element, CScriptProcessor::kConstant, &object)
                    || !processor.DefineElementAt(list, index, object, CScriptProcessor::kPlain)
                    || !processor.DefineStringProperty(object, kId, name, CScriptProcessor::kConstant)
                    || !processor.DefineElementProperties(object, type == CElement::kNumber)) {
                    continue;
                }
                processor.DefineElementAt(elements, index, object, CScriptProcessor::kConstant);
            }
            const bool isNumber = type == CElement::kNumber;
            processor.SetSlot(object, ElementSlot::ErrorMsg, JS::NullValue());
            switch (type) {
            case CElement::kString:
            case CElement::kDate:
                // The script reads the value as it was typed.
                processor.SetSlotText(object, ElementSlot::Value, CDataRow::TypedValue(text));
                break;
            case CElement::kNumber: {
                const auto* number = dynamic_cast<const CNumberElement*>(element.get());
                processor.SetSlot(object, ElementSlot::Scale, JS::Int32Value(number ? number->GetScale() : 0));
                // The number the record holds, with all its places: a stored
                // number is read as it was stored (a field shows it rounded),
                // as a calculation's own result is read as it was kept.
                processor.SetSlot(
                    object, ElementSlot::Value, JS::NumberValue(text.isEmpty() ? 0.0 : TextToDouble(text)));
                break;
            }
            case CElement::kBoolean:
                processor.SetSlot(
                    object, ElementSlot::Value, text.isEmpty() ? JS::NullValue() : JS::BooleanValue(text == u"true"));
                break;
            default:
                break;
            }
            processor.SetSlot(object, ElementSlot::ChangedVal, JS::Int32Value(isNumber ? 0 : 1));
            // An empty number stays marked empty: its value reads 0 in the
            // script, and only "_empty" tells it from a typed 0.
            processor.SetSlot(object, ElementSlot::Empty, JS::Int32Value(isNumber && text.isEmpty() ? 1 : 0));
        }
    }
    processor.Run(nullptr, kIsEmptyScript, Source::Internal, QStringLiteral("IsEmpty"), CScriptProcessor::kExecute);
    m_names = names;
    m_numbers = numbers;
    m_built = true;
}

bool CDocumentScripts::ReadElementValue(int index, CInstance& instance, QString& value, bool& tooLarge)
{
    tooLarge = false;
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject object(cx);
    if (index >= m_names.size() || !ElementObjectAt(processor, index, &object)) {
        return false;
    }
    const QString& name = m_names.at(index);
    int changed = 0;
    int empty = 0;
    if (!processor.GetSlotInt(object, ElementSlot::ChangedVal, changed)
        || !processor.GetSlotInt(object, ElementSlot::Empty, empty)) {
        return false;
    }
    double number = 0;
    if (empty) {
        value.clear();
    } else if (changed && m_numbers.value(index) && processor.GetSlotNumber(object, ElementSlot::Value, number)) {
        // A number as the form writes one, whatever its size: 1e21 is no
        // text a field of two places can show.
        value = std::isfinite(number) ? QString::fromStdString(ptext::FormatPlainDouble(number)) : QString();
    } else if (changed) {
        const QString held = instance.GetDataRow().GetValue(name);
        if (processor.SlotHoldsText(object, ElementSlot::Value, CDataRow::TypedValue(held))) {
            // The record's long value, left as the scripts read it: no text
            // of theirs, however long, and nothing to copy.
            value = held;
        } else if (!processor.GetSlotText(object, ElementSlot::Value, value, name, size_t(kMaxValueChars), &tooLarge)) {
            return false;
        } else if (held.size() > value.size() && CDataRow::TypedValue(held) == value) {
            // A value the script left as it read it is what the record
            // holds: a "<br>" typed as text stays text.
            value = held;
        }
    } else {
        value = instance.GetDataRow().GetSavedValues().value(name);
    }
    value = NormalizePulledValue(value);
    return true;
}

void CDocumentScripts::PullDataFromScript(CForm& form, CInstance& instance)
{
    if (!m_built || m_form != &form || !IsRunning()) {
        return;
    }
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject datarow(cx);
    JS::RootedObject list(cx);
    if (!processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)
        || !processor.GetElementList(datarow, &list)) {
        return;
    }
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
        QString value;
        bool tooLarge = false;
        if (m_refused.contains(name)) {
            keep(name, held);
        } else if (ReadElementValue(index, instance, value, tooLarge)) {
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
        JS::RootedObject object(cx);
        QString error;
        bool errorTooLarge = false;
        if (processor.GetElementAt(list, uint32_t(index), &object)
            && processor.GetSlotString(object, ElementSlot::ErrorMsg, error, size_t(kMaxValueChars), &errorTooLarge)
            && !error.isEmpty()) {
            errors.append(error);
            m_errors.emplace_back(name, error);
        } else if (errorTooLarge) {
            TellTooLarge(name);
        }
        // A loop over every element is a step of the piece of work.
        pclock::WorkStep();
    }
    m_readBackChars.insert(&instance, chars);
    m_documentChars = others + chars;
    m_errorText = errors.join(QStringLiteral("\r\n"));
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

QString CDocumentScripts::RunScriptText(
    const QString& elementName, const QString& text, int mode, ScriptProblem::Source source)
{
    if (!IsRunning()) {
        return QString();
    }
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject datarow(cx);
    JS::RootedObject scope(cx);
    if (processor.GetOwnObjectProperty(processor.Global(), kDatarow, &datarow)) {
        processor.GetOwnObjectProperty(datarow, kElements, &scope);
    }
    JS::RootedValue result(cx);
    processor.Run(scope, text, source, elementName, mode, &result);
    QString value;
    bool tooLarge = false;
    if (!processor.ValueToText(result, value, size_t(kMaxValueChars), &tooLarge) && tooLarge) {
        TellTooLarge(elementName.isEmpty() ? text.left(40) : elementName);
    }
    return value;
}

QString CDocumentScripts::RunScript(CForm& form, CInstance& instance, const QString& text)
{
    pclock::WorkScope work;
    instance.GetDataRow().SaveValues();
    PushDataToScript(form, instance);
    const QString result = RunScriptText(QString(), text, CScriptProcessor::kExecuteOnce, Source::Button);
    PullDataFromScript(form, instance);
    return result;
}

void CDocumentScripts::RunDataScripts(CForm& form)
{
    if (!IsRunning()) {
        return;
    }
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
    m_processor->CallHook(QStringLiteral("dataUpdated"));
    if (m_built) {
        for (const auto& dataset : form.GetModel().GetDatasets()) {
            for (const auto& element : dataset->GetElementMap()) {
                const QString& name = element->GetName();
                const CCalculation& calculation = element->GetCalculation();
                const QString expression = calculation.GetExpression();
                if (!expression.isEmpty() && calculation.IsEnabled()) {
                    const QString defaultText = element->GetDefaultText();
                    const QString text
                        = expression.contains(QStringLiteral("calculateDefaultValue")) && !defaultText.isEmpty()
                        ? QStringLiteral("function wrappedJS()\n{\nvar event;\nreturn(")
                            + ScriptStringLiteral(defaultText) + QStringLiteral(");\n}\ndatarow.elements[")
                            + ScriptStringLiteral(name) + QStringLiteral("].value = wrappedJS();")
                        : expression;
                    RunCalculation(name, text);
                }
                const QString validation = element->GetValidationScript();
                if (!validation.isEmpty()) {
                    RunScriptText(name, validation, CScriptProcessor::kExecuteOnce, Source::Validation);
                }
            }
        }
    }
    m_processor->CallHook(QStringLiteral("renderInstance"));
}

void CDocumentScripts::RunCalculation(const QString& name, const QString& text)
{
    CScriptProcessor& processor = *m_processor;
    JSContext* cx = processor.Context();
    JS::RootedObject object(cx);
    const auto emptied = m_emptied.constFind(name);
    if (emptied == m_emptied.cend() || emptied.value() >= m_names.size() || m_names.at(emptied.value()) != name
        || !ElementObjectAt(processor, emptied.value(), &object)) {
        RunScriptText(name, text, CScriptProcessor::kExecuteOnce, Source::Calculation);
        return;
    }
    // What the element holds before the run, kept to put back.
    JS::RootedValue value(cx, processor.GetSlot(object, ElementSlot::Value));
    JS::RootedValue changed(cx, processor.GetSlot(object, ElementSlot::ChangedVal));
    JS::RootedValue empty(cx, processor.GetSlot(object, ElementSlot::Empty));
    processor.SetSlot(object, ElementSlot::Read, JS::BooleanValue(false));
    RunScriptText(name, text, CScriptProcessor::kExecuteOnce, Source::Calculation);
    if (processor.GetSlot(object, ElementSlot::Read).isTrue()) {
        processor.SetSlot(object, ElementSlot::Value, value);
        processor.SetSlot(object, ElementSlot::ChangedVal, changed);
        processor.SetSlot(object, ElementSlot::Empty, empty);
    }
}

void CDocumentScripts::RunInitScript(CForm& form)
{
    if (!IsRunning()) {
        return;
    }
    for (const auto& script : form.GetScripts()) {
        if (!script->GetId().startsWith(QStringLiteral("init:"))) {
            continue;
        }
        const QString body = PreprocessInitScript(script->GetBody());
        script->SetBody(body);
        m_processor->Run(nullptr, body, Source::Init, script->GetId(), CScriptProcessor::kExecute);
    }
}

void CDocumentScripts::ApplyScriptDefaults(CForm& form, CInstance& instance)
{
    if (const CDataset* dataset = form.GetModel().GetPrimaryDataset(); dataset && IsRunning()) {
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
            QString value = RunScriptText(name, defaultText, CScriptProcessor::kExecute, Source::Default);
            bool tooLarge = false;
            if (m_built && m_form == &form && position < m_names.size() && m_names.at(position) == name
                && !ReadElementValue(position, instance, value, tooLarge) && tooLarge) {
                // Not taken: the element stays empty.
                TellTooLarge(name);
                value.clear();
            }
            if (m_documentChars + value.size() > kMaxDocumentChars) {
                TellTooLarge(name, true);
                value.clear();
            }
            instance.SetValue(name, value);
            row.GetSavedValues().insert(name, ScriptDefaultMarker());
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
    // when that is timed already).
    pclock::WorkScope work;
    instance.GetDataRow().SaveValues();
    PushDataToScript(form, instance);
    RunDataScripts(form);
    PullDataFromScript(form, instance);
}
