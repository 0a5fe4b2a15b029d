// A base for the small IStream objects of tests and benchmarks (a sink that keeps nothing, a
// reader over bytes): it answers the methods such a stream has no use for, so that a class
// writes only the ones it means. Writing, seeking and Stat answer
// E_NOTIMPL until overridden; Commit answers S_OK, as a direct-mode stream has nothing pending.
// IUnknown and Read stay abstract.
//
// A host object names it as its interface branch (HostImpl finds IStream through QvInterface):
//     class NullStream final : public HostImpl<HostObject, StreamStub> { ... };
#pragma once

#include "platform/wintypes.h"

namespace qvhost {

struct StreamStub : IStream {
  using QvInterface = IStream;

  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace qvhost
