// Self-registration of the filter classes: each class's UpdateRegistry runs its registry script
// with the module's product version as %VERSION%.
#pragma once

#include "platform/atl.h"

// The product version of the module's version resource as "%u.%u.%u.%u" (3.0.0.66 for this
// module), or "0.0.0.0" when the module has no readable version resource. text holds at least
// 24 characters.
void QvGetModuleVersionText(OLECHAR* text, size_t cchText);

// Runs the registry script resource nResID of the module in registration (bRegister) or removal
// mode, with %VERSION% replaced by the module's version text; answers the registrar's HRESULT.
HRESULT QvUpdateFilterRegistry(UINT nResID, BOOL bRegister);
