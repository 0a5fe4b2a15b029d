// The fault plan of the host process.
#include "host/QvHostFaults.h"

namespace qvhost {

// The plan is a function-local static, so it exists from the first call on and all callers share
// it.
HostFaults& Faults() {
  static HostFaults faults;
  return faults;
}

// A fresh plan replaces the old one whole, so the failure result goes back to E_FAIL too.
void HostFaults::Reset() { *this = HostFaults(); }

void HostFaults::FailCreate(std::string progId, HRESULT result) {
  createFailures_.emplace_back(std::move(progId), result);
}

bool HostFaults::CreateChildFails(const VARIANT& index, int32_t objectType) {
  // Counting comes before every test, so a call refused by name or type still uses up a number.
  const int64_t n = ++createChildCalls_;
  if (createChildAt_.count(n)) return true;
  if (createChildTypes_.count(objectType)) return true;
  if (index.vt == VT_BSTR && !createChildNames_.empty() && createChildNames_.count(BstrUtf8(index.bstrVal)))
    return true;
  return false;
}

bool HostFaults::PutAttributeFails(BSTR name) {
  const int64_t n = ++putAttributeCalls_;
  if (putAttributeAt_.count(n)) return true;
  if (!putAttributeNames_.empty() && putAttributeNames_.count(BstrUtf8(name))) return true;
  return false;
}

HRESULT HostFaults::CreateFailure(const std::string& progId) const {
  // The first entry for a ProgID wins; a later FailCreate for it changes nothing.
  for (const auto& [id, hr] : createFailures_)
    if (id == progId) return hr;
  return S_OK;
}

bool HostFaults::Refuses(REFIID riid) const {
  for (const IID& iid : refused_)
    if (iid == riid) return true;
  return false;
}

}  // namespace qvhost
