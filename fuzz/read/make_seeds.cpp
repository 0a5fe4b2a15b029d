// Writes the seed corpus of the read filter's fuzz target: small documents saved through the
// save filter (numbered and named pages, two layouts, every vector record, a page stream, the
// sample document of `qvhost sample`, the password "pw"), one file each, into the folder given.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/common/LittleEndian.h"
#include "host/OpenSave.h"
#include "host/SampleDocument.h"
#include "host/VectorBlock.h"
#include "savefilter/ContentStreamFormat.h"
#include "savefilter/QvFilterSaveContent.h"

using namespace qvhost;

namespace {

// The casts are unchecked, so the block must have been created as QV_VECTOR_BLOCK, as Make does.
IQvVectorBlock* V(HostBlock* b) { return static_cast<IQvVectorBlock*>(static_cast<HostVectorBlock*>(b)); }

// The name is an in parameter, which by COM's rules stays the caller's, so it is freed here after
// the call.
void Put(IQvVectorBlock* v, const char* name, const HostVariant& value) {
  BSTR n = NewBstr(name);
  v->PutAttribute(n, value.get(), 2);
  SysFreeString(n);
}

// A small block of a few records; the block that draws everything is the sample's.
void Draw(HostBlock* block, IDispatch* pairs, bool everything) {
  if (everything) {
    DrawEverything(block, pairs);
    return;
  }
  IQvVectorBlock* v = V(block);
  Put(v, "BlockName", VarBstr("Seed"));
  // Six values make three x, y pairs: (0, 0), (100, 0) and (50, 80). The count given to
  // AppendPolygon is the number of points, 3, not the number of values.
  LONG tri[] = {0, 0, 100, 0, 50, 80};
  v->AppendDrawColor(255, 1, 2);
  v->AppendLine(0, 0, 500, 400);
  v->AppendPolygon(3, tri, VARIANT_TRUE);
  v->EndBlock();
}

// Builds the tree in memory only; Save writes it out. Each layout gets the same number of pages
// and each page one vector block. For layouts 2 and pages 2 that makes four pages, of which, with
// everything set, only page 1 of "First" gets the full drawing and the other three the small one.
HostRef<HostDocument> Make(int docType, int layouts, int pages, bool everything, IDispatch* pairs) {
  HostRef<HostDocument> doc = HostDocument::Create();
  doc->Put("TotalContents", VarI4(layouts));
  doc->Put("DocType", VarI4(docType));
  if (everything) {
    SetEntityNameMap(doc.get(), {{5, "door"}});
    HostHyperLink* links = AddHyperLinks(doc.get());
    HostHyperLink::Link web;
    web.text1 = u"http://seed/";
    web.values = {1, 2, 3, 4};
    links->Add(web);
  }
  // This must agree with NamedForm in host/OpenSave.cpp, which decides by the same two types
  // whether pages are asked for by name or by number when the seed is loaded.
  const bool named = docType == 3 || docType == 4;
  for (int l = 0; l < layouts; ++l) {
    HostContentsNode* layout = AddLayout(doc.get(), l ? "Second" : "First", pages);
    for (int p = 1; p <= pages; ++p) {
      HostContainerNode* page = named ? AddNamedPage(layout, "Sheet " + std::to_string(p)) : AddNumberedPage(layout, p);
      page->Put("MediaMaxX", VarR8(210.0));
      page->Put("MediaMaxY", VarR8(297.0));
      if (everything) {
        page->Put("InitialMinX", VarR8(1.0));
        page->Put("LimitMinX", VarR8(2.0));
        AddLayers(page)->Add(1, "Walls", 7, VARIANT_TRUE);
        AddPenTable(page)->Add(1, 2, 0.5, 3);
      }
      Draw(page->AddBlock(QV_VECTOR_BLOCK), pairs, everything && p == 1 && l == 0);
    }
  }
  return doc;
}

// The u32 at a position of the bytes; 0 beyond them.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return at + 4 <= b.size() ? qv::LoadU32LE(b.data() + at) : 0; }

// The page stream of a document's first page, made from a content stream without sections: the
// page signature, the layout records without their offsets, the page, "EOS".
std::vector<uint8_t> PageStreamOf(const std::vector<uint8_t>& stream) {
  // Any flag set in the header rules the stream out, since the code below takes the layout records
  // and pages straight from their plain positions.
  if (stream.size() < qv::kContentStreamHeaderSize || U32(stream, qv::header::kFlags) != 0) return {};
  std::vector<uint8_t> out(stream.begin(), stream.begin() + qv::kContentStreamHeaderSize);
  // The whole field is cleared first, so nothing of the content stream's signature is left behind
  // should the new one be shorter.
  std::fill(out.begin(), out.begin() + qv::kSignatureSize, 0);
  std::copy(std::begin(qv::kSignaturePageStream), std::end(qv::kSignaturePageStream), out.begin());
  // The layout records start after the header and two strings of variable length; the header and
  // those strings are carried over as they are.
  size_t at = qv::kContentStreamHeaderSize + U32(stream, qv::header::kFormatLength) +
              U32(stream, qv::header::kFilterNameLength);
  out.insert(out.end(), stream.begin() + qv::kContentStreamHeaderSize,
             stream.begin() + static_cast<std::ptrdiff_t>(at));
  const uint32_t layouts = U32(stream, qv::header::kLayoutCount);
  std::vector<uint32_t> offsets;
  for (uint32_t l = 0; l < layouts && at + qv::kContentLayoutRecordSize <= stream.size(); ++l) {
    out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
               stream.begin() + static_cast<std::ptrdiff_t>(at + qv::kContentLayoutRecordSize));
    // The count must be read before the position moves past the record. The offsets that follow
    // are gathered but not copied: for one layout of three pages the output gets one record, and
    // offsets holds three entries.
    const uint32_t pages = U32(stream, at + qv::layout::kPageCount);
    at += qv::kContentLayoutRecordSize;
    for (uint32_t k = 0; k < pages; ++k, at += qv::kPageOffsetSize) offsets.push_back(U32(stream, at));
  }
  // The second page's offset serves as the end of the first page, so at least two pages are
  // needed. The checks also keep the copied range non-empty and inside the stream.
  if (offsets.size() < 2 || offsets[1] > stream.size() || offsets[0] >= offsets[1]) return {};
  out.insert(out.end(), stream.begin() + offsets[0], stream.begin() + offsets[1]);
  out.insert(out.end(), {'E', 'O', 'S'});
  return out;
}

