// The vector block decoder: one vector block of the page becomes one QV_VECTOR_BLOCK child of
// the page node. Its head becomes attributes of the child, its chunks are inflated and their
// records replayed as calls on the child's IQvVectorBlock, and EndBlock completes it.
//
// A block is always read to its end code, so the page loop stays in step: when the host gives no
// child, or one without IQvVectorBlock, the block is read through without a call on the host and
// the decoder answers E_FAIL. A block cut by the stream's end, or whose head or chunk framing
// cannot be trusted, ends there (EndBlock is still called) and leaves the reader failed, so that
// the page loop ends the page instead of taking what follows for a tag. A chunk that does not
// inflate completely is dropped, never replayed in part.
#include <zlib.h>

#include <new>

#include "readfilter/HostCalls.h"
#include "readfilter/QvFilterContent.h"
#include "readfilter/VectorRecords.h"

using namespace qv;

namespace {

// The rest of the 40-byte VectorBlockHeader after its start code.
constexpr size_t kVectorHeadRest = kVectorBlockHeaderSize - 4;
constexpr size_t kHeadNameLength = vector_header::kNameLength - 4;
constexpr size_t kHeadFlags = vector_header::kFlags - 4;

// What the reader keeps of the head's texts (the field sizes, NUL included).
constexpr size_t kBlockNameField = 200;
constexpr size_t kBlockSourceField = 260;
constexpr size_t kBlockHandleField = 200;
constexpr size_t kAttributeNameField = 64 * 1024;
constexpr size_t kAttributeValueField = 520;

// The largest chunk the reader inflates, and the most a zlib stream can grow (its deflate
// format cannot expand 1 byte into more than about 1032).
constexpr int64_t kMaxChunkRaw = 256ll * 1024 * 1024;
constexpr int64_t MaxInflated(int64_t stored) { return stored * 1032 + 1024; }

// One scrambled string {i32 L, L bytes}: false when L is below 1 or beyond the bytes left, or
// the stream ends early; the text keeps field - 1 bytes at most.
bool ReadScrambled(StreamReader& in, size_t field, std::string& out) {
  int32_t length;
  if (!in.ReadI32(length) || length < 1) return false;
  return in.ReadText(static_cast<uint64_t>(length), field - 1, out, true);
}

}  // namespace

