// Global memory handles: values that survive a VT_I4, unknown handles refused, lock counting,
// reallocation; the task allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

// Takes global memory blocks through their life: allocated, locked to reach the bytes, unlocked,
// resized and freed, after which the handle is refused like one that was never issued. Task
// memory, which works with plain pointers and no locks, is checked apart from that, as are the
// interlocked calls and the critical section. Several calls report details through the thread's
// last error, so tests preset it where a stale value could pass for the answer.
TEST(GlobalMemory, HandlesSurviveAThirtyTwoBitTrip) {
  std::vector<HGLOBAL> handles;
  for (int i = 0; i < 64; ++i) {
    // Alternates the two kinds of block and gives each a different size, 16 to 79 bytes, so a
    // handle that led to the wrong block would show in GlobalSize.
    HGLOBAL h = GlobalAlloc(i % 2 ? GMEM_FIXED : GMEM_MOVEABLE, 16 + i);
    ASSERT_NE(h, nullptr);
    handles.push_back(h);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    // The host hands the handle over as a VT_I4: sign-extended back into a pointer-sized value.
    VARIANT v;
    v.vt = VT_I4;
    // Keeps just the low 32 bits. The comparison after widening holds only if the handle fits a
    // signed 32-bit number, which a 64-bit heap address in general does not.
    v.lVal = static_cast<LONG>(reinterpret_cast<intptr_t>(handles[i]));
    HGLOBAL back = reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(v.lVal));
    ASSERT_EQ(back, handles[i]);
    EXPECT_EQ(GlobalSize(back), 16 + i);
    auto p = static_cast<unsigned char*>(GlobalLock(back));
    ASSERT_NE(p, nullptr);
    std::memset(p, static_cast<int>(i), 16 + i);
    GlobalUnlock(back);
  }
  for (HGLOBAL h : handles) EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, UnknownHandleIsRefused) {
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(freed), nullptr);
  // The candidates cover a handle that was once valid, small and negative numbers, the address of
  // real memory that is no block, and null.
  HGLOBAL unknown[] = {freed, reinterpret_cast<HGLOBAL>(intptr_t{0x1234}), reinterpret_cast<HGLOBAL>(intptr_t{-1}),
                       reinterpret_cast<HGLOBAL>(&freed), nullptr};
  for (HGLOBAL h : unknown) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFlags(h), static_cast<UINT>(GMEM_INVALID_HANDLE));
    EXPECT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFree(h), h);  // a failed free gives the handle back
  }
}

TEST(GlobalMemory, LocksZeroInitAndReallocation) {
  HGLOBAL h = GlobalAlloc(GHND, 4);
  ASSERT_NE(h, nullptr);
  auto p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "\0\0\0\0", 4), 0);
  std::memcpy(p, "abcd", 4);
  EXPECT_EQ(GlobalLock(h), p);
  // The count belongs to the block: two locks gave the same address and a count of 2.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  // The false result below has two meanings, and the last error tells them apart. Presetting 123
  // proves that the final unlock writes NO_ERROR, whereas one unlock too many gives
  // ERROR_NOT_LOCKED.
  SetLastError(123);
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  SetLastError(0);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));

  // The block is unlocked here and may move, yet the handle stays the same. The zero flag covers
  // the four added bytes, while "abcd" is kept.
  ASSERT_EQ(GlobalReAlloc(h, 8, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 8u);
  p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  // A locked block may grow only when it may move.
  EXPECT_EQ(GlobalReAlloc(h, 64, 0), nullptr);
  // Shrinking needs no move, so it works while the block is locked and p is in use.
  EXPECT_EQ(GlobalReAlloc(h, 2, 0), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // Asks for 2^40 bytes, which must end in a null result and an error code.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T{1} << 40), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(TaskMemory, AllocReallocFree) {
  auto p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(CoTaskMemRealloc(p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  // The block is gone after this call although the result is null, so p must not be freed again.
  EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);  // frees
  CoTaskMemFree(nullptr);
  // An allocation of zero bytes still gives a distinct pointer that has to be freed.
  void* zero = CoTaskMemAlloc(0);
  EXPECT_NE(zero, nullptr);
  CoTaskMemFree(zero);
}

}  // namespace

namespace {

// The ATL module's lock count and critical section rely on these.
TEST(Sync, InterlockedAndRecursiveCriticalSection) {
  LONG value = 5;
  // Increment and decrement return the new value, while the two exchange calls return the value
  // from before. Hence 6 and 5 here, then 5 for the exchange that stores 9.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);

  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  // This is the third entry by the same thread, so three leaves must follow. With one fewer the
  // threads below would wait forever.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);

  // counter relies on the interlocked call alone and plain on the critical section alone. A lost
  // update in either would leave its total short of 4 * 10000.
  LONG counter = 0, plain = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        EnterCriticalSection(&cs);
        ++plain;
        LeaveCriticalSection(&cs);
      }
    });
  // Joining first makes the totals final and ensures that no thread still uses the section when it
  // is deleted.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(plain, 40000);
  DeleteCriticalSection(&cs);
}

}  // namespace
