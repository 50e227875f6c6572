/*
 * Implements the Carbon view component. The dispatcher unpacks the create and set-event-listener
 * calls, and CreateCarbonView builds a user pane in the host window, places it under the host's
 * parent control and calls CreateUI. Controls passed to EmbedControl widen the recorded extent, so
 * the pane can be sized to its content afterwards. CarbonEventHandler keeps one installed handler
 * per event target and routes its events to HandleEvent, which takes pane clicks and, outside the
 * older revision, scroll requests. The compositing flag and offsets set at creation decide how
 * later controls are embedded and where content is placed, and a main-loop timer, once started,
 * forwards each tick to RespondToEventTimer.
 */
#include "AUCarbonViewBase.h"

#include <Carbon/QDRect.h>

#include <algorithm>
#include <cmath>

namespace
{

// Lower bound, in seconds, for the first firing of the periodic timer; a smaller or negative delay
// passed to CreateEventLoopTimer is raised to this.
constexpr Float32 kMinimumTimerDelay = 0.005f;
// Line size reported to a scroll view for one scroll step, in points: horizontal here, vertical
// below.
constexpr float kScrollLineWidth = 16.0f;
constexpr float kScrollLineHeight = 20.0f;

// Converts a float coordinate to QuickDraw's short pixel unit by truncating toward zero through
// int, e.g. 12.9 becomes 12 and -3.7 becomes -3.
short toPixels(Float32 value)
{
    return static_cast<short>(static_cast<int>(value));
}

} // namespace

// ---- CarbonEventHandler -----------------------------------------------------

CarbonEventHandler::~CarbonEventHandler()
{
    // The map is allocated only by a WantEventTypes call with a non-null target, so without one
    // there is nothing to remove.
    if (handlers == nullptr)
        return;
    for (const auto& [target, handler] : *handlers)
        RemoveEventHandler(handler);
    delete handlers;
}

void CarbonEventHandler::WantEventTypes(EventTargetRef target, UInt32 count,
                                        const EventTypeSpec* specs)
{
    if (target == nullptr)
        return;
    if (handlers == nullptr)
        handlers = new std::map<EventTargetRef, EventHandlerRef>;
    // A target that already has a handler gets the new types added to it rather than a second
    // handler, so the map keeps one entry per target.
    const auto found = handlers->find(target);
    if (found != handlers->end())
    {
        AddEventTypesToHandler(found->second, count, specs);
        return;
    }
    EventHandlerRef handler = nullptr;
    // Passes this as user data so the static trampoline can reach the object. The handler is
    // recorded only on success, so after a failed install a later call for the same target tries
    // to install again.
    if (InstallEventHandler(target, NewEventHandlerUPP(TheEventHandler), count, specs, this,
                            &handler) == noErr)
        (*handlers)[target] = handler;
}

OSStatus CarbonEventHandler::TheEventHandler(EventHandlerCallRef, EventRef event, void* self)
{
    // Maps HandleEvent's bool to Carbon's status: eventNotHandledErr lets the event pass on to the
    // next handler in the chain.
    return static_cast<CarbonEventHandler*>(self)->HandleEvent(event) ? noErr : eventNotHandledErr;
}

// ---- AUCarbonViewBase -------------------------------------------------------

AUCarbonViewBase::AUCarbonViewBase(ComponentInstance self, Float32 notificationInterval,
                                   AUBaseRevision revision)
    : ComponentBase(self), mRevision(revision)
{
    // The listener gets ParameterListener as its callback and this as user data; it exists before
    // any view is built.
    AUListenerCreate(ParameterListener, this, nullptr, nullptr, notificationInterval,
                     &mParameterListener);
}

AUCarbonViewBase::~AUCarbonViewBase()
{
    // Each release is guarded because each resource may never have been made: the pane exists only
    // after a successful CreateCarbonView, and the timer and its UPP only after
    // CreateEventLoopTimer.
    if (mPane != nullptr)
        DisposeControl(mPane);
    if (mParameterListener != nullptr)
        AUListenerDispose(mParameterListener);
    if (mTimer != nullptr)
        RemoveEventLoopTimer(mTimer);
    if (mTimerUPP != nullptr)
        DisposeEventLoopTimerUPP(mTimerUPP);
}

// No control of this view binds itself to a parameter, so a change has no
// one to go to.
void AUCarbonViewBase::ParameterListener(void*, void*, const AudioUnitParameter*,
                                         AudioUnitParameterValue)
{
}

