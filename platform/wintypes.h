// Windows base types, result codes, GUIDs, VARIANT and the standard COM interfaces, with
// Windows widths and layouts, for the stand-in platform. On Windows the real SDK headers take
// the place of this file.
#pragma once

#include <cstddef>
#include <cstdint>

// Functions exported by the stand-in runtime library.
#define QVPLATFORM_API __attribute__((visibility("default")))

#define WINAPI
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
// The calling-convention macros expand to nothing here, so a method definition becomes a plain
// HRESULT function. Keep them in signatures, because on Windows they choose a real calling
// convention.
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDAPI extern "C" HRESULT STDAPICALLTYPE
#define PURE = 0

// ---- integer and character types (LLP64 widths) -------------------------------------------
typedef int32_t LONG;
// Fixed-width types are needed because long has 64 bits on LP64 systems, which would change the
// layout of every structure below that holds a LONG, ULONG or DWORD.
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef uint8_t BYTE;
// One byte, unlike the four-byte BOOL, so the two cannot replace each other in a structure or
// behind a pointer.
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef signed char INT8;
typedef uint8_t UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t DWORD64;
typedef float FLOAT;
typedef double DOUBLE;
// The same C++ type as DOUBLE, so overloads cannot tell a date from a number; in a VARIANT only
// the tag VT_DATE or VT_R8 does.
typedef double DATE;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef uintptr_t SIZE_T;
typedef intptr_t SSIZE_T;
typedef LONG DISPID;
typedef DWORD LCID;
typedef uint16_t VARTYPE;
typedef int16_t VARIANT_BOOL;

// char16_t keeps a character at 16 bits where wchar_t has 32. It is also a distinct type from
// WORD, so overloads can separate text from numbers.
typedef char16_t WCHAR;
typedef char16_t OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// The compiler sees no difference between this and LPOLESTR, yet a BSTR has its length stored
// before the first character and comes from the SysAllocString family. Passing an ordinary string
// or literal as a BSTR compiles and then fails at run time.
typedef OLECHAR* BSTR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;

// UTF-16 literals, as L"..." is on Windows.
#define OLESTR(str) u##str

#define TRUE 1
#define FALSE 0
// True has all 16 bits set, so comparing a VARIANT_BOOL with TRUE (1) fails for it. Test against
// VARIANT_FALSE or convert explicitly.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#define MAX_PATH 260

// ---- handles ------------------------------------------------------------------------------
typedef void* HANDLE;
// Handle structures are declared but not defined: each one gives its handle a pointer type of its
// own, so passing an HKEY as an HMODULE does not compile. HANDLE, being void*, accepts them all.
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef HANDLE HGLOBAL;
struct HRSRC__;
typedef HRSRC__* HRSRC;
// All bits are set, so this value is not null and a plain null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// The halves overlay QuadPart, with LowPart first as little-endian machines need. LowPart 1 and
// HighPart 2 read back as 2 * 2^32 + 1 = 8589934593; HighPart carries the sign.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER;

// Two DWORDs need only 4-byte alignment, so combine the halves through ULARGE_INTEGER rather than
// casting a FILETIME pointer to a 64-bit one.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

// For 0x12345678 this gives 0x5678 and HIWORD gives 0x1234; in a 64-bit argument the bits above 31
// are dropped by both.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// Carries a number inside a pointer value: 101 becomes the address 0x65, which must not be
// dereferenced. The WORD cast cuts ids above 65535 to their low 16 bits.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True when everything above the low 16 bits is zero, which includes a null pointer. Test this
// before reading a resource name as text.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)

