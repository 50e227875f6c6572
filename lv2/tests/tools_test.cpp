// The bundles in the hands of Debian's LV2 tools and hosts: lv2_validate,
// lv2ls and lv2info read them; lv2apply and fxhost render through them equal
// the other formats' renders; jalv runs each one on a JACK server.
#include "audio_io.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace lv2test;

namespace
{

// What each effect must show to a host: its parameters' names and how many
// presets (its programs) it has.
struct Expected
{
    std::string name;
    std::vector<std::string> parameters;
    // Counts the rows lv2info prints between its Presets: header and its first port. A count of
    // zero also passes when that section is absent.
    size_t presets;
};

// Parameters are listed in the order of the indices the render cases pass to --set; for example,
// Stomp is 3.
const std::vector<Expected> kExpected = {
    {"Grizzbox2", {"Fuzz Amt", "Filter", "Output", "Stomp"}, 1},
    {"Tirrow", {"Cutoff freq", "Resonance", "Drive", "LPF", "BPF", "HPF", "Notch", "Peak"}, 16},
    {"GrumboChorus", {"Depth", "Speed", "Mixture"}, 0},
};

// The largest difference between two renders, or infinity when their
// shapes differ.
double maxDifference(const std::string& a, const std::string& b)
{
    fxhost::Audio x, y;
    std::string error;
    if (!fxhost::readAudioFile(a, x, error) || !fxhost::readAudioFile(b, y, error))
    {
        // An unreadable file is a failure by itself, and infinity then also fails the caller's
        // bound.
        ADD_FAILURE() << error;
        return INFINITY;
    }
    // Zero frames also counts as a mismatch, so two empty renders never compare as equal.
    if (x.channels.size() != y.channels.size() || x.frames() != y.frames() || x.frames() == 0)
        return INFINITY;
    double most = 0.0;
    for (size_t c = 0; c < x.channels.size(); ++c)
        for (size_t i = 0; i < x.frames(); ++i)
            most = std::max(most, std::fabs(static_cast<double>(x.channels[c][i]) -
                                            static_cast<double>(y.channels[c][i])));
    return most;
}

// Answers the largest absolute sample over all channels. An unreadable file is reported and yields
// 0, which fails the callers' silence checks.
float peak(const std::string& path)
{
    fxhost::Audio audio;
    std::string error;
    EXPECT_TRUE(fxhost::readAudioFile(path, audio, error)) << error;
    float most = 0.0f;
    for (const auto& channel : audio.channels)
        for (const float s : channel)
            most = std::max(most, std::fabs(s));
    return most;
}

// Three seconds of fxhost's test signal as a 32-bit float WAV file.
std::string writeInput(const std::string& folder)
{
    const std::string path = folder + "/in.wav";
    const fxhost::Audio signal = fxhost::heldTestSignal(44100, 3.0);
    fxhost::AudioFileWriter writer;
    std::string error;
    EXPECT_TRUE(writer.open(path, 2, 44100, error)) << error;
    // The writer takes interleaved frames: frame 0 left, frame 0 right, frame 1 left, and so on.
    std::vector<float> interleaved;
    for (size_t i = 0; i < signal.frames(); ++i)
        for (const auto& channel : signal.channels)
            interleaved.push_back(channel[i]);
    EXPECT_TRUE(writer.write(interleaved.data(), signal.frames(), error)) << error;
    EXPECT_TRUE(writer.commit(error)) << error;
    return path;
}

std::string fxhostPath()
{
    return binDir() + "/fxhost";
}

} // namespace

TEST(Lv2Bundles, AllThreeAreBuilt)
{
    // The other tests iterate over builtBundles(), so this is where a missing bundle fails.
    for (const Expected& e : kExpected)
        EXPECT_TRUE(built(e.name)) << e.name << ".lv2 is not part of this build";
}

