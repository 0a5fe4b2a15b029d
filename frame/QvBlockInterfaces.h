// The host's block interfaces that the read filter's block decoders drive.
#pragma once

#include "frame/QvFilter_Content.h"