// ---- result codes -------------------------------------------------------------------------
#define _HRESULT_TYPEDEF_(x) ((HRESULT)(x))
#define S_OK _HRESULT_TYPEDEF_(0x00000000L)
// A success code although it says "false": SUCCEEDED accepts it, so callers that need the
// distinction must compare with S_OK.
#define S_FALSE _HRESULT_TYPEDEF_(0x00000001L)
// The HRESULT cast matters here: where long has 64 bits, 0x80004001L is positive, and only
// narrowing to 32 bits makes it -2147467263, which FAILED recognises.
#define E_NOTIMPL _HRESULT_TYPEDEF_(0x80004001L)
#define E_NOINTERFACE _HRESULT_TYPEDEF_(0x80004002L)
#define E_POINTER _HRESULT_TYPEDEF_(0x80004003L)
#define E_ABORT _HRESULT_TYPEDEF_(0x80004004L)
#define E_FAIL _HRESULT_TYPEDEF_(0x80004005L)
#define E_UNEXPECTED _HRESULT_TYPEDEF_(0x8000FFFFL)
// The 0x8007 codes are wrapped Win32 errors: the low word 5 is ERROR_ACCESS_DENIED. E_OUTOFMEMORY
// wraps 14, so a converted ERROR_NOT_ENOUGH_MEMORY (8) gives 0x80070008 and does not equal it.
#define E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80070005L)
#define E_HANDLE _HRESULT_TYPEDEF_(0x80070006L)
#define E_OUTOFMEMORY _HRESULT_TYPEDEF_(0x8007000EL)
#define E_INVALIDARG _HRESULT_TYPEDEF_(0x80070057L)
#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE _HRESULT_TYPEDEF_(0x80040111L)
#define REGDB_E_READREGDB _HRESULT_TYPEDEF_(0x80040150L)
#define REGDB_E_WRITEREGDB _HRESULT_TYPEDEF_(0x80040151L)
#define REGDB_E_CLASSNOTREG _HRESULT_TYPEDEF_(0x80040154L)
#define CO_E_NOTINITIALIZED _HRESULT_TYPEDEF_(0x800401F0L)
#define CO_E_CLASSSTRING _HRESULT_TYPEDEF_(0x800401F3L)
#define CO_E_DLLNOTFOUND _HRESULT_TYPEDEF_(0x800401F8L)
#define CO_E_ERRORINDLL _HRESULT_TYPEDEF_(0x800401F9L)
#define CONNECT_E_NOCONNECTION _HRESULT_TYPEDEF_(0x80040200L)
#define CONNECT_E_ADVISELIMIT _HRESULT_TYPEDEF_(0x80040201L)
#define CONNECT_E_CANNOTCONNECT _HRESULT_TYPEDEF_(0x80040202L)
#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005L)
#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)
#define DISP_E_OVERFLOW _HRESULT_TYPEDEF_(0x8002000AL)
#define DISP_E_BADINDEX _HRESULT_TYPEDEF_(0x8002000BL)
#define DISP_E_ARRAYISLOCKED _HRESULT_TYPEDEF_(0x8002000DL)
#define TYPE_E_REGISTRYACCESS _HRESULT_TYPEDEF_(0x8002801CL)
#define TYPE_E_LIBNOTREGISTERED _HRESULT_TYPEDEF_(0x8002801DL)
#define STG_E_INVALIDFUNCTION _HRESULT_TYPEDEF_(0x80030001L)
// The low word matches Win32 error 2, but the facility is 3 instead of 7. A comparison with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), which is 0x80070002, therefore fails.
#define STG_E_FILENOTFOUND _HRESULT_TYPEDEF_(0x80030002L)
#define STG_E_ACCESSDENIED _HRESULT_TYPEDEF_(0x80030005L)
#define STG_E_INVALIDPOINTER _HRESULT_TYPEDEF_(0x80030009L)
#define STG_E_WRITEFAULT _HRESULT_TYPEDEF_(0x8003001DL)
#define STG_E_READFAULT _HRESULT_TYPEDEF_(0x8003001EL)
#define STG_E_INVALIDPARAMETER _HRESULT_TYPEDEF_(0x80030057L)
#define STG_E_MEDIUMFULL _HRESULT_TYPEDEF_(0x80030070L)

// Looks at the sign bit alone. A raw Win32 error such as 2 is positive and would pass as success,
// so convert it with HRESULT_FROM_WIN32 first.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// Win32 error codes (GetLastError, registry results).
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_BADKEY 1010L
#define ERROR_KEY_DELETED 1018L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define FACILITY_WIN32 7
// Error 2 becomes 2 | 0x70000 | 0x80000000 = 0x80070002. Zero stays S_OK and a negative value
// passes through, so converting twice does no harm. The argument is evaluated twice, so store the
// result of a call in a variable first.
#define HRESULT_FROM_WIN32(x) \
  ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000)))

