// The host's document tree: the document (IQvDocument), contents nodes (IQvContentsNode,
// IQvChildren, IDispatch), page or container nodes (IQvContainerNode, IQvAttribute, IDispatch)
// and block children (QvHostRecording.h). Every node keeps typed attributes in put order,
// children in creation order, the index VARIANT it was created with, a descriptor of its own,
// and how it was created (the VARIANT types of CreateChild's Index and Type, Protected, the
// route), so that tests can see exactly what a filter built.
//
// Child semantics, the same on every route (IQvDocument, IQvContentsNode, IQvContainerNode and
// IQvChildren all reach one child list):
// - GetChild with VT_BSTR finds the child created with that exact name; with VT_I2, VT_I4 or
//   VT_UI1 n it gives the n-th child in creation order (1-based), as a collection's Item does.
//   An absent child answers S_OK with a null Child; other index types answer E_INVALIDARG.
//   Descriptor and ParentIndex, when given, receive the child's descriptor (VT_DISPATCH) and
//   its index VARIANT.
// - CreateChild takes Type as VT_I2 or VT_I4 (anything else: E_INVALIDARG) holding
//   QV_CONTENTS, QV_CONTAINER or a block type 1200..1206 (other values: E_INVALIDARG). Index is
//   VT_EMPTY or a VT_BSTR (empty or a name), or VT_I2/VT_I4. Any number of children may have the
//   empty index (block children). A non-empty VT_BSTR index that a sibling already has is
//   refused with E_INVALIDARG, and so is an integer index that a sibling already has, so that a
//   duplicate creation shows in tests instead of passing silently. Descriptor, when given,
//   receives the new child's descriptor as VT_DISPATCH.
#pragma once

#include <string>
#include <type_traits>
#include <string_view>
#include <vector>

#include "host/QvHostObjects.h"

namespace qvhost {

class HostDocument;
class HostContentsNode;
class HostContainerNode;
class HostBlock;
class HostEventSink;

// How a node came to be.
struct HostCreation {
  std::string route;            // "IQvDocument", "IQvContentsNode", "IQvContainerNode", "IQvChildren", "build"
  VARTYPE indexVt = VT_EMPTY;   // the VARIANT type of CreateChild's Index
  VARTYPE typeVt = VT_EMPTY;    // the VARIANT type of CreateChild's Type
  VARIANT_BOOL protect = 0;     // CreateChild's Protected
  bool descriptorAsked = false;  // CreateChild was given a Descriptor out-parameter
};

// What every node of the tree has. The COM methods of the concrete classes forward here.
class HostNode : public HostObject {
 public:
  HostNode();
  ~HostNode() override;

  int32_t ObjectType() const { return objectType_; }
  HostNode* Parent() const { return parent_; }
  const HostVariant& Index() const { return index_; }
  const HostCreation& Creation() const { return creation_; }
  HostAttributes& Attributes() { return attributes_; }
  const HostAttributes& Attributes() const { return attributes_; }
  HostDescriptor* Descriptor() const { return descriptor_.get(); }
  const std::vector<HostRef<HostNode>>& Children() const { return children_; }
  // The node's IDispatch (the interface handed out as a child): that of the first interface of
  // the most derived class that derives from IDispatch.
  IDispatch* DispatchSelf() { return static_cast<IDispatch*>(FindInterface(IID_IDispatch)); }

  // ---- building (no fault plan) ----
  void Put(std::string_view name, const VARIANT& value, LONG type = 2) { attributes_.Set(name, value, type); }
  const HostAttribute* Get(std::string_view name) const { return attributes_.Find(name); }
  // A contents child with a VT_BSTR index.
  HostContentsNode* AddContents(std::string_view name);
  // A container (page) child with the given index (VT_I4 number or VT_BSTR name).
  HostContainerNode* AddPage(const VARIANT& index);
  // A block child of the given type (QV_TEXT_BLOCK .. QV_VECTOR_BLOCKD) with the empty index.
  HostBlock* AddBlock(int32_t objectType);
  // The child created with that exact name, or null.
  HostNode* ChildNamed(std::string_view name) const;
  // The path of the node from the document: "" for the document, "/2/1" for the first child of
  // its second child.
  std::string Path() const;

