// Text conversions of the read filter: 8-bit texts of the file are in the ANSI code page of the
// thread; the host receives them as BSTRs.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32.h"

namespace qv {

// A new BSTR holding the text converted from the thread's ANSI code page (never null unless
// memory runs out). The caller frees it.
BSTR AnsiToBstr(std::string_view text);

// The BSTR as 8-bit text in the thread's ANSI code page; a null BSTR is the empty text.
std::string BstrToAnsi(BSTR text);

// Overwrites the bytes of a text that held a secret before it is released.
void WipeText(std::string& text);

}  // namespace qv
