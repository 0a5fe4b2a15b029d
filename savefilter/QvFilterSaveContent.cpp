#include "savefilter/QvFilterSaveContent.h"

#include <new>

#include "foundation/common/Crc32.h"
#include "frame/QvRegistration.h"
#include "savefilter/CQvSaveStructure.h"
#include "savefilter/ContentStreamFormat.h"
#include "savefilter/SaveContext.h"
#include "savefilter/SaveHost.h"

HRESULT WINAPI CQvFilterSaveContent::UpdateRegistry(BOOL bRegister) {
  return QvUpdateFilterRegistry(IDR_QVFILTERSAVECONTENT, bRegister);
}

HRESULT STDMETHODCALLTYPE CQvFilterSaveContent::CreateDocument(IQvDataObject* DataObject,
                                                               IQvDescriptorNative* Descriptor,
                                                               IUnknown** SaveObject) {
  if (SaveObject == nullptr) return E_POINTER;
  *SaveObject = nullptr;
  // Every call starts a new save: nothing of an earlier one carries over.
  save_.reset();
  stream_.Release();
  hostDocument_.Release();
  pageNo_.clear();
  layoutNo_.clear();
  if (DataObject == nullptr || Descriptor == nullptr) return E_POINTER;

  try {
    CComPtr<IQvDescriptor> descriptor;
    if (FAILED(Descriptor->QueryInterface(IID_IQvDescriptor, reinterpret_cast<void**>(&descriptor))) || !descriptor)
      return E_FAIL;

    // The options, each present when GetAttribute succeeds; values of other types count as absent.
    CQvSaveStructure::DocumentOptions options;
    CComVariant v;
    if (qv::GetHostAttribute(descriptor.p, u"OriginalDocument", v))
      if (IUnknown* unknown = qv::VariantUnknown(v))
        unknown->QueryInterface(IID_IQvDocument, reinterpret_cast<void**>(&hostDocument_));
    if (auto handle = qv::HostInt32(descriptor.p, u"ThumbNail"))  // a 32-bit handle value, sign-extended
      options.thumbnail = reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(*handle));
    const std::string password = qv::HostText(descriptor.p, u"Password").value_or(std::string());
    // The permission wishes are set by the mere presence of their attributes.
    struct Permission {
      const char16_t* name;
      uint32_t flag;
    };
    static constexpr Permission permissions[] = {{u"NoPrint", qv::CONTENT_HEADER_NO_PRINT},
                                                 {u"NoMarkup", qv::CONTENT_HEADER_NO_MARKUP},
                                                 {u"NoMeasure", qv::CONTENT_HEADER_NO_MEASURE},
                                                 {u"NoConvert", qv::CONTENT_HEADER_NO_CONVERT}};
    for (const Permission& p : permissions)
      if (qv::GetHostAttribute(descriptor.p, p.name, v)) options.permissionFlags |= p.flag;
    const int32_t pageMode = qv::HostInt32(descriptor.p, u"PageMode").value_or(0);
    pageNo_ = qv::HostText(descriptor.p, u"PageNo").value_or(std::string());
    layoutNo_ = qv::HostText(descriptor.p, u"LayoutNo").value_or(std::string());

    if (!hostDocument_) return E_FAIL;
    // The page stream is not written by this module yet.
    if (pageMode != 0) return E_NOTIMPL;
    if (!password.empty()) {
      options.passwordCrc = qv::Crc32Update(0, password);
      // A checksum of 0 would read as "no password": such a password cannot be stored.
      if (options.passwordCrc == 0) return E_INVALIDARG;
    }

    // The output stream, before anything is created.
    CComPtr<IUnknown> storage;
    if (FAILED(DataObject->get_Storage(&storage)) || !storage) return E_FAIL;
    if (FAILED(storage->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream_))) || !stream_) return E_FAIL;

    auto save = std::make_shared<qv::SaveContext>(stream_);
    options.hostDocument = hostDocument_;
    HRESULT hr = CQvSaveStructure::CreateDocument(save, options, SaveObject);
    if (FAILED(hr)) {
      stream_.Release();
      return hr;
    }
    save_ = std::move(save);
    return S_OK;
  } catch (const std::bad_alloc&) {
    if (*SaveObject) {
      (*SaveObject)->Release();
      *SaveObject = nullptr;
    }
    return E_OUTOFMEMORY;
  }
}

HRESULT STDMETHODCALLTYPE CQvFilterSaveContent::CloseDocument() {
  // Without a save, or before the document object has ended, there is nothing to close.
  if (!save_) return E_UNEXPECTED;
  return save_->Close();
}
