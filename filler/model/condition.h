// INTERIM: the least of the condition classes that the controls, pages and
// segments need until the full classes arrive; replaced by them on merge.
#pragma once

#include "model/schema_object.h"

#include <memory>

class CCondition : public CSchemaObject {
public:
  CCondition(const pxml::Node& node = {}, int fixedValue = 1);
  static std::unique_ptr<CCondition> Create(const pxml::Node& node, int mode);
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  virtual void SetContext(const QString& element, const QString& dataset) {
    m_contextElement = element;
    m_contextDataset = dataset;
  }
  int GetKind() const { return m_kind; }
  int IsActive() const { return m_active; }
  int IsInverted() const { return m_invert; }
  int m_kind = 0;
  int m_active = 1;
  int m_invert = 0;
  QString m_contextElement;
  QString m_contextDataset;
};
