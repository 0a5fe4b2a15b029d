// The document model: ownership, navigation and the tree operations.
//
// Every walk over a subtree here is iterative, so a tree built by hand to any depth can be
// freed, searched and copied without exhausting the stack.
#include "foundation/xml/xml.h"

#include <algorithm>
#include <memory>
#include <utility>

CXmlNode::CXmlNode(DocumentTag) noexcept
    : m_type(XML_NODE_DOCUMENT), m_document(this), m_isDocumentObject(true) {}

CXmlNode::~CXmlNode() { Clear(); }

void CXmlNode::SetName(std::string_view name) { m_name.assign(name); }
void CXmlNode::SetValue(std::string_view value) { m_value.assign(value); }
void CXmlAttr::SetName(std::string_view name) { m_name.assign(name); }
void CXmlAttr::SetValue(std::string_view value) { m_value.assign(value); }

void CXmlNode::Clear() noexcept {
  for (CXmlAttr* attr : m_attributes) delete attr;
  m_attributes.clear();
  // Post-order without recursion or memory: go down to a last child that has no children, free
  // it, and continue from its parent. A parent link always names the node whose list holds it.
  CXmlNode* node = this;
  while (true) {
    if (!node->m_children.empty()) {
      node = node->m_children.back();
      continue;
    }
    if (node == this) break;
    CXmlNode* owner = node->m_parent;
    owner->m_children.pop_back();
    delete node;  // childless now: its destructor frees only its attributes
    node = owner;
  }
}

// ---------------------------------------------------------------------------------------------
// Navigation

CXmlNode* CXmlNode::GetChildAt(int32_t index) const noexcept {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)];
}

CXmlNode* CXmlNode::FindChild(std::string_view name) const noexcept {
  for (CXmlNode* child : m_children) {
    if (child->m_name == name) return child;
  }
  return nullptr;
}

const char* CXmlNode::GetChildValue(std::string_view name) const noexcept {
  const CXmlNode* child = FindChild(name);
  return child != nullptr ? child->m_value.c_str() : nullptr;
}

std::vector<CXmlNode*> CXmlNode::GetChildren(std::string_view name) const {
  std::vector<CXmlNode*> result;
  for (CXmlNode* child : m_children) {
    if (child->m_name == name) result.push_back(child);
  }
  return result;
}

std::string CXmlNode::GetChildText(std::string_view name, const XML_WRITE_OPTIONS& options) const {
  const CXmlNode* child = FindChild(name);
  return child != nullptr ? child->GetText(options) : std::string();
}

CXmlAttr* CXmlNode::GetChildAttr(std::string_view childName, std::string_view attrName) const noexcept {
  const CXmlNode* child = FindChild(childName);
  return child != nullptr ? child->GetAttr(attrName) : nullptr;
}

const char* CXmlNode::GetChildAttrValue(std::string_view childName,
                                        std::string_view attrName) const noexcept {
  const CXmlAttr* attr = GetChildAttr(childName, attrName);
  return attr != nullptr ? attr->m_value.c_str() : nullptr;
}

CXmlNode* CXmlNode::FindDescendant(std::string_view name) const {
  // Pre-order: the stack holds the children still to visit, the next one on top.
  std::vector<CXmlNode*> stack(m_children.rbegin(), m_children.rend());
  while (!stack.empty()) {
    CXmlNode* node = stack.back();
    stack.pop_back();
    if (node->m_name == name) return node;
    stack.insert(stack.end(), node->m_children.rbegin(), node->m_children.rend());
  }
  return nullptr;
}

CXmlAttr* CXmlNode::GetAttr(std::string_view name) const noexcept {
  for (CXmlAttr* attr : m_attributes) {
    if (attr->m_name == name) return attr;
  }
  return nullptr;
}

const char* CXmlNode::GetAttrValue(std::string_view name) const noexcept {
  const CXmlAttr* attr = GetAttr(name);
  return attr != nullptr ? attr->m_value.c_str() : nullptr;
}

CXmlAttr* CXmlNode::GetAttrAt(int32_t index) const noexcept {
  if (index < 0 || index >= GetAttrCount()) return nullptr;
  return m_attributes[static_cast<size_t>(index)];
}

std::vector<CXmlAttr*> CXmlNode::GetAttrs(std::string_view name) const {
  std::vector<CXmlAttr*> result;
  for (CXmlAttr* attr : m_attributes) {
    if (attr->m_name == name) result.push_back(attr);
  }
  return result;
}

