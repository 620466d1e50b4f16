// INTERIM: the least of the formats until the full classes arrive.
#pragma once

#include "model/schema_object.h"

#include <memory>

class CFormat : public CSchemaObject {
public:
  static std::unique_ptr<CFormat> Create(const pxml::Node& node, int mode);
  bool Load(uint32_t, const pxml::Node&, int) override { return true; }
  int m_kind = -1;
};
