/*
 * Implements style attributes, style classes and the registry that resolves them. A class loads
 * its declared attributes from XML, and Resolve builds its resolved set by copying the base's
 * resolved attributes, then the mandatory class's, then its own declared ones, each later value
 * overwriting an earlier one of the same name. The manager resolves each class as it registers it,
 * then indexes it by exact name (last wins), case-folded name (first wins) and owner control
 * (first wins). Before ResolveAll rebuilds every class, MeasureChains refuses circular or too deep
 * base chains. A shared budget caps the resolved attributes of all classes, and each kind of
 * warning goes to the host at most once until DeleteAll.
 */
#include "filler/model/style_class.h"

#include "filler/model/model_host.h"
#include "filler/model/string_table.h"

namespace {
const QString kMandatorySuffix = QStringLiteral(":mandatory");
}

CStyle::CStyle(const pxml::Node& node)
    : CSchemaObject(node)
{
}

CStyle::CStyle(const QString& name, const QString& value)
    : m_name(name)
    , m_value(value)
{
}

// Mask and mode are ignored; the name comes from the "attribute" attribute and the value from the
// element text.
bool CStyle::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    GetAttribute(QStringLiteral("attribute"), m_name);
    GetText(m_value);
    DetachNode();
    return true;
}

CStyleClass::CStyleClass(const pxml::Node& node)
    : CSchemaObject(node)
{
}

bool CStyleClass::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (mask & 0x0001) {
        GetAttribute(QStringLiteral("id"), m_name);
        GetAttribute(QStringLiteral("base"), m_baseName);
    }
    if (mask & 0x0040) {
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name != u"style") {
                continue;
            }
            auto style = std::make_unique<CStyle>();
            style->Load(mask, child, mode);
            // The key is read before the call because the same call moves the style away.
            const QString key = style->GetName();
            m_declared.Add(key, std::move(style));
        }
    }
    DetachNode();
    return true;
}

// An existing entry keeps its place and gets the new value; a new name is appended.
void CStyleClass::SetIn(COrderedMap<CStyle>& map, const QString& name, const QString& value)
{
    if (CStyle* existing = map.Lookup(name)) {
        existing->SetValue(value);
    } else {
        map.Add(name, std::make_unique<CStyle>(name, value));
    }
}

void CStyleClass::SetAttribute(const QString& name, const QString& value)
{
    SetIn(m_resolved, name, value);
}

void CStyleClass::SetDeclaredAttribute(const QString& name, const QString& value)
{
    SetIn(m_declared, name, value);
}

void CStyleClass::CopyResolvedFrom(const CStyleClass& other)
{
    // Going through SetAttribute overwrites names already resolved here and appends the rest.
    for (const auto& style : other.m_resolved) {
        SetAttribute(style->GetName(), style->GetValue());
    }
}

void CStyleClass::Resolve(CStyleClassMgr& manager, bool rebuild, bool mandatory)
{
    if (m_isResolved && !rebuild) {
        return;
    }
    if (rebuild) {
        // Before clearing, the old count comes off the manager's total, so the budget counts only
        // what classes hold now.
        manager.m_resolvedHeld -= m_resolved.GetCount();
        m_resolved.RemoveAll();
    }
    // Attributes set before a first resolution stay, so only the growth from here is added to the
    // manager's total.
    const qsizetype held = m_resolved.GetCount();
    auto takeFrom = [this, &manager](CStyleClass* other) {
        // Skipping this class itself keeps the copy from recursing into its own resolution.
        if (!other || other == this) {
            return;
        }
        if (!other->IsResolved()) {
            other->Resolve(manager, false, false);
        }
        // The whole of the other's count is checked even if some names overwrite ones already
        // here; when it does not fit, nothing is copied.
        if (manager.AttributesFit(other->m_resolved.GetCount())) {
            CopyResolvedFrom(*other);
        }
    };

    takeFrom(manager.BaseInEffect(*this));

    // A mandatory variant stays one: a later rebuild merges the mandatory
    // class again, so the mandatory look survives the final resolution.
    if (mandatory || m_mandatoryVariant) {
        CStyleClass* colon = manager.FindLastByExactName(QStringLiteral(":mandatory"));
        CStyleClass* word = manager.FindLastByExactName(QStringLiteral("Mandatory"));
        // The later registered of the two wins: with ":mandatory" at index 5 and "Mandatory" at 2,
        // ":mandatory" is merged; if only one exists, that one is used.
        takeFrom(colon && (!word || colon->m_index > word->m_index) ? colon : word);
        if (!m_mandatoryVariant) {
            m_mandatoryVariant = true;
            m_name += kMandatorySuffix;
        }
    }

    // Declared attributes come last so that they override inherited ones.
    for (const auto& style : m_declared) {
        SetAttribute(style->GetName(), style->GetValue());
    }
    manager.m_resolvedHeld += m_resolved.GetCount() - held;
    m_isResolved = 1;
}

