// The JSON writer and the dump of a host document.
#include "host/QvHostJson.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/QvHostDocument.h"
#include "host/QvHostObjects.h"
#include "host/QvHostRecording.h"
#include "host/QvHostSink.h"

namespace qvhost {

// ---- JsonWriter ----------------------------------------------------------------------------------
// stack_ holds one character per open container: 'o' object, 'a' array, 'i' inline array (its
// elements on one line); upper case once the container has an element.
void JsonWriter::Indent() {
  // The depth comes from the number of open containers, so callers must push or pop stack_ before
  // or after this call on purpose. With one container open, the new line starts with two spaces.
  out_ += '\n';
  out_.append(2 * stack_.size(), ' ');
}

// The value writers call this first, so commas and line breaks are decided in one place. It reads
// the state of the innermost container and then marks that container as non-empty.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    // The flag serves one value. If it stayed set, the next array element would lose its
    // separator.
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  char& top = stack_.back();
  const bool inlineArray = top == 'i' || top == 'I';
  // Upper case means an earlier element exists, so the comma goes before the second and later
  // elements and no trailing comma can arise. Inline arrays give "1, 2", the others a comma
  // followed by a new line.
  if (top >= 'A' && top <= 'Z') out_ += inlineArray ? ", " : ",";
  if (!inlineArray) Indent();
  // The mark keeps the container's kind while recording the element: 'i' becomes 'I', 'o' becomes
  // 'O' and 'a' becomes 'A'. EndObject and EndArray rely on this to choose their layout.
  top = static_cast<char>(inlineArray ? 'I' : (top == 'o' || top == 'O' ? 'O' : 'A'));
}

void JsonWriter::BeginObject() {
  // This must run before the push, because the separator and indentation belong to the parent
  // container, not to the new one.
  BeforeValue();
  out_ += '{';
  stack_.push_back('o');
}

void JsonWriter::EndObject() {
  // The state is read before the pop, and the pop comes before Indent so that the brace lines up
  // with the line that opened the object. An object without keys closes at once as "{}".
  const bool had = stack_.back() == 'O';
  stack_.pop_back();
  if (had) Indent();
  out_ += '}';
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  stack_.push_back('a');
}

void JsonWriter::BeginInlineArray() {
  BeforeValue();
  out_ += '[';
  stack_.push_back('i');
}

void JsonWriter::EndArray() {
  const char top = stack_.back();
  stack_.pop_back();
  // 'I' fails this test as well as the lower case marks, so inline arrays and empty arrays close
  // on the same line.
  if (top == 'A') Indent();
  out_ += ']';
}

// An object must be open, since the top of stack_ is read without a check. Exactly one value has
// to follow each key.
void JsonWriter::Key(std::string_view key) {
  char& top = stack_.back();
  if (top == 'O') out_ += ',';
  top = 'O';
  Indent();
  afterKey_ = true;  // the key itself is written without a separator
  String(key);
  out_ += ": ";
  // String consumed the first setting through BeforeValue. Setting the flag again keeps the value
  // on the key's line, without a comma.
  afterKey_ = true;
}

// Bytes from 0x80 up are copied unchanged, so UTF-8 input stays UTF-8. The encoding is not
// validated here.
void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  out_ += '"';
  for (const char ch : utf8) {
    // Where char is signed, the bytes of a multi-byte character are negative and would pass the
    // test for control characters below. The unsigned value prevents that.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out_ += buf;
        } else {
          out_ += ch;
        }
    }
  }
  out_ += '"';
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Double(double value) {
  // These must return before BeforeValue is called here. String calls it itself, and a second call
  // in an array would add another separator.
  if (std::isnan(value)) return String("nan");
  if (std::isinf(value)) return String(value > 0 ? "inf" : "-inf");
  BeforeValue();
  char buf[64];
  // Without a format or precision, to_chars gives the shortest text that reads back as the same
  // double, and it ignores the locale.
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  // Whole numbers get a fraction so that they stay distinct from integers: 3 becomes "3.0", while
  // "1e+30" already has an exponent and is left alone.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  out_ += text;
}

