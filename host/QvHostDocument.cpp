// The document tree: nodes, their attributes and children.
#include "host/QvHostDocument.h"

#include "host/QvHostFaults.h"
#include "host/QvHostRecording.h"
#include "host/QvHostSink.h"

namespace qvhost {

namespace {
// These three types are the integer forms accepted as a child index; IntegerOf must cover the same
// set, because it returns 0 for anything else.
bool IsIntegerIndex(const VARIANT& v) { return v.vt == VT_I2 || v.vt == VT_I4 || v.vt == VT_UI1; }
int64_t IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    default: return 0;
  }
}
// An empty or null BSTR doesn't count as a name, so such children never match each other or a
// lookup by name.
bool IsNameIndex(const VARIANT& v) { return v.vt == VT_BSTR && SysStringLen(v.bstrVal) > 0; }
bool SameName(const VARIANT& a, const VARIANT& b) {
  return IsNameIndex(a) && IsNameIndex(b) && BstrText(a.bstrVal) == BstrText(b.bstrVal);
}
}  // namespace

HostNode::HostNode() : descriptor_(MakeHost<HostDescriptor>()) {}

// Outside references can keep a child alive longer than its parent. Clearing the back pointer
// stops such a child from following it to a destroyed node in Path.
HostNode::~HostNode() {
  for (HostRef<HostNode>& child : children_) child->parent_ = nullptr;
}

// ---- building ----------------------------------------------------------------------------------
HostContentsNode* HostNode::AddContents(std::string_view name) {
  HostNode* made = nullptr;
  MakeChild(QV_CONTENTS, VarBstr(name), HostCreation{"build", VT_BSTR, VT_I2, VARIANT_TRUE, false}, &made);
  return static_cast<HostContentsNode*>(made);
}

HostContainerNode* HostNode::AddPage(const VARIANT& index) {
  HostNode* made = nullptr;
  MakeChild(QV_CONTAINER, index, HostCreation{"build", index.vt, VT_I4, VARIANT_TRUE, false}, &made);
  return static_cast<HostContainerNode*>(made);
}

HostBlock* HostNode::AddBlock(int32_t objectType) {
  HostNode* made = nullptr;
  // Checked before creating anything, because MakeChild also accepts contents and container types,
  // for which the cast to HostBlock below would be wrong.
  if (objectType < QV_TEXT_BLOCK || objectType > QV_VECTOR_BLOCKD) return nullptr;
  MakeChild(objectType, VarBstr(""), HostCreation{"build", VT_BSTR, VT_I2, VARIANT_FALSE, false}, &made);
  return static_cast<HostBlock*>(made);
}

HostNode* HostNode::ChildNamed(std::string_view name) const {
  const HostVariant key = VarBstr(name);
  for (const HostRef<HostNode>& child : children_)
    if (SameName(child->index_.get(), key.get())) return child.get();
  return nullptr;
}

// Builds the path from one-based positions, starting from an empty string at the root: the first
// child of the root's second child is "/2/1". Positions are looked up on each call, so removing an
// earlier sibling changes the path.
std::string HostNode::Path() const {
  if (!parent_) return "";
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return parent_->Path() + "/" + std::to_string(i + 1);
  return parent_->Path() + "/?";
}

// Creates the node for the type and links it at the end of the children. The made pointer must not
// be null; it receives a plain pointer without a reference of its own, valid while the tree or
// someone else holds the node.
HRESULT HostNode::MakeChild(int32_t objectType, const VARIANT& index, HostCreation creation, HostNode** made) {
  *made = nullptr;
  if (!TakesChildren()) return E_NOTIMPL;
  HostRef<HostNode> child;
  if (objectType == QV_CONTENTS) {
    child = MakeHost<HostContentsNode>();
  } else if (objectType == QV_CONTAINER) {
    child = MakeHost<HostContainerNode>();
  } else if (objectType >= QV_TEXT_BLOCK && objectType <= QV_VECTOR_BLOCKD) {
    child = NewBlock(objectType);
  }
  if (!child) return E_INVALIDARG;
  // The node is filled in completely before it joins the list, so a child found through the tree
  // has its parent, index and creation record.
  child->objectType_ = objectType;
  child->parent_ = this;
  child->index_ = HostVariant(index);
  child->creation_ = std::move(creation);
  children_.push_back(child);
  *made = child.get();
  return S_OK;
}

