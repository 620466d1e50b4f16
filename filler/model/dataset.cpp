/*
 * Builds a form's data model from XML. CModel::Load turns each "dataset" child into a dataset of
 * the kind ProbeKind reports, made by CreateOfKind. Each dataset's Load reads its attributes, key,
 * row filter, parameters and custom validator, then its elements, marking those named in the key.
 * The SQL and LDAP subclasses run that shared Load first and then read their source description,
 * either from direct children or, in the server-form mode, from a nested prefixed "sql:dataset" or
 * "ldap:dataset" child. The model then refuses a set of several datasets that contains a "linked"
 * one, and picks a primary dataset on request.
 */
#include "filler/model/dataset.h"

#include "filler/model/model_host.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

// With a node, the kind text starts as the node's "xsi:type". It is set to "sql-dataset" or
// "ldap-dataset" when ProbeKind finds that kind, possibly from the children. For the memory kind
// the attribute text is kept as read, so an "xsi:type" of "other" stays "other".
CDataset::CDataset(const pxml::Node& node)
    : CSchemaObject(node)
{
    m_elements.SetKeyMode(kKeyModeElement);
    if (!node.IsNull()) {
        GetNodeAttribute(node, QStringLiteral("xsi:type"), m_kindText);
        m_kindCode = ProbeKind(node);
        if (m_kindCode == kSql && m_kindText != u"sql-dataset") {
            m_kindText = QStringLiteral("sql-dataset");
        } else if (m_kindCode == kLdap && m_kindText != u"ldap-dataset") {
            m_kindText = QStringLiteral("ldap-dataset");
        }
    }
}

int CDataset::ProbeKind(const pxml::Node& node)
{
    QString type;
    GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
    if (type == u"sql-dataset") {
        return kSql;
    }
    if (type == u"ldap-dataset") {
        return kLdap;
    }
    if (type == u"memory-dataset") {
        return kMemory;
    }
    // Only reached for a missing or unknown "xsi:type". A later "sql:dataset" or "ldap:dataset"
    // child overrides an earlier one, so an SQL child followed by an LDAP child gives kLdap, and
    // neither gives kMemory.
    int kind = kMemory;
    for (pxml::Node child = SkipToElement(node.FirstChild()); child; child = SkipToElement(child.NextSibling())) {
        const std::u16string name = child.NodeName();
        if (name == u"sql:dataset") {
            kind = kSql;
        } else if (name == u"ldap:dataset") {
            kind = kLdap;
        }
    }
    return kind;
}

std::unique_ptr<CDataset> CDataset::CreateOfKind(int kind)
{
    // Any code other than kSql or kLdap makes a memory dataset. The kind text then comes from the
    // default constructors, which is why a dataset of unknown "xsi:type" ends with the text
    // "memory-dataset".
    switch (kind) {
    case kSql:
        return std::make_unique<CSqlDataset>();
    case kLdap:
        return std::make_unique<CLdapDataset>();
    default:
        return std::make_unique<CMemoryDataset>();
    }
}

QStringList CDataset::KeyNamesOf(const QString& keyText)
{
    QStringList names;
    // Empty pieces are dropped before trimming, so a piece of blanks remains as an empty name: "a;
    // ;b;;c" gives "a", "", "b", "c".
    for (const QString& token : keyText.split(u';', Qt::SkipEmptyParts)) {
        names.append(token.trimmed());
    }
    return names;
}

