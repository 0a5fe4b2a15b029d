// Parses arbitrary bytes as XML, into a node and into a document, under settings picked by the
// first byte, checks that the tree's links hold, writes every tree back out and reads the output
// again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/xml/xml.h"
#include "tests/xml/xml_test_util.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  text.resize(std::strlen(text.c_str()));  // the parser reads up to the first NUL

  XML_PARSE_INFO info;
  info.trim = (flags & 1) != 0;
  info.decodeEntities = (flags & 2) == 0;
  info.escape = (flags & 4) != 0 ? '\0' : '\\';
  info.forceParse = (flags & 8) != 0;
  XML_WRITE_OPTIONS options;
  options.newline = (flags & 16) == 0;
  options.encodeEntities = (flags & 32) == 0;
  options.quote = (flags & 64) != 0 ? '\'' : '"';

  CXmlNode node;
  const char* end = node.Load(text.c_str(), info);
  if (end != nullptr) {
    Check(end >= text.c_str() && end <= text.c_str() + text.size());
    Check(xmltest::LinksConsistent(node, nullptr));
    const std::string written = node.GetXml(options);
    (void)node.GetText(options);
    CXmlNode again;
    XML_PARSE_INFO againInfo = info;
    againInfo.errorFlag = false;
    if (again.Load(written.c_str(), againInfo) != nullptr) Check(xmltest::LinksConsistent(again, nullptr));
  }
  if (info.errorFlag) {
    Check(info.errorOffset >= 0 && info.errorOffset <= static_cast<int64_t>(text.size()));
  }

  CXmlDocument document;
  if (document.Load(text.c_str(), &info) != nullptr) {
    Check(document.GetRoot() != nullptr);
    const std::string written = document.GetXml(options);
    CXmlDocument again;
    again.Load(written.c_str());
    Check(xmltest::LinksConsistent(again, &again));
    CXmlNode copy;
    copy.CopyBranch(&document);
    Check(copy.GetXml(options) == written);
  }
  Check(xmltest::LinksConsistent(document, &document));
  return 0;
}
