// The adapter as a host sees it: a probe effect written against AudioEffectX
// is opened through the Component Manager and driven with the host calls.
#include "AdapterHost.h"
#include "LinkedEffect.h"

#include "audioeffectx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace adapter_host;

namespace
{

// Two subtypes register the same Probe class under different descriptions, so state saved by one
// unit can be offered to a unit of the other kind, which RefusedStateChangesNothing expects to be
// refused.
constexpr OSType kProbeSubtype = 0x70726F62; // 'prob'
constexpr OSType kOtherSubtype = 0x6F746872; // 'othr'
// Every probe component shares this manufacturer, and the test of the view description expects the
// view component to carry it too.
constexpr OSType kManufacturer = 0x716F524C; // 'qoRL'

// The probe reads these options through Probe::next when it is constructed, so a test sets next
// before it opens a unit. The defaults give a stereo 2-in, 2-out effect without mono support, with
// 4 programs of 3 parameters.
struct ProbeOptions
{
    VstInt32 inputs = 2;
    VstInt32 outputs = 2;
    bool mono = false;
    VstInt32 programs = 4;
    VstInt32 params = 3;
    // When set, the constructor throws a status before it sets any channel counts, so the tests
    // can see what opening returns when construction fails.
    bool throwInConstructor = false;
};

// One record per processReplacing call, holding the buffer pointers exactly as the adapter passed
// them, so the tests can compare addresses across slices and between input and output.
struct Block
{
    VstInt32 frames;
    float* in[2];
    float* out[2];
    float param0; // parameter 0 as the block saw it
};

// Output = input x 0.5 per channel; records what the adapter hands over.
class Probe : public AudioEffectX
{
public:
    // This is static and is copied into options in the constructor. Changing it later does not
    // affect units that are already open, and SetUp resets it so one test's settings do not reach
    // the next.
    static ProbeOptions next;
    // Parameter 1 reports 4 steps, so the host sees it as an indexed parameter ranging over 0..3.
    // For example, host value 3 becomes effect value 1.0 and host value 2 becomes 2/3.
    static constexpr VstInt32 kIndexedParam = 1;
    static constexpr VstInt32 kIndexedSteps = 4;

    // The base class takes its program and parameter counts straight from next, because the
    // options member is copied only after the base is built. The throw comes before any channel
    // setup.
    explicit Probe(audioMasterCallback instance)
        : AudioEffectX(instance, next.programs, next.params), options(next)
    {
        if (options.throwInConstructor)
            throw kAudioUnitErr_InvalidElement;
        setNumInputs(options.inputs);
        setNumOutputs(options.outputs);
        canMono(options.mono);
        // Every program starts named "Program N" with all its parameter values at zero. The state
        // and preset tests compare against these starting names and values.
        names.resize(static_cast<size_t>(options.programs));
        values.assign(static_cast<size_t>(options.programs),
                      std::vector<float>(static_cast<size_t>(options.params), 0.0f));
        for (VstInt32 p = 0; p < options.programs; ++p)
            names[p] = "Program " + std::to_string(p);
        // The reservation bounds the recording: processReplacing appends only while size is below
        // capacity. The vector therefore never reallocates, and references the tests take to
        // earlier blocks stay valid.
        blocks.reserve(64);
    }

    // Only two channels are processed. For a mono stream the adapter passes the same buffer for
    // both channels (see MonoStreamFeeds…), so two channels are enough. param0 records the current
    // program's first value as it was when this block ran.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        if (blocks.size() < blocks.capacity())
            blocks.push_back({frames,
                              {inputs[0], inputs[1]},
                              {outputs[0], outputs[1]},
                              options.params > 0 ? values[curProgram][0] : 0.0f});
        for (int c = 0; c < 2; ++c)
        {
            // Read both channels before writing, as a host may share buffers.
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * 0.5f;
        }
    }
    // Records the event count of each call, including 0, and copies every event as a VstMidiEvent,
    // so the tests can check order, data bytes and delta frames after the render.
    VstInt32 processEvents(VstEvents* events) override
    {
        eventCalls.push_back(events->numEvents);
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            midi.push_back(*reinterpret_cast<VstMidiEvent*>(vstEventAt(events, i)));
        return 1;
    }
    // An out-of-range index is logged but stores nothing. The "set N" entries let the tests count
    // calls, for example the two calls that scheduling makes before any render.
    void setParameter(VstInt32 index, float value) override
    {
        if (index >= 0 && index < options.params)
            values[curProgram][index] = value;
        log.push_back("set " + std::to_string(index));
    }
    // Returns 0 for any index outside the parameter count, so the display of an unknown index
    // never reads past values.
    float getParameter(VstInt32 index) override
    {
        return index >= 0 && index < options.params ? values[curProgram][index] : 0.0f;
    }
    // Only parameter 1 is stepped. Every other parameter answers 0 and is treated as continuous
    // over 0..1.
    VstInt32 getIndexNumber(VstInt32 index) override
    {
        return index == kIndexedParam ? kIndexedSteps : 0;
    }
    // Every parameter reports a default of 0.25. The continuous ones pass this to the host
    // unchanged.
    float getDefaultValue(VstInt32) override { return 0.25f; }
    void getParameterName(VstInt32 index, char* text) override
    {
        std::sprintf(text, "Param%d", index);
    }
    void getParameterLabel(VstInt32, char* text) override { std::strcpy(text, "dB"); }
    // Prints the current value with three decimals. In the string-from-value tests the label "dB"
    // appears after a space, as in "0.500 dB".
    void getParameterDisplay(VstInt32 index, char* text) override
    {
        std::sprintf(text, "%.3f", static_cast<double>(getParameter(index)));
    }
    // A program number outside 0..programs-1 is ignored, so curProgram always stays a valid index
    // into names and values.
    void setProgram(VstInt32 program) override
    {
        if (program >= 0 && program < options.programs)
            curProgram = program;
    }
    void getProgramName(char* name) override { std::strcpy(name, names[curProgram].c_str()); }
    // Keeps the whole string. The cut to 27 characters seen after a state round trip happens in
    // the adapter's dump, not here.
    void setProgramName(char* name) override { names[curProgram] = name; }
    // suspend, resume and setBlockSize write to the log so the tests can check the order in which
    // the adapter restarts the effect.
    void suspend() override { log.push_back("suspend"); }
    void resume() override { log.push_back("resume"); }
    void setBlockSize(VstInt32 size) override
    {
        AudioEffectX::setBlockSize(size);
        log.push_back("setBlockSize " + std::to_string(size));
    }

    // Each field below is public and read directly by the tests through the pointer that EffectOf
    // returns.
    ProbeOptions options;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
    std::vector<Block> blocks;
    std::vector<VstInt32> eventCalls;
    std::vector<VstMidiEvent> midi;
    std::vector<std::string> log;
};

ProbeOptions Probe::next;

// Registers Probe's dispatcher as an effect component with the given subtype and returns the
// Component that Unit and OpenAComponent open.
Component RegisterProbe(OSType subtype)
{
    const ComponentDescription description{kAudioUnitType_Effect, subtype, kManufacturer, 0, 0};
    return FxRegisterComponent(&description, &ComponentEntryPoint<Probe>::Dispatch, "Probe", 1);
}

Component ProbeComponent()
{
    // A function-local static, so the registration happens once per process on the first call, and
    // every test then opens the same Component.
    static const Component component = RegisterProbe(kProbeSubtype);
    return component;
}

