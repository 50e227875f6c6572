// The older adapter variant of the chorus bundle, as a host sees it: its
// shorter host list, its own saved-state keys with the values coming back
// from the base's data, no MIDI and no latency override, and preset names
// that are "Default" outside initialisation.
#include "AdapterHost.h"
#include "LinkedEffect.h"

#include "audioeffectx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace adapter_host;

namespace
{

// The subtype under which only the probe below is registered.
constexpr OSType kLegacySubtype = 0x6C656779; // 'legy'
constexpr OSType kManufacturer = 0x716F524C;  // 'qoRL'
constexpr VstInt32 kPrograms = 2;
constexpr VstInt32 kParams = 2;

// Two programs sharing two parameters, and an opaque chunk.
class LegacyProbe : public AudioEffectX
{
public:
    // Passes two programs and two parameters to AudioEffectX; values holds one float for each
    // parameter.
    explicit LegacyProbe(audioMasterCallback instance) : AudioEffectX(instance, kPrograms, kParams)
    {
    }

    // Copies two channels of input straight to the output; when frames is 0, nothing is written.
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i];
    }
    // The index is not checked, so callers must keep it in 0..1.
    void setParameter(VstInt32 index, float value) override { values[index] = value; }
    float getParameter(VstInt32 index) override { return values[index]; }
    // Program 0 gives "Narrow" and any other program gives "Wide"; the buffer must hold at least 7
    // bytes, which is "Narrow" plus its terminator.
    void getProgramName(char* name) override { std::strcpy(name, curProgram ? "Wide" : "Narrow"); }
    // Hands out a pointer into chunk's own buffer, which stays valid until chunk changes; the size
    // leaves out the terminator, so "none" gives 4.
    VstInt32 getChunk(void** data, bool) override
    {
        *data = chunk.data();
        return static_cast<VstInt32>(chunk.size());
    }
    // Replaces chunk with a copy of exactly size bytes and always reports 0.
    VstInt32 setChunk(void* data, VstInt32 size, bool) override
    {
        const auto* bytes = static_cast<const char*>(data);
        chunk.assign(bytes, bytes + size);
        return 0;
    }

    float values[kParams] = {0.0f, 0.0f};
    // Starts as "none" so that a restored "opaque" is plainly different.
    std::string chunk = "none";
};

// The static local's initializer runs only on the first call, so the probe is registered once and
// every test shares the same Component.
Component LegacyComponent()
{
    static const Component component = []
    {
        const ComponentDescription description{kAudioUnitType_Effect, kLegacySubtype, kManufacturer,
                                               0, 0};
        return FxRegisterComponent(&description, &ComponentEntryPoint<LegacyProbe>::Dispatch,
                                   "LegacyProbe", 1);
    }();
    return component;
}

// Maps an open instance to its LegacyProbe; each test checks the result for null before using it.
constexpr auto* EffectOf = &LinkedEffect<LegacyProbe>;

TEST(LegacyAdapterTest, KnowsOnlyDigitalPerformerAndTheAppleHosts)
{
    const HostFlagsCase cases[] = {
        {"de.TCWorks.SparkXL", "1.0", false, false, false, false, false, false},
        {"com.apple.audio.aulab", "1", false, false, false, false, false, false},
        {"com.motu.DigitalPerformer", "4.1", false, false, false, false, true, true},
        {"com.apple.garageband", "1", false, true, false, false, false, false},
        {"com.apple.logic.pro", "7", false, true, false, false, false, false},
        {"de.emagic.Logic", "6.4", true, true, false, false, false, false},
    };
    for (const HostFlagsCase& c : cases)
    {
        // The identity is set before the Unit is opened, because each case expects its own flags
        // from a new instance.
        SetHostIdentity(c.id, c.version);
        Unit unit(LegacyComponent());
        LegacyProbe* effect = EffectOf(unit.unit);
        ASSERT_NE(nullptr, effect);
        ExpectHostFlags(c, effect);
    }
    // Clears the identity left by the last case so that later tests do not run under it.
    FxSetMainBundleInfo(nullptr, nullptr);
}

