// The built LV2 modules loaded in process, as a host loads them: processing
// that allocates nothing, controls a careless host leaves unconnected, hosts
// that process in place, and the MIDI input's handling of events at their
// frames and of events it must not act on.
#include "allocation_counter.h"
#include "tool_runner.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lv2test;

namespace
{

constexpr double kRate = 44100.0;
constexpr uint32_t kBlock = 512;

class UridMap
{
public:
    // Looks a known URI up without allocating: the host's side of run()
    // must not count against the plug-in.
    LV2_URID map(const char* uri)
    {
        if (const auto found = ids.find(uri); found != ids.end())
            return found->second;
        return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
    }
    LV2_URID_Map feature{this, [](LV2_URID_Map_Handle h, const char* uri)
                         { return static_cast<UridMap*>(h)->map(uri); }};

private:
    std::map<std::string, LV2_URID, std::less<>> ids;
};

// One bundle's module, loaded once per test program.
const LV2_Descriptor* descriptorOf(const std::string& name)
{
    static std::map<std::string, void*> libraries;
    void*& library = libraries[name];
    if (!library)
    {
        const char* testBundles = std::getenv("FX_TEST_BUNDLE_DIR");
        const std::string folder =
            name == "FxChunkTest" && testBundles ? std::string(testBundles) : bundleDir();
        const std::string path = folder + "/" + name + ".lv2/Contents/x86_64-linux/" + name + ".so";
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
        {
            ADD_FAILURE() << dlerror();
            return nullptr;
        }
    }
    auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    return entry ? entry(0) : nullptr;
}

// A MIDI message at a frame, or another atom.
struct Event
{
    int64_t frame = 0;
    std::vector<uint8_t> bytes;
    LV2_URID type = 0; // 0: MIDI
};

// One instance of a plug-in with stereo buffers, its controls and, for an
// effect with MIDI, the event sequence of the next block.
class Instance
{
public:
    // controls: the number of control ports; midi: whether the last port
    // is the MIDI input.
    Instance(const std::string& name, uint32_t controls, bool midi, bool withFeatures = true)
        : controls(controls, 0.0f), midi(midi)
    {
        descriptor = descriptorOf(name);
        if (!descriptor)
            return;
        maxBlock = static_cast<int32_t>(kBlock);
        options[0] = {LV2_OPTIONS_INSTANCE,
                      0,
                      urids.map(LV2_BUF_SIZE__maxBlockLength),
                      sizeof(int32_t),
                      urids.map(LV2_ATOM__Int),
                      &maxBlock};
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        const LV2_Feature mapFeature{LV2_URID__map, &urids.feature};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        const LV2_Feature* none[] = {nullptr};
        handle = descriptor->instantiate(descriptor, kRate, "", withFeatures ? features : none);
        if (!handle)
            return;
        for (uint32_t c = 0; c < 2; ++c)
        {
            in[c].assign(kBlock * 4, 0.0f);
            out[c].assign(kBlock * 4, 0.0f);
        }
        sequence.assign(4096, 0);
        connectAudio(false);
        for (uint32_t i = 0; i < controls; ++i)
            descriptor->connect_port(handle, 4 + i, &this->controls[i]);
        if (midi)
            descriptor->connect_port(handle, 4 + controls, sequence.data());
        descriptor->activate(handle);
    }
    ~Instance()
    {
        if (handle)
        {
            descriptor->deactivate(handle);
            descriptor->cleanup(handle);
        }
    }

    bool ok() const { return handle != nullptr; }

    void connectAudio(bool inPlace)
    {
        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor->connect_port(handle, c, in[c].data());
            descriptor->connect_port(handle, 2 + c, inPlace ? in[c].data() : out[c].data());
        }
    }

    // Points the inputs at frame inAt of their buffers and the outputs at
    // frame outAt of theirs.
    void connectAudioAt(uint32_t inAt, uint32_t outAt)
    {
        for (uint32_t c = 0; c < 2; ++c)
        {
            descriptor->connect_port(handle, c, in[c].data() + inAt);
            descriptor->connect_port(handle, 2 + c, out[c].data() + outAt);
        }
    }

