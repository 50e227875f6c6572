// The extended controls.
#pragma once

#include "fxguiext/cextcontrols.h"
#include "fxguiext/cmovietoggle.h"