// ---- the dump ------------------------------------------------------------------------------------
namespace {

struct DumpContext {
  // Identifies the tree that node paths refer to. NodePath only compares it with the root it
  // finds.
  const HostDocument* document;
  DumpOptions options;
  std::vector<const HostObject*> open;  // objects being written (a cycle is cut where it closes)
};

void WriteValue(JsonWriter& json, const VARIANT& v, DumpContext& ctx);
void WriteObject(JsonWriter& json, IUnknown* unknown, DumpContext& ctx);

// "key": [ one object an item, its fields written by fields(item) ].
template <class Items, class Fields>
void WriteObjects(JsonWriter& json, const char* key, const Items& items, Fields fields) {
  json.Key(key);
  json.BeginArray();
  for (const auto& item : items) {
    json.BeginObject();
    // The callback runs inside the open object, so it must write key and value pairs and close
    // whatever it opens.
    fields(item);
    json.EndObject();
  }
  json.EndArray();
}

void WriteAttributes(JsonWriter& json, const HostAttributes& attributes, DumpContext& ctx) {
  WriteObjects(json, "attributes", attributes.Items(), [&](const HostAttribute& item) {
    json.Field("name", Utf16ToUtf8(item.name));
    json.FieldInt("type", item.type);
    json.Key("value");
    // An attribute may hold an object that has attributes of its own, so this can recurse. Passing
    // the same ctx lets WriteObject see the objects still open further up.
    WriteValue(json, item.value.get(), ctx);
  });
}

void WriteDoubles(JsonWriter& json, const double* values, size_t count) {
  json.BeginInlineArray();
  for (size_t i = 0; i < count; ++i) json.Double(values[i]);
  json.EndArray();
}

// Writes keys without the surrounding braces, so the caller must have an object open. WriteObject
// puts its "object" key first, while WriteNode opens a nested object for it.
void WriteDescriptorBody(JsonWriter& json, const HostDescriptor& d, DumpContext& ctx) {
  WriteAttributes(json, d.Attributes(), ctx);
  if (!d.Matrix().IsIdentity()) {
    double a[16];
    d.Matrix().ToArray(a);
    json.Key("matrix");
    WriteDoubles(json, a, 16);
  }
  if (!d.Calls().empty()) {
    WriteObjects(json, "calls", d.Calls(), [&](const HostDescriptor::Call& call) {
      json.Field("method", call.method);
      if (!call.text.empty()) json.Field("name", call.text);
      json.Key("args");
      WriteDoubles(json, call.numbers.data(), call.numbers.size());
    });
  }
}

// A path has meaning only within the dumped tree, so the parents are followed to the root and
// compared with the document. A host node under another root, or under none, gives "elsewhere"; an
// object that is not a host node gives "foreign".
std::string NodePath(IUnknown* unknown, const DumpContext& ctx) {
  HostNode* node = HostObjectAs<HostNode>(unknown);
  if (!node) return "foreign";
  const HostNode* root = node;
  while (root->Parent()) root = root->Parent();
  if (root != ctx.document) return "elsewhere";
  return node->Path();
}

void WriteObject(JsonWriter& json, IUnknown* unknown, DumpContext& ctx) {
  if (!unknown) return json.Null();
  HostObject* object = HostObjectOf(unknown);
  json.BeginObject();
  if (!object) {
    json.Field("object", "foreign");
    json.EndObject();
    return;
  }
  // The search covers just the objects being written at this moment. An object met twice side by
  // side is written in full both times, but an attribute set that holds itself is cut at the inner
  // occurrence with "cycle": true.
  for (const HostObject* o : ctx.open) {
    if (o == object) {
      json.Field("object", object->KindName());
      json.FieldBool("cycle", true);
      json.EndObject();
      return;
    }
  }
  // The push must come before the body, which may lead back to this object. The early returns
  // above happen before it, so the pop at the end stays balanced.
  ctx.open.push_back(object);
  if (auto* set = dynamic_cast<HostAttributeSet*>(object)) {
    json.Field("object", "QvAttribute");
    WriteAttributes(json, set->Attributes(), ctx);
  } else if (auto* layers = dynamic_cast<HostLayers*>(object)) {
    json.Field("object", "QvLayers");
    WriteObjects(json, "layers", layers->Layers(), [&](const HostLayers::Layer& l) {
      json.FieldInt("key", l.key);
      json.Key("name");
      // The flag keeps a null name apart from an empty one, which is written as "".
      if (l.nullName) json.Null(); else json.String(Utf16ToUtf8(l.name));
      json.FieldInt("value", l.value);
      json.FieldInt("visible", l.visible);
    });
    WriteAttributes(json, layers->Attributes(), ctx);
  } else if (auto* pens = dynamic_cast<HostPenTable*>(object)) {
    json.Field("object", "QvPenTable");
    WriteObjects(json, "pens", pens->Pens(), [&](const HostPenTable::Pen& p) {
      json.FieldInt("key", p.key);
      json.FieldInt("a", p.a);
      json.FieldDouble("b", p.b);
      json.FieldInt("c", p.c);
    });
    WriteAttributes(json, pens->Attributes(), ctx);
  } else if (auto* links = dynamic_cast<HostHyperLink*>(object)) {
    json.Field("object", "QvHyperLink");
    WriteObjects(json, "links", links->Links(), [&](const HostHyperLink::Link& l) {
      json.FieldInt("kind", l.kind);
      json.Field("text1", Utf16ToUtf8(l.text1));
      json.Field("text2", Utf16ToUtf8(l.text2));
      json.FieldInt("page", l.page);
      json.Key("values");
      WriteDoubles(json, l.values.data(), l.values.size());
      json.FieldInt("exValue", l.exValue);
      json.Key("exValues");
      WriteDoubles(json, l.exValues.data(), l.exValues.size());
    });
  } else if (auto* refs = dynamic_cast<HostBlockRefs*>(object)) {
    json.Field("object", "QvBlockRefs");
    json.Key("blocks");
    json.BeginArray();
    for (const HostRef<IDispatch>& block : refs->Blocks()) json.String(NodePath(block.get(), ctx));
    json.EndArray();
    WriteAttributes(json, refs->Attributes(), ctx);
  } else if (dynamic_cast<HostNode*>(object)) {
    // A node is written as a path and not with its contents, so a reference to a node does not
    // repeat its subtree.
    json.Field("object", "node");
    json.Field("path", NodePath(unknown, ctx));
  } else if (auto* d = dynamic_cast<HostDescriptor*>(object)) {
    json.Field("object", "descriptor");
    WriteDescriptorBody(json, *d, ctx);
  } else {
    // Other host objects, such as an enumerator or a data object, give their kind name and no
    // contents.
    json.Field("object", object->KindName());
  }
  ctx.open.pop_back();
  json.EndObject();
}

// Copying each element with memcpy puts no demand on the alignment of the data. A count of zero
// never touches the pointer, so it may be null then.
template <class T>
void WriteArrayElements(JsonWriter& json, const void* data, ULONG count, bool asDouble) {
  json.BeginInlineArray();
  for (ULONG i = 0; i < count; ++i) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + i * sizeof(T), sizeof(T));
    if (asDouble) json.Double(static_cast<double>(value)); else json.Int(static_cast<int64_t>(value));
  }
  json.EndArray();
}

