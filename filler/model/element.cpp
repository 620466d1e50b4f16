/*
 * Loads a form's data elements and their parts from XML nodes and checks values against each
 * element kind's rules. CElement::Load reads the id and the children every kind shares, handing
 * default, calculation, validator and implementation children to their own loaders; each typed
 * subclass calls it first, then makes a second pass for its own limits, and ReadsChild must name
 * the same children. Validator, calculation and script-default texts are wrapped into functions
 * named after the element, so that name is set on each part before it loads, and the element names
 * each script reads are collected. CBinding links a control to an element by dataset and element
 * name. None of the three RefusesValue checks refuses an empty value.
 */
#include "filler/model/element.h"

#include "filler/model/dataset.h"
#include "filler/model/date_pattern.h"
#include "filler/model/script_text.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/text/number.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Replaces each fixed system placeholder found in the text with its resolved value; a name is
// resolved only when it occurs, and text without placeholders comes back unchanged.
QString ReplaceSystemVariables(QString text)
{
    static const char16_t* const kNames[] = {u"${system:engine}", u"${system:isFiller}", u"${system:isServer}",
        u"${system:isPortlet}", u"${system:product}", u"${system:release}"};
    for (const char16_t* name : kNames) {
        const QString placeholder = QString::fromUtf16(name);
        if (text.contains(placeholder)) {
            text.replace(placeholder, ResolveSystemVariable(placeholder));
        }
    }
    return text;
}

// The element names a wrapped script reads through "datarow.elements[...]"
// with a name in quotes, each once.
QStringList ReadElementNames(const QString& script)
{
    static const QString kElements = QStringLiteral("datarow.elements[");
    QStringList names;
    QSet<QString> seen;
    // Each match must be followed, after optional whitespace, by a single or double quote and a
    // non-empty name before that same quote closes; an unquoted index, an empty name or a quote
    // never closed yields nothing. A script reading a once with each kind of quote gives the
    // single name a. The search resumes after the closing quote, or just past the bracket when no
    // name was taken.
    qsizetype at = script.indexOf(kElements);
    while (at >= 0) {
        qsizetype i = at + kElements.size();
        while (i < script.size() && script.at(i).isSpace()) {
            ++i;
        }
        if (i < script.size() && (script.at(i) == u'\'' || script.at(i) == u'"')) {
            const QChar quote = script.at(i);
            const qsizetype end = script.indexOf(quote, i + 1);
            if (end > i + 1) {
                const QString name = script.mid(i + 1, end - i - 1);
                if (!seen.contains(name)) {
                    seen.insert(name);
                    names.append(name);
                }
                i = end;
            }
        }
        at = script.indexOf(kElements, i);
    }
    return names;
}

} // namespace

// Only bit 0x1 of the mask reads the trigger flags and the script text; without it the node is
// attached and released with nothing read, and the result is true either way.
bool CCustomValidator::Load(uint32_t mask, const pxml::Node& node, int)
{
    AttachNode(node);
    if (mask & 0x1) {
        GetBoolAttribute(QStringLiteral("onRetrieve"), m_onRetrieve);
        GetBoolAttribute(QStringLiteral("onStore"), m_onStore);
        GetBoolAttribute(QStringLiteral("onChange"), m_onChange);
        GetText(m_script);
    }
    DetachNode();
    return true;
}

// Must come before Load, since Load wraps the script into a function named by the element name
// held here.
void CElementValidation::SetNames(const QString& elementName, const QString& datasetName)
{
    m_elementName = elementName;
    m_datasetName = datasetName;
}

bool CElementValidation::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    QString name;
    // Each script child is read in turn, so the text of the last one is the one kept.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"script") {
            m_script = ToCrLf(NodeText(child));
            if (!m_script.isEmpty()) {
                m_hasScript = 1;
            }
        }
    }
    if (!m_script.isEmpty()) {
        m_script = WrapScriptFunction(m_script, m_elementName, QString(), false);
    }
    // An empty script yields no names, so a validation without a script reads no elements.
    m_reads = ReadElementNames(m_script);
    DetachNode();
    return true;
}