bool CDataset::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    // Both child loops below walk this node's children through GetFirstChild/GetNextChild, which
    // report each child's name in `name`; they rely on the node attached here until DetachNode.
    AttachNode(node);
    QString name;
    // Bit 0x1 gates the attributes and the non-element children. The elements below are loaded
    // whatever the mask, and they receive the same mask.
    if (mask & 0x1) {
        GetAttribute(QStringLiteral("id"), m_id);
        GetAttribute(QStringLiteral("usage"), m_usage);
        GetAttribute(QStringLiteral("description"), m_description);
        m_description = ToCrLf(m_description);
        GetBoolAttribute(QStringLiteral("readonly"), m_readOnly);
        // Only the validator flag and the key names are reset. The row-filter flag, the row filter
        // and the parameters keep what an earlier Load left unless a child sets them.
        m_hasCustomValidator = 0;
        m_keyNames.clear();
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"key") {
                // With several "key" children the key text is the last one's, while the names from
                // all of them accumulate.
                m_keyText = NodeText(child);
                m_keyNames.append(KeyNamesOf(m_keyText));
            } else if (name == u"custom-validator") {
                m_hasCustomValidator = 1;
                m_customValidator.Load(1, child, mode);
            } else if (name == u"row-filter") {
                QString enabled;
                // A missing "enabled" turns the filter on, and "true" and "false" set it. Any
                // other value leaves the flag as it was, which is 0 for a new dataset.
                if (!GetNodeAttribute(child, QStringLiteral("enabled"), enabled)) {
                    m_rowFilterEnabled = 1;
                } else if (enabled == u"true") {
                    m_rowFilterEnabled = 1;
                } else if (enabled == u"false") {
                    m_rowFilterEnabled = 0;
                }
                m_rowFilter = ToCrLf(NodeText(child));
            } else if (name == u"param") {
                ReadNodeParam(child, m_parameters, true);
            }
        }
    }
    // The key names are known now: the elements can be marked as keys.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        // This pass runs after the key names are gathered, so each new element can be compared
        // against them.
        if (name != u"element") {
            continue;
        }
        // CreateOfType gives null for a type code it does not make, and such an element is
        // skipped.
        std::unique_ptr<CElement> element = CElement::CreateOfType(CElement::ProbeTypeCode(child));
        if (!element) {
            continue;
        }
        element->SetDataset(this);
        element->Load(mask, child, mode);
        // The match against each key name is exact and case-sensitive.
        for (const QString& keyName : m_keyNames) {
            if (keyName == element->GetName()) {
                element->SetKey(1);
            }
        }
        // The name is copied first because the pointer is empty after the move. The tests show
        // that a second element with an existing name is discarded and the first one kept.
        const QString key = element->GetName();
        m_elements.Add(key, std::move(element));
    }
    DetachNode();
    return true;
}

CSqlDataset::CSqlDataset()
{
    m_kindText = QStringLiteral("sql-dataset");
    m_kindCode = kSql;
}

// An empty prefix takes every child. With "sql:", only prefixed children are read, and the prefix
// is cut off before the compare. m_query follows the last of "filter" or "order" (1) and "select"
// (0), so a filter after a select gives 1.
void CSqlDataset::ReadChildren(const pxml::Node& parent, const QString& prefix)
{
    for (pxml::Node child = SkipToElement(parent.FirstChild()); child; child = SkipToElement(child.NextSibling())) {
        const QString name = QStringFromXml(child.NodeName());
        if (!name.startsWith(prefix)) {
            continue;
        }
        const QString local = name.mid(prefix.size());
        if (local == u"type") {
            m_type = NodeText(child);
        } else if (local == u"datasource") {
            m_dataSource = NodeText(child);
        } else if (local == u"database") {
            m_database = NodeText(child);
        } else if (local == u"schema") {
            m_schema = NodeText(child);
        } else if (local == u"table") {
            m_table = NodeText(child);
        } else if (local == u"filter") {
            m_filter = NodeText(child);
            m_query = 1;
        } else if (local == u"order") {
            m_order = NodeText(child);
            m_query = 1;
        } else if (local == u"select") {
            m_select = ToCrLf(NodeText(child));
            m_query = 0;
        } else if (local == u"auto-increment") {
            m_autoIncrement = NodeText(child);
        } else if (local == u"select-before-update") {
            GetNodeBoolText(child, m_selectBeforeUpdate);
        } else if (local == u"select-after-update") {
            GetNodeBoolText(child, m_selectAfterUpdate);
        }
    }
}