OSStatus AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* params,
                                                  AUCarbonViewBase* This)
{
    // Null params or a null view answer paramErr before anything is read from the call block.
    if (This == nullptr || params == nullptr)
        return paramErr;
    switch (params->what)
    {
    case kAudioUnitCarbonViewCreateSelect:
    {
        // Arguments are read by position in the order the create call passes them: unit, window,
        // parent control, location, size and out control.
        const auto editAudioUnit = ComponentParameter<AudioUnit>(params, 0);
        const auto window = ComponentParameter<WindowRef>(params, 1);
        const auto parent = ComponentParameter<ControlRef>(params, 2);
        const auto* location = ComponentParameter<const Float32Point*>(params, 3);
        const auto* size = ComponentParameter<const Float32Point*>(params, 4);
        auto* outControl = ComponentParameter<ControlRef*>(params, 5);
        // Any null argument refuses the call, because location, size and outControl are
        // dereferenced below.
        if (editAudioUnit == nullptr || window == nullptr || parent == nullptr ||
            location == nullptr || size == nullptr || outControl == nullptr)
            return paramErr;
        return This->CreateCarbonView(editAudioUnit, window, parent, *location, *size, *outControl);
    }
    case kAudioUnitCarbonViewSetEventListenerSelect:
        // Replaces any earlier listener and user data; a null listener is stored as given.
        This->mEventListener = ComponentParameter<AudioUnitCarbonViewEventListener>(params, 0);
        This->mEventListenerUserData = ComponentParameter<void*>(params, 1);
        return noErr;
    case kComponentCanDoSelect:
    {
        const auto selector = ComponentParameter<SInt16>(params, 0);
        // Answers 1 for the two selectors handled here and asks ComponentBase about any other.
        if (selector == kAudioUnitCarbonViewCreateSelect ||
            selector == kAudioUnitCarbonViewSetEventListenerSelect)
            return 1;
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
    default:
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
}

OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit editAudioUnit, WindowRef window,
                                            ControlRef parentControl, const Float32Point& location,
                                            const Float32Point& size, ControlRef& outControl)
{
    const bool older = mRevision == AUBaseRevision::Older;
    mEditAudioUnit = editAudioUnit;
    mWindow = window;
    UInt32 attributes = 0;
    GetWindowAttributes(window, &attributes);
    // The compositing flag decides below whether the pane becomes an HIView subview with its own
    // coordinates or is embedded with window coordinates.
    mCompositing = (attributes & kWindowCompositingAttribute) != 0;

    // Example: location (10.5, 20) and size (200, 100) give left 10 and top 20, so the bounds are
    // top 20, left 10, bottom 120 and right 210.
    const short left = toPixels(location.x);
    const short top = toPixels(location.y);
    const Rect bounds = {top, left, static_cast<short>(top + toPixels(size.y)),
                         static_cast<short>(left + toPixels(size.x))};
    const OSStatus created =
        CreateUserPaneControl(window, &bounds, kControlSupportsEmbedding, &mPane);
    if (created != noErr)
    {
        // The pane is left null so the destructor and EmbedControl skip it.
        mPane = nullptr;
        return created;
    }
    outControl = mPane;

    const EventTypeSpec click = {kEventClassControl, kEventControlClick};
    WantEventTypes(GetControlEventTarget(mPane), 1, &click);
    // Only the older revision also registers for the window's closed event.
    if (older)
    {
        const EventTypeSpec closed = {kEventClassWindow, kEventWindowClosed};
        WantEventTypes(GetWindowEventTarget(window), 1, &closed);
    }

    if (mCompositing)
    {
        HIViewAddSubview(parentControl, mPane);
        // In a compositing window CreateUI places content from (0, 0) in the pane's own space.
        // Otherwise controls live in window coordinates and content starts at the pane's location.
        mXOffset = 0.0f;
        mYOffset = 0.0f;
    }
    else
    {
        ::EmbedControl(mPane, parentControl);
        mXOffset = location.x;
        mYOffset = location.y;
    }
    // Extents restart at zero and the pane is shrunk to zero size, so the check after CreateUI can
    // tell whether it sized the pane itself.
    mExtentRight = 0;
    mExtentBottom = 0;
    SizeControl(mPane, 0, 0);

    const OSStatus built = CreateUI(mXOffset, mYOffset);
    // The current revision returns CreateUI's error at once and leaves the pane at zero size. The
    // older one sizes the pane first and returns the error further down.
    if (built != noErr && !older)
        return built;

    Rect paneBounds;
    GetControlBounds(mPane, &paneBounds);
    const bool empty = paneBounds.right == paneBounds.left && paneBounds.bottom == paneBounds.top;
    // A pane still at zero size is sized from the extents minus the offsets. Example: not
    // compositing, location (10, 20) and controls reaching right 210 and bottom 120 give a 200 by
    // 100 pane. If either extent is zero, the pane stays empty.
    if (empty && mExtentRight != 0 && mExtentBottom != 0)
        SizeControl(mPane, static_cast<short>(mExtentRight - toPixels(mXOffset)),
                    static_cast<short>(mExtentBottom - toPixels(mYOffset)));
    if (older)
        return built;

    if (mCompositing)
    {
        // Only a compositing pane of the current revision answers scroll-view queries, and its
        // scroll origin starts at the top-left.
        const EventTypeSpec scrolling[] = {{kEventClassScrollable, kEventScrollableGetInfo},
                                           {kEventClassScrollable, kEventScrollableScrollTo}};
        WantEventTypes(GetControlEventTarget(mPane), 2, scrolling);
        mScrollOrigin = HIPoint{0.0f, 0.0f};
    }
    return noErr;
}

bool AUCarbonViewBase::HandleEvent(EventRef event)
{
    const UInt32 eventClass = GetEventClass(event);
    const UInt32 kind = GetEventKind(event);
    if (eventClass == kEventClassControl && kind == kEventControlClick)
    {
        ControlRef control = nullptr;
        GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control,
                          nullptr, &control);
        // Only a click whose direct object is the pane is taken: it clears the window's keyboard
        // focus and is consumed. If the parameter cannot be read, control stays null and the click
        // is left alone.
        if (control != mPane || control == nullptr)
            return false;
        ClearKeyboardFocus(mWindow);
        return true;
    }
    // Scroll handlers are registered only for a compositing pane of the current revision; the
    // revision check keeps the older one from answering.
    if (eventClass == kEventClassScrollable && mRevision != AUBaseRevision::Older)
        return HandleScrollEvent(event);
    return false;
}