// Starts with a condition built from an empty node, so an element without an active child still
// has one; Load replaces it with whatever CCondition::Create returns, which the check below allows
// to be null.
CCalculation::CCalculation()
    : m_active(std::make_unique<CCondition>(pxml::Node(), 1))
{
}

void CCalculation::SetNames(const QString& elementName, const QString& datasetName)
{
    m_elementName = elementName;
    m_datasetName = datasetName;
}

bool CCalculation::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    AttachNode(node);
    QString enabled;
    // An absent enabled attribute counts as enabled; GetAttribute is called only to tell absence
    // apart from a value that is present.
    if (GetAttribute(QStringLiteral("enabled"), enabled)) {
        GetBoolAttribute(QStringLiteral("enabled"), m_enabled);
    } else {
        m_enabled = 1;
    }
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"expression") {
            m_expression = ToCrLf(NodeText(child));
        } else if (name == u"active") {
            m_active = CCondition::Create(child, mode);
            if (m_active) {
                // The context comes from the names SetNames stored, so SetNames must precede this
                // Load for the condition to know its element and dataset.
                m_active->SetContext(m_elementName, m_datasetName);
                m_active->Load(mask, child, mode);
            }
        }
    }
    if (!m_expression.isEmpty()) {
        m_expression = WrapScriptFunction(m_expression, m_elementName, QString(), true);
    }
    // What the function body reads: the assignment of its result that the
    // wrapping puts after it writes the element, and reads nothing.
    const qsizetype body = m_expression.lastIndexOf(QStringLiteral("\r\n}\r\n"));
    m_reads = ReadElementNames(body >= 0 ? m_expression.left(body) : m_expression);
    DetachNode();
    return true;
}

bool CElement::CDefault::Load(uint32_t mask, const pxml::Node& node, int)
{
    AttachNode(node);
    if (mask & 0x1) {
        GetAttribute(QStringLiteral("type"), m_type);
        if (m_type.isEmpty()) {
            m_type = QStringLiteral("plain");
        }
        // Database and directory defaults become plain with no value, so GetDefaultKind reports
        // them as plain rather than sql or ldap.
        if (m_type == u"sql" || m_type == u"ldap") {
            // Defaults from a database or directory are not read here.
            m_type = QStringLiteral("plain");
            m_value.clear();
        } else {
            QString text;
            GetText(text);
            // Placeholders are replaced before any wrapping, so a script default sees their
            // resolved values as well.
            m_value = ReplaceSystemVariables(ToCrLf(text));
            if (m_value.isEmpty()) {
                // An empty default loses its type, so GetDefaultKind reports none and an empty
                // script is never wrapped.
                m_type.clear();
            }
            if (m_type == u"script") {
                // Wrapped with m_name, which CElement::Load sets before calling this Load.
                m_value = WrapScriptFunction(m_value, m_name, QString(), true);
            }
        }
    }
    DetachNode();
    return true;
}

bool CElement::CImplementation::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        // Each param child adds to the parameters; all other children of the node are ignored.
        if (name == u"param") {
            ReadNodeParam(child, m_parameters);
        }
    }
    DetachNode();
    return true;
}

// An element made without a node starts nullable; one built from a node starts not nullable until
// Load reads its nullable attribute.
CElement::CElement(const pxml::Node& node)
    : CSchemaObject(node)
    , m_nullable(node.IsNull() ? 1 : 0)
{
}

// Both the hyphenated and the capitalized type names map to the same code; any other or missing
// xsi:type gives kNoType, for which CreateOfType returns null.
int CElement::ProbeTypeCode(const pxml::Node& node)
{
    QString type;
    GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
    if (type == u"string-element" || type == u"StringElement") {
        return kString;
    }
    if (type == u"date-element" || type == u"DateElement") {
        return kDate;
    }
    if (type == u"number-element" || type == u"NumberElement") {
        return kNumber;
    }
    if (type == u"boolean-element" || type == u"BooleanElement") {
        return kBoolean;
    }
    return kNoType;
}

