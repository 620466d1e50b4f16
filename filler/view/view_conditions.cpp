#include "filler/view/view_conditions.h"

#include "filler/model/condition.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/text_helpers.h"
#include "filler/view/view_host.h"

namespace {

// A value as its field judges it: a text that is no number reads 0, as an
// empty value does.
double Number(const QString& text)
{
    double number = 0;
    return CNumberElement::ReadNumber(text, number) ? number : 0.0;
}

// A box's value as the box reads it: "true" or "false", an empty one false.
QString BoxValue(const QString& text)
{
    return CBooleanElement::ReadsTrue(text) ? QStringLiteral("true") : QStringLiteral("false");
}

bool EvaluateElement(const CElementCondition& c, IViewDocument& document)
{
    CInstance* instance = document.GetCurrentInstance();
    const QHash<QString, QString>* values = instance ? &instance->GetDataRow().GetValues() : nullptr;

    // A condition on the holder's own element names it through its context.
    const bool fromContext = c.IsSourceContext() && c.GetSourceElement().isEmpty();
    const QString sourceElement = fromContext ? c.GetContextElement() : c.GetSourceElement();
    const QString sourceDataset = fromContext ? c.GetContextDataset() : c.GetSourceDataset();

    QString v = values ? values->value(sourceElement) : QString();
    QString w;
    if (c.HasDestination() && values) {
        w = values->value(c.GetDestinationElement(), w);
    }
    if (c.HasFixedValue()) {
        const QString& fixed = c.GetFixedValue();
        // The system path compares without operation and invert.
        if (fixed.left(8).compare(u"${system", Qt::CaseInsensitive) == 0) {
            return ResolveSystemVariable(fixed).compare(v, Qt::CaseInsensitive) == 0;
        }
        w = fixed;
    }

    int type = -1;
    int destinationType = -1;
    if (CForm* form = document.GetForm()) {
        const auto& datasets = form->GetModel().GetDatasets();
        if (const CDataset* dataset = datasets.Lookup(sourceDataset)) {
            if (const CElement* element = dataset->FindElement(sourceElement)) {
                type = element->GetTypeCode();
            }
        }
        const CDataset* destination = c.HasDestination() ? datasets.Lookup(c.GetDestinationDataset()) : nullptr;
        if (const CElement* element = destination ? destination->FindElement(c.GetDestinationElement()) : nullptr) {
            destinationType = element->GetTypeCode();
        }
    }

    if (type == CElement::kNumber) {
        // A fixed value is the form's text, read as far as it is a number.
        const double a = Number(v);
        const double b = c.HasFixedValue() ? TextToDouble(w) : Number(w);
        switch (c.GetOperation()) {
        case CElementCondition::kEquals:
            return a == b;
        case CElementCondition::kLess:
            return a < b;
        case CElementCondition::kLessEqual:
            return a <= b;
        case CElementCondition::kGreater:
            return a > b;
        case CElementCondition::kGreaterEqual:
            return a >= b;
        case CElementCondition::kFilled:
            return !v.isEmpty();
        default:
            return false;
        }
    }
    if (type == CElement::kBoolean && c.GetOperation() != CElementCondition::kFilled) {
        // A box is true or false, one without a value false; a fixed value
        // is compared as it is written.
        v = BoxValue(v);
        if (destinationType == CElement::kBoolean && !c.HasFixedValue()) {
            w = BoxValue(w);
        }
    }
    const int order = QString::compare(v, w, Qt::CaseSensitive);
    switch (c.GetOperation()) {
    case CElementCondition::kEquals:
        return order == 0;
    case CElementCondition::kLess:
        return order < 0;
    case CElementCondition::kLessEqual:
        return order <= 0;
    case CElementCondition::kGreater:
        return order > 0;
    case CElementCondition::kGreaterEqual:
        return order >= 0;
    case CElementCondition::kFilled:
        return !v.isEmpty();
    default:
        return false;
    }
}

} // namespace

bool EvaluateViewCondition(const CCondition* condition, IViewDocument& document)
{
    if (!condition) {
        return true;
    }
    if (const std::optional<bool> fixed = condition->FixedAnswer()) {
        return *fixed;
    }
    // A computed condition that is not switched on counts as met.
    if (!condition->IsActive()) {
        return true;
    }
    bool result = false;
    switch (condition->GetKind()) {
    case CCondition::kElement: {
        const auto* element = dynamic_cast<const CElementCondition*>(condition);
        if (!element) {
            break;
        }
        // The system path returns its result as it stands.
        if (element->HasFixedValue()
            && element->GetFixedValue().left(8).compare(u"${system", Qt::CaseInsensitive) == 0) {
            return EvaluateElement(*element, document);
        }
        result = EvaluateElement(*element, document);
        break;
    }
    case CCondition::kCompound: {
        const auto* compound = dynamic_cast<const CCompoundCondition*>(condition);
        if (!compound) {
            break;
        }
        for (const auto& sub : compound->GetConditions()) {
            const int kind = sub->GetKind();
            if (kind != CCondition::kNone && kind != CCondition::kElement && kind != CCondition::kCompound) {
                continue;
            }
            result = EvaluateViewCondition(sub.get(), document);
            if (compound->GetOperation() == 0 && !result) {
                break;
            }
            if (compound->GetOperation() == 1 && result) {
                break;
            }
        }
        break;
    }
    default:
        result = false;
        break;
    }
    return condition->IsInverted() ? !result : result;
}
