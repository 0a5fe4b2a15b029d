// qvhost register: loads the module the way a host does, lets it register itself, lists what it
// registered, creates both filters by their class ids, and unregisters it again.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/QvHostCommand.h"
#include "host/QvHostSession.h"
#include "platform/qvplatform_ext.h"

namespace {

// A registry dump as its keys, each with its value lines, in dump order.
struct KeyBlock {
  std::string key;
  // Each line keeps the two-space indent it had in the dump, so comparisons include it and
  // printing nests values under their key.
  std::vector<std::string> values;
};

// Splits a dump into lines and sorts them by indent: a line starting with two spaces is a value of
// the latest key, any other line opens a new key. With root "HKLM", the line "Software" becomes
// the key "HKLM\Software". A value line that comes before the first key is dropped, and an empty
// dump gives an empty list.
std::vector<KeyBlock> Blocks(const std::string& rootName, const std::string& dump) {
  std::vector<KeyBlock> blocks;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  ", 0) == 0) {
      if (!blocks.empty()) blocks.back().values.push_back(line);
    } else {
      blocks.push_back(KeyBlock{rootName + "\\" + line, {}});
    }
  }
  return blocks;
}

// HKCR blocks come first, then HKLM, in the order of the dumps. SameRegistry compares by position,
// so this order must be the same for both snapshots.
std::vector<KeyBlock> RegistryBlocks() {
  std::vector<KeyBlock> all = Blocks("HKCR", QvRegistryDump(HKEY_CLASSES_ROOT));
  std::vector<KeyBlock> machine = Blocks("HKLM", QvRegistryDump(HKEY_LOCAL_MACHINE));
  all.insert(all.end(), machine.begin(), machine.end());
  return all;
}

// Prints the keys and values of `after` that `before` does not have (a known key is printed
// again only for its new values); answers how many lines were new.
int PrintAdded(const std::vector<KeyBlock>& before, const std::vector<KeyBlock>& after) {
  int added = 0;
  for (const KeyBlock& block : after) {
    const KeyBlock* old = nullptr;
    for (const KeyBlock& b : before)
      if (b.key == block.key) old = &b;
    std::vector<std::string> fresh;
    for (const std::string& v : block.values)
      if (!old || std::find(old->values.begin(), old->values.end(), v) == old->values.end()) fresh.push_back(v);
    // A new key is printed even without values. The count includes the key line: a new key with
    // two values adds 3, a known key with one new value adds 2.
    if (old && fresh.empty()) continue;
    std::printf("  %s\n", block.key.c_str());
    for (const std::string& v : fresh) std::printf("  %s\n", v.c_str());
    added += 1 + static_cast<int>(fresh.size());
  }
  return added;
}

// Compares by position, so the same keys or values in another order count as a difference.
bool SameRegistry(const std::vector<KeyBlock>& a, const std::vector<KeyBlock>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].values != b[i].values) return false;
  return true;
}

// Q picks the interface asked for. Passing takes both a success code and a non-null pointer. The
// reference is released at once, so that no object from here is still held when the module is
// unloaded.
template <class Q>
bool TryCreate(const char* what, REFCLSID clsid) {
  Q* object = nullptr;
  const HRESULT hr = qvhost::CreateByClsid(clsid, &object);
  std::printf("CoCreateInstance %s %s: %s\n", what, qvhost::GuidText(clsid).c_str(), qvhost::HResultText(hr).c_str());
  if (object) object->Release();
  return SUCCEEDED(hr) && object;
}

int RunRegister(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: qvhost register\n");
    return 2;
  }
  const std::string path = qvhost::ModulePath();
  if (path.empty()) {
    std::fprintf(stderr, "qvhost register: no module (set QV_MODULE)\n");
    return 1;
  }
  int status = 0;
  {
    // Gets no module path, unlike the session in resave: loading and registering are done step by
    // step below, after the first snapshot.
    qvhost::HostSession session;  // COM and the host's helper classes
    if (!session.Ok()) {
      std::fprintf(stderr, "qvhost register: %s\n", session.Error().c_str());
      return 1;
    }
    qvhost::HostModule module;
    if (!module.Load(path)) {
      std::fprintf(stderr, "qvhost register: %s\n", module.Error().c_str());
      return 1;
    }
    std::printf("module: %s\n", path.c_str());
    // Must be taken before RegisterServer, as both the listing and the final comparison measure
    // against it.
    const std::vector<KeyBlock> before = RegistryBlocks();
    HRESULT hr = module.RegisterServer();
    std::printf("DllRegisterServer: %s\n", qvhost::HResultText(hr).c_str());
    if (FAILED(hr)) status = 1;
    std::printf("registered:\n");
    if (PrintAdded(before, RegistryBlocks()) == 0) std::printf("  (nothing)\n");

    // From here a failure just sets the status, so that unregistering and the leftover check still
    // run.
    if (!TryCreate<IQvFilter>("QvFilterContent", CLSID_QvFilterContent)) status = 1;
    if (!TryCreate<IQvFilterSave>("QvFilterSaveContent", CLSID_QvFilterSaveContent)) status = 1;

    hr = module.UnregisterServer();
    std::printf("DllUnregisterServer: %s\n", qvhost::HResultText(hr).c_str());
    if (FAILED(hr)) status = 1;
    const std::vector<KeyBlock> after = RegistryBlocks();
    if (!SameRegistry(before, after)) {
      std::printf("left behind:\n");
      PrintAdded(before, after);
      std::printf("taken away:\n");
      // Swapped arguments list what was there before and is now gone. A changed value shows up in
      // both lists: its new text as left behind, its old text as taken away.
      PrintAdded(after, before);
      status = 1;
    }
    module.Unload();
  }
  return status;
}

}  // namespace

QV_HOST_COMMAND(register, "register the module, list what it registered, create both filters, unregister",
                RunRegister);
