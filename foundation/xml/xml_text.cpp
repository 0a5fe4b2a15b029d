// Entity table and the scanning functions the parser is built from.
#include "foundation/xml/xml.h"
#include "foundation/xml/xml_internal.h"

#include <cstring>

namespace {

constexpr XML_ENTITY kDefaultEntityRows[] = {
    {'&', "&amp;", 5}, {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'<', "&lt;", 4}, {'>', "&gt;", 4},
};

constexpr char AsciiLower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the row's whole reference stands at text (which is NUL-terminated: a mismatch at
// the NUL ends the comparison, so nothing past it is read).
bool ReferenceAt(const XML_ENTITY& row, const char* text) noexcept {
  for (int32_t i = 0; i < row.referenceLength; ++i) {
    if (row.reference[i] == '\0' || text[i] != row.reference[i]) return false;
  }
  return row.referenceLength > 0;
}

// The unescaping walk shared by XmlCountUnescaped and XmlCopyUnescaped, so that the buffer the
// first sizes is exactly the buffer the second fills.
template <typename Sink>
void WalkUnescaped(char escape, const char* start, const char* end, Sink&& sink) noexcept {
  if (start == nullptr || end == nullptr) return;
  for (const char* p = start; p < end && *p != '\0'; ++p) {
    if (escape != '\0' && *p == escape) {
      ++p;  // drop the escape, keep the byte after it
      if (p >= end || *p == '\0') break;
    }
    sink(*p);
  }
}

// Matches text (n bytes, at most its length) at position without regard to ASCII case, skipping
// one escape character at the position before each compared byte. On a match, *matchEnd is the
// position after the last matched byte.
bool MatchNoCase(const char* position, const char* text, int32_t n, char escape,
                 const char** matchEnd) noexcept {
  if (position == nullptr || text == nullptr) return false;
  const char* p = position;
  for (int32_t i = 0; i < n && text[i] != '\0'; ++i) {
    if (escape != '\0' && *p == escape) ++p;
    if (*p == '\0' || AsciiLower(*p) != AsciiLower(text[i])) return false;
    ++p;
  }
  if (matchEnd != nullptr) *matchEnd = p;
  return true;
}

// The first position from position on, not after an escape character, where found(p) holds;
// the terminating zero when there is none. An escape character itself is never tested.
template <class Found>
const char* FindUnescaped(const char* position, char escape, Found&& found) noexcept {
  bool afterEscape = false;
  const char* p = position;
  for (; *p != '\0'; ++p) {
    if (escape != '\0' && *p == escape && !afterEscape) {
      afterEscape = true;
      continue;
    }
    afterEscape = false;
    if (found(p)) return p;
  }
  return p;
}

}  // namespace

constinit const CXmlEntityTable XmlDefaultEntityTable(
    kDefaultEntityRows, static_cast<int32_t>(sizeof kDefaultEntityRows / sizeof kDefaultEntityRows[0]));

// Nothing in the module parses with this object itself (a parse always writes into a
// caller's own copy), so its initialisation order does not matter.
const XML_PARSE_INFO XmlDefaultParseInfo{};

constinit const XML_WRITE_OPTIONS XmlDefaultWriteOptions{};

// ---------------------------------------------------------------------------------------------
// CXmlEntityTable

const XML_ENTITY* CXmlEntityTable::FindByChar(char c) const noexcept {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    if (m_rows[i].character == c) return &m_rows[i];
  }
  return nullptr;
}

const XML_ENTITY* CXmlEntityTable::FindByRef(const char* text) const noexcept {
  if (text == nullptr) return nullptr;
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    if (ReferenceAt(m_rows[i], text)) return &m_rows[i];
  }
  return nullptr;
}

int32_t CXmlEntityTable::CountEncodable(const char* text) const noexcept {
  int32_t count = 0;
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (FindByChar(*p) != nullptr) ++count;
  }
  return count;
}

std::string CXmlEntityTable::Decode(const char* text) const {
  std::string out;
  if (text == nullptr) return out;
  const char* p = text;
  while (*p != '\0') {
    if (*p == '&') {
      if (const XML_ENTITY* row = FindByRef(p)) {
        out.push_back(row->character);
        p += row->referenceLength;
        continue;
      }
    }
    out.push_back(*p++);
  }
  return out;
}

int32_t CXmlEntityTable::Decode(const char* text, char* buffer, int32_t capacity) const noexcept {
  if (buffer == nullptr || capacity <= 0) return 0;
  int32_t written = 0;
  if (text != nullptr) {
    const char* p = text;
    while (*p != '\0' && written < capacity - 1) {
      const XML_ENTITY* row = *p == '&' ? FindByRef(p) : nullptr;
      if (row != nullptr) {
        buffer[written++] = row->character;
        p += row->referenceLength;
      } else {
        buffer[written++] = *p++;
      }
    }
  }
  buffer[written] = '\0';
  return written;
}

