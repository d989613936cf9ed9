#pragma once

// Runs a child program from an argument vector (never through a shell), with
// an optionally changed environment, and collects its output and exit code.

#include <juce_core/juce_core.h>

namespace q57host
{
struct ProcessResult
{
    juce::String error;  // empty when the program started and ended by itself
    int exitCode = -1;   // the exit status; -1 when it did not exit normally
    juce::String output; // standard output and standard error, interleaved
};

struct EnvironmentChanges
{
    juce::StringPairArray set; // variables set (or replaced) in the child
    juce::StringArray unset;   // variables removed from the child
};

// Starts argv[0] (searched on PATH when it has no '/') with the arguments
// argv[1..], the parent's environment with the given changes, and waits at
// most timeoutMs for it to end; a child that overruns is killed and the
// result reports it.
ProcessResult runProcess (const juce::StringArray& argv,
                          const EnvironmentChanges& environment = {},
                          int timeoutMs = 120000);
} // namespace q57host
