// What every buffering save object shares, apart from its COM identity: the save context and
// the block's descriptor (both held with a reference), the skip flag of page mode, the record
// buffer with its flush rule, the head written once before the first record, and the end state.
//
// Misuse is harmless: calls after EndObject write nothing and answer S_OK; a block whose host
// starts another block before ending it is completed with its last chunk and end code first, and
// its later writing calls answer E_UNEXPECTED; a block released without EndObject is completed
// before anything else reaches the spool.
#pragma once

#include <memory>
#include <vector>

#include "savefilter/BlockChunks.h"
#include "savefilter/SaveContext.h"

namespace qv {

class BlockFrame {
 public:
  explicit BlockFrame(const BlockKindParams& params) : buffer_(params) {}
  virtual ~BlockFrame();
  BlockFrame(const BlockFrame&) = delete;
  BlockFrame& operator=(const BlockFrame&) = delete;

  void SetContext(std::shared_ptr<SaveContext> context) { context_ = std::move(context); }
  void SetDescriptor(IQvDescriptorNative* descriptor) { descriptor_ = descriptor; }
  void SetSkip(bool skip) { skip_ = skip; }

  // Completes a block that is still open: last chunk and end code. Used by the context when
  // something else is about to reach the spool.
  void ForceFinish();

 protected:
  // The kind's head, from its start code on.
  virtual HRESULT BuildHeader(std::vector<uint8_t>& out) = 0;

  // S_OK and nothing else to do: the object is skipped or has ended (its own EndObject).
  bool Silent() const { return skip_ || (ended_ && !forced_); }
  // Answer of a writing call that must not write: S_OK when Silent, E_UNEXPECTED after a forced
  // end, E_FAIL when the save has failed. S_FALSE when the call may go on.
  HRESULT Gate() const;

  HRESULT AppendRecord(const RecordBuilder& record);
  HRESULT AppendState(int32_t code, int32_t value);
  HRESULT EndBlock();

  IQvDescriptorNative* Descriptor() const { return descriptor_; }
  SaveContext* Context() const { return context_.get(); }

 private:
  HRESULT EnsureHeader();
  HRESULT Append(const uint8_t* record, uint32_t length);
  bool Finish();

  std::shared_ptr<SaveContext> context_;
  CComPtr<IQvDescriptorNative> descriptor_;
  RecordBuffer buffer_;
  bool skip_ = false;
  bool headerWritten_ = false;
  bool ended_ = false;
  bool forced_ = false;
};

}  // namespace qv
