// The state of one save, shared by the publisher, every structure object and every save object
// of the document it created (each holds a reference): the counted output stream, the spool, the
// layout table with the page offsets, the document's counters, the open block and page, and the
// sticky error. A failed write anywhere fails the whole save: the document's EndObject and
// CloseDocument then answer E_FAIL. The spool is deleted when the document ends and, at the
// latest, when the last object of the save is released.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frame/QvFilter_Content.h"
#include "platform/atl.h"
#include "savefilter/ContentRecords.h"
#include "savefilter/Spool.h"

namespace qv {

class BlockFrame;

// Sane ranges of the host's "TotalContents" and "TotalNodes".
inline constexpr int32_t kMaxLayouts = 65536;
inline constexpr int32_t kMaxDeclaredPages = 1 << 22;

struct LayoutEntry {
  std::string name;  // at most kMaxLayoutNameBytes
  // Spool positions of the pages' heads, in page order; one per declared page at first (0 for a
  // page not created, which becomes the page region start) and growing when more pages come.
  std::vector<uint32_t> positions;
};

// True when a page region of spoolSize bytes starting at regionStart stays addressable by the
// 32-bit offsets of the directory.
constexpr bool PageRegionFits(uint64_t regionStart, uint64_t spoolSize) {
  return regionStart <= 0xFFFFFFFFull && spoolSize <= 0xFFFFFFFFull - regionStart;
}

class SaveContext {
 public:
  using SpoolFactory = HRESULT (*)(std::unique_ptr<Spool>&);

  explicit SaveContext(IStream* output);
  ~SaveContext();
  SaveContext(const SaveContext&) = delete;
  SaveContext& operator=(const SaveContext&) = delete;

  // ---- the sticky error ----
  bool Failed() const { return FAILED(error_); }
  void Fail(HRESULT hr = E_FAIL);

  // ---- the document's life ----
  bool HeadWritten() const { return headWritten_; }
  bool Ended() const { return ended_; }
  int32_t DocType() const { return docType_; }

  // Writes the prepared document head to the output stream and takes over the layout table and
  // the spool: the head's values are frozen from here on.
  // The page offsets count from the first byte of the stream: when the host's stream does not
  // stand at 0, its position is added to them.
  HRESULT WriteDocumentHead(const std::vector<uint8_t>& head, int32_t docType, std::vector<LayoutEntry> layouts,
                            std::unique_ptr<Spool> spool);
  // Creates the spool through the factory (the temporary file unless a test replaced it).
  static HRESULT CreateSpool(std::unique_ptr<Spool>& spool);
  static void SetSpoolFactoryForTesting(SpoolFactory factory);

  // Ends the document: completes the open block and page, writes the layout directory, copies
  // the spool behind it and deletes the spool.
  HRESULT EndDocument();
  // Writes the trailer "EOS" once the document has ended.
  HRESULT Close();

  // ---- contents and pages ----
  // The layout of the next contents object, or -1 when the header has no room for another.
  int32_t TakeLayoutIndex();
  uint64_t NewPageId() { return ++lastPageId_; }
  // Writes a page head: the open block and page are completed first, then the page's offset is
  // taken and its head written.
  HRESULT WritePageHead(int32_t layout, int32_t pageIndex, uint64_t pageId, const std::vector<uint8_t>& head);
  // Ends a page: its end code when it is still the open page.
  HRESULT EndPage(uint64_t pageId);

  // The document's hyperlinks, bucketed by page index once per save.
  void SetHyperLinks(IQvHyperLink* links);
  const std::vector<HyperlinkRecord>* LinksOfPage(int32_t pageIndex);

  // ---- blocks ----
  // A block is about to write its head: another open block is completed first. False when
  // nothing may be written (no spool, the document ended or the save failed).
  bool BeginBlock(BlockFrame* block);
  // The block is complete or is going away.
  void BlockClosed(BlockFrame* block);
  // Appends bytes to the spool; a failure fails the save.
  bool SpoolWrite(const void* data, size_t size);
  Spool* GetSpool() { return spool_.get(); }
  bool CanWriteSpool() const { return spool_ && !ended_ && !Failed(); }

 private:
  bool WriteOutput(const void* data, size_t size);
  void FinishOpenBlock();
  bool FinishOpenPage();
  void DiscardSpool();
  void BucketLinks();

  CComPtr<IStream> output_;
  std::unique_ptr<Spool> spool_;
  HRESULT error_ = S_OK;
  bool headWritten_ = false;
  bool ended_ = false;
  bool closed_ = false;
  int32_t docType_ = kDefaultDocType;
  uint64_t streamStart_ = 0;
  uint64_t headBytes_ = 0;
  std::vector<LayoutEntry> layouts_;
  int32_t contentsCreated_ = 0;
  uint64_t lastPageId_ = 0;
  uint64_t openPage_ = 0;  // 0: none
  BlockFrame* openBlock_ = nullptr;
  CComPtr<IQvHyperLink> hyperlinks_;
  bool linksBucketed_ = false;
  std::unordered_map<int32_t, std::vector<HyperlinkRecord>> linkBuckets_;
};

}  // namespace qv
