// The Windows API of the stand-in platform: OLE Automation (BSTR, VARIANT, SAFEARRAY, type
// libraries, error information), the COM runtime, text conversion, global memory, files and
// streams, the registry, module services, resources and version information, interlocked
// operations and critical sections. Names, signatures, result codes and widths are those of
// Windows; on Windows the SDK headers take the place of this file.
//
// Where this layer differs from Windows (the ANSI code page is UTF-8, registry key names fold
// ASCII case only, file sharing modes are not enforced, ...) the declaration says so.
#pragma once

#include "platform/wintypes.h"

// ---- more base types ----------------------------------------------------------------------
typedef DWORD LSTATUS;
typedef DWORD REGSAM;
typedef BOOL* LPBOOL;
typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;
typedef UINT* PUINT;
typedef LARGE_INTEGER* PLARGE_INTEGER;
typedef ULARGE_INTEGER* PULARGE_INTEGER;
typedef FILETIME* PFILETIME;
typedef FILETIME* LPFILETIME;
typedef DWORD* PDWORD;
typedef WORD* LPWORD;
typedef LONG* LPLONG;
// A generic function pointer, cast to the real type before the call. (Windows declares it to
// return INT_PTR; the void form is the one compilers accept in casts without a warning.)
typedef void(WINAPI* FARPROC)(void);
typedef DISPID MEMBERID;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Only synchronous I/O exists here: every OVERLAPPED pointer must be null.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

#define NO_ERROR 0L

// ---- more result and error codes ----------------------------------------------------------
#define RPC_E_CHANGED_MODE _HRESULT_TYPEDEF_(0x80010106L)
#define CO_E_OBJNOTREG _HRESULT_TYPEDEF_(0x800401FBL)
#define CO_E_OBJISREG _HRESULT_TYPEDEF_(0x800401FCL)
#define DISP_E_UNKNOWNINTERFACE _HRESULT_TYPEDEF_(0x80020001L)
#define DISP_E_MEMBERNOTFOUND _HRESULT_TYPEDEF_(0x80020003L)
#define TYPE_E_ELEMENTNOTFOUND _HRESULT_TYPEDEF_(0x8002802BL)
#define TYPE_E_INVALIDSTATE _HRESULT_TYPEDEF_(0x80028029L)
#define TYPE_E_CANTLOADLIBRARY _HRESULT_TYPEDEF_(0x80029C4AL)
#define STG_E_INSUFFICIENTMEMORY _HRESULT_TYPEDEF_(0x80030008L)
#define STG_E_SEEKERROR _HRESULT_TYPEDEF_(0x80030019L)
#define STG_E_FILEALREADYEXISTS _HRESULT_TYPEDEF_(0x80030050L)
#define STG_E_INVALIDFLAG _HRESULT_TYPEDEF_(0x800300FFL)

#define ERROR_INVALID_FUNCTION 1L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L
#define ERROR_NOACCESS 998L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_NO_UNICODE_TRANSLATION 1113L

#define INFINITE 0xFFFFFFFF

// ---- thread error state -------------------------------------------------------------------
extern "C" {
QVPLATFORM_API DWORD WINAPI GetLastError(void);
QVPLATFORM_API void WINAPI SetLastError(DWORD dwErrCode);
QVPLATFORM_API DWORD WINAPI GetCurrentThreadId(void);
QVPLATFORM_API DWORD WINAPI GetCurrentProcessId(void);
}

// ---- interlocked operations (sequentially consistent) -------------------------------------
inline LONG InterlockedIncrement(LONG volatile* Addend) { return __atomic_add_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* Addend) { return __atomic_sub_fetch(Addend, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;  // the initial value of *Destination
}
inline void* InterlockedExchangePointer(void* volatile* Target, void* Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* Destination, void* Exchange, void* Comparand) {
  __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comparand;
}

// ---- critical sections --------------------------------------------------------------------
// A recursive lock, as on Windows: the owning thread may enter it again and leaves it as often.
// The fields are private to the runtime.
typedef struct _RTL_CRITICAL_SECTION {
  alignas(16) unsigned char Opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

extern "C" {
QVPLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                                 DWORD dwSpinCount);
QVPLATFORM_API BOOL WINAPI InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount,
                                                       DWORD Flags);
QVPLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
QVPLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
}

