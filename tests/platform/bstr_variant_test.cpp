// BSTR layout, VARIANT ownership rules, VariantChangeType and SAFEARRAY vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/test_util.h"

using qvtest::Bstr;
using qvtest::CountedObject;
using qvtest::Text;
using qvtest::Variant;

namespace {

// Reads the four bytes just before the first character, where a BSTR keeps its length in bytes.
// memcpy is used so that the read depends on neither the alignment nor the type of the character
// data. The pointer must be a real BSTR: a null one or a plain string literal has no prefix to
// read.
uint32_t PrefixOf(BSTR b) {
  uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(b) - 4, 4);
  return prefix;
}

// Checks the layout from both sides, raw memory and the API. The text has 8 characters of 2 bytes
// each, so the prefix and SysStringByteLen must say 16 while SysStringLen says 8. The terminator
// at index 8 is not part of either count.
TEST(Bstr, CarriesByteCountPrefixAndTerminator) {
  Bstr b(u"Qov\u00e4ndel");
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(PrefixOf(b.p), 16u);
  EXPECT_EQ(SysStringLen(b.p), 8u);
  EXPECT_EQ(SysStringByteLen(b.p), 16u);
  EXPECT_EQ(b.p[8], 0);
  EXPECT_EQ(Text(b.p), u"Qov\u00e4ndel");

  // Embedded NULs belong to the text: the length comes from the prefix.
  BSTR nul = SysAllocStringLen(u"a\0b", 3);
  // The count of 3 is passed in explicitly. A scan for the terminator would stop at the NUL after
  // "a" and give 1.
  EXPECT_EQ(SysStringLen(nul), 3u);
  EXPECT_EQ(Text(nul), std::u16string(u"a\0b", 3));
  SysFreeString(nul);
}

// A null BSTR and an allocated empty one must behave alike wherever text is read: both have length
// 0 and compare equal. They still differ as pointers, which is why the allocated one is checked to
// be non-null before it is used.
TEST(Bstr, NullCountsAsEmptyText) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);
  EXPECT_EQ(VarBstrCmp(nullptr, nullptr, 0, 0), VARCMP_EQ);
  Bstr empty(u"");
  ASSERT_NE(empty.p, nullptr);
  EXPECT_EQ(VarBstrCmp(nullptr, empty.p, 0, 0), VARCMP_EQ);
  BSTR joined = nullptr;
  ASSERT_EQ(VarBstrCat(nullptr, empty.p, &joined), S_OK);
  // Joining two empty texts still allocates, so the caller gets a real BSTR of length 0 that it
  // has to free.
  EXPECT_NE(joined, nullptr);
  EXPECT_EQ(SysStringLen(joined), 0u);
  SysFreeString(joined);
}

// The byte length is stored as given, while the character length rounds down: 7 bytes report 7 and
// 7 / 2 = 3 characters. An implementation that stored only character counts would lose the last
// byte of each odd length.
TEST(Bstr, ByteLengthKeepsOddLengths) {
  for (UINT len : {0u, 1u, 3u, 4u, 7u}) {
    SCOPED_TRACE(len);
    const char bytes[] = "\x01\x02\x03\x04\x05\x06\x07";
    BSTR b = SysAllocStringByteLen(bytes, len);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringByteLen(b), len);
    EXPECT_EQ(SysStringLen(b), len / 2);
    EXPECT_EQ(std::memcmp(b, bytes, len), 0);
    auto raw = reinterpret_cast<const unsigned char*>(b);
    EXPECT_EQ(raw[len], 0);      // terminated as bytes
    // The character terminator starts at the next even byte offset. For 3 bytes that is character
    // (3 + 1) / 2 = 2, bytes 4 and 5, so the allocation needs room beyond the single zero byte at
    // offset 3.
    EXPECT_EQ(b[(len + 1) / 2], 0);  // and as characters
    // A copy through a VARIANT keeps the odd byte count.
    VARIANT v, w;
    v.vt = VT_BSTR;
    // From here v owns b, so clearing v at the end of the round is what frees the string; a
    // separate SysFreeString would free it twice.
    v.bstrVal = b;
    // VariantCopy clears its destination first, so w needs a valid type before the call. Left
    // uninitialised, its random type could make the clear free a garbage pointer.
    VariantInit(&w);
    ASSERT_EQ(VariantCopy(&w, &v), S_OK);
    EXPECT_EQ(SysStringByteLen(w.bstrVal), len);
    VariantClear(&w);
    VariantClear(&v);
  }
  // With no source bytes the call only allocates, and the requested length of 5 is still recorded.
  BSTR zeroed = SysAllocStringByteLen(nullptr, 5);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringByteLen(zeroed), 5u);
  SysFreeString(zeroed);
}