    // Sets the values the control ports point at (the buffer stays put).
    void setControls(const std::vector<float>& values)
    {
        std::copy_n(values.begin(), std::min(values.size(), controls.size()), controls.begin());
    }

    void disconnectControl(uint32_t i) { descriptor->connect_port(handle, 4 + i, nullptr); }

    // Writes the next block's events into the sequence, in the order given.
    void setEvents(const std::vector<Event>& events)
    {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(sequence.data());
        seq->atom.type = urids.map(LV2_ATOM__Sequence);
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        for (const Event& e : events)
        {
            auto* event = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&seq->body) +
                                                            seq->atom.size);
            event->time.frames = e.frame;
            event->body.type = e.type ? e.type : urids.map(LV2_MIDI__MidiEvent);
            event->body.size = static_cast<uint32_t>(e.bytes.size());
            if (!e.bytes.empty())
                std::memcpy(event + 1, e.bytes.data(), e.bytes.size());
            seq->atom.size += sizeof(LV2_Atom_Event) + lv2_atom_pad_size(event->body.size);
        }
    }

    // Runs frames of the signal from `start` (one buffer, frames <= 4 blocks).
    void run(uint32_t frames, size_t start)
    {
        for (uint32_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(start + i) / kRate;
            in[0][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * t));
            in[1][i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 331.0 * t));
        }
        descriptor->run(handle, frames);
        if (midi)
            setEvents({});
    }

    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    UridMap urids;
    int32_t maxBlock = 0;
    LV2_Options_Option options[2] = {};
    std::vector<float> in[2], out[2];
    std::vector<float> controls;
    std::vector<uint64_t> sequence;
    bool midi = false;
};

// Runs the same blocks through two instances and answers the largest
// difference of their outputs; each block's events go to both, as returned
// by events(block) for each.
template <typename Prepare>
double compare(Instance& a, Instance& b, int blocks, Prepare&& prepare, bool inPlaceB = false)
{
    double most = 0.0;
    size_t at = 0;
    for (int block = 0; block < blocks; ++block)
    {
        prepare(block);
        a.run(kBlock, at);
        b.run(kBlock, at);
        const auto& outB = inPlaceB ? b.in : b.out;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kBlock; ++i)
                most = std::max(most, std::fabs(static_cast<double>(a.out[c][i]) - outB[c][i]));
        at += kBlock;
    }
    return most;
}

struct Effect
{
    std::string name;
    uint32_t controls;
    bool midi;
};

const std::vector<Effect> kEffects = {
    {"Grizzbox2", 4, false}, {"Tirrow", 8, true}, {"GrumboChorus", 3, false}};

// The controls' defaults as the bundle's Turtle file declares them.
std::vector<float> defaultsOf(const std::string& name)
{
    std::ifstream file(bundleDir() + "/" + name + ".lv2/" + name + ".ttl");
    std::stringstream text;
    text << file.rdbuf();
    std::vector<float> values;
    const std::string key = "lv2:default ";
    for (size_t at = text.str().find(key); at != std::string::npos;
         at = text.str().find(key, at + 1))
        values.push_back(std::stof(text.str().substr(at + key.size())));
    return values;
}

} // namespace

TEST(Lv2Plugin, RunAllocatesNothing)
{
    for (const Effect& e : kEffects)
    {
        if (!built(e.name))
            continue;
        SCOPED_TRACE(e.name);
        Instance instance(e.name, e.controls, e.midi);
        ASSERT_TRUE(instance.ok());
        instance.setControls(defaultsOf(e.name));
        instance.run(kBlock, 0); // the first block may settle whatever it likes
        // The events are made before the watch starts: only the plug-in's
        // allocations count.
        std::vector<std::vector<Event>> events;
        for (int block = 0; block < 16; ++block)
            events.push_back(
                {{17, {0xB0, 50, static_cast<uint8_t>(block * 8)}}, {300, {0xB1, 51, 64}}});
        allocation_counter::Watch watch;
        size_t at = kBlock;
        for (int block = 0; block < 16; ++block, at += kBlock)
        {
            // Every control moves, and a MIDI effect gets control changes.
            for (float& value : instance.controls)
                value = static_cast<float>((block * 37 + 11) % 100) / 100.0f;
            if (e.midi)
                instance.setEvents(events[static_cast<size_t>(block)]);
            instance.connectAudio(block % 2 == 1); // in place every other block
            instance.run(kBlock, at);
        }
        EXPECT_EQ(watch.allocations(), 0);
    }
}

