/*
 * Helpers that let a test thread work beside the JUCE message thread: scratch folders under HOME,
 * blocking calls onto the message thread, child processes and a hang guard. The blocking calls
 * need a running message loop, because the caller sleeps until its function has been run there.
 */
#include "support/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace q57test
{
juce::File testHome()
{
    return juce::File (juce::String (std::getenv ("HOME")));
}

juce::File freshFolder (const juce::String& name)
{
    // A name already taken gets a number appended, so repeated calls with one name give separate
    // folders.
    auto dir = testHome().getChildFile ("scratch").getNonexistentChildFile (name, {}, false);
    dir.createDirectory();
    return dir;
}

void onMessageThread (std::function<void()> fn)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Queuing from the message thread itself would wait for a message that this very wait keeps
    // from running.
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    juce::WaitableEvent done;
    // Capturing by reference works because this frame stays alive until the signal.
    juce::MessageManager::callAsync ([&] { fn(); done.signal(); });
    done.wait();
}

void letMessagesRun()
{
    for (int i = 0; i < 5; ++i)
    {
        juce::Thread::sleep (20);
        onMessageThread ([] {});
    }
}

Watchdog::Watchdog (double seconds)
{
    thread = std::thread ([this, seconds] {
        std::unique_lock<std::mutex> guard (lock);
        // The predicate covers a spurious wake-up and a destructor that set the flag before this
        // wait began.
        if (woken.wait_for (guard, std::chrono::duration<double> (seconds), [this] { return finished; }))
            return;
        std::fprintf (stderr, "\nFAILED: still running after %.0f s: %s\n", seconds, current.c_str());
        std::fflush (stderr);
        // Skips destructors and exit handlers, which could block on whatever is hanging.
        std::_Exit (3);
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }
    woken.notify_all();
    thread.join();
}

void Watchdog::doing (const std::string& what)
{
    std::lock_guard<std::mutex> guard (lock);
    current = what;
}

bool haveDisplay()
{
    auto* d = std::getenv ("DISPLAY");
    return d != nullptr && *d != 0;
}

namespace
{
juce::String run (const juce::StringArray& command, int timeoutMs, bool onlyOnSuccess)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    return onlyOnSuccess && process.getExitCode() != 0 ? juce::String() : text;
}
} // namespace

juce::String outputOf (const juce::StringArray& command, int timeoutMs) { return run (command, timeoutMs, false); }

juce::String outputOfSuccess (const juce::StringArray& command, int timeoutMs)
{
    return run (command, timeoutMs, true);
}
} // namespace q57test
