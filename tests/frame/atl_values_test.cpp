// The ATL subset's value classes: interface pointers, BSTR and VARIANT owners, and the
// narrow/wide conversions (UTF-8 <-> UTF-16) that every BSTR crossing the COM boundary goes
// through.
#include <gtest/gtest.h>

#include <string>

#include "frame/QvFilter_Content.h"
#include "platform/atl.h"
#include "tests/platform/test_util.h"

namespace {

// A counted object with one interface besides IUnknown.
struct Counted : IQvFilterSave {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // Only these two ids count as a match, so a query for IQvFilter is refused. The empty
    // CComQIPtr in the first test depends on that.
    return qvtest::Answer(static_cast<IQvFilterSave*>(this), riid == IID_IUnknown || riid == IID_IQvFilterSave, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref; }
  // Reaching zero frees nothing, so the object can live on the stack and its count can still be
  // read after the last owner is gone.
  ULONG STDMETHODCALLTYPE Release() override { return --ref; }
  HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject*, IQvDescriptorNative*, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CloseDocument() override { return S_OK; }
  ULONG ref = 0;
};

TEST(AtlValues, InterfacePointersCountReferences) {
  // obj outlives the inner block, whose end destroys the owners. The check after the block then
  // shows that every reference taken was given back.
  Counted obj;
  {
    CComPtr<IQvFilterSave> a(&obj);
    EXPECT_EQ(obj.ref, 1u);
    CComPtr<IQvFilterSave> b = a;
    EXPECT_EQ(obj.ref, 2u);
    // The move hands over b's reference instead of taking another, so the count stays at 2 and b
    // is left null.
    CComPtr<IQvFilterSave> c(std::move(b));
    EXPECT_EQ(obj.ref, 2u);
    EXPECT_FALSE(b);
    a = c;  // the same object: no change
    EXPECT_EQ(obj.ref, 2u);
    CComQIPtr<IQvFilter> none(a);  // the object has no IQvFilter
    EXPECT_FALSE(none);
    // a and c hold two references and this query takes the third. CopyTo below adds a fourth for
    // out, a raw pointer without an owner, which is why it is released by hand.
    CComQIPtr<IUnknown> unk(static_cast<IUnknown*>(a.p));
    EXPECT_EQ(obj.ref, 3u);
    EXPECT_TRUE(a.IsEqualObject(unk));
    IQvFilterSave* out = nullptr;
    EXPECT_EQ(c.CopyTo(&out), S_OK);
    EXPECT_EQ(obj.ref, 4u);
    out->Release();
    // With the dot this is the owner's own Release: it gives up the reference and clears the
    // pointer, so the destructor of c does not release again. a and unk keep the last two until
    // the block ends.
    c.Release();
    EXPECT_FALSE(c);
  }
  EXPECT_EQ(obj.ref, 0u);
}

TEST(AtlValues, BstrOwner) {
  CComBSTR empty;
  EXPECT_EQ(empty.Length(), 0u);
  EXPECT_TRUE(empty == CComBSTR(u""));  // a null BSTR is the empty text

  // The literal is split after \x9F because a hex escape takes every hex digit that follows and
  // would swallow the e. Seven characters, the last needing two UTF-16 units, make 8 units or 16
  // bytes.
  CComBSTR s("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");  // UTF-8 with a character outside the BMP
  ASSERT_EQ(s.Length(), 8u);
  EXPECT_EQ(s.m_str[2], u'\u00FC');
  // U+1F600 less 0x10000 is 0xF600. Its upper bits, 0x3D, give 0xD83D and its low ten bits, 0x200,
  // give 0xDE00.
  EXPECT_EQ(s.m_str[6], 0xD83D);  // surrogate pair
  EXPECT_EQ(s.m_str[7], 0xDE00);
  EXPECT_EQ(s.ByteLength(), 16u);
  EXPECT_EQ(std::string(CW2A(s)), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");

  CComBSTR copy = s;
  EXPECT_NE(copy.m_str, s.m_str);
  EXPECT_TRUE(copy == s);
  copy.Append(u"!");
  // These two bytes become one unit, so the length is 8 + 1 + 1 = 10 and the new character stands
  // at index 9.
  copy.Append("\xC3\xA9");
  EXPECT_EQ(copy.Length(), 10u);
  EXPECT_EQ(copy.m_str[9], u'\u00E9');
  EXPECT_TRUE(copy != s);

  // Embedded NULs survive copies (the length prefix counts).
  CComBSTR withNul(3, u"a\0b");
  CComBSTR copy2 = withNul;
  EXPECT_EQ(copy2.Length(), 3u);
  EXPECT_EQ(copy2.m_str[2], u'b');

  // Ownership goes to raw and comes back with Attach, so s frees the string at the end. Freeing
  // raw as well would free it twice.
  BSTR raw = s.Detach();
  EXPECT_FALSE(s);
  s.Attach(raw);
  EXPECT_EQ(s.Length(), 8u);
}

TEST(AtlValues, ConversionsOfNonAsciiText) {
  const char* utf8 = "\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9";
  // Twelve bytes become six UTF-16 units: two characters of three bytes, a space, and two accented
  // letters of two bytes around a plain t.
  CA2W wide(utf8);
  EXPECT_EQ(std::u16string(wide), u"\u65E5\u672C \u00E9t\u00E9");
  EXPECT_EQ(std::string(CW2A(wide)), utf8);
  EXPECT_EQ(static_cast<LPWSTR>(CA2W(nullptr)), nullptr);
  EXPECT_EQ(static_cast<LPSTR>(CW2A(nullptr)), nullptr);
  USES_CONVERSION;
  LPCOLESTR w = A2COLE(utf8);
  LPCSTR back = OLE2CA(w);
  EXPECT_STREQ(back, utf8);
  EXPECT_EQ(OLE2A(nullptr), nullptr);
}

TEST(AtlValues, VariantOwner) {
  Counted obj;
  {
    CComVariant s(u"text");
    EXPECT_EQ(s.vt, VT_BSTR);
    CComVariant copy(s);
    EXPECT_NE(copy.bstrVal, s.bstrVal);  // deep copy
    EXPECT_TRUE(copy == s);
    CComVariant fromNarrow("text");
    EXPECT_TRUE(fromNarrow == s);

    CComVariant unk(static_cast<IUnknown*>(&obj));
    EXPECT_EQ(obj.ref, 1u);
    CComVariant unk2 = unk;
    EXPECT_EQ(obj.ref, 2u);
    unk2 = 5;  // releases the interface
    EXPECT_EQ(obj.ref, 1u);
    EXPECT_EQ(unk2.vt, VT_I4);
    EXPECT_EQ(CComVariant(true).boolVal, VARIANT_TRUE);
    EXPECT_EQ(CComVariant(static_cast<short>(7)).vt, VT_I2);

    CComVariant n(42);
    EXPECT_EQ(n.ChangeType(VT_BSTR), S_OK);
    EXPECT_TRUE(n == CComVariant(u"42"));
    BSTR b = nullptr;
    // b receives a string of its own. The CComBSTR in the comparison makes a copy, so b still has
    // to be freed afterwards.
    EXPECT_EQ(CComVariant(2.5).CopyTo(&b), S_OK);
    EXPECT_EQ(CComBSTR(b), CComBSTR(u"2.5"));
    ::SysFreeString(b);

    VARIANT out;
    ::VariantInit(&out);
    // The string moves from s to out and then from out to back. Each step leaves its source
    // VT_EMPTY, so the string has one owner at a time and out needs no clearing. The final
    // comparison uses copy because s no longer holds the text.
    EXPECT_EQ(s.Detach(&out), S_OK);
    EXPECT_EQ(s.vt, VT_EMPTY);
    EXPECT_EQ(out.vt, VT_BSTR);
    CComVariant back;
    EXPECT_EQ(back.Attach(&out), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_TRUE(back == copy);
  }
  EXPECT_EQ(obj.ref, 0u);
}

// Every typed constructor stores its type and puts the value in the member of that type; an
// assignment over a string frees the string and gives the same variant.
TEST(AtlValues, VariantTypedValues) {
  // The row order is shared with types and with the indexed checks below, so a new row needs its
  // partner in types. Several values would expose a wrong width or sign: 0xC8 exceeds a signed
  // byte, 65000 a signed short, and minus 2 to the power of 40 does not fit 32 bits.
  const CComVariant made[] = {CComVariant(BYTE{0xC8}),
                              CComVariant(short{-7}),
                              CComVariant(static_cast<unsigned short>(65000)),
                              CComVariant('x'),
                              CComVariant(-5),
                              CComVariant(7u),
                              CComVariant(LONGLONG{-1} * (LONGLONG{1} << 40)),
                              CComVariant(ULONGLONG{1} << 63),
                              CComVariant(1.5f),
                              CComVariant(2.25),
                              CComVariant(3, VT_INT),
                              CComVariant(4u, VT_UINT),
                              CComVariant(5.5, VT_DATE),
                              CComVariant(false)};
  const VARTYPE types[] = {VT_UI1, VT_I2, VT_UI2, VT_I1, VT_I4, VT_UI4, VT_I8,
                           VT_UI8, VT_R4, VT_R8,  VT_INT, VT_UINT, VT_DATE, VT_BOOL};
  for (size_t i = 0; i < std::size(made); ++i) EXPECT_EQ(made[i].vt, types[i]) << "row " << i;
  EXPECT_EQ(made[0].bVal, 0xC8);
  EXPECT_EQ(made[1].iVal, -7);
  EXPECT_EQ(made[2].uiVal, 65000);
  EXPECT_EQ(made[3].cVal, 'x');
  EXPECT_EQ(made[4].lVal, -5);
  EXPECT_EQ(made[5].ulVal, 7u);
  EXPECT_EQ(made[6].llVal, LONGLONG{-1} * (LONGLONG{1} << 40));
  EXPECT_EQ(made[7].ullVal, ULONGLONG{1} << 63);
  EXPECT_EQ(made[8].fltVal, 1.5f);
  EXPECT_EQ(made[9].dblVal, 2.25);
  EXPECT_EQ(made[10].lVal, 3);
  EXPECT_EQ(made[11].ulVal, 4u);
  EXPECT_EQ(made[12].dblVal, 5.5);
  EXPECT_EQ(made[13].boolVal, VARIANT_FALSE);

  CComVariant v(u"old");
  v = BYTE{0xC8};
  EXPECT_TRUE(v == made[0]);
  v = u"old";
  v = LONGLONG{-1} * (LONGLONG{1} << 40);
  EXPECT_TRUE(v == made[6]);
  v = u"old";
  v = 1.5f;
  EXPECT_TRUE(v == made[8]);
  v = static_cast<LPCSTR>(nullptr);  // a null text is a null BSTR, not an error
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);
}

}  // namespace
