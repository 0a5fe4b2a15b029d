// The umbrella header of the Windows stand-in: base types, COM, OLE Automation, Win32 files,
// memory, registry, module and version services. On Windows this includes the SDK headers.
#pragma once

#include "platform/wintypes.h"
#include "platform/winapi.h"
