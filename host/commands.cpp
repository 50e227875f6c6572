/*
 * Holds the fixed table of subcommands, in the order help lists them, and the two error reporters
 * every subcommand uses. commands() hands the table out as a span over static storage, so the span
 * stays valid for the whole run. usageError and failure print the same one-line message and differ
 * only in the exit status they answer.
 */
#include "commands.h"

#include <cstdio>

namespace fxhost
{

namespace
{

// Each entry pairs a name with its synopsis, one-line summary and entry function; the help entry's
// run is null, so code that dispatches through the table must not call it.
constexpr Command kCommands[] = {
    {"info", "PATH",
     "show a plug-in's identity, channels, programs or presets and parameters (a VST 2 .so or "
     ".vst bundle, a .component bundle, or an LV2 .lv2 bundle or plug-in URI)",
     runInfo},
    {"render",
     "PATH [-i IN] -o OUT [--set INDEX=VALUE]... [--program N] [--block N] [--rate HZ] "
     "[--seconds S] [--cc CONTROLLER=VALUE@SECONDS]... [--state-in FILE.aupreset] "
     "[--state-out FILE.aupreset]",
     "process an audio file (or the built-in test signal) through the plug-in into OUT "
     "(.wav, .flac, .aiff); --cc for .component and LV2 plug-ins, the state options for "
     ".component bundles",
     runRender},
    {"bench", "PATH [--block N] [--seconds S] [--set INDEX=VALUE]... [--program N] [--label LABEL]",
     "time the plug-in (VST 2, .component, LV2, or a LADSPA library with --label) on the test "
     "signal: ns per stereo frame and real-time factor",
     runBench},
    {"screenshot", "PATH -o OUT.png [--set INDEX=VALUE]... [--program N] [--idle MS]",
     "open a plug-in's editor (VST 2, .component or LV2) in a window on DISPLAY (or on a "
     "private Xvfb when there is none), idle it for MS milliseconds (default 300) and write the "
     "window to OUT.png",
     runScreenshot},
    {"gui", "PATH [--set INDEX=VALUE]... [--program N]",
     "show a plug-in's editor in a window on DISPLAY until the window is closed or Ctrl-C "
     "(for LV2, the UI's port writes are printed)",
     runGui},
    {"validate", "PATH [--strictness 1..10]",
     "put a plug-in (VST 2 or .component) through what careless hosts and hostile input do: "
     "one PASS, FAIL or SKIP line per check and a summary; status 0 only when none fails",
     runValidate},
    {"help", "", "show this help", nullptr},
};

} // namespace

std::span<const Command> commands()
{
    // The array converts to a span covering all seven entries.
    return kCommands;
}

int usageError(std::string_view message)
{
    // %.*s with an explicit size prints a string_view, which need not end in a null character.
    std::fprintf(stderr, "fxhost: %.*s\n", static_cast<int>(message.size()), message.data());
    // Status 2, for a wrong command line.
    return kExitUsage;
}

int failure(std::string_view message)
{
    std::fprintf(stderr, "fxhost: %.*s\n", static_cast<int>(message.size()), message.data());
    // Status 1, for work that itself failed.
    return kExitFailure;
}

} // namespace fxhost
