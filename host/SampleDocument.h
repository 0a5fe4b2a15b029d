// The sample document: what `qvhost sample` saves, and what the round-trip tests save and read
// back. Two layouts ("Ground floor" and "Roof"), page attributes that differ from page to page,
// layers and pen tables, hyperlinks of every kind, an entity name map, and vector blocks that use
// every record and state record of the vector kind; saved with a thumbnail and a password, and
// with point records in the block that draws everything.
//
// The shape sets the number of pages of each layout and how many pseudo-random records each
// page draws besides its plan, so that the same document also comes in a size of many pages and
// many chunks.
#pragma once

#include <string>

#include "host/QvHostBuild.h"
#include "host/QvHostSave.h"

namespace qvhost {

inline constexpr const char* kSamplePassword = "sample";

struct SampleShape {
  int firstLayoutPages = 3;
  int secondLayoutPages = 2;
  int noiseRecords = 0;  // per page, in a block of its own; 0: no such block
};

struct SampleDocument {
  HostRef<HostDocument> document;
  HostRef<HostAttributeSet> blockAttributes;  // the attribute pairs of the block that draws everything
  HostBlock* everything = nullptr;            // that block, the first of the first page
};

SampleDocument BuildSampleDocument(const SampleShape& shape = {});

// Every call the host's vector block records, with its attributes (name, source, a handle longer
// than 39 bytes, the attribute pairs, crop box and transform) put first.
void DrawEverything(HostBlock* block, IDispatch* blockAttributes);

// How the host pushes the sample's blocks through the save objects: as recorded, except that the
// block that draws everything gets two point records after its attributes (the host's vector
// block has no method for points, so they are never recorded).
BlockPush SampleBlockPush(const SampleDocument& sample);

// Saves the sample through the save filter into out, as `qvhost sample` does: a thumbnail, the
// password (none when null) and the push above. Answers the first failure; error, when given,
// names the call and the node.
HRESULT SaveSample(IQvFilterSave* filter, const SampleDocument& sample, IQvDataObject* out,
                   const char* password = kSamplePassword, std::string* error = nullptr);

}  // namespace qvhost