TEST(Bstr, ReallocCopiesFromItsOwnText) {
  BSTR b = SysAllocString(u"abcdef");
  // Characters 2 to 4 of "abcdef" are "cde". The new text has to be copied out before the old
  // block is freed or overwritten, or the source would vanish during the call.
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 3));  // the source lies inside the old string
  EXPECT_EQ(Text(b), u"cde");
  ASSERT_TRUE(SysReAllocString(&b, u"xy"));
  EXPECT_EQ(Text(b), u"xy");
  SysFreeString(b);
  // Without a variable to hold the result there is nothing to reallocate, and the call reports
  // FALSE.
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// One VARIANT is reused for each kind of payload. The object begins with one reference held by the
// test, and each AddRef stands for the reference handed to the VARIANT, so a count back at 1
// proves that VariantClear released exactly once.
TEST(Variant, ClearFreesWhatItOwns) {
  CountedObject object;
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);

  v.vt = VT_UNKNOWN;
  v.punkVal = &object;
  object.AddRef();
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(object.refs, 1u);

  v.vt = VT_DISPATCH;
  v.pdispVal = &object;
  object.AddRef();
  ASSERT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs, 1u);

  v.vt = VT_DISPATCH;
  v.pdispVal = nullptr;  // a null interface is not released
  EXPECT_EQ(VariantClear(&v), S_OK);

  // By-reference forms own nothing.
  IUnknown* held = &object;
  // No AddRef goes with this assignment because the VARIANT only points at the variable held. A
  // release here would take the count to 0.
  v.vt = VT_BYREF | VT_UNKNOWN;
  v.ppunkVal = &held;
  EXPECT_EQ(VariantClear(&v), S_OK);
  EXPECT_EQ(object.refs, 1u);

  // The BSTR and the array are freed (the sanitizer build reports a leak otherwise).
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&v), S_OK);
  v.vt = VT_ARRAY | VT_BSTR;
  v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  LONG i = 1;
  Bstr element(u"element");
  // The array stores its own copy of the string, so element keeps its text and clearing the
  // VARIANT frees only the copy. Index 1 is the last slot of the range 0 to 1; slot 0 stays null
  // and must be tolerated by the clear.
  ASSERT_EQ(SafeArrayPutElement(v.parray, &i, element.p), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);

  // No variant type has this number, so the clear has no way to tell what the payload is and must
  // refuse it.
  v.vt = 0x0FFF;
  EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

// While SafeArrayAccessData holds a lock, a caller may still be using the raw pointer, so the
// array must not be freed. The refused clear leaves the type in place, and the same VARIANT can be
// cleared properly once the lock is gone.
TEST(Variant, ClearRefusesALockedArray) {
  VARIANT v;
  v.vt = VT_ARRAY | VT_I4;
  v.parray = SafeArrayCreateVector(VT_I4, 0, 4);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(v.parray, &data), S_OK);
  EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
  ASSERT_EQ(SafeArrayUnaccessData(v.parray), S_OK);
  EXPECT_EQ(VariantClear(&v), S_OK);
}