bool AUCarbonViewBase::HandleScrollEvent(EventRef event)
{
    switch (GetEventKind(event))
    {
    case kEventScrollableGetInfo:
    {
        // The image size is the largest right and bottom edges of embedded content, in the pane's
        // space because the compositing offsets are zero. The view size is the superview's bounds.
        const HISize image = {static_cast<float>(mExtentRight), static_cast<float>(mExtentBottom)};
        SetEventParameter(event, kEventParamImageSize, typeHISize, sizeof image, &image);
        HIRect superBounds = {{0.0f, 0.0f}, {0.0f, 0.0f}};
        HIViewGetBounds(HIViewGetSuperview(mPane), &superBounds);
        SetEventParameter(event, kEventParamViewSize, typeHISize, sizeof superBounds.size,
                          &superBounds.size);
        const HISize line = {kScrollLineWidth, kScrollLineHeight};
        SetEventParameter(event, kEventParamLineSize, typeHISize, sizeof line, &line);
        SetEventParameter(event, kEventParamOrigin, typeHIPoint, sizeof mScrollOrigin,
                          &mScrollOrigin);
        return true;
    }
    case kEventScrollableScrollTo:
    {
        // The origin defaults to the current one, so a missing parameter scrolls by zero. Content
        // is shifted by old minus new: scrolling from y 0 to y 50 moves the drawing up by 50, then
        // the bounds origin moves to match.
        HIPoint origin = mScrollOrigin;
        GetEventParameter(event, kEventParamOrigin, typeHIPoint, nullptr, sizeof origin, nullptr,
                          &origin);
        HIViewScrollRect(mPane, nullptr, mScrollOrigin.x - origin.x, mScrollOrigin.y - origin.y);
        HIViewSetBoundsOrigin(mPane, origin.x, origin.y);
        mScrollOrigin = origin;
        return true;
    }
    default:
        return false;
    }
}

void AUCarbonViewBase::EmbedControl(ControlRef control)
{
    // Ignored until a pane exists, so nothing is recorded before CreateCarbonView succeeds.
    if (control == nullptr || mPane == nullptr)
        return;
    Rect bounds;
    GetControlBounds(control, &bounds);
    // The extents only grow, tracking the largest right and bottom edges seen, in the coordinates
    // the control's bounds use.
    mExtentRight = std::max(mExtentRight, bounds.right);
    mExtentBottom = std::max(mExtentBottom, bounds.bottom);
    // The older revision rereads the window's compositing attribute at every embed rather than
    // using the value taken at creation.
    if (mRevision == AUBaseRevision::Older)
    {
        UInt32 attributes = 0;
        GetWindowAttributes(mWindow, &attributes);
        mCompositing = (attributes & kWindowCompositingAttribute) != 0;
    }
    if (mCompositing)
        HIViewAddSubview(mPane, control);
    else
        ::EmbedControl(control, mPane);
}

void AUCarbonViewBase::CreateEventLoopTimer(Float32 delay, Float32 interval)
{
    // A running timer is kept as it is, and its delay and interval are not changed.
    if (mTimer != nullptr)
        return;
    // The UPP is made once and kept until the destructor frees it.
    if (mTimerUPP == nullptr)
        mTimerUPP = NewEventLoopTimerUPP(TheTimerProc);
    // Example: a delay of 0 with an interval of 0.1 fires first after 0.005 s, then every 0.1 s.
    InstallEventLoopTimer(GetMainEventLoop(), std::max(delay, kMinimumTimerDelay), interval,
                          mTimerUPP, this, &mTimer);
}

void AUCarbonViewBase::TheTimerProc(EventLoopTimerRef timer, void* self)
{
    // Forwards each tick to the virtual RespondToEventTimer of the object passed as user data.
    static_cast<AUCarbonViewBase*>(self)->RespondToEventTimer(timer);
}
