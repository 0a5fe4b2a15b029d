/*
 * Opens a document through a read filter, loads its pages, and saves a document through a save
 * filter. OpenThroughFilter connects an event sink, opens the data and then has LoadAllPages walk
 * the layouts, collecting failures as text so that one bad page does not stop the others. The
 * document type decides whether pages are asked for by number or by name. The sink is still
 * connected when the result is returned, and the caller ends that with Unadvise.
 */
#include "host/OpenSave.h"

#include <fstream>
#include <iterator>

#include "host/QvHostSave.h"

namespace qvhost {

namespace {

std::string Failure(const std::string& where, HRESULT hr) { return where + ": " + HResultText(hr); }

// A VT_I4 attribute of a node; 0 when it is absent or of another type.
int32_t Int32Attribute(const HostNode* node, std::string_view name) {
  const HostAttribute* a = node->Get(name);
  return a && a->value.vt() == VT_I4 ? a->value.get().lVal : 0;
}

// A missing DocType reads as 0 and so counts as the numbered form.
bool NamedForm(const HostDocument* document) {
  const int32_t docType = Int32Attribute(document, "DocType");
  return docType == 3 || docType == 4;
}

// The loaded node's reference is dropped on return; only the result code matters here.
HRESULT LoadOne(IQvFilter2* filter, HostNode* contents, const VARIANT& nodeSpec) {
  HostRef<IQvContentsNode> parent = QueryAs<IQvContentsNode>(contents->Identity());
  HostRef<IDispatch> node;
  return filter->GetNodeEx(parent.get(), nodeSpec, VARIANT_TRUE, node.put());
}

}  // namespace

void LoadAllPages(IQvFilter2* filter, HostDocument* document, std::vector<std::string>& failures) {
  // The default page first: its load builds the rest of the tree.
  HostRef<IDispatch> first;
  const HRESULT hr = filter->GetNode(VarEmpty(), VARIANT_TRUE, first.put());
  if (FAILED(hr)) {
    failures.push_back(Failure("default page", hr));
    // Without the default page the tree is incomplete, so this one failure is all that is
    // reported.
    return;
  }
  const bool named = NamedForm(document);
  // Gathered before further loads, so a change to the document's children cannot upset the walk.
  // The pointers are borrowed from the document.
  std::vector<HostNode*> layouts;
  for (const HostRef<HostNode>& child : document->Children())
    if (child->ObjectType() == QV_CONTENTS) layouts.push_back(child.get());
  for (HostNode* contents : layouts) {
    const std::string where = BstrUtf8(contents->Index().get().bstrVal);
    const int32_t pages = Int32Attribute(contents, "TotalNodes");
    if (!named) {
      // Page numbers start at 1, and a missing TotalNodes gives 0 and so no requests.
      for (int32_t k = 1; k <= pages; ++k) {
        const HRESULT r = LoadOne(filter, contents, VarI4(k));
        if (FAILED(r)) failures.push_back(Failure(where + " #" + std::to_string(k), r));
      }
      continue;
    }
    // Named pages are asked for by the names the nodes carry.
    std::vector<HostVariant> indexes;
    for (const HostRef<HostNode>& page : contents->Children()) indexes.push_back(page->Index());
    // With no page nodes to take names from, an empty index asks for the default page and the rest
    // get made-up names: for three pages, empty, "Page 2" and "Page 3".
    if (indexes.empty()) {
      indexes.push_back(VarEmpty());
      for (int32_t k = 2; k <= pages; ++k) indexes.push_back(VarBstr("Page " + std::to_string(k)));
    }
    for (const HostVariant& index : indexes) {
      const HRESULT r = LoadOne(filter, contents, index);
      if (FAILED(r))
        failures.push_back(Failure(where + " " + (index.vt() == VT_BSTR ? BstrUtf8(index.get().bstrVal) : "default"), r));
    }
  }
}

OpenedDocument OpenThroughFilter(IQvFilter2* filter, IQvDataObject* data, const OpenOptions& options) {
  OpenedDocument out;
  out.document = HostDocument::Create();
  out.sink = MakeHost<HostEventSink>();
  if (!filter) return out;
  // The answers are queued and the sink connected before OpenDocument, so a password request
  // during the open finds its reply.
  if (options.password)
    out.sink->passwordAnswers.assign(16, PasswordAnswer::Replace(options.password));
  out.sink->Advise(filter);
  out.document->AttachSink(out.sink.get());
  out.opened = filter->OpenDocument(data, out.document.get(), nullptr);
  if (FAILED(out.opened)) return out;
  if (options.loadAll) LoadAllPages(filter, out.document.get(), out.failures);
  return out;
}

HRESULT SaveThroughFilter(IQvFilterSave* filter, HostDocument* document, IQvDataObject* out,
                          const SaveOptions& options, std::string* error) {
  if (!filter || !document || !out) return E_POINTER;
  HostRef<HostDescriptor> descriptor = MakeSaveDescriptor(document, options);
  return SaveDocumentThrough(filter, document, out, descriptor.get(), error);
}

// A file that cannot be opened and an empty file both give an empty vector.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qvhost
