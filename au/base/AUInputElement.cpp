/*
 * Manages the buffers and input sources of an Audio Unit's I/O elements. Output and input elements
 * reallocate their buffer whenever the stream format is set. An input element is fed either by
 * another unit's output or by a render callback. Setting either records the source while mBusy is
 * raised, and a null unit or callback disconnects and frees the buffer. PullInputOtherwise renders
 * from the recorded source, answering NoConnection while there is no source or a change is in
 * progress.
 */
#include "AUInputElement.h"

#include "AUBase.h"

// ---- AUOutputElement ------------------------------------------------------

AUOutputElement::AUOutputElement(AUBase* audioUnit) : AUIOElement(audioUnit, Kind::Output)
{
    AllocateBuffer();
}

OSStatus AUOutputElement::SetStreamFormat(const CAStreamBasicDescription& format)
{
    AUIOElement::SetStreamFormat(format);
    AllocateBuffer();
    return noErr;
}

// ---- AUInputElement -------------------------------------------------------

OSStatus AUInputElement::SetStreamFormat(const CAStreamBasicDescription& format)
{
    AUIOElement::SetStreamFormat(format);
    AllocateBuffer();
    return noErr;
}

void AUInputElement::Disconnect()
{
    mInputType.store(kNoInput, std::memory_order_release);
    DeallocateBuffer();
}

void AUInputElement::SetConnection(const AudioUnitConnection& connection)
{
    if (connection.sourceAudioUnit == nullptr)
    {
        Disconnect();
        return;
    }
    // mBusy is raised before the fields change and lowered after, so a pull starting in between
    // answers NoConnection rather than using a half-set source.
    mBusy.store(true, std::memory_order_release);
    mInputType.store(kFromConnection, std::memory_order_release);
    mConnection = connection;
    AllocateBuffer();

    AudioUnitRenderProc renderProc = nullptr;
    UInt32 size = sizeof renderProc;
    // Asks the source for its fast render entry. An error or a wrong size leaves it null, and the
    // pull then calls AudioUnitRender instead.
    if (AudioUnitGetProperty(connection.sourceAudioUnit, kAudioUnitProperty_FastDispatch,
                             kAudioUnitScope_Global, kAudioUnitRenderSelect, &renderProc,
                             &size) != noErr ||
        size != sizeof renderProc)
        renderProc = nullptr;
    mConnRenderProc = renderProc;
    mConnInstanceStorage = GetComponentInstanceStorage(connection.sourceAudioUnit);
    mBusy.store(false, std::memory_order_release);
}

void AUInputElement::SetInputCallback(AURenderCallback proc, void* refCon)
{
    if (proc == nullptr)
    {
        Disconnect();
        return;
    }
    mBusy.store(true, std::memory_order_release);
    mInputType.store(kFromCallback, std::memory_order_release);
    mInputProc = proc;
    mInputProcRefCon = refCon;
    AllocateBuffer();
    mBusy.store(false, std::memory_order_release);
}

OSStatus AUInputElement::PullInputOtherwise(AudioUnitRenderActionFlags& ioActionFlags,
                                            const AudioTimeStamp& timeStamp,
                                            AudioUnitElement element, UInt32 frames)
{
    const EInputType type = GetInputType();
    if (type == kNoInput || mBusy.load(std::memory_order_acquire))
        return kAudioUnitErr_NoConnection;

    // The buffer grows on demand when this element supplies its own space and the pull asks for
    // more frames than are allocated.
    if (NeedsBufferSpace() && mIOBuffer.GetAllocatedFrames() < frames)
        AllocateBuffer(frames);

    OSStatus result = noErr;
    if (type == kFromConnection)
    {
        AudioBufferList& list = PrepareNullBuffer(frames);
        if (mConnRenderProc != nullptr)
            result = mConnRenderProc(mConnInstanceStorage, &ioActionFlags, &timeStamp,
                                     mConnection.sourceOutputNumber, frames, &list);
        else
            result = AudioUnitRender(mConnection.sourceAudioUnit, &ioActionFlags, &timeStamp,
                                     mConnection.sourceOutputNumber, frames, &list);
    }
    else
    {
        AudioBufferList& list = PrepareBuffer(frames);
        result = mInputProc(mInputProcRefCon, &ioActionFlags, &timeStamp, element, frames, &list);
    }

    // A disconnect during the render makes the pull answer NoConnection, whatever the source
    // returned.
    if (GetInputType() == kNoInput)
        return kAudioUnitErr_NoConnection;
    return result;
}