HRESULT CQvFilterContent::ReadVectorBlock(IQvContainerNode* Page, IQvBlockRefs* BlockRefs) {
  StreamReader& in = m_reader;

  CComPtr<IDispatch> child;
  if (Page) {
    VARIANT descriptor;
    VariantInit(&descriptor);
    Page->CreateChild(VarText(""), VarI2(QV_VECTOR_BLOCK), VARIANT_FALSE, &descriptor, &child);
    VariantClear(&descriptor);
  }
  CComQIPtr<IQvVectorBlock> block(child);
  // Without a block interface the block is read through without a call on the host.
  IQvVectorBlock* sink = block;
  auto finish = [sink]() -> HRESULT { return sink ? sink->EndBlock() : E_FAIL; };
  // The rest of the block cannot be trusted: it ends here, and the page with it.
  auto broken = [&in, &finish]() -> HRESULT {
    in.MarkFailed();
    return finish();
  };

  // ---- head ----
  uint8_t head[kVectorHeadRest];
  if (!in.Read(head, sizeof head)) return broken();
  const int32_t nameLength = LoadI32LE(head + kHeadNameLength);
  const uint32_t flags = LoadU32LE(head + kHeadFlags);
  std::string name, source, handle;
  if (nameLength < 0 || !in.ReadText(static_cast<uint64_t>(nameLength), kBlockNameField - 1, name)) return broken();
  uint8_t transform[kBlockTransformSize];
  const bool hasTransform = (flags & VECTOR_BLOCK_TRANSFORM) != 0;
  if (hasTransform && !in.Read(transform, sizeof transform)) return broken();
  if ((flags & VECTOR_BLOCK_SOURCE) && !ReadScrambled(in, kBlockSourceField, source)) return broken();
  if ((flags & VECTOR_BLOCK_HANDLE) && !ReadScrambled(in, kBlockHandleField, handle)) return broken();
  if (flags & VECTOR_BLOCK_ATTRIBUTES) {
    CComPtr<IQvAttribute> pairs;
    if (sink && SUCCEEDED(CreateHelper(QV_PROGID_ATTRIBUTE, pairs)))
      PutAttr(sink, OLESTR("BlockAttributes"), VarDispatch(DispatchOf(pairs.p)), 2);
    // Without a collection the pairs are read and dropped.
    int32_t count;
    // Each pair needs two length fields at least.
    if (!in.ReadI32(count) || !in.CountFits(count, 8)) return broken();
    std::string key, value;
    for (int32_t i = 0; i < count; ++i) {
      if (!ReadScrambled(in, kAttributeNameField, key) || !ReadScrambled(in, kAttributeValueField, value))
        return broken();
      if (pairs) PutAttrText(pairs.p, key, VarText(value), 2);
    }
  }
  if (sink) {
    PutAttr(sink, OLESTR("BlockDefState"), VarBool(true), 2);
    PutAttr(sink, OLESTR("BlockName"), VarText(name), 2);
    if (!source.empty()) PutAttr(sink, OLESTR("BlockSource"), VarText(source), 2);
    if (!handle.empty()) PutAttr(sink, OLESTR("BlockHandle"), VarText(handle), 2);
    if (hasTransform) {
      PutAttr(sink, OLESTR("Rotation"), VarR8(LoadF64LE(transform + transform::kRotation)), 2);
      PutAttr(sink, OLESTR("ScaleX"), VarR8(LoadF64LE(transform + transform::kScaleX)), 2);
      PutAttr(sink, OLESTR("ScaleY"), VarR8(LoadF64LE(transform + transform::kScaleY)), 2);
      PutAttr(sink, OLESTR("ScaleZ"), VarR8(LoadF64LE(transform + transform::kScaleZ)), 2);
      PutAttr(sink, OLESTR("InsertX"), VarR8(LoadF64LE(transform + transform::kInsertX)), 2);
      PutAttr(sink, OLESTR("InsertY"), VarR8(LoadF64LE(transform + transform::kInsertY)), 2);
      PutAttr(sink, OLESTR("InsertZ"), VarR8(LoadF64LE(transform + transform::kInsertZ)), 2);
      PutAttr(sink, OLESTR("BlockClipping"), VarBool(LoadI32LE(transform + transform::kBlockClipping) != 0), 2);
    }
    if (BlockRefs) BlockRefs->AddBlock(child);
  }

  // ---- chunks ----
  for (;;) {
    int32_t tag;
    if (!in.ReadI32(tag) || tag == END_TAG_VECTOR) break;
    if (tag != CHUNK_TAG_VECTOR) continue;  // a stray word between chunks
    int32_t stored, raw;
    if (!in.ReadI32(stored) || !in.ReadI32(raw)) break;
    if (stored < 0 || static_cast<uint64_t>(stored) > in.Remaining()) return broken();  // the block is cut off
    const bool packed = stored != raw;
    if (!sink || raw < 0 || raw > kMaxChunkRaw || (packed && raw > MaxInflated(stored))) {
      in.Skip(static_cast<uint64_t>(stored));  // nothing to replay, or a size not to be trusted
      continue;
    }
    size_t size = 0;
    try {
      if (m_chunk.size() < static_cast<size_t>(raw) + 1) m_chunk.resize(static_cast<size_t>(raw) + 1);
      if (packed && m_packed.size() < static_cast<size_t>(stored) + 1) m_packed.resize(static_cast<size_t>(stored) + 1);
    } catch (const std::bad_alloc&) {
      in.Skip(static_cast<uint64_t>(stored));
      continue;
    }
    if (!packed) {
      if (!in.Read(m_chunk.data(), static_cast<size_t>(raw))) break;
      size = static_cast<size_t>(raw);
    } else {
      if (!in.Read(m_packed.data(), static_cast<size_t>(stored))) break;
      uLongf length = static_cast<uLongf>(raw);
      if (uncompress(m_chunk.data(), &length, m_packed.data(), static_cast<uLong>(stored)) != Z_OK) continue;
      size = static_cast<size_t>(length);
    }
    if (size != 0 && ReplayVectorChunk(m_chunk.data(), size, sink)) m_pageHasText = true;
  }
  return finish();
}
