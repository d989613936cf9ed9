#pragma once

// Child processes started straight from an argument vector (posix_spawn of an
// absolute path, never a shell). The child gets /dev/null as standard input
// and standard error, a pipe as standard output, no other descriptor of ours,
// an empty signal mask and default signal dispositions. The parent polls:
// each poll drains the pipe without blocking and asks waitpid once, for that
// child only, whether it has ended; the first status it reports is kept.

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>

namespace q57linux
{
// How a child ended, as far as this process could learn it.
enum class ProcessEnding
{
    running,   // still runs (or was never started)
    exited,    // exitCode() holds its exit status
    signalled, // killed by signalNumber()
    unknown    // gone, but its status went elsewhere (SIGCHLD ignored, or reaped by someone else)
};

class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    // Kills and reaps a child that still runs.
    ~SpawnedProcess();

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;

    // Starts program, an absolute path, with arguments (argument 0 first; empty
    // arguments are passed as they are). A child this object still runs is
    // killed first. False when nothing could be started (a relative path, a
    // file that cannot be executed, a missing interpreter).
    bool start (const juce::String& program, const juce::StringArray& arguments);

    // Drains the output pipe and looks once whether the child has ended.
    // True while it runs.
    bool poll();

    // Polls until the child ends or timeoutMs have passed; true when it ended.
    bool waitForEnd (int timeoutMs);

    // SIGKILL, then a reap bounded in time. Nothing when no child runs.
    void kill();

    bool hasStarted() const { return pid > 0; }
    bool isRunning() const { return pid > 0 && ending == ProcessEnding::running; }
    ProcessEnding getEnding() const { return ending; }
    bool exitedWith (int code) const { return ending == ProcessEnding::exited && status == code; }
    int exitCode() const { return ending == ProcessEnding::exited ? status : -1; }
    int signalNumber() const { return ending == ProcessEnding::signalled ? status : 0; }
    pid_t processId() const { return pid; }

    // Everything the child wrote to its standard output so far (at most
    // kMaxOutput bytes; the rest is read and dropped).
    const std::string& output() const { return out; }
    juce::String outputText() const { return juce::String::fromUTF8 (out.data(), (int) out.size()); }

    static constexpr size_t kMaxOutput = 1 << 20;

private:
    void drain();
    void closeDescriptors();
    void record (int waitStatus);

    pid_t pid = -1;
    int pipeFd = -1;
    int pidFd = -1;
    ProcessEnding ending = ProcessEnding::running;
    int status = 0;
    std::string out;
};

// Starts program (an absolute path) with arguments detached from this process:
// an intermediate child starts it in a session of its own and exits at once,
// so the program is nobody's child here and never stays a zombie of ours,
// however long it lives. Standard input, output and error are /dev/null.
// False when the program could not be started.
bool spawnDetached (const juce::String& program, const juce::StringArray& arguments);
} // namespace q57linux