// ---- DLL entry notifications --------------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// ---- text ---------------------------------------------------------------------------------
// The ANSI code page of this platform (CP_ACP, CP_THREAD_ACP, CP_OEMCP, CP_MACCP) is UTF-8: it
// loses no character, and no ASCII delimiter can occur inside a multibyte character. Ill-formed
// input is replaced with U+FFFD (MultiByteToWideChar, and WideCharToMultiByte to CP_UTF8) or with
// the default character '?' (WideCharToMultiByte to the ANSI code page), unless the
// *_ERR_INVALID_CHARS flag asks for failure. When the output buffer is too small, the characters that fit whole are
// written (never a part of a character or of a surrogate pair) and the call answers 0 with
// ERROR_INSUFFICIENT_BUFFER.
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_COMPOSITECHECK 0x00000200
#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

extern "C" {
QVPLATFORM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                              LPWSTR lpWideCharStr, int cchWideChar);
QVPLATFORM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                              LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                              LPBOOL lpUsedDefaultChar);
QVPLATFORM_API UINT WINAPI GetACP(void);
QVPLATFORM_API UINT WINAPI GetOEMCP(void);

// Lengths in characters (bytes for the A forms) before the terminating NUL; null gives 0.
QVPLATFORM_API int WINAPI lstrlenA(LPCSTR lpString);
QVPLATFORM_API int WINAPI lstrlenW(LPCWSTR lpString);
// Copies at most iMaxLength - 1 bytes and terminates; never cuts a UTF-8 character.
QVPLATFORM_API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
QVPLATFORM_API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
// Folds ASCII letters only; other characters compare by their UTF-8 bytes.
QVPLATFORM_API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
}

// ---- memory -------------------------------------------------------------------------------
// Global memory handles are small integers from a table, never addresses, so that a handle
// survives a trip through a 32-bit integer (VT_I4). Every function answers null/0/FALSE with
// ERROR_INVALID_HANDLE for a handle that the table does not hold. GMEM_FIXED gives a handle too
// (unlike Windows, where it is the block's address); GlobalLock gives the address. A block holds
// at most 4 GiB; CoTaskMemAlloc likewise.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF

extern "C" {
QVPLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
QVPLATFORM_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
QVPLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
QVPLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
QVPLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
QVPLATFORM_API UINT WINAPI GlobalFlags(HGLOBAL hMem);
QVPLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);  // null on success, hMem on failure

QVPLATFORM_API LPVOID STDAPICALLTYPE CoTaskMemAlloc(SIZE_T cb);
QVPLATFORM_API LPVOID STDAPICALLTYPE CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
QVPLATFORM_API void STDAPICALLTYPE CoTaskMemFree(LPVOID pv);
}

// ---- BSTR ---------------------------------------------------------------------------------
// A BSTR points at UTF-16 characters preceded by a 4-byte byte count and followed by a NUL
// character, as on Windows. A null BSTR counts as the empty text (length 0).
extern "C" {
QVPLATFORM_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* psz);
QVPLATFORM_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* strIn, UINT ui);
QVPLATFORM_API BSTR STDAPICALLTYPE SysAllocStringByteLen(LPCSTR psz, UINT len);
QVPLATFORM_API INT STDAPICALLTYPE SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
QVPLATFORM_API INT STDAPICALLTYPE SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
QVPLATFORM_API void STDAPICALLTYPE SysFreeString(BSTR bstrString);
QVPLATFORM_API UINT STDAPICALLTYPE SysStringLen(BSTR pbstr);
QVPLATFORM_API UINT STDAPICALLTYPE SysStringByteLen(BSTR bstr);

