// SAFEARRAY. The descriptor is preceded by 16 bytes whose last 4 hold the element VARTYPE
// (FADF_HAVEVARTYPE), as on Windows; inside the descriptor the bounds run from the rightmost
// (fastest varying) dimension to the leftmost, and so do the indices of Get/PutElement.
#include <cstdlib>

#include "platform/qvplatform_internal.h"

namespace {

// Builds, copies, resizes and frees arrays whose descriptor and element data are separate heap
// blocks. The FADF_ bits in the descriptor, not the VARTYPE, decide in ClearElement and
// CopyElement whether an element is a BSTR, an interface pointer, a VARIANT or plain bytes. Zeroed
// memory stands for an empty element, so a new or half-copied array can be cleared like a full
// one. cLocks protects the address of the data: SafeArrayDestroy and SafeArrayRedim refuse to work
// while it is not zero.
constexpr size_t kHeader = 16;

// A size of 0 marks a type that cannot be an element; SafeArrayCreate then answers null.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR: return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY: return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_DECIMAL: return 16;
    default: return 0;
  }
}

USHORT FeaturesOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

// SAFEARRAY already contains one bound, so 3 dimensions add room for 2 more. cDims must be at
// least 1, or the unsigned subtraction wraps.
size_t DescriptorSize(UINT cDims) { return sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND); }

unsigned char* BaseOf(SAFEARRAY* psa) { return reinterpret_cast<unsigned char*>(psa) - kHeader; }

void StoreVartype(SAFEARRAY* psa, VARTYPE vt) {
  DWORD v = vt;
  std::memcpy(BaseOf(psa) + kHeader - 4, &v, 4);
}

VARTYPE StoredVartype(SAFEARRAY* psa) {
  DWORD v;
  std::memcpy(&v, BaseOf(psa) + kHeader - 4, 4);
  return static_cast<VARTYPE>(v);
}

// Number of elements; false when it does not fit the allocators.
bool ElementCount(const SAFEARRAY* psa, uint64_t* count) {
  uint64_t n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    // Tested after each factor: both operands are below 2^32, so the 64-bit product cannot wrap
    // before the check.
    n *= psa->rgsabound[d].cElements;
    if (n > qvplatform::detail::kMaxBlock) return false;
  }
  *count = n;
  return true;
}

// Allocates a descriptor without data.
SAFEARRAY* NewDescriptor(VARTYPE vt, UINT cDims) {
  auto base = static_cast<unsigned char*>(std::calloc(1, kHeader + DescriptorSize(cDims)));
  if (!base) return nullptr;
  auto psa = reinterpret_cast<SAFEARRAY*>(base + kHeader);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = FeaturesOf(vt);
  psa->cbElements = ElementSize(vt);
  StoreVartype(psa, vt);
  return psa;
}

void FreeDescriptor(SAFEARRAY* psa) { std::free(BaseOf(psa)); }

HRESULT AllocateData(SAFEARRAY* psa) {
  uint64_t count;
  // The count may fit while the bytes do not: 0x20000000 elements of 8 bytes make 2^32, one more
  // than kMaxBlock.
  if (!ElementCount(psa, &count) || count * psa->cbElements > qvplatform::detail::kMaxBlock) return E_OUTOFMEMORY;
  size_t bytes = static_cast<size_t>(count * psa->cbElements);
  // An array without elements still gets one byte, because calloc may return null for size 0 and
  // that would look like a failure.
  psa->pvData = std::calloc(bytes ? bytes : 1, 1);
  return psa->pvData ? S_OK : E_OUTOFMEMORY;
}

// Frees what one element of size bytes owns (a BSTR, an interface reference, a VARIANT's
// payload) and zeroes it.
void ClearElement(USHORT features, ULONG size, unsigned char* e) {
  if (features & FADF_BSTR) {
    BSTR b;
    std::memcpy(&b, e, sizeof b);
    SysFreeString(b);
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p;
    std::memcpy(&p, e, sizeof p);
    if (p) p->Release();
  } else if (features & FADF_VARIANT) {
    VariantClear(reinterpret_cast<VARIANT*>(e));
  }
  std::memset(e, 0, size);
}

void ClearElements(SAFEARRAY* psa, uint64_t first, uint64_t end) {
  auto data = static_cast<unsigned char*>(psa->pvData);
  for (uint64_t k = first; k < end; ++k) ClearElement(psa->fFeatures, psa->cbElements, data + k * psa->cbElements);
}

