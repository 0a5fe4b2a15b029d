// The module object for tests that link the module's static libraries directly, without the
// shared module. It is never initialised: objects created directly only count module locks.
#include "platform/atl.h"

CComModule _Module;
