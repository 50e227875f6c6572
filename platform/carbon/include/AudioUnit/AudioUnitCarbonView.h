// The Audio Unit Carbon view component as a host sees it: the component type,
// the two calls a view answers, and the listener a host registers for the
// edit gestures the view reports.
#pragma once

#include <AudioToolbox/AudioUnitUtilities.h>
#include <AudioUnit/AudioUnit.h>
#include <Carbon/Carbon.h>

typedef ComponentInstance AudioUnitCarbonView;

enum
{
    kAudioUnitCarbonViewCreateSelect = 0x0301,
    kAudioUnitCarbonViewSetEventListenerSelect = 0x0302,
};

// What the view tells the host's listener about a parameter.
typedef SInt32 AudioUnitCarbonViewEventID;
enum
{
    kAudioUnitCarbonViewEvent_BeginGesture = 0,
    kAudioUnitCarbonViewEvent_EndGesture = 1,
};

typedef void (*AudioUnitCarbonViewEventListener)(void* inUserData, AudioUnitCarbonView inView,
                                                 const AudioUnitParameter* inParameter,
                                                 AudioUnitCarbonViewEventID inEvent,
                                                 const void* inEventParam);

// Builds the view's user interface in `window`, inside `parentControl`, at
// `location` with room for `size`; the view's pane comes back in
// `outControl`.
inline OSStatus AudioUnitCarbonViewCreate(AudioUnitCarbonView view, AudioUnit editAudioUnit,
                                          WindowRef window, ControlRef parentControl,
                                          const Float32Point* location, const Float32Point* size,
                                          ControlRef* outControl)
{
    ComponentParameters call = MakeComponentCall(
        kAudioUnitCarbonViewCreateSelect,
        {reinterpret_cast<intptr_t>(editAudioUnit), reinterpret_cast<intptr_t>(window),
         reinterpret_cast<intptr_t>(parentControl), reinterpret_cast<intptr_t>(location),
         reinterpret_cast<intptr_t>(size), reinterpret_cast<intptr_t>(outControl)});
    return CallComponentDispatch(view, &call);
}

inline OSStatus AudioUnitCarbonViewSetEventListener(AudioUnitCarbonView view,
                                                    AudioUnitCarbonViewEventListener listener,
                                                    void* userData)
{
    ComponentParameters call = MakeComponentCall(
        kAudioUnitCarbonViewSetEventListenerSelect,
        {reinterpret_cast<intptr_t>(listener), reinterpret_cast<intptr_t>(userData)});
    return CallComponentDispatch(view, &call);
}
