// Output: a tree as XML text, and the text content of a node.
//
// The writer keeps its indentation depth to itself (the options are read, never changed), and
// walks the tree with an explicit stack. What it writes reads back as the same tree: element
// text is written after the element's children, where the parser, which keeps an element's first
// text run, finds it again.
#include "foundation/xml/xml.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

void AppendLineStart(std::string& out, int32_t depth) {
  out += "\r\n";
  if (depth > 0) out.append(static_cast<size_t>(depth), '\t');
}

// Appends value, entity-encoded when the options ask for it. In an attribute value the quote
// character is always written as its reference, so the value cannot end the attribute early.
// escape (not 0) is written doubled, for markup that a reader unescapes.
void AppendValue(std::string& out, std::string_view value, const XML_WRITE_OPTIONS& options,
                 bool attribute, char escape) {
  const CXmlEntityTable* table = options.encodeEntities ? options.entities : nullptr;
  for (char c : value) {
    const XML_ENTITY* row = table != nullptr ? table->FindByChar(c) : nullptr;
    if (escape != '\0' && c == escape) {
      out.push_back(c);
      out.push_back(c);
    } else if (row != nullptr) {
      out.append(row->reference, static_cast<size_t>(row->referenceLength));
    } else if (attribute && c == options.quote && c == '"') {
      out += "&quot;";
    } else if (attribute && c == options.quote && c == '\'') {
      out += "&apos;";
    } else {
      out.push_back(c);
    }
  }
}

// A comment may not hold "--" nor end with '-': a blank is put after such a '-'.
void AppendCommentText(std::string& out, std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    out.push_back(value[i]);
    if (value[i] == '-' && (i + 1 == value.size() || value[i + 1] == '-')) out.push_back(' ');
  }
}

// A CDATA section may not hold "]]>": it is split into two sections between "]]" and ">".
void AppendCdata(std::string& out, std::string_view value) {
  out += "<![CDATA[";
  size_t from = 0;
  for (size_t at = value.find("]]>"); at != std::string_view::npos; at = value.find("]]>", from)) {
    out.append(value.substr(from, at + 2 - from));
    out += "]]><![CDATA[";
    from = at + 2;
  }
  out.append(value.substr(from));
  out += "]]>";
}

bool IsElement(const CXmlNode& node) {
  const XML_NODE_TYPE type = node.GetType();
  return type != XML_NODE_DECLARATION && type != XML_NODE_COMMENT && type != XML_NODE_CDATA &&
         type != XML_NODE_DOCUMENT;
}

void AppendAttributes(std::string& out, const CXmlNode& node, const XML_WRITE_OPTIONS& options) {
  if (node.GetAttrCount() == 0) return;
  out.push_back(' ');
  for (int32_t i = 0; i < node.GetAttrCount(); ++i) out += node.GetAttrAt(i)->GetXml(options);
}

}  // namespace

std::string CXmlAttr::GetXml(const XML_WRITE_OPTIONS& options) const {
  std::string out = m_name;
  out.push_back('=');
  out.push_back(options.quote);
  AppendValue(out, m_value, options, true, options.escape);
  out.push_back(options.quote);
  out.push_back(' ');
  return out;
}

std::string CXmlNode::GetXml(const XML_WRITE_OPTIONS& options) const {
  std::string out;
  struct Frame {
    const CXmlNode* node;
    int32_t next;        // the next child to write
    int32_t depth;       // the node's own depth
    int32_t childDepth;  // the depth its children are written at
  };
  std::vector<Frame> stack;

  // Writes the start of a node; returns true when its children and end follow.
  auto open = [&](const CXmlNode& node, int32_t depth, bool lineStart) -> bool {
    const XML_NODE_TYPE type = node.GetType();
    if (type == XML_NODE_DOCUMENT) return true;  // a document starts with its first node
    if (IsElement(node) && node.GetName().empty()) return false;  // cannot be written
    if (options.newline && lineStart) AppendLineStart(out, depth);
    switch (type) {
      case XML_NODE_DECLARATION:
        out += "<?";
        out += node.GetName();
        AppendAttributes(out, node, options);
        out += "?>";
        return false;
      case XML_NODE_COMMENT:
        out += "<!--";
        AppendCommentText(out, node.GetValue());
        out += "-->";
        return false;
      case XML_NODE_CDATA:
        AppendCdata(out, node.GetValue());
        return false;
      default:
        out.push_back('<');
        out += node.GetName();
        AppendAttributes(out, node, options);
        if (node.GetChildCount() == 0 && node.GetValue().empty()) {
          out += "/>";
          return false;
        }
        out.push_back('>');
        return true;
    }
  };
  auto close = [&](const Frame& frame) {
    const CXmlNode& node = *frame.node;
    if (node.GetType() == XML_NODE_DOCUMENT) return;
    const bool lines = options.newline && node.GetChildCount() > 0;
    if (!node.GetValue().empty()) {
      if (lines) AppendLineStart(out, frame.childDepth);
      AppendValue(out, node.GetValue(), options, false, options.escape);
    }
    if (lines) AppendLineStart(out, frame.depth);
    out += "</";
    out += node.GetName();
    out.push_back('>');
  };
  auto push = [&](const CXmlNode& node, int32_t depth) {
    const bool element = node.GetType() != XML_NODE_DOCUMENT;
    const bool raise = element && options.newline && node.GetChildCount() > 0 && depth < INT32_MAX;
    const int32_t childDepth = raise ? depth + 1 : depth;
    stack.push_back(Frame{&node, 0, depth, childDepth});
  };

  if (!open(*this, options.depth, true)) return out;
  push(*this, options.depth);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node->GetChildCount()) {
      close(frame);
      stack.pop_back();
      continue;
    }
    const CXmlNode& child = *frame.node->GetChildAt(frame.next);
    // No line break before the first node of a document at depth 0: the text then begins with
    // the XML declaration, which must stand at its very start.
    const bool lineStart = !(frame.node->GetType() == XML_NODE_DOCUMENT && frame.next == 0 &&
                             frame.childDepth == 0);
    ++frame.next;
    const int32_t depth = frame.childDepth;
    if (open(child, depth, lineStart)) push(child, depth);
  }
  return out;
}

std::string CXmlNode::GetText(const XML_WRITE_OPTIONS& options) const {
  std::string out;
  struct Frame {
    const CXmlNode* node;
    int32_t next;
  };
  std::vector<Frame> stack{Frame{this, 0}};
  while (!stack.empty()) {
    Frame& frame = stack.back();
    const CXmlNode& node = *frame.node;
    const XML_NODE_TYPE type = node.GetType();
    if (type == XML_NODE_DECLARATION || type == XML_NODE_COMMENT) {
      stack.pop_back();
      continue;
    }
    if (type == XML_NODE_CDATA) {
      out += node.GetValue();
      stack.pop_back();
      continue;
    }
    if (frame.next < node.GetChildCount()) {
      const CXmlNode* child = node.GetChildAt(frame.next++);
      stack.push_back(Frame{child, 0});
      continue;
    }
    if (type != XML_NODE_DOCUMENT) AppendValue(out, node.GetValue(), options, false, '\0');  // text, not markup
    stack.pop_back();
  }
  return out;
}
