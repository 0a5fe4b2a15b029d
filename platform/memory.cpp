// Global memory handles and the task allocator. A global memory handle is a small integer that
// indexes the runtime's table, so that it can travel in a 32-bit integer and an unknown value is
// recognised instead of being used as an address.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/qvplatform_internal.h"

namespace {

struct Block {
  unsigned char* data = nullptr;
  SIZE_T size = 0;
  UINT flags = 0;
  UINT locks = 0;
};

struct GlobalTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Block> blocks;
  qvplatform::detail::HandleNumbers numbers{qvplatform::detail::kGlobalMemoryHandleBase};
};

GlobalTable& Table() {
  static GlobalTable* table = new GlobalTable;  // outlives every static destructor
  return *table;
}

uintptr_t Key(HGLOBAL h) { return reinterpret_cast<uintptr_t>(h); }

// Runs use(block) under the table's lock, or answers invalid with ERROR_INVALID_HANDLE when
// hMem is not a global memory handle.
template <class R, class Use>
R WithBlock(HGLOBAL hMem, R invalid, Use use) {
  GlobalTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(Key(hMem));
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return invalid;
  }
  return use(it->second);
}

unsigned char* AllocateBytes(SIZE_T bytes, bool zero) {
  if (bytes > qvplatform::detail::kMaxBlock) return nullptr;
  SIZE_T n = bytes ? bytes : 1;
  return static_cast<unsigned char*>(zero ? std::calloc(n, 1) : std::malloc(n));
}

}  // namespace

namespace qvplatform::detail {
LPOLESTR CoTaskStrDup(std::u16string_view text) {
  auto p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!p) return nullptr;
  std::memcpy(p, text.data(), text.size() * sizeof(OLECHAR));
  p[text.size()] = 0;
  return p;
}
}  // namespace qvplatform::detail

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  unsigned char* data = AllocateBytes(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GlobalTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t h = t.numbers.Next(t.blocks);
  t.blocks[h] = Block{data, dwBytes, uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE), 0};
  return reinterpret_cast<HGLOBAL>(h);
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
  return WithBlock(hMem, HGLOBAL{nullptr}, [&](Block& b) -> HGLOBAL {
    if (uFlags & GMEM_MODIFY) {
      b.flags = (b.flags & ~GMEM_DISCARDABLE) | (uFlags & GMEM_DISCARDABLE);
      return hMem;
    }
    // A locked block may move only when the caller allows it.
    bool mayMove = b.locks == 0 || (uFlags & GMEM_MOVEABLE);
    if (dwBytes > qvplatform::detail::kMaxBlock || (!mayMove && dwBytes > b.size)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (dwBytes > b.size || mayMove) {
      auto data = static_cast<unsigned char*>(std::realloc(b.data, dwBytes ? dwBytes : 1));
      if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      b.data = data;
    }
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > b.size) std::memset(b.data + b.size, 0, dwBytes - b.size);
    b.size = dwBytes;
    return hMem;
  });
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
  return WithBlock(hMem, LPVOID{nullptr}, [](Block& b) -> LPVOID {
    if (b.locks < GMEM_LOCKCOUNT) ++b.locks;
    return b.data;
  });
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
  return WithBlock(hMem, BOOL{FALSE}, [](Block& b) -> BOOL {
    if (b.locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--b.locks == 0) {
      SetLastError(NO_ERROR);
      return FALSE;
    }
    return TRUE;
  });
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
  return WithBlock(hMem, SIZE_T{0}, [](Block& b) { return b.size; });
}

UINT WINAPI GlobalFlags(HGLOBAL hMem) {
  return WithBlock(hMem, UINT{GMEM_INVALID_HANDLE},
                   [](Block& b) -> UINT { return (b.flags & GMEM_DISCARDABLE) | b.locks; });
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  unsigned char* data = nullptr;
  bool found = WithBlock(hMem, false, [&](Block& b) {
    data = b.data;
    Table().blocks.erase(Key(hMem));  // b goes with it
    return true;
  });
  if (!found) return hMem;
  std::free(data);  // outside the lock
  return nullptr;
}

LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T cb) {
  if (cb > qvplatform::detail::kMaxBlock) return nullptr;
  return std::malloc(cb ? cb : 1);
}

LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv && cb == 0) {
    std::free(pv);
    return nullptr;
  }
  if (cb > qvplatform::detail::kMaxBlock) return nullptr;
  return std::realloc(pv, cb ? cb : 1);
}

void STDAPICALLTYPE CoTaskMemFree(LPVOID pv) { std::free(pv); }

}  // extern "C"