TEST(Lv2Bundles, ValidateAndDescribe)
{
    // lv2ls runs once, and each bundle's URI is then looked up in its output.
    const Outcome list = run({"lv2ls"}, foreignEnvironment());
    ASSERT_EQ(list.status, 0) << list.err;
    for (const std::string& name : builtBundles())
    {
        SCOPED_TRACE(name);
        const std::string bundle = bundleDir() + "/" + name + ".lv2";
        std::vector<std::string> validate = {"lv2_validate"};
        for (const auto& entry : std::filesystem::directory_iterator(bundle))
            if (entry.path().extension() == ".ttl")
                validate.push_back(entry.path().string());
        // validate[0] is the program name, so a size of 3 means two files.
        ASSERT_GE(validate.size(), 3u) << "manifest.ttl and the plug-in's file at least";
        const Outcome valid = run(validate);
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        EXPECT_NE((valid.out + valid.err).find("Found 0 errors"), std::string::npos)
            << valid.out << valid.err;

        // The trailing newline makes this match a whole line, so a longer URI that merely begins
        // with this one does not count.
        EXPECT_NE(list.out.find(uriOf(name) + "\n"), std::string::npos) << list.out;

        const Outcome info = run({"lv2info", uriOf(name)}, foreignEnvironment());
        ASSERT_EQ(info.status, 0) << info.err;
        const auto expected = std::find_if(kExpected.begin(), kExpected.end(),
                                           [&](const Expected& e) { return e.name == name; });
        ASSERT_NE(expected, kExpected.end());
        for (const std::string& parameter : expected->parameters)
            EXPECT_NE(info.out.find("Name:        " + parameter + "\n"), std::string::npos)
                << parameter << "\n"
                << info.out;
        // lv2info lists the presets' labels between "Presets:" and the ports.
        const size_t from = info.out.find("Presets:");
        const size_t to = info.out.find("Port 0:");
        // A plug-in without presets may print no section at all, and that alone passes.
        if (expected->presets == 0 && from == std::string::npos)
            continue;
        ASSERT_NE(from, std::string::npos) << info.out;
        ASSERT_NE(to, std::string::npos) << info.out;
        std::stringstream presets(info.out.substr(from, to - from));
        size_t labels = 0;
        std::string row;
        // The first row is the Presets: header itself and is discarded. Each later row holding any
        // non-blank character counts as one label, so Tirrow needs 16 such rows.
        std::getline(presets, row);
        while (std::getline(presets, row))
            labels += row.find_first_not_of(" \t") != std::string::npos ? 1 : 0;
        EXPECT_EQ(labels, expected->presets) << info.out.substr(from, to - from);
    }
}

// lv2apply (a host we did not write) through the LV2 bundle, against fxhost
// through the VST 2 bundle, with the same settings.
TEST(Lv2Render, Lv2applyEqualsVst)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> controls; // symbol, value
        std::vector<std::string> settings;                         // fxhost --set
    };
    // controls name LV2 port symbols for lv2apply, and settings give the same parameters by index
    // for fxhost: fuzz_amt is 0 and stomp is 3. Empty lists compare the default settings.
    const std::vector<Case> cases = {
        {"Grizzbox2", {}, {}},
        {"Grizzbox2",
         {{"fuzz_amt", "0.8"}, {"filter", "0.35"}, {"output", "0.9"}},
         {"0=0.8", "1=0.35", "2=0.9"}},
        {"Grizzbox2", {{"stomp", "0"}}, {"3=0"}},
        {"GrumboChorus", {}, {}},
        {"GrumboChorus",
         {{"depth", "1"}, {"speed", "0.7"}, {"mixture", "0.25"}},
         {"0=1", "1=0.7", "2=0.25"}},
    };
    const std::string folder = scratchFolder("apply");
    const std::string input = writeInput(folder);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name + " case " + std::to_string(i));
        if (!built(c.name))
            continue; // AllThreeAreBuilt reports it
        const std::string lv2 = folder + "/lv2-" + std::to_string(i) + ".wav";
        const std::string vst = folder + "/vst-" + std::to_string(i) + ".wav";
        std::vector<std::string> apply = {"lv2apply", "-i", input, "-o", lv2};
        // Each control becomes "-c symbol value", and the plug-in URI goes last.
        for (const auto& [symbol, value] : c.controls)
            apply.insert(apply.end(), {"-c", symbol, value});
        apply.push_back(uriOf(c.name));
        const Outcome applied = run(apply, foreignEnvironment());
        ASSERT_EQ(applied.status, 0) << applied.err;
        std::vector<std::string> render = {
            fxhostPath(), "render", bundleDir() + "/" + c.name + ".vst", "-i", input, "-o", vst};
        for (const std::string& s : c.settings)
            render.insert(render.end(), {"--set", s});
        const Outcome rendered = run(render);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        // maxDifference is infinite on any shape mismatch, so a differing length or channel count
        // fails here too.
        EXPECT_LE(maxDifference(lv2, vst), 1e-6);
        EXPECT_GT(peak(lv2), 1e-3f) << "a silent render proves nothing";
    }
    std::filesystem::remove_all(folder);
}