// Runs one destination through a string, an interface and an array in turn, so each copy also has
// to dispose of what the previous one left there.
TEST(Variant, CopyIsDeep) {
  CountedObject object;
  Variant src, dst;
  src.v.vt = VT_BSTR;
  src.v.bstrVal = SysAllocString(u"text");
  ASSERT_EQ(VariantCopy(&dst.v, &src.v), S_OK);
  EXPECT_EQ(dst.v.vt, VT_BSTR);
  // Different pointers with equal text show a real duplicate. Sharing the pointer would free the
  // string twice when both sides are cleared.
  EXPECT_NE(dst.v.bstrVal, src.v.bstrVal);
  EXPECT_EQ(Text(dst.v.bstrVal), u"text");

  // Copying over a destination clears it first; interfaces are AddRef'd.
  VariantClear(&src.v);
  src.v.vt = VT_UNKNOWN;
  src.v.punkVal = &object;
  object.AddRef();
  ASSERT_EQ(VariantCopy(&dst.v, &src.v), S_OK);
  EXPECT_EQ(dst.v.punkVal, &object);
  // One reference belongs to the test, one to src and one to dst, which makes 3. Clearing both
  // VARIANTs brings the count back to 1.
  EXPECT_EQ(object.refs, 3u);
  VariantClear(&dst.v);
  VariantClear(&src.v);
  EXPECT_EQ(object.refs, 1u);

  // Arrays are copied element by element.
  src.v.vt = VT_ARRAY | VT_BSTR;
  src.v.parray = SafeArrayCreateVector(VT_BSTR, 1, 1);
  // The vector has lower bound 1 and a single element, so 1 is its only valid index.
  LONG one = 1;
  Bstr element(u"e");
  SafeArrayPutElement(src.v.parray, &one, element.p);
  ASSERT_EQ(VariantCopy(&dst.v, &src.v), S_OK);
  ASSERT_NE(dst.v.parray, src.v.parray);
  BSTR copied = nullptr;
  // For a BSTR element the call hands out a fresh copy that the caller must free, as is done
  // below; the array keeps its own string.
  ASSERT_EQ(SafeArrayGetElement(dst.v.parray, &one, &copied), S_OK);
  EXPECT_EQ(Text(copied), u"e");
  SysFreeString(copied);

  // Copying a VARIANT onto itself changes nothing.
  EXPECT_EQ(VariantCopy(&dst.v, &dst.v), S_OK);
  EXPECT_EQ(dst.v.vt, VT_ARRAY | VT_BSTR);

  Variant bad;
  bad.v.vt = 0x0FFF;
  // The bad type is in the source this time, and the copy must report it rather than duplicate a
  // payload it cannot interpret.
  EXPECT_EQ(VariantCopy(&dst.v, &bad.v), DISP_E_BADVARTYPE);
  bad.v.vt = VT_EMPTY;
}

// VariantCopyInd follows the VT_BYREF pointer and stores the value itself, so the result no longer
// carries the VT_BYREF flag. The local variables must outlive the call because ref only points at
// them.
TEST(Variant, CopyIndReadsThroughTheReference) {
  LONG value = 17;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  Variant out;
  ASSERT_EQ(VariantCopyInd(&out.v, &ref), S_OK);
  EXPECT_EQ(out.v.vt, VT_I4);
  EXPECT_EQ(out.v.lVal, 17);

  BSTR text = SysAllocString(u"by ref");
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &text;
  ASSERT_EQ(VariantCopyInd(&out.v, &ref), S_OK);
  EXPECT_EQ(out.v.vt, VT_BSTR);
  // The referenced string is duplicated, not taken over. The variable text therefore still owns
  // its BSTR and has to free it itself.
  EXPECT_NE(out.v.bstrVal, text);
  EXPECT_EQ(Text(out.v.bstrVal), u"by ref");
  SysFreeString(text);
}

// ---- VariantChangeType ----------------------------------------------------------------------

