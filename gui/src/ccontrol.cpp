// The control base: value, range, dirty tracking and edit gestures.
#include "fxgui/ccontrol.h"

#include "fxgui/cdrawcontext.h"
#include "fxgui/cframe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{

// The platform's double-click time in ticks of 1/60 s: the window layer
// waits 0.4 s for a second click.
constexpr int32_t kPlatformDoubleClickTicks = 24;
// The shortest interval a control accepts, in milliseconds. The platform
// figure (in ticks) is compared with it as it stands, so on every ordinary
// setting the interval is 250 ms.
constexpr int32_t kMinDoubleClickInterval = 250;

} // namespace

CControl::CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag),
      doubleClickInterval(std::max(kPlatformDoubleClickTicks, kMinDoubleClickInterval))
{
    setBackground(background);
    setMouseEnabled(true);
    // setBackground marks the view dirty; a new control starts from its own
    // last drawn value.
    oldValue = 1.f;
}

CControl::~CControl() = default;

void CControl::doIdleStuff()
{
    if (pParentFrame)
        pParentFrame->doIdleStuff();
}

void CControl::beginEdit()
{
    if (!pParentFrame)
        return;
#if FX_GUI_LEGACY
    pParentFrame->setEditView(this);
#else
    pParentFrame->setFocusView(this);
#endif
    pParentFrame->beginEdit(tag);
}

void CControl::endEdit()
{
    if (pParentFrame)
        pParentFrame->endEdit(tag);
}

void CControl::copyBackOffset()
{
    backOffset(size.left, size.top);
}

float CControl::boundedValue(float v) const
{
    const float low = getMin();
    const float high = getMax();
    if (v > high)
        return high;
    if (v < low)
        return low;
    return v;
}

void CControl::bounceValue()
{
    float seen = value.load();
    const float bounded = boundedValue(seen);
    if (!(seen > bounded) && !(seen < bounded))
        return;
    // Written back only if the value is still the one clamped: a host value
    // that arrived in between is newer, and wins.
    value.compare_exchange_strong(seen, bounded);
}

void CControl::stepValueBy(float delta)
{
    float seen = value.load();
    while (!value.compare_exchange_weak(seen, boundedValue(seen + delta)))
    {
    }
}

bool CControl::checkDefaultValue(CDrawContext* context, int32_t button)
{
    if (button != (kButtonLeft | kModCommand))
        return false;
#if FX_GUI_LEGACY
    // The older build resets without an edit gesture around it.
    value = getDefaultValue();
    if (isDirty())
        notifyListener(context);
#else
    beginEdit();
    value = getDefaultValue();
    if (isDirty())
        notifyListener(context);
    endEdit();
#endif
    return true;
}

bool CControl::isDirty() const
{
    // A NaN on either side compares unequal, so it counts as a change.
    return oldValue != value || CView::isDirty();
}

void CControl::setDirty(const bool val)
{
    CView::setDirty(val);
    if (val)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

bool CControl::isTypeOf(const char* className) const
{
    return std::strcmp(className, "CControl") == 0 || CView::isTypeOf(className);
}

bool CControl::isDoubleClick()
{
    const int64_t now = pParentFrame ? static_cast<int64_t>(pParentFrame->getTicks()) : 0;
    if (lastTicks > 0 && now < static_cast<int64_t>(lastTicks) + doubleClickInterval)
    {
        lastTicks = 0;
        return true;
    }
    lastTicks = static_cast<int32_t>(now);
    return false;
}

int32_t CControl::truncateToPixels(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool CControl::listenerTookModifierClick(CDrawContext* context, int32_t button)
{
#if FX_GUI_LEGACY
    // The older controls do not ask the listener about modifier clicks.
    (void)context;
    (void)button;
    return false;
#else
    if (!listener || !(button & (kModShift | kModCommand | kModAlt | kModControl)))
        return false;
    return listener->controlModifierClicked(context, this, button) != 0;
#endif
}

void CControl::notifyListener(CDrawContext* context)
{
    if (listener)
        listener->valueChanged(context, this);
}
