// fxhost validate: it passes our bundles in every format, finds the faults
// of a plug-in built to have them, and survives a third-party plug-in that
// crashes under its calls.
#include "fxhost_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace fxhost_test;

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    EXPECT_NE(value, nullptr) << name;
    return value ? value : "";
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

// The check's line ("PASS name: reason"), or empty.
std::string lineOf(const CommandResult& run, const std::string& check)
{
    for (const std::string& line : lines(run.out))
        if (line.find(" " + check + ": ") == 4)
            return line;
    return "";
}

// Every check has a line of its own and the summary counts them.
void expectReport(const CommandResult& run, int failed)
{
    const std::vector<std::string> all = lines(run.out);
    ASSERT_GE(all.size(), 10u) << run.out;
    for (size_t i = 0; i + 1 < all.size(); ++i)
    {
        const std::string verdict = all[i].substr(0, 5);
        EXPECT_TRUE(verdict == "PASS " || verdict == "FAIL " || verdict == "SKIP ") << all[i];
        EXPECT_NE(all[i].find(": "), std::string::npos) << all[i];
    }
    EXPECT_NE(all.back().find(", " + std::to_string(failed) + " failed, "), std::string::npos)
        << all.back();
    EXPECT_EQ(run.status, failed == 0 ? 0 : 1) << run.out << run.err;
}

// A fault the misbehaving test plug-ins are given (FX_MISBEHAVE), the check
// that must fail for it (none for ""), and the parts of its FAIL line.
struct FaultCase
{
    const char* faults;
    const char* check;
    std::vector<std::string> reason;
};

// A run whose only failure, if CHECK is not empty, is CHECK, with every part
// of REASON in its line.
void expectOnlyFailure(const CommandResult& run, const std::string& check,
                       const std::vector<std::string>& reason)
{
    expectReport(run, check.empty() ? 0 : 1);
    for (const std::string& line : lines(run.out))
    {
        if (line.rfind("FAIL", 0) != 0)
            continue;
        EXPECT_EQ(line.find(" " + check + ": "), 4u) << line;
        for (const std::string& part : reason)
            EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
    }
}

TEST(FxhostValidate, PassesOurBundlesInEveryFormat)
{
    const std::string bundles = env("FX_BUNDLE_DIR");
    for (const char* name : {"Grizzbox2.vst", "Tirrow.vst", "GrumboChorus.vst", "Tirrow.component",
                             "GrumboChorus.component"})
    {
        SCOPED_TRACE(name);
        const CommandResult run = runFxhost("validate " + bundles + "/" + name);
        expectReport(run, 0);
        // Every check ran, the editor's too (each bundle has one, and the
        // test has a display), and the format's call-by-call check.
        const char* calls = std::string(name).ends_with(".vst") ? "dispatcher" : "odd-arguments";
        for (const char* check : {"load", "open-close", "processing", "bad-input", "automation",
                                  "state", "audio-path", "bypass-suspend-resume", calls, "editor"})
            EXPECT_EQ(lineOf(run, check).rfind("PASS", 0), 0u) << check << "\n" << run.out;
    }
}

TEST(FxhostValidate, PassesOurLv2BundlesAtTheHighestStrictness)
{
    const std::string bundles = env("FX_BUNDLE_DIR");
    for (const char* name : {"Grizzbox2.lv2", "Tirrow.lv2", "GrumboChorus.lv2"})
    {
        SCOPED_TRACE(name);
        const CommandResult run =
            runFxhost("validate " + bundles + "/" + name + " --strictness 10");
        expectReport(run, 0);
        // Every bundle has a UI and the test a display; only Tirrow takes
        // MIDI, and GrumboChorus has no presets.
        for (const char* check :
             {"load", "open-close", "processing", "bad-input", "automation", "state", "audio-path",
              "bypass-suspend-resume", "lifecycle", "features", "ports", "editor"})
            EXPECT_EQ(lineOf(run, check).rfind("PASS", 0), 0u) << check << "\n" << run.out;
        const bool tirrow = std::string(name) == "Tirrow.lv2";
        EXPECT_EQ(lineOf(run, "midi").rfind(tirrow ? "PASS" : "SKIP", 0), 0u) << run.out;
        EXPECT_EQ(lineOf(run, "presets")
                      .rfind(name == std::string("GrumboChorus.lv2") ? "SKIP" : "PASS", 0),
                  0u)
            << run.out;
        // The check ran the shared buffers and found the same output.
        EXPECT_NE(lineOf(run, "ports").find("in place, the output is the same"), std::string::npos)
            << run.out;
    }
}

