/*
 * Sets up a filter over bytes in memory and looks into the tree that its loads build. Prepare has
 * to run before a load, directly or through Open, because it makes the filter, document, data
 * object and sink. The loaders all end in Get, while the lookups accept a null node and answer
 * null, false or an empty list, so they can be nested without checks.
 */
#include "tests/read/ReadFixture.h"

namespace readtest {

CComPtr<IQvFilter2> NewReadFilter() {
  CComObject<CQvFilterContent>* object = nullptr;
  CComPtr<IQvFilter2> out;
  if (SUCCEEDED(CComObject<CQvFilterContent>::CreateInstance(&object))) out = object;
  return out;
}

void ReadTest::SetUp() {
  comInitialised_ = SUCCEEDED(CoInitialize(nullptr));
  ASSERT_EQ(RegisterHostHelpers(), S_OK);
  Faults().Reset();
}

void ReadTest::Close() {
  if (sink) sink->Unadvise();
  filter.Release();
}

void ReadTest::TearDown() {
  // The filter, sink, data object and document are all let go before COM is uninitialised below.
  Close();
  sink.reset();
  data.reset();
  doc.reset();
  Faults().Reset();
  RevokeHostHelpers();
  // S_FALSE, the answer on a thread that is already initialised, counts as success and needs its
  // matching CoUninitialize too.
  if (comInitialised_) CoUninitialize();
}

void ReadTest::Prepare(const Bytes& bytes) {
  Close();
  // Detach and Attach hand over the one reference, so the count stays the same.
  filter.Attach(NewReadFilter().Detach());
  ASSERT_TRUE(filter);
  doc = HostDocument::Create();
  data = HostDataObject::OverMemory(bytes);
  sink = MakeHost<HostEventSink>();
  ASSERT_EQ(sink->Advise(filter), S_OK);
  doc->AttachSink(sink.get());
}

HRESULT ReadTest::Open(const Bytes& bytes) {
  Prepare(bytes);
  return filter->OpenDocument(data.get(), doc.get(), nullptr);
}

HRESULT ReadTest::Get(const VARIANT& nodeSpec, IUnknown* parent, bool load) {
  HostRef<IDispatch> node;
  const VARIANT_BOOL l = load ? VARIANT_TRUE : VARIANT_FALSE;
  const HRESULT hr = parent ? filter->GetNodeEx(parent, nodeSpec, l, node.put()) : filter->GetNode(nodeSpec, l, node.put());
  lastNode = node.get();
  if (FAILED(hr)) {
    EXPECT_EQ(node.get(), nullptr) << "a failing call hands out no node";
  }
  return hr;
}
HRESULT ReadTest::LoadNumber(int32_t number, IUnknown* parent, bool load) { return Get(VarI4(number), parent, load); }
HRESULT ReadTest::LoadName(const std::string& name, IUnknown* parent, bool load) {
  return Get(VarBstr(name), parent, load);
}
HRESULT ReadTest::LoadDefault(bool load) { return Get(VarEmpty(), nullptr, load); }

HostNode* ReadTest::Contents(const char* name) const { return doc ? doc->ChildNamed(name) : nullptr; }

HostNode* ReadTest::PageNode(size_t position, const char* contents) const {
  HostNode* c = Contents(contents);
  // Position 0 is refused first, since subtracting 1 from it would wrap around.
  if (!c || position == 0 || position > c->Children().size()) return nullptr;
  return c->Children()[position - 1].get();
}

const HostAttribute* ReadTest::Attr(const HostNode* node, const char* name) const {
  return node ? node->Attributes().Find(std::string_view(name)) : nullptr;
}

std::vector<std::string> ReadTest::AttrNames(const HostNode* node) const {
  std::vector<std::string> out;
  if (node)
    for (const HostAttribute& a : node->Attributes().Items()) out.push_back(Utf16ToUtf8(a.name));
  return out;
}

bool ReadTest::IsLoaded(const HostNode* node) const {
  const HostAttribute* a = Attr(node, "Loaded");
  // A value of another type, or a boolean other than VARIANT_TRUE (-1), counts as not loaded.
  return a && a->value.vt() == VT_BOOL && a->value.get().boolVal == VARIANT_TRUE;
}

std::vector<HostVectorBlock*> ReadTest::Blocks(const HostNode* page) const {
  std::vector<HostVectorBlock*> out;
  if (page)
    for (const HostRef<HostNode>& child : page->Children())
      if (auto* b = dynamic_cast<HostVectorBlock*>(child.get())) out.push_back(b);
  return out;
}

std::vector<std::string> ReadTest::Methods(const HostBlock* block) {
  std::vector<std::string> out;
  if (block)
    for (const RecordedCall& c : block->Calls()) out.push_back(c.method);
  return out;
}

}  // namespace readtest
