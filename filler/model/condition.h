// Conditions: properties that depend on the data (visible, printable,
// editable, mandatory, active). The model only holds them; the view
// evaluates them.
#pragma once

#include "filler/model/schema_object.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class CCondition : public CSchemaObject {
public:
    enum Kind : int { kNone = 0, kElement = 1, kUser = 2, kCustom = 3, kReference = 4, kCompound = 5 };

    // Without node: kind 0. With a node, the kind comes from its "xsi:type"
    // ("element-condition" 1, "user-condition" 2, "custom-condition" 3,
    // "ref-condition" 4, "compound-condition" 5). The condition is not
    // inverted when `fixedValue` is nonzero.
    explicit CCondition(const pxml::Node& node = {}, int fixedValue = 1);

    // Builds the condition of an element by its "xsi:type" for the layout;
    // a condition without kind (met) for any other type; null for a layout
    // other than 1 and 2. Not loaded yet.
    static std::unique_ptr<CCondition> Create(const pxml::Node& node, int mode);
    // The kind Create builds for the "xsi:type" `type` in the layout `mode`
    // (element, compound, user or custom); kNone for any other type.
    static Kind KindOfType(const QString& type, int mode);
    // The "xsi:type" of the kind in the layout `mode`; empty for kNone and
    // kReference.
    static QString TypeOfKind(int kind, int mode);

    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    // "False" when inverted, else "True".
    virtual QString GetFixedValueText() const;
    // The element and dataset the holder is bound to; kept by element and
    // compound conditions.
    virtual void SetContext(const QString& elementName, const QString& datasetName);
    // Whether the condition refers to the element `name` of the dataset
    // `datasetName` (byElement) or to the dataset `name`; with `replace` the
    // matching references take `newName`.
    virtual bool ReplaceReference(
        const QString& name, bool byElement, bool replace, const QString& newName, const QString& datasetName);

    // A condition without kind stands for a fixed value: met, or not met
    // when inverted. "enabled" does not switch a fixed value off, so every
    // reader (a page's, a segment's or a control's static rule, the view's
    // evaluation) takes this answer. Empty for any other kind.
    std::optional<bool> FixedAnswer() const
    {
        return m_kind == kNone ? std::optional<bool>(m_invert == 0) : std::nullopt;
    }

    int GetKind() const { return m_kind; }
    int IsActive() const { return m_active; }
    int IsInverted() const { return m_invert; }
    const QString& GetContextElement() const { return m_contextElement; }
    const QString& GetContextDataset() const { return m_contextDataset; }

protected:
    int m_kind = kNone;
    int m_active = 1;
    int m_invert = 0;
    QString m_contextElement;
    QString m_contextDataset;
};

class CElementCondition : public CCondition {
public:
    enum Operation : int { kEquals = 0, kLess = 1, kLessEqual = 2, kGreater = 3, kGreaterEqual = 4, kFilled = 5 };

    CElementCondition();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    void SetContext(const QString& elementName, const QString& datasetName) override;
    bool ReplaceReference(
        const QString& name, bool byElement, bool replace, const QString& newName, const QString& datasetName) override;

    // The operation code of an "operation" text in the layout `mode`; empty
    // for a text the layout does not know. OperationTexts lists the layout's
    // texts in the order of their codes.
    static std::optional<int> OperationOfText(const QString& text, int mode);
    static QStringList OperationTexts(int mode);

    int GetOperation() const { return m_operation; }
    const QString& GetOperationText() const { return m_operationText; }
    const QString& GetSourceDataset() const { return m_sourceDataset; }
    const QString& GetSourceElement() const { return m_sourceElement; }
    int IsSourceContext() const { return m_sourceIsContext; }
    int HasDestination() const { return m_hasDestination; }
    const QString& GetDestinationDataset() const { return m_destinationDataset; }
    const QString& GetDestinationElement() const { return m_destinationElement; }
    int HasFixedValue() const { return m_hasFixedValue; }
    const QString& GetFixedValue() const { return m_fixedValue; }

private:
    QString m_operationText;
    QString m_fixedValue;
    QString m_sourceDataset;
    QString m_sourceElement;
    QString m_destinationDataset;
    QString m_destinationElement;
    int m_hasFixedValue = 0;
    int m_sourceIsContext = 1;
    int m_hasDestination = 1;
    int m_operation = kEquals;
};

class CCompoundCondition : public CCondition {
public:
    CCompoundCondition();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    void SetContext(const QString& elementName, const QString& datasetName) override;
    bool ReplaceReference(
        const QString& name, bool byElement, bool replace, const QString& newName, const QString& datasetName) override;

    const std::vector<std::unique_ptr<CCondition>>& GetConditions() const { return m_conditions; }
    int GetOperation() const { return m_operation; } // 0 and, 1 or

private:
    std::vector<std::unique_ptr<CCondition>> m_conditions;
    int m_operation = 0;
};

class CUserCondition : public CCondition {
public:
    CUserCondition();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    const QStringList& GetIds() const { return m_ids; }
    int GetOperation() const { return m_operation; } // 0 user, 1 group-member

private:
    QStringList m_ids;
    int m_operation = 0;
};

class CCustomCondition : public CCondition {
public:
    CCustomCondition();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    const QString& GetImplementationClass() const { return m_implementationClass; }
    const QHash<QString, QString>& GetParameters() const { return m_parameters; }

private:
    QString m_implementationClass;
    QHash<QString, QString> m_parameters;
};
