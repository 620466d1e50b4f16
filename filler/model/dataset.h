// The data model of a form: datasets of typed elements.
//
// A dataset may describe an SQL or LDAP source; the program keeps such
// descriptions as read and connects to no database or directory.
#pragma once

#include "filler/model/element.h"
#include "filler/model/ordered_map.h"
#include "filler/model/schema_object.h"

#include <QHash>
#include <QStringList>

#include <memory>

class IModelHost;

class CDataset : public CSchemaObject {
public:
    enum KindCode : int { kSql = 0, kLdap = 1, kMemory = 2 };
    using CCustomValidator = ::CCustomValidator;

    // Without node an empty dataset; over a node only to learn its kind
    // (ProbeKind).
    explicit CDataset(const pxml::Node& node = {});

    // The kind a "dataset" node asks for: its "xsi:type", or else its
    // "sql:dataset" / "ldap:dataset" children (the last wins); memory
    // otherwise.
    static int ProbeKind(const pxml::Node& node);
    static std::unique_ptr<CDataset> CreateOfKind(int kind);

    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_id; }

    const QString& GetId() const { return m_id; }
    const QString& GetKindText() const { return m_kindText; }
    int GetKindCode() const { return m_kindCode; }
    const QString& GetUsage() const { return m_usage; }
    const QString& GetDescription() const { return m_description; }
    int IsReadOnly() const { return m_readOnly; }
    int IsRowFilterEnabled() const { return m_rowFilterEnabled; }
    const QString& GetRowFilter() const { return m_rowFilter; }
    const QHash<QString, QString>& GetParameters() const { return m_parameters; }
    const QString& GetKeyText() const { return m_keyText; }
    const QStringList& GetKeyNames() const { return m_keyNames; }
    // The element names a "key" text gives: separated by ";", blanks
    // around each trimmed, empty ones left out.
    static QStringList KeyNamesOf(const QString& keyText);
    int HasCustomValidator() const { return m_hasCustomValidator; }
    const CCustomValidator& GetCustomValidator() const { return m_customValidator; }

    CElement* FindElement(const QString& name) const { return m_elements.Lookup(name); }
    const COrderedMap<CElement>& GetElementMap() const { return m_elements; }

protected:
    QString m_id;
    QString m_kindText;
    QString m_usage;
    QString m_description;
    int m_readOnly = 0;
    int m_rowFilterEnabled = 0;
    QString m_rowFilter;
    QHash<QString, QString> m_parameters;
    QString m_keyText;
    int m_hasCustomValidator = 0;
    int m_kindCode = kMemory;
    COrderedMap<CElement> m_elements;
    QStringList m_keyNames;
    CCustomValidator m_customValidator;
};

class CSqlDataset : public CDataset {
public:
    CSqlDataset();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    QString m_type;
    QString m_dataSource = QStringLiteral("default");
    QString m_database;
    QString m_schema;
    QString m_table;
    QString m_filter;
    QString m_order;
    QString m_select;
    QString m_autoIncrement;
    int m_selectBeforeUpdate = 0;
    int m_selectAfterUpdate = 0;
    int m_query = 1;

private:
    void ReadChildren(const pxml::Node& parent, const QString& prefix);
};

class CLdapDataset : public CDataset {
public:
    CLdapDataset();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    QString m_connector;
    QString m_searchContext;
    QString m_filter;
    QString m_matchingAttribute;

private:
    void ReadChildren(const pxml::Node& parent, const QString& prefix);
};

class CMemoryDataset : public CDataset {
public:
    CMemoryDataset();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
};

class CModel : public CSchemaObject {
public:
    CModel();
    // With mask bit 0x400 the "dataset" children replace the datasets. A
    // model of more than one dataset with one of usage "linked" is refused:
    // the user is told (through the host's message sink) and the result is
    // false.
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    // The form sets its host here; null means QuietModelHost().
    void SetHost(IModelHost* host) { m_host = host; }
    IModelHost& GetHost() const;

    // The first dataset of usage "primary", else the last one; null when the
    // model has none.
    CDataset* GetPrimaryDataset() const;
    const COrderedMap<CDataset>& GetDatasets() const { return m_datasets; }
    int IsLinked() const { return m_linked; }

private:
    IModelHost* m_host = nullptr;
    int m_linked = 0;
    COrderedMap<CDataset> m_datasets;
};
