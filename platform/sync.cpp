// The thread's last error, thread and process ids, critical sections, and the thread's error
// object.
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <new>

#include "platform/qvplatform_internal.h"

namespace {
// Keeps the last error and the error object in thread-local variables, so threads do not see each
// other's and no locking is needed. Critical sections are recursive pthread mutexes built inside
// the caller's own structure, which must be initialized before use and deleted afterwards.
thread_local DWORD t_lastError = ERROR_SUCCESS;
// Owns one reference while not null.
thread_local IErrorInfo* t_errorInfo = nullptr;

// The mutex is constructed in place in Opaque, so it must fit there in size and alignment.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque), "a mutex fits a critical section");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION), "a mutex fits a critical section");

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->Opaque); }
}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

// The kernel's thread id; on Linux the main thread's equals the process id.
DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }
DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Lets the owning thread enter again without deadlock; it must leave as many times as it
  // entered.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t* m = new (lpCriticalSection->Opaque) pthread_mutex_t;
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

// The spin count is ignored.
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
  InitializeCriticalSection(lpCriticalSection);
  return TRUE;
}

BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD, DWORD) {
  InitializeCriticalSection(lpCriticalSection);
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { pthread_mutex_lock(MutexOf(lpCriticalSection)); }

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return pthread_mutex_trylock(MutexOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_unlock(MutexOf(lpCriticalSection));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  pthread_mutex_destroy(MutexOf(lpCriticalSection));
}

HRESULT STDAPICALLTYPE SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Taking the new reference before dropping the old one keeps the object alive when the same one
  // is set again.
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* old = t_errorInfo;
  t_errorInfo = perrinfo;
  // Released last, so code run by its destruction already finds the new object in place.
  if (old) old->Release();
  return S_OK;
}

HRESULT STDAPICALLTYPE GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_INVALIDARG;
  *pperrinfo = t_errorInfo;  // the reference passes to the caller
  // Emptying the slot hands over its reference without AddRef; a second call in a row gives null
  // and S_FALSE.
  t_errorInfo = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

}  // extern "C"