std::string CXmlEntityTable::Encode(const char* text) const {
  std::string out;
  if (text == nullptr) return out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (const XML_ENTITY* row = FindByChar(*p)) {
      out.append(row->reference, static_cast<size_t>(row->referenceLength));
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

int32_t CXmlEntityTable::Encode(const char* text, char* buffer, int32_t capacity) const noexcept {
  if (buffer == nullptr || capacity <= 0) return 0;
  const int32_t limit = capacity - 1;  // room for the NUL
  int32_t written = 0;
  if (text != nullptr) {
    for (const char* p = text; *p != '\0'; ++p) {
      if (const XML_ENTITY* row = FindByChar(*p)) {
        if (row->referenceLength > limit - written) break;
        std::memcpy(buffer + written, row->reference, static_cast<size_t>(row->referenceLength));
        written += row->referenceLength;
      } else {
        if (written >= limit) break;
        buffer[written++] = *p;
      }
    }
  }
  buffer[written] = '\0';
  return written;
}

std::string XmlDecodeEntities(const char* text) { return XmlDefaultEntityTable.Decode(text); }
std::string XmlEncodeEntities(const char* text) { return XmlDefaultEntityTable.Encode(text); }

// ---------------------------------------------------------------------------------------------
// Scanning

const char* XmlSkipSpace(const char* position) noexcept {
  if (position == nullptr) return nullptr;
  while (XmlIsSpace(*position)) ++position;
  return position;
}

const char* XmlFindUnescaped(const char* position, char c, char escape) noexcept {
  if (position == nullptr) return nullptr;
  const char* p = position;
  while (*p != '\0') {
    if (*p == c) return p;
    if (escape != '\0' && *p == escape) {
      ++p;
      if (*p == '\0') break;
    }
    ++p;
  }
  return p;
}

int32_t XmlCountUnescaped(char escape, const char* start, const char* end) noexcept {
  int32_t count = 0;
  WalkUnescaped(escape, start, end, [&count](char) { ++count; });
  return count;
}

char* XmlCopyUnescaped(char* destination, char escape, const char* start, const char* end) noexcept {
  if (destination == nullptr) return nullptr;
  char* d = destination;
  WalkUnescaped(escape, start, end, [&d](char c) { *d++ = c; });
  *d = '\0';
  return d;
}

const char* XmlFindUnescapedOneOf(const char* position, const char* set, char escape) noexcept {
  if (position == nullptr) return nullptr;
  if (set == nullptr) set = "";
  return FindUnescaped(position, escape, [set](const char* p) { return std::strchr(set, *p) != nullptr; });
}

int32_t XmlCompareNoCase(const char* position, const char* text, int32_t n, char escape) noexcept {
  return MatchNoCase(position, text, n, escape, nullptr) ? 0 : 1;
}

const char* XmlFindNoCaseEnd(const char* position, const char* text, int32_t n, char escape,
                             const char** matchEnd) noexcept {
  if (position == nullptr) return nullptr;
  const char* p =
      FindUnescaped(position, escape, [&](const char* q) { return MatchNoCase(q, text, n, escape, matchEnd); });
  if (*p == '\0' && matchEnd != nullptr) *matchEnd = p;  // no match: the end
  return p;
}

const char* XmlFindNoCase(const char* position, const char* text, int32_t n, char escape) noexcept {
  return XmlFindNoCaseEnd(position, text, n, escape, nullptr);
}

const char* XmlFindStringNoCase(const char* position, const char* text, char escape) noexcept {
  if (text == nullptr) return nullptr;
  return XmlFindNoCase(position, text, static_cast<int32_t>(std::strlen(text)), escape);
}

void XmlSetString(const char* start, const char* end, std::string& str, bool trim, char escape) {
  if (start == nullptr || end == nullptr) return;
  if (trim) {
    while (start < end && XmlIsSpace(*start)) ++start;
    while (end - start > 1 && XmlIsSpace(end[-1])) --end;
  }
  if (start >= end) return;
  if (escape == '\0') {
    str.assign(start, static_cast<size_t>(end - start));
    return;
  }
  std::string out;
  out.resize(static_cast<size_t>(XmlCountUnescaped(escape, start, end)));
  XmlCopyUnescaped(out.data(), escape, start, end);
  str.swap(out);
}

bool XmlIsBlank(std::string_view s) noexcept {
  for (char c : s) {
    if (!XmlIsSpace(c)) return false;
  }
  return true;
}
