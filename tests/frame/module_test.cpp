// The COM server module QvFilter_Content loaded as a host loads it: entry points, class objects,
// creation through the registry, aggregation, COM identity, the read filter's connection point,
// lock accounting, self-registration and the type library.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/QvFilter_Content.h"
#include "host/QvHostBuild.h"
#include "platform/atl.h"
#include "platform/qvplatform_ext.h"
#include "tests/platform/test_util.h"

using qvtest::Answer;
using qvtest::Outer;

namespace {

// GetProcAddress gives back an untyped address, so these pointer types must repeat the exported
// signatures and their calling convention exactly. The compiler can't check the casts made in
// SetUp against the module.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* PlainFn)();

// An id that the module must refuse. ClassObjects passes it to DllGetClassObject next to real ids
// that have no class object either.
const GUID kUnknownClass = qvplatform::GuidLiteral("0BADF00D-0000-4000-8000-000000000001");

// Opened in binary mode so that the text can be compared byte for byte with a resource, line ends
// included. A file that can't be opened gives an empty string, which then fails the comparison in
// the Resources test.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The default value (or the named value) of a key, "" when absent.
std::string ValueOf(HKEY root, const std::string& path, const char* name = nullptr) {
  // A missing key and a missing, oversized or non-string value give two different markers, so a
  // failed EXPECT_EQ shows which of them happened. Passing a null name reads the key's default
  // value.
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  DWORD cb = sizeof(buf), type = 0;
  LSTATUS ls = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
  RegCloseKey(h);
  if (ls != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
  return std::string(buf);
}

// Opening a key never creates it, so asking leaves the registry as it was and later dumps don't
// change.
bool KeyExists(HKEY root, const std::string& path) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The dump of one key's subtree.
std::string DumpKey(HKEY root, const std::string& path) {
  // An existing key with nothing in it dumps as an empty string, while a missing key gives the
  // marker. The unregistration test relies on that difference to prove that CLSID is still there
  // but empty.
  HKEY h = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  std::string s = QvRegistryDump(h);
  RegCloseKey(h);
  return s;
}

// A null value name writes the key's default value. The ASSERT macros return from this helper
// only; the calling test goes on after a failure here.
void Put(HKEY root, const char* path, const char* value, const char* data) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
  // The stored size of a REG_SZ includes its terminating zero, hence the added one: "1" is written
  // as two bytes.
  ASSERT_EQ(RegSetValueExA(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                           static_cast<DWORD>(strlen(data) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// A sink of the read filter's events.
class Sink : public _IQvFilterEvents {
 public:
  // The answer for the event interface depends on the events flag. With the flag off the sink
  // still has an identity but can't be used as an event sink, which is the case Advise has to
  // refuse.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return Answer(static_cast<_IQvFilterEvents*>(this),
                  riid == IID_IUnknown || (riid == IID__IQvFilterEvents && events), ppv);
  }
  // The count is only recorded and reaching zero deletes nothing, because the tests keep sinks on
  // the stack. Reading ref afterwards shows how many references the connection point holds.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++ref; }
  ULONG STDMETHODCALLTYPE Release() override { return --ref; }
  HRESULT STDMETHODCALLTYPE Progress(LONG, VARIANT_BOOL*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FontPath(BSTR*, LONG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE XrefPath(BSTR*, LONG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE XrefPathEx(BSTR*, BSTR, LONG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Password(BSTR*) override { return S_OK; }
  // Starts at one for the test's own reference, so a value of 2 means that one other party holds
  // the sink.
  ULONG ref = 1;
  bool events = true;
};

// Each test gets an empty registry and a freshly loaded module. Locals of a test body are
// destroyed before TearDown runs, so their interface pointers are released while the module's code
// is still mapped.
class ModuleTest : public ::testing::Test {
 protected:
  explicit ModuleTest(const char* path = QV_FILTER_MODULE) : m_path(path) {}

  void SetUp() override {
    QvRegistryReset();
    // CoInitialize answers S_FALSE when COM is already initialised on the thread. That still
    // counts as success and still needs its CoUninitialize, so the check is for SUCCEEDED and not
    // for S_OK.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    m_module = LoadLibraryA(m_path);
    ASSERT_NE(m_module, nullptr) << QvLastModuleLoadError();
    getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(m_module, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<PlainFn>(GetProcAddress(m_module, "DllCanUnloadNow"));
    registerServer = reinterpret_cast<PlainFn>(GetProcAddress(m_module, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<PlainFn>(GetProcAddress(m_module, "DllUnregisterServer"));
    ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    // Registration writes the module's full path, so the expected registry text is built from this
    // value and not from m_path.
    modulePath = AtlGetModulePath(m_module);
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when the module may not have been loaded.
    if (m_module) FreeLibrary(m_module);
    CoUninitialize();
    // The registry outlives a single test, so it is emptied here as well as in SetUp; otherwise
    // keys of one test would show up in whatever runs next in the process.
    QvRegistryReset();
  }

  // Asks the loaded module directly and so needs no registration. A failure is recorded but
  // doesn't stop the test, and the pointer returned is then null.
  CComPtr<IClassFactory> Factory(REFCLSID clsid) {
    CComPtr<IClassFactory> cf;
    EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
    return cf;
  }
  template <class I>
  CComPtr<I> Create(REFCLSID clsid) {
    // Goes through CoCreateInstance, which finds the module by its registry entries, so
    // registerServer must have succeeded first. As in Factory, a failure returns a null pointer,
    // which the callers test before use.
    CComPtr<I> p;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I), reinterpret_cast<void**>(&p)),
              S_OK);
    return p;
  }

  const char* m_path;
  HMODULE m_module = nullptr;
  std::string modulePath;
  GetClassObjectFn getClassObject = nullptr;
  PlainFn canUnloadNow = nullptr, registerServer = nullptr, unregisterServer = nullptr;
};

// Runs the same fixture over a second build of the module that carries no version resource.
class NoVersionModuleTest : public ModuleTest {
 protected:
  NoVersionModuleTest() : ModuleTest(QV_FILTER_MODULE_NOVERSION) {}
};

// ---- entry points and class objects --------------------------------------------------------------

TEST_F(ModuleTest, OnlyTheEntryPointsAndTheResourceTableAreExported) {
  // The resource table has to be exported, while the names in the loop are internal symbols. If
  // one of those became visible, it could clash with the same name in another module of the host.
  EXPECT_NE(GetProcAddress(m_module, "QvModuleResources"), nullptr);
  for (const char* hidden : {"DllMain", "_Module", "QvUpdateFilterRegistry"})
    EXPECT_EQ(GetProcAddress(m_module, hidden), nullptr) << hidden;
}

TEST_F(ModuleTest, ClassObjects) {
  for (const CLSID* clsid : {&CLSID_QvFilterContent, &CLSID_QvFilterSaveContent}) {
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    // The first reference is held while the second is fetched. The class object therefore can't be
    // destroyed and rebuilt at the same address, which would make the comparison below pass by
    // chance.
    ASSERT_EQ(getClassObject(*clsid, IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&b)), S_OK);
    IUnknown* bUnk = nullptr;
    // Two interface pointers of one object may differ in value. COM promises a stable pointer only
    // for IUnknown, so that is what gets compared.
    ASSERT_EQ(b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&bUnk)), S_OK);
    EXPECT_EQ(a, bUnk);  // the same class object every time
    bUnk->Release();
    b->Release();
    a->Release();

    // Starts as a non-null value so that the check for null proves the call cleared it. A refused
    // request must not leave the caller with a stale pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(*clsid, IID_IDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(*clsid, IID_IClassFactory, nullptr), E_POINTER);
  }
  // The save objects have no class object; nor has anything else.
  for (const CLSID* clsid : {&CLSID_QvSaveStructure, &CLSID_QvSaveTableData, &kUnknownClass, &IID_IQvFilter}) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
  }
}

TEST_F(ModuleTest, FiltersAreCreatedThroughTheRegistry) {
  CComPtr<IQvFilter> none;
  // The registry was emptied in SetUp, so the class can't be found although its module is already
  // loaded. This shows that the later successes come from registerServer.
  EXPECT_EQ(CoCreateInstance(CLSID_QvFilterContent, nullptr, CLSCTX_INPROC_SERVER, IID_IQvFilter,
                             reinterpret_cast<void**>(&none)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(registerServer(), S_OK);
  CComPtr<IQvFilter> reader = Create<IQvFilter>(CLSID_QvFilterContent);
  CComPtr<IQvFilterSave> saver = Create<IQvFilterSave>(CLSID_QvFilterSaveContent);
  ASSERT_TRUE(reader && saver);
  // The lock count asked here belongs to the copy loaded in SetUp. A busy answer proves that
  // CoCreateInstance used that same copy and didn't load another one with a count of its own.
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // the objects live in the module this test loaded
  CLSID clsid;
  // One filter is looked up by its version-independent ProgID and the other by the versioned one
  // ending in ".1", so both forms of registration are exercised.
  EXPECT_EQ(CLSIDFromProgID(u"QvFilter_Content.QvFilterContent", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QvFilterContent);
  EXPECT_EQ(CLSIDFromProgID(u"QvFilter_Content.QvFilterSaveContent.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_QvFilterSaveContent);
  // Every call makes a new object.
  CComPtr<IQvFilter> second = Create<IQvFilter>(CLSID_QvFilterContent);
  // The first reader is still held, so its address can't have been reused for the second object.
  EXPECT_NE(second.p, reader.p);
}

TEST_F(ModuleTest, Aggregation) {
  for (const CLSID* clsid : {&CLSID_QvFilterContent, &CLSID_QvFilterSaveContent}) {
    const IID& main = *clsid == CLSID_QvFilterContent ? IID_IQvFilter : IID_IQvFilterSave;
    CComPtr<IClassFactory> cf = Factory(*clsid);
    Outer outer;
    void* out = reinterpret_cast<void*>(1);
    // An aggregated object must be requested as IUnknown, because the outer object needs the inner
    // one's own, non-delegating unknown to control its lifetime. Asking for the main interface at
    // creation is refused and the output cleared.
    EXPECT_EQ(cf->CreateInstance(&outer, main, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cf->CreateInstance(&outer, IID_IUnknown, nullptr), E_POINTER);

    ASSERT_EQ(cf->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    // Creation must not leave a reference on the outer object. The outer object owns the inner
    // one, so a reference back would form a cycle and neither would ever be freed.
    EXPECT_EQ(outer.ref, 1u);
    IUnknown* itf = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(main, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(outer.ref, 2u);  // the inner interface counts on the outer object
    IUnknown* id = nullptr;
    // This raises the outer count from 2 to 3, and the Release two steps further on brings it back
    // to 2.
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id)), S_OK);
    EXPECT_EQ(id, &outer);  // and answers the outer object's identity
    id->Release();
    // The outer object's QueryInterface reaches the inner interfaces.
    CComPtr<ISupportErrorInfo> sei;
    // Another reference counted on the outer object. It is dropped before itf, so that the count
    // after both releases is exactly the 1 it started with.
    EXPECT_EQ(outer.QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)), S_OK);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(main), S_OK);
    sei.Release();
    itf->Release();
    EXPECT_EQ(outer.ref, 1u);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // The inner unknown keeps its own count, separate from the outer one. Zero here means that the
    // inner object is destroyed, so every interface obtained through it has to be released before
    // this step.
    EXPECT_EQ(outer.inner->Release(), 0u);
  }
  // Each round's class object was released at the end of its loop body and each inner object just
  // before that, so no lock may remain.
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// ---- COM identity ----------------------------------------------------------------------------------

struct IdentityCase {
  const CLSID* clsid;
  // Order matters: the test takes the first entry both as the interface whose pointer equals the
  // object's IUnknown and as the one that supports error info.
  std::vector<const IID*> answered;  // the first one is the error-info interface
  std::vector<const IID*> refused;
};

// Starts from each answered interface and asks for all the answered and all the refused ones. The
// read filter with 4 answered and 6 refused interfaces gives 16 successful and 24 refused queries,
// which covers the symmetry and transitivity rules of QueryInterface.
TEST_F(ModuleTest, IdentityFromEveryInterfaceAndRefusedInterfaces) {
  const IdentityCase cases[] = {
      {&CLSID_QvFilterContent,
       {&IID_IQvFilter, &IID_IQvFilter2, &IID_ISupportErrorInfo, &IID_IConnectionPointContainer},
       {&IID_IDispatch, &IID_IConnectionPoint, &IID_IProvideClassInfo, &IID_IQvFilterSave, &IID__IQvFilterEvents,
        &IID_IClassFactory}},
      {&CLSID_QvFilterSaveContent,
       {&IID_IQvFilterSave, &IID_ISupportErrorInfo},
       {&IID_IDispatch, &IID_IConnectionPoint, &IID_IProvideClassInfo, &IID_IConnectionPointContainer, &IID_IQvFilter,
        &IID_IQvFilter2}},
  };
  for (const IdentityCase& c : cases) {
    CComPtr<IClassFactory> cf = Factory(*c.clsid);
    CComPtr<IUnknown> unk;
    ASSERT_EQ(cf->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    // The identity is the main interface.
    CComPtr<IUnknown> main;
    ASSERT_EQ(unk->QueryInterface(*c.answered[0], reinterpret_cast<void**>(&main)), S_OK);
    // Stronger than COM demands: the pointer of the first listed interface must have the same
    // value as the IUnknown pointer.
    EXPECT_EQ(main.p, unk.p);
    for (const IID* iid : c.answered) {
      IUnknown* itf = nullptr;
      ASSERT_EQ(unk->QueryInterface(*iid, reinterpret_cast<void**>(&itf)), S_OK);
      for (const IID* other : c.answered) {  // every answered interface reaches every other
        IUnknown* p = nullptr;
        EXPECT_EQ(itf->QueryInterface(*other, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
      }
      IUnknown* id = nullptr;
      ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id)), S_OK);
      // The identity must be the same pointer whichever interface it is asked from. Clients
      // compare these pointers to tell whether two references mean the same object.
      EXPECT_EQ(id, unk.p);
      id->Release();
      for (const IID* refused : c.refused) {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(itf->QueryInterface(*refused, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
      }
      itf->Release();
    }
    CComQIPtr<ISupportErrorInfo> sei(unk);
    EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*c.answered[0]), S_OK);
    // Answering an interface doesn't mean supporting error info for it. The read filter hands out
    // IQvFilter2 and still replies S_FALSE for it here.
    for (const IID* other : {&IID_IUnknown, &IID_ISupportErrorInfo, &IID_IQvFilter2, &IID_IDispatch}) {
      if (*other != *c.answered[0]) {
        EXPECT_EQ(sei->InterfaceSupportsErrorInfo(*other), S_FALSE);
      }
    }
  }
}

// ---- the read filter's connection point ----------------------------------------------------------------

TEST_F(ModuleTest, ConnectionPointOfTheReadFilter) {
  CComPtr<IClassFactory> cf = Factory(CLSID_QvFilterContent);
  CComPtr<IConnectionPointContainer> cpc;
  // The container interface is requested at creation, so no filter interface is held and the
  // container and connection point references alone keep the object alive.
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
  CComPtr<IConnectionPoint> cp;
  for (const IID* other : {&IID_IQvFilter, &IID_IConnectionPoint, &IID_IUnknown}) {
    // The same empty pointer is passed in each round. That works because a failed lookup must
    // leave it null, which the next check confirms.
    EXPECT_EQ(cpc->FindConnectionPoint(*other, &cp), CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(cp);
  }
  ASSERT_EQ(cpc->FindConnectionPoint(IID__IQvFilterEvents, &cp), S_OK);
  CComPtr<IConnectionPointContainer> back;
  ASSERT_EQ(cp->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back.p, cpc.p);

  CComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(cpc->EnumConnectionPoints(&points), S_OK);
  IConnectionPoint* listed[2] = {};
  ULONG n = 0;
  // Asks for one more than exists. S_FALSE together with a count of 1 proves that the list ends
  // there, which asking for a single item couldn't show.
  EXPECT_EQ(points->Next(2, listed, &n), S_FALSE);
  ASSERT_EQ(n, 1u);  // the one connection point
  EXPECT_EQ(listed[0], cp.p);
  // Pointers handed out by an enumerator carry a reference that the caller owns, and this array is
  // of raw pointers, so it must be released by hand.
  listed[0]->Release();

  Sink s1, s2, mute;
  mute.events = false;
  DWORD c1 = 0, c2 = 0, c3 = 0;
  EXPECT_EQ(cp->Advise(nullptr, &c3), E_POINTER);
  // Advise queries the sink for the event interface and must fail when the sink refuses it. No
  // cookie from these two failed calls is used later.
  EXPECT_EQ(cp->Advise(&mute, &c3), CONNECT_E_CANNOTCONNECT);
  ASSERT_EQ(cp->Advise(&s1, &c1), S_OK);
  ASSERT_EQ(cp->Advise(&s2, &c2), S_OK);
  // One reference is the test's own and one is the connection point's.
  EXPECT_EQ(s1.ref, 2u);
  CComPtr<IEnumConnections> conns;
  ASSERT_EQ(cp->EnumConnections(&conns), S_OK);
  CONNECTDATA cd[3] = {};
  EXPECT_EQ(conns->Next(3, cd, &n), S_FALSE);
  ASSERT_EQ(n, 2u);
  // The connections are expected in the order of the Advise calls, each with the cookie its call
  // returned.
  EXPECT_EQ(cd[0].dwCookie, c1);
  EXPECT_EQ(cd[1].dwCookie, c2);
  cd[0].pUnk->Release();
  cd[1].pUnk->Release();
  // The enumerator may hold references to the sinks too, so it goes before the count of s1 is
  // checked.
  conns.Release();
  // Mixes both cookies into a number that neither call returned. Cookies 1 and 2, for example,
  // give 3 ^ 0x5555 = 0x5556.
  EXPECT_EQ(cp->Unadvise(c1 ^ c2 ^ 0x5555), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(cp->Unadvise(c1), S_OK);
  EXPECT_EQ(s1.ref, 1u);
  // A cookie is spent after its first use. The second call must fail and not release the sink
  // again.
  EXPECT_EQ(cp->Unadvise(c1), CONNECT_E_NOCONNECTION);
  // The filter releases the sinks still advised when it goes.
  cp.Release();
  // Each of these pointers keeps the filter alive, so all must be dropped before s2 is checked.
  // Doing it by hand also matters for lifetime: the sinks are declared after cpc and are destroyed
  // first at the end of the scope, so a filter living until then would release a dead s2.
  back.Release();
  points.Release();
  cpc.Release();
  EXPECT_EQ(s2.ref, 1u);
}

// ---- lock accounting ---------------------------------------------------------------------------------

TEST_F(ModuleTest, LockAccounting) {
  EXPECT_EQ(canUnloadNow(), S_OK);
  // Three things keep the module busy in this test: a held class object, a LockServer call and a
  // live object. They are taken away one at a time, so each busy answer below shows that the
  // remaining ones count by themselves.
  CComPtr<IClassFactory> cf = Factory(CLSID_QvFilterSaveContent);
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // a held class object
  EXPECT_EQ(cf->LockServer(TRUE), S_OK);
  CComPtr<IQvFilterSave> saver;
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IQvFilterSave, reinterpret_cast<void**>(&saver)), S_OK);
  cf.Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // LockServer and a live object
  saver.Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // LockServer
  // The server lock belongs to the module and not to the class object through which it was set. It
  // outlived the release of that reference, and a newly fetched one can undo it.
  cf = Factory(CLSID_QvFilterSaveContent);
  EXPECT_EQ(cf->LockServer(FALSE), S_OK);
  ASSERT_EQ(cf->CreateInstance(nullptr, IID_IQvFilterSave, reinterpret_cast<void**>(&saver)), S_OK);
  cf.Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // a live object
  saver.Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(ModuleTest, ASaveObjectMadeByTheSaveFilterKeepsTheModuleLocked) {
  ASSERT_EQ(registerServer(), S_OK);
  qvhost::HostRef<qvhost::HostDocument> document = qvhost::HostDocument::Create();
  qvhost::HostRef<qvhost::HostDescriptor> descriptor = qvhost::MakeSaveDescriptor(document.get());
  qvhost::HostRef<qvhost::HostDataObject> target = qvhost::HostDataObject::OverMemory();
  CComPtr<IUnknown> structure;
  {
    // The inner block limits the filter's lifetime. Once it closes, only the structure object can
    // be holding the module.
    CComPtr<IQvFilterSave> saver = Create<IQvFilterSave>(CLSID_QvFilterSaveContent);
    ASSERT_TRUE(saver);
    ASSERT_EQ(saver->CreateDocument(target.get(), descriptor.get(), &structure), S_OK);
  }
  ASSERT_TRUE(structure);
  CComQIPtr<IQvSaveStructure> asStructure(structure);
  EXPECT_TRUE(asStructure);
  // This is a second reference to the same object. Both have to go before the module can report
  // itself free.
  asStructure.Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);  // the filter is gone, its structure object is not
  structure.Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

// ---- registration -----------------------------------------------------------------------------------

std::string ClassKeys(const char* clsid, const char* name, const std::string& module) {
  std::string progid = std::string("QvFilter_Content.") + name;
  return std::string("") + "{" + clsid + "}\n" + "  @ = REG_SZ \"" + name + " Class\"\n" + "{" + clsid +
         "}\\InprocServer32\n" + "  @ = REG_SZ \"" + module + "\"\n" + "  ThreadingModel = REG_SZ \"Apartment\"\n" +
         "{" + clsid + "}\\ProgID\n" + "  @ = REG_SZ \"" + progid + ".1\"\n" + "{" + clsid + "}\\TypeLib\n" +
         "  @ = REG_SZ \"{3F9C7664-FE51-4D25-B5EA-8D4A8A559BE4}\"\n" + "{" + clsid +
         "}\\VersionIndependentProgID\n" + "  @ = REG_SZ \"" + progid + "\"\n";
}

// The full text expected for HKEY_LOCAL_MACHINE, with only the version left open. Keys and values
// are in alphabetical order to match the dump, so a new value in the registration script must be
// inserted here at its sorted place.
std::string FilterKeys(const char* version) {
  return std::string(
             "Software\n"
             "Software\\Qovandel\n"
             "Software\\Qovandel\\QvFilters\n"
             "  @ = REG_SZ \"Qovandel COM Filters\"\n"
             "Software\\Qovandel\\QvFilters\\QvFilterContent\n"
             "  AppID = REG_SZ \"K6Filter\"\n"
             "  Designer = REG_SZ \"Qovandel\"\n"
             "  Extension = REG_SZ \"*.QVC,*.QVCP,*.QVP\"\n"
             "  Format = REG_SZ \"Qovandel Content Format\"\n"
             "  Group = REG_SZ \"Vector\"\n"
             "  ProgID = REG_SZ \"QvFilter_Content.QvFilterContent\"\n"
             "  Version = REG_SZ \"") +
         version +
         "\"\n"
         "Software\\Qovandel\\QvFilters\\QvFilterSaveContent\n"
         "  AppID = REG_SZ \"K6Filter\"\n"
         "  BlockSupport = REG_DWORD 18\n"
         "  Designer = REG_SZ \"Qovandel\"\n"
         "  Group = REG_SZ \"Vector\"\n"
         "  ProgID = REG_SZ \"QvFilter_Content.QvFilterSaveContent\"\n"
         "  RasterSupport = REG_DWORD 319\n"
         "  SaveExtension = REG_SZ \"QVC\"\n"
         "  SaveFormat = REG_SZ \"Qovandel Content Format\"\n"
         "  Setup = REG_DWORD 0\n"
         "  StorageType = REG_DWORD 1\n"
         "  Version = REG_SZ \"" +
         version + "\"\n";
}

void ExpectRegistered(const std::string& module, const char* version) {
  // The whole hive is compared, so an extra key fails as well as a missing one. This works only
  // because the fixture starts with an empty registry. The classes root is checked piece by piece,
  // since it also receives type library and interface keys.
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE), FilterKeys(version));
  // The two classes follow the order of their ids, 9 before A, as the dump lists them.
  EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "CLSID"),
            ClassKeys("96411F38-2D94-49DB-9499-1D2723DFF05C", "QvFilterContent", module) +
                ClassKeys("A76343AA-4273-453B-8B19-75BBE37A2F45", "QvFilterSaveContent", module));
  for (const char* name : {"QvFilterContent", "QvFilterSaveContent"}) {
    std::string progid = std::string("QvFilter_Content.") + name;
    std::string clsid = std::string(name) == "QvFilterContent" ? "{96411F38-2D94-49DB-9499-1D2723DFF05C}"
                                                                : "{A76343AA-4273-453B-8B19-75BBE37A2F45}";
    std::string desc = std::string(name) + " Class";
    // (The dump of an open key shows the key itself as ".".)
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, progid + ".1"),
              ".\n  @ = REG_SZ \"" + desc + "\"\nCLSID\n  @ = REG_SZ \"" + clsid + "\"\n");
    EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, progid), ".\n  @ = REG_SZ \"" + desc + "\"\nCLSID\n  @ = REG_SZ \"" +
                                                      clsid + "\"\nCurVer\n  @ = REG_SZ \"" + progid + ".1\"\n");
  }
  // The type library, registered from the module's own description.
  const std::string lib = "TypeLib\\{3F9C7664-FE51-4D25-B5EA-8D4A8A559BE4}\\1.0";
  EXPECT_EQ(ValueOf(HKEY_CLASSES_ROOT, lib), "QvFilter_Content 1.0 Type Library");
  EXPECT_EQ(ValueOf(HKEY_CLASSES_ROOT, lib + "\\0\\win32"), module);
  // Registering a type library writes Interface keys for its automation-compatible interfaces
  // only. The three ids here must have one, while the id checked after the loop must stay out.
  for (const char* dual : {"{1ACCB221-D83A-4D5E-BF59-E9EB0FD3D7CC}", "{87718CEA-6D76-11D2-9388-00A0C9442BDF}",
                           "{5B9B76A7-0392-11D3-B664-F7B660AA4720}"})
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string("Interface\\") + dual)) << dual;
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\{6B55B456-8847-11D2-9388-00A0C9442BDF}"));
}