Component OtherComponent()
{
    static const Component component = RegisterProbe(kOtherSubtype);
    return component;
}

// A shorthand for LinkedEffect<Probe>. It gives null if the unit's linked effect is not a Probe,
// which is why some tests assert non-null first.
constexpr auto* EffectOf = &LinkedEffect<Probe>;

class AdapterTest : public ::testing::Test
{
protected:
    // Probe::next is static, so without this reset a test that set mono or throwInConstructor
    // would change the units opened in the tests after it.
    void SetUp() override { Probe::next = ProbeOptions{}; }

    // An initialised stereo probe fed by source.
    std::unique_ptr<Unit> OpenReady(UInt32 in = 2, UInt32 out = 2)
    {
        // The order is formats, then the input connection, then initialisation, because
        // initialisation is where the channel pair is checked. EXPECT rather than ASSERT lets the
        // helper still return the unit after a failure.
        auto unit = std::make_unique<Unit>(ProbeComponent());
        EXPECT_EQ(noErr, unit->status);
        EXPECT_EQ(noErr, unit->setFormats(in, out));
        EXPECT_EQ(noErr, unit->connect(source));
        EXPECT_EQ(noErr, unit->initialize());
        return unit;
    }

    // Tests fill signal, and set reportSilence where needed, before OpenReady connects this
    // source. They read calls afterwards to see how often input was pulled.
    InputSource source;
};

// ---- Construction, channel configurations, identity ------------------------

TEST_F(AdapterTest, ChannelConfigurationsFollowTheEffectsCountsAndMonoCapability)
{
    struct Case
    {
        VstInt32 inputs, outputs;
        bool mono;
        std::vector<std::pair<int, int>> offered;
    };
    // Worked through: a 2x2 effect that can do mono offers 1x1, 1x2 and 2x2; the same effect
    // without mono offers only 2x2; a 3x2 effect offers nothing at all.
    const Case cases[] = {
        {1, 1, false, {{1, 1}}},
        {1, 2, false, {{1, 2}}},
        {1, 2, true, {{1, 1}, {1, 2}}},
        {2, 2, false, {{2, 2}}},
        {2, 2, true, {{1, 1}, {1, 2}, {2, 2}}},
        {3, 2, true, {}},
    };
    for (const Case& c : cases)
    {
        // Sets only inputs, outputs and mono; the other options keep their defaults of 4 programs
        // and 3 parameters.
        Probe::next = {c.inputs, c.outputs, c.mono};
        Unit unit(ProbeComponent());
        ASSERT_EQ(noErr, unit.status);
        // There is room for four pairs, and the number actually returned is the byte size written
        // back divided by the size of one entry.
        AUChannelInfo info[4] = {};
        UInt32 size = sizeof info;
        const OSStatus result =
            AudioUnitGetProperty(unit.unit, kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, info, &size);
        std::vector<std::pair<int, int>> got;
        // If the property fails, as the 3x2 case may, got stays empty and compares equal to an
        // empty offered list.
        if (result == noErr)
            for (UInt32 i = 0; i < size / sizeof(AUChannelInfo); ++i)
                got.emplace_back(info[i].inChannels, info[i].outChannels);
        EXPECT_EQ(c.offered, got) << c.inputs << "x" << c.outputs << " mono " << c.mono;
    }
}

TEST_F(AdapterTest, InitialisationAcceptsExactlyTheOfferedPairs)
{
    struct Case
    {
        bool mono;
        UInt32 in, out;
        OSStatus expected;
    };
    // For a 2x2 effect without mono only 2->2 initialises. With mono support 1->1, 1->2 and 2->2
    // initialise, and 2->1 is still refused because no offered pair has one output and two inputs.
    const Case cases[] = {
        {false, 2, 2, noErr},
        {false, 1, 2, kAudioUnitErr_FormatNotSupported},
        {false, 1, 1, kAudioUnitErr_FormatNotSupported},
        {true, 1, 1, noErr},
        {true, 1, 2, noErr},
        {true, 2, 2, noErr},
        {true, 2, 1, kAudioUnitErr_FormatNotSupported},
    };
    for (const Case& c : cases)
    {
        Probe::next = {2, 2, c.mono};
        Unit unit(ProbeComponent());
        ASSERT_EQ(noErr, unit.setFormats(c.in, c.out));
        EXPECT_EQ(c.expected, unit.initialize()) << c.in << "->" << c.out << " mono " << c.mono;
    }
}

// The status thrown by the constructor comes back from OpenAComponent itself, the out parameter
// stays null, and the component counts no instances.
TEST_F(AdapterTest, FailedOpenReturnsTheStatusAndLeavesNoInstance)
{
    Probe::next.throwInConstructor = true;
    AudioUnit unit = nullptr;
    EXPECT_EQ(kAudioUnitErr_InvalidElement, OpenAComponent(ProbeComponent(), &unit));
    EXPECT_EQ(nullptr, unit);
    EXPECT_EQ(0, CountComponentInstances(ProbeComponent()));
}

TEST_F(AdapterTest, AnswersItsOwnPropertiesAndDefaults)
{
    Unit unit(ProbeComponent());
    Probe* effect = EffectOf(unit.unit);
    ASSERT_NE(nullptr, effect);

    // 99 is a sentinel, so the check proves the call actually wrote 0 rather than leaving the
    // variable alone.
    UInt32 instruments = 99;
    EXPECT_EQ(noErr, unit.get(kMusicDeviceProperty_InstrumentCount, instruments));
    EXPECT_EQ(0u, instruments);

    Float64 tail = 0.0;
    EXPECT_EQ(noErr, unit.get(kAudioUnitProperty_TailTime, tail));
    // The tail time is one sample at 44100 Hz.
    EXPECT_DOUBLE_EQ(1.0 / 44100.0, tail);

    ComponentDescription view{};
    EXPECT_EQ(noErr, unit.get(kAudioUnitProperty_GetUIComponentList, view));
    EXPECT_EQ(0x61757677u, view.componentType);    // 'auvw'
    EXPECT_EQ(0x71715446u, view.componentSubType); // 'qqTF'
    EXPECT_EQ(kManufacturer, view.componentManufacturer);

    // Bypass is reported as not writable, yet the set below is accepted and reads back as 1.
    UInt32 bypass = 1;
    UInt32 size = 0;
    Boolean writable = true;
    EXPECT_EQ(noErr, AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_BypassEffect,
                                              kAudioUnitScope_Global, 0, &size, &writable));
    EXPECT_FALSE(writable);
    EXPECT_EQ(noErr, unit.set(kAudioUnitProperty_BypassEffect, bypass));
    bypass = 0;
    EXPECT_EQ(noErr, unit.get(kAudioUnitProperty_BypassEffect, bypass));
    EXPECT_EQ(1u, bypass);

    // Setting a latency of 0.5 is accepted, but the unit still reports 0.
    const Float64 latency = 0.5;
    EXPECT_EQ(noErr, unit.set(kAudioUnitProperty_Latency, latency));
    Float64 reported = -1.0;
    EXPECT_EQ(noErr, unit.get(kAudioUnitProperty_Latency, reported));
    EXPECT_EQ(0.0, reported);

    // An unknown property ID is refused with InvalidProperty rather than answered with empty data.
    EXPECT_EQ(
        kAudioUnitErr_InvalidProperty,
        AudioUnitGetPropertyInfo(unit.unit, 54321, kAudioUnitScope_Global, 0, &size, &writable));

    // The unit's own file selector answers as the host can-do promises.
    const std::pair<const char*, VstInt32> canDos[] = {
        {"openFileSelector", 1}, {"sizeWindow", 1}, {"closeFileSelector", 0}, {"sizeWindowX", 0}};
    // Opening the file selector answers true on each call, and closing it answers false each time,
    // matching the can-do answers of 1 and 0.
    for (const auto& [text, answer] : canDos)
        EXPECT_EQ(answer, effect->canHostDo(const_cast<char*>(text))) << text;
    EXPECT_TRUE(effect->openFileSelector(nullptr));
    EXPECT_TRUE(effect->openFileSelector(nullptr));
    EXPECT_FALSE(effect->closeFileSelector(nullptr));
    EXPECT_FALSE(effect->closeFileSelector(nullptr));
}

