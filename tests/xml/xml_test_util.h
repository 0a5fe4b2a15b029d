// Helpers shared by the XML tests.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/xml.h"

namespace xmltest {

// A heap copy of text with its NUL and nothing after it, so that the sanitizer sees any read
// past the terminator.
inline std::unique_ptr<char[]> ExactCopy(std::string_view text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

// A one-line description of a tree: every node's type, name, value, attributes and children in
// order. Two trees are the same when their dumps are equal.
inline void DumpTo(std::string& out, const CXmlNode& node) {
  out += std::to_string(static_cast<int>(node.GetType()));
  out += ":" + node.GetName();
  if (!node.GetValue().empty()) out += "=[" + node.GetValue() + "]";
  for (int32_t i = 0; i < node.GetAttrCount(); ++i) {
    const CXmlAttr* a = node.GetAttrAt(i);
    out += " @" + a->GetName() + "=[" + a->GetValue() + "]";
  }
  if (node.GetChildCount() > 0) {
    out += " {";
    for (int32_t i = 0; i < node.GetChildCount(); ++i) {
      if (i > 0) out += ", ";
      DumpTo(out, *node.GetChildAt(i));
    }
    out += "}";
  }
}

inline std::string Dump(const CXmlNode& node) {
  std::string out;
  DumpTo(out, node);
  return out;
}

// Checks that every node's parent link names the node that holds it and that every node carries
// document as its document link.
inline bool LinksConsistent(const CXmlNode& node, const CXmlNode* document) {
  if (node.GetDocument() != document) return false;
  for (int32_t i = 0; i < node.GetChildCount(); ++i) {
    const CXmlNode* child = node.GetChildAt(i);
    if (child->GetParent() != &node || !LinksConsistent(*child, document)) return false;
  }
  for (int32_t i = 0; i < node.GetAttrCount(); ++i) {
    if (node.GetAttrAt(i)->GetParent() != &node) return false;
  }
  return true;
}

}  // namespace xmltest
