// A small XML document model held as 8-bit text (the ANSI code page, UTF-8 here): elements
// with attributes, declarations ("<?...?>"), comments, CDATA sections and a document node;
// a single-pass parser that works directly on NUL-terminated text; and the writer that turns a
// tree back into text.
//
// The parser is fed untrusted text (the descriptor of a content package), so every scan stops at
// the terminating NUL, element nesting is bounded, bytes are classified as unsigned values, and
// nothing it uses is shared between parses: the settings and the first-error record live in an
// XML_PARSE_INFO that the caller (or a CXmlDocument) owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Entities

struct XML_ENTITY {
  char character;        // the character that the reference stands for
  char reference[10];    // the reference with its '&' and ';', NUL-terminated
  int32_t referenceLength;
};

// An ordered table of entity rows. The table refers to the caller's rows (it does not copy
// them), so a table can be a compile-time constant; the rows must outlive the table.
class CXmlEntityTable {
public:
  constexpr CXmlEntityTable(const XML_ENTITY* rows, int32_t count) noexcept
      : m_rows(rows), m_count(count > 0 ? count : 0) {}

  int32_t GetCount() const noexcept { return m_rows != nullptr ? m_count : 0; }
  const XML_ENTITY* GetAt(int32_t index) const noexcept {
    return index >= 0 && index < GetCount() ? &m_rows[index] : nullptr;
  }

  // The first row whose character is c; null when none.
  const XML_ENTITY* FindByChar(char c) const noexcept;
  // The first row whose whole reference (its ';' included) stands at the start of text; null
  // when none or when text is null.
  const XML_ENTITY* FindByRef(const char* text) const noexcept;
  // The number of bytes of text that have a row (0 for a null text).
  int32_t CountEncodable(const char* text) const noexcept;

  // Replaces each reference of the table by its character. A null text gives "".
  std::string Decode(const char* text) const;
  // Buffer form: writes at most capacity bytes into buffer, the terminating NUL included
  // (nothing at all when capacity <= 0), and returns the number of text bytes written.
  int32_t Decode(const char* text, char* buffer, int32_t capacity) const noexcept;

  // Replaces each byte that has a row by its reference. A null text gives "".
  std::string Encode(const char* text) const;
  // Buffer form with the same capacity rule as Decode; a reference that does not fit ends the
  // output (it is never written in part).
  int32_t Encode(const char* text, char* buffer, int32_t capacity) const noexcept;

private:
  const XML_ENTITY* m_rows;
  int32_t m_count;
};

// The five predefined references: &amp; &quot; &apos; &lt; &gt;, in that order.
extern const CXmlEntityTable XmlDefaultEntityTable;

std::string XmlDecodeEntities(const char* text);
std::string XmlEncodeEntities(const char* text);

// ---------------------------------------------------------------------------------------------
// Scanning functions on NUL-terminated 8-bit text. A null position gives a null result. An
// escape character of 0 means "no escape character". No scan ever moves past the NUL.
//
// The text is in the ANSI code page, which is UTF-8 here: every delimiter these functions look
// for is ASCII and no ASCII byte occurs inside a multibyte character, so scanning byte by byte
// finds the same positions as scanning character by character.

// True for the white-space bytes of the C locale: space, \t, \n, \v, \f, \r.
constexpr bool XmlIsSpace(char c) noexcept {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= '\t' && u <= '\r');
}

