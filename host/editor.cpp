// fxhost screenshot PATH -o OUT.png [--set INDEX=VALUE]... [--program N] [--idle MS]
// fxhost gui PATH [--set INDEX=VALUE]... [--program N]
//
// Both open a plug-in's editor in a top-level X11 window and run it in one
// loop for every format. A VST 2 editor and an LV2 UI are idled every 20 ms
// and handle their own window's events. An Audio Unit's editor is its view
// component, built in the window through the Carbon stand-in: the loop runs
// the stand-in's event loop, which brings the view its events and its timer.
// screenshot runs the editor for a while and writes the window's pixels to a
// PNG file; gui shows it until the window is closed or Ctrl-C.
#include "arguments.h"
#include "au_plugin.h"
#include "commands.h"
#include "lv2_plugin.h"
#include "view_host.h"
#include "vst_plugin.h"
#include "xdisplay.h"

#include "fxwindow/window.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Carbon/Carbon.h>
#include <Carbon/QDRect.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <time.h>
#include <utility>
#include <vector>

namespace fxhost
{

namespace
{

constexpr int kIdleIntervalMs = 20;
constexpr long kDefaultIdleMs = 300;
constexpr long kMaxIdleMs = 60000;
// The window size for an editor that tells its size only once it is open.
constexpr int kFallbackWidth = 640;
constexpr int kFallbackHeight = 480;

struct EditorOptions
{
    std::string plugin;
    std::string output; // screenshot only
    std::vector<std::pair<long, float>> settings;
    std::optional<long> program;
    long idleMs = kDefaultIdleMs; // screenshot only
};

bool hasPngExtension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

std::optional<std::string> parse(std::string_view command, std::span<char* const> args,
                                 EditorOptions& options)
{
    const bool screenshot = command == "screenshot";
    const std::string name(command);
    ArgumentReader reader(args);
    while (!reader.done())
    {
        const std::string_view arg = reader.take();
        if (!arg.starts_with("-") || arg == "-")
        {
            if (!options.plugin.empty())
                return name + " takes one plug-in; unexpected '" + std::string(arg) + "'";
            options.plugin = arg;
            continue;
        }
        const bool known = arg == "--set" || arg == "--program" ||
                           (screenshot && (arg == "-o" || arg == "--idle"));
        if (!known)
            return name + ": unknown option '" + std::string(arg) + "'";
        const auto value = reader.value();
        if (!value)
            return name + ": " + std::string(arg) + " needs a value";
        const std::string text(*value);
        if (arg == "-o")
        {
            options.output = text;
        }
        else if (arg == "--set")
        {
            std::pair<long, float> setting;
            if (auto mistake = parseSetting(name, text, setting))
                return mistake;
            if (setting.second < 0.0f || setting.second > 1.0f)
                return name + ": --set " + text + ": values run from 0 to 1";
            options.settings.push_back(setting);
        }
        else if (arg == "--program")
        {
            long program = 0;
            if (auto mistake = parseProgram(name, text, program))
                return mistake;
            options.program = program;
        }
        else if (arg == "--idle")
        {
            const auto ms = parseInteger(text);
            if (!ms || *ms < 0 || *ms > kMaxIdleMs)
                return name + ": --idle wants milliseconds from 0 to " +
                       std::to_string(kMaxIdleMs) + "; got '" + text + "'";
            options.idleMs = *ms;
        }
    }
    if (options.plugin.empty())
        return name + " needs a plug-in";
    if (screenshot && options.output.empty())
        return "screenshot needs -o OUT.png";
    if (screenshot && !hasPngExtension(options.output))
        return "screenshot writes PNG pictures: the name must end in .png; got '" + options.output +
               "'";
    return std::nullopt;
}

// The editor's size as it reports it, or nothing when it has none yet.
std::optional<std::pair<int, int>> editorSize(VstPlugin& plugin)
{
    ERect* rect = nullptr;
    if (!plugin.dispatch(effEditGetRect, 0, 0, &rect) || !rect)
        return std::nullopt;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return std::make_pair(width, height);
}

void sleepMs(long milliseconds)
{
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&delay, nullptr);
}

long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

volatile std::sig_atomic_t gInterrupted = 0;

void onInterrupt(int)
{
    gInterrupted = 1;
}

// Runs an open editor in its window, calling idle (the format's idle call)
// every 20 ms and `wait` in between, which lets the editor run for up to the
// milliseconds it is given (without one, screenshot sleeps and gui waits for
// the window's events): for a screenshot for options.idleMs, then writes the
// window's pixels to options.output; for gui until the window is closed or
// Ctrl-C.
int idleEditor(std::string_view command, const EditorOptions& options, EditorWindow& window,
               const std::function<void()>& idle, const std::function<void(long)>& wait = {})
{
    const bool screenshot = command == "screenshot";
    const auto pause = [&](long milliseconds)
    {
        if (wait)
            wait(milliseconds);
        else if (screenshot)
            sleepMs(milliseconds);
        else
            window.waitForEvents(static_cast<int>(milliseconds));
    };
    if (screenshot)
    {
        const long deadline = nowMs() + options.idleMs;
        do
        {
            idle();
            window.processEvents();
            pause(std::min<long>(kIdleIntervalMs, std::max<long>(deadline - nowMs(), 0)));
        } while (nowMs() < deadline);
        // One more idle and a moment for its drawing to reach the server.
        idle();
        pause(kIdleIntervalMs);
        std::string error;
        if (!window.writePng(options.output, error))
            return failure(error);
        return kExitOk;
    }
    long next = nowMs();
    while (!gInterrupted && window.processEvents())
    {
        const long now = nowMs();
        if (now >= next)
        {
            idle();
            next = now + kIdleIntervalMs;
        }
        pause(std::max<long>(next - nowMs(), 0));
    }
    return kExitOk;
}

// Loads the plug-in, checks that it has an editor and applies the program
// and parameter settings. Answers the exit status of a refusal, or nothing.
std::optional<int> loadWithEditor(std::string_view command, const EditorOptions& options,
                                  std::unique_ptr<VstPlugin>& plugin)
{
    std::string error;
    plugin = VstPlugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    if (!(plugin->effect()->flags & effFlagsHasEditor))
        return failure("'" + options.plugin + "' has no editor");
    for (const auto& [index, value] : options.settings)
        if (index >= plugin->numParams())
            return usageError(std::string(command) + ": --set index " + std::to_string(index) +
                              " is out of range (the plug-in has " +
                              std::to_string(plugin->numParams()) + " parameters)");
    if (options.program && *options.program >= plugin->numPrograms())
        return usageError(std::string(command) + ": --program " + std::to_string(*options.program) +
                          " is out of range (the plug-in has " +
                          std::to_string(plugin->numPrograms()) + " programs)");

    plugin->configure(44100.0, 512);
    if (options.program)
    {
        plugin->dispatch(effBeginSetProgram);
        plugin->dispatch(effSetProgram, 0, *options.program);
        plugin->dispatch(effEndSetProgram);
    }
    for (const auto& [index, value] : options.settings)
        plugin->setParameter(static_cast<VstInt32>(index), value);
    return std::nullopt;
}

// The X server (a private one where none runs and the window may be
// offscreen) and the host window of WIDTH x HEIGHT an editor opens in; false,
// with the reason in error, if either cannot be had.
bool openHostWindow(EditorWindow::Kind kind, int width, int height, const std::string& title,
                    std::unique_ptr<XServer>& server, std::unique_ptr<EditorWindow>& window,
                    std::string& error)
{
    server = XServer::connect(kind == EditorWindow::Kind::offscreen, width, height, error);
    if (!server)
        return false;
    window = EditorWindow::create(server->display(), kind, width, height, title, error);
    return window != nullptr;
}

std::string windowTitle(VstPlugin& plugin)
{
    std::string name = plugin.text(effGetEffectName);
    if (name.empty())
        name = plugin.libraryPath();
    return name + " - fxhost";
}

// Shows the editor of a loaded plug-in in a window of `kind` and idles it
// until `keepGoing` says stop; then closes the editor and, for a picture,
// writes the window to options.output first.
int runEditor(std::string_view command, const EditorOptions& options,
              std::unique_ptr<VstPlugin>& plugin, EditorWindow::Kind kind)
{
    const auto before = editorSize(*plugin);
    const int width = before ? before->first : kFallbackWidth;
    const int height = before ? before->second : kFallbackHeight;

    std::string error;
    std::unique_ptr<XServer> server;
    std::unique_ptr<EditorWindow> window;
    if (!openHostWindow(kind, width, height, windowTitle(*plugin), server, window, error))
        return failure(error);

    if (!plugin->dispatch(effEditOpen, 0, 0, window->handle()))
    {
        window.reset();
        plugin.reset();
        return failure("'" + options.plugin + "' did not open its editor");
    }
    // Some editors know their size only once they are open.
    if (const auto after = editorSize(*plugin))
        window->resize(after->first, after->second);

    const int status =
        idleEditor(command, options, *window, [&plugin] { plugin->dispatch(effEditIdle); });

    plugin->dispatch(effEditClose);
    window.reset();
    // The plug-in lets go of the display before a private server stops.
    plugin.reset();
    server->shutDown();
    return status;
}

// ---- Audio Unit views --------------------------------------------------------

// Loads the effect, finds its view component and applies the settings
// (values from 0 to 1 across each parameter's range).
std::optional<int> loadComponentWithView(std::string_view command, const EditorOptions& options,
                                         std::unique_ptr<AuPlugin>& plugin, Component& view)
{
    std::string error;
    plugin = AuPlugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    ComponentDescription description{};
    UInt32 size = sizeof description;
    view = nullptr;
    if (AudioUnitGetProperty(plugin->unit(), kAudioUnitProperty_GetUIComponentList,
                             kAudioUnitScope_Global, 0, &description, &size) == noErr &&
        size >= sizeof description)
        view = FindNextComponent(nullptr, &description);
    if (view == nullptr)
        return failure("'" + options.plugin + "' has no editor");
    if (!plugin->configure(44100.0, 512, 2, error) || !plugin->initialize(error))
        return failure(error);

    const std::string name(command);
    if (options.program)
    {
        const std::vector<AuPreset> presets = plugin->factoryPresets();
        const bool known =
            std::any_of(presets.begin(), presets.end(),
                        [&](const AuPreset& p) { return p.number == *options.program; });
        if (!known)
            return usageError(name + ": --program " + std::to_string(*options.program) +
                              " is out of range (the effect has " + std::to_string(presets.size()) +
                              " factory presets)");
        if (!plugin->selectPreset(static_cast<SInt32>(*options.program), error))
            return failure(error);
    }
    const std::vector<AuParameter> parameters = plugin->parameters();
    for (const auto& [index, value] : options.settings)
    {
        const auto id = static_cast<AudioUnitParameterID>(index);
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [id](const AuParameter& p) { return p.id == id; });
        if (found == parameters.end())
            return usageError(name + ": --set index " + std::to_string(index) +
                              " is out of range (the effect has " +
                              std::to_string(parameters.size()) + " parameters)");
        const float natural =
            found->info.minValue + value * (found->info.maxValue - found->info.minValue);
        if (!plugin->setParameter(id, natural, error))
            return failure(error);
    }
    return std::nullopt;
}