// Must match Load and the subclass loads child for child: a date element reads min-value but not
// precision, a boolean element only the shared children, and the validator child is named
// validator in server-form mode and custom-validator otherwise.
bool CElement::ReadsChild(int typeCode, const QString& name, int mode)
{
    // The children CElement::Load reads, then those of each kind's load.
    const bool server = mode == CSchemaObject::kLoadModeServerForm;
    if (name == u"default" || name == u"remember" || name == u"transaction" || name == u"calculation"
        || name == u"implementation" || name == u"param" || name == (server ? u"validator" : u"custom-validator")) {
        return true;
    }
    if (server && (name == u"sql:element" || name == u"ldap:element" || name == u"ws:element")) {
        return true;
    }
    switch (typeCode) {
    case kString:
        return name == u"min-length" || name == u"max-length";
    case kNumber:
        return name == u"precision" || name == u"scale" || name == u"min-value" || name == u"max-value";
    case kDate:
        return name == u"min-value" || name == u"max-value";
    default:
        return false;
    }
}

std::unique_ptr<CElement> CElement::CreateOfType(int typeCode)
{
    switch (typeCode) {
    case kString:
        return std::make_unique<CStringElement>();
    case kNumber:
        return std::make_unique<CNumberElement>();
    case kDate:
        return std::make_unique<CDateElement>();
    case kBoolean:
        return std::make_unique<CBooleanElement>();
    default:
        return nullptr;
    }
}

// Empty when the element belongs to no dataset; that empty name is then what calculations and
// validations receive.
QString CElement::DatasetName() const
{
    return m_dataset ? m_dataset->GetId() : QString();
}

bool CElement::Load(uint32_t, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // The id is read before the children, since the default, calculation and validator take the
    // element's name before they load.
    GetAttribute(QStringLiteral("id"), m_name);
    GetBoolAttribute(QStringLiteral("transient"), m_transient);
    GetBoolAttribute(QStringLiteral("nullable"), m_nullable);
    // Reset on every load so a node without a transaction child keeps neither flag from an earlier
    // load.
    m_transaction = 0;
    m_occurrence = 0;
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"default") {
            m_default.m_name = m_name;
            m_default.Load(1, child, mode);
        } else if (name == u"remember") {
            GetNodeBoolText(child, m_remember);
        } else if (name == u"transaction") {
            m_transaction = 1;
            const QString text = NodeText(child);
            // once gives occurrence 1 and repeating gives 2; any other text marks a transaction
            // while leaving the occurrence at 0.
            if (text == u"once") {
                m_occurrence = 1;
            } else if (text == u"repeating") {
                m_occurrence = 2;
            }
        } else if (name == u"calculation") {
            // The dataset name comes from the element's dataset link, so it is empty unless that
            // link is set before Load.
            m_calculation.SetNames(m_name, DatasetName());
            m_calculation.Load(1, child, mode);
        } else if (name == u"implementation"
            || (mode == CSchemaObject::kLoadModeServerForm
                && (name == u"sql:element" || name == u"ldap:element" || name == u"ws:element"))) {
            m_implementation.Load(1, child, mode);
        } else if (name == (mode == CSchemaObject::kLoadModeServerForm ? u"validator" : u"custom-validator")) {
            m_validation.SetNames(m_name, DatasetName());
            m_validation.Load(1, child, mode);
        } else if (name == u"param") {
            ReadNodeParam(child, m_parameters, true);
        }
    }
    DetachNode();
    return true;
}

QString CElement::GetTypeDescription() const
{
    return {};
}

// Maps the loaded default type to a kind and keeps it in m_defaultKind; an empty type, as
// CDefault::Load leaves for an empty value, or an unknown one gives kDefaultNone.
int CElement::GetDefaultKind()
{
    const QString& type = m_default.m_type;
    m_defaultKind = type == u"plain" ? kDefaultPlain
        : type == u"ldap"            ? kDefaultLdap
        : type == u"sql"             ? kDefaultSql
        : type == u"script"          ? kDefaultScript
                                     : kDefaultNone;
    return m_defaultKind;
}

bool CElement::IsClearIfInvisible() const
{
    // Only a clearIfInvisible parameter equal to true in any letter case counts; a missing one or
    // any other value, 1 included, gives false.
    const auto it = m_parameters.constFind(QStringLiteral("clearIfInvisible"));
    return it != m_parameters.cend() && it.value().compare(u"true", Qt::CaseInsensitive) == 0;
}