const char* XmlSkipSpace(const char* position) noexcept;
// The first position holding c; an escape character makes the scan step over the byte after it.
// The end of the text when c is absent.
const char* XmlFindUnescaped(const char* position, char c, char escape) noexcept;
// The number of bytes of [start, end) left when each escape character is dropped and the byte
// after it kept (a doubled escape leaves one). An escape character in the last byte of the range
// is dropped; nothing at or after end, and nothing after the NUL, is read.
int32_t XmlCountUnescaped(char escape, const char* start, const char* end) noexcept;
// Copies exactly the XmlCountUnescaped bytes of the range to destination and adds a NUL;
// returns the position of that NUL.
char* XmlCopyUnescaped(char* destination, char escape, const char* start, const char* end) noexcept;
// The first position whose byte is in set. An escape character is passed over unless it directly
// follows a passed-over escape character; the byte after a passed-over escape character is tested
// like any other. The end of the text when none.
const char* XmlFindUnescapedOneOf(const char* position, const char* set, char escape) noexcept;
// 0 when the first n bytes of text (at most its length) equal the bytes at position compared
// without regard to ASCII case, an escape character at the position being skipped before each
// compared byte; non-zero otherwise.
int32_t XmlCompareNoCase(const char* position, const char* text, int32_t n, char escape) noexcept;
// The first position where XmlCompareNoCase gives 0, escape characters being passed over as in
// XmlFindUnescapedOneOf; the end of the text when none.
const char* XmlFindNoCase(const char* position, const char* text, int32_t n, char escape) noexcept;
const char* XmlFindStringNoCase(const char* position, const char* text, char escape) noexcept;
// Sets str from [start, end): with trim, white space is dropped at both ends; when the range is
// then empty, str is left as it was; otherwise escape characters are removed (when escape is not
// 0) as XmlCountUnescaped describes.
void XmlSetString(const char* start, const char* end, std::string& str, bool trim, char escape);
// True when s is empty once white space is trimmed from both ends.
bool XmlIsBlank(std::string_view s) noexcept;

// ---------------------------------------------------------------------------------------------
// Parse settings and the first-error record

enum XML_ERROR : int32_t {
  XML_ERROR_NONE = 0,
  XML_ERROR_EMPTY_TAG_OPEN = 1,      // "Element must be closed."
  XML_ERROR_CLOSE_TAG_MISSING = 2,   // "it must be closed with </%s>"
  XML_ERROR_CLOSE_TAG_MISMATCH = 3,  // "'<%s> ... </%s>' is not wel-formed."
  XML_ERROR_BAD_ATTRIBUTE = 4,       // "<%s> attribute has error "
  XML_ERROR_NESTING_TOO_DEEP = 5,    // "<%s> is nested too deeply."
};

// Elements nest at most this many levels (the outermost element is level 1); a deeper text fails
// with XML_ERROR_NESTING_TOO_DEEP instead of exhausting the stack.
inline constexpr int32_t XML_MAX_DEPTH = 256;

struct XML_PARSE_INFO {
  bool trim = false;            // trim white space from attribute values and element text
  bool decodeEntities = true;   // replace entity references in attribute values and element text
  const CXmlEntityTable* entities = &XmlDefaultEntityTable;  // decoding needs it set
  char escape = '\\';           // removed from values, the byte after it kept; 0: none
  bool forceParse = false;      // skip a close tag with another element's name
  // The first error; once recorded it is kept for the life of the object.
  bool errorFlag = false;
  int64_t errorOffset = -1;     // byte offset of the error in the text given to Load; -1: none
  int32_t errorCode = XML_ERROR_NONE;
  std::string errorMessage;
};

// The constructor's values, as a read-only prototype: parse with your own copy
// (XML_PARSE_INFO info = XmlDefaultParseInfo;), never with shared state.
extern const XML_PARSE_INFO XmlDefaultParseInfo;

// ---------------------------------------------------------------------------------------------
// Write options

struct XML_WRITE_OPTIONS {
  bool newline = true;          // each node on a new line ("\r\n") indented by depth tabs
  bool encodeEntities = true;   // values are written entity-encoded
  char quote = '"';             // encloses attribute values
  const CXmlEntityTable* entities = &XmlDefaultEntityTable;  // encoding needs it set
  // The escape character of the reader the markup is for (the parser's default): GetXml writes it
  // doubled in values and element text, so that a backslash in a value reads back as itself and
  // never protects a quote or '<' that ends the value. 0: written as it is.
  char escape = '\\';
  int32_t depth = 0;            // indentation level of the node written first
};

extern const XML_WRITE_OPTIONS XmlDefaultWriteOptions;

// ---------------------------------------------------------------------------------------------
// The document model

enum XML_NODE_TYPE : int32_t {
  XML_NODE_ELEMENT = 0,      // name: tag name; value: its text; attributes; children
  XML_NODE_DECLARATION = 1,  // name: the target after "<?"; attributes
  XML_NODE_COMMENT = 2,      // name "#COMMENT"; value: the text between "<!--" and "-->"
  XML_NODE_CDATA = 3,        // name "#CDATA"; value: the text between "<![CDATA[" and "]]>"
  XML_NODE_DOCUMENT = 4,     // empty name; children: declarations, comments and the root
};

