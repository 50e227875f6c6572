// The render cycle: input pull, buffers, the same-time rule, errors,
// floating-point mode and render notifications.
#include "TestUnit.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <xmmintrin.h>

namespace
{

const AudioUnitScope G = kAudioUnitScope_Global;
const AudioUnitScope I = kAudioUnitScope_Input;
const AudioUnitScope O = kAudioUnitScope_Output;

// Installs proc as the render callback on input element 0. The ASSERT_EQ only ends this helper on
// failure, not the calling test.
void UseCallback(AudioUnit unit, AURenderCallback proc, void* refCon = nullptr)
{
    const AURenderCallbackStruct callback{proc, refCon};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, I, 0, &callback,
                                   sizeof callback),
              noErr);
}

// Counts calls to Notification by kind. The counters are atomic because the render thread bumps
// them while the test thread reads them.
struct NotificationLog
{
    std::atomic<int> pre{0};
    std::atomic<int> post{0};
    std::atomic<int> other{0};
};

// A PreRender flag is checked first, so a call carrying both flags counts as pre. A call with
// neither flag lands in other, which the tests expect to stay zero.
OSStatus Notification(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*,
                      UInt32, UInt32, AudioBufferList*)
{
    auto* log = static_cast<NotificationLog*>(refCon);
    if (*flags & kAudioUnitRenderAction_PreRender)
        ++log->pre;
    else if (*flags & kAudioUnitRenderAction_PostRender)
        ++log->post;
    else
        ++log->other;
    return noErr;
}

// Filled by RecordFloatingPointMode during a render and read by the test after the render returns.
unsigned int sMxcsrInsideRender = 0;
bool sChangeModeInsideRender = false;

OSStatus RecordFloatingPointMode(void* refCon, AudioUnitRenderActionFlags* flags,
                                 const AudioTimeStamp* stamp, UInt32 bus, UInt32 frames,
                                 AudioBufferList* data)
{
    // The mode is recorded before any change, so the test checks the mode the unit set up rather
    // than the one the input may write.
    sMxcsrInsideRender = _mm_getcsr();
    if (sChangeModeInsideRender)
        _mm_setcsr((sMxcsrInsideRender & ~0x8040u) | 0x6000u);
    // After recording, it feeds the same ramp as a plain RampInput unit, so the render itself
    // still succeeds.
    return RampInput(refCon, flags, stamp, bus, frames, data);
}

// Returns a distinctive status so the tests can tell that this exact value, and not a unit error,
// came back from AudioUnitRender.
OSStatus FailingInput(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                      AudioBufferList*)
{
    return -1234;
}

} // namespace

class Render : public UnitTest
{
protected:
    // Opens a unit, gives it an input callback, then initialises it. EXPECT_EQ rather than
    // ASSERT_EQ lets the unit be returned even when initialisation fails.
    AudioUnit OpenWithInput(AURenderCallback proc = RampInput)
    {
        AudioUnit unit = Open();
        UseCallback(unit, proc);
        EXPECT_EQ(AudioUnitInitialize(unit), noErr);
        return unit;
    }
    // Always renders bus 0 with cleared action flags and a sample-time stamp, so each call stands
    // alone and is judged only by the time it carries.
    static OSStatus RenderAt(AudioUnit unit, Float64 time, HostBuffers& buffers, UInt32 frames)
    {
        AudioUnitRenderActionFlags flags = 0;
        const AudioTimeStamp stamp = SampleTime(time);
        return AudioUnitRender(unit, &flags, &stamp, 0, frames, &buffers.List());
    }
};

TEST_F(Render, NullAddressesReceiveTheUnitsOwnBuffers)
{
    AudioUnit unit = OpenWithInput();
    AudioUnitSetParameter(unit, kGainParameter, G, 0, 0.5f, 0);
    // With false the list carries null data addresses. Per the test's name, the unit must answer
    // by pointing them at its own buffers.
    HostBuffers out(2, 100, false);
    ASSERT_EQ(RenderAt(unit, 0, out, 100), noErr);
    for (UInt32 c = 0; c < 2; ++c)
    {
        const AudioBuffer& buffer = out.List().mBuffers[c];
        ASSERT_NE(buffer.mData, nullptr);
        // The unit's buffers start on 16-byte boundaries.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.mData) % 16, 0u);
        // 100 frames of 4-byte floats give 400 bytes.
        EXPECT_EQ(buffer.mDataByteSize, 400u);
        const auto* samples = static_cast<const Float32*>(buffer.mData);
        // The tests expect RampInput to give channel c the values c*1000 + frame. With gain 0.5,
        // channel 1's first sample is 0.5 * 1000 = 500.
        EXPECT_EQ(samples[0], 0.5f * static_cast<Float32>(c * 1000));
        EXPECT_EQ(samples[99], 0.5f * static_cast<Float32>(c * 1000 + 99));
    }
    // Each channel gets its own stream, not a shared one.
    EXPECT_NE(out.List().mBuffers[0].mData, out.List().mBuffers[1].mData);
}

