/*
 * Reads a data control's select list from its XML element. CSelect::Load checks mask bit 0x1 and
 * the xsi:type that the load mode expects. It then reads the flag and mode attributes and walks
 * the children: each "list" goes to the nested CItemsList, each "mandatory" or "active" to a
 * condition made by CCondition::Create, and "id-control" gives its text. The mode attribute is
 * read before the children, so it decides whether items are kept as plain texts or as id and text
 * pairs.
 */
#include "filler/model/select.h"

bool CSelect::CItemsList::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name != u"item") {
            continue;
        }
        QString text;
        GetNodeText(child, text);
        // CSelect::Load sets m_plainList from its mode before each call, and several "list"
        // children append to the same items.
        if (m_plainList) {
            if (!text.isEmpty()) {
                m_plainItems.append(text);
            }
        } else {
            QString id;
            GetNodeAttribute(child, QStringLiteral("id"), id);
            if (!id.isEmpty()) {
                m_keyValues.push_back({id, text});
            }
        }
    }
    DetachNode();
    return true;
}

CSelect::CSelect()
    : m_mandatory(std::make_unique<CCondition>(pxml::Node(), 0))
    , m_active(std::make_unique<CCondition>(pxml::Node(), 1))
{
}

bool CSelect::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (!(mask & 0x1)) {
        DetachNode();
        return true;
    }
    QString type;
    GetAttribute(QStringLiteral("xsi:type"), type);
    if (type != (mode == CSchemaObject::kLoadModeServerForm ? u"SimpleSelect" : u"simple-select")) {
        DetachNode();
        return true;
    }
    // Only a select that passed both checks above gets this default of 1; a skipped one keeps the
    // built 0.
    if (!GetBoolAttribute(QStringLiteral("enabled"), m_enabled)) {
        m_enabled = 1;
    }
    GetAttribute(QStringLiteral("mode"), m_mode);
    GetBoolAttribute(QStringLiteral("auto-popup"), m_autoPopup);
    GetBoolAttribute(QStringLiteral("auto-complete"), m_autoComplete);
    GetBoolAttribute(QStringLiteral("case-sensitive"), m_caseSensitive);
    GetBoolAttribute(QStringLiteral("show-id"), m_showId);
    GetBoolAttribute(QStringLiteral("sort-items"), m_sortItems);

    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"list") {
            m_items.m_plainList = m_mode == u"validation" ? 1 : 0;
            m_items.Load(1, child, mode);
        } else if (name == u"mandatory" || name == u"active") {
            std::unique_ptr<CCondition> condition = CCondition::Create(child, mode);
            if (condition) {
                condition->Load(mask, child, mode);
            }
            (name == u"mandatory" ? m_mandatory : m_active) = std::move(condition);
        } else if (name == u"id-control") {
            GetNodeText(child, m_idControl);
        }
    }
    DetachNode();
    return true;
}