// A host that leaves control ports unconnected gets the defaults: an
// instance whose controls were moved and then disconnected plays what one
// with the same history whose controls were set back to the defaults plays.
TEST(Lv2Plugin, UnconnectedControlsStandForTheirDefaults)
{
    for (const Effect& e : kEffects)
    {
        if (!built(e.name))
            continue;
        SCOPED_TRACE(e.name);
        const std::vector<float> defaults = defaultsOf(e.name);
        ASSERT_EQ(defaults.size(), e.controls);
        std::vector<float> moved = defaults;
        for (float& value : moved)
            value = value > 0.5f ? 0.0f : 1.0f;
        Instance careless(e.name, e.controls, e.midi);
        Instance careful(e.name, e.controls, e.midi);
        Instance unmoved(e.name, e.controls, e.midi);
        ASSERT_TRUE(careless.ok() && careful.ok() && unmoved.ok());
        careless.setControls(moved);
        careful.setControls(moved);
        unmoved.setControls(defaults);
        double duringMove = 0.0, afterwards = 0.0;
        size_t at = 0;
        for (int block = 0; block < 8; ++block, at += kBlock)
        {
            if (block == 2)
            {
                for (uint32_t i = 0; i < e.controls; ++i)
                    careless.disconnectControl(i);
                careful.setControls(defaults);
            }
            careless.run(kBlock, at);
            careful.run(kBlock, at);
            unmoved.run(kBlock, at);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                {
                    double& most = block < 2 ? duringMove : afterwards;
                    most = std::max(most, std::fabs(static_cast<double>(careless.out[c][i]) -
                                                    (block < 2 ? unmoved : careful).out[c][i]));
                }
        }
        EXPECT_GT(duringMove, 1e-3) << "the moved controls should be heard";
        EXPECT_EQ(afterwards, 0.0) << "unconnected controls do not stand for their defaults";
    }
}

// A host may hand the plug-in the same buffer for input and output.
TEST(Lv2Plugin, InPlaceEqualsSeparateBuffers)
{
    for (const Effect& e : kEffects)
    {
        if (!built(e.name))
            continue;
        SCOPED_TRACE(e.name);
        Instance separate(e.name, e.controls, e.midi);
        Instance inPlace(e.name, e.controls, e.midi);
        ASSERT_TRUE(separate.ok() && inPlace.ok());
        separate.setControls(defaultsOf(e.name));
        inPlace.setControls(defaultsOf(e.name));
        inPlace.connectAudio(true);
        EXPECT_EQ(compare(
                      separate, inPlace, 8, [](int) {}, true),
                  0.0);
    }
}

// A host may also change its mind between blocks: sharing input and output
// buffers on one block and not on the next (the plug-in tells the two apart
// once after the ports were given other buffers, not on each run).
TEST(Lv2Plugin, SwitchingBetweenInPlaceAndSeparateBuffers)
{
    for (const Effect& e : kEffects)
    {
        if (!built(e.name))
            continue;
        SCOPED_TRACE(e.name);
        Instance separate(e.name, e.controls, e.midi);
        Instance switching(e.name, e.controls, e.midi);
        ASSERT_TRUE(separate.ok() && switching.ok());
        separate.setControls(defaultsOf(e.name));
        switching.setControls(defaultsOf(e.name));
        double most = 0.0;
        size_t at = 0;
        for (int block = 0; block < 8; ++block, at += kBlock)
        {
            const bool inPlace = block % 3 != 0;
            switching.connectAudio(inPlace);
            separate.run(kBlock, at);
            switching.run(kBlock, at);
            const auto& out = inPlace ? switching.in : switching.out;
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kBlock; ++i)
                    most = std::max(most,
                                    std::fabs(static_cast<double>(separate.out[c][i]) - out[c][i]));
        }
        EXPECT_EQ(most, 0.0);
    }
}