// The unit's own buffers follow every change of the maximum frames per slice
// between initialisations (memory only grows, the streams' spacing follows
// the maximum), whatever the renders before the change worked out.
TEST_F(Render, OwnBuffersFollowTheMaximumFramesPerSlice)
{
    struct Case
    {
        UInt32 maxFrames;
        UInt32 frames;
    };
    // The maximum both grows and shrinks, and some slices are smaller than the maximum. 1157
    // frames make 4628 bytes, which is not a multiple of 16, so that case tests the rounding.
    const Case cases[] = {{4096, 64}, {4096, 4096}, {100, 100}, {100, 16}, {1157, 1157}};
    AudioUnit unit = OpenWithInput();
    AudioUnitSetParameter(unit, kGainParameter, G, 0, 1.0f, 0);
    Float64 time = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.maxFrames << " frames at most, " << c.frames);
        ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, G, 0,
                                       &c.maxFrames, sizeof c.maxFrames),
                  noErr);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
        // Two renders per setting, with time moved on by the slice length so the second render is
        // not skipped as a repeat of the same time.
        for (int render = 0; render < 2; ++render, time += c.frames)
        {
            HostBuffers out(2, c.frames, false);
            ASSERT_EQ(RenderAt(unit, time, out, c.frames), noErr);
            const AudioBuffer* buffers = out.List().mBuffers;
            // Each stream's bytes are rounded up to 16. For example, 1157*4 = 4628, plus 15 gives
            // 4643, and masking gives 4640. 4096*4 = 16384 and 100*4 = 400 are already multiples,
            // so they stay as they are.
            const auto stride = static_cast<uintptr_t>((c.maxFrames * 4 + 15) & ~15u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffers[1].mData) -
                          reinterpret_cast<uintptr_t>(buffers[0].mData),
                      stride);
            for (UInt32 ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ(buffers[ch].mDataByteSize, c.frames * 4);
                const auto* samples = static_cast<const Float32*>(buffers[ch].mData);
                EXPECT_EQ(samples[c.frames - 1], static_cast<Float32>(ch * 1000 + c.frames - 1));
            }
        }
    }
    // One frame past the last maximum of 1157, so the unit must refuse it.
    const UInt32 tooMany = 1158;
    HostBuffers out(2, tooMany, false);
    EXPECT_EQ(RenderAt(unit, time, out, tooMany), kAudioUnitErr_TooManyFramesToProcess);
}

// A unit's lists follow every change of its channel count between
// initialisations, whatever the layout the renders before worked out.
TEST_F(Render, OwnBuffersFollowTheStreamFormat)
{
    AudioUnit unit = OpenWithInput();
    AudioUnitSetParameter(unit, kGainParameter, G, 0, 1.0f, 0);
    Float64 time = 0;
    for (const UInt32 channels : {2u, 1u, 4u, 2u})
    {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        ASSERT_EQ(AudioUnitUninitialize(unit), noErr);
        // The same canonical format goes on input and output, so only the channel count changes
        // between rounds.
        const AudioStreamBasicDescription format = Canonical(channels, 44100.0);
        for (const AudioUnitScope scope : {I, O})
            ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                           sizeof format),
                      noErr);
        ASSERT_EQ(AudioUnitInitialize(unit), noErr);
        for (const UInt32 frames : {64u, 16u})
        {
            HostBuffers out(channels, frames, false);
            ASSERT_EQ(RenderAt(unit, time, out, frames), noErr);
            time += frames;
            // One non-interleaved buffer per channel is expected, each holding a single channel.
            ASSERT_EQ(out.List().mNumberBuffers, channels);
            for (UInt32 c = 0; c < channels; ++c)
            {
                const AudioBuffer& buffer = out.List().mBuffers[c];
                EXPECT_EQ(buffer.mNumberChannels, 1u);
                EXPECT_EQ(buffer.mDataByteSize, frames * 4);
                const auto* samples = static_cast<const Float32*>(buffer.mData);
                EXPECT_EQ(samples[frames - 1], static_cast<Float32>(c * 1000 + frames - 1));
            }
        }
        // One buffer more than the format has channels. The unit refuses it with paramErr instead
        // of guessing a layout.
        HostBuffers wrongCount(channels + 1, 16, false);
        EXPECT_EQ(RenderAt(unit, time, wrongCount, 16), paramErr);
    }
}