  // ---- the interface operations ----
  HRESULT DoGetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value);
  HRESULT DoPutAttribute(BSTR Name, const VARIANT& Value, LONG Type);
  HRESULT DoGetChild(const VARIANT& Index, VARIANT* Descriptor, VARIANT* ParentIndex, IDispatch** Child);
  HRESULT DoCreateChild(const char* route, const VARIANT& Index, const VARIANT& Type, VARIANT_BOOL Protected,
                        VARIANT* Descriptor, IDispatch** Child);
  HRESULT DoRemoveChild(const VARIANT& Index);
  HRESULT DoRemoveAllChildren();
  HRESULT DoChildCount(LONG* Count);
  HRESULT DoEnumChildren(IUnknown** Enumerator);
  HRESULT DoEnumNames(IUnknown** Enumerator);
  bool ChildrenProtected() const { return protectChildren_; }
  void ProtectChildren(bool on) { protectChildren_ = on; }

 protected:
  // Whether this kind of node holds children (blocks do not).
  virtual bool TakesChildren() const { return true; }

 private:
  friend class HostDocument;
  HRESULT MakeChild(int32_t objectType, const VARIANT& index, HostCreation creation, HostNode** made);
  HostNode* FindChild(const VARIANT& index) const;
  // Hands this node out as a child: its IDispatch in *child and, when asked for, its descriptor
  // as VT_DISPATCH in *descriptor (an initialised VARIANT), each with a reference of the caller's.
  void HandOut(IDispatch** child, VARIANT* descriptor);

  int32_t objectType_ = 0;
  HostNode* parent_ = nullptr;  // not counted: the parent holds the child
  HostVariant index_;
  HostCreation creation_;
  HostAttributes attributes_;
  HostRef<HostDescriptor> descriptor_;
  std::vector<HostRef<HostNode>> children_;
  bool protectChildren_ = false;
};

// The route name recorded for a CreateChild that came in through an interface.
template <class Iface>
constexpr const char* RouteName() {
  if constexpr (std::is_same_v<Iface, IQvDocument>) return "IQvDocument";
  else if constexpr (std::is_same_v<Iface, IQvContentsNode>) return "IQvContentsNode";
  else if constexpr (std::is_same_v<Iface, IQvContainerNode>) return "IQvContainerNode";
  else return "IQvChildren";
}

// Each interface of a node is a branch of its own that forwards to HostNode, so that every
// branch has its own overriders (a call through IQvChildren is told apart from one through
// IQvContentsNode although the methods have the same signatures). Self is the concrete class.
//
// The child list (IQvChildren alone, and the first seven methods of the child block of
// IQvDocument, IQvContentsNode and IQvContainerNode); CreateChild records the interface it
// came in through.
template <class Self, class Iface>
struct HostChildListBranch : Iface {
  using QvInterface = Iface;
  Self* self() { return static_cast<Self*>(this); }

  HRESULT STDMETHODCALLTYPE get__EnumChildren(IUnknown** Enumerator) override {
    return self()->DoEnumChildren(Enumerator);
  }
  HRESULT STDMETHODCALLTYPE GetChild(VARIANT Index, VARIANT* Descriptor, VARIANT* ParentIndex,
                                     IDispatch** Child) override {
    return self()->DoGetChild(Index, Descriptor, ParentIndex, Child);
  }
  HRESULT STDMETHODCALLTYPE AddChild(VARIANT, IDispatch*, VARIANT_BOOL, VARIANT* Descriptor) override {
    if (Descriptor) VariantInit(Descriptor);
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateChild(VARIANT Index, VARIANT Type, VARIANT_BOOL Protected, VARIANT* Descriptor,
                                        IDispatch** Child) override {
    return self()->DoCreateChild(RouteName<Iface>(), Index, Type, Protected, Descriptor, Child);
  }
  HRESULT STDMETHODCALLTYPE RemoveChild(VARIANT Index) override { return self()->DoRemoveChild(Index); }
  HRESULT STDMETHODCALLTYPE RemoveAllChildren() override { return self()->DoRemoveAllChildren(); }
  HRESULT STDMETHODCALLTYPE get_ChildCount(LONG* Count) override { return self()->DoChildCount(Count); }
};

// IQvChildren: the child list alone.
template <class Self>
using HostChildrenBranch = HostChildListBranch<Self, IQvChildren>;

// The attribute and child blocks (positions 7-23) of IQvDocument, IQvContentsNode and
// IQvContainerNode:
template <class Self, class Iface>
struct HostNodeBranch : HostChildListBranch<Self, Iface> {
  using HostChildListBranch<Self, Iface>::self;

