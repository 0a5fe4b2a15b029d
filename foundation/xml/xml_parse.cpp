// The parser: one forward pass over NUL-terminated text, one recursion per element.
//
// Readings worth knowing:
// - A backslash always protects '<' and the quote characters in the searches for element text
//   and attribute values, whatever escape character the settings hold; the escape character of
//   the settings is what is removed from values (a doubled one leaves one).
// - Attribute values may be double-quoted, single-quoted or unquoted (an unquoted value ends at
//   white space, '>' or "/>"); an attribute name followed by white space and no '=' has an empty
//   value.
// - An element keeps its first non-blank text run; later runs are skipped.
// - There are no document type declarations: "<!DOCTYPE ...>" is read as an element named
//   "!DOCTYPE" (its words as valueless attributes), so a document that has one fails or reads as
//   a different tree. The descriptors this parser is for carry none.
// - Declarations, comments and CDATA sections inside an element become its children; those
//   around the outermost element go to the node's parent (comments, CDATA) or document.
// - A text that ends inside an element closes it and its open ancestors without an error; a text
//   that ends inside a start tag fails without an error record.
#include "foundation/xml/xml.h"
#include "foundation/xml/xml_internal.h"

#include <memory>
#include <string>
#include <string_view>

namespace {

// Where an element load ended.
struct LoadResult {
  const char* position = nullptr;  // the next byte to read
  bool failed = false;             // the whole parse fails
  bool noElement = false;          // no '<' was left: position is the end of the text
};

LoadResult Failed() { return LoadResult{nullptr, true, false}; }

bool StartsWithNoCase(const char* p, const char* text, int32_t n) {
  return XmlCompareNoCase(p, text, n, '\0') == 0;
}

// The first byte of the text at or after p that can end an unquoted attribute value: white
// space, '>', or a '/' directly followed by '>'.
const char* FindUnquotedEnd(const char* p) {
  while (true) {
    p = XmlFindUnescapedOneOf(p, " \t\n\v\f\r>/", '\\');
    if (*p != '/' || p[1] == '>') return p;
    ++p;
  }
}

}  // namespace

struct XmlParseContext {
  XML_PARSE_INFO& info;
  const char* base;  // the text given to Load: error positions are offsets into it

  void Record(const char* at, int32_t code, std::string message) {
    if (info.errorFlag) return;
    info.errorFlag = true;
    info.errorOffset = at != nullptr ? static_cast<int64_t>(at - base) : -1;
    info.errorCode = code;
    info.errorMessage = std::move(message);
  }

  void SetValue(std::string& value, const char* start, const char* end) {
    XmlSetString(start, end, value, info.trim, info.escape);
    if (info.decodeEntities && info.entities != nullptr && !value.empty()) {
      value = info.entities->Decode(value.c_str());
    }
  }

  static void Attach(CXmlNode& target, std::unique_ptr<CXmlNode> node) {
    node->m_parent = &target;
    node->m_document = target.m_document;
    target.m_children.push_back(node.get());
    node.release();
  }

  static void Attach(CXmlNode& target, std::unique_ptr<CXmlAttr> attr) {
    attr->m_parent = &target;
    target.m_attributes.push_back(attr.get());
    attr.release();
  }

  // The attributes of a start tag from p. Without a limit it returns at the '>' or '/' that ends
  // the tag, the end of the text, or null after recording an error. With a limit (a
  // declaration, limit being its "?>") everything stops at the limit and nothing is an error.
  const char* LoadAttributes(CXmlNode& node, const char* p, const char* limit) {
    while (*p != '\0' && (limit == nullptr || p < limit)) {
      p = XmlSkipSpace(p);
      if (limit != nullptr) {
        if (p >= limit) return limit;
      } else if (*p == '>' || *p == '/') {
        return p;
      }
      if (*p == '\0') break;

      const char* nameStart = p;
      while (*p != '\0' && !XmlIsSpace(*p) && *p != '=' &&
             (limit != nullptr ? p < limit : (*p != '>' && *p != '/'))) {
        ++p;
      }
      if (p == nameStart) {
        if (limit != nullptr) return limit;  // a stray '=' in a declaration ends its attributes
      }
      if (limit == nullptr && (p == nameStart || *p == '\0' || *p == '>' || *p == '/')) {
        Record(nameStart, XML_ERROR_BAD_ATTRIBUTE, "<" + node.m_name + "> attribute has error ");
        return nullptr;
      }
      auto attr = std::make_unique<CXmlAttr>();
      attr->m_name.assign(nameStart, static_cast<size_t>(p - nameStart));
      CXmlAttr& a = *attr;
      Attach(node, std::move(attr));

      p = XmlSkipSpace(p);
      if (*p != '=' || (limit != nullptr && p >= limit)) continue;  // no value
      p = XmlSkipSpace(p + 1);
      if (limit != nullptr && p >= limit) return limit;

      const char* start;
      const char* end;
      const bool quoted = *p == '"' || *p == '\'';
      if (quoted) {
        start = p + 1;
        end = XmlFindUnescaped(start, *p, '\\');
      } else {
        start = p;
        end = FindUnquotedEnd(p);
      }
      if (limit != nullptr && end > limit) end = limit;
      SetValue(a.m_value, start, end);
      p = end;
      if (quoted && *p == start[-1] && (limit == nullptr || p < limit)) ++p;
    }
    return p;
  }

