// The GUI toolkit: geometry, drawing, bitmaps, views, the frame and the
// standard controls.
#pragma once

#include "fxgui/cbitmap.h"
#include "fxgui/cbuttons.h"
#include "fxgui/ccontrol.h"
#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"
#include "fxgui/cknob.h"
#include "fxgui/cmenus.h"
#include "fxgui/cslider.h"
#include "fxgui/ctextcontrols.h"
#include "fxgui/ctypes.h"
#include "fxgui/cview.h"
