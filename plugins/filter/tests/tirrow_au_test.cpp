// Tirrow as an Audio Unit: the component opened through its entry function
// and driven as a host drives it.
#include "AdapterHost.h"
#include "CTirrow.h"
#include "LinkedEffect.h"
#include "StereoBuffer.h"
#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// This is the component's entry function, which TirrowComponent registers under the Tirrow
// description.
extern "C" ComponentResult CTirrowEntry(ComponentParameters* params, void* storage);

using namespace adapter_host;
using namespace test_support;

namespace
{

Component TirrowComponent()
{
    // The static initialiser registers the component on the first call only. Every Unit in this
    // test program shares that registration.
    static const Component component = []
    {
        const ComponentDescription description{kAudioUnitType_Effect, 0x71546972 /* 'qTir' */,
                                               0x716F524C /* 'qoRL' */, 0, 0};
        return FxRegisterComponent(&description, &CTirrowEntry, "Tirrow", 0x10003);
    }();
    return component;
}

// This maps an opened unit to its CTirrow, for checks on state that the tests read from the effect
// object directly.
constexpr auto* EffectOf = &LinkedEffect<CTirrow>;

class TirrowUnit : public ::testing::Test
{
protected:
    // Each test gets a new unit with stereo input and output, fed from source and initialised. A
    // failing step ends the test there.
    void SetUp() override
    {
        unit = std::make_unique<Unit>(TirrowComponent());
        ASSERT_EQ(noErr, unit->status);
        ASSERT_EQ(noErr, unit->setFormats(2, 2));
        ASSERT_EQ(noErr, unit->connect(source));
        ASSERT_EQ(noErr, unit->initialize());
    }

