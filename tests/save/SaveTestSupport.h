// Shared pieces of the save filter's tests: a private temporary folder (so the spool files of a
// test can be counted), the publisher made directly from the static library, saving a host
// document through it, and the test-only reader's view of the result.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/QvHostBuild.h"
#include "host/QvHostSave.h"
#include "tests/save/ContentStreamReader.h"

namespace qvtest {

// The folder TMPDIR points at while the tests run.
const std::string& TempDir();
// Names of the files in TempDir() whose name starts with "qvc".
std::vector<std::string> SpoolFiles();

// A publisher (CQvFilterSaveContent) made from the static library.
qvhost::HostRef<IQvFilterSave> NewPublisher();

struct SaveOutcome {
  HRESULT hr = S_OK;           // the first failure of the walk
  std::string error;           // where it happened
  std::vector<uint8_t> bytes;  // what the data object received
  bool parsed = false;
  std::string parseError;
  ParsedStream stream;
};

// Saves the document through a new publisher into memory, the way a host does, and parses it.
SaveOutcome Save(qvhost::HostDocument* document, const qvhost::SaveOptions& options = {},
                 const qvhost::BlockPush& push = {});
// Parses bytes (for streams made by hand).
SaveOutcome ParseBytes(std::vector<uint8_t> bytes);
// Success when the save answered S_OK and its stream parsed; otherwise the failure and where.
::testing::AssertionResult Saved(const SaveOutcome& outcome);

// A document with one layout "Model" of `pages` numbered pages, each with `blocks` vector blocks
// that hold one line each.
qvhost::HostRef<qvhost::HostDocument> SimpleDocument(int pages, int blocks = 1);

// The vector block interface of a host block child (for recording drawing calls on it).
IQvVectorBlock* VectorBlockOf(qvhost::HostBlock* block);

// The i32 words of a record (state records: two words).
std::vector<int32_t> Words(const ParsedRecord& record);

// Drives the save objects by hand: a publisher, its document object and one layout with one page,
// saved into memory. The document must have "Contents".
class ManualSave {
 public:
  explicit ManualSave(qvhost::HostDocument* document, const qvhost::SaveOptions& options = {});
  ~ManualSave();

  HRESULT CreateHr() const { return createHr_; }
  IQvFilterSave* Publisher() { return publisher_.get(); }
  IQvSaveStructure* Document() { return document_.get(); }
  // Creates a child of the given type on parent and queries it for Q.
  template <class Q>
  qvhost::HostRef<Q> Create(IQvSaveStructure* parent, QV_OBJECT_TYPE type, HRESULT* hr = nullptr,
                            IQvDescriptorNative* descriptor = nullptr) {
    qvhost::HostRef<IUnknown> object;
    VARIANT index;
    VariantInit(&index);
    HRESULT result = parent->CreateObject(type, index, descriptor, object.put());
    if (hr) *hr = result;
    return qvhost::QueryAs<Q>(object.get());
  }
  // The bytes written so far.
  std::vector<uint8_t> Bytes() const;
  qvhost::HostDataObject* Output() { return out_.get(); }

 private:
  qvhost::HostRef<IQvFilterSave> publisher_;
  qvhost::HostRef<qvhost::HostDataObject> out_;
  qvhost::HostRef<IQvSaveStructure> document_;
  HRESULT createHr_ = S_OK;
};

}  // namespace qvtest
