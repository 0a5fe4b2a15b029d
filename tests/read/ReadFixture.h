// The fixture of the read filter's tests: a read filter object made directly from the static
// library, the stand-in host's document, a data object over the bytes under test, and an event
// sink that records (and scripts) Progress and Password.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/QvHostBuild.h"
#include "host/VectorBlock.h"
#include "readfilter/QvFilterContent.h"
#include "tests/read/ContentBuilder.h"

namespace readtest {

using namespace qvhost;

class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new filter, document, data object over bytes and sink; then OpenDocument.
  HRESULT Open(const Bytes& bytes);
  HRESULT Open(const Doc& doc) { return Open(Build(doc).bytes); }
  // Makes the objects without opening (closing what an earlier Open made).
  void Prepare(const Bytes& bytes);
  // Unadvises the sink and releases the filter.
  void Close();

  // GetNode / GetNodeEx with a VT_I4 number, a VT_BSTR name or VT_EMPTY.
  HRESULT LoadNumber(int32_t number, IUnknown* parent = nullptr, bool load = true);
  HRESULT LoadName(const std::string& name, IUnknown* parent = nullptr, bool load = true);
  HRESULT LoadDefault(bool load = true);
  HRESULT Get(const VARIANT& nodeSpec, IUnknown* parent, bool load);

  // The tree.
  HostNode* Contents(const char* name = "Contents") const;
  HostNode* PageNode(size_t position, const char* contents = "Contents") const;  // 1-based
  // A node's attribute value (null when absent).
  const HostAttribute* Attr(const HostNode* node, const char* name) const;
  std::vector<std::string> AttrNames(const HostNode* node) const;
  bool IsLoaded(const HostNode* node) const;
  // The vector blocks of a page, in order.
  std::vector<HostVectorBlock*> Blocks(const HostNode* page) const;
  // The recorded calls of a block as method names.
  static std::vector<std::string> Methods(const HostBlock* block);
  std::vector<LONG> Progress() const { return sink->ProgressValues(); }

  CComPtr<IQvFilter2> filter;
  HostRef<HostDocument> doc;
  HostRef<HostDataObject> data;
  HostRef<HostEventSink> sink;
  IDispatch* lastNode = nullptr;  // not counted; the tree holds it

 private:
  bool comInitialised_ = false;
};

// A new read filter object (one reference).
CComPtr<IQvFilter2> NewReadFilter();

}  // namespace readtest
