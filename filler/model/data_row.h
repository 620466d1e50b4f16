// One record of field values: element name -> value text. A line break
// inside a value is held as "<br>".
#pragma once

#include "filler/model/schema_object.h"

#include <QHash>
#include <QString>

class CForm;
class CXMLArchive;

class CDataRow : public CSchemaObject {
public:
    explicit CDataRow(CForm* form = nullptr);

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // Writes "datarow" with "key" and one "element" per non-empty value, in
    // the order of the primary dataset's elements, then the other names in
    // name order.
    void WriteXml(CXMLArchive& ar) const;

    QHash<QString, QString>& GetValues() { return m_values; }
    const QHash<QString, QString>& GetValues() const { return m_values; }
    QHash<QString, QString>& GetSavedValues() { return m_savedValues; }
    void ClearSavedValues() { m_savedValues.clear(); }
    void SaveValues() { m_savedValues = m_values; }
    void CopyValues(const CDataRow& other) { m_values = other.m_values; }
    const QString& GetKey() const { return m_key; }
    void SetKey(const QString& key) { m_key = key; }
    CForm* GetForm() const { return m_form; }
    void SetForm(CForm* form) { m_form = form; }

    // The most characters that the defaults of one row may fill in through
    // "${value:...}" references, all values together.
    static constexpr qsizetype kMaxDefaultsLength = qsizetype(1) << 20;

    void InitDefaults();
    QString ExpandDefault(const QString& text) const;
    // The same; a reference whose value would make the result longer than the
    // limit is left unresolved.
    QString ExpandDefault(const QString& text, qsizetype limit) const;

private:
    bool IsShownSomewhere(const QString& elementName) const;

    QString m_key;
    QHash<QString, QString> m_values;
    QHash<QString, QString> m_savedValues;
    CForm* m_form = nullptr;
};
