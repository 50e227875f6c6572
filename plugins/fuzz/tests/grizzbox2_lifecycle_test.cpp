// Grizzbox2's two channels through the host's lifecycle calls: the channel
// counts known from construction on, both tone filters retuned by a rate
// change and cleared by suspend.
#include "grizzbox2_host.h"

#include "csd_utilities.h"
#include "grizzbox2.h"

#include <gtest/gtest.h>

#include <vector>

using namespace grizzbox2_test;

namespace
{

constexpr float kRate = 44100.0f;

// The pins a host reports while the effect is being constructed.
Pins gPins;

VstIntPtr pinsOnlyHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode != audioMasterPinConnected)
        return 0;
    // value 0 asks about an input pin, 1 about an output pin; 0 = connected.
    if (index == 0)
        return 0;
    if (index == 1)
        return (value == 0 ? gPins.secondInput : gPins.secondOutput) ? 0 : 1;
    return 1;
}

// A host may process before its first effMainsChanged: the pins it reported
// while the effect was constructed already decide mono or stereo.
TEST(Grizzbox2Lifecycle, ChannelCountsHoldBeforeTheFirstResume)
{
    const std::vector<float> left = sine(300.0, 0.5, kRate, 512);
    const std::vector<float> right = sine(700.0, 0.05, kRate, 512);
    constexpr float kUntouched = 7.0f;
    struct Case
    {
        Pins pins;
        bool rightWritten;
        bool rightFromLeftInput;
    };
    const Case cases[] = {
        {{true, true}, true, false},
        {{false, true}, true, true},
        {{true, false}, false, false},
        {{false, false}, false, false},
    };
    csd_set_attr(CSD_ATTR_SAMPLING_RATE, kRate);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "second input " << c.pins.secondInput
                                        << ", second output " << c.pins.secondOutput);
        gPins = c.pins;
        grizzbox2 effect(pinsOnlyHost);
        std::vector<float> inL = left, inR = right;
        std::vector<float> outL(512, kUntouched), outR(512, kUntouched);
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        effect.processReplacing(inputs, outputs, 512);

        EXPECT_NE(outL[511], kUntouched);
        if (!c.rightWritten)
        {
            EXPECT_EQ(outR, std::vector<float>(512, kUntouched));
            continue;
        }
        if (c.rightFromLeftInput)
            EXPECT_EQ(outR, outL);
        else
            EXPECT_NE(outR, outL);
    }
}

// Two different signals on the two channels, processed together.
struct Stereo
{
    std::vector<float> left, right;
};

Stereo processStereo(Plugin& plugin, const std::vector<float>& inL, const std::vector<float>& inR)
{
    std::vector<float> bufL = inL, bufR = inR;
    Stereo out{std::vector<float>(inL.size()), std::vector<float>(inL.size())};
    plugin.process(bufL, bufR, out.left, out.right);
    return out;
}

// The same signal on both inputs gives the same output on both channels only
// when both tone filters are tuned alike; after a rate change they must both
// follow it.
TEST(Grizzbox2Lifecycle, RateChangeRetunesBothToneFilters)
{
    for (const float rate : {96000.0f, 22050.0f})
    {
        SCOPED_TRACE(rate);
        Plugin plugin;
        plugin.set(1, hostValueFor(1, 2000.0f));
        plugin.setSampleRate(rate);
        const std::vector<float> probe = sine(3000.0, 0.3, rate, 2048);
        const Stereo out = processStereo(plugin, probe, probe);
        EXPECT_EQ(out.left, out.right);
        plugin.setSampleRate(kRate);
    }
}

// Suspend clears the history of both channels: afterwards each output is what
// a fresh effect gives for the same input.
TEST(Grizzbox2Lifecycle, SuspendClearsBothToneFilters)
{
    Plugin used, fresh;
    for (Plugin* plugin : {&used, &fresh})
        plugin->set(1, 0.0f); // the lowest cutoff rings longest
    processStereo(used, sine(100.0, 0.9, kRate, 5000), sine(60.0, -0.7, kRate, 5000));
    used.suspend();
    used.resume();

    const std::vector<float> probeL = sine(1000.0, 0.2, kRate, 256);
    const std::vector<float> probeR = sine(1500.0, 0.1, kRate, 256);
    const Stereo afterSuspend = processStereo(used, probeL, probeR);
    const Stereo expected = processStereo(fresh, probeL, probeR);
    EXPECT_EQ(afterSuspend.left, expected.left);
    EXPECT_EQ(afterSuspend.right, expected.right);
}

} // namespace
