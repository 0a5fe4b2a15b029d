// Searches over NUL-terminated 8-bit texts of the module's ANSI code page. Both walk the text
// forward by characters, so a byte inside a multibyte character is never taken for a separator.
#pragma once

namespace qv {

// The file-name part of a path: the position right after the last '\\', ':' or '/', or the path
// itself when it has none. The result points into the argument; a null path gives null.
const char* FileNamePart(const char* path);

// The first character of text that occurs in set, or null: also for a null or empty text or a
// null set.
const char* FindFirstOf(const char* text, const char* set);

}  // namespace qv
