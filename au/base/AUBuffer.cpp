/*
 * Allocates and frees an I/O element's sample memory and its array of buffer descriptions, works
 * out where each stream of a format lies in that memory, and can swap the memory for a host's
 * block. Allocate and UseExternalBuffer leave the list and the layout invalid, so a PrepareBuffer
 * (or PrepareNullBuffer) call must follow before the list is read. FreeOwnMemory releases only
 * memory allocated here. A size beyond 32 bits is thrown as kAudioUnitErr_TooManyFramesToProcess.
 */
#include "AUBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{

// The aligned delete in FreeOwnMemory must be passed this same alignment as the new in Allocate.
constexpr std::align_val_t kBufferAlignment{16};

UInt32 RoundUp16(UInt64 bytes)
{
    // Rounds up to a multiple of 16 so that each stream starts aligned: 100 bytes becomes 112,
    // while 112 stays 112.
    const UInt64 rounded = (bytes + 15) & ~UInt64{15};
    if (rounded > 0xFFFFFFFFu)
        throw static_cast<OSStatus>(kAudioUnitErr_TooManyFramesToProcess);
    return static_cast<UInt32>(rounded);
}

} // namespace

AUBufferList::~AUBufferList()
{
    Deallocate();
}

void AUBufferList::FreeOwnMemory()
{
    if (mMemory != nullptr && !mExternalMemory)
        ::operator delete[](mMemory, kBufferAlignment);
    mMemory = nullptr;
    mExternalMemory = false;
    mAllocatedBytes = 0;
    mLayoutValid = false;
}

void AUBufferList::Allocate(const CAStreamBasicDescription& format, UInt32 frames)
{
    const UInt32 streams = format.NumberChannelStreams();
    if (streams > mAllocatedStreams)
    {
        // The new array is zeroed before the old one is freed, so a throwing new leaves the old
        // array and count in place.
        auto* ptrs = static_cast<AudioBufferList*>(::operator new(FxAudioBufferListSize(streams)));
        std::memset(static_cast<void*>(ptrs), 0, FxAudioBufferListSize(streams));
        ::operator delete(mPtrs);
        mPtrs = ptrs;
        mAllocatedStreams = streams;
    }
    // Each stream gets the rounded per-stream size: 2 streams of 512 frames at 4 bytes each take 2
    // × 2048 = 4096 bytes.
    const UInt64 bytes = UInt64{streams} * RoundUp16(UInt64{frames} * format.mBytesPerFrame);
    if (bytes > 0xFFFFFFFFu)
        throw static_cast<OSStatus>(kAudioUnitErr_TooManyFramesToProcess);
    // A smaller request keeps the larger block and its byte count.
    if (bytes > mAllocatedBytes)
    {
        Byte* memory = static_cast<Byte*>(::operator new[](bytes, kBufferAlignment));
        std::memset(memory, 0, bytes);
        FreeOwnMemory(); // an adopted external block is only dropped
        mMemory = memory;
        mAllocatedBytes = static_cast<UInt32>(bytes);
    }
    // Set even when the memory is kept, because PrepareNewLayout derives the stride from it.
    mAllocatedFrames = frames;
    mList = mPtrs;
    mPtrState = kPtrsInvalid;
    mLayoutValid = false;
}

void AUBufferList::Deallocate()
{
    FreeOwnMemory();
    ::operator delete(mPtrs);
    mPtrs = nullptr;
    mList = nullptr;
    mAllocatedStreams = 0;
    mAllocatedFrames = 0;
    mPtrState = kPtrsInvalid;
    mLayoutValid = false;
}

AudioBufferList& AUBufferList::PrepareNewLayout(const CAStreamBasicDescription& format,
                                                UInt32 frames)
{
    const UInt32 streams = format.NumberChannelStreams();
    if (streams > mAllocatedStreams || mPtrs == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_FormatNotSupported);
    const UInt32 channelsPerBuffer = format.IsInterleaved() ? format.mChannelsPerFrame : 1;
    const UInt64 bytesPerFrame = format.mBytesPerFrame;
    const UInt64 dataSize = UInt64{frames} * bytesPerFrame;
    // The spacing follows mAllocatedFrames, not this call's frames, so the streams keep their
    // places from call to call.
    const UInt64 stride = RoundUp16(bytesPerFrame * mAllocatedFrames);
    // What the last stream may take: the rest of the memory after the
    // others (nothing to check without streams).
    const UInt64 before = streams > 0 ? stride * (streams - 1) : 0;
    // With a 2048-byte stride, 2 streams and 4096 bytes, before is 2048, and up to 2048 bytes of
    // data fit.
    if (streams > 0 && before + dataSize > mAllocatedBytes)
        throw static_cast<OSStatus>(kAudioUnitErr_TooManyFramesToProcess);
    UInt64 maxFrames = 0xFFFFFFFFu;
    if (streams > 0 && bytesPerFrame > 0)
        maxFrames = std::min<UInt64>(maxFrames, (mAllocatedBytes - before) / bytesPerFrame);
    mLayoutStreams = streams;
    mLayoutBytesPerFrame = format.mBytesPerFrame;
    mLayoutChannelsPerFrame = format.mChannelsPerFrame;
    mLayoutChannelsPerBuffer = channelsPerBuffer;
    mLayoutMaxFrames = static_cast<UInt32>(maxFrames);
    mLayoutStride = stride;
    mLayoutValid = true;
    return FillOwnList(streams, channelsPerBuffer, static_cast<UInt32>(dataSize));
}

AudioBufferList& AUBufferList::PrepareNullBuffer(const CAStreamBasicDescription& format,
                                                 UInt32 frames)
{
    const UInt32 streams = format.NumberChannelStreams();
    if (streams > mAllocatedStreams || mPtrs == nullptr)
        throw static_cast<OSStatus>(kAudioUnitErr_FormatNotSupported);
    const UInt32 channelsPerBuffer = format.IsInterleaved() ? format.mChannelsPerFrame : 1;
    mPtrs->mNumberBuffers = streams;
    for (UInt32 i = 0; i < streams; ++i)
    {
        AudioBuffer& buffer = mPtrs->mBuffers[i];
        buffer.mNumberChannels = channelsPerBuffer;
        buffer.mDataByteSize = frames * format.mBytesPerFrame;
        buffer.mData = nullptr;
    }
    mList = mPtrs;
    // Marked external because the source is the one that fills in the addresses.
    mPtrState = kPtrsToExternalMemory;
    return *mPtrs;
}

bool AUBufferList::UseExternalBuffer(const CAStreamBasicDescription& format,
                                     const AudioUnitExternalBuffer& buffer)
{
    const UInt32 usable = buffer.size & ~UInt32{15};
    // The block must already have own memory to replace, and its 16-byte-rounded size must cover
    // that memory.
    if (mMemory == nullptr || usable < mAllocatedBytes)
        return false;
    const UInt64 bytesPerFrameAllStreams =
        UInt64{format.NumberChannelStreams()} * format.mBytesPerFrame;
    if (bytesPerFrameAllStreams == 0)
        return false;
    FreeOwnMemory();
    mMemory = buffer.buffer;
    mExternalMemory = true;
    mAllocatedBytes = usable;
    // The frames that fit across all streams: 8192 usable bytes over 2 streams of 4 bytes each
    // give 1024 frames.
    mAllocatedFrames = static_cast<UInt32>(usable / bytesPerFrameAllStreams);
    mList = mPtrs;
    mPtrState = kPtrsInvalid;
    mLayoutValid = false;
    return true;
}

void AUBufferList::ThrowStatus(OSStatus status)
{
    throw status;
}
