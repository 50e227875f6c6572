// The buffer list of an I/O element: the memory its audio lives in between
// render calls, and the AudioBufferList that describes it. Memory only grows;
// every channel buffer starts on a 16-byte boundary.
#pragma once

#include "CAStreamBasicDescription.h"

#include <AudioUnit/AudioUnit.h>

#include <cstring>

class AUBufferList
{
public:
    enum PtrState
    {
        kPtrsInvalid = 0,
        kPtrsToMyMemory = 1,
        kPtrsToExternalMemory = 2,
    };

    AUBufferList() = default;
    ~AUBufferList();
    AUBufferList(const AUBufferList&) = delete;
    AUBufferList& operator=(const AUBufferList&) = delete;

    // Makes room for frames of the format. Memory and the pointer array only
    // grow; the list is invalid afterwards.
    void Allocate(const CAStreamBasicDescription& format, UInt32 frames);
    void Deallocate();

    // Describes the own memory for frames of the format. Throws
    // kAudioUnitErr_FormatNotSupported when the format has more streams than
    // were allocated, kAudioUnitErr_TooManyFramesToProcess when the buffers
    // would not fit the memory. Every render call prepares a list: the
    // layout (stride between the streams, the most frames that fit) is
    // worked out once per allocation and format, and a call that fits it
    // only writes the buffer descriptions.
    AudioBufferList& PrepareBuffer(const CAStreamBasicDescription& format, UInt32 frames)
    {
        const UInt32 streams = format.NumberChannelStreams();
        if (!mLayoutValid || streams != mLayoutStreams ||
            format.mBytesPerFrame != mLayoutBytesPerFrame ||
            format.mChannelsPerFrame != mLayoutChannelsPerFrame || frames > mLayoutMaxFrames)
            return PrepareNewLayout(format, frames);
        return FillOwnList(streams, mLayoutChannelsPerBuffer, frames * format.mBytesPerFrame);
    }
    // As PrepareBuffer, for an owner that prepares the list for one format
    // only and calls ForgetLayout whenever that format changes: a remembered
    // layout is then that format's, and only the frame count is checked.
    AudioBufferList& PrepareBufferForKnownFormat(const CAStreamBasicDescription& format,
                                                 UInt32 frames)
    {
        if (!mLayoutValid || frames > mLayoutMaxFrames)
            return PrepareNewLayout(format, frames);
        return FillOwnList(mLayoutStreams, mLayoutChannelsPerBuffer, frames * mLayoutBytesPerFrame);
    }
    // The format the list is prepared for changed.
    void ForgetLayout() { mLayoutValid = false; }
    // The same list with null data addresses, for a source to fill in.
    AudioBufferList& PrepareNullBuffer(const CAStreamBasicDescription& format, UInt32 frames);
    // Adopts a caller's buffer descriptions (external memory). Throws -1 when
    // the list has no room for that many buffers. Inline, as the three below:
    // every render call goes through them.
    AudioBufferList& SetBufferList(const AudioBufferList& list)
    {
        if (mPtrs == nullptr || list.mNumberBuffers > mAllocatedStreams)
            ThrowStatus(-1);
        mPtrs->mNumberBuffers = list.mNumberBuffers;
        CopyDescriptions(list.mBuffers, mPtrs->mBuffers, list.mNumberBuffers);
        mList = mPtrs;
        mPtrState = kPtrsToExternalMemory;
        return *mPtrs;
    }
    // As SetBufferList, but the element describes its audio with the given
    // list itself instead of a copy of its descriptions: a render adopts a
    // caller's or another element's list this way without copying it in and
    // out. The list must outlive the borrowing, which ends when this list is
    // prepared, set, invalidated or re-allocated, or at GiveBackBorrowedList.
    AudioBufferList& BorrowBufferList(AudioBufferList& list)
    {
        if (mPtrs == nullptr || list.mNumberBuffers > mAllocatedStreams)
            ThrowStatus(-1);
        mList = &list;
        mPtrState = kPtrsToExternalMemory;
        return list;
    }
    // Ends a borrowing that is still on, keeping what the list describes: the
    // element's own descriptions take a copy of the borrowed ones (as many as
    // it has room for, which the borrowing checked).
    void GiveBackBorrowedList() noexcept
    {
        if (mList == mPtrs)
            return;
        const UInt32 count =
            mList->mNumberBuffers < mAllocatedStreams ? mList->mNumberBuffers : mAllocatedStreams;
        mPtrs->mNumberBuffers = count;
        CopyDescriptions(mList->mBuffers, mPtrs->mBuffers, count);
        mList = mPtrs;
    }
    // Renders into a host's block from now on, when the block is at least as
    // large as the own memory; answers whether it was adopted.
    bool UseExternalBuffer(const CAStreamBasicDescription& format,
                           const AudioUnitExternalBuffer& buffer);

