// Files, temporary files and the two stream kinds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "platform/win32.h"
#include "tests/platform/test_util.h"

namespace {

// A folder of its own for each test, removed with what it holds.
class TempFolder : public testing::Test {
 protected:
  // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable local
  // array and cannot be a pointer to a literal. The finished name is copied into dir_ after the
  // call has succeeded. A fatal failure here makes the framework skip the test body but still run
  // TearDown.
  void SetUp() override {
    char pattern[] = "/tmp/qvplatform-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Removal is recursive, so files that a failed test left behind go with the folder. The quotes
  // keep the shell from splitting the path, and the result of the command is ignored.
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  // Reads raw bytes up to the end, so embedded NULs are kept and count towards the length. A file
  // that cannot be opened gives an empty string, the same answer as an empty file.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Put returns. A CreateFileA call right after it therefore finds the full contents.
  // An existing file is replaced.
  static void Put(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
  }
  // A failing stat counts as absent whatever the reason, not just for a missing name.
  static bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  // Holds no trailing slash. Path adds one, and the expected values in the tests add their own.
  std::string dir_;
};

using TempPath = TempFolder;
using Files = TempFolder;
using FileStream = TempFolder;
using MemoryStream = TempFolder;

using qvtest::Wide;

// Changes TMPDIR for the whole process, so the test ends by putting back the state it found.
TEST_F(TempPath, FromTmpdirWithTrailingSlash) {
  const char* old = std::getenv("TMPDIR");
  // The text is copied at once because a later setenv may invalidate the pointer that getenv
  // returned. After this line old serves just to tell whether the variable was set.
  std::string saved = old ? old : "";
  setenv("TMPDIR", dir_.c_str(), 1);
  char buf[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buf, buf);
  EXPECT_EQ(std::string(buf), dir_ + "/");
  // The count leaves out the NUL but includes the added slash. A folder name of 27 characters
  // gives 28 here, and 29 in the call with the short buffer below.
  EXPECT_EQ(n, dir_.size() + 1);
  EXPECT_EQ(GetTempPathA(3, buf), dir_.size() + 2);  // too small: the size needed with the NUL
  unsetenv("TMPDIR");
  n = GetTempPathA(sizeof buf, buf);
  EXPECT_STREQ(buf, "/tmp/");
  EXPECT_EQ(n, 5u);
  // A variable that is set but empty has to lead to the same fallback as one that is not set.
  setenv("TMPDIR", "", 1);
  GetTempPathA(sizeof buf, buf);
  EXPECT_STREQ(buf, "/tmp/");
  // Unset and empty are different states of the environment, so a variable that was absent is
  // removed again and not set to an empty text.
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST_F(TempPath, TempFileNamesAreNewPrivateFiles) {
  mode_t oldMask = umask(0);  // the mode must not come from the umask
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    char name[MAX_PATH];
    // Zero as the number asks the function to choose one itself and to create the file. The chosen
    // number comes back, so zero is left to mean failure.
    UINT unique = GetTempFileNameA(dir_.c_str(), "qvcextra", 0, name);
    ASSERT_NE(unique, 0u);
    ASSERT_TRUE(names.insert(name).second) << "name given twice: " << name;
    std::string s = name;
    // rfind with start position 0 can match nowhere but at the beginning, which makes this a
    // prefix test. "qvcextra" must have become "qvc".
    EXPECT_EQ(s.rfind(dir_ + "/qvc", 0), 0u) << s;  // the prefix is cut to three characters
    EXPECT_EQ(s.substr(s.size() - 4), ".TMP");
    struct stat st;
    ASSERT_EQ(::stat(name, &st), 0);
    // With the umask at 0, a file created with mode 0666 would show up as 0666. Finding 0600
    // proves that the function itself asks for owner access alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  umask(oldMask);
  // A given number names a file without creating it.
  char name[MAX_PATH];
  // The number appears in the name as upper-case hexadecimal: 0xABC with the prefix "qvm" gives
  // "qvmABC.TMP". The same number is the return value.
  EXPECT_EQ(GetTempFileNameA(dir_.c_str(), "qvm", 0xABC, name), 0xABCu);
  EXPECT_EQ(std::string(name), dir_ + "/qvmABC.TMP");
  EXPECT_FALSE(Exists(name));
  // Also without a trailing slash in the folder, and failures.
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA(Path("absent").c_str(), "qvc", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // This folder does not exist either, yet the expected code is the one for length. The length
  // test must therefore come before the look at the folder. A name of MAX_PATH characters leaves
  // no room for the separator, the file name and the NUL.
  std::string deep(MAX_PATH, 'd');
  EXPECT_EQ(GetTempFileNameA(deep.c_str(), "qvc", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

// The steps build on one another through a single path: absent, created with 11 bytes, refused as
// a duplicate, opened with its contents, then emptied. Reordering them changes the expected codes.
TEST_F(Files, CreationDispositions) {
  std::string path = Path("file.bin");
  SetLastError(0);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Here a folder on the way is missing, not just the last name, and that has its own code.
  h = CreateFileA(Path("no/such/file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // CREATE_NEW succeeds because the failed open above did not create the file.
  h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  EXPECT_TRUE(CloseHandle(h));

  SetLastError(0);
  // The refused call must leave the file alone: the next step still finds its 11 bytes.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

  h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The open succeeded, so this last error is information and not a failure. It tells the caller
  // that OPEN_ALWAYS found a file and did not create one.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  CloseHandle(h);

  h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Starts at a value other than zero so that the later check proves GetFileSize wrote the high
  // half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 0u);  // truncated
  EXPECT_EQ(high, 0u);
  CloseHandle(h);

  // A folder exists under this name, so the answer is a refusal and not "not found".
  EXPECT_EQ(CreateFileA(dir_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Most checks depend on the file position left by the call before. On the ten bytes it runs 0, 4
// after the first read, 7 after the seek, 10 after the short read, then 2 and 5.
TEST_F(Files, ReadWriteSeekAndHandles) {
  std::string path = Path("data.bin");
  Put(path, "0123456789");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buf[16] = {};
  DWORD read = 0;
  ASSERT_TRUE(ReadFile(h, buf, 4, &read, nullptr));
  EXPECT_EQ(std::string(buf, read), "0123");
  // Counted from the end: 10 - 3 = 7, which is also the returned position.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  ASSERT_TRUE(ReadFile(h, buf, 16, &read, nullptr));  // a short read at the end is a success
  EXPECT_EQ(std::string(buf, read), "789");
  // At the end of the file a read still succeeds. A count of zero is the sign to stop, so a
  // reading loop has to look at the count as well as the result.
  ASSERT_TRUE(ReadFile(h, buf, 16, &read, nullptr));
  EXPECT_EQ(read, 0u);
  SetLastError(0);
  // The position is 10, so the target would be -10. The returned constant is a failure marker, and
  // the last error gives the reason.
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LARGE_INTEGER move, at;
  move.QuadPart = 2;
  ASSERT_TRUE(SetFilePointerEx(h, move, &at, FILE_BEGIN));
  EXPECT_EQ(at.QuadPart, 2);
  // Passing the high half makes the distance a 64-bit value. It is input and output at once: on
  // return it holds the upper half of the new position, zero for 5.
  LONG moveHigh = 0;
  EXPECT_EQ(SetFilePointer(h, 3, &moveHigh, FILE_CURRENT), 5u);
  EXPECT_EQ(moveHigh, 0);
  // A handle opened for reading does not write.
  DWORD written = 0;
  EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  FILETIME created, accessed, modified;
  EXPECT_TRUE(GetFileTime(h, &created, &accessed, &modified));
  // The high half advances once per 2^32 units of 100 nanoseconds, roughly every seven minutes, so
  // it is enough to date the file.
  EXPECT_GT(modified.dwHighDateTime, 0x01D00000u);  // after 2014
  EXPECT_TRUE(CloseHandle(h));

  // Closed and unknown handles are refused; no descriptor of the process is touched.
  SetLastError(0);
  // The variable still holds the old value, and a second close with it has to be recognised as
  // stale.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReadFile(h, buf, 1, &read, nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
  // The value 1 is also the descriptor number of standard output. Were handles plain descriptors,
  // this write would reach the console.
  EXPECT_FALSE(WriteFile(reinterpret_cast<HANDLE>(intptr_t{1}), "x", 1, &written, nullptr));
  EXPECT_NE(::fcntl(1, F_GETFD), -1);  // stdout is still open

  // An ordinary file reports this attribute and no other, so the whole value is compared. For the
  // folder below just one bit is tested and others may be set.
  EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(dir_.c_str()) & FILE_ATTRIBUTE_DIRECTORY, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  SetLastError(0);
  EXPECT_FALSE(DeleteFileA(path.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A folder is refused by the call that deletes files.
  EXPECT_FALSE(DeleteFileA(dir_.c_str()));
}

TEST_F(Files, DeleteOnCloseAndEndOfFile) {
  std::string path = Path("scratch.tmp");
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written;
  WriteFile(h, "abcdef", 6, &written, nullptr);
  // SetEndOfFile cuts at the current position, so the seek decides the new size. Without it the
  // position would be 6, after the write, and nothing would be cut.
  SetFilePointer(h, 2, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 2u);
  EXPECT_TRUE(FlushFileBuffers(h));
  // The flag takes effect at the close: the name stays visible for as long as the handle is open.
  EXPECT_TRUE(Exists(path));
  CloseHandle(h);
  EXPECT_FALSE(Exists(path));
}

TEST_F(FileStream, OpenModes) {
  std::u16string path = Wide(Path("stream.bin"));
  IStream* s = nullptr;
  // Open an absent file: fails.
  EXPECT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READ, 0, FALSE, nullptr, &s),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A failed open leaves the caller without a stream, so there is nothing to release.
  EXPECT_EQ(s, nullptr);
  // Create a new file; creating it again with fCreate fails; STGM_CREATE recreates it.
  ASSERT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_WRITE | STGM_FAILIFTHERE, FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &s),
            S_OK);
  ULONG n = 0;
  EXPECT_EQ(s->Write("abc", 3, &n), S_OK);
  // Releasing the last reference ends the writing stream before the same file is opened for
  // reading.
  s->Release();
  EXPECT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_WRITE, 0, TRUE, nullptr, &s),
            HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  ASSERT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READ, 0, FALSE, nullptr, &s), S_OK);
  char buf[8];
  // The access mode is enforced by the stream itself, for changes of size as well as for writes.
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_ACCESSDENIED);
  EXPECT_EQ(s->SetSize(ULARGE_INTEGER{{0, 0}}), STG_E_ACCESSDENIED);
  // S_FALSE is a success code, and the three bytes that were there have been delivered. The caller
  // must use n and not the eight it asked for.
  EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);  // fewer bytes than asked: the end
  EXPECT_EQ(std::string(buf, n), "abc");
  s->Release();
  ASSERT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READWRITE | STGM_CREATE, 0, FALSE, nullptr, &s), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  // Stat gives the last part of the path, not the full path that was used to open the file.
  EXPECT_EQ(std::u16string(st.pwcsName), u"stream.bin");
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  // Stat allocated the name for the caller, who has to free it with the task allocator.
  CoTaskMemFree(st.pwcsName);
  s->Release();
  // Opening a folder fails with the general access code, not with the STG_E_ code that a read-only
  // stream gives for a write.
  EXPECT_EQ(SHCreateStreamOnFileEx(Wide(dir_).c_str(), STGM_READ, 0, FALSE, nullptr, &s), E_ACCESSDENIED);
  EXPECT_EQ(SHCreateStreamOnFileEx(path.c_str(), STGM_READ, 0, FALSE, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(FileStream, ReadWriteSeekSetSize) {
  std::string file = Path("rw.bin");
  IStream* s = nullptr;
  ASSERT_EQ(SHCreateStreamOnFileA(file.c_str(), STGM_READWRITE | STGM_CREATE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("0123456789", 10, &n), S_OK);
  EXPECT_EQ(n, 10u);
  LARGE_INTEGER move;
  ULARGE_INTEGER at;
  // Four before the end of ten bytes is position 6, and the two bytes read there are "67". That
  // leaves the position at 8.
  move.QuadPart = -4;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 6u);
  char buf[16];
  EXPECT_EQ(s->Read(buf, 2, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "67");
  move.QuadPart = -100;
  // The target would be 8 - 100, before the start, so the seek is refused.
  EXPECT_EQ(s->Seek(move, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION);
  move.QuadPart = 12;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("Z", 1, &n), S_OK);  // past the end: the gap is zeros
  // The length of 13 is given because the literal contains NULs and would otherwise end at the
  // tenth digit. The file is read while the stream is still open, so the written bytes must
  // already have reached it.
  EXPECT_EQ(Slurp(file), std::string("0123456789\0\0Z", 13));
  // Cuts the file to four bytes but does not move the position, which stays at 13 after the write
  // of "Z".
  ASSERT_EQ(s->SetSize(ULARGE_INTEGER{{4, 0}}), S_OK);
  EXPECT_EQ(Slurp(file), "0123");
  EXPECT_EQ(s->Read(buf, 4, &n), S_FALSE);  // the position lies beyond the new end
  EXPECT_EQ(n, 0u);

  // CopyTo a memory stream.
  move.QuadPart = 1;
  // CopyTo starts at the current position. From 1, a four-byte file has three bytes left, so a
  // request for 100 copies "123" and still succeeds.
  s->Seek(move, STREAM_SEEK_SET, nullptr);
  IStream* mem = SHCreateMemStream(nullptr, 0);
  ASSERT_NE(mem, nullptr);
  ULARGE_INTEGER cb, copiedIn, copiedOut;
  cb.QuadPart = 100;
  ASSERT_EQ(s->CopyTo(mem, cb, &copiedIn, &copiedOut), S_OK);
  EXPECT_EQ(copiedIn.QuadPart, 3u);
  EXPECT_EQ(copiedOut.QuadPart, 3u);
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(mem, &h), S_OK);
  // The block holds the copied bytes without a promised terminator, hence the explicit length.
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(h)), 3), "123");
  GlobalUnlock(h);
  EXPECT_EQ(GetHGlobalFromStream(s, &h), E_INVALIDARG);  // not a memory stream
  mem->Release();
  IStream* clone = nullptr;
  // A file stream does not support cloning, and the output pointer must be null after the refusal.
  // Memory streams can be cloned, as a later test shows.
  EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  s->Release();

  // Read access is enough for deletion on release.
  ASSERT_EQ(SHCreateStreamOnFileA(file.c_str(), STGM_READ | STGM_DELETEONRELEASE, &s), S_OK);
  s->Release();
  EXPECT_FALSE(Exists(file));
}

TEST_F(MemoryStream, ReadsWritesAndClones) {
  IStream* s = SHCreateMemStream(reinterpret_cast<const BYTE*>("abcdef"), 6);
  ASSERT_NE(s, nullptr);
  char buf[16];
  ULONG n = 0;
  EXPECT_EQ(s->Read(buf, 4, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abcd");
  EXPECT_EQ(s->Read(buf, 16, &n), S_OK);  // a memory stream answers S_OK at the end
  EXPECT_EQ(std::string(buf, n), "ef");
  EXPECT_EQ(s->Read(buf, 16, &n), S_OK);
  EXPECT_EQ(n, 0u);

  LARGE_INTEGER move;
  // Two past the end of six bytes. The write then makes the stream 8 + 2 = 10 bytes long, with
  // zeros at offsets 6 and 7.
  move.QuadPart = 8;
  ASSERT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Write("XY", 2, &n), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 10u);
  // Without a name in the answer there is nothing for the caller to free.
  EXPECT_EQ(st.pwcsName, nullptr);

  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  move.QuadPart = 0;
  ASSERT_EQ(clone->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(clone->Read(buf, 16, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), std::string("abcdef\0\0XY", 10));  // shared data, own position
  ULARGE_INTEGER at;
  move.QuadPart = 0;
  // Moving by zero from the current position asks for the position without changing it. It is 10
  // from the write above, and rewinding the clone has not altered it.
  s->Seek(move, STREAM_SEEK_CUR, &at);
  EXPECT_EQ(at.QuadPart, 10u);

  // The size is changed through one stream and observed through the other, which shows that the
  // size belongs to the shared data.
  ASSERT_EQ(s->SetSize(ULARGE_INTEGER{{3, 0}}), S_OK);
  // move is still zero from the query above, so this rewinds the clone.
  ASSERT_EQ(clone->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(clone->Read(buf, 16, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abc");
  ASSERT_EQ(s->SetSize(ULARGE_INTEGER{{5, 0}}), S_OK);
  ASSERT_EQ(clone->Seek(move, STREAM_SEEK_SET, nullptr), S_OK);
  clone->Read(buf, 16, &n);
  EXPECT_EQ(std::string(buf, n), std::string("abc\0\0", 5));  // grown with zeros
  move.QuadPart = -1;
  // A start-relative position below zero is refused, unlike one past the end.
  EXPECT_EQ(s->Seek(move, STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
  // The second number is the high half, so the size asked for is 2^32 bytes.
  EXPECT_EQ(s->SetSize(ULARGE_INTEGER{{0, 1}}), STG_E_MEDIUMFULL);
  clone->Release();
  s->Release();
}

TEST_F(MemoryStream, OverAGlobalMemoryBlock) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "wxyz", 4);
  GlobalUnlock(h);
  IStream* s = nullptr;
  // FALSE keeps ownership of the block with the caller, so releasing the stream must not free it.
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  char buf[8];
  ULONG n = 0;
  s->Read(buf, 8, &n);
  EXPECT_EQ(std::string(buf, n), "wxyz");
  // The read has moved the position to 4, so these eight bytes are appended and the block must
  // grow from 4 to 12. The caller's handle has to stay valid through that growth.
  ASSERT_EQ(s->Write("12345678", 8, &n), S_OK);
  HGLOBAL same = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &same), S_OK);
  EXPECT_EQ(same, h);
  EXPECT_GE(GlobalSize(h), 12u);
  // The block is locked again after the write because growth may have moved its memory. A pointer
  // taken earlier could be stale.
  EXPECT_EQ(std::string(static_cast<char*>(GlobalLock(h)), 12), "wxyz12345678");
  GlobalUnlock(h);
  s->Release();
  EXPECT_NE(GlobalSize(h), 0u);  // the caller's block stays
  ASSERT_EQ(CreateStreamOnHGlobal(h, TRUE, &s), S_OK);
  s->Release();
  EXPECT_EQ(GlobalSize(h), 0u);  // freed with the stream

  // A value that no allocation returned is rejected when the stream is created, not at the first
  // read.
  EXPECT_EQ(CreateStreamOnHGlobal(reinterpret_cast<HGLOBAL>(intptr_t{0x4242}), FALSE, &s), E_INVALIDARG);
  // With no block given, the stream provides its own and starts out empty.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  STATSTG st;
  s->Stat(&st, STATFLAG_NONAME);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  s->Release();
}

}  // namespace
