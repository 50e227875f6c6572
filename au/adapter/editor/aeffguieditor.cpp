/*
 * Shows a frame-based editor inside an Audio Unit Carbon view. The constructor adds the view to a
 * process-wide list of open views, which lets several views of one effect pass the effect's link
 * on and learn when the effect is gone. CreateUI reads the effect through the unit's link property
 * and links to it. It then rebuilds the frame through close() and open(), widens narrow editors
 * for some hosts, sizes the pane and binds a window for drawing and clicks, then starts a timer.
 * Timer firings, clicks and draw events reach the frame through timerStep, HandleEvent or the
 * legacy window handler, with frameOrigin turning window coordinates into frame coordinates.
 */
#include "aeffguieditor.h"

#include "bundlelocation.h"
#include "fxgui/cbitmap.h"
#include "fxgui/cdrawcontext.h"
#include "fxwindow/clock.h"
#include "fxwindow/window.h"

#include <algorithm>
#include <vector>

VstInt32 AEffGUIEditor::knobMode = 0;

namespace
{

// Seconds between timer firings. Five counted firings at 0.05 s put the first draw and idle about
// 250 ms after CreateUI.
constexpr Float32 kTimerInterval = 0.05f;
constexpr int32_t kCountedFirings = 5;
// doIdleStuff idles at most once per 100 ms, runs the event loop in 4 ms slices while waiting, and
// will idle up to 50 ms before the due time.
constexpr uint32_t kIdleIntervalMs = 100;
constexpr uint32_t kEventSliceMs = 4;
constexpr uint32_t kIdleEarlyMs = 50;

#if !FX_AU_ADAPTER_LEGACY
// Narrowest pane a host shows well, by host (the older build does not centre).
constexpr int32_t kDigitalPerformerWidth = 304;
constexpr int32_t kSparkXLWidth = 355;
constexpr int32_t kAULabWidth = 340;
constexpr int32_t kAppleHostWidth = 270;
#endif

// Every open view, so that views of the same effect can hand the effect's
// link on and learn that the effect is gone.
std::vector<AEffGUIEditor*>& openViews()
{
    // A function-local static, so the list exists before the first view is constructed. It holds
    // raw pointers, and each destructor removes its own entry.
    static std::vector<AEffGUIEditor*> views;
    return views;
}

} // namespace

AEffGUIEditor::AEffGUIEditor(ComponentInstance self)
    : AUCarbonViewBase(self, 0.1f,
                       FX_AU_ADAPTER_LEGACY ? AUBaseRevision::Older : AUBaseRevision::Current)
{
    // Seeds the idle schedule with the current tick, so doIdleStuff compares against a real time
    // rather than zero.
    nextIdleTime = AEffGUIEditor::getTicks();
    openViews().push_back(this);
    // Paired with ExitMachOLibrary in the destructor.
    InitMachOLibrary();
    // The editors' pictures are the bundle's.
    if (const std::string folder = bundleResourcesFolder(); !folder.empty())
        setBitmapResourceFolder(folder);
}

AEffGUIEditor::~AEffGUIEditor()
{
#if FX_AU_ADAPTER_LEGACY
    // The legacy timer and handler are installed only by CreateUI, so a view never shown has none;
    // their UPPs are disposed either way.
    if (paramTimer != nullptr)
        RemoveEventLoopTimer(paramTimer);
    DisposeEventLoopTimerUPP(paramTimerUPP);
    if (windowHandler != nullptr)
        RemoveEventHandler(windowHandler);
    DisposeEventHandlerUPP(windowHandlerUPP);
#endif
    // Removing the pump first means pumpFrameWindow is never called with this editor once it is
    // destroyed.
    if (framePump != nullptr)
        FxRemoveEventPump(framePump);
    // Unbinding must come before the frame is released, because unbindFrameWindow compares against
    // the frame's own window.
    unbindFrameWindow();
    // The derived editor deletes its frame in close(); one it left behind
    // goes here rather than outliving the view.
    if (frame != nullptr)
        frame->forget();
    frame = nullptr;
    // This view is still in openViews here; unlinkEffect skips itself when it picks the view that
    // takes over the link.
    unlinkEffect();
    auto& views = openViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // Counted per editor, so the bundle stays located while another editor
    // of it is open.
    ExitMachOLibrary();
}

// ---- Effect link --------------------------------------------------------------

