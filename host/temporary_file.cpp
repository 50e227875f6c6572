#include "temporary_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fxhost
{

namespace
{

namespace fs = std::filesystem;

// The temporary files alive at a time (audio, state, picture), as plain
// bytes a signal handler may read.
constexpr int kSlots = 4;
constexpr size_t kPathRoom = 4096;
char gPaths[kSlots][kPathRoom];
volatile std::sig_atomic_t gInUse[kSlots];

void removeTemporariesAndReraise(int signal)
{
    for (int i = 0; i < kSlots; ++i)
        if (gInUse[i])
            unlink(gPaths[i]);
    std::raise(signal); // the handler was reset to the default when it ran
}

// Every signal whose default action ends the process and that can be caught
// removes the temporary files first, unless the process was told to ignore it
// or someone installed a handler of their own. (A file size limit, SIGXFSZ,
// is best ignored by the program, so that the write crossing it fails like
// one to a full disk and the writer cleans up; fxhost does.)
void watchSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    constexpr std::array kFatal = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                   SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                   SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
    auto watch = [](int signal)
    {
        struct sigaction old
        {
        };
        if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
            (old.sa_flags & SA_SIGINFO) != 0)
            return;
        struct sigaction action
        {
        };
        action.sa_handler = removeTemporariesAndReraise;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    };
    for (int signal : kFatal)
        watch(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        watch(signal);
}

int claimSlot(const std::string& path)
{
    if (path.size() >= kPathRoom)
        return -1;
    for (int i = 0; i < kSlots; ++i)
    {
        if (gInUse[i])
            continue;
        std::memcpy(gPaths[i], path.c_str(), path.size() + 1);
        gInUse[i] = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        gInUse[slot] = 0;
}

// The longest file name the folder's file system takes.
size_t nameLimit(const fs::path& folder)
{
    const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : NAME_MAX;
}

// The first bytes of name, at most room of them, not ending inside a UTF-8
// sequence.
std::string shortened(const std::string& name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

} // namespace

TemporaryFile::~TemporaryFile()
{
    discard();
}

bool TemporaryFile::create(const std::string& target, std::string& error)
{
    discard();
    watchSignals();
    // In the target's folder, so that the rename stays on one file system and
    // replaces the target in one step.
    const fs::path path(target);
    const fs::path folder = path.parent_path();
    constexpr std::string_view kSuffix = ".XXXXXX";
    const size_t limit = nameLimit(folder);
    const size_t room = limit > kSuffix.size() + 1 ? limit - kSuffix.size() - 1 : 0;
    std::string name = "." + shortened(path.filename().string(), room);
    name += kSuffix;
    std::string pattern = (folder / name).string();
    // A signal between the file's making and its watching would leave it.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    const int reason = errno;
    if (fd >= 0)
        slot_ = claimSlot(pattern);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0)
    {
        error = "cannot write '" + target + "': " + std::strerror(reason);
        return false;
    }
    fd_ = fd;
    path_ = pattern;
    target_ = target;
    // mkstemp makes the file private; give it the permissions of a new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

int TemporaryFile::releaseDescriptor()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool TemporaryFile::closeDescriptor(std::string& error)
{
    if (fd_ < 0)
        return true;
    const int status = ::close(fd_);
    fd_ = -1;
    if (status != 0)
    {
        error = "cannot finish '" + target_ + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool TemporaryFile::commit(std::string& error)
{
    if (path_.empty())
    {
        error = "no file to move into place";
        return false;
    }
    if (!closeDescriptor(error))
    {
        discard();
        return false;
    }
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
    {
        error = "cannot move the output into place as '" + target_ + "': " + std::strerror(errno);
        discard();
        return false;
    }
    releaseSlot(slot_);
    slot_ = -1;
    path_.clear();
    return true;
}

void TemporaryFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!path_.empty())
        unlink(path_.c_str());
    releaseSlot(slot_);
    slot_ = -1;
    path_.clear();
}

bool writeAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    std::error_code ec1, ec2;
    const fs::path left = fs::weakly_canonical(fs::absolute(a, ec1), ec1);
    const fs::path right = fs::weakly_canonical(fs::absolute(b, ec2), ec2);
    return !ec1 && !ec2 && left == right;
}

} // namespace fxhost
