// A VST 2 host this project did not write (Ardour's plug-in scanner, from
// Debian's packages) loads each of our VST 2 plug-ins and describes it: the
// ones built into build/bundles, and the ones `cmake --install` puts where
// hosts look. The Debian package holds the same files.
#include "vst_test_host.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace
{

struct ScanResult
{
    std::string cache; // the written cache file's text, empty if none
    std::string log;
    bool exited = false;
    int exitCode = -1;
    bool stopped = false; // still running at the deadline, so stopped here
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string findCache(const fs::path& home)
{
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home, ec))
    {
        if (entry.path().extension() != ".v2i")
            continue;
        const std::string text = readFile(entry.path());
        if (text.find("</VST2Cache>") != std::string::npos)
            return text;
    }
    return {};
}

// Runs the scanner on the plug-in with its home and cache in home. Under the
// sanitizers the plug-in needs their runtime preloaded, and with it the
// scanner can hang in another library's exit handler after it has written
// its cache: once the cache is complete the scanner gets a few seconds to
// exit before it is stopped.
ScanResult scan(const std::string& scanner, const std::string& plugin, const fs::path& home)
{
    std::vector<std::string> env = {
        "LD_LIBRARY_PATH=" + fs::path(scanner).parent_path().string(),
        "HOME=" + home.string(),
        "XDG_CACHE_HOME=" + home.string(),
        "PATH=/usr/bin:/bin",
    };
    if (const char* runtime = std::getenv("FX_SANITIZER_RUNTIME"); runtime && *runtime)
    {
        env.push_back(std::string("LD_PRELOAD=") + runtime);
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = scanner, flag = "-f", target = plugin;
    char* argv[] = {program.data(), flag.data(), target.data(), nullptr};
    const std::string logPath = (home / "scanner.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    ScanResult result;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, scanner.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        result.log = "cannot start " + scanner;
        return result;
    }

    using namespace std::chrono;
    const auto start = steady_clock::now();
    steady_clock::time_point cacheSeen{};
    for (;;)
    {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
        {
            result.exited = WIFEXITED(status);
            result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
            break;
        }
        const auto now = steady_clock::now();
        if (cacheSeen == steady_clock::time_point{} && !findCache(home).empty())
            cacheSeen = now;
        const bool graceOver = cacheSeen != steady_clock::time_point{} && now - cacheSeen > 5s;
        if (graceOver || now - start > 120s)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.stopped = true;
            break;
        }
        std::this_thread::sleep_for(50ms);
    }
    result.cache = findCache(home);
    result.log = readFile(logPath);
    return result;
}

// The output of a shell command, and its status.
int runShell(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    return pclose(pipe);
}

std::string makeTempFolder(const char* stem)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

// The attributes of the first element named tag.
std::map<std::string, std::string> attributes(const std::string& xml, const std::string& tag)
{
    std::map<std::string, std::string> found;
    const size_t open = xml.find("<" + tag + " ");
    if (open == std::string::npos)
        return found;
    const size_t close = xml.find('>', open);
    const std::string element = xml.substr(open, close - open);
    size_t at = tag.size() + 1;
    for (;;)
    {
        const size_t eq = element.find("=\"", at);
        if (eq == std::string::npos)
            break;
        const size_t nameStart = element.rfind(' ', eq) + 1;
        const size_t valueEnd = element.find('"', eq + 2);
        found[element.substr(nameStart, eq - nameStart)] =
            element.substr(eq + 2, valueEnd - eq - 2);
        at = valueEnd + 1;
    }
    return found;
}

struct Described
{
    const char* bundle;
    VstInt32 id;
    const char* creator;
    const char* category; // GrumboChorus declares none
};

const Described kPlugins[] = {
    {"Grizzbox2", fourCharCode('V', 'K', 'f', '6'), "Velkorsonic, Inc.", "Effect"},
    {"Tirrow", fourCharCode('q', 'T', 'i', 'r'), "Quorlin-Audio", "Effect"},
    {"GrumboChorus", fourCharCode('q', 'G', 'r', 'c'), "Quorlin", "Unknown"},
};

std::string scanner()
{
    const char* path = std::getenv("FX_ARDOUR_VST_SCANNER");
    EXPECT_TRUE(path && *path && fs::exists(path))
        << "Ardour's VST scanner is missing: scripts/setup.sh installs the ardour package";
    return path ? path : "";
}