bool CSqlDataset::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    // The shared part loads first, elements included. The SQL description is read only under mask
    // bit 0x1.
    CDataset::Load(mask, node, mode);
    if (!(mask & 0x1)) {
        return true;
    }
    // In the server-form mode the description comes from the "sql:" children of each "sql:dataset"
    // child, and plain children such as "table" are ignored. Otherwise the dataset's own
    // unprefixed children are read, and nested "sql:" children are not.
    if (mode == CSchemaObject::kLoadModeServerForm) {
        for (pxml::Node child = SkipToElement(node.FirstChild()); child; child = SkipToElement(child.NextSibling())) {
            if (child.NodeName() == u"sql:dataset") {
                ReadChildren(child, QStringLiteral("sql:"));
            }
        }
    } else {
        ReadChildren(node, QString());
    }
    return true;
}

CLdapDataset::CLdapDataset()
{
    m_kindText = QStringLiteral("ldap-dataset");
    m_kindCode = kLdap;
}

void CLdapDataset::ReadChildren(const pxml::Node& parent, const QString& prefix)
{
    // This is the same walk as the SQL reader, except that "matching-attribute" contributes its
    // "attribute" attribute rather than its text.
    for (pxml::Node child = SkipToElement(parent.FirstChild()); child; child = SkipToElement(child.NextSibling())) {
        const QString name = QStringFromXml(child.NodeName());
        if (!name.startsWith(prefix)) {
            continue;
        }
        const QString local = name.mid(prefix.size());
        if (local == u"connector") {
            m_connector = NodeText(child);
        } else if (local == u"search-context") {
            m_searchContext = NodeText(child);
        } else if (local == u"filter") {
            m_filter = NodeText(child);
        } else if (local == u"matching-attribute") {
            GetNodeAttribute(child, QStringLiteral("attribute"), m_matchingAttribute);
        }
    }
}

bool CLdapDataset::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CDataset::Load(mask, node, mode);
    if (!(mask & 0x1)) {
        return true;
    }
    // The two layouts are the same as in the SQL Load, here with the "ldap:" prefix.
    if (mode == CSchemaObject::kLoadModeServerForm) {
        for (pxml::Node child = SkipToElement(node.FirstChild()); child; child = SkipToElement(child.NextSibling())) {
            if (child.NodeName() == u"ldap:dataset") {
                ReadChildren(child, QStringLiteral("ldap:"));
            }
        }
    } else {
        ReadChildren(node, QString());
    }
    return true;
}

CMemoryDataset::CMemoryDataset()
{
    m_kindText = QStringLiteral("memory-dataset");
    m_kindCode = kMemory;
}

bool CMemoryDataset::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    return CDataset::Load(mask, node, mode);
}

CModel::CModel()
{
    m_datasets.SetKeyMode(kKeyModeDataset);
}

bool CModel::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // Without bit 0x400 the existing datasets stay, and the linked check below still runs on them.
    if (mask & 0x400) {
        m_datasets.RemoveAll();
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name != u"dataset") {
                continue;
            }
            // Datasets are keyed by id. The tests show that a repeated id discards the later
            // dataset.
            std::unique_ptr<CDataset> dataset = CDataset::CreateOfKind(CDataset::ProbeKind(child));
            dataset->Load(mask, child, mode);
            const QString id = dataset->GetId();
            m_datasets.Add(id, std::move(dataset));
        }
    }
    DetachNode();
    // m_linked is recomputed only with two or more datasets, so a single "linked" dataset loads
    // and leaves m_linked unchanged. For example, a "primary" and a "linked" dataset set it to 1,
    // show the message once and return false.
    if (m_datasets.GetCount() > 1) {
        m_linked = 0;
        for (const auto& dataset : m_datasets) {
            if (dataset->GetUsage() == u"linked") {
                m_linked = 1;
            }
        }
        if (m_linked) {
            GetHost().Messages().Show(IDS_LINKED_DATASETS, {}, MessageIcon::Error);
            return false;
        }
    }
    return true;
}

IModelHost& CModel::GetHost() const
{
    return m_host ? *m_host : QuietModelHost();
}

CDataset* CModel::GetPrimaryDataset() const
{
    for (const auto& dataset : m_datasets) {
        // The compare is case-sensitive, so "Primary" does not count. Without a match, the last
        // dataset in map order is returned.
        if (dataset->GetUsage() == u"primary") {
            return dataset.get();
        }
    }
    return m_datasets.IsEmpty() ? nullptr : m_datasets.GetAt(m_datasets.GetCount() - 1);
}
