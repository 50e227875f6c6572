// The component entry's dispatcher for the Audio Unit selectors, and the
// fast-dispatch entries for parameters that skip the call block (the render
// entry sits with the render cycle, in AUBaseRender.cpp).
#include "AUBase.h"

#include <cstring>
#include <memory>

namespace
{

// Reads the call block argument at the given position as T; a shorter name for the many reads
// below.
template <typename T> T Arg(const ComponentParameters* params, size_t index)
{
    return ComponentParameter<T>(params, index);
}

// Turns the instance storage given to the fast-dispatch entries back into its AUBase.
AUBase* FromStorage(void* storage)
{
    return static_cast<AUBase*>(ComponentBase::FromStorage(storage));
}

// Handles the get-property call in three shapes. A null outData asks only for the size. A place at
// least as large as the value gets the whole value and the true size. A smaller nonzero place gets
// a truncated copy.
OSStatus GetPropertySelector(AUBase* unit, const ComponentParameters* params)
{
    const auto id = Arg<AudioUnitPropertyID>(params, 0);
    const auto scope = Arg<AudioUnitScope>(params, 1);
    const auto element = Arg<AudioUnitElement>(params, 2);
    auto* outData = Arg<void*>(params, 3);
    auto* ioSize = Arg<UInt32*>(params, 4);
    // Every shape writes through the size pointer, so a null one is refused before the unit is
    // asked.
    if (ioSize == nullptr)
        return paramErr;

    UInt32 actualSize = 0;
    Boolean writable = false;
    if (outData == nullptr)
    {
        // For a size query, the size is written back whatever status the info call returns.
        const OSStatus result =
            unit->DispatchGetPropertyInfo(id, scope, element, actualSize, writable);
        *ioSize = actualSize;
        return result;
    }
    // A non-null place of zero bytes can receive nothing, so it is refused.
    if (*ioSize == 0)
        return paramErr;

    OSStatus result = noErr;
    try
    {
        // Info is asked again to learn the value's size for comparison with the caller's. On
        // failure ioSize is zeroed so the caller sees no data.
        result = unit->DispatchGetPropertyInfo(id, scope, element, actualSize, writable);
        if (result != noErr)
        {
            *ioSize = 0;
            return result;
        }
        if (*ioSize < actualSize)
        {
            // The value-to-text record carries its question in pointers and
            // hands back a new string: a part of it can neither be read nor
            // answered without losing the string, so it is refused whole.
            if (id == kAudioUnitProperty_ParameterStringFromValue)
            {
                *ioSize = 0;
                return kAudioUnitErr_InvalidPropertyValue;
            }
            // The caller's place is smaller than the value: fill a whole one
            // and hand over the first bytes; the caller's size stays as it was.
            // Some properties read a question from the place they answer into,
            // so the temporary starts with what the caller put there.
            const auto temporary = std::make_unique<std::byte[]>(actualSize);
            // Example: a 16-byte property into an 8-byte place. The zeroed 16-byte temporary takes
            // the caller's 8 bytes, the unit writes all 16, and the first 8 go back with ioSize
            // still 8.
            std::memcpy(temporary.get(), outData, *ioSize);
            result = unit->DispatchGetProperty(id, scope, element, temporary.get());
            if (result == noErr)
                std::memcpy(outData, temporary.get(), *ioSize);
            else
                *ioSize = 0;
            return result;
        }
        // The place is large enough, so the unit writes straight into it. On success ioSize is
        // narrowed to the actual size: a 32-byte place for a 16-byte value reports 16.
        result = unit->DispatchGetProperty(id, scope, element, outData);
    }
    catch (...)
    {
        // A failure thrown from deep inside leaves no size behind either.
        *ioSize = 0;
        throw;
    }
    *ioSize = result == noErr ? actualSize : 0;
    return result;
}

} // namespace

OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* params, AUBase* This)
{
    if (This == nullptr)
        return paramErr;

    switch (params->what)
    {
    case kAudioUnitInitializeSelect:
        return This->DoInitialize();

    case kAudioUnitUninitializeSelect:
        // Uninitialize reports success whatever cleanup does.
        This->DoCleanup();
        return noErr;

    case kAudioUnitGetPropertyInfoSelect:
    {
        UInt32 size = 0;
        Boolean writable = false;
        // Both info outputs are optional: each is written only when its pointer is given, and the
        // unit's status is returned either way.
        const OSStatus result = This->DispatchGetPropertyInfo(
            Arg<AudioUnitPropertyID>(params, 0), Arg<AudioUnitScope>(params, 1),
            Arg<AudioUnitElement>(params, 2), size, writable);
        if (auto* outSize = Arg<UInt32*>(params, 3))
            *outSize = size;
        if (auto* outWritable = Arg<Boolean*>(params, 4))
            *outWritable = writable;
        return result;
    }

    case kAudioUnitGetPropertySelect:
        return GetPropertySelector(This, params);

    case kAudioUnitSetPropertySelect:
    {
        const auto id = Arg<AudioUnitPropertyID>(params, 0);
        const auto scope = Arg<AudioUnitScope>(params, 1);
        const auto element = Arg<AudioUnitElement>(params, 2);
        const auto* data = Arg<const void*>(params, 3);
        const auto size = Arg<UInt32>(params, 4);
        // Data with a size sets the property, and null data with zero size removes its value. One
        // without the other is refused.
        if (data != nullptr && size != 0)
            return This->DispatchSetProperty(id, scope, element, data, size);
        if (data == nullptr && size == 0)
            return This->DispatchRemovePropertyValue(id, scope, element);
        return paramErr;
    }

    case kAudioUnitGetParameterSelect:
    {
        auto* outValue = Arg<AudioUnitParameterValue*>(params, 3);
        // The value comes back through the caller's pointer, so a null pointer is refused before
        // the unit is asked.
        if (outValue == nullptr)
            return paramErr;
        return This->GetParameter(Arg<AudioUnitParameterID>(params, 0),
                                  Arg<AudioUnitScope>(params, 1), Arg<AudioUnitElement>(params, 2),
                                  *outValue);
    }

    case kAudioUnitSetParameterSelect:
        return This->SetParameter(Arg<AudioUnitParameterID>(params, 0),
                                  Arg<AudioUnitScope>(params, 1), Arg<AudioUnitElement>(params, 2),
                                  Arg<AudioUnitParameterValue>(params, 3), Arg<UInt32>(params, 4));

    case kAudioUnitResetSelect:
        return This->DoReset(Arg<AudioUnitScope>(params, 0), Arg<AudioUnitElement>(params, 1));

    case kAudioUnitAddPropertyListenerSelect:
        return This->AddPropertyListener(Arg<AudioUnitPropertyID>(params, 0),
                                         Arg<AudioUnitPropertyListenerProc>(params, 1),
                                         Arg<void*>(params, 2));

    case kAudioUnitRemovePropertyListenerSelect:
        return This->RemovePropertyListener(Arg<AudioUnitPropertyID>(params, 0),
                                            Arg<AudioUnitPropertyListenerProc>(params, 1));

    case kAudioUnitRenderSelect:
    {
        auto* flags = Arg<AudioUnitRenderActionFlags*>(params, 0);
        const auto* timeStamp = Arg<const AudioTimeStamp*>(params, 1);
        auto* data = Arg<AudioBufferList*>(params, 4);
        // The time stamp and buffer list are required. A missing flags pointer is replaced by
        // local zero flags so DoRender always gets a reference; its changes to them are then
        // dropped.
        if (timeStamp == nullptr || data == nullptr)
            return paramErr;
        AudioUnitRenderActionFlags localFlags = 0;
        return This->DoRender(flags != nullptr ? *flags : localFlags, *timeStamp,
                              Arg<UInt32>(params, 2), Arg<UInt32>(params, 3), *data);
    }

    case kAudioUnitAddRenderNotifySelect:
        return This->SetRenderNotification(Arg<AURenderCallback>(params, 0), Arg<void*>(params, 1));

    case kAudioUnitRemoveRenderNotifySelect:
        return This->RemoveRenderNotification(Arg<AURenderCallback>(params, 0),
                                              Arg<void*>(params, 1));

    case kAudioUnitScheduleParametersSelect:
    {
        // Units below API version 2 refuse scheduling as an unknown selector, matching the can-do
        // answer below.
        if (This->AudioUnitAPIVersion() < 2)
            return badComponentSelector;
        const auto* events = Arg<const AudioUnitParameterEvent*>(params, 0);
        const auto count = Arg<UInt32>(params, 1);
        // The event list may be null only when the count is zero.
        if (events == nullptr && count != 0)
            return paramErr;
        return This->ScheduleParameter(events, count);
    }

    case kComponentCanDoSelect:
    {
        const auto selector = Arg<SInt16>(params, 0);
        // The two selector ranges here are claimed unconditionally. Render through schedule
        // parameters is claimed only from API version 2, and anything else is left to
        // ComponentBase.
        if ((selector >= kAudioUnitInitializeSelect && selector <= kAudioUnitSetParameterSelect) ||
            (selector >= kAudioUnitResetSelect &&
             selector <= kAudioUnitRemovePropertyListenerSelect))
            return 1;
        if (selector >= kAudioUnitRenderSelect && selector <= kAudioUnitScheduleParametersSelect)
            return This->AudioUnitAPIVersion() > 1 ? 1 : 0;
        return ComponentBase::ComponentEntryDispatch(params, This);
    }

    default:
        return ComponentBase::ComponentEntryDispatch(params, This);
    }
}

// Fast-dispatch parameter read that skips the call block: it checks both pointers, then runs the
// read as a lambda inside CatchStatus.
OSStatus AudioUnitBaseGetParameter(void* storage, AudioUnitParameterID id, AudioUnitScope scope,
                                   AudioUnitElement element, AudioUnitParameterValue* outValue)
{
    if (storage == nullptr || outValue == nullptr)
        return paramErr;
    return CatchStatus(
        [&] { return FromStorage(storage)->GetParameter(id, scope, element, *outValue); });
}

// Fast-dispatch parameter write. Only a null storage is refused here, and the frame offset passes
// to SetParameter unchanged.
OSStatus AudioUnitBaseSetParameter(void* storage, AudioUnitParameterID id, AudioUnitScope scope,
                                   AudioUnitElement element, AudioUnitParameterValue value,
                                   UInt32 bufferOffsetInFrames)
{
    if (storage == nullptr)
        return paramErr;
    return CatchStatus(
        [&] {
            return FromStorage(storage)->SetParameter(id, scope, element, value,
                                                      bufferOffsetInFrames);
        });
}