int runView(std::string_view command, const EditorOptions& options,
            std::unique_ptr<AuPlugin>& plugin, Component component, EditorWindow::Kind kind)
{
    std::string error;
    std::unique_ptr<XServer> server;
    std::unique_ptr<EditorWindow> window;
    if (!openHostWindow(kind, kFallbackWidth, kFallbackHeight, plugin->name() + " - fxhost", server,
                        window, error))
        return failure(error);
    auto host = std::make_unique<ViewHost>();
    if (!host->open(*window, plugin->unit(), component, error))
    {
        host.reset();
        window.reset();
        plugin.reset();
        server->shutDown();
        return failure("'" + options.plugin + "': " + error);
    }
    if (const auto size = host->size())
    {
        window->resize(size->first, size->second);
        host->resize(size->first, size->second);
    }

    // The view idles itself from its timer, which fires inside the Carbon
    // event loop along with the view's events.
    const int status = idleEditor(
        command, options, *window, [] {},
        [](long milliseconds) { RunCurrentEventLoop(static_cast<double>(milliseconds) / 1000.0); });

    // The view goes before the effect it edits, and both let go of the
    // display before a private server stops.
    host.reset();
    window.reset();
    plugin.reset();
    server->shutDown();
    // The editor's toolkit found its fonts through fontconfig, which keeps
    // them for the life of the process; hand them back so that a leak check
    // at exit sees only real leaks.
    FcFini();
    return status;
}

