// Node lookup operations of the read filter: how a NodeSpec VARIANT names a page, and the
// find-or-create of a page node under a contents node.
#pragma once

#include <string>

#include "platform/atl.h"
#include "frame/QvFilter_Content.h"

// How a NodeSpec names its page.
enum class QvNodeKind {
  Explicit,  // a number or a name
  Default,   // an empty or VT_BOOL NodeSpec: the default page
};

class CQvFilterSupport {
 public:
  CQvFilterSupport() = default;
  virtual ~CQvFilterSupport() = default;

  // Finds the child of Parent at Index (IQvChildren::GetChild) or, when there is none, creates it
  // as a node of Type (CreateChild with a VT_I4 Type, protected). Created tells which; Loaded
  // tells whether an existing node's "Loaded" attribute reads as VT_BOOL VARIANT_TRUE. A failing
  // GetChild counts as an absent child; a failing CreateChild is returned unchanged.
  HRESULT FindOrCreateNode(IUnknown* Parent, const VARIANT& Index, int32_t Type, bool& Created, bool& Loaded,
                           CComPtr<IUnknown>& Node);

  // Numbered form: VT_I2, VT_I4 and VT_UI1 name a page number; VT_EMPTY and VT_BOOL the default
  // page (number -1). Any other type (VT_BYREF forms and VT_BSTR included): E_FAIL, outputs
  // unchanged.
  static HRESULT ParseNodeIndex(const VARIANT& NodeSpec, QvNodeKind& Kind, int32_t& Number);

  // Named form: VT_BSTR names a page; VT_EMPTY and VT_BOOL the default page (the empty name).
  // Any other type: E_FAIL, outputs unchanged.
  static HRESULT ParseNodeName(const VARIANT& NodeSpec, QvNodeKind& Kind, CComBSTR& Name);

  // A one-dimensional SAFEARRAY of count elements of vt (VT_UI1, VT_I2, VT_BOOL, VT_I4, VT_R4,
  // VT_R8) copied from Elements, in Result as VT_ARRAY | vt.
  static HRESULT MakeSafeArrayVariant(const void* Elements, int32_t Count, VARTYPE vt, VARIANT* Result);
};