// ---- GUIDs --------------------------------------------------------------------------------
typedef struct _GUID {
  // The members add up to 16 bytes without padding. Data1 to Data3 are integers in the machine's
  // byte order, while Data4 is a byte sequence, so the memory image differs from the order of the
  // text.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
// Aliases of one type, so the compiler does not notice a CLSID passed where an IID is meant.
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef const GUID& REFGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;

// Compares member by member because memcmp cannot be used in a constant expression, and this
// operator must work at compile time too.
constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
#define InlineIsEqualGUID IsEqualGUID

namespace qvplatform {
// The value of a hexadecimal digit of either case, or -1.
constexpr int HexDigitValue(char c) {
  // For 'b' the result is 1 + 10 = 11. A terminating zero also gives -1, which lets the parser
  // stop at the end of a short string.
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
// Reads the 36 characters "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hex digits of either case)
// at s into *guid; false, with *guid untouched, when they are not of that form.
constexpr bool ParseGuidDigits(const char* s, GUID* guid) {
  // The zeros are needed: each byte is built by shifting its previous value, and older C++
  // standards reject uninitialised variables in constexpr functions.
  uint8_t bytes[16] = {};
  int digits = 0;
  // Returns at the first wrong character, so a shorter zero-terminated string is refused at its
  // terminator and not read past it. Whatever follows the 36 characters is not examined; that is
  // left to the caller.
  for (int i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return false;
      continue;
    }
    int d = HexDigitValue(s[i]);
    if (d < 0) return false;
    // Two digits fill one byte, high half first: 'C' then '0' gives 0x0C, then 0xC0. The index
    // counts digits rather than characters, so hyphens leave no gaps.
    bytes[digits / 2] = static_cast<uint8_t>((bytes[digits / 2] << 4) | d);
    ++digits;
  }
  // Reached only after all 36 characters have passed, which is what keeps *guid untouched on
  // failure. Shifts make the result independent of machine byte order: "00020400" gives bytes 00
  // 02 04 00 and Data1 0x00020400.
  guid->Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  guid->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  // The last two groups are copied in text order: "C000-000000000046" puts 0xC0 in Data4[0] and
  // 0x46 in Data4[7].
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return true;
}
// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (without braces) at compile time.
constexpr GUID GuidLiteral(const char (&s)[37]) {
  GUID g{};
  // During constant evaluation, reaching the throw is a compile error, so a mistyped id stops the
  // build. The parameter type, 36 characters plus the terminator, already rejects literals of
  // another length.
  if (!ParseGuidDigits(s, &g)) throw "bad GUID literal";
  return g;
}
}  // namespace qvplatform

// DEFINE_QV_GUID(IID_IFoo, "00000000-0000-0000-C000-000000000046")
#define DEFINE_QV_GUID(name, text) inline constexpr GUID name = ::qvplatform::GuidLiteral(text)

DEFINE_QV_GUID(GUID_NULL, "00000000-0000-0000-0000-000000000000");
// A macro for the same object, not a second constant. It is what callers pass for the reserved
// riid parameter of IDispatch::GetIDsOfNames and Invoke.
#define IID_NULL GUID_NULL
#define CLSID_NULL GUID_NULL

// __uuidof for the interfaces of this code base: every interface declares its id with
// QV_INTERFACE_ID, and __uuidof(T) finds it.
template <class T>
struct QvInterfaceId;
// Specialises the template for one interface. Use it once per interface, at global scope, with an
// id of static lifetime, since value is a reference to it. The primary template has no body, so
// asking for the id of an undeclared interface fails to compile.
#define QV_INTERFACE_ID(iface, iid)      \
  template <>                           \
  struct QvInterfaceId<iface> {         \
    static constexpr const GUID& value = iid; \
  }
#define __uuidof(Type) (QvInterfaceId<Type>::value)

// ---- VARIANT and SAFEARRAY ----------------------------------------------------------------
enum VARENUM : VARTYPE {
  // Zero, so a zero-filled VARIANT is a valid empty one.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  // A flag combined with an element type: VT_ARRAY | VT_I4 is 0x2003, and masking with VT_TYPEMASK
  // gives back 3. Comparing vt with VT_ARRAY alone misses such values.
  VT_ARRAY = 0x2000,
  // Marks the union as holding a pointer to the caller's storage: VT_BYREF | VT_BSTR (0x4008) uses
  // pbstrVal, not bstrVal. Clearing such a VARIANT does not free what it points to.
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0fff,
};

struct IUnknown;
struct IDispatch;

// Holds a count, not an upper bound. The last index is lLbound + cElements - 1, so a lower bound
// of 1 with 5 elements covers 1 to 5, and zero elements leave no valid index.
typedef struct tagSAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
} SAFEARRAYBOUND;

