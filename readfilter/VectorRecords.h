// The record walk of one vector chunk: every record the chunk holds becomes one call on the
// host's vector block. Records are checked against the chunk before anything is handed over:
// arrays reach the host as pointers into the chunk, so a count that does not fit its record would
// let the host read past the chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/QvBlockInterfaces.h"
#include "savefilter/ContentStreamFormat.h"

namespace qv {

// Replays the records of size bytes at data (the inflated chunk, 4-byte aligned) into block.
// A record too short for its fields or counts is passed over by its length; framing that cannot
// be trusted (a length below 8, not a multiple of 4 or beyond the chunk, a state record cut by
// the chunk's end) stops the walk. Returns true when a text element was replayed.
bool ReplayVectorChunk(const uint8_t* data, size_t size, IQvVectorBlock* block);

}  // namespace qv
