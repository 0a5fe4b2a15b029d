/*
 * Page bytes go to a spool, because the layout directory that precedes them in the stream needs
 * page counts and offsets known only at the end. WriteDocumentHead sends the head straight to the
 * output, WritePageHead and the blocks fill the spool, EndDocument writes the directory and copies
 * the spool behind it, and Close appends the trailer. The calls must come in that order. At most
 * one page and one block are open at a time, and starting the next finishes the previous one. The
 * first error is kept and makes the later steps fail.
 */
#include "savefilter/SaveContext.h"

#include <new>

#include "foundation/common/LittleEndian.h"
#include "foundation/common/TextUtil.h"
#include "savefilter/BlockFrame.h"
#include "savefilter/SaveHost.h"

namespace qv {
namespace {

// Shared by all saves in the process; null selects the temporary file spool.
SaveContext::SpoolFactory g_spoolFactory = nullptr;

}  // namespace

SaveContext::SaveContext(IStream* output) : output_(output) {}

SaveContext::~SaveContext() { DiscardSpool(); }

void SaveContext::Fail(HRESULT hr) {
  // The first error wins, and a success code passed by mistake is still recorded as E_FAIL.
  if (!Failed()) error_ = FAILED(hr) ? hr : E_FAIL;
}

HRESULT SaveContext::CreateSpool(std::unique_ptr<Spool>& spool) {
  return g_spoolFactory ? g_spoolFactory(spool) : TempFileSpool::Create(spool);
}

void SaveContext::SetSpoolFactoryForTesting(SpoolFactory factory) { g_spoolFactory = factory; }

bool SaveContext::WriteOutput(const void* data, size_t size) {
  if (!output_ || !WriteAll(output_, data, size)) {
    Fail(E_FAIL);
    return false;
  }
  return true;
}

void SaveContext::DiscardSpool() {
  if (spool_) {
    spool_->Discard();
    spool_.reset();
  }
}

HRESULT SaveContext::WriteDocumentHead(const std::vector<uint8_t>& head, int32_t docType,
                                       std::vector<LayoutEntry> layouts, std::unique_ptr<Spool> spool) {
  if (headWritten_ || ended_) return E_UNEXPECTED;
  // Set before anything is written, so a failed head cannot be tried again on the same stream.
  headWritten_ = true;
  docType_ = docType;
  layouts_ = std::move(layouts);
  spool_ = std::move(spool);
  ULARGE_INTEGER position{};
  LARGE_INTEGER zero{};
  // A seek by zero only reads the position. It must precede the head write, as page offsets are
  // absolute and the output need not start at 0.
  if (output_ && SUCCEEDED(output_->Seek(zero, STREAM_SEEK_CUR, &position))) streamStart_ = position.QuadPart;
  if (Failed() || !WriteOutput(head.data(), head.size())) {
    DiscardSpool();
    return E_FAIL;
  }
  headBytes_ = head.size();
  return S_OK;
}

int32_t SaveContext::TakeLayoutIndex() {
  // Layouts are handed out in directory order, and -1 means that all are taken.
  if (static_cast<size_t>(contentsCreated_) >= layouts_.size()) return -1;
  return contentsCreated_++;
}

bool SaveContext::SpoolWrite(const void* data, size_t size) {
  // Refusal records no error here; only a write that fails does.
  if (!CanWriteSpool()) return false;
  if (!spool_->Write(data, size)) {
    Fail(E_FAIL);
    return false;
  }
  return true;
}

bool SaveContext::BeginBlock(BlockFrame* block) {
  if (!CanWriteSpool()) return false;
  if (openBlock_ != nullptr && openBlock_ != block) FinishOpenBlock();
  // Checked again because finishing the previous block can itself fail.
  if (!CanWriteSpool()) return false;
  openBlock_ = block;
  return true;
}

void SaveContext::BlockClosed(BlockFrame* block) {
  if (openBlock_ == block) openBlock_ = nullptr;
}

void SaveContext::FinishOpenBlock() {
  if (openBlock_ == nullptr) return;
  BlockFrame* block = openBlock_;
  block->ForceFinish();
  openBlock_ = nullptr;
}

bool SaveContext::FinishOpenPage() {
  if (openPage_ == 0) return true;
  // 0 means no open page. Cleared before the write, so a failed end code is not written twice.
  openPage_ = 0;
  uint8_t end[4];
  StoreI32LE(end, BLOCK_TAG_PAGE_END);
  return SpoolWrite(end, sizeof end);
}

HRESULT SaveContext::WritePageHead(int32_t layout, int32_t pageIndex, uint64_t pageId,
                                   const std::vector<uint8_t>& head) {
  if (Failed()) return E_FAIL;
  if (!CanWriteSpool() || layout < 0 || static_cast<size_t>(layout) >= layouts_.size() || pageIndex < 0)
    return E_UNEXPECTED;
  // The previous page's block and end code must be in the spool before its size is read, or this
  // page's offset would point at them.
  FinishOpenBlock();
  if (!FinishOpenPage()) return E_FAIL;
  const uint64_t position = spool_->Size();
  if (position > 0xFFFFFFFFull) {
    Fail(E_FAIL);  // a page offset beyond what 32 bits address
    return E_FAIL;
  }
  std::vector<uint32_t>& positions = layouts_[static_cast<size_t>(layout)].positions;
  try {
    // Pages may arrive out of order: index 2 in an empty layout grows the list to three entries.
    // The list's length becomes the layout's page count.
    if (static_cast<size_t>(pageIndex) >= positions.size()) positions.resize(static_cast<size_t>(pageIndex) + 1, 0);
  } catch (const std::bad_alloc&) {
    Fail(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  positions[static_cast<size_t>(pageIndex)] = static_cast<uint32_t>(position);
  if (!SpoolWrite(head.data(), head.size())) return E_FAIL;
  openPage_ = pageId;
  return S_OK;
}

HRESULT SaveContext::EndPage(uint64_t pageId) {
  // A page already closed by its successor has nothing left to write, so only the state of the
  // save is reported.
  if (openPage_ != pageId) return Failed() ? E_FAIL : S_OK;
  FinishOpenBlock();
  return FinishOpenPage() ? S_OK : E_FAIL;
}

void SaveContext::SetHyperLinks(IQvHyperLink* links) {
  // Ignored once the links have been sorted into pages.
  if (!linksBucketed_) hyperlinks_ = links;
}

const std::vector<HyperlinkRecord>* SaveContext::LinksOfPage(int32_t pageIndex) {
  if (!linksBucketed_) BucketLinks();
  auto it = linkBuckets_.find(pageIndex);
  return it == linkBuckets_.end() ? nullptr : &it->second;
}

// One pass over the document's links: each kept link becomes its record at once, filed under
// the page index it names. Links of other kinds, and links the host cannot describe, are left
// out, so each page's count always equals its records.
void SaveContext::BucketLinks() {
  // Set first, so a missing or failing link source is not asked again for each page.
  linksBucketed_ = true;
  if (!hyperlinks_) return;
  LONG count = 0;
  if (FAILED(hyperlinks_->LinkCount(&count)) || count <= 0) return;
  for (LONG i = 0; i < count; ++i) {
    LONG page = -1;
    double v[4] = {0, 0, 0, 0};
    if (FAILED(hyperlinks_->GetLink(i, &page, &v[0], &v[1], &v[2], &v[3])) || page < 0) continue;
    LONG kind = -1;
    if (FAILED(hyperlinks_->GetLinkKind(i, &kind))) continue;
    const int32_t values[4] = {SaturatingInt32(v[0]), SaturatingInt32(v[1]), SaturatingInt32(v[2]),
                               SaturatingInt32(v[3])};
    HyperlinkRecord record;
    if (kind == 0) {
      BSTR text1 = nullptr, text2 = nullptr;
      std::string text;
      if (SUCCEEDED(hyperlinks_->GetLinkTexts(i, &text1, &text2))) text = ToAnsi(text1);
      SysFreeString(text1);
      SysFreeString(text2);
      record = BuildTextLinkRecord(text, values, page);
    } else if (kind == 1 || kind == 2) {
      LONG exValue = 0;
      double e[4] = {0, 0, 0, 0};
      if (FAILED(hyperlinks_->GetLinkEx(i, &exValue, &e[0], &e[1], &e[2], &e[3]))) {
        // The link is kept with zeros, since a failed call may have filled some of the values.
        exValue = 0;
        e[0] = e[1] = e[2] = e[3] = 0;
      }
      const int32_t exValues[4] = {SaturatingInt32(e[0]), SaturatingInt32(e[1]), SaturatingInt32(e[2]),
                                   SaturatingInt32(e[3])};
      record = BuildExLinkRecord(exValue, exValues, values, page);
    } else {
      continue;
    }
    linkBuckets_[page].push_back(record);
  }
}

HRESULT SaveContext::EndDocument() {
  if (ended_) return Failed() ? E_FAIL : S_OK;
  if (!headWritten_) return E_UNEXPECTED;
  FinishOpenBlock();
  FinishOpenPage();
  ended_ = true;
  if (Failed() || !spool_) {
    DiscardSpool();
    return E_FAIL;
  }
  // The page region starts after the head and the whole directory. With a start of 0, a 100-byte
  // head and one layout of 3 pages, that is 100 + 136 + 12 = 248, so a page at spool position 500
  // gets offset 748.
  uint64_t regionStart = streamStart_ + headBytes_;
  for (const LayoutEntry& l : layouts_) regionStart += kContentLayoutRecordSize + kPageOffsetSize * l.positions.size();
  // The narrowing of each offset to 32 bits below relies on this check.
  if (!PageRegionFits(regionStart, spool_->Size())) {
    Fail(E_FAIL);
    DiscardSpool();
    return E_FAIL;
  }
  // The directory, written in pieces so that no second copy of the offsets is held.
  std::vector<uint8_t> piece;
  constexpr size_t kPiece = 64 * 1024;
  bool ok = true;
  try {
    // Sizes are multiples of 4, so a piece holds at most 65532 bytes before a layout record; the
    // record and one offset then just fill the reserve. Layouts without pages add records with no
    // size check, and the vector grows.
    piece.reserve(kPiece + kContentLayoutRecordSize);
    for (const LayoutEntry& l : layouts_) {
      BuildLayoutRecord(l.name, static_cast<int32_t>(l.positions.size()), piece);
      for (uint32_t position : l.positions) {
        uint8_t offset[4];
        StoreU32LE(offset, static_cast<uint32_t>(regionStart + position));
        piece.insert(piece.end(), offset, offset + 4);
        if (piece.size() >= kPiece) {
          ok = ok && WriteOutput(piece.data(), piece.size());
          piece.clear();
        }
      }
    }
    ok = ok && WriteOutput(piece.data(), piece.size());
  } catch (const std::bad_alloc&) {
    Fail(E_OUTOFMEMORY);
    ok = false;
  }
  if (ok && FAILED(spool_->CopyTo(output_))) {
    Fail(E_FAIL);
    ok = false;
  }
  DiscardSpool();
  return ok ? S_OK : E_FAIL;
}

HRESULT SaveContext::Close() {
  if (Failed()) return E_FAIL;
  if (!ended_) return E_UNEXPECTED;
  // A repeated call succeeds without a second trailer.
  if (closed_) return S_OK;
  if (!WriteOutput(kTrailer, kTrailerSize)) return E_FAIL;
  closed_ = true;
  return S_OK;
}

}  // namespace qv