QString CStyleClass::GetAttributeValue(const QString& name) const
{
    for (const auto& style : m_resolved) {
        if (style->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            return style->GetValue();
        }
    }
    return {};
}

bool CStyleClass::GetAttributeAt(qsizetype index, QString& name, QString& value) const
{
    if (index < 0 || index >= m_resolved.GetCount()) {
        return false;
    }
    const CStyle* style = m_resolved.GetAt(index);
    name = style->GetName();
    value = style->GetValue();
    return true;
}

CStyleClass* CStyleClassMgr::Register(std::unique_ptr<CStyleClass> styleClass, bool mandatory)
{
    if (!styleClass) {
        return nullptr;
    }
    // Resolving before indexing means the class cannot find itself as its own base, and the maps
    // get its final name, ":mandatory" ending included.
    styleClass->Resolve(*this, false, mandatory);
    styleClass->m_index = m_classes.size();
    CStyleClass* registered = styleClass.get();
    m_classes.push_back(std::move(styleClass));
    // insert replaces an earlier entry, so the exact-name map keeps the last class of a name while
    // the folded map below keeps the first.
    m_lastByName.insert(registered->GetName(), registered);
    const QString folded = registered->GetName().toCaseFolded();
    if (!m_firstByFoldedName.contains(folded)) {
        m_firstByFoldedName.insert(folded, registered);
    }
    if (registered->HasOwner() && !m_firstByOwner.contains(registered->GetOwnerControl())) {
        m_firstByOwner.insert(registered->GetOwnerControl(), registered);
    }
    return registered;
}

void CStyleClassMgr::ResolveAll()
{
    // Chains are measured over the whole registry first; m_resolvingAll then stops BaseInEffect
    // from recomputing depths one class at a time.
    MeasureChains();
    m_resolvingAll = true;
    for (const auto& styleClass : m_classes) {
        styleClass->Resolve(*this, true, false);
    }
    m_resolvingAll = false;
}

