#include "readfilter/ReadText.h"

#include <climits>
#include <cstring>

namespace qv {

BSTR AnsiToBstr(std::string_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return SysAllocString(OLESTR(""));
  const int bytes = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, nullptr, 0);
  if (units <= 0) return SysAllocString(OLESTR(""));
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(units));
  if (out == nullptr) return nullptr;
  MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, out, units);
  return out;
}

std::string BstrToAnsi(BSTR text) {
  std::string out;
  const UINT units = text ? SysStringLen(text) : 0;
  if (units == 0 || units > static_cast<UINT>(INT_MAX)) return out;
  const int need = WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
  if (need <= 0) return out;
  out.resize(static_cast<size_t>(need));
  WideCharToMultiByte(CP_THREAD_ACP, 0, text, static_cast<int>(units), out.data(), need, nullptr, nullptr);
  return out;
}

void WipeText(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

}  // namespace qv