AudioEffectX* AEffGUIEditor::getEffect()
{
    AudioEffectX* found = nullptr;
    // The property is read as raw pointer bytes; the size check rejects an answer that did not
    // fill exactly one pointer.
    UInt32 size = sizeof found;
    if (AudioUnitGetProperty(mEditAudioUnit, kAudioUnitProperty_EffectLink, kAudioUnitScope_Global,
                             0, &found, &size) != noErr ||
        size != sizeof found)
        return nullptr;
    return found;
}

void AEffGUIEditor::linkEffect(AudioEffectX* found)
{
    effect = found;
    effect->setEditor(this);
}

// The effect talks to one view; when that view goes and another one of the
// same effect is still open, the newest of those takes the link over.
void AEffGUIEditor::unlinkEffect()
{
    // A view that never linked, or whose effect is gone, has nothing to hand on.
    if (effect == nullptr)
        return;
    // If another view already holds the effect's editor link, it is left alone and only this
    // view's pointer is cleared.
    if (effect->getEditor() == static_cast<AudioEffectEditorLink*>(this))
    {
        AudioEffectEditorLink* next = nullptr;
        // The last match wins, and views are appended on construction, so the newest view takes
        // over. With views A, B, C on one effect and B unlinking, C becomes the editor.
        for (AEffGUIEditor* view : openViews())
            if (view != this && view->effect == effect)
                next = view;
        effect->setEditor(next);
    }
    effect = nullptr;
}

void AEffGUIEditor::effectGone()
{
    // The effect is copied first because this view is also in the list; after its own pointer is
    // cleared, comparing against effect would match nothing more.
    AudioEffectX* gone = effect;
    for (AEffGUIEditor* view : openViews())
        if (view->effect == gone)
            view->effect = nullptr;
}

void AEffGUIEditor::notifyHostGesture(const AudioUnitParameter& parameter, UInt32 event)
{
    // Without a registered listener, the gesture is dropped.
    if (mEventListener != nullptr)
        mEventListener(mEventListenerUserData, GetComponentInstance(), &parameter,
                       static_cast<AudioUnitCarbonViewEventID>(event), nullptr);
}

// ---- Building the user interface ----------------------------------------------

OSStatus AEffGUIEditor::CreateUI(Float32 x, Float32 y)
{
    systemWindow = GetWindow();
    xOffset = static_cast<int32_t>(x);
    yOffset = static_cast<int32_t>(y);

    // Fails before any frame is made when the unit cannot name its effect.
    AudioEffectX* found = getEffect();
    if (found == nullptr)
        return kAudioUnitErr_InvalidProperty;
    if (found != effect)
    {
        unlinkEffect();
        linkEffect(found);
    }
    else
    {
        // Same effect: the link is claimed again, since another view may have taken it meanwhile.
        effect->setEditor(this);
    }

    // A second CreateUI on this view tears down the earlier frame before the derived open() makes
    // a new one.
    if (frame != nullptr)
    {
        unbindFrameWindow();
        close();
    }
    // The frame makes its own child window in the host's X11 window; an
    // offscreen host window has no id to give, and the frame draws into the
    // part of it that the pane covers instead.
    fxwin::Window* hostWindow = FxGetWindowPlatformWindow(GetWindow());
    // open() is virtual, so the derived editor builds its frame here. It gets the host window's
    // native handle, or null for an offscreen window.
    open(hostWindow != nullptr && hostWindow->nativeHandle() != 0
             ? reinterpret_cast<void*>(hostWindow->nativeHandle())
             : nullptr);

#if !FX_AU_ADAPTER_LEGACY
    int32_t minimum = 0;
    if (effect->isDigitalPerformer)
        minimum = kDigitalPerformerWidth;
    else if (effect->isSparkXL)
        minimum = kSparkXLWidth;
    else if (effect->isAULab)
        minimum = kAULabWidth;
    else if (effect->isAppleHost)
        minimum = kAppleHostWidth;
    // Example: for Digital Performer with a 200-wide editor, the shift is (304-200)/2 = 52 and
    // rect.right grows by 104, giving 304. An odd gap such as 103 gives a shift of 51.
    const int32_t width = rect.right - rect.left;
    if (minimum != 0 && width < minimum)
    {
        centringShift = (minimum - width) / 2;
        xOffset += centringShift;
        rect.right = static_cast<VstInt16>(rect.right + (minimum - width));
    }
#endif

    SizeControl(GetPane(), static_cast<short>(rect.right - rect.left),
                static_cast<short>(rect.bottom - rect.top));
    // Binding needs the frame that open() made and the pane size set just above.
    bindFrameWindow();

#if FX_AU_ADAPTER_LEGACY
    // The legacy handler and timer are installed once per view; a later CreateUI reuses them.
    if (windowHandler == nullptr)
    {
        const EventTypeSpec windowEvents[] = {{kEventClassWindow, kEventWindowClickContentRgn},
                                              {kEventClassWindow, kEventWindowDrawContent}};
        windowHandlerUPP = NewEventHandlerUPP(apulAUControlHandler);
        InstallEventHandler(GetWindowEventTarget(GetWindow()), windowHandlerUPP, 2, windowEvents,
                            this, &windowHandler);
    }
    if (paramTimer == nullptr)
    {
        paramTimerUPP = NewEventLoopTimerUPP(checkParamAction);
        // Zero first delay: the legacy timer starts counting at once.
        InstallEventLoopTimer(GetCurrentEventLoop(), 0.0, kTimerInterval, paramTimerUPP, this,
                              &paramTimer);
    }
#else
    const EventTypeSpec drawEvent = {kEventClassControl, kEventControlDraw};
    WantEventTypes(GetControlEventTarget(GetPane()), 1, &drawEvent);
    CreateEventLoopTimer(kTimerInterval, kTimerInterval);
#endif
    // Resetting both means each CreateUI waits the five counted firings again before the first
    // draw and idle.
    timerTicks = 0;
    drawState = 1;
    return noErr;
}