// ---- Parameters -------------------------------------------------------------

TEST_F(AdapterTest, IndexedParameterIsScaledBothWays)
{
    Unit unit(ProbeComponent());
    Probe* effect = EffectOf(unit.unit);
    // The host writes step 3 of 0..3, and the effect stores 3/3 = 1.0. Reading back through the
    // host scales it up to 3 again.
    ASSERT_EQ(noErr, unit.setParameter(Probe::kIndexedParam, 3.0f));
    EXPECT_FLOAT_EQ(1.0f, effect->getParameter(Probe::kIndexedParam));
    EXPECT_EQ(3.0f, unit.parameter(Probe::kIndexedParam));

    effect->setParameter(Probe::kIndexedParam, 0.4f); // nearest step of 0..3 is 1
    EXPECT_EQ(1.0f, unit.parameter(Probe::kIndexedParam));

    // A continuous parameter passes through unscaled in both directions.
    ASSERT_EQ(noErr, unit.setParameter(0, 0.75f));
    EXPECT_FLOAT_EQ(0.75f, unit.parameter(0));
}

TEST_F(AdapterTest, ParameterInfoDescribesContinuousIndexedAndGenericParameters)
{
    Unit unit(ProbeComponent());
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(noErr, AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                          kAudioUnitScope_Global, 0, &info, &size));
    // The C-string name and the CFString name both come from getParameterName.
    EXPECT_STREQ("Param0", info.name);
    EXPECT_EQ("Param0", Text(info.cfNameString));
    EXPECT_EQ(kAudioUnitParameterUnit_Generic, info.unit);
    EXPECT_EQ(0.0f, info.minValue);
    EXPECT_EQ(1.0f, info.maxValue);
    EXPECT_EQ(0.25f, info.defaultValue);
    // The flags must match exactly, so any flag added or lost in the adapter fails this check.
    EXPECT_EQ(0xD0000000u | kAudioUnitParameterFlag_HasCFNameString |
                  kAudioUnitParameterFlag_ValuesHaveStrings,
              info.flags);

    info = {};
    ASSERT_EQ(noErr,
              AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                   kAudioUnitScope_Global, Probe::kIndexedParam, &info, &size));
    EXPECT_EQ(kAudioUnitParameterUnit_Indexed, info.unit);
    // The maximum is the step count minus one: 4 steps give 0..3.
    EXPECT_EQ(3.0f, info.maxValue);
    EXPECT_EQ(1.0f, info.defaultValue); // floor(0.25 x 3 + 0.5)

    // An ID at the parameter count: "Generic", answered without an error.
    info = {};
    // ID 3 equals the parameter count, one past the last parameter.
    ASSERT_EQ(noErr, AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                          kAudioUnitScope_Global, 3, &info, &size));
    EXPECT_EQ("Generic", Text(info.cfNameString));
    EXPECT_EQ(kAudioUnitParameterUnit_Generic, info.unit);
    EXPECT_EQ(1.0f, info.maxValue);

    // Initialised units drop the global-meta flag.
    ASSERT_EQ(noErr, unit.initialize());
    ASSERT_EQ(noErr, AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                          kAudioUnitScope_Global, 0, &info, &size));
    // The same query as before initialisation, now expected without the meta flag.
    EXPECT_EQ(0u, info.flags & kAudioUnitParameterFlag_IsGlobalMeta);

    UInt32 count = 0;
    ASSERT_EQ(noErr, AudioUnitGetPropertyInfo(unit.unit, kAudioUnitProperty_ParameterList,
                                              kAudioUnitScope_Global, 0, &count, nullptr));
    // Three parameters at 4 bytes per ID give a list size of 12 bytes.
    EXPECT_EQ(3 * sizeof(AudioUnitParameterID), count);
}

TEST_F(AdapterTest, ParameterStringFromValueLeavesTheParameterAsItWas)
{
    Unit unit(ProbeComponent());
    // A null value asks for the current value, which is 0.5 here, shown as "0.500 dB".
    ASSERT_EQ(noErr, unit.setParameter(0, 0.5f));
    EXPECT_EQ("0.500 dB", DisplayText(unit.unit, 0, nullptr));
    // Asked-for values, even negative ones, are formatted without being stored; the check at 511
    // confirms the value is still 0.5.
    const float asked = 0.125f;
    EXPECT_EQ("0.125 dB", DisplayText(unit.unit, 0, &asked));
    const float negative = -1.0f;
    EXPECT_EQ("-1.000 dB", DisplayText(unit.unit, 0, &negative));
    EXPECT_EQ(0.5f, unit.parameter(0));
    const float step = 2.0f; // of the indexed parameter's 0..3
    // Host step 2 of the indexed parameter is shown as the effect value 2/3, which prints as
    // 0.667.
    EXPECT_EQ("0.667 dB", DisplayText(unit.unit, Probe::kIndexedParam, &step));
    // ID 3 is out of range, and the helper turns the InvalidParameter status into this error text.
    EXPECT_EQ("<error " + std::to_string(kAudioUnitErr_InvalidParameter) + ">",
              DisplayText(unit.unit, 3, nullptr));
}

TEST_F(AdapterTest, ParameterStringFromValueRefusesAPartialRecord)
{
    Unit unit(ProbeComponent());
    const float asked = 0.125f;
    // 12 bytes is the record's size in a 32-bit host; 16 holds the question
    // but not the place for the answer.
    for (UInt32 partial : {12u, 16u})
    {
        SCOPED_TRACE(partial);
        AudioUnitParameterStringFromValue request{};
        request.inParamID = 0;
        request.inValue = &asked;
        UInt32 size = partial;
        EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
                  AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterStringFromValue,
                                       kAudioUnitScope_Global, 0, &request, &size));
        // A refused request writes back size 0 and leaves outString null, so the caller has
        // nothing to release.
        EXPECT_EQ(0u, size);
        EXPECT_EQ(nullptr, request.outString);
    }
}

// ---- Rendering ----------------------------------------------------------------

