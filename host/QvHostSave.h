// The host's "save as": a document tree pushed through a save filter the way the host engine
// does it. CreateDocument with the data object and the save options; then, in document order,
// for each node CreateObject on its parent's structure object (with the node's type, index and
// descriptor), PutAttribute with each of its attributes in put order, its children, EndObject;
// a block child replays its recorded calls through the save object it was given (and ends it).
// Then EndObject on the document object and CloseDocument.
#pragma once

#include <functional>
#include <string>

#include "host/QvHostDocument.h"

namespace qvhost {

class HostBlock;

// How a block child is pushed into its save object; by default HostBlock::Replay.
using BlockPush = std::function<HRESULT(HostBlock* block, IUnknown* saveObject)>;

// Answers the first failure of any call (the walk goes on past a failing node, so that one bad
// block does not hide the rest); error, when given, names the call and the node path.
HRESULT SaveDocumentThrough(IQvFilterSave* filter, HostDocument* document, IQvDataObject* out,
                            IQvDescriptorNative* saveOptions, std::string* error = nullptr,
                            const BlockPush& push = {});

}  // namespace qvhost