void WriteSafeArray(JsonWriter& json, VARTYPE vt, const SAFEARRAY* array, DumpContext& ctx) {
  if (!array) return json.Null();
  // Only one-dimensional arrays with data are listed. A two-dimensional array becomes {"dims": 2},
  // and so does not look like a flat list. With zero dimensions the test stops before it reads the
  // bounds.
  if (array->cDims != 1 || (!array->pvData && array->rgsabound[0].cElements)) {
    json.BeginObject();
    json.FieldInt("dims", array->cDims);
    json.EndObject();
    return;
  }
  const ULONG n = array->rgsabound[0].cElements;
  const void* p = array->pvData;
  // The mask removes the array and by-reference flags and leaves the element type, so
  // VT_ARRAY|VT_UI1 selects the VT_UI1 case.
  switch (vt & VT_TYPEMASK) {
    case VT_UI1: return WriteArrayElements<uint8_t>(json, p, n, false);
    case VT_I1: return WriteArrayElements<int8_t>(json, p, n, false);
    case VT_I2: return WriteArrayElements<int16_t>(json, p, n, false);
    // Elements are read as raw 16-bit numbers, so VARIANT_TRUE shows as -1 and unusual values such
    // as 1 remain visible.
    case VT_BOOL: return WriteArrayElements<int16_t>(json, p, n, false);
    case VT_UI2: return WriteArrayElements<uint16_t>(json, p, n, false);
    case VT_I4: case VT_INT: return WriteArrayElements<int32_t>(json, p, n, false);
    case VT_UI4: case VT_UINT: return WriteArrayElements<uint32_t>(json, p, n, false);
    // A float is widened first and then printed as a double, so 0.1f appears as
    // 0.10000000149011612.
    case VT_R4: return WriteArrayElements<float>(json, p, n, true);
    case VT_R8: return WriteArrayElements<double>(json, p, n, true);
    case VT_BSTR: {
      json.BeginArray();
      for (ULONG i = 0; i < n; ++i) {
        BSTR b = static_cast<BSTR const*>(p)[i];
        if (b) json.String(BstrUtf8(b)); else json.Null();
      }
      json.EndArray();
      return;
    }
    case VT_VARIANT: {
      json.BeginArray();
      // Elements are full VARIANTs and share ctx, so a cycle that runs through an array is cut as
      // well.
      for (ULONG i = 0; i < n; ++i) WriteValue(json, static_cast<const VARIANT*>(p)[i], ctx);
      json.EndArray();
      return;
    }
    default:
      // For other element types the count alone is written, and the "vt" field of the enclosing
      // value still names the type.
      json.BeginObject();
      json.FieldInt("elements", n);
      json.EndObject();
  }
}

