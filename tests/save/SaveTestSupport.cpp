/*
 * Gives the save tests a private temporary folder and carries a host document through a save and
 * back into parsed form. The global environment makes the folder and points TMPDIR at it before
 * the first test runs, and removes it after the last. Save runs a document through a new publisher
 * into memory and passes the bytes to the reader, while ManualSave stops after creating the
 * document object so that a test can make the remaining calls itself.
 */
#include "tests/save/SaveTestSupport.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include "host/VectorBlock.h"
#include "savefilter/QvFilterSaveContent.h"

namespace qvtest {
namespace {

class SaveEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array. The result
    // points into it, hence the copy into folder().
    char pattern[] = "/tmp/qv-save-tests-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    folder() = dir;
    setenv("TMPDIR", dir, 1);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    // rmdir removes only an empty directory, so the spool files have to go first.
    for (const std::string& name : SpoolFiles()) unlink((folder() + "/" + name).c_str());
    rmdir(folder().c_str());
  }
  // A function-local static is built on first use, so it does not depend on the initialization
  // order of other globals.
  static std::string& folder() {
    static std::string f;
    return f;
  }
};

// The comma expression registers the environment during static initialization, ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the object and deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new SaveEnvironment), true);

}  // namespace

// Empty until the environment's SetUp has run, so it is of no use in static initializers.
const std::string& TempDir() {
  (void)registered;
  return SaveEnvironment::folder();
}

std::vector<std::string> SpoolFiles() {
  std::vector<std::string> names;
  DIR* d = opendir(TempDir().c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // rfind with position 0 tests the prefix only. Names come without the folder, in the
    // unspecified order of readdir.
    if (name.rfind("qvc", 0) == 0) names.push_back(name);
  }
  closedir(d);
  return names;
}

qvhost::HostRef<IQvFilterSave> NewPublisher() {
  CComObject<CQvFilterSaveContent>* p = nullptr;
  qvhost::HostRef<IQvFilterSave> out;
  // CreateInstance returns an object with a reference count of zero; QueryInterface takes the
  // first reference, which the returned HostRef holds.
  if (SUCCEEDED(CComObject<CQvFilterSaveContent>::CreateInstance(&p)))
    p->QueryInterface(IID_IQvFilterSave, reinterpret_cast<void**>(out.put()));
  return out;
}

// hr keeps its default S_OK here, so Saved judges bytes made by hand by their parse alone.
SaveOutcome ParseBytes(std::vector<uint8_t> bytes) {
  SaveOutcome o;
  o.bytes = std::move(bytes);
  o.parsed = ParseContentStream(o.bytes, o.stream, &o.parseError);
  return o;
}

::testing::AssertionResult Saved(const SaveOutcome& outcome) {
  // Compares with S_OK instead of using FAILED, so success codes such as S_FALSE count as failures
  // too.
  if (outcome.hr != S_OK)
    return ::testing::AssertionFailure() << "the save answered " << std::hex << outcome.hr << ": " << outcome.error;
  if (!outcome.parsed) return ::testing::AssertionFailure() << "the stream does not parse: " << outcome.parseError;
  return ::testing::AssertionSuccess();
}

SaveOutcome Save(qvhost::HostDocument* document, const qvhost::SaveOptions& options, const qvhost::BlockPush& push) {
  qvhost::HostRef<IQvFilterSave> publisher = NewPublisher();
  qvhost::HostRef<qvhost::HostDataObject> out = qvhost::HostDataObject::OverMemory();
  qvhost::HostRef<qvhost::HostDescriptor> descriptor = qvhost::MakeSaveDescriptor(document, options);
  std::string error;
  HRESULT hr = qvhost::SaveDocumentThrough(publisher.get(), document, out.get(), descriptor.get(), &error, push);
  SaveOutcome o = ParseBytes(out->MemoryBytes());
  // Set after ParseBytes, which returns a fresh outcome. The bytes are parsed even when the save
  // failed.
  o.hr = hr;
  o.error = error;
  return o;
}

qvhost::HostRef<qvhost::HostDocument> SimpleDocument(int pages, int blocks) {
  qvhost::HostRef<qvhost::HostDocument> doc = qvhost::HostDocument::Create();
  qvhost::HostContentsNode* layout = qvhost::AddLayout(doc.get(), "Model", pages);
  for (int p = 1; p <= pages; ++p) {
    qvhost::HostContainerNode* page = qvhost::AddNumberedPage(layout, p);
    for (int b = 0; b < blocks; ++b) {
      IQvVectorBlock* v = VectorBlockOf(page->AddBlock(QV_VECTOR_BLOCK));
      // The coordinates identify the line: page 2, block 0 draws from (2, 0) to (12, 10).
      v->AppendLine(p, b, p + 10, b + 10);
      v->EndBlock();
    }
  }
  return doc;
}

// Both casts are unchecked: the block must really be a HostVectorBlock.
IQvVectorBlock* VectorBlockOf(qvhost::HostBlock* block) {
  return static_cast<IQvVectorBlock*>(static_cast<qvhost::HostVectorBlock*>(block));
}

std::vector<int32_t> Words(const ParsedRecord& record) {
  std::vector<int32_t> w;
  for (size_t at = 0; at + 4 <= record.bytes.size(); at += 4) w.push_back(record.I32(at));
  return w;
}

ManualSave::ManualSave(qvhost::HostDocument* document, const qvhost::SaveOptions& options) {
  publisher_ = NewPublisher();
  out_ = qvhost::HostDataObject::OverMemory();
  qvhost::HostRef<qvhost::HostDescriptor> descriptor = qvhost::MakeSaveDescriptor(document, options);
  qvhost::HostRef<IUnknown> object;
  createHr_ = publisher_->CreateDocument(out_.get(), descriptor.get(), object.put());
  document_ = qvhost::QueryAs<IQvSaveStructure>(object.get());
}

// Members are destroyed in reverse order: the document object's reference first, then the output,
// then the publisher.
ManualSave::~ManualSave() = default;

std::vector<uint8_t> ManualSave::Bytes() const { return out_->MemoryBytes(); }

}  // namespace qvtest