class CXmlNode;
struct XmlParseContext;

class CXmlAttr {
public:
  CXmlAttr() = default;
  CXmlAttr(std::string_view name, std::string_view value) : m_name(name), m_value(value) {}
  CXmlAttr(const CXmlAttr&) = delete;
  CXmlAttr& operator=(const CXmlAttr&) = delete;

  const std::string& GetName() const noexcept { return m_name; }
  const std::string& GetValue() const noexcept { return m_value; }
  void SetName(std::string_view name);
  void SetValue(std::string_view value);
  // The node that holds the attribute; null while it is detached.
  CXmlNode* GetParent() const noexcept { return m_parent; }

  // name="value" followed by one blank, the value encoded when the options ask for it.
  std::string GetXml(const XML_WRITE_OPTIONS& options = XmlDefaultWriteOptions) const;

private:
  friend class CXmlNode;
  friend struct XmlParseContext;
  std::string m_name;
  std::string m_value;
  CXmlNode* m_parent = nullptr;
};

// A node owns its children and its attributes; deleting a node deletes its whole subtree. The
// parent link is set exactly while the node is in its parent's child list, and the document
// link of every node of a tree names the document that holds the tree (null when none).
// Pointers and value texts handed out stay valid until the tree is edited.
class CXmlNode {
public:
  CXmlNode() = default;
  ~CXmlNode();
  CXmlNode(const CXmlNode&) = delete;
  CXmlNode& operator=(const CXmlNode&) = delete;

  // Deletes every child (with its subtree) and every attribute; name, value, type and the links
  // stay.
  void Clear() noexcept;

  const std::string& GetName() const noexcept { return m_name; }
  const std::string& GetValue() const noexcept { return m_value; }
  XML_NODE_TYPE GetType() const noexcept { return m_type; }
  void SetName(std::string_view name);
  void SetValue(std::string_view value);
  void SetType(XML_NODE_TYPE type) noexcept { m_type = type; }
  CXmlNode* GetParent() const noexcept { return m_parent; }
  CXmlNode* GetDocument() const noexcept { return m_document; }

  // Navigation. Names are compared byte for byte (case-sensitive).
  int32_t GetChildCount() const noexcept { return static_cast<int32_t>(m_children.size()); }
  CXmlNode* GetChildAt(int32_t index) const noexcept;
  CXmlNode* FindChild(std::string_view name) const noexcept;
  const char* GetChildValue(std::string_view name) const noexcept;
  std::vector<CXmlNode*> GetChildren() const { return m_children; }
  std::vector<CXmlNode*> GetChildren(std::string_view name) const;
  std::string GetChildText(std::string_view name,
                           const XML_WRITE_OPTIONS& options = XmlDefaultWriteOptions) const;
  CXmlAttr* GetChildAttr(std::string_view childName, std::string_view attrName) const noexcept;
  const char* GetChildAttrValue(std::string_view childName, std::string_view attrName) const noexcept;
  // Depth-first, each node before its descendants; this node itself is not compared.
  CXmlNode* FindDescendant(std::string_view name) const;
  int32_t GetAttrCount() const noexcept { return static_cast<int32_t>(m_attributes.size()); }
  CXmlAttr* GetAttr(std::string_view name) const noexcept;
  const char* GetAttrValue(std::string_view name) const noexcept;
  CXmlAttr* GetAttrAt(int32_t index) const noexcept;
  std::vector<CXmlAttr*> GetAttrs(std::string_view name) const;

