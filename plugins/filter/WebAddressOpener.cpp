#include "WebAddressOpener.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

std::string makeWebUrl(const char* address)
{
    if (address == nullptr || *address == '\0')
        return {};
    if (std::strstr(address, "://") != nullptr)
        return address;
    return std::string("http://") + address;
}

bool openWebAddress(const char* address)
{
    const std::string url = makeWebUrl(address);
    if (url.empty())
        return false;
    const char* opener = std::getenv(kUrlOpenerVariable);
    if (opener == nullptr || *opener == '\0')
        opener = "xdg-open";

    // The shell starts the opener in the background and ends at once: the
    // editor waits only for the shell, and the browser, which may run for
    // hours, is no child of the host. Program and URL are the shell's
    // positional parameters, never parsed as commands.
    const char* const argv[] = {
        "sh", "-c", "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &", opener, url.c_str(), nullptr,
    };
    pid_t shell = 0;
    if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
        0)
        return false;
    int status = 0;
    while (waitpid(shell, &status, 0) < 0)
    {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