TEST_F(ModuleTest, RegistrationWritesTheWholeTree) {
  ASSERT_EQ(registerServer(), S_OK);
  // The last part of the version is 66, the decimal form of the 0x42 that the Resources test reads
  // from the version block.
  ExpectRegistered(modulePath, "3.0.0.66");
  // Registering again changes nothing.
  std::string hkcr = QvRegistryDump(HKEY_CLASSES_ROOT);
  std::string hklm = QvRegistryDump(HKEY_LOCAL_MACHINE);
  ASSERT_EQ(registerServer(), S_OK);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), hkcr);
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE), hklm);
}

TEST_F(NoVersionModuleTest, WithoutAVersionBlockTheVersionIsZero) {
  ASSERT_EQ(registerServer(), S_OK);
  // A missing version block must not make registration fail or drop keys. The complete tree is
  // expected, with zeros in both Version values.
  ExpectRegistered(modulePath, "0.0.0.0");
}

TEST_F(ModuleTest, UnregistrationRemovesExactlyTheModulesKeys) {
  // What other software, another filter of the maker and another class have registered.
  Put(HKEY_LOCAL_MACHINE, "Software\\Other Vendor", "Setting", "1");
  // This is the same text that registration writes to this key. Any other text would be
  // overwritten and the hive could no longer equal its earlier dump.
  Put(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters", nullptr, "Qovandel COM Filters");
  // A neighbour below the shared vendor key. Unregistration may remove its own two filter keys but
  // must keep the parents as long as this one needs them.
  Put(HKEY_LOCAL_MACHINE, "Software\\Qovandel\\QvFilters\\QvFilterOther", "ProgID", "QvFilter_Other.Filter");
  Put(HKEY_CLASSES_ROOT, "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", nullptr, "/other.so");
  Put(HKEY_CLASSES_ROOT, "QvFilter_Other.Filter\\CLSID", nullptr, "{11111111-2222-3333-4444-555555555555}");
  // The containers of type libraries and interfaces exist on every machine.
  Put(HKEY_CLASSES_ROOT, "TypeLib\\{22222222-3333-4444-5555-666666666666}\\1.0", nullptr, "Other Library");
  Put(HKEY_CLASSES_ROOT, "Interface\\{33333333-4444-5555-6666-777777777777}", nullptr, "IOther");
  // Taken after the foreign entries and before registration. Registering and then unregistering
  // must lead back to exactly this text, which catches leftovers as well as keys removed by
  // mistake.
  const std::string hkcr = QvRegistryDump(HKEY_CLASSES_ROOT);
  const std::string hklm = QvRegistryDump(HKEY_LOCAL_MACHINE);

  ASSERT_EQ(registerServer(), S_OK);
  ASSERT_EQ(unregisterServer(), S_OK);
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE), hklm);
  EXPECT_EQ(QvRegistryDump(HKEY_CLASSES_ROOT), hkcr);
  // Unregistering what is absent is not a failure.
  EXPECT_EQ(unregisterServer(), S_OK);
}

