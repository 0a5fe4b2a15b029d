// Typed attribute lists, the VARIANT enumerator and the helper objects created by ProgID.
#include "host/QvHostFaults.h"
#include "host/QvHostObjects.h"

namespace qvhost {

// ---- HostAttributes ----------------------------------------------------------------------------
HRESULT HostAttributes::Get(BSTR name, VARIANT* type, VARIANT* value) const {
  // Both outputs are set to VT_EMPTY before the lookup, so an unknown name leaves no stale data
  // with the caller. VariantInit frees nothing, so a value the caller's VARIANT already owned must
  // be cleared before the call.
  if (type) VariantInit(type);
  if (!value) return E_POINTER;
  VariantInit(value);
  const HostAttribute* found = Find(std::u16string_view(BstrText(name)));
  if (!found) return E_INVALIDARG;
  HRESULT hr = VariantCopy(value, &found->value.get());
  if (FAILED(hr)) return hr;
  // The type is written only once the value has been copied, so after a failed copy it stays
  // VT_EMPTY. An attribute stored with type 2 comes back as VT_I4 with lVal 2.
  if (type) {
    type->vt = VT_I4;
    type->lVal = found->type;
  }
  return S_OK;
}

HRESULT HostAttributes::Put(BSTR name, const VARIANT& value, LONG type) {
  // The fault plan is asked before the protection, so a call that ends in E_ACCESSDENIED is
  // counted as well, and an injected failure takes precedence over it. Set passes by both checks
  // and goes straight to Store.
  if (Faults().PutAttributeFails(name)) return Faults().FailureResult();
  if (protect) return E_ACCESSDENIED;
  Store(BstrText(name), value, type);
  return S_OK;
}

HRESULT HostAttributes::Remove(BSTR name) {
  // Names compare exactly, case included. Store keeps each name once, so the first match is the
  // only one and the loop may return right after the erase, which invalidates the iterator.
  const std::u16string key = BstrText(name);
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->name == key) {
      items_.erase(it);
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

void HostAttributes::Set(std::string_view name, const VARIANT& value, LONG type) {
  Store(Utf8ToUtf16(name), value, type);
}

const HostAttribute* HostAttributes::Find(std::string_view name) const {
  // The converted name is a temporary that lives until the search is over; the result points into
  // items_ and not into that temporary.
  return Find(std::u16string_view(Utf8ToUtf16(name)));
}

// The returned pointer refers to the stored item itself, so it must not be kept across a later
// put, remove or clear.
const HostAttribute* HostAttributes::Find(std::u16string_view name) const {
  for (const HostAttribute& item : items_)
    if (item.name == name) return &item;
  return nullptr;
}

void HostAttributes::Store(std::u16string name, const VARIANT& value, LONG type) {
  // A known name is overwritten where it stands and keeps its place in the order. Putting A, B and
  // then A again leaves A, B, with A holding the new value and type.
  for (HostAttribute& item : items_) {
    if (item.name == name) {
      item.value = HostVariant(value);
      item.type = type;
      return;
    }
  }
  items_.push_back(HostAttribute{std::move(name), HostVariant(value), type});
}

// ---- HostVariantEnum ---------------------------------------------------------------------------
HRESULT STDMETHODCALLTYPE HostVariantEnum::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
  if (pCeltFetched) *pCeltFetched = 0;
  // Asking for nothing succeeds before the array is looked at, so rgVar may be null here.
  if (celt == 0) return S_OK;
  if (!rgVar) return E_POINTER;
  // Only a request for a single element may leave out the count: there S_OK or S_FALSE already
  // tells whether it was delivered, while for more the caller could not know how many elements to
  // clear.
  if (celt > 1 && !pCeltFetched) return E_POINTER;
  ULONG fetched = 0;
  while (fetched < celt && next_ < items_.size()) {
    // The caller's array may be raw memory. VariantCopy clears its target first, so without this
    // initialisation it could try to free garbage.
    VariantInit(&rgVar[fetched]);
    VariantCopy(&rgVar[fetched], &items_[next_].get());
    ++fetched;
    ++next_;
  }
  if (pCeltFetched) *pCeltFetched = fetched;
  // With five items and celt 3, the first call gives three and S_OK, the second gives two and
  // S_FALSE, and the third gives none and S_FALSE.
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE HostVariantEnum::Skip(ULONG celt) {
  // Next and Skip never move next_ past the end, so this difference cannot wrap, and comparing
  // with it avoids an overflow in next_ + celt. With five items and next_ at 3, Skip(2) reaches
  // the end with S_OK; Skip(3) stops there too but answers S_FALSE.
  const size_t left = items_.size() - next_;
  if (celt > left) {
    next_ = items_.size();
    return S_FALSE;
  }
  next_ += celt;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostVariantEnum::Reset() {
  next_ = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostVariantEnum::Clone(IEnumVARIANT** ppEnum) {
  if (!ppEnum) return E_POINTER;
  HostRef<HostVariantEnum> copy = MakeHost<HostVariantEnum>(items_);
  // The copy continues from the present position and then moves independently of this enumerator.
  // Its reference passes to the caller through detach, so the caller has to release it.
  copy->next_ = next_;
  *ppEnum = copy.detach();
  return S_OK;
}

HRESULT HostVariantEnum::HandOut(std::vector<HostVariant> items, IUnknown** out) {
  if (!out) return E_POINTER;
  // The enumerator owns its own list, so later changes to the collection do not show in it. The
  // local reference ends with this function; the AddRef below gives the caller one of its own,
  // without which the enumerator would be gone on return.
  HostRef<HostVariantEnum> e = MakeHost<HostVariantEnum>(std::move(items));
  *out = e->Identity();
  (*out)->AddRef();
  return S_OK;
}

std::vector<HostVariant> HostAttributes::Names() const {
  std::vector<HostVariant> names;
  for (const HostAttribute& item : items_) names.push_back(VarBstr16(item.name));
  return names;
}

namespace {
// The four values of a link handed out; a null pointer is passed over.
void PutValues(const std::array<double, 4>& values, double* v1, double* v2, double* v3, double* v4) {
  double* out[] = {v1, v2, v3, v4};
  for (size_t i = 0; i < 4; ++i)
    if (out[i]) *out[i] = values[i];
}
}  // namespace

// ---- the attribute block shared by the layers, pen table and block references ----------------
#define QV_HOST_ATTRIBUTE_BLOCK_IMPL(Class)                                                                \
  HRESULT STDMETHODCALLTYPE Class::get_Attributes(IDispatch** Attributes) {                                \
    return HostAttributes::NoObject(Attributes);                                                           \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE Class::get_AttributeCount(LONG* Count) { return attributes_.GetCount(Count); } \
  HRESULT STDMETHODCALLTYPE Class::get_ProtectAttributes(VARIANT_BOOL* Protect) {                          \
    return attributes_.GetProtect(Protect);                                                                \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE Class::put_ProtectAttributes(VARIANT_BOOL Protect) {                           \
    attributes_.PutProtect(Protect);                                                                       \
    return S_OK;                                                                                           \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE Class::GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) {                \
    return attributes_.Get(Name, Type, Value);                                                             \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE Class::PutAttribute(BSTR Name, VARIANT Value, LONG Type) {                     \
    return attributes_.Put(Name, Value, Type);                                                             \
  }                                                                                                        \
  HRESULT STDMETHODCALLTYPE Class::RemoveAttribute(BSTR Name) { return attributes_.Remove(Name); }         \
  HRESULT STDMETHODCALLTYPE Class::RemoveAllAttributes() {                                                 \
    attributes_.Clear();                                                                                   \
    return S_OK;                                                                                           \
  }

// Each class named here must declare these methods and have an attributes_ member. PutAttribute
// goes through Put and so obeys the fault plan and the protection.
QV_HOST_ATTRIBUTE_BLOCK_IMPL(HostLayers)
QV_HOST_ATTRIBUTE_BLOCK_IMPL(HostPenTable)
QV_HOST_ATTRIBUTE_BLOCK_IMPL(HostBlockRefs)

// ---- HostAttributeSet ----------------------------------------------------------------------------
HRESULT STDMETHODCALLTYPE HostAttributeSet::EnumNames(IUnknown** Enumerator) {
  return HostVariantEnum::HandOut(attributes_.Names(), Enumerator);
}
HRESULT STDMETHODCALLTYPE HostAttributeSet::GetAttribute(BSTR Name, VARIANT* Type, VARIANT* Value) {
  return attributes_.Get(Name, Type, Value);
}
HRESULT STDMETHODCALLTYPE HostAttributeSet::PutAttribute(BSTR Name, VARIANT Value, LONG Type) {
  return attributes_.Put(Name, Value, Type);
}
HRESULT STDMETHODCALLTYPE HostAttributeSet::AttributeCount(LONG* Count) { return attributes_.GetCount(Count); }

// ---- HostLayers --------------------------------------------------------------------------------
void HostLayers::Add(LONG key, std::string_view name, LONG value, VARIANT_BOOL visible) {
  // The false marks the name as given, so even an empty one is not treated as the null name that
  // AddLayer can record.
  Store(Layer{key, Utf8ToUtf16(name), false, value, visible});
}

void HostLayers::Store(Layer layer) {
  // A key occurs once. Adding key 5 again replaces the whole layer, name and null mark included,
  // but leaves it at its old place in the enumeration.
  for (Layer& l : layers_) {
    if (l.key == layer.key) {
      l = std::move(layer);
      return;
    }
  }
  layers_.push_back(std::move(layer));
}

HRESULT STDMETHODCALLTYPE HostLayers::EnumLayers(IUnknown** Enumerator) {
  // Only the keys are enumerated, in stored order; a caller passes each one to GetLayer for the
  // rest.
  std::vector<HostVariant> keys;
  for (const Layer& l : layers_) keys.push_back(VarI4(l.key));
  return HostVariantEnum::HandOut(std::move(keys), Enumerator);
}

HRESULT STDMETHODCALLTYPE HostLayers::GetLayer(LONG Key, BSTR* Name, LONG* Value, VARIANT_BOOL* Visible,
                                               SHORT* Reserved) {
  // Name is nulled before the search, so the caller can free it whatever the result. Value and
  // Visible are left untouched when the key is unknown.
  if (Name) *Name = nullptr;
  if (Reserved) *Reserved = 0;
  for (const Layer& l : layers_) {
    if (l.key != Key) continue;
    // A layer added with a null name answers null again, which keeps it distinct from one with an
    // empty name. Otherwise the caller gets a new string that it must free.
    if (Name && !l.nullName) *Name = NewBstr(std::u16string_view(l.name));
    if (Value) *Value = l.value;
    if (Visible) *Visible = l.visible;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE HostLayers::AddLayer(LONG Key, BSTR Name, LONG Value, VARIANT_BOOL Visible) {
  // The text alone would not keep the difference between a null and an empty Name, so it is
  // recorded separately for GetLayer.
  Store(Layer{Key, BstrText(Name), Name == nullptr, Value, Visible});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostLayers::LayerCount(LONG* Count) { return PutCount(Count, layers_.size()); }

// ---- HostPenTable --------------------------------------------------------------------------------
void HostPenTable::Add(LONG key, LONG a, double b, LONG c) {
  // As with layers, a repeated key replaces the pen in place, so the order of EnumPens stays that
  // of the first additions.
  for (Pen& p : pens_) {
    if (p.key == key) {
      p = Pen{key, a, b, c};
      return;
    }
  }
  pens_.push_back(Pen{key, a, b, c});
}

HRESULT STDMETHODCALLTYPE HostPenTable::EnumPens(IUnknown** Enumerator) {
  std::vector<HostVariant> keys;
  for (const Pen& p : pens_) keys.push_back(VarI4(p.key));
  return HostVariantEnum::HandOut(std::move(keys), Enumerator);
}

HRESULT STDMETHODCALLTYPE HostPenTable::GetPen(LONG Key, LONG* A, double* B, LONG* C) {
  // Each output is optional and is written only on a match; an unknown key leaves all three as the
  // caller had them.
  for (const Pen& p : pens_) {
    if (p.key != Key) continue;
    if (A) *A = p.a;
    if (B) *B = p.b;
    if (C) *C = p.c;
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE HostPenTable::AddPen(LONG Key, LONG A, double B, LONG C) {
  Add(Key, A, B, C);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostPenTable::PenCount(LONG* Count) { return PutCount(Count, pens_.size()); }

// ---- HostBlockRefs -------------------------------------------------------------------------------
HRESULT STDMETHODCALLTYPE HostBlockRefs::AddBlock(IDispatch* Block) {
  // Null is refused, but the same block may be added repeatedly and then has an entry for each
  // call.
  if (!Block) return E_POINTER;
  blocks_.emplace_back(Block);
  return S_OK;
}

// ---- HostHyperLink -------------------------------------------------------------------------------
void HostHyperLink::AddText(std::string_view text, LONG page, std::array<double, 4> values) {
  AddTexts(Utf8ToUtf16(text), std::u16string(), page, values);
}

void HostHyperLink::AddTexts(std::u16string text1, std::u16string text2, LONG page, std::array<double, 4> values) {
  Link link;
  // Kind 0 marks a link that carries texts; AddLinkEx stores its links with kind 1. Both kinds
  // share one list, so one index runs through them in the order they were added.
  link.kind = 0;
  link.text1 = std::move(text1);
  link.text2 = std::move(text2);
  link.page = page;
  link.values = values;
  links_.push_back(std::move(link));
}

void HostHyperLink::AddEx(LONG kind, LONG exValue, std::array<double, 4> exValues, LONG page,
                          std::array<double, 4> values) {
  Link link;
  link.kind = kind;
  link.exValue = exValue;
  link.exValues = exValues;
  link.page = page;
  link.values = values;
  links_.push_back(std::move(link));
}

const HostHyperLink::Link* HostHyperLink::At(LONG index) const {
  // Indexes count from 0, unlike the numbers GetChild takes. With three links, 0 to 2 are valid,
  // and -1 and 3 give null. The pointer goes into links_, so it must not be used after another
  // link is added.
  if (index < 0 || static_cast<size_t>(index) >= links_.size()) return nullptr;
  return &links_[static_cast<size_t>(index)];
}

HRESULT STDMETHODCALLTYPE HostHyperLink::LinkCount(LONG* Count) { return PutCount(Count, links_.size()); }

HRESULT STDMETHODCALLTYPE HostHyperLink::AddLink(BSTR Text1, BSTR Text2, LONG Page, double V1, double V2,
                                                 double V3, double V4) {
  AddTexts(BstrText(Text1), BstrText(Text2), Page, {V1, V2, V3, V4});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostHyperLink::GetLink(LONG Index, LONG* Page, double* V1, double* V2, double* V3,
                                                 double* V4) {
  const Link* link = At(Index);
  if (!link) return E_INVALIDARG;
  // Page and the four values are stored for both kinds, so this works for a link from AddLinkEx as
  // well.
  if (Page) *Page = link->page;
  PutValues(link->values, V1, V2, V3, V4);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostHyperLink::GetLinkKind(LONG Index, LONG* Kind) {
  // The index is checked before the pointer, so a bad index answers E_INVALIDARG even when Kind is
  // null.
  const Link* link = At(Index);
  if (!link) return E_INVALIDARG;
  if (!Kind) return E_POINTER;
  *Kind = link->kind;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostHyperLink::GetLinkTexts(LONG Index, BSTR* Text1, BSTR* Text2) {
  // Both texts are nulled before the index is checked, so a failed call leaves nothing to free. On
  // success the caller owns each string it asked for.
  if (Text1) *Text1 = nullptr;
  if (Text2) *Text2 = nullptr;
  const Link* link = At(Index);
  if (!link) return E_INVALIDARG;
  if (Text1) *Text1 = NewBstr(std::u16string_view(link->text1));
  if (Text2) *Text2 = NewBstr(std::u16string_view(link->text2));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostHyperLink::AddLinkEx(LONG Value, double E1, double E2, double E3, double E4,
                                                   LONG Page, double V1, double V2, double V3, double V4) {
  AddEx(1, Value, {E1, E2, E3, E4}, Page, {V1, V2, V3, V4});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE HostHyperLink::GetLinkEx(LONG Index, LONG* Value, double* E1, double* E2, double* E3,
                                                   double* E4) {
  // The kind is not checked, so S_OK does not show that the link came from AddLinkEx; GetLinkKind
  // tells that. The page and the second set of values have to be read through GetLink.
  const Link* link = At(Index);
  if (!link) return E_INVALIDARG;
  if (Value) *Value = link->exValue;
  PutValues(link->exValues, E1, E2, E3, E4);
  return S_OK;
}

}  // namespace qvhost