TEST_F(Render, CallerMemoryIsRenderedIntoDirectly)
{
    AudioUnit unit = OpenWithInput();
    HostBuffers out(2, 256, true);
    ASSERT_EQ(RenderAt(unit, 0, out, 256), noErr);
    // The list's address is the caller's own storage, so nothing was copied into unit memory.
    EXPECT_EQ(out.List().mBuffers[1].mData, out.Channel(1));
    EXPECT_EQ(out.Channel(0)[255], 255.0f);
    EXPECT_EQ(out.Channel(1)[10], 1010.0f);
}

TEST_F(Render, SameSampleTimeRendersOnce)
{
    AudioUnit unit = OpenWithInput();
    HostBuffers out(2, 64, true);
    // The first render at sample time 512 runs the unit once.
    ASSERT_EQ(RenderAt(unit, 512, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->renderCount, 1);

    // Marks the caller's memory, so a second render at 512 can be seen not to have written into
    // it.
    out.samples[0].assign(64, -7.0f);
    EXPECT_EQ(RenderAt(unit, 512, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->renderCount, 1);
    EXPECT_EQ(out.Channel(0)[3], -7.0f);

    // 576 is 512 + 64, a new time, so the unit renders again.
    EXPECT_EQ(RenderAt(unit, 576, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->renderCount, 2);
    // A reset forgets the last time, so the same time renders again.
    ASSERT_EQ(AudioUnitReset(unit, G, 0), noErr);
    EXPECT_EQ(RenderAt(unit, 576, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->renderCount, 3);
}

TEST_F(Render, RefusalsAndTheLastRenderError)
{
    AudioUnit unit = Open();
    HostBuffers out(2, 2048, true);
    // Rendering before initialisation fails, and the failure is also recorded as the last render
    // error.
    EXPECT_EQ(RenderAt(unit, 0, out, 64), kAudioUnitErr_Uninitialized);
    OSStatus error = 0;
    UInt32 size = sizeof error;
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_LastRenderError, G, 0, &error, &size),
              noErr);
    // Reading the error here clears it, so the later errors start from nothing.
    EXPECT_EQ(error, kAudioUnitErr_Uninitialized);

    int notified = 0;
    // The listener counts every change notice for the last render error.
    AudioUnitAddPropertyListener(
        unit, kAudioUnitProperty_LastRenderError,
        [](void* refCon, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement)
        { ++*static_cast<int*>(refCon); },
        &notified);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    // The first error stays until it is read.
    EXPECT_EQ(RenderAt(unit, 0, out, 1157), kAudioUnitErr_TooManyFramesToProcess);
    // The unit was opened with no input, so this second error does not replace the first, and the
    // listener fires only once.
    EXPECT_EQ(RenderAt(unit, 0, out, 64), kAudioUnitErr_NoConnection);
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_LastRenderError, G, 0, &error, &size),
              noErr);
    EXPECT_EQ(error, kAudioUnitErr_TooManyFramesToProcess);
    // The second read returns noErr because the previous read cleared the stored error.
    ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_LastRenderError, G, 0, &error, &size),
              noErr);
    EXPECT_EQ(error, noErr);

    HostBuffers mono(1, 64, true);
    // One buffer for a two-channel output.
    EXPECT_EQ(RenderAt(unit, 0, mono, 64), paramErr);
    // Lists the unit would write past: one address missing, or room for fewer
    // frames than asked for.
    HostBuffers mixed(2, 64, true);
    // One address is null while the other is set, so the list is neither wholly caller memory nor
    // wholly for the unit to fill.
    mixed.List().mBuffers[1].mData = nullptr;
    EXPECT_EQ(RenderAt(unit, 0, mixed, 64), paramErr);
    HostBuffers small(2, 64, true);
    // Each buffer holds 64 frames but 65 are asked for.
    EXPECT_EQ(RenderAt(unit, 0, small, 65), paramErr);
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = SampleTime(0);
    // Bus 1 is refused as an invalid element.
    EXPECT_EQ(AudioUnitRender(unit, &flags, &stamp, 1, 64, &out.List()),
              kAudioUnitErr_InvalidElement);
    // A null time stamp and, below, null flags and a null list are refused with paramErr.
    EXPECT_EQ(AudioUnitRender(unit, &flags, nullptr, 0, 64, &out.List()), paramErr);
    EXPECT_EQ(AudioUnitRender(unit, nullptr, &stamp, 0, 64, nullptr), paramErr);
}