// Address of the element at rgIndices, or null when an index is out of bounds.
unsigned char* ElementAt(SAFEARRAY* psa, const LONG* rgIndices) {
  uint64_t offset = 0, stride = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = psa->rgsabound[d];
    int64_t i = int64_t{rgIndices[d]} - b.lLbound;
    if (i < 0 || static_cast<uint64_t>(i) >= b.cElements) return nullptr;
    // For 2 rows of 3 columns with lower bounds 0, rgsabound[0] has 3 elements, and rgIndices {2,
    // 1} gives 2 * 1 + 1 * 3 = 5, the last element.
    offset += static_cast<uint64_t>(i) * stride;
    stride *= b.cElements;
  }
  return static_cast<unsigned char*>(psa->pvData) + offset * psa->cbElements;
}

// Copies one element into a cleared destination element of the same kind.
HRESULT CopyElement(USHORT features, ULONG size, const unsigned char* from, unsigned char* to) {
  if (features & FADF_BSTR) {
    BSTR b;
    std::memcpy(&b, from, sizeof b);
    BSTR c = nullptr;
    if (b) {
      // Copying by byte length keeps embedded NULs and an odd number of bytes. A null BSTR stays
      // null.
      c = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(b), SysStringByteLen(b));
      if (!c) return E_OUTOFMEMORY;
    }
    std::memcpy(to, &c, sizeof c);
  } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
    IUnknown* p;
    std::memcpy(&p, from, sizeof p);
    if (p) p->AddRef();
    std::memcpy(to, &p, sizeof p);
  } else if (features & FADF_VARIANT) {
    auto v = reinterpret_cast<VARIANT*>(to);
    // VariantCopy clears its destination first, so that has to be a valid VARIANT. Whatever to
    // held before is forgotten, not freed.
    VariantInit(v);
    return VariantCopy(v, reinterpret_cast<const VARIANT*>(from));
  } else {
    std::memcpy(to, from, size);
  }
  return S_OK;
}

}  // namespace

extern "C" {

SAFEARRAY* STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  if (cDims == 0 || cDims > 0xFFFF || !rgsabound || ElementSize(vt) == 0) return nullptr;
  SAFEARRAY* psa = NewDescriptor(vt, cDims);
  if (!psa) return nullptr;
  // The caller lists the leftmost dimension first and the descriptor keeps it last: sizes {2, 3}
  // are stored as 3 in rgsabound[0] and 2 in rgsabound[1].
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  if (FAILED(AllocateData(psa))) {
    FreeDescriptor(psa);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* STDAPICALLTYPE SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  uint64_t count = 0;
  // Elements are released before their block, and the descriptor goes last, since ClearElements
  // reads the features and element size from it.
  if (psa->pvData && ElementCount(psa, &count)) ClearElements(psa, 0, count);
  std::free(psa->pvData);
  FreeDescriptor(psa);
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0xFFFFFFFF) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  // The lock stays until SafeArrayUnaccessData, and each successful call needs its own; until then
  // the address handed out cannot be moved by SafeArrayRedim.
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT STDAPICALLTYPE SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  // Dimensions count from 1 at the left while rgsabound starts at the right, so dimension 1 of 3
  // is rgsabound[2].
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
  return S_OK;
}

// The bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension with lower
// bound 0 gives -1.
HRESULT STDAPICALLTYPE SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
  *plUbound = static_cast<LONG>(int64_t{b.lLbound} + int64_t{b.cElements} - 1);
  return S_OK;
}

UINT STDAPICALLTYPE SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }

UINT STDAPICALLTYPE SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT STDAPICALLTYPE SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  // The slot before the descriptor is read only when this flag is set; otherwise the ownership
  // bits name the type, and plain data gets E_INVALIDARG.
  if (psa->fFeatures & FADF_HAVEVARTYPE) *pvt = StoredVartype(psa);
  else if (psa->fFeatures & FADF_BSTR) *pvt = VT_BSTR;
  else if (psa->fFeatures & FADF_UNKNOWN) *pvt = VT_UNKNOWN;
  else if (psa->fFeatures & FADF_DISPATCH) *pvt = VT_DISPATCH;
  else if (psa->fFeatures & FADF_VARIANT) *pvt = VT_VARIANT;
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  unsigned char* e = ElementAt(psa, rgIndices);
  if (!e) return DISP_E_BADINDEX;
  // The caller owns the copy and has to free it. pv is overwritten without a release, so it must
  // not hold a live BSTR, pointer or VARIANT.
  return CopyElement(psa->fFeatures, psa->cbElements, e, static_cast<unsigned char*>(pv));
}

