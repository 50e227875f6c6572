// fxhost info and render on the framework's test plug-in: what they show,
// what they write, and how they refuse bad input.
#include "fxhost_runner.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

using namespace fxhost_test;

// Reads a variable the tests need. An unset one fails the current test but yields an empty string,
// so the caller goes on with an empty path.
std::string env(const char* name)
{
    const char* value = std::getenv(name);
    EXPECT_NE(value, nullptr) << name;
    return value ? value : "";
}

// A mono or stereo file with distinct, exactly representable samples.
AudioFile rampFile(int channels, size_t frames, int rate)
{
    AudioFile audio;
    audio.channels = channels;
    audio.sampleRate = rate;
    // Each sample is ((i % 200) - 100) × k / 512, with k = 1 on channel 0 and -3 on channel 1. For
    // frame 0 that gives -100/512 = -0.1953125 and 300/512 = 0.5859375. The magnitudes stay below
    // 1, and dividing by a power of two keeps every value exact in float, so later checks can
    // compare with ==.
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            audio.samples.push_back(
                static_cast<float>((static_cast<int>(i % 200) - 100) * (c == 0 ? 1 : -3)) / 512.0f);
    return audio;
}

// Each test gets its own temporary folder, plus the test plug-in bundle path from
// FX_TEST_PLUGIN_BUNDLE.
class FxhostRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = makeTempFolder();
        bundle = env("FX_TEST_PLUGIN_BUNDLE");
    }
    std::string path(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
    std::string bundle;
};

