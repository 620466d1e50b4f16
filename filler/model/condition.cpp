/*
 * Builds and loads the conditions of a form from XML nodes. Create() picks a subclass from the
 * node's "xsi:type", using one of two name tables chosen by the load mode. The caller then calls
 * Load(), which each subclass starts by calling CCondition::Load() for the shared invert and
 * enabled flags. Compound conditions create, contextualise and load their children recursively.
 * ReplaceReference() then finds or renames dataset and element names in the loaded tree. Load()
 * leaves its node detached once it returns.
 */
#include "filler/model/condition.h"

#include "filler/model/text_helpers.h"

namespace {

QString TypeOf(const pxml::Node& node)
{
    QString type;
    // A node without the attribute gives an empty string, which matches no kind.
    CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
    return type;
}

// The kinds the factory builds, by their "xsi:type" in each layout.
struct KindName {
    const char16_t* layout1;
    const char16_t* layout2;
    CCondition::Kind kind;
};

// kReference has no entry, so KindOfType() never returns it and TypeOfKind() gives an empty string
// for it.
constexpr KindName kKindNames[] = {
    {u"compound-condition", u"CompoundCondition", CCondition::kCompound},
    {u"custom-condition", u"CustomCondition", CCondition::kCustom},
    {u"element-condition", u"ElementCondition", CCondition::kElement},
    {u"user-condition", u"UserCondition", CCondition::kUser},
};

// The element condition's operations, by their text in each layout.
struct OperationName {
    const char16_t* layout1;
    const char16_t* layout2;
    int code;
};

// Codes are looked up by text in both directions; OperationTexts() lists them in this order.
constexpr OperationName kOperationNames[] = {
    {u"equals", u"equals", CElementCondition::kEquals},
    {u"less", u"less", CElementCondition::kLess},
    {u"less-equal", u"lessEqual", CElementCondition::kLessEqual},
    {u"greater", u"greater", CElementCondition::kGreater},
    {u"greater-equal", u"greaterEqual", CElementCondition::kGreaterEqual},
    {u"filled", u"filled", CElementCondition::kFilled},
};

} // namespace

CCondition::CCondition(const pxml::Node& node, int fixedValue)
    : CSchemaObject(node)
    , m_invert(fixedValue == 0 ? 1 : 0)
{
    // The type is matched here only against the first table column and "ref-condition"; a null
    // node or an unknown type sets no kind.
    if (!node.IsNull()) {
        const QString type = TypeOf(node);
        if (type == u"compound-condition") {
            m_kind = kCompound;
        } else if (type == u"custom-condition") {
            m_kind = kCustom;
        } else if (type == u"element-condition") {
            m_kind = kElement;
        } else if (type == u"user-condition") {
            m_kind = kUser;
        } else if (type == u"ref-condition") {
            m_kind = kReference;
        }
    }
}

std::unique_ptr<CCondition> CCondition::Create(const pxml::Node& node, int mode)
{
    // Only the two form modes build conditions; any other mode gives null, which
    // CCompoundCondition::Load() skips.
    if (mode != CSchemaObject::kLoadModeForm && mode != CSchemaObject::kLoadModeServerForm) {
        return nullptr;
    }
    switch (KindOfType(TypeOf(node), mode)) {
    case kCompound:
        return std::make_unique<CCompoundCondition>();
    case kCustom:
        return std::make_unique<CCustomCondition>();
    case kElement:
        return std::make_unique<CElementCondition>();
    case kUser:
        return std::make_unique<CUserCondition>();
    default:
        // An unknown type still yields a plain condition; with fixed value 1 it is not inverted.
        return std::make_unique<CCondition>(pxml::Node(), 1);
    }
}

CCondition::Kind CCondition::KindOfType(const QString& type, int mode)
{
    // Only kLoadModeForm reads the first column; every other mode reads the second. For example,
    // "CompoundCondition" is kCompound in server-form mode but kNone in form mode.
    const bool layout1 = mode == CSchemaObject::kLoadModeForm;
    for (const KindName& name : kKindNames) {
        if (type == QStringView(layout1 ? name.layout1 : name.layout2)) {
            return name.kind;
        }
    }
    return kNone;
}

QString CCondition::TypeOfKind(int kind, int mode)
{
    const bool layout1 = mode == CSchemaObject::kLoadModeForm;
    for (const KindName& name : kKindNames) {
        if (name.kind == kind) {
            return QString::fromUtf16(layout1 ? name.layout1 : name.layout2);
        }
    }
    // A kind absent from the table gives an empty string.
    return {};
}

