/*
 * Spawns a child with its output and error streams joined into one pipe, reads that pipe until it
 * closes or the deadline passes, then reaps the child. Setup failures return early with a message
 * in error. After a successful spawn, control always passes through waitpid, and the outcome
 * becomes either an exit code or an error text, along with the output collected so far.
 */
#include "tools/host/Process.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace q57host
{
namespace
{
std::vector<std::string> childEnvironment (const EnvironmentChanges& changes)
{
    std::vector<std::string> result;

    // Compares only the part before the equals sign: PATH=/usr/bin is looked up as PATH.
    auto isChanged = [&] (const std::string& entry) {
        auto name = juce::String (entry.substr (0, entry.find ('=')));
        return changes.unset.contains (name) || changes.set.containsKey (name);
    };

    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    {
        std::string entry (*e);
        if (! isChanged (entry))
            result.push_back (entry);
    }

    // Replaced variables were left out of the copy above, so adding them here creates no second
    // entry. A name both set and unset stays absent, because unset wins.
    for (auto& key : changes.set.getAllKeys())
        if (! changes.unset.contains (key))
            result.push_back ((key + "=" + changes.set[key]).toStdString());

    return result;
}

// Expects a status for which WIFEXITED is false, as runProcess tests that first.
juce::String describeStatus (int status)
{
    if (WIFSIGNALED (status))
        return "killed by signal " + juce::String (WTERMSIG (status));
    return "ended abnormally";
}
} // namespace

ProcessResult runProcess (const juce::StringArray& argv, const EnvironmentChanges& environment, int timeoutMs)
{
    ProcessResult result;

    if (argv.isEmpty() || argv[0].isEmpty())
    {
        result.error = "no program given";
        return result;
    }

    std::vector<std::string> args;
    for (auto& a : argv)
        args.push_back (a.toStdString());

    // Pointers are taken only once args is complete, since growing the vector could move the
    // strings. args and env must outlive the spawn call.
    std::vector<char*> argPointers;
    for (auto& a : args)
        argPointers.push_back (a.data());
    argPointers.push_back (nullptr);

    auto env = childEnvironment (environment);
    std::vector<char*> envPointers;
    for (auto& e : env)
        envPointers.push_back (e.data());
    envPointers.push_back (nullptr);

    int fds[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; the copies made by dup2 on 1 and 2
    // stay open there.
    if (pipe2 (fds, O_CLOEXEC) != 0)
    {
        result.error = "cannot create a pipe: " + juce::String (std::strerror (errno));
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    const int spawnError = posix_spawnp (&pid, argPointers[0], &actions, nullptr,
                                         argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy (&actions);
    // The parent must drop its write end, or read would never report end of file.
    close (fds[1]);

    // posix_spawnp returns its error number directly, so errno is not consulted.
    if (spawnError != 0)
    {
        close (fds[0]);
        result.error = "cannot start " + argv[0] + ": " + juce::String (std::strerror (spawnError));
        return result;
    }

    juce::MemoryOutputStream collected;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    bool timedOut = false;

    for (;;)
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0)
        {
            timedOut = true;
            break;
        }

        pollfd p { fds[0], POLLIN, 0 };
        // Each wait is capped at one second before the deadline is checked again: with 2500 ms
        // left, a silent child is polled for about 1000, 1000 and 500 ms.
        const int ready = poll (&p, 1, (int) juce::jmin (remaining, 1000.0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;

        char chunk[4096];
        const auto got = read (fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that no process holds the write end any more, which is the normal way out of
        // the loop.
        if (got <= 0)
            break;
        collected.write (chunk, (size_t) got);
    }

    close (fds[0]);

    if (timedOut)
        kill (pid, SIGKILL);

    int status = 0;
    // Reaps the child even after a kill, so no zombie remains; a wait interrupted by a signal is
    // repeated.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {}

    result.output = collected.toUTF8();

    // The timeout is tested first, so a child that overran is reported as such and not as killed
    // by a signal. exitCode then stays -1.
    if (timedOut)
        result.error = argv[0] + " did not finish within " + juce::String (timeoutMs) + " ms";
    else if (WIFEXITED (status))
        result.exitCode = WEXITSTATUS (status);
    else
        result.error = argv[0] + " " + describeStatus (status);

    return result;
}
} // namespace q57host