// Separate input and output, and in place (where both sides are one list,
// moved once per slice).
TEST_F(AdapterTest, ScheduledEventSlicesTheBlockAndRestoresTheBufferAddresses)
{
    for (const UInt32 inPlace : {0u, 1u})
    {
        SCOPED_TRACE(inPlace != 0 ? "in place" : "separate output");
        // 512 frames per channel: channel 0 holds 1.0 and channel 1 holds 2.0.
        source = InputSource{{std::vector<float>(512, 1.0f), std::vector<float>(512, 2.0f)}};
        auto unit = OpenReady();
        ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_InPlaceProcessing, inPlace));
        Probe* effect = EffectOf(unit->unit);

        AudioUnitParameterEvent event{};
        event.scope = kAudioUnitScope_Global;
        event.parameter = 0;
        event.eventType = kParameterEvent_Immediate;
        // The event at offset 256 splits the 512-frame render into two slices of 256 frames each.
        event.eventValues.immediate.bufferOffset = 256;
        event.eventValues.immediate.value = 0.75f;
        ASSERT_EQ(noErr, AudioUnitScheduleParameters(unit->unit, &event, 1));
        EXPECT_EQ(0.75f, effect->getParameter(0)); // immediate values arrive when scheduled

        Audio out(2, 512);
        ASSERT_EQ(noErr, unit->render(out, 512));
        ASSERT_EQ(2u, effect->blocks.size());
        const Block& first = effect->blocks[0];
        const Block& second = effect->blocks[1];
        EXPECT_EQ(256, first.frames);
        EXPECT_EQ(256, second.frames);
        for (int c = 0; c < 2; ++c)
        {
            // The second slice starts 256 floats later, and at 4 bytes per float that is 1024
            // bytes further into the same buffer.
            EXPECT_EQ(reinterpret_cast<char*>(first.in[c]) + 1024,
                      reinterpret_cast<char*>(second.in[c]));
            EXPECT_EQ(reinterpret_cast<char*>(first.out[c]) + 1024,
                      reinterpret_cast<char*>(second.out[c]));
            EXPECT_EQ(inPlace != 0, first.in[c] == first.out[c]);
        }
        // After the render the input list points at the start of the buffers again, where the
        // first slice began.
        AudioBufferList& inputList = effect->GetInput(0)->GetBufferList();
        EXPECT_EQ(first.in[0], inputList.mBuffers[0].mData);
        EXPECT_EQ(first.in[1], inputList.mBuffers[1].mData);
        // The effect halves its input: channel 0 goes from 1.0 to 0.5 and channel 1 from 2.0 to
        // 1.0, in both slices.
        EXPECT_EQ(0.5f, out.channels[0][511]);
        EXPECT_EQ(1.0f, out.channels[1][0]);
        EXPECT_EQ(1.0f, out.channels[1][511]);
    }
}

// Immediate scheduled values reach the effect when they are scheduled, not at
// their slice: the slices of one render all see the last value scheduled.
// This is the Audio Unit base's defined behaviour, kept as it is.
TEST_F(AdapterTest, ScheduledImmediateValuesReachTheEffectWhenScheduled)
{
    source.signal = {std::vector<float>(512, 1.0f), std::vector<float>(512, 2.0f)};
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);

    AudioUnitParameterEvent events[2]{};
    // Two values for parameter 0: 0.25 at offset 0 and 0.75 at offset 256.
    const std::pair<UInt32, float> changes[2] = {{0, 0.25f}, {256, 0.75f}};
    for (int i = 0; i < 2; ++i)
    {
        events[i].scope = kAudioUnitScope_Global;
        events[i].parameter = 0;
        events[i].eventType = kParameterEvent_Immediate;
        events[i].eventValues.immediate.bufferOffset = changes[i].first;
        events[i].eventValues.immediate.value = changes[i].second;
    }
    ASSERT_EQ(noErr, AudioUnitScheduleParameters(unit->unit, events, 2));
    // Both values reach setParameter while they are being scheduled, before any audio is rendered,
    // so they are the last two log entries.
    EXPECT_EQ(std::vector<std::string>({"set 0", "set 0"}),
              std::vector<std::string>(effect->log.end() - 2, effect->log.end()));

    Audio out(2, 512);
    ASSERT_EQ(noErr, unit->render(out, 512));
    ASSERT_EQ(2u, effect->blocks.size());
    // The render is still sliced at 256, yet both slices record 0.75, the later of the two values.
    EXPECT_EQ(256, effect->blocks[0].frames);
    EXPECT_EQ(0.75f, effect->blocks[0].param0);
    EXPECT_EQ(0.75f, effect->blocks[1].param0);
}

TEST_F(AdapterTest, InputReportingSilenceSkipsTheEffect)
{
    source.signal = {std::vector<float>(64, 1.0f)};
    source.reportSilence = true;
    auto unit = OpenReady();
    Audio out(2, 64);
    ASSERT_EQ(noErr, unit->render(out, 64));
    // With the input marked silent the effect is never called, and the input is pulled exactly
    // once.
    EXPECT_TRUE(EffectOf(unit->unit)->blocks.empty());
    EXPECT_EQ(1, source.calls);
}

TEST_F(AdapterTest, BypassCopiesTheMonoInputToBothOutputs)
{
    Probe::next.mono = true;
    // The ramp runs 0, 0.01, … 1.27, so every sample is different and any shift or scaling would
    // show in the comparison.
    std::vector<float> ramp(128);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) * 0.01f;
    source.signal = {ramp};
    auto unit = OpenReady(1, 2);
    const UInt32 on = 1;
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_BypassEffect, on));
    Audio out(2, 128);
    ASSERT_EQ(noErr, unit->render(out, 128));
    EXPECT_EQ(ramp, out.channels[0]);
    EXPECT_EQ(ramp, out.channels[1]);
    // When bypassed, the single input channel is copied to both outputs and the effect is not
    // called.
    EXPECT_TRUE(EffectOf(unit->unit)->blocks.empty());
}

TEST_F(AdapterTest, MonoStreamFeedsBothChannelsOfTheStereoEffect)
{
    Probe::next.mono = true;
    source.signal = {std::vector<float>(32, 0.8f)};
    auto unit = OpenReady(1, 1);
    Audio out(1, 32);
    ASSERT_EQ(noErr, unit->render(out, 32));
    const Block& block = EffectOf(unit->unit)->blocks.at(0);
    // A mono stream into a 2x2 effect hands one buffer to both channels, and 0.8 × 0.5 gives the
    // 0.4 checked below.
    EXPECT_EQ(block.in[0], block.in[1]);
    EXPECT_EQ(block.out[0], block.out[1]);
    EXPECT_FLOAT_EQ(0.4f, out.channels[0][31]);
}

TEST_F(AdapterTest, InPlaceProcessingHandsTheSameBuffersForInputAndOutput)
{
    source.signal = {std::vector<float>(64, 1.0f), std::vector<float>(64, -1.0f)};
    auto unit = OpenReady();
    const UInt32 on = 1;
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_InPlaceProcessing, on));
    Audio out(2, 64);
    ASSERT_EQ(noErr, unit->render(out, 64));
    const Block& block = EffectOf(unit->unit)->blocks.at(0);
    // In place, each channel's input pointer equals its output pointer, and the result is still
    // input × 0.5.
    EXPECT_EQ(block.in[0], block.out[0]);
    EXPECT_EQ(block.in[1], block.out[1]);
    EXPECT_EQ(0.5f, out.channels[0][63]);
    EXPECT_EQ(-0.5f, out.channels[1][63]);
}

