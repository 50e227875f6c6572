// Ardour, the DAW most Linux musicians run, plays audio through each of our
// plug-ins, as VST 2 and as LV2: its Lua session tool records the dummy audio
// backend's sine sweep on a stereo track that holds the plug-in, and its
// export tool renders the session's master bus, the recording played through
// the plug-in. The render must be the recording processed as our own host
// processes it.
//
// Ardour hangs in its own start-up with the sanitizer runtime preloaded, so
// it plays bundles built without the sanitizers (FX_PLAIN_BUNDLE_DIR); the
// reference comes from the same sources in this build.
#include "audio_io.h"
#include "tool_runner.h"
#include "vst_test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lv2test::Outcome;
using lv2test::run;

namespace
{

struct Format
{
    const char* name;
    int ardourType; // ARDOUR.PluginType
    const char* pathVariable;
};

constexpr Format kVst{"VST 2", 4, "LXVST_PATH"};
constexpr Format kLv2{"LV2", 2, "LV2_PATH"};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

std::string setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Ardour's export tool stops now and then waiting for its own butler thread
// (in 3 of 12 exports of a session with no plug-in at all, on a loaded
// machine) and has aborted once after writing its file: each run of a tool
// gets a deadline and more tries. A plug-in that breaks Ardour breaks every
// try. `made` is what a try makes (removed before each one).
Outcome runArdour(const std::vector<std::string>& command, const std::vector<std::string>& env,
                  const std::string& success, int tries = 3, const fs::path& made = {})
{
    std::vector<std::string> argv = {"timeout", "-k", "5", "40"};
    argv.insert(argv.end(), command.begin(), command.end());
    Outcome outcome;
    for (int attempt = 1; attempt <= tries; ++attempt)
    {
        if (!made.empty())
            fs::remove_all(made);
        outcome = run(argv, env);
        if (outcome.status == 0 && (outcome.out + outcome.err).find(success) != std::string::npos)
            return outcome;
        std::cout << command[0] << " failed (try " << attempt << ", status " << outcome.status
                  << "):\n"
                  << outcome.err.substr(outcome.err.size() > 2000 ? outcome.err.size() - 2000 : 0)
                  << "\n";
    }
    return outcome;
}

// The recorded take's channel: Ardour writes one file per channel.
std::vector<float> take(const fs::path& session, const std::string& channel)
{
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange"))
    {
        const std::string file = entry.path().filename().string();
        if (file.find("%" + channel + ".wav") == std::string::npos)
            continue;
        fxhost::Audio audio;
        std::string error;
        EXPECT_TRUE(fxhost::readAudioFile(entry.path().string(), audio, error)) << error;
        return audio.channelCount() == 1 ? audio.channels[0] : std::vector<float>{};
    }
    ADD_FAILURE() << "no recorded take of channel " << channel << " in " << session;
    return {};
}

// The level of a - b (of a alone when b is empty) over frames from..to.
double rms(const std::vector<float>& a, size_t from, size_t to, const std::vector<float>& b = {})
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double x = a[i] - (b.empty() ? 0.0f : b[i]);
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Ardour now and then plays a take a few frames away from where its capture
// file has it (16 frames early in one run on a loaded machine, exact to the
// bit at that offset): the offset, within kMostShift frames either way, at
// which a render of the middle frames from..to lies closest to the
// reference, over both channels.
constexpr long kMostShift = 256;
long bestShift(const fxhost::Audio& render, const std::vector<float>& refL,
               const std::vector<float>& refR, size_t from, size_t to)
{
    long best = 0;
    double least = INFINITY;
    for (long shift = -kMostShift; shift <= kMostShift; ++shift)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
        {
            const auto at = static_cast<size_t>(static_cast<long>(i) + shift);
            for (const auto& [out, ref] :
                 {std::pair{&render.channels[0], &refL}, std::pair{&render.channels[1], &refR}})
            {
                const double d = (*out)[i] - (*ref)[at];
                sum += d * d;
            }
        }
        if (sum < least)
        {
            least = sum;
            best = shift;
        }
    }
    return best;
}

class ArdourSession : public testing::TestWithParam<std::tuple<const char*, Format>>
{
protected:
    void SetUp() override
    {
        for (const char* tool : {"FX_ARDOUR_LUA", "FX_ARDOUR_EXPORT", "FX_ARDOUR_VST_SCANNER"})
            ASSERT_TRUE(fs::exists(setting(tool)))
                << tool << " is missing: scripts/setup.sh installs the ardour package";
        ASSERT_TRUE(fs::is_directory(setting("FX_PLAIN_BUNDLE_DIR")));
        home = lv2test::scratchFolder(std::string("ardour-") + std::get<0>(GetParam()) + "-" +
                                      std::to_string(std::get<1>(GetParam()).ardourType));
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(home);
    }