TEST_F(Render, UpstreamFailurePassesThrough)
{
    AudioUnit unit = OpenWithInput(FailingInput);
    HostBuffers out(2, 64, true);
    // The input callback's own status reaches the host unchanged.
    EXPECT_EQ(RenderAt(unit, 0, out, 64), -1234);
}

// A render uses the caller's buffer list as the output's for the call; when
// it fails, the output keeps the buffers the caller gave but not the list
// itself, which the host may free at once.
TEST_F(Render, FailedRenderKeepsNoHoldOfTheCallersList)
{
    AudioUnit unit = OpenWithInput(FailingInput);
    std::vector<std::byte> list;
    void* given[2] = {};
    {
        HostBuffers out(2, 64, true);
        EXPECT_EQ(RenderAt(unit, 0, out, 64), -1234);
        given[0] = out.List().mBuffers[0].mData;
        given[1] = out.List().mBuffers[1].mData;
        // The list's bytes are moved out so they outlive out, then scribbled over and freed. A
        // unit still pointing at them would show the garbage.
        list = std::move(out.listBytes);
    }
    std::fill(list.begin(), list.end(), std::byte{0xEE});
    list = {};
    const AudioBufferList& kept = UnitObject(unit)->GetOutput(0)->GetBufferList();
    ASSERT_EQ(kept.mNumberBuffers, 2u);
    // Only addresses are compared. The sample memory went away with out and is never read.
    EXPECT_EQ(kept.mBuffers[0].mData, given[0]);
    EXPECT_EQ(kept.mBuffers[1].mData, given[1]);
    // 64 frames of 4 bytes give 256 bytes.
    EXPECT_EQ(kept.mBuffers[1].mDataByteSize, 256u);
}

TEST_F(Render, PullsFromAConnectedUpstreamUnit)
{
    AudioUnit upstream = Open();
    AudioUnit downstream = Open();
    UseCallback(upstream, RampInput);
    const Float64 rate = 48000.0;
    ASSERT_EQ(
        AudioUnitSetProperty(upstream, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate),
        noErr);
    // Upstream gain 2 and downstream gain 0.25 combine to 0.5 along the chain.
    AudioUnitSetParameter(upstream, kGainParameter, G, 0, 2.0f, 0);
    AudioUnitSetParameter(downstream, kGainParameter, G, 0, 0.25f, 0);

    const AudioUnitConnection connection{upstream, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection, I, 0, &connection,
                                   sizeof connection),
              noErr);
    Float64 inputRate = 0.0;
    UInt32 size = sizeof inputRate;
    AudioUnitGetProperty(downstream, kAudioUnitProperty_SampleRate, I, 0, &inputRate, &size);
    // Reading back the input rate shows the source's 48000 Hz was copied into the downstream
    // input.
    EXPECT_EQ(inputRate, 48000.0); // the connection takes the source's format
    Boolean writable = 1;
    AudioUnitGetPropertyInfo(downstream, kAudioUnitProperty_StreamFormat, I, 0, &size, &writable);
    // While connected, the input stream format is reported as not writable.
    EXPECT_FALSE(writable);

    ASSERT_EQ(AudioUnitInitialize(upstream), noErr);
    ASSERT_EQ(AudioUnitInitialize(downstream), noErr);
    HostBuffers out(2, 128, true);
    ASSERT_EQ(RenderAt(downstream, 0, out, 128), noErr);
    // 0.5 * 100 = 50 on channel 0, and 0.5 * 1001 = 500.5 on channel 1, the ramp passed through
    // both gains.
    EXPECT_EQ(out.Channel(0)[100], 50.0f);
    EXPECT_EQ(out.Channel(1)[1], 500.5f);

    // A null source unit breaks the connection, so the next pull has no input.
    const AudioUnitConnection none{nullptr, 0, 0};
    ASSERT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection, I, 0, &none,
                                   sizeof none),
              noErr);
    EXPECT_EQ(RenderAt(downstream, 128, out, 128), kAudioUnitErr_NoConnection);
}