typedef struct tagSAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  // Size of one element, not of the whole data block.
  ULONG cbElements;
  // Must be zero before the array is resized or destroyed; DISP_E_ARRAYISLOCKED reports the other
  // case. Pair each lock with an unlock.
  ULONG cLocks;
  void* pvData;
  // Declared with one entry but used with cDims entries, so sizeof covers one dimension only. With
  // 8-byte pointers, two dimensions need 32 + 8 = 40 bytes. Copying the structure by value loses
  // the further bounds.
  SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY;
typedef SAFEARRAY* LPSAFEARRAY;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
// This flag and the UNKNOWN, DISPATCH and VARIANT ones say that elements own something, so
// destroying the array must release each element and not just free the block.
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
#define FADF_HAVEVARTYPE 0x0080

// Named ahead of its definition because the union inside holds a VARIANT pointer.
typedef struct tagVARIANT VARIANT;
typedef struct tagVARIANT {
  // Says which union member is valid. Reading another one reinterprets its bytes, so set vt and
  // the value together.
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    // Owned by the VARIANT when vt is VT_BSTR. Plain assignment of the structure copies just the
    // pointer, and clearing both copies would free it twice; duplicate with VariantCopy. Interface
    // pointers and arrays held here follow the same rule.
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    void* byref;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // Two pointers make this the largest member; it sets the union to 16 bytes on a 64-bit build.
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecVal;
  };
} VARIANT;
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;

// These accessors take a pointer and give an assignable member. They neither check vt nor release
// an old value, so clear the VARIANT before overwriting a string or interface.
#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_R4(v) ((v)->fltVal)
#define V_R8(v) ((v)->dblVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)

// 2 bytes of vt, 6 reserved and 16 of union make 24. With 4-byte pointers the sum would be 16, so
// a 32-bit build stops here.
static_assert(sizeof(VARIANT) == 24, "VARIANT has its 64-bit Windows size");

// ---- standard COM interfaces --------------------------------------------------------------
struct IUnknown {
  // The order of the virtual methods in this and the following interfaces is the binary contract:
  // inserting or reordering one shifts the slots callers use. On success the caller owns a
  // reference and must release it.
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  // The pointer must not be used after the caller's last Release. There is no virtual destructor,
  // so do not delete through an interface pointer; adding one would also change the method table.
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

  // Takes the id from the pointer's type, so id and pointer cannot disagree: passing the address
  // of an IStream* asks for IID_IStream. As a template it occupies no virtual slot. A class that
  // declares its own QueryInterface hides it.
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(QvInterfaceId<Q>::value, reinterpret_cast<void**>(pp));
  }
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  // A non-null pUnkOuter asks for aggregation, which a class can refuse with
  // CLASS_E_NOAGGREGATION; when it is granted, riid has to be IID_IUnknown.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;
};

struct ITypeInfo;  // never called by this code base
struct ITypeLib;

typedef struct tagDISPPARAMS {
  // Arguments are stored last to first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a, so
  // argument i is at cArgs - 1 - i. Named arguments come before the positional ones.
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When set, the receiver calls it before reading the strings, because the details have not been
  // filled in yet. The receiver frees the three BSTRs.
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO;

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                           UINT* puArgErr) = 0;
};