// Tirrow takes MIDI, which lv2apply cannot send: fxhost renders it through
// the LV2 bundle and through the Audio Unit component, preset for factory
// preset and with controller 50 sweeping the cutoff.
TEST(Lv2Render, TirrowEqualsComponent)
{
    if (!built("Tirrow"))
        GTEST_SKIP() << "Tirrow.lv2 is not part of this build (AllThreeAreBuilt reports it)";
    const std::string folder = scratchFolder("tirrow");
    // Each case is a list of extra fxhost arguments given to both renders. The last case adds six
    // --cc events for controller 50 to program 1.
    const std::vector<std::vector<std::string>> cases = {
        {"--program", "0"},
        {"--program", "3"},
        {"--program", "7"},
        {"--program", "12"},
        {"--program", "1", "--cc", "50=0@0.25", "--cc", "50=20@0.5", "--cc", "50=45@0.9", "--cc",
         "50=90@1.3", "--cc", "50=127@1.70001", "--cc", "50=10@1.9"},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i));
        // Every case reuses both paths, and each render overwrites the previous case's file before
        // the comparison.
        const std::string lv2 = folder + "/lv2.wav";
        const std::string component = folder + "/component.wav";
        for (const auto& [bundle, output] :
             {std::pair{"Tirrow.lv2", lv2}, std::pair{"Tirrow.component", component}})
        {
            std::vector<std::string> render = {
                fxhostPath(), "render", bundleDir() + "/" + bundle, "-o", output, "--seconds", "2"};
            render.insert(render.end(), cases[i].begin(), cases[i].end());
            const Outcome rendered = run(render);
            ASSERT_EQ(rendered.status, 0) << bundle << ": " << rendered.err;
        }
        EXPECT_LE(maxDifference(lv2, component), 1e-6);
        EXPECT_GT(peak(lv2), 1e-3f);
    }
    std::filesystem::remove_all(folder);
}

// jalv, Debian's LV2 host for JACK, runs each plug-in on a JACK server with
// the dummy driver: a metronome feeds the plug-in's inputs and jack_rec
// records its outputs.
TEST(Lv2Hosts, JalvProcessesAudioOnJack)
{
    // env() carries the foreign entries plus the server name to every client below. jalv therefore
    // finds the built bundles through LV2_PATH, and gets any sanitizer runtime preloaded.
    JackServer jackd(foreignEnvironment());
    ASSERT_TRUE(jackd.up()) << jackd.stop();
    const std::vector<std::string>& env = jackd.env();
    Background metro({"jack_metro", "-n", "metro", "-b", "300"}, env);

    const std::string folder = scratchFolder("jalv");
    for (const std::string& name : builtBundles())
    {
        SCOPED_TRACE(name);
        const std::string client = "fx" + name;
        // A fresh jalv runs for each plug-in, named fx plus the bundle name so that its ports can
        // be found. Its destructor stops it at the end of each iteration.
        Background jalv({"jalv", "-i", "-x", "-n", client, uriOf(name)}, env);
        // A busy machine and the sanitizers make jalv slow to start.
        bool ready = false;
        // Up to 600 polls at 100 ms, about a minute, until both jalv's out_right and the
        // metronome's port are listed.
        for (int i = 0; i < 600 && !ready; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string ports = run({"jack_lsp"}, env).out;
            ready = ports.find(client + ":out_right") != std::string::npos &&
                    ports.find("metro:300_bpm") != std::string::npos;
        }
        ASSERT_TRUE(ready) << jalv.stop();
        for (const char* input : {":in_left", ":in_right"})
        {
            const Outcome connected = connectPorts("metro:300_bpm", client + input, env);
            ASSERT_EQ(connected.status, 0) << connected.out << connected.err;
        }
        const std::string recording = folder + "/" + name + ".wav";
        // timeout bounds jack_rec to 20 seconds. A kill ends it with a non-zero status, which
        // fails the check below.
        const Outcome recorded = run({"timeout", "20", "jack_rec", "-f", recording, "-d", "1",
                                      client + ":out_left", client + ":out_right"},
                                     env);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        // A jalv that crashed while processing fails here, and its log is shown.
        EXPECT_TRUE(jalv.running()) << jalv.stop();
        EXPECT_GT(peak(recording), 1e-3f);
        // This stop() collects the log; the destructor's later call then does nothing.
        const std::string log = jalv.stop();
        EXPECT_NE(log.find("Plugin:       " + uriOf(name)), std::string::npos) << log;
    }
    // The metronome is stopped before the server it is connected to.
    metro.stop();
    jackd.stop();
    std::filesystem::remove_all(folder);
}

