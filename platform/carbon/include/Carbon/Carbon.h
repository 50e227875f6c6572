// The HIToolbox subset the Audio Unit views use, on the window layer:
// windows, user-pane controls with their bounds and embedding, Carbon events
// with handlers on event targets, the event queue, event-loop timers and the
// mouse.
//
// Windows. A host wraps a window of the window layer (an X11 window, or a
// headless one) as a WindowRef; the wrapper does not own it. From then on the
// window's events reach the Carbon handlers: a draw request becomes the
// window's draw-content event and a draw event for every control it touches;
// a button press becomes the window's click-in-content event and, when that
// is not handled, a click event for the innermost control under the pointer.
// Other windows of the window layer that lie inside the window (a child
// window a view made itself) can be attached as event sources: the events
// they dispatch count as the window's, moved by their place in it. Their
// owner pumps them; the event loop does not know them.
//
// Controls are rectangles of their window (there is no native control); a
// control's bounds are in window coordinates, its frame in its parent's.
//
// The event loop. RunCurrentEventLoop dispatches the pending events of every
// wrapped window and fires the timers that are due, for the given time.
// Everything runs on the one thread that made the windows.
#pragma once

#include <CoreServices/MacTypes.h>

#include <functional>
#include <memory>

namespace fxwin
{
class Window;
}

typedef struct OpaqueWindowPtr* WindowRef;
typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef struct OpaqueEventQueueRef* EventQueueRef;
typedef double EventTime;
typedef EventTime EventTimeout;
typedef EventTime EventTimerInterval;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;

// The 16-bit rectangle (top, left, bottom, right). Its definition is in
// <Carbon/QDRect.h>; the GUI toolkit's headers carry the same record, so a
// file that includes both sees one definition.
struct Rect;
struct Point
{
    short v;
    short h;
};
struct Float32Point
{
    Float32 x;
    Float32 y;
};
struct HIPoint
{
    float x;
    float y;
};
struct HISize
{
    float width;
    float height;
};
struct HIRect
{
    HIPoint origin;
    HISize size;
};

struct EventTypeSpec
{
    UInt32 eventClass;
    UInt32 eventKind;
};

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inCall, EventRef inEvent,
                                        void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef inTimer, void* inUserData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;

inline EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc)
{
    return proc;
}
inline void DisposeEventHandlerUPP(EventHandlerUPP) {}
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc)
{
    return proc;
}
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}

// Event classes and kinds.
enum : UInt32
{
    kEventClassControl = 0x636E746C,    // 'cntl'
    kEventClassWindow = 0x77696E64,     // 'wind'
    kEventClassScrollable = 0x7363726C, // 'scrl'
};
enum : UInt32
{
    kEventControlDraw = 4,
    kEventControlClick = 13,
    kEventWindowUpdate = 1,
    kEventWindowDrawContent = 2,
    kEventWindowClickContentRgn = 37,
    kEventWindowClosed = 73,
    kEventScrollableGetInfo = 1,
    kEventScrollableScrollTo = 10,
};

// Event parameters and their types.
enum : UInt32
{
    kEventParamDirectObject = 0x2D2D2D2D,  // '----'
    kEventParamMouseLocation = 0x6D6C6F63, // 'mloc': HIPoint, window coordinates
    kEventParamMouseButton = 0x6D62746E,   // 'mbtn': UInt16
    kEventParamKeyModifiers = 0x6B6D6F64,  // 'kmod': UInt32
    kEventParamRgnHandle = 0x72676E68,     // 'rgnh': Rect, the area to draw
    kEventParamImageSize = 0x696D737A,     // 'imsz': HISize
    kEventParamViewSize = 0x7677737A,      // 'vwsz': HISize
    kEventParamLineSize = 0x6C6E737A,      // 'lnsz': HISize
    kEventParamOrigin = 0x6F72676E,        // 'orgn': HIPoint
    kEventParamWindowRef = 0x77696E64,     // 'wind': WindowRef
    typeControlRef = 0x6374726C,           // 'ctrl'
    typeWindowRef = 0x77696E64,            // 'wind'
    typeHIPoint = 0x68697074,              // 'hipt'
    typeHISize = 0x6869737A,               // 'hisz'
    typeQDRectangle = 0x71647274,          // 'qdrt'
    typeUInt16 = 0x75736872,               // 'ushr'
    typeUInt32 = 0x6D61676E,               // 'magn'
    typeWildCard = 0x2A2A2A2A,             // '****'
};

enum : UInt32
{
    kWindowCompositingAttribute = 1u << 19,
};
enum : UInt32
{
    kControlSupportsEmbedding = 1u << 1,
};
enum : UInt32
{
    kEventAttributeNone = 0,
    kEventQueueOptionsNone = 0,
};

static const OSStatus eventNotHandledErr = -9874;
static const OSStatus eventParameterNotFoundErr = -9870;
static const OSStatus errInvalidWindowRef = -5600;
static const OSStatus errUnknownControl = -30584;
static const OSStatus errInvalidEventTarget = -9876;

constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = 0.001;
constexpr EventTime kEventDurationForever = -1.0;

// ---- Windows (the host's side of the stand-in) ------------------------------