// Passes out a counted reference to this node that the caller must release and, if asked, its
// descriptor in a variant the caller must clear. The child pointer must not be null.
void HostNode::HandOut(IDispatch** child, VARIANT* descriptor) {
  *child = DispatchSelf();
  (*child)->AddRef();
  if (descriptor) *descriptor = VarDispatch(static_cast<IQvDescriptor*>(descriptor_.get())).detach();
}

// A string is matched against the children's stored names, while an integer is a one-based
// position in the list and isn't compared with stored indexes. With three children, 3 finds the
// last, and 0 or 4 finds none.
HostNode* HostNode::FindChild(const VARIANT& index) const {
  if (index.vt == VT_BSTR) {
    if (!IsNameIndex(index)) return nullptr;
    for (const HostRef<HostNode>& child : children_)
      if (SameName(child->index_.get(), index)) return child.get();
    return nullptr;
  }
  const int64_t n = IntegerOf(index);
  if (n < 1 || static_cast<uint64_t>(n) > children_.size()) return nullptr;
  return children_[static_cast<size_t>(n - 1)].get();
}

// ---- the interface operations --------------------------------------------------------------------
HRESULT HostNode::DoGetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) {
  return attributes_.Get(Name, Type, Value);
}

HRESULT HostNode::DoPutAttribute(BSTR Name, const VARIANT& Value, LONG Type) {
  return attributes_.Put(Name, Value, Type);
}

HRESULT HostNode::DoGetChild(const VARIANT& Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child) {
  // Every output given is cleared before the first possible return, so callers can release or
  // clear them after a failure.
  if (Child) *Child = nullptr;
  if (Descriptor) VariantInit(Descriptor);
  if (ParentIndex) VariantInit(ParentIndex);
  if (!Child) return E_POINTER;
  if (Index.vt != VT_BSTR && !IsIntegerIndex(Index)) return E_INVALIDARG;
  HostNode* found = FindChild(Index);
  if (!found) return S_OK;  // absent: S_OK with a null child
  found->HandOut(Child, Descriptor);
  // Receives the index stored when the child was made, so a lookup by position also reveals a
  // child's name.
  if (ParentIndex) VariantCopy(ParentIndex, &found->index_.get());
  return S_OK;
}

HRESULT HostNode::DoCreateChild(const char* route, const VARIANT& Index, const VARIANT& Type, VARIANT_BOOL Protected,
                                VARIANT* Descriptor, IDispatch** Child) {
  if (Child) *Child = nullptr;
  if (Descriptor) VariantInit(Descriptor);
  int32_t objectType = 0;
  if (Type.vt == VT_I2) {
    objectType = Type.iVal;
  } else if (Type.vt == VT_I4) {
    objectType = Type.lVal;
  } else {
    Faults().CreateChildFails(Index, 0);  // counted all the same
    return E_INVALIDARG;
  }
  // Fault injection is asked before the remaining checks, so a call that they go on to refuse has
  // been counted too.
  if (Faults().CreateChildFails(Index, objectType)) return Faults().FailureResult();
  if (!Child) return E_POINTER;
  if (!TakesChildren()) return E_NOTIMPL;
  if (protectChildren_) return E_ACCESSDENIED;
  if (Index.vt != VT_EMPTY && Index.vt != VT_BSTR && !IsIntegerIndex(Index)) return E_INVALIDARG;
  for (const HostRef<HostNode>& sibling : children_) {
    // A name that a sibling already has is refused, and so is an integer index that a sibling
    // already has: the tree never holds two children that one index could mean, and a filter
    // that creates a node twice shows in tests. Empty indexes (block children) may repeat.
    if (SameName(sibling->index_.get(), Index)) return E_INVALIDARG;
    // Compares values, not variant types: a VT_I2 index of 3 clashes with a VT_I4 index of 3.
    if (IsIntegerIndex(Index) && IsIntegerIndex(sibling->index_.get()) &&
        IntegerOf(sibling->index_.get()) == IntegerOf(Index))
      return E_INVALIDARG;
  }
  HostNode* made = nullptr;
  HRESULT hr = MakeChild(objectType, Index, HostCreation{route, Index.vt, Type.vt, Protected, Descriptor != nullptr},
                         &made);
  if (FAILED(hr)) return hr;
  made->HandOut(Child, Descriptor);
  return S_OK;
}

