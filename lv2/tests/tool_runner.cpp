/*
 * Starts the programs the tests drive with posix_spawnp, each in its own process group, with stdin
 * from /dev/null and stdout and stderr sent to temporary files. run() waits for the program, then
 * reads and deletes both files. Background leaves the program running until stop() signals its
 * group, reaps it and returns the output. JackServer starts a uniquely named jackd through
 * Background and puts that name into env(), so every later run() or Background given env() reaches
 * that server. The remaining functions read build locations and the bundle list from environment
 * variables, and make per-process temporary folders.
 */
#include "tool_runner.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace lv2test
{

namespace
{

// Copies the inherited environment, dropping each entry whose name (the text before the first '=')
// is also set in extra, then appends extra so that extra wins. For example, an inherited
// LV2_PATH=/usr/lib/lv2 with an extra LV2_PATH=build/bundles leaves only the latter. Duplicates
// inside extra are all kept.
std::vector<std::string> environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced =
            std::any_of(extra.begin(), extra.end(),
                        [&](const std::string& x) { return x.substr(0, x.find('=')) == name; });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Builds the NULL-terminated char* array that posix_spawnp wants. The pointers stay valid only
// while strings is alive and unchanged.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the child's pid, or -1 when posix_spawnp reports an error. The out and err files are
// created or truncated with mode 0644.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& out, const std::string& err)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = environment(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so that stop() reaches the children too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // Both pointer arrays are temporaries that live until the end of this full expression, so they
    // outlast the posix_spawnp call that reads them.
    const int failed = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes,
                                    pointers(args).data(), pointers(envs).data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

// The pid keeps names apart between processes and the counter keeps them apart between calls. For
// example, pid 4242's third call with ".err" gives lv2test-4242-3.err in the temporary directory.
std::string logName(const char* kind)
{
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            ("lv2test-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + kind))
        .string();
}

} // namespace

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    const std::string out = logName(".out");
    const std::string err = logName(".err");
    Outcome outcome;
    const int pid = spawn(argv, env, out, err);
    if (pid > 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // The status stays -1 when spawning failed or the child ended by a signal.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Both files are read before they are removed; a file that cannot be opened reads as empty.
    outcome.out = readFile(out);
    outcome.err = readFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    : log_(logName(".log"))
{
    // stderr goes to a second file beside the log, and stop() reads and removes both. A failed
    // spawn leaves pid_ at -1, so running() is false and stop() answers empty.
    pid_ = spawn(argv, env, log_, log_ + ".err");
}

bool Background::reaped(int options) const
{
    // A pid can be waited for only once, so the result is cached in the mutable members and later
    // calls return at once.
    if (ended_)
        return true;
    int status = 0;
    const pid_t waited = waitpid(pid_, &status, options);
    if (waited == 0)
        return false;
    // A process that cannot be waited for is no longer ours to stop.
    ended_ = true;
    status_ = waited == pid_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool Background::running() const
{
    return pid_ > 0 && !reaped(WNOHANG);
}

std::string Background::stop()
{
    if (pid_ <= 0)
        return {};
    kill(-pid_, SIGTERM);
    // After SIGTERM the group is polled every 20 ms for two seconds; only then come SIGKILL and a
    // blocking wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!reaped(WNOHANG))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(-pid_, SIGKILL);
            reaped(0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Clearing pid_ makes a second stop(), such as the destructor's after an explicit call, answer
    // empty without sending any signal.
    pid_ = -1;
    const std::string text = readFile(log_) + readFile(log_ + ".err");
    std::remove(log_.c_str());
    std::remove((log_ + ".err").c_str());
    return text;
}

namespace
{

// Unique per process and per server, so concurrent test processes never share a JACK server.
std::string newServerName()
{
    static int servers = 0;
    return "fxtest" + std::to_string(getpid()) + "-" + std::to_string(++servers);
}

std::vector<std::string> serverEnvironment(std::vector<std::string> env, const std::string& name)
{
    // Clients choose their server through JACK_DEFAULT_SERVER. These entries override any
    // inherited ones through environment().
    env.push_back("JACK_DEFAULT_SERVER=" + name);
    env.push_back("JACK_NO_AUDIO_RESERVATION=1");
    return env;
}

} // namespace

// name_, env_ and server_ are initialised in their declared order, so jackd starts with env_
// already holding its own name.
JackServer::JackServer(const std::vector<std::string>& extraEnv)
    : name_(newServerName()), env_(serverEnvironment(extraEnv, name_)),
      server_({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", "44100", "-p", "256"},
              env_)
{
    // Up once a client can list its ports.
    for (int i = 0; i < 100 && !up_; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Polls up to 100 times at 100 ms, about ten seconds. The server counts as up once
        // jack_lsp lists the dummy driver's playback port.
        up_ = run({"jack_lsp"}, env_).out.find("system:playback_1") != std::string::npos;
    }
}

Outcome connectPorts(const std::string& from, const std::string& to,
                     const std::vector<std::string>& env)
{
    Outcome connected;
    for (int i = 0; i < 50; ++i)
    {
        connected = run({"jack_connect", from, to}, env);
        if (connected.status == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return connected;
}

std::vector<std::string> foreignEnvironment()
{
    std::vector<std::string> env = {"LV2_PATH=" + bundleDir()};
    // The preload is added only when FX_SANITIZER_RUNTIME is set and non-empty.
    if (const char* runtime = std::getenv("FX_SANITIZER_RUNTIME"); runtime && *runtime)
    {
        env.push_back(std::string("LD_PRELOAD=") + runtime);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    return env;
}

std::string bundleDir()
{
    const char* dir = std::getenv("FX_BUNDLE_DIR");
    // When the variable is unset, these defaults are relative to the working directory.
    return dir ? dir : "build/bundles";
}

std::string binDir()
{
    const char* dir = std::getenv("FX_BIN_DIR");
    return dir ? dir : "build/bin";
}

std::vector<std::string> builtBundles()
{
    std::vector<std::string> names;
    // The list is comma-separated and empty items are skipped: "A,,B," gives A and B, and an unset
    // variable gives an empty list.
    std::stringstream list(std::getenv("FX_LV2_BUNDLES") ? std::getenv("FX_LV2_BUNDLES") : "");
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

bool built(const std::string& name)
{
    const auto names = builtBundles();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string uriOf(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name is lower-cased onto a fixed prefix, so Grizzbox2's URI ends in grizzbox2.
    return "https://quorlin.example/plugins/" + lower;
}

std::string scratchFolder(const std::string& name)
{
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lv2test-" + name + "-" + std::to_string(getpid()));
    // Clears whatever an earlier call with the same name and pid left, so each test starts empty.
    // create_directories throws if the folder cannot be made.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

} // namespace lv2test
