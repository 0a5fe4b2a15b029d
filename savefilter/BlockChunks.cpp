/*
 * Builds records at their exact length, gathers them in a buffer and writes them to the spool as
 * chunks, each a small header followed by compressed or raw bytes. A record is made by Start and
 * then the typed writers, which move one cursor forward and must stay within the length given to
 * Start. Append decides when the gathered bytes go out through WriteChunk, and Flush has to come
 * last to write the rest.
 */
#include "savefilter/BlockChunks.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "foundation/common/LittleEndian.h"

namespace qv {

HRESULT RecordBuilder::Start(int32_t code, int64_t length) {
  if (length < static_cast<int64_t>(kBlockRecordHeadSize) || length % 4 != 0 || length > kMaxRecordLength)
    return E_INVALIDARG;
  try {
    bytes_.assign(static_cast<size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    bytes_.clear();
    return E_OUTOFMEMORY;
  }
  StoreI32LE(bytes_.data(), code);
  StoreI32LE(bytes_.data() + 4, static_cast<int32_t>(length));
  pos_ = kBlockRecordHeadSize;
  return S_OK;
}

void RecordBuilder::I32(int32_t v) {
  StoreI32LE(bytes_.data() + pos_, v);
  pos_ += 4;
}
void RecordBuilder::F32(float v) {
  StoreF32LE(bytes_.data() + pos_, v);
  pos_ += 4;
}
void RecordBuilder::F64(double v) {
  StoreF64LE(bytes_.data() + pos_, v);
  pos_ += 8;
}
void RecordBuilder::Bytes(const void* p, size_t n) {
  if (n) std::memcpy(bytes_.data() + pos_, p, n);
  pos_ += n;
}

bool WriteChunk(Spool& spool, int32_t tag, const uint8_t* raw, uint32_t rawSize, std::vector<uint8_t>& work) {
  uint8_t head[kChunkHeaderSize];
  StoreI32LE(head + chunk::kTag, tag);
  StoreI32LE(head + chunk::kRawSize, static_cast<int32_t>(rawSize));
  // Half the raw size is all the room compress gets, so it fails on a longer result: 1000 raw
  // bytes go out compressed only at 500 bytes or fewer. Sizes 0 and 1 leave no room and go out
  // raw.
  const uLong room = rawSize / 2;
  if (room > 0) {
    bool haveWork = true;
    try {
      if (work.size() < room) work.resize(room);
    } catch (const std::bad_alloc&) {
      haveWork = false;  // no work buffer: the chunk is stored raw
    }
    uLongf stored = room;
    if (haveWork && compress(work.data(), &stored, raw, rawSize) == Z_OK) {
      StoreI32LE(head + chunk::kStoredSize, static_cast<int32_t>(stored));
      return spool.Write(head, sizeof head) && spool.Write(work.data(), stored);
    }
  }
  StoreI32LE(head + chunk::kStoredSize, static_cast<int32_t>(rawSize));
  return spool.Write(head, sizeof head) && spool.Write(raw, rawSize);
}

bool RecordBuffer::Append(Spool& spool, const uint8_t* record, uint32_t length) {
  // The 64-bit sum cannot wrap. Reaching the limit counts as full: at limit 100 and fill 60, a
  // record of 40 sends out the 60 first.
  if (static_cast<uint64_t>(fill_) + length >= params_.limit) {
    if (!WriteChunk(spool, params_.chunkTag, buffer_.data(), fill_, work_)) return false;
    fill_ = 0;
  }
  if (length < params_.limit) {
    if (buffer_.empty()) buffer_.resize(params_.bufferSize);  // bad_alloc is the caller's E_OUTOFMEMORY
    std::memcpy(buffer_.data() + fill_, record, length);
    fill_ += length;
    return true;
  }
  return WriteChunk(spool, params_.chunkTag, record, length, work_);
}

bool RecordBuffer::Flush(Spool& spool) {
  if (fill_ == 0) return true;
  bool ok = WriteChunk(spool, params_.chunkTag, buffer_.data(), fill_, work_);
  fill_ = 0;
  return ok;
}

}  // namespace qv