void AEffGUIEditor::frameOrigin(int& x, int& y)
{
    x = xOffset;
    y = yOffset;
    if (GetPane() == nullptr)
        return;
    // The pane's place in the window, whatever the window's coordinates:
    // drawing and clicks must agree on it.
    Rect pane;
    GetControlBounds(GetPane(), &pane);
    // Adds the centring shift so a widened pane's frame is drawn and clicked at the same offset.
    x = pane.left + centringShift;
    y = pane.top;
}

void AEffGUIEditor::bindFrameWindow()
{
    if (frame == nullptr)
        return;
    int x = 0, y = 0;
    frameOrigin(x, y);
    CRect size;
    frame->getViewSize(size);
    // Two paths: the frame's own child window, or a region of the host window that paneRegion
    // owns.
    if (fxwin::Window* own = frame->getPlatformWindow())
    {
        own->setPosition(x, y);
        // The frame's window covers the pane and is told itself what of it
        // needs drawing; the host window's draw requests for the pane are for
        // pixels under it (its exposures before the frame's window came, or
        // where a closed view's window was) and are not answered.
        FxAttachEventSource(GetWindow(), own, [this] { draw(nullptr); });
        frameWindow = own;
        // One pump per view, kept until the destructor even across rebinds.
        if (framePump == nullptr)
            FxInstallEventPump(pumpFrameWindow, this, &framePump);
        return;
    }
    // Carbon Rect order is top, left, bottom, right, taken from the frame origin and the frame's
    // view size.
    const Rect area = {static_cast<short>(y), static_cast<short>(x),
                       static_cast<short>(y + size.height()), static_cast<short>(x + size.width())};
    paneRegion = FxCreateWindowRegion(GetWindow(), area);
    frameWindow = paneRegion.get();
}

bool AEffGUIEditor::hasOwnWindow() const
{
    return frame != nullptr && frameWindow != nullptr && frameWindow == frame->getPlatformWindow();
}

void AEffGUIEditor::pumpFrameWindow(void* self)
{
    auto* editor = static_cast<AEffGUIEditor*>(self);
    // Skips frames without their own window, including when the binding is to a pane region, whose
    // events come through the host window.
    if (editor->frame == nullptr || editor->frameWindow == nullptr ||
        editor->frameWindow != editor->frame->getPlatformWindow())
        return;
    editor->frameWindow->processEvents(0.0);
}

void AEffGUIEditor::unbindFrameWindow()
{
    // Detaching applies only to the own-window path; the region is released by the reset below.
    if (frame != nullptr && frameWindow == frame->getPlatformWindow())
        FxDetachEventSource(frameWindow);
    frameWindow = nullptr;
    paneRegion.reset();
}

