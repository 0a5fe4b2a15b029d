// The host's service objects: helper objects created by ProgID, the descriptor's matrix, the
// data object over files and memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/QvHostBuild.h"
#include "platform/qvplatform_ext.h"
#include "tests/platform/test_util.h"

using namespace qvhost;

namespace {

// ---- helper objects by ProgID ------------------------------------------------------------------
class HostHelpers : public ::testing::Test {
 protected:
  // The fault plan outlasts a single test, so it is cleared before COM starts and the helper
  // classes are registered. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    Faults().Reset();
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_EQ(RegisterHostHelpers(), S_OK);
  }
  // Undoes SetUp in reverse: the classes are revoked while COM is still up. The test that calls
  // RevokeHostHelpers itself gets here with nothing registered, so a second revoke has to be
  // harmless.
  void TearDown() override {
    RevokeHostHelpers();
    CoUninitialize();
    Faults().Reset();
  }
  // CoCreateInstance by ProgID, as the filters do it.
  template <class Q>
  HRESULT Create(const char* progId, HostRef<Q>& out) {
    CLSID clsid;
    const std::u16string wide = Utf8ToUtf16(progId);
    HRESULT hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(wide.c_str()), &clsid);
    if (FAILED(hr)) return hr;
    // The interface id comes from Q, the type that out holds, so the pointer written through the
    // void** cast is of the type the caller will use it as.
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, __uuidof(Q), reinterpret_cast<void**>(out.put()));
  }
};

TEST_F(HostHelpers, EveryProgIdCreatesANewObjectOfItsInterface) {
  HostRef<IQvAttribute> attribute, attribute2;
  HostRef<IQvLayers> layers;
  HostRef<IQvPenTable> pens;
  HostRef<IQvBlockRefs> refs;
  HostRef<IQvHyperLink> links;
  EXPECT_EQ(Create(QV_PROGID_ATTRIBUTE, attribute), S_OK);
  EXPECT_EQ(Create(QV_PROGID_ATTRIBUTE, attribute2), S_OK);
  EXPECT_EQ(Create(QV_PROGID_LAYERS, layers), S_OK);
  EXPECT_EQ(Create(QV_PROGID_PEN_TABLE, pens), S_OK);
  EXPECT_EQ(Create(QV_PROGID_BLOCK_REFS, refs), S_OK);
  EXPECT_EQ(Create(QV_PROGID_HYPERLINK, links), S_OK);
  ASSERT_TRUE(attribute && attribute2 && layers && pens && refs && links);
  EXPECT_NE(attribute.get(), attribute2.get());
  EXPECT_TRUE(QueryAs<IDispatch>(layers.get()));

  // The registry names the classes both ways.
  const std::string dump = QvRegistryDump(HKEY_CLASSES_ROOT);
  EXPECT_NE(dump.find("KemEngine.QvLayers"), std::string::npos);
  EXPECT_NE(dump.find(GuidText(CLSID_HostQvHyperLink)), std::string::npos);

  // A ProgID's object that the wrong interface is asked of.
  HostRef<IQvLayers> wrong;
  EXPECT_EQ(Create(QV_PROGID_PEN_TABLE, wrong), E_NOINTERFACE);
  EXPECT_FALSE(wrong);
}

TEST_F(HostHelpers, UnregisteredAndFailingCreations) {
  HostRef<IQvAttribute> attribute;
  EXPECT_TRUE(FAILED(Create("KemEngine.QvPalette", attribute)));
  // The fault is tied to one ProgID and leaves the class registered, so creation gives
  // E_OUTOFMEMORY, not a lookup error.
  Faults().FailCreate(QV_PROGID_LAYERS);
  HostRef<IQvLayers> layers;
  EXPECT_EQ(Create(QV_PROGID_LAYERS, layers), E_OUTOFMEMORY);
  EXPECT_FALSE(layers);
  EXPECT_EQ(Create(QV_PROGID_ATTRIBUTE, attribute), S_OK);  // the others still work

  RevokeHostHelpers();
  EXPECT_TRUE(FAILED(Create(QV_PROGID_ATTRIBUTE, attribute)));
  IUnknown* raw = nullptr;
  // Goes by CLSID and so skips the ProgID lookup: the class itself must be gone, not just its name
  // in the registry.
  EXPECT_EQ(CoCreateInstance(CLSID_HostQvAttribute, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&raw)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT).find("KemEngine"), std::string::npos);
}