void CStyleClassMgr::MeasureChains()
{
    // Every class names at most one base: the chains form a graph of one
    // edge per class, walked once. A class on a circle of bases, or past
    // kMaxBaseDepth, is refused its base and starts a chain of its own.
    constexpr int kUnknown = -1;
    constexpr int kOnPath = -2;
    const size_t count = m_classes.size();
    std::vector<int> depth(count, kUnknown);
    std::vector<size_t> path;
    // A settled class gets its base's depth plus one, or 0 when it has no base or is refused; a
    // base already at kMaxBaseDepth refuses it. For A→B→C with C baseless: C 0, B 1, A 2.
    auto settle = [this, &depth](size_t index, int baseDepth, bool refused) {
        CStyleClass& styleClass = *m_classes[index];
        refused = refused || baseDepth >= kMaxBaseDepth;
        styleClass.m_baseRefused = refused;
        styleClass.m_baseDepth = refused || baseDepth < 0 ? 0 : baseDepth + 1;
        depth[index] = styleClass.m_baseDepth;
    };
    for (size_t start = 0; start < count; ++start) {
        if (depth[start] != kUnknown) {
            continue;
        }
        path.clear();
        size_t at = start;
        bool baseless = false;
        // The base chain is followed, each class marked as on the path, until a class has no base
        // or the walk reaches a class already marked.
        for (;;) {
            depth[at] = kOnPath;
            path.push_back(at);
            const CStyleClass& styleClass = *m_classes[at];
            const CStyleClass* base = FindLastByExactName(styleClass.m_baseName);
            // A class naming itself as base counts as baseless, not as a circle.
            if (!base || base == &styleClass) {
                baseless = true;
                break;
            }
            at = base->m_index;
            if (depth[at] != kUnknown) {
                break;
            }
        }
        if (baseless) {
            settle(path.back(), -1, false);
            path.pop_back();
        } else if (depth[at] == kOnPath) {
            // A circle from `at` back to itself: each class on it is refused.
            size_t member;
            // For A→B→A the path is [A, B]: B and then A are popped and refused, each at depth 0.
            do {
                member = path.back();
                path.pop_back();
                settle(member, -1, true);
            } while (member != at);
        }
        // The rest of the path leads to `at`, settled now.
        int next = depth[at];
        while (!path.empty()) {
            const size_t index = path.back();
            path.pop_back();
            settle(index, next, false);
            next = depth[index];
        }
    }
}

CStyleClass* CStyleClassMgr::BaseInEffect(CStyleClass& styleClass)
{
    CStyleClass* base = FindLastByExactName(styleClass.m_baseName);
    if (base == &styleClass) {
        base = nullptr;
    }
    if (!m_resolvingAll) {
        // At registration the base is resolved and its depth known.
        const int depth = base ? base->m_baseDepth + 1 : 0;
        styleClass.m_baseRefused = depth > kMaxBaseDepth;
        styleClass.m_baseDepth = styleClass.m_baseRefused ? 0 : depth;
    }
    // A refused base is reported once until DeleteAll, and the class then resolves without it.
    if (base && styleClass.m_baseRefused) {
        Told(m_toldChain, IDS_STYLE_BASE_REFUSED, {styleClass.GetName(), QString::number(kMaxBaseDepth)});
        return nullptr;
    }
    return base;
}

bool CStyleClassMgr::AttributesFit(qsizetype count)
{
    // With a budget of 10, 8 held and 3 requested, this fails and warns.
    if (m_resolvedHeld + count <= m_attributeBudget) {
        return true;
    }
    Told(m_toldBudget, IDS_STYLE_CLASSES_PAST_BUDGET, {QString::number(m_attributeBudget)});
    return false;
}

void CStyleClassMgr::Told(bool& told, int stringId, const QStringList& arguments)
{
    if (told) {
        return;
    }
    // The flag is set even with no host, so a host attached later does not hear of it.
    told = true;
    if (m_host) {
        m_host->Messages().Show(stringId, arguments, MessageIcon::Warning);
    }
}

void CStyleClassMgr::DeleteAll()
{
    m_classes.clear();
    m_lastByName.clear();
    m_firstByFoldedName.clear();
    m_firstByOwner.clear();
    // The budget itself stays; only what is held and the warning flags reset.
    m_resolvedHeld = 0;
    m_toldChain = false;
    m_toldBudget = false;
}

CStyleClass* CStyleClassMgr::FindByOwner(const CControlProps* props) const
{
    return m_firstByOwner.value(props, nullptr);
}

CStyleClass* CStyleClassMgr::FindByName(const QString& name) const
{
    return m_firstByFoldedName.value(name.toCaseFolded(), nullptr);
}

CStyleClass* CStyleClassMgr::FindLastByExactName(const QString& name) const
{
    // A class with no base name finds nothing, so it starts a chain of its own.
    if (name.isEmpty()) {
        return nullptr;
    }
    return m_lastByName.value(name, nullptr);
}