bool CCondition::Load(uint32_t mask, const pxml::Node& node, int)
{
    AttachNode(node);
    // The flags are read only when bit 0 of mask is set; otherwise the members keep their values.
    if (mask & 0x1) {
        GetBoolAttribute(QStringLiteral("invert"), m_invert);
        GetBoolAttribute(QStringLiteral("enabled"), m_active);
    }
    // A condition with a kind keeps the node attached for the subclass's Load(); a kindless one
    // detaches it here.
    if (m_kind == kNone) {
        DetachNode();
    }
    return true;
}

QString CCondition::GetFixedValueText() const
{
    return m_invert ? QStringLiteral("False") : QStringLiteral("True");
}

void CCondition::SetContext(const QString&, const QString&) { }

bool CCondition::ReplaceReference(const QString&, bool, bool, const QString&, const QString&)
{
    return false;
}

CElementCondition::CElementCondition()
{
    m_kind = kElement;
}

void CElementCondition::SetContext(const QString& elementName, const QString& datasetName)
{
    m_contextElement = elementName;
    m_contextDataset = datasetName;
}

bool CElementCondition::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    // The base call reads invert and enabled and leaves the node attached, because this condition
    // has a kind.
    CCondition::Load(mask, node, mode);
    // Without bit 0 the element condition reads nothing of its own.
    if (!(mask & 0x1)) {
        DetachNode();
        return true;
    }
    AttachNode(node);
    GetAttribute(QStringLiteral("operation"), m_operationText);
    // A text the layout does not know leaves the operation as it was.
    m_operation = OperationOfText(m_operationText, mode).value_or(m_operation);

    const pxml::Node source = FindChild(
        mode == CSchemaObject::kLoadModeServerForm ? QStringLiteral("source-path") : QStringLiteral("source"));
    if (source) {
        // In server-form mode the source is one path text that SplitBindingPath() splits into
        // dataset and element; in the other mode they are two attributes.
        if (mode == CSchemaObject::kLoadModeServerForm) {
            QString path;
            GetNodeText(source, path);
            SplitBindingPath(path, m_sourceDataset, m_sourceElement);
        } else {
            GetNodeAttribute(source, QStringLiteral("dataset"), m_sourceDataset);
            GetNodeAttribute(source, QStringLiteral("element"), m_sourceElement);
        }
    }
    // SetContext() must come before Load(), because a source equal to the context is stored only
    // as the flag with empty names. Without a source child, the fields keep their prior values for
    // this comparison.
    if (m_sourceElement == m_contextElement && m_sourceDataset == m_contextDataset) {
        m_sourceIsContext = 1;
        m_sourceElement.clear();
        m_sourceDataset.clear();
    } else {
        m_sourceIsContext = 0;
    }

    const pxml::Node destination
        = FindChild(mode == CSchemaObject::kLoadModeServerForm ? QStringLiteral("destination-path")
                                                               : QStringLiteral("destination"));
    if (destination) {
        if (mode == CSchemaObject::kLoadModeServerForm) {
            QString path;
            GetNodeText(destination, path);
            SplitBindingPath(path, m_destinationDataset, m_destinationElement);
        } else {
            GetNodeAttribute(destination, QStringLiteral("dataset"), m_destinationDataset);
            GetNodeAttribute(destination, QStringLiteral("element"), m_destinationElement);
        }
        // A destination takes precedence over a fixed value. When neither child exists, the
        // condition still counts as comparing against a destination.
        m_hasDestination = 1;
        m_hasFixedValue = 0;
    } else if (const pxml::Node fixed = FindChild(QStringLiteral("fixed-value"))) {
        GetNodeText(fixed, m_fixedValue);
        m_hasFixedValue = 1;
        m_hasDestination = 0;
    } else {
        m_hasDestination = 1;
        m_hasFixedValue = 0;
    }
    DetachNode();
    return true;
}

std::optional<int> CElementCondition::OperationOfText(const QString& text, int mode)
{
    for (const OperationName& operation : kOperationNames) {
        // Here only server-form mode reads the second column; any other mode reads the first.
        if (text == QStringView(mode == CSchemaObject::kLoadModeServerForm ? operation.layout2 : operation.layout1)) {
            return operation.code;
        }
    }
    return std::nullopt;
}

