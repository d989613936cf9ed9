#pragma once

// Shared helpers of the outside tests: where the built module and q57host
// are, and a loader that reports failures to the test.

#include "support/EchoSignals.h"
#include "tools/host/Harness.h"
#include "tools/host/Process.h"

#include <memory>
#include <vector>

namespace q57hosttest
{
// The built module binary (Q57_BUNDLE_BINARY) and its bundle, three levels up.
juce::File moduleBinary();
juce::File bundle();
// The q57host command line tool (Q57_HOST_CLI).
juce::File hostCli();

// A fresh instance of the built bundle; records a test failure and returns
// nullptr when it cannot be loaded.
std::unique_ptr<q57host::HostedPlugin> loadPlugin();

// A loaded instance whose parameters are set by name, each in the module
// before the next block; a name the module does not have fails the test.
struct NamedParameterRig
{
    std::unique_ptr<q57host::HostedPlugin> plugin;

    int index (const char* name) const;
    void set (const char* name, float normalised);
    void set (const std::vector<q57test::Setting>& settings);
    void setText (const char* name, const char* text);
};

// How many pixels of the area differ clearly between two captures.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// Runs q57host with the given arguments and environment changes.
q57host::ProcessResult runHost (const juce::StringArray& args,
                                const q57host::EnvironmentChanges& environment = {},
                                int timeoutMs = 120000);
} // namespace q57hosttest