TEST(LegacyAdapterTest, StateCarriesTheChunkAndProgramAndTheValuesComeBackFromTheBaseData)
{
    CFPropertyListRef state = nullptr;
    {
        // The inner scope closes this unit before the state is examined, so the state outlives the
        // instance that produced it.
        Unit unit(LegacyComponent());
        LegacyProbe* effect = EffectOf(unit.unit);
        ASSERT_NE(nullptr, effect);
        effect->chunk = "opaque";
        ASSERT_EQ(noErr, unit.setParameter(0, 0.25f));
        ASSERT_EQ(noErr, unit.setParameter(1, 0.75f));
        const AUPreset wide{1, CFSTR("Wide")};
        ASSERT_EQ(noErr, unit.set(kAudioUnitProperty_PresentPreset, wide));
        ASSERT_EQ(noErr, unit.get(kAudioUnitProperty_ClassInfo, state));
    }
    ASSERT_NE(nullptr, state);
    const auto dictionary = static_cast<CFDictionaryRef>(state);
    // None of the three standard keys are written; the program is saved under the adapter's own
    // key.
    EXPECT_EQ(nullptr, CFDictionaryGetValue(dictionary, CFSTR("mChunkData")));
    EXPECT_EQ(nullptr, CFDictionaryGetValue(dictionary, CFSTR("mCompleteData")));
    EXPECT_EQ(nullptr, CFDictionaryGetValue(dictionary, CFSTR("mCurPreset")));
    const auto program =
        static_cast<CFNumberRef>(CFDictionaryGetValue(dictionary, CFSTR("apVSTcurPreset")));
    SInt32 saved = -1;
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(CFNumberGetValue(program, kCFNumberSInt32Type, &saved));
    // 1 is the program selected through the "Wide" preset.
    EXPECT_EQ(1, saved);

    Unit fresh(LegacyComponent());
    LegacyProbe* effect = EffectOf(fresh.unit);
    ASSERT_NE(nullptr, effect);
    // The chunk carries only "opaque", so 0.25 and 0.75 can only come back from the dictionary's
    // other data.
    ASSERT_EQ(noErr, fresh.set(kAudioUnitProperty_ClassInfo, state));
    // Released right after the set, since the checks below read only the effect's own fields.
    CFRelease(state);
    EXPECT_EQ("opaque", effect->chunk);
    EXPECT_EQ(1, effect->getProgram());
    EXPECT_FLOAT_EQ(0.25f, effect->values[0]);
    EXPECT_FLOAT_EQ(0.75f, effect->values[1]);
}

TEST(LegacyAdapterTest, HasNoMidiNoLatencyOverrideAndDefaultNamesOutsideInitialisation)
{
    InputSource source;
    source.signal = {std::vector<float>(64, 0.0f)};
    Unit unit(LegacyComponent());
    // A MIDI event is rejected with badComponentSelector, and setting latency is refused as an
    // invalid property.
    EXPECT_EQ(badComponentSelector, MusicDeviceMIDIEvent(unit.unit, 0xB0, 50, 64, 0));
    const Float64 latency = 0.5;
    EXPECT_EQ(kAudioUnitErr_InvalidProperty, unit.set(kAudioUnitProperty_Latency, latency));

    // Before initialization, and again after uninitialization, both presets are named "Default";
    // only while the unit is initialized do they show the program names.
    const std::vector<std::string> defaults{"Default", "Default"};
    EXPECT_EQ(defaults, PresetNames(unit.unit));
    ASSERT_EQ(noErr, unit.setFormats(2, 2));
    ASSERT_EQ(noErr, unit.connect(source));
    ASSERT_EQ(noErr, unit.initialize());
    EXPECT_EQ((std::vector<std::string>{"Narrow", "Wide"}), PresetNames(unit.unit));
    ASSERT_EQ(noErr, AudioUnitUninitialize(unit.unit));
    EXPECT_EQ(defaults, PresetNames(unit.unit));
}

} // namespace