#if !FX_AU_ADAPTER_LEGACY
void AEffGUIEditor::getOffsets(int* x, int* y)
{
    if (x == nullptr || y == nullptr)
        return;
    *x = xOffset;
    *y = yOffset;
    HIRect paneFrame;
    if (GetPane() != nullptr && HIViewGetFrame(GetPane(), &paneFrame) == noErr)
    {
        *x = static_cast<int>(paneFrame.origin.x) + centringShift;
        *y = static_cast<int>(paneFrame.origin.y);
    }
}
#endif

// ---- Events and the timer -----------------------------------------------------

void AEffGUIEditor::timerStep()
{
    // The first five firings only count. The sixth sets drawState from 1 to 2 and draws at once
    // only for Logic 6; that firing and every later one then idles.
    if (timerTicks < kCountedFirings)
    {
        ++timerTicks;
        return;
    }
    if (drawState == 1)
    {
        if (effect != nullptr && effect->isLogic6)
            draw(nullptr);
        drawState = 2;
    }
    idle();
}

#if !FX_AU_ADAPTER_LEGACY
void AEffGUIEditor::RespondToEventTimer(EventLoopTimerRef)
{
    timerStep();
}

bool AEffGUIEditor::HandleEvent(EventRef event)
{
    if (GetEventClass(event) == kEventClassControl)
    {
        ControlRef control = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control,
                          nullptr, &control);
        if (control != nullptr && control == GetPane())
        {
            switch (GetEventKind(event))
            {
            case kEventControlDraw:
                // With its own window, the frame's draws come from the attached event source
                // instead.
                if (!hasOwnWindow())
                    draw(nullptr);
                // Returning false leaves the event unmarked as handled rather than passing it to
                // the base class handler.
                return false;
            case kEventControlClick:
            {
                Point where, origin;
                GetGlobalMouse(&where);
                FxGetWindowGlobalPortOrigin(GetWindow(), &origin);
                // Global mouse minus the window's port origin gives window coordinates, and
                // mouse() then subtracts frameOrigin.
                mouse(where.h - origin.h, where.v - origin.v);
                ClearKeyboardFocus(GetWindow());
                return false;
            }
            default:
                break;
            }
        }
    }
    return AUCarbonViewBase::HandleEvent(event);
}
#else
// Always answers eventNotHandledErr, so other handlers of the window still see the event.
OSStatus AEffGUIEditor::apulAUControlHandler(EventHandlerCallRef, EventRef event, void* userData)
{
    auto* editor = static_cast<AEffGUIEditor*>(userData);
    if (editor == nullptr || GetEventClass(event) != kEventClassWindow)
        return eventNotHandledErr;
    switch (GetEventKind(event))
    {
    case kEventWindowDrawContent:
        if (!editor->hasOwnWindow())
            editor->draw(nullptr);
        break;
    case kEventWindowClickContentRgn:
    {
        Point where, origin;
        GetGlobalMouse(&where);
        FxGetWindowGlobalPortOrigin(editor->GetWindow(), &origin);
        editor->mouse(where.h - origin.h, where.v - origin.v);
        break;
    }
    default:
        break;
    }
    return eventNotHandledErr;
}

void AEffGUIEditor::checkParamAction(EventLoopTimerRef, void* userData)
{
    if (auto* editor = static_cast<AEffGUIEditor*>(userData))
        editor->timerStep();
}
#endif

// ---- The editor interface -----------------------------------------------------

bool AEffGUIEditor::open(void* window)
{
    postUpdate();
    systemWindow = window;
    return false;
}

bool AEffGUIEditor::getRect(ERect** out)
{
    // Returns true even when no pointer is given.
    if (out != nullptr)
        *out = &rect;
    return true;
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode)
{
    knobMode = mode;
    return true;
}

// The base has no controls to move; derived editors supply this.
void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::postUpdate()
{
    updateRequested = 1;
}

void AEffGUIEditor::idle()
{
    if (updateRequested)
    {
        updateRequested = 0;
        update();
    }
    if (frame == nullptr)
        return;
    // While this context exists it is the frame's current one, so the
    // frame's redraw goes to the frame's window even when the frame has no
    // window of its own.
    CDrawContext* context =
        frameWindow != nullptr ? new CDrawContext(frame, nullptr, frameWindow) : nullptr;
    frame->idle();
    if (context != nullptr)
        context->forget();
}

void AEffGUIEditor::draw(ERect*)
{
    // Does nothing before a frame is made and bound.
    if (frame == nullptr || frameWindow == nullptr)
        return;
    CDrawContext* context = new CDrawContext(frame, nullptr, frameWindow);
    frame->draw(context);
    context->forget();
    frameWindow->flush();
}

