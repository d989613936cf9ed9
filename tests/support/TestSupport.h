#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace q57test
{
// The isolated home folder the suite runs in (HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME all point below it), created fresh at start-up.
juce::File testHome();

// A new empty folder below the test home.
juce::File freshFolder (const juce::String& name);

// Runs fn on the JUCE message thread and waits for it. Tests run on their
// own thread, the way a host calls a plug-in from its worker threads.
void onMessageThread (std::function<void()> fn);

// Lets the messages already on their way (focus changes, window events, the
// run loop's reads of its descriptors) run on the message thread.
void letMessagesRun();

// True when an X display is available for editor tests.
bool haveDisplay();

// What a program printed on its standard output (argument vector, no
// shell), waiting at most timeoutMs for it to end; "" when it could not start.
juce::String outputOf (const juce::StringArray& command, int timeoutMs = 60000);

// The same, and "" unless it ended with exit code 0.
juce::String outputOfSuccess (const juce::StringArray& command, int timeoutMs = 60000);

// Ends the test process with a failure when it is still alive `seconds`
// after construction, naming what it was doing (set with `doing`): a call
// that hangs then fails its test instead of holding up the whole run.
// The limits are generous; they catch hangs, they measure nothing.
class Watchdog
{
public:
    explicit Watchdog (double seconds);
    ~Watchdog();

    // What the next stretch of the test does, for the failure message.
    void doing (const std::string& what);

private:
    std::mutex lock;
    std::condition_variable woken;
    bool finished = false;
    std::string current;
    std::thread thread;
};
} // namespace q57test
