#include "aeffguieditor.h"

#include "audioeffectx.h"
#include "bundlelocation.h"
#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxwindow/clock.h"
#include "fxwindow/window.h"

#include <time.h>

VstInt32 AEffGUIEditor::knobMode = 0;

namespace
{

// The idle step idles the frame and the host at most this often while a
// control tracks the mouse, and yields to the event loop in slices between.
constexpr uint32_t kIdleIntervalMs = 100;
constexpr uint32_t kEventSliceMs = 4;
constexpr uint32_t kIdleEarlyMs = 50;

void sleepMilliseconds(uint32_t milliseconds)
{
    timespec delay{};
    delay.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    delay.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
    while (nanosleep(&delay, &delay) != 0)
    {
    }
}

} // namespace

AEffGUIEditor::AEffGUIEditor(Owner effect) : AEffEditor(effect)
{
    lLastTicks = AEffGUIEditor::getTicks();
    if (effect)
        effect->setEditor(this);
    InitMachOLibrary();
    // The editors' pictures are the bundle's.
    if (const std::string folder = bundleResourcesFolder(); !folder.empty())
        setBitmapResourceFolder(folder);
}

AEffGUIEditor::~AEffGUIEditor()
{
    ExitMachOLibrary();
}

bool AEffGUIEditor::getRect(ERect** out)
{
    if (out)
        *out = &rect;
    return true;
}

void AEffGUIEditor::idle()
{
    // A host idling the editor from inside the idle step's masterIdle()
    // must not re-enter the frame's redraw.
    if (inIdleStuff || !frame)
        return;
    if (updateRequested)
    {
        updateRequested = 0;
        update();
    }
    frame->idle();
}

void AEffGUIEditor::draw(ERect* area)
{
    if (!frame)
        return;
    if (!area)
    {
        frame->draw(static_cast<CView*>(nullptr));
        return;
    }
    const CRect region(area->left, area->top, area->right, area->bottom);
    CDrawContext* context = new CDrawContext(frame, nullptr, frame->getPlatformWindow());
    frame->drawRect(context, region);
    context->forget();
}

VstInt32 AEffGUIEditor::mouse(VstInt32 x, VstIntPtr y)
{
    if (!frame)
        return 1;
    CDrawContext* context = new CDrawContext(frame, nullptr, frame->getPlatformWindow());
    CPoint where(x, static_cast<CCoord>(y));
#if FX_GUI_LEGACY
    // The older toolkit reads the buttons from the system itself.
    frame->mouse(context, where);
#else
    frame->mouse(context, where, -1);
#endif
    context->forget();
    return 1;
}

bool AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    return frame && frame->onKeyDown(keyCode) == 1;
}

bool AEffGUIEditor::onKeyUp(VstKeyCode& keyCode)
{
    return frame && frame->onKeyUp(keyCode) == 1;
}

bool AEffGUIEditor::onWheel(float distance)
{
    if (!frame)
        return false;
    CDrawContext* context = new CDrawContext(frame, nullptr, frame->getPlatformWindow());
    CPoint where;
    context->getMouseLocation(where);
    const bool result = frame->onWheel(context, where, distance);
    context->forget();
    return result;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::beginEdit(int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->endEdit(index);
}

void AEffGUIEditor::doIdleStuff()
{
    uint32_t now = getTicks();
    if (fxwin::isBefore(now, lLastTicks))
    {
        // Less than 100 ms since the last idle: let the editor's window
        // handle its events for a short slice and come back.
        if (frame)
            frame->runEventLoop(kEventSliceMs / 1000.0);
        else
            sleepMilliseconds(kEventSliceMs);
        now += kEventSliceMs;
        if (fxwin::isBefore(now, lLastTicks - kIdleEarlyMs))
            return;
    }

    idle();

    // One pending redraw of the editor's window, handled now rather than
    // after the control lets go of the mouse.
    if (fxwin::Window* window = frame ? frame->getPlatformWindow() : nullptr)
    {
        fxwin::Event event;
        if (window->takeEvent(fxwin::eventBit(fxwin::EventType::expose), 0.0, event))
            frame->handleEvent(event);
    }

    lLastTicks = now + kIdleIntervalMs;

    inIdleStuff = true;
    if (effect)
        effect->masterIdle();
    inIdleStuff = false;
}

bool AEffGUIEditor::sizeWindow(int32_t width, int32_t height)
{
    auto* effectX = dynamic_cast<AudioEffectX*>(effect);
    if (!effectX)
        return false;
    char capability[] = "sizeWindow";
    return effectX->canHostDo(capability) == 1 && effectX->sizeWindow(width, height);
}

uint32_t AEffGUIEditor::getTicks()
{
    return fxwin::tickMilliseconds();
}

void AEffGUIEditor::wait(uint32_t milliseconds)
{
    const uint32_t ticks = milliseconds * fxwin::kTicksPerSecond / 1000u;
    sleepMilliseconds(static_cast<uint32_t>(uint64_t{ticks} * 1000u / fxwin::kTicksPerSecond));
}