  // Where the sections met at a node go: inside an element (the node is being loaded as a child
  // of an element) they become that element's children.
  static bool InsideElement(const CXmlNode& node) {
    return node.m_parent != nullptr && node.m_parent->m_type != XML_NODE_DOCUMENT;
  }

  // "<?target attributes?>" at p; returns the position after it.
  const char* LoadDeclaration(CXmlNode& node, const char* p) {
    const char* body = p + 2;
    const char* after = nullptr;
    const char* close = XmlFindNoCaseEnd(body, "?>", 2, info.escape, &after);
    CXmlNode* target = InsideElement(node) ? node.m_parent : node.m_document;
    if (target != nullptr) {
      auto decl = std::make_unique<CXmlNode>();
      decl->m_type = XML_NODE_DECLARATION;
      decl->m_document = target->m_document;
      const char* nameEnd = body;
      while (nameEnd < close && !XmlIsSpace(*nameEnd) && *nameEnd != '?' && *nameEnd != '>') ++nameEnd;
      decl->m_name.assign(body, static_cast<size_t>(nameEnd - body));
      LoadAttributes(*decl, nameEnd, close);
      Attach(*target, std::move(decl));
    }
    return after;
  }

  // A comment or CDATA section at p; returns the position after it.
  const char* LoadSection(CXmlNode& node, const char* p, XML_NODE_TYPE type) {
    const bool comment = type == XML_NODE_COMMENT;
    const char* body = p + (comment ? 4 : 9);
    const char* after = nullptr;
    const char* close = XmlFindNoCaseEnd(body, comment ? "-->" : "]]>", 3, info.escape, &after);
    CXmlNode* target = node.m_parent != nullptr ? node.m_parent : node.m_document;
    if (target != nullptr) {
      auto section = std::make_unique<CXmlNode>();
      section->m_type = type;
      section->m_name = comment ? "#COMMENT" : "#CDATA";
      section->m_value.assign(body, static_cast<size_t>(close - body));
      Attach(*target, std::move(section));
    }
    return after;
  }

  // The declarations, comments and CDATA sections at p. Inside an element one section is read
  // and *stop is set, so that the element's own loop goes on after it; elsewhere they are read
  // until none follows. Returns the position after them (after white space unless stopped).
  const char* LoadSpecial(CXmlNode& node, const char* p, bool* stop) {
    *stop = false;
    const bool inside = InsideElement(node);
    bool consumed = true;
    while (consumed) {
      consumed = false;
      p = XmlSkipSpace(p);
      if (StartsWithNoCase(p, "<?", 2)) {
        p = LoadDeclaration(node, p);
        consumed = true;
        if (inside) break;
      }
      p = XmlSkipSpace(p);
      if (StartsWithNoCase(p, "<!--", 4)) {
        p = LoadSection(node, p, XML_NODE_COMMENT);
        consumed = true;
        if (inside) break;
      }
      p = XmlSkipSpace(p);
      if (StartsWithNoCase(p, "<![CDATA[", 9)) {
        p = LoadSection(node, p, XML_NODE_CDATA);
        consumed = true;
        if (inside) break;
      }
    }
    *stop = inside && consumed;
    return p;
  }