HRESULT STDAPICALLTYPE SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  unsigned char* e = ElementAt(psa, rgIndices);
  if (!e) return DISP_E_BADINDEX;
  // BSTR, IUnknown and IDispatch elements are passed as the pointer itself, the others by address.
  // The new value is in place before the old one is freed.
  if (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH)) {
    unsigned char fresh[sizeof pv], old[sizeof pv];
    // Taking the new reference first also covers storing the pointer that the element already
    // holds: its count cannot reach zero in between. A null pv stores an empty element.
    HRESULT hr = CopyElement(psa->fFeatures, sizeof pv, reinterpret_cast<const unsigned char*>(&pv), fresh);
    if (FAILED(hr)) return hr;
    std::memcpy(old, e, sizeof old);
    std::memcpy(e, fresh, sizeof fresh);
    ClearElement(psa->fFeatures, sizeof old, old);
    return S_OK;
  }
  if (!pv) return E_INVALIDARG;
  if (psa->fFeatures & FADF_VARIANT) return VariantCopy(reinterpret_cast<VARIANT*>(e), static_cast<VARIANT*>(pv));
  std::memcpy(e, pv, psa->cbElements);
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt;
  if (FAILED(SafeArrayGetVartype(psa, &vt))) vt = VT_UI1;
  auto base = static_cast<unsigned char*>(std::calloc(1, kHeader + DescriptorSize(psa->cDims)));
  if (!base) return E_OUTOFMEMORY;
  auto copy = reinterpret_cast<SAFEARRAY*>(base + kHeader);
  std::memcpy(copy, psa, DescriptorSize(psa->cDims));
  copy->cLocks = 0;
  copy->pvData = nullptr;
  // The copy has heap blocks of its own, so the flags about the source's storage and fixed size
  // are dropped. The ownership bits have to stay, as ClearElement depends on them.
  copy->fFeatures = static_cast<USHORT>(psa->fFeatures & ~(FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE));
  StoreVartype(copy, vt);
  uint64_t count = 0;
  if (!ElementCount(psa, &count) || FAILED(AllocateData(copy))) {
    FreeDescriptor(copy);
    return E_OUTOFMEMORY;
  }
  auto from = static_cast<const unsigned char*>(psa->pvData);
  auto to = static_cast<unsigned char*>(copy->pvData);
  for (uint64_t k = 0; k < count && from; ++k) {
    HRESULT hr = CopyElement(psa->fFeatures, psa->cbElements, from + k * psa->cbElements, to + k * psa->cbElements);
    if (FAILED(hr)) {
      // Elements not reached yet are still zero, so this releases just what has been copied so
      // far.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

HRESULT STDAPICALLTYPE SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew) {
  if (!psa || !psaboundNew) return E_INVALIDARG;
  if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
  // The leftmost dimension is the most significant one: changing it keeps the data in place.
  SAFEARRAYBOUND& outer = psa->rgsabound[psa->cDims - 1];
  uint64_t oldCount = 0;
  if (!ElementCount(psa, &oldCount)) return E_UNEXPECTED;
  // The elements of one step of the leftmost dimension (ElementCount has bounded their product).
  uint64_t inner = 1;
  for (USHORT d = 0; d + 1 < psa->cDims; ++d) inner *= psa->rgsabound[d].cElements;
  uint64_t newCount = inner * psaboundNew->cElements;
  if (newCount > qvplatform::detail::kMaxBlock || newCount * psa->cbElements > qvplatform::detail::kMaxBlock)
    return E_OUTOFMEMORY;
  // Dropped elements are released while they can still be reached: going from 5 to 3 clears
  // numbers 3 and 4. If realloc then fails, the old bounds stay and those two are empty.
  if (newCount < oldCount) ClearElements(psa, newCount, oldCount);
  size_t bytes = static_cast<size_t>(newCount * psa->cbElements);
  void* data = std::realloc(psa->pvData, bytes ? bytes : 1);
  if (!data) return E_OUTOFMEMORY;
  // realloc leaves added bytes unset, and ClearElement would take them for pointers.
  if (newCount > oldCount)
    std::memset(static_cast<unsigned char*>(data) + oldCount * psa->cbElements, 0,
                static_cast<size_t>((newCount - oldCount) * psa->cbElements));
  psa->pvData = data;
  // The lower bound may change as well. The data does not move, so raising it from 0 to 1 makes
  // the element at index 0 answer to index 1.
  outer = *psaboundNew;
  return S_OK;
}

}  // extern "C"
