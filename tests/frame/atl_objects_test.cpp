// The ATL subset's COM objects in process: the table-driven QueryInterface, the object templates
// and the module locks they hold, the class factory's aggregation rules, the connection point and
// the event proxy, enumerators, and the module's registration rules.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame/QvFilter_Content.h"
#include "frame/QvFilter_ContentCP.h"
#include "platform/atl.h"
#include "platform/qvplatform_ext.h"
#include "tests/platform/test_util.h"

using qvtest::Answer;
using qvtest::Outer;

namespace {

// ---- test objects -------------------------------------------------------------------------------

// An object with three interfaces; the identity is its IQvFilter2 (through IQvFilter).
class CTestObject : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CTestObject>,
                    public IQvFilter2,
                    public IQvFilterSave,
                    public ISupportErrorInfoImpl<&IID_IQvFilter> {
 public:
  static int s_live;
  CTestObject() { ++s_live; }
  ~CTestObject() { --s_live; }
  DECLARE_NO_REGISTRY()

  BEGIN_COM_MAP(CTestObject)
  COM_INTERFACE_ENTRY(IQvFilter)
  COM_INTERFACE_ENTRY(IQvFilter2)
  COM_INTERFACE_ENTRY(IQvFilterSave)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  HRESULT STDMETHODCALLTYPE OpenDocument(IQvDataObject*, IQvDocument*, IQvFilters*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetNode(VARIANT, VARIANT_BOOL, IDispatch**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNodeEx(IUnknown*, VARIANT, VARIANT_BOOL, IDispatch**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocument(IQvDataObject*, IQvDescriptorNative*, IUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CloseDocument() override { return S_OK; }
};
int CTestObject::s_live = 0;

// An event source like the read filter: a container with the _IQvFilterEvents connection point.
class CTestSource : public CComObjectRootEx<CComSingleThreadModel>,
                    public IConnectionPointContainerImpl<CTestSource>,
                    public CProxy_IQvFilterEvents<CTestSource> {
 public:
  BEGIN_COM_MAP(CTestSource)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CTestSource)
  CONNECTION_POINT_ENTRY(IID__IQvFilterEvents)
  END_CONNECTION_POINT_MAP()
};

// A reference-counted sink that records the events it gets and can act during Progress.
class TestSink : public _IQvFilterEvents {
 public:
  explicit TestSink(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
  virtual ~TestSink() { ++s_destroyed; }
  static int s_destroyed;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Answer(static_cast<_IQvFilterEvents*>(this),
                  riid == IID_IUnknown || (riid == IID__IQvFilterEvents && m_answersEvents), ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_ref;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Progress(LONG Progress, VARIANT_BOOL* Abort) override {
    m_log->push_back(m_name + ":" + std::to_string(Progress) + ":" + std::to_string(*Abort));
    if (onProgress) onProgress();
    *Abort = abortAnswer;
    return result;
  }
  HRESULT STDMETHODCALLTYPE FontPath(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XrefPath(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE XrefPathEx(BSTR*, BSTR, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Password(BSTR* Password) override {
    CComBSTR seen(*Password);
    m_log->push_back(m_name + ":" + std::string(CW2A(seen.m_str ? seen.m_str : u"")));
    if (passwordAnswer) {
      ::SysFreeString(*Password);
      *Password = ::SysAllocString(passwordAnswer);
    }
    return result;
  }

  ULONG m_ref = 0;
  bool m_answersEvents = true;
  HRESULT result = S_OK;
  VARIANT_BOOL abortAnswer = VARIANT_FALSE;
  const OLECHAR* passwordAnswer = nullptr;
  std::function<void()> onProgress;

 private:
  std::vector<std::string>* m_log;
  std::string m_name;
};
int TestSink::s_destroyed = 0;

CComPtr<IConnectionPoint> FindPoint(IUnknown* source) {
  CComQIPtr<IConnectionPointContainer> cpc(source);
  CComPtr<IConnectionPoint> cp;
  if (cpc) cpc->FindConnectionPoint(IID__IQvFilterEvents, &cp);
  return cp;
}

struct SourceFixture : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(CComObject<CTestSource>::CreateInstance(&source), S_OK);
    holder = static_cast<IConnectionPointContainer*>(source);
    cp = FindPoint(holder);
    ASSERT_TRUE(cp);
  }
  // A new sink, advised; the connection holds the only reference.
  TestSink* Advise(const char* name, DWORD* cookie) {
    TestSink* s = new TestSink(&log, name);
    s->AddRef();
    EXPECT_EQ(cp->Advise(s, cookie), S_OK);
    s->Release();
    return s;
  }
  std::vector<std::string> log;  // first, so that it outlives the sinks
  CComObject<CTestSource>* source = nullptr;
  CComPtr<IConnectionPointContainer> holder;
  CComPtr<IConnectionPoint> cp;
};

// ---- the COM map -----------------------------------------------------------------------------------

TEST(AtlComMap, IdentityAndRefusals) {
  CComObject<CTestObject>* p = nullptr;
  ASSERT_EQ(CComObject<CTestObject>::CreateInstance(&p), S_OK);
  CComPtr<IUnknown> unk;
  ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(unk.p, static_cast<IUnknown*>(static_cast<IQvFilter*>(p)));  // the first entry

  const IID* answered[] = {&IID_IQvFilter, &IID_IQvFilter2, &IID_IQvFilterSave, &IID_ISupportErrorInfo};
  for (const IID* iid : answered) {
    IUnknown* itf = nullptr;
    ASSERT_EQ(unk->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
    IUnknown* back = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, unk.p);  // one identity from every interface
    back->Release();
    itf->Release();
  }
  for (const IID* iid : {&IID_IDispatch, &IID_IConnectionPoint, &IID_IProvideClassInfo, &IID__IQvFilterEvents}) {
    void* itf = reinterpret_cast<void*>(1);
    EXPECT_EQ(unk->QueryInterface(*iid, &itf), E_NOINTERFACE);
    EXPECT_EQ(itf, nullptr);
  }
  EXPECT_EQ(unk->QueryInterface(IID_IQvFilter, nullptr), E_POINTER);

  CComQIPtr<ISupportErrorInfo> sei(unk);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IQvFilter), S_OK);
  EXPECT_EQ(sei->InterfaceSupportsErrorInfo(IID_IQvFilter2), S_FALSE);
}

// ---- lifetimes and module locks ------------------------------------------------------------------------

TEST(AtlObjects, PlainObjectHoldsAModuleLockForItsLife) {
  LONG base = _Module.GetLockCount();
  CComObject<CTestObject>* p = nullptr;
  ASSERT_EQ(CComObject<CTestObject>::CreateInstance(&p), S_OK);
  EXPECT_EQ(p->m_dwRef, 0);  // the creator hands over an object without references
  EXPECT_EQ(_Module.GetLockCount(), base + 1);
  p->AddRef();
  p->AddRef();
  EXPECT_EQ(p->Release(), 1u);
  EXPECT_EQ(CTestObject::s_live, 1);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(CTestObject::s_live, 0);
  EXPECT_EQ(_Module.GetLockCount(), base);
}

TEST(AtlObjects, CachedClassObjectLocksOnlyForFurtherReferences) {
  LONG base = _Module.GetLockCount();
  IUnknown* cf = nullptr;
  ASSERT_EQ(CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance(
                reinterpret_cast<void*>(&CTestObject::_CreatorClass::CreateInstance), IID_IUnknown,
                reinterpret_cast<void**>(&cf)),
            S_OK);
  EXPECT_EQ(_Module.GetLockCount(), base);  // the cache's own reference
  cf->AddRef();
  EXPECT_EQ(_Module.GetLockCount(), base + 1);  // 1 -> 2
  cf->AddRef();
  EXPECT_EQ(_Module.GetLockCount(), base + 1);
  cf->Release();
  EXPECT_EQ(_Module.GetLockCount(), base + 1);
  cf->Release();
  EXPECT_EQ(_Module.GetLockCount(), base);  // 2 -> 1
  cf->Release();
}

TEST(AtlObjects, ClassFactoryCreationAndAggregationRules) {
  IClassFactory* cf = nullptr;
  ASSERT_EQ(CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance(
                reinterpret_cast<void*>(&CTestObject::_CreatorClass::CreateInstance), IID_IClassFactory,
                reinterpret_cast<void**>(&cf)),
            S_OK);
  LONG base = _Module.GetLockCount();

  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IQvFilter, nullptr), E_POINTER);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(cf->CreateInstance(nullptr, IID_IDispatch, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CTestObject::s_live, 0);  // the object that did not answer is gone again

  IQvFilter* a = nullptr;
  IQvFilter* b = nullptr;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IQvFilter, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IQvFilter, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_NE(a, b);  // every call makes a new object
  a->Release();
  b->Release();

  Outer outer;
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(cf->CreateInstance(&outer, IID_IQvFilter, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
  EXPECT_EQ(_Module.GetLockCount(), base + 1);  // the aggregated object holds a lock too
  // The inner interfaces delegate their IUnknown to the outer object.
  IQvFilter* viaInner = nullptr;
  ASSERT_EQ(outer.inner->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&viaInner)), S_OK);
  EXPECT_EQ(outer.ref, 2u);
  IUnknown* id = nullptr;
  ASSERT_EQ(viaInner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id)), S_OK);
  EXPECT_EQ(id, &outer);
  EXPECT_EQ(viaInner->OpenDocument(nullptr, nullptr, nullptr), S_OK);
  id->Release();
  viaInner->Release();
  EXPECT_EQ(outer.ref, 1u);
  EXPECT_EQ(outer.inner->Release(), 0u);
  EXPECT_EQ(CTestObject::s_live, 0);
  EXPECT_EQ(_Module.GetLockCount(), base);

  EXPECT_EQ(cf->LockServer(TRUE), S_OK);
  EXPECT_EQ(_Module.GetLockCount(), base + 1);
  EXPECT_EQ(cf->LockServer(FALSE), S_OK);
  EXPECT_EQ(_Module.GetLockCount(), base);
  cf->Release();
}

// ---- connection point and event proxy ------------------------------------------------------------------

TEST_F(SourceFixture, PointIdentityAndContainer) {
  CComPtr<IConnectionPoint> other;
  EXPECT_EQ(holder->FindConnectionPoint(IID_IQvFilter, &other), CONNECT_E_NOCONNECTION);
  EXPECT_FALSE(other);
  EXPECT_EQ(holder->FindConnectionPoint(IID__IQvFilterEvents, nullptr), E_POINTER);

  IID iid = IID_NULL;
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, IID__IQvFilterEvents);
  CComPtr<IConnectionPointContainer> back;
  EXPECT_EQ(cp->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.p, holder.p);
  // The connection point is an object of its own: it answers IUnknown and IConnectionPoint with
  // itself and nothing of the container's.
  CComPtr<IUnknown> cpUnk;
  EXPECT_EQ(cp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&cpUnk)), S_OK);
  EXPECT_EQ(static_cast<void*>(cpUnk.p), static_cast<void*>(cp.p));
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(cp->QueryInterface(IID_IConnectionPointContainer, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(holder->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* got[2] = {nullptr, nullptr};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0], cp.p);
  got[0]->Release();

  // The connection point keeps its container alive.
  CComPtr<IConnectionPoint> keep = cp;
  back.Release();
  cpUnk.Release();
  points.Release();
  cp.Release();
  holder.Release();
  EXPECT_EQ(keep->GetConnectionInterface(&iid), S_OK);
}