  HRESULT STDMETHODCALLTYPE get_Attributes(IDispatch** Attributes) override {
    return HostAttributes::NoObject(Attributes);
  }
  HRESULT STDMETHODCALLTYPE get_AttributeCount(LONG* Count) override { return self()->Attributes().GetCount(Count); }
  HRESULT STDMETHODCALLTYPE get_ProtectAttributes(VARIANT_BOOL* Protect) override {
    return self()->Attributes().GetProtect(Protect);
  }
  HRESULT STDMETHODCALLTYPE put_ProtectAttributes(VARIANT_BOOL Protect) override {
    self()->Attributes().PutProtect(Protect);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override {
    return self()->DoGetAttribute(Name, Type, Value);
  }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override {
    return self()->DoPutAttribute(Name, Value, Type);
  }
  HRESULT STDMETHODCALLTYPE RemoveAttribute(BSTR Name) override { return self()->Attributes().Remove(Name); }
  HRESULT STDMETHODCALLTYPE RemoveAllAttributes() override {
    self()->Attributes().Clear();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ProtectChildren(VARIANT_BOOL* Protect) override {
    return PutFlag(Protect, self()->ChildrenProtected());
  }
  HRESULT STDMETHODCALLTYPE put_ProtectChildren(VARIANT_BOOL Protect) override {
    self()->ProtectChildren(Protect != VARIANT_FALSE);
    return S_OK;
  }
};

// IQvAttribute over the node's attributes.
template <class Self>
struct HostAttributeBranch : IQvAttribute {
  using QvInterface = IQvAttribute;
  Self* self() { return static_cast<Self*>(this); }

  HRESULT STDMETHODCALLTYPE EnumNames(IUnknown** Enumerator) override { return self()->DoEnumNames(Enumerator); }
  HRESULT STDMETHODCALLTYPE GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) override {
    return self()->DoGetAttribute(Name, Type, Value);
  }
  HRESULT STDMETHODCALLTYPE PutAttribute(BSTR Name, VARIANT Value, LONG Type) override {
    return self()->DoPutAttribute(Name, Value, Type);
  }
  HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AttributeCount(LONG* Count) override { return self()->Attributes().GetCount(Count); }
};

// The document. Besides its tree it keeps the event sinks attached to it, whose events the
// JSON dump lists.
class HostDocument : public HostImpl<HostNode, HostNodeBranch<HostDocument, IQvDocument>> {
 public:
  HostDocument();
  ~HostDocument() override;
  static HostRef<HostDocument> Create() { return MakeHost<HostDocument>(); }
  const char* KindName() const override { return "document"; }

  void AttachSink(HostEventSink* sink);
  const std::vector<HostRef<HostEventSink>>& Sinks() const { return sinks_; }

  HRESULT STDMETHODCALLTYPE get_Parents(IDispatch** Parents) override;
  HRESULT STDMETHODCALLTYPE get_ParentCount(LONG* Count) override;
  HRESULT STDMETHODCALLTYPE GetParent(LONG Index, VARIANT* Descriptor, VARIANT* ChildIndex,
                                      IDispatch** Parent) override;
  HRESULT STDMETHODCALLTYPE LoadDocument(VARIANT* Source, IDispatch* Filters) override;
  HRESULT STDMETHODCALLTYPE SaveDocument(VARIANT* Target, IDispatch* Filters, IDispatch* Descriptor) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE Open(VARIANT* Source, IDispatch* Filters) override;
  HRESULT STDMETHODCALLTYPE ReleaseDoc() override;

 private:
  std::vector<HostRef<HostEventSink>> sinks_;
};

// A contents node (one per layout): IQvContentsNode and IQvChildren reach one child list.
class HostContentsNode
    : public HostImpl<HostNode, HostNodeBranch<HostContentsNode, IQvContentsNode>, HostChildrenBranch<HostContentsNode>> {
 public:
  const char* KindName() const override { return "contents"; }
};

// A page or other container node; its IQvAttribute reads and writes the node's attributes.
class HostContainerNode : public HostImpl<HostNode, HostNodeBranch<HostContainerNode, IQvContainerNode>,
                                          HostAttributeBranch<HostContainerNode>> {
 public:
  const char* KindName() const override { return "container"; }
};

}  // namespace qvhost
