#include "foundation/common/Scramble.h"

#include <cstring>
#include <limits>

#include "foundation/common/TextUtil.h"

namespace qv {

void ScrambleBuffer(void* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return;
  auto* p = static_cast<uint8_t*>(bytes);
  for (int32_t i = 0; i < length; ++i) p[i] ^= kScrambleKey;
}

bool WriteScrambledString(std::vector<uint8_t>& out, std::string_view text) {
  text = UpToNul(text);
  if (text.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  const int32_t length = static_cast<int32_t>(text.size() + 1);
  LeWriter w(out);
  w.I32(length);
  size_t at = out.size();
  w.Text(text);
  w.U8(0);
  ScrambleBuffer(out.data() + at, length);
  return true;
}

namespace {

// Collects the unscrambled text of one stored string, piece by piece, keeping only what fits.
class TextCollector {
 public:
  explicit TextCollector(size_t maxBytes) : keep_(maxBytes > 0 ? maxBytes - 1 : 0) {}

  void Add(uint8_t* piece, size_t n) {
    ScrambleBuffer(piece, static_cast<int32_t>(n));
    if (ended_) return;
    const auto* nul = static_cast<const uint8_t*>(std::memchr(piece, 0, n));
    const size_t textBytes = nul ? static_cast<size_t>(nul - piece) : n;
    if (nul) ended_ = true;
    // Keep one byte beyond the limit when there is one, so the character-boundary cut can tell
    // whether the byte at the limit starts a new character.
    size_t room = keep_ + 1 > text_.size() ? keep_ + 1 - text_.size() : 0;
    text_.append(reinterpret_cast<const char*>(piece), textBytes < room ? textBytes : room);
  }
  bool SawNul() const { return ended_; }
  std::string Take() {
    CutToBytes(text_, keep_);
    return std::move(text_);
  }

 private:
  size_t keep_;
  bool ended_ = false;
  std::string text_;
};

constexpr size_t kPiece = 4096;

}  // namespace

std::string ReadScrambledString(IStream* stream, size_t maxBytes, bool* ok) {
  if (ok) *ok = false;
  if (stream == nullptr) return {};
  uint8_t head[4] = {};
  ULONG got = 0;
  if (FAILED(stream->Read(head, 4, &got)) || got != 4) return {};
  const int32_t length = LoadI32LE(head);
  if (length < 1) return {};

  TextCollector text(maxBytes);
  uint8_t piece[kPiece];
  size_t left = static_cast<size_t>(length);
  bool complete = true;
  while (left > 0) {
    ULONG want = static_cast<ULONG>(left < kPiece ? left : kPiece);
    got = 0;
    HRESULT hr = stream->Read(piece, want, &got);
    if (got > want) got = want;  // a stream that claims more than it was asked for
    text.Add(piece, got);
    left -= got;
    if (FAILED(hr) || got < want) {
      complete = left == 0;
      break;
    }
  }
  if (ok) *ok = complete && text.SawNul();
  return text.Take();
}

std::string ReadScrambledString(LeReader& in, size_t maxBytes, bool* ok) {
  if (ok) *ok = false;
  int32_t length = 0;
  if (!in.I32(length) || length < 1) return {};
  TextCollector text(maxBytes);
  size_t take = static_cast<size_t>(length) < in.Remaining() ? static_cast<size_t>(length) : in.Remaining();
  bool complete = take == static_cast<size_t>(length);
  uint8_t piece[kPiece];
  while (take > 0) {
    size_t n = take < kPiece ? take : kPiece;
    in.Bytes(piece, n);
    text.Add(piece, n);
    take -= n;
  }
  if (!complete) in.Skip(1);  // marks the reader as failed: the string runs past the end
  if (ok) *ok = complete && text.SawNul();
  return text.Take();
}

}  // namespace qv
