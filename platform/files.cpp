// Files and temporary files. A file HANDLE is a small integer that indexes the runtime's table
// of open files; the POSIX descriptor behind it never leaves this source.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/qvplatform_internal.h"

namespace {

// Implements Win32 file calls on POSIX descriptors, with a mutex-guarded table that maps handle
// numbers to shared open-file records. CreateFileA opens a descriptor and enters it in the table;
// the calls that take a handle look it up there, and all but CloseHandle then work on their own
// shared reference without the lock. CloseHandle only removes the entry, so the descriptor is
// closed, and a delete-on-close file unlinked, when the last running operation lets go. Failures
// are turned into Win32 error codes for SetLastError, with separate codes for a missing file and a
// missing folder.
struct OpenFile {
  int fd = -1;
  std::string path;
  bool deleteOnClose = false;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
    if (deleteOnClose) ::unlink(path.c_str());
  }
};

struct FileTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<OpenFile>> files;
  // Next looks at the files map to choose a number, so it is called with the mutex held.
  qvplatform::detail::HandleNumbers numbers{qvplatform::detail::kFileHandleBase};
};

// Never deleted, so file calls in static destructors still work. Files left open at exit do not
// get their OpenFile destructor run from here, so a delete-on-close file needs its CloseHandle.
FileTable& Table() {
  static FileTable* table = new FileTable;
  return *table;
}

HANDLE AddFile(std::shared_ptr<OpenFile> file) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t h = t.numbers.Next(t.files);
  t.files.emplace(h, std::move(file));
  return reinterpret_cast<HANDLE>(h);
}

// The open file behind a handle; null, with ERROR_INVALID_HANDLE, when there is none.
std::shared_ptr<OpenFile> FindFile(HANDLE h) {
  FileTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.files.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.files.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The returned copy keeps the descriptor open even if another thread closes the handle now;
  // without it the number could be reused for another file in the middle of an operation.
  return it->second;
}

void Fail(int error) { SetLastError(qvplatform::detail::Win32ErrorFromErrno(error)); }

bool StatFile(const OpenFile& file, struct stat* st) {
  if (::fstat(file.fd, st) == 0) return true;
  Fail(errno);
  return false;
}

