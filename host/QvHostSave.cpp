/*
 * Walks a host document tree depth first and drives a save filter's COM interfaces with it,
 * handing each created structure object down as the parent for the next level. One SaveWalk lives
 * for the whole save and collects the outcome: HRESULTs go through Note, which keeps the first
 * failure and its text. A failure inside the tree does not stop the walk, but a failed
 * CreateDocument ends the save at once.
 */
#include "host/QvHostSave.h"

#include "host/QvHostRecording.h"
#include "host/QvHostSession.h"

namespace qvhost {
namespace {

class SaveWalk {
 public:
  SaveWalk(std::string* error, const BlockPush& push) : error_(error), push_(push) {}

  HRESULT Result() const { return result_; }

  // Later failures are dropped once one is held: if CreateObject fails with E_FAIL and a later
  // EndObject with E_POINTER, both the result and the text still describe E_FAIL. Success codes
  // such as S_FALSE are not noted.
  void Note(HRESULT hr, const char* call, const HostNode* node) {
    if (SUCCEEDED(hr) || FAILED(result_)) return;
    result_ = hr;
    if (error_) *error_ = std::string(call) + " failed with " + HResultText(hr) + " at node \"" + node->Path() + "\"";
  }

  void PutAttributes(IQvSaveStructure* object, const HostNode* node) {
    for (const HostAttribute& a : node->Attributes().Items()) {
      // The name is allocated for one call and freed right after it, so the filter must copy it if
      // it needs it longer.
      BSTR name = NewBstr(std::u16string_view(a.name));
      Note(object->PutAttribute(name, a.value.get()), "PutAttribute", node);
      SysFreeString(name);
    }
  }

  void Children(IQvSaveStructure* object, const HostNode* node) {
    for (const HostRef<HostNode>& child : node->Children()) Child(object, child.get());
  }

  void Child(IQvSaveStructure* parent, HostNode* node) {
    HostRef<IUnknown> created;
    VARIANT index = node->Index().get();
    IQvDescriptorNative* descriptor = node->Descriptor();
    HRESULT hr = parent->CreateObject(static_cast<QV_OBJECT_TYPE>(node->ObjectType()), index, descriptor,
                                      created.put());
    Note(hr, "CreateObject", node);
    // Without an object there is nothing to fill, so the node's whole subtree is skipped while the
    // caller's loop goes on with its siblings.
    if (FAILED(hr) || !created) return;
    // Blocks are handled before the query below because their save object need not offer
    // IQvSaveStructure. An empty push function tests false and selects Replay.
    if (auto* block = dynamic_cast<HostBlock*>(node)) {
      Note(push_ ? push_(block, created.get()) : block->Replay(created.get()), "Replay", node);
      return;
    }
    HostRef<IQvSaveStructure> structure = QueryAs<IQvSaveStructure>(created.get());
    if (!structure) {
      Note(E_NOINTERFACE, "QueryInterface(IQvSaveStructure)", node);
      return;
    }
    PutAttributes(structure.get(), node);
    Children(structure.get(), node);
    Note(structure->EndObject(), "EndObject", node);
  }

 private:
  std::string* error_;
  // Held by reference, so the function must outlive the walk; a defaulted argument lasts until the
  // SaveDocumentThrough call has finished.
  const BlockPush& push_;
  HRESULT result_ = S_OK;
};

}  // namespace

HRESULT SaveDocumentThrough(IQvFilterSave* filter, HostDocument* document, IQvDataObject* out,
                            IQvDescriptorNative* saveOptions, std::string* error, const BlockPush& push) {
  if (!filter || !document) return E_POINTER;
  SaveWalk walk(error, push);
  HostRef<IUnknown> created;
  HRESULT hr = filter->CreateDocument(out, saveOptions, created.put());
  walk.Note(hr, "CreateDocument", document);
  if (FAILED(hr)) return hr;
  HostRef<IQvSaveStructure> root = QueryAs<IQvSaveStructure>(created.get());
  if (!root) {
    walk.Note(E_NOINTERFACE, "QueryInterface(IQvSaveStructure)", document);
    return walk.Result();
  }
  walk.PutAttributes(root.get(), document);
  walk.Children(root.get(), document);
  walk.Note(root->EndObject(), "EndObject", document);
  root = nullptr;
  // The document is closed even when nodes failed, and a failure here is reported only if nothing
  // failed earlier.
  walk.Note(filter->CloseDocument(), "CloseDocument", document);
  return walk.Result();
}

}  // namespace qvhost