CXmlNode* CXmlDocument::GetRoot() const noexcept {
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    CXmlNode* child = GetChildAt(i);
    if (child->GetType() == XML_NODE_ELEMENT) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Editing

CXmlNode* CXmlNode::CreateNode(std::string_view name, std::string_view value) {
  auto node = std::make_unique<CXmlNode>();
  node->m_name = name;
  node->m_value = value;
  return node.release();
}

CXmlAttr* CXmlNode::CreateAttr(std::string_view name, std::string_view value) {
  return new CXmlAttr(name, value);
}

bool CXmlNode::IsAncestorOf(const CXmlNode* node) const noexcept {
  for (const CXmlNode* p = node != nullptr ? node->m_parent : nullptr; p != nullptr; p = p->m_parent) {
    if (p == this) return true;
  }
  return false;
}

void CXmlNode::SetDocumentOverSubtree(CXmlNode* document) {
  std::vector<CXmlNode*> stack{this};
  while (!stack.empty()) {
    CXmlNode* node = stack.back();
    stack.pop_back();
    node->m_document = document;
    stack.insert(stack.end(), node->m_children.begin(), node->m_children.end());
  }
}

CXmlNode* CXmlNode::AppendChild(CXmlNode* node) {
  // Only a node with children can be an ancestor: appending a new leaf costs no walk.
  if (node == nullptr || node == this || node->m_parent != nullptr || node->m_isDocumentObject ||
      (!node->m_children.empty() && node->IsAncestorOf(this))) {
    return nullptr;
  }
  m_children.push_back(node);
  node->m_parent = this;
  node->SetDocumentOverSubtree(m_document);
  return node;
}

CXmlNode* CXmlNode::AppendChild(std::string_view name, std::string_view value) {
  std::unique_ptr<CXmlNode> node(CreateNode(name, value));
  AppendChild(node.get());
  return node.release();
}

CXmlAttr* CXmlNode::AppendAttr(CXmlAttr* attribute) {
  if (attribute == nullptr || attribute->m_parent != nullptr) return nullptr;
  m_attributes.push_back(attribute);
  attribute->m_parent = this;
  return attribute;
}

CXmlAttr* CXmlNode::AppendAttr(std::string_view name, std::string_view value) {
  std::unique_ptr<CXmlAttr> attr(CreateAttr(name, value));
  AppendAttr(attr.get());
  return attr.release();
}

bool CXmlNode::RemoveChild(CXmlNode* node) noexcept {
  auto it = std::find(m_children.begin(), m_children.end(), node);
  if (node == nullptr || it == m_children.end()) return false;
  m_children.erase(it);
  node->m_parent = nullptr;
  delete node;
  return true;
}

bool CXmlNode::RemoveAttr(CXmlAttr* attribute) noexcept {
  CXmlAttr* attr = DetachAttr(attribute);
  delete attr;
  return attr != nullptr;
}

CXmlNode* CXmlNode::DetachChild(CXmlNode* node) {
  auto it = std::find(m_children.begin(), m_children.end(), node);
  if (node == nullptr || it == m_children.end()) return nullptr;
  m_children.erase(it);
  node->m_parent = nullptr;
  node->SetDocumentOverSubtree(nullptr);
  return node;
}

CXmlAttr* CXmlNode::DetachAttr(CXmlAttr* attribute) noexcept {
  auto it = std::find(m_attributes.begin(), m_attributes.end(), attribute);
  if (attribute == nullptr || it == m_attributes.end()) return nullptr;
  m_attributes.erase(it);
  attribute->m_parent = nullptr;
  return attribute;
}

// Replaces this node's name, value, type, attributes and children by those of from (a detached
// scratch node), keeping this node's own links; from is left empty.
void CXmlNode::AdoptContent(CXmlNode& from) {
  Clear();
  m_name.swap(from.m_name);
  m_value.swap(from.m_value);
  m_type = from.m_type;
  m_attributes.swap(from.m_attributes);
  for (CXmlAttr* attr : m_attributes) attr->m_parent = this;
  m_children.swap(from.m_children);
  for (CXmlNode* child : m_children) {
    child->m_parent = this;
    child->SetDocumentOverSubtree(m_document);
  }
}

namespace {

// Copies other's name, value, type and attributes into a fresh detached node.
std::unique_ptr<CXmlNode> ShallowCopy(const CXmlNode& other) {
  auto copy = std::unique_ptr<CXmlNode>(CXmlNode::CreateNode(other.GetName(), other.GetValue()));
  copy->SetType(other.GetType());
  for (int32_t i = 0; i < other.GetAttrCount(); ++i) {
    const CXmlAttr* attr = other.GetAttrAt(i);
    copy->AppendAttr(attr->GetName(), attr->GetValue());
  }
  return copy;
}

}  // namespace

// The copies are built in scratch nodes first and only then moved into this node, so a source
// that is this node itself, or lies inside the subtree that Clear frees, is read in full before
// anything is freed.
void CXmlNode::CopyNode(const CXmlNode* other) {
  if (other == nullptr || other == this) return;
  std::unique_ptr<CXmlNode> copy = ShallowCopy(*other);
  AdoptContent(*copy);
}

void CXmlNode::CopyBranch(const CXmlNode* other) {
  if (other == nullptr || other == this) return;
  std::unique_ptr<CXmlNode> top = ShallowCopy(*other);
  std::vector<std::pair<const CXmlNode*, CXmlNode*>> stack{{other, top.get()}};
  while (!stack.empty()) {
    auto [source, target] = stack.back();
    stack.pop_back();
    for (int32_t i = 0; i < source->GetChildCount(); ++i) {
      const CXmlNode* child = source->GetChildAt(i);
      std::unique_ptr<CXmlNode> copy = ShallowCopy(*child);
      CXmlNode* appended = target->AppendChild(copy.get());
      copy.release();
      stack.emplace_back(child, appended);
    }
  }
  AdoptContent(*top);
}

CXmlNode* CXmlNode::AppendBranch(const CXmlNode* other) {
  if (other == nullptr) return nullptr;
  auto node = std::make_unique<CXmlNode>();
  node->CopyBranch(other);
  AppendChild(node.get());
  return node.release();
}
