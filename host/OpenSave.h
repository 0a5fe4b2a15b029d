// How the stand-in host opens a file through a read filter and saves a document it holds
// through a save filter ("save as"): what `qvhost open` and `qvhost resave` do, and what the
// round-trip tests call with filter objects of their own.
#pragma once

#include <string>
#include <vector>

#include "host/QvHostBuild.h"

namespace qvhost {

struct OpenOptions {
  // The answer the event sink gives to every Password event (none: the sink keeps the BSTR).
  const char* password = nullptr;
  // Load every page of every layout after opening.
  bool loadAll = true;
};

struct OpenedDocument {
  HostRef<HostDocument> document;
  HostRef<HostEventSink> sink;  // advised on the filter and attached to the document
  HRESULT opened = E_FAIL;      // OpenDocument
  // Each page load that failed: "Contents2 #3: 0x80004005".
  std::vector<std::string> failures;
  bool Ok() const { return SUCCEEDED(opened) && failures.empty(); }
};

// Opens data through filter into a new document and, with loadAll, loads the default page and
// then every page of every layout: numbered pages by VT_I4 1..TotalNodes under each contents
// node; named pages by the nodes the first load made (and, for further layouts, the default
// page and "Page %d"). The sink stays advised on the filter (Unadvise it when done).
OpenedDocument OpenThroughFilter(IQvFilter2* filter, IQvDataObject* data, const OpenOptions& options = {});

// Loads every page of every layout of an opened document (as OpenThroughFilter does).
void LoadAllPages(IQvFilter2* filter, HostDocument* document, std::vector<std::string>& failures);

// Saves the document through filter into out, as a host's "save as" (SaveDocumentThrough),
// with the save options of a descriptor made from options. Answers the first failure; error,
// when given, names the call and the node.
HRESULT SaveThroughFilter(IQvFilterSave* filter, HostDocument* document, IQvDataObject* out,
                          const SaveOptions& options = {}, std::string* error = nullptr);

// The file's bytes (empty when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace qvhost
