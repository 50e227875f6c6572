// The base of an Audio Unit Carbon view component: answers the view
// component's calls, builds a user pane in the host's window for the
// subclass's user interface, keeps the pane sized to its content, runs an
// optional periodic timer and hands Carbon events to the subclass.
#pragma once

#include "AUBase.h"
#include "ComponentBase.h"

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>

#include <map>

// Installs one Carbon event handler per event target and calls HandleEvent
// for every event it receives.
class CarbonEventHandler
{
public:
    CarbonEventHandler() = default;
    // Removes every handler installed.
    virtual ~CarbonEventHandler();
    CarbonEventHandler(const CarbonEventHandler&) = delete;
    CarbonEventHandler& operator=(const CarbonEventHandler&) = delete;

    // True when the event was handled.
    virtual bool HandleEvent(EventRef event) = 0;

    // The first call for a target installs the handler, later calls add the
    // event types to it.
    void WantEventTypes(EventTargetRef target, UInt32 count, const EventTypeSpec* specs);

private:
    static OSStatus TheEventHandler(EventHandlerCallRef call, EventRef event, void* self);

    std::map<EventTargetRef, EventHandlerRef>* handlers = nullptr;
};

class AUCarbonViewBase : public ComponentBase, public CarbonEventHandler
{
public:
    // Creates the parameter listener with the given notification interval
    // (seconds). The older revision (chorus bundle) watches the window's
    // closed event, reads the compositing attribute again at every embed,
    // sizes an empty pane before answering CreateUI's error, and does not
    // scroll.
    AUCarbonViewBase(ComponentInstance self, Float32 notificationInterval = 0.1f,
                     AUBaseRevision revision = AUBaseRevision::Current);
    ~AUCarbonViewBase() override;

    // The view component's dispatcher: create (0x0301), set event listener
    // (0x0302), everything else to ComponentBase. A null view answers
    // paramErr.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUCarbonViewBase* This);

    virtual OSStatus CreateCarbonView(AudioUnit editAudioUnit, WindowRef window,
                                      ControlRef parentControl, const Float32Point& location,
                                      const Float32Point& size, ControlRef& outControl);
    // Builds the user interface into the pane; content goes at the offsets
    // (window coordinates, or the pane's own in a compositing window).
    virtual OSStatus CreateUI(Float32 /*xOffset*/, Float32 /*yOffset*/) { return noErr; }
    bool HandleEvent(EventRef event) override;
    virtual void RespondToEventTimer(EventLoopTimerRef /*timer*/) {}

    // Embeds a control in the pane and widens the extent to it.
    void EmbedControl(ControlRef control);
    // Starts the periodic timer (first delay at least 5 ms); does nothing when
    // one runs already.
    void CreateEventLoopTimer(Float32 delay, Float32 interval);

    AudioUnit GetEditAudioUnit() const { return mEditAudioUnit; }
    WindowRef GetWindow() const { return mWindow; }
    ControlRef GetPane() const { return mPane; }
    bool IsCompositing() const { return mCompositing; }
    AUParameterListenerRef GetParameterListener() const { return mParameterListener; }
    EventLoopTimerRef GetTimer() const { return mTimer; }
    AUBaseRevision GetRevision() const { return mRevision; }

protected:
    AudioUnit mEditAudioUnit = nullptr;
    AUParameterListenerRef mParameterListener = nullptr;
    AudioUnitCarbonViewEventListener mEventListener = nullptr;
    void* mEventListenerUserData = nullptr;
    EventLoopTimerRef mTimer = nullptr;
    EventLoopTimerUPP mTimerUPP = nullptr;
    WindowRef mWindow = nullptr;
    ControlRef mPane = nullptr;
    SInt16 mExtentRight = 0; // right-most edge of any control embedded so far
    SInt16 mExtentBottom = 0;
    Float32 mXOffset = 0.0f;
    Float32 mYOffset = 0.0f;
    bool mCompositing = false;
    HIPoint mScrollOrigin = {0.0f, 0.0f};

private:
    static void ParameterListener(void* userData, void* object, const AudioUnitParameter* parameter,
                                  AudioUnitParameterValue value);
    static void TheTimerProc(EventLoopTimerRef timer, void* self);
    bool HandleScrollEvent(EventRef event);

    AUBaseRevision mRevision;
};