// A run longer than the largest block the host announced reaches the effect
// in blocks of that length. A host that cuts the same frames itself, giving
// the inputs or the outputs other buffers before each run (and running no
// frames once), gets the same samples: the plug-in follows audio ports that
// were given other buffers between runs.
TEST(Lv2Plugin, LongRunsEqualTheHostCuttingThem)
{
    constexpr uint32_t kFrames = 3 * kBlock + 100;
    const uint32_t cuts[] = {kBlock, 0, kBlock, kBlock, kFrames - 3 * kBlock};
    for (const Effect& e : kEffects)
    {
        if (!built(e.name))
            continue;
        Instance whole(e.name, e.controls, e.midi);
        ASSERT_TRUE(whole.ok());
        whole.setControls(defaultsOf(e.name));
        whole.run(kFrames, 0);
        ASSERT_GT(std::fabs(whole.out[0][kFrames - 1]) + std::fabs(whole.out[1][kFrames - 1]), 0.0f)
            << "the last frames should have been processed";
        for (const bool movingInputs : {true, false})
        {
            SCOPED_TRACE(e.name + (movingInputs ? ", inputs moving" : ", outputs moving"));
            Instance cut(e.name, e.controls, e.midi);
            ASSERT_TRUE(cut.ok());
            cut.setControls(defaultsOf(e.name));
            // The inputs walk along the signal while the outputs stay at the
            // start of their buffers, or the other way round.
            std::vector<float> heard[2] = {std::vector<float>(kFrames),
                                           std::vector<float>(kFrames)};
            uint32_t done = 0;
            for (const uint32_t frames : cuts)
            {
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n(whole.in[c].begin() + done, frames,
                                cut.in[c].begin() + (movingInputs ? done : 0));
                cut.connectAudioAt(movingInputs ? done : 0, movingInputs ? 0 : done);
                cut.descriptor->run(cut.handle, frames);
                for (uint32_t c = 0; c < 2; ++c)
                    std::copy_n(cut.out[c].begin() + (movingInputs ? 0 : done), frames,
                                heard[c].begin() + done);
                done += frames;
            }
            double most = 0.0;
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < kFrames; ++i)
                    most = std::max(most,
                                    std::fabs(static_cast<double>(whole.out[c][i]) - heard[c][i]));
            EXPECT_EQ(most, 0.0);
        }
    }
}

TEST(Lv2Plugin, RefusesWhatItCannotRun)
{
    const LV2_Descriptor* d = descriptorOf("Grizzbox2");
    ASSERT_NE(d, nullptr);
    const LV2_Feature* none[] = {nullptr};
    EXPECT_EQ(d->instantiate(d, 0.0, "", none), nullptr);
    EXPECT_EQ(d->instantiate(d, NAN, "", none), nullptr);
    // Without MIDI the effect needs no feature at all (lv2apply offers none).
    LV2_Handle handle = d->instantiate(d, kRate, "", none);
    EXPECT_NE(handle, nullptr);
    if (handle)
        d->cleanup(handle);
}

// Tirrow's control changes: at their frame, whatever the host's block; and
// events it must not act on, or must act on safely.
class TirrowMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!built("Tirrow"))
            GTEST_SKIP() << "Tirrow.lv2 is not part of this build";
    }
};

TEST_F(TirrowMidi, RefusesAHostWithoutUridMap)
{
    const std::string log = scratchFolder("nomap") + "/stderr";
    const int saved = dup(2);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 2);
    Instance instance("Tirrow", 8, true, false);
    std::fflush(stderr);
    dup2(saved, 2);
    close(file);
    close(saved);
    EXPECT_FALSE(instance.ok());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(LV2_URID__map), std::string::npos) << text.str();
}