TEST_F(AdapterTest, LongerBlockGrowsTheBlockSizeBeforeProcessing)
{
    source.signal = {std::vector<float>(8192, 0.0f)};
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);
    Audio small(2, 512), large(2, 4096);
    // OpenReady initialises with a block size of 1024 (see FormatChangeAndInitialisation…), so
    // renders of 512 frames cause no restart.
    ASSERT_EQ(noErr, unit->render(small, 512));
    ASSERT_EQ(noErr, unit->render(small, 512));
    effect->log.clear();
    ASSERT_EQ(noErr, unit->render(large, 4096));
    // A render longer than the current block size restarts the effect in this order before it
    // processes.
    EXPECT_EQ((std::vector<std::string>{"suspend", "setBlockSize 4096", "resume"}), effect->log);
    EXPECT_EQ(4096, effect->blocks.back().frames);
    effect->log.clear();
    // A shorter block after the 4096 render neither restarts the effect nor lowers the block size.
    ASSERT_EQ(noErr, unit->render(small, 512)); // never shrinks
    EXPECT_TRUE(effect->log.empty());
    EXPECT_EQ(4096, effect->getBlockSize());
}

TEST_F(AdapterTest, MidiQueueHolds1024EventsAndReportsTheNext)
{
    source.signal = {std::vector<float>(64, 0.0f)};
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);
    testing::internal::CaptureStdout();
    for (UInt32 i = 0; i < 1025; ++i)
        ASSERT_EQ(noErr, MusicDeviceMIDIEvent(unit->unit, 0xB3, i % 128, (i / 128) % 128, i % 64));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The 1025th event is dropped with this message, although MusicDeviceMIDIEvent still returns
    // noErr for it.
    EXPECT_EQ("AU plugin midi buffer overflow!\n", printed);

    Audio out(2, 64);
    ASSERT_EQ(noErr, unit->render(out, 64));
    // All 1024 queued events arrive in a single processEvents call at the next render.
    ASSERT_EQ((std::vector<VstInt32>{1024}), effect->eventCalls);
    for (UInt32 i = 0; i < 1024; ++i)
    {
        const VstMidiEvent& event = effect->midi[i];
        ASSERT_EQ(kVstMidiType, event.type);
        EXPECT_EQ(24, event.byteSize);
        EXPECT_EQ(static_cast<char>(0xB3), event.midiData[0]);
        EXPECT_EQ(static_cast<char>(i % 128), event.midiData[1]);
        EXPECT_EQ(static_cast<char>((i / 128) % 128), event.midiData[2]);
        EXPECT_EQ(static_cast<VstInt32>(i % 64), event.deltaFrames);
    }

    // Every block delivers, also with nothing queued.
    ASSERT_EQ(noErr, unit->render(out, 64));
    EXPECT_EQ((std::vector<VstInt32>{1024, 0}), effect->eventCalls);
}

TEST_F(AdapterTest, TimeInfoComesFromTheHostCallbacksAndTheRenderTime)
{
    source.signal = {std::vector<float>(256, 0.0f)};
    auto unit = OpenReady();
    Audio out(2, 128);
    // The Unit helper renders with this sample time, which reaches samplePos when no host
    // callbacks are set.
    unit->sampleTime = 4410.0;
    ASSERT_EQ(noErr, unit->render(out, 128));
    const VstTimeInfo* info = EffectOf(unit->unit)->getTimeInfo(0);
    EXPECT_EQ(0.0, info->tempo);
    EXPECT_EQ(4410.0, info->samplePos);

    HostCallbackInfo callbacks{};
    // A host callback that reports beat 12.5 and tempo 96. Once it is set, tempo and ppqPos become
    // valid.
    callbacks.beatAndTempoProc = [](void*, Float64* beat, Float64* tempo) -> OSStatus
    {
        *beat = 12.5;
        *tempo = 96.0;
        return noErr;
    };
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_HostCallbacks, callbacks));
    ASSERT_EQ(noErr, unit->render(out, 128));
    info = EffectOf(unit->unit)->getTimeInfo(0);
    EXPECT_EQ(96.0, info->tempo);
    EXPECT_EQ(12.5, info->ppqPos);
    EXPECT_EQ(kVstTempoValid | kVstPpqPosValid, info->flags);
    // 4538 is 4410 plus the 128 frames of the first render, so the second render starts where the
    // first one ended.
    EXPECT_EQ(4538.0, info->samplePos);
}

// ---- The view's side: gestures, automation, unlinking ---------------------------

// Stands where a view's editor would: listens to the unit as a view does.
class ViewLink : public AudioEffectEditorLink
{
public:
    // Registers parameter 0 on the view's own listener, as a view does, so the test can tell
    // whether the effect's notices reach the view as well.
    explicit ViewLink(AudioUnit unit)
    {
        AUListenerCreate(&ViewLink::ParameterChanged, this, nullptr, nullptr, 0.0f, &listener);
        const AudioUnitParameter parameter{unit, 0, kAudioUnitScope_Global, 0};
        AUListenerAddParameter(listener, this, &parameter);
    }
    ~ViewLink() { AUListenerDispose(listener); }

    // Set when the unit is destroyed while this view is still linked; checked at the end of the
    // automation test.
    void effectGone() override { gone = true; }
    bool sizeWindow(VstInt32 width, VstInt32 height) override
    {
        size = {width, height};
        return true;
    }
    // The adapter uses this listener for the changes it sends on the view's behalf.
    AUParameterListenerRef parameterListener() override { return listener; }
    void notifyHostGesture(const AudioUnitParameter& parameter, UInt32 event) override
    {
        // Encoded as parameter ID × 10 + event, so a begin and then an end for parameter 0 arrive
        // as 0 and then 1.
        hostGestures.push_back(static_cast<int>(parameter.mParameterID * 10 + event));
    }

    static void ParameterChanged(void* self, void*, const AudioUnitParameter*,
                                 AudioUnitParameterValue value)
    {
        static_cast<ViewLink*>(self)->heard.push_back(value);
    }

    AUParameterListenerRef listener = nullptr;
    bool gone = false;
    std::pair<VstInt32, VstInt32> size{0, 0};
    std::vector<int> hostGestures;
    std::vector<float> heard;
};

// Records each gesture event the listener service passes on, as an event type and parameter ID
// pair.
struct GestureLog
{
    std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>> events;
    static void Heard(void* self, void*, const AudioUnitEvent* event, UInt64,
                      AudioUnitParameterValue)
    {
        static_cast<GestureLog*>(self)->events.emplace_back(
            event->mEventType, event->mArgument.mParameter.mParameterID);
    }
};