// cmake --install puts the bundles where hosts look: P/lib/lv2.
TEST(Lv2Install, BundlesLandInLibLv2)
{
    const std::string prefix = scratchFolder("install");
    // FX_CMAKE and FX_BUILD_DIR override the cmake program and the build folder. When they are
    // unset, cmake is taken from PATH and build is taken relative to the working directory.
    const Outcome installed = run(
        {std::getenv("FX_CMAKE") ? std::getenv("FX_CMAKE") : "cmake", "--install",
         std::getenv("FX_BUILD_DIR") ? std::getenv("FX_BUILD_DIR") : "build", "--prefix", prefix});
    ASSERT_EQ(installed.status, 0) << installed.err;
    // This LV2_PATH replaces the inherited one, so lv2ls sees only what the install put under the
    // prefix.
    const Outcome list = run({"lv2ls"}, {"LV2_PATH=" + prefix + "/lib/lv2"});
    ASSERT_EQ(list.status, 0) << list.err;
    for (const std::string& name : builtBundles())
        EXPECT_NE(list.out.find(uriOf(name) + "\n"), std::string::npos) << name << "\n" << list.out;
    std::filesystem::remove_all(prefix);
}

// fxhost's refusals for LV2 plug-ins: one line, status 2 for a command-line
// mistake, 1 for a plug-in that cannot do what was asked; no output file.
TEST(Lv2Fxhost, RefusesWhatCannotBeDone)
{
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::string grizzbox = bundleDir() + "/Grizzbox2.lv2";
    const std::string folder = scratchFolder("refusals");
    const std::string out = folder + "/out.wav";
    // kExpected gives Grizzbox2 four parameters and one preset, which is why --set 4 and --program
    // 7 are out of range. x.aupreset and Missing.lv2 are never created.
    const std::vector<Case> cases = {
        {{"render", grizzbox, "-o", out, "--cc", "50=5@1"}, 1, "takes no MIDI"},
        {{"render", grizzbox, "-o", out, "--program", "7"}, 2, "out of range"},
        {{"render", grizzbox, "-o", out, "--set", "4=0.5"}, 2, "out of range"},
        {{"render", grizzbox, "-o", out, "--set", "0=1.5"}, 2, "runs from 0 to 1"},
        {{"render", grizzbox, "-o", out, "--state-in", "x.aupreset"}, 2, "Audio Unit"},
        {{"render", "https://quorlin.example/plugins/nothing", "-o", out}, 1, "no LV2 plug-in"},
        {{"info", folder + "/Missing.lv2"}, 1, "not an LV2 bundle"},
    };
    // Empty.lv2 exists but holds nothing; it is used for the check after the loop.
    std::filesystem::create_directories(folder + "/Empty.lv2");
    for (const Case& c : cases)
    {
        std::vector<std::string> command = {fxhostPath()};
        command.insert(command.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        // Every case shares one output path, so a file left by any refusal also fails every later
        // case.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // An existing but empty bundle gives a different message from a missing one, with status 1 as
    // well.
    const Outcome empty = run({fxhostPath(), "info", folder + "/Empty.lv2"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("holds no LV2 plug-in"), std::string::npos) << empty.err;
    std::filesystem::remove_all(folder);
}
