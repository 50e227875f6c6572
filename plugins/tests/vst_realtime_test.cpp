// The audio thread's side of each VST 2 plug-in (processReplacing, MIDI
// events, and setParameter as hosts call it between blocks) allocates nothing
// and makes no system call, so it takes no contended lock and does no I/O
// either, also while the editor is open and follows every parameter change.
#include "fxwindowtest/font_cache_cleanup.h"
#include "vst_test_host.h"

#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest uses as names.
#include "XHostWindow.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VST_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VST_TEST_ASAN 1
#endif

using vst_test::EventList;
using vst_test::Pins;
using vst_test::Plugin;

// Counting every heap allocation in the process, the plug-in's included.
namespace
{
std::atomic<bool> gWatching{false};
std::atomic<long> gAllocations{0};

void countAllocation()
{
    if (gWatching.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#ifdef VST_TEST_ASAN
#include <sanitizer/allocator_interface.h>

namespace
{
void mallocHook(const volatile void*, size_t)
{
    countAllocation();
}
void freeHook(const volatile void*) {}

// The sanitizer's allocator serves malloc and operator new alike.
void installCounter()
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
    ASSERT_TRUE(installed);
}
} // namespace
#else
// Without the sanitizer the C library's allocation functions are replaced by
// counting ones; operator new of the C++ library allocates through them.
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t n)
    {
        countAllocation();
        return __libc_malloc(n);
    }
    void* calloc(size_t n, size_t size)
    {
        countAllocation();
        return __libc_calloc(n, size);
    }
    void* realloc(void* p, size_t n)
    {
        countAllocation();
        return __libc_realloc(p, n);
    }
    void* memalign(size_t alignment, size_t n)
    {
        countAllocation();
        return __libc_memalign(alignment, n);
    }
    void* aligned_alloc(size_t alignment, size_t n)
    {
        countAllocation();
        return __libc_memalign(alignment, n);
    }
    int posix_memalign(void** p, size_t alignment, size_t n)
    {
        countAllocation();
        *p = __libc_memalign(alignment, n);
        return *p ? 0 : 12; // ENOMEM
    }
}

namespace
{
void installCounter() {}
} // namespace
#endif

namespace
{

std::vector<float> sine(double frequency, double amplitude, int frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] =
            static_cast<float>(amplitude * std::sin(2.0 * M_PI * frequency * i / 44100.0));
    return samples;
}

// Many blocks of odd and usual sizes, with every parameter moved between
// blocks the way automation does (switches included), and, for a plug-in
// that takes MIDI, control changes at frames inside the blocks. The buffers
// and the event list are made up front, as a host does.
class Session
{
public:
    Session()
        : inL(sine(220.0, 0.7, kMaxBlock)), inR(sine(330.0, 0.2, kMaxBlock)), outL(kMaxBlock),
          outR(kMaxBlock)
    {
        for (int i = 0; i < 8; ++i)
            events.controlChange(i * 9, 50 + i, (i * 37) % 128);
        list = events.list();
    }

    // false if the output went non-finite or silent.
    bool run(Plugin& plugin, int blocks)
    {
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        static constexpr VstInt32 kSizes[] = {512, 1, 17, 511, 1024, 64};
        AEffect* e = plugin.record();
        const VstInt32 params = e->numParams;
        double energy = 0.0;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            const float position = static_cast<float>(b % 101) / 100.0f;
            e->setParameter(e, b % params, position);
            e->setParameter(e, (b + 1) % params, 1.0f - position);
            (void)e->getParameter(e, b % params);
            if (b % 7 == 0)
                e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
            const VstInt32 frames = kSizes[b % 6];
            e->processReplacing(e, inputs, outputs, frames);
            for (size_t i = 0; i < static_cast<size_t>(frames); ++i)
            {
                finite = finite && std::isfinite(outL[i]) && std::isfinite(outR[i]);
                energy += static_cast<double>(outL[i]) * outL[i];
            }
        }
        return finite && energy > 0.0;
    }

private:
    static constexpr int kMaxBlock = 1024;
    std::vector<float> inL, inR, outL, outR;
    EventList events;
    VstEvents* list = nullptr;
};

