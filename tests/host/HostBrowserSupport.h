#pragma once

// Helpers of the outside tests of the hosted editor's browser: where the
// module keeps its bank under the test's home, and waiting for a condition.

#include "support/TestSupport.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace q57hosttest
{
// The bank the module uses under the test's home.
inline juce::File bankRoot()
{
    const char* data = std::getenv ("XDG_DATA_HOME");
    const auto base = data != nullptr && *data == '/' ? juce::File (data)
                                                      : juce::File (q57test::testHome().getFullPathName() + "/.local/share");
    return juce::File (base.getFullPathName() + "/Veltrane/Q57 Skelmar/Presets");
}

// Polls condition every 50 ms until it holds or ms pass.
inline bool waitFor (const std::function<bool()>& condition, int ms = 3000)
{
    for (int waited = 0; waited < ms; waited += 50)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return condition();
}
} // namespace q57hosttest
