// Resource ids of the module.
#pragma once

#define IDS_PROJNAME 7
#define IDR_QVFILTERCONTENT 101
#define IDR_QVFILTERSAVECONTENT 102
#define IDR_TYPELIB 1
#define IDR_VERSION 1
