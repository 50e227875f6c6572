// fxhost validate PATH [--strictness N]
//
// Puts a plug-in through what careless hosts and hostile input do to it and
// prints one line per check (PASS, FAIL or SKIP, with the reason) and a
// summary. Each check runs in a child process of its own: a plug-in that
// crashes or hangs fails that check, and the next one starts afresh.
#include "validate.h"
#include "arguments.h"
#include "au_plugin.h"
#include "commands.h"
#include "lv2_plugin.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace fxhost
{

namespace
{

using namespace validate;

// Used when --strictness is not given; the level reaches every check through
// CheckContext::strictness.
constexpr long kDefaultStrictness = 5;
// Long enough for the slowest check under the sanitizers; a plug-in that
// takes longer hangs.
constexpr int kCheckSeconds = 180;
// A check that goes on after crashes gives up after this many.
constexpr int kMostCrashes = 8;

struct ValidateOptions
{
    std::string plugin;
    int strictness = kDefaultStrictness;
};

// Reads the words after "validate" and returns a message for the first mistake, or nullopt with
// options filled in. A lone "-" counts as a plug-in path, not an option, and a second path is
// refused rather than replacing the first.
std::optional<std::string> parse(std::span<char* const> args, ValidateOptions& options)
{
    ArgumentReader reader(args);
    while (!reader.done())
    {
        const std::string_view arg = reader.take();
        if (!arg.starts_with("-") || arg == "-")
        {
            if (!options.plugin.empty())
                return "validate takes one plug-in; unexpected '" + std::string(arg) + "'";
            options.plugin = arg;
            continue;
        }
        if (arg != "--strictness")
            return "validate: unknown option '" + std::string(arg) + "'";
        // A missing value and one that is not an integer from 1 to 10 get the same refusal; the
        // message quotes the value, so "--strictness" at the end of the line reports "got ''".
        const auto value = reader.value();
        const auto level = value ? parseInteger(*value) : std::nullopt;
        if (!level || *level < 1 || *level > 10)
            return "validate: --strictness wants a level from 1 to 10; got '" +
                   std::string(value.value_or("")) + "'";
        options.strictness = static_cast<int>(*level);
    }
    // Checked only after every word is read, so an option-only command line such as "validate
    // --strictness 3" still asks for a plug-in.
    if (options.plugin.empty())
        return std::string("validate needs a plug-in (fxhost validate PATH)");
    return std::nullopt;
}

// Shared between a check's child and the parent: what the child is doing.
struct SharedProgress
{
    // The child writes this and the parent reads it after the child has ended; -1 means the child
    // named no step before it died.
    volatile int step;
    // The text of the step in progress, nul-terminated; longer text is cut to 479 characters by
    // ChildProgress::at.
    char doing[480];
};

// Lives in the child and writes into the memory that runValidate maps as shared, so a note made
// just before a crash is still there for the parent after the child dies.
class ChildProgress : public Progress
{
public:
    explicit ChildProgress(SharedProgress& shared) : shared_(shared) {}
    // The text goes in before the step number, so a step that is no longer -1 already has its text
    // beside it.
    void at(int step, const std::string& doing) override
    {
        const size_t n = std::min(doing.size(), sizeof shared_.doing - 1);
        std::memcpy(shared_.doing, doing.data(), n);
        shared_.doing[n] = 0;
        shared_.step = step;
    }

private:
    SharedProgress& shared_;
};

// Turns a signal number into its short name, such as SIGSEGV, or "signal N" when sigabbrev_np has
// no name for it; runCheck puts this in "crashed (...)".
std::string signalName(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

// Milliseconds on CLOCK_MONOTONIC, so changes to the wall clock never move a check's deadline; 5 s
// and 250000000 ns give 5250.
long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The child's side: runs the check and writes "P|F|S reason" to the pipe.
[[noreturn]] void runChild(const Check& check, CheckContext context, int pipe)
{
    // Whatever the plug-in prints stays off the check lines.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // A check that throws becomes a FAIL that carries the exception's text, so one exception is
    // never mistaken for a crash.
    Outcome outcome;
    try
    {
        outcome = check.run(context);
    }
    catch (const std::exception& e)
    {
        outcome = Outcome::fail(std::string("an exception escaped the plug-in: ") + e.what());
    }
    catch (...)
    {
        outcome = Outcome::fail("an exception escaped the plug-in");
    }
    // The message is one verdict letter followed by the reason; runCheck reads the first byte back
    // as the verdict.
    const char code = outcome.verdict == Outcome::Verdict::pass   ? 'P'
                      : outcome.verdict == Outcome::Verdict::fail ? 'F'
                                                                  : 'S';
    std::string message(1, code);
    message += outcome.reason;
    // When this write fails, the parent reads an empty message and reports that the process ended.
    ssize_t ignored = ::write(pipe, message.data(), message.size());
    (void)ignored;
    // _exit skips atexit handlers, static destructors and stdio flushing in the child, so the
    // parent's state is never torn down twice.
    _exit(0);
}

// Runs one check in children until it finishes: after a crash a resumable
// check starts again after the step that crashed.
Outcome runCheck(const Check& check, const CheckContext& base, SharedProgress& shared)
{
    // The failures of earlier children of this check, joined with "; " into the reason the check
    // reports in the end.
    std::vector<std::string> crashes;
    int firstStep = 0;
    for (;;)
    {
        // Cleared before each fork, so a child that dies before its first note leaves step -1, and
        // that ends the check rather than resuming it.
        shared.step = -1;
        shared.doing[0] = 0;
        int channel[2];
        // O_CLOEXEC keeps the write end out of any program the plug-in executes, which would
        // otherwise hold the pipe open past the child's exit.
        if (pipe2(channel, O_CLOEXEC) != 0)
            return Outcome::fail(std::string("cannot make a pipe: ") + std::strerror(errno));
        // Flushed before fork so that output still buffered here is not written a second time by
        // the child.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child < 0)
            return Outcome::fail(std::string("cannot start a child process: ") +
                                 std::strerror(errno));
        // The child keeps only the write end and starts at firstStep, which is 0 on the first try
        // and one past the crashed step after a crash.
        if (child == 0)
        {
            close(channel[0]);
            ChildProgress progress(shared);
            CheckContext context = base;
            context.progress = &progress;
            context.firstStep = firstStep;
            runChild(check, context, channel[1]);
        }
        // The parent closes its copy of the write end so that read returns 0 once the child exits.
        close(channel[1]);

        std::string message;
        // Reads the child's message until end of file or until the deadline passes, polling at
        // most one second at a time.
        const long deadline = nowMs() + kCheckSeconds * 1000L;
        bool timedOut = false;
        for (;;)
        {
            const long left = deadline - nowMs();
            if (left <= 0)
            {
                timedOut = true;
                break;
            }
            pollfd readable{channel[0], POLLIN, 0};
            const int ready = poll(&readable, 1, static_cast<int>(std::min(left, 1000L)));
            if (ready < 0 && errno == EINTR)
                continue;
            // A poll that timed out goes back to the deadline test; reads happen only once the
            // pipe is readable.
            if (ready <= 0)
                continue;
            char buffer[1024];
            const ssize_t n = read(channel[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file (the child has exited) or a read error ends the collection.
            if (n <= 0)
                break;
            message.append(buffer, static_cast<size_t>(n));
        }
        close(channel[0]);
        // Only a timed-out child is killed; the others have already ended, and waitpid reaps them
        // as well.
        if (timedOut)
            kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }

        // The note the child wrote last names where a crash or hang happened, as in "crashed
        // (SIGSEGV) in run()".
        const std::string doing = shared.doing;
        const std::string where = doing.empty() ? "" : " in " + doing;
        // A timeout comes first, then death by a signal, then an exit without a message (for
        // instance a plug-in calling exit), and only then a verdict read from the pipe.
        if (timedOut)
            crashes.push_back("did not finish within " + std::to_string(kCheckSeconds) + " s" +
                              (doing.empty() ? "" : " (hung in " + doing + ")"));
        else if (WIFSIGNALED(status))
            crashes.push_back("crashed (" + signalName(WTERMSIG(status)) + ")" + where);
        else if (message.empty())
            crashes.push_back("the process ended (status " +
                              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")" +
                              where);
        else
        {
            Outcome outcome;
            outcome.verdict = message[0] == 'P'   ? Outcome::Verdict::pass
                              : message[0] == 'F' ? Outcome::Verdict::fail
                                                  : Outcome::Verdict::skip;
            outcome.reason = message.substr(1);
            // A check that finished without crashing reports its own verdict and reason unchanged.
            if (crashes.empty())
                return outcome;
            std::string reason;
            for (const std::string& crash : crashes)
                reason += (reason.empty() ? "" : "; ") + crash;
            // After crashes the check fails whatever its own verdict was, for example "crashed
            // (SIGSEGV) in A; crashed (SIGBUS) in B; <its FAIL reason>"; a PASS or SKIP reason is
            // dropped.
            if (outcome.verdict == Outcome::Verdict::fail)
                reason += "; " + outcome.reason;
            return Outcome::fail(reason);
        }
        // No new child is started when the check cannot resume, when the child hung, when it died
        // before naming a step, or when the crash limit is reached.
        if (!check.resumable || timedOut || shared.step < 0 ||
            static_cast<int>(crashes.size()) >= kMostCrashes)
        {
            std::string reason;
            for (const std::string& crash : crashes)
                reason += (reason.empty() ? "" : "; ") + crash;
            if (check.resumable && static_cast<int>(crashes.size()) >= kMostCrashes)
                reason += "; gave up after " + std::to_string(kMostCrashes) + " crashes";
            return Outcome::fail(reason);
        }
        // A crash at step 12 starts the next child at step 13, so the call that crashed is not
        // repeated.
        firstStep = shared.step + 1;
    }
}

// What a format adds to the shared checks: how to load its plug-ins, and the
// checks of its own calls.
struct Format
{
    // Both are plain function pointers, so the choice of format costs nothing and carries no
    // state.
    SubjectLoader (*loader)(const std::string& path);
    std::vector<Check> (*checks)();
};

// LV2 is tested first, then an Audio Unit component bundle; any other path is handed to the VST
// loader.
Format formatOf(const std::string& path)
{
    if (isLv2Plugin(path))
        return {lv2Loader, lv2Checks};
    if (isComponentBundle(path))
        return {auLoader, auChecks};
    return {vstLoader, vstChecks};
}

const char* verdictText(Outcome::Verdict verdict)
{
    switch (verdict)
    {
    case Outcome::Verdict::pass:
        return "PASS";
    case Outcome::Verdict::fail:
        return "FAIL";
    case Outcome::Verdict::skip:
        return "SKIP";
    }
    // Reached only with a value outside the enum; such an outcome is printed as FAIL.
    return "FAIL";
}

} // namespace

// Parses the arguments, builds the list of checks, runs each in runCheck, prints one line per
// check and a summary, and returns the exit status for failures.
int runValidate(std::span<char* const> args)
{
    ValidateOptions options;
    if (const auto mistake = parse(args, options))
        return usageError(*mistake);

    const Format format = formatOf(options.plugin);
    CheckContext context;
    context.path = options.plugin;
    context.strictness = options.strictness;
    // This stores only a loader; nothing is loaded here, and each check's child calls it for its
    // own instance.
    context.load = format.loader(options.plugin);

    // The first check loads the plug-in; when that fails, nothing else can run.
    std::vector<Check> checks;
    // Loads the plug-in, describes it, and releases it without processing; on success the
    // description becomes the reason of the first report line.
    checks.push_back({"load", [](CheckContext& c)
                      {
                          std::string error;
                          note(c, 0, "loading");
                          auto subject = c.load(error);
                          if (!subject)
                              return Outcome::fail(error);
                          const std::string description = subject->describe();
                          note(c, 1, "closing without processing");
                          subject.reset();
                          return Outcome::pass(description);
                      }});
    // The common checks follow the load check and come before the format's own, and they are
    // printed in this order.
    for (Check& check : commonChecks())
        checks.push_back(std::move(check));
    for (Check& check : format.checks())
        checks.push_back(std::move(check));

    // An anonymous MAP_SHARED mapping stays shared across fork, which lets every child's notes
    // reach the parent.
    void* memory = mmap(nullptr, sizeof(SharedProgress), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return failure(std::string("validate: cannot share memory with its checks: ") +
                       std::strerror(errno));
    auto& shared = *static_cast<SharedProgress*>(memory);

    int passed = 0, failed = 0, skipped = 0;
    for (size_t i = 0; i < checks.size(); ++i)
    {
        const Outcome outcome = runCheck(checks[i], context, shared);
        std::printf("%s %s: %s\n", verdictText(outcome.verdict), checks[i].name.c_str(),
                    outcome.reason.c_str());
        // Flushed after every line so that the report stays in order ahead of what the children
        // print.
        std::fflush(stdout);
        passed += outcome.verdict == Outcome::Verdict::pass;
        failed += outcome.verdict == Outcome::Verdict::fail;
        skipped += outcome.verdict == Outcome::Verdict::skip;
        // When the load check does not pass, every later check is printed as SKIP and counted as
        // skipped without a child being started.
        if (i == 0 && outcome.verdict != Outcome::Verdict::pass)
        {
            for (size_t rest = 1; rest < checks.size(); ++rest)
                std::printf("SKIP %s: the plug-in did not load\n", checks[rest].name.c_str());
            skipped += static_cast<int>(checks.size() - 1);
            break;
        }
    }
    munmap(memory, sizeof(SharedProgress));
    std::printf("%s: %d passed, %d failed, %d skipped at strictness %d\n", options.plugin.c_str(),
                passed, failed, skipped, options.strictness);
    // Only failures decide the status; skipped checks count as success.
    return failed == 0 ? kExitOk : kExitFailure;
}

} // namespace fxhost
