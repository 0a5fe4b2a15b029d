// The JSON dump of a host document, and the small JSON writer behind it.
//
// Output is deterministic: object keys in a fixed order, arrays in tree or call order, two-space
// indentation, "\n" line ends, strings as UTF-8 with JSON escapes, integers as plain numbers,
// doubles in their shortest exact form (always with a '.' or an exponent; non-finite values as
// the strings "nan", "inf", "-inf"). So two dumps compare equal exactly when the trees are equal.
//
// Format (keys in this order; optional keys are left out when they do not apply):
//   { "document": NODE, "events": [EVENT...] }
//   NODE = {
//     "kind": "document" | "contents" | "container" | "block" | a block kind's name,
//     "objectType": 1100 ...,
//     "index": VALUE,                     // not for the document
//     "created": { "route": "IQvDocument"|"IQvContentsNode"|"IQvContainerNode"|"IQvChildren"|"build",
//                  "indexVt": "VT_BSTR", "typeVt": "VT_I2", "protected": -1, "descriptor": true },
//     "attributes": [ ATTRIBUTE... ],
//     "descriptor": DESCRIPTOR,           // only when it was used (attributes, matrix or calls)
//     "calls": [ CALL... ],               // blocks only
//     "ended": true,                      // blocks only
//     "children": [ NODE... ]             // not for blocks
//   }
//   ATTRIBUTE = { "name": "Format", "type": 2, "value": VALUE }
//   VALUE = { "vt": "VT_I4", "value": 3 }            numbers; VT_BOOL as its raw value (-1, 0, 1...)
//         | { "vt": "VT_BSTR", "value": "text" }     a null BSTR has "value": null
//         | { "vt": "VT_EMPTY" } | { "vt": "VT_NULL" }
//         | { "vt": "VT_ARRAY|VT_UI1", "value": [1, 2, 3] }   one-dimensional arrays
//         | { "vt": "VT_DISPATCH", "value": OBJECT }        "value": null for a null pointer
//   OBJECT = { "object": "QvAttribute", "attributes": [ATTRIBUTE...] }
//          | { "object": "QvLayers", "layers": [{"key", "name", "value", "visible"}...], "attributes": [...] }
//          | { "object": "QvPenTable", "pens": [{"key", "a", "b", "c"}...], "attributes": [...] }
//          | { "object": "QvHyperLink", "links": [{"kind", "text1", "text2", "page", "values": [4],
//                                                  "exValue", "exValues": [4]}...] }
//          | { "object": "QvBlockRefs", "blocks": ["/1/2/1", ...] }   paths of the blocks ("foreign" otherwise)
//          | { "object": "node", "path": "/1/2" }       a node of the tree
//          | { "object": "descriptor", ...DESCRIPTOR }
//          | { "object": "foreign" }                    not a host object
//   DESCRIPTOR = { "attributes": [...], "matrix": [16 numbers, row order], "calls": [{"method", "args": [...], "name"}] }
//   CALL = { "method": "AppendLine", "args": [ARG...], "result": HRESULT }   "result" only when not S_OK
//   ARG = { "name": "X1", "int": 5 } | {"name", "double": 1.5} | {"name", "bool": -1}
//       | {"name", "text": "..."} (null for a null BSTR) | {"name", "bytes": "hex"}
//       | {"name", "ints": [...]} | {"name", "shorts": [...]} | {"name", "doubles": [...]}
//       | {"name", "floats": [...]} | {"name", "variant": VALUE} | {"name", "object": "kind"|"foreign"|null}
//       arrays given as a null pointer: {"name", "null": true}
//   EVENT = { "event": "Progress", "value": 40, "abortIn": 0, "abortOut": 0 }
//         | { "event": "Password", "in": "", "out": "secret" }   null BSTRs as null
//   Paths: "" is the document, "/2/1" the first child of its second child (1-based).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/QvHostCom.h"

namespace qvhost {

class HostDocument;
class HostObject;

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void BeginInlineArray();  // an array written on one line (numbers)
  void EndArray();
  void Key(std::string_view key);
  void String(std::string_view utf8);
  void Null();
  void Bool(bool value);
  void Int(int64_t value);
  void Double(double value);
  // Short forms for a key and its value.
  void Field(std::string_view key, std::string_view utf8) {
    Key(key);
    String(utf8);
  }
  void Field(std::string_view key, const char* utf8) { Field(key, std::string_view(utf8)); }
  void FieldInt(std::string_view key, int64_t value) {
    Key(key);
    Int(value);
  }
  void FieldDouble(std::string_view key, double value) {
    Key(key);
    Double(value);
  }
  void FieldBool(std::string_view key, bool value) {
    Key(key);
    Bool(value);
  }
  const std::string& Text() const { return out_; }

 private:
  void BeforeValue();
  void Indent();
  std::string out_;
  // One entry per open container: whether it has an element yet.
  std::string stack_;  // 'o' / 'a' for object / array, upper case once it has an element
  bool afterKey_ = false;
};

struct DumpOptions {
  bool creation = true;     // "created"
  bool descriptors = true;  // "descriptor"
  bool events = true;       // "events"
};

std::string DumpJson(HostDocument* document, const DumpOptions& options = {});
// Writes the dump to a file; false when it cannot be written.
bool WriteJsonFile(HostDocument* document, const std::string& path, const DumpOptions& options = {});

// Writes one VARIANT as a VALUE (used by the dump; open for block kinds and tests).
void WriteVariant(JsonWriter& json, const VARIANT& value, const HostDocument* document);

}  // namespace qvhost