TEST_F(Render, ConnectionRefusedWhenTheFormatCannotChange)
{
    AudioUnit upstream = Open();
    AudioUnit downstream = Open();
    const Float64 rate = 48000.0;
    AudioUnitSetProperty(upstream, kAudioUnitProperty_SampleRate, O, 0, &rate, sizeof rate);
    // The downstream unit is initialised before connecting, so its input format can no longer take
    // the source's 48000 Hz, and the connection is refused.
    ASSERT_EQ(AudioUnitInitialize(downstream), noErr);
    const AudioUnitConnection connection{upstream, 0, 0};
    EXPECT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection, I, 0, &connection,
                                   sizeof connection),
              kAudioUnitErr_PropertyNotWritable);
    // Destination input 5 is refused as an invalid element.
    const AudioUnitConnection missingInput{upstream, 0, 5};
    EXPECT_EQ(AudioUnitSetProperty(downstream, kAudioUnitProperty_MakeConnection, I, 0,
                                   &missingInput, sizeof missingInput),
              kAudioUnitErr_InvalidElement);
    HostBuffers out(2, 64, true);
    // Neither refused attempt left a connection behind.
    EXPECT_EQ(RenderAt(downstream, 0, out, 64), kAudioUnitErr_NoConnection);
}

// Whatever mode the host renders in (flush-to-zero 0x8000, denormals-are-zero
// 0x0040, a rounding mode 0x6000), the render sees both flags set and the
// host gets its own mode back to the bit, also when the render changed the
// mode on its way (an input that clears both flags and sets a rounding mode).
TEST_F(Render, FlushesDenormalsOnlyWhileRendering)
{
    struct Case
    {
        unsigned int hostBits;
        bool inputChangesMode;
    };
    // The cases cover no bits, each flag alone, both flags, and a rounding mode, on their own and
    // together with an input that rewrites the mode.
    const Case cases[] = {
        {0x0000u, false}, {0x8000u, false}, {0x0040u, false}, {0x8040u, false},
        {0x6000u, false}, {0x0000u, true},  {0x8040u, true},  {0xE040u, true},
    };
    AudioUnit unit = OpenWithInput(RecordFloatingPointMode);
    // The test thread's starting mode, restored after every case.
    const unsigned int saved = _mm_getcsr();
    Float64 time = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "host bits 0x" << std::hex << c.hostBits
                                        << (c.inputChangesMode ? ", mode changed inside" : ""));
        sChangeModeInsideRender = c.inputChangesMode;
        HostBuffers out(2, 64, true);
        // The flag and rounding bits are cleared from the saved mode before the case's bits are
        // added, so the other control bits stay as the host had them.
        const unsigned int host = (saved & ~0xE040u) | c.hostBits;
        _mm_setcsr(host);
        const OSStatus result = RenderAt(unit, time, out, 64);
        const unsigned int after = _mm_getcsr();
        // Restored before any ASSERT can return, so a failure does not leave the test thread in
        // the case's mode.
        _mm_setcsr(saved);
        // Time advances so no case is skipped by the same-time rule.
        time += 64;
        ASSERT_EQ(result, noErr);
        EXPECT_EQ(sMxcsrInsideRender & 0x8040u, 0x8040u);
        EXPECT_EQ(after, host);
    }
    // Cleared so the shared flag does not carry past this test.
    sChangeModeInsideRender = false;
}

TEST_F(Render, ExternalBufferIsUsedWhenLargeEnough)
{
    AudioUnit unit = OpenWithInput();
    // Two streams of 1156 frames of 4 bytes, each rounded up to 16 bytes.
    const UInt32 needed = 2 * 4624;
    // Eight floats more than needed give up to 32 spare bytes, enough to move the start up to the
    // next 16-byte boundary.
    std::vector<Float32> block(needed / 4 + 8);
    auto* aligned =
        reinterpret_cast<Byte*>((reinterpret_cast<uintptr_t>(block.data()) + 15) & ~uintptr_t{15});
    // 16 bytes short of what the two streams need.
    const AudioUnitExternalBuffer small{aligned, needed - 16};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetExternalBuffer, O, 0, &small,
                                   sizeof small),
              noErr);
    HostBuffers out(2, 64, false);
    ASSERT_EQ(RenderAt(unit, 0, out, 64), noErr);
    EXPECT_NE(out.List().mBuffers[0].mData, aligned); // too small: not adopted

    const AudioUnitExternalBuffer large{aligned, needed};
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetExternalBuffer, O, 0, &large,
                                   sizeof large),
              noErr);
    HostBuffers again(2, 64, false);
    // Rendered at 64 so the same-time rule does not skip this render.
    ASSERT_EQ(RenderAt(unit, 64, again, 64), noErr);
    EXPECT_EQ(again.List().mBuffers[0].mData, aligned);
    // No gain was set, and channel 1's third sample comes out as 1002, the ramp unchanged, now
    // read from the adopted memory.
    EXPECT_EQ(static_cast<const Float32*>(again.List().mBuffers[1].mData)[2], 1002.0f);
}