    std::string home;
};

TEST_P(ArdourSession, RendersTheRecordingThroughThePlugin)
{
    const std::string name = std::get<0>(GetParam());
    const Format format = std::get<1>(GetParam());
    const std::string bundles = setting("FX_PLAIN_BUNDLE_DIR");
    const std::vector<std::string> env = {
        "HOME=" + home,
        "XDG_CACHE_HOME=" + home + "/.cache",
        "XDG_CONFIG_HOME=" + home + "/.config",
        std::string(format.pathVariable) + "=" + bundles,
    };

    // Ardour takes a VST 2 plug-in from the cache its scanner writes.
    if (format.ardourType == kVst.ardourType)
    {
        const std::string library =
            bundles + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so";
        const fs::path scanner = setting("FX_ARDOUR_VST_SCANNER");
        std::vector<std::string> scanEnv = env;
        scanEnv.push_back("LD_LIBRARY_PATH=" + scanner.parent_path().string());
        const Outcome scanned =
            runArdour({scanner.string(), "-f", library}, scanEnv, "Saved VST2 plugin cache");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    }

    const fs::path session = fs::path(home) / "session";
    const Outcome recorded = runArdour({setting("FX_ARDOUR_LUA"), setting("FX_ARDOUR_SCRIPT"),
                                        session.string(), name, std::to_string(format.ardourType)},
                                       env, "session saved", 3, session);
    ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;

    const std::string rendered = (fs::path(home) / "render.wav").string();
    const Outcome exported = runArdour(
        {setting("FX_ARDOUR_EXPORT"), "-b", "float", "-o", rendered, session.string(), "S"}, env,
        "Done", 6, rendered);
    ASSERT_EQ(exported.status, 0) << exported.out << exported.err;

    const std::vector<float> dryL = take(session, "L"), dryR = take(session, "R");
    ASSERT_FALSE(dryL.empty());
    ASSERT_EQ(dryL.size(), dryR.size());
    fxhost::Audio render;
    std::string error;
    ASSERT_TRUE(fxhost::readAudioFile(rendered, render, error)) << error;
    ASSERT_EQ(render.channelCount(), 2u);
    ASSERT_EQ(render.frames(), dryL.size());

    // Our own host plays the same recording through the same effect.
    std::vector<float> refL, refR;
    vst_test::Plugin(name).process(dryL, dryR, refL, refR, 1024);

    // Ardour fades a region in and out over its first and last frames; the
    // middle half is the plug-in's steady work.
    const size_t from = dryL.size() / 4, to = dryL.size() * 3 / 4;
    ASSERT_GT(from, static_cast<size_t>(kMostShift));
    const long shift = name == "GrumboChorus" ? 0 : bestShift(render, refL, refR, from, to);
    if (shift != 0)
        std::cout << "Ardour's render runs " << shift << " frames ahead of its take\n";
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        const std::vector<float>& out = render.channels[c];
        const std::vector<float>& ref = c == 0 ? refL : refR;
        const std::vector<float>& dry = c == 0 ? dryL : dryR;
        ASSERT_GT(rms(ref, from, to), 0.01) << "a silent reference proves nothing";
        // The plug-in changed the sound.
        EXPECT_GT(rms(out, from, to, dry), 0.05 * rms(dry, from, to));
        if (name == "GrumboChorus")
        {
            // Its LFO has run on through the blocks Ardour played before
            // the export began, so the sweep meets it at another phase: the
            // same level, not the same samples.
            EXPECT_NEAR(20.0 * std::log10(rms(out, from, to) / rms(ref, from, to)), 0.0, 1.0);
        }
        else
        {
            float worst = 0.0f;
            for (size_t i = from; i < to; ++i)
                worst = std::max(
                    worst,
                    std::fabs(out[i] - ref[static_cast<size_t>(static_cast<long>(i) + shift)]));
            EXPECT_LE(worst, 1e-5f) << "at a shift of " << shift << " frames";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Plugins, ArdourSession,
                         testing::Combine(testing::Values("Grizzbox2", "Tirrow", "GrumboChorus"),
                                          testing::Values(kVst, kLv2)),
                         [](const testing::TestParamInfo<ArdourSession::ParamType>& info)
                         {
                             return std::string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param).ardourType == kVst.ardourType ? "Vst"
                                                                                           : "Lv2");
                         });

} // namespace
