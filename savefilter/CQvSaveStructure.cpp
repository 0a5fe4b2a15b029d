/*
 * Turns the host's tree of document, contents, pages and containers into a content stream, with
 * one class playing all four levels, told apart by kind_. PutAttribute only gathers values; the
 * head of a document or page is written by its first CreateObject, or by EndObject if nothing was
 * created. Head fields put after that no longer reach the stream. The levels share one save
 * context, which takes the finished bytes, and a container shares the page state of the page it
 * lies in. The skip flag passes from parent to child and keeps a page from writing its head.
 */
#include "savefilter/CQvSaveStructure.h"

#include <zlib.h>

#include <cstdio>
#include <new>

#include "foundation/common/LittleEndian.h"
#include "foundation/common/PathText.h"
#include "foundation/common/TextUtil.h"
#include "savefilter/CQvSaveVectorData.h"
#include "savefilter/SaveHost.h"

namespace {

// Unlocks a locked global memory block on every path.
struct GlobalLockGuard {
  HGLOBAL handle;
  void* data;
  explicit GlobalLockGuard(HGLOBAL h) : handle(h), data(GlobalLock(h)) {}
  ~GlobalLockGuard() {
    // GlobalLock answers null on failure, and then there is no lock to give back.
    if (data) GlobalUnlock(handle);
  }
};

// The packed DIB of the thumbnail, compressed in one zlib stream at level 9 into at most its own
// size. A block that cannot be locked, is too small to hold a bitmap header, or does not compress
// into its own size gives a header with sizes 0.
qv::ThumbnailSection CompressThumbnail(HGLOBAL handle) {
  qv::ThumbnailSection t;
  GlobalLockGuard lock(handle);
  if (!lock.data) return t;
  const SIZE_T size = GlobalSize(handle);
  constexpr SIZE_T kBitmapInfoHeader = 40;
  // The upper bound keeps the size within the signed 32-bit rawSize field set below.
  if (size < kBitmapInfoHeader || size > 0x7FFFFFFF) return t;
  const auto* dib = static_cast<const uint8_t*>(lock.data);
  // In a BITMAPINFOHEADER the width follows the 4-byte size field and the height follows the
  // width. Both are set before compressing, so a bitmap that does not compress still reports its
  // dimensions, with sizes 0.
  t.width = qv::LoadI32LE(dib + 4);
  t.height = qv::LoadI32LE(dib + 8);
  t.constant = qv::thumbnail::kConstantValue;
  std::vector<uint8_t> out;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    return t;
  }
  // On input this is the room in out, on return the length used. A result longer than the DIB
  // itself makes compress2 fail instead of growing the buffer.
  uLongf stored = static_cast<uLongf>(size);
  if (compress2(out.data(), &stored, dib, static_cast<uLong>(size), qv::thumbnail::kCompressionLevel) != Z_OK)
    return t;
  out.resize(stored);
  t.stored = std::move(out);
  t.rawSize = static_cast<int32_t>(size);
  return t;
}

// Relies on the block types being contiguous in the enumeration. CreateObject uses it to tell a
// block kind it does not offer (E_NOTIMPL) from a value that is no block at all (E_INVALIDARG).
bool IsBlockType(QV_OBJECT_TYPE type) { return type >= QV_TEXT_BLOCK && type <= QV_VECTOR_BLOCKD; }

}  // namespace

// Sets what all kinds have in common. The caller gets the concrete object through created, to add
// what depends on the kind: options, indexes, page state and skip flag.
HRESULT CQvSaveStructure::CreateChild(std::shared_ptr<qv::SaveContext> context, Kind kind, IUnknown** object,
                                      CQvSaveStructure** created) {
  HRESULT hr = qv::CreateSaveObject(object, created);
  if (FAILED(hr)) return hr;
  (*created)->context_ = std::move(context);
  (*created)->kind_ = kind;
  return S_OK;
}

// Makes the root of the tree. The options are only stored here; the host document in them is first
// asked when the head is written.
HRESULT CQvSaveStructure::CreateDocument(std::shared_ptr<qv::SaveContext> context, DocumentOptions options,
                                         IUnknown** object) {
  CQvSaveStructure* document = nullptr;
  HRESULT hr = CreateChild(std::move(context), Kind::Document, object, &document);
  if (SUCCEEDED(hr)) document->options_ = options;
  return hr;
}

