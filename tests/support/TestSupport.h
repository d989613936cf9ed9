#pragma once

#include <juce_events/juce_events.h>

#include <functional>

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

// True when an X display is available for editor tests.
bool haveDisplay();
} // namespace q57test