TEST_F(TirrowMidi, EventsTakeEffectAtTheirFrame)
{
    // Reference: the host cuts the block at frame 200 and sends the change
    // at the start of the second part.
    Instance whole("Tirrow", 8, true);
    Instance cut("Tirrow", 8, true);
    ASSERT_TRUE(whole.ok() && cut.ok());
    whole.setControls(defaultsOf("Tirrow"));
    cut.setControls(defaultsOf("Tirrow"));
    whole.setEvents({{200, {0xB0, 50, 5}}});
    whole.run(kBlock, 0);
    cut.run(200, 0);
    const std::vector<float> first(cut.out[0].begin(), cut.out[0].begin() + 200);
    cut.setEvents({{0, {0xB0, 50, 5}}});
    // The second part's input continues the signal: run() fills from 0.
    for (uint32_t i = 0; i < kBlock - 200; ++i)
    {
        const double t = static_cast<double>(200 + i) / kRate;
        cut.in[0][i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 220.0 * t));
        cut.in[1][i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 331.0 * t));
    }
    cut.descriptor->run(cut.handle, kBlock - 200);
    double most = 0.0;
    for (uint32_t i = 0; i < 200; ++i)
        most = std::max(most, std::fabs(static_cast<double>(whole.out[0][i]) - first[i]));
    for (uint32_t i = 200; i < kBlock; ++i)
        most =
            std::max(most, std::fabs(static_cast<double>(whole.out[0][i]) - cut.out[0][i - 200]));
    EXPECT_EQ(most, 0.0);

    // And the change is heard: without it the output differs after 200.
    Instance unchanged("Tirrow", 8, true);
    unchanged.setControls(defaultsOf("Tirrow"));
    unchanged.run(kBlock, 0);
    double after = 0.0;
    for (uint32_t i = 200; i < kBlock; ++i)
        after =
            std::max(after, std::fabs(static_cast<double>(whole.out[0][i]) - unchanged.out[0][i]));
    EXPECT_GT(after, 1e-3);
}