#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3
#define NORM_IGNORECASE 0x00000001
// Compares by UTF-16 code units (ASCII case folded with NORM_IGNORECASE); null equals "".
QVPLATFORM_API HRESULT STDAPICALLTYPE VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);
QVPLATFORM_API HRESULT STDAPICALLTYPE VarBstrCat(BSTR bstrLeft, BSTR bstrRight, BSTR* pbstrResult);
}

// ---- locales ------------------------------------------------------------------------------
// Locales are accepted and ignored: numbers are written and read with '.' as decimal point.
#define LANG_NEUTRAL 0x00
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SORT_DEFAULT 0x0
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define MAKELCID(lgid, srtid) ((DWORD)((((DWORD)((WORD)(srtid))) << 16) | ((DWORD)((WORD)(lgid)))))
#define LOCALE_NEUTRAL 0x0000
#define LOCALE_INVARIANT 0x007F
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// ---- VARIANT ------------------------------------------------------------------------------
// VariantClear frees what a VARIANT owns: SysFreeString for VT_BSTR, Release for VT_UNKNOWN and
// VT_DISPATCH (when not null), SafeArrayDestroy for VT_ARRAY; VT_BYREF forms own nothing.
// VariantCopy copies deeply (a new BSTR, AddRef, SafeArrayCopy). VariantChangeType converts
// between VT_EMPTY, VT_NULL, the integer types, VT_R4, VT_R8, VT_DATE (as its number), VT_BOOL
// and VT_BSTR (numbers and text both ways, '.' decimal point, numbers written with up to 15
// (VT_R8) or 7 (VT_R4) significant digits, floating values rounded half to even into integers,
// DISP_E_OVERFLOW out of range, DISP_E_TYPEMISMATCH for text that is no number); VT_BOOL
// becomes "-1"/"0", or "True"/"False" with VARIANT_ALPHABOOL; text "True"/"False" (any case)
// becomes VT_BOOL. A VT_BYREF source is read through its pointer. VT_UNKNOWN and VT_DISPATCH
// convert into each other by QueryInterface and into nothing else.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_CALENDAR_HIJRI 0x08
#define VARIANT_LOCALBOOL 0x10

extern "C" {
QVPLATFORM_API void STDAPICALLTYPE VariantInit(VARIANTARG* pvarg);
QVPLATFORM_API HRESULT STDAPICALLTYPE VariantClear(VARIANTARG* pvarg);
QVPLATFORM_API HRESULT STDAPICALLTYPE VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
QVPLATFORM_API HRESULT STDAPICALLTYPE VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
QVPLATFORM_API HRESULT STDAPICALLTYPE VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                                        USHORT wFlags, VARTYPE vt);
QVPLATFORM_API HRESULT STDAPICALLTYPE VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc,
                                                          LCID lcid, USHORT wFlags, VARTYPE vt);
}

// ---- SAFEARRAY ----------------------------------------------------------------------------
// Element types: VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8, VT_UI8,
// VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_ERROR, VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH.
// As on Windows, rgsabound inside the descriptor runs from the last dimension to the first, and
// rgIndices of SafeArrayGetElement/PutElement likewise (rgIndices[0] is the rightmost dimension);
// SafeArrayCreate takes its bounds first dimension first; dimension numbers count from 1.
extern "C" {
QVPLATFORM_API SAFEARRAY* STDAPICALLTYPE SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
QVPLATFORM_API SAFEARRAY* STDAPICALLTYPE SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayDestroy(SAFEARRAY* psa);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayLock(SAFEARRAY* psa);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayUnlock(SAFEARRAY* psa);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayUnaccessData(SAFEARRAY* psa);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
QVPLATFORM_API UINT STDAPICALLTYPE SafeArrayGetDim(SAFEARRAY* psa);
QVPLATFORM_API UINT STDAPICALLTYPE SafeArrayGetElemsize(SAFEARRAY* psa);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
QVPLATFORM_API HRESULT STDAPICALLTYPE SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* psaboundNew);
}

