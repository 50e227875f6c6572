// Tirrow and GrumboChorus as VST 2 plug-ins, through the record as a host
// sees them: what they declare, Tirrow's programs, its MIDI control changes
// at their frames (and the events a careless host sends), and a host's saved
// state restoring the same sound.
#include "CTirrow.h"
#include "grumbochorus.h"
#include "vst_test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using vst_test::EventList;
using vst_test::Plugin;

// Makes pseudo-random input that is fully determined by frames and seed, so two plug-ins given the
// same seed see the same samples. seed is a local copy that advances once per sample.
std::vector<float> noise(size_t frames, unsigned seed)
{
    std::vector<float> samples(frames);
    for (float& s : samples)
    {
        // Unsigned arithmetic wraps modulo 2^32, so this update never overflows into undefined
        // behaviour.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the state (seed >> 8) divided by 2^24 give a value in [0, 1). Taking
        // away 0.5 and halving puts every sample in [-0.25, 0.25); for example, a state of
        // 0x80000000 gives 0x800000 / 2^24 = 0.5, so a sample of 0.
        s = 0.5f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    }
    return samples;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Feeds left with seed 1 and right with seed 2, so plug-ins in the same state give the same output
// from two calls. block is passed on to Plugin::process unchanged.
Stereo render(Plugin& plugin, size_t frames, int block = 512)
{
    const std::vector<float> inL = noise(frames, 1), inR = noise(frames, 2);
    Stereo out;
    plugin.process(inL, inR, out.left, out.right, block);
    return out;
}

// Requires bit-exact equality on both channels and stops at the first frame that differs. The
// energy sum over the left channel keeps two silent outputs from passing as the same sound.
void expectSameSound(const Stereo& a, const Stereo& b)
{
    // ASSERT inside a void helper returns only from this helper, so the calling test goes on. Only
    // the left lengths are compared.
    ASSERT_EQ(a.left.size(), b.left.size());
    double energy = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        ASSERT_EQ(a.left[i], b.left[i]) << "left, frame " << i;
        ASSERT_EQ(a.right[i], b.right[i]) << "right, frame " << i;
        energy += static_cast<double>(a.left[i]) * a.left[i];
    }
    EXPECT_GT(energy, 0.0);
}

// What the effect class itself declares, asked directly.
struct Declared
{
    std::string name, vendor, product;
    // These are filled from the effect object and its AEffect record, to be set against what a
    // host gets through the dispatcher.
    VstInt32 version, category, inputs, outputs, programs, params;
};

// Builds an Effect with a nullptr argument, apart from any loaded bundle. The one zeroed 256-byte
// buffer is reused for each string.
template <class Effect> Declared declaredBy()
{
    Effect effect(nullptr);
    char text[256] = {};
    Declared d{};
    effect.getEffectName(text);
    d.name = text;
    effect.getVendorString(text);
    d.vendor = text;
    effect.getProductString(text);
    d.product = text;
    d.version = effect.getVendorVersion();
    d.category = effect.getPlugCategory();
    d.inputs = effect.getAeffect()->numInputs;
    d.outputs = effect.getAeffect()->numOutputs;
    d.programs = effect.getAeffect()->numPrograms;
    d.params = effect.getAeffect()->numParams;
    return d;
}

// Holds the name Plugin loads, the id its record must carry, and a factory for the directly
// declared values.
struct IdentityCase
{
    const char* bundle;
    VstInt32 uniqueId;
    std::function<Declared()> declared;
};

TEST(VstPlugins, DeclareWhatTheEffectClassDeclares)
{
    const IdentityCase cases[] = {
        {"Tirrow", fourCharCode('q', 'T', 'i', 'r'), declaredBy<CTirrow>},
        {"GrumboChorus", fourCharCode('q', 'G', 'r', 'c'), declaredBy<grumbochorus>},
    };
    for (const IdentityCase& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        Plugin plugin(c.bundle);
        const Declared d = c.declared();
        AEffect* e = plugin.record();
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, c.uniqueId);
        // The id must also differ from Grizzbox2's, so no two bundles share one.
        EXPECT_NE(e->uniqueID, fourCharCode('V', 'K', 'f', '6')) << "Grizzbox2's id";
        EXPECT_EQ(plugin.text(effGetEffectName), d.name);
        EXPECT_EQ(plugin.text(effGetVendorString), d.vendor);
        EXPECT_EQ(plugin.text(effGetProductString), d.product);
        EXPECT_EQ(plugin.dispatch(effGetVendorVersion), d.version);
        EXPECT_EQ(plugin.dispatch(effGetPlugCategory), d.category);
        EXPECT_EQ(e->numInputs, d.inputs);
        EXPECT_EQ(e->numOutputs, d.outputs);
        EXPECT_EQ(e->numPrograms, d.programs);
        EXPECT_EQ(e->numParams, d.params);
        EXPECT_NE(e->flags & effFlagsHasEditor, 0) << "the editor flag";
        EXPECT_NE(e->flags & effFlagsCanReplacing, 0);
        ERect* rect = nullptr;
        // effEditGetRect stores an ERect pointer through the last argument and returns 1. The
        // width and height must both be positive.
        EXPECT_EQ(plugin.dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_GT(rect->right - rect->left, 0);
        EXPECT_GT(rect->bottom - rect->top, 0);
    }
}