TEST_F(Render, NotificationsRunBeforeAndAfterAndAreNotDuplicated)
{
    AudioUnit unit = OpenWithInput();
    NotificationLog log;
    // A null procedure cannot be registered.
    EXPECT_EQ(AudioUnitAddRenderNotify(unit, nullptr, &log), paramErr);
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, Notification, &log), noErr);
    // The second registration of the same procedure and refCon does not add an entry: one render
    // makes one pre and one post call.
    ASSERT_EQ(AudioUnitAddRenderNotify(unit, Notification, &log), noErr);
    HostBuffers out(2, 64, true);
    ASSERT_EQ(RenderAt(unit, 0, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->RenderNotificationCount(), 1u);
    EXPECT_EQ(log.pre, 1);
    EXPECT_EQ(log.post, 1);
    EXPECT_EQ(log.other, 0);

    ASSERT_EQ(AudioUnitRemoveRenderNotify(unit, Notification, &log), noErr);
    // Rendered at 64 so this is a real render. The pre count stays at 1, so the removed procedure
    // was not called.
    ASSERT_EQ(RenderAt(unit, 64, out, 64), noErr);
    EXPECT_EQ(UnitObject(unit)->RenderNotificationCount(), 0u);
    EXPECT_EQ(log.pre, 1);
}

TEST_F(Render, NotificationsChangeFromAnotherThreadWhileRendering)
{
    AudioUnit unit = OpenWithInput();
    NotificationLog logs[4];
    std::atomic<bool> done{false};
    std::atomic<int> renders{0};

    std::thread audio(
        [&]
        {
            HostBuffers out(2, 32, true);
            Float64 time = 0;
            while (!done.load())
            {
                // The audio thread keeps rendering at fresh times while the test thread changes
                // the registrations underneath it.
                EXPECT_EQ(RenderAt(unit, time, out, 32), noErr);
                time += 32;
                ++renders;
            }
        });
    while (renders.load() == 0)
        std::this_thread::yield();
    // Runs at least 2000 rounds and keeps going until 200 renders have happened, so list changes
    // overlap renders.
    for (int round = 0; round < 2000 || renders.load() < 200; ++round)
    {
        NotificationLog& log = logs[round % 4];
        AudioUnitAddRenderNotify(unit, Notification, &log);
        // Rounds divisible by 3 leave their log registered, so the list keeps growing and
        // shrinking.
        if (round % 3 != 0)
            AudioUnitRemoveRenderNotify(unit, Notification, &log);
        if (round % 200 == 0)
            std::this_thread::yield();
    }
    // Leave exactly two registered: logs[0] and logs[1].
    for (NotificationLog& log : logs)
        AudioUnitRemoveRenderNotify(unit, Notification, &log);
    AudioUnitAddRenderNotify(unit, Notification, &logs[0]);
    AudioUnitAddRenderNotify(unit, Notification, &logs[1]);
    // Renders go on with the final two-entry list before the audio thread stops.
    while (renders.load() < 50)
        std::this_thread::yield();
    done = true;
    audio.join();

    HostBuffers out(2, 32, true);
    const int before = logs[1].pre.load();
    // A time far beyond anything the audio thread reached, so this render is not skipped.
    ASSERT_EQ(RenderAt(unit, 1e9, out, 32), noErr);
    EXPECT_EQ(UnitObject(unit)->RenderNotificationCount(), 2u);
    // logs[1] stays registered, so this render adds exactly one pre call.
    EXPECT_EQ(logs[1].pre.load(), before + 1);
    // Every render that called a procedure before rendering also called it after, even while the
    // list was changing.
    for (const NotificationLog& log : logs)
        EXPECT_EQ(log.pre.load(), log.post.load());
}
