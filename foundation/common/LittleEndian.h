// Little-endian field access for file records. Records are always built and parsed field by
// field at their file offsets, never by copying structs, so the layout on disk does not depend on
// the compiler's member order, padding or the host's byte order.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv {

// ---- fixed-position stores and loads ------------------------------------------------------
inline void StoreU16LE(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32LE(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void StoreU64LE(uint8_t* p, uint64_t v) {
  StoreU32LE(p, static_cast<uint32_t>(v));
  StoreU32LE(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void StoreI32LE(uint8_t* p, int32_t v) { StoreU32LE(p, static_cast<uint32_t>(v)); }
inline void StoreF32LE(uint8_t* p, float v) { StoreU32LE(p, std::bit_cast<uint32_t>(v)); }
inline void StoreF64LE(uint8_t* p, double v) { StoreU64LE(p, std::bit_cast<uint64_t>(v)); }

inline uint16_t LoadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64LE(const uint8_t* p) {
  return static_cast<uint64_t>(LoadU32LE(p)) | (static_cast<uint64_t>(LoadU32LE(p + 4)) << 32);
}
inline int32_t LoadI32LE(const uint8_t* p) { return static_cast<int32_t>(LoadU32LE(p)); }
inline float LoadF32LE(const uint8_t* p) { return std::bit_cast<float>(LoadU32LE(p)); }
inline double LoadF64LE(const uint8_t* p) { return std::bit_cast<double>(LoadU64LE(p)); }

// ---- appending writer ---------------------------------------------------------------------
// Appends little-endian fields to a byte vector (which may already hold bytes).
class LeWriter {
 public:
  explicit LeWriter(std::vector<uint8_t>& out) : out_(out) {}

  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { StoreU16LE(Grow(2), v); }
  void U32(uint32_t v) { StoreU32LE(Grow(4), v); }
  void I32(int32_t v) { StoreI32LE(Grow(4), v); }
  void U64(uint64_t v) { StoreU64LE(Grow(8), v); }
  void F32(float v) { StoreF32LE(Grow(4), v); }
  void F64(double v) { StoreF64LE(Grow(8), v); }
  void Bytes(const void* p, size_t n) {
    if (n == 0) return;
    std::memcpy(Grow(n), p, n);
  }
  void Text(std::string_view s) { Bytes(s.data(), s.size()); }
  void Zeros(size_t n) {
    if (n == 0) return;
    std::memset(Grow(n), 0, n);
  }
  // Zero bytes up to the next multiple of 4 of the vector's size.
  void PadTo4() { Zeros((4 - out_.size() % 4) % 4); }
  // A text in a fixed field of n bytes: cut to n - 1 bytes by the caller, NUL-terminated and
  // zero-filled.
  void FixedText(std::string_view s, size_t n) {
    size_t len = s.size() < n ? s.size() : (n > 0 ? n - 1 : 0);
    Bytes(s.data(), len);
    Zeros(n - len);
  }
  size_t Size() const { return out_.size(); }

 private:
  uint8_t* Grow(size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  std::vector<uint8_t>& out_;
};

// ---- bounds-checked reader ----------------------------------------------------------------
// Reads little-endian fields from a byte range. A read past the end fails, leaves the output
// untouched, consumes nothing and marks the reader as failed (Failed() stays true).
class LeReader {
 public:
  LeReader() = default;
  LeReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  explicit LeReader(const std::vector<uint8_t>& v) : LeReader(v.data(), v.size()) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return size_ - pos_; }
  bool Failed() const { return failed_; }
  const uint8_t* Current() const { return data_ + pos_; }

  bool Seek(size_t pos) {
    if (pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > Remaining()) return Fail();
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) {
    if (Remaining() < 1) return Fail();
    v = data_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) { return Fixed(2, [&](const uint8_t* p) { v = LoadU16LE(p); }); }
  bool U32(uint32_t& v) { return Fixed(4, [&](const uint8_t* p) { v = LoadU32LE(p); }); }
  bool I32(int32_t& v) { return Fixed(4, [&](const uint8_t* p) { v = LoadI32LE(p); }); }
  bool U64(uint64_t& v) { return Fixed(8, [&](const uint8_t* p) { v = LoadU64LE(p); }); }
  bool F32(float& v) { return Fixed(4, [&](const uint8_t* p) { v = LoadF32LE(p); }); }
  bool F64(double& v) { return Fixed(8, [&](const uint8_t* p) { v = LoadF64LE(p); }); }
  bool Bytes(void* out, size_t n) {
    if (n > Remaining()) return Fail();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A sub-reader over the next n bytes, which are consumed.
  bool Sub(size_t n, LeReader& sub) {
    if (n > Remaining()) return Fail();
    sub = LeReader(data_ + pos_, n);
    pos_ += n;
    return true;
  }

 private:
  template <class F>
  bool Fixed(size_t n, F&& f) {
    if (Remaining() < n) return Fail();
    f(data_ + pos_);
    pos_ += n;
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace qv