// Reads an IEnumVARIANT one element at a time, as the save filter does.
std::vector<HostVariant> Drain(IUnknown* enumerator) {
  std::vector<HostVariant> items;
  HostRef<IEnumVARIANT> e = QueryAs<IEnumVARIANT>(enumerator);
  if (!e) return items;
  for (;;) {
    HostVariant v;
    // COM lets the fetched count be null when one element is asked for. The end of the list
    // (S_FALSE) and an error both stop the loop, so a failing enumerator looks like a short list.
    if (e->Next(1, v.put(), nullptr) != S_OK) break;
    items.push_back(v);
  }
  return items;
}

TEST_F(HostHelpers, CollectionsAnswerWhatWasAdded) {
  HostRef<IQvAttribute> map;
  ASSERT_EQ(Create(QV_PROGID_ATTRIBUTE, map), S_OK);
  const qvtest::Bstr five(u"5"), twelve(u"12");
  map->PutAttribute(twelve.p, VarBstr("wall"), 0);
  map->PutAttribute(five.p, VarBstr("door"), 0);
  LONG count = 0;
  EXPECT_EQ(map->AttributeCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  HostRef<IUnknown> names;
  ASSERT_EQ(map->EnumNames(names.put()), S_OK);
  std::vector<HostVariant> listed = Drain(names.get());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(BstrUtf8(listed[0].get().bstrVal), "12");  // put order
  EXPECT_EQ(BstrUtf8(listed[1].get().bstrVal), "5");

  HostRef<IQvLayers> layers;
  ASSERT_EQ(Create(QV_PROGID_LAYERS, layers), S_OK);
  const qvtest::Bstr walls(u"Walls");
  layers->AddLayer(7, walls.p, 3, 1);  // visible as stored: 1, not VARIANT_TRUE
  layers->AddLayer(2, nullptr, 0, VARIANT_FALSE);
  HostRef<IUnknown> keys;
  ASSERT_EQ(layers->EnumLayers(keys.put()), S_OK);
  std::vector<HostVariant> keyList = Drain(keys.get());
  ASSERT_EQ(keyList.size(), 2u);
  EXPECT_EQ(keyList[0].get().lVal, 7);
  BSTR name = nullptr;
  LONG value = 0;
  VARIANT_BOOL visible = 0;
  // Starts at 99 so that the later check for 0 proves the call wrote it. The second GetLayer
  // passes null here, so a caller may leave it out.
  SHORT reserved = 99;
  ASSERT_EQ(layers->GetLayer(7, &name, &value, &visible, &reserved), S_OK);
  EXPECT_EQ(BstrUtf8(name), "Walls");
  EXPECT_EQ(value, 3);
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(reserved, 0);
  SysFreeString(name);
  ASSERT_EQ(layers->GetLayer(2, &name, &value, &visible, nullptr), S_OK);
  EXPECT_EQ(name, nullptr);  // a null name stays null
  EXPECT_EQ(layers->GetLayer(99, &name, &value, &visible, nullptr), E_INVALIDARG);

  HostRef<IQvPenTable> pens;
  ASSERT_EQ(Create(QV_PROGID_PEN_TABLE, pens), S_OK);
  pens->AddPen(4, 10, 0.35, 20);
  LONG a = 0, c = 0;
  double b = 0;
  ASSERT_EQ(pens->GetPen(4, &a, &b, &c), S_OK);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 0.35);
  EXPECT_EQ(c, 20);
  pens->PenCount(&count);
  EXPECT_EQ(count, 1);

  HostRef<IQvHyperLink> links;
  ASSERT_EQ(Create(QV_PROGID_HYPERLINK, links), S_OK);
  const qvtest::Bstr url(u"http://example.invalid/a"), empty(u"");
  // Three links by three ways in: AddLink makes entry 0, AddLinkEx makes entry 1 of kind 1, and
  // AddEx on the host class makes entry 2 of the kind passed first. GetLink reads the first form
  // back and GetLinkEx the second, by position from 0, so 3 is one past the end.
  links->AddLink(url.p, empty.p, 2, 1.0, 2.0, 3.0, 4.0);
  links->AddLinkEx(17, 5, 6, 7, 8, 3, 9, 10, 11, 12);
  HostHyperLink* host = HostObjectAs<HostHyperLink>(links.get());
  host->AddEx(2, 0, {}, 0, {});
  links->LinkCount(&count);
  EXPECT_EQ(count, 3);
  LONG kind = -1, page = -1;
  double v[4] = {};
  EXPECT_EQ(links->GetLinkKind(1, &kind), S_OK);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(links->GetLinkKind(2, &kind), S_OK);
  EXPECT_EQ(kind, 2);
  ASSERT_EQ(links->GetLink(0, &page, &v[0], &v[1], &v[2], &v[3]), S_OK);
  EXPECT_EQ(page, 2);
  EXPECT_EQ(v[3], 4.0);
  BSTR t1 = nullptr, t2 = nullptr;
  ASSERT_EQ(links->GetLinkTexts(0, &t1, &t2), S_OK);
  EXPECT_EQ(BstrUtf8(t1), "http://example.invalid/a");
  SysFreeString(t1);
  SysFreeString(t2);
  ASSERT_EQ(links->GetLinkEx(1, &value, &v[0], &v[1], &v[2], &v[3]), S_OK);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(v[0], 5.0);
  EXPECT_EQ(links->GetLink(3, &page, &v[0], &v[1], &v[2], &v[3]), E_INVALIDARG);
  EXPECT_EQ(links->GetLinkKind(-1, &kind), E_INVALIDARG);
}