VARIANT I2(SHORT x) { VARIANT v; v.vt = VT_I2; v.iVal = x; return v; }
// These builders return VARIANTs that own no memory, so the case tables can copy them freely and
// never need to clear them.
VARIANT I4(LONG x) { VARIANT v; v.vt = VT_I4; v.lVal = x; return v; }
VARIANT UI1(BYTE x) { VARIANT v; v.vt = VT_UI1; v.bVal = x; return v; }
VARIANT R4(float x) { VARIANT v; v.vt = VT_R4; v.fltVal = x; return v; }
VARIANT R8(double x) { VARIANT v; v.vt = VT_R8; v.dblVal = x; return v; }
// VARIANT_TRUE is -1, not 1. That is why true becomes -1 as an integer and as text in the tables
// below.
VARIANT Bool(bool x) { VARIANT v; v.vt = VT_BOOL; v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT Empty() { VARIANT v; v.vt = VT_EMPTY; return v; }

// Covers range checks, rounding and Booleans. Halves go to the even neighbour, so 32767.5 rounds
// to 32768 and overflows a SHORT, whose maximum is 32767. An I4 of -1 does not fit an unsigned
// byte, yet a true Boolean is accepted and gives 255. For VT_BOOL there is no rounding: 0.25 is
// not zero, so it counts as true.
TEST(VariantChangeType, NumbersToNumbers) {
  struct Case {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    double expected;
  } cases[] = {
      {I2(-5), VT_I4, S_OK, -5},
      {I4(70000), VT_I2, DISP_E_OVERFLOW, 0},
      {I4(-1), VT_UI1, DISP_E_OVERFLOW, 0},
      {I4(255), VT_UI1, S_OK, 255},
      {UI1(200), VT_I2, S_OK, 200},
      {R8(2.5), VT_I4, S_OK, 2},   // half to even
      {R8(3.5), VT_I4, S_OK, 4},
      {R8(-2.5), VT_I4, S_OK, -2},
      {R8(2.4999), VT_I2, S_OK, 2},
      {R8(32767.5), VT_I2, DISP_E_OVERFLOW, 0},
      {R8(1e300), VT_R4, DISP_E_OVERFLOW, 0},
      {R4(1.5f), VT_R8, S_OK, 1.5},
      {I4(7), VT_R8, S_OK, 7},
      {Bool(true), VT_I4, S_OK, -1},
      {Bool(true), VT_UI1, S_OK, 255},
      {Bool(false), VT_R8, S_OK, 0},
      {I4(0), VT_BOOL, S_OK, 0},
      {R8(0.25), VT_BOOL, S_OK, -1},
      {Empty(), VT_I4, S_OK, 0},
      {Empty(), VT_R8, S_OK, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from vt " << c.from.vt << " to vt " << c.to);
    Variant out;
    HRESULT hr = VariantChangeType(&out.v, &c.from, 0, c.to);
    ASSERT_EQ(hr, c.hr);
    if (FAILED(hr)) {
      EXPECT_EQ(out.v.vt, VT_EMPTY);  // the destination is untouched on failure
      continue;
    }
    ASSERT_EQ(out.v.vt, c.to);
    // Reads the union member that matches the target type, since the others would show unrelated
    // bytes. All the expected values fit a double exactly, so plain equality is enough; the final
    // branch is VT_BOOL.
    double got = c.to == VT_I2 ? out.v.iVal : c.to == VT_I4 ? out.v.lVal : c.to == VT_UI1 ? out.v.bVal
               : c.to == VT_R4 ? out.v.fltVal : c.to == VT_R8 ? out.v.dblVal : out.v.boolVal;
    EXPECT_EQ(got, c.expected);
  }
}

// A double is written with at most 15 significant digits and a float with 7, which hides binary
// noise: -1/3 shows fifteen threes, 3.14159265f becomes 3.141593, and 0.1f is 0.1. Twelve-digit
// integers stay plain, while 1e20 switches to exponent form. Booleans print as numbers unless
// VARIANT_ALPHABOOL asks for words.
TEST(VariantChangeType, NumbersToText) {
  struct Case {
    VARIANT from;
    USHORT flags;
    const char16_t* expected;
  } cases[] = {
      {I4(-1234), 0, u"-1234"},
      {I2(0), 0, u"0"},
      {UI1(255), 0, u"255"},
      {R8(0.1), 0, u"0.1"},
      {R8(2.5), 0, u"2.5"},
      {R8(-1.0 / 3.0), 0, u"-0.333333333333333"},
      {R8(1e20), 0, u"1E+20"},
      {R8(123456789012.0), 0, u"123456789012"},
      {R4(0.1f), 0, u"0.1"},
      {R4(3.14159265f), 0, u"3.141593"},
      {Bool(true), 0, u"-1"},
      {Bool(false), 0, u"0"},
      {Bool(true), VARIANT_ALPHABOOL, u"True"},
      {Bool(false), VARIANT_ALPHABOOL, u"False"},
      {Empty(), 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "vt " << c.from.vt);
    Variant out;
    ASSERT_EQ(VariantChangeType(&out.v, &c.from, c.flags, VT_BSTR), S_OK);
    ASSERT_EQ(out.v.vt, VT_BSTR);
    // Even VT_EMPTY must yield an allocated BSTR of length 0, not a null pointer.
    ASSERT_NE(out.v.bstrVal, nullptr);
    EXPECT_EQ(Text(out.v.bstrVal), c.expected);
  }
}

// Separates two failures: text that is no number gives a type mismatch, and a number outside the
// target range gives an overflow, as with 2147483648, one above the largest LONG. Surrounding
// blanks, a sign, an exponent and the &H prefix are accepted; &H1F is 1 * 16 + 15 = 31. Fractions
// round half to even, so 1.5 and 2.5 both give 2. VT_BOOL also takes true and false in either
// case, and a non-zero number such as -3 becomes -1.
TEST(VariantChangeType, TextToNumbers) {
  struct Case {
    const char16_t* text;
    VARTYPE to;
    HRESULT hr;
    double expected;
  } cases[] = {
      {u"42", VT_I4, S_OK, 42},
      {u"  -17 ", VT_I2, S_OK, -17},
      {u"+8", VT_UI1, S_OK, 8},
      {u"256", VT_UI1, DISP_E_OVERFLOW, 0},
      {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
      {u"1.5", VT_I4, S_OK, 2},
      {u"2.5", VT_I4, S_OK, 2},
      {u"1e3", VT_I4, S_OK, 1000},
      {u"&H1F", VT_I4, S_OK, 31},
      {u"3.25", VT_R8, S_OK, 3.25},
      {u".5", VT_R4, S_OK, 0.5},
      {u"-0.125e1", VT_R8, S_OK, -1.25},
      {u"1e999", VT_R8, DISP_E_OVERFLOW, 0},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"abc", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"1,5", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"\u00bd", VT_R8, DISP_E_TYPEMISMATCH, 0},
      {u"true", VT_BOOL, S_OK, -1},
      {u"FALSE", VT_BOOL, S_OK, 0},
      {u"0", VT_BOOL, S_OK, 0},
      {u"-3", VT_BOOL, S_OK, -1},
      {u"yes", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    // Traces the length instead of the text, because an ordinary char stream does not print
    // char16_t strings as characters.
    SCOPED_TRACE(testing::Message() << "text of " << std::char_traits<char16_t>::length(c.text) << " to vt " << c.to);
    Variant in, out;
    in.v.vt = VT_BSTR;
    in.v.bstrVal = SysAllocString(c.text);
    HRESULT hr = VariantChangeType(&out.v, &in.v, 0, c.to);
    ASSERT_EQ(hr, c.hr);
    if (FAILED(hr)) continue;
    ASSERT_EQ(out.v.vt, c.to);
    double got = c.to == VT_I2 ? out.v.iVal : c.to == VT_I4 ? out.v.lVal : c.to == VT_UI1 ? out.v.bVal
               : c.to == VT_R4 ? out.v.fltVal : c.to == VT_R8 ? out.v.dblVal : out.v.boolVal;
    EXPECT_EQ(got, c.expected);
  }
  // A null BSTR is the empty text.
  Variant nullText, out;
  // Expects the same mismatch as the u"" row of the table, without the null pointer being read.
  nullText.v.vt = VT_BSTR;
  nullText.v.bstrVal = nullptr;
  EXPECT_EQ(VariantChangeType(&out.v, &nullText.v, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// Source and destination are the same VARIANT in the first half, so the result must be complete
// before the old payload is freed. The value goes from "12" to 12 and back to "12", and the
// refused conversion must not have freed that string.
TEST(VariantChangeType, InPlaceAndByReference) {
  // In place: the old payload is freed and replaced.
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"12");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 12);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(v.bstrVal), u"12");
  // A failure leaves it as it was.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(v.vt, VT_BSTR);
  VariantClear(&v);

  // The conversion reads through the reference first. 300 fits a double but not an unsigned byte,
  // whose maximum is 255, so the same source succeeds once and overflows once.
  SHORT value = 300;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I2;
  ref.piVal = &value;
  Variant out;
  ASSERT_EQ(VariantChangeType(&out.v, &ref, 0, VT_R8), S_OK);
  EXPECT_EQ(out.v.dblVal, 300.0);
  EXPECT_EQ(VariantChangeType(&out.v, &ref, 0, VT_UI1), DISP_E_OVERFLOW);
}

// Turning VT_UNKNOWN into VT_DISPATCH depends on whether the object offers IDispatch: the one
// built with true does, the plain one does not.
TEST(VariantChangeType, InterfacesAndNull) {
  CountedObject plain, dispatch(true);
  VARIANT unk;
  unk.vt = VT_UNKNOWN;
  // The pointer is borrowed without an AddRef, so unk must not be cleared. The count of 2 after
  // the conversion is the test's reference plus the one out now holds.
  unk.punkVal = &dispatch;
  Variant out;
  ASSERT_EQ(VariantChangeType(&out.v, &unk, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(out.v.vt, VT_DISPATCH);
  EXPECT_EQ(dispatch.refs, 2u);
  VariantClear(&out.v);
  EXPECT_EQ(dispatch.refs, 1u);

  unk.punkVal = &plain;
  EXPECT_EQ(VariantChangeType(&out.v, &unk, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out.v, &unk, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out.v, &unk, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  // The refused conversions must not leave a reference behind.
  EXPECT_EQ(plain.refs, 1u);

  // VT_NULL is not treated like VT_EMPTY, which converts to 0 or to empty text. It has no value as
  // a number or a string, but changing it to VT_EMPTY is allowed.
  VARIANT null;
  null.vt = VT_NULL;
  EXPECT_EQ(VariantChangeType(&out.v, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&out.v, &null, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(VariantChangeType(&out.v, &null, 0, VT_EMPTY), S_OK);
  EXPECT_EQ(out.v.vt, VT_EMPTY);

  VARIANT i4 = I4(1);
  // An unknown target type has its own error code, distinct from a known type the value cannot be
  // converted to.
  EXPECT_EQ(VariantChangeType(&out.v, &i4, 0, 0x0FFF), DISP_E_BADVARTYPE);
}

// ---- SAFEARRAY ------------------------------------------------------------------------------

TEST(SafeArray, VectorBoundsAccessAndElements) {
  // The arguments are the lower bound and the element count, so three elements from 1 give the
  // upper bound 1 + 3 - 1 = 3.
  SAFEARRAY* psa = SafeArrayCreateVector(VT_R8, 1, 3);
  ASSERT_NE(psa, nullptr);
  EXPECT_EQ(SafeArrayGetDim(psa), 1u);
  EXPECT_EQ(SafeArrayGetElemsize(psa), 8u);
  VARTYPE vt = VT_EMPTY;
  ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);
  LONG lo = 0, hi = 0;
  ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  ASSERT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 3);
  // Dimensions are numbered from 1, and a vector has only that one.
  EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);

  double* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 0.0);  // elements start zeroed
  data[0] = 1.5;
  // The raw pointer counts from 0 whatever the lower bound is, so data[2] is the element with
  // index 3 that is read back below.
  data[2] = -4.0;
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
  // The single lock is already gone, so a second unlock has nothing to match and is reported.
  EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);

  LONG index = 3;
  double value = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, &index, &value), S_OK);
  EXPECT_EQ(value, -4.0);
  value = 9.0;
  index = 2;
  ASSERT_EQ(SafeArrayPutElement(psa, &index, &value), S_OK);
  // Indexes 0 and 4 lie just outside the range 1 to 3 on either side.
  index = 0;
  EXPECT_EQ(SafeArrayGetElement(psa, &index, &value), DISP_E_BADINDEX);
  index = 4;
  EXPECT_EQ(SafeArrayPutElement(psa, &index, &value), DISP_E_BADINDEX);

  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
  // data now points into the copy, so the three values checked next prove that its storage was
  // filled. The copy has its own lock, which must be dropped before it can be destroyed.
  ASSERT_EQ(SafeArrayAccessData(copy, reinterpret_cast<void**>(&data)), S_OK);
  EXPECT_EQ(data[0], 1.5);
  EXPECT_EQ(data[1], 9.0);
  EXPECT_EQ(data[2], -4.0);
  SafeArrayUnaccessData(copy);
  EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  // VT_EMPTY describes no storable element, so no array is created.
  EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
}

TEST(SafeArray, InterfaceAndVariantElementsAreOwned) {
  CountedObject object;
  SAFEARRAY* unknowns = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
  LONG i = 0;
  // For interface elements the pointer itself is passed, not its address as with numbers. The
  // parameter is a void pointer, so the cast makes sure that the IUnknown part of the object is
  // what arrives.
  ASSERT_EQ(SafeArrayPutElement(unknowns, &i, static_cast<IUnknown*>(&object)), S_OK);
  EXPECT_EQ(object.refs, 2u);
  IUnknown* got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(unknowns, &i, &got), S_OK);
  EXPECT_EQ(object.refs, 3u);
  got->Release();
  SAFEARRAY* copy = nullptr;
  ASSERT_EQ(SafeArrayCopy(unknowns, &copy), S_OK);
  // Put and get each add a reference, taking the count from 1 to 3. Releasing got leaves 2, and
  // the copied array adds its own, making 3 again. Destroying both arrays must return it to 1.
  EXPECT_EQ(object.refs, 3u);
  SafeArrayDestroy(copy);
  SafeArrayDestroy(unknowns);
  EXPECT_EQ(object.refs, 1u);

  SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"inside");
  ASSERT_EQ(SafeArrayPutElement(variants, &i, &v), S_OK);
  // The array holds a deep copy, so the original can be cleared before the element is read. A
  // shallow copy would leave the slot pointing at freed text.
  VariantClear(&v);
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(SafeArrayGetElement(variants, &i, &out), S_OK);
  EXPECT_EQ(Text(out.bstrVal), u"inside");
  VariantClear(&out);
  SafeArrayDestroy(variants);
}

// The left dimension runs from 0 to 1 and the right one from 10 to 12. Ranges that do not overlap
// make a mix-up of the dimensions show as an index error instead of passing unnoticed.
TEST(SafeArray, TwoDimensionsRunRightmostFirst) {
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {3, 10}};  // leftmost dimension first
  SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG lo = 0;
  SafeArrayGetLBound(psa, 1, &lo);
  EXPECT_EQ(lo, 0);
  SafeArrayGetLBound(psa, 2, &lo);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(psa->rgsabound[0].lLbound, 10);  // stored from the rightmost dimension
  LONG indices[2] = {12, 1};                  // rgIndices[0]: rightmost dimension
  LONG value = 77;
  ASSERT_EQ(SafeArrayPutElement(psa, indices, &value), S_OK);
  LONG got = 0;
  ASSERT_EQ(SafeArrayGetElement(psa, indices, &got), S_OK);
  EXPECT_EQ(got, 77);
  LONG swapped[2] = {1, 12};  // each index is checked against its own dimension
  EXPECT_EQ(SafeArrayGetElement(psa, swapped, &got), DISP_E_BADINDEX);
  SafeArrayDestroy(psa);
}

}  // namespace
