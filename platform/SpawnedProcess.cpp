#include "platform/SpawnedProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace q57linux
{
namespace
{
constexpr int kReapLimitMs = 1000;

// Children that did not die within the reap limit after SIGKILL (stuck in the
// kernel): looked at again whenever another child is started or killed.
std::mutex leftoverLock;
std::vector<pid_t> leftovers;

void reapLeftovers()
{
    std::lock_guard<std::mutex> guard (leftoverLock);
    for (auto it = leftovers.begin(); it != leftovers.end();)
    {
        const auto r = ::waitpid (*it, nullptr, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = leftovers.erase (it);
        else
            ++it;
    }
}

int openPidFd (pid_t pid)
{
#ifdef SYS_pidfd_open
    return (int) ::syscall (SYS_pidfd_open, pid, 0);
#else
    return -1;
#endif
}

// Signals through the pid descriptor when there is one, so that a pid the
// kernel has already given to another process is never hit.
void sendKill (pid_t pid, int pidFd)
{
#ifdef SYS_pidfd_send_signal
    if (pidFd >= 0)
    {
        ::syscall (SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
        return;
    }
#endif
    ::kill (pid, SIGKILL);
}

// Waits until pid has ended (pidFd readable, or a short sleep without one) and
// reaps it, for at most limitMs. Returns the wait status, or -1 when the
// status is unknown or the child did not end in time.
bool reapWithin (pid_t pid, int pidFd, int limitMs, int& waitStatus)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    for (;;)
    {
        const auto r = ::waitpid (pid, &waitStatus, WNOHANG);
        if (r == pid)
            return true;
        if (r < 0 && errno != EINTR)
            return false; // ECHILD: gone, status unknown
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;
        if (pidFd >= 0)
        {
            pollfd p { pidFd, POLLIN, 0 };
            ::poll (&p, 1, (int) (deadline - now));
        }
        else
        {
            ::usleep (2000);
        }
    }
}

// Everything posix_spawn needs, built before any process is made.
struct SpawnPlan
{
    SpawnPlan (const juce::String& program, const juce::StringArray& arguments)
        : path (program.toStdString())
    {
        for (auto& a : arguments)
            storage.push_back (a.toStdString());
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawnattr_init (&attributes);

        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        ::posix_spawnattr_setsigmask (&attributes, &none);
        ::posix_spawnattr_setsigdefault (&attributes, &all);
    }

    ~SpawnPlan()
    {
        ::posix_spawn_file_actions_destroy (&actions);
        ::posix_spawnattr_destroy (&attributes);
    }

    SpawnPlan (const SpawnPlan&) = delete;
    SpawnPlan& operator= (const SpawnPlan&) = delete;

    // stdin and stderr /dev/null; stdout the given descriptor (or /dev/null).
    void setDescriptors (int outputFd)
    {
        ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outputFd >= 0)
            ::posix_spawn_file_actions_adddup2 (&actions, outputFd, 1);
        else
            ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addclosefrom_np (&actions, 3);
    }

    void setFlags (short extra)
    {
        ::posix_spawnattr_setflags (&attributes, (short) (POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra));
    }

    int spawn (pid_t& pid) { return ::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv.data(), environ); }

    std::string path;
    std::vector<std::string> storage;
    std::vector<char*> argv;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// A descriptor at 0, 1 or 2 (our own standard streams were closed) would be
// overwritten by the child's set-up: move it above them.
int aboveStandardStreams (int fd)
{
    if (fd > 2)
        return fd;
    const int moved = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
    ::close (fd);
    return moved;
}
} // namespace

SpawnedProcess::~SpawnedProcess()
{
    kill();
    closeDescriptors();
}

bool SpawnedProcess::start (const juce::String& program, const juce::StringArray& arguments)
{
    kill();
    closeDescriptors();
    pid = -1;
    ending = ProcessEnding::running;
    status = 0;
    out.clear();
    reapLeftovers();

    if (! program.startsWithChar ('/') || arguments.isEmpty())
        return false;

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;
    fds[0] = aboveStandardStreams (fds[0]);
    fds[1] = aboveStandardStreams (fds[1]);
    if (fds[0] < 0 || fds[1] < 0)
    {
        if (fds[0] >= 0)
            ::close (fds[0]);
        if (fds[1] >= 0)
            ::close (fds[1]);
        return false;
    }
    ::fcntl (fds[0], F_SETFL, ::fcntl (fds[0], F_GETFL) | O_NONBLOCK);

    SpawnPlan plan (program, arguments);
    plan.setDescriptors (fds[1]);
    plan.setFlags (0);

    pid_t child = -1;
    const int rc = plan.spawn (child);
    ::close (fds[1]);
    if (rc != 0)
    {
        // glibc reports a failed exec here, and has reaped that child.
        ::close (fds[0]);
        return false;
    }

    pid = child;
    pipeFd = fds[0];
    pidFd = openPidFd (child);
    return true;
}

void SpawnedProcess::drain()
{
    if (pipeFd < 0)
        return;

    char buffer[8192];
    for (;;)
    {
        const auto n = ::read (pipeFd, buffer, sizeof (buffer));
        if (n > 0)
        {
            const auto room = kMaxOutput - out.size();
            out.append (buffer, std::min ((size_t) n, room));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) // every writer has closed it
        {
            ::close (pipeFd);
            pipeFd = -1;
        }
        return; // EAGAIN: nothing more for now
    }
}

void SpawnedProcess::record (int waitStatus)
{
    if (WIFEXITED (waitStatus))
    {
        ending = ProcessEnding::exited;
        status = WEXITSTATUS (waitStatus);
    }
    else if (WIFSIGNALED (waitStatus))
    {
        ending = ProcessEnding::signalled;
        status = WTERMSIG (waitStatus);
    }
    else
    {
        ending = ProcessEnding::unknown;
    }
}

bool SpawnedProcess::poll()
{
    if (pid <= 0)
        return false;

    drain();
    if (ending != ProcessEnding::running)
        return false;

    int waitStatus = 0;
    const auto r = ::waitpid (pid, &waitStatus, WNOHANG);
    if (r == pid)
        record (waitStatus);
    else if (r < 0 && errno == ECHILD)
        ending = ProcessEnding::unknown;
    else
        return true;

    drain(); // what it wrote before it ended
    return false;
}

bool SpawnedProcess::waitForEnd (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    while (poll())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;

        // Wake for output (so the pipe never fills) or for the end.
        pollfd fds[2];
        nfds_t count = 0;
        if (pidFd >= 0)
            fds[count++] = { pidFd, POLLIN, 0 };
        if (pipeFd >= 0)
            fds[count++] = { pipeFd, POLLIN, 0 };
        const int wait = pidFd >= 0 ? (int) (deadline - now) : juce::jmin (5, (int) (deadline - now));
        ::poll (fds, count, wait);
    }
    return true;
}

