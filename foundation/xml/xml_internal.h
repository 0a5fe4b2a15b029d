// Helpers shared by the parser and the scanning functions; not part of the model's interface.
#pragma once

#include <cstdint>

// XmlFindNoCase that also gives the position after the matched text (escape characters skipped
// inside the match make it longer than the searched text). When there is no match, the result
// and *matchEnd are the end of the text.
const char* XmlFindNoCaseEnd(const char* position, const char* text, int32_t n, char escape,
                             const char** matchEnd) noexcept;