    void InvalidateBufferList()
    {
        mList = mPtrs;
        mPtrState = kPtrsInvalid;
    }
    PtrState GetPtrState() const { return mPtrState; }
    bool IsPrepared() const { return mPtrState != kPtrsInvalid; }
    // The list, for a caller that has just seen IsPrepared answer true.
    AudioBufferList& PreparedList() const { return *mList; }
    // Throws -1 when the list is not prepared.
    AudioBufferList& GetBufferList() const
    {
        if (mPtrState == kPtrsInvalid)
            ThrowStatus(-1);
        return *mList;
    }
    // Copies the buffer descriptions (addresses and sizes) into list.
    void CopyBufferListTo(AudioBufferList& list) const
    {
        const AudioBufferList& mine = GetBufferList();
        if (&mine == &list)
            return;
        const UInt32 count =
            list.mNumberBuffers < mine.mNumberBuffers ? list.mNumberBuffers : mine.mNumberBuffers;
        CopyDescriptions(mine.mBuffers, list.mBuffers, count);
    }
    // Copies the samples into list's buffers (skipped where the addresses are
    // equal) together with their sizes; nothing when list is the borrowed one.
    void CopyBufferContentsTo(AudioBufferList& list) const
    {
        const AudioBufferList& mine = GetBufferList();
        if (&mine == &list)
            return;
        const UInt32 count =
            list.mNumberBuffers < mine.mNumberBuffers ? list.mNumberBuffers : mine.mNumberBuffers;
        for (UInt32 i = 0; i < count; ++i)
        {
            const AudioBuffer& from = mine.mBuffers[i];
            AudioBuffer& to = list.mBuffers[i];
            if (to.mData != from.mData && from.mData != nullptr)
                std::memcpy(to.mData, from.mData, from.mDataByteSize);
            to.mDataByteSize = from.mDataByteSize;
        }
    }

    UInt32 GetAllocatedFrames() const { return mAllocatedFrames; }
    UInt32 GetAllocatedStreams() const { return mAllocatedStreams; }
    UInt32 GetAllocatedBytes() const { return mAllocatedBytes; }
    bool UsesExternalMemory() const { return mExternalMemory; }

private:
    void FreeOwnMemory();
    // Out of line: the throw is off the common path.
    [[noreturn]] static void ThrowStatus(OSStatus status);
    // PrepareBuffer for a format or frame count the remembered layout does
    // not cover: checks, remembers the new layout and fills the list.
    AudioBufferList& PrepareNewLayout(const CAStreamBasicDescription& format, UInt32 frames);
    AudioBufferList& FillOwnList(UInt32 streams, UInt32 channelsPerBuffer, UInt32 dataSize)
    {
        mPtrs->mNumberBuffers = streams;
        Byte* data = mMemory;
        for (UInt32 i = 0; i < streams; ++i, data += mLayoutStride)
        {
            AudioBuffer& buffer = mPtrs->mBuffers[i];
            buffer.mNumberChannels = channelsPerBuffer;
            buffer.mDataByteSize = dataSize;
            buffer.mData = data;
        }
        mList = mPtrs;
        mPtrState = kPtrsToMyMemory;
        return *mPtrs;
    }
    // Field by field: a list is short, and a library copy costs more than
    // the copying itself.
    static void CopyDescriptions(const AudioBuffer* from, AudioBuffer* to, UInt32 count)
    {
        for (UInt32 i = 0; i < count; ++i)
        {
            to[i].mNumberChannels = from[i].mNumberChannels;
            to[i].mDataByteSize = from[i].mDataByteSize;
            to[i].mData = from[i].mData;
        }
    }

    PtrState mPtrState = kPtrsInvalid;
    bool mExternalMemory = false;
    AudioBufferList* mPtrs = nullptr;
    // The list the element's audio is described by: mPtrs, or a borrowed one.
    AudioBufferList* mList = nullptr;
    Byte* mMemory = nullptr;
    UInt32 mAllocatedStreams = 0;
    UInt32 mAllocatedFrames = 0;
    UInt32 mAllocatedBytes = 0;
    // The own-memory layout PrepareBuffer last worked out; any change of the
    // memory or the allocation drops it.
    bool mLayoutValid = false;
    UInt32 mLayoutStreams = 0;
    UInt32 mLayoutBytesPerFrame = 0;
    UInt32 mLayoutChannelsPerFrame = 0;
    UInt32 mLayoutChannelsPerBuffer = 0;
    UInt32 mLayoutMaxFrames = 0;
    UInt64 mLayoutStride = 0;
};