TEST_F(FxhostRender, InfoShowsWhatTheHostLearns)
{
    const CommandResult run = runFxhost("info " + bundle);
    ASSERT_EQ(run.status, 0) << run.err;
    // A plug-in that loads cleanly must make info print nothing on stderr.
    EXPECT_TRUE(run.err.empty());
    for (const char* line :
         {"unique id:      'NoEf' (0x4e6f4566)\n", "inputs:         1\n", "outputs:        2\n",
          "flags:          0x0010 (replacing)\n", "category:       0 (unknown)\n",
          "programs:       3\n", "parameters:     5\n",
          // Index, (empty) name and label, and each parameter's display text.
          "  0                   0.000000\n", "  2                   -oo\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;

    // The bundle folder and the library inside it are the same plug-in.
    const std::string library = bundle + "/Contents/x86_64-linux/FxTestEffect.so";
    // Output from the bundle and from its library must match byte for byte, not just contain the
    // same lines.
    const CommandResult direct = runFxhost("info " + library);
    EXPECT_EQ(direct.status, 0);
    EXPECT_EQ(direct.out, run.out);
}

TEST_F(FxhostRender, SettingsApplyAndEveryFrameIsProcessedInAnyBlockSize)
{
    // The test plug-in has one input feeding both outputs at gain 2 x p0:
    // a mono file passes as it is, a stereo one as the mix of its channels.
    for (int channels : {1, 2})
    {
        // 1000 frames covers partial blocks for every size tried. With block 7 that is 142 full
        // blocks and 6 frames left over. With block 4096 the whole file is one short block.
        const AudioFile input = rampFile(channels, 1000, 22050);
        writeWav(path("in.wav"), input);
        for (int block : {1, 7, 512, 4096})
        {
            SCOPED_TRACE(testing::Message() << channels << " channels, block " << block);
            const CommandResult run =
                runFxhost("render " + bundle + " -i " + path("in.wav") + " -o " + path("out.wav") +
                          " --set 0=0.25 --block " + std::to_string(block));
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.err.empty()) << run.err;
            // 1000 frames at 22050 Hz is about 0.045 s, which the summary line shows as 0.05 s.
            EXPECT_EQ(run.out, path("out.wav") + ": 0.05 s, 2 channels, 22050 Hz\n");

            AudioFile output;
            ASSERT_TRUE(readAudio(path("out.wav"), output));
            EXPECT_EQ(output.sampleRate, 22050);
            ASSERT_EQ(output.channels, 2);
            ASSERT_EQ(output.frames(), 1000u);
            for (size_t i = 0; i < output.frames(); ++i)
            {
                float mix = 0.0f;
                for (int c = 0; c < channels; ++c)
                    mix += input.at(i, c);
                // The mix is the channel average. With --set 0=0.25, the plug-in's gain of 2 × p0
                // is 0.5, which explains the 0.5 factor below. For the ramp values, both
                // multiplications are exact, so exact equality is required.
                mix *= 1.0f / static_cast<float>(channels);
                ASSERT_EQ(output.at(i, 0), 0.5f * mix) << i;
                ASSERT_EQ(output.at(i, 1), 0.5f * mix) << i;
            }
        }
    }
}

TEST_F(FxhostRender, TestSignalTakesRateAndLength)
{
    // 1.5 s at 48000 Hz must give exactly 72000 frames.
    const CommandResult run =
        runFxhost("render " + bundle + " -o " + path("t.wav") + " --rate 48000 --seconds 1.5");
    ASSERT_EQ(run.status, 0) << run.err;
    AudioFile output;
    ASSERT_TRUE(readAudio(path("t.wav"), output));
    EXPECT_EQ(output.sampleRate, 48000);
    EXPECT_EQ(output.frames(), 72000u);
    float peak = 0.0f;
    for (float s : output.samples)
        peak = std::max(peak, std::fabs(s));
    // The peak must lie between 0.2 and 1.0, so the test signal is neither silent nor at full
    // scale.
    EXPECT_GT(peak, 0.2f);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(FxhostRender, HostAnswersWhatThePluginAsks)
{
    writeWav(path("in.wav"), rampFile(1, 64, 48000));
    // FX_TEST_EFFECT_REPORT_HOST makes the plug-in write what it learned from the host into
    // channel 0 of its output. That is why the test reads values back from the rendered file.
    const CommandResult run = runFxhost("render " + bundle + " -i " + path("in.wav") + " -o " +
                                            path("out.wav") + " --block 16",
                                        "FX_TEST_EFFECT_REPORT_HOST=1");
    ASSERT_EQ(run.status, 0) << run.err;
    AudioFile output;
    ASSERT_TRUE(readAudio(path("out.wav"), output));
    ASSERT_EQ(output.frames(), 64u);
    // Sample position, rate, block size, version, input 0 connected, input 1
    // (the plug-in has one) not, output 1 connected, tempo.
    const float expected[8] = {0, 48000, 16, 2400, 1, 0, 1, 120};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(output.at(static_cast<size_t>(i), 0), expected[i]) << i;
    // The first frame of each later 16-frame block carries the sample position the host reported
    // for that call. For example, block 2 starts at frame 32 and must read 32.
    for (size_t block = 1; block < 4; ++block)
        EXPECT_EQ(output.at(16 * block, 0), 16.0f * block);
}

TEST_F(FxhostRender, SamplesThatAreNotNumbersBecomeZeroInIntegerFormats)
{
    writeWav(path("in.wav"), rampFile(1, 64, 44100));
    for (const char* name : {"out.wav", "out.flac"})
    {
        SCOPED_TRACE(name);
        // The FLAC output is an integer format, while the WAV output stays float and can hold a
        // NaN.
        const bool integers = std::string(name).ends_with(".flac");
        const CommandResult run = runFxhost("render " + bundle + " -i " + path("in.wav") + " -o " +
                                                path(name) + " --block 16",
                                            "FX_TEST_EFFECT_NAN=1");
        ASSERT_EQ(run.status, 0) << run.err;
        // 64 frames in blocks of 16 make 4 calls. The expected count of 4 matches one NaN per
        // call, found on channel 1 at each block's first frame. Only the integer format produces
        // the warning.
        EXPECT_EQ(run.err, integers ? "fxhost: warning: the plug-in produced 4 samples that are "
                                      "not numbers; written as 0\n"
                                    : "");
        AudioFile output;
        ASSERT_TRUE(readAudio(path(name), output));
        for (size_t block = 0; block < 4; ++block)
        {
            const float sample = output.at(16 * block, 1);
            EXPECT_TRUE(integers ? sample == 0.0f : std::isnan(sample)) << block;
            // Channel 0 must stay a number in both formats.
            EXPECT_FALSE(std::isnan(output.at(16 * block, 0)));
        }
    }
}

TEST_F(FxhostRender, OutputFormatFollowsTheExtension)
{
    writeWav(path("in.wav"), rampFile(2, 500, 44100));
    AudioFile reference;
    ASSERT_EQ(
        runFxhost("render " + bundle + " -i " + path("in.wav") + " -o " + path("ref.wav")).status,
        0);
    ASSERT_TRUE(readAudio(path("ref.wav"), reference));
    // With no special extension, the reference output is a float WAV, against which the other
    // formats are compared.
    EXPECT_EQ(reference.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);

    const struct
    {
        const char* name;
        int format;
    } cases[] = {{"o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                 {"o.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                 {"o.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CommandResult run =
            runFxhost("render " + bundle + " -i " + path("in.wav") + " -o " + path(c.name));
        ASSERT_EQ(run.status, 0) << run.err;
        AudioFile output;
        ASSERT_TRUE(readAudio(path(c.name), output));
        EXPECT_EQ(output.format, c.format);
        ASSERT_EQ(output.samples.size(), reference.samples.size());
        for (size_t i = 0; i < output.samples.size(); ++i)
            ASSERT_NEAR(output.samples[i], reference.samples[i], 1.0 / (1 << 23)) << i;
    }
}

TEST_F(FxhostRender, BadInputGivesOneLineAndLeavesNoFile)
{
    const std::string out = path("out.wav");
    const std::string notAudio = path("notes.txt");
    std::ofstream(notAudio) << "not audio\n";
    const std::string notPlugin = env("FX_NOT_A_PLUGIN");
    struct Case
    {
        std::string args;
        std::string environment;
        int status;
        std::string message;
    };
    // In this table, status 2 marks mistakes in the command line itself, such as options, values,
    // ranges and extensions. Status 1 marks failures found while loading, reading or running. The
    // 1e-9 case is refused because 1e-9 s × 44100 Hz is about 0.00004 frames.
    const Case cases[] = {
        {"render " + notAudio + " -o " + out, "", 1, "cannot load"},
        {"render " + path("missing.so") + " -o " + out, "", 1, "does not exist"},
        {"render " + folder + " -o " + out, "", 1, "no plug-in bundle"},
        {"info " + notPlugin, "", 1, "has no VSTPluginMain"},
        {"render " + env("FX_HOLLOW_PLUGIN") + " -o " + out + " --set 0=1", "", 1,
         "without its processing or parameter functions"},
        {"render " + bundle + " -o " + out, "FX_TEST_EFFECT_REFUSE=1", 1, "created no effect"},
        {"render " + bundle + " -i " + notAudio + " -o " + out, "", 1, "cannot read audio file"},
        {"render " + bundle + " -i " + path("none.wav") + " -o " + out, "", 1,
         "cannot read audio file"},
        {"render " + bundle + " -o " + out + " --set 5=0.5", "", 2, "out of range"},
        {"render " + bundle + " -o " + out + " --set 0=1.5", "", 2, "from 0 to 1"},
        {"render " + bundle + " -o " + out + " --set zero", "", 2, "INDEX=VALUE"},
        {"render " + bundle + " -o " + out + " --program 3", "", 2, "out of range"},
        {"render " + bundle + " -o " + out + " --block 0", "", 2, "--block"},
        {"render " + bundle + " -o " + out + " --seconds", "", 2, "needs a value"},
        // No length and less than one frame are the same mistake.
        {"render " + bundle + " -o " + out + " --seconds 0", "", 2, "--seconds"},
        {"render " + bundle + " -o " + out + " --seconds 1e-9", "", 2,
         "--seconds 1e-09 is shorter than one frame at 44100 Hz"},
        {"render " + env("FX_MISBEHAVING_PLUGIN") + " -o " + out, "FX_MISBEHAVE=throw", 1,
         "render: out of memory"},
        {"render " + bundle + " -o " + path("out.mp3"), "", 2, ".wav, .flac, .aif or .aiff"},
        {"render " + bundle, "", 2, "-o OUT is required"},
        {"render " + bundle + " -o " + out + " --frobnicate 1", "", 2, "unknown option"},
        {"render " + bundle + " -o " + out + " --frobnicate", "", 2, "unknown option"},
        {"render " + bundle + " -o " + out + " --cc 50=1@0", "", 1, "takes no MIDI"},
        {"render " + bundle + " -o " + out + " --state-in s.aupreset", "", 2,
         "for Audio Unit bundles"},
        {"info", "", 2, "info takes one argument"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const CommandResult run = runFxhost(c.args, c.environment);
        expectRefusal(run, c.status, c.message);
        // After every refusal the folder must hold only notes.txt, so neither out.wav nor any
        // temporary file is left behind.
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"notes.txt"});
    }
}

TEST_F(FxhostRender, CrashingPluginLeavesTheOldOutputAlone)
{
    const std::string out = path("out.wav");
    // The file's earlier content is written first so the test can tell that a crash did not
    // replace or truncate it.
    std::ofstream(out) << "keep";
    const CommandResult run =
        runFxhost("render " + bundle + " -o " + out, "FX_TEST_EFFECT_CRASH=1");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(slurp(out), "keep");
    // Exactly one entry must remain, so no temporary file survives the crash either.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.wav"});
}

TEST_F(FxhostRender, LongRenderShowsProgressOnATerminal)
{
    // About 1800 blocks of 2 ms each: long enough for the progress line.
    const std::string command = "FX_TEST_EFFECT_SLOW=1 " + fxhostPath() + " render " + bundle +
                                " -o " + path("slow.wav") + " --block 100";
    // script gives fxhost a terminal and copies what it shows to stdout.
    const CommandResult run = runShell("script -qfec '" + command + "' /dev/null");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("fxhost: rendering"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("%"), std::string::npos) << run.out;
    AudioFile output;
    ASSERT_TRUE(readAudio(path("slow.wav"), output));
    // With no -i, the default test signal must come out as 4 s at 44100 Hz, or 176400 frames. At
    // --block 100 that is 1764 blocks, the "about 1800" above.
    EXPECT_EQ(output.frames(), 4u * 44100u);
}

TEST_F(FxhostRender, OutputsThatNameAnotherFileAreRefused)
{
    writeWav(path("in.wav"), rampFile(1, 100, 44100));
    const std::string original = slurp(path("in.wav"));
    std::filesystem::create_hard_link(path("in.wav"), path("link.wav"));
    std::filesystem::create_directory(path("sub"));
    const std::string render = "render " + bundle + " ";
    // Each case makes the output clash with another file named on the command line. The clashes
    // are: the same path, a path through "sub/..", a hard link, a state file equal to the output,
    // and a --state-in that is a hard link to the input used as output.
    const std::string cases[] = {
        render + "-i " + path("in.wav") + " -o " + path("in.wav"),
        render + "-i " + path("in.wav") + " -o " + path("sub/../in.wav"),
        render + "-i " + path("in.wav") + " -o " + path("link.wav"),
        render + "-o " + path("out.wav") + " --state-out " + path("out.wav"),
        render + "-o " + path("out.wav") + " --state-in " + path("out.wav"),
        render + "-o " + path("in.wav") + " --state-out " + path("x.aupreset") + " --state-in " +
            path("link.wav"),
    };
    for (const std::string& args : cases)
    {
        SCOPED_TRACE(args);
        expectRefusal(runFxhost(args), 2, "name the same file");
        EXPECT_EQ(slurp(path("in.wav")), original);
        auto entries = folderEntries(folder);
        std::sort(entries.begin(), entries.end());
        // The listing is sorted so the check does not depend on directory order. It also confirms
        // that no output or state file was created by any case.
        EXPECT_EQ(entries, (std::vector<std::string>{"in.wav", "link.wav", "sub"}));
    }
}

TEST_F(FxhostRender, LongestFileNamesAreWritten)
{
    // The temporary file beside it has a longer name, which must stay within
    // the file system's limit of 255 bytes.
    for (size_t length : {251, 255})
    {
        // 251 and 255 bytes: for example, 247 'n' characters plus ".wav" make 251.
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const CommandResult run =
            runFxhost("render " + bundle + " -o " + path(name) + " --seconds 0.01");
        ASSERT_EQ(run.status, 0) << run.err;
        AudioFile output;
        ASSERT_TRUE(readAudio(path(name), output));
        // 0.01 s at 44100 Hz is 441 frames.
        EXPECT_EQ(output.frames(), 441u);
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{name});
        // Removing the file lets the next length's single-entry check hold.
        std::filesystem::remove(path(name));
    }
}

TEST_F(FxhostRender, AFileSizeLimitFailsLikeAFullDisk)
{
    const std::string out = path("out.wav");
    std::ofstream(out) << "keep";
    // 8 blocks of 512 bytes: far less than 4 s of stereo audio.
    const CommandResult run =
        runShell("ulimit -f 8; " + fxhostPath() + " render " + bundle + " -o " + out);
    // Exceeding the size limit must produce a write failure with status 1 rather than a crash. The
    // old content must be kept and no temporary left behind.
    expectRefusal(run, 1, "cannot write '" + out + "'");
    EXPECT_EQ(slurp(out), "keep");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.wav"});
}

// fxhost started in the background, for tests that signal it mid-render.
pid_t startFxhost(const std::vector<std::string>& args, const std::vector<std::string>& environment)
{
    // The parent returns here with the child's pid; the child falls through to exec.
    const pid_t child = fork();
    if (child != 0)
        return child;
    for (const std::string& assignment : environment)
        putenv(const_cast<char*>(assignment.c_str()));
    // Only stdout is discarded; stderr still reaches the test log.
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    const std::string fxhost = fxhostPath();
    argv.push_back(const_cast<char*>(fxhost.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips the parent's atexit handlers and stream flushing inherited through fork. Status
    // 127 marks a failed exec.
    _exit(127);
}

// The size of the hidden file a render writes into, once it has one;
// -1 when fxhost has ended before.
long waitForTemporary(pid_t child, const std::string& folder, long atLeast)
{
    // Polls every 10 ms for up to 6000 tries, about 60 s. A hidden file is any name starting with
    // ".", and it counts once its size reaches atLeast.
    for (int tries = 0; tries < 6000; ++tries)
    {
        for (const std::string& name : folderEntries(folder))
            if (name.starts_with("."))
            {
                std::error_code ec;
                const auto size = std::filesystem::file_size(folder + "/" + name, ec);
                if (!ec && static_cast<long>(size) >= atLeast)
                    return static_cast<long>(size);
            }
        int status = 0;
        // Checking with WNOHANG stops the wait early if fxhost has already ended. That call also
        // reaps the child, so the caller must not wait for it again after a -1.
        if (waitpid(child, &status, WNOHANG) == child)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The peak resident memory of a running process, in kB.
long peakMemoryKb(pid_t pid)
{
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(FxhostRender, FatalSignalsRemoveTheTemporaryFile)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM})
    {
        SCOPED_TRACE(strsignal(signal));
        // The file is reset for each signal so every round checks for "keep" on its own.
        std::ofstream(path("out.wav")) << "keep";
        const pid_t child = startFxhost({"render", bundle, "-o", path("out.wav"), "--block", "100"},
                                        {"FX_TEST_EFFECT_SLOW=1"});
        // The signal is sent only after the hidden temporary exists, so the test really interrupts
        // a render that is writing.
        ASSERT_GT(waitForTemporary(child, folder, 0), -1) << "fxhost ended before writing";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die by the same signal rather than exit normally, even after it has
        // removed its temporary file.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(slurp(path("out.wav")), "keep");
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.wav"});
    }
}

TEST_F(FxhostRender, TheLongestTestSignalIsMadeAsItIsWritten)
{
    // An hour at the highest rate would be 22 GB of signal; no allocation
    // near that size may be needed, and the output grows from the start.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string options =
        "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":max_allocation_size_mb=256";
    const pid_t child = startFxhost(
        {"render", bundle, "-o", path("long.wav"), "--rate", "768000", "--seconds", "3600"},
        {options});
    // 8L << 20 is 8,388,608 bytes. The temporary file must reach that size while the render is
    // still running.
    const long written = waitForTemporary(child, folder, 8L << 20);
    EXPECT_GE(written, 8L << 20) << "fxhost ended before writing 8 MB";
    if (written > 0)
        EXPECT_LT(peakMemoryKb(child), 1L << 20); // 1 GB
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    // After SIGTERM the folder must be empty: the temporary file is removed and long.wav was never
    // created.
    EXPECT_TRUE(folderEntries(folder).empty());
}

} // namespace
