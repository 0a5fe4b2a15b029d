// The save-object interfaces that the save filter implements and the host calls.
#pragma once

#include "frame/QvFilter_Content.h"
