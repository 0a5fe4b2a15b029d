/*
 * Compares objects through QueryInterface for IUnknown, since other interface pointers to one
 * object may differ; null never matches.
 */
#include "readfilter/HostCalls.h"

namespace qv {

bool SameObject(IUnknown* a, IUnknown* b) {
  if (a == nullptr || b == nullptr) return false;
  CComPtr<IUnknown> ia, ib;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia.p));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib.p));
  // Two failed queries leave two nulls, which must not pass as a match.
  return ia.p != nullptr && ia.p == ib.p;
}

}  // namespace qv