    InputSource source;
    std::unique_ptr<Unit> unit;
};

TEST_F(TirrowUnit, FactoryPresetsAreTheProgramTable)
{
    // The names and their order must match the factory table, and the last one comes from the
    // class's maker constant.
    const std::vector<std::string> names = {"Default",         "Low pass filter",
                                            "Hi pass filter",  "Band pass filter",
                                            "Notch filter",    "Peak filter",
                                            "Split (HP + LP)", "SuperRes (LP + PK)",
                                            "Driven",          "Full ahead warp speed",
                                            "Grimey!",         "Disasterpiece",
                                            "Edge of Madness", "Do you wish to fight me?",
                                            "Join us at...",   "www.quorlin.example"};
    EXPECT_EQ(names, PresetNames(unit->unit));

    struct Row
    {
        SInt32 program;
        float values[8];
    };
    // For programs 2, 12 and 15, each of the eight values must come back exactly through the
    // parameter interface after the preset is selected.
    const Row rows[] = {
        {2, {0.0f, 0.2f, 0.2f, 0, 0, 1, 0, 0}},
        {12, {0.8f, 1.0f, 0.9f, 1, 1, 1, 0, 1}},
        {15, {0.8f, 0.1f, 0.4f, 1, 1, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        const AUPreset preset{row.program, nullptr};
        ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_PresentPreset, preset));
        for (AudioUnitParameterID id = 0; id < 8; ++id)
            EXPECT_EQ(row.values[id], unit->parameter(id)) << row.program << " " << id;
    }
}

TEST_F(TirrowUnit, DisplayTextsReachTheHostWithTheirLabels)
{
    struct Case
    {
        AudioUnitParameterID id;
        float value;
        const char* text;
    };
    // Texts are asked for a given value without setting it. Cutoff 0 is the 50 Hz bottom, shown as
    // five zero-padded digits, and the switches read On from 0.5 up and Off below.
    const Case cases[] = {
        {0, 0.0f, "00050 Hz"}, {1, 0.5f, "050 %"}, {3, 1.0f, " On  "},
        {4, 0.0f, "Off  "},    {7, 0.5f, " On  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, DisplayText(unit->unit, c.id, &c.value)) << c.id;
    // The queries left the Default program as it was.
    EXPECT_EQ(1.0f, unit->parameter(0));
    EXPECT_EQ(0.0f, unit->parameter(4));
}

TEST(TirrowStreamFormat, CutoffRangeFollowsTheOutputSampleRate)
{
    // The cutoff runs from 50 Hz to three quarters of the output rate; 0.5 is
    // the geometric mean of the two ends.
    struct Case
    {
        Float64 rate;
        const char* text;
    };
    // At 44.1 kHz, sqrt(50 * 33075) ≈ 1285.98 shows as 01285, so the digits are cut, not rounded.
    // The other rates give about 909.3 and 1897.4.
    const Case cases[] = {{22050.0, "00909 Hz"}, {44100.0, "01285 Hz"}, {96000.0, "01897 Hz"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        InputSource source;
        Unit unit(TirrowComponent());
        ASSERT_EQ(noErr, unit.status);
        ASSERT_EQ(noErr, unit.setFormats(2, 2, c.rate));
        ASSERT_EQ(noErr, unit.connect(source));
        ASSERT_EQ(noErr, unit.initialize());
        ASSERT_EQ(noErr, unit.setParameter(CTirrow::kCutoff, 0.5f));
        EXPECT_EQ(c.text, DisplayText(unit.unit, CTirrow::kCutoff, nullptr));
    }
}

TEST_F(TirrowUnit, AllSwitchesOffRenderSilence)
{
    source.signal = {Noise(1024, 1), Noise(1024, 2)};
    // Parameters 3..7 are the five response switches. With all five off, the output must be
    // exactly zero in both blocks.
    for (AudioUnitParameterID id = 3; id < 8; ++id)
        ASSERT_EQ(noErr, unit->setParameter(id, 0.0f));
    Audio out(2, 512);
    for (int block = 0; block < 2; ++block)
    {
        ASSERT_EQ(noErr, unit->render(out, 512));
        for (const auto& channel : out.channels)
            for (float sample : channel)
                ASSERT_EQ(0.0f, sample);
    }
}

TEST_F(TirrowUnit, InPlaceProcessingGivesTheSameResultAsSeparateBuffers)
{
    source.signal = {Noise(2048, 3), Noise(2048, 4)};
    // twin copies the same noise so that both units see identical input; only `other` processes in
    // place.
    InputSource twin = source;
    Unit other(TirrowComponent());
    ASSERT_EQ(noErr, other.setFormats(2, 2));
    ASSERT_EQ(noErr, other.connect(twin));
    ASSERT_EQ(noErr, other.initialize());
    const UInt32 on = 1;
    ASSERT_EQ(noErr, other.set(kAudioUnitProperty_InPlaceProcessing, on));
    for (AudioUnit u : {unit->unit, other.unit})
    {
        const AUPreset peak{9, nullptr}; // every response on, drive at full
        ASSERT_EQ(noErr, AudioUnitSetProperty(u, kAudioUnitProperty_PresentPreset,
                                              kAudioUnitScope_Global, 0, &peak, sizeof peak));
    }
    Audio separate(2, 512), shared(2, 512);
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_EQ(noErr, unit->render(separate, 512));
        ASSERT_EQ(noErr, other.render(shared, 512));
        // The two outputs must be bitwise equal, block by block.
        EXPECT_EQ(separate.channels, shared.channels) << block;
    }
}

TEST_F(TirrowUnit, ControlChangesArriveWithTheNextBlock)
{
    source.signal = {std::vector<float>(4096, 0.0f)};
    Audio out(2, 64);
    struct Case
    {
        UInt32 status, controller, value;
        float lowPass;
        const char* display;
    };
    const float on = 64.0f / 127.0f;
    // A switch's value is controller value / 127: 63 gives about 0.496, just below the threshold,
    // and 64 turns it on. Controllers 49 and 58 are outside 50..57 and status 0x90 is not a
    // control change, so those three leave the value at 64 / 127. Status 0xBF shows that channel
    // 16 works like channel 1, and 127 sets the switch to 1.
    const Case cases[] = {
        {0xB0, 53, 63, 63.0f / 127.0f, "Off  "},
        {0xB5, 53, 64, on, " On  "},
        {0xB0, 49, 0, on, " On  "},
        {0xB0, 58, 0, on, " On  "},
        {0x90, 53, 0, on, " On  "},
        {0xBF, 53, 127, 1.0f, " On  "},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(noErr, MusicDeviceMIDIEvent(unit->unit, c.status, c.controller, c.value, 0));
        // The event is applied during the next render, so the parameter is read only after one.
        ASSERT_EQ(noErr, unit->render(out, 64));
        EXPECT_FLOAT_EQ(c.lowPass, unit->parameter(CTirrow::kLowPass))
            << std::hex << c.status << std::dec << " " << c.controller << " " << c.value;
        EXPECT_EQ(c.display, DisplayText(unit->unit, CTirrow::kLowPass, nullptr));
    }
    // The can-do selector does not list the MIDI selectors.
    EXPECT_EQ(0, CallComponentCanDo(unit->unit, kMusicDeviceMIDIEventSelect));
}

TEST_F(TirrowUnit, NonFiniteInputLeavesNothingStuck)
{
    std::vector<float> left = Noise(2048, 5);
    // Samples 100 and 101 of the left channel are non-finite. The block that holds them is not
    // checked; the next three must be finite in every sample.
    left[100] = std::nanf("");
    left[101] = INFINITY;
    source.signal = {left, Noise(2048, 6)};
    Audio out(2, 512);
    ASSERT_EQ(noErr, unit->render(out, 512)); // the bad samples are in this block
    for (int block = 0; block < 3; ++block)
    {
        ASSERT_EQ(noErr, unit->render(out, 512));
        for (const auto& channel : out.channels)
            for (float sample : channel)
                ASSERT_TRUE(std::isfinite(sample)) << block;
    }
}

TEST_F(TirrowUnit, RenderingAllocatesNothingOnceTheLargestBlockWasSeen)
{
    source.signal = {Noise(16384, 7)};
    Audio large(2, 4096), small(2, 256);
    // The largest block is rendered first. After it, no smaller or equal block may allocate,
    // including blocks that take a cutoff change from controller 50.
    ASSERT_EQ(noErr, unit->render(large, 4096));
    const allocation_counter::Watch watch;
    for (int block = 0; block < 8; ++block)
    {
        ASSERT_EQ(noErr, MusicDeviceMIDIEvent(unit->unit, 0xB0, 50, 10 * block, 0));
        ASSERT_EQ(noErr, unit->render(block % 2 == 0 ? small : large, block % 2 == 0 ? 256 : 4096));
    }
    EXPECT_EQ(0, watch.allocations());
}

TEST_F(TirrowUnit, SavedStateBringsBackEditedProgramsAndTheCurrentOne)
{
    const AUPreset notch{4, nullptr};
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_PresentPreset, notch));
    ASSERT_EQ(noErr, unit->setParameter(CTirrow::kResonance, 0.66f));
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(noErr, unit->get(kAudioUnitProperty_ClassInfo, state));
    auto dump = static_cast<CFDataRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(state), CFSTR("mCompleteData")));
    ASSERT_NE(nullptr, dump);
    // The saved data holds eight 4-byte values plus 28 further bytes for each of the sixteen
    // programs: 60 * 16 = 960 bytes.
    EXPECT_EQ((8 * 4 + 28) * 16, CFDataGetLength(dump));

    Unit fresh(TirrowComponent());
    ASSERT_EQ(noErr, fresh.set(kAudioUnitProperty_ClassInfo, state));
    // The restored unit must reopen program 4 with its edit, and the edit must also be written
    // into program 4's own record.
    CTirrow* effect = EffectOf(fresh.unit);
    EXPECT_EQ(4, effect->getProgram());
    EXPECT_EQ(0.66f, fresh.parameter(CTirrow::kResonance));
    EXPECT_EQ(1.0f, fresh.parameter(CTirrow::kNotch));
    EXPECT_STREQ("Notch filter", effect->programRecord(4)->name);
    EXPECT_EQ(0.66f, effect->programRecord(4)->values[CTirrow::kResonance]);
    CFRelease(state);
}

