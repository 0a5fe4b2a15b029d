// The ATL subset the module is written against.
#pragma once

#include "platform/win32.h"
#include "platform/atl/atlbase.h"
#include "platform/atl/atlcom.h"