void WriteValue(JsonWriter& json, const VARIANT& v, DumpContext& ctx) {
  json.BeginObject();
  json.Field("vt", VarTypeName(v.vt));
  // Arrays are taken out first because the switch below compares the whole vt, and a type combined
  // with VT_ARRAY would match none of its cases.
  if (v.vt & VT_ARRAY) {
    json.Key("value");
    // A by-reference array holds a pointer to the array pointer. If either is null, the value is
    // written as null.
    WriteSafeArray(json, v.vt, (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray, ctx);
    json.EndObject();
    return;
  }
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I2: json.FieldInt("value", v.iVal); break;
    case VT_I4: json.FieldInt("value", v.lVal); break;
    // The signedness of plain char depends on the platform. The cast makes the byte 0xFF come out
    // as -1 everywhere.
    case VT_I1: json.FieldInt("value", static_cast<int8_t>(v.cVal)); break;
    case VT_UI1: json.FieldInt("value", v.bVal); break;
    case VT_UI2: json.FieldInt("value", v.uiVal); break;
    case VT_UI4: json.FieldInt("value", v.ulVal); break;
    case VT_INT: json.FieldInt("value", v.intVal); break;
    case VT_UINT: json.FieldInt("value", v.uintVal); break;
    case VT_I8: json.FieldInt("value", v.llVal); break;
    case VT_UI8: json.FieldInt("value", static_cast<int64_t>(v.ullVal)); break;
    // The code is written as a signed number, so E_FAIL appears as -2147467259. Call results in
    // WriteNode are unsigned instead.
    case VT_ERROR: json.FieldInt("value", v.scode); break;
    case VT_BOOL: json.FieldInt("value", v.boolVal); break;
    case VT_R4: json.FieldDouble("value", v.fltVal); break;
    case VT_R8: json.FieldDouble("value", v.dblVal); break;
    case VT_DATE: json.FieldDouble("value", v.date); break;
    case VT_BSTR:
      json.Key("value");
      if (v.bstrVal) json.String(BstrUtf8(v.bstrVal)); else json.Null();
      break;
    case VT_DISPATCH:
      json.Key("value");
      WriteObject(json, v.pdispVal, ctx);
      break;
    case VT_UNKNOWN:
      json.Key("value");
      WriteObject(json, v.punkVal, ctx);
      break;
    // By-reference scalars such as VT_BYREF|VT_I4 land here too, so their pointer is not followed.
    default: break;  // other types: the type alone
  }
  json.EndObject();
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // The high half comes first, so the byte 0x3F gives "3f".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

void WriteArg(JsonWriter& json, const RecordedArg& a, DumpContext& ctx) {
  using K = RecordedArg::Kind;
  json.BeginObject();
  json.Field("name", a.name);
  const bool isArray = a.kind == K::Bytes || a.kind == K::Ints || a.kind == K::Shorts || a.kind == K::Doubles ||
                       a.kind == K::Floats;
  // A null array pointer is told apart from an empty array, which would be written as [] or "".
  // Texts and objects handle isNull in their own cases, with null under their usual key.
  if (isArray && a.isNull) {
    json.FieldBool("null", true);
    json.EndObject();
    return;
  }
  switch (a.kind) {
    case K::Int: json.FieldInt("int", a.i); break;
    case K::Double: json.FieldDouble("double", a.d); break;
    case K::Bool: json.FieldInt("bool", a.i); break;
    case K::Text:
      json.Key("text");
      if (a.isNull) json.Null(); else json.String(a.text);
      break;
    case K::Bytes: json.Field("bytes", Hex(a.bytes)); break;
    case K::Ints:
    // Both kinds keep their elements in ints, so the key alone shows which width the call used.
    // Doubles and floats share a vector in the same way.
    case K::Shorts:
      json.Key(a.kind == K::Ints ? "ints" : "shorts");
      json.BeginInlineArray();
      for (int64_t v : a.ints) json.Int(v);
      json.EndArray();
      break;
    case K::Doubles:
    case K::Floats:
      json.Key(a.kind == K::Doubles ? "doubles" : "floats");
      WriteDoubles(json, a.doubles.data(), a.doubles.size());
      break;
    case K::Variant:
      json.Key("variant");
      WriteValue(json, a.variant.get(), ctx);
      break;
    case K::Object:
      json.Key("object");
      if (a.isNull) json.Null(); else json.String(a.text);
      break;
  }
  json.EndObject();
}

// Writes the node and then its subtree depth first, children in stored order. The order of the
// keys is part of the dump format, so moving a block of code here changes the output of every
// comparison.
void WriteNode(JsonWriter& json, const HostNode& node, DumpContext& ctx) {
  json.BeginObject();
  json.Field("kind", node.KindName());
  json.FieldInt("objectType", node.ObjectType());
  const bool isDocument = &node == ctx.document || node.ObjectType() == QV_DOCUMENT;
  if (!isDocument) {
    json.Key("index");
    WriteValue(json, node.Index().get(), ctx);
    if (ctx.options.creation) {
      const HostCreation& c = node.Creation();
      json.Key("created");
      json.BeginObject();
      json.Field("route", c.route);
      json.Field("indexVt", VarTypeName(c.indexVt));
      json.Field("typeVt", VarTypeName(c.typeVt));
      json.FieldInt("protected", c.protect);
      json.FieldBool("descriptor", c.descriptorAsked);
      json.EndObject();
    }
  }
  WriteAttributes(json, node.Attributes(), ctx);
  // A descriptor that exists but was never used is left out, so merely having one does not change
  // the dump.
  if (ctx.options.descriptors && node.Descriptor() && !node.Descriptor()->IsPristine()) {
    json.Key("descriptor");
    json.BeginObject();
    WriteDescriptorBody(json, *node.Descriptor(), ctx);
    json.EndObject();
  }
  // Blocks end the recursion: they list their recorded calls where other nodes list their
  // children.
  if (const auto* block = dynamic_cast<const HostBlock*>(&node)) {
    WriteObjects(json, "calls", block->Calls(), [&](const RecordedCall& call) {
      json.Field("method", call.method);
      json.Key("args");
      json.BeginArray();
      for (const RecordedArg& a : call.args) WriteArg(json, a, ctx);
      json.EndArray();
      // The cast avoids sign extension to 64 bits, so E_FAIL is written as 2147500037. Success
      // codes other than S_OK are written too.
      if (call.result != S_OK) json.FieldInt("result", static_cast<uint32_t>(call.result));
    });
    json.FieldBool("ended", block->Ended());
  } else {
    json.Key("children");
    json.BeginArray();
    for (const HostRef<HostNode>& child : node.Children()) WriteNode(json, *child, ctx);
    json.EndArray();
  }
  json.EndObject();
}

void WriteEvents(JsonWriter& json, const HostDocument& document) {
  json.Key("events");
  json.BeginArray();
  const auto& sinks = document.Sinks();
  // Events are grouped by sink, in order within each one. The order in time between different
  // sinks is not shown.
  for (size_t s = 0; s < sinks.size(); ++s) {
    for (const HostEvent& e : sinks[s]->Events()) {
      json.BeginObject();
      json.Field("event", e.name);
      // The number counts from 1 and is left out for a single sink.
      if (sinks.size() > 1) json.FieldInt("sink", static_cast<int64_t>(s + 1));
      if (e.name == "Progress") {
        json.FieldInt("value", e.progress);
        json.FieldInt("abortIn", e.abortIn);
        json.FieldInt("abortOut", e.abortOut);
      } else {
        json.Key("in");
        if (e.nullIn) json.Null(); else json.String(e.textIn);
        json.Key("out");
        if (e.nullOut) json.Null(); else json.String(e.textOut);
      }
      json.EndObject();
    }
  }
  json.EndArray();
}

}  // namespace

void WriteVariant(JsonWriter& json, const VARIANT& value, const HostDocument* document) {
  // Default options and an empty open list make this independent of any dump in progress. With a
  // null document, host nodes inside the value are reported as "elsewhere".
  DumpContext ctx{document, {}, {}};
  WriteValue(json, value, ctx);
}

std::string DumpJson(HostDocument* document, const DumpOptions& options) {
  JsonWriter json;
  json.BeginObject();
  json.Key("document");
  if (document) {
    DumpContext ctx{document, options, {}};
    WriteNode(json, *document, ctx);
  } else {
    json.Null();
  }
  // A null document gives "document": null and no "events" key, whatever the options say.
  if (options.events && document) WriteEvents(json, *document);
  json.EndObject();
  return json.Text() + "\n";
}

bool WriteJsonFile(HostDocument* document, const std::string& path, const DumpOptions& options) {
  const std::string text = DumpJson(document, options);
  // Binary mode keeps "\n" from becoming "\r\n" on Windows, so the file has the same bytes as the
  // string. An existing file is truncated.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered data may fail to reach the disk only at that point. A failure can leave a
  // partial file behind.
  return std::fclose(f) == 0 && ok;
}

}  // namespace qvhost