// ---- LV2 UIs ---------------------------------------------------------------

// The plug-in's X11 UI in the window, idled every 20 ms. gui prints the port
// writes and gestures that come from the UI, one line each.
int runLv2(std::string_view command, const EditorOptions& options, EditorWindow::Kind kind)
{
    std::string error;
    auto plugin = Lv2Plugin::load(options.plugin, error);
    if (!plugin)
        return failure(error);
    if (!plugin->instantiate(44100.0, 512, error))
        return failure(error);
    const std::string name(command);
    if (options.program && !plugin->applyPreset(static_cast<size_t>(*options.program), error))
        return usageError(name + ": " + error);
    for (const auto& [index, value] : options.settings)
    {
        const size_t i = static_cast<size_t>(index);
        if (i >= plugin->controls().size())
            return usageError(name + ": --set index " + std::to_string(index) +
                              " is out of range (the plug-in has " +
                              std::to_string(plugin->controls().size()) + " controls)");
        // From 0 to 1 across the control's range, as for the other formats.
        const Lv2Control& c = plugin->controls()[i];
        if (!plugin->setControl(i, c.minimum + value * (c.maximum - c.minimum), error))
            return usageError(name + ": " + error);
    }
    plugin->reportWrites = command == "gui";

    std::unique_ptr<XServer> server;
    std::unique_ptr<EditorWindow> window;
    if (!openHostWindow(kind, kFallbackWidth, kFallbackHeight, plugin->name() + " - fxhost", server,
                        window, error))
        return failure(error);
    auto ui = Lv2Ui::open(*plugin, window->handle(), error);
    if (!ui)
    {
        window.reset();
        plugin.reset();
        server->shutDown();
        return failure("'" + options.plugin + "' " + (error == "no UI" ? "has no editor" : error));
    }
    int width = 0, height = 0;
    auto follow = [&]()
    {
        if ((ui->width() != width || ui->height() != height) && ui->width() > 0 && ui->height() > 0)
        {
            width = ui->width();
            height = ui->height();
            window->resize(width, height);
        }
    };
    follow();

    const int status = idleEditor(command, options, *window,
                                  [&]
                                  {
                                      ui->idle();
                                      follow();
                                  });
    ui.reset();
    window.reset();
    plugin.reset();
    server->shutDown();
    FcFini();
    return status;
}