TEST(VstPlugins, TirrowProgramsThroughTheProgramOpcodes)
{
    Plugin plugin("Tirrow");
    CTirrow reference(nullptr);
    // Each index from 0 to kNumPrograms - 1 must return 1 and give the same name as the reference
    // object's getProgramNameIndexed.
    for (VstInt32 p = 0; p < CTirrow::kNumPrograms; ++p)
    {
        char expected[256] = {};
        reference.getProgramNameIndexed(0, p, expected);
        char name[256] = {};
        EXPECT_EQ(plugin.dispatch(effGetProgramNameIndexed, p, 0, name), 1);
        EXPECT_STREQ(name, expected) << "program " << p;
    }

    // The program number goes in the value argument, not the index. After the call every parameter
    // must equal programRecord(12)'s value exactly.
    plugin.dispatch(effSetProgram, 0, 12);
    EXPECT_EQ(plugin.dispatch(effGetProgram), 12);
    EXPECT_EQ(plugin.text(effGetProgramName), reference.programRecord(12)->name);
    for (VstInt32 i = 0; i < CTirrow::kNumParams; ++i)
        EXPECT_EQ(plugin.get(i), reference.programRecord(12)->values[i]) << "parameter " << i;

    // Numbers outside the sixteen change nothing.
    render(plugin, 2048);
    // 16 is one past the sixteen programs, and the others are negative or far out. Each must leave
    // program 12 current, and the indexed name query must return 0.
    for (const VstIntPtr outside : {VstIntPtr{16}, VstIntPtr{-1}, VstIntPtr{1000}, VstIntPtr{-99}})
    {
        plugin.dispatch(effSetProgram, 0, outside);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 12) << outside;
        char name[256] = {};
        EXPECT_EQ(
            plugin.dispatch(effGetProgramNameIndexed, static_cast<VstInt32>(outside), 0, name), 0);
    }
    // A fresh plug-in on program 12, fed the same 2048 frames, has the same history. Anything the
    // rejected calls changed shows up in the next 4096 frames.
    Plugin fresh("Tirrow");
    fresh.dispatch(effSetProgram, 0, 12);
    render(fresh, 2048);
    expectSameSound(render(plugin, 4096), render(fresh, 4096));
}

// A control change at frame `at` of a block gives what the same change made
// between two host calls at that frame gives.
TEST(VstPlugins, TirrowControlChangesTakeEffectAtTheirFrame)
{
    EXPECT_EQ(Plugin("Tirrow").canDo("receiveVstEvents"), 1);
    EXPECT_EQ(Plugin("Tirrow").canDo("receiveVstMidiEvent"), 1);

    struct Case
    {
        VstInt32 deltaFrames;
        int applyAt; // the frame of the block it takes effect on
    };
    // An offset before the block counts as its start; one past its end as
    // the frame after it.
    const Case cases[] = {{0, 0}, {1, 1}, {137, 137}, {511, 511}, {-5, 0}, {512, 512}, {9999, 512}};
    // A single 512-frame block, so deltaFrames 512 and 9999 both land just after its end.
    const size_t frames = 512;
    const std::vector<float> inL = noise(frames, 3), inR = noise(frames, 4);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deltaFrames);
        // Both plug-ins start from program 1, so the change begins from the same settings in each.
        Plugin events("Tirrow"), split("Tirrow");
        events.dispatch(effSetProgram, 0, 1);
        split.dispatch(effSetProgram, 0, 1);

        EventList list;
        list.controlChange(c.deltaFrames, 50, 20, 3); // any channel
        list.controlChange(c.deltaFrames, 52, 127);
        events.dispatch(effProcessEvents, 0, 0, list.list());
        Stereo a;
        events.process(inL, inR, a.left, a.right, static_cast<int>(frames));

        Stereo b{std::vector<float>(frames), std::vector<float>(frames)};
        // Renders input frames [from, to) through split in one host call and copies them into b at
        // the same offsets. An empty range is skipped, so applyAt 0 or 512 makes a single call.
        // For example, applyAt 137 renders frames 0..137, then 137..512.
        const auto part = [&](size_t from, size_t to)
        {
            if (to <= from)
                return;
            std::vector<float> l(inL.begin() + from, inL.begin() + to),
                r(inR.begin() + from, inR.begin() + to), ol, orr;
            split.process(l, r, ol, orr, static_cast<int>(to - from));
            std::copy(ol.begin(), ol.end(), b.left.begin() + from);
            std::copy(orr.begin(), orr.end(), b.right.begin() + from);
        };
        part(0, static_cast<size_t>(c.applyAt));
        // Controller 50 with value 20 maps to parameter 0 = midiToFloat(20), and controller 52
        // with value 127 maps to parameter 2 = 1.0f. Both are set between the two calls, at frame
        // applyAt.
        split.set(0, CTirrow::midiToFloat(20));
        split.set(2, 1.0f);
        part(static_cast<size_t>(c.applyAt), frames);
        expectSameSound(a, b);
        // The change also stays in the parameter after the block, where a host reads it back.
        EXPECT_EQ(events.get(0), CTirrow::midiToFloat(20));
    }
}