  // Loads the element at the first '<' from p into node (level: its nesting level, the outermost
  // element being 1).
  LoadResult LoadElement(CXmlNode& node, const char* p, int32_t level) {
    node.Clear();
    node.m_name.clear();
    node.m_value.clear();

    // Find the start tag, reading the sections in front of it.
    while (true) {
      p = XmlFindUnescaped(p, '<', '\\');
      if (*p == '\0') return LoadResult{p, false, true};
      if (p[1] == '/') return LoadResult{p, false, false};  // a close tag: the caller's
      bool stop = false;
      const char* q = LoadSpecial(node, p, &stop);
      if (stop) return LoadResult{q, false, false};
      if (q == p) break;
      p = q;
    }

    const char* nameEnd = p + 1;
    while (*nameEnd != '\0' && !XmlIsSpace(*nameEnd) && *nameEnd != '/' && *nameEnd != '>') ++nameEnd;
    node.m_name.assign(p + 1, static_cast<size_t>(nameEnd - (p + 1)));
    if (level > XML_MAX_DEPTH) {
      Record(p, XML_ERROR_NESTING_TOO_DEEP, "<" + node.m_name + "> is nested too deeply.");
      return Failed();
    }

    p = LoadAttributes(node, nameEnd, nullptr);
    if (p == nullptr) return Failed();
    if (*p == '/') {
      if (p[1] == '>') return LoadResult{p + 2, false, false};
      Record(p + 1, XML_ERROR_EMPTY_TAG_OPEN, "Element must be closed.");
      return Failed();
    }
    if (*p != '>') return Failed();  // the text ends inside the start tag

    // The element's first text run.
    bool valueBlank = XmlIsBlank(node.m_value);
    if (valueBlank) {
      const char* end = XmlFindUnescaped(p + 1, '<', '\\');
      SetValue(node.m_value, p + 1, end);
      valueBlank = XmlIsBlank(node.m_value);
      p = end;
    }

    // Content: children, sections, the close tag.
    while (*p != '\0') {
      auto child = std::make_unique<CXmlNode>();
      child->m_parent = &node;
      child->m_document = node.m_document;
      const LoadResult r = LoadElement(*child, p, level + 1);
      if (r.failed) return r;
      if (!child->m_name.empty()) {
        node.m_children.push_back(child.get());
        child.release();
      }
      p = r.position;
      if (r.noElement) break;

      if (p[0] == '<' && p[1] == '/') {
        const char* closeName = XmlSkipSpace(p + 2);
        const char* closeEnd = closeName;
        while (*closeEnd != '\0' && !XmlIsSpace(*closeEnd) && *closeEnd != '>') ++closeEnd;
        const char* gt = XmlSkipSpace(closeEnd);
        if (*gt != '>') {
          Record(gt, XML_ERROR_CLOSE_TAG_MISSING, "it must be closed with </" + node.m_name + ">");
          return Failed();
        }
        const std::string_view found(closeName, static_cast<size_t>(closeEnd - closeName));
        p = gt + 1;
        if (found == node.m_name) return LoadResult{p, false, false};
        if (!info.forceParse) {
          Record(p, XML_ERROR_CLOSE_TAG_MISMATCH,
                 "'<" + node.m_name + "> ... </" + std::string(found) + ">' is not wel-formed.");
          return Failed();
        }
        continue;  // a stray close tag is skipped
      }
      if (valueBlank && *p != '<' && *p != '\0') {
        const char* end = XmlFindUnescaped(p, '<', '\\');
        SetValue(node.m_value, p, end);
        valueBlank = XmlIsBlank(node.m_value);
        p = end;
      }
    }
    return LoadResult{p, false, false};  // never closed: ends at the end of the text
  }

  // A document: the sections before the root element, the root, and the sections after it.
  const char* LoadDocument(CXmlNode& document, const char* text) {
    document.Clear();
    auto root = std::make_unique<CXmlNode>();
    root->m_parent = &document;
    root->m_document = document.m_document;
    const LoadResult r = LoadElement(*root, text, 1);
    if (r.failed || r.noElement || root->m_name.empty()) return nullptr;
    CXmlNode& rootRef = *root;
    Attach(document, std::move(root));
    bool stop = false;
    return LoadSpecial(rootRef, r.position, &stop);
  }
};

const char* CXmlNode::Load(const char* text, XML_PARSE_INFO& info) {
  if (text == nullptr) return nullptr;
  XmlParseContext context{info, text};
  const LoadResult r = context.LoadElement(*this, text, 1);
  return r.failed || r.noElement ? nullptr : r.position;
}

const char* CXmlNode::Load(const char* text) {
  XML_PARSE_INFO info;
  return Load(text, info);
}

const char* CXmlDocument::Load(const char* text, XML_PARSE_INFO* info) {
  if (info == nullptr) info = &m_parseInfo;
  if (text == nullptr) return nullptr;
  XmlParseContext context{*info, text};
  return context.LoadDocument(*this, text);
}