TEST_F(AdapterTest, AutomationAndGesturesGoThroughTheListenerService)
{
    auto unit = std::make_unique<Unit>(ProbeComponent());
    Probe* effect = EffectOf(unit->unit);

    // Without a view: the value still reaches the effect; gestures answer false.
    effect->setParameterAutomated(0, 0.2f);
    EXPECT_EQ(0.2f, effect->getParameter(0));
    // Without a linked editor, beginEdit and sizeWindow both answer false.
    EXPECT_FALSE(effect->beginEdit(0));
    EXPECT_FALSE(effect->sizeWindow(100, 50));

    ViewLink view(unit->unit);
    effect->setEditor(&view);

    // A second listener stands for the host's automation.
    std::vector<float> host;
    AUParameterListenerRef hostListener = nullptr;
    // The host listener pushes every value it hears into host.
    ASSERT_EQ(noErr, AUListenerCreate(
                         [](void* out, void*, const AudioUnitParameter*, AudioUnitParameterValue v)
                         { static_cast<std::vector<float>*>(out)->push_back(v); },
                         &host, nullptr, nullptr, 0.0f, &hostListener));
    const AudioUnitParameter parameter{unit->unit, 0, kAudioUnitScope_Global, 0};
    ASSERT_EQ(noErr, AUListenerAddParameter(hostListener, nullptr, &parameter));

    GestureLog gestures;
    AUEventListenerRef eventListener = nullptr;
    ASSERT_EQ(noErr, AUEventListenerCreate(&GestureLog::Heard, &gestures, nullptr, nullptr, 0.0f,
                                           0.0f, &eventListener));
    // Subscribes to both the begin and the end gesture events for parameter 0.
    for (AudioUnitEventType type :
         {kAudioUnitEvent_BeginParameterChangeGesture, kAudioUnitEvent_EndParameterChangeGesture})
    {
        AudioUnitEvent event{};
        event.mEventType = type;
        event.mArgument.mParameter = parameter;
        ASSERT_EQ(noErr, AUEventListenerAddEventType(eventListener, nullptr, &event));
    }

    effect->beginEdit(0);
    effect->setParameterAutomated(0, 0.7f);
    effect->endEdit(0);
    // Parameter 3 is one past the last parameter, so no gesture is sent for it.
    EXPECT_FALSE(effect->beginEdit(3)); // beyond the parameters: nothing

    EXPECT_EQ(0.7f, effect->getParameter(0));
    EXPECT_EQ(std::vector<float>{0.7f}, host);
    // The effect is the sender, so the view's own registration hears it too.
    EXPECT_EQ(std::vector<float>{0.7f}, view.heard);
    EXPECT_EQ((std::vector<int>{0, 1}), view.hostGestures);
    EXPECT_EQ((std::vector<std::pair<AudioUnitEventType, AudioUnitParameterID>>{
                  {kAudioUnitEvent_BeginParameterChangeGesture, 0},
                  {kAudioUnitEvent_EndParameterChangeGesture, 0}}),
              gestures.events);

    // The indexed parameter travels as its step number.
    host.clear();
    const AudioUnitParameter indexed{unit->unit, Probe::kIndexedParam, kAudioUnitScope_Global, 0};
    ASSERT_EQ(noErr, AUListenerAddParameter(hostListener, nullptr, &indexed));
    effect->setParameterAutomated(Probe::kIndexedParam, 1.0f);
    // The host hears the indexed parameter's effect value 1.0 as step 3, while the effect keeps
    // 1.0.
    EXPECT_EQ(std::vector<float>{3.0f}, host);
    EXPECT_EQ(1.0f, effect->getParameter(Probe::kIndexedParam));

    EXPECT_TRUE(effect->sizeWindow(300, 200));
    EXPECT_EQ(std::make_pair(300, 200), view.size);

    AUListenerDispose(eventListener);
    AUListenerDispose(hostListener);
    // Destroying the unit tells the linked view that the effect is gone.
    unit.reset();
    EXPECT_TRUE(view.gone);
}

TEST_F(AdapterTest, ResetRestartsTheEffect)
{
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);
    effect->log.clear();
    ASSERT_EQ(noErr, AudioUnitReset(unit->unit, kAudioUnitScope_Global, 0));
    // A reset suspends and then resumes the effect, with nothing else in between.
    EXPECT_EQ((std::vector<std::string>{"suspend", "resume"}), effect->log);
}

// ---- State and presets --------------------------------------------------------

TEST_F(AdapterTest, CompleteDumpRoundTripsIntoAFreshInstance)
{
    Unit first(ProbeComponent());
    Probe* a = EffectOf(first.unit);
    a->setProgram(2);
    a->setParameter(0, 0.3f);
    a->setParameter(2, 0.9f);
    // The name is longer than the 28 bytes a program record holds for it.
    char name[] = "A name longer than twenty-eight bytes";
    a->setProgramName(name);

    CFPropertyListRef state = nullptr;
    ASSERT_EQ(noErr, first.get(kAudioUnitProperty_ClassInfo, state));
    auto dictionary = static_cast<CFDictionaryRef>(state);
    auto dump = static_cast<CFDataRef>(CFDictionaryGetValue(dictionary, CFSTR("mCompleteData")));
    ASSERT_NE(nullptr, dump);
    // Each program record holds 3 values of 4 bytes plus 28 name bytes, 40 bytes in all, and 4
    // programs give 160 bytes.
    EXPECT_EQ((3 * 4 + 28) * 4, CFDataGetLength(dump));
    // Program 2's first value, big-endian, after its 28 name bytes.
    const UInt8* record = CFDataGetBytePtr(dump) + 2 * (3 * 4 + 28);
    const float expected = 0.3f;
    UInt32 bits = 0;
    std::memcpy(&bits, &expected, 4);
    // Because the value is big-endian, the first byte after the name is the top byte of the
    // float's bits.
    EXPECT_EQ(bits >> 24, record[28]);
    // The last name byte is zero, so the stored name is cut to 27 characters plus a terminator.
    EXPECT_EQ(0, record[27]);
    EXPECT_EQ(nullptr, CFDictionaryGetValue(dictionary, CFSTR("mChunkData")));

    Unit second(ProbeComponent());
    Probe* b = EffectOf(second.unit);
    // Loading the saved state into a fresh unit restores the program number, the values and the
    // cut name. Programs that were never touched keep their defaults.
    ASSERT_EQ(noErr, second.set(kAudioUnitProperty_ClassInfo, state));
    EXPECT_EQ(2, b->getProgram());
    EXPECT_EQ(0.3f, b->getParameter(0));
    EXPECT_EQ(0.9f, b->getParameter(2));
    EXPECT_EQ("A name longer than twenty-e", b->names[2]);
    EXPECT_EQ("Program 1", b->names[1]);

    AUPreset current{};
    ASSERT_EQ(noErr, second.get(kAudioUnitProperty_PresentPreset, current));
    // After a state is loaded, the present preset number is -1.
    EXPECT_EQ(-1, current.presetNumber);
    CFRelease(current.presetName);
    CFRelease(state);
}

