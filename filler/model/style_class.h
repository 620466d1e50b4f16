// INTERIM: the least of the style classes until the full classes arrive.
#pragma once

#include "model/schema_object.h"

#include <QMap>
#include <memory>
#include <vector>

class CControlProps;
class CStyleClassMgr;

class CStyle : public CSchemaObject {
public:
  CStyle() = default;
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  const QString& GetName() const { return m_name; }
  const QString& GetValue() const { return m_value; }
  QString m_name;
  QString m_value;
};

class CStyleClass : public CSchemaObject {
public:
  explicit CStyleClass(const pxml::Node& node = {}) : CSchemaObject(node) {}
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  void Resolve(CStyleClassMgr& manager, int rebuild, int mandatory);
  QString GetAttributeValue(const QString& name) const;
  void SetDeclaredAttribute(const QString& name, const QString& value) { m_declared.insert(name, value); }
  void SetBaseName(const QString& name) { m_baseName = name; }
  void SetOwnerControl(CControlProps* props) { m_owner = props; }
  CControlProps* GetOwnerControl() const { return m_owner; }
  const QString& GetName() const { return m_name; }
  QString m_name;
  QString m_baseName;
  QMap<QString, QString> m_declared;
  QMap<QString, QString> m_resolved;
  CControlProps* m_owner = nullptr;
  bool m_isResolved = false;
};

class CStyleClassMgr {
public:
  virtual ~CStyleClassMgr() = default;
  bool Register(std::unique_ptr<CStyleClass> styleClass, int mandatory);
  CStyleClass* FindByOwner(const CControlProps* props) const;
  CStyleClass* FindByName(const QString& name) const;
  const std::vector<std::unique_ptr<CStyleClass>>& GetClasses() const { return m_classes; }
  std::vector<std::unique_ptr<CStyleClass>> m_classes;
};
