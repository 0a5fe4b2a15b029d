// Fault injection for tests: makes the host refuse what a filter asks of it, so that the
// filters' failure paths can be driven. One plan for the process; Faults().Reset() clears it and
// restarts the call counters. The building API (QvHostBuild.h) is never subject to it: only the
// calls that come in through the host's interfaces are.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/QvHostCom.h"

namespace qvhost {

class HostFaults {
 public:
  void Reset();

  // CreateChild (every route, every node): the n-th call counted from Reset (1-based) fails;
  // calls for a VT_BSTR index of that exact name fail; calls for that object type fail.
  void FailCreateChildAt(int64_t n) { createChildAt_.insert(n); }
  void FailCreateChildNamed(std::string utf8Name) { createChildNames_.insert(std::move(utf8Name)); }
  void FailCreateChildType(int32_t objectType) { createChildTypes_.insert(objectType); }

  // PutAttribute (documents, nodes, blocks' attribute calls, descriptors, attribute collections):
  // the n-th call counted from Reset fails; calls for that exact name fail.
  void FailPutAttributeAt(int64_t n) { putAttributeAt_.insert(n); }
  void FailPutAttributeNamed(std::string utf8Name) { putAttributeNames_.insert(std::move(utf8Name)); }

  // Creating a helper object by its ProgID ("KemEngine.QvLayers", ...) fails in its class
  // object's CreateInstance with the given result.
  void FailCreate(std::string progId, HRESULT result = E_OUTOFMEMORY);

  // Every host object refuses the interface (QueryInterface answers E_NOINTERFACE), e.g. a
  // contents child without IQvContentsNode, a block without its block interface, a block
  // descriptor without IQvDescriptorNative. IUnknown is always answered.
  void RefuseInterface(const IID& iid) { refused_.push_back(iid); }

  // The result every injected failure answers (E_FAIL unless set).
  void SetFailureResult(HRESULT hr) { failure_ = hr; }
  HRESULT FailureResult() const { return failure_; }

  // ---- used by the host's objects ----
  // Counts a CreateChild call and tells whether it is to fail.
  bool CreateChildFails(const VARIANT& index, int32_t objectType);
  // Counts a PutAttribute call and tells whether it is to fail.
  bool PutAttributeFails(BSTR name);
  // The failure for creating the ProgID's object, or S_OK.
  HRESULT CreateFailure(const std::string& progId) const;
  bool Refuses(REFIID riid) const;

  int64_t CreateChildCalls() const { return createChildCalls_; }
  int64_t PutAttributeCalls() const { return putAttributeCalls_; }

 private:
  std::set<int64_t> createChildAt_, putAttributeAt_;
  std::set<std::string> createChildNames_, putAttributeNames_;
  std::set<int32_t> createChildTypes_;
  std::vector<std::pair<std::string, HRESULT>> createFailures_;
  std::vector<IID> refused_;
  HRESULT failure_ = E_FAIL;
  int64_t createChildCalls_ = 0, putAttributeCalls_ = 0;
};

HostFaults& Faults();

}  // namespace qvhost
