#include "savefilter/BlockFrame.h"

#include <new>

#include "foundation/common/LittleEndian.h"

namespace qv {

BlockFrame::~BlockFrame() {
  if (!context_) return;
  // A block released without EndObject is completed now: nothing else has reached the spool
  // since its last write, or it would have been completed then.
  if (headerWritten_ && !ended_) Finish();
  context_->BlockClosed(this);
}

void BlockFrame::ForceFinish() {
  if (!headerWritten_ || ended_) return;
  Finish();
  forced_ = true;
}

bool BlockFrame::Finish() {
  bool ok = true;
  if (context_->CanWriteSpool()) {
    if (!buffer_.Flush(*context_->GetSpool())) {
      context_->Fail(E_FAIL);
      ok = false;
    }
    uint8_t end[4];
    StoreI32LE(end, buffer_.Params().endTag);
    ok = ok && context_->SpoolWrite(end, sizeof end);
  } else {
    ok = !context_->Failed();
  }
  ended_ = true;
  context_->BlockClosed(this);
  return ok;
}

HRESULT BlockFrame::Gate() const {
  if (Silent()) return S_OK;
  if (forced_ || !context_) return E_UNEXPECTED;
  if (context_->Failed()) return E_FAIL;
  return S_FALSE;
}

HRESULT BlockFrame::EnsureHeader() {
  if (headerWritten_) return S_OK;
  if (!context_->BeginBlock(this)) return context_->Failed() ? E_FAIL : E_UNEXPECTED;
  std::vector<uint8_t> head;
  HRESULT hr;
  try {
    hr = BuildHeader(head);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) {
    // Out of memory loses the block, and with it the document; a head the format cannot hold is
    // the block's own refusal (E_INVALIDARG, nothing written), as for an over-long record.
    if (hr == E_OUTOFMEMORY) context_->Fail(hr);
    context_->BlockClosed(this);
    return hr;
  }
  headerWritten_ = true;
  return context_->SpoolWrite(head.data(), head.size()) ? S_OK : E_FAIL;
}

HRESULT BlockFrame::Append(const uint8_t* record, uint32_t length) {
  HRESULT hr = EnsureHeader();
  if (FAILED(hr)) return hr;
  try {
    if (!buffer_.Append(*context_->GetSpool(), record, length)) {
      context_->Fail(E_FAIL);
      return E_FAIL;
    }
  } catch (const std::bad_alloc&) {
    context_->Fail(E_OUTOFMEMORY);  // the record is lost, so the document is not complete
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT BlockFrame::AppendRecord(const RecordBuilder& record) {
  return Append(record.Data(), static_cast<uint32_t>(record.Size()));
}

HRESULT BlockFrame::AppendState(int32_t code, int32_t value) {
  uint8_t state[kStateRecordSize];
  StoreI32LE(state, code);
  StoreI32LE(state + 4, value);
  return Append(state, sizeof state);
}

HRESULT BlockFrame::EndBlock() {
  if (ended_ || skip_) return S_OK;
  if (!context_) return E_UNEXPECTED;
  HRESULT hr = context_->Failed() ? E_FAIL : EnsureHeader();
  if (FAILED(hr)) {
    ended_ = true;
    context_->BlockClosed(this);
    return hr;
  }
  return Finish() ? S_OK : E_FAIL;
}

}  // namespace qv
