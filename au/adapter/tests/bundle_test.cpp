// The built bundles, loaded as a host loads them: registered from their
// Info.plist, opened, rendered and saved through the Component Manager. The
// bundles take the Component Manager and CoreFoundation from this process.
#include "AdapterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

using namespace adapter_host;

namespace
{

constexpr OSType kManufacturer = 0x716F524C; // 'qoRL'

// Builds a description from the effect type, the given subtype and the shared manufacturer; the
// zero flags and zero mask make flags play no part in the match, and passing nullptr makes the
// search start at the beginning of the registry.
Component Find(OSType subtype)
{
    const ComponentDescription looking{kAudioUnitType_Effect, subtype, kManufacturer, 0, 0};
    return FindNextComponent(nullptr, &looking);
}

class Bundles : public ::testing::Test
{
protected:
    // Runs once before the suite's tests, so each bundle is registered once per process; an unset
    // FX_BUNDLE_DIR ends the setup at the ASSERT before any bundle is registered.
    static void SetUpTestSuite()
    {
        const char* dir = std::getenv("FX_BUNDLE_DIR");
        ASSERT_NE(nullptr, dir);
        // Each bundle holds its view component beside the effect.
        const std::pair<const char*, SInt32> bundles[] = {{"Tirrow.component", 2},
                                                          {"GrumboChorus.component", 2}};
        for (const auto& [name, components] : bundles)
        {
            SInt32 count = 0;
            // The bundle path is the directory joined to the bundle name, and count receives how
            // many components that bundle registered.
            ASSERT_EQ(noErr, FxRegisterComponentsFromBundle((std::string(dir) + "/" + name).c_str(),
                                                            &count))
                << name;
            // EXPECT rather than ASSERT, so a wrong count still lets the loop go on to register
            // the next bundle.
            EXPECT_EQ(components, count) << name;
        }
    }
};

TEST_F(Bundles, ListTheirEffectComponents)
{
    struct Case
    {
        OSType subtype;
        const char* name;
        SInt32 version;
    };
    // Each bundle's effect subtype, its listed name and its packed version; the two names use
    // different manufacturer prefixes.
    const Case cases[] = {{0x71546972, "Quorlin-Audio: Tirrow", 0x10003},
                          {0x71477263, "Quorlin: GrumboChorus", 0x10003}};
    for (const Case& c : cases)
    {
        Component component = Find(c.subtype);
        ASSERT_NE(nullptr, component) << c.name;
        EXPECT_STREQ(c.name, FxGetComponentName(component));
        EXPECT_EQ(c.version, FxGetComponentVersionNumber(component));
        // A host compares the listed version with the one the opened
        // component answers; the two must agree.
        Unit unit(component);
        // The result of constructing Unit from the found component must be noErr before unit.unit
        // is called.
        ASSERT_EQ(noErr, unit.status) << c.name;
        // Compares the version the registry lists with the one the open instance answers through
        // CallComponentVersion.
        EXPECT_EQ(FxGetComponentVersionNumber(component), CallComponentVersion(unit.unit))
            << c.name;
    }
}

TEST_F(Bundles, BothRenderSideBySideAndKeepTheirState)
{
    // Each unit gets its own InputSource, both filled with the same tone.
    InputSource tirrowInput, chorusInput;
    // 8192 samples of a sine at 0.05 radians per sample, about 125.7 samples per period, with peak
    // 0.5; this is more than the 4 × 1024 frames rendered below.
    std::vector<float> tone(8192);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    tirrowInput.signal = {tone};
    chorusInput.signal = {tone};

    Unit tirrow(Find(0x71546972));
    Unit chorus(Find(0x71477263));
    ASSERT_EQ(noErr, tirrow.status);
    ASSERT_EQ(noErr, chorus.status);
    // Both units are set up in the same order: formats (2 in, 2 out, 48 kHz), then the input
    // connection, then initialize.
    for (auto* unit : {&tirrow, &chorus})
    {
        ASSERT_EQ(noErr, unit->setFormats(2, 2, 48000.0));
        ASSERT_EQ(noErr, unit->connect(unit == &tirrow ? tirrowInput : chorusInput));
        ASSERT_EQ(noErr, unit->initialize());
    }
    // Number 3 with a null name selects preset 3 by its number; the name check further down
    // confirms that preset 3 is "Band pass filter".
    const AUPreset bandPass{3, nullptr};
    ASSERT_EQ(noErr, tirrow.set(kAudioUnitProperty_PresentPreset, bandPass));
    ASSERT_EQ(noErr, MusicDeviceMIDIEvent(tirrow.unit, 0xB0, 52, 127, 0)); // drive to full

    Audio a(2, 1024), b(2, 1024);
    float energyA = 0.0f, energyB = 0.0f;
    // Energy is summed over 4 blocks × 2 channels × 1024 frames, which is 8192 squares per unit,
    // so the threshold of 1.0 asks for a mean square above about 0.000122.
    for (int block = 0; block < 4; ++block)
    {
        ASSERT_EQ(noErr, tirrow.render(a, 1024));
        ASSERT_EQ(noErr, chorus.render(b, 1024));
        for (int c = 0; c < 2; ++c)
            for (UInt32 i = 0; i < 1024; ++i)
            {
                // ASSERT stops the test at the first NaN or infinity from either unit.
                ASSERT_TRUE(std::isfinite(a.channels[c][i]) && std::isfinite(b.channels[c][i]));
                energyA += a.channels[c][i] * a.channels[c][i];
                energyB += b.channels[c][i] * b.channels[c][i];
            }
    }
    EXPECT_GT(energyA, 1.0f);
    EXPECT_GT(energyB, 1.0f);
    EXPECT_EQ(1.0f, tirrow.parameter(2));
    EXPECT_EQ("Band pass filter", PresetNames(tirrow.unit).at(3));

    CFPropertyListRef state = nullptr;
    ASSERT_EQ(noErr, tirrow.get(kAudioUnitProperty_ClassInfo, state));
    // The state is applied to a unit that was never initialized or connected, and it still
    // restores parameters 2 and 4.
    Unit again(Find(0x71546972));
    ASSERT_EQ(noErr, again.set(kAudioUnitProperty_ClassInfo, state));
    EXPECT_EQ(1.0f, again.parameter(2));
    EXPECT_EQ(1.0f, again.parameter(4));
    // A Tirrow state is refused by the chorus, which keeps its values.
    EXPECT_EQ(kAudioUnitErr_InvalidPropertyValue, chorus.set(kAudioUnitProperty_ClassInfo, state));
    EXPECT_FLOAT_EQ(0.4f, chorus.parameter(0));
    // Released only after both set calls have read it.
    CFRelease(state);
}

} // namespace