void SpawnedProcess::kill()
{
    if (pid > 0 && ending == ProcessEnding::running)
    {
        sendKill (pid, pidFd);
        int waitStatus = 0;
        if (reapWithin (pid, pidFd, kReapLimitMs, waitStatus))
        {
            record (waitStatus);
        }
        else
        {
            if (::waitpid (pid, nullptr, WNOHANG) == 0)
            {
                std::lock_guard<std::mutex> guard (leftoverLock);
                leftovers.push_back (pid);
            }
            ending = ProcessEnding::unknown;
        }
        drain();
    }
    reapLeftovers();
}

void SpawnedProcess::closeDescriptors()
{
    if (pipeFd >= 0)
        ::close (pipeFd);
    if (pidFd >= 0)
        ::close (pidFd);
    pipeFd = -1;
    pidFd = -1;
}

bool spawnDetached (const juce::String& program, const juce::StringArray& arguments)
{
    if (! program.startsWithChar ('/') || arguments.isEmpty())
        return false;

    reapLeftovers();

    // Built before fork: the intermediate child only calls posix_spawn and _exit.
    SpawnPlan plan (program, arguments);
    plan.setDescriptors (-1);
    plan.setFlags (POSIX_SPAWN_SETSID);

    const pid_t intermediate = ::fork();
    if (intermediate < 0)
        return false;
    if (intermediate == 0)
    {
        pid_t grandchild = -1;
        ::_exit (plan.spawn (grandchild) == 0 ? 0 : 127);
    }

    const int pidFd = openPidFd (intermediate);
    int waitStatus = 0;
    const bool reaped = reapWithin (intermediate, pidFd, 4 * kReapLimitMs, waitStatus);
    if (! reaped && ::waitpid (intermediate, nullptr, WNOHANG) == 0)
    {
        sendKill (intermediate, pidFd);
        if (! reapWithin (intermediate, pidFd, kReapLimitMs, waitStatus))
        {
            std::lock_guard<std::mutex> guard (leftoverLock);
            leftovers.push_back (intermediate);
        }
    }
    if (pidFd >= 0)
        ::close (pidFd);

    return reaped && WIFEXITED (waitStatus) && WEXITSTATUS (waitStatus) == 0;
}
} // namespace q57linux
