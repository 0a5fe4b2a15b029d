/*
 * Converts between 8-bit text and BSTRs by explicit lengths in both directions, and overwrites a
 * text in place before it is let go.
 */
#include "readfilter/ReadText.h"

#include <climits>

#include "platform/atl.h"

namespace qv {

BSTR AnsiToBstr(std::string_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return SysAllocString(OLESTR(""));
  const int bytes = static_cast<int>(text.size());
  // This call without a buffer only measures; no terminator is counted, because SysAllocStringLen
  // adds its own.
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return SysAllocString(OLESTR(""));
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (out == nullptr) return nullptr;
  MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, out, units);
  return out;
}

std::string BstrToAnsi(BSTR text) {
  // The whole BSTR by its length, NULs included.
  const UINT units = text ? SysStringLen(text) : 0;
  if (units > static_cast<UINT>(INT_MAX)) return {};
  return AtlW2AString(text, static_cast<int>(units), CP_THREAD_ACP);
}

void WipeText(std::string& text) {
  // Through volatile the compiler may not drop stores to memory that is never read again.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace qv