// A plug-in that behaves passes; each fault it is given fails its check,
// and only that one.
TEST(FxhostValidate, FindsEachFaultOfAMisbehavingPlugin)
{
    const std::string plugin = env("FX_MISBEHAVING_PLUGIN");
    const FaultCase cases[] = {
        {"", "", {}},
        {"allocate", "audio-path", {"allocations and 0 system or locking calls", "from block 0"}},
        {"lock", "audio-path", {"0 allocations and", "(pthread_mutex_lock)"}},
        {"null-text", "dispatcher", {"crashed (SIG", "in effGetParamName(index 0", "ptr null"}},
        {"stuck-nan", "bad-input", {"NaN input for a whole block", "still not finite 2 blocks"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        const CommandResult run = runFxhost("validate " + plugin + " --strictness 2",
                                            std::string("FX_MISBEHAVE=") + c.faults);
        expectOnlyFailure(run, c.check, c.reason);
    }
}

TEST(FxhostValidate, FindsEachFaultOfAMisbehavingLv2Plugin)
{
    const std::string bundle = env("FX_MISBEHAVING_LV2");
    const FaultCase cases[] = {
        {"", "", {}},
        {"allocate", "audio-path", {"allocations and 0 system or locking calls", "from block 0"}},
        {"needs-map",
         "features",
         {"crashed (SIG", "in instantiate with no features at all",
          "in instantiate with no URID map"}},
        {"null-port",
         "ports",
         {"crashed (SIG", "in run() with every lv2:connectionOptional port unconnected"}},
        {"in-place",
         "ports",
         {"with its outputs on its inputs' buffers, output sample 1 is 0 instead of"}},
    };
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.faults);
        const CommandResult run =
            runFxhost("validate " + bundle + " --strictness 2",
                      std::string("FX_MISBEHAVE=") + c.faults + " ASAN_OPTIONS='" +
                          (sanitizer ? sanitizer : "") + ":symbolize=0'");
        expectOnlyFailure(run, c.check, c.reason);
    }
}

// GVerb from swh-lv2, named by its URI: at 192 kHz a large room (the random
// values the processing check left from 96 kHz) makes it read outside its
// delay lines, and its right channel changes when its left output shares the
// input's buffer.
TEST(FxhostValidate, ReportsTheFaultsOfAThirdPartyLv2Plugin)
{
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const CommandResult run =
        runFxhost("validate http://plugin.org.uk/swh-plugins/gverb",
                  "ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + ":symbolize=0'");
    expectReport(run, 2);
    EXPECT_EQ(lineOf(run, "processing").rfind("FAIL processing: crashed (SIG", 0), 0u) << run.out;
    EXPECT_NE(lineOf(run, "processing").find("in process at 192000 Hz"), std::string::npos)
        << run.out;
    EXPECT_EQ(lineOf(run, "ports").rfind("FAIL ports: with its outputs on its inputs' buffers", 0),
              0u)
        << run.out;
    // The checks after the crash ran in fresh processes.
    for (const char* check : {"load", "bad-input", "state", "audio-path", "lifecycle", "features"})
        EXPECT_EQ(lineOf(run, check).rfind("PASS", 0), 0u) << check << "\n" << run.out;
}

TEST(FxhostValidate, SurvivesAThirdPartyPluginThatCrashes)
{
    const std::string plugin = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
    // The plug-in's crashes need no stack traces from the sanitizer.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const CommandResult run =
        runFxhost("validate " + plugin + " --strictness 1",
                  "ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + ":symbolize=0'");
    ASSERT_EQ(run.status, 1) << run.out << run.err;
    const std::string dispatcher = lineOf(run, "dispatcher");
    EXPECT_EQ(dispatcher.rfind("FAIL dispatcher: crashed (SIG", 0), 0u) << run.out;
    // It went on after the crashes, and the other checks ran.
    EXPECT_EQ(lineOf(run, "processing").rfind("PASS", 0), 0u) << run.out;
    EXPECT_NE(lines(run.out).back().find(plugin + ": "), std::string::npos) << run.out;
}

TEST(FxhostValidate, Refusals)
{
    const struct
    {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"validate", 2, "validate needs a plug-in"},
        {"validate a.so b.so", 2, "takes one plug-in"},
        {"validate a.so --strictness 0", 2, "--strictness wants a level from 1 to 10"},
        {"validate a.so --strictness 11", 2, "--strictness wants a level from 1 to 10"},
        {"validate a.so --strictness", 2, "--strictness wants a level from 1 to 10"},
        {"validate a.so --fast", 2, "unknown option '--fast'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        expectRefusal(runFxhost(c.args), c.status, c.message);
    }
    // A plug-in that does not load fails the first check; the others cannot run.
    const CommandResult missing = runFxhost("validate /nonexistent/x.so");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(lines(missing.out).front(), "FAIL load: '/nonexistent/x.so' does not exist");
    EXPECT_EQ(lineOf(missing, "processing"), "SKIP processing: the plug-in did not load");
}

} // namespace
