// qvhost register: loads the module the way a host does, lets it register itself, lists what it
// registered, creates both filters by their class ids, and unregisters it again.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/QvHostCommand.h"
#include "host/QvHostSession.h"
#include "platform/qvplatform_ext.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string RegistryText() { return QvRegistryDump(HKEY_CLASSES_ROOT) + QvRegistryDump(HKEY_LOCAL_MACHINE); }

// Prints the lines of `after` that `before` does not have, in order.
int PrintAdded(const std::string& before, const std::string& after) {
  const std::vector<std::string> old = Lines(before);
  const std::set<std::string> known(old.begin(), old.end());
  int added = 0;
  for (const std::string& line : Lines(after)) {
    if (known.count(line)) continue;
    std::printf("  %s\n", line.c_str());
    ++added;
  }
  return added;
}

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
    const std::string before = RegistryText();
    HRESULT hr = module.RegisterServer();
    std::printf("DllRegisterServer: %s\n", qvhost::HResultText(hr).c_str());
    if (FAILED(hr)) status = 1;
    std::printf("registered:\n");
    const std::string registered = RegistryText();
    if (PrintAdded(before, registered) == 0) std::printf("  (nothing)\n");

    if (!TryCreate<IQvFilter>("QvFilterContent", CLSID_QvFilterContent)) status = 1;
    if (!TryCreate<IQvFilterSave>("QvFilterSaveContent", CLSID_QvFilterSaveContent)) status = 1;

    hr = module.UnregisterServer();
    std::printf("DllUnregisterServer: %s\n", qvhost::HResultText(hr).c_str());
    if (FAILED(hr)) status = 1;
    if (RegistryText() != before) {
      std::printf("left behind:\n");
      PrintAdded(before, RegistryText());
      status = 1;
    }
    module.Unload();
  }
  return status;
}

}  // namespace

QV_HOST_COMMAND(register, "register the module, list what it registered, create both filters, unregister",
                RunRegister);