// ---- descriptor --------------------------------------------------------------------------------
struct Point {
  LONG x, y;
};
Point Map(HostDescriptor& d, LONG x, LONG y, QV_MATRIX_TYPE type = QV_MATRIX_NORMAL) {
  // Works in place on the by-value copies of x and y and drops the HRESULT, so the case that
  // expects a failure calls TransformPoint2D itself.
  d.TransformPoint2D(type, &x, &y);
  return {x, y};
}

TEST(HostDescriptorMatrix, PreMultipliedOperationsActAfterWhatIsThere) {
  // The placement a reader gives a raster: rotate, then scale, then move.
  HostRef<HostDescriptor> d = MakeHost<HostDescriptor>();
  // Pre-multiplying sets the matrix to operation times matrix. Points are columns, so the newest
  // operation acts last. The origin shows the order: turning and scaling leave (0, 0) alone and
  // the move gives (100, 50); scaling after the move would give (200, 150).
  EXPECT_EQ(d->Rotate(QV_PRE_MULTIPLY, 90.0, 0, 0, 1), S_OK);
  EXPECT_EQ(d->Scale(QV_PRE_MULTIPLY, 2.0, 3.0, 1.0), S_OK);
  EXPECT_EQ(d->Translate(QV_PRE_MULTIPLY, 100.0, 50.0, 0.0), S_OK);
  Point origin = Map(*d, 0, 0);
  EXPECT_EQ(origin.x, 100);
  EXPECT_EQ(origin.y, 50);
  Point p = Map(*d, 10, 0);  // (10,0) turns to (0,10), scales to (0,30), moves to (100,80)
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 80);
  VARIANT_BOOL rotated = 0;
  d->IsRotated(&rotated);
  EXPECT_EQ(rotated, VARIANT_TRUE);

  // Post-multiplied, the operation acts first.
  HostRef<HostDescriptor> pre = MakeHost<HostDescriptor>(), post = MakeHost<HostDescriptor>();
  pre->Translate(QV_PRE_MULTIPLY, 10, 0, 0);
  pre->Scale(QV_PRE_MULTIPLY, 2, 2, 1);
  post->Translate(QV_PRE_MULTIPLY, 10, 0, 0);
  post->Scale(QV_POST_MULTIPLY, 2, 2, 1);
  // Pre-multiplied, the move comes first: (1 + 10) * 2 = 22. Post-multiplied, the scale does: 1 *
  // 2 + 10 = 12.
  EXPECT_EQ(Map(*pre, 1, 0).x, 22);
  EXPECT_EQ(Map(*post, 1, 0).x, 12);
}