TEST_F(AdapterTest, DumpOfTheWrongLengthIsReportedAndIgnored)
{
    Unit unit(ProbeComponent());
    Probe* effect = EffectOf(unit.unit);
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(noErr, unit.get(kAudioUnitProperty_ClassInfo, state));
    CFMutableDictionaryRef edited =
        CFDictionaryCreateMutableCopy(nullptr, 0, static_cast<CFDictionaryRef>(state));
    CFMutableDataRef shortDump = CFDataCreateMutableCopy(
        nullptr, 0, static_cast<CFDataRef>(CFDictionaryGetValue(edited, CFSTR("mCompleteData"))));
    // The first 20 bytes become 'x' and the data is shortened by one byte. Had the dump been
    // applied, program 0's name would start with x.
    std::memset(CFDataGetMutableBytePtr(shortDump), 'x', 20);
    CFDataSetLength(shortDump, CFDataGetLength(shortDump) - 1);
    CFDictionarySetValue(edited, CFSTR("mCompleteData"), shortDump);

    testing::internal::CaptureStderr();
    const OSStatus result = unit.set(kAudioUnitProperty_ClassInfo, edited);
    // The wrong length is reported on stderr, yet the set still returns noErr, and the program
    // names stay as they were.
    EXPECT_EQ("Fatal error, preset Size wrong!\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(noErr, result);
    EXPECT_EQ("Program 0", effect->names[0]);
    CFRelease(shortDump);
    CFRelease(edited);
    CFRelease(state);
}

TEST_F(AdapterTest, RefusedStateChangesNothing)
{
    Unit other(OtherComponent());
    // This local hides the fixture's input source and stands for the unit whose state is saved.
    Probe* source = EffectOf(other.unit);
    source->setProgram(3);
    source->setParameter(0, 0.6f);
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(noErr, other.get(kAudioUnitProperty_ClassInfo, state));

    Unit unit(ProbeComponent());
    Probe* effect = EffectOf(unit.unit);
    effect->log.clear();
    // State saved by the other subtype is refused before it touches the effect: the program stays
    // 0, nothing is logged, and program 3's first value stays 0 rather than 0.6.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, unit.set(kAudioUnitProperty_ClassInfo, state));
    EXPECT_EQ(0, effect->getProgram());
    EXPECT_TRUE(effect->log.empty());
    EXPECT_EQ(0.0f, effect->values[3][0]);
    CFRelease(state);
}

TEST_F(AdapterTest, FactoryPresetsAreNamedDefaultUntilInitialised)
{
    auto unit = std::make_unique<Unit>(ProbeComponent());
    // Before initialisation every factory preset is named "Default". Afterwards the presets carry
    // the program names.
    EXPECT_EQ(std::vector<std::string>(4, "Default"), PresetNames(unit->unit));
    ASSERT_EQ(noErr, unit->initialize());
    EXPECT_EQ((std::vector<std::string>{"Program 0", "Program 1", "Program 2", "Program 3"}),
              PresetNames(unit->unit));

    // A renamed program reaches the list with updateDisplay, and the host is told.
    Probe* effect = EffectOf(unit->unit);
    int notified = 0;
    // A captureless lambda that counts the notices for the factory preset list.
    auto listener = [](void* count, AudioUnit, AudioUnitPropertyID, AudioUnitScope,
                       AudioUnitElement) { ++*static_cast<int*>(count); };
    ASSERT_EQ(noErr, AudioUnitAddPropertyListener(unit->unit, kAudioUnitProperty_FactoryPresets,
                                                  listener, &notified));
    effect->setProgram(1);
    char renamed[] = "Renamed";
    effect->setProgramName(renamed);
    // updateDisplay answers true and sends exactly one notice, after which the renamed program
    // appears in the list.
    EXPECT_TRUE(effect->updateDisplay());
    EXPECT_EQ(1, notified);
    EXPECT_EQ("Renamed", PresetNames(unit->unit)[1]);
}

TEST_F(AdapterTest, PresentPresetSelectsAProgramOrIsRefused)
{
    Unit unit(ProbeComponent());
    ASSERT_EQ(noErr, unit.initialize());
    Probe* effect = EffectOf(unit.unit);
    // Only the number selects the preset; the name in the request is ignored, and the reply takes
    // its name from the program.
    AUPreset request{3, CFSTR("ignored")};
    ASSERT_EQ(noErr, unit.set(kAudioUnitProperty_PresentPreset, request));
    EXPECT_EQ(3, effect->getProgram());
    AUPreset current{};
    ASSERT_EQ(noErr, unit.get(kAudioUnitProperty_PresentPreset, current));
    EXPECT_EQ(3, current.presetNumber);
    EXPECT_EQ("Program 3", Text(current.presetName));
    CFRelease(current.presetName);

    // Program 99 does not exist, so the request is refused and the program stays at 3.
    request.presetNumber = 99;
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue,
              unit.set(kAudioUnitProperty_PresentPreset, request));
    EXPECT_EQ(3, effect->getProgram());
}

// ---- Host detection and string conversions ------------------------------------

TEST_F(AdapterTest, HostFlagsFollowTheHostsIdentifierAndVersion)
{
    // Each row gives a host identifier and a version, then the expected flags that ExpectHostFlags
    // checks. The same identifier with different versions, such as 6.4 and 5.5, expects different
    // flags.
    const HostFlagsCase cases[] = {
        {"de.TCWorks.SparkXL", "1.0", false, false, false, true, false, false},
        {"com.ableton.live", "5", false, false, false, false, false, false},
        {"com.motu.DigitalPerformer", "4.12", false, false, false, false, true, true},
        {"com.motu.DigitalPerformer", "5.0", false, false, false, false, true, false},
        {"com.apple.garageband", "1", false, true, false, false, false, false},
        {"com.apple.logic.pro", "7", false, true, false, false, false, false},
        {"de.emagic.Logic", "6.4", true, true, false, false, false, false},
        {"de.emagic.Logic", "5.5", false, true, false, false, false, false},
        {"com.apple.audio.aulab", "1", false, false, true, false, false, false},
        {"org.example.host", "1", false, false, false, false, false, false},
    };
    for (const HostFlagsCase& c : cases)
    {
        // Each case sets the identity first and then opens a fresh unit, whose flags are checked
        // against the row.
        SetHostIdentity(c.id, c.version);
        Unit unit(ProbeComponent());
        ExpectHostFlags(c, EffectOf(unit.unit));
        EXPECT_STREQ(c.id, AudioEffectX::bundleSTR);
    }

    // Digital Performer 4.1 describes continuous parameters as MIDI controllers.
    FxSetMainBundleInfo(CFSTR("com.motu.DigitalPerformer"), CFSTR("4.1"));
    Unit unit(ProbeComponent());
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(noErr, AudioUnitGetProperty(unit.unit, kAudioUnitProperty_ParameterInfo,
                                          kAudioUnitScope_Global, 0, &info, &size));
    EXPECT_EQ(kAudioUnitParameterUnit_MIDIController, info.unit);
    // The identity set above is reset with null values before the test ends.
    FxSetMainBundleInfo(nullptr, nullptr);
}

TEST_F(AdapterTest, StringConversions)
{
    Unit unit(ProbeComponent());
    Probe* effect = EffectOf(unit.unit);
    char text[32];
    struct Case
    {
        float value;
        const char* expected;
    };
    // Every result is 8 characters or fewer. Values at 1e8 and above, or at -1e7 and below, become
    // "Huge!". -9999999 still fits, and 1234567 is shown with a trailing point.
    const Case floats[] = {
        {1.5f, "1.500000"},        {-2.25f, "-2.25000"},      {0.0f, "0.000000"},
        {12345678.0f, "12345678"}, {1234567.0f, "1234567."},  {100000000.0f, "Huge!"},
        {-10000000.0f, "Huge!"},   {-9999999.0f, "-9999999"}, {NAN, "NaN"},
    };
    for (const Case& c : floats)
    {
        effect->float2string(c.value, text);
        EXPECT_STREQ(c.expected, text) << c.value;
    }
    effect->long2string(100000000, text);
    EXPECT_STREQ("Huge!", text);
    effect->long2string(42, text);
    // Small numbers are padded to 7 characters: five spaces followed by "42".
    EXPECT_STREQ("     42", text);
    effect->long2string(-9999999, text);
    EXPECT_STREQ("-9999999", text);
    effect->long2string(-10000000, text);
    EXPECT_STREQ("Huge!", text);
    effect->dB2string(0.0f, text);
    EXPECT_STREQ("-\xB0", text);
    effect->dB2string(1.0f, text);
    // A gain of 1.0 is shown as 0 dB.
    EXPECT_STREQ("0.000000", text);
    effect->Hz2string(441.0f, text);
    // The expected texts match 44100 / 441 = 100 for the frequency and 44100 samples as 1000 ms.
    EXPECT_STREQ("100.0000", text);
    effect->ms2string(44100.0f, text);
    EXPECT_STREQ("1000.000", text);
}