// Ctrl-C and SIGTERM end gui's loop from the start, so that one arriving
// while the editor is still being opened ends it the same way.
class InterruptCatcher
{
public:
    InterruptCatcher()
    {
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        gInterrupted = 0;
        sigaction(SIGINT, &action, &oldInt);
        sigaction(SIGTERM, &action, &oldTerm);
    }
    ~InterruptCatcher()
    {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction oldInt = {};
    struct sigaction oldTerm = {};
};

int runEditorCommand(std::string_view command, std::span<char* const> args)
{
    EditorOptions options;
    if (auto mistake = parse(command, args, options))
        return usageError(*mistake);
    std::optional<InterruptCatcher> catcher;
    if (command == "gui")
        catcher.emplace();
    const EditorWindow::Kind kind =
        command == "screenshot" ? EditorWindow::Kind::offscreen : EditorWindow::Kind::visible;
    if (isLv2Plugin(options.plugin))
        return runLv2(command, options, kind);
    if (isComponentBundle(options.plugin))
    {
        std::unique_ptr<AuPlugin> component;
        Component view = nullptr;
        if (auto refusal = loadComponentWithView(command, options, component, view))
            return *refusal;
        return runView(command, options, component, view, kind);
    }
    std::unique_ptr<VstPlugin> plugin;
    if (auto refusal = loadWithEditor(command, options, plugin))
        return *refusal;
    return runEditor(command, options, plugin, kind);
}

} // namespace

int runScreenshot(std::span<char* const> args)
{
    return runEditorCommand("screenshot", args);
}

int runGui(std::span<char* const> args)
{
    return runEditorCommand("gui", args);
}

} // namespace fxhost