// Each case's events must give the same output as the plain events beside
// them.
TEST_F(TirrowMidi, BadEventsAreHandledSafely)
{
    struct Case
    {
        const char* what;
        std::vector<Event> given;
        std::vector<Event> sameAs;
        int block = 1; // of four, where the events go
    };
    const LV2_URID never = 987654; // mapped by nobody
    const std::vector<Case> cases = {
        {"an atom of an unknown URID", {{100, {0xB0, 50, 5}, never}}, {}},
        {"a non-MIDI atom", {{100, {1, 2, 3, 4, 5, 6, 7, 8}, 1}}, {}},
        {"system exclusive and running-status bytes",
         {{50, {0xF0, 0x7E, 0x7F, 0xF7}}, {60, {50, 5}}, {70, {}}},
         {}},
        {"a frame beyond the block: at its end",
         {{100000, {0xB0, 50, 5}}},
         {{static_cast<int64_t>(kBlock), {0xB0, 50, 5}}}},
        {"a negative frame: at the start", {{-40, {0xB0, 50, 5}}}, {{0, {0xB0, 50, 5}}}},
        {"frames out of order: time does not run back",
         {{300, {0xB0, 50, 100}}, {100, {0xB0, 50, 10}}},
         {{300, {0xB0, 50, 100}}, {300, {0xB0, 50, 10}}}},
        {"controllers other than 50..57 and other messages",
         {{10, {0xB0, 7, 127}}, {20, {0x90, 60, 100}}, {30, {0xE0, 0, 64}}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Instance given("Tirrow", 8, true);
        Instance plain("Tirrow", 8, true);
        ASSERT_TRUE(given.ok() && plain.ok());
        given.setControls(defaultsOf("Tirrow"));
        plain.setControls(defaultsOf("Tirrow"));
        std::vector<Event> given_ = c.given;
        for (Event& e : given_)
            if (e.type == 1)
                e.type = given.urids.map(LV2_ATOM__Float);
        EXPECT_EQ(compare(given, plain, 4,
                          [&](int block)
                          {
                              if (block != c.block)
                                  return;
                              given.setEvents(given_);
                              plain.setEvents(c.sameAs);
                          }),
                  0.0);
    }
}

// The state of an effect that keeps a chunk: saved as one atom:Chunk, and
// restored only when it fits; a refused state changes nothing.
TEST(Lv2State, ChunkIsSavedAndRestoredAndBadOnesAreRefused)
{
    struct Store
    {
        std::map<LV2_URID, std::pair<std::vector<uint8_t>, uint32_t>> properties;
    };
    auto store = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                    uint32_t type, uint32_t) -> LV2_State_Status
    {
        auto* s = static_cast<Store*>(handle);
        const auto* bytes = static_cast<const uint8_t*>(value);
        s->properties[key] = {std::vector<uint8_t>(bytes, bytes + size), type};
        return LV2_STATE_SUCCESS;
    };
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                       uint32_t* flags) -> const void*
    {
        auto* s = static_cast<Store*>(handle);
        const auto found = s->properties.find(key);
        if (found == s->properties.end())
            return nullptr;
        *size = found->second.first.size();
        *type = found->second.second;
        *flags = LV2_STATE_IS_POD;
        // An empty property is there all the same.
        return found->second.first.empty() ? static_cast<const void*>("")
                                           : found->second.first.data();
    };

    Instance a("FxChunkTest", 2, false);
    ASSERT_TRUE(a.ok());
    const auto* state =
        static_cast<const LV2_State_Interface*>(a.descriptor->extension_data(LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    a.setControls({0.75f, 0.125f});
    a.run(kBlock, 0);
    Store saved;
    ASSERT_EQ(state->save(a.handle, store, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    ASSERT_EQ(saved.properties.size(), 1u);
    EXPECT_EQ(saved.properties.begin()->second.second, a.urids.map(LV2_ATOM__Chunk));

    // Restored into a fresh instance, the gain is the saved one: the output
    // is the input times 0.75.
    Instance b("FxChunkTest", 2, false);
    ASSERT_TRUE(b.ok());
    b.setControls({0.5f, 0.25f}); // its defaults, which a host leaves alone
    ASSERT_EQ(state->restore(b.handle, retrieve, &saved, 0, nullptr), LV2_STATE_SUCCESS);
    b.run(kBlock, 0);
    EXPECT_FLOAT_EQ(b.out[0][100], b.in[0][100] * 0.75f);

    struct Bad
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool chunkType;
        LV2_State_Status status;
    };
    std::vector<uint8_t> wrongTag = saved.properties.begin()->second.first;
    wrongTag[0] = 'X';
    std::vector<uint8_t> longer = saved.properties.begin()->second.first;
    longer.push_back(0);
    const std::vector<Bad> bad = {
        {"another tag", wrongTag, true, LV2_STATE_ERR_UNKNOWN},
        {"a byte too many", longer, true, LV2_STATE_ERR_UNKNOWN},
        {"no bytes", {}, true, LV2_STATE_ERR_UNKNOWN},
        {"not a chunk", saved.properties.begin()->second.first, false, LV2_STATE_ERR_BAD_TYPE},
    };
    for (const Bad& c : bad)
    {
        SCOPED_TRACE(c.what);
        Instance fresh("FxChunkTest", 2, false);
        ASSERT_TRUE(fresh.ok());
        fresh.setControls({0.5f, 0.25f});
        Store given;
        given.properties[saved.properties.begin()->first] = {
            c.bytes,
            c.chunkType ? fresh.urids.map(LV2_ATOM__Chunk) : fresh.urids.map(LV2_ATOM__Int)};
        EXPECT_EQ(state->restore(fresh.handle, retrieve, &given, 0, nullptr), c.status);
        fresh.run(kBlock, 0);
        EXPECT_FLOAT_EQ(fresh.out[0][100], fresh.in[0][100] * 0.5f)
            << "the refused state changed the gain";
    }
    Store empty;
    Instance fresh("FxChunkTest", 2, false);
    EXPECT_EQ(state->restore(fresh.handle, retrieve, &empty, 0, nullptr),
              LV2_STATE_ERR_NO_PROPERTY);
}