TEST(HostDescriptorMatrix, RoundingInverseAndStates) {
  HostRef<HostDescriptor> d = MakeHost<HostDescriptor>();
  VARIANT_BOOL status = 0;
  d->IsIdentity(&status);
  EXPECT_EQ(status, VARIANT_TRUE);
  d->Scale(QV_PRE_MULTIPLY, 0.5, -0.5, 1);
  d->IsRotated(&status);
  EXPECT_EQ(status, VARIANT_FALSE);  // a mirrored axis is no rotation
  Point p = Map(*d, 5, 5);          // (2.5, -2.5): halves away from zero
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, -3);
  d->Translate(QV_PRE_MULTIPLY, 7, 9, 0);
  Point back = Map(*d, 17, 4, QV_MATRIX_INVERSE);  // ((17-7)*2, (4-9)*-2)
  EXPECT_EQ(back.x, 20);
  EXPECT_EQ(back.y, 10);

  double m[16];
  // An entry is m[4 * row + column]: 0 and 5 are the x and y scales, 3 and 7 the move. The move
  // was made after the scale, so it is stored unscaled as 7 and 9.
  ASSERT_EQ(d->GetMatrix(QV_MATRIX_NORMAL, m), S_OK);
  EXPECT_EQ(m[0], 0.5);
  EXPECT_EQ(m[3], 7.0);  // row order: the translation ends the first three rows
  EXPECT_EQ(m[7], 9.0);
  EXPECT_EQ(m[5], -0.5);
  HostRef<HostDescriptor> copy = MakeHost<HostDescriptor>();
  ASSERT_EQ(copy->SetMatrix(QV_MATRIX_NORMAL, m), S_OK);
  EXPECT_EQ(Map(*copy, 5, 5).x, Map(*d, 5, 5).x);

  // Push saves the matrix so that the zero scale can be undone. With that scale all points land in
  // one place, so there is no inverse; Pop brings the old matrix back and (17, 4) maps to x = 20
  // again.
  d->Push(0);
  d->Scale(QV_PRE_MULTIPLY, 0, 0, 0);
  LONG x = 1, y = 1;
  EXPECT_EQ(d->TransformPoint2D(QV_MATRIX_INVERSE, &x, &y), E_FAIL);  // singular
  d->Pop(0);
  EXPECT_EQ(Map(*d, 17, 4, QV_MATRIX_INVERSE).x, 20);
  EXPECT_EQ(d->Pop(0), E_FAIL);  // the stack is empty again
  d->LoadIdentity();
  d->IsIdentity(&status);
  EXPECT_EQ(status, VARIANT_TRUE);

  // A half turn gives x and y scales of -1 with off-diagonal terms of about zero, much like a
  // mirror. IsRotated has to tell the two apart: one negated axis, as above, is a mirror, two are
  // a turn.
  d->Rotate(QV_PRE_MULTIPLY, 180, 0, 0, 1);
  d->IsRotated(&status);
  EXPECT_EQ(status, VARIANT_TRUE);  // a half turn is a rotation
  EXPECT_EQ(d->Rotate(QV_PRE_MULTIPLY, 30, 0, 0, 0), E_INVALIDARG);  // no axis
}