const char* const kBundles[] = {"Grizzbox2", "Tirrow", "GrumboChorus"};

// The host window the editors open in.
constexpr int kHostWidth = 320;
constexpr int kHostHeight = 260;

// Allows exit and exit_group; any other system call kills the process.
bool forbidSystemCalls()
{
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Opens the editor and lets it draw, so that parameter changes reach live
// controls.
bool openEditor(Plugin& plugin, const XHostWindow& host)
{
    if (plugin.dispatch(effEditOpen, 0, 0, host.handle()) != 1)
        return false;
    for (int i = 0; i < 10; ++i)
    {
        plugin.dispatch(effEditIdle);
        usleep(10000);
    }
    return true;
}

// Runs body in a child process under forbidSystemCalls; the child's wait
// status. With withEditor the editor is open in a window of the child's own
// before the filter is armed.
template <typename Body> int statusOfChild(const char* bundle, Body body, bool withEditor = false)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
    {
        Plugin plugin(bundle);
        Session session;
        // Left open when the child ends: nothing may be closed under the filter.
        auto* host = withEditor ? new XHostWindow(kHostWidth, kHostHeight) : nullptr;
        if (host && (!*host || !openEditor(plugin, *host)))
            syscall(SYS_exit_group, 98);
        const bool armed = forbidSystemCalls();
        const int code = armed ? body(plugin, session) : 99;
        syscall(SYS_exit_group, code);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return status;
}

std::string describe(int status)
{
    if (WIFEXITED(status))
        return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

TEST(VstRealTime, ProcessingAndParameterChangesAllocateNothing)
{
    installCounter();
    for (const char* bundle : kBundles)
        for (const Pins pins : {Pins{true, true}, Pins{false, true}, Pins{true, false}})
        {
            SCOPED_TRACE(bundle);
            Plugin plugin(bundle, pins);
            Session session;
            gAllocations = 0;
            gWatching = true;
            const bool sound = session.run(plugin, 3000);
            gWatching = false;
            EXPECT_TRUE(sound);
            EXPECT_EQ(gAllocations.load(), 0);
        }

    // The counter itself sees an allocation (through a pointer the compiler
    // cannot see through, so that the call stays).
    void* (*volatile allocate)(size_t) = std::malloc;
    gAllocations = 0;
    gWatching = true;
    void* p = allocate(24);
    gWatching = false;
    std::free(p);
    EXPECT_EQ(gAllocations.load(), 1);
}

TEST(VstRealTime, ParameterChangesReachAnOpenEditorWithoutAllocating)
{
    installCounter();
    const XHostWindow host(kHostWidth, kHostHeight);
    ASSERT_TRUE(host) << "this test needs an X server (DISPLAY)";
    for (const char* bundle : kBundles)
    {
        SCOPED_TRACE(bundle);
        Plugin plugin(bundle);
        ASSERT_TRUE(openEditor(plugin, host));
        Session session;
        gAllocations = 0;
        gWatching = true;
        const bool sound = session.run(plugin, 3000);
        gWatching = false;
        EXPECT_TRUE(sound);
        EXPECT_EQ(gAllocations.load(), 0);
        plugin.dispatch(effEditClose);
    }
}

TEST(VstRealTime, ProcessingAndParameterChangesMakeNoSystemCall)
{
    for (const char* bundle : kBundles)
        for (const bool withEditor : {false, true})
        {
            SCOPED_TRACE(std::string(bundle) + (withEditor ? ", editor open" : ", editor closed"));
            const int status = statusOfChild(
                bundle,
                [](Plugin& plugin, Session& session) { return session.run(plugin, 3000) ? 0 : 3; },
                withEditor);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
        }

    // The filter is live: a single getpid kills the child.
    const int control =
        statusOfChild("Grizzbox2", [](Plugin&, Session&)
                      { return static_cast<int>(syscall(SYS_getpid)) > 0 ? 0 : 4; });
    EXPECT_TRUE(WIFSIGNALED(control) && WTERMSIG(control) == SIGSYS) << describe(control);
}