// ERROR_PATH_NOT_FOUND when the folder of a missing file does not exist either.
DWORD MissingFileError(const char* path) {
  std::string p(path);
  size_t slash = p.find_last_of('/');
  // A bare name lies in the current folder and "/x" in the root, so neither has a folder to test.
  // For "a/b/c.txt" the folder tested is "a/b".
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat st;
  if (::stat(p.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

// A failure of a call on path: a missing file tells whether its folder is missing too.
void FailOnPath(int error, const char* path) {
  if (error == ENOENT)
    SetLastError(MissingFileError(path));
  else
    Fail(error);
}

// Up to count bytes through op(offset, remaining), which answers what read(2) or write(2) does.
template <class Op>
int TransferFully(DWORD count, DWORD* done, bool stopAtEnd, Op op) {
  *done = 0;
  // Repeats short transfers. A read of 100 bytes that gets 60 and then 0 ends with *done at 60 and
  // result 0, a success. On an error *done still holds what was moved before it.
  while (*done < count) {
    ssize_t n = op(*done, count - *done);
    if (n < 0) {
      // A signal arrived before any byte moved, so the same range is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0 && stopAtEnd) break;
    *done += static_cast<DWORD>(n);
  }
  return 0;
}

// ReadFile and WriteFile: the whole count, or fewer bytes at the end of the file.
template <class Buffer>
BOOL TransferFile(HANDLE hFile, Buffer buffer, DWORD count, LPDWORD lpDone, LPOVERLAPPED lpOverlapped,
                  int (*transfer)(int, Buffer, DWORD, DWORD*)) {
  if (lpDone) *lpDone = 0;
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  // Overlapped requests are refused. A null buffer is accepted only with a count of zero.
  if (lpOverlapped || (!buffer && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD done = 0;
  int e = transfer(file->fd, buffer, count, &done);
  // Stored before the error check, so a caller also learns how much was moved by a transfer that
  // failed midway.
  if (lpDone) *lpDone = done;
  if (e != 0) {
    // The handle was found in the table, so EBADF means that the descriptor was not opened for
    // this direction: a matter of access, not of a bad handle.
    SetLastError(e == EBADF ? ERROR_ACCESS_DENIED : qvplatform::detail::Win32ErrorFromErrno(e));
    return FALSE;
  }
  return TRUE;
}

// Works out the absolute target itself and then seeks with SEEK_SET. This lets it tell a target
// before the start of the file from other failures; the pointer has not moved when either range
// check fails.
bool Seek(int fd, int64_t distance, DWORD method, int64_t* position) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  off_t base = 0;
  if (whence == SEEK_CUR) base = ::lseek(fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    // The -1 leads to the shared error exit below, where errno is still that of fstat.
    base = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  }
  if (base < 0) {
    Fail(errno);
    return false;
  }
  // Compares without adding, so nothing can overflow. With base 10, a distance of -11 is below -10
  // and fails, while -10 reaches offset 0.
  if (distance < -static_cast<int64_t>(base)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  // base is not negative here, so the subtraction cannot overflow, and passing it means that the
  // sum below fits.
  if (distance > INT64_MAX - base) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  off_t target = base + distance;
  if (::lseek(fd, target, SEEK_SET) < 0) {
    Fail(errno);
    return false;
  }
  *position = target;
  return true;
}

}  // namespace

namespace qvplatform::detail {

FILETIME ToFileTime(const struct timespec& ts) {
  // FILETIME counts 100-nanosecond units from 1601, and 11644473600 is the number of seconds from
  // then to 1970. One second and 250 ns after 1970 gives 11644473601 * 10000000 + 2; the odd 50 ns
  // are dropped.
  uint64_t t =
      (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

// Reads from the descriptor's current position and advances it. Fewer bytes than asked for, with
// result 0, means the end of the file.
int ReadFully(int fd, void* buffer, DWORD count, DWORD* done) {
  return TransferFully(count, done, true,
                       [&](DWORD at, DWORD left) { return ::read(fd, static_cast<char*>(buffer) + at, left); });
}

int WriteFully(int fd, const void* buffer, DWORD count, DWORD* done) {
  // Passes false because a write that returns 0 does not mark an end of file.
  return TransferFully(count, done, false, [&](DWORD at, DWORD left) {
    return ::write(fd, static_cast<const char*>(buffer) + at, left);
  });
}

}  // namespace qvplatform::detail

extern "C" {

// The unnamed parameters, sharing mode, security attributes and template handle, have no effect.
// Success also sets the last error, which callers of CREATE_ALWAYS and OPEN_ALWAYS can read to
// learn whether the file was there before.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (!lpFileName || !*lpFileName) {
    SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA);
  bool write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  // Access that asks for neither reading nor writing data still gets a read-only descriptor, which
  // is enough for size and time queries.
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (dwCreationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING:
      if (!write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  struct stat before;
  // Must be asked before open, which may create the file and so hide the answer.
  bool existed = ::stat(lpFileName, &before) == 0;
  // open would accept a directory for reading, so it is turned away here.
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Matters only when open creates the file, and the umask still applies. A new read-only file can
  // be written through this descriptor, since the mode is checked on later opens.
  mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(lpFileName, flags, mode);
  if (fd < 0) {
    FailOnPath(errno, lpFileName);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  file->path = lpFileName;
  file->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  HANDLE h = AddFile(std::move(file));
  // CREATE_ALWAYS and OPEN_ALWAYS report an existing file, as Windows does.
  bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  return TransferFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                      &qvplatform::detail::ReadFully);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  return TransferFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped,
                      &qvplatform::detail::WriteFully);
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto file = FindFile(hFile);
  if (!file) return INVALID_SET_FILE_POINTER;
  // Joins the two halves as unsigned values, so that the low half is not sign-extended into the
  // high one. High 1 and low 0 make 4294967296; high -1 and low -16 make -16. Without a high part
  // the low one is a signed distance.
  int64_t distance = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                                static_cast<uint32_t>(lDistanceToMove))
                         : int64_t{lDistanceToMove};
  int64_t before = ::lseek(file->fd, 0, SEEK_CUR);
  int64_t position = 0;
  if (!Seek(file->fd, distance, dwMoveMethod, &position)) return INVALID_SET_FILE_POINTER;
  // The limit is 0xFFFFFFFE because 0xFFFFFFFF is INVALID_SET_FILE_POINTER, which a caller without
  // a high part would take for a failure.
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFE) {
    // Without the high part the position must fit 32 bits; stay where the pointer was.
    ::lseek(file->fd, before, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  SetLastError(NO_ERROR);  // so that a low part of 0xFFFFFFFF can be told from a failure
  return static_cast<DWORD>(position);
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  int64_t position = 0;
  // The result travels apart from the return value, so no position can be mistaken for an error
  // and SetFilePointer's 32-bit limit is not needed.
  if (!Seek(file->fd, liDistanceToMove.QuadPart, dwMoveMethod, &position)) return FALSE;
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(size.QuadPart) >> 32);
  // A file whose low size half is 0xFFFFFFFF returns the same value as INVALID_FILE_SIZE; the
  // cleared error tells the two apart.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  struct stat st;
  if (!StatFile(*file, &st)) return FALSE;
  if (lpFileSize) lpFileSize->QuadPart = st.st_size;
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  struct stat st;
  if (!StatFile(*file, &st)) return FALSE;
  // There is no creation time here; the last status change stands in for it.
  if (lpCreationTime) *lpCreationTime = qvplatform::detail::ToFileTime(st.st_ctim);
  if (lpLastAccessTime) *lpLastAccessTime = qvplatform::detail::ToFileTime(st.st_atim);
  if (lpLastWriteTime) *lpLastWriteTime = qvplatform::detail::ToFileTime(st.st_mtim);
  return TRUE;
}

// Cuts or extends the file to the current position, so callers seek first. An extended part reads
// as zeros.
BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) {
    int e = errno;
    // ftruncate reports a descriptor not open for writing as EBADF or EINVAL, hence the access
    // error for both.
    SetLastError(e == EBADF || e == EINVAL ? ERROR_ACCESS_DENIED : qvplatform::detail::Win32ErrorFromErrno(e));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto file = FindFile(hFile);
  if (!file) return FALSE;
  // fsync gives EINVAL for objects that cannot be synchronised, such as pipes; that counts as
  // success.
  if (::fsync(file->fd) != 0 && errno != EINVAL) {
    Fail(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // Declared outside the locked block, so that the close and unlink in the destructor run after
  // the mutex is released and do not hold up other file calls.
  std::shared_ptr<OpenFile> file;
  {
    FileTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.files.find(reinterpret_cast<uintptr_t>(hObject));
    if (it == t.files.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    file = std::move(it->second);
    t.files.erase(it);
  }
  return TRUE;  // the descriptor closes when the last operation on it has finished
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  // lstat does not follow links, so a symbolic link to a directory passes this test and only the
  // link is removed.
  if (::lstat(lpFileName, &st) == 0 && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::unlink(lpFileName) != 0) {
    FailOnPath(errno, lpFileName);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
  struct stat st;
  if (!lpFileName || ::stat(lpFileName, &st) != 0) {
    // A null name is reported as EINVAL, which keeps FailOnPath from reading the path.
    FailOnPath(lpFileName ? errno : EINVAL, lpFileName);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Looks at the owner's write bit alone, not at whether this process may write.
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is returned only when no other attribute applies.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path.push_back('/');
  // The two results count differently: the needed size includes the NUL, the length on success
  // does not. For "/tmp/" a buffer of 5 returns 6, and one of 6 returns 5.
  if (path.size() + 1 > nBufferLength || !lpBuffer) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(lpBuffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = lpPathName;
  if (folder.empty()) folder = ".";
  if (folder.back() != '/') folder.push_back('/');
  std::string prefix = lpPrefixString ? lpPrefixString : "";
  prefix = prefix.substr(0, qvplatform::detail::Utf8BoundaryBefore(prefix.data(), prefix.size(), 3));
  // "<folder><prefix>XXXX.TMP" must fit MAX_PATH with its NUL.
  if (folder.size() + prefix.size() + 8 + 1 > MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  auto nameFor = [&](UINT n) {
    char hex[16];
    // Only the low 16 bits enter the name, so it has at most four digits: 0x1234A gives
    // "234A.TMP". The length check above relies on this.
    std::snprintf(hex, sizeof hex, "%X", n & 0xFFFF);
    return folder + prefix + hex + ".TMP";
  };
  // A number chosen by the caller only builds the name; no file is created, nor is its existence
  // checked. The number is returned whole, even where the name uses only its low 16 bits.
  if (uUnique != 0) {
    std::string name = nameFor(uUnique);
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return uUnique;
  }
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  // Start from a number of this moment and process, then take the next free one.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  UINT start = static_cast<UINT>((now.tv_nsec / 1000) ^ (now.tv_sec << 4) ^ (getpid() << 8));
  for (UINT k = 0; k < 0xFFFF; ++k) {
    // Stays within 1 to 0xFFFF, as 0 is the failure result: when start + k is 0xFFFF the remainder
    // is 0 and n is 1.
    UINT n = 1 + (start + k) % 0xFFFF;
    std::string name = nameFor(n);
    // O_EXCL tests and creates in one step, so two processes cannot get the same name. The empty
    // file is left in place to keep the name taken.
    int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a taken name moves on to the next number; other errors, such as a folder without
      // write permission, would repeat for each name.
      if (errno == EEXIST) continue;
      Fail(errno);
      return 0;
    }
    ::fchmod(fd, 0600);  // exactly 0600, whatever the umask
    ::close(fd);
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return n;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // extern "C"