// Wraps a window of the window layer; `attributes` as GetWindowAttributes
// answers them. The window layer's window must outlive the wrapper.
OSStatus FxCreateWindowRef(fxwin::Window* platformWindow, UInt32 attributes, WindowRef* outWindow);
// Sends the window's closed event, disposes of its controls and the wrapper.
void DisposeWindow(WindowRef window);
fxwin::Window* FxGetWindowPlatformWindow(WindowRef window);
// Events that `source`, a window of the window layer lying inside `window`,
// dispatches are the window's, moved by the source's place in it (until the
// window is disposed of). With `onExpose`, each exposure of the source calls
// it instead: a source that draws itself is not drawn again through the
// window's draw events.
OSStatus FxAttachEventSource(WindowRef window, fxwin::Window* source,
                             std::function<void()> onExpose = nullptr);
void FxDetachEventSource(fxwin::Window* source);
// A window-layer window that draws into the rectangle `bounds` (window
// coordinates) of `window`: its surface, pointer and events are the window's,
// moved into the rectangle. Null when `window` has no surface.
std::unique_ptr<fxwin::Window> FxCreateWindowRegion(WindowRef window, const Rect& bounds);

OSStatus GetWindowAttributes(WindowRef window, UInt32* outAttributes);
EventTargetRef GetWindowEventTarget(WindowRef window);
// The window's content area, from (0, 0).
Rect* GetWindowPortBounds(WindowRef window, Rect* outBounds);
// Where the window's content origin lies on the screen.
OSStatus FxGetWindowGlobalPortOrigin(WindowRef window, Point* outOrigin);
OSStatus SizeWindow(WindowRef window, short width, short height, Boolean update);
// The control that has the keyboard focus loses it.
OSStatus ClearKeyboardFocus(WindowRef window);
ControlRef FxGetKeyboardFocus(WindowRef window);
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, short part);
// The window's root control, made on first use; compositing windows call it
// the content view.
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);

// ---- Controls ---------------------------------------------------------------

// A user pane on `bounds` (window coordinates) in the window's root control.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features,
                               ControlRef* outControl);
// Disposes of the control and every control embedded in it.
void DisposeControl(ControlRef control);
OSStatus EmbedControl(ControlRef control, ControlRef container);
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child);
HIViewRef HIViewGetSuperview(HIViewRef view);
WindowRef GetControlOwner(ControlRef control);
EventTargetRef GetControlEventTarget(ControlRef control);
Rect* GetControlBounds(ControlRef control, Rect* outBounds);
void SizeControl(ControlRef control, short width, short height);
void MoveControl(ControlRef control, short left, short top);
// The frame in the parent's coordinates; the bounds with their origin.
OSStatus HIViewGetFrame(HIViewRef view, HIRect* outFrame);
OSStatus HIViewGetBounds(HIViewRef view, HIRect* outBounds);
OSStatus HIViewSetBoundsOrigin(HIViewRef view, float x, float y);
// Moves the view's content by (dx, dy) and asks for it to be drawn again.
OSStatus HIViewScrollRect(HIViewRef view, const HIRect* rect, float dx, float dy);
OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay);

// ---- Events -----------------------------------------------------------------

OSStatus CreateEvent(void* allocator, UInt32 eventClass, UInt32 kind, EventTime when,
                     UInt32 attributes, EventRef* outEvent);
EventRef RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, UInt32 size,
                           const void* data);
// Copies at most `bufferSize` bytes of the parameter; `outType` and
// `outActualSize` are optional.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outType, UInt32 bufferSize, UInt32* outActualSize,
                           void* outData);

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 count,
                             const EventTypeSpec* types, void* userData,
                             EventHandlerRef* outHandler);
OSStatus AddEventTypesToHandler(EventHandlerRef handler, UInt32 count, const EventTypeSpec* types);
OSStatus RemoveEventHandler(EventHandlerRef handler);
// The number of handlers installed on a target.
UInt32 FxCountEventHandlers(EventTargetRef target);
// Runs the target's handlers for the event, newest first, until one answers
// something other than eventNotHandledErr.
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
// The target that routes an event to where it belongs (a window event to its
// window and the controls it concerns).
EventTargetRef GetEventDispatcherTarget();

EventQueueRef GetCurrentEventQueue();
// Takes the first pending event of the given classes and kinds out of the
// queue (the caller releases it), or null. Only window draw requests are
// queued (kEventWindowUpdate, kEventWindowDrawContent).
EventRef AcquireFirstMatchingEventInQueue(EventQueueRef queue, UInt32 count,
                                          const EventTypeSpec* types, UInt32 options);

// ---- Event loop and timers --------------------------------------------------

EventLoopRef GetMainEventLoop();
EventLoopRef GetCurrentEventLoop();
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval firstDelay,
                               EventTimerInterval interval, EventLoopTimerUPP proc, void* userData,
                               EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);
// Dispatches events and fires due timers for `seconds` (0: one pass).
OSStatus RunCurrentEventLoop(EventTimeout seconds);
// The number of timers installed (for hosts and tests that check clean-up).
UInt32 FxCountEventLoopTimers();

// Work the event loop does on every pass after dispatching the windows'
// events: a view pumps the window layer's windows it made itself (the event
// sources above) through one of these.
typedef struct OpaqueFxEventPump* FxEventPumpRef;
typedef void (*FxEventPumpProc)(void* userData);
OSStatus FxInstallEventPump(FxEventPumpProc proc, void* userData, FxEventPumpRef* outPump);
OSStatus FxRemoveEventPump(FxEventPumpRef pump);

// The mouse position on the screen.
void GetGlobalMouse(Point* outPoint);
