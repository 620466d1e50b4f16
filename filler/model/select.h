// Choice lists of data controls.
#pragma once

#include "filler/model/condition.h"
#include "filler/model/schema_object.h"

#include <QStringList>

#include <memory>
#include <vector>

struct CKeyValue {
    QString key;
    QString text;
};

class CSelect : public CSchemaObject {
public:
    class CItemsList : public CSchemaObject {
    public:
        // The "item" children: with the plain-list flag their non-empty texts,
        // else the items with a non-empty "id" as key-value pairs. Appends.
        bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

        std::vector<CKeyValue> m_keyValues;
        QStringList m_plainItems;
        int m_plainList = 0;
    };

    CSelect();
    // Reads with mask bit 0x1 a "simple-select" (layout 1) or "SimpleSelect"
    // (layout 2); any other select is ignored.
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    const QString& GetListText() const { return m_mode; }
    const QStringList& GetItemTexts() const { return m_items.m_plainItems; }
    const std::vector<CKeyValue>& GetItemList() const { return m_items.m_keyValues; }
    CCondition* GetMandatoryCondition() const { return m_mandatory.get(); }
    CCondition* GetActiveCondition() const { return m_active.get(); }
    // The mandatory condition's invert flag; 0 when there is none.
    int GetMandatoryValue() const { return m_mandatory ? m_mandatory->IsInverted() : 0; }

    int m_enabled = 0;
    int m_autoPopup = 0;
    int m_autoComplete = 1;
    int m_caseSensitive = 1;
    int m_showId = 1;
    QString m_mode = QStringLiteral("validation");
    int m_sortItems = 1;
    QString m_idControl;

private:
    std::unique_ptr<CCondition> m_mandatory;
    std::unique_ptr<CCondition> m_active;
    CItemsList m_items;
};