TEST(VstPlugins, TirrowIgnoresEventsItCannotUse)
{
    Plugin plugin("Tirrow"), untouched("Tirrow");
    EventList list;
    list.controlChange(10, 20, 127); // no parameter there
    list.controlChange(10, 49, 127); // just below the first
    list.controlChange(10, 58, 127); // just past the last
    // Status 0x90 is a note-on (key 50, velocity 100), which Tirrow has no use for.
    VstMidiEvent noteOn{};
    noteOn.type = kVstMidiType;
    noteOn.byteSize = sizeof noteOn;
    noteOn.midiData[0] = static_cast<char>(0x90);
    noteOn.midiData[1] = 50;
    noteOn.midiData[2] = 100;
    list.add(noteOn);
    VstMidiEvent sysex{}; // another kind of event, a SysEx header in its place
    sysex.type = 6;
    sysex.byteSize = sizeof sysex;
    list.add(sysex);
    // Every call returns 1, including for a null list and for a negative numEvents, which must not
    // lead to any event being read.
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, list.list()), 1);
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, nullptr), 1);
    VstEvents empty{};
    empty.numEvents = -3;
    EXPECT_EQ(plugin.dispatch(effProcessEvents, 0, 0, &empty), 1);
    // Comparing with an untouched instance, rather than with fixed values, shows that no event
    // changed the sound or any parameter.
    expectSameSound(render(plugin, 2048), render(untouched, 2048));
    for (VstInt32 i = 0; i < CTirrow::kNumParams; ++i)
        EXPECT_EQ(plugin.get(i), untouched.get(i));
}

// A host that saves no chunk keeps the parameters and the current program,
// and restores the program first, then the parameters.
TEST(VstPlugins, SavedParametersAndProgramRestoreTheSameSound)
{
    struct Case
    {
        const char* bundle;
        VstInt32 program;
        std::vector<std::pair<VstInt32, float>> edits;
    };
    const Case cases[] = {
        {"Tirrow", 10, {{0, 0.31f}, {1, 0.8f}, {6, 0.0f}}},
        {"GrumboChorus", 0, {{0, 0.93f}, {1, 0.27f}, {2, 0.61f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bundle);
        Plugin saved(c.bundle);
        // effSetProgram is sent only when the record declares programs.
        if (saved.record()->numPrograms > 0)
            saved.dispatch(effSetProgram, 0, c.program);
        for (const auto& [index, value] : c.edits)
            saved.set(index, value);
        // With effFlagsProgramChunks clear, a host saves parameters instead of a chunk, and
        // effGetChunk must return 0.
        EXPECT_EQ(saved.record()->flags & effFlagsProgramChunks, 0);
        void* chunk = nullptr;
        EXPECT_EQ(saved.dispatch(effGetChunk, 0, 0, &chunk), 0) << "no chunk declared";

        // This is what such a host keeps: the current program number and every parameter read
        // back.
        const VstInt32 program = static_cast<VstInt32>(saved.dispatch(effGetProgram));
        std::vector<float> values;
        for (VstInt32 i = 0; i < saved.record()->numParams; ++i)
            values.push_back(saved.get(i));

        Plugin restored(c.bundle);
        // A chunk the effect did not declare changes nothing.
        char junk[64];
        std::memset(junk, 0x5A, sizeof junk);
        // The filler bytes are arbitrary. effSetChunk must return 0 and leave the state alone for
        // the steps that follow.
        EXPECT_EQ(restored.dispatch(effSetChunk, 0, sizeof junk, junk), 0);
        // Setting a program loads its own values into the parameters, as the program test checks,
        // so the saved values are set after it.
        restored.dispatch(effSetProgram, 0, program);
        for (VstInt32 i = 0; i < static_cast<VstInt32>(values.size()); ++i)
            restored.set(i, values[static_cast<size_t>(i)]);
        EXPECT_EQ(restored.dispatch(effGetProgram), program);
        // Both instances render the same noise from their first frame, so equal output means the
        // restored state matches the saved one.
        expectSameSound(render(saved, 8192), render(restored, 8192));
    }
}

} // namespace
