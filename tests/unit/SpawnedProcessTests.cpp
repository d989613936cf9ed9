// The process helper under the desktop dialogs: argument vectors without a
// shell, start failures seen as failures, statuses kept exactly, a clean
// child (descriptors, signals), and no zombie left behind.

#include "platform/SpawnedProcess.h"
#include "support/DesktopFakes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

using q57linux::ProcessEnding;
using q57linux::SpawnedProcess;

namespace
{
// An upper bound for one wait, 30 seconds. The children that are waited for end by themselves.
constexpr int kLongWaitMs = 30000;

// One row of the table below. The meaning of code follows from ending: an exit status for exited,
// a signal number for signalled.
struct EndingCase
{
    const char* name;
    const char* script; // run as /bin/sh -c script
    ProcessEnding ending;
    int code; // exit code or signal number
    const char* output;
};

class SpawnedProcessEndings : public ::testing::TestWithParam<EndingCase>
{
};

TEST_P (SpawnedProcessEndings, ReportsHowTheChildEnded)
{
    const auto& c = GetParam();
    SpawnedProcess process;
    // The first argument is the file to execute and the list is the complete argument vector, so
    // its first entry is the name the child sees as its own.
    ASSERT_TRUE (process.start ("/bin/sh", { "sh", "-c", c.script }));
    ASSERT_TRUE (process.waitForEnd (kLongWaitMs));

    EXPECT_EQ (process.getEnding(), c.ending);
    if (c.ending == ProcessEnding::exited)
        EXPECT_EQ (process.exitCode(), c.code);
    else
        EXPECT_EQ (process.signalNumber(), c.code);
    EXPECT_EQ (process.output(), c.output);

    // The first status stays, however often it is asked again.
    EXPECT_FALSE (process.poll());
    EXPECT_EQ (process.getEnding(), c.ending);
}

// Status 127 is what shells use for a command that was not found; here it comes from a program
// that did start and has to be reported as an ordinary exit. The KILL row also shows that output
// written before the death is kept. The last argument supplies the test names, which may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, SpawnedProcessEndings,
                          ::testing::Values (EndingCase { "exit0", "printf '/a\\n'", ProcessEnding::exited, 0, "/a\n" },
                                             EndingCase { "exit1", "exit 1", ProcessEnding::exited, 1, "" },
                                             EndingCase { "exit127", "exit 127", ProcessEnding::exited, 127, "" },
                                             EndingCase { "signal", "printf x; kill -KILL $$", ProcessEnding::signalled, SIGKILL, "x" },
                                             EndingCase { "term", "kill -TERM $$", ProcessEnding::signalled, SIGTERM, "" }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (SpawnedProcess, ArgumentsArriveExactlyWithoutAShell)
{
    const auto folder = q57test::freshFolder ("argv");
    const auto log = folder.getChildFile ("log").getFullPathName();
    SpawnedProcess process;
    // Empty arguments, spaces, quotes and shell syntax are passed through as they are.
    ASSERT_TRUE (process.start ("/usr/bin/printf", { "printf", "[%s]", "", "a b", "$(touch pwned)", "'\"", "-n" }));
    ASSERT_TRUE (process.waitForEnd (kLongWaitMs));
    EXPECT_TRUE (process.exitedWith (0));
    // printf repeats its format for each argument, so five arguments give five pairs of brackets.
    // The empty one shows up as [] and cannot vanish unnoticed.
    EXPECT_EQ (process.output(), "[][a b][$(touch pwned)]['\"][-n]");
    // A shell would have expanded $(touch pwned) and created the file, so its absence is a second
    // check.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST (SpawnedProcess, WhatCannotBeExecutedIsNotStarted)
{
    const auto folder = q57test::freshFolder ("notstarted");
    auto noInterpreter = folder.getChildFile ("nointerpreter");
    // The script exists and may be executed, but its interpreter is missing, so the failure
    // appears only at the exec itself.
    noInterpreter.replaceWithText ("#!/nonexistent/interpreter\nexit 0\n");
    noInterpreter.setExecutePermission (true);
    auto notExecutable = folder.getChildFile ("plain");
    // Has content that would run but is not given execute permission.
    notExecutable.replaceWithText ("#!/bin/sh\nexit 0\n");

    // The folder stands for a path that exists but is no program. The last two are relative: there
    // is no search through PATH and no lookup from the working directory.
    for (const auto& program : { juce::String ("/nonexistent/program"), folder.getFullPathName(),
                                 noInterpreter.getFullPathName(), notExecutable.getFullPathName(),
                                 juce::String ("sh"), juce::String ("bin/sh") })
    {
        SpawnedProcess process;
        EXPECT_FALSE (process.start (program, { "x" })) << program;
        EXPECT_FALSE (process.hasStarted());
        EXPECT_FALSE (process.poll());
    }
    // A start that fails must also clean up any child it created on the way.
    EXPECT_TRUE (desktoptest::zombieChildren().empty());
}

TEST (SpawnedProcess, AForeignReapIsAnUnknownStatusNotSuccess)
{
    SpawnedProcess process;
    ASSERT_TRUE (process.start ("/bin/sh", { "sh", "-c", "exit 0" }));
    int status = 0;
    // waitpid blocks until the child has ended and takes its status away. The helper's own wait
    // then finds no such child, and it must not read that as exit status 0.
    ASSERT_EQ (::waitpid (process.processId(), &status, 0), process.processId()); // someone else reaps it
    ASSERT_TRUE (process.waitForEnd (kLongWaitMs));
    EXPECT_EQ (process.getEnding(), ProcessEnding::unknown);
    EXPECT_FALSE (process.exitedWith (0));
}

TEST (SpawnedProcess, WithSigchldIgnoredTheStatusIsUnknown)
{
    // With SIGCHLD ignored the kernel discards the status of children as they end, so a later wait
    // has nothing to collect.
    std::signal (SIGCHLD, SIG_IGN);
    SpawnedProcess process;
    const bool started = process.start ("/bin/sh", { "sh", "-c", "exit 0" });
    const bool ended = started && process.waitForEnd (kLongWaitMs);
    // Put back before the first ASSERT, which would leave the test and pass the setting on to
    // those after it.
    std::signal (SIGCHLD, SIG_DFL);

    ASSERT_TRUE (ended);
    EXPECT_EQ (process.getEnding(), ProcessEnding::unknown);
    EXPECT_FALSE (process.exitedWith (0));
}

TEST (SpawnedProcess, TheChildSeesOnlyTheStandardDescriptors)
{
    // Descriptors of ours that a careless start would hand on: no close-on-exec.
    std::vector<int> ours;
    for (int i = 0; i < 4; ++i)
        ours.push_back (::open ("/dev/null", O_RDONLY));
    // A duplicate numbered 200 or higher, which catches a child that closes only a low range of
    // descriptors.
    ours.push_back (::fcntl (ours[0], F_DUPFD, 200));

    for (int fd : ours)
    {
        // Also catches a failed open, which would give -1.
        ASSERT_GT (fd, 2);
        SpawnedProcess process;
        // The program is run directly, so /proc/self is the child's own entry. test -e ends with 1
        // when the descriptor is absent and 0 when it is open; the second loop expects the
        // opposite answer for 0, 1 and 2.
        ASSERT_TRUE (process.start ("/usr/bin/test", { "test", "-e", "/proc/self/fd/" + juce::String (fd) }));
        ASSERT_TRUE (process.waitForEnd (kLongWaitMs));
        EXPECT_TRUE (process.exitedWith (1)) << "descriptor " << fd << " reached the child";
    }
    for (int fd : { 0, 1, 2 })
    {
        SpawnedProcess process;
        ASSERT_TRUE (process.start ("/usr/bin/test", { "test", "-e", "/proc/self/fd/" + juce::String (fd) }));
        ASSERT_TRUE (process.waitForEnd (kLongWaitMs));
        EXPECT_TRUE (process.exitedWith (0)) << "descriptor " << fd << " missing in the child";
    }
    for (int fd : ours)
        ::close (fd);
}

TEST (SpawnedProcess, TheChildStartsWithNoBlockedOrIgnoredSignal)
{
    // A blocked mask and ignored signals both survive an exec, so without a reset the child would
    // inherit what is set here. SIGTERM blocked, for example, would keep it from reacting to a
    // polite request to end.
    sigset_t block, previous;
    sigemptyset (&block);
    sigaddset (&block, SIGUSR1);
    sigaddset (&block, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &block, &previous);
    auto oldHup = std::signal (SIGHUP, SIG_IGN);
    auto oldPipe = std::signal (SIGPIPE, SIG_IGN);

    SpawnedProcess process;
    // grep reads its own status, so the masks are those of the child after the exec.
    const bool started = process.start ("/bin/grep", { "grep", "-E", "^Sig(Blk|Ign):", "/proc/self/status" });
    const bool ended = started && process.waitForEnd (kLongWaitMs);

    // All three settings are restored before any ASSERT can leave the test.
    std::signal (SIGPIPE, oldPipe);
    std::signal (SIGHUP, oldHup);
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);

    ASSERT_TRUE (ended);
    auto masks = juce::StringArray::fromLines (process.outputText().trim());
    ASSERT_EQ (masks.size(), 2) << process.output();
    EXPECT_EQ (masks[0], "SigBlk:\t0000000000000000");
    // glibc's own two signals below SIGRTMIN (32 and 33, which no program may
    // use) stay ignored across its posix_spawn; every other one is default.
    ASSERT_TRUE (masks[1].startsWith ("SigIgn:\t"));
    // The mask is hexadecimal with signal n at bit n - 1, so signals 32 and 33 are bits 31 and 32.
    const auto ignored = (juce::uint64) masks[1].fromFirstOccurrenceOf ("\t", false, false).getHexValue64();
    const juce::uint64 glibcInternal = (1ull << 31) | (1ull << 32);
    EXPECT_EQ (ignored & ~glibcInternal, 0u) << masks[1];
}

TEST (SpawnedProcess, OutputLargerThanThePipeIsDrainedWhileItRuns)
{
    SpawnedProcess process;
    // 300000 bytes are more than a Linux pipe holds by default (65536), so head would block for
    // good if waitForEnd did not read while waiting. The bytes are all zero, so the length cannot
    // come from a terminator.
    ASSERT_TRUE (process.start ("/usr/bin/head", { "head", "-c", "300000", "/dev/zero" }));
    ASSERT_TRUE (process.waitForEnd (kLongWaitMs));
    EXPECT_TRUE (process.exitedWith (0));
    EXPECT_EQ (process.output().size(), 300000u);
}

TEST (SpawnedProcess, KillAndDestructionLeaveNoProcessAndNoZombie)
{
    pid_t killed = 0, destroyed = 0;
    {
        SpawnedProcess process;
        ASSERT_TRUE (process.start ("/bin/sleep", { "sleep", "30" }));
        killed = process.processId();
        EXPECT_TRUE (process.poll());
        process.kill();
        // No wait stands between kill and this question: kill itself has to collect the status
        // before it returns.
        EXPECT_EQ (process.getEnding(), ProcessEnding::signalled);
        EXPECT_EQ (process.signalNumber(), SIGKILL);
        EXPECT_TRUE (desktoptest::processGone (killed));

        ASSERT_TRUE (process.start ("/bin/sleep", { "sleep", "30" })); // the object can be used again
        // The second child is still asleep when the scope closes, so the destructor must end and
        // collect it. The id is copied out because the object is gone by then.
        destroyed = process.processId();
    }
    EXPECT_TRUE (desktoptest::processGone (destroyed));
    EXPECT_TRUE (desktoptest::zombieChildren().empty());
}

TEST (SpawnedProcess, DetachedProgramsAreNobodysZombie)
{
    const auto folder = q57test::freshFolder ("detached");
    const auto marker = folder.getChildFile ("ran");
    // With sh -c the first argument after the script becomes $0, here the path of the marker. The
    // script writes its parent's process id there.
    ASSERT_TRUE (q57linux::spawnDetached ("/bin/sh", { "sh", "-c", "echo $PPID > \"$0\"", marker.getFullPathName() }));
    // Waits for content and not for the file, because the redirection creates the file before echo
    // has written to it.
    ASSERT_TRUE (desktoptest::waitFor ([&] { return marker.loadFileAsString().trim().isNotEmpty(); }));

    // Another parent id than ours shows that the program is no direct child of this process, so
    // nobody here has to collect it.
    EXPECT_NE (marker.loadFileAsString().trim().getIntValue(), (int) getpid());
    EXPECT_TRUE (desktoptest::waitFor ([] { return desktoptest::zombieChildren().empty(); }));
    EXPECT_FALSE (q57linux::spawnDetached ("/nonexistent/program", { "x" }));
    EXPECT_FALSE (q57linux::spawnDetached ("sh", { "sh", "-c", "true" }));
}
} // namespace