// A path that cannot be opened leaves the stream in a failed state, so the result is false; the
// folder has to exist already. An empty vector still creates the file.
bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// CreateInstance hands back an object with a reference count of zero; QueryInterface takes the
// first reference, which the returned pointer owns. On failure the pointer is null, and the
// callers turn that into E_FAIL.
CComPtr<IQvFilterSave> NewSaveFilter() {
  CComObject<CQvFilterSaveContent>* p = nullptr;
  CComPtr<IQvFilterSave> saver;
  if (SUCCEEDED(CComObject<CQvFilterSaveContent>::CreateInstance(&p)))
    p->QueryInterface(IID_IQvFilterSave, reinterpret_cast<void**>(&saver.p));
  return saver;
}

// Common end of both save paths: a failed save is reported on stderr and writes no file, and saved
// is filled only when the save succeeded.
bool Written(const std::string& path, HostDataObject* out, HRESULT hr, const std::string& error,
             std::vector<uint8_t>* saved = nullptr) {
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  const std::vector<uint8_t> bytes = out->MemoryBytes();
  if (saved) *saved = bytes;
  return Write(path, bytes);
}

// Each call uses a fresh filter and a fresh memory object, so no state passes from one seed to the
// next.
bool Save(HostDocument* doc, const std::string& path, const SaveOptions& options,
          std::vector<uint8_t>* saved = nullptr) {
  CComPtr<IQvFilterSave> saver = NewSaveFilter();
  HostRef<HostDataObject> out = HostDataObject::OverMemory();
  std::string error;
  const HRESULT hr = saver ? SaveThroughFilter(saver, doc, out.get(), options, &error) : E_FAIL;
  return Written(path, out.get(), hr, error, saved);
}

// The sample has its own save routine and takes the password directly instead of through
// SaveOptions.
bool SaveTheSample(const std::string& path) {
  CComPtr<IQvFilterSave> saver = NewSaveFilter();
  HostRef<HostDataObject> out = HostDataObject::OverMemory();
  std::string error;
  const HRESULT hr = saver ? SaveSample(saver, BuildSampleDocument(), out.get(), "pw", &error) : E_FAIL;
  return Written(path, out.get(), hr, error);
}

}  // namespace

// Returns 2 for a wrong argument count, 1 if any step failed and 0 otherwise. A failed seed does
// not stop the ones after it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_fuzz_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  CoInitialize(nullptr);
  // The block below limits the lifetime of the host objects: they are released before the helpers
  // are revoked and COM is shut down.
  int status = RegisterHostHelpers() == S_OK ? 0 : 1;
  {
    HostRef<HostAttributeSet> pairs = MakeHost<HostAttributeSet>();
    pairs->Attributes().Set("k", VarBstr("v"), 0);
    // A borrowed pointer, valid as long as pairs lives; the cast through IQvAttribute names which
    // IDispatch base is meant.
    IDispatch* p = static_cast<IQvAttribute*>(pairs.get());
    SaveOptions plain, password;
    password.password = "pw";
    struct Seed {
      const char* name;
      int docType, layouts, pages;
      bool everything;
      const SaveOptions* options;
    };
    // The password must match the one the fuzz target answers with, or the protected seed would
    // not open there.
    const Seed seeds[] = {
        {"everything.qvc", 2, 2, 2, true, &password}, {"numbered.qvc", 2, 1, 3, false, &plain},
        {"named.qvc", 3, 1, 2, false, &plain},        {"media3d.qvc", 4, 2, 1, true, &plain},
        {"sheets.qvc", 6, 1, 2, false, &plain},
    };
    for (const Seed& s : seeds) {
      HostRef<HostDocument> doc = Make(s.docType, s.layouts, s.pages, s.everything, p);
      std::vector<uint8_t> bytes;
      if (!Save(doc.get(), dir + "/" + s.name, *s.options, &bytes)) status = 1;
      // This seed suits PageStreamOf because its three pages provide the second offset that marks
      // where the first page ends.
      if (std::string(s.name) == "numbered.qvc" && !Write(dir + "/pagestream.qvc", PageStreamOf(bytes))) status = 1;
    }
    if (!SaveTheSample(dir + "/sample.qvc")) status = 1;
  }
  RevokeHostHelpers();
  CoUninitialize();
  return status;
}
