// INTERIM implementations; see condition.h.
#include "model/condition.h"
#include "model/dataset.h"
#include "model/element.h"
#include "model/format.h"
#include "model/select.h"
#include "model/style_class.h"
#include "model/text_helpers.h"
#include "model/control_props.h"

// A fixedValue of 0 gives m_invert 1 and any other value gives 0; the node goes to CSchemaObject.
CCondition::CCondition(const pxml::Node& node, int fixedValue) : CSchemaObject(node) {
  m_invert = fixedValue == 0 ? 1 : 0;
}

std::unique_ptr<CCondition> CCondition::Create(const pxml::Node& node, int mode) {
  // Modes other than 1 and 2 give null before the type is read.
  if (mode != 1 && mode != 2) return nullptr;
  QString type;
  GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
  // The object is built on an empty node with fixedValue 1, so m_invert starts at 0 and Load
  // attaches the real node later. Unlike CFormat::Create, an unrecognised type still returns an
  // object, without m_kind being assigned here.
  auto condition = std::make_unique<CCondition>(pxml::Node(), 1);
  // Both spellings are accepted in either mode; element, compound, user and custom map to kinds 1,
  // 5, 2 and 3.
  if (type == u"element-condition" || type == u"ElementCondition") condition->m_kind = 1;
  else if (type == u"compound-condition" || type == u"CompoundCondition") condition->m_kind = 5;
  else if (type == u"user-condition" || type == u"UserCondition") condition->m_kind = 2;
  else if (type == u"custom-condition" || type == u"CustomCondition") condition->m_kind = 3;
  return condition;
}

// Every Get call reads from the node attached between AttachNode and DetachNode, a bracket each
// Load here repeats. Mask bit 1 governs both attributes, and the result is always true.
bool CCondition::Load(uint32_t mask, const pxml::Node& node, int) {
  AttachNode(node);
  if (mask & 1) {
    GetBoolAttribute(QStringLiteral("invert"), m_invert);
    GetBoolAttribute(QStringLiteral("enabled"), m_active);
  }
  DetachNode();
  return true;
}

bool CStyle::Load(uint32_t, const pxml::Node& node, int) {
  AttachNode(node);
  // The style's name comes from the attribute named "attribute" and its value from the element's
  // text.
  GetAttribute(QStringLiteral("attribute"), m_name);
  GetText(m_value);
  DetachNode();
  return true;
}

// Mask bit 1 governs id and base, while the style children are read whatever the mask.
bool CStyleClass::Load(uint32_t mask, const pxml::Node& node, int mode) {
  AttachNode(node);
  if (mask & 1) {
    GetAttribute(QStringLiteral("id"), m_name);
    GetAttribute(QStringLiteral("base"), m_baseName);
  }
  QString name;
  for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
    if (name != u"style") continue;
    CStyle style;
    style.Load(mask, child, mode);
    // When several styles name the same attribute, the first one's value is kept and later ones
    // are ignored.
    if (!m_declared.contains(style.m_name)) m_declared.insert(style.m_name, style.m_value);
  }
  DetachNode();
  return true;
}

// The base's resolved values are copied first and the class's own declared values are laid over
// them. For example, base {color: red, size: 10} and own {color: blue} resolve to {color: blue,
// size: 10}. A resolved class returns at once unless rebuild is set.
void CStyleClass::Resolve(CStyleClassMgr& manager, int rebuild, int mandatory) {
  if (m_isResolved && !rebuild) return;
  m_resolved.clear();
  if (!m_baseName.isEmpty()) {
    CStyleClass* base = nullptr;
    // The base is matched by exact name, and the loop keeps the last class that matches.
    for (const auto& c : manager.GetClasses())
      if (c->m_name == m_baseName) base = c.get();
    if (base) {
      // The base is resolved without rebuild, so a base that is already resolved is reused as it
      // is.
      base->Resolve(manager, 0, 0);
      for (auto it = base->m_resolved.cbegin(); it != base->m_resolved.cend(); ++it)
        m_resolved.insert(it.key(), it.value());
    }
  }
  if (mandatory) m_name += QStringLiteral(":mandatory");
  for (auto it = m_declared.cbegin(); it != m_declared.cend(); ++it) m_resolved.insert(it.key(), it.value());
  m_isResolved = true;
}