TEST(HostDescriptorMatrix, RectanglesPointListsAndLengths) {
  HostRef<HostDescriptor> d = MakeHost<HostDescriptor>();
  d->Rotate(QV_PRE_MULTIPLY, 90, 0, 0, 1);
  tagRECT r{0, 0, 10, 20};
  // A quarter turn takes (x, y) to (-y, x), so the corners land on (0, 0), (0, 10), (-20, 0) and
  // (-20, 10). left and top are again the smaller values.
  ASSERT_EQ(d->TransformRect(QV_MATRIX_NORMAL, &r), S_OK);  // the bounding box of the turned corners
  EXPECT_EQ(r.left, -20);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 10);

  LONG points[4] = {1, 0, 0, 1};
  // The count is in points, so 2 covers all four numbers: (1, 0) goes to (0, 1) and (0, 1) to (-1,
  // 0).
  ASSERT_EQ(d->TransformPoints2D(QV_MATRIX_NORMAL, 2, points), S_OK);
  EXPECT_EQ(points[0], 0);
  EXPECT_EQ(points[1], 1);
  EXPECT_EQ(points[2], -1);
  EXPECT_EQ(points[3], 0);
  EXPECT_EQ(d->TransformPoints2D(QV_MATRIX_NORMAL, -1, points), E_INVALIDARG);
  EXPECT_EQ(d->TransformPoints2D(QV_MATRIX_NORMAL, 1, nullptr), E_POINTER);

  d->Scale(QV_PRE_MULTIPLY, 3, 3, 3);
  d->Translate(QV_PRE_MULTIPLY, 5, 5, 5);  // moves points, not lengths
  double length = 0;
  ASSERT_EQ(d->GetTransformedLength(QV_MATRIX_NORMAL, 3, 4, 0, &length), S_OK);
  EXPECT_DOUBLE_EQ(length, 15.0);
  double x = 1, y = 0, z = 0;
  d->TransformPoint3D(QV_MATRIX_NORMAL, &x, &y, &z);
  // (1, 0, 0) turns to (0, 1, 0), scales to (0, 3, 0) and moves to (5, 8, 5). The cosine of 90
  // degrees does not come out as exactly zero in floating point, hence the tolerant comparison.
  EXPECT_DOUBLE_EQ(x, 5.0);
  EXPECT_DOUBLE_EQ(y, 8.0);
  EXPECT_DOUBLE_EQ(z, 5.0);
}

TEST(HostDescriptorMatrix, BothInterfacesReadOneAttributeList) {
  HostRef<HostDescriptor> d = MakeHost<HostDescriptor>();
  HostRef<IQvDescriptor> dispatchStyle = QueryAs<IQvDescriptor>(static_cast<IQvDescriptorNative*>(d.get()));
  ASSERT_TRUE(dispatchStyle);
  const qvtest::Bstr name(u"TransparentColor");
  EXPECT_EQ(d->PutAttribute(name.p, VarI4(0xFFFFFF), 2), S_OK);
  HostVariant value;
  ASSERT_EQ(dispatchStyle->GetAttribute(name.p, nullptr, value.put()), S_OK);
  EXPECT_EQ(value.get().lVal, 0xFFFFFF);
  // One entry after a put and a get: the write is recorded, with the attribute's name as its text,
  // and the read is not.
  ASSERT_EQ(d->Calls().size(), 1u);
  EXPECT_EQ(d->Calls()[0].method, "PutAttribute");
  EXPECT_EQ(d->Calls()[0].text, "TransparentColor");
}

// ---- data object -------------------------------------------------------------------------------
std::string TempPath(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string("qvhost_") + stem + "_" + std::to_string(::getpid())))
      .string();
}

