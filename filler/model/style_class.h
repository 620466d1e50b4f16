// Style classes: named sets of CSS-like style attributes ("font-size",
// "color", ...) with inheritance along base classes and mandatory variants.
#pragma once

#include "filler/model/schema_object.h"

#include <QHash>

#include <memory>
#include <vector>

class CControlProps;
class CStyleClassMgr;
class IModelHost;

// One style attribute: the "attribute" attribute of a "style" element names
// it, the element's text is its value.
class CStyle : public CSchemaObject {
public:
    explicit CStyle(const pxml::Node& node = {});
    CStyle(const QString& name, const QString& value);

    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_name; }
    QString GetValueText() const override { return m_value; }

    const QString& GetName() const { return m_name; }
    const QString& GetValue() const { return m_value; }
    void SetValue(const QString& value) { m_value = value; }

private:
    QString m_name;
    QString m_value;
};

class CStyleClass : public CSchemaObject {
public:
    explicit CStyleClass(const pxml::Node& node = {});

    // With mask bit 0x1 "id" and "base"; with bit 0x40 the "style" children
    // (the first of a name wins).
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_name; }

    // Builds the resolved attributes: the base class's, then (for a mandatory
    // variant) the mandatory class's, then the declared ones. Nothing happens
    // for a resolved class unless `rebuild` is set. `mandatory` makes this
    // class a mandatory variant: its name gets the ending ":mandatory" once,
    // and every later resolution keeps merging the mandatory class. The
    // manager tells which base is in effect and holds the attribute budget.
    void Resolve(CStyleClassMgr& manager, bool rebuild, bool mandatory);

    // The resolved value of an attribute, its name compared without case;
    // empty when there is none or the class was never resolved.
    QString GetAttributeValue(const QString& name) const;
    qsizetype GetAttributeCount() const { return m_resolved.GetCount(); }
    bool GetAttributeAt(qsizetype index, QString& name, QString& value) const;
    CStyle* FindAttribute(const QString& name) const { return m_resolved.Lookup(name); }
    CStyle* FindDeclaredAttribute(const QString& name) const { return m_declared.Lookup(name); }
    void SetAttribute(const QString& name, const QString& value);
    void SetDeclaredAttribute(const QString& name, const QString& value);

    const QString& GetName() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    const QString& GetBaseName() const { return m_baseName; }
    void SetBaseName(const QString& name) { m_baseName = name; }
    bool IsResolved() const { return m_isResolved != 0; }
    bool IsMandatoryVariant() const { return m_mandatoryVariant; }
    // True when the manager refused this class's base (a chain of bases
    // through itself or longer than the manager allows).
    bool IsBaseRefused() const { return m_baseRefused; }

    void SetOwnerControl(CControlProps* props)
    {
        m_hasOwner = 1;
        m_owner = props;
    }
    CControlProps* GetOwnerControl() const { return m_owner; }
    bool HasOwner() const { return m_hasOwner != 0; }

private:
    static void SetIn(COrderedMap<CStyle>& map, const QString& name, const QString& value);
    void CopyResolvedFrom(const CStyleClass& other);

    QString m_name;
    QString m_baseName;
    int m_hasOwner = 0;
    COrderedMap<CStyle> m_declared;
    COrderedMap<CStyle> m_resolved;
    int m_isResolved = 0;
    bool m_mandatoryVariant = false;
    CControlProps* m_owner = nullptr;

    friend class CStyleClassMgr;
    // Kept by the manager: the place in its registry, the number of bases
    // passed on to this class through its chain, and whether its base was
    // refused.
    size_t m_index = 0;
    int m_baseDepth = 0;
    bool m_baseRefused = false;
};

// The form's registry of style classes, in registration order. Classes are
// found by name and by owner through maps kept at registration, so that a
// form of many classes and controls resolves in time proportional to its
// size. A chain of bases is followed at most kMaxBaseDepth classes deep, and
// a chain through itself is not followed: such a class keeps its own
// attributes only, and the form is told once. The resolved attributes of
// all classes together are bounded by kMaxResolvedAttributes: past it a
// class takes no more from its base or the mandatory class.
class CStyleClassMgr {
public:
    static constexpr int kMaxBaseDepth = 64;
    static constexpr qsizetype kMaxResolvedAttributes = 1000000;

    explicit CStyleClassMgr(qsizetype attributeBudget = kMaxResolvedAttributes)
        : m_attributeBudget(attributeBudget)
    {
    }
    virtual ~CStyleClassMgr() = default;
    CStyleClassMgr(const CStyleClassMgr&) = delete;
    CStyleClassMgr& operator=(const CStyleClassMgr&) = delete;

    // Where a refused base or a spent budget is told; none tells nobody.
    void SetHost(IModelHost* host) { m_host = host; }

    // Resolves the class (it does not see itself) and takes it over. Returns
    // the registered class.
    CStyleClass* Register(std::unique_ptr<CStyleClass> styleClass, bool mandatory);
    // Resolves every class again, in registration order.
    void ResolveAll();
    CStyleClass* FindByOwner(const CControlProps* props) const;
    // The first class of that name, compared without case.
    CStyleClass* FindByName(const QString& name) const;
    // The last registered class of exactly that name.
    CStyleClass* FindLastByExactName(const QString& name) const;
    void DeleteAll();
    const std::vector<std::unique_ptr<CStyleClass>>& GetClasses() const { return m_classes; }
    // The resolved attributes all classes hold together.
    qsizetype GetResolvedAttributeCount() const { return m_resolvedHeld; }

private:
    friend class CStyleClass;
    // The base whose attributes the class takes, or none (no base, not
    // found, itself, or refused).
    CStyleClass* BaseInEffect(CStyleClass& styleClass);
    // True when `count` more resolved attributes fit the budget.
    bool AttributesFit(qsizetype count);
    void Told(bool& told, int stringId, const QStringList& arguments);
    // The depth of every class's chain of bases as ResolveAll follows it,
    // with the classes whose chain is refused.
    void MeasureChains();

    std::vector<std::unique_ptr<CStyleClass>> m_classes;
    QHash<QString, CStyleClass*> m_lastByName;
    QHash<QString, CStyleClass*> m_firstByFoldedName;
    QHash<const CControlProps*, CStyleClass*> m_firstByOwner;
    qsizetype m_attributeBudget;
    qsizetype m_resolvedHeld = 0;
    bool m_resolvingAll = false;
    bool m_toldChain = false;
    bool m_toldBudget = false;
    IModelHost* m_host = nullptr;
};