QStringList CElementCondition::OperationTexts(int mode)
{
    QStringList texts;
    for (const OperationName& operation : kOperationNames) {
        texts.append(
            QString::fromUtf16(mode == CSchemaObject::kLoadModeServerForm ? operation.layout2 : operation.layout1));
    }
    return texts;
}

bool CElementCondition::ReplaceReference(
    const QString& name, bool byElement, bool replace, const QString& newName, const QString& datasetName)
{
    bool sourceMatch = false;
    bool destinationMatch = false;
    // Matching by element needs both element and dataset to match; matching by dataset needs only
    // the dataset name. A source that is the context matches through the context's names.
    if (byElement) {
        sourceMatch = (m_sourceElement == name && m_sourceDataset == datasetName)
            || (m_sourceIsContext && m_contextElement == name && m_contextDataset == datasetName);
        destinationMatch = m_destinationElement == name && m_destinationDataset == datasetName;
    } else {
        sourceMatch = m_sourceDataset == name || (m_sourceIsContext && m_contextDataset == name);
        destinationMatch = m_destinationDataset == name;
    }
    // With replace false the call only reports whether the name is used.
    if (replace) {
        if (sourceMatch) {
            (byElement ? m_sourceElement : m_sourceDataset) = newName;
        }
        if (destinationMatch) {
            (byElement ? m_destinationElement : m_destinationDataset) = newName;
        }
    }
    // True when the source or destination matched, whether or not a rename happened.
    return sourceMatch || destinationMatch;
}

CCompoundCondition::CCompoundCondition()
{
    m_kind = kCompound;
}

void CCompoundCondition::SetContext(const QString& elementName, const QString& datasetName)
{
    m_contextElement = elementName;
    m_contextDataset = datasetName;
}

bool CCompoundCondition::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CCondition::Load(mask, node, mode);
    AttachNode(node);
    QString operation;
    // A missing or unknown operation text leaves m_operation as it was; "and" gives 0 and "or"
    // gives 1.
    if (GetAttribute(QStringLiteral("operation"), operation)) {
        if (operation == u"and") {
            m_operation = 0;
        } else if (operation == u"or") {
            m_operation = 1;
        }
    }
    QString name;
    // Only children named "condition" become sub-conditions; other children are ignored.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name != u"condition") {
            continue;
        }
        std::unique_ptr<CCondition> sub = Create(child, mode);
        if (!sub) {
            continue;
        }
        // Nested element and compound conditions get this condition's context before they load, so
        // their source comparison in Load() uses it.
        if (sub->GetKind() == kElement || sub->GetKind() == kCompound) {
            sub->SetContext(m_contextElement, m_contextDataset);
        }
        // A fallback condition of an unknown type is loaded and kept too.
        sub->Load(mask, child, mode);
        m_conditions.push_back(std::move(sub));
    }
    DetachNode();
    return true;
}

bool CCompoundCondition::ReplaceReference(
    const QString& name, bool byElement, bool replace, const QString& newName, const QString& datasetName)
{
    bool any = false;
    for (const auto& sub : m_conditions) {
        if (sub->GetKind() == kElement || sub->GetKind() == kCompound) {
            // The recursive call comes first, so every sub-condition is visited and renamed even
            // after an earlier match.
            any = sub->ReplaceReference(name, byElement, replace, newName, datasetName) || any;
        }
    }
    return any;
}

CUserCondition::CUserCondition()
{
    m_kind = kUser;
}

bool CUserCondition::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CCondition::Load(mask, node, mode);
    AttachNode(node);
    QString operation;
    if (GetAttribute(QStringLiteral("operation"), operation)) {
        if (operation == u"user") {
            m_operation = 0;
        } else if (operation == u"group-member") {
            m_operation = 1;
        }
    }
    // The operation read just above decides which children count: user ids for 0 and group ids for
    // 1.
    const QString wanted = m_operation == 0 ? QStringLiteral("user-id") : QStringLiteral("group-id");
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == wanted) {
            QString text;
            GetNodeText(child, text);
            // Ids are appended without clearing, so a second Load() adds to the list.
            m_ids.append(text);
        }
    }
    DetachNode();
    return true;
}

CCustomCondition::CCustomCondition()
{
    m_kind = kCustom;
}

bool CCustomCondition::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CCondition::Load(mask, node, mode);
    AttachNode(node);
    GetAttribute(QStringLiteral("implementation-class"), m_implementationClass);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"param") {
            // Each "param" child is read into m_parameters; other children are skipped.
            ReadNodeParam(child, m_parameters);
        }
    }
    DetachNode();
    return true;
}
