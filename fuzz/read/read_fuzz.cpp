// libFuzzer target of the read filter: the input is opened as a document through the read
// filter into the stand-in host, and every page of every layout is loaded (the password is
// answered with "pw", the one the seeds use). Whatever the bytes, the filter must neither crash
// nor read or write outside a buffer, allocate by an unchecked count, leak, or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/OpenSave.h"
#include "readfilter/QvFilterContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    CoInitialize(nullptr);
    return SUCCEEDED(qvhost::RegisterHostHelpers());
  }();
  if (!ready) return 0;

  CComObject<CQvFilterContent>* object = nullptr;
  if (FAILED(CComObject<CQvFilterContent>::CreateInstance(&object))) return 0;
  CComPtr<IQvFilter2> filter(object);
  qvhost::HostRef<qvhost::HostDataObject> in =
      qvhost::HostDataObject::OverMemory(std::vector<uint8_t>(data, data + size));
  qvhost::OpenOptions options;
  options.password = "pw";
  qvhost::OpenedDocument opened = qvhost::OpenThroughFilter(filter, in.get(), options);
  opened.sink->Unadvise();
  return 0;
}
