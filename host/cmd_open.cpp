// qvhost open FILE [--password TEXT]: opens the file through the read filter, loads every page
// of every layout and prints the document tree the host then holds as JSON: the document's
// attributes, its contents nodes, the page nodes with their attributes, each block with its
// recorded calls, the helper objects' contents and the events the filter fired.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/OpenSave.h"
#include "host/QvHostCommand.h"

namespace {

int RunOpen(int argc, char** argv) {
  const char* path = nullptr;
  const char* password = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
      password = argv[++i];
    else if (!path)
      path = argv[i];
    else
      path = nullptr, i = argc;
  }
  if (!path) {
    std::fprintf(stderr, "usage: qvhost open FILE [--password TEXT]\n");
    return 2;
  }
  const std::string module = qvhost::ModulePath();
  if (module.empty()) {
    std::fprintf(stderr, "qvhost open: no module (set QV_MODULE)\n");
    return 1;
  }
  int status = 0;
  qvhost::HostSession session(module);
  if (!session.Ok()) {
    std::fprintf(stderr, "qvhost open: %s\n", session.Error().c_str());
    return 1;
  }
  {
    qvhost::HostRef<IQvFilter2> filter;
    HRESULT hr = qvhost::CreateByClsid(CLSID_QvFilterContent, filter.put());
    if (FAILED(hr) || !filter) {
      std::fprintf(stderr, "qvhost open: the read filter cannot be created: %s\n", qvhost::HResultText(hr).c_str());
      return 1;
    }
    qvhost::HostRef<qvhost::HostDataObject> data = qvhost::HostDataObject::OpenRead(path, &hr);
    if (!data) {
      std::fprintf(stderr, "qvhost open: %s cannot be read: %s\n", path, qvhost::HResultText(hr).c_str());
      return 1;
    }
    qvhost::OpenOptions options;
    options.password = password;
    qvhost::OpenedDocument opened = qvhost::OpenThroughFilter(filter.get(), data.get(), options);
    if (FAILED(opened.opened)) {
      std::fprintf(stderr, "qvhost open: OpenDocument: %s\n", qvhost::HResultText(opened.opened).c_str());
      status = 1;
    } else {
      std::fputs(qvhost::DumpJson(opened.document.get()).c_str(), stdout);
      for (const std::string& failure : opened.failures) {
        std::fprintf(stderr, "qvhost open: page %s\n", failure.c_str());
        status = 1;
      }
    }
    opened.sink->Unadvise();
  }
  return status;
}

}  // namespace

QV_HOST_COMMAND(open, "open FILE [--password TEXT]: load every page through the read filter and print the tree as JSON",
                RunOpen);
