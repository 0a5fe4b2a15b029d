/*
 * Turns a host's node request into a page number or name, and finds or creates the child node for
 * it. GetNodeEx parses the VARIANT first, then passes the resulting index to FindOrCreateNode,
 * whose Created and Loaded flags decide whether starting attributes are put and whether a load
 * runs. A separate helper packs plain arrays into SAFEARRAY variants. Nothing here keeps state
 * between calls.
 */
#include "readfilter/QvFilterSupport.h"

#include <cstring>

HRESULT CQvFilterSupport::FindOrCreateNode(IUnknown* Parent, const VARIANT& Index, int32_t Type, bool& Created,
                                           bool& Loaded, CComPtr<IUnknown>& Node) {
  Created = false;
  Loaded = false;
  Node.Release();
  CComQIPtr<IQvChildren> children(Parent);
  if (!children) return E_FAIL;

  CComPtr<IDispatch> child;
  // A failed lookup counts as absence, not as an error; the release lets the pointer alone decide
  // whether to create.
  if (FAILED(children->GetChild(Index, nullptr, nullptr, &child))) child.Release();  // absent
  if (!child) {
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = Type;
    const HRESULT hr = children->CreateChild(Index, type, VARIANT_TRUE, nullptr, &child);
    if (FAILED(hr)) return hr;
    if (!child) return E_FAIL;
    Created = true;
  } else {
    CComQIPtr<IQvAttribute> attributes(child);
    if (attributes) {
      CComVariant loaded;
      CComBSTR name(OLESTR("Loaded"));
      // A missing attribute or one of another type leaves Loaded false, so a requested load still
      // reads the page.
      if (SUCCEEDED(attributes->GetAttribute(name, nullptr, &loaded)) && loaded.vt == VT_BOOL &&
          loaded.boolVal == VARIANT_TRUE)
        Loaded = true;
    }
  }
  Node = child;
  return S_OK;
}

namespace {

// VT_EMPTY and VT_BOOL (either value) name the default page in either form.
bool NamesTheDefault(const VARIANT& NodeSpec) { return NodeSpec.vt == VT_EMPTY || NodeSpec.vt == VT_BOOL; }

}  // namespace

HRESULT CQvFilterSupport::ParseNodeIndex(const VARIANT& NodeSpec, QvNodeKind& Kind, int32_t& Number) {
  int32_t number = -1;
  QvNodeKind kind = QvNodeKind::Explicit;
  switch (NodeSpec.vt) {
    case VT_I2:
      number = NodeSpec.iVal;
      break;
    case VT_I4:
      number = NodeSpec.lVal;
      break;
    case VT_UI1:
      number = NodeSpec.bVal;
      break;
    default:
      // A default request leaves Number at -1, which GetNodeEx replaces with 1. Explicit numbers
      // are not range-checked here: 0 passes, and ReadPage refuses it.
      if (!NamesTheDefault(NodeSpec)) return E_FAIL;
      kind = QvNodeKind::Default;
      break;
  }
  Kind = kind;
  Number = number;
  return S_OK;
}

HRESULT CQvFilterSupport::ParseNodeName(const VARIANT& NodeSpec, QvNodeKind& Kind, CComBSTR& Name) {
  if (NodeSpec.vt == VT_BSTR) {
    Kind = QvNodeKind::Explicit;
    Name = NodeSpec.bstrVal;
  } else if (NamesTheDefault(NodeSpec)) {
    Kind = QvNodeKind::Default;
    Name = OLESTR("");
  } else {
    return E_FAIL;
  }
  return S_OK;
}

// Count is in elements, so 3 of VT_R8 copy 24 bytes. Result must already be an initialised
// VARIANT, because its old value is cleared.
HRESULT CQvFilterSupport::MakeSafeArrayVariant(const void* Elements, int32_t Count, VARTYPE vt, VARIANT* Result) {
  size_t size = 0;
  switch (vt) {
    case VT_UI1:
      size = 1;
      break;
    case VT_I2:
    case VT_BOOL:
      size = 2;
      break;
    case VT_I4:
    case VT_R4:
      size = 4;
      break;
    case VT_R8:
      size = 8;
      break;
    default:
      return E_FAIL;
  }
  if (Elements == nullptr || Count <= 0 || Result == nullptr) return E_FAIL;
  SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(Count));
  if (array == nullptr) return E_FAIL;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  std::memcpy(data, Elements, size * static_cast<size_t>(Count));
  SafeArrayUnaccessData(array);
  // Clearing waits until the copy is done, so every failure leaves Result untouched; from here
  // Result owns the array.
  VariantClear(Result);
  Result->vt = static_cast<VARTYPE>(VT_ARRAY | vt);
  Result->parray = array;
  return S_OK;
}
