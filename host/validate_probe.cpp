// What a plug-in does on the audio thread, counted while a check arms the
// probe around its process calls: every allocation, and every call of the C
// library that reaches the system or waits (file and console I/O, sleeping,
// locks). The counting is this thread's alone, so the host's other threads
// (an automation thread, the Component Manager's registry) are not counted.
//
// The C library's functions are replaced by forwarding ones in fxhost, which
// exports them, so that the plug-ins it loads bind to them. Allocations are
// seen through the sanitizer's allocation hooks in a sanitized build, and
// otherwise by replacing malloc and its relatives over glibc's own entry
// points.
#include "validate.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

// A sanitizer brings its own allocator, which must stay the one in use: its
// allocation hooks count instead.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define FXHOST_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FXHOST_SANITIZER_ALLOCATOR 1
#endif

#if FXHOST_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace
{

// Read inside malloc: static TLS, set up before any code of the process runs.
__attribute__((tls_model("initial-exec"))) thread_local bool tArmed = false;
std::atomic<long> gAllocations{0};
std::atomic<long> gSystemCalls{0};
std::atomic<const char*> gFirstSystemCall{nullptr};

inline void noteAllocation()
{
    if (tArmed)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void noteSystemCall(const char* name)
{
    if (!tArmed)
        return;
    gSystemCalls.fetch_add(1, std::memory_order_relaxed);
    const char* none = nullptr;
    gFirstSystemCall.compare_exchange_strong(none, name);
}

// The C library's own function, looked up once. No function-local static:
// its guard could take the very lock being replaced.
template <typename Function> Function next(std::atomic<void*>& slot, const char* name)
{
    void* found = slot.load(std::memory_order_acquire);
    if (found == nullptr)
    {
        found = dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}

#if FXHOST_SANITIZER_ALLOCATOR
void onAllocate(const volatile void*, size_t)
{
    noteAllocation();
}
void onRelease(const volatile void*) {}

const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocate, onRelease);
#endif

} // namespace

#if !FXHOST_SANITIZER_ALLOCATOR
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);

    __attribute__((visibility("default"))) void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }
    __attribute__((visibility("default"))) void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }
    __attribute__((visibility("default"))) void* realloc(void* old, size_t size)
    {
        noteAllocation();
        return __libc_realloc(old, size);
    }
    __attribute__((visibility("default"))) void free(void* memory)
    {
        __libc_free(memory);
    }
    __attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    __attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }
    __attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                              size_t size)
    {
        noteAllocation();
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return 22; // EINVAL
        void* memory = __libc_memalign(alignment, size);
        if (memory == nullptr)
            return 12; // ENOMEM
        *out = memory;
        return 0;
    }
}
#endif

// The forwarding replacements of the calls that reach the system or wait.
#define FXHOST_FORWARD(result, name, parameters, arguments)                                        \
    extern "C" __attribute__((visibility("default"))) result name parameters                       \
    {                                                                                              \
        static std::atomic<void*> slot{nullptr};                                                   \
        noteSystemCall(#name);                                                                     \
        return next<result(*) parameters>(slot, #name) arguments;                                  \
    }

FXHOST_FORWARD(ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size))
FXHOST_FORWARD(ssize_t, read, (int fd, void* data, size_t size), (fd, data, size))
FXHOST_FORWARD(int, close, (int fd), (fd))
FXHOST_FORWARD(FILE*, fopen, (const char* path, const char* mode), (path, mode))
FXHOST_FORWARD(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
FXHOST_FORWARD(size_t, fwrite, (const void* data, size_t size, size_t count, FILE* file),
               (data, size, count, file))
FXHOST_FORWARD(size_t, fread, (void* data, size_t size, size_t count, FILE* file),
               (data, size, count, file))
FXHOST_FORWARD(int, fputs, (const char* text, FILE* file), (text, file))
FXHOST_FORWARD(int, puts, (const char* text), (text))
FXHOST_FORWARD(int, fflush, (FILE * file), (file))
FXHOST_FORWARD(int, vfprintf, (FILE * file, const char* format, va_list list), (file, format, list))
FXHOST_FORWARD(int, nanosleep, (const timespec* wanted, timespec* left), (wanted, left))
FXHOST_FORWARD(int, clock_nanosleep,
               (clockid_t clock, int flags, const timespec* wanted, timespec* left),
               (clock, flags, wanted, left))
FXHOST_FORWARD(int, usleep, (useconds_t microseconds), (microseconds))
FXHOST_FORWARD(unsigned, sleep, (unsigned seconds), (seconds))
FXHOST_FORWARD(int, sched_yield, (), ())
FXHOST_FORWARD(int, poll, (pollfd * fds, nfds_t count, int timeout), (fds, count, timeout))
FXHOST_FORWARD(int, select, (int n, fd_set* r, fd_set* w, fd_set* e, timeval* timeout),
               (n, r, w, e, timeout))
FXHOST_FORWARD(int, pthread_mutex_lock, (pthread_mutex_t * mutex), (mutex))
FXHOST_FORWARD(int, pthread_rwlock_rdlock, (pthread_rwlock_t * lock), (lock))
FXHOST_FORWARD(int, pthread_rwlock_wrlock, (pthread_rwlock_t * lock), (lock))
FXHOST_FORWARD(int, pthread_cond_wait, (pthread_cond_t * condition, pthread_mutex_t* mutex),
               (condition, mutex))
FXHOST_FORWARD(int, sem_wait, (sem_t * semaphore), (semaphore))

// open and openat take a mode only when they create.
extern "C" __attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    static std::atomic<void*> slot{nullptr};
    noteSystemCall("open");
    va_list list;
    va_start(list, flags);
    const auto mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
    return next<int (*)(const char*, int, ...)>(slot, "open")(path, flags, mode);
}
extern "C" __attribute__((visibility("default"))) int openat(int folder, const char* path,
                                                             int flags, ...)
{
    static std::atomic<void*> slot{nullptr};
    noteSystemCall("openat");
    va_list list;
    va_start(list, flags);
    const auto mode = static_cast<mode_t>(va_arg(list, int));
    va_end(list);
    return next<int (*)(int, const char*, int, ...)>(slot, "openat")(folder, path, flags, mode);
}
extern "C" __attribute__((visibility("default"))) int printf(const char* format, ...)
{
    static std::atomic<void*> slot{nullptr};
    noteSystemCall("printf");
    va_list list;
    va_start(list, format);
    const int written = next<int (*)(const char*, va_list)>(slot, "vprintf")(format, list);
    va_end(list);
    return written;
}
extern "C" __attribute__((visibility("default"))) int fprintf(FILE* file, const char* format, ...)
{
    static std::atomic<void*> slot{nullptr};
    noteSystemCall("fprintf");
    va_list list;
    va_start(list, format);
    const int written =
        next<int (*)(FILE*, const char*, va_list)>(slot, "vfprintf")(file, format, list);
    va_end(list);
    return written;
}

namespace fxhost::validate
{

void armAudioPathProbe()
{
    gAllocations = 0;
    gSystemCalls = 0;
    gFirstSystemCall = nullptr;
    tArmed = true;
}

AudioPathCounts disarmAudioPathProbe()
{
    tArmed = false;
    AudioPathCounts counts;
    counts.allocations = gAllocations.load();
    counts.systemCalls = gSystemCalls.load();
    counts.firstSystemCall = gFirstSystemCall.load();
    return counts;
}

} // namespace fxhost::validate