  // Editing.
  static CXmlNode* CreateNode(std::string_view name, std::string_view value);
  static CXmlAttr* CreateAttr(std::string_view name, std::string_view value);
  // Appends a detached node as last child and returns it; the node and its subtree take this
  // node's document. Refused (null returned, nothing changes, the caller keeps the node) for a
  // null node, a node that still has a parent, this node or one of its ancestors, and a
  // CXmlDocument.
  CXmlNode* AppendChild(CXmlNode* node);
  CXmlNode* AppendChild(std::string_view name, std::string_view value);
  // Appends a detached attribute; refused (null) for null or an attribute that has a parent.
  CXmlAttr* AppendAttr(CXmlAttr* attribute);
  CXmlAttr* AppendAttr(std::string_view name, std::string_view value);
  bool RemoveChild(CXmlNode* node) noexcept;
  bool RemoveAttr(CXmlAttr* attribute) noexcept;
  // Takes a child out of the list without deleting it: it becomes detached (no parent, no
  // document) and the caller owns it. Null when it is not a child.
  CXmlNode* DetachChild(CXmlNode* node);
  CXmlAttr* DetachAttr(CXmlAttr* attribute) noexcept;
  // Makes this node a copy of other's name, value, type and attributes (children dropped, not
  // copied). This node keeps its own place in its tree. Safe when other is this node (nothing
  // changes) or lies inside this node's subtree.
  void CopyNode(const CXmlNode* other);
  // CopyNode plus a copy of other's whole subtree; the same safety holds.
  void CopyBranch(const CXmlNode* other);
  // A new copy of other's branch appended as last child; null for a null other.
  CXmlNode* AppendBranch(const CXmlNode* other);

  // Parsing. Loads the element that starts at the first '<' of text into this node (its name,
  // value, attributes and children are replaced). Declarations, comments and CDATA sections met
  // inside an element become its children. Those in front of the element go elsewhere: comments
  // and CDATA sections to this node's parent (or, without one, its document), declarations to
  // its document; with neither they are passed over (a parentless node's case). Returns the
  // position after the element, or null on failure (no element, an error recorded in info, or a
  // text that ends inside a start tag).
  const char* Load(const char* text, XML_PARSE_INFO& info);
  // The same with the default settings; the error record is discarded.
  const char* Load(const char* text);

  // Output. The node and its subtree as XML text. A document begins with its first node, without
  // a line break. Constructs that could not hold their text are made safe: an element without a
  // name is left out with its subtree, a '-' in a comment that would form "--" or end the text is
  // followed by a blank, and a CDATA text holding "]]>" is split into two sections.
  std::string GetXml(const XML_WRITE_OPTIONS& options = XmlDefaultWriteOptions) const;
  // The text content: for an element, its children's text followed by its own value.
  std::string GetText(const XML_WRITE_OPTIONS& options = XmlDefaultWriteOptions) const;

protected:
  struct DocumentTag {};
  explicit CXmlNode(DocumentTag) noexcept;

private:
  friend struct XmlParseContext;
  bool IsAncestorOf(const CXmlNode* node) const noexcept;
  void SetDocumentOverSubtree(CXmlNode* document);
  void AdoptContent(CXmlNode& from);

  std::string m_name;
  std::string m_value;
  CXmlNode* m_parent = nullptr;
  std::vector<CXmlNode*> m_children;   // owned
  std::vector<CXmlAttr*> m_attributes; // owned
  XML_NODE_TYPE m_type = XML_NODE_ELEMENT;
  CXmlNode* m_document = nullptr;
  bool m_isDocumentObject = false;     // a CXmlDocument: never becomes anyone's child
};

// The document node: declarations, comments and one root element as children, and its own parse
// settings. The classes have no virtual destructor, so a document is always destroyed as a
// CXmlDocument (never deleted through a CXmlNode pointer); that is why no node accepts a document
// as its child.
class CXmlDocument : public CXmlNode {
public:
  CXmlDocument() noexcept : CXmlNode(DocumentTag{}) {}

  // The first child of type XML_NODE_ELEMENT; null when none.
  CXmlNode* GetRoot() const noexcept;
  XML_PARSE_INFO& GetParseInfo() noexcept { return m_parseInfo; }
  const XML_PARSE_INFO& GetParseInfo() const noexcept { return m_parseInfo; }

  // Replaces the document's children by the nodes of text: the declarations and comments before
  // the root element, the root, and the declarations and comments after it. With a null info the
  // document's own is used. Returns the position after them, or null when there is no root
  // element or its parse fails.
  const char* Load(const char* text, XML_PARSE_INFO* info = nullptr);

private:
  XML_PARSE_INFO m_parseInfo;
};