// The scanner describes the plug-in at `plugin` as `expected` says.
void expectScannedAs(const std::string& plugin, const Described& expected)
{
    SCOPED_TRACE(plugin);
    ASSERT_TRUE(fs::exists(plugin));
    const std::string home = makeTempFolder("vst-scan");
    ASSERT_FALSE(home.empty());
    const ScanResult result = scan(scanner(), plugin, home);
    fs::remove_all(home);
    ASSERT_FALSE(result.cache.empty()) << "no cache written; scanner said:\n" << result.log;
    // A scanner that ends on a signal of its own crashed, perhaps in the
    // plug-in's close after the cache was written.
    EXPECT_TRUE(result.exited || result.stopped) << "the scanner crashed:\n" << result.log;
    if (result.exited)
    {
        EXPECT_EQ(result.exitCode, 0) << result.log;
    }

    const auto info = attributes(result.cache, "VST2Info");
    ASSERT_FALSE(info.empty()) << result.cache;
    EXPECT_EQ(info.at("name"), expected.bundle);
    EXPECT_EQ(info.at("n_inputs"), "2");
    EXPECT_EQ(info.at("n_outputs"), "2");
    EXPECT_EQ(info.at("id"), std::to_string(expected.id));
    EXPECT_EQ(info.at("creator"), expected.creator);
    EXPECT_EQ(info.at("category"), expected.category);
    EXPECT_EQ(info.at("can_process_replace"), "1");
    EXPECT_EQ(info.at("has_editor"), "1");
}

} // namespace

TEST(VstPluginsInAThirdPartyHost, ArdourScannerReadsEachBundle)
{
    for (const Described& plugin : kPlugins)
        expectScannedAs(vst_test::bundlePath(plugin.bundle), plugin);
}

// An install into a fresh prefix holds every bundle whole (a plug-in finds
// its pictures in its bundle) with the plug-ins under lib/vst, where the
// scanner finds them, and fxhost in bin.
TEST(VstPluginsInAThirdPartyHost, InstalledWhereHostsLook)
{
    const std::string prefix = makeTempFolder("fx-install");
    ASSERT_FALSE(prefix.empty());
    std::string output;
    ASSERT_EQ(runShell("\"" + std::string(std::getenv("FX_CMAKE")) + "\" --install \"" +
                           std::getenv("FX_BUILD_DIR") + "\" --prefix \"" + prefix + "\"",
                       output),
              0)
        << output;
    const fs::path root = prefix;
    EXPECT_TRUE(fs::exists(root / "bin/fxhost"));
    for (const char* component : {"Tirrow", "GrumboChorus"})
    {
        const fs::path contents =
            root / "lib/au" / (std::string(component) + ".component/Contents");
        EXPECT_TRUE(fs::exists(contents / "Info.plist")) << component;
        EXPECT_TRUE(fs::exists(contents / "x86_64-linux" / (std::string(component) + ".so")))
            << component;
    }
    for (const Described& plugin : kPlugins)
    {
        const std::string name = plugin.bundle;
        const fs::path contents = root / "lib/vst" / (name + ".vst/Contents");
        EXPECT_FALSE(fs::is_empty(contents / "Resources")) << name << " without its pictures";
        expectScannedAs((contents / "x86_64-linux" / (name + ".so")).string(), plugin);
    }
    fs::remove_all(root);
}

// `cpack -G DEB` packs the same install under /usr, the LV2 bundles too.
TEST(VstPluginsInAThirdPartyHost, DebianPackageHoldsTheInstall)
{
    const std::string folder = makeTempFolder("fx-deb");
    ASSERT_FALSE(folder.empty());
    const std::string build = std::getenv("FX_BUILD_DIR");
    std::string output;
    ASSERT_EQ(runShell("cd \"" + build + "\" && \"" + std::getenv("FX_CPACK") + "\" -G DEB -B \"" +
                           folder + "\"",
                       output),
              0)
        << output;
    std::string package;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".deb")
            package = entry.path().string();
    ASSERT_FALSE(package.empty()) << output;
    ASSERT_EQ(runShell("dpkg-deb -c \"" + package + "\"", output), 0) << output;
    std::vector<std::string> expected = {"./usr/bin/fxhost",
                                         "./usr/lib/au/Tirrow.component/Contents/Info.plist",
                                         "./usr/lib/au/GrumboChorus.component/Contents/Info.plist"};
    for (const Described& plugin : kPlugins)
    {
        const std::string name = plugin.bundle;
        expected.push_back("./usr/lib/vst/" + name + ".vst/Contents/x86_64-linux/" + name + ".so");
        expected.push_back("./usr/lib/lv2/" + name + ".lv2/manifest.ttl");
        expected.push_back("./usr/lib/lv2/" + name + ".lv2/Contents/x86_64-linux/" + name + ".so");
    }
    for (const std::string& file : expected)
        EXPECT_NE(output.find(" " + file + "\n"), std::string::npos) << file << " in\n" << output;
    ASSERT_EQ(runShell("dpkg-deb -f \"" + package + "\" Package Version", output), 0);
    EXPECT_NE(output.find("Package: effect-family"), std::string::npos) << output;
    fs::remove_all(folder);
}