// ---- Rate, resume, bypass and property notices --------------------------------

// The probe, also recording the rates it is given.
class RateProbe : public Probe
{
public:
    using Probe::Probe;
    // Passes the rate to the base first and then logs it as a whole number, so the tests see each
    // rate the adapter hands over, in order.
    void setSampleRate(float rate) override
    {
        Probe::setSampleRate(rate);
        log.push_back("setSampleRate " + std::to_string(static_cast<int>(rate)));
    }
};

Component RateProbeComponent()
{
    // Registered once, on the first call, under its own subtype so that it can use the RateProbe
    // dispatcher.
    static const Component component = []
    {
        const ComponentDescription description{kAudioUnitType_Effect, 0x72617465 /* 'rate' */,
                                               kManufacturer, 0, 0};
        return FxRegisterComponent(&description, &ComponentEntryPoint<RateProbe>::Dispatch,
                                   "Rate probe", 1);
    }();
    return component;
}

// The effect hears of a new rate as soon as the host sets the format, not only
// at initialisation; initialising then sets the block size and the rate again
// and resumes the effect, in that order.
TEST_F(AdapterTest, FormatChangeAndInitialisationReachTheEffect)
{
    Unit unit(RateProbeComponent());
    ASSERT_EQ(noErr, unit.status);
    RateProbe* effect = LinkedEffect<RateProbe>(unit.unit);
    ASSERT_NE(nullptr, effect);
    for (const Float64 rate : {96000.0, 22050.0})
    {
        effect->log.clear();
        const AudioStreamBasicDescription format = CanonicalFormat(2, rate);
        // Setting the output format alone makes the adapter call setSampleRate once with the new
        // rate.
        ASSERT_EQ(noErr, unit.set(kAudioUnitProperty_StreamFormat, format, kAudioUnitScope_Output));
        EXPECT_EQ((std::vector<std::string>{"setSampleRate " + std::to_string(int(rate))}),
                  effect->log);
        EXPECT_EQ(static_cast<float>(rate), effect->getSampleRate());
    }
    effect->log.clear();
    ASSERT_EQ(noErr, unit.initialize());
    // Initialisation sets a block size of 1024, then the last rate set (22050), then resumes the
    // effect.
    EXPECT_EQ((std::vector<std::string>{"setBlockSize 1024", "setSampleRate 22050", "resume"}),
              effect->log);
}

// MIDI that arrives while the effect is bypassed waits for the first block
// processed after it, in its order.
TEST_F(AdapterTest, BypassKeepsPendingMidiForTheNextProcessedBlock)
{
    source.signal = {std::vector<float>(256, 0.25f)};
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);
    const UInt32 on = 1, off = 0;
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_BypassEffect, on));
    // Three events with data1 50, 51, 52, data2 0, 10, 20 and offsets 0, 1, 2, all sent while the
    // effect is bypassed.
    for (UInt32 i = 0; i < 3; ++i)
        ASSERT_EQ(noErr, MusicDeviceMIDIEvent(unit->unit, 0xB0, 50 + i, 10 * i, i));
    Audio out(2, 64);
    ASSERT_EQ(noErr, unit->render(out, 64));
    ASSERT_EQ(noErr, unit->render(out, 64));
    // Neither bypassed render delivers any MIDI.
    EXPECT_TRUE(effect->eventCalls.empty());

    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_BypassEffect, off));
    ASSERT_EQ(noErr, unit->render(out, 64));
    // The first render after bypass is turned off delivers all three pending events in a single
    // call.
    ASSERT_EQ((std::vector<VstInt32>{3}), effect->eventCalls);
    for (UInt32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(static_cast<char>(50 + i), effect->midi[i].midiData[1]) << i;
        EXPECT_EQ(static_cast<char>(10 * i), effect->midi[i].midiData[2]) << i;
        EXPECT_EQ(static_cast<VstInt32>(i), effect->midi[i].deltaFrames) << i;
    }
}

// Bypassed with no input buffers to copy from, the outputs are silenced rather
// than left with whatever they held.
TEST_F(AdapterTest, BypassWithoutInputBuffersSilencesTheOutputs)
{
    auto unit = OpenReady();
    Probe* effect = EffectOf(unit->unit);
    const UInt32 on = 1;
    ASSERT_EQ(noErr, unit->set(kAudioUnitProperty_BypassEffect, on));
    Audio none(0, 0), out(2, 64);
    // The outputs are filled with 7.0 first, so the check shows they were overwritten with zeros.
    for (auto& channel : out.channels)
        channel.assign(64, 7.0f);
    AudioUnitRenderActionFlags flags = 0;
    // Calls ProcessBufferLists directly with an empty input list, which the host path would not
    // produce.
    EXPECT_EQ(noErr, effect->ProcessBufferLists(flags, *none.list(), *out.list(), 64));
    EXPECT_EQ(std::vector<float>(64, 0.0f), out.channels[0]);
    EXPECT_EQ(std::vector<float>(64, 0.0f), out.channels[1]);
    EXPECT_TRUE(effect->blocks.empty());
}

struct PropertyNotice
{
    AudioUnitPropertyID id;
    AudioUnitScope scope;
    AudioUnitElement element;
    // The defaulted equality lets whole vectors of notices be compared in one EXPECT.
    bool operator==(const PropertyNotice&) const = default;
};

void RecordNotice(void* refCon, AudioUnit, AudioUnitPropertyID id, AudioUnitScope scope,
                  AudioUnitElement element)
{
    static_cast<std::vector<PropertyNotice>*>(refCon)->push_back({id, scope, element});
}

// The properties the adapter keeps itself notify the listeners as the base
// layer's own do, once per accepted change and not for a refused one.
TEST_F(AdapterTest, PropertiesTheAdapterKeepsNotifyTheirListeners)
{
    auto unit = OpenReady();
    for (const AudioUnitPropertyID id :
         {kAudioUnitProperty_BypassEffect, kAudioUnitProperty_InPlaceProcessing})
    {
        SCOPED_TRACE(id);
        std::vector<PropertyNotice> notices;
        ASSERT_EQ(noErr, AudioUnitAddPropertyListener(unit->unit, id, RecordNotice, &notices));
        const UInt32 on = 1;
        ASSERT_EQ(noErr, unit->set(id, on));
        // An accepted change sends exactly one notice, on global scope and element 0.
        EXPECT_EQ((std::vector<PropertyNotice>{{id, kAudioUnitScope_Global, 0}}), notices);
        UInt32 value = 0;
        ASSERT_EQ(noErr, unit->get(id, value));
        EXPECT_EQ(1u, value);

        const UInt16 tooShort = 0;
        // A 2-byte value is too short and is refused without sending a notice.
        EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, unit->set(id, tooShort));
        EXPECT_EQ(1u, notices.size());
        // The listener is removed before notices goes out of scope at the end of this iteration,
        // because the unit holds a pointer to it.
        ASSERT_EQ(noErr, AudioUnitRemovePropertyListener(unit->unit, id, RecordNotice));
    }
}

} // namespace
