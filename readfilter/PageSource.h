// Where a page is read from. The stream forms read every page from the document's own stream; a
// content package reads each page from an entry of its own, which carries a complete content
// stream with its own head and is released (its extracted file removed) when the load ends.
// A load holds its source for its whole length, so nothing a host callback does during the load
// can take the stream away from under the decoders.
#pragma once

#include "platform/atl.h"

namespace qv {

class PageSource {
 public:
  PageSource() = default;
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;
  virtual ~PageSource() = default;

  virtual IStream* Stream() const = 0;
  // True when every load must read the source's head first (each package entry has one).
  virtual bool HeadPerLoad() const = 0;
};

// The document's own stream.
class MainStreamSource final : public PageSource {
 public:
  explicit MainStreamSource(IStream* stream) : stream_(stream) {}
  IStream* Stream() const override { return stream_; }
  bool HeadPerLoad() const override { return false; }

 private:
  CComPtr<IStream> stream_;
};

}  // namespace qv