struct ISupportErrorInfo : IUnknown {
  // Answers with S_OK or S_FALSE, so SUCCEEDED is the wrong test for it.
  virtual HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) = 0;
};

typedef struct tagCONNECTDATA {
  // Comes with a reference when handed out by IEnumConnections::Next; the caller releases it.
  IUnknown* pUnk;
  DWORD dwCookie;
} CONNECTDATA;

struct IConnectionPoint;
struct IConnectionPointContainer;

struct IEnumConnections : IUnknown {
  // S_FALSE means fewer items than requested were delivered, possibly some. Process the *pcFetched
  // items before ending the loop.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
  // The connection keeps a reference to the sink until Unadvise gets the same cookie. If the sink
  // also holds the source, neither is freed until that call breaks the cycle.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

struct IEnumVARIANT : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) = 0;
};

// Streams.
typedef enum tagSTREAM_SEEK { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 } STREAM_SEEK;
typedef enum tagSTATFLAG { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 } STATFLAG;
typedef enum tagSTGTY { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 } STGTY;
typedef enum tagSTGC { STGC_DEFAULT = 0 } STGC;

// Zero, so it cannot be tested with &. The sharing modes are values too, not separate bits:
// DENY_READ (0x30) contains the bits of both DENY_WRITE (0x20) and EXCLUSIVE (0x10). Mask the
// field, then compare.
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_CREATE 0x00001000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_DELETEONRELEASE 0x04000000L

typedef struct tagSTATSTG {
  // Allocated by Stat and freed by the caller with CoTaskMemFree; STATFLAG_NONAME avoids the
  // allocation.
  LPOLESTR pwcsName;
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

struct ISequentialStream : IUnknown {
  // Reaching the end can be reported as success with a short count, so rely on *pcbRead rather
  // than on the result code alone.
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
  // A move of 0 from STREAM_SEEK_CUR leaves the position alone and reports it in *plibNewPosition.
  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                           ULARGE_INTEGER* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  // The clone shares the bytes but has its own seek position.
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;
};
typedef IStream* LPSTREAM;

// The published ids of the standard interfaces.
DEFINE_QV_GUID(IID_IUnknown, "00000000-0000-0000-C000-000000000046");
DEFINE_QV_GUID(IID_IClassFactory, "00000001-0000-0000-C000-000000000046");
DEFINE_QV_GUID(IID_IDispatch, "00020400-0000-0000-C000-000000000046");
DEFINE_QV_GUID(IID_IEnumVARIANT, "00020404-0000-0000-C000-000000000046");
DEFINE_QV_GUID(IID_ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119");
DEFINE_QV_GUID(IID_IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");
DEFINE_QV_GUID(IID_IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07");
DEFINE_QV_GUID(IID_IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07");
DEFINE_QV_GUID(IID_IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07");
DEFINE_QV_GUID(IID_IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07");
DEFINE_QV_GUID(IID_ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");
DEFINE_QV_GUID(IID_IStream, "0000000C-0000-0000-C000-000000000046");

// Each line must follow both the interface and its id and precede the first __uuidof or typed
// QueryInterface on that interface. A new interface needs its own line.
QV_INTERFACE_ID(IUnknown, IID_IUnknown);
QV_INTERFACE_ID(IClassFactory, IID_IClassFactory);
QV_INTERFACE_ID(IDispatch, IID_IDispatch);
QV_INTERFACE_ID(IEnumVARIANT, IID_IEnumVARIANT);
QV_INTERFACE_ID(ISupportErrorInfo, IID_ISupportErrorInfo);
QV_INTERFACE_ID(IProvideClassInfo, IID_IProvideClassInfo);
QV_INTERFACE_ID(IConnectionPointContainer, IID_IConnectionPointContainer);
QV_INTERFACE_ID(IEnumConnectionPoints, IID_IEnumConnectionPoints);
QV_INTERFACE_ID(IConnectionPoint, IID_IConnectionPoint);
QV_INTERFACE_ID(IEnumConnections, IID_IEnumConnections);
QV_INTERFACE_ID(ISequentialStream, IID_ISequentialStream);
QV_INTERFACE_ID(IStream, IID_IStream);