// ---- error information --------------------------------------------------------------------
struct IErrorInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetGUID(GUID* pGUID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* pdwHelpContext) = 0;
};
DEFINE_QV_GUID(IID_IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119");
QV_INTERFACE_ID(IErrorInfo, IID_IErrorInfo);

extern "C" {
// The thread's error object: SetErrorInfo(0, nullptr) clears it; GetErrorInfo hands it over
// (and clears it), S_FALSE when there is none.
QVPLATFORM_API HRESULT STDAPICALLTYPE SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
QVPLATFORM_API HRESULT STDAPICALLTYPE GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
}

// ---- type libraries -----------------------------------------------------------------------
typedef enum tagSYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 } SYSKIND;
typedef enum tagTYPEKIND {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
  TKIND_MAX = 8
} TYPEKIND;
typedef enum tagTYPEFLAGS {
  TYPEFLAG_FAPPOBJECT = 0x1,
  TYPEFLAG_FCANCREATE = 0x2,
  TYPEFLAG_FLICENSED = 0x4,
  TYPEFLAG_FPREDECLID = 0x8,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FRESTRICTED = 0x200,
  TYPEFLAG_FAGGREGATABLE = 0x400,
  TYPEFLAG_FREPLACEABLE = 0x800,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FREVERSEBIND = 0x2000,
  TYPEFLAG_FPROXY = 0x4000
} TYPEFLAGS;
typedef enum tagLIBFLAGS {
  LIBFLAG_FRESTRICTED = 0x1,
  LIBFLAG_FCONTROL = 0x2,
  LIBFLAG_FHIDDEN = 0x4,
  LIBFLAG_FHASDISKIMAGE = 0x8
} LIBFLAGS;
typedef enum tagREGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 } REGKIND;

typedef struct tagTLIBATTR {
  GUID guid;
  LCID lcid;
  SYSKIND syskind;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
} TLIBATTR, *LPTLIBATTR;

struct ITypeComp;

// A loaded type library. This platform loads the library's static description (see
// qvplatform_ext.h): GetTypeInfoCount, GetTypeInfoType, GetLibAttr, GetDocumentation and IsName
// answer from it; nothing here hands out ITypeInfo or ITypeComp objects (E_NOTIMPL).
struct ITypeLib : IUnknown {
  virtual UINT STDMETHODCALLTYPE GetTypeInfoCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                                             MEMBERID* rgMemId, USHORT* pcFound) = 0;
  virtual void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};
DEFINE_QV_GUID(IID_ITypeLib, "00020402-0000-0000-C000-000000000046");
QV_INTERFACE_ID(ITypeLib, IID_ITypeLib);

extern "C" {
// szFile is a module path, optionally followed by "\N" for its TYPELIB resource N (default 1).
QVPLATFORM_API HRESULT STDAPICALLTYPE LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
QVPLATFORM_API HRESULT STDAPICALLTYPE LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// Writes HKCR\TypeLib\{libid}\<major.minor> (hex version; default value the help string, FLAGS,
// HELPDIR, <lcid>\win32|win64|win16|mac = szFullPath) and HKCR\Interface\{iid} for every dual or
// oleautomation interface and every dispinterface of the library.
QVPLATFORM_API HRESULT STDAPICALLTYPE RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote (the Interface keys of the library at the registered path
// that name this library; HKCR\TypeLib and HKCR\Interface themselves when left empty);
// TYPE_E_REGISTRYACCESS when that version is not registered.
QVPLATFORM_API HRESULT STDAPICALLTYPE UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                                        SYSKIND syskind);
}

// ---- COM runtime --------------------------------------------------------------------------
typedef enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