void CElement::SetKey(int flag)
{
    // A key needs an occurrence: one still at 0 becomes 1 (once) while 2 is kept, and clearing the
    // flag leaves the occurrence as it was.
    m_key = flag;
    if (flag && m_occurrence == 0) {
        m_occurrence = 1;
    }
}

bool CStringElement::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    // The shared children are read first; the node is then attached again for a second pass over
    // the length limits only.
    CElement::Load(mask, node, mode);
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"min-length") {
            m_minLength = NodeText(child);
        } else if (name == u"max-length") {
            m_maxLength = NodeText(child);
            // Marked present even for empty text; RefusesValue also requires the text to be
            // non-empty before applying a maximum.
            m_hasMaxLength = true;
        }
    }
    DetachNode();
    return true;
}

bool CNumberElement::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CElement::Load(mask, node, mode);
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"precision") {
            // Precision and scale become numbers here, while the value limits stay text and are
            // converted only when a value is checked.
            m_precision = TextToInt(NodeText(child));
        } else if (name == u"scale") {
            m_scale = TextToInt(NodeText(child));
        } else if (name == u"min-value") {
            m_minValue = NodeText(child);
        } else if (name == u"max-value") {
            m_maxValue = NodeText(child);
        }
    }
    DetachNode();
    return true;
}

QString CNumberElement::GetTypeDescription() const
{
    return FormatString(
        IDS_NUMBER_TYPE_DESCRIPTION, {QString::number(m_precision), QString::number(m_scale), m_minValue, m_maxValue});
}

QString CDateElement::SchemaDateToDisplay(const QString& text)
{
    // Takes fixed positions of a yyyy-MM-dd text, so 2024-03-05 becomes 05.03.2024; anything after
    // the day, such as a time, is dropped.
    const int year = TextToInt(text.left(4));
    const int month = TextToInt(text.mid(5, 2));
    const int day = TextToInt(text.mid(8, 2));
    return ZeroPadded(day, 2) + u'.' + ZeroPadded(month, 2) + u'.' + ZeroPadded(year, 4);
}

bool CDateElement::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CElement::Load(mask, node, mode);
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"min-value" || name == u"max-value") {
            QString text = NodeText(child);
            // Only server-form schemas give limits in that form; other modes keep the text as
            // written, and an empty limit stays empty.
            if (mode == CSchemaObject::kLoadModeServerForm && !text.isEmpty()) {
                text = SchemaDateToDisplay(text);
            }
            (name == u"min-value" ? m_minValue : m_maxValue) = text;
        }
    }
    DetachNode();
    return true;
}

QString CDateElement::GetTypeDescription() const
{
    return FormatString(IDS_DATE_TYPE_DESCRIPTION, {m_minValue, m_maxValue});
}

bool CBooleanElement::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    return CElement::Load(mask, node, mode);
}

bool CBinding::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (mask & 0x1) {
        // In server-form mode one path attribute holds both names, split by SplitBindingPath;
        // otherwise each name has its own attribute.
        if (mode == CSchemaObject::kLoadModeServerForm) {
            QString path;
            GetAttribute(QStringLiteral("path"), path);
            SplitBindingPath(path, m_datasetName, m_elementName);
        } else {
            GetAttribute(QStringLiteral("dataset"), m_datasetName);
            GetAttribute(QStringLiteral("element"), m_elementName);
        }
    }
    DetachNode();
    return true;
}

void CBinding::SetElement(CElement* element)
{
    // Marks the element bound and adopts its name; a null element clears the element name but
    // leaves the dataset name in place.
    m_element = element;
    if (element) {
        element->SetBound(1);
        m_elementName = element->GetName();
    } else {
        m_elementName.clear();
    }
}

CElement* CBinding::Find(const CModel& model) const
{
    // Null when either the dataset or the element within it is not found by name.
    const CDataset* dataset = model.GetDatasets().Lookup(m_datasetName);
    return dataset ? dataset->FindElement(m_elementName) : nullptr;
}