TEST(HostDataObjectFile, WritesThenReadsAFileWithItsNameAndSize) {
  const std::string path = TempPath("data");
  const char text[] = "QVCONTENTSTREAM and more";
  {
    // The inner block lets go of the stream, storage and writer before the file is opened for
    // reading. sizeof text counts the closing zero, so 25 bytes are written, and that zero is what
    // lets the read-back buffer be compared as a string.
    HostRef<HostDataObject> out = HostDataObject::CreateWrite(path);
    ASSERT_TRUE(out);
    HostRef<IUnknown> storage;
    ASSERT_EQ(out->get_Storage(storage.put()), S_OK);
    HostRef<IStream> stream = QueryAs<IStream>(storage.get());
    ASSERT_TRUE(stream);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(text, sizeof text, &written), S_OK);
    EXPECT_EQ(written, sizeof text);
  }
  HRESULT hr = S_OK;
  HostRef<HostDataObject> in = HostDataObject::OpenRead(path, &hr);
  ASSERT_TRUE(in) << HResultText(hr);
  LONG low = 0, high = -1, time = 0;
  EXPECT_EQ(in->get_FileSize(VARIANT_FALSE, &low), S_OK);
  // The flag picks the half of the size: VARIANT_FALSE the low one, VARIANT_TRUE the high one,
  // which is 0 for 25 bytes. high starts at -1, so the 0 has to be written by the call.
  EXPECT_EQ(in->get_FileSize(VARIANT_TRUE, &high), S_OK);
  EXPECT_EQ(low, static_cast<LONG>(sizeof text));
  EXPECT_EQ(high, 0);
  EXPECT_EQ(in->get_LastWriteTime(VARIANT_TRUE, &time), S_OK);
  EXPECT_NE(time, 0);
  BSTR name = nullptr;
  ASSERT_EQ(in->get_StorageName(&name), S_OK);
  EXPECT_EQ(BstrUtf8(name), path);
  SysFreeString(name);
  QV_STORAGE_TYPE type = QV_STORAGE_NONE;
  QV_STORAGE_SCHEME scheme = QV_STORAGE_SCHEME_UNKNOWN;
  in->get_StorageType(&type);
  in->get_StorageScheme(&scheme);
  EXPECT_EQ(type, QV_STORAGE_STREAM);
  EXPECT_EQ(scheme, QV_STORAGE_SCHEME_FILE);

  HostRef<IUnknown> storage;
  ASSERT_EQ(in->get_Storage(storage.put()), S_OK);
  HostRef<IStream> stream = QueryAs<IStream>(storage.get());
  char back[sizeof text] = {};
  ULONG read = 0;
  ASSERT_EQ(stream->Read(back, sizeof back, &read), S_OK);
  EXPECT_EQ(read, sizeof text);
  EXPECT_STREQ(back, text);
  stream.reset();
  storage.reset();
  // The test's references to the file are all dropped before it is removed. The next OpenRead then
  // finds no file and has to give a null object and a failing hr.
  in.reset();
  std::remove(path.c_str());

  EXPECT_FALSE(HostDataObject::OpenRead(path, &hr));
  EXPECT_TRUE(FAILED(hr));
}

TEST(HostDataObjectMemory, HoldsWhatIsWrittenAndRefusesWithoutStorage) {
  HostRef<HostDataObject> d = HostDataObject::OverMemory();
  HostRef<IUnknown> storage;
  ASSERT_EQ(d->get_Storage(storage.put()), S_OK);
  HostRef<IStream> stream = QueryAs<IStream>(storage.get());
  ASSERT_TRUE(stream);
  stream->Write("EOS", 3, nullptr);
  LARGE_INTEGER move;
  // Bytes 0 to 2 are filled, so writing at 5 leaves 3 and 4 as the gap and makes the size 6.
  move.QuadPart = 5;
  stream->Seek(move, STREAM_SEEK_SET, nullptr);
  stream->Write("!", 1, nullptr);  // past the end: the gap is zero-filled
  EXPECT_EQ(d->MemoryBytes(), (std::vector<uint8_t>{'E', 'O', 'S', 0, 0, '!'}));
  STATSTG st;
  // STATFLAG_DEFAULT asks for the name too, so a null pwcsName is an answer and not a skipped
  // field, and there is no name to free.
  ASSERT_EQ(stream->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(st.pwcsName, nullptr);  // a memory stream has no name
  EXPECT_EQ(st.cbSize.QuadPart, 6u);

  // A storage that is no stream, and no storage at all.
  HostRef<HostDocument> notAStream = HostDocument::Create();
  HostRef<HostDataObject> odd = HostDataObject::OverStorage(notAStream->Identity());
  ASSERT_EQ(odd->get_Storage(storage.put()), S_OK);
  EXPECT_FALSE(QueryAs<IStream>(storage.get()));
  odd->ResetStorage();
  // storage held the document until now; the failing call must leave it null, not stale.
  EXPECT_EQ(odd->get_Storage(storage.put()), E_FAIL);
  EXPECT_FALSE(storage);
}

}  // namespace
