// qvhost sample OUT.qvc: builds a sample document in the host and saves it through the save
// filter, as a host's "save as" does: the module is loaded and registered, the publisher created
// by its class id, and the host's tree walked through the structure and save objects.
//
// The document (host/SampleDocument.h) has two layouts ("Ground floor" with three pages, "Roof"
// with two), page attributes, layers and pen tables, hyperlinks of every kind, an entity name map,
// a thumbnail, a password, and vector blocks that use every record and state record of the vector
// kind.
#include <cstdio>
#include <string>

#include "host/QvHostBuild.h"
#include "host/QvHostCommand.h"
#include "host/SampleDocument.h"

using namespace qvhost;

namespace {

int RunSample(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvhost sample OUT.qvc\n");
    return 2;
  }
  const std::string path = argv[1];
  HostSession session(ModulePath());
  if (!session.Ok()) {
    std::fprintf(stderr, "qvhost sample: %s\n", session.Error().c_str());
    return 1;
  }
  int result = 1;
  {
    SampleDocument sample = BuildSampleDocument();
    HRESULT hr = S_OK;
    HostRef<HostDataObject> out = HostDataObject::CreateWrite(path, &hr);
    HostRef<IQvFilterSave> publisher;
    if (out) hr = CreateByClsid(CLSID_QvFilterSaveContent, publisher.put());
    std::string error;
    if (out && publisher)
      hr = SaveSample(publisher.get(), sample, out.get(), kSamplePassword, &error);
    else if (error.empty())
      error = out ? "the save filter cannot be created" : "the output file cannot be created";
    if (SUCCEEDED(hr) && error.empty()) {
      std::printf("saved %s: 2 layouts, 5 pages, password \"%s\"\n", path.c_str(), kSamplePassword);
      result = 0;
    } else {
      std::fprintf(stderr, "qvhost sample: %s (%s)\n", error.c_str(), HResultText(hr).c_str());
    }
  }
  return result;
}

}  // namespace

QV_HOST_COMMAND(sample, "sample OUT.qvc: build the sample document and save it through the save filter", RunSample);