typedef enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_INPROC_SERVER16 = 0x8,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC_HANDLER16 = 0x20,
  CLSCTX_NO_CODE_DOWNLOAD = 0x400,
  CLSCTX_NO_CUSTOM_MARSHAL = 0x1000,
  CLSCTX_ENABLE_CODE_DOWNLOAD = 0x2000,
  CLSCTX_NO_FAILURE_LOG = 0x4000,
  CLSCTX_DISABLE_AAA = 0x8000,
  CLSCTX_ENABLE_AAA = 0x10000,
  CLSCTX_FROM_DEFAULT_CONTEXT = 0x20000
} CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

typedef enum tagREGCLS {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
  REGCLS_SUSPENDED = 4,
  REGCLS_SURROGATE = 8
} REGCLS;

typedef struct _COSERVERINFO COSERVERINFO;

extern "C" {
// COM is initialised per thread; CoInitialize(nullptr)/CoUninitialize() bracket a host's use of
// it. The apartment model is recorded (RPC_E_CHANGED_MODE for a change) but there is no
// marshalling: every object is called directly from any thread.
QVPLATFORM_API HRESULT STDAPICALLTYPE CoInitialize(LPVOID pvReserved);
QVPLATFORM_API HRESULT STDAPICALLTYPE CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// The last CoUninitialize of the process revokes the class objects still registered, then
// unloads every in-process server whose DllCanUnloadNow answers S_OK.
QVPLATFORM_API void STDAPICALLTYPE CoUninitialize(void);

// Class objects offered by this process; they are found before the registry.
QVPLATFORM_API HRESULT STDAPICALLTYPE CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext,
                                                            DWORD flags, LPDWORD lpdwRegister);
QVPLATFORM_API HRESULT STDAPICALLTYPE CoRevokeClassObject(DWORD dwRegister);
// Registered class objects first, then HKCR\CLSID\{clsid}\InprocServer32: the module is loaded
// (and kept loaded) and its DllGetClassObject asked. REGDB_E_CLASSNOTREG for a class that is
// neither; HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the module does not load; CO_E_ERRORINDLL
// when it has no DllGetClassObject.
QVPLATFORM_API HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pvReserved,
                                                       REFIID riid, LPVOID* ppv);
QVPLATFORM_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                                       REFIID riid, LPVOID* ppv);
// Unloads every loaded in-process server whose DllCanUnloadNow answers S_OK.
QVPLATFORM_API void STDAPICALLTYPE CoFreeUnusedLibraries(void);

// HKCR\<ProgID>\CLSID (following CurVer); CO_E_CLASSSTRING for an unknown ProgID.
QVPLATFORM_API HRESULT STDAPICALLTYPE CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid);
// HKCR\CLSID\{clsid}\ProgID, in memory from CoTaskMemAlloc; REGDB_E_CLASSNOTREG when absent.
QVPLATFORM_API HRESULT STDAPICALLTYPE ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (any case) or a ProgID; CO_E_CLASSSTRING otherwise.
QVPLATFORM_API HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
QVPLATFORM_API HRESULT STDAPICALLTYPE IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// The braced upper-case form; StringFromGUID2 answers the characters written with the NUL (39),
// or 0 when cchMax is too small.
QVPLATFORM_API int STDAPICALLTYPE StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
QVPLATFORM_API HRESULT STDAPICALLTYPE StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
QVPLATFORM_API HRESULT STDAPICALLTYPE StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
}

// ---- files --------------------------------------------------------------------------------
// File handles are small integers from the runtime's table (never a POSIX descriptor, so that a
// stray CloseHandle cannot close a descriptor of the process). Paths are used as given (UTF-8,
// '/' separated). Share modes are accepted and not enforced. I/O is synchronous: every
// OVERLAPPED pointer must be null. A directory cannot be opened (ERROR_ACCESS_DENIED).
#define GENERIC_READ 0x80000000
#define GENERIC_WRITE 0x40000000
#define GENERIC_EXECUTE 0x20000000
#define GENERIC_ALL 0x10000000
#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

