// Data elements: the typed fields of a dataset, with defaults, calculations,
// validation scripts and parameters; and bindings of controls to elements.
#pragma once

#include "filler/model/condition.h"
#include "filler/model/ordered_map.h"
#include "filler/model/schema_object.h"
#include "filler/model/value_source.h"

#include <QHash>
#include <QStringList>

#include <memory>

class CDataset;
class CModel;

// A validator script with the three events it runs on.
class CCustomValidator : public CSchemaObject {
public:
    // With mask bit 0x1 the boolean attributes "onRetrieve", "onStore",
    // "onChange" and the element's text as the script.
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    QString m_script;
    int m_onRetrieve = 1;
    int m_onStore = 1;
    int m_onChange = 1;
};

class CElementValidation : public CSchemaObject {
public:
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    void SetNames(const QString& elementName, const QString& datasetName);
    // The wrapped script, or empty.
    const QString& GetScript() const { return m_script; }
    int HasScript() const { return m_hasScript; }
    // The names of the elements the script reads, as a calculation's
    // (CCalculation::GetReadElementNames).
    const QStringList& GetReadElementNames() const { return m_reads; }

private:
    QString m_script;
    QStringList m_reads;
    QString m_elementName;
    QString m_datasetName;
    int m_hasScript = 0;
};

class CCalculation : public CSchemaObject {
public:
    CCalculation();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    void SetNames(const QString& elementName, const QString& datasetName);
    // The wrapped expression, or empty.
    QString GetExpression() const { return m_expression; }
    int IsEnabled() const { return m_enabled; }
    CCondition* GetActiveCondition() const { return m_active.get(); }
    // The names of the elements the expression reads, each once, in the
    // order it first names them: "$name", "this" (its own element) and
    // "datarow.elements['name']" as written. What a function of the form's
    // scripts reads is not seen.
    const QStringList& GetReadElementNames() const { return m_reads; }

private:
    int m_enabled = 1;
    QString m_expression;
    QStringList m_reads;
    QString m_elementName;
    QString m_datasetName;
    std::unique_ptr<CCondition> m_active;
};

class CElement : public CSchemaObject {
public:
    enum TypeCode : int { kNoType = -1, kString = 0, kNumber = 1, kDate = 2, kBoolean = 3 };
    enum DefaultKind : int {
        kDefaultNone = 0,
        kDefaultPlain = 1,
        kDefaultSql = 2,
        kDefaultLdap = 3,
        kDefaultScript = 4
    };

    class CDefault : public CSchemaObject {
    public:
        // With mask bit 0x1: "type" ("plain" when empty; "sql" and "ldap"
        // drop the default), the text with system variables replaced; a
        // "script" default becomes a wrapped function producing the value.
        bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

        QString m_type;
        QString m_value;
        QString m_name;
    };

    class CImplementation : public CSchemaObject {
    public:
        bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
        QHash<QString, QString> m_parameters;
    };

    using CCustomValidator = ::CCustomValidator;

    explicit CElement(const pxml::Node& node = {});

    // The type code an "element" node asks for by its "xsi:type".
    static int ProbeTypeCode(const pxml::Node& node);
    // Whether an element of that type code reads a child of that name (as
    // written, "sql:element") in the layout `mode`; its loaders skip every
    // other child without a word.
    static bool ReadsChild(int typeCode, const QString& name, int mode);
    // The element of that type code, or null.
    static std::unique_ptr<CElement> CreateOfType(int typeCode);

    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    // A description of the type for display; empty for most kinds.
    virtual QString GetTypeDescription() const;

    QString GetNameText() const override { return m_name; }
    const QString& GetName() const { return m_name; }
    int GetTypeCode() const { return m_typeCode; }
    QString GetDefaultText() const { return m_default.m_value; }
    const QString& GetDefaultType() const { return m_default.m_type; }
    int GetDefaultKind();
    const QHash<QString, QString>& GetParams() const { return m_parameters; }
    // The parameter "clearIfInvisible" is "true" in any case: the element's
    // value is left out of the written data where no control shows it.
    bool IsClearIfInvisible() const;
    QString GetValidationScript() const { return m_validation.HasScript() ? m_validation.GetScript() : QString(); }
    const CCalculation& GetCalculation() const { return m_calculation; }
    const CElementValidation& GetValidation() const { return m_validation; }
    // Whether a calculation gives the element its value: it has one that is
    // enabled and has an expression.
    bool IsCalculated() const { return m_calculation.IsEnabled() && !m_calculation.GetExpression().isEmpty(); }
    // Whether the element's own rules refuse a value a record holds for it,
    // whatever field shows it: a string longer than its maximum length or
    // shorter than its minimum (line breaks not counted), a number that is
    // none, has more digits than its precision allows at its scale or lies
    // beyond its minimum or maximum (as it is shown, rounded to its scale),
    // a date that is no date. No rule refuses an empty value.
    virtual bool RefusesValue(const QString& value) const
    {
        (void)value;
        return false;
    }
    // Whether the calculations read the value as empty: its element's own
    // rules refuse it (RefusesValue) and it is no calculation's. The value
    // of a calculated element is its calculation's (the result it gave, or
    // the one stored with the record), taken as it is by the other
    // calculations, unless the person typed it over the calculation.
    bool RefusesValueFrom(const QString& value, ValueSource source) const
    {
        return (source == ValueSource::Typed || !IsCalculated()) && RefusesValue(value);
    }
    const CImplementation& GetImplementation() const { return m_implementation; }
    const CCustomValidator& GetCustomValidator() const { return m_customValidator; }
    CDataset* GetDataset() const { return m_dataset; }
    void SetDataset(CDataset* dataset) { m_dataset = dataset; }
    void SetKey(int flag);
    void SetBound(int flag) { m_bound = flag; }