TEST_F(SourceFixture, AdviseAndUnadviseResults) {
  DWORD cookie = 7;
  EXPECT_EQ(cp->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  TestSink* mute = new TestSink(&log, "mute");
  mute->m_answersEvents = false;
  mute->AddRef();
  EXPECT_EQ(cp->Advise(mute, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cp->Advise(mute, nullptr), E_POINTER);
  mute->Release();

  DWORD c1 = 0, c2 = 0;
  Advise("a", &c1);
  Advise("b", &c2);
  EXPECT_NE(c1, 0u);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(cp->Unadvise(0), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp->Unadvise(c1 + c2 + 100), CONNECT_E_NOCONNECTION);

  CComPtr<IEnumConnections> conns;
  ASSERT_EQ(cp->EnumConnections(&conns), S_OK);
  CONNECTDATA cd[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(conns->Next(3, cd, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(cd[0].dwCookie, c1);
  EXPECT_EQ(cd[1].dwCookie, c2);
  for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
  conns.Release();  // the enumerator held its own references

  int before = TestSink::s_destroyed;
  EXPECT_EQ(cp->Unadvise(c1), S_OK);
  EXPECT_EQ(TestSink::s_destroyed, before + 1);  // the connection held the last reference
  EXPECT_EQ(cp->Unadvise(c1), CONNECT_E_NOCONNECTION);
  DWORD c3 = 0;
  Advise("c", &c3);
  EXPECT_NE(c3, c1);  // a cookie is never handed out twice
  VARIANT_BOOL abort;
  source->Fire_Progress(5, &abort);
  // Events go to the positions of the list in order; c took the position a left free.
  EXPECT_EQ(log, (std::vector<std::string>{"c:5:0", "b:5:0"}));
}

TEST_F(SourceFixture, ProgressReachesEverySinkInOrder) {
  VARIANT_BOOL abort = VARIANT_TRUE;
  EXPECT_EQ(source->Fire_Progress(1, &abort), S_OK);  // no sink
  EXPECT_EQ(abort, VARIANT_FALSE);
  EXPECT_EQ(source->Fire_Progress(1, nullptr), E_POINTER);

  DWORD c = 0;
  TestSink* a = Advise("a", &c);
  TestSink* b = Advise("b", &c);
  a->abortAnswer = VARIANT_TRUE;
  a->result = E_FAIL;
  EXPECT_EQ(source->Fire_Progress(40, &abort), S_OK);  // the last sink's answer
  // Each sink sees what the sink before it left in *Abort; the last one writes the answer.
  EXPECT_EQ(log, (std::vector<std::string>{"a:40:0", "b:40:-1"}));
  EXPECT_EQ(abort, VARIANT_FALSE);
  b->result = S_FALSE;
  b->abortAnswer = 1;  // not VARIANT_TRUE: callers treat it as no abort
  EXPECT_EQ(source->Fire_Progress(41, &abort), S_FALSE);
  EXPECT_EQ(abort, 1);
}

TEST_F(SourceFixture, SinksMayUnadviseDuringAFire) {
  DWORD ca = 0, cb = 0, cc = 0, cd = 0;
  TestSink* a = Advise("a", &ca);
  TestSink* b = Advise("b", &cb);
  Advise("c", &cc);
  TestSink* d = Advise("d", &cd);
  // a removes itself (the connection holds its only reference), b removes c (not yet called),
  // d adds a new sink.
  a->onProgress = [&] { EXPECT_EQ(cp->Unadvise(ca), S_OK); };
  b->onProgress = [&] { EXPECT_EQ(cp->Unadvise(cc), S_OK); };
  DWORD ce = 0;
  d->onProgress = [&] {
    if (ce == 0) Advise("e", &ce);
  };
  VARIANT_BOOL abort;
  EXPECT_EQ(source->Fire_Progress(1, &abort), S_OK);
  // The new sink takes a free slot (a's) before the current position: it is called from the
  // next event on.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1:0", "b:1:0", "d:1:0"}));
  log.clear();
  b->onProgress = nullptr;
  EXPECT_EQ(source->Fire_Progress(2, &abort), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"e:2:0", "b:2:0", "d:2:0"}));
}

TEST_F(SourceFixture, ManySinksGrowTheList) {
  std::vector<DWORD> cookies(20);
  for (size_t i = 0; i < cookies.size(); ++i) Advise(std::to_string(i).c_str(), &cookies[i]);
  VARIANT_BOOL abort;
  EXPECT_EQ(source->Fire_Progress(3, &abort), S_OK);
  ASSERT_EQ(log.size(), 20u);
  EXPECT_EQ(log.front(), "0:3:0");
  EXPECT_EQ(log.back(), "19:3:0");
  // Destroying the source releases the sinks still advised.
  int before = TestSink::s_destroyed;
  cp.Release();
  holder.Release();
  EXPECT_EQ(TestSink::s_destroyed, before + 20);
}

TEST_F(SourceFixture, PasswordPassesTheAnswerAlong) {
  BSTR password = ::SysAllocString(u"");
  EXPECT_EQ(source->Fire_Password(&password), S_OK);  // no sink: the text is left as it was
  EXPECT_EQ(::SysStringLen(password), 0u);
  EXPECT_EQ(source->Fire_Password(nullptr), E_POINTER);

  DWORD c = 0;
  TestSink* a = Advise("a", &c);
  TestSink* b = Advise("b", &c);
  a->passwordAnswer = u"s\u00e9same";
  b->result = E_ABORT;
  EXPECT_EQ(source->Fire_Password(&password), E_ABORT);
  EXPECT_EQ(log, (std::vector<std::string>{"a:", "b:s\xc3\xa9same"}));
  EXPECT_EQ(CComBSTR(password), CComBSTR(u"s\u00e9same"));
  ::SysFreeString(password);
}

// ---- enumerators ---------------------------------------------------------------------------------------

TEST(AtlEnum, NextSkipResetClone) {
  typedef CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>> Enum;
  Enum* e = nullptr;
  ASSERT_EQ(Enum::CreateInstance(&e), S_OK);
  VARIANT items[3];
  items[0].vt = VT_BSTR;
  items[0].bstrVal = ::SysAllocString(u"one");
  items[1].vt = VT_I4;
  items[1].lVal = 2;
  items[2].vt = VT_R8;
  items[2].dblVal = 3.5;
  ASSERT_EQ(e->Init(items, items + 3, nullptr, AtlFlagCopy), S_OK);
  CComPtr<IEnumVARIANT> en;
  ASSERT_EQ(e->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&en)), S_OK);
  for (VARIANT& v : items) ::VariantClear(&v);  // the enumerator holds its own copy

  VARIANT v[2];
  ULONG n = 0;
  EXPECT_EQ(en->Next(2, v, nullptr), E_POINTER);  // more than one item needs the count
  ASSERT_EQ(en->Next(1, v, &n), S_OK);
  EXPECT_EQ(v[0].vt, VT_BSTR);
  EXPECT_EQ(CComBSTR(v[0].bstrVal), CComBSTR(u"one"));
  ::VariantClear(&v[0]);

  CComPtr<IEnumVARIANT> clone;
  ASSERT_EQ(en->Clone(&clone), S_OK);
  EXPECT_EQ(en->Skip(5), S_FALSE);
  EXPECT_EQ(en->Next(1, v, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  // The clone keeps the position it was made at, and its data, after the original is gone.
  en.Release();
  ASSERT_EQ(clone->Next(2, v, &n), S_OK);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(v[0].vt, VT_I4);
  EXPECT_EQ(v[0].lVal, 2);
  EXPECT_EQ(v[1].dblVal, 3.5);
  ::VariantClear(&v[0]);
  ::VariantClear(&v[1]);
  EXPECT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(clone->Skip(3), S_OK);
}

// ---- registration rules of the module ------------------------------------------------------------------

HRESULT g_rowResult[2];
int g_rowCalls[2][2];  // [row][register]

HRESULT RunRow(int row, BOOL bRegister) {
  ++g_rowCalls[row][bRegister ? 1 : 0];
  static const char16_t* const scripts[2] = {
      u"HKCR { Row1.Key = s 'one' { CLSID = s '{1}' } }",
      u"HKCR { Row2.Key = s 'two' }",
  };
  CRegObject ro;
  HRESULT hr = bRegister ? ro.StringRegister(scripts[row]) : ro.StringUnregister(scripts[row]);
  return FAILED(g_rowResult[row]) ? g_rowResult[row] : hr;
}
HRESULT WINAPI Row1(BOOL bRegister) { return RunRow(0, bRegister); }
HRESULT WINAPI Row2(BOOL bRegister) { return RunRow(1, bRegister); }

_ATL_OBJMAP_ENTRY g_map[] = {
    {&CLSID_QvSaveStructure, &Row1, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {&CLSID_QvSaveMetaData, &Row2, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
};

struct RegistrationRules : ::testing::Test {
  void SetUp() override {
    QvRegistryReset();
    g_rowResult[0] = g_rowResult[1] = S_OK;
    std::memset(g_rowCalls, 0, sizeof(g_rowCalls));
    module.Init(g_map, nullptr);
  }
  void TearDown() override {
    module.Term();
    QvRegistryReset();
  }
  CComModule module{};
};

TEST_F(RegistrationRules, AFailingRowRemovesWhatWasWritten) {
  g_rowResult[1] = E_ACCESSDENIED;
  EXPECT_EQ(module.RegisterServer(FALSE), E_ACCESSDENIED);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), "");
  EXPECT_EQ(g_rowCalls[0][0], 1);  // row 1 was removed again
  EXPECT_EQ(g_rowCalls[1][0], 1);  // and the failing row's partial writes
}

TEST_F(RegistrationRules, RemovalGoesOnOverEveryRowAndAnswersTheFirstFailure) {
  ASSERT_EQ(module.RegisterServer(FALSE), S_OK);
  EXPECT_NE(QvRegistryDump(HKEY_CLASSES_ROOT), "");
  g_rowResult[0] = E_ACCESSDENIED;
  EXPECT_EQ(module.UnregisterServer(FALSE), E_ACCESSDENIED);
  EXPECT_EQ(g_rowCalls[1][0], 1);
  g_rowResult[0] = S_OK;
  EXPECT_EQ(module.UnregisterServer(FALSE), S_OK);  // already absent is not a failure
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), "");
}

TEST_F(RegistrationRules, OneRowByClassId) {
  ASSERT_EQ(module.RegisterServer(FALSE, &CLSID_QvSaveMetaData), S_OK);
  EXPECT_EQ(g_rowCalls[0][1], 0);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), "Row2.Key\n  @ = REG_SZ \"two\"\n");
}

}  // namespace