TEST_F(ModuleTest, UnregistrationOfTheOnlyFiltersLeavesNoVendorKeys) {
  ASSERT_EQ(registerServer(), S_OK);
  ASSERT_EQ(unregisterServer(), S_OK);
  // With no other filter present, the vendor keys and even the Software key above them must be
  // gone, since an empty dump allows no key at all.
  EXPECT_EQ(QvRegistryDump(HKEY_LOCAL_MACHINE), "");
  EXPECT_EQ(DumpKey(HKEY_CLASSES_ROOT, "CLSID"), "");  // CLSID itself is never removed
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "QvFilter_Content.QvFilterContent"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "TypeLib\\{3F9C7664-FE51-4D25-B5EA-8D4A8A559BE4}"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Interface\\{1ACCB221-D83A-4D5E-BF59-E9EB0FD3D7CC}"));
}

// ---- resources and the type library -------------------------------------------------------------------

TEST_F(ModuleTest, Resources) {
  char name[64] = {};
  // LoadString returns the number of characters copied without the terminating zero, and
  // "QvFilter_Content" has 16.
  EXPECT_EQ(LoadStringA(m_module, 7, name, sizeof(name)), 16);
  EXPECT_STREQ(name, "QvFilter_Content");

  struct {
    UINT id;
    const char* file;
  } const scripts[] = {{101, QV_RGS_READ}, {102, QV_RGS_SAVE}};
  for (const auto& s : scripts) {
    HRSRC res = FindResourceA(m_module, MAKEINTRESOURCEA(s.id), "REGISTRY");
    ASSERT_NE(res, nullptr);
    // Resource data has no terminating zero, so the string below is built from the pointer and
    // SizeofResource rather than from the pointer alone.
    const char* data = static_cast<const char*>(LockResource(LoadResource(m_module, res)));
    EXPECT_EQ(std::string(data, SizeofResource(m_module, res)), ReadFile(s.file)) << s.id;
  }

  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(modulePath.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(modulePath.c_str(), handle, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  // The root path "\\" selects the fixed part of the version block. The pointer returned points
  // into the block vector, so that vector must stay alive and unchanged while info is read.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &len));
  EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(info->dwFileVersionMS, 0x00030000u);
  EXPECT_EQ(info->dwFileVersionLS, 0x00000042u);
  EXPECT_EQ(info->dwProductVersionMS, 0x00030000u);
  EXPECT_EQ(info->dwProductVersionLS, 0x00000042u);
}

TEST_F(NoVersionModuleTest, HasNoVersionBlock) {
  DWORD handle = 0;
  // A size of zero is how the API reports that there is no version block. This confirms the
  // condition on which the zero version in the registry test rests.
  EXPECT_EQ(GetFileVersionInfoSizeA(modulePath.c_str(), &handle), 0u);
}

TEST_F(ModuleTest, TypeLibraryDescription) {
  CComPtr<ITypeLib> tl;
  // LoadTypeLib takes a wide path, while modulePath is kept in narrow characters for the registry
  // and version calls.
  std::u16string path = AtlA2WString(modulePath.c_str());
  ASSERT_EQ(LoadTypeLib(path.c_str(), &tl), S_OK);
  const QV_TYPELIB_DESC* d = QvTypeLibDescription(tl);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->name, "QVFILTER_CONTENTLib");
  EXPECT_EQ(d->libid, LIBID_QVFILTER_CONTENTLib);
  EXPECT_EQ(d->majorVersion, 1);
  EXPECT_EQ(d->minorVersion, 0);
  EXPECT_EQ(d->lcid, 0u);
  EXPECT_EQ(d->syskind, SYS_WIN32);
  EXPECT_STREQ(d->helpString, "QvFilter_Content 1.0 Type Library");

  // One row for each class or interface that must be in the library. Enums and records are checked
  // by name and kind only and have plain name lists instead.
  struct Expected {
    QV_TYPEKIND kind;
    const char* name;
    const GUID* guid;
    DWORD flags;
    const char* help;
  };
  // Dual interfaces carry both flags. Flags are compared for equality, so setting just one of the
  // two fails.
  const DWORD dual = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
  // Only the two filters are marked as creatable, in line with ClassObjects, where only they have
  // a class object. Help strings are compared word for word and don't always repeat the type's
  // name, so they can't be derived from the name column.
  const Expected expected[] = {
      {QV_TKIND_COCLASS, "QvFilterContent", &CLSID_QvFilterContent, TYPEFLAG_FCANCREATE, "QvFilterContent Class"},
      {QV_TKIND_COCLASS, "QvFilterSaveContent", &CLSID_QvFilterSaveContent, TYPEFLAG_FCANCREATE,
       "QvFilterSaveContent Class"},
      {QV_TKIND_COCLASS, "QvSaveStructure", &CLSID_QvSaveStructure, 0, "QvSaveStructure Class"},
      {QV_TKIND_COCLASS, "QvSaveStructurePageMode", &CLSID_QvSaveStructurePageMode, 0,
       "QvSaveStructurePageMode Class"},
      {QV_TKIND_COCLASS, "QvSaveVectorData", &CLSID_QvSaveVectorData, 0, "QvSaveVectorData Class"},
      {QV_TKIND_COCLASS, "QvSaveVectorDataD", &CLSID_QvSaveVectorDataD, 0, "QvSaveVectorDataD Class"},
      {QV_TKIND_COCLASS, "QvSaveVectorData3D", &CLSID_QvSaveVectorData3D, 0, "QvSaveVectorDataD Class"},
      {QV_TKIND_COCLASS, "QvSaveRasterData", &CLSID_QvSaveRasterData, 0, "QvSaveRasterData Class"},
      {QV_TKIND_COCLASS, "QvSaveTextData", &CLSID_QvSaveTextData, 0, "QvSaveTextData Class"},
      {QV_TKIND_COCLASS, "QvSaveTableData", &CLSID_QvSaveTableData, 0, "QvSaveTableData Class"},
      {QV_TKIND_COCLASS, "QvSaveMetaData", &CLSID_QvSaveMetaData, 0, "QvSaveMetaData Class"},
      {QV_TKIND_INTERFACE, "IQvFilter", &IID_IQvFilter, 0, "IQvFilter Interface"},
      {QV_TKIND_INTERFACE, "_IQvFilterEvents", &IID__IQvFilterEvents, 0, "_IQvFilterEvents Interface"},
      {QV_TKIND_INTERFACE, "IQvFilterSave", &IID_IQvFilterSave, 0, "IQvFilterSave Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveStructure", &IID_IQvSaveStructure, 0, "IQvBuildStructure Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveVectorData", &IID_IQvSaveVectorData, 0, "IQvBuildVectorData Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveVectorDataD", &IID_IQvSaveVectorDataD, 0, "IQvSaveVectorDataD Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveVectorData3D", &IID_IQvSaveVectorData3D, 0, "IQvBuildVectorData3D Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveTextData", &IID_IQvSaveTextData, 0, "IQvBuildTextData Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveTableData", &IID_IQvSaveTableData, 0, "IQvBuildTableData Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveMetaData", &IID_IQvSaveMetaData, 0, "IQvBuildMetaData Interface"},
      {QV_TKIND_INTERFACE, "IQvSaveRasterData", &IID_IQvSaveRasterData, 0, "IQvBuildRasterData Interface"},
      {QV_TKIND_INTERFACE, "IQvDataObject", &IID_IQvDataObject, dual, "IQvDataObject Interface"},
      {QV_TKIND_INTERFACE, "IQvDocument", &IID_IQvDocument, dual, "IQvDocument Interface"},
      {QV_TKIND_INTERFACE, "IQvFilters", &IID_IQvFilters, dual, "IQvFilters Interface"},
      {QV_TKIND_INTERFACE, "IQvDescriptorNative", &IID_IQvDescriptorNative, 0, "IQvDescriptorNative Interface"},
  };
  const char* enums[] = {"QV_STORAGE_TYPE", "QV_STORAGE_SCHEME", "QV_REGISTRY_KEY", "QV_OBJECT_TYPE",
                         "QV_MATRIX_TYPE", "QV_MATRIX_OPERATION", "QV_RECT_TYPE", "QV_CUBE_TYPE",
                         "QV_POLY_FILL_MODE", "QV_RASTER_TYPE", "QV_BORDER_STYLE", "QV_PATTERN",
                         "QV_FONT_INFO", "QV_VECTOR_3D"};
  const char* records[] = {"tagRECT", "RECTD", "CUBE"};

  // Compares text and not pointers, since the names in the description and the literals here live
  // in different modules. Returns null for an unknown name, so callers assert before they read the
  // result.
  auto find = [&](const char* name) -> const QV_TYPEINFO_DESC* {
    for (UINT i = 0; i < d->typeCount; ++i)
      if (std::string(d->types[i].name) == name) return &d->types[i];
    return nullptr;
  };
  for (const Expected& e : expected) {
    const QV_TYPEINFO_DESC* t = find(e.name);
    ASSERT_NE(t, nullptr) << e.name;
    EXPECT_EQ(t->kind, e.kind) << e.name;
    EXPECT_EQ(t->guid, *e.guid) << e.name;
    EXPECT_EQ(t->flags, e.flags) << e.name;
    EXPECT_STREQ(t->helpString, e.help) << e.name;
  }
  for (const char* name : enums) {
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_EQ(find(name)->kind, QV_TKIND_ENUM);
  }
  for (const char* name : records) {
    ASSERT_NE(find(name), nullptr) << name;
    EXPECT_EQ(find(name)->kind, QV_TKIND_RECORD);
  }
  // Closes the list from the other side: 26 classes and interfaces, 14 enums and 3 records make
  // 43. Since each expected name was found above, an equal count leaves no room for an unlisted
  // type. A type added to the library must therefore be added to one of the lists.
  EXPECT_EQ(d->typeCount, std::size(expected) + std::size(enums) + std::size(records));
  // IQvFilter2 is the read filter's, not the library's.
  EXPECT_EQ(find("IQvFilter2"), nullptr);
  // Looks at the ids as well, because the lookup by name would miss the interface if it were
  // listed under another name.
  for (UINT i = 0; i < d->typeCount; ++i) EXPECT_NE(d->types[i].guid, IID_IQvFilter2);
}

}  // namespace
