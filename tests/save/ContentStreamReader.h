// A test-only reader of content streams. It parses what the save filter wrote without using the
// save filter's code or constants (its numbers are written out here), so the tests check the
// bytes on disk, not what the writer believes it wrote. Chunks are inflated and compared as raw
// bytes, never as stored deflate bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

struct ParsedRecord {
  int32_t code = 0;
  bool state = false;          // an 8-byte {code, value} state record
  std::vector<uint8_t> bytes;  // the whole record (state records: 8 bytes)
  int32_t I32(size_t offset) const;
  double F64(size_t offset) const;
  float F32(size_t offset) const;
};

struct ParsedChunk {
  int32_t tag = 0;
  int32_t storedSize = 0;
  int32_t rawSize = 0;
  bool compressed = false;   // stored size differs from raw size
  std::vector<uint8_t> raw;  // the inflated (or stored) bytes
};

struct ParsedBlock {
  uint64_t offset = 0;  // of the start code, in the whole stream
  int32_t startTag = 0;
  int32_t endTag = 0;
  // vector head
  int32_t nameLength = 0;
  std::string name;
  std::array<int32_t, 4> crop{};
  std::array<int32_t, 3> reserved{};
  uint32_t flags = 0;
  std::array<double, 7> transform{};  // Rotation, ScaleX, ScaleY, ScaleZ, InsertX, InsertY, InsertZ
  int32_t blockClipping = 0;
  std::optional<std::string> source;
  std::optional<std::string> handle;
  std::optional<std::vector<std::pair<std::string, std::string>>> pairs;
  std::vector<ParsedChunk> chunks;
  std::vector<ParsedRecord> records;  // walked from every chunk, in order
  uint64_t headSize = 0;              // bytes from the start code to the first chunk or end code
};

struct ParsedLayer {
  int32_t key = 0, visible = 0, value = 0;
  uint32_t nameLength = 0;
  std::string name;  // without the NUL
};

struct ParsedPen {
  int32_t key = 0, c = 0, a = 0;
  double b = 0;
};

struct ParsedPage {
  uint64_t offset = 0;
  uint64_t end = 0;  // just past its 514
  std::array<int32_t, 22> header{};  // the 88-byte header as i32 words (f64 fields span two words)
  double originalScaling = 0, originalTranslationX = 0, originalTranslationY = 0;
  int32_t directionY = 0, nameLength = 0, layerCount = 0, penCount = 0, hyperlinkCount = 0;
  double initialRotation = 0;
  uint32_t pageFlags = 0;
  std::array<uint8_t, 12> extensionTail{};
  std::optional<std::array<double, 6>> media;
  std::string name;  // without its NUL
  std::optional<std::array<double, 4>> initial, limit;
  std::vector<ParsedLayer> layers;
  std::vector<ParsedPen> pens;
  std::vector<std::array<uint8_t, 280>> links;
  std::vector<ParsedBlock> blocks;
};

struct ParsedLayout {
  int32_t constant = 0;
  std::string name;
  std::array<uint8_t, 128> nameField{};
  int32_t pageCount = 0;
  std::vector<uint32_t> offsets;
};

struct ParsedStream {
  std::string signature;  // up to its first NUL
  std::array<uint8_t, 16> signatureField{};
  uint32_t version = 0, flags = 0;
  int32_t docType = 0, fileSizeLow = 0, fileSizeHigh = 0;
  uint32_t formatLength = 0, filterNameLength = 0;
  int32_t layoutCount = 0;
  std::string format, filterName;
  struct Thumbnail {
    int32_t width = 0, height = 0, constant = 0, storedSize = 0, rawSize = 0;
    std::vector<uint8_t> inflated;
  };
  std::optional<Thumbnail> thumbnail;
  std::optional<std::string> fileName;
  std::optional<uint32_t> passwordCrc;
  std::optional<std::vector<std::pair<int32_t, std::string>>> entities;
  std::vector<ParsedLayout> layouts;
  uint64_t regionStart = 0;  // the position right after the directory
  std::vector<ParsedPage> pages;  // parsed in order from regionStart
  bool trailer = false;           // "EOS" ends the stream
};

// Parses a whole content stream (or page stream: layout records without offsets). Fails with a
// message on any deviation from the format: a bad signature, a field past the end, a tag where
// none belongs, a chunk that does not inflate to its raw size, records that overrun a chunk,
// bytes after "EOS".
bool ParseContentStream(const std::vector<uint8_t>& bytes, ParsedStream& out, std::string* error);

// The scrambled string test helper: the key the format fixes.
inline constexpr uint8_t kTestScrambleKey = 0xA7;

}  // namespace qvtest