    int IsTransient() const { return m_transient; }
    int IsNullable() const { return m_nullable; }
    int HasTransaction() const { return m_transaction; }
    int GetOccurrence() const { return m_occurrence; }
    int GetRemember() const { return m_remember; }
    int IsBound() const { return m_bound; }
    int IsKey() const { return m_key; }

protected:
    QString DatasetName() const;

    QString m_name;
    int m_transient = 0;
    int m_nullable = 0;
    int m_transaction = 0;
    int m_occurrence = 0;
    int m_remember = 0;
    int m_defaultKind = kDefaultNone;
    int m_bound = 0;
    int m_key = 0;
    CDataset* m_dataset = nullptr;
    QHash<QString, QString> m_parameters;
    CDefault m_default;
    CCustomValidator m_customValidator;
    CImplementation m_implementation;
    int m_typeCode = kNoType;
    CCalculation m_calculation;
    CElementValidation m_validation;
};

class CStringElement : public CElement {
public:
    CStringElement() { m_typeCode = kString; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    const QString& GetMinLength() const { return m_minLength; }
    const QString& GetMaxLength() const { return m_maxLength; }
    // Whether the schema gave a maximum length (without one the text above
    // is "1").
    bool HasMaxLength() const { return m_hasMaxLength; }
    bool RefusesValue(const QString& value) const override;

private:
    QString m_minLength;
    QString m_maxLength = QStringLiteral("1");
    bool m_hasMaxLength = false;
};

class CNumberElement : public CElement {
public:
    CNumberElement() { m_typeCode = kNumber; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetTypeDescription() const override;
    int GetPrecision() const { return m_precision; }
    int GetScale() const { return m_scale; }
    const QString& GetMinRange() const { return m_minValue; }
    const QString& GetMaxRange() const { return m_maxValue; }
    bool RefusesValue(const QString& value) const override;
    // The one reading of a record's value as a number, wherever it is read
    // (the calculations, the conditions, the field that shows and marks
    // it): a number as the data writes it, a sign first or none, ASCII
    // digits and one point at most. Anything else ("1.234.567", "2,5", "-",
    // "5 ", "1e3") is no number, not read as far as it goes; an empty
    // value is none either.
    static bool ReadNumber(const QString& value, double& number);
    static bool IsNumber(const QString& value)
    {
        double number = 0;
        return ReadNumber(value, number);
    }

private:
    int m_precision = 12;
    int m_scale = 0;
    QString m_minValue;
    QString m_maxValue;
};

class CDateElement : public CElement {
public:
    CDateElement() { m_typeCode = kDate; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetTypeDescription() const override;
    const QString& GetMinValue() const { return m_minValue; }
    const QString& GetMaxValue() const { return m_maxValue; }
    bool RefusesValue(const QString& value) const override;

    // A schema date "yyyy-mm-dd" (possibly followed by a time or a zone) in
    // the form's day-first form "dd.mm.yyyy".
    static QString SchemaDateToDisplay(const QString& text);

private:
    QString m_minValue;
    QString m_maxValue;
};

class CBooleanElement : public CElement {
public:
    CBooleanElement() { m_typeCode = kBoolean; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    // The one reading of a record's value of a box, wherever it is read
    // (the box, the calculations, the conditions): "true" in any case is
    // ticked; anything else, an empty value too, is unticked, false.
    static bool ReadsTrue(const QString& value) { return value.compare(u"true", Qt::CaseInsensitive) == 0; }
};

// Ties a data control to an element by dataset name and element name.
class CBinding : public CSchemaObject {
public:
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_elementName; }
    QString GetValueText() const override { return m_datasetName; }

    CElement* GetElement() const { return m_element; }
    // Binds the element (marking it bound and taking its name); null clears
    // the element name.
    void SetElement(CElement* element);
    // Looks the dataset and the element up in the model (exact names) and
    // binds the element when both exist. True when bound.
    bool Resolve(const CModel& model);
    // The element the names give in the model, or null; nothing is bound.
    CElement* Find(const CModel& model) const;

    const QString& GetElementName() const { return m_elementName; }
    const QString& GetDatasetName() const { return m_datasetName; }

private:
    QString m_elementName;
    QString m_datasetName;
    CElement* m_element = nullptr;
};