bool CBinding::Resolve(const CModel& model)
{
    CElement* element = Find(model);
    // On failure the binding keeps its previous element and names untouched.
    if (!element) {
        return false;
    }
    SetElement(element);
    return true;
}

// ---- the elements' own rules ---------------------------------------------------------

bool CStringElement::RefusesValue(const QString& value) const
{
    // A max-length flag with empty text counts as no maximum; an empty value, or a value facing no
    // limit at all, is never refused.
    const bool hasMax = HasMaxLength() && !m_maxLength.isEmpty();
    if (value.isEmpty() || (!hasMax && m_minLength.isEmpty())) {
        return false;
    }
    // Markup only shortens what is counted, each piece of it by at most four
    // characters and each beginning with "<": the value is copied to count
    // it only when a rule's answer differs between what that leaves and
    // what it is (a long value of plain text costs one look at each
    // character).
    const qsizetype most = value.size();
    // For 10 characters holding two < signs and a maximum of 8, most is 10 and least is 2, so
    // neither early answer holds and the markup-free length decides; 10 characters without any <
    // give least 10, refused at once.
    const qsizetype least = std::max<qsizetype>(most - 4 * QStringView(value).count(u'<'), 0);
    const qsizetype max = hasMax ? TextToInt(m_maxLength) : 0;
    const qsizetype min = m_minLength.isEmpty() ? 0 : TextToInt(m_minLength);
    // Refused whatever the markup removes: even the shortest count exceeds the maximum, or even
    // the full length falls short of the minimum.
    if ((hasMax && least > max) || most < min) {
        return true;
    }
    // Accepted whatever the markup removes: the full length fits the maximum and even the shortest
    // count meets the minimum.
    if ((!hasMax || most <= max) && least >= min) {
        return false;
    }
    const qsizetype length = WithoutBreakMarkup(value).size();
    return (hasMax && length > max) || length < min;
}

bool CNumberElement::RefusesValue(const QString& value) const
{
    if (value.isEmpty()) {
        return false;
    }
    if (!IsNumber(value)) {
        return true;
    }
    // Judged as a field shows and checks it: rounded to the scale, without
    // the zeros that fill the places.
    const int scale = std::clamp(m_scale, 0, 38);
    QString shown
        = QString::fromStdString(ptext::RoundDecimalText(value.toStdString(), scale, ptext::HalfRounding::Up));
    // With scale 2, 1.235 rounds half up to 1.24, 2.50 becomes 2.5 and 3.00 becomes 3; zeros are
    // stripped only when a decimal point is present, so 300 stays 300.
    if (shown.contains(u'.')) {
        while (shown.endsWith(u'0')) {
            shown.chop(1);
        }
        if (shown.endsWith(u'.')) {
            shown.chop(1);
        }
    }
    if (HasTooManyDigits(shown, m_precision, scale)) {
        return true;
    }
    // The bounds are compared as doubles, and an empty bound does not apply.
    const double number = TextToDouble(shown);
    return (!m_maxValue.isEmpty() && number > TextToDouble(m_maxValue))
        || (!m_minValue.isEmpty() && number < TextToDouble(m_minValue));
}

bool CNumberElement::ReadNumber(const QString& value, double& number)
{
    // Accepts a sign only as the first character, at most one point and at least one digit: -.5
    // passes, while a lone + or 1e5 does not. The out parameter is left unchanged whenever false
    // is returned.
    qsizetype points = 0;
    qsizetype digits = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.unicode() >= u'0' && c.unicode() <= u'9') {
            ++digits;
        } else if (c == u'.') {
            ++points;
        } else if ((c != u'-' && c != u'+') || i != 0) {
            return false;
        }
    }
    if (points > 1 || digits == 0) {
        return false;
    }
    // Digits past what a double holds are no number a field can show.
    const double read = TextToDouble(value);
    if (!std::isfinite(read)) {
        return false;
    }
    number = read;
    return true;
}

bool CDateElement::RefusesValue(const QString& value) const
{
    // Empty is accepted; anything else must be a form ReadStoredDate reads, so the marker text
    // Invalid DateTime is refused.
    StoredDate date;
    return !value.isEmpty() && !ReadStoredDate(value, date);
}
