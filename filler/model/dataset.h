// INTERIM: the least of the datasets until the full classes arrive.
#pragma once

#include "model/element.h"
#include "model/ordered_map.h"
#include "model/schema_object.h"

class CDataset : public CSchemaObject {
public:
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  QString GetNameText() const override { return m_id; }
  CElement* FindElement(const QString& name) const { return m_elements.Lookup(name); }
  const COrderedMap<CElement>& GetElements() const { return m_elements; }
  QString m_id;
  QString m_usage;
  COrderedMap<CElement> m_elements;
};

class CModel : public CSchemaObject {
public:
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  const COrderedMap<CDataset>& GetDatasets() const { return m_datasets; }
  CDataset* GetPrimaryDataset() const;
  COrderedMap<CDataset> m_datasets;
};
