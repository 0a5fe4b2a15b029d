// qvhost resave IN OUT [--password TEXT]: opens IN through the read filter, loads every page,
// and saves the whole tree the host then holds through the save filter into OUT, as a host's
// "save as" does (the password, when given, both answers the read filter and protects OUT).
#include <cstdio>
#include <cstring>
#include <string>

#include "host/OpenSave.h"
#include "host/QvHostCommand.h"

namespace {

// Reads through one filter and writes through the other, with the document tree held in memory
// between them. Control runs strictly forward: arguments, session, both filters, open, page
// failures, then save. A failed step skips the ones after it, except that pages which failed to
// load are reported and the rest is still saved. The result is 0 when all went well, 1 for a
// failure on the way and 2 for wrong usage.
int RunResave(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* password = nullptr;
  bool extra = false;
  for (int i = 1; i < argc; ++i) {
    // The option needs a word after it. As the last argument it is taken as a file name instead,
    // so "resave a b --password" counts as a third name and ends in the usage message.
    if (std::strcmp(argv[i], "--password") == 0 && i + 1 < argc)
      password = argv[++i];
    else if (!in)
      in = argv[i];
    else if (!out)
      out = argv[i];
    else
      extra = true;
  }
  if (!in || !out || extra) {
    std::fprintf(stderr, "usage: qvhost resave IN OUT [--password TEXT]\n");
    return 2;
  }
  const std::string module = qvhost::ModulePath();
  if (module.empty()) {
    std::fprintf(stderr, "qvhost resave: no module (set QV_MODULE)\n");
    return 1;
  }
  // Declared outside the block below so that the filters, data objects and document are released
  // before the session ends.
  qvhost::HostSession session(module);
  if (!session.Ok()) {
    std::fprintf(stderr, "qvhost resave: %s\n", session.Error().c_str());
    return 1;
  }
  int status = 0;
  {
    qvhost::HostRef<IQvFilter2> reader;
    qvhost::HostRef<IQvFilterSave> writer;
    HRESULT hr = qvhost::CreateByClsid(CLSID_QvFilterContent, reader.put());
    // Skipped when the reader failed, so hr still holds the first error for the message.
    if (SUCCEEDED(hr)) hr = qvhost::CreateByClsid(CLSID_QvFilterSaveContent, writer.put());
    if (FAILED(hr) || !reader || !writer) {
      std::fprintf(stderr, "qvhost resave: the filters cannot be created: %s\n", qvhost::HResultText(hr).c_str());
      return 1;
    }
    qvhost::HostRef<qvhost::HostDataObject> source = qvhost::HostDataObject::OpenRead(in, &hr);
    if (!source) {
      std::fprintf(stderr, "qvhost resave: %s cannot be read: %s\n", in, qvhost::HResultText(hr).c_str());
      status = 1;
    } else {
      qvhost::OpenOptions options;
      options.password = password;
      qvhost::OpenedDocument opened = qvhost::OpenThroughFilter(reader.get(), source.get(), options);
      // Done before the result is looked at, so the sink is disconnected on the failure path too,
      // and before the save begins.
      opened.sink->Unadvise();
      if (FAILED(opened.opened)) {
        std::fprintf(stderr, "qvhost resave: OpenDocument: %s\n", qvhost::HResultText(opened.opened).c_str());
        status = 1;
      } else {
        for (const std::string& failure : opened.failures) {
          std::fprintf(stderr, "qvhost resave: page %s\n", failure.c_str());
          status = 1;
        }
        // The target is requested once IN has opened, so an unreadable input or a wrong password
        // ends the run before OUT is touched.
        qvhost::HostRef<qvhost::HostDataObject> target = qvhost::HostDataObject::CreateWrite(out, &hr);
        if (!target) {
          std::fprintf(stderr, "qvhost resave: %s cannot be written: %s\n", out, qvhost::HResultText(hr).c_str());
          status = 1;
        } else {
          qvhost::SaveOptions save;
          save.password = password;
          std::string error;
          hr = qvhost::SaveThroughFilter(writer.get(), opened.document.get(), target.get(), save, &error);
          if (FAILED(hr)) {
            std::fprintf(stderr, "qvhost resave: save: %s\n", error.c_str());
            status = 1;
          }
        }
      }
    }
  }
  return status;
}

}  // namespace

QV_HOST_COMMAND(resave, "resave IN OUT [--password TEXT]: open IN through the read filter and save the tree as OUT",
                RunResave);
