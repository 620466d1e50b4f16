#include "filler/model/style_class.h"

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
            const QString key = style->GetName();
            m_declared.Add(key, std::move(style));
        }
    }
    DetachNode();
    return true;
}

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
    for (const auto& style : other.m_resolved) {
        SetAttribute(style->GetName(), style->GetValue());
    }
}

void CStyleClass::Resolve(const CStyleClassMgr& manager, bool rebuild, bool mandatory)
{
    if (m_isResolved && !rebuild) {
        return;
    }
    if (rebuild) {
        m_resolved.RemoveAll();
    }
    const auto& classes = manager.GetClasses();
    auto findLast = [&classes](auto matches) -> CStyleClass* {
        for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
            if (matches(**it)) {
                return it->get();
            }
        }
        return nullptr;
    };

    if (!m_baseName.isEmpty()) {
        CStyleClass* base = findLast([this](const CStyleClass& c) { return c.m_name == m_baseName; });
        if (base && base != this) {
            if (!base->IsResolved()) {
                base->Resolve(manager, false, false);
            }
            CopyResolvedFrom(*base);
        }
    }

    // A mandatory variant stays one: a later rebuild merges the mandatory
    // class again, so the mandatory look survives the final resolution.
    if (mandatory || m_mandatoryVariant) {
        CStyleClass* mandatoryClass
            = findLast([](const CStyleClass& c) { return c.m_name == u":mandatory" || c.m_name == u"Mandatory"; });
        if (mandatoryClass && mandatoryClass != this) {
            if (!mandatoryClass->IsResolved()) {
                mandatoryClass->Resolve(manager, false, false);
            }
            CopyResolvedFrom(*mandatoryClass);
        }
        if (!m_mandatoryVariant) {
            m_mandatoryVariant = true;
            m_name += kMandatorySuffix;
        }
    }

    for (const auto& style : m_declared) {
        SetAttribute(style->GetName(), style->GetValue());
    }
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
    styleClass->Resolve(*this, false, mandatory);
    m_classes.push_back(std::move(styleClass));
    return m_classes.back().get();
}

void CStyleClassMgr::ResolveAll()
{
    for (const auto& styleClass : m_classes) {
        styleClass->Resolve(*this, true, false);
    }
}

CStyleClass* CStyleClassMgr::FindByOwner(const CControlProps* props) const
{
    for (const auto& styleClass : m_classes) {
        if (styleClass->HasOwner() && styleClass->GetOwnerControl() == props) {
            return styleClass.get();
        }
    }
    return nullptr;
}

CStyleClass* CStyleClassMgr::FindByName(const QString& name) const
{
    for (const auto& styleClass : m_classes) {
        if (styleClass->GetName().compare(name, Qt::CaseInsensitive) == 0) {
            return styleClass.get();
        }
    }
    return nullptr;
}
