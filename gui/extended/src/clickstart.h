// The checks every extended control makes before it acts on a click.
#pragma once

#include "fxgui/ccontrol.h"
#include "fxgui/cdrawcontext.h"

namespace fxguiext
{

inline int32_t readButtons(CDrawContext* context)
{
    return context ? context->getMouseButtons() : 0;
}

// False when the click ends here: the control is disabled, the primary button
// is not down, the listener took a modifier click, or (with
// `allowDefaultReset`) a command-click reset the control to its default.
// `buttons` -1 is replaced by the context's state.
inline bool startClick(CControl& control, CDrawContext* context, int32_t& buttons,
                       bool allowDefaultReset = true)
{
    if (!control.getMouseEnabled())
        return false;
    if (buttons == -1)
        buttons = readButtons(context);
    if (!(buttons & kButtonLeft))
        return false;
    constexpr int32_t kAnyModifier = kModShift | kModControl | kModAlt | kModCommand;
    CControlListener* listener = control.getListener();
    if (listener && (buttons & kAnyModifier) &&
        listener->controlModifierClicked(context, &control, buttons) != 0)
        return false;
    if (allowDefaultReset && control.checkDefaultValue(context, buttons))
        return false;
    return true;
}

} // namespace fxguiext
