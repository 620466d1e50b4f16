// INTERIM: the least of the elements and bindings until the full classes
// arrive.
#pragma once

#include "model/schema_object.h"

#include <QMap>

class CDataset;

class CElement : public CSchemaObject {
public:
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  const QString& GetName() const { return m_name; }
  QString GetNameText() const override { return m_name; }
  QString GetDefaultText() const { return m_defaultValue; }
  int GetDefaultKind() const;
  const QMap<QString, QString>& GetParams() const { return m_params; }
  void SetBound(int bound) { m_bound = bound; }
  QString m_name;
  QString m_defaultType;
  QString m_defaultValue;
  QMap<QString, QString> m_params;
  int m_bound = 0;
};

class CBinding : public CSchemaObject {
public:
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  QString GetNameText() const override { return m_elementName; }
  QString GetValueText() const override { return m_datasetName; }
  void SetElement(CElement* element);
  CElement* GetElement() const { return m_element; }
  QString m_elementName;
  QString m_datasetName;
  CElement* m_element = nullptr;
};