// The search is linear and case-insensitive and returns the first match in iteration order; an
// unknown name gives an empty string.
QString CStyleClass::GetAttributeValue(const QString& name) const {
  for (auto it = m_resolved.cbegin(); it != m_resolved.cend(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
  return {};
}

bool CStyleClassMgr::Register(std::unique_ptr<CStyleClass> styleClass, int mandatory) {
  // Resolving happens before the class joins m_classes. A base registered later is not found, and
  // the class then keeps only its own declared values.
  styleClass->Resolve(*this, 0, mandatory);
  m_classes.push_back(std::move(styleClass));
  return true;
}

// Returns the first class whose owner is the given props, or null.
CStyleClass* CStyleClassMgr::FindByOwner(const CControlProps* props) const {
  for (const auto& c : m_classes)
    if (c->m_owner == props) return c.get();
  return nullptr;
}

// This search ignores case, unlike the exact-match base lookup in Resolve; it returns the first
// match or null.
CStyleClass* CStyleClassMgr::FindByName(const QString& name) const {
  for (const auto& c : m_classes)
    if (c->m_name.compare(name, Qt::CaseInsensitive) == 0) return c.get();
  return nullptr;
}

bool CSelect::Load(uint32_t, const pxml::Node& node, int) {
  AttachNode(node);
  m_enabled = 1;
  GetBoolAttribute(QStringLiteral("enabled"), m_enabled);
  GetAttribute(QStringLiteral("mode"), m_mode);
  DetachNode();
  return true;
}

std::unique_ptr<CFormat> CFormat::Create(const pxml::Node& node, int mode) {
  QString type;
  GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
  // The row is chosen by mode - 1 and the column becomes m_kind: 0 string, 1 number, 2 date, 3
  // boolean. For example, "NumberFormat" in mode 2 matches kTypes[1][1] and gives kind 1.
  static const char16_t* const kTypes[2][4] = {
      {u"string-format", u"number-format", u"date-format", u"boolean-format"},
      {u"StringFormat", u"NumberFormat", u"DateFormat", u"BooleanFormat"}};
  // Checking the mode before indexing keeps mode - 1 at 0 or 1.
  if (mode != 1 && mode != 2) return nullptr;
  for (int i = 0; i < 4; ++i)
    if (type == QStringView(kTypes[mode - 1][i])) {
      // The object gets only its kind here; its settings come from a separate Load call.
      auto format = std::make_unique<CFormat>();
      format->m_kind = i;
      return format;
    }
  return nullptr;
}

bool CElement::Load(uint32_t, const pxml::Node& node, int) {
  AttachNode(node);
  GetAttribute(QStringLiteral("id"), m_name);
  QString name;
  for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
    // An empty type attribute becomes "plain", and two placeholders in the text are replaced with
    // fixed text. An empty value then clears the type, so GetDefaultKind gives 0.
    if (name == u"default") {
      GetNodeAttribute(child, QStringLiteral("type"), m_defaultType);
      if (m_defaultType.isEmpty()) m_defaultType = QStringLiteral("plain");
      GetNodeText(child, m_defaultValue);
      m_defaultValue.replace(QStringLiteral("${system:product}"), QStringLiteral("PXT Rerori"));
      m_defaultValue.replace(QStringLiteral("${system:release}"), QStringLiteral("3.7.3"));
      if (m_defaultValue.isEmpty()) m_defaultType.clear();
    } else if (name == u"param") {
      QString key;
      GetNodeAttribute(child, QStringLiteral("name"), key);
      QString value;
      GetNodeText(child, value);
      // A param with an empty name or an empty value is dropped.
      if (!key.isEmpty() && !value.isEmpty()) m_params.insert(key, value);
    }
  }
  DetachNode();
  return true;
}

// The match is exact and case-sensitive; an empty or unknown type gives 0.
int CElement::GetDefaultKind() const {
  if (m_defaultType == u"plain") return 1;
  if (m_defaultType == u"sql") return 2;
  if (m_defaultType == u"ldap") return 3;
  if (m_defaultType == u"script") return 4;
  return 0;
}

bool CBinding::Load(uint32_t mask, const pxml::Node& node, int mode) {
  AttachNode(node);
  if (mask & 1) {
    // Mode 2 reads a single path attribute that SplitBindingPath divides into dataset and element
    // names; any other mode reads two separate attributes.
    if (mode == 2) {
      QString path;
      GetAttribute(QStringLiteral("path"), path);
      SplitBindingPath(path, m_datasetName, m_elementName);
    } else {
      GetAttribute(QStringLiteral("dataset"), m_datasetName);
      GetAttribute(QStringLiteral("element"), m_elementName);
    }
  }
  DetachNode();
  return true;
}

// Setting an element marks it bound and copies its name; null clears the name.
void CBinding::SetElement(CElement* element) {
  m_element = element;
  if (element) {
    element->SetBound(1);
    m_elementName = element->GetName();
  } else {
    m_elementName.clear();
  }
}

bool CDataset::Load(uint32_t, const pxml::Node& node, int mode) {
  AttachNode(node);
  GetAttribute(QStringLiteral("id"), m_id);
  GetAttribute(QStringLiteral("usage"), m_usage);
  QString name;
  for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
    if (name != u"element") continue;
    QString type;
    GetNodeAttribute(child, QStringLiteral("xsi:type"), type);
    // Elements without xsi:type are skipped. Each one is loaded with the full mask 0xffff whatever
    // mask this Load got.
    if (type.isEmpty()) continue;
    auto element = std::make_unique<CElement>();
    element->Load(0xffff, child, mode);
    // The key is taken before the move, since the pointer is empty afterwards.
    const QString key = element->GetName();
    m_elements.Add(key, std::move(element));
  }
  DetachNode();
  return true;
}

bool CModel::Load(uint32_t mask, const pxml::Node& node, int mode) {
  AttachNode(node);
  QString name;
  for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
    if (name != u"dataset") continue;
    auto dataset = std::make_unique<CDataset>();
    dataset->Load(mask, child, mode);
    // The id is copied before the move, for the same reason.
    const QString key = dataset->m_id;
    m_datasets.Add(key, std::move(dataset));
  }
  DetachNode();
  return true;
}

// Returns the first dataset in container order whose usage is "primary", otherwise the last one,
// or null when there are none. For example, usages "" and "secondary" give the second.
CDataset* CModel::GetPrimaryDataset() const {
  CDataset* last = nullptr;
  for (const auto& dataset : m_datasets) {
    if (dataset->m_usage == u"primary") return dataset.get();
    last = dataset.get();
  }
  return last;
}