// ---- PutAttribute ------------------------------------------------------------------------------

STDMETHODIMP CQvSaveStructure::PutAttribute(BSTR Name, VARIANT Value) {
  // Text conversion allocates, and no exception may cross the COM boundary. Contents and
  // containers take no attributes: they answer S_OK and change nothing, as does an unknown name on
  // the other kinds.
  try {
    const std::string name = qv::ToAnsi(Name);
    if (kind_ == Kind::Document)
      PutDocumentAttribute(name, Value);
    else if (kind_ == Kind::Page)
      PutPageAttribute(name, Value);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void CQvSaveStructure::PutDocumentAttribute(const std::string& name, const VARIANT& value) {
  if (qv::EqualsNoCase(name, "Format")) {
    // A value of another type leaves the earlier format in place; DocType below works the same
    // way.
    if (auto text = qv::VariantBstr(value)) format_ = qv::ToAnsi(*text, qv::kMaxFormatBytes);
  } else if (qv::EqualsNoCase(name, "DocType")) {
    if (auto v = qv::VariantInt32(value)) docType_ = *v;
  } else if (qv::EqualsNoCase(name, "HyperLink")) {
    CComPtr<IQvHyperLink> links;
    if (IUnknown* unknown = qv::VariantUnknown(value))
      unknown->QueryInterface(IID_IQvHyperLink, reinterpret_cast<void**>(&links));
    // Called even when the value has no IQvHyperLink interface; the context then gets a null
    // pointer.
    context_->SetHyperLinks(links);
  } else if (qv::EqualsNoCase(name, "EntityNameMap")) {
    // The old map goes first, because CComPtr's operator& expects an empty pointer. A value
    // without the interface therefore leaves no map.
    entityNames_.Release();
    if (IUnknown* unknown = qv::VariantUnknown(value))
      unknown->QueryInterface(IID_IQvAttribute, reinterpret_cast<void**>(&entityNames_));
  }
  // "TotalContents" is the host document's own, read when the head is written.
}

// Tries the names in groups: text, flags and interfaces first, then everything that needs a
// number. Some names are compared with case and others without, so moving a name to another group
// can change which spellings it accepts. Needs page_, which CreateObject sets for each page.
void CQvSaveStructure::PutPageAttribute(const std::string& name, const VARIANT& value) {
  qv::PageHead& h = page_->head;
  if (name == "NodeID" || name == "SheetName") {
    // A text is the name; an integer n is "Page n" ("Sheet n"); other values change nothing.
    if (auto text = qv::VariantBstr(value)) {
      h.name = qv::ToAnsi(*text, qv::kMaxPageNameBytes);
    } else if (auto n = qv::VariantInt32(value)) {
      // The longest text, "Sheet -2147483648", takes 18 bytes with its terminator.
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, name == "NodeID" ? "Page %d" : "Sheet %d", static_cast<int>(*n));
      h.name = buffer;
    }
    return;
  }
  if (name == "DirectionY") {
    // Only a real VT_BOOL counts; a number or text leaves the direction as it was.
    if (value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE) h.directionY = 1;
    if (value.vt == VT_BOOL && value.boolVal == VARIANT_FALSE) h.directionY = 0;
    return;
  }
  if (name == "UseBitmapPrinting") {
    // Putting the name sets the bit whatever the value is, and the other flag in the same field is
    // kept.
    h.bitmapFlags |= qv::CONTENT_PAGE_USE_BITMAP_PRINTING;
    return;
  }
  if (name == "NeedBitmapPrinting") {
    h.bitmapFlags |= qv::CONTENT_PAGE_NEED_BITMAP_PRINTING;
    return;
  }
  if (qv::EqualsNoCase(name, "Layers") || qv::EqualsNoCase(name, "PenTable")) {
    IUnknown* unknown = qv::VariantUnknown(value);
    if (qv::EqualsNoCase(name, "Layers")) {
      // Released before the query for the same reason as the entity map: a value of the wrong kind
      // then means no layers, not the previous ones.
      page_->layers.Release();
      if (unknown) unknown->QueryInterface(IID_IQvLayers, reinterpret_cast<void**>(&page_->layers));
    } else {
      page_->pens.Release();
      if (unknown) unknown->QueryInterface(IID_IQvPenTable, reinterpret_cast<void**>(&page_->pens));
    }
    return;
  }

  // From here on every attribute is numeric, so a value that does not convert is ignored whatever
  // its name.
  const std::optional<double> number = qv::VariantDouble(value);
  if (!number) return;
  const double v = *number;
  const int32_t truncated = qv::SaturatingInt32(v);
  struct IntField {
    const char* name;
    int32_t qv::PageHead::*field;
    // Added after truncation, so a maximum ends one past the last whole unit: CropMaxX put as
    // 100.9 is stored as 101, while CropMinX put as 100.9 is stored as 100. The addition
    // saturates, so the largest int32 does not wrap.
    int32_t add;
  };
  static constexpr IntField ints[] = {
      {"CropMinX", &qv::PageHead::cropMinX, 0}, {"CropMinY", &qv::PageHead::cropMinY, 0},
      {"CropMaxX", &qv::PageHead::cropMaxX, 1}, {"CropMaxY", &qv::PageHead::cropMaxY, 1},
      {"LpiX", &qv::PageHead::lpiX, 0},         {"LpiY", &qv::PageHead::lpiY, 0}};
  for (const IntField& f : ints)
    if (name == f.name) {
      h.*f.field = qv::SaturatingAdd(truncated, f.add);
      return;
    }
  struct DoubleField {
    const char* name;
    double qv::PageHead::*field;
  };
  static constexpr DoubleField doubles[] = {{"OriginalScaling", &qv::PageHead::originalScaling},
                                            {"OriginalTranslationX", &qv::PageHead::originalTranslationX},
                                            {"OriginalTranslationY", &qv::PageHead::originalTranslationY},
                                            {"InitialRotation", &qv::PageHead::initialRotation}};
  for (const DoubleField& f : doubles)
    if (name == f.name) {
      h.*f.field = v;
      return;
    }
  // Media extents: the f64 in file order (MinX, MinY, MinZ, MaxX, MaxY, MaxZ), the X and Y ones
  // also truncated in the page header.
  struct Media {
    const char* name;
    bool caseSensitive;
    size_t slot;
    // Null for the Z extents, which have no integer field in the page header. MediaMaxX put as 8.5
    // gives media[3] = 8.5 and mediaMaxX = 8.
    int32_t qv::PageHead::*field;
  };
  static constexpr Media media[] = {{"MediaMinX", true, 0, &qv::PageHead::mediaMinX},
                                    {"MediaMinY", true, 1, &qv::PageHead::mediaMinY},
                                    {"MediaMaxX", true, 3, &qv::PageHead::mediaMaxX},
                                    {"MediaMaxY", true, 4, &qv::PageHead::mediaMaxY},
                                    {"MediaMinZ", false, 2, nullptr},
                                    {"MediaMaxZ", false, 5, nullptr}};
  for (const Media& m : media)
    if (m.caseSensitive ? name == m.name : qv::EqualsNoCase(name, m.name)) {
      h.media[m.slot] = v;
      if (m.field) h.*m.field = truncated;
      return;
    }
  // Initial and Limit extents, in file order MinX, MinY, MaxX, MaxY; MinX marks the set as given.
  static constexpr const char* extents[] = {"MinX", "MinY", "MaxX", "MaxY"};
  // "InitialMaxX", for example, matches at i = 2 and fills initial[2]. The other three values are
  // stored even without MinX, but the set is not marked as given until MinX arrives.
  for (size_t i = 0; i < 4; ++i) {
    if (qv::EqualsNoCase(name, std::string("Initial") + extents[i])) {
      h.initial[i] = v;
      if (i == 0) h.initialSet = true;
      return;
    }
    if (qv::EqualsNoCase(name, std::string("Limit") + extents[i])) {
      h.limit[i] = v;
      if (i == 0) h.limitSet = true;
      return;
    }
  }
}

// ---- document head -----------------------------------------------------------------------------

HRESULT CQvSaveStructure::PrepareDocumentHead(qv::DocumentHead& head, std::vector<qv::LayoutEntry>& layouts) {
  // Collects everything the document head needs from the host and changes only its two output
  // arguments, so it can run again after a failure. A missing host document, first layout or valid
  // count ends the save of the head with E_FAIL.
  IQvDocument* document = options_.hostDocument;
  if (document == nullptr) return E_FAIL;
  head.format = format_;
  head.docType = docType_;
  head.permissionFlags = options_.permissionFlags;
  head.passwordCrc = options_.passwordCrc;

  // A host that does not know the property counts as having one layout. The range is checked
  // before the count sizes the layout table.
  const int32_t layoutCount = qv::HostInt32(document, u"TotalContents").value_or(1);
  if (layoutCount < 1 || layoutCount > qv::kMaxLayouts) return E_FAIL;
  head.layoutCount = layoutCount;
  head.fileSizeHigh = qv::HostInt32(document, u"FileSize_High").value_or(0);
  head.fileSizeLow = qv::HostInt32(document, u"FileSize_Low").value_or(0);
  head.filterName = qv::HostText(document, u"FilterName", qv::kMaxFilterNameBytes).value_or(std::string());
  if (auto url = qv::HostText(document, u"URL")) {
    // Only the file name part of the URL goes into the stream, not the path before it.
    head.fileName = qv::FileNamePart(url->c_str());
    qv::CutToBytes(head.fileName, qv::kMaxFileNameBytes);
  }

  if (options_.thumbnail) head.thumbnail = CompressThumbnail(options_.thumbnail);

  if (entityNames_) {
    // Collected first: the count written is the number of records that follow.
    head.entities.emplace();
    CComPtr<IUnknown> names;
    if (SUCCEEDED(entityNames_->EnumNames(&names)) && names) {
      qv::ForEachEnumerated(names, [&](const VARIANT& element) {
        // An entry is taken only if both its name and its value are strings; others are passed
        // over without failing the head.
        if (element.vt != VT_BSTR) return;
        CComVariant value;
        if (FAILED(entityNames_->GetAttribute(element.bstrVal, nullptr, &value)) || value.vt != VT_BSTR) return;
        qv::EntityName e;
        e.id = qv::ParseLeadingInt32(qv::ToAnsi(element.bstrVal).c_str());
        e.name = qv::ToAnsi(value.bstrVal, qv::kMaxEntityNameBytes);
        head.entities->push_back(std::move(e));
      });
    }
  }

  // The layout table: "Contents" for the first layout (required), "Contents2", "Contents3", ...
  layouts.assign(static_cast<size_t>(layoutCount), qv::LayoutEntry{});
  // A later layout that the host cannot supply keeps its empty entry, so positions in the table
  // stay equal to layout numbers: with three layouts and no "Contents2", the third is still at
  // index 2.
  for (int32_t i = 0; i < layoutCount; ++i) {
    char childName[32];
    if (i == 0)
      std::snprintf(childName, sizeof childName, "Contents");
    else
      std::snprintf(childName, sizeof childName, "Contents%d", static_cast<int>(i + 1));
    CComVariant index(childName);
    CComPtr<IDispatch> child;
    if (FAILED(document->GetChild(index, nullptr, nullptr, &child)) || !child) {
      if (i == 0) return E_FAIL;
      continue;  // an empty entry: no name, no pages
    }
    qv::LayoutEntry& entry = layouts[static_cast<size_t>(i)];
    // These defaults stand when the child is no IQvContentsNode or lacks the property: the default
    // layout name and one page.
    entry.name = qv::kDefaultLayoutName;
    int32_t pageCount = 1;
    CComPtr<IQvContentsNode> contents;
    if (SUCCEEDED(child->QueryInterface(IID_IQvContentsNode, reinterpret_cast<void**>(&contents))) && contents) {
      if (auto name = qv::HostText(contents.p, u"LayoutName", qv::kMaxLayoutNameBytes)) entry.name = std::move(*name);
      pageCount = qv::HostInt32(contents.p, u"TotalNodes").value_or(pageCount);
    }
    // Checked before the count is cast to size_t, where a negative number would become a huge
    // size.
    if (pageCount < 0 || pageCount > qv::kMaxDeclaredPages) return E_FAIL;
    entry.positions.assign(static_cast<size_t>(pageCount), 0);
  }
  return S_OK;
}

HRESULT CQvSaveStructure::WriteDocumentHead() {
  // The context remembers the head, so a repeated call writes nothing and only reports whether the
  // save has failed since.
  if (context_->HeadWritten()) return context_->Failed() ? E_FAIL : S_OK;
  qv::DocumentHead head;
  std::vector<qv::LayoutEntry> layouts;
  std::vector<uint8_t> bytes;
  std::unique_ptr<qv::Spool> spool;
  // Head, layout table and spool are all made in locals and handed to the context in one call. A
  // failure before that leaves the context untouched, and the next CreateObject can try again.
  try {
    HRESULT hr = PrepareDocumentHead(head, layouts);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = qv::SaveContext::CreateSpool(spool))) return hr == E_OUTOFMEMORY ? hr : E_FAIL;
    qv::BuildDocumentHead(head, bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return context_->WriteDocumentHead(bytes, head.docType, std::move(layouts), std::move(spool));
}

// ---- page head ---------------------------------------------------------------------------------

HRESULT CQvSaveStructure::WritePageHead() {
  if (pageHeadWritten_) return S_OK;
  if (context_->Failed()) return E_FAIL;
  std::vector<uint8_t> bytes;
  try {
    // Works on a copy: layers, pens and links are added to it and not to the shared page state, so
    // another attempt after a failure does not list them twice.
    qv::PageHead h = page_->head;
    if (page_->layers) {
      LONG count = 0;
      CComPtr<IUnknown> keys;
      // The count only tells whether enumerating is worthwhile; the records themselves come from
      // the keys enumerated.
      if (SUCCEEDED(page_->layers->LayerCount(&count)) && count > 0 && SUCCEEDED(page_->layers->EnumLayers(&keys))) {
        qv::ForEachEnumerated(keys, [&](const VARIANT& element) {
          std::optional<int32_t> key = qv::VariantInt32(element);
          if (!key) return;
          BSTR name = nullptr;
          LONG value = 0;
          VARIANT_BOOL visible = VARIANT_TRUE;
          SHORT reserved = 0;
          // A layer that cannot be read keeps its record, with value 0 and visible, so its key is
          // not lost.
          if (FAILED(page_->layers->GetLayer(*key, &name, &value, &visible, &reserved))) {
            value = 0;
            visible = VARIANT_TRUE;
          }
          qv::LayerRecord layer;
          layer.key = *key;
          // Accepts VARIANT_TRUE, which is -1, as well as a plain 1; any other value means hidden.
          layer.visible = (visible == VARIANT_TRUE || visible == 1) ? 1 : 0;
          layer.value = value;
          layer.name = qv::ToAnsi(name, qv::kMaxLayerNameBytes);
          SysFreeString(name);
          h.layers.push_back(std::move(layer));
        });
      }
    }
    if (page_->pens) {
      LONG count = 0;
      CComPtr<IUnknown> keys;
      if (SUCCEEDED(page_->pens->PenCount(&count)) && count > 0 && SUCCEEDED(page_->pens->EnumPens(&keys))) {
        qv::ForEachEnumerated(keys, [&](const VARIANT& element) {
          std::optional<int32_t> key = qv::VariantInt32(element);
          if (!key) return;
          LONG a = 0, c = 0;
          double b = 0;
          // As with layers, a pen that cannot be read stays in the list under its key, with zero
          // values.
          if (FAILED(page_->pens->GetPen(*key, &a, &b, &c))) {
            a = c = 0;
            b = 0;
          }
          h.pens.push_back(qv::PenRecord{*key, a, b, c});
        });
      }
    }
    // The head holds pointers to the context's own records, so the list must stay unchanged until
    // BuildPageHead has used them.
    if (const std::vector<qv::HyperlinkRecord>* links = context_->LinksOfPage(pageIndex_))
      for (const qv::HyperlinkRecord& link : *links) h.links.push_back(&link);
    qv::BuildPageHead(h, context_->DocType(), bytes);
  } catch (const std::bad_alloc&) {
    // The page cannot be written, so the document cannot be complete.
    context_->Fail(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  HRESULT hr = context_->WritePageHead(layoutIndex_, pageIndex_, pageId_, bytes);
  // Set only on success, so CreateObject does not go on to make children for a page whose head is
  // not out.
  if (SUCCEEDED(hr)) pageHeadWritten_ = true;
  return hr;
}

// ---- CreateObject and EndObject ----------------------------------------------------------------

STDMETHODIMP CQvSaveStructure::CreateObject(QV_OBJECT_TYPE ObjectType, VARIANT /*ObjectIndex*/,
                                            IQvDescriptorNative* Descriptor, IUnknown** SaveObject) {
  if (SaveObject == nullptr) return E_POINTER;
  *SaveObject = nullptr;
  if (context_->Ended()) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  // The head has to precede everything else in the stream, so the first call on the document
  // writes it whatever type is asked for.
  if (kind_ == Kind::Document && !context_->HeadWritten()) {
    if (FAILED(hr = WriteDocumentHead())) return hr;
  }
  if (!context_->HeadWritten()) return E_UNEXPECTED;
  // Likewise for a page: its head goes out before its first child exists. Blocks in nested
  // containers need no check of their own, since creating the container already made the page
  // write its head.
  if (kind_ == Kind::Page && !pageHeadWritten_ && !skip_) {
    if (FAILED(hr = WritePageHead())) return hr;
  }

  CQvSaveStructure* child = nullptr;
  switch (ObjectType) {
    case QV_DOCUMENT:
      // Makes no object: the call has had the heads above written if they were due, and
      // *SaveObject stays null.
      return S_OK;
    case QV_CONTENTS: {
      // The n-th contents created is the n-th layout of the head; the header has no room for
      // more, so a contents beyond them is refused and nothing under it is written.
      const int32_t layout = context_->TakeLayoutIndex();
      if (layout < 0) return E_INVALIDARG;
      if (FAILED(hr = CreateChild(context_, Kind::Contents, SaveObject, &child))) return hr;
      child->layoutIndex_ = layout;
      child->skip_ = skip_;
      return S_OK;
    }
    case QV_CONTAINER: {
      // A container directly under a contents is a page and gets fresh state; at other levels it
      // shares its parent's. The state is allocated before the object, so running out of memory
      // leaves no half-made child.
      const bool page = kind_ == Kind::Contents;
      std::shared_ptr<PageState> state;
      try {
        state = page ? std::make_shared<PageState>() : page_;
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      if (FAILED(hr = CreateChild(context_, page ? Kind::Page : Kind::Container, SaveObject, &child))) return hr;
      child->page_ = std::move(state);
      child->skip_ = skip_;
      if (page) {
        child->layoutIndex_ = layoutIndex_;
        // Counts from 0 within this contents, and only once the child exists, so a failed creation
        // uses up no index. The page id comes from the context instead and is what EndPage is
        // given later.
        child->pageIndex_ = pagesCreated_++;
        child->pageId_ = context_->NewPageId();
      }
      return S_OK;
    }
    case QV_VECTOR_BLOCK:
      return CQvSaveVectorData::Create(context_, Descriptor, skip_, SaveObject);
    default:
      // The other block kinds have no save object in this module yet.
      return IsBlockType(ObjectType) ? E_NOTIMPL : E_INVALIDARG;
  }
}

STDMETHODIMP CQvSaveStructure::EndObject() {
  switch (kind_) {
    case Kind::Document: {
      // A second call writes nothing and reports the outcome again.
      if (ended_) return context_->Failed() ? E_FAIL : S_OK;
      // A document that created nothing still becomes a complete stream.
      HRESULT hr = context_->HeadWritten() ? S_OK : WriteDocumentHead();
      if (FAILED(hr)) {
        // Makes the failure last: without a head there is no document, and later calls on the
        // context must see that.
        context_->Fail(hr);
        return hr;
      }
      ended_ = true;
      hr = context_->EndDocument();
      // The host's objects are let go here, because a client may hold this object long after the
      // save has ended.
      options_.hostDocument.Release();
      entityNames_.Release();
      return hr;
    }
    case Kind::Page: {
      if (ended_) return S_OK;
      // Set before writing, so a page whose head fails is not tried again by a second EndObject.
      ended_ = true;
      if (skip_) return S_OK;
      // Writes the head of a page that had no children; otherwise it returns at once because the
      // head is already out.
      HRESULT hr = WritePageHead();
      if (FAILED(hr)) return hr;
      return context_->EndPage(pageId_);
    }
    case Kind::Contents:
    case Kind::Container:
      // These levels write no bytes of their own, so there is nothing to complete.
      ended_ = true;
      return S_OK;
  }
  return S_OK;
}
