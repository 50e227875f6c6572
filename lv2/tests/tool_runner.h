// Runs the programs the LV2 tests drive (Debian's LV2 tools, jalv, JACK's
// clients, fxhost) and finds the built bundles.
#pragma once

#include <string>
#include <vector>

namespace lv2test
{

struct Outcome
{
    int status = -1; // exit status, or -1 when it did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

// Runs argv with extra VAR=value entries added to the environment; waits.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// A program left running until stop() or the end of the object.
class Background
{
public:
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running() const;
    // SIGTERM, then SIGKILL after two seconds; answers the output so far.
    std::string stop();
    // Once it ended: its exit status, or -1 when it did not exit normally
    // (killed, or not yet ended).
    int exitStatus() const { return status_; }

private:
    // Takes the ended process's status; false while it runs (only with
    // WNOHANG in options).
    bool reaped(int options) const;

    int pid_ = -1;
    std::string log_;
    mutable bool ended_ = false;
    mutable int status_ = -1;
};

// A JACK server on the dummy driver (no sound card), under a name of its
// own, from construction until stop() or the end of the object. Its clients
// find it through env(): the entries the server was started with, and its
// name.
class JackServer
{
public:
    explicit JackServer(const std::vector<std::string>& extraEnv = {});
    // Whether a client could list its ports.
    bool up() const { return up_; }
    const std::vector<std::string>& env() const { return env_; }
    std::string stop() { return server_.stop(); }

private:
    std::string name_;
    std::vector<std::string> env_;
    Background server_;
    bool up_ = false;
};

// Connects two JACK ports, trying for ten seconds: a client's ports are
// listed once registered and can be connected once it is active, a moment
// later. Answers the last try.
Outcome connectPorts(const std::string& from, const std::string& to,
                     const std::vector<std::string>& env);

// Environment entries that let a program we did not build load a plug-in
// built with the sanitizers (their runtime preloaded), and LV2_PATH.
std::vector<std::string> foreignEnvironment();

std::string bundleDir(); // build/bundles
std::string binDir();    // build/bin
// The LV2 bundles this build made ("Grizzbox2", ...).
std::vector<std::string> builtBundles();
bool built(const std::string& name);
std::string uriOf(const std::string& name);

// A fresh folder for one test's files.
std::string scratchFolder(const std::string& name);

} // namespace lv2test
