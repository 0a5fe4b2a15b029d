// The record buffer and chunk rule of the buffering block kinds, on a memory spool.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <vector>

#include "foundation/common/LittleEndian.h"
#include "savefilter/BlockChunks.h"
#include "tests/save/SaveTestSupport.h"

namespace {

// Feeds records into a RecordBuffer, flushes it to a MemorySpool and cuts the spooled bytes back
// into chunks, so that the tests see where the buffer flushed and whether a chunk was compressed.
// A chunk is three 32-bit values, tag, stored size and raw size, followed by the stored bytes;
// Chunks reads these and inflates the payload where needed, and Record makes the input. Each test
// ends its records with a Flush, because records still in the buffer are not in the spool. The
// last tests stand apart: they cover the lengths RecordBuilder accepts and the write order and
// failure rule of the spools themselves.
struct Chunk {
  int32_t tag, stored, raw;
  std::vector<uint8_t> bytes;  // inflated
};

// Splits a spool holding only chunks.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& spool) {
  std::vector<Chunk> out;
  qv::LeReader r(spool);
  while (r.Remaining() > 0) {
    Chunk c{};
    EXPECT_TRUE(r.I32(c.tag) && r.I32(c.stored) && r.I32(c.raw));
    std::vector<uint8_t> stored(static_cast<size_t>(c.stored));
    EXPECT_TRUE(r.Bytes(stored.data(), stored.size()));
    // Equal sizes are the only sign that the payload is uncompressed; the chunk has no flag for
    // it. An empty chunk, 0 and 0, also takes this branch, so zlib never gets empty input.
    if (c.stored == c.raw) {
      c.bytes = stored;
    } else {
      c.bytes.resize(static_cast<size_t>(c.raw));
      uLongf got = static_cast<uLongf>(c.raw);
      EXPECT_EQ(uncompress(c.bytes.data(), &got, stored.data(), static_cast<uLong>(stored.size())), Z_OK);
      EXPECT_EQ(got, static_cast<uLongf>(c.raw));
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The length counts the 8-byte head of code and length, so it must be at least 8. The fill shows
// only from byte 8 on.
std::vector<uint8_t> Record(uint32_t length, uint8_t fill) {
  std::vector<uint8_t> r(length, fill);
  qv::StoreI32LE(r.data(), 77);
  qv::StoreI32LE(r.data() + 4, static_cast<int32_t>(length));
  return r;
}

// The limit is reached at 32768 bytes: 32756 + 8 = 32764 still joins, while 32760 + 8 = 32768
// flushes the 32760 first. A 32768-byte record reaches the limit even on an empty buffer, and that
// flush leaves a chunk of raw size 0 in front of it.
TEST(RecordBuffer, FlushBoundariesOfTheVectorKind) {
  struct Case {
    const char* what;
    uint32_t first, second;          // two records appended in order, then a final flush
    std::vector<uint32_t> chunkRaw;  // raw sizes of the chunks written
  } cases[] = {
      {"fill + L = 32764 joins", 32756, 8, {32764}},
      {"fill + L = 32768 flushes first", 32760, 8, {32760, 8}},
      {"a 32768-byte record on an empty buffer: empty chunk, then its own", 32768, 0, {0, 32768}},
      {"a 32764-byte record joins an empty buffer", 32764, 0, {32764}},
      {"a large record after some fill: flush, then its own chunk", 8, 40000, {8, 40000}},
  };
  for (const Case& c : cases) {
    qv::MemorySpool spool;
    qv::RecordBuffer buffer(qv::kVectorKind);
    for (uint32_t length : {c.first, c.second}) {
      // Zero means the case has no second record. Record(0) would also write its head past the end
      // of an empty vector.
      if (length == 0) continue;
      std::vector<uint8_t> r = Record(length, 0);
      ASSERT_TRUE(buffer.Append(spool, r.data(), length)) << c.what;
    }
    ASSERT_TRUE(buffer.Flush(spool));
    std::vector<Chunk> chunks = Chunks(spool.Bytes());
    std::vector<uint32_t> raw;
    for (const Chunk& ch : chunks) {
      EXPECT_EQ(ch.tag, 16) << c.what;
      raw.push_back(static_cast<uint32_t>(ch.raw));
    }
    // The whole list is compared, so an extra empty chunk from the final flush would fail as well.
    EXPECT_EQ(raw, c.chunkRaw) << c.what;
  }
}

TEST(RecordBuffer, CompressesOnlyWhenThatHalvesTheChunk) {
  // Zeros shrink far below half: compressed. Random bytes do not: stored raw.
  std::mt19937 random(5);
  std::vector<uint8_t> noise(4000);
  // The seed is fixed and the standard defines the sequence of mt19937, so every run gets the same
  // noise.
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  for (bool compressible : {true, false}) {
    qv::MemorySpool spool;
    qv::RecordBuffer buffer(qv::kVectorKind);
    std::vector<uint8_t> r = Record(4000, 0);
    // The first 8 bytes stay as they are, so the record keeps a valid code and length in front of
    // the noise.
    if (!compressible) std::copy(noise.begin() + 8, noise.end(), r.begin() + 8);
    ASSERT_TRUE(buffer.Append(spool, r.data(), 4000));
    ASSERT_TRUE(buffer.Flush(spool));
    std::vector<Chunk> chunks = Chunks(spool.Bytes());
    ASSERT_EQ(chunks.size(), 1u);
    if (compressible) {
      // Half of the 4000 raw bytes is the most a compressed chunk may take.
      EXPECT_LE(chunks[0].stored, 2000);
      EXPECT_NE(chunks[0].stored, chunks[0].raw);
    } else {
      EXPECT_EQ(chunks[0].stored, 4000);
    }
    EXPECT_EQ(chunks[0].bytes, r);
  }
}

TEST(RecordBuffer, LimitsOfTheOtherKinds) {
  struct Case {
    qv::BlockKindParams params;
    uint32_t ownChunk;  // smallest record length that forms a chunk of its own
  } cases[] = {{qv::kVector3DKind, 65536}, {qv::kTextKind, 16384}, {qv::kTableKind, 16384}, {qv::kVectorDKind, 32768}};
  for (const Case& c : cases) {
    qv::MemorySpool spool;
    qv::RecordBuffer buffer(c.params);
    // The first record is the longest multiple of 4 below the limit, for example 65532 against
    // 65536. The different fills, 1 and 2, show that the chunks keep the order of the records.
    std::vector<uint8_t> below = Record(c.ownChunk - 4, 1), own = Record(c.ownChunk, 2);
    ASSERT_TRUE(buffer.Append(spool, below.data(), c.ownChunk - 4));
    EXPECT_EQ(spool.Size(), 0u);  // joined the buffer
    ASSERT_TRUE(buffer.Append(spool, own.data(), c.ownChunk));
    ASSERT_TRUE(buffer.Flush(spool));
    std::vector<Chunk> chunks = Chunks(spool.Bytes());
    // The buffer held data when the second record arrived, so no empty chunk comes with it, unlike
    // the large record on an empty buffer above.
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].tag, c.params.chunkTag);
    EXPECT_EQ(chunks[0].bytes, below);
    EXPECT_EQ(chunks[1].bytes, own);
  }
}

// 4 is shorter than the 8-byte head, 26 is no multiple of 4, 1 << 33 does not fit the 32-bit
// length field, and -12 is a multiple of 4 that only its sign rules out.
TEST(RecordBuilder, RefusesLengthsTheFormatCannotCarry) {
  qv::RecordBuilder b;
  EXPECT_EQ(b.Start(1, 4), E_INVALIDARG);
  EXPECT_EQ(b.Start(1, 26), E_INVALIDARG);
  EXPECT_EQ(b.Start(1, int64_t(1) << 33), E_INVALIDARG);
  EXPECT_EQ(b.Start(1, -12), E_INVALIDARG);
  ASSERT_EQ(b.Start(1, 24), S_OK);
  // Fills bytes 8 to 11 only. The size stays at the 24 declared in Start, and the payload not
  // written reads as zero up to the last byte.
  b.I32(-1);
  EXPECT_EQ(b.Size(), 24u);
  EXPECT_EQ(qv::LoadI32LE(b.Data() + 4), 24);
  EXPECT_EQ(qv::LoadI32LE(b.Data() + 8), -1);
  EXPECT_EQ(b.Data()[23], 0);
}

TEST(TempFileSpool, SmallAndLargeWritesComeBackInOrder) {
  // Writes that join the buffer, and writes as large as the buffer or larger that go straight
  // to the file behind what was buffered.
  std::unique_ptr<qv::Spool> spool;
  ASSERT_EQ(qv::TempFileSpool::Create(spool), S_OK);
  std::vector<uint8_t> expected;
  // The counter runs on from piece to piece and wraps at 256. If the 10 bytes landed behind the
  // 300 KiB piece, the output would begin with 10 instead of 0.
  uint8_t next = 0;
  for (size_t n : {size_t(10), size_t(300 * 1024), size_t(5), size_t(256 * 1024), size_t(256 * 1024 - 3), size_t(7)}) {
    std::vector<uint8_t> piece(n);
    for (uint8_t& b : piece) b = next++;
    ASSERT_TRUE(spool->Write(piece.data(), piece.size()));
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(spool->Size(), expected.size());
  qvhost::HostRef<qvhost::HostMemoryStream> out = qvhost::MakeHost<qvhost::HostMemoryStream>();
  ASSERT_EQ(spool->CopyTo(out.get()), S_OK);
  EXPECT_EQ(out->Bytes(), expected);
  // The spool object is still alive here, so the file must be gone because of Discard and not
  // because of a destructor.
  spool->Discard();
  EXPECT_TRUE(qvtest::SpoolFiles().empty());
}

// With a limit of 10 the first 8 bytes fit and the next 8 do not. The last single byte would fit
// again, 8 + 1 = 9, but is refused, since accepting it would hide the gap left by the lost write.
TEST(MemorySpool, AFailedWriteStaysFailed) {
  qv::MemorySpool spool(10);
  uint8_t bytes[8] = {};
  EXPECT_TRUE(spool.Write(bytes, 8));
  EXPECT_FALSE(spool.Write(bytes, 8));
  EXPECT_FALSE(spool.Write(bytes, 1));
}

}  // namespace
