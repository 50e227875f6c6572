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

private:
    int pid_ = -1;
    std::string log_;
};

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