// ---- Mono streams -------------------------------------------------------------

// Tirrow through every stream layout it offers, with in-place processing off
// and on: a mono input feeds both channels, and a mono output carries the
// second channel, written last. Both channels get the same signal and the same
// settings, so every output channel must equal a stereo render's left one.
TEST(TirrowStreams, MonoInputAndOutputRenderBothChannels)
{
    const std::vector<float> signal = Noise(2048, 7);
    const auto render = [&](UInt32 in, UInt32 out, bool inPlace)
    {
        InputSource source;
        source.signal = {signal};
        Unit unit(TirrowComponent());
        EXPECT_EQ(noErr, unit.status);
        EXPECT_EQ(noErr, unit.setFormats(in, out));
        EXPECT_EQ(noErr, unit.connect(source));
        const UInt32 flag = inPlace ? 1 : 0;
        EXPECT_EQ(noErr, unit.set(kAudioUnitProperty_InPlaceProcessing, flag));
        EXPECT_EQ(noErr, unit.initialize());
        const AUPreset everything{9, nullptr}; // every response on, drive at full
        EXPECT_EQ(noErr, unit.set(kAudioUnitProperty_PresentPreset, everything));
        // The four 512-frame blocks are joined per output channel into 2048 samples.
        std::vector<std::vector<float>> result(out);
        Audio block(out, 512);
        for (int b = 0; b < 4; ++b)
        {
            EXPECT_EQ(noErr, unit.render(block, 512));
            for (UInt32 c = 0; c < out; ++c)
                result[c].insert(result[c].end(), block.channels[c].begin(),
                                 block.channels[c].end());
        }
        return result;
    };

    // The stereo, not-in-place render's left channel is the reference. It must differ from the
    // input, which shows that preset 9 actually changed the signal.
    const std::vector<float> reference = render(2, 2, false).at(0);
    ASSERT_EQ(2048u, reference.size());
    ASSERT_NE(reference, signal);
    const struct
    {
        UInt32 in, out;
        bool inPlace;
    } cases[] = {{2, 2, true}, {1, 2, false}, {1, 2, true}, {1, 1, false}, {1, 1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.in << " -> " << c.out << (c.inPlace ? " in place" : ""));
        const std::vector<std::vector<float>> result = render(c.in, c.out, c.inPlace);
        ASSERT_EQ(c.out, result.size());
        for (UInt32 channel = 0; channel < c.out; ++channel)
            EXPECT_EQ(reference, result[channel]) << "channel " << channel;
    }
}

} // namespace