// A missing child is an error here, whereas DoGetChild reports it with S_OK and null. Later
// siblings move down one position, so integer indexes held by callers may now mean a different
// child.
HRESULT HostNode::DoRemoveChild(const VARIANT& Index) {
  if (Index.vt != VT_BSTR && !IsIntegerIndex(Index)) return E_INVALIDARG;
  HostNode* found = FindChild(Index);
  if (!found) return E_INVALIDARG;
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->get() == found) {
      // Unlinked before the erase, which may release the last reference and destroy the node.
      found->parent_ = nullptr;
      children_.erase(it);
      break;
    }
  }
  return S_OK;
}

HRESULT HostNode::DoRemoveAllChildren() {
  // Needed for children that outside references keep alive after the list is cleared.
  for (HostRef<HostNode>& child : children_) child->parent_ = nullptr;
  children_.clear();
  return S_OK;
}

// Lists the children as they are now, in order; adding or removing children later doesn't alter
// the list already handed out.
HRESULT HostNode::DoEnumChildren(IUnknown** Enumerator) {
  if (!Enumerator) return E_POINTER;
  std::vector<HostVariant> items;
  for (const HostRef<HostNode>& child : children_) items.push_back(VarDispatch(child->DispatchSelf()));
  return HostVariantEnum::HandOut(std::move(items), Enumerator);
}

HRESULT HostNode::DoEnumNames(IUnknown** Enumerator) {
  return HostVariantEnum::HandOut(attributes_.Names(), Enumerator);
}

HRESULT HostNode::DoChildCount(LONG* Count) { return PutCount(Count, children_.size()); }

// ---- HostDocument ------------------------------------------------------------------------------
HostDocument::HostDocument() { objectType_ = QV_DOCUMENT; }
HostDocument::~HostDocument() = default;

// A null sink is ignored. The same sink attached twice is listed twice.
void HostDocument::AttachSink(HostEventSink* sink) {
  if (sink) sinks_.emplace_back(sink);
}

// The document is the root, so its parent count is 0. The unsupported parent calls still clear
// their outputs, leaving no stale pointer or variant for the caller to release.
HRESULT STDMETHODCALLTYPE HostDocument::get_Parents(IDispatch** Parents) {
  if (Parents) *Parents = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE HostDocument::get_ParentCount(LONG* Count) { return PutCount(Count, 0); }
HRESULT STDMETHODCALLTYPE HostDocument::GetParent(LONG, VARIANT* Descriptor, VARIANT* ChildIndex,
                                                  IDispatch** Parent) {
  if (Descriptor) VariantInit(Descriptor);
  if (ChildIndex) VariantInit(ChildIndex);
  if (Parent) *Parent = nullptr;
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE HostDocument::LoadDocument(VARIANT*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDocument::SaveDocument(VARIANT*, IDispatch*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDocument::Close() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDocument::Open(VARIANT*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE HostDocument::ReleaseDoc() { return E_NOTIMPL; }

}  // namespace qvhost
