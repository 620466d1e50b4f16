// INTERIM: the least of the select lists until the full class arrives.
#pragma once

#include "model/schema_object.h"

class CSelect : public CSchemaObject {
public:
  bool Load(uint32_t mask, const pxml::Node& node, int mode) override;
  int m_enabled = 0;
  QString m_mode = QStringLiteral("validation");
};