extern "C" {
QVPLATFORM_API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                         LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                         DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
QVPLATFORM_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                    LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
QVPLATFORM_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                     LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
QVPLATFORM_API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                           DWORD dwMoveMethod);
QVPLATFORM_API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                            PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
QVPLATFORM_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
QVPLATFORM_API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
QVPLATFORM_API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                       LPFILETIME lpLastWriteTime);
QVPLATFORM_API BOOL WINAPI SetEndOfFile(HANDLE hFile);
QVPLATFORM_API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
QVPLATFORM_API BOOL WINAPI CloseHandle(HANDLE hObject);
QVPLATFORM_API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
QVPLATFORM_API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);

// $TMPDIR (when set and not empty), else /tmp, always with a trailing '/'. Answers the length
// without the NUL, or the buffer size needed (with the NUL) when nBufferLength is too small.
QVPLATFORM_API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// <path>/<up to 3 prefix characters><hex number>.TMP into a MAX_PATH buffer. With uUnique 0 the
// number is chosen so that the file is new, and the file is created empty, exclusively, with mode
// 0600; otherwise the name is formed from uUnique's low 16 bits and no file is created. Answers
// the number, or 0 on failure (ERROR_BUFFER_OVERFLOW for a path that does not fit MAX_PATH,
// ERROR_DIRECTORY for a folder that does not exist, ERROR_FILE_EXISTS when no number is free).
QVPLATFORM_API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique,
                                            LPSTR lpTempFileName);
}

// ---- streams ------------------------------------------------------------------------------
// A read that reaches the end delivers the bytes that remain (0 at the end) in *pcbRead and
// answers S_FALSE on a file stream, S_OK on a memory stream, as the Windows streams do; callers
// compare *pcbRead with what they asked for. Seeking before the start gives
// STG_E_INVALIDFUNCTION; seeking past the end is allowed and a later write fills the gap with
// zeros. Stat gives the name (file streams) from CoTaskMemAlloc unless STATFLAG_NONAME.
extern "C" {
// A stream over a file. grfMode: STGM_READ / STGM_WRITE / STGM_READWRITE, STGM_CREATE (create or
// truncate), STGM_FAILIFTHERE with fCreate (TRUE: create, fail when it exists; FALSE: open, fail
// when absent), STGM_DELETEONRELEASE; share flags are accepted and not enforced. Failures are
// HRESULT_FROM_WIN32 of the file error (ERROR_FILE_NOT_FOUND, ERROR_FILE_EXISTS, ...).
QVPLATFORM_API HRESULT STDAPICALLTYPE SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes,
                                                             BOOL fCreate, IStream* pstmTemplate, IStream** ppstm);
QVPLATFORM_API HRESULT STDAPICALLTYPE SHCreateStreamOnFileA(LPCSTR pszFile, DWORD grfMode, IStream** ppstm);
QVPLATFORM_API HRESULT STDAPICALLTYPE SHCreateStreamOnFileW(LPCWSTR pszFile, DWORD grfMode, IStream** ppstm);
// A memory stream over a global memory block (a new one when hGlobal is null); its size starts
// as GlobalSize(hGlobal). Clones share the block. The block is freed with the last stream when
// fDeleteOnRelease is TRUE. Sizes are limited to 32 bits (STG_E_MEDIUMFULL beyond).
QVPLATFORM_API HRESULT STDAPICALLTYPE CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                                            LPSTREAM* ppstm);
QVPLATFORM_API HRESULT STDAPICALLTYPE GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);
// A memory stream holding a copy of pInit (may be null with cbInit 0); null when out of memory.
QVPLATFORM_API IStream* STDAPICALLTYPE SHCreateMemStream(const BYTE* pInit, UINT cbInit);
}