VstInt32 AEffGUIEditor::mouse(VstInt32 x, VstInt32 y)
{
    if (frame == nullptr)
        return 0;
    int originX = 0, originY = 0;
    frameOrigin(originX, originY);
    CDrawContext* context = new CDrawContext(frame, nullptr, frameWindow);
    // Example: a click at window (160,40), with the pane at (20,30) and a shift of 52, gives
    // origin (72,30) and frame point (88,10).
    CPoint where(x - originX, y - originY);
#if FX_GUI_LEGACY
    frame->mouse(context, where);
#else
    frame->mouse(context, where, -1);
#endif
    context->forget();
    return 1;
}

int32_t AEffGUIEditor::onKeyDown(VstKeyCode& keyCode)
{
    return frame != nullptr ? frame->onKeyDown(keyCode) : -1;
}

int32_t AEffGUIEditor::onKeyUp(VstKeyCode& keyCode)
{
    return frame != nullptr ? frame->onKeyUp(keyCode) : -1;
}

bool AEffGUIEditor::onWheel(float distance)
{
    // The wheel is reported at frame point (0,0), not at the mouse.
    return frame != nullptr && frame->onWheel(nullptr, CPoint(0, 0), distance);
}

void AEffGUIEditor::beginEdit(int32_t index)
{
    if (effect != nullptr)
        effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index)
{
    if (effect != nullptr)
        effect->endEdit(index);
}

bool AEffGUIEditor::sizeWindow(int32_t width, int32_t height)
{
    if (frame == nullptr || width <= 0 || height <= 0)
        return false;
    const int32_t oldWidth = rect.right - rect.left;
    const int32_t oldHeight = rect.bottom - rect.top;
    Rect before;
    GetWindowPortBounds(GetWindow(), &before);

    SizeControl(GetPane(), static_cast<short>(width), static_cast<short>(height));
    if (paneRegion != nullptr)
        paneRegion->setSize(width, height);
    draw(nullptr);

    Rect after;
    GetWindowPortBounds(GetWindow(), &after);
    const short portWidth = static_cast<short>(after.right - after.left);
    const short portHeight = static_cast<short>(after.bottom - after.top);
    // The host is judged to have followed if the window's port size changed while the pane was
    // resized.
    bool resized =
        portWidth != before.right - before.left || portHeight != before.bottom - before.top;
    // Otherwise, only for Logic 6, the window is grown by the editor's change. Example: port 500
    // wide, editor from 300 to 400, window becomes 600.
    if (!resized && effect != nullptr && effect->isLogic6)
        resized = SizeWindow(GetWindow(), static_cast<short>(portWidth - oldWidth + width),
                             static_cast<short>(portHeight - oldHeight + height), true) == noErr;
    if (!resized)
        return false;
    // The editor's rectangle changes only once the window has followed.
    rect.right = static_cast<VstInt16>(rect.left + width);
    rect.bottom = static_cast<VstInt16>(rect.top + height);
    return true;
}

void AEffGUIEditor::doIdleStuff()
{
    uint32_t now = getTicks();
    if (fxwin::isBefore(now, nextIdleTime))
    {
        RunCurrentEventLoop(kEventSliceMs / 1000.0);
        now += kEventSliceMs;
        // Example: due at 1000, now 940: after the 4 ms slice now is 944, still before 950, so it
        // returns. At 948 it becomes 952, idles, and the next idle is due at 1052.
        if (fxwin::isBefore(now, nextIdleTime - kIdleEarlyMs))
            return;
    }

    idle();

    const EventTypeSpec drawEvents[] = {{kEventClassWindow, kEventWindowUpdate},
                                        {kEventClassWindow, kEventWindowDrawContent}};
    // At most one pending window update or draw event is dispatched per call, so tracking controls
    // still see their redraws.
    if (EventRef event = AcquireFirstMatchingEventInQueue(GetCurrentEventQueue(), 2, drawEvents,
                                                          kEventQueueOptionsNone))
    {
        SendEventToEventTarget(event, GetEventDispatcherTarget());
        ReleaseEvent(event);
    }

    nextIdleTime = now + kIdleIntervalMs;
    // inIdleStuff is true only while the effect's masterIdle runs from here.
    inIdleStuff = true;
    if (effect != nullptr)
        effect->masterIdle();
    inIdleStuff = false;
}

uint32_t AEffGUIEditor::getTicks()
{
    return fxwin::tickMilliseconds();
}