// ---- registry -----------------------------------------------------------------------------
// An in-memory registry of this process with the roots HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER (independent stores; HKCR is not a view of the other two). Key and value
// names compare without regard to ASCII case and keep the case they were created with; subkeys
// and values enumerate in case-insensitive name order. Results are Win32 error codes:
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (absent key or value), ERROR_MORE_DATA (buffer too small;
// *lpcbData then holds the size needed), ERROR_NO_MORE_ITEMS (index past the end),
// ERROR_ACCESS_DENIED (RegDeleteKeyA of a key with subkeys, or of a root), ERROR_INVALID_HANDLE,
// ERROR_KEY_DELETED (a handle to a key that was deleted meanwhile), ERROR_BAD_PATHNAME (a sub key
// path that starts with '\'). Values are stored as the bytes given; REG_DWORD needs 4 bytes.
// All functions are safe to call from several threads.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE 0x20019
#define KEY_ALL_ACCESS 0xF003F

extern "C" {
QVPLATFORM_API LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                              DWORD dwOptions, REGSAM samDesired,
                                              const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                              LPDWORD lpdwDisposition);
QVPLATFORM_API LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                            PHKEY phkResult);
QVPLATFORM_API LSTATUS WINAPI RegCloseKey(HKEY hKey);
QVPLATFORM_API LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                             const BYTE* lpData, DWORD cbData);
QVPLATFORM_API LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                               LPBYTE lpData, LPDWORD lpcbData);
// lpcchName: the buffer's size in characters with the NUL; on success the name's length
// without it. ERROR_MORE_DATA when the name does not fit.
QVPLATFORM_API LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                            LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                            PFILETIME lpftLastWriteTime);
QVPLATFORM_API LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                            LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
QVPLATFORM_API LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                               LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                               LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                               LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                               LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);
QVPLATFORM_API LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
// Deletes a key without subkeys (with its values); ERROR_ACCESS_DENIED while it has subkeys.
QVPLATFORM_API LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes a key's subkeys and values, and the key itself when lpSubKey is not null.
QVPLATFORM_API LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
}

// ---- modules, resources and version information -------------------------------------------
// A module handle is the dlopen handle of a loaded shared object (GetModuleHandleA(nullptr): the
// executable). Resources live in the table that a module exports (see qvplatform_ext.h).
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_RCDATA MAKEINTRESOURCEA(10)

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO has its Windows size");

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_NT_WINDOWS32 0x00040004L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L
#define VFT2_UNKNOWN 0x00000000L

extern "C" {
// dlopen(path, RTLD_NOW | RTLD_LOCAL); null with ERROR_MOD_NOT_FOUND on failure.
QVPLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
QVPLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
QVPLATFORM_API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// A module already loaded (no reference is added); null: the executable.
QVPLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The module's full path (null: the executable). A path longer than the buffer is cut to
// nSize - 1 bytes (at a character boundary) and terminated; the answer is then nSize with
// ERROR_INSUFFICIENT_BUFFER, else the length without the NUL; 0 for an unknown module.
QVPLATFORM_API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
QVPLATFORM_API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

// lpName and lpType: strings (case-insensitive; "#101" means 101) or MAKEINTRESOURCEA(n).
QVPLATFORM_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
QVPLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
QVPLATFORM_API LPVOID WINAPI LockResource(HGLOBAL hResData);
QVPLATFORM_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
// The RT_STRING resource MAKEINTRESOURCEA(uID), UTF-8 text (up to its first NUL), cut at a
// character boundary to cchBufferMax - 1 bytes and terminated; answers its length, 0 when absent.
QVPLATFORM_API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
QVPLATFORM_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// The version block of the module at a path (loaded, or loaded for the call): a VS_VERSIONINFO
// whose value is the VS_FIXEDFILEINFO of the module's RT_VERSION resource 1. 0 / FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has none, ERROR_FILE_NOT_FOUND when it does not
// load. GetFileVersionInfoA fails with ERROR_INSUFFICIENT_BUFFER when dwLen is too small.
QVPLATFORM_API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
QVPLATFORM_API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Only the root block "\" (the VS_FIXEDFILEINFO) is answered.
QVPLATFORM_API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
}
